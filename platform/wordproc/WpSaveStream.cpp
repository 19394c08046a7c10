#include "wordproc/WpSaveStream.h"

#include <QBuffer>
#include <QIODevice>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace wordproc {

namespace {

// Pages read and waiting to be written: some pages of a court file scanned at 2 MB a page.
constexpr qint64 kAheadBytes = qint64(16) << 20;
// Threads that read pages ahead; those that also decode each page through, for an export.
constexpr int kMostReadingThreads = 3;
constexpr int kMostJudgingThreads = 8;
// A page's memory is made this fraction larger than the page, for the pages after it.
constexpr qint64 kRoomSlack = 32;

std::atomic<qint64> mostWaiting{0};

// The threads that read pages ahead each decode a page to judge it, and each thread's own pool of
// the allocator kept the most its decoding ever took: an export of a gigabyte's pages took half
// again the memory over its open, and more time, than with every thread sharing two pools. Set for
// the process as the library loads, before those threads exist.
[[maybe_unused]] const bool poolsShared = mallopt(M_ARENA_MAX, 2) == 1;

void noteWaiting(qint64 bytes) {
    qint64 most = mostWaiting.load();
    while (bytes > most && !mostWaiting.compare_exchange_weak(most, bytes)) {
    }
}

} // namespace

WpPictureReads::WpPictureReads(QList<WpPictureBytes> pictures, qint64 checkBudget)
    : pictures_(std::move(pictures)), slots_(size_t(pictures_.size())) {
    qsizetype held = 0;
    if (checkBudget >= 0) idleJudgingHeld_.emplace();
    for (qsizetype i = 0; i < pictures_.size(); ++i) {
        if (!this->held(i)) continue;
        ++held;
        if (checkBudget < 0) continue;
        // A page judged while the program was idle is only read; one found damaged then is told
        // as one found so here.
        if (const WpPageVerdict verdict = pictureVerdict(pictures_[i].held);
            verdict != WpPageVerdict::Unknown) {
            slots_[size_t(i)].foundDamaged = verdict == WpPageVerdict::Damaged;
            continue;
        }
        // A JPEG (a scanned page) is decoded through whatever its size, as a print's look over its
        // pictures does (picturesDecode()): a page damaged inside its data far into the file is
        // found. Any other is judged within the budget, handed out in turn as that look spends it:
        // decoding through costs eight times its bytes (pictureDataSound()); one past what is left
        // has its segments and its end looked at.
        if (pictures_[i].held.kind() == "jpeg") {
            slots_[size_t(i)].checkBudget = std::numeric_limits<qint64>::max();
            continue;
        }
        const qint64 cost = sizeOf(i) * 8;
        slots_[size_t(i)].checkBudget = cost <= checkBudget ? cost : 0;
        if (cost <= checkBudget) checkBudget -= cost;
    }
    // One page is read as it is taken; more are read ahead, as many at once as there are cores
    // to spare (unpacking a deflated page is most of what writing it costs; decoding a scanned
    // page through, for an export that judges them, costs more than all the rest, and takes every
    // core the machine has).
    if (held < 2) return;
    const int most = checkBudget >= 0 ? kMostJudgingThreads : kMostReadingThreads;
    const int threads = int(std::min<qsizetype>(std::clamp(coresForPages() - 1, 1, most), held));
    {
        const std::lock_guard lock(mutex_);
        schedule();
    }
    for (int t = 0; t < threads; ++t)
        workers_.emplace_back([this] { work(); });
}

