#include "FieldBox.h"

#include "host/Services.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <utility>

namespace widgets {

namespace {

const QString kRefusalTitle = QStringLiteral("Aviso del sistema");
// A note that stands beside a box the user has already left (its text given up) goes by itself.
constexpr int kLeftBoxNoteMs = 8000;

} // namespace

FieldBox::FieldBox(QList<Field> fields, QString separators, QWidget* parent)
    : QLineEdit(parent), fields_(std::move(fields)), separators_(std::move(separators)) {
    Q_ASSERT(!fields_.isEmpty() && !separators_.isEmpty());
    shownLength_ = fields_.last().start + fields_.last().width;
    // A paste or a drop that the box's validator reshapes (the line break after a date copied from
    // a letter dropped) is taken by the line edit as a text set anew, not as one the user changed:
    // it is what the user put in all the same, and what the box shows is what it holds.
    connect(this, &QLineEdit::textEdited, this, [this] { setModified(true); });
}

bool FieldBox::hasShownShape(const QString& t) const {
    if (t.size() != shownLength_) return false;
    int field = 0;
    for (int i = 0; i < t.size(); ++i) {
        if (i == fields_[field].start + fields_[field].width) {
            if (t.at(i) != separators_.at(0)) return false;
            ++field;
        } else if (!t.at(i).isDigit()) {
            return false;
        }
    }
    return true;
}

const FieldBox::Field* FieldBox::fieldHolding(int caret, bool endCounts) const {
    for (const Field& f : fields_)
        if (caret >= f.start && (caret < f.start + f.width || (endCounts && caret == f.start + f.width)))
            return &f;
    return nullptr;
}

int FieldBox::fieldAt(int caret) const {
    const QString t = text();
    int field = 0;
    for (int i = 0; i < caret && i < t.size(); ++i)
        if (isSeparator(t.at(i))) ++field;
    return std::min(field, int(fields_.size()) - 1);
}

int FieldBox::fieldEnd(int field) const {
    const Field& f = fields_.at(std::clamp(field, 0, int(fields_.size()) - 1));
    return f.start + f.width;
}

bool FieldBox::typeOver(QChar c) {
    // Only over a whole shown value: a box being typed afresh takes the text as it comes, and a
    // box whose whole text is selected (reached with Tab or a click) has it replaced. A field
    // picked out (a double-click on the day) is typed over from its start.
    QString t = text();
    const OpenField open = std::exchange(openField_, OpenField{});
    if (!hasShownShape(t)) return false;
    if (hasSelectedText()) {
        if (selectedText().size() >= t.size()) return false;
        const int start = selectionStart();
        deselect();
        setCursorPosition(start);
    }
    int caret = cursorPosition();
    if (caret >= shownLength_) return false;
    const bool continuesOpenField = open.start >= 0 && open.text == t && caret == open.start + 1;
    const QChar shownSeparator = separators_.at(0);

    if (c.isDigit()) {
        if (t.at(caret) == shownSeparator) ++caret;
        const Field* f = fieldHolding(caret, false);
        if (!f) return false;
        const int start = f->start;
        const int nextField = std::min(start + f->width + 1, shownLength_);
        if (continuesOpenField) {
            // The second digit of the field: with the first, the two-digit number.
            t[start] = t.at(start + 1);
            t[start + 1] = c;
            caret = nextField;
        } else if (caret == start && f->highestFirstDigit >= 0) {
            // A first digit stands as the number until a second one comes; one that no two-digit
            // number of the field begins with is the whole field, and the caret goes on.
            t[start] = QLatin1Char('0');
            t[start + 1] = c;
            if (c.digitValue() > f->highestFirstDigit) {
                caret = nextField;
            } else {
                caret = start + 1;
                openField_ = {start, t};
            }
        } else if (caret == start) {
            // A field typed whole (the year) starts afresh: "26" typed over 2024 is "26", never
            // 2624.
            t = t.left(start) + c + t.mid(start + f->width);
            caret = start + 1;
        } else {
            t[caret] = c;
            ++caret;
            if (caret < t.size() && t.at(caret) == shownSeparator) ++caret; // on to the next field
        }
    } else if (isSeparator(c)) {
        // A separator closes the field being typed: "1/" over the day makes day 01. Right after
        // moving into a field, and in the last field, it closes nothing.
        const Field* f = fieldHolding(caret, true);
        if (!f || caret == f->start || f == &fields_.last()) return true;
        if (caret - f->start == 1 && !continuesOpenField && f->highestFirstDigit >= 0) {
            t[f->start + 1] = t.at(f->start);
            t[f->start] = QLatin1Char('0');
        }
        caret = f->start + f->width + 1;
    } else {
        return false;
    }
    setText(t);
    setCursorPosition(std::min(caret, int(t.size())));
    setModified(true);
    if (openField_.start >= 0) openField_.text = t;
    return true;
}

void FieldBox::step(int direction) {
    // A whole text selected (the box just reached) steps its first field.
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    stepField(fieldAt(caret), direction);
    settle();
}

void FieldBox::settle() {
    openField_ = {};
    host::MessageBoxes::hideBeside(this);
}

bool FieldBox::mayKeepFocus() const {
    return hasFocus() && isVisible() && isEnabled() && !isReadOnly();
}

bool FieldBox::finishTyping() {
    if (!isModified() || takeTyped()) {
        settle();
        return true;
    }
    if (!mayKeepFocus()) {
        leaveRefusing();
        return true;
    }
    openField_ = {};
    host::MessageBoxes::showBeside(this, refusalMessage(true), host::vbExclamation, kRefusalTitle);
    return false;
}

void FieldBox::leaveRefusing() {
    const QString message = refusalMessage(false);
    showHeldValue();
    settle();
    // A box that is going away (its window closing) drops what was left pending, and says nothing.
    if (isVisible())
        host::MessageBoxes::showBeside(this, message, host::vbExclamation, kRefusalTitle, kLeftBoxNoteMs);
}

bool FieldBox::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab leave the box, unless what was typed in it is refused: then the box keeps
    // the focus, and what the user types on lands in it.
    if (!finishTyping()) return true;
    return QLineEdit::focusNextPrevChild(next);
}

