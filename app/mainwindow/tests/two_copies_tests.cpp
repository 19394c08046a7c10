// Two copies of the program on one data folder, and another program writing to it: whatever copy A
// has left open (a list of more than a screen, read only as far as its grid showed), its court
// rounds and its title search list what the others stored before the click.

#include "../../testsupport/TestFirm.h"
#include "../../testsupport/UserHand.h"
#include "MainWindowHand.h"
#include "host/tests/ChildProgram.h"

#include "context/Context.h"
#include "forms/Modules.h"
#include "host/tests/TestTime.h"
#include "listings/ListingQueries.h"
#include "listings/ListingsMenu.h"
#include "mainwindow/MainWindow.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <sqlite3.h>

using app::testing::clickToolbar;
using app::testing::shownTopLevel;
using app::testing::TestFirm;

namespace {

const QDate kToday(2026, 12, 15);

// Typed letter by letter, accented letters with the key of their capital, as a keyboard sends them.
void typeLetters(QWidget* box, const QString& text) {
    for (const QChar letter : text) {
        if (letter.unicode() < 0x80)
            QTest::keyClick(box, letter.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key(letter.toUpper().unicode()), QString(letter),
                                Qt::NoModifier);
    }
}

// Copy A: a firm of 300 clients named Pérez, each with a case file at "Civil 1" of the department
// "Azul", and the program's main window.
struct CopyA : TestFirm {
    CopyA() {
        host::Clock::set(QDateTime(kToday, QTime(9, 0)));
        exec("insert into deptojudi (departamento) values ('Azul')");
        exec("insert into jusgado (juzgado, deptoid) values ('Civil 1', 1), ('Civil 2', 1)");
        exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
             "insert into clientes (inscrip, apellido, nombre, docnum) "
             "select 1000 + i, 'Pérez ' || i, 'Ana', 1000 + i from n");
        exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
             "insert into expediente (APELLNOM, descripcion, carpetaid, jusgado, iddepto, numexpediente) "
             "select 'Pérez ' || i, 'Pérez ' || i || ' c/ Gómez s/ daños', i, 'Civil 1', 1, i from n");
        app::Modules::clear();
        app::registerModules();
        window = std::make_unique<app::MainWindow>();
        window->show();
    }
    ~CopyA() {
        window.reset();
        app::Modules::clear();
        report::Reports::reset();
    }
    QString database() const { return dir.filePath(QStringLiteral("quarnel.db")); }

    std::unique_ptr<app::MainWindow> window;
};

// The cédula numbers of a court round printed from the listings' menu.
QList<qint64> roundPrinted(data::DataEnvironment& env, const char* item) {
    app::ListingsMenu menu;
    menu.itemClick(QString::fromLatin1(item));
    QList<qint64> listed;
    data::Recordset& rs = env.rsceddula();
    for (int row = 0; row < rs.recordCount(); ++row)
        listed << rs.valueAt(row, "cedulaid").toLongLong();
    return listed;
}

// The stock shell, another program, runs sql on the file: what it said of a failure, or nothing.
std::string runByTheShell(const QString& shellProgram, const QString& database, const QString& sql) {
    QProcess shell;
    shell.start(shellProgram, {QStringLiteral("-bail"), database, sql});
    if (!testtime::ended(shell)) return "the shell did not finish";
    if (shell.exitCode() != 0) return "the shell failed: " + shell.readAllStandardError().toStdString();
    return {};
}

} // namespace

