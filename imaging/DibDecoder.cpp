/*
 * Turns a device-independent bitmap into opaque 32-bit pixels with the bottom row first.
 * readDibHeader reads the size, depth, compression, masks and palette position into a DibFormat;
 * the caller then supplies where the pixel data starts, and decodeDib reads palette and pixels
 * from the same file view. Run-length data is first expanded into palette indices, while other
 * layouts are converted row by row. Both paths write through one helper that sets alpha to 255.
 */
#include "imaging/DibDecoder.h"

#include "imaging/Parsers.h"

#include <bit>
#include <cstring>
#include <vector>

namespace imaging {

// Reads the header at off and returns false if it is cut short, has an unsupported size or gives
// an empty picture. A negative height is turned into topDown plus a positive height, so decodeDib
// sees only positive sizes. The position of the pixel data is not set here.
bool readDibHeader(ByteView file, int64_t off, DibFormat& fmt) {
    const auto size = le32At(file, off);
    if (!size) return false;
    fmt = {};
    if (*size == 12) { // the old OS/2 header: 16-bit sizes, 3-byte palette entries
        const auto w = le16At(file, off + 4), h = le16At(file, off + 6), bits = le16At(file, off + 10);
        if (!w || !h || !bits) return false;
        fmt.width = *w;
        // The 16-bit height is read as signed, so 0xFFFF becomes -1: one row, top-down.
        fmt.height = static_cast<int16_t>(*h);
        fmt.bitCount = *bits;
        fmt.paletteEntrySize = 3;
        fmt.paletteOffset = off + 12;
        fmt.paletteEntries = fmt.bitCount <= 8 ? (1u << fmt.bitCount) : 0;
    } else if (*size >= 40 && *size <= 124) {
        const auto w = le32sAt(file, off + 4), h = le32sAt(file, off + 8);
        const auto bits = le16At(file, off + 14);
        const auto comp = le32At(file, off + 16), used = le32At(file, off + 32);
        if (!w || !h || !bits || !comp || !used) return false;
        fmt.width = *w;
        fmt.height = *h;
        fmt.bitCount = *bits;
        fmt.compression = *comp;
        fmt.paletteOffset = off + *size;
        // The masks start 40 bytes into the header in either case. After a 40-byte header they are
        // extra data that pushes the palette back by three or four 4-byte masks; a longer header
        // already counts them in its size.
        if (fmt.compression == 3 || fmt.compression == 6) {
            for (int i = 0; i < 3; ++i) {
                const auto m = le32At(file, off + 40 + 4 * i);
                if (!m) return false;
                fmt.masks[i] = *m;
            }
            if (*size == 40) fmt.paletteOffset += fmt.compression == 6 ? 16 : 12;
        }
        if (fmt.bitCount <= 8) {
            const uint32_t maxEntries = 1u << fmt.bitCount;
            // A count of zero or one too large for the depth means a full palette: at 4 bits, 300
            // becomes 16.
            fmt.paletteEntries = (*used == 0 || *used > maxEntries) ? maxEntries : *used;
        }
    } else {
        return false;
    }
    if (fmt.height < 0) {
        // This value cannot be negated in 32 bits.
        if (fmt.height == INT32_MIN) return false;
        fmt.topDown = true;
        fmt.height = -fmt.height;
    }
    return fmt.width > 0 && fmt.height > 0;
}

namespace {

// One colour field of a 16- or 32-bit pixel, described by its mask, its lowest bit and its width;
// get scales the field to 0..255. A zero mask gives a channel that reads as 0.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    uint8_t get(uint32_t px) const {
        if (!mask) return 0;
        uint32_t v = (px & mask) >> shift;
        // A wide field keeps its top eight bits: 1023 in 10 bits gives 255.
        if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
        // Widen by repeating the high bits, as the platform did for 5- and 6-bit fields.
        uint32_t out = 0;
        int have = 0;
        // For the 5-bit value 16, two rounds give 528 in 10 bits, and dropping the lowest two
        // leaves 132. Full scale, 31, becomes 255.
        while (have < 8) {
            out = (out << bits) | v;
            have += bits;
        }
        return static_cast<uint8_t>(out >> (have - 8));
    }
    static Channel of(uint32_t mask) {
        Channel c;
        if (!mask) return c;
        c.mask = mask;
        c.shift = std::countr_zero(mask);
        c.bits = std::popcount(mask);
        // A mask with gaps is taken from its lowest bit up to its highest.
        c.bits = 32 - std::countl_zero(mask) - c.shift;
        return c;
    }
};

} // namespace

