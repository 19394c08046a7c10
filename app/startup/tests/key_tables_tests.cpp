// The key tables behind the court rounds and the title search, as a firm meets them: the file is
// changed with the stock sqlite3 program (a key row removed, a key table dropped, rows written by
// another program, a schema version set back), then `torvane --check` is read and the program is
// started again, and the rows of the due listings and of the title search are read back.

#include "host/tests/ChildProgram.h"
#include "startup/StartProgress.h"
#include "startup/Startup.h"

#include "../../testsupport/UserHand.h"

#include "casefolder/CaseFolderQueries.h"
#include "context/Context.h"
#include "data/Connection.h"
#include "data/DataEnvironment.h"
#include "data/KeyTables.h"
#include "data/Schema.h"
#include "data/SearchKeys.h"
#include "data/SpanishText.h"
#include "data/WorkClaim.h"
#include "data/tests/FullDisk.h"
#include "data/tests/SqliteTool.h"
#include "host/Services.h"
#include "host/tests/MarkupBait.h"
#include "host/tests/ShownMessages.h"
#include "host/tests/TestTime.h"
#include "listings/ListingQueries.h"
#include "listings/ListingsMenu.h"
#include "mainwindow/DueDateAlerts.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tuple>

namespace {

using app::listings::Round;
using app::listings::RoundScope;

const QDate kToday = QDate::currentDate();

// A firm with two courts of department 1, three cédulas due in the coming days (numbers 501, 502,
// 503, in "Civil 1") and one overdue (504), and two case files with their titles.
struct Firm : ::testing::Test {
    QTemporaryDir dir;
    QString folder() const { return dir.filePath(QStringLiteral("datos")); }
    QString database() const { return dir.filePath(QStringLiteral("datos/quarnel.db")); }
    QString passwordFile() const { return dir.filePath(QStringLiteral("clave")); }

    void SetUp() override {
        QFile pw(passwordFile());
        ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
        pw.write("secreta");
        pw.close();
        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        const auto exec = [&](const QString& sql, const QVariantList& params = {}) {
            const auto r = env.execute(sql, params);
            ASSERT_TRUE(r.ok()) << r.message().toStdString();
        };
        exec("insert into deptojudi (departamento) values ('Azul')");
        exec("insert into clientes (inscrip, apellido, nombre) values ('100', 'Gómez', 'Ana')");
        exec("insert into jusgado (juzgado, deptoid) values ('Civil 1', 1), ('Civil 2', 1)");
        exec("insert into expediente (APELLNOM, descripcion, jusgado, iddepto) values ('Pérez Ana', "
             "'Pérez c/ Gómez s/ daños', 'Civil 1', 1), ('Ruiz Luis', 'Ruiz c/ Estado s/ cobro', 'Civil 2', "
             "1)");
        for (int n : {501, 502, 503})
            exec("insert into cedula (cedulaid, fechadevolucion, expediente, jusgado, iddepto, retirado) "
                 "values (?, ?, 1, 'Civil 1', 1, 0)",
                 {n, kToday.addDays(n - 499)});
        exec("insert into cedula (cedulaid, fechadevolucion, expediente, jusgado, iddepto, retirado) values "
             "(504, ?, 2, 'Civil 2', 1, 0)",
             {kToday.addDays(-3)});
    }

    bool started(data::DataEnvironment& env) {
        app::StartOptions o;
        o.dataDir = folder();
        o.adminPasswordFile = passwordFile();
        const app::StartResult r = app::start(env, o, {});
        EXPECT_EQ(r.exitCode, int(app::StartOk)) << r.message.toStdString();
        return r.exitCode == app::StartOk;
    }

    // The stock sqlite3 program run on the firm's file: its exit code and what it wrote to stderr.
    // With `triggersOff`, the shell writes with the file's triggers off (.dbconfig enable_trigger off).
    std::pair<int, QString> shell(const QString& sql, bool triggersOff = false) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (program.isEmpty()) return {-1, QStringLiteral("the sqlite3 program is not installed")};
        QProcess p;
        QStringList arguments{QStringLiteral("-bail")};
        if (triggersOff)
            arguments << QStringLiteral("-cmd") << QStringLiteral(".dbconfig enable_trigger off");
        p.start(program, arguments << database() << sql);
        if (!testtime::ended(p)) return {-1, QStringLiteral("sqlite3 did not end")};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

    // torvane --check: its exit code and all it wrote.
    std::pair<int, QString> check() {
        QProcess p;
        p.start(QStringLiteral(TORVANE_BINARY),
                {QStringLiteral("--data-dir"), folder(), QStringLiteral("--check")});
        if (!testtime::ended(p)) return {-1, QStringLiteral("torvane --check did not end")};
        return {p.exitCode(),
                QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError())};
    }
};

// The cédula numbers a court round lists, in the order it lists them.
QList<qint64> cedulasOf(data::DataEnvironment& env, Round round, const RoundScope& scope) {
    QList<qint64> out;
    for (const auto& q : app::listings::courtRound(round, scope, kToday)) {
        if (q.recordset != QLatin1String("rsceddula")) continue;
        data::Recordset* rs = env.recordset(q.recordset);
        const auto r = data::ReopenRecordset(*rs, q.sql, q.params);
        EXPECT_TRUE(r.ok()) << r.message().toStdString();
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            out << rs->value("cedulaid").toLongLong();
        rs->close();
    }
    return out;
}

RoundScope everyCourt() {
    return {};
}
RoundScope department1() {
    RoundScope s;
    s.way = RoundScope::Way::Department;
    s.department = 1;
    return s;
}
RoundScope civil1() {
    RoundScope s;
    s.way = RoundScope::Way::OneCourt;
    s.court = QStringLiteral("Civil 1");
    return s;
}

// The case files a search for any part of the title finds, as the main window searches them.
QList<qint64> casesTitled(data::DataEnvironment& env, const QString& text) {
    QList<qint64> out;
    data::Recordset& rs = env.rsexpediente();
    const auto r =
        data::ReopenRecordset(rs, QStringLiteral("select * from expediente where descripcion like ?"),
                              {QLatin1Char('%') + text + QLatin1Char('%')});
    EXPECT_TRUE(r.ok()) << r.message().toStdString();
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        out << rs.value("autoexpediente").toLongLong();
    rs.close();
    return out;
}

// The client numbers a search by surname finds, as the clients window searches them.
QStringList clientsNamed(data::DataEnvironment& env, const QString& surname) {
    QStringList out;
    data::Recordset& rs = env.rsCommand1();
    const auto r = data::ReopenRecordset(rs, QStringLiteral("select * from clientes where apellido like ?"),
                                         {surname + QLatin1Char('%')});
    EXPECT_TRUE(r.ok()) << r.message().toStdString();
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        out << rs.value("inscrip").toString();
    rs.close();
    return out;
}

// The firm's file as it stands, read and written as any SQLite tool does, with the program's text
// functions for the search: what a search for part of a title finds there, and whether the title
// index answered it.
struct FileAsItStands : SqliteTool {
    explicit FileAsItStands(const QString& path) : SqliteTool(path) {
        data::spanish::registerOn(db);
        data::keys::registerFunctions(db);
        sqlite3_busy_timeout(db, 20000);
    }
    struct Found {
        qint64 rows = 0;
        bool byIndex = false;
    };
    Found titled(const QString& text) {
        const data::BoundStatement s =
            data::withSpanishRules(QStringLiteral("select * from expediente where descripcion like ?"),
                                   {QLatin1Char('%') + text + QLatin1Char('%')}, db);
        Found f;
        f.byIndex = s.sql.contains(QStringLiteral("expediente_trigramas"));
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, s.sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return {-1, false};
        for (int i = 0; i < s.params.size(); ++i)
            data::bindValue(st, i + 1, s.params[i]);
        while (sqlite3_step(st) == SQLITE_ROW)
            ++f.rows;
        sqlite3_finalize(st);
        return f;
    }
    // Whether the title index in place holds the grams of every title, each once, and nothing else,
    // read independently of the program's own comparison.
    bool titleIndexWhole() {
        return value("SELECT count(*) FROM expediente_trigramas") ==
                   value("SELECT count(*) FROM (SELECT DISTINCT g.value, t.rowid FROM expediente t, "
                         "es_trigramas(t.descripcion) g)") &&
               value("SELECT count(*) FROM (SELECT DISTINCT g.value, t.rowid FROM expediente t, "
                     "es_trigramas(t.descripcion) g WHERE NOT EXISTS (SELECT 1 FROM expediente_trigramas x "
                     "WHERE "
                     "x.trigrama = g.value AND x.id = t.rowid))") == 0;
    }
    // The key tables made again as a start or an upgrade makes them: a large firm's title index is
    // left to be built.
    int leaveTheTitleIndexToBeBuilt() {
        if (int rc = exec(QStringLiteral("BEGIN IMMEDIATE")); rc != SQLITE_OK) return rc;
        data::keys::KeyState state = data::keys::compare(db);
        if (!state.staleTables.contains(QStringLiteral("expediente_claves")))
            state.staleTables << QStringLiteral("expediente_trigramas");
        const int rc = data::keys::rebuild(db, state);
        exec(rc == SQLITE_OK ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        return rc;
    }
};

// Case files another program writes: `count` titles from number `from` on, the first `munoz` of them
// a "Muñoz" title.
QString titlesWrittenElsewhere(int from, int count, int munoz) {
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
               "INSERT INTO expediente (APELLNOM, descripcion, jusgado, iddepto) SELECT 'Parte ' || i, "
               "CASE WHEN i < %3 THEN 'Muñoz Ana c/ Banco del Sur s/ cobro ejecutivo ' ELSE 'Pérez Luis "
               "c/ Gómez Eva s/ daños y perjuicios ' END || i, 'Civil 1', 1 FROM n")
        .arg(from)
        .arg(from + count - 1)
        .arg(from + munoz);
}

constexpr int kMunoz = 3501;

} // namespace

