#pragma once
// cBmpReader: the last own reader of the load chain. An uncompressed 32-bit BMP is copied straight
// in with its alpha; every other BMP is decoded opaque as the platform's picture loader did, and
// any other format is offered to the platform's picture loader through the bridge.
#include "imaging/Bytes.h"

namespace imaging {

class cImage32;

class cBmpReader {
public:
    bool LoadStream(ByteView inStream, cImage32& cHost, int64_t streamOffset, int64_t streamLength);
};

} // namespace imaging
