#include "../../../platform/data/tests/MappedPages.h"
#include "../../testsupport/TestFirm.h"
#include "MainWindowHand.h"

#include "GradToolBar.h"
#include "XPButton.h"
#include "controlpanel/ControlPanelWindow.h"
#include "data/ReadBeside.h"
#include "forms/Modules.h"
#include "mail/MailSender.h"
#include "mainwindow/DueCountsBeside.h"
#include "mainwindow/DueDateAlerts.h"
#include "mainwindow/MainWindow.h"
#include "report/ReportDocument.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "report/RowSource.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"

#include "data/tests/AnotherProgram.h"
#include "editor/tests/UserActions.h"
#include "host/tests/TestTime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <atomic>
#include <functional>
#include <iostream>
#include <optional>
#include <sqlite3.h>

using app::DueList;
using app::testing::clickPicture;
using app::testing::clickToolbar;
using app::testing::clickWidget;
using app::testing::shownTopLevel;
using app::testing::TestFirm;

namespace {

const QDate kToday(2026, 3, 10);

// Notices and case files with return dates around today and the notice period (7 days).
struct AlertFirm : TestFirm {
    AlertFirm() {
        host::Clock::set(QDateTime(kToday, QTime(10, 0)));
        exec("update DatosGim set diasaviso = 7, NombGinmasio = 'Estudio Pérez'");
        const int offsets[] = {-1, 0, 3, 7, 8, -30, 40};
        for (int d : offsets) {
            const QDate due = kToday.addDays(d);
            exec("insert into cedula (fechadevolucion, jusgado) values (?, 'Juzgado 1')", {due});
            exec("insert into oficios (fechadevolucion, jusgado) values (?, 'Juzgado 2')", {due});
        }
        for (int d : {0, 0, 5})
            exec("insert into mandamiento (fechadevolucion, jusgado) values (?, 'B')", {kToday.addDays(d)});
        // case files: withdrawn in the period (one finished), not withdrawn, withdrawn but late
        exec(
            "insert into expediente (descripcion, retirado, terminado, fechadevuelve) values ('a', -1, 0, ?)",
            {kToday});
        exec("insert into expediente (descripcion, retirado, terminado, fechadevuelve) values ('b', -1, -1, "
             "?)",
             {kToday.addDays(7)});
        exec("insert into expediente (descripcion, retirado, terminado, fechadevuelve) values ('c', 0, 0, ?)",
             {kToday.addDays(1)});
        exec(
            "insert into expediente (descripcion, retirado, terminado, fechadevuelve) values ('d', -1, 0, ?)",
            {kToday.addDays(-1)});
    }
};

std::unique_ptr<app::MainWindow> openMainWindow() {
    auto w = std::make_unique<app::MainWindow>();
    if (auto* effect = w->findChild<widgets::WndShow*>("WndShow1")) effect->stepInterval = 1;
    return w;
}

// Whether the alert panel slid in whole on the window shown.
bool alertsIn(app::MainWindow& w) {
    auto* panel = w.findChild<widgets::XpFrame*>("xpFrame1");
    return panel && QTest::qWaitFor([&] { return panel->isVisible() && panel->mask().isEmpty(); },
                                    testtime::kServerTime);
}

QString caption(app::MainWindow& w, const char* label) {
    return w.findChild<widgets::Label*>(label)->text();
}

// The close box of a window, as the window manager reports it: a spontaneous close event.
void closeBox(QWidget* window) {
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    qApp->notify(window, &close); // sendEvent would take the event's spontaneity away
    if (!close.isAccepted()) return;
    // What the window system does with a close the window accepted.
    window->hide();
    if (window->testAttribute(Qt::WA_DeleteOnClose)) window->deleteLater();
}

// Keys typed over a box's whole text: the selection is replaced by the first key.
void typeOverText(QWidget* box, const QString& text) {
    ASSERT_TRUE(box);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

// A desktop of the test's own: xdg-mime on PATH names `handler` for mailto: links, and desktop
// entries live in a data folder of their own.
struct FakeDesktop {
    explicit FakeDesktop(const QString& handler) {
        oldPath = qgetenv("PATH");
        oldHome = qgetenv("XDG_DATA_HOME");
        oldDirs = qgetenv("XDG_DATA_DIRS");
        QFile mime(dir.filePath("bin/xdg-mime"));
        QDir().mkpath(dir.filePath("bin"));
        EXPECT_TRUE(mime.open(QIODevice::WriteOnly));
        mime.write("#!/bin/sh\n");
        if (!handler.isEmpty()) mime.write("echo '" + handler.toUtf8() + "'\n");
        mime.close();
        mime.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(dir.filePath("bin")) + ":/usr/bin:/bin");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("home")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("system")));
    }
    ~FakeDesktop() {
        qputenv("PATH", oldPath);
        qputenv("XDG_DATA_HOME", oldHome);
        qputenv("XDG_DATA_DIRS", oldDirs);
    }
    void entry(const QString& id, const QString& text) {
        QDir().mkpath(dir.filePath("home/applications"));
        QFile f(dir.filePath("home/applications/" + id));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QTemporaryDir dir;
    QByteArray oldPath, oldHome, oldDirs;
};

} // namespace

TEST(DueDateAlerts, CountsWithinTheNoticePeriodBothBoundsIncluded) {
    AlertFirm firm;
    auto counts = app::countDue(*firm.env, kToday);
    EXPECT_EQ(counts.cedulas, 3); // today, +3, +7; not yesterday, not +8
    EXPECT_EQ(counts.oficios, 3);
    EXPECT_EQ(counts.mandamientos, 3);
    EXPECT_EQ(counts.expedientes, 2); // withdrawn only, finished or not
    // The lists stay in the shared recordsets, by court then date.
    auto& rs = firm.env->rsceddula();
    ASSERT_EQ(rs.recordCount(), 3);
    rs.moveFirst();
    EXPECT_EQ(rs.value("fechadevolucion").toDate(), kToday);

    // Notice days 0: today only. A fraction of a day counts as the whole days before it.
    firm.exec("update DatosGim set diasaviso = 0");
    counts = app::countDue(*firm.env, kToday);
    EXPECT_EQ(counts.cedulas, 1);
    EXPECT_EQ(counts.mandamientos, 2);
    EXPECT_EQ(counts.expedientes, 1);
    firm.exec("update DatosGim set diasaviso = 3.5");
    EXPECT_EQ(app::countDue(*firm.env, kToday).cedulas, 2);

    // Empty lists count 0; an unreadable firm record counts nothing.
    firm.exec("delete from mandamiento");
    EXPECT_EQ(app::countDue(*firm.env, kToday).mandamientos, 0);
    firm.exec("delete from DatosGim");
    counts = app::countDue(*firm.env, kToday);
    EXPECT_FALSE(counts.cedulas.has_value());
    EXPECT_FALSE(counts.expedientes.has_value());
}

