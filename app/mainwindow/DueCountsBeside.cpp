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
        asked_ = Asked{today, ticket, shown};
    }
    wake_.notify_all();
    return true;
}

void DueCountsBeside::run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        Asked asked;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return asked_.has_value(); })) break;
            asked = *asked_;
            asked_.reset();
        }
        // A connection of its own for each count, made, used and let go on this thread: none stays
        // open on the file between commits (the program's close is then the file's last, which
        // copies the log into the file and removes it).
        std::optional<DueCounts> counts;
        {
            data::ReadBeside reader(path_);
            if (reader.isOpen()) counts = countDueBeside(reader, asked.today);
            // Not read for the rows another program's saves wrote, which wait to be keyed: keyed here
            // when they are few, and counted again.
            if (reader.isOpen() && !counts && data::keyFewRowsWrittenElsewhere(path_, kKeyedHere))
                counts = countDueBeside(reader, asked.today);
        }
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
