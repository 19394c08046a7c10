// Statements kept prepared between a list's opens, and the one look at the file a statement's gate
// makes: a list opened again is not compiled again, looks at the file once, and still reads what a
// connection opened just now reads, whatever another program changed in between (rows, a table's
// columns, the statistics).

#include "SqliteTool.h"
#include "StatementWork.h"
#include "TestDb.h"

#include "data/Statistics.h"
#include "data/StoredDates.h"

#include <atomic>

using data::ReopenRecordset;

namespace {

// SQLite's own count of the statements it compiles (a statement compiled again after a change of the
// schema too), through an authorizer set on every connection as it opens: the authorizer is asked
// once for each SELECT as it is compiled, never as it runs.
class Compiled {
public:
    Compiled() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch)); }
    ~Compiled() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&watch)); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    [[nodiscard]] long selects() const { return count().load(); }

private:
    static std::atomic<long>& count() {
        static std::atomic<long> c{0};
        return c;
    }
    static int asked(void*, int action, const char*, const char*, const char*, const char*) {
        if (action == SQLITE_SELECT) ++count();
        return SQLITE_OK;
    }
    static int watch(sqlite3* db, const char**, const sqlite3_api_routines*) {
        return sqlite3_set_authorizer(db, &asked, nullptr);
    }
};

struct KeptStatements : FreshDatabase {
    // Made before the file is opened: every connection of the program is watched.
    Compiled compiled;
    StatementWork work;
    void SetUp() override {
        FreshDatabase::SetUp();
        exec("insert into jusgado (juzgado) values ('Civil 1'), ('Laboral 2'), ('Comercial 3')");
        exec("insert into expediente (APELLNOM, descripcion, carpetaid, jusgado, retirado, fechadevuelve) "
             "values "
             "('Peña Ana', 'Peña c/ Gómez', 7, 'Civil 1', -1, '2026-03-05'), "
             "('Peña Ana', 'Peña s/ sucesión', 7, 'Civil 2', 0, null), "
             "('Ruiz Luis', 'Ruiz c/ Estado', 9, 'Laboral 1', -1, '2026-04-01')");
    }
};

// Every field of every row of a recordset, with the names of its fields first.
QStringList whole(data::Recordset& rs) {
    QStringList out{rs.fieldNames().join(u'|')};
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        QStringList row;
        for (int c = 0; c < rs.fieldCount(); ++c)
            row << rs.value(c).toString();
        out << row.join(u'|');
    }
    return out;
}

constexpr const char* kCourts = "select * from jusgado order by juzgado";
constexpr const char* kCases = "select * from expediente where carpetaid = ? order by descripcion";

} // namespace

// The same lists opened again and again, nothing written meanwhile: no statement compiled again, and
// one read of the file's header for each (the look that tells the statistics, the keys and the list's
// mark), where each open compiled its statement twice and read the header six times.
TEST_F(KeptStatements, AListOpenedAgainIsNotCompiledAgainAndLooksAtTheFileOnce) {
    data::Recordset& courts = env.rsjusgado();
    data::Recordset& cases = env.rsexpediente();
    QVariant count;
    const auto openAll = [&] {
        ASSERT_TRUE(ReopenRecordset(courts, kCourts).ok());
        ASSERT_TRUE(ReopenRecordset(cases, kCases, {7}).ok());
        ASSERT_TRUE(env.queryValue("select count(*) from expediente where retirado = ?", {-1}, &count).ok());
    };
    openAll();
    const QStringList first = whole(courts) + whole(cases);
    const long compiledAtFirst = compiled.selects();
    work.clear();
    constexpr int kTimes = 20;
    for (int i = 0; i < kTimes; ++i)
        openAll();
    EXPECT_EQ(compiled.selects() - compiledAtFirst, 0)
        << "statements compiled again by " << kTimes << " opens";
    const auto looks = work.endedHolding(QStringLiteral("PRAGMA"));
    EXPECT_LE(looks.size(), std::size_t(3 * kTimes))
        << "reads of the file's header by " << 3 * kTimes
        << " statements (first: " << (looks.empty() ? std::string() : looks.front().sql.toStdString()) << ")";
    EXPECT_EQ(whole(courts) + whole(cases), first);
    EXPECT_EQ(count.toInt(), 2);
}

