// The main window's hand-offs on a desktop: a virtual X display with a window manager (openbox)
// and a tray, the program's real windows, the real pointer and keyboard (the X server's test
// extension). Run by ctest through scripts/x-session; skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"
#include "host/tests/ChildProgram.h"

#include "../../../testsupport/TestFirm.h"
#include "GradToolBar.h"
#include "XPButton.h"
#include "XPText.h"
#include "agenda/AgendaWindow.h"
#include "agenda/DesktopNote.h"
#include "agenda/SysTray.h"
#include "data/Connection.h"
#include "forms/Modules.h"
#include "mainwindow/MainWindow.h"
#include "report/ReportPreview.h"
#include "startup/StartProgress.h"
#include "widgets/Intrinsics.h"
#include "widgets/TimePicker.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using app::testing::TestFirm;

namespace {

// How long a window may take to come up framed: a window manager on a machine busy with builds
// can take seconds over the first window of a display.
constexpr int kFramed = desktop::kServerTime;

const QDate kToday(2026, 3, 10);

// Counts the requests to end the program that reach the application, and keeps them from ending
// the test: a window closing must never make one.
struct QuitWatch : QObject {
    int seen = 0;
    QuitWatch() { qApp->installEventFilter(this); }
    ~QuitWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == qApp && e->type() == QEvent::Quit) {
            ++seen;
            return true;
        }
        return false;
    }
};

using desktop::WheelCount;

// The pointer over a point of a widget, once the X server shows the widget's window where the
// program has it and has the pointer over it.
void pointTo(QWidget* w, QPoint local) {
    ASSERT_TRUE(desktop::pointTo(w, local));
}

void click(QWidget* w, std::optional<QPoint> local = std::nullopt) {
    ASSERT_TRUE(desktop::click(w, local));
}

// A click into a box, and once the program has received it and the box has the keyboard, the
// text typed key by key.
void typeInto(QWidget* box, const char* text) {
    ASSERT_TRUE(desktop::typeInto(box, text));
}

// The close box that the window manager draws at the right end of a window's title bar (openbox's
// stock theme: the last button, about ten pixels in from the frame's right edge). Clicked once the
// X server shows the frame where the program has it and the pointer over that frame, not over the
// window inside it: the window manager takes the click there.
void clickCloseBox(QWidget* window) {
    ASSERT_TRUE(desktop::shownWhereQtHasIt(window));
    ASSERT_GT(window->geometry().top(), window->frameGeometry().top()) << "the window has no title bar";
    const QRect outer = window->frameGeometry();
    const QPoint box(outer.right() - 10, outer.top() + (window->geometry().top() - outer.top()) / 2);
    ASSERT_TRUE(desktop::clickFrameOf(
        window, box, [&] { return !window->isVisible(); }, "the close box"))
        << "the close box did not take the click";
}

// A toolbar button of the main window: they stand in one row, ButtonsWidth pixels each, after the
// strip's two-pixel margin.
void clickToolbar(app::MainWindow& w, int button) {
    auto* toolbar = w.findChild<qktoolbar::GradToolBar*>("GradToolBar1");
    ASSERT_TRUE(toolbar);
    click(toolbar->mainSurface(),
          QPoint(2 + toolbar->buttonsWidth() * (button - 1) + toolbar->buttonsWidth() / 2,
                 toolbar->buttonsHeight() / 2));
}

// The agenda comes up from the tray and is then centred in the screen's free area: it is used once
// there.
QWidget* waitForAgenda() {
    QWidget* agenda = desktop::waitForWindow("Form99");
    if (!agenda) return nullptr;
    const QRect area = agenda->screen()->availableGeometry();
    const auto centred = [&] {
        const QRect frame = agenda->frameGeometry();
        return frame.topLeft() == QPoint(area.x() + (area.width() - frame.width()) / 2,
                                         area.y() + (area.height() - frame.height()) / 2);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return centred() && agenda->isActiveWindow(); }, desktop::kServerTime));
    EXPECT_TRUE(desktop::shownWhereQtHasIt(agenda));
    return agenda;
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop::onX11())
            GTEST_SKIP() << "needs an X server with the test extension and a window manager";
        host::Clock::set(QDateTime(kToday, QTime(10, 0)));
        app::Modules::clear();
        app::registerModules();
        main = std::make_unique<app::MainWindow>();
        panel = main->findChild<widgets::XpFrame*>("xpFrame1");
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), kFramed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->mask().isEmpty(); },
                                    desktop::kServerTime));
    }
    void TearDown() override {
        desktop::hideAllBut(main.get());
        main.reset();
        app::Modules::clear();
    }
    [[nodiscard]] bool panelIn() const { return panel->isVisible() && panel->mask().isEmpty(); }

    TestFirm firm;
    std::unique_ptr<app::MainWindow> main;
    widgets::XpFrame* panel = nullptr;
};

} // namespace

