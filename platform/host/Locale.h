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

// What an amount box holds, which decides how its marks are read.
enum class AmountKind {
    Money,  // pesos: a point groups thousands, a comma starts the cents ("1.234,50"); no more than
            // two decimals, as money is kept in pesos and cents ("1,50" or "1,500" with its zero)
    Rate,   // a percentage from 0 to 100, its marks read as in a sum of money ("1.500" is fifteen
            // hundred, so no rate); a lone comma before three digits is its decimal mark ("1,125"),
            // as the thousands reading would lie beyond a hundred
    Figure, // a figure of a calculation (a severance sheet's months, a report's field): read as a
            // sum of money, with as many decimals as it has
};
// What sign a sum may have: any; zero or more (a cost, which may be nothing); more than zero (a debt,
// a purchase, a payment, which a sum of nothing would not be).
enum class AmountSign { Any, NotNegative, Positive };

// The largest sum of money a box takes: its cents are still exact in a double.
inline constexpr double kLargestAmount = 999999999999.99;

enum class AmountProblem { None, NotANumber, Ambiguous, TooLarge, Negative, Zero, TooManyDecimals };

struct AmountReading {
    std::optional<double> value; // empty when the text is empty or refused
    QString problem;             // why it was refused, in Spanish, with an example the box takes
    AmountProblem reason = AmountProblem::None;
};

// The one reader of every amount the user types, as an Argentine user writes it:
//   "1.500" and "1.234.567" group thousands; "1.234,50", "1500,5", "1500.5", "0.5", ",5" carry
//   decimals; "1,234.50" (both marks: the last one is the decimal mark) is read too.
//   A lone comma before exactly three digits ("1,500") is refused as ambiguous in a sum of money:
//   it may be a thousands comma or three decimals; the message offers both typeable forms. A sum
//   of money with cents of more than two digits ("1.500,505") is refused, offering its cents.
//   Only digits, the two marks and one leading sign: "NaN", "inf", "1E+5", "$ 5" are refused, as
//   is anything beyond kLargestAmount (a rate lies between 0 and 100) and, for
//   AmountSign::NotNegative, anything below zero; for AmountSign::Positive, zero as well.
[[nodiscard]] TORVANE_HOST_EXPORT AmountReading readAmount(const QString& text,
                                                           AmountKind kind = AmountKind::Money,
                                                           AmountSign sign = AmountSign::Any);
// What a box of numbers that are no amount holds, which decides how its typing is read.
enum class NumberKind {
    // An identity or tax document: "30.111.222", "30111222", "DNI 30.111.222", "D.N.I. Nº
    // 30111222", "Nº 30.111.222", "CUIT 20-30111222-3", "777 001", digit groups apart by points,
    // commas, dashes or spaces, a point at the end. One number: its digits without leading zeros (an
    // identity number has none of its own). A document of letters (a passport) is kept as typed.
    Document,
    // A number a court gives a case file or a notice (cédula, mandamiento, oficio): "5001",
    // "5.001", "5 001", "Nº 5.001", "Expte. 5.001". Points or spaces group thousands as in an amount.
    CaseFile,
};
enum class NumberProblem { None, NotANumber, Ambiguous, TooLarge };

struct NumberReading {
    QString number;  // the digits without leading zeros ("0" for zero), or a passport as typed;
                     // empty when the text is empty or refused
    QString kind;    // the kind of document the typing named ("DNI", "CUIT" …); else empty
    QString problem; // why it was refused, in Spanish, with an example the box takes
    NumberProblem reason = NumberProblem::None;
    // The number, when it is made of digits and fits 64 bits.
    [[nodiscard]] TORVANE_HOST_EXPORT std::optional<qint64> value() const;
};

// The one reader of every number box of the program that takes no amount, as an Argentine user
// writes it. What stays ambiguous is refused, never guessed:
//   - a slash and more digits after a document ("30111222/1"): the card's copy or a note of the
//     writer's, no part of the person's number, yet no typing to drop silently;
//   - a case number with a slash ("5001/2023", the year the court adds) or grouped otherwise than by
//     thousands ("5.1", "5,001");
//   - a text without digits, a sign, or a case number of more than 18 digits.
[[nodiscard]] TORVANE_HOST_EXPORT NumberReading readNumber(const QString& text, NumberKind kind);

// readAmount's value for a sum of money: nullopt when empty or refused.
[[nodiscard]] TORVANE_HOST_EXPORT std::optional<double> parseAmount(const QString& text);
// An amount as the windows show it back: es-AR marks, as many decimals as it has within fifteen
// significant digits (no binary remainder of a sum), "1.500", "1.234,5", "-0,25", "0", and
// "1,1250" for 1.125 so that it cannot be taken for thousands. What it writes reads back as the
// same value.
[[nodiscard]] TORVANE_HOST_EXPORT QString formatAmountShortest(double v);

} // namespace host
