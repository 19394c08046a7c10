// Two copies of the program on one data folder, and another program writing to it: whatever copy A
// has left open (a list of more than a screen, read only as far as its grid showed), its court
// rounds and its title search list what the others stored before the click.

#include "../../testsupport/TestFirm.h"
#include "MainWindowHand.h"
#include "../../testsupport/UserHand.h"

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
    QProcess shell;
    shell.start(shellProgram,
                {QStringLiteral("-bail"), a.database(),
                 QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 26) "
                                "insert into expediente (APELLNOM, descripcion, carpetaid, jusgado, iddepto) "
                                "select 'Ordóñez ' || i, 'Ordóñez ' || i || ' c/ Banco s/ cobro', i, 'Civil 2', "
                                "1 from n")});
    ASSERT_TRUE(shell.waitForFinished(20000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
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

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
