#include "wordproc/WpImages.h"

#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpIdleJudge.h"
#include "wordproc/WpPageVerdicts.h"
#include "wordproc/WpPngPicture.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCache>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextObjectInterface>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <functional>
#include <optional>

namespace wordproc {

QByteArray sniffImageKind(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return "png";
    if (bytes.startsWith("\xff\xd8\xff")) return "jpeg";
    return {};
}

namespace {

QString resourceName(const QByteArray& bytes) {
    return QStringLiteral("wpimg:") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// The size a picture's header gives, without decoding it.
QSize headerSize(const QByteArray& bytes, const QByteArray& format = {}) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.size();
}

bool registerResource(QTextDocument* doc, const QString& name, const QByteArray& bytes,
                      const QByteArray& kind) {
    if (doc->resource(QTextDocument::ImageResource, QUrl(name)).isValid()) return true;
    const QSize size = headerSize(bytes, kind == "jpeg" ? "JPG" : "PNG");
    if (!size.isValid() || !pictureFits(bytes)) return false;
    doc->addResource(QTextDocument::ImageResource, QUrl(name), bytes);
    return true;
}

void registerResource(QTextDocument* doc, const WpHeldPicture& held) {
    if (doc->resource(QTextDocument::ImageResource, QUrl(held.name())).isValid()) return;
    doc->addResource(QTextDocument::ImageResource, QUrl(held.name()), QVariant::fromValue(held));
}

WpHeldPicture heldOf(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<WpHeldPicture>() ? v.value<WpHeldPicture>() : WpHeldPicture();
}

qint64 pixelsOf(const QSize& size) {
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

// What a picture is drawn from: its encoded bytes (in memory, or held where they lie), or, for
// one that came without them, its image.
struct Source {
    QByteArray bytes;
    QImage image;
    WpHeldPicture held;

    [[nodiscard]] bool encoded() const { return !bytes.isEmpty() || !held.isNull(); }
    [[nodiscard]] WpPictureBytes picture() const { return {bytes, held}; }
    // Its bytes, read where they lie when held; nothing of one held whose bytes do not read whole.
    [[nodiscard]] QByteArray read() const {
        if (held.isNull()) return bytes;
        QByteArray read = held.bytes();
        return held.foundDamaged() ? QByteArray() : read;
    }
    [[nodiscard]] QSize size() const { return held.isNull() ? headerSize(bytes) : held.size(); }
    [[nodiscard]] QByteArray kind() const { return held.isNull() ? sniffImageKind(bytes) : held.kind(); }
};

Source sourceOf(const QTextDocument* doc, const QTextImageFormat& f) {
    Source s;
    s.held = heldOf(f.property(kImageHeldProperty));
    if (!s.held.isNull()) return s;
    s.bytes = f.property(kImageBytesProperty).toByteArray();
    if (!s.bytes.isEmpty() || !doc) return s;
    const QVariant r = doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
    if (s.held = heldOf(r); !s.held.isNull()) return s;
    if (r.userType() == QMetaType::QByteArray)
        s.bytes = r.toByteArray();
    else if (r.userType() == QMetaType::QImage)
        s.image = r.value<QImage>();
    else if (r.userType() == QMetaType::QPixmap)
        s.image = r.value<QPixmap>().toImage();
    return s;
}

// The picture decoded whole, or at `scaled`; a null image for a picture that large asked whole. A
// PNG is read by the image library's row reader, a row at a time, reduced as it comes: the
// whole picture is never held to be made smaller.
QImage decode(const QByteArray& bytes, const QSize& scaled = {}) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || pixelsOf(size) > kMaxPicturePixels) return {};
    const QSize wanted = scaled.isValid() ? scaled : size;
    if (pixelsOf(wanted) > kWholePicturePixels) return {};
    if (sniffImageKind(bytes) == "png") return scaledPng(bytes, wanted);
    if (wanted != size) reader.setScaledSize(wanted);
    return reader.read();
}

// The size that covers `rect` on the painter's device, at most the picture's own.
QSize sizeOnDevice(QPainter* painter, const QRectF& rect, const QSize& whole) {
    const QRectF onDevice = painter->transform().mapRect(rect);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    return QSize(std::clamp(int(std::ceil(onDevice.width() * ratio)), 1, whole.width()),
                 std::clamp(int(std::ceil(onDevice.height() * ratio)), 1, whole.height()));
}

// A picture too large to be decoded whole, printed: decoded at the size it covers on the device,
// a band of rows at a time, each band drawn into its share of `rect`.
void drawInBands(QPainter* painter, const QRectF& rect, const QByteArray& bytes, const QSize& whole) {
    QSize size = sizeOnDevice(painter, rect, whole);
    if (sniffImageKind(bytes) != "png") {
        // Qt's readers decode such a picture at the nearest size their decoder reaches by halving
        // (a JPEG's at 1/2, 1/4, 1/8) at or above the size asked, whole, and refuse it beyond their
        // bound (128 MB): a photo of 48 million pixels across a page at 1,200 dpi asks for nearly
        // all of them and printed as a blank. It is read at its own size halved, the most that
        // covers the page and fits that bound; halved once it still has some 600 dpi across a page.
        int halvings = 1;
        while (halvings < 4 && (whole.width() >> (halvings + 1)) >= size.width() &&
               (whole.height() >> (halvings + 1)) >= size.height())
            ++halvings;
        while (halvings < 8 && pixelsOf(whole) >> (2 * halvings) > kWholePicturePixels / 2)
            ++halvings;
        size = QSize(std::max(1, (whole.width() + (1 << halvings) - 1) >> halvings),
                     std::max(1, (whole.height() + (1 << halvings) - 1) >> halvings));
    }
    const int rows = std::max(1, int((qint64(8) << 20) / size.width()));
    const double rowHeight = rect.height() / size.height();
    const auto draw = [&](const QImage& band, int top) {
        painter->drawImage(
            QRectF(rect.x(), rect.y() + top * rowHeight, rect.width(), band.height() * rowHeight), band);
    };
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (sniffImageKind(bytes) == "png") {
        (void)scalePngInBands(bytes, size, rows, draw);
    } else {
        for (int top = 0; top < size.height(); top += rows) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setScaledSize(size);
            reader.setScaledClipRect(QRect(0, top, size.width(), std::min(rows, size.height() - top)));
            const QImage band = reader.read();
            if (band.isNull()) break;
            draw(band, top);
        }
    }
    painter->restore();
}

