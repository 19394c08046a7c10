/*
 * Holds a time of day in value_ and turns typed text, field steps and calls from code into changes
 * of it. They all end in commit, which stores the time, rewrites the box and signals a real
 * change, while readTyped alone decides which texts count as a time. Until a typed text is taken,
 * value_ keeps the last time held, which the refusal messages quote.
 */
#include "TimePicker.h"

#include "host/Services.h"

#include <QRegularExpression>

namespace widgets {

namespace {

const QList<FieldBox::Field> kTimeFields = {{0, 2, 2}, {3, 2, 5}};

QTime toTheMinute(const QTime& t) {
    return QTime(t.hour(), t.minute());
}

QString shown(const QTime& t) {
    return t.toString(QStringLiteral("HH:mm"));
}

} // namespace

TimePicker::TimePicker(QWidget* parent) : FieldBox(kTimeFields, QStringLiteral(":."), parent) {
    setMaxLength(32);
    // value_ is still null here, so this commit gives the box a time before anyone can read it.
    commit(host::Clock::now().time());
}

QTime TimePicker::time() const {
    if (!isModified()) return value_;
    // A complete time typed and not yet confirmed is what the box shows.
    if (const auto t = readTyped(text())) return *t;
    // A half-typed or impossible text, such as "25:00", leaves the held time as the answer.
    return value_;
}

void TimePicker::setTime(const QTime& t) {
    if (t.isValid()) commit(t);
}

std::optional<QTime> TimePicker::readTyped(const QString& text) {
    // "hs" (horas) is how times are often written here: "10:30 hs".
    static const QRegularExpression parted(QStringLiteral("^(\\d{1,2})(?:[:.](\\d{2}))?\\s*(?:hs?\\.?)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The greedy hour gives back a digit when the minutes need it: "930" tries 93 first, then
    // splits into 9 and 30; "1030" splits into 10 and 30.
    static const QRegularExpression together(QStringLiteral("^(\\d{1,2})(\\d{2})\\s*(?:hs?\\.?)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString typed = text.trimmed();
    auto m = parted.match(typed);
    if (!m.hasMatch()) m = together.match(typed);
    if (!m.hasMatch()) return std::nullopt;
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    if (hour > 23 || minute > 59) return std::nullopt;
    return QTime(hour, minute);
}

QString TimePicker::refusal(const QString& typed) {
    const QString hint = QStringLiteral("Escriba la hora y los minutos, por ejemplo 09:30 o 17:45.");
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("La hora no puede quedar vacía. ") + hint;
    const QString quoted = trimmed.size() > 24 ? trimmed.left(24) + QStringLiteral("…") : trimmed;
    return QStringLiteral("\"%1\" no es una hora válida. ").arg(quoted) + hint;
}

QString TimePicker::refusalMessage(bool textKept) const {
    // arg() applies to this last literal only, so a "%1" the user typed is quoted as it stands.
    if (textKept) return refusal(text()) + QStringLiteral(" Pulse Esc para volver a %1.").arg(shown(value_));
    return refusal(text()) + QStringLiteral(" La hora sigue siendo %1.").arg(shown(value_));
}

bool TimePicker::takeTyped() {
    if (const auto t = readTyped(text())) {
        commit(*t);
        return true;
    }
    return false;
}

// Takes a valid time only. value_ is set before showHeldValue, which reads it, and the signal
// comes last so that a listener finds box and value in step. Retyping the held time signals
// nothing but still tidies the text: "9" becomes "09:00".
void TimePicker::commit(const QTime& t) {
    const QTime next = toTheMinute(t);
    const bool changed = next != value_;
    value_ = next;
    showHeldValue();
    settle();
    if (changed) emit timeChanged(value_);
}

void TimePicker::showHeldValue() {
    const int caret = cursorPosition();
    setText(shown(value_)); // also marks the box as not modified
    if (hasFocus()) setCursorPosition(std::min(caret, static_cast<int>(text().size())));
}

// Starts from time(), so a complete time still being typed is what gets stepped. Minutes carry
// into the hour: 10:59 up one is 11:00, and 00:00 down one is 23:59.
void TimePicker::stepField(int field, int direction) {
    // Round the clock: an hour after 23:30 is 00:30.
    commit(time().addSecs(direction * (field == 0 ? 3600 : 60)));
    setCursorPosition(fieldEnd(field));
}

} // namespace widgets
