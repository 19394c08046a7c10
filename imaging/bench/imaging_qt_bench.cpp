// The software scaler and blend side by side with Qt's raster engine on the same pixels.
#include "imaging/Software.h"
#include "imaging/cImage32.h"
#include "imaging/qt/QtBridge.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>

using namespace imaging;

namespace {

cImage32 pattern(int size, bool translucent) {
    cImage32 img;
    if (!img.InitializeDIB(size, size)) std::abort();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = img.pixelAt(x, y);
            const uint8_t a = translucent ? static_cast<uint8_t>((x + y) % 256) : 255;
            p[0] = static_cast<uint8_t>((x * 3) % 256 * a / 255),
            p[1] = static_cast<uint8_t>((y * 5) % 256 * a / 255);
            p[2] = static_cast<uint8_t>((x ^ y) % 256 * a / 255), p[3] = a;
        }
    img.setAlpha(translucent);
    return img;
}

void BM_BilinearOurs(benchmark::State& state) {
    cImage32 src = pattern(2048, true);
    cImage32 dst;
    const auto side = static_cast<int32_t>(state.range(0));
    if (!dst.InitializeDIB(side, side)) std::abort();
    for (auto _ : state) {
        PixelBlock none, out;
        int32_t w = side, h = side;
        float light = 0;
        ResamplePixels(src, true, out, none, &dst, 0, 0, 0, 0, 0, 0, w, h, light);
        benchmark::DoNotOptimize(dst.BitsPointer());
    }
}

void BM_BilinearQt(benchmark::State& state) {
    const QImage src = qt::toQImage(pattern(2048, true));
    for (auto _ : state) {
        const auto side = static_cast<int>(state.range(0));
        QImage out = src.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
}

void BM_BlendOurs(benchmark::State& state) {
    cImage32 src = pattern(1024, true);
    cImage32 host = pattern(1024, false);
    for (auto _ : state) {
        PixelBlock none;
        BlendToDestination(src, nullptr, none, 0, 0, 0, 0, 1024, 1024, 255, &host, -1, 0);
        benchmark::DoNotOptimize(host.BitsPointer());
    }
}

void BM_BlendQt(benchmark::State& state) {
    const QImage src = qt::toQImage(pattern(1024, true));
    QImage host = qt::toQImage(pattern(1024, false));
    for (auto _ : state) {
        QPainter p(&host);
        p.drawImage(0, 0, src);
        p.end();
        benchmark::DoNotOptimize(host.constBits());
    }
}

} // namespace

// 1024: the case (2:1, samples land on source pixels); 1000: a ratio that never does.
BENCHMARK(BM_BilinearOurs)->Arg(1024)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearQt)->Arg(1024)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendQt)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
