// The software scaler and blend side by side with Qt's raster engine on the same pixels. Both may
// use several threads: the time column is wall time, and process_cpu_ms is the CPU time of the
// whole process (every thread) per iteration.
// Run: build/imaging/bench/imaging_qt_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include "imaging/RowWorkers.h"
#include "imaging/Software.h"
#include "imaging/cImage32.h"
#include "imaging/qt/QtBridge.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <sys/resource.h>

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

double processCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Measures the process's CPU time over the timed loop of a benchmark.
struct ProcessCpu {
    benchmark::State& state;
    double start = processCpuSeconds();
    ~ProcessCpu() {
        state.counters["process_cpu_ms"] = (processCpuSeconds() - start) * 1e3 /
                                           static_cast<double>(std::max<int64_t>(1, state.iterations()));
    }
};

void BM_BilinearOurs(benchmark::State& state) {
    cImage32 src = pattern(2048, true);
    cImage32 dst;
    const auto side = static_cast<int32_t>(state.range(0));
    if (!dst.InitializeDIB(side, side)) std::abort();
    SetRowWorkerLimit(static_cast<int>(state.range(1)));
    ProcessCpu cpu{state};
    for (auto _ : state) {
        PixelBlock none, out;
        int32_t w = side, h = side;
        float light = 0;
        ResamplePixels(src, true, out, none, &dst, 0, 0, 0, 0, 0, 0, w, h, light);
        benchmark::DoNotOptimize(dst.BitsPointer());
    }
    SetRowWorkerLimit(0);
}

void BM_BilinearQt(benchmark::State& state) {
    const QImage src = qt::toQImage(pattern(2048, true));
    ProcessCpu cpu{state};
    for (auto _ : state) {
        const auto side = static_cast<int>(state.range(0));
        QImage out = src.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
}

void BM_BlendOurs(benchmark::State& state) {
    cImage32 src = pattern(1024, true);
    cImage32 host = pattern(1024, false);
    SetRowWorkerLimit(static_cast<int>(state.range(0)));
    ProcessCpu cpu{state};
    for (auto _ : state) {
        PixelBlock none;
        BlendToDestination(src, nullptr, none, 0, 0, 0, 0, 1024, 1024, 255, &host, -1, 0);
        benchmark::DoNotOptimize(host.BitsPointer());
    }
    SetRowWorkerLimit(0);
}

void BM_BlendQt(benchmark::State& state) {
    const QImage src = qt::toQImage(pattern(1024, true));
    QImage host = qt::toQImage(pattern(1024, false));
    ProcessCpu cpu{state};
    for (auto _ : state) {
        QPainter p(&host);
        p.drawImage(0, 0, src);
        p.end();
        benchmark::DoNotOptimize(host.constBits());
    }
}

} // namespace

// 2048 to 1024 (2:1, samples land on source pixels), to ratios that never do, and up. Ours as the
// program runs it (second argument 0: the cores the machine's load leaves idle), on one thread (1)
// and on all eight cores whatever the load (8).
void scaleArgs(benchmark::internal::Benchmark* b) {
    for (int side : {1024, 1000, 640, 1500, 2600})
        b->Args({side, 0});
    b->Args({1000, 1});
    b->Args({1000, 8});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.05);
}
BENCHMARK(BM_BilinearOurs)->Apply(scaleArgs);
BENCHMARK(BM_BilinearQt)
    ->Args({1024, 0})
    ->Args({1000, 0})
    ->Args({640, 0})
    ->Args({1500, 0})
    ->Args({2600, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.05);
BENCHMARK(BM_BlendOurs)
    ->Arg(0)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.05);
BENCHMARK(BM_BlendQt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.05);
BENCHMARK_MAIN();
