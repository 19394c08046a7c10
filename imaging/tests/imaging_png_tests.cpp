// The PNG reader against libpng on every colour type, depth and interlace mode, its worked values,
// and its behaviour on damaged input.
#include "TestImages.h"

#include "imaging/Crc32.h"
#include "imaging/PngReader.h"
#include "imaging/PngRows.h"
#include "imaging/ZlibBinding.h"
#include "imaging/cImage32.h"

#include <gtest/gtest.h>

#ifdef IMAGING_HAVE_REFERENCES
#include <png.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace imaging;
using namespace imaging::test;

namespace {

// One chunk as buildPng writes it. Tests fill it by position, so {"IDAT", data, true} spoils the
// CRC and {"IDAT", data, false, true} stores a zero one; reordering the fields would silently
// change what those tests check.
struct Chunk {
    std::string type;
    Bytes data;
    bool badCrc = false;
    bool zeroCrc = false;
};

// Makes the body of an IDAT chunk. The input must already carry the filter byte in front of each
// row, as nothing here adds it. len goes in as the room in the buffer and comes back as the bytes
// written, hence the resize after the call.
Bytes zlibCompress(const Bytes& raw) {
    ZlibBinding z;
    EXPECT_TRUE(z.bind());
    uint64_t len = ZlibBinding::compressBound(raw.size());
    Bytes out(len);
    EXPECT_TRUE(z.compress(out.data(), len, raw.data(), raw.size(), 9));
    out.resize(len);
    return out;
}

// Builds the 13 bytes of an IHDR: width, height, depth, colour type and interlace method. Bytes 10
// and 11, the compression and filter methods, stay 0, the one value PNG defines for each. Nothing
// is checked, so that tests can also ask for headers a reader must refuse.
Bytes ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace = 0) {
    Bytes d(13, 0);
    // PNG stores numbers with the high byte first: a width of 8192 (0x2000) becomes 0, 0, 0x20, 0.
    for (int i = 0; i < 4; ++i)
        d[i] = static_cast<uint8_t>(w >> (24 - 8 * i)), d[4 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    d[8] = depth;
    d[9] = colour;
    d[12] = interlace;
    return d;
}

// Writes the signature and then the chunks exactly in the order given. It adds no IEND and
// enforces no order, which lets tests leave chunks out or place one after the end.
Bytes buildPng(const std::vector<Chunk>& chunks) {
    Bytes out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    for (const auto& c : chunks) {
        const uint32_t len = static_cast<uint32_t>(c.data.size());
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(len >> (24 - 8 * i)));
        // The CRC covers the type and the data but not the length, so these two are gathered in
        // one buffer first.
        Bytes td(c.type.begin(), c.type.end());
        td.insert(td.end(), c.data.begin(), c.data.end());
        out.insert(out.end(), td.begin(), td.end());
        uint32_t crc = Crc32(0, td);
        // XOR with a nonzero value gives a CRC that is sure to differ from the right one.
        if (c.badCrc) crc ^= 0x1234;
        // Comes after badCrc, so a chunk with both flags set ends up with a stored CRC of 0.
        if (c.zeroCrc) crc = 0;
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
    }
    return out;
}

// Decodes with our reader, the platform bridge out of the way.
bool decode(const Bytes& png, cImage32& img) {
    cPngReader r;
    return r.LoadStream(png, img, 0, static_cast<int64_t>(png.size()), 0);
}

// Reads a pixel as one little-endian word. The bytes lie as B, G, R, A, so the value reads
// 0xAARRGGBB, with the colours premultiplied by alpha. Row 0 is the top row. The coordinates are
// not checked here.
uint32_t pixel(cImage32& img, int x, int y) {
    uint32_t v;
    std::memcpy(&v, img.pixelAt(x, y), 4);
    return v;
}

// Runs each test of the suite once with zlib and once without it. The parameter is true when zlib
// is to be used, the reverse of what setZlibDisabled takes.
class ZlibSwitch : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { setZlibDisabled(!GetParam()); }
    // The switch outlives the test, so it is put back for whatever runs next, also after a failed
    // assertion.
    void TearDown() override { setZlibDisabled(false); }
};

} // namespace

