// What a save does to the rows a window has stored, for every record panel of every window of the
// module registry (Modules::windowNames()), so that a window added later is held to the same rules
// or fails here for want of its case:
// - a save that would give a stored row another number or name asks first, naming the row as
//   stored and the values typed, with "No" ready; "No" keeps the row and the typing;
// - after a store the keys stand where the next entry starts (a "Nuevo" button, or the first box
//   with what it holds selected); Enter pressed again stores nothing more, and the same row keyed
//   again is asked about, "No" ready;
// - a pick in a list, a search typed, or a "Nuevo" button never drops what the user typed into a
//   record panel without the question the window's exit asks.
// Each through the real controls: clicks, keys typed into the boxes, rows read back from the file.

#include "ProgramWindows.h"

#include "../../testsupport/UserHand.h"
#include "XPButton.h"
#include "XPText.h"
#include "agenda/AgendaWindow.h"
#include "forms/ChangeQuestions.h"
#include "forms/DesignedWindow.h"
#include "forms/TypingWatch.h"
#include "host/Services.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTreeView>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

using app::testing::fromRegistry;
using app::testing::ProgramFirm;
using app::testing::TestFirm;

namespace {

const QDate kToday(2026, 3, 10);

struct Firm : ProgramFirm {
    Firm() { host::Clock::set(QDateTime(kToday, QTime(10, 0))); }
};

// A box and what the user puts in it: typed, or (a list box) picked from its list.
struct Entry {
    const char* box;
    QString text;
};

// What a box shows.
QString textOf(const QWidget* box) {
    if (const auto* themed = qobject_cast<const qkxp::XPText*>(box)) return themed->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(box)) return combo->currentText();
    if (const auto* line = qobject_cast<const QLineEdit*>(box)) return line->text();
    if (const auto* lines = qobject_cast<const QPlainTextEdit*>(box)) return lines->toPlainText();
    return {};
}

void put(QWidget& w, const Entry& e) {
    if (auto* combo = w.findChild<widgets::DataCombo*>(QString::fromLatin1(e.box))) {
        app::testing::pickFromList(combo, e.text);
        return;
    }
    app::testing::typeInto(w, e.box, e.text);
}

void clickRowShowing(QWidget& w, const char* grid, const QString& text) {
    auto* g = w.findChild<widgets::DataGrid*>(QString::fromLatin1(grid));
    ASSERT_TRUE(g && g->model()) << grid;
    for (int row = 0; row < g->model()->rowCount(); ++row)
        for (int column = 0; column < g->model()->columnCount(); ++column)
            if (g->model()->index(row, column).data().toString() == text) {
                app::testing::clickRow(g, row);
                return;
            }
    FAIL() << grid << " lists no " << text.toStdString();
}

using app::testing::clickRow;

using app::testing::press;

// The agenda's task list, right-clicked on its first task, and "Editar" of the menu it opens.
void editFirstTask(QWidget& w) {
    auto* list = w.findChild<QTreeView*>(QStringLiteral("ListView1"));
    ASSERT_TRUE(list && list->model() && list->model()->rowCount() > 0);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row.center());
    auto* menu = w.findChild<QMenu*>(QStringLiteral("MenuPopUP"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    QAction* edit = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Editar")) edit = a;
    ASSERT_TRUE(edit);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(edit).center());
}

// A record panel of a window of the registry, used as its user uses it.
struct PanelCase {
    const char* design;
    int panel;
    std::function<void(Firm&)> prepare; // rows and the program's context before the window opens
    // A new entry: the panel brought to it, what the user keys, and its save.
    std::function<void(QWidget&)> start;
    std::vector<Entry> entry;
    const char* save;
    QString storeSql; // what the save stored, read back; `stored` once the entry is stored
    QString stored;
    QString countSql;      // the rows of the panel's table
    const char* nextFocus; // where the keys stand once the entry is stored
    bool repeatAsks;       // the entry keyed again as stored is asked about (it would be a second row)
    // A stored row picked, and its number or name typed over; none for a panel whose save only
    // ever adds rows.
    std::function<void(QWidget&)> pickStored = {};
    std::vector<Entry> rename = {};
    QString storedSql = {}; // the picked row's number and name, as stored
    bool renames = true;    // "Sí" stores what was typed (a user picked keeps its name)
};

void cedulaCase(Firm& f) {
    f.exec(QStringLiteral("insert into jusgado (juzgado) values ('Juzgado 1')"));
    f.exec(QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, jusgado) "
                          "values ('PEÑA ANA', 'Peña c/ Gómez', 1234, 7, 'Juzgado 1')"));
    f.exec(QStringLiteral(
        "insert into cedula (cedulaid, carpetaid, expediente, jusgado, notas) values (120, 7, 1, "
        "'Juzgado 1', 'vencida')"));
    f.exec(QStringLiteral(
        "insert into mandamiento (mandamientosid, carpetaid, expediente, jusgado, notas) values "
        "(220, 7, 1, 'Juzgado 1', 'embargo')"));
    f.exec(QStringLiteral(
        "insert into oficios (oficiosid, caarpetaid, expediente, jusgado, notas) values (320, 7, "
        "1, 'Juzgado 1', 'banco')"));
    auto& c = app::context();
    c.ContextoCliente = 1;
    c.CarpetaVuelveAClientes = 1;
    c.ClienteActual = QStringLiteral("7");
    c.ExpedienteActual = 1;
    c.NumExpedienteActual = QStringLiteral("1234");
}

