// The program's exits with an unsaved letter in the editor, on a 1024x768 desktop with a window
// manager and a tray strip, through the real pointer and keyboard: the tray's "Salir" and the main
// window's close ask about the letter, and "Cancelar" leaves the program, its windows and the tray
// icon as they were. The editor's print preview on the same desktop: within the free part of the
// screen, the whole sheet on show, the wheel going through the pages. Skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "../../../app/testsupport/TestFirm.h"
#include "XPText.h"
#include "agenda/AgendaWindow.h"
#include "agenda/SysTray.h"
#include "editor/DocumentPreview.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorWindow.h"
#include "forms/DesignedWindow.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "host/tests/ShownMessages.h"
#include "mainwindow/MainWindow.h"
#include "widgets/DataControls.h"
#include "wordproc/WpTextControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using app::testing::TestFirm;

namespace app {
void registerModules();
}

namespace {

// How long a window may take to come up framed: a window manager on a machine busy with builds
// can take seconds over the first window of a display.
constexpr int kFramed = desktop::kServerTime;

// How the answering of a question went, for a failure to tell.
struct Answer {
    bool answered = false;
    QString seen = QStringLiteral("no question came on the screen");
    QPointer<QTimer> waiting; // looks for the question until it comes
    // No longer waited for: a question that comes after this is left to others.
    void giveUp() {
        if (waiting) waiting->deleteLater();
    }
};

// The letter's question of the editor.
const QString kLetterQuestion = QStringLiteral("a cambiado");
// The exit's question about typing not stored in a data window.
const QString kTypingQuestion = QStringLiteral("todavía no se guardaron");

// A question whose text holds `asking` answered with the pointer once it is on the screen: the
// button with that caption ("Cancelar", "No") clicked from inside the question's own loop. The
// window manager may keep the focus from a new box (its rule against focus stealing, when the
// exit's own key or click looks newer than the box); the real click that answers it gives it the
// focus, so the answer does not wait for it.
void answerQuestion(const QString& asking, const QString& caption, Answer* answer) {
    *answer = Answer{};
    auto* timer = new QTimer;
    answer->waiting = timer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, asking, caption, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->text().contains(asking)) return;
        timer->stop();
        timer->deleteLater();
        const auto clicked = desktop::answer(box, caption);
        answer->seen = clicked ? QStringLiteral("\"%1\" was clicked").arg(caption)
                               : QStringLiteral("\"%1\" could not be clicked: %2")
                                     .arg(caption, QString::fromStdString(clicked.message()));
        QPointer<QMessageBox> gone(box);
        (void)QTest::qWaitFor([&] { return !gone || !gone->isVisible(); }, kFramed);
        answer->answered = clicked && (!gone || !gone->isVisible());
        // A question the pointer could not answer is closed, so that the test fails instead of
        // hanging (and the program, on Escape, stays).
        if (gone && gone->isVisible()) gone->reject();
    });
    timer->start();
    QTimer::singleShot(kFramed, timer, [timer] { timer->deleteLater(); });
}