// Pictures up to this size are decoded whole to be printed and kept for the next time (a logo on
// every page is one picture to the printer); a larger PNG, a scan or a photo, is printed in bands.
constexpr qint64 kCachedPrintPixels = qint64(2) << 20;

// Pictures decoded for the screen at the sizes they were shown at, and decoded whole for a print
// or an export (the PDF writer keeps a picture drawn again, a logo on every page, once, when it
// is the same image), each within a bound; in kilobytes.
QCache<QString, QImage>& shownPictures() {
    static QCache<QString, QImage> cache(192 * 1024);
    return cache;
}
QCache<QString, QImage>& wholePictures() {
    static QCache<QString, QImage> cache(256 * 1024);
    return cache;
}

QImage cached(QCache<QString, QImage>& cache, const QString& key, const std::function<QImage()>& make) {
    if (const QImage* hit = cache.object(key)) return *hit;
    QImage image = make();
    if (!image.isNull()) {
        const qint64 kilobytes = image.sizeInBytes() / 1024 + 1;
        cache.insert(key, new QImage(image), kilobytes);
    }
    return image;
}

// The key a picture's bytes are known by: a picture of ours is named by the hash of its bytes; a
// picture of a page may be named by the whole of its bytes as a data URL.
QString keyOf(const QTextImageFormat& f, const QByteArray& bytes) {
    const QString name = f.name();
    if (name.startsWith(QLatin1String("wpimg:")) && name.size() < 64) return name;
    return resourceName(bytes);
}

class PictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override {
        const QTextImageFormat f = format.toImageFormat();
        if (f.width() > 0 && f.height() > 0) return {f.width(), f.height()};
        const QSize natural = pictureSize(doc, f);
        if (!natural.isValid() || natural.isEmpty())
            return {std::max(0.0, f.width()), std::max(0.0, f.height())};
        if (f.width() > 0) return {f.width(), f.width() * natural.height() / natural.width()};
        if (f.height() > 0) return {f.height() * natural.width() / natural.height(), f.height()};
        return QSizeF(natural);
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int,
                    const QTextFormat& format) override {
        const QTextImageFormat f = format.toImageFormat();
        if (WpPicturesLeftOut::leftOut(f.name())) return;
        const Source source = sourceOf(doc, f);
        QImage image = source.image;
        if (source.encoded()) {
            const QString key = source.held.isNull() ? keyOf(f, source.bytes) : source.held.name();
            const QPaintEngine* engine = painter->paintEngine();
            WpPdfPictures* pdf = WpPdfPictures::active();
            if (pdf && engine && engine->type() == QPaintEngine::Pdf)
                image = pdf->marker(key, source.picture());
            if (!image.isNull()) {
                // Drawn as it is: the writer swaps the picture in.
                painter->drawImage(rect, image);
                return;
            }
            if (engine && engine->type() == QPaintEngine::Raster) {
                image = shown(key, source, painter, rect);
            } else if (const QSize whole = source.size();
                       pixelsOf(whole) > kWholePicturePixels ||
                       (pixelsOf(whole) > kCachedPrintPixels && source.kind() == "png") ||
                       (!source.held.isNull() && pixelsOf(whole) > kCachedPrintPixels)) {
                // Printed once a job: held no longer than a band of it is drawn (a page held
                // where it lies is read for each band: a print of a court file holds one at a time).
                const QByteArray bytes = source.read();
                if (!bytes.isEmpty()) drawInBands(painter, rect, bytes, whole);
                return;
            } else {
                image = cached(wholePictures(), key, [&] { return decode(source.read()); });
            }
        }
        if (image.isNull()) return;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect, image);
        painter->restore();
    }

private:
    // The picture decoded for a screen: at the size it covers there, rounded up to the picture's
    // own size halved some times, so that zooming in and out decodes it again only now and then.
    static QImage shown(const QString& key, const Source& source, QPainter* painter, const QRectF& rect) {
        const QSize whole = source.size();
        if (!whole.isValid() || whole.isEmpty()) return {};
        const QSize want = sizeOnDevice(painter, rect, whole);
        const double wantW = want.width(), wantH = want.height();
        int halvings = 0;
        while (halvings < 16 && (whole.width() >> (halvings + 1)) >= wantW &&
               (whole.height() >> (halvings + 1)) >= wantH)
            ++halvings;
        // Zoomed far into a very large picture: no more than can be decoded at once.
        while (halvings < 16 && pixelsOf(whole) >> (2 * halvings) > kWholePicturePixels)
            ++halvings;
        const QSize size((whole.width() + (1 << halvings) - 1) >> halvings,
                         (whole.height() + (1 << halvings) - 1) >> halvings);
        return cached(shownPictures(), key + QLatin1Char('@') + QString::number(halvings),
                      [&] { return decode(source.read(), size); });
    }
};

} // namespace

namespace {
WpPdfPictures* activePdfPictures = nullptr;
const WpPicturesLeftOut* activeLeftOut = nullptr;
} // namespace

WpPicturesLeftOut::WpPicturesLeftOut(QSet<QString> names)
    : names_(std::move(names)), previous_(activeLeftOut) {
    activeLeftOut = this;
}

WpPicturesLeftOut::~WpPicturesLeftOut() {
    activeLeftOut = previous_;
}

bool WpPicturesLeftOut::leftOut(const QString& name) {
    for (const WpPicturesLeftOut* out = activeLeftOut; out; out = out->previous_)
        if (out->names_.contains(name)) return true;
    return false;
}

WpPdfPictures::WpPdfPictures() : previous_(activePdfPictures) {
    activePdfPictures = this;
}

WpPdfPictures::~WpPdfPictures() {
    activePdfPictures = previous_;
}

WpPdfPictures* WpPdfPictures::active() {
    return activePdfPictures;
}

