#include "imaging/RowWorkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {

namespace {

constexpr int kMaxThreads = 16;
std::atomic<int> gLimit{0};

int hardwareThreads() {
    static const int n = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
    return n;
}

struct Job {
    const std::function<void(int32_t, int32_t)>* work = nullptr;
    int32_t count = 0, minBand = 1, maxBand = 1, threads = 1;
    std::atomic<int32_t> next{0};
    // Take bands until none is left. A band is a share of what is left, between minBand and
    // maxBand rows: the last bands are the smallest, so whoever finishes last is not long behind.
    void drain() {
        int32_t begin = next.load(std::memory_order_relaxed);
        for (;;) {
            int32_t size;
            do {
                if (begin >= count) return;
                size = std::clamp((count - begin) / (2 * threads), minBand, maxBand);
            } while (!next.compare_exchange_weak(begin, begin + std::min(size, count - begin),
                                                 std::memory_order_relaxed));
            (*work)(begin, begin + std::min(size, count - begin));
            begin = next.load(std::memory_order_relaxed);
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
        int slots;
        {
            std::lock_guard lock(m_);
            job_ = &job;
            slots = slots_ = std::min(helpers, started_);
            ++generation_;
        }
        // As many workers as there are places are woken here, all at once: no thread is woken for
        // nothing, and none waits for another to wake it (a chain of wake-ups, each waking the next,
        // kept the last helper some 35 microseconds a link behind the caller).
        for (int i = 0; i < slots; ++i)
            wake_.notify_one();
        job.drain();
        {
            std::lock_guard lock(m_);
            slots_ = 0; // from here on no worker joins, so running_ only falls
        }
        // A worker still on a band is about to finish it: the caller watches for that a little while
        // before it sleeps, since on a busy machine a thread that sleeps waits long for a core again.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (running_.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until)
            for (int i = 0; i < 32; ++i)
                pause();
        if (running_.load(std::memory_order_acquire) != 0) {
            std::unique_lock lock(m_);
            done_.wait(lock, [this] { return running_.load(std::memory_order_acquire) == 0; });
        }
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
            running_.fetch_add(1, std::memory_order_relaxed);
            Job* job = job_;
            lock.unlock();
            job->drain();
            lock.lock();
            // The job is not touched after this: the caller may return as soon as it sees 0.
            if (running_.fetch_sub(1, std::memory_order_release) == 1) done_.notify_one();
        }
    }

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::mutex busy_, m_;
    std::condition_variable wake_, done_;
    Job* job_ = nullptr;
    uint64_t generation_ = 0;
    int started_ = 0, slots_ = 0;
    std::atomic<int> running_{0};
};

} // namespace

int RowWorkerThreads() {
    const int limit = gLimit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(limit, hardwareThreads()) : hardwareThreads();
}

void SetRowWorkerLimit(int threads) {
    gLimit.store(std::max(threads, 0), std::memory_order_relaxed);
}

void ForEachRowBand(int32_t count, int32_t minRows, const std::function<void(int32_t, int32_t)>& work) {
    if (count <= 0) return;
    minRows = std::max(minRows, 1);
    const int64_t bands = (int64_t{count} + minRows - 1) / minRows;
    // The same number of threads whatever the machine's load at the moment: a helper that finds no
    // idle core still adds its share of processor time, and the caller never waits for a helper
    // that has not started (it takes the bands left itself).
    const int threads = static_cast<int>(std::min<int64_t>(RowWorkerThreads(), bands));
    if (threads <= 1) {
        work(0, count);
        return;
    }
    static Workers* workers = new Workers(hardwareThreads() - 1); // kept for the process's life
    Job job;
    job.work = &work;
    job.count = count;
    job.threads = threads;
    // minRows sets how many threads are worth waking; the bands themselves go down to a quarter of
    // it as the rows run out, so that the threads finish close together (with bands of minRows
    // the last of them could leave most threads idle for a whole band).
    job.minBand = std::max<int32_t>(1, minRows / 4);
    job.maxBand = std::max<int32_t>(job.minBand, count / (threads * 4));
    if (!workers->run(job, threads - 1)) job.drain();
}

} // namespace imaging
