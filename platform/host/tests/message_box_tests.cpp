// Message boxes stand centred on the window that asked, within the screen.
#include "host/BoxPlacement.h"
#include "host/Services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace host;

// Tests where a message box lands, first as arithmetic and then on a live window. The first test
// feeds fixed rectangles to centredOn and compares the top-left corner it returns. The second lets
// MessageBoxes::show put up a real box and, while that call waits for its answer, a timer measures
// the box and presses its button.
TEST(MessageBoxPlacement, CentredOnTheAskingWindowAndKeptOnTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    struct Case {
        const char* what;
        QRect asker;
        QSize box;
        QPoint expected;
    };
    // Each corner is the asker's origin plus half the difference in size, then held inside the
    // screen. In the middle, 300 + (600 - 240) / 2 gives 480. At the right edge, 1150 is pulled
    // back to 1280 - 300 = 980. A box larger than the screen keeps its top-left corner at the
    // screen's.
    const Case cases[] = {
        {"a window in the middle", {300, 200, 600, 400}, {240, 100}, {480, 350}},
        {"the screen itself (no window asked)", screen, {240, 100}, {520, 462}},
        {"a window at the right edge", {1100, 100, 400, 300}, {300, 100}, {980, 200}},
        {"a window partly above and left of the screen", {-200, -100, 300, 200}, {240, 100}, {0, 0}},
        {"a window at the bottom", {100, 900, 400, 300}, {200, 200}, {200, 824}},
        {"a box larger than the screen", {300, 200, 600, 400}, {1400, 1100}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centredOn(c.asker, c.box, screen), c.expected) << c.what;
    // A screen that does not start at the origin (a second monitor).
    EXPECT_EQ(centredOn({1300, 50, 400, 300}, {200, 100}, {1280, 0, 1920, 1080}), QPoint(1400, 150));
}

TEST(MessageBoxPlacement, ARealBoxStandsOnTheCentreOfTheWindowThatAsked) {
    int argc = 0;
    // QApplication keeps a reference to argc, so argc is declared first and outlives it.
    QApplication app(argc, nullptr);
    QWidget window;
    window.setGeometry(310, 220, 640, 420);
    auto* box = new QLineEdit(&window); // the box of the window that asks
    box->setGeometry(10, 10, 200, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    MessageBoxes::setScripted(false);
    QRect shown;
    QRect asker;
    bool clicked = false;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    // show does not return until the box is answered, so the measuring and the click have to run
    // from its event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!message || !message->isVisible()) return;
        shown = message->frameGeometry();
        asker = window.frameGeometry();
        // The box is placed again once mapped: it is read once it stands centred, or after two
        // seconds, when the assertions below tell where it stayed.
        const bool centred = std::abs(shown.center().x() - asker.center().x()) <= 1 &&
                             std::abs(shown.center().y() - asker.center().y()) <= 1;
        if (!centred && !waited.hasExpired(2000)) return;
        poll.stop();
        for (QAbstractButton* b : message->buttons())
            if (b->text() == QStringLiteral("Aceptar")) {
                QTest::mouseClick(b, Qt::LeftButton);
                clicked = true;
            }
    });
    poll.start(20);
    // The asker handed over is the line edit, yet the box is measured against the whole window
    // around it.
    EXPECT_EQ(MessageBoxes::show(QStringLiteral("No hay datos para imprimir."), vbInformation,
                                 QStringLiteral("Aviso del sistema"), box),
              vbOK);
    // Restored before the assertion that can leave the test early.
    MessageBoxes::setScripted(true);
    ASSERT_TRUE(clicked);
    // One pixel is allowed because QRect::center rounds to whole pixels.
    EXPECT_LE(std::abs(shown.center().x() - asker.center().x()), 1) << shown.x() << "," << shown.y();
    EXPECT_LE(std::abs(shown.center().y() - asker.center().y()), 1) << shown.x() << "," << shown.y();
}
