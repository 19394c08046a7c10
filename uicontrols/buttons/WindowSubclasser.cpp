/*
 * Hooks individual windows and offers their Qt events, translated into numbered messages, to a
 * callback. StartSubclass creates a Record, enters it in registry_ and attaches a Hook, whose
 * beforeEvent and afterEvent then translate each event, look it up in the record's tables and call
 * the callback. New tables are empty, so the callback hears nothing until WatchMessage has been
 * called. registry_ answers lookups by window while records_ owns the records, so a window can
 * leave the registry with its hook still attached. Stopping therefore only marks the record and
 * unregisters the window; afterEvent later detaches the hook.
 */
#include "WindowSubclasser.h"

#include "host/Services.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QThread>

Q_LOGGING_CATEGORY(lcSubclass, "torvane.subclass")

namespace uicontrols {

WindowMessage windowMessageOf(const QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint:
        return {WM_PAINT, 0, 0};
    case QEvent::Leave:
        return {WM_MOUSELEAVE, 0, 0};
    case QEvent::MouseMove: {
        // The cast is valid because only MouseMove events reach this case.
        const auto* m = static_cast<const QMouseEvent*>(event);
        quint32 keys = 0;
        if (m->buttons() & Qt::LeftButton) keys |= 0x1;
        if (m->buttons() & Qt::RightButton) keys |= 0x2;
        if (m->modifiers() & Qt::ShiftModifier) keys |= 0x4;
        if (m->modifiers() & Qt::ControlModifier) keys |= 0x8;
        if (m->buttons() & Qt::MiddleButton) keys |= 0x10;
        const QPoint at = m->position().toPoint();
        // Each coordinate is cut to 16 bits before the halves are joined, so the sign bits of a
        // negative x can't spill into y: the point (-1, 5) gives 0xFFFF | 0x50000 = 0x5FFFF.
        const qint32 lParam =
            qint32((quint32(quint16(qint16(at.x())))) | (quint32(quint16(qint16(at.y()))) << 16));
        return {WM_MOUSEMOVE, keys, lParam};
    }
    default:
        // A mouse press, Qt type 2, becomes 0x8002, well away from the three window messages
        // above.
        return {0x8000 + int(event->type()), 0, 0};
    }
}

namespace {

// Message 0 never matches, because 0 marks a free entry. ALL_MESSAGES has to be tested first: its
// count of -1 would end the loop before its first pass.
bool watches(const MessageTable& t, int message) {
    if (t.count == ALL_MESSAGES) return true;
    for (int i = 1; i <= t.count && i <= MSG_ENTRIES; ++i)
        if (t.entries[size_t(i)] == message && message != 0) return true;
    return false;
}

} // namespace

// The hook of one window: its tables, its callback and the interception of its events.
struct WindowSubclasser::Record {
    QPointer<QWidget> window;
    Callback callback;
    MessageTable before, after;
    // Handed to the callback by reference, so a value written there is kept for the next call.
    qint32 userValue = 0;
    int nesting = 0;      // events of the window in progress inside its own handling
    bool release = false; // stop requested: go away after the next event
    bool gone = false;    // detached, waiting to be freed
    host::EventInterceptor interceptor;
    std::unique_ptr<Hook> hook;
};

// Holds references only, so the record and the WindowSubclasser must both outlive it; the record
// owns its hook and records_ owns the record.
class WindowSubclasser::Hook : public host::EventSink {
public:
    Hook(WindowSubclasser& owner, Record& record) : owner_(owner), record_(record) {}

    void beforeEvent(host::InterceptedEvent& e) override {
        if (record_.gone) return;
        const WindowMessage m = windowMessageOf(e.event);
        // With a release pending the callback is skipped, but the event is still counted below,
        // because afterEvent waits for the count to fall to zero.
        if (!record_.release && watches(record_.before, m.message)) {
            bool handled = false;
            qint32 result = 0;
            record_.callback(true, handled, result, record_.window, m.message, m.wParam, m.lParam,
                             record_.userValue);
            // A handled event returns before nesting is raised, so the count covers only events
            // passed on to the window.
            if (handled) {
                e.handled = true;
                e.result = result != 0;
                return;
            }
        }
        ++record_.nesting;
    }

