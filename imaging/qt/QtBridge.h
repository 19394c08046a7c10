#pragma once
// The image library's bridge to Qt: Qt's image readers and writers stand in for the platform
// codecs and picture loader, QImage for bitmaps and pictures, QClipboard and QMimeData for the
// clipboard and dropped files, and Qt resources for program resources.
#include "imaging/PlatformBridge.h"
#include "imaging/cImage32.h"

#include <QImage>
#include <QSize>
#include <QStringList>

class QIcon;
class QMimeData;
class QPainter;
class QRegion;

namespace imaging::qt {

class QtBridge : public PlatformBridge {
public:
    bool startup(uint32_t& token) override;
    void shutdown(uint32_t token) override;
    bool loadImage(const std::string& fileName, std::span<const uint8_t> bytes, cImage32& target) override;
    bool loadPicture(std::span<const uint8_t> bytes, cImage32& target, int32_t& pictureType) override;
    bool saveToPng(const std::string& fileName, std::vector<uint8_t>& out, const cImage32& source) override;
    std::unique_ptr<DeviceContext> contextFor(cImage32& image) override;
    int activeStartups() const { return active_; }

private:
    uint32_t nextToken_ = 1;
    int active_ = 0;
};

// Installs the one Qt bridge for the process (idempotent), or takes it away again.
void installBridge();
void uninstallBridge();
QtBridge& bridge();

// Drawing surfaces for Render: a QImage (read and written directly), or a QPainter (its device is
// read for the software path when it is a QImage).
std::unique_ptr<DeviceContext> imageContext(QImage& image);
std::unique_ptr<DeviceContext> painterContext(QPainter& painter);

// The region of CreateRegion as a QRegion, for window masks and hit areas.
QRegion toQRegion(const std::vector<RegionRect>& rects);

// A copy of the image as a premultiplied QImage, rows top-down; a null QImage when empty.
QImage toQImage(const cImage32& image);

// Picture objects and bitmap handles: a QImage. A 32-bit image with alpha goes through the alpha
// analysis like a 32-bit bitmap; any other format loads opaque with ImageType 1.
bool LoadPicture_QImage(cImage32& target, const QImage& picture);
// Icon and cursor handles: a QIcon at a size. With alpha the result is an alpha icon (ImageType 8,
// or 12 for a cursor), else a mask icon (3 or 5) whose transparent pixels are the mask.
bool LoadPicture_Icon(cImage32& target, const QIcon& icon, const QSize& size, bool cursor = false);
// Program resources: a Qt resource path (":/...") or a file, read as bytes and loaded from there.
bool LoadPicture_Resource(cImage32& target, const QString& resource, int32_t iconCx = 0, int32_t iconCy = 0,
                          int64_t streamStart = 0, int64_t streamLength = 0, int32_t iconBitDepth = 32);
// The clipboard's image, if it holds one; the image stays otherwise.
bool LoadPicture_ClipBoard(cImage32& target);
// Exact names of the files in a drop or on the clipboard (local files only).
QStringList GetDroppedFileNames(const QMimeData* data);
int GetPastedFileNames(QStringList& listOfFiles);

} // namespace imaging::qt
