#pragma once
// Files and folders that hold the firm's data are the user's alone: folders 0700, files 0600,
// whatever the process's umask. Existing files and folders keep the permissions they have.

#include "DbResult.h"

#include <QString>

class QLockFile;

namespace data::privatefiles {

// Creates the folder, and every missing folder above it, readable only by the user; an existing
// folder is left as it is. Fails (in Spanish) when a file stands in the way or creation fails.
DbResult makeFolder(const QString& path);

// Creates an empty file readable only by the user when nothing (not even a dangling symbolic
// link) has that name; an existing file is left as it is. True when the file is there afterwards,
// created now or before.
[[nodiscard]] bool createIfMissing(const QString& path);

// Creates the file with the given contents when nothing has that name; never overwrites and
// never follows a link. False when the name was taken or the write failed (nothing is left then).
[[nodiscard]] bool createExclusive(const QString& path, const QByteArray& contents);

// Takes a lock file (QLockFile) without waiting, its file readable only by the user. QLockFile
// makes the file with the mode of every new file (0644 under the usual umask), again whenever it
// takes over a dead holder's lock: the process's umask is kept at 077 while it does. The umask is
// the process's, so another thread's file made in that moment is made private too, never more
// open.
[[nodiscard]] bool tryLock(QLockFile& lock);

} // namespace data::privatefiles
