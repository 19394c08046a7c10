/*
 * Takes over a window's menu bar and popups so that they are measured and drawn through a style of
 * its own. init finds the bar and menus of the host window, initMenu records the items not yet
 * taken over, and measure and draw requests look those records up again. Showing a popup starts a
 * menu loop, in which popups are placed, framed and given a backdrop; hiding the last one ends it.
 * Where document windows exist, the active one's control is asked first and the frame's control
 * acts if there is none or it declines. teardown undoes all this before the style goes away.
 */
#include "CtxMirthane.h"

#include "host/Desktop.h"

#include "Interception.h"
#include "MemDC.h"
#include "MenuStyle.h"
#include "PopupFrame.h"
#include "SystemProbe.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace qkmenu {

namespace {

// Just the corner is mapped and the size carries over: an item of 60 by 20 at (10, 0) in a bar
// whose corner is at (100, 50) on the screen gives (110, 50), still 60 by 20.
QRect globalRect(const QWidget* w, const QRect& r) {
    return QRect(w->mapToGlobal(r.topLeft()), r.size());
}

// The rectangle is in the container's own coordinates, which is why menuSelect passes it through
// globalRect before placePopup uses it. A container that is neither a bar nor a menu gives an
// empty rectangle.
QRect itemRect(const QWidget* container, QAction* action) {
    if (const auto* bar = qobject_cast<const QMenuBar*>(container)) return bar->actionGeometry(action);
    if (const auto* menu = qobject_cast<const QMenu*>(container)) return menu->actionGeometry(action);
    return {};
}

// The visible menu bar or popup whose current item opens this menu; null for a menu popped up
// on its own.
QWidget* openerContainer(const QMenu* menu) {
    QAction* opener = menu->menuAction();
    // An action can sit in several menus at once, so being listed in a container does not prove
    // that it opened this menu; the container's active action decides.
    for (QObject* o : opener->associatedObjects()) {
        if (auto* bar = qobject_cast<QMenuBar*>(o)) {
            if (bar->activeAction() == opener) return bar;
        } else if (auto* parent = qobject_cast<QMenu*>(o)) {
            if (parent != menu && parent->isVisible() && parent->activeAction() == opener) return parent;
        }
    }
    return nullptr;
}

// Null when nothing in the container is visible. drawItem compares its own item with the result to
// tell the painter whether it is the last one.
QAction* lastVisibleAction(const QWidget* container) {
    QAction* last = nullptr;
    for (QAction* a : container->actions()) {
        if (a->isVisible()) last = a;
    }
    return last;
}

// Makes a bar or menu lay out its items afresh, which is how changed item sizes take effect.
// sendEvent delivers before it returns, so the event can live on the stack. Null is accepted
// because guarded pointers to destroyed menus are passed in.
void sendStyleChange(QWidget* w) {
    if (!w) return;
    QEvent ev(QEvent::StyleChange);
    QCoreApplication::sendEvent(w, &ev);
}

// Gives the index of the first entry whose key matches without regard to case, or -1; "#FILE"
// finds "#File".
int findEntry(const QVector<PictureEntry>& entries, const QString& key) {
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].key.compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// The type of the stored value tells the two kinds apart on reading: a byte array holds an icon,
// an image is a bitmap. readPicture relies on this, so the two must change together. A null
// picture gives an invalid value.
QVariant pictureValue(const Picture& pic) {
    if (pic.isNull()) return {};
    if (pic.type == Picture::Icon) {
        // An icon goes as its colour and mask bitmaps in a nested bag.
        host::PropertyBag nested;
        nested.write(QStringLiteral("c"), pic.iconColorBitmap());
        nested.write(QStringLiteral("m"), pic.iconMaskBitmap());
        return nested.toBytes();
    }
    return pic.image;
}

Picture readPicture(const host::PropertyBag& bag, const QString& key) {
    const QVariant v = bag.read(key);
    if (v.typeId() == QMetaType::QByteArray) {
        const host::PropertyBag nested = host::PropertyBag::fromBytes(v.toByteArray());
        // A byte array without a colour bitmap under "c" is not taken for an icon and falls
        // through to the plain picture read.
        if (nested.contains(QStringLiteral("c")))
            return Picture::iconFromBitmaps(nested.readPicture(QStringLiteral("c")),
                                            nested.readPicture(QStringLiteral("m")));
    }
    const QImage img = bag.readPicture(key);
    return img.isNull() ? Picture{} : Picture::fromBitmap(img);
}

} // namespace

namespace {
// Every control of the thread, to find the one a window hosts without walking widget trees
// (which may be half torn down while a window closes).
QVector<CtxMirthane*>& liveControls() {
    static thread_local QVector<CtxMirthane*> controls;
    return controls;
}
} // namespace

// Construction attaches to no window. That waits for initProperties or readProperties, which call
// init once the settings are known.
CtxMirthane::CtxMirthane(QWidget* parent) : QWidget(parent), style_(std::make_unique<MenuStyle>(this)) {
    ensureMenuHook();
    liveControls().append(this);
    resize(32, 32);
}