// Each change another program can make to the file: the stock shell makes it (and is not refused
// for want of a function of the program's), `torvane --check` names what is out of step that
// nothing noted without calling the file ready, or counts what the file's triggers noted as waiting
// for the start's keys and calls the file ready, and the next start lists every cédula its dates and
// court call for.
TEST_F(Firm, WhatAnotherProgramChangesIsToldByTheCheckAndMendedAtTheNextStart) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed (scripts/setup installs it)";
    const QString soon = kToday.addDays(5).toString(Qt::ISODate);
    const QString past = kToday.addDays(-10).toString(Qt::ISODate);
    const QString newNotice =
        QStringLiteral(
            "INSERT INTO cedula (cedulaid, fechadevolucion, expediente, jusgado, iddepto, retirado) "
            "VALUES (505, '%1', 1, 'Civil 1', 1, 0)")
            .arg(soon);
    // What the next start lists: "A Vencer" and "Vencido" of every court, of department 1 and of
    // the court Civil 1; the case files a part of a title finds; the clients a surname finds.
    struct Listed {
        QList<qint64> due{501, 502, 503}, overdue{504}, civil1Due{501, 502, 503}, civil1Overdue{};
        QString title = QStringLiteral("gómez s/ dañ");
        QList<qint64> titled{1};
        QString surname = QStringLiteral("gómez");
        QStringList clients{QStringLiteral("100")};
    };
    const Listed asBefore;
    const auto with = [&](auto change) {
        Listed l = asBefore;
        change(l);
        return l;
    };
    struct Case {
        const char* what;
        QString sql;
        bool triggersOff;
        const char* told; // what the check names
        Listed listed;
        bool waits = false; // the file's triggers noted it: the start keys it, no damage
    } const cases[] = {
        {"a key row deleted", QStringLiteral("DELETE FROM cedula_claves WHERE id = 2"), false, "(en cedula)",
         asBefore, true},
        {"a key row deleted with the triggers off", QStringLiteral("DELETE FROM cedula_claves WHERE id = 2"),
         true, "cedula_claves", asBefore},
        {"a key table dropped", QStringLiteral("DROP TABLE cedula_claves"), false, "cedula_claves", asBefore},
        {"a key row's copied date changed",
         QStringLiteral("UPDATE cedula_claves SET fechadevolucion = '%1' WHERE id = 2").arg(past), false,
         "(en cedula)", asBefore, true},
        {"a key row's copied date changed with the triggers off",
         QStringLiteral("UPDATE cedula_claves SET fechadevolucion = '%1' WHERE id = 2").arg(past), true,
         "cedula_claves", asBefore},
        {"a cédula added by another program", newNotice, false, "(en cedula)", with([](Listed& l) {
             l.due << 505;
             l.civil1Due << 505;
         }),
         true},
        {"a cédula added with the triggers off", newNotice, true, "cedula_claves", with([](Listed& l) {
             l.due << 505;
             l.civil1Due << 505;
         })},
        {"a date changed by another program",
         QStringLiteral("UPDATE cedula SET fechadevolucion = '%1' WHERE cedulaid = 502").arg(past), false,
         "(en cedula)", with([](Listed& l) {
             l.due = l.civil1Due = {501, 503};
             l.overdue = {502, 504};
             l.civil1Overdue = {502};
         }),
         true},
        {"a court changed by another program",
         QStringLiteral("UPDATE cedula SET jusgado = 'Civil 2' WHERE cedulaid = 502"), false, "(en cedula)",
         with([](Listed& l) {
             l.due = {501, 503, 502};
             l.civil1Due = {501, 503};
         }),
         true},
        {"a cédula deleted by another program", QStringLiteral("DELETE FROM cedula WHERE cedulaid = 502"),
         false, "(en cedula)", with([](Listed& l) {
             l.due = l.civil1Due = {501, 503};
         }),
         true},
        {"a key row's sort key set to x'00'",
         QStringLiteral("UPDATE cedula_claves SET jusgado_orden = x'00' WHERE id = 2"), false, "(en cedula)",
         asBefore, true},
        {"a key row's sort key set to x'00' with the triggers off",
         QStringLiteral("UPDATE cedula_claves SET jusgado_orden = x'00' WHERE id = 2"), true, "cedula_claves",
         asBefore},
        {"a title key changed", QStringLiteral("UPDATE expediente_claves SET descripcion = 'x' WHERE id = 1"),
         false, "(en expediente)", asBefore, true},
        {"a title key changed with the triggers off",
         QStringLiteral("UPDATE expediente_claves SET descripcion = 'x' WHERE id = 1"), true,
         "expediente_claves", asBefore},
        {"title index rows deleted with the triggers off",
         QStringLiteral("DELETE FROM expediente_trigramas WHERE id = 1"), true, "expediente_trigramas",
         asBefore},
        {"the gram counts emptied", QStringLiteral("DELETE FROM expediente_trigramas_filas"), false,
         "expediente_trigramas", asBefore},
        {"a case file replaced (INSERT OR REPLACE)",
         QStringLiteral(
             "INSERT OR REPLACE INTO expediente (autoexpediente, APELLNOM, descripcion, jusgado, iddepto) "
             "VALUES (1, 'Pérez Ana', 'Muñoz c/ Provincia s/ amparo', 'Civil 1', 1)"),
         false, "(en expediente)", with([](Listed& l) { l.title = QStringLiteral("c/ provincia s/ amp"); }),
         true},
        {"a client number replaced (INSERT OR REPLACE)",
         QStringLiteral(
             "INSERT OR REPLACE INTO clientes (inscrip, apellido, nombre) VALUES ('100', 'Núñez', 'Eva')"),
         false, "(en clientes)", with([](Listed& l) { l.surname = QStringLiteral("núñez"); }), true},
        {"the rule of a case file's notices dropped", QStringLiteral("DROP TRIGGER expediente_cascade"),
         false, "expediente_cascade", asBefore},
        {"a rule of the yes/no values dropped", QStringLiteral("DROP TRIGGER yn_ins_cedula_retirado"), false,
         "yn_ins_cedula_retirado", asBefore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.remove();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        SetUp();
        const auto [shellExit, shellError] = shell(c.sql, c.triggersOff);
        ASSERT_EQ(shellExit, 0) << shellError.toStdString();
        const auto [checkExit, told] = check();
        EXPECT_TRUE(told.contains(QLatin1String(c.told))) << told.toStdString();
        if (c.waits) {
            // What the file's triggers noted waits for the start's keys, as designed: the check
            // says so and calls the file ready (its own start keys it).
            EXPECT_EQ(checkExit, 0) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("no es un daño"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("está lista"))) << told.toStdString();
        } else {
            EXPECT_EQ(checkExit, int(app::StartDamagedDatabase)) << told.toStdString();
            EXPECT_FALSE(told.contains(QStringLiteral("está lista"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("el próximo inicio"))) << told.toStdString();
        }

        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        const Listed& l = c.listed;
        EXPECT_EQ(cedulasOf(env, Round::Due, everyCourt()), l.due);
        EXPECT_EQ(cedulasOf(env, Round::Due, department1()), l.due);
        EXPECT_EQ(cedulasOf(env, Round::Due, civil1()), l.civil1Due);
        EXPECT_EQ(cedulasOf(env, Round::Overdue, everyCourt()), l.overdue);
        EXPECT_EQ(cedulasOf(env, Round::Overdue, department1()), l.overdue);
        EXPECT_EQ(cedulasOf(env, Round::Overdue, civil1()), l.civil1Overdue);
        EXPECT_EQ(casesTitled(env, l.title), l.titled);
        EXPECT_EQ(clientsNamed(env, l.surname), l.clients);
        // The rules are back: a yes/no written as 1 is stored as -1, a case file takes its notices.
        ASSERT_TRUE(env.execute("update cedula set retirado = 1 where cedulaid = 501").ok());
        QVariant stored;
        ASSERT_TRUE(env.queryValue("select retirado from cedula where cedulaid = 501", {}, &stored).ok());
        EXPECT_EQ(stored.toInt(), -1);
        ASSERT_TRUE(env.execute("update cedula set retirado = 0 where cedulaid = 501").ok());
        env.Connection1().close();
        const auto [again, toldAgain] = check();
        EXPECT_EQ(again, 0) << toldAgain.toStdString();
        EXPECT_TRUE(toldAgain.contains(QStringLiteral("está lista"))) << toldAgain.toStdString();
    }
}

// A copy that drifts from its row while the program runs never puts a cédula in a listing its own
// date leaves it out of: the row's date has the last word.
TEST_F(Firm, ACopiedDateNeverDecidesAListingAlone) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    data::DataEnvironment env;
    ASSERT_TRUE(started(env));
    const auto [exitCode, error] =
        shell(QStringLiteral("UPDATE cedula_claves SET fechadevolucion = '2000-01-01' WHERE id = 2"));
    ASSERT_EQ(exitCode, 0) << error.toStdString();
    EXPECT_FALSE(cedulasOf(env, Round::Overdue, everyCourt()).contains(502));
    EXPECT_FALSE(cedulasOf(env, Round::Overdue, department1()).contains(502));
}

// What another program writes while the program runs (a notice, a date, a title) is in the court
// rounds and the title search as soon as the program keys it, which the round and the search ask
// for before they read: no restart is needed.
TEST_F(Firm, WhatAnotherProgramWritesWhileTheProgramRunsIsListed) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    data::DataEnvironment env;
    ASSERT_TRUE(started(env));
    const auto [exitCode, error] =
        shell(QStringLiteral(
                  "INSERT INTO cedula (cedulaid, fechadevolucion, expediente, jusgado, iddepto, retirado) "
                  "VALUES (505, '%1', 1, 'Civil 1', 1, 0); UPDATE cedula SET fechadevolucion = '%2' WHERE "
                  "cedulaid = 502; INSERT INTO expediente (APELLNOM, descripcion, jusgado, iddepto) VALUES "
                  "('Núñez Eva', 'Núñez c/ Fisco s/ amparo', 'Civil 2', 1)")
                  .arg(kToday.addDays(4).toString(Qt::ISODate), kToday.addDays(-5).toString(Qt::ISODate)));
    ASSERT_EQ(exitCode, 0) << error.toStdString();
    ASSERT_TRUE(env.Connection1().keyRowsWrittenElsewhere().ok());
    EXPECT_EQ(cedulasOf(env, Round::Due, everyCourt()), (QList<qint64>{501, 503, 505}));
    EXPECT_EQ(cedulasOf(env, Round::Due, civil1()), (QList<qint64>{501, 503, 505}));
    EXPECT_EQ(cedulasOf(env, Round::Overdue, department1()), (QList<qint64>{502, 504}));
    EXPECT_EQ(casesTitled(env, QStringLiteral("c/ fisco s/")), QList<qint64>{3});
    QVariant waiting;
    ASSERT_TRUE(env.queryValue("select count(*) from claves_pendientes", {}, &waiting).ok());
    EXPECT_EQ(waiting.toInt(), 0);
}

// A replace by another program (INSERT OR REPLACE on a case file's number or a client's number)
// removes the rows in its way without their delete triggers: the file notes them before the write,
// and the next start keys them as it keys any row another program wrote, with no check run before.
TEST_F(Firm, WhatAReplaceRemovesIsKeyedAtTheNextStartWithoutACheck) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    const auto [exitCode, error] = shell(QStringLiteral(
        "INSERT OR REPLACE INTO expediente (autoexpediente, APELLNOM, descripcion, jusgado, iddepto) "
        "VALUES (1, 'Pérez Ana', 'Muñoz c/ Provincia s/ amparo', 'Civil 1', 1); INSERT OR REPLACE "
        "INTO clientes (inscrip, apellido, nombre) VALUES ('100', 'Núñez', 'Eva'); UPDATE OR REPLACE "
        "expediente SET autoexpediente = 2 WHERE autoexpediente = 1"));
    ASSERT_EQ(exitCode, 0) << error.toStdString();
    {
        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        EXPECT_EQ(casesTitled(env, QStringLiteral("c/ provincia s/ amp")), QList<qint64>{2});
        EXPECT_EQ(casesTitled(env, QStringLiteral("gómez s/ dañ")), QList<qint64>{});
        EXPECT_EQ(casesTitled(env, QStringLiteral("estado s/ cob")), QList<qint64>{});
        EXPECT_EQ(clientsNamed(env, QStringLiteral("núñez")), QStringList{QStringLiteral("100")});
        EXPECT_EQ(clientsNamed(env, QStringLiteral("gómez")), QStringList{});
    }
    const auto [checkExit, told] = check();
    EXPECT_EQ(checkExit, 0) << "what the replaces removed was not keyed: " << told.toStdString();
}

