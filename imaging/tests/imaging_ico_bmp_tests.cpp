// The ICO/CUR and BMP readers on hand-made files.
#include "TestImages.h"

#include "imaging/BmpReader.h"
#include "imaging/IcoReader.h"
#include "imaging/ZlibBinding.h"
#include "imaging/cImage32.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imaging;
using namespace imaging::test;

namespace {

// Copying the four bytes avoids an unaligned or aliased read. On a little-endian machine blue
// lands in the low byte, so expected values read as 0xAARRGGBB.
uint32_t pixel(cImage32& img, int x, int y) {
    uint32_t v;
    std::memcpy(&v, img.pixelAt(x, y), 4);
    return v;
}

// The length handed over is what remains after the offset, so a file embedded behind other bytes
// is read to its end and no further.
bool loadBmp(const Bytes& b, cImage32& img, int64_t offset = 0) {
    return cBmpReader().LoadStream(b, img, offset, static_cast<int64_t>(b.size()) - offset);
}

// w x h BGRA pixels (bottom-up) with a pattern, alpha given.
Bytes pattern(int w, int h, uint8_t alpha, int seed = 0) {
    // Colours depend only on the storage index i and wrap at 256. With seed 0 the first pixel is
    // black; a seed shifts all three channels so that scaling of the first pixel can be seen.
    Bytes px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size() / 4; ++i) {
        px[4 * i] = static_cast<uint8_t>(i * 3 + seed);
        px[4 * i + 1] = static_cast<uint8_t>(i * 5 + seed);
        px[4 * i + 2] = static_cast<uint8_t>(i * 7 + seed);
        px[4 * i + 3] = alpha;
    }
    return px;
}

IcoEntry bitmapEntry(int w, int h, int bits, uint8_t alpha = 255, int seed = 0) {
    // One mask byte per pixel, all zero, so no pixel of these entries is masked out.
    Bytes mask(static_cast<size_t>(w) * h, 0);
    return {w, h, bits, icoBitmapEntry(w, h, bits, pattern(w, h, alpha, seed), mask)};
}

// Returns the 1-based number of the entry the reader settled on. The load is checked with EXPECT
// because ASSERT cannot be used in a function that returns a value.
int pick(const Bytes& ico, int w, int h, int depth) {
    cIcoReader r;
    cImage32 img;
    int64_t len = 0;
    EXPECT_TRUE(r.LoadStream(ico, w, h, &img, 0, len, depth, 0));
    return r.pickedEntry();
}

} // namespace

// The kind is judged from the pixels: alpha that is 0 or 255 throughout gives an opaque bitmap,
// partial alpha with a colour above it is straight (6), and partial alpha with no colour above it
// is already premultiplied (7).
TEST(BmpReader, ThirtyTwoBitAlphaKinds) {
    struct Case {
        uint8_t alpha;
        bool premultiplied;
        int32_t type;
        bool alphaFlag;
    };
    for (const Case c : {Case{0, false, 1, false}, Case{255, false, 1, false}, Case{128, false, 6, true},
                         Case{128, true, 7, true}}) {
        Bytes rows = pattern(3, 2, c.alpha);
        // i counts bytes, so red runs from 200 to 220. That is above alpha 128, which
        // premultiplied data can't have.
        for (size_t i = 0; i < rows.size(); i += 4)
            rows[i + 2] = static_cast<uint8_t>(200 + i); // red above alpha
        // Scaling brings every channel down to 128 or less, for example 200 * 128 / 255 = 100, so
        // the same pixels now pass as premultiplied.
        if (c.premultiplied)
            for (size_t i = 0; i < rows.size(); i += 4)
                for (int k = 0; k < 3; ++k)
                    rows[i + k] = static_cast<uint8_t>(rows[i + k] * c.alpha / 255);
        cImage32 img;
        ASSERT_TRUE(loadBmp(bmpFile(3, 2, 32, 0, {}, rows), img));
        EXPECT_EQ(img.ImageType(), c.type);
        EXPECT_EQ(img.Alpha(), c.alphaFlag);
        for (size_t i = 0; i < rows.size(); i += 4) {
            // Both sides are bottom-up and 32-bit rows need no padding, so one byte index serves
            // the file rows and the image memory.
            const uint8_t* p = img.BitsPointer() + i;
            if (c.type == 1) {
                EXPECT_EQ(p[3], 255);
                EXPECT_EQ(p[2], rows[i + 2]);
            } else if (c.type == 6) {
                EXPECT_EQ(p[2], rows[i + 2] * 128 / 255);
            } else {
                // Premultiplied input must come through unchanged; a second scaling would turn 100
                // into 50.
                EXPECT_EQ(p[2], rows[i + 2]);
            }
        }
    }
}

