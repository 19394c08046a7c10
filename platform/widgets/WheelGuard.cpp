#include "WheelGuard.h"

#include "FieldBox.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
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
    // The program's date and time boxes step their fields under the wheel, as a spin box does.
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<FieldBox*>(w))
        return w;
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

// Whether the user put the focus in the widget that has it: a click, Tab or a shortcut, or a
// control's own code moving it while the user's button or key is down. The focus a window gives
// as it opens or as it comes back (to a widget the user had not picked), and the focus code moves
// on its own, are not the user's.
const char* const kFocusedByUser = "widgets_focusedByUser";

bool focusedByUser(const QWidget* focused) {
    return focused && focused->property(kFocusedByUser).toBool();
}

// The control holds the focus, and the user put it there.
bool pickedByUser(const QWidget* control) {
    return holdsFocus(control) && focusedByUser(QApplication::focusWidget());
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

// The number box whose text `receiver` is: a spin box's; an editable list's that shows a number
// (a font size, a count of rows); or a text box that shows one (an amount, "0" before anything is
// typed). Date and time boxes select their own text.
QWidget* numberBoxOf(QObject* receiver) {
    auto* edit = qobject_cast<QLineEdit*>(receiver);
    if (!edit || edit->isReadOnly() || qobject_cast<FieldBox*>(edit)) return nullptr;
    QWidget* owner = edit->parentWidget();
    if (qobject_cast<QAbstractSpinBox*>(owner)) return owner;
    static const QRegularExpression number(QStringLiteral("^\\s*-?\\d[\\d.,]*\\s*$"));
    if (!number.match(edit->text()).hasMatch()) return nullptr;
    if (auto* combo = qobject_cast<QComboBox*>(owner)) return combo->lineEdit() == edit ? combo : nullptr;
    return edit->echoMode() == QLineEdit::Normal ? edit : nullptr;
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (event->spontaneous()) {
                keyDown_ = event->type() == QEvent::KeyPress;
                noteInputWindow(watched);
            }
            return false;
        case QEvent::FocusIn:
            noteWhoFocused(watched, static_cast<QFocusEvent*>(event)->reason());
            selectNumberClickedInto(watched, event);
            return false;
        case QEvent::FocusOut:
            forgetUserFocus(watched, static_cast<QFocusEvent*>(event)->reason());
            return false;
        case QEvent::Hide:
            // A window that goes gives the focus anew when it is shown again: not the user's.
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                if (QWidget* kept = w->focusWidget()) kept->setProperty(kFocusedByUser, QVariant());
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            if (event->spontaneous() && event->type() == QEvent::MouseButtonPress) {
                noteInputWindow(watched);
                noteClickIntoFocus(watched);
            }
            selectNumberClickedInto(watched, event);
            return false;
        default:
            break;
        }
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
        if (!control || pickedByUser(control)) return false;
        // A list's rows scroll under the wheel where nothing around it scrolls; inside a panel
        // that scrolls, the panel goes first.
        if (auto* view = qobject_cast<QAbstractItemView*>(control))
            return offerToAncestors(view, *static_cast<QWheelEvent*>(event));
        // Handled here and left unaccepted: the application passes a wheel event that nobody
        // accepted on to the parent under the pointer, up to the panel that scrolls.
        event->ignore();
        return true;
    }

private:
    void noteWhoFocused(QObject* watched, Qt::FocusReason reason) {
        auto* focused = qobject_cast<QWidget*>(watched);
        if (!focused) return;
        switch (reason) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            focused->setProperty(kFocusedByUser, true);
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            // The focus comes back where it was (a window activated again, a drop-down closed):
            // it is the user's if it was before.
            break;
        default: {
            // Moved by code: the user's only while the user's button or key that caused it is down,
            // within the window that took it (a window opened by a click gives its own focus).
            const bool byUser = (QApplication::mouseButtons() != Qt::NoButton || keyDown_) && inputWindow_ &&
                                inputWindow_ == focused->window();
            focused->setProperty(kFocusedByUser, byUser ? QVariant(true) : QVariant());
            break;
        }
        }
    }

    // A click into the box that has the focus already (given by its window as it opened) moves no
    // focus, and Qt says nothing of it: the click is the user's pick all the same. (The focus a click
    // moves is given before the press reaches the box, and told as the mouse's.)
    static void noteClickIntoFocus(QObject* watched) {
        auto* pressed = qobject_cast<QWidget*>(watched);
        QWidget* focused = QApplication::focusWidget();
        if (!pressed || !focused || !(focused->focusPolicy() & Qt::ClickFocus)) return;
        bool into = focused->isAncestorOf(pressed); // the edit inside a list of choices or a spin box
        for (QWidget* w = pressed; w && !into; w = w->focusProxy())
            into = w == focused;
        if (into) focused->setProperty(kFocusedByUser, true);
    }

    void noteInputWindow(QObject* watched) {
        if (auto* w = qobject_cast<QWidget*>(watched)) inputWindow_ = w->window();
    }

    static void forgetUserFocus(QObject* watched, Qt::FocusReason reason) {
        auto* lost = qobject_cast<QWidget*>(watched);
        if (!lost) return;
        // Lost to another window or to a drop-down (a list of choices hands its focus to its list
        // as it opens), the focus comes back to the same box.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
            reason == Qt::MenuBarFocusReason)
            return;
        if (const QWidget* now = QApplication::focusWidget(); now && now->window() != lost->window()) return;
        lost->setProperty(kFocusedByUser, QVariant());
    }

    // A click into a number box that has not the focus selects its whole number, as Tab does: a
    // number typed after the click replaces it, wherever in it the click fell, instead of mixing
    // with it ("1500" typed into an amount of "0" is 1500, not 15000; "12" into "0 pto" is 12, not
    // 120; "3" into a level of 1 is 3, not a refused 13).
    // The selection is made when the button comes up; a click into a window that is activated
    // only after it has it made again once the box has the focus.
    void selectNumberClickedInto(QObject* watched, QEvent* event) {
        if (event->type() == QEvent::FocusIn) {
            // The press that gave the focus is delivered after it. (The style hears of the focus
            // too: it is no box.)
            auto* focused = qobject_cast<QWidget*>(watched);
            if (!focused) return;
            justFocusedByClick_ =
                static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason ? focused : nullptr;
            if (selectWhenFocused_ &&
                (watched == selectWhenFocused_ || watched == selectWhenFocused_->parentWidget())) {
                selectWhenFocused_->selectAll();
                selectWhenFocused_ = nullptr;
            }
            return;
        }
        QWidget* box = numberBoxOf(watched);
        if (!box) return;
        auto* edit = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            const bool focusCameWithIt = justFocusedByClick_ == box || justFocusedByClick_ == edit;
            clickedInto_ = focusCameWithIt || !holdsFocus(box) ? edit : nullptr;
            justFocusedByClick_ = nullptr;
            return;
        }
        if (clickedInto_ != edit) return;
        clickedInto_ = nullptr;
        if (edit->hasSelectedText()) return; // a drag picked part of it
        edit->selectAll();
        selectWhenFocused_ = holdsFocus(box) ? nullptr : edit;
    }

    QPointer<QWidget> justFocusedByClick_;
    QPointer<QLineEdit> clickedInto_;
    QPointer<QLineEdit> selectWhenFocused_;
    bool keyDown_ = false;          // a key of the user's is down
    QPointer<QWidget> inputWindow_; // the window the user's last press or key went to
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
