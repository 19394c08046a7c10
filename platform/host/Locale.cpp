#include "Locale.h"

#include <QRegularExpression>

namespace host {

const QLocale& uiLocale() {
    static const QLocale loc(QLocale::Spanish, QLocale::Argentina);
    return loc;
}

QString formatDate(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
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

std::optional<double> parseAmount(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // "1.234,50" (thousands point, decimal comma) or "1234.50" or "1234,50"
    if (t.contains(QLatin1Char(',')) && t.contains(QLatin1Char('.'))) {
        t.remove(QLatin1Char('.'));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    } else {
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

} // namespace host