CtxMirthane::~CtxMirthane() {
    teardown();
    liveControls().removeOne(this);
    // teardown returns early on a control that is not attached, so the shared pointer is checked
    // here as well; otherwise it could outlive the control.
    if (menuGlobals().activeMenu == this) menuGlobals().activeMenu = nullptr;
}

host::OleFont CtxMirthane::defaultFont() {
    return host::OleFont{QStringLiteral("Tahoma"), 8.25};
}

// The setters report through here. While readProperties holds loading_ set, restored values are
// not announced as edits.
void CtxMirthane::designChanged(const QString& name) {
    if (!loading_) emit propertyChanged(name);
}

// The look number, like the bitmap size and the font choice, is an input of computeLook, so the
// member is set first, then initLook runs, and the change is announced last, when the new look is
// in place.
void CtxMirthane::setMenuLook(int look) {
    menuLook_ = look;
    initLook();
    designChanged(QStringLiteral("MenuLook"));
}

// The flag is no input of the look; drawItem reads it at each draw, so nothing is recomputed here.
void CtxMirthane::setSelectDisabled(bool on) {
    selectDisabled_ = on;
    designChanged({});
}

void CtxMirthane::setBitmapSize(int size) {
    bitmapSize_ = size;
    initLook();
    designChanged({});
}

void CtxMirthane::setUseSystemFont(bool on) {
    useSystemFont_ = on;
    initLook();
    designChanged({});
}

void CtxMirthane::setControlFont(const host::OleFont& src) {
    // One attribute at a time: each one that changes is a change of the font object.
    auto take = [this](auto& field, const auto& value) {
        if (field == value) return;
        field = value;
        initLook();
    };
    take(font_.bold, src.bold);
    take(font_.charset, src.charset);
    take(font_.italic, src.italic);
    take(font_.name, src.name);
    take(font_.size, src.size);
    take(font_.strikethrough, src.strikethrough);
    take(font_.underline, src.underline);
    take(font_.weight, src.weight);
    // Runs even when no attribute differed, so a call always ends with the look computed from the
    // current font settings.
    initLook();
    designChanged({});
}

void CtxMirthane::setBitmap(const QAction* menuControl, const Picture& pic, host::OleColor maskColor) {
    setBitmapByCaption(menuKey(menuControl), pic, maskColor);
}

// A key is held once. Setting "Open" stores "#Open"; setting "OPEN" later removes that entry and
// appends the new one at the end. A null picture just removes the entry.
void CtxMirthane::setBitmapByCaption(const QString& key, const Picture& pic, host::OleColor maskColor) {
    const QString entryKey = QLatin1Char('#') + key;
    const int at = findEntry(bitmaps_, entryKey);
    if (at >= 0) bitmaps_.removeAt(at);
    if (!pic.isNull()) bitmaps_.append(PictureEntry{pic, maskColor, entryKey});
    designChanged({});
}

// Before init has stored a host window, the search starts from the window the control sits in.
QList<QAction*> CtxMirthane::getMenuControls() const {
    return menuControls(hostWnd_ ? hostWnd_.data() : containerWindow());
}

// Entries are taken as given, so their keys must already carry the leading '#' that
// setBitmapByCaption adds by itself, or bitmapByCaption will not find them. Repeated keys are not
// removed; lookups use the first.
void CtxMirthane::putBitmaps(const QVector<PictureEntry>& entries) {
    bitmaps_ = entries;
    designChanged({});
}

// ---- design ---------------------------------------------------------------------------------

void CtxMirthane::initProperties(const host::Ambient& ambient) {
    userMode_ = ambient.userMode;
    // On a new control the setters run with no menu bar known, so they compute the look without
    // touching a menu. init comes last and attaches with the finished values.
    setSelectDisabled(true);
    setBitmapSize(16);
    setUseSystemFont(true);
    setControlFont(defaultFont());
    init(containerWindow());
}

void CtxMirthane::readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) {
    userMode_ = ambient.userMode;
    loading_ = true;
    setSelectDisabled(bag.readBool(QStringLiteral("SelectDisabled"), true));
    setBitmapSize(bag.readInt(QStringLiteral("BitmapSize"), 16));
    // Assigned directly and not through setMenuLook; the font setters further down run initLook,
    // which picks the value up.
    menuLook_ = bag.readInt(QStringLiteral("MenuLook"), MenuXP);
    const int count = bag.readInt(QStringLiteral("BmpCount"), 0);
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        PictureEntry e;
        e.picture = readPicture(bag, QStringLiteral("Bmp:") + n);
        e.maskColor = bag.readColor(QStringLiteral("Mask:") + n, 0);
        // An entry saved without a key is named after its position, so the second one becomes
        // "#2".
        e.key = bag.readString(QStringLiteral("Key:") + n, QLatin1Char('#') + n);
        if (findEntry(bitmaps_, e.key) >= 0) continue; // a key is held once: the first one wins
        bitmaps_.append(e);
    }
    setUseSystemFont(bag.readBool(QStringLiteral("UseSystemFont"), true));
    setControlFont(bag.readFont(QStringLiteral("Font"), defaultFont()));
    loading_ = false;
    init(containerWindow());
}

