// The bookkeeping of the key tables: the rows another program writes are noted by triggers of the
// file and keyed again at the next start, which reads nothing else when the bookkeeping stands; the
// program's own writes leave nothing to do; and a large title index is built beside the program,
// the titles written meanwhile included, while the title search reads the titles.

#include "../bench/PreviousRelease.h"
#include "LogCatcher.h"
#include "MappedPages.h"
#include "SqliteTool.h"
#include "TestDb.h"

#include "data/Connection.h"
#include "data/GramSorter.h"
#include "data/Integrity.h"
#include "data/KeyTables.h"
#include "data/Schema.h"
#include "data/SearchKeys.h"
#include "data/SpanishText.h"
#include "data/WorkClaim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <sys/resource.h>
#include <thread>

namespace {

// The case files a search for any part of the title finds, as the main window writes it, and
// whether the search read the title index.
struct Found {
    QList<qint64> ids;
    bool byIndex = false;
};

Found titled(data::Connection& c, const QString& text) {
    const QString search = QStringLiteral(
        "select * from expediente where descripcion like ? escape '\\' order by jusgado, fechainicio");
    const data::BoundStatement s =
        data::withSpanishRules(search, {QLatin1Char('%') + text + QLatin1Char('%')}, c.handle());
    Found f;
    f.byIndex = s.sql.contains(QStringLiteral("expediente_trigramas"));
    sqlite3_stmt* st = nullptr;
    EXPECT_TRUE(c.prepare(s.sql, &st).ok());
    EXPECT_TRUE(c.bind(st, s.params).ok());
    while (st && sqlite3_step(st) == SQLITE_ROW)
        f.ids << sqlite3_column_int64(st, 10); // autoexpediente
    sqlite3_finalize(st);
    std::sort(f.ids.begin(), f.ids.end());
    return f;
}

// A firm's file with `count` case files, "Pérez c/ Gómez s/ daños N" (N their number), and one
// "Ruiz c/ Estado s/ amparo" (number 1000).
void fillCases(FreshDatabase& firm, int count) {
    firm.exec("begin");
    for (int i = 1; i <= count; ++i)
        firm.exec("insert into expediente (autoexpediente, descripcion, jusgado) values (?, ?, 'Civil 1')",
                  {i, QStringLiteral("Pérez c/ Gómez s/ daños %1").arg(i)});
    firm.exec("insert into expediente (autoexpediente, descripcion, jusgado) values (1000, 'Ruiz c/ Estado "
              "s/ amparo', 'Civil 2')");
    firm.exec("commit");
}

} // namespace

// What the program writes itself is keyed as it is written: nothing waits for the next start, and
// the next start only looks at the bookkeeping.
TEST_F(FreshDatabase, TheProgramsOwnWritesLeaveNothingWaiting) {
    fillCases(*this, 20);
    exec("update expediente set descripcion = 'Otro título' where autoexpediente = 3");
    exec("delete from expediente where autoexpediente = 4");
    exec("insert into cedula (cedulaid, fechadevolucion, jusgado, retirado) values (9, '2026-12-20', 'Civil "
         "1', "
         "0)");
    exec("update cedula set fechadevolucion = '2026-12-21' where cedulaid = 9");
    EXPECT_EQ(scalar("select count(*) from claves_pendientes").toInt(), 0);
    const data::keys::Bookkeeping seen = data::keys::look(env.Connection1().handle());
    EXPECT_TRUE(seen.sound);
    EXPECT_EQ(seen.waiting, 0);
    EXPECT_TRUE(data::keys::compare(env.Connection1().handle()).inStep());
}

// Another program's writes (rows, key rows, title index rows) are noted by the file's own triggers
// and keyed again at the next start, without comparing every key table: the start looks at the
// bookkeeping, finds it sound, and keys only what waits.
TEST_F(FreshDatabase, AnotherProgramsWritesAreKeyedAgainAtTheNextStart) {
    fillCases(*this, 20);
    env.Connection1().close();
    {
        SqliteTool tool(path());
        ASSERT_EQ(
            tool.exec(
                "UPDATE expediente SET descripcion = 'Núñez c/ Fisco s/ cobro' WHERE autoexpediente = 5;"
                "DELETE FROM expediente WHERE autoexpediente = 6;"
                "INSERT INTO expediente (autoexpediente, descripcion, jusgado) VALUES (50, 'Ibáñez c/ "
                "Fisco', 'Civil 1');"
                "DELETE FROM expediente_trigramas WHERE id = 7;"
                "INSERT INTO expediente_trigramas (trigrama, id) SELECT trigrama, 8 FROM "
                "expediente_trigramas WHERE id = 1000 AND trigrama NOT IN (SELECT trigrama FROM "
                "expediente_trigramas WHERE id = 8);"
                "UPDATE expediente_claves SET descripcion = 'x' WHERE id = 9;"),
            SQLITE_OK)
            << sqlite3_errmsg(tool.db);
        EXPECT_GT(tool.value("SELECT count(*) FROM claves_pendientes"), 0);
    }
    ASSERT_TRUE(env.open(path(), data::OpenMode::ExistingOnly).ok());
    auto& c = env.Connection1();
    EXPECT_EQ(scalar("select count(*) from claves_pendientes").toInt(), 0);
    EXPECT_TRUE(data::keys::compare(c.handle()).inStep());
    const Found fisco = titled(c, QStringLiteral("c/ fisco"));
    EXPECT_TRUE(fisco.byIndex);
    EXPECT_EQ(fisco.ids, (QList<qint64>{5, 50}));
    EXPECT_EQ(titled(c, QStringLiteral("daños 5")).ids, QList<qint64>{});
    EXPECT_EQ(titled(c, QStringLiteral("daños 6")).ids, QList<qint64>{});
    EXPECT_EQ(titled(c, QStringLiteral("daños 7")).ids, QList<qint64>{7});
    EXPECT_EQ(titled(c, QStringLiteral("estado s/ amparo")).ids, QList<qint64>{1000});
    EXPECT_EQ(titled(c, QStringLiteral("gómez s/ daños 9")).ids, QList<qint64>{9});
}

// Rows another program wrote, as the file's triggers note them, only wait for the next start's keys:
// the check counts them, finds nothing out of step and asks the start for no comparison of every
// key table. A row written beside them with the triggers off, which nothing notes, is out of step.
TEST_F(FreshDatabase, TheCheckCountsWhatWaitsForTheStartAndNamesWhatNothingNoted) {
    fillCases(*this, 20);
    env.Connection1().close();
    SqliteTool tool(path());
    ASSERT_EQ(tool.exec("UPDATE expediente SET descripcion = 'Núñez c/ Fisco' WHERE autoexpediente = 5;"
                        "DELETE FROM expediente WHERE autoexpediente = 6;"
                        "DELETE FROM expediente_trigramas WHERE id = 7;"
                        "INSERT INTO cedula (cedulaid, fechadevolucion, jusgado, retirado) VALUES (9, "
                        "'2026-12-20', 'Civil 1', 0);"),
              SQLITE_OK)
        << sqlite3_errmsg(tool.db);
    const auto compareAsked = [&] {
        return tool.value("SELECT count(*) FROM claves_pendientes WHERE tabla = '*'");
    };
    const data::KeyTablesReport waiting = data::checkKeyTables(path());
    EXPECT_TRUE(waiting.checked);
    EXPECT_EQ(waiting.message, QString());
    EXPECT_EQ(waiting.waitingRows, 4);
    EXPECT_TRUE(waiting.note.contains(QStringLiteral("4 registros"))) << waiting.note.toStdString();
    EXPECT_FALSE(waiting.comparisonAsked);
    EXPECT_EQ(compareAsked(), 0);

    ASSERT_EQ(sqlite3_db_config(tool.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr), SQLITE_OK);
    ASSERT_EQ(tool.exec("UPDATE expediente SET descripcion = 'Ibáñez c/ Fisco' WHERE autoexpediente = 8"),
              SQLITE_OK);
    const data::KeyTablesReport unnoted = data::checkKeyTables(path());
    EXPECT_EQ(unnoted.staleTables, QStringList{QStringLiteral("expediente_claves")});
    EXPECT_TRUE(unnoted.comparisonAsked);
    EXPECT_EQ(compareAsked(), 1);
}

