/*
 * Builds the pictures the imaging tests feed to the library, and the reference pixels they compare
 * against. A PNG or GIF description is encoded by libpng or giflib into a byte vector, and the
 * matching decoder turns such bytes back into straight RGBA. premultiply then brings that RGBA
 * into the same top-down BGRA layout that topDownBgra reads out of a cImage32, so both can be
 * compared byte for byte. BMP and ICO files are instead assembled field by field from
 * little-endian writes. Seeds and read positions belong to the caller or to one call, so equal
 * inputs give equal files.
 */
#include "TestImages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#ifdef IMAGING_HAVE_REFERENCES
#include <gif_lib.h>
#include <png.h>
#endif

namespace imaging::test {

namespace {
// Linear congruential step modulo 2^32 that advances the caller's state. The low 8 bits of such a
// generator repeat after at most 256 steps, so they are shifted out before callers cut the result
// down to a byte.
uint32_t nextRandom(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}
} // namespace

int channelsOf(int colourType) {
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

// Rounds a packed row up to whole bytes: 5 palette pixels at 4 bits are 20 bits, (20 + 7) / 8 = 3
// bytes. The cast to size_t comes first so that the product is not formed in int.
static size_t rowBytesOf(const PngSpec& s) {
    return (static_cast<size_t>(channelsOf(s.colourType)) * s.bitDepth * s.w + 7) / 8;
}

// Size, colour type, depth and, for palette images, plte must be set beforehand, since they decide
// the row size and the index range. The seed is a copy, so the same seed repeats the same rows.
void randomRows(PngSpec& spec, uint32_t seed) {
    spec.rows.resize(rowBytesOf(spec) * spec.h);
    for (auto& b : spec.rows)
        b = static_cast<uint8_t>(nextRandom(seed));
    if (spec.colourType == 3 && !spec.plte.empty()) {
        // Keep indices inside the palette.
        const int entries = static_cast<int>(spec.plte.size() / 3);
        const int per = 8 / spec.bitDepth;
        const size_t rb = rowBytesOf(spec);
        for (int y = 0; y < spec.h; ++y)
            for (int x = 0; x < spec.w; ++x) {
                uint8_t& byte = spec.rows[y * rb + x / per];
                // The leftmost pixel sits in the highest bits. At 2 bits per sample, x = 5 falls
                // in byte 5 / 4 = 1 with shift 8 - 2 * (1 + 1) = 4.
                const int shift = 8 - spec.bitDepth * (x % per + 1);
                const int mask = (1 << spec.bitDepth) - 1;
                const int v = ((byte >> shift) & mask) % entries;
                // Rewrites this pixel's bits alone; its neighbours in the same byte keep theirs.
                // Padding bits at the row's end stay random.
                byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (v << shift));
            }
    }
}

// Addresses one byte per sample, so the description must use a bit depth of 8. A palette image
// also needs its plte filled first, because its size is the divisor that folds samples into
// indices.
void photoRows(PngSpec& spec, uint32_t seed) {
    const size_t rb = rowBytesOf(spec);
    spec.rows.resize(rb * spec.h);
    const int ch = channelsOf(spec.colourType);
    for (int y = 0; y < spec.h; ++y)
        for (int x = 0; x < spec.w; ++x)
            for (int c = 0; c < ch; ++c) {
                // The waves and the noise of 0 to 8 keep v between 28 and 236. Each channel gets
                // its own frequency through c, so the channels differ.
                const double v = 128 + 60 * std::sin(x * 0.013 * (c + 1) + y * 0.007) +
                                 40 * std::cos(y * 0.011 * (c + 2) - x * 0.003) + (nextRandom(seed) % 9);
                uint8_t b = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
                // Alpha becomes a diagonal ramp that wraps, passing through clear and opaque:
                // pixel (200, 100) gets 300 % 256 = 44. The noise value has been drawn already, so
                // the random sequence does not depend on this branch.
                if (spec.colourType == 6 && c == 3) b = static_cast<uint8_t>((x + y) % 256);
                if (spec.colourType == 3) b = static_cast<uint8_t>(b % (spec.plte.size() / 3));
                spec.rows[y * rb + x * ch + c] = b;
            }
}

#ifdef IMAGING_HAVE_REFERENCES
namespace {
void pngWrite(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}
// Nothing is buffered outside the vector, so there is nothing to flush.
void pngFlush(png_structp) {}
struct ReadState {
    const Bytes* in;
    size_t pos;
};
void pngRead(png_structp png, png_bytep data, png_size_t len) {
    auto* st = static_cast<ReadState*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp point in libpngDecode. Truncated input
    // therefore ends as a failed decode before memcpy can run past the vector.
    if (st->pos + len > st->in->size()) png_error(png, "eof");
    std::memcpy(data, st->in->data() + st->pos, len);
    st->pos += len;
}
} // namespace

Bytes pngEncode(const PngSpec& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a non-zero value. The caller then sees an
    // empty vector instead of a half-written file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_compression_level(png, s.compressionLevel);
    // A filter mask takes precedence over allFilters. With neither set, libpng's own default
    // choice stays in force.
    if (s.onlyFilters)
        png_set_filter(png, 0, s.onlyFilters);
    else if (s.allFilters)
        png_set_filter(png, 0, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, s.w, s.h, s.bitDepth, s.colourType, s.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.plte.empty()) {
        std::vector<png_color> pal(s.plte.size() / 3);
        for (size_t i = 0; i < pal.size(); ++i)
            pal[i] = {s.plte[3 * i], s.plte[3 * i + 1], s.plte[3 * i + 2]};
        png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
    }
    if (!s.trns.empty()) {
        if (s.colourType == 3) {
            png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
        } else {
            png_color_16 c{};
            // tRNS data is big-endian with 16 bits per sample, whatever the image's depth: bytes
            // 1, 2 give 0x0102 = 258. Grey needs 2 bytes here and RGB needs 6.
            if (s.colourType == 0)
                c.gray = static_cast<png_uint_16>(s.trns[0] << 8 | s.trns[1]);
            else {
                c.red = static_cast<png_uint_16>(s.trns[0] << 8 | s.trns[1]);
                c.green = static_cast<png_uint_16>(s.trns[2] << 8 | s.trns[3]);
                c.blue = static_cast<png_uint_16>(s.trns[4] << 8 | s.trns[5]);
            }
            png_set_tRNS(png, info, nullptr, 0, &c);
        }
    }
    png_write_info(png, info);
    const size_t rb = rowBytesOf(s);
    // Gives 7 passes for an Adam7 image and 1 otherwise. Every pass is handed all full-width rows,
    // and libpng picks out the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int p = 0; p < passes; ++p)
        for (int y = 0; y < s.h; ++y)
            png_write_row(png, const_cast<png_bytep>(s.rows.data() + y * rb));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Sets up libpng so that every PNG type arrives as 8-bit RGBA. A failure returns false, and out
// may by then be resized and partly filled.
bool libpngDecode(const Bytes& data, Rgba& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadState st{&data, 0};
    // Declared ahead of setjmp, so the error return still runs its destructor.
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &st, pngRead);
    png_read_info(png, info);
    // Turns palette entries into RGB, widens grey below 8 bits and turns tRNS into an alpha
    // channel.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Adds an opaque fourth byte only where no alpha channel exists after the expansion, which
    // makes each pixel 4 bytes as the row pointers below assume.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Has to follow the transformations, as it fixes the output row layout they lead to.
    png_read_update_info(png, info);
    out.w = static_cast<int>(png_get_image_width(png, info));
    out.h = static_cast<int>(png_get_image_height(png, info));
    out.px.assign(static_cast<size_t>(out.w) * out.h * 4, 0);
    rows.resize(out.h);
    for (int y = 0; y < out.h; ++y)
        rows[y] = out.px.data() + static_cast<size_t>(y) * out.w * 4;
    png_read_image(png, rows.data());
    // Reads through to the end of the file, so damage after the last row also fails the decode.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

namespace {
// giflib takes a count other than len as a write error, so the full length is returned.
int gifWrite(GifFileType* gif, const GifByteType* data, int len) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}
int gifRead(GifFileType* gif, GifByteType* data, int len) {
    auto* st = static_cast<GifMemory*>(gif->UserData);
    // Hands over what is left when fewer than len bytes remain; giflib treats the short count as a
    // read error. The subtraction relies on pos never passing the end, which holds because it
    // advances by n only.
    const size_t n = std::min<size_t>(static_cast<size_t>(len), st->in->size() - st->pos);
    std::memcpy(data, st->in->data() + st->pos, n);
    st->pos += n;
    return static_cast<int>(n);
}
} // namespace

// Writes one frame covering the whole screen, with a colour table that depends on the seed and the
// table size alone. indices must hold w * h bytes.
Bytes gifEncode(const GifSpec& s, Bytes* paletteOut) {
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &err);
    if (!gif) return {};
    uint32_t seed = s.seed;
    // giflib makes a map only for a power of two.
    ColorMapObject* map = GifMakeMapObject(s.colours, nullptr);
    for (int i = 0; i < s.colours; ++i) {
        map->Colors[i].Red = static_cast<GifByteType>(nextRandom(seed));
        map->Colors[i].Green = static_cast<GifByteType>(nextRandom(seed));
        map->Colors[i].Blue = static_cast<GifByteType>(nextRandom(seed));
    }
    if (paletteOut) {
        paletteOut->clear();
        for (int i = 0; i < s.colours; ++i) {
            paletteOut->push_back(map->Colors[i].Red);
            paletteOut->push_back(map->Colors[i].Green);
            paletteOut->push_back(map->Colors[i].Blue);
        }
    }
    // Must come before the screen descriptor, which writes the signature; the transparency
    // extension belongs to GIF89a.
    EGifSetGifVersion(gif, true);
    // The table goes out once, either here as the global one or with the image descriptor as the
    // local one.
    EGifPutScreenDesc(gif, s.w, s.h, 8, 0, s.local ? nullptr : map);
    // A graphics control extension applies to the image after it, so it is written ahead of the
    // image descriptor.
    if (s.transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = s.transparent;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    }
    EGifPutImageDesc(gif, 0, 0, s.w, s.h, s.interlace, s.local ? map : nullptr);
    std::vector<int> order;
    // giflib stores lines in the order they are handed over, so the four interlace passes are laid
    // out here. Height 10 gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    if (s.interlace) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int y = start[p]; y < s.h; y += step[p])
                order.push_back(y);
    } else {
        for (int y = 0; y < s.h; ++y)
            order.push_back(y);
    }
    for (int y : order)
        EGifPutLine(gif, const_cast<GifPixelType*>(s.indices.data() + static_cast<size_t>(y) * s.w), s.w);
    // Closing writes the trailer, so out is a complete GIF only after this call.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