// Between two opens of the same lists another program changes the file: each list then reads what a
// connection opened after the change reads (rows, columns, and the plan of statistics kept as the
// program's own).
TEST_F(KeptStatements, AListOpenedAgainReadsWhatAFreshConnectionReads) {
    struct Change {
        const char* what;
        const char* sql;
    };
    const Change changes[] = {
        {"rows written", "insert into jusgado (juzgado) values ('Civil 0'); "
                         "insert into expediente (APELLNOM, descripcion, carpetaid, jusgado, retirado) "
                         "values ('Peña Ana', 'Peña c/ Banco', 7, 'Civil 3', 0)"},
        {"a row deleted", "delete from jusgado where juzgado = 'Laboral 2'"},
        {"a column added", "alter table jusgado add column nota text default 'nueva'"},
        {"an index made", "create index ix_otro_programa on jusgado (juzgado desc)"},
        {"statistics written",
         "insert into sqlite_stat1 (tbl, idx, stat) values ('jusgado', null, '1000000')"},
        {"the same statement's table made again",
         "create table jusgado_nuevo as select * from jusgado; drop table jusgado; "
         "alter table jusgado_nuevo rename to jusgado; insert into jusgado (juzgado) values ('Familia 4')"},
    };
    data::Recordset& courts = env.rsjusgado();
    data::Recordset& cases = env.rsexpediente();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Opened twice: the second open reads through the statements kept from the first.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(ReopenRecordset(courts, kCourts).ok());
            ASSERT_TRUE(ReopenRecordset(cases, kCases, {7}).ok());
        }
        (void)whole(courts);
        {
            SqliteTool tool(path());
            ASSERT_EQ(tool.exec(QString::fromUtf8(change.sql)), SQLITE_OK) << sqlite3_errmsg(tool.db);
        }
        work.clear();
        ASSERT_TRUE(ReopenRecordset(courts, kCourts).ok());
        ASSERT_TRUE(ReopenRecordset(cases, kCases, {7}).ok());
        const QStringList ours = whole(courts) + whole(cases);
        const auto courtsList = [](const QString& sql) {
            return sql.startsWith(QLatin1String("select"), Qt::CaseInsensitive) &&
                   sql.contains(QLatin1String("from jusgado"), Qt::CaseInsensitive);
        };
        const qint64 ourSteps = work.stepsOf(courtsList);
        EXPECT_TRUE(data::statistics::areTheProgramsOwn(env.Connection1().handle()))
            << "the statistics another program wrote were left in the file";

        data::DataEnvironment fresh;
        ASSERT_TRUE(fresh.open(path(), data::OpenMode::ExistingOnly).ok());
        work.clear();
        ASSERT_TRUE(ReopenRecordset(fresh.rsjusgado(), kCourts).ok());
        ASSERT_TRUE(ReopenRecordset(fresh.rsexpediente(), kCases, {7}).ok());
        EXPECT_EQ(ours, whole(fresh.rsjusgado()) + whole(fresh.rsexpediente()));
        EXPECT_EQ(ourSteps, work.stepsOf(courtsList)) << "the courts' list read another way";
    }
}

// A statement kept goes back reset: the reading connection it was read on ends its read with the
// list, and a later list on it sees every commit made since.
TEST_F(KeptStatements, AListReadToItsEndLeavesNoReadOpen) {
    data::Recordset& courts = env.rsjusgado();
    ASSERT_TRUE(ReopenRecordset(courts, kCourts).ok());
    courts.fetchAll();
    ASSERT_EQ(env.Connection1().readingConnectionsInUse(), 0);
    // A read left open on the file would keep the log from being copied whole into it.
    SqliteTool tool(path());
    ASSERT_EQ(tool.exec("insert into jusgado (juzgado) values ('Civil 5')"), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(tool.db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 0) << "the checkpoint was kept from the file (busy)";
    EXPECT_EQ(sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)) << "pages of the log left uncopied";
    sqlite3_finalize(st);
    ASSERT_TRUE(ReopenRecordset(courts, kCourts).ok());
    EXPECT_TRUE(whole(courts).join(u'\n').contains(QStringLiteral("Civil 5")));
}

