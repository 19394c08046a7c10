// The Qt bridge: the loader's platform paths, and our readers against Qt's on the same files.
#include "TestImages.h"

#include "imaging/BmpReader.h"
#include "imaging/Crc32.h"
#include "imaging/PngReader.h"
#include "imaging/ZlibBinding.h"
#include "imaging/qt/QtBridge.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QUrl>

#include <cstring>

using namespace imaging;
using namespace imaging::test;

namespace {

Bytes encodeWithQt(const QImage& img, const char* format, int quality = -1) {
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, quality);
    return Bytes(data.begin(), data.end());
}

QImage pattern(int w, int h, bool alpha) {
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgba(x * 40 % 256, y * 30 % 256, (x * y) % 256, alpha ? (x * 50) % 256 : 255));
    return img;
}

// A 2 × 1 palette PNG of two entries whose second pixel takes index 2.
Bytes indexBeyondPalette() {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&out](const char* type, const Bytes& data) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(data.size() >> (24 - 8 * i)));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        const uint32_t crc = Crc32(0, typed);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
    };
    ZlibBinding z;
    EXPECT_TRUE(z.bind());
    const Bytes raw = {0, 1, 2};
    uint64_t len = ZlibBinding::compressBound(raw.size());
    Bytes idat(len);
    EXPECT_TRUE(z.compress(idat.data(), len, raw.data(), raw.size(), 9));
    idat.resize(len);
    chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 1, 8, 3, 0, 0, 0});
    chunk("PLTE", {255, 0, 0, 0, 255, 0});
    chunk("IDAT", idat);
    chunk("IEND", {});
    return out;
}

class QtBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { qt::installBridge(); }
    void TearDown() override { qt::uninstallBridge(); }
};

} // namespace

TEST_F(QtBridgeTest, CapabilitiesAndTokens) {
    cImage32 img;
    EXPECT_TRUE(img.isGDIplusEnabled());
    EXPECT_TRUE(img.HighQualityInterpolation());
    const int before = qt::bridge().activeStartups();
    const uint32_t token = img.CreateGDIplusToken();
    EXPECT_NE(token, 0u);
    EXPECT_EQ(qt::bridge().activeStartups(), before + 1);
    EXPECT_TRUE(img.DestroyGDIplusToken(token));
    EXPECT_EQ(qt::bridge().activeStartups(), before);
    img.setGDIplusEnabled(false);
    EXPECT_FALSE(img.isGDIplusEnabled());
}

TEST_F(QtBridgeTest, JpegGoesThroughThePictureLoaderOpaque) {
    const Bytes jpeg = encodeWithQt(pattern(20, 10, false), "JPEG", 90);
    const std::string path = tempPath("photo.jpg");
    writeFile(path, jpeg);
    cImage32 img;
    ASSERT_TRUE(img.LoadPicture_File(path, 0, 0, true));
    EXPECT_EQ(img.Width(), 20);
    EXPECT_EQ(img.ImageType(), ImageTypes::Bitmap);
    EXPECT_FALSE(img.Alpha());
    Bytes src;
    ASSERT_TRUE(img.GetOrginalFormat(src));
    EXPECT_EQ(src, jpeg);
    std::remove(path.c_str());
}

TEST_F(QtBridgeTest, FormatsOnlyThePlatformReads) {
    // PPM is read by Qt but by none of the library's readers nor the picture loader.
    const Bytes ppm = encodeWithQt(pattern(9, 7, false), "PPM");
    ASSERT_GT(ppm.size(), 56u);
    cImage32 img;
    ASSERT_TRUE(img.LoadPicture_Stream(ppm, 0, 0, 0, 0, true));
    EXPECT_EQ(img.ImageType(), ImageTypes::Png);
    Bytes src;
    ASSERT_TRUE(img.GetOrginalFormat(src));
    EXPECT_EQ(Bytes(src.begin(), src.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}))
        << "a PNG of what was decoded";
    // The platform reads the caller's range, not the array from its start.
    Bytes padded = ppm;
    padded.insert(padded.begin(), 20, uint8_t{'x'});
    ASSERT_TRUE(img.LoadPicture_Stream(padded, 0, 0, 20, 0));
    EXPECT_EQ(img.Width(), 9);
    // Switched off: nothing decodes it and the object is empty.
    img.setGDIplusEnabled(false);
    EXPECT_FALSE(img.LoadPicture_Stream(ppm));
    EXPECT_EQ(img.Handle(), 0u);
    EXPECT_EQ(img.ImageType(), ImageTypes::None);
}

