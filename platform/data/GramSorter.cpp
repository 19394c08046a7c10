#include "GramSorter.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <type_traits>
#include <unistd.h>

namespace data::keys {

namespace {

constexpr std::size_t kReadRows = std::size_t(1) << 13; // rows read back from a run at a time

// A file for the runs that no name keeps, made in the folder and removed from it at once.
int anonymousFile(const QString& folder) {
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".torvane-orden-XXXXXX")));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.constData());
    return fd;
}

// A write the file's disk had no room for (or the file no more size): another disk may have.
bool noRoom(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// Moves all the bytes through pread or pwrite, as many calls as it takes.
template <class Buffer, class Call> bool whole(Buffer* data, std::size_t bytes, std::uint64_t at, Call call) {
    auto* p = reinterpret_cast<std::conditional_t<std::is_const_v<Buffer>, const char, char>*>(data);
    while (bytes > 0) {
        const ssize_t n = call(p, bytes, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        // A write of nothing is a full disk, a read of nothing a run cut short.
        if (n == 0) errno = std::is_const_v<Buffer> ? ENOSPC : EIO;
        if (n <= 0) return false;
        p += n;
        bytes -= std::size_t(n);
        at += std::uint64_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t bytes, std::uint64_t at) {
    return whole(data, bytes, at,
                 [fd](const char* p, std::size_t n, off_t o) { return ::pwrite(fd, p, n, o); });
}

bool readAll(int fd, void* data, std::size_t bytes, std::uint64_t at) {
    return whole(data, bytes, at, [fd](char* p, std::size_t n, off_t o) { return ::pread(fd, p, n, o); });
}

} // namespace

GramSorter::GramSorter(QString folder, std::size_t rowsInMemory)
    : folder_(std::move(folder)), rowsInMemory_(std::max<std::size_t>(rowsInMemory, 1024)) {}

GramSorter::~GramSorter() {
    for (const int fd : files_)
        ::close(fd);
}

QString GramSorter::failure() const {
    return QStringLiteral("the grams could not be kept in order in a file of %1 or of the system's temporary "
                          "folder: %2")
        .arg(folder_, QString::fromLocal8Bit(std::strerror(error_)));
}

bool GramSorter::add(std::int64_t gram, std::int64_t id) {
    if (memory_.size() >= rowsInMemory_ && !spill()) return false;
    if (memory_.capacity() == 0) memory_.reserve(std::min<std::size_t>(rowsInMemory_, std::size_t(1) << 16));
    memory_.emplace_back(gram, id);
    ++rows_;
    return true;
}

// The runs go to a file in the folder; when it cannot be made, or the folder's disk fills while a
// run is written, to one in the system's temporary folder from then on (the runs already written
// stay where they are, and are read from there; the run cut short is written again whole).
bool GramSorter::spill() {
    std::sort(memory_.begin(), memory_.end());
    const std::size_t bytes = memory_.size() * sizeof(Row);
    for (;;) {
        if (fd_ < 0) {
            if (place_ > 1) return false;
            fd_ = anonymousFile(place_ == 0 ? folder_ : QDir::tempPath());
            if (fd_ < 0) {
                error_ = errno;
                ++place_;
                continue;
            }
            files_.push_back(fd_);
            written_ = 0;
        }
        if (writeAll(fd_, memory_.data(), bytes, written_ * sizeof(Row))) break;
        error_ = errno;
        if (!noRoom(error_) || place_ > 0) return false;
        fd_ = -1;
        ++place_;
    }
    Run run;
    run.fd = fd_;
    run.at = written_;
    run.count = memory_.size();
    runs_.push_back(std::move(run));
    written_ += memory_.size();
    memory_.clear();
    return true;
}

bool GramSorter::finish() {
    merging_ = true;
    std::sort(memory_.begin(), memory_.end());
    if (runs_.empty()) return true;
    // The last rows go to the file too, so that every run is read alike.
    if (!memory_.empty() && !spill()) return false;
    memory_.shrink_to_fit();
    const auto later = [this](std::size_t a, std::size_t b) {
        const Run& x = runs_[a];
        const Run& y = runs_[b];
        return y.buffer[y.next] < x.buffer[x.next];
    };
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (!refill(runs_[i])) return false;
        if (!runs_[i].buffer.empty()) heap_.push_back(i);
    }
    std::make_heap(heap_.begin(), heap_.end(), later);
    return true;
}

bool GramSorter::refill(Run& run) {
    run.buffer.clear();
    run.next = 0;
    const std::uint64_t rest = run.count - run.read;
    if (rest == 0) return true;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(rest, kReadRows));
    run.buffer.resize(n);
    if (!readAll(run.fd, run.buffer.data(), n * sizeof(Row), (run.at + run.read) * sizeof(Row))) {
        error_ = errno;
        run.buffer.clear();
        return false;
    }
    run.read += n;
    return true;
}

bool GramSorter::next(Row& row) {
    if (!merging_ || failed_) return false;
    for (;;) {
        if (runs_.empty()) {
            if (memoryNext_ >= memory_.size()) return false;
            row = memory_[memoryNext_++];
        } else {
            if (heap_.empty()) return false;
            const auto later = [this](std::size_t a, std::size_t b) {
                const Run& x = runs_[a];
                const Run& y = runs_[b];
                return y.buffer[y.next] < x.buffer[x.next];
            };
            std::pop_heap(heap_.begin(), heap_.end(), later);
            Run& run = runs_[heap_.back()];
            row = run.buffer[run.next++];
            if (run.next >= run.buffer.size() && !refill(run)) {
                failed_ = true;
                return false;
            }
            if (run.buffer.empty())
                heap_.pop_back();
            else
                std::push_heap(heap_.begin(), heap_.end(), later);
        }
        // A row that came twice is read once.
        if (any_ && row == last_) continue;
        any_ = true;
        last_ = row;
        return true;
    }
}

} // namespace data::keys
