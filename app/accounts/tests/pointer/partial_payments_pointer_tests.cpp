// "Pagos Parciales" on a desktop with a window manager, used through the real pointer and
// keyboard (the X server's test extension). Skipped on any other platform.

#include "RealInput.h"

#include "../../../testsupport/TestFirm.h"
#include "XPText.h"
#include "accounts/PartialPayments.h"
#include "context/Context.h"
#include "host/Services.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using app::accounts::Ledger;
using app::accounts::PartialPayments;
using app::testing::TestFirm;

namespace {

// How long a window may take to come up framed: a window manager on a machine busy with builds
// can take seconds over the first window of a display.
constexpr int kFramed = 15000;

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb") && realinput::available();
}

// The pointer over the middle of a widget, once the widget knows it is there: where the program
// thinks the widget lies is where the X server has it.
void pointTo(QWidget* w) {
    ASSERT_TRUE(w);
    const QPoint at = w->mapToGlobal(w->rect().center());
    realinput::moveTo(at.x(), at.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == at && w->underMouse(); }, 3000))
        << "the pointer never came over " << qPrintable(w->objectName()) << " at " << at.x() << "," << at.y();
}

void clickInto(QWidget* box) {
    pointTo(box);
    realinput::leftClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && (focused == box || box->isAncestorOf(focused));
        },
        3000))
        << "the click did not reach " << qPrintable(box->objectName());
}

} // namespace

// An amount the reader cannot take ("1,500") is refused with a message; once the message is
// answered, the window stands where it stood and the user's next clicks land on its boxes.
TEST(PartialPaymentsOnTheDesktop, TheWindowStaysPutAfterARefusal) {
    if (!onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    TestFirm firm;
    host::Clock::set(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    firm.exec(QStringLiteral("insert into cuentacorr (inscrip, anno, detalle, monto, fecha, emision, Estado) "
                             "values ('5', 2026, 'Honorarios', 3000, '2026-02-05', 1, 'I')"));
    app::context().ClienteActual = QStringLiteral("5");
    PartialPayments w(Ledger::Client);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kFramed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, 5000));
    const QRect screen = w.screen()->geometry();
    const QPoint placed(screen.x() + (screen.width() - w.width()) / 2, screen.y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.pos() == placed; }, 3000)) << "not centred at the top edge";

    auto* amount = w.findChild<qkxp::XPText*>(QStringLiteral("XPText2"));
    ASSERT_TRUE(amount);
    clickInto(amount);
    realinput::type("1,500");
    ASSERT_TRUE(QTest::qWaitFor([&] { return amount->text() == QStringLiteral("1,500"); }, 3000));

    // The refusal is a real message box, answered with Enter once it has the keyboard; it runs
    // its own loop, in which the answer is given.
    host::MessageBoxes::setScripted(false);
    QString told;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->isActiveWindow() || !told.isEmpty()) return;
        told = box->text();
        realinput::key("Return");
    });
    answer.start(50);
    pointTo(w.findChild<QWidget*>(QStringLiteral("XPButton12")));
    realinput::leftClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty() && !QApplication::activeModalWidget(); }, 10000))
        << "no refusal";
    answer.stop();
    host::MessageBoxes::setScripted(true);
    EXPECT_TRUE(told.startsWith(QStringLiteral("Monto Pagado: "))) << qPrintable(told);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, 5000));

    EXPECT_EQ(w.pos(), placed);
    clickInto(amount);
    realinput::key("End");
    realinput::type("0");
    EXPECT_TRUE(QTest::qWaitFor([&] { return amount->text() == QStringLiteral("1,5000"); }, 3000));
    EXPECT_EQ(w.pos(), placed);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from pagosparcial")).toInt(), 0);
    w.close();
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
