/*
 * Holds one date, shown as editable text with a calendar that drops down from it. Typed text stays
 * provisional until takeTyped accepts it, though value() and the step keys already read it once it
 * makes a complete date. Typing, stepping, the calendar and stored properties all end in commit,
 * which replaces the held date, rewrites the text and raises Change if the date differs. Text that
 * readTyped turns down leaves the held date alone, and refusal words the reason for the user.
 */
#include "DatePicker.h"

#include "data/StoredDates.h"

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

// Day, month and year, in the order stepField counts on: index 0 steps days, 1 months and 2 years.
// The first two numbers of each entry match the start and length of that part in a text such as
// 15/12/2026.
const QList<FieldBox::Field> kDateFields = {{0, 2, 3}, {3, 2, 1}, {6, 4, -1}};

QIcon dropDownArrow() {
    QPixmap arrow(12, 12);
    // A new pixmap holds undefined pixels, so it is cleared before the triangle is painted.
    arrow.fill(Qt::transparent);
    QPainter p(&arrow);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(10, 4), QPointF(6, 9)}));
    return QIcon(arrow);
}

} // namespace

DatePicker::DatePicker(QWidget* parent) : FieldBox(kDateFields, QStringLiteral("/-."), parent) {
    setMaxLength(32);
    QAction* dropDown = addAction(dropDownArrow(), QLineEdit::TrailingPosition);
    dropDown->setObjectName(QStringLiteral("dropDown"));
    dropDown->setToolTip(QStringLiteral("Calendario"));
    connect(dropDown, &QAction::triggered, this, &DatePicker::showCalendar);
    // A new picker starts on today. Nothing can be connected yet, so no window hears this Change.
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
    // The same limits as readTyped, so the calendar offers no day that typing would refuse.
    calendar_->setDateRange(minimumDate(), maximumDate());
    layout->addWidget(calendar_);
    // Click comes from the mouse only; activated (Enter or a double click) commits without it.
    // Where both signals arrive for one day, the second commit finds the date unchanged and raises
    // no Change.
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
    // Blank text counts as no date only where the picker may be empty; elsewhere the held date
    // still stands.
    if (typed.isEmpty()) return emptyAllowed_ ? QDate() : value_;
    if (const auto d = readTyped(typed)) return *d;
    return value_;
}

// The range is not checked here: any valid date is held, and an invalid one leaves the picker
// without a date whatever emptyAllowed_ says.
void DatePicker::setValue(const QDate& d) {
    commit(d);
}

QDate DatePicker::minimumDate() {
    return data::dates::firstDay();
}

QDate DatePicker::maximumDate() {
    return data::dates::lastDay();
}

// "5/3/2026" and "05032026" both give 5 March 2026. "5/3/26" matches neither pattern, and
// "31/02/2026" matches but is no real day, so both give nullopt.
std::optional<QDate> DatePicker::readTyped(const QString& text) {
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[/.\\-](\\d{1,2})[/.\\-](\\d{4})$"));
    // Eight digits are a day, a month and a year of four: nothing else reads them. Six (a year of
    // two) are refused with the other two-digit years.
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    const QString typed = text.trimmed();
    auto m = dmy.match(typed);
    if (!m.hasMatch()) m = digits.match(typed);
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid() || d < minimumDate() || d > maximumDate()) return std::nullopt;
    return d;
}