// Entries are numbered from 1, as the loop in readProperties expects. The default key given for a
// position, such as "#2" for the second, is the one reading falls back to, so both places must
// stay in step.
void CtxMirthane::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("SelectDisabled"), selectDisabled_, true);
    bag.write(QStringLiteral("BitmapSize"), bitmapSize_, 16);
    bag.write(QStringLiteral("BmpCount"), int(bitmaps_.size()), QVariant());
    bag.write(QStringLiteral("MenuLook"), menuLook_, 0);
    for (int i = 1; i <= bitmaps_.size(); ++i) {
        const PictureEntry& e = bitmaps_.at(i - 1);
        const QString n = QString::number(i);
        bag.write(QStringLiteral("Bmp:") + n, pictureValue(e.picture), QVariant());
        bag.write(QStringLiteral("Mask:") + n, qlonglong(e.maskColor), qlonglong(0));
        bag.write(QStringLiteral("Key:") + n, e.key, QString(QLatin1Char('#') + n));
    }
    bag.write(QStringLiteral("UseSystemFont"), useSystemFont_, true);
    // A font object is always stored, whatever it holds.
    bag.write(QStringLiteral("Font"), QVariant::fromValue(font_), QVariant());
}

// In user mode the control stays hidden whatever the host asks for; it can show itself only at
// design time.
void CtxMirthane::setVisible(bool visible) {
    QWidget::setVisible(visible && !userMode_);
}

void CtxMirthane::paintEvent(QPaintEvent* event) {
    (void)event;
    // The designer's picture: a small menu with its margin band and a highlighted item.
    QPainter p(this);
    host::gdiBegin(p);
    const int w = width(), h = height();
    host::gdiFillRect(p, {0, 0, w, h}, host::toQColor(host::systemColorRgb(host::ButtonFace)));
    const QColor white(Qt::white);
    host::gdiRectangle(p, {3, 3, w - 3, h - 3}, host::toQColor(host::rgbOle(49, 105, 198)), &white);
    host::gdiFillRect(p, {4, 4, 10, h - 4}, host::toQColor(host::rgbOle(198, 211, 239)));
    const QColor sel = host::toQColor(host::rgbOle(255, 238, 194));
    host::gdiRectangle(p, {5, h / 2 - 4, w - 5, h / 2 + 3}, host::toQColor(host::rgbOle(49, 105, 198)), &sel);
    // At a height of 32 the three item lines fall at y 8, 15 and 23; the middle one lies inside
    // the highlight, which runs from 12 to 19.
    for (int y : {8, h / 2 - 1, h - 9})
        host::gdiFillRect(p, {12, y, w - 8, y + 1}, QColor(Qt::black));
}

// Holds the control to the square that initLook also sets. The inner resize leads back here once
// more, but then both sides match and it stops.
void CtxMirthane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int side = 32 + look_.edgeWidth;
    if (width() != side || height() != side) resize(side, side);
}

// ---- hosting ---------------------------------------------------------------------------------

