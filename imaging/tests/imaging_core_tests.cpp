// The image object's life cycle, the loader's rules, the shared routines and the zlib binding.
#include "TestImages.h"

#include "imaging/Bytes.h"
#include "imaging/Parsers.h"
#include "imaging/ZlibBinding.h"
#include "imaging/cImage32.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace imaging;
using namespace imaging::test;

// Follows one object through creation, refused sizes, erasing and destruction. A new object
// reports Memory although it has no pixels, while a failed or destroyed one reports None.
TEST(Image32, LifeCycle) {
    cImage32 img;
    EXPECT_EQ(img.ImageType(), ImageTypes::Memory);
    EXPECT_FALSE(img.Alpha());
    EXPECT_EQ(img.Handle(), 0u);
    // A negative height is accepted and stored as its absolute value.
    ASSERT_TRUE(img.InitializeDIB(5, -3));
    EXPECT_EQ(img.Width(), 5);
    EXPECT_EQ(img.Height(), 3);
    EXPECT_TRUE(img.Alpha());
    for (uint8_t b : img.pixels())
        ASSERT_EQ(b, 0);
    // A refused size also drops the 5 x 3 image held until now, as the checks on type and handle
    // show.
    EXPECT_FALSE(img.InitializeDIB(5, 0));
    EXPECT_EQ(img.ImageType(), ImageTypes::None);
    EXPECT_EQ(img.Handle(), 0u);
    EXPECT_FALSE(img.InitializeDIB(-1, 5));
    // At 4 bytes per pixel this would take 2^28 bytes.
    EXPECT_FALSE(img.InitializeDIB(8192, 8192)) << "beyond the library's size limit";
    ASSERT_TRUE(img.InitializeDIB(7, 1));
    EXPECT_EQ(img.scanWidth(), 28);
    img.pixelAt(6, 0)[0] = 9;
    // Set to something other than Memory so that the reset done by EraseDIB can be seen.
    img.setImageType(ImageTypes::Png);
    img.EraseDIB();
    EXPECT_EQ(img.pixelAt(6, 0)[0], 0);
    EXPECT_EQ(img.ImageType(), ImageTypes::Memory);
    img.DestroyDIB();
    EXPECT_EQ(img.ImageType(), ImageTypes::None);
}

TEST(Image32, MovingHandsThePixelsOver) {
    cImage32 a;
    ASSERT_TRUE(a.InitializeDIB(3, 2));
    // Taken before the move: an equal address afterwards proves that the buffer itself changed
    // hands and was not copied.
    const uint8_t* bits = a.BitsPointer();
    cImage32 b = std::move(a);
    EXPECT_EQ(b.BitsPointer(), bits);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(a.Handle(), 0u); // NOLINT: a moved-from image is empty by contract
    EXPECT_EQ(a.Width(), 0);
    EXPECT_EQ(a.ImageType(), ImageTypes::None);
}

TEST(Image32, BottomUpLayout) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(2, 3));
    img.pixelAt(1, 0)[0] = 0xAB; // top row, second pixel
    // The top row is stored last: row 2 of 3, pixel 2 * 2 + 1 = 5, byte 20.
    EXPECT_EQ(img.BitsPointer()[((3 - 1 - 0) * 2 + 1) * 4], 0xAB);
}