// With a note of the agenda on the desktop and the main window hidden behind a module window,
// a preview closing is not the program's end: the module window stays, with what was typed in it.
TEST_F(Desktop, APreviewClosingWhileTheMainWindowIsHiddenEndsNothing) {
    QuitWatch quits;
    // "Tareas": a task for now, placed; its note comes up on the desktop.
    clickToolbar(*main, 10);
    QWidget* agenda = waitForAgenda();
    ASSERT_TRUE(agenda);
    auto* pad = agenda->findChild<QPlainTextEdit*>("Text1");
    typeInto(pad, "Llamar al perito");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pad->toPlainText() == "Llamar al perito"; }, desktop::kServerTime));
    click(agenda->findChild<QWidget*>("ButtonColocar"));
    // A minute later the agenda's alarm raises the task's note.
    host::Clock::set(QDateTime(kToday, QTime(10, 1)));
    QWidget* note = desktop::waitForWindow("Form97");
    ASSERT_TRUE(note) << "no note on the desktop: " << qPrintable(TestFirm::shownTexts().join(" / "))
                      << " tasks " << qobject_cast<agenda::AgendaWindow*>(agenda)->store().count()
                      << " notes " << qobject_cast<agenda::AgendaWindow*>(agenda)->notes().size();
    ASSERT_TRUE(desktop::shownWhereQtHasIt(note));
    // The agenda goes back to the tray; "Compras" hides the main window.
    realinput::key("F4", false, false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !agenda->isVisible(); }, desktop::kServerTime));
    ASSERT_TRUE(desktop::goneFromScreen(agenda));
    click(main->findChild<QWidget*>("Image4"));
    QWidget* purchases = desktop::waitForWindow("Form4");
    ASSERT_TRUE(purchases);
    ASSERT_FALSE(main->isVisible());
    auto* detail = purchases->findChild<qkxp::XPText*>("XPText2");
    typeInto(detail, "Resmas A4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->text() == "Resmas A4"; }, desktop::kServerTime))
        << qPrintable(detail->text()) << " focus "
        << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "none")
        << " active "
        << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->objectName()) : "none");

    // "Compras por periodo", "Buscar", "Imprimir", then "Cerrar" on the preview.
    click(purchases->findChild<QWidget*>("XPButton10"));
    click(purchases->findChild<QWidget*>("XPButton12"));
    click(purchases->findChild<QWidget*>("XPButton13"));
    QWidget* preview = desktop::waitForWindow("ReportPreview");
    ASSERT_TRUE(preview);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview, kFramed));
    click(preview->findChild<QWidget*>("closeButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isVisible(); }, desktop::kServerTime));
    // A request to end is posted as the window closes and handled at the next turn of the loop.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(quits.seen, 0) << "the program ended";
    EXPECT_TRUE(purchases->isVisible());
    EXPECT_EQ(detail->text(), "Resmas A4");
    EXPECT_TRUE(desktop::shownTopLevel("Form97")) << "the note is gone";
    auto* agendaWindow = qobject_cast<agenda::AgendaWindow*>(agenda);
    ASSERT_TRUE(agendaWindow);
    EXPECT_TRUE(agendaWindow->tray()->hasIcon());
    EXPECT_FALSE(host::AppExit::requested());
}

// "Tareas" opens the agenda over the main window; its close box in the window manager's title
// bar sends it back to the tray, and the main window takes the user again: the alert panel
// slides in, also after the user had closed it.
TEST_F(Desktop, ClosingTheAgendaBringsTheAlertsBack) {
    click(main->findChild<QWidget*>("XPButton4")); // "Salir" of the alert panel
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, desktop::kServerTime));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        clickToolbar(*main, 10);
        QWidget* agenda = waitForAgenda();
        ASSERT_TRUE(agenda);
        clickCloseBox(agenda);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !agenda->isVisible(); }, desktop::kServerTime));
        EXPECT_TRUE(QTest::qWaitFor([&] { return panelIn(); }, desktop::kServerTime))
            << "the alerts did not come back";
        EXPECT_TRUE(main->isVisible());
        click(main->findChild<QWidget*>("XPButton4"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, desktop::kServerTime));
    }
}

