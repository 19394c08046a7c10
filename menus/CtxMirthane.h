#pragma once
// ctxMirthane: the control that draws every menu of the window hosting it - the menu bar, its
// drop-downs and sub-menus, the popup menus the window owns (also when other windows pop them
// up) and, on an MDI frame, the menus while a document window is active - in one of two looks,
// with pictures by menu name, flat popup frames and soft shadows. It is invisible at run time;
// placing it on a window is enough, the window calls none of its members.
//
// How the old message plumbing maps here:
//  - the host window, its menu bar and each dressed popup are intercepted with the hosting
//    layer's event interceptors (before-phase only);
//  - the host's menu messages are the menus' own signals: a popup about to show starts the menu
//    loop, records the selection that opened it and converts its items; hiding the last one ends
//    the loop;
//  - the per-thread popup hook (an application event filter) hands each popup being shown to the
//    control that prepared a menu last;
//  - measuring and painting come through the style the control gives its menus (MenuStyle);
//  - the frame/child protocol message is a direct call on the other window's control that answers
//    1, or 0 when that window hosts no control.

#include "ItemPainter.h"
#include "MenuItems.h"
#include "MenuLook.h"
#include "Picture.h"
#include "menus/QkMenuExport.h"

#include "host/ControlHost.h"
#include "host/EventInterceptor.h"

#include <QHash>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QVector>
#include <QWidget>
#include <map>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QMdiArea;
class QPainter;

namespace qkmenu {

class MenuStyle;

struct MeasureRequest {
    QWidget* container = nullptr; // menu bar or popup menu
    QAction* action = nullptr;
    int width = 0;
    int height = 0;
};

struct DrawRequest {
    QWidget* container = nullptr;
    QAction* action = nullptr;
    QRect rect;
    bool selected = false;
    bool hot = false;
    QPainter* painter = nullptr;
};

// Codes of the frame/child protocol message.
enum InitMenuMsgCode : int {
    InitPopup = 0,   // convert this popup menu
    InitMenuBar = 1, // convert this menu bar
    EndMenuLoop = 2,
    StartMenuLoop = 3, // the frame's menu bar comes along
    FrameWindow = 4
};

class QKMENU_EXPORT CtxMirthane : public QWidget, public host::HostedControl, public host::EventSink {
    Q_OBJECT
public:
    static constexpr const char* kProgId = "QKMenu.ctxMirthane";

    explicit CtxMirthane(QWidget* parent = nullptr);
    ~CtxMirthane() override;

    // Properties.
    [[nodiscard]] int menuLook() const { return menuLook_; }
    void setMenuLook(int look);
    [[nodiscard]] bool selectDisabled() const { return selectDisabled_; }
    void setSelectDisabled(bool on);
    [[nodiscard]] int bitmapSize() const { return bitmapSize_; }
    void setBitmapSize(int size);
    [[nodiscard]] bool useSystemFont() const { return useSystemFont_; }
    void setUseSystemFont(bool on);
    [[nodiscard]] host::OleFont controlFont() const { return font_; }
    // Copies the font's attributes one by one; each change that takes recomputes the look.
    void setControlFont(const host::OleFont& font);
    [[nodiscard]] static host::OleFont defaultFont();

    // Attaches the control to a window (done by itself when its design is created or loaded).
    void init(QWidget* hostWindow);
    // Assigns a picture to a menu control (its key: name, or name ":" index); a null picture
    // removes it. A replaced picture moves to the end of the list.
    void setBitmap(const QAction* menuControl, const Picture& pic, host::OleColor maskColor = 0xFF00FFu);
    void setBitmapByCaption(const QString& menuKey, const Picture& pic, host::OleColor maskColor = 0xFF00FFu);

    // For the icons page.
    [[nodiscard]] QList<QAction*> getMenuControls() const;
    [[nodiscard]] QVector<PictureEntry> getBitmaps() const { return bitmaps_; }
    void putBitmaps(const QVector<PictureEntry>& entries);

    // HostedControl.
    void initProperties(const host::Ambient& ambient) override;
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // The frame/child protocol: handled here, answers 1.
    int initMenuMsg(int code, QObject* param);
    // Sends the protocol message to the control hosted by `window`; 0 when it hosts none.
    static int sendInitMenuMsg(QWidget* window, int code, QObject* param);
    [[nodiscard]] static CtxMirthane* instanceOn(const QWidget* window);
    // The active MDI document window of the host (0 when the host is no frame or none is active).
    [[nodiscard]] QWidget* activeChild() const;

    // Called by the popup hook with each popup menu being shown while this control is active.
    void attachPopup(QMenu* menu);
    // Called by the popup hook before a popup menu is shown: a menu of a window with a control
    // that the control has not met yet (made after it attached) is prepared as its own are.
    static void popupShowing(QMenu* menu);
    static void popupPolishing(QMenu* menu);
    // The control of the window a popup menu belongs to.
    [[nodiscard]] static CtxMirthane* ownerOf(const QMenu* menu);