TEST(Image32, CapabilitiesAndDeviceContext) {
    cImage32 img;
    EXPECT_TRUE(img.isAlphaBlendFriendly());
    img.setAlphaBlendFriendly(false);
    EXPECT_FALSE(img.isAlphaBlendFriendly());
    img.setAlphaBlendFriendly(true);
    EXPECT_TRUE(img.isAlphaBlendFriendly());
    // No platform bridge installed in these tests.
    EXPECT_FALSE(img.isGDIplusEnabled());
    // The setter has no effect without a bridge, so the getter still answers false.
    img.setGDIplusEnabled(true);
    EXPECT_FALSE(img.isGDIplusEnabled());
    EXPECT_FALSE(img.HighQualityInterpolation());
    EXPECT_EQ(img.CreateGDIplusToken(), 0u);
    EXPECT_FALSE(img.DestroyGDIplusToken(0));

    EXPECT_EQ(img.LoadDIBinDC(true), 0u) << "no image, no context";
    ASSERT_TRUE(img.InitializeDIB(2, 2));
    const uintptr_t dc = img.LoadDIBinDC(true);
    EXPECT_NE(dc, 0u);
    // Loading again while a context is held returns the same one.
    EXPECT_EQ(img.LoadDIBinDC(true), dc);
    img.LoadDIBinDC(false);
    EXPECT_NE(img.LoadDIBinDC(true), dc) << "without ManageOwnDC a new context is made";
    img.LoadDIBinDC(false);
    // From here on, passing false leaves the context alive, so the next load gets the same handle.
    img.setManageOwnDC(true);
    const uintptr_t kept = img.LoadDIBinDC(true);
    img.LoadDIBinDC(false);
    EXPECT_EQ(img.LoadDIBinDC(true), kept);
    std::any tag = std::string("x");
    img.setTag(tag);
    EXPECT_EQ(std::any_cast<std::string>(img.Tag()), "x");
}

namespace {
// Pixel bytes run from 0x80 to 0xBF in rising order, so in each pixel the alpha byte is the
// largest of the four. That fits premultiplied colour, which is why the loader test expects
// BitmapPremultiplied.
Bytes smallBmp() {
    Bytes rows(4 * 4 * 4);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint8_t>(i | 0x80);
    return bmpFile(4, 4, 32, 0, {}, rows);
}
} // namespace

TEST(Image32, LoaderSizeRulesAndSourceBytes) {
    const Bytes bmp = smallBmp();
    const std::string path = tempPath("loader.bmp");
    writeFile(path, bmp);
    cImage32 img;
    ASSERT_TRUE(img.LoadPicture_File(path));
    EXPECT_EQ(img.ImageType(), ImageTypes::BitmapPremultiplied);
    Bytes src;
    // Source bytes are kept only when the load asks for them; otherwise the call fails and leaves
    // the output empty.
    EXPECT_FALSE(img.GetOrginalFormat(src));
    EXPECT_TRUE(src.empty());
    ASSERT_TRUE(img.LoadPicture_File(path, 0, 0, true));
    ASSERT_TRUE(img.GetOrginalFormat(src));
    EXPECT_EQ(src, bmp);

    // 56 bytes: refused before any reader, the image stays. 57 bytes of nothing: emptied.
    const std::string small = tempPath("56.bin");
    writeFile(small, Bytes(56, 'z'));
    EXPECT_FALSE(img.LoadPicture_File(small));
    // The handle still belongs to the BMP loaded above, because the size check comes before the
    // old image is released.
    EXPECT_NE(img.Handle(), 0u);
    writeFile(small, Bytes(57, 'z'));
    EXPECT_FALSE(img.LoadPicture_File(small));
    EXPECT_EQ(img.Handle(), 0u);
    EXPECT_EQ(img.ImageType(), ImageTypes::None);
    EXPECT_FALSE(img.LoadPicture_File(tempPath("missing")));
    std::remove(small.c_str());
    std::remove(path.c_str());

    // Byte ranges: length 0 means to the end; a start past the front reads from there; the kept
    // source bytes are the whole array.
    Bytes padded = bmp;
    // Moves the BMP to offset 10 of a 128-byte array, so reading it needs the start argument.
    padded.insert(padded.begin(), 10, uint8_t{0});
    ASSERT_TRUE(img.LoadPicture_Stream(padded, 0, 0, 10, 0, true));
    EXPECT_EQ(img.Width(), 4);
    ASSERT_TRUE(img.GetOrginalFormat(src));
    EXPECT_EQ(src, padded);
    EXPECT_FALSE(img.LoadPicture_FromOrignalFormat()) << "the kept bytes start with the padding";
    // Without padding the kept bytes begin with the BMP header, so they can be loaded again.
    ASSERT_TRUE(img.LoadPicture_Stream(bmp, 0, 0, 0, 0, true));
    EXPECT_TRUE(img.LoadPicture_FromOrignalFormat());
    // 56 bytes remain under the limit even though the array is longer: the rule applies to the
    // range, and the current image survives.
    EXPECT_FALSE(img.LoadPicture_Stream(padded, 0, 0, 10, 56));
    EXPECT_NE(img.Handle(), 0u);
    EXPECT_FALSE(img.LoadPicture_Stream(padded, 0, 0, 10, 5000)) << "a range past the array";
    EXPECT_NE(img.Handle(), 0u);
    EXPECT_FALSE(img.LoadPicture_Stream({}));
}

