#include "FileSystems.h"

#include <QFile>

#include <sys/vfs.h>

namespace files {

namespace {

// The file system types of shares and of file systems in user space, as statfs(2) gives them.
struct Kind {
    unsigned long magic;
    const char* name;
    const char* given; // as TORVANE_FILE_SYSTEM names it
};
constexpr Kind kShared[] = {
    {0x6969, "NFS", "nfs"},           {0x517B, "SMB/CIFS", "smb"},      {0xFF534D42, "SMB/CIFS", "cifs"},
    {0xFE534D42, "SMB/CIFS", "smb2"}, {0x65735546, "FUSE", "fuse"},     {0x01021997, "9P", "9p"},
    {0x00C36400, "Ceph", "ceph"},     {0x5346414F, "AFS", "afs"},       {0x6B414653, "AFS", "kafs"},
    {0x73757245, "Coda", "coda"},     {0x564C, "NCP", "ncp"},           {0x7461636F, "OCFS2", "ocfs2"},
    {0x01161970, "GFS2", "gfs2"},     {0x0BD00BD0, "Lustre", "lustre"}, {0x47504653, "GPFS", "gpfs"},
    {0x19830326, "FhGFS", "beegfs"},
};

FolderFileSystem given() {
    const QString given = qEnvironmentVariable("TORVANE_FILE_SYSTEM").trimmed().toLower();
    for (const Kind& k : kShared)
        if (!given.isEmpty() && given.startsWith(QLatin1String(k.given))) // "nfs4", "fuse.sshfs"
            return {true, QString::fromLatin1(k.name)};
    return {};
}

FolderFileSystem ofType(const struct statfs& st) {
    for (const Kind& k : kShared)
        if ((static_cast<unsigned long>(st.f_type) & 0xFFFFFFFFul) == k.magic)
            return {true, QString::fromLatin1(k.name)};
    return {};
}

} // namespace

FolderFileSystem fileSystemOf(const QString& folder) {
    if (FolderFileSystem fs = given(); fs.shared) return fs;
    struct statfs st {};
    if (::statfs(QFile::encodeName(folder).constData(), &st) != 0) return {};
    return ofType(st);
}

FolderFileSystem fileSystemOfOpen(int fd) {
    if (FolderFileSystem fs = given(); fs.shared) return fs;
    struct statfs st {};
    if (::fstatfs(fd, &st) != 0) return {};
    return ofType(st);
}

} // namespace files