// A notice panel of the case folder: its grid, its number box, its "Nuevo" and its "Guardar".
PanelCase noticeCase(int panel, const char* grid, const char* number, const char* amount,
                     const char* newButton, const char* save, const char* table, const char* numberColumn) {
    const QString count = QStringLiteral("select count(*) from %1").arg(QLatin1String(table));
    return {"Form5",
            panel,
            cedulaCase,
            [grid, newButton](QWidget& w) {
                clickRow(w, grid, 0);
                press(w, newButton);
            },
            {{number, QStringLiteral("7001")}, {amount, QStringLiteral("100")}},
            save,
            count,
            QStringLiteral("2"),
            count,
            newButton,
            true,
            [grid](QWidget& w) { clickRow(w, grid, 0); },
            {{number, QStringLiteral("7002")}},
            QStringLiteral("select %1 from %2").arg(QLatin1String(numberColumn), QLatin1String(table)),
            true};
}

// A list of names of the control panel's "Juzgados" (a court, a department): `names` are the name
// stored before, the name added, the name typed over the stored one.
PanelCase namedListCase(int panel, const char* table, const char* column, const char* grid, const char* box,
                        const char* newButton, const char* save, std::array<const char*, 3> names,
                        const QString& rowsAfterAdding) {
    const QString count = QStringLiteral("select count(*) from %1").arg(QLatin1String(table));
    return {"Form6",
            panel,
            [table, column, stored = names[0]](Firm& f) {
                f.exec(QStringLiteral("insert into %1 (%2) values (?)")
                           .arg(QLatin1String(table), QLatin1String(column)),
                       {QString::fromUtf8(stored)});
            },
            [newButton](QWidget& w) {
                press(w, "XPButton2"); // "Juzgados"
                press(w, newButton);
            },
            {{box, QString::fromUtf8(names[1])}},
            save,
            count,
            rowsAfterAdding,
            count,
            newButton,
            false,
            [grid, stored = names[0]](QWidget& w) {
                press(w, "XPButton2");
                clickRowShowing(w, grid, QString::fromUtf8(stored));
            },
            {{box, QString::fromUtf8(names[2])}},
            QStringLiteral("select group_concat(%1, '|') from (select %1 from %2 order by %1)")
                .arg(QLatin1String(column), QLatin1String(table))};
}

void clientsCaseFile(Firm& f) {
    f.exec(QStringLiteral(
        "insert into clientes (inscrip, apellido, nombre, docnum) values ('111', 'PÉREZ', 'ANA', "
        "'111')"));
    f.exec(QStringLiteral("insert into jusgado (juzgado) values ('Laboral 1')"));
    f.exec(QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, jusgado) "
                          "values ('PÉREZ ANA', 'Pérez c/ Fisco', 5001, 1, 'Laboral 1')"));
}

void pickClient111(QWidget& w) {
    app::testing::typeInto(w, "XPText14", QStringLiteral("111")); // "Busqueda por Cuenta"
    clickRow(w, "DataGrid2", 0);
}

void debtCase(Firm& f, const char* table) {
    f.exec(
        QStringLiteral("insert into %1 (inscrip, anno, detalle, monto, fecha, emision, Estado) values ('5', "
                       "2026, 'Honorarios', 3000, '2026-02-05', 1, 'I')")
            .arg(QLatin1String(table)));
}

