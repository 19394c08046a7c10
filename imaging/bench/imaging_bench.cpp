// The image library's readers, inflate, CRC and PNG writer beside their peers (libpng, libspng,
// stb_image, libdeflate, zlib, giflib), round by round on the same data: the program's own windows
// grabbed as PNG files (corpus/), and synthetic photos and screenshots. Every call writes into fresh
// memory as a caller's does, except in the "inflate-kernel" cases, which reuse one buffer on every
// side to show the decoding loop alone.
// The screenshots are decoded on the program's path: read from their files by LoadPicture_File with
// the Qt bridge installed, as the program installs it at start; stb_image is compiled into this
// program (StbImagePeer.c) and reads the same files with stbi_load, as programs that use it do.
// Run: build/imaging/bench/imaging_bench [--rounds=N] [--min-sample-ms=X] [--filter=TEXT]
//      [--fresh-pages]
#include "Corpus.h"
#include "Rounds.h"
#include "TestImages.h"

#include "imaging/Crc32.h"
#include "imaging/GdipBridge.h"
#include "imaging/GifReader.h"
#include "imaging/Inflate.h"
#include "imaging/PngWriter.h"
#include "imaging/ZlibBinding.h"
#include "imaging/cImage32.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#ifdef IMAGING_HAVE_PEERS
#include <libdeflate.h>
#include <spng.h>
#include <stb/stb_image.h>
#endif
#ifdef IMAGING_BENCH_QT_BRIDGE
#include "imaging/qt/QtBridge.h"
#endif

using namespace imaging;
using namespace imaging::test;
using namespace imaging::bench;

namespace {

// Keeps a result alive so the compiler cannot drop the work that made it.
volatile uint8_t gSink;
void keep(const uint8_t* p) {
    if (p) gSink = gSink + p[0];
}

// The corpus, one class a kind: photos (smooth gradients with noise) and screenshots (flat panels
// and text strokes) in the colour types and depths pictures come in.
enum Kind {
    PhotoRgb,
    PhotoRgba,
    Palette, // a photo reduced to 256 colours
    InterlacedRgb,
    ScreenshotRgba,
    Photo16, // 16-bit RGB
    ScreenshotRgb,
    ScreenshotGrey,
    ScreenshotPalette,
    kKinds
};

// A window grabbed with its shadow: flat panels and text strokes, opaque, on a clear surround.
void screenshotRows(PngSpec& s) {
    s.rows.assign(size_t(s.w) * size_t(s.h) * 4, 0);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            uint8_t* p = &s.rows[(size_t(y) * size_t(s.w) + size_t(x)) * 4];
            const bool inside = x >= s.w / 16 && x < s.w - s.w / 16 && y >= s.h / 16 && y < s.h - s.h / 16;
            if (!inside) continue;
            const bool stroke = (x / 3 + y / 7) % 11 == 0 && (y / 14) % 2 == 0;
            const uint8_t panel = uint8_t(200 + 20 * ((x / 64 + y / 48) % 3));
            p[0] = stroke ? 20 : panel;
            p[1] = stroke ? 30 : panel;
            p[2] = stroke ? 60 : uint8_t(panel + 10);
            p[3] = 255;
        }
}

// The screenshot in another colour type: RGB (the surround black), grey, or indices into a palette
// of the colours it uses.
void screenshotAs(PngSpec& s, int colourType) {
    PngSpec rgba = s;
    screenshotRows(rgba);
    const size_t n = size_t(s.w) * size_t(s.h);
    s.colourType = colourType;
    s.rows.clear();
    std::map<uint32_t, uint8_t> index;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &rgba.rows[i * 4];
        if (colourType == 2) {
            s.rows.insert(s.rows.end(), p, p + 3);
        } else if (colourType == 0) {
            s.rows.push_back(static_cast<uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8));
        } else {
            const uint32_t key = p[0] | p[1] << 8 | p[2] << 16;
            auto [it, added] = index.try_emplace(key, static_cast<uint8_t>(index.size()));
            if (added) s.plte.insert(s.plte.end(), p, p + 3);
            s.rows.push_back(it->second);
        }
    }
}

