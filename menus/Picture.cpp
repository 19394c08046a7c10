/*
 * Turns images into the two picture kinds and back, and loads them from files. Bitmaps lose their
 * alpha, while icons keep an alpha of exactly 0 or 255, which the split into colour and mask
 * bitmaps depends on. Input without an image yields a picture of type None rather than an error.
 */
#include "Picture.h"

#include "SystemProbe.h"
#include "host/OutsideFiles.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>

namespace qkmenu {

namespace {
// 32 pixels are 846.67 HiMetric and become 847.
int pixelsToHiMetric(int px) {
    return int(std::lround(px * 2540.0 / 96.0 - 0.0));
}
} // namespace

int Picture::hiMetricWidth() const {
    return pixelsToHiMetric(pixelWidth());
}
int Picture::hiMetricHeight() const {
    return pixelsToHiMetric(pixelHeight());
}

Picture Picture::fromBitmap(const QImage& image) {
    Picture p;
    if (image.isNull()) return p;
    p.type = Bitmap;
    p.image = image.convertToFormat(QImage::Format_RGB32);
    return p;
}

// Alpha 128 and above becomes opaque, 127 and below becomes zero in all four channels. Clearing
// the colour as well lets two icons that differ only under their transparent pixels compare equal.
Picture Picture::fromIcon(const QImage& image) {
    Picture p;
    if (image.isNull()) return p;
    p.type = Icon;
    QImage a = image.convertToFormat(QImage::Format_ARGB32);
    // An icon mask is one bit deep: a pixel is drawn or left out.
    for (int y = 0; y < a.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(a.scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xFF000000u) : 0u;
        }
    }
    p.image = a;
    return p;
}

QImage Picture::iconColorBitmap() const {
    QImage c(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            c.setPixel(x, y, qAlpha(px) ? (px | 0xFF000000u) : qRgb(0, 0, 0));
        }
    }
    return c;
}

QImage Picture::iconMaskBitmap() const {
    QImage m(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            m.setPixel(x, y, qAlpha(image.pixel(x, y)) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return m;
}

// The reverse of iconColorBitmap and iconMaskBitmap: a mask pixel with a grey of 128 or more is
// transparent. Without a mask, or beyond the edge of a smaller one, pixels are drawn.
Picture Picture::iconFromBitmaps(const QImage& color, const QImage& mask) {
    Picture p;
    if (color.isNull()) return p;
    QImage a(color.size(), QImage::Format_ARGB32);
    for (int y = 0; y < color.height(); ++y) {
        for (int x = 0; x < color.width(); ++x) {
            const bool transparent =
                !mask.isNull() && x < mask.width() && y < mask.height() && qGray(mask.pixel(x, y)) >= 128;
            a.setPixel(x, y, transparent ? 0u : (color.pixel(x, y) | 0xFF000000u));
        }
    }
    p.type = Icon;
    p.image = a;
    return p;
}

Picture Picture::load(const QString& path) {
    // Through the door of the user's files: never the firm's database, a pipe or a whole disk.
    constexpr qint64 kMaxPictureFileBytes = qint64(64) << 20;
    host::OutsideRead file = host::OutsideFiles::read(path, kMaxPictureFileBytes);
    if (!file.ok()) return {};
    QBuffer buffer(&file.bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader works on the bytes held by file, through buffer, so both have to live until
    // read() returns.
    QImageReader reader(&buffer);
    const QImage img = reader.read();
    if (img.isNull()) return {};
    // The ending of the name, in either case, decides between icon and bitmap, not the format the
    // reader found.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("ico") || suffix == QLatin1String("cur")) return fromIcon(img);
    return fromBitmap(img);
}

// HiMetric go to twips first, 1440 to the inch against 2540. At 15 twips per pixel, 423 gives
// 239.8 twips and 15.99 pixels, so a 16 pixel picture does not come back as exactly 16.
double hiMetricToPixels(double hiMetric) {
    return hiMetric * 1440.0 / 2540.0 / SystemProbe::current().twipsPerPixel;
}

} // namespace qkmenu
