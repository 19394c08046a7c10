// Rules every window keeps, each held by one table over the windows it applies to, used as their
// user uses them (clicks on rows and buttons, keys into the boxes):
//   - a sum that cannot be what its box asks for is refused beside the box, and nothing is stored;
//   - every delete names its row and asks, "No" ready; after it no row stands picked and the boxes
//     that showed the row are empty;
//   - a window's lists open with no row picked;
//   - a save that finds the file in use says so, and stores its row once when the user tries again.

#include "ProgramWindows.h"
#include "RefusalNotes.h"

#include "../../testsupport/UserHand.h"
#include "agenda/AgendaWindow.h"
#include "data/Connection.h"
#include "data/EngineErrors.h"
#include "forms/DatabaseFailures.h"
#include "forms/TypingWatch.h"
#include "host/Services.h"
#include "host/tests/MarkupBait.h"
#include "host/tests/ShownMessages.h"
#include "host/tests/TestTime.h"
#include "startup/Startup.h"
#include "widgets/DataControls.h"
#include "widgets/DatePicker.h"
#include "widgets/FieldBox.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using app::testing::clickRow;
using app::testing::expectNoteHidesNothing;
using app::testing::fromRegistry;
using app::testing::press;
using app::testing::ProgramFirm;
using app::testing::TestFirm;
using app::testing::typeInto;

namespace {

const QDate kToday(2026, 3, 10);

// A firm of two of everything a window lists: courts, departments, users, clients with a case of
// two notices of each kind, debts in both ledgers with partial payments, debtors, purchases; the
// client and debtor 7 are the ones the windows are opened for.
struct Firm : ProgramFirm {
    Firm() {
        host::Clock::set(QDateTime(kToday, QTime(10, 0)));
        exec(
            QStringLiteral("insert into deptojudi (departamento) values ('Azul'), ('Olavarría'), ('Junín')"));
        exec(QStringLiteral(
            "insert into jusgado (juzgado, deptoid) values ('Juzgado A', 1), ('Juzgado B', 2)"));
        exec(QStringLiteral("insert into usuario (nombre, accesocliente) values ('ana', -1), ('luis', -1)"));
        exec(QStringLiteral("insert into clientes (autoinscrip, inscrip, apellido, nombre, tel) values "
                            "(7, '111', 'PÉREZ', 'ANA', '4555'), (8, '222', 'GÓMEZ', 'LUIS', '4666')"));
        exec(QStringLiteral(
            "insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, jusgado) "
            "values ('PÉREZ ANA', 'Pérez c/ Fisco', 10, 7, 'Juzgado A'), "
            "('PÉREZ ANA', 'Pérez s/ sucesión', 20, 7, 'Juzgado A')"));
        for (const char* table : {"cedula", "mandamiento", "oficios"}) {
            const QString number =
                QLatin1String(table) == QLatin1String("cedula")        ? QStringLiteral("cedulaid")
                : QLatin1String(table) == QLatin1String("mandamiento") ? QStringLiteral("mandamientosid")
                                                                       : QStringLiteral("oficiosid");
            const QString client =
                QLatin1String(table) == QLatin1String("oficios") ? QStringLiteral("caarpetaid") : "carpetaid";
            exec(
                QStringLiteral("insert into %1 (%2, %3, expediente, jusgado, fechadevolucion) values "
                               "(31, 7, 1, 'Juzgado A', '2026-03-20'), (32, 7, 1, 'Juzgado A', '2026-03-21')")
                    .arg(QLatin1String(table), number, client));
        }
        for (const char* table : {"cuentacorr", "deudacuentacorriente"})
            for (int receipt : {1, 2})
                exec(QStringLiteral("insert into %1 (inscrip, anno, detalle, monto, fecha, emision, Estado) "
                                    "values ('7', 2026, ?, ?, '2026-02-05', ?, 'I')")
                         .arg(QLatin1String(table)),
                     {QStringLiteral("Honorarios %1").arg(receipt), 1000.0 * receipt, receipt});
        for (const char* book : {"C", "D"})
            for (int amount : {100, 200})
                exec(
                    QStringLiteral("insert into pagosparcial (inscrip, anno, emision, detalle, monto, fecha, "
                                   "Estado, libro) values ('7', 2026, 1, 'Honorarios 1', ?, '2026-03-01', "
                                   "'P', ?)"),
                    {amount, QString::fromLatin1(book)});
        exec(QStringLiteral("insert into deudaclientes (autocliente, apellido, nombre) values "
                            "('7', 'Acosta', 'Eva'), ('7', 'Benítez', 'Juan')"));
        exec(QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values "
                            "(2026, 'Resmas', 10, '2026-03-10'), (2026, 'Toner', 20, '2026-03-10')"));
        auto& c = app::context();
        c.ClienteActual = QStringLiteral("7");
        c.DeudorActual = 7;
        c.ContextoCliente = 1;
        c.CarpetaVuelveAClientes = 1;
        c.ExpedienteActual = 1;
        c.NumExpedienteActual = QStringLiteral("10");
        c.CuentaCorrDesdePrincipal = 0;
        c.CCDeudorDesdePrincipal = 0;
        c.DeudoresDesdePrincipal = 0;
    }
    int count(const QString& sql) { return value(sql).toInt(); }
};

// The window of that design as its opener shows it, its panels sliding in at once.
QWidget* open(const char* design) {
    QWidget* w = fromRegistry(design);
    if (!w) return nullptr;
    if (auto* effect = w->findChild<widgets::WndShow*>(QStringLiteral("WndShow1"))) {
        effect->stepInterval = 0;
        effect->steps = 2;
    }
    app::Modules::show(w);
    app::testing::showSettled(*w);
    QApplication::setActiveWindow(w);
    return w;
}

widgets::DataGrid* grid(QWidget& w, const char* name) {
    return w.findChild<widgets::DataGrid*>(QString::fromLatin1(name));
}

// The row of a grid whose field holds the value, clicked.
void clickRowWith(QWidget& w, const char* gridName, const char* field, const QVariant& value) {
    widgets::DataGrid* g = grid(w, gridName);
    ASSERT_TRUE(g && g->recordset()) << gridName;
    for (int row = 0; row < g->recordset()->recordCount(); ++row)
        if (g->recordset()->valueAt(row, QString::fromLatin1(field)) == value) {
            clickRow(g, row);
            return;
        }
    FAIL() << gridName << " lists no row with " << field << " " << qPrintable(value.toString());
}

// What a box shows: empty, or a check box unticked.
bool showsNothing(QWidget& w, const char* name) {
    QWidget* box = w.findChild<QWidget*>(QString::fromLatin1(name));
    if (!box) return false;
    if (auto* themed = qobject_cast<qkxp::XPText*>(box)) return themed->text().isEmpty();
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text().isEmpty();
    if (auto* lines = qobject_cast<QPlainTextEdit*>(box)) return lines->toPlainText().isEmpty();
    if (auto* check = qobject_cast<widgets::XpCheckBox*>(box)) return check->value() == 0;
    return false;
}

QString lastShown() {
    const auto& shown = host::MessageBoxes::shown();
    return shown.isEmpty() ? QString() : shown.last().text;
}

