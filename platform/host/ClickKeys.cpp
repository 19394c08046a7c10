#include "ClickKeys.h"

#include "ControlHost.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace host {

bool pressedByEnter(const QWidget* control) {
    if (!control || !control->isEnabled()) return false;
    if (qobject_cast<const QPushButton*>(control) || qobject_cast<const QToolButton*>(control)) return true;
    const auto* hosted = dynamic_cast<const HostedControl*>(control);
    return hosted && hosted->pushButton();
}

namespace {

// A list or grid of a window, not the list of a list box's drop-down. (A cell being edited has
// an editor of its own, which takes the keys.)
bool listOfAWindow(const QWidget* w) {
    const auto* view = qobject_cast<const QAbstractItemView*>(w);
    return view && view->window()->windowType() != Qt::Popup && view->model();
}

class ClickKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::ContextMenu) {
            // The platform turned the Menu key into a context menu of its own (X11 does).
            if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard && !sending_)
                menuKeyServed_ = true;
            return false;
        }
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Menu) menuKeyServed_ = false;
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) ||
            (key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)) {
            const bool served = key->key() == Qt::Key_Menu && std::exchange(menuKeyServed_, false);
            if (!served && !key->isAutoRepeat()) openContextMenu(widget);
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier &&
            widget->hasFocus() && pressedByEnter(widget)) {
            if (key->isAutoRepeat()) return true;
            const QPointer<QWidget> pressed(widget);
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(widget, &down);
            if (!pressed) return true;
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(widget, &up);
            return true;
        }
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up || key->key() == Qt::Key_PageDown ||
             key->key() == Qt::Key_PageUp || key->key() == Qt::Key_Home) &&
            modifiers == Qt::NoModifier && listOfAWindow(widget)) {
            // A list with nothing picked shows no row, though the view took its first as current
            // when the focus came: the first arrow goes to that first row, never past it.
            auto* view = static_cast<QAbstractItemView*>(widget);
            QItemSelectionModel* picked = view->selectionModel();
            const QModelIndex first = view->model()->index(0, 0, view->rootIndex());
            if (picked && !picked->hasSelection() && first.isValid() && view->currentIndex().row() == 0 &&
                view->selectionMode() != QAbstractItemView::NoSelection)
                picked->clearCurrentIndex(); // the view's own move from no row goes to its first
            return false;
        }
        if (key->key() == Qt::Key_Space && modifiers == Qt::NoModifier && listOfAWindow(widget)) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), key->isAutoRepeat());
            QCoreApplication::sendEvent(widget, &enter);
            return true;
        }
        return false;
    }

private:
    // As a right click on the control would, where the keys stand in it.
    void openContextMenu(QWidget* widget) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
        if (!target->isEnabled()) return;
        QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        if (at.isNull()) at = target->rect().center();
        // As the platform's own Menu key asks it: of the focused control, at the place its
        // input-method cursor rectangle gives (a list's row, in its viewport's coordinates).
        const QWidget* placed = target;
        if (auto* view = qobject_cast<QAbstractItemView*>(target)) placed = view->viewport();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, placed->mapToGlobal(at), Qt::NoModifier);
        sending_ = true;
        QCoreApplication::sendEvent(target, &menu);
        sending_ = false;
    }

    bool menuKeyServed_ = false;
    bool sending_ = false;
};

} // namespace

void pressWithTheKeys() {
    static const QString name = QStringLiteral("host_clickKeys");
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* keys = new ClickKeys(app);
    keys->setObjectName(name);
    app->installEventFilter(keys);
}

} // namespace host
