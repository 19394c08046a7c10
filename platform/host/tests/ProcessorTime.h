#pragma once
// The processor time a test's own work takes, for the tests that bound what a piece of work costs:
// the time this thread (or this process, for work spread over threads) ran, which the other
// programs of a busy machine stretch far less than they stretch the clock on the wall (a bound on
// the wall's clock loose enough for a machine at load 50 no longer tells a fault of minutes from
// work of seconds). Wall-clock goals live in the benchmarks.

#include <algorithm>
#include <ctime>
#include <utility>

namespace testtime {

inline double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
// The processor time this thread has used, in milliseconds.
inline double threadMs() {
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}
// The processor time every thread of the process has used, in milliseconds.
inline double processMs() {
    return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
}

// The processor time since it was made (or restarted), of this thread or of the process.
class ProcessorClock {
public:
    enum Of { ThisThread, TheProcess };
    explicit ProcessorClock(Of of = ThisThread)
        : clock_(of == ThisThread ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID) {
        restart();
    }
    void restart() { start_ = cpuMs(clock_); }
    [[nodiscard]] double elapsedMs() const { return cpuMs(clock_) - start_; }

private:
    clockid_t clock_;
    double start_ = 0;
};

// The least processor time of this thread of each of two pieces of work, run by turns `rounds`
// times (first, second, first, second...), for a test that bounds the ratio of the two. One core
// of a shared machine may run the same work half as slow again as the others (its twin busy with
// another program), and a thread may land on it, or leave it, between one run and the next; the
// load of the machine comes and goes too. By turns, each side's runs are spread over the same
// stretch of time, and a side counts as slow only if every one of its runs was.
template <class First, class Second>
std::pair<double, double> leastThreadMsByTurns(First&& first, Second&& second, int rounds = 3) {
    std::pair<double, double> best{1e300, 1e300};
    for (int i = 0; i < rounds; ++i) {
        double start = threadMs();
        first();
        best.first = std::min(best.first, threadMs() - start);
        start = threadMs();
        second();
        best.second = std::min(best.second, threadMs() - start);
    }
    return best;
}

} // namespace testtime
