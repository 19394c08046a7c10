#pragma once
// The es-AR conventions of the user interface: dates dd/mm/yyyy, decimal comma on display.

#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>

namespace host {

[[nodiscard]] const QLocale& uiLocale(); // es_AR

[[nodiscard]] QString formatDate(const QDate& d);             // "05/03/2026"; empty for an invalid date
[[nodiscard]] QString formatTime(const QTime& t);             // "09:05:00"
[[nodiscard]] QString formatAmount(double v, int decimals = 2); // "1.234,50"
[[nodiscard]] std::optional<QDate> parseDate(const QString& text); // dd/mm/yyyy, d/m/yy, yyyy-mm-dd
// Accepts a decimal comma or point ("12,5", "12.5"); nullopt when not a number.
[[nodiscard]] std::optional<double> parseAmount(const QString& text);

} // namespace host
