#include "../../testsupport/TestFirm.h"
#include "host/tests/ChildProgram.h"

#include "data/tests/StatementWork.h"
#include "forms/Modules.h"
#include "host/tests/ShownMessages.h"
#include "listings/ListingQueries.h"
#include "listings/ListingsMenu.h"
#include "menus/CtxMirthane.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using app::testing::TestFirm;

namespace {

const QDate kToday(2026, 3, 10);

// Notices with return dates around today: (number, days from today or none, state flag, court,
// department). The state flag is positivo for cédulas and mandamientos, rechazada for oficios.
struct Notice {
    int number;
    std::optional<int> days;
    bool flag;
    const char* court;
    int department;
    bool withdrawn = false;
};

const Notice kNotices[] = {
    {7, -1, false, "Juzgado 1", 1, true},
    {3, 0, true, "Juzgado 10", 1, false},
    {5, 0, false, "Juzgado 1", 2, true},
    {1, 400, true, "Juzgado 2", 2, true},
    {9, std::nullopt, false, "Juzgado 1", 1, false},
    {2, -30, true, "Juzgado O'Higgins", 1, true},
};

struct ListingFirm : TestFirm {
    ListingFirm() {
        host::Clock::set(QDateTime(kToday, QTime(9, 0)));
        exec("update DatosGim set NombGinmasio = 'Estudio Quarnel', email = 'estudio@quarnel.com.ar'");
        exec("insert into deptojudi (departamento) values ('Azul')");
        exec("insert into deptojudi (departamento) values ('Mar del Plata')");
        // A department's round holds the notices of its courts, as the courts list links them.
        exec("insert into jusgado (juzgado, deptoid) values ('Juzgado 1', 1), ('Juzgado 10', 1), ('Juzgado "
             "2', 2), "
             "('Juzgado O''Higgins', 1)");
        for (const Notice& n : kNotices) {
            const QVariant due = n.days ? QVariant(kToday.addDays(*n.days)) : QVariant();
            for (const char* table : {"cedula", "mandamiento"}) {
                const QString number =
                    QLatin1String(table) == QLatin1String("cedula") ? "cedulaid" : "mandamientosid";
                exec(QStringLiteral(
                         "insert into %1 (%2, fechadevolucion, positivo, jusgado, iddepto, retirado) "
                         "values (?, ?, ?, ?, ?, ?)")
                         .arg(QLatin1String(table), number),
                     {n.number, due, n.flag ? -1 : 0, n.court, n.department, n.withdrawn ? -1 : 0});
            }
            exec(
                "insert into oficios (oficiosid, fechadevolucion, rechazada, contestado, entregado, jusgado, "
                "iddepto) values (?, ?, ?, ?, ?, ?, ?)",
                {n.number, due, n.flag ? -1 : 0, (n.number == 2 || n.number == 9) ? 0 : -1,
                 n.number > 4 ? -1 : 0, n.court, n.department});
        }
        // Case files: (title, court, department, withdrawn, days to return)
        const std::tuple<const char*, const char*, int, bool, int> cases[] = {
            {"A c/ B", "Juzgado 1", 1, true, 5},
            {"C c/ D", "Juzgado 10", 1, true, -2},
            {"E c/ F", "Juzgado 1", 2, false, 3},
            {"G c/ H", "Juzgado 2", 2, true, 0},
        };
        for (const auto& [title, court, dept, withdrawn, days] : cases)
            exec("insert into expediente (descripcion, jusgado, iddepto, retirado, fechadevuelve) values (?, "
                 "?, ?, ?, ?)",
                 {title, court, dept, withdrawn ? -1 : 0, kToday.addDays(days)});
        app::ListingsMenu::setShowSpy([this](const QString& layout) { shown << layout; });
    }
    ~ListingFirm() {
        app::ListingsMenu::setShowSpy({});
        app::Modules::clear();
        report::Reports::reset();
    }

    // The first column's values of a recordset, in order.
    static QList<qlonglong> numbers(data::Recordset& rs, const char* column) {
        QList<qlonglong> out;
        for (int r = 0; r < rs.recordCount(); ++r)
            out << rs.valueAt(r, column).toLongLong();
        return out;
    }
    QStringList titles() {
        QStringList out;
        auto& rs = env->rsexpediente();
        for (int r = 0; r < rs.recordCount(); ++r)
            out << rs.valueAt(r, "descripcion").toString();
        return out;
    }

    // No notice nor case file left, and the department "La Plata" added: its number.
    QVariant withLaPlataAlone() {
        for (const char* table : {"cedula", "mandamiento", "oficios", "expediente"})
            exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        exec("insert into deptojudi (departamento) values ('La Plata')");
        return value("select autodeptojudi from deptojudi where departamento = 'La Plata'");
    }