// Another program drops a marking trigger while a large title index is being built, and writes a
// notice meanwhile, which nothing notes: the builder puts back its own triggers only, so the next
// start finds the one dropped, compares every key table and lists the notice.
TEST_F(Firm, ATriggerDroppedWhileTheIndexIsBuiltIsLeftForTheStartToCompare) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    FileAsItStands file(database());
    ASSERT_EQ(file.exec(titlesWrittenElsewhere(10, 12000, 100)), SQLITE_OK) << sqlite3_errmsg(file.db);
    ASSERT_EQ(file.leaveTheTitleIndexToBeBuilt(), SQLITE_OK) << sqlite3_errmsg(file.db);
    const QString due = kToday.addDays(4).toString(Qt::ISODate);
    ASSERT_EQ(data::keys::buildTitleIndexes(
                  file.db, {},
                  [&] {
                      const auto [exitCode, error] =
                          shell(QStringLiteral("DROP TRIGGER cedula_marca_ins; INSERT INTO cedula (cedulaid, "
                                               "fechadevolucion, expediente, jusgado, iddepto, retirado) "
                                               "VALUES (505, '%1', 1, 'Civil 1', 1, 0)")
                                    .arg(due));
                      EXPECT_EQ(exitCode, 0) << error.toStdString();
                  }),
              SQLITE_OK)
        << sqlite3_errmsg(file.db);
    EXPECT_TRUE(data::keys::look(file.db).titleIndexesToBuild.isEmpty());
    EXPECT_FALSE(data::keys::look(file.db).sound) << "the builder put back a trigger it did not drop";
    const auto [checkExit, told] = check();
    EXPECT_EQ(checkExit, int(app::StartDamagedDatabase)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("cedula_marca_ins"))) << told.toStdString();
    data::DataEnvironment env;
    ASSERT_TRUE(started(env));
    EXPECT_EQ(cedulasOf(env, Round::Due, everyCourt()), (QList<qint64>{501, 502, 503, 505}));
    EXPECT_EQ(cedulasOf(env, Round::Due, civil1()), (QList<qint64>{501, 502, 503, 505}));
    env.Connection1().close();
    const auto [again, toldAgain] = check();
    EXPECT_EQ(again, 0) << toldAgain.toStdString();
}

// Objects that another tool left under the names of the bookkeeping: a view or an index where the
// program keeps a table, a view where it keeps an index. The program starts, removes them (they hold
// no rows) and lists every notice; a table with rows at one of those names is told in Spanish, by
// name, and the file is left as it was.
TEST_F(Firm, ObjectsAtTheBookkeepingsNamesDoNotKeepTheProgramFromStarting) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    const struct {
        const char* what;
        const char* sql;
    } cases[] = {
        {"a view named claves_pendientes with its columns",
         "DROP TABLE claves_pendientes; CREATE VIEW claves_pendientes AS SELECT 1 AS n, 'x' AS tabla, 2 AS "
         "id, 3 AS "
         "trigrama, 4 AS antes"},
        {"a view named claves_pendientes",
         "DROP TABLE claves_pendientes; CREATE VIEW claves_pendientes AS SELECT 1 AS n"},
        {"an index named claves_pendientes",
         "DROP TABLE claves_pendientes; CREATE INDEX claves_pendientes ON cedula(cedulaid)"},
        {"a view named like a key table",
         "DROP TABLE cedula_claves; CREATE VIEW cedula_claves AS SELECT 1 AS id"},
        {"a view named like the title index", "DROP TABLE expediente_trigramas; CREATE VIEW "
                                              "expediente_trigramas AS SELECT 1 AS trigrama, 1 AS id"},
        {"a view named like a builder's table",
         "CREATE VIEW expediente_trigramas_nuevos AS SELECT 1 AS trigrama"},
        {"a view named like the table of claims", "CREATE VIEW claves_obra AS SELECT 1 AS obra"},
        {"a view named like a key table's index",
         "DROP INDEX ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid; CREATE VIEW "
         "ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid AS SELECT 1 AS x"},
        {"an index of another table named like a key table's index",
         "DROP INDEX ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid; CREATE INDEX "
         "ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid ON cedula(fechadevolucion)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.remove();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        SetUp();
        const auto [shellExit, shellError] = shell(QString::fromUtf8(c.sql));
        ASSERT_EQ(shellExit, 0) << shellError.toStdString();
        {
            data::DataEnvironment env;
            ASSERT_TRUE(started(env));
            env.Connection1().waitForBackgroundWork();
            EXPECT_EQ(cedulasOf(env, Round::Due, everyCourt()), (QList<qint64>{501, 502, 503}));
            EXPECT_EQ(cedulasOf(env, Round::Due, civil1()), (QList<qint64>{501, 502, 503}));
            EXPECT_EQ(casesTitled(env, QStringLiteral("gómez s/ dañ")), QList<qint64>{1});
            // What the program writes is keyed and noted as before.
            ASSERT_TRUE(env.execute("update cedula set fechadevolucion = ? where cedulaid = 501",
                                    {kToday.addDays(-1)})
                            .ok());
            EXPECT_EQ(cedulasOf(env, Round::Due, everyCourt()), (QList<qint64>{502, 503}));
        }
        const auto [checkExit, told] = check();
        EXPECT_EQ(checkExit, 0) << told.toStdString();
    }
    // A table of rows under one of the names the program gives an index (a listing's, a search key's,
    // the unreadable dates'): `torvane --check` names it as the start does, and promises no mend the
    // start then refuses; the start refuses the file in the same words; both leave it alone.
    for (const char* index : {"ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid",
                              "ix_clientes_claves_apellido", "ix_cedula_claves_fechadevolucion_ilegible"}) {
        SCOPED_TRACE(index);
        const QString name = QString::fromLatin1(index);
        dir.remove();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        SetUp();
        const auto [shellExit, shellError] =
            shell(QStringLiteral("DROP INDEX %1; CREATE TABLE %1 (nota TEXT); INSERT INTO %1 VALUES ('de la "
                                 "firma')")
                      .arg(name));
        ASSERT_EQ(shellExit, 0) << shellError.toStdString();
        const auto [checkExit, told] = check();
        EXPECT_EQ(checkExit, int(app::StartBadDatabase))
            << "the check ends otherwise than the start it announces: " << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("lo corrige solo")))
            << "the check promises a mend the next start refuses: " << told.toStdString();
        EXPECT_TRUE(told.contains(name) && told.contains(QStringLiteral("una tabla que no es del programa")))
            << "the check does not name the table in the way: " << told.toStdString();
        data::DataEnvironment env;
        app::StartOptions o;
        o.dataDir = folder();
        const app::StartResult r = app::start(env, o, {});
        EXPECT_EQ(r.exitCode, int(app::StartBadDatabase));
        EXPECT_TRUE(r.message.contains(name)) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("Cámbiele el nombre"))) << r.message.toStdString();
        EXPECT_TRUE(told.contains(data::keys::namesInTheWayText({name})))
            << "the check and the start say it in other words:\n"
            << told.toStdString() << "\n"
            << r.message.toStdString();
        env.Connection1().close();
        FileAsItStands file(database());
        EXPECT_EQ(file.value(QStringLiteral("SELECT count(*) FROM %1").arg(name)), 1);
        EXPECT_EQ(file.value("SELECT count(*) FROM claves_pendientes WHERE tabla = '*'"), 0)
            << "the check left the file a request for a comparison";
    }
}

// A notice another program writes while the program runs is in the court round the user prints
// from the listings menu, with no restart: the round keys what waits before it reads.
TEST_F(Firm, ACourtRoundPrintedFromTheMenuListsANoticeWrittenElsewhereMeanwhile) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    data::DataEnvironment env;
    ASSERT_TRUE(started(env));
    host::MessageBoxes::setScripted(true);
    QStringList shown;
    app::ListingsMenu::setShowSpy([&](const QString& layout) { shown << layout; });
    const auto noSpy = qScopeGuard([] { app::ListingsMenu::setShowSpy({}); });
    app::ListingsMenu form;
    const auto [exitCode, error] =
        shell(QStringLiteral(
                  "INSERT INTO cedula (cedulaid, fechadevolucion, expediente, jusgado, iddepto, retirado) "
                  "VALUES (505, '%1', 1, 'Civil 1', 1, 0)")
                  .arg(kToday.addDays(4).toString(Qt::ISODate)));
    ASSERT_EQ(exitCode, 0) << error.toStdString();
    for (const QString& court : {app::listings::kAllCourts, QStringLiteral("Civil 1")}) {
        app::context().JuzgadoListado = court;
        shown.clear();
        form.itemClick(QStringLiteral("jusgavence"));
        EXPECT_TRUE(shown.contains(QStringLiteral("Cedula"))) << qPrintable(court);
        QList<qint64> listed;
        data::Recordset& rs = env.rsceddula();
        for (int row = 0; row < rs.recordCount(); ++row)
            listed << rs.valueAt(row, "cedulaid").toLongLong();
        EXPECT_EQ(listed, (QList<qint64>{501, 502, 503, 505}))
            << "the court round did not key the cédula another program wrote while the program ran ("
            << qPrintable(court) << ")";
    }
}

// Case files written by another program are found by their titles from the next start; title key
// rows removed are made again.
TEST_F(Firm, TitlesWrittenOrDamagedOutsideAreFoundAfterTheNextStart) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    {
        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        EXPECT_EQ(casesTitled(env, QStringLiteral("gómez s/ dañ")), QList<qint64>{1});
    }
    const auto [exitCode, error] = shell(
        QStringLiteral("DELETE FROM expediente_trigramas WHERE id = 1; INSERT INTO expediente (APELLNOM, "
                       "descripcion, jusgado, iddepto) VALUES ('Núñez Eva', 'Núñez c/ Gómez s/ daños', "
                       "'Civil 2', 1)"));
    ASSERT_EQ(exitCode, 0) << error.toStdString();
    // The file's triggers noted both: they wait for the start's keys, no damage.
    const auto [checkExit, told] = check();
    EXPECT_EQ(checkExit, 0) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("2 registros que otro programa escribió (en expediente)")))
        << told.toStdString();
    data::DataEnvironment env;
    ASSERT_TRUE(started(env));
    EXPECT_EQ(casesTitled(env, QStringLiteral("gómez s/ dañ")), (QList<qint64>{1, 3}));
    EXPECT_EQ(casesTitled(env, QStringLiteral("NÚÑEZ C/")), QList<qint64>{3});
    // What the program itself writes keeps its keys.
    ASSERT_TRUE(
        env.execute("update expediente set descripcion = 'Otro título' where autoexpediente = 3").ok());
    EXPECT_EQ(casesTitled(env, QStringLiteral("gómez s/ dañ")), QList<qint64>{1});
    EXPECT_EQ(casesTitled(env, QStringLiteral("otro tít")), QList<qint64>{3});
    ASSERT_TRUE(env.execute("delete from expediente where autoexpediente = 3").ok());
    env.Connection1().close();
    const auto [after, toldAfter] = check();
    EXPECT_EQ(after, 0) << toldAfter.toStdString();
}

