// Every statement of the program that reads a key table reads keys in step with their rows, however
// another program wrote those rows meanwhile. The statements are not listed here, nor named by the
// data layer: SQLite's own trace of every statement the program's connections run
// (data/tests/KeyReadsTrace.h) names each one that reads a keyed table through its keys while the
// program's own lists, counts, prints, searches and court-name checks run; then each is run again
// after another connection has inserted rows, moved a date and made one unreadable, and what it gives
// is held against what it gives once every key table has been made again from its rows. The same
// trace checks, in the read each statement reads in, that no commit of another program is there
// without its keys: with a commit made just before each read, with another program committing in a
// loop, and after another program touched the schema.

#include "startup/Startup.h"

#include "casefolder/CaseFolderQueries.h"
#include "clients/ClientStore.h"
#include "courts/CourtNames.h"
#include "data/Connection.h"
#include "data/DataEnvironment.h"
#include "data/Integrity.h"
#include "data/KeyTables.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "data/SpanishText.h"
#include "data/Statistics.h"
#include "data/tests/AnotherProgram.h"
#include "data/tests/KeyReadsTrace.h"
#include "data/tests/SqliteTool.h"
#include "forms/UnreadableDates.h"
#include "listings/ListingQueries.h"
#include "mainwindow/CaseSearch.h"
#include "mainwindow/DueDateAlerts.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <sqlite3.h>
#include <tuple>

namespace {

using app::listings::Round;
using app::listings::RoundScope;

const QDate kToday = QDate::currentDate();

QString day(int fromToday) {
    return kToday.addDays(fromToday).toString(Qt::ISODate);
}

struct Statement {
    QString sql;
    QVariantList params;
};

// A round's three ways: every court, department 1, and the court named.
std::vector<RoundScope> everyScope(const QString& court) {
    RoundScope department, one;
    department.way = RoundScope::Way::Department;
    department.department = 1;
    one.way = RoundScope::Way::OneCourt;
    one.court = court;
    return {RoundScope{}, department, one};
}

// A firm of two departments and three courts, with clients, debtors, case files and notices of
// every kind, some due, some overdue, some withdrawn.
struct Firm : ::testing::Test {
    QTemporaryDir dir;
    QString folder() const { return dir.filePath(QStringLiteral("datos")); }
    QString database() const { return dir.filePath(QStringLiteral("datos/quarnel.db")); }
    QString passwordFile() const { return dir.filePath(QStringLiteral("clave")); }
    data::DataEnvironment env;

    void SetUp() override {
        QFile pw(passwordFile());
        ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
        pw.write("secreta");
        pw.close();
        app::StartOptions o;
        o.dataDir = folder();
        o.adminPasswordFile = passwordFile();
        const app::StartResult r = app::start(env, o, {});
        ASSERT_EQ(r.exitCode, int(app::StartOk)) << r.message.toStdString();
        const auto exec = [&](const QString& sql, const QVariantList& params = {}) {
            const auto done = env.execute(sql, params);
            ASSERT_TRUE(done.ok()) << sql.toStdString() << ": " << done.message().toStdString();
        };
        exec("update DatosGim set diasaviso = 30");
        exec("insert into deptojudi (departamento) values ('Azul'), ('Tandil')");
        exec(
            "insert into jusgado (juzgado, deptoid) values ('Civil 1', 1), ('Civil 2', 1), ('Laboral 1', 2)");
        exec("insert into clientes (inscrip, apellido, nombre) values ('100', 'Gómez', 'Ana'), ('101', "
             "'Pérez', "
             "'Luis')");
        exec("insert into deudaclientes (apellido, nombre, autocliente) values ('Gómez', 'Eva', '1')");
        exec("insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, jusgado, "
             "iddepto, retirado, terminado, fechadevuelve) values ('Pérez Ana', 'Pérez c/ Gómez s/ daños', "
             "5, ?, "
             "1, 'Civil 1', 1, -1, 0, ?), ('Ruiz Luis', 'Ruiz c/ Estado s/ cobro', 6, ?, 1, 'Laboral 1', 2, "
             "0, "
             "-1, ?)",
             {day(-40), day(4), day(-10), day(-2)});
        for (const char* table : {"cedula", "mandamiento"})
            exec(QStringLiteral(
                     "insert into %1 (%2, fechadevolucion, carpetaid, expediente, jusgado, iddepto, "
                     "retirado) values (501, ?, 1, 1, 'Civil 1', 1, 0), (502, ?, 1, 1, 'Civil 2', 1, "
                     "-1), (503, ?, 1, 2, 'Laboral 1', 2, 0)")
                     .arg(QLatin1String(table),
                          QLatin1String(qstrcmp(table, "cedula") == 0 ? "cedulaid" : "mandamientosid")),
                 {day(3), day(-3), day(10)});
        exec("insert into oficios (oficiosid, fechadevolucion, caarpetaid, expediente, jusgado, iddepto) "
             "values "
             "(501, ?, 1, 1, 'Civil 1', 1), (502, ?, 1, 2, 'Laboral 1', 2)",
             {day(5), day(-6)});
    }

    // Told after each step of runEveryListCountPrintAndSearch(), with what the step ran.
    std::function<void(const QString&)> afterStep;
    void stepDone(const QString& what) const {
        if (afterStep) afterStep(what);
    }

