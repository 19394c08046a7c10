// The one reading of a stored date: each value as another program (or the program) may store it, the
// day it is read as or none, through the rule itself and through the functions every statement and
// the key tables read dates with.

#include "TestDb.h"
#include "data/StoredDates.h"

#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <string_view>

namespace {

// Every allocation the engine makes on this thread: its own allocator, wrapped before its first use.
thread_local long long engineAllocations = 0;
sqlite3_mem_methods engineMemory{};
void* countedMalloc(int bytes) {
    ++engineAllocations;
    return engineMemory.xMalloc(bytes);
}
void* countedRealloc(void* p, int bytes) {
    ++engineAllocations;
    return engineMemory.xRealloc(p, bytes);
}
const bool engineCounted = [] {
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &engineMemory) != SQLITE_OK) return false;
    sqlite3_mem_methods counted = engineMemory;
    counted.xMalloc = countedMalloc;
    counted.xRealloc = countedRealloc;
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) == SQLITE_OK;
}();

struct Case {
    const char* label;
    QVariant stored;
    QDateTime read; // invalid: not read
    bool foreign;   // not the program's own form
};

QDateTime on(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        // The program's own form.
        {"own", text("2027-01-02"), on(2027, 1, 2), false},
        {"own with an hour", text("2027-01-02 09:30:00"), on(2027, 1, 2, 9, 30), false},
        {"own form, first day", text("1900-01-01"), on(1900, 1, 1), false},
        {"own form, last day", text("2200-12-31 23:59:59"), on(2200, 12, 31, 23, 59, 59), false},
        // Year first, one-digit parts, a time.
        {"one-digit parts", text("2027-1-2"), on(2027, 1, 2), true},
        {"one-digit day and hour", text("2027-01-5 9:30"), on(2027, 1, 5, 9, 30), true},
        {"slashes", text("2027/01/20"), on(2027, 1, 20), true},
        {"dots", text("2027.1.2"), on(2027, 1, 2), true},
        {"T and seconds", text("2027-1-2T09:30:15"), on(2027, 1, 2, 9, 30, 15), true},
        {"own form with blanks around", text(" 2027-01-02 "), on(2027, 1, 2), true},
        // Day first, as the firm writes: never month first.
        {"day first", text("01/02/2027"), on(2027, 2, 1), true},
        {"day first, 10 January", text("10/01/2027"), on(2027, 1, 10), true},
        {"day first, one digit, dashes", text("2-1-2027"), on(2027, 1, 2), true},
        {"day first with an hour", text("02/01/2027 18:05"), on(2027, 1, 2, 18, 5), true},
        // Numbers: julian days and day serials, within 1900–2200.
        {"julian day", 2461407.5, on(2027, 1, 2), true},
        {"julian day at noon", 2461408.0, on(2027, 1, 2, 12), true},
        {"day serial", 46389, on(2027, 1, 2), true},
        {"day serial with an hour", 46389.75, on(2027, 1, 2, 18), true},
        {"first serial day", 2, on(1900, 1, 1), true},
        {"last julian day", 2524957.5, on(2200, 12, 31), true},
        // Unread text.
        {"month 13", text("2027-13-01"), {}, true},
        {"31 February", text("31/02/2027"), {}, true},
        {"own form, 30 February", text("2027-02-30"), {}, true},
        {"own form with garbage after", text("2027-01-02xyz"), {}, true},
        {"a word", text("pendiente"), {}, true},
        {"full-width digits", text("２０２７-０１-１５"), {}, true},
        {"two-digit year", text("02/01/27"), {}, true},
        {"year out of bounds", text("2201-1-1"), {}, true},
        // The program's own form within the same years: another tool's "no date" is none.
        {"own form, another tool's no date", text("9999-12-31"), {}, true},
        {"own form, the day before 1900", text("1899-12-31"), {}, true},
        {"own form after 2200", text("2201-01-01 00:00:00"), {}, true},
        {"own form, year 0001", text("0001-01-01"), {}, true},
        {"hour 25", text("2027-1-2 25:00"), {}, true},
        {"empty", text(""), {}, true},
        {"blanks", text("   "), {}, true},
        {"bytes", QByteArray("\x00\xff", 2), {}, true},
        // Unread numbers.
        {"half a day", 0.5, {}, true},
        {"zero", 0, {}, true},
        {"negative", -5, {}, true},
        {"day 1, 31/12/1899", 1, {}, true},
        {"a year typed", 2027, {}, true},
        {"year 1900 typed", 1900, {}, true},
        {"digits of a date", 20270102, {}, true},
        {"huge", 1e300, {}, true},
        {"julian day of the year -1976", 1000000, {}, true},
        {"a day after 2200", 2524958.5, {}, true},
        {"infinity", std::numeric_limits<double>::infinity(), {}, true},
    };
    return all;
}

