#pragma once
// A control's hook on windows of its own process: for each hooked window a "before" and an
// "after" table of message numbers (at most 32 each, or every message) decide which of the
// window's events reach the callback before the window handles them (the callback may answer
// them there, and the window and the after table never see them) and after it. Stopping is
// deferred: the hook goes away when the window's next event has been handled and no event of
// that window is in progress. Refusals are written to the system log and shown in a message box
// titled "Error in <control>.<routine>".
//
// Events are numbered as the old window messages were: a paint is WM_PAINT (15), a pointer move
// WM_MOUSEMOVE (512, wParam the button and key flags, lParam x in the low and y in the high
// 16 bits), the pointer leaving WM_MOUSELEAVE (675); other events carry 0x8000 + their Qt type.

#include "host/EventInterceptor.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

namespace uicontrols {

inline constexpr int WM_PAINT = 15;
inline constexpr int WM_MOUSEMOVE = 512;
inline constexpr int WM_MOUSELEAVE = 675;
inline constexpr int ALL_MESSAGES = -1;
inline constexpr int MSG_ENTRIES = 32;
inline constexpr int MSG_BEFORE = 1;
inline constexpr int MSG_AFTER = 2;
inline constexpr int kBeforeTableSlot = 11;
inline constexpr int kAfterTableSlot = 12;

// The message number, wParam and lParam of an event (0 for an event of no message).
struct WindowMessage {
    int message = 0;
    quint32 wParam = 0;
    qint32 lParam = 0;
};
[[nodiscard]] WindowMessage windowMessageOf(const QEvent* event);

// A message table: count 0 none, -1 every message; entries 1 … 32, 0 a free entry.
struct MessageTable {
    int count = 0;
    std::array<int, MSG_ENTRIES + 1> entries{};
};

class WindowSubclasser {
public:
    // before, handled, result, window, message, wParam, lParam, user value.
    using Callback = std::function<void(bool, bool&, qint32&, QWidget*, int, quint32, qint32, qint32&)>;

    // controlName: the type name in error reports ("GlossButton").
    explicit WindowSubclasser(QString controlName);
    ~WindowSubclasser();
    WindowSubclasser(const WindowSubclasser&) = delete;
    WindowSubclasser& operator=(const WindowSubclasser&) = delete;

    // Ordinal 1 names the target's one message callback; anything else finds no method.
    bool StartSubclass(QWidget* window, qint32 userValue, int ordinal, Callback callback);
    void StopSubclass(QWidget* window);
    void UnsubclassAll();
    void WatchMessage(QWidget* window, int message, int when);
    void UnwatchMessage(QWidget* window, int message, int when);
    [[nodiscard]] qint32 SubclassUserValue(QWidget* window);
    void setSubclassUserValue(QWidget* window, qint32 value);

    // State, for the control's tests.
    [[nodiscard]] bool hasRegistry() const { return registry_ != nullptr; }
    [[nodiscard]] bool isRegistered(QWidget* window) const;
    // Whether the window's events still go through a hook (also after a stop, until the next event).
    [[nodiscard]] bool isHooked(QWidget* window) const;
    [[nodiscard]] const MessageTable* table(QWidget* window, int slot) const;

    // The last refusal ("Error in GlossButton.StartSubclass" / "Invalid window handle"), for tests.
    [[nodiscard]] const QString& lastErrorTitle() const { return lastTitle_; }

private:
    struct Record;
    class Hook;
    Record* MapWindowRecord(QWidget* window);
    void AddMsgEntry(MessageTable& table, int message);
    void DelMsgEntry(MessageTable& table, int message);
    void ReportSubclassError(const QString& routine, const QString& text);
    void release(Record* record);

    QString controlName_;
    // Window → record, in registration order.
    std::unique_ptr<std::vector<std::pair<QPointer<QWidget>, Record*>>> registry_;
    std::vector<std::unique_ptr<Record>> records_; // live records, registered or releasing
    QString lastTitle_;
};

} // namespace uicontrols