    // Runs every list, count, print, search and court-name check the program offers, through its own
    // functions.
    void runEveryListCountPrintAndSearch() {
        const auto rows = [&](const QString& sql, const QVariantList& params) {
            (void)resultOf(sql, params);
        };
        const auto unreadable = [&](const std::optional<app::UnreadableQuery>& q) {
            if (q) (void)app::readUnreadable(env, *q);
        };
        // The court rounds of every court, of a department and of a court, and the one-report
        // listings of the menus.
        const char* const roundNames[] = {"due", "overdue", "withdrawn", "not withdrawn"};
        const char* const scopeNames[] = {"every court", "department 1", "court Civil 1"};
        for (const Round round : {Round::Due, Round::Overdue, Round::Withdrawn, Round::NotWithdrawn}) {
            int scoped = 0;
            for (const RoundScope& scope : everyScope(QStringLiteral("Civil 1"))) {
                for (const auto& q : app::listings::courtRound(round, scope, kToday)) {
                    rows(q.sql, q.params);
                    unreadable(q.unreadable);
                }
                stepDone(QStringLiteral("the court round of the %1 of %2")
                             .arg(QLatin1String(roundNames[int(round)]), QLatin1String(scopeNames[scoped++])));
            }
        }
        for (const QString& item : app::listings::oneReportItems())
            if (const auto q = app::listings::oneReportListing(item, kToday)) {
                rows(q->sql, q->params);
                unreadable(q->unreadable);
                stepDone(QStringLiteral("the listing \"%1\"").arg(item));
            }
        // The main window's counts and the lists its prints reopen.
        (void)app::countDue(env, kToday);
        stepDone(QStringLiteral("the main window's due counts"));
        const char* const dueNames[] = {"mandamientos", "cédulas", "oficios", "case files"};
        int due = 0;
        for (const app::DueList list : {app::DueList::Mandamientos, app::DueList::Cedulas,
                                        app::DueList::Oficios, app::DueList::Expedientes}) {
            (void)app::reopenDue(env, list, kToday, 30);
            unreadable(app::unreadableOf(list));
            stepDone(QStringLiteral("the main window's list of due %1").arg(QString::fromUtf8(dueNames[due++])));
        }
        // The case folder's lists and searches.
        using namespace app::casefolder;
        const char* const kindNames[] = {"cédulas", "mandamientos", "oficios"};
        int kinds = 0;
        for (const Kind kind : {Kind::Cedula, Kind::Mandamiento, Kind::Oficio}) {
            const QString notices = QString::fromUtf8(kindNames[kinds++]);
            const std::pair<const char*, Query> lists[] = {
                {"of a case", noticesOfCase(kind, 1, 1)},
                {"due from today", noticesDueFrom(kind, kToday)},
                {"by number", noticesByNumber(kind, QStringLiteral("50"))},
                {"of court Civil 1", noticesOfCourt(kind, QStringLiteral("Civil 1"))},
                {"of no court", noticesOfCourt(kind, QString())}};
            for (const auto& [what, q] : lists) {
                rows(q.sql, q.params);
                stepDone(QStringLiteral("the case folder's %1 %2").arg(notices, QLatin1String(what)));
            }
            unreadable(noticesOfUnreadableDate(kind));
            stepDone(QStringLiteral("the case folder's %1 of unreadable dates").arg(notices));
        }
        for (const std::optional<qint64> client : {std::optional<qint64>(), std::optional<qint64>(1)}) {
            const QString whose = client ? QStringLiteral("of client 1") : QStringLiteral("of every client");
            for (const auto& [criterion, typed] : {std::pair{CaseCriterion::Id, QStringLiteral("5")},
                                                   {CaseCriterion::Surname, QStringLiteral("pér")},
                                                   {CaseCriterion::CourtNumber, QStringLiteral("5")},
                                                   {CaseCriterion::Title, QStringLiteral("gómez")}}) {
                rows(casesContaining(criterion, typed, client).sql,
                     casesContaining(criterion, typed, client).params);
                stepDone(QStringLiteral("the case folder's search of case files %1 for \"%2\" (criterion %3)")
                             .arg(whose, typed)
                             .arg(int(criterion)));
            }
            const std::pair<const char*, Query> lists[] = {
                {"of court Civil 1", casesOfCourt(QStringLiteral("Civil 1"), client)},
                {"started today", casesStartedOn(kToday, client)},
                {"all", allCases(client)},
                {"to return to court Civil 1", casesToReturn(QStringLiteral("Civil 1"), client)},
                {"to return to any court", casesToReturn(QString(), client)}};
            for (const auto& [what, q] : lists) {
                rows(q.sql, q.params);
                stepDone(QStringLiteral("the case folder's case files %1, %2").arg(QLatin1String(what), whose));
            }
        }
        // The main window's case search.
        for (const auto& [criterion, value] :
             {std::pair{app::CaseCriterion::Number, QVariant(5)},
              {app::CaseCriterion::Court, QVariant(QStringLiteral("Civil 1"))},
              {app::CaseCriterion::StartDate, QVariant(kToday)},
              {app::CaseCriterion::Title, QVariant(QStringLiteral("gómez"))},
              {app::CaseCriterion::Title, QVariant(QStringLiteral("po"))},
              {app::CaseCriterion::InProgress, QVariant()},
              {app::CaseCriterion::Finished, QVariant()}})
            if (const auto q = app::caseSearchQuery(criterion, value)) {
                rows(q->sql, q->params);
                stepDone(QStringLiteral("the main window's case search for \"%1\" (criterion %2)")
                             .arg(value.toString())
                             .arg(int(criterion)));
            }
        // The clients window's searches.
        const std::pair<const char*, app::clients::Query> searches[] = {
            {"by surname", app::clients::surnameSearch(QStringLiteral("gó"))},
            {"of ids by surname", app::clients::surnameSearchIds(QStringLiteral("gó"))},
            {"by surname and name", app::clients::surnameAndNameSearch(QStringLiteral("gó"), QStringLiteral("a"))},
            {"of a client's case files", app::clients::casesOfClient(QStringLiteral("1"))}};
        for (const auto& [what, q] : searches) {
            rows(q.sql, q.params);
            stepDone(QStringLiteral("the clients window's search %1").arg(QLatin1String(what)));
        }
        // What the courts panel counts and checks, and a rename's carry (undone).
        using namespace app::courtnames;
        CourtUse use;
        (void)courtUse(env, QStringLiteral("civil 1"), &use);
        stepDone(QStringLiteral("the courts panel's count of a court's use"));
        (void)departmentUse(env, 1, &use);
        stepDone(QStringLiteral("the courts panel's count of a department's use"));
        std::vector<Court> list;
        (void)courts(env, &list);
        stepDone(QStringLiteral("the courts panel's list of courts"));
        (void)twinCourts(env, QStringLiteral("CIVIL 1"), 1, &list);
        stepDone(QStringLiteral("the courts panel's courts named alike"));
        QString refusal;
        (void)refusedName(env, QStringLiteral("civil  1"), 0, &refusal);
        stepDone(QStringLiteral("the courts panel's check of a new name"));
        PickedCourt picked;
        (void)pickedCourt(env, QStringLiteral("civil 1"), &picked);
        stepDone(QStringLiteral("the court picked by its name"));
        (void)env.Connection1().transaction([&] {
            (void)carryCourtName(env, QStringLiteral("Civil 1"), QStringLiteral("Civil Uno"));
            return data::DbResult::failure(QStringLiteral("deshecho"));
        });
        stepDone(QStringLiteral("a court rename's carry"));
    }

    // What a statement gives through the program: every row it lists, with every column; for a
    // statement that writes, the rows it changes (in a transaction that is then undone).
    QStringList resultOf(const QString& sql, const QVariantList& params) {
        QStringList out;
        if (!sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive)) {
            qint64 changed = -1;
            (void)env.Connection1().transaction([&] {
                const auto r = env.Connection1().execute(sql, params, &changed);
                if (!r.ok()) out << r.message();
                return data::DbResult::failure(QStringLiteral("deshecho"));
            });
            out << QStringLiteral("%1 filas").arg(changed);
            return out;
        }
        data::Recordset rs(env.Connection1(), QStringLiteral("prueba"), QString(), true);
        const auto r = rs.open(sql, params);
        if (!r.ok()) return {r.message()};
        for (int row = 0; row < rs.recordCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < rs.fieldCount(); ++column)
                cells << rs.valueAt(row, column).toString();
            out << cells.join(u'|');
        }
        return out;
    }
};

