// The GIF reader against giflib, and its reading of the file's blocks.
#include "TestImages.h"

#include "imaging/GifReader.h"
#include "imaging/cImage32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#ifdef IMAGING_HAVE_REFERENCES
#include <gif_lib.h>
#endif

using namespace imaging;
using namespace imaging::test;

namespace {
bool decode(const Bytes& gif, cImage32& img) {
    return cGifReader().LoadStream(gif, img, 0, static_cast<int64_t>(gif.size()));
}
} // namespace

#ifdef IMAGING_HAVE_REFERENCES
TEST(GifReader, MatchesGiflib) {
    uint32_t seed = 11;
    for (int colours : {2, 16, 256})
        for (bool local : {false, true})
            for (bool interlace : {false, true})
                for (int transparent : {-1, 1})
                    for (auto [w, h] : {std::pair{1, 1}, std::pair{33, 17}, std::pair{5, 40}}) {
                        GifSpec s;
                        s.w = w, s.h = h, s.colours = colours, s.local = local, s.interlace = interlace;
                        s.transparent = transparent;
                        s.seed = ++seed;
                        s.indices.resize(static_cast<size_t>(w) * h);
                        for (size_t i = 0; i < s.indices.size(); ++i)
                            s.indices[i] = static_cast<uint8_t>((i * 7 + (i / w) * 3 + seed) % colours);
                        const Bytes gif = gifEncode(s);
                        Rgba ref;
                        ASSERT_TRUE(giflibDecode(gif, ref));
                        cImage32 img;
                        SCOPED_TRACE(::testing::Message()
                                     << colours << " colours, local " << local << ", interlace " << interlace
                                     << ", transparent " << transparent << ", " << w << "x" << h);
                        ASSERT_TRUE(decode(gif, img));
                        ASSERT_NE(img.Handle(), 0u);
                        EXPECT_EQ(img.ImageType(), ImageTypes::Gif);
                        EXPECT_EQ(img.Alpha(), transparent >= 0);
                        EXPECT_EQ(topDownBgra(img), premultiply(ref));
                    }
}

namespace {
int gifWrite(GifFileType* gif, const GifByteType* data, int len) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}

// Two frames on a 20 x 20 screen: a 4 x 3 frame at (5, 5) with transparent index 2 and a comment
// and an application extension before it, then a second frame.
Bytes animated() {
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &err);
    ColorMapObject* map = GifMakeMapObject(4, nullptr);
    for (int i = 0; i < 4; ++i)
        map->Colors[i] = {static_cast<GifByteType>(i * 60), 10, 20};
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 20, 20, 2, 0, map);
    EGifPutComment(gif, "a comment of some length that spans one sub-block");
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    const GifByteType loop[3] = {1, 0, 0};
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = 2;
    GifByteType ext[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, 5, 5, 4, 3, false, nullptr);
    GifPixelType row[4] = {0, 1, 2, 3};
    for (int y = 0; y < 3; ++y)
        EGifPutLine(gif, row, 4);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, 0, 0, 20, 20, false, nullptr);
    GifPixelType full[20] = {};
    for (int y = 0; y < 20; ++y)
        EGifPutLine(gif, full, 20);
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}
} // namespace

TEST(GifReader, FirstFrameWithItsOwnSizeAndTransparency) {
    const Bytes gif = animated();
    cImage32 img;
    ASSERT_TRUE(decode(gif, img));
    ASSERT_EQ(img.Width(), 4);
    ASSERT_EQ(img.Height(), 3);
    EXPECT_TRUE(img.Alpha());
    uint32_t px[4];
    for (int x = 0; x < 4; ++x)
        std::memcpy(&px[x], img.pixelAt(x, 1), 4);
    EXPECT_EQ(px[0], 0xFF000A14u); // B 20, G 10, R 0
    EXPECT_EQ(px[1], 0xFF3C0A14u);
    EXPECT_EQ(px[2], 0u);
    EXPECT_EQ(px[3], 0xFFB40A14u);
}

