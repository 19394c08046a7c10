/*
 * Reads icon and cursor files and draws one entry into a host image. LoadStream has to run first:
 * it fills entries_ from the directory, settles each entry's depth from its data, then lets
 * bestEntry choose and hands the choice to the PNG reader or to readBitmapEntry. The query methods
 * use the same entries_ with an index from 1 and answer 0 or false for an index outside it. Since
 * file_ is a view, the bytes given to LoadStream have to outlive the later queries that read them.
 */
#include "imaging/IcoReader.h"

#include "imaging/DibDecoder.h"
#include "imaging/Parsers.h"
#include "imaging/PngReader.h"
#include "imaging/cImage32.h"

#include <cstdlib>
#include <cstring>

namespace imaging {

namespace {
// Rows are padded to whole 32-bit units: 33 pixels of 1 bit round up to 64 bits, or 8 bytes.
int64_t rowBytes(int64_t width, int64_t depth) {
    return ((width * depth + 31) & ~int64_t{31}) / 8;
}
int32_t sizeOf(uint8_t b) {
    return b == 0 ? 256 : b;
}
} // namespace

const cIcoReader::Entry* cIcoReader::entry(int index) const {
    if (index < 1 || index > static_cast<int>(entries_.size())) return nullptr;
    return &entries_[static_cast<size_t>(index - 1)];
}

int32_t cIcoReader::Width(int index) const {
    return entry(index) ? sizeOf(entry(index)->width) : 0;
}
int32_t cIcoReader::Height(int index) const {
    return entry(index) ? sizeOf(entry(index)->height) : 0;
}
int32_t cIcoReader::bitDepth(int index) const {
    return entry(index) ? entry(index)->bitCount : 0;
}
// The value 255 in planes is the mark checkPngEntry leaves; LoadStream sets 1 for the others.
bool cIcoReader::IsIconPNG(int index) const {
    return entry(index) && entry(index)->planes == 255;
}

// Derives the palette length from the entry's size: what the mask, the colour rows and the header
// leave over, at 4 bytes a colour. For 16 x 16 at 4 bits and 296 bytes that is 296 - 64 - 128 - 40
// = 64, so 16 colours. Depths above 8 give 0.
int32_t cIcoReader::ColorCount(int index) const {
    const Entry* e = entry(index);
    if (!e || e->bitCount > 8) return 0;
    const int64_t w = sizeOf(e->width), h = sizeOf(e->height);
    const int64_t mask = rowBytes(w, 1) * h, colour = rowBytes(w, e->bitCount) * h;
    const int64_t n = (int64_t{e->dataSize} - mask - colour - e->headerFirstByte) / 4;
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, 256)));
}

int64_t cIcoReader::ColorByteOffset(int index) const {
    const Entry* e = entry(index);
    if (!e) return 0;
    const auto header = le32At(file_, e->dataOffset);
    int64_t off = int64_t{e->dataOffset} + (header ? *header : 40);
    if (e->bitCount < 16) {
        // A table shorter than 2^bits (as the entry's sizes tell) ends earlier: the rows follow it.
        const int64_t full = int64_t{1} << e->bitCount;
        const int32_t count = ColorCount(index);
        // A count of 0 falls back to the full table. With 10 colours at 4 bits the rows start 40
        // bytes after the header instead of 64.
        off += 4 * ((count > 0 && count < full) ? count : full);
    }
    return off;
}

bool cIcoReader::checkPngEntry(Entry& e) const {
    e.planes = 255;
    static constexpr uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    const int64_t o = e.dataOffset;
    if (!inRange(file_, o, 26) || std::memcmp(file_.data() + o, sig, 8) != 0 ||
        std::memcmp(file_.data() + o + 12, "IHDR", 4) != 0) {
        e.bitCount = 0;
        return false;
    }
    const uint32_t w = loadBe32(file_.data() + o + 16), h = loadBe32(file_.data() + o + 20);
    // As in the directory, 256 is stored as 0. A side outside 1 to 256 leaves the directory's byte
    // and clears the depth, so the PNG's own depth is used below.
    auto take = [&](uint32_t v, uint8_t& byte) {
        if (v == 256)
            byte = 0;
        else if (v >= 1 && v <= 255)
            byte = static_cast<uint8_t>(v);
        else
            e.bitCount = 0;
    };
    take(w, e.width);
    take(h, e.height);
    const uint8_t depth = file_[o + 24], colour = file_[o + 25];
    // Turns the PNG's bits per channel into bits per pixel: at 8 bits, colour type 6 gives 32,
    // type 2 gives 24 and a palette image stays at 8.
    if (e.bitCount == 0) {
        e.bitCount = depth;
        if (depth == 16)
            e.bitCount = 32;
        else if (depth != 0 && (colour == 4 || colour == 6))
            e.bitCount = 32;
        else if (depth != 0 && colour == 2)
            e.bitCount = 24;
    }
    return e.bitCount > 0;
}

