// The bookkeeping of the key tables: the rows another program writes are noted by triggers of the
// file and keyed again at the next start, which reads nothing else when the bookkeeping stands; the
// program's own writes leave nothing to do; and a large title index is built beside the program,
// the titles written meanwhile included, while the title search reads the titles.

#include "TestDb.h"

#include "data/Connection.h"
#include "data/KeyTables.h"
#include "data/SearchKeys.h"
#include "data/SpanishText.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A plain connection to the file, as any SQLite tool makes it (none of the program's functions).
struct Tool {
    sqlite3* db = nullptr;
    explicit Tool(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~Tool() { sqlite3_close(db); }
    int exec(const QString& sql) { return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }
    qint64 value(const QString& sql) {
        sqlite3_stmt* st = nullptr;
        qint64 v = -1;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    }
};

// The case files a search for any part of the title finds, as the main window writes it, and
// whether the search read the title index.
struct Found {
    QList<qint64> ids;
    bool byIndex = false;
};

Found titled(data::Connection& c, const QString& text) {
    const QString search =
        QStringLiteral("select * from expediente where descripcion like ? escape '\\' order by jusgado, fechainicio");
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
    exec("insert into cedula (cedulaid, fechadevolucion, jusgado, retirado) values (9, '2026-12-20', 'Civil 1', "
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
        Tool tool(path());
        ASSERT_EQ(tool.exec("UPDATE expediente SET descripcion = 'Núñez c/ Fisco s/ cobro' WHERE autoexpediente = 5;"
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

// An import by another program (more rows than are keyed one by one): the next start makes the
// keys of those tables again whole, and a large title index is built beside the program.
TEST_F(FreshDatabase, AnImportByAnotherProgramIsKeyedWholeAtTheNextStart) {
    fillCases(*this, 20);
    env.Connection1().close();
    {
        Tool tool(path());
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
        Tool tool(path());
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
    // A builder stopped after its read leaves the file as it was.
    {
        Tool builder(path());
        ASSERT_EQ(data::spanish::registerOn(builder.db), SQLITE_OK);
        ASSERT_EQ(data::keys::registerFunctions(builder.db), SQLITE_OK);
        bool read = false;
        ASSERT_EQ(data::keys::buildTitleIndexes(builder.db, [&] { return read; }, [&] { read = true; }),
                  SQLITE_OK);
        EXPECT_TRUE(read);
        EXPECT_EQ(builder.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos%'"), 0);
        EXPECT_EQ(data::keys::look(c.handle()).titleIndexesToBuild.size(), 1);
    }
    // A builder that finds the disk full leaves the file as it was, and the firm works on.
    {
        Tool builder(path());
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
    Tool builder(path());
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
    EXPECT_EQ(titled(c, QStringLiteral("daños 5")).ids, (QList<qint64>{50, 51, 52, 53, 54, 55, 56, 57, 58, 59}));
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
        ASSERT_EQ(sqlite3_exec(c.handle(),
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
    Tool tool(path);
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
