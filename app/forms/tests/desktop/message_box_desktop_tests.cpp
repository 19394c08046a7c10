// A message box on a desktop with a window manager (openbox), answered with the real pointer:
// it stands centred on the window that asked, where the program thinks it is, so that the click
// on its button lands. Skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "host/Services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// How long a window may take to come up framed: a window manager on a machine busy with builds
// can take seconds over the first window of a display.
constexpr int kFramed = desktop::kServerTime;

} // namespace

TEST(MessageBoxOnTheDesktop, StandsCentredOnTheAskingWindowAndTakesTheClick) {
    if (!desktop::onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    const QRect askerPlaces[] = {{310, 220, 640, 420}, {40, 500, 500, 300}};
    for (const QRect& place : askerPlaces) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(place.x()).arg(place.y()).toStdString());
        QWidget window;
        window.setGeometry(place);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kFramed));
        ASSERT_TRUE(desktop::shownWhereQtHasIt(&window));

        host::MessageBoxes::setScripted(false);
        // The box is answered from inside its own loop, once it is on the screen: with or without
        // the focus, which the window manager may keep from it (the click gives it).
        ::testing::AssertionResult answered = ::testing::AssertionFailure() << "no box came on the screen";
        QRect shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            poll.stop();
            answered = desktop::answer(box, QStringLiteral("Aceptar"));
            shown = box->geometry();
            // A box the pointer could not answer is put away, so that the test says where it
            // stood instead of running into ctest's time limit.
            if (!answered) box->reject();
        });
        poll.start(50);
        QTimer::singleShot(desktop::kServerTime, &poll, [&] {
            if (!poll.isActive()) return; // seen and being answered
            poll.stop();
            answered = ::testing::AssertionFailure() << "the box never came on the screen";
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top)) box->reject();
        });
        EXPECT_EQ(host::MessageBoxes::show(QStringLiteral("No hay datos para imprimir."), host::vbInformation,
                                           QStringLiteral("Aviso del sistema"), &window),
                  host::vbOK);
        poll.stop();
        host::MessageBoxes::setScripted(true);
        EXPECT_TRUE(answered);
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