TEST(TwoCopies, AListLeftOpenHidesNothingTheOthersStoredFromTheRoundsOrTheTitleSearch) {
    const QString shellProgram = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shellProgram.isEmpty()) GTEST_SKIP() << "the sqlite3 program is not installed";
    CopyA a;

    // Copy A lists its clients named "pér" (300, more than a screen) and leaves the list as it is,
    // and searches the case files titled "pérez" as well.
    clickToolbar(*a.window, 1);
    QWidget* clients = shownTopLevel("Form2");
    ASSERT_TRUE(clients);
    QWidget* surname = app::testing::typingLine(*clients, "XPText4");
    surname->setFocus();
    typeLetters(surname, QStringLiteral("pér"));
    auto* timer = clients->findChild<widgets::TimerControl*>("Timer2");
    ASSERT_TRUE(timer);
    ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->timerEnabled(); }, testtime::kServerTime));
    auto* grid = clients->findChild<widgets::DataGrid*>("DataGrid2");
    ASSERT_TRUE(grid && grid->model());
    // Only the first rows have been read: the list stands as a user leaves it on the screen.
    ASSERT_TRUE(a.env->rsCommand1().hasMoreRows());
    ASSERT_LT(grid->model()->rowCount(), 300);

    // Copy B stores five cédulas due in three days at "Civil 1"; another program imports case files.
    {
        data::DataEnvironment b;
        ASSERT_TRUE(b.open(a.database()).ok());
        for (int n = 1; n <= 5; ++n)
            ASSERT_TRUE(b.execute("insert into cedula (cedulaid, fechadevolucion, expediente, jusgado, "
                                  "iddepto, retirado) values (?, ?, ?, 'Civil 1', 1, 0)",
                                  {900 + n, kToday.addDays(3), n})
                            .ok());
    }
    ASSERT_EQ(
        runByTheShell(
            shellProgram, a.database(),
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 26) "
                           "insert into expediente (APELLNOM, descripcion, carpetaid, jusgado, iddepto) "
                           "select 'Ordóñez ' || i, 'Ordóñez ' || i || ' c/ Banco s/ cobro', i, "
                           "'Civil 2', 1 from n")),
        std::string());
    // The client list is still open, half read.
    ASSERT_TRUE(a.env->rsCommand1().hasMoreRows());

    // Copy A prints its rounds: every court, the court, and the court's department.
    app::ListingsMenu::setShowSpy([](const QString&) {});
    const auto noSpy = qScopeGuard([] { app::ListingsMenu::setShowSpy({}); });
    const QList<qint64> stored = {901, 902, 903, 904, 905};
    for (const char* item : {"jusgavence", "jusganoretira"}) {
        for (const QString& court : {app::listings::kAllCourts, QStringLiteral("Civil 1")}) {
            app::context().JuzgadoListado = court;
            const QList<qint64> listed = roundPrinted(*a.env, item);
            ASSERT_TRUE(TestFirm::shownTexts().isEmpty()) << TestFirm::shownTexts().join('\n').toStdString();
            for (qint64 n : stored)
                EXPECT_TRUE(listed.contains(n))
                    << item << " of " << court.toStdString() << " lacks the cédula " << n
                    << " the other copy stored; listed " << listed.size();
        }
    }

    // The department's round, as the case folder asks for it: its switch on, the department named.
    QWidget* picture = a.window->findChild<QWidget*>("Image7");
    ASSERT_TRUE(picture);
    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
    QWidget* folder = shownTopLevel("Form5");
    ASSERT_TRUE(folder);
    folder->findChild<widgets::XpCheckBox*>("xpCheckBox8")->setValue(1);
    folder->findChild<widgets::DataCombo*>("DataCombo6")->setText(QStringLiteral("Azul"));
    for (const char* item : {"jusgavence", "jusganoretira"}) {
        const QList<qint64> listed = roundPrinted(*a.env, item);
        ASSERT_TRUE(TestFirm::shownTexts().isEmpty()) << TestFirm::shownTexts().join('\n').toStdString();
        for (qint64 n : stored)
            EXPECT_TRUE(listed.contains(n))
                << item << " of the department lacks the cédula " << n << " the other copy stored";
    }
    folder->findChild<widgets::XpCheckBox*>("xpCheckBox8")->setValue(0);
    folder->close();

    // And types a title another program wrote into the case search.
    clickToolbar(*a.window, 11);
    auto* titleBox = a.window->findChild<widgets::MultiLineTextBox*>("Text3");
    ASSERT_TRUE(titleBox);
    QWidget* typing = titleBox->focusProxy() ? titleBox->focusProxy() : titleBox;
    typing->setFocus();
    typeLetters(typing, QStringLiteral("ordóñez"));
    data::Recordset& found = a.env->rsexpediente();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return found.isOpen() && found.recordCount() == 26; }, testtime::kServerTime))
        << "the title search found " << found.recordCount() << " of the 26 case files imported";

    // No statement of the program's connection is left running between the user's events.
    QApplication::processEvents();
    sqlite3* db = a.env->Connection1().handle();
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
        EXPECT_FALSE(sqlite3_stmt_busy(st)) << sqlite3_sql(st);
}