// A day of writes to the titles by another program and by the program itself, one after the other
// on the same rows (a row retitled outside, then by the program, then outside again; added outside
// and retitled; removed and added again under its number; replaced; its title index rows written
// outside): the next start keys only the grams that differ, and the title index then holds exactly
// the grams of every title.
TEST_F(FreshDatabase, TheTitleIndexHoldsEveryTitlesGramsAfterADayOfWritesOnBothSides) {
    fillCases(*this, 20);
    SqliteTool tool(path());
    const auto outside = [&](const char* sql) {
        ASSERT_EQ(tool.exec(QString::fromUtf8(sql)), SQLITE_OK) << sql << ": " << sqlite3_errmsg(tool.db);
    };
    outside("UPDATE expediente SET descripcion = 'Núñez c/ Fisco s/ daños 3' WHERE autoexpediente = 3");
    exec("update expediente set descripcion = 'Núñez c/ Banco' where autoexpediente = 3");
    outside("UPDATE expediente SET descripcion = 'Pérez c/ Gómez s/ daños 3 y más' WHERE autoexpediente = 3");
    outside(
        "INSERT INTO expediente (autoexpediente, descripcion, jusgado) VALUES (60, 'Ruiz c/ Sur s/ cobro', "
        "'Civil 1'); UPDATE expediente SET descripcion = 'Ruiz c/ Sur s/ cobro ejecutivo' WHERE "
        "autoexpediente = 60");
    outside("DELETE FROM expediente WHERE autoexpediente = 4; INSERT INTO expediente (autoexpediente, "
            "descripcion, jusgado) VALUES (4, 'Pérez c/ Gómez s/ daños 4 bis', 'Civil 1')");
    outside("UPDATE expediente SET descripcion = descripcion || ' s/ ejecución' WHERE autoexpediente = 5");
    outside("DELETE FROM expediente_trigramas WHERE id = 6 AND trigrama = (SELECT min(trigrama) FROM "
            "expediente_trigramas WHERE id = 6)");
    outside(
        "INSERT INTO expediente_trigramas (trigrama, id) SELECT trigrama, 7 FROM expediente_trigramas WHERE "
        "id = 1000 AND trigrama NOT IN (SELECT trigrama FROM expediente_trigramas WHERE id = 7)");
    exec("update expediente set descripcion = 'Otro c/ Otra' where autoexpediente = 8");
    outside("UPDATE expediente SET descripcion = 'Pérez c/ Gómez s/ daños 8' WHERE autoexpediente = 8");
    outside("UPDATE expediente SET jusgado = 'Civil 2' WHERE autoexpediente = 9");
    outside("INSERT OR REPLACE INTO expediente (autoexpediente, descripcion, jusgado) VALUES (10, 'Pérez c/ "
            "Gómez s/ daños 10 bis', 'Civil 1')");
    outside("UPDATE expediente SET descripcion = NULL WHERE autoexpediente = 11");
    env.Connection1().close();
    ASSERT_TRUE(env.open(path(), data::OpenMode::ExistingOnly).ok());
    auto& c = env.Connection1();
    EXPECT_EQ(scalar("select count(*) from claves_pendientes").toInt(), 0);
    EXPECT_TRUE(data::keys::compare(c.handle()).inStep())
        << "the title index is not what the titles call for";
    EXPECT_EQ(titled(c, QStringLiteral("gómez s/ daños 3 y")).ids, QList<qint64>{3});
    EXPECT_EQ(titled(c, QStringLiteral("sur s/ cobro ejec")).ids, QList<qint64>{60});
    EXPECT_EQ(titled(c, QStringLiteral("daños 5 s/ ejec")).ids, QList<qint64>{5});
}

// An import by another program (more rows than are keyed one by one): the next start makes the
// keys of those tables again whole, and a large title index is built beside the program.
TEST_F(FreshDatabase, AnImportByAnotherProgramIsKeyedWholeAtTheNextStart) {
    fillCases(*this, 20);
    env.Connection1().close();
    {
        SqliteTool tool(path());
        ASSERT_EQ(tool.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                            "INSERT INTO expediente (autoexpediente, descripcion, jusgado) SELECT 2000 + i, "
                            "'Ruiz c/ Importado s/ cobro ' || i, 'Civil 1' FROM n;"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                            "INSERT INTO cedula (cedulaid, fechadevolucion, jusgado, retirado) SELECT i, "
                            "'2026-12-20', 'Civil 1', 0 FROM n;"),
                  SQLITE_OK)
            << sqlite3_errmsg(tool.db);
    }
    const qint64 atOnce = data::keys::titlesBuiltAtOnce();
    const auto restore = qScopeGuard([&] { data::keys::setTitlesBuiltAtOnce(atOnce); });
    data::keys::setTitlesBuiltAtOnce(1000);
    data::Connection c;
    ASSERT_TRUE(c.open(path(), data::OpenMode::ExistingOnly).ok());
    EXPECT_EQ(titled(c, QStringLiteral("importado s/ cobro 2999")).ids, QList<qint64>{4999});
    c.waitForBackgroundWork();
    EXPECT_TRUE(data::keys::compare(c.handle()).inStep());
    const data::keys::Bookkeeping seen = data::keys::look(c.handle());
    EXPECT_TRUE(seen.sound);
    EXPECT_TRUE(seen.titleIndexesToBuild.isEmpty());
    const Found found = titled(c, QStringLiteral("importado s/ cobro 2999"));
    EXPECT_TRUE(found.byIndex);
    EXPECT_EQ(found.ids, QList<qint64>{4999});
}

// When the bookkeeping itself was touched (the list of waiting rows dropped, a marking trigger
// dropped before a write), the start compares every key table and mends what differs.
TEST_F(FreshDatabase, TouchedBookkeepingMakesTheStartCompareEveryKeyTable) {
    fillCases(*this, 20);
    env.Connection1().close();
    {
        SqliteTool tool(path());
        ASSERT_EQ(tool.exec("DROP TRIGGER expediente_marca_upd;"
                            "UPDATE expediente SET descripcion = 'Núñez c/ Fisco' WHERE autoexpediente = 5;"
                            "DROP TABLE claves_pendientes;"),
                  SQLITE_OK)
            << sqlite3_errmsg(tool.db);
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &db), SQLITE_OK);
        const auto closeDb = qScopeGuard([&] { sqlite3_close(db); });
        ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
        ASSERT_EQ(data::keys::registerFunctions(db), SQLITE_OK);
        EXPECT_FALSE(data::keys::look(db).sound);
        const data::keys::KeyState state = data::keys::compare(db);
        EXPECT_TRUE(state.staleTables.contains(QStringLiteral("expediente_claves")));
        EXPECT_TRUE(state.staleTables.contains(QStringLiteral("claves_pendientes")));
        EXPECT_TRUE(state.missingTriggers.contains(QStringLiteral("expediente_marca_upd")));
    }
    ASSERT_TRUE(env.open(path(), data::OpenMode::ExistingOnly).ok());
    auto& c = env.Connection1();
    EXPECT_TRUE(data::keys::compare(c.handle()).inStep());
    EXPECT_TRUE(data::keys::look(c.handle()).sound);
    EXPECT_EQ(titled(c, QStringLiteral("c/ fisco")).ids, QList<qint64>{5});
}

