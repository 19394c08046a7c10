// The PNG writer: colour type choice, round trips through libpng and our reader, properties,
// chunks and filters; and BMP/PNG saving to files and arrays.
#include "TestImages.h"

#include "imaging/PngReader.h"
#include "imaging/PngWriter.h"
#include "imaging/Saving.h"
#include "imaging/ZlibBinding.h"
#include "imaging/cImage32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>

#ifdef IMAGING_HAVE_REFERENCES
#include <png.h>
#endif

using namespace imaging;
using namespace imaging::test;

namespace {

// The value is copied in memory order, so on a little-endian machine 0xAARRGGBB lands as the bytes
// blue, green, red, alpha.
void put(cImage32& img, int x, int y, uint32_t bgra) {
    std::memcpy(img.pixelAt(x, y), &bgra, 4);
}

// One chunk as the tests compare it; its length field and CRC are not kept.
struct Chunk {
    std::string type;
    Bytes data;
};
// Splits a PNG into its chunks in file order, starting after the 8-byte signature. The PNG must be
// complete, since each length field is taken as it stands and the CRCs are not checked.
std::vector<Chunk> chunks(const Bytes& png) {
    std::vector<Chunk> out;
    for (size_t p = 8; p + 12 <= png.size();) {
        const uint32_t len = loadBe32(png.data() + p);
        out.push_back(
            {std::string(png.begin() + static_cast<long>(p) + 4, png.begin() + static_cast<long>(p) + 8),
             Bytes(png.begin() + static_cast<long>(p) + 8, png.begin() + static_cast<long>(p + 8 + len))});
        // The 12 bytes are length, type and CRC. IHDR has 13 bytes of data, so the second chunk
        // starts at 8 + 12 + 13 = 33.
        p += 12 + len;
    }
    return out;
}
// Joins the chunk types with single spaces, so that one string comparison checks both which chunks
// exist and their order.
std::string types(const Bytes& png) {
    std::string s;
    for (const auto& c : chunks(png))
        s += (s.empty() ? "" : " ") + c.type;
    return s;
}
// Gives the data of the first chunk of that type. A missing chunk and one without data both give
// an empty result.
Bytes chunkData(const Bytes& png, const std::string& type) {
    for (const auto& c : chunks(png))
        if (c.type == type) return c.data;
    return {};
}
// The filter byte of every row of a single-IDAT PNG.
Bytes filterBytes(const Bytes& png, int rowLength, int rows) {
    ZlibBinding z;
    EXPECT_TRUE(z.bind());
    const Bytes idat = chunkData(png, "IDAT");
    // Each unpacked row is one filter byte followed by rowLength bytes of pixels. rowLength counts
    // bytes, not pixels: 300 RGB pixels are 900, so five rows need 5 * 901 = 4505 bytes.
    Bytes raw(static_cast<size_t>(rowLength + 1) * rows);
    uint64_t n = raw.size();
    EXPECT_TRUE(z.uncompress(raw.data(), n, idat.data(), idat.size()));
    Bytes f;
    for (int r = 0; r < rows; ++r)
        f.push_back(raw[static_cast<size_t>(r) * (rowLength + 1)]);
    return f;
}

// A failed save is recorded with EXPECT, because ASSERT cannot be used in a function that returns
// a value; the caller then goes on with whatever is in the buffer.
Bytes savePng(const cImage32& img) {
    Bytes out;
    EXPECT_TRUE(img.SaveToStream_PNG(out));
    return out;
}

// Builds an image from a function of the coordinates. The parameter is a plain function pointer,
// so the lambdas passed in cannot capture anything. With alpha set, the colours must already be
// premultiplied: half-transparent red is 0x80400000, red 64 at alpha 128.
cImage32 makeImage(int w, int h, bool alpha, uint32_t (*pixel)(int x, int y)) {
    cImage32 img;
    EXPECT_TRUE(img.InitializeDIB(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(img, x, y, pixel(x, y));
    img.setAlpha(alpha);
    return img;
}

} // namespace

TEST(PngWriter, ColourTypeChoiceAndRoundTrips) {
    struct Case {
        const char* name;
        int w, h;
        bool alpha;
        uint32_t (*pixel)(int, int);
        // The colour type as stored in IHDR: 0 is grey, 2 RGB, 3 palette and 6 RGB with alpha.
        int colourType;
        std::string chunks;
    };
    const Case cases[] = {
        {"three opaque colours", 5, 4, false, [](int x, int) { return 0xFF000000u | (x % 3) * 0x102030u; }, 3,
         "IHDR PLTE IDAT IEND"},
        {"opaque greys", 6, 3, false, [](int x, int y) { return 0xFF000000u | (x * 40 + y) * 0x010101u; }, 0,
         "IHDR IDAT IEND"},
        {"red on transparent", 4, 4, true, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0u; }, 3,
         "IHDR PLTE tRNS IDAT IEND"},
        {"greys 0, 1, 255 and transparent", 4, 1, true,
         [](int x, int) {
             // The one transparent pixel stands beside fully opaque greys, so a single unused grey
             // can mark it and no alpha channel is needed.
             return std::array<uint32_t, 4>{0xFF000000u, 0xFF010101u, 0xFFFFFFFFu, 0u}[x];
         },
         0, "IHDR tRNS IDAT IEND"},
        {"half-transparent red", 2, 1, true, [](int x, int) { return x ? 0x80400000u : 0xFF000000u; }, 3,
         "IHDR PLTE tRNS IDAT IEND"},
        {"many opaque colours", 40, 30, false,
         [](int x, int y) { return 0xFF000000u | (x * 5) << 16 | (y * 7) << 8 | (x ^ y); }, 2,
         "IHDR IDAT IEND"},
        {"many colours with alpha", 40, 30, true,
         [](int x, int y) {
             // x stays below 40 and y below 30, so no colour part exceeds a, as premultiplied
             // pixels require. The many partial alphas rule out a single transparent colour.
             const uint32_t a = (x * 6 + y) % 256;
             return a << 24 | (a * x / 40) << 16 | (a * y / 30) << 8 | (a / 2);
         },
         6, "IHDR IDAT IEND"},
        {"keyed: every blue but no green 7", 256, 2, true,
         [](int x, int y) {
             // Row 0 uses all 256 blues, while green skips 7 by taking 8 in its place, so a free
             // key colour exists although no blue is free. The 256 + 255 opaque colours are too
             // many for a palette.
             return y == 1 && x == 0
                        ? 0u
                        : 0xFF000000u | static_cast<uint32_t>(x) | ((x == 7 ? 8u : x) << 8) | (y << 16);
         },
         2, "IHDR tRNS IDAT IEND"},
        {"colour under alpha 0", 300, 1, true,
         [](int x, int) { return x == 0 ? 0x00000005u : 0xFF000000u | x; }, 6, "IHDR IDAT IEND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cImage32 img = makeImage(c.w, c.h, c.alpha, c.pixel);
        const Bytes png = savePng(img);
        // 33 bytes are the signature and the whole IHDR chunk, so the next check reads inside the
        // buffer.
        ASSERT_GT(png.size(), 33u);
        // Offset 25 is 8 bytes of signature, 8 of length and type, 4 each of width and height, and
        // 1 of bit depth.
        EXPECT_EQ(png[25], c.colourType);
        EXPECT_EQ(types(png), c.chunks);
        cImage32 back;
        ASSERT_TRUE(cPngReader().LoadStream(png, back, 0, static_cast<int64_t>(png.size()), 0));
        ASSERT_EQ(back.Width(), c.w);
        const Bytes ours = topDownBgra(back), original = topDownBgra(img);
#ifdef IMAGING_HAVE_REFERENCES
        // libpng's pixels are premultiplied before they are compared with our reader's, and here
        // the match must be exact.
        Rgba ref;
        ASSERT_TRUE(libpngDecode(png, ref));
        EXPECT_EQ(premultiply(ref), ours) << "libpng and our reader agree";
#endif
        // A difference of 1 is allowed because colours are divided by alpha when written and
        // multiplied again when read. Red 64 at alpha 128 is written as 127 and comes back as 127
        // * 128 / 255 = 63.
        for (size_t i = 0; i < ours.size(); i += 4) {
            // Testing the blue byte is enough: the only such pixel in the cases is 0x00000005.
            if (original[i + 3] == 0 && original[i]) continue; // colour under alpha 0 is not kept
            for (int k = 0; k < 4; ++k)
                ASSERT_LE(std::abs(ours[i + k] - original[i + k]), 1) << i;
        }
    }
}

TEST(PngWriter, WorkedChunkContents) {
    // Red on transparent: the transparent entry is index 0 with alpha 0, the red one index 1.
    const cImage32 img = makeImage(2, 1, true, [](int x, int) { return x ? 0xFFFF0000u : 0u; });
    Bytes png = savePng(img);
    EXPECT_EQ(chunkData(png, "PLTE"), (Bytes{0, 0, 0, 255, 0, 0}));
    // One byte covers two entries, because PNG treats palette entries beyond the end of tRNS as
    // opaque.
    EXPECT_EQ(chunkData(png, "tRNS"), (Bytes{0}));
    // Greys 0, 1, 255 besides transparency get the key 2; without black the key is 0.
    const cImage32 grey = makeImage(4, 1, true, [](int x, int) {
        return std::array<uint32_t, 4>{0xFF000000u, 0xFF010101u, 0xFFFFFFFFu, 0u}[x];
    });
    // For a grey image tRNS holds one 16-bit sample, high byte first, so the key 2 is written as
    // 0, 2.
    EXPECT_EQ(chunkData(savePng(grey), "tRNS"), (Bytes{0, 2}));
    const cImage32 grey2 = makeImage(2, 1, true, [](int x, int) { return x ? 0xFF808080u : 0u; });
    // The transparent pixel is 0 in memory but does not count as black, so grey 0 is still free to
    // be the key.
    EXPECT_EQ(chunkData(savePng(grey2), "tRNS"), (Bytes{0, 0}));
    // Alpha 128 and red 64 is written as red 127.
    const cImage32 half = makeImage(1, 1, true, [](int, int) { return 0x80400000u; });
    const Bytes p = chunkData(savePng(half), "PLTE");
    ASSERT_EQ(p.size(), 3u);
    // 64 * 255 / 128 is 127.5, cut to 127.
    EXPECT_EQ(p[0], 127);
    // IEND: four zero bytes, the type and the CRC of the type.
    png = savePng(makeImage(1, 1, false, [](int, int) { return 0xFFFF0000u; }));
    EXPECT_EQ(types(png), "IHDR PLTE IDAT IEND");
    EXPECT_EQ(Bytes(png.end() - 12, png.end()),
              (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
    // Exactly 256 colours stay a palette; 257 do not.
    const cImage32 c256 =
        makeImage(256, 1, false, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x) << 8; });
    EXPECT_EQ(savePng(c256)[25], 3);
    const cImage32 c257 =
        makeImage(257, 1, false, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x); });
    // At x = 256 the value carries into green, giving 0xFF000100, so all 257 colours are distinct.
    EXPECT_EQ(savePng(c257)[25], 2);
}

