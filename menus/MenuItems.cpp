/*
 * Reads menus, bars and actions into captions, type and state flags and name keys, finds the menus
 * and named controls of a window, and remembers which items were taken over. The searches start
 * from the window's menu bar and then add popups whose owner chain ends at the window, sharing a
 * list of visited menus so that none is walked twice. A taken-over item is marked in a per-thread
 * table together with its caption and type at that moment, and later queries compare these with
 * the live action. The mark's number is meant to be a position in the record list, so an item's
 * record is added before the item is marked.
 */
#include "MenuItems.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QQueue>

namespace qkmenu {

QString itemCaption(const QAction* action) {
    if (!action || action->isSeparator()) return {};
    QString s = action->text();
    if (!s.contains(QLatin1Char('\t')) && !action->shortcut().isEmpty())
        s += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText);
    // The cut applies to the caption with its shortcut. Marks store and compare this cut text, so
    // a change beyond the limit goes unnoticed by isOwnerDrawn.
    return s.left(kMaxCaptionLength);
}

quint32 itemType(const QAction* action) {
    if (!action) return 0;
    quint32 t = 0;
    if (action->isSeparator()) t |= MFT_SEPARATOR;
    // A checkable action outside an exclusive group gets no radio flag; its check shows up only in
    // itemState.
    if (action->actionGroup() && action->actionGroup()->isExclusive() && action->isCheckable())
        t |= MFT_RADIOCHECK;
    if (action->property("RightJustify").toBool()) t |= MFT_RIGHTJUSTIFY;
    if (action->property("MenuBreak").toBool()) t |= MFT_MENUBREAK;
    return t;
}

quint32 itemState(const QWidget* menu, const QAction* action) {
    if (!action) return 0;
    quint32 s = 0;
    if (!action->isEnabled()) s |= MF_GRAYED | MF_DISABLED;
    if (action->isChecked()) s |= MF_CHECKED;
    if (action->menu()) s |= MF_POPUP;
    if (const auto* bar = qobject_cast<const QMenuBar*>(menu)) {
        if (bar->activeAction() == action) s |= MF_HILITE;
    } else if (const auto* m = qobject_cast<const QMenu*>(menu)) {
        if (m->activeAction() == action) s |= MF_HILITE;
    }
    return s;
}

QString menuControlName(const QAction* action) {
    if (!action) return {};
    if (!action->objectName().isEmpty()) return action->objectName();
    if (action->menu()) return action->menu()->objectName();
    return {};
}

QString menuControlCaption(const QAction* action) {
    return action ? action->text() : QString();
}

// An action named "mnuFile" with Index 2 gives "mnuFile:2". With no Index property, a value that
// is no number, or a negative one, the key is the bare name.
QString menuKey(const QAction* action) {
    const QString name = menuControlName(action);
    bool ok = false;
    const int index = action ? action->property("Index").toInt(&ok) : 0;
    if (!ok || index < 0) return name;
    return name + QLatin1Char(':') + QString::number(index);
}

namespace {

bool insideDocumentArea(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QMdiArea*>(p)) return true;
    }
    return false;
}

// Appends the named actions below a menu, depth first. An unnamed action is left out of the list
// but its sub-menu is still entered, and recording the menu before the loop stops the recursion
// when menus contain each other.
void collect(QMenu* menu, QList<QAction*>& out, QList<QMenu*>& seen) {
    if (!menu || seen.contains(menu)) return;
    seen << menu;
    for (QAction* a : menu->actions()) {
        if (!menuControlName(a).isEmpty() && !out.contains(a)) out << a;
        if (a->menu()) collect(a->menu(), out, seen);
    }
}

} // namespace

QMenuBar* findMenuBar(const QWidget* window) {
    if (!window) return nullptr;
    if (const auto* mw = qobject_cast<const QMainWindow*>(window)) {
        if (auto* bar = qobject_cast<QMenuBar*>(mw->menuWidget())) return bar;
    }
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        if (!insideDocumentArea(bar, window)) return bar;
    }
    return nullptr;
}

QWidget* menuOwnerWindow(const QMenu* menu) {
    QWidget* w = const_cast<QMenu*>(menu);
    // The step limit ends the climb should menus be linked in a circle.
    for (int guard = 0; guard < 64 && w; ++guard) {
        const auto* m = qobject_cast<const QMenu*>(w);
        if (!m) break;
        QWidget* next = m->parentWidget();
        if (!next) {
            // A menu without a parent widget is traced through the widgets its opening action was
            // added to; if there are several, the last one wins.
            for (QObject* o : m->menuAction()->associatedObjects()) {
                if (o != m && o->isWidgetType()) next = static_cast<QWidget*>(o);
            }
        }
        w = next;
    }
    if (auto* bar = qobject_cast<QMenuBar*>(w)) return bar->parentWidget();
    return w;
}