QWidget* CtxMirthane::containerWindow() const {
    // The walk ends at a top-level window or at the widget directly inside a document subwindow.
    // The latter is also what activeChild returns for that subwindow, and so instanceOn can lead
    // from the frame's control to the document's. Without a parent the result is null and init
    // does nothing.
    QWidget* w = parentWidget();
    while (w && !w->isWindow() && !qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        w = w->parentWidget();
    return w;
}

void CtxMirthane::init(QWidget* hostWindow) {
    if (!hostWindow) return;
    // A repeated init starts with new interceptors, and the ones from the earlier call are
    // destroyed here.
    subclassHost_ = std::make_unique<host::EventInterceptor>();
    subclassBar_ = std::make_unique<host::EventInterceptor>();
    hostWnd_ = hostWindow;
    menuBar_ = findMenuBar(hostWindow);
    // Has to follow the assignment of menuBar_, since it records the bar's items, and to precede
    // the dressing below, since dressMenu turns the look's frame width into margins.
    initLook();
    subclassHost_->attach(hostWindow, this);
    subclassHost_->addBefore({QEvent::ChildAdded, QEvent::PaletteChange, QEvent::ApplicationPaletteChange});
    mdiArea_ = hostWindow->findChild<QMdiArea*>();
    if (menuBar_) dressMenuBar(menuBar_);
    for (QMenu* m : ownedMenus(hostWindow))
        dressMenu(m);
    attached_ = true;
    // Cuts the link to an earlier host, so that the end of that window cannot tear the control
    // down after it has moved to another.
    disconnect(hostDestroyed_);
    hostDestroyed_ = connect(hostWindow, &QObject::destroyed, this, [this] { teardown(); });
}

// Only attached controls count. teardown clears attached_ before anything else, so a control being
// taken apart is no longer found and gets no more menu messages.
CtxMirthane* CtxMirthane::instanceOn(const QWidget* window) {
    if (!window) return nullptr;
    for (CtxMirthane* c : liveControls()) {
        if (c->hostWnd_ == window && c->attached_) return c;
    }
    return nullptr;
}

// 0 means that the window has no attached control and the caller must do the work itself.
// initMenuMsg answers 1 for every code, unknown ones included, so 1 tells that a control is there,
// not that anything was changed.
int CtxMirthane::sendInitMenuMsg(QWidget* window, int code, QObject* param) {
    CtxMirthane* c = instanceOn(window);
    return c ? c->initMenuMsg(code, param) : 0;
}

int CtxMirthane::initMenuMsg(int code, QObject* param) {
    switch (code) {
    case InitPopup:
        initMenu(qobject_cast<QWidget*>(param), false);
        break;
    case InitMenuBar:
        initMenu(qobject_cast<QWidget*>(param), true);
        break;
    case EndMenuLoop:
        inMenuLoop_ = false;
        break;
    case StartMenuLoop:
        inMenuLoop_ = true;
        // enterMenuLoop passes the frame window's bar. The document's control needs it to
        // recognise popups dropped from that bar in placePopup and to shape their frames in
        // popupImage.
        menuBar_ = qobject_cast<QMenuBar*>(param);
        break;
    case FrameWindow:
        frameWnd_ = qobject_cast<QWidget*>(param);
        break;
    default:
        break;
    }
    return 1;
}

QWidget* CtxMirthane::activeChild() const {
    // The document area may be made after the control attached.
    if (!mdiArea_ && hostWnd_) mdiArea_ = hostWnd_->findChild<QMdiArea*>();
    if (!mdiArea_) return nullptr;
    QMdiSubWindow* sub = mdiArea_->activeSubWindow();
    // While the application's window is not the active one there may be no active subwindow; the
    // current one still names the document in use.
    if (!sub) sub = mdiArea_->currentSubWindow();
    return sub ? sub->widget() : nullptr;
}

// New items of a menu are recorded either here or by the active document's control, so both counts
// are added, without counting this control twice. Callers compare the sum around initMenu: a rise
// from 12 to 15 means three items that the menu has not yet measured in their new form.
int CtxMirthane::itemsTaken() const {
    const CtxMirthane* child = instanceOn(activeChild());
    return items_.count() + (child && child != this ? child->items_.count() : 0);
}

CtxMirthane* CtxMirthane::ownerOf(const QMenu* menu) {
    return instanceOn(menuOwnerWindow(menu));
}

// Catches menus that did not exist when init dressed the window; dressMenu ignores those it
// already knows.
void CtxMirthane::popupPolishing(QMenu* menu) {
    CtxMirthane* owner = ownerOf(menu);
    if (owner && owner->attached_) owner->dressMenu(menu);
}

void CtxMirthane::popupShowing(QMenu* menu) {
    CtxMirthane* owner = ownerOf(menu);
    if (!owner || !owner->attached_) return;
    if (owner->prepared_.contains(menu)) return; // prepared through its own signals
    // The menu's aboutToShow did not reach this control, so its work is done now. The resize
    // follows because the present size was worked out before the items were taken over.
    owner->dressMenu(menu);
    owner->menuAboutToShow(menu);
    menu->resize(menu->sizeHint());
}

void CtxMirthane::dressMenuBar(QMenuBar* bar) {
    bar->setStyle(style_.get());
    // The interceptor and the hovered connection may still serve an earlier bar, or this same one
    // from an earlier call. Without dropping them first, one hover could run menuSelect twice.
    subclassBar_->detach();
    subclassBar_->attach(bar, this);
    subclassBar_->addBefore({QEvent::ActionAdded, QEvent::ActionChanged});
    disconnect(barHovered_);
    barHovered_ = connect(bar, &QMenuBar::hovered, this, [this, bar](QAction* a) { menuSelect(bar, a); });
    for (QAction* a : bar->actions()) {
        if (a->menu()) dressMenu(a->menu());
    }
    sendStyleChange(bar);
}

void CtxMirthane::dressMenu(QMenu* menu) {
    if (!menu) return;
    // A second dressing would double the signal connections, so known menus are left alone. The
    // pointers are guarded: that of a destroyed menu reads null, so a new menu at the same address
    // is not mistaken for it. As the menu is listed before its submenus are visited, menus that
    // contain each other cannot recurse forever.
    for (const QPointer<QMenu>& d : dressed_) {
        if (d == menu) return;
    }
    dressed_.append(menu);
    // Window flags and translucency have to be settled before the native window exists, so a menu
    // that already has one keeps what it has.
    if (!menu->testAttribute(Qt::WA_WState_Created)) {
        // The popup draws its own shadow: no shadow of the window system, a see-through window.
        // Without a compositing desktop the clear parts of such a window show black: the popup
        // stays opaque and lays its shadow over a picture of what lies behind it (see placePopup).
        menu->setWindowFlag(Qt::NoDropShadowWindowHint, true);
        menu->setAttribute(Qt::WA_TranslucentBackground, host::desktopComposites());
    }
    // With a frame width of 3 the margins are 1 left, 2 top, 5 right and 4 bottom; the right and
    // bottom sides are the ones that grow with the frame.
    const int f = look_.frameWidth;
    menu->setContentsMargins(1, 2, 2 * f - 1, 2 * f - 2);
    menu->setStyle(style_.get());
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuAboutToShow(menu); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        prepared_.remove(menu);
        menuHidden();
    });
    connect(menu, &QMenu::hovered, this, [this, menu](QAction* a) { menuSelect(menu, a); });
    for (QAction* a : menu->actions()) {
        if (a->menu()) dressMenu(a->menu());
    }
}

