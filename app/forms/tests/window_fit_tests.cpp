// Every window of the program fits the part of a 1024 x 768 screen that the desktop's panels leave
// free: its frame lies within the screen's available area, so that its title bar can be taken and
// its close button pressed, and a window larger than that area brings each of its buttons into
// view when the user turns the wheel over it.
//
// The offscreen platform is given two screens side by side: a bare 1024 x 768 screen, and one of
// 1024 x 744, the free area of the same screen under a 24-pixel panel.

#include "../../testsupport/TestFirm.h"
#include "ProgramWindows.h"

#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
#include "controlpanel/ControlPanelWindow.h"
#include "forms/Modules.h"
#include "login/LoginWindow.h"
#include "mainwindow/MainWindow.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "uicontrols/windowskin/SkinTitleBar.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <functional>

namespace app {
void registerModules();
}

namespace {

using app::testing::TestFirm;

using app::testing::fromRegistry;
using app::testing::Opening;
const std::vector<Opening>& openings() {
    return app::testing::programWindows();
}

// What the user does to reach the lower part of a window: turns the wheel over it, one notch.
void turnWheelDown(QWidget* window) {
    const QPoint at(4, window->height() / 2);
    QWheelEvent wheel(QPointF(at), QPointF(window->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &wheel);
}

bool inView(const QWidget* window, const QWidget* control) {
    const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
    return window->rect().contains(at);
}

using FitFirm = app::testing::ProgramFirm;

// The client window shown on the screen under a panel, where it does not show its foot; none, with
// the reason, where it cannot be.
QWidget* clientWindowUnderAPanel() {
    QScreen* panelled = QGuiApplication::screens().value(1);
    if (!panelled) {
        ADD_FAILURE() << "no screen under a panel";
        return nullptr;
    }
    QWidget* w = fromRegistry("Form2");
    if (!w) {
        ADD_FAILURE() << "no client window";
        return nullptr;
    }
    w->setScreen(panelled);
    w->move(panelled->geometry().topLeft());
    app::Modules::show(w, nullptr);
    if (!QTest::qWaitForWindowExposed(w)) {
        ADD_FAILURE() << "the client window never came on the screen";
        return nullptr;
    }
    return w;
}

} // namespace

TEST(WindowFit, EveryWindowLiesWithinTheFreePartOfTheScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    for (QScreen* screen : screens) {
        const QRect free = screen->availableGeometry();
        for (const Opening& o : openings()) {
            SCOPED_TRACE(std::string(o.window) + " on a screen of " + std::to_string(free.width()) + " x " +
                         std::to_string(free.height()));
            FitFirm firm;
            QWidget* w = o.open();
            ASSERT_TRUE(w);
            if (w->isVisible()) w->hide();
            w->setScreen(screen);
            if (w->windowState() & Qt::WindowMaximized) {
                // The offscreen platform maximizes a window within the screen it was made on: the
                // editor, maximized as it is made, is maximized again on the screen it moved to.
                w->setWindowState(Qt::WindowNoState);
                w->setWindowState(Qt::WindowMaximized);
            } else {
                w->move(screen->geometry().topLeft());
            }
            app::Modules::show(w, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            QCoreApplication::processEvents();
            EXPECT_TRUE(free.contains(w->frameGeometry()))
                << "frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                << w->frameGeometry().width() << " x " << w->frameGeometry().height();

            // Every button the window shows comes into view with the wheel, and the title bar
            // stays where the user takes it.
            for (auto* button : w->findChildren<qkxp::XPButton*>()) {
                if (!button->isVisibleTo(w)) continue;
                for (int turn = 0; turn < 100 && !inView(w, button); ++turn)
                    turnWheelDown(w);
                EXPECT_TRUE(inView(w, button))
                    << qPrintable(button->objectName()) << " cannot be reached"
                    << " window " << w->width() << "x" << w->height() << " at "
                    << button->mapTo(w, QPoint(0, 0)).x() << "," << button->mapTo(w, QPoint(0, 0)).y() << " "
                    << button->width() << "x" << button->height() << " parent "
                    << qPrintable(button->parentWidget()->objectName());
            }
            for (auto* titleBar : w->findChildren<uicontrols::SkinTitleBar*>(Qt::FindDirectChildrenOnly))
                EXPECT_EQ(titleBar->pos(), QPoint(0, 0));
        }
    }
}

// Under a panel the client window does not show its foot: each control the Tab key reaches comes
// into view, "Guardar" at the foot included.
TEST(WindowFit, TheTabKeyBringsEachControlItReachesIntoView) {
    FitFirm firm;
    QWidget* w = clientWindowUnderAPanel();
    ASSERT_TRUE(w);
    QWidget* guardar = w->findChild<QWidget*>(QStringLiteral("XPButton4"));
    ASSERT_TRUE(guardar);
    ASSERT_FALSE(inView(w, guardar)) << "the window shows its foot: nothing to bring into view";
    // The user clicks into the first search box, then goes on with the Tab key.
    auto* surname = w->findChild<qkxp::XPText*>(QStringLiteral("XPText4"));
    ASSERT_TRUE(surname);
    QTest::mouseClick(surname->innerEdit(), Qt::LeftButton);
    QStringList outOfView;
    QSet<QWidget*> reached;
    for (int key = 0; key < 200; ++key) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == w && !reached.contains(focus)) {
            reached.insert(focus);
            if (!inView(w, focus)) outOfView << focus->objectName();
        }
        QTest::keyClick(focus ? focus : w, Qt::Key_Tab);
    }
    EXPECT_TRUE(reached.contains(guardar)) << "\"Guardar\" never had the focus";
    EXPECT_TRUE(outOfView.isEmpty()) << qPrintable(outOfView.join(QLatin1String(", ")));
}

