// The context variables pass what one window leaves to the next one: these tests go through the
// windows that write them and the windows that read them, as the user does.
#include "../../testsupport/TestFirm.h"

#include "GradToolBar.h"
#include "XPButton.h"
#include "context/Context.h"
#include "forms/Modules.h"
#include "listings/ListingsMenu.h"
#include "mail/MailSender.h"
#include "mainwindow/MainWindow.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>

using app::testing::TestFirm;

namespace {

struct MainWindowFirm : TestFirm {
    MainWindowFirm() {
        app::Modules::clear();
        app::registerModules();
        window = std::make_unique<app::MainWindow>();
        if (auto* effect = window->findChild<widgets::WndShow*>("WndShow1")) effect->stepInterval = 1;
        window->show();
        QTest::qWait(1);
    }
    ~MainWindowFirm() {
        window.reset();
        app::Modules::clear();
        report::Reports::reset();
    }
    void click(QWidget* target, QPoint at = {}) {
        ASSERT_TRUE(target);
        if (at.isNull()) at = target->rect().center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }
    void clickToolbar(int button) {
        auto* toolbar = window->findChild<qktoolbar::GradToolBar*>("GradToolBar1");
        ASSERT_TRUE(toolbar);
        click(toolbar->mainSurface(),
              QPoint(2 + toolbar->buttonsWidth() * (button - 1) + toolbar->buttonsWidth() / 2,
                     toolbar->buttonsHeight() / 2));
    }
    // The fields of the last link handed to the mail program.
    QMap<QString, QString> lastMail() {
        QMap<QString, QString> fields;
        if (host::Launcher::started().isEmpty()) return fields;
        const QString url = host::Launcher::started().last().arguments.value(0);
        const qsizetype q = url.indexOf('?');
        fields["to"] = QUrl::fromPercentEncoding(url.mid(7, q < 0 ? -1 : q - 7).toUtf8());
        if (q >= 0)
            for (const QString& field : url.mid(q + 1).split('&'))
                fields[field.section('=', 0, 0).toLower()] =
                    QUrl::fromPercentEncoding(field.section('=', 1).toUtf8());
        return fields;
    }
    std::unique_ptr<app::MainWindow> window;
};

} // namespace

// The mail strings start empty and keep what the last mail left: the main window's "Contacto"
// carries the last mail's blind copy and body, and nothing before the first mail of the run.
TEST(Context, TheContactMailCarriesWhatTheLastMailLeftAndNothingBeforeIt) {
    MainWindowFirm firm;
    firm.exec("update DatosGim set NombGinmasio = 'Estudio Quarnel', email = 'estudio@quarnel.com.ar'");
    int number = 0;
    for (const char* email : {"a@x.ar", "b@x.ar"})
        firm.exec("insert into clientes (inscrip, apellido, EMAIL) values (?, 'A', ?)",
                  {QString::number(++number), QString::fromLatin1(email)});

    firm.click(firm.window->findChild<QWidget*>("Image9")); // "Contacto"
    auto mail = firm.lastMail();
    EXPECT_EQ(mail.value("to"), app::kSupportAddress);
    EXPECT_FALSE(mail.contains("bcc"));
    EXPECT_FALSE(mail.contains("body"));
    EXPECT_FALSE(mail.contains("cc"));

    // A circular from the toolbar's "Mails" menu.
    firm.clickToolbar(4);
    QMenu* menu = app::listingsMenuForm().menu("inser");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
    QAction* item = menu->findChild<QAction*>("comuni");
    ASSERT_TRUE(item);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    mail = firm.lastMail();
    EXPECT_EQ(mail.value("to"), QStringLiteral("estudio@quarnel.com.ar"));
    EXPECT_EQ(mail.value("bcc"), QStringLiteral("b@x.ar;a@x.ar"));

    // The contact mail now has the circular's body; its blind copy was emptied after the last
    // batch, and the copy is never set.
    host::Launcher::clearRecord();
    firm.click(firm.window->findChild<QWidget*>("Image9"));
    mail = firm.lastMail();
    EXPECT_EQ(mail.value("to"), app::kSupportAddress);
    EXPECT_EQ(mail.value("body"), QStringLiteral(" Estimado cliente:"));
    EXPECT_FALSE(mail.contains("bcc"));
    EXPECT_FALSE(mail.contains("cc"));
}

// A firm's 40,000th case of client 70,000: the case search's pick passes both ids whole, and the
// case folder it opens loads that case's notices, not those of the ids cut to 16 bits.
TEST(Context, IdsBeyondSixteenBitsPassWholeFromTheCaseSearchToTheCaseFolder) {
    MainWindowFirm firm;
    if (!app::Modules::hasWindow("Form5")) GTEST_SKIP() << "the case folder is not part of this build";
    firm.exec("insert into clientes (autoinscrip, inscrip, apellido, nombre) values (70000, '70000', 'Ríos', "
              "'Ana')");
    firm.exec(
        "insert into expediente (autoexpediente, descripcion, jusgado, numexpediente, carpetaid, terminado) "
        "values (40000, 'Ríos c/ Lagos s/ daños', 'De todos los Juzgados', 8812, 70000, 0)");
    // Notices of the case, and of the ids as 16 bits would hold them (40000 → -25536, 70000 → 4464).
    firm.exec("insert into cedula (cedulaid, expediente, carpetaid, jusgado) values (1, 40000, 70000, 'A')");
    firm.exec("insert into cedula (cedulaid, expediente, carpetaid, jusgado) values (2, -25536, 4464, 'A')");

    firm.clickToolbar(11); // "Busqueda"
    auto* number = firm.window->findChild<widgets::TextBox*>("Text1");
    ASSERT_TRUE(number && number->isVisible());
    firm.click(number);
    QTest::keyClick(number, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(number, "8812");
    auto* grid = firm.window->findChild<widgets::DataGrid*>("DataGrid1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->gridModel() && grid->gridModel()->rowCount() == 1; }));
    int column = 0;
    while (grid->isColumnHidden(column))
        ++column;
    firm.click(grid->viewport(), grid->visualRect(grid->gridModel()->index(0, column)).center());
    EXPECT_EQ(app::context().ExpedienteActual, 40000);
    EXPECT_EQ(app::context().ClienteActual, QStringLiteral("70000"));

    firm.click(firm.window->findChild<qkxp::XPButton*>("XPButton12")); // "Cedulas, Oficios,Mandamiento"
    QWidget* folder = app::Modules::openWindow("Form5");
    ASSERT_TRUE(folder);
    ASSERT_TRUE(QTest::qWaitFor([folder] { return folder->isVisible(); }));
    auto& cedulas = firm.env->rsceddula();
    ASSERT_EQ(cedulas.recordCount(), 1);
    EXPECT_EQ(cedulas.valueAt(0, "cedulaid").toInt(), 1);
    EXPECT_EQ(app::context().NumExpedienteActual, QStringLiteral("8812"));
    EXPECT_EQ(app::context().AutosActual, QStringLiteral("Ríos c/ Lagos s/ daños"));
    folder->close();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