// Photo rows at 16 bits a sample: the high bytes as the 8-bit photo, noise in the low bytes.
void photo16Rows(PngSpec& s) {
    PngSpec eight = s;
    eight.bitDepth = 8;
    photoRows(eight, 5);
    s.rows.resize(eight.rows.size() * 2);
    uint32_t seed = 3;
    for (size_t i = 0; i < eight.rows.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        s.rows[2 * i] = eight.rows[i];
        s.rows[2 * i + 1] = static_cast<uint8_t>(seed >> 24);
    }
}

const Bytes& pngFile(Kind kind, int size) {
    static std::map<std::pair<int, int>, Bytes> cache;
    auto& slot = cache[{kind, size}];
    if (slot.empty()) {
        PngSpec s;
        s.w = s.h = size;
        s.colourType = kind == PhotoRgba || kind == ScreenshotRgba ? 6 : kind == Palette ? 3 : 2;
        s.interlace = kind == InterlacedRgb ? 1 : 0;
        if (kind == Palette)
            for (int i = 0; i < 256 * 3; ++i)
                s.plte.push_back(static_cast<uint8_t>(i * 7));
        if (kind == ScreenshotRgba)
            screenshotRows(s);
        else if (kind == ScreenshotRgb)
            screenshotAs(s, 2);
        else if (kind == ScreenshotGrey)
            screenshotAs(s, 0);
        else if (kind == ScreenshotPalette)
            screenshotAs(s, 3);
        else if (kind == Photo16)
            s.bitDepth = 16, photo16Rows(s);
        else
            photoRows(s, 5);
        s.compressionLevel = 6;
        slot = pngEncode(s);
    }
    return slot;
}

const char* kKindNames[kKinds] = {"photo-rgb",
                                  "photo-rgba",
                                  "photo-palette",
                                  "photo-interlaced",
                                  "synthetic-screen-rgba",
                                  "photo-16bit",
                                  "synthetic-screen-rgb",
                                  "synthetic-screen-grey",
                                  "synthetic-screen-palette"};

struct MemReader {
    const uint8_t* data;
    size_t size, pos;
};
void readFn(png_structp png, png_bytep data, png_size_t len) {
    auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
    if (len > r->size - r->pos) png_error(png, "read past the end");
    std::memcpy(data, r->data + r->pos, len);
    r->pos += len;
}

// libpng to 8-bit RGBA in new memory, as a load does, reading through setUp's source (a file or
// memory).
template <class SetUp> std::unique_ptr<uint8_t[]> decodeLibpngWith(SetUp setUp) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::unique_ptr<uint8_t[]> out;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    setUp(png);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    out.reset(new uint8_t[w * h * 4]);
    rows.resize(h);
    for (size_t y = 0; y < h; ++y)
        rows[y] = out.get() + y * w * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

std::unique_ptr<uint8_t[]> decodeLibpng(const uint8_t* file, size_t size) {
    MemReader r{file, size, 0};
    return decodeLibpngWith([&r](png_structp png) { png_set_read_fn(png, &r, readFn); });
}

std::unique_ptr<uint8_t[]> decodeLibpngFile(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    auto out = decodeLibpngWith([f](png_structp png) { png_init_io(png, f); });
    std::fclose(f);
    return out;
}

// One PNG file decoded by ours and every peer, each into a new picture.
void pngCase(const std::string& name, const uint8_t* file, size_t size, int w, int h, const Options& o) {
    std::vector<Contender> c;
    c.push_back({"ours", [=] {
                     cImage32 img;
                     if (!img.LoadPicture_Stream({file, size})) std::abort();
                     keep(img.BitsPointer());
                 }});
    c.push_back({"libpng", [=] { keep(decodeLibpng(file, size).get()); }});
#ifdef IMAGING_HAVE_PEERS
    c.push_back({"spng", [=] {
                     spng_ctx* ctx = spng_ctx_new(0);
                     spng_set_png_buffer(ctx, file, size);
                     size_t n = 0;
                     spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &n);
                     std::unique_ptr<uint8_t[]> out(new uint8_t[n]);
                     if (spng_decode_image(ctx, out.get(), n, SPNG_FMT_RGBA8, 0) != 0) std::abort();
                     spng_ctx_free(ctx);
                     keep(out.get());
                 }});
    c.push_back({"stb", [=] {
                     int iw = 0, ih = 0, channels = 0;
                     stbi_uc* out =
                         stbi_load_from_memory(file, static_cast<int>(size), &iw, &ih, &channels, 4);
                     if (!out) std::abort();
                     keep(out);
                     stbi_image_free(out);
                 }});