bool cIcoReader::LoadStream(ByteView inStream, int32_t dw, int32_t dh, cImage32* host, int64_t streamOffset,
                            int64_t& streamLength, int32_t icoBitDepth, uint32_t globalToken) {
    if (streamOffset < 0 || streamOffset > static_cast<int64_t>(inStream.size())) return false;
    // A length of 0 means the rest of the stream, and the caller gets the real length back through
    // the reference.
    if (streamLength == 0) streamLength = static_cast<int64_t>(inStream.size()) - streamOffset;
    if (!inRange(inStream, streamOffset, streamLength)) return false;
    file_ = inStream.subspan(static_cast<size_t>(streamOffset), static_cast<size_t>(streamLength));
    entries_.clear();
    picked_ = 0;
    const int64_t len = static_cast<int64_t>(file_.size());
    if (len < 6) return false;
    const uint16_t reserved = *le16At(file_, 0), type = *le16At(file_, 2), count = *le16At(file_, 4);
    if (count < 1 || reserved != 0 || (type != 1 && type != 2)) return false;
    if (6 + 16 * int64_t{count} > len) return false;
    int64_t total = 6 + 16 * int64_t{count};
    entries_.resize(count);
    for (int k = 0; k < count; ++k) {
        const uint8_t* d = file_.data() + 6 + 16 * k;
        Entry& e = entries_[static_cast<size_t>(k)];
        e.width = d[0];
        e.height = d[1];
        e.bitCount = static_cast<uint16_t>(d[6] | (d[7] << 8));
        e.dataSize =
            static_cast<uint32_t>(d[8] | (d[9] << 8) | (d[10] << 16)) | (static_cast<uint32_t>(d[11]) << 24);
        e.dataOffset = static_cast<uint32_t>(d[12] | (d[13] << 8) | (d[14] << 16)) |
                       (static_cast<uint32_t>(d[15]) << 24);
        total += e.dataSize;
    }
    if (total > len) {
        entries_.clear();
        return false;
    }
    type_ = type;
    for (Entry& e : entries_) {
        e.planes = 1;
        // An entry whose data lies outside the file is refused here rather than read later.
        if (!inRange(file_, e.dataOffset, e.dataSize)) {
            entries_.clear();
            return false;
        }
        // The two bytes at offset 14 tell the formats apart: in a 40-byte bitmap header they are
        // the bit count, in a PNG they are the D and R of IHDR, which read as 0x5244.
        const auto probe = le16At(file_, int64_t{e.dataOffset} + 14);
        if (!probe) {
            entries_.clear();
            return false;
        }
        const auto first = u8At(file_, e.dataOffset);
        e.headerFirstByte = first ? *first : 0;
        if (*probe == 0x5244) {
            if (!checkPngEntry(e)) {
                entries_.clear();
                return false;
            }
        } else if (*probe != 0) {
            // The bitmap header's depth overrides the directory's. When it is 0 the directory's
            // stands, and when both are 0 the whole file is refused.
            e.bitCount = *probe;
        } else if (e.bitCount == 0) {
            entries_.clear();
            return false;
        }
    }
    if (!host) return true;
    if (dw < 1) dw = 32;
    if (dh < 1) dh = 32;
    picked_ = bestEntry(dw, dh, icoBitDepth);
    const Entry& e = entries_[static_cast<size_t>(picked_ - 1)];
    if (e.planes == 255) {
        cPngReader png;
        const bool result = png.LoadStream(file_, *host, e.dataOffset, e.dataSize, globalToken);
        if (host->Handle()) host->setImageType(ImageTypes::IconPng);
        return result;
    }
    // A bitmap entry that fails still counts as taken, with the host emptied, whereas the PNG
    // branch passes on its reader's result.
    if (!readBitmapEntry(e, *host)) host->DestroyDIB();
    return true;
}

