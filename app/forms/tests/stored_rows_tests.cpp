// What a save does to the rows a window has stored, for every record panel of every window of the
// module registry (Modules::windowNames()), so that a window added later is held to the same rules
// or fails here for want of its case:
// - a save that would give a stored row another number or name asks first, naming the row as
//   stored and the values typed, with "No" ready; "No" keeps the row and the typing;
// - after a store the keys stand where the next entry starts (a "Nuevo" button, or the first box
//   with what it holds selected); Enter pressed again stores nothing more, and the same row keyed
//   again is asked about, "No" ready;
// - typing belongs to the row it was begun for: a pick in a list (click, arrows, Space, Enter), a
//   search typed, a "Nuevo", "Ver …" or "Todos …" button, a panel's own "Salir" never drops it
//   unasked nor stores it under another row; "Aceptar" to the question leaves none of it in sight.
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
#include "widgets/WndShow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using app::testing::fromRegistry;
using app::testing::ProgramFirm;
using app::testing::TestFirm;

namespace {

const QDate kToday(2026, 3, 10);

struct Firm : ProgramFirm {
    explicit Firm(const QString& copyOf = QString()) : ProgramFirm(copyOf) {
        host::Clock::set(QDateTime(kToday, QTime(10, 0)));
    }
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

        // Enter again, where the keys are now: nothing more is stored, and nothing goes into the box
        // either (a line break in place of the entry would start the next one).
        const qint64 rows = firm.value(c.countSql).toLongLong();
        const QString held = textOf(focused);
        QTest::keyClick(focused, Qt::Key_Return);
        EXPECT_EQ(firm.value(c.countSql).toLongLong(), rows) << "a second Enter stored again";
        if (QApplication::focusWidget() == focused) {
            EXPECT_EQ(textOf(focused), held) << "the second Enter went into " << c.nextFocus;
        }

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
        // It names each box once, and speaks of the row as what it is ("una deuda": "la").
        const bool feminine = asked->text.startsWith(QStringLiteral("Acaba de guardar una "));
        EXPECT_TRUE(
            asked->text.contains(feminine ? QStringLiteral("Si la guarda") : QStringLiteral("Si lo guarda")))
            << asked->text.toStdString();
        QStringList named;
        QRegularExpressionMatchIterator boxes =
            QRegularExpression(QStringLiteral("(?:datos \\(|, )([^«»(),]*?) ?«")).globalMatch(asked->text);
        while (boxes.hasNext()) {
            const QString caption = boxes.next().captured(1);
            EXPECT_FALSE(named.contains(caption)) << "named twice: " << asked->text.toStdString();
            named << caption;
        }
        EXPECT_GE(named.size(), 1) << asked->text.toStdString();
        // "Sí": a second one on purpose is stored.
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(*w, c.save);
        EXPECT_EQ(firm.value(c.countSql).toLongLong(), rows + 1) << shown().toStdString();
    }
}

namespace {

// Where each panel's typing may be stored: the rows the lists hold besides the case's own, so that
// a pick can go to another row, and the table the panel stores into, with the row its entry
// belongs to.
struct RowCheck {
    std::function<void(Firm&)> more; // rows besides the case's, before the window opens
    const char* table;
    // A new row belongs to the row the panel shows it under (a debt, a case, a client): the new
    // row's column naming it, and that row's key, read once the panel shows it. None: a row of
    // its own.
    const char* parentColumn = nullptr;
    QString parentSql = {};
    // The stored row a new entry's save changes besides (a password's user), read likewise.
    QString changedSql = {};
    // A stored row typed over: its rowid, read once the panel shows it.
    QString renamedSql = {};
};

void secondNoticeOfEachKind(Firm& f) {
    f.exec(QStringLiteral("insert into cedula (cedulaid, carpetaid, expediente, jusgado) values (121, 7, 1, "
                          "'Juzgado 1')"));
    f.exec(QStringLiteral("insert into mandamiento (mandamientosid, carpetaid, expediente, jusgado) values "
                          "(221, 7, 1, 'Juzgado 1')"));
    f.exec(QStringLiteral(
        "insert into oficios (oficiosid, caarpetaid, expediente, jusgado) values (321, 7, 1, 'Juzgado 1')"));
    // Another case of the client, to be picked among the case files.
    f.exec(QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, jusgado) "
                          "values ('PEÑA ANA', 'Peña c/ Ruiz', 4321, 7, 'Juzgado 1')"));
}

