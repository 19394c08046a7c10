#pragma once
// PNG read a row at a time, for pictures too large to be decoded whole (a page scanned at 600 dpi,
// a phone's photo of 200 million pixels) and for callers that take a PNG's rows as they come (a
// PDF takes a picture's colours and its transparency apart): the chunks are read and checked
// first, then the data is inflated and unfiltered as the rows are asked for, holding the row above
// and half a megabyte of inflated data, never the picture. An interlaced picture's rows come in
// passes, so its samples are decoded whole first, within the limits.
#include "imaging/Bytes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace imaging {

// What a PNG's chunks say, read and checked (lengths, checksums, the header's combinations)
// without inflating anything.
struct PngInfo {
    int32_t width = 0;
    int32_t height = 0;
    int bitDepth = 0;
    int colourType = 0; // 0 grey, 2 colour, 3 palette, 4 grey and alpha, 6 colour and alpha
    bool interlaced = false;
    std::vector<uint8_t> palette;                // PLTE: three bytes an entry
    std::vector<uint8_t> transparency;           // tRNS as it came
    std::vector<std::pair<size_t, size_t>> data; // IDAT chunks: offset and length in the file

    [[nodiscard]] int channels() const;
    // Bytes of one row of samples, without its filter byte.
    [[nodiscard]] int64_t rowBytes() const;
    [[nodiscard]] bool hasAlphaChannel() const { return colourType == 4 || colourType == 6; }
    // Whether any pixel may be other than opaque: an alpha channel, or transparency in tRNS.
    [[nodiscard]] bool mayBeTransparent() const;
};

// The chunks read and checked; nullopt for data that is not a whole, sound PNG. With
// `headerOnly`, only the header chunk (size, depth, colour type, interlacing) is read and checked.
[[nodiscard]] std::optional<PngInfo> readPngInfo(ByteView png, bool headerOnly = false);

// What a reader takes on. Beyond them a picture is refused before anything is inflated.
struct PngRowLimits {
    int64_t maxPixels = int64_t{256} << 20;          // 16,384 x 16,384
    int64_t maxRowBytes = int64_t{64} << 20;         // one row of samples
    int64_t maxInterlacedBytes = int64_t{256} << 20; // an interlaced picture's samples, decoded whole
};

class PngRowReader {
public:
    // `png` must outlive the reader.
    explicit PngRowReader(ByteView png, const PngRowLimits& limits = {});
    ~PngRowReader();
    PngRowReader(const PngRowReader&) = delete;
    PngRowReader& operator=(const PngRowReader&) = delete;

    // False for damaged data, or a picture past the limits.
    [[nodiscard]] bool valid() const;
    [[nodiscard]] const PngInfo& info() const;
    // The rows read so far.
    [[nodiscard]] int32_t rowsRead() const;

    // The next row's samples as the picture stores them, unfiltered (rowBytes() bytes); null
    // when the data ends early or is damaged, or every row was read.
    [[nodiscard]] const uint8_t* nextSamples();
    // The next row as the picture stores it, its filter byte first and its samples filtered
    // (rowBytes() + 1 bytes), for a caller that needs only to look at them: a reader once asked
    // for a row so gives its rows only so. Null as nextSamples() is, and for an interlaced picture.
    [[nodiscard]] const uint8_t* nextFiltered();
    // The next row as premultiplied BGRA words (0xAARRGGBB, as 32-bit premultiplied ARGB pictures
    // hold them), width() of them.
    [[nodiscard]] const uint32_t* nextPremultiplied();

    // The next row with its colours and its transparency apart, as a PDF takes them: grey (one
    // sample a pixel) for grey pictures and red, green and blue otherwise (a palette's colours
    // looked up), at 16 bits (most significant byte first) for pictures of 16 and at 8 for the
    // rest; then the alpha of each pixel at the same depth (from the alpha channel, the palette's
    // or the colour key of tRNS). `colour` holds width x colours() samples, `alpha` width.
    bool nextApart(uint8_t* colour, uint8_t* alpha);
    [[nodiscard]] int colours() const;       // 1 or 3
    [[nodiscard]] int bitsPerSample() const; // 8 or 16

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace imaging
