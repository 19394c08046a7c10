/*
 * Moves pictures between cImage32, which stores its bottom row first, and QImage, which stores its
 * top row first, and lets Qt decode, encode and draw them. Decoded pictures enter through
 * fromQImage or LoadPicture_QImage; saving and drawing start from the copy that toQImage makes.
 * Three DeviceContext classes wrap a QImage, a QPainter and a cImage32 and share paintBlend and
 * paintTransformed. They hold references, so the wrapped object must outlive its context. One
 * QtBridge serves the process, and platformBridge() yields it only after installBridge has run.
 */
#include "QtBridge.h"

#include "imaging/Parsers.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTransform>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace imaging::qt {

namespace {

bool fromQImage(const QImage& source, cImage32& target) {
    if (source.isNull()) return false;
    const QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!target.InitializeDIB(img.width(), img.height())) return false;
    // Both sides use four bytes per pixel, so a row of 10 pixels is 40 bytes. pixelAt counts y
    // from the top as Qt does, which puts each row in its place without a flip here.
    const size_t scan = static_cast<size_t>(target.scanWidth());
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(target.pixelAt(0, y), img.constScanLine(y), scan);
    return true;
}

QImage readImage(const std::string& fileName, std::span<const uint8_t> bytes, QByteArray* format) {
    // The reader only borrows its device. Declared first, the data and the buffer are destroyed
    // after it.
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;
    if (!fileName.empty()) {
        reader.setFileName(QString::fromStdString(fileName));
    } else {
        data = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    }
    // The size comes from the header, so an oversized picture is turned down before its pixels are
    // decoded. The product needs 64 bits: 70000 * 70000 is 4.9 billion. The null image returned
    // makes fromQImage fail.
    if (reader.canRead() && reader.size().isValid() &&
        static_cast<int64_t>(reader.size().width()) * reader.size().height() > kMaxImagePixels)
        return {};
    if (format) *format = reader.format();
    return reader.read();
}

} // namespace

bool QtBridge::startup(uint32_t& token) {
    token = nextToken_++;
    // Token 0 stands for no startup in shutdown, so the counter skips it when it wraps: after
    // 4294967295 comes 1.
    if (nextToken_ == 0) nextToken_ = 1;
    ++active_;
    return true;
}

void QtBridge::shutdown(uint32_t token) {
    // Only the number of startups is tracked, not which token belongs to which. The second test
    // keeps it from falling below zero.
    if (token != 0 && active_ > 0) --active_;
}

bool QtBridge::loadImage(const std::string& fileName, std::span<const uint8_t> bytes, cImage32& target) {
    const QImage img = readImage(fileName, bytes, nullptr);
    if (!fromQImage(img, target)) return false;
    // The decoded image is asked, because the converted copy in fromQImage has an alpha channel in
    // every case.
    target.setAlpha(img.hasAlphaChannel());
    return true;
}