TEST(PngWriter, FilterChoice) {
    // Green alone already makes the 300 pixels of a row differ, which is too many colours for a
    // palette and forces three bytes per pixel.
    cImage32 rgb =
        makeImage(300, 5, false, [](int x, int y) { return 0xFF000000u | (x * y) % 256 << 16 | x << 8 | y; });
    EXPECT_EQ(filterBytes(savePng(rgb), 900, 5), Bytes(5, 4)) << "Paeth for RGB by default";
    // Two colours give a palette image. The row length of 8 for 8 pixels means one byte per index,
    // not packed bits.
    cImage32 pal = makeImage(8, 3, false, [](int x, int) { return 0xFF000000u | (x % 2) * 0xFF; });
    EXPECT_EQ(filterBytes(savePng(pal), 8, 3), Bytes(3, 0)) << "None for palettes";
    // Setting the unknown value succeeds; the default takes its place only when the image is
    // saved.
    ASSERT_TRUE(rgb.PngPropertySet(PngProperty::Filter, 9));
    EXPECT_EQ(filterBytes(savePng(rgb), 900, 5), Bytes(5, 4)) << "an unknown method is the default";
    ASSERT_TRUE(rgb.PngPropertySet(PngProperty::Filter, 3));
    // The property value is not the filter byte itself: 3 gives rows marked 2, the Up filter.
    EXPECT_EQ(filterBytes(savePng(rgb), 900, 5), Bytes(5, 2));
    ASSERT_TRUE(rgb.PngPropertySet(PngProperty::Filter, 6));
    const Bytes adaptive = filterBytes(savePng(rgb), 900, 5);
    // With zeros above, Up leaves the same bytes as None and Paeth the same as Sub, so 0 or 1 is
    // expected here.
    EXPECT_LE(adaptive[0], 1) << "the first row has no row above";
}

