/*
 * Fills an image object from a byte range of a stream by one of three routes. Plain uncompressed
 * 32-bit BMP pixels are copied directly and their alpha is examined; other data marked "BM" goes
 * through readDibHeader and decodeDib. Data without that mark goes to PictureFromBytes. On the BMP
 * routes the host's pixel memory is allocated first and filled next, and the alpha flag and image
 * type are set last.
 */
#include "imaging/BmpReader.h"

#include "imaging/DibDecoder.h"
#include "imaging/GdipBridge.h"
#include "imaging/Parsers.h"
#include "imaging/cImage32.h"

#include <cstring>

namespace imaging {

namespace {

// The picture loader's way with a BMP it is handed: every depth, opaque.
bool loadAnyBmp(ByteView file, cImage32& host) {
    DibFormat fmt;
    // The DIB header follows the 14-byte file header. readDibHeader resets fmt, so bitsOffset has
    // to be stored after this call.
    if (!readDibHeader(file, 14, fmt)) return false;
    const auto offBits = le32At(file, 10);
    if (!offBits) return false;
    fmt.bitsOffset = *offBits;
    if (static_cast<int64_t>(fmt.width) * fmt.height > kMaxImagePixels) return false;
    if (!host.InitializeDIB(fmt.width, fmt.height)) return false;
    if (!decodeDib(file, fmt, host.BitsPointer())) {
        // decodeDib can fail after the allocation, so the host's pixels are released rather than
        // kept unfilled.
        host.DestroyDIB();
        return false;
    }
    host.setAlpha(false);
    host.setImageType(ImageTypes::Bitmap);
    return true;
}

} // namespace

bool cBmpReader::LoadStream(ByteView inStream, cImage32& host, int64_t streamOffset, int64_t streamLength) {
    if (!inRange(inStream, streamOffset, streamLength)) return false;
    const ByteView file =
        inStream.subspan(static_cast<size_t>(streamOffset), static_cast<size_t>(streamLength));
    int32_t bitsPerPixel = 0;
    const bool isBmp = file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
    if (isBmp) {
        const auto bits = le16At(file, 28);
        const auto width = le32sAt(file, 18), height = le32sAt(file, 22);
        if (!bits || !width || !height) return false;
        bitsPerPixel = *bits;
        if (*width < 1 || *height == 0) return false;
        const auto offBits = le32At(file, 10);
        const auto compression = le32At(file, 30);
        const auto rowSize = PaddedRowBytes(bitsPerPixel, *width);
        // Widened before the sign change, because -2147483648 has no positive counterpart in 32
        // bits.
        const int64_t rows = *height < 0 ? -static_cast<int64_t>(*height) : *height;
        // A 32-bit file that misses one of these conditions, such as one with channel masks, is
        // not refused here but passed on to loadAnyBmp.
        if (offBits && compression && rowSize && bitsPerPixel == 32 && *compression == 0 &&
            *offBits + static_cast<int64_t>(*rowSize) * rows <= static_cast<int64_t>(file.size()) &&
            static_cast<int64_t>(*width) * rows <= kMaxImagePixels) {
            const auto h = static_cast<int32_t>(rows);
            if (!host.InitializeDIB(*width, h)) return false;
            const size_t scan = static_cast<size_t>(host.scanWidth());
            const uint8_t* src = file.data() + *offBits;
            if (*height > 0) {
                std::memcpy(host.BitsPointer(), src, scan * h);
            } else {
                // Top-down rows are turned over: with h = 3, memory row 0 takes file row 2.
                for (int32_t i = 0; i < h; ++i)
                    std::memcpy(host.BitsPointer() + scan * i,
                                src + static_cast<size_t>(h - 1 - i) * *rowSize, scan);
            }
            bool hasTransparency = false;
            int32_t kind = 0;
            AnalyzeAlphaType(host.pixels(), host.Width(), host.Height(), true, hasTransparency, kind);
            host.setAlpha(hasTransparency);
            host.setImageType(kind);
            return true;
        }
        return loadAnyBmp(file, host);
    }
    // Anything else goes to the platform's picture loader.
    int32_t pictureType = 0;
    if (!PictureFromBytes(file, host, pictureType)) return false;
    bool hasTransparency = false;
    int32_t opaque = -1; // the picture is drawn opaque: every alpha byte becomes 255
    AnalyzeAlphaType(host.pixels(), host.Width(), host.Height(), true, hasTransparency, opaque);
    host.setAlpha(false);
    host.setImageType(pictureType == 0 ? ImageTypes::Bitmap : pictureType);
    return true;
}

} // namespace imaging
