// The agenda's tray icon on a desktop: a virtual X display with a window manager (openbox) and a
// tray, the program's real windows, the real pointer and keyboard (the X server's test
// extension). Run by ctest through scripts/x-session; skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "../../../testsupport/TestFirm.h"
#include "agenda/AgendaWindow.h"
#include "agenda/SysTray.h"
#include "forms/Modules.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

using app::testing::TestFirm;

namespace {

// The window stands in front: the X server has the pointer over it at its middle, no other window
// over it there, and it holds the keys.
::testing::AssertionResult inFront(QWidget* window) {
    if (auto r = desktop::shownWhereQtHasIt(window); !r) return r;
    const QPoint middle = window->mapToGlobal(window->rect().center());
    realinput::moveTo(middle.x(), middle.y());
    // The window manager raises it in its own time, on a busy machine long after the program asked.
    if (!QTest::qWaitFor([&] { return realinput::pointerOver(window->internalWinId()); },
                         desktop::kServerTime))
        return ::testing::AssertionFailure()
               << "another window stands over " << qPrintable(window->objectName()) << " at its middle";
    return desktop::holdsTheKeys(window);
}

// The window's frame, as the window manager drew it on the X server, stands in the middle of the
// part of the screen that panels leave free, and the program has the window where the X server has
// it.
::testing::AssertionResult centredInTheFreeArea(QWidget* window) {
    if (auto r = desktop::shownWhereQtHasIt(window); !r) return r;
    realinput::Place drawn;
    if (!realinput::frameOf(window->internalWinId(), drawn))
        return ::testing::AssertionFailure() << "the X server does not show the frame";
    const QRect area = window->screen()->availableGeometry();
    const QRect frame(drawn.x, drawn.y, drawn.width, drawn.height);
    const QPoint centred(area.left() + (area.width() - frame.width()) / 2,
                         area.top() + (area.height() - frame.height()) / 2);
    if ((frame.topLeft() - centred).manhattanLength() <= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the frame stands at " << frame.left() << "," << frame.top()
           << ", not in the middle of the free area at " << centred.x() << "," << centred.y();
}

class AgendaTray : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop::onX11())
            GTEST_SKIP() << "needs an X server with the test extension and a window manager";
        app::Modules::clear();
        app::registerModules();
        main = std::make_unique<app::MainWindow>();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), desktop::kServerTime));
        agenda = qobject_cast<agenda::AgendaWindow*>(app::Modules::window(QStringLiteral("Form99")));
        ASSERT_TRUE(agenda);
        // Docked: the tray has put the icon in its place (it is made at the screen's corner).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QRect icon = agenda->tray()->GetTrayRect();
                return icon.width() > 0 && icon.topLeft() != QPoint(0, 0);
            },
            desktop::kServerTime))
            << "the tray holds no icon of the agenda";
    }
    void TearDown() override {
        desktop::hideAllBut(main.get());
        main.reset();
        app::Modules::clear();
    }

    // "Editor de Escritos" from the main window: the editor comes up maximised, and the user
    // types a line into it.
    QWidget* openTheEditorAndType() {
        QWidget* picture = main->findChild<QWidget*>(QStringLiteral("Image13"));
        EXPECT_TRUE(desktop::click(picture));
        QWidget* editor = desktop::waitForWindow(QStringLiteral("frmMDIParent"));
        if (!editor) return nullptr;
        if (!editor->isMaximized()) editor->showMaximized();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->isMaximized() && editor->isActiveWindow(); },
                                    desktop::kServerTime));
        EXPECT_TRUE(desktop::holdsTheKeys(editor));
        realinput::type("Carta de prueba");
        return editor;
    }

    // The tray icon's menu, opened with the right button, and its "Mostrar" clicked.
    void mostrarFromTheTray() {
        QMenu* menu = agenda->trayMenu();
        ASSERT_TRUE(desktop::clickTrayIcon(
            Qt::RightButton, [&] { return menu->isVisible(); }, "its menu"));
        QAction* mostrar = menu->actions().value(0);
        ASSERT_TRUE(mostrar && mostrar->text() == QStringLiteral("Mostrar"));
        ASSERT_TRUE(desktop::click(menu, menu->actionGeometry(mostrar).center())) << "\"Mostrar\"";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, desktop::kServerTime));
    }

    TestFirm firm;
    std::unique_ptr<app::MainWindow> main;
    agenda::AgendaWindow* agenda = nullptr;
};

} // namespace

// The user brings the editor to the front again with a click on its title bar, over whatever
// stands on it, and types on.
void backToTheEditor(QWidget* editor) {
    const QRect frame = editor->frameGeometry();
    const QPoint title(frame.center().x() + frame.width() / 4, frame.top() + 5);
    ASSERT_TRUE(desktop::clickFrameOf(
        editor, title,
        [&] { return editor->isActiveWindow() && realinput::holdsFocus(editor->internalWinId()); },
        "the editor's title bar"));
    realinput::type(" y otra linea");
}