// Another program (a connection of its own, with the file's triggers as any tool runs them) adds
// notices, case files, clients, debtors and a court, moves a due date, makes another unreadable and
// moves a notice to another court's name as the firm writes it: `round` keeps each call's rows apart.
int writeAsAnotherProgram(sqlite3* db, int round) {
    const int n = 1000 + round * 10;
    QStringList sql;
    for (const auto& [table, number, withdrawn, folder] :
         {std::tuple{"cedula", "cedulaid", "retirado", "carpetaid"},
          {"mandamiento", "mandamientosid", "retirado", "carpetaid"},
          {"oficios", "oficiosid", "entregado", "caarpetaid"}})
        sql << QStringLiteral(
                   "INSERT INTO %1 (%2, fechadevolucion, %10, expediente, jusgado, iddepto, %3) "
                   "VALUES (%4, '%5', 1, 1, 'Civil 1', 1, 0), (%6, '%7', 1, 1, 'CIVIL  2', 1, -1), "
                   "(%8, '%9', 1, 2, 'Laboral 1', 2, 0);")
                   .arg(QLatin1String(table), QLatin1String(number), QLatin1String(withdrawn))
                   .arg(n)
                   .arg(day(1 + round % 7))
                   .arg(n + 1)
                   .arg(day(-1 - round % 5))
                   .arg(n + 2)
                   .arg(kToday.addDays(2).toString(QStringLiteral("dd/MM/yyyy")))
                   .arg(QLatin1String(folder));
    for (const char* table : {"cedula", "mandamiento"}) {
        // A date moved into the period, and one no longer a date.
        sql << QStringLiteral("UPDATE %1 SET fechadevolucion = '%2' WHERE %3 = 503;")
                   .arg(QLatin1String(table), day(round % 2 == 0 ? 2 : 12),
                        QLatin1String(qstrcmp(table, "cedula") == 0 ? "cedulaid" : "mandamientosid"));
        sql << QStringLiteral(
                   "UPDATE %1 SET fechadevolucion = 'pendiente' WHERE rowid = (SELECT max(rowid) - 3 "
                   "FROM %1);")
                   .arg(QLatin1String(table));
    }
    sql << QStringLiteral("UPDATE oficios SET jusgado = 'civil 1' WHERE oficiosid = 502;");
    sql << QStringLiteral(
               "INSERT INTO expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, "
               "jusgado, iddepto, retirado, terminado, fechadevuelve) VALUES ('Pérez Otro', 'Pérez c/ "
               "Gómez Importado %1 s/ daños', %1, '%2', 1, 'Civil 1', 1, -1, 0, '%3'), ('Gómez Po', "
               "'Polo c/ Pérez s/ cobro', 5%1, '%2', 1, 'civil 1', 1, 0, 0, NULL);")
               .arg(n)
               .arg(kToday.toString(Qt::ISODate), day(3));
    sql << QStringLiteral("UPDATE expediente SET fechadevuelve = '%1' WHERE autoexpediente = 2;")
               .arg(day(round % 9));
    sql << QStringLiteral(
               "INSERT INTO clientes (inscrip, apellido, nombre) VALUES ('%1', 'GÓMEZ', 'Importada');")
               .arg(n);
    sql << QStringLiteral(
        "INSERT INTO deudaclientes (apellido, nombre, autocliente) VALUES ('gomez', 'Otra', '1');");
    sql << QStringLiteral("INSERT INTO jusgado (juzgado, deptoid) VALUES ('Civil %1', 1);").arg(n);
    return sqlite3_exec(db, sql.join(u'\n').toUtf8().constData(), nullptr, nullptr, nullptr);
}

// Every key table and title index made again from its rows, on a connection of its own.
int keyEverythingAgain(const QString& database) {
    SqliteTool keyer(database);
    data::spanish::registerOn(keyer.db);
    data::keys::registerFunctions(keyer.db);
    sqlite3_busy_timeout(keyer.db, 20000);
    if (int rc = keyer.exec(QStringLiteral("BEGIN IMMEDIATE")); rc != SQLITE_OK) return rc;
    data::keys::KeyState state = data::keys::compare(keyer.db);
    for (const data::schema::SearchKeyTable& k : data::schema::searchKeyTables()) {
        state.staleTables << QLatin1String(k.keyTable);
        if (k.trigramColumn) state.staleTables << data::schema::trigramTable(k);
    }
    state.staleTables.removeDuplicates();
    const int rc = data::keys::rebuild(keyer.db, state);
    keyer.exec(rc == SQLITE_OK ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    return rc;
}

} // namespace

// The firm, with SQLite's own trace on every connection the program opens (made before the start).
struct KeyReads : Firm {
    KeyReadsTrace trace;
    void SetUp() override {
        Firm::SetUp();
        if (HasFatalFailure()) return;
        trace.program(env.Connection1().handle());
    }
    // Every statement the trace found reading a keyed table through its keys, with its values in
    // place, as the program's lists, counts, prints and searches ran it once.
    QStringList learned() {
        trace.clear();
        readsByPart_.clear();
        silentSteps_.clear();
        // What the trace counted so far: every run of a statement that reads the keys.
        const auto traced = [this] { return trace.runs() + int(trace.expandedInTransactions().size()); };
        int before = 0;
        afterStep = [&](const QString& what) {
            const int now = traced();
            readsByPart_[partOf(what)] += now - before;
            if (now == before) silentSteps_ << what;
            before = now;
        };
        runEveryListCountPrintAndSearch();
        afterStep = {};
        return trace.expanded() + trace.expandedInTransactions();
    }
    // The part of the program a step of runEveryListCountPrintAndSearch() belongs to.
    static QString partOf(const QString& step) {
        for (const char* part : {"the court round", "the listing", "the main window's due", "the main window's list",
                                 "the case folder's", "the main window's case search", "the clients window's",
                                 "the courts panel's", "the court picked", "a court rename's carry"})
            if (step.startsWith(QLatin1String(part))) return QLatin1String(part);
        return step;
    }
    // The parts whose statements read the keys: the court rounds, the due counts and lists, the
    // case folder's lists and searches, the case search, the clients' search and a rename's carry.
    static QStringList partsThatReadTheKeys() {
        return {QStringLiteral("the court round"),         QStringLiteral("the main window's due"),
                QStringLiteral("the main window's list"),  QStringLiteral("the case folder's"),
                QStringLiteral("the main window's case search"), QStringLiteral("the clients window's"),
                QStringLiteral("a court rename's carry")};
    }
    // For a failure of the count of statements learned: how many runs of statements reading a key
    // table each part of the program gave, the parts that should read the keys and gave none, and
    // every step that gave none.
    [[nodiscard]] std::string notReadingTheKeys() const {
        QStringList counts, missing;
        for (const auto& [part, reads] : readsByPart_)
            counts << QStringLiteral("%1: %2").arg(part).arg(reads);
        for (const QString& part : partsThatReadTheKeys())
            if (readsByPart_.count(part) == 0 || readsByPart_.at(part) == 0) missing << part;
        return ("parts that ran no statement reading a key table: " +
                (missing.isEmpty() ? QStringLiteral("none") : missing.join(QStringLiteral(", "))) +
                "\nruns of statements reading a key table, by part: " + counts.join(QStringLiteral(", ")) +
                "\nsteps that read no key table: " + silentSteps_.join(QStringLiteral("; ")))
            .toStdString();
    }
    std::map<QString, int> readsByPart_;
    QStringList silentSteps_;
    // The statements whose read held another program's commit without its keys, with what it held.
    std::string misses() const {
        std::string out;
        for (const auto& [sql, seen] : trace.seen())
            if (seen.missed > 0)
                out += "\n" + std::to_string(seen.missed) + " of " + std::to_string(seen.runs) +
                       " runs read " + seen.miss.toStdString() + ": " + sql.left(160).toStdString();
        return out;
    }
};

