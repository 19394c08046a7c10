// The row reader: every colour type, depth and interlacing gives, row by row, the pixels the whole
// decoder gives; a picture far larger than the reader's half megabyte of inflated data streams
// through; damage ends the rows without a crash, and the limits refuse a picture before anything
// is inflated.
#include "TestImages.h"

#include "imaging/Crc32.h"
#include "imaging/PngReader.h"
#include "imaging/PngRows.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imaging;
using imaging::test::Bytes;
using imaging::test::PngSpec;

#ifdef IMAGING_HAVE_REFERENCES
namespace {

// Every row of the row reader, premultiplied, as the whole decoder's top-down BGRA bytes.
Bytes rowsOf(const Bytes& png, int* rows = nullptr) {
    PngRowReader reader(png);
    if (!reader.valid()) return {};
    Bytes out;
    for (const uint32_t* row = reader.nextPremultiplied(); row; row = reader.nextPremultiplied()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(row);
        out.insert(out.end(), bytes, bytes + 4 * static_cast<size_t>(reader.info().width));
    }
    if (rows) *rows = reader.rowsRead();
    return out;
}

Bytes wholeOf(const Bytes& png) {
    cImage32 img;
    cPngReader().LoadStream(png, img, 0, static_cast<int64_t>(png.size()), 0);
    return img.Handle() ? imaging::test::topDownBgra(img) : Bytes{};
}

} // namespace

TEST(PngRows, EveryColourTypeDepthAndInterlaceGivesTheWholeDecodersPixels) {
    const std::pair<int, int> formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    uint32_t seed = 11;
    for (const auto& [colourType, depth] : formats)
        for (int interlace = 0; interlace <= 1; ++interlace)
            for (const auto& [w, h] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{9, 1}, std::pair{1, 9}})
                for (int keyed = 0; keyed <= 1; ++keyed) {
                    if (keyed && (colourType == 4 || colourType == 6)) continue;
                    PngSpec s;
                    s.w = w, s.h = h, s.colourType = colourType, s.bitDepth = depth, s.interlace = interlace;
                    if (colourType == 3) {
                        const int entries = std::min(1 << depth, 200);
                        for (int i = 0; i < entries * 3; ++i)
                            s.plte.push_back(static_cast<uint8_t>(i * 37 + 11));
                        if (keyed) s.trns = Bytes{0, 128, 255, 17}, s.trns.resize(std::min(entries, 4));
                    }
                    imaging::test::randomRows(s, ++seed);
                    if (keyed && colourType == 0)
                        s.trns = depth == 16
                                     ? Bytes{s.rows[0], s.rows[1]}
                                     : Bytes{0, static_cast<uint8_t>(s.rows[0] >> (8 - std::min(depth, 8)))};
                    if (keyed && colourType == 2)
                        s.trns = depth == 16 ? Bytes(s.rows.begin(), s.rows.begin() + 6)
                                             : Bytes{0, s.rows[0], 0, s.rows[1], 0, s.rows[2]};
                    const Bytes png = imaging::test::pngEncode(s);
                    SCOPED_TRACE(::testing::Message()
                                 << "type " << colourType << " depth " << depth << " interlace " << interlace
                                 << " " << w << "x" << h << " keyed " << keyed);
                    int rows = 0;
                    const Bytes whole = wholeOf(png);
                    ASSERT_FALSE(whole.empty());
                    EXPECT_EQ(rowsOf(png, &rows), whole);
                    EXPECT_EQ(rows, h);
                }
}

// A photo of 1600 x 1200 in colour and alpha: 7.7 MB of samples, some fifteen times what the reader
// holds inflated at once.
TEST(PngRows, APictureFarLargerThanWhatIsHeldStreamsThrough) {
    PngSpec s;
    s.w = 1600, s.h = 1200, s.colourType = 6, s.bitDepth = 8;
    imaging::test::photoRows(s, 5);
    const Bytes png = imaging::test::pngEncode(s);
    EXPECT_EQ(rowsOf(png), wholeOf(png));

    // Apart, as a PDF takes them: the colours and the alpha as they were written.
    PngRowReader reader(png);
    ASSERT_TRUE(reader.valid());
    ASSERT_EQ(reader.colours(), 3);
    ASSERT_EQ(reader.bitsPerSample(), 8);
    Bytes colour(3 * 1600), alpha(1600);
    for (int y = 0; y < 1200; ++y) {
        ASSERT_TRUE(reader.nextApart(colour.data(), alpha.data())) << y;
        const uint8_t* written = s.rows.data() + static_cast<size_t>(y) * 4 * 1600;
        for (int x = 0; x < 1600; x += 7) {
            ASSERT_EQ(std::memcmp(colour.data() + 3 * x, written + 4 * x, 3), 0) << x << "," << y;
            ASSERT_EQ(alpha[static_cast<size_t>(x)], written[4 * x + 3]) << x << "," << y;
        }
    }
    EXPECT_FALSE(reader.nextApart(colour.data(), alpha.data()));
}