// The lowest edge of what the window shows of its controls, in its own coordinates: each control
// as far as the panels it lies in let it show.
int lowestEdge(QWidget* window) {
    int lowest = 0;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window) || qobject_cast<QScrollBar*>(child) || child->width() <= 0 ||
            child->height() <= 0)
            continue;
        // The title bar and the skin's surfaces lie over the whole window, whatever it shows.
        QWidget* top = child;
        while (top->parentWidget() != window)
            top = top->parentWidget();
        if (top->pos() == QPoint(0, 0) && top->width() >= window->width()) continue;
        QRect shown(child->mapTo(window, QPoint(0, 0)), child->size());
        for (QWidget* p = child->parentWidget(); p && p != window; p = p->parentWidget())
            shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        if (!shown.isEmpty()) lowest = std::max(lowest, shown.bottom() + 1);
    }
    return lowest;
}

// Scrolled to its end under a panel, a window shows its foot as its design shows it at full size:
// its lowest control (the case folder's "Opciones", the client window's "Guardar" and "Salir") with
// the design's margin below it, not pressed against the window's edge, where its frame line lies.
TEST(WindowFit, ScrolledToItsEndAWindowShowsItsFootAsItsDesignDoes) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* bare = screens.value(0);
    QScreen* panelled = screens.value(1);
    ASSERT_TRUE(bare && panelled);
    const struct {
        const char* window;
        std::function<void(QWidget&)> mode; // puts the window as the user has it
    } cases[] = {
        {"Form2", [](QWidget&) {}},
        {"Form5", [](QWidget&) {}}, // opened from a client's case: the case mode ("Carpetas")
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        int margin = -1;
        for (QScreen* screen : {bare, panelled}) {
            FitFirm firm;
            if (qstrcmp(c.window, "Form5") == 0) {
                firm.exec(QStringLiteral("insert into clientes (inscrip, apellido) values ('1', 'PEÑA')"));
                firm.exec(QStringLiteral("insert into expediente (APELLNOM, carpetaid) values ('PEÑA', 1)"));
                app::context().ContextoCliente = 1;
                app::context().ClienteActual = QStringLiteral("1");
                app::context().ExpedienteActual = 1;
            }
            QWidget* w = fromRegistry(c.window);
            ASSERT_TRUE(w);
            w->setScreen(screen);
            w->move(screen->geometry().topLeft());
            app::Modules::show(w, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            if (auto* effect = w->findChild<widgets::WndShow*>(QStringLiteral("WndShow1")))
                effect->stepInterval = 1;
            c.mode(*w);
            QCoreApplication::processEvents();
            for (int turn = 0; turn < 100; ++turn)
                turnWheelDown(w);
            QCoreApplication::processEvents();
            const int below = w->height() - lowestEdge(w);
            if (screen == bare) {
                ASSERT_GE(below, 0) << "the design shows its foot on a bare screen";
                margin = below;
                std::printf("%s: the design keeps %d px below its foot\n", c.window, margin);
            } else {
                EXPECT_EQ(below, margin)
                    << "window " << w->height() << " high, lowest edge at " << lowestEdge(w);
            }
        }
    }
}

