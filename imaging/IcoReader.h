#pragma once
// cIcoReader: Windows icon (ICO) and cursor (CUR) files. Picks the entry that best fits a wanted
// size and depth and fills a cImage32 from it: PNG entries through the PNG reader, bitmap entries
// with their AND mask (or their own alpha at 32 bits) as the alpha channel.
#include "imaging/Bytes.h"

#include <cstdint>
#include <vector>

namespace imaging {

class cImage32;

class cIcoReader {
public:
    // host nullptr: only read the directory. streamLength 0: to the end of the array (written back).
    bool LoadStream(ByteView inStream, int32_t desiredWidth, int32_t desiredHeight, cImage32* host,
                    int64_t streamOffset, int64_t& streamLength, int32_t icoBitDepth, uint32_t globalToken);

    int16_t IconCount() const { return static_cast<int16_t>(entries_.size()); }
    // Entries are indexed from 1.
    int32_t Width(int index) const;
    int32_t Height(int index) const;
    int32_t bitDepth(int index) const;
    bool IsIconPNG(int index) const;
    int32_t ColorCount(int index) const;
    int64_t ColorByteOffset(int index) const;
    // The entry LoadStream picked (1-based), 0 before.
    int pickedEntry() const { return picked_; }

private:
    struct Entry {
        uint8_t width = 0, height = 0;
        uint16_t planes = 0;
        uint16_t bitCount = 0;
        uint32_t dataSize = 0;
        uint32_t dataOffset = 0;
        uint8_t headerFirstByte = 0;
    };
    bool checkPngEntry(Entry& e) const;
    int bestEntry(int32_t dw, int32_t dh, int32_t dd) const;
    bool readBitmapEntry(const Entry& e, cImage32& host) const;
    const Entry* entry(int index) const;

    ByteView file_;
    uint16_t type_ = 0;
    std::vector<Entry> entries_;
    int picked_ = 0;
};

} // namespace imaging
