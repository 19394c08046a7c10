// Pixel access, the software drawing stages, Render, regions and effects, with the worked values.
#include "TestImages.h"

#include "imaging/BilinearScaler.h"
#include "imaging/RowWorkers.h"
#include "imaging/Software.h"
#include "imaging/cImage32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace imaging;
using namespace imaging::test;

namespace {

void put(cImage32& img, int x, int y, uint32_t bgra) {
    std::memcpy(img.pixelAt(x, y), &bgra, 4);
}
uint32_t at(cImage32& img, int x, int y) {
    uint32_t v;
    std::memcpy(&v, img.pixelAt(x, y), 4);
    return v;
}
uint32_t blockAt(PixelBlock& b, int x, int yTop) {
    uint32_t v;
    std::memcpy(&v, b.row(b.height - 1 - yTop) + 4 * x, 4);
    return v;
}
// An opaque image whose pixel (x, y) is 0xFF000000 | (y << 8) | x.
cImage32 grid(int w, int h) {
    cImage32 img;
    EXPECT_TRUE(img.InitializeDIB(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(img, x, y, 0xFF000000u | (y << 8) | x);
    img.setAlpha(false);
    return img;
}

// A 24-bit surface in memory, as a window's device context would be read and written.
class MemoryDC : public DeviceContext {
public:
    MemoryDC(int w, int h, uint8_t fill) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 3, fill) {}
    bool alphaBlend(const cImage32&, const DrawRequest&, uint8_t, bool, bool) override { return false; }
    bool drawTransformed(const cImage32&, const DrawRequest&) override { return false; }
    bool readArea(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* bgr) override {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                std::memcpy(bgr + (j * w + i) * 3, pixel(x + i, y + j), 3);
        return true;
    }
    void writeArea(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr) override {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                std::memcpy(pixel(x + i, y + j), bgr + (j * w + i) * 3, 3);
    }
    uint8_t* pixel(int x, int y) { return px_.data() + (static_cast<size_t>(y) * w_ + x) * 3; }

private:
    int w_, h_;
    Bytes px_;
};

} // namespace

TEST(PixelAccess, GetAndSetPixel) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(2, 2));
    put(img, 0, 0, 0x80143264u); // B 100, G 50, R 20, A 128
    int32_t alpha = 9;
    EXPECT_EQ(img.GetPixel(-1, 0, &alpha), -1);
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(img.GetPixel(0, 0, &alpha), 39 | (99 << 8) | (199 << 16));
    EXPECT_EQ(alpha, 128);
    EXPECT_EQ(img.GetPixel(0, 0, nullptr, true), 20 | (50 << 8) | (100 << 16));
    // Pure red at alpha 128, straight or premultiplied: (0, 0, 128, 128).
    EXPECT_NE(img.SetPixel(1, 1, 255, 128), 0u);
    EXPECT_EQ(at(img, 1, 1), 0x80800000u);
    EXPECT_NE(img.SetPixel(1, 0, 255, 128, true), 0u);
    EXPECT_EQ(at(img, 1, 0), 0x80800000u);
    EXPECT_EQ(img.SetPixel(0, 1, 255, 256), 0u);
    EXPECT_EQ(img.SetPixel(2, 0, 255), 0u);
}

TEST(PixelAccess, ExportAndImport) {
    cImage32 img = grid(3, 2);
    Bytes out;
    ASSERT_TRUE(img.GetDIBbits(out));
    EXPECT_EQ(out, Bytes(img.BitsPointer(), img.BitsPointer() + 24));
    ASSERT_TRUE(img.GetDIBbits(out, true, false, true, false));
    ASSERT_EQ(out.size(), 24u); // rows of 12: 9 bytes of pixels and 3 of padding
    EXPECT_EQ(out[0], 0);       // top-left blue = x 0
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(out[9], 0);
    EXPECT_EQ(out[12 + 1], 1); // second row's green = y 1
    ASSERT_TRUE(img.GetDIBbits(out, false, true, false, false, 1, 1, 0, 0));
    EXPECT_EQ(out, (Bytes{0, 1, 1, 255, 0, 1, 2, 255})); // RGBA: R 0, G 1, B x
    EXPECT_FALSE(img.GetDIBbits(out, true, true, true, true, -1, 0));
    Bytes mask;
    ASSERT_TRUE(img.GetAlphaMask(mask, false, false));
    EXPECT_EQ(mask, Bytes(6, 255));

    // A 3-byte source keeps the destination's alpha: over a new image all alpha stays 0 and the
    // analysis makes the picture opaque.
    cImage32 blank;
    ASSERT_TRUE(blank.InitializeDIB(3, 2));
    Bytes rgb(24, 7);
    ASSERT_TRUE(blank.SetDIBbits(rgb, true, false, true, true));
    EXPECT_FALSE(blank.Alpha());
    EXPECT_EQ(at(blank, 2, 1), 0xFF070707u);
    EXPECT_FALSE(blank.SetDIBbits(Bytes(23, 7), true, false, true, true)) << "smaller than rows x height";
    // 32-bit straight RGBA in, premultiplied by the analysis.
    Bytes rgba = {200, 0, 0, 128};
    cImage32 one;
    ASSERT_TRUE(one.InitializeDIB(1, 1));
    ASSERT_TRUE(one.SetDIBbits(rgba, false));
    EXPECT_TRUE(one.Alpha());
    EXPECT_EQ(at(one, 0, 0), 0x80640000u);
}