// Every step of the schema can run again on a file that already has it: a version set back by
// hand starts as before, with every cédula in its listings.
TEST_F(Firm, EveryStepRunsAgainOnAFileThatHasIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    for (int version = 1; version < data::schema::kSchemaVersion; ++version) {
        SCOPED_TRACE(version);
        const auto [exitCode, error] = shell(QStringLiteral("PRAGMA user_version = %1").arg(version));
        ASSERT_EQ(exitCode, 0) << error.toStdString();
        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        QVariant v;
        ASSERT_TRUE(env.queryValue("PRAGMA user_version", {}, &v).ok());
        EXPECT_EQ(v.toInt(), data::schema::kSchemaVersion);
        EXPECT_EQ(cedulasOf(env, Round::Due, everyCourt()), (QList<qint64>{501, 502, 503}));
        EXPECT_EQ(cedulasOf(env, Round::Due, civil1()), (QList<qint64>{501, 502, 503}));
        EXPECT_EQ(casesTitled(env, QStringLiteral("gómez s/ dañ")), QList<qint64>{1});
        env.Connection1().close();
        const auto [checkExit, told] = check();
        EXPECT_EQ(checkExit, 0) << told.toStdString();
    }
}

// A firm's file of the version before names two courts alike but for an accent, and keeps the keys
// that version made (a surname keyed with its accent). The notice of the names read as one is told
// by the first start that reaches the login, also after `torvane --check` and after a start killed
// before the login; once told, no start tells it again. The upgraded file's searches find the
// accented name typed without its accent.
TEST_F(Firm, AnOlderFilesNamesReadAsOneAreToldByTheFirstStartThatReachesTheLogin) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    const auto [exitCode, error] =
        shell(QStringLiteral("insert into jusgado (juzgado) values ('Cámara Federal'), ('Camara Federal');"
                             "update clientes_claves set apellido = 'gómez';"
                             "delete from claves_pendientes; PRAGMA user_version = 13;"));
    ASSERT_EQ(exitCode, 0) << error.toStdString();
    const QString named = QStringLiteral("juzgados (\"Cámara Federal\" y \"Camara Federal\")");
    const auto [checkExit, told] = check();
    EXPECT_EQ(checkExit, 0) << told.toStdString();
    EXPECT_TRUE(told.contains(named)) << told.toStdString();
    const auto notices = [&](bool show) {
        data::DataEnvironment env;
        app::StartOptions o;
        o.dataDir = folder();
        const app::StartResult r = app::start(env, o, {});
        EXPECT_EQ(r.exitCode, int(app::StartOk)) << r.message.toStdString();
        QVariant found;
        EXPECT_TRUE(
            env.queryValue(QStringLiteral("select group_concat(apellido) from clientes where apellido "
                                          "like ?"),
                           {QStringLiteral("gom%")}, &found)
                .ok());
        EXPECT_EQ(found.toString(), QStringLiteral("Gómez"));
        if (show) app::showStartNotices(env, r.notices);
        data::DataEnvironment::setCurrent(nullptr);
        return r.notices.join(QLatin1Char('|'));
    };
    EXPECT_TRUE(notices(false).contains(named)) << "a start killed before the login told nobody";
    host::MessageBoxes::clearShown();
    EXPECT_TRUE(notices(true).contains(named));
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.contains(named));
    EXPECT_FALSE(notices(false).contains(named)) << "told again after a start showed it";
}

// Another program stores two courts named alike, one name holding markup: the notice of the names
// read as one, which the start shows in a box before the login, shows them as the characters they
// are, and the picture the markup names is never read to draw them.
TEST_F(Firm, NamesAnotherProgramStoresAreShownAsTextInTheStartsNotice) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    markupbait::Bait bait;
    ASSERT_TRUE(bait.ready());
    const QString name = bait.text();
    const auto [exitCode, error] =
        shell(QStringLiteral("insert into jusgado (juzgado) values ('%1'), ('%2');")
                  .arg(QString(name).replace(u'\'', QStringLiteral("''")),
                       name.toUpper().replace(u'\'', QStringLiteral("''"))));
    ASSERT_EQ(exitCode, 0) << error.toStdString();
    data::DataEnvironment env;
    app::StartOptions o;
    o.dataDir = folder();
    const app::StartResult r = app::start(env, o, {});
    ASSERT_EQ(r.exitCode, int(app::StartOk)) << r.message.toStdString();
    ASSERT_TRUE(r.notices.join(u'\n').contains(name)) << r.notices.join(u'\n').toStdString();
    const markupbait::BoxLooker boxes(name);
    host::MessageBoxes::setScripted(false);
    {
        const testtime::ModalGuard guard;
        app::showStartNotices(env, r.notices);
    }
    host::MessageBoxes::setScripted(true);
    data::DataEnvironment::setCurrent(nullptr);
    EXPECT_EQ(boxes.looked(), r.notices.size()) << "the notice was not shown";
    EXPECT_FALSE(bait.pictureRead()) << "the court's name was drawn as markup: the picture it names was read";
}

namespace {

// A firm's file of the format before the key tables (schema 7), in the log mode the program keeps,
// holding `rows` (statements run on it as written).
void writeFormatSevenFile(const QString& path, const QString& rows) {
    sqlite3* db = nullptr;
    const auto closed = qScopeGuard([&db] { sqlite3_close(db); });
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(data::schema::createOrMigrate(db, 7).ok());
    ASSERT_EQ(sqlite3_exec(db, rows.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
}

} // namespace

// The waits of a start, as the user sees them: a firm's file of the previous version is being
// converted (a window says so at once, before anything is converted, and that this comes once), or
// rows another program wrote in a day are being keyed while another program still holds the file
// (the window comes once the wait passes half a second, and says the wait comes after such work,
// not once). Each wait lasts, held by another connection, until the window is on the screen; the bar
// goes only forward and ends full once the open has done its last statement, and the firm's rows
// come through.
TEST(Upgrade, TheStartsWaitsShowAWindowThatSaysWhatIsDone) {
    const QString newNotice = QStringLiteral("INSERT INTO cedula (cedulaid, fechadevolucion, jusgado, "
                                             "retirado) VALUES (8, '%1', 'Civil 1', 0)")
                                  .arg(kToday.addDays(3).toString(Qt::ISODate));
    const struct {
        const char* wait;
        bool converts;
        QString doing;      // what the window says first
        QString note;       // and under its bar
        QString notNote;    // what it does not say there
        QString stillAsWas; // read by the holder when the window comes: 1 while nothing is done
    } waits[] = {
        {"a conversion", true, QStringLiteral("Actualizando la base de datos"),
         QStringLiteral("una sola vez"), QStringLiteral("Otro programa"),
         QStringLiteral("SELECT user_version = 7 FROM pragma_user_version")},
        {"another program's day of work", false, QStringLiteral("Preparando las claves"),
         QStringLiteral("Otro programa agregó o cambió registros"), QStringLiteral("una sola vez"),
         QStringLiteral("SELECT count(*) = 0 FROM cedula_claves WHERE id IN (SELECT rowid FROM cedula WHERE "
                        "cedulaid = 8)")},
    };
    for (const auto& each : waits) {
        SCOPED_TRACE(each.wait);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("datos"));
        const QString path = folder + QStringLiteral("/quarnel.db");
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFormatSevenFile(
            path,
            QStringLiteral("INSERT INTO usuario (nombre, pasword) VALUES ('Jefeturaprima', 'x');"
                           "INSERT INTO expediente (descripcion, jusgado) VALUES ('Pérez c/ Gómez', "
                           "'Civil 1');"
                           "INSERT INTO cedula (cedulaid, fechadevolucion, jusgado, retirado) VALUES (7, "
                           "'%1', 'Civil 1', 0);")
                .arg(kToday.addDays(2).toString(Qt::ISODate)));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        if (!each.converts) {
            {
                data::Connection upgrade;
                ASSERT_TRUE(upgrade.open(path, data::OpenMode::ExistingOnly).ok());
            }
            SqliteTool another(path);
            ASSERT_EQ(another.exec(newNotice), SQLITE_OK) << sqlite3_errmsg(another.db);
        }
        {
            // Another tool's statistics, one of them misleading: the open gathers that table again.
            SqliteTool another(path);
            ASSERT_EQ(another.exec(QStringLiteral("ANALYZE; INSERT INTO sqlite_stat1 (tbl, idx, stat) "
                                                  "VALUES ('expediente', NULL, '1 unordered')")),
                      SQLITE_OK)
                << sqlite3_errmsg(another.db);
        }
        SqliteTool holder(path);
        ASSERT_EQ(holder.exec(QStringLiteral("BEGIN IMMEDIATE")), SQLITE_OK) << sqlite3_errmsg(holder.db);
        app::StartProgress progress;
        struct Seen {
            bool window = false, bar = false;
            QString doing, note;
            qint64 asWas = -1;
        } first;
        int lastDone = -1, lastTotal = -1, before = 0;
        bool backwards = false, held = true;
        qint64 misleadingWhenFull = -1;
        data::Connection::setOpenProgress([&](const QString& what, int done, int total) {
            backwards = backwards || done < before;
            before = done;
            lastDone = done;
            lastTotal = total;
            progress.report(what, done, total);
            if (total > 0 && done >= total && misleadingWhenFull < 0)
                misleadingWhenFull = holder.value(
                    QStringLiteral("SELECT count(*) FROM sqlite_stat1 WHERE stat LIKE '%unordered%'"));
            if (held) {
                // The first report: what is on the screen, then the file let go.
                held = false;
                first.window = progress.window() && progress.window()->isVisible();
                if (first.window) {
                    auto* bar = progress.window()->findChild<QProgressBar*>(QStringLiteral("barProgreso"));
                    first.bar = bar && bar->isVisible();
                    if (auto* label = progress.window()->findChild<QLabel*>(QStringLiteral("lblQueHace")))
                        first.doing = label->text();
                    if (auto* label = progress.window()->findChild<QLabel*>(QStringLiteral("lblEspere")))
                        first.note = label->text();
                }
                first.asWas = holder.value(each.stillAsWas);
                (void)holder.exec(QStringLiteral("COMMIT"));
            }
        });
        data::DataEnvironment env;
        app::StartOptions o;
        o.dataDir = folder;
        const app::StartResult r = app::start(env, o, {});
        data::Connection::setOpenProgress({});
        progress.finish();
        ASSERT_EQ(r.exitCode, int(app::StartOk)) << r.message.toStdString();
        EXPECT_TRUE(first.window) << "no window was shown";
        EXPECT_TRUE(first.bar);
        EXPECT_EQ(first.asWas, 1) << "the window came after the work it tells of";
        EXPECT_TRUE(first.doing.startsWith(each.doing)) << first.doing.toStdString();
        EXPECT_TRUE(first.note.contains(each.note)) << first.note.toStdString();
        EXPECT_FALSE(first.note.contains(each.notNote)) << first.note.toStdString();
        EXPECT_FALSE(backwards);
        EXPECT_GT(lastTotal, 0);
        EXPECT_EQ(lastDone, lastTotal);
        // The bar is full once the open's work is over, its last statement included: work done
        // after it leaves a full bar standing on the screen until the login.
        EXPECT_EQ(misleadingWhenFull, 0) << "the bar was full before the statistics were gathered";
        EXPECT_EQ(cedulasOf(env, Round::Due, everyCourt()),
                  (each.converts ? QList<qint64>{7} : QList<qint64>{7, 8}));
        EXPECT_EQ(casesTitled(env, QStringLiteral("gómez")), QList<qint64>{1});
    }
}

// While another program holds the file for seconds, the open's work stands waiting: the bar on the
// screen still moves, by at least a pixel, within every half second, so that the user sees the
// program is alive (and stays behind the real work by no more than it may run ahead of it). Told by
// the program's own steps, which a busy machine spaces out but never multiplies: the window is told
// of the work every 40 ms of its waiting, and the bar moves at the first telling after it stood for
// a quarter of a second; so it never stands through more tellings than a half second holds, and
// never stands at a telling that comes after a quarter of a second without a move.
TEST(Upgrade, TheBarMovesEveryHalfSecondWhileAnotherProgramHoldsTheFile) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("datos"));
    const QString path = folder + QStringLiteral("/quarnel.db");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFormatSevenFile(path,
                         QStringLiteral("INSERT INTO usuario (nombre, pasword) VALUES ('Jefeturaprima', "
                                        "'x'); INSERT INTO expediente (descripcion, jusgado) VALUES "
                                        "('Pérez c/ Gómez', 'Civil 1');"));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    SqliteTool holder(path);
    ASSERT_EQ(holder.exec(QStringLiteral("BEGIN IMMEDIATE")), SQLITE_OK) << sqlite3_errmsg(holder.db);
    app::StartProgress progress;
    // The tellings the file is held for: some seconds of the program's waiting.
    constexpr int kHeldTellings = 75;
    constexpr int kTellingMs = 40, kStandMs = 250;
    QElapsedTimer sinceMove;
    int tellings = 0, pixel = -1, barWidth = 0;
    int tellingsStood = 0, mostTellingsStood = 0;
    qint64 stoodAtAStillTelling = 0;
    data::Connection::setOpenProgress([&](const QString& what, int done, int total) {
        // How long the bar had stood when the program told the window: at least as long by the bar's
        // own clock, which started as it drew its last move, before this one did.
        const qint64 stood = sinceMove.isValid() ? sinceMove.elapsed() : 0;
        progress.report(what, done, total);
        auto* bar = progress.window()
                        ? progress.window()->findChild<QProgressBar*>(QStringLiteral("barProgreso"))
                        : nullptr;
        if (tellings >= kHeldTellings || !bar || !bar->isVisible() || bar->maximum() <= bar->minimum())
            return;
        barWidth = bar->contentsRect().width();
        const int now =
            int(qint64(bar->value() - bar->minimum()) * barWidth / (bar->maximum() - bar->minimum()));
        if (now != pixel) {
            pixel = now;
            tellingsStood = 0;
            sinceMove.start();
        } else {
            ++tellingsStood;
            mostTellingsStood = std::max(mostTellingsStood, tellingsStood);
            if (stood >= kStandMs + 10) stoodAtAStillTelling = std::max(stoodAtAStillTelling, stood);
        }
        if (++tellings == kHeldTellings) (void)holder.exec(QStringLiteral("COMMIT"));
    });
    data::DataEnvironment env;
    app::StartOptions o;
    o.dataDir = folder;
    const app::StartResult r = app::start(env, o, {});
    data::Connection::setOpenProgress({});
    progress.finish();
    const bool held = tellings < kHeldTellings;
    if (held) (void)holder.exec(QStringLiteral("COMMIT"));
    ASSERT_EQ(r.exitCode, int(app::StartOk)) << r.message.toStdString();
    ASSERT_GT(tellings, 0) << "no bar was shown while the file was held";
    EXPECT_FALSE(held) << "the open's work ended while the file was held, after " << tellings << " tellings";
    EXPECT_GE(barWidth, 300);
    EXPECT_EQ(stoodAtAStillTelling, 0)
        << "the bar of " << barWidth << " px was told of the work after it stood " << stoodAtAStillTelling
        << " ms, and did not move";
    EXPECT_LE(mostTellingsStood, 2 * kStandMs / kTellingMs)
        << "the bar stood through " << mostTellingsStood << " tellings of the work";
}