#ifdef IMAGING_HAVE_REFERENCES
// The two numbers as the PNG header codes them. Colour type 0 is grey, 2 RGB, 3 palette, 4 grey
// with alpha and 6 RGBA.
struct Format {
    int colourType, bitDepth;
};

// Encodes random rows for each combination, decodes them with both libpng and our reader, and
// compares the pixels byte by byte. libpng's result is premultiplied first, because that is how
// cImage32 holds its pixels.
TEST_P(ZlibSwitch, EveryColourTypeDepthAndInterlaceMatchesLibpng) {
    // These fifteen pairs are all that the PNG standard allows.
    const Format formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                              {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    // A width of 37 makes rows of less than 8 bits per sample end inside a byte: at depth 1 the
    // fifth byte holds only 5 pixels. The one-pixel-wide and one-pixel-high sizes leave some
    // interlace passes without pixels, and such passes have no filter bytes either.
    const std::pair<int, int> sizes[] = {{37, 23}, {1, 1}, {2, 3}, {9, 1}, {1, 9}};
    uint32_t seed = 7;
    for (const auto& f : formats)
        for (int interlace = 0; interlace <= 1; ++interlace)
            for (const auto& [w, h] : sizes)
                for (int withTrns = 0; withTrns <= 1; ++withTrns) {
                    // PNG forbids tRNS for the colour types that carry their own alpha.
                    if (withTrns && (f.colourType == 4 || f.colourType == 6)) continue;
                    PngSpec s;
                    s.w = w, s.h = h, s.colourType = f.colourType, s.bitDepth = f.bitDepth,
                    s.interlace = interlace;
                    if (f.colourType == 3) {
                        // Gives 2, 4 or 16 entries for the small depths and 200 at depth 8, a
                        // palette shorter than the 256 values an index byte can hold.
                        const int entries = std::min(1 << f.bitDepth, 200);
                        for (int i = 0; i < entries * 3; ++i)
                            s.plte.push_back(static_cast<uint8_t>(i * 37 + 11));
                        // tRNS may not have more entries than the palette, so at depth 1 it is cut
                        // to {0, 128}. With larger palettes the entries after the fourth have no
                        // alpha of their own and count as opaque.
                        if (withTrns) s.trns = Bytes{0, 128, 255, 17}, s.trns.resize(std::min(entries, 4));
                    }
                    randomRows(s, ++seed);
                    if (withTrns && f.colourType == 0) {
                        // Key the first sample so some pixels match.
                        const int mask = (1 << std::min(f.bitDepth, 8)) - 1;
                        // A grey key is a 16-bit number even for small depths. At depth 2 with a
                        // first byte of 0xB4 (10110100), the shift by 6 leaves 2 and the key is
                        // {0, 2}.
                        s.trns = {0,
                                  static_cast<uint8_t>((s.rows[0] >> (8 - std::min(f.bitDepth, 8))) & mask)};
                        // At depth 16 the key needs both bytes of the sample, so it replaces the
                        // one built above.
                        if (f.bitDepth == 16) s.trns = {s.rows[0], s.rows[1]};
                    }
                    if (withTrns && f.colourType == 2) {
                        // An RGB key is three 16-bit numbers. At depth 16 these are the first six
                        // bytes of the row; at depth 8 each sample gets a zero high byte.
                        s.trns = f.bitDepth == 16 ? Bytes(s.rows.begin(), s.rows.begin() + 6)
                                                  : Bytes{0, s.rows[0], 0, s.rows[1], 0, s.rows[2]};
                    }
                    const Bytes png = pngEncode(s);
                    ASSERT_FALSE(png.empty());
                    Rgba ref;
                    ASSERT_TRUE(libpngDecode(png, ref));
                    cImage32 img;
                    SCOPED_TRACE(::testing::Message()
                                 << "type " << f.colourType << " depth " << f.bitDepth << " interlace "
                                 << interlace << " " << w << "x" << h << " trns " << withTrns);
                    ASSERT_TRUE(decode(png, img));
                    // decode also returns true for a PNG that gives no image, so the handle has to
                    // be checked separately.
                    ASSERT_NE(img.Handle(), 0u);
                    EXPECT_EQ(img.ImageType(), ImageTypes::Png);
                    // Having a tRNS chunk is enough to set Alpha, whatever values it holds.
                    EXPECT_EQ(img.Alpha(), f.colourType >= 4 || withTrns == 1);
                    ASSERT_EQ(topDownBgra(img), premultiply(ref));
                }
}

// Runs of wholly opaque and wholly clear pixels (clear ones with colour left in them), broken by
// partly transparent ones at every position of a group of four, in every row length.
TEST_P(ZlibSwitch, OpaqueAndClearRunsMatchLibpng) {
    for (int interlace = 0; interlace <= 1; ++interlace)
        for (int w : {1, 3, 4, 5, 8, 13, 37}) {
            PngSpec s;
            s.w = w, s.h = 11, s.colourType = 6, s.bitDepth = 8, s.interlace = interlace;
            randomRows(s, uint32_t(w * 2 + interlace));
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < w; ++x) {
                    // s.rows holds the samples tightly packed without filter bytes, four bytes per
                    // pixel here, alpha last.
                    uint8_t& a = s.rows[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3];
                    // The runs are four pixels long and start one pixel earlier on each further
                    // row. In row 0, pixels 0 to 3 are opaque, 4 to 7 clear, and 8 to 11 keep
                    // their random alpha.
                    const int run = (x + y) / 4 % 3;
                    a = run == 0 ? 255 : run == 1 ? 0 : a;
                    // x is at most 4 here, so the values are 1, 41, 81, 121 and 161: never 0 or
                    // 255, and therefore truly partial.
                    if (x == y % 5) a = static_cast<uint8_t>(x * 40 + 1); // one partial pixel per row
                }
            const Bytes png = pngEncode(s);
            Rgba ref;
            ASSERT_TRUE(libpngDecode(png, ref));
            cImage32 img;
            ASSERT_TRUE(decode(png, img));
            EXPECT_EQ(topDownBgra(img), premultiply(ref)) << "width " << w << " interlace " << interlace;
        }
}