const std::vector<PanelCase>& panelCases() {
    static const std::vector<PanelCase> cases = {
        // Clientes: a client added with "Nueva Cuenta", and the next client keyed over it.
        {"Form2",
         0,
         nullptr,
         [](QWidget& w) { press(w, "XPButton3"); },
         {{"XPText1", QStringLiteral("Testa")},
          {"XPText19", QStringLiteral("DNI")},
          {"XPText2", QStringLiteral("Ana")},
          {"XPText20", QStringLiteral("30111222")}},
         "XPButton4",
         QStringLiteral("select count(*) from clientes"),
         QStringLiteral("1"),
         QStringLiteral("select count(*) from clientes"),
         "XPButton3",
         false, // another client of that number is refused
         [](QWidget& w) {
             press(w, "XPButton3");
             for (const Entry& e : std::vector<Entry>{{"XPText1", QStringLiteral("Testa")},
                                                      {"XPText19", QStringLiteral("DNI")},
                                                      {"XPText2", QStringLiteral("Ana")},
                                                      {"XPText20", QStringLiteral("30111222")}})
                 put(w, e);
             press(w, "XPButton4");
         },
         {{"XPText1", QStringLiteral("Bravo")},
          {"XPText2", QStringLiteral("Luis")},
          {"XPText20", QStringLiteral("27999888")}},
         QStringLiteral(
             "select apellido || ' ' || nombre || ' ' || inscrip || ' ' || autoinscrip from clientes")},
        // Clientes: a case file of the client.
        {"Form2",
         1,
         clientsCaseFile,
         [](QWidget& w) {
             pickClient111(w);
             press(w, "XPButton10"); // "Carpeta del Cliente"
             press(w, "XPButton11"); // "Nuevo Expediente"
         },
         {{"Text9", QStringLiteral("12.345")},
          {"DataCombo3", QStringLiteral("Laboral 1")},
          {"Text2", QStringLiteral("Perez c/ Fisco")}},
         "XPButton6",
         QStringLiteral("select count(*) from expediente"),
         QStringLiteral("2"),
         QStringLiteral("select count(*) from expediente"),
         "XPButton11",
         true,
         [](QWidget& w) {
             pickClient111(w);
             press(w, "XPButton10");
             clickRow(w, "DataGrid1", 0);
         },
         {{"Text9", QStringLiteral("5002")}},
         QStringLiteral("select numexpediente from expediente")},
        noticeCase(0, "DataGrid1", "XPText1", "XPText2", "XPButton17", "XPButton13", "cedula", "cedulaid"),
        noticeCase(1, "DataGrid2", "XPText4", "XPText5", "XPButton18", "XPButton14", "mandamiento",
                   "mandamientosid"),
        noticeCase(2, "DataGrid3", "XPText7", "XPText8", "XPButton16", "XPButton15", "oficios", "oficiosid"),
        // The ledgers: a debt.
        {"Form3",
         0,
         [](Firm&) { app::context().ClienteActual = QStringLiteral("5"); },
         nullptr,
         {{"XPText2", QStringLiteral("Honorarios")}, {"XPText3", QStringLiteral("1500")}},
         "XPButton1",
         QStringLiteral("select count(*) from cuentacorr"),
         QStringLiteral("1"),
         QStringLiteral("select count(*) from cuentacorr"),
         "XPText2",
         true},
        {"Form11",
         0,
         [](Firm&) {
             app::context().CCDeudorDesdePrincipal = 0;
             app::context().DeudorActual = 5;
         },
         nullptr,
         {{"XPText2", QStringLiteral("Honorarios")}, {"XPText3", QStringLiteral("1500")}},
         "XPButton1",
         QStringLiteral("select count(*) from deudacuentacorriente"),
         QStringLiteral("1"),
         QStringLiteral("select count(*) from deudacuentacorriente"),
         "XPText2",
         true},
        // Compras: a purchase.
        {"Form4",
         0,
         nullptr,
         nullptr,
         {{"XPText2", QStringLiteral("Resmas A4")}, {"XPText3", QStringLiteral("1500")}},
         "XPButton1",
         QStringLiteral("select count(*) from gastos"),
         QStringLiteral("1"),
         QStringLiteral("select count(*) from gastos"),
         "DTPicker1", // the purchase's date comes first
         true},
        // Pagos parciales: a payment of the debt picked.
        {"Form9",
         0,
         [](Firm& f) {
             debtCase(f, "cuentacorr");
             app::context().ClienteActual = QStringLiteral("5");
         },
         [](QWidget& w) { clickRow(w, "DataGrid1", 0); },
         {{"XPText2", QStringLiteral("500")}, {"Text1", QStringLiteral("efectivo")}},
         "XPButton12",
         QStringLiteral("select count(*) from pagosparcial"),
         QStringLiteral("1"),
         QStringLiteral("select count(*) from pagosparcial"),
         "XPText2", // the next payment is keyed from its amount, the debt's detail given
         true},
        {"Form12",
         0,
         [](Firm& f) {
             debtCase(f, "deudacuentacorriente");
             app::context().DeudorActual = 5;
         },
         [](QWidget& w) { clickRow(w, "DataGrid1", 0); },
         {{"XPText2", QStringLiteral("500")}, {"Text1", QStringLiteral("efectivo")}},
         "XPButton12",
         QStringLiteral("select count(*) from pagosparcial"),
         QStringLiteral("1"),
         QStringLiteral("select count(*) from pagosparcial"),
         "XPText2", // the next payment is keyed from its amount, the debt's detail given
         true},
        // Deudores: a debtor added with "Nuevo Deudor", and the next debtor keyed over it.
        {"Form10",
         0,
         [](Firm& f) {
             f.exec(QStringLiteral(
                 "insert into clientes (inscrip, apellido, nombre) values ('3', 'ROCA', 'EVA')"));
             app::context().DeudoresDesdePrincipal = 0;
             app::context().ClienteActual =
                 f.value(QStringLiteral("select autoinscrip from clientes")).toString();
         },
         [](QWidget& w) { press(w, "XPButton3"); },
         {{"XPText1", QStringLiteral("Perez")}, {"XPText2", QStringLiteral("Carlos")}},
         "XPButton4",
         QStringLiteral("select count(*) from deudaclientes"),
         QStringLiteral("1"),
         QStringLiteral("select count(*) from deudaclientes"),
         "XPButton3",
         true,
         [](QWidget& w) {
             press(w, "XPButton3");
             put(w, {"XPText1", QStringLiteral("Perez")});
             put(w, {"XPText2", QStringLiteral("Carlos")});
             press(w, "XPButton4");
         },
         {{"XPText1", QStringLiteral("Gomez")}, {"XPText2", QStringLiteral("Marta")}},
         QStringLiteral("select apellido || ' ' || nombre || ' ' || inscrip from deudaclientes")},
        // Panel de Control: the firm's data.
        {"Form6",
         0,
         [](Firm& f) { f.exec(QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Gómez'")); },
         [](QWidget& w) { press(w, "XPButton1"); }, // "Datos del Estudio"
         {{"txtTel", QStringLiteral("4222-0000")}},
         "XPButton5",
         QStringLiteral("select Tel from DatosGim"),
         QStringLiteral("4222-0000"),
         QStringLiteral("select count(*) from DatosGim"),
         "txtNombGinmasio",
         false, // it changes the one row of the firm
         [](QWidget& w) { press(w, "XPButton1"); },
         {{"txtNombGinmasio", QStringLiteral("Estudio Perez")}},
         QStringLiteral("select NombGinmasio from DatosGim")},
        // A court, and a department: a name added with the list's "Nuevo", and a name picked and
        // typed over. A second one of a name is refused.
        namedListCase(1, "jusgado", "juzgado", "DataGrid1", "Text9", "XPButton6", "XPButton3",
                      {"Juzgado 1", "Juzgado 9", "Juzgado 2"}, QStringLiteral("3")),
        namedListCase(2, "deptojudi", "departamento", "DataGrid2", "Text2", "XPButton10", "XPButton9",
                      {"Primera", "Tercera", "Segunda"}, QStringLiteral("2")),
        // A user: added with "Nuevo Usuario"; a user picked keeps its name.
        {"Form6",
         3,
         [](Firm& f) { f.addUser(QStringLiteral("luis"), QString()); },
         [](QWidget& w) {
             press(w, "XPButton33"); // "Usuarios"
             press(w, "XPButton35"); // "Nuevo Usuario"
         },
         {{"XPText25", QStringLiteral("ana")}},
         "XPButton34",
         QStringLiteral("select count(*) from usuario where nombre = 'ana'"),
         QStringLiteral("1"),
         QStringLiteral("select count(*) from usuario"),
         "XPButton35",
         false, // a second user of the name is refused
         [](QWidget& w) {
             press(w, "XPButton33");
             clickRowShowing(w, "DataGrid5", QStringLiteral("luis"));
         },
         {{"XPText25", QStringLiteral("pedro")}},
         QStringLiteral("select group_concat(nombre, '|') from (select nombre from usuario order by nombre)"),
         false},
        // The same panel's "Cambiar Contraseña": the password of the user picked.
        {"Form6",
         3,
         [](Firm& f) { f.addUser(QStringLiteral("luis"), QString()); },
         [](QWidget& w) {
             press(w, "XPButton33");
             clickRowShowing(w, "DataGrid5", QStringLiteral("luis"));
         },
         {{"XPText23", QStringLiteral("clave1")}, {"XPText24", QStringLiteral("clave1")}},
         "XPButton32",
         QStringLiteral("select count(*) from usuario where nombre = 'luis' and pasword <> ''"),
         QStringLiteral("1"),
         QStringLiteral("select count(*) from usuario"),
         "XPButton35",
         false},
        // Agenda: a task placed, and a task updated with another text.
        {"Form99",
         0,
         nullptr,
         nullptr,
         {{"Text1", QStringLiteral("Llamar al perito")}},
         "ButtonColocar",
         QStringLiteral("select count(*) from agenda"),
         QStringLiteral("1"),
         QStringLiteral("select count(*) from agenda"),
         "Text1",
         true,
         [](QWidget& w) {
             put(w, {"Text1", QStringLiteral("Llamar al perito")});
             press(w, "ButtonColocar");
             editFirstTask(w);
         },
         {{"Text1", QStringLiteral("Llamar al contador")}},
         QStringLiteral("select nota from agenda")},
    };
    return cases;
}

// The cases of a panel of a window: one per save button the panel has.
std::vector<const PanelCase*> casesOf(const QString& design, int panel) {
    std::vector<const PanelCase*> found;
    for (const PanelCase& c : panelCases())
        if (design == QLatin1String(c.design) && c.panel == panel) found.push_back(&c);
    return found;
}

// The window of a case, shown and in front as its opener leaves it, the case's rows in place.
QWidget* openCase(Firm& firm, const PanelCase& c) {
    if (c.prepare) c.prepare(firm);
    QWidget* w = fromRegistry(c.design);
    if (!w) return nullptr;
    app::Modules::show(w, nullptr);
    if (!QTest::qWaitForWindowExposed(w)) return nullptr;
    QApplication::setActiveWindow(w);
    return w;
}

// The question about a stored row's number or name, the last asked with "Sí" and "No".
std::optional<host::ShownMessage> lastYesNo() {
    std::optional<host::ShownMessage> found;
    for (const host::ShownMessage& m : host::MessageBoxes::shown())
        if ((m.style & 7) == host::vbYesNo) found = m;
    return found;
}

QString shown() {
    return TestFirm::shownTexts().join(QStringLiteral(" / "));
}

} // namespace

// Every panel of the registry's windows has its case: a new window's panel fails here until its
// saves are tried below.
TEST(StoredRows, EveryRecordPanelOfTheRegistryHasItsCase) {
    Firm firm;
    const QStringList windows = app::Modules::windowNames();
    ASSERT_FALSE(windows.isEmpty());
    int panels = 0;
    for (const QString& design : windows) {
        const QList<app::RecordPanel>& record = app::recordPanelsOf(design);
        for (int p = 0; p < record.size(); ++p) {
            SCOPED_TRACE(design.toStdString() + " panel " + std::to_string(p));
            ++panels;
            const std::vector<const PanelCase*> cases = casesOf(design, p);
            ASSERT_FALSE(cases.empty()) << "no case tries this panel's saves";
            // Every save button of the panel is tried.
            for (const QString& button : record[p].savedBy) {
                bool tried = false;
                for (const PanelCase* c : cases)
                    tried = tried || button == QLatin1String(c->save);
                EXPECT_TRUE(tried) << "no case presses " << button.toStdString();
            }
            // A panel that shows a stored row to change has a case that changes its number or name.
            bool renamed = false;
            for (const PanelCase* c : cases)
                renamed = renamed || bool(c->pickStored);
            EXPECT_EQ(renamed, !record[p].identity.isEmpty())
                << "the panel's number and name boxes and its cases disagree";
        }
    }
    EXPECT_GE(panels, 16);
}

// A save that would give a stored row another number or name asks first: the row named as stored,
// what each box held and what it holds now, "No" ready. "No" (and Enter, which takes the ready
// button) stores nothing and keeps the typing; "Sí" stores it.
TEST(StoredRows, ASaveThatChangesAStoredRowsNumberOrNameAsksFirstWithNoReady) {
    for (const PanelCase& c : panelCases()) {
        if (!c.pickStored) continue;
        SCOPED_TRACE(std::string(c.design) + " panel " + std::to_string(c.panel));
        Firm firm;
        QWidget* w = openCase(firm, c);
        ASSERT_TRUE(w);
        c.pickStored(*w);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const QString before = firm.value(c.storedSql).toString();
        ASSERT_FALSE(before.isEmpty()) << "no stored row picked; shown: " << shown().toStdString();
        QStringList held;
        for (const Entry& e : c.rename) {
            held << textOf(w->findChild<QWidget*>(QString::fromLatin1(e.box)));
            put(*w, e);
        }
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({}); // every box answered with its ready button
        press(*w, c.save);
        const std::optional<host::ShownMessage> asked = lastYesNo();
        EXPECT_EQ(firm.value(c.storedSql).toString(), before) << "stored without a \"Sí\"";
        if (!asked) {
            ADD_FAILURE() << "nothing asked; stored " << firm.value(c.storedSql).toString().toStdString()
                          << " over " << before.toStdString() << "; shown: " << shown().toStdString();
            continue;
        }
        EXPECT_EQ(asked->style & host::vbDefaultButton2, host::vbDefaultButton2)
            << "\"Sí\" is ready: " << asked->text.toStdString();
        for (int i = 0; i < int(c.rename.size()); ++i) {
            if (!held[i].trimmed().isEmpty()) {
                EXPECT_TRUE(asked->text.contains(held[i].trimmed(), Qt::CaseInsensitive))
                    << "the question does not name " << held[i].toStdString() << ": "
                    << asked->text.toStdString();
            }
            EXPECT_TRUE(asked->text.contains(c.rename[i].text, Qt::CaseInsensitive))
                << "the question does not name " << c.rename[i].text.toStdString() << ": "
                << asked->text.toStdString();
        }
        for (const Entry& e : c.rename)
            EXPECT_EQ(textOf(w->findChild<QWidget*>(QString::fromLatin1(e.box))), e.text) << e.box;

        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbYes, host::vbYes});
        press(*w, c.save);
        const QString after = firm.value(c.storedSql).toString();
        if (c.renames)
            for (const Entry& e : c.rename)
                EXPECT_TRUE(after.contains(QString(e.text).remove(QLatin1Char('.')), Qt::CaseInsensitive))
                    << "\"Sí\" stored " << after.toStdString() << "; shown: " << shown().toStdString();
        else
            EXPECT_EQ(after, before) << "the name was stored after all";
    }
}

