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
        } else if (couldGroup && kind != AmountKind::Rate) {
            // "1,500": fifteen hundred with a thousands comma, or one and a half with three
            // decimals. Both typeable forms are offered; cents of three figures are no sum of money.
            QString cents = right.toString();
            while (cents.endsWith(QLatin1Char('0')))
                cents.chop(1);
            const bool centsFit = cents.size() <= 2 || kind == AmountKind::Figure;
            while (cents.size() < 2)
                cents += QLatin1Char('0');
            if (cents.size() == 3) cents += QLatin1Char('0');
            const QString minus = negative ? QStringLiteral("-") : QString();
            const QString asThousands = minus + left.toString() + QLatin1Char('.') + right.toString();
            if (!centsFit)
                return {std::nullopt,
                        QStringLiteral("«%1» no es un monto: si la coma separa los miles, escriba %2; los "
                                       "centavos llevan dos cifras, como en %3.")
                            .arg(typed, asThousands, minus + left.toString() + QStringLiteral(",50")),
                        AmountProblem::Ambiguous};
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
    if (kind == AmountKind::Money && std::isfinite(value) && std::fabs(value) <= kLargestAmount) {
        // Money is kept in pesos and cents: a third figure of cents is refused, never rounded away
        // unseen; zeros after the cents are no figure ("1,500" with both marks, "0,500").
        QString cents = decimals;
        while (cents.endsWith(QLatin1Char('0')))
            cents.chop(1);
        if (cents.size() > 2) {
            // The example is the sum rounded to the cent, worked out on the typed figures.
            const qint64 rounded = (whole.isEmpty() ? 0 : whole.toLongLong()) * 100 + cents.left(2).toInt() +
                                   (cents.at(2) >= QLatin1Char('5') ? 1 : 0);
            return {std::nullopt,
                    QStringLiteral("«%1» tiene más de dos decimales, y un monto se guarda en pesos y "
                                   "centavos: escriba, por ejemplo, %2.")
                        .arg(typed, formatAmount((negative ? -1 : 1) * double(rounded) / 100)),
                    AmountProblem::TooManyDecimals};
        }
    }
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
    if (sign != AmountSign::Any && value < 0)
        return {std::nullopt, QStringLiteral("«%1» no sirve: el monto no puede ser negativo.").arg(typed),
                AmountProblem::Negative};
    if (sign == AmountSign::Positive && value == 0)
        return {std::nullopt,
                QStringLiteral("«%1» no sirve: el monto tiene que ser mayor que cero, por ejemplo 1.500.")
                    .arg(typed),
                AmountProblem::Zero};
    return {value, QString()};
}

std::optional<qint64> NumberReading::value() const {
    if (number.isEmpty() || number.size() > 18 || !allDigits(number)) return std::nullopt;
    return number.toLongLong();
}

namespace {

// The digits of a number in groups apart by the marks, without leading zeros; empty when the text
// is not such a number.
QString digitsOf(QStringView body, const QString& marks) {
    static const QRegularExpression digitGroups(QStringLiteral("^[0-9]+(?:[ .,\\-]+[0-9]+)*$"));
    QString digits;
    digits.reserve(body.size());
    for (const QChar ch : body) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digits += ch;
        else if (!marks.contains(ch))
            return {};
    }
    if (digits.isEmpty() || !digitGroups.match(body).hasMatch()) return {};
    qsizetype zeros = 0;
    while (zeros < digits.size() - 1 && digits.at(zeros) == QLatin1Char('0'))
        ++zeros;
    return digits.mid(zeros);
}

// A number's word before it: "Nº", "N°", "No.", "Nro.", "Num.", "Número", with its colon.
const QString kNumberWord = QStringLiteral("(?:(?:N\\s?[º°oO]|Nro|N[úu]m(?:ero)?)\\.?\\s*)?:?\\s*");