QString iso(const QDateTime& d) {
    return d.time() == QTime(0, 0) ? d.date().toString(Qt::ISODate)
                                   : d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

TEST(StoredDates, EachValueIsReadAsItsDayOrNotAtAll) {
    for (const Case& c : cases()) {
        const auto read = data::dates::readStored(c.stored);
        EXPECT_EQ(read.has_value(), c.read.isValid()) << c.label;
        if (read && c.read.isValid()) {
            EXPECT_EQ(*read, c.read) << c.label;
        }
        EXPECT_EQ(data::dates::isForeign(c.stored), c.foreign) << c.label;
        EXPECT_EQ(data::dates::isUnreadable(c.stored), !c.read.isValid()) << c.label;
    }
    EXPECT_FALSE(data::dates::isForeign(QVariant()));
    EXPECT_FALSE(data::dates::isUnreadable(QVariant()));
}

// The program's own form is told by its digits alone: exactly the days of the calendar within the
// years read (leap days, the last day of each month, the years' bounds) and the times of a day.
TEST(StoredDates, TheProgramsOwnFormIsExactlyADayOfTheCalendar) {
    int own = 0;
    for (int y : {1899, 1900, 1901, 1996, 2000, 2023, 2024, 2100, 2199, 2200, 2201})
        for (int m = 0; m <= 13; ++m)
            for (int d = 0; d <= 32; ++d) {
                const QByteArray day = QStringLiteral("%1-%2-%3")
                                           .arg(y, 4, 10, QLatin1Char('0'))
                                           .arg(m, 2, 10, QLatin1Char('0'))
                                           .arg(d, 2, 10, QLatin1Char('0'))
                                           .toLatin1();
                const QDate calendar(y, m, d);
                const bool expected = calendar.isValid() && y >= 1900 && y <= 2200;
                EXPECT_EQ(data::dates::isOwnForm(day.constData(), std::size_t(day.size())), expected)
                    << day.constData();
                own += expected;
                for (const char* time : {" 00:00:00", " 23:59:59", " 24:00:00", " 12:60:00", " 12:00:60",
                                         "T12:00:00", " 1a:00:00", " 12-00:00"}) {
                    const QByteArray at = day + time;
                    const bool valid =
                        expected && at[10] == ' ' &&
                        QTime::fromString(QString::fromLatin1(at.mid(11)), QStringLiteral("HH:mm:ss"))
                            .isValid();
                    EXPECT_EQ(data::dates::isOwnForm(at.constData(), std::size_t(at.size())), valid)
                        << at.constData();
                }
            }
    EXPECT_GT(own, 3000);
    for (const char* other :
         {"2024-2-29", "2024/02/29", "02-29-2024", "2024-02-29 ", " 2024-02-29", "２０２４-02-29"})
        EXPECT_FALSE(data::dates::isOwnForm(other, std::strlen(other))) << other;
}

// What the statements compare and sort: the day in the program's form, or null, never the stored text.
TEST_F(FreshDatabase, StatementsReadEachValueAsTheRuleDoes) {
    for (const Case& c : cases()) {
        exec(QStringLiteral("delete from agenda"));
        exec(QStringLiteral("insert into agenda (id, fecha) values (1, ?)"), {c.stored});
        const QVariant asDate = scalar(QStringLiteral("select es_fecha(fecha) from agenda"));
        EXPECT_EQ(asDate.isNull(), !c.read.isValid()) << c.label;
        if (c.read.isValid()) {
            EXPECT_EQ(asDate.toString(), iso(c.read)) << c.label;
        }
        EXPECT_EQ(scalar(QStringLiteral("select es_fecha_ilegible(fecha) from agenda")).toInt(),
                  c.read.isValid() ? 0 : 1)
            << c.label;
        EXPECT_EQ(scalar(QStringLiteral("select es_fecha_propia(fecha) from agenda")).toInt(),
                  c.foreign ? 0 : 1)
            << c.label;
        // A plain comparison in a window's SQL reads the date by the rule.
        const QDate day = c.read.isValid() ? c.read.date() : QDate(2027, 1, 2);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from agenda where fecha >= ? and fecha < ?"),
                         {day, day.addDays(1)})
                      .toInt(),
                  c.read.isValid() ? 1 : 0)
            << c.label;
    }
}