// After a store, the keys stand where the next entry starts; Enter pressed again (as a hand used to
// one Enter per entry does) stores nothing more; the entry keyed again as stored is asked about
// with "No" ready before a second row is stored, and stored on "Sí".
TEST(StoredRows, EveryStoreLeavesTheKeysWhereTheNextEntryStartsAndStoresOnce) {
    for (const PanelCase& c : panelCases()) {
        SCOPED_TRACE(std::string(c.design) + " panel " + std::to_string(c.panel) + " " + c.save);
        Firm firm;
        QWidget* w = openCase(firm, c);
        ASSERT_TRUE(w);
        if (c.start) c.start(*w);
        for (const Entry& e : c.entry)
            put(*w, e);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        auto* save = w->findChild<qkxp::XPButton*>(QString::fromLatin1(c.save));
        ASSERT_TRUE(save && save->isVisible());
        save->setFocus(Qt::TabFocusReason);
        host::MessageBoxes::clearShown();
        QTest::keyClick(save, Qt::Key_Return);
        ASSERT_EQ(firm.value(c.storeSql).toString(), c.stored)
            << "Enter stored nothing; shown: " << shown().toStdString();

        // The keys: on the "Nuevo" button, or in the first box, its text picked to be typed over.
        QWidget* focused = QApplication::focusWidget();
        QWidget* next = w->findChild<QWidget*>(QString::fromLatin1(c.nextFocus));
        ASSERT_TRUE(next) << c.nextFocus;
        if (!focused || (focused != next && !next->isAncestorOf(focused))) {
            ADD_FAILURE() << "the keys are on "
                          << (focused ? focused->objectName().toStdString() : std::string("nothing"))
                          << ", not on " << c.nextFocus;
            // Enter again, where the keys were left.
            const qint64 rows = firm.value(c.countSql).toLongLong();
            if (focused) QTest::keyClick(focused, Qt::Key_Return);
            EXPECT_EQ(firm.value(c.countSql).toLongLong(), rows) << "a second Enter stored again";
            continue;
        }
        if (auto* line = qobject_cast<QLineEdit*>(focused); line && !line->text().isEmpty()) {
            EXPECT_EQ(line->selectedText(), line->text()) << "what the box holds is not picked";
        }
        if (auto* lines = qobject_cast<QPlainTextEdit*>(focused); lines && !lines->toPlainText().isEmpty()) {
            EXPECT_EQ(
                lines->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')),
                lines->toPlainText())
                << "what the box holds is not picked";
        }

        // Enter again, where the keys are now: nothing more is stored.
        const qint64 rows = firm.value(c.countSql).toLongLong();
        QTest::keyClick(focused, Qt::Key_Return);
        EXPECT_EQ(firm.value(c.countSql).toLongLong(), rows) << "a second Enter stored again";

        // The same entry keyed again and saved: never a second row without a question.
        for (const Entry& e : c.entry)
            put(*w, e);
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({}); // the ready buttons
        press(*w, c.save);
        EXPECT_EQ(firm.value(c.countSql).toLongLong(), rows)
            << "stored twice; shown: " << shown().toStdString();
        if (!c.repeatAsks) continue;
        const std::optional<host::ShownMessage> asked = lastYesNo();
        if (!asked || asked->title != app::storeAgainTitle()) {
            ADD_FAILURE() << "not asked; shown: " << shown().toStdString();
            continue;
        }
        EXPECT_EQ(asked->style & host::vbDefaultButton2, host::vbDefaultButton2) << asked->text.toStdString();
        // "Sí": a second one on purpose is stored.
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(*w, c.save);
        EXPECT_EQ(firm.value(c.countSql).toLongLong(), rows + 1) << shown().toStdString();
    }
}

