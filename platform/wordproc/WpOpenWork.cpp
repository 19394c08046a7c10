#include "wordproc/WpOpenWork.h"

#include "wordproc/WpExportProgress.h"
#include "wordproc/WpImages.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace wordproc {

namespace {

struct Job {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false; // the work ended
    bool ok = false;   // and made the parts
    bool handedOver = false;
    bool released = false; // the documents handed over are gone: the thread may end
    int documentsAlive = 0;
    WpDocumentParts parts;
    QString error;
    std::atomic<bool> cancelled{false};
    std::atomic<int> permille{0};
};

thread_local Job* currentJob = nullptr;
std::atomic<int> threadsAlive{0};

// The processor clocks of the works under way, and what the works that ended took.
struct WorkClocks {
    std::mutex mutex;
    std::vector<std::pair<clockid_t, double>> underWay; // each work's clock and its reading at the start
    double endedMs = 0;
    int ended = 0;
};
WorkClocks& workClocks() {
    static WorkClocks clocks;
    return clocks;
}
double clockMs(clockid_t clock) {
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Counts the processor time of the work done on this thread while it lives.
class WorkClock {
public:
    WorkClock() {
        if (pthread_getcpuclockid(pthread_self(), &clock_) != 0) clock_ = CLOCK_THREAD_CPUTIME_ID;
        start_ = clockMs(clock_);
        std::lock_guard lock(workClocks().mutex);
        workClocks().underWay.emplace_back(clock_, start_);
    }
    ~WorkClock() {
        WorkClocks& c = workClocks();
        std::lock_guard lock(c.mutex);
        c.underWay.erase(std::find(c.underWay.begin(), c.underWay.end(), std::pair(clock_, start_)));
        c.endedMs += clockMs(clock_) - start_;
        ++c.ended;
    }
    WorkClock(const WorkClock&) = delete;
    WorkClock& operator=(const WorkClock&) = delete;

private:
    clockid_t clock_{};
    double start_ = 0;
};

std::vector<QTextDocument*> documentsOf(WpDocumentParts& parts) {
    std::vector<QTextDocument*> docs;
    for (QTextDocument* d : {parts.body.get(), parts.header.get(), parts.footer.get(),
                             parts.firstHeader.get(), parts.firstFooter.get()})
        if (d) docs.push_back(d);
    for (auto& [number, bands] : parts.sectionBands)
        for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
            if (QTextDocument* d = bands.slot(kind).get()) docs.push_back(d);
    return docs;
}

} // namespace

bool openGoesOn() {
    return !currentJob || !currentJob->cancelled.load(std::memory_order_relaxed);
}

void openAdvanced(qint64 done, qint64 total) {
    if (currentJob && total > 0)
        currentJob->permille.store(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)),
                                   std::memory_order_relaxed);
}

int openThreadsAlive() {
    return threadsAlive;
}

double openWorkMs() {
    WorkClocks& c = workClocks();
    std::lock_guard lock(c.mutex);
    double ms = c.endedMs;
    for (const auto& [clock, start] : c.underWay)
        ms += clockMs(clock) - start;
    return ms;
}

int openWorksEnded() {
    WorkClocks& c = workClocks();
    std::lock_guard lock(c.mutex);
    return c.ended;
}

WpOpenOutcome openOffThread(WpOpenWorkFunction work, WpExportProgress& progress, WpDocumentParts* parts,
                            QString* error) {
    auto job = std::make_shared<Job>();
    QThread* screen = QThread::currentThread();
    ++threadsAlive;
    QThread* thread = QThread::create([job, work = std::move(work), screen] {
        currentJob = job.get();
        WpDocumentParts made;
        QString why;
        bool ok = false;
        {
            const WorkClock clock;
            ok = work(made, why);
        }
        currentJob = nullptr;
        {
            std::unique_lock lock(job->mutex);
            job->done = true;
            job->ok = ok;
            job->error = why;
            if (ok && !job->cancelled) {
                // Only the thread that has them can give them away.
                const std::vector<QTextDocument*> docs = documentsOf(made);
                for (QTextDocument* d : docs)
                    d->moveToThread(screen);
                job->documentsAlive = int(docs.size());
                job->released = docs.empty();
                job->parts = std::move(made);
                job->handedOver = true;
            }
        }
        job->changed.notify_all();
        if (job->handedOver) {
            // What the work let go of (the reader's own copies, a page's import laid out again) goes
            // back to the system here, while the screen's thread shows what it made.
            releaseFreedMemory();
            // Asleep while the documents laid out here refer to this thread's fonts.
            std::unique_lock lock(job->mutex);
            job->changed.wait(lock, [&] { return job->released; });
        }
        // What was not handed over goes here, where it was made.
        made = {};
        --threadsAlive;
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();

    const auto cancel = [&] {
        std::unique_lock lock(job->mutex);
        job->cancelled = true;
    };
    for (;;) {
        {
            std::unique_lock lock(job->mutex);
            if (job->changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return job->done; })) break;
        }
        // What the open's start left to draw (the place of the dialog it was chosen in) is drawn
        // while it goes; the user's keys and clicks wait for the progress window. Once it is up,
        // every turn takes the user's input too: a click that the window system handed over while
        // input was held back is taken only at a turn that takes it, and held back at the others
        // it waited, out of sight, for the next event of the window system to bring it forward.
        QCoreApplication::processEvents(progress.shown() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
        if (!progress.report(job->permille.load(std::memory_order_relaxed), 1000)) {
            cancel();
            break;
        }
    }
    // A click that came as the work ended still counts.
    if (progress.shown() && !job->cancelled) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (progress.cancelled()) cancel();
    }
    std::unique_lock lock(job->mutex);
    if (job->handedOver) {
        *parts = std::move(job->parts);
        // The thread ends once every document it handed over is gone.
        for (QTextDocument* d : documentsOf(*parts))
            QObject::connect(d, &QObject::destroyed, [job] {
                {
                    std::unique_lock held(job->mutex);
                    job->released = --job->documentsAlive <= 0;
                }
                job->changed.notify_all();
            });
    }
    if (job->cancelled || progress.cancelled()) {
        lock.unlock();
        *parts = {};
        return WpOpenOutcome::Cancelled;
    }
    if (!job->ok) {
        *error = job->error;
        return WpOpenOutcome::Failed;
    }
    return WpOpenOutcome::Done;
}

} // namespace wordproc