// Each statement that reads a key table, run after another program wrote rows, gives what it gives
// once every key has been made again from the rows: no list, count, print or search misses a row
// another program added, lists a row on its old date or court, or lists as due a date made
// unreadable, whatever the screen it belongs to.
TEST_F(KeyReads, EveryStatementThatReadsTheKeysSeesWhatAnotherProgramWrote) {
    const QStringList statements = learned();
    // SQLite ran them for the program: the court rounds, the due lists and their counts, the searches
    // by court and by title, the clients' search, the courts panel's counts and a rename's carry.
    ASSERT_GE(statements.size(), 40) << notReadingTheKeys();
    for (const QString& part : partsThatReadTheKeys())
        EXPECT_GT(readsByPart_[part], 0) << qPrintable(part) << " ran no statement reading a key table";
    for (const char* keys :
         {"cedula_claves", "mandamiento_claves", "oficios_claves", "expediente_claves", "clientes_claves"})
        EXPECT_TRUE(statements.join(u'\n').contains(QLatin1String(keys))) << keys;
    EXPECT_FALSE(trace.expandedInTransactions().isEmpty()) << "the rename's carry, in its transaction";

    SqliteTool other(database());
    sqlite3_busy_timeout(other.db, 20000);
    int seenToChange = 0;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QString& s = statements[i];
        SCOPED_TRACE(s.toStdString());
        const QStringList before = resultOf(s, {});
        ASSERT_EQ(writeAsAnotherProgram(other.db, int(i)), SQLITE_OK) << sqlite3_errmsg(other.db);
        const QStringList read = resultOf(s, {});
        ASSERT_EQ(keyEverythingAgain(database()), SQLITE_OK);
        const QStringList keyed = resultOf(s, {});
        EXPECT_EQ(read, keyed);
        if (keyed != before) ++seenToChange;
    }
    // What another program wrote shows in most of them (a list of the other department's court
    // need not change).
    EXPECT_GT(seenToChange, int(statements.size() / 2));
}