TEST(PixelAccess, ScaleImageModes) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(200, 100));
    struct Case {
        int dw, dh, mode, w, h;
    };
    for (const Case c : {Case{50, 50, 1, 50, 25}, Case{400, 400, 1, 200, 100}, Case{400, 400, 0, 400, 200},
                         Case{400, 400, 2, 400, 400}, Case{400, 400, 7, 200, 100}}) {
        int32_t w = -1, h = -1;
        img.ScaleImage(c.dw, c.dh, w, h, c.mode);
        EXPECT_EQ(w, c.w) << c.mode;
        EXPECT_EQ(h, c.h) << c.mode;
    }
}

TEST(PixelAccess, ResizeMirrorsAndScales) {
    for (auto [w, h] : {std::pair{-4, 3}, std::pair{4, -3}, std::pair{-4, -3}}) {
        cImage32 img = grid(4, 3);
        img.setHighQualityInterpolation(false);
        ASSERT_TRUE(img.Resize(w, h));
        ASSERT_EQ(img.Width(), 4);
        const int x = w < 0 ? 3 : 0, y = h < 0 ? 2 : 0;
        EXPECT_EQ(at(img, 0, 0), 0xFF000000u | (y << 8) | x) << w << "," << h;
    }
    cImage32 img = grid(4, 4);
    img.setHighQualityInterpolation(false);
    ASSERT_TRUE(img.Resize(2, 2));
    EXPECT_EQ(img.Width(), 2);
    EXPECT_EQ(at(img, 0, 1), 0xFF000300u) << "bottom output row from the lowest source row";
    EXPECT_FALSE(img.Resize(100000, 100000)) << "beyond the size limit: refused";
    EXPECT_EQ(img.Width(), 2);
    auto copy = img.CopyImageTo(nullptr, 6, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Width(), 6);
    EXPECT_EQ(copy->Height(), 2);
}

TEST(PixelAccess, TrimImage) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(10, 12));
    int32_t x, y, w, h;
    EXPECT_FALSE(img.TrimImage(false, 0, x, y, w, h));
    EXPECT_EQ(x + y + w + h, 0);
    put(img, 5, 7, 0x01000000u);
    ASSERT_TRUE(img.TrimImage(false, 0, x, y, w, h));
    EXPECT_EQ((std::array{x, y, w, h}), (std::array{5, 7, 1, 1}));
    ASSERT_TRUE(img.TrimImage(true, 0, x, y, w, h));
    EXPECT_EQ(img.Width(), 1);
    EXPECT_EQ(img.Height(), 1);
    EXPECT_EQ(x, 0);
    cImage32 opaque = grid(3, 4);
    ASSERT_TRUE(opaque.TrimImage(true, 0, x, y, w, h));
    EXPECT_EQ((std::array{x, y, w, h}), (std::array{0, 0, 3, 4}));
    std::vector<std::array<int32_t, 4>> sizes;
    EXPECT_EQ(opaque.SourceIconSizes(sizes), 0) << "not an icon";
}

TEST(Software, LightAdjustmentValues) {
    struct Case {
        float percent;
        uint8_t byte, alpha, expect;
    };
    for (const Case c : {Case{50, 100, 255, 227}, Case{-50, 100, 255, 0}, Case{25, 64, 128, 96},
                         Case{100, 10, 200, 200}, Case{-100, 90, 200, 0}}) {
        PixelBlock b;
        b.reset(1, 1);
        b.bytes = {c.byte, c.byte, c.byte, c.alpha};
        ApplyLightAdjustment(nullptr, c.percent, b);
        EXPECT_EQ(b.bytes[0], c.expect) << c.percent;
        EXPECT_EQ(b.bytes[3], c.alpha);
    }
}

TEST(Software, NearestAndBilinearSampling) {
    cImage32 img = grid(4, 4);
    PixelBlock in, out;
    float light = 0;
    int32_t dw = 2, dh = 2;
    ASSERT_TRUE(ResamplePixels(img, false, out, in, nullptr, 0, 0, 0, 0, 0, 0, dw, dh, light));
    // Output (x, y) counted from the bottom is source column 2x of source row 2y from the bottom.
    EXPECT_EQ(blockAt(out, 0, 1), 0xFF000300u);
    EXPECT_EQ(blockAt(out, 1, 0), 0xFF000102u);
    dw = 4, dh = 4;
    ASSERT_TRUE(ResamplePixels(img, false, out, in, nullptr, 0, 0, 0, 0, 0, 0, dw, dh, light));
    EXPECT_EQ(out.bytes, Bytes(img.BitsPointer(), img.BitsPointer() + 64));

    // Bilinear: A, B widened to 4 gives A, floor((A + B) / 2), B, B.
    cImage32 two;
    ASSERT_TRUE(two.InitializeDIB(2, 1));
    put(two, 0, 0, 0xFF102030u);
    put(two, 1, 0, 0xFF213141u);
    dw = 4, dh = 1;
    ASSERT_TRUE(ResamplePixels(two, true, out, in, nullptr, 0, 0, 0, 0, 0, 0, dw, dh, light));
    EXPECT_EQ(blockAt(out, 0, 0), 0xFF102030u);
    EXPECT_EQ(blockAt(out, 1, 0), 0xFF182838u);
    EXPECT_EQ(blockAt(out, 2, 0), 0xFF213141u);
    EXPECT_EQ(blockAt(out, 3, 0), 0xFF213141u);
    // Vertical ratio 1: every output row is its own source row (no shift by one row).
    dw = 8, dh = 4;
    ASSERT_TRUE(ResamplePixels(img, true, out, in, nullptr, 0, 0, 0, 0, 0, 0, dw, dh, light));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(blockAt(out, 0, y) >> 8 & 0xFF, static_cast<uint32_t>(y));
    // Clipping at the left: 7 of 10 columns remain.
    PixelBlock full;
    dw = 10, dh = 4;
    ASSERT_TRUE(ResamplePixels(img, false, full, in, nullptr, 0, 0, 0, 0, 0, 0, dw, dh, light));
    dw = 10, dh = 4;
    ASSERT_TRUE(ResamplePixels(img, false, out, in, nullptr, 0, 0, 0, 0, -3, 0, dw, dh, light));
    EXPECT_EQ(dw, 7);
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(blockAt(out, x, 0), blockAt(full, x + 3, 0));
    dw = 10, dh = 4;
    EXPECT_FALSE(ResamplePixels(img, false, out, in, nullptr, 0, 0, 0, 0, -10, 0, dw, dh, light));
    // A light value is applied once and comes back as 0.
    light = 100;
    dw = 2, dh = 2;
    ASSERT_TRUE(ResamplePixels(img, false, out, in, nullptr, 0, 0, 0, 0, 0, 0, dw, dh, light));
    EXPECT_EQ(light, 0);
    EXPECT_EQ(blockAt(out, 0, 0), 0xFFFFFFFFu);
}