#ifdef IMAGING_HAVE_REFERENCES
TEST(PngWriter, PropertiesSurviveARoundTrip) {
    cImage32 img = makeImage(3, 2, false, [](int x, int) { return 0xFF000000u | x * 0x102030u; });
    ASSERT_TRUE(img.PngPropertySet(PngProperty::Title, std::string("Agenda")));
    ASSERT_TRUE(img.PngPropertySet(PngProperty::Author, std::string("Estudio")));
    ASSERT_TRUE(img.PngPropertySet(PngProperty::Comment, std::string("línea uno\r\nlínea dos")));
    // 1025 characters are one too many for plain text and give the zTXt chunk in the list below;
    // the 1024 of the next text still fit a tEXt.
    ASSERT_TRUE(img.PngPropertySet(PngProperty::Custom, std::string(1025, 'z'), "Long"));
    ASSERT_TRUE(img.PngPropertySet(PngProperty::Custom, std::string(1024, 'y'), "Edge"));
    // The day comes first, as 13 cannot be a month.
    ASSERT_TRUE(img.PngPropertySet(PngProperty::Time, std::string("13/12/2026 14:05:09")));
    // Red is the low byte: this is red 0x0C, green 0x0B, blue 0x0A.
    ASSERT_TRUE(img.PngPropertySet(PngProperty::Background, 0x0A0B0C));
    const Bytes png = savePng(img);
    // PNG requires bKGD after PLTE and before IDAT, since for a palette image it holds an index.
    EXPECT_EQ(types(png), "IHDR tEXt tEXt PLTE bKGD IDAT tIME tEXt zTXt tEXt IEND");
    png_structp rp = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(rp);
    struct Mem {
        const Bytes* in;
        size_t pos;
    } mem{&png, 0};
    // libpng asks for the file in pieces; pos remembers between calls how far it has read.
    png_set_read_fn(rp, &mem, [](png_structp p, png_bytep d, png_size_t n) {
        auto* m = static_cast<Mem*>(png_get_io_ptr(p));
        std::memcpy(d, m->in->data() + m->pos, n);
        m->pos += n;
    });
    // This reads through to IEND, so the time and texts stored after IDAT are in info as well.
    png_read_png(rp, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_textp text = nullptr;
    int count = 0;
    png_get_text(rp, info, &text, &count);
    std::map<std::string, std::string> texts;
    for (int i = 0; i < count; ++i)
        texts[text[i].key] = std::string(text[i].text, text[i].text_length);
    EXPECT_EQ(texts["Title"], "Agenda");
    EXPECT_EQ(texts["Author"], "Estudio");
    EXPECT_EQ(texts["Comment"], "l\xEDnea uno\nl\xEDnea dos") << "Latin-1, CR LF as LF";
    EXPECT_EQ(texts["Long"], std::string(1025, 'z'));
    EXPECT_EQ(texts["Edge"], std::string(1024, 'y'));
    png_timep t = nullptr;
    ASSERT_TRUE(png_get_tIME(rp, info, &t));
    EXPECT_EQ(t->year, 2026);
    EXPECT_EQ(t->second, 9);
    png_color_16p bg = nullptr;
    ASSERT_TRUE(png_get_bKGD(rp, info, &bg));
    png_colorp pal = nullptr;
    int entries = 0;
    png_get_PLTE(rp, info, &pal, &entries);
    ASSERT_LT(bg->index, entries);
    // The pixels are only 0, 0x102030 and 0x204060, so the background colour has to be an extra
    // palette entry.
    EXPECT_EQ(pal[bg->index].red, 0x0C);
    EXPECT_EQ(pal[bg->index].blue, 0x0A);
    // text, t, bg and pal point to data held by info, so it is destroyed only after their last
    // use.
    png_destroy_read_struct(&rp, &info, nullptr);

    // Background of a grey image: 0 and the red byte; a full palette leaves bKGD out.
    cImage32 grey = makeImage(2, 1, false, [](int x, int) { return 0xFF000000u | x * 0x101010u; });
    ASSERT_TRUE(grey.PngPropertySet(PngProperty::Background, 200 | 10 << 8 | 10 << 16));
    EXPECT_EQ(chunkData(savePng(grey), "bKGD"), (Bytes{0, 200}));
    cImage32 full =
        makeImage(256, 1, false, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x) << 8; });
    // This is pure red, and the 256 greens and black of the image leave no palette entry for it.
    ASSERT_TRUE(full.PngPropertySet(PngProperty::Background, 0x0000FF));
    const Bytes fullPng = savePng(full);
    EXPECT_TRUE(chunkData(fullPng, "bKGD").empty());
}
#endif

