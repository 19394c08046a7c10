#include "DatePicker.h"

#include "host/Locale.h"
#include "host/Services.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace widgets {

namespace {

// The fields of the shown text "dd/mm/yyyy": where each starts and ends.
constexpr int kDayStart = 0, kMonthStart = 3, kYearStart = 6, kShownLength = 10;

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

// The field (0 day, 1 month, 2 year) that holds the caret: the separators before it count.
int fieldAt(const QString& text, int caret) {
    int field = 0;
    for (int i = 0; i < caret && i < text.size(); ++i)
        if (isSeparator(text.at(i))) ++field;
    return std::min(field, 2);
}

bool hasShownShape(const QString& t) {
    static const QRegularExpression shape(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$"));
    return shape.match(t).hasMatch();
}

QIcon dropDownArrow() {
    QPixmap arrow(12, 12);
    arrow.fill(Qt::transparent);
    QPainter p(&arrow);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)}));
    return QIcon(arrow);
}

} // namespace

DatePicker::DatePicker(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(32);
    QAction* dropDown = addAction(dropDownArrow(), QLineEdit::TrailingPosition);
    dropDown->setObjectName(QStringLiteral("dropDown"));
    dropDown->setToolTip(QStringLiteral("Calendario"));
    connect(dropDown, &QAction::triggered, this, &DatePicker::showCalendar);
    commit(host::Clock::today());
}

void DatePicker::makeCalendar() {
    // Made when first dropped down: a window holds several pickers, and a month calendar with its
    // navigation buttons costs more to make than the rest of the window's box does.
    if (calendar_) return;
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setLocale(host::uiLocale());
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setDateRange(minimumDate(), maximumDate());
    layout->addWidget(calendar_);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) {
        pickFromCalendar(d);
        emit Click();
    });
    connect(calendar_, &QCalendarWidget::activated, this, &DatePicker::pickFromCalendar);
}

QDate DatePicker::value() const {
    if (!isModified()) return value_;
    // A complete date typed and not yet confirmed is what the box shows; a window that reads
    // the picker meanwhile (a toolbar key takes no focus) reads that.
    const QString typed = text().trimmed();
    if (typed.isEmpty()) return emptyAllowed_ ? QDate() : value_;
    if (const auto d = readTyped(typed)) return *d;
    return value_;
}

void DatePicker::setValue(const QDate& d) {
    commit(d);
}

std::optional<QDate> DatePicker::readTyped(const QString& text) {
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[/.\\-](\\d{1,2})[/.\\-](\\d{4})$"));
    const auto m = dmy.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid() || d < minimumDate() || d > maximumDate()) return std::nullopt;
    return d;
}

QString DatePicker::refusal(const QString& typed) {
    const QString hint = QStringLiteral("Escriba el día, el mes y el año, por ejemplo 15/12/2026.");
    const QString shown = typed.trimmed();
    if (shown.isEmpty()) return QStringLiteral("La fecha no puede quedar vacía. ") + hint;
    const QString quoted = shown.size() > 24 ? shown.left(24) + QStringLiteral("…") : shown;
    return QStringLiteral("\"%1\" no es una fecha válida. ").arg(quoted) + hint;
}

void DatePicker::commit(const QDate& d) {
    const QDate next = d.isValid() ? d : QDate();
    const bool changed = next != value_;
    value_ = next;
    showHeldValue();
    if (changed) emit Change();
}

void DatePicker::showHeldValue() {
    const int caret = cursorPosition();
    setText(host::formatDate(value_)); // also marks the box as not modified
    if (hasFocus()) setCursorPosition(std::min(caret, static_cast<int>(text().size())));
}

bool DatePicker::finishTyping() {
    if (!isModified()) return true;
    const QString typed = text();
    if (typed.trimmed().isEmpty() && emptyAllowed_) {
        commit(QDate());
        return true;
    }
    if (const auto d = readTyped(typed)) {
        commit(*d);
        return true;
    }
    showHeldValue();
    if (!refusing_) {
        refusing_ = true;
        (void)host::MessageBoxes::show(refusal(typed), host::vbExclamation,
                                       QStringLiteral("Aviso del sistema"), window());
        refusing_ = false;
    }
    return false;
}

