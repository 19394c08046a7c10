// The menus popped up from the real case folder: the folder's listing buttons and its court round
// pop up the menus of the form mail, whose items print from what the folder shows.
#include "../../testsupport/TestFirm.h"

#include "casefolder/CaseFolderWindow.h"
#include "forms/Modules.h"
#include "host/tests/ShownMessages.h"
#include "listings/ListingsMenu.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/XpPanels.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace app {
void registerCaseFolder();
}

using app::testing::TestFirm;

namespace {

struct HandoffFirm : TestFirm {
    HandoffFirm() {
        host::Clock::set(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        exec("update DatosGim set NombGinmasio = 'Estudio Quarnel'");
        exec("insert into deptojudi (departamento) values ('Azul')");
        exec("insert into deptojudi (departamento) values ('Tandil')");
        exec("insert into jusgado (juzgado, deptoid) values ('Juzgado 1', 1)");
        exec("insert into jusgado (juzgado, deptoid) values ('Juzgado 10', 2)");
        // cédulas: number, court, department, withdrawn, days from today
        const std::tuple<int, const char*, int, int, int> cedulas[] = {{1, "Juzgado 1", 1, -1, 2},
                                                                       {2, "Juzgado 10", 2, -1, 3},
                                                                       {3, "Juzgado 1", 1, 0, -4},
                                                                       {4, "Juzgado 10", 2, 0, 9}};
        for (const auto& [number, court, dept, withdrawn, days] : cedulas)
            exec("insert into cedula (cedulaid, jusgado, iddepto, retirado, fechadevolucion) values (?, ?, "
                 "?, ?, ?)",
                 {number, court, dept, withdrawn, QDate(2026, 3, 10).addDays(days)});
        app::registerCaseFolder();
        app::registerListings();
        app::ListingsMenu::setShowSpy([this](const QString& layout) { shown << layout; });
        app::context().ContextoCliente = 0;
        folder = qobject_cast<app::CaseFolderWindow*>(app::Modules::open("Form5"));
    }
    ~HandoffFirm() {
        app::ListingsMenu::setShowSpy({});
        app::Modules::clear();
        delete &app::listingsMenuForm();
        report::Reports::reset();
    }
    QList<qlonglong> cedulas() {
        QList<qlonglong> out;
        for (int r = 0; r < env->rsceddula().recordCount(); ++r)
            out << env->rsceddula().valueAt(r, "cedulaid").toLongLong();
        return out;
    }
    // Clicks an item of the menu that is popped up.
    void click(const char* menu, const char* item) {
        QMenu* m = app::listingsMenuForm().menu(menu);
        ASSERT_TRUE(m->isVisible()) << menu;
        for (QAction* a : m->actions())
            if (a->objectName() == QLatin1String(item)) a->trigger();
        m->hide();
    }
    app::CaseFolderWindow* folder = nullptr;
    QStringList shown;
};

} // namespace

TEST(ListingsFromTheCaseFolder, CedulaMenuAndCourtRoundsPrintWhatTheFolderAsks) {
    HandoffFirm firm;
    ASSERT_NE(firm.folder, nullptr);
    firm.folder->printListing(app::CaseFolderWindow::Kind::Cedula);
    firm.click("cedul", "ceduavence");
    EXPECT_EQ(firm.shown, QStringList{"Cedula"});
    EXPECT_EQ(firm.cedulas(), QList<qlonglong>({1, 2, 4}));

    // The court round of one court, by the court the folder's combo shows.
    firm.shown.clear();
    firm.folder->findChild<widgets::DataCombo*>("DataCombo5")->setText("Juzgado 1");
    firm.folder->printCourtRound();
    firm.click("jusga", "jusgaretira");
    EXPECT_EQ(firm.shown, QStringList({"mandamiento", "Cedula", "expediente"}));
    EXPECT_EQ(firm.cedulas(), QList<qlonglong>({1}));

    // The department round, by the folder's department box; the court plays no part.
    firm.shown.clear();
    firm.folder->findChild<widgets::XpCheckBox*>("xpCheckBox8")->setValue(1);
    firm.folder->findChild<widgets::DataCombo*>("DataCombo6")->setText("Tandil");
    firm.folder->printCourtRound();
    firm.click("jusga", "jusganoretira");
    EXPECT_EQ(firm.cedulas(), QList<qlonglong>({4}));
    EXPECT_EQ(firm.shown.size(), 3);

    // The untouched department box is told.
    firm.shown.clear();
    firm.folder->findChild<widgets::DataCombo*>("DataCombo6")->setText("Seleccione Departamento");
    firm.folder->printCourtRound();
    firm.click("jusga", "jusgavence");
    EXPECT_TRUE(firm.shown.isEmpty());
    ASSERT_FALSE(host::MessageBoxes::shown().isEmpty());
    EXPECT_EQ(shownmessages::last().text, "Debe seleccionar un departamento");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
