#include "wordproc/WpHeldPicture.h"

#include "wordproc/WpHeldPackage.h"
#include "wordproc/WpImages.h"

#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QThread>

#include "imaging/Crc32.h"
#include "imaging/Inflate.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace wordproc {

class WpHeldPackage {
public:
    WpHeldPackage(zip_t* archive, const QString& path) : archive_(archive) {
        static std::atomic<quint64> next{0};
        serial_ = ++next;
        // The file as it was opened, kept open beside the archive's own: whatever is done to the
        // name afterwards, this is the file the pictures are read from, where they lie, and its
        // state at the open tells whether another program changed it since (asOpened()).
        if (!path.isEmpty()) file_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (file_ >= 0 && ::fstat(file_, &opened_) != 0) {
            ::close(file_);
            file_ = -1;
        }
    }
    ~WpHeldPackage() {
        zip_discard(archive_);
        if (file_ >= 0) ::close(file_);
    }
    WpHeldPackage(const WpHeldPackage&) = delete;
    WpHeldPackage& operator=(const WpHeldPackage&) = delete;

    [[nodiscard]] quint64 serial() const { return serial_; }

    // Whether the file is as it was when it was opened: its size, its time of change and the time
    // its state changed. A program that writes over a page in place may put the time of change
    // back (utimensat); the time of the state's change moves with that too, and cannot be set.
    [[nodiscard]] bool asOpened() const {
        struct stat now {};
        return file_ >= 0 && ::fstat(file_, &now) == 0 && now.st_size == opened_.st_size &&
               now.st_mtim.tv_sec == opened_.st_mtim.tv_sec &&
               now.st_mtim.tv_nsec == opened_.st_mtim.tv_nsec &&
               now.st_ctim.tv_sec == opened_.st_ctim.tv_sec && now.st_ctim.tv_nsec == opened_.st_ctim.tv_nsec;
    }

    // The checksum the package's directory declares for the entry's bytes (0 when it declares none).
    [[nodiscard]] quint32 declaredCrc(quint64 index) {
        const std::lock_guard lock(mutex_);
        zip_stat_t st;
        zip_stat_init(&st);
        return zip_stat_index(archive_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_CRC) ? quint32(st.crc)
                                                                                         : 0;
    }

    // The entry as far as it reads, at most the size the package declares; `whole` when it read
    // all of it with its checksum. A stored or deflated entry is taken from the package as it lies
    // and unpacked here, so that several pages are unpacked at once on as many threads (a save
    // reads ahead of what it writes): only taking it from the file waits for the others. `room`
    // may come made, of the capacity packedRoom() asks beyond `size`, so that a thread reading for
    // another allocates nothing.
    QByteArray read(quint64 index, qint64 size, bool* whole, QByteArray room = {}) {
        if (idleReading)
            ++idleReads;
        else
            ++reads;
        *whole = false;
        fit(room, size);
        zip_stat_t st;
        bool packed = false;
        bool checked = false; // its checksum compared by the zip library
        std::optional<qint64> at;
        {
            const std::lock_guard lock(mutex_);
            if (packedAsRead(index, size, &st)) at = dataOffset(index);
        }
        if (at) {
            // Taken from the file where it lies, beside the other threads' reads.
            char* into = intoFor(st, size, room);
            const qint64 want = qint64(st.comp_size);
            qint64 got = 0;
            while (got < want) {
                const ssize_t n = ::pread(file_, into + got, size_t(std::min<qint64>(want - got, 1 << 30)),
                                          off_t(*at + got));
                if (n <= 0) break;
                got += n;
            }
            packed = got == want;
            ++readsWhereTheyLie;
        } else {
            const std::lock_guard lock(mutex_);
            packed = readPacked(index, size, &st, room);
            checked = packed && st.comp_method == ZIP_CM_STORE;
        }
        if (packed) {
            bool unpacked = st.comp_method == ZIP_CM_STORE;
            if (!unpacked) {
                // Unpacked in place, toward the front of the memory it lies at the end of.
                const qsizetype lies = kWrap + qsizetype(st.comp_size);
                size_t produced = 0;
                unpacked = imaging::Inflate(
                               std::span<uint8_t>(reinterpret_cast<uint8_t*>(room.data()), size_t(size)),
                               std::span<const uint8_t>(
                                   reinterpret_cast<const uint8_t*>(room.constData() + room.size() - lies),
                                   size_t(lies)),
                               produced) &&
                           produced == size_t(size);
                room.resize(qsizetype(size));
            }
            if (unpacked && (checked || crcOf(room) == st.crc)) {
                *whole = true;
                return room;
            }
        }
        // Damaged, cut, or packed some other way: read by the zip library, as far as it reads.
        if (at) ++readsAgain;
        const std::lock_guard lock(mutex_);
        zip_file_t* file = zip_fopen_index(archive_, index, 0);
        if (!file) return {};
        qint64 got = 0;
        while (got < size) {
            const zip_int64_t n = zip_fread(file, room.data() + got, zip_uint64_t(size - got));
            if (n <= 0) break;
            got += n;
        }
        // At its end the checksum is compared: a further read gives nothing, or the error.
        char extra;
        *whole = got == size && zip_fread(file, &extra, 1) == 0;
        zip_fclose(file);
        room.truncate(qsizetype(got));
        return room;
    }