// The counts the main window takes beside its thread as the file moves on are those its own count
// takes, over the days around every date the firm holds and the notice days' edge cases (none, a
// fraction, a text, no firm record), with rows of unreadable date among them; read where rows another
// program wrote wait to be keyed, none is given (the window's own count keys them first), and once
// they are keyed the two agree again.
TEST(DueDateAlerts, CountsTakenBesideTheWindowAreTheWindowsOwn) {
    AlertFirm firm;
    firm.exec(
        "insert into cedula (cedulaid, fechadevolucion, jusgado) values (901, '31/02/2027', 'Juzgado 1')");
    firm.exec("insert into oficios (fechadevolucion, jusgado) values ('ayer', 'Juzgado 2')");
    firm.exec("insert into expediente (descripcion, retirado, fechadevuelve) values ('e', -1, 'pronto')");
    data::ReadBeside reader(firm.databasePath());
    ASSERT_TRUE(reader.isOpen());
    const auto same = [](const app::DueCounts& a, const app::DueCounts& b) {
        return a.mandamientos == b.mandamientos && a.cedulas == b.cedulas && a.oficios == b.oficios &&
               a.expedientes == b.expedientes && std::equal(a.unreadable, a.unreadable + 4, b.unreadable);
    };
    const auto shown = [](const app::DueCounts& c) {
        const auto n = [](const std::optional<int>& v) {
            return v ? QString::number(*v) : QStringLiteral("-");
        };
        return QStringLiteral("%1 %2 %3 %4 (+%5 +%6 +%7 +%8)")
            .arg(n(c.mandamientos), n(c.cedulas), n(c.oficios), n(c.expedientes))
            .arg(c.unreadable[0])
            .arg(c.unreadable[1])
            .arg(c.unreadable[2])
            .arg(c.unreadable[3])
            .toStdString();
    };
    for (const char* days : {"7", "0", "3.5", "40", "null", "'siete'"}) {
        firm.exec(QStringLiteral("update DatosGim set diasaviso = %1").arg(QLatin1String(days)));
        for (int from = -45; from <= 45; ++from) {
            const QDate today = kToday.addDays(from);
            const std::optional<app::DueCounts> beside = app::countDueBeside(reader, today);
            ASSERT_TRUE(beside) << "diasaviso " << days << ", today " << from
                                << ": no counts beside the window";
            const app::DueCounts own = app::countDue(*firm.env, today);
            ASSERT_TRUE(same(*beside, own)) << "diasaviso " << days << ", today " << from << ": beside "
                                            << shown(*beside) << ", the window's " << shown(own);
        }
    }
    firm.exec("delete from DatosGim");
    const std::optional<app::DueCounts> none = app::countDueBeside(reader, kToday);
    ASSERT_TRUE(none);
    EXPECT_TRUE(same(*none, app::countDue(*firm.env, kToday))) << "no firm record: beside " << shown(*none);
    firm.exec("insert into DatosGim (diasaviso) values (7)");

    // Another program's notice, not yet keyed: nothing is counted beside the window.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(firm.databasePath().toUtf8().constData(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other,
                           "insert into cedula (fechadevolucion, jusgado) values ('2026-03-10', 'Juzgado 9')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_FALSE(app::countDueBeside(reader, kToday)) << "counted beside the window over rows not yet keyed";
    // More rows wait than the keying beside the window takes: left to the program connection.
    EXPECT_FALSE(data::keyFewRowsWrittenElsewhere(firm.databasePath(), 0)) << "keyed more rows than asked";
    EXPECT_FALSE(app::countDueBeside(reader, kToday)) << "counted beside the window over rows not yet keyed";
    ASSERT_TRUE(data::keyFewRowsWrittenElsewhere(firm.databasePath(), 10)) << "the waiting row was not keyed";
    const std::optional<app::DueCounts> keyedBeside = app::countDueBeside(reader, kToday);
    ASSERT_TRUE(keyedBeside) << "no counts beside the window once the rows are keyed there";
    const app::DueCounts own = app::countDue(*firm.env, kToday);
    EXPECT_EQ(own.cedulas, 4);
    EXPECT_TRUE(same(*keyedBeside, own))
        << "beside " << shown(*keyedBeside) << ", the window's " << shown(own);
    EXPECT_FALSE(data::keyFewRowsWrittenElsewhere(firm.databasePath(), 10)) << "keyed with nothing waiting";
}

// The counting thread beside the window on a firm's file, and what it sent back, in order.
struct CountsBeside {
    explicit CountsBeside(const QString& path)
        : beside(path, [this](quint64 ticket, const std::optional<app::DueCounts>& counts) {
              answers.emplace_back(ticket, counts);
          }) {}
    // Once what was asked is handled: the count taken or found needless, any answer delivered.
    void handled(quint64 ticket) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !beside.busy(); }, testtime::kServerTime)) << ticket;
        QCoreApplication::processEvents();
    }
    std::vector<std::pair<quint64, std::optional<app::DueCounts>>> answers;
    app::DueCountsBeside beside; // after the answers: its thread ends first
};

// A count taken beside the window that finds the counts the window shows sends nothing back to the
// window's thread (a second workstation's saves seldom change them); one that finds others (the window
// shows others, or the file changed), or is asked with nothing shown, answers as before.
TEST(DueDateAlerts, ACountBesideTheWindowThatChangesNothingIsNotSentBack) {
    AlertFirm firm;
    CountsBeside counting(firm.databasePath());
    auto& answers = counting.answers;
    const app::DueCounts shown = app::countDue(*firm.env, kToday);
    ASSERT_EQ(shown.cedulas, 3);
    // Each ask ends (the count taken, any answer delivered) before the next.
    const auto asked = [&](quint64 ticket, const std::optional<app::DueCounts>& with) {
        EXPECT_TRUE(counting.beside.ask(kToday, ticket, with));
        counting.handled(ticket);
    };
    asked(1, shown);
    EXPECT_TRUE(answers.empty()) << "the same counts were sent back";

    app::DueCounts other = shown;
    other.cedulas = 2;
    asked(2, other);
    asked(3, std::nullopt);
    firm.exec("insert into cedula (fechadevolucion, jusgado) values ('2026-03-10', 'Juzgado 9')");
    asked(4, shown);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].first, 2u);
    EXPECT_EQ(answers[0].second, shown);
    EXPECT_EQ(answers[1].first, 3u);
    EXPECT_EQ(answers[1].second, shown);
    EXPECT_EQ(answers[2].first, 4u);
    ASSERT_TRUE(answers[2].second);
    EXPECT_EQ(answers[2].second->cedulas, 4);
}

// The turns of a timer, counted as they come.
struct TimerTurns : QObject {
    explicit TimerTurns(QTimer* timer) { timer->installEventFilter(this); }
    int turns = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer) ++turns;
        return false;
    }
};

// The thread beside the window looks at the file each time the window's turn says so, and counts
// only when another connection committed since its last count, or the day is another: a look with
// the file as it was answers nothing, even with counts shown that are not the file's.
TEST(DueDateAlerts, ALookBesideTheWindowCountsOnlyWhenTheFileOrTheDayMoved) {
    AlertFirm firm;
    CountsBeside counting(firm.databasePath());
    auto& answers = counting.answers;
    app::DueCounts wrong = app::countDue(*firm.env, kToday);
    ASSERT_EQ(wrong.cedulas, 3);
    wrong.cedulas = 1;
    const auto looked = [&](quint64 ticket, const QDate& day) {
        counting.beside.follow(day, ticket, wrong);
        counting.handled(ticket);
    };
    looked(1, kToday); // the thread's first look: it knows nothing of the file yet
    looked(2, kToday);
    looked(3, kToday);
    firm.exec("insert into cedula (fechadevolucion, jusgado) values ('2026-03-10', 'Juzgado 9')");
    looked(4, kToday);
    looked(5, kToday);
    looked(6, kToday.addDays(1));
    ASSERT_EQ(answers.size(), 3u) << "a look with nothing committed counted, or a commit went unseen";
    EXPECT_EQ(answers[0].first, 1u);
    EXPECT_EQ(answers[0].second->cedulas, 3);
    EXPECT_EQ(answers[1].first, 4u);
    EXPECT_EQ(answers[1].second->cedulas, 4);
    EXPECT_EQ(answers[2].first, 6u);
    // A count asked outright is taken whatever the file's mark says.
    EXPECT_TRUE(counting.beside.ask(kToday.addDays(1), 7, wrong));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.size() == 4u; }, testtime::kServerTime));
}

// A file the thread beside the window cannot open (gone, or refused to it) is told to the window
// once, which then counts itself; the window's next turns do not have it count again every second.
TEST(DueDateAlerts, ALookBesideTheWindowThatCannotReadTheFileTellsTheWindowOnce) {
    QTemporaryDir dir;
    CountsBeside counting(dir.filePath(QStringLiteral("no-such-firm.db")));
    for (quint64 ticket = 1; ticket <= 4; ++ticket) {
        counting.beside.follow(kToday, ticket, std::nullopt);
        counting.handled(ticket);
    }
    ASSERT_EQ(counting.answers.size(), 1u) << "the window was told at every turn";
    EXPECT_EQ(counting.answers[0].first, 1u);
    EXPECT_FALSE(counting.answers[0].second);
    // A count asked outright is answered.
    EXPECT_TRUE(counting.beside.ask(kToday, 5, std::nullopt));
    EXPECT_TRUE(QTest::qWaitFor([&] { return counting.answers.size() == 2u; }, testtime::kServerTime));
}

// While the main window stays in front, another copy of the program stores due cédulas (its own
// connection keys what it writes), and then a program of another kind (whose rows wait to be keyed,
// a few at a time): the count follows the file, taken beside the window's thread, which reads no list
// of its own for it (the shared list a search left stays as it was).
TEST(MainWindow, TheCountsFollowAnotherCopyOrProgramWithoutTheWindowReadingAList) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    ASSERT_TRUE(alertsIn(*w));
    ASSERT_EQ(caption(*w, "Label11"), QStringLiteral("3"));
    const QString untouched = QStringLiteral("select * from cedula where 1 = 0");
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsceddula(), untouched).ok());

    data::Connection copy;
    ASSERT_TRUE(copy.open(firm.databasePath(), data::OpenMode::ExistingOnly).ok());
    sqlite3* program = nullptr;
    ASSERT_EQ(sqlite3_open(firm.databasePath().toUtf8().constData(), &program), SQLITE_OK);
    sqlite3_busy_timeout(program, testtime::kServerTime);
    const QString insert =
        QStringLiteral("insert into cedula (fechadevolucion, jusgado) values ('%1', 'Juzgado 9')");
    const std::pair<const char*, std::function<bool(const QDate&)>> writers[] = {
        {"another copy",
         [&](const QDate& due) { return copy.execute(insert.arg(due.toString(Qt::ISODate))).ok(); }},
        {"another program",
         [&](const QDate& due) {
             return sqlite3_exec(program, insert.arg(due.toString(Qt::ISODate)).toUtf8().constData(), nullptr,
                                 nullptr, nullptr) == SQLITE_OK;
         }},
    };
    int stored = 0;
    for (const auto& [who, store] : writers)
        for (int n = 1; n <= 3; ++n) {
            ASSERT_TRUE(store(kToday.addDays(n))) << who;
            const QString followed = QString::number(3 + ++stored);
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return caption(*w, "Label11") == followed; }, testtime::kServerTime))
                << who << ": after " << stored << " stored, the count shows "
                << qPrintable(caption(*w, "Label11"));
            EXPECT_EQ(firm.env->rsceddula().source(), untouched)
                << who << ": the window's thread read the due list itself";
        }
    sqlite3_close(program);
    copy.close();
}

