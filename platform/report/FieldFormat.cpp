/*
 * Turns a report field's value into its printed text. formatFieldValue deals with empty values
 * first, then goes by the format name, or by the value's own type when no format is given. The
 * amount, integer and yes/no formats read numbers through numericValue, so they agree on what
 * counts as a number. A value that its format can't read prints as its own text instead of
 * failing.
 */
#include "report/FieldFormat.h"

#include "host/Locale.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace report {

namespace {

QString formatDateValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        return host::formatDate(v.toDate());
    case QMetaType::QDateTime:
        return host::formatDate(v.toDateTime().date());
    default:
        break;
    }
    // Only the first ten characters are tried as ISO, so "2024-03-05 10:30:00" is read as
    // 2024-03-05. Other text goes to the host's date parser, and what neither reads comes back
    // trimmed.
    const QString text = v.toString().trimmed();
    // Stored dates are ISO text, possibly with a time after them.
    const QDate iso = QDate::fromString(text.left(10), Qt::ISODate);
    if (iso.isValid()) return host::formatDate(iso);
    if (auto parsed = host::parseDate(text)) return host::formatDate(*parsed);
    return text;
}

QString formatAmountValue(const QVariant& v) {
    bool ok = false;
    const double d = numericValue(v, &ok);
    return ok ? host::formatAmount(d, 2) : v.toString();
}

QString formatYesNo(const QVariant& v, const QString& format) {
    QString yes = QStringLiteral("Sí");
    QString no = QStringLiteral("No");
    const int colon = format.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // Exactly two words are needed: "yesno:Paid|Due" replaces both defaults, while
        // "yesno:Paid" or three words leave Sí and No in place.
        const QStringList words = format.mid(colon + 1).split(QLatin1Char('|'));
        if (words.size() == 2) {
            yes = words[0];
            no = words[1];
        }
    }
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? yes : no;
    bool ok = false;
    const double d = numericValue(v, &ok);
    if (ok) return d != 0 ? yes : no;
    const QString t = v.toString().trimmed();
    if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return yes;
    if (t.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return no;
    return t;
}

QString formatByType(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        return host::formatDate(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0)) return host::formatDate(dt.date());
        return host::formatDate(dt.date()) + QLatin1Char(' ') + host::formatTime(dt.time());
    }
    case QMetaType::QTime:
        return host::formatTime(v.toTime());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Whole numbers lose their decimals: 12.0 prints as "12", but 12.5 takes the two-decimal
        // amount form. The finite test and the 1e15 bound keep the cast to qint64 in range.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
        return host::formatAmount(d, 2);
    }
    default:
        return v.toString();
    }
}

} // namespace

double numericValue(const QVariant& value, bool* ok) {
    bool good = false;
    double d = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        d = value.toDouble(&good);
        break;
    case QMetaType::Bool:
        // True counts as -1, the value a yes/no column holds, so adding up booleans or stored
        // flags gives the same sum.
        d = value.toBool() ? -1 : 0;
        good = true;
        break;
    default:
        if (!value.isNull()) {
            const QString t = value.toString().trimmed();
            // The plain reading comes first and takes a point as the decimal mark, so "1.234" is a
            // little over one. Only text it refuses, such as "12,50", reaches readAmount.
            d = t.toDouble(&good);
            if (!good) {
                if (auto a = host::readAmount(t, host::AmountKind::Figure).value) {
                    d = *a;
                    good = true;
                }
            }
        }
        break;
    }
    if (ok) *ok = good;
    return good ? d : 0.0;
}

QString formatFieldValue(const QVariant& value, const QString& format) {
    // Tested before any conversion, so a null number prints as nothing and not as 0.
    if (value.isNull() || !value.isValid()) return {};
    if (format.isEmpty()) return formatByType(value);
    if (format == QLatin1String("date")) return formatDateValue(value);
    if (format == QLatin1String("amount")) return formatAmountValue(value);
    if (format == QLatin1String("integer")) {
        bool ok = false;
        const double d = numericValue(value, &ok);
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        return ok ? QString::number(qint64(std::llround(d))) : value.toString();
    }
    if (format.startsWith(QLatin1String("yesno"))) return formatYesNo(value, format);
    return value.toString();
}

} // namespace report
