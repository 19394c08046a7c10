/*
 * Reads a PNG a row at a time. A walk over the chunks gathers the header, palette, transparency
 * and the places of the image data; the row reader then checks the caller's limits and inflates
 * and unfilters a row per call. An interlaced picture is decoded whole at construction and its
 * rows come from memory. The calls that hand out rows share one stream and one row counter, so a
 * row taken in one form cannot be had again in another. A failed read makes the reader invalid for
 * good.
 */
#include "imaging/PngRows.h"

#include "imaging/Crc32.h"
#include "imaging/Inflate.h"
#include "imaging/PngReader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace imaging {

namespace {

// Samples below eight bits get through only for types 0 and 3, which have one channel; sampleAt()
// relies on that. Palette pictures stop at eight bits, which keeps the lookup table to 256
// entries.
bool validDepth(int colourType, int depth) {
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

inline int be16(const uint8_t* p) {
    return (int(p[0]) << 8) | int(p[1]);
}

// One sample of pixel `x`, channel `c`, of an unfiltered row.
inline int sampleAt(const uint8_t* row, int64_t x, int c, int channels, int depth) {
    if (depth == 8) return row[x * channels + c];
    if (depth == 16) return be16(row + 2 * (x * channels + c));
    // Below eight bits there is one channel.
    const int64_t bit = x * depth;
    // Pixels are packed from the high bit down. At depth 2, pixel 5 starts at bit 10: byte 1,
    // shifted right by 8 - 2 - 2 = 4, masked with 3.
    return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
}

inline int to8(int v, int depth) {
    if (depth == 8) return v;
    if (depth == 16) return (v * 255 + 32767) / 65535;
    // 255 divides evenly by 1, 3 and 15, so small depths scale exactly: at depth 2 the values 0 to
    // 3 become 0, 85, 170 and 255.
    return v * 255 / ((1 << depth) - 1);
}

} // namespace

// Counts samples as stored, so a palette picture has one channel, its index, though colours()
// gives three for it.
int PngInfo::channels() const {
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// Rounds up to whole bytes and leaves out the filter byte: ten one-bit pixels take (10 + 7) / 8 =
// 2 bytes. The 64-bit product matters, as a wide row's bit count does not fit 32 bits.
int64_t PngInfo::rowBytes() const {
    return (int64_t{width} * channels() * bitDepth + 7) / 8;
}

// Judged from the colour type and tRNS alone, so true is possible for a picture whose pixels are
// all opaque. The sizes 2 and 6 are one and three two-byte key samples, the same test the row
// reader uses before it applies a key.
bool PngInfo::mayBeTransparent() const {
    return hasAlphaChannel() || (colourType == 3 && !transparency.empty()) ||
           (colourType == 0 && transparency.size() >= 2) || (colourType == 2 && transparency.size() >= 6);
}

// Gives nothing unless the chunks are sound up to IEND. With headerOnly it stops after IHDR, so
// the palette, transparency and data lists are still empty then.
std::optional<PngInfo> readPngInfo(ByteView png, bool headerOnly) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return std::nullopt;
    const uint8_t* bytes = png.data();
    const size_t size = png.size();
    PngInfo info;
    bool header = false;
    // Twelve bytes are the length, type and CRC fields, the size of an empty chunk. Running out of
    // bytes before IEND ends in the failure below.
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = loadBe32(bytes + at);
        // The loop condition keeps the subtraction from wrapping, and comparing this way avoids a
        // sum that could overflow. With 100 bytes and a chunk at 33, the data may be 55 bytes at
        // most.
        if (length > 0x7fffffffu || length > size - at - 12) return std::nullopt;
        const uint8_t* type = bytes + at + 4;
        const uint8_t* data = type + 4;
        // The CRC covers type and data but not the length, hence the 4 added. Bit 0x20 makes the
        // type's first letter lower case, which marks a chunk as optional; tRNS is one, so a
        // damaged tRNS leaves the picture opaque.
        if (Crc32(0, {type, size_t{length} + 4}) != loadBe32(data + length)) {
            // A damaged chunk the picture can do without (text, gamma, a program's own) is passed
            // over, as PNG readers do; a damaged one it needs is a damaged picture.
            if ((type[0] & 0x20) == 0) return std::nullopt;
            at += 12 + size_t{length};
            continue;
        }
        const auto is = [type](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (!header && !is("IHDR")) return std::nullopt;
        if (is("IHDR")) {
            if (header || length != 13) return std::nullopt;
            header = true;
            const uint32_t w = loadBe32(data), h = loadBe32(data + 4);
            info.bitDepth = data[8];
            info.colourType = data[9];
            // Sizes above 0x7fffffff are refused so that the casts below keep their value. Bytes
            // 10 to 12 are the compression, filter and interlace methods.
            if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu ||
                !validDepth(info.colourType, info.bitDepth) || data[10] != 0 || data[11] != 0 || data[12] > 1)
                return std::nullopt;
            info.width = static_cast<int32_t>(w);
            info.height = static_cast<int32_t>(h);
            info.interlaced = data[12] == 1;
            if (headerOnly) return info;
        } else if (is("PLTE")) {
            // Whole three-byte entries, at most 256 of them.
            if (length == 0 || length % 3 != 0 || length > 768) return std::nullopt;
            info.palette.assign(data, data + length);
        } else if (is("tRNS")) {
            // Stored unchecked, since its meaning depends on the colour type; users test the size
            // before reading it.
            info.transparency.assign(data, data + length);
        } else if (is("IDAT")) {
            // Notes the offset from the start of the PNG and the length, without copying, so these
            // pairs mean something only together with the same bytes.
            info.data.emplace_back(static_cast<size_t>(data - bytes), size_t{length});
        } else if (is("IEND")) {
            if (info.data.empty() || (info.colourType == 3 && info.palette.empty())) return std::nullopt;
            return info;
        } else if ((type[0] & 0x20) == 0) {
            return std::nullopt; // a critical chunk this reader does not know
        }
        at += 12 + size_t{length};
    }
    return std::nullopt;
}