TEST(PngWriter, PropertyRules) {
    cImage32 img;
    // -1 means that no background is set.
    EXPECT_EQ(std::any_cast<int32_t>(img.PngPropertyGet(4096)), -1);
    EXPECT_EQ(std::any_cast<PngTime>(img.PngPropertyGet(2048)), PngTime{});
    EXPECT_TRUE(img.PngPropertySet(-1));
    EXPECT_FALSE(img.PngPropertySet(3, std::string("x")));
    EXPECT_FALSE(img.PngPropertySet(16384, std::string("x")));
    EXPECT_EQ(std::any_cast<std::string>(img.PngPropertyGet(3)), "") << "no holder: empty text";
    // Keywords: trimmed, inner runs of spaces collapsed; read without regard to case; removed only
    // as stored.
    ASSERT_TRUE(img.PngPropertySet(1024, std::string("valor"), "  Mi   clave "));
    EXPECT_EQ(std::any_cast<std::string>(img.PngPropertyGet(1024, "MI CLAVE")), "valor");
    // Reading with this spelling worked just above, but removal needs the stored one, "Mi clave".
    EXPECT_FALSE(img.PngPropertySet(1024, {}, "MI CLAVE"));
    EXPECT_TRUE(img.PngPropertySet(1024, {}, "Mi clave"));
    EXPECT_EQ(std::any_cast<std::string>(img.PngPropertyGet(1024, "Mi clave")), "");
    ASSERT_TRUE(img.PngPropertySet(1024, std::string("T"), "title"));
    // A custom keyword that matches a predefined one, whatever its case, is stored under that
    // property.
    EXPECT_EQ(std::any_cast<std::string>(img.PngPropertyGet(1)), "T");
    EXPECT_FALSE(img.PngPropertySet(1024, std::string("x"), "\x01"));
    // Texts: a control character empties it; long texts are cut; CR LF and CR become LF.
    ASSERT_TRUE(img.PngPropertySet(4, std::string("a\x07")));
    EXPECT_EQ(std::any_cast<std::string>(img.PngPropertyGet(4)), "");
    ASSERT_TRUE(img.PngPropertySet(4, std::string(40000, 'q')));
    EXPECT_EQ(std::any_cast<std::string>(img.PngPropertyGet(4)).size(), 32700u);
    ASSERT_TRUE(img.PngPropertySet(4, std::string("a\r\nb\rc")));
    EXPECT_EQ(std::any_cast<std::string>(img.PngPropertyGet(4)), "a\nb\nc");
    // Background keeps its low 24 bits; a time that is no date fails and keeps the old one.
    ASSERT_TRUE(img.PngPropertySet(4096, static_cast<long long>(0x80000005)));
    EXPECT_EQ(std::any_cast<int32_t>(img.PngPropertyGet(4096)), 5);
    ASSERT_TRUE(img.PngPropertySet(2048, std::string("01/02/2020 03:04:05")));
    EXPECT_FALSE(img.PngPropertySet(2048, std::string("not a date")));
    EXPECT_EQ(std::any_cast<PngTime>(img.PngPropertyGet(2048)), (PngTime{2020, 2, 1, 3, 4, 5}));
    EXPECT_FALSE(img.PngPropertySet(8192, std::string("abc")));
}

