#pragma once
// Device-independent bitmaps of every depth (1, 4, 8, 16, 24, 32 bits; uncompressed, RLE8, RLE4,
// bit fields) into opaque BGRA rows, as the platform's picture loader drew them. Shared by the BMP
// reader and the icon reader; every read is bounds-checked against the file.
#include "imaging/Bytes.h"

#include <cstdint>

namespace imaging {

struct DibFormat {
    int32_t width = 0;
    int32_t height = 0; // rows of colour data, always positive here
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue for bit fields
    int64_t paletteOffset = 0;
    uint32_t paletteEntries = 0;
    int paletteEntrySize = 4; // 3 in the old OS/2 header
    int64_t bitsOffset = 0;
    int64_t bitsLength = -1; // bytes available for the bits; -1: to the end of the file
};

// Reads the info header at headerOffset (12, 40, 52, 56, 64, 108 or 124 bytes). The palette is
// taken to follow the header (and the bit-field masks of a 40-byte header). bitsOffset is left 0.
bool readDibHeader(ByteView file, int64_t headerOffset, DibFormat& fmt);

// Decodes into dst: width x height BGRA pixels, rows bottom-up, alpha 255. False when the data
// does not hold what the header promises or the format is not one of the above.
bool decodeDib(ByteView file, const DibFormat& fmt, uint8_t* dst);

} // namespace imaging