QImage WpPdfPictures::marker(const QString& key, const WpPictureBytes& picture) {
    const auto known = index_.constFind(key);
    if (known != index_.cend()) return markers_[*known];
    const QByteArray kind = picture.kind();
    bool passes = false;
    if (picture.held.foundDamaged()) {
        // Told before the export: it goes without it.
    } else if (kind == "jpeg") {
        // Its header tells; a picture held where it lies is read as the PDF is written.
        const QByteArray head = picture.head();
        const int components = jpegComponents(head);
        passes = (components == 1 || components == 3 || components == 4) && headerSize(head, "JPG").isValid();
    } else if (kind == "png") {
        passes = readPngLayout(picture.bytes).has_value();
    }
    if (!passes || pictures_.size() >= 100000) return {};
    QImage marker(int(pictures_.size()) + 1, kMarkerRows, QImage::Format_ARGB32);
    for (int row = 0; row < kMarkerRows; ++row)
        for (int x = 0; x < marker.width(); ++x)
            marker.setPixel(x, row, qRgba(255, 255, 255, kMarkerAlphas[row]));
    index_.insert(key, int(pictures_.size()));
    pictures_.append(picture);
    markers_.append(marker);
    return marker;
}

namespace {

// Walks a JPEG's segments from the start of the image on (each but the start and the restarts has a
// length), handing `visit` each segment's kind, its place and its length; `visit` returns a result
// to stop with, or nothing to go on. `otherwise` where the walk leaves the segments.
template <typename Result, typename Visit>
Result walkJpegSegments(const QByteArray& bytes, Result otherwise, Visit visit) {
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (uchar(bytes[at]) != 0xff) return otherwise;
        const uchar kind = uchar(bytes[at + 1]);
        if (kind == 0xff) {
            ++at;
            continue;
        }
        const int length = (uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]);
        if (const std::optional<Result> r = visit(kind, at, length)) return *r;
        if (length < 2) return otherwise;
        at += 2 + length;
    }
    return otherwise;
}

} // namespace

int jpegComponents(const QByteArray& bytes) {
    return walkJpegSegments(bytes, 0, [&](uchar kind, qsizetype at, int length) -> std::optional<int> {
        // Start of frame (baseline, extended, progressive, lossless, arithmetic): the components
        // follow the precision, height and width.
        const bool frame = kind >= 0xc0 && kind <= 0xcf && kind != 0xc4 && kind != 0xc8 && kind != 0xcc;
        if (frame) return at + 9 < bytes.size() ? uchar(bytes[at + 9]) : 0;
        if (kind == 0xda || length < 2) return 0; // the data starts before any frame
        return std::nullopt;
    });
}

bool jpegIsAdobe(const QByteArray& bytes) {
    // The segments before the frame's data, as jpegComponents() goes over them.
    return walkJpegSegments(bytes, false, [&](uchar kind, qsizetype at, int length) -> std::optional<bool> {
        if (kind == 0xee && length >= 7 && bytes.mid(at + 4, 5) == "Adobe") return true;
        if (kind == 0xda || length < 2) return false;
        return std::nullopt;
    });
}

namespace {

// The size a picture of `size` pixels is shown at: as given, the side not given in its proportions,
// its own when neither is.
// Where a picture with no size of its own to read, and none given by its document, is shown: an
// inch square.
constexpr double kUnsizedPicturePx = 96;

void shownAt(QTextImageFormat& fmt, const QSize& size, double widthPx, double heightPx) {
    if (widthPx <= 0 && heightPx <= 0) {
        widthPx = size.width();
        heightPx = size.height();
    } else if (widthPx <= 0) {
        widthPx = size.height() > 0 ? heightPx * size.width() / size.height() : heightPx;
    } else if (heightPx <= 0) {
        heightPx = size.width() > 0 ? widthPx * size.height() / size.width() : widthPx;
    }
    fmt.setWidth(widthPx);
    fmt.setHeight(heightPx);
}

} // namespace