TEST(Software, Mirroring) {
    cImage32 row = grid(4, 1);
    int32_t sx = 0, sy = 0, dw = -3, dh = 1;
    float light = 0;
    PixelBlock b;
    ASSERT_TRUE(MirrorPixels(row, sx, sy, 3, 1, dw, dh, &b, nullptr, light));
    // The whole row d, c, b, a is mirrored first; the rectangle 0..2 of it is d, c, b.
    EXPECT_EQ(blockAt(b, 0, 0) & 0xFF, 3u);
    EXPECT_EQ(blockAt(b, 2, 0) & 0xFF, 1u);
    sx = 1, dw = -2, dh = 1;
    ASSERT_TRUE(MirrorPixels(row, sx, sy, 2, 1, dw, dh, &b, nullptr, light));
    EXPECT_EQ(blockAt(b, 0, 0) & 0xFF, 2u);
    EXPECT_EQ(blockAt(b, 1, 0) & 0xFF, 1u);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(dw, 2);
    dw = 4, dh = 1;
    EXPECT_FALSE(MirrorPixels(row, sx, sy, 4, 1, dw, dh, &b, nullptr, light));
    cImage32 img = grid(3, 1);
    ASSERT_TRUE(img.MirrorImage(true, false));
    EXPECT_EQ(at(img, 0, 0) & 0xFF, 2u);
    EXPECT_FALSE(img.MirrorImage(false, false));
}

TEST(Software, BlendValues) {
    // Device context, full opacity: alpha 128 colour 64 over 200 gives 163.
    cImage32 src;
    ASSERT_TRUE(src.InitializeDIB(1, 1));
    put(src, 0, 0, 0x80404040u);
    MemoryDC dc(2, 2, 200);
    PixelBlock none;
    ASSERT_TRUE(BlendToDestination(src, &dc, none, 0, 0, 0, 0, 1, 1, 255, nullptr, -1, 0));
    EXPECT_EQ(dc.pixel(0, 0)[0], 163);
    EXPECT_EQ(dc.pixel(1, 0)[0], 200);
    // Opacity 50 (o = 127): opaque white over black gives 127.
    cImage32 white;
    ASSERT_TRUE(white.InitializeDIB(1, 1));
    put(white, 0, 0, 0xFFFFFFFFu);
    MemoryDC black(1, 1, 0);
    ASSERT_TRUE(BlendToDestination(white, &black, none, 0, 0, 0, 0, 1, 1, 50 * 255 / 100, nullptr, -1, 0));
    EXPECT_EQ(black.pixel(0, 0)[1], 127);
    // Grey of opaque white is 255 for formulas whose weights add up to 1.
    MemoryDC greyDC(1, 1, 0);
    ASSERT_TRUE(BlendToDestination(white, &greyDC, none, 0, 0, 0, 0, 1, 1, 255, nullptr, 0, 0));
    EXPECT_EQ(greyDC.pixel(0, 0)[2], 255);
    // Host image: alpha 128 over transparent takes the source bytes; only overlapping columns change.
    cImage32 host;
    ASSERT_TRUE(host.InitializeDIB(10, 10));
    cImage32 wide;
    ASSERT_TRUE(wide.InitializeDIB(5, 1));
    for (int x = 0; x < 5; ++x)
        put(wide, x, 0, 0x80404040u);
    ASSERT_TRUE(BlendToDestination(wide, nullptr, none, 0, 0, 8, 0, 5, 1, 255, &host, -1, 0));
    EXPECT_EQ(at(host, 8, 0), 0x80404040u);
    EXPECT_EQ(at(host, 9, 0), 0x80404040u);
    EXPECT_EQ(at(host, 7, 0), 0u);
    // Nothing left to draw after clipping.
    EXPECT_FALSE(BlendToDestination(wide, nullptr, none, 0, 0, -6, 0, 5, 1, 255, &host, -1, 0));
}