TEST(Image32, IconBitDepthIsBroughtIntoRange) {
    // Two 16 x 16 entries at 32 and 8 bits: depth 0 picks the 8-bit one, 40 and -1 mean 32.
    auto entry = [](int bits) {
        // Every byte is 200, alpha included, and the mask is clear. The 32-bit entry therefore
        // loads as IconAlpha and the 8-bit one as Icon, which reveals the entry chosen.
        Bytes px(16 * 16 * 4, 200), mask(256, 0);
        return IcoEntry{16, 16, bits, icoBitmapEntry(16, 16, bits, px, mask)};
    };
    // The 32-bit entry comes first, so the depth 0 case cannot pass by simply taking the first
    // entry.
    const Bytes ico = icoFile(1, {entry(32), entry(8)});
    cImage32 img;
    for (auto [depth, type] : {std::pair{0, ImageTypes::Icon}, std::pair{40, ImageTypes::IconAlpha},
                               std::pair{-1, ImageTypes::IconAlpha}, std::pair{32, ImageTypes::IconAlpha}}) {
        ASSERT_TRUE(img.LoadPicture_Stream(ico, 16, 16, 0, 0, false, depth));
        EXPECT_EQ(img.ImageType(), type) << depth;
    }
}

// Checks the classification of alpha and the in-place rewrite that goes with it. In these cases
// kind 1 is opaque, with alpha set to 255, 6 is straight colour that gets premultiplied, and 7 is
// already premultiplied and left alone.
TEST(Parsers, AnalyzeAlphaType) {
    struct Case {
        std::vector<uint32_t> px; // BGRA as little-endian words
        int32_t kindIn, kind;
        bool transparent;
        std::vector<uint32_t> after;
    };
    // One pixel with a colour byte above its alpha makes the whole image straight, even under
    // alpha 0. Conversion rounds down: red 200 (0xC8) at 128 becomes 25600 / 255 = 100 (0x64).
    const Case cases[] = {
        {{0x00102030, 0x00000000}, 0, 1, false, {0xFF102030, 0xFF000000}}, // all alpha 0: opaque
        {{0xFF102030, 0xFFFFFFFF}, 0, 1, false, {0xFF102030, 0xFFFFFFFF}}, // all 255
        {{0xFF000000, 0x80C80000, 0xFF000000},
         0,
         6,
         true,
         {0xFF000000, 0x80640000, 0xFF000000}}, // red 200 at 128
        {{0xFF000000, 0x80640000, 0x00000000},
         0,
         7,
         true,
         {0xFF000000, 0x80640000, 0x00000000}},                             // premultiplied
        {{0x0000000A, 0x80101010}, 0, 6, true, {0x00000000, 0x80080808}},   // colour under alpha 0
        {{0x80C80000, 0xFF000000}, 0, 6, true, {0x80640000, 0xFF000000}},   // first pixel straight
        {{0x80C80000, 0x00000000}, -1, 1, false, {0xFFC80000, 0xFF000000}}, // kind -1 skips the scan
    };
    for (const auto& c : cases) {
        Bytes px(c.px.size() * 4);
        std::memcpy(px.data(), c.px.data(), px.size());
        // Starts at the opposite of the expected answer, so the test fails if the function leaves
        // it unset.
        bool transparent = !c.transparent;
        int32_t kind = c.kindIn;
        AnalyzeAlphaType(px, static_cast<int32_t>(c.px.size()), 1, true, transparent, kind);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(transparent, c.transparent);
        std::vector<uint32_t> after(c.px.size());
        std::memcpy(after.data(), px.data(), px.size());
        EXPECT_EQ(after, c.after);
    }
}

