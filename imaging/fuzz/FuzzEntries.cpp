/*
 * Feeds arbitrary bytes to the image readers, the inflater and the drawing operations, one
 * function per target. The targets that load a picture start from a fresh cImage32 and hand it to
 * checkImage, while the row target walks rows into buffers and the drawing target spends its bytes
 * through Params on a small picture and a series of calls. Input that a reader turns down is an
 * ordinary result and gives 0. fuzzInflate returns 1 when more bytes come out than there was room
 * for, and fuzzDraw when a written PNG does not load again.
 */
#include "FuzzEntries.h"

#include "imaging/BmpReader.h"
#include "imaging/GifReader.h"
#include "imaging/IcoReader.h"
#include "imaging/Inflate.h"
#include "imaging/Parsers.h"
#include "imaging/PngReader.h"
#include "imaging/PngRows.h"
#include "imaging/PngWriter.h"
#include "imaging/cImage32.h"

#include <vector>

namespace imaging::fuzz {

namespace {
// Touches every pixel so that a reader that claims an image it did not fill shows up.
int checkImage(const cImage32& img) {
    if (!img.Handle()) return 0;
    unsigned sum = 0;
    for (uint8_t b : img.pixels())
        sum += b;
    // The comparison ties the result to the sum, so the compiler has to keep the reads above.
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
} // namespace

int fuzzPng(const uint8_t* data, size_t size) {
    cImage32 img;
    cPngReader().LoadStream({data, size}, img, 0, static_cast<int64_t>(size), 0);
    return checkImage(img);
}

int fuzzPngrows(const uint8_t* data, size_t size) {
    // Small limits, so that a header claiming a large picture costs the fuzzer little.
    PngRowLimits limits;
    limits.maxPixels = 1 << 22;
    limits.maxInterlacedBytes = 1 << 24;
    unsigned sum = 0;
    {
        // Reading uses up a reader, so this block finishes with its own and the second pass starts
        // again from the same bytes.
        PngRowReader reader({data, size}, limits);
        for (const uint32_t* row = reader.valid() ? reader.nextPremultiplied() : nullptr; row;
             row = reader.nextPremultiplied())
            for (int32_t x = 0; x < reader.info().width; ++x)
                sum += row[x];
    }
    PngRowReader reader({data, size}, limits);
    if (!reader.valid()) return 0;
    const size_t width = static_cast<size_t>(reader.info().width);
    const size_t sample = static_cast<size_t>(reader.bitsPerSample() / 8);
    // nextApart fills both buffers a row at a time, so each holds a full row: 10 pixels of 3
    // colours at 16 bits need 10 * 3 * 2 = 60 bytes of colour and 20 of alpha.
    std::vector<uint8_t> colour(width * static_cast<size_t>(reader.colours()) * sample),
        alpha(width * sample);
    while (reader.nextApart(colour.data(), alpha.data()))
        for (const uint8_t b : colour)
            sum += b;
    return sum == 0xFFFFFFFFu ? 1 : 0;
}

int fuzzGif(const uint8_t* data, size_t size) {
    cImage32 img;
    cGifReader().LoadStream({data, size}, img, 0, static_cast<int64_t>(size));
    return checkImage(img);
}

int fuzzIco(const uint8_t* data, size_t size) {
    cImage32 img;
    cIcoReader ico;
    int64_t length = static_cast<int64_t>(size);
    // The asked size lies between 0 and 69, so a first byte of 200 gives 60. Empty input has no
    // byte to read and takes 32.
    const int32_t want = size > 0 ? data[0] % 70 : 32;
    ico.LoadStream({data, size}, want, want, &img, 0, length, 32, 0);
    // Icons are counted from 1. The values are thrown away, as only the lookups matter here.
    for (int i = 1; i <= ico.IconCount(); ++i)
        (void)(ico.ColorCount(i) + ico.ColorByteOffset(i));
    return checkImage(img);
}

int fuzzBmp(const uint8_t* data, size_t size) {
    cImage32 img;
    cBmpReader().LoadStream({data, size}, img, 0, static_cast<int64_t>(size));
    return checkImage(img);
}

int fuzzInflate(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the output size, as the PNG reader knows it beforehand.
    const size_t limit = (static_cast<size_t>(data[0]) << 8 | data[1]) * 4;
    // Bytes 1 and 2 give 258 * 4 = 1032, and the largest limit is 65535 * 4 = 262140. The stream
    // passed on still begins with these two bytes.
    std::vector<uint8_t> out(limit);
    size_t produced = 0;
    Inflate(out, {data, size}, produced);
    return produced > limit ? 1 : 0;
}

int fuzzLoad(const uint8_t* data, size_t size) {
    cImage32 img;
    img.LoadPicture_Stream({data, size}, 0, 0, 0, 0, true);
    return checkImage(img);
}

namespace {
// Reads parameters from the data, zeros once it is used up.
struct Params {
    const uint8_t* p;
    size_t n, at = 0;
    uint8_t byte() { return at < n ? p[at++] : 0; }
    int32_t small() { return static_cast<int8_t>(byte()); }
    int32_t wide() {
        const int32_t v = static_cast<int32_t>(byte()) | static_cast<int32_t>(byte()) << 8 |
                          static_cast<int32_t>(byte()) << 16 | static_cast<int32_t>(byte()) << 24;
        return v;
    }
    // Takes two bytes or five: an odd first byte is followed by a full 32-bit value, an even one
    // by a single byte from -128 to 127.
    int32_t any() { return (byte() & 1) ? wide() : small(); }
};
} // namespace

int fuzzDraw(const uint8_t* data, size_t size) {
    Params in{data, size};
    cImage32 img;
    const int32_t w = 1 + in.byte() % 32, h = 1 + in.byte() % 32;
    if (!img.InitializeDIB(w, h)) return 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* px = img.pixelAt(x, y);
            for (int c = 0; c < 4; ++c)
                px[c] = in.byte();
        }
    bool transparent = false;
    int32_t kind = 0;
    // The pixels are raw input, so a colour can be larger than its alpha; the analysis runs over
    // them before setAlpha and any drawing.
    AnalyzeAlphaType(img.pixels(), w, h, true, transparent, kind);
    img.setAlpha(transparent);
    img.setHighQualityInterpolation(in.byte() & 1);
    cImage32 host;
    if (!host.InitializeDIB(1 + in.byte() % 40, 1 + in.byte() % 40)) return 0;
    // Each round takes at least its selector byte, so the loop ends; a case that runs out midway
    // goes on with zeros.
    while (in.at < in.n) {
        switch (in.byte() % 10) {
        case 0:
            img.Render(nullptr, in.any(), in.any(), in.any(), in.any(), in.any(), in.any(), in.any(),
                       in.any(), in.any(), true, in.byte() & 1, &host, in.small() % 9,
                       static_cast<float>(in.small()), static_cast<float>(in.small()) * 7.5f, in.byte() & 1);
            break;
        case 1:
            img.Resize(in.small(), in.small());
            break;
        case 2:
            img.CopyImageTo(&host, in.small(), in.small(), true);
            break;
        case 3: {
            int32_t x, y, tw, th;
            img.TrimImage(in.byte() & 1, in.small(), x, y, tw, th);
            break;
        }
        case 4: {
            std::vector<uint8_t> out;
            const bool bgr = in.byte() & 1, b32 = in.byte() & 1, aligned = in.byte() & 1, up = in.byte() & 1;
            img.GetDIBbits(out, bgr, b32, aligned, up, in.small(), in.small(), in.small(), in.small(),
                           in.byte() & 1);
            // The layout flags are the same but the numbers are newly read, so buffer and request
            // can disagree.
            img.SetDIBbits(out, bgr, b32, aligned, up, in.small(), in.small(), in.small(), in.small());
            break;
        }
        case 5:
            img.BlendToColor(static_cast<uint32_t>(in.wide()), in.small());
            img.MakeLighterDarker(static_cast<float>(in.small()));
            break;
        case 6:
            img.MirrorImage(in.byte() & 1, in.byte() & 1);
            img.MakeTransparent(static_cast<uint32_t>(in.wide()), in.byte() & 1);
            break;
        case 7:
            (void)img.CreateRegion(in.small(), in.small(), in.small());
            break;
        case 8: {
            auto shadow = img.CreateDropShadow(in.small(), static_cast<uint32_t>(in.wide()));
            if (shadow)
                shadow->Render(nullptr, in.small(), in.small(), 0, 0, 0, 0, 0, 0, 100, true, true, &host);
            break;
        }
        default: {
            std::vector<uint8_t> png;
            if (img.Handle() && img.SaveToStream_PNG(png)) {
                cImage32 back;
                cPngReader().LoadStream(png, back, 0, static_cast<int64_t>(png.size()), 0);
                if (!back.Handle()) return 1; // every PNG we write must read back
            }
            break;
        }
        }
    }
    return checkImage(img) + checkImage(host);
}

} // namespace imaging::fuzz