// With the bridge installed the PNG reader still decodes by itself: the same file gives the same
// pixels with and without it, translucent ones premultiplied by truncation (Qt rounds: colour 3 at
// alpha 128 is 1 here, 2 in Qt's premultiplied format). What the reader refuses still loads through
// the platform, as the loader's last resort.
TEST_F(QtBridgeTest, PngReaderDecodesItselfWithTheBridgeInstalled) {
    QImage src = pattern(6, 4, false).convertToFormat(QImage::Format_ARGB32);
    src.setPixel(1, 2, qRgba(3, 3, 3, 128));
    const Bytes png = encodeWithQt(src, "PNG");
    cImage32 withBridge, own, loaded;
    ASSERT_TRUE(cPngReader().LoadStream(png, withBridge, 0, static_cast<int64_t>(png.size()), 0));
    ASSERT_TRUE(loaded.LoadPicture_Stream(png));
    qt::uninstallBridge();
    ASSERT_TRUE(cPngReader().LoadStream(png, own, 0, static_cast<int64_t>(png.size()), 0));
    EXPECT_EQ(withBridge.ImageType(), ImageTypes::Png);
    EXPECT_EQ(topDownBgra(withBridge), topDownBgra(own));
    EXPECT_EQ(topDownBgra(loaded), topDownBgra(own));
    uint32_t translucent;
    std::memcpy(&translucent, withBridge.pixelAt(1, 2), 4);
    EXPECT_EQ(translucent, 0x80010101u);

    // A palette index beyond the palette: no image from the reader, Qt's through the loader.
    qt::installBridge();
    const Bytes beyond = indexBeyondPalette();
    cImage32 refused;
    ASSERT_TRUE(cPngReader().LoadStream(beyond, refused, 0, static_cast<int64_t>(beyond.size()), 0));
    EXPECT_EQ(refused.Handle(), 0u);
    ASSERT_TRUE(loaded.LoadPicture_Stream(beyond));
    EXPECT_EQ(loaded.Width(), 2);
    EXPECT_EQ(loaded.ImageType(), ImageTypes::Png);
}

TEST(QtReference, OurReadersMatchQtOnOpaqueFiles) {
    // No bridge: our own readers decode; Qt's readers are the reference.
    const QImage src = pattern(13, 9, false);
    const std::pair<const char*, QImage::Format> cases[] = {
        {"BMP", QImage::Format_RGB32},      {"BMP", QImage::Format_RGB888}, {"BMP", QImage::Format_Indexed8},
        {"BMP", QImage::Format_Mono},       {"PNG", QImage::Format_RGB32},  {"PNG", QImage::Format_Indexed8},
        {"PNG", QImage::Format_Grayscale8}, {"PNG", QImage::Format_RGBA64}, {"GIF", QImage::Format_Indexed8},
        {"ICO", QImage::Format_ARGB32}};
    int compared = 0;
    for (const auto& [format, pixelFormat] : cases) {
        const QImage converted = src.convertToFormat(pixelFormat);
        const Bytes file = encodeWithQt(converted, format);
        if (file.empty()) continue; // a writer Qt lacks here (GIF)
        ++compared;
        QImage ref;
        ASSERT_TRUE(ref.loadFromData(file.data(), static_cast<int>(file.size())));
        cImage32 img;
        img.setGDIplusEnabled(false);
        SCOPED_TRACE(::testing::Message() << format << " format " << pixelFormat);
        ASSERT_TRUE(img.LoadPicture_Stream(file));
        // Premultiplied the library's way (truncating), from Qt's straight pixels.
        const QImage straight = ref.convertToFormat(QImage::Format_ARGB32);
        Rgba expect{straight.width(), straight.height(), {}};
        for (int y = 0; y < straight.height(); ++y)
            for (int x = 0; x < straight.width(); ++x) {
                const QRgb c = straight.pixel(x, y);
                expect.px.insert(expect.px.end(),
                                 {static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)),
                                  static_cast<uint8_t>(qBlue(c)), static_cast<uint8_t>(qAlpha(c))});
            }
        EXPECT_EQ(topDownBgra(img), premultiply(expect));
    }
    EXPECT_GE(compared, 8);
}

