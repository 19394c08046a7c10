#include "ReadAhead.h"

#include <QFile>
#include <algorithm>
#include <cstdint>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace data {

namespace {

// Pages this close together are read as one run: reading the few between costs less than a seek.
constexpr std::int64_t kPagesReadThrough = 32;
// A run is asked for in parts of at most this many pages, so that a close stops the reading soon.
constexpr std::int64_t kPagesAskedAtOnce = 2048;
// The file is mapped by the engine up to this size (its own limit on this system); beyond, a run is
// read rather than asked for.
constexpr std::int64_t kMappedAtMost = 0x7fff0000;

struct Closing {
    sqlite3* db = nullptr;
    ~Closing() {
        if (db) sqlite3_close_v2(db);
    }
};

// The root page of each b-tree of the tables: each table's own, then its indexes', in the order
// of the tables.
std::vector<std::int64_t> rootsOf(sqlite3* db, const QStringList& tables) {
    std::vector<std::int64_t> roots;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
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
    return roots;
}

std::int64_t pageSizeOf(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    std::int64_t size = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        size = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return size;
}

std::uint32_t bigEndian(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The database file read page by page, as the file format lays it out: a b-tree's interior pages
// name their children, its leaves are all at one depth. It reads through the engine's own handle of
// the file, never a descriptor of its own: the locks the engine holds on the file are the process's,
// and closing any other descriptor of the file would let go of every one of them (another program
// would then find the file unused, and delete its log under the running program).
class PageReader {
public:
    explicit PageReader(sqlite3* db) {
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file_) != SQLITE_OK || !file_ ||
            !file_->pMethods)
            return;
        pageSize_ = pageSizeOf(db);
        sqlite3_int64 bytes = 0;
        if (pageSize_ < 512 || (pageSize_ & (pageSize_ - 1)) != 0 ||
            file_->pMethods->xFileSize(file_, &bytes) != SQLITE_OK)
            return;
        pages_ = bytes / pageSize_;
        seen_.assign(std::size_t(pages_) + 1, false);
        page_.resize(std::size_t(pageSize_));
        // The engine's mapping of the file, where it has one: a run is then asked of the system
        // without waiting for it, as the engine's own reads of the file would find it.
        if (file_->pMethods->iVersion >= 3 && pages_ * pageSize_ <= kMappedAtMost &&
            file_->pMethods->xFetch(file_, 0, int(pages_ * pageSize_), &mapped_) != SQLITE_OK)
            mapped_ = nullptr;
        if (!mapped_) run_.resize(std::size_t(pageSize_ * kPagesAskedAtOnce));
    }
    ~PageReader() {
        if (mapped_) file_->pMethods->xUnfetch(file_, 0, mapped_);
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

    // The pages (in order) asked of the system, nearby ones in one run: through the mapping without
    // waiting, or else read, a run at a time.
    bool askFor(const std::vector<std::int64_t>& pages, const std::stop_token& stop) {
        static const std::int64_t systemPage = ::sysconf(_SC_PAGESIZE);
        for (std::size_t i = 0; i < pages.size();) {
            if (stop.stop_requested()) return false;
            std::size_t j = i;
            while (j + 1 < pages.size() && pages[j + 1] - pages[j] <= kPagesReadThrough &&
                   pages[j + 1] - pages[i] < kPagesAskedAtOnce)
                ++j;
            const std::int64_t from = (pages[i] - 1) * pageSize_;
            const std::int64_t bytes = (pages[j] - pages[i] + 1) * pageSize_;
            if (mapped_) {
                const std::int64_t aligned = from - from % systemPage;
                (void)::madvise(static_cast<char*>(mapped_) + aligned, std::size_t(bytes + from - aligned),
                                MADV_WILLNEED);
            } else {
                (void)file_->pMethods->xRead(file_, run_.data(), int(bytes), from);
            }
            i = j + 1;
        }
        return true;
    }

    // Reads the page; an interior page adds its children to `below`. The page's kind (2 and 5
    // interior, 10 and 13 leaves), or -1 where it cannot be read as a b-tree page.
    int childrenOf(std::int64_t page, std::vector<std::int64_t>& below) {
        const int read =
            file_->pMethods->xRead(file_, page_.data(), int(page_.size()), (page - 1) * pageSize_);
        letGoOfTheMappedPagesAround(page);
        if (read != SQLITE_OK) return -1;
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

    // The engine reads a page of its mapping by copying it from there: the system then maps the
    // pages around it as well (sixteen and more), which stayed in the program's memory for as long
    // as the reading went on (27 MB at 50,000 clients, while the login waited). The part of the
    // mapping around the page is let go at once; the pages stay in the system's cache.
    void letGoOfTheMappedPagesAround(std::int64_t page) {
        if (!mapped_) return;
        constexpr std::int64_t kAround = std::int64_t(2) << 20;
        const std::int64_t at = reinterpret_cast<std::intptr_t>(mapped_) + (page - 1) * pageSize_;
        const std::int64_t from =
            std::max<std::int64_t>(at - at % kAround, reinterpret_cast<std::intptr_t>(mapped_));
        const std::int64_t to =
            std::min(from + kAround, reinterpret_cast<std::intptr_t>(mapped_) + pages_ * pageSize_);
        (void)::madvise(reinterpret_cast<void*>(from), std::size_t(to - from), MADV_DONTNEED);
    }

    sqlite3_file* file_ = nullptr;
    void* mapped_ = nullptr;
    std::int64_t pageSize_ = 0;
    std::int64_t pages_ = 0;
    std::vector<bool> seen_;
    std::vector<unsigned char> page_;
    std::vector<unsigned char> run_;
};

} // namespace

void ReadAhead::start(const QString& path, const QStringList& tables) {
    stop();
    reader_ = std::jthread([path, tables](std::stop_token stop) {
        // A connection of its own, read only, the file mapped by the engine as far as it maps.
        Closing own;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &own.db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return;
        const QByteArray mapping = "PRAGMA mmap_size=" + QByteArray::number(kMappedAtMost);
        sqlite3_exec(own.db, mapping.constData(), nullptr, nullptr, nullptr);
        // The reading goes on inside one read transaction, as the engine's own reads of a mapped
        // file do: no copy of the log into the file cuts the file short under the mapping meanwhile.
        if (sqlite3_exec(own.db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return;
        const std::vector<std::int64_t> roots = rootsOf(own.db, tables);
        if (sqlite3_txn_state(own.db, "main") != SQLITE_TXN_READ) return;
        PageReader file(own.db);
        if (!file.ok()) return;
        for (const std::int64_t root : roots)
            if (!file.readBtree(root, stop)) return;
    });
}

void ReadAhead::wait() {
    if (reader_.joinable()) reader_.join();
}

void ReadAhead::stop() {
    if (!reader_.joinable()) return;
    reader_.request_stop();
    reader_.join();
}

} // namespace data