bool QtBridge::loadPicture(std::span<const uint8_t> bytes, cImage32& target, int32_t& pictureType) {
    // The formats a classic picture object reads; anything else is left to loadImage.
    QByteArray format;
    QBuffer probe;
    probe.setData(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    probe.open(QIODevice::ReadOnly);
    format = QImageReader::imageFormat(&probe);
    static const QByteArray accepted[] = {"bmp", "jpeg", "jpg", "gif", "ico", "cur"};
    // The format is found from the content. Bytes that Qt does not recognise give an empty name,
    // which is not in the list either.
    if (std::find(std::begin(accepted), std::end(accepted), format) == std::end(accepted)) return false;
    const QImage img = readImage("", bytes, nullptr);
    // RGB32 has no alpha, so the target's pixels all end up opaque. A failed read stays null
    // through the conversion and is turned down by fromQImage.
    if (!fromQImage(img.convertToFormat(QImage::Format_RGB32), target)) return false;
    pictureType = (format == "ico" || format == "cur") ? ImageTypes::Icon : ImageTypes::Bitmap;
    return true;
}

bool QtBridge::saveToPng(const std::string& fileName, std::vector<uint8_t>& out, const cImage32& source) {
    const QImage img = toQImage(source);
    if (img.isNull()) return false;
    // With a file name the PNG goes to disk and out is left as it was; without one, out is
    // replaced once the encoding has succeeded.
    if (!fileName.empty()) return img.save(QString::fromStdString(fileName), "PNG");
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG")) return false;
    out.assign(data.begin(), data.end());
    return true;
}

namespace {

// The source rectangle of a draw as a QImage, with the grey and light colour matrix applied the
// way the platform did: on straight colours, then premultiplied again.
QImage preparedSource(const cImage32& source, const DrawRequest& r) {
    // The copy has exactly the requested size; where the rectangle reaches beyond the picture, Qt
    // fills in transparent pixels.
    QImage img = toQImage(source).copy(r.srcX, r.srcY, r.srcWidth, r.srcHeight);
    if (r.grayScale == -1 && r.lightAdjustment == 0) return img;
    float wr = 1, wg = 1, wb = 1;
    if (r.grayScale != -1) GrayScaleWeights(r.grayScale, wr, wg, wb);
    // The adjustment is a percentage of the full range: 20 gives a shift of 51, so a channel of
    // 220 becomes 271 and is clamped to 255.
    const float shift = r.lightAdjustment / 100.0f * 255.0f;
    // In premultiplied form a fixed shift would weigh more the more transparent a pixel is, and
    // could lift a colour above its alpha.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            float red = qRed(c), green = qGreen(c), blue = qBlue(c);
            if (r.grayScale != -1) red = green = blue = red * wr + green * wg + blue * wb;
            auto clamp = [shift](float v) { return static_cast<int>(std::clamp(v + shift, 0.0f, 255.0f)); };
            line[x] = qRgba(clamp(red), clamp(green), clamp(blue), qAlpha(c));
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool paintTransformed(QPainter& p, const cImage32& source, const DrawRequest& r) {
    // Drawing nothing counts as success, and this comes before the source check, so an empty
    // source at zero opacity also returns true.
    if (r.opacity <= 0) return true;
    if (!source.Handle() || r.srcWidth < 1 || r.srcHeight < 1) return false;
    const QImage img = preparedSource(source, r);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, r.highQuality);
    p.setOpacity(std::clamp(r.opacity, 0, 100) / 100.0);
    const int w = std::abs(r.destWidth), h = std::abs(r.destHeight);
    // Unrotated, a mirrored picture fills its rectangle in place; turned, the centre moves by half
    // the signed size (whole pixels), as the platform's codec drawing placed it.
    const int sx = r.destWidth < 0 ? -1 : 1, sy = r.destHeight < 0 ? -1 : 1;
    // With destX 100 and destWidth -51, the unrotated centre is 100 + 25.5 = 125.5 and the picture
    // covers 100 to 151. Rotated, the half is cut to 25 and takes the sign, so the centre is 75.
    const double cx = r.angle == 0 ? r.destX + w / 2.0 : r.destX + (w / 2) * sx;
    const double cy = r.angle == 0 ? r.destY + h / 2.0 : r.destY + (h / 2) * sy;
    // Qt applies the last call to a point first: the picture is mirrored, then turned about its
    // own centre, then moved into place. Another order would swing it around the surface's origin.
    QTransform t;
    t.translate(cx, cy);
    t.rotate(r.angle);
    t.scale(sx, sy);
    // Combining keeps the caller's own transform in force; replacing it would ignore a scaled or
    // shifted painter.
    p.setTransform(t, true);
    p.drawImage(QRectF(-w / 2.0, -h / 2.0, w, h), img, QRectF(0, 0, img.width(), img.height()));
    p.restore();
    return true;
}

bool paintBlend(QPainter& p, const cImage32& source, const DrawRequest& r, uint8_t constantAlpha,
                bool sourceAlpha, bool halftone) {
    // Negative sizes are refused here, while paintTransformed takes them as mirroring.
    if (!source.Handle() || r.srcWidth < 1 || r.srcHeight < 1 || r.destWidth < 1 || r.destHeight < 1)
        return false;
    QImage img = toQImage(source).copy(r.srcX, r.srcY, r.srcWidth, r.srcHeight);
    // Without source alpha the pixels are drawn as opaque, and only constantAlpha fades them: 255
    // is full strength, 128 about half.
    if (!sourceAlpha) img = img.convertToFormat(QImage::Format_RGB32);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, halftone);
    p.setOpacity(constantAlpha / 255.0);
    p.drawImage(QRect(r.destX, r.destY, r.destWidth, r.destHeight), img);
    p.restore();
    return true;
}

// Fills w * h * 3 bytes in blue, green, red order with no padding between rows; with w = 5, column
// 2 of row 1 starts at (5 + 2) * 3 = 21. Positions outside the image read as black, so the whole
// buffer is set.
bool readFrom(const QImage& img, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* bgr) {
    if (img.isNull()) return false;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = x + i, py = y + j;
            uint8_t* d = bgr + (static_cast<size_t>(j) * w + i) * 3;
            if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) {
                d[0] = d[1] = d[2] = 0;
                continue;
            }
            const QRgb c = img.pixel(px, py);
            d[0] = static_cast<uint8_t>(qBlue(c)), d[1] = static_cast<uint8_t>(qGreen(c)),
            d[2] = static_cast<uint8_t>(qRed(c));
        }
    return true;
}

