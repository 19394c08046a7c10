#pragma once
// A firm on a network or user-space file system (NFS, SMB/CIFS, a FUSE mount) is used by one
// workstation at a time. The engine's log needs memory that every process writing the file shares,
// which only processes of one computer, through one mount, can share; and such a share may carry no
// lock from one computer to another, so the rollback journal is no safer there. Two computers on one
// share would each write their own view of the file, and damage it without a word.
//
// So on such a file system the start takes the firm for its workstation by a file made exclusively
// in the data folder, `torvane.puesto`, which names the computer, the user and the start, and the
// mount (the folder's device): creating a file that exists fails on every share, locks or not. Copies
// of the same computer through the same mount work together, as on a local disk: each holds a shared
// lock of the file, which the system of that computer keeps, and the last one to end removes it. Any
// other start (another computer, another mount of the share) is refused, told which computer and user
// hold the firm and since when. A holder gone for good (a computer switched off with the program open)
// leaves its file: a copy of the same computer and mount finds nobody holding its lock and takes the
// firm over; from another computer the user is told, and may let it go. On a local disk nothing of
// this is done.

#include "DbResult.h"
#include "files/FileSystems.h"

#include <QDateTime>
#include <QString>

namespace data {

// The file system of a folder, as the start tells it (files/FileSystems.h: statfs's type, or the one
// TORVANE_FILE_SYSTEM names in tests).
using files::FolderFileSystem;
using files::fileSystemOf;

// Who holds a firm on a share.
struct WorkstationHolder {
    QString computer;
    QString user;
    QDateTime since;
    QString machine; // the computer's machine id
    QString mount;   // the data folder's device on that computer
    qint64 process = 0;
};

class WorkstationClaim {
public:
    WorkstationClaim() = default;
    ~WorkstationClaim();
    WorkstationClaim(const WorkstationClaim&) = delete;
    WorkstationClaim& operator=(const WorkstationClaim&) = delete;

    enum class Outcome { Taken, HeldElsewhere, Failed };
    // Takes the firm of `folder` (on a share) for this workstation. HeldElsewhere, with holder() and
    // message(), when another workstation holds it; Failed, with message(), when the file cannot be
    // made or read.
    Outcome take(const QString& folder, const FolderFileSystem& fileSystem);
    // Lets go of a holder the user says is gone for good (its file is removed), then takes the firm.
    Outcome letGoAndTake(const QString& folder, const FolderFileSystem& fileSystem);
    // Ends this copy's hold; the last copy of the workstation removes the file.
    void release();

    [[nodiscard]] bool held() const { return fd_ >= 0; }
    // The data folder's file taken (its full path).
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] const WorkstationHolder& holder() const { return holder_; }
    [[nodiscard]] const QString& message() const { return message_; }

    [[nodiscard]] static QString fileName() { return QStringLiteral("torvane.puesto"); }
    // What the user is told of a firm another workstation holds: the start and `torvane --check` say
    // the same.
    [[nodiscard]] static QString heldText(const QString& folder, const FolderFileSystem& fileSystem,
                                          const WorkstationHolder& holder);
    // The question that lets go of such a holder.
    [[nodiscard]] static QString letGoQuestion(const WorkstationHolder& holder);

private:
    int fd_ = -1;
    QString path_;
    WorkstationHolder holder_;
    QString message_;
};

} // namespace data