// Another program commits a new notice (and changes other rows) just as each list, count or print of
// the program has passed the gate, before its read of the file begins: the trace has it commit as the
// statement begins to run. No statement reads that commit without its keys (it reads as the file
// stood when its keys were looked at, or has them made first); before, each read the commit the gate
// had not keyed.
TEST_F(KeyReads, ACommitOfAnotherProgramJustBeforeARead) {
    const QStringList statements = learned();
    ASSERT_GE(statements.size(), 40) << notReadingTheKeys();
    ASSERT_EQ(trace.missed(), 0) << "with nobody else writing:" << misses();
    SqliteTool other(database());
    int commits = 0;
    trace.beforeTheRead([&](const QString&) {
        // Under the program's own write lock it cannot, and needs not.
        if (writeAsAnotherProgram(other.db, 100 + commits) == SQLITE_OK)
            ++commits;
        else
            sqlite3_exec(other.db, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    trace.clear();
    runEveryListCountPrintAndSearch();
    trace.beforeTheRead({});
    EXPECT_GE(commits, 40) << "commits made just before a read";
    EXPECT_GE(trace.runs(), 40) << "runs checked";
    EXPECT_EQ(trace.missed(), 0) << misses();
}

// Another program, a process of its own, commits a new cédula, mandamiento, oficio, case file, client
// and debtor and moves another notice's date, in one transaction every 0 to 20 ms, while the program
// runs every list, count, print and search over and over: no read of any of them holds a commit of
// the other program without its keys.
TEST_F(KeyReads, AnotherProgramCommittingInALoop) {
    const QStringList statements = learned();
    ASSERT_GE(statements.size(), 40) << notReadingTheKeys();
    const std::map<QString, KeyReadsTrace::Seen> once = trace.seen();
    trace.clear();
    const QString commit = QStringLiteral(
        "INSERT INTO cedula (cedulaid, fechadevolucion, carpetaid, expediente, jusgado, iddepto, retirado) "
        "VALUES (20000 + %1, date('now', '+2 days'), 1, 1, 'Civil 1', 1, 0);"
        "INSERT INTO mandamiento (mandamientosid, fechadevolucion, carpetaid, expediente, jusgado, iddepto, "
        "retirado) VALUES (20000 + %1, date('now', '+3 days'), 1, 1, 'Civil 1', 1, 0);"
        "INSERT INTO oficios (oficiosid, fechadevolucion, caarpetaid, expediente, jusgado, iddepto) VALUES "
        "(20000 + %1, date('now', '+4 days'), 1, 1, 'Civil 1', 1);"
        "INSERT INTO expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, jusgado, "
        "iddepto, "
        "retirado, terminado, fechadevuelve) VALUES ('Pérez Otro', 'Pérez c/ Gómez lote %1 s/ daños', 900 + "
        "%1, date('now'), 1, 'Civil 1', 1, -1, 0, date('now', '+1 days'));"
        "INSERT INTO clientes (inscrip, apellido, nombre) VALUES ('L%1', 'GÓMEZ', 'Otra');"
        "INSERT INTO deudaclientes (apellido, nombre, autocliente) VALUES ('gomez', 'Otro', '1');"
        "UPDATE cedula SET fechadevolucion = date('now', '+' || (%1 % 20) || ' days') WHERE cedulaid = 501");
    anotherprogram::Committer committer(database(), commit, 1000000, 20);
    ASSERT_TRUE(committer.started());
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds && committer.running(); ++round)
        runEveryListCountPrintAndSearch();
    QString why;
    const int made = committer.stop(&why);
    ASSERT_GE(made, 0) << why.toStdString();
    EXPECT_GE(made, kRounds) << "the other program's commits while the lists ran";
    EXPECT_EQ(trace.missed(), 0) << made << " commits, " << trace.runs() << " runs checked:" << misses();
    for (const auto& [sql, seen] : once)
        EXPECT_GE(trace.seen().count(sql) ? trace.seen().at(sql).runs : 0, 1)
            << "never checked with the other program writing: " << sql.toStdString();
}

namespace {

// The statements that make `table` again as the file holds it: the table, then its indexes and, when
// asked, its triggers.
QString madeAgain(SqliteTool& tool, const QString& table, bool withTriggers) {
    QStringList sql{QStringLiteral("DROP TABLE %1").arg(table)};
    sqlite3_stmt* st = nullptr;
    const QByteArray read =
        QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = '%1' AND sql IS NOT "
                       "NULL AND type IN ('table', 'index'%2) ORDER BY type = 'table' DESC, "
                       "type = 'index' DESC")
            .arg(table, withTriggers ? QStringLiteral(", 'trigger'") : QString())
            .toUtf8();
    if (sqlite3_prepare_v2(tool.db, read.constData(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            sql << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return sql.join(QStringLiteral(";\n")) + u';';
}

} // namespace

// Another program touches the schema so that it means the same (a table renamed and renamed back:
// SQLite rewrites the text of its triggers), or makes a key table again, empty (with or without its
// triggers), and then adds notices: the due counts, the lists and every later write of that program
// are read with their keys, in the session that runs, not the next; and where the program cannot make
// its keys whole (another program's table stands at the name of one of their indexes), the list says
// so instead of showing what it has.
TEST_F(KeyReads, AnotherProgramTouchingTheSchema) {
    SqliteTool other(database());
    sqlite3_busy_timeout(other.db, 20000);
    const auto due = [&] {
        return int(other.value(
            QStringLiteral("SELECT count(*) FROM cedula WHERE fechadevolucion BETWEEN '%1' AND '%2'")
                .arg(day(0), day(30))));
    };
    const auto add = [&](int first, int count) {
        for (int n = first; n < first + count; ++n)
            ASSERT_EQ(other.exec(QStringLiteral(
                                     "INSERT INTO cedula (cedulaid, fechadevolucion, carpetaid, expediente, "
                                     "jusgado, iddepto, retirado) VALUES (%1, '%2', 1, 1, 'Civil 1', 1, 0)")
                                     .arg(n)
                                     .arg(day(1 + n % 20))),
                      SQLITE_OK)
                << sqlite3_errmsg(other.db);
    };
    struct Case {
        const char* what;
        std::function<QString()> touch;
    };
    const Case cases[] = {
        {"a table renamed and renamed back",
         [] {
             return QStringLiteral(
                 "ALTER TABLE cedula RENAME TO cedula_otra; ALTER TABLE cedula_otra RENAME TO cedula;");
         }},
        {"a key table made again empty",
         [&] { return madeAgain(other, QStringLiteral("cedula_claves"), false); }},
        {"a key table made again empty with its triggers",
         [&] { return madeAgain(other, QStringLiteral("cedula_claves"), true); }},
    };
    int next = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(app::countDue(env, kToday).cedulas, due());
        ASSERT_EQ(other.exec(c.touch()), SQLITE_OK) << sqlite3_errmsg(other.db);
        add(next, 2);
        next += 2;
        EXPECT_EQ(app::countDue(env, kToday).cedulas, due()) << "the count after the change";
        ASSERT_TRUE(app::reopenDue(env, app::DueList::Cedulas, kToday, 30).ok());
        EXPECT_EQ(env.rsceddula().recordCount(), due()) << "the due list after the change";
        // And what that program writes from then on.
        add(next, 3);
        next += 3;
        EXPECT_EQ(app::countDue(env, kToday).cedulas, due()) << "the count after later writes";
        // The one-court round "A Vencer" of the cédulas, as it reads once every key is made again.
        for (const auto& q :
             app::listings::courtRound(Round::Due, everyScope(QStringLiteral("Civil 1")).back(), kToday))
            if (q.recordset == QLatin1String("rsceddula")) {
                const QStringList read = resultOf(q.sql, q.params);
                ASSERT_EQ(keyEverythingAgain(database()), SQLITE_OK);
                EXPECT_EQ(read, resultOf(q.sql, q.params)) << "the one-court round after later writes";
            }
    }
    EXPECT_EQ(trace.missed(), 0) << misses();

    // A table of another program's at the name of one of the key table's indexes: the program cannot
    // make the key table whole, and the list tells it, naming the table, rather than list what it has.
    const QString index = QStringLiteral("ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid");
    ASSERT_EQ(other.exec(madeAgain(other, QStringLiteral("cedula_claves"), false) +
                         QStringLiteral(
                             "DROP INDEX IF EXISTS %1; CREATE TABLE %1 (nota TEXT); INSERT INTO %1 VALUES "
                             "('de otro programa');")
                             .arg(index)),
              SQLITE_OK)
        << sqlite3_errmsg(other.db);
    add(next, 1);
    const data::DbResult reopened = app::reopenDue(env, app::DueList::Cedulas, kToday, 30);
    EXPECT_FALSE(reopened.ok()) << "listed " << env.rsceddula().recordCount() << " of " << due();
    EXPECT_TRUE(reopened.message().contains(index)) << reopened.message().toStdString();
    EXPECT_FALSE(app::countDue(env, kToday).cedulas.has_value());
}

namespace {

// A firm grown by another program's import: 2,000 case files with their titles, 3,000 cédulas,
// mandamientos and oficios over two departments' courts, 3,000 clients.
const char* const kImport =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO expediente "
    "(APELLNOM, descripcion, numexpediente, jusgado, iddepto, retirado, terminado, fechadevuelve, "
    "fechainicio) "
    "SELECT 'Parte ' || i, CASE i % 3 WHEN 0 THEN 'MUÑOZ c/ IMPORTADO s/ cobro ' WHEN 1 THEN 'PÉREZ c/ GÓMEZ "
    "s/ "
    "daños y perjuicios ' ELSE 'PAZ c/ VEGA s/ desalojo ' END || i, i, CASE i % 3 WHEN 0 THEN 'Civil 1' WHEN "
    "1 "
    "THEN 'Civil 2' ELSE 'Laboral 1' END, 1 + (i % 3) / 2, -(i % 2), 0, date('now', '+' || (i % 40 - 10) || "
    "' "
    "days'), date('now', '-' || i || ' days') FROM n;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO cedula "
    "(cedulaid, "
    "fechadevolucion, carpetaid, expediente, jusgado, iddepto, retirado) SELECT 10000 + i, date('now', '+' "
    "|| (i % "
    "60 - 30) || ' days'), 1 + i % 50, 1 + i % 2000, CASE i % 3 WHEN 0 THEN 'Civil 1' WHEN 1 THEN 'Civil 2' "
    "ELSE "
    "'Laboral 1' END, 1 + (i % 3) / 2, -(i % 2) FROM n;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO mandamiento "
    "(mandamientosid, fechadevolucion, carpetaid, expediente, jusgado, iddepto, retirado) SELECT 10000 + i, "
    "date('now', '+' || (i % 60 - 30) || ' days'), 1 + i % 50, 1 + i % 2000, CASE i % 3 WHEN 0 THEN 'Civil "
    "1' "
    "WHEN 1 THEN 'Civil 2' ELSE 'Laboral 1' END, 1 + (i % 3) / 2, -(i % 2) FROM n;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO oficios "
    "(oficiosid, fechadevolucion, caarpetaid, expediente, jusgado, iddepto) SELECT 10000 + i, date('now', "
    "'+' || (i "
    "% 60 - 30) || ' days'), 1 + i % 50, 1 + i % 2000, CASE i % 3 WHEN 0 THEN 'Civil 1' WHEN 1 THEN 'Civil "
    "2' ELSE "
    "'Laboral 1' END, 1 + (i % 3) / 2 FROM n;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO clientes "
    "(inscrip, "
    "apellido, nombre) SELECT 1000 + i, CASE i % 3 WHEN 0 THEN 'MUÑOZ' WHEN 1 THEN 'PAZ' ELSE 'GÓMEZ' END, "
    "'ANA' FROM "
    "n;";

// The court rounds and the title searches, as the program writes them.
std::vector<Statement> roundsAndSearches() {
    std::vector<Statement> out;
    for (const Round round : {Round::Due, Round::Overdue, Round::Withdrawn, Round::NotWithdrawn})
        for (const RoundScope& scope : everyScope(QStringLiteral("Civil 2")))
            for (const auto& q : app::listings::courtRound(round, scope, kToday))
                out.push_back({q.sql, q.params});
    for (const char* text : {"muñoz", "mu", "cobro 19", "e", "daños y perjuicios 1", "s/ desalojo 2"})
        if (const auto q = app::caseSearchQuery(app::CaseCriterion::Title, QString::fromUtf8(text)))
            out.push_back({q->sql, q->params});
    out.push_back({QStringLiteral("select * from clientes where apellido like ?"), {QStringLiteral("muñ%")}});
    return out;
}

// What a statement read: its rows, every column as text, and the steps of SQLite's machine it took
// (the rows it read, by whatever plan); -1 steps when it was stopped at `budget`. A list the data
// layer gives in two statements is read as the program reads it: its keys, and its rows looked up
// behind them (the row id each row begins with left out), in one read of the file.
struct Read {
    QStringList rows;
    qint64 steps = 0;
};

Read readOn(sqlite3* db, const data::BoundStatement& s, qint64 budget) {
    Read out;
    struct Budget {
        qint64 left;
    } left{budget};
    sqlite3_progress_handler(
        db, 1000,
        [](void* p) {
            auto* b = static_cast<Budget*>(p);
            b->left -= 1000;
            return b->left < 0 ? 1 : 0;
        },
        &left);
    const bool twoSteps = !s.lookup.isEmpty();
    sqlite3_stmt* st = nullptr;
    sqlite3_stmt* lookup = nullptr;
    const auto prepare = [&](const QString& sql, const QVariantList& params, int first, sqlite3_stmt** to) {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, to, nullptr) != SQLITE_OK) return false;
        for (int i = 0; i < params.size(); ++i)
            data::bindValue(*to, first + i, params[i]);
        return true;
    };
    if (!(twoSteps ? prepare(s.keys, s.keyParams, 1, &st) &&
                         prepare(s.lookup, s.lookupParams, (1 + s.keyValues) * data::kRowsLookedUpAtOnce + 1,
                                 &lookup)
                   : prepare(s.sql, s.params, 1, &st))) {
        out.rows << QString::fromUtf8(sqlite3_errmsg(db));
        out.steps = -1;
    } else {
        if (twoSteps) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        data::RowsLookedUp looked(st, lookup, s.keyValues);
        sqlite3_stmt* const rowOf = twoSteps ? lookup : st;
        const int first = twoSteps ? 1 : 0;
        const auto step = [&] { return twoSteps ? looked.step() : sqlite3_step(st); };
        int rc;
        while ((rc = step()) == SQLITE_ROW) {
            QStringList cells;
            for (int c = first; c < sqlite3_column_count(rowOf); ++c)
                cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rowOf, c)));
            out.rows << cells.join(u'|');
        }
        // The lookup's steps add up over its batches.
        out.steps = rc == SQLITE_DONE
                        ? sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 0) +
                              (lookup ? sqlite3_stmt_status(lookup, SQLITE_STMTSTATUS_VM_STEP, 0) : 0)
                        : -1;
        if (twoSteps) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    sqlite3_finalize(lookup);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    return out;
}