bool DatePicker::typeOver(QChar c) {
    // Only over a whole shown date: a box being typed afresh takes the text as it comes, and a
    // box whose whole text is selected (reached with Tab) has it replaced. A field picked out
    // (a double-click on the day) is typed over from its start.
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
    if (caret >= kShownLength) return false;
    const bool continuesOpenField = open.start >= 0 && open.text == t && caret == open.start + 1;

    if (c.isDigit()) {
        if (t.at(caret) == QLatin1Char('/')) ++caret;
        const int start = caret < kMonthStart ? kDayStart : caret < kYearStart ? kMonthStart : kYearStart;
        if (continuesOpenField) {
            // The second digit of the field: with the first, the two-digit number.
            t[start] = t.at(start + 1);
            t[start + 1] = c;
            caret = start + 3;
        } else if (start != kYearStart && caret == start) {
            // A first digit stands as the number until a second one comes; one that no two-digit
            // day (4 to 9) or month (2 to 9) begins with is the whole field, and the caret goes on.
            const int highestFirst = start == kDayStart ? 3 : 1;
            t[start] = QLatin1Char('0');
            t[start + 1] = c;
            if (c.digitValue() > highestFirst) {
                caret = start + 3;
            } else {
                caret = start + 1;
                openField_ = {start, t};
            }
        } else {
            t[caret] = c;
            ++caret;
            if (caret < kShownLength && t.at(caret) == QLatin1Char('/')) ++caret; // on to the next field
        }
    } else if (isSeparator(c)) {
        // A separator closes the field being typed: "1/" over the day makes day 01. Right after
        // moving into a field it closes nothing.
        const int start = caret <= 2 ? kDayStart : caret <= 5 ? kMonthStart : kYearStart;
        if (caret == start || start == kYearStart) return true;
        if (caret - start == 1 && !continuesOpenField) {
            t[start + 1] = t.at(start);
            t[start] = QLatin1Char('0');
        }
        caret = start + 3;
    } else {
        return false;
    }
    setText(t);
    setCursorPosition(caret);
    setModified(true);
    if (openField_.start >= 0) openField_.text = t;
    return true;
}

void DatePicker::step(int direction) {
    const QDate held = value();
    if (!held.isValid()) {
        commit(host::Clock::today());
        setCursorPosition(2);
        return;
    }
    const int field = fieldAt(text(), cursorPosition());
    const QDate next = field == 0   ? held.addDays(direction)
                       : field == 1 ? held.addMonths(direction)
                                    : held.addYears(direction);
    if (next.isValid() && next >= minimumDate() && next <= maximumDate()) commit(next);
    showHeldValue(); // a typed date that was stepped is now the held one
    setCursorPosition(field == 0 ? 2 : field == 1 ? 5 : kShownLength);
}

void DatePicker::keyPressEvent(QKeyEvent* e) {
    const bool alt = e->modifiers() & Qt::AltModifier;
    switch (e->key()) {
    case Qt::Key_F4:
        showCalendar();
        e->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (alt && e->key() == Qt::Key_Down)
            showCalendar();
        else if (!isReadOnly())
            step(e->key() == Qt::Key_Up ? 1 : -1);
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!finishTyping()) {
            e->accept(); // a refused date does not go on to the window's default button
            return;
        }
        break;
    case Qt::Key_Escape:
        if (isModified()) {
            showHeldValue();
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
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DatePicker::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // The calendar or a menu opening, or another program taken up, is not leaving the box.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason || calendarShown())
        return;
    finishTyping();
}

void DatePicker::showCalendar() {
    if (!isEnabled() || isReadOnly()) return;
    makeCalendar();
    const QDate shown = value();
    calendar_->setSelectedDate(shown.isValid() ? shown : host::Clock::today());
    popup_->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        const QSize size = popup_->sizeHint();
        if (at.x() + size.width() > area.right()) at.setX(std::max(area.left(), area.right() - size.width()));
        if (at.y() + size.height() > area.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        at.setY(std::max(at.y(), area.top()));
    }
    popup_->move(at);
    popup_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

bool DatePicker::calendarShown() const {
    return popup_ && popup_->isVisible();
}

void DatePicker::pickFromCalendar(const QDate& d) {
    if (popup_) popup_->hide();
    commit(d);
    setFocus(Qt::PopupFocusReason);
}

void DatePicker::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    setFont(host::toQFont(bag.readFont(QStringLiteral("Font"), host::OleFont{})));
    const QString v = bag.readString(QStringLiteral("Value"));
    if (const auto d = host::parseDate(v))
        setValue(*d);
    else
        setValue(host::Clock::today());
}

void DatePicker::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Value"), value_.isValid() ? value_.toString(Qt::ISODate) : QString());
}

} // namespace widgets