QTextImageFormat makeImageFormat(QTextDocument* doc, const QByteArray& given, const QByteArray& kind,
                                 double widthPx, double heightPx) {
    QTextImageFormat fmt;
    const QByteArray k = kind.isEmpty() ? sniffImageKind(given) : kind;
    if (k.isEmpty()) return fmt;
    // Whatever way it came in (a file, RTF, a page), a picture is held without its padding.
    const QByteArray bytes = k == "png" ? keptPng(given) : given;
    const QString name = resourceName(bytes);
    const QSize size = headerSize(bytes, k == "jpeg" ? "JPG" : "PNG");
    if (!registerResource(doc, name, bytes, k)) {
        // A JPEG whose header the reader gives no size for (its rows given after its data, as a
        // DNL marker does; more columns than the reader takes) cannot be drawn, but it is the
        // document's: kept as it came, blank where the document places it, and counted with the
        // damaged pictures (pictureDecodes()), so that the open tells it, a print asks before it
        // goes without it and a save writes it back.
        if (k != "jpeg" || size.isValid()) return fmt;
        if (widthPx <= 0 && heightPx <= 0) widthPx = heightPx = kUnsizedPicturePx;
    }
    shownAt(fmt, size, widthPx, heightPx);
    fmt.setName(name);
    fmt.setProperty(kImageBytesProperty, bytes);
    fmt.setProperty(kImageKindProperty, k);
    return fmt;
}

QTextImageFormat makeImageFormat(QTextDocument* doc, const WpHeldPicture& held, double widthPx,
                                 double heightPx) {
    QTextImageFormat fmt;
    if (held.isNull()) return fmt;
    registerResource(doc, held);
    shownAt(fmt, held.size(), widthPx, heightPx);
    fmt.setName(held.name());
    fmt.setProperty(kImageHeldProperty, QVariant::fromValue(held));
    fmt.setProperty(kImageKindProperty, held.kind());
    return fmt;
}

WpHeldPicture heldPictureOf(const QTextFormat& fmt) {
    return heldOf(fmt.property(kImageHeldProperty));
}

void forgetPictureDrawings(const QString& key) {
    wholePictures().remove(key);
    for (int halvings = 0; halvings <= 16; ++halvings)
        shownPictures().remove(key + QLatin1Char('@') + QString::number(halvings));
}