// Every row filtered by Paeth, so that runs of two, three and four such rows (and what is left of a
// run) are restored together, in rows of every length around the vector loads' reach, interlaced
// passes included; RGB, RGBA and 16-bit grey with alpha, whose pixels are 3 and 4 bytes.
TEST_P(ZlibSwitch, RunsOfPaethRowsMatchLibpng) {
    const std::pair<int, int> formats[] = {{2, 8}, {6, 8}, {4, 16}};
    uint32_t seed = 40;
    for (const auto& [colourType, depth] : formats)
        for (int interlace = 0; interlace <= 1; ++interlace)
            for (int w : {1, 2, 3, 4, 5, 7, 16, 33})
                for (int h : {1, 2, 3, 4, 5, 6, 9, 17}) {
                    PngSpec s;
                    s.w = w, s.h = h, s.colourType = colourType, s.bitDepth = depth, s.interlace = interlace;
                    // Leaves the encoder no other filter, so that neighbouring rows are sure to be
                    // Paeth ones.
                    s.onlyFilters = PNG_FILTER_PAETH;
                    photoRows(s, ++seed);
                    // Overwrites the photo with random samples at depth 16 and for each seed
                    // divisible by 3, such as 42, so that both smooth and noisy rows go through
                    // the filter.
                    if (depth == 16 || (seed % 3 == 0)) randomRows(s, seed);
                    const Bytes png = pngEncode(s);
                    Rgba ref;
                    ASSERT_TRUE(libpngDecode(png, ref));
                    cImage32 img;
                    ASSERT_TRUE(decode(png, img));
                    ASSERT_EQ(topDownBgra(img), premultiply(ref))
                        << "type " << colourType << " depth " << depth << " interlace " << interlace << " "
                        << w << "x" << h;
                }
}

// The program's own windows grabbed as PNG files (the benchmarks' corpus: RGB windows, RGBA menus,
// notes and toolbars), read from their files as the program reads its pictures.
TEST_P(ZlibSwitch, RealScreenshotsMatchLibpng) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(IMAGING_SCREENSHOT_CORPUS))
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    // Without this an empty or misplaced folder would let the test pass with nothing compared.
    ASSERT_GE(files.size(), 20u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream in(path, std::ios::binary);
        const Bytes png{std::istreambuf_iterator<char>(in), {}};
        Rgba ref;
        ASSERT_TRUE(libpngDecode(png, ref));
        cImage32 img;
        // Goes through the image's own file loading instead of decode(), so the opening of the
        // file and the choice of reader are tested too.
        ASSERT_TRUE(img.LoadPicture_File(path.string()));
        ASSERT_EQ(img.Width(), ref.w);
        ASSERT_EQ(img.Height(), ref.h);
        EXPECT_EQ(img.ImageType(), ImageTypes::Png);
        ASSERT_EQ(topDownBgra(img), premultiply(ref));
    }
}
#endif