// ---------------------------------------------------------------- sums

struct SumCase {
    const char* name;
    const char* design;
    std::function<void(QWidget&)> prepare; // the record picked or begun, the other boxes filled
    const char* box;
    const char* typed;
    const char* save;
    const char* stored; // the rows the save would add to
    const char* reason; // what the note beside the box says
};

// A new notice of the kind begun in the case folder: its list clicked (its panel comes in), then
// its "Nuevo".
std::function<void(QWidget&)> newNotice(const char* gridName, const char* field, const char* button) {
    return [=](QWidget& w) {
        clickRowWith(w, gridName, field, 31);
        press(w, button);
    };
}

std::function<void(QWidget&)> withDetail(const char* detail) {
    return [=](QWidget& w) { typeInto(w, detail, QStringLiteral("Honorarios")); };
}

// Client 7's case folder in the client window, the case file Nº 10 picked.
std::function<void(QWidget&)> caseFilePicked() {
    return [](QWidget& w) {
        typeInto(w, "XPText14", QStringLiteral("111")); // "Busqueda por Cuenta"
        clickRowWith(w, "DataGrid2", "inscrip", QStringLiteral("111"));
        press(w, "XPButton10"); // "Carpeta del Cliente"
        clickRowWith(w, "DataGrid1", "numexpediente", 10);
    };
}

std::function<void(QWidget&)> debtPicked() {
    return [](QWidget& w) { clickRowWith(w, "DataGrid1", "emision", 2); };
}

const std::vector<SumCase>& sumCases() {
    static const std::vector<SumCase> cases = {
        {"a mandamiento's cost", "Form5", newNotice("DataGrid2", "mandamientosid", "XPButton18"), "XPText5",
         "-5", "XPButton14", "select count(*) from mandamiento", "negativo"},
        {"an oficio's cost", "Form5", newNotice("DataGrid3", "oficiosid", "XPButton16"), "XPText8", "-5",
         "XPButton15", "select count(*) from oficios", "negativo"},
        {"a mandamiento's number", "Form5", newNotice("DataGrid2", "mandamientosid", "XPButton18"), "XPText4",
         "0", "XPButton14", "select count(*) from mandamiento",
         "no es un número que dé un juzgado: escriba el del mandamiento"},
        {"a mandamiento's number emptied", "Form5", newNotice("DataGrid2", "mandamientosid", "XPButton18"),
         "XPText4", "", "XPButton14", "select count(*) from mandamiento", "Falta el número del mandamiento"},
        {"an oficio's number emptied", "Form5", newNotice("DataGrid3", "oficiosid", "XPButton16"), "XPText7",
         "", "XPButton15", "select count(*) from oficios", "Falta el número del oficio"},
        {"a cédula's number emptied", "Form5", newNotice("DataGrid1", "cedulaid", "XPButton17"), "XPText1",
         "", "XPButton13", "select count(*) from cedula", "Falta el número de la cédula"},
        {"a client's debt below zero", "Form3", withDetail("XPText2"), "XPText3", "-5", "XPButton1",
         "select count(*) from cuentacorr", "negativo"},
        {"a client's debt of nothing", "Form3", withDetail("XPText2"), "XPText3", "0", "XPButton1",
         "select count(*) from cuentacorr", "mayor que cero"},
        {"a debtor's debt below zero", "Form11", withDetail("XPText2"), "XPText3", "-5", "XPButton1",
         "select count(*) from deudacuentacorriente", "negativo"},
        {"a debtor's debt of nothing", "Form11", withDetail("XPText2"), "XPText3", "0", "XPButton1",
         "select count(*) from deudacuentacorriente", "mayor que cero"},
        {"a purchase below zero", "Form4", withDetail("XPText2"), "XPText3", "-5", "XPButton1",
         "select count(*) from gastos", "negativo"},
        {"a purchase of nothing", "Form4", withDetail("XPText2"), "XPText3", "0", "XPButton1",
         "select count(*) from gastos", "mayor que cero"},
        {"a client's payment left empty", "Form9", debtPicked(), "XPText2", "", "XPButton12",
         "select count(*) from pagosparcial", "escriba el monto"},
        {"a client's payment of nothing", "Form9", debtPicked(), "XPText2", "0", "XPButton12",
         "select count(*) from pagosparcial", "mayor que cero"},
        {"a debtor's payment left empty", "Form12", debtPicked(), "XPText2", "", "XPButton12",
         "select count(*) from pagosparcial", "escriba el monto"},
        {"a debtor's payment of nothing", "Form12", debtPicked(), "XPText2", "0", "XPButton12",
         "select count(*) from pagosparcial", "mayor que cero"},
        {"the interest calculator's sum below zero", "Form3", [](QWidget& w) { press(w, "XPButton16"); },
         "Text1", "-5", "XPButton17", "select count(*) from cuentacorr", "negativo"},
        {"the debtors' interest calculator's sum below zero", "Form11",
         [](QWidget& w) { press(w, "XPButton16"); }, "Text1", "-5", "XPButton17",
         "select count(*) from deudacuentacorriente", "negativo"},
        {"a case file's number of words", "Form2", caseFilePicked(), "Text9", "12a", "XPButton6",
         "select count(*) from expediente where numexpediente <> 10 and numexpediente <> 20",
         "no es un número"},
        {"a severance salary of words", "proboga", [](QWidget&) {}, "XPText1", "mil", "XPButton1",
         "select count(*) from cuentacorr", "número"},
    };
    return cases;
}

} // namespace

TEST(WindowRules, ASumThatMeansNothingIsRefusedBesideItsBoxAndNothingIsStored) {
    for (const SumCase& c : sumCases()) {
        SCOPED_TRACE(c.name);
        Firm firm;
        QWidget* w = open(c.design);
        ASSERT_TRUE(w);
        c.prepare(*w);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        typeInto(*w, c.box, QString::fromUtf8(c.typed));
        const int before = firm.count(QString::fromLatin1(c.stored));
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(*w, c.save);
        EXPECT_EQ(firm.count(QString::fromLatin1(c.stored)), before) << "the sum was stored";
        QWidget* box = w->findChild<QWidget*>(QString::fromLatin1(c.box));
        EXPECT_TRUE(host::MessageBoxes::shownBeside(box))
            << "no note beside the box; told: " << TestFirm::shownTexts().join(" / ").toStdString();
        EXPECT_TRUE(lastShown().contains(QString::fromUtf8(c.reason))) << lastShown().toStdString();
        expectNoteHidesNothing(box);
    }
}