struct PngRowReader::Impl {
    PngInfo info;
    bool valid = false;
    std::vector<uint8_t> gathered; // the data of several IDAT chunks, one after the other
    // Views either `gathered` or the caller's own bytes, so whichever it is must stay unchanged
    // while rows are still to be inflated.
    ByteView compressed;
    std::unique_ptr<InflateStream> stream;
    size_t bpp = 1;
    // Rows handed out so far, which is also the index of the next one.
    int32_t y = 0;
    std::vector<uint8_t> cur, prev; // filter byte and samples of this row and the one above
    std::vector<uint8_t> whole;     // an interlaced picture's samples
    std::vector<uint32_t> argb;
    // Premultiplied pixels of every sample value of a palette picture, or of a grey one of eight
    // bits or fewer: its rows are looked up, not worked out a pixel at a time (a page scanned in one
    // bit at 1,200 dpi is some hundred million pixels).
    std::vector<uint32_t> lookup;
    // The colour key of tRNS for grey and colour pictures.
    bool keyed = false;
    int keyGrey = 0, keyRed = 0, keyGreen = 0, keyBlue = 0;

    // A short read counts as failure even without an error status. Reaching the end of the stream
    // is fine if all n bytes came, as may happen on the last row.
    bool read(uint8_t* out, size_t n) {
        size_t got = 0;
        const InflateStream::Status s = stream->read({out, n}, got);
        return got == n && s != InflateStream::Error;
    }

    // Adam7: seven passes of smaller pictures whose pixels go to their places in the whole.
    bool decodePasses() {
        static constexpr int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
        static constexpr int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
        const int64_t wholeRow = info.rowBytes();
        // Must start as zeros, because pixels smaller than a byte are ORed into place below.
        whole.assign(static_cast<size_t>(wholeRow) * static_cast<size_t>(info.height), 0);
        const int pixelBits = info.channels() * info.bitDepth;
        for (int pass = 0; pass < 7; ++pass) {
            const int x0 = kStart[pass][0], y0 = kStart[pass][1];
            const int dx = kStep[pass][0], dy = kStep[pass][1];
            // A pass without pixels has nothing in the stream, not even filter bytes; reading for
            // it would put later passes out of step. A picture three pixels wide has no second
            // pass, which starts at column 4.
            if (info.width <= x0 || info.height <= y0) continue;
            // Rounds up: at width 10 the first pass has (10 + 7) / 8 = 2 pixels, columns 0 and 8.
            const int64_t w = (info.width - x0 + dx - 1) / dx;
            const int64_t h = (info.height - y0 + dy - 1) / dy;
            const size_t n = static_cast<size_t>((w * pixelBits + 7) / 8) + 1;
            // New buffers for each pass, since the passes differ in width and filtering starts
            // afresh in each.
            std::vector<uint8_t> row(n, 0), above(n, 0);
            for (int64_t r = 0; r < h; ++r) {
                if (!read(row.data(), n)) return false;
                unfilterPngRow(row[0], row.data() + 1, r > 0 ? above.data() + 1 : nullptr, n - 1, bpp);
                uint8_t* target =
                    whole.data() + static_cast<size_t>(y0 + r * dy) * static_cast<size_t>(wholeRow);
                const uint8_t* source = row.data() + 1;
                for (int64_t i = 0; i < w; ++i) {
                    const int64_t x = x0 + i * dx;
                    if (pixelBits >= 8) {
                        std::memcpy(target + x * (pixelBits / 8), source + i * (pixelBits / 8),
                                    static_cast<size_t>(pixelBits / 8));
                    } else {
                        // One channel here, so pixelBits is the sample depth. A one-bit pixel for
                        // column 10 goes to byte 1, shifted left by 8 - 1 - 2 = 5.
                        const int v = sampleAt(source, i, 0, 1, pixelBits);
                        const int64_t bit = x * pixelBits;
                        target[bit >> 3] =
                            static_cast<uint8_t>(target[bit >> 3] | (v << (8 - pixelBits - (bit & 7))));
                    }
                }
                std::swap(row, above);
            }
        }
        return true;
    }

