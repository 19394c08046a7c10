#pragma once
// Seeing a window's messages in an object that does not own the window, and timer callbacks in
// methods of that object: the desktop widget's interception layer, on top of the host's event
// interception.
//
// A subclassed window has two tables of at most MSG_ENTRIES messages (or ALL_MESSAGES): the
// before-table, whose messages reach the owner's handler before the window's own handling (the
// handler may answer them, and the window never sees them), and the after-table, whose messages
// reach it afterwards. Messages keep their classic numbers (WM_MOUSEMOVE is 0x200 …): Qt's events
// are translated to them on the way. Releasing a window from inside one of its own handlers takes
// effect when the outermost handling of that window ends; after that nothing is called.
//
// Handlers are found by ordinal: ordinal 1 is the owner's window-message handler, 2 its timer
// handler. Every error is written to the system log and shown in a warning box titled
// "Error in cWidget.<routine>"; the operation then returns false, 0 or nothing.

#include "host/EventInterceptor.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace agenda {

// Window messages by their classic numbers.
enum Message : int {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_CLOSE = 0x0010,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOVING = 0x0216,
};
inline constexpr int ALL_MESSAGES = -1;
inline constexpr int MSG_ENTRIES = 32;
// The two tables of a subclassed window (the old block's slot numbers).
inline constexpr int kBeforeTable = 11;
inline constexpr int kAfterTable = 12;
// Kinds of blocks: 0 subclass, 1 hook (never made), 2 callback.
inline constexpr int kSubclassKind = 0;
inline constexpr int kHookKind = 1;
inline constexpr int kCallbackKind = 2;

// The classic message of a Qt event (0 when it has none): mouse moves and buttons by button,
// double clicks, the close request, a move (as WM_MOVING), the window going away (WM_DESTROY).
[[nodiscard]] int messageOf(const QEvent* event);

// One message as the handlers see it.
struct HookMessage {
    bool before = true;
    bool handled = false; // before: answer it here, the window never sees it
    qint32 result = 0;
    QWidget* window = nullptr;
    int message = 0;
    QEvent* event = nullptr; // the Qt event behind the message (null for WM_NULL)
    qint32* userValue = nullptr;
};

class MessageHook {
public:
    using WindowHandler = std::function<void(HookMessage&)>;
    using CallbackHandler = std::function<qint32(const QVector<qintptr>&)>;

    // The class name in error titles ("cWidget").
    explicit MessageHook(QString className = QStringLiteral("cWidget"));
    ~MessageHook();
    MessageHook(const MessageHook&) = delete;
    MessageHook& operator=(const MessageHook&) = delete;

    // The owner's handlers by ordinal (1 window messages, 2 timer).
    void setWindowHandler(int ordinal, WindowHandler handler);
    void setCallbackHandler(int ordinal, CallbackHandler handler);

    bool SubclassWindowEx(QWidget* window, qint32 userValue, int ordinal);
    void AddInterceptedMessage(QWidget* window, int message, int when);
    void RemoveInterceptedMessage(QWidget* window, int message, int when);
    qint32 GetThunkUserValue(QWidget* window);
    void SetThunkUserValue(QWidget* window, qint32 value);
    // Hands the event to the window's own handling past this layer; false without a live block.
    bool CallPreviousProc(QWidget* window, QEvent* event);
    // The entry of a callback with n arguments (the same entry for a second call of one ordinal);
    // 0 on error.
    qintptr SetCallbackAddress(int n, int ordinal);
    // Calls a callback entry with its arguments (what the system does when the timer fires).
    qint32 invokeCallback(qintptr entry, const QVector<qintptr>& arguments);

    void ReleaseSubclass(QWidget* window);
    void ReleaseCallback(int ordinal);
    void ReleaseAllSubclasses();
    void ReleaseAllCallbacks();
    // The block of that id and kind, or 0 (with the error) when there is none.
    qintptr MapVTableThunk(qintptr id, int kind);

    // Whether the window has a live block (tests).
    [[nodiscard]] bool isSubclassed(QWidget* window) const;
    [[nodiscard]] int tableCount(QWidget* window, int tableSlot) const;

    // Writes the error to the system log and shows it ("Error in <class>.<routine>").
    void ReportThunkError(const QString& routine, const QString& message) const;

private:
    struct Block;
    struct Callback {
        int ordinal = 0;
        int argumentCount = 0;
        qintptr entry = 0;
    };

    void AddMsgEntry(Block& block, int message, int tableSlot);
    void DelMsgEntry(Block& block, int message, int tableSlot);
    Block* blockOf(QWidget* window) const;
    void ReleaseThunk(qintptr id, int kind);

    QString className_;
    std::map<int, WindowHandler> windowHandlers_;
    std::map<int, CallbackHandler> callbackHandlers_;
    // Registries keyed "h" + id, as the layer always kept them; created on first use.
    std::unique_ptr<std::map<QString, std::shared_ptr<Block>>> subclasses_;
    std::unique_ptr<std::map<QString, Callback>> callbacks_;
    qintptr nextEntry_ = 0x1000;
};

} // namespace agenda
