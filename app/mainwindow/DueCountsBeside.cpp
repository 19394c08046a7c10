#include "DueCountsBeside.h"

#include "data/ReadBeside.h"

#include <QMetaObject>
#include <memory>

namespace app {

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

bool DueCountsBeside::ask(const QDate& today, quint64 ticket) {
    if (busy_) return false;
    busy_ = true;
    {
        const std::lock_guard lock(mutex_);
        asked_ = Asked{today, ticket};
    }
    wake_.notify_all();
    return true;
}

void DueCountsBeside::run(const std::stop_token& stop) {
    // The connection is made, used and let go on this thread; made at the first count.
    std::unique_ptr<data::ReadBeside> reader;
    while (!stop.stop_requested()) {
        Asked asked;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return asked_.has_value(); })) break;
            asked = *asked_;
            asked_.reset();
        }
        if (!reader) reader = std::make_unique<data::ReadBeside>(path_);
        const std::optional<DueCounts> counts =
            reader->isOpen() ? countDueBeside(*reader, asked.today) : std::nullopt;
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
