// "Pagos Parciales" and the ledgers on a desktop with a window manager, used through the real
// pointer and keyboard (the X server's test extension). Skipped on any other platform.

#include "DesktopHand.h"
#include "RealInput.h"

#include "../../../testsupport/TestFirm.h"
#include "XPText.h"
#include "accounts/LedgerWindow.h"
#include "accounts/PartialPayments.h"
#include "context/Context.h"
#include "host/Services.h"
#include "host/tests/ShownMessages.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using app::accounts::Ledger;
using app::accounts::LedgerWindow;
using app::accounts::PartialPayments;
using app::testing::TestFirm;

namespace {

// How long a window may take to come up framed: a window manager on a machine busy with builds
// can take seconds over the first window of a display.
constexpr int kFramed = desktop::kServerTime;

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb") && realinput::available();
}

// A click into a box, done once the program has received it and the box has the keyboard.
void clickInto(QWidget* box) {
    ASSERT_TRUE(desktop::click(box));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && (focused == box || box->isAncestorOf(focused));
        },
        desktop::kServerTime))
        << "the click gave " << qPrintable(box->objectName()) << " no keyboard";
    ASSERT_TRUE(desktop::holdsTheKeys(box->window()));
}

// A desktop panel along the bottom of the screen, 24 pixels high, that the window manager keeps
// free of windows (a strut, as a taskbar has): the free area is then smaller than the screen. The
// panel is a program of its own, as on a desktop.
class BottomPanel {
public:
    BottomPanel() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        panel_.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--height"),
                      QString::number(kHeight), QStringLiteral("--widthtype"), QStringLiteral("percent"),
                      QStringLiteral("--width"), QStringLiteral("100"), QStringLiteral("--SetDockType"),
                      QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
        if (!panel_.waitForStarted(5000)) return;
        ready_ = QTest::qWaitFor(
            [&] {
                return QGuiApplication::primaryScreen()->availableGeometry().height() ==
                       screen.height() - kHeight;
            },
            kFramed);
    }
    ~BottomPanel() {
        panel_.terminate();
        if (!panel_.waitForFinished(3000)) panel_.kill();
        panel_.waitForFinished(3000);
    }
    BottomPanel(const BottomPanel&) = delete;
    BottomPanel& operator=(const BottomPanel&) = delete;
    [[nodiscard]] bool ready() const { return ready_; }

private:
    static constexpr int kHeight = 24;
    QProcess panel_;
    bool ready_ = false;
};

} // namespace

// An amount the reader cannot take ("1,500") is refused in a note beside its box, which takes no
// focus and asks nothing: the window stands where it stood and the user's next clicks land on its
// boxes.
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, kFramed));
    const QRect screen = w.screen()->geometry();
    const QPoint placed(screen.x() + (screen.width() - w.width()) / 2, screen.y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.pos() == placed; }, kFramed)) << "not centred at the top edge";

    // The debt picked, as the user picks it: a click on its row.
    auto* debts = w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"));
    ASSERT_TRUE(debts && debts->model() && debts->model()->rowCount() == 1);
    ASSERT_TRUE(desktop::click(debts->viewport(), debts->visualRect(debts->model()->index(0, 1)).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return debts->selectionModel()->hasSelection(); }, kFramed));
    auto* amount = w.findChild<qkxp::XPText*>(QStringLiteral("XPText2"));
    ASSERT_TRUE(amount);
    clickInto(amount);
    realinput::type("1,500");
    ASSERT_TRUE(QTest::qWaitFor([&] { return amount->text() == QStringLiteral("1,500"); }, kFramed));

    host::MessageBoxes::clearShown();
    ASSERT_TRUE(desktop::click(w.findChild<QWidget*>(QStringLiteral("XPButton12"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host::MessageBoxes::shownBeside(amount) != nullptr; },
                                desktop::kServerTime))
        << "no refusal beside the box";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const QString told = host::MessageBoxes::shown().isEmpty() ? QString() : shownmessages::last().text;
    EXPECT_TRUE(told.startsWith(QStringLiteral("Monto Pagado: "))) << qPrintable(told);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, kFramed));

    EXPECT_EQ(w.pos(), placed);
    clickInto(amount);
    realinput::key("End");
    realinput::type("0");
    EXPECT_TRUE(QTest::qWaitFor([&] { return amount->text() == QStringLiteral("1,5000"); }, kFramed));
    EXPECT_EQ(w.pos(), placed);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from pagosparcial")).toInt(), 0);
    w.close();
}

// A ledger's print comes up in a preview; once the preview is closed with its "Cerrar", the ledger
// is the active window again and stands where it stood, its buttons where the user last saw them.
// Both ledgers, each with its own skin, on a desktop with a panel: the debtor ledger's skin
// centres it on the whole screen, half the panel's height (12 pixels) away from the middle of the
// free area, and the window system may tell Qt of that place after the ledger's own centring.
TEST(LedgerOnTheDesktop, TheWindowStaysPutAfterAPreview) {
    if (!onX11()) GTEST_SKIP() << "needs an X server with the test extension";
    const BottomPanel panel;
    ASSERT_TRUE(panel.ready()) << "no panel with room kept for it (trayer)";
    TestFirm firm;
    report::Reports::reset();
    host::Clock::set(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    firm.exec(QStringLiteral("insert into cuentacorr (inscrip, anno, detalle, monto, fecha, emision, Estado) "
                             "values ('5', 2026, 'Honorarios', 3000, '2026-02-05', 1, 'I')"));
    app::context().CuentaCorrDesdePrincipal = 0;
    app::context().CCDeudorDesdePrincipal = 0;
    app::context().ClienteActual = QStringLiteral("5");
    app::context().DeudorActual = 5;
    const auto printAndClose = [](LedgerWindow& w) {
        const QPoint stood = w.pos();
        ASSERT_TRUE(desktop::click(w.findChild<QWidget*>(QStringLiteral("XPButton6"))));
        report::ReportPreview* preview = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (preview = qobject_cast<report::ReportPreview*>(QApplication::activeWindow())); },
            kFramed))
            << "no preview";
        ASSERT_TRUE(desktop::click(preview->findChild<QWidget*>(QStringLiteral("closeButton"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isVisible() && w.isActiveWindow(); }, kFramed));
        EXPECT_EQ(w.pos(), stood);
    };
    for (const Ledger ledger : {Ledger::Debtor, Ledger::Client}) {
        SCOPED_TRACE(ledger == Ledger::Client ? "client ledger" : "debtor ledger");
        LedgerWindow w(ledger);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kFramed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isActiveWindow(); }, kFramed));
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            printAndClose(w);
        }
        w.close();
    }
    report::Reports::reset();
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