    app::ListingsMenu form;
    QStringList shown;
};

// A stand-in for the case folder with the controls the court rounds read.
QWidget* caseFolder(bool departmentTicked, const QString& department) {
    auto* folder = new QWidget;
    folder->setObjectName("Form5");
    auto* check = new widgets::XpCheckBox(folder);
    check->setObjectName("xpCheckBox8");
    check->setValue(departmentTicked ? 1 : 0);
    auto* combo = new widgets::DataCombo(folder);
    combo->setObjectName("DataCombo6");
    combo->setEditable(true);
    combo->setText(department);
    return folder;
}

void openCaseFolder(bool departmentTicked, const QString& department) {
    app::Modules::addWindow("Form5", [=] { return caseFolder(departmentTicked, department); });
    ASSERT_NE(app::Modules::window("Form5"), nullptr);
}

} // namespace

TEST(ListingsMenuForm, MenusItemsCaptionsAndPicturesAsStored) {
    ListingFirm firm;
    const std::pair<const char*, const char*> menus[] = {{"inser", "Comunicado a Clientes"},
                                                         {"ofice", "Oficio"},
                                                         {"manda", "Mandamientos"},
                                                         {"cedul", "Cedula"},
                                                         {"jusga", "Juzgado"},
                                                         {"editorlegal", "Editor"}};
    ASSERT_EQ(firm.form.menus().size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(firm.form.menus()[i]->objectName(), menus[i].first);
        EXPECT_EQ(firm.form.menus()[i]->title(), QString::fromUtf8(menus[i].second));
    }
    auto items = [&](const char* menu) {
        QStringList out;
        for (QAction* a : firm.form.menu(menu)->actions())
            out << a->objectName() + "=" + a->text();
        return out;
    };
    EXPECT_EQ(items("inser"), QStringList({"comuni=Comunicar a Clientes", "cumple=Saludos de Cumplaños",
                                           "fiesta=Saludos para las Fiestas",
                                           "comunicadeuda=Comunicado a Clientes con Deuda"}));
    EXPECT_EQ(
        items("ofice"),
        QStringList({"ofivencido=Vencidos", "ofiavencer=A vencer", "ofirechazado=Rechazados",
                     "ofinorechaza=No rechazados", "oficontestado=Contestado", "ofinocontesta=No Contestado",
                     "ofinorechazanocontesta=No rechazado y no Contestestado",
                     "norechazaycontesta=No rechazado y  Contestestado", "ofientrega=Entregados",
                     "ofinoentrega=No Entregado", "ofitodos=Todos los Oficios"}));
    EXPECT_EQ(items("manda"),
              QStringList({"mandavencido=Vencidos", "mandaavencer=A Vencer",
                           "mandanegativo=Con diligencia Negativa", "mandapositiva=Con diligencia Positiva",
                           "mandatodo=Todos los Mandamientos"}));
    EXPECT_EQ(
        items("cedul"),
        QStringList({"ceduvence=Vencidos", "ceduavence=A Vencer", "cedudilinega=Con Diligencia Negativa",
                     "cedudiliposi=Cedula con diligencia Positiva", "todaslascedu=Todas las Cedulas"}));
    EXPECT_EQ(items("jusga"), QStringList({"jusgavence=A Vencer", "jusgavencido=Vencido",
                                           "jusgaretira=Retirados", "jusganoretira=No Retirados"}));
    EXPECT_EQ(items("editorlegal"), QStringList({"todoescritoinfo=Ver todos los Escritos",
                                                 "escritoeditor=Ver Escrito en el Editor de Texto"}));

    EXPECT_TRUE(firm.form.loadError().isEmpty()) << qPrintable(firm.form.loadError());
    EXPECT_EQ(firm.form.windowTitle(), "Sistema de Mails");
    auto* control = firm.form.findChild<qkmenu::CtxMirthane*>("ctxMirthane1");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->menuLook(), qkmenu::Menu2003);
    QStringList keys;
    for (const auto& entry : control->getBitmaps())
        keys << entry.key;
    EXPECT_EQ(keys, QStringList({"#todoescritoinfo", "#escritoeditor", "#comuni", "#cumple", "#fiesta",
                                 "#comunicadeuda"}));
    auto* picture = firm.form.findChild<widgets::PictureBox*>("Picture3");
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->isVisibleTo(&firm.form));
    for (const char* name : {"Text22", "Text23"}) {
        auto* box = firm.form.findChild<widgets::MultiLineTextBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_TRUE(box->isReadOnly());
    }
}

TEST(ListingsMenuForm, EachMenuIsACommandThatPopsItUp) {
    ListingFirm firm;
    app::registerListings();
    for (const char* menu : {"inser", "ofice", "manda", "cedul", "jusga", "editorlegal"}) {
        ASSERT_TRUE(app::Modules::hasCommand(menu)) << menu;
        EXPECT_TRUE(app::Modules::run(menu, {QPoint(100, 120)}).toBool()) << menu;
        QMenu* shownMenu = app::listingsMenuForm().menu(menu);
        EXPECT_TRUE(shownMenu->isVisible()) << menu;
        shownMenu->hide();
    }
    delete &app::listingsMenuForm();
}