WpPictureReads::~WpPictureReads() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void WpPictureReads::schedule() {
    // The memory a page is read into is made here, on the writing thread: made by the threads
    // that read, it stayed with the allocator's pools of those threads once they were gone.
    for (qsizetype i = next_; i < pictures_.size(); ++i) {
        Slot& slot = slots_[size_t(i)];
        if (slot.state != State::Waiting || !held(i)) continue;
        // The page's bytes, and the room a deflated page is read into beyond them.
        const qint64 need = sizeOf(i) + pictures_[i].held.packedRoom();
        // A page's memory handed back serves this one; memory too small for it is let go, not
        // kept from the pages read ahead.
        QByteArray room;
        for (auto it = givenBack_.begin(); it != givenBack_.end();) {
            const bool fits = it->capacity() >= need;
            if (fits && !room.isNull()) {
                ++it;
                continue;
            }
            waiting_ -= it->capacity();
            if (fits) room = std::move(*it);
            it = givenBack_.erase(it);
        }
        const qint64 weight =
            room.isNull() ? need + need / kRoomSlack : std::max<qint64>(need, room.capacity());
        if (waiting_ > 0 && waiting_ + weight > kAheadBytes) {
            if (!room.isNull()) {
                waiting_ += room.capacity();
                givenBack_.push_back(std::move(room));
            }
            break;
        }
        // Made a little larger than the page: the next pages, of about its size, are read into it
        // when it comes back.
        if (room.isNull()) room.reserve(qsizetype(need + need / kRoomSlack));
        room.resize(qsizetype(sizeOf(i)));
        slot.room = std::move(room);
        slot.state = State::Ready;
        slot.weight = weight;
        waiting_ += slot.weight;
        noteWaiting(waiting_);
    }
}

void WpPictureReads::giveBack(QByteArray bytes) {
    const std::lock_guard lock(mutex_);
    // The page written is the writer's no more.
    waiting_ -= inHand_;
    inHand_ = 0;
    if (bytes.isNull() || !bytes.isDetached()) return;
    // Never more than the pages waiting may hold; one is enough to go round.
    if (givenBack_.size() >= 2 || waiting_ + bytes.capacity() > kAheadBytes) return;
    waiting_ += bytes.capacity();
    givenBack_.push_back(std::move(bytes));
    // Its memory takes the next page at once.
    schedule();
    changed_.notify_all();
}

void WpPictureReads::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        qsizetype pick = -1;
        changed_.wait(lock, [&] {
            if (stopping_) return true;
            for (qsizetype i = next_; i < pictures_.size() && pick < 0; ++i)
                if (slots_[size_t(i)].state == State::Ready) pick = i;
            if (pick >= 0) return true;
            for (qsizetype i = next_; i < pictures_.size(); ++i)
                if (held(i) && slots_[size_t(i)].state == State::Waiting) return false;
            return true; // nothing more to read
        });
        if (stopping_ || pick < 0) return; // stopped, or nothing more to read
        Slot& slot = slots_[size_t(pick)];
        slot.state = State::Reading;
        QByteArray room = std::move(slot.room);
        // Judged here as well, beside the writing (the JPEG reader's complaints are heard on each
        // thread apart).
        qint64 budget = slot.checkBudget;
        lock.unlock();
        Read read = readHeld(pictures_[pick].held, budget >= 0 ? &budget : nullptr, std::move(room));
        lock.lock();
        slot.read = std::move(read);
        slot.state = State::Read;
        changed_.notify_all();
    }
}

WpPictureReads::Read WpPictureReads::take(qsizetype i) {
    if (!held(i)) return {pictures_[i].bytes, true};
    std::unique_lock lock(mutex_);
    // The page taken before and not handed back is the writer's no more.
    waiting_ -= inHand_;
    inHand_ = 0;
    next_ = std::max(next_, i + 1);
    Slot& slot = slots_[size_t(i)];
    Read read;
    // The page taken stays counted in the bytes waiting until it is handed back: its memory then
    // takes a page read later, rather than the pages read ahead taking memory anew meanwhile, which
    // the allocator kept beside what it handed out again.
    if (slot.state == State::Reading || slot.state == State::Read) {
        changed_.wait(lock, [&] { return slot.state == State::Read; });
        read = std::move(slot.read);
        slot.read = {};
        inHand_ = slot.weight;
    } else {
        // Not yet begun (out of turn, or no thread free), or again: read here.
        if (slot.state == State::Ready) inHand_ = slot.weight;
        QByteArray room = std::move(slot.room);
        slot.state = State::Reading;
        qint64 budget = slot.checkBudget;
        lock.unlock();
        read = readHeld(pictures_[i].held, budget >= 0 ? &budget : nullptr, std::move(room));
        lock.lock();
    }
    slot.state = State::Taken;
    if (slot.foundDamaged) read.sound = false;
    if (!read.sound) damaged_.insert(pictures_[i].held.name());
    // A page decoded through and found sound is not read again for a print of this session.
    else if (slot.checkBudget == std::numeric_limits<qint64>::max())
        pictureFoundSound(pictures_[i].held);
    schedule();
    changed_.notify_all();
    return read;
}