// The text without the blanks around it and the points that end it (a sentence's, an
// abbreviation's: "30.111.222.").
QString withoutEnd(const QString& typed) {
    QString t = typed.trimmed();
    while (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t.trimmed();
}

NumberReading readDocumentNumber(const QString& typed) {
    const QString t = withoutEnd(typed);
    // The kind of document, its letters with or without points, then perhaps "Nº" and a colon.
    static const QRegularExpression named(QStringLiteral("^(D\\.?\\s?N\\.?\\s?I|L\\.?\\s?E|L\\.?\\s?C|C\\.?"
                                                         "\\s?U\\.?\\s?I\\.?\\s?[TL]|C\\.?\\s?I)\\.?\\s*") +
                                              kNumberWord + QStringLiteral("-?\\s*([0-9].*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numbered(
        QStringLiteral("^(?:N\\s?[º°oO]|Nro|N[úu]m(?:ero)?)\\.?\\s*[:\\-]?\\s*([0-9].*)$"),
        QRegularExpression::CaseInsensitiveOption);
    QString kind;
    QString body = t;
    if (const auto m = named.match(t); m.hasMatch()) {
        for (const QChar ch : m.captured(1))
            if (ch.isLetter()) kind += ch.toUpper();
        body = m.captured(2);
    } else if (const auto n = numbered.match(t); n.hasMatch()) {
        body = n.captured(1);
    }
    const QString marks = QStringLiteral(" .,-");
    if (const QString digits = digitsOf(body, marks); !digits.isEmpty()) return {digits, kind, {}};
    // A number, a slash and more digits: the card's copy, a year, a note; which one no one knows.
    static const QRegularExpression slashed(QStringLiteral("^([0-9][0-9 .,\\-]*)\\s*/\\s*[0-9]+$"));
    if (const auto m = slashed.match(body); m.hasMatch()) {
        const QString digits = digitsOf(m.captured(1).trimmed(), marks);
        if (!digits.isEmpty())
            return {{},
                    {},
                    QStringLiteral("«%1»: lo que sigue a la barra no es parte del número de documento (en un "
                                   "DNI suele ser el ejemplar de la tarjeta). Escriba sólo el número, por "
                                   "ejemplo %2.")
                        .arg(t, digits),
                    NumberProblem::Ambiguous};
    }
    bool anyDigit = false;
    for (const QChar ch : t)
        anyDigit = anyDigit || ch.isDigit();
    if (!anyDigit)
        return {
            {},
            {},
            QStringLiteral("«%1» no es un número de documento: escriba sus cifras, por ejemplo 30.111.222 "
                           "o DNI 30111222.")
                .arg(t),
            NumberProblem::NotANumber};
    // Letters and digits: a passport or another document that is not a number, kept as typed.
    return {t, {}, {}};
}

NumberReading readCaseFileNumber(const QString& typed) {
    const QString t = withoutEnd(typed);
    static const QRegularExpression lead(QStringLiteral("^(?:(?:Expediente|Expte|Exp|Causa)\\.?\\s*)?") +
                                             kNumberWord + QStringLiteral("(.*)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString body = t;
    if (const auto m = lead.match(t); m.hasMatch() && !m.captured(1).isEmpty())
        body = m.captured(1).trimmed();
    const auto refused = [&t](const QString& why, NumberProblem reason) {
        return NumberReading{{}, {}, QStringLiteral("«%1» %2").arg(t, why), reason};
    };
    // Plain digits, or thousands apart by points or by spaces (one mark throughout).
    static const QRegularExpression plain(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression byPoints(QStringLiteral("^[0-9]{1,3}(?:\\.[0-9]{3})+$"));
    static const QRegularExpression bySpaces(QStringLiteral("^[0-9]{1,3}(?: [0-9]{3})+$"));
    if (plain.match(body).hasMatch() || byPoints.match(body).hasMatch() || bySpaces.match(body).hasMatch()) {
        const QString digits = digitsOf(body, QStringLiteral(" ."));
        if (digits.size() > 18)
            return refused(QStringLiteral("tiene demasiadas cifras para un número: caben 18."),
                           NumberProblem::TooLarge);
        return {digits, {}, {}};
    }
    static const QRegularExpression slashed(QStringLiteral("^([0-9][0-9 .]*)\\s*/\\s*[0-9]+$"));
    if (const auto m = slashed.match(body); m.hasMatch()) {
        const QString digits = digitsOf(m.captured(1).trimmed(), QStringLiteral(" ."));
        if (!digits.isEmpty())
            return refused(
                QStringLiteral("lleva una barra: el número se guarda sin lo que la sigue (el año que "
                               "agrega el juzgado va en la carátula). Escriba sólo el número, por "
                               "ejemplo %1.")
                    .arg(digits),
                NumberProblem::Ambiguous);
    }
    if (const QString digits = digitsOf(body, QStringLiteral(" .,")); !digits.isEmpty())
        return refused(
            QStringLiteral("no se entiende como número: el punto separa los miles de tres en tres "
                           "(5.001 es cinco mil uno) y la coma no se usa. Escriba sólo las cifras, "
                           "por ejemplo %1.")
                .arg(digits),
            NumberProblem::Ambiguous);
    return refused(QStringLiteral("no es un número: escriba sus cifras, por ejemplo 5.001."),
                   NumberProblem::NotANumber);
}

} // namespace

NumberReading readNumber(const QString& text, NumberKind kind) {
    if (text.trimmed().isEmpty()) return {};
    return kind == NumberKind::Document ? readDocumentNumber(text) : readCaseFileNumber(text);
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
        readAmount(text, AmountKind::Figure).problem.size() > 0)
        text += QLatin1Char('0');
    return text;
}

} // namespace host