// The handle keeps the address of memory itself, so that object must stay in place as long as the
// bytes it points to. Opening already reads the header and moves pos on.
void* giflibOpen(GifMemory& memory) {
    int err = 0;
    return DGifOpen(&memory, gifRead, &err);
}

// Decodes the first frame alone, at the frame's own size and without its offset on the screen.
bool giflibDecode(const Bytes& data, Rgba& out) {
    int err = 0;
    GifMemory st{&data, 0};
    auto* gif = static_cast<GifFileType*>(giflibOpen(st));
    if (!gif) return false;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        DGifCloseFile(gif, &err);
        return false;
    }
    const SavedImage& img = gif->SavedImages[0];
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb{};
    // Index 0 is a valid colour, so a zeroed block would make it transparent. This value matches
    // no index when the image has no control extension.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &gcb);
    out.w = img.ImageDesc.Width;
    out.h = img.ImageDesc.Height;
    out.px.assign(static_cast<size_t>(out.w) * out.h * 4, 0);
    for (size_t i = 0; i < static_cast<size_t>(out.w) * out.h; ++i) {
        const int idx = img.RasterBits[i];
        uint8_t* p = out.px.data() + 4 * i;
        // Skipped pixels keep the zeros from assign, colour included.
        if (idx == gcb.TransparentColor) continue;
        // An index past the table, or a missing table, ends up as opaque black.
        if (map && idx < map->ColorCount) {
            p[0] = map->Colors[idx].Red;
            p[1] = map->Colors[idx].Green;
            p[2] = map->Colors[idx].Blue;
        }
        p[3] = 255;
    }
    DGifCloseFile(gif, &err);
    return true;
}
#endif