// The rule runs on every row a dated list reads, up to three times a row (a due list's two bounds and
// its order): a day in the program's own form goes through without the engine taking memory for it,
// since the result's buffer serves from one row to the next. Counted as the engine's allocations while
// the rows are read.
TEST(StoredDates, TheRuleTakesNoMemoryForADayOfTheProgramsOwnForm) {
    struct Shape {
        const char* label;
        const char* stored;    // the form of every row's day
        const char* statement; // bound to the first and the last day
    };
    const Shape shapes[] = {
        {"the day read", "%1", "select es_fecha(d) from t where ?1 is not null and ?2 is not null"},
        {"a due list's bounds and order", "%1",
         "select * from t where es_fecha(d) >= ?1 and es_fecha(d) <= ?2 order by es_fecha(d), id"},
        {"a day with its hour, between bounds", "%1 09:30:00",
         "select id from t where es_fecha(d) between ?1 and ?2 || ' 23:59:59'"},
        {"the day compared, not listed", "%1",
         "select count(*) from t where es_fecha(d) >= ?1 and es_fecha(d) <= ?2"},
    };
    ASSERT_TRUE(engineCounted) << "the engine was started before its allocations could be counted";
    constexpr int kRows = 2000;
    for (const Shape& shape : shapes) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(data::dates::registerOn(db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, "create table t (id integer primary key, d text)", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "insert into t (id, d) values (?, ?)", -1, &insert, nullptr),
                  SQLITE_OK);
        const QDate first(2027, 1, 1);
        for (int i = 0; i < kRows; ++i) {
            const QByteArray day = QString::fromLatin1(shape.stored)
                                       .arg(first.addDays(i % 400).toString(Qt::ISODate))
                                       .toLatin1();
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, day.constData(), int(day.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);

        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, shape.statement, -1, &st, nullptr), SQLITE_OK) << shape.label;
        const QByteArray from = first.toString(Qt::ISODate).toLatin1(),
                         to = first.addDays(399).toString(Qt::ISODate).toLatin1();
        sqlite3_bind_text(st, 1, from.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, to.constData(), -1, SQLITE_TRANSIENT);
        const long long before = engineAllocations;
        int rows = 0, rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ++rows;
            if (sqlite3_column_count(st) == 1 && sqlite3_column_type(st, 0) == SQLITE_TEXT) {
                // The stored day itself, its form kept.
                EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                          std::strlen(shape.stored) + 8)
                    << shape.label;
            }
        }
        EXPECT_EQ(rc, SQLITE_DONE) << shape.label;
        const long long allocations = engineAllocations - before;
        sqlite3_finalize(st);
        sqlite3_close(db);
        const int listed = std::string_view(shape.statement).rfind("select count", 0) == 0 ? 1 : kRows;
        EXPECT_EQ(rows, listed) << shape.label;
        // A handful for the statement's own work (its sort's buffers); one a call would be thousands.
        EXPECT_LT(allocations, kRows / 20)
            << shape.label << ": the engine's allocations while " << kRows << " rows were read";
    }
}