QList<QMenu*> ownedMenus(const QWidget* window) {
    QList<QMenu*> menus;
    // Only collect's list of visited menus is wanted here; the actions it gathers are thrown away.
    QList<QAction*> unused;
    if (QMenuBar* bar = findMenuBar(window)) {
        for (QAction* a : bar->actions())
            collect(a->menu(), unused, menus);
    }
    if (window) {
        for (QMenu* m : window->findChildren<QMenu*>()) {
            if (menuOwnerWindow(m) == window) collect(m, unused, menus);
        }
    }
    return menus;
}

QList<QAction*> menuControls(const QWidget* window) {
    QList<QAction*> out;
    QList<QMenu*> seen;
    // Puts the opening action ahead of the menu's own items. A menu already visited is skipped
    // whole, so popups reached through the bar are not listed again by the search below.
    auto addMenu = [&](QMenu* m) {
        if (!m || seen.contains(m)) return;
        QAction* opener = m->menuAction();
        if (!menuControlName(opener).isEmpty() && !out.contains(opener)) out << opener;
        collect(m, out, seen);
    };
    if (QMenuBar* bar = findMenuBar(window)) {
        for (QAction* a : bar->actions()) {
            if (a->menu())
                addMenu(a->menu());
            else if (!menuControlName(a).isEmpty() && !out.contains(a))
                out << a;
        }
    }
    if (window) {
        for (QMenu* m : window->findChildren<QMenu*>()) {
            if (menuOwnerWindow(m) == window) addMenu(m);
        }
    }
    return out;
}

namespace {

struct Mark {
    int itemData = 0;
    QString caption; // the item as it was when taken over
    quint32 type = 0;
};

using MarkKey = QPair<const QWidget*, const QAction*>;

// The keys are plain addresses that are compared but never dereferenced, and the table owns
// neither menu nor action. Each thread has its own table.
QHash<MarkKey, Mark>& marks() {
    static thread_local QHash<MarkKey, Mark> m;
    return m;
}

} // namespace

int OwnerDrawRegistry::itemData(const QWidget* menu, const QAction* action) {
    return isOwnerDrawn(menu, action) ? marks().value({menu, action}).itemData : 0;
}

// A mismatch only hides the mark: the entry stays in the table, still adds to count(), and becomes
// valid again if the host restores the old caption and type.
bool OwnerDrawRegistry::isOwnerDrawn(const QWidget* menu, const QAction* action) {
    const auto it = marks().constFind({menu, action});
    if (it == marks().constEnd()) return false;
    return it->caption == itemCaption(action) && it->type == itemType(action);
}

// Marking an item again replaces its entry and takes a fresh snapshot of caption and type.
void OwnerDrawRegistry::mark(const QWidget* menu, const QAction* action, int itemData) {
    marks().insert({menu, action}, Mark{itemData, itemCaption(action), itemType(action)});
}

void OwnerDrawRegistry::unmark(const QWidget* menu, const QAction* action) {
    marks().remove({menu, action});
}

// A marked separator turns from 0x800 into 0x900, while a marked radio item loses 0x200 and
// reports just 0x100.
quint32 OwnerDrawRegistry::liveType(const QWidget* menu, const QAction* action) {
    const quint32 t = itemType(action);
    if (!isOwnerDrawn(menu, action)) return t;
    return (t & (MFT_SEPARATOR | MFT_RIGHTJUSTIFY)) | MFT_OWNERDRAW;
}

int OwnerDrawRegistry::count() {
    return int(marks().size());
}

void OwnerDrawRegistry::forgetMenu(const QWidget* menu) {
    for (auto it = marks().begin(); it != marks().end();) {
        if (it.key().first == menu)
            it = marks().erase(it);
        else
            ++it;
    }
}

// Returns the new record's position. The first one gets 1, which leaves 0 free to mean "not taken
// over" in the registry.
int MenuItemList::add(const MenuItemRecord& record) {
    items_.append(record);
    return int(items_.size());
}

bool MenuItemList::get(int position, MenuItemRecord& out) const {
    if (position < 1 || position > items_.size()) return false;
    out = items_.at(position - 1);
    return true;
}

// Later records move down by one: after removing position 2 of 3, the former third record answers
// at 2. Positions held elsewhere, such as in marks, are not adjusted here.
void MenuItemList::removeAt(int position) {
    if (position >= 1 && position <= items_.size()) items_.removeAt(position - 1);
}

} // namespace qkmenu
