/*
 * Turns Qt events of a subclassed window into classic message numbers and offers them to a handler
 * before and after the window's own handling. Control starts with a registered handler;
 * SubclassWindowEx then makes a Block with empty tables, and AddInterceptedMessage fills them.
 * Each table edit is followed by syncFilters, which tells the interceptor which event types to
 * deliver, while beforeEvent and afterEvent compare the exact message. The block's nesting count
 * and releaseFlag decide when the interceptor is detached. Callbacks use a registry of their own,
 * in which an ordinal gets an entry number that invokeCallback looks up.
 */
#include "MessageHook.h"

#include "host/Services.h"

#include <QMouseEvent>
#include <QObject>
#include <syslog.h>

namespace agenda {

// Null events, unmapped events and buttons other than left, right and middle all give 0, which is
// also WM_NULL.
int messageOf(const QEvent* event) {
    if (!event) return WM_NULL;
    const auto button = [event](int left, int right, int middle) {
        switch (static_cast<const QMouseEvent*>(event)->button()) {
        case Qt::LeftButton:
            return left;
        case Qt::RightButton:
            return right;
        case Qt::MiddleButton:
            return middle;
        default:
            return 0;
        }
    };
    switch (event->type()) {
    case QEvent::MouseMove:
        return WM_MOUSEMOVE;
    case QEvent::MouseButtonPress:
        return button(WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN);
    case QEvent::MouseButtonRelease:
        return button(WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP);
    case QEvent::MouseButtonDblClick:
        return button(WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK);
    case QEvent::Close:
        return WM_CLOSE;
    // Moves are reported as WM_MOVING, so a table entry for WM_MOVE takes up a slot but matches no
    // event.
    case QEvent::Move:
        return WM_MOVING;
    case QEvent::DeferredDelete:
        return WM_DESTROY;
    default:
        return 0;
    }
}

namespace {

// The Qt events behind a message (none for messages Qt has no event for).
QVector<QEvent::Type> eventTypesOf(int message) {
    // Must stay the inverse of messageOf. Several messages share one type: WM_LBUTTONDOWN and
    // WM_RBUTTONDOWN both need MouseButtonPress, so a table listing just the left press also
    // brings in right presses, and Block::matches has to turn those away.
    switch (message) {
    case WM_MOUSEMOVE:
        return {QEvent::MouseMove};
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        return {QEvent::MouseButtonPress};
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        return {QEvent::MouseButtonRelease};
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        return {QEvent::MouseButtonDblClick};
    case WM_CLOSE:
        return {QEvent::Close};
    case WM_MOVING:
        return {QEvent::Move};
    case WM_DESTROY:
        return {QEvent::DeferredDelete};
    default:
        return {};
    }
}

// syncFilters visits just these types; one newly mapped in the two functions above must be added
// here too, or listing its message switches on no filter.
const QEvent::Type kMappedTypes[] = {QEvent::MouseMove,
                                     QEvent::MouseButtonPress,
                                     QEvent::MouseButtonRelease,
                                     QEvent::MouseButtonDblClick,
                                     QEvent::Close,
                                     QEvent::Move,
                                     QEvent::DeferredDelete};

} // namespace

// One subclassed window: its tables, the handler, and the state that lets a release wait for the
// outermost handling to end.
struct MessageHook::Block : public host::EventSink {
    MessageHook* owner = nullptr;
    QPointer<QWidget> window;
    host::EventInterceptor interceptor;
    // Element 0 is the highest slot taken so far, or ALL_MESSAGES (-1); slots 1 to 32 hold
    // messages, and 0 marks a freed slot. After adding 0x200 and 0x201 and deleting 0x200, a table
    // reads 2, 0, 0x201.
    int tables[2][MSG_ENTRIES + 1] = {};
    // Handlings still open for this window; above 1 when a handler sets off another intercepted
    // event of the same window.
    int nesting = 0;
    int releaseFlag = 0; // 1 released by the owner, 2 window gone
    qint32 userValue = 0;
    WindowHandler handler;
    // Kept so that ReleaseThunk can cut it: the connected lambda holds a raw pointer to this block
    // and must not run after the block is gone.
    QMetaObject::Connection destroyedConnection;