RowCheck noticeCheck(const char* table, const char* number, const char* stored) {
    return {secondNoticeOfEachKind,
            table,
            "expediente",
            QStringLiteral("select autoexpediente from expediente where numexpediente = 1234"),
            QString(),
            QStringLiteral("select rowid from %1 where %2 = %3")
                .arg(QLatin1String(table), QLatin1String(number), QLatin1String(stored))};
}

void secondDebt(Firm& f, const char* table) {
    f.exec(
        QStringLiteral("insert into %1 (inscrip, anno, detalle, monto, fecha, emision, Estado) values ('5', "
                       "2026, 'Gastos', 800, '2026-02-06', 2, 'I')")
            .arg(QLatin1String(table)));
}

RowCheck ledgerCheck(const char* table) {
    return {[table](Firm& f) {
                debtCase(f, table);
                secondDebt(f, table);
            },
            table, "inscrip", QStringLiteral("select '5'")};
}

RowCheck paymentsCheck(const char* ledger) {
    return {[ledger](Firm& f) { secondDebt(f, ledger); }, "pagosparcial", "emision",
            // The debt the panel picks first, the first unpaid one (a debt paid off leaves the list).
            QStringLiteral("select min(emision) from %1 where Estado = 'I'").arg(QLatin1String(ledger))};
}

const std::map<std::string, RowCheck>& rowChecks() {
    static const std::map<std::string, RowCheck> checks = {
        {"Form2 0 XPButton4",
         {[](Firm& f) {
              f.exec(QStringLiteral("insert into clientes (inscrip, apellido, nombre, docnum) values ('111', "
                                    "'PÉREZ', 'ANA', '111'), ('222', 'GOMEZ', 'LUIS', '222')"));
          },
          "clientes", nullptr, QString(), QString(),
          QStringLiteral("select rowid from clientes where upper(apellido) = 'TESTA'")}},
        {"Form2 1 XPButton6",
         {[](Firm& f) {
              f.exec(QStringLiteral("insert into clientes (inscrip, apellido, nombre, docnum) values ('222', "
                                    "'GOMEZ', 'LUIS', '222')"));
              f.exec(QStringLiteral(
                  "insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, jusgado) values "
                  "('PÉREZ ANA', 'Pérez c/ Banco', 5003, 1, 'Laboral 1'), ('GOMEZ LUIS', 'Gomez c/ Fisco', "
                  "6001, 2, 'Laboral 1')"));
          },
          "expediente", "carpetaid", QStringLiteral("select autoinscrip from clientes where inscrip = '111'"),
          QString(), QStringLiteral("select rowid from expediente where numexpediente = 5001")}},
        {"Form5 0 XPButton13", noticeCheck("cedula", "cedulaid", "120")},
        {"Form5 1 XPButton14", noticeCheck("mandamiento", "mandamientosid", "220")},
        {"Form5 2 XPButton15", noticeCheck("oficios", "oficiosid", "320")},
        {"Form3 0 XPButton1", ledgerCheck("cuentacorr")},
        {"Form11 0 XPButton1", ledgerCheck("deudacuentacorriente")},
        {"Form4 0 XPButton1",
         {[](Firm& f) {
              f.exec(QStringLiteral(
                  "insert into gastos (anno, detalle, monto, fecha) values (2026, 'Toner', 900, "
                  "'2026-03-10'), (2026, 'Sellos', 300, '2026-03-10')"));
          },
          "gastos"}},
        {"Form9 0 XPButton12", paymentsCheck("cuentacorr")},
        {"Form12 0 XPButton12", paymentsCheck("deudacuentacorriente")},
        {"Form10 0 XPButton4",
         {[](Firm& f) {
              const QString client = f.value(QStringLiteral("select autoinscrip from clientes")).toString();
              f.exec(QStringLiteral(
                         "insert into deudaclientes (autocliente, apellido, nombre) values (?, 'ROSSI', "
                         "'JUAN'), (?, 'VERA', 'LIA')"),
                     {client, client});
          },
          "deudaclientes", "autocliente", QStringLiteral("select autoinscrip from clientes"), QString(),
          QStringLiteral("select rowid from deudaclientes where upper(apellido) = 'PEREZ'")}},
        {"Form6 0 XPButton5",
         {nullptr, "DatosGim", nullptr, QString(), QStringLiteral("select rowid from DatosGim"),
          QStringLiteral("select rowid from DatosGim")}},
        {"Form6 1 XPButton3",
         {[](Firm& f) { f.exec(QStringLiteral("insert into jusgado (juzgado) values ('Juzgado 5')")); },
          "jusgado", nullptr, QString(), QString(),
          QStringLiteral("select rowid from jusgado where juzgado = 'Juzgado 1'")}},
        {"Form6 2 XPButton9",
         {[](Firm& f) { f.exec(QStringLiteral("insert into deptojudi (departamento) values ('Cuarta')")); },
          "deptojudi", nullptr, QString(), QString(),
          QStringLiteral("select rowid from deptojudi where departamento = 'Primera'")}},
        {"Form6 3 XPButton34",
         {[](Firm& f) { f.addUser(QStringLiteral("marta"), QString()); }, "usuario", nullptr, QString(),
          QString(), QStringLiteral("select rowid from usuario where nombre = 'luis'")}},
        {"Form6 3 XPButton32",
         {[](Firm& f) { f.addUser(QStringLiteral("marta"), QString()); }, "usuario", nullptr, QString(),
          QStringLiteral("select rowid from usuario where nombre = 'luis'")}},
        {"Form99 0 ButtonColocar",
         {nullptr, "agenda", nullptr, QString(), QString(), QStringLiteral("select min(rowid) from agenda")}},
    };
    return checks;
}