void forgetPictureDrawings(const WpDocumentRefs& doc) {
    QList<const QTextDocument*> parts = {doc.body, doc.header, doc.footer, doc.firstHeader, doc.firstFooter};
    if (doc.sectionBands)
        for (const auto& [number, bands] : *doc.sectionBands)
            for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
                parts.append(bands.at(kind));
    for (const QTextDocument* part : parts) {
        if (!part) continue;
        for (const QTextFormat& f : part->allFormats())
            if (f.isImageFormat()) forgetPictureDrawings(f.toImageFormat().name());
    }
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

namespace {

// A held picture's bytes only when they read whole: one cut, emptied or written over in its file is
// left out rather than written as the picture (a save asks first: picturesASaveCannotWriteWhole()).
WpImageData wholeBytesOf(const WpHeldPicture& held) {
    bool whole = false;
    QByteArray bytes = held.read(&whole);
    return whole ? WpImageData{std::move(bytes), held.kind()} : WpImageData{};
}

} // namespace

WpImageData imageData(const QTextDocument* doc, const QTextImageFormat& fmt) {
    WpImageData d;
    if (const WpHeldPicture held = heldPictureOf(fmt); !held.isNull()) return wholeBytesOf(held);
    d.bytes = fmt.property(kImageBytesProperty).toByteArray();
    d.kind = fmt.property(kImageKindProperty).toByteArray();
    if (!d.bytes.isEmpty() && (d.kind == "png" || d.kind == "jpeg")) return d;
    const Source source = sourceOf(doc, fmt);
    if (!source.held.isNull()) return wholeBytesOf(source.held);
    d = {};
    // A page's picture in PNG or JPEG is kept as it came; any other kind is written as PNG.
    if (!source.bytes.isEmpty() && !sniffImageKind(source.bytes).isEmpty()) {
        d.bytes = source.bytes;
        d.kind = sniffImageKind(source.bytes);
        return d;
    }
    const QImage img = source.bytes.isEmpty() ? source.image : decode(source.bytes);
    if (img.isNull()) return d;
    QBuffer buf(&d.bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    d.kind = "png";
    return d;
}

WpPictureBytes pictureBytesOf(const QTextDocument* doc, const QTextImageFormat& fmt) {
    WpHeldPicture held = heldPictureOf(fmt);
    if (held.isNull()) held = sourceOf(doc, fmt).held;
    if (held.isNull()) return {imageData(doc, fmt).bytes, {}};
    // Left out, as imageData() leaves it, when it was found not to read whole (the save's look
    // before it reads again each page of a file changed since its open, and asks first); the
    // writing checks again each page it reads (WpPictureReads).
    if (held.foundDamaged()) return {};
    return {{}, std::move(held)};
}

WpImageData keptPicture(const QByteArray& bytes) {
    const QByteArray kind = sniffImageKind(bytes);
    if (kind == "png") return {keptPng(bytes), kind};
    if (!kind.isEmpty()) return {bytes, kind};
    const QSize size = headerSize(bytes);
    if (!size.isValid() || size.isEmpty() || pixelsOf(size) > kWholePicturePixels) return {};
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) return {};
    WpImageData png;
    QBuffer buffer(&png.bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    png.kind = "png";
    return png;
}

bool pictureFits(const QByteArray& bytes) {
    const qint64 pixels = pixelsOf(headerSize(bytes));
    if (pixels <= 0 || pixels > kMaxPicturePixels) return false;
    if (sniffImageKind(bytes) != "png") return true;
    // Only an interlaced picture is decoded whole, as its header says. The chunks after it (their
    // checksums over all the data: some 20 ms for every 60 MB, at each reader's check and each
    // registration) are read only to refuse one too large so; damaged data is left to the reader
    // that decodes it.
    const std::optional<PngLayout> header = readPngHeader(bytes);
    if (!header || !header->interlaced || header->rowBytes() * header->height <= kMaxWholePngBytes)
        return true;
    return !readPngLayout(bytes);
}

namespace {

// Whether a JPEG's segments lead to a scan with data after it and an end marker: a file cut after
// its header, or in its data, has none.
bool jpegComplete(const QByteArray& bytes) {
    return walkJpegSegments(bytes, false, [&](uchar kind, qsizetype at, int length) -> std::optional<bool> {
        if (length < 2) return false;
        if (kind != 0xda) return std::nullopt;
        const qsizetype data = at + 2 + length;
        // The last end marker (what follows it, as some cameras add, does not matter).
        const qsizetype end = bytes.lastIndexOf(QByteArrayView("\xff\xd9", 2));
        return data < bytes.size() && end > data;
    });
}

// What the JPEG reader says of the data it reads on this thread while one is alive: the reader
// goes on through damage in a scan's compressed data (drawing noise from there on) and tells it
// only in its log.
class JpegComplaints {
public:
    // The handler goes in with the first listener and out with the last: pictures are read
    // through on several threads at once (picturesDecode()).
    JpegComplaints() {
        {
            const std::lock_guard lock(usersMutex_);
            if (users_++ == 0) before_ = qInstallMessageHandler(&JpegComplaints::heard);
        }
        listening_ = this;
    }
    ~JpegComplaints() {
        listening_ = nullptr;
        const std::lock_guard lock(usersMutex_);
        if (--users_ == 0) qInstallMessageHandler(before_.load());
    }
    JpegComplaints(const JpegComplaints&) = delete;
    JpegComplaints& operator=(const JpegComplaints&) = delete;
    [[nodiscard]] bool damageTold() const { return damage_; }

private:
    static void heard(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        JpegComplaints* self = listening_;
        if (self && context.category && qstrcmp(context.category, "qt.gui.imageio.jpeg") == 0) {
            // Damage is told to the user by the open's notice, not in the log.
            self->damage_ = self->damage_ || text.startsWith(QLatin1String("Corrupt JPEG data"));
            return;
        }
        if (const QtMessageHandler before = before_.load()) before(type, context, text);
    }

    static thread_local JpegComplaints* listening_;
    static inline std::atomic<QtMessageHandler> before_{nullptr};
    static inline std::mutex usersMutex_;
    static inline int users_ = 0;
    bool damage_ = false;
};
thread_local JpegComplaints* JpegComplaints::listening_ = nullptr;

// Whether a JPEG's scans read through without damage: decoded at an eighth of its size, which
// still reads every byte of its compressed data, for a fraction of the cost of the whole picture.
std::atomic<qint64> scansDecoded{0};

bool jpegScansSound(const QByteArray& bytes) {
    ++scansDecoded;
    const QSize whole = headerSize(bytes, "JPG");
    if (!whole.isValid() || whole.isEmpty()) return false;
    QByteArray data = bytes; // shared, only read
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPG");
    // An eighth of each side, rounded down: Qt's reader asks the decoder for an eighth only when the
    // whole is at least eight times the size asked in both ways (rounded up, a page of 3508 rows
    // asked 439 and was decoded at a quarter, four times the work, then scaled down).
    reader.setScaledSize(QSize(std::max(1, whole.width() / 8), std::max(1, whole.height() / 8)));
    QImage image;
    const JpegComplaints complaints;
    return reader.read(&image) && !image.isNull() && !complaints.damageTold();
}

} // namespace

bool pictureDataSound(const QByteArray& bytes, qint64* inflateBudget) {
    const QByteArray kind = sniffImageKind(bytes);
    if (kind == "jpeg") {
        if (!jpegComplete(bytes)) return false;
        // Decoding reads some 30 MB of compressed data a second: it costs eight times a PNG's
        // inflating of as many bytes.
        const qint64 cost = bytes.size() * 8;
        if (!inflateBudget || cost > *inflateBudget) return true;
        *inflateBudget -= cost;
        return jpegScansSound(bytes);
    }
    if (kind != "png") return true; // kept only once converted, sound
    const std::optional<PngLayout> layout = readPngLayout(bytes);
    if (!layout) return false;
    const qint64 samples = (layout->rowBytes() + 1) * layout->height;
    if (!inflateBudget || samples > *inflateBudget) return true;
    *inflateBudget -= samples;
    return pngRowsSound(bytes);
}

namespace {

bool sourceDecodes(const Source& source, qint64* inflateBudget, bool readHeld) {
    if (!source.held.isNull()) {
        // Its header was read as it was held; its data is read only where that is paid for (a
        // print, an export), not at the open, which reads none of a court file's pages.
        if (source.held.foundDamaged() || pictureVerdict(source.held) == WpPageVerdict::Damaged) return false;
        if (!readHeld) return true;
        const QByteArray bytes = source.read();
        return !bytes.isEmpty() && pictureDataSound(bytes, inflateBudget);
    }
    if (source.bytes.isEmpty()) return !source.image.isNull();
    if (sniffImageKind(source.bytes) == "png")
        return readPngHeader(source.bytes).has_value() && pictureDataSound(source.bytes, inflateBudget);
    const qint64 pixels = pixelsOf(headerSize(source.bytes));
    return pixels > 0 && pixels <= kMaxPicturePixels && pictureDataSound(source.bytes, inflateBudget);
}

} // namespace

bool pictureDecodes(const QTextDocument* doc, const QTextImageFormat& fmt, qint64* inflateBudget,
                    bool readHeld) {
    return sourceDecodes(sourceOf(doc, fmt), inflateBudget, readHeld);
}

namespace {

// The pictures kept in memory found sound when read through whole, by their keys: a print and the
// export after it read each once. Held pages are known by what they are (WpPageVerdicts.h).
std::mutex soundMutex;
QSet<QString>& foundSound() {
    static QSet<QString> keys;
    return keys;
}

} // namespace

void pictureFoundSound(const WpHeldPicture& held) {
    if (!held.isNull()) notePageVerdict(held.key(), true);
}

qint64 jpegScansDecoded() {
    return scansDecoded;
}

void pictureFoundDamagedInside(const WpHeldPicture& held) {
    if (!held.isNull()) notePageVerdict(held.key(), false);
}

WpPageVerdict pictureVerdict(const WpHeldPicture& held) {
    if (held.isNull()) return WpPageVerdict::Unknown;
    const std::optional<bool> sound = pageVerdict(held.key());
    return !sound ? WpPageVerdict::Unknown : *sound ? WpPageVerdict::Sound : WpPageVerdict::Damaged;
}

QList<bool> picturesDecode(const QList<std::pair<const QTextDocument*, QTextImageFormat>>& pictures,
                           qint64 inflateBudget, bool readHeld,
                           const std::function<bool(int, int)>& keepGoing, bool* stopped) {
    if (stopped) *stopped = false;
    struct Check {
        Source source;
        QString key;
        qsizetype at = 0; // its place among `pictures`
        QByteArray bytes;
        bool sound = true;
    };
    // A PNG is inflated here, within the budget, in the document's order; a JPEG kept in memory is
    // decoded through whatever its size, a few at a time on threads of their own; the pages held
    // where they lie are judged as every held page is (WpIdleJudge.h), each once.
    QList<bool> sound;
    std::vector<Check> jpegs;
    QList<WpHeldPicture> held;
    QList<qsizetype> heldAt;
    for (const auto& [doc, format] : pictures) {
        const Source source = sourceOf(doc, format);
        if (!source.held.isNull()) {
            held.append(source.held);
            heldAt.append(sound.size());
            sound.append(true);
            continue;
        }
        if (source.bytes.isEmpty() || sniffImageKind(source.bytes) != "jpeg") {
            sound.append(sourceDecodes(source, &inflateBudget, true));
            continue;
        }
        jpegs.push_back({source, keyOf(format, source.bytes), sound.size()});
        sound.append(true);
    }
    if (readHeld && !held.isEmpty() && !lookAtHeldPages(held, true, keepGoing)) {
        if (stopped) *stopped = true;
        return sound;
    }
    // What is known of them now: read whole when last read, and not found damaged inside.
    for (qsizetype i = 0; i < held.size(); ++i)
        sound[heldAt[i]] = !held[i].foundDamaged() && pictureVerdict(held[i]) != WpPageVerdict::Damaged;
    const auto decodes = [](Check& c) {
        // Its pixels are counted as at the open.
        const qint64 pixels = pixelsOf(headerSize(c.bytes));
        qint64 unbounded = std::numeric_limits<qint64>::max();
        c.sound = pixels > 0 && pixels <= kMaxPicturePixels && pictureDataSound(c.bytes, &unbounded);
    };
    // The judging while idle waits while this one decodes pictures through on every core.
    std::optional<WpIdleJudgingHeld> idleJudgingHeld;
    if (!jpegs.empty()) idleJudgingHeld.emplace();
    // Read here, one after the other, while threads decode what was read: no picture is held by
    // more than its decoding, and no more pictures than threads wait for one.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<Check*> queue;
    bool allRead = false;
    const auto decodeQueued = [&] {
        for (;;) {
            Check* c = nullptr;
            {
                std::unique_lock lock(queueMutex);
                queueChanged.wait(lock, [&] { return !queue.empty() || allRead; });
                if (queue.empty()) return;
                c = queue.front();
                queue.pop_front();
            }
            queueChanged.notify_all();
            decodes(*c);
            c->bytes = {};
            if (c->sound) {
                const std::lock_guard lock(soundMutex);
                foundSound().insert(c->key);
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 0; t < std::min(threads, jpegs.size()); ++t)
        helpers.emplace_back(decodeQueued);
    for (Check& c : jpegs) {
        if (const std::lock_guard lock(soundMutex); foundSound().contains(c.key)) continue;
        c.bytes = c.source.read();
        std::unique_lock lock(queueMutex);
        queueChanged.wait(lock, [&] { return queue.size() < threads; });
        queue.push_back(&c);
        lock.unlock();
        queueChanged.notify_all();
    }
    {
        const std::lock_guard lock(queueMutex);
        allRead = true;
    }
    queueChanged.notify_all();
    for (std::thread& t : helpers)
        t.join();
    for (const Check& c : jpegs)
        sound[c.at] = c.sound;
    return sound;
}

QSize pictureSize(const QTextDocument* doc, const QTextImageFormat& fmt) {
    const Source source = sourceOf(doc, fmt);
    return source.encoded() ? source.size() : source.image.size();
}

QSize pictureSize(const QByteArray& bytes) {
    return headerSize(bytes);
}

void installPictureDrawing(QTextDocument* doc) {
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    if (layout->findChild<PictureHandler*>(QString(), Qt::FindDirectChildrenOnly)) return;
    layout->registerHandler(QTextFormat::ImageObject, new PictureHandler(layout));
}

void ensureImageResources(QTextDocument* doc) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().isImageFormat()) continue;
            const QTextImageFormat f = frag.charFormat().toImageFormat();
            if (const WpHeldPicture held = heldPictureOf(f); !held.isNull()) {
                registerResource(doc, held);
                continue;
            }
            const QByteArray bytes = f.property(kImageBytesProperty).toByteArray();
            if (!bytes.isEmpty())
                registerResource(doc, f.name(), bytes, f.property(kImageKindProperty).toByteArray());
        }
    }
}

} // namespace wordproc

#include "WpImages.moc"