void writeTo(QImage& img, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = x + i, py = y + j;
            if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) continue;
            const uint8_t* s = bgr + (static_cast<size_t>(j) * w + i) * 3;
            // The buffer carries no alpha, so the pixel keeps the one it had; it has to be read
            // before setPixel overwrites it.
            const int a = qAlpha(img.pixel(px, py));
            img.setPixel(px, py, qRgba(s[2], s[1], s[0], img.hasAlphaChannel() ? std::max(a, 0) : 255));
        }
}

// Draws into the caller's QImage. Each call opens its own painter and closes it on return, so none
// is active on the image when writeArea changes pixels directly.
class ImageContext : public DeviceContext {
public:
    explicit ImageContext(QImage& image) : image_(image) {}
    bool alphaBlend(const cImage32& s, const DrawRequest& r, uint8_t ca, bool sa, bool ht) override {
        QPainter p(&image_);
        return paintBlend(p, s, r, ca, sa, ht);
    }
    bool drawTransformed(const cImage32& s, const DrawRequest& r) override {
        QPainter p(&image_);
        return paintTransformed(p, s, r);
    }
    bool readArea(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* bgr) override {
        return readFrom(image_, x, y, w, h, bgr);
    }
    void writeArea(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr) override {
        writeTo(image_, x, y, w, h, bgr);
    }

private:
    QImage& image_;
};

class PainterContext : public DeviceContext {
public:
    explicit PainterContext(QPainter& painter) : painter_(painter) {}
    bool alphaBlend(const cImage32& s, const DrawRequest& r, uint8_t ca, bool sa, bool ht) override {
        return paintBlend(painter_, s, r, ca, sa, ht);
    }
    bool drawTransformed(const cImage32& s, const DrawRequest& r) override {
        return paintTransformed(painter_, s, r);
    }
    bool readArea(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* bgr) override {
        // Only a QImage device can be read back pixel by pixel; for a widget or a pixmap the cast
        // gives null and the read reports failure.
        auto* img = dynamic_cast<QImage*>(painter_.device());
        return img && readFrom(*img, x, y, w, h, bgr);
    }
    void writeArea(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr) override {
        // The painter draws the area back as an opaque image, so its state and clipping apply.
        QImage area(w, h, QImage::Format_RGB32);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const uint8_t* s = bgr + (static_cast<size_t>(j) * w + i) * 3;
                area.setPixel(i, j, qRgb(s[2], s[1], s[0]));
            }
        painter_.drawImage(x, y, area);
    }