TEST(GifReader, SignatureAndTableRules) {
    Bytes gif = animated();
    cImage32 img;
    // Upper case is the usual spelling and is taken; a made-up version is refused.
    ASSERT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    Bytes bad = gif;
    bad[4] = '8';
    EXPECT_FALSE(decode(bad, img));
    // A transparent index beyond the table leaves every pixel opaque.
    GifSpec s;
    s.w = 3, s.h = 1, s.colours = 2, s.transparent = 1;
    s.indices = {0, 1, 0};
    Bytes t = gifEncode(s);
    // Point the graphic control extension's index past the 2-entry table.
    for (size_t i = 0; i + 7 < t.size(); ++i)
        if (t[i] == 0x21 && t[i + 1] == 0xF9) {
            t[i + 6] = 5;
            break;
        }
    ASSERT_TRUE(decode(t, img));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(img.pixelAt(x, 0)[3], 255);
    // Lower case is taken as well: the signature is compared without regard to case.
    Bytes lower = t;
    lower[0] = 'g', lower[1] = 'i', lower[2] = 'f';
    ASSERT_TRUE(decode(lower, img));
    EXPECT_NE(img.Handle(), 0u);
    // Two equal colours in the table stay apart: only the transparent index is cleared.
    Bytes twins = gifEncode(s);
    ASSERT_EQ(twins[10] & 0x80, 0x80);
    std::copy(twins.begin() + 13, twins.begin() + 16, twins.begin() + 16);
    ASSERT_TRUE(decode(twins, img));
    EXPECT_EQ(img.pixelAt(0, 0)[3], 255);
    EXPECT_EQ(img.pixelAt(1, 0)[3], 0);
    EXPECT_EQ(img.pixelAt(2, 0)[3], 255);
    EXPECT_EQ(std::memcmp(img.pixelAt(0, 0), img.pixelAt(2, 0), 4), 0);
    // Neither a global nor a local table: refused.
    s.transparent = -1;
    Bytes noTable = gifEncode(s);
    noTable[10] &= 0x7F; // no global table; the blocks now start inside the old table
    noTable.erase(noTable.begin() + 13, noTable.begin() + 13 + 6);
    EXPECT_FALSE(decode(noTable, img));
}

TEST(GifReader, DamagedFilesNeverCrash) {
    const Bytes gif = animated();
    for (size_t n = 0; n < gif.size(); ++n) {
        Bytes cut(gif.begin(), gif.begin() + static_cast<long>(n));
        cImage32 img;
        const bool taken = decode(cut, img);
        if (n < 6) {
            EXPECT_FALSE(taken);
        }
    }
    for (size_t bit = 48; bit < gif.size() * 8; ++bit) {
        Bytes f = gif;
        f[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        cImage32 img;
        decode(f, img);
    }
}
#endif

TEST(GifLzw, KwKwKAndClearCodes) {
    // Minimum code size 2: clear 4, end 5. Code 6 is read before the decoder has defined it (the
    // KwKwK case); after the second 6 the table reaches 8 codes and codes grow to 4 bits until the
    // clear code resets them.
    const std::pair<uint32_t, int> codes[] = {{4, 3}, {1, 3}, {6, 3}, {6, 3}, {4, 4}, {0, 3}, {5, 3}};
    Bytes data;
    uint32_t acc = 0;
    int n = 0;
    for (auto [c, bits] : codes) {
        acc |= c << n;
        n += bits;
        while (n >= 8) {
            data.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            n -= 8;
        }
    }
    if (n) data.push_back(static_cast<uint8_t>(acc));
    Bytes out(8, 9);
    ASSERT_TRUE(DecodeGifLzw(data, 2, out.data(), out.size()));
    EXPECT_EQ(out, (Bytes{1, 1, 1, 1, 1, 0, 9, 9}));
}