TEST(OneReportListings, RowsAndOrderOfEveryItem) {
    ListingFirm firm;
    // Numbers in listing order (return date, then number; no date first).
    const std::pair<const char*, QList<qlonglong>> expected[] = {
        {"ceduvence", {2, 7}},
        {"ceduavence", {3, 5, 1}},
        {"cedudilinega", {2, 3, 1}},
        {"cedudiliposi", {9, 7, 5}},
        {"todaslascedu", {9, 2, 7, 3, 5, 1}},
        {"mandavencido", {2, 7}},
        {"mandaavencer", {3, 5, 1}},
        {"mandanegativo", {2, 3, 1}},
        {"mandapositiva", {9, 7, 5}},
        {"mandatodo", {9, 2, 7, 3, 5, 1}},
        {"ofivencido", {2, 7}},
        {"ofiavencer", {3, 5, 1}},
        {"ofirechazado", {2, 3, 1}},
        {"ofinorechaza", {9, 7, 5}},
        {"oficontestado", {7, 3, 5, 1}},
        {"ofinocontesta", {9, 2}},
        {"ofinorechazanocontesta", {9}},
        {"norechazaycontesta", {7, 5}},
        {"ofientrega", {9, 7, 5}},
        {"ofinoentrega", {2, 3, 1}},
        {"ofitodos", {9, 2, 7, 3, 5, 1}},
    };
    for (const auto& [item, numbers] : expected) {
        firm.shown.clear();
        firm.form.itemClick(item);
        const auto query = app::listings::oneReportListing(item, kToday);
        ASSERT_TRUE(query) << item;
        auto* rs = firm.env->recordset(query->recordset);
        const char* column = query->layout == "Cedula"        ? "cedulaid"
                             : query->layout == "mandamiento" ? "mandamientosid"
                                                              : "oficiosid";
        EXPECT_EQ(ListingFirm::numbers(*rs, column), numbers) << item;
        EXPECT_TRUE(rs->filter().isEmpty()) << item;
        EXPECT_EQ(firm.shown, QStringList{query->layout}) << item;
    }
    // Every notice is in exactly one of each pair of state listings, whatever its dates.
    EXPECT_EQ(app::listings::oneReportItems().size(), 21);
}

TEST(OneReportListings, StampsTheFirmAndRefusesWithoutAFirmRecord) {
    ListingFirm firm;
    firm.form.itemClick("ceduavence");
    auto* layout = report::Reports::layout("Cedula");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->control("PageHeader", "Etiqueta1")->caption, "Estudio Quarnel");
    EXPECT_EQ(layout->control("PageHeader", "Etiqueta2")->caption, "Estudio Quarnel");
    EXPECT_NE(report::Reports::openPreview("Cedula"), nullptr);

    firm.exec("delete from DatosGim");
    firm.shown.clear();
    host::MessageBoxes::clearShown();
    firm.form.itemClick("ofitodos");
    EXPECT_TRUE(firm.shown.isEmpty());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith("No se encontraron los datos del estudio"));
}

TEST(OneReportListings, PdfOfEachLayoutCarriesTheRows) {
    ListingFirm firm;
    QTemporaryDir dir;
    const std::pair<const char*, const char*> cases[] = {{"ofitodos", "Oficio"},
                                                         {"mandatodo", "mandamiento"},
                                                         {"todaslascedu", "Cedula"},
                                                         {"jusgaretira", "expediente"}};
    for (const auto& [item, layout] : cases) {
        firm.form.itemClick(item);
        report::ReportPreview* preview = report::Reports::openPreview(layout);
        ASSERT_NE(preview, nullptr) << layout;
        const QString pdf = dir.filePath(QString::fromLatin1(layout) + ".pdf");
        ASSERT_TRUE(preview->exportPdfTo(pdf)) << layout;
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        ASSERT_TRUE(testtime::ended(p));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(text.contains("Estudio Quarnel")) << layout;
        if (QLatin1String(layout) == QLatin1String("expediente")) {
            EXPECT_TRUE(text.contains("A c/ B")) << qPrintable(text);
            EXPECT_FALSE(text.contains("E c/ F")) << qPrintable(text); // not withdrawn
        } else {
            EXPECT_TRUE(text.contains("Juzgado O'Higgins")) << layout;
            EXPECT_TRUE(text.contains("10/03/2026")) << layout;
        }
    }
}

