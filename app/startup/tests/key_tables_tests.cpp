// The key tables behind the court rounds and the title search, as a firm meets them: the file is
// changed with the stock sqlite3 program (a key row removed, a key table dropped, rows written by
// another program, a schema version set back), then `torvane --check` is read and the program is
// started again, and the rows of the due listings and of the title search are read back.

#include "startup/StartProgress.h"
#include "startup/Startup.h"

#include "data/Connection.h"
#include "data/DataEnvironment.h"
#include "data/Schema.h"
#include "data/SpanishText.h"
#include "listings/ListingQueries.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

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
    std::pair<int, QString> shell(const QString& sql) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (program.isEmpty()) return {-1, QStringLiteral("the sqlite3 program is not installed")};
        QProcess p;
        p.start(program, {QStringLiteral("-bail"), database(), sql});
        if (!p.waitForFinished(20000)) return {-1, QStringLiteral("sqlite3 did not end")};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

    // torvane --check: its exit code and all it wrote.
    std::pair<int, QString> check() {
        QProcess p;
        p.start(QStringLiteral(TORVANE_BINARY),
                {QStringLiteral("--data-dir"), folder(), QStringLiteral("--check")});
        if (!p.waitForFinished(60000)) return {-1, QStringLiteral("torvane --check did not end")};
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

} // namespace