    void setVisible(bool visible) override;

    // Measuring and painting requests from the menus (offered to the active child's control
    // first on a frame). True when the item is this control's and was handled.
    bool dispatchMeasure(MeasureRequest& req);
    bool dispatchDraw(DrawRequest& req);

    // Whether a popup is dressed by this control (its frame comes from popupImage).
    [[nodiscard]] bool dressesPopup(const QMenu* menu) const;
    // The popup's frame picture, built once per showing.
    [[nodiscard]] QImage popupImage(QMenu* menu);
    // An opaque popup (no compositing desktop): the picture of the screen behind it, taken as it
    // was shown, under its shadow and clear corners. Null for a see-through popup.
    [[nodiscard]] QPixmap popupBackdrop(const QMenu* menu) const;

    // State, for the painter, the style and tests.
    [[nodiscard]] const LookState& look() const { return look_; }
    [[nodiscard]] const MenuItemList& items() const { return items_; }
    [[nodiscard]] QWidget* hostWindow() const { return hostWnd_; }
    [[nodiscard]] QMenuBar* menuBar() const { return menuBar_; }
    [[nodiscard]] QWidget* frameWindow() const { return frameWnd_; }
    [[nodiscard]] bool inMenuLoop() const { return inMenuLoop_; }
    [[nodiscard]] int popupCount() const { return int(popups_.size()); }
    [[nodiscard]] QPoint lastPopupPosition() const { return popupPos_; }
    [[nodiscard]] QRect selectedItemRect() const { return selItemRect_; }
    [[nodiscard]] const PictureEntry* bitmapByCaption(const QString& text) const;

    void beforeEvent(host::InterceptedEvent& e) override;

signals:
    // The design changed: the property's name, or empty for the whole design.
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PopupEntry {
        std::unique_ptr<host::EventInterceptor> interceptor;
        QPointer<QMenu> menu;
    };

    void initLook();
    void initMenu(QWidget* menu, bool menuBar);
    // The items taken over, by this control and by the active document window's, which takes
    // over the frame's items while it is active.
    [[nodiscard]] int itemsTaken() const;
    void restoreMenu(QWidget* menu);
    bool measureItem(MeasureRequest& req);
    bool drawItem(DrawRequest& req);
    void enterMenuLoop();
    void exitMenuLoop();
    void menuSelect(QWidget* container, QAction* action);
    void menuAboutToShow(QMenu* menu);
    void menuHidden();
    void placePopup(QMenu* menu);
    void detachPopup(QMenu* menu);
    void captureBackdrop(QMenu* menu);
    void dressMenu(QMenu* menu);
    void dressMenuBar(QMenuBar* bar);
    void checkMenuBar();
    void relayoutMenus();
    void teardown();
    void designChanged(const QString& name);
    [[nodiscard]] QWidget* containerWindow() const;

    bool userMode_ = true;
    bool loading_ = false;

    // Design.
    int menuLook_ = MenuXP;
    bool selectDisabled_ = true;
    int bitmapSize_ = 16;
    bool useSystemFont_ = true;
    host::OleFont font_;
    QVector<PictureEntry> bitmaps_;

    // Run time.
    LookState look_;
    MenuItemList items_;
    std::unique_ptr<MenuStyle> style_;
    std::unique_ptr<host::EventInterceptor> subclassHost_;
    std::unique_ptr<host::EventInterceptor> subclassBar_;
    std::map<const QMenu*, PopupEntry> popups_;
    QHash<const QMenu*, QImage> popupImages_;
    QHash<const QMenu*, QPixmap> popupBackdrops_;
    QVector<QPointer<QMenu>> dressed_;
    QVector<QPointer<QMenu>> borrowed_; // other controls' menus this one restyled
    QPointer<QWidget> hostWnd_;
    QPointer<QMenuBar> menuBar_;
    QPointer<QWidget> frameWnd_;
    mutable QPointer<QMdiArea> mdiArea_;
    bool attached_ = false;
    bool inMenuLoop_ = false;
    bool loopStarted_ = false;
    bool barCheckPending_ = false;
    bool hostCheckPending_ = false;
    QPointer<QWidget> selMenu_;
    QPointer<QWidget> selSubMenu_;
    QRect selItemRect_; // screen pixels
    bool selRightJustify_ = false;
    QPoint popupPos_;
    QSet<const QMenu*> prepared_;      // popups prepared for their current showing
    QSet<const QWidget*> markedMenus_; // menus whose marks go when they are destroyed
    QMetaObject::Connection hostDestroyed_;
    QMetaObject::Connection barHovered_;
};

// Registers the control with the container's class registry under its ProgID.
void registerControl(host::ControlRegistry& registry);

} // namespace qkmenu
