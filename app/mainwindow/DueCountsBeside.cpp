#include "DueCountsBeside.h"

#include "data/Connection.h"
#include "data/ReadBeside.h"

#include <QMetaObject>

namespace app {

namespace {

// Rows written by another program that the counts key beside the window before they read: a day's
// saves of a second workstation's tool, not an import.
constexpr qint64 kKeyedHere = 500;

} // namespace

DueCountsBeside::DueCountsBeside(const QString& path, Done done, QObject* parent)
    : QObject(parent), path_(path), done_(std::move(done)),
      thread_([this](const std::stop_token& stop) { run(stop); }) {}

DueCountsBeside::~DueCountsBeside() {
    // The thread ends (its count, if one runs, first) before this object goes; an answer it posted
    // and that was not delivered goes with the object.
    thread_.request_stop();
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool DueCountsBeside::ask(const QDate& today, quint64 ticket, const std::optional<DueCounts>& shown) {
    if (busy_.exchange(true)) return false;
    {
        const std::lock_guard lock(mutex_);
        asked_ = Asked{today, ticket, shown, false};
    }
    wake_.notify_all();
    return true;
}

void DueCountsBeside::follow(const QDate& today, quint64 ticket, const std::optional<DueCounts>& shown) {
    busy_ = true;
    {
        const std::lock_guard lock(mutex_);
        // A count asked and not yet begun stays a count.
        asked_ = Asked{today, ticket, shown, !asked_ || asked_->onlyIfMoved};
    }
    wake_.notify_all();
}

void DueCountsBeside::run(const std::stop_token& stop) {
    // The thread's connection, made and used on it, stays open between counts (its cache let go) so
    // that its look at the file tells what other connections committed since its last count; it
    // closes with this object, which the main window owns: before the program's connection, whose
    // close is then the file's last (it copies the log into the file and removes it).
    std::optional<data::ReadBeside> reader;
    qint64 countedAt = -1; // the connection's count of others' commits when it last counted
    QDate countedOn;
    // The file could not be looked at here (not opened, or its mark not read), and the owner was
    // told so once: it counts itself then, and the next looks wait for the file to open here again
    // rather than have it count every turn.
    bool unseenTold = false;
    while (!stop.stop_requested()) {
        Asked asked;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return asked_.has_value(); })) break;
            asked = *asked_;
            asked_.reset();
        }
        if (!reader || !reader->isOpen()) {
            reader.emplace(path_);
            countedAt = -1;
        }
        const qint64 mark = reader->committedElsewhere();
        if (asked.onlyIfMoved && (mark < 0 ? unseenTold : mark == countedAt && asked.today == countedOn)) {
            busy_ = false;
            continue;
        }
        unseenTold = mark < 0;
        // Taken even when it cannot be read: the owner counts itself then, and what it keys or
        // writes moves the mark again.
        countedAt = mark;
        countedOn = asked.today;
        std::optional<DueCounts> counts;
        if (reader->isOpen()) counts = countDueBeside(*reader, asked.today);
        // Not read for the rows another program's saves wrote, which wait to be keyed: keyed here
        // when they are few, and counted again.
        if (reader->isOpen() && !counts && data::keyFewRowsWrittenElsewhere(path_, kKeyedHere)) {
            // That keying is a commit of another connection: the count after it reads past it.
            countedAt = reader->committedElsewhere();
            counts = countDueBeside(*reader, asked.today);
        }
        reader->letGoOfItsCache();
        if (counts && asked.shown && *counts == *asked.shown) {
            busy_ = false;
            continue;
        }
        QMetaObject::invokeMethod(
            this,
            [this, ticket = asked.ticket, counts] {
                busy_ = false;
                done_(ticket, counts);
            },
            Qt::QueuedConnection);
    }
}

} // namespace app