// Cut anywhere or with a byte changed, a picture gives some rows and then none, never more than it
// has; the limits refuse a picture before any of its data is inflated.
TEST(PngRows, DamageEndsTheRowsAndTheLimitsRefuseFirst) {
    PngSpec s;
    s.w = 300, s.h = 200, s.colourType = 2, s.bitDepth = 8;
    imaging::test::photoRows(s, 9);
    const Bytes png = imaging::test::pngEncode(s);
    for (size_t cut = 8; cut < png.size(); cut += png.size() / 37) {
        const Bytes part(png.begin(), png.begin() + static_cast<ptrdiff_t>(cut));
        int rows = 0;
        rowsOf(part, &rows);
        EXPECT_LE(rows, 200) << cut;
    }
    for (size_t at = 8; at < png.size(); at += png.size() / 53) {
        Bytes flipped = png;
        flipped[at] ^= 0x5a;
        int rows = 0;
        rowsOf(flipped, &rows);
        EXPECT_LE(rows, 200) << at;
    }
    PngRowLimits small;
    small.maxPixels = 300 * 200 - 1;
    EXPECT_FALSE(PngRowReader(png, small).valid());
    small = {};
    small.maxRowBytes = 3 * 300 - 1;
    EXPECT_FALSE(PngRowReader(png, small).valid());
    EXPECT_TRUE(PngRowReader(png).valid());
}

// A chunk whose checksum does not match its bytes: one the picture can do without (a text, a
// gamma, a program's own; its type's first letter in lower case) is passed over and the picture
// reads whole, as other readers have it; a damaged chunk the picture needs refuses the picture.
TEST(PngRows, ABadChecksumOnAChunkThePictureCanDoWithoutDropsThatChunkNotThePicture) {
    PngSpec s;
    s.w = 40, s.h = 30, s.colourType = 2, s.bitDepth = 8;
    imaging::test::randomRows(s, 5);
    const Bytes png = imaging::test::pngEncode(s);
    const Bytes whole = rowsOf(png);
    ASSERT_FALSE(whole.empty());
    // A chunk put right after the header (8 bytes of signature, 25 of IHDR), its checksum spoilt.
    const auto withDamagedChunk = [&png](const char* type, const Bytes& data) {
        Bytes chunk = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                       uint8_t(data.size())};
        chunk.insert(chunk.end(), type, type + 4);
        chunk.insert(chunk.end(), data.begin(), data.end());
        const uint32_t wrong = ~Crc32(0, {chunk.data() + 4, data.size() + 4});
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(uint8_t(wrong >> shift));
        Bytes out(png.begin(), png.begin() + 33);
        out.insert(out.end(), chunk.begin(), chunk.end());
        out.insert(out.end(), png.begin() + 33, png.end());
        return out;
    };
    const Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'e', 's', 'c', 'a', 'n', 'e', 'r'};
    for (const char* optional : {"tEXt", "gAMA", "prIv"}) {
        SCOPED_TRACE(optional);
        const Bytes damaged = withDamagedChunk(optional, text);
        ASSERT_TRUE(readPngInfo(damaged).has_value()) << "the picture was refused for its damaged chunk";
        int rows = 0;
        EXPECT_EQ(rowsOf(damaged, &rows), whole);
        EXPECT_EQ(rows, s.h);
    }
    for (const char* needed : {"PLTE", "IDAT", "XYZW"}) {
        SCOPED_TRACE(needed);
        const Bytes damaged = withDamagedChunk(needed, text);
        EXPECT_FALSE(readPngInfo(damaged).has_value());
        EXPECT_FALSE(PngRowReader(damaged).valid());
    }
}
#endif