// A title index larger than the start builds at once is built beside the program: the search reads
// the titles until it stands, and the titles the program writes while it is built are in it.
TEST_F(FreshDatabase, ALargeTitleIndexIsBuiltBesideTheProgram) {
    fillCases(*this, 60);
    const qint64 atOnce = data::keys::titlesBuiltAtOnce();
    const auto restore = qScopeGuard([&] { data::keys::setTitlesBuiltAtOnce(atOnce); });
    data::keys::setTitlesBuiltAtOnce(10);
    // The index made again as a start makes it for a large firm: left to be built.
    {
        auto* db = env.Connection1().handle();
        data::keys::KeyState state;
        state.checked = true;
        state.staleTables << QStringLiteral("expediente_trigramas");
        exec("begin immediate");
        ASSERT_EQ(data::keys::rebuild(db, state), SQLITE_OK);
        exec("commit");
    }
    auto& c = env.Connection1();
    {
        const data::keys::Bookkeeping seen = data::keys::look(c.handle());
        EXPECT_TRUE(seen.sound);
        EXPECT_EQ(seen.titleIndexesToBuild, QStringList{QStringLiteral("expediente_trigramas")});
        EXPECT_TRUE(data::keys::compare(c.handle()).inStep()); // nothing is out of step meanwhile
        const Found meanwhile = titled(c, QStringLiteral("estado s/ amp"));
        EXPECT_FALSE(meanwhile.byIndex);
        EXPECT_EQ(meanwhile.ids, QList<qint64>{1000});
    }
    // A builder stopped in the middle of its read (the program closing) leaves the file as it was, and
    // its connection out of any transaction.
    {
        SqliteTool builder(path());
        ASSERT_EQ(data::spanish::registerOn(builder.db), SQLITE_OK);
        ASSERT_EQ(data::keys::registerFunctions(builder.db), SQLITE_OK);
        int asked = 0;
        bool read = false;
        ASSERT_EQ(data::keys::buildTitleIndexes(
                      builder.db, [&] { return ++asked > 1; }, [&] { read = true; }),
                  SQLITE_OK);
        EXPECT_FALSE(read);
        EXPECT_GT(asked, 1);
        EXPECT_TRUE(sqlite3_get_autocommit(builder.db))
            << "the stopped builder left its read transaction open";
        EXPECT_EQ(builder.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos%'"), 0);
        EXPECT_EQ(builder.value("SELECT count(*) FROM claves_obra"), 0);
        EXPECT_EQ(data::keys::look(c.handle()).titleIndexesToBuild.size(), 1);
    }
    // A builder stopped after its read leaves the file as it was.
    {
        SqliteTool builder(path());
        ASSERT_EQ(data::spanish::registerOn(builder.db), SQLITE_OK);
        ASSERT_EQ(data::keys::registerFunctions(builder.db), SQLITE_OK);
        bool read = false;
        ASSERT_EQ(data::keys::buildTitleIndexes(
                      builder.db, [&] { return read; }, [&] { read = true; }),
                  SQLITE_OK);
        EXPECT_TRUE(read);
        EXPECT_EQ(builder.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos%'"), 0);
        EXPECT_EQ(data::keys::look(c.handle()).titleIndexesToBuild.size(), 1);
    }
    // A builder that finds the disk full leaves the file as it was, and the firm works on.
    {
        SqliteTool builder(path());
        ASSERT_EQ(data::spanish::registerOn(builder.db), SQLITE_OK);
        ASSERT_EQ(data::keys::registerFunctions(builder.db), SQLITE_OK);
        ASSERT_EQ(builder.exec("VACUUM"), SQLITE_OK) << sqlite3_errmsg(builder.db); // no free page left
        const qint64 pages = builder.value("PRAGMA page_count");
        ASSERT_GT(builder.value(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 3)), 0);
        EXPECT_EQ(data::keys::buildTitleIndexes(builder.db, {}) & 0xFF, SQLITE_FULL);
        EXPECT_EQ(builder.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos%'"), 0);
        EXPECT_EQ(data::keys::look(c.handle()).titleIndexesToBuild.size(), 1);
        EXPECT_EQ(titled(c, QStringLiteral("estado s/ amp")).ids, QList<qint64>{1000});
    }
    // The program writes titles between the builder's read and its end.
    SqliteTool builder(path());
    ASSERT_EQ(data::spanish::registerOn(builder.db), SQLITE_OK);
    ASSERT_EQ(data::keys::registerFunctions(builder.db), SQLITE_OK);
    sqlite3_busy_timeout(builder.db, 5000);
    ASSERT_EQ(data::keys::buildTitleIndexes(builder.db, {},
                                            [&] {
                                                exec("update expediente set descripcion = 'Núñez c/ Fisco' "
                                                     "where autoexpediente = 5");
                                                exec("delete from expediente where autoexpediente = 6");
                                                exec("insert into expediente (autoexpediente, descripcion, "
                                                     "jusgado) values (70, 'Ibáñez c/ Fisco', 'Civil 1')");
                                            }),
              SQLITE_OK)
        << sqlite3_errmsg(builder.db);
    EXPECT_TRUE(data::keys::look(c.handle()).titleIndexesToBuild.isEmpty());
    EXPECT_TRUE(data::keys::look(c.handle()).sound);
    EXPECT_TRUE(data::keys::compare(c.handle()).inStep());
    EXPECT_EQ(builder.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos%'"), 0);
    const Found fisco = titled(c, QStringLiteral("c/ fisco"));
    EXPECT_TRUE(fisco.byIndex);
    EXPECT_EQ(fisco.ids, (QList<qint64>{5, 70}));
    EXPECT_EQ(titled(c, QStringLiteral("daños 5")).ids,
              (QList<qint64>{50, 51, 52, 53, 54, 55, 56, 57, 58, 59}));
    EXPECT_EQ(titled(c, QStringLiteral("daños 6")).ids, QList<qint64>{60});
    EXPECT_EQ(titled(c, QStringLiteral("daños 59")).ids, QList<qint64>{59});
    // And the program keeps the built index from then on.
    exec("update expediente set descripcion = 'Ruiz c/ Provincia' where autoexpediente = 1000");
    EXPECT_EQ(titled(c, QStringLiteral("c/ provincia")).ids, QList<qint64>{1000});
    EXPECT_EQ(titled(c, QStringLiteral("estado s/ amp")).ids, QList<qint64>{});
    EXPECT_TRUE(data::keys::compare(c.handle()).inStep());
}

// The open leaves a large title index to a builder of its own and the firm works at once; closed
// before the builder ends, the file stays as it was and the next open builds it again.
TEST(DatabaseFile, TheOpenBuildsALargeTitleIndexBesideTheProgram) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarnel.db"));
    const qint64 atOnce = data::keys::titlesBuiltAtOnce();
    const auto restore = qScopeGuard([&] { data::keys::setTitlesBuiltAtOnce(atOnce); });
    data::keys::setTitlesBuiltAtOnce(10);
    {
        data::Connection c;
        ASSERT_TRUE(c.open(path).ok());
        ASSERT_EQ(
            sqlite3_exec(
                c.handle(),
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "INSERT INTO expediente (descripcion, jusgado) SELECT 'Pérez c/ Gómez s/ daños ' || "
                "i, 'Civil 1' FROM n; DROP TABLE expediente_claves; DROP TABLE expediente_trigramas_filas;",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    {
        data::Connection c;
        ASSERT_TRUE(c.open(path).ok());
        const Found f = titled(c, QStringLiteral("daños 1999"));
        EXPECT_EQ(f.ids, QList<qint64>{1999});
    } // closed, the builder stopped wherever it was
    SqliteTool tool(path);
    EXPECT_EQ(tool.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos%'"), 0);
    data::Connection c;
    ASSERT_TRUE(c.open(path).ok());
    c.waitForBackgroundWork();
    EXPECT_TRUE(data::keys::look(c.handle()).titleIndexesToBuild.isEmpty());
    EXPECT_TRUE(data::keys::compare(c.handle()).inStep());
    const Found f = titled(c, QStringLiteral("daños 1999"));
    EXPECT_TRUE(f.byIndex);
    EXPECT_EQ(f.ids, QList<qint64>{1999});
}

namespace {

// A builder's connection to the file, with the program's functions, as Connection opens it.
struct BuilderConnection : SqliteTool {
    explicit BuilderConnection(const QString& path, int busyMs = 5000) : SqliteTool(path) {
        data::spanish::registerOn(db);
        data::keys::registerFunctions(db);
        sqlite3_busy_timeout(db, busyMs);
    }
};

// A key table or a title index made again as a start makes it: a large one's listing indexes, or
// title index, left to the builder.
void makeAgainAsAStartDoes(FreshDatabase& firm, const QString& table) {
    data::keys::KeyState state;
    state.checked = true;
    state.staleTables << table;
    firm.exec("begin immediate");
    ASSERT_EQ(data::keys::rebuild(firm.env.Connection1().handle(), state), SQLITE_OK);
    firm.exec("commit");
}

// The firm's title index made again as a start makes it for a large firm: left to be built.
void leaveTheTitleIndexToBeBuilt(FreshDatabase& firm) {
    makeAgainAsAStartDoes(firm, QStringLiteral("expediente_trigramas"));
    ASSERT_EQ(data::keys::look(firm.env.Connection1().handle()).titleIndexesToBuild.size(), 1);
}

} // namespace

namespace {

// The plan of a court round's page read from the case files' key table, in its listing's order.
QString courtRoundPlan(sqlite3* db) {
    QString plan;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "EXPLAIN QUERY PLAN SELECT id FROM expediente_claves ORDER BY jusgado_orden, "
                       "fechadevuelve, id LIMIT 50",
                       -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        plan +=
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + QLatin1Char(';');
    sqlite3_finalize(st);
    return plan;
}

// The sizes of a large key table for a test: the rows up to which its listing indexes are made with
// it, and the titles up to which its title index is; both as they were (50,000 listing rows) after.
class LargeTableSizes {
public:
    LargeTableSizes(qint64 listingAtOnce, qint64 titlesAtOnce) {
        data::keys::setListingIndexesMadeAtOnce(listingAtOnce);
        data::keys::setTitlesBuiltAtOnce(titlesAtOnce);
    }
    ~LargeTableSizes() {
        data::keys::setListingIndexesMadeAtOnce(50000);
        data::keys::setTitlesBuiltAtOnce(titles_);
    }
    LargeTableSizes(const LargeTableSizes&) = delete;
    LargeTableSizes& operator=(const LargeTableSizes&) = delete;

private:
    qint64 titles_ = data::keys::titlesBuiltAtOnce();
};

} // namespace

// A key table made whole: up to the set number of rows its listing indexes are made with it; a
// larger one's are left to the builder, which makes them first, and the bookkeeping stands sound
// meanwhile (the next start makes nothing again): the court round sorts the rows it lists until
// they stand. Either way the court round then reads its first page in order from the index, and
// the keys compare in step.
TEST_F(FreshDatabase, ALargeKeyTablesListingIndexesAreMadeBesideTheProgram) {
    fillCases(*this, 900);
    struct Case {
        qint64 atOnce;
        int leftToTheBuilder;
    };
    const qint64 listingAtOnce = 50000;
    const LargeTableSizes sizes(listingAtOnce, 1000000);
    // The case files' listings: by court and return date, by court and start date, by return date.
    for (const Case& c : {Case{10, 3}, Case{listingAtOnce, 0}}) {
        SCOPED_TRACE(c.atOnce);
        data::keys::setListingIndexesMadeAtOnce(c.atOnce);
        sqlite3* db = env.Connection1().handle();
        data::keys::KeyState state;
        state.checked = true;
        state.staleTables << QStringLiteral("expediente_claves");
        exec("begin immediate");
        ASSERT_EQ(data::keys::rebuild(db, state), SQLITE_OK);
        exec("commit");
        const data::keys::Bookkeeping seen = data::keys::look(db);
        EXPECT_TRUE(seen.sound);
        EXPECT_EQ(seen.listingIndexesToBuild.size(), c.leftToTheBuilder)
            << qPrintable(seen.listingIndexesToBuild.join(QStringLiteral(", ")));
        EXPECT_EQ(courtRoundPlan(db).contains(QStringLiteral("TEMP B-TREE")), c.leftToTheBuilder > 0)
            << qPrintable(courtRoundPlan(db));
        BuilderConnection builder(path());
        ASSERT_EQ(data::keys::buildTitleIndexes(builder.db, {}), SQLITE_OK) << sqlite3_errmsg(builder.db);
        EXPECT_TRUE(data::keys::look(db).listingIndexesToBuild.isEmpty());
        EXPECT_FALSE(courtRoundPlan(db).contains(QStringLiteral("TEMP B-TREE")))
            << qPrintable(courtRoundPlan(db));
        EXPECT_TRUE(data::keys::compare(db).inStep());
    }
}

// The builder makes the listing indexes the start left (the court rounds and the listings by date sort
// the rows they list until they stand) before it reads the titles for a title index, which takes a
// minute and more on a large firm: they stand once the titles are read.
TEST_F(FreshDatabase, TheBuilderMakesTheListingIndexesBeforeTheTitleIndex) {
    fillCases(*this, 900);
    const LargeTableSizes sizes(10, 10);
    sqlite3* db = env.Connection1().handle();
    data::keys::KeyState state;
    state.checked = true;
    state.staleTables << QStringLiteral("expediente_claves");
    exec("begin immediate");
    ASSERT_EQ(data::keys::rebuild(db, state), SQLITE_OK);
    exec("commit");
    const data::keys::Bookkeeping left = data::keys::look(db);
    ASSERT_EQ(left.titleIndexesToBuild.size(), 1);
    ASSERT_EQ(left.listingIndexesToBuild.size(), 3);
    QStringList leftWhenTheTitlesWereRead{QStringLiteral("(the titles were never read)")};
    BuilderConnection builder(path());
    ASSERT_EQ(
        data::keys::buildTitleIndexes(
            builder.db, {}, [&] { leftWhenTheTitlesWereRead = data::keys::look(db).listingIndexesToBuild; }),
        SQLITE_OK)
        << sqlite3_errmsg(builder.db);
    EXPECT_EQ(leftWhenTheTitlesWereRead, QStringList())
        << "the listing indexes were left until after the title index";
    const data::keys::Bookkeeping built = data::keys::look(db);
    EXPECT_TRUE(built.titleIndexesToBuild.isEmpty());
    EXPECT_TRUE(built.listingIndexesToBuild.isEmpty());
    EXPECT_TRUE(data::keys::compare(db).inStep());
}

namespace {

// The log's frames and those of them the file holds (copied by a checkpoint), from the header of the
// log's index as the engine keeps it (the first copy of its header, then the checkpoint's account).
std::pair<quint32, quint32> logFramesAndCopied(const QString& database) {
    QFile index(database + QStringLiteral("-shm"));
    if (!index.open(QIODevice::ReadOnly)) return {0, 0};
    const QByteArray head = index.read(100);
    if (head.size() < 100) return {0, 0};
    quint32 frames = 0, copied = 0;
    std::memcpy(&frames, head.constData() + 16, 4);
    std::memcpy(&copied, head.constData() + 96, 4);
    return {frames, copied};
}

} // namespace

// A read another program began before the builder's last write (a list it holds open) keeps what
// the builder wrote in the log. Once that read ends, the session's next statement has the log copied
// into the file beside it, so that its reads read the file alone, as after a restart, rather than
// look every page up in the log.
TEST_F(FreshDatabase, TheLogTheBuilderLeftIsCopiedIntoTheFileOnceTheReadsThatKeptItEnd) {
    fillCases(*this, 900);
    const LargeTableSizes sizes(10, 10);
    makeAgainAsAStartDoes(*this, QStringLiteral("expediente_claves"));
    ASSERT_EQ(data::keys::look(env.Connection1().handle()).titleIndexesToBuild.size(), 1);
    env.Connection1().close();
    SqliteTool reader(path());
    ASSERT_EQ(reader.exec(QStringLiteral("BEGIN")), SQLITE_OK);
    ASSERT_GT(reader.value(QStringLiteral("SELECT count(*) FROM expediente")), 0);
    data::Connection session;
    ASSERT_TRUE(session.open(path()).ok());
    session.waitForBackgroundWork();
    ASSERT_TRUE(data::keys::look(session.handle()).titleIndexesToBuild.isEmpty()) << "nothing was built";
    const auto [written, copiedWhileRead] = logFramesAndCopied(path());
    ASSERT_GT(written, copiedWhileRead) << "the read held open kept nothing of the builder's in the log";
    ASSERT_EQ(reader.exec(QStringLiteral("COMMIT")), SQLITE_OK);

    QVariant cases;
    ASSERT_TRUE(session.queryValue(QStringLiteral("select count(*) from expediente"), {}, &cases).ok());
    session.waitForBackgroundWork();
    const auto [frames, copied] = logFramesAndCopied(path());
    EXPECT_EQ(copied, frames) << "the session reads " << frames - copied
                              << " frames of the builder's through the log";
}

// A listing index the builder makes beside the program holds the file while it is made (a second and
// more on a large firm): the program's save that finds the file taken does not wait for it. The making
// gives way as the save comes (the save is stored while the index does not stand yet), and the builder
// makes it again, whole, once the program leaves the file alone. Here the builder's making goes a step
// in a millisecond until the save is stored, so that it would stand for a second or more before a
// save that waited for it.
TEST_F(FreshDatabase, AListingIndexBeingMadeGivesWayToTheProgramsSave) {
    fillCases(*this, 900);
    exec("WITH RECURSIVE n(i) AS (SELECT 2000 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) INSERT INTO "
         "expediente (autoexpediente, descripcion, jusgado, fechadevuelve) SELECT i, 'Ruiz c/ Paz ' || i, "
         "'Civil ' || (i % 9), date('2027-01-01', (i % 300) || ' days') FROM n");
    const LargeTableSizes sizes(10, 1000000);
    sqlite3* db = env.Connection1().handle();
    makeAgainAsAStartDoes(*this, QStringLiteral("expediente_claves"));
    ASSERT_EQ(data::keys::look(db).listingIndexesToBuild.size(), 3);
    const auto indexesStanding = [&] {
        return SqliteTool(path()).value(QStringLiteral(
            "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
            "('ix_expediente_claves_jusgado_orden_fechadevuelve', "
            "'ix_expediente_claves_jusgado_orden_fechainicio', 'ix_expediente_claves_fechadevuelve')"));
    };

    BuilderConnection builder(path());
    struct Making {
        sqlite3* db;
        std::atomic<int> begun{0}; // the times a listing index's making began
        std::atomic<bool> slow{true};
    } making{builder.db};
    sqlite3_progress_handler(
        builder.db, 50,
        [](void* p) {
            auto* m = static_cast<Making*>(p);
            for (sqlite3_stmt* st = sqlite3_next_stmt(m->db, nullptr); st; st = sqlite3_next_stmt(m->db, st))
                if (sqlite3_stmt_busy(st) && qstrncmp(sqlite3_sql(st), "CREATE INDEX", 12) == 0) {
                    if (sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 0) <= 50) ++m->begun;
                    if (m->slow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            return 0;
        },
        &making);
    std::atomic<int> built{-1};
    std::thread building([&] { built = data::keys::buildTitleIndexes(builder.db, {}); });
    const auto joined = qScopeGuard([&] { building.join(); });
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        // As long as a test waits for an event (host/tests/TestTime.h): only a fault waits this long.
        while (!done() && waited.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return making.begun > 0; })) << "the builder never began a listing index";
    const auto saved =
        env.execute(QStringLiteral("update expediente set APELLNOM = 'Guardado' where autoexpediente = 7"));
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();
    EXPECT_EQ(indexesStanding(), 0) << "the save waited for the listing index's making";
    making.slow = false;
    ASSERT_TRUE(waitFor([&] { return built >= 0; })) << "the builder did not end";
    EXPECT_EQ(built, SQLITE_OK);
    EXPECT_EQ(indexesStanding(), 3);
    EXPECT_GT(making.begun, 3) << "no making was given up and begun again";
    EXPECT_TRUE(data::keys::compare(db).inStep());
}

// The start of a large firm whose key tables are made whole gets to the program without their
// listing indexes; the builder it starts makes them, and the next start finds nothing to do.
TEST(DatabaseFile, TheStartLeavesALargeKeyTablesListingIndexesToTheBuilder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarnel.db"));
    const auto restore = qScopeGuard([] { data::keys::setListingIndexesMadeAtOnce(50000); });
    data::keys::setListingIndexesMadeAtOnce(100);
    {
        data::Connection c;
        ASSERT_TRUE(c.open(path).ok());
        ASSERT_EQ(
            sqlite3_exec(c.handle(),
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                         "INSERT INTO expediente (descripcion, jusgado, fechadevuelve) SELECT 'Pérez c/ "
                         "Gómez s/ daños ' || i, 'Civil ' || (i % 7), date('2026-01-01', '+' || i || "
                         "' days') FROM n; DROP TABLE expediente_claves;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    data::Connection c;
    ASSERT_TRUE(c.open(path).ok());
    c.waitForBackgroundWork();
    const data::keys::Bookkeeping seen = data::keys::look(c.handle());
    EXPECT_TRUE(seen.sound);
    EXPECT_TRUE(seen.listingIndexesToBuild.isEmpty())
        << qPrintable(seen.listingIndexesToBuild.join(QStringLiteral(", ")));
    EXPECT_FALSE(courtRoundPlan(c.handle()).contains(QStringLiteral("TEMP B-TREE")))
        << qPrintable(courtRoundPlan(c.handle()));
    EXPECT_TRUE(data::keys::compare(c.handle()).inStep());
}

// A builder that fails in the middle of its work (here: another program holds the write lock when
// the builder writes, and the builder does not wait) removes what it wrote at once, as soon as the
// file lets it, and not at some later start. The other program lets the file go once the builder's
// write and its first try to remove what it wrote were refused.
TEST_F(FreshDatabase, AFailedBuildersTablesAreRemovedAtOnce) {
    fillCases(*this, 60);
    const qint64 atOnce = data::keys::titlesBuiltAtOnce();
    const auto restore = qScopeGuard([&] { data::keys::setTitlesBuiltAtOnce(atOnce); });
    data::keys::setTitlesBuiltAtOnce(10);
    leaveTheTitleIndexToBeBuilt(*this);
    BuilderConnection builder(path());
    struct Refusals {
        std::mutex mutex;
        std::condition_variable told;
        int count = 0;
    } refusals;
    sqlite3_busy_handler(
        builder.db,
        [](void* r, int) {
            auto* refused = static_cast<Refusals*>(r);
            {
                const std::lock_guard lock(refused->mutex);
                ++refused->count;
            }
            refused->told.notify_all();
            return 0;
        },
        &refusals);
    SqliteTool other(path());
    std::thread holder;
    const int rc = data::keys::buildTitleIndexes(builder.db, {}, [&] {
        ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        holder = std::thread([&] {
            std::unique_lock lock(refusals.mutex);
            // A builder that is never refused twice would leave the file held: the test then ends
            // within a minute, on what the builder did.
            (void)refusals.told.wait_for(lock, std::chrono::minutes(1), [&] { return refusals.count >= 2; });
            other.exec("COMMIT");
        });
    });
    holder.join();
    EXPECT_EQ(rc & 0xFF, SQLITE_BUSY);
    EXPECT_EQ(builder.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos%'"), 0)
        << "the failed builder left its tables in the file";
    EXPECT_EQ(builder.value("SELECT count(*) FROM claves_obra"), 0);
    EXPECT_EQ(data::keys::look(env.Connection1().handle()).titleIndexesToBuild.size(), 1);
    // The next builder builds it.
    EXPECT_EQ(data::keys::buildTitleIndexes(builder.db, {}), SQLITE_OK) << sqlite3_errmsg(builder.db);
    EXPECT_TRUE(data::keys::look(env.Connection1().handle()).titleIndexesToBuild.isEmpty());
    EXPECT_TRUE(data::keys::compare(env.Connection1().handle()).inStep());
}

// The file stops naming the builder as the holder of its claim after its read (another copy took the
// claim over, finding it dead, and begins its own build into the new tables): the builder writes no
// more. The other copy's rows and claim stay as it wrote them, and the index is not put in place by
// the builder that lost it.
TEST_F(FreshDatabase, ABuilderWhoseClaimAnotherCopyTookWritesNoMore) {
    fillCases(*this, 60);
    const qint64 atOnce = data::keys::titlesBuiltAtOnce();
    const auto restore = qScopeGuard([&] { data::keys::setTitlesBuiltAtOnce(atOnce); });
    data::keys::setTitlesBuiltAtOnce(10);
    leaveTheTitleIndexToBeBuilt(*this);
    BuilderConnection builder(path());
    bool takenOver = false;
    EXPECT_EQ(data::keys::buildTitleIndexes(builder.db, {},
                                            [&] {
                                                SqliteTool other(path());
                                                takenOver =
                                                    other.exec("BEGIN IMMEDIATE;"
                                                               "UPDATE claves_obra SET quien = 'otra/1/0';"
                                                               "DELETE FROM expediente_trigramas_nuevos;"
                                                               "INSERT INTO expediente_trigramas_nuevos "
                                                               "(trigrama, id) VALUES (1, 1);"
                                                               "COMMIT") == SQLITE_OK;
                                            }),
              SQLITE_OK)
        << sqlite3_errmsg(builder.db);
    ASSERT_TRUE(takenOver);
    EXPECT_EQ(builder.value("SELECT count(*) FROM claves_obra WHERE quien = 'otra/1/0'"), 1);
    EXPECT_EQ(builder.value("SELECT count(*) FROM expediente_trigramas_nuevos"), 1)
        << "the builder wrote into the tables of the copy that holds the claim";
    EXPECT_EQ(data::keys::look(env.Connection1().handle()).titleIndexesToBuild.size(), 1)
        << "a builder that lost its claim put its index in place";
}

// A builder does not fill the disk that the firm's saves need: without room for the index and the
// room it keeps, it leaves the index to be built (the search reads the titles) and nothing behind.
TEST_F(FreshDatabase, ABuilderWithoutRoomOnTheDiskLeavesTheIndexToBeBuilt) {
    fillCases(*this, 60);
    const qint64 atOnce = data::keys::titlesBuiltAtOnce();
    const auto restore = qScopeGuard([&] {
        data::keys::setTitlesBuiltAtOnce(atOnce);
        data::keys::setRoomKeptOnDisk(qint64(32) << 20);
    });
    data::keys::setTitlesBuiltAtOnce(10);
    leaveTheTitleIndexToBeBuilt(*this);
    BuilderConnection builder(path());
    data::keys::setRoomKeptOnDisk(std::numeric_limits<qint64>::max() / 2);
    EXPECT_EQ(data::keys::buildTitleIndexes(builder.db, {}), SQLITE_OK);
    EXPECT_EQ(builder.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos%'"), 0);
    EXPECT_EQ(builder.value("SELECT count(*) FROM claves_obra"), 0);
    EXPECT_EQ(data::keys::look(env.Connection1().handle()).titleIndexesToBuild.size(), 1);
    EXPECT_EQ(titled(env.Connection1(), QStringLiteral("estado s/ amp")).ids, QList<qint64>{1000});
    data::keys::setRoomKeptOnDisk(qint64(32) << 20);
    EXPECT_EQ(data::keys::buildTitleIndexes(builder.db, {}), SQLITE_OK);
    EXPECT_TRUE(data::keys::look(env.Connection1().handle()).titleIndexesToBuild.isEmpty());
}

// A builder that finds the disk full (here the file may not grow) stops, removes what it wrote, and
// logs the engine's reason with its code, not the "not an error" its rolled-back write left behind.
TEST_F(FreshDatabase, ABuilderThatFindsTheDiskFullLogsTheReason) {
    fillCases(*this, 600);
    const qint64 atOnce = data::keys::titlesBuiltAtOnce();
    const auto restore = qScopeGuard([&] { data::keys::setTitlesBuiltAtOnce(atOnce); });
    data::keys::setTitlesBuiltAtOnce(10);
    leaveTheTitleIndexToBeBuilt(*this);
    BuilderConnection builder(path());
    // No free page is left for the index's rows: the file has to grow for them.
    ASSERT_EQ(builder.exec(QStringLiteral("VACUUM")), SQLITE_OK) << sqlite3_errmsg(builder.db);
    const qint64 pages = builder.value("PRAGMA page_count");
    ASSERT_EQ(builder.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 4)), SQLITE_OK);
    LogCatcher log;
    EXPECT_EQ(data::keys::buildTitleIndexes(builder.db, {}) & 0xFF, SQLITE_FULL);
    EXPECT_TRUE(log.has(
        QStringLiteral("Preparar el índice de títulos de expediente: database or disk is full (código 13)")))
        << log.all().toStdString();
    EXPECT_FALSE(log.has(QStringLiteral("not an error"))) << log.all().toStdString();
    EXPECT_EQ(builder.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos%'"), 0);
    EXPECT_EQ(data::keys::look(env.Connection1().handle()).titleIndexesToBuild.size(), 1);
}

// One holder of a claim a file, across connections and processes: a live holder keeps it, a
// released one or a dead one's row (its lock gone with it) lets the next take it; the holder learns
// when the file no longer names it; a view left at the claims' name is no obstacle.
TEST_F(FreshDatabase, AClaimHasOneLiveHolder) {
    const QString work = QStringLiteral("índice de títulos");
    BuilderConnection first(path()), second(path());
    data::keys::WorkClaim a, b;
    ASSERT_EQ(a.take(first.db, work), SQLITE_OK);
    EXPECT_TRUE(a.held());
    EXPECT_FALSE(a.tookOverFromDeadHolder());
    ASSERT_EQ(b.take(second.db, work), SQLITE_OK);
    EXPECT_FALSE(b.held()) << "two connections hold one claim";
    EXPECT_TRUE(a.stillOurs(first.db));
    a.release(first.db);
    EXPECT_EQ(first.value("SELECT count(*) FROM claves_obra"), 0);
    ASSERT_EQ(b.take(second.db, work), SQLITE_OK);
    EXPECT_TRUE(b.held());
    EXPECT_FALSE(b.tookOverFromDeadHolder());
    // Another holder's row written over this one's (a copy that found it dead): the file says so.
    ASSERT_EQ(first.exec("UPDATE claves_obra SET quien = 'otro/1/0'"), SQLITE_OK);
    EXPECT_FALSE(b.stillOurs(second.db));
    b.release(second.db);
    EXPECT_EQ(first.value("SELECT count(*) FROM claves_obra"), 1) << "a holder removed another's row";
    // That row's holder is gone (nobody holds the lock): the next take takes it over.
    ASSERT_EQ(a.take(first.db, work), SQLITE_OK);
    EXPECT_TRUE(a.held());
    EXPECT_TRUE(a.tookOverFromDeadHolder());
    a.release(first.db);
    // A view at the table's name goes; the claim is taken.
    ASSERT_EQ(first.exec("DROP TABLE claves_obra; CREATE VIEW claves_obra AS SELECT 1 AS obra"), SQLITE_OK);
    ASSERT_EQ(a.take(first.db, work), SQLITE_OK);
    EXPECT_TRUE(a.held());
    a.release(first.db);
}

// The gram rows come out in order and each once, whether a run holds them all or many runs are
// kept in a file and merged.
TEST(GramSorter, RowsComeOutInOrderEachOnce) {
    QTemporaryDir dir;
    std::mt19937_64 random(7);
    std::vector<data::keys::GramSorter::Row> rows;
    for (int i = 0; i < 50000; ++i)
        rows.emplace_back(std::int64_t(random() % 5000) - 2500, std::int64_t(random() % 40));
    rows.insert(rows.end(), rows.begin(), rows.begin() + 3000); // rows that come twice
    std::vector<data::keys::GramSorter::Row> expected = rows;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    for (const std::size_t inMemory : {std::size_t(1) << 20, std::size_t(1024), std::size_t(4099)}) {
        SCOPED_TRACE(inMemory);
        data::keys::GramSorter sorter(dir.path(), inMemory);
        for (const auto& [gram, id] : rows)
            ASSERT_TRUE(sorter.add(gram, id));
        ASSERT_TRUE(sorter.finish());
        std::vector<data::keys::GramSorter::Row> out;
        for (data::keys::GramSorter::Row row; sorter.next(row);)
            out.push_back(row);
        EXPECT_FALSE(sorter.failed());
        EXPECT_EQ(out, expected);
        // The runs' file keeps no name in the folder.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// When the folder's disk fills while the runs are written (here: no file of the process may grow past
// half of what they take), the runs go on in a file of the system's temporary folder, the one cut
// short written again there; every row still comes out, in order and once.
TEST(GramSorter, RunsGoToTheTemporaryFolderWhenTheFoldersDiskFills) {
    QTemporaryDir dir;
    std::mt19937_64 random(11);
    std::vector<data::keys::GramSorter::Row> rows;
    for (int i = 0; i < 60000; ++i)
        rows.emplace_back(std::int64_t(random() % 7000), std::int64_t(random() % 50));
    std::vector<data::keys::GramSorter::Row> expected = rows;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    const rlim_t room = rlim_t(rows.size() * sizeof(data::keys::GramSorter::Row) * 6 / 10);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = std::min(before.rlim_max, room);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto restored = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldSignal);
    });
    data::keys::GramSorter sorter(dir.path(), 4099);
    bool added = true;
    for (const auto& [gram, id] : rows)
        if (!(added = sorter.add(gram, id))) break;
    ASSERT_TRUE(added) << sorter.failure().toStdString();
    ASSERT_TRUE(sorter.finish()) << sorter.failure().toStdString();
    std::vector<data::keys::GramSorter::Row> out;
    for (data::keys::GramSorter::Row row; sorter.next(row);)
        out.push_back(row);
    EXPECT_FALSE(sorter.failed()) << sorter.failure().toStdString();
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

// The rows every statement of the process read by stepping through a whole table (full scans), the
// file's own list of objects aside: what a start reads of the firm's rows.
std::atomic<qint64> g_rowsScanned{0};

int countScans(unsigned type, void*, void* statement, void*) {
    if (type != SQLITE_TRACE_PROFILE) return 0;
    auto* st = static_cast<sqlite3_stmt*>(statement);
    const char* sql = sqlite3_sql(st);
    if (sql && std::strstr(sql, "sqlite_master")) return 0;
    g_rowsScanned += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
    return 0;
}

int traceScans(sqlite3* db, const char**, const sqlite3_api_routines*) {
    return sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, countScans, nullptr);
}

} // namespace

// A start whose bookkeeping stands reads the few rows another program wrote since, never every key
// row: its cost follows what was written, not the size of the firm.
TEST_F(FreshDatabase, ASoundStartReadsOnlyTheWaitingRows) {
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) INSERT INTO cedula "
         "(cedulaid, fechadevolucion, jusgado, retirado) SELECT i, '2026-12-20', 'Civil ' || (i % 7), 0 FROM "
         "n");
    env.Connection1().close();
    {
        SqliteTool tool(path());
        ASSERT_EQ(tool.exec("UPDATE cedula SET fechadevolucion = '2026-12-28' WHERE cedulaid <= 10"),
                  SQLITE_OK);
    }
    ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceScans)), SQLITE_OK);
    const auto untrace =
        qScopeGuard([] { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceScans)); });
    g_rowsScanned = 0;
    data::Connection c;
    ASSERT_TRUE(c.open(path(), data::OpenMode::ExistingOnly).ok());
    EXPECT_LT(g_rowsScanned.load(), 1000)
        << "a start whose bookkeeping stands read every key row of the firm";
    SqliteTool tool(path());
    EXPECT_EQ(tool.value("SELECT count(*) FROM cedula_claves WHERE fechadevolucion = '2026-12-28'"), 10);
    EXPECT_EQ(tool.value("SELECT count(*) FROM claves_pendientes"), 0);
}