// The agenda's type list and time box do not turn under a wheel that merely
// passes over them; once the user has clicked into the time box, the wheel steps it.
TEST_F(Desktop, TheWheelTurnsOnlyTheBoxTheUserPicked) {
    clickToolbar(*main, 10);
    QWidget* agenda = waitForAgenda();
    ASSERT_TRUE(agenda);
    auto* type = agenda->findChild<QComboBox*>("Combo2");
    auto* time = agenda->findChild<widgets::TimePicker*>("DTPicker2");
    ASSERT_TRUE(type && time);
    const QString typeBefore = type->currentText();
    const QTime timeBefore = time->time();
    WheelCount wheels;
    for (QWidget* box : {static_cast<QWidget*>(type), static_cast<QWidget*>(time)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        pointTo(box, box->rect().center());
        const int before = wheels.seen;
        realinput::wheelNotch(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wheels.seen > before; }, desktop::kServerTime));
        QCoreApplication::processEvents();
        EXPECT_EQ(type->currentText(), typeBefore);
        EXPECT_EQ(time->time(), timeBefore);
    }
    click(time, QPoint(8, time->height() / 2)); // on the hours
    ASSERT_TRUE(QTest::qWaitFor([&] { return time->hasFocus(); }, desktop::kServerTime));
    realinput::wheelNotch(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return time->time() != timeBefore; }, desktop::kServerTime))
        << "the picked box did not turn";
    realinput::key("F4", false, false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !agenda->isVisible(); }, desktop::kServerTime));
}

// The agenda is loaded, minimised, when the program starts. Opened hours later with "Tareas", its
// "Fecha" and "Hora" show that moment; closed with its close box after a task was placed and opened
// again the next morning, they show the new moment, not the task's.
TEST_F(Desktop, TheAgendaShowsTheMomentItIsOpenedAt) {
    host::Clock::set(QDateTime(kToday, QTime(13, 25, 40)));
    clickToolbar(*main, 10);
    QWidget* agenda = waitForAgenda();
    ASSERT_TRUE(agenda);
    QWidget* fecha = agenda->findChild<QWidget*>("DTPicker1");
    QWidget* hora = agenda->findChild<QWidget*>("DTPicker2");
    ASSERT_TRUE(fecha && hora);
    EXPECT_EQ(fecha->property("text").toString(), "10/03/2026");
    EXPECT_EQ(hora->property("text").toString(), "13:25");

    auto* pad = agenda->findChild<QPlainTextEdit*>("Text1");
    typeInto(pad, "Presentar escrito");
    typeInto(hora, "17:30");
    click(agenda->findChild<QWidget*>("ButtonColocar"));
    auto* agendaWindow = qobject_cast<agenda::AgendaWindow*>(agenda);
    ASSERT_TRUE(agendaWindow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return agendaWindow->store().count() == 1; }, desktop::kServerTime))
        << qPrintable(TestFirm::shownTexts().join(" / "));
    EXPECT_EQ(firm.value("select hora from agenda").toString(), "17:30");

    clickCloseBox(agenda);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !agenda->isVisible(); }, desktop::kServerTime));
    host::Clock::set(QDateTime(kToday.addDays(1), QTime(9, 5, 12)));
    clickToolbar(*main, 10);
    ASSERT_EQ(waitForAgenda(), agenda);
    EXPECT_EQ(fecha->property("text").toString(), "11/03/2026");
    EXPECT_EQ(hora->property("text").toString(), "09:05");
    realinput::key("F4", false, false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !agenda->isVisible(); }, desktop::kServerTime));
}

