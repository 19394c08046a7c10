#pragma once
// Spreads independent rows of pixel work over the processor's cores: a few worker threads, started
// on first use and kept for the process's life, take bands of rows alongside the calling thread.
#include <cstdint>
#include <functional>

namespace imaging {

// Calls work(begin, end) over [0, count) in bands of rows, on as many threads as the hardware has
// but no more than there are bands of minRows rows, whatever the machine's load. The bands shrink
// towards a quarter of minRows as the rows run out. Returns once every band is done. A call made
// while the workers are busy (from another thread, or from inside work) runs on the calling thread
// alone.
void ForEachRowBand(int32_t count, int32_t minRows, const std::function<void(int32_t, int32_t)>& work);

// How many threads ForEachRowBand uses at most now, the calling one included.
int RowWorkerThreads();
// For tests and benchmarks: up to this many threads (1: the calling thread only), or 0 to go back
// to every hardware thread.
void SetRowWorkerLimit(int threads);

} // namespace imaging