// "Mostrar" in the tray's menu brings the agenda in front of a maximised editor the user was
// typing in: the agenda minimised since the start, standing behind the editor, or closed to the
// tray.
TEST_F(AgendaTray, MostrarBringsTheAgendaInFrontOfAMaximisedEditor) {
    QWidget* editor = openTheEditorAndType();
    ASSERT_TRUE(editor);
    {
        SCOPED_TRACE("minimised since the start");
        mostrarFromTheTray();
        ASSERT_TRUE(QTest::qWaitFor([&] { return agenda->isVisible(); }, desktop::kServerTime));
        EXPECT_TRUE(inFront(agenda));
    }
    {
        SCOPED_TRACE("behind the editor");
        backToTheEditor(editor);
        mostrarFromTheTray();
        EXPECT_TRUE(inFront(agenda));
    }
    {
        SCOPED_TRACE("closed to the tray");
        realinput::key("F4", false, false, true); // Alt+F4 in the agenda: back to the tray
        ASSERT_TRUE(QTest::qWaitFor([&] { return !agenda->isVisible(); }, desktop::kServerTime));
        ASSERT_TRUE(desktop::goneFromScreen(agenda));
        backToTheEditor(editor);
        mostrarFromTheTray();
        ASSERT_TRUE(QTest::qWaitFor([&] { return agenda->isVisible(); }, desktop::kServerTime));
        EXPECT_TRUE(inFront(agenda));
    }
    EXPECT_TRUE(editor->isVisible()) << "the editor stays, behind the agenda";
}

// Brought up from the tray, the agenda stands in the middle of the screen's free area, as "Tareas"
// puts it: the agenda minimised since the start, and closed to the tray after the user moved it.
TEST_F(AgendaTray, MostrarBringsTheAgendaUpInTheMiddleOfTheScreen) {
    {
        SCOPED_TRACE("minimised since the start");
        ASSERT_TRUE(QTest::qWaitFor([&] { return agenda->isMinimized(); }, desktop::kServerTime));
        mostrarFromTheTray();
        ASSERT_TRUE(QTest::qWaitFor([&] { return agenda->isVisible() && agenda->isActiveWindow(); },
                                    desktop::kServerTime));
        EXPECT_TRUE(QTest::qWaitFor([&] { return centredInTheFreeArea(agenda); }, desktop::kServerTime))
            << centredInTheFreeArea(agenda).message();
    }
    {
        SCOPED_TRACE("closed to the tray after the user moved it");
        // Dragged by its title bar towards the screen's top left corner.
        const QRect frame = agenda->frameGeometry();
        const QPoint title(frame.center().x(), frame.top() + 5);
        ASSERT_TRUE(desktop::pointToFrameOf(agenda, title));
        // The button is let go however the drag ends, so that no later test starts with it held.
        struct Held {
            Held() { realinput::leftPress(true); }
            ~Held() { realinput::leftPress(false); }
        };
        std::optional<Held> held(std::in_place);
        for (int step = 1; step <= 10; ++step) {
            const QPoint to(title.x() - step * 20, title.y() - step * 8);
            realinput::moveTo(to.x(), to.y());
            ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == to; }, desktop::kServerTime));
        }
        // The button is let go only once the X server shows the frame following the pointer (the
        // window manager tells the program where the window went only at the end of the move): a
        // window manager behind the pointer that takes the press after the button went up again
        // starts no move.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                realinput::Place now;
                return realinput::frameOf(agenda->internalWinId(), now) && now.x < frame.left() - 100;
            },
            desktop::kServerTime))
            << "the agenda's frame does not follow the pointer";
        held.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return agenda->frameGeometry().left() < frame.left() - 100; },
                                    desktop::kServerTime))
            << "the agenda was not dragged";
        ASSERT_TRUE(desktop::holdsTheKeys(agenda));
        realinput::key("F4", false, false, true); // Alt+F4: back to the tray
        ASSERT_TRUE(QTest::qWaitFor([&] { return !agenda->isVisible(); }, desktop::kServerTime));
        ASSERT_TRUE(desktop::goneFromScreen(agenda));
        mostrarFromTheTray();
        ASSERT_TRUE(QTest::qWaitFor([&] { return agenda->isVisible() && agenda->isActiveWindow(); },
                                    desktop::kServerTime));
        EXPECT_TRUE(QTest::qWaitFor([&] { return centredInTheFreeArea(agenda); }, desktop::kServerTime))
            << centredInTheFreeArea(agenda).message();
    }
}

// The agenda closed to the tray over the control panel, which keeps the main window hidden while
// the user works in it: the panel comes back to the front and takes the keys, and the main window
// stays hidden until the panel closes.
TEST_F(AgendaTray, ClosingTheAgendaGoesBackToTheControlPanel) {
    ASSERT_TRUE(desktop::click(main->findChild<QWidget*>(QStringLiteral("Image8")))); // "Panel de Control"
    QWidget* panel = desktop::waitForWindow(QStringLiteral("Form6"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !main->isVisible() && panel->isActiveWindow(); }, desktop::kServerTime));
    mostrarFromTheTray();
    ASSERT_TRUE(QTest::qWaitFor([&] { return agenda->isVisible(); }, desktop::kServerTime));
    ASSERT_TRUE(inFront(agenda));
    realinput::key("F4", false, false, true); // Alt+F4 in the agenda: back to the tray
    ASSERT_TRUE(QTest::qWaitFor([&] { return !agenda->isVisible(); }, desktop::kServerTime));
    ASSERT_TRUE(desktop::goneFromScreen(agenda));
    EXPECT_FALSE(main->isVisible()) << "the main window came up over the control panel";
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->isActiveWindow(); }, desktop::kServerTime))
        << "the control panel did not get the keys back";
    EXPECT_TRUE(inFront(panel));
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int result = 1;
    QTimer::singleShot(0, [&] {
        result = RUN_ALL_TESTS();
        QCoreApplication::exit(result);
    });
    QApplication::exec();
    return result;
}
