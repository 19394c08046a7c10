#include "imaging/RowWorkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {

namespace {

constexpr int kMaxThreads = 16;
constexpr int64_t kLongCallBands = 64;
std::atomic<int> gLimit{0};

int hardwareThreads() {
    static const int n = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
    return n;
}

struct Job {
    const std::function<void(int32_t, int32_t)>* work = nullptr;
    int32_t count = 0, band = 1;
    std::atomic<int32_t> next{0};
    // Take bands until none is left.
    void drain() {
        for (;;) {
            const int32_t begin = next.fetch_add(band, std::memory_order_relaxed);
            if (begin >= count) return;
            (*work)(begin, std::min(count, begin + band));
        }
    }
};

// The workers wait for a new generation, drain its job and report back. They are never stopped:
// the process ends with them waiting.
class Workers {
public:
    explicit Workers(int n) {
        for (int i = 0; i < n; ++i)
            std::thread([this] { loop(); }).detach();
        started_ = n;
    }

    // Runs the job on up to helpers workers and the caller. False when busy (the caller then does
    // it alone). Workers that wake after the caller has finished the bands are not waited for.
    bool run(Job& job, int helpers) {
        std::unique_lock busy(busy_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        {
            std::lock_guard lock(m_);
            job_ = &job;
            slots_ = std::min(helpers, started_);
            ++generation_;
        }
        wake_.notify_all();
        job.drain();
        std::unique_lock lock(m_);
        slots_ = 0;
        done_.wait(lock, [this] { return running_ == 0; });
        job_ = nullptr;
        return true;
    }

private:
    void loop() {
        uint64_t seen = 0;
        std::unique_lock lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return slots_ > 0 && generation_ != seen; });
            seen = generation_;
            --slots_;
            ++running_;
            Job* job = job_;
            lock.unlock();
            job->drain();
            lock.lock();
            if (--running_ == 0) done_.notify_one();
        }
    }

    std::mutex busy_, m_;
    std::condition_variable wake_, done_;
    Job* job_ = nullptr;
    uint64_t generation_ = 0;
    int started_ = 0, slots_ = 0, running_ = 0;
};

} // namespace

// Cores left idle by the rest of the machine, from the one-minute load average, looked at no more
// than four times a second: helpers only pay on cores nobody else wants, and a helper that has to
// wait for a busy core holds up the whole call.
int idleCores() {
    static std::atomic<int64_t> checkedAt{INT64_MIN / 2};
    static std::atomic<int> idle{1};
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    if (now - checkedAt.load(std::memory_order_relaxed) >= 250) {
        checkedAt.store(now, std::memory_order_relaxed);
        double load = 0;
        const int busy = getloadavg(&load, 1) == 1 ? static_cast<int>(load + 0.5) : 0;
        idle.store(std::max(1, hardwareThreads() - busy), std::memory_order_relaxed);
    }
    return idle.load(std::memory_order_relaxed);
}

int RowWorkerThreads() {
    const int limit = gLimit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(limit, hardwareThreads()) : std::min(idleCores(), hardwareThreads());
}

void SetRowWorkerLimit(int threads) {
    gLimit.store(std::max(threads, 0), std::memory_order_relaxed);
}

void ForEachRowBand(int32_t count, int32_t minRows, const std::function<void(int32_t, int32_t)>& work) {
    if (count <= 0) return;
    minRows = std::max(minRows, 1);
    const int64_t bands = (int64_t{count} + minRows - 1) / minRows;
    // A long call (many bands' worth) gains from every core even on a loaded machine, where a
    // helper's wait for a core is short beside the work; a short one only uses idle cores.
    const bool longCall = bands >= kLongCallBands && gLimit.load(std::memory_order_relaxed) == 0;
    const int threads = std::min<int64_t>(longCall ? hardwareThreads() : RowWorkerThreads(), bands);
    if (threads <= 1) {
        work(0, count);
        return;
    }
    static Workers* workers = new Workers(hardwareThreads() - 1); // kept for the process's life
    Job job;
    job.work = &work;
    job.count = count;
    // Bands smaller than an even share, so a thread slowed by other load does not hold up the rest.
    job.band = std::max<int32_t>(minRows, count / (threads * 4));
    if (!workers->run(job, threads - 1)) job.drain();
}

} // namespace imaging