namespace {

// What the user does in a window besides saving: pick a row in a list, press a "Nuevo" button,
// type into a search box. Found on the window as it stands, not listed by hand.
struct Action {
    QString name;
    std::function<void(QWidget&)> act;
};

bool inRecordPanel(const QWidget* w, const QWidget* window, const QList<app::RecordPanel>& panels) {
    for (const app::RecordPanel& p : panels) {
        for (const QString& name : p.searches) {
            const QWidget* search = window->findChild<QWidget*>(name);
            if (search && (search == w || search->isAncestorOf(w))) return false;
        }
        for (const QString& name : p.boxes) {
            const QWidget* holder = window->findChild<QWidget*>(name);
            if (holder && (holder == w || holder->isAncestorOf(w))) return true;
        }
    }
    return false;
}

std::vector<Action> actionsOf(QWidget& window, const QList<app::RecordPanel>& panels) {
    std::vector<Action> actions;
    for (widgets::DataGrid* grid : window.findChildren<widgets::DataGrid*>()) {
        if (!grid->isVisibleTo(&window) || !grid->model()) continue;
        for (int row = 0; row < std::min(2, grid->model()->rowCount()); ++row)
            actions.push_back({QStringLiteral("a pick of row %1 of %2").arg(row).arg(grid->objectName()),
                               [name = grid->objectName(), row](QWidget& w) {
                                   auto* g = w.findChild<widgets::DataGrid*>(name);
                                   if (g && g->isVisibleTo(&w) && g->model() && g->model()->rowCount() > row)
                                       app::testing::clickRow(g, row);
                               }});
    }
    for (qkxp::XPButton* button : window.findChildren<qkxp::XPButton*>()) {
        if (!button->isVisibleTo(&window) || !button->isEnabled() ||
            !button->caption().trimmed().startsWith(QStringLiteral("Nuev")))
            continue;
        actions.push_back({QStringLiteral("\"%1\" (%2)").arg(button->caption(), button->objectName()),
                           [name = button->objectName()](QWidget& w) {
                               auto* b = w.findChild<qkxp::XPButton*>(name);
                               if (b && b->isVisibleTo(&w))
                                   QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                           }});
    }
    for (qkxp::XPText* box : window.findChildren<qkxp::XPText*>()) {
        if (!box->isVisibleTo(&window) || !box->isEnabled() || box->locked() ||
            inRecordPanel(box, &window, panels))
            continue;
        actions.push_back({QStringLiteral("a search typed into %1").arg(box->objectName()),
                           [name = box->objectName()](QWidget& w) {
                               auto* b = w.findChild<qkxp::XPText*>(name);
                               if (!b || !b->isVisibleTo(&w)) return;
                               const QList<widgets::TimerControl*> timers =
                                   w.findChildren<widgets::TimerControl*>();
                               QList<widgets::TimerControl*> idle;
                               for (widgets::TimerControl* t : timers)
                                   if (!t->timerEnabled()) idle << t;
                               app::testing::typeInto(w, name.toLatin1().constData(), QStringLiteral("1"));
                               // The searches that wait for the typing to stop run as they do for the user.
                               (void)QTest::qWaitFor(
                                   [&] {
                                       for (widgets::TimerControl* t : idle)
                                           if (t->timerEnabled()) return false;
                                       return true;
                                   },
                                   5000);
                           }});
    }
    return actions;
}

} // namespace

