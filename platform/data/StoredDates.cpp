#include "StoredDates.h"

#include "Schema.h"

#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <sqlite3.h>

namespace data::dates {

namespace {

constexpr double kJulianFrom = 1000000.0;
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2200;
const QDate kSerialEpoch(1899, 12, 30);

bool inBounds(const QDate& date) {
    return date.isValid() && date.year() >= kFirstYear && date.year() <= kLastYear;
}

std::optional<QDateTime> at(const QDate& date, int hour, int minute, int second) {
    const QTime time(hour, minute, second);
    if (!inBounds(date) || !time.isValid()) return std::nullopt;
    return QDateTime(date, time);
}

// The day's part of a number of days, rounded to the second.
QTime timeOfDay(double fraction) {
    const qint64 seconds = std::llround(fraction * 86400.0);
    return QTime(0, 0).addSecs(seconds >= 86400 ? 86399 : seconds);
}

// The day and hour of the program's own form; false for anything else. No QDateTime is made: a local
// one asks the system's time zone (a look at its file) each time, for every date of every row read.
bool ownParts(const char* p, std::size_t n, QDate& date, QTime& time) {
    if ((n != 10 && n != 19) || p[4] != '-' || p[7] != '-') return false;
    const int y = asciiDigits(p, 4), m = asciiDigits(p + 5, 2), d = asciiDigits(p + 8, 2);
    if (y < 0 || m < 0 || d < 0) return false;
    date = QDate(y, m, d);
    // Within the same years as every other form: '9999-12-31' is another tool's "no date", not a
    // day any list is to hold as due.
    if (!inBounds(date)) return false;
    time = QTime(0, 0);
    if (n == 10) return true;
    if (p[10] != ' ' || p[13] != ':' || p[16] != ':') return false;
    const int h = asciiDigits(p + 11, 2), mi = asciiDigits(p + 14, 2), s = asciiDigits(p + 17, 2);
    if (h < 0 || mi < 0 || s < 0) return false;
    time = QTime(h, mi, s);
    return time.isValid();
}

// The program's own form, read; none for anything else.
std::optional<QDateTime> readOwn(const char* p, std::size_t n) {
    QDate date;
    QTime time;
    if (!ownParts(p, n, date, time)) return std::nullopt;
    return QDateTime(date, time);
}

QString iso(const QDateTime& read) {
    return read.time() == QTime(0, 0) ? read.date().toString(Qt::ISODate)
                                      : read.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QDate firstDay() {
    return QDate(kFirstYear, 1, 1);
}

QDate lastDay() {
    return QDate(kLastYear, 12, 31);
}

bool isOwnForm(const char* p, std::size_t n) {
    // Asked for every date of every row a due list compares and sorts: told by the digits alone, as
    // ownParts() reads them, without a day of the calendar made.
    if ((n != 10 && n != 19) || p[4] != '-' || p[7] != '-') return false;
    const int y = asciiDigits(p, 4), m = asciiDigits(p + 5, 2), d = asciiDigits(p + 8, 2);
    if (y < kFirstYear || y > kLastYear || m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    if (n == 10) return true;
    if (p[10] != ' ' || p[13] != ':' || p[16] != ':') return false;
    const int h = asciiDigits(p + 11, 2), mi = asciiDigits(p + 14, 2), sec = asciiDigits(p + 17, 2);
    return h >= 0 && h < 24 && mi >= 0 && mi < 60 && sec >= 0 && sec < 60;
}

std::optional<QDate> readDay(const char* text, std::size_t length) {
    QDate date;
    QTime time;
    if (ownParts(text, length, date, time)) return date;
    if (const auto read = readText(text, length)) return read->date();
    return std::nullopt;
}

std::optional<QDateTime> readText(const char* text, std::size_t length) {
    if (auto own = readOwn(text, length)) return own;
    // Digits are 0–9 only: \d would take every script's digits (full-width ones among them).
    static const QRegularExpression yearFirst(QStringLiteral(
        "^([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2})(?:[T ]([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    static const QRegularExpression dayFirst(QStringLiteral(
        "^([0-9]{1,2})([-/.])([0-9]{1,2})\\2([0-9]{4})(?:[T ]([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    if (length > 64) return std::nullopt;
    const QString t = QString::fromUtf8(text, qsizetype(length)).trimmed();
    if (t.isEmpty()) return std::nullopt;
    const auto time = [](const QRegularExpressionMatch& m, int* h, int* mi, int* s) {
        *h = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
        *mi = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
        *s = m.captured(7).isEmpty() ? 0 : m.captured(7).toInt();
    };
    int h = 0, mi = 0, s = 0;
    if (const auto m = yearFirst.match(t); m.hasMatch()) {
        time(m, &h, &mi, &s);
        return at(QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt()), h, mi, s);
    }
    if (const auto m = dayFirst.match(t); m.hasMatch()) {
        time(m, &h, &mi, &s);
        return at(QDate(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(1).toInt()), h, mi, s);
    }
    return std::nullopt;
}

std::optional<QDateTime> readNumber(double value) {
    if (!std::isfinite(value) || value < 1.0 || value > 1.0e8) return std::nullopt;
    // A whole number that could be a year is a year typed, not a day.
    if (value == std::floor(value) && value >= kFirstYear && value <= kLastYear) return std::nullopt;
    if (value >= kJulianFrom) {
        // A julian day begins at noon: the date is that of the day the half day after it falls in.
        const double shifted = value + 0.5;
        const double day = std::floor(shifted);
        const QDate date = QDate::fromJulianDay(qint64(day));
        if (!inBounds(date)) return std::nullopt;
        return QDateTime(date, timeOfDay(shifted - day));
    }
    const double day = std::floor(value);
    const QDate date = kSerialEpoch.addDays(qint64(day));
    if (!inBounds(date)) return std::nullopt;
    return QDateTime(date, timeOfDay(value - day));
}

std::optional<QDateTime> readStored(const QVariant& stored) {
    switch (stored.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return readNumber(stored.toDouble());
    case QMetaType::QString: {
        const QByteArray u = stored.toString().toUtf8();
        return readText(u.constData(), std::size_t(u.size()));
    }
    default:
        return std::nullopt;
    }
}

bool isForeign(const QVariant& stored) {
    if (!stored.isValid() || stored.isNull()) return false;
    if (stored.typeId() == QMetaType::QString) {
        const QByteArray u = stored.toString().toUtf8();
        return !isOwnForm(u.constData(), std::size_t(u.size()));
    }
    return true;
}

bool isUnreadable(const QVariant& stored) {
    if (!stored.isValid() || stored.isNull()) return false;
    return !readStored(stored).has_value();
}

QString unreadableTest(const QString& table, const QString& column) {
    const QString test = QStringLiteral("es_fecha_ilegible(%1) = 1").arg(column);
    // A date the key table copies: its few unreadable rows are found from the copy's mark, and the
    // row's own value has the last word.
    if (const schema::SearchKeyTable* keys = schema::searchKeyTable(table))
        for (const char* copied : keys->copiedColumns)
            if (column.compare(QLatin1String(copied), Qt::CaseInsensitive) == 0 &&
                schema::isDateColumn(table, column))
                return QStringLiteral("rowid IN (SELECT id FROM \"%1\" WHERE \"%2\" = 1) AND %3")
                    .arg(QLatin1String(keys->keyTable), schema::unreadableDateColumn(QLatin1String(copied)),
                         test);
    return test;
}

namespace {

std::optional<QDateTime> readValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return readNumber(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return readText(p, std::size_t(sqlite3_value_bytes(v)));
    }
    default:
        return std::nullopt;
    }
}

void sqlDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        // The program's own form, the common case, goes through as it is: copied with its ending
        // zero into the result's own buffer, which the engine keeps from one row to the next (a copy
        // of the value itself gives that buffer back and takes a new one on every call, three a row
        // of a due list; a copy without the zero takes a new one as the day is read as text).
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        if (isOwnForm(p, std::size_t(sqlite3_value_bytes(v)))) {
            sqlite3_result_text(ctx, p, -1, SQLITE_TRANSIENT);
            return;
        }
    }
    const std::optional<QDateTime> read = readValue(v);
    if (!read) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray u = iso(*read).toUtf8();
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void sqlUnreadable(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL ||
        (sqlite3_value_type(v) == SQLITE_TEXT &&
         isOwnForm(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                   std::size_t(sqlite3_value_bytes(v))))) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3_result_int(ctx, readValue(v) ? 0 : 1);
}

void sqlOwnForm(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    const bool own =
        sqlite3_value_type(v) == SQLITE_TEXT &&
        isOwnForm(reinterpret_cast<const char*>(sqlite3_value_text(v)), std::size_t(sqlite3_value_bytes(v)));
    sqlite3_result_int(ctx, own ? 1 : 0);
}

} // namespace

int registerOn(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    const std::pair<const char*, void (*)(sqlite3_context*, int, sqlite3_value**)> functions[] = {
        {"es_fecha", sqlDate}, {"es_fecha_ilegible", sqlUnreadable}, {"es_fecha_propia", sqlOwnForm}};
    for (const auto& [name, f] : functions)
        if (int rc = sqlite3_create_function_v2(db, name, 1, flags, nullptr, f, nullptr, nullptr, nullptr);
            rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}

int asciiDigits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

} // namespace data::dates
