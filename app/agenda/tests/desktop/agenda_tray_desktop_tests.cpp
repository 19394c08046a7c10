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

using app::testing::TestFirm;

namespace {

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb") && realinput::available();
}

QWidget* shownTopLevel(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == name && top->isVisible()) return top;
    return nullptr;
}

QWidget* waitForWindow(const QString& name) {
    QWidget* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = shownTopLevel(name)) != nullptr; }, desktop::kServerTime);
    return found;
}

// The window stands in front: the X server has the pointer over it at its middle, no other window
// over it there, and it holds the keys.
::testing::AssertionResult inFront(QWidget* window) {
    if (auto r = desktop::shownWhereQtHasIt(window); !r) return r;
    const QPoint middle = window->mapToGlobal(window->rect().center());
    realinput::moveTo(middle.x(), middle.y());
    if (!QTest::qWaitFor([&] { return realinput::pointerOver(window->internalWinId()); }, 3000))
        return ::testing::AssertionFailure()
               << "another window stands over " << qPrintable(window->objectName()) << " at its middle";
    return desktop::holdsTheKeys(window);
}

class AgendaTray : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onX11()) GTEST_SKIP() << "needs an X server with the test extension and a window manager";
        app::Modules::clear();
        app::registerModules();
        main = std::make_unique<app::MainWindow>();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), desktop::kServerTime));
        agenda = qobject_cast<agenda::AgendaWindow*>(app::Modules::window(QStringLiteral("Form99")));
        ASSERT_TRUE(agenda);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return agenda->tray()->GetTrayRect().width() > 0; }, desktop::kServerTime))
            << "the tray holds no icon of the agenda";
    }
    void TearDown() override {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != main.get()) top->hide();
        main.reset();
        app::Modules::clear();
    }

    // "Editor de Escritos" from the main window: the editor comes up maximised, and the user
    // types a line into it.
    QWidget* openTheEditorAndType() {
        QWidget* picture = main->findChild<QWidget*>(QStringLiteral("Image13"));
        EXPECT_TRUE(desktop::click(picture));
        QWidget* editor = waitForWindow(QStringLiteral("frmMDIParent"));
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
        const QRect icon = agenda->tray()->GetTrayRect();
        realinput::moveTo(icon.center().x(), icon.center().y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == icon.center(); }, desktop::kServerTime));
        realinput::rightClick();
        QMenu* menu = agenda->trayMenu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, desktop::kServerTime));
        QAction* mostrar = menu->actions().value(0);
        ASSERT_TRUE(mostrar && mostrar->text() == QStringLiteral("Mostrar"));
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(mostrar).center());
        realinput::moveTo(at.x(), at.y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == at && menu->activeAction() == mostrar; },
                                    desktop::kServerTime));
        realinput::leftClick();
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
    realinput::moveTo(title.x(), title.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == title; }, desktop::kServerTime));
    realinput::leftClick();
    ASSERT_TRUE(desktop::holdsTheKeys(editor));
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