// The main window made while the login window waits for the password (its load apart) shows at the
// login what falls due as the file stands then: a notice another copy wrote meanwhile, or a new day,
// has the counts taken again; with neither, the counts taken stand and no list is read again.
TEST(MainWindow, MadeBeforeTheLoginCountsAgainWhatChangedMeanwhile) {
    AlertFirm firm;
    app::MainWindow w(app::MainWindow::LoadLater{});
    const QString designed = caption(w, "Label11");
    w.loadOnce();
    EXPECT_EQ(caption(w, "Label11"), QStringLiteral("3"));
    EXPECT_NE(designed, caption(w, "Label11"));
    struct Case {
        const char* meanwhile;
        std::function<void()> happens;
        QString cedulas; // the count shown at the login
        bool readAgain;
    };
    const Case cases[] = {
        {"nothing", [] {}, QStringLiteral("3"), false},
        {"another copy stores a notice due today",
         [&] {
             sqlite3* other = nullptr;
             ASSERT_EQ(
                 sqlite3_open(firm.dir.filePath(QStringLiteral("quarnel.db")).toUtf8().constData(), &other),
                 SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(
                           other,
                           "insert into cedula (fechadevolucion, jusgado) values ('2026-03-10', 'Juzgado 9')",
                           nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(other);
         },
         QStringLiteral("4"), true},
        {"the day changes (yesterday's notices no longer count)",
         [] { host::Clock::set(QDateTime(kToday.addDays(1), QTime(0, 5))); }, QStringLiteral("3"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        // A list the user's search left in the shared recordset: a count taken again replaces it.
        ASSERT_TRUE(
            data::ReopenRecordset(firm.env->rsceddula(), QStringLiteral("select * from cedula where 1 = 0"))
                .ok());
        c.happens();
        w.countAgainIfStale();
        EXPECT_EQ(caption(w, "Label11"), c.cedulas);
        EXPECT_EQ(firm.env->rsceddula().source() != QStringLiteral("select * from cedula where 1 = 0"),
                  c.readAgain);
    }
}

// Every list a window opens reads on a reading connection of its own, and a connection opened anew
// reads the file's whole schema before its first row. The main window's load readies them in the
// moments after it: the first windows of the session, the case folder with its four lists at once
// above all, open none before their first paint.
TEST(MainWindow, TheFirstWindowsFindTheirReadingConnectionsReady) {
    AlertFirm firm;
    app::Modules::clear();
    app::registerModules();
    if (!app::Modules::hasWindow(QStringLiteral("Form5"))) GTEST_SKIP() << "no case folder in this build";
    // Lists longer than an open reads at once, so that each stays open on its connection.
    for (const char* table : {"cedula", "mandamiento", "oficios"})
        firm.exec(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
                           "insert into %1 (fechadevolucion, jusgado) select ?, 'Juzgado 1' from n")
                .arg(QLatin1String(table)),
            {kToday.addDays(2)});
    firm.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
              "insert into escritos (fecha) select ? from n",
              {kToday});
    data::Connection& connection = firm.env->Connection1();
    app::MainWindow w(app::MainWindow::LoadLater{});
    w.loadOnce();
    // The turns of the events while the user types the password.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    const int opened = connection.readingConnectionsOpened();
    EXPECT_LE(opened, 1 + data::Connection::kReadingConnectionsKept) << "never more than the idle ones kept";
    struct Case {
        const char* window;
        int listsHeld; // lists the window keeps open, each on a reading connection
    } const cases[] = {{"Form5", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QWidget* window = app::Modules::window(QString::fromLatin1(c.window), &w);
        ASSERT_TRUE(window);
        // The window did read its lists on reading connections: the test sees the real path.
        EXPECT_EQ(connection.readingConnectionsInUse(), c.listsHeld);
        EXPECT_EQ(connection.readingConnectionsOpened(), opened)
            << "reading connections opened by the window";
        // Gone before the firm whose lists its grids show.
        delete window;
    }
}

// Three years of notices of each kind, some dozens due each day, in the firm's file itself.
void threeYearsOfNotices(AlertFirm& firm) {
    for (const char* table : {"cedula", "mandamiento", "oficios"})
        firm.exec(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 30000) "
                           "insert into %1 (fechadevolucion, jusgado, notas) select date(?, '+' || (i * "
                           "7 %% 1100) || ' days'), 'Juzgado ' || (i %% 9), 'Notificada en el domicilio "
                           "' || i from n")
                .arg(QLatin1String(table))
                .replace(QStringLiteral("%%"), QStringLiteral("%")),
            {kToday.addDays(-1000)});
    // The pages in the file itself, as a start finds a firm's.
    firm.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The counts read each kind's notices due this week, one here and one there across the whole table:
// through the file's mapping, the pages around each row came into the program's memory with it (the
// system maps sixteen at a time) and stayed there while the reading connection waited idle for the
// next list, 49 MB of a firm of 50,000 clients while the login waited for the password. The load of
// the main window made behind the login holds fewer of the file's pages than the rows it counted lie
// on; a list read after it reads through the mapping again.
TEST(MainWindow, MadeBeforeTheLoginHoldsNoneOfTheFilesPagesItCounted) {
    AlertFirm firm;
    const QString file = firm.dir.filePath(QStringLiteral("quarnel.db"));
    threeYearsOfNotices(firm);
    const double before = filePagesMapped(file);
    ASSERT_GE(before, 0);
    app::MainWindow w(app::MainWindow::LoadLater{});
    w.loadOnce();
    // The turns of the events while the user types the password.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    int counted = 0;
    for (const char* label : {"Label11", "Label12", "Label13"})
        counted += caption(w, label).toInt();
    ASSERT_GT(counted, 300);
    const double held = filePagesMapped(file) - before;
    EXPECT_LT(held, counted * 4096.0)
        << "the load holds " << held / 1e6 << " MB of the file's pages for " << counted << " notices counted";
    // A list after it reads the file through its mapping, as every list does.
    data::Recordset& rs = firm.env->rsceddula();
    ASSERT_TRUE(
        data::ReopenRecordset(rs, QStringLiteral("select * from cedula where jusgado = 'Juzgado 4'")).ok());
    rs.fetchAll();
    EXPECT_GT(filePagesMapped(file), before + held) << "the list did not read through the file's mapping";
}

// The read system calls the process has made so far (/proc/self/io), -1 when they cannot be read.
qint64 readCallsSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("syscr:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The counts read their rows through the engine's cache, a page at a time from the system's: taken
// again with nothing saved between (the window's turns, its activations), they read the pages of the
// last count from the cache instead of asking the system for each again, which took them twice the
// time of the previous release's; a save between is counted.
TEST(MainWindow, CountsTakenAgainReadWhatTheLastCountReadFromTheCache) {
    AlertFirm firm;
    threeYearsOfNotices(firm);
    const app::DueCounts first = app::countDue(*firm.env, kToday);
    ASSERT_TRUE(first.cedulas && first.mandamientos && first.oficios);
    const int counted = *first.cedulas + *first.mandamientos + *first.oficios;
    ASSERT_GT(counted, 300);
    const qint64 before = readCallsSoFar();
    ASSERT_GE(before, 0) << "/proc/self/io cannot be read";
    const app::DueCounts again = app::countDue(*firm.env, kToday);
    const qint64 reads = readCallsSoFar() - before;
    EXPECT_EQ(again.cedulas, first.cedulas);
    EXPECT_LT(reads, counted / 20) << "the count taken again read the file anew: " << reads << " reads for "
                                   << counted << " notices counted";
    firm.exec("insert into cedula (fechadevolucion, jusgado) values (?, 'Juzgado 1')", {kToday});
    EXPECT_EQ(app::countDue(*firm.env, kToday).cedulas, *first.cedulas + 1) << "the count after a save";
}

// Where the rows the counts read lie on more pages than the counting cache holds (a firm of 200,000
// clients), a count taken again (each return to the window) reads first the lists whose pages the
// cache still holds, rather than every page anew from the system in the same order as the last.
TEST(MainWindow, CountsTakenAgainReadFirstWhatTheCacheStillHolds) {
    AlertFirm firm;
    // 1,700 notices of each kind due this week, a page each (a long note), 20 MB in all.
    for (const char* table : {"cedula", "mandamiento", "oficios"})
        firm.exec(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1700) "
                           "insert into %1 (fechadevolucion, jusgado, notas) select date(?, '+' || (i %% 8) "
                           "|| ' days'), 'Juzgado ' || (i %% 9), printf('%%.3000c', 'x') from n")
                .arg(QLatin1String(table))
                .replace(QStringLiteral("%%"), QStringLiteral("%")),
            {kToday});
    firm.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const app::DueCounts first = app::countDue(*firm.env, kToday);
    ASSERT_TRUE(first.cedulas && first.mandamientos && first.oficios);
    ASSERT_GT(*first.cedulas, 1700);
    for (int again = 0; again < 2; ++again) {
        const qint64 before = readCallsSoFar();
        ASSERT_GE(before, 0) << "/proc/self/io cannot be read";
        const app::DueCounts counts = app::countDue(*firm.env, kToday);
        const qint64 reads = readCallsSoFar() - before;
        EXPECT_EQ(counts.cedulas, first.cedulas);
        EXPECT_EQ(counts.mandamientos, first.mandamientos);
        EXPECT_EQ(counts.oficios, first.oficios);
        EXPECT_LT(reads, 3 * 1700 / 2)
            << "count taken again " << again + 1 << " read the file anew: " << reads << " reads for "
            << 3 * 1700 << " notices of a page each";
    }
}

// A due list printed after the counts ("Imprimir Cedula a vencer") reads the rows the counts read,
// a row here and a row there across the table: from the cache the counts left them in, neither
// asking the system for each page again nor mapping each with its neighbours into the program's
// memory, as a reading connection's mapping made afresh did.
TEST(MainWindow, ADueListPrintedAfterTheCountsReadsItsRowsFromTheCountsCache) {
    AlertFirm firm;
    const QString file = firm.dir.filePath(QStringLiteral("quarnel.db"));
    threeYearsOfNotices(firm);
    const app::DueCounts counts = app::countDue(*firm.env, kToday);
    ASSERT_TRUE(counts.cedulas && counts.mandamientos);
    ASSERT_GT(*counts.cedulas, 100);
    const std::optional<int> days = app::noticeDays(*firm.env);
    ASSERT_TRUE(days);
    for (const app::DueList list : {app::DueList::Cedulas, app::DueList::Mandamientos}) {
        const double mapped = filePagesMapped(file);
        const qint64 reads = readCallsSoFar();
        ASSERT_GE(mapped, 0);
        ASSERT_GE(reads, 0) << "/proc/self/io cannot be read";
        ASSERT_TRUE(app::reopenDue(*firm.env, list, kToday, *days).ok());
        data::Recordset& rs = app::dueRecordset(*firm.env, list);
        rs.fetchAll();
        const int rows = list == app::DueList::Cedulas ? *counts.cedulas : *counts.mandamientos;
        EXPECT_EQ(rs.recordCount(), rows);
        EXPECT_LT(readCallsSoFar() - reads, rows / 20) << "the list read the file anew";
        EXPECT_LT(filePagesMapped(file) - mapped, 16 * 4096.0)
            << "the list mapped " << (filePagesMapped(file) - mapped) / 1e6 << " MB of the file for " << rows
            << " rows";
    }
}

TEST(MainWindow, LoadShowsTheCountsAndActivationSlidesThePanelIn) {
    AlertFirm firm;
    auto w = openMainWindow();
    ASSERT_TRUE(w->loadError().isEmpty()) << qPrintable(w->loadError());
    // As wide as its design, and as tall with the few pixels more its alert panel needs to stand at
    // its foot beside the pictures: within the 744 pixels a 1024 x 768 screen leaves under a panel.
    EXPECT_EQ(w->width(), 982);
    EXPECT_GE(w->height(), 720);
    EXPECT_LE(w->height(), 744);
    // The task bar names the window by its skin's caption, not by the design's blank title.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Legales"));
    EXPECT_EQ(caption(*w, "Label11"), "3");
    EXPECT_EQ(caption(*w, "Label12"), "3");
    EXPECT_EQ(caption(*w, "Label13"), "3");
    EXPECT_EQ(caption(*w, "Label16"), "2");
    auto* panel = w->findChild<widgets::XpFrame*>("xpFrame1");
    EXPECT_EQ(panel->backColor(), 0x00D8E9ECu);
    EXPECT_FALSE(panel->isVisible());
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, testtime::kServerTime));
    // 80 twips above the bottom edge, beside the ninth picture ("Editor de Escritos").
    EXPECT_EQ(panel->y() + panel->height(), w->height() - 5);
    EXPECT_GT(panel->x(), w->findChild<QWidget*>("Image13")->geometry().right());
    // The search panel's court list is bound to the courts.
    auto* courts = w->findChild<widgets::DataCombo*>("DataCombo3");
    ASSERT_TRUE(courts->listModel());
    EXPECT_EQ(courts->count(), 1);
    EXPECT_EQ(courts->itemText(0), QStringLiteral("De todos los Juzgados"));

    // Closing the panel; the next return to the window brings it back, with the counts of what the
    // file holds then.
    w->closeAlerts();
    EXPECT_FALSE(panel->isVisible());
    firm.exec("insert into cedula (fechadevolucion) values (?)", {kToday});
    w->hide();
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, testtime::kServerTime));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return caption(*w, "Label11") == QStringLiteral("4"); }, testtime::kServerTime))
        << qPrintable(caption(*w, "Label11"));
}

