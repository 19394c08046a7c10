#include "QtBridge.h"

#include "imaging/Parsers.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace imaging::qt {

namespace {

bool fromQImage(const QImage& source, cImage32& target) {
    if (source.isNull()) return false;
    const QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!target.InitializeDIB(img.width(), img.height())) return false;
    const size_t scan = static_cast<size_t>(target.scanWidth());
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(target.pixelAt(0, y), img.constScanLine(y), scan);
    return true;
}

QImage readImage(const std::string& fileName, std::span<const uint8_t> bytes, QByteArray* format) {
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
    if (reader.canRead() && reader.size().isValid() &&
        static_cast<int64_t>(reader.size().width()) * reader.size().height() > kMaxImagePixels)
        return {};
    if (format) *format = reader.format();
    return reader.read();
}

} // namespace

bool QtBridge::startup(uint32_t& token) {
    token = nextToken_++;
    if (nextToken_ == 0) nextToken_ = 1;
    ++active_;
    return true;
}

void QtBridge::shutdown(uint32_t token) {
    if (token != 0 && active_ > 0) --active_;
}

bool QtBridge::loadImage(const std::string& fileName, std::span<const uint8_t> bytes, cImage32& target) {
    const QImage img = readImage(fileName, bytes, nullptr);
    if (!fromQImage(img, target)) return false;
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
    if (std::find(std::begin(accepted), std::end(accepted), format) == std::end(accepted)) return false;
    const QImage img = readImage("", bytes, nullptr);
    if (!fromQImage(img.convertToFormat(QImage::Format_RGB32), target)) return false;
    pictureType = (format == "ico" || format == "cur") ? ImageTypes::Icon : ImageTypes::Bitmap;
    return true;
}

bool QtBridge::saveToPng(const std::string& fileName, std::vector<uint8_t>& out, const cImage32& source) {
    const QImage img = toQImage(source);
    if (img.isNull()) return false;
    if (!fileName.empty()) return img.save(QString::fromStdString(fileName), "PNG");
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG")) return false;
    out.assign(data.begin(), data.end());
    return true;
}

QtBridge& bridge() {
    static QtBridge instance;
    return instance;
}

void installBridge() {
    setPlatformBridge(&bridge());
}
void uninstallBridge() {
    if (platformBridge() == &bridge()) setPlatformBridge(nullptr);
}

QImage toQImage(const cImage32& image) {
    if (!image.Handle()) return {};
    QImage out(image.Width(), image.Height(), QImage::Format_ARGB32_Premultiplied);
    const size_t scan = static_cast<size_t>(image.scanWidth());
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(out.scanLine(y), image.BitsPointer() + static_cast<size_t>(image.Height() - 1 - y) * scan,
                    scan);
    return out;
}

bool LoadPicture_QImage(cImage32& target, const QImage& picture) {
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
    int32_t kind = (thirtyTwo && picture.hasAlphaChannel()) ? 0 : -1;
    AnalyzeAlphaType(target.pixels(), target.Width(), target.Height(), true, transparent, kind);
    target.setAlpha(transparent);
    target.setImageType(kind);
    return true;
}

bool LoadPicture_Resource(cImage32& target, const QString& resource, int32_t iconCx, int32_t iconCy,
                          int64_t streamStart, int64_t streamLength, int32_t iconBitDepth) {
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.readAll();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()),
                                         static_cast<size_t>(data.size()));
    target.LoadPicture_Stream(bytes, iconCx, iconCy, streamStart, streamLength, false, iconBitDepth);
    return target.Handle() != 0;
}

bool LoadPicture_ClipBoard(cImage32& target) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) return false;
    return LoadPicture_QImage(target, qvariant_cast<QImage>(data->imageData()));
}

QStringList GetDroppedFileNames(const QMimeData* data) {
    QStringList names;
    if (!data || !data->hasUrls()) return names;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) names << url.toLocalFile();
    return names;
}

int GetPastedFileNames(QStringList& listOfFiles) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return 0;
    const QStringList names = GetDroppedFileNames(QGuiApplication::clipboard()->mimeData());
    if (names.isEmpty()) return 0;
    listOfFiles = names;
    return static_cast<int>(names.size());
}

} // namespace imaging::qt
