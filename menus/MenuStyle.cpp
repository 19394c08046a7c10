/*
 * Hands Qt's sizing and painting questions about menus to the owning control. Qt passes a style
 * option rather than an action, so each call first finds the action, by text when measuring and by
 * position when drawing, then fills a request for dispatchMeasure or dispatchDraw. A request that
 * is refused, or for which no action is found, falls through to QProxyStyle. The popup's panel is
 * painted once as a whole image, and the items come on top of it. The owner is held by a QPointer,
 * so the style outlives the control and then behaves mostly like its base.
 */
#include "MenuStyle.h"

#include "CtxMirthane.h"
#include "ItemPainter.h"
#include "MenuItems.h"
#include "SystemProbe.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace qkmenu {

namespace {

// The action whose item Qt is measuring: the first one of the widget with that text and kind.
QAction* actionForOption(const QWidget* widget, const QStyleOptionMenuItem* opt) {
    // The option carries no pointer to its action, so text and kind have to identify it. Two
    // visible items with the same text both resolve to the first one, and the first visible
    // separator stands for every separator of the widget.
    if (!widget || !opt) return nullptr;
    const bool separator = opt->menuItemType == QStyleOptionMenuItem::Separator;
    for (QAction* a : widget->actions()) {
        if (!a->isVisible() || a->isSeparator() != separator) continue;
        if (separator) return a;
        QString text = a->text();
        // QMenu joins the shortcut to the option's text after a tab, so an action "&Nuevo" with
        // Ctrl+N has to be compared as "&Nuevo", tab, "Ctrl+N". A text that already holds a tab is
        // left alone, as Qt does.
        if (qobject_cast<const QMenu*>(widget) && !a->shortcut().isEmpty() &&
            !text.contains(QLatin1Char('\t')))
            text += QLatin1Char('\t') + a->shortcut().toString(QKeySequence::NativeText);
        // The bare text is accepted too, because Qt leaves the shortcut out of the option where it
        // is not shown in a context menu.
        if (text == opt->text || a->text() == opt->text) return a;
    }
    return nullptr;
}

// A menu hanging from a menu bar or from another menu is no context menu. The menu itself is
// skipped among the associated objects, as it would otherwise count as its own parent.
bool isContextMenu(const QMenu* menu) {
    for (QObject* o : menu->menuAction()->associatedObjects()) {
        if (o != menu && (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))) return false;
    }
    return true;
}

// Null both when the action is the first visible one and when it is not on the bar at all;
// dropDownOpen accepts that null.
QAction* previousVisible(const QMenuBar* bar, const QAction* action) {
    QAction* prev = nullptr;
    for (QAction* a : bar->actions()) {
        if (a == action) return prev;
        if (a->isVisible()) prev = a;
    }
    return nullptr;
}

QAction* lastVisible(const QMenuBar* bar) {
    QAction* last = nullptr;
    for (QAction* a : bar->actions()) {
        if (a->isVisible()) last = a;
    }
    return last;
}

// Being the active action is not enough, since a bar item can be active with its menu closed; the
// menu has to be on screen as well.
bool dropDownOpen(const QMenuBar* bar, const QAction* a) {
    return a && bar->activeAction() == a && a->menu() && a->menu()->isVisible();
}

} // namespace

// Repeats Qt's own reckoning of the shortcut column so that sizeFromContents can take it off
// again; if the two differ, popups come out too wide or too narrow. Text after a tab counts first,
// and the action's shortcut counts only without a tab and where Qt would show it.
int shortcutColumnWidth(const QMenu* menu) {
    if (!menu) return 0;
    const QFontMetrics fm = menu->fontMetrics();
    const bool context = isContextMenu(menu);
    int width = 0;
    for (QAction* a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator()) continue;
        const QString s = a->text();
        const qsizetype t = s.indexOf(QLatin1Char('\t'));
        if (t != -1)
            width = std::max(width, fm.horizontalAdvance(s.mid(t + 1)));
        else if ((a->isShortcutVisibleInContextMenu() || !context) && !a->shortcut().isEmpty())
            width = std::max(width, fm.horizontalAdvance(a->shortcut().toString(QKeySequence::NativeText)));
    }
    return width;
}

MenuStyle::MenuStyle(CtxMirthane* owner) : owner_(owner) {}

int MenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    // With every margin and panel width at zero, the items fill the widget from its edge. The
    // frame belongs to the popup image, so any width given here would be added to it.
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuDesktopFrameWidth:
    case PM_MenuBarPanelWidth:
    case PM_MenuBarItemSpacing:
    case PM_MenuBarHMargin:
    case PM_MenuBarVMargin:
        return 0;
    // A frameWidth of 3 gives an overlap of 5 pixels.
    case PM_SubMenuOverlap:
        // A sub-menu starts where its parent's frame ends, over the parent's shadow.
        return owner_ ? 2 * owner_->look().frameWidth - 1 : 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
    const auto* opt = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (owner_ && opt && (type == CT_MenuItem || type == CT_MenuBarItem)) {
        MeasureRequest req;
        req.container = const_cast<QWidget*>(widget);
        req.action = actionForOption(widget, opt);
        if (req.action && owner_->dispatchMeasure(req)) {
            // The measured width grows by the check mark's room less one: a request of 100 with a
            // menuCheckWidth of 13 gives 112, and a popup with a 40 pixel shortcut column then
            // answers 72.
            int w = req.width + SystemProbe::current().menuCheckWidth - 1;
            // Qt adds the shortcut column to the widest item on its own.
            if (type == CT_MenuItem) w -= shortcutColumnWidth(qobject_cast<const QMenu*>(widget));
            return QSize(std::max(0, w), req.height);
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void MenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    const auto* opt = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (owner_ && opt && painter) {
        if (element == CE_MenuItem) {
            if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
                DrawRequest req;
                req.container = const_cast<QMenu*>(menu);
                // The action is looked up from the centre of the item's rectangle, which stays
                // clear of the borders shared with neighbouring items.
                req.action = menu->actionAt(opt->rect.center());
                req.rect = opt->rect;
                req.selected = opt->state & State_Selected;
                req.painter = painter;
                if (req.action && owner_->dispatchDraw(req)) return;
            }
        } else if (element == CE_MenuEmptyArea) {
            // The panel image already covers the area without items, so for a dressed popup
            // nothing may be painted over it here.
            if (owner_->dressesPopup(qobject_cast<const QMenu*>(widget))) return;
        } else if (element == CE_MenuBarItem) {
            if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
                DrawRequest req;
                req.container = const_cast<QMenuBar*>(bar);
                req.action = bar->actionAt(opt->rect.center());
                req.rect = opt->rect;
                // On the bar, sunken means pressed or open and selected alone means the mouse is
                // over it; the two are kept apart so that an item is never both selected and hot.
                req.selected = (opt->state & State_Sunken) != 0;
                req.hot = (opt->state & State_Selected) && !(opt->state & State_Sunken);
                req.painter = painter;
                if (req.action && owner_->dispatchDraw(req)) {
                    // The shadow of an open item to the left falls on this one.
                    QAction* prev = previousVisible(bar, req.action);
                    if (dropDownOpen(bar, prev))
                        paintBarShadow(*painter, host::WinRect::fromQRect(bar->actionGeometry(prev)),
                                       owner_->look().plainLook);
                    return;
                }
            }
        } else if (element == CE_MenuBarEmptyArea) {
            if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
                painter->fillRect(opt->rect,
                                  host::toQColor(host::translateColor(owner_->look().menuBarColor)));
                // To the right of the last item there is no neighbour whose drawing would add the
                // shadow, so the empty area paints it after its own fill.
                QAction* last = lastVisible(bar);
                if (dropDownOpen(bar, last))
                    paintBarShadow(*painter, host::WinRect::fromQRect(bar->actionGeometry(last)),
                                   owner_->look().plainLook);
                return;
            }
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void MenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    if (owner_ && painter) {
        if (element == PE_PanelMenu || element == PE_FrameMenu) {
            // The cast gives null for a widget that is not a QMenu, and the branch below uses the
            // menu freely, so it relies on dressesPopup turning null down.
            auto* menu = qobject_cast<QMenu*>(const_cast<QWidget*>(widget));
            if (owner_->dressesPopup(menu)) {
                if (element == PE_PanelMenu) {
                    const QImage image = owner_->popupImage(menu);
                    painter->save();
                    // Source mode replaces the pixels, alpha included. Blending would leave old
                    // content showing through the transparent parts of a translucent popup.
                    painter->setCompositionMode(QPainter::CompositionMode_Source);
                    if (!menu->testAttribute(Qt::WA_TranslucentBackground)) {
                        // Opaque popup: the shadow is laid over what lay behind it (or, when
                        // that could not be taken, over the button face), never over black.
                        const QPixmap behind = owner_->popupBackdrop(menu);
                        if (!behind.isNull())
                            painter->drawPixmap(0, 0, behind);
                        else
                            painter->fillRect(menu->rect(), host::toQColor(host::translateColor(
                                                                host::systemOleColor(host::ButtonFace))));
                        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                    }
                    painter->drawImage(0, 0, image);
                    painter->restore();
                }
                // The frame primitive ends here without painting, because the panel image already
                // contains the frame.
                return;
            }
        } else if (element == PE_PanelMenuBar && qobject_cast<const QMenuBar*>(widget)) {
            painter->fillRect(option->rect,
                              host::toQColor(host::translateColor(owner_->look().menuBarColor)));
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int MenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    if (owner_) {
        switch (hint) {
        case SH_Menu_AllowActiveAndDisabled:
            return owner_->selectDisabled() ? 1 : 0;
        // Zero for the mask keeps Qt from cutting the popup to a shape of its own; fading and
        // flashing are switched off with it.
        case SH_Menu_Mask:
        case SH_Menu_FadeOutOnHide:
        case SH_Menu_FlashTriggeredItem:
            return 0;
        default:
            break;
        }
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace qkmenu