// "Días de Aviso" changed in the control panel (7 → 8) and stored: as the main window comes back the
// counts are those of the new notice days, not of the ones it started with.
TEST(MainWindow, TheCountsFollowTheNoticeDaysChangedInTheControlPanel) {
    AlertFirm firm;
    app::Modules::clear();
    app::registerModules();
    auto w = openMainWindow();
    w->show();
    auto* panel = w->findChild<widgets::XpFrame*>("xpFrame1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, testtime::kServerTime));
    ASSERT_EQ(caption(*w, "Label11"), "3");
    clickPicture(*w, "Image8"); // "Panel de Control"
    QWidget* controlPanel = shownTopLevel("Form6");
    ASSERT_TRUE(controlPanel);
    clickWidget(controlPanel->findChild<qkxp::XPButton*>("XPButton1")); // "Datos del Estudio"
    typeOverText(controlPanel->findChild<widgets::TextBox*>("Text1"), QStringLiteral("8"));
    clickWidget(controlPanel->findChild<qkxp::XPButton*>("XPButton5")); // "Modificar los Datos"
    ASSERT_EQ(firm.value("select diasaviso from DatosGim").toInt(), 8);
    closeBox(controlPanel);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->isVisible() && !shownTopLevel("Form6"); }, testtime::kServerTime));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return caption(*w, "Label11") == QStringLiteral("4"); }, testtime::kServerTime))
        << "cédulas due within 8 days: " << qPrintable(caption(*w, "Label11"));
    EXPECT_EQ(caption(*w, "Label13"), "4");
    app::Modules::clear();
}

TEST(MainWindow, AlertPanelButtonsAreDrawnWhileThePanelSlidesIn) {
    AlertFirm firm;
    auto w = openMainWindow();
    auto* effect = w->findChild<widgets::WndShow*>("WndShow1");
    auto* panel = w->findChild<widgets::XpFrame*>("xpFrame1");
    auto* button = w->findChild<qkxp::XPButton*>("XPButton5"); // the bottom row shows first
    ASSERT_TRUE(effect && panel && button);
    // Steps far apart, so the watcher below sees each step settle even on a slow or busy machine.
    effect->stepInterval = 60;
    effect->steps = 20;
    const QRect buttonInPanel(button->mapTo(panel, QPoint(0, 0)), button->size());
    // What the screen shows (the window's backing store, not a fresh rendering) once the panel's
    // growing region has uncovered the button but the slide still runs.
    QImage midSlide;
    QRect buttonOnScreen;
    QRegion seen;
    int sameSteps = 0;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QRegion m = panel->mask();
        auto covers = [&m](const QRect& r) { return (m & r) == QRegion(r); };
        if (!midSlide.isNull() || m.isEmpty() || !covers(buttonInPanel) || covers(panel->rect())) return;
        sameSteps = m == seen ? sameSteps + 1 : 0; // let the step's painting happen first
        seen = m;
        if (sameSteps < 2) return;
        buttonOnScreen = QRect(button->mapTo(w.get(), QPoint(0, 0)), button->size());
        midSlide = w->screen()->grabWindow(w->winId()).toImage();
    });
    watch.start();
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->mask().isEmpty(); },
                                testtime::kServerTime));
    watch.stop();
    ASSERT_FALSE(midSlide.isNull()) << "no picture was taken mid-slide";
    QTest::qWait(20);
    const QImage after = w->screen()->grabWindow(w->winId()).toImage();
    const QImage shownThen = midSlide.copy(buttonOnScreen);
    EXPECT_EQ(shownThen, after.copy(buttonOnScreen));
    // Not one flat box: the button's caption and frame are there.
    QSet<QRgb> colours;
    for (int y = 0; y < shownThen.height(); ++y)
        for (int x = 0; x < shownThen.width(); ++x)
            colours.insert(shownThen.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
}