TEST_F(QtBridgeTest, PicturesClipboardAndDroppedFiles) {
    cImage32 img;
    // A 32-bit picture with straight alpha goes through the alpha analysis.
    ASSERT_TRUE(qt::LoadPicture_QImage(img, pattern(4, 4, true)));
    EXPECT_EQ(img.ImageType(), ImageTypes::BitmapStraightAlpha);
    EXPECT_TRUE(img.Alpha());
    ASSERT_TRUE(qt::LoadPicture_QImage(img, pattern(4, 4, false).convertToFormat(QImage::Format_Indexed8)));
    EXPECT_EQ(img.ImageType(), ImageTypes::Bitmap);

    int argc = 1;
    char name[] = "imaging_qt_tests";
    char* argv[] = {name};
    QGuiApplication app(argc, argv);
    QGuiApplication::clipboard()->setText("only text");
    EXPECT_FALSE(qt::LoadPicture_ClipBoard(img));
    EXPECT_NE(img.Handle(), 0u) << "the image stays";
    QStringList names = {"kept"};
    EXPECT_EQ(qt::GetPastedFileNames(names), 0);
    EXPECT_EQ(names, QStringList{"kept"});
    QGuiApplication::clipboard()->setImage(pattern(3, 2, false));
    ASSERT_TRUE(qt::LoadPicture_ClipBoard(img));
    EXPECT_EQ(img.Width(), 3);

    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile("/tmp/año 1.png"), QUrl::fromLocalFile("/tmp/b.gif")});
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_EQ(qt::GetPastedFileNames(names), 2);
    EXPECT_EQ(names, (QStringList{"/tmp/año 1.png", "/tmp/b.gif"}));
    QMimeData text;
    text.setText("x");
    EXPECT_TRUE(qt::GetDroppedFileNames(&text).isEmpty());

    // An icon with partial alpha is an alpha icon; a cursor of clear and opaque pixels a mask cursor.
    QIcon icon(QPixmap::fromImage(pattern(16, 16, true)));
    ASSERT_TRUE(qt::LoadPicture_Icon(img, icon, QSize(16, 16)));
    EXPECT_EQ(img.ImageType(), ImageTypes::IconAlpha);
    QImage masked = pattern(8, 8, false).convertToFormat(QImage::Format_ARGB32);
    masked.setPixel(0, 0, qRgba(0, 0, 0, 0));
    ASSERT_TRUE(qt::LoadPicture_Icon(img, QIcon(QPixmap::fromImage(masked)), QSize(8, 8), true));
    EXPECT_EQ(img.ImageType(), ImageTypes::Cursor);
    EXPECT_TRUE(img.Alpha());

    // Resources: a file read as bytes through the loader.
    const std::string path = tempPath("res.bmp");
    writeFile(path, encodeWithQt(pattern(5, 4, false), "BMP"));
    img.DestroyDIB();
    img.setGDIplusEnabled(false);
    EXPECT_TRUE(qt::LoadPicture_Resource(img, QString::fromStdString(path)));
    EXPECT_EQ(img.Width(), 5);
    EXPECT_FALSE(qt::LoadPicture_Resource(img, ":/no/such/resource.png"));
    std::remove(path.c_str());
}

TEST_F(QtBridgeTest, RenderOntoQtSurfacesAndRegions) {
    int argc = 1;
    char name[] = "imaging_qt_tests";
    char* argv[] = {name};
    QGuiApplication app(argc, argv);
    cImage32 img;
    ASSERT_TRUE(qt::LoadPicture_QImage(img, pattern(8, 4, false)));
    // Unscaled and plain: the platform blend onto a QImage.
    QImage canvas(20, 10, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    auto dc = qt::imageContext(canvas);
    ASSERT_TRUE(img.Render(dc.get(), 2, 3));
    EXPECT_EQ(canvas.pixel(2, 3), pattern(8, 4, false).pixel(0, 0));
    EXPECT_EQ(canvas.pixel(9, 6), pattern(8, 4, false).pixel(7, 3));
    EXPECT_EQ(qAlpha(canvas.pixel(1, 3)), 0);
    // Mirrored with grey: the platform's codec drawing through a QPainter.
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        auto pdc = qt::painterContext(painter);
        ASSERT_TRUE(img.Render(pdc.get(), 0, 0, -8, 4, 0, 0, 0, 0, 100, true, true, nullptr, 2));
    }
    const QRgb c = canvas.pixel(0, 0);
    EXPECT_EQ(qRed(c), qGreen(c));
    EXPECT_NEAR(qRed(c), qGray(pattern(8, 4, false).pixel(7, 0)), 3);
    // Drawing into another image object through the platform, scaled.
    cImage32 host;
    ASSERT_TRUE(host.InitializeDIB(16, 8));
    ASSERT_TRUE(img.Render(nullptr, 0, 0, 16, 8, 0, 0, 0, 0, 100, true, true, &host));
    EXPECT_EQ(host.pixelAt(15, 7)[3], 255);
    // Regions as QRegion: the visible pixels in picture coordinates.
    cImage32 shape;
    ASSERT_TRUE(shape.InitializeDIB(6, 3));
    shape.pixelAt(1, 0)[3] = 1;
    shape.pixelAt(3, 0)[3] = 255;
    shape.pixelAt(5, 2)[3] = 255;
    const QRegion region = qt::toQRegion(shape.CreateRegion(2, 10, 0));
    EXPECT_TRUE(region.contains(QPoint(11, 0)));
    EXPECT_FALSE(region.contains(QPoint(12, 0)));
    EXPECT_TRUE(region.contains(QPoint(15, 2)));
    EXPECT_EQ(region.rectCount(), 3);
}
