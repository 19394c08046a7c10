#pragma once
// What the window benchmarks share: a display of their own with a window manager and a tray (see
// VirtualDisplay.h), the hand and eye on it (XInput, ScreenWatch), each round timed by hand from the
// key or click to the finished paint ("Time" is the mean of the rounds; median_ms their median,
// first_ms the session's first), and their main().

#include "../../../platform/data/bench/Interleaved.h"
#include "InProcess.h"
#include "VirtualDisplay.h"

#include "data/DataEnvironment.h"
#include "forms/Modules.h"
#include "host/Services.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace app {
void registerModules();
}

namespace windowbench {

struct Eyes {
    std::unique_ptr<ScreenWatch> watch;
    std::unique_ptr<XInput> hand;
};

inline Eyes& eyes() {
    static Eyes e;
    return e;
}

inline ScreenWatch& watch() {
    return *eyes().watch;
}

inline XInput& hand() {
    return *eyes().hand;
}

inline bool displayReady(benchmark::State& state) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !eyes().watch || !watch().ok() ||
        !hand().ok()) {
        state.SkipWithError("needs an X display with the DAMAGE and XTEST extensions");
        return false;
    }
    return true;
}

// The figures of a window benchmark's rounds, besides Google Benchmark's own.
struct Rounds {
    std::vector<double> ms;
    // False (the benchmark stops with an error) when nothing came up.
    bool add(benchmark::State& state, const std::optional<FinishedPaint>& paint) {
        if (!paint) {
            state.SkipWithError("nothing came up on the screen");
            return false;
        }
        state.SetIterationTime(paint->ms / 1000.0);
        ms.push_back(paint->ms);
        return true;
    }
    void report(benchmark::State& state) const {
        if (ms.empty()) return;
        state.counters["first_ms"] = ms.front();
        state.counters["median_ms"] = bench::medianOf(ms);
        double load[1] = {0};
        if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
    }
};

inline void windowTiming(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

// The main of a window benchmark: the display, the application with every module of the program
// registered (the agenda comes up with the main window, as in the program), message boxes and
// the program's end recorded instead of done; `done` runs after the benchmarks, before the
// application goes.
inline int runWindowBenchmarks(int argc, char** argv, const std::function<void()>& done = {}) {
    VirtualDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(display.error()));
        return 1;
    }
    QApplication application(argc, argv);
    benchmark::AddCustomContext("qpa_platform", QGuiApplication::platformName().toStdString());
    benchmark::AddCustomContext("display", display.name().toStdString());
    host::MessageBoxes::setScripted(true);
    host::AppExit::setRecording(true);
    app::registerModules();
    eyes().watch = std::make_unique<ScreenWatch>();
    eyes().hand = std::make_unique<XInput>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (done) done();
    app::Modules::clear();
    data::DataEnvironment::setCurrent(nullptr);
    eyes().hand.reset();
    eyes().watch.reset();
    return 0;
}

} // namespace windowbench