TEST(Parsers, SmallRoutines) {
    float r, g, b;
    // All four formula numbers, the negative one included, must give the same weights.
    for (int f : {8, 42, -2, 0}) {
        GrayScaleWeights(f, r, g, b);
        EXPECT_FLOAT_EQ(r, 0.299f);
        EXPECT_FLOAT_EQ(b, 0.114f);
    }
    GrayScaleWeights(2, r, g, b);
    EXPECT_FLOAT_EQ(g, 0.334f);
    EXPECT_EQ(SwapEndianLong(0x04030201u), 0x01020304u);
    // Arguments are bits per pixel, then width, and the result is padded to 4 bytes: 33 pixels at
    // 1 bit need two words, 8 bytes.
    EXPECT_EQ(*PaddedRowBytes(24, 1), 4);
    EXPECT_EQ(*PaddedRowBytes(1, 33), 8);
    EXPECT_EQ(*PaddedRowBytes(32, 9), 36);
    // The row would take about 8.6 billion bytes, so no value is returned instead of a wrapped
    // one.
    EXPECT_FALSE(PaddedRowBytes(32, 0x7FFFFFFF).has_value());
    // Crossing the signed 32-bit limit is fine for an unsigned address. Leaving the unsigned range
    // at either end gives 0, so 0xFFFFFFF0 + 32 does not wrap to 0x10.
    EXPECT_EQ(OffsetAddressUnsigned(0x7FFFFFF0u, 32), 0x80000010u);
    EXPECT_EQ(OffsetAddressUnsigned(0xFFFFFFF0u, 32), 0u);
    EXPECT_EQ(OffsetAddressUnsigned(0, -1), 0u);
    EXPECT_EQ(OffsetAddressUnsigned(1234, 0), 1234u);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(PeekLong(bytes), 0x04030201u);
    // Goes through all 65,536 pairs, since a shortcut for dividing by 255 can be off by one for
    // just a few of them.
    for (unsigned c = 0; c < 256; ++c)
        for (unsigned a = 0; a < 256; ++a)
            ASSERT_EQ(mulDiv255(c, a), c * a / 255);
    EXPECT_TRUE(DllHasExport("libz.so.1", "crc32"));
    EXPECT_FALSE(DllHasExport("libz.so.1", "no_such_function"));
    EXPECT_FALSE(DllHasExport("libnothere.so", "crc32"));
}

TEST(Parsers, FileRoutines) {
    const std::string path = tempPath("ro.txt");
    writeFile(path, Bytes(10, 1));
    ::chmod(path.c_str(), 0400);
    EXPECT_TRUE(FileExistsUnicodeAware(path));
    // Writing keeps the file's permissions and empties it.
    ::chmod(path.c_str(), 0640);
    int fd = OpenFileUnicodeAware(path, false);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_size, 0);
    // The mask strips the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ::chmod(path.c_str(), 0400);
    // On POSIX, removing a file needs write permission on its directory, not on the file.
    EXPECT_TRUE(DeleteFileUnicodeAware(path)) << "a read-only file is deleted";
    EXPECT_FALSE(FileExistsUnicodeAware(path));
    EXPECT_FALSE(DeleteFileUnicodeAware(path));
}