// Printing again while the print's preview lies minimised (the user put it away with the window
// manager's button) brings the preview up, in front, showing the new print: left an icon, the
// print seemed to do nothing.
TEST_F(Desktop, APrintMadeAgainBringsItsMinimisedPreviewUp) {
    firm.exec("insert into gastos (anno, detalle, monto, fecha) values (2026, 'Resmas', 100, '2026-03-02')");
    click(main->findChild<QWidget*>("Image4"));
    QWidget* purchases = desktop::waitForWindow("Form4");
    ASSERT_TRUE(purchases);
    click(purchases->findChild<QWidget*>("XPButton10")); // "Compras por periodo"
    click(purchases->findChild<QWidget*>("XPButton12")); // "Buscar"
    QWidget* preview = nullptr;
    for (int print = 0; print < 2; ++print) {
        SCOPED_TRACE(print);
        ASSERT_TRUE(desktop::shownWhereQtHasIt(purchases));
        click(purchases->findChild<QWidget*>("XPButton13")); // "Imprimir"
        QWidget* shown = desktop::waitForWindow("ReportPreview");
        ASSERT_TRUE(shown);
        if (preview) {
            EXPECT_EQ(shown, preview) << "a second preview instead of the one minimised";
        }
        preview = shown;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->isMinimized(); }, desktop::kServerTime))
            << "the preview stayed minimised";
        EXPECT_TRUE(desktop::shownWhereQtHasIt(preview));
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview->isActiveWindow(); }, desktop::kServerTime))
            << "the preview is not in front";
        if (print == 1) break;
        // The window manager's minimise: the preview goes from the screen, the purchases show.
        realinput::minimise(preview->winId());
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isMinimized(); }, desktop::kServerTime));
        ASSERT_TRUE(desktop::goneFromScreen(preview));
        // The user comes back to the purchases with a click of their own, not a second click on
        // "Imprimir" read as a double click.
        click(purchases, QPoint(8, purchases->height() - 8));
        QTest::qWait(QApplication::doubleClickInterval() + 100);
    }
    click(preview->findChild<QWidget*>("closeButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isVisible(); }, desktop::kServerTime));
}

// Keys typed into the title search while the window "Preparando las claves…" stands (the search
// keys first what another program wrote) reach the title box once the work is done, in their
// order: the window takes neither the keyboard nor a key. It kept the "r" of "renomb" and lost the
// rest.
TEST_F(Desktop, KeysTypedWhileTheKeysArePreparedReachTheSearch) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "needs the stock sqlite3 shell";
    app::showLongWorkOfTheRun();
    // The main window follows the file each second while it stands in front, and its counts would
    // key the import themselves as soon as it lands, before the search is typed in (a loaded machine
    // took longer than that second to open the search): the search is left the one to key it.
    auto* follow = main->findChild<QTimer*>(QStringLiteral("followTheFile"));
    ASSERT_TRUE(follow);
    const QSignalBlocker countsWait(follow);
    // Another program's import: tens of thousands of case files the program has not keyed.
    QProcess shell;
    shell.start(
        QStringLiteral("sqlite3"),
        {QStringLiteral("-batch"), firm.env->Connection1().path(),
         QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 60000) "
                        "insert into expediente (APELLNOM, descripcion, jusgado) select 'Apellido' || i, "
                        "'Apellido' || i || ' c/ Banco s/ renombre de cobro', 'Juzgado ' || (i % 7) "
                        "from n;")});
    ASSERT_TRUE(testtime::ended(shell));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    clickToolbar(*main, 11); // the case search
    auto* title = main->findChild<widgets::MultiLineTextBox*>("Text3");
    ASSERT_TRUE(title);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->isVisible(); }, desktop::kServerTime));
    click(title);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->hasFocus(); }, desktop::kServerTime));
    // The rest of the word is typed one key at a time once the window is on the screen, from the
    // loop the work keeps turning to draw it.
    const char* rest = "enomb";
    int typed = 0;
    int typedUnderTheWindow = 0;
    bool sawTheWindow = false;
    // Another program holds the file as the search begins to key the import, and lets go once the
    // work's window stands: the work waits for the file, and its window comes up however fast the
    // machine keys the rows (a machine here keyed them in 0.4 s, under the half second after
    // which the window shows, and no window came).
    QProcess writer;
    writer.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), firm.env->Connection1().path()});
    ASSERT_TRUE(writer.waitForStarted(desktop::kServerTime));
    writer.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.canReadLine(); }, desktop::kServerTime));
    ASSERT_EQ(writer.readLine().trimmed(), QByteArray("held")) << writer.readAllStandardError().toStdString();
    const auto letGo = [&] {
        if (writer.state() == QProcess::NotRunning) return;
        writer.write("ROLLBACK;\n.quit\n");
        writer.closeWriteChannel();
        testtime::ended(writer);
    };
    QTimer typist;
    typist.setInterval(120);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        QWidget* window = desktop::shownTopLevel("frmPreparando");
        if (!window || !desktop::standsWhereQtHasIt(window)) return;
        sawTheWindow = true;
        letGo();
        if (rest[typed] == 0) return;
        const char letter[2] = {rest[typed++], 0};
        ++typedUnderTheWindow;
        realinput::type(letter);
        realinput::sync();
    });
    // The work is held at its reports until a key was typed under its window: on a fast machine it
    // could be over before the window manager had the window on the screen, and nothing be typed
    // under it. Its window and the keyboard are the program's own all along.
    const auto program = data::Connection::workProgress();
    ASSERT_TRUE(program);
    data::Connection::setWorkProgress([&](const QString& what, int done, int total) {
        program(what, done, total);
        if (what.isEmpty() && done >= total) return;
        QElapsedTimer held;
        held.start();
        while (typedUnderTheWindow == 0 && held.elapsed() < desktop::kServerTime) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(5);
        }
    });
    struct Restore {
        std::function<void(const QString&, int, int)> program;
        ~Restore() {
            data::Connection::setWorkProgress(program);
            data::Connection::setBusyTimeoutMs(5000);
        }
    } restore{program};
    // The work waits for the writer as long as the window may take to come.
    data::Connection::setBusyTimeoutMs(desktop::kServerTime * 2);
    typist.start();
    realinput::type("r");
    realinput::sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sawTheWindow && !desktop::shownTopLevel("frmPreparando"); },
                                desktop::kServerTime * 3))
        << "the window of the work never came and went";
    typist.stop();
    letGo();
    // Letters the work left no time for are typed after it, as the user goes on typing.
    while (rest[typed]) {
        const char letter[2] = {rest[typed++], 0};
        realinput::type(letter);
    }
    realinput::sync();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return title->text() == QLatin1String("renomb"); }, desktop::kServerTime))
        << "the title box holds \"" << qPrintable(title->text()) << "\"";
    EXPECT_GE(typedUnderTheWindow, 1) << "the work was over before a key could be typed under its window";
}

