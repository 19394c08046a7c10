#pragma once
// Whether a folder lies on a disk of this computer or on a network or user-space file system (NFS,
// SMB/CIFS, a FUSE mount …), by its type as statfs(2) gives it. On such a share what a write
// costs and what it may lose are not a local disk's: errors of a full or gone share are told only
// when the file is flushed, and the firm's database is used by one workstation at a time.

#include "files/FilesExport.h"

#include <QString>

namespace files {

struct FolderFileSystem {
    bool shared = false; // a network or user-space file system
    QString name;        // as the user knows it ("NFS", "SMB/CIFS", "FUSE"), when shared
};

// The environment variable TORVANE_FILE_SYSTEM, when it names a shared kind ("nfs", "smb", "cifs",
// "fuse", …), is taken instead of what the system says (tests); it cannot make a share local.
[[nodiscard]] TORVANE_FILES_EXPORT FolderFileSystem fileSystemOf(const QString& folder);
// The same of a file or folder open at `fd`.
[[nodiscard]] TORVANE_FILES_EXPORT FolderFileSystem fileSystemOfOpen(int fd);

} // namespace files
