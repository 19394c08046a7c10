#pragma once
// Ours and a peer in the same benchmark, round by round: every iteration makes one call of each,
// the order swapped from one round to the next, so that a change of the machine's load falls on
// both alike. Each call is timed in wall time and in CPU time of the whole process (every thread,
// the kernel's share included). The benchmark's own time is that of the pair; the counters give
// each side's medians and the peer's time over ours, round by round (above 1: ours is faster),
// with the load average at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace bench {

inline double clockMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// The memory the process holds now, in MB (its resident set).
inline double residentMb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(status);
    return kb / 1024.0;
}

inline double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The times of one side's calls.
struct Side {
    std::vector<double> wall, cpu;
    template <class Call> void time(Call& call) {
        const double w0 = clockMs(CLOCK_MONOTONIC), c0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
        call();
        cpu.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - c0);
        wall.push_back(clockMs(CLOCK_MONOTONIC) - w0);
    }
};

// One call of each side a round, ours first in the first round, the order swapped from one round
// to the next; for benchmarks that time parts of each call themselves.
template <class Ours, class Peer> void inTurns(benchmark::State& state, Ours&& ours, Peer&& peer) {
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst) {
            ours();
            peer();
        } else {
            peer();
            ours();
        }
        oursFirst = !oursFirst;
    }
}

// The machine's load average at the end, as the counter "load".
inline void countLoad(benchmark::State& state) {
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

template <class Ours, class Peer> void interleaved(benchmark::State& state, Ours&& ours, Peer&& peer) {
    Side a, b;
    inTurns(
        state, [&] { a.time(ours); }, [&] { b.time(peer); });
    std::vector<double> ratio;
    for (std::size_t i = 0; i < a.wall.size(); ++i)
        ratio.push_back(b.wall[i] / std::max(a.wall[i], 1e-9));
    state.counters["ours_wall_ms"] = medianOf(a.wall);
    state.counters["ours_cpu_ms"] = medianOf(a.cpu);
    state.counters["peer_wall_ms"] = medianOf(b.wall);
    state.counters["peer_cpu_ms"] = medianOf(b.cpu);
    state.counters["peer_over_ours"] = medianOf(ratio);
    if (!ratio.empty()) {
        state.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
        state.counters["ratio_max"] = *std::max_element(ratio.begin(), ratio.end());
    }
    countLoad(state);
}

// Wall and whole-process CPU for a benchmark without a peer.
inline void wallAndProcessCpu(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

} // namespace bench