// The rows of a table as stored, one line each, by rowid.
QString rowsOf(Firm& f, const char* table) {
    const QString columns =
        f.value(QStringLiteral("select group_concat('quote(' || name || ')', ' || ''|'' || ') from "
                               "pragma_table_info('%1')")
                    .arg(QLatin1String(table)))
            .toString();
    return f
        .value(
            QStringLiteral("select group_concat(rowid || ': ' || %1, char(10)) from (select rowid, * from %2 "
                           "order by rowid)")
                .arg(columns, QLatin1String(table)))
        .toString();
}

// The same typing, another value: what is typed again over a row just stored is new to it.
QString otherValue(const QString& text) {
    if (!text.isEmpty() && text.back().isDigit())
        return text.chopped(1) + QString::number((text.back().digitValue() + 1) % 10);
    return text + QLatin1Char('s');
}

std::string keyOf(const PanelCase& c) {
    return std::string(c.design) + " " + std::to_string(c.panel) + " " + c.save;
}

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

// A way the user may put another row under a panel's boxes, found on the window as it stands: a
// row of a list picked by a click, by the arrows and Enter, or by Space; a search typed; a
// "Nuevo …", "Ver …" or "Todos …" button pressed; a panel's own "Salir" or "Sacar".
struct Way {
    QString name;
    std::function<void(QWidget&)> act;
    // What its question, if it asks, says the user did: "Si cambia de …" after a pick or a search,
    // "Si empieza …" after a "Nuevo"; none said otherwise.
    const char* says = nullptr;
};

// Types into a search box and lets the searches that wait for the typing to stop run.
void search(QWidget& w, const QString& name) {
    auto* b = w.findChild<qkxp::XPText*>(name);
    if (!b || !b->isVisibleTo(&w)) return;
    QList<widgets::TimerControl*> idle;
    for (widgets::TimerControl* t : w.findChildren<widgets::TimerControl*>())
        if (!t->timerEnabled()) idle << t;
    app::testing::typeInto(w, name.toLatin1().constData(), QStringLiteral("1"));
    (void)QTest::qWaitFor(
        [&] {
            for (widgets::TimerControl* t : idle)
                if (t->timerEnabled()) return false;
            return true;
        },
        5000);
}