// The statement texts themselves are not read again either: whether a statement reads the key tables
// (which the gate keys first) and where a list's hidden row id goes were matched against their patterns
// on every open, which cost more than a short list's first rows. A text not passed before still is.
TEST_F(KeptStatements, AListOpenedAgainIsNotMatchedAgainstPatternsAgain) {
    exec("insert into cedula (cedulaid, fechadevolucion, jusgado) values (1, '2026-03-05', 'Civil 1'), "
         "(2, '2026-03-06', 'Laboral 2'), (3, '2026-3-7', 'Civil 1'), (4, 'pendiente', 'Civil 1')");
    const QString due =
        QStringLiteral("select * from cedula where fechadevolucion >= ? and fechadevolucion <= ? "
                       "order by jusgado, fechadevolucion");
    const QVariantList days{QDate(2026, 3, 1), QDate(2026, 3, 31)};
    data::Recordset& courts = env.rsjusgado();
    data::Recordset& cases = env.rsexpediente();
    data::Recordset& notices = env.rsceddula();
    QVariant count;
    const auto openAll = [&] {
        ASSERT_TRUE(ReopenRecordset(courts, kCourts).ok());
        ASSERT_TRUE(ReopenRecordset(cases, kCases, {7}).ok());
        ASSERT_TRUE(ReopenRecordset(notices, due, days).ok());
        ASSERT_TRUE(env.queryValue("select count(*) from expediente where retirado = ?", {-1}, &count).ok());
    };
    openAll();
    const QStringList first = whole(courts) + whole(cases) + whole(notices);
    const std::uint64_t matchedAtFirst = data::statementTextsMatched();
    constexpr int kTimes = 20;
    for (int i = 0; i < kTimes; ++i)
        openAll();
    EXPECT_EQ(data::statementTextsMatched() - matchedAtFirst, 0u)
        << "statement texts matched again by " << kTimes << " opens of four statements";
    EXPECT_EQ(whole(courts) + whole(cases) + whole(notices), first);
    EXPECT_EQ(notices.recordCount(), 3); // the unreadable day is no day of March
    EXPECT_EQ(count.toInt(), 2);

    // Another statement is matched once, and reads what it should.
    const std::uint64_t before = data::statementTextsMatched();
    ASSERT_TRUE(ReopenRecordset(notices,
                                QStringLiteral("select * from cedula where jusgado = ? order by cedulaid"),
                                {QStringLiteral("Laboral 2")})
                    .ok());
    EXPECT_GE(data::statementTextsMatched() - before, 1u);
    EXPECT_EQ(notices.recordCount(), 1);
}

namespace {

// The reads of the file the program's own connection begins: statements that start while it has no
// read open (the engine's own state of the connection, asked as each statement starts). A statement
// that starts inside another's read reads in it, and begins none.
class ReadsBegun {
public:
    explicit ReadsBegun(sqlite3* db) : db_(db) { sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &started, this); }
    ~ReadsBegun() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    ReadsBegun(const ReadsBegun&) = delete;
    ReadsBegun& operator=(const ReadsBegun&) = delete;
    [[nodiscard]] long count() const { return count_; }

private:
    static int started(unsigned, void* self, void* statement, void*) {
        auto* reads = static_cast<ReadsBegun*>(self);
        if (sqlite3_txn_state(sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement)), nullptr) ==
            SQLITE_TXN_NONE)
            ++reads->count_;
        return 0;
    }
    sqlite3* db_;
    long count_ = 0;
};

