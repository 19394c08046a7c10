#pragma once
// Every file the program writes lands through here: a letter saved or exported, a report's PDF, a
// print to a file, the stylesheet beside a web page, the settings, the check's list, a backup. The
// check of where a file may land is made here, at the name the file takes in the end (after the
// extension a save adds, after every symbolic link at the name is followed), and the file is then
// written beside that name and renamed over it, so that nothing else happens between the check and
// the work, and no link can be written through:
//   - the firm's database and every name the engine may use beside it (`-wal`, `-shm`, `-journal`,
//     the key builder's `-claves`, any `<database>-…`) are refused whether they exist or not: a PDF
//     named as the journal would have every other copy take the file for one being written;
//   - so is any file that is one of them by device and inode (a hard link), or one the process
//     holds open to write into;
//   - and, however it is reached (a second mount of the folder gives its files another device, a
//     share another inode), any file that is a database, its log or its journal by its first
//     bytes (the engine's headers), and the engine's names beside any file that is a database by
//     its content (`-wal`, `-shm`, `-journal`, `-claves`, `-mj…`), whether they exist or not;
//   - a file of the program's own at a name in the data folder that a link leads out of it;
//   - inside the data folder, a document goes only where the user keeps documents: anywhere under
//     `Documentos`, elsewhere only at a name of the kinds of document the program writes (a letter, a
//     page, a PDF) that is none of the program's own files; every other name there is the program's
//     (its settings, locks, agenda, backups).
// A file of the program's own (its settings, its lists) may land anywhere but on the firm's
// database files; a new file (a backup) only at a name nothing has yet.

#include "files/FilesExport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;

namespace files {

// What a write is, which says where it may land.
enum class Kind {
    Document,    // a file the user named: a letter, an export, a print to a file, a stylesheet
    ProgramFile, // a file of the program's own at the name it keeps it under
    NewFile,     // a file of the program's own that takes a name nothing has yet (a backup)
};

// The firm's database (its full path): no write lands on it, on a name the engine may use beside
// it, or in its folder but as a document; a later call adds another. The start protects the one it
// opens.
TORVANE_FILES_EXPORT void protectDatabase(const QString& databasePath);
// The mark the firm's databases carry in their header (the engine's application id): a database
// found by its content where the firm's own is not known by its path (a second mount of the folder,
// a share) is named as the firm's when it carries it, and a folder that holds one at the protected
// database's name is a data folder.
TORVANE_FILES_EXPORT void knowTheFirmsMark(quint32 applicationId);
// The databases protected, as given (absolute).
[[nodiscard]] TORVANE_FILES_EXPORT QStringList protectedDatabases();
// The names of one protected database's own files that exist or may: the database, its log, its
// shared memory, its journal and the key builder's claim.
[[nodiscard]] TORVANE_FILES_EXPORT QStringList companionsOf(const QString& databasePath);

// Whether the file is one of the protected databases' files, by device and inode as they stand now
// (the log and the shared memory are made again, under new inodes, as copies come and go).
[[nodiscard]] TORVANE_FILES_EXPORT bool isDatabaseFile(const QString& path);
// Whether the file is one of the protected database's files (by device and inode, however the
// path is spelt or linked) or one the process holds open to write into. Nothing is opened.
[[nodiscard]] TORVANE_FILES_EXPORT bool isFirmFile(const QString& path);

// Why a write of that kind may not land at `path`, in Spanish, naming the file; empty when it may.
// Nothing is written.
[[nodiscard]] TORVANE_FILES_EXPORT QString refusal(const QString& path, Kind kind);

// Why no write at all may land at `path` (the firm's database files, the names its engine uses):
// what a dialog tells of a name typed before a save gives it its extension. Empty when it may.
[[nodiscard]] TORVANE_FILES_EXPORT QString refusalOfAnyWrite(const QString& path);

// One file written whole. open() makes the check and an unnamed file in the folder where the file
// lands; what is written goes to device(); commit() gives it its name, in one step, or the old file
// stays as it was. A writing dropped before commit() leaves nothing behind.
class TORVANE_FILES_EXPORT Writing {
public:
    Writing(const QString& path, Kind kind);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

    // False, with errorString(), when the file may not land there (refused()) or cannot be made.
    [[nodiscard]] bool open();
    [[nodiscard]] QIODevice* device() const;
    // A name under which the file being written can be opened by a writer that takes only names
    // (the printer's PDF engine): the same file as device().
    [[nodiscard]] QString pendingName() const;
    // A new file (Kind::NewFile) may be given another name in the same folder before it is committed,
    // when the first was taken (nameTaken()).
    void setFileName(const QString& fileName);
    // A new file readable and writable by the user alone, wherever it lands (a file that is replaced
    // keeps its permissions; a new file of the data folder is the user's alone anyway).
    void makeUserOnly();
    // A file made from what the program keeps elsewhere, and made again at will (a PDF export, a
    // print to a file). When it takes a name that held no file, on a disk of this computer, it is
    // named without waiting for the disk to have it: a machine that stops before the system writes
    // it loses nothing that was not there before, and the user does not wait for a gigabyte of
    // scanned pages to reach the disk. A file it replaces waits for the disk as every other (the old
    // file must not give way to one the disk does not have yet), and so does one on a network
    // share, where a full or gone share is told only when the file is flushed.
    void makeRemakable();
    [[nodiscard]] bool commit();
    // Whether the commit waited for the disk to have the file (true until a commit named it without).
    [[nodiscard]] bool waitedForDisk() const;
    void cancel();

    [[nodiscard]] bool refused() const;
    [[nodiscard]] bool nameTaken() const;
    // In Spanish, naming the file.
    [[nodiscard]] QString errorString() const;
    // The system's error number of a failure that was no refusal (0 otherwise), for a caller that tells
    // it in words of its own.
    [[nodiscard]] int systemError() const;
    // The name the file takes: the folder after links, and the name in it.
    [[nodiscard]] QString finalPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The whole file at once; false, with the reason in `error`, when it was not written.
TORVANE_FILES_EXPORT bool write(const QString& path, const QByteArray& bytes, Kind kind,
                                QString* error = nullptr, bool userOnly = false);

// Removes what writes killed before they named their file left in `folder` (the door's temporary
// files), of the file `name` only when one is given; a temporary file that a write still holds, in
// this process or another, stays. Every write does it for its own file; the start for the data
// folder.
TORVANE_FILES_EXPORT void removeLeftTemporaries(const QString& folder, const QString& name = {});

// Tests: called with the final name of every file written, as it takes its name; an empty function
// stops it.
TORVANE_FILES_EXPORT void watchWrites(std::function<void(const QString& finalPath)> watch);

} // namespace files