TEST(BmpReader, TopDownAndOffset) {
    const Bytes rows = pattern(2, 3, 255); // as stored: first stored row is the top here
    // The negative height marks the rows as top-down. Read bottom-up, (0, 0) would be stored pixel
    // 4 with bytes 12, 20, 28 instead of the black pixel 0.
    Bytes file = bmpFile(2, -3, 32, 0, {}, rows);
    Bytes padded(100, 0xEE);
    padded.insert(padded.end(), file.begin(), file.end());
    cImage32 img;
    // Positions inside the file have to be counted from byte 100, not from the start of the
    // buffer.
    ASSERT_TRUE(loadBmp(padded, img, 100));
    uint32_t first;
    std::memcpy(&first, rows.data(), 4);
    EXPECT_EQ(pixel(img, 0, 0), first | 0xFF000000u);
}

TEST(BmpReader, OtherDepthsDecodeOpaque) {
    cImage32 img;
    // 24 bits, width 1: rows padded to 4 bytes.
    ASSERT_TRUE(loadBmp(bmpFile(1, 2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}), img));
    EXPECT_EQ(img.ImageType(), ImageTypes::Bitmap);
    EXPECT_FALSE(img.Alpha());
    EXPECT_EQ(pixel(img, 0, 1), 0xFF030201u); // bottom row first in the file
    EXPECT_EQ(pixel(img, 0, 0), 0xFF060504u);
    // 8 bits with a palette.
    const Bytes pal = {10, 20, 30, 0, 40, 50, 60, 0};
    ASSERT_TRUE(loadBmp(bmpFile(2, 1, 8, 0, pal, {1, 0, 0, 0}), img));
    // Index 1 selects the palette bytes 40, 50, 60 in B, G, R order, which is 0x3C3228. The two
    // trailing zeros in the row are padding.
    EXPECT_EQ(pixel(img, 0, 0), 0xFF3C3228u);
    EXPECT_EQ(pixel(img, 1, 0), 0xFF1E140Au);
    // 1 bit and 4 bits: the first pixel in the high bits.
    ASSERT_TRUE(loadBmp(bmpFile(3, 1, 1, 0, pal, {0x40, 0, 0, 0}), img));
    // 0x40 is binary 0100 0000, so the three pixels are 0, 1, 0.
    EXPECT_EQ(pixel(img, 0, 0), 0xFF1E140Au);
    EXPECT_EQ(pixel(img, 1, 0), 0xFF3C3228u);
    ASSERT_TRUE(loadBmp(bmpFile(2, 1, 4, 0, pal, {0x10, 0, 0, 0}), img));
    EXPECT_EQ(pixel(img, 0, 0), 0xFF3C3228u);
    // 16 bits 5-5-5: 0x7FFF is white; 0x001F pure blue.
    ASSERT_TRUE(loadBmp(bmpFile(2, 1, 16, 0, {}, {0xFF, 0x7F, 0x1F, 0x00}), img));
    EXPECT_EQ(pixel(img, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(img, 1, 0), 0xFF0000FFu);
    // 16 bits 5-6-5 bit fields.
    const Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    ASSERT_TRUE(loadBmp(bmpFile(1, 1, 16, 3, {}, {0xE0, 0x07, 0, 0}, masks565), img));
    // 0x07E0 fills the six green bits, and a full field of 63 has to widen to 255.
    EXPECT_EQ(pixel(img, 0, 0), 0xFF00FF00u);
    // 32 bits with bit fields: opaque even when the fourth byte holds something.
    const Bytes masks32 = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    ASSERT_TRUE(loadBmp(bmpFile(1, 1, 32, 3, {}, {1, 2, 3, 9}, masks32), img));
    EXPECT_EQ(pixel(img, 0, 0), 0xFF030201u);
    EXPECT_EQ(img.ImageType(), ImageTypes::Bitmap);
    // RLE8: a run of 3 of index 1, end of line, two literal pixels 0 1, end of bitmap.
    ASSERT_TRUE(loadBmp(bmpFile(3, 2, 8, 1, pal, {3, 1, 0, 0, 0, 3, 0, 1, 1, 0, 0, 1}), img));
    // RLE rows also start at the bottom, so the run fills y = 1. The pair 0, 3 then opens three
    // literal indices 0, 1, 1, followed by a pad byte that keeps the data at an even length.
    EXPECT_EQ(pixel(img, 2, 1), 0xFF3C3228u);
    EXPECT_EQ(pixel(img, 0, 0), 0xFF1E140Au);
    EXPECT_EQ(pixel(img, 1, 0), 0xFF3C3228u);
    // RLE4: a run of 3 alternating 1, 0, 1.
    ASSERT_TRUE(loadBmp(bmpFile(3, 1, 4, 2, pal, {3, 0x10, 0, 1}), img));
    EXPECT_EQ(pixel(img, 0, 0), 0xFF3C3228u);
    EXPECT_EQ(pixel(img, 1, 0), 0xFF1E140Au);
}

