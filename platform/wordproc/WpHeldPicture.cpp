#include "wordproc/WpHeldPicture.h"

#include "wordproc/WpHeldPackage.h"
#include "wordproc/WpImages.h"

#include <QCache>
#include <QCoreApplication>
#include <QThread>

#include "imaging/Crc32.h"
#include "imaging/Inflate.h"

#include <zip.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <span>

namespace wordproc {

class WpHeldPackage {
public:
    explicit WpHeldPackage(zip_t* archive) : archive_(archive) {
        static std::atomic<quint64> next{0};
        serial_ = ++next;
    }
    ~WpHeldPackage() { zip_discard(archive_); }
    WpHeldPackage(const WpHeldPackage&) = delete;
    WpHeldPackage& operator=(const WpHeldPackage&) = delete;

    [[nodiscard]] quint64 serial() const { return serial_; }

    // The entry as far as it reads, at most the size the package declares; `whole` when it read
    // all of it with its checksum. A stored or deflated entry is taken from the package as it lies
    // and unpacked here, so that several pages are unpacked at once on as many threads (a save
    // reads ahead of what it writes): only taking it from the file waits for the others. `room`
    // (of `size` bytes) and `scratch` (where the entry goes as it lies, kept for the next) may come
    // made, so that a thread reading for another allocates nothing.
    QByteArray read(quint64 index, qint64 size, bool* whole, QByteArray room = {},
                    QByteArray* scratch = nullptr) {
        QByteArray own;
        if (!scratch) scratch = &own;
        ++reads;
        *whole = false;
        if (room.size() != size) room = QByteArray(qsizetype(size), Qt::Uninitialized);
        zip_stat_t st;
        bool packed = false;
        {
            const std::lock_guard lock(mutex_);
            packed = readPacked(index, size, &st, room, *scratch);
        }
        if (packed) {
            bool unpacked = st.comp_method == ZIP_CM_STORE;
            if (!unpacked) {
                size_t produced = 0;
                unpacked =
                    imaging::Inflate(
                        std::span<uint8_t>(reinterpret_cast<uint8_t*>(room.data()), size_t(room.size())),
                        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(scratch->constData()),
                                                 size_t(scratch->size())),
                        produced) &&
                    produced == size_t(size);
            }
            if (unpacked && crcOf(room) == st.crc) {
                *whole = true;
                return room;
            }
        }
        // Damaged, cut, or packed some other way: read by the zip library, as far as it reads.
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

    // Room enough for the entry of `size` bytes as it lies packed (stored blocks add a few bytes in
    // thousands to any compressor's); none when it is stored, and read where it goes.
    qsizetype packedRoom(quint64 index, qint64 size) {
        const std::lock_guard lock(mutex_);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, index, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD) &&
            st.comp_method == ZIP_CM_STORE)
            return 0;
        return kWrap + qsizetype(size + size / 256 + 1024);
    }

    static inline std::atomic<qint64> reads{0};

private:
    // The unpacker takes a stream with the two bytes of a zlib header in front, unread.
    static constexpr qsizetype kWrap = 2;

    static quint32 crcOf(const QByteArray& bytes) {
        return imaging::Crc32(0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                          size_t(bytes.size())));
    }

    // The entry as it lies in the package, when it is stored (into `room`) or deflated (into
    // `scratch`, after kWrap bytes), unencrypted, and all its declared bytes read; false
    // otherwise.
    bool readPacked(quint64 index, qint64 size, zip_stat_t* st, QByteArray& room, QByteArray& scratch) {
        zip_stat_init(st);
        constexpr zip_uint64_t needed =
            ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        if (zip_stat_index(archive_, index, 0, st) != 0 || (st->valid & needed) != needed ||
            qint64(st->size) != size ||
            (st->comp_method != ZIP_CM_STORE && st->comp_method != ZIP_CM_DEFLATE) ||
            ((st->valid & ZIP_STAT_ENCRYPTION_METHOD) && st->encryption_method != ZIP_EM_NONE) ||
            st->comp_size > zip_uint64_t(std::numeric_limits<qsizetype>::max() / 2) ||
            (st->comp_method == ZIP_CM_STORE && qint64(st->comp_size) != size))
            return false;
        char* into = room.data();
        if (st->comp_method == ZIP_CM_DEFLATE) {
            scratch.resize(kWrap + qsizetype(st->comp_size));
            scratch[0] = char(0x78);
            scratch[1] = char(0x9c);
            into = scratch.data() + kWrap;
        }
        zip_file_t* file = zip_fopen_index(archive_, index, ZIP_FL_COMPRESSED);
        if (!file) return false;
        qint64 got = 0;
        const qint64 want = qint64(st->comp_size);
        while (got < want) {
            const zip_int64_t n = zip_fread(file, into + got, zip_uint64_t(want - got));
            if (n <= 0) break;
            got += n;
        }
        zip_fclose(file);
        return got == want;
    }

    std::mutex mutex_;
    zip_t* archive_;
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
    std::atomic<bool> damaged{false};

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

std::shared_ptr<WpHeldPackage> holdPackage(zip_t* archive) {
    return std::make_shared<WpHeldPackage>(archive);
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
    return read(whole, {}, nullptr);
}

QByteArray WpHeldPicture::read(bool* whole, QByteArray room, QByteArray* scratch) const {
    *whole = false;
    if (!d_) return {};
    {
        const std::lock_guard lock(recentMutex);
        if (const QByteArray* hit = recentBytes().object(d_->name)) {
            *whole = true;
            return *hit;
        }
    }
    QByteArray bytes = d_->package->read(d_->index, d_->bytes, whole, std::move(room), scratch);
    d_->damaged = !*whole;
    return bytes;
}

qsizetype WpHeldPicture::packedRoom() const {
    return d_ ? d_->package->packedRoom(d_->index, d_->bytes) : 0;
}

bool WpHeldPicture::foundDamaged() const {
    return d_ && d_->damaged;
}

int heldPicturesAlive() {
    return alive;
}

qint64 heldPictureReads() {
    return WpHeldPackage::reads;
}

} // namespace wordproc
