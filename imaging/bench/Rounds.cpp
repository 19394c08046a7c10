/*
 * Times several contenders on the same work and prints how they compare. parseOptions() turns the
 * command line into the settings that runCase() follows. runCase() runs each contender once to
 * choose a common repeat count, then takes one sample per contender in every round. Samples are
 * stored in round order, so entry r of two contenders comes from the same round and their ratio
 * can be taken pair by pair. The report gives medians and ranges, with the first contender as the
 * base of the ratios.
 */
#include "Rounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>

namespace imaging::bench {

namespace {

// Milliseconds on the given clock; only differences between two readings are used.
double nowMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

} // namespace

Options parseOptions(int argc, char** argv, const char* about) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--rounds=", 9) == 0) {
            // Text that is not a number reads as 0 and becomes 1. At least one round is needed
            // because the report dereferences the smallest and largest sample.
            o.rounds = std::max(1, std::atoi(a + 9));
        } else if (std::strncmp(a, "--min-sample-ms=", 16) == 0) {
            // At 0 the repeat count comes out as 1, so each sample is a single call.
            o.minSampleMs = std::max(0.0, std::atof(a + 16));
        } else if (std::strncmp(a, "--filter=", 9) == 0) {
            o.filter = a + 9;
        } else if (std::strcmp(a, "--fresh-pages") == 0) {
            o.freshPages = true;
        } else {
            std::fprintf(stderr,
                         "%s\nusage: %s [--rounds=N] [--min-sample-ms=X] [--filter=TEXT] [--fresh-pages]\n"
                         "  every case runs its contenders round by round; figures are per call:\n"
                         "  wall median [min-max], process CPU median, and each peer's time over ours\n"
                         "  per round, median [min-max] (above 1: ours is faster).\n"
                         "  --fresh-pages: every block of 128 KB or more is new memory from the system\n"
                         "  (its pages are faulted in by whoever writes them first), on every side.\n",
                         about, argv[0]);
            std::exit(2);
        }
    }
    // A fixed threshold also stops the C library from raising it after a large block is freed.
    if (o.freshPages) mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return o;
}

double median(std::vector<double> v) {
    return percentile(std::move(v), 0.5);
}

// Interpolates between the two nearest sorted values: for 1, 2, 3, 4 and p = 0.5 the position is
// 1.5, giving 2.5. p must lie within 0 to 1. The vector is taken by value because sorting the
// caller's own would break the round order that the ratios depend on.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = p * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<size_t>(std::floor(at));
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

std::string loadAverage() {
    double l[3] = {};
    if (getloadavg(l, 3) != 3) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", l[0], l[1], l[2]);
    return text;
}

std::vector<Timing> runCase(const std::string& name, std::vector<Contender> contenders,
                            const Options& options, double bytes) {
    // A skipped case returns before any contender runs or anything is printed, so callers must
    // expect an empty result.
    if (!options.filter.empty() && name.find(options.filter) == std::string::npos) return {};
    const std::string loadBefore = loadAverage();
    // Warm-up: every contender once; the repeat count follows the median of their times, the same
    // for all, so every sample of a round holds the same calls.
    std::vector<double> warm;
    for (auto& c : contenders) {
        if (c.prepare) c.prepare();
        const double t0 = nowMs(CLOCK_MONOTONIC);
        c.call();
        warm.push_back(nowMs(CLOCK_MONOTONIC) - t0);
    }
    // The floor keeps the division below finite when a call is too short for the clock, and caps
    // the repeats at about 200000 for a 20 ms sample.
    const double typical = std::max(median(warm), 1e-4);
    // Rounded up so that a sample reaches the minimum: 20 ms with a typical call of 3 ms gives 7
    // calls.
    const int repeat = std::max(1, static_cast<int>(std::ceil(options.minSampleMs / typical)));
    std::vector<Timing> out(contenders.size());
    for (size_t i = 0; i < contenders.size(); ++i)
        out[i].name = contenders[i].name;
    const size_t n = contenders.size();
    for (int r = 0; r < options.rounds; ++r) {
        for (size_t k = 0; k < n; ++k) {
            // Rotate the order each round, and reverse it every other round.
            const size_t pos = (k + static_cast<size_t>(r)) % n;
            // With three contenders, rounds 0 to 2 run in the order 012, 120, 201 and rounds 3 to
            // 5 in the order 210, 102, 021, so none keeps the same place or the same predecessor
            // throughout.
            const size_t i = (r / static_cast<int>(n)) % 2 ? n - 1 - pos : pos;
            Contender& c = contenders[i];
            double wall = 0, cpu = 0;
            for (int j = 0; j < repeat; ++j) {
                if (c.prepare) c.prepare();
                // The clocks are read around each call rather than around the whole loop, which
                // keeps prepare() out of both sums. CPU time covers all threads, so it can exceed
                // wall time.
                const double w0 = nowMs(CLOCK_MONOTONIC), c0 = nowMs(CLOCK_PROCESS_CPUTIME_ID);
                c.call();
                cpu += nowMs(CLOCK_PROCESS_CPUTIME_ID) - c0;
                wall += nowMs(CLOCK_MONOTONIC) - w0;
            }
            out[i].wallMs.push_back(wall / repeat);
            out[i].cpuMs.push_back(cpu / repeat);
        }
    }
    std::printf("%s  (%d rounds x %d calls; load %s -> %s)\n", name.c_str(), options.rounds, repeat,
                loadBefore.c_str(), loadAverage().c_str());
    for (size_t i = 0; i < n; ++i) {
        const Timing& t = out[i];
        const auto [mn, mx] = std::minmax_element(t.wallMs.begin(), t.wallMs.end());
        std::printf("  %-22s wall %9.4f ms [%9.4f - %9.4f]  cpu %9.4f ms", t.name.c_str(), median(t.wallMs),
                    *mn, *mx, median(t.cpuMs));
        // Bytes per millisecond divided by 1e6 is GB/s: 4,000,000 bytes in 2 ms is 2 GB/s.
        if (bytes > 0) std::printf("  %7.3f GB/s", bytes / (median(t.wallMs) * 1e6));
        if (i > 0) {
            std::vector<double> ratio, cpuRatio;
            for (size_t r = 0; r < t.wallMs.size(); ++r) {
                // Dividing within a round, before taking the median, lets load that slowed both
                // sides in that round largely cancel out.
                ratio.push_back(t.wallMs[r] / out[0].wallMs[r]);
                // The floor avoids dividing by zero when our sample shows no CPU time.
                cpuRatio.push_back(t.cpuMs[r] / std::max(out[0].cpuMs[r], 1e-9));
            }
            const auto [rn, rx] = std::minmax_element(ratio.begin(), ratio.end());
            std::printf("  %s/ours wall %.2fx [%.2f - %.2f] cpu %.2fx", t.name.c_str(), median(ratio), *rn,
                        *rx, median(cpuRatio));
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    return out;
}

} // namespace imaging::bench
