// The planner's statistics: wherever the program makes tables whole (an upgrade, a rebuild, an
// import keyed whole, a title index built) they get statistics, the close runs PRAGMA optimize, and
// the title search reads the key index in court order whatever statistics the file holds.

#include "SqliteTool.h"
#include "TestDb.h"

#include "data/Connection.h"
#include "data/KeyTables.h"
#include "data/Schema.h"
#include "data/SearchKeys.h"
#include "data/SpanishText.h"
#include "data/Statistics.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The tables of `names` that have no statistics (no row of sqlite_stat1), and those the file
// lacks, as a list for the eye ("" when every one has them).
std::string withoutStatistics(sqlite3* db, const QStringList& names) {
    const bool statsTable =
        valueOf(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")) == 1;
    QStringList out;
    for (const QString& name : names) {
        qint64 rows = 0;
        sqlite3_stmt* st = nullptr;
        if (statsTable && sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_stat1 WHERE tbl = ?", -1, &st,
                                             nullptr) == SQLITE_OK) {
            const QByteArray table = name.toUtf8();
            sqlite3_bind_text(st, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) rows = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
        if (rows <= 0) out << name;
    }
    return out.join(QStringLiteral(", ")).toStdString();
}

// The fewest rows the statistics of `table` claim it holds (-1: none claims any).
qint64 claimedRows(sqlite3* db, const QString& table) {
    return valueOf(
        db,
        QStringLiteral("SELECT min(CAST(stat AS INTEGER)) FROM sqlite_stat1 WHERE tbl = '%1'").arg(table));
}

const QStringList kKeyTables{QStringLiteral("clientes_claves"), QStringLiteral("expediente_claves"),
                             QStringLiteral("cedula_claves"), QStringLiteral("jusgado_claves")};
const QStringList kTitleIndex{QStringLiteral("expediente_trigramas"),
                              QStringLiteral("expediente_trigramas_filas")};

// A new firm's file of the program's with `count` clients, "PÉREZ 1" to "PÉREZ <count>".
void writeClients(const QString& path, int count) {
    data::Connection c;
    ASSERT_TRUE(c.open(path).ok());
    ASSERT_TRUE(c.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < ?) INSERT INTO clientes (inscrip, apellido) SELECT i, "
                                         "'PÉREZ ' || i FROM n"),
                          {count})
                    .ok());
}

// A firm's file of the previous format (schema 7, before the key tables of the titles and the court
// rounds) with `cases` case files, clients, courts and cédulas, written as that version wrote them.
void writeFormatSevenFirm(const QString& path, int cases) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const auto closeDb = qScopeGuard([&] { sqlite3_close(db); });
    ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
    ASSERT_TRUE(data::schema::createOrMigrate(db, 7).ok());
    const QString rows =
        QStringLiteral(
            "BEGIN;"
            "INSERT INTO jusgado (juzgado, deptoid) VALUES ('Civil 1', 1), ('Civil 2', 1), ('Laboral 1', 1);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO clientes (inscrip, apellido, nombre) SELECT i, CASE i % 3 WHEN 0 THEN 'GONZÁLEZ' "
            "WHEN 1 "
            "THEN 'PÉREZ' ELSE 'MUÑOZ' END, 'ANA' FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO expediente (descripcion, jusgado, fechainicio, carpetaid, iddepto, retirado, "
            "terminado) "
            "SELECT CASE i % 3 WHEN 0 THEN 'GONZÁLEZ c/ PÉREZ s/ daños y perjuicios' WHEN 1 THEN 'MUÑOZ c/ "
            "PEÑA s/ "
            "cobro de pesos' ELSE 'PAZ c/ VEGA s/ daños' END || ' ' || i, CASE i % 3 WHEN 0 THEN 'Civil 1' "
            "WHEN 1 "
            "THEN 'Civil 2' ELSE 'Laboral 1' END, date('2020-01-01', '+' || (i % 900) || ' days'), i, 1, 0, "
            "0 "
            "FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO cedula (cedulaid, expediente, carpetaid, fechadevolucion, jusgado, iddepto, "
            "retirado) "
            "SELECT i, i, i, date('2026-01-01', '+' || (i % 300) || ' days'), 'Civil 1', 1, 0 FROM n;"
            "COMMIT;")
            .arg(cases);
    ASSERT_EQ(sqlite3_exec(db, rows.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
}

// The plan SQLite makes for the main window's title search of `text`, as the data layer writes it
// on the program's connection (the rarest grams chosen by the counts the file keeps).
QString titleSearchPlan(data::Connection& c, const QString& text) {
    const data::BoundStatement s = data::withSpanishRules(
        QStringLiteral(
            "select * from expediente where descripcion like ? escape '\\' order by jusgado, fechainicio"),
        {QLatin1Char('%') + text + QLatin1Char('%')}, c.handle());
    sqlite3_stmt* st = nullptr;
    if (!c.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql, &st).ok() || !c.bind(st, s.params).ok()) {
        sqlite3_finalize(st);
        ADD_FAILURE() << qPrintable(s.sql);
        return {};
    }
    QString plan;
    while (sqlite3_step(st) == SQLITE_ROW)
        plan += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + u'\n';
    sqlite3_finalize(st);
    return plan;
}

} // namespace