void CtxMirthane::menuAboutToShow(QMenu* menu) {
    if (!attached_) return;
    prepared_.insert(menu);
    // The first popup starts the loop and submenus opened from it find the flag set. This must
    // come before the popup is attached, because attachPopup does nothing outside the loop.
    if (!loopStarted_) {
        loopStarted_ = true;
        enterMenuLoop();
    }
    QWidget* container = openerContainer(menu);
    menuSelect(container, container ? menu->menuAction() : nullptr);
    // For a menu popped up on its own menuSelect has just set selSubMenu_ to null, so the menu is
    // recorded here.
    if (!container) selSubMenu_ = menu;
    const int before = itemsTaken();
    initMenu(menu, false);
    for (QAction* a : menu->actions()) {
        if (a->menu()) dressMenu(a->menu());
    }
    if (itemsTaken() != before) sendStyleChange(menu);
    if (auto* bar = qobject_cast<QMenuBar*>(container)) bar->update();
}

void CtxMirthane::menuHidden() {
    // Deferred because aboutToHide arrives while the menu is still visible, and because moving
    // along the bar hides one popup just before the next one shows. Looking once events have been
    // handled ends the loop only if no known popup is left open.
    QTimer::singleShot(0, this, [this] {
        if (menuBar_) menuBar_->update();
        for (const QPointer<QMenu>& d : dressed_) {
            if (d && d->isVisible()) return;
        }
        for (const auto& [menu, entry] : popups_) {
            if (entry.menu && entry.menu->isVisible()) return;
        }
        if (!loopStarted_) return;
        loopStarted_ = false;
        exitMenuLoop();
    });
}

// One control holds the loop. If the active document's window has one, it gets the loop together
// with the frame's bar and window, and inMenuLoop_ stays unset here; exitMenuLoop sends the end
// the same way.
void CtxMirthane::enterMenuLoop() {
    if (QWidget* child = activeChild()) {
        if (sendInitMenuMsg(child, StartMenuLoop, menuBar_) == 1) {
            sendInitMenuMsg(child, FrameWindow, hostWnd_);
            return;
        }
    }
    inMenuLoop_ = true;
}

void CtxMirthane::exitMenuLoop() {
    if (QWidget* child = activeChild()) {
        if (sendInitMenuMsg(child, EndMenuLoop, nullptr) == 1) return;
    }
    inMenuLoop_ = false;
}

void CtxMirthane::menuSelect(QWidget* container, QAction* action) {
    // Holds the menu that the item opens, or the container itself when the item opens none.
    // popupImage uses it to tell which bar item a popup hangs from.
    selSubMenu_ = action && action->menu() ? static_cast<QWidget*>(action->menu()) : container;
    if (!container || !action) {
        selMenu_ = nullptr;
    } else {
        selItemRect_ = globalRect(container, itemRect(container, action));
        selRightJustify_ = (itemType(action) & MFT_RIGHTJUSTIFY) != 0;
        selMenu_ = container;
    }
    // The active document window's control records the selection too.
    if (CtxMirthane* child = instanceOn(activeChild())) child->menuSelect(container, action);
}

void CtxMirthane::attachPopup(QMenu* menu) {
    // A control that has handed the loop to the active document's control leaves the popup to that
    // one, so the two do not both restyle and move it.
    if (!inMenuLoop_ || !menu) return;
    if (popups_.find(menu) == popups_.end()) {
        PopupEntry entry;
        entry.menu = menu;
        entry.interceptor = std::make_unique<host::EventInterceptor>();
        entry.interceptor->attach(menu, this);
        entry.interceptor->addBefore({QEvent::Show, QEvent::Hide});
        popups_.emplace(menu, std::move(entry));
        connect(menu, &QObject::destroyed, this, [this, menu] {
            popups_.erase(menu);
            popupImages_.remove(menu);
            popupBackdrops_.remove(menu);
        });
    }
    // Restyle: a flat frame drawn by this control, its sizes measured by it.
    const int f = look_.frameWidth;
    menu->setContentsMargins(1, 2, 2 * f - 1, 2 * f - 2);
    if (menu->style() != style_.get()) {
        // Another control's menu (a frame's, dressed by the active document's control) is given
        // back to its own control when this one ends.
        menu->setStyle(style_.get());
        if (!borrowed_.contains(menu)) borrowed_.append(menu);
    }
    menu->resize(menu->sizeHint());
}