// A step that fails for want of disk space says so in Spanish: never the engine's English words.
TEST(Upgrade, AFullDiskIsToldInSpanish) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("quarnel.db")).toUtf8();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
    ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
    ASSERT_TRUE(data::schema::createOrMigrate(db, 7).ok());
    ASSERT_EQ(
        sqlite3_exec(db,
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT "
                     "INTO expediente (descripcion, jusgado) SELECT 'Pérez c/ Gómez ' || i, 'Civil 1' FROM n",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // The file may not grow: the next page the conversion asks for finds the disk full.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    const data::DbResult r = data::schema::createOrMigrate(db);
    sqlite3_close(db);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains(QStringLiteral("No queda espacio en el disco")))
        << r.message().toStdString();
    EXPECT_FALSE(r.message().contains(QStringLiteral("full"))) << r.message().toStdString();
}

namespace {

// What a copy of the program does on the firm's folder, in a process of its own started by a test
// below: the start, after the common start and `delayMs` more, as the user starts it; then it waits
// for the work it left beside itself (the title index). Exit status 0 when the start went through.
int startAsAnotherCopy(const QString& folder, int delayMs) {
    if (!app::testing::waitForCommonStart()) return 7;
    QThread::msleep(delayMs);
    data::DataEnvironment env;
    app::StartOptions o;
    o.dataDir = folder;
    const app::StartResult r = app::start(env, o, {});
    if (r.exitCode != app::StartOk) {
        std::fprintf(stderr, "%s\n", qPrintable(r.message));
        return 2;
    }
    env.Connection1().waitForBackgroundWork();
    data::DataEnvironment::setCurrent(nullptr);
    return 0;
}

// A copy already running on the folder when another program imports case files: once the import is
// in the file, and `delayMs` more, the user prints every court's "A Vencer" from the listings menu.
int listARoundAsAnotherCopy(const QString& folder, qint64 titlesAfterImport, int delayMs) {
    data::DataEnvironment env;
    app::StartOptions o;
    o.dataDir = folder;
    if (app::start(env, o, {}).exitCode != app::StartOk) return 2;
    host::MessageBoxes::setScripted(true);
    app::ListingsMenu::setShowSpy([](const QString&) {});
    app::ListingsMenu form;
    if (!app::testing::waitForCommonStart()) return 7;
    QElapsedTimer waited;
    waited.start();
    for (QVariant titles; titles.toLongLong() < titlesAfterImport; QThread::msleep(20)) {
        if (!env.queryValue(QStringLiteral("select count(*) from expediente"), {}, &titles).ok() ||
            waited.elapsed() > 120000)
            return 3;
    }
    QThread::msleep(delayMs);
    app::context().JuzgadoListado = app::listings::kAllCourts;
    form.itemClick(QStringLiteral("jusgavence"));
    env.Connection1().waitForBackgroundWork();
    data::DataEnvironment::setCurrent(nullptr);
    return 0;
}

// Another program that imports case files into the firm's file at the common start.
int importAsAnotherProgram(const QString& database, int from, int count, int munoz) {
    if (!app::testing::waitForCommonStart()) return 7;
    FileAsItStands tool(database);
    return tool.exec(titlesWrittenElsewhere(from, count, munoz)) == SQLITE_OK ? 0 : 4;
}

} // namespace