// The lambda names the runs, so a failure shows in its test name whether zlib or the reader's own
// inflate was in use.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutZlib, ZlibSwitch, ::testing::Values(true, false),
                         [](const auto& instance) { return instance.param ? "zlib" : "ownInflate"; });

// Pixel values worked out by hand, which need no reference library. The first byte of each raw row
// is filter type 0, meaning the samples are stored unchanged.
TEST(PngReader, WorkedPixelValues) {
    // RGBA 8: (200, 100, 50, 128) stored as B 25, G 50, R 100, A 128; alpha 0 gives zeros.
    Bytes raw = {0, 200, 100, 50, 128, 10, 20, 30, 0};
    Bytes png = buildPng({{"IHDR", ihdr(2, 1, 8, 6)}, {"IDAT", zlibCompress(raw)}, {"IEND", {}}});
    cImage32 img;
    ASSERT_TRUE(decode(png, img));
    // Premultiplied: 200 * 128 / 255 is 100 (0x64), 100 gives 50 (0x32) and 50 gives 25 (0x19),
    // under an alpha of 0x80.
    EXPECT_EQ(pixel(img, 0, 0), 0x80643219u);
    EXPECT_EQ(pixel(img, 1, 0), 0u);

    // 16-bit grey 0x12FF keeps its high byte.
    raw = {0, 0x12, 0xFF};
    png = buildPng({{"IHDR", ihdr(1, 1, 16, 0)}, {"IDAT", zlibCompress(raw)}, {"IEND", {}}});
    ASSERT_TRUE(decode(png, img));
    EXPECT_EQ(pixel(img, 0, 0), 0xFF121212u);
    // The same image held an RGBA picture before, so this also shows that the flag is cleared by
    // the next load.
    EXPECT_FALSE(img.Alpha());

    // 2-bit grey samples 0..3 are 0, 85, 170, 255.
    raw = {0, 0x1B};
    png = buildPng({{"IHDR", ihdr(4, 1, 2, 0)}, {"IDAT", zlibCompress(raw)}, {"IEND", {}}});
    ASSERT_TRUE(decode(png, img));
    // 0x1B is 00 01 10 11 in binary, one sample of each value from the left; the step between the
    // greys is 255 / 3 = 85.
    const uint32_t ramp[] = {0xFF000000u, 0xFF555555u, 0xFFAAAAAAu, 0xFFFFFFFFu};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixel(img, x, 0), ramp[x]);
}

TEST(PngReader, PaletteWithoutPlteAndPartialTransparency) {
    // 1-bit palette without PLTE: black and white; 4-bit: all black.
    Bytes png = buildPng({{"IHDR", ihdr(2, 1, 1, 3)}, {"IDAT", zlibCompress({0, 0x40})}, {"IEND", {}}});
    cImage32 img;
    ASSERT_TRUE(decode(png, img));
    EXPECT_EQ(pixel(img, 0, 0), 0xFF000000u);
    // The top two bits of 0x40 are 01, so the second pixel has index 1.
    EXPECT_EQ(pixel(img, 1, 0), 0xFFFFFFFFu);
    // 0x5F holds the indices 5 and 15, the high half of the byte being the left pixel.
    png = buildPng({{"IHDR", ihdr(2, 1, 4, 3)}, {"IDAT", zlibCompress({0, 0x5F})}, {"IEND", {}}});
    ASSERT_TRUE(decode(png, img));
    EXPECT_EQ(pixel(img, 0, 0), 0xFF000000u);
    EXPECT_EQ(pixel(img, 1, 0), 0xFF000000u);

    // tRNS with two entries: indices 0 and 1 take them, the rest stay opaque.
    const Bytes plte = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    png = buildPng({{"IHDR", ihdr(3, 1, 8, 3)},
                    {"PLTE", plte},
                    {"tRNS", {0, 51}},
                    {"IDAT", zlibCompress({0, 0, 1, 2})},
                    {"IEND", {}}});
    ASSERT_TRUE(decode(png, img));
    EXPECT_TRUE(img.Alpha());
    EXPECT_EQ(pixel(img, 0, 0), 0u);
    // Index 1 is pure green with alpha 51 (0x33), and 255 * 51 / 255 leaves 0x33 in the green
    // byte.
    EXPECT_EQ(pixel(img, 1, 0), 0x33003300u);
    EXPECT_EQ(pixel(img, 2, 0), 0xFF0000FFu);

    // An index beyond the palette: no image, but the data was PNG.
    png =
        buildPng({{"IHDR", ihdr(1, 1, 8, 3)}, {"PLTE", plte}, {"IDAT", zlibCompress({0, 3})}, {"IEND", {}}});
    EXPECT_TRUE(decode(png, img));
    // Index 3 is the first one past the three entries. The picture loaded before is dropped as
    // well.
    EXPECT_EQ(img.Handle(), 0u);
}