// An import by another program makes a key table again whole at the next start; that table's
// marking triggers come back with it, so the start after that only looks, and a key row another
// program removes is noted.
TEST_F(FreshDatabase, AKeyTableMadeAgainAfterAnImportGetsItsMarkingTriggersBack) {
    fillCases(*this, 20);
    env.Connection1().close();
    {
        SqliteTool tool(path());
        ASSERT_EQ(tool.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                            "INSERT INTO cedula (cedulaid, fechadevolucion, jusgado, retirado) SELECT i, "
                            "'2026-12-20', 'Civil 1', 0 FROM n"),
                  SQLITE_OK);
    }
    {
        data::Connection c;
        ASSERT_TRUE(c.open(path(), data::OpenMode::ExistingOnly).ok());
        EXPECT_TRUE(data::keys::look(c.handle()).sound)
            << "after the import's key table was made again whole, its marking triggers were not put back";
    }
    SqliteTool tool(path());
    ASSERT_EQ(tool.exec("DELETE FROM cedula_claves WHERE id = 7"), SQLITE_OK);
    EXPECT_EQ(tool.value("SELECT count(*) FROM claves_pendientes"), 1)
        << "a key row removed after the import's keying was noted by nothing";
}

namespace {

// What a progress window is told: each report with its time since the work began.
struct Told {
    struct Report {
        double ms;
        QString what;
        int done, total;
    };
    QElapsedTimer clock;
    std::vector<Report> reports;
    std::function<void()> atFirst; // run once the window has its first report (it is on the screen)
    Told() { clock.start(); }
    data::keys::Progress hear() {
        return [this](const QString& what, int done, int total) {
            reports.push_back({double(clock.nsecsElapsed()) / 1e6, what, done, total});
            if (reports.size() == 1 && atFirst) atFirst();
        };
    }
    [[nodiscard]] bool wentBack() const {
        bool backwards = false;
        (void)longestStill(0, &backwards);
        return backwards;
    }
    // The values the bar took, in thousandths, each once in order.
    [[nodiscard]] int valuesShown() const {
        int values = 0;
        double last = -1;
        for (const Report& r : reports)
            if (r.total > 0 && double(r.done) / r.total != last) {
                last = double(r.done) / r.total;
                ++values;
            }
        return values;
    }
    // The longest time the bar stood still, from the window's first report to `ended`; whether it
    // ever went back.
    [[nodiscard]] double longestStill(double ended, bool* backwards) const {
        double longest = 0, movedAt = reports.empty() ? ended : reports.front().ms;
        *backwards = false;
        for (std::size_t i = 1; i < reports.size(); ++i) {
            const Report &r = reports[i], &before = reports[i - 1];
            if (r.total <= 0 || before.total <= 0) continue;
            *backwards = *backwards || double(r.done) / r.total < double(before.done) / before.total;
            if (qint64(r.done) * before.total != qint64(before.done) * r.total) {
                longest = std::max(longest, r.ms - movedAt);
                movedAt = r.ms;
            }
        }
        return std::max(longest, ended - movedAt);
    }
};

} // namespace