// Without the firm row there are no notice days to count with: each count says "s/d" (sin datos),
// with a tip that tells where the days are entered, never the labels' design caption "Label11".
TEST(MainWindow, ACountThatCannotBeTakenSaysSoAndNeverShowsADesignCaption) {
    AlertFirm firm;
    firm.exec("delete from DatosGim");
    auto w = openMainWindow();
    for (const char* label : {"Label11", "Label12", "Label13", "Label16"}) {
        EXPECT_EQ(caption(*w, label), "s/d") << label;
        EXPECT_TRUE(w->findChild<widgets::Label*>(label)->toolTip().contains("Panel de Control")) << label;
    }
    // With the firm row, the counts and no tip.
    firm.exec("insert into DatosGim (diasaviso) values (7)");
    auto again = openMainWindow();
    EXPECT_EQ(caption(*again, "Label11"), "3");
    EXPECT_TRUE(again->findChild<widgets::Label*>("Label11")->toolTip().isEmpty());
}

TEST(MainWindow, HoverMarksFollowThePointerAsDescribed) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    auto move = [&](const char* name) {
        QWidget* target = w->findChild<QWidget*>(name);
        QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    auto lit = [&](const char* label, const char* mark) {
        return w->findChild<QWidget*>(mark)->isVisibleTo(w.get()) &&
               w->findChild<widgets::Label*>(label)->palette().color(QPalette::WindowText) ==
                   QColor(255, 0, 0);
    };
    move("Image2");
    move("Image9"); // straight from one picture to another: both stay lit
    EXPECT_TRUE(lit("Label2", "Shape4"));
    EXPECT_TRUE(lit("Label1", "Shape7"));
    move("Image10");
    EXPECT_FALSE(lit("Label2", "Shape4"));
    EXPECT_FALSE(lit("Label1", "Shape7"));
    EXPECT_EQ(w->findChild<QWidget*>("Image2")->cursor().shape(), Qt::BitmapCursor);
}

// "Mails" and the toolbar's "Correo" open the desktop's mail program itself, as its desktop entry
// starts it, with no link; where the desktop has none set up the user is told in Spanish and
// nothing starts.
TEST(MainWindow, MailsAndCorreoStartTheDesktopsOwnMailProgram) {
    AlertFirm firm;
    FakeDesktop desktop(QStringLiteral("correo.desktop"));
    desktop.entry(QStringLiteral("correo.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Correo\n"
                                 "Exec=\"/opt/Correo del Estudio/correo\" --bandeja %u\n"));
    auto w = openMainWindow();
    w->show();
    QTest::qWait(1);

    clickPicture(*w, "Image5");
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_EQ(host::Launcher::started().first().program, QStringLiteral("/opt/Correo del Estudio/correo"));
    EXPECT_EQ(host::Launcher::started().first().arguments, QStringList{"--bandeja"});
    EXPECT_TRUE(w->isVisible());
    host::Launcher::clearRecord();
    clickToolbar(*w, 5);
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_EQ(host::Launcher::started().first().program, QStringLiteral("/opt/Correo del Estudio/correo"));
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    // Contact: a message to the support address, through the mail sender.
    host::Launcher::clearRecord();
    clickPicture(*w, "Image9");
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_TRUE(
        host::Launcher::started().first().arguments.first().startsWith("mailto:" + app::kSupportAddress));

    // No mail program on this desktop: told, nothing started, the window stays.
    QFile::remove(desktop.dir.filePath("home/applications/correo.desktop"));
    host::Launcher::clearRecord();
    clickPicture(*w, "Image5");
    clickToolbar(*w, 5);
    EXPECT_TRUE(host::Launcher::started().isEmpty());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2);
    for (const auto& m : host::MessageBoxes::shown())
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("No se encontró el programa de correo")))
            << qPrintable(m.text);
    EXPECT_TRUE(w->isVisible());
}

// Every picture and toolbar button opens its own window (the program's real modules), hiding the
// main window where the table says so; closing the window brings the main window back. None of
// them can meet a module that is not there.
TEST(MainWindow, EveryPictureAndToolbarButtonOpensItsWindow) {
    AlertFirm firm;
    FakeDesktop desktop(QStringLiteral("correo.desktop"));
    desktop.entry(QStringLiteral("correo.desktop"), QStringLiteral("[Desktop Entry]\nExec=correo %u\n"));
    app::Modules::clear();
    app::registerModules();
    auto w = openMainWindow();
    w->show();
    QTest::qWait(1);
    struct Target {
        const char* picture; // or nullptr for a toolbar button
        int button;
        const char* window;
        bool hidesMain;
    } const targets[] = {
        {"Image2", 0, "Form2", true},         {"Image3", 0, "Form3", true},   {"Image4", 0, "Form4", true},
        {"Image7", 0, "Form5", true},         {"Image6", 0, "proboga", true}, {"Image8", 0, "Form6", true},
        {"Image13", 0, "frmMDIParent", true}, {nullptr, 1, "Form2", true},    {nullptr, 2, "Form4", true},
        {nullptr, 3, "Form3", true},          {nullptr, 6, "Form6", true},    {nullptr, 7, "Form10", true},
        {nullptr, 8, "Form11", true},         {nullptr, 10, "Form99", false},
    };
    for (const Target& t : targets) {
        const QString where =
            t.picture ? QString::fromLatin1(t.picture) : QStringLiteral("button %1").arg(t.button);
        if (qstrcmp(t.window, "Form6") != 0 && !app::Modules::hasWindow(QString::fromLatin1(t.window))) {
            // A build of some folders only (the sanitizer pass) may leave a module out.
            std::cout << "(" << t.window << " is not part of this build)\n";
            continue;
        }
        host::MessageBoxes::scriptAnswers({});
        if (t.picture)
            clickPicture(*w, t.picture);
        else
            clickToolbar(*w, t.button);
        QTest::qWait(1);
        QWidget* opened = shownTopLevel(t.window);
        ASSERT_TRUE(opened) << qPrintable(where) << " did not open " << t.window;
        EXPECT_EQ(w->isVisible(), !t.hidesMain) << qPrintable(where);
        for (const auto& m : host::MessageBoxes::shown())
            EXPECT_FALSE(m.text.contains(QStringLiteral("disponible"))) << qPrintable(where);
        host::MessageBoxes::clearShown();
        closeBox(opened); // the agenda only hides into the tray
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible() && !shownTopLevel(t.window); },
                                    testtime::kServerTime))
            << qPrintable(where) << " did not return to the main window";
    }
    // "Mails" of the toolbar pops up the circulars' menu; "Busqueda" shows the case search.
    clickToolbar(*w, 4);
    ASSERT_TRUE(QTest::qWaitFor([] { return shownTopLevel("inser") != nullptr; }, testtime::kServerTime));
    EXPECT_EQ(app::context().MailDesdeEditor, 0);
    shownTopLevel("inser")->close();
    clickToolbar(*w, 11);
    EXPECT_TRUE(w->findChild<QWidget*>("xpBarElement2")->isVisible());
    // An index outside 1 to 11, which the toolbar never raises, does nothing.
    host::Launcher::clearRecord();
    w->toolbarClick(12);
    w->toolbarClick(0);
    EXPECT_TRUE(host::Launcher::started().isEmpty());
    EXPECT_TRUE(w->isVisible());
    app::Modules::clear();
}

namespace {

// A stand-in module window with the buttons the main window sets before and after showing it.
QWidget* fakeModuleWindow(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 1; i <= 18; ++i) {
        auto* b = new QWidget(w);
        b->setObjectName(QStringLiteral("XPButton%1").arg(i));
    }
    return w;
}

bool shownChild(QWidget* w, const char* name) {
    auto* c = w->findChild<QWidget*>(name);
    return c && !c->isHidden();
}

} // namespace

