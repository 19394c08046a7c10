#include "WheelGuard.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace widgets {

namespace {

// The control whose value (or list) a wheel event on `receiver` would turn, if any: the box
// itself, or the list view whose rows lie under the pointer. Scroll bars and the lists of an open
// pop-up (a combo's drop-down, a calendar) scroll as the user expects.
QWidget* valueControl(QObject* receiver) {
    auto* w = qobject_cast<QWidget*>(receiver);
    if (!w) return nullptr;
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) return w;
    if (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w)) return w;
    auto* view = qobject_cast<QAbstractItemView*>(w);
    if (!view)
        if (auto* owner = qobject_cast<QAbstractItemView*>(w->parentWidget());
            owner && owner->viewport() == w)
            view = owner;
    if (view) return view->window()->windowType() == Qt::Popup ? nullptr : view;
    return nullptr;
}

bool holdsFocus(const QWidget* control) {
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == control || control->isAncestorOf(focused));
}

// Hands the wheel to the widgets that hold `control`, nearest first, until one takes it; true
// when one did.
bool offerToAncestors(QWidget* control, const QWheelEvent& wheel) {
    for (QWidget* holder = control->isWindow() ? nullptr : control->parentWidget(); holder;
         holder = holder->isWindow() ? nullptr : holder->parentWidget()) {
        QWheelEvent offered(holder->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(),
                            wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(), wheel.modifiers(),
                            wheel.phase(), wheel.inverted(), wheel.source(), wheel.pointingDevice());
        offered.setTimestamp(wheel.timestamp());
        offered.setAccepted(true); // as events are delivered; a widget that does not scroll ignores it
        QCoreApplication::sendEvent(holder, &offered);
        if (offered.isAccepted()) return true;
    }
    return false;
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            // Qt lets the wheel itself put the focus in a combo or number box, just before the
            // box turns: a box turned that way would count as focused by the user.
            if (QWidget* control = valueControl(watched);
                control == watched && (control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel) return false;
        QWidget* control = valueControl(watched);
        if (!control || holdsFocus(control)) return false;
        // A list's rows scroll under the wheel where nothing around it scrolls; inside a panel
        // that scrolls, the panel goes first.
        if (auto* view = qobject_cast<QAbstractItemView*>(control))
            return offerToAncestors(view, *static_cast<QWheelEvent*>(event));
        // Handled here and left unaccepted: the application passes a wheel event that nobody
        // accepted on to the parent under the pointer, up to the panel that scrolls.
        event->ignore();
        return true;
    }
};

} // namespace

void keepWheelFromUnfocusedBoxes() {
    static const QString name = QStringLiteral("widgets_wheelGuard");
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* guard = new WheelGuard(app);
    guard->setObjectName(name);
    app->installEventFilter(guard);
}

} // namespace widgets