namespace {

// A checkpoint of the log from a connection of another program: whether every frame of the log
// was copied into the file (no read of the program's holds any of them back), and how many.
bool logCheckpointedWhole(const QString& database, int* frames) {
    sqlite3* db = nullptr;
    bool whole = false;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        int log = -1, copied = -1;
        // The log is found by a first read of the file.
        if (sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) == SQLITE_OK) {
            whole = log > 0 && copied == log;
            if (frames) *frames = copied < log ? log - copied : 0;
        }
    }
    sqlite3_close_v2(db);
    return whole;
}

// The client window of copy A with its clients named "pér" listed (300, more than a screen), read
// only as far as its grid shows them.
QWidget* clientsListedHalfRead(CopyA& a) {
    clickToolbar(*a.window, 1);
    QWidget* clients = shownTopLevel("Form2");
    if (!clients) return nullptr;
    QWidget* surname = app::testing::typingLine(*clients, "XPText4");
    surname->setFocus();
    typeLetters(surname, QStringLiteral("pér"));
    auto* timer = clients->findChild<widgets::TimerControl*>("Timer2");
    if (!timer || !QTest::qWaitFor([timer] { return !timer->timerEnabled(); }, 10000)) return nullptr;
    return clients;
}

} // namespace

TEST(OpenLists, AClosedWindowGivesItsReadOfTheFileBack) {
    CopyA a;
    QWidget* clients = clientsListedHalfRead(a);
    ASSERT_TRUE(clients);
    data::Recordset& listed = a.env->rsCommand1();
    ASSERT_TRUE(listed.hasMoreRows());
    const data::Connection& connection = a.env->Connection1();
    ASSERT_GE(connection.readingConnectionsInUse(), 1);

    // "Salir": the list is no more on the screen, and holds no read of the file, well before the
    // time a list left on the screen waits for its user.
    QPointer<QWidget> window(clients);
    app::testing::press(*clients, "XPButton9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window; }, 5000));
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return connection.readingConnectionsInUse() == 0; },
                                data::Recordset::kLookMs / 2))
        << connection.readingConnectionsInUse() << " reads of the file still held after the window closed";
    EXPECT_LT(since.elapsed(), data::Recordset::kLookMs);
    // The list still answers with every row of its open.
    EXPECT_FALSE(listed.hasMoreRows());
    EXPECT_EQ(listed.recordCount(), 300);
}

TEST(OpenLists, TheLogIsCheckpointedWholeWithListsAndPreviewsLeftOpen) {
    const QString shellProgram = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shellProgram.isEmpty()) GTEST_SKIP() << "the sqlite3 program is not installed";
    CopyA a;
    for (const char* table : {"cedula", "mandamiento"})
        a.exec(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                           "insert into %1 (fechadevolucion, expediente, jusgado, iddepto, retirado) "
                           "select date('2026-12-20'), 1 + i % 300, 'Civil 1', 1, 0 from n")
                .arg(QLatin1String(table)));

    // The client list left half read on the screen; the listings of every cédula and every
    // mandamiento shown, and the cédulas listed again by another step (as the case folder lists a
    // case's notices), so that their preview keeps the rows of its listing.
    QWidget* clients = clientsListedHalfRead(a);
    ASSERT_TRUE(clients);
    ASSERT_TRUE(a.env->rsCommand1().hasMoreRows());
    app::ListingsMenu menu;
    for (const char* listing : {"todaslascedu", "mandatodo"}) {
        menu.itemClick(QString::fromLatin1(listing));
        ASSERT_TRUE(TestFirm::shownTexts().isEmpty()) << TestFirm::shownTexts().join('\n').toStdString();
    }
    ASSERT_TRUE(a.env->rsceddula().hasMoreRows());
    ASSERT_TRUE(data::ReopenRecordset(a.env->rsceddula(),
                                      QStringLiteral("select * from cedula where expediente = ?"), {7})
                    .ok());
    QApplication::processEvents();
    ASSERT_TRUE(a.env->rsmandamiento().hasMoreRows());
    const data::Connection& connection = a.env->Connection1();
    ASSERT_EQ(connection.readingConnectionsInUse(), 3)
        << "the client list and both previews read as they show";

    // Another program imports 20,000 notices.
    ASSERT_EQ(
        runByTheShell(
            shellProgram, a.database(),
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                           "insert into cedula (fechadevolucion, expediente, jusgado, iddepto, retirado, "
                           "notas) select '2026-12-21', 1 + i % 300, 'Civil 2', 1, 0, "
                           "printf('%0200d', i) from n")),
        std::string());

    // Every window stays as it is. Their reads began before the import and hold its frames in the
    // log; within a minute a checkpoint copies the whole log into the file.
    int frames = 0;
    EXPECT_FALSE(logCheckpointedWhole(a.database(), &frames));
    EXPECT_GT(frames, 0) << "no read of the program's held the log back";
    QElapsedTimer since;
    since.start();
    const bool whole = QTest::qWaitFor([&] { return logCheckpointedWhole(a.database(), &frames); }, 60000);
    EXPECT_TRUE(whole) << frames << " frames of the log held back after " << since.elapsed() << " ms";
    EXPECT_TRUE(clients->isVisible());
    EXPECT_EQ(a.env->rsCommand1().recordCount(), 300);
    EXPECT_EQ(a.env->rsmandamiento().recordCount(), 3000);
    EXPECT_EQ(connection.readingConnectionsInUse(), 0);
}