TEST(Render, EntryRules) {
    cImage32 img = grid(4, 2);
    cImage32 host;
    ASSERT_TRUE(host.InitializeDIB(8, 8));
    EXPECT_TRUE(img.Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, true, &host))
        << "opacity 0 with an image";
    EXPECT_EQ(at(host, 0, 0), 0u);
    cImage32 empty;
    EXPECT_FALSE(empty.Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, true, &host));
    EXPECT_FALSE(img.Render(nullptr)) << "no destination";
    ASSERT_TRUE(img.Render(nullptr, 1, 1, 0, 0, 0, 0, 0, 0, 100, true, true, &host));
    EXPECT_EQ(at(host, 1, 1), at(img, 0, 0));
    // Opacity 150 draws at 50 percent.
    host.EraseDIB();
    ASSERT_TRUE(img.Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 150, true, true, &host));
    EXPECT_EQ(host.pixelAt(0, 0)[3], 127);
    // A negative source width mirrors; centring puts a 4-wide picture's left edge at 6 - 2.
    host.EraseDIB();
    ASSERT_TRUE(img.Render(nullptr, 6, 0, 4, 2, 0, 0, -4, 0, 100, true, true, &host, -1, 0, 0, true));
    // Centred on y 0 as well, so only the picture's lower row lands on the host.
    EXPECT_EQ(at(host, 4, 0), at(img, 3, 1)) << "mirrored, centred on x 6";
    EXPECT_EQ(at(host, 7, 0), at(img, 0, 1));
    EXPECT_EQ(at(host, 4, 1), 0u);
    // Rotation by 180 degrees in software turns the picture upside down about its centre.
    cImage32 square = grid(4, 4);
    cImage32 target;
    ASSERT_TRUE(target.InitializeDIB(20, 20));
    ASSERT_TRUE(square.Render(nullptr, 8, 8, 0, 0, 0, 0, 0, 0, 100, true, true, &target, -1, 0, 180));
    int bx = 99, by = 99, ex = -1, ey = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (target.pixelAt(x, y)[3])
                bx = std::min(bx, x), by = std::min(by, y), ex = std::max(ex, x), ey = std::max(ey, y);
    ASSERT_EQ(ex - bx, 3);
    ASSERT_EQ(ey - by, 3);
    EXPECT_LE(std::abs(bx - 8), 1) << "centred on the destination within a pixel";
    EXPECT_EQ(at(target, bx, by), at(square, 3, 3));
    EXPECT_EQ(at(target, bx + 3, by + 3), at(square, 0, 0));
    EXPECT_EQ(at(target, bx + 3, by), at(square, 0, 3));
    // 90 degrees: 40 x 20 turns into 20 x 40 standing, drawn from a 45 x 45 canvas.
    cImage32 bar;
    ASSERT_TRUE(bar.InitializeDIB(40, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            put(bar, x, y, x < 20 ? 0xFFFF0000u : 0xFF0000FFu);
    cImage32 canvas;
    ASSERT_TRUE(canvas.InitializeDIB(100, 100));
    ASSERT_TRUE(bar.Render(nullptr, 30, 40, 0, 0, 0, 0, 0, 0, 100, true, true, &canvas, -1, 0, 90));
    // Clockwise: the left half (red) ends up on top; the picture spans x 40..59, y 30..69.
    EXPECT_EQ(at(canvas, 50, 35), 0xFFFF0000u);
    EXPECT_EQ(at(canvas, 50, 65), 0xFF0000FFu);
    EXPECT_EQ(at(canvas, 35, 50), 0u);
    EXPECT_EQ(at(canvas, 64, 50), 0u);
}

TEST(Render, MirroredPictureCutAtTheLeftAndTop) {
    // A mirrored, unscaled picture partly left of and above the destination loses the overhang
    // instead of being pushed inside.
    cImage32 img = grid(4, 3);
    cImage32 host;
    ASSERT_TRUE(host.InitializeDIB(8, 8));
    ASSERT_TRUE(img.Render(nullptr, -2, -1, 0, 0, 0, 0, -4, -3, 100, true, true, &host));
    // Both flips: destination (i, j) shows picture (3 - (i + 2), 2 - (j + 1)).
    EXPECT_EQ(at(host, 0, 0), at(img, 1, 1));
    EXPECT_EQ(at(host, 1, 0), at(img, 0, 1));
    EXPECT_EQ(at(host, 0, 1), at(img, 1, 0));
    EXPECT_EQ(at(host, 2, 0), 0u);
    EXPECT_EQ(at(host, 0, 2), 0u);
    // The same through a device context.
    MemoryDC dc(6, 6, 9);
    cImage32 row = grid(4, 1);
    ASSERT_TRUE(row.Render(&dc, -1, 0, 0, 0, 0, 0, -4, 0, 100));
    EXPECT_EQ(dc.pixel(0, 0)[0], 2); // mirrored row 3, 2, 1, 0 without its first pixel
    EXPECT_EQ(dc.pixel(2, 0)[0], 0);
    EXPECT_EQ(dc.pixel(3, 0)[0], 9);
}

TEST(Regions, ThreeStyles) {
    cImage32 opaque = grid(5, 4);
    for (int style = 0; style <= 2; ++style)
        EXPECT_EQ(opaque.CreateRegion(style), (std::vector<RegionRect>{{0, 0, 5, 4}}));
    EXPECT_TRUE(opaque.CreateRegion(3).empty());
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(6, 3));
    for (int style = 0; style <= 2; ++style)
        EXPECT_TRUE(img.CreateRegion(style).empty());
    put(img, 1, 0, 0x01000000u); // alpha 1 is visible
    put(img, 3, 0, 0xFF000000u);
    put(img, 5, 2, 0xFF000000u); // touches the right edge
    EXPECT_EQ(img.CreateRegion(0), (std::vector<RegionRect>{{1, 0, 6, 3}}));
    EXPECT_EQ(img.CreateRegion(1), (std::vector<RegionRect>{{1, 0, 4, 1}, {5, 2, 6, 3}}));
    EXPECT_EQ(img.CreateRegion(2), (std::vector<RegionRect>{{1, 0, 2, 1}, {3, 0, 4, 1}, {5, 2, 6, 3}}));
    EXPECT_EQ(img.CreateRegion(2, 10, 20)[0], (RegionRect{11, 20, 12, 21}));
    EXPECT_TRUE(img.CreateRegion(2, INT32_MAX - 5, 0).empty()) << "offset past the 32-bit range";
    EXPECT_TRUE(img.CreateRegion(1, 0, INT32_MAX).empty());
    EXPECT_EQ(img.CreateRegion(0, INT32_MAX - 6, -20)[0], (RegionRect{INT32_MAX - 5, -20, INT32_MAX, -17}));
}