// The upgrade of a firm's file of the previous format with 300,000 case files: the progress window's
// bar moves all along while the key tables are made, never back, and ends full.
TEST(DatabaseFile, TheBarMovesAllAlongDuringTheUpgrade) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarnel.db"));
    {
        SqliteTool tool(path);
        ASSERT_EQ(data::spanish::registerOn(tool.db), SQLITE_OK);
        ASSERT_TRUE(data::schema::createOrMigrate(tool.db, 7).ok());
        ASSERT_EQ(
            tool.exec(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) INSERT "
                "INTO expediente (APELLNOM, descripcion, jusgado, fechainicio) SELECT 'Pérez Ana ' || i, "
                "'Pérez c/ Gómez s/ daños y perjuicios ' || i, 'Civil ' || (i % 9), '2020-01-01' FROM n"),
            SQLITE_OK);
    }
    Told told;
    data::Connection::setOpenProgress(told.hear());
    const auto quiet = qScopeGuard([] { data::Connection::setOpenProgress({}); });
    data::Connection c;
    ASSERT_TRUE(c.open(path, data::OpenMode::ExistingOnly).ok());
    const double ended = double(told.clock.nsecsElapsed()) / 1e6;
    ASSERT_FALSE(told.reports.empty());
    bool backwards = false;
    const double longestStill = told.longestStill(ended, &backwards);
    EXPECT_FALSE(backwards) << "the bar went back";
    // A second, or on a machine so busy that the upgrade takes several, a sixth of the upgrade: the
    // bar moves all along, not once a table (keys_bench measures the second on a firm's file).
    EXPECT_LT(longestStill, std::max(1000.0, ended / 6))
        << "the bar stood still for " << longestStill << " ms of an upgrade of " << ended << " ms";
    EXPECT_EQ(told.reports.back().done, told.reports.back().total);
}

