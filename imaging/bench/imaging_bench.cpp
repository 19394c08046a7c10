// The image library's readers and inflate side by side with libpng, zlib and giflib on the same
// data. Run: build-*/imaging/bench/imaging_bench --benchmark_min_time=0.2
#include "TestImages.h"

#include "imaging/Crc32.h"
#include "imaging/GifReader.h"
#include "imaging/Inflate.h"
#include "imaging/PngReader.h"
#include "imaging/PngWriter.h"
#include "imaging/ZlibBinding.h"
#include "imaging/cImage32.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#ifdef IMAGING_HAVE_PEERS
#include <libdeflate.h>
#include <spng.h>
#include <stb/stb_image.h>
#endif

using namespace imaging;
using namespace imaging::test;

namespace {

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

struct MemReader {
    const Bytes* in;
    size_t pos;
};
void readFn(png_structp png, png_bytep data, png_size_t len) {
    auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
    std::memcpy(data, r->in->data() + r->pos, len);
    r->pos += len;
}

// Each decode writes a new picture, as a load does: the output is fresh memory every time.
void decodeLibpng(const Bytes& file, std::unique_ptr<uint8_t[]>& out, std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemReader r{&file, 0};
    png_set_read_fn(png, &r, readFn);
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
}

void BM_PngOurs(benchmark::State& state) {
    const Bytes& file = pngFile(static_cast<Kind>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        cImage32 img;
        cPngReader().LoadStream(file, img, 0, static_cast<int64_t>(file.size()), 0);
        benchmark::DoNotOptimize(img.BitsPointer());
    }
    state.SetBytesProcessed(state.iterations() * state.range(1) * state.range(1) * 4);
}

void BM_PngLibpng(benchmark::State& state) {
    const Bytes& file = pngFile(static_cast<Kind>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<png_bytep> rows;
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> out;
        decodeLibpng(file, out, rows);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * state.range(1) * state.range(1) * 4);
}

#ifdef IMAGING_HAVE_PEERS
// libspng to 8-bit RGBA, into fresh memory as above.
void BM_PngSpng(benchmark::State& state) {
    const Bytes& file = pngFile(static_cast<Kind>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, file.data(), file.size());
        size_t size = 0;
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
        std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
        if (spng_decode_image(ctx, out.get(), size, SPNG_FMT_RGBA8, 0) != 0)
            state.SkipWithError("spng failed");
        spng_ctx_free(ctx);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * state.range(1) * state.range(1) * 4);
}

// stb_image to 8-bit RGBA.
void BM_PngStb(benchmark::State& state) {
    const Bytes& file = pngFile(static_cast<Kind>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        stbi_uc* out =
            stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 4);
        if (!out) state.SkipWithError("stb_image failed");
        benchmark::DoNotOptimize(out);
        stbi_image_free(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(1) * state.range(1) * 4);
}
#endif

void pngArgs(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < kKinds; ++kind)
        for (int size : {256, 1024})
            b->Args({kind, size});
    b->Unit(benchmark::kMillisecond);
}

// Deflate streams of three kinds, and their decompressed sizes: 0 photo rows (RGB, level 9), 1 text
// (level 9), 2 screenshot rows (RGBA, level 6).
const std::pair<Bytes, size_t>& deflateStream(int which) {
    static std::map<int, std::pair<Bytes, size_t>> cache;
    auto& slot = cache[which];
    if (slot.first.empty()) {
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
        slot.first.resize(len);
        z.compress(slot.first.data(), len, raw.data(), raw.size(), which == 2 ? 6 : 9);
        slot.first.resize(len);
        slot.second = raw.size();
    }
    return slot;
}

void BM_InflateOurs(benchmark::State& state) {
    const auto& [stream, size] = deflateStream(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(size);
    for (auto _ : state) {
        size_t n = 0;
        Inflate(out, stream, n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_InflateZlib(benchmark::State& state) {
    const auto& [stream, size] = deflateStream(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(size);
    ZlibBinding z;
    z.bind();
    for (auto _ : state) {
        uint64_t n = size;
        z.uncompress(out.data(), n, stream.data(), stream.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

#ifdef IMAGING_HAVE_PEERS
void BM_InflateLibdeflate(benchmark::State& state) {
    const auto& [stream, size] = deflateStream(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(size);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t n = 0;
        libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &n);
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
#endif

// CRC-32 over the photo stream, as the PNG reader checks the image data.
void BM_Crc32Ours(benchmark::State& state) {
    const Bytes& data = deflateStream(0).first;
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(0, data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_Crc32Zlib(benchmark::State& state) {
    const Bytes& data = deflateStream(0).first;
    ZlibBinding z;
    z.bind();
    for (auto _ : state)
        benchmark::DoNotOptimize(z.crc32(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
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

void BM_GifOurs(benchmark::State& state) {
    const Bytes& file = gifFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cImage32 img;
        cGifReader().LoadStream(file, img, 0, static_cast<int64_t>(file.size()));
        benchmark::DoNotOptimize(img.BitsPointer());
    }
}

void BM_GifGiflib(benchmark::State& state) {
    const Bytes& file = gifFile(static_cast<int>(state.range(0)));
    std::vector<uint8_t> rgba;
    for (auto _ : state) {
        GifMemory m{&file, 0};
        int err = 0;
        auto* gif = static_cast<GifFileType*>(giflibOpen(m));
        DGifSlurp(gif);
        const SavedImage& img = gif->SavedImages[0];
        const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
        const size_t n = static_cast<size_t>(img.ImageDesc.Width) * img.ImageDesc.Height;
        rgba.resize(n * 4);
        for (size_t i = 0; i < n; ++i) {
            const GifColorType& c = map->Colors[img.RasterBits[i]];
            rgba[4 * i] = c.Red, rgba[4 * i + 1] = c.Green, rgba[4 * i + 2] = c.Blue, rgba[4 * i + 3] = 255;
        }
        DGifCloseFile(gif, &err);
        benchmark::DoNotOptimize(rgba.data());
    }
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

void BM_PngEncodeOurs(benchmark::State& state) {
    const EncodeInput& in = encodeInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        cPngWriter().SavePng(in.image, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

void writeFn(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}

void BM_PngEncodeLibpng(benchmark::State& state) {
    const EncodeInput& in = encodeInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int size = static_cast<int>(state.range(1));
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, writeFn, nullptr);
        png_set_compression_level(png, 9);
        png_set_filter(png, 0, PNG_FILTER_PAETH); // the same filter as ours for RGB and RGBA
        png_set_IHDR(png, info, size, size, 8, in.channels == 4 ? 6 : 2, 0, 0, 0);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y)
            png_write_row(
                png, const_cast<png_bytep>(in.rows.data() + static_cast<size_t>(y) * size * in.channels));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

} // namespace

BENCHMARK(BM_PngEncodeOurs)->Args({0, 512})->Args({0, 1024})->Args({1, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodeLibpng)
    ->Args({0, 512})
    ->Args({0, 1024})
    ->Args({1, 1024})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngOurs)->Apply(pngArgs);
BENCHMARK(BM_PngLibpng)->Apply(pngArgs);
// The 4096-pixel photo takes seconds an iteration: a fixed count, the same on both sides.
BENCHMARK(BM_PngOurs)->Args({PhotoRgb, 4096})->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpng)->Args({PhotoRgb, 4096})->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlib)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMicrosecond);
#ifdef IMAGING_HAVE_PEERS
BENCHMARK(BM_PngSpng)->Apply(pngArgs);
BENCHMARK(BM_PngStb)->Apply(pngArgs);
BENCHMARK(BM_InflateLibdeflate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_GifOurs)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifGiflib)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