// "Exportar a PDF..." of a listing opens in the firm's Documentos folder (which the program's start
// makes beside the database), not in the folder the program was started from.
TEST(OneReportListings, ExportarAPdfOpensInTheFirmsDocuments) {
    ListingFirm firm;
    const QDir documents(firm.dir.filePath(QStringLiteral("Documentos")));
    ASSERT_TRUE(QDir().mkpath(documents.path()));
    firm.form.itemClick("ofitodos");
    report::ReportPreview* preview = report::Reports::openPreview("Oficio");
    ASSERT_NE(preview, nullptr);
    preview->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    auto* button = preview->findChild<QAbstractButton*>(QStringLiteral("pdfButton"));
    ASSERT_TRUE(button);
    host::MessageBoxes::setScripted(false);
    QString openedIn, title;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            watch.stop();
            openedIn = d->directory().absolutePath();
            title = d->windowTitle();
            d->reject();
        }
    });
    watch.start();
    QTimer::singleShot(5000, &watch, [&] {
        watch.stop();
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    host::MessageBoxes::setScripted(true);
    EXPECT_EQ(title, QStringLiteral("Exportar a PDF"));
    EXPECT_EQ(openedIn, documents.absolutePath());
}

TEST(CourtRounds, ScopesRowsAndPreviewOrder) {
    struct Case {
        const char* item;
        bool department;
        QString departmentName;
        QString court;
        QList<qlonglong> cedulas;
        QStringList cases;
        QStringList previews;
    };
    const QStringList dated{"Oficio", "mandamiento", "Cedula", "expediente"};
    const QStringList withdrawnRound{"mandamiento", "Cedula", "expediente"};
    const Case cases[] = {
        // every court: by court, date, number
        {"jusgavence", false, {}, "De todos los Juzgados", {5, 3, 1}, {"A c/ B", "G c/ H"}, dated},
        {"jusgavencido", false, {}, "De todos los Juzgados", {7, 2}, {"C c/ D"}, dated},
        // one court, whole name: "Juzgado 1" never lists "Juzgado 10"
        {"jusgavence", false, {}, "Juzgado 1", {5}, {"A c/ B"}, dated},
        {"jusgaretira", false, {}, "Juzgado 1", {7, 5}, {"A c/ B"}, withdrawnRound},
        {"jusganoretira", false, {}, "Juzgado 1", {9}, {"E c/ F"}, withdrawnRound},
        {"jusganoretira", false, {}, "Juzgado O'Higgins", {}, {}, withdrawnRound},
        {"jusgaretira", false, {}, "Juzgado O'Higgins", {2}, {}, withdrawnRound},
        // department (the court picked plays no part), name in other letter case: the notices of its
        // court, whatever department a notice was stored with (notice 5 names Juzgado 1, of Azul)
        {"jusgaretira", true, "MAR DEL PLATA", "De todos los Juzgados", {1}, {"G c/ H"}, withdrawnRound},
    };
    for (const Case& c : cases) {
        ListingFirm firm;
        openCaseFolder(c.department, c.departmentName);
        app::context().JuzgadoListado = c.court;
        firm.form.itemClick(c.item);
        EXPECT_EQ(firm.shown, c.previews) << c.item << " " << qPrintable(c.court);
        EXPECT_EQ(ListingFirm::numbers(firm.env->rsceddula(), "cedulaid"), c.cedulas)
            << c.item << " " << qPrintable(c.court);
        EXPECT_EQ(firm.titles(), c.cases) << c.item << " " << qPrintable(c.court);
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    }
    // Department Azul, due today or later: cédula 5 (Juzgado 1) and 3 (Juzgado 10), by court; none of
    // Juzgado 2, the court picked, of department 2.
    ListingFirm firm;
    openCaseFolder(true, "azul");
    app::context().JuzgadoListado = "Juzgado 2";
    firm.form.itemClick("jusgavence");
    EXPECT_EQ(firm.shown, dated);
    EXPECT_EQ(ListingFirm::numbers(firm.env->rsceddula(), "cedulaid"), QList<qlonglong>({5, 3}));
    EXPECT_EQ(ListingFirm::numbers(firm.env->rsoficio(), "oficiosid"), QList<qlonglong>({5, 3}));
    EXPECT_EQ(firm.titles(), QStringList({"A c/ B"}));
    EXPECT_EQ(firm.env->rsdeptojudi2().value("departamento").toString(), "Azul");
}

// A round of every court lists the notices by court in Spanish order (letter case and accent marks
// do not split a court's name, ñ after n, a missing court first), then by date and number, in the
// overdue round and the due one alike.
TEST(CourtRounds, EveryCourtComesInSpanishOrderWithAccentsAndLetterCase) {
    struct Row {
        int number;
        const char* court;
        std::optional<int> days;
    };
    const Row rows[] = {
        {1, "Ñandú Laboral", -5},   {2, "Juzgado Civil 2", -3},
        {3, "JUZGADO CIVIL 2", -7}, {4, "juzgado civil 10", -2},
        {5, "Álamo Civil", -1},     {6, "alamo civil", -9},
        {7, "Nandu Laboral", -4},   {8, "Juzgado Cívil 2", -8},
        {9, nullptr, -6},           {10, "JUZGADO CIVIL 2", -3},
        {11, "Oficina Zárate", -1}, {12, "Ñandú Laboral", 3},
        {13, "alamo civil", 0},     {14, "Juzgado Civil 2", 5},
        {15, "JUZGADO CIVIL 2", 1}, {16, "Álamo Civil", std::nullopt},
    };
    const std::pair<const char*, QList<qlonglong>> rounds[] = {
        {"jusgavencido", {9, 6, 5, 4, 8, 3, 2, 10, 7, 1, 11}},
        {"jusgavence", {13, 15, 14, 12}},
    };
    const std::tuple<const char*, const char*, data::Recordset& (data::DataEnvironment::*)()> tables[] = {
        {"cedula", "cedulaid", &data::DataEnvironment::rsceddula},
        {"mandamiento", "mandamientosid", &data::DataEnvironment::rsmandamiento},
        {"oficios", "oficiosid", &data::DataEnvironment::rsoficio},
    };
    for (const auto& [item, expected] : rounds) {
        ListingFirm firm;
        for (const auto& [table, number, recordset] : tables) {
            firm.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
            for (const Row& r : rows)
                firm.exec(QStringLiteral(
                              "insert into %1 (%2, jusgado, fechadevolucion, iddepto) values (?, ?, ?, 1)")
                              .arg(QLatin1String(table), QLatin1String(number)),
                          {r.number, r.court ? QVariant(QString::fromUtf8(r.court)) : QVariant(),
                           r.days ? QVariant(kToday.addDays(*r.days)) : QVariant()});
        }
        openCaseFolder(false, {});
        app::context().JuzgadoListado = app::listings::kAllCourts;
        firm.form.itemClick(item);
        ASSERT_EQ(firm.shown, QStringList({"Oficio", "mandamiento", "Cedula", "expediente"})) << item;
        for (const auto& [table, number, recordset] : tables)
            EXPECT_EQ(ListingFirm::numbers(((*firm.env).*recordset)(), number), expected)
                << item << " " << table;
    }
}

// A notice moved to another court, written after the round was printed once, comes in its new
// court's place the next time the round is printed, whatever the letter case of the name.
TEST(CourtRounds, ANoticeMovedToAnotherCourtComesInItsNewPlace) {
    ListingFirm firm;
    firm.exec("delete from cedula");
    const std::pair<int, const char*> rows[] = {{1, "Juzgado B"}, {2, "Juzgado C"}, {3, "juzgado a"}};
    for (const auto& [number, court] : rows)
        firm.exec("insert into cedula (cedulaid, jusgado, fechadevolucion, iddepto) values (?, ?, ?, 1)",
                  {number, QString::fromUtf8(court), kToday.addDays(2)});
    openCaseFolder(false, {});
    app::context().JuzgadoListado = app::listings::kAllCourts;
    const std::pair<const char*, QList<qlonglong>> moves[] = {
        {nullptr, {3, 1, 2}},
        {"JUZGADO D", {1, 2, 3}},
        {"Álamo", {3, 1, 2}},
        {"juzgado c", {1, 2, 3}},
    };
    for (const auto& [court, expected] : moves) {
        if (court) firm.exec("update cedula set jusgado = ? where cedulaid = 3", {QString::fromUtf8(court)});
        firm.form.itemClick("jusgavence");
        EXPECT_EQ(ListingFirm::numbers(firm.env->rsceddula(), "cedulaid"), expected) << (court ? court : "");
    }
    // One court: the moved notice is found under its new name, written in any letter case.
    app::context().JuzgadoListado = QStringLiteral("JUZGADO C");
    firm.form.itemClick("jusgavence");
    EXPECT_EQ(ListingFirm::numbers(firm.env->rsceddula(), "cedulaid"), QList<qlonglong>({2, 3}));
}

// A department's round holds the notices and case files of the courts the courts list links to it
// now, however the link came: a court linked after its notices were stored (they keep no department
// of their own), a court moved from another department, a notice whose court is written in other
// letter case. A court moved away takes its notices out. The courts come in Spanish order.
TEST(CourtRounds, ADepartmentsRoundHoldsItsCourtsNoticesWheneverTheLinkWasMade) {
    ListingFirm firm;
    const QVariant laPlata = firm.withLaPlataAlone();
    firm.exec("insert into jusgado (juzgado, deptoid) values ('Zárate Laboral', 0), ('Álamo Civil', 0), "
              "('Azul Penal', 1)");
    const std::tuple<int, const char*, int> notices[] = {
        // number, court as the notice writes it, department stored with it
        {1, "Zárate Laboral", 0}, {2, "Álamo Civil", 0}, {3, "ÁLAMO CIVIL", 0},
        {4, "Azul Penal", 1},     {5, "Juzgado 2", 2},
    };
    for (const auto& [number, court, department] : notices) {
        firm.exec("insert into cedula (cedulaid, jusgado, fechadevolucion, iddepto) values (?, ?, ?, ?)",
                  {number, QString::fromUtf8(court), kToday.addDays(1), department});
        firm.exec("insert into expediente (descripcion, jusgado, iddepto, retirado, fechadevuelve) values "
                  "(?, ?, ?, "
                  "-1, ?)",
                  {QStringLiteral("Autos %1").arg(number), QString::fromUtf8(court), department,
                   kToday.addDays(1)});
    }
    const auto round = [&] {
        openCaseFolder(true, "La Plata");
        firm.form.itemClick("jusgavence");
        return std::make_pair(ListingFirm::numbers(firm.env->rsceddula(), "cedulaid"), firm.titles());
    };
    EXPECT_EQ(round().first, QList<qlonglong>()) << "no court of La Plata yet";
    // Linked after their notices were stored, and one court moved here from Azul.
    firm.exec(
        "update jusgado set deptoid = ? where juzgado in ('Zárate Laboral', 'Álamo Civil', 'Azul Penal')",
        {laPlata});
    EXPECT_EQ(round().first, QList<qlonglong>({2, 3, 4, 1}));
    EXPECT_EQ(round().second, QStringList({"Autos 2", "Autos 3", "Autos 4", "Autos 1"}));
    // Moved away again: its notices go with it.
    firm.exec("update jusgado set deptoid = 1 where juzgado = 'Azul Penal'");
    EXPECT_EQ(round().first, QList<qlonglong>({2, 3, 1}));
}

// Names compare as a reader reads them: letter case, accent marks and blanks aside. Notices and
// case files of an older file whose court is written "JUZGADO DE GARANTÍAS", "Juzgado de
// Garantias" or "juzgado de  garantías" are in the round of "Juzgado de Garantías", whether the round
// is of that court or of its department, and the department "Córdoba" is found when its name is
// written "CÓRDOBA" or "Cordoba".
TEST(CourtRounds, NamesWrittenWithAccentedCapitalsAreTheSameName) {
    const struct {
        const char* what;
        bool department;
        const char* name; // the department typed, or the court picked
    } rounds[] = {
        {"one court", false, "Juzgado de Garantías"},
        {"one court picked without its accent", false, "JUZGADO DE GARANTIAS"},
        {"its department", true, "Córdoba"},
        {"its department written in capitals", true, "CÓRDOBA"},
        {"its department written without its accent", true, "Cordoba"},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.what);
        ListingFirm firm;
        for (const char* table : {"cedula", "mandamiento", "oficios", "expediente"})
            firm.exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        firm.exec(QStringLiteral("insert into deptojudi (departamento) values ('Córdoba')"));
        const QVariant cordoba =
            firm.value(QStringLiteral("select autodeptojudi from deptojudi where departamento = 'Córdoba'"));
        firm.exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Juzgado de Garantías', ?), "
                                 "('Juzgado Ñandú', 1)"),
                  {cordoba});
        const std::pair<int, const char*> notices[] = {
            {1, "Juzgado de Garantías"}, {2, "JUZGADO DE GARANTÍAS"}, {3, "juzgado de garantías"},
            {4, "Juzgado Ñandú"},        {5, "Juzgado de Garantias"}, {6, " juzgado de  garantías"}};
        for (const auto& [number, court] : notices) {
            firm.exec(
                QStringLiteral("insert into cedula (cedulaid, jusgado, fechadevolucion, iddepto) values "
                               "(?, ?, ?, 0)"),
                {number, QString::fromUtf8(court), kToday.addDays(1)});
            firm.exec(QStringLiteral("insert into expediente (descripcion, jusgado, iddepto, retirado, "
                                     "fechadevuelve) values (?, ?, 0, -1, ?)"),
                      {QStringLiteral("Autos %1").arg(number), QString::fromUtf8(court), kToday.addDays(1)});
        }
        openCaseFolder(r.department, r.department ? QString::fromUtf8(r.name) : QString());
        app::context().JuzgadoListado = r.department ? app::listings::kAllCourts : QString::fromUtf8(r.name);
        firm.form.itemClick("jusgavence");
        EXPECT_EQ(TestFirm::shownTexts().join('|').toStdString(), "");
        QList<qlonglong> cedulas = ListingFirm::numbers(firm.env->rsceddula(), "cedulaid");
        std::sort(cedulas.begin(), cedulas.end());
        EXPECT_EQ(cedulas, QList<qlonglong>({1, 2, 3, 5, 6}));
        QStringList cases = firm.titles();
        cases.sort();
        EXPECT_EQ(cases.join('|').toStdString(), "Autos 1|Autos 2|Autos 3|Autos 5|Autos 6");
    }
}