namespace {

// ---------------------------------------------------------------- numbers changed

std::function<void(QWidget&)> pickRow(const char* gridName, const char* field, QVariant value,
                                      const char* before = nullptr) {
    return [=](QWidget& w) {
        if (before) press(w, before);
        clickRowWith(w, gridName, field, value);
    };
}

struct RenumberCase {
    const char* name;
    const char* design;
    std::function<void(QWidget&)> showStored; // the panel brought to show the stored row numbered `from`
    const char* from;
    const char* numberBox;
    const char* save;
    const char* rowsNumbered; // counts the rows of a number, "%1"
    const char* named;        // how the question names the stored row
};

// The case folder's Guardar after a new notice was saved: the panel still holds it, and a Guardar
// changes it.
std::function<void(QWidget&)> noticeJustSaved(const char* gridName, const char* field, const char* newButton,
                                              const char* numberBox, const char* save) {
    return [=](QWidget& w) {
        newNotice(gridName, field, newButton)(w);
        typeInto(w, numberBox, QStringLiteral("7001"));
        press(w, save);
    };
}

const std::vector<RenumberCase>& renumberCases() {
    static const std::vector<RenumberCase> cases = {
        {"a cédula just saved", "Form5",
         noticeJustSaved("DataGrid1", "cedulaid", "XPButton17", "XPText1", "XPButton13"), "7001", "XPText1",
         "XPButton13", "select count(*) from cedula where cedulaid = %1", "la cedula Nº 7001"},
        {"a mandamiento just saved", "Form5",
         noticeJustSaved("DataGrid2", "mandamientosid", "XPButton18", "XPText4", "XPButton14"), "7001",
         "XPText4", "XPButton14", "select count(*) from mandamiento where mandamientosid = %1",
         "el Mandamiento Nº 7001"},
        {"an oficio just saved", "Form5",
         noticeJustSaved("DataGrid3", "oficiosid", "XPButton16", "XPText7", "XPButton15"), "7001", "XPText7",
         "XPButton15", "select count(*) from oficios where oficiosid = %1", "el Oficio Nº 7001"},
        {"a cédula picked", "Form5", pickRow("DataGrid1", "cedulaid", 31), "31", "XPText1", "XPButton13",
         "select count(*) from cedula where cedulaid = %1", "la cedula Nº 31"},
        {"a client's case file", "Form2",
         [](QWidget& w) {
             typeInto(w, "XPText14", QStringLiteral("111")); // "Busqueda por Cuenta"
             clickRowWith(w, "DataGrid2", "inscrip", QStringLiteral("111"));
             press(w, "XPButton10"); // "Carpeta del Cliente"
             clickRowWith(w, "DataGrid1", "numexpediente", 10);
         },
         "10", "Text9", "XPButton6", "select count(*) from expediente where numexpediente = %1",
         "el expediente Nº 10 \"Pérez c/ Fisco\""},
    };
    return cases;
}

} // namespace

// A save that gives a stored row another number asks first, naming both numbers, with "No" ready:
// Enter pressed out of habit after typing the next notice over the one just saved keeps it; "Sí"
// changes the stored row, as a save after a save does.
TEST(WindowRules, AChangeOfAStoredRowsNumberNamesBothNumbersAndAsksWithNoReady) {
    for (const RenumberCase& c : renumberCases()) {
        SCOPED_TRACE(c.name);
        Firm firm;
        QWidget* w = open(c.design);
        ASSERT_TRUE(w);
        c.showStored(*w);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const auto numbered = [&](const char* number) {
            return firm.count(QString::fromLatin1(c.rowsNumbered).arg(QLatin1String(number)));
        };
        ASSERT_EQ(numbered(c.from), 1) << TestFirm::shownTexts().join(" / ").toStdString();

        typeInto(*w, c.numberBox, QStringLiteral("7002"));
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({}); // Enter: the default button
        press(*w, c.save);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << TestFirm::shownTexts().join(" / ").toStdString();
        const host::ShownMessage question = host::MessageBoxes::shown().first();
        EXPECT_EQ(question.text,
                  QStringLiteral("Esta por modificar %1: su número pasa de %2 a 7002.¿Continua?")
                      .arg(QString::fromUtf8(c.named), QLatin1String(c.from)));
        EXPECT_EQ(question.style & 0xF, host::vbYesNo);
        EXPECT_EQ(question.style & 0xF00, host::vbDefaultButton2) << "\"No\" is not the default";
        EXPECT_EQ(numbered(c.from), 1) << "written over without a \"Sí\"";
        EXPECT_EQ(numbered("7002"), 0);

        // The number left as it is: the question names the row once, still with "No" ready.
        typeInto(*w, c.numberBox, QString::fromLatin1(c.from));
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({});
        press(*w, c.save);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_EQ(host::MessageBoxes::shown().first().text,
                  QStringLiteral("Esta por modificar %1.¿Continua?").arg(QString::fromUtf8(c.named)));
        EXPECT_EQ(host::MessageBoxes::shown().first().style & 0xF00, host::vbDefaultButton2);

        // "Sí": the stored row takes the new number.
        typeInto(*w, c.numberBox, QStringLiteral("7002"));
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(*w, c.save);
        EXPECT_EQ(numbered(c.from), 0);
        EXPECT_EQ(numbered("7002"), 1);
    }
}

namespace {

// ---------------------------------------------------------------- deletes

struct DeleteCase {
    const char* name;
    const char* design;
    std::function<void(QWidget&)> pick;     // the row picked, as the user picks it
    std::function<void(QWidget&)> doDelete; // the delete asked for
    const char* named;                      // what the question names
    const char* rowsLeft;                   // counts the picked row: 1 before, 0 once deleted
    std::function<int(QWidget&)> picked;    // how many rows the window's list shows picked
    std::vector<const char*> boxes;         // the boxes that showed the row
};

std::function<void(QWidget&)> pressing(const char* button) {
    return [button](QWidget& w) { press(w, button); };
}

std::function<int(QWidget&)> highlightedIn(const char* gridName) {
    return [gridName](QWidget& w) { return app::testing::highlightedRows(grid(w, gridName)); };
}

// The agenda's task of that text right-clicked in its list, and a choice of its menu.
void chooseForTask(QWidget& w, const QString& task, const QString& item) {
    auto* list = w.findChild<QTreeView*>(QStringLiteral("ListView1"));
    ASSERT_TRUE(list);
    int row = -1;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, 1).data().toString() == task) row = r;
    ASSERT_GE(row, 0) << qPrintable(task);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                      list->visualRect(list->model()->index(row, 1)).center());
    QMenu* menu = w.findChild<QMenu*>(QStringLiteral("MenuPopUP"));
    ASSERT_TRUE(menu && QTest::qWaitFor([menu] { return menu->isVisible(); }, testtime::kServerTime));
    for (QAction* a : menu->actions())
        if (a->text() == item) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, testtime::kServerTime));
}

// Two tasks placed on the agenda's note pad; the first is loaded back onto the pad to be changed.
void placeTwoTasksAndEditTheFirst(QWidget& w) {
    for (const char* task : {"Llamar al perito", "Pagar tasa"}) {
        typeInto(w, "Text1", QString::fromLatin1(task));
        press(w, "ButtonColocar");
    }
    chooseForTask(w, QStringLiteral("Llamar al perito"), QStringLiteral("Editar"));
}