// A pick, a search or a "Nuevo" never drops what the user typed into a record panel without the
// question the window's exit asks; its ready button, "Cancelar", keeps the typing in its box.
TEST(StoredRows, APickASearchOrANewButtonNeverDropsTypingUnasked) {
    for (const PanelCase& c : panelCases()) {
        SCOPED_TRACE(std::string(c.design) + " panel " + std::to_string(c.panel) + " " + c.save);
        // The action list of the window as it stands with the panel's record in it.
        const auto setUp = [&c](Firm& firm) -> QWidget* {
            QWidget* w = openCase(firm, c);
            if (!w) return nullptr;
            if (c.pickStored)
                c.pickStored(*w);
            else if (c.start)
                c.start(*w);
            put(*w, {c.entry.front().box, QStringLiteral("Escrito 123")});
            return w;
        };
        // One window goes through every action; it is set up again only after an action lost the
        // typing (told as a failure).
        auto firm = std::make_unique<Firm>();
        QWidget* w = setUp(*firm);
        ASSERT_TRUE(w);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const std::vector<Action> actions = actionsOf(*w, app::recordPanelsOf(QString::fromLatin1(c.design)));
        for (const Action& action : actions) {
            SCOPED_TRACE(action.name.toStdString());
            QWidget* box = w->findChild<QWidget*>(QString::fromLatin1(c.entry.front().box));
            ASSERT_TRUE(box);
            host::MessageBoxes::clearShown();
            host::MessageBoxes::scriptAnswers({}); // "Cancelar" on the typing's question
            action.act(*w);
            QCoreApplication::processEvents();
            if (textOf(box) == QStringLiteral("Escrito 123")) continue;
            ADD_FAILURE() << "the typing went; shown: " << shown().toStdString();
            firm.reset();
            firm = std::make_unique<Firm>();
            w = setUp(*firm);
            ASSERT_TRUE(w);
        }
    }
}