namespace {

// Another program writes to the file through a connection of its own, as the stock shell would.
void writeAsAnotherProgram(const QString& database, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const std::string said = error ? error : "";
    sqlite3_free(error);
    sqlite3_close_v2(db);
    ASSERT_EQ(rc, SQLITE_OK) << said;
}

// Copy B renames a court of the list, and carries its case files along, as its courts panel does.
void renameInCopyB(const QString& database, const QString& from, const QString& to) {
    data::DataEnvironment b;
    ASSERT_TRUE(b.open(database).ok());
    ASSERT_TRUE(b.transaction([&] {
                     if (auto r = b.execute("update jusgado set juzgado = ? where juzgado = ?", {to, from}); !r.ok())
                         return r;
                     return b.execute("update expediente set jusgado = ? where jusgado = ?", {to, from});
                 })
                    .ok());
}

QStringList offered(const widgets::DataCombo& box) {
    QStringList names;
    for (int row = 0; row < box.count(); ++row)
        names << box.itemText(row);
    return names;
}

// The visible row of the list whose field holds the value, or -1.
int rowWith(const data::Recordset& rs, const char* field, const QVariant& value) {
    for (int row = 0; row < rs.recordCount(); ++row)
        if (rs.valueAt(row, QString::fromLatin1(field)) == value) return row;
    return -1;
}

} // namespace

// A court another copy renamed after copy A read its courts: the court box of A's case panel, typed
// into letter by letter, completes to the court's name of now and the case file is stored under it;
// its list, opened, offers the names the file holds.
TEST(TwoCopies, TheCourtBoxCompletesToTheNameAnotherCopyGaveTheCourt) {
    CopyA a;
    clickToolbar(*a.window, 1);
    QWidget* clients = shownTopLevel("Form2");
    ASSERT_TRUE(clients);
    app::testing::typeInto(*clients, "XPText14", QStringLiteral("1007"));
    auto* grid = clients->findChild<widgets::DataGrid*>("DataGrid2");
    ASSERT_TRUE(grid && grid->model());
    ASSERT_EQ(grid->model()->rowCount(), 1);
    app::testing::clickRow(grid, 0);
    app::testing::press(*clients, "XPButton10"); // "Carpeta del Cliente"
    app::testing::press(*clients, "XPButton11"); // "Nuevo Expediente"
    app::testing::typeInto(*clients, "Text9", QStringLiteral("4.321"));
    app::testing::typeInto(*clients, "Text2", QStringLiteral("Perez 7 c/ Banco s/ cobro"));
    auto* box = clients->findChild<widgets::DataCombo*>("DataCombo3");
    ASSERT_TRUE(box && box->isVisible());
    QLineEdit* court = box->lineEdit();
    QApplication::setActiveWindow(clients);
    QTest::mouseClick(court, Qt::LeftButton, {}, court->rect().center());
    // The box completes what is typed with the rest of a court's name, as the list writes it.
    typeLetters(court, QStringLiteral("c"));
    ASSERT_EQ(box->currentText().toLower(), QStringLiteral("civil 1")); // what the list read offers

    // Copy B renames the court while A's user types.
    renameInCopyB(a.database(), QStringLiteral("Civil 1"), QStringLiteral("Comercial 1"));
    typeLetters(court, QStringLiteral("om"));
    EXPECT_EQ(box->currentText().toLower(), QStringLiteral("comercial 1"));
    host::MessageBoxes::clearShown();
    app::testing::press(*clients, "XPButton6"); // "Guardar los Datos"
    EXPECT_TRUE(TestFirm::shownTexts().isEmpty()) << TestFirm::shownTexts().join('\n').toStdString();
    EXPECT_EQ(a.value("select jusgado from expediente where numexpediente = 4321").toString(),
              QStringLiteral("Comercial 1"));

    // Another rename; the list opened offers the names the file holds now.
    renameInCopyB(a.database(), QStringLiteral("Civil 2"), QStringLiteral("Contencioso 2"));
    box->showPopup();
    const QStringList names = offered(*box);
    box->hidePopup();
    EXPECT_TRUE(names.contains(QStringLiteral("Contencioso 2"))) << names.join('|').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Civil 2"))) << names.join('|').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Civil 1"))) << names.join('|').toStdString();
}