#endif
    runCase(name, std::move(c), o, static_cast<double>(w) * h * 4);
}

#ifdef IMAGING_HAVE_PEERS
// Ours must give stb_image's pixels, premultiplied the library's way, before either is timed.
void checkAgainstStb(const CorpusFile& f) {
    cImage32 img;
    int w = 0, h = 0, channels = 0;
    stbi_uc* ref = stbi_load(f.path.c_str(), &w, &h, &channels, 4);
    bool same = ref && img.LoadPicture_File(f.path) && img.Width() == w && img.Height() == h;
    if (same) {
        Rgba straight{w, h, Bytes(ref, ref + static_cast<size_t>(w) * h * 4)};
        same = topDownBgra(img) == premultiply(straight);
    }
    stbi_image_free(ref);
    if (!same) {
        std::fprintf(stderr, "%s: our decode differs from stb_image's\n", f.name.c_str());
        std::exit(1);
    }
}
#endif

// A screenshot read from its file and decoded into a new picture, as the program loads its
// pictures: ours by LoadPicture_File, each peer by its own file reader. Returns stb_image's time
// over ours, median of the rounds (0 when the case does not run or stb_image is absent).
double pngFileCase(const CorpusFile& f, const Options& o) {
    const std::string name = "png/" + f.name;
    if (!o.filter.empty() && name.find(o.filter) == std::string::npos) return 0;
    const char* path = f.path.c_str();
    std::vector<Contender> c;
    c.push_back({"ours", [path] {
                     cImage32 img;
                     if (!img.LoadPicture_File(path)) std::abort();
                     keep(img.BitsPointer());
                 }});
#ifdef IMAGING_HAVE_PEERS
    checkAgainstStb(f);
    c.push_back({"stb", [path] {
                     int iw = 0, ih = 0, channels = 0;
                     stbi_uc* out = stbi_load(path, &iw, &ih, &channels, 4);
                     if (!out) std::abort();
                     keep(out);
                     stbi_image_free(out);
                 }});
    c.push_back({"spng", [path] {
                     FILE* file = std::fopen(path, "rb");
                     if (!file) std::abort();
                     spng_ctx* ctx = spng_ctx_new(0);
                     spng_set_png_file(ctx, file);
                     size_t n = 0;
                     spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &n);
                     std::unique_ptr<uint8_t[]> out(new uint8_t[n]);
                     if (spng_decode_image(ctx, out.get(), n, SPNG_FMT_RGBA8, 0) != 0) std::abort();
                     spng_ctx_free(ctx);
                     std::fclose(file);
                     keep(out.get());
                 }});
#endif
    c.push_back({"libpng", [path] { keep(decodeLibpngFile(path).get()); }});
#ifdef IMAGING_BENCH_QT_BRIDGE
    // Qt's reader through the bridge, as the platform's decoder of last resort reads a picture.
    c.push_back({"qt-reader", [path] {
                     cImage32 img;
                     if (!LoadWithGDIplus(path, {}, img, 0)) std::abort();
                     keep(img.BitsPointer());
                 }});
#endif
    const auto t = runCase(name, std::move(c), o, static_cast<double>(f.width) * f.height * 4);
#ifdef IMAGING_HAVE_PEERS
    std::vector<double> ratio;
    for (size_t r = 0; r < t[0].wallMs.size(); ++r)
        ratio.push_back(t[1].wallMs[r] / t[0].wallMs[r]);
    return median(ratio);
#else
    return 0;
#endif
}

// The decoded size of a zlib stream and the stream itself.
struct Stream {
    std::string name;
    const std::vector<uint8_t>* data;
    size_t size;
};

