#pragma once
// A firm's folder is worked on by one workstation at a time: one computer, through one path to the
// folder. The engine's log needs memory that every process writing the file shares, which only
// processes of one computer, reaching the file through one mount, share; and its locks do not cross
// from one path to another (the folder's own disk and a share of it, two mounts of one share), nor,
// on a share that carries no lock, from one computer to another. Two workstations would each write
// their own view of the file, and damage it without a word.
//
// So every start takes the firm for its workstation, wherever the folder lies (the folder's own disk
// included), by a file in the data folder, `torvane.puesto`, which names the computer, the user, the
// start, the process, the path and the mount (the folder's device as this computer reaches it), and
// carries a mark of its own, new with every claim. It is written beside and linked in, in one step:
// making a name that exists fails on every share, locks or not, and a start that reads the claim
// meanwhile finds it whole or not at all. Copies of the same computer through the same mount work
// together, as ever on a local disk (two users of one computer, the check, a backup): each holds a
// shared lock of the file, which the system of that computer keeps, and the last one to end removes
// it. Any other start (another computer, another path of this one) is refused, told which computer
// and user hold the firm and since when.
//
// A holder whose process lives on this computer is never let go of. One gone (a copy killed, the
// computer restarted since) is taken over. A holder on another computer, of which this one cannot
// know whether it lives, may be let go of once the user says it is gone for good; and because it may
// only have been stopped (a laptop's lid closed with the program open), the firm's files are made
// anew as they are let go of (copied, and each copy put in place of its file), so that whatever the
// old holder still writes through what it holds open lands in files the firm no longer uses. That
// copy, and every copy of its workstation, finds it out before its next write: every write the engine
// begins, every commit and every file it opens in a data folder this process took looks at the claim
// (`claimed::` below, asked by the engine's own calls in FileLocks.cpp), and once the claim is another
// workstation's nothing more is stored and the user is told.

#include "DbResult.h"
#include "files/FileSystems.h"

#include <QDateTime>
#include <QString>

namespace data {

// The file system of a folder, as the start tells it (files/FileSystems.h: statfs's type, or the one
// TORVANE_FILE_SYSTEM names in tests).
using files::fileSystemOf;
using files::FolderFileSystem;

// Who holds a firm.
struct WorkstationHolder {
    QString computer;
    QString user;
    QDateTime since;
    QString machine; // the computer's machine id
    QString mount;   // the data folder's device on that computer
    qint64 process = 0;
    qint64 processStart = 0; // when its process began, in the system's ticks since the computer started
    QString boot;            // the computer's start (its boot id) when it took the firm
    QString folder;          // the data folder as it reached it
    QString mark;            // the claim's own, new with every claim made
    QString notAFile;        // what stands at the claim's name when it is no file ("una carpeta" …)
    bool livesHere = false;  // a process of this computer holds it
};

class WorkstationClaim {
public:
    WorkstationClaim() = default;
    ~WorkstationClaim();
    WorkstationClaim(const WorkstationClaim&) = delete;
    WorkstationClaim& operator=(const WorkstationClaim&) = delete;

    enum class Outcome {
        Taken,
        HeldElsewhere, // another computer holds it, or something of which nobody can say: the user may let it
                       // go
        HeldHere,      // a copy of this computer that lives holds it through another path: never let go of
        Failed,
    };
    // Takes the firm of `folder` for this workstation. HeldElsewhere and HeldHere with holder() and
    // message(); Failed, with message(), when the claim cannot be made or read.
    Outcome take(const QString& folder, const FolderFileSystem& fileSystem);
    // Lets go of the holder told by the last take() (HeldElsewhere), which the user says is gone for
    // good, then takes the firm, and makes the firm's files at `database` anew, so that the holder
    // let go of, were it only stopped, writes nothing more into them. A holder that came meanwhile is
    // told instead.
    Outcome letGoAndTake(const QString& folder, const FolderFileSystem& fileSystem, const QString& database);
    // Ends this copy's hold; the last copy of the workstation removes the file.
    void release();

    [[nodiscard]] bool held() const { return fd_ >= 0; }
    // Whether the claim this copy holds is still its own: no other workstation took the firm since.
    [[nodiscard]] bool stillHeld() const;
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
    Outcome holdAs(int fd, const QString& folder, const WorkstationHolder& holder);

    int fd_ = -1;
    QString path_;
    WorkstationHolder holder_;
    QString message_;
};

// What the engine's calls ask of the firms this process took (platform/data/FileLocks.cpp, and the
// commit's look in Connection.cpp): a file lies in such a firm when it lies in its data folder, as
// this process reaches that folder. Each "may" looks at the claim's file; a claim found to be another
// workstation's is the process's no more, for good.
namespace claimed {

// Whether this process holds any firm: the engine's calls ask nothing more when it holds none.
[[nodiscard]] bool any();
// Whether the file at `path` lies in a firm this process took.
[[nodiscard]] bool inAFirm(const char* path);
// Whether the engine may begin a write of the file it holds open at `fd`.
[[nodiscard]] bool mayWrite(int fd);
// Whether the engine may use the file at `path` (just opened, or about to lose its name).
[[nodiscard]] bool mayUse(const char* path);
// Whether a firm this process took was found taken by another workstation.
[[nodiscard]] bool anyLost();
// What the user is told of it, in Spanish; empty while every firm taken is still this process's.
[[nodiscard]] QString lostText();

} // namespace claimed

} // namespace data
