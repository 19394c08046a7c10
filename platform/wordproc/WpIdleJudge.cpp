#include "wordproc/WpIdleJudge.h"

#include "wordproc/WpImages.h"
#include "wordproc/WpPageVerdicts.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>
#include <QThread>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace wordproc {

namespace {

// At most as many threads as the machine has cores but one, the screen's.
constexpr int kMostJudges = 8;

// What the pages judged at once may take, each read whole into memory of its own (its bytes, and
// the room a deflated page is unpacked in): some pages of a court file scanned at 2 MB a page,
// whatever the cores. A page a core had a machine of eight cores hold, in the look before an
// export, ten pages' memory beside what the open holds; the writing that follows holds less.
constexpr qint64 kJudgingBytes = qint64(10) << 20;
// Pages judged at once however large they are: a machine of two cores judged two.
constexpr int kFewestJudgesAtOnce = 2;

// What judging `page` takes: the memory it is read into.
qint64 roomToJudge(const WpHeldPicture& page) {
    return page.byteCount() + page.packedRoom();
}

// How many pages of `room` bytes each are judged at once, within kJudgingBytes.
int judgesAtOnce(qint64 room) {
    return int(
        std::clamp<qint64>(kJudgingBytes / std::max<qint64>(room, 1), kFewestJudgesAtOnce, kMostJudges));
}

std::atomic<bool> takeTheirTurn{false};
std::atomic<int> coresSet{0};
std::atomic<qint64> judgedBeforeAJob{0};

// Reads the page, checked against the checksum its package declares, and, when it reads whole,
// decodes it through and notes what was found (pictureVerdict()). One that does not read whole is
// known so by the read itself (WpHeldPicture::foundDamaged()), and is left out by every job. The
// page is read into `room`, which keeps its memory for the next page this thread reads: a fresh
// page's memory for each, on several threads at once, left the allocator's pools holding more.
void judgeOne(const WpHeldPicture& page, QByteArray& room) {
    bool whole = false;
    QByteArray bytes = page.read(&whole, std::move(room));
    if (whole) {
        qint64 unbounded = std::numeric_limits<qint64>::max();
        if (pictureDataSound(bytes, &unbounded))
            pictureFoundSound(page);
        else
            pictureFoundDamagedInside(page);
    }
    room = std::move(bytes);
}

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
                    waiting_.push_back({WpHeldPicture::Weak(page), roomToJudge(page)});
            if (waiting_.empty()) return;
            if (judges_.empty()) {
                // The judges end before the application does: they read the pictures through Qt.
                if (QCoreApplication::instance()) qAddPostRoutine(&Judging::stopAll);
                const int count = std::clamp(coresForPages() - 1, 1, kMostJudges);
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

    // Takes the page known by `key` to judge it; when another thread judges it, waits until that
    // one is done and answers false.
    bool claim(const WpHeldPicture::Key& key) {
        std::unique_lock lock(mutex_);
        if (judging_.insert(key).second) return true;
        changed_.wait(lock, [&] { return !judging_.contains(key); });
        return false;
    }

    void release(const WpHeldPicture::Key& key) {
        {
            const std::lock_guard lock(mutex_);
            judging_.erase(key);
        }
        changed_.notify_all();
    }

    // What was found is stored once the judging has nothing more to do.
    void wantStore() {
        {
            const std::lock_guard lock(mutex_);
            storeWanted_ = true;
        }
        changed_.notify_all();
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
        if (QCoreApplication::instance()) (void)storePageVerdicts();
    }

    void judge() {
        // After the program's other threads and whatever else the machine runs, but not only in
        // its idle time: a thread of the idle class finds none on a busy machine, and the pages
        // were never judged before the user printed.
        if (!takeTheirTurn) (void)setpriority(PRIO_PROCESS, id_t(gettid()), kIdleJudgesNiceness);
        const WpIdleReads reads;
        QByteArray room;
        bool judgedSinceTrim = false;
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] {
                return stopping_ || (held_ == 0 && (roomForNext() || (storeWanted_ && busy_ == 0))) ||
                       judgedSinceTrim;
            });
            if (stopping_) return;
            if (held_ == 0 && !waiting_.empty() && !roomForNext()) {
                // The others' pages take what the pages judged at once may: this judge's memory goes
                // back while it waits for one of them.
                lock.unlock();
                room = QByteArray();
                lock.lock();
                changed_.wait(lock,
                              [&] { return stopping_ || held_ > 0 || waiting_.empty() || roomForNext(); });
                continue;
            }
            if (held_ > 0 || waiting_.empty()) {
                // Nothing more for now: what reading the pages took goes back to the system, not
                // kept in this thread's pools of the allocator, and what was found is kept.
                const bool store = held_ == 0 && storeWanted_ && busy_ == 0;
                if (store) storeWanted_ = false;
                judgedSinceTrim = false;
                lock.unlock();
                room = QByteArray();
                malloc_trim(0);
                if (store) (void)storePageVerdicts();
                lock.lock();
                continue;
            }
            WpHeldPicture page = waiting_.front().page.lock();
            const qint64 need = waiting_.front().room;
            waiting_.pop_front();
            // Gone with its document, judged meanwhile (by a print or export, or as another copy of
            // the same page), or being judged by a print or export now.
            if (page.isNull()) {
                changed_.notify_all();
                continue;
            }
            if (pictureVerdict(page) != WpPageVerdict::Unknown || !judging_.insert(page.key()).second) {
                lock.unlock();
                letGo(std::move(page));
                lock.lock();
                changed_.notify_all();
                continue;
            }
            ++busy_;
            busyBytes_ += need;
            lock.unlock();
            judgeOne(page, room);
            release(page.key());
            letGo(std::move(page));
            lock.lock();
            --busy_;
            busyBytes_ -= need;
            ++judged_;
            storeWanted_ = true;
            judgedSinceTrim = true;
            changed_.notify_all();
        }
    }

    // Whether the next page waiting may be taken beside those being judged (the mutex held).
    bool roomForNext() const {
        return !waiting_.empty() &&
               (busy_ < kFewestJudgesAtOnce || busyBytes_ + waiting_.front().room <= kJudgingBytes);
    }

    // The picture's last hold may be this one (its document closed meanwhile): it is let go on the
    // screen's thread, where what was drawn of it is forgotten.
    static void letGo(WpHeldPicture page) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [held = std::move(page)] { (void)held; }, Qt::QueuedConnection);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    struct Waiting {
        WpHeldPicture::Weak page;
        qint64 room = 0; // what judging it takes (roomToJudge())
    };
    std::deque<Waiting> waiting_;
    std::unordered_set<WpHeldPicture::Key, WpHeldPicture::KeyHash> judging_;
    std::vector<std::thread> judges_;
    int held_ = 0;
    int busy_ = 0;
    qint64 busyBytes_ = 0; // what the pages being judged take
    qint64 judged_ = 0;
    bool storeWanted_ = false;
    bool stopping_ = false;
};

