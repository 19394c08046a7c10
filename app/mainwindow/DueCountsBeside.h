#pragma once
// The main window's due counts taken on a thread of their own, on a connection of their own to the
// firm's file (data::ReadBeside), as the file follows what other copies and programs commit: the
// thread looks at the file, counts when another connection committed, and sends back only counts
// that differ from those the window shows, so that neither a click nor the window's thread waits on
// a second workstation's saves (at 200,000 clients a count took longer than a click may wait, at
// every commit; and most commits change none of the counts). The window only says, while it is in
// front, that the counts should follow the file, and shows what comes back.

#include "mainwindow/DueDateAlerts.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace app {

class DueCountsBeside : public QObject {
public:
    // What `done` gets, on the owner's thread: the ticket it was asked with, and the counts (nullopt
    // when they could not be read beside: the window counts itself).
    using Done = std::function<void(quint64 ticket, const std::optional<DueCounts>& counts)>;
    DueCountsBeside(const QString& path, Done done, QObject* parent = nullptr);
    ~DueCountsBeside() override;
    DueCountsBeside(const DueCountsBeside&) = delete;
    DueCountsBeside& operator=(const DueCountsBeside&) = delete;

    [[nodiscard]] const QString& path() const { return path_; }
    // A count asked and not yet answered (or found the same as those shown).
    [[nodiscard]] bool busy() const { return busy_.load(); }
    // Asks for the counts of `today`, read from the file as it stands once the count begins; refused
    // (false) while another is under way. Counts equal to `shown` (those the window shows) are not
    // answered: the count ends without a word to the owner's thread.
    bool ask(const QDate& today, quint64 ticket, const std::optional<DueCounts>& shown = std::nullopt);
    // Has the thread look at the file (a pragma of its own connection, no list read) and count as
    // ask() does only when another connection committed to it since its last count, or the day is
    // another: the owner's turns of a timer while the counts follow the file. Never refused: a look
    // asked while a count runs comes after it, the latest asked in place of any still waiting.
    void follow(const QDate& today, quint64 ticket, const std::optional<DueCounts>& shown);

private:
    void run(const std::stop_token& stop);

    const QString path_;
    Done done_;
    std::atomic<bool> busy_{false}; // set by the owner's thread, cleared by the count's end
    std::mutex mutex_;
    std::condition_variable_any wake_;
    struct Asked {
        QDate today;
        quint64 ticket = 0;
        std::optional<DueCounts> shown;
        bool onlyIfMoved = false; // a look (follow()): counted only if the file or the day moved
    };
    std::optional<Asked> asked_;
    std::jthread thread_; // the last member: it ends before the others go
};

} // namespace app
