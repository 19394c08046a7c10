#pragma once
// The thread's watch over new popup menus. The system creates popup menu windows itself, so the
// control cannot reach them through its host window: a hook sees every event of the thread
// (an application event filter), and the menu hook hands each popup menu that is being shown to
// the control whose menu was prepared last.
//
// The hook has the before/after contract of the old message hooks: its sink is called before the
// event goes on (and may answer it, so nobody else sees it) and after it; both calls come before
// the target object handles the event.

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>

class QEvent;
class QMenu;

namespace qkmenu {

class CtxMirthane;

inline constexpr int kHookCallWndProc = 4; // the only kind of hook the library installs
inline constexpr int kHookAction = 0;

struct HookCall {
    int code = kHookAction;
    QObject* watched = nullptr;
    QEvent* event = nullptr;
    bool handled = false; // before-phase: answer the event here
    bool result = false;  // the answer
};

class HookingSink {
public:
    virtual ~HookingSink() = default;
    virtual void beforeHook(HookCall& call) { (void)call; }
    virtual void afterHook(HookCall& call) { (void)call; }
};

class HookingThunk : public QObject {
    Q_OBJECT
public:
    explicit HookingThunk(QObject* parent = nullptr);
    ~HookingThunk() override;

    // Installs the hook for the whole application; false when one is installed already or there
    // is no application object.
    bool hook(int hookType, HookingSink* sink);
    bool unhook();
    [[nodiscard]] bool isHooked() const { return sink_ != nullptr; }
    [[nodiscard]] int hookType() const { return hookType_; }

    QVariant tag;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HookingSink* sink_ = nullptr;
    int hookType_ = 0;
};

// The sink that hands popup menus to the active control.
class MenuHook : public HookingSink {
public:
    void beforeHook(HookCall& call) override;
    void afterHook(HookCall& call) override;
};

// Per thread: the one hook, the one menu hook, and the control whose menu was prepared last
// (not owned).
struct MenuGlobals {
    QPointer<HookingThunk> hookThunk;
    std::unique_ptr<MenuHook> menuHook;
    QPointer<CtxMirthane> activeMenu;
};

[[nodiscard]] MenuGlobals& menuGlobals();
// Creates the thread's menu hook and installs the hook, once.
void ensureMenuHook();

} // namespace qkmenu
