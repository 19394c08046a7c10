#include "wordproc/WpHeldPicture.h"

#include "wordproc/WpHeldPackage.h"
#include "wordproc/WpImages.h"

#include <QCache>
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <mutex>

namespace wordproc {

class WpHeldPackage {
public:
    WpHeldPackage(zip_t* archive, const QString& path) : archive_(archive) {
        static std::atomic<quint64> next{0};
        serial_ = ++next;
        // The file as it was opened, kept open beside the archive's own: whatever is done to the
        // name afterwards, this is the file the pictures are read from.
        file_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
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

    // Whether the file is as it was when it was opened: its size and its time of change.
    [[nodiscard]] bool asOpened() const {
        struct stat now {};
        return file_ >= 0 && ::fstat(file_, &now) == 0 && now.st_size == opened_.st_size &&
               now.st_mtim.tv_sec == opened_.st_mtim.tv_sec && now.st_mtim.tv_nsec == opened_.st_mtim.tv_nsec;
    }

    // The entry as far as it reads, at most the size the package declares; `whole` when it read
    // all of it with its checksum.
    QByteArray read(quint64 index, qint64 size, bool* whole) {
        const std::lock_guard lock(mutex_);
        *whole = false;
        zip_file_t* file = zip_fopen_index(archive_, index, 0);
        if (!file) return {};
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        qint64 got = 0;
        while (got < size) {
            const zip_int64_t n = zip_fread(file, bytes.data() + got, zip_uint64_t(size - got));
            if (n <= 0) break;
            got += n;
        }
        // At its end the checksum is compared: a further read gives nothing, or the error.
        char extra;
        *whole = got == size && zip_fread(file, &extra, 1) == 0;
        zip_fclose(file);
        bytes.truncate(qsizetype(got));
        return bytes;
    }

private:
    std::mutex mutex_;
    zip_t* archive_;
    quint64 serial_ = 0;
    int file_ = -1;
    struct stat opened_ {};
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
    if (!d_) return {};
    {
        const std::lock_guard lock(recentMutex);
        if (const QByteArray* hit = recentBytes().object(d_->name)) return *hit;
    }
    bool whole = false;
    QByteArray bytes = d_->package->read(d_->index, d_->bytes, &whole);
    d_->damaged = !whole;
    if (!whole) return bytes;
    const std::lock_guard lock(recentMutex);
    recentBytes().insert(d_->name, new QByteArray(bytes),
                         int(std::min<qint64>(bytes.size() / 1024 + 1, 1 << 30)));
    return bytes;
}

bool WpHeldPicture::foundDamaged() const {
    return d_ && d_->damaged;
}

bool WpHeldPicture::readsToItsEnd() const {
    if (!d_ || d_->package->asOpened()) return true;
    // From the file, not from the bytes read last: what a save reads later comes from there.
    bool whole = false;
    return d_->package->read(d_->index, d_->bytes, &whole).size() == d_->bytes;
}

int heldPicturesAlive() {
    return alive;
}

} // namespace wordproc
