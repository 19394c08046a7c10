#pragma once
// The text in which a report prints a field's value, as a user here expects it:
// dates dd/mm/yyyy, amounts with two decimals and a decimal comma, yes/no as words.

#include <QString>
#include <QVariant>

namespace report {

// `format`: "" (by the value's type), "date", "amount", "integer", "text", "yesno" (Sí/No) or
// "yesno:<true text>|<false text>". A null value prints as nothing. Yes/no columns hold -1 or
// 0 (any non-zero number, true or "-1" counts as yes).
[[nodiscard]] QString formatFieldValue(const QVariant& value, const QString& format);

// The sum a function control prints: numbers and numeric text added up, nulls skipped.
[[nodiscard]] double numericValue(const QVariant& value, bool* ok = nullptr);

} // namespace report