namespace {

// Counts the key presses the program receives (and where): a key sent through the X server is
// pressed once the program has it.
struct KeyWatch : QObject {
    int seen = 0;
    KeyWatch() { qApp->installEventFilter(this); }
    ~KeyWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && watched->isWidgetType() &&
            !static_cast<QKeyEvent*>(e)->isAutoRepeat() &&
            static_cast<QKeyEvent*>(e)->key() != Qt::Key_unknown)
            ++seen;
        return false;
    }
};

// One key of the real keyboard, to whatever holds the keys, once the program has received it.
::testing::AssertionResult press(const char* key, bool shift = false) {
    KeyWatch keys;
    realinput::key(key, false, shift);
    if (!QTest::qWaitFor([&] { return keys.seen > 0; }, desktop::kServerTime))
        return ::testing::AssertionFailure() << "the program never received " << key;
    QCoreApplication::processEvents();
    return ::testing::AssertionSuccess();
}

// Tab pressed until the widget has the focus.
::testing::AssertionResult tabTo(QWidget* target) {
    for (int presses = 0; presses < 40; ++presses) {
        if (QApplication::focusWidget() == target) return ::testing::AssertionSuccess();
        if (auto r = press("Tab"); !r) return r;
    }
    return ::testing::AssertionFailure()
           << "Tab never reached " << qPrintable(target->objectName()) << "; the focus on "
           << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                           : "nothing");
}

} // namespace