const std::vector<DeleteCase>& deleteCases() {
    static const std::vector<DeleteCase> cases = {
        {"a court",
         "Form6",
         pickRow("DataGrid1", "juzgado", QStringLiteral("Juzgado B"), "XPButton2"),
         pressing("XPButton7"),
         "Juzgado B",
         "select count(*) from jusgado where juzgado = 'Juzgado B'",
         highlightedIn("DataGrid1"),
         {"Text9"}},
        {"a department without courts",
         "Form6",
         pickRow("DataGrid2", "departamento", QStringLiteral("Junín"), "XPButton2"),
         pressing("XPButton8"),
         "Junín",
         "select count(*) from deptojudi where departamento = 'Junín'",
         highlightedIn("DataGrid2"),
         {"Text2"}},
        {"a user",
         "Form6",
         pickRow("DataGrid5", "nombre", QStringLiteral("ana"), "XPButton33"),
         pressing("XPButton31"),
         "ana",
         "select count(*) from usuario where nombre = 'ana'",
         highlightedIn("DataGrid5"),
         {"xpCheckBox3"}},
        {"an agenda's task",
         "Form99",
         placeTwoTasksAndEditTheFirst,
         [](QWidget& w) { chooseForTask(w, QStringLiteral("Llamar al perito"), QStringLiteral("Eliminar")); },
         "Llamar al perito",
         "select count(*) from agenda where Nota = 'Llamar al perito'",
         [](QWidget& w) {
             auto* list = w.findChild<QTreeView*>(QStringLiteral("ListView1"));
             return list ? int(list->selectionModel()->selectedRows().size()) : -1;
         },
         {"Text1"}},
        {"a client",
         "Form2",
         [](QWidget& w) {
             typeInto(w, "XPText14", QStringLiteral("111")); // "Busqueda por Cuenta"
             clickRowWith(w, "DataGrid2", "inscrip", QStringLiteral("111"));
         },
         pressing("XPButton8"),
         "PÉREZ ANA",
         "select count(*) from clientes where inscrip = '111'",
         highlightedIn("DataGrid2"),
         {"XPText1", "XPText5"}},
        {"a client's debt",
         "Form3",
         pickRow("DataGrid1", "emision", 1),
         pressing("XPButton2"),
         "Honorarios 1",
         "select count(*) from cuentacorr where emision = 1",
         highlightedIn("DataGrid1"),
         {}},
        {"a debtor's debt",
         "Form11",
         pickRow("DataGrid1", "emision", 1),
         pressing("XPButton2"),
         "Honorarios 1",
         "select count(*) from deudacuentacorriente where emision = 1",
         highlightedIn("DataGrid1"),
         {}},
        {"a purchase",
         "Form4",
         pickRow("DataGrid1", "detalle", QStringLiteral("Resmas")),
         pressing("XPButton2"),
         "Resmas",
         "select count(*) from gastos where detalle = 'Resmas'",
         highlightedIn("DataGrid1"),
         {}},
        {"a client's partial payment",
         "Form9",
         [](QWidget& w) {
             clickRowWith(w, "DataGrid1", "emision", 1);
             clickRowWith(w, "DataGrid2", "monto", 100);
         },
         pressing("XPButton1"),
         "100,00",
         "select count(*) from pagosparcial where libro = 'C' and monto = 100",
         highlightedIn("DataGrid2"),
         {}},
        {"a debtor's partial payment",
         "Form12",
         [](QWidget& w) {
             clickRowWith(w, "DataGrid1", "emision", 1);
             clickRowWith(w, "DataGrid2", "monto", 100);
         },
         pressing("XPButton1"),
         "100,00",
         "select count(*) from pagosparcial where libro = 'D' and monto = 100",
         highlightedIn("DataGrid2"),
         {}},
        {"a debtor",
         "Form10",
         pickRow("DataGrid2", "apellido", QStringLiteral("Acosta")),
         pressing("XPButton8"),
         "Acosta",
         "select count(*) from deudaclientes where apellido = 'Acosta'",
         highlightedIn("DataGrid2"),
         {"XPText1", "XPText2"}},
    };
    return cases;
}

} // namespace

TEST(WindowRules, EveryDeleteNamesItsRowAsksWithNoReadyAndThenNoRowIsPicked) {
    for (const DeleteCase& c : deleteCases()) {
        SCOPED_TRACE(c.name);
        Firm firm;
        QWidget* w = open(c.design);
        ASSERT_TRUE(w);
        c.pick(*w);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(firm.count(QString::fromUtf8(c.rowsLeft)), 1);

        // Enter on the question, as out of habit: its default button keeps the row.
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({});
        c.doDelete(*w);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << TestFirm::shownTexts().join(" / ").toStdString();
        const host::ShownMessage question = shownmessages::at(0);
        EXPECT_TRUE(question.text.contains(QString::fromUtf8(c.named))) << question.text.toStdString();
        EXPECT_EQ(question.style & 0xF, host::vbYesNo) << question.text.toStdString();
        EXPECT_EQ(question.style & 0xF00, host::vbDefaultButton2) << "\"No\" is not the default";
        EXPECT_EQ(firm.count(QString::fromUtf8(c.rowsLeft)), 1) << "deleted without a \"Sí\"";

        // "Sí": the row goes, and nothing stands picked in its place.
        host::MessageBoxes::scriptAnswers({host::vbYes});
        c.doDelete(*w);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_EQ(firm.count(QString::fromUtf8(c.rowsLeft)), 0)
            << TestFirm::shownTexts().join(" / ").toStdString();
        EXPECT_EQ(c.picked(*w), 0) << "a row stands picked after the delete";
        for (const char* box : c.boxes)
            EXPECT_TRUE(showsNothing(*w, box)) << box << " still shows the deleted row";
    }
}