// A card filled from a list read before another program wrote its row shows what the file holds
// now: the phone and work notes another program stored; and a row another program deleted is
// told, leaves the list, and fills nothing.
TEST(OpenLists, ACardFilledFromAListReadBeforeAnotherProgramWroteShowsWhatIsStored) {
    CopyA a;
    QWidget* clients = clientsListedHalfRead(a);
    ASSERT_TRUE(clients);
    data::Recordset& listed = a.env->rsCommand1();
    ASSERT_TRUE(listed.hasMoreRows());
    auto* grid = clients->findChild<widgets::DataGrid*>("DataGrid2");
    ASSERT_TRUE(grid);
    ASSERT_GE(rowWith(listed, "apellido", QStringLiteral("Pérez 3")), 0);

    writeAsAnotherProgram(a.database(),
                          "update clientes set tel = '4444-5555', trabajo = 'Despido: audiencia el 3/2' "
                          "where apellido = 'Pérez 2';"
                          "delete from clientes where apellido = 'Pérez 3';");

    // The row deleted: told beside the list, gone from it, nothing of it in the card, which keeps
    // the client the search showed first.
    auto* surnameBox = clients->findChild<qkxp::XPText*>("XPText1");
    ASSERT_TRUE(surnameBox);
    const QString shownBefore = surnameBox->text();
    EXPECT_EQ(shownBefore, QStringLiteral("Pérez 1"));
    host::MessageBoxes::clearShown();
    app::testing::clickRow(grid, rowWith(listed, "apellido", QStringLiteral("Pérez 3")));
    EXPECT_TRUE(TestFirm::shownTexts().contains(widgets::DataGrid::rowGoneText()))
        << TestFirm::shownTexts().join('\n').toStdString();
    EXPECT_EQ(rowWith(listed, "apellido", QStringLiteral("Pérez 3")), -1);
    EXPECT_EQ(app::testing::highlightedRows(grid), 0);
    EXPECT_EQ(surnameBox->text(), shownBefore);

    // The row changed: the card shows the phone and work notes as stored now.
    host::MessageBoxes::clearShown();
    app::testing::clickRow(grid, rowWith(listed, "apellido", QStringLiteral("Pérez 2")));
    EXPECT_EQ(surnameBox->text(), QStringLiteral("Pérez 2"));
    auto* phone = clients->findChild<qkxp::XPText*>("XPText5");
    auto* notes = clients->findChild<widgets::MultiLineTextBox*>("Text1");
    ASSERT_TRUE(phone && notes);
    EXPECT_EQ(phone->text(), QStringLiteral("4444-5555"));
    EXPECT_EQ(notes->text(), QStringLiteral("Despido: audiencia el 3/2"));
    EXPECT_TRUE(TestFirm::shownTexts().isEmpty()) << TestFirm::shownTexts().join('\n').toStdString();

    // Another program deletes the client the card shows; picked again, it is told and the card empties.
    writeAsAnotherProgram(a.database(), "delete from clientes where apellido = 'Pérez 2';");
    app::testing::clickRow(grid, rowWith(listed, "apellido", QStringLiteral("Pérez 2")));
    EXPECT_TRUE(TestFirm::shownTexts().contains(widgets::DataGrid::rowGoneText()));
    EXPECT_EQ(surnameBox->text(), QString());
    EXPECT_EQ(phone->text(), QString());
    EXPECT_EQ(notes->text(), QString());
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