struct ReadsOfTheFile : FreshDatabase {
    QString unreadable;
    void SetUp() override {
        FreshDatabase::SetUp();
        exec("insert into cedula (cedulaid, fechadevolucion, jusgado) values (1, '2026-03-05', 'Civil 1'), "
             "(2, '2026-03-06', 'Laboral 2'), (3, '2026-3-7', 'Civil 1'), (4, 'pendiente', 'Civil 1')");
        exec("insert into expediente (APELLNOM, descripcion, carpetaid, jusgado, retirado) values "
             "('Peña Ana', 'Peña c/ Gómez', 7, 'Civil 1', -1), ('Ruiz Luis', 'Ruiz c/ Estado', 9, 'Laboral "
             "1', 0)");
        // A notice kind's rows whose date reads as no date, as the due notices list them.
        unreadable = QStringLiteral("select cedulaid, fechadevolucion from cedula where %1 order by cedulaid")
                         .arg(data::dates::unreadableTest(QStringLiteral("cedula"),
                                                          QStringLiteral("fechadevolucion")));
    }
    // The unreadable rows' numbers, read in one pass.
    QStringList unreadableRows() {
        QStringList rows;
        const auto r = data::Recordset::forEachRow(env.Connection1(), unreadable, {}, {"cedulaid"},
                                                   [&](const data::Recordset::PassRow& row) {
                                                       rows << row.value(0).toString();
                                                       return true;
                                                   });
        EXPECT_TRUE(r.ok()) << r.message().toStdString();
        return rows;
    }
};

} // namespace

// A statement the program's connection runs itself (a pass over rows, a value) reads in the read its
// look at the file began, when the look finds the file as the last one left it: one read of the file
// each, where the look and the statement began one each. The case folder's due notices pass over each
// kind's unreadable dates right after its list.
TEST_F(ReadsOfTheFile, AStatementOfTheProgramsConnectionReadsInTheReadOfItsLook) {
    const QString due =
        QStringLiteral("select * from cedula where fechadevolucion >= ? and fechadevolucion <= ? "
                       "order by jusgado, fechadevolucion");
    const QVariantList days{QDate(2026, 3, 1), QDate(2026, 3, 31)};
    struct Case {
        const char* what;
        std::function<void()> run;
        long readsEach; // on the program's own connection
    };
    const std::vector<Case> cases{
        {"a pass over the unreadable dates", [&] { EXPECT_EQ(unreadableRows(), QStringList{"4"}); }, 1},
        {"a value",
         [&] { EXPECT_EQ(scalar("select count(*) from expediente where retirado = ?", {-1}).toInt(), 1); },
         1},
        // The list is read beside the program's connection; its look is on it.
        {"a due list, then its unreadable dates",
         [&] {
             ASSERT_TRUE(ReopenRecordset(env.rsceddula(), due, days).ok());
             EXPECT_EQ(env.rsceddula().recordCount(), 3);
             EXPECT_EQ(unreadableRows(), QStringList{"4"});
         },
         2},
    };
    sqlite3* const db = env.Connection1().handle();
    constexpr int kTimes = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run(); // the statements prepared and the statistics checked once
        const ReadsBegun reads(db);
        for (int i = 0; i < kTimes; ++i) {
            c.run();
            ASSERT_EQ(sqlite3_txn_state(db, nullptr), SQLITE_TXN_NONE) << "a read left open";
        }
        EXPECT_LE(reads.count(), c.readsEach * kTimes) << "reads of the file begun by " << kTimes << " runs";
    }
}

// Another program writes between two passes (a row, and the key table's mark the gate keys first): the
// second pass reads it, and no pass leaves a read open that would keep the log from being copied.
TEST_F(ReadsOfTheFile, APassAfterAnotherProgramsWriteReadsIt) {
    ASSERT_EQ(unreadableRows(), QStringList{"4"});
    SqliteTool tool(path());
    for (const auto& [what, write, rows] : std::vector<std::tuple<const char*, const char*, QStringList>>{
             {"a row of an unreadable date",
              "insert into cedula (cedulaid, fechadevolucion) values (5, '2026-02-30')",
              {"4", "5"}},
             {"a date made readable",
              "update cedula set fechadevolucion = '2026-03-09' where cedulaid = 4",
              {"5"}},
             {"a readable date spoilt",
              "update cedula set fechadevolucion = 'nunca' where cedulaid = 1",
              {"1", "5"}},
         }) {
        SCOPED_TRACE(what);
        ASSERT_EQ(tool.exec(QString::fromLatin1(write)), SQLITE_OK);
        EXPECT_EQ(unreadableRows(), rows);
        EXPECT_EQ(unreadableRows(), rows);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(tool.db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 0) << "the checkpoint was kept from the file (busy)";
        EXPECT_EQ(sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)) << "pages of the log left uncopied";
        sqlite3_finalize(st);
    }
}
