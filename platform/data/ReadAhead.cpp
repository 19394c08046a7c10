#include "ReadAhead.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace data {

namespace {

// Pages this close together are read as one run: reading the few between costs less than a seek.
constexpr std::int64_t kPagesReadThrough = 32;
// A run is asked for in parts of at most this many pages, so that a close stops the reading soon.
constexpr std::int64_t kPagesAskedAtOnce = 2048;

// The root page of each b-tree of the tables: each table's own, then its indexes', in the order
// of the tables.
std::vector<std::int64_t> rootsOf(const QString& path, const QStringList& tables) {
    std::vector<std::int64_t> roots;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(
            db,
            "SELECT rootpage FROM sqlite_schema WHERE tbl_name = ?1 COLLATE NOCASE AND type IN "
            "('table', 'index') AND rootpage > 0 ORDER BY type = 'index', name",
            -1, &st, nullptr) == SQLITE_OK)
        for (const QString& table : tables) {
            const QByteArray name = table.toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                roots.push_back(sqlite3_column_int64(st, 0));
            sqlite3_reset(st);
        }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return roots;
}

std::uint32_t bigEndian(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The database file read page by page, as the file format lays it out: a b-tree's interior pages
// name their children, its leaves are all at one depth.
class PageReader {
public:
    explicit PageReader(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        unsigned char header[100];
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || ::pread(fd_, header, sizeof header, 0) != sizeof header ||
            std::string_view(reinterpret_cast<const char*>(header), 16) !=
                std::string_view("SQLite format 3\0", 16))
            return;
        const std::uint32_t size = bigEndian(header + 16, 2);
        pageSize_ = size == 1 ? 65536 : std::int64_t(size);
        if (pageSize_ < 512 || (pageSize_ & (pageSize_ - 1)) != 0) return;
        pages_ = std::int64_t(st.st_size) / pageSize_;
        seen_.assign(std::size_t(pages_) + 1, false);
        page_.resize(std::size_t(pageSize_));
    }
    ~PageReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    [[nodiscard]] bool ok() const { return pages_ > 0; }

    // Every page of the b-tree at `root` into the system's cache, one depth at a time: each depth's
    // pages asked for at once, in the order they lie in the file, so that the disk reads them in
    // runs rather than one by one as a search walks them. The interior pages are read here for
    // their children; the leaves are left to the system to read. False once `stop` asks for it.
    bool readBtree(std::int64_t root, const std::stop_token& stop) {
        std::vector<std::int64_t> depth;
        take(root, depth);
        while (!depth.empty()) {
            std::sort(depth.begin(), depth.end());
            if (!askFor(depth, stop)) return false;
            std::vector<std::int64_t> below;
            for (const std::int64_t page : depth) {
                if (stop.stop_requested()) return false;
                const int kind = childrenOf(page, below);
                // The leaves: the pages at this depth are all leaves, already asked for.
                if (kind == 10 || kind == 13 || kind < 0) break;
            }
            depth.swap(below);
        }
        return true;
    }

private:
    void take(std::int64_t page, std::vector<std::int64_t>& into) {
        if (page < 1 || page > pages_ || seen_[std::size_t(page)]) return;
        seen_[std::size_t(page)] = true;
        into.push_back(page);
    }

    // The system asked to read the pages (in order), nearby ones in one run.
    bool askFor(const std::vector<std::int64_t>& pages, const std::stop_token& stop) const {
        for (std::size_t i = 0; i < pages.size();) {
            if (stop.stop_requested()) return false;
            std::size_t j = i;
            while (j + 1 < pages.size() && pages[j + 1] - pages[j] <= kPagesReadThrough &&
                   pages[j + 1] - pages[i] < kPagesAskedAtOnce)
                ++j;
            (void)::posix_fadvise(fd_, (pages[i] - 1) * pageSize_, (pages[j] - pages[i] + 1) * pageSize_,
                                  POSIX_FADV_WILLNEED);
            i = j + 1;
        }
        return true;
    }

    // Reads the page; an interior page adds its children to `below`. The page's kind (2 and 5
    // interior, 10 and 13 leaves), or -1 where it cannot be read as a b-tree page.
    int childrenOf(std::int64_t page, std::vector<std::int64_t>& below) {
        if (::pread(fd_, page_.data(), page_.size(), (page - 1) * pageSize_) != ssize_t(page_.size()))
            return -1;
        // The first page begins with the file's header.
        const std::size_t at = page == 1 ? 100 : 0;
        const unsigned char* header = page_.data() + at;
        const int kind = header[0];
        if (kind != 2 && kind != 5) return kind == 10 || kind == 13 ? kind : -1;
        const std::uint32_t cells = bigEndian(header + 3, 2);
        for (std::uint32_t c = 0; c < cells; ++c) {
            const std::size_t pointer = at + 12 + 2 * c;
            if (pointer + 2 > page_.size()) return -1;
            const std::uint32_t cell = bigEndian(page_.data() + pointer, 2);
            if (cell + 4 > page_.size()) return -1;
            take(bigEndian(page_.data() + cell, 4), below);
        }
        take(bigEndian(header + 8, 4), below);
        return kind;
    }

    int fd_ = -1;
    std::int64_t pageSize_ = 0;
    std::int64_t pages_ = 0;
    std::vector<bool> seen_;
    std::vector<unsigned char> page_;
};

} // namespace

void ReadAhead::start(const QString& path, const QStringList& tables) {
    stop();
    reader_ = std::jthread([path, tables](std::stop_token stop) {
        const std::vector<std::int64_t> roots = rootsOf(path, tables);
        PageReader file(path);
        if (!file.ok()) return;
        for (const std::int64_t root : roots)
            if (!file.readBtree(root, stop)) return;
    });
}

void ReadAhead::stop() {
    if (!reader_.joinable()) return;
    reader_.request_stop();
    reader_.join();
}

} // namespace data