WpPictureReads::Read WpPictureReads::readHeld(const WpHeldPicture& held, qint64* budget, QByteArray room) {
    Read read;
    read.bytes = held.read(&read.whole, std::move(room));
    read.sound = read.whole && (!budget || pictureDataSound(read.bytes, budget));
    return read;
}

QSet<QString> WpPictureReads::damaged() const {
    const std::lock_guard lock(mutex_);
    return damaged_;
}

qint64 WpPictureReads::mostBytesWaiting() {
    return mostWaiting;
}

void WpPictureReads::resetMostBytesWaiting() {
    mostWaiting = 0;
}

qint64 encodedSize(qint64 bytes, WpPictureEncoding encoding) {
    switch (encoding) {
    case WpPictureEncoding::Bytes:
        return bytes;
    case WpPictureEncoding::SizedBytes:
        return 4 + bytes;
    case WpPictureEncoding::HexLines:
        return 2 * bytes + bytes / 64;
    }
    return bytes;
}

bool writePicture(QIODevice* out, const QByteArray& bytes, WpPictureEncoding encoding) {
    switch (encoding) {
    case WpPictureEncoding::SizedBytes: {
        const qint32 n = qint32(bytes.size());
        char size[4];
        std::memcpy(size, &n, 4); // little-endian, as every machine the program runs on
        if (out->write(size, 4) != 4) return false;
        [[fallthrough]];
    }
    case WpPictureEncoding::Bytes:
        return out->write(bytes) == bytes.size();
    case WpPictureEncoding::HexLines:
        break;
    }
    static const char hex[] = "0123456789abcdef";
    // A piece at a time, each a whole number of lines.
    constexpr qsizetype kPiece = 64 * 1024;
    QByteArray text(2 * kPiece + kPiece / 64, Qt::Uninitialized);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype from = 0; from < bytes.size(); from += kPiece) {
        const qsizetype to = std::min(bytes.size(), from + kPiece);
        char* o = text.data();
        for (qsizetype i = from; i < to; ++i) {
            *o++ = hex[p[i] >> 4];
            *o++ = hex[p[i] & 15];
            if ((i & 63) == 63) *o++ = '\n';
        }
        const qint64 n = o - text.constData();
        if (out->write(text.constData(), n) != n) return false;
    }
    return true;
}

void WpWrittenFile::picture(const WpPictureBytes& picture, WpPictureEncoding encoding) {
    holes_.push_back({text.size(), picture, encoding});
}

void WpWrittenFile::prepend(const QByteArray& head) {
    text.prepend(head);
    for (Hole& hole : holes_)
        hole.at += head.size();
}

qint64 WpWrittenFile::size() const {
    qint64 size = text.size();
    for (const Hole& hole : holes_)
        size += encodedSize(hole.picture.byteCount(), hole.encoding);
    return size;
}

bool WpWrittenFile::writeTo(QIODevice* out, QSet<QString>* notWhole,
                            const std::function<bool(int, int)>& keepGoing) const {
    QList<WpPictureBytes> pictures;
    pictures.reserve(qsizetype(holes_.size()));
    for (const Hole& hole : holes_)
        pictures.append(hole.picture);
    WpPictureReads reads(std::move(pictures));
    qsizetype written = 0;
    const auto writeText = [&](qsizetype to) {
        const qint64 n = to - written;
        const bool ok = n == 0 || out->write(text.constData() + written, n) == n;
        written = to;
        return ok;
    };
    const int total = int(holes_.size());
    for (size_t i = 0; i < holes_.size(); ++i) {
        if (keepGoing && !keepGoing(int(i), total)) return false;
        if (!writeText(holes_[i].at)) return false;
        WpPictureReads::Read read = reads.take(qsizetype(i));
        if (!read.whole) {
            if (notWhole) *notWhole += reads.damaged();
            return false;
        }
        if (!writePicture(out, read.bytes, holes_[i].encoding)) return false;
        reads.giveBack(std::move(read.bytes));
    }
    return writeText(text.size());
}

QByteArray WpWrittenFile::bytes() const {
    if (holes_.empty()) return text;
    QByteArray all;
    all.reserve(qsizetype(std::min<qint64>(size(), qint64(1) << 30)));
    QBuffer buffer(&all);
    buffer.open(QIODevice::WriteOnly);
    if (!writeTo(&buffer)) return {};
    return all;
}

} // namespace wordproc
