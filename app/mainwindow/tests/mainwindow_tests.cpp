#include "../../testsupport/TestFirm.h"

#include "GradToolBar.h"
#include "XPButton.h"
#include "controlpanel/Form6.h"
#include "forms/Modules.h"
#include "mail/MailSender.h"
#include "mainwindow/DueDateAlerts.h"
#include "mainwindow/form1.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

using app::DueList;
using app::testing::TestFirm;

namespace {

const QDate kToday(2026, 3, 10);

// Notices and case files with return dates around today and the notice period (7 days).
struct AlertFirm : TestFirm {
    AlertFirm() {
        host::Clock::set(QDateTime(kToday, QTime(10, 0)));
        exec("update DatosGim set diasaviso = 7, NombGinmasio = 'Estudio Pérez'");
        const int offsets[] = {-1, 0, 3, 7, 8, -30, 40};
        for (int d : offsets) {
            const QDate due = kToday.addDays(d);
            exec("insert into cedula (fechadevolucion, jusgado) values (?, 'Juzgado 1')", {due});
            exec("insert into oficios (fechadevolucion, jusgado) values (?, 'Juzgado 2')", {due});
        }
        for (int d : {0, 0, 5})
            exec("insert into mandamiento (fechadevolucion, jusgado) values (?, 'B')", {kToday.addDays(d)});
        // case files: withdrawn in the period (one finished), not withdrawn, withdrawn but late
        exec(
            "insert into expediente (descripcion, retirado, terminado, fechadevuelve) values ('a', -1, 0, ?)",
            {kToday});
        exec("insert into expediente (descripcion, retirado, terminado, fechadevuelve) values ('b', -1, -1, "
             "?)",
             {kToday.addDays(7)});
        exec("insert into expediente (descripcion, retirado, terminado, fechadevuelve) values ('c', 0, 0, ?)",
             {kToday.addDays(1)});
        exec(
            "insert into expediente (descripcion, retirado, terminado, fechadevuelve) values ('d', -1, 0, ?)",
            {kToday.addDays(-1)});
    }
};

std::unique_ptr<app::form1> openMainWindow() {
    auto w = std::make_unique<app::form1>();
    if (auto* effect = w->findChild<widgets::WndShow*>("WndShow1")) effect->stepInterval = 1;
    return w;
}

QString caption(app::form1& w, const char* label) {
    return w.findChild<widgets::Label*>(label)->text();
}

} // namespace

TEST(DueDateAlerts, CountsWithinTheNoticePeriodBothBoundsIncluded) {
    AlertFirm firm;
    auto counts = app::countDue(*firm.env, kToday);
    EXPECT_EQ(counts.cedulas, 3); // today, +3, +7; not yesterday, not +8
    EXPECT_EQ(counts.oficios, 3);
    EXPECT_EQ(counts.mandamientos, 3);
    EXPECT_EQ(counts.expedientes, 2); // withdrawn only, finished or not
    // The lists stay in the shared recordsets, by court then date.
    auto& rs = firm.env->rsceddula();
    ASSERT_EQ(rs.recordCount(), 3);
    rs.moveFirst();
    EXPECT_EQ(rs.value("fechadevolucion").toDate(), kToday);

    // Notice days 0: today only. A fraction of a day counts as the whole days before it.
    firm.exec("update DatosGim set diasaviso = 0");
    counts = app::countDue(*firm.env, kToday);
    EXPECT_EQ(counts.cedulas, 1);
    EXPECT_EQ(counts.mandamientos, 2);
    EXPECT_EQ(counts.expedientes, 1);
    firm.exec("update DatosGim set diasaviso = 3.5");
    EXPECT_EQ(app::countDue(*firm.env, kToday).cedulas, 2);

    // Empty lists count 0; an unreadable firm record counts nothing.
    firm.exec("delete from mandamiento");
    EXPECT_EQ(app::countDue(*firm.env, kToday).mandamientos, 0);
    firm.exec("delete from DatosGim");
    counts = app::countDue(*firm.env, kToday);
    EXPECT_FALSE(counts.cedulas.has_value());
    EXPECT_FALSE(counts.expedientes.has_value());
}