// The first key, (1, 2, 3), matches no pixel: the pixel stays opaque, yet Alpha is set because the
// chunk is there. The second key equals the pixel and makes it clear.
TEST(PngReader, TruecolourKeySetsAlphaEvenWithoutMatch) {
    Bytes png = buildPng({{"IHDR", ihdr(1, 1, 8, 2)},
                          {"tRNS", {0, 1, 0, 2, 0, 3}},
                          {"IDAT", zlibCompress({0, 9, 9, 9})},
                          {"IEND", {}}});
    cImage32 img;
    ASSERT_TRUE(decode(png, img));
    EXPECT_TRUE(img.Alpha());
    EXPECT_EQ(pixel(img, 0, 0), 0xFF090909u);
    png = buildPng({{"IHDR", ihdr(1, 1, 8, 2)},
                    {"tRNS", {0, 9, 0, 9, 0, 9}},
                    {"IDAT", zlibCompress({0, 9, 9, 9})},
                    {"IEND", {}}});
    ASSERT_TRUE(decode(png, img));
    EXPECT_EQ(pixel(img, 0, 0), 0u);
}

// A row of an unknown filter type is read as stored, as if it had none, by every reader: whole or
// a row at a time, interlaced or not (the row reader drew such a picture blank, the whole
// decoder refused it interlaced).
TEST(PngReader, UnknownFilterByteIsReadAsStoredByEveryReader) {
    // Two grey rows of two pixels: the first Sub-filtered (10, 10+5), the second of filter 7.
    const Bytes raw = {1, 10, 5, 7, 77, 99};
    for (uint8_t interlace : {0, 1}) {
        SCOPED_TRACE(interlace ? "interlaced" : "not interlaced");
        // Interlaced, two by two pixels are three passes of one pixel: (0,0), (1,0), then row 1.
        const Bytes rows = interlace ? Bytes{0, 10, 7, 15, 5, 77, 99} : raw;
        const Bytes png =
            buildPng({{"IHDR", ihdr(2, 2, 8, 0, interlace)}, {"IDAT", zlibCompress(rows)}, {"IEND", {}}});
        cImage32 img;
        ASSERT_TRUE(decode(png, img));
        ASSERT_NE(img.Handle(), 0u);
        // The four expected greys are 10, 15, 77 and 99. The 15 comes from the Sub filter as 10 +
        // 5 in the plain picture; interlaced it is stored as 15 in a row of filter 7.
        EXPECT_EQ(pixel(img, 0, 0), 0xFF0A0A0Au);
        EXPECT_EQ(pixel(img, 1, 0), 0xFF0F0F0Fu);
        EXPECT_EQ(pixel(img, 0, 1), 0xFF4D4D4Du);
        EXPECT_EQ(pixel(img, 1, 1), 0xFF636363u);
        // The same bytes through the row reader, which hands out grey as one byte per pixel rather
        // than as BGRA.
        PngRowReader reader(png);
        ASSERT_TRUE(reader.valid());
        const uint8_t expected[2][2] = {{10, 15}, {77, 99}};
        for (int y = 0; y < 2; ++y) {
            const uint8_t* row = reader.nextSamples();
            ASSERT_NE(row, nullptr) << "row " << y;
            EXPECT_EQ(row[0], expected[y][0]) << "row " << y;
            EXPECT_EQ(row[1], expected[y][1]) << "row " << y;
        }
    }
}

