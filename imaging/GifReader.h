#pragma once
// cGifReader: the first image of a GIF (87a or 89a), with the transparent colour of the graphic
// control extension before it, into a cImage32. Animation is not kept.
#include "imaging/Bytes.h"

#include <cstdint>
#include <vector>

namespace imaging {

class cImage32;

// Decodes GIF LZW data (the sub-blocks already joined) into indices; pixels the data does not
// reach stay 0. False only when the minimum code size is not a GIF one.
bool DecodeGifLzw(ByteView data, int minCodeSize, uint8_t* out, size_t pixelCount);

class cGifReader {
public:
    // False: not a GIF this reader takes. True: taken; cHost holds the image, or nothing when the
    // file failed after it was recognised (no later reader should try it).
    bool LoadStream(ByteView inStream, cImage32& cHost, int64_t streamOffset, int64_t streamLength);

private:
    bool read(ByteView gif, cImage32& host);
    bool recognised_ = false;
};

} // namespace imaging