    void afterEvent(host::InterceptedEvent& e) override {
        if (record_.gone) return;
        --record_.nesting;
        if (record_.release) {
            // If the stop came during two nested events, the inner one brings the count from 2 to
            // 1 and the hook stays; the outer one brings it to 0 and the hook goes.
            if (record_.nesting <= 0) owner_.release(&record_);
            return;
        }
        const WindowMessage m = windowMessageOf(e.event);
        if (watches(record_.after, m.message)) {
            bool handled = false;
            qint32 result = e.result ? 1 : 0;
            const qint32 before = result;
            record_.callback(false, handled, result, record_.window, m.message, m.wParam, m.lParam,
                             record_.userValue);
            // The event's result is touched only if the callback changed the number: 1 set to 0
            // makes it false, 1 set to 5 still gives true.
            if (result != before) e.result = result != 0;
        }
    }

private:
    WindowSubclasser& owner_;
    Record& record_;
};

WindowSubclasser::WindowSubclasser(QString controlName) : controlName_(std::move(controlName)) {}

// Members are destroyed in reverse order, so a record's hook goes before its interceptor.
// Detaching everything first keeps events from reaching a hook that is already gone.
WindowSubclasser::~WindowSubclasser() {
    for (auto& r : records_)
        r->interceptor.detach();
}

// Callers pass the text without a final period: the log line takes it as it is, the message box
// adds one.
void WindowSubclasser::ReportSubclassError(const QString& routine, const QString& text) {
    qCCritical(lcSubclass).noquote() << controlName_ + QLatin1Char('.') + routine + QStringLiteral(": ") +
                                            text;
    lastTitle_ = QStringLiteral("Error in ") + controlName_ + QLatin1Char('.') + routine;
    host::MessageBoxes::show(text + QLatin1Char('.'), host::vbExclamation, lastTitle_);
}

bool WindowSubclasser::StartSubclass(QWidget* window, qint32 userValue, int ordinal, Callback callback) {
    const QString routine = QStringLiteral("StartSubclass");
    if (!window) {
        ReportSubclassError(routine, QStringLiteral("Invalid window handle"));
        return false;
    }
    // The comparison is by thread, whatever the message text says: a widget living in another
    // thread is refused here.
    if (window->thread() != QThread::currentThread()) {
        ReportSubclassError(routine, QStringLiteral("Window handle belongs to another process"));
        return false;
    }
    if (ordinal != 1 || !callback) {
        ReportSubclassError(routine, QStringLiteral("Callback method not found"));
        return false;
    }
    // Created only after the argument checks, so a call refused by them doesn't make hasRegistry()
    // true.
    if (!registry_) registry_ = std::make_unique<std::vector<std::pair<QPointer<QWidget>, Record*>>>();
    if (isRegistered(window)) {
        ReportSubclassError(routine, QStringLiteral("Window handle is already subclassed"));
        return false;
    }
    auto record = std::make_unique<Record>();
    record->window = window;
    record->callback = std::move(callback);
    record->userValue = userValue;
    record->hook = std::make_unique<Hook>(*this, *record);
    // The raw pointer stays valid when the record moves into records_ below, since only the
    // unique_ptr moves and not the Record.
    registry_->emplace_back(window, record.get());
    record->interceptor.setAllBefore(true);
    record->interceptor.setAllAfter(true);
    if (!record->interceptor.attach(window, record->hook.get())) {
        // The registration stays, as the swap's failure left it.
        ReportSubclassError(routine, QStringLiteral("SetWindowLong failed, error #0"));
        // The record is freed on return, so its pointer must be cleared. The entry still makes
        // isRegistered true, and another StartSubclass for this window is refused until
        // StopSubclass removes it.
        registry_->back().second = nullptr;
        return false;
    }
    records_.push_back(std::move(record));
    return true;
}

// Returns null without a report for a window whose attach failed, as its entry holds no record;
// callers must check the result. The extra test of w keeps entries of destroyed windows from
// matching a null argument.
WindowSubclasser::Record* WindowSubclasser::MapWindowRecord(QWidget* window) {
    const QString routine = QStringLiteral("MapWindowRecord");
    if (!registry_) {
        ReportSubclassError(routine, QStringLiteral("Subclassing hasn't been started"));
        return nullptr;
    }
    for (const auto& [w, record] : *registry_)
        if (w == window && w) return record;
    ReportSubclassError(routine, QStringLiteral("Window handle isn't subclassed"));
    return nullptr;
}

bool WindowSubclasser::isRegistered(QWidget* window) const {
    if (!registry_) return false;
    for (const auto& entry : *registry_)
        if (entry.first == window && entry.first) return true;
    return false;
}

bool WindowSubclasser::isHooked(QWidget* window) const {
    for (const auto& r : records_)
        if (r->window == window && !r->gone && r->interceptor.isAttached()) return true;
    return false;
}

