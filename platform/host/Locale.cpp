#include "Locale.h"

#include <QRegularExpression>

#include <cmath>

namespace host {

const QLocale& uiLocale() {
    static const QLocale loc(QLocale::Spanish, QLocale::Argentina);
    return loc;
}

QString formatDate(const QDate& d) {
    if (!d.isValid()) return QString();
    // Written by hand for the years of four digits: a long listing prints three dates a row, and
    // QDate::toString goes through the locale's format machinery for each.
    if (d.year() < 1000 || d.year() > 9999) return d.toString(QStringLiteral("dd/MM/yyyy"));
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    const char16_t text[10] = {
        char16_t(u'0' + day / 10),    char16_t(u'0' + day % 10),        u'/',
        char16_t(u'0' + month / 10),  char16_t(u'0' + month % 10),      u'/',
        char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10), char16_t(u'0' + year / 10 % 10),
        char16_t(u'0' + year % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

QString formatTime(const QTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString formatAmount(double v, int decimals) {
    QLocale loc = uiLocale();
    loc.setNumberOptions(QLocale::DefaultNumberOptions);
    return loc.toString(v, 'f', decimals);
}

std::optional<QDate> parseDate(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression dmy(
        QStringLiteral("^(\\d{1,2})[/\\-.](\\d{1,2})[/\\-.](\\d{2}|\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    if (auto m = iso.match(t); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid()) return d;
        return std::nullopt;
    }
    if (auto m = dmy.match(t); m.hasMatch()) {
        int y = m.captured(3).toInt();
        if (m.captured(3).size() == 2) y += (y < 30 ? 2000 : 1900); // two-digit years as the old runtime
        const QDate d(y, m.captured(2).toInt(), m.captured(1).toInt());
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

namespace {

bool allDigits(QStringView s) {
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// "1", "12", "123" then groups of three, each after the mark: the whole number part of "1.234.567".
// A leading zero never starts a thousands group ("0.500" is a half).
bool groupsThousands(QStringView whole, QChar mark) {
    const auto groups = whole.split(mark);
    if (groups.size() < 2) return false;
    const QStringView head = groups.front();
    if (head.isEmpty() || head.size() > 3 || head.front() == QLatin1Char('0') || !allDigits(head))
        return false;
    for (qsizetype i = 1; i < groups.size(); ++i)
        if (groups[i].size() != 3 || !allDigits(groups[i])) return false;
    return true;
}

QString notANumber(const QString& text, AmountKind kind) {
    if (kind == AmountKind::Rate)
        return QStringLiteral("«%1» no es una tasa: escríbala con cifras y la coma decimal, por ejemplo 0,5.")
            .arg(text);
    return QStringLiteral("«%1» no es un monto: escríbalo con cifras, el punto de los miles y la coma "
                          "decimal, por ejemplo 1.234,50.")
        .arg(text);
}

} // namespace

AmountReading readAmount(const QString& text, AmountKind kind, AmountSign sign) {
    const QString typed = text.trimmed();
    if (typed.isEmpty()) return {};
    QStringView body(typed);
    bool negative = false;
    if (body.front() == QLatin1Char('-') || body.front() == QLatin1Char('+')) {
        negative = body.front() == QLatin1Char('-');
        body = body.mid(1);
    }
    const qsizetype points = body.count(QLatin1Char('.'));
    const qsizetype commas = body.count(QLatin1Char(','));
    for (QChar c : body)
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char(','))
            return {std::nullopt, notANumber(typed, kind), AmountProblem::NotANumber};

    // The number split into its whole part and its decimals, both plain digits; grouped when a
    // mark was read as the thousands mark.
    QString whole, decimals;
    bool grouped = false;
    if (points > 0 && commas > 0) {
        // Both marks: the last one is the decimal mark and comes once; the other groups thousands.
        const QChar decimalMark = body.lastIndexOf(QLatin1Char('.')) > body.lastIndexOf(QLatin1Char(','))
                                      ? QLatin1Char('.')
                                      : QLatin1Char(',');
        const QChar thousandsMark = decimalMark == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
        const qsizetype at = body.indexOf(decimalMark);
        if (body.count(decimalMark) != 1 || !groupsThousands(body.left(at), thousandsMark))
            return {std::nullopt, notANumber(typed, kind), AmountProblem::NotANumber};
        grouped = true;
        whole = body.left(at).toString().remove(thousandsMark);
        decimals = body.mid(at + 1).toString();
    } else if (points + commas > 1) {
        // One mark several times: thousands only ("1.234.567").
        const QChar mark = points > 0 ? QLatin1Char('.') : QLatin1Char(',');
        if (!groupsThousands(body, mark))
            return {std::nullopt, notANumber(typed, kind), AmountProblem::NotANumber};
        grouped = true;
        whole = body.toString().remove(mark);
    } else if (points + commas == 1) {
        const QChar mark = points > 0 ? QLatin1Char('.') : QLatin1Char(',');
        const qsizetype at = body.indexOf(mark);
        const QStringView left = body.left(at), right = body.mid(at + 1);
        const bool couldGroup = groupsThousands(body, mark);
        if (couldGroup && mark == QLatin1Char('.')) {
            whole = left.toString() + right.toString(); // "1.500": fifteen hundred
            grouped = true;
        } else if (couldGroup && kind == AmountKind::Money) {
            // "1,500": fifteen hundred with a thousands comma, or one and a half with three
            // decimals. Both typeable forms are offered.
            QString cents = right.toString();
            while (cents.endsWith(QLatin1Char('0')))
                cents.chop(1);
            while (cents.size() < 2)
                cents += QLatin1Char('0');
            if (cents.size() == 3) cents += QLatin1Char('0');
            const QString minus = negative ? QStringLiteral("-") : QString();
            const QString asThousands = minus + left.toString() + QLatin1Char('.') + right.toString();
            const QString asDecimals = minus + left.toString() + QLatin1Char(',') + cents;
            return {std::nullopt,
                    QStringLiteral("«%1» puede leerse de dos maneras: escriba %2 si el punto separa los "
                                   "miles, o %3 si la coma separa los decimales.")
                        .arg(typed, asThousands, asDecimals),
                    AmountProblem::Ambiguous};
        } else {
            whole = left.toString();
            decimals = right.toString();
        }
    } else {
        whole = body.toString();
    }
    if (whole.isEmpty() && decimals.isEmpty())
        return {std::nullopt, notANumber(typed, kind), AmountProblem::NotANumber};

    bool ok = false;
    const QString plain = (whole.isEmpty() ? QStringLiteral("0") : whole) +
                          (decimals.isEmpty() ? QString() : QLatin1Char('.') + decimals);
    double value = plain.toDouble(&ok);
    if (!ok) value = HUGE_VAL; // only digits are left: too many of them
    if (negative) value = -value;
    if (value == 0) value = 0; // no "-0"
    if (kind == AmountKind::Rate) {
        if (std::isfinite(value) && value > 100 && grouped)
            return {std::nullopt,
                    QStringLiteral("«%1» se lee %2, con el punto de los miles, y la tasa va de 0 a 100: "
                                   "escriba los decimales con la coma, por ejemplo 0,5.")
                        .arg(typed, formatAmountShortest(value)),
                    AmountProblem::TooLarge};
        if (!std::isfinite(value) || value < 0 || value > 100)
            return {std::nullopt,
                    QStringLiteral("«%1» no es una tasa posible: la tasa va de 0 a 100.").arg(typed),
                    value < 0 ? AmountProblem::Negative : AmountProblem::TooLarge};
    } else if (!std::isfinite(value) || std::fabs(value) > kLargestAmount) {
        return {std::nullopt,
                QStringLiteral("«%1» es demasiado grande para un monto: el mayor es %2.")
                    .arg(typed, formatAmount(kLargestAmount)),
                AmountProblem::TooLarge};
    }
    if (sign == AmountSign::NotNegative && value < 0)
        return {std::nullopt, QStringLiteral("«%1» no sirve: el monto no puede ser negativo.").arg(typed),
                AmountProblem::Negative};
    return {value, QString()};
}

std::optional<double> parseAmount(const QString& text) {
    return readAmount(text).value;
}

QString formatAmountShortest(double v) {
    // Fifteen significant digits: the binary remainder of a sum or product ("1,5005000000000002")
    // is not shown.
    const double shown = QString::number(v, 'g', 15).toDouble();
    QLocale loc = uiLocale();
    loc.setNumberOptions(QLocale::DefaultNumberOptions);
    QString text = loc.toString(shown == 0 ? 0.0 : shown, 'f', QLocale::FloatingPointShortest);
    // "1,125" would read back as ambiguous (a thousands comma?): "1,1250" cannot be mistaken.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0 && text.size() - comma - 1 == 3 && !text.contains(QLatin1Char('.')) &&
        readAmount(text).problem.size() > 0)
        text += QLatin1Char('0');
    return text;
}

} // namespace host