// The main window walked with the keys alone: every module it opens (its nine pictures and the
// eleven buttons of its toolbar) is reached with Tab, and the arrows along the toolbar, and opened
// with Enter or Space; each picture and button the keys stand on is drawn so, and the window takes
// the keys again when the module closes.
TEST_F(Desktop, EveryModuleOfTheMainWindowIsOpenedWithTheKeys) {
    host::Launcher::setRecording(true);
    host::Launcher::clearRecord();
    auto* toolbar = main->findChild<qktoolbar::GradToolBar*>("GradToolBar1");
    ASSERT_TRUE(toolbar);
    const auto shown = [](const char* name) {
        return [name] {
            QWidget* w = desktop::shownTopLevel(QString::fromLatin1(name));
            return w && !w->isMinimized();
        };
    };
    // Something of the mail program: started, handed a link, or the user told why not.
    const auto mailed = [] {
        const qsizetype before = host::Launcher::started().size() + host::Launcher::openedUrls().size() +
                                 TestFirm::shownTexts().size();
        return [before] {
            return host::Launcher::started().size() + host::Launcher::openedUrls().size() +
                       TestFirm::shownTexts().size() >
                   before;
        };
    };
    const auto popUp = [] { return QApplication::activePopupWidget() != nullptr; };
    struct Module {
        const char* what;
        const char* picture; // or the toolbar's button
        int button;
        std::function<std::function<bool()>()> opened;
        const char* window = nullptr; // the window it opens, closed afterwards
    };
    const std::vector<Module> modules = {
        {"Clientes", "Image2", 0, [&] { return shown("Form2"); }, "Form2"},
        {"Cuenta Corriente", "Image3", 0, [&] { return shown("Form3"); }, "Form3"},
        {"Compras", "Image4", 0, [&] { return shown("Form4"); }, "Form4"},
        {"Mails", "Image5", 0, mailed},
        {"Oficios-Cedulas-Mandamientos", "Image7", 0, [&] { return shown("Form5"); }, "Form5"},
        {"Liquidacion de Demanda", "Image6", 0, [&] { return shown("proboga"); }, "proboga"},
        {"Panel de Control", "Image8", 0, [&] { return shown("Form6"); }, "Form6"},
        {"Contacto", "Image9", 0, mailed},
        {"Editor de Escritos", "Image13", 0, [&] { return shown("frmMDIParent"); }, "frmMDIParent"},
        {"toolbar Clientes", nullptr, 1, [&] { return shown("Form2"); }, "Form2"},
        {"toolbar Compras", nullptr, 2, [&] { return shown("Form4"); }, "Form4"},
        {"toolbar Cuenta Corr.", nullptr, 3, [&] { return shown("Form3"); }, "Form3"},
        {"toolbar Mails", nullptr, 4, [&] { return popUp; }},
        {"toolbar Correo", nullptr, 5, mailed},
        {"toolbar P.Control", nullptr, 6, [&] { return shown("Form6"); }, "Form6"},
        {"toolbar Deudores", nullptr, 7, [&] { return shown("Form10"); }, "Form10"},
        {"toolbar C.C Deudor", nullptr, 8, [&] { return shown("Form11"); }, "Form11"},
        {"toolbar Tareas", nullptr, 10, [&] { return shown("Form99"); }, "Form99"},
        {"toolbar Busqueda", nullptr, 11,
         [&] { return [this] { return main->findChild<QWidget*>("xpBarElement2")->isVisible(); }; }},
        // Last, as it ends the program once the backup program started.
        {"toolbar Backup", nullptr, 9,
         [] {
             return [] {
                 const auto& started = host::Launcher::started();
                 return !started.isEmpty() && started.last().program.endsWith(QLatin1String("zelmrig"));
             };
         }},
    };
    for (const Module& m : modules) {
        SCOPED_TRACE(m.what);
        // The main window in front with the keys.
        if (auto* search = main->findChild<QWidget*>("xpBarElement2")) search->hide();
        ASSERT_TRUE(desktop::shownWhereQtHasIt(main.get()));
        ASSERT_TRUE(desktop::holdsTheKeys(main.get()));
        const std::function<bool()> done = m.opened();
        if (m.picture) {
            QWidget* picture = main->findChild<QWidget*>(m.picture);
            ASSERT_TRUE(picture);
            ASSERT_TRUE(tabTo(picture));
            // Drawn otherwise while the keys stand on it.
            const QImage focused = picture->grab().toImage();
            picture->clearFocus();
            EXPECT_NE(picture->grab().toImage(), focused) << "the picture shows no focus";
            picture->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(press("Return"));
        } else {
            ASSERT_TRUE(tabTo(toolbar->mainSurface()));
            ASSERT_TRUE(press("Home"));
            for (int step = 1; step < m.button; ++step) {
                const QImage before = toolbar->mainSurface()->grab().toImage();
                ASSERT_TRUE(press("Right"));
                EXPECT_NE(toolbar->mainSurface()->grab().toImage(), before)
                    << "the keys' button is not drawn";
            }
            ASSERT_EQ(toolbar->keyButton(), m.button);
            ASSERT_TRUE(press("space"));
        }
        EXPECT_TRUE(QTest::qWaitFor(done, desktop::kServerTime)) << m.what << " never opened";
        // Closed as the user closes it with the keys: a menu with Escape, a window with Alt+F4.
        if (QApplication::activePopupWidget()) {
            ASSERT_TRUE(press("Escape"));
        } else if (m.window) {
            QPointer<QWidget> opened = desktop::shownTopLevel(QString::fromLatin1(m.window));
            ASSERT_TRUE(opened);
            ASSERT_TRUE(desktop::holdsTheKeys(opened));
            realinput::key("F4", false, false, true);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !opened || !opened->isVisible(); }, desktop::kServerTime))
                << m.what << " did not close";
        }
        if (m.button == 9) break; // the backup ends the program
        // A window that goes as it closes brings its opener back once it is gone.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return main->isVisible();
            },
            desktop::kServerTime));
    }
    desktop::hideAllBut(main.get());
}