// A department's round lists, beside the notices of the courts linked to it now, the notices stored
// under it whose court's name no court of the list has any more (an older file's notices of a court
// renamed before renames carried them), and not those stored under another department; a row of the
// courts list without a name hides none of them.
TEST(CourtRounds, ADepartmentsRoundHoldsTheNoticesStoredUnderItOfACourtNoLongerListed) {
    ListingFirm firm;
    const QVariant laPlata = firm.withLaPlataAlone();
    firm.exec("insert into jusgado (juzgado, deptoid) values ('Zárate Laboral', ?)", {laPlata});
    // An older file's row of the courts list left without a name names no court.
    firm.exec("insert into jusgado (juzgado, deptoid) values (NULL, 1)");
    const std::tuple<int, const char*, QVariant> notices[] = {
        // number, court as the notice writes it, department stored with it
        {1, "Zárate Laboral", laPlata},
        {2, "Juzgado Viejo", laPlata}, // no court of the list has that name now
        {3, "Juzgado Viejo", 1},       // stored under Azul
        {4, "Juzgado 2", laPlata},     // a court of the list, linked to another department now
        {5, "Juzgado   Viejo", laPlata},
    };
    for (const auto& [number, court, department] : notices) {
        firm.exec("insert into cedula (cedulaid, jusgado, fechadevolucion, iddepto) values (?, ?, ?, ?)",
                  {number, QString::fromUtf8(court), kToday.addDays(1), department});
        firm.exec("insert into expediente (descripcion, jusgado, iddepto, retirado, fechadevuelve) values "
                  "(?, ?, ?, -1, ?)",
                  {QStringLiteral("Autos %1").arg(number), QString::fromUtf8(court), department,
                   kToday.addDays(1)});
    }
    openCaseFolder(true, "La Plata");
    firm.form.itemClick("jusgavence");
    EXPECT_EQ(TestFirm::shownTexts().join('|').toStdString(), "");
    QList<qlonglong> cedulas = ListingFirm::numbers(firm.env->rsceddula(), "cedulaid");
    std::sort(cedulas.begin(), cedulas.end());
    EXPECT_EQ(cedulas, QList<qlonglong>({1, 2, 5}));
    QStringList cases = firm.titles();
    cases.sort();
    EXPECT_EQ(cases.join('|').toStdString(), "Autos 1|Autos 2|Autos 5");
}