TEST(MainWindow, ModuleWindowsOpenWithTheirOpenerStepsAndReturnToTheMainWindow) {
    AlertFirm firm;
    app::Modules::clear();
    for (const char* name : {"Form3", "Form5", "Form10", "Form11"}) {
        const QString n = QString::fromLatin1(name);
        app::Modules::addWindow(n, [n] { return fakeModuleWindow(n); });
    }
    auto w = openMainWindow();
    w->show();

    // Picture "Cuenta Corriente": the firm-wide ledger with its period listings only.
    w->pictureClick("Image3");
    QWidget* ledger = app::Modules::openWindow("Form3");
    ASSERT_TRUE(ledger);
    EXPECT_EQ(app::context().CuentaCorrDesdePrincipal, 1);
    EXPECT_FALSE(w->isVisible());
    for (const char* hidden : {"XPButton15", "XPButton1", "XPButton4", "XPButton5", "XPButton6", "XPButton2"})
        EXPECT_FALSE(shownChild(ledger, hidden)) << hidden;
    for (const char* shown : {"XPButton3", "XPButton8", "XPButton10", "XPButton11"})
        EXPECT_TRUE(shownChild(ledger, shown)) << shown;
    // Asking again while it is open gives the same window.
    EXPECT_EQ(app::Modules::window("Form3"), ledger);
    ledger->close();
    QTest::qWait(1); // the closed window is deleted
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(app::Modules::openWindow("Form3"), nullptr);

    // The case folder firm-wide, after it was last opened for one case.
    app::context().ContextoCliente = 1;
    app::context().CarpetaVuelveAClientes = 1;
    w->pictureClick("Image7");
    QWidget* folder = app::Modules::openWindow("Form5");
    ASSERT_TRUE(folder);
    EXPECT_EQ(app::context().ContextoCliente, 0);
    EXPECT_EQ(app::context().CarpetaVuelveAClientes, 0);
    EXPECT_FALSE(shownChild(folder, "XPButton16"));
    EXPECT_TRUE(shownChild(folder, "XPButton4"));
    folder->close();
    QTest::qWait(1); // the closed window is deleted
    EXPECT_TRUE(w->isVisible());

    // Toolbar "Deudores" hides the buttons that need a client.
    w->toolbarClick(7);
    QWidget* debtors = app::Modules::openWindow("Form10");
    ASSERT_TRUE(debtors);
    EXPECT_EQ(app::context().DeudoresDesdePrincipal, 1);
    for (const char* hidden : {"XPButton3", "XPButton8", "XPButton6", "XPButton10"})
        EXPECT_FALSE(shownChild(debtors, hidden)) << hidden;
    EXPECT_TRUE(shownChild(debtors, "XPButton1"));
    debtors->close();
    QTest::qWait(1); // the closed window is deleted
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    // The severance calculator, after the case folder: the main window hides again.
    app::Modules::addWindow("proboga", [] { return fakeModuleWindow("proboga"); });
    w->pictureClick("Image6");
    QWidget* calculator = app::Modules::openWindow("proboga");
    ASSERT_TRUE(calculator);
    EXPECT_TRUE(calculator->isVisible());
    EXPECT_FALSE(w->isVisible());
    calculator->close();
    QTest::qWait(1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    app::Modules::clear();
}

// A picture opens its window with the pointer over it, lit; the pointer moves on while the main window
// is hidden, so no move over its background comes. Back, the captions lit are those of the picture
// under the pointer now, if any.
TEST(MainWindow, OnReturnOnlyThePictureUnderThePointerIsLit) {
    AlertFirm firm;
    app::Modules::clear();
    for (const char* name : {"Form2", "Form3"}) {
        const QString n = QString::fromLatin1(name);
        app::Modules::addWindow(n, [n] { return fakeModuleWindow(n); });
    }
    auto w = openMainWindow();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    struct Picture {
        const char *name, *label, *mark;
    };
    const Picture clientes{"Image2", "Label2", "Shape4"}, cuentaCorriente{"Image3", "Label5", "Shape3"};
    auto lit = [&](const Picture& p) {
        return w->findChild<QWidget*>(p.mark)->isVisibleTo(w.get()) &&
               w->findChild<widgets::Label*>(p.label)->palette().color(QPalette::WindowText) ==
                   QColor(255, 0, 0);
    };
    const struct {
        Picture clicked;
        const char* window;
        std::optional<Picture> under; // where the pointer is when the main window comes back
    } cases[] = {
        {clientes, "Form2", std::nullopt},
        {cuentaCorriente, "Form3", std::nullopt},
        {cuentaCorriente, "Form3", clientes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicked.name);
        QWidget* picture = w->findChild<QWidget*>(c.clicked.name);
        ASSERT_TRUE(picture);
        QTest::mouseMove(picture);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lit(c.clicked); }, testtime::kServerTime));
        QTest::mouseClick(picture, Qt::LeftButton);
        QWidget* opened = app::Modules::openWindow(QString::fromLatin1(c.window));
        ASSERT_TRUE(opened) << c.window;
        ASSERT_FALSE(w->isVisible());
        // The user works in the window opened, then leaves it with the pointer where the main
        // window will show a picture, or just above and left of the one clicked.
        QTest::mouseMove(opened);
        QTest::mouseClick(opened, Qt::LeftButton);
        if (c.under) {
            QWidget* other = w->findChild<QWidget*>(c.under->name);
            QCursor::setPos(other->mapToGlobal(other->rect().center()));
        } else {
            QCursor::setPos(picture->mapToGlobal(QPoint(-15, -15)));
        }
        QCoreApplication::processEvents(); // the move reaches what is on screen now, not later
        opened->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, testtime::kServerTime));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !lit(c.clicked) && (!c.under || lit(*c.under)); },
                                    testtime::kServerTime));
    }
    app::Modules::clear();
}

TEST(MainWindow, BackupStartsZelmrigOnTheDataFolderAndEndsOnlyWhenItStarted) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    host::Launcher::setRecording(true, false); // zelmrig cannot be started
    w->toolbarClick(9);
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_TRUE(host::Launcher::started().first().program.endsWith("/zelmrig"));
    EXPECT_EQ(host::Launcher::started().first().arguments,
              (QStringList{"--data-dir", QFileInfo(firm.env->Connection1().path()).absolutePath()}));
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_FALSE(host::AppExit::requested());
    EXPECT_TRUE(w->isVisible());

    host::Launcher::setRecording(true, true);
    w->toolbarClick(9);
    EXPECT_TRUE(host::AppExit::requested());
}

TEST(MainWindow, ClosingTheMainWindowEndsTheProgram) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    EXPECT_FALSE(host::AppExit::requested());
    w->close(); // the title bar's close button
    EXPECT_TRUE(host::AppExit::requested());
}

TEST(MainWindow, PrintsPutTheDueRowsIntoTheirLayouts) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    ASSERT_TRUE(alertsIn(*w));
    // After the count the notice days change: the print uses the new value, the count keeps the old.
    firm.exec("update DatosGim set diasaviso = 40");
    struct Print {
        const char* button;
        const char* layout;
        int rows; // due from today to today + 40
    } const prints[] = {{"XPButton1", "Cedula", 5},
                        {"XPButton2", "mandamiento", 3},
                        {"XPButton3", "Oficio", 5},
                        {"XPButton5", "expediente", 2}}; // case files: withdrawn only
    for (const Print& p : prints) {
        EXPECT_EQ(report::Reports::openPreview(p.layout), nullptr) << p.layout;
        clickWidget(w->findChild<qkxp::XPButton*>(p.button));
        ASSERT_NE(report::Reports::openPreview(p.layout), nullptr) << p.layout;
        const auto rows = report::Reports::rowsFor(*report::Reports::layout(p.layout));
        ASSERT_TRUE(rows) << p.layout;
        EXPECT_EQ(rows->rowCount(), p.rows) << p.layout;
    }
    EXPECT_EQ(caption(*w, "Label11"), "3");
    EXPECT_EQ(caption(*w, "Label16"), "2");
    report::Reports::reset();
}

// While the main window stays in front, another program (a process of its own) stores due cédulas one
// after another: the count follows the file with no return to the window, and the print beside it
// lists as many rows as it says. While nothing is committed, turn after turn of the timer that has
// the counts follow the file reads no list again.
TEST(MainWindow, TheCountsFollowWhatAnotherProgramStoresWhileTheWindowStaysInFront) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    ASSERT_TRUE(alertsIn(*w));
    ASSERT_EQ(caption(*w, "Label11"), QStringLiteral("3"));

    constexpr int kStored = 25;
    anotherprogram::Committer other(
        firm.dir.filePath(QStringLiteral("quarnel.db")),
        QStringLiteral("insert into cedula (fechadevolucion, jusgado) values ('2026-03-10', 'Juzgado 9')"),
        kStored, 20);
    ASSERT_TRUE(other.started());
    QString why;
    ASSERT_EQ(other.finish(&why), kStored) << why.toStdString();
    const QString followed = QString::number(3 + kStored);
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption(*w, "Label11") == followed; }, testtime::kServerTime))
        << "the count shows " << qPrintable(caption(*w, "Label11")) << " of " << qPrintable(followed);

    clickWidget(w->findChild<qkxp::XPButton*>("XPButton1"));
    ASSERT_NE(report::Reports::openPreview("Cedula"), nullptr);
    const auto rows = report::Reports::rowsFor(*report::Reports::layout("Cedula"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(QString::number(rows->rowCount()), caption(*w, "Label11")) << "the print beside the count";

    // Nothing committed: the turns of the timer read no list again.
    auto* follow = w->findChild<QTimer*>(QStringLiteral("followTheFile"));
    ASSERT_TRUE(follow && follow->isActive()) << "no timer has the counts follow the file";
    TimerTurns turns(follow);
    // The turn after the program's own keying of the other program's rows may count once more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns.turns >= 2; }, testtime::kServerTime))
        << "turns of the timer";
    const QString untouched = QStringLiteral("select * from cedula where 1 = 0");
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsceddula(), untouched).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns.turns >= 5; }, testtime::kServerTime))
        << "turns of the timer";
    EXPECT_EQ(firm.env->rsceddula().source(), untouched)
        << "the counts were taken again with nothing committed";
    report::Reports::reset();
}

