#pragma once
// Side-by-side timing of the image library against its peers, round by round: in every round each
// contender makes the same call once (or the same number of times), in an order that rotates from
// round to round, so a change of the machine's load falls on every contender alike. Each call is
// what a caller makes, fresh output included. Wall time and the CPU time of the whole process
// (every thread, kernel included) are taken around every sample.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace imaging::bench {

struct Options {
    int rounds = 15;
    // Calls are repeated within a sample until a sample lasts about this long.
    double minSampleMs = 20;
    // Only cases whose name contains this text run.
    std::string filter;
    // Every block of 128 KB or more comes as new pages from the system and goes back when freed, on
    // every side: the first picture of its size in a process. Without it the C library's own rule
    // holds, as in the program (after a large block is freed, blocks up to its size come from the
    // reused heap).
    bool freshPages = false;
};
// --rounds=N, --min-sample-ms=X, --filter=TEXT, --fresh-pages; anything else prints the usage and
// ends the process.
Options parseOptions(int argc, char** argv, const char* about);

struct Contender {
    std::string name;
    std::function<void()> call;
    // Untimed work before every call (for example restoring a destination that the call changes).
    std::function<void()> prepare = {};
};

struct Timing {
    std::string name;
    std::vector<double> wallMs, cpuMs; // per call, one entry a round
};

// Runs one case: calibrates the repeat count on the first contender's warm-up, then runs the
// rounds. Prints the case with its figures; returns the timings (empty when the filter skips it).
// bytes, when not 0, adds throughput (bytes per call) to the report. The first contender is ours;
// every other is reported as its time over ours, round by round (above 1: ours is faster).
std::vector<Timing> runCase(const std::string& name, std::vector<Contender> contenders,
                            const Options& options, double bytes = 0);

double median(std::vector<double> v);
double percentile(std::vector<double> v, double p);
std::string loadAverage();

} // namespace imaging::bench