// Scores each entry by its excess over the wanted size plus the depth difference, with a shortfall
// in size doubled and negative, and takes the lowest positive score. For 32 x 32 at 32 bits, 48 x
// 48 x 32 scores 32 and 32 x 32 x 8 scores 24, so the latter wins. A zero score returns at once.
int cIcoReader::bestEntry(int32_t dw, int32_t dh, int32_t dd) const {
    const int count = static_cast<int>(entries_.size());
    if (count < 2) return 1;
    std::vector<int64_t> scores(static_cast<size_t>(count));
    int best = 0;
    int64_t bestScore = 10000;
    for (int k = 0; k < count; ++k) {
        const Entry& e = entries_[static_cast<size_t>(k)];
        const int64_t w = sizeOf(e.width), h = sizeOf(e.height);
        int64_t sw = w - dw, sh = h - dh;
        if (w < dw) sw *= 2;
        if (h < dh) sh *= 2;
        int64_t score = sw + sh + std::llabs(int64_t{dd} - e.bitCount);
        // This score keeps depths above 32 out of both passes; such an entry can be returned only
        // as the fallback 1.
        if (e.bitCount > 32) score = -10000;
        scores[static_cast<size_t>(k)] = score;
        if (score == 0) return k + 1;
        if (score > 0 && score < bestScore) {
            bestScore = score;
            best = k + 1;
        }
    }
    if (best) return best;
    bestScore = 10000;
    // Runs when the first pass chose nothing, as when the entries are too small. For the same
    // wish, 16 x 16 x 32 now scores 64 and 24 x 24 x 32 scores 32 and wins. Going backwards with a
    // strict comparison gives ties to the later entry.
    for (int k = count - 1; k >= 0; --k) {
        const int64_t s = std::llabs(scores[static_cast<size_t>(k)]) +
                          std::llabs(32 - int64_t{entries_[static_cast<size_t>(k)].bitCount});
        if (s < bestScore) {
            bestScore = s;
            best = k + 1;
        }
    }
    return best ? best : 1;
}

bool cIcoReader::readBitmapEntry(const Entry& e, cImage32& host) const {
    const int32_t w = sizeOf(e.width), h = sizeOf(e.height);
    // The index comes from the address, so e has to be an element of entries_ and not a copy.
    const int index = static_cast<int>(&e - entries_.data()) + 1;
    // The entry's header, with its height reduced to the colour rows and the depth settled.
    DibFormat fmt;
    const ByteView data = file_.subspan(e.dataOffset, e.dataSize);
    const auto headerSize = le32At(data, 0);
    if (!headerSize || *headerSize < 12 || *headerSize > e.dataSize) return false;
    const auto compression = le32At(data, 16);
    fmt.width = w;
    fmt.height = h;
    fmt.bitCount = e.bitCount;
    fmt.compression = (*headerSize >= 20 && compression) ? *compression : 0;
    if (fmt.compression == 3) {
        for (int i = 0; i < 3; ++i) {
            const auto m = le32At(data, 40 + 4 * i);
            if (!m) return false;
            fmt.masks[i] = *m;
        }
    }
    fmt.paletteOffset = int64_t{e.dataOffset} + *headerSize;
    fmt.paletteEntries = static_cast<uint32_t>(ColorCount(index));
    fmt.bitsOffset = ColorByteOffset(index);
    const int64_t end = int64_t{e.dataOffset} + e.dataSize;
    fmt.bitsLength = end - fmt.bitsOffset;
    if (fmt.bitsLength < 0) return false;
    if (!host.InitializeDIB(w, h)) return false;
    if (!decodeDib(file_, fmt, host.BitsPointer())) return false;
    uint8_t* px = host.BitsPointer();
    const size_t pixels = static_cast<size_t>(w) * h;
    if (e.bitCount == 32) {
        const uint8_t* own = file_.data() + fmt.bitsOffset; // decodeDib checked the rows are there
        for (size_t i = 0; i < pixels; ++i) {
            // The decoder makes pixels opaque, so alpha comes from the file's fourth byte. Rows of
            // 32-bit pixels have no padding, which lets i index both buffers. Colours are
            // premultiplied: 200 at alpha 128 becomes 100.
            const uint32_t a = own[4 * i + 3];
            uint8_t* p = px + 4 * i;
            if (a == 0) {
                std::memset(p, 0, 4);
            } else {
                if (a != 255)
                    for (int c = 0; c < 3; ++c)
                        p[c] = static_cast<uint8_t>(p[c] * a / 255);
                p[3] = static_cast<uint8_t>(a);
            }
        }
        host.setImageType(type_ == 2 ? ImageTypes::CursorAlpha : ImageTypes::IconAlpha);
        host.setAlpha(true);
        return true;
    }
    const int64_t maskRow = rowBytes(w, 1);
    // The 1-bit mask is located backwards from the entry's end, and an entry where it would begin
    // before the colour rows is refused.
    const int64_t maskOffset = end - maskRow * h;
    if (maskOffset < fmt.bitsOffset || !inRange(file_, maskOffset, maskRow * h)) return false;
    bool masked = false;
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* m = file_.data() + maskOffset + r * maskRow;
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = px + (static_cast<size_t>(r) * w + x) * 4;
            // The leftmost pixel is the top bit: x 10 tests 0x20 in byte 1. Mask and decoded rows
            // are both bottom-up, so r serves for both. A set bit clears the pixel whatever its
            // colour.
            if (m[x >> 3] & (0x80 >> (x & 7))) {
                std::memset(p, 0, 4);
                masked = true;
            } else {
                p[3] = 255;
            }
        }
    }
    host.setImageType(type_ == 2 ? ImageTypes::Cursor : ImageTypes::Icon);
    // The alpha flag is set only when the mask has cleared at least one pixel.
    host.setAlpha(masked);
    return true;
}

} // namespace imaging