// The lists of every window of the registry open with no row picked, however many rows they list:
// a row picked is one the user clicked. The control panel's three panels are opened each in turn.
TEST(WindowRules, EveryWindowsListsOpenWithNoRowPicked) {
    Firm firm;
    const QStringList windows = app::Modules::windowNames();
    ASSERT_TRUE(windows.contains(QStringLiteral("Form6")));
    int lists = 0;
    for (const QString& design : windows) {
        SCOPED_TRACE(design.toStdString());
        QWidget* w = open(design.toLatin1().constData());
        ASSERT_TRUE(w);
        const QStringList panels =
            design == QLatin1String("Form6")
                ? QStringList{QStringLiteral("XPButton2"), QStringLiteral("XPButton33")}
                : QStringList{QString()};
        for (const QString& panel : panels) {
            if (!panel.isEmpty()) press(*w, panel.toLatin1().constData());
            for (widgets::DataGrid* g : w->findChildren<widgets::DataGrid*>()) {
                if (!g->isVisible() || !g->model() || g->model()->rowCount() < 2) continue;
                ++lists;
                EXPECT_EQ(app::testing::highlightedRows(g), 0) << qPrintable(g->objectName());
            }
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The firm's two rows of each kind reached the lists of the ledgers, payments, debtors, purchases,
    // case folder and control panel: the check above ran over them.
    EXPECT_GE(lists, 10);
}

// A date pasted with the line break it was copied with ("22/12/2026" and Enter, from a letter) into
// every date box of every window of the registry, over the date it showed: each shows the date pasted
// and holds it, what a save reads.
TEST(WindowRules, EveryDateBoxHoldsTheDatePastedWithItsLineBreak) {
    Firm firm;
    int boxes = 0;
    for (const QString& design : app::Modules::windowNames()) {
        SCOPED_TRACE(design.toStdString());
        QWidget* w = open(design.toLatin1().constData());
        ASSERT_TRUE(w);
        const QStringList panels = design == QLatin1String("Form6") ? QStringList{QStringLiteral("XPButton2")}
                                                                    : QStringList{QString()};
        for (const QString& panel : panels) {
            if (!panel.isEmpty()) press(*w, panel.toLatin1().constData());
            for (widgets::DatePicker* box : w->findChildren<widgets::DatePicker*>()) {
                if (!box->isVisible() || !box->isEnabled() || box->isReadOnly()) continue;
                SCOPED_TRACE(box->objectName().toStdString());
                ++boxes;
                box->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QApplication::clipboard()->setText(QStringLiteral("22/12/2026\r\n"));
                QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
                EXPECT_EQ(box->text().toStdString(), "22/12/2026");
                EXPECT_EQ(box->value(), QDate(2026, 12, 22));
            }
        }
        host::MessageBoxes::clearShown();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The cédulas' return date, Compras' date, the clients' birth date, the case files' dates …
    EXPECT_GE(boxes, 5);
}

// A date or hour no calendar has, typed into every date and time box of every window of the
// registry (with its panels in), then Tab, and letters typed where the control panel wants days:
// the note that refuses it stands inside its window, over none of the window's boxes, lists,
// buttons and labels. The refusals at a save are held to the same by the table of sums above.
TEST(WindowRules, EveryRefusalNoteStandsInItsWindowOverNoneOfItsControls) {
    Firm firm;
    const std::map<QString, std::vector<std::function<void(QWidget&)>>> panels = {
        {QStringLiteral("Form3"),
         {[](QWidget& w) { press(w, "XPButton16"); }, [](QWidget& w) { press(w, "XPButton10"); }}},
        {QStringLiteral("Form11"),
         {[](QWidget& w) { press(w, "XPButton16"); }, [](QWidget& w) { press(w, "XPButton10"); }}},
        {QStringLiteral("Form5"),
         {newNotice("DataGrid1", "cedulaid", "XPButton17"),
          newNotice("DataGrid2", "mandamientosid", "XPButton18"),
          newNotice("DataGrid3", "oficiosid", "XPButton16")}},
        {QStringLiteral("Form6"), {[](QWidget& w) { press(w, "XPButton2"); }}},
        {QStringLiteral("Form2"), {caseFilePicked()}},
    };
    int boxes = 0;
    for (const QString& design : app::Modules::windowNames()) {
        SCOPED_TRACE(design.toStdString());
        std::vector<std::function<void(QWidget&)>> ways = {[](QWidget&) {}};
        if (const auto more = panels.find(design); more != panels.end())
            ways.insert(ways.end(), more->second.begin(), more->second.end());
        for (const auto& wayIn : ways) {
            QWidget* w = open(design.toLatin1().constData());
            ASSERT_TRUE(w);
            wayIn(*w);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            for (widgets::FieldBox* box : w->findChildren<widgets::FieldBox*>()) {
                if (!box->isVisible() || !box->isEnabled() || box->isReadOnly()) continue;
                SCOPED_TRACE(box->objectName().toStdString());
                ++boxes;
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(box, qobject_cast<widgets::DatePicker*>(box) ? QStringLiteral("31/02/2026")
                                                                              : QStringLiteral("25:70"));
                QTest::keyClick(box, Qt::Key_Tab);
                expectNoteHidesNothing(box);
                QTest::keyClick(box, Qt::Key_Escape);
            }
            host::MessageBoxes::clearShown();
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Compras' date, the ledgers' dates and their calculators', the notices' three dates, the
    // agenda's hour …
    EXPECT_GE(boxes, 20);

    // A box that refuses what is typed as it is typed: the control panel's days of notice.
    QWidget* w = open("Form6");
    ASSERT_TRUE(w);
    press(*w, "XPButton1"); // the firm's data
    typeInto(*w, "Text1", QStringLiteral("x"));
    expectNoteHidesNothing(w->findChild<QWidget*>(QStringLiteral("Text1")));
    host::MessageBoxes::clearShown();
    w->close();
}

// The same refusal in every date and time box of every window of the registry, the window made
// narrower and lower (as a small screen leaves it) until it scrolls with its vertical scroll bar just
// right of the box: the note beside the box leaves the scroll bar in sight, as it leaves the
// window's boxes, lists, buttons and labels.
TEST(WindowRules, ARefusalNoteBesideAScrollBarLeavesTheBarInSight) {
    Firm firm;
    int besideABar = 0;
    for (const QString& design : app::Modules::windowNames()) {
        SCOPED_TRACE(design.toStdString());
        QWidget* w = open(design.toLatin1().constData());
        ASSERT_TRUE(w);
        const QSize full = w->size();
        const int thickness = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
        constexpr int kLower = 120;
        // The window's vertical scroll bar where it stands level with the box, at most a few pixels
        // right of it; null when there is none there.
        const auto barBeside = [w](const QWidget* box) -> const QScrollBar* {
            const QRect at(box->mapTo(w, QPoint(0, 0)), box->size());
            if (!box->isVisible() || !w->rect().contains(at)) return nullptr;
            for (const QScrollBar* bar : w->findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
                const QRect b = bar->geometry();
                if (bar->isVisible() && bar->orientation() == Qt::Vertical && b.left() > at.right() &&
                    b.left() - at.right() <= 8 && b.top() <= at.top() && b.bottom() >= at.bottom())
                    return bar;
            }
            return nullptr;
        };
        for (widgets::FieldBox* box : w->findChildren<widgets::FieldBox*>()) {
            w->resize(full);
            QCoreApplication::processEvents();
            if (!box->isVisible() || !box->isEnabled() || box->isReadOnly()) continue;
            // As narrow as the box's right edge and a scroll bar allow, and lower by a band that
            // makes it scroll: there is room for the note in the window, beside the bar.
            const QRect at(box->mapTo(w, QPoint(0, 0)), box->size());
            w->resize(at.right() + 1 + 4 + thickness, full.height() - kLower);
            QCoreApplication::processEvents();
            if (!barBeside(box)) continue;
            SCOPED_TRACE(box->objectName().toStdString());
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, qobject_cast<widgets::DatePicker*>(box) ? QStringLiteral("31/02/2026")
                                                                          : QStringLiteral("25:70"));
            QTest::keyClick(box, Qt::Key_Tab);
            // The Tab may have scrolled the window to the next box: the bar is held beside the box
            // as the note stands.
            if (barBeside(box)) ++besideABar;
            expectNoteHidesNothing(box);
            QTest::keyClick(box, Qt::Key_Escape);
            host::MessageBoxes::clearShown();
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Compras' date, the notices' dates, the agenda's dates …
    EXPECT_GE(besideABar, 5) << "refusals whose note stood beside a scroll bar";
}

namespace {

// The names a list box offers.
QStringList offeredBy(const widgets::DataCombo& box) {
    QStringList names;
    for (int row = 0; row < box.count(); ++row)
        names << box.itemText(row);
    return names;
}

} // namespace

// Every box that offers one of the firm's lists (the courts, the departments) offers what the file
// holds now as the user comes to it: another copy renames the court or department after the window
// read its list, and the box, given the focus, opened, or typed into while it had the focus, offers
// the new name and not the old.
TEST(WindowRules, EveryListBoxOffersTheNamesAnotherCopyGaveSinceItsListWasRead) {
    Firm firm;
    const QString database = firm.dir.filePath(QStringLiteral("quarnel.db"));
    // The names each list holds now, renamed on by copy B.
    QString court = QStringLiteral("Juzgado A");
    QString department = QStringLiteral("Azul");
    int renames = 0;
    int boxes = 0;
    for (const QString& design : app::Modules::windowNames()) {
        SCOPED_TRACE(design.toStdString());
        QWidget* w = open(design.toLatin1().constData());
        ASSERT_TRUE(w);
        for (widgets::DataCombo* box : w->findChildren<widgets::DataCombo*>()) {
            if (!box->listModel()) continue;
            // The panel the box stands on, brought up as its button brings it (the notice panels, the
            // court round).
            for (QWidget* panel = box; panel && panel != w; panel = panel->parentWidget())
                if (!panel->isVisibleTo(w)) panel->show();
            // A panel that shows no row takes typing once a row is begun there: its "Nuevo" pressed.
            if (!box->isEnabled())
                for (const app::RecordPanel& record : app::recordPanelsOf(w->objectName())) {
                    auto* begin =
                        record.next.isEmpty() ? nullptr : w->findChild<qkxp::XPButton*>(record.next);
                    bool holds = false;
                    for (const QString& name : record.boxes)
                        if (QWidget* holder = w->findChild<QWidget*>(name))
                            holds = holds || holder == box || holder->isAncestorOf(box);
                    if (holds && begin && begin->isVisible())
                        QTest::mouseClick(begin, Qt::LeftButton, {}, begin->rect().center());
                }
            if (!box->isVisible() || !box->isEnabled()) continue;
            SCOPED_TRACE(box->objectName().toStdString());
            const bool courts =
                box->listModel()->listField().compare(QStringLiteral("juzgado"), Qt::CaseInsensitive) == 0;
            ASSERT_TRUE(courts || box->listModel()->listField().compare(QStringLiteral("departamento"),
                                                                        Qt::CaseInsensitive) == 0)
                << "a list box of another list: " << box->listModel()->listField().toStdString();
            ++boxes;
            for (const char* way : {"the focus", "its list opened", "a key typed"}) {
                SCOPED_TRACE(way);
                const bool typed = qstrcmp(way, "a key typed") == 0;
                // The box is left before the rename (the focus elsewhere), or held while it comes.
                if (typed)
                    box->lineEdit()->setFocus(Qt::OtherFocusReason);
                else {
                    box->lineEdit()->clearFocus();
                    box->clearFocus();
                }
                QString& name = courts ? court : department;
                const QString renamed =
                    QStringLiteral("%1 %2").arg(courts ? "Juzgado" : "Depto").arg(++renames);
                {
                    data::DataEnvironment b;
                    ASSERT_TRUE(b.open(database).ok());
                    ASSERT_TRUE(
                        b.execute(courts ? QStringLiteral("update jusgado set juzgado = ? where juzgado = ?")
                                         : QStringLiteral("update deptojudi set departamento = ? where "
                                                          "departamento = ?"),
                                  {renamed, name})
                            .ok());
                }
                const QString old = std::exchange(name, renamed);
                if (qstrcmp(way, "the focus") == 0) {
                    box->lineEdit()->setFocus(Qt::OtherFocusReason);
                    ASSERT_TRUE(QTest::qWaitFor([box] { return box->lineEdit()->hasFocus(); }));
                } else if (qstrcmp(way, "its list opened") == 0) {
                    box->showPopup();
                } else {
                    QTest::keyClick(box->lineEdit(), Qt::Key_End);
                }
                const QStringList names = offeredBy(*box);
                box->hidePopup();
                EXPECT_TRUE(names.contains(renamed)) << names.join('|').toStdString();
                EXPECT_FALSE(names.contains(old)) << names.join('|').toStdString();
            }
        }
        host::MessageBoxes::clearShown();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The case folder's court boxes of the three notice panels, of its case files and of its court
    // round, and its department box.
    EXPECT_GE(boxes, 6);
}

namespace {

// A step of the firm's file refused by the file itself (a rule another program put in it), and what
// the user is told of it.
struct FailureCase {
    const char* name;
    const char* refusal; // the rule, refusing the step
    const char* design;
    std::function<void(QWidget&)> step;
    const char* told; // the one box's title
};

const std::vector<FailureCase>& failureCases() {
    static const std::vector<FailureCase> cases = {
        // The window tells it in its own words.
        {"a purchase",
         "create trigger refused before insert on gastos begin select raise(abort, 'rechazado'); end",
         "Form4",
         [](QWidget& w) {
             typeInto(w, "XPText2", QStringLiteral("Resmas"));
             typeInto(w, "XPText3", QStringLiteral("10"));
             press(w, "XPButton1");
         },
         "   Informe del Sistema"},
        // The window says nothing of it: the program does, once.
        {"a case file deleted",
         "create trigger refused before delete on expediente begin select raise(abort, "
         "'rechazado'); end",
         "Form2",
         [](QWidget& w) {
             typeInto(w, "XPText14", QStringLiteral("111"));
             clickRowWith(w, "DataGrid2", "inscrip", QStringLiteral("111"));
             press(w, "XPButton10"); // "Carpeta del Cliente"
             clickRowWith(w, "DataGrid1", "numexpediente", 10);
             host::MessageBoxes::scriptAnswers({host::vbYes});
             press(w, "XPButton16");           // "Eliminar"
             host::MessageBoxes::clearShown(); // the question
         },
         "Aviso del sistema"},
    };
    return cases;
}

} // namespace

// A step the file refuses is told once, in one box, as the program wires its failures: by the window
// that took the step, or by the program when the window says nothing.
TEST(WindowRules, AFailureOfTheFileIsToldInOneBox) {
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.name);
        Firm firm;
        app::tellDatabaseFailures(*firm.env);
        firm.exec(QString::fromLatin1(c.refusal));
        QWidget* w = open(c.design);
        ASSERT_TRUE(w);
        host::MessageBoxes::clearShown();
        c.step(*w);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // What the program tells once the step is over comes as the events that wait are handled.
        ASSERT_TRUE(
            QTest::qWaitFor([] { return !host::MessageBoxes::shown().isEmpty(); }, testtime::kServerTime));
        QCoreApplication::processEvents();
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << TestFirm::shownTexts().join(" / ").toStdString();
        EXPECT_EQ(shownmessages::at(0).title.toStdString(), std::string(c.told));
    }
}

namespace {

// ---------------------------------------------------------------- saves of a file in use

struct SaveCase {
    const char* name;
    const char* design;
    std::function<void(QWidget&)> prepare; // the row begun or picked, its boxes filled
    const char* save;
    const char* stored; // counts the rows the save adds
};

std::function<void(QWidget&)> typed(std::vector<std::pair<const char*, const char*>> boxes,
                                    std::function<void(QWidget&)> before = {}) {
    return [=](QWidget& w) {
        if (before) before(w);
        for (const auto& [box, text] : boxes)
            typeInto(w, box, QString::fromUtf8(text));
    };
}

const std::vector<SaveCase>& saveCases() {
    static const std::vector<SaveCase> cases = {
        {"a purchase", "Form4", typed({{"XPText2", "Resmas"}, {"XPText3", "10"}}), "XPButton1",
         "select count(*) from gastos"},
        {"a client's debt", "Form3", typed({{"XPText2", "Honorarios"}, {"XPText3", "500"}}), "XPButton1",
         "select count(*) from cuentacorr"},
        {"a debtor's debt", "Form11", typed({{"XPText2", "Honorarios"}, {"XPText3", "500"}}), "XPButton1",
         "select count(*) from deudacuentacorriente"},
        {"a client's partial payment", "Form9", typed({{"XPText2", "50"}}, debtPicked()), "XPButton12",
         "select count(*) from pagosparcial"},
        {"a debtor's partial payment", "Form12", typed({{"XPText2", "50"}}, debtPicked()), "XPButton12",
         "select count(*) from pagosparcial"},
        {"a cédula", "Form5", typed({{"XPText1", "77"}}, newNotice("DataGrid1", "cedulaid", "XPButton17")),
         "XPButton13", "select count(*) from cedula"},
        {"a mandamiento", "Form5",
         typed({{"XPText4", "77"}}, newNotice("DataGrid2", "mandamientosid", "XPButton18")), "XPButton14",
         "select count(*) from mandamiento"},
        {"an oficio", "Form5", typed({{"XPText7", "77"}}, newNotice("DataGrid3", "oficiosid", "XPButton16")),
         "XPButton15", "select count(*) from oficios"},
        {"an agenda's task", "Form99", typed({{"Text1", "Llamar al perito"}}), "ButtonColocar",
         "select count(*) from agenda"},
        {"a client", "Form2",
         typed({{"XPText1", "Castro"}, {"XPText20", "30111222"}}, pressing("XPButton3")), // "Nueva Cuenta"
         "XPButton4", "select count(*) from clientes"},
        {"a debtor", "Form10", typed({{"XPText1", "Castro"}}, pressing("XPButton3")), // "Nuevo Deudor"
         "XPButton4", "select count(*) from deudaclientes"},
        {"a client's case file", "Form2",
         typed({{"Text9", "12.345"}, {"Text2", "Perez c/ Fisco"}},
               [](QWidget& w) {
                   typeInto(w, "XPText14", QStringLiteral("111")); // "Busqueda por Cuenta"
                   clickRowWith(w, "DataGrid2", "inscrip", QStringLiteral("111"));
                   press(w, "XPButton10"); // "Carpeta del Cliente"
                   press(w, "XPButton11"); // "Nuevo Expediente"
                   auto* court = w.findChild<widgets::DataCombo*>(QStringLiteral("DataCombo3"));
                   ASSERT_TRUE(court && court->lineEdit());
                   QTest::mouseClick(court->lineEdit(), Qt::LeftButton);
                   QTest::keyClicks(court->lineEdit(), QStringLiteral("Juzgado A"));
               }),
         "XPButton6", "select count(*) from expediente"},
        {"a department", "Form6",
         typed({{"Text2", "Bahia Blanca"}},
               [](QWidget& w) {
                   press(w, "XPButton2");
                   press(w, "XPButton10"); // "Nuevo Departamento"
               }),
         "XPButton9", "select count(*) from deptojudi"},
        {"a user", "Form6",
         typed({{"XPText25", "marta"}},
               [](QWidget& w) {
                   press(w, "XPButton33");
                   press(w, "XPButton35"); // "Nuevo Usuario"
               }),
         "XPButton34", "select count(*) from usuario"},
        {"a court", "Form6",
         typed({{"Text9", "Laboral 2"}},
               [](QWidget& w) {
                   press(w, "XPButton2");
                   press(w, "XPButton6"); // "Nuevo juzgado"
               }),
         "XPButton3", "select count(*) from jusgado"},
    };
    return cases;
}

// Another program holding the file's write lock, as a long import does, until it lets go.
struct FileTaken {
    explicit FileTaken(const QString& path) {
        EXPECT_TRUE(other.open(path, data::OpenMode::ExistingOnly).ok());
        EXPECT_TRUE(other.execute(QStringLiteral("BEGIN IMMEDIATE")).ok());
    }
    void letGo() {
        if (other.inTransaction()) {
            EXPECT_TRUE(other.execute(QStringLiteral("ROLLBACK")).ok());
        }
    }
    ~FileTaken() { letGo(); }
    data::Connection other;
};

int toldInUse() {
    int told = 0;
    for (const QString& text : TestFirm::shownTexts())
        if (data::toldFileInUse(text)) ++told;
    return told;
}

} // namespace

TEST(WindowRules, ASaveThatFindsTheFileInUseSaysSoAndStoresOnceWhenTriedAgain) {
    data::Connection::setBusyTimeoutMs(200);
    const auto restore = qScopeGuard([] { data::Connection::setBusyTimeoutMs(5000); });
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        Firm firm;
        app::tellDatabaseFailures(*firm.env);
        QWidget* w = open(c.design);
        ASSERT_TRUE(w);
        c.prepare(*w);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const QString stored = QString::fromUtf8(c.stored);
        const int before = firm.count(stored);

        // The save, while another program holds the file: one box says the file is in use.
        auto taken = std::make_unique<FileTaken>(firm.dir.filePath(QStringLiteral("quarnel.db")));
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(*w, c.save);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_TRUE(QTest::qWaitFor([] { return toldInUse() > 0; }, 2000))
            << "told: " << TestFirm::shownTexts().join(" / ").toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(toldInUse(), 1) << TestFirm::shownTexts().join(" / ").toStdString();
        taken.reset();
        EXPECT_EQ(firm.count(stored), before);

        // Once the file is free the user presses the save again: the row is stored once.
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(*w, c.save);
        QCoreApplication::processEvents();
        EXPECT_EQ(toldInUse(), 0) << TestFirm::shownTexts().join(" / ").toStdString();
        EXPECT_EQ(firm.count(stored), before + 1) << TestFirm::shownTexts().join(" / ").toStdString();
    }
}

// Every save of the program's windows, once another workstation took the firm from this copy (its
// claim in the data folder replaced, as a start elsewhere lets a holder gone for good go): the user
// reads, in one box, that another computer took the folder and that the save was not made, and
// nothing is stored.
TEST(WindowRules, ASaveAfterAnotherWorkstationTookTheFirmSaysSoAndStoresNothing) {
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        Firm firm;
        ASSERT_FALSE(app::takeTheFirm(firm.dir.path(), false).has_value());
        const auto letGo = qScopeGuard([] { app::letGoOfTheFirm(); });
        app::tellDatabaseFailures(*firm.env);
        QWidget* w = open(c.design);
        ASSERT_TRUE(w);
        c.prepare(*w);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const QString stored = QString::fromUtf8(c.stored);
        const int before = firm.count(stored);

        // Another computer's claim put in place of this copy's, in one step.
        const QString claim = firm.dir.filePath(QStringLiteral("torvane.puesto"));
        {
            QFile other(claim + QStringLiteral(".otro"));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("equipo=escritorio-2\nusuario=dra.gomez\nmaquina=otra-maquina\nmarca=otra\nfin\n");
        }
        ASSERT_TRUE(::rename(QFile::encodeName(claim + QStringLiteral(".otro")).constData(),
                             QFile::encodeName(claim).constData()) == 0);
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(*w, c.save);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_TRUE(
            QTest::qWaitFor([] { return !host::MessageBoxes::shown().isEmpty(); }, testtime::kServerTime));
        QCoreApplication::processEvents();
        int told = 0;
        for (const QString& text : TestFirm::shownTexts())
            if (text.contains(QStringLiteral("«escritorio-2»")) &&
                text.contains(QStringLiteral("ya no guarda nada")))
                ++told;
        EXPECT_EQ(told, 1) << "the user was not told, once, that another computer took the folder: "
                           << TestFirm::shownTexts().join(" / ").toStdString();
        EXPECT_EQ(firm.count(stored), before) << "stored after another workstation took the firm";
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every question the program can ask, as the question service lists them (each declared where it
// is asked): the answer it has ready loses nothing of the user's, so that a question whose "Sí"
// drops typing, deletes or writes over a row or a file has "No" or "Cancelar" ready; and asked, the
// box stands on that answer. No box of more than one button is shown but through the service: no
// source of the program names such a box otherwise.
TEST(WindowRules, EveryQuestionHasAnAnswerThatLosesNothingReady) {
    TestFirm firm;
    // The start's question comes with the routine that asks it, from a library of its own: the
    // routine run (it takes the test's folder, and lets it go), the question is in the program.
    EXPECT_FALSE(app::takeTheFirm(firm.dir.path(), false).has_value());
    app::letGoOfTheFirm();
    const QList<const host::Question*> questions = host::Question::all();
    // The windows' deletes, renames, stores again, typing left, the long texts, the editor's, the
    // exit's: a list that lost its declarations is no list.
    EXPECT_GE(questions.size(), 20);
    QStringList names;
    for (const host::Question* q : questions) {
        SCOPED_TRACE(q->name().toStdString());
        EXPECT_FALSE(names.contains(q->name())) << "two questions of one name";
        names << q->name();
        ASSERT_TRUE(q->answers().contains(q->ready()));
        EXPECT_TRUE(q->loses(q->ready()) == host::Loses::Nothing)
            << "its ready answer loses what the user has";
        bool keeps = false;
        for (const host::MsgResult a : q->answers())
            keeps = keeps || q->loses(a) == host::Loses::Nothing;
        EXPECT_TRUE(keeps);
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({});
        EXPECT_EQ(q->ask(QStringLiteral("¿Continua?")), q->ready()) << "Enter takes another answer";
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_EQ(host::MessageBoxes::shown().first().question, q->name());
        EXPECT_EQ(host::MessageBoxes::shown().first().style & 7, int(q->buttons()));
    }
    // The sources: a box of several buttons named anywhere but in the service is a question the
    // list does not hold, and so is a question declared in a library this program did not load.
    const QRegularExpression severalButtons(
        QStringLiteral("\\bvb(YesNo|OKCancel|YesNoCancel|RetryCancel|AbortRetryIgnore)\\b|QMessageBox::"));
    const QRegularExpression declared(
        QStringLiteral("\\bQuestion\\s+k\\w+\\s*\\{\\s*((?:\"[^\"]*\"\\s*)+),"));
    QStringList outside, unlisted;
    int declarations = 0;
    for (const char* folder :
         {"app", "editor", "platform", "xpcontrols", "uicontrols", "menus", "toolbar", "imaging"}) {
        QDirIterator it(QStringLiteral(TORVANE_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QStringLiteral("/tests/")) || path.contains(QStringLiteral("/gallery/")) ||
                path.contains(QStringLiteral("/bench/")) || path.contains(QStringLiteral("/testsupport/")))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString source = QString::fromUtf8(file.readAll());
            for (QRegularExpressionMatchIterator m = declared.globalMatch(source); m.hasNext();) {
                // The name, as adjacent literals make it one.
                const QString name = m.next()
                                         .captured(1)
                                         .remove(QRegularExpression(QStringLiteral("\"\\s*\"")))
                                         .trimmed()
                                         .chopped(1)
                                         .mid(1);
                ++declarations;
                if (!names.contains(name)) unlisted << name;
            }
            if (path.endsWith(QStringLiteral("platform/host/Services.cpp")) ||
                path.endsWith(QStringLiteral("platform/host/Services.h")))
                continue;
            if (source.contains(severalButtons))
                outside << path.mid(QStringLiteral(TORVANE_SOURCE_DIR).size() + 1);
        }
    }
    EXPECT_TRUE(outside.isEmpty()) << "boxes of several buttons outside the question service: "
                                   << outside.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(declarations, questions.size());
    EXPECT_TRUE(unlisted.isEmpty()) << "questions the service does not list: "
                                    << unlisted.join(QStringLiteral(", ")).toStdString();
}

// Every question the program declares, and a message of every kind, shown as the user sees it with
// a value another program or file may hold (a court's name with markup in it, a holder's name in the
// claim, a recent document's path): the box shows the characters as they are, and the picture the
// markup names is never read to draw it.
TEST(WindowRules, EveryQuestionAndMessageShowsTheValuesItIsGivenAsText) {
    TestFirm firm;
    EXPECT_FALSE(app::takeTheFirm(firm.dir.path(), false).has_value());
    markupbait::Bait bait;
    ASSERT_TRUE(bait.ready());
    const QString value = bait.text();
    const QString text =
        QStringLiteral("Esta por eliminar el juzgado \"%1\" y todo lo que depende de él.").arg(value);
    const markupbait::BoxLooker boxes(value);
    host::MessageBoxes::setScripted(false);
    const auto scripted = qScopeGuard([] { host::MessageBoxes::setScripted(true); });
    int shown = 0;
    const auto expectAsText = [&](const QString& what) {
        EXPECT_EQ(boxes.looked(), ++shown) << what.toStdString() << ": no box came up";
        EXPECT_FALSE(bait.pictureRead()) << what.toStdString()
                                         << ": the picture its text names was read to draw it, the text "
                                            "taken for markup";
    };
    const QList<const host::Question*> questions = host::Question::all();
    ASSERT_FALSE(questions.isEmpty());
    for (const host::Question* q : questions) {
        SCOPED_TRACE(q->name().toStdString());
        const testtime::ModalGuard guard;
        (void)q->ask(text, value);
        expectAsText(q->name());
    }
    for (const int icon : {0, int(host::vbCritical), int(host::vbQuestion), int(host::vbExclamation),
                           int(host::vbInformation)}) {
        SCOPED_TRACE(icon);
        const testtime::ModalGuard guard;
        (void)host::MessageBoxes::show(text, host::vbOKOnly | icon, value);
        expectAsText(QStringLiteral("a message"));
    }
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