TEST(Effects, WorkedValues) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(4, 1));
    put(img, 0, 0, 0x801E140Au); // B 10, G 20, R 30, A 128
    put(img, 1, 0, 0xFF646464u);
    put(img, 2, 0, 0x80404040u);
    EXPECT_TRUE(img.BlendToColor(0xFF, 0));
    EXPECT_EQ(at(img, 1, 0), 0xFF646464u);
    cImage32 copy;
    auto c = img.CopyImageTo(nullptr);
    ASSERT_TRUE(c->BlendToColor(0xFF, 250));
    EXPECT_EQ(at(*c, 0, 0), 0x80800000u);
    EXPECT_EQ(at(*c, 3, 0), 0u);
    c = img.CopyImageTo(nullptr);
    ASSERT_TRUE(c->BlendToColor(0xFF, 50));
    EXPECT_EQ(at(*c, 1, 0), 0xFFB13232u);
    c = img.CopyImageTo(nullptr);
    ASSERT_TRUE(c->BlendToColor(0xFFFFFF, 50));
    EXPECT_EQ(at(*c, 2, 0), 0x80606060u);

    c = img.CopyImageTo(nullptr);
    ASSERT_TRUE(c->MakeImageInverse());
    EXPECT_EQ(at(*c, 0, 0), 0x80626C76u);
    EXPECT_FALSE(c->MakeGrayScale(-1));
    ASSERT_TRUE(c->MakeGrayScale(42));
    EXPECT_EQ(c->pixelAt(1, 0)[0], c->pixelAt(1, 0)[2]);
    EXPECT_FALSE(c->MakeLighterDarker(0));
    EXPECT_FALSE(c->MakeLighterDarker(101));
    EXPECT_TRUE(c->MakeLighterDarker(-100));
    EXPECT_EQ(at(*c, 1, 0), 0xFF000000u);
}