// A second workstation saves all day, and most of its saves change no count: the main window's
// thread, left in front, makes no statement on the program's connection for them (its look at the
// file is the counting thread's), and the count still follows a save that changes it.
TEST(MainWindow, SavesOfAnotherProgramThatChangeNoCountCostTheWindowsConnectionNothing) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    ASSERT_TRUE(alertsIn(*w));
    ASSERT_EQ(caption(*w, "Label11"), QStringLiteral("3"));
    auto* follow = w->findChild<QTimer*>(QStringLiteral("followTheFile"));
    ASSERT_TRUE(follow && follow->isActive());
    TimerTurns turns(follow);
    // The counting thread's first look (its connection new to the file) comes and goes first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns.turns >= 2; }, testtime::kServerTime));

    std::atomic<int> statements{0};
    sqlite3* program = firm.env->Connection1().handle();
    ASSERT_TRUE(program);
    sqlite3_trace_v2(
        program, SQLITE_TRACE_STMT,
        [](unsigned, void* counted, void*, void*) {
            ++*static_cast<std::atomic<int>*>(counted);
            return 0;
        },
        &statements);
    const auto untrace = qScopeGuard([program] { sqlite3_trace_v2(program, 0, nullptr, nullptr); });
    anotherprogram::Committer other(firm.dir.filePath(QStringLiteral("quarnel.db")),
                                    QStringLiteral("insert into cuentacorr (inscrip, anno, detalle, monto, "
                                                   "fecha, Estado) values (1, 2026, 'pago %1', 1500, "
                                                   "'2026-03-09', 'Pendiente')"),
                                    3, 400);
    ASSERT_TRUE(other.started());
    QString why;
    ASSERT_EQ(other.finish(&why), 3) << why.toStdString();
    const int after = turns.turns;
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns.turns >= after + 3; }, testtime::kServerTime));
    EXPECT_EQ(statements.load(), 0) << "the window's turns read the file on the program's connection";
    EXPECT_EQ(caption(*w, "Label11"), QStringLiteral("3"));

    anotherprogram::Committer due(
        firm.dir.filePath(QStringLiteral("quarnel.db")),
        QStringLiteral("insert into cedula (fechadevolucion, jusgado) values ('2026-03-10', 'Juzgado 9')"), 1,
        0);
    ASSERT_TRUE(due.started());
    ASSERT_EQ(due.finish(&why), 1) << why.toStdString();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return caption(*w, "Label11") == QStringLiteral("4"); }, testtime::kServerTime))
        << "the count shows " << qPrintable(caption(*w, "Label11"));
}

// Two cédulas whose return date another program wrote as no date: the alert panel counts them apart,
// "(+2)", and says what that is where the user points at it; "Imprimir Cedula a vencer" lists the
// readable ones, and its paper ends with a line naming the two it left out, and why.
TEST(MainWindow, APrintNamesAtTheFootOfItsPaperTheRowsItLeftOutForTheirDate) {
    AlertFirm firm;
    firm.exec(
        "insert into cedula (cedulaid, fechadevolucion, jusgado) values (901, '31/02/2027', 'Juzgado 1')");
    firm.exec("insert into cedula (cedulaid, fechadevolucion, jusgado) values (902, 'ayer', 'Juzgado 1')");
    auto w = openMainWindow();
    w->show();
    auto* panel = w->findChild<widgets::XpFrame*>("xpFrame1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->mask().isEmpty(); },
                                testtime::kServerTime));
    auto* count = w->findChild<widgets::Label*>("Label11");
    EXPECT_EQ(count->text(), QStringLiteral("3 (+2)"));
    EXPECT_TRUE(count->toolTip().contains(QStringLiteral("fecha ilegible"))) << qPrintable(count->toolTip());
    // The pointer over the count is over the count itself, which tells its tip.
    EXPECT_EQ(w->childAt(count->mapTo(w.get(), count->rect().center())), count);

    clickWidget(w->findChild<qkxp::XPButton*>("XPButton1"));
    report::ReportPreview* preview = report::Reports::openPreview("Cedula");
    ASSERT_NE(preview, nullptr);
    report::ReportDocument* paper = preview->document();
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->rows().rowCount(), 3);
    paper->layoutAll();
    // The last band of the last page is the closing line, after every row.
    const report::ReportPage* last = paper->page(paper->pageCount() - 1);
    ASSERT_TRUE(last && !last->bands.empty());
    const report::PageBand& end =
        last->bands.back().section == paper->layout().indexOfKind(report::SectionKind::PageFooter)
            ? last->bands[last->bands.size() - 2]
            : last->bands.back();
    ASSERT_EQ(end.section, paper->layout().indexOfKind(report::SectionKind::ReportFooter));
    const report::ReportSection& footer = paper->layout().sections[size_t(end.section)];
    ASSERT_FALSE(footer.controls.empty());
    const QString line = paper->controlText(footer.controls.back(), end.row, last->number);
    EXPECT_TRUE(line.contains(QStringLiteral("no se lee como fecha"))) << qPrintable(line);
    EXPECT_TRUE(line.contains(QStringLiteral("cédula n.º 901: \"31/02/2027\""))) << qPrintable(line);
    EXPECT_TRUE(line.contains(QStringLiteral("cédula n.º 902: \"ayer\""))) << qPrintable(line);
    // The paper's line is printed: drawn below the last row.
    EXPECT_GT(end.y, last->bands.front().y);
    // The same listing printed again with nothing left out ends with no such line.
    firm.exec("delete from cedula where cedulaid in (901, 902)");
    clickWidget(w->findChild<qkxp::XPButton*>("XPButton1"));
    paper = report::Reports::openPreview("Cedula")->document();
    paper->layoutAll();
    EXPECT_LT(paper->layout().indexOfKind(report::SectionKind::ReportFooter), 0);
    report::Reports::reset();
}

// The agenda comes up minimised in the tray, but the main window's first showing does not wait for
// it: it comes once the alert panel is in. An agenda the user opened meanwhile stays open.
TEST(MainWindow, TheAgendaComesUpMinimisedOnceTheAlertsAreIn) {
    AlertFirm firm;
    int made = 0;
    auto registerAgenda = [&made] {
        app::Modules::clear();
        made = 0;
        app::Modules::addWindow("Form99", [&made] {
            ++made;
            auto* agenda = new QWidget;
            agenda->setObjectName("Form99");
            return agenda;
        });
    };
    registerAgenda();
    {
        auto w = openMainWindow();
        EXPECT_EQ(made, 0);
        w->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return made == 1; }, testtime::kServerTime));
        QWidget* agenda = app::Modules::openWindow("Form99");
        ASSERT_TRUE(agenda);
        EXPECT_TRUE(agenda->isMinimized());
    }

    registerAgenda();
    auto w = std::make_unique<app::MainWindow>(); // the panel's slide as designed: a second
    auto* panel = w->findChild<widgets::XpFrame*>("xpFrame1");
    // "Tareas" while the panel slides in.
    QTimer::singleShot(200, w.get(), [&] { clickToolbar(*w, 10); });
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->mask().isEmpty(); },
                                testtime::kServerTime));
    EXPECT_EQ(made, 1);
    QWidget* agenda = app::Modules::openWindow("Form99");
    ASSERT_TRUE(agenda);
    EXPECT_TRUE(agenda->isVisible());
    EXPECT_FALSE(agenda->isMinimized()) << int(agenda->windowState());
    app::Modules::clear();
}

