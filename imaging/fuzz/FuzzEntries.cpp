#include "FuzzEntries.h"

#include "imaging/BmpReader.h"
#include "imaging/GifReader.h"
#include "imaging/IcoReader.h"
#include "imaging/Inflate.h"
#include "imaging/PngReader.h"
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
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
} // namespace

int fuzzPng(const uint8_t* data, size_t size) {
    cImage32 img;
    cPngReader().LoadStream({data, size}, img, 0, static_cast<int64_t>(size), 0);
    return checkImage(img);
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
    const int32_t want = size > 0 ? data[0] % 70 : 32;
    ico.LoadStream({data, size}, want, want, &img, 0, length, 32, 0);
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

} // namespace imaging::fuzz