TEST(Effects, TransparencyCheckerAndShadow) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(3, 1));
    put(img, 0, 0, 0xFFFF00FFu); // opaque magenta
    put(img, 1, 0, 0xFEFE00FEu); // magenta at alpha 254
    put(img, 2, 0, 0xFF00FF00u);
    img.setAlpha(false);
    img.setImageType(ImageTypes::Bitmap);
    ASSERT_TRUE(img.MakeTransparent(0xFF00FF));
    EXPECT_EQ(at(img, 0, 0), 0u);
    EXPECT_EQ(at(img, 1, 0), 0xFEFE00FEu);
    EXPECT_TRUE(img.Alpha());
    EXPECT_EQ(img.ImageType(), ImageTypes::BitmapPremultiplied);
    put(img, 1, 0, 0xFF00FF00u);
    ASSERT_TRUE(img.MakeTransparent(0xFF00FF, true));
    EXPECT_EQ(at(img, 0, 0), 0xFFFF00FFu);
    EXPECT_FALSE(img.Alpha());
    EXPECT_EQ(img.ImageType(), ImageTypes::Bitmap);

    cImage32 board;
    ASSERT_TRUE(board.InitializeDIB(30, 30));
    ASSERT_TRUE(board.CreateCheckerBoard());
    EXPECT_EQ(at(board, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(board, 12, 0), 0xFFC0C0C0u);
    EXPECT_EQ(at(board, 0, 12), 0xFFC0C0C0u);
    EXPECT_EQ(at(board, 29, 29), 0xFFFFFFFFu);
    EXPECT_FALSE(board.Alpha());
    EXPECT_EQ(board.ImageType(), ImageTypes::CheckerBoard);

    cImage32 dot;
    ASSERT_TRUE(dot.InitializeDIB(1, 1));
    put(dot, 0, 0, 0xFF000000u);
    auto shadow = dot.CreateDropShadow(1);
    ASSERT_TRUE(shadow);
    ASSERT_EQ(shadow->Width(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(at(*shadow, x, y), 0x1C151515u);
    EXPECT_EQ(dot.CreateDropShadow(25)->Width(), 21);
    auto same = dot.CreateDropShadow(0);
    EXPECT_EQ(at(*same, 0, 0), 0xFFC0C0C0u);
    cImage32 empty;
    EXPECT_FALSE(empty.RenderDropShadow_JIT(nullptr, 0, 0));
    EXPECT_FALSE(empty.BlendToColor(0));
}

TEST(Software, FullOpacityBlendMatchesTheFormulaForEveryPixel) {
    // The row blend runs sixteen, eight or four pixels at a time and takes shortcuts for eight
    // opaque or eight clear pixels and for pixels on the premultiplied rule; every pixel must still
    // follow d × k ÷ 255 + s, alpha 0 leaves the pixel alone, and a result above 255 keeps the old
    // byte. The source is made of runs of each kind, of every length, at every position.
    const int n = 6000;
    cImage32 src, host;
    ASSERT_TRUE(src.InitializeDIB(n, 1));
    ASSERT_TRUE(host.InitializeDIB(n, 1));
    uint32_t seed = 5;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    for (int i = 0; i < n;) {
        const int kind = static_cast<int>(next() % 5), run = 1 + static_cast<int>(next() % 40);
        for (int j = 0; j < run && i < n; ++j, ++i) {
            uint8_t* s = src.pixelAt(i, 0);
            uint8_t* d = host.pixelAt(i, 0);
            for (int c = 0; c < 4; ++c)
                s[c] = static_cast<uint8_t>(next()), d[c] = static_cast<uint8_t>(next());
            if (kind == 0) s[3] = 255; // opaque, any colour
            if (kind == 1) s[3] = 0;   // clear, the colour bytes left over
            if (kind == 2)             // translucent on the premultiplied rule
                for (int c = 0; c < 3; ++c)
                    s[c] = static_cast<uint8_t>(s[c] % (s[3] + 1u));
            if (kind == 3 && i % 3 == 0) s[3] = 255; // a mix of everything
            if (kind == 3 && i % 5 == 0) s[3] = 0;
            // kind 4: random bytes, mostly off the rule
        }
    }
    const Bytes before(host.BitsPointer(), host.BitsPointer() + n * 4);
    for (int offset : {0, 1, 5, 13}) {
        std::memcpy(host.BitsPointer(), before.data(), before.size());
        PixelBlock none;
        ASSERT_TRUE(
            BlendToDestination(src, nullptr, none, offset, 0, offset, 0, n - offset, 1, 255, &host, -1, 0));
        for (int i = 0; i < n; ++i) {
            const uint8_t* s = src.pixelAt(i, 0);
            const int a = s[3];
            for (int c = 0; c < 4; ++c) {
                const int d = before[static_cast<size_t>(i) * 4 + c];
                int expect = d;
                if (i < offset)
                    expect = d;
                else if (a == 255)
                    expect = s[c];
                else if (a != 0 && d * (255 - a) / 255 + s[c] <= 255)
                    expect = d * (255 - a) / 255 + s[c];
                ASSERT_EQ(host.pixelAt(i, 0)[c], expect)
                    << "pixel " << i << " byte " << c << " from " << offset;
            }
        }
    }
}

// The bilinear scaler against its definition evaluated exactly: output column x samples the source at
// SrcX + (x + ox) × srcWidth / fullWidth, row y at b + (y + oy) × srcHeight / fullHeight; each byte is
// the floor of the weighted mean of the two columns and two rows around the sample, a column or row
// without a neighbour inside the rectangle (or outside the source) taken alone. Here the weights are
// kept as whole numbers over fullWidth × fullHeight, never reduced, never rounded.
__extension__ typedef unsigned __int128 Wide;

Bytes exactBilinear(const cImage32& img, int64_t srcX, int64_t srcY, int64_t sw, int64_t sh, int64_t fullW,
                    int64_t fullH, int64_t ox, int64_t oy, int32_t W, int32_t H) {
    const int64_t iw = img.Width(), ih = img.Height();
    const int64_t b = ih - sh - srcY;
    Bytes out(static_cast<size_t>(W) * H * 4);
    auto sample = [](int64_t pos, int64_t first, int64_t span, int64_t full, int64_t limit, int64_t& idx,
                     int64_t& rem) {
        const int64_t num = pos * span;
        int64_t whole = num / full;
        if (num % full != 0 && num < 0) --whole;
        idx = first + whole;
        rem = num - whole * full;
        if (idx < 0 || idx >= limit) idx = std::clamp<int64_t>(idx, 0, limit - 1), rem = 0;
        if (!(idx < first + span - 1 && idx + 1 < limit)) rem = 0;
    };
    for (int32_t y = 0; y < H; ++y) {
        int64_t yi, ry;
        sample(y + oy, b, sh, fullH, ih, yi, ry);
        for (int32_t x = 0; x < W; ++x) {
            int64_t xi, rx;
            sample(x + ox, srcX, sw, fullW, iw, xi, rx);
            for (int k = 0; k < 4; ++k) {
                Wide n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int64_t wx = dx ? rx : fullW - rx, wy = dy ? ry : fullH - ry;
                        if (wx == 0 || wy == 0) continue;
                        const uint8_t v = img.BitsPointer()[((yi + dy) * iw + xi + dx) * 4 + k];
                        n += static_cast<Wide>(wx) * static_cast<Wide>(wy) * v;
                    }
                out[(static_cast<size_t>(y) * W + x) * 4 + k] =
                    static_cast<uint8_t>(n / (static_cast<Wide>(fullW) * fullH));
            }
        }
    }
    return out;
}

TEST(Software, BilinearBytesAreTheExactWeightedMean) {
    struct Case {
        int32_t iw, ih;         // source image
        int32_t sx, sy, sw, sh; // rectangle (0 sizes: the whole image)
        int32_t dx, dy, dw, dh; // destination offset and size (negative offset: clipped)
        bool target;            // into a target image of dw × dh (dx, dy: sampling offset)
    };
    const Case cases[] = {
        {64, 48, 0, 0, 0, 0, 0, 0, 81, 61, false},                 // up, ratios as 2048 to 2600
        {203, 97, 0, 0, 0, 0, 0, 0, 99, 47, false},                // down, coprime sizes
        {40, 30, 0, 0, 0, 0, 0, 0, 20, 15, false},                 // 2:1, every sample on a pixel
        {37, 5, 0, 0, 0, 0, 0, 0, 113, 5, false},                  // width only: rows taken alone
        {50, 50, 7, 3, 31, 29, 0, 0, 70, 41, false},               // a rectangle inside the picture
        {61, 33, 0, 0, 0, 0, -13, -7, 150, 90, false},             // clipped at the left and top
        {45, 45, 0, 0, 0, 0, 0, 0, 67, 67, true},                  // into a target image
        {45, 45, 0, 0, 0, 0, 3, 2, 67, 67, true},                  // into a target, sampling offset
        {1021, 1019, 0, 0, 0, 0, -4000, -4000, 4093, 4091, false}, // a denominator above 2^23
        {5, 3, 0, 0, 0, 0, 0, -39990, 17, 40001, false},           // row weights above 2^15
        {2, 1, 0, 0, 0, 0, 0, 0, 4, 1, false},                     // A, B widened to 4
        {1, 1, 0, 0, 0, 0, 0, 0, 9, 7, false},                     // a single pixel
    };
    uint32_t seed = 11;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    for (const Case& c : cases) {
        cImage32 img;
        ASSERT_TRUE(img.InitializeDIB(c.iw, c.ih));
        for (int32_t i = 0; i < c.iw * c.ih; ++i) {
            uint8_t* p = img.BitsPointer() + static_cast<size_t>(i) * 4;
            const uint8_t a = i % 5 == 0 ? 255 : static_cast<uint8_t>(next());
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>(next() % (a + 1u));
            p[3] = a;
        }
        const int32_t sw = c.sw ? c.sw : c.iw, sh = c.sh ? c.sh : c.ih;
        const int32_t W = c.target ? c.dw : c.dw + std::min(c.dx, 0);
        const int32_t H = c.target ? c.dh : c.dh + std::min(c.dy, 0);
        const Bytes expected = exactBilinear(img, c.sx, c.sy, sw, sh, c.dw, c.dh,
                                             c.target ? c.dx : -std::min(c.dx, 0), c.target ? c.dy : 0, W, H);
        for (bool portable : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " to " << c.dw << "x" << c.dh << " at "
                                            << c.dx << "," << c.dy << (portable ? " portable" : ""));
            SetBilinearPortableOnly(portable);
            PixelBlock in, out;
            float light = 0;
            int32_t dw = c.dw, dh = c.dh;
            Bytes got;
            if (c.target) {
                cImage32 target;
                ASSERT_TRUE(target.InitializeDIB(c.dw, c.dh));
                ASSERT_TRUE(ResamplePixels(img, true, out, in, &target, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy,
                                           dw, dh, light));
                got.assign(target.BitsPointer(), target.BitsPointer() + target.pixels().size());
            } else {
                ASSERT_TRUE(ResamplePixels(img, true, out, in, nullptr, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy,
                                           dw, dh, light));
                EXPECT_EQ(dw, W);
                EXPECT_EQ(dh, H);
                got = out.bytes;
            }
            ASSERT_EQ(got.size(), expected.size());
            size_t wrong = 0, first = got.size();
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != expected[i]) ++wrong, first = std::min(first, i);
            EXPECT_EQ(wrong, 0u) << "first at pixel " << first / 4 << " byte " << first % 4;
        }
        SetBilinearPortableOnly(false);
    }
}

