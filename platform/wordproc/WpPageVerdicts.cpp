#include "wordproc/WpPageVerdicts.h"

#include "files/FileWrites.h"
#include "imaging/Crc32.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace wordproc {

namespace {

// The file: this mark, the number of pages, each page's key (its checksum in four bytes, its size
// and its header's digest in eight, least significant first), and the checksum of all before it.
constexpr char kMark[8] = {'T', 'V', 'P', 'A', 'G', 'S', '1', '\n'};
constexpr qsizetype kKeyBytes = 4 + 8 + 8;

using KeyHash = WpHeldPicture::KeyHash;

quint32 checksumOf(const char* bytes, qsizetype n) {
    return imaging::Crc32(0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes), size_t(n)));
}

void put(QByteArray& out, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

quint64 get(const char* at, int bytes) {
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(at[i]);
    return value;
}

// The pages a file holds, oldest first; none when it is not whole or not such a file. Only a plain
// file is read, and never more than such a file holds: whatever stands at its name (a pipe that
// would hold the read for ever, a device, a huge file) is no such file.
std::vector<WpHeldPicture::Key> keysIn(const QString& path) {
    constexpr qint64 kMostBytes = qint64(sizeof kMark) + 4 + kKeyBytes * kMostPageVerdictsKept + 4;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMostBytes ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    const QByteArray bytes = file.read(kMostBytes + 1);
    const qsizetype head = qsizetype(sizeof kMark) + 4;
    if (bytes.size() < head + 4 || std::memcmp(bytes.constData(), kMark, sizeof kMark) != 0) return {};
    const quint64 count = get(bytes.constData() + sizeof kMark, 4);
    if (count > quint64(kMostPageVerdictsKept) || bytes.size() != head + qsizetype(count) * kKeyBytes + 4)
        return {};
    if (get(bytes.constData() + bytes.size() - 4, 4) != checksumOf(bytes.constData(), bytes.size() - 4))
        return {};
    std::vector<WpHeldPicture::Key> keys;
    keys.reserve(size_t(count));
    for (const char* at = bytes.constData() + head; at < bytes.constData() + bytes.size() - 4;
         at += kKeyBytes)
        keys.push_back({quint32(get(at, 4)), qint64(get(at + 4, 8)), get(at + 12, 8)});
    return keys;
}

class Verdicts {
public:
    static Verdicts& instance() {
        static Verdicts verdicts;
        return verdicts;
    }

    std::optional<bool> of(const WpHeldPicture::Key& key) {
        const std::lock_guard lock(mutex_);
        const auto found = found_.find(key);
        if (found == found_.end()) return std::nullopt;
        return found->second;
    }

    void note(const WpHeldPicture::Key& key, bool sound) {
        const std::lock_guard lock(mutex_);
        const auto [at, added] = found_.insert({key, sound});
        if (!added && at->second == sound) return;
        at->second = sound;
        if (sound) {
            fresh_.push_back(key);
            refuted_.erase(key);
        } else if (!added) {
            // Found damaged where the file said sound: the file no longer says so.
            refuted_.insert(key);
        }
    }

    void keepIn(const QString& path) {
        // What is found up to the program's end is stored then.
        static const bool storedAtTheEnd = [] {
            if (QCoreApplication::instance()) qAddPostRoutine([] { (void)storePageVerdicts(); });
            return true;
        }();
        (void)storedAtTheEnd;
        const std::lock_guard lock(mutex_);
        if (path == path_) return;
        path_ = path;
        if (!path_.isEmpty()) takeFile();
    }

    bool store() {
        std::vector<WpHeldPicture::Key> fresh;
        std::unordered_set<WpHeldPicture::Key, KeyHash> refuted;
        QString path;
        {
            const std::lock_guard lock(mutex_);
            if (path_.isEmpty() || (fresh_.empty() && refuted_.empty())) return true;
            path = path_;
            fresh = fresh_;
            refuted = refuted_;
        }
        // What another copy of the program stored meanwhile stays, before what this one found.
        std::vector<WpHeldPicture::Key> keys = keysIn(path);
        std::erase_if(keys, [&](const WpHeldPicture::Key& key) { return refuted.contains(key); });
        std::unordered_set<WpHeldPicture::Key, KeyHash> inFile(keys.begin(), keys.end());
        for (const WpHeldPicture::Key& key : fresh)
            if (!refuted.contains(key) && inFile.insert(key).second) keys.push_back(key);
        const size_t first =
            keys.size() > size_t(kMostPageVerdictsKept) ? keys.size() - kMostPageVerdictsKept : 0;
        QByteArray bytes(kMark, sizeof kMark);
        put(bytes, quint64(keys.size() - first), 4);
        for (size_t i = first; i < keys.size(); ++i) {
            put(bytes, keys[i].crc, 4);
            put(bytes, quint64(keys[i].size), 8);
            put(bytes, keys[i].head, 8);
        }
        put(bytes, checksumOf(bytes.constData(), bytes.size()), 4);
        if (!files::write(path, bytes, files::Kind::ProgramFile, nullptr, true)) return false;
        const std::lock_guard lock(mutex_);
        if (path != path_) return true;
        // What was found while the file was written waits for the next store.
        fresh_.erase(fresh_.begin(), fresh_.begin() + qsizetype(std::min(fresh.size(), fresh_.size())));
        for (const WpHeldPicture::Key& key : refuted)
            refuted_.erase(key);
        return true;
    }

    bool toStore() {
        const std::lock_guard lock(mutex_);
        return !path_.isEmpty() && (!fresh_.empty() || !refuted_.empty());
    }

    void forget() {
        const std::lock_guard lock(mutex_);
        found_.clear();
        fresh_.clear();
        refuted_.clear();
        if (!path_.isEmpty()) takeFile();
    }

private:
    // The mutex held.
    void takeFile() {
        for (const WpHeldPicture::Key& key : keysIn(path_))
            found_.insert({key, true});
    }

    std::mutex mutex_;
    std::unordered_map<WpHeldPicture::Key, bool, KeyHash> found_;
    std::vector<WpHeldPicture::Key> fresh_;                   // found sound, not yet in the file
    std::unordered_set<WpHeldPicture::Key, KeyHash> refuted_; // in the file, found damaged since
    QString path_;
};

} // namespace

std::optional<bool> pageVerdict(const WpHeldPicture::Key& key) {
    return Verdicts::instance().of(key);
}

void notePageVerdict(const WpHeldPicture::Key& key, bool sound) {
    Verdicts::instance().note(key, sound);
}

void keepPageVerdictsIn(const QString& path) {
    Verdicts::instance().keepIn(path);
}

bool storePageVerdicts() {
    return Verdicts::instance().store();
}

bool pageVerdictsToStore() {
    return Verdicts::instance().toStore();
}

void forgetPageVerdicts() {
    Verdicts::instance().forget();
}

} // namespace wordproc