// The main window on a bare 1024 x 768 screen and under a 24-pixel panel: the "Avisos de
// vencimiento" panel, slid in whole, covers none of the nine module pictures nor their captions, and
// shows whole in the window, as does every picture.
TEST(WindowFit, TheAlertPanelCoversNoModulePicture) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect free = screen->availableGeometry();
        SCOPED_TRACE("a screen of " + std::to_string(free.width()) + " x " + std::to_string(free.height()));
        FitFirm firm;
        QWidget* w = openings()[1].open(); // the main window
        ASSERT_TRUE(w && w->objectName() == QLatin1String("form1"));
        w->setScreen(screen);
        w->move(screen->geometry().topLeft());
        app::Modules::show(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        auto* panel = w->findChild<QWidget*>(QStringLiteral("xpFrame1"));
        ASSERT_TRUE(panel);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->mask().isEmpty(); }))
            << "the alert panel never slid in whole";
        const QRect alerts(panel->mapTo(w, QPoint(0, 0)), panel->size());
        EXPECT_TRUE(w->rect().contains(alerts)) << "the alert panel shows in part";
        int pictures = 0;
        for (const QString& name : app::MainWindow::pictureNames()) {
            auto* picture = w->findChild<QWidget*>(name);
            ASSERT_TRUE(picture) << qPrintable(name);
            ++pictures;
            QRect covered(picture->mapTo(w, QPoint(0, 0)), picture->size());
            EXPECT_TRUE(w->rect().contains(covered)) << qPrintable(name) << " shows in part";
            EXPECT_FALSE(alerts.intersects(covered))
                << "the alert panel covers " << qPrintable(name) << " (the panel at " << alerts.x() << ","
                << alerts.y() << " " << alerts.width() << "x" << alerts.height() << ", the picture at "
                << covered.x() << "," << covered.y() << " " << covered.width() << "x" << covered.height()
                << ")";
        }
        EXPECT_EQ(pictures, 9);
        for (auto* caption : w->findChildren<widgets::Label*>()) {
            if (!caption->isVisible() || caption->parentWidget() != w) continue;
            EXPECT_FALSE(alerts.intersects(QRect(caption->mapTo(w, QPoint(0, 0)), caption->size())))
                << "the alert panel covers the caption \"" << caption->text().toStdString() << "\"";
        }
    }
}

// A click, or the window coming back to the front, never scrolls it: only a control the keyboard
// reaches is brought into view. The client window under a panel shows "Guardar" in part; the
// user clicks it, goes to another window and comes back.
TEST(WindowFit, AClickOrTheWindowComingBackNeverScrollsIt) {
    FitFirm firm;
    QWidget* w = clientWindowUnderAPanel();
    ASSERT_TRUE(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    auto* guardar = w->findChild<QWidget*>(QStringLiteral("XPButton4"));
    ASSERT_TRUE(guardar);
    const QPoint before = guardar->mapTo(w, QPoint(0, 0));
    ASSERT_LT(before.y(), w->height()) << "\"Guardar\" shows in part";
    // The click lands on the part of the button the window shows.
    const QPoint onIt(guardar->width() / 2, (w->height() - before.y()) / 2);
    QTest::mousePress(guardar, Qt::LeftButton, {}, onIt);
    QTest::mouseRelease(guardar, Qt::LeftButton, {}, onIt);
    EXPECT_EQ(guardar->mapTo(w, QPoint(0, 0)), before) << "the click moved the window's contents";
    QWidget other;
    other.setScreen(w->screen());
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QCoreApplication::processEvents();
    EXPECT_EQ(guardar->mapTo(w, QPoint(0, 0)), before) << "coming back moved the window's contents";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(R"({"screens": [
        {"name": "bare", "x": 0, "y": 0, "width": 1024, "height": 768},
        {"name": "panel", "x": 1024, "y": 0, "width": 1024, "height": 744}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