// A fresh copy made by the scaler holds exactly the scaled pixels, the same as a copy into an image
// that was cleared first: no byte is left as the allocator gave it.
TEST(PixelAccess, ScaledCopyWritesEveryPixel) {
    cImage32 src = grid(300, 200);
    src.setHighQualityInterpolation(true);
    for (int i = 0; i < 4; ++i) { // the allocator hands back the last copy's memory, scribbled over
        auto copy = src.CopyImageTo(nullptr, 517, 345);
        ASSERT_TRUE(copy && copy->Handle());
        cImage32 cleared;
        ASSERT_TRUE(cleared.InitializeDIB(517, 345));
        src.CopyImageTo(&cleared, 517, 345);
        EXPECT_TRUE(std::equal(copy->pixels().begin(), copy->pixels().end(), cleared.pixels().begin()));
        std::memset(copy->BitsPointer(), 0xA5, copy->pixels().size());
    }
}

// Every row is handed out exactly once, also when two threads call at once and when the work itself
// calls again (those run on the calling thread).
TEST(RowWorkers, EveryRowOnceWhateverTheCallers) {
    auto check = [](int32_t count, int32_t minRows) {
        std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
        ForEachRowBand(count, minRows, [&](int32_t y0, int32_t y1) {
            ASSERT_LT(y0, y1);
            for (int32_t y = y0; y < y1; ++y)
                seen[static_cast<size_t>(y)].fetch_add(1);
            std::atomic<int> inner{0};
            ForEachRowBand(3, 1, [&](int32_t a, int32_t b) { inner += b - a; });
            EXPECT_EQ(inner.load(), 3);
        });
        for (int32_t y = 0; y < count; ++y)
            ASSERT_EQ(seen[static_cast<size_t>(y)].load(), 1) << "row " << y << " of " << count;
    };
    // As many threads as the hardware has, however busy the machine is at the moment.
    SetRowWorkerLimit(0);
    EXPECT_EQ(RowWorkerThreads(), std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16));
    SetRowWorkerLimit(4);
    for (int32_t count : {0, 1, 7, 64, 1000, 4099})
        check(count, 3);
    std::thread other([&] {
        for (int i = 0; i < 50; ++i)
            check(997, 1);
    });
    for (int i = 0; i < 50; ++i)
        check(1003, 2);
    other.join();
    SetRowWorkerLimit(0);
}