// A department's round shows its first page without reading every notice on the date's side of
// today: each of its lists reads its first rows from the keys in the round's order, a court after
// another, as the round of every court does. Counted in the steps of SQLite's virtual machine, which
// no load of the machine stretches: the first page of each list costs a small part of the list read
// whole (it cost all of it: every row found was sorted before the first came).
TEST(CourtRounds, ADepartmentsRoundReadsItsFirstPageWithoutReadingEveryNotice) {
    StatementWork work;
    ListingFirm firm;
    firm.exec(
        "insert into jusgado (juzgado, deptoid) values ('Civil 1', 1), ('Civil 2', 1), ('Cámara Civil', 1), "
        "('Laboral 1', 1), ('Familia 1', 2), ('Penal 1', 2)");
    const QString courts = QStringLiteral(
        "case i % 8 when 0 then 'Civil 1' when 1 then 'CIVIL 2' when 2 then 'Camara Civil' when 3 then "
        "'Laboral 1' when 4 then 'Familia 1' when 5 then 'Penal 1' when 6 then 'Juzgado Viejo' else "
        "'Civil 1' end");
    const QString rows =
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i "
                       "< 12000) ");
    for (const auto& [table, number, state] : {std::tuple{"cedula", "cedulaid", "retirado"},
                                               std::tuple{"mandamiento", "mandamientosid", "retirado"},
                                               std::tuple{"oficios", "oficiosid", "entregado"}})
        firm.exec(rows + QStringLiteral(
                             "insert into %1 (%2, fechadevolucion, jusgado, iddepto, %4) select "
                             "100 + i, date(?, (i % 301 - 150) || ' days'), %3, 1 + i % 3 / 2, -(i %% 2) "
                             "from n")
                             .arg(QLatin1String(table), QLatin1String(number), courts, QLatin1String(state))
                             .replace(QStringLiteral("%%"), QStringLiteral("%")),
                  {kToday});
    firm.exec(rows + QStringLiteral(
                         "insert into expediente (descripcion, fechadevuelve, jusgado, iddepto, retirado) "
                         "select 'Autos ' || i, date(?, (i %% 301 - 150) || ' days'), %1, 1 + i %% 3 / "
                         "2, -(i %% 2) from n")
                         .arg(courts)
                         .replace(QStringLiteral("%%"), QStringLiteral("%")),
              {kToday});
    app::listings::RoundScope azul;
    azul.way = app::listings::RoundScope::Way::Department;
    azul.department = 1;
    for (const auto round :
         {app::listings::Round::Due, app::listings::Round::Overdue, app::listings::Round::Withdrawn})
        for (const app::listings::ListingQuery& q : app::listings::courtRound(round, azul, kToday)) {
            SCOPED_TRACE(q.sql.toStdString());
            data::Recordset* rs = firm.env->recordset(q.recordset);
            ASSERT_TRUE(rs);
            work.clear();
            ASSERT_TRUE(data::ReopenRecordset(*rs, q.sql, q.params).ok());
            const int firstRows = rs->fetchedCount();
            rs->close();
            const qint64 firstPage = work.steps();
            work.clear();
            ASSERT_TRUE(data::ReopenRecordset(*rs, q.sql, q.params).ok());
            rs->fetchAll();
            const int listed = rs->recordCount();
            rs->close();
            const qint64 whole = work.steps();
            EXPECT_GE(firstRows, 60);
            EXPECT_GT(listed, 10 * firstRows);
            // A row of the first page costs about what a row of the whole list costs.
            EXPECT_LT(double(firstPage) / firstRows, 3.0 * double(whole) / listed)
                << "the first " << firstRows << " rows took " << firstPage << " steps, the " << listed
                << " rows " << whole;
        }
}