// Rows another program wrote while the program runs are keyed before a listing reads them: a few in
// moments, with no window before half a second has passed; many (an import of 200,000 notices),
// while another program's write still holds the file, behind the progress window once the wait
// passes half a second (the other program lets the file go once the window is up), with a bar that
// goes forward as the keying goes, told when the keying ends.
TEST_F(FreshDatabase, KeyingRowsWrittenElsewhereShowsItsWaitOnceItLasts) {
    exec("insert into cedula (cedulaid, fechadevolucion, jusgado, retirado) values (1, '2026-12-20', 'Civil "
         "1', 0)");
    const auto quiet = qScopeGuard([] { data::Connection::setWorkProgress({}); });
    for (const int written : {3, 200000}) {
        SCOPED_TRACE(written);
        const bool many = written > 3;
        SqliteTool other(path());
        ASSERT_EQ(
            other.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                                      "i < %1) INSERT INTO cedula (cedulaid, fechadevolucion, jusgado, "
                                      "retirado) SELECT 1000000 * %1 + i, '2026-12-21', 'Civil 2', 0 FROM n")
                           .arg(written)),
            SQLITE_OK);
        if (many) {
            ASSERT_EQ(other.exec(QStringLiteral("BEGIN IMMEDIATE")), SQLITE_OK);
        }
        Told told;
        if (many) told.atFirst = [&] { (void)other.exec(QStringLiteral("COMMIT")); };
        data::Connection::setWorkProgress(told.hear());
        ASSERT_TRUE(env.Connection1().keyRowsWrittenElsewhere().ok());
        EXPECT_EQ(scalar("select count(*) from cedula_claves where fechadevolucion = '2026-12-21'").toInt() >=
                      written,
                  true);
        // Whatever the wait took, no window came before its half second, and a window that came
        // heard that the wait ended.
        if (!told.reports.empty()) {
            EXPECT_GE(told.reports.front().ms, 500.0) << "the window came up before half a second";
            EXPECT_TRUE(told.reports.back().what.isEmpty()) << "the window was not told that the wait ended";
            EXPECT_EQ(told.reports.back().done, told.reports.back().total);
        }
        if (!many) continue;
        ASSERT_FALSE(told.reports.empty()) << "the wait for the file and the keying showed no window";
        EXPECT_EQ(told.reports.front().what,
                  QStringLiteral("Preparando las claves de búsqueda y de los listados…"));
        EXPECT_FALSE(told.wentBack()) << "the bar went back";
        EXPECT_GT(told.valuesShown(), 2) << "the bar did not move as the keying went";
    }
}