class Exits : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop::onX11())
            GTEST_SKIP() << "needs an X server with the test extension and a window manager";
        app::Modules::clear();
        app::registerModules();
        main = std::make_unique<app::MainWindow>();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), kFramed));
        // The agenda starts with the main window, minimised, its icon in the tray.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                agenda =
                    qobject_cast<agenda::AgendaWindow*>(app::Modules::openWindow(QStringLiteral("Form99")));
                return agenda && agenda->tray()->hasIcon() && !agenda->tray()->GetTrayRect().isEmpty();
            },
            kFramed))
            << "no icon in the tray";
        // The editor, from the main window's picture, and a letter typed into it.
        ASSERT_TRUE(desktop::click(main->findChild<QWidget*>(QStringLiteral("Image13"))));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                frame = qobject_cast<editor::EditorWindow*>(
                    desktop::shownTopLevel(QStringLiteral("frmMDIParent")));
                return frame && frame->isActiveWindow() && frame->ActiveForm();
            },
            kFramed));
        auto* text = frame->ActiveForm()->WpTextControl1();
        ASSERT_TRUE(desktop::typeInto(text, "Intimo a usted", QPoint(200, 120)));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return text->text().contains(QStringLiteral("Intimo a usted")); }, 5000))
            << "the letter holds \"" << text->text().left(80).toStdString() << "\"; the keys were with "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nobody")
            << " in "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                             : std::string("no window"))
            << (realinput::holdsFocus(frame->internalWinId()) ? "; the X server gives them to the editor"
                                                              : "; the X server gives them elsewhere");
        ASSERT_TRUE(frame->ActiveForm()->DirtyFlag);
        // The questions are the real boxes, answered with the pointer.
        host::MessageBoxes::setScripted(false);
        host::AppExit::reset();
    }
    void TearDown() override {
        host::MessageBoxes::setScripted(true);
        if (frame)
            for (editor::DocumentWindow* d : frame->documents())
                d->DirtyFlag = false;
        desktop::hideAllBut(main.get());
        main.reset();
        app::Modules::clear();
    }

    // The tray icon's menu, opened with the right button, and its "Salir" clicked.
    void trayExit() {
        QMenu* menu = agenda->trayMenu();
        ASSERT_TRUE(desktop::clickTrayIcon(
            Qt::RightButton, [&] { return menu->isVisible(); }, "its menu"))
            << "the tray's menu did not open";
        QAction* exit = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Salir")) exit = a;
        ASSERT_TRUE(exit);
        ASSERT_TRUE(desktop::click(menu, menu->actionGeometry(exit).center()))
            << "\"Salir\" could not be clicked";
    }

    // What "Cancelar" must leave: the letter in its window, unsaved, the editor on the screen, the
    // main window as it was (hidden behind the editor, or shown), the icon in the tray, and no end
    // of the program asked for.
    void expectAllAsItWas(bool mainShown) {
        ASSERT_TRUE(frame) << "the editor closed";
        EXPECT_TRUE(frame->isVisible());
        ASSERT_EQ(frame->documents().size(), 1);
        EXPECT_TRUE(frame->ActiveForm()->WpTextControl1()->text().contains(QStringLiteral("Intimo a usted")));
        EXPECT_TRUE(frame->ActiveForm()->DirtyFlag);
        EXPECT_EQ(main->isVisible(), mainShown);
        EXPECT_TRUE(agenda && agenda->tray()->hasIcon()) << "the tray icon went";
        EXPECT_FALSE(host::AppExit::requested()) << "the program was ended";
    }

    TestFirm firm;
    std::unique_ptr<app::MainWindow> main;
    QPointer<agenda::AgendaWindow> agenda;
    QPointer<editor::EditorWindow> frame;
};

} // namespace

TEST_F(Exits, CancelOnTheTraysExitKeepsTheProgramAndTheLetter) {
    const bool mainShown = main->isVisible();
    Answer letter;
    answerQuestion(kLetterQuestion, QStringLiteral("Cancelar"), &letter);
    trayExit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return letter.answered; }, kFramed))
        << "no question was answered: " << letter.seen.toStdString();
    QApplication::processEvents();
    expectAllAsItWas(mainShown);
    // Asked again, "No" lets the program end.
    answerQuestion(kLetterQuestion, QStringLiteral("No"), &letter);
    trayExit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return letter.answered; }, kFramed))
        << "no question was answered: " << letter.seen.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return host::AppExit::requested(); }, 5000));
}