TEST(BmpReader, RefusedHeaders) {
    cImage32 img;
    EXPECT_FALSE(loadBmp(bmpFile(0, 2, 32, 0, {}, Bytes(8, 0)), img));
    // More rows claimed than held: not copied; the picture loader has nothing to go on either.
    EXPECT_FALSE(loadBmp(bmpFile(4, 100, 32, 0, {}, Bytes(64, 0)), img));
    // A refused file leaves the image without a bitmap.
    EXPECT_EQ(img.Handle(), 0u);
    // The rows would take 90000 * 30000 = 2.7 billion bytes, more than a signed 32-bit size can
    // hold, while the file carries 64.
    EXPECT_FALSE(loadBmp(bmpFile(30000, 30000, 24, 0, {}, Bytes(64, 0)), img));
    const Bytes good = bmpFile(2, 2, 24, 0, {}, Bytes(16, 7));
    // Every proper prefix is refused, including one that lacks just the last pixel byte.
    for (size_t n = 0; n < good.size(); ++n) {
        cImage32 cut;
        Bytes c(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_FALSE(loadBmp(c, cut));
    }
}

TEST(IcoReader, BestEntry) {
    const Bytes three =
        icoFile(1, {bitmapEntry(16, 16, 32), bitmapEntry(32, 32, 32), bitmapEntry(48, 48, 32)});
    EXPECT_EQ(pick(three, 32, 32, 32), 2);
    // 40 is equally far from 32 and 48, and the larger entry wins.
    EXPECT_EQ(pick(three, 40, 40, 32), 3);
    EXPECT_EQ(pick(icoFile(1, {bitmapEntry(16, 16, 32), bitmapEntry(32, 32, 32)}), 64, 64, 32), 2);
    // Size counts before depth: the 8-bit entry of the exact size beats the 32-bit one that is
    // larger.
    EXPECT_EQ(pick(icoFile(1, {bitmapEntry(32, 32, 8), bitmapEntry(48, 48, 32)}), 32, 32, 32), 1);
    // Sizes below 1 mean 32.
    EXPECT_EQ(pick(three, 0, 0, 32), 2);
}

TEST(IcoReader, BitmapEntriesAndMasks) {
    // 8-bit entry with a mask: masked pixels clear, others opaque; icon type 3, cursor type 5.
    Bytes mask(4 * 2, 0);
    // Masks pixel 1 of the first stored row, which is the bottom row and so y = 1 in the image.
    mask[1] = 1;
    const Bytes px = pattern(4, 2, 255);
    const Bytes entry = icoBitmapEntry(4, 2, 8, px, mask);
    for (uint16_t type : {uint16_t{1}, uint16_t{2}}) {
        cImage32 img;
        int64_t len = 0;
        cIcoReader r;
        ASSERT_TRUE(r.LoadStream(icoFile(type, {{4, 2, 8, entry}}), 4, 2, &img, 0, len, 32, 0));
        ASSERT_EQ(img.Width(), 4);
        ASSERT_EQ(img.Height(), 2);
        EXPECT_EQ(img.ImageType(), type == 1 ? ImageTypes::Icon : ImageTypes::Cursor);
        EXPECT_TRUE(img.Alpha());
        EXPECT_EQ(pixel(img, 1, 1), 0u); // memory row 0 is the bottom row
        uint32_t expected;
        std::memcpy(&expected, px.data(), 4);
        EXPECT_EQ(pixel(img, 0, 1), expected | 0xFF000000u);
    }
    // 32-bit entries: their own alpha, premultiplied; all-zero alpha is fully transparent.
    for (uint8_t alpha : {uint8_t{0}, uint8_t{128}}) {
        cImage32 img;
        int64_t len = 0;
        cIcoReader r;
        ASSERT_TRUE(r.LoadStream(icoFile(2, {bitmapEntry(32, 16, 32, alpha, 3)}), 0, 0, &img, 0, len, 32, 0));
        EXPECT_EQ(img.Width(), 32);
        EXPECT_EQ(img.Height(), 16);
        EXPECT_EQ(img.ImageType(), ImageTypes::CursorAlpha);
        const Bytes p = pattern(32, 16, alpha, 3);
        // Unlike a 32-bit BMP, where alpha 0 throughout is taken as opaque, an icon entry keeps
        // its zero alpha.
        EXPECT_EQ(img.BitsPointer()[3], alpha);
        // Seed 3 makes the first red 3, so alpha 128 gives 3 * 128 / 255 = 1 and alpha 0 gives 0.
        EXPECT_EQ(img.BitsPointer()[2], p[2] * alpha / 255);
    }
}

TEST(IcoReader, DirectoryRules) {
    IcoEntry zero = bitmapEntry(16, 16, 8);
    zero.data = icoBitmapEntry(16, 16, 8, pattern(16, 16, 255), Bytes(256, 0), true);
    zero.dirBitCount = 0;
    cIcoReader r;
    int64_t len = 0;
    cImage32 img;
    // Neither the bitmap header nor the directory gives a depth here, so the entry can't be
    // decoded.
    EXPECT_FALSE(r.LoadStream(icoFile(1, {zero}), 0, 0, &img, 0, len, 32, 0));
    // Depth only in the directory is used when the header holds 0.
    zero.dirBitCount = 8;
    len = 0;
    EXPECT_TRUE(r.LoadStream(icoFile(1, {zero}), 0, 0, &img, 0, len, 32, 0));
    EXPECT_NE(img.Handle(), 0u);
    // Listing without an image object.
    len = 0;
    const Bytes two = icoFile(1, {bitmapEntry(16, 16, 4), bitmapEntry(24, 24, 24)});
    ASSERT_TRUE(r.LoadStream(two, 0, 0, nullptr, 0, len, 32, 0));
    // The length goes in as 0 and comes back as the size of the whole file, which is why it is
    // reset before each further load.
    EXPECT_EQ(len, static_cast<int64_t>(two.size()));
    EXPECT_EQ(r.IconCount(), 2);
    EXPECT_EQ(r.Width(2), 24);
    EXPECT_EQ(r.bitDepth(1), 4);
    EXPECT_FALSE(r.IsIconPNG(1));
    EXPECT_EQ(r.ColorCount(1), 16);
    // Bad headers, counts and sizes.
    Bytes bad = two;
    // Byte 2 is the low byte of the type field, where 1 means icon and 2 cursor.
    bad[2] = 3;
    len = 0;
    EXPECT_FALSE(r.LoadStream(bad, 0, 0, &img, 0, len, 32, 0));
    bad = two;
    // Byte 4 is the low byte of the entry count. A directory of 200 entries would take 6 + 200 *
    // 16 = 3206 bytes, but only two were written.
    bad[4] = 200;
    len = 0;
    EXPECT_FALSE(r.LoadStream(bad, 0, 0, &img, 0, len, 32, 0));
    // The result of each cut is left unchecked, since the point is that reading ends without a
    // crash. A new reader and image each time keep one cut from affecting the next.
    for (size_t n = 0; n < two.size(); ++n) {
        Bytes cut(two.begin(), two.begin() + static_cast<long>(n));
        cIcoReader rr;
        cImage32 im;
        int64_t l = 0;
        rr.LoadStream(cut, 0, 0, &im, 0, l, 32, 0);
    }
}

TEST(IcoReader, ShortColourTable) {
    // A 4-bit 2 x 1 entry whose table holds only its two colours: the rows follow the short table.
    Bytes data(40, 0);
    // A 40-byte header: width 2, height 2 because it counts the colour and mask rows together, one
    // plane, 4 bits, and 2 colours used at offset 32.
    data[0] = 40, data[4] = 2, data[8] = 2, data[12] = 1, data[14] = 4, data[32] = 2;
    data.insert(data.end(), {10, 20, 30, 0, 40, 50, 60, 0}); // table: 2 entries
    data.insert(data.end(), {0x10, 0, 0, 0});                // colour row: pixels 1, 0
    data.insert(data.end(), {0, 0, 0, 0});                   // mask row
    cIcoReader r;
    cImage32 img;
    int64_t len = 0;
    // A full 16-entry table would take 64 bytes and put the pixels beyond the end of this 56-byte
    // entry.
    ASSERT_TRUE(r.LoadStream(icoFile(1, {{2, 1, 4, data}}), 0, 0, &img, 0, len, 32, 0));
    EXPECT_EQ(r.ColorCount(1), 2);
    EXPECT_EQ(pixel(img, 0, 0), 0xFF3C3228u);
    EXPECT_EQ(pixel(img, 1, 0), 0xFF1E140Au);
}

TEST(IcoReader, PngEntryOf256) {
    // A 256 x 256 grey PNG entry stored with width and height bytes 0.
    ZlibBinding z;
    ASSERT_TRUE(z.bind());
    Bytes raw;
    for (int y = 0; y < 256; ++y) {
        // Each PNG row starts with a filter byte; 0 means the row is stored unfiltered.
        raw.push_back(0);
        for (int x = 0; x < 256; ++x)
            raw.push_back(static_cast<uint8_t>(x));
    }
    uint64_t clen = ZlibBinding::compressBound(raw.size());
    Bytes packed(clen);
    ASSERT_TRUE(z.compress(packed.data(), clen, raw.data(), raw.size(), 9));
    // compress takes the room in clen and leaves the packed size there, so the spare bytes are cut
    // off before the data goes into a chunk.
    packed.resize(clen);
    Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Writes one PNG chunk: big-endian length, type, data and CRC. The length counts the data
    // alone, while the CRC covers type and data.
    auto chunk = [&](const char* type, const Bytes& data) {
        const uint32_t n = static_cast<uint32_t>(data.size());
        for (int i = 0; i < 4; ++i)
            png.push_back(static_cast<uint8_t>(n >> (24 - 8 * i)));
        Bytes td(type, type + 4);
        td.insert(td.end(), data.begin(), data.end());
        png.insert(png.end(), td.begin(), td.end());
        const uint32_t crc = z.crc32(td);
        for (int i = 0; i < 4; ++i)
            png.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
    };
    // Width and height 256 as big-endian 0, 0, 1, 0, then 8 bits per sample and colour type 0 for
    // grey.
    chunk("IHDR", {0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0});
    chunk("IDAT", packed);
    chunk("IEND", {});
    IcoEntry e{256, 256, 0, png, 0};
    cIcoReader r;
    cImage32 img;
    int64_t len = 0;
    ASSERT_TRUE(r.LoadStream(icoFile(1, {bitmapEntry(16, 16, 32), e}), 256, 256, &img, 0, len, 8, 0));
    EXPECT_TRUE(r.IsIconPNG(2));
    // The entry was given no depth of its own, so the 8 comes from the PNG header.
    EXPECT_EQ(r.bitDepth(2), 8);
    EXPECT_EQ(r.pickedEntry(), 2);
    ASSERT_EQ(img.Width(), 256);
    EXPECT_EQ(img.ImageType(), ImageTypes::IconPng);
    // Grey equals x in every row, and 200 is 0xC8.
    EXPECT_EQ(pixel(img, 200, 3), 0xFFC8C8C8u);
}