TEST(Saving, BmpForms) {
    cImage32 img = makeImage(3, 1, false, [](int x, int) { return 0xFF000000u | x; });
    Bytes bmp;
    ASSERT_TRUE(img.SaveToStream(bmp));
    // 54 bytes of headers and one row: 3 pixels of 3 bytes are 9, padded to a multiple of four,
    // 12.
    EXPECT_EQ(bmp.size(), 66u);
    // Offset 28 is the bits-per-pixel field, 14 bytes into the info header that follows the
    // 14-byte file header.
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.end()), (Bytes{0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0}));
    cImage32 alpha = makeImage(2, 2, true, [](int x, int) { return x ? 0x80404040u : 0u; });
    ASSERT_TRUE(alpha.SaveToStream(bmp));
    // 54 + 2 * 2 * 4. The buffer still held the 66 bytes of the first save, so this also shows
    // that saving replaces its content and does not append.
    ASSERT_EQ(bmp.size(), 70u);
    EXPECT_EQ(bmp[0], 'B');
    // With alpha the pixels are written just as they lie in memory, still premultiplied and in the
    // same row order.
    EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.end()), Bytes(alpha.BitsPointer(), alpha.BitsPointer() + 16));
    cImage32 back;
    ASSERT_TRUE(back.LoadPicture_Stream(bmp));
    EXPECT_EQ(topDownBgra(back), topDownBgra(alpha));
}