// Decodes into dst, which must have room for width × height × 4 bytes. A false result can come
// after the caller has allocated dst, and dst may then hold no picture.
bool decodeDib(ByteView file, const DibFormat& fmt, uint8_t* dst) {
    const int32_t w = fmt.width, h = fmt.height;
    const uint16_t bc = fmt.bitCount;
    uint32_t palette[256];
    // Entries the file does not supply stay zero, so an index beyond the palette gives black.
    std::memset(palette, 0, sizeof palette);
    for (uint32_t i = 0; i < fmt.paletteEntries && i < 256; ++i) {
        const int64_t p = fmt.paletteOffset + int64_t{i} * fmt.paletteEntrySize;
        // Only the three colour bytes are needed; the fourth byte of a longer entry is ignored.
        if (!inRange(file, p, 3)) return false;
        palette[i] = file[p] | (file[p + 1] << 8) | (file[p + 2] << 16);
    }
    // Without a stated length the data runs to the end of the file. An offset beyond that end
    // makes avail negative, which inRange rejects.
    const int64_t avail =
        fmt.bitsLength >= 0 ? fmt.bitsLength : static_cast<int64_t>(file.size()) - fmt.bitsOffset;
    if (fmt.bitsOffset < 0 || !inRange(file, fmt.bitsOffset, avail)) return false;
    const ByteView bits = file.subspan(static_cast<size_t>(fmt.bitsOffset), static_cast<size_t>(avail));
    auto put = [&](int32_t x, int32_t memRow, uint32_t bgr) {
        const uint32_t v = bgr | 0xFF000000u;
        std::memcpy(dst + (static_cast<size_t>(memRow) * w + x) * 4, &v, 4);
    };

    if (fmt.compression == 1 || fmt.compression == 2) { // run-length encoded, bottom-up only
        if ((fmt.compression == 1 && bc != 8) || (fmt.compression == 2 && bc != 4) || fmt.topDown)
            return false;
        // A run covers at most one row and a skip at most 255 rows, so tiny data can claim a huge
        // picture; beyond 16 M pixels the data must be at least a 2048th of the pixel count.
        const int64_t pixels = static_cast<int64_t>(w) * h;
        if (pixels > (int64_t{16} << 20) && pixels > static_cast<int64_t>(bits.size()) * 2048) return false;
        std::vector<uint8_t> idx(static_cast<size_t>(w) * h, 0); // skipped pixels take entry 0
        const bool four = fmt.compression == 2;
        int64_t p = 0;
        int32_t x = 0, y = 0;
        const auto n = static_cast<int64_t>(bits.size());
        // Pixels past the right edge are dropped but x still advances, so a run does not wrap into
        // the next row.
        auto set = [&](uint8_t v) {
            if (x < w && y < h) idx[static_cast<size_t>(y) * w + x] = v;
            ++x;
        };
        // The data may stop without an end marker once all rows are passed; running out earlier is
        // a failure.
        while (y < h) {
            if (p + 2 > n) return false;
            const uint8_t count = bits[p], value = bits[p + 1];
            p += 2;
            if (count > 0) {
                // In 4-bit data a run alternates the two halves of the byte, high half first:
                // count 3 with 0x5A gives 5, 10, 5.
                for (int i = 0; i < count; ++i)
                    set(four ? ((i & 1) ? value & 15 : value >> 4) : value);
            } else if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (p + 2 > n) return false;
                // A skip moves right and up from the current position, and the pixels passed over
                // keep index 0.
                x += bits[p];
                y += bits[p + 1];
                p += 2;
            } else {
                const int64_t bytes = four ? (value + 1) / 2 : value;
                if (p + bytes > n) return false;
                for (int i = 0; i < value; ++i) {
                    const uint8_t b = bits[p + (four ? i / 2 : i)];
                    set(four ? ((i & 1) ? b & 15 : b >> 4) : b);
                }
                // Literal pixels are padded to an even byte count: five 4-bit pixels take 3 bytes,
                // and p moves by 4.
                p += (bytes + 1) & ~int64_t{1};
            }
        }
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c)
                put(c, r, palette[idx[static_cast<size_t>(r) * w + c]]);
        return true;
    }

    const bool fields = fmt.compression == 3 || fmt.compression == 6;
    if (fmt.compression != 0 && !fields) return false;
    if (fields && bc != 16 && bc != 32) return false;
    const auto rowBytes = PaddedRowBytes(bc, w);
    if (!rowBytes) return false;
    // Checking all rows at once is what lets the loop below read s without further bounds checks.
    if (static_cast<int64_t>(*rowBytes) * h > avail) return false;
    Channel r, g, b;
    if (fields) {
        r = Channel::of(fmt.masks[0]), g = Channel::of(fmt.masks[1]), b = Channel::of(fmt.masks[2]);
    } else if (bc == 16) {
        // Without masks a 16-bit pixel holds five bits per colour, and its top bit is ignored.
        r = Channel::of(0x7C00), g = Channel::of(0x03E0), b = Channel::of(0x001F);
    }
    for (int32_t row = 0; row < h; ++row) {
        // The output is bottom-up, so the first row of a top-down file goes to memory row h - 1.
        const int32_t memRow = fmt.topDown ? h - 1 - row : row;
        const uint8_t* s = bits.data() + static_cast<size_t>(row) * *rowBytes;
        switch (bc) {
        case 1:
        case 2:
        case 4: {
            const int per = 8 / bc;
            const uint32_t mask = (1u << bc) - 1;
            for (int32_t x = 0; x < w; ++x) {
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const int shift = 8 - bc * (x % per + 1);
                put(x, memRow, palette[(s[x / per] >> shift) & mask]);
            }
            break;
        }
        case 8:
            for (int32_t x = 0; x < w; ++x)
                put(x, memRow, palette[s[x]]);
            break;
        case 16:
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t px = s[2 * x] | (s[2 * x + 1] << 8);
                put(x, memRow, b.get(px) | (g.get(px) << 8) | (r.get(px) << 16));
            }
            break;
        case 24:
            for (int32_t x = 0; x < w; ++x)
                put(x, memRow, s[3 * x] | (s[3 * x + 1] << 8) | (s[3 * x + 2] << 16));
            break;
        case 32:
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t px = s[4 * x] | (s[4 * x + 1] << 8) | (s[4 * x + 2] << 16) |
                                    (static_cast<uint32_t>(s[4 * x + 3]) << 24);
                // Without masks the fourth byte is discarded, as put supplies the alpha.
                put(x, memRow,
                    fields ? (b.get(px) | (g.get(px) << 8) | (r.get(px) << 16)) : (px & 0xFFFFFFu));
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace imaging