private:
    QPainter& painter_;
};

// An image object as a surface: the platform draws into a QImage copy that is written back.
class HostContext : public DeviceContext {
public:
    explicit HostContext(cImage32& host) : host_(host) {}
    bool alphaBlend(const cImage32& s, const DrawRequest& r, uint8_t ca, bool sa, bool ht) override {
        return withImage([&](QPainter& p) { return paintBlend(p, s, r, ca, sa, ht); });
    }
    bool drawTransformed(const cImage32& s, const DrawRequest& r) override {
        return withImage([&](QPainter& p) { return paintTransformed(p, s, r); });
    }
    bool readArea(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* bgr) override {
        return readFrom(toQImage(host_), x, y, w, h, bgr);
    }
    void writeArea(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr) override {
        QImage img = toQImage(host_);
        writeTo(img, x, y, w, h, bgr);
        copyBack(img);
    }

private:
    // Runs one drawing step on a copy of the host and writes the copy back. Both drawing calls go
    // through here, so an empty host is refused in one place.
    template <typename F> bool withImage(F draw) {
        if (!host_.Handle()) return false;
        QImage img = toQImage(host_);
        bool ok;
        {
            // The block ends the painter, which completes the drawing before copyBack reads the
            // pixels.
            QPainter p(&img);
            ok = draw(p);
        }
        copyBack(img);
        return ok;
    }
    void copyBack(const QImage& img) {
        const size_t scan = static_cast<size_t>(host_.scanWidth());
        for (int y = 0; y < img.height() && y < host_.Height(); ++y)
            std::memcpy(host_.pixelAt(0, y), img.constScanLine(y), scan);
    }
    cImage32& host_;
};

} // namespace

std::unique_ptr<DeviceContext> QtBridge::contextFor(cImage32& image) {
    return std::make_unique<HostContext>(image);
}

// May change the caller's image: a format other than these two is converted in place, since
// QPainter cannot paint on some of them, such as 8-bit indexed. RGB32 stays and so remains opaque.
std::unique_ptr<DeviceContext> imageContext(QImage& image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return std::make_unique<ImageContext>(image);
}

std::unique_ptr<DeviceContext> painterContext(QPainter& painter) {
    return std::make_unique<PainterContext>(painter);
}