    int* table(int slot) { return tables[slot == kAfterTable ? 1 : 0]; }
    bool matches(int slot, int message) {
        const int* t = table(slot);
        if (t[0] == ALL_MESSAGES) return true;
        for (int i = 1; i <= t[0] && i <= MSG_ENTRIES; ++i)
            if (t[i] == message && message != 0) return true;
        // Message 0 is refused above because freed slots hold 0 and would otherwise match it.
        return false;
    }
    // The offset keeps unmapped events apart from the classic numbers: a key press, Qt type 6,
    // becomes 0x8006 rather than being taken for message 6.
    int messageFor(const QEvent* e) const {
        const int m = messageOf(e);
        return m != 0 ? m : 0x8000 + int(e->type()); // unmapped events: only ALL_MESSAGES sees them
    }
    // Copies the interceptor's state into a HookMessage and back. The handled flag is returned
    // from the before-phase alone, as later the window has already acted; result is returned from
    // both and reduced to a bool, so 5 becomes true. userValue points into the block, so what a
    // handler writes there is still present at the next message.
    void call(bool before, host::InterceptedEvent& e, int message) {
        HookMessage m;
        m.before = before;
        m.handled = e.handled;
        m.result = e.result ? 1 : 0;
        m.window = window;
        m.message = message;
        m.event = e.event;
        m.userValue = &userValue;
        if (handler) handler(m);
        if (before) e.handled = m.handled;
        e.result = m.result != 0;
    }
    // The interceptor asks only for the events behind the listed messages.
    void syncFilters() {
        // Both phases are rebuilt from the tables, so this can follow any edit. With ALL_MESSAGES
        // the count is -1, the slot loop does not run and the single types are removed, leaving
        // the all-events switch in charge.
        for (int phase = 0; phase < 2; ++phase) {
            const int* t = tables[phase];
            if (phase == 0)
                interceptor.setAllBefore(t[0] == ALL_MESSAGES);
            else
                interceptor.setAllAfter(t[0] == ALL_MESSAGES);
            for (const QEvent::Type type : kMappedTypes) {
                bool wanted = false;
                // A type stays wanted while one listed message needs it: deleting 0x201 keeps
                // MouseButtonPress if 0x204 is still listed.
                for (int i = 1; i <= t[0] && i <= MSG_ENTRIES; ++i)
                    if (eventTypesOf(t[i]).contains(type)) wanted = true;
                if (phase == 0) {
                    if (wanted)
                        interceptor.addBefore({type});
                    else
                        interceptor.removeBefore(type);
                } else {
                    if (wanted)
                        interceptor.addAfter({type});
                    else
                        interceptor.removeAfter(type);
                }
            }
        }
    }
    // Closes one handling. A release requested during nested handlings is completed by the
    // outermost, when the count returns to 0.
    void finish() {
        if (--nesting == 0 && releaseFlag != 0) interceptor.detach();
    }
    // If the handler releases its own window here, nesting is 1, so ReleaseThunk empties the
    // tables and filters without detaching. Back in this method no after-phase is left, finish
    // brings nesting to 0, and the interceptor is detached.
    void beforeEvent(host::InterceptedEvent& e) override {
        ++nesting;
        // Keep this block alive while its handler runs, even if the owner lets go meanwhile.
        const auto self = keepAlive.lock();
        const int message = messageFor(e.event);
        if (releaseFlag == 0 && matches(kBeforeTable, message)) call(true, e, message);
        if (message == WM_DESTROY) {
            e.handled = false; // the window always sees its own end
            // From here blockOf hides the block and its handler is no longer called, not even in
            // the after-phase of this event.
            releaseFlag = 2;
        }
        // Without an after-phase for this event the handling ends here.
        const QEvent::Type type = e.event->type();
        // Tested after the handler has run, so its table changes count. finish must run once per
        // beforeEvent, either here or in afterEvent; a second call would upset the nesting count.
        if (e.handled || !(interceptor.allAfter() || interceptor.hasAfter(type))) finish();
    }
    // Ends the handling that beforeEvent left open. A block released in between skips its handler
    // but still reaches finish, or nesting would stay above 0 and the detach would not happen.
    void afterEvent(host::InterceptedEvent& e) override {
        const auto self = keepAlive.lock();
        const int message = messageFor(e.event);
        if (releaseFlag == 0 && matches(kAfterTable, message)) call(false, e, message);
        finish();
    }
    // Weak, because a shared_ptr to itself would keep the block alive for ever.
    std::weak_ptr<Block> keepAlive;
};

MessageHook::MessageHook(QString className) : className_(std::move(className)) {}

MessageHook::~MessageHook() {
    ReleaseAllSubclasses();
    ReleaseAllCallbacks();
}

// SubclassWindowEx copies the handler into the block, so a replacement reaches windows subclassed
// later, not those already live. Callback handlers are looked up at each call, so replacing one
// takes effect at once.
void MessageHook::setWindowHandler(int ordinal, WindowHandler handler) {
    windowHandlers_[ordinal] = std::move(handler);
}

void MessageHook::setCallbackHandler(int ordinal, CallbackHandler handler) {
    callbackHandlers_[ordinal] = std::move(handler);
}

void MessageHook::ReportThunkError(const QString& routine, const QString& message) const {
    const QByteArray entry =
        (className_ + QLatin1Char('.') + routine + QStringLiteral(": ") + message).toUtf8();
    openlog("torvane", LOG_PID, LOG_USER);
    // Passed as an argument and not as the format, so a percent sign in the message is logged as
    // it stands.
    syslog(LOG_ERR, "%s", entry.constData());
    closelog();
    (void)host::MessageBoxes::show(message + QLatin1Char('.'), host::vbOKOnly | host::vbExclamation,
                                   QStringLiteral("Error in ") + className_ + QLatin1Char('.') + routine);
}

// Treats a block with releaseFlag set as absent, even while the registry still holds it, as it
// does after the window is destroyed. The key is the address in decimal: 0x1000 gives "h4096".
MessageHook::Block* MessageHook::blockOf(QWidget* window) const {
    if (!subclasses_ || !window) return nullptr;
    const auto it = subclasses_->find(QStringLiteral("h%1").arg(reinterpret_cast<qintptr>(window)));
    if (it == subclasses_->end() || it->second->releaseFlag != 0) return nullptr;
    return it->second.get();
}

bool MessageHook::isSubclassed(QWidget* window) const {
    return blockOf(window) != nullptr;
}

// Returns the raw count: freed slots are included, and ALL_MESSAGES gives -1.
int MessageHook::tableCount(QWidget* window, int tableSlot) const {
    Block* b = blockOf(window);
    return b ? b->table(tableSlot)[0] : 0;
}

// Takes top-level widgets only. The block enters the registry last, so a failed check or attach
// leaves no entry behind.
bool MessageHook::SubclassWindowEx(QWidget* window, qint32 userValue, int ordinal) {
    const QString routine = QStringLiteral("SubclassWindowEx");
    if (!window || !window->isWindow()) {
        ReportThunkError(routine, QStringLiteral("Invalid window handle"));
        return false;
    }
    const auto handler = windowHandlers_.find(ordinal);
    if (handler == windowHandlers_.end()) {
        ReportThunkError(routine, QStringLiteral("Callback method not found"));
        return false;
    }
    if (!subclasses_) subclasses_ = std::make_unique<std::map<QString, std::shared_ptr<Block>>>();
    const QString key = QStringLiteral("h%1").arg(reinterpret_cast<qintptr>(window));
    if (const auto it = subclasses_->find(key); it != subclasses_->end()) {
        if (it->second->releaseFlag == 0 && it->second->window) {
            ReportThunkError(routine, QStringLiteral("Window handle is already subclassed"));
            return false;
        }
        subclasses_->erase(it); // a block whose window went away under the same address
    }
    auto block = std::make_shared<Block>();
    block->keepAlive = block;
    block->owner = this;
    block->window = window;
    block->userValue = userValue;
    block->handler = handler->second;
    if (!block->interceptor.attach(window, block.get())) {
        ReportThunkError(routine, QStringLiteral("SetWindowLong failed, error #0"));
        return false;
    }
    Block* raw = block.get();
    block->destroyedConnection =
        QObject::connect(window, &QObject::destroyed, [raw] { raw->releaseFlag = 2; });
    subclasses_->emplace(key, std::move(block));
    return true;
}

void MessageHook::AddMsgEntry(Block& block, int message, int tableSlot) {
    int* t = block.table(tableSlot);
    if (message == ALL_MESSAGES) {
        // The slots keep their values but go unread while the count is -1; deleting ALL_MESSAGES
        // later clears them, so earlier messages do not come back.
        t[0] = ALL_MESSAGES;
        return;
    }
    if (t[0] < 0) return; // every message already matches
    // A message already listed, or an entry freed by a delete, comes first: only a table whose
    // every entry is taken refuses the message.
    for (int i = 1; i <= t[0]; ++i) {
        if (t[i] == message) return;
    }
    for (int i = 1; i <= t[0]; ++i) {
        if (t[i] == 0) {
            t[i] = message;
            return;
        }
    }
    if (t[0] >= MSG_ENTRIES) {
        ReportThunkError(
            QStringLiteral("AddMsgEntry"),
            QStringLiteral("Message table overflow. Either increase the value of Const MSG_ENTRIES or "
                           "use ALL_MESSAGES instead of specific message values"));
        return;
    }
    t[++t[0]] = message;
}

// Deleting one message zeroes its slot and leaves the count alone, so AddMsgEntry can refill the
// gap. On an ALL_MESSAGES table the loop does not run, so deleting a single message reports an
// error; for WM_MOUSEMOVE it names &H200.
void MessageHook::DelMsgEntry(Block& block, int message, int tableSlot) {
    int* t = block.table(tableSlot);
    if (message == ALL_MESSAGES) {
        t[0] = 0;
        for (int i = 1; i <= MSG_ENTRIES; ++i)
            t[i] = 0;
        return;
    }
    for (int i = 1; i <= t[0]; ++i) {
        if (t[i] == message) {
            t[i] = 0;
            return;
        }
    }
    ReportThunkError(
        QStringLiteral("DelMsgEntry"),
        QStringLiteral("Message &H%1 not found in table").arg(QString::number(message, 16).toUpper()));
}

// MapVTableThunk is called for its error report on an unknown window; a block whose window has
// ended is then dropped silently by blockOf. The bits of when choose the tables: 1 before, 2
// after, 3 both. syncFilters must come last, or the interceptor goes on delivering by the old
// tables.
void MessageHook::AddInterceptedMessage(QWidget* window, int message, int when) {
    if (!MapVTableThunk(reinterpret_cast<qintptr>(window), kSubclassKind)) return;
    Block* b = blockOf(window);
    if (!b) return;
    if (when & 1) AddMsgEntry(*b, message, kBeforeTable);
    if (when & 2) AddMsgEntry(*b, message, kAfterTable);
    b->syncFilters();
}

void MessageHook::RemoveInterceptedMessage(QWidget* window, int message, int when) {
    if (!MapVTableThunk(reinterpret_cast<qintptr>(window), kSubclassKind)) return;
    Block* b = blockOf(window);
    if (!b) return;
    if (when & 1) DelMsgEntry(*b, message, kBeforeTable);
    if (when & 2) DelMsgEntry(*b, message, kAfterTable);
    b->syncFilters();
}

qint32 MessageHook::GetThunkUserValue(QWidget* window) {
    Block* b = blockOf(window);
    return b ? b->userValue : 0;
}

void MessageHook::SetThunkUserValue(QWidget* window, qint32 value) {
    if (Block* b = blockOf(window)) b->userValue = value;
}

bool MessageHook::CallPreviousProc(QWidget* window, QEvent* event) {
    Block* b = blockOf(window);
    return b && b->interceptor.sendToTarget(event);
}

// An ordinal that already has an entry gets it back before n is looked at, so a different argument
// count has no effect until the callback is released.
qintptr MessageHook::SetCallbackAddress(int n, int ordinal) {
    const QString routine = QStringLiteral("SetCallbackAddress");
    const QString key = QStringLiteral("h%1").arg(ordinal);
    if (callbacks_)
        if (const auto it = callbacks_->find(key); it != callbacks_->end()) return it->second.entry;
    if (n < 0) {
        ReportThunkError(routine, QStringLiteral("Invalid Parameter count"));
        return 0;
    }
    if (callbackHandlers_.find(ordinal) == callbackHandlers_.end()) {
        ReportThunkError(routine, QStringLiteral("Callback address not found."));
        return 0;
    }
    if (!callbacks_) callbacks_ = std::make_unique<std::map<QString, Callback>>();
    Callback c;
    c.ordinal = ordinal;
    c.argumentCount = n;
    c.entry = nextEntry_;
    // Entries are plain numbers that invokeCallback recognises: 0x1000, 0x1060, 0x10C0. The
    // counter does not go back, so an entry kept after its release is not handed to another
    // ordinal.
    nextEntry_ += 0x60;
    callbacks_->emplace(key, c);
    return c.entry;
}

qint32 MessageHook::invokeCallback(qintptr entry, const QVector<qintptr>& arguments) {
    if (!callbacks_) return 0;
    for (const auto& [key, c] : *callbacks_) {
        if (c.entry != entry) continue;
        const auto h = callbackHandlers_.find(c.ordinal);
        if (h == callbackHandlers_.end() || !h->second) return 0;
        QVector<qintptr> args = arguments;
        // The handler gets the count given to SetCallbackAddress: with 4, two arguments are padded
        // with two zeros and six are cut to four.
        args.resize(c.argumentCount);
        return h->second(args);
    }
    return 0;
}

// A registry not yet created and an id missing from an existing one give different errors; the
// hook kind ends in the first of these. Unlike blockOf, this still finds a block whose window has
// ended.
qintptr MessageHook::MapVTableThunk(qintptr id, int kind) {
    const QString routine = QStringLiteral("MapVTableThunk");
    if (kind != kSubclassKind && kind != kHookKind && kind != kCallbackKind) {
        ReportThunkError(routine, QStringLiteral("Invalid thunk type passed"));
        return 0;
    }
    if ((kind == kSubclassKind && !subclasses_) || (kind == kCallbackKind && !callbacks_) ||
        kind == kHookKind) {
        ReportThunkError(routine, QStringLiteral("Thunk hasn't been initialized"));
        return 0;
    }
    const QString key = QStringLiteral("h%1").arg(id);
    if (kind == kSubclassKind) {
        const auto it = subclasses_->find(key);
        if (it != subclasses_->end()) return reinterpret_cast<qintptr>(it->second.get());
    } else {
        const auto it = callbacks_->find(key);
        if (it != callbacks_->end()) return it->second.entry;
    }
    ReportThunkError(routine, QStringLiteral("Thunk type for ID of %1 does not exist").arg(id));
    return 0;
}

// Unknown ids are ignored without an error. The local shared_ptr carries the block past the erase,
// which comes first so that blockOf misses the window at once.
void MessageHook::ReleaseThunk(qintptr id, int kind) {
    const QString key = QStringLiteral("h%1").arg(id);
    if (kind == kSubclassKind && subclasses_) {
        const auto it = subclasses_->find(key);
        if (it == subclasses_->end()) return;
        std::shared_ptr<Block> b = it->second;
        subclasses_->erase(it);
        QObject::disconnect(b->destroyedConnection);
        if (b->releaseFlag == 0) {
            b->releaseFlag = 1;
            // Zero counts make syncFilters switch the filters off, so a detach that has to wait
            // leaves no messages listed.
            b->table(kBeforeTable)[0] = 0;
            b->table(kAfterTable)[0] = 0;
            b->syncFilters();
        }
        // Released from inside its own handling, the block stays alive until that call returns
        // (the call holds it) and then goes with its interceptor; otherwise it goes now.
        if (b->nesting == 0) b->interceptor.detach();
    } else if (kind == kCallbackKind && callbacks_) {
        callbacks_->erase(key);
    }
}

void MessageHook::ReleaseSubclass(QWidget* window) {
    ReleaseThunk(reinterpret_cast<qintptr>(window), kSubclassKind);
}

void MessageHook::ReleaseCallback(int ordinal) {
    ReleaseThunk(ordinal, kCallbackKind);
}

void MessageHook::ReleaseAllSubclasses() {
    if (!subclasses_) return;
    while (!subclasses_->empty()) {
        auto it = std::prev(subclasses_->end());
        std::shared_ptr<Block> b = it->second;
        // A destroyed window leaves the pointer null, so its id is read back from the key: "h4096"
        // gives 4096. ReleaseThunk erases that entry, so the map shrinks each turn and the loop
        // ends.
        const qintptr id =
            b->window ? reinterpret_cast<qintptr>(b->window.data()) : it->first.mid(1).toLongLong();
        if (it->first != QStringLiteral("h%1").arg(id)) {
            subclasses_->erase(it);
            continue;
        }
        ReleaseThunk(id, kSubclassKind);
    }
}

void MessageHook::ReleaseAllCallbacks() {
    if (!callbacks_) return;
    while (!callbacks_->empty())
        ReleaseThunk(std::prev(callbacks_->end())->second.ordinal, kCallbackKind);
}

} // namespace agenda