    // The room an entry of `size` bytes needs beyond its own bytes to be read as it lies: none when
    // it is stored (read where it goes), inPlaceRoom() when it is deflated.
    qsizetype packedRoom(quint64 index, qint64 size) {
        const std::lock_guard lock(mutex_);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD) &&
            st.comp_method == ZIP_CM_STORE)
            return 0;
        const qint64 packed =
            (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : size + size / 256 + 1024;
        return qsizetype(inPlaceRoom(size, packed));
    }

    static inline std::atomic<qint64> reads{0};
    static inline std::atomic<qint64> idleReads{0};
    static inline thread_local bool idleReading = false;
    static inline std::atomic<qint64> readsWhereTheyLie{0};
    static inline std::atomic<qint64> readsAgain{0};

private:
    // The unpacker takes a stream with the two bytes of a zlib header in front, unread.
    static constexpr qsizetype kWrap = 2;

    static quint32 crcOf(const QByteArray& bytes) {
        return imaging::Crc32(0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                          size_t(bytes.size())));
    }

    // Whether the entry is stored or deflated, unencrypted, of the size the package declared.
    bool packedAsRead(quint64 index, qint64 size, zip_stat_t* st) {
        zip_stat_init(st);
        constexpr zip_uint64_t needed =
            ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        return zip_stat_index(archive_, index, 0, st) == 0 && (st->valid & needed) == needed &&
               qint64(st->size) == size &&
               (st->comp_method == ZIP_CM_STORE || st->comp_method == ZIP_CM_DEFLATE) &&
               (!(st->valid & ZIP_STAT_ENCRYPTION_METHOD) || st->encryption_method == ZIP_EM_NONE) &&
               st->comp_size <= zip_uint64_t(std::numeric_limits<qsizetype>::max() / 2) &&
               (st->comp_method == ZIP_CM_DEFLATE || qint64(st->comp_size) == size);
    }

    // `room` of `n` bytes, in its own memory when that is large enough.
    static void fit(QByteArray& room, qint64 n) {
        if (room.isDetached() && room.capacity() >= n)
            room.resize(qsizetype(n));
        else
            room = QByteArray(qsizetype(n), Qt::Uninitialized);
    }

    // A deflated entry of `packed` bytes is read at the end of the memory its `size` bytes are
    // unpacked into, and unpacked in place toward the front: what is unpacked stays behind what is
    // yet to be, as long as the rest of the entry never takes more than this room beyond what it
    // gives (a scanned page packs to 98 % of itself, and what packs at all packs everywhere). Where
    // it would, what is unpacked fails its checksum and the zip library reads the entry again.
    static qint64 inPlaceRoom(qint64 size, qint64 packed) {
        return std::max<qint64>(0, kWrap + packed - size) + packed / 16 + (qint64(64) << 10);
    }

    // Where the entry as it lies goes: a stored one into `room`, as it is; a deflated one at the end
    // of `room`, made inPlaceRoom() longer, after kWrap bytes.
    static char* intoFor(const zip_stat_t& st, qint64 size, QByteArray& room) {
        if (st.comp_method != ZIP_CM_DEFLATE) return room.data();
        const qint64 lies = kWrap + qint64(st.comp_size);
        fit(room, size + inPlaceRoom(size, qint64(st.comp_size)));
        char* at = room.data() + room.size() - lies;
        at[0] = char(0x78);
        at[1] = char(0x9c);
        return at + kWrap;
    }

    // Where the entry's bytes begin in the file, from its local header, once that header is found
    // where the package's directory puts it and names the same entry; none otherwise (then the
    // zip library reads it).
    std::optional<qint64> dataOffset(quint64 index) {
        if (file_ < 0) return std::nullopt;
        if (!headers_) headers_ = localHeaders();
        if (index >= headers_->size()) return std::nullopt;
        const qint64 header = (*headers_)[index];
        const char* raw = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
        if (!raw) return std::nullopt;
        const QByteArray name(raw);
        QByteArray local(30 + name.size(), Qt::Uninitialized);
        if (header < 0 || ::pread(file_, local.data(), size_t(local.size()), off_t(header)) != local.size() ||
            le(local, 0, 4) != 0x04034b50 || le(local, 26, 2) != quint64(name.size()) ||
            local.mid(30) != name)
            return std::nullopt;
        return header + 30 + qint64(name.size()) + qint64(le(local, 28, 2));
    }

    static quint64 le(const QByteArray& b, qsizetype at, int bytes) {
        quint64 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | quint8(b[at + i]);
        return v;
    }

    // The offset of each entry's local header, in the order of the package's directory (the zip
    // library's indexes), -1 where it does not read; empty when the directory does not.
    std::vector<qint64> localHeaders() const {
        const auto readAt = [this](qint64 at, qint64 n) {
            QByteArray b(qsizetype(std::max<qint64>(n, 0)), Qt::Uninitialized);
            if (at < 0 || n <= 0 || ::pread(file_, b.data(), size_t(n), off_t(at)) != n) return QByteArray();
            return b;
        };
        const off_t end = ::lseek(file_, 0, SEEK_END);
        if (end < 22) return {};
        const qint64 tail = std::min<qint64>(end, 22 + 65535);
        const QByteArray last = readAt(end - tail, tail);
        qsizetype eocd = -1;
        for (qsizetype i = last.size() - 22; i >= 0 && eocd < 0; --i)
            if (le(last, i, 4) == 0x06054b50) eocd = i;
        if (eocd < 0) return {};
        quint64 count = le(last, eocd + 10, 2);
        quint64 dirSize = le(last, eocd + 12, 4);
        quint64 dirAt = le(last, eocd + 16, 4);
        if (count == 0xffff || dirSize == 0xffffffffu || dirAt == 0xffffffffu) {
            // The 64-bit form: its locator just before, and its own end record where that says.
            const QByteArray locator = readAt(end - tail + eocd - 20, 20);
            if (locator.isEmpty() || le(locator, 0, 4) != 0x07064b50) return {};
            const QByteArray record = readAt(qint64(le(locator, 8, 8)), 56);
            if (record.isEmpty() || le(record, 0, 4) != 0x06064b50) return {};
            count = le(record, 32, 8);
            dirSize = le(record, 40, 8);
            dirAt = le(record, 48, 8);
        }
        // A directory past what thousands of parts take is left to the zip library, never read
        // whole here.
        constexpr quint64 kMostDirectory = quint64(64) << 20;
        if (dirSize > quint64(end) || dirSize > kMostDirectory || count > dirSize / 46) return {};
        const QByteArray dir = readAt(qint64(dirAt), qint64(dirSize));
        if (dir.isEmpty()) return {};
        std::vector<qint64> headers;
        headers.reserve(size_t(count));
        qsizetype at = 0;
        for (quint64 i = 0; i < count; ++i) {
            if (at + 46 > dir.size() || le(dir, at, 4) != 0x02014b50) return {};
            const qsizetype nameLength = qsizetype(le(dir, at + 28, 2));
            const qsizetype extraLength = qsizetype(le(dir, at + 30, 2));
            const qsizetype commentLength = qsizetype(le(dir, at + 32, 2));
            if (at + 46 + nameLength + extraLength + commentLength > dir.size()) return {};
            qint64 header = qint64(le(dir, at + 42, 4));
            if (header == 0xffffffffLL) {
                // In the 64-bit extra field, after the sizes that are also too large for their own.
                header = -1;
                qsizetype skip = (le(dir, at + 24, 4) == 0xffffffffu ? 8 : 0) +
                                 (le(dir, at + 20, 4) == 0xffffffffu ? 8 : 0);
                for (qsizetype e = at + 46 + nameLength; e + 4 <= at + 46 + nameLength + extraLength;) {
                    const qsizetype length = qsizetype(le(dir, e + 2, 2));
                    if (le(dir, e, 2) == 0x0001 && skip + 8 <= length) {
                        header = qint64(le(dir, e + 4 + skip, 8));
                        break;
                    }
                    e += 4 + length;
                }
            }
            headers.push_back(header);
            at += 46 + nameLength + extraLength + commentLength;
        }
        return headers;
    }

    // The entry as it lies in the package, read by the zip library (a stored one with its checksum
    // compared), when packedAsRead(); false otherwise.
    bool readPacked(quint64 index, qint64 size, zip_stat_t* st, QByteArray& room) {
        if (!packedAsRead(index, size, st)) return false;
        char* into = intoFor(*st, size, room);
        zip_file_t* file = zip_fopen_index(archive_, index, ZIP_FL_COMPRESSED);
        if (!file) return false;
        qint64 got = 0;
        const qint64 want = qint64(st->comp_size);
        while (got < want) {
            const zip_int64_t n = zip_fread(file, into + got, zip_uint64_t(want - got));
            if (n <= 0) break;
            got += n;
        }
        // The zip library compares a stored entry's checksum once it reads past its end: a further
        // read gives nothing, or the error.
        char extra;
        const bool checked =
            st->comp_method != ZIP_CM_STORE || (got == want && zip_fread(file, &extra, 1) == 0);
        zip_fclose(file);
        return got == want && checked;
    }

    std::mutex mutex_;
    zip_t* archive_;
    int file_ = -1; // the package's file, read beside the zip library where its entries lie
    struct stat opened_ {};
    std::optional<std::vector<qint64>> headers_;
    quint64 serial_ = 0;
};

