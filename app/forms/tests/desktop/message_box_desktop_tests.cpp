// A message box on a desktop with a window manager (openbox), answered with the real pointer:
// it stands centred on the window that asked, where the program thinks it is, so that the click
// on its button lands. Skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "host/Services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// How long a window may take to come up framed: a window manager on a machine busy with builds
// can take seconds over the first window of a display.
constexpr int kFramed = desktop::kServerTime;

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb") && realinput::available();
}

} // namespace

TEST(MessageBoxOnTheDesktop, StandsCentredOnTheAskingWindowAndTakesTheClick) {
    if (!onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    const QRect askerPlaces[] = {{310, 220, 640, 420}, {40, 500, 500, 300}};
    for (const QRect& place : askerPlaces) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(place.x()).arg(place.y()).toStdString());
        QWidget window;
        window.setGeometry(place);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kFramed));
        ASSERT_TRUE(desktop::shownWhereQtHasIt(&window));

        host::MessageBoxes::setScripted(false);
        QRect shown;
        bool pointerOnButton = false;
        bool gaveUp = false;
        std::string lastSeen;
        QAbstractButton* accept = nullptr;
        int step = 0;
        QElapsedTimer waited;
        waited.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->isActiveWindow() || gaveUp) return;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Aceptar")) accept = b;
            if (!accept) return;
            if (waited.hasExpired(desktop::kServerTime)) {
                // The box never stood where the program has it, or the pointer never reached it:
                // it is answered with the keyboard, and the assertions tell where it stayed.
                gaveUp = true;
                lastSeen = desktop::whereShown(box);
                realinput::key("Return");
                return;
            }
            if (step == 0) {
                // The box is placed again once the window manager has framed it: the pointer goes
                // once the X server shows it centred where the program has it.
                shown = box->geometry();
                const QRect asker = window.geometry();
                const bool centred = std::abs(shown.center().x() - asker.center().x()) <= 1 &&
                                     std::abs(shown.center().y() - asker.center().y()) <= 1;
                if (!centred || !desktop::standsWhereQtHasIt(box)) return;
                // Where the program has the button, the pointer goes.
                const QPoint at = accept->mapToGlobal(accept->rect().center());
                realinput::moveTo(at.x(), at.y());
                step = 1;
            } else if (step == 1 && realinput::pointerOver(box->internalWinId()) && accept->underMouse()) {
                pointerOnButton = true;
                realinput::leftClick();
                step = 2;
            }
        });
        poll.start(50);
        EXPECT_EQ(host::MessageBoxes::show(QStringLiteral("No hay datos para imprimir."), host::vbInformation,
                                           QStringLiteral("Aviso del sistema"), &window),
                  host::vbOK);
        poll.stop();
        host::MessageBoxes::setScripted(true);
        EXPECT_TRUE(pointerOnButton) << "the box was not where the program placed it: " << lastSeen;
        // Inside on inside: a dialog's frame may be a little thinner than a window's.
        const QRect asker = window.geometry();
        EXPECT_LE(std::abs(shown.center().x() - asker.center().x()), 1) << shown.x() << "," << shown.y();
        EXPECT_LE(std::abs(shown.center().y() - asker.center().y()), 1) << shown.x() << "," << shown.y();
    }
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