void CtxMirthane::placePopup(QMenu* menu) {
    int x = menu->x();
    int y = menu->y();
    if (selMenu_) {
        const int h = menu->height();
        const int itemBottom = selItemRect_.top() + selItemRect_.height();
        // A bar item at top 20 and 22 high ends at 42, so a popup offered at y 42 goes to 41. One
        // offered at 41 or less counts as opened upward: with the item's top at 700 and a popup
        // height of 100 it goes to 604 and reaches four rows into the item.
        if (selMenu_ == menuBar_) {
            // Dropped from the bar: the frame's top row lies on the bar item's bottom row.
            if (y > itemBottom - 1)
                y = itemBottom - 1;
            else
                y = selItemRect_.top() - (h - 4);
            if (selRightJustify_) x += 5;
        } else {
            // A submenu starts level with its item if it fits, else it is pushed up against the
            // screen's bottom. On a screen 768 high, a submenu of 200 stays at 300 for an item
            // there, but goes to 568 for an item at 600.
            const int screenHeight = SystemProbe::current().screenHeight;
            if (selItemRect_.top() + h < screenHeight)
                y = selItemRect_.top();
            else
                y = screenHeight - h;
            if (selRightJustify_) x += 3;
        }
        if (y < 0) y = 0;
        menu->move(x, y);
    }
    // Recorded even when the popup was not moved, since captureBackdrop and popupImage both work
    // from this position.
    popupPos_ = QPoint(x, y);
}

void CtxMirthane::captureBackdrop(QMenu* menu) {
    popupBackdrops_.remove(menu);
    if (menu->testAttribute(Qt::WA_TranslucentBackground)) return;
    // Taken before the popup is on the screen: what its shadow and clear corners fall on.
    if (QScreen* screen = menu->screen()) {
        const QPixmap behind =
            screen->grabWindow(0, popupPos_.x(), popupPos_.y(), menu->width(), menu->height());
        // A grab of another size, as near a screen edge or on a scaled screen, would not line up
        // with the popup, so it is dropped and popupBackdrop then returns a null pixmap.
        if (behind.size() == menu->size()) popupBackdrops_.insert(menu, behind);
    }
}

QPixmap CtxMirthane::popupBackdrop(const QMenu* menu) const {
    return popupBackdrops_.value(menu);
}

void CtxMirthane::detachPopup(QMenu* menu) {
    // The restyled popup keeps its style and margins for its next showing.
    popupImages_.remove(menu);
    popupBackdrops_.remove(menu);
    popups_.erase(menu);
}

// Having this control's style is itself the mark of a dressed popup, which covers borrowed menus
// as well.
bool CtxMirthane::dressesPopup(const QMenu* menu) const {
    return menu && menu->style() == style_.get();
}

QImage CtxMirthane::popupImage(QMenu* menu) {
    // The image is reused while the size stays the same. detachPopup drops it on hiding, so a
    // popup opened again elsewhere gets a frame that fits its new place.
    const auto cached = popupImages_.constFind(menu);
    if (cached != popupImages_.constEnd() && cached->size() == menu->size()) return *cached;
    PopupFrameInput in;
    in.width = menu->width();
    in.height = menu->height();
    auto* sub = qobject_cast<QMenu*>(selSubMenu_.data());
    // Only a popup hanging from the bar's active item gets a bar item width and an opening side;
    // otherwise the input keeps its defaults for these.
    if (menuBar_ && sub) {
        for (QAction* a : menuBar_->actions()) {
            if (menuBar_->activeAction() != a || a->menu() != sub) continue;
            const QRect bar = globalRect(menuBar_, menuBar_->actionGeometry(a));
            QAction* first = nullptr;
            QAction* last = nullptr;
            for (QAction* item : sub->actions()) {
                if (!item->isVisible()) continue;
                if (!first) first = item;
                last = item;
            }
            if (!first) break;
            const QRect firstRect = sub->actionGeometry(first);
            const QRect lastRect = sub->actionGeometry(last);
            const int itemsHeight = lastRect.top() + lastRect.height() - firstRect.top();
            in.barItemWidth = bar.width();
            in.rightJustify = selRightJustify_;
            // With a bar item at top 20 and 22 high, a frame width of 3 and a screen of 768, items
            // 720 high still open below, as 20 + 22 + 720 + 6 is 768. One row more makes it open
            // above.
            if (bar.top() + bar.height() + itemsHeight + 2 * look_.frameWidth <=
                SystemProbe::current().screenHeight) {
                in.opening = PopupFrameInput::Below;
            } else {
                in.opening = PopupFrameInput::Above;
                // Placed upward the frame's bottom row lies on the bar item's top row: the last item
                // ends exactly there.
                in.reachesBar = popupPos_.y() + lastRect.top() + lastRect.height() >= bar.top();
            }
            break;
        }
    }
    const QImage image = buildPopupImage(look_, in);
    popupImages_.insert(menu, image);
    return image;
}