// The statistics another program may leave, generated: each true row of a whole analysis rewritten in
// one way, or in ways drawn at random, into rows SQLite reads as it may.
using StatRow = std::tuple<QByteArray, QByteArray, QByteArray>; // SQL literals: table, index, statistic

QByteArray literal(const QByteArray& text) {
    return '\'' + QByteArray(text).replace('\'', "''") + '\'';
}
QByteArray blob(const QByteArray& bytes) {
    return "x'" + bytes.toHex() + '\'';
}
QByteArray counts(const QByteArray& stat, const std::function<QByteArray(int)>& each) {
    QList<QByteArray> words = stat.split(' ');
    for (int i = 0; i < words.size(); ++i)
        words[i] = each(i);
    return words.join(' ');
}

struct Shape {
    const char* what;
    std::function<std::vector<StatRow>(const QByteArray& table, const QByteArray& index,
                                       const QByteArray& stat, std::mt19937_64& random)>
        rows;
};

std::vector<Shape> hostileShapes() {
    const auto one = [](const QByteArray& stat) { return counts(stat, [](int) { return QByteArray("1"); }); };
    const auto index = [](const QByteArray& i) { return i.isEmpty() ? QByteArray("NULL") : literal(i); };
    return {
        {"every count one",
         [=](auto& t, auto& i, auto& s, auto&) {
             return std::vector<StatRow>{{literal(t), index(i), literal(one(s))}};
         }},
        {"the table's name ending in a zero byte, counts of one",
         [=](auto& t, auto& i, auto& s, auto&) {
             return std::vector<StatRow>{{literal(t), index(i), literal(s)},
                                         {blob(t + '\0'), index(i), literal(one(s))}};
         }},
        {"the table's name stored as bytes",
         [=](auto& t, auto& i, auto& s, auto&) {
             return std::vector<StatRow>{{blob(t), index(i), literal(one(s))}};
         }},
        {"a blank before the counts",
         [=](auto& t, auto& i, auto& s, auto&) {
             return std::vector<StatRow>{{literal(t), index(i), literal(' ' + one(s))}};
         }},
        {"a plus sign before the counts",
         [=](auto& t, auto& i, auto& s, auto&) {
             return std::vector<StatRow>{{literal(t), index(i), literal('+' + one(s))}};
         }},
        {"a first count of 2^32",
         [=](auto& t, auto& i, auto& s, auto&) {
             return std::vector<StatRow>{{literal(t), index(i), literal(counts(s, [](int w) {
                                              return w == 0 ? QByteArray("4294967296") : QByteArray("1");
                                          }))}};
         }},
        {"a first count of 2^62",
         [=](auto& t, auto& i, auto& s, auto&) {
             return std::vector<StatRow>{{literal(t), index(i), literal(counts(s, [](int w) {
                                              return w == 0 ? QByteArray("4611686018427387904")
                                                            : QByteArray("1");
                                          }))}};
         }},
        {"names in capitals and in mixed case",
         [=](auto& t, auto& i, auto& s, auto&) {
             return std::vector<StatRow>{
                 {literal(t.toUpper()), index(i.toUpper()), literal(one(s))},
                 {literal(t.left(1).toUpper() + t.mid(1)), index(i), literal(one(s))}};
         }},
        {"names with a blank or a byte after them",
         [=](auto& t, auto& i, auto& s, auto&) {
             return std::vector<StatRow>{
                 {literal(t + ' '), index(i), literal(one(s))},
                 {blob(t + '\x01'), index(i.isEmpty() ? i : i + ' '), literal(one(s))}};
         }},
        {"random counts from 0 to 2^63",
         [=](auto& t, auto& i, auto& s, std::mt19937_64& random) {
             return std::vector<StatRow>{{literal(t), index(i), literal(counts(s, [&](int) {
                                              return QByteArray::number(quint64(random() >> (random() % 64)) &
                                                                        ~(quint64(1) << 63));
                                          }))}};
         }},
        {"random bytes",
         [=](auto& t, auto& i, auto&, std::mt19937_64& random) {
             QByteArray bytes;
             for (int k = int(random() % 24); k >= 0; --k)
                 bytes += char(random() & 0xFF);
             return std::vector<StatRow>{{literal(t), index(i), blob(bytes)},
                                         {literal(t), index(i), literal(bytes.toHex(' '))}};
         }},
    };
}

} // namespace