TEST(ZlibBinding, LocatingTheLibrary) {
    ZlibLocation where;
    ASSERT_TRUE(LocateZlib(where));
    // The index is not a position counted from 0: below, the second candidate reports 1 and
    // finding none reports 0.
    EXPECT_EQ(where.index, 2);
    EXPECT_TRUE(where.hasCompress2);
    EXPECT_TRUE(cImage32::isZlibEnabled());
    // First candidate missing, or present without crc32: the second is taken with index 1.
    setZlibCandidates({"libnothere.so.9", "libz.so.1"});
    ASSERT_TRUE(LocateZlib(where));
    EXPECT_EQ(where.index, 1);
    // libm can be loaded but has no crc32, so the search must look at the exports and not stop at
    // a successful load.
    setZlibCandidates({"libm.so.6", "libz.so.1"});
    ASSERT_TRUE(LocateZlib(where));
    EXPECT_EQ(where.index, 1);
    setZlibCandidates({"libnothere.so.9", "libnothere.so"});
    EXPECT_FALSE(LocateZlib(where));
    EXPECT_EQ(where.index, 0);
    EXPECT_FALSE(cImage32::isZlibEnabled());
    // The candidate list outlives this test, so a working one is put back for the tests that
    // follow. It also shows that the disabled flag wins over a library that can be found.
    setZlibCandidates({"libz.so.1", "libz.so"});
    setZlibDisabled(true);
    EXPECT_FALSE(cImage32::isZlibEnabled());
    // The flag must be cleared as well, or later tests would run without zlib.
    setZlibDisabled(false);
}

// Covers calling exports by name: errors come back in the result, and found addresses are
// remembered until the next load. The order matters, because lookupCount keeps adding up through
// the whole test.
TEST(ZlibBinding, CallBridgeContract) {
    cCDECL c;
    auto r = c.CallFunc("crc32", {});
    EXPECT_EQ(r.error, cCDECL::kErrNotLoaded);
    EXPECT_EQ(r.description, "DLL not loaded");
    EXPECT_EQ(r.source, "cCDECL");
    ASSERT_TRUE(c.DllLoad("libz.so.1"));
    const char text[] = "123456789";
    // Arguments travel as pointer-sized integers in the order crc32 takes them: starting value,
    // buffer, length. The length of 9 leaves out the terminating zero.
    const intptr_t args[] = {0, reinterpret_cast<intptr_t>(text), 9};
    r = c.CallFunc("crc32", args);
    EXPECT_EQ(r.error, 0u);
    // 0xCBF43926 is the standard CRC-32 check value for these nine digits. The cast drops whatever
    // the wider return value holds above 32 bits.
    EXPECT_EQ(static_cast<uint32_t>(r.value), 0xCBF43926u);
    r = c.CallFunc("crc32", args);
    EXPECT_EQ(c.lookupCount(), 1) << "one lookup for repeated calls";
    r = c.CallFunc("zlibVersion", {});
    EXPECT_EQ(r.error, 0u);
    // Ties the test to this zlib version being the one installed.
    EXPECT_STREQ(reinterpret_cast<const char*>(r.value), "1.2.13");
    EXPECT_EQ(c.lookupCount(), 2);
    const intptr_t six[] = {0, 0, 0, 0, 0, 0};
    // Refused for its argument count although the name is valid and already looked up, so it adds
    // nothing to the count.
    r = c.CallFunc("zlibVersion", six);
    EXPECT_EQ(r.error, cCDECL::kErrTooManyParams);
    EXPECT_EQ(r.description, "Too many parameters");
    // A failed lookup counts too: this is the third, after crc32 and zlibVersion.
    r = c.CallFunc("no_such_export", {});
    EXPECT_EQ(r.error, cCDECL::kErrNoFunction);
    EXPECT_EQ(r.description, "Failed to locate function: no_such_export");
    // Loading again discards the remembered addresses but not the counter, so the next call makes
    // the fourth lookup.
    ASSERT_TRUE(c.DllLoad("libz.so.1"));
    c.CallFunc("zlibVersion", {});
    EXPECT_EQ(c.lookupCount(), 4) << "a new load looks the export up again";
    EXPECT_TRUE(c.DllUnload());
    // Nothing is loaded any more, so a second unload reports false.
    EXPECT_FALSE(c.DllUnload());
    EXPECT_FALSE(c.DllLoad("libnothere.so.9"));
}
