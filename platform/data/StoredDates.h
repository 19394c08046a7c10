#pragma once
// The one reading of a stored date. The program stores a date as ISO text ("2027-01-02", with
// " 09:30:00" where the column keeps an hour); other programs that write to the firm's file with the
// stock tools store them in forms of their own. A value is read as a date where what it stands for is
// not in doubt, and is unreadable otherwise. Every part of the program reads dates through this rule:
// the panels and grids (Recordset), the key tables' copies and every statement that compares or sorts
// a date column (es_fecha(), which data::withSpanishRules() puts around such a column), the lists
// that count apart what it cannot read (es_fecha_ilegible(), unreadableTest()) and `torvane --check`.
//
// Read:
//   - the program's own form: "2027-01-02", "2027-01-02 09:30:00", any day that exists in 1900–2200;
//   - text with the year first in four digits and the month and day in one or two, a time after it:
//     "2027-1-2", "2027/01/02", "2027.1.2", "2027-01-5 9:30", "2027-1-2T09:30:00";
//   - text with the day first, as the firm writes and the program shows dates, and the year in four
//     digits: "02/01/2027", "2-1-2027", "2.1.2027" are the 2nd of January 2027 (a time may follow);
//   - a number from 1,000,000 on: a julian day number, as SQLite's julianday() gives it
//     (2461407.5 is 02/01/2027 at midnight);
//   - a number below that: a day serial as the old program's database and spreadsheets count, day 0
//     being 30/12/1899 (46389 is 02/01/2027), a fraction being the hour.
// A date of any form, the program's own too, is read only when it falls in 1900–2200, the days a
// firm's file can mean ('9999-12-31', another tool's "no date", is none; a date box takes no other
// either); and a whole number from 1900 to 2200 is a year typed, not a day.
//
// Unread: a year in two digits ("02/01/27"), a day or month that does not exist ("31/02/2027",
// "2027-13-01"), digits other than 0–9 (full-width), any other text ("pendiente"), '' and blanks,
// bytes (a blob), and numbers out of the bounds (0.5, 0, -5, 1, 2027, 20270102, 1e300, 1000000).

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <optional>

struct sqlite3;

namespace data::dates {

// The first and the last day the rule reads (1900-01-01 and 2200-12-31): the days a date box takes.
[[nodiscard]] QDate firstDay();
[[nodiscard]] QDate lastDay();

// The moment a text stands for, in the program's form or another; none when it is not read.
[[nodiscard]] std::optional<QDateTime> readText(const char* text, std::size_t length);
// The day of readText(), read without a QDateTime for the program's own form (a grid's dates).
[[nodiscard]] std::optional<QDate> readDay(const char* text, std::size_t length);
// The moment a number stored in a date column stands for; none when it is not read.
[[nodiscard]] std::optional<QDateTime> readNumber(double value);
// Either, from a value as a table holds it (text or number); none for anything else.
[[nodiscard]] std::optional<QDateTime> readStored(const QVariant& stored);
// Whether a text is a date in the program's own form ("2027-01-02", "2027-01-02 09:30:00") that the
// rule reads (within its years).
[[nodiscard]] bool isOwnForm(const char* text, std::size_t length);
// Whether a value of a date column is in a form the program does not write: anything but null and
// the program's own form, '' and blanks included. `torvane --check` names such values.
[[nodiscard]] bool isForeign(const QVariant& stored);
// Whether a value of a date column is stored (not null) and the rule does not read it.
[[nodiscard]] bool isUnreadable(const QVariant& stored);

// The SQL test that a column of the table holds a value the rule does not read (es_fecha_ilegible()),
// for the lists that count such rows apart from the dated ones; a date the key tables copy is looked
// up through their mark of it (schema::unreadableDateColumn()), not read row by row.
[[nodiscard]] QString unreadableTest(const QString& table, const QString& column);

// Registers on a connection es_fecha(value), the date in the program's ISO form ("2027-01-02", with
// " HH:MM:SS" when it has an hour) of a value the rule reads and null for any other, so that no
// unreadable value compares or sorts as a date; es_fecha_ilegible(value), 1 for a stored value the
// rule does not read, else 0; and es_fecha_propia(value), 1 for the program's own form, else 0.
int registerOn(sqlite3* db);

// The number written in the `n` ASCII digits at `p`; -1 where one of them is not a digit 0–9.
[[nodiscard]] int asciiDigits(const char* p, int n);

} // namespace data::dates
