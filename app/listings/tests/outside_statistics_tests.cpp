// Statistics another program writes into the firm's file (the planner's sqlite_stat1), before the
// start, while the program runs, or while that program holds the file's write lock as the program
// starts: every court round and the title search, read whole as the listings and the main window
// read them, do no more work than they do on the same file analyzed whole by the stock shell (the
// steps SQLite counts for their statements, which no load of the machine stretches). Statistics that
// claim a table of thousands holds a row make SQLite read that table whole for every key row: a
// round of a firm of 400 clients took over half a minute.

#include "data/Connection.h"
#include "data/DataEnvironment.h"
#include "data/Statistics.h"
#include "data/tests/SqliteTool.h"
#include "data/tests/StatementWork.h"
#include "listings/ListingQueries.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using app::listings::Round;
using app::listings::RoundScope;

constexpr int kCases = 3000;

// What reading the lists cost, in the steps SQLite counts: the lists' own statements, and the data
// layer's look at the statistics and their gathering again.
struct Steps {
    qint64 lists = 0;
    qint64 statistics = 0;
};

// A firm of 3,000 case files and 3,000 cédulas in two courts, written by another program and keyed
// by the program's start, then analyzed whole by the stock shell.
struct Firm : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("quarnel.db"));

    void SetUp() override {
        {
            data::Connection c;
            ASSERT_TRUE(c.open(path).ok());
        }
        SqliteTool tool(path);
        ASSERT_EQ(
            tool.exec(
                QStringLiteral(
                    "INSERT INTO deptojudi (departamento) VALUES ('Azul');"
                    "INSERT INTO jusgado (juzgado, deptoid) VALUES ('Civil 1', 1), ('Civil 2', 1);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) INSERT "
                    "INTO "
                    "expediente (descripcion, jusgado, iddepto, retirado, fechadevuelve, fechainicio) SELECT "
                    "CASE "
                    "i %% 3 WHEN 0 THEN 'MUÑOZ' WHEN 1 THEN 'PAZ' ELSE 'ROJAS' END || ' c/ IMPORTADO s/ "
                    "cobro ' || "
                    "i, 'Civil ' || (1 + i %% 2), 1, -(i %% 2), date('now', '+' || (i %% 30) || ' days'), "
                    "date('now', '-' || i || ' days') FROM n;"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) INSERT "
                    "INTO "
                    "cedula (cedulaid, fechadevolucion, jusgado, iddepto, retirado, expediente) SELECT i, "
                    "date('now', '+' || (i %% 60 - 30) || ' days'), 'Civil ' || (1 + i %% 2), 1, -(i %% 2), "
                    "i "
                    "FROM n;")
                    .arg(kCases)
                    .replace(QStringLiteral("%%"), QStringLiteral("%"))),
            SQLITE_OK)
            << sqlite3_errmsg(tool.db);
        {
            data::Connection c;
            ASSERT_TRUE(c.open(path, data::OpenMode::ExistingOnly).ok());
            c.waitForBackgroundWork();
        }
        ASSERT_EQ(tool.exec(QStringLiteral("ANALYZE")), SQLITE_OK);
    }

    // The same plans: the lists cost what they cost on the file analyzed whole, give or take a little
    // (plans misled read some tables whole for each row of another, hundreds of times more); and the
    // statistics gathered again read at most their share of each table and index (some twenty steps
    // a row), never the tables' rows.
    void expectNoMoreWork(const Steps& steps, qint64 whole) const {
        EXPECT_LE(steps.lists, whole + whole / 4 + 10000) << "analyzed whole: " << whole << " steps";
        const qint64 tablesAndIndexes = SqliteTool(path).value(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'index')"));
        EXPECT_LE(steps.statistics, tablesAndIndexes * data::statistics::kRowsReadPerIndex * 20)
            << "gathering the statistics again";
    }

    // Every statistic of the file made to claim one row for each count, as another program writes
    // it: in rows of its own that name the table and index in capitals, at the highest row ids
    // there are (SQLite reads them after the file's own, and gives the rows a gathering writes then
    // row ids below them), or by an UPDATE of the file's rows (a change of data; the schema stays as it was).
    void claimOneRowEach(bool inCapitals) {
        SqliteTool tool(path);
        std::vector<std::tuple<qint64, QByteArray, QByteArray, QByteArray>> rows;
        {
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(tool.db, "SELECT rowid, tbl, idx, stat FROM sqlite_stat1", -1, &st,
                                         nullptr),
                      SQLITE_OK);
            const auto text = [&st](int column) {
                return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
            };
            while (sqlite3_step(st) == SQLITE_ROW)
                rows.emplace_back(sqlite3_column_int64(st, 0), text(1), text(2), text(3));
            sqlite3_finalize(st);
        }
        ASSERT_FALSE(rows.empty());
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(tool.db,
                                     inCapitals
                                         ? "INSERT INTO sqlite_stat1 (rowid, tbl, idx, stat) VALUES "
                                           "(9223372036854775807 - ?1, upper(?2), upper(nullif(?3, '')), ?4)"
                                         : "UPDATE sqlite_stat1 SET stat = ?4 WHERE rowid = ?1",
                                     -1, &st, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(tool.db);
        for (const auto& [rowid, table, index, stat] : rows) {
            QList<QByteArray> words = stat.split(' ');
            for (QByteArray& word : words) {
                bool count = false;
                (void)word.toLongLong(&count);
                if (count) word = "1";
            }
            const QByteArray claim = words.join(' ');
            sqlite3_bind_int64(st, 1, rowid);
            for (const auto& [i, value] : {std::pair{2, table}, {3, index}, {4, claim}})
                sqlite3_bind_text(st, i, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(tool.db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
};

// The data layer's look at the statistics and their gathering again, where they mislead: work of
// its own, bounded by the rows it reads (statistics_tests), apart from what the lists cost.
bool gathersStatistics(const QString& sql) {
    for (const char* part : {"ANALYZE", "sqlite_stat1", "analysis_limit", "claves_estadisticas",
                             "SELECT count(*) FROM (SELECT 1 FROM main."})
        if (sql.contains(QLatin1String(part))) return true;
    return false;
}

// The queries of every court round, of every court and of one, and the title search for "muñoz",
// each read whole through the program's recordsets; the steps of every statement that ended
// meanwhile.
Steps stepsToReadTheRoundsAndTheSearch(data::DataEnvironment& env, StatementWork& work) {
    RoundScope oneCourt;
    oneCourt.way = RoundScope::Way::OneCourt;
    oneCourt.court = QStringLiteral("Civil 1");
    work.clear();
    qint64 rows = 0;
    for (const Round round : {Round::Due, Round::Overdue, Round::Withdrawn, Round::NotWithdrawn})
        for (const RoundScope& scope : {RoundScope{}, oneCourt})
            for (const auto& q : app::listings::courtRound(round, scope, QDate::currentDate())) {
                data::Recordset* rs = env.recordset(q.recordset);
                EXPECT_TRUE(rs && data::ReopenRecordset(*rs, q.sql, q.params).ok()) << q.sql.toStdString();
                if (!rs) continue;
                rs->fetchAll();
                rows += rs->recordCount();
            }
    data::Recordset& cases = env.rsexpediente();
    EXPECT_TRUE(data::ReopenRecordset(cases,
                                      QStringLiteral("select * from expediente where descripcion like ? "
                                                     "escape '\\' order by jusgado, fechainicio"),
                                      {QStringLiteral("%muñoz%")})
                    .ok());
    cases.fetchAll();
    EXPECT_EQ(cases.recordCount(), kCases / 3);
    EXPECT_GT(rows, kCases);
    return {work.stepsOf([](const QString& sql) { return !gathersStatistics(sql); }),
            work.stepsOf(gathersStatistics)};
}

// The lists' work on the file as it stands with its statistics analyzed whole.
qint64 stepsOnTheFileAnalyzedWhole(const QString& path) {
    StatementWork work;
    data::DataEnvironment env;
    EXPECT_TRUE(env.open(path, data::OpenMode::ExistingOnly).ok());
    return stepsToReadTheRoundsAndTheSearch(env, work).lists;
}

// The rows of the statistics that name one table or index more than once, whatever the case.
qint64 statisticsNamedTwice(const QString& path) {
    SqliteTool tool(path);
    return tool.value(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM sqlite_stat1 GROUP BY lower(tbl), "
                                     "lower(coalesce(idx, '')) HAVING count(*) > 1)"));
}

} // namespace

// Rows in capitals at the highest row ids, claiming one row for every table and index, written
// before the start: the start's gathering leaves one row per table and index, at this start and
// the next.
TEST_F(Firm, StatisticsInCapitalsWrittenBeforeTheStart) {
    const qint64 whole = stepsOnTheFileAnalyzedWhole(path);
    claimOneRowEach(true);
    for (const char* start : {"the first start", "the next start"}) {
        SCOPED_TRACE(start);
        StatementWork work;
        data::DataEnvironment env;
        ASSERT_TRUE(env.open(path, data::OpenMode::ExistingOnly).ok());
        EXPECT_EQ(statisticsNamedTwice(path), 0);
        expectNoMoreWork(stepsToReadTheRoundsAndTheSearch(env, work), whole);
    }
}

// The stock shell rewrites the statistics (every count one) while the program runs and a list is
// half read (its reading connection keeps the file as it was); the next lists read through the
// reading connections the pool opens then, and through those it had.
TEST_F(Firm, StatisticsRewrittenWhileTheProgramRuns) {
    const qint64 whole = stepsOnTheFileAnalyzedWhole(path);
    for (const bool inCapitals : {false, true}) {
        SCOPED_TRACE(inCapitals ? "in capitals" : "the file's own rows");
        SqliteTool(path).exec(QStringLiteral("ANALYZE"));
        StatementWork work;
        data::DataEnvironment env;
        ASSERT_TRUE(env.open(path, data::OpenMode::ExistingOnly).ok());
        (void)stepsToReadTheRoundsAndTheSearch(env, work);
        data::Recordset& halfRead = env.rsCommand1();
        ASSERT_TRUE(data::ReopenRecordset(halfRead, QStringLiteral("select * from cedula")).ok());
        claimOneRowEach(inCapitals);
        expectNoMoreWork(stepsToReadTheRoundsAndTheSearch(env, work), whole);
        halfRead.fetchAll();
        EXPECT_EQ(halfRead.recordCount(), kCases);
        expectNoMoreWork(stepsToReadTheRoundsAndTheSearch(env, work), whole);
    }
}

// Another program holds the file's write lock as the program starts on statistics that claim one
// row: the start does not wait for it (were it to wait, it would wait for as long as the program
// waits for the file, here until the other program lets go a minute later), and once the lock is
// gone the next list gathers them.
TEST_F(Firm, AStartWhileAnotherProgramHoldsTheWriteLock) {
    const qint64 whole = stepsOnTheFileAnalyzedWhole(path);
    claimOneRowEach(false);
    StatementWork work;
    SqliteTool another(path);
    ASSERT_EQ(another.exec(QStringLiteral("BEGIN IMMEDIATE")), SQLITE_OK);
    data::Connection::setBusyTimeoutMs(10 * 60 * 1000);
    std::atomic<bool> started{false}, letGoFirst{false};
    std::mutex lock;
    std::condition_variable startEnded;
    std::thread letGo([&] {
        std::unique_lock held(lock);
        if (!startEnded.wait_for(held, std::chrono::minutes(1), [&] { return started.load(); }))
            letGoFirst = true;
        (void)another.exec(QStringLiteral("COMMIT"));
    });
    data::DataEnvironment env;
    const bool opened = env.open(path, data::OpenMode::ExistingOnly).ok();
    {
        std::lock_guard held(lock);
        started = true;
    }
    startEnded.notify_all();
    letGo.join();
    data::Connection::setBusyTimeoutMs(5000);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(letGoFirst) << "the start waited for the other program's lock";
    expectNoMoreWork(stepsToReadTheRoundsAndTheSearch(env, work), whole);
    expectNoMoreWork(stepsToReadTheRoundsAndTheSearch(env, work), whole);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