Bytes topDownBgra(const cImage32& img) {
    Bytes out;
    const int w = img.Width(), h = img.Height();
    out.reserve(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // Stored rows run bottom-up without padding, so with h = 3 the output takes rows 2, 1, 0.
        const uint8_t* row = img.BitsPointer() + static_cast<size_t>(h - 1 - y) * w * 4;
        out.insert(out.end(), row, row + static_cast<size_t>(w) * 4);
    }
    return out;
}

// Multiplies each colour by alpha, rounding down, and swaps red and blue: 200 at alpha 128 gives
// 25600 / 255 = 100. Pixels with alpha 0 come out as four zeros, whatever colour they carried.
Bytes premultiply(const Rgba& ref) {
    Bytes out(ref.px.size());
    for (size_t i = 0; i < ref.px.size(); i += 4) {
        const unsigned a = ref.px[i + 3];
        if (a == 0) continue;
        auto pm = [a](unsigned c) { return static_cast<uint8_t>(a == 255 ? c : c * a / 255); };
        out[i] = pm(ref.px[i + 2]);
        out[i + 1] = pm(ref.px[i + 1]);
        out[i + 2] = pm(ref.px[i]);
        out[i + 3] = static_cast<uint8_t>(a);
    }
    return out;
}

// Overwrites bytes that must already exist, low byte first.
static void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
static void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Lays the file out as headers, masks, palette, rows. A 4 x 4 image at 32 bits without palette or
// masks has its pixels at 54 and is 118 bytes long.
Bytes bmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& palette,
              const Bytes& rows, const Bytes& masks) {
    Bytes b(14 + 40);
    b[0] = 'B';
    b[1] = 'M';
    const uint32_t off = static_cast<uint32_t>(14 + 40 + masks.size() + palette.size());
    put32(b, 2, static_cast<uint32_t>(off + rows.size()));
    put32(b, 10, off);
    put32(b, 14, 40);
    // The cast keeps the two's complement bits, so a negative height reaches the file unchanged.
    put32(b, 18, static_cast<uint32_t>(width));
    put32(b, 22, static_cast<uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, bits);
    put32(b, 30, compression);
    put32(b, 34, static_cast<uint32_t>(rows.size()));
    put32(b, 46, static_cast<uint32_t>(palette.size() / 4));
    b.insert(b.end(), masks.begin(), masks.end());
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// Packs BGRA pixels and a byte-per-pixel mask into header, colour table, colour rows and 1-bit
// mask. bitCount must be 32, 24, 8, 4, 2 or 1; the index packing divides a byte into equal parts.
Bytes icoBitmapEntry(int w, int h, int bitCount, const Bytes& px, const Bytes& maskBits,
                     bool zeroHeaderBitCount) {
    // Rows are padded to 4 bytes: 17 pixels at 24 bits are 408 bits, which round up to 13 words or
    // 52 bytes.
    const size_t colourRow = ((static_cast<size_t>(w) * bitCount + 31) / 32) * 4;
    const size_t maskRow = ((static_cast<size_t>(w) + 31) / 32) * 4;
    Bytes b(40);
    put32(b, 0, 40);
    put32(b, 4, static_cast<uint32_t>(w));
    // An icon's header height counts the colour rows and the mask rows together.
    put32(b, 8, static_cast<uint32_t>(h * 2));
    put16(b, 12, 1);
    put16(b, 14, zeroHeaderBitCount ? 0 : static_cast<uint16_t>(bitCount));
    // Colour table: at 8 bits or fewer, entry i is the colour of pixel i (up to the table size).
    const size_t tableEntries = bitCount <= 8 ? (size_t{1} << bitCount) : 0;
    // Entries are given out in the order colours first appear. While pixels are being packed, the
    // fourth byte marks an entry as used, which tells a stored black from an empty slot.
    Bytes table(tableEntries * 4, 0);
    Bytes rows(colourRow * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
            if (bitCount == 32) {
                std::memcpy(rows.data() + y * colourRow + x * 4, p, 4);
            } else if (bitCount == 24) {
                std::memcpy(rows.data() + y * colourRow + x * 3, p, 3);
            } else {
                // Index = position in the table where this colour sits (added on first sight).
                size_t idx = 0;
                bool found = false;
                for (size_t k = 0; k < tableEntries && !found; ++k)
                    if (table[k * 4 + 3] == 1 && std::memcmp(&table[k * 4], p, 3) == 0) idx = k, found = true;
                // Takes the first free entry. Once the table is full, a new colour finds none and
                // the pixel keeps index 0.
                if (!found)
                    for (size_t k = 0; k < tableEntries && !found; ++k)
                        if (table[k * 4 + 3] == 0) {
                            std::memcpy(&table[k * 4], p, 3);
                            table[k * 4 + 3] = 1;
                            idx = k, found = true;
                        }
                const int per = 8 / bitCount;
                const int shift = 8 - bitCount * (x % per + 1);
                rows[y * colourRow + x / per] |= static_cast<uint8_t>(idx << shift);
            }
        }
    // The used marks must not reach the file, where this byte is reserved.
    for (size_t k = 0; k < tableEntries; ++k)
        table[k * 4 + 3] = 0;
    Bytes mask(maskRow * h, 0);
    // Any non-zero mask byte sets a bit, leftmost pixel highest: x = 10 sets 0x20 in byte 1.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (maskBits[static_cast<size_t>(y) * w + x])
                mask[y * maskRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), rows.begin(), rows.end());
    b.insert(b.end(), mask.begin(), mask.end());
    return b;
}