// Reads the page again from its file, which changed since it was opened: whether it still reads
// whole is known by the read (WpHeldPicture::foundDamaged()).
void readAgain(const WpHeldPicture& page, QByteArray& room) {
    bool whole = false;
    room = page.read(&whole, std::move(room));
}

// What a job must know of one page before it goes (lookAtHeldPages()), read into `room`.
void lookAt(const WpHeldPicture& page, bool judge, QByteArray& room) {
    for (;;) {
        if (!judge || pictureVerdict(page) != WpPageVerdict::Unknown) {
            // Known: read again only to see that it still reads whole from a file changed since.
            if (!page.fileAsOpened()) readAgain(page, room);
            return;
        }
        if (Judging::instance().claim(page.key())) break;
        // Judged meanwhile by the judging while idle: what it found stands.
    }
    if (pictureVerdict(page) == WpPageVerdict::Unknown) {
        judgeOne(page, room);
        ++judgedBeforeAJob;
    } else if (!page.fileAsOpened()) {
        readAgain(page, room);
    }
    Judging::instance().release(page.key());
}

} // namespace

void judgeHeldPagesWhileIdle(const QList<WpHeldPicture>& pages) {
    Judging::instance().add(pages);
}

bool lookAtHeldPages(const QList<WpHeldPicture>& pages, bool judge,
                     const std::function<bool(int done, int total)>& keepGoing) {
    QList<WpHeldPicture> todo;
    QSet<QString> seen;
    for (const WpHeldPicture& page : pages) {
        if (page.isNull() || seen.contains(page.name())) continue;
        seen.insert(page.name());
        const bool changed = !page.fileAsOpened();
        // One found not to read whole from a file as it was opened stays so.
        const bool unjudged = judge && !page.foundDamaged() && pictureVerdict(page) == WpPageVerdict::Unknown;
        if (changed || unjudged) todo.append(page);
    }
    if (todo.isEmpty()) return true;
    // The judging while idle takes no new page meanwhile; what it is judging is waited for.
    const WpIdleJudgingHeld held;
    std::atomic<qsizetype> next{0};
    std::atomic<bool> stopped{false};
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    int done = 0;
    std::vector<std::thread> threads;
    // The memory each thread reads its pages into is made here: made by the threads, it stayed with
    // the allocator's pools once they were gone, beside the pages the job then reads to write.
    qint64 largest = 0;
    for (const WpHeldPicture& page : todo)
        largest = std::max(largest, roomToJudge(page));
    // A thread a core, as many as the pages judged at once may be: what the look holds is the
    // same on a machine of many cores as on one of a few.
    const int count = int(std::min<qsizetype>(
        std::min(std::clamp(coresForPages(), 1, kMostJudges), judgesAtOnce(largest)), todo.size()));
    std::vector<QByteArray> rooms(static_cast<size_t>(count));
    for (QByteArray& room : rooms)
        room.reserve(qsizetype(largest));
    const auto work = [&](QByteArray& room) {
        for (;;) {
            const qsizetype i = next++;
            if (stopped || i >= todo.size()) return;
            lookAt(todo[i], judge, room);
            {
                const std::lock_guard lock(doneMutex);
                ++done;
            }
            doneChanged.notify_all();
        }
    };
    for (int t = 0; t < count; ++t)
        threads.emplace_back(work, std::ref(rooms[size_t(t)]));
    const int total = int(todo.size());
    for (;;) {
        int now = 0;
        {
            std::unique_lock lock(doneMutex);
            doneChanged.wait_for(lock, std::chrono::milliseconds(50), [&] { return done == total; });
            now = done;
        }
        if (now == total) break;
        if (keepGoing && !keepGoing(now, total)) {
            stopped = true;
            break;
        }
    }
    for (std::thread& t : threads)
        t.join();
    rooms.clear();
    // What the pages read took goes back before the job reads them again to write them: kept in the
    // allocator's pools, it stood beside the job's own pages.
    releaseFreedMemory();
    if (judge) Judging::instance().wantStore();
    return !stopped;
}

WpIdleJudgingHeld::WpIdleJudgingHeld() {
    Judging::instance().hold(1);
}

WpIdleJudgingHeld::~WpIdleJudgingHeld() {
    Judging::instance().hold(-1);
}

int coresForPages() {
    const int set = coresSet;
    return set > 0 ? set : QThread::idealThreadCount();
}

void setCoresForPages(int cores) {
    coresSet = std::max(cores, 0);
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

qint64 pagesJudgedBeforeAJob() {
    return judgedBeforeAJob;
}

} // namespace wordproc