// A few rows to key, but another program holds the file (its own long write): the click waits for
// it, and that wait shows the window too once it passes half a second, though no row is keyed yet;
// the other program lets the file go once the window is up.
TEST_F(FreshDatabase, AWaitForTheFileBeforeKeyingShowsTheWindow) {
    exec("insert into cedula (cedulaid, fechadevolucion, jusgado, retirado) values (1, '2026-12-20', 'Civil "
         "1', 0)");
    const auto quiet = qScopeGuard([] { data::Connection::setWorkProgress({}); });
    SqliteTool other(path());
    ASSERT_EQ(other.exec(QStringLiteral("INSERT INTO cedula (cedulaid, fechadevolucion, jusgado, retirado) "
                                        "VALUES (7, '2026-12-21', 'Civil 2', 0)")),
              SQLITE_OK);
    ASSERT_EQ(other.exec(QStringLiteral("BEGIN IMMEDIATE")), SQLITE_OK);
    Told told;
    qint64 keyedWhenShown = -1;
    told.atFirst = [&] {
        keyedWhenShown =
            other.value(QStringLiteral("SELECT count(*) FROM cedula_claves WHERE fechadevolucion = "
                                       "'2026-12-21'"));
        (void)other.exec(QStringLiteral("COMMIT"));
    };
    data::Connection::setWorkProgress(told.hear());
    EXPECT_TRUE(env.Connection1().keyRowsWrittenElsewhere().ok());
    ASSERT_FALSE(told.reports.empty()) << "the wait for the file showed no window";
    EXPECT_GE(told.reports.front().ms, 500.0) << "the window came up before half a second";
    EXPECT_EQ(told.reports.front().what,
              QStringLiteral("Preparando las claves de búsqueda y de los listados…"));
    EXPECT_EQ(keyedWhenShown, 0) << "the window came only once the row was keyed";
    EXPECT_TRUE(told.reports.back().what.isEmpty()) << "the window was not told that the wait ended";
    EXPECT_EQ(scalar("select count(*) from cedula_claves where fechadevolucion = '2026-12-21'").toInt(), 1);
}

