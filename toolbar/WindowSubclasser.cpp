/*
 * Keeps a list of records for the watched objects and turns their intercepted Qt events into calls
 * of one callback with classic message numbers. SubclassWindow has to come first: AddWindowMessage
 * looks the record up and does nothing when there is none. Each message added is stored in the
 * record's table and also registered with its interceptor as Qt event types. Both event hooks end
 * in run, which translates the event, filters it by the table and carries the callback's answer
 * back into the event.
 */
#include "WindowSubclasser.h"

#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTimerEvent>

namespace qktoolbar {

WindowSubclasser::WindowSubclasser(Callback callback) : callback_(std::move(callback)) {}

// The interceptors were attached with this object as their sink, so they are dropped here while
// its members are all still alive.
WindowSubclasser::~WindowSubclasser() {
    UnsubclassAllWindows();
}

// The reverse of the translation in run. The two must change together, or an event is intercepted
// under a number its table does not hold.
QVector<QEvent::Type> WindowSubclasser::eventTypesFor(unsigned message) {
    switch (message) {
    case WM_MOVE:
        return {QEvent::Move};
    case WM_SIZE:
        return {QEvent::Resize};
    case WM_KILLFOCUS:
        return {QEvent::FocusOut};
    case WM_TIMER:
        return {QEvent::Timer};
    case WM_MOUSEMOVE:
        return {QEvent::MouseMove};
    case WM_MOUSELEAVE:
        return {QEvent::Leave};
    default:
        // Qt event types fit in 16 bits, so the accepted numbers are 0x8000 to 0x17FFF. For
        // example 0x8002 gives type 2, the mouse button press.
        if (message >= WM_QTEVENT_BASE && message < WM_QTEVENT_BASE + 0x10000u)
            return {QEvent::Type(message - WM_QTEVENT_BASE)};
        return {};
    }
}

WindowSubclasser::Record* WindowSubclasser::recordOf(QObject* window) {
    const int i = FindSubclassSlot(window, false);
    return i < 0 ? nullptr : &records_[size_t(i)];
}

const WindowSubclasser::Record* WindowSubclasser::recordOf(QObject* window) const {
    const int i = FindSubclassSlot(window, false);
    return i < 0 ? nullptr : &records_[size_t(i)];
}

// Adding looks only for a free record and ignores the window. Otherwise a null window finds
// nothing, even though a used record's QPointer becomes null once its object is destroyed.
int WindowSubclasser::FindSubclassSlot(QObject* window, bool forAdding) const {
    for (int i = int(records_.size()) - 1; i >= 0; --i) {
        const Record& r = records_[size_t(i)];
        if (forAdding ? !r.used : (r.used && window && r.window == window)) return i;
    }
    return -1;
}

int WindowSubclasser::SubclassWindow(QObject* window) {
    if (!window) return -1;
    int i = FindSubclassSlot(window, true);
    if (i < 0) {
        // Growing the list may move the records, so a Record pointer taken earlier is no longer
        // valid; an index still is.
        records_.emplace_back();
        i = int(records_.size()) - 1;
    }
    Record& r = records_[size_t(i)];
    r.window = window;
    r.used = true;
    r.beforeCount = r.afterCount = 0;
    r.beforeTable.clear();
    r.afterTable.clear();
    r.leaveTracking = false;
    r.interceptor = std::make_unique<host::EventInterceptor>();
    r.interceptor->attach(window, this);
    return i;
}

void WindowSubclasser::addToTable(host::EventInterceptor& interceptor, QVector<unsigned>& table, int& count,
                                  unsigned message, bool before) {
    // The count of -1 is what run reads as "every message". It sticks: messages added later still
    // enter the table but leave the count alone.
    if (message == unsigned(-1)) {
        count = -1;
        if (before)
            interceptor.setAllBefore(true);
        else
            interceptor.setAllAfter(true);
        return;
    }
    if (table.contains(message)) return;
    table.append(message);
    if (count >= 0) count = int(table.size());
    // A number without a Qt event type, such as 1, is stored and counted but registers nothing,
    // and run never produces it.
    for (QEvent::Type t : eventTypesFor(message)) {
        if (before)
            interceptor.addBefore({t});
        else
            interceptor.addAfter({t});
    }
}

void WindowSubclasser::AddWindowMessage(QObject* window, unsigned message, int when) {
    Record* r = recordOf(window);
    if (!r) return;
    // The two bits are tested separately, so a value of 3 fills both tables.
    if (when & MSG_BEFORE) addToTable(*r->interceptor, r->beforeTable, r->beforeCount, message, true);
    if (when & MSG_AFTER) addToTable(*r->interceptor, r->afterTable, r->afterCount, message, false);
}

void WindowSubclasser::UnsubclassWindow(QObject* window) {
    Record* r = recordOf(window);
    if (!r) return;
    r->interceptor.reset(); // puts the window's own handling back
    r->window = nullptr;
    r->used = false;
    r->beforeCount = r->afterCount = 0;
    r->beforeTable.clear();
    r->afterTable.clear();
    r->leaveTracking = false;
}

// Frees the records without shrinking the list. recordCount stays the same, and the next
// SubclassWindow takes the highest index again.
void WindowSubclasser::UnsubclassAllWindows() {
    for (int i = int(records_.size()) - 1; i >= 0; --i) {
        Record& r = records_[size_t(i)];
        if (!r.used) continue;
        r.interceptor.reset();
        r.window = nullptr;
        r.used = false;
        r.beforeCount = r.afterCount = 0;
        r.beforeTable.clear();
        r.afterTable.clear();
    }
}

void WindowSubclasser::StartLeaveTracking(QObject* window) {
    if (!leaveTrackingAvailable()) return;
    if (Record* r = recordOf(window)) r->leaveTracking = true;
}

int WindowSubclasser::beforeCount(QObject* window) const {
    const Record* r = recordOf(window);
    return r ? r->beforeCount : 0;
}

int WindowSubclasser::afterCount(QObject* window) const {
    const Record* r = recordOf(window);
    return r ? r->afterCount : 0;
}

void WindowSubclasser::beforeEvent(host::InterceptedEvent& e) {
    run(true, e);
}

void WindowSubclasser::afterEvent(host::InterceptedEvent& e) {
    run(false, e);
}

void WindowSubclasser::run(bool before, host::InterceptedEvent& e) {
    Record* r = recordOf(e.target);
    if (!r || !callback_) return;
    unsigned msg = WM_QTEVENT_BASE + unsigned(e.event->type());
    quintptr wParam = 0;
    qintptr lParam = 0;
    // Packs x into the low 16 bits and y into the high 16. The mask keeps a negative coordinate
    // from spilling into the other half: (-1, 2) becomes 0x2FFFF.
    auto packPoint = [](int x, int y) {
        return qintptr((quint32(x) & 0xFFFFu) | ((quint32(y) & 0xFFFFu) << 16));
    };
    switch (e.event->type()) {
    case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent*>(e.event)->position().toPoint();
        msg = WM_MOUSEMOVE;
        lParam = packPoint(p.x(), p.y());
        break;
    }
    case QEvent::Leave:
        // The system reports the mouse leaving only to a window that asked for it, once.
        if (!r->leaveTracking) break;
        // Cleared only in the after pass, so the before pass of the same event leaves the request
        // standing for it. Without a request the event keeps its 0x8000 number.
        if (!before) r->leaveTracking = false;
        msg = WM_MOUSELEAVE;
        break;
    case QEvent::FocusOut:
        msg = WM_KILLFOCUS;
        break;
    case QEvent::Timer:
        msg = WM_TIMER;
        wParam = quintptr(static_cast<QTimerEvent*>(e.event)->timerId());
        break;
    case QEvent::Resize: {
        const QSize s = static_cast<QResizeEvent*>(e.event)->size();
        msg = WM_SIZE;
        lParam = packPoint(s.width(), s.height());
        break;
    }
    case QEvent::Move: {
        const QPoint p = static_cast<QMoveEvent*>(e.event)->pos();
        msg = WM_MOVE;
        lParam = packPoint(p.x(), p.y());
        break;
    }
    default:
        break;
    }
    const int count = before ? r->beforeCount : r->afterCount;
    const QVector<unsigned>& table = before ? r->beforeTable : r->afterTable;
    // Zero lets nothing through, a positive count asks the table, and -1 passes everything.
    if (count == 0 || (count > 0 && !table.contains(msg))) return;
    bool handled = before ? false : e.handled;
    // The event holds only a yes or no, so the number is reduced on the way back: a callback that
    // sets 5 stores true.
    qintptr result = e.result ? 1 : 0;
    QObject* window = e.target;
    // Keep a copy: the callback may unsubclass this very window.
    Callback callback = callback_;
    // Window, message and parameters are passed as local copies, so changing them does not alter
    // the event. A change to handled counts only in the before pass.
    callback(before, handled, result, window, msg, wParam, lParam);
    if (before) e.handled = handled;
    e.result = result != 0;
}

} // namespace qktoolbar