namespace {

std::atomic<int> alive{0};

// The bytes read last, so that drawing a page at its size and then a neighbour's does not read it
// twice; some pages' worth.
std::mutex recentMutex;
QCache<QString, QByteArray>& recentBytes() {
    static QCache<QString, QByteArray> cache(24 * 1024);
    return cache;
}

} // namespace

struct WpHeldPicture::Data {
    std::shared_ptr<WpHeldPackage> package;
    quint64 index = 0;
    qint64 bytes = 0;
    QByteArray head;
    QSize size;
    QString name;
    WpHeldPicture::Key key;
    std::atomic<bool> damaged{false};
    // Reads begun, and the last of them whose finding `damaged` holds: a read begun before the
    // file was changed, and ended after one begun since, does not undo what that one found.
    std::atomic<quint64> readsBegun{0};
    std::mutex toldMutex;
    quint64 told = 0;

    Data() { ++alive; }
    ~Data() {
        --alive;
        {
            const std::lock_guard lock(recentMutex);
            recentBytes().remove(name);
        }
        // Only the screen's thread decodes pictures; a picture read elsewhere (an open stopped
        // before its document was shown) was never drawn.
        if (QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            forgetPictureDrawings(name);
    }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
};

std::shared_ptr<WpHeldPackage> holdPackage(zip_t* archive, const QString& path) {
    return std::make_shared<WpHeldPackage>(archive, path);
}

WpHeldPicture holdPicture(const std::shared_ptr<WpHeldPackage>& package, quint64 index, qint64 bytes,
                          QByteArray head, QSize size) {
    auto d = std::make_shared<WpHeldPicture::Data>();
    d->package = package;
    d->index = index;
    d->bytes = bytes;
    d->head = std::move(head);
    d->size = size;
    d->name = QStringLiteral("wpimg:held-%1-%2").arg(package->serial()).arg(index);
    const QByteArray digest = QCryptographicHash::hash(d->head, QCryptographicHash::Sha1);
    quint64 headDigest = 0;
    for (int i = 0; i < 8; ++i)
        headDigest = (headDigest << 8) | quint8(digest[i]);
    d->key = {package->declaredCrc(index), bytes, headDigest};
    return WpHeldPicture(std::move(d));
}

QString WpHeldPicture::name() const {
    return d_ ? d_->name : QString();
}

QByteArray WpHeldPicture::kind() const {
    return d_ ? QByteArray("jpeg") : QByteArray();
}

QSize WpHeldPicture::size() const {
    return d_ ? d_->size : QSize();
}

QByteArray WpHeldPicture::head() const {
    return d_ ? d_->head : QByteArray();
}

qint64 WpHeldPicture::byteCount() const {
    return d_ ? d_->bytes : 0;
}

QByteArray WpHeldPicture::bytes() const {
    bool whole = false;
    QByteArray bytes = read(&whole);
    if (!whole || !d_) return bytes;
    const std::lock_guard lock(recentMutex);
    recentBytes().insert(d_->name, new QByteArray(bytes),
                         int(std::min<qint64>(bytes.size() / 1024 + 1, 1 << 30)));
    return bytes;
}

QByteArray WpHeldPicture::read(bool* whole) const {
    return read(whole, {});
}

QByteArray WpHeldPicture::read(bool* whole, QByteArray room) const {
    *whole = false;
    if (!d_) return {};
    // Once the file changed, every read is of what it holds now: the bytes read before are not
    // what a save or an export after it would read.
    if (d_->package->asOpened()) {
        const std::lock_guard lock(recentMutex);
        if (const QByteArray* hit = recentBytes().object(d_->name)) {
            *whole = true;
            return *hit;
        }
    } else {
        const std::lock_guard lock(recentMutex);
        recentBytes().remove(d_->name);
    }
    const quint64 mine = ++d_->readsBegun;
    QByteArray bytes = d_->package->read(d_->index, d_->bytes, whole, std::move(room));
    {
        const std::lock_guard lock(d_->toldMutex);
        if (mine > d_->told) {
            d_->told = mine;
            d_->damaged = !*whole;
        }
    }
    return bytes;
}

qsizetype WpHeldPicture::packedRoom() const {
    return d_ ? d_->package->packedRoom(d_->index, d_->bytes) : 0;
}

bool WpHeldPicture::foundDamaged() const {
    return d_ && d_->damaged;
}

bool WpHeldPicture::fileAsOpened() const {
    return !d_ || d_->package->asOpened();
}

WpHeldPicture::Key WpHeldPicture::key() const {
    return d_ ? d_->key : Key{};
}

int heldPicturesAlive() {
    return alive;
}

qint64 heldPictureReads() {
    return WpHeldPackage::reads;
}

qint64 heldPictureReadsAgain() {
    return WpHeldPackage::readsAgain;
}

WpIdleReads::WpIdleReads() {
    WpHeldPackage::idleReading = true;
}

WpIdleReads::~WpIdleReads() {
    WpHeldPackage::idleReading = false;
}

qint64 heldPictureReadsWhileIdle() {
    return WpHeldPackage::idleReads;
}

qint64 heldPictureReadsWhereTheyLie() {
    return WpHeldPackage::readsWhereTheyLie;
}

} // namespace wordproc
