#pragma once
// Files the user names for the program to read (a letter to open, text or a picture to insert, the
// firm's logo, a menu's icon) are read through here, and a file the user picks in a dialog is
// looked at here before the dialog hands it on. Two kinds are refused before anything opens them:
//   - the firm's database: `quarnel.db`, its `-wal`, `-shm` and `-journal`, and any other file the
//     process itself holds open to write into (SQLite holds the database and its log while a
//     connection is open, and the data layer a descriptor of each for the locks). Closing a descriptor of a
//     file drops every classic record lock the process holds on it, and a reader that opens and closes the
//     database would take SQLite's locks away from it. They are known by device and inode, from stat and the
//     process's list of open files, so a hard or symbolic link, another spelling of the folder or a path
//     typed by the user is known too, and nothing of them is opened;
//   - what is no file to read: a folder, a device, a pipe (a read from which would wait forever),
//     and a file larger than the reader takes, told by its size before it is read.
// Every refusal is a sentence in Spanish that names the file.

#include "host/HostExport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace host {

struct OutsideRead {
    QByteArray bytes;
    // Empty when the file was read. A refusal (`refused`) is a sentence that names the file; a file
    // that could not be read (missing, not allowed) gives the system's reason alone, for the
    // reader's own sentence.
    QString refusal;
    bool refused = false;
    [[nodiscard]] bool ok() const { return refusal.isEmpty(); }
};

class TORVANE_HOST_EXPORT OutsideFiles {
public:
    // The firm's database (its full path): it and its companions are never read as a user's file,
    // whether or not a connection to it is open. A later call adds another; the program makes one.
    static void protectDatabase(const QString& databasePath);
    // The database files protected, each with its companions, as named.
    [[nodiscard]] static QStringList protectedFiles();

    // Why the program may not read the file, in Spanish; empty when it may. Nothing is opened.
    [[nodiscard]] static QString refusal(const QString& path);
    // Whether the file is one of the firm's database files or one the process holds open to write (what a
    // save must not write over either).
    [[nodiscard]] static bool isFirmFile(const QString& path);

    // The whole file, when it may be read and holds at most `maxBytes` bytes.
    [[nodiscard]] static OutsideRead read(const QString& path, qint64 maxBytes);
    // Its first `bytes` bytes (fewer in a shorter file), when it may be read.
    [[nodiscard]] static OutsideRead head(const QString& path, qint64 bytes);

    // The sentence that refuses a file larger than a reader takes.
    [[nodiscard]] static QString tooLarge(const QString& path, qint64 size, qint64 maxBytes);
};

} // namespace host