// Any slot other than kBeforeTableSlot yields the after table. The pointer leads into the live
// record, not to a copy.
const MessageTable* WindowSubclasser::table(QWidget* window, int slot) const {
    if (!registry_) return nullptr;
    for (const auto& [w, record] : *registry_)
        if (w == window && record) return slot == kBeforeTableSlot ? &record->before : &record->after;
    return nullptr;
}

// Afterwards the window is unregistered and may be hooked again at once, even while the old record
// still waits for its last event.
void WindowSubclasser::StopSubclass(QWidget* window) {
    if (!registry_) {
        ReportSubclassError(QStringLiteral("StopSubclass"), QStringLiteral("Window handle isn't subclassed"));
        return;
    }
    if (Record* record = MapWindowRecord(window)) {
        record->release = true;
        DelMsgEntry(record->before, ALL_MESSAGES);
        DelMsgEntry(record->after, ALL_MESSAGES);
    }
    for (auto it = registry_->begin(); it != registry_->end(); ++it)
        if (it->first == window) {
            registry_->erase(it);
            break;
        }
}

// The record stays in records_, because the hook that is running this call still refers to it.
void WindowSubclasser::release(Record* record) {
    // Called from inside the record's own interception: it detaches now and is freed later.
    record->gone = true;
    record->interceptor.detach();
}

void WindowSubclasser::UnsubclassAll() {
    if (!registry_) return;
    // The entry is copied first, since StopSubclass erases it from the vector. Entries of
    // destroyed windows or failed attaches have nothing to stop and are simply dropped, so each
    // pass shortens the registry by one.
    while (!registry_->empty()) {
        auto [window, record] = registry_->back();
        if (window && record)
            StopSubclass(window);
        else
            registry_->pop_back();
    }
    registry_.reset();
}

// The flags combine: MSG_BEFORE | MSG_AFTER, which is 3, enters the message in both tables.
void WindowSubclasser::WatchMessage(QWidget* window, int message, int when) {
    Record* record = MapWindowRecord(window);
    if (!record) return;
    if (when & MSG_BEFORE) AddMsgEntry(record->before, message);
    if (when & MSG_AFTER) AddMsgEntry(record->after, message);
}

void WindowSubclasser::UnwatchMessage(QWidget* window, int message, int when) {
    Record* record = MapWindowRecord(window);
    if (!record) return;
    if (when & MSG_BEFORE) DelMsgEntry(record->before, message);
    if (when & MSG_AFTER) DelMsgEntry(record->after, message);
}

qint32 WindowSubclasser::SubclassUserValue(QWidget* window) {
    Record* record = MapWindowRecord(window);
    return record ? record->userValue : 0;
}

void WindowSubclasser::setSubclassUserValue(QWidget* window, qint32 value) {
    if (Record* record = MapWindowRecord(window)) record->userValue = value;
}

// count is the highest slot in use, not the number of messages, because DelMsgEntry zeroes an
// entry without lowering it. With entries 15, 0 and count 2, adding 512 fills slot 2 and count
// stays 2.
void WindowSubclasser::AddMsgEntry(MessageTable& t, int message) {
    if (message == ALL_MESSAGES) {
        t.count = ALL_MESSAGES;
        return;
    }
    if (t.count >= MSG_ENTRIES) {
        ReportSubclassError(
            QStringLiteral("AddMsgEntry"),
            QStringLiteral("Message table overflow. Either increase the value of Const MSG_ENTRIES "
                           "or use ALL_MESSAGES instead of specific message values"));
        return;
    }
    const int count = t.count < 0 ? 0 : t.count;
    for (int i = 1; i <= count; ++i) {
        if (t.entries[size_t(i)] == 0) {
            t.entries[size_t(i)] = message;
            return;
        }
        if (t.entries[size_t(i)] == message) return;
    }
    t.entries[size_t(count + 1)] = message;
    t.count = count + 1;
}

// Clearing all messages only resets count; old entries stay in the array but are no longer read. A
// message that isn't found is reported in hexadecimal, so 512 appears as &H200.
void WindowSubclasser::DelMsgEntry(MessageTable& t, int message) {
    if (message == ALL_MESSAGES) {
        t.count = 0;
        return;
    }
    for (int i = 1; i <= t.count && i <= MSG_ENTRIES; ++i)
        if (t.entries[size_t(i)] == message) {
            t.entries[size_t(i)] = 0;
            return;
        }
    ReportSubclassError(QStringLiteral("DelMsgEntry"), QStringLiteral("Message &H") +
                                                           QString::number(quint32(message), 16).toUpper() +
                                                           QStringLiteral(" not found in table"));
}

} // namespace uicontrols
