#pragma once
// The system's cache of a file, as a program started after a reboot finds it: the file let go of
// from the cache, and which of its pages the cache holds. For the tests and the benchmarks of what
// the program reads ahead.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pagecache {

// The file (written to the disk first) let go of from the system's cache: the next reads of it go
// to the disk. Nothing where the file is not there.
inline void drop(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fdatasync(fd);
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Whether each page of the file (of `pageBytes`, the database's pages) is in the system's cache;
// empty when that cannot be told.
inline std::vector<bool> cached(const QString& path, qint64 pageBytes = 4096) {
    std::vector<bool> pages;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
        if (fd >= 0) ::close(fd);
        return pages;
    }
    void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return pages;
    const qint64 systemPage = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> in(size_t((st.st_size + systemPage - 1) / systemPage));
    if (::mincore(map, size_t(st.st_size), in.data()) == 0) {
        pages.resize(size_t((st.st_size + pageBytes - 1) / pageBytes));
        for (size_t page = 0; page < pages.size(); ++page)
            pages[page] = in[size_t(qint64(page) * pageBytes / systemPage)] & 1;
    }
    ::munmap(map, size_t(st.st_size));
    return pages;
}

} // namespace pagecache