std::vector<Way> waysOfChangingTheRow(QWidget& window, const PanelCase& c) {
    const QList<app::RecordPanel>& panels = app::recordPanelsOf(QString::fromLatin1(c.design));
    std::vector<Way> ways;
    for (widgets::DataGrid* grid : window.findChildren<widgets::DataGrid*>()) {
        if (!grid->isVisibleTo(&window) || !grid->model() || grid->model()->rowCount() == 0) continue;
        const QString name = grid->objectName();
        const auto onGrid = [name](std::function<void(widgets::DataGrid*)> act) {
            return [name, act](QWidget& w) {
                auto* g = w.findChild<widgets::DataGrid*>(name);
                if (g && g->isVisibleTo(&w) && g->model() && g->model()->rowCount() > 0) act(g);
            };
        };
        for (int row = 0; row < std::min(2, grid->model()->rowCount()); ++row)
            ways.push_back({QStringLiteral("a click on row %1 of %2").arg(row).arg(name),
                            onGrid([row](widgets::DataGrid* g) {
                                if (g->model()->rowCount() > row) app::testing::clickRow(g, row);
                            }),
                            "Si cambia de"});
        ways.push_back(
            {QStringLiteral("the arrows and Enter in %1").arg(name), onGrid([](widgets::DataGrid* g) {
                 g->setFocus(Qt::TabFocusReason);
                 QTest::keyClick(g, Qt::Key_Down);
                 QTest::keyClick(g, Qt::Key_Return);
             })});
        ways.push_back({QStringLiteral("Space in %1").arg(name), onGrid([](widgets::DataGrid* g) {
                            g->setFocus(Qt::TabFocusReason);
                            QTest::keyClick(g, Qt::Key_End);
                            QTest::keyClick(g, Qt::Key_Space);
                        }),
                        "Si cambia de"});
    }
    for (qkxp::XPText* box : window.findChildren<qkxp::XPText*>()) {
        if (!box->isVisibleTo(&window) || !box->isEnabled() || box->locked() ||
            inRecordPanel(box, &window, panels))
            continue;
        ways.push_back({QStringLiteral("a search typed into %1").arg(box->objectName()),
                        [name = box->objectName()](QWidget& w) { search(w, name); }, "Si cambia de"});
    }
    const std::vector<QString> saves(panels[c.panel].savedBy.begin(), panels[c.panel].savedBy.end());
    for (qkxp::XPButton* button : window.findChildren<qkxp::XPButton*>()) {
        const QString caption = button->caption().trimmed();
        const bool panelExit =
            (caption.startsWith(QStringLiteral("Salir")) || caption.startsWith(QStringLiteral("Sacar"))) &&
            button->parentWidget() != &window;
        if (!button->isVisibleTo(&window) || !button->isEnabled() ||
            std::find(saves.begin(), saves.end(), button->objectName()) != saves.end() ||
            !(caption.startsWith(QStringLiteral("Nuev")) || caption.startsWith(QStringLiteral("Ver")) ||
              caption.startsWith(QStringLiteral("Todos")) || panelExit))
            continue;
        ways.push_back({QStringLiteral("\"%1\" (%2)").arg(caption, button->objectName()),
                        [name = button->objectName()](QWidget& w) {
                            auto* b = w.findChild<qkxp::XPButton*>(name);
                            if (b && b->isVisibleTo(&w))
                                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                        },
                        caption.startsWith(QStringLiteral("Nuev")) ? "Si empieza" : nullptr});
    }
    return ways;
}

// The windows the window under test would open (the editor from a notice, a ledger), made as
// empty windows: the test stays with its own window.
void openOthersEmpty(const char* design) {
    for (const QString& name : app::Modules::windowNames())
        if (name != QLatin1String(design))
            app::Modules::addWindow(name, [] {
                auto* other = new QWidget;
                other->setAttribute(Qt::WA_DeleteOnClose);
                return other;
            });
}

void closeOthers(QWidget* kept) {
    QList<QPointer<QWidget>> others;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != kept && top->isVisible() && top->windowType() != Qt::Popup &&
            top->windowType() != Qt::ToolTip)
            others << top;
    for (const QPointer<QWidget>& other : others)
        if (other) other->close();
    QCoreApplication::processEvents();
}

// Whether the typing question was asked: the one question with "Aceptar" and "Cancelar".
bool typingAsked() {
    for (const host::ShownMessage& m : host::MessageBoxes::shown())
        if ((m.style & 7) == host::vbOKCancel && m.title == host::AppExit::unsavedTypingTitle()) return true;
    return false;
}