namespace {

// The search key a text had by the previous release's rule: every code point folded as it was stored
// (no reading form: an invisible character or a compatibility form stayed what it was).
std::string keyOfThePreviousRelease(const QString& text) {
    QString key;
    for (const uint c : text.toUcs4()) {
        const char32_t folded = data::spanish::searchFold(char32_t(c));
        key += QString::fromUcs4(&folded, 1);
    }
    return key.toStdString();
}

// The file of `path`, made by this version, as the previous release left it: its key tables in that
// release's shape, and for the case files `titled` and the clients `named` the keys that release's
// rules gave (the search keys of each text as stored, the title index holding the grams of those
// keys), the dates of `dated` copied as that release copied them (their text). Written as that
// release's program wrote it: its marks taken back.
void asThePreviousReleaseLeftIt(const QString& path, const QList<qint64>& titled, const QList<qint64>& named,
                                const QList<qint64>& dated) {
    SqliteTool tool(path);
    ASSERT_EQ(data::spanish::registerOn(tool.db), SQLITE_OK);
    ASSERT_EQ(tool.exec(QStringLiteral("BEGIN IMMEDIATE")), SQLITE_OK);
    ASSERT_EQ(previousrelease::putInItsShape(tool.db), SQLITE_OK) << sqlite3_errmsg(tool.db);
    const auto each = [&](const QString& sql, qint64 id, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(tool.db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(tool.db);
        sqlite3_bind_int64(st, 1, id);
        while (sqlite3_step(st) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
    };
    const auto text = [](sqlite3_stmt* st, int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 sqlite3_column_bytes(st, i));
    };
    const auto setKey = [&](const QString& keys, const QString& column, qint64 id, const std::string& key) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            tool.db,
            QStringLiteral("UPDATE %1 SET %2 = ?2 WHERE id = ?1").arg(keys, column).toUtf8().constData(), -1,
            &st, nullptr);
        sqlite3_bind_int64(st, 1, id);
        sqlite3_bind_text(st, 2, key.data(), int(key.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(tool.db);
        sqlite3_finalize(st);
    };
    for (const qint64 id : named)
        each(QStringLiteral("SELECT apellido, nombre FROM clientes WHERE rowid = ?1"), id,
             [&](sqlite3_stmt* st) {
                 setKey(QStringLiteral("clientes_claves"), QStringLiteral("apellido"), id,
                        keyOfThePreviousRelease(text(st, 0)));
                 setKey(QStringLiteral("clientes_claves"), QStringLiteral("nombre"), id,
                        keyOfThePreviousRelease(text(st, 1)));
             });
    sqlite3_stmt *addGram = nullptr, *dropGram = nullptr;
    sqlite3_prepare_v2(tool.db, "INSERT INTO expediente_trigramas (trigrama, id) VALUES (?1, ?2)", -1,
                       &addGram, nullptr);
    sqlite3_prepare_v2(tool.db, "DELETE FROM expediente_trigramas WHERE trigrama = ?1 AND id = ?2", -1,
                       &dropGram, nullptr);
    const auto finalized = qScopeGuard([&] {
        sqlite3_finalize(addGram);
        sqlite3_finalize(dropGram);
    });
    const auto gram = [&](sqlite3_stmt* st, std::int64_t g, qint64 id) {
        sqlite3_bind_int64(st, 1, g);
        sqlite3_bind_int64(st, 2, id);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(tool.db);
        sqlite3_reset(st);
    };
    for (const qint64 id : titled)
        each(QStringLiteral("SELECT descripcion, jusgado FROM expediente WHERE rowid = ?1"), id,
             [&](sqlite3_stmt* st) {
                 const std::string key = keyOfThePreviousRelease(text(st, 0));
                 setKey(QStringLiteral("expediente_claves"), QStringLiteral("descripcion"), id, key);
                 setKey(QStringLiteral("expediente_claves"), QStringLiteral("jusgado"), id,
                        keyOfThePreviousRelease(text(st, 1)));
                 // In place of the grams of the title, those of the key as stored; the file's triggers
                 // keep each gram's count.
                 const auto distinct = [](const std::vector<data::spanish::Gram>& made) {
                     std::vector<std::int64_t> out;
                     for (const data::spanish::Gram& g : made)
                         out.push_back(g.value);
                     std::sort(out.begin(), out.end());
                     out.erase(std::unique(out.begin(), out.end()), out.end());
                     return out;
                 };
                 const QByteArray title = text(st, 0).toUtf8();
                 for (const std::int64_t g : distinct(data::spanish::grams(title.toStdString(), true)))
                     gram(dropGram, g, id);
                 const std::vector<std::int64_t> grams = distinct(data::spanish::gramsOfKey(key, true));
                 for (const std::int64_t g : grams)
                     gram(addGram, g, id);
                 EXPECT_EQ(
                     tool.exec(QStringLiteral("UPDATE expediente_claves SET trigramas = %1 WHERE id = %2")
                                   .arg(grams.size())
                                   .arg(id)),
                     SQLITE_OK);
             });
    for (const qint64 id : dated)
        EXPECT_EQ(tool.exec(QStringLiteral(
                                "UPDATE expediente_claves SET (fechainicio, fechadevuelve) = (SELECT "
                                "fechainicio, fechadevuelve FROM expediente WHERE rowid = %1) WHERE id = %1")
                                .arg(id)),
                  SQLITE_OK);
    // That release's program took its own marks back.
    ASSERT_EQ(tool.exec(QStringLiteral("DELETE FROM claves_pendientes; COMMIT")), SQLITE_OK)
        << sqlite3_errmsg(tool.db);
}

qint64 rootPageOf(sqlite3* db, const char* table) {
    return valueOf(
        db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(QLatin1String(table)));
}

} // namespace

// A firm's file as the previous release left it opens with its key tables changed in place: only the
// rows that this version's rules read otherwise are written (a text with an invisible character or a
// compatibility form, a number sign, a date in another form or unreadable), the title index keeps
// every other title's grams, and a row another program retitled meanwhile is keyed as well; then
// everything derived is what this version makes of the rows. A rule that reads most titles otherwise
// has the title index made again instead.
TEST(DatabaseFile, TheFirstStartAfterAnUpdateChangesTheKeysInPlace) {
    struct Case {
        const char* label;
        int titlesReadOtherwise; // of 3,000
        bool titleIndexKept;
    };
    const Case cases[] = {{"a few texts read otherwise", 1, true},
                          {"every title read otherwise", 3000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("quarnel.db"));
        QList<qint64> readOtherwise;
        {
            data::DataEnvironment firm;
            ASSERT_TRUE(firm.open(file).ok());
            // A zero-width space, which this version drops and the previous release kept, in the last
            // titles.
            for (int i = 3001 - c.titlesReadOtherwise; i <= 3000; ++i)
                readOtherwise << i;
            ASSERT_TRUE(firm.execute(QStringLiteral("BEGIN")).ok());
            ASSERT_TRUE(
                firm.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                            "WHERE i < 3000) INSERT INTO expediente (autoexpediente, "
                                            "descripcion, jusgado) SELECT i, 'Pérez c/ Gómez s/ daños' || "
                                            "CASE WHEN i > ? THEN char(8203) ELSE '' END || ' ' || i, "
                                            "'Civil 1' FROM n"),
                             {3000 - c.titlesReadOtherwise})
                    .ok());
            // A number sign written another way, a court with a zero-width space, and dates of another
            // form and unreadable.
            ASSERT_TRUE(
                firm.execute(QStringLiteral("insert into expediente (autoexpediente, descripcion, jusgado, "
                                            "fechainicio, fechadevuelve, retirado) values (4000, 'Ruiz c/ "
                                            "Estado s/ amparo N° 5', 'Civil\u200B 2', '2027-01-5 9:30', "
                                            "'pendiente', -1)"))
                    .ok());
            ASSERT_TRUE(
                firm.execute(QStringLiteral("insert into clientes (inscrip, apellido, nombre) values ('1', "
                                            "'Pe\u200Bña', '\uFF21\uFF2E\uFF21')"))
                    .ok());
            ASSERT_TRUE(firm.execute(QStringLiteral("COMMIT")).ok());
        }
        readOtherwise << 4000;
        asThePreviousReleaseLeftIt(file, readOtherwise, {1}, {4000});
        // Another program retitles a case file the previous release had keyed: a mark waits.
        {
            SqliteTool other(file);
            ASSERT_EQ(
                other.exec(QStringLiteral("UPDATE expediente SET descripcion = 'Núñez c/ Fisco Nº 7' WHERE "
                                          "autoexpediente = 5")),
                SQLITE_OK);
        }
        qint64 gramsRootBefore = 0;
        {
            SqliteTool tool(file);
            gramsRootBefore = rootPageOf(tool.db, "expediente_trigramas");
        }
        data::Connection opened;
        ASSERT_TRUE(opened.open(file, data::OpenMode::ExistingOnly).ok());
        sqlite3* db = opened.handle();
        const qint64 written = sqlite3_total_changes64(db);
        EXPECT_TRUE(data::keys::compare(db).inStep())
            << "the keys are not what this version makes of the rows";
        EXPECT_TRUE(data::keys::look(db).sound);
        EXPECT_EQ(valueOf(db, QStringLiteral("SELECT count(*) FROM claves_pendientes")), 0);
        EXPECT_EQ(valueOf(db, QStringLiteral(
                                  "SELECT fechadevuelve_ilegible FROM expediente_claves WHERE id = 4000")),
                  1);
        EXPECT_EQ(
            valueOf(db, QStringLiteral("SELECT count(*) FROM clientes_claves WHERE apellido = 'pena' AND "
                                       "nombre = 'ana'")),
            1);
        const Found sign = titled(opened, QStringLiteral("amparo Nº 5"));
        EXPECT_TRUE(sign.byIndex);
        EXPECT_EQ(sign.ids, QList<qint64>{4000});
        EXPECT_EQ(titled(opened, QStringLiteral("fisco nº 7")).ids, QList<qint64>{5});
        EXPECT_FALSE(titled(opened, QStringLiteral("gómez s/ daños 5")).ids.contains(5));
        EXPECT_EQ(titled(opened, QStringLiteral("daños 2999")).ids, QList<qint64>{2999});
        if (c.titleIndexKept) {
            EXPECT_EQ(rootPageOf(db, "expediente_trigramas"), gramsRootBefore)
                << "the title index was made again";
            // The rows that read otherwise, their grams, the retitled row's: some dozens, never the
            // 3,000 key rows of the case files and their grams.
            EXPECT_LT(written, 400) << written << " rows written by the first start after the update";
        }
    }
}

// The work of an open that reads every key row and its row (the first start after an update, which
// changes the key tables in place; the comparison and the making again of a file whose bookkeeping
// another tool touched; another program's import keyed whole) leaves none of the file's pages it
// read in the program's memory: read through the file's mapping, every page of the tables stayed
// mapped for the whole session (143 MB of a firm of 50,000 clients after its first start after the
// update), where the work reads through a cache of a few megabytes. Measured against a normal open of
// the same file, in the same run.
TEST(DatabaseFile, TheOpensWorkOnTheKeysHoldsNoneOfTheFilesPages) {
    struct Case {
        const char* label;
        std::function<void(const QString& file)> leave;
    };
    const Case cases[] = {
        {"the first start after an update",
         [](const QString& file) { asThePreviousReleaseLeftIt(file, {}, {}, {}); }},
        {"bookkeeping another tool touched",
         [](const QString& file) {
             SqliteTool tool(file);
             ASSERT_EQ(tool.exec("DROP TRIGGER expediente_marca_upd"), SQLITE_OK) << sqlite3_errmsg(tool.db);
         }},
        {"another program's import",
         [](const QString& file) {
             SqliteTool tool(file);
             ASSERT_EQ(
                 tool.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO cedula (cedulaid, fechadevolucion, jusgado, retirado) SELECT "
                           "100000 + i, date('2026-01-01', '+' || (i % 300) || ' days'), 'Laboral ' || "
                           "(i % 5), 0 FROM n"),
                 SQLITE_OK)
                 << sqlite3_errmsg(tool.db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("quarnel.db"));
        {
            data::DataEnvironment firm;
            ASSERT_TRUE(firm.open(file).ok());
            ASSERT_TRUE(firm.execute(QStringLiteral("BEGIN")).ok());
            ASSERT_TRUE(
                firm.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                            "WHERE i < 4000) INSERT INTO expediente (autoexpediente, "
                                            "descripcion, APELLNOM, jusgado, fechainicio) SELECT i, 'Pérez ' "
                                            "|| i || ' c/ Gómez s/ daños y perjuicios', 'PÉREZ ' || i, "
                                            "'Civil ' || (i % 9), date('2020-01-01', '+' || (i % 1500) || "
                                            "' days') FROM n"))
                    .ok());
            ASSERT_TRUE(firm.execute(QStringLiteral(
                                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < 15000) INSERT INTO cedula (cedulaid, fechadevolucion, "
                                         "jusgado, retirado, notas) SELECT i, date('2025-01-01', '+' || (i "
                                         "% 700) || ' days'), 'Civil ' || (i % 9), 0, 'Notificada en el "
                                         "domicilio ' || i FROM n"))
                            .ok());
            ASSERT_TRUE(firm.execute(QStringLiteral("COMMIT")).ok());
        }
        c.leave(file);
        const double size = double(QFileInfo(file).size());
        double afterTheWork = 0, afterANormalOpen = 0;
        {
            data::Connection opened;
            ASSERT_TRUE(opened.open(file, data::OpenMode::ExistingOnly).ok());
            opened.waitForBackgroundWork();
            afterTheWork = filePagesMapped(file);
            ASSERT_GE(afterTheWork, 0);
            ASSERT_TRUE(data::keys::look(opened.handle()).sound) << "the open did the work";
        }
        {
            data::Connection opened;
            ASSERT_TRUE(opened.open(file, data::OpenMode::ExistingOnly).ok());
            afterANormalOpen = filePagesMapped(file);
        }
        EXPECT_LE(afterTheWork, afterANormalOpen + size / 50)
            << "after its work the open holds " << afterTheWork / 1e6
            << " MB of the file's pages, a normal open " << afterANormalOpen / 1e6 << " MB, of a file of "
            << size / 1e6 << " MB";
    }
}