// Ours against libdeflate and zlib on one stream. fresh: every call into new memory, as the PNG
// decoder's call is; otherwise each side reuses one buffer. Returns libdeflate's time over ours,
// median of the rounds (0 without libdeflate).
double inflateCase(const std::string& group, const Stream& s, bool fresh, const Options& o) {
    const std::vector<uint8_t>& in = *s.data;
    const size_t n = s.size;
    // The output must be right before it is timed: ours against zlib's.
    {
        std::vector<uint8_t> ours(n), ref(n);
        size_t produced = 0;
        ZlibBinding z;
        z.bind();
        uint64_t len = n;
        if (!Inflate(ours, in, produced) || produced != n ||
            !z.uncompress(ref.data(), len, in.data(), in.size()) || ours != ref) {
            std::fprintf(stderr, "%s: our inflate differs from zlib\n", s.name.c_str());
            std::exit(1);
        }
    }
    auto buffers = std::make_shared<std::vector<std::unique_ptr<uint8_t[]>>>();
    for (int i = 0; i < 3; ++i)
        buffers->emplace_back(new uint8_t[n]);
    // A fresh buffer is plain new memory, as the decoder takes it: never cleared first.
    auto target = [=] {
        if (fresh) return std::unique_ptr<uint8_t[]>(new uint8_t[n]);
        return std::unique_ptr<uint8_t[]>();
    };
    std::vector<Contender> c;
    c.push_back({"ours", [=, &in] {
                     auto own = target();
                     uint8_t* out = own ? own.get() : (*buffers)[0].get();
                     size_t produced = 0;
                     if (!Inflate({out, n}, in, produced)) std::abort();
                     keep(out);
                 }});
#ifdef IMAGING_HAVE_PEERS
    auto d = std::shared_ptr<libdeflate_decompressor>(libdeflate_alloc_decompressor(),
                                                      libdeflate_free_decompressor);
    c.push_back({"libdeflate", [=, &in] {
                     auto own = target();
                     uint8_t* out = own ? own.get() : (*buffers)[1].get();
                     size_t produced = 0;
                     if (libdeflate_zlib_decompress(d.get(), in.data(), in.size(), out, n, &produced) !=
                         LIBDEFLATE_SUCCESS)
                         std::abort();
                     keep(out);
                 }});
#endif
    auto z = std::make_shared<ZlibBinding>();
    z->bind();
    c.push_back({"zlib", [=, &in] {
                     auto own = target();
                     uint8_t* out = own ? own.get() : (*buffers)[2].get();
                     uint64_t len = n;
                     if (!z->uncompress(out, len, in.data(), in.size())) std::abort();
                     keep(out);
                 }});
    const auto t = runCase(group + s.name, std::move(c), o, static_cast<double>(n));
#ifdef IMAGING_HAVE_PEERS
    if (t.size() > 1) {
        std::vector<double> ratio;
        for (size_t r = 0; r < t[0].wallMs.size(); ++r)
            ratio.push_back(t[1].wallMs[r] / t[0].wallMs[r]);
        return median(ratio);
    }
#endif
    return 0;
}

void inflateGroup(const std::string& group, const std::vector<Stream>& streams, bool fresh,
                  const Options& o) {
    std::vector<std::pair<double, std::string>> ratios;
    for (const Stream& s : streams)
        if (const double r = inflateCase(group, s, fresh, o); r > 0) ratios.emplace_back(r, s.name);
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    const auto under =
        std::count_if(ratios.begin(), ratios.end(), [](const auto& r) { return r.first < 0.9; });
    std::printf(
        "== %s: ours at %.2f-%.2fx libdeflate's speed (median of the streams %.2fx); %zd of %zu streams "
        "under 0.9x; slowest: %s\n\n",
        group.c_str(), ratios.front().first, ratios.back().first, ratios[ratios.size() / 2].first,
        static_cast<ptrdiff_t>(under), ratios.size(), ratios.front().second.c_str());
}

// Synthetic deflate streams: photo rows (RGB, level 9), text (level 9), screenshot rows (RGBA,
// level 6).
std::vector<Stream> syntheticStreams() {
    static std::vector<std::vector<uint8_t>> data(3);
    static std::vector<size_t> sizes(3);
    std::vector<Stream> out;
    const char* names[3] = {"synthetic-photo", "synthetic-text", "synthetic-screen"};
    for (int which = 0; which < 3; ++which) {
        if (data[which].empty()) {
            Bytes raw;
            if (which == 0) {
                PngSpec s;
                s.w = s.h = 1024;
                s.colourType = 2;
                photoRows(s, 9);
                raw = s.rows;
            } else if (which == 2) {
                PngSpec s;
                s.w = s.h = 1024;
                screenshotRows(s);
                raw = s.rows;
            } else {
                for (int i = 0; i < (4 << 20); ++i)
                    raw.push_back(static_cast<uint8_t>("lorem ipsum dolor sit amet, "[(i * 7 / 5) % 28]));
            }
            ZlibBinding z;
            z.bind();
            uint64_t len = ZlibBinding::compressBound(raw.size());
            data[which].resize(len);
            z.compress(data[which].data(), len, raw.data(), raw.size(), which == 2 ? 6 : 9);
            data[which].resize(len);
            sizes[which] = raw.size();
        }
        out.push_back({names[which], &data[which], sizes[which]});
    }
    return out;
}