TEST(MainWindow, LoadShowsTheCountsAndActivationSlidesThePanelIn) {
    AlertFirm firm;
    auto w = openMainWindow();
    ASSERT_TRUE(w->loadError().isEmpty()) << qPrintable(w->loadError());
    EXPECT_EQ(w->size(), QSize(982, 720));
    // The task bar names the window by its skin's caption, not by the design's blank title.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Legales"));
    EXPECT_EQ(caption(*w, "Label11"), "3");
    EXPECT_EQ(caption(*w, "Label12"), "3");
    EXPECT_EQ(caption(*w, "Label13"), "3");
    EXPECT_EQ(caption(*w, "Label16"), "2");
    auto* panel = w->findChild<widgets::XpFrame*>("xpFrame1");
    EXPECT_EQ(panel->backColor(), 0x00D8E9ECu);
    EXPECT_FALSE(panel->isVisible());
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }));
    // Centred, 80 twips above the bottom edge.
    EXPECT_EQ(panel->x(), w->width() / 2 - panel->width() / 2);
    EXPECT_EQ(panel->y() + panel->height(), w->height() - 5);
    // The search panel's court list is bound to the courts.
    auto* courts = w->findChild<widgets::DataCombo*>("DataCombo3");
    ASSERT_TRUE(courts->listModel());
    EXPECT_EQ(courts->count(), 1);
    EXPECT_EQ(courts->itemText(0), QStringLiteral("De todos los Juzgados"));

    // Closing the panel; the next return to the window brings it back with the same counts.
    w->closeAlerts();
    EXPECT_FALSE(panel->isVisible());
    firm.exec("insert into cedula (fechadevolucion) values (?)", {kToday});
    w->hide();
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }));
    EXPECT_EQ(caption(*w, "Label11"), "3");
}

TEST(MainWindow, AlertPanelButtonsAreDrawnWhileThePanelSlidesIn) {
    AlertFirm firm;
    auto w = openMainWindow();
    auto* effect = w->findChild<widgets::WndShow*>("WndShow1");
    auto* panel = w->findChild<widgets::XpFrame*>("xpFrame1");
    auto* button = w->findChild<qkxp::XPButton*>("XPButton5"); // the bottom row shows first
    ASSERT_TRUE(effect && panel && button);
    // Steps far apart, so the watcher below sees each step settle even on a slow or busy machine.
    effect->stepInterval = 60;
    effect->steps = 20;
    const QRect buttonInPanel(button->mapTo(panel, QPoint(0, 0)), button->size());
    // What the screen shows (the window's backing store, not a fresh rendering) once the panel's
    // growing region has uncovered the button but the slide still runs.
    QImage midSlide;
    QRect buttonOnScreen;
    QRegion seen;
    int sameSteps = 0;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QRegion m = panel->mask();
        auto covers = [&m](const QRect& r) { return (m & r) == QRegion(r); };
        if (!midSlide.isNull() || m.isEmpty() || !covers(buttonInPanel) || covers(panel->rect())) return;
        sameSteps = m == seen ? sameSteps + 1 : 0; // let the step's painting happen first
        seen = m;
        if (sameSteps < 2) return;
        buttonOnScreen = QRect(button->mapTo(w.get(), QPoint(0, 0)), button->size());
        midSlide = w->screen()->grabWindow(w->winId()).toImage();
    });
    watch.start();
    w->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->mask().isEmpty(); }, 5000));
    watch.stop();
    ASSERT_FALSE(midSlide.isNull()) << "no picture was taken mid-slide";
    QTest::qWait(20);
    const QImage after = w->screen()->grabWindow(w->winId()).toImage();
    const QImage shownThen = midSlide.copy(buttonOnScreen);
    EXPECT_EQ(shownThen, after.copy(buttonOnScreen));
    // Not one flat box: the button's caption and frame are there.
    QSet<QRgb> colours;
    for (int y = 0; y < shownThen.height(); ++y)
        for (int x = 0; x < shownThen.width(); ++x)
            colours.insert(shownThen.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
}