void FieldBox::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!isReadOnly()) step(e->key() == Qt::Key_Up ? 1 : -1);
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!finishTyping()) {
            e->accept(); // a refused value does not go on to the window's default button
            return;
        }
        break;
    case Qt::Key_Escape:
        if (isModified()) {
            showHeldValue();
            settle();
            // The value given back is typed over, never joined: it is selected, and so is it by
            // the next click into the box.
            selectAll();
            selectOnRelease_ = true;
            e->accept();
            return;
        }
        break;
    default:
        break;
    }
    const QString typed = e->text();
    if (!isReadOnly() && typed.size() == 1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        typeOver(typed.at(0))) {
        e->accept();
    } else {
        QLineEdit::keyPressEvent(e);
    }
}

void FieldBox::wheelEvent(QWheelEvent* e) {
    // Only a box the user has put the focus in turns under the wheel; otherwise the wheel goes on
    // to the panel that holds it.
    if (!hasFocus() || isReadOnly()) {
        e->ignore();
        return;
    }
    wheelTurned_ += e->angleDelta().y();
    for (; wheelTurned_ >= 120; wheelTurned_ -= 120)
        step(1);
    for (; wheelTurned_ <= -120; wheelTurned_ += 120)
        step(-1);
    e->accept();
}

void FieldBox::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // The window activated by a click into the box drops a selection it finds in a box that has
    // no focus yet: the click's selection is made again now.
    if (std::exchange(selectWhenFocused_, false)) selectAll();
    // A click into the box selects its whole text, as Tab does: a value typed after the click
    // replaces the one shown, wherever in it the click fell. So does the first click into a box
    // that got the focus without the user's asking (its window activated, a window's choice);
    // once the whole text is selected (by Tab, or that click), a click puts the caret.
    const auto reason = e->reason();
    const bool wholeSelected = hasSelectedText() && selectedText().size() == text().size();
    selectOnRelease_ = reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
                       reason != Qt::ShortcutFocusReason && !wholeSelected;
    // A click elsewhere in the window is seen before it moves the focus, to be held back when
    // what was typed here is refused.
    QWindow* handle = window()->windowHandle();
    if (handle != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = handle;
        if (handle) handle->installEventFilter(this);
    }
}

void FieldBox::mousePressEvent(QMouseEvent* e) {
    // A click into a window that is not yet the active one gives the box the focus only once the
    // window is activated, after the click: the click is the one that comes into the box.
    if (!hasFocus()) selectOnRelease_ = true;
    QLineEdit::mousePressEvent(e);
}

void FieldBox::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    if (std::exchange(selectOnRelease_, false) && !hasSelectedText()) {
        selectAll();
        selectWhenFocused_ = !hasFocus();
    }
}

void FieldBox::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    selectOnRelease_ = false;
    swallowingClick_ = false;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = nullptr;
    // The calendar or a menu opening, or another program taken up, is not leaving the box.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason || popUpShown())
        return;
    if (!isModified() || takeTyped())
        settle();
    else
        leaveRefusing();
}

namespace {

// A box the user types into or picks from: a text, number or list box, or a list.
bool takesTyping(const QWidget* w) {
    return w->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

} // namespace

bool FieldBox::holdsBackPress(const QPoint& inWindow) {
    QWidget* top = window();
    QWidget* target = top->childAt(inWindow);
    if (!target) target = top;
    // The control the press gives the focus to, found as the application finds it.
    QWidget* taker = nullptr;
    for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w == this) return false;
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            taker = w;
            break;
        }
    }
    if (!taker) return false;
    QWidget* proxy = taker;
    while (proxy->focusProxy())
        proxy = proxy->focusProxy();
    if (proxy == this || isAncestorOf(taker)) return false;
    // A click into another box goes there, and what the user types next lands in that box: this
    // one gives back the value it held as it is left, and says why beside it. A click on a button
    // is held back: it would act on the value given back, not on the one the user typed.
    if (takesTyping(proxy)) return false;
    return !finishTyping();
}

bool FieldBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watchedWindow_) return QLineEdit::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* m = static_cast<QMouseEvent*>(event);
        // A new click (no other button held) ends any click held back before.
        if (swallowingClick_ && m->buttons() != m->button()) return true;
        swallowingClick_ = false;
        if (hasFocus() && isModified() && holdsBackPress(m->position().toPoint())) {
            swallowingClick_ = true;
            return true;
        }
        return false;
    }
    case QEvent::MouseMove:
        return swallowingClick_;
    case QEvent::MouseButtonRelease:
        if (!swallowingClick_) return false;
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) swallowingClick_ = false;
        return true;
    default:
        return false;
    }
}

} // namespace widgets