// The title search reads the keys in the order of their court-and-date index (or the rows of a rare
// gram, then those keys), never every case file sorted, whatever statistics the file holds: the
// statements fix that order themselves. The case the program met: a file of the previous format
// that another tool had analyzed, upgraded, with statistics of its own tables and none of the key
// tables (as the upgrade of the previous version left it); SQLite took the case files for the
// smaller table and read and sorted them all at every key.
TEST(Statistics, TheTitleSearchReadsTheKeyIndexWhateverStatisticsTheFileHolds) {
    const struct {
        const char* file;
        const char* tool; // what another tool does to the upgraded file's statistics
    } cases[] = {
        {"the tables analyzed, the key tables not",
         "DELETE FROM sqlite_stat1 WHERE tbl LIKE '%claves' OR tbl "
         "LIKE '%trigramas%'"},
        {"no statistics at all", "DELETE FROM sqlite_stat1"},
        {"every table analyzed whole", "ANALYZE"},
        {"the statistics the program gathers", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.file);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quarnel.db"));
        writeFormatSevenFirm(path, 3000);
        {
            SqliteTool tool(path);
            ASSERT_EQ(tool.exec(QStringLiteral("ANALYZE")), SQLITE_OK);
        }
        {
            data::Connection upgrade;
            ASSERT_TRUE(upgrade.open(path, data::OpenMode::ExistingOnly).ok());
        }
        {
            SqliteTool tool(path);
            ASSERT_EQ(tool.exec(QString::fromLatin1(each.tool)), SQLITE_OK) << sqlite3_errmsg(tool.db);
        }
        data::Connection c;
        ASSERT_TRUE(c.open(path, data::OpenMode::ExistingOnly).ok());
        // Common letters read the keys in order, to the first screen; a text of few titles, the keys
        // of its rarest gram's rows, each by its row id, sorted, and the case files of the keys read.
        const QString inOrder = QStringLiteral(
            "SCAN expediente_claves USING COVERING INDEX ix_expediente_claves_jusgado_orden_fechainicio\n"
            "SEARCH expediente USING INTEGER PRIMARY KEY (rowid=?)\n");
        const auto sortedKeysOf = [](const char* gramRows) {
            return QStringLiteral("CO-ROUTINE __claves\n"
                                  "SEARCH expediente_claves USING INTEGER PRIMARY KEY (rowid=?)\n"
                                  "LIST SUBQUERY 1\n") +
                   QLatin1String(gramRows) +
                   QStringLiteral("USE TEMP B-TREE FOR ORDER BY\n"
                                  "SCAN __claves\n"
                                  "SEARCH expediente USING INTEGER PRIMARY KEY (rowid=?)\n");
        };
        const QString byGram = sortedKeysOf("SEARCH expediente_trigramas USING PRIMARY KEY (trigrama=?)\n");
        // Two letters in few titles: the rows of every gram that begins with them.
        const QString byLetters =
            sortedKeysOf("SEARCH expediente_trigramas USING PRIMARY KEY (trigrama>? AND "
                         "trigrama<?)\nUSE TEMP B-TREE FOR DISTINCT\n");
        const struct {
            const char* text;
            const QString& plan;
        } searches[] = {{"e", inOrder},         {"pe", inOrder},  {"c/ ", inOrder}, {"GONZÁLEZ c/ P", byGram},
                        {"daños 2999", byGram}, {"99", byLetters}};
        for (const auto& search : searches)
            EXPECT_EQ(titleSearchPlan(c, QString::fromUtf8(search.text)).toStdString(),
                      search.plan.toStdString())
                << search.text;
    }
}