// The issue's own steps. Clientes: a phone typed on a client, then another client picked with Space
// in the list, or found by its number: asked; "Cancelar" keeps the card and the phone, "Aceptar"
// shows the other client.
TEST(StoredRows, TheClientsCardAsksBeforeAPickOrANumberSearchShowsAnotherClient) {
    for (const bool bySearch : {false, true}) {
        SCOPED_TRACE(bySearch ? "number search" : "Space in the list");
        Firm firm;
        firm.exec(
            QStringLiteral("insert into clientes (inscrip, apellido, nombre, docnum) values ('111', 'PÉREZ', "
                           "'ANA', '111'), ('222', 'PÉREZ', 'LUIS', '222')"));
        QWidget* w = fromRegistry("Form2");
        ASSERT_TRUE(w);
        app::Modules::show(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
        pickClient111(*w);
        put(*w, {"XPText5", QStringLiteral("4555-1234")});
        auto* grid = w->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"));
        const auto other = [&] {
            if (bySearch) {
                app::testing::typeInto(*w, "XPText14", QStringLiteral("222"));
                return;
            }
            // Both clients listed by their surname, the first (the one shown) picked by the search.
            app::testing::typeInto(*w, "XPText4", QStringLiteral("Perez"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() == 2; }));
            grid->setFocus(Qt::TabFocusReason);
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Space);
        };
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbCancel, host::vbCancel, host::vbCancel, host::vbCancel});
        other();
        EXPECT_TRUE(TestFirm::shownTexts().join(QString()).contains(QStringLiteral("Clientes: Telefono")))
            << shown().toStdString();
        EXPECT_EQ(textOf(w->findChild<QWidget*>(QStringLiteral("XPText5"))), QStringLiteral("4555-1234"));
        EXPECT_EQ(textOf(w->findChild<QWidget*>(QStringLiteral("XPText20"))), QStringLiteral("111"));
        host::MessageBoxes::scriptAnswers({host::vbOK});
        if (bySearch)
            app::testing::typeInto(*w, "XPText14", QStringLiteral("222"));
        else {
            // Kept, the list stands on the client the card shows again: the other is picked anew.
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Space);
        }
        EXPECT_EQ(textOf(w->findChild<QWidget*>(QStringLiteral("XPText20"))), QStringLiteral("222"))
            << shown().toStdString();
        EXPECT_EQ(firm.value(QStringLiteral("select tel from clientes where inscrip = '111'")).toString(),
                  QString());
    }
}