// Each change another program can make to the file: the stock shell makes it (and is not refused
// for want of a function of the program's), `torvane --check` names what is out of step without
// calling the file ready, and the next start lists every cédula its dates and court call for.
TEST_F(Firm, WhatAnotherProgramChangesIsToldByTheCheckAndMendedAtTheNextStart) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed (scripts/setup installs it)";
    const QString soon = kToday.addDays(5).toString(Qt::ISODate);
    const QString past = kToday.addDays(-10).toString(Qt::ISODate);
    struct Case {
        const char* what;
        QString sql;
        const char* told;           // what the check names ("" when the file stays in step)
        QList<qint64> due, overdue; // every court's "A Vencer" and "Vencido" after the next start
        QList<qint64> civil1Due;    // "A Vencer" of the court Civil 1
    } const cases[] = {
        {"a key row deleted",
         QStringLiteral("DELETE FROM cedula_claves WHERE id = 2"),
         "cedula_claves",
         {501, 502, 503},
         {504},
         {501, 502, 503}},
        {"a key table dropped",
         QStringLiteral("DROP TABLE cedula_claves"),
         "cedula_claves",
         {501, 502, 503},
         {504},
         {501, 502, 503}},
        {"a key row's copied date changed",
         QStringLiteral("UPDATE cedula_claves SET fechadevolucion = '%1' WHERE id = 2").arg(past),
         "cedula_claves",
         {501, 502, 503},
         {504},
         {501, 502, 503}},
        {"a cédula added by another program",
         QStringLiteral(
             "INSERT INTO cedula (cedulaid, fechadevolucion, expediente, jusgado, iddepto, retirado) "
             "VALUES (505, '%1', 1, 'Civil 1', 1, 0)")
             .arg(soon),
         "cedula_claves",
         {501, 502, 503, 505},
         {504},
         {501, 502, 503, 505}},
        {"a date changed by another program",
         QStringLiteral("UPDATE cedula SET fechadevolucion = '%1' WHERE cedulaid = 502").arg(past),
         "cedula_claves",
         {501, 503},
         {502, 504},
         {501, 503}},
        {"a court changed by another program",
         QStringLiteral("UPDATE cedula SET jusgado = 'Civil 2' WHERE cedulaid = 502"),
         "cedula_claves",
         {501, 503, 502},
         {504},
         {501, 503}},
        {"a cédula deleted by another program",
         QStringLiteral("DELETE FROM cedula WHERE cedulaid = 502"),
         "cedula_claves",
         {501, 503},
         {504},
         {501, 503}},
        {"the rule of a case file's notices dropped",
         QStringLiteral("DROP TRIGGER expediente_cascade"),
         "expediente_cascade",
         {501, 502, 503},
         {504},
         {501, 502, 503}},
        {"a rule of the yes/no values dropped",
         QStringLiteral("DROP TRIGGER yn_ins_cedula_retirado"),
         "yn_ins_cedula_retirado",
         {501, 502, 503},
         {504},
         {501, 502, 503}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.remove();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        SetUp();
        const auto [shellExit, shellError] = shell(c.sql);
        ASSERT_EQ(shellExit, 0) << shellError.toStdString();
        const auto [checkExit, told] = check();
        EXPECT_EQ(checkExit, int(app::StartDamagedDatabase)) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("está lista"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QLatin1String(c.told))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("el próximo inicio"))) << told.toStdString();

        data::DataEnvironment env;
        ASSERT_TRUE(started(env));
        EXPECT_EQ(cedulasOf(env, Round::Due, everyCourt()), c.due);
        EXPECT_EQ(cedulasOf(env, Round::Due, department1()), c.due);
        EXPECT_EQ(cedulasOf(env, Round::Overdue, everyCourt()), c.overdue);
        EXPECT_EQ(cedulasOf(env, Round::Due, civil1()), c.civil1Due);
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
    const auto [exitCode, error] = shell(
        QStringLiteral("INSERT INTO cedula (cedulaid, fechadevolucion, expediente, jusgado, iddepto, retirado) "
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
    const auto [checkExit, told] = check();
    EXPECT_EQ(checkExit, int(app::StartDamagedDatabase)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("expediente_claves"))) << told.toStdString();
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

// A firm's file of the previous version: a window says, in Spanish and at once, that the file is
// being converted, with a progress bar; the firm's rows come through.
TEST(Upgrade, AFileOfThePreviousVersionShowsAWindowAtOnce) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("datos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder + QStringLiteral("/quarnel.db")).toUtf8().constData(), &db),
                  SQLITE_OK);
        ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
        ASSERT_TRUE(data::schema::createOrMigrate(db, 7).ok());
        const QByteArray rows =
            QStringLiteral(
                "INSERT INTO usuario (nombre, pasword) VALUES ('Jefeturaprima', 'x');"
                "INSERT INTO expediente (descripcion, jusgado) VALUES ('Pérez c/ Gómez', 'Civil 1');"
                "INSERT INTO cedula (cedulaid, fechadevolucion, jusgado, retirado) VALUES (7, '%1', "
                "'Civil 1', 0);")
                .arg(kToday.addDays(2).toString(Qt::ISODate))
                .toUtf8();
        ASSERT_EQ(sqlite3_exec(db, rows.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    app::StartProgress progress;
    QElapsedTimer clock;
    qint64 firstReport = -1;
    QString shownText;
    bool barShown = false;
    int lastDone = -1, lastTotal = -1, before = 0;
    bool backwards = false;
    data::Connection::setOpenProgress([&](const QString& what, int done, int total) {
        if (firstReport < 0) firstReport = clock.elapsed();
        backwards = backwards || done < before;
        before = done;
        lastDone = done;
        lastTotal = total;
        progress.report(what, done, total);
        if (auto* label = progress.window()->findChild<QLabel*>(QStringLiteral("lblQueHace")))
            shownText = label->text();
        auto* bar = progress.window()->findChild<QProgressBar*>(QStringLiteral("barProgreso"));
        barShown = barShown || (bar && bar->isVisible() && progress.window()->isVisible());
    });
    data::DataEnvironment env;
    app::StartOptions o;
    o.dataDir = folder;
    clock.start();
    const app::StartResult r = app::start(env, o, {});
    data::Connection::setOpenProgress({});
    progress.finish();
    ASSERT_EQ(r.exitCode, int(app::StartOk)) << r.message.toStdString();
    ASSERT_GE(firstReport, 0) << "no window was shown";
    EXPECT_LT(firstReport, 500);
    EXPECT_TRUE(barShown);
    // The bar only goes forward, and ends full.
    EXPECT_FALSE(backwards);
    EXPECT_GT(lastTotal, 0);
    EXPECT_EQ(lastDone, lastTotal);
    EXPECT_TRUE(shownText.startsWith(QStringLiteral("Actualizando")) ||
                shownText.startsWith(QStringLiteral("Preparando")))
        << shownText.toStdString();
    EXPECT_EQ(cedulasOf(env, Round::Due, everyCourt()), QList<qint64>{7});
    EXPECT_EQ(casesTitled(env, QStringLiteral("gómez")), QList<qint64>{1});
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

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