// Statistics another program writes, of every shape SQLite reads (generated from a whole analysis of
// the file: each row rewritten one way, or every way at random; the rows of one table alone, the
// others as the analysis left them; or beside a row of the program's own with its print computed
// again, as another program can), before the program opens the file or while one of its lists is
// half read, and that program then holds the file's write lock, so that the program can put none of
// its own back: every court round and title search the program reads meanwhile takes at most three
// times the steps it takes on the same file analyzed whole, and gives the same rows; `torvane
// --check` names the rows that are not the program's, and once the lock is let go the program's own
// are back.
TEST_F(Firm, NoStatisticAnotherProgramWritesMisleadsTheRoundsOrTheTitleSearch) {
    {
        SqliteTool other(database());
        sqlite3_busy_timeout(other.db, 20000);
        ASSERT_EQ(other.exec(QString::fromUtf8(kImport)), SQLITE_OK) << sqlite3_errmsg(other.db);
    }
    // The program keys the import (and gathers its statistics), as a round would.
    ASSERT_TRUE(env.Connection1().keyRowsWrittenElsewhere().ok());
    const std::vector<Statement> statements = roundsAndSearches();
    // The same file analyzed whole, read by a plain connection: what each statement, as the program
    // writes it, reads and gives there.
    const QString whole = dir.filePath(QStringLiteral("entero.db"));
    std::vector<data::BoundStatement> written;
    std::vector<Read> reference;
    std::vector<StatRow> analyzed;
    {
        ASSERT_EQ(env.Connection1().execute(QStringLiteral("VACUUM INTO ?"), {whole}).message().toStdString(),
                  "");
        SqliteTool file(whole);
        data::spanish::registerOn(file.db);
        data::keys::registerFunctions(file.db);
        ASSERT_EQ(file.exec(QStringLiteral("ANALYZE")), SQLITE_OK);
        for (const Statement& s : statements) {
            data::BoundStatement b;
            ASSERT_TRUE(env.Connection1().throughTheGate(s.sql, s.params, &b).ok());
            written.push_back(b);
            reference.push_back(readOn(file.db, b, std::numeric_limits<qint64>::max()));
            if (qEnvironmentVariableIsSet("DEBUG_GATE"))
                printf("REF %lld steps %lld rows: %s\n", reference.back().steps,
                       (long long)reference.back().rows.size(), s.sql.left(90).toUtf8().constData());
            ASSERT_GT(reference.back().steps, 0) << b.sql.toStdString();
        }
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(file.db, "SELECT tbl, coalesce(idx, ''), stat FROM sqlite_stat1", -1,
                                     &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            analyzed.emplace_back(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                                  QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                                  QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))));
        sqlite3_finalize(st);
    }
    ASSERT_GT(analyzed.size(), std::size_t(20));

    // Each statement as the program reads it now, held against the whole analysis.
    const auto readAsTheProgram = [&](const std::string& when) {
        data::Connection& c = env.Connection1();
        for (std::size_t i = 0; i < statements.size(); ++i) {
            SCOPED_TRACE(statements[i].sql.toStdString());
            data::BoundStatement b;
            ASSERT_TRUE(c.throughTheGate(statements[i].sql, statements[i].params, &b).ok());
            sqlite3* reading = c.takeReadingConnection();
            ASSERT_NE(reading, nullptr);
            const Read read = readOn(reading, b, 3 * reference[i].steps);
            c.giveBackReadingConnection(reading);
            EXPECT_GE(read.steps, 0) << when
                                     << ": more than three times the steps of the file analyzed whole ("
                                     << reference[i].steps << ")";
            if (read.steps >= 0) {
                EXPECT_EQ(read.rows, reference[i].rows) << when;
            }
        }
    };
    readAsTheProgram("the program's own statistics");

    SqliteTool other(database());
    sqlite3_busy_timeout(other.db, 20000);
    const auto exec = [&](const QByteArray& sql) {
        ASSERT_EQ(sqlite3_exec(other.db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other.db) << ": " << sql.toStdString();
    };
    // The program's own row for the rows the file holds, its print computed as the program computes
    // it: what another program can write.
    const auto withTheProgramsPrint = [&] {
        QByteArray text;
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(other.db, "SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY rowid", -1,
                                     &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 3; ++c) {
                const int kind = sqlite3_column_type(st, c);
                const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                       sqlite3_column_bytes(st, c));
                text += (c ? " " : "") +
                        (kind == SQLITE_NULL ? QByteArray("n") : "-ifts b"[kind] + bytes.toHex());
            }
            text += '\n';
        }
        sqlite3_finalize(st);
        const QByteArray print =
            QCryptographicHash::hash(QByteArray("torvane: las estadísticas que reunió el programa\n") + text,
                                     QCryptographicHash::Sha256);
        exec("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES ('" + QByteArray(data::statistics::kOwnRow) +
             "', NULL, " + literal("1 " + print.toHex() + '\n' + text) + ")");
        EXPECT_TRUE(data::statistics::areTheProgramsOwn(other.db)) << "the print is no longer computed so";
    };
    struct Planted {
        std::string what;
        std::vector<StatRow> rows;
        bool printed = false;
    };
    const auto plant = [&](const Planted& planted) {
        QByteArray sql = "DELETE FROM sqlite_stat1;";
        for (const auto& [table, index, stat] : planted.rows)
            sql += "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (" + table + ", " + index + ", " + stat +
                   ");";
        exec(sql);
        if (planted.printed) withTheProgramsPrint();
        // A change of the schema, so that every connection reads them again.
        exec("CREATE TABLE otra_herramienta (x); DROP TABLE otra_herramienta;");
    };
    std::mt19937_64 random(73);
    std::vector<Shape> shapes = hostileShapes();
    // Every row drawn at random from the shapes, three times over.
    for (int draw = 0; draw < 3; ++draw)
        shapes.push_back({"every way at random", [shapes](auto& t, auto& i, auto& s, std::mt19937_64& r) {
                              return shapes[r() % shapes.size()].rows(t, i, s, r);
                          }});
    // Each shape on every table's rows; two on one table's rows alone (the planner then weighs that
    // table against the others as analyzed); every count one under the program's recomputed print.
    std::vector<Planted> cases;
    const auto shaped = [&](const Shape& shape, const QByteArray& only) {
        std::vector<StatRow> rows;
        for (const auto& [table, index, stat] : analyzed) {
            if (!only.isEmpty() && table != only) {
                rows.emplace_back(literal(table), index.isEmpty() ? QByteArray("NULL") : literal(index),
                                  literal(stat));
                continue;
            }
            for (const StatRow& row : shape.rows(table, index, stat, random))
                rows.push_back(row);
        }
        return rows;
    };
    for (const Shape& shape : shapes)
        cases.push_back({shape.what, shaped(shape, {})});
    std::vector<QByteArray> tables;
    for (const auto& [table, index, stat] : analyzed)
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
    for (const QByteArray& table : tables)
        for (const std::size_t s : {std::size_t(0), std::size_t(7)})
            cases.push_back({shapes[s].what + std::string(", the rows of ") + table.toStdString() + " alone",
                             shaped(shapes[s], table)});
    cases.push_back({"every count one, with the program's print", shaped(shapes[0], {}), true});

    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.what);
        // While a list of the program is half read.
        data::Recordset& list = env.rsceddula();
        ASSERT_TRUE(data::ReopenRecordset(list, QStringLiteral("select * from cedula"), {}).ok());
        ASSERT_GT(env.Connection1().readingConnectionsInUse(), 0);
        plant(planted);
        if (!planted.printed) {
            EXPECT_FALSE(data::checkStatistics(database()).lines.isEmpty());
        }
        exec("BEGIN IMMEDIATE");
        readAsTheProgram("written while a list is half read, the write lock held");
        exec("COMMIT");
        list.close();
        if (!planted.printed) {
            ASSERT_TRUE(env.execute(QStringLiteral("select count(*) from cedula_claves")).ok());
            EXPECT_TRUE(data::checkStatistics(database()).lines.isEmpty());
        }
        // Before the program opens the file.
        plant(planted);
        exec("BEGIN IMMEDIATE");
        const auto opened = env.open(database(), data::OpenMode::ExistingOnly);
        ASSERT_TRUE(opened.ok()) << opened.message().toStdString();
        readAsTheProgram("written before the open, the write lock held");
        exec("COMMIT");
    }
}

