#pragma once
// Dates as other programs store them. The program stores a date as ISO text ("2027-01-02", a time
// after it where the column keeps one); other programs that write to the firm's file with the stock
// tools store them in forms of their own. A value is read as a date where what it stands for is not
// in doubt, and left as it is otherwise (shown empty, never rewritten by a save that did not touch
// its box):
//
//   - text with the year first, in four digits, and the month and day in one or two:
//     "2027-1-2", "2027/01/02", "2027.1.2" (a time may follow: "2027-1-2 9:30", "2027-1-2T09:30:00");
//   - text with the day first, as the firm writes and the program shows dates, and the year in four
//     digits: "02/01/2027", "2-1-2027", "2.1.2027" are the 2nd of January 2027 (a time may follow);
//   - a number from 1,000,000 on: a julian day number, as SQLite's julianday() gives it
//     (2461407.5 is 02/01/2027 at midnight);
//   - a number from 1 up to 1,000,000: a day serial as the old program's database and spreadsheets
//     count, day 0 being 30/12/1899 (46389 is 02/01/2027), a fraction being the hour.
//
// A year in two digits ("02/01/27"), a zero, a negative number, a day that does not exist
// ("31/02/2027") or any other text is not read.

#include <QDateTime>
#include <QVariant>
#include <cstddef>
#include <optional>

struct sqlite3;

namespace data::dates {

// The moment a text of another form stands for (not the program's own ISO form, which callers read
// first); none when it is not read.
[[nodiscard]] std::optional<QDateTime> readText(const char* text, std::size_t length);
// The moment a number stored in a date column stands for; none when it is not read.
[[nodiscard]] std::optional<QDateTime> readNumber(double value);
// Either, from a value as a table holds it (text or number); none for anything else.
[[nodiscard]] std::optional<QDateTime> readStored(const QVariant& stored);
// Whether a value of a date column is in a form the program does not write (not empty, not ISO
// text): `torvane --check` names such values.
[[nodiscard]] bool isForeign(const QVariant& stored);

// Registers es_fecha(value) on a connection: the date in the program's ISO form ("2027-01-02", with
// " HH:MM:SS" when it has an hour) of a value read by the rules above, and any other value as it is,
// so that the key tables' copies of date columns and the listings' tests agree with the panels.
int registerOn(sqlite3* db);

} // namespace data::dates
