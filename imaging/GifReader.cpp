/*
 * Turns the first frame of a GIF into BGRA pixels. LoadStream cuts the stream to the given range
 * and calls read, which walks the extension blocks to the first image descriptor, joins its data
 * sub-blocks, has DecodeGifLzw turn them into colour indices and maps those through the colour
 * table into the host. The two methods share recognised_: while it is set, a failure empties the
 * host and still reports the file as taken.
 */
#include "imaging/GifReader.h"

#include "imaging/cImage32.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace imaging {

// The caller has to pass zeroed output, because an early end leaves the remaining pixels unwritten
// and still returns true. A minimum size of 11 is the largest whose first codes, one bit wider,
// fit the 12-bit codes of the 4096-entry tables.
bool DecodeGifLzw(ByteView data, int minCodeSize, uint8_t* out, size_t total) {
    if (minCodeSize < 1 || minCodeSize > 11) return false;
    // Every code's string lies in the output already, so strings are copied from there: a new
    // code is the previous code's string (where it was written) plus one byte, which is exactly
    // the byte written right after it.
    std::unique_ptr<uint32_t[]> start(new uint32_t[4096]);
    std::unique_ptr<uint16_t[]> length(new uint16_t[4096]);
    const uint32_t clear = 1u << minCodeSize, eoi = clear + 1;
    for (uint32_t c = 0; c < clear; ++c)
        length[c] = 1;
    // The codes clear and clear + 1 are reserved, so strings start at clear + 2: with a minimum
    // size of 2 that is 6, read 3 bits at a time.
    uint32_t next = clear + 2;
    int codeSize = minCodeSize + 1;
    uint32_t codeMask = (1u << codeSize) - 1;
    uint64_t bitBuf = 0;
    int bitCount = 0;
    size_t in = 0, pos = 0, prevAt = 0;
    int32_t old = -1;
    const size_t inSize = data.size();
    while (pos < total) {
        if (bitCount < codeSize) {
            // At most 11 bits are left over here, so 32 more fit the 64-bit buffer. Codes are
            // packed from the lowest bit up, which the word load matches on a little-endian
            // machine.
            if (inSize - in >= 4) {
                uint32_t word;
                std::memcpy(&word, data.data() + in, 4);
                bitBuf |= static_cast<uint64_t>(word) << bitCount;
                in += 4;
                bitCount += 32;
            } else {
                while (bitCount < codeSize && in < inSize) {
                    bitBuf |= static_cast<uint64_t>(data[in++]) << bitCount;
                    bitCount += 8;
                }
                if (bitCount < codeSize) return true; // the data ends: the rest stays 0
            }
        }
        const uint32_t code = static_cast<uint32_t>(bitBuf) & codeMask;
        bitBuf >>= codeSize;
        bitCount -= codeSize;
        if (code == clear) {
            next = clear + 2;
            codeSize = minCodeSize + 1;
            codeMask = (1u << codeSize) - 1;
            old = -1;
            continue;
        }
        if (code == eoi) break;
        const size_t at = pos;
        if (code < clear) {
            out[pos++] = static_cast<uint8_t>(code);
        } else if (old < 0) {
            break; // a string code before any root: broken data
        } else if (code < next) {
            const size_t n = std::min<size_t>(length[code], total - pos);
            std::memcpy(out + pos, out + start[code], n);
            pos += n;
        } else if (code == next) {
            // This code is the one about to be defined: the previous string plus its own first
            // byte. The source runs into the bytes being written, so the copy has to go forward
            // one byte at a time. After a lone A at position 0 it writes positions 1 and 2 from 0
            // and 1, giving AA.
            const size_t n = std::min<size_t>(static_cast<size_t>(length[old]) + 1, total - pos);
            const uint8_t* src = out + prevAt;
            for (size_t k = 0; k < n; ++k)
                out[pos + k] = src[k];
            pos += n;
        } else {
            break; // a code not defined yet: broken data
        }
        // The first code after a clear has no predecessor and defines nothing. A full table stays
        // as it is until the next clear.
        if (old >= 0 && next < 4096) {
            start[next] = static_cast<uint32_t>(prevAt);
            length[next] = static_cast<uint16_t>(length[old] + 1);
            ++next;
            // The width grows once next no longer fits: at 3 bits, when next reaches 8, codes
            // become 4 bits wide.
            if (next == (1u << codeSize) && codeSize < 12) {
                ++codeSize;
                codeMask = (1u << codeSize) - 1;
            }
        }
        old = static_cast<int32_t>(code);
        prevAt = at;
    }
    return true;
}

bool cGifReader::LoadStream(ByteView inStream, cImage32& host, int64_t streamOffset, int64_t streamLength) {
    if (!inRange(inStream, streamOffset, streamLength)) return false;
    const ByteView gif =
        inStream.subspan(static_cast<size_t>(streamOffset), static_cast<size_t>(streamLength));
    recognised_ = false;
    bool ok = false;
    try {
        ok = read(gif, host);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok && recognised_) {
        host.DestroyDIB();
        return true;
    }
    return ok;
}