QString DatePicker::refusal(const QString& typed) {
    const QString example = QStringLiteral("por ejemplo 15/12/2026.");
    const QString hint = QStringLiteral("Escriba el día, el mes y el año, ") + example;
    const QString shown = typed.trimmed();
    if (shown.isEmpty()) return QStringLiteral("La fecha no puede quedar vacía. ") + hint;
    const QString quoted = shown.size() > 24 ? shown.left(24) + QStringLiteral("…") : shown;
    // A year of two digits could be of either century: 15/03/30 is a birth in 1930 or a due date
    // in 2030. The user is asked for the four.
    static const QRegularExpression shortYear(
        QStringLiteral("^(\\d{1,2}[/.\\-]\\d{1,2}[/.\\-]\\d{2}|\\d{6})$"));
    if (shortYear.match(shown).hasMatch())
        return QStringLiteral("\"%1\" no es una fecha válida: escriba el año con sus cuatro cifras, ")
                   .arg(quoted) +
               example;
    // A day that exists, of a year the program does not read as a date ("31/12/9999", another
    // program's "no date").
    static const QRegularExpression dayOfAnyYear(
        QStringLiteral("^(\\d{1,2})[/.\\-](\\d{1,2})[/.\\-](\\d{4})$|^(\\d{2})(\\d{2})(\\d{4})$"));
    if (const auto m = dayOfAnyYear.match(shown); m.hasMatch()) {
        // Groups 1 to 3 belong to the form with separators, 4 to 6 to the eight digits; the form
        // that did not match leaves its groups empty. "31129999" has no group 1, so day, month and
        // year come from 4, 5 and 6.
        const int at = m.captured(1).isEmpty() ? 4 : 1;
        const QDate day(m.captured(at + 2).toInt(), m.captured(at + 1).toInt(), m.captured(at).toInt());
        if (day.isValid() && (day < minimumDate() || day > maximumDate()))
            return QStringLiteral("\"%1\" no es una fecha que el programa tome: el año va de %2 a %3, ")
                       .arg(quoted)
                       .arg(minimumDate().year())
                       .arg(maximumDate().year()) +
                   example;
    }
    // What is left is text without the shape of a date, and days that do not exist, such as
    // 31/02/2026.
    return QStringLiteral("\"%1\" no es una fecha válida. ").arg(quoted) + hint;
}

// Quotes the text now in the box, so call it before showHeldValue writes the held date over the
// refused text.
QString DatePicker::refusalMessage(bool textKept) const {
    const QString held = value_.isValid() ? host::formatDate(value_) : QString();
    if (textKept)
        return refusal(text()) + (held.isEmpty() ? QStringLiteral(" Pulse Esc para dejarla vacía.")
                                                 : QStringLiteral(" Pulse Esc para volver a %1.").arg(held));
    return refusal(text()) + (held.isEmpty() ? QStringLiteral(" La fecha quedó vacía.")
                                             : QStringLiteral(" La fecha sigue siendo %1.").arg(held));
}

// On false, neither the text nor the held date has been touched; the caller decides what becomes
// of them.
bool DatePicker::takeTyped() {
    const QString typed = text();
    if (typed.trimmed().isEmpty() && emptyAllowed_) {
        commit(QDate());
        return true;
    }
    if (const auto d = readTyped(typed)) {
        commit(*d);
        return true;
    }
    return false;
}

void DatePicker::commit(const QDate& d) {
    const QDate next = d.isValid() ? d : QDate();
    const bool changed = next != value_;
    value_ = next;
    showHeldValue();
    settle();
    // Raised last, so a handler that reads value() or the text finds the new date in both.
    if (changed) emit Change();
}

void DatePicker::showHeldValue() {
    const int caret = cursorPosition();
    setText(host::formatDate(value_)); // also marks the box as not modified
    // setText sends the caret to the end; a user inside the box gets the old position back, cut to
    // the new length.
    if (hasFocus()) setCursorPosition(std::min(caret, static_cast<int>(text().size())));
}

void DatePicker::stepField(int field, int direction) {
    const QDate held = value();
    // With no date to step from, the first step gives today, whichever the field or direction.
    if (!held.isValid()) {
        commit(host::Clock::today());
        setCursorPosition(fieldEnd(0));
        return;
    }
    // Days carry over into the next month, while months and years keep to the last day there is:
    // 31/01/2026 plus a month is 28/02/2026.
    const QDate next = field == 0   ? held.addDays(direction)
                       : field == 1 ? held.addMonths(direction)
                                    : held.addYears(direction);
    if (next.isValid() && next >= minimumDate() && next <= maximumDate()) commit(next);
    showHeldValue(); // a typed date that was stepped is now the held one
    // Set after the text is rewritten, which would move the caret off the stepped field.
    setCursorPosition(fieldEnd(field));
}

void DatePicker::keyPressEvent(QKeyEvent* e) {
    const bool alt = e->modifiers() & Qt::AltModifier;
    if (e->key() == Qt::Key_F4 || (alt && e->key() == Qt::Key_Down)) {
        showCalendar();
        e->accept();
        return;
    }
    FieldBox::keyPressEvent(e);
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
        // At the right edge the calendar slides left: x 1800 with width 250 and a right edge of
        // 1919 becomes 1669. At the bottom it goes above the box instead, and the last check keeps
        // its top on the screen.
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
    // Hidden before the commit, so a Change handler already finds the calendar closed.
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

// Stores the held date, not text still being typed, in ISO form such as 2026-12-15.
void DatePicker::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Value"), value_.isValid() ? value_.toString(Qt::ISODate) : QString());
}

} // namespace widgets