// Every return to the main window makes it the active window again: it is centred and the alert
// panel slides in, also after the user closed the panel. Closing the agenda, which the toolbar's
// "Tareas" opened over the main window, is such a return, though the main window stayed on screen.
TEST(MainWindow, EveryReturnCentresTheWindowAndSlidesTheAlertsInAgainTheAgendaIncluded) {
    AlertFirm firm;
    app::Modules::clear();
    app::registerModules();
    if (!app::Modules::hasWindow("Form99")) GTEST_SKIP() << "the agenda is not part of this build";
    auto w = openMainWindow();
    auto* panel = w->findChild<widgets::XpFrame*>("xpFrame1");
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->mask().isEmpty(); },
                                testtime::kServerTime));
    const QPoint centred = w->pos();
    auto awayAndClosed = [&] {
        clickWidget(w->findChild<qkxp::XPButton*>("XPButton4")); // "Salir" of the panel
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, testtime::kServerTime));
        w->move(centred + QPoint(-40, 25)); // the user dragged the window aside
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->pos() != centred; }, testtime::kServerTime));
    };

    // The agenda: opened over the main window, closed with its close box.
    awayAndClosed();
    clickToolbar(*w, 10);
    QWidget* agenda = shownTopLevel("Form99");
    ASSERT_TRUE(agenda);
    EXPECT_TRUE(w->isVisible());
    closeBox(agenda);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !agenda->isVisible(); }, testtime::kServerTime));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return panel->isVisible() && panel->mask().isEmpty(); }, testtime::kServerTime))
        << "the alerts did not come back";
    EXPECT_EQ(w->pos(), centred);

    // A module window: the control panel hides the main window, and closing it brings it back.
    awayAndClosed();
    clickPicture(*w, "Image8");
    QWidget* controlPanel = shownTopLevel("Form6");
    ASSERT_TRUE(controlPanel);
    EXPECT_FALSE(w->isVisible());
    closeBox(controlPanel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, testtime::kServerTime));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->mask().isEmpty(); },
                                testtime::kServerTime));
    EXPECT_EQ(w->pos(), centred);
    // The counts stay those of the load.
    EXPECT_EQ(caption(*w, "Label11"), "3");
    app::Modules::clear();
}

// What the user typed into the firm record and left without "Modificar los Datos" never reaches
// the file, whichever window reads the firm row next: the clients' writings (refused, no client
// picked), the late-interest calculator, the alert panel's print with its firm header, the
// editor's carta documento. Only the panel's own store writes it.
TEST(MainWindow, AnEditLeftInTheControlPanelIsNeverStoredByAnotherWindow) {
    AlertFirm firm;
    firm.exec("update DatosGim set diasaviso = 1, interes = 0.1");
    app::Modules::clear();
    app::registerModules();
    auto w = openMainWindow();
    w->show();
    QTest::qWait(1);
    auto stored = [&] {
        return QStringLiteral("%1|%2|%3")
            .arg(firm.value("select diasaviso from DatosGim").toString(),
                 firm.value("select NombGinmasio from DatosGim").toString(),
                 firm.value("select interes from DatosGim").toString())
            .toStdString();
    };
    const std::string kept = QStringLiteral("1|Estudio Pérez|0.1").toStdString();
    // "Panel de Control" → "Datos del Estudio", the boxes typed over, then the panel's close box
    // or, when store is true, "Modificar los Datos" first.
    auto editFirm = [&](const QString& days, bool store) {
        clickPicture(*w, "Image8");
        QWidget* panel = shownTopLevel("Form6");
        ASSERT_TRUE(panel);
        clickWidget(panel->findChild<qkxp::XPButton*>("XPButton1"));
        typeOverText(panel->findChild<widgets::TextBox*>("Text1"), days);
        typeOverText(panel->findChild<widgets::TextBox*>("txtNombGinmasio"),
                     QStringLiteral("Abandonado ") + days);
        typeOverText(panel->findChild<widgets::TextBox*>("txtinteres"), QStringLiteral("0,") + days);
        if (store) {
            host::MessageBoxes::scriptAnswers({host::vbYes}); // the question naming the firm's new name
            clickWidget(panel->findChild<qkxp::XPButton*>("XPButton5"));
        }
        // Typing left there is asked about as the panel closes, and left.
        host::MessageBoxes::scriptAnswers({host::vbOK});
        closeBox(panel);
        host::MessageBoxes::scriptAnswers({});
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible() && !shownTopLevel("Form6"); },
                                    testtime::kServerTime));
    };
    auto openFrom = [&](const char* picture, int toolbarButton, const char* window) -> QWidget* {
        if (picture)
            clickPicture(*w, picture);
        else
            clickToolbar(*w, toolbarButton);
        QTest::qWait(1);
        return shownTopLevel(window);
    };
    auto closeAndReturn = [&](QWidget* window) {
        closeBox(window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, testtime::kServerTime));
    };
    struct Reader {
        const char* what;
        const char* module; // the window the reader lives in; nullptr: the main window itself
        std::function<void()> read;
    } const readers[] = {
        {"Clientes: Escritos del cliente, sin cliente elegido", "Form2",
         [&] {
             QWidget* clients = openFrom(nullptr, 1, "Form2");
             ASSERT_TRUE(clients);
             clickWidget(clients->findChild<qkxp::XPButton*>("XPButton19"));
             EXPECT_TRUE(TestFirm::shownTexts().contains(
                 QStringLiteral("Se debe seleccionar un cliente para poder acceder a los Escritos")));
             closeAndReturn(clients);
         }},
        {"Cuenta Corriente: cálculo de intereses", "Form3",
         [&] {
             QWidget* ledger = openFrom("Image3", 0, "Form3");
             ASSERT_TRUE(ledger);
             clickWidget(ledger->findChild<qkxp::XPButton*>("XPButton16"));
             typeOverText(ledger->findChild<widgets::TextBox*>("Text1"), QStringLiteral("1.000"));
             clickWidget(ledger->findChild<qkxp::XPButton*>("XPButton17"));
             EXPECT_FALSE(ledger->findChild<widgets::TextBox*>("Text2")->text().isEmpty());
             closeAndReturn(ledger);
         }},
        {"Avisos: Imprimir Cedula a vencer", nullptr,
         [&] {
             clickWidget(w->findChild<qkxp::XPButton*>("XPButton1"));
             ASSERT_NE(report::Reports::openPreview("Cedula"), nullptr);
             report::Reports::reset();
         }},
        {"Editor: carta documento", "frmMDIParent",
         [&] {
             QWidget* editor = openFrom("Image13", 0, "frmMDIParent");
             ASSERT_TRUE(editor);
             auto* ribbon = editor->findChild<uicontrols::RibbonBar*>();
             ASSERT_TRUE(ribbon && edtest::clickRibbon(ribbon, QStringLiteral("9")));
             closeAndReturn(editor);
         }},
    };
    int days = 2;
    for (const Reader& r : readers) {
        if (r.module && !app::Modules::hasWindow(QString::fromLatin1(r.module))) {
            std::cout << "(" << r.module << " is not part of this build)\n";
            continue;
        }
        firm.exec("update DatosGim set diasaviso = 1, NombGinmasio = 'Estudio Pérez', interes = 0.1");
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({});
        editFirm(QString::number(days++), false);
        EXPECT_EQ(stored(), kept) << r.what << ": closing stored";
        r.read();
        EXPECT_EQ(stored(), kept) << r.what;
    }
    // The store the user pressed writes, and a reader after it reads what was stored.
    editFirm(QStringLiteral("9"), true);
    EXPECT_EQ(stored(), "9|Abandonado 9|0.9");
    readers[2].read();
    EXPECT_EQ(stored(), "9|Abandonado 9|0.9");
    app::Modules::clear();
}

// "Busqueda": a list comes with no case picked; a click picks one, fills the boxes below with it
// and wakes the folder button. A highlighted row is always the picked one.
TEST(MainWindow, TheCaseSearchHighlightsOnlyThePickedCase) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    clickToolbar(*w, 11);
    auto* grid = w->findChild<widgets::DataGrid*>("DataGrid1");
    auto* open = w->findChild<QWidget*>("XPButton12");
    auto* title = w->findChild<widgets::MultiLineTextBox*>("Text2");
    ASSERT_TRUE(grid && open && title);
    // Before any search the boxes below show no case, nor the design's sample number and dates.
    EXPECT_TRUE(w->findChild<widgets::TextBox*>("Text9")->text().isEmpty());
    for (const char* picker : {"DTPicker2", "DTPicker3"})
        EXPECT_TRUE(w->findChild<widgets::DatePicker*>(picker)->isEmpty()) << picker;
    auto highlighted = [&] {
        return grid->selectionModel() ? int(grid->selectionModel()->selectedRows().size()) : 0;
    };
    for (const char* button : {"XPButton6", "XPButton7"}) { // "Buscar en Tramite", "... Terminados"
        SCOPED_TRACE(button);
        clickWidget(w->findChild<QWidget*>(button));
        ASSERT_GT(grid->model()->rowCount(), 0);
        EXPECT_EQ(highlighted(), 0);
        EXPECT_FALSE(open->isEnabled());
        // The boxes below show no case either, the one picked from the list before included.
        EXPECT_TRUE(title->text().isEmpty()) << qPrintable(title->text());
        EXPECT_TRUE(w->findChild<widgets::TextBox*>("Text9")->text().isEmpty());
        // The user picks the second row (or the only one): it is highlighted and shown.
        const int row = grid->model()->rowCount() > 1 ? 1 : 0;
        const QString picked = grid->model()->index(row, 1).data().toString();
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(highlighted(), 1);
        EXPECT_TRUE(open->isEnabled());
        EXPECT_EQ(title->text(), picked);
    }
}

int main(int argc, char** argv) {
    if (const std::optional<int> other = anotherprogram::runIfAsked(argc, argv)) return *other;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