const Bytes& gifFile(int size) {
    static std::map<int, Bytes> cache;
    auto& slot = cache[size];
    if (slot.empty()) {
        GifSpec s;
        s.w = s.h = size;
        s.colours = 256;
        s.indices.resize(static_cast<size_t>(size) * size);
        uint32_t seed = 1;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                seed = seed * 1664525u + 1013904223u;
                s.indices[static_cast<size_t>(y) * size + x] =
                    static_cast<uint8_t>((x / 7 + y / 5) % 64 + ((seed >> 28) < 2 ? (seed >> 20) % 64 : 0));
            }
        slot = gifEncode(s);
    }
    return slot;
}

void gifCase(int size, const Options& o) {
    const Bytes& file = gifFile(size);
    std::vector<Contender> c;
    c.push_back({"ours", [&file] {
                     cImage32 img;
                     cGifReader().LoadStream(file, img, 0, static_cast<int64_t>(file.size()));
                     keep(img.BitsPointer());
                 }});
    c.push_back({"giflib", [&file] {
                     GifMemory m{&file, 0};
                     int err = 0;
                     auto* gif = static_cast<GifFileType*>(giflibOpen(m));
                     DGifSlurp(gif);
                     const SavedImage& img = gif->SavedImages[0];
                     const ColorMapObject* map =
                         img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
                     const size_t n = static_cast<size_t>(img.ImageDesc.Width) * img.ImageDesc.Height;
                     std::unique_ptr<uint8_t[]> rgba(new uint8_t[n * 4]);
                     for (size_t i = 0; i < n; ++i) {
                         const GifColorType& col = map->Colors[img.RasterBits[i]];
                         rgba[4 * i] = col.Red, rgba[4 * i + 1] = col.Green, rgba[4 * i + 2] = col.Blue,
                                  rgba[4 * i + 3] = 255;
                     }
                     DGifCloseFile(gif, &err);
                     keep(rgba.get());
                 }});
    runCase("gif/" + std::to_string(size), std::move(c), o, static_cast<double>(size) * size * 4);
}

// An image to encode: photo RGB (opaque) or RGBA (alpha ramp), premultiplied in our layout and
// straight RGBA rows for libpng.
struct EncodeInput {
    cImage32 image;
    std::vector<uint8_t> rows; // straight, top-down, RGB or RGBA
    int channels;
};
const EncodeInput& encodeInput(int kind, int size) {
    static std::map<std::pair<int, int>, std::unique_ptr<EncodeInput>> cache;
    auto& slot = cache[{kind, size}];
    if (!slot) {
        slot = std::make_unique<EncodeInput>();
        PngSpec s;
        s.w = s.h = size;
        s.colourType = kind == 1 ? 6 : 2;
        photoRows(s, 3);
        slot->channels = kind == 1 ? 4 : 3;
        slot->rows = s.rows;
        if (!slot->image.InitializeDIB(size, size)) std::abort();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint8_t* p = s.rows.data() + (static_cast<size_t>(y) * size + x) * slot->channels;
                const unsigned a = kind == 1 ? p[3] : 255;
                uint8_t* d = slot->image.pixelAt(x, y);
                d[0] = static_cast<uint8_t>(p[2] * a / 255), d[1] = static_cast<uint8_t>(p[1] * a / 255);
                d[2] = static_cast<uint8_t>(p[0] * a / 255), d[3] = static_cast<uint8_t>(a);
            }
        slot->image.setAlpha(kind == 1);
    }
    return *slot;
}

void writeFn(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}