QRegion toQRegion(const std::vector<RegionRect>& rects) {
    QRegion region;
    QList<QRect> list;
    list.reserve(static_cast<qsizetype>(rects.size()));
    // Right and bottom are exclusive, while QRect takes a width and a height: left 2 and right 5
    // give width 3, pixels 2 to 4.
    for (const auto& r : rects)
        list.append(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    // setRects takes the list as it stands, so the rectangles must arrive without overlaps, sorted
    // by top and then left, with equal heights within a band.
    region.setRects(list.constData(), static_cast<int>(list.size()));
    return region;
}

QtBridge& bridge() {
    static QtBridge instance;
    return instance;
}

void installBridge() {
    setPlatformBridge(&bridge());
}
void uninstallBridge() {
    // A bridge that someone else has installed in the meantime stays in place.
    if (platformBridge() == &bridge()) setPlatformBridge(nullptr);
}

QImage toQImage(const cImage32& image) {
    if (!image.Handle()) return {};
    QImage out(image.Width(), image.Height(), QImage::Format_ARGB32_Premultiplied);
    const size_t scan = static_cast<size_t>(image.scanWidth());
    // The stored rows start at the bottom: in a picture 3 rows high, the top row is read from
    // offset 2 * scan.
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(out.scanLine(y), image.BitsPointer() + static_cast<size_t>(image.Height() - 1 - y) * scan,
                    scan);
    return out;
}

bool LoadPicture_QImage(cImage32& target, const QImage& picture) {
    // The old picture goes first, so the target is empty after any failure below.
    target.DestroyDIB();
    if (picture.isNull()) return false;
    const bool thirtyTwo = picture.depth() == 32;
    // A 32-bit picture's bytes are taken as they lie (straight or premultiplied unknown) and the
    // alpha analysis decides; any other depth is drawn opaque.
    const QImage img = picture.convertToFormat(thirtyTwo && picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                                      : QImage::Format_RGB32);
    if (!target.InitializeDIB(img.width(), img.height())) return false;
    const size_t scan = static_cast<size_t>(target.scanWidth());
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(target.pixelAt(0, y), img.constScanLine(y), scan);
    bool transparent = false;
    // The kind goes in as 0 where the bytes may carry alpha and as -1 where they were made opaque;
    // after the analysis it is stored as the image type.
    int32_t kind = (thirtyTwo && picture.hasAlphaChannel()) ? 0 : -1;
    AnalyzeAlphaType(target.pixels(), target.Width(), target.Height(), true, transparent, kind);
    target.setAlpha(transparent);
    target.setImageType(kind);
    return true;
}

bool LoadPicture_Icon(cImage32& target, const QIcon& icon, const QSize& size, bool cursor) {
    target.DestroyDIB();
    // Qt may return a smaller pixmap than asked for, and the target takes the size that came. An
    // icon without a picture gives a null image.
    const QImage img = icon.pixmap(size).toImage();
    if (img.isNull() || !fromQImage(img, target)) return false;
    bool anyClear = false, anyPartial = false;
    const uint8_t* p = target.BitsPointer();
    // Every fourth byte from offset 3 is an alpha. Values of just 0 and 255 can be expressed by a
    // mask; a single 128 makes it an alpha icon. If all are 255, it is a mask icon with alpha off.
    for (size_t i = 3; i < target.pixels().size(); i += 4) {
        anyClear |= p[i] == 0;
        anyPartial |= p[i] != 0 && p[i] != 255;
    }
    if (anyPartial) {
        target.setImageType(cursor ? ImageTypes::CursorAlpha : ImageTypes::IconAlpha);
        target.setAlpha(true);
    } else {
        target.setImageType(cursor ? ImageTypes::Cursor : ImageTypes::Icon);
        target.setAlpha(anyClear);
    }
    return true;
}

bool LoadPicture_Resource(cImage32& target, const QString& resource, int32_t iconCx, int32_t iconCy,
                          int64_t streamStart, int64_t streamLength, int32_t iconBitDepth) {
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.readAll();
    // The span only views data, which is gone once this function returns.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()),
                                         static_cast<size_t>(data.size()));
    target.LoadPicture_Stream(bytes, iconCx, iconCy, streamStart, streamLength, false, iconBitDepth);
    return target.Handle() != 0;
}

bool LoadPicture_ClipBoard(cImage32& target) {
    // The clipboard needs a QGuiApplication; with a console application or none at all the cast
    // gives null.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) return false;
    return LoadPicture_QImage(target, qvariant_cast<QImage>(data->imageData()));
}

QStringList GetDroppedFileNames(const QMimeData* data) {
    QStringList names;
    if (!data || !data->hasUrls()) return names;
    // Web addresses are skipped, so a drop of two files and one link gives two names.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) names << url.toLocalFile();
    return names;
}

int GetPastedFileNames(QStringList& listOfFiles) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return 0;
    const QStringList names = GetDroppedFileNames(QGuiApplication::clipboard()->mimeData());
    if (names.isEmpty()) return 0;
    // The caller's list is replaced only when there are names; a result of 0 leaves it unchanged.
    listOfFiles = names;
    return static_cast<int>(names.size());
}

} // namespace imaging::qt
