#pragma once
// Test-only helpers: PNG and GIF files written and read by the reference libraries (libpng,
// giflib), and byte builders for hand-made BMP, ICO and CUR files.
#include "imaging/cImage32.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imaging::test {

using Bytes = std::vector<uint8_t>;

// Straight RGBA pixels, rows top-down.
struct Rgba {
    int w = 0, h = 0;
    Bytes px;
};

struct PngSpec {
    int w = 1, h = 1;
    int colourType = 6, bitDepth = 8, interlace = 0;
    Bytes rows; // packed samples, rows top-down, no filter bytes
    Bytes plte; // RGB triples
    Bytes trns; // raw tRNS data
    int compressionLevel = 6;
    bool allFilters = true;
    int onlyFilters = 0; // when not 0: the PNG_FILTER_* bits libpng may choose from, overriding allFilters
};

// Fills rows with pseudo-random samples (seeded) of the right size for the given image description.
void randomRows(PngSpec& spec, uint32_t seed);
// Smooth "photo" rows (gradients and noise) for benchmarks.
void photoRows(PngSpec& spec, uint32_t seed);
int channelsOf(int colourType);

#ifdef IMAGING_HAVE_REFERENCES
Bytes pngEncode(const PngSpec& spec);
// libpng's decode to straight RGBA, 16-bit samples reduced to their high byte.
bool libpngDecode(const Bytes& png, Rgba& out);

struct GifSpec {
    int w = 1, h = 1;
    int colours = 256; // size of the table (power of two)
    bool local = false;
    bool interlace = false;
    int transparent = -1;
    Bytes indices; // top-down
    uint32_t seed = 1;
};
Bytes gifEncode(const GifSpec& spec, Bytes* palette = nullptr);
// Opens a GIF held in memory with giflib (nullptr on failure); data must outlive the handle.
struct GifMemory {
    const Bytes* in;
    size_t pos;
};
void* giflibOpen(GifMemory& memory);
bool giflibDecode(const Bytes& gif, Rgba& out);
#endif

// Premultiplied BGRA of the image, rows top-down.
Bytes topDownBgra(const cImage32& img);
// The reference, premultiplied the way the library stores pixels, as top-down BGRA.
Bytes premultiply(const Rgba& ref);

// BMP with a 40-byte header. rows: file rows as stored (padded), bottom-up unless height < 0.
Bytes bmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& palette,
              const Bytes& rows, const Bytes& masks = {});

struct IcoEntry {
    int w, h, bitCount;
    Bytes data;                 // full entry data (bitmap header + table + rows + mask, or a PNG file)
    uint8_t dirBitCount = 0xFF; // 0xFF: use bitCount in the directory
};
Bytes icoFile(uint16_t type, const std::vector<IcoEntry>& entries);
// A bitmap icon entry. colours: BGRA rows bottom-up (w*h*4, alpha used at 32 bits); mask rows
// bottom-up, 1 = transparent, one byte per pixel here (packed by the builder).
Bytes icoBitmapEntry(int w, int h, int bitCount, const Bytes& pixelsBgra, const Bytes& maskBits,
                     bool zeroHeaderBitCount = false);

std::string tempPath(const std::string& name);
void writeFile(const std::string& path, const Bytes& data);

} // namespace imaging::test