TEST(Saving, FilesAreReplacedOnlyOnSuccess) {
    const std::string path = tempPath("save.png");
    const Bytes old = {'o', 'l', 'd'};
    writeFile(path, old);
    auto read = [&] {
        std::ifstream f(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    cImage32 img = makeImage(2, 2, false, [](int x, int y) { return 0xFF000000u | (x + y) * 0x111111u; });
    // Asked to prompt with no prompt installed, or answered No: the file stays.
    EXPECT_FALSE(img.SaveToFile_PNG(path));
    std::string asked;
    // The prompt is set outside the image object and captures asked by reference, so it must be
    // replaced before this test ends.
    setOverwritePrompt([&](const std::string& text, const std::string& title) {
        asked = text + "|" + title;
        return false;
    });
    EXPECT_FALSE(img.SaveToFile(path));
    EXPECT_EQ(asked, "Overwrite existing file?|Overwrite Confirmation");
    EXPECT_EQ(read(), old);
    // Without zlib (and no platform writer) the PNG save fails and the old file is untouched.
    setZlibDisabled(true);
    // False skips the prompt, so the failure comes from the missing zlib and not from an
    // unanswered question.
    EXPECT_FALSE(img.SaveToFile_PNG(path, false));
    setZlibDisabled(false);
    EXPECT_EQ(read(), old);
    // Answered Yes: replaced, readable, and no temporary file left behind.
    setOverwritePrompt([](const std::string&, const std::string&) { return true; });
    ASSERT_TRUE(img.SaveToFile_PNG(path));
    cImage32 back;
    ASSERT_TRUE(back.LoadPicture_File(path));
    EXPECT_EQ(topDownBgra(back), topDownBgra(img));
    ASSERT_TRUE(img.SaveToFile(path, false));
    // SaveToFile writes a BMP whatever the file extension says: each row is 2 * 3 bytes padded to
    // 8.
    EXPECT_EQ(read().size(), 54u + 2 * 8);
    // Cleared so that later tests start without a prompt.
    setOverwritePrompt({});
    // A read-only file is not replaced.
    ::chmod(path.c_str(), 0444);
    // For a user such as root the write test passes despite the mode, and the check would then
    // mean nothing, so it is skipped.
    if (::access(path.c_str(), W_OK) != 0) {
        EXPECT_FALSE(img.SaveToFile(path, false));
    }
    ::chmod(path.c_str(), 0644);
    std::remove(path.c_str());
    cImage32 empty;
    Bytes out = {1};
    EXPECT_FALSE(empty.SaveToStream_PNG(out));
    // The file is gone and no prompt is asked for, so only the empty image can make this fail.
    EXPECT_FALSE(empty.SaveToFile(path, false));
}