// A firm whose title index waits to be built (12,000 titles, as an upgrade or a rebuild leaves a
// large one): one copy of the program starts, then a second one a moment later, at several delays
// from together to well into the first one's build. One builds the index; it goes in place whole,
// and "muñoz" finds every one of its case files through it.
TEST_F(Firm, TwoCopiesStartedApartPutOneWholeTitleIndexInPlace) {
    FileAsItStands file(database());
    ASSERT_EQ(file.exec(titlesWrittenElsewhere(10, 12000, kMunoz)), SQLITE_OK) << sqlite3_errmsg(file.db);
    for (const int delayMs : {0, 150, 400, 900, 1600}) {
        SCOPED_TRACE(delayMs);
        ASSERT_EQ(file.leaveTheTitleIndexToBeBuilt(), SQLITE_OK) << sqlite3_errmsg(file.db);
        ASSERT_FALSE(data::keys::look(file.db).titleIndexesToBuild.isEmpty());
        const std::vector<int> statuses = app::testing::runCopiesAtOnce(
            {{QStringLiteral("--start-copy"), folder(), QStringLiteral("0")},
             {QStringLiteral("--start-copy"), folder(), QString::number(delayMs)}});
        EXPECT_EQ(statuses, std::vector<int>({0, 0}));
        EXPECT_TRUE(data::keys::look(file.db).titleIndexesToBuild.isEmpty())
            << "no copy put the title index in place";
        EXPECT_TRUE(file.titleIndexWhole()) << "the title index in place lacks rows";
        EXPECT_EQ(file.titled(QStringLiteral("muñoz")).rows, kMunoz);
        const auto rare = file.titled(QStringLiteral("cobro ejecutivo 3000"));
        EXPECT_TRUE(rare.byIndex);
        EXPECT_EQ(rare.rows, 1);
        EXPECT_TRUE(data::keys::compare(file.db).inStep());
        EXPECT_EQ(file.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos'"), 0);
    }
}

// The copy that holds the claim is killed in the middle of its build: the claim does not outlive
// it, and the next copy removes what it wrote and builds the index whole.
TEST_F(Firm, ACopyKilledWhileItBuildsLeavesTheBuildToTheNext) {
    FileAsItStands file(database());
    ASSERT_EQ(file.exec(titlesWrittenElsewhere(10, 12000, kMunoz)), SQLITE_OK) << sqlite3_errmsg(file.db);
    ASSERT_EQ(file.leaveTheTitleIndexToBeBuilt(), SQLITE_OK) << sqlite3_errmsg(file.db);
    QProcess killed;
    killed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    killed.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--start-copy"), folder(), QStringLiteral("0")});
    ASSERT_TRUE(killed.waitForStarted());
    // Killed once its new index holds rows.
    QElapsedTimer waited;
    waited.start();
    while (file.value("SELECT count(*) FROM (SELECT 1 FROM expediente_trigramas_nuevos LIMIT 1)") <= 0 &&
           killed.state() == QProcess::Running && waited.elapsed() < 120000)
        QThread::msleep(5);
    ASSERT_EQ(killed.state(), QProcess::Running) << "the copy ended before it wrote any of the index";
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished());
    EXPECT_EQ(file.value("SELECT count(*) FROM claves_obra"), 1)
        << "the killed copy left no claim to take over";
    const std::vector<int> statuses =
        app::testing::runCopiesAtOnce({{QStringLiteral("--start-copy"), folder(), QStringLiteral("0")}});
    EXPECT_EQ(statuses, std::vector<int>({0}));
    EXPECT_TRUE(data::keys::look(file.db).titleIndexesToBuild.isEmpty())
        << "the next copy did not build the index";
    EXPECT_TRUE(file.titleIndexWhole());
    EXPECT_EQ(file.titled(QStringLiteral("muñoz")).rows, kMunoz);
    EXPECT_TRUE(data::keys::compare(file.db).inStep());
    EXPECT_EQ(file.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%nuevos'"), 0);
    EXPECT_EQ(file.value("SELECT count(*) FROM claves_obra"), 0);
}

// Two copies already running when another program imports 3,501 case files (the firm then holds
// over 10,000 titles, whose index is built beside the program): each copy prints a court round,
// which keys what the import wrote, at once or a moment apart. One title index goes in place, whole.
TEST_F(Firm, TwoRunningCopiesListingARoundAfterAnImportPutOneWholeTitleIndexInPlace) {
    FileAsItStands file(database());
    ASSERT_EQ(file.exec(titlesWrittenElsewhere(10, 9000, 0)), SQLITE_OK) << sqlite3_errmsg(file.db);
    int from = 9010;
    for (const int delayMs : {0, 40, 250}) {
        SCOPED_TRACE(delayMs);
        {
            // The firm as the program leaves it: every key in step, the index in place.
            data::DataEnvironment env;
            ASSERT_TRUE(started(env));
            env.Connection1().waitForBackgroundWork();
        }
        ASSERT_TRUE(data::keys::look(file.db).titleIndexesToBuild.isEmpty());
        const qint64 after = file.value("SELECT count(*) FROM expediente") + kMunoz;
        const std::vector<int> statuses = app::testing::runCopiesAtOnce(
            {{QStringLiteral("--import"), database(), QString::number(from), QString::number(kMunoz)},
             {QStringLiteral("--list-round"), folder(), QString::number(after), QStringLiteral("0")},
             {QStringLiteral("--list-round"), folder(), QString::number(after), QString::number(delayMs)}});
        EXPECT_EQ(statuses, std::vector<int>({0, 0, 0}));
        EXPECT_TRUE(data::keys::look(file.db).titleIndexesToBuild.isEmpty())
            << "no copy put the title index in place";
        EXPECT_TRUE(file.titleIndexWhole()) << "the title index in place lacks rows";
        EXPECT_EQ(file.titled(QStringLiteral("muñoz")).rows, kMunoz);
        EXPECT_TRUE(data::keys::compare(file.db).inStep());
        // The imported case files go, for the next round's import.
        ASSERT_EQ(file.exec(QStringLiteral("DELETE FROM expediente WHERE descripcion LIKE 'Muñoz%'")),
                  SQLITE_OK);
        from += kMunoz;
    }
}

namespace {

// The plan SQLite makes for each statement of the program that reads a table through its keys (the
// court rounds, the title search, a search of the clients by surname), on a reading connection of
// the program's, through which the listings and searches read, as EXPLAIN QUERY PLAN tells it: one
// entry a statement.
QStringList plansOfTheKeyedStatements(data::Connection& c) {
    std::vector<std::pair<QString, QVariantList>> statements;
    for (const Round round : {Round::Due, Round::Overdue, Round::Withdrawn, Round::NotWithdrawn})
        for (const RoundScope& scope : {everyCourt(), department1(), civil1()})
            for (const auto& q : app::listings::courtRound(round, scope, kToday))
                statements.emplace_back(q.sql, q.params);
    for (const char* text : {"%muñoz%", "%mu%", "%importado 2999%"})
        statements.emplace_back(
            QStringLiteral("select * from expediente where descripcion like ? escape '\\' "
                           "order by jusgado, fechainicio"),
            QVariantList{QString::fromUtf8(text)});
    statements.emplace_back(QStringLiteral("select * from expediente where descripcion like ?"),
                            QVariantList{QStringLiteral("%importado 29%")});
    statements.emplace_back(QStringLiteral("select * from clientes where apellido like ?"),
                            QVariantList{QStringLiteral("muñ%")});
    QStringList plans;
    sqlite3* reading = c.takeReadingConnection();
    const auto givenBack = qScopeGuard([&] { c.giveBackReadingConnection(reading); });
    // A row read first, as a list reads: that reads the file's schema again when another connection
    // changed it (with the statistics), which an EXPLAIN alone never does.
    if (reading) sqlite3_exec(reading, "SELECT 1 FROM expediente LIMIT 1", nullptr, nullptr, nullptr);
    for (const auto& [sql, params] : statements) {
        const data::BoundStatement s = data::withSpanishRules(sql, params, c.handle());
        // A department's round reads its table alone (its courts are a list read once): whatever
        // its plan, it reads each row once.
        if (!s.sql.contains(QLatin1String("_claves"))) continue;
        sqlite3_stmt* st = nullptr;
        QString plan = sql + u'\n';
        const QByteArray explain = (QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql).toUtf8();
        if (!reading || sqlite3_prepare_v2(reading, explain.constData(), -1, &st, nullptr) != SQLITE_OK ||
            !c.bind(st, s.params).ok())
            plan += QStringLiteral("(no plan)");
        while (st && sqlite3_step(st) == SQLITE_ROW)
            plan += QStringLiteral("  ") +
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + u'\n';
        sqlite3_finalize(st);
        plans << plan;
    }
    return plans;
}

// Each statement's plan beside the plan it should have, for the eye: "" when all agree.
std::string plansThatDiffer(const QStringList& plans, const QStringList& expected) {
    QString out;
    for (qsizetype i = 0; i < std::max(plans.size(), expected.size()); ++i)
        if (plans.value(i) != expected.value(i))
            out += QStringLiteral("planned:\n") + plans.value(i) + QStringLiteral("instead of:\n") +
                   expected.value(i);
    return out.toStdString();
}

// Statistics another tool may leave in the file, each a rewrite of the rows of sqlite_stat1 (table,
// index, statistic) into the rows it leaves.
using StatRow = std::tuple<QString, QString, QString>;
using StatShape = std::function<std::vector<StatRow>(const std::vector<StatRow>&)>;

// Every count of a statistic set to `count`, on the tables `which` accepts.
QString countsSetTo(const QString& stat, const QString& first, const QString& rest) {
    QStringList words = stat.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i)
        words[i] = i == 0 ? first : rest;
    return words.join(u' ');
}

bool isKeyTable(const QString& table) {
    return table.endsWith(QLatin1String("_claves")) || table.contains(QLatin1String("trigramas"));
}

} // namespace

