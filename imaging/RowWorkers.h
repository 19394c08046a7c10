#pragma once
// Spreads independent rows of pixel work over the processor's cores: a few worker threads, started
// on first use and kept for the process's life, take bands of rows alongside the calling thread.
#include <cstdint>
#include <functional>

namespace imaging {

// Calls work(begin, end) over [0, count) in bands of at least minRows rows, on as many threads as
// pays (never more than the hardware has). Returns once every band is done. A call made while the
// workers are busy (from another thread, or from inside work) runs on the calling thread alone.
void ForEachRowBand(int32_t count, int32_t minRows, const std::function<void(int32_t, int32_t)>& work);

// How many threads ForEachRowBand uses at most, the calling one included; for tests and benchmarks.
int RowWorkerThreads();
// Caps the threads used (1: the calling thread only; 0: as many as the hardware has).
void SetRowWorkerLimit(int threads);

} // namespace imaging