// The editor closed with the window manager's Alt+F4 asks about the letter. While that question is
// on the screen the program's windows take no input, but the desktop session can still end (the
// user logs out): that exit asks as every exit does (AppExit::mayEnd, what the session's end
// calls), and it waits for the question's answer instead of asking over it; "Cancelar" on the one
// question leaves all as it was.
TEST_F(Exits, AnExitAskedWhileTheEditorAsksWaitsForItsAnswer) {
    const bool mainShown = main->isVisible();
    // The editor's questions on the screen at once, as the user sees them. A second one is the
    // fault: it is put away, so that the test goes on to say so.
    int mostAtOnce = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QList<QMessageBox*> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top);
                box && box->isVisible() && box->text().contains(kLetterQuestion))
                shown << box;
        mostAtOnce = std::max(mostAtOnce, int(shown.size()));
        if (shown.size() > 1)
            if (auto* over = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) over->reject();
    });
    watch.start(20);
    // Once the editor's question is on the screen: the session's end, then "Cancelar".
    ::testing::AssertionResult cancelled = ::testing::AssertionFailure() << "the editor asked nothing";
    bool sessionMayEnd = true;
    QTimer act;
    QObject::connect(&act, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->text().contains(kLetterQuestion)) return;
        act.stop();
        QPointer<QMessageBox> question(box);
        sessionMayEnd = host::AppExit::mayEnd();
        if (!question) {
            cancelled = ::testing::AssertionFailure() << "the editor's question went without an answer";
            return;
        }
        cancelled = desktop::answer(question, QStringLiteral("Cancelar"));
        if (!cancelled && question) question->reject();
    });
    act.start(50);
    ASSERT_TRUE(desktop::holdsTheKeys(frame));
    realinput::key("F4", false, false, true); // the window manager's close, on the editor
    ASSERT_TRUE(QTest::qWaitFor([&] { return !act.isActive(); }, kFramed)) << "the editor asked nothing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, kFramed));
    watch.stop();
    EXPECT_EQ(mostAtOnce, 1) << "the exit asked about the letter over the editor's own question instead of "
                                "waiting for its answer";
    EXPECT_FALSE(sessionMayEnd) << "the session was let end with the editor's question unanswered";
    EXPECT_TRUE(cancelled);
    QApplication::processEvents();
    expectAllAsItWas(mainShown);
}

// A changed letter, and a phone typed in Clientes and not saved: the tray's "Salir" names
// Clientes and the box in its question before the letter's; "Cancelar" keeps the program, the
// letter and the phone; asked again, "Aceptar" there and "No" on the letter end the program, and
// the phone was never stored.
TEST_F(Exits, TheExitNamesTheTypingOfADataWindowBeforeTheLetter) {
    firm.exec(QStringLiteral("insert into clientes (inscrip, apellido, nombre, docnum) values "
                             "('111', 'PEREZ', 'ANA', '111')"));
    auto* clients = qobject_cast<app::DesignedWindow*>(app::Modules::open(QStringLiteral("Form2"), nullptr));
    ASSERT_TRUE(clients);
    ASSERT_TRUE(desktop::shownWhereQtHasIt(clients));
    // The client found by its number and picked; a phone typed.
    ASSERT_TRUE(desktop::typeInto(clients->findChild<QWidget*>(QStringLiteral("XPText14")), "111"));
    auto* found = clients->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return found->model() && found->model()->rowCount() == 1; }, kFramed));
    const QModelIndex row = found->model()->index(0, 0);
    ASSERT_TRUE(desktop::click(found->viewport(), found->visualRect(row).center()));
    auto* phone = clients->findChild<qkxp::XPText*>(QStringLiteral("XPText5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return phone->enabledProperty(); }, kFramed)) << "no client picked";
    ASSERT_TRUE(desktop::typeInto(phone, "45551234"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return phone->text() == QStringLiteral("45551234"); }, kFramed))
        << phone->text().toStdString();

    // "Cancelar" on the typing's question: nothing is asked about the letter, and all stays. (A
    // letter's question that came first would be the fault: it is answered "Cancelar" too.)
    const bool mainShown = main->isVisible();
    Answer typing;
    Answer letterFirst;
    answerQuestion(kTypingQuestion, QStringLiteral("Cancelar"), &typing);
    answerQuestion(kLetterQuestion, QStringLiteral("Cancelar"), &letterFirst);
    host::MessageBoxes::clearShown();
    trayExit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.answered || letterFirst.answered; }, kFramed))
        << "no question was answered: " << typing.seen.toStdString();
    letterFirst.giveUp();
    ASSERT_TRUE(typing.answered)
        << "the exit asked about the letter only, not about the phone typed in Clientes";
    QApplication::processEvents();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("\r\n    Clientes: Telefono\r\n")))
        << shownmessages::at(0).text.toStdString();
    expectAllAsItWas(mainShown);
    EXPECT_TRUE(clients->isVisible());
    EXPECT_EQ(phone->text(), QStringLiteral("45551234"));

    // "Aceptar" on it, then "No" on the letter: the program ends, the phone unstored.
    answerQuestion(kTypingQuestion, QStringLiteral("Aceptar"), &typing);
    Answer letter;
    answerQuestion(kLetterQuestion, QStringLiteral("No"), &letter);
    trayExit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.answered && letter.answered; }, kFramed))
        << "the typing's question: " << typing.seen.toStdString()
        << "; the letter's: " << letter.seen.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return host::AppExit::requested(); }, kFramed))
        << "the program did not end";
    EXPECT_TRUE(firm.value(QStringLiteral("select tel from clientes")).isNull())
        << "the exit stored the phone";
}