void CtxMirthane::beforeEvent(host::InterceptedEvent& e) {
    // Undoing the styles and records in teardown can itself raise events; attached_ is already
    // false by then, so they are ignored.
    if (!attached_) return;
    const QEvent::Type t = e.event->type();
    if (e.target == hostWnd_) {
        if (t == QEvent::ChildAdded && !hostCheckPending_) {
            // A window gets many children while it is built: look once it is done.
            hostCheckPending_ = true;
            QTimer::singleShot(0, this, [this] {
                hostCheckPending_ = false;
                checkMenuBar();
            });
        } else if (t == QEvent::PaletteChange || t == QEvent::ApplicationPaletteChange) {
            initLook();
        }
        return;
    }
    if (e.target == menuBar_) {
        if ((t == QEvent::ActionAdded || t == QEvent::ActionChanged) && !barCheckPending_) {
            // Items added to the bar, or changed by the host, are taken over again once the host
            // is done changing them.
            barCheckPending_ = true;
            QTimer::singleShot(0, this, [this] {
                barCheckPending_ = false;
                // The bar may have been destroyed or the control torn down between the event and
                // this delayed call.
                if (!menuBar_ || !attached_) return;
                // Items that the active document window's control took over are measured by it:
                // the bar is laid out again for them too, or it keeps the widths it gave them
                // before they were taken over.
                const int before = itemsTaken();
                initMenu(menuBar_, true);
                for (QAction* a : menuBar_->actions()) {
                    if (a->menu()) dressMenu(a->menu());
                }
                if (itemsTaken() != before) sendStyleChange(menuBar_);
            });
        }
        return;
    }
    auto* menu = qobject_cast<QMenu*>(e.target);
    if (!menu) return;
    if (t == QEvent::Show) {
        // The order matters: captureBackdrop grabs the screen at the position that placePopup
        // records.
        placePopup(menu);
        captureBackdrop(menu);
    } else if (t == QEvent::Hide)
        detachPopup(menu);
}

void CtxMirthane::checkMenuBar() {
    if (!attached_ || !hostWnd_) return;
    QMenuBar* bar = findMenuBar(hostWnd_);
    if (bar != menuBar_) {
        // A menu bar that arrives later is taken over; one that replaces the bar gives back
        // every item taken over so far first.
        if (menuBar_) restoreMenu(nullptr);
        menuBar_ = bar;
        if (bar) {
            // Items are recorded before the bar is dressed, so that the layout dressMenuBar sets
            // off can already measure them from their records.
            initMenu(bar, true);
            dressMenuBar(bar);
        }
    }
    for (QMenu* m : ownedMenus(hostWnd_))
        dressMenu(m);
}

void CtxMirthane::relayoutMenus() {
    sendStyleChange(menuBar_);
    for (const QPointer<QMenu>& d : dressed_)
        sendStyleChange(d);
}

void CtxMirthane::initLook() {
    // The look comes first because measuring uses its item height; the bar's items and the new
    // layout of the menus then work from the fresh values.
    computeLook(look_, menuLook_, bitmapSize_, useSystemFont_ ? MemDC::systemMenuFont() : font_);
    if (menuBar_) initMenu(menuBar_, true);
    relayoutMenus();
    const int side = 32 + look_.edgeWidth;
    resize(side, side);
    update();
}

void CtxMirthane::initMenu(QWidget* menu, bool menuBar) {
    if (menu) {
        if (QWidget* child = activeChild()) {
            const int code = (menuBar && menu == menuBar_) ? InitMenuBar : InitPopup;
            // If the active document's control takes the message, it records the items and nothing
            // is recorded here, so an item is not taken over by both.
            if (sendInitMenuMsg(child, code, menu) == 1) return;
        }
        // Keeps repeated calls for the same menu from connecting to its destroyed signal again and
        // again.
        if (!markedMenus_.contains(menu)) {
            markedMenus_.insert(menu);
            connect(menu, &QObject::destroyed, this, [this, menu] {
                OwnerDrawRegistry::forgetMenu(menu);
                markedMenus_.remove(menu);
            });
        }
        for (QAction* a : menu->actions()) {
            if (OwnerDrawRegistry::isOwnerDrawn(menu, a)) continue;
            // The position returned by add becomes the item's data in the registry. measureItem
            // and drawItem use it to fetch the record and treat 0 or less as an item not taken
            // over.
            const int pos = items_.add(MenuItemRecord{menu, itemCaption(a), itemType(a), menuBar, a});
            OwnerDrawRegistry::mark(menu, a, pos);
        }
    }
    menuGlobals().activeMenu = this;
}

void CtxMirthane::restoreMenu(QWidget* menu) {
    // Positions count from 1. Removing a record moves the next one into its place, so pos advances
    // only past records that stay. A null menu matches every record and empties the list.
    int pos = 1;
    while (pos <= items_.count()) {
        MenuItemRecord rec;
        items_.get(pos, rec);
        if (menu && rec.menu != menu) {
            ++pos;
            continue;
        }
        if (rec.menu && rec.action) OwnerDrawRegistry::unmark(rec.menu, rec.action);
        items_.removeAt(pos);
    }
}

// Goes down through the active document windows first, since their controls record items in the
// frame's menus as well. Only when none of them knows the item is this control's own list tried.
bool CtxMirthane::dispatchMeasure(MeasureRequest& req) {
    if (CtxMirthane* child = instanceOn(activeChild())) {
        if (child->dispatchMeasure(req)) return true;
    }
    return measureItem(req);
}

bool CtxMirthane::dispatchDraw(DrawRequest& req) {
    if (CtxMirthane* child = instanceOn(activeChild())) {
        if (child->dispatchDraw(req)) return true;
    }
    return drawItem(req);
}