// Scaling and blending on the worker threads give the bytes one thread gives.
TEST(Software, WorkerThreadsGiveTheSameBytes) {
    // Large enough that both the scaler's output and the blend make several bands of rows.
    constexpr int kW = 2100, kH = 1000;
    cImage32 src, host;
    ASSERT_TRUE(src.InitializeDIB(kW, kH));
    ASSERT_TRUE(host.InitializeDIB(kW, kH));
    uint32_t seed = 9;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint8_t a = (x / 50) % 3 == 0 ? 255 : static_cast<uint8_t>(seed >> 24);
            uint8_t* p = src.pixelAt(x, y);
            p[0] = static_cast<uint8_t>(x * a / kW), p[1] = static_cast<uint8_t>(y * a / kH);
            p[2] = static_cast<uint8_t>((seed >> 8) % (a + 1u)), p[3] = a;
            std::memcpy(host.pixelAt(x, y), &seed, 4);
        }
    src.setAlpha(true);
    auto run = [&](int threads, Bytes& scaled, Bytes& blended) {
        SetRowWorkerLimit(threads);
        PixelBlock in, out;
        float light = 0;
        int32_t dw = 1000, dh = 700;
        ASSERT_TRUE(ResamplePixels(src, true, out, in, nullptr, 3, 5, kW - 10, kH - 20, 0, 0, dw, dh, light));
        scaled = out.bytes;
        cImage32 target;
        ASSERT_TRUE(target.InitializeDIB(host.Width(), host.Height()));
        std::memcpy(target.BitsPointer(), host.BitsPointer(), size_t{kW} * kH * 4);
        PixelBlock none;
        ASSERT_TRUE(BlendToDestination(src, nullptr, none, 0, 0, 0, 0, kW, kH, 255, &target, -1, 0));
        blended.assign(target.BitsPointer(), target.BitsPointer() + size_t{kW} * kH * 4);
        SetRowWorkerLimit(0);
    };
    Bytes scaledOne, blendedOne, scaledAll, blendedAll;
    run(1, scaledOne, blendedOne);
    run(4, scaledAll, blendedAll);
    EXPECT_EQ(scaledOne, scaledAll);
    EXPECT_EQ(blendedOne, blendedAll);
    // Whole rows go as one run; two halves, row by row, give the same bytes.
    cImage32 halves;
    ASSERT_TRUE(halves.InitializeDIB(kW, kH));
    std::memcpy(halves.BitsPointer(), host.BitsPointer(), size_t{kW} * kH * 4);
    PixelBlock none;
    ASSERT_TRUE(BlendToDestination(src, nullptr, none, 0, 0, 0, 0, kW / 2, kH, 255, &halves, -1, 0));
    ASSERT_TRUE(
        BlendToDestination(src, nullptr, none, kW / 2, 0, kW / 2, 0, kW / 2, kH, 255, &halves, -1, 0));
    EXPECT_EQ(Bytes(halves.BitsPointer(), halves.BitsPointer() + size_t{kW} * kH * 4), blendedOne);
}

TEST(Extremes, ArgumentsOutOfRangeFailCleanly) {
    cImage32 img = grid(4, 4);
    cImage32 host;
    ASSERT_TRUE(host.InitializeDIB(8, 8));
    const int32_t big = 2147483647, small = -2147483647 - 1;
    struct Case {
        int32_t dx, dy, dw, dh, sx, sy, sw, sh;
    };
    for (const Case c : {Case{0, 0, big, big, 0, 0, 0, 0}, Case{0, 0, small, 4, 0, 0, 0, 0},
                         Case{0, 0, 4, 4, 0, 0, small, 0}, Case{small, small, 0, 0, 0, 0, 0, 0},
                         Case{0, 0, 100000, 100000, 0, 0, 0, 0}, Case{0, 0, 4, 4, big, big, 0, 0},
                         Case{0, 0, 0, 0, -5, -5, 0, 0}, Case{-3, -3, -4, -4, 1, 1, 2, 2}}) {
        for (bool hq : {false, true}) {
            img.setHighQualityInterpolation(hq);
            img.Render(nullptr, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, 100, true, true, &host);
            img.Render(nullptr, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, 60, true, true, &host, 1, 30,
                       45);
        }
    }
    EXPECT_FALSE(img.Render(nullptr, 0, 0, 100000, 100000, 0, 0, 0, 0, 100, true, true, &host));
    int32_t w = 0, h = 0;
    img.ScaleImage(big, big, w, h, 0);
    EXPECT_EQ(w, big);
    img.ScaleImage(0, 0, w, h, 0);
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(img.Resize(small, 4));
    EXPECT_FALSE(img.CopyImageTo(nullptr, big, 2)->Handle());
    EXPECT_FALSE(img.CopyImageTo(nullptr, small, 2));
    std::vector<uint8_t> out;
    EXPECT_FALSE(img.GetDIBbits(out, true, true, true, true, 4, 0));
    EXPECT_TRUE(img.GetDIBbits(out, true, true, true, true, 0, 0, big, big));
    EXPECT_EQ(out.size(), 64u);
    EXPECT_FALSE(img.SetDIBbits(out, true, true, true, true, small, 0));
    EXPECT_TRUE(img.CreateCheckerBoard(big));
    EXPECT_TRUE(img.CreateCheckerBoard(small));
    EXPECT_EQ(img.CreateDropShadow(big)->Width(), 24);
    EXPECT_EQ(img.SetPixel(big, small, 0), 0u);
}