TEST(MainWindow, ACountThatCannotBeTakenKeepsItsDesignCaption) {
    AlertFirm firm;
    firm.exec("delete from DatosGim");
    auto w = openMainWindow();
    EXPECT_EQ(caption(*w, "Label11"), "Label11");
    EXPECT_EQ(caption(*w, "Label16"), "Label11");
}

TEST(MainWindow, HoverMarksFollowThePointerAsDescribed) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    auto move = [&](const char* name) {
        QWidget* target = w->findChild<QWidget*>(name);
        QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    auto lit = [&](const char* label, const char* mark) {
        return w->findChild<QWidget*>(mark)->isVisibleTo(w.get()) &&
               w->findChild<widgets::Label*>(label)->palette().color(QPalette::WindowText) ==
                   QColor(255, 0, 0);
    };
    move("Image2");
    move("Image9"); // straight from one picture to another: both stay lit
    EXPECT_TRUE(lit("Label2", "Shape4"));
    EXPECT_TRUE(lit("Label1", "Shape7"));
    move("Image10");
    EXPECT_FALSE(lit("Label2", "Shape4"));
    EXPECT_FALSE(lit("Label1", "Shape7"));
    EXPECT_EQ(w->findChild<QWidget*>("Image2")->cursor().shape(), Qt::BitmapCursor);
}

TEST(MainWindow, ToolbarAndPicturesOpenTheirTargets) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    QTest::qWait(1);

    // Mails: the user's mail program, the window stays.
    w->pictureClick("Image5");
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_EQ(host::Launcher::started().first().arguments, QStringList{"mailto:"});
    EXPECT_TRUE(w->isVisible());

    // Contact: a message to the support address.
    host::Launcher::clearRecord();
    w->pictureClick("Image9");
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_TRUE(
        host::Launcher::started().first().arguments.first().startsWith("mailto:" + app::kSupportAddress));

    // Modules of later versions say so; an index outside 1 to 11 does nothing.
    host::MessageBoxes::clearShown();
    w->pictureClick("Image2");
    w->toolbarClick(1);
    w->toolbarClick(12);
    w->toolbarClick(0);
    EXPECT_EQ(host::MessageBoxes::shown().size(), 2);
    EXPECT_TRUE(w->isVisible());

    // Control panel: the main window hides and comes back when the panel closes.
    w->toolbarClick(6);
    EXPECT_FALSE(w->isVisible());
    QWidget* panel = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "Form6" && top->isVisible()) panel = top;
    ASSERT_TRUE(panel);
    panel->close();
    EXPECT_TRUE(w->isVisible());
}

namespace {

// A stand-in module window with the buttons the main window sets before and after showing it.
QWidget* fakeModuleWindow(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 1; i <= 18; ++i) {
        auto* b = new QWidget(w);
        b->setObjectName(QStringLiteral("XPButton%1").arg(i));
    }
    return w;
}

bool shownChild(QWidget* w, const char* name) {
    auto* c = w->findChild<QWidget*>(name);
    return c && !c->isHidden();
}

} // namespace

