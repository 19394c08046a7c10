#pragma once
// cPngReader: PNG data (a file, or a byte range inside a larger array) into a cImage32. The
// result only tells whether the data is PNG (the signature matched); whether an image was made is
// seen on the image object, which has pixels only after a successful decode. It always decodes by
// itself; the platform's reader is the loader's last resort for what it refuses.
#include "imaging/Bytes.h"
#include "imaging/ZlibBinding.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

class cImage32;

// Reverses one row's PNG filter in place, as the readers of this library do: `prev` is the row
// above unfiltered (null for the first row of a picture or pass), `n` the row's bytes without its
// filter byte, `bpp` the bytes of a pixel (at least one). A row of an unknown filter type is left
// as stored, as if it had none.
void unfilterPngRow(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp);

class cPngReader {
public:
    bool LoadStream(ByteView stream, cImage32& dibClass, int64_t streamOffset, int64_t streamLength,
                    uint32_t globalToken);
    // fd: an open file; its position is not relied on. fileName names the same file; it and the
    // token were the platform reader's, which this decoder no longer asks first.
    bool LoadFile(int fd, const std::string& fileName, cImage32& dibClass, uint32_t globalToken);

    // For tests: whether the last decode checked CRCs (always, with or without zlib).
    bool crcChecked() const { return crcOn_; }

private:
    struct Source;
    bool decode(Source& src, uint64_t size, cImage32& dib);
    bool readHeader(const uint8_t* data, uint32_t len, const uint8_t* typeAndData, uint32_t crc);
    bool readPalette(const uint8_t* data, uint32_t len, const uint8_t* typeAndData, uint32_t crc);
    void readTransparency(const uint8_t* data, uint32_t len, const uint8_t* typeAndData, uint32_t crc);
    bool crcMatches(const uint8_t* typeAndData, uint32_t len, uint32_t stored) const;
    bool decodeImageData(cImage32& dib);
    enum class Streamed { Done, Failed, Fallback };
    Streamed decodeStreamed(cImage32& dib);
    bool decodeNonInterlaced(uint8_t* data, cImage32& dib);
    bool decodeInterlaced(const uint8_t* data, cImage32& dib);
    bool convertRow(const uint8_t* row, cImage32& dib, int32_t y, int32_t x0, int32_t dx, int32_t count);
    void buildPaletteTable();
    int64_t rowBytes(int64_t width) const;
    int64_t expectedDataSize() const;

    int32_t width_ = 0, height_ = 0;
    uint8_t bitDepth_ = 0, colourType_ = 0, interlace_ = 0;
    std::vector<uint8_t> palette_;
    bool paletteRead_ = false;
    std::vector<uint8_t> trns_;
    int32_t transparencyKey_ = -1;
    std::vector<uint8_t> compressed_;
    uint64_t gathered_ = 0;
    ZlibBinding zlib_;
    bool crcOn_ = false;
    uint32_t table_[256] = {}; // premultiplied BGRA for indexed and low-depth grey samples
    uint32_t tableCount_ = 0;
};

} // namespace imaging