bool CtxMirthane::measureItem(MeasureRequest& req) {
    MenuItemRecord rec;
    const int itemId = OwnerDrawRegistry::itemData(req.container, req.action);
    // The position alone is not enough: the record must also name this very action and its menu
    // must still exist, or sizes of another item could be returned.
    if (itemId > 0 && items_.get(itemId, rec) && rec.action == req.action && rec.menu) {
        const host::OleFont f = useSystemFont_ ? MemDC::systemMenuFont() : font_;
        const ItemSize s = qkmenu::measureItem(rec.caption, rec.type, rec.menuBar, look_.itemHeight, f);
        req.width = s.width;
        req.height = s.height;
        return true;
    }
    // An item not found here gets a width of 50 and keeps the height the caller put in; false
    // sends dispatchMeasure on to the next control.
    req.width = 50;
    return false;
}

// The text is matched against captions without their shortcut part after the tab. The first
// control with that caption decides, even if it has no picture. The result points into bitmaps_
// and holds only until that list changes.
const PictureEntry* CtxMirthane::bitmapByCaption(const QString& text) const {
    for (QAction* a : getMenuControls()) {
        if (menuControlCaption(a).section(QLatin1Char('\t'), 0, 0) != text) continue;
        const int at = findEntry(bitmaps_, QLatin1Char('#') + menuKey(a));
        return at >= 0 ? &bitmaps_[at] : nullptr;
    }
    return nullptr;
}

bool CtxMirthane::drawItem(DrawRequest& req) {
    MenuItemRecord rec;
    const int itemId = OwnerDrawRegistry::itemData(req.container, req.action);
    if (itemId <= 0 || !items_.get(itemId, rec)) return false;
    if (rec.action != req.action || rec.menu != req.container || !req.painter) return false;

    const QRect& r = req.rect;
    MemDC dc;
    dc.init(r.width() + 3, r.height() + 1);
    dc.setFont(itemFont(useSystemFont_, font_));
    // Shifts the origin so that painting can use the container's coordinates: for an item at (40,
    // 22) that point lands on (0, 0) of the bitmap. It is set back to zero before the copy, which
    // reads from the bitmap's own corner.
    dc.setViewportOrigin(QPoint(-r.left(), -r.top()));
    dc.setBackStyle(MemDC::Transparent);

    ItemPaintInput in;
    in.rc = host::WinRect::fromQRect(r);
    in.caption = rec.caption;
    in.type = rec.type;
    in.state = itemState(req.container, req.action);
    in.selected = req.selected;
    in.hot = req.hot;
    in.lastItem = lastVisibleAction(req.container) == req.action;
    in.menuLook = menuLook_;
    in.bitmapSize = bitmapSize_;
    in.selectDisabled = selectDisabled_;
    in.look = &look_;
    if (rec.menuBar) {
        paintBarItem(dc, in);
    } else {
        const QString text0 = rec.caption.section(QLatin1Char('\t'), 0, 0);
        if (!(rec.type & MFT_SEPARATOR) && !text0.isEmpty()) in.picture = bitmapByCaption(text0);
        paintPopupItem(dc, in);
    }
    dc.setViewportOrigin({});
    dc.bitBlt(*req.painter, r.left(), r.top(), r.width(), r.height());
    if (rec.menuBar && req.selected) {
        req.painter->save();
        // The shadow of an open bar item falls outside the item's rectangle, so clipping to that
        // rectangle would cut it off; save and restore keep the change from the caller.
        req.painter->setClipping(false);
        paintBarShadow(*req.painter, in.rc, look_.plainLook);
        req.painter->restore();
    }
    return true;
}

void CtxMirthane::teardown() {
    if (!attached_) return;
    // Cleared first so that a second call, such as the destructor's after the host window has
    // gone, does nothing, and so that instanceOn no longer offers this control as an owner below.
    attached_ = false;
    restoreMenu(nullptr);
    popups_.clear();
    bitmaps_.clear();
    popupImages_.clear();
    popupBackdrops_.clear();
    subclassHost_.reset();
    subclassBar_.reset();
    // The menus go back to the application's style before this control's style goes away.
    if (menuBar_ && menuBar_->style() == style_.get()) menuBar_->setStyle(nullptr);
    for (const QPointer<QMenu>& d : dressed_ + borrowed_) {
        // Menus that have been given another style in the meantime are not touched.
        if (!d || d->style() != style_.get()) continue;
        CtxMirthane* owner = ownerOf(d);
        // A menu borrowed from the frame returns to the style of the frame's control if that is
        // still attached; otherwise null puts it back on the application's style.
        d->setStyle(owner && owner != this && owner->attached_ ? owner->style_.get() : nullptr);
    }
    dressed_.clear();
    borrowed_.clear();
    inMenuLoop_ = false;
    loopStarted_ = false;
    menuGlobals().activeMenu = nullptr;
}

// The factory yields a control that is not attached yet; the host still has to call initProperties
// or readProperties on it.
void registerControl(host::ControlRegistry& registry) {
    registry.registerClass(QString::fromLatin1(CtxMirthane::kProgId),
                           [](QWidget* parent) -> QWidget* { return new CtxMirthane(parent); });
}

} // namespace qkmenu