void encodeCase(int kind, int size, const Options& o) {
    const EncodeInput& in = encodeInput(kind, size);
    std::vector<Contender> c;
    c.push_back({"ours", [&in] {
                     std::vector<uint8_t> out;
                     cPngWriter().SavePng(in.image, out);
                     keep(out.data());
                 }});
    c.push_back({"libpng", [&in, size] {
                     std::vector<uint8_t> out;
                     png_structp png =
                         png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
                     png_infop info = png_create_info_struct(png);
                     png_set_write_fn(png, &out, writeFn, nullptr);
                     png_set_compression_level(png, 9);
                     png_set_filter(png, 0, PNG_FILTER_PAETH); // the same filter as ours for RGB and RGBA
                     png_set_IHDR(png, info, size, size, 8, in.channels == 4 ? 6 : 2, 0, 0, 0);
                     png_write_info(png, info);
                     for (int y = 0; y < size; ++y)
                         png_write_row(png, const_cast<png_bytep>(in.rows.data() + static_cast<size_t>(y) *
                                                                                       size * in.channels));
                     png_write_end(png, info);
                     png_destroy_write_struct(&png, &info);
                     keep(out.data());
                 }});
    runCase(std::string("encode/") + (kind ? "photo-rgba/" : "photo-rgb/") + std::to_string(size),
            std::move(c), o, static_cast<double>(size) * size * 4);
}

} // namespace

int main(int argc, char** argv) {
    const Options o =
        parseOptions(argc, argv,
                     "The image library's PNG reader, inflate, CRC, GIF reader and PNG writer "
                     "round by round beside libpng, libspng, stb_image, libdeflate, zlib and giflib.");
#ifdef IMAGING_BENCH_QT_BRIDGE
    imaging::qt::installBridge(); // as the program does at start
#endif
    std::printf("imaging_bench: %d rounds; %s; load average %s\n\n", o.rounds,
                o.freshPages ? "every large block new pages" : "the C library's own reuse of memory",
                loadAverage().c_str());
    std::vector<Stream> screens;
    for (const CorpusFile& f : corpus())
        screens.push_back({f.name, &f.zlibStream, f.inflatedSize});
    // Inflate of the real screenshots' image data, stream by stream: into new memory per call as the
    // decoder does, then the loop alone with buffers reused.
    inflateGroup("inflate/", screens, true, o);
    inflateGroup("inflate-kernel/", screens, false, o);
    inflateGroup("inflate/", syntheticStreams(), true, o);
    {
        std::vector<std::pair<double, std::string>> ratios;
        for (const CorpusFile& f : corpus())
            if (const double r = pngFileCase(f, o); r > 0) ratios.emplace_back(r, f.name);
        if (!ratios.empty()) {
            std::sort(ratios.begin(), ratios.end());
            const auto under =
                std::count_if(ratios.begin(), ratios.end(), [](const auto& r) { return r.first < 1.2; });
            std::printf(
                "== png/: stb_image's wall time over ours %.2f-%.2fx (median of the files %.2fx); %zd of "
                "%zu files under 1.2x; slowest: %s\n\n",
                ratios.front().first, ratios.back().first, ratios[ratios.size() / 2].first,
                static_cast<ptrdiff_t>(under), ratios.size(), ratios.front().second.c_str());
        }
    }
    for (int kind = 0; kind < kKinds; ++kind)
        for (int size : {256, 1024}) {
            const Bytes& file = pngFile(static_cast<Kind>(kind), size);
            pngCase(std::string("png/") + kKindNames[kind] + "/" + std::to_string(size), file.data(),
                    file.size(), size, size, o);
        }
    {
        const auto streams = syntheticStreams();
        const std::vector<uint8_t>& data = *streams[0].data;
        std::vector<Contender> c;
        c.push_back({"ours", [&data] { gSink = static_cast<uint8_t>(gSink + Crc32(0, data)); }});
        auto z = std::make_shared<ZlibBinding>();
        z->bind();
        c.push_back({"zlib", [&data, z] { gSink = static_cast<uint8_t>(gSink + z->crc32(data)); }});
        runCase("crc32/photo-stream", std::move(c), o, static_cast<double>(data.size()));
    }
    for (int size : {256, 1024})
        gifCase(size, o);
    encodeCase(0, 512, o);
    encodeCase(0, 1024, o);
    encodeCase(1, 1024, o);
    return 0;
}