// Writes the directory first and then the entries' data in the same order, so each offset is the
// running sum of the sizes before it. Two entries start their data at 6 + 32 = 38.
Bytes icoFile(uint16_t type, const std::vector<IcoEntry>& entries) {
    Bytes b(6 + 16 * entries.size());
    put16(b, 2, type);
    put16(b, 4, static_cast<uint16_t>(entries.size()));
    uint32_t off = static_cast<uint32_t>(b.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const IcoEntry& e = entries[i];
        const size_t d = 6 + 16 * i;
        // The field is a single byte, and 0 stands for 256.
        b[d] = static_cast<uint8_t>(e.w == 256 ? 0 : e.w);
        b[d + 1] = static_cast<uint8_t>(e.h == 256 ? 0 : e.h);
        put16(b, d + 4, 1);
        put16(b, d + 6, e.dirBitCount == 0xFF ? static_cast<uint16_t>(e.bitCount) : e.dirBitCount);
        put32(b, d + 8, static_cast<uint32_t>(e.data.size()));
        put32(b, d + 12, off);
        off += static_cast<uint32_t>(e.data.size());
    }
    for (const auto& e : entries)
        b.insert(b.end(), e.data.begin(), e.data.end());
    return b;
}

// Creates the directory but not the file. The process id keeps parallel test runs apart, while the
// same name within one process gives the same path again. It follows the name, so "loader.bmp" no
// longer ends in its extension.
std::string tempPath(const std::string& name) {
    const char* base = std::getenv("TORVANE_TEST_TMP");
    std::filesystem::path dir =
        base ? base : std::filesystem::temp_directory_path() / "torvane-imaging-tests";
    std::filesystem::create_directories(dir);
    return (dir / (name + "-" + std::to_string(::getpid()))).string();
}

// Replaces earlier contents; the stream is flushed and closed when f goes out of scope.
void writeFile(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

} // namespace imaging::test