// Carpeta: "No" to the number question, then "Nueva Cedula": the number, sum and dates typed are
// asked about before the panel is emptied.
TEST(StoredRows, ANewCedulaAfterNoToTheNumberQuestionAsksBeforeDroppingTheTyping) {
    Firm firm;
    cedulaCase(firm);
    QWidget* w = fromRegistry("Form5");
    ASSERT_TRUE(w);
    app::Modules::show(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::setActiveWindow(w);
    clickRow(*w, "DataGrid1", 0);
    put(*w, {"XPText1", QStringLiteral("121")});
    put(*w, {"XPText2", QStringLiteral("350")});
    host::MessageBoxes::scriptAnswers({host::vbNo});
    press(*w, "XPButton13"); // "Guardar": the number question, answered "No"
    ASSERT_EQ(firm.value(QStringLiteral("select cedulaid from cedula")).toInt(), 120);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    press(*w, "XPButton17"); // "Nueva Cedula"
    EXPECT_TRUE(TestFirm::shownTexts().join(QString()).contains(QStringLiteral("Carpeta: ")))
        << shown().toStdString();
    EXPECT_EQ(textOf(w->findChild<QWidget*>(QStringLiteral("XPText1"))), QStringLiteral("121"));
    EXPECT_EQ(textOf(w->findChild<QWidget*>(QStringLiteral("XPText2"))), QStringLiteral("350"));
}

// Pagos Parciales, with the keys: a debt picked brings its own detail into "Detalle", which a Tab
// selects whole, so that what is typed replaces it; a payment keyed without touching it is stored
// with the debt's detail. After a store "Monto Pagado" is empty and holds the keys, and a second
// Enter neither stores again nor breaks a line in the next payment's detail.
TEST(StoredRows, APartialPaymentsDetailStartsAsTheDebtsOwnAndIsTypedOver) {
    Firm firm;
    debtCase(firm, "cuentacorr");
    app::context().ClienteActual = QStringLiteral("5");
    QWidget* w = fromRegistry("Form9");
    ASSERT_TRUE(w);
    app::Modules::show(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::setActiveWindow(w);
    auto* debts = w->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"));
    auto* detail = w->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    auto* amount = w->findChild<qkxp::XPText*>(QStringLiteral("XPText2"));
    auto* store = w->findChild<qkxp::XPButton*>(QStringLiteral("XPButton12"));
    ASSERT_TRUE(debts && detail && amount && store);
    debts->setFocus(Qt::TabFocusReason);
    QTest::keyClick(debts, Qt::Key_Space);
    EXPECT_EQ(detail->toPlainText(), QStringLiteral("Honorarios"));

    detail->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(detail->textCursor().selectedText(), QStringLiteral("Honorarios"));
    QTest::keyClicks(detail, QStringLiteral("Pago a cuenta"));
    put(*w, {"XPText2", QStringLiteral("500")});
    store->setFocus(Qt::TabFocusReason);
    QTest::keyClick(store, Qt::Key_Return);
    EXPECT_EQ(
        firm.value(QStringLiteral("select group_concat(detalle, '|') from pagosparcial where monto = 500"))
            .toString(),
        QStringLiteral("Pago a cuenta"));
    EXPECT_EQ(detail->toPlainText(), QStringLiteral("Honorarios")) << "the next payment's detail";
    EXPECT_EQ(amount->text(), QString()) << "the amount just stored is no next payment's";

    // Enter again, where the keys stand: nothing more stored, no line break anywhere.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from pagosparcial")).toInt(), 1);
    EXPECT_EQ(detail->toPlainText(), QStringLiteral("Honorarios"));

    // A payment keyed without touching the detail keeps the debt's.
    put(*w, {"XPText2", QStringLiteral("200")});
    press(*w, "XPButton12");
    EXPECT_EQ(firm.value(QStringLiteral("select detalle from pagosparcial where monto = 200")).toString(),
              QStringLiteral("Honorarios"));
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