// Wherever the program makes tables whole, the tables it made have statistics afterwards: the
// upgrade of a file of the previous format, a start that makes a key table again, an import by
// another program keyed whole at the next start or while the program runs (the tables it grew then
// gathered again too), and a large title index built beside the program.
TEST(Statistics, WhereTheProgramMakesTablesWholeTheyGetStatistics) {
    const qint64 atOnce = data::keys::titlesBuiltAtOnce();
    const auto restore = qScopeGuard([&] { data::keys::setTitlesBuiltAtOnce(atOnce); });
    // What another tool does to a file of the current format that has every statistic, before the
    // program opens it again (nothing for an upgrade), and whether the program is running then.
    const QString import = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO "
        "expediente "
        "(descripcion, jusgado) SELECT 'RUIZ c/ IMPORTADO s/ cobro ' || i, 'Civil 1' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO cedula "
        "(cedulaid, fechadevolucion, jusgado, retirado) SELECT 10000 + i, '2026-12-20', 'Civil 1', 0 FROM "
        "n;");
    const struct {
        const char* when;
        const char* tool;
        bool whileRunning;
        qint64 titlesAtOnce;
        QStringList gathered;
    } cases[] = {
        {"an upgrade", nullptr, false, atOnce,
         kKeyTables + kTitleIndex + QStringList{QStringLiteral("expediente"), QStringLiteral("cedula")}},
        {"a large title index built beside the program after an upgrade", nullptr, false, 100,
         kKeyTables + kTitleIndex},
        {"a key table dropped by another tool",
         "DROP TABLE clientes_claves",
         false,
         atOnce,
         {QStringLiteral("clientes_claves")}},
        {"an import by another program, at the next start",
         "",
         false,
         atOnce,
         {QStringLiteral("expediente_claves"), QStringLiteral("cedula_claves")}},
        {"an import by another program, while the program runs",
         "",
         true,
         atOnce,
         {QStringLiteral("expediente_claves"), QStringLiteral("cedula_claves")}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.when);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quarnel.db"));
        writeFormatSevenFirm(path, 1000);
        if (each.tool) {
            {
                data::Connection upgrade;
                ASSERT_TRUE(upgrade.open(path, data::OpenMode::ExistingOnly).ok());
            }
            SqliteTool tool(path);
            ASSERT_EQ(tool.exec(QStringLiteral("ANALYZE")), SQLITE_OK);
        }
        data::keys::setTitlesBuiltAtOnce(each.titlesAtOnce);
        data::Connection c;
        const auto toolWrites = [&] {
            if (!each.tool) return;
            SqliteTool tool(path);
            ASSERT_EQ(tool.exec(qstrlen(each.tool) ? QString::fromLatin1(each.tool) : import), SQLITE_OK)
                << sqlite3_errmsg(tool.db);
        };
        if (!each.whileRunning) toolWrites();
        ASSERT_TRUE(c.open(path, data::OpenMode::ExistingOnly).ok());
        if (each.whileRunning) {
            toolWrites();
            ASSERT_TRUE(c.keyRowsWrittenElsewhere().ok());
        }
        c.waitForBackgroundWork();
        ASSERT_TRUE(data::keys::look(c.handle()).titleIndexesToBuild.isEmpty());
        EXPECT_EQ(withoutStatistics(c.handle(), each.gathered), "");
        // The tables an import grew (from 1,000 rows to 4,000) are no longer said to hold what they
        // held when analyzed.
        if (each.tool && !qstrlen(each.tool))
            for (const char* grown : {"expediente", "cedula"}) {
                const qint64 rows = valueOf(c.handle(), QStringLiteral("SELECT count(*) FROM %1").arg(grown));
                EXPECT_GE(claimedRows(c.handle(), QLatin1String(grown)) * 2, rows) << grown;
            }
    }
}