// No statistic another tool leaves in the file changes the plan of a statement that reads a table
// through its keys: every court round, the title search and a search of the clients keep the plan
// they have on the same file analyzed whole, however the statistics lie (a firm's file analyzed
// when it was new, then grown by an import; counts of one row; a table's own row claiming one
// row; key tables of one row beside tables of a billion; indexes said unordered), at the start and
// once the running program reads the file's schema again. SQLite reads a table joined by its row id
// whole for each key row when it believes the table holds a handful of rows: a court round took
// minutes.
TEST_F(Firm, NoStatisticInTheFileChangesThePlansOfTheKeyedStatements) {
    FileAsItStands file(database());
    // Analyzed by the stock shell when the firm was new: a case file and a cédula.
    ASSERT_EQ(
        file.exec(QStringLiteral("DELETE FROM cedula WHERE cedulaid <> 501; DELETE FROM expediente WHERE "
                                 "autoexpediente <> 1; ANALYZE")),
        SQLITE_OK)
        << sqlite3_errmsg(file.db);
    const QString import = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO "
        "expediente "
        "(descripcion, jusgado, iddepto, retirado, fechadevuelve, fechainicio) SELECT 'MUÑOZ c/ IMPORTADO s/ "
        "cobro ' || i, 'Civil ' || (1 + i % 2), 1, -(i % 2), date('now', '+' || (i % 30) || ' days'), "
        "date('now', '-' || i || ' days') FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO cedula "
        "(cedulaid, fechadevolucion, jusgado, iddepto, retirado) SELECT 10000 + i, date('now', '+' || (i % "
        "60 - 30) || ' days'), 'Civil ' || (1 + i % 2), 1, -(i % 2) FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO clientes "
        "(inscrip, apellido, nombre) SELECT 1000 + i, CASE i % 3 WHEN 0 THEN 'MUÑOZ' WHEN 1 THEN 'PAZ' ELSE "
        "'GÓMEZ' END, 'ANA' FROM n;");
    // Another program imports 3,000 case files, cédulas and clients; the program keys them at its start.
    ASSERT_EQ(file.exec(import), SQLITE_OK) << sqlite3_errmsg(file.db);
    QStringList grownFromNew;
    {
        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        grownFromNew = plansOfTheKeyedStatements(env.Connection1());
    }
    // The same file analyzed whole.
    ASSERT_EQ(file.exec(QStringLiteral("ANALYZE")), SQLITE_OK);
    QStringList whole;
    {
        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        whole = plansOfTheKeyedStatements(env.Connection1());
    }
    ASSERT_FALSE(whole.join(QString()).contains(QLatin1String("(no plan)")))
        << whole.join(QString()).toStdString();
    EXPECT_EQ(plansThatDiffer(grownFromNew, whole), "") << "analyzed when new, then grown by an import";
    std::vector<StatRow> analyzed;
    {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(file.db, "SELECT tbl, coalesce(idx, ''), stat FROM sqlite_stat1", -1,
                                     &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            analyzed.emplace_back(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))));
        sqlite3_finalize(st);
    }
    const auto rewrite = [](const std::function<StatRow(const StatRow&)>& each) -> StatShape {
        return [each](const std::vector<StatRow>& rows) {
            std::vector<StatRow> out;
            for (const StatRow& r : rows)
                out.push_back(each(r));
            return out;
        };
    };
    const struct {
        const char* lie;
        StatShape shape;
    } lies[] = {
        {"every count one", rewrite([](const StatRow& r) {
             return StatRow{std::get<0>(r), std::get<1>(r),
                            countsSetTo(std::get<2>(r), QStringLiteral("1"), QStringLiteral("1"))};
         })},
        {"each table's own row claiming one row",
         [](const std::vector<StatRow>& rows) {
             std::vector<StatRow> out = rows;
             for (const StatRow& r : rows)
                 if (!std::get<1>(r).isEmpty())
                     out.emplace_back(std::get<0>(r), QString(), QStringLiteral("1"));
             return out;
         }},
        {"key tables of one row beside tables of a billion", rewrite([](const StatRow& r) {
             const QString& table = std::get<0>(r);
             return StatRow{
                 table, std::get<1>(r),
                 isKeyTable(table)
                     ? countsSetTo(std::get<2>(r), QStringLiteral("1"), QStringLiteral("1"))
                     : countsSetTo(std::get<2>(r), QStringLiteral("1000000000"), QStringLiteral("1"))};
         })},
        {"key tables' indexes unordered", rewrite([](const StatRow& r) {
             return StatRow{std::get<0>(r), std::get<1>(r),
                            std::get<2>(r) +
                                (isKeyTable(std::get<0>(r)) ? QStringLiteral(" unordered") : QString())};
         })},
    };
    const auto plant = [&](const StatShape& shape) {
        ASSERT_EQ(file.exec(QStringLiteral("DELETE FROM sqlite_stat1")), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(file.db,
                                     "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, nullif(?, ''), ?)",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        for (const auto& [table, index, stat] : shape(analyzed)) {
            for (const auto& [i, text] : {std::pair{1, table}, {2, index}, {3, stat}})
                sqlite3_bind_text(st, i, text.toUtf8().constData(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    };
    for (const auto& lie : lies) {
        SCOPED_TRACE(lie.lie);
        plant(lie.shape);
        {
            data::DataEnvironment env;
            ASSERT_TRUE(started(env));
            EXPECT_EQ(plansThatDiffer(plansOfTheKeyedStatements(env.Connection1()), whole), "")
                << "at the start";
        }
        // Planted while the program runs: its connections read them with the file's schema again,
        // after another tool's change of the schema (a list read meanwhile plans with them); the
        // next round looks first.
        ASSERT_EQ(file.exec(QStringLiteral("ANALYZE")), SQLITE_OK);
        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        (void)plansOfTheKeyedStatements(env.Connection1());
        plant(lie.shape);
        ASSERT_EQ(file.exec(QStringLiteral("CREATE TABLE otra (a); DROP TABLE otra")), SQLITE_OK);
        (void)plansOfTheKeyedStatements(env.Connection1());
        ASSERT_TRUE(env.Connection1().keyRowsWrittenElsewhere().ok());
        EXPECT_EQ(plansThatDiffer(plansOfTheKeyedStatements(env.Connection1()), whole), "")
            << "while running";
    }
}

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--start-copy") == 0) {
        QApplication application(argc, argv);
        return startAsAnotherCopy(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    if (argc == 5 && qstrcmp(argv[1], "--list-round") == 0) {
        QApplication application(argc, argv);
        return listARoundAsAnotherCopy(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toLongLong(),
                                       QByteArray(argv[4]).toInt());
    }
    if (argc == 5 && qstrcmp(argv[1], "--import") == 0) {
        QApplication application(argc, argv);
        return importAsAnotherProgram(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                                      QByteArray(argv[4]).toInt(), QByteArray(argv[4]).toInt());
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Every connection of the tests' process goes through a disk a test can fill.
    const FullDisk disk;
    return RUN_ALL_TESTS();
}

namespace {

// The cédulas of one listing with the due date each shows, in the listing's order.
QStringList cedulasWithDates(data::DataEnvironment& env, const app::listings::ListingQuery& q) {
    QStringList out;
    data::Recordset* rs = env.recordset(q.recordset);
    const auto r = data::ReopenRecordset(*rs, q.sql, q.params);
    EXPECT_TRUE(r.ok()) << r.message().toStdString();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        out << QStringLiteral("%1 %2")
                   .arg(rs->value("cedulaid").toLongLong())
                   .arg(rs->value("fechadevolucion").toDate().toString(QStringLiteral("dd/MM/yyyy")));
    rs->close();
    return out;
}

QStringList roundWithDates(data::DataEnvironment& env, Round round, const RoundScope& scope) {
    for (const auto& q : app::listings::courtRound(round, scope, kToday))
        if (q.recordset == QLatin1String("rsceddula")) return cedulasWithDates(env, q);
    return {};
}

} // namespace

// Another program stores due dates in forms of its own with the stock sqlite3: day first, a julian
// day number, a day serial, the year first with slashes. The rounds of every court and of one court
// list each by the day it stands for, showing that day, as the case folder's panel does; a text
// that is no date is left as it is; `torvane --check` names each value and ends well.
TEST_F(Firm, DatesAnotherProgramWroteInFormsOfItsOwn) {
    const QDate inTen = kToday.addDays(10), fiveAgo = kToday.addDays(-5), inTwenty = kToday.addDays(20),
                inFour = kToday.addDays(4);
    const auto [code, error] =
        shell(QStringLiteral(
                  "INSERT INTO cedula (cedulaid, fechadevolucion, expediente, jusgado, iddepto, retirado) "
                  "VALUES (505, '%1', 1, 'Civil 1', 1, 0), (506, julianday('%2'), 1, 'Civil 1', 1, 0), "
                  "(507, %3, 1, 'Civil 1', 1, 0), (508, '%4', 1, 'Civil 1', 1, 0), "
                  "(509, '31/02/2027', 1, 'Civil 1', 1, 0);")
                  .arg(inTen.toString(QStringLiteral("dd/MM/yyyy")), fiveAgo.toString(Qt::ISODate))
                  .arg(QDate(1899, 12, 30).daysTo(inTwenty))
                  .arg(inFour.toString(QStringLiteral("yyyy/MM/dd"))));
    ASSERT_EQ(code, 0) << error.toStdString();

    const auto shown = [](int number, const QDate& d) {
        return QStringLiteral("%1 %2").arg(number).arg(d.toString(QStringLiteral("dd/MM/yyyy")));
    };
    const QStringList due{shown(501, kToday.addDays(2)),
                          shown(502, kToday.addDays(3)),
                          shown(503, inFour),
                          shown(508, inFour),
                          shown(505, inTen),
                          shown(507, inTwenty)};
    const QStringList overdue{shown(506, fiveAgo), shown(504, kToday.addDays(-3))};
    {
        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        // A text that is no date (509) is listed in neither round.
        const auto dated = [](QStringList listed) { return listed; };
        for (const RoundScope& scope : {everyCourt(), civil1()}) {
            EXPECT_EQ(dated(roundWithDates(env, Round::Due, scope)), due);
            // By court: Civil 1's cédulas, then Civil 2's.
            QStringList overdueOfScope = overdue;
            if (scope.way == RoundScope::Way::OneCourt) overdueOfScope.removeLast();
            EXPECT_EQ(dated(roundWithDates(env, Round::Overdue, scope)), overdueOfScope);
        }
    }

    const auto [checked, said] = check();
    EXPECT_EQ(checked, 0) << said.toStdString();
    for (const QString& named :
         {QStringLiteral("cedula, fila 5, fechadevolucion: \"%1\" (se lee %1)")
              .arg(inTen.toString(QStringLiteral("dd/MM/yyyy"))),
          QStringLiteral("cedula, fila 9, fechadevolucion: \"31/02/2027\" (fecha ilegible: ninguna lista la "
                         "toma por fecha; "
                         "queda como está)"),
          QStringLiteral("(se lee %1)").arg(fiveAgo.toString(QStringLiteral("dd/MM/yyyy"))),
          QStringLiteral("(se lee %1)").arg(inTwenty.toString(QStringLiteral("dd/MM/yyyy"))),
          QStringLiteral("cedula, fila 8, fechadevolucion: \"%1\" (se lee %2)")
              .arg(inFour.toString(QStringLiteral("yyyy/MM/dd")),
                   inFour.toString(QStringLiteral("dd/MM/yyyy")))})
        EXPECT_TRUE(said.contains(named)) << named.toStdString() << "\n" << said.toStdString();
}

namespace {

// A date column's value as another program may store it (an SQL literal for the stock sqlite3) and the
// day the panels show for it, or none where it is no date.
struct StoredDate {
    const char* literal;
    QDate read;
};

const QDate kDay(2027, 1, 10);

std::vector<StoredDate> storedDates() {
    const auto serial = [](const QDate& d) { return QByteArray::number(QDate(1899, 12, 30).daysTo(d)); };
    static const QByteArray serial9 = serial(QDate(2027, 1, 9));
    return {
        {"'2027-01-12'", QDate(2027, 1, 12)},
        {"'2027-1-2'", QDate(2027, 1, 2)},       // its text sorts after today's
        {"'2027-01-5 9:30'", QDate(2027, 1, 5)}, // as does this one's
        {"'01/02/2027'", QDate(2027, 2, 1)},     // and this one's before
        {"'10/01/2027'", kDay},                  // due today
        {"'2027/01/08'", QDate(2027, 1, 8)},
        {"julianday('2027-01-20')", QDate(2027, 1, 20)},
        {serial9.constData(), QDate(2027, 1, 9)},
        {"'2027-01-15T08:00:00'", QDate(2027, 1, 15)},
        {"2", QDate(1900, 1, 1)},
        {"julianday('2200-12-31')", QDate(2200, 12, 31)},
        {"'2027-13-01'", {}},
        {"'31/02/2027'", {}},
        {"'pendiente'", {}},
        {"x'00ff'", {}},
        {"'２０２７-０１-１５'", {}},
        {"''", {}},
        {"'   '", {}},
        {"0.5", {}},
        {"0", {}},
        {"-5", {}},
        {"20270102", {}},
        {"1e300", {}},
        {"1", {}},
        {"2027", {}},
        {"1000000", {}},
        {"julianday('2200-12-31') + 1", {}},
    };
}

// A list's rows as a failure shows them: "603 05/01/2027".
QStringList shown(const QMap<qint64, QDate>& rows) {
    QStringList out;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        out << QStringLiteral("%1 %2").arg(it.key()).arg(it.value().toString(QStringLiteral("dd/MM/yyyy")));
    return out;
}

// The rows a dated list shows: each row's number and the day its date box shows.
QMap<qint64, QDate> listed(data::DataEnvironment& env, const QString& recordset, const QString& sql,
                           const QVariantList& params, const char* number, const char* date) {
    QMap<qint64, QDate> out;
    data::Recordset* rs = env.recordset(recordset);
    const auto r = data::ReopenRecordset(*rs, sql, params);
    EXPECT_TRUE(r.ok()) << r.message().toStdString();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const qint64 n = rs->value(number).toLongLong();
        if (n >= 600) out.insert(n, rs->value(date).toDate());
    }
    rs->close();
    return out;
}

// The rows a list tells apart as of an unreadable date: the numbers named (a case file by its title,
// "Caso 6nn").
QSet<qint64> toldUnreadable(data::DataEnvironment& env, const app::UnreadableQuery& q) {
    QSet<qint64> out;
    const auto rows = app::readUnreadable(env, q);
    EXPECT_TRUE(rows.has_value());
    if (!rows) return out;
    static const QRegularExpression number(QStringLiteral("(6[0-9][0-9])"));
    for (const QString& row : rows->rows)
        if (const auto m = number.match(row); m.hasMatch()) out.insert(m.captured(1).toLongLong());
    EXPECT_EQ(app::unreadableNote({*rows}).isEmpty(), rows->rows.isEmpty());
    return out;
}

} // namespace

// Another program stores the due dates of cédulas and of withdrawn case files in every form the rule
// reads and in forms it does not. Every listing, count and print of the program that reads a date
// (the court rounds of every court, of one court and of a department, the one-report listings, the
// main window's due counts and the statements its prints reopen, the case folder's due notices)
// lists each row on the day its panel shows, and never lists a value that is no date as due or
// overdue: that one is told apart ("fecha ilegible"), and `torvane --check` names every value that is
// not in the program's own form.
TEST_F(Firm, EveryListThatReadsADateReadsItAsThePanelShowsIt) {
    const std::vector<StoredDate> values = storedDates();
    QStringList inserts{QStringLiteral("UPDATE DatosGim SET diasaviso = 70000;")};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int n = 600 + int(i);
        inserts << QStringLiteral(
                       "INSERT INTO cedula (cedulaid, fechadevolucion, expediente, jusgado, iddepto, "
                       "retirado) VALUES (%1, %2, 1, 'Civil 1', 1, 0);")
                       .arg(n)
                       .arg(QString::fromUtf8(values[i].literal));
        inserts << QStringLiteral(
                       "INSERT INTO expediente (autoexpediente, APELLNOM, descripcion, jusgado, iddepto, "
                       "retirado, fechadevuelve) VALUES (%1, 'Otro', 'Caso %1', 'Civil 1', 1, -1, %2);")
                       .arg(n)
                       .arg(QString::fromUtf8(values[i].literal));
    }
    const auto [code, error] = shell(inserts.join(QLatin1Char('\n')));
    ASSERT_EQ(code, 0) << error.toStdString();

    QMap<qint64, QDate> readable;
    QSet<qint64> unreadable;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].read.isValid())
            readable.insert(600 + qint64(i), values[i].read);
        else
            unreadable.insert(600 + qint64(i));
    }
    const auto expected = [&](const std::function<bool(const QDate&)>& holds) {
        QMap<qint64, QDate> out;
        for (auto it = readable.cbegin(); it != readable.cend(); ++it)
            if (holds(it.value())) out.insert(it.key(), it.value());
        return out;
    };
    const auto due = expected([](const QDate& d) { return d >= kDay; });
    const auto overdue = expected([](const QDate& d) { return d < kDay; });
    const auto inPeriod = expected([](const QDate& d) { return d >= kDay && d <= kDay.addDays(70000); });

    data::DataEnvironment env;
    ASSERT_TRUE(started(env));
    using app::listings::ListingQuery;
    const auto sameRows = [&](const ListingQuery& q, const QMap<qint64, QDate>& want,
                              const std::string& what) {
        const bool cases = q.recordset == QLatin1String("rsexpediente");
        EXPECT_EQ(shown(listed(env, q.recordset, q.sql, q.params, cases ? "autoexpediente" : "cedulaid",
                               cases ? "fechadevuelve" : "fechadevolucion")),
                  shown(want))
            << what;
        ASSERT_TRUE(q.unreadable.has_value()) << what;
        EXPECT_EQ(toldUnreadable(env, *q.unreadable), unreadable) << what;
    };
    for (const RoundScope& scope : {everyCourt(), civil1(), department1()}) {
        for (const Round round : {Round::Due, Round::Overdue}) {
            const std::string what = std::string(round == Round::Due ? "A Vencer" : "Vencido") + ", scope " +
                                     std::to_string(int(scope.way));
            for (const ListingQuery& q : app::listings::courtRound(round, scope, kDay))
                if (q.recordset == QLatin1String("rsceddula") || q.recordset == QLatin1String("rsexpediente"))
                    sameRows(q, round == Round::Due ? due : overdue, what + " " + q.recordset.toStdString());
        }
    }
    sameRows(*app::listings::oneReportListing(QStringLiteral("ceduavence"), kDay), due, "ceduavence");
    sameRows(*app::listings::oneReportListing(QStringLiteral("ceduvence"), kDay), overdue, "ceduvence");

    // The main window's counts, and the rows its prints reopen.
    const app::DueCounts counts = app::countDue(env, kDay);
    EXPECT_EQ(counts.cedulas, inPeriod.size());
    EXPECT_EQ(counts.expedientes, inPeriod.size());
    EXPECT_EQ(counts.unreadable[int(app::DueList::Cedulas)], unreadable.size());
    EXPECT_EQ(counts.unreadable[int(app::DueList::Expedientes)], unreadable.size());
    for (const app::DueList list : {app::DueList::Cedulas, app::DueList::Expedientes}) {
        ASSERT_TRUE(app::reopenDue(env, list, kDay, 70000).ok());
        const bool cases = list == app::DueList::Expedientes;
        EXPECT_EQ(
            shown(listed(env, cases ? QStringLiteral("rsexpediente") : QStringLiteral("rsceddula"),
                         app::dueStatement(list), app::duePeriod(kDay, 70000),
                         cases ? "autoexpediente" : "cedulaid", cases ? "fechadevuelve" : "fechadevolucion")),
            shown(inPeriod));
        EXPECT_EQ(toldUnreadable(env, app::unreadableOf(list)), unreadable);
    }

    // The case folder's notices due from today.
    const auto folder = app::casefolder::noticesDueFrom(app::casefolder::Kind::Cedula, kDay);
    EXPECT_EQ(shown(listed(env, QStringLiteral("rsceddula"), folder.sql, folder.params, "cedulaid",
                           "fechadevolucion")),
              shown(due));
    EXPECT_EQ(toldUnreadable(env, app::casefolder::noticesOfUnreadableDate(app::casefolder::Kind::Cedula)),
              unreadable);

    // Every value not in the program's own form is named by the check, which ends well.
    const auto [checked, said] = check();
    EXPECT_EQ(checked, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("%1 fecha(s) escrita(s)").arg(2 * (values.size() - 1))))
        << said.toStdString();
    // More than the terminal shows are every one named in the file the check names: each row of
    // each table, once.
    const QString listed = QDir(Firm::folder()).filePath(QStringLiteral("revision-fechas.txt"));
    EXPECT_TRUE(said.contains(QStringLiteral("… y %1 más: la lista completa, una por línea, está en %2")
                                  .arg(2 * (values.size() - 1) - 20)
                                  .arg(QDir::toNativeSeparators(listed))))
        << said.toStdString();
    QFile file(listed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2 * qsizetype(values.size() - 1));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i == 0) continue; // the program's own form
        for (const char* table : {"cedula", "expediente"}) {
            const QString row = qstrcmp(table, "cedula") == 0
                                    ? QStringLiteral("cedula, fila %1, fechadevolucion: ").arg(5 + i)
                                    : QStringLiteral("expediente, fila %1, fechadevuelve: ").arg(600 + i);
            EXPECT_EQ(lines.filter(row).size(), 1) << row.toStdString();
        }
    }
}

