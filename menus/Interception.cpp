#include "Interception.h"

#include "CtxMirthane.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

namespace qkmenu {

HookingThunk::HookingThunk(QObject* parent) : QObject(parent) {}

HookingThunk::~HookingThunk() {
    unhook();
}

bool HookingThunk::hook(int hookType, HookingSink* sink) {
    if (sink_ || !sink || !QCoreApplication::instance()) return false;
    hookType_ = hookType;
    sink_ = sink;
    QCoreApplication::instance()->installEventFilter(this);
    return true;
}

bool HookingThunk::unhook() {
    if (!sink_) return false;
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    sink_ = nullptr;
    return true;
}

bool HookingThunk::eventFilter(QObject* watched, QEvent* event) {
    if (!sink_) return false;
    HookCall call{kHookAction, watched, event, false, false};
    sink_->beforeHook(call);
    if (call.handled) return call.result;
    // Nothing further down the hook chain can be called from here; the after-phase follows at
    // once, still before the target sees the event.
    if (sink_) sink_->afterHook(call);
    return false;
}

void MenuHook::beforeHook(HookCall& call) {
    if (call.code != kHookAction) return;
    const QEvent::Type t = call.event->type();
    if (t != QEvent::Show && t != QEvent::Polish) return;
    auto* menu = qobject_cast<QMenu*>(call.watched);
    if (!menu) return;
    // Polished before its window exists: the moment a popup can still become see-through.
    if (t == QEvent::Polish)
        CtxMirthane::popupPolishing(menu);
    else
        CtxMirthane::popupShowing(menu);
}

void MenuHook::afterHook(HookCall& call) {
    MenuGlobals& g = menuGlobals();
    if (!g.activeMenu || !g.hookThunk || call.code != kHookAction) return;
    if (call.event->type() != QEvent::Show) return;
    auto* menu = qobject_cast<QMenu*>(call.watched);
    if (!menu) return;
    g.activeMenu->attachPopup(menu);
}

MenuGlobals& menuGlobals() {
    static thread_local MenuGlobals globals;
    return globals;
}

void ensureMenuHook() {
    MenuGlobals& g = menuGlobals();
    if (g.menuHook && g.hookThunk) return;
    if (!g.menuHook) g.menuHook = std::make_unique<MenuHook>(); // lives as long as the thread
    auto* thunk = new HookingThunk(QCoreApplication::instance());
    if (!thunk->hook(kHookCallWndProc, g.menuHook.get())) {
        delete thunk;
        return;
    }
    g.hookThunk = thunk;
}

} // namespace qkmenu