// Before the program's connection closes, PRAGMA optimize gathers the statistics of the tables its
// searches read that have none; a copy of the program that holds the file's write lock then is not
// waited for (the close would take the busy timeout: the connection's wait for the file is never
// asked), and the next close gathers them.
TEST(Statistics, TheCloseGathersWhatTheSessionsSearchesLackedWithoutWaitingForAnotherCopy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarnel.db"));
    ASSERT_NO_FATAL_FAILURE(writeClients(path, 500));
    const auto searchAndClose = [&](SqliteTool* holdingTheLock) {
        data::Connection c;
        ASSERT_TRUE(c.open(path, data::OpenMode::ExistingOnly).ok());
        QVariant found;
        ASSERT_TRUE(c.queryValue(QStringLiteral("select count(*) from clientes where apellido like ?"),
                                 {QStringLiteral("pérez 1%")}, &found)
                        .ok());
        EXPECT_EQ(found.toInt(), 111);
        if (holdingTheLock) {
            ASSERT_EQ(holdingTheLock->exec(QStringLiteral("BEGIN IMMEDIATE")), SQLITE_OK);
        }
        // The connection's wait for the file, counted (it waits no further).
        int waits = 0;
        sqlite3_busy_handler(
            c.handle(),
            [](void* count, int) {
                ++*static_cast<int*>(count);
                return 0;
            },
            &waits);
        c.close();
        EXPECT_EQ(waits, 0) << "the close waited for the copy that holds the file";
        if (holdingTheLock) {
            EXPECT_EQ(holdingTheLock->exec(QStringLiteral("COMMIT")), SQLITE_OK);
        }
    };
    {
        SqliteTool anotherCopy(path);
        searchAndClose(&anotherCopy);
        EXPECT_EQ(withoutStatistics(anotherCopy.db, {QStringLiteral("clientes_claves")}), "clientes_claves");
    }
    searchAndClose(nullptr);
    SqliteTool tool(path);
    EXPECT_EQ(withoutStatistics(tool.db, {QStringLiteral("clientes_claves")}), "");
}

// The program's own statistics are misleading, and gathered again at the open, when they claim far
// fewer rows than the table holds (more than eight times fewer: a bounded gathering's estimates stay
// well within that, and a table believed a few times smaller keeps its plans): another program grew
// the table, with the file's triggers off, from a half, a tenth and a hundredth of 3,000 clients;
// claims near the truth are left as they stand. A claim another tool writes is never left: the
// program's own is put back, whatever it says.
TEST(Statistics, ClaimsFarBelowWhatATableHoldsAreGatheredAgain) {
    const struct {
        int fewerBy;
        bool gathered;
    } claims[] = {{2, false}, {10, true}, {100, true}};
    for (const auto& claim : claims) {
        SCOPED_TRACE(claim.fewerBy);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quarnel.db"));
        const qint64 first = 3000 / claim.fewerBy;
        ASSERT_NO_FATAL_FAILURE(writeClients(path, int(first)));
        {
            // Analyzed by another tool: the program gathers its own at the open.
            SqliteTool tool(path);
            ASSERT_EQ(tool.exec(QStringLiteral("ANALYZE")), SQLITE_OK);
        }
        qint64 own = 0;
        {
            data::Connection c;
            ASSERT_TRUE(c.open(path, data::OpenMode::ExistingOnly).ok());
            own = claimedRows(c.handle(), QStringLiteral("clientes"));
            EXPECT_GT(own, first / 2);
            EXPECT_LE(own, first * 2);
        }
        {
            SqliteTool tool(path);
            sqlite3_db_config(tool.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
            ASSERT_EQ(
                tool.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < 3000) INSERT INTO clientes (inscrip, apellido) SELECT i, "
                                         "'PÉREZ ' || i FROM n")
                              .arg(first + 1)),
                SQLITE_OK)
                << sqlite3_errmsg(tool.db);
        }
        {
            data::Connection c;
            ASSERT_TRUE(c.open(path, data::OpenMode::ExistingOnly).ok());
            if (claim.gathered)
                EXPECT_GE(claimedRows(c.handle(), QStringLiteral("clientes")), 1500);
            else
                EXPECT_EQ(claimedRows(c.handle(), QStringLiteral("clientes")), own);
        }
        // Another tool's claim, near the truth or far from it, goes: the program's is put back.
        qint64 kept = 0;
        {
            SqliteTool tool(path);
            kept = claimedRows(tool.db, QStringLiteral("clientes"));
            ASSERT_EQ(tool.exec(QStringLiteral(
                                    "UPDATE sqlite_stat1 SET stat = '%1' || substr(stat, instr(stat, ' ')) "
                                    "WHERE tbl = 'clientes'")
                                    .arg(kept + 1)),
                      SQLITE_OK);
        }
        data::Connection c;
        ASSERT_TRUE(c.open(path, data::OpenMode::ExistingOnly).ok());
        EXPECT_EQ(claimedRows(c.handle(), QStringLiteral("clientes")), kept);
    }
}