bool cGifReader::read(ByteView gif, cImage32& host) {
    if (gif.size() < 6) return false;
    char sig[7] = {};
    for (int i = 0; i < 6; ++i)
        sig[i] = static_cast<char>(std::tolower(gif[i]));
    if (std::strcmp(sig, "gif89a") != 0 && std::strcmp(sig, "gif87a") != 0) return false;
    recognised_ = true; // from here a failure empties the image and still takes the file
    const auto screenFlags = u8At(gif, 10);
    if (!screenFlags) return false;
    // The low three bits give the table size as a power of two, less one: 7 means 256 colours,
    // which puts the first block at 13 + 768 = 781.
    const int64_t g = (*screenFlags & 0x80) ? (int64_t{1} << ((*screenFlags & 7) + 1)) : 0;
    int64_t p = 13 + 3 * g;
    bool transparent = false;
    int transparentIndex = -1;
    auto skipSubBlocks = [&](int64_t& q) -> bool {
        for (;;) {
            const auto n = u8At(gif, q);
            if (!n) return false;
            q += 1 + *n;
            if (*n == 0) return true;
        }
    };
    for (;;) {
        const auto b = u8At(gif, p);
        if (!b) return false;
        if (*b == 0x00) {
            ++p;
        } else if (*b == 0x21) {
            const auto label = u8At(gif, p + 1);
            if (!label) return false;
            if (*label == 0xFF) {
                const auto idLen = u8At(gif, p + 2);
                if (!idLen) return false;
                p += 3 + *idLen;
                if (!skipSubBlocks(p)) return false;
            } else if (*label == 0xF9) {
                const auto flags = u8At(gif, p + 3);
                if (!flags) return false;
                transparent = (*flags & 1) != 0;
                if (transparent) {
                    const auto idx = u8At(gif, p + 6);
                    if (!idx) return false;
                    transparentIndex = *idx;
                } else {
                    transparentIndex = -1;
                }
                // The control block takes 8 bytes: two of introducer, a size, flags, two of delay,
                // the index and a terminator. A later block replaces the transparency of an
                // earlier one.
                p += 8;
            } else {
                p += 2;
                if (!skipSubBlocks(p)) return false;
            }
        } else {
            break;
        }
    }
    if (gif[p] != 0x2C) {
        // No image follows, so the claim on the file is withdrawn and LoadStream returns false
        // without touching the host.
        recognised_ = false;
        return false;
    }
    const int64_t i = p;
    const auto imageFlags = u8At(gif, i + 9);
    const auto width = le16At(gif, i + 5), height = le16At(gif, i + 7);
    if (!imageFlags || !width || !height) return false;
    const bool local = (*imageFlags & 0x80) != 0;
    const int64_t n = local ? (int64_t{1} << ((*imageFlags & 7) + 1)) : g;
    const int64_t tableAt = local ? i + 10 : 13;
    const int64_t minCodeAt = i + 10 + (local ? 3 * n : 0);
    int64_t e = minCodeAt + 1;
    // Join the data sub-blocks while walking them.
    std::vector<uint8_t> data;
    for (;;) {
        const auto len = u8At(gif, e);
        if (!len) return false;
        if (*len == 0) break;
        if (!inRange(gif, e + 1, *len)) return false;
        data.insert(data.end(), gif.begin() + e + 1, gif.begin() + e + 1 + *len);
        e += 1 + *len;
    }
    // With neither a global nor a local table n is 0 and there are no colours to map to, so the
    // file is not claimed.
    if (e - i + 1 < 4 || n == 0) {
        recognised_ = false;
        return false;
    }
    if (!inRange(gif, tableAt, 3 * n)) return false;
    const auto minCode = u8At(gif, minCodeAt);
    if (!minCode) return false;
    const int32_t w = *width, h = *height;
    if (w == 0 || h == 0) return false;
    const size_t total = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (static_cast<int64_t>(total) > kMaxImagePixels) return false;
    // Each code adds at most one byte to the longest string (4096 at most), so n codes fill at
    // most n (n + 1) / 2 pixels: a large frame the data cannot nearly fill is refused unread.
    const uint64_t codes = data.size() * 8 / (static_cast<uint64_t>(*minCode) + 1) + 1;
    const uint64_t reach = std::min<uint64_t>(codes * (codes + 1) / 2, codes * 4096);
    if (total > (size_t{16} << 20) && total > reach) return false;
    std::unique_ptr<uint8_t[]> indices(new uint8_t[total]());
    if (!DecodeGifLzw(data, *minCode, indices.get(), total)) return false;
    if (!host.InitializeDIB(w, h)) return false;

    uint32_t colours[256];
    for (int k = 0; k < 256; ++k) {
        if (k < n) {
            const uint8_t* c = gif.data() + tableAt + 3 * k;
            colours[k] = c[2] | (c[1] << 8) | (c[0] << 16) | 0xFF000000u;
        } else {
            colours[k] = 0xFF000000u; // an index past the table draws black
        }
    }
    // Four zero bytes are the premultiplied form of a fully transparent pixel.
    if (transparent && transparentIndex >= 0 && transparentIndex < n) colours[transparentIndex] = 0;

    // Rows in the order the data holds them: interlaced images store every 8th row first.
    const bool interlaced = (*imageFlags & 0x40) != 0;
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    int pass = 0, y = 0;
    const size_t scan = static_cast<size_t>(w) * 4;
    for (int32_t k = 0; k < h; ++k) {
        int32_t row = k;
        if (interlaced) {
            // This has to loop because short images skip whole passes. Height 10 gives rows 0, 8,
            // 4, 2, 6, 1, 3, 5, 7, 9; height 2 goes from row 0 straight to the last pass and row
            // 1.
            while (y >= h) {
                ++pass;
                y = kStart[pass];
            }
            row = y;
            y += kStep[pass];
        }
        // The host stores its bottom row first, so row 0 goes to the end of the buffer.
        uint8_t* dst = host.BitsPointer() + static_cast<size_t>(h - 1 - row) * scan;
        const uint8_t* src = indices.get() + static_cast<size_t>(k) * w;
        for (int32_t x = 0; x < w; ++x)
            std::memcpy(dst + 4 * x, &colours[src[x]], 4);
    }
    host.setAlpha(transparent);
    host.setImageType(ImageTypes::Gif);
    return true;
}

} // namespace imaging