    // Returns unfiltered samples without the filter byte, or null at the end or on failure. The
    // pointer leads into the reader's own buffers, so use the row before asking for the next.
    const uint8_t* next() {
        if (!valid || y >= info.height) return nullptr;
        if (info.interlaced)
            return whole.data() + static_cast<size_t>(y++) * static_cast<size_t>(info.rowBytes());
        // Swapping before the read makes the last unfiltered row the one above, which the filters
        // need, and frees the older buffer for reuse.
        std::swap(cur, prev);
        if (!read(cur.data(), cur.size())) {
            // The stream has moved on by an unknown amount, so no later row could be lined up
            // again.
            valid = false;
            return nullptr;
        }
        unfilterPngRow(cur[0], cur.data() + 1, y > 0 ? prev.data() + 1 : nullptr, cur.size() - 1, bpp);
        ++y;
        return cur.data() + 1;
    }

    // Straight samples of pixel x at the depth nextApart() gives: colours, then alpha.
    void samples(const uint8_t* row, int64_t x, int out[4]) const {
        const int depth = info.bitDepth == 16 ? 16 : 8;
        out[3] = (1 << depth) - 1;
        if (info.colourType == 3) {
            const int i = sampleAt(row, x, 0, 1, info.bitDepth);
            // All three bytes of the entry must exist: index 3 with a nine-byte palette needs byte
            // 11 and fails.
            if (static_cast<size_t>(i) * 3 + 2 < info.palette.size()) {
                out[0] = info.palette[3 * i], out[1] = info.palette[3 * i + 1],
                out[2] = info.palette[3 * i + 2];
            } else {
                out[0] = out[1] = out[2] = 0; // past the palette's end: black, as a PDF pads it
            }
            // tRNS may be shorter than the palette; later indexes keep the opaque default set
            // above.
            if (static_cast<size_t>(i) < info.transparency.size())
                out[3] = info.transparency[static_cast<size_t>(i)];
            return;
        }
        const int colours = info.colourType == 0 || info.colourType == 4 ? 1 : 3;
        // Kept at the file's own depth, because the colour key is compared before scaling: a
        // four-bit key of 5 must match a raw 5, not the 85 it becomes.
        int raw[3] = {};
        for (int k = 0; k < colours; ++k) {
            raw[k] = sampleAt(row, x, k, info.channels(), info.bitDepth);
            out[k] = info.bitDepth < 8 ? to8(raw[k], info.bitDepth) : raw[k];
        }
        if (colours == 1) out[1] = out[2] = out[0];
        if (info.hasAlphaChannel())
            out[3] = sampleAt(row, x, colours, info.channels(), info.bitDepth);
        else if (keyed && (colours == 1 ? raw[0] == keyGrey
                                        : raw[0] == keyRed && raw[1] == keyGreen && raw[2] == keyBlue))
            out[3] = 0;
    }
};

