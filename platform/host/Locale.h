#pragma once
// The es-AR conventions of the user interface: dates dd/mm/yyyy, decimal comma on display.

#include "host/HostExport.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>

namespace host {

[[nodiscard]] TORVANE_HOST_EXPORT const QLocale& uiLocale(); // es_AR

[[nodiscard]] TORVANE_HOST_EXPORT QString
formatDate(const QDate& d); // "05/03/2026"; empty for an invalid date
[[nodiscard]] TORVANE_HOST_EXPORT QString formatTime(const QTime& t);               // "09:05:00"
[[nodiscard]] TORVANE_HOST_EXPORT QString formatAmount(double v, int decimals = 2); // "1.234,50"
[[nodiscard]] TORVANE_HOST_EXPORT std::optional<QDate>
parseDate(const QString& text); // dd/mm/yyyy, d/m/yy, yyyy-mm-dd
// Accepts a decimal comma or point ("12,5", "12.5"); nullopt when not a number.
[[nodiscard]] TORVANE_HOST_EXPORT std::optional<double> parseAmount(const QString& text);

} // namespace host