// How many results the running test has given, and whether one of them since `from` stopped a
// step (a failed ASSERT in a helper).
int testResults() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}
bool stoppedSince(int from) {
    const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = from; i < r->total_part_count(); ++i)
        if (r->GetTestPartResult(i).fatally_failed()) return true;
    return false;
}

// The rows of a table by rowid, without the one the panel may change.
std::map<qint64, QString> rowsBesides(Firm& f, const char* table, const QVariant& allowed) {
    std::map<qint64, QString> rows;
    for (const QString& line : rowsOf(f, table).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qint64 rowid = line.section(QLatin1Char(':'), 0, 0).toLongLong();
        if (allowed.isNull() || rowid != allowed.toLongLong()) rows[rowid] = line;
    }
    return rows;
}

} // namespace

namespace {

void typingStaysWithItsRow(const PanelCase& c) {
    SCOPED_TRACE(keyOf(c));
    const int from = testResults();
    const auto found = rowChecks().find(keyOf(c));
    ASSERT_NE(found, rowChecks().end()) << "no table to read this panel's stores back from";
    const RowCheck& check = found->second;
    // The case's firm, made once and copied for every window.
    QTemporaryDir kept;
    const QString prepared = kept.filePath(QStringLiteral("prepared.db"));
    app::Context context;
    {
        Firm firm;
        if (c.prepare) c.prepare(firm);
        if (check.more) check.more(firm);
        firm.settle();
        ASSERT_TRUE(QFile::copy(firm.databasePath(), prepared));
        context = app::context();
    }
    for (const bool renaming : {false, true}) {
        if (renaming && !c.pickStored) continue;
        SCOPED_TRACE(renaming ? "a stored row typed over" : "a new entry");
        std::vector<Entry> typed = renaming ? c.rename : c.entry;
        std::unique_ptr<Firm> firm;
        QPointer<QWidget> w;
        QVariant parent, allowed; // the typing's row, and the stored row it may change
        // The panel brought to its row, and the entry typed.
        const auto typeEntry = [&] {
            if (renaming)
                c.pickStored(*w);
            else if (c.start)
                c.start(*w);
            const QString& allowedSql = renaming ? check.renamedSql : check.changedSql;
            allowed = allowedSql.isEmpty() ? QVariant() : firm->value(allowedSql);
            parent = check.parentSql.isEmpty() || renaming ? QVariant() : firm->value(check.parentSql);
            for (const Entry& e : typed)
                put(*w, e);
        };
        const auto setUp = [&] {
            delete w; // the window before, typing and all
            firm.reset();
            firm = std::make_unique<Firm>(prepared);
            app::context() = context;
            openOthersEmpty(c.design);
            w = fromRegistry(c.design);
            ASSERT_TRUE(w);
            // Panels slide in at once.
            if (auto* effect = w->findChild<widgets::WndShow*>(QStringLiteral("WndShow1"))) {
                effect->stepInterval = 1;
                effect->steps = 1;
            }
            app::Modules::show(w, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            QApplication::setActiveWindow(w);
            typeEntry();
        };
        const auto typingShown = [&] {
            QWidget* first = w ? w->findChild<QWidget*>(QString::fromLatin1(typed.front().box)) : nullptr;
            return first && first->isVisible() && textOf(first) == typed.front().text;
        };
        const auto act = [&](const Way& way, host::MsgResult answer) {
            host::MessageBoxes::clearShown();
            host::MessageBoxes::scriptAnswers({answer});
            way.act(*w);
            QCoreApplication::processEvents();
            closeOthers(w);
        };
        setUp();
        if (stoppedSince(from)) return;
        const std::vector<Way> ways = waysOfChangingTheRow(*w, c);
        std::vector<const Way*> asked;
        // "Cancelar": the ways one after the other, each with the store after it.
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name.toStdString() + ", \"Cancelar\"");
            if (!w || !w->isVisible()) setUp();
            if (stoppedSince(from)) return;
            // Typing of its own for each way, unstored: a new entry begun again, or the stored
            // row (picked again when out of sight) typed over once more with other values.
            const auto* designed = qobject_cast<app::DesignedWindow*>(w.data());
            if (!typingShown() || !designed || designed->unsavedTyping().isEmpty()) {
                if (!renaming) {
                    typeEntry();
                } else {
                    QWidget* first = w->findChild<QWidget*>(QString::fromLatin1(typed.front().box));
                    if (!first || !first->isVisible()) {
                        c.pickStored(*w);
                        allowed = firm->value(check.renamedSql);
                    }
                    for (Entry& e : typed) {
                        e.text = otherValue(e.text);
                        put(*w, e);
                    }
                }
            }
            if (stoppedSince(from)) return;
            const qint64 last = firm->value(QStringLiteral("select ifnull(max(rowid), 0) from %1")
                                                .arg(QLatin1String(check.table)))
                                    .toLongLong();
            const std::map<qint64, QString> before = rowsBesides(*firm, check.table, allowed);
            act(way, host::vbCancel);
            if (typingAsked()) {
                asked.push_back(&way);
                if (way.says) {
                    EXPECT_TRUE(shown().contains(QString::fromLatin1(way.says)))
                        << "the question does not say what the user did: " << shown().toStdString();
                }
            }
            if (!w || !w->isVisible()) {
                ADD_FAILURE() << "the window went with its typing";
                continue;
            }
            EXPECT_TRUE(typingShown())
                << (typingAsked() ? "\"Cancelar\" dropped the typing" : "the typing went unasked")
                << "; shown: " << shown().toStdString();
            // The store, where the panel still offers it.
            auto* save = w->findChild<qkxp::XPButton*>(QString::fromLatin1(c.save));
            if (save && save->isVisible() && save->isEnabled()) {
                host::MessageBoxes::clearShown();
                host::MessageBoxes::scriptAnswers({host::vbYes, host::vbYes, host::vbYes, host::vbYes});
                QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
                QCoreApplication::processEvents();
            }
            std::map<qint64, QString> after = rowsBesides(*firm, check.table, allowed);
            std::map<qint64, QString> added;
            for (auto it = after.upper_bound(last); it != after.end();)
                added.insert(after.extract(it++));
            EXPECT_EQ(after, before) << "another row changed; shown: " << shown().toStdString();
            if (renaming) {
                EXPECT_TRUE(added.empty()) << "a row was added: " << added.begin()->second.toStdString();
            } else if (check.parentColumn) {
                EXPECT_EQ(firm->value(QStringLiteral("select count(*) from %1 where rowid > ? and "
                                                     "ifnull(cast(%2 as text), '') <> cast(? as text)")
                                          .arg(QLatin1String(check.table), QLatin1String(check.parentColumn)),
                                      {last, parent})
                              .toInt(),
                          0)
                    << "stored under another row; shown: " << shown().toStdString();
            }
        }
        // "Aceptar" where the typing was asked about: brought back to its row and typed again,
        // it is out of sight once the user lets it go.
        typed = renaming ? c.rename : c.entry;
        bool fresh = false;
        for (const Way* way : asked) {
            SCOPED_TRACE(way->name.toStdString() + ", \"Aceptar\"");
            // From a window as it opens (the lists as they were before any search); a stored
            // row is picked again from the start, since picking it may add it first.
            if (!fresh || renaming || !w || !w->isVisible())
                setUp();
            else
                typeEntry();
            fresh = true;
            if (stoppedSince(from)) return;
            ASSERT_TRUE(typingShown());
            act(*way, host::vbOK);
            EXPECT_TRUE(typingAsked()) << "asked after \"Cancelar\", not now";
            EXPECT_FALSE(typingShown()) << "\"Aceptar\" left the typing in sight";
        }
        delete w;
    }
}

} // namespace

// Typing belongs to the row it was begun for. Every record panel of every window of the registry,
// its entry typed (a new row, and a stored row picked and typed over), then each way the window
// offers of putting another row under it, answered with the ready button ("Cancelar"), then the
// panel's store button pressed with its questions answered "Sí", and the panel's table read back:
// no row but the one the typing was begun for changed, and a new row went under the row it was
// typed for; the typing never left its box without the question. Where the typing was asked
// about, "Aceptar" leaves none of it in sight to be stored under the other row. (Every key and
// click that picks a row of a list reaches the same gate:
// DataGridTest.EveryWayOfPickingARowAsksTheGateFirst.)
TEST(StoredRows, TypingIsStoredUnderTheRowItWasTypedForOrNowhere) {
    // Each panel on its own: a panel that stops short leaves the next ones tried.
    for (const PanelCase& c : panelCases())
        typingStaysWithItsRow(c);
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
