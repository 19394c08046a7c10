#pragma once
// The toolbar's window-message layer: per window, a before table and an after table of classic
// message numbers; for each message the control asked for, its callback runs with references to
// the message's values, before the window's own handling or after it. Built on the shared event
// interception of the host layer; Qt events are named by the classic numbers the control expects:
//   WM_MOVE 3, WM_SIZE 5, WM_KILLFOCUS 8, WM_TIMER 275, WM_MOUSEMOVE 512, WM_MOUSELEAVE 675.
// Other events carry 0x8000 plus their Qt event type, so a table that takes every message (-1)
// still sees them. WM_MOUSELEAVE is reported only after StartLeaveTracking asked for it, once.

#include "host/EventInterceptor.h"

#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace qktoolbar {

enum WindowMessage : unsigned {
    WM_MOVE = 3,
    WM_SIZE = 5,
    WM_KILLFOCUS = 8,
    WM_TIMER = 275,
    WM_MOUSEMOVE = 512,
    WM_MOUSELEAVE = 675,
    WM_QTEVENT_BASE = 0x8000
};

// when: bit 2 (value 2) before the window's handling, bit 1 (value 1) after it.
enum MessageWhen : int { MSG_AFTER = 1, MSG_BEFORE = 2, MSG_BEFORE_AND_AFTER = 3 };

class WindowSubclasser : private host::EventSink {
public:
    // bBefore, bHandled, lReturn, window, uMsg, wParam, lParam
    using Callback = std::function<void(bool, bool&, qintptr&, QObject*&, unsigned&, quintptr&, qintptr&)>;

    explicit WindowSubclasser(Callback callback);
    ~WindowSubclasser() override;
    WindowSubclasser(const WindowSubclasser&) = delete;
    WindowSubclasser& operator=(const WindowSubclasser&) = delete;

    // Whether the system can report the mouse leaving a window (always here).
    [[nodiscard]] static bool leaveTrackingAvailable() { return true; }

    // Index of the window's record; a freed record is reused before the list grows.
    int SubclassWindow(QObject* window);
    void AddWindowMessage(QObject* window, unsigned message, int when);
    void UnsubclassWindow(QObject* window);
    void UnsubclassAllWindows();
    // The highest index holding the window, or for adding the highest free index; -1 when none.
    [[nodiscard]] int FindSubclassSlot(QObject* window, bool forAdding) const;
    void StartLeaveTracking(QObject* window);

    [[nodiscard]] int recordCount() const { return int(records_.size()); }
    [[nodiscard]] int beforeCount(QObject* window) const;
    [[nodiscard]] int afterCount(QObject* window) const;

    // The Qt event types that carry a classic message number.
    [[nodiscard]] static QVector<QEvent::Type> eventTypesFor(unsigned message);

private:
    struct Record {
        QPointer<QObject> window;
        bool used = false;
        std::unique_ptr<host::EventInterceptor> interceptor;
        int beforeCount = 0; // -1: every message
        int afterCount = 0;
        QVector<unsigned> beforeTable;
        QVector<unsigned> afterTable;
        bool leaveTracking = false;
    };

    void beforeEvent(host::InterceptedEvent& e) override;
    void afterEvent(host::InterceptedEvent& e) override;
    void run(bool before, host::InterceptedEvent& e);
    Record* recordOf(QObject* window);
    const Record* recordOf(QObject* window) const;
    static void addToTable(host::EventInterceptor& interceptor, QVector<unsigned>& table, int& count,
                           unsigned message, bool before);

    Callback callback_;
    std::vector<Record> records_;
};

} // namespace qktoolbar