namespace {

// The cédula numbers every court round of every scope lists, each round's after its name, and those
// the listing of cédulas due by date lists.
QStringList everyRound(data::DataEnvironment& env) {
    QStringList out;
    const auto numbers = [](const QList<qint64>& listed) {
        QStringList n;
        for (const qint64 each : listed)
            n << QString::number(each);
        return n.join(u' ');
    };
    for (const Round round : {Round::Due, Round::Overdue, Round::Withdrawn, Round::NotWithdrawn})
        for (const RoundScope& scope : {everyCourt(), department1(), civil1()})
            out << QStringLiteral("%1/%2: %3")
                       .arg(int(round))
                       .arg(int(scope.way))
                       .arg(numbers(cedulasOf(env, round, scope)));
    const auto byDate = app::listings::oneReportListing(QStringLiteral("ceduavence"), kToday);
    QList<qint64> due;
    data::Recordset* rs = env.recordset(byDate->recordset);
    const auto r = data::ReopenRecordset(*rs, byDate->sql, byDate->params);
    EXPECT_TRUE(r.ok()) << r.message().toStdString();
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        due << rs->value("cedulaid").toLongLong();
    rs->close();
    out << QStringLiteral("ceduavence: ") + numbers(due);
    return out;
}

// The listing indexes of the cédulas' keys that stand: in court order, by date.
std::pair<bool, bool> listingIndexesStanding(const QString& database) {
    SqliteTool file(database);
    const auto stands = [&](const char* index) {
        return file.value(
                   QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'")
                       .arg(QLatin1String(index))) == 1;
    };
    return {stands("ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid"),
            stands("ix_cedula_claves_fechadevolucion_cedulaid")};
}

} // namespace

// Another program imports 2,100 cédulas: the next start makes their keys again whole and leaves the
// indexes of the listings to the builder. While another copy holds the builder's work (and once
// another copy made the index in court order alone), and then on a disk with no room left for the
// indexes, every court round of every court, of the department and of one court, and the listing by
// date, list what they list once the indexes stand; the disk without room is told to the user once,
// in the words of a full disk.
TEST_F(Firm, TheRoundsReadTheSameWhileTheirIndexesAreMadeAndOnADiskWithoutRoomForThem) {
    const auto restore = qScopeGuard([] {
        data::keys::setListingIndexesMadeAtOnce(50000);
        FullDisk::fill(false);
    });
    data::keys::setListingIndexesMadeAtOnce(100);
    SqliteTool holder(database());
    data::keys::WorkClaim claim;
    ASSERT_EQ(claim.take(holder.db, QStringLiteral("índice de títulos")), SQLITE_OK);
    ASSERT_TRUE(claim.held());
    ASSERT_EQ(
        holder.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2100) INSERT INTO "
            "cedula (cedulaid, fechadevolucion, expediente, jusgado, iddepto, retirado) SELECT 1000 + i, "
            "date('now', (i % 61 - 30) || ' days'), 1, CASE i % 3 WHEN 0 THEN 'Civil 1' WHEN 1 THEN "
            "'CIVIL  2' ELSE 'Laboral 9' END, 1, -(i % 2) FROM n")),
        SQLITE_OK)
        << sqlite3_errmsg(holder.db);

    QStringList whileMade;
    {
        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        env.Connection1().waitForBackgroundWork();
        ASSERT_EQ(listingIndexesStanding(database()), std::pair(false, false));
        whileMade = everyRound(env);
    }
    // The holder's connection reads the file's tables as the start left them.
    ASSERT_GT(holder.value(QStringLiteral("SELECT count(*) FROM sqlite_master")), 0);
    ASSERT_EQ(holder.exec(QStringLiteral(
                  "CREATE INDEX \"ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid\" ON \"cedula_claves\"("
                  "\"jusgado_orden\", \"fechadevolucion\", \"cedulaid\", id, \"retirado\", \"iddepto\")")),
              SQLITE_OK)
        << sqlite3_errmsg(holder.db);
    {
        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        env.Connection1().waitForBackgroundWork();
        ASSERT_EQ(listingIndexesStanding(database()), std::pair(true, false));
        EXPECT_EQ(everyRound(env), whileMade) << "with the index in court order alone";
    }
    ASSERT_EQ(
        holder.exec(QStringLiteral("DROP INDEX ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid")),
        SQLITE_OK);
    claim.release(holder.db);

    FullDisk::fill(true);
    {
        data::DataEnvironment env;
        QSignalSpy told(&env, &data::DataEnvironment::errorOccurred);
        ASSERT_TRUE(started(env));
        env.Connection1().waitForBackgroundWork();
        ASSERT_EQ(listingIndexesStanding(database()), std::pair(false, false));
        ASSERT_GT(FullDisk::refused(), 0) << "the builder wrote nothing";
        EXPECT_EQ(everyRound(env), whileMade) << "on the full disk";
        ASSERT_EQ(told.size(), 1) << "the disk without room was not told once";
        const QString message = told.at(0).at(0).toString();
        EXPECT_TRUE(message.startsWith(QStringLiteral("No queda espacio en el disco")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("listados"))) << message.toStdString();
    }
    FullDisk::fill(false);

    data::DataEnvironment env;
    ASSERT_TRUE(started(env));
    env.Connection1().waitForBackgroundWork();
    ASSERT_EQ(listingIndexesStanding(database()), std::pair(true, true));
    EXPECT_EQ(everyRound(env), whileMade) << "with the indexes in place";
    EXPECT_GT(whileMade.join(QString()).count(u' '), 2000);
}

// The first start after an update, on a disk that fills as the keys are made: the start says the disk
// is full, in those words, and never that the file stayed as it was, for the conversion's steps before
// the keys stand.
TEST(Upgrade, AStartOnADiskThatFillsSaysSoAndNotThatNothingChanged) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarnel.db"));
    writeFormatSevenFile(path,
                         QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                        "WHERE i < 3000) INSERT INTO expediente (descripcion, jusgado) "
                                        "SELECT 'Pérez c/ Gómez ' || i, 'Civil 1' FROM n"));
    const auto restore = qScopeGuard([] {
        FullDisk::fill(false);
        data::Connection::setOpenProgress({});
    });
    // The disk fills once the keys are being made.
    data::Connection::setOpenProgress([](const QString& what, int, int) {
        if (what.contains(QStringLiteral("claves"))) FullDisk::fill(true);
    });
    data::Connection c;
    const data::DbResult r = c.open(path, data::OpenMode::ExistingOnly);
    FullDisk::fill(false);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains(QStringLiteral("No queda espacio en el disco")))
        << r.message().toStdString();
    EXPECT_FALSE(r.message().contains(QStringLiteral("quedó como estaba"))) << r.message().toStdString();
    SqliteTool file(path);
    EXPECT_EQ(file.value(QStringLiteral("PRAGMA user_version")), data::schema::kSchemaVersion);
}