TEST(PngReader, CrcsAreCheckedWithAndWithoutZlib) {
    // One RGB pixel behind its filter byte, compressed before the loop starts to switch zlib off.
    const Bytes data = zlibCompress({0, 1, 2, 3});
    const Bytes badIdat = buildPng({{"IHDR", ihdr(1, 1, 8, 2)}, {"IDAT", data, true}, {"IEND", {}}});
    const Bytes badHeader = buildPng({{"IHDR", ihdr(1, 1, 8, 2), true}, {"IDAT", data}, {"IEND", {}}});
    const Bytes good = buildPng({{"IHDR", ihdr(1, 1, 8, 2)}, {"IDAT", data}, {"IEND", {}}});
    for (bool zlibOn : {true, false}) {
        setZlibDisabled(!zlibOn);
        cImage32 img;
        // A reader of its own instead of decode(), because crcChecked() is asked of the reader
        // after the load.
        cPngReader reader;
        EXPECT_TRUE(reader.LoadStream(badIdat, img, 0, static_cast<int64_t>(badIdat.size()), 0));
        EXPECT_TRUE(reader.crcChecked());
        EXPECT_EQ(img.Handle(), 0u) << "the damaged IDAT is refused, zlib " << zlibOn;
        EXPECT_TRUE(decode(badHeader, img));
        EXPECT_EQ(img.Handle(), 0u) << "the damaged IHDR is refused, zlib " << zlibOn;
        EXPECT_TRUE(decode(good, img));
        EXPECT_NE(img.Handle(), 0u) << "zlib " << zlibOn;
    }
    // This is no ZlibSwitch test, so nothing else puts the switch back. The loop uses EXPECT and
    // not ASSERT, since an early return would leave zlib off for later tests.
    setZlibDisabled(false);
    cImage32 img;
    // A stored CRC of 0 is never verified.
    const Bytes zeroCrc = buildPng({{"IHDR", ihdr(1, 1, 8, 2)}, {"IDAT", data, false, true}, {"IEND", {}}});
    EXPECT_TRUE(decode(zeroCrc, img));
    EXPECT_NE(img.Handle(), 0u);
    // A damaged tRNS only loses the transparency.
    const Bytes badTrns = buildPng(
        {{"IHDR", ihdr(1, 1, 8, 2)}, {"tRNS", {0, 1, 0, 2, 0, 3}, true}, {"IDAT", data}, {"IEND", {}}});
    EXPECT_TRUE(decode(badTrns, img));
    ASSERT_NE(img.Handle(), 0u);
    // The key equals the only pixel, so an accepted tRNS would have set Alpha.
    EXPECT_FALSE(img.Alpha());
}

// The return value tells whether the data was taken as PNG, and the handle whether a picture came
// of it; these headers separate the two.
TEST(PngReader, BadHeadersGiveNoImageButAreTaken) {
    const Bytes data = zlibCompress({0, 0});
    // In turn: no width, an undefined colour type, an undefined depth, an undefined interlace
    // method, 67,108,864 pixels, a width above PNG's limit of 2^31 - 1, and RGB at a depth it does
    // not allow.
    const Bytes headers[] = {ihdr(0, 1, 8, 0),    ihdr(1, 1, 8, 5),       ihdr(1, 1, 3, 0),
                             ihdr(1, 1, 8, 0, 2), ihdr(8192, 8192, 8, 0), ihdr(0x80000000u, 1, 8, 0),
                             ihdr(1, 1, 4, 2)};
    for (const auto& h : headers) {
        cImage32 img;
        EXPECT_TRUE(decode(buildPng({{"IHDR", h}, {"IDAT", data}, {"IEND", {}}}), img));
        EXPECT_EQ(img.Handle(), 0u);
    }
    // Not PNG at all: refused, the image untouched.
    cImage32 img;
    // Starts with a picture in place, as an empty image could not show that a refused load leaves
    // it alone.
    ASSERT_TRUE(img.InitializeDIB(2, 2));
    Bytes notPng(100, 'x');
    EXPECT_FALSE(decode(notPng, img));
    EXPECT_NE(img.Handle(), 0u);
}