// Does not report failure by itself; the caller must ask valid(). A picture over the limits still
// leaves its info() filled in.
PngRowReader::PngRowReader(ByteView png, const PngRowLimits& limits) : d(std::make_unique<Impl>()) {
    std::optional<PngInfo> info = readPngInfo(png);
    if (!info) return;
    d->info = std::move(*info);
    const PngInfo& l = d->info;
    if (int64_t{l.width} * l.height > limits.maxPixels || l.rowBytes() > limits.maxRowBytes) return;
    if (l.interlaced && l.rowBytes() * l.height > limits.maxInterlacedBytes) return;
    try {
        if (l.data.size() == 1) {
            d->compressed = png.subspan(l.data[0].first, l.data[0].second);
        } else {
            // The chunks cut one zlib stream at arbitrary points, so their data is joined before
            // inflating.
            size_t total = 0;
            for (const auto& [offset, length] : l.data)
                total += length;
            d->gathered.reserve(total);
            for (const auto& [offset, length] : l.data)
                d->gathered.insert(d->gathered.end(), png.begin() + static_cast<ptrdiff_t>(offset),
                                   png.begin() + static_cast<ptrdiff_t>(offset + length));
            d->compressed = d->gathered;
        }
        d->stream = std::make_unique<InflateStream>(d->compressed);
        // The filters work on whole bytes: six for 16-bit colour, and one for pixels smaller than
        // a byte, where the division gives 0.
        d->bpp = static_cast<size_t>(std::max(1, l.channels() * l.bitDepth / 8));
        const uint8_t* t = l.transparency.data();
        if (l.colourType == 0 && l.transparency.size() >= 2) {
            d->keyed = true;
            // Key samples take two bytes whatever the depth, and just the low bits count: at depth
            // 4, 0x0105 becomes 5.
            d->keyGrey = be16(t) & ((1 << l.bitDepth) - 1);
        } else if (l.colourType == 2 && l.transparency.size() >= 6) {
            const int mask = (1 << l.bitDepth) - 1;
            d->keyed = true;
            d->keyRed = be16(t) & mask;
            d->keyGreen = be16(t + 2) & mask;
            d->keyBlue = be16(t + 4) & mask;
        }
        d->valid = true;
        if (l.interlaced) {
            d->valid = d->decodePasses();
        } else {
            // One byte more than the samples, for the filter byte that leads each row in the
            // stream.
            d->cur.assign(static_cast<size_t>(l.rowBytes()) + 1, 0);
            d->prev.assign(d->cur.size(), 0);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory for the joined data, the row buffers or a whole interlaced picture
        // is reported like a damaged file.
        d->valid = false;
    }
}

PngRowReader::~PngRowReader() = default;

// For a picture that is not interlaced, true after opening says nothing yet about the pixel data.
// Once nextSamples() returns null, it tells the end of the picture (true) from a failure (false).
bool PngRowReader::valid() const {
    return d->valid;
}

const PngInfo& PngRowReader::info() const {
    return d->info;
}

int32_t PngRowReader::rowsRead() const {
    return d->y;
}

const uint8_t* PngRowReader::nextSamples() {
    return d->next();
}

// Gives the row as inflated, filter byte first, and null for interlaced pictures. It neither
// unfilters nor keeps the row above, so do not mix it with the other row calls: their next row
// would be unfiltered against the wrong bytes.
const uint8_t* PngRowReader::nextFiltered() {
    Impl& r = *d;
    if (!r.valid || r.info.interlaced || r.y >= r.info.height) return nullptr;
    if (!r.read(r.cur.data(), r.cur.size())) {
        r.valid = false;
        return nullptr;
    }
    ++r.y;
    return r.cur.data();
}

int PngRowReader::colours() const {
    return d->info.colourType == 0 || d->info.colourType == 4 ? 1 : 3;
}

int PngRowReader::bitsPerSample() const {
    return d->info.bitDepth == 16 ? 16 : 8;
}

// Pixels are 32-bit words with alpha in the top byte. The buffer belongs to the reader and is
// overwritten by the next call. Keyed pictures skip the plain fast paths, since a pixel may turn
// transparent.
const uint32_t* PngRowReader::nextPremultiplied() {
    const uint8_t* row = d->next();
    if (!row) return nullptr;
    const PngInfo& l = d->info;
    d->argb.resize(static_cast<size_t>(l.width));
    uint32_t* out = d->argb.data();
    const int64_t width = l.width;
    if (l.bitDepth == 8 && l.colourType == 2 && !d->keyed) {
        for (int64_t x = 0; x < width; ++x, row += 3)
            out[x] = 0xff000000u | (uint32_t{row[0]} << 16) | (uint32_t{row[1]} << 8) | row[2];
    } else if (l.bitDepth == 8 && l.colourType == 6) {
        for (int64_t x = 0; x < width; ++x, row += 4) {
            const uint32_t a = row[3];
            out[x] =
                (a << 24) | (mulDiv255(row[0], a) << 16) | (mulDiv255(row[1], a) << 8) | mulDiv255(row[2], a);
        }
    } else if (l.bitDepth == 8 && l.colourType == 0 && !d->keyed) {
        for (int64_t x = 0; x < width; ++x)
            out[x] = 0xff000000u | (uint32_t{row[x]} * 0x010101u);
    } else if (l.colourType == 3 || (l.colourType == 0 && l.bitDepth <= 8)) {
        // Built on the first row and kept, as palette and key do not change.
        if (d->lookup.empty()) {
            const int values = 1 << l.bitDepth;
            d->lookup.resize(static_cast<size_t>(values));
            std::vector<uint8_t> one(1);
            for (int v = 0; v < values; ++v) {
                // Puts the value where sampleAt() looks for pixel 0: at depth 2, value 3 becomes
                // 0xC0.
                one[0] = static_cast<uint8_t>(v << (8 - l.bitDepth)); // pixel 0 of a row
                int px[4];
                d->samples(one.data(), 0, px);
                const auto a = static_cast<uint32_t>(px[3]);
                d->lookup[static_cast<size_t>(v)] = (a << 24) |
                                                    (mulDiv255(static_cast<uint32_t>(px[0]), a) << 16) |
                                                    (mulDiv255(static_cast<uint32_t>(px[1]), a) << 8) |
                                                    mulDiv255(static_cast<uint32_t>(px[2]), a);
            }
        }
        const uint32_t* table = d->lookup.data();
        if (l.bitDepth == 8) {
            for (int64_t x = 0; x < width; ++x)
                out[x] = table[row[x]];
        } else {
            const int depth = l.bitDepth, perByte = 8 / depth, mask = (1 << depth) - 1;
            int64_t x = 0;
            // Both loops test x, because the last byte may hold padding: at width 10 and depth 1,
            // just two pixels come from the second byte.
            for (const uint8_t* in = row; x < width; ++in)
                for (int k = 0; k < perByte && x < width; ++k, ++x)
                    out[x] = table[(*in >> (8 - depth * (k + 1))) & mask];
        }
    } else {
        // Sixteen-bit samples by their high byte, as the whole decoder takes them.
        const int shift = bitsPerSample() == 16 ? 8 : 0;
        // Left for this path are 16-bit pictures, eight-bit grey with alpha, and keyed eight-bit
        // colour. A 16-bit key is still compared in full, as samples() runs before the shift.
        for (int64_t x = 0; x < width; ++x) {
            int s[4];
            d->samples(row, x, s);
            const auto a = static_cast<uint32_t>(s[3] >> shift);
            out[x] = (a << 24) | (mulDiv255(static_cast<uint32_t>(s[0] >> shift), a) << 16) |
                     (mulDiv255(static_cast<uint32_t>(s[1] >> shift), a) << 8) |
                     mulDiv255(static_cast<uint32_t>(s[2] >> shift), a);
        }
    }
    return out;
}

// Writes straight, not premultiplied, values. `colour` needs room for width times colours()
// samples and `alpha` for width samples, two bytes each when bitsPerSample() is 16. On false
// nothing has been written.
bool PngRowReader::nextApart(uint8_t* colour, uint8_t* alpha) {
    const uint8_t* row = d->next();
    if (!row) return false;
    const PngInfo& l = d->info;
    const int64_t width = l.width;
    if (l.bitDepth == 8 && (l.colourType == 6 || l.colourType == 4)) {
        const int colours = l.colourType == 6 ? 3 : 1;
        for (int64_t x = 0; x < width; ++x, row += colours + 1) {
            std::memcpy(colour, row, static_cast<size_t>(colours));
            colour += colours;
            *alpha++ = row[colours];
        }
        return true;
    }
    const int colours = this->colours();
    const bool wide = bitsPerSample() == 16;
    // Takes the pointer by reference to move it along, and writes 16-bit samples high byte first,
    // as PNG stores them.
    const auto put = [wide](uint8_t*& at, int v) {
        if (wide) *at++ = static_cast<uint8_t>(v >> 8);
        *at++ = static_cast<uint8_t>(v);
    };
    for (int64_t x = 0; x < width; ++x) {
        int s[4];
        d->samples(row, x, s);
        for (int k = 0; k < colours; ++k)
            put(colour, s[k]);
        // Written for opaque pictures too, as 255 or 65535, so the alpha buffer is needed whatever
        // the colour type.
        put(alpha, s[3]);
    }
    return true;
}

} // namespace imaging
