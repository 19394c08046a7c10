#pragma once

#include <QString>

// The locks SQLite takes on the firm's files, made so that nothing else in the process can take them
// away.
//
// SQLite's unix files lock with classic POSIX record locks. Those belong to the process, and the
// kernel drops every one the process holds on a file as soon as any descriptor of that file is
// closed: a file dialog that lists the data folder and reads each file to tell its type, a reader
// handed the database's path, a thread that opens and closes the log. The next copy of the program
// (or the stock shell) that closes then finds nobody else on the file, copies the log into it and
// deletes `-wal` and `-shm` while this process still writes into them.
//
// So the engine's own calls are replaced (`xSetSystemCall` of the "unix" files): every record lock it
// takes on a file is taken as an open-file-description lock (`F_OFD_SETLK`) through one descriptor
// of that file that this layer holds, the same for every connection of the process. One holder keeps
// the engine's in-process bookkeeping and the process-wide meaning it relies on (two connections of
// the process never exclude each other through the system; a lock taken through one is let go through
// another), while a close of some other descriptor of the file no longer touches it. Only the engine's
// own close of one of its descriptors lets go of the holder, as the system does for it with classic
// locks: the engine closes a file's descriptor only when nothing of the process still holds a lock
// there, or, for `-shm`, to let go of the mark that the process still uses the file. OFD locks and the
// classic locks of other processes (another copy, the stock shell, a script) exclude each other as
// classic locks do.
//
// Where the system refuses OFD locks for a file (an old kernel, a file system without them), that
// file is locked as before, with classic locks on the engine's own descriptors.
namespace data::fileLocks {

enum class Kind {
    OpenFileDescription, // the engine's locks are the process's own and no stranger's close drops them
    Classic,             // the system refuses OFD locks here: classic locks, as the engine takes them
    ClassicAsked,        // the stand-in was turned off (TORVANE_CLASSIC_LOCKS=1, for tests)
};

// Puts the stand-in in place before the process's first connection opens (done by this library as it
// is loaded; calling it again does nothing). Returns whether the engine's locks are taken through it.
bool install();

// Whether the stand-in is in place for this process.
[[nodiscard]] bool installed();

// How the locks of the file at `path` are taken by this process, as the system answers for that file
// now (the file must exist; a file that cannot be opened counts as Classic).
[[nodiscard]] Kind kindFor(const QString& path);

// The line `torvane --check` gives of it, in Spanish; empty when the locks are as they should be.
[[nodiscard]] QString describeForCheck(Kind kind);

// Whether this layer holds a descriptor of the file at `path` now, for the engine's locks on it.
[[nodiscard]] bool holds(const QString& path);

} // namespace data::fileLocks