TEST(MainWindow, ModuleWindowsOpenWithTheirOpenerStepsAndReturnToTheMainWindow) {
    AlertFirm firm;
    app::Modules::clear();
    for (const char* name : {"Form3", "Form5", "Form10", "Form11"}) {
        const QString n = QString::fromLatin1(name);
        app::Modules::addWindow(n, [n] { return fakeModuleWindow(n); });
    }
    auto w = openMainWindow();
    w->show();

    // Picture "Cuenta Corriente": the firm-wide ledger with its period listings only.
    w->pictureClick("Image3");
    QWidget* ledger = app::Modules::openWindow("Form3");
    ASSERT_TRUE(ledger);
    EXPECT_EQ(app::context().CuentaCorrDesdePrincipal, 1);
    EXPECT_FALSE(w->isVisible());
    for (const char* hidden : {"XPButton15", "XPButton1", "XPButton4", "XPButton5", "XPButton6", "XPButton2"})
        EXPECT_FALSE(shownChild(ledger, hidden)) << hidden;
    for (const char* shown : {"XPButton3", "XPButton8", "XPButton10", "XPButton11"})
        EXPECT_TRUE(shownChild(ledger, shown)) << shown;
    // Asking again while it is open gives the same window.
    EXPECT_EQ(app::Modules::window("Form3"), ledger);
    ledger->close();
    QTest::qWait(1); // the closed window is deleted
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(app::Modules::openWindow("Form3"), nullptr);

    // The case folder firm-wide, after it was last opened for one case.
    app::context().ContextoCliente = 1;
    app::context().CarpetaVuelveAClientes = 1;
    w->pictureClick("Image7");
    QWidget* folder = app::Modules::openWindow("Form5");
    ASSERT_TRUE(folder);
    EXPECT_EQ(app::context().ContextoCliente, 0);
    EXPECT_EQ(app::context().CarpetaVuelveAClientes, 0);
    EXPECT_FALSE(shownChild(folder, "XPButton16"));
    EXPECT_TRUE(shownChild(folder, "XPButton4"));
    folder->close();
    QTest::qWait(1); // the closed window is deleted
    EXPECT_TRUE(w->isVisible());

    // Toolbar "Deudores" hides the buttons that need a client.
    w->toolbarClick(7);
    QWidget* debtors = app::Modules::openWindow("Form10");
    ASSERT_TRUE(debtors);
    EXPECT_EQ(app::context().DeudoresDesdePrincipal, 1);
    for (const char* hidden : {"XPButton3", "XPButton8", "XPButton6", "XPButton10"})
        EXPECT_FALSE(shownChild(debtors, hidden)) << hidden;
    EXPECT_TRUE(shownChild(debtors, "XPButton1"));
    debtors->close();
    QTest::qWait(1); // the closed window is deleted
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    // A module that is not built says so and the main window stays.
    w->pictureClick("Image6");
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(w->isVisible());
    app::Modules::clear();
}

TEST(MainWindow, BackupStartsZelmrigOnTheDataFolderAndEndsOnlyWhenItStarted) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    host::Launcher::setRecording(true, false); // zelmrig cannot be started
    w->toolbarClick(9);
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_TRUE(host::Launcher::started().first().program.endsWith("/zelmrig"));
    EXPECT_EQ(host::Launcher::started().first().arguments,
              (QStringList{"--data-dir", QFileInfo(firm.env->Connection1().path()).absolutePath()}));
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_FALSE(host::AppExit::requested());
    EXPECT_TRUE(w->isVisible());

    host::Launcher::setRecording(true, true);
    w->toolbarClick(9);
    EXPECT_TRUE(host::AppExit::requested());
}

TEST(MainWindow, ClosingTheMainWindowEndsTheProgram) {
    AlertFirm firm;
    auto w = openMainWindow();
    w->show();
    EXPECT_FALSE(host::AppExit::requested());
    w->close(); // the title bar's close button
    EXPECT_TRUE(host::AppExit::requested());
}

TEST(MainWindow, PrintsPutTheDueRowsIntoTheirLayouts) {
    AlertFirm firm;
    auto w = openMainWindow();
    // After the count the notice days change: the print uses the new value, the count keeps the old.
    firm.exec("update DatosGim set diasaviso = 40");
    const std::pair<const char*, int> prints[] = {{"XPButton1", 5}, {"XPButton2", 3}, {"XPButton3", 5}};
    for (const auto& [button, rows] : prints) {
        emit w->findChild<qkxp::XPButton*>(button)->Click();
    }
    EXPECT_EQ(firm.env->rsceddula().recordCount(), 5);
    EXPECT_EQ(firm.env->rsmandamiento().recordCount(), 3);
    EXPECT_EQ(firm.env->rsoficio().recordCount(), 5);
    EXPECT_EQ(caption(*w, "Label11"), "3");
    // The case files take the notice days of the firm row current at the click.
    emit w->findChild<qkxp::XPButton*>("XPButton5")->Click();
    EXPECT_EQ(firm.env->rsexpediente().recordCount(), 2);
    for (const char* layout : {"Cedula", "mandamiento", "Oficio", "expediente"})
        EXPECT_NE(report::Reports::openPreview(layout), nullptr) << layout;
    report::Reports::reset();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