TEST(PngReader, ChunkLayoutCases) {
    const Bytes data = zlibCompress({0, 10, 0, 20});
    // The zlib header takes two bytes, so the cut falls one byte into the deflate data and the
    // inflater must carry its state across chunks.
    const Bytes first(data.begin(), data.begin() + 3), rest(data.begin() + 3, data.end());
    cImage32 img;
    // Split over several IDAT chunks with an empty one between; gAMA and bKGD change nothing.
    Bytes png = buildPng({{"IHDR", ihdr(1, 2, 8, 0)},
                          {"gAMA", {0, 0, 0xB1, 0x8F}},
                          {"IDAT", first},
                          {"IDAT", {}},
                          {"bKGD", {0, 5}},
                          {"IDAT", rest},
                          {"IEND", {}},
                          {"IDAT", {1, 2, 3}}});
    // The IDAT behind IEND holds bytes that do not belong to the stream, so a good picture also
    // shows that reading stopped at IEND.
    ASSERT_TRUE(decode(png, img));
    ASSERT_NE(img.Handle(), 0u);
    EXPECT_EQ(pixel(img, 0, 0), 0xFF0A0A0Au);
    EXPECT_EQ(pixel(img, 0, 1), 0xFF141414u);
    // Ends right after IDAT without IEND: no image.
    png = buildPng({{"IHDR", ihdr(1, 2, 8, 0)}, {"IDAT", data}});
    cImage32 fresh;
    EXPECT_TRUE(decode(png, fresh));
    EXPECT_EQ(fresh.Handle(), 0u);
}

TEST(PngReader, TruncationAndBitFlipsNeverCrash) {
    Bytes raw;
    for (int y = 0; y < 5; ++y) {
        // Gives the five rows the filter types 0 to 4, one each, so damage reaches the code of
        // each filter.
        raw.push_back(static_cast<uint8_t>(y % 5));
        for (int x = 0; x < 7 * 4; ++x)
            raw.push_back(static_cast<uint8_t>(x * 13 + y));
    }
    const Bytes png = buildPng({{"IHDR", ihdr(7, 5, 8, 6)}, {"IDAT", zlibCompress(raw)}, {"IEND", {}}});
    for (bool zlibOn : {true, false}) {
        setZlibDisabled(!zlibOn);
        for (size_t n = 0; n < png.size(); ++n) {
            Bytes cut(png.begin(), png.begin() + static_cast<long>(n));
            cImage32 img;
            // The 8 signature bytes alone decide the return value: a cut at 7 is refused, one at 8
            // is taken as PNG.
            EXPECT_EQ(decode(cut, img), n >= 8);
            // This holds up to the last cut, which lacks only the final byte of IEND's CRC.
            EXPECT_EQ(img.Handle(), 0u) << "truncated at " << n;
        }
        // Bit 64 is the first after the signature, where a flip would make the data no PNG at all.
        // It turns the IHDR length from 13 into 0x0100000D.
        for (size_t bit = 64; bit < png.size() * 8; ++bit) {
            Bytes flipped = png;
            flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            cImage32 img;
            // Only the return value is checked, because whether a picture comes out depends on
            // which bit was flipped.
            EXPECT_TRUE(decode(flipped, img));
        }
    }
    setZlibDisabled(false);
}

TEST(PngReader, FileAndStreamGiveTheSamePixels) {
    Bytes raw;
    for (int y = 0; y < 4; ++y) {
        // Filter 1 is Sub, so the bytes are differences from the pixel to the left. In row 1 the
        // first pixel is 0, 1, 2 and the second adds 3, 4, 5 to give 3, 5, 7.
        raw.push_back(1);
        for (int x = 0; x < 12; ++x)
            raw.push_back(static_cast<uint8_t>(x * y));
    }
    const Bytes png = buildPng({{"IHDR", ihdr(4, 4, 8, 2)}, {"IDAT", zlibCompress(raw)}, {"IEND", {}}});
    const std::string path = tempPath("file.png");
    writeFile(path, png);
    cImage32 a, b;
    // Has to come before the loading, so that both pictures are read without GDI+.
    a.setGDIplusEnabled(false);
    b.setGDIplusEnabled(false);
    ASSERT_TRUE(a.LoadPicture_File(path));
    ASSERT_TRUE(b.LoadPicture_Stream(png));
    EXPECT_EQ(topDownBgra(a), topDownBgra(b));
    EXPECT_EQ(a.ImageType(), ImageTypes::Png);
    std::remove(path.c_str());
}