// Two cédulas whose date another program wrote as no date: the alert panel's count says "(+2)", and
// the real pointer over it brings up what that is.
TEST_F(Desktop, TheCountOfRowsLeftOutForTheirDateSaysWhatItIs) {
    firm.exec(
        "insert into cedula (cedulaid, fechadevolucion, jusgado) values (901, '31/02/2027', 'Juzgado 1')");
    firm.exec("insert into cedula (cedulaid, fechadevolucion, jusgado) values (902, 'ayer', 'Juzgado 1')");
    // Counted again as the window comes back to the user, from the clients' window.
    click(main->findChild<QWidget*>("Image2"));
    QWidget* clients = desktop::waitForWindow("Form2");
    ASSERT_TRUE(clients);
    ASSERT_TRUE(desktop::holdsTheKeys(clients));
    realinput::key("F4", false, false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->isVisible(); }, desktop::kServerTime));
    auto* count = main->findChild<QWidget*>("Label11");
    ASSERT_TRUE(count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->property("text").toString().endsWith("(+2)"); },
                                desktop::kServerTime))
        << qPrintable(count->property("text").toString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelIn(); }, desktop::kServerTime));
    ASSERT_TRUE(desktop::holdsTheKeys(main.get()));
    pointTo(count, QPoint(count->width() - 8, count->height() / 2));
    QWidget* tip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->inherits("QTipLabel")) tip = top;
            return tip != nullptr;
        },
        desktop::kServerTime))
        << "no tip came up over the count";
    EXPECT_TRUE(tip->property("text").toString().contains(QStringLiteral("fecha ilegible")))
        << qPrintable(tip->property("text").toString());
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The tests run inside the program's own event loop, as the windows do: only there does a
    // closing window end the program by itself.
    int result = 1;
    QTimer::singleShot(0, [&] {
        result = RUN_ALL_TESTS();
        QCoreApplication::exit(result);
    });
    QApplication::exec();
    return result;
}