TEST(CourtRounds, ADepartmentNotPickedOrNotFoundIsToldAndPrintsNothing) {
    const std::pair<QString, const char*> cases[] = {
        {"Seleccione Departamento", "Debe seleccionar un departamento"},
        {"", "Debe seleccionar un departamento"},
        {"Azu", "No hay ningún departamento judicial llamado \"Azu\""},
        {"A%", "No hay ningún departamento judicial llamado \"A%\""},
    };
    for (const auto& [name, message] : cases) {
        ListingFirm firm;
        openCaseFolder(true, name);
        firm.form.itemClick("jusgaretira");
        EXPECT_TRUE(firm.shown.isEmpty()) << qPrintable(name);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << qPrintable(name);
        EXPECT_TRUE(shownmessages::at(0).text.startsWith(QString::fromUtf8(message)))
            << qPrintable(shownmessages::at(0).text);
        EXPECT_EQ(shownmessages::at(0).title, "Informe del Sistema");
    }
    ListingFirm firm;
    firm.exec("insert into deptojudi (departamento) values ('AZUL')");
    openCaseFolder(true, "Azul");
    firm.form.itemClick("jusgavencido");
    EXPECT_TRUE(firm.shown.isEmpty());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith("Hay más de un departamento"));
}

TEST(Writings, ListingPrintsWhatTheCaseFolderHoldsAndEditorOpensThePickedOne) {
    ListingFirm firm;
    // Closed writings list: told, nothing printed; the editor is not opened.
    firm.form.itemClick("todoescritoinfo");
    EXPECT_TRUE(firm.shown.isEmpty());
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    bool editorMade = false;
    app::Modules::addWindow("frmMDIParent", [&] {
        editorMade = true;
        // What the editor's document window reads when it first activates.
        EXPECT_EQ(app::context().CargarEscritoActual, 1);
        EXPECT_EQ(app::context().ContextoCliente, 1);
        EXPECT_EQ(app::context().OficioRelacionado, 0);
        EXPECT_EQ(app::context().OrigenEditor, 2);
        auto* w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
    firm.form.itemClick("escritoeditor");
    EXPECT_FALSE(editorMade);

    firm.exec("insert into Escritos (tipo, idcuenta, fecha, detalle2, autos) values ('Demanda', '1', ?, 'x', "
              "'A c/ B')",
              {kToday});
    firm.exec("insert into Escritos (tipo, idcuenta, fecha, detalle2, autos) values ('Oficio', '2', ?, 'y', "
              "'C c/ D')",
              {kToday});
    ASSERT_TRUE(
        data::ReopenRecordset(firm.env->rsescrito(), "select * from Escritos where idcuenta = '1'").ok());
    host::MessageBoxes::clearShown();
    firm.form.itemClick("todoescritoinfo");
    EXPECT_EQ(firm.shown, QStringList{"escritos"});
    EXPECT_EQ(firm.env->rsescrito().recordCount(), 1); // not reopened
    EXPECT_EQ(report::Reports::layout("escritos")->control("PageHeader", "Etiqueta2")->caption,
              "Estudio Quarnel");

    openCaseFolder(false, {});
    QWidget* folder = app::Modules::openWindow("Form5");
    folder->show();
    app::context().OficioRelacionado = 4;
    firm.form.itemClick("escritoeditor");
    ASSERT_TRUE(editorMade);
    QWidget* editor = app::Modules::openWindow("frmMDIParent");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(folder->isVisible());
    editor->close(); // closing the editor shows the case folder again
    QApplication::processEvents();
    EXPECT_TRUE(folder->isVisible());
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
