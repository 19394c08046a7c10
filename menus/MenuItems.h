#pragma once
// The menus the control draws and what it remembers of each item.
//
// Menus are Qt's: a menu bar (QMenuBar) and popup menus (QMenu) whose actions are the window's
// menu controls. A menu control's name is its action's object name (or, for the action that
// opens a sub-menu, the sub-menu's object name); a member of a control array carries its index
// in the dynamic property "Index". An action with the dynamic property "RightJustify" set is a
// right-justified item.
//
// Taking an item over ("owner-drawing" it) records what the item was - its menu, caption (text,
// and a tab and the shortcut when it has one), type flags, whether it sits on a menu bar, and the
// action - and marks the item with the record's position. The mark lives in a registry shared by
// every control of the thread, so a control sees the items another control took over. An item
// whose caption or type the host changes afterwards counts as no longer taken over.

#include <QPointer>
#include <QString>
#include <QVector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace qkmenu {

// Item type flags, as the records keep them.
enum MenuType : quint32 {
    MFT_BITMAP = 0x4,
    MFT_MENUBARBREAK = 0x20,
    MFT_MENUBREAK = 0x40,
    MFT_OWNERDRAW = 0x100,
    MFT_RADIOCHECK = 0x200,
    MFT_SEPARATOR = 0x800,
    MFT_RIGHTORDER = 0x2000,
    MFT_RIGHTJUSTIFY = 0x4000
};
// Item state flags.
enum MenuState : quint32 {
    MF_GRAYED = 0x1,
    MF_DISABLED = 0x2,
    MF_CHECKED = 0x8,
    MF_POPUP = 0x10,
    MF_HILITE = 0x80
};

inline constexpr int kMaxCaptionLength = 1023;

struct MenuItemRecord {
    QPointer<QWidget> menu; // the menu bar or popup menu holding the item
    QString caption;
    quint32 type = 0;
    bool menuBar = false;
    QPointer<QAction> action; // stands for the item's command id
};

// The item as its menu shows it.
[[nodiscard]] QString itemCaption(const QAction* action);
[[nodiscard]] quint32 itemType(const QAction* action);
[[nodiscard]] quint32 itemState(const QWidget* menu, const QAction* action);

// Menu controls.
[[nodiscard]] QString menuControlName(const QAction* action);
[[nodiscard]] QString menuControlCaption(const QAction* action);
// Name, or name ":" index for a member of a control array.
[[nodiscard]] QString menuKey(const QAction* action);
// Every menu control of a window in design order: the menu bar's tree, then the other menus the
// window owns (the popup menus other windows show), each menu's items after the menu itself.
[[nodiscard]] QList<QAction*> menuControls(const QWidget* window);
// The window's menu bar (a direct menu bar of a main window, else the first one found outside
// the document area of an MDI frame); null when it has none.
[[nodiscard]] QMenuBar* findMenuBar(const QWidget* window);
// The window a popup menu belongs to: up through its parent menus (or the menus and bars that
// hold its opening item) to the first widget that is no menu; a menu bar stands for the widget
// holding it. Menus of other widgets (an edit field's own menu) belong to those widgets.
[[nodiscard]] QWidget* menuOwnerWindow(const QMenu* menu);
// The popup menus owned by the window (menus of its menu bar and the others), sub-menus included.
[[nodiscard]] QList<QMenu*> ownedMenus(const QWidget* window);

class OwnerDrawRegistry {
public:
    // The record position the item is marked with, 0 when it is not taken over.
    [[nodiscard]] static int itemData(const QWidget* menu, const QAction* action);
    [[nodiscard]] static bool isOwnerDrawn(const QWidget* menu, const QAction* action);
    static void mark(const QWidget* menu, const QAction* action, int itemData);
    static void unmark(const QWidget* menu, const QAction* action);
    // The type the live item carries: taken-over items keep only separator and right-justify.
    [[nodiscard]] static quint32 liveType(const QWidget* menu, const QAction* action);
    [[nodiscard]] static int count();
    // Drops every mark of a menu that is going away.
    static void forgetMenu(const QWidget* menu);
};

// The list of records; positions count from 1, records are only appended and removed.
class MenuItemList {
public:
    int add(const MenuItemRecord& record);
    // False (and `out` untouched) when there is no record at that position.
    bool get(int position, MenuItemRecord& out) const;
    void removeAt(int position);
    void clear() { items_.clear(); }
    [[nodiscard]] int count() const { return int(items_.size()); }

private:
    QVector<MenuItemRecord> items_;
};

} // namespace qkmenu