// Statistics another program writes of one table alone, every count one, under the program's print
// computed again over them (as another program can): the program takes them for its own, and so
// holds them against what the table holds. Every table of the import whose statistics then claim
// far fewer rows than it holds is gathered again before the program's next statement reads the
// file; none is passed over.
TEST_F(Firm, StatisticsUnderTheProgramsPrintAreHeldToWhatEachTableHolds) {
    {
        SqliteTool other(database());
        sqlite3_busy_timeout(other.db, 20000);
        ASSERT_EQ(other.exec(QString::fromUtf8(kImport)), SQLITE_OK) << sqlite3_errmsg(other.db);
    }
    ASSERT_TRUE(env.Connection1().keyRowsWrittenElsewhere().ok());
    SqliteTool other(database());
    sqlite3_busy_timeout(other.db, 20000);
    const auto exec = [&](const QByteArray& sql) {
        ASSERT_EQ(sqlite3_exec(other.db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other.db) << ": " << sql.toStdString();
    };
    const auto number = [&](const QByteArray& sql) {
        sqlite3_stmt* st = nullptr;
        qint64 n = -1;
        if (sqlite3_prepare_v2(other.db, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    };
    // The fewest rows a table's statistics claim (SQLite takes the table's size from one of them).
    const auto claimed = [&](const QByteArray& table) {
        return number("SELECT min(CAST(stat AS INTEGER)) FROM sqlite_stat1 WHERE tbl = " + literal(table));
    };
    // The tables the program's statistics speak of, with the rows each holds.
    std::vector<std::pair<QByteArray, qint64>> tables;
    {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(other.db,
                                     "SELECT DISTINCT tbl FROM sqlite_stat1 WHERE tbl <> 'sqlite_torvane'", -1,
                                     &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            tables.emplace_back(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), 0);
        sqlite3_finalize(st);
    }
    for (auto& [table, rows] : tables)
        rows = number("SELECT count(*) FROM \"" + table + "\"");
    // The program's own row over the rows the file holds, its print computed as the program computes it.
    const auto withTheProgramsPrint = [&] {
        exec("DELETE FROM sqlite_stat1 WHERE tbl = 'sqlite_torvane'");
        QByteArray text;
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(other.db, "SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY rowid", -1,
                                     &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 3; ++c) {
                const int kind = sqlite3_column_type(st, c);
                const QByteArray bytes(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                       sqlite3_column_bytes(st, c));
                text += (c ? " " : "") +
                        (kind == SQLITE_NULL ? QByteArray("n") : "-ifts b"[kind] + bytes.toHex());
            }
            text += '\n';
        }
        sqlite3_finalize(st);
        const QByteArray print =
            QCryptographicHash::hash(QByteArray("torvane: las estadísticas que reunió el programa\n") + text,
                                     QCryptographicHash::Sha256);
        exec("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES ('" + QByteArray(data::statistics::kOwnRow) +
             "', NULL, " + literal("1 " + print.toHex() + '\n' + text) + ")");
        ASSERT_TRUE(data::statistics::areTheProgramsOwn(other.db)) << "the print is no longer computed so";
    };
    int held = 0;
    for (const auto& [table, rows] : tables) {
        // A claim of one row is let stand for a table of a few rows.
        if (rows < 100) continue;
        SCOPED_TRACE(table.toStdString());
        ++held;
        // Every count of the table's rows one, the rest as the program gathered them.
        QList<QByteArray> stats;
        {
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(other.db,
                                         ("SELECT rowid, stat FROM sqlite_stat1 WHERE tbl = " + literal(table))
                                             .constData(),
                                         -1, &st, nullptr),
                      SQLITE_OK);
            while (sqlite3_step(st) == SQLITE_ROW)
                stats << QByteArray::number(sqlite3_column_int64(st, 0)) + ' ' +
                             QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            sqlite3_finalize(st);
        }
        for (const QByteArray& row : stats) {
            const QByteArray rowid = row.left(row.indexOf(' '));
            exec("UPDATE sqlite_stat1 SET stat = " +
                 literal(counts(row.mid(row.indexOf(' ') + 1), [](int) { return QByteArray("1"); })) +
                 " WHERE rowid = " + rowid);
        }
        withTheProgramsPrint();
        if (HasFatalFailure()) return;
        // A change of the schema, so that every connection reads them again.
        exec("CREATE TABLE otra_herramienta (x); DROP TABLE otra_herramienta;");
        ASSERT_EQ(claimed(table), 1);
        // The program's next statement.
        ASSERT_TRUE(env.execute(QStringLiteral("select count(*) from cedula_claves")).ok());
        const qint64 now = claimed(table);
        EXPECT_GE(now * 8, rows) << "the statistics of " << table.toStdString()
                                 << ", every count one under the program's print, still claim " << now
                                 << " rows after the program's next statement, where the table holds " << rows;
    }
    EXPECT_GE(held, 5) << "tables held to what they hold";
}

int main(int argc, char** argv) {
    if (const std::optional<int> other = anotherprogram::runIfAsked(argc, argv)) return *other;
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
