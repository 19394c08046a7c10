#include "TypedValueGuard.h"

#include "Services.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <utility>

namespace host {

namespace {
// A note left standing after the box gave its text up goes by itself.
constexpr int kGivenBackNoteMs = 8000;
} // namespace

TypedValueGuard::TypedValueGuard(QLineEdit* box, std::function<bool(const QString&)> accepts, QString refusal,
                                 int style, QString title)
    : QObject(box), box_(box), accepts_(std::move(accepts)), refusal_(std::move(refusal)), style_(style),
      title_(std::move(title)) {
    held_ = box->text();
    // Only what the user types (or pastes) is judged; what the window puts in the box is not.
    connect(box, &QLineEdit::textEdited, this, &TypedValueGuard::edited);
    box->installEventFilter(this);
    // The list box whose line it is takes the keys and the focus in its place.
    if (QWidget* proxy = box->focusProxy()) proxy->installEventFilter(this);
}

void TypedValueGuard::hold() {
    if (!box_) return;
    held_ = box_->text();
    if (std::exchange(refusing_, false)) MessageBoxes::hideBeside(box_);
}

void TypedValueGuard::edited(const QString& text) {
    // The value held is never refused, whatever it is (a stored value of an older kind): the user
    // who types it back is where the box began.
    if (text == held_ || accepts_(text) || (becoming_ && becoming_(text))) {
        // Whatever the note said (the refusal, or that the box went back) is over.
        refusing_ = false;
        MessageBoxes::hideBeside(box_);
        return;
    }
    // Told once as the text turns refused; the note stands while the user mends it.
    if (std::exchange(refusing_, true)) return;
    MessageBoxes::showBeside(box_, refusal_, style_, title_);
}

bool TypedValueGuard::settle() {
    if (!box_) return true;
    const QString text = box_->text();
    if (text == held_) {
        if (std::exchange(refusing_, false)) MessageBoxes::hideBeside(box_);
        return true;
    }
    if (refusing_ || !accepts_(text)) {
        giveBack(true);
        return false;
    }
    held_ = text;
    return true;
}

void TypedValueGuard::giveBack(bool withNote) {
    refusing_ = false;
    box_->setText(held_);
    // What the user types next replaces the value given back, never joins it ("5" then "12" is 12,
    // not 512): it is selected, and so it is again by the first click into the box.
    box_->selectAll();
    givenBack_ = true;
    if (!withNote) {
        MessageBoxes::hideBeside(box_);
        return;
    }
    const QString shown = held_.trimmed().isEmpty() ? QStringLiteral("vacía") : held_.trimmed();
    MessageBoxes::showBeside(box_, refusal_ + QStringLiteral("\nLa casilla vuelve a %1.").arg(shown), style_,
                             title_, kGivenBackNoteMs);
}

bool TypedValueGuard::eventFilter(QObject* watched, QEvent* event) {
    if (!box_ || (watched != box_ && watched != box_->focusProxy()))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        // Escape gives back the value held, without a word more, over whatever the user typed since.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && (refusing_ || box_->text() != held_)) {
            giveBack(false);
            return true;
        }
        givenBack_ = false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The first click into a box whose value was given back picks the whole value, to be typed
        // over, wherever in it the click falls; a click after it puts the caret.
        if (std::exchange(givenBack_, false) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            box_->setFocus(Qt::MouseFocusReason);
            box_->selectAll();
            return true;
        }
        break;
    case QEvent::FocusOut: {
        // A menu or another program taken up is not leaving the box.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) (void)settle();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace host