// The main window comes back while the editor is open when the agenda goes back to the tray.
TEST_F(Exits, CancelOnTheMainWindowsCloseKeepsTheProgramAndTheLetter) {
    main->show();
    main->raise();
    main->activateWindow();
    ASSERT_TRUE(desktop::holdsTheKeys(main.get()));
    Answer letter;
    answerQuestion(kLetterQuestion, QStringLiteral("Cancelar"), &letter);
    realinput::key("F4", false, false, true); // the window manager's close
    ASSERT_TRUE(QTest::qWaitFor([&] { return letter.answered; }, kFramed))
        << "no question was answered: " << letter.seen.toStdString();
    QApplication::processEvents();
    expectAllAsItWas(true);
}

// The print preview of a two-page letter on the same desktop: its frame within the free part of
// the screen (not under the tray strip), the sheet whole in the window, footer included, and the
// wheel over the sheet going to the next page and back.
TEST_F(Exits, ThePrintPreviewFitsTheFreeScreenAndTheWheelTurnsItsPages) {
    auto* text = frame->ActiveForm()->WpTextControl1();
    text->setText(QStringLiteral("Primera hoja\fSegunda hoja"));
    ASSERT_EQ(text->pageCount(), 2);
    const QRect free = main->screen()->availableGeometry();
    ASSERT_LT(free.height(), main->screen()->geometry().height()) << "no tray strip";
    QString checked;
    QTimer::singleShot(0, [&] {
        QWidget* preview = nullptr;
        const bool up = QTest::qWaitFor(
            [&] {
                preview = desktop::shownTopLevel(QStringLiteral("frmPrintPreview"));
                return preview && preview->isActiveWindow() &&
                       preview->frameGeometry().top() != preview->geometry().top();
            },
            kFramed);
        if (!up) {
            checked = QStringLiteral("no preview");
            return;
        }
        auto* sheet = preview->findChild<QWidget*>(QStringLiteral("picPage1"));
        auto* label = preview->findChild<QLabel*>(QStringLiteral("lblPage"));
        const QRect outer = preview->frameGeometry();
        const QRect sheetOnScreen(sheet->mapToGlobal(QPoint(0, 0)), sheet->size());
        if (!free.contains(outer))
            checked += QStringLiteral("frame %1,%2 %3x%4 outside the free area; ")
                           .arg(outer.x())
                           .arg(outer.y())
                           .arg(outer.width())
                           .arg(outer.height());
        if (!free.contains(sheetOnScreen) ||
            !preview->rect().contains(QRect(sheet->mapTo(preview, QPoint()), sheet->size())))
            checked += QStringLiteral("sheet not whole on the screen; ");
        // The wheel over the sheet: a notch towards the user is the next page, away the one before.
        realinput::moveTo(sheetOnScreen.center().x(), sheetOnScreen.center().y());
        (void)QTest::qWaitFor([&] { return sheet->underMouse(); }, 3000);
        realinput::wheelNotch(true);
        if (!QTest::qWaitFor([&] { return label->text() == QStringLiteral("Pagina 2 de 2"); }, 3000))
            checked += QStringLiteral("wheel down left \"%1\"; ").arg(label->text());
        realinput::wheelNotch(false);
        if (!QTest::qWaitFor([&] { return label->text() == QStringLiteral("Pagina 1 de 2"); }, 3000))
            checked += QStringLiteral("wheel up left \"%1\"; ").arg(label->text());
        if (checked.isEmpty()) checked = QStringLiteral("ok");
        realinput::key("Escape");
    });
    ASSERT_TRUE(frame->ActiveForm()->item(QStringLiteral("mnuFile_PrintPreview")));
    frame->ActiveForm()->item(QStringLiteral("mnuFile_PrintPreview"))->trigger();
    EXPECT_EQ(checked, QStringLiteral("ok"));
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The tests run inside the program's own event loop, as the windows do.
    int result = 1;
    QTimer::singleShot(0, [&] {
        result = RUN_ALL_TESTS();
        QCoreApplication::exit(result);
    });
    QApplication::exec();
    return result;
}
