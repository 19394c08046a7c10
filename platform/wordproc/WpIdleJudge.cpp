#include "wordproc/WpIdleJudge.h"

#include "wordproc/WpImages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace wordproc {

namespace {

// At most as many threads as the machine has cores but one, the screen's.
constexpr int kMostJudges = 8;

std::atomic<bool> takeTheirTurn{false};

class Judging {
public:
    static Judging& instance() {
        static Judging judging;
        return judging;
    }

    void add(const QList<WpHeldPicture>& pages) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
            for (const WpHeldPicture& page : pages)
                if (!page.isNull() && pictureVerdict(page) == WpPageVerdict::Unknown)
                    waiting_.emplace_back(page);
            if (waiting_.empty()) return;
            if (judges_.empty()) {
                // The judges end before the application does: they read the pictures through Qt.
                if (QCoreApplication::instance()) qAddPostRoutine(&Judging::stopAll);
                const int count = std::clamp(QThread::idealThreadCount() - 1, 1, kMostJudges);
                for (int i = 0; i < count; ++i)
                    judges_.emplace_back([this] { judge(); });
            }
        }
        changed_.notify_all();
    }

    void hold(int delta) {
        {
            const std::lock_guard lock(mutex_);
            held_ += delta;
        }
        changed_.notify_all();
    }

    bool waitDone(int ms) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&] { return stopping_ || (waiting_.empty() && busy_ == 0); });
    }

    qint64 judged() const {
        const std::lock_guard lock(mutex_);
        return judged_;
    }

    static void stopAll() { instance().stop(); }

    ~Judging() { stop(); }

private:
    Judging() = default;

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            waiting_.clear();
        }
        changed_.notify_all();
        for (std::thread& judge : judges_)
            if (judge.joinable()) judge.join();
        judges_.clear();
    }

    void judge() {
        // Only what no other thread of the machine wants.
        sched_param idle{};
        if (!takeTheirTurn) (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        const WpIdleReads reads;
        bool judgedSinceTrim = false;
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || (held_ == 0 && !waiting_.empty()) || judgedSinceTrim; });
            if (stopping_) return;
            if (held_ > 0 || waiting_.empty()) {
                // Nothing more for now: what reading the pages took goes back to the system, not
                // kept in this thread's pools of the allocator.
                judgedSinceTrim = false;
                lock.unlock();
                malloc_trim(0);
                lock.lock();
                continue;
            }
            WpHeldPicture page = waiting_.front().lock();
            waiting_.pop_front();
            if (page.isNull()) { // its document is gone
                changed_.notify_all();
                continue;
            }
            ++busy_;
            lock.unlock();
            // A print or export may have judged it meanwhile.
            const bool judging = pictureVerdict(page) == WpPageVerdict::Unknown;
            if (judging) judgeOne(page);
            // The picture's last hold may be this one (its document closed meanwhile): it is let go
            // on the screen's thread, where what was drawn of it is forgotten.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [held = std::move(page)] { (void)held; }, Qt::QueuedConnection);
            page = {};
            lock.lock();
            --busy_;
            if (judging) ++judged_;
            judgedSinceTrim = true;
            changed_.notify_all();
        }
    }

    static void judgeOne(const WpHeldPicture& page) {
        bool whole = false;
        const QByteArray bytes = page.read(&whole);
        // A page that no longer reads whole is found so by the job that reads it.
        if (!whole) return;
        qint64 unbounded = std::numeric_limits<qint64>::max();
        if (pictureDataSound(bytes, &unbounded))
            pictureFoundSound(page);
        else
            pictureFoundDamagedInside(page);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<WpHeldPicture::Weak> waiting_;
    std::vector<std::thread> judges_;
    int held_ = 0;
    int busy_ = 0;
    qint64 judged_ = 0;
    bool stopping_ = false;
};

} // namespace

void judgeHeldPagesWhileIdle(const QList<WpHeldPicture>& pages) {
    Judging::instance().add(pages);
}

WpIdleJudgingHeld::WpIdleJudgingHeld() {
    Judging::instance().hold(1);
}

WpIdleJudgingHeld::~WpIdleJudgingHeld() {
    Judging::instance().hold(-1);
}

void setIdleJudgesTakeTheirTurn(bool on) {
    takeTheirTurn = on;
}

bool idleJudgingDone(int ms) {
    return Judging::instance().waitDone(ms);
}

qint64 pagesJudgedWhileIdle() {
    return Judging::instance().judged();
}

} // namespace wordproc
