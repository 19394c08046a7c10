// The case folder on a small firm: both modes, the notice panels and their saves, the searches,
// the case-file panel, the court round, the writings viewer and the hand-offs to other windows.

#include "../../testsupport/TestFirm.h"
#include "../../testsupport/UserHand.h"

#include "XPButton.h"
#include "XPText.h"
#include "casefolder/CaseFolderQueries.h"
#include "casefolder/CaseFolderWindow.h"
#include "data/Names.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorRules.h"
#include "editor/EditorWindow.h"
#include "editor/tests/UserActions.h"
#include "forms/Modules.h"
#include "forms/TypingWatch.h"
#include "host/tests/ShownMessages.h"
#include "mainwindow/MainWindow.h"
#include "uicontrols/ribbon/RibbonBar.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"
#include "wordproc/WpTextControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <memory>

namespace app {
void registerEditor();
void registerListings();
} // namespace app

using app::CaseFolderWindow;
using app::testing::TestFirm;
using Kind = app::CaseFolderWindow::Kind;

namespace {

const QDate kToday(2026, 12, 13);

// Two clients; client 7 has cases 1 and 2 (1: "Peña c/ Gómez" at "Juzgado 1"), client 9 has case 3.
struct Firm : TestFirm {
    Firm() {
        host::Clock::set(QDateTime(kToday, QTime(10, 0)));
        exec("insert into deptojudi (departamento) values ('Azul'), ('Olavarría')");
        exec("insert into jusgado (juzgado, deptoid) values ('Juzgado 1', 1), ('Juzgado 10', 2), "
             "('Doble', 1), ('Doble', 2)");
        exec("insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, jusgado, "
             "retirado, fechadevuelve) values "
             "('PEÑA ANA', 'Peña c/ Gómez', 1234, '2026-01-10', 7, 'Juzgado 1', -1, '2026-12-20'), "
             "('PEÑA ANA', 'Peña s/ sucesión', 555, '2026-02-01', 7, 'Juzgado 10', -1, '2026-12-01'), "
             "('O''BRIEN LUIS', '100% cobro_de pesos', 777, '2026-01-10', 9, 'Juzgado 1', 0, null)");
        exec("insert into cedula (cedulaid, monto, fechadevolucion, carpetaid, expediente, positivo, "
             "jusgado, notas) "
             "values (12, 12.5, '2026-12-13', 7, 1, -1, 'Juzgado 1', 'primera'), "
             "(120, 0, '2026-12-12', 7, 1, 0, 'Juzgado 10', 'vencida'), "
             "(1200, 3, '2026-12-30', 9, 3, 0, 'Juzgado 1', 'otro cliente'), "
             "(31, 1, '2027-01-05', 7, 2, 0, 'Juzgado 10', 'otro caso')");
        exec("insert into mandamiento (mandamientosid, fechadevolucion, carpetaid, expediente, jusgado) "
             "values "
             "(5, '2026-12-14', 7, 1, 'Juzgado 1'), (6, '2026-11-01', 9, 3, 'Juzgado 10')");
        exec("insert into oficios (oficiosid, fechadevolucion, expediente, caarpetaid, jusgado, rechazada) "
             "values "
             "(40, '2026-12-13', 1, 7, 'Juzgado 1', -1), (41, '2026-12-15', 3, 9, 'Juzgado 10', 0)");
        app::Modules::clear();
    }
    ~Firm() { app::Modules::clear(); }

    void caseMode(const QString& client = "7", qint64 caseId = 1) {
        auto& c = app::context();
        c.ContextoCliente = 1;
        c.CarpetaVuelveAClientes = 1;
        c.ClienteActual = client;
        c.ExpedienteActual = caseId;
        c.AutosActual = "Peña c/ Gómez";
        c.NumExpedienteActual = "1234";
    }
    void firmWide() {
        app::context().ContextoCliente = 0;
        app::context().CarpetaVuelveAClientes = 0;
    }
    std::unique_ptr<CaseFolderWindow> open() {
        auto w = std::make_unique<CaseFolderWindow>();
        EXPECT_TRUE(w->loadError().isEmpty()) << qPrintable(w->loadError());
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // The panels' effect without its pauses.
        if (auto* effect = w->findChild<widgets::WndShow*>("WndShow1")) {
            effect->stepInterval = 0;
            effect->steps = 2;
        }
        return w;
    }
};

template <typename T> T* find(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

QStringList column(data::Recordset& rs, const char* field) {
    QStringList out;
    for (int r = 0; r < rs.recordCount(); ++r)
        out << rs.valueAt(r, field).toString();
    return out;
}

void setText(QWidget& w, const char* box, const QString& text) {
    find<qkxp::XPText>(w, box)->setText(text);
}

// The row of the grid whose field holds the value; a failure when there is none.
int rowWith(widgets::DataGrid* g, const char* field, const QVariant& value) {
    data::Recordset* rs = g->recordset();
    EXPECT_TRUE(rs) << qPrintable(g->objectName()) << " is bound to nothing";
    for (int r = 0; rs && r < rs->recordCount(); ++r)
        if (rs->valueAt(r, field) == value) return r;
    ADD_FAILURE() << qPrintable(g->objectName()) << " has no row with " << field << " "
                  << qPrintable(value.toString());
    return -1;
}

// Selects the row of the grid whose field holds the value, as the grid's own click does.
void pick(QWidget& w, const char* grid, const char* field, const QVariant& value) {
    auto* g = find<widgets::DataGrid>(w, grid);
    if (const int r = rowWith(g, field, value); r >= 0) g->clickRow(r);
}

// Clicks, as the user does, the row of the grid whose field holds the value.
void clickRowWith(QWidget& w, const char* grid, const char* field, const QVariant& value) {
    auto* g = find<widgets::DataGrid>(w, grid);
    if (const int r = rowWith(g, field, value); r >= 0) app::testing::clickRow(g, r);
}

} // namespace

namespace {

// The case folder on screen, driven as its user drives it: mouse clicks on grid rows, on empty
// grids and on buttons, keys into the boxes, and the panels' slides run by their own timers
// (short steps, so that a test does not wait a second for each).
struct Desk {
    explicit Desk(Firm& f, int stepInterval = 2, int steps = 3) : firm(f), w(f.open()) {
        if (auto* effect = w->findChild<widgets::WndShow*>("WndShow1")) {
            effect->stepInterval = stepInterval;
            effect->steps = steps;
        }
        w->show();
    }
    template <typename T> T* get(const char* name) { return find<T>(*w, name); }
    bool shown(const char* name) { return get<QWidget>(name)->isVisible(); }

    void click(const char* button) {
        auto* b = get<QWidget>(button);
        ASSERT_TRUE(b->isVisible()) << button << " is not on screen";
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // Clicks the row of the grid whose field holds the value.
    void clickRow(const char* grid, const char* field, const QVariant& value) {
        clickRowWith(*w, grid, field, value);
    }
    void clickEmptyGrid(const char* grid) {
        auto* g = get<widgets::DataGrid>(grid);
        ASSERT_EQ(g->model() ? g->model()->rowCount() : 0, 0) << grid << " is not empty";
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->viewport()->rect().center());
    }
    // Replaces what a themed text box holds by typing, as a user selects it all and types over.
    void type(const char* box, const QString& text) {
        QLineEdit* edit = get<qkxp::XPText>(box)->innerEdit();
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Types over a line the user types into whole (a date box, a court box): all of it selected,
    // erased, the text typed; a completion the list offers beyond it erased too.
    void typeLine(QLineEdit* edit, const QString& text) {
        ASSERT_TRUE(edit && edit->isVisible());
        QApplication::setActiveWindow(w.get());
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        // Letters beyond ASCII come as the text of a key, as a keyboard sends them.
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QTest::keyClick(edit, Qt::Key_Delete);
    }
    // A date typed into a date box, and Tab on to the next box.
    void typeDate(const char* picker, const QString& text) {
        auto* box = get<QLineEdit>(picker);
        typeLine(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    }
    void typeCourt(const char* combo, const QString& text) {
        auto* box = get<widgets::DataCombo>(combo);
        typeLine(box->lineEdit(), text);
        EXPECT_EQ(box->text(), text);
    }
    void typeNotes(const char* box, const QString& text) {
        auto* notes = get<widgets::MultiLineTextBox>(box);
        ASSERT_TRUE(notes->isVisible()) << box;
        QTest::mouseClick(notes->viewport(), Qt::LeftButton, {}, notes->viewport()->rect().center());
        QTest::keyClick(notes, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(notes, Qt::Key_Delete);
        QTest::keyClicks(notes, text);
    }
    // A check box the user makes show ticked, clicking it when it does not yet.
    void tick(const char* box) {
        auto* check = get<widgets::XpCheckBox>(box);
        if (check->value() == 0) click(box);
        EXPECT_EQ(check->value(), 1) << box;
    }
    // The row a grid highlights, -1 for none.
    int highlighted(const char* grid) {
        const QItemSelectionModel* selection = get<widgets::DataGrid>(grid)->selectionModel();
        if (!selection) return -1; // never bound
        const QModelIndexList rows = selection->selectedRows();
        return rows.size() == 1 ? rows.first().row() : rows.isEmpty() ? -1 : -2;
    }
    // Every highlighted row is one whose record the window shows: a notice in its panel, the case
    // whose notices are listed, the writing in the viewer.
    void expectHighlightsShown(const char* step) {
        SCOPED_TRACE(step);
        const char* const grids[] = {"DataGrid1", "DataGrid2", "DataGrid3"};
        const char* const panels[] = {"xpFrame6", "xpFrame4", "xpFrame5"};
        const char* const numbers[] = {"cedulaid", "mandamientosid", "oficiosid"};
        const char* const boxes[] = {"XPText1", "XPText4", "XPText7"};
        for (int k = 0; k < 3; ++k) {
            const int row = highlighted(grids[k]);
            if (row == -1) continue;
            ASSERT_GE(row, 0) << grids[k];
            EXPECT_TRUE(shown(panels[k])) << grids[k] << " highlights a row with its panel away";
            EXPECT_EQ(w->mode(Kind(k)), 2) << grids[k];
            EXPECT_EQ(get<qkxp::XPText>(boxes[k])->text(),
                      get<widgets::DataGrid>(grids[k])->recordset()->valueAt(row, numbers[k]).toString())
                << grids[k] << " highlights one notice, its panel shows another";
        }
        if (const int row = highlighted("DataGrid5"); row != -1) {
            EXPECT_TRUE(shown("xpFrame10"));
            EXPECT_EQ(get<widgets::Label>("Label32")->text(),
                      "Tipo: " + firm.env->rsescrito().valueAt(row, "tipo").toString());
        }
        if (const int row = highlighted("DataGrid4"); row != -1) {
            EXPECT_EQ(firm.env->rsexpediente().valueAt(row, "autoexpediente").toLongLong(),
                      app::context().ExpedienteActual);
        }
    }
    // What the main window's picture does after it shows the folder firm-wide.
    void openedFirmWide() {
        for (const char* hidden :
             {"XPButton16", "XPButton15", "XPButton14", "XPButton18", "XPButton13", "XPButton17"})
            get<QWidget>(hidden)->setVisible(false);
        for (const char* shown :
             {"XPButton4", "XPButton6", "Label19", "Label20", "Label21", "XPText9", "XPText10", "XPText11"})
            get<QWidget>(shown)->setVisible(true);
    }
    // The detail panels on screen.
    QStringList panelsShown() {
        QStringList out;
        for (const char* p : {"xpFrame6", "xpFrame4", "xpFrame5", "xpFrame7", "xpFrame10"})
            if (shown(p)) out << p;
        return out;
    }

    Firm& firm;
    std::unique_ptr<CaseFolderWindow> w;
};

// The folder as the main window opens it: through the module registry over `main`, its panels
// sliding in short steps.
CaseFolderWindow* openFolderOver(QWidget& main) {
    auto* w = static_cast<CaseFolderWindow*>(app::Modules::open("Form5", &main));
    if (w)
        if (auto* effect = w->findChild<widgets::WndShow*>("WndShow1")) {
            effect->stepInterval = 2;
            effect->steps = 3;
        }
    return w;
}

editor::EditorWindow* openEditor() {
    return qobject_cast<editor::EditorWindow*>(app::Modules::openWindow("frmMDIParent"));
}

void clickIn(QWidget* b) {
    ASSERT_TRUE(b->isVisible()) << qPrintable(b->objectName());
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// In the editor, "Guardar en la carpeta del cliente" on the ribbon: the document with its save
// panel.
editor::DocumentWindow* openSavePanel(editor::EditorWindow& editor) {
    auto* ribbon = editor.RibbonBar1();
    const QPoint save = ribbon->centreOf("ButMouse", ribbon->buttonMember("1"));
    QTest::mouseMove(ribbon, save);
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, save);
    return editor.ActiveForm();
}

// "Nuevo Escrito" and "Guardar" of the save panel.
void storeNewWriting(editor::DocumentWindow& doc) {
    clickIn(find<QWidget>(doc, "XPButton3"));
    clickIn(find<QWidget>(doc, "XPButton1"));
}

// "Ver Escrito en el Editor de Texto" from the menu of the writings list, over the row the user
// picked; the real editor once it has taken the writing, nullptr when it does not come up.
editor::EditorWindow* lookAtWritingInEditor(CaseFolderWindow& w) {
    auto* writings = find<widgets::DataGrid>(w, "DataGrid5");
    const QModelIndexList picked = writings->selectionModel()->selectedRows();
    if (picked.size() != 1) return nullptr;
    QTest::mouseClick(writings->viewport(), Qt::RightButton, {},
                      writings->visualRect(writings->model()->index(picked.first().row(), 0)).center());
    QMenu* menu = nullptr;
    if (!QTest::qWaitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible()) menu = m;
            return menu != nullptr;
        }))
        return nullptr;
    QAction* look = menu->findChild<QAction*>("escritoeditor");
    if (!look) return nullptr;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(look).center());
    if (!QTest::qWaitFor([] {
            return openEditor() && openEditor()->isVisible() && openEditor()->ActiveForm() &&
                   app::context().CargarEscritoActual == 0;
        }))
        return nullptr;
    return openEditor();
}

// The case folder as the program opens it over its main window, with the real editor and the
// listings menus of the writings list registered.
struct FolderWithEditor {
    FolderWithEditor() {
        app::registerCaseFolder();
        app::registerEditor();
        app::registerListings();
        main.setObjectName("form1");
        main.show();
    }
    CaseFolderWindow* open() { return openFolderOver(main); }
    QWidget main;
};

// Letters typed at the end of the editor's active document.
void typeAtEnd(editor::EditorWindow& editor, const QString& letters) {
    auto* text = editor.ActiveForm()->WpTextControl1();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    edtest::typeKeys(text, letters);
}

// A menu item of the editor's active document picked on its menu bar, as the user picks it.
void editorMenu(editor::EditorWindow& editor, std::initializer_list<const char*> path) {
    editor::DocumentWindow* doc = editor.ActiveForm();
    ASSERT_TRUE(doc);
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    ASSERT_TRUE(edtest::clickMenu(
        editor.menuBar(), [doc](const QString& name) { return doc->item(name); }, path));
}

} // namespace

TEST(CaseFolder, CaseModeListsTheNoticesAndWritingsOfTheCase) {
    Firm firm;
    firm.exec("insert into Escritos (tipo, idcuenta, expedienteid, fecha) values ('Demanda', '7', '1', "
              "'2026-03-01'), ('Otro', '7', '2', '2026-03-02')");
    firm.caseMode();
    auto w = firm.open();
    EXPECT_TRUE(w->loaded());
    EXPECT_EQ(w->size(), QSize(1024, 768));
    auto& env = *firm.env;
    EXPECT_EQ(column(env.rsceddula(), "cedulaid"), (QStringList{"12", "120"}));
    EXPECT_EQ(column(env.rsmandamiento(), "mandamientosid"), QStringList{"5"});
    EXPECT_EQ(column(env.rsoficio(), "oficiosid"), QStringList{"40"});
    EXPECT_EQ(column(env.rsescrito(), "tipo"), QStringList{"Demanda"});
    auto* cedulas = find<widgets::DataGrid>(*w, "DataGrid1")->gridModel();
    EXPECT_EQ(cedulas->columnCaption(0), QStringLiteral("NºCedula"));
    EXPECT_EQ(cedulas->columnCaption(5), QStringLiteral("Cliente"));
    EXPECT_EQ(cedulas->columnCaption(10), QStringLiteral("Juzgado"));
    EXPECT_EQ(find<widgets::DataGrid>(*w, "DataGrid3")->gridModel()->columnCaption(6),
              QStringLiteral("Cliente"));
    auto* writings = find<widgets::DataGrid>(*w, "DataGrid5")->gridModel();
    EXPECT_EQ(writings->columnCaption(3), QStringLiteral("Fecha de Creacion"));
    for (int c : {1, 2, 5, 6, 7, 8})
        EXPECT_TRUE(writings->isColumnHidden(c)) << c;
    EXPECT_FALSE(find<QWidget>(*w, "XPButton4")->isVisibleTo(w.get()));
    for (const char* panel : {"xpFrame6", "xpFrame4", "xpFrame5", "xpFrame7", "xpFrame8", "xpFrame10"})
        EXPECT_FALSE(find<QWidget>(*w, panel)->isVisibleTo(w.get())) << panel;
    EXPECT_EQ(app::context().CargarEscritoActual, 0);
}

TEST(CaseFolder, FirmWideListsEveryNoticeDueTodayOrLater) {
    Firm firm;
    firm.exec(
        "insert into Escritos (tipo, idcuenta, expedienteid, fecha) values ('A', '7', '1', '2026-03-01'), "
        "('B', '9', '3', '2026-01-01')");
    firm.firmWide();
    auto w = firm.open();
    auto& env = *firm.env;
    QStringList cedulas = column(env.rsceddula(), "cedulaid");
    cedulas.sort();
    EXPECT_EQ(cedulas, (QStringList{"12", "1200", "31"})); // 120 fell due yesterday
    EXPECT_EQ(column(env.rsmandamiento(), "mandamientosid"), QStringList{"5"});
    EXPECT_EQ(column(env.rsoficio(), "oficiosid").size(), 2);
    EXPECT_EQ(column(env.rsescrito(), "tipo"), (QStringList{"B", "A"}));
    EXPECT_TRUE(find<QWidget>(*w, "XPButton4")->isVisibleTo(w.get()));
}

TEST(CaseFolder, AnEmptyClientOpensNothingAndSaysWhy) {
    Firm firm;
    firm.caseMode(QString());
    QWidget opener;
    opener.show();
    app::Modules::addWindow("Form5", [] { return new CaseFolderWindow(); });
    QWidget* w = app::Modules::open("Form5", &opener);
    ASSERT_TRUE(w);
    EXPECT_FALSE(static_cast<CaseFolderWindow*>(w)->loaded());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("   Informe del sistema"));
    QTest::qWait(5);
    EXPECT_EQ(app::Modules::openWindow("Form5"), nullptr);
    EXPECT_TRUE(opener.isVisible());
}

TEST(CaseFolder, ClosingReturnsToTheWindowThatOpenedIt) {
    Firm firm;
    firm.caseMode();
    QWidget clients;
    clients.setObjectName("Form2");
    clients.show();
    app::registerCaseFolder();
    QWidget* w = app::Modules::open("Form5", &clients);
    ASSERT_TRUE(w);
    EXPECT_FALSE(clients.isVisible());
    EXPECT_TRUE(w->isVisible());
    w->close();
    QTest::qWait(1);
    EXPECT_TRUE(clients.isVisible());
    EXPECT_EQ(app::Modules::openWindow("Form5"), nullptr);
}

TEST(CaseFolder, PanelsSwitchOnePanelAtATime) {
    Firm firm;
    firm.caseMode();
    auto w = firm.open();
    w->show();
    auto shown = [&](const char* p) { return find<QWidget>(*w, p)->isVisible(); };
    pick(*w, "DataGrid1", "cedulaid", 12);
    EXPECT_TRUE(shown("xpFrame6"));
    EXPECT_EQ(w->CedulaVisible, 1);
    EXPECT_EQ(w->ModoCedula, 2);
    pick(*w, "DataGrid2", "mandamientosid", 5);
    EXPECT_FALSE(shown("xpFrame6"));
    EXPECT_TRUE(shown("xpFrame4"));
    EXPECT_EQ(w->ModoCedula, 0);
    EXPECT_EQ(w->ModoMandamiento, 2);
    // The writings viewer covers the grids; a notice pick takes it away again.
    firm.exec("insert into Escritos (tipo, idcuenta, expedienteid, fecha) values ('Demanda', '7', '1', "
              "'2026-03-01')");
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsescrito(), "select * from escritos").ok());
    find<widgets::DataGrid>(*w, "DataGrid5")->clickRow(0);
    EXPECT_TRUE(shown("xpFrame10"));
    EXPECT_FALSE(shown("xpFrame4"));
    EXPECT_EQ(w->MandamientoVisible, 0);
    pick(*w, "DataGrid3", "oficiosid", 40);
    EXPECT_FALSE(shown("xpFrame10"));
    EXPECT_TRUE(shown("xpFrame5"));
    find<qkxp::XPButton>(*w, "XPButton1")->Click(); // " Ver expedientes"
    EXPECT_FALSE(shown("xpFrame5"));
    EXPECT_TRUE(shown("xpFrame7"));
    EXPECT_EQ(column(firm.env->rsexpediente(), "autoexpediente"), (QStringList{"1", "2"}));
    // "Ver todo" hides a shown panel with its flag.
    w->Load();
    EXPECT_FALSE(shown("xpFrame7"));
    EXPECT_EQ(w->ExpedientesVisible, 0);
}

TEST(CaseFolder, EachKindIsAddedPickedAndChanged) {
    struct Case {
        Kind kind;
        const char* table;
        const char* number;
        const char* client;
        const char* checks[3];
        const char* boxes[3];
        const char* grid;
        int listed; // a notice of the case, whose pick brings the kind's panel
        const char* newButton;
        const char* saveButton;
    };
    const Case cases[] = {
        {Kind::Cedula,
         "cedula",
         "cedulaid",
         "carpetaid",
         {"retirado", "positivo", nullptr},
         {"xpCheckBox7", "xpCheckBox4", nullptr},
         "DataGrid1",
         12,
         "XPButton17",
         "XPButton13"},
        {Kind::Mandamiento,
         "mandamiento",
         "mandamientosid",
         "carpetaid",
         {"retirado", "positivo", nullptr},
         {"xpCheckBox6", "xpCheckBox3", nullptr},
         "DataGrid2",
         5,
         "XPButton18",
         "XPButton14"},
        {Kind::Oficio,
         "oficios",
         "oficiosid",
         "caarpetaid",
         {"entregado", "rechazada", "contestado"},
         {"xpCheckBox5", "xpCheckBox1", "xpCheckBox2"},
         "DataGrid3",
         40,
         "XPButton16",
         "XPButton15"},
    };
    const char* const numberBoxes[] = {"XPText1", "XPText4", "XPText7"};
    const char* const amountBoxes[] = {"XPText2", "XPText5", "XPText8"};
    const char* const notesBoxes[] = {"Text1", "Text2", "Text3"};
    const char* const courts[] = {"DataCombo3", "DataCombo2", "DataCombo1"};
    const char* const returns[] = {"DTPicker3", "DTPicker6", "DTPicker9"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Firm firm;
        firm.caseMode();
        Desk d(firm);
        const int k = int(c.kind);
        // The kind's panel comes with a notice of the case, at "Juzgado 1"; "Nuevo" starts another.
        d.clickRow(c.grid, c.number, c.listed);
        d.click(c.newButton);
        EXPECT_EQ(d.get<qkxp::XPText>(numberBoxes[k])->text(), QStringLiteral("1234"));
        EXPECT_EQ(d.get<qkxp::XPText>(amountBoxes[k])->text(), QStringLiteral("0.00"));
        EXPECT_EQ(d.get<widgets::MultiLineTextBox>(notesBoxes[k])->text(), QStringLiteral("Peña c/ Gómez"));
        EXPECT_EQ(d.w->mode(c.kind), 1);
        d.type(amountBoxes[k], "12,5");
        d.typeCourt(courts[k], "Juzgado 10");
        d.typeDate(returns[k], "03/02/2027");
        d.tick(c.boxes[1]);
        d.click(c.saveButton);
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) // adding asks nothing
            << qPrintable(Firm::shownTexts().join('\n'));
        EXPECT_EQ(d.w->mode(c.kind), 2);
        // Stored, the panel shows the amount as every sum of money shows: pesos and cents.
        EXPECT_EQ(d.get<qkxp::XPText>(amountBoxes[k])->text().toStdString(), "12,50");
        const QString where = QStringLiteral(" from %1 where %2 = 1234").arg(c.table, c.number);
        EXPECT_EQ(firm.value("select count(*)" + where).toInt(), 1);
        EXPECT_EQ(firm.value(QStringLiteral("select %1").arg(c.client) + where).toInt(), 7);
        EXPECT_EQ(firm.value("select expediente" + where).toInt(), 1);
        EXPECT_DOUBLE_EQ(firm.value("select monto" + where).toDouble(), 12.5);
        EXPECT_EQ(firm.value("select iddepto" + where).toInt(), 2);
        EXPECT_EQ(firm.value("select fechadevolucion" + where).toString(), QStringLiteral("2027-02-03"));
        EXPECT_EQ(firm.value(QStringLiteral("select %1").arg(c.checks[1]) + where).toInt(), -1);

        // Picked again, the panel shows the row in es-AR form; a re-save keeps the amount.
        d.click(c.newButton);
        d.clickRow(c.grid, c.number, 1234);
        EXPECT_EQ(d.get<qkxp::XPText>(amountBoxes[k])->text(), QStringLiteral("12,50"));
        EXPECT_EQ(d.get<widgets::XpCheckBox>(c.boxes[1])->value(), 1);
        EXPECT_EQ(d.get<widgets::XpCheckBox>(c.boxes[0])->value(), 0);
        EXPECT_EQ(d.get<widgets::DataCombo>(courts[k])->text(), QStringLiteral("Juzgado 10"));
        d.type(numberBoxes[k], "4321");
        d.tick(c.boxes[0]);
        d.typeNotes(notesBoxes[k], "cambiada");
        host::MessageBoxes::scriptAnswers({host::vbYes});
        d.click(c.saveButton);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Modificación de Registro"));
        const QString changed = QStringLiteral(" from %1 where %2 = 4321").arg(c.table, c.number);
        EXPECT_EQ(firm.value("select count(*)" + changed).toInt(), 1);
        EXPECT_DOUBLE_EQ(firm.value("select monto" + changed).toDouble(), 12.5);
        EXPECT_EQ(firm.value("select notas" + changed).toString(), QStringLiteral("cambiada"));
        EXPECT_EQ(firm.value(QStringLiteral("select %1").arg(c.checks[0]) + changed).toInt(), -1);
        EXPECT_EQ(firm.value(QStringLiteral("select %1").arg(c.client) + changed).toInt(), 7);
        // Answering No writes nothing.
        d.type(numberBoxes[k], "999");
        host::MessageBoxes::scriptAnswers({host::vbNo});
        d.click(c.saveButton);
        EXPECT_EQ(host::MessageBoxes::shown().size(), 2);
        EXPECT_EQ(firm.value("select count(*)" + changed).toInt(), 1);
    }
}

TEST(CaseFolder, GuardarWritesTheRowThePanelShowsOrRefuses) {
    {
        // Nothing picked (a case with no cédulas, whose empty list brings the panel): it says so
        // and asks nothing.
        Firm firm;
        firm.exec("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, jusgado) values "
                  "('PEÑA ANA', 'Peña c/ Ruiz', 4444, 7, 'Juzgado 1')");
        firm.caseMode("7", firm.value("select max(autoexpediente) from expediente").toLongLong());
        Desk d(firm);
        d.clickEmptyGrid("DataGrid1");
        host::MessageBoxes::scriptAnswers({host::vbYes});
        d.click("XPButton13");
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_NE(shownmessages::at(0).text.indexOf("ninguna cédula"), -1);
        EXPECT_EQ(firm.value("select count(*) from cedula").toInt(), 4);
    }
    Firm firm;
    firm.caseMode();
    Desk d(firm);
    auto& rs = firm.env->rsceddula();
    d.clickRow("DataGrid1", "cedulaid", 120);
    // Another list moves the shared recordset: the save still writes cédula 120.
    ASSERT_TRUE(data::ReopenRecordset(rs, "select * from cedula order by cedulaid desc").ok());
    EXPECT_EQ(rs.value("cedulaid").toInt(), 1200);
    d.type("XPText1", "121");
    host::MessageBoxes::scriptAnswers({host::vbYes});
    d.click("XPButton13");
    EXPECT_EQ(firm.value("select notas from cedula where cedulaid = 121").toString(),
              QStringLiteral("vencida"));
    EXPECT_EQ(firm.value("select count(*) from cedula where cedulaid = 1200").toInt(), 1);
    host::MessageBoxes::clearShown();

    // A list without that row: the save finds it by its key, names it in its question, writes it.
    ASSERT_TRUE(data::ReopenRecordset(rs, "select * from cedula where cedulaid = 1200").ok());
    d.type("XPText1", "122");
    host::MessageBoxes::scriptAnswers({host::vbYes});
    d.click("XPButton13");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text,
              QStringLiteral("Esta por modificar la cedula Nº 121: su número pasa de 121 a 122.¿Continua?"));
    EXPECT_EQ(firm.value("select notas from cedula where cedulaid = 122").toString(),
              QStringLiteral("vencida"));
    EXPECT_EQ(firm.value("select count(*) from cedula where cedulaid = 1200").toInt(), 1);
    host::MessageBoxes::clearShown();

    // Deleted by another copy of the program: told, asked nothing, nothing written.
    ASSERT_TRUE(firm.env->execute("delete from cedula where cedulaid = 122").ok());
    d.type("XPText1", "123");
    d.click("XPButton13");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_NE(shownmessages::at(0).text.indexOf("ya no existe"), -1);
    EXPECT_EQ(firm.value("select count(*) from cedula where cedulaid in (122, 123)").toInt(), 0);
    EXPECT_EQ(firm.value("select count(*) from cedula").toInt(), 3);
}

TEST(CaseFolder, NumbersAndAmountsThatAreNotNumbersAreRefused) {
    Firm firm;
    firm.caseMode();
    Desk d(firm);
    d.clickRow("DataGrid1", "cedulaid", 12);
    const int before = firm.value("select count(*) from cedula").toInt();
    const std::pair<const char*, const char*> bad[] = {{"XPText1", "12a"},
                                                       {"XPText2", "doce"},
                                                       {"XPText1", "1'2"},
                                                       {"XPText1", "20-30111222-3"},
                                                       {"XPText1", "12,345"}};
    for (const auto& [box, text] : bad) {
        host::MessageBoxes::scriptAnswers({host::vbOK}); // the refused typing before let go
        d.click("XPButton17");                           // "Nueva Cedula"
        host::MessageBoxes::clearShown();
        d.type(box, text);
        d.click("XPButton13"); // "Guardar"
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << text;
        EXPECT_EQ(shownmessages::at(0).style & host::vbCritical, host::vbCritical);
        EXPECT_EQ(d.w->ModoCedula, 1);
    }
    EXPECT_EQ(firm.value("select count(*) from cedula").toInt(), before);
    // The amount and number boxes keep the keys as typed; the amount reader takes the comma.
    d.type("XPText2", "12,5");
    EXPECT_EQ(d.get<qkxp::XPText>("XPText2")->text(), QStringLiteral("12,5"));
    d.type("XPText1", "1,2");
    EXPECT_EQ(d.get<qkxp::XPText>("XPText1")->text(), QStringLiteral("1,2"));
    // An emptied number is none a court gives: refused beside its box, nothing stored.
    d.click("XPButton17");
    d.type("XPText1", "");
    d.type("XPText2", "1.234,50");
    host::MessageBoxes::clearShown();
    d.click("XPButton13");
    EXPECT_TRUE(host::MessageBoxes::shownBeside(d.get<qkxp::XPText>("XPText1")));
    EXPECT_EQ(Firm::shownTexts(), QStringList{"Falta el número de la cédula: escríbalo, por ejemplo 5.001."});
    EXPECT_EQ(firm.value("select count(*) from cedula").toInt(), before);
    // "1.234,50" is read in es-AR form.
    d.type("XPText1", "76");
    d.click("XPButton13");
    EXPECT_DOUBLE_EQ(firm.value("select monto from cedula where cedulaid = 76").toDouble(), 1234.5);
    // "1.500" typed is fifteen hundred, as in every amount box of the program.
    d.click("XPButton17");
    d.type("XPText1", "77");
    d.type("XPText2", "1.500");
    d.click("XPButton13");
    EXPECT_DOUBLE_EQ(firm.value("select monto from cedula where cedulaid = 77").toDouble(), 1500);
    // A number written with its thousands points, or spaces, is that number.
    for (const char* typed : {"12.345", " 12 345 "}) {
        host::MessageBoxes::clearShown();
        d.click("XPButton17");
        d.type("XPText1", QString::fromLatin1(typed));
        d.click("XPButton13");
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
    }
    EXPECT_EQ(firm.value("select count(*) from cedula where cedulaid = 12345").toInt(), 2);
}

// The notes of a notice are left with Tab, as every box of the panel: Tab and Ctrl+Tab go on to the
// next control, and no tab character is typed into the notes.
TEST(CaseFolder, TabLeavesTheNotesOfANotice) {
    Firm firm;
    firm.caseMode();
    Desk d(firm);
    d.clickRow("DataGrid1", "cedulaid", 12);
    auto* notes = d.get<widgets::MultiLineTextBox>("Text1");
    ASSERT_TRUE(notes->isVisible());
    for (const Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        QTest::mouseClick(notes->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_TRUE(QTest::qWaitFor([notes] { return notes->hasFocus(); }));
        const QString before = notes->toPlainText();
        QTest::keyClick(notes, Qt::Key_Tab, mods);
        EXPECT_FALSE(notes->hasFocus()) << "Tab stayed in the notes, modifiers " << int(mods);
        EXPECT_EQ(notes->toPlainText(), before);
        EXPECT_FALSE(notes->toPlainText().contains(QLatin1Char('\t')));
    }
}

// The key goes where the keyboard's would: to the widget that has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused) << "nothing has the focus";
    QTest::keyClick(focused, key, mods);
}

void pressKeys(const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
}

// The control of the design the focus is in (an XPText's inner edit is its box).
QString focusedControl(QWidget& window) {
    for (QWidget* w = QApplication::focusWidget(); w && w != &window; w = w->parentWidget())
        if (dynamic_cast<host::HostedControl*>(w)) return w->objectName();
    return QStringLiteral("(none)");
}

// The cédula panel walked with the keys alone: Tab goes from the number down the panel as it reads
// (the frame drawn under the notes takes no typing unseen), leaves the notes and reaches the
// buttons; Shift+Tab walks back; Enter on "Nueva Cedula" and on "Guardar" presses them, and the
// notice keyed so is stored as typed.
TEST(CaseFolder, ACedulaIsKeyedWithTheKeysAlone) {
    Firm firm;
    firm.caseMode();
    Desk d(firm);
    QApplication::setActiveWindow(d.w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.w.get()));
    d.clickRow("DataGrid1", "cedulaid", 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.shown("xpFrame6") && d.w->CedulaVisible == 1; }));
    d.get<qkxp::XPText>("XPText1")->innerEdit()->setFocus(Qt::MouseFocusReason);
    const QStringList walk = {"XPText1",   "XPText2",    "DTPicker1",   "DTPicker2",
                              "DTPicker3", "DataCombo3", "xpCheckBox7", "xpCheckBox4",
                              "Text1",     "XPButton17", "XPButton20",  "XPButton13"};
    ASSERT_EQ(focusedControl(*d.w), walk.first());
    for (qsizetype i = 1; i < walk.size(); ++i) {
        press(Qt::Key_Tab);
        ASSERT_EQ(focusedControl(*d.w), walk[i]) << "Tab after " << qPrintable(walk[i - 1]);
    }
    for (qsizetype i = walk.size() - 2; i >= 0; --i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(focusedControl(*d.w), walk[i]) << "Shift+Tab after " << qPrintable(walk[i + 1]);
    }
    // To "Nueva Cedula", Enter, and back up to the number.
    for (int i = 0; i < 9; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(focusedControl(*d.w), "XPButton17");
    press(Qt::Key_Return);
    ASSERT_EQ(d.w->ModoCedula, 1) << "Enter on \"Nueva Cedula\" did not press it";
    for (int i = 0; i < 9; ++i)
        press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focusedControl(*d.w), "XPText1");
    pressKeys("7001");
    press(Qt::Key_Tab);
    pressKeys("1500");
    for (const char* date : {"10/12/2026", "15/12/2026", "18/12/2026"}) {
        press(Qt::Key_Tab);
        pressKeys(QString::fromLatin1(date));
    }
    press(Qt::Key_Tab);
    pressKeys("Juzgado 10");
    press(Qt::Key_Tab);
    press(Qt::Key_Space); // "retirado"; "Diligencia Negativa" stays ticked as the panel showed it
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_End, Qt::ControlModifier);
    pressKeys(" tecleada");
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(focusedControl(*d.w), "XPButton13");
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
    EXPECT_EQ(firm.value("select count(*) from cedula where cedulaid = 7001").toInt(), 1);
    EXPECT_EQ(firm.value("select monto || ' ' || fechaentrega || ' ' || fechadiligencia || ' ' || "
                         "fechadevolucion || ' ' || jusgado || ' ' || retirado || ' ' || positivo || ' ' || "
                         "notas from cedula where cedulaid = 7001")
                  .toString(),
              "1500.0 2026-12-10 2026-12-15 2026-12-18 Juzgado 10 -1 -1 Peña c/ Gómez tecleada");
}

// Escape leaves the folder as its title bar's close box does, from whichever control the keys are
// in (a notice list, a box, a date box, the court box, a check box, the notes, a button), and the window that
// opened it comes back. Typing no "Guardar" stored is asked about first: "Cancelar" keeps the
// folder with the typing, "Aceptar" leaves it.
TEST(CaseFolder, EscapeLeavesTheFolderAsItsCloseBoxDoes) {
    const auto opened = [](Firm& firm, QWidget& clients) -> CaseFolderWindow* {
        firm.caseMode();
        clients.setObjectName("Form2");
        clients.show();
        app::registerCaseFolder();
        CaseFolderWindow* w = openFolderOver(clients);
        if (!w) return nullptr;
        QApplication::setActiveWindow(w);
        if (!QTest::qWaitForWindowActive(w)) return nullptr;
        clickRowWith(*w, "DataGrid1", "cedulaid", 12);
        if (!QTest::qWaitFor([&] { return w->CedulaVisible == 1; })) return nullptr;
        return w;
    };
    const auto tabTo = [](CaseFolderWindow& w, const QString& control) {
        for (int i = 0; i < 80 && focusedControl(w) != control; ++i)
            press(Qt::Key_Tab);
        return focusedControl(w) == control;
    };
    const auto gone = [] {
        return QTest::qWaitFor([] { return app::Modules::openWindow("Form5") == nullptr; });
    };
    for (const char* control :
         {"DataGrid1", "XPText1", "DTPicker1", "DataCombo3", "xpCheckBox7", "Text1", "XPButton17"}) {
        SCOPED_TRACE(control);
        Firm firm;
        QWidget clients;
        CaseFolderWindow* w = opened(firm, clients);
        ASSERT_TRUE(w);
        ASSERT_TRUE(tabTo(*w, QString::fromLatin1(control))) << "Tab never reached " << control;
        host::MessageBoxes::clearShown();
        press(Qt::Key_Escape);
        EXPECT_TRUE(gone()) << "Escape in " << control << " did not leave the case folder";
        EXPECT_TRUE(clients.isVisible()) << "the window that opened the folder did not come back";
        EXPECT_EQ(Firm::shownTexts(), QStringList()) << "asked with nothing typed";
    }

    // A cédula's number typed over and not stored.
    Firm firm;
    QWidget clients;
    CaseFolderWindow* w = opened(firm, clients);
    ASSERT_TRUE(w);
    ASSERT_TRUE(tabTo(*w, QStringLiteral("XPText1")));
    press(Qt::Key_A, Qt::ControlModifier);
    pressKeys("7002");
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    press(Qt::Key_Escape);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << "Escape left typing without a question";
    EXPECT_EQ(host::MessageBoxes::shown().first().title, host::AppExit::unsavedTypingTitle());
    ASSERT_EQ(app::Modules::openWindow("Form5"), w) << "\"Cancelar\" let the folder go";
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(find<qkxp::XPText>(*w, "XPText1")->text(), QStringLiteral("7002"));
    host::MessageBoxes::scriptAnswers({host::vbOK});
    press(Qt::Key_Escape);
    EXPECT_TRUE(gone()) << "\"Aceptar\" kept the folder";
    EXPECT_EQ(firm.value("select count(*) from cedula where cedulaid = 7002").toInt(), 0);
}

// A notice list is picked from with the keys as with a click: Space or Enter in a list of one row
// (where the arrows cannot move) shows its notice, and in an empty list brings the empty panel in
// with its new button.
TEST(CaseFolder, SpaceOrEnterInANoticeListPicksAsAClickDoes) {
    Firm firm;
    firm.caseMode("7", 2); // one cédula (31), no mandamiento
    Desk d(firm);
    QApplication::setActiveWindow(d.w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.w.get()));
    auto* cedulas = d.get<widgets::DataGrid>("DataGrid1");
    cedulas->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.w->CedulaVisible == 1; }));
    EXPECT_EQ(d.get<qkxp::XPText>("XPText1")->text(), "31");
    EXPECT_EQ(d.w->ModoCedula, 2);
    auto* mandamientos = d.get<widgets::DataGrid>("DataGrid2");
    ASSERT_EQ(mandamientos->model()->rowCount(), 0);
    mandamientos->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.w->MandamientoVisible == 1; }));
    EXPECT_TRUE(d.shown("XPButton18")) << "no \"Nuevo Mandamiento\" in the panel";
    EXPECT_EQ(d.w->ModoMandamiento, 0);
}

TEST(CaseFolder, ANewNoticeTakesTheClientOfItsCase) {
    Firm firm;
    firm.caseMode();
    Desk d(firm);
    // A stale client left by another window: the case decides.
    app::context().ClienteActual = "9";
    app::context().ExpedienteActual = 2;
    d.clickRow("DataGrid3", "oficiosid", 40);
    d.click("XPButton16"); // "Nuevo Oficio"
    d.click("XPButton15"); // "Guardar"
    EXPECT_EQ(firm.value("select caarpetaid from oficios where expediente = 2").toInt(), 7);
}

TEST(CaseFolder, TheCourtLookupMatchesTheWholeName) {
    Firm firm;
    firm.caseMode();
    Desk d(firm);
    d.clickRow("DataGrid1", "cedulaid", 12);
    struct Court {
        const char* typed;
        int department;
        const char* stored; // a court of the list typed in other letter case is left as the list has it;
                            // nullptr: no court of the list, refused
    };
    const Court courts[] = {{"Juzgado 1", 1, "Juzgado 1"}, {"juzgado 10", 2, "Juzgado 10"},
                            {"Juzgado", 0, nullptr},       {"Doble", 0, "Doble"},
                            {"Juz%", 0, nullptr},          {"O'Brien", 0, nullptr},
                            {"Júzgado 1", 1, "Juzgado 1"}, {" juzgado  10 ", 2, "Juzgado 10"}};
    int n = 500;
    for (const Court& court : courts) {
        SCOPED_TRACE(court.typed);
        host::MessageBoxes::scriptAnswers({host::vbOK}); // a refused notice's typing let go
        d.click("XPButton17");                           // "Nueva Cedula"
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({});
        d.type("XPText1", QString::number(++n));
        d.typeCourt("DataCombo3", court.typed);
        d.click("XPButton13"); // "Guardar"
        if (!court.stored) {
            // A notice under a name that is no court would be in no court's round.
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
            EXPECT_TRUE(shownmessages::at(0).text.contains("no es un juzgado de la lista"))
                << qPrintable(shownmessages::at(0).text);
            EXPECT_EQ(firm.value("select count(*) from cedula where cedulaid = ?", {n}).toInt(), 0);
            continue;
        }
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
        EXPECT_EQ(firm.value("select iddepto from cedula where cedulaid = ?", {n}).toInt(), court.department);
        EXPECT_EQ(firm.value("select jusgado from cedula where cedulaid = ?", {n}).toString(),
                  QString::fromLatin1(court.stored));
    }
}

// An older file may hold a court named like the name of every court, in other letter case, or two
// courts whose names differ in letter case only: a notice is stored under the court the user picked
// from the list, with that court's department, never under the court of every court.
TEST(CaseFolder, ANoticeIsStoredUnderTheCourtPickedFromTheList) {
    Firm firm;
    firm.exec(
        "insert into jusgado (juzgado, deptoid) values ('de todos los juzgados', 3), ('Juzgado de Paz', "
        "4), ('JUZGADO DE PAZ', 5)");
    firm.caseMode();
    Desk d(firm);
    d.clickRow("DataGrid1", "cedulaid", 12);
    const struct {
        const char* court;
        int department;
    } picks[] = {{"de todos los juzgados", 3}, {"JUZGADO DE PAZ", 5}, {"Juzgado de Paz", 4}};
    int n = 700;
    for (const auto& p : picks) {
        SCOPED_TRACE(p.court);
        host::MessageBoxes::clearShown();
        d.click("XPButton17"); // "Nueva Cedula"
        d.type("XPText1", QString::number(++n));
        app::testing::pickFromList(d.get<widgets::DataCombo>("DataCombo3"), QString::fromUtf8(p.court));
        ASSERT_FALSE(HasFatalFailure());
        d.click("XPButton13"); // "Guardar"
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
        EXPECT_EQ(firm.value("select jusgado || '|' || iddepto from cedula where cedulaid = ?", {n})
                      .toString()
                      .toStdString(),
                  std::string(p.court) + "|" + std::to_string(p.department));
    }
}

TEST(CaseFolder, NumberSearchesFindPrefixesAsPlainText) {
    Firm firm;
    // Numbers of 19 digits are found too.
    firm.exec("insert into cedula (cedulaid, fechadevolucion) values (1234567890123456789, '2027-06-01'), "
              "(-12, '2027-06-02')");
    firm.firmWide();
    auto w = firm.open();
    auto& rs = firm.env->rsceddula();
    const std::pair<const char*, QStringList> searches[] = {
        {"12", {"120", "12", "1200", "1234567890123456789"}}, // by return date
        {"123", {"1234567890123456789"}},
        {"-1", {"-12"}},
        {"0", {}},
        {"", {"120", "12", "1200", "31", "1234567890123456789", "-12"}},
        {"1%", {}},
        {"_2", {}},
        {"1'", {}},
    };
    for (const auto& [typed, expected] : searches) {
        setText(*w, "XPText9", "x"); // a change each time
        setText(*w, "XPText9", typed);
        EXPECT_EQ(column(rs, "cedulaid"), expected) << typed;
    }
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    setText(*w, "XPText11", "4");
    EXPECT_EQ(column(firm.env->rsoficio(), "oficiosid"), (QStringList{"40", "41"}));
}

TEST(CaseFolder, CaseFileSearchesFollowTheModeAndTakeTextAsTyped) {
    Firm firm;
    firm.firmWide();
    auto w = firm.open();
    w->showCaseFiles();
    auto& cases = firm.env->rsexpediente();
    EXPECT_EQ(cases.recordCount(), 3);
    struct Search {
        const char* box;
        const char* typed;
        QStringList ids;
    };
    const Search searches[] = {
        // typed with or without its ñ, as a person types without accents
        {"XPText13", "peña", {"1", "2"}}, {"XPText13", "PENA", {"1", "2"}},
        {"XPText13", "o'b", {"3"}},       {"XPText13", "%", {}},
        {"XPText16", "55", {"2"}},        {"XPText12", "3", {"3"}},
    };
    for (const auto& s : searches) {
        setText(*w, s.box, s.typed);
        QStringList ids = column(cases, "autoexpediente");
        ids.sort();
        EXPECT_EQ(ids, s.ids) << s.box << " " << s.typed;
    }
    find<widgets::MultiLineTextBox>(*w, "Text4")->setText("100% cobro_");
    EXPECT_EQ(column(cases, "autoexpediente"), QStringList{"3"});
    find<widgets::MultiLineTextBox>(*w, "Text4")->setText("0% c");
    EXPECT_EQ(column(cases, "autoexpediente"), QStringList{"3"});

    // Case mode: only the client's case files.
    app::context().ContextoCliente = 1;
    app::context().ClienteActual = "7";
    setText(*w, "XPText13", "");
    EXPECT_EQ(column(cases, "autoexpediente"), (QStringList{"1", "2"}));
    find<widgets::DatePicker>(*w, "DTPicker10")->setValue(QDate(2026, 1, 10));
    EXPECT_EQ(column(cases, "autoexpediente"), QStringList{"1"});
    // Withdrawn case files, all courts or exactly one.
    find<widgets::DataCombo>(*w, "DataCombo4")->setText("De todos los Juzgados");
    find<qkxp::XPButton>(*w, "XPButton5")->Click();
    EXPECT_EQ(column(cases, "autoexpediente"), (QStringList{"1", "2"})); // by court
    find<widgets::DataCombo>(*w, "DataCombo4")->setText("Juzgado 1");
    find<qkxp::XPButton>(*w, "XPButton5")->Click();
    EXPECT_EQ(column(cases, "autoexpediente"), QStringList{"1"});
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
}

TEST(CaseFolder, PickingACaseLoadsItsNoticesAndTheSearchesGoOnWorking) {
    Firm firm;
    firm.exec("insert into Escritos (tipo, idcuenta, expedienteid, fecha) values ('Cédula', '7', '2', "
              "'2026-03-01')");
    firm.firmWide();
    auto w = firm.open();
    w->showCaseFiles();
    auto& cases = firm.env->rsexpediente();
    // The title box already holds the title of the case about to be picked.
    find<widgets::MultiLineTextBox>(*w, "Text4")->setText("Peña s/ sucesión");
    ASSERT_EQ(cases.recordCount(), 1);
    find<widgets::DataGrid>(*w, "DataGrid4")->clickRow(0);
    EXPECT_EQ(cases.recordCount(), 1); // the pick searched nothing
    EXPECT_EQ(w->CargandoExpediente, 0);
    EXPECT_EQ(find<qkxp::XPText>(*w, "XPText13")->text(), QStringLiteral("PEÑA ANA"));
    EXPECT_EQ(find<qkxp::XPText>(*w, "XPText16")->text(), QStringLiteral("555"));
    EXPECT_EQ(find<widgets::DatePicker>(*w, "DTPicker10")->value(), QDate(2026, 2, 1));
    EXPECT_EQ(app::context().ExpedienteActual, 2);
    EXPECT_EQ(app::context().AutosActual, QStringLiteral("Peña s/ sucesión"));
    EXPECT_EQ(app::context().NumExpedienteActual, QStringLiteral("555"));
    EXPECT_EQ(column(firm.env->rsceddula(), "cedulaid"), QStringList{"31"});
    EXPECT_EQ(firm.env->rsmandamiento().recordCount(), 0);
    EXPECT_EQ(column(firm.env->rsescrito(), "tipo"), QStringList{"Cédula"});
    EXPECT_EQ(find<widgets::DataGrid>(*w, "DataGrid1")->gridModel()->columnCaption(0),
              QStringLiteral("NºCedula"));
    // The next keystroke searches.
    setText(*w, "XPText13", "O'");
    EXPECT_EQ(column(cases, "autoexpediente"), QStringList{"3"});
}

// A new cédula typed belongs to its case. "Ver expedientes" would hide it: asked first, in the
// words of what the user did; "Cancelar", the ready button, keeps the panel in sight, and its
// "Guardar" stores the cédula under its case. "Aceptar" lets it go: none of it stays to be stored
// under the case picked next.
TEST(CaseFolder, ANewNoticeTypedStaysWithItsCaseWhateverIsPickedNext) {
    Firm firm;
    firm.caseMode();
    Desk d(firm);
    QApplication::setActiveWindow(d.w.get());
    d.clickRow("DataGrid1", "cedulaid", 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.shown("xpFrame6") && d.w->CedulaVisible == 1; }));
    d.click("XPButton17"); // "Nueva Cedula"
    d.type("XPText1", "7001");
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({}); // the ready button
    d.click("XPButton1");                  // " Ver expedientes"
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    const host::ShownMessage asked = host::MessageBoxes::shown().front();
    EXPECT_TRUE(asked.text.contains(QStringLiteral("Carpeta: Numero de Cedula"))) << qPrintable(asked.text);
    EXPECT_TRUE(asked.text.contains(QStringLiteral("Si deja la cédula"))) << qPrintable(asked.text);
    EXPECT_FALSE(asked.text.contains(QStringLiteral("Si sale ahora"))) << qPrintable(asked.text);
    EXPECT_EQ(asked.style & host::vbDefaultButton2, host::vbDefaultButton2);
    EXPECT_TRUE(d.shown("xpFrame6"));
    EXPECT_FALSE(d.shown("xpFrame7"));
    EXPECT_EQ(d.get<qkxp::XPText>("XPText1")->text(), QStringLiteral("7001"));
    d.click("XPButton13"); // "Guardar"
    EXPECT_EQ(firm.value("select group_concat(expediente) from cedula where cedulaid = 7001").toString(),
              QStringLiteral("1"));

    d.click("XPButton17");
    d.type("XPText1", "7002");
    host::MessageBoxes::scriptAnswers({host::vbOK});
    d.click("XPButton1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.shown("xpFrame7") && !d.shown("xpFrame6"); }));
    EXPECT_NE(d.get<qkxp::XPText>("XPText1")->text(), QStringLiteral("7002"));
    EXPECT_TRUE(d.w->unsavedTyping().isEmpty());
    d.clickRow("DataGrid4", "numexpediente", 555);
    d.clickRow("DataGrid1", "cedulaid", 31);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.shown("xpFrame6"); }));
    d.click("XPButton13");
    EXPECT_EQ(firm.value("select count(*) from cedula where cedulaid = 7002").toInt(), 0);
}

// Over the whole firm a notice is looked at, not stored: the panels' boxes take no typing, which
// no "Guardar" there could store.
TEST(CaseFolder, FirmWideTheNoticeBoxesTakeNoTyping) {
    Firm firm;
    firm.firmWide();
    Desk d(firm);
    QApplication::setActiveWindow(d.w.get());
    const struct {
        const char* grid;
        const char* field;
        int value;
        const char* panel;
    } kinds[] = {{"DataGrid1", "cedulaid", 12, "xpFrame6"},
                 {"DataGrid2", "mandamientosid", 5, "xpFrame4"},
                 {"DataGrid3", "oficiosid", 40, "xpFrame5"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.panel);
        d.clickRow(k.grid, k.field, k.value);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.shown(k.panel); }));
        QWidget* panel = d.get<QWidget>(k.panel);
        int boxes = 0;
        for (QWidget* box : panel->findChildren<QWidget*>()) {
            if (!box->isVisible() || box->focusProxy()) continue;
            const bool typed = qobject_cast<QLineEdit*>(box) || qobject_cast<QPlainTextEdit*>(box);
            if (!typed) continue;
            ++boxes;
            EXPECT_FALSE(app::fillsRecord(box, d.w.get())) << qPrintable(box->objectName());
            box->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(box, QStringLiteral("9"));
        }
        EXPECT_GE(boxes, 3);
        EXPECT_TRUE(d.w->unsavedTyping().isEmpty()) << qPrintable(d.w->unsavedTyping().join(", "));
    }
}

// A case with no mandamiento and no oficio: Space in the empty list brings the panel in, with no
// notice to show and none begun, and nothing its "Guardar" could store; its boxes take no typing
// (dates typed there would be told unsaved, and the save refuses them). "Nuevo ..." begins a notice,
// and the boxes take the keys again.
TEST(CaseFolder, APanelBroughtInFromAnEmptyListTakesNoTypingUntilANoticeIsBegun) {
    Firm firm;
    firm.caseMode("7", 2);
    Desk d(firm);
    QApplication::setActiveWindow(d.w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.w.get()));
    const struct {
        const char* grid;
        const char* panel;
        const char* newButton;
    } kinds[] = {{"DataGrid2", "xpFrame4", "XPButton18"}, {"DataGrid3", "xpFrame5", "XPButton16"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.panel);
        auto* grid = d.get<widgets::DataGrid>(k.grid);
        ASSERT_EQ(grid->model() ? grid->model()->rowCount() : 0, 0);
        grid->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.shown(k.panel); }));
        QWidget* panel = d.get<QWidget>(k.panel);
        const auto boxes = [&] {
            QList<QWidget*> found;
            for (QWidget* box : panel->findChildren<QWidget*>())
                if (box->isVisible() && !box->focusProxy() &&
                    (qobject_cast<QLineEdit*>(box) || qobject_cast<QPlainTextEdit*>(box)))
                    found << box;
            return found;
        };
        QStringList takeTyping;
        for (QWidget* box : boxes()) {
            if (app::fillsRecord(box, d.w.get()))
                takeTyping << box->parentWidget()->objectName() + "/" + box->objectName();
            box->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(box, QStringLiteral("1"));
        }
        EXPECT_GE(boxes().size(), 5);
        EXPECT_TRUE(takeTyping.isEmpty())
            << "boxes that no button can store take typing: " << qPrintable(takeTyping.join(", "));
        EXPECT_TRUE(d.w->unsavedTyping().isEmpty()) << qPrintable(d.w->unsavedTyping().join(", "));
        // A notice begun: its boxes are typed into.
        auto* begin = d.get<QWidget>(k.newButton);
        begin->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        int typed = 0;
        for (QWidget* box : boxes())
            if (app::fillsRecord(box, d.w.get())) ++typed;
        EXPECT_GE(typed, 5);
    }
}

TEST(CaseFolder, CourtRoundsListOneCourtOrAll) {
    Firm firm;
    firm.firmWide();
    auto w = firm.open();
    find<qkxp::XPButton>(*w, "XPButton4")->Click();
    EXPECT_TRUE(find<QWidget>(*w, "xpFrame8")->isVisibleTo(w.get()));
    EXPECT_EQ(app::context().JuzgadoListado, QStringLiteral("De todos los Juzgados"));
    auto* courts = find<widgets::DataCombo>(*w, "DataCombo5");
    courts->setText("Juzgado 1");
    EXPECT_EQ(column(firm.env->rsceddula(), "cedulaid"), (QStringList{"12", "1200"})); // past due too
    EXPECT_EQ(column(firm.env->rsmandamiento(), "mandamientosid"), QStringList{"5"});
    EXPECT_EQ(column(firm.env->rsoficio(), "oficiosid"), QStringList{"40"});
    EXPECT_EQ(app::context().JuzgadoListado, QStringLiteral("Juzgado 1"));
    // The court's name as the firm's lists compare names: accent marks and blanks aside.
    courts->setText("JÚZGADO  1");
    EXPECT_EQ(column(firm.env->rsceddula(), "cedulaid"), (QStringList{"12", "1200"}));
    courts->setText("De todos los Juzgados");
    EXPECT_EQ(firm.env->rsceddula().recordCount(), 4);
    // A name no court has lists nothing in place of the court listed: the lists stay.
    courts->setText("Juzgado' 1%");
    EXPECT_EQ(firm.env->rsceddula().recordCount(), 4);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    // "Imprimir " pops up the court-round menu with the department of the panel.
    QVariantList received;
    app::Modules::addCommand("jusga", [&](const QVariantList& args) {
        received = args;
        return QVariant();
    });
    find<widgets::DataCombo>(*w, "DataCombo6")->setText("Azul");
    courts->setText("Juzgado 10");
    find<qkxp::XPButton>(*w, "XPButton7")->Click();
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received.first().canConvert<QPoint>());
    EXPECT_EQ(app::context().JuzgadoListado, QStringLiteral("Juzgado 10"));
    EXPECT_EQ(app::context().DepartamentoListado, QStringLiteral("Azul"));
    find<qkxp::XPButton>(*w, "XPButton9")->Click();
    EXPECT_FALSE(find<QWidget>(*w, "xpFrame8")->isVisibleTo(w.get()));
    // "Ver todo" loads the pending lists again.
    find<qkxp::XPButton>(*w, "XPButton6")->Click();
    EXPECT_EQ(firm.env->rsceddula().recordCount(), 3);
}

// The round's court box typed into with the keys: a court's name lists its notices, and the box holds
// it once left; the first
// letters of a court's name are no refusal; a name that is no court ("Juzgado Laboral N 3") is told
// beside the box as it is typed, and the lists stay on the court listed; leaving the box for
// "Imprimir" gives that court back to the box, said beside it, and the round offered is the one of
// the court the box shows, never of the name refused; Escape and Tab give the court back too.
TEST(CaseFolder, TheRoundsCourtBoxRefusesANameThatIsNoCourtBesideItself) {
    Firm firm;
    firm.firmWide();
    auto w = firm.open();
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QStringList printed;
    app::Modules::addCommand("jusga", [&](const QVariantList&) {
        printed << app::context().JuzgadoListado;
        return QVariant();
    });
    clickIn(find<QWidget>(*w, "XPButton4")); // " Recorrido por Juzgado"
    auto* courts = find<widgets::DataCombo>(*w, "DataCombo5");
    QLineEdit* line = courts->lineEdit();
    ASSERT_TRUE(line->isVisible());
    const auto typeOver = [&](const char* text) {
        QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
        press(Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_Delete);
        pressKeys(QString::fromLatin1(text));
        press(Qt::Key_Delete); // a completion the list offers beyond it
    };
    const auto note = [&] { return host::MessageBoxes::shownBeside(line) != nullptr; };
    const auto noteText = [&] {
        QString said;
        if (const QWidget* n = host::MessageBoxes::shownBeside(line))
            for (const QLabel* label : n->findChildren<QLabel*>())
                said += label->text();
        return said;
    };

    typeOver("Juzgado 1");
    EXPECT_EQ(courts->text(), QStringLiteral("Juzgado 1"));
    EXPECT_EQ(column(firm.env->rsceddula(), "cedulaid"), (QStringList{"12", "1200"}));
    EXPECT_FALSE(note()) << "a court's name refused";
    press(Qt::Key_Tab); // the court the box holds, the one it goes back to below
    EXPECT_EQ(courts->text(), QStringLiteral("Juzgado 1"));

    // Letter by letter: "Juzgado " may still be a court's name; "Juzgado L" no longer.
    typeOver("Juzgado ");
    EXPECT_FALSE(note()) << "the first letters of a court's name refused";
    pressKeys(QStringLiteral("Laboral N 3"));
    EXPECT_EQ(courts->text(), QStringLiteral("Juzgado Laboral N 3")) << "the box did not take the keys";
    EXPECT_TRUE(noteText().contains(QStringLiteral("No hay ningún juzgado con ese nombre")))
        << "a name that is no court was taken without a word: \"" << noteText().toStdString() << "\"";
    EXPECT_EQ(column(firm.env->rsceddula(), "cedulaid"), (QStringList{"12", "1200"}))
        << "the lists went off the court listed";

    // "Imprimir ": the box back on the court listed, said beside it, and that court's round offered.
    clickIn(find<QWidget>(*w, "XPButton7"));
    EXPECT_EQ(courts->text(), QStringLiteral("Juzgado 1"));
    EXPECT_TRUE(noteText().contains(QStringLiteral("vuelve a Juzgado 1"))) << noteText().toStdString();
    EXPECT_EQ(printed, QStringList{QStringLiteral("Juzgado 1")})
        << "a round offered for a name that is no court";

    // Escape gives the court back, and its lists, and the folder stays: over a name that is no
    // court, and over another court's name typed and not left.
    for (const char* typed : {"Juzgado Laboral N 3", "Juzgado 10"}) {
        SCOPED_TRACE(typed);
        typeOver(typed);
        press(Qt::Key_Escape);
        EXPECT_EQ(courts->text(), QStringLiteral("Juzgado 1"));
        EXPECT_EQ(column(firm.env->rsceddula(), "cedulaid"), (QStringList{"12", "1200"}));
        ASSERT_TRUE(w->isVisible()) << "Escape in the court box left the folder";
    }

    // Leaving the box on the first letters of a name gives the court back too.
    typeOver("Juzg");
    press(Qt::Key_Tab);
    EXPECT_EQ(courts->text(), QStringLiteral("Juzgado 1"));
    EXPECT_EQ(column(firm.env->rsceddula(), "cedulaid"), (QStringList{"12", "1200"}));

    // A court picked from the list with the keys is the box's court at once: Escape over what is typed
    // after it gives it back.
    QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
        << "Alt+Down opened no list";
    QTest::keyClick(QApplication::activePopupWidget()->focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::activePopupWidget()->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    ASSERT_EQ(courts->text(), QStringLiteral("Doble"));
    pressKeys(QStringLiteral(" X"));
    press(Qt::Key_Escape);
    EXPECT_EQ(courts->text(), QStringLiteral("Doble"));

    // A court's name written otherwise is that court; every court; and the print goes.
    typeOver("juzgado 10");
    EXPECT_FALSE(note());
    EXPECT_EQ(column(firm.env->rsceddula(), "cedulaid"), (QStringList{"31", "120"}));
    clickIn(find<QWidget>(*w, "XPButton7"));
    EXPECT_TRUE(data::names::same(courts->text(), QStringLiteral("Juzgado 10")))
        << courts->text().toStdString();
    EXPECT_EQ(printed, (QStringList{QStringLiteral("Juzgado 1"), courts->text()}));
}

TEST(CaseFolder, ListingButtonsPrintInCaseModeAndPopUpTheMenusFirmWide) {
    Firm firm;
    QStringList popped;
    for (const char* menu : {"cedul", "manda", "ofice"}) {
        const QString m = QString::fromLatin1(menu);
        app::Modules::addCommand(m, [&popped, m](const QVariantList&) {
            popped << m;
            return QVariant();
        });
    }
    firm.firmWide();
    auto w = firm.open();
    for (const char* b : {"XPButton10", "XPButton11", "XPButton12"})
        find<qkxp::XPButton>(*w, b)->Click();
    EXPECT_EQ(popped, (QStringList{"cedul", "manda", "ofice"}));
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    // In case mode they print the case's notices on the spot, and pop up nothing.
    w.reset();
    firm.caseMode();
    w = firm.open();
    find<qkxp::XPButton>(*w, "XPButton10")->Click();
    EXPECT_EQ(popped.size(), 3);
    QWidget* preview = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("report::ReportPreview")) preview = top;
    ASSERT_TRUE(preview);
    EXPECT_EQ(firm.env->rsceddula().recordCount(), 2); // the case's cédulas, not reopened
    preview->close();
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
}

TEST(CaseFolder, TheWritingsViewerShowsTheStoredRichText) {
    Firm firm;
    firm.exec("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle) values "
              "('Demanda', '7', '1', '2026-03-01', ?), ('Vacío', '7', '1', '2026-03-02', null)",
              {QStringLiteral("{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Arial;}}\\f0 Se\\'f1or juez: Pe\\'f1a "
                              "reclama da\\'f1os.\\par Ac\u00e1 sigue.}")});
    firm.caseMode();
    auto w = firm.open();
    w->show();
    find<widgets::DataGrid>(*w, "DataGrid5")->clickRow(0);
    EXPECT_TRUE(find<QWidget>(*w, "xpFrame10")->isVisible());
    EXPECT_EQ(w->EscritosVisible, 1);
    EXPECT_EQ(find<widgets::Label>(*w, "Label32")->text(), QStringLiteral("Tipo: Demanda"));
    EXPECT_EQ(find<widgets::Label>(*w, "Label34")->text(), QStringLiteral("Creado el: 01/03/2026"));
    auto* viewer = find<wordproc::WpTextControl>(*w, "WpTextControl1");
    EXPECT_TRUE(viewer->text().contains(QStringLiteral("Señor juez: Peña reclama daños.")));
    EXPECT_TRUE(viewer->text().contains(QStringLiteral("Acá sigue.")));
    find<widgets::DataGrid>(*w, "DataGrid5")->clickRow(1);
    EXPECT_TRUE(viewer->text().trimmed().isEmpty());
    find<qkxp::XPButton>(*w, "XPButton21")->Click();
    EXPECT_FALSE(find<QWidget>(*w, "xpFrame10")->isVisible());
    EXPECT_EQ(w->EscritosVisible, 0);

    // The right button over the list pops up the editor's menu.
    QVariantList received;
    app::Modules::addCommand("editorlegal", [&](const QVariantList& args) {
        received = args;
        return QVariant();
    });
    QWidget* viewport = find<widgets::DataGrid>(*w, "DataGrid5")->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(received.size(), 1);
}

TEST(CaseFolder, VerOCrearEscritoHandsTheCaseToTheEditor) {
    Firm firm;
    firm.caseMode();
    QWidget* editor = nullptr;
    app::Modules::addWindow("frmMDIParent", [&editor] {
        editor = new QWidget;
        editor->setAttribute(Qt::WA_DeleteOnClose);
        return editor;
    });
    auto w = firm.open();
    w->show();
    const qint64 oficio = firm.value("select autoofi from oficios where oficiosid = 40").toLongLong();
    pick(*w, "DataGrid3", "oficiosid", 40);
    // From the cédula panel no oficio is answered.
    app::context().OficioRelacionado = 99;
    find<qkxp::XPButton>(*w, "XPButton20")->Click();
    EXPECT_EQ(app::context().OficioRelacionado, 0);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(app::context().CarpetaVuelveAClientes, 1);
    EXPECT_EQ(app::context().OrigenEditor, 2);
    EXPECT_EQ(app::context().ContextoCliente, 1);
    editor->close();
    QTest::qWait(1);
    EXPECT_TRUE(w->isVisible());
    // From the oficio panel, the oficio it shows.
    pick(*w, "DataGrid3", "oficiosid", 40);
    find<qkxp::XPButton>(*w, "XPButton8")->Click();
    EXPECT_EQ(app::context().OficioRelacionado, oficio);
    editor->close();
    QTest::qWait(1);
    // With the oficio list closed nothing happens.
    firm.env->rsoficio().close();
    editor = nullptr;
    find<qkxp::XPButton>(*w, "XPButton19")->Click();
    EXPECT_EQ(editor, nullptr);
    EXPECT_TRUE(w->isVisible());
}

TEST(CaseFolder, TheRealEditorTakesTheCaseAndGivesTheFolderBack) {
    Firm firm;
    firm.caseMode();
    app::registerCaseFolder();
    app::registerEditor();
    QWidget clients;
    clients.show();
    auto* w = static_cast<CaseFolderWindow*>(app::Modules::open("Form5", &clients));
    ASSERT_TRUE(w);
    if (auto* effect = w->findChild<widgets::WndShow*>("WndShow1")) effect->stepInterval = 0;
    pick(*w, "DataGrid3", "oficiosid", 40);
    find<qkxp::XPButton>(*w, "XPButton8")->Click();
    QWidget* editor = app::Modules::openWindow("frmMDIParent");
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(app::context().OficioRelacionado,
              firm.value("select autoofi from oficios where oficiosid = 40").toLongLong());
    editor->close();
    QTest::qWait(5);
    EXPECT_EQ(app::Modules::openWindow("frmMDIParent"), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(clients.isVisible());
    w->close();
    QTest::qWait(5);
    EXPECT_TRUE(clients.isVisible());
}

TEST(CaseFolder, TheMainWindowsPictureOpensItFirmWide) {
    Firm firm;
    firm.caseMode(); // a visit for one case came first
    app::registerCaseFolder();
    app::MainWindow main;
    if (auto* effect = main.findChild<widgets::WndShow*>("WndShow1")) effect->stepInterval = 0;
    main.show();
    main.pictureClick("Image7"); // "Oficios-Cedulas- Mandamientos"
    auto* w = static_cast<CaseFolderWindow*>(app::Modules::openWindow("Form5"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(firm.env->rsceddula().recordCount(), 3); // due today or later, every client
    for (const char* shown : {"XPButton4", "XPButton6", "XPText9", "Label21"})
        EXPECT_TRUE(find<QWidget>(*w, shown)->isVisible()) << shown;
    for (const char* hidden : {"XPButton13", "XPButton17", "XPButton16"})
        EXPECT_FALSE(find<QWidget>(*w, hidden)->isVisibleTo(w)) << hidden;
    w->close();
    QTest::qWait(5);
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
}

TEST(CaseFolder, TheDesignHoldsThePanelsWhereTheyBelong) {
    Firm firm;
    firm.firmWide();
    auto w = firm.open();
    const std::pair<const char*, QRect> places[] = {
        {"DovranFrame1", {240, 480, 8295, 2655}},
        {"xpFrame6", {8640, 480, 6600, 8055}},
        {"xpFrame3", {8640, 8640, 6585, 2745}},
        {"xpFrame10", {240, 480, 15000, 8175}},
    };
    for (const auto& [name, twips] : places) {
        const QRect px(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
        EXPECT_EQ(find<QWidget>(*w, name)->geometry(), px) << name;
    }
    EXPECT_EQ(find<widgets::XpFrame>(*w, "DovranFrame1")->caption(), QStringLiteral("Celulas"));
    EXPECT_EQ(find<widgets::XpFrame>(*w, "xpFrame4")->caption(), QStringLiteral("Madandamiento"));
    EXPECT_EQ(find<qkxp::XPButton>(*w, "XPButton12")->caption(), QStringLiteral("  Todos los    oficios"));
    EXPECT_EQ(find<widgets::XpCheckBox>(*w, "xpCheckBox8")->caption(),
              QStringLiteral("Imprimir Depàrtamento"));
    EXPECT_EQ(find<widgets::DataCombo>(*w, "DataCombo6")->text(), QStringLiteral("Seleccione Departamento"));
    // The oficio's court box is designed with its caption "Juzgado" as its text; it shows every
    // court instead, as the other panels' court boxes, since what it shows is stored.
    EXPECT_EQ(find<widgets::DataCombo>(*w, "DataCombo1")->text(), QStringLiteral("De todos los Juzgados"));
}

// ------------------------------------------------------------------------ the user's sequences

TEST(CaseFolderByHand, AHighlightedRowIsAlwaysTheOneItsPanelShows) {
    Firm firm;
    firm.exec("insert into Escritos (tipo, idcuenta, expedienteid, fecha) values ('Demanda', '7', '1', "
              "'2026-03-01'), ('Contestación', '7', '1', '2026-03-05'), ('Otro', '7', '2', '2026-03-02')");
    firm.caseMode();
    Desk d(firm);
    // Nothing is picked yet, so nothing is highlighted.
    for (const char* grid : {"DataGrid1", "DataGrid2", "DataGrid3", "DataGrid5"})
        EXPECT_EQ(d.highlighted(grid), -1) << grid;
    d.expectHighlightsShown("opened");

    d.clickRow("DataGrid1", "cedulaid", 120);
    EXPECT_EQ(d.get<qkxp::XPText>("XPText1")->text(), QStringLiteral("120"));
    EXPECT_GE(d.highlighted("DataGrid1"), 0);
    d.expectHighlightsShown("a cédula picked");
    d.clickRow("DataGrid2", "mandamientosid", 5);
    EXPECT_EQ(d.highlighted("DataGrid1"), -1); // its panel went away with its mode
    EXPECT_GE(d.highlighted("DataGrid2"), 0);
    d.expectHighlightsShown("a mandamiento picked");

    // A writing: the viewer shows it under its highlight; "Sacar" takes both away.
    d.clickRow("DataGrid5", "tipo", QStringLiteral("Contestación"));
    EXPECT_GE(d.highlighted("DataGrid5"), 0);
    EXPECT_EQ(d.highlighted("DataGrid2"), -1);
    d.expectHighlightsShown("a writing picked");
    d.click("XPButton21");
    EXPECT_EQ(d.highlighted("DataGrid5"), -1);
    d.expectHighlightsShown("the viewer closed");
    // A key that moves to another row picks it as a click does.
    auto* cedulas = d.get<widgets::DataGrid>("DataGrid1");
    cedulas->setFocus();
    QTest::keyClick(cedulas, Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.w->CedulaVisible == 1; }));
    EXPECT_EQ(d.get<qkxp::XPText>("XPText1")->text(), QStringLiteral("12"));
    EXPECT_GE(d.highlighted("DataGrid1"), 0);
    d.expectHighlightsShown("a cédula picked by key");

    // Another case: its lists come without a highlight, and the case picked is the one shown.
    d.click("XPButton1"); // " Ver expedientes"
    d.clickRow("DataGrid4", "autoexpediente", 2);
    for (const char* grid : {"DataGrid1", "DataGrid2", "DataGrid3", "DataGrid5"})
        EXPECT_EQ(d.highlighted(grid), -1) << grid;
    EXPECT_GE(d.highlighted("DataGrid4"), 0);
    d.expectHighlightsShown("another case picked");
}

// The boxes below the case list are its search boxes until a case is picked: the list shows no
// case highlighted until then, not even the case whose notices are listed.
TEST(CaseFolderByHand, TheCaseListHighlightsOnlyAPickedCase) {
    Firm firm;
    firm.caseMode("7", 1);
    Desk d(firm);
    d.click("XPButton1"); // " Ver expedientes"
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.shown("DataGrid4"); }));
    auto* cases = d.get<widgets::DataGrid>("DataGrid4");
    ASSERT_EQ(cases->model()->rowCount(), 2);
    EXPECT_EQ(d.highlighted("DataGrid4"), -1);
    EXPECT_TRUE(d.get<qkxp::XPText>("XPText16")->text().isEmpty());
    d.clickRow("DataGrid4", "numexpediente", 555);
    EXPECT_EQ(d.highlighted("DataGrid4"), cases->recordset()->currentRow());
    EXPECT_EQ(d.get<qkxp::XPText>("XPText16")->text(), QStringLiteral("555"));
    // "Ver todos los expedientes" lists them again, none picked.
    d.click("XPButton2");
    EXPECT_EQ(d.highlighted("DataGrid4"), -1);
}

// Numbers are written with their thousands points, or spaces, and searched so: "1.200" finds
// notice 1200, "1.234" the court's case file 1234.
TEST(CaseFolderByHand, NumberSearchesTakeNumbersWrittenWithPoints) {
    Firm firm;
    firm.firmWide();
    Desk d(firm);
    d.openedFirmWide();
    d.type("XPText9", "1.200");
    EXPECT_EQ(column(firm.env->rsceddula(), "cedulaid"), QStringList{"1200"});
    d.type("XPText9", "1 20");
    EXPECT_EQ(column(firm.env->rsceddula(), "cedulaid"), (QStringList{"120", "1200"}));
    d.click("XPButton1"); // the case files
    ASSERT_TRUE(d.shown("xpFrame7"));
    d.type("XPText16", "1.234");
    EXPECT_EQ(column(firm.env->rsexpediente(), "numexpediente"), QStringList{"1234"});
    d.type("XPText16", "1.2.3");
    EXPECT_EQ(column(firm.env->rsexpediente(), "numexpediente"), QStringList{"1234"});
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
}

TEST(CaseFolderByHand, FirmWideSearchesLeaveNoHighlightOverAnotherNotice) {
    Firm firm;
    firm.firmWide();
    Desk d(firm);
    d.openedFirmWide();
    d.expectHighlightsShown("opened");
    EXPECT_EQ(d.highlighted("DataGrid1"), -1);
    d.clickRow("DataGrid1", "cedulaid", 1200);
    d.expectHighlightsShown("a cédula picked");
    // Typed letter by letter: each keystroke lists again; the panel still shows 1200.
    QTest::keyClicks(d.get<qkxp::XPText>("XPText9")->innerEdit(), "12");
    QTest::qWait(20);
    EXPECT_EQ(d.get<qkxp::XPText>("XPText1")->text(), QStringLiteral("1200"));
    d.expectHighlightsShown("after a search");
    d.clickRow("DataGrid1", "cedulaid", 12);
    EXPECT_EQ(d.get<qkxp::XPText>("XPText1")->text(), QStringLiteral("12"));
    d.expectHighlightsShown("another cédula picked");
    // "Ver todo" lists again with every panel away and nothing highlighted.
    d.click("XPButton6");
    EXPECT_EQ(d.highlighted("DataGrid1"), -1);
    d.expectHighlightsShown("Ver todo");
}

TEST(CaseFolderByHand, ACaseWithNoNoticesGetsItsFirstOfEachKind) {
    struct Case {
        Kind kind;
        const char* grid;
        const char* panel;
        const char* newButton;
        const char* numberBox;
        const char* saveButton;
        const char* table;
        const char* number;
        const char* client;
        const char* courtBox;
    };
    const Case cases[] = {
        {Kind::Cedula, "DataGrid1", "xpFrame6", "XPButton17", "XPText1", "XPButton13", "cedula", "cedulaid",
         "carpetaid", "DataCombo3"},
        {Kind::Mandamiento, "DataGrid2", "xpFrame4", "XPButton18", "XPText4", "XPButton14", "mandamiento",
         "mandamientosid", "carpetaid", "DataCombo2"},
        {Kind::Oficio, "DataGrid3", "xpFrame5", "XPButton16", "XPText7", "XPButton15", "oficios", "oficiosid",
         "caarpetaid", "DataCombo1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Firm firm;
        firm.exec("insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, "
                  "jusgado) values ('PEÑA ANA', 'Peña c/ Ruiz', 4444, '2026-11-01', 7, 'Juzgado 1')");
        const qint64 fresh = firm.value("select max(autoexpediente) from expediente").toLongLong();
        firm.caseMode("7", fresh);
        app::context().AutosActual = "Peña c/ Ruiz";
        app::context().NumExpedienteActual = "4444";
        Desk d(firm);
        for (const char* grid : {"DataGrid1", "DataGrid2", "DataGrid3"})
            ASSERT_EQ(d.get<widgets::DataGrid>(grid)->model()->rowCount(), 0) << grid;
        EXPECT_TRUE(d.panelsShown().isEmpty());

        // The click in the empty grid brings the kind's panel with its new button, nothing to save.
        d.clickEmptyGrid(c.grid);
        EXPECT_EQ(d.panelsShown(), QStringList{c.panel});
        for (const Kind k : {Kind::Cedula, Kind::Mandamiento, Kind::Oficio})
            EXPECT_EQ(d.w->mode(k), 0);
        d.click(c.newButton);
        EXPECT_EQ(d.get<qkxp::XPText>(c.numberBox)->text(), QStringLiteral("4444"));
        d.type(c.numberBox, "4445");
        const QString where = QStringLiteral(" from %1 where expediente = ?").arg(c.table);
        // "De todos los Juzgados" is how the rounds ask for every court, never a notice's court: a
        // notice without its court is refused, the box named, nothing stored.
        ASSERT_EQ(d.get<widgets::DataCombo>(c.courtBox)->text(), QStringLiteral("De todos los Juzgados"));
        // Left as it came, then erased by hand.
        for (const bool erased : {false, true}) {
            SCOPED_TRACE(erased ? "erased" : "never picked");
            host::MessageBoxes::clearShown();
            if (erased) d.typeCourt(c.courtBox, QString());
            d.click(c.saveButton);
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
            EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Falta el juzgado d")))
                << qPrintable(shownmessages::at(0).text);
            EXPECT_FALSE(shownmessages::at(0).text.contains(QStringLiteral(" de el ")))
                << qPrintable(shownmessages::at(0).text);
            EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("\"Juzgado:\"")));
            EXPECT_EQ(firm.value("select count(*)" + where, {fresh}).toInt(), 0);
            EXPECT_EQ(d.w->mode(c.kind), 1);
        }
        host::MessageBoxes::clearShown();
        d.typeCourt(c.courtBox, "Juzgado 10");
        d.click(c.saveButton);
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
        EXPECT_EQ(firm.value("select count(*)" + where, {fresh}).toInt(), 1);
        EXPECT_EQ(firm.value(QStringLiteral("select %1").arg(c.number) + where, {fresh}).toInt(), 4445);
        EXPECT_EQ(firm.value(QStringLiteral("select %1").arg(c.client) + where, {fresh}).toInt(), 7);
        // Its court is one of the firm's courts, as the panel's court box showed it.
        const QString court = firm.value(QStringLiteral("select jusgado") + where, {fresh}).toString();
        EXPECT_EQ(court, d.get<widgets::DataCombo>(c.courtBox)->text());
        EXPECT_GE(
            firm.value(QStringLiteral("select count(*) from jusgado where juzgado = ?"), {court}).toInt(), 1)
            << qPrintable(court);
        // The new notice is listed, highlighted, and is what the panel shows.
        EXPECT_EQ(d.get<widgets::DataGrid>(c.grid)->model()->rowCount(), 1);
        EXPECT_EQ(d.highlighted(c.grid), 0);
        d.expectHighlightsShown("saved");
    }
}

// A notice picked for one case is not shown for another: after another case is picked, a click in
// its empty list brings the panel in empty, with nothing of the notice picked before.
TEST(CaseFolderByHand, AnEmptyListBringsItsPanelInEmptyAfterAnotherCaseIsPicked) {
    struct Case {
        const char* grid;
        const char* field;
        int number;
        const char* numberBox;
        const char* amountBox;
        const char* dates[3];
        const char* notes;
    };
    const Case cases[] = {
        {"DataGrid2",
         "mandamientosid",
         5,
         "XPText4",
         "XPText5",
         {"DTPicker4", "DTPicker5", "DTPicker6"},
         "Text2"},
        {"DataGrid3",
         "oficiosid",
         40,
         "XPText7",
         "XPText8",
         {"DTPicker7", "DTPicker8", "DTPicker9"},
         "Text3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        Firm firm;
        firm.caseMode("7", 1);
        Desk d(firm);
        d.clickRow(c.grid, c.field, c.number);
        ASSERT_EQ(d.get<qkxp::XPText>(c.numberBox)->text(), QString::number(c.number));
        d.click("XPButton1");                         // " Ver expedientes"
        d.clickRow("DataGrid4", "autoexpediente", 2); // a case with no notice of this kind
        d.clickEmptyGrid(c.grid);
        EXPECT_EQ(d.get<qkxp::XPText>(c.numberBox)->text(), QString());
        EXPECT_EQ(d.get<qkxp::XPText>(c.amountBox)->text(), QString());
        for (const char* date : c.dates)
            EXPECT_TRUE(d.get<widgets::DatePicker>(date)->text().isEmpty()) << date;
        EXPECT_EQ(d.get<widgets::MultiLineTextBox>(c.notes)->text(), QString());
        d.expectHighlightsShown("the empty list clicked");
    }
}

TEST(CaseFolderByHand, AClickInTheEmptyWritingsListOpensTheViewer) {
    Firm firm;
    firm.caseMode("7", 2); // case 2 has no writings
    Desk d(firm);
    d.clickRow("DataGrid1", "cedulaid", 31);
    d.clickEmptyGrid("DataGrid5");
    EXPECT_EQ(d.panelsShown(), QStringList{"xpFrame10"});
    EXPECT_EQ(d.w->EscritosVisible, 1);
    EXPECT_EQ(d.w->CedulaVisible, 0);
}

TEST(CaseFolderByHand, AClickWhileAPanelSlidesInIsDropped) {
    Firm firm;
    firm.caseMode();
    // The slides as the design has them, in fewer steps: long enough to click into.
    Desk d(firm, 25, 8);
    bool midSlide = false;
    // Runs inside the cédula panel's slide, which the first click starts.
    QTimer::singleShot(0, [&] {
        midSlide = d.shown("xpFrame6") && d.w->CedulaVisible == 0;
        d.clickRow("DataGrid2", "mandamientosid", 5);
    });
    d.clickRow("DataGrid1", "cedulaid", 12);
    ASSERT_TRUE(midSlide) << "the second click came after the slide";
    QTest::qWait(50);
    EXPECT_EQ(d.panelsShown(), QStringList{"xpFrame6"});
    EXPECT_EQ(d.w->CedulaVisible, 1);
    EXPECT_EQ(d.w->MandamientoVisible, 0);
    EXPECT_EQ(d.w->ModoCedula, 2);
    EXPECT_EQ(d.w->ModoMandamiento, 0);
    EXPECT_EQ(d.get<qkxp::XPText>("XPText1")->text(), QStringLiteral("12"));
    d.expectHighlightsShown("after the dropped click");
    // Once the slide is over the same click works.
    d.clickRow("DataGrid2", "mandamientosid", 5);
    EXPECT_EQ(d.panelsShown(), QStringList{"xpFrame4"});
    EXPECT_EQ(d.w->ModoMandamiento, 2);
    EXPECT_EQ(d.w->ModoCedula, 0);
}

TEST(CaseFolderByHand, CasePrintsWithoutTheFirmRecordAreRefused) {
    Firm firm;
    firm.exec("delete from DatosGim");
    firm.caseMode();
    Desk d(firm);
    auto previews = [] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->inherits("report::ReportPreview")) ++n;
        return n;
    };
    for (const char* button : {"XPButton10", "XPButton11", "XPButton12"}) {
        SCOPED_TRACE(button);
        host::MessageBoxes::clearShown();
        d.click(button);
        EXPECT_EQ(previews(), 0);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_TRUE(shownmessages::at(0).text.startsWith("No se encontraron los datos del estudio"));
    }
    d.click("XPButton1"); // " Ver expedientes"
    host::MessageBoxes::clearShown();
    d.click("XPButton3"); // "Imprimir los expedientes"
    EXPECT_EQ(previews(), 0);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith("No se encontraron los datos del estudio"));

    // With the firm's record back the same click prints, headed by the firm's name.
    firm.exec("insert into DatosGim (nombginmasio) values ('Estudio Peña')");
    host::MessageBoxes::clearShown();
    d.click("XPButton3");
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    EXPECT_EQ(previews(), 1);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("report::ReportPreview")) top->close();
}

TEST(CaseFolderByHand, AWritingForAPickedCaseIsStoredUnderThatCasesClient) {
    Firm firm;
    app::registerCaseFolder();
    app::registerEditor();
    // The firm-wide folder lists every case file.
    firm.firmWide();
    QWidget main;
    main.setObjectName("form1");
    main.show();
    CaseFolderWindow* w = openFolderOver(main);
    ASSERT_TRUE(w);
    clickIn(find<QWidget>(*w, "XPButton1"));
    // Another window then sets client 7's case as the current one (its opener), and shows this
    // folder again with the firm-wide case list still on screen.
    firm.caseMode("7", 1);
    // The user picks client 9's case and its oficio, and writes for it.
    auto* cases = find<widgets::DataGrid>(*w, "DataGrid4");
    ASSERT_EQ(cases->model()->rowCount(), 3);
    int row = 0;
    while (firm.env->rsexpediente().valueAt(row, "autoexpediente").toInt() != 3)
        ++row;
    QTest::mouseClick(cases->viewport(), Qt::LeftButton, {},
                      cases->visualRect(cases->model()->index(row, 1)).center());
    EXPECT_EQ(app::context().ClienteActual, QStringLiteral("9"));
    auto* oficios = find<widgets::DataGrid>(*w, "DataGrid3");
    ASSERT_EQ(oficios->model()->rowCount(), 1);
    QTest::mouseClick(oficios->viewport(), Qt::LeftButton, {},
                      oficios->visualRect(oficios->model()->index(0, 0)).center());
    ASSERT_TRUE(find<QWidget>(*w, "xpFrame5")->isVisible());
    auto* writings = find<widgets::DataGrid>(*w, "DataGrid5");
    auto hiddenColumns = [writings] {
        QList<int> hidden;
        for (int c = 0; writings->model() && c < writings->model()->columnCount(); ++c)
            if (writings->isColumnHidden(c)) hidden << c;
        return hidden;
    };
    ASSERT_EQ(hiddenColumns(), QList<int>({1, 2, 5, 6, 7, 8})); // the case title shows
    clickIn(find<QWidget>(*w, "XPButton8"));                    // "Ver o crear Escrito"
    editor::EditorWindow* editor = openEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->isVisible());
    editor::DocumentWindow* doc = openSavePanel(*editor);
    ASSERT_TRUE(doc);
    storeNewWriting(*doc);
    // The folder's list shows the new writing with the columns it showed before.
    EXPECT_EQ(writings->model()->rowCount(), 1);
    EXPECT_EQ(hiddenColumns(), QList<int>({1, 2, 5, 6, 7, 8}));
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
    ASSERT_EQ(firm.value("select count(*) from Escritos").toInt(), 1);
    EXPECT_EQ(firm.value("select idcuenta from Escritos").toString(), QStringLiteral("9"));
    EXPECT_EQ(firm.value("select expedienteid from Escritos").toString(), QStringLiteral("3"));
    EXPECT_EQ(firm.value("select autos from Escritos").toString(), QStringLiteral("100% cobro_de pesos"));
    EXPECT_EQ(firm.value("select relaescrito from Escritos").toLongLong(),
              firm.value("select autoofi from oficios where oficiosid = 41").toLongLong());
    editor->close();
    QTest::qWait(5);
    w->close();
    QTest::qWait(5);
}

// A writing picked in the case's list and opened in the editor from the list's menu is only looked
// at: moving the caret, selecting and zooming change nothing, so closing the editor, by its close
// box or by "Salir", asks nothing. The window carries the writing's type, date and case title. A
// letter typed into it is a change, and closing then asks about that writing by its title.
TEST(CaseFolderByHand, AWritingOnlyLookedAtInTheEditorClosesWithoutAQuestion) {
    Firm firm;
    firm.exec("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle, detalle2, autos) values "
              "('Demanda', '7', '1', '2026-03-01', ?, 'Señor juez', 'Peña c/ Gómez'), "
              "('Cedula', '7', '1', '2026-03-02', null, 'Cédula del sistema anterior', 'Peña c/ Gómez')",
              {QStringLiteral("{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Arial;}}\\f0 Se\\'f1or juez: "
                              "{\\b Pe\\'f1a} reclama.\\par\\trowd\\cellx2000\\cellx4000 uno\\cell dos"
                              "\\cell\\row\\pard Sigue.\\par}")});
    firm.caseMode("7", 1);
    FolderWithEditor desk;
    CaseFolderWindow* w = desk.open();
    ASSERT_TRUE(w);
    auto* writings = find<widgets::DataGrid>(*w, "DataGrid5");
    ASSERT_EQ(writings->model()->rowCount(), 2);

    struct Case {
        int row;
        const char* caption;
        const char* shows;
        bool bySalir; // else the frame's close box
    };
    const Case cases[] = {{0, "Demanda 01/03/2026 - Peña c/ Gómez", "Señor juez: Peña reclama.", false},
                          {1, "Cedula 02/03/2026 - Peña c/ Gómez", "", true},
                          {0, "Demanda 01/03/2026 - Peña c/ Gómez", "Sigue.", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        app::testing::clickRow(writings, c.row);
        editor::EditorWindow* editor = lookAtWritingInEditor(*w);
        ASSERT_TRUE(editor);
        editor::DocumentWindow* doc = editor->ActiveForm();
        auto* text = doc->WpTextControl1();
        EXPECT_TRUE(text->text().contains(QString::fromUtf8(c.shows))) << qPrintable(text->text());
        EXPECT_EQ(doc->windowTitle(), QString::fromUtf8(c.caption));
        // The maximised document's title shows on the frame's title bar.
        EXPECT_EQ(editor->windowTitle(), "Editor - [" + QString::fromUtf8(c.caption) + "]");
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, text->viewport()->rect().center());
        QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(text, Qt::Key_Down);
        editorMenu(*editor, {"mnuView", "mnuView_Zoom", "mnuView_ZoomItem(7)"});
        EXPECT_EQ(text->zoomPercent(), 150);
        editorMenu(*editor, {"mnuEdit", "mnuEdit_SelectAll"});
        if (c.bySalir)
            editorMenu(*editor, {"mnuFile", "mnuFile_Exit"});
        else
            editor->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !openEditor() && w->isVisible(); }));
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
        host::MessageBoxes::clearShown();
    }

    app::testing::clickRow(writings, 0);
    editor::EditorWindow* editor = lookAtWritingInEditor(*w);
    ASSERT_TRUE(editor);
    typeAtEnd(*editor, QStringLiteral("Otrosí digo"));
    host::MessageBoxes::scriptAnswers({host::vbNo});
    editor->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openEditor() && w->isVisible(); }));
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    // The question says that its "Sí" keeps the change in a file, the writing staying as it was.
    EXPECT_EQ(shownmessages::at(0).text,
              editor::closeQuestion(QStringLiteral("Demanda 01/03/2026 - Peña c/ Gómez"),
                                    editor::StoredAs::Writing));
    EXPECT_EQ(firm.value("select count(*) from Escritos where detalle2 like '%Otros%'").toInt(), 0);
    host::MessageBoxes::clearShown();
    w->close();
    QTest::qWait(5);
}

// A writing opened from the list's menu, changed and stored again over itself ("Guardar" without
// "Nuevo Escrito"): the save panel shows the writing's own margin note, and the writing keeps it,
// instead of the panel's "Sin Comentario" that the user never saw replacing it.
TEST(CaseFolderByHand, AWritingStoredAgainFromTheEditorKeepsItsMarginNote) {
    Firm firm;
    firm.exec("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle, detalle2, notasalmargen, "
              "autos) values ('Demanda', '7', '1', '2026-03-01', ?, 'Señor juez', 'Pedir audiencia', "
              "'Peña c/ Gómez')",
              {QStringLiteral("{\\rtf1\\ansi Se\\'f1or juez:\\par}")});
    firm.caseMode("7", 1);
    FolderWithEditor desk;
    CaseFolderWindow* w = desk.open();
    ASSERT_TRUE(w);
    app::testing::clickRow(find<widgets::DataGrid>(*w, "DataGrid5"), 0);
    editor::EditorWindow* editor = lookAtWritingInEditor(*w);
    ASSERT_TRUE(editor);
    typeAtEnd(*editor, QStringLiteral(" Pido audiencia."));
    editor::DocumentWindow* doc = openSavePanel(*editor);
    ASSERT_TRUE(doc);
    EXPECT_EQ(find<QPlainTextEdit>(*doc, "Text3")->toPlainText(), QStringLiteral("Pedir audiencia"));
    host::MessageBoxes::scriptAnswers({host::vbYes}); // "Esta por modificar el escrito ¿Continua?"
    clickIn(find<QWidget>(*doc, "XPButton1"));        // "Guardar"
    ASSERT_EQ(firm.value("select count(*) from Escritos").toInt(), 1);
    EXPECT_TRUE(firm.value("select detalle2 from Escritos").toString().contains("Pido audiencia."));
    EXPECT_EQ(firm.value("select notasalmargen from Escritos").toString(), QStringLiteral("Pedir audiencia"));
    // Just stored: closing asks nothing.
    host::MessageBoxes::clearShown();
    editor->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openEditor() && w->isVisible(); }));
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
    w->close();
    QTest::qWait(5);
}

// A writing brought over from the old system with only its plain copy (no rich text, or an empty
// one) shows that text in the writings viewer, without a complaint about its format.
TEST(CaseFolderByHand, TheWritingsViewerShowsThePlainCopyOfAWritingWithoutRichText) {
    Firm firm;
    firm.exec("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle, detalle2) values "
              "('Demanda', '7', '1', '2019-03-01', '', 'Demanda por daños'), "
              "('Oficio', '7', '1', '2019-04-01', null, 'Oficio al registro')");
    firm.caseMode();
    FolderWithEditor hand;
    CaseFolderWindow* w = hand.open();
    ASSERT_TRUE(w);
    auto* writings = find<widgets::DataGrid>(*w, "DataGrid5");
    ASSERT_EQ(writings->model()->rowCount(), 2);
    auto* viewer = find<wordproc::WpTextControl>(*w, "WpTextControl1");
    host::MessageBoxes::clearShown();
    app::testing::clickRow(writings, 0);
    EXPECT_EQ(viewer->text(), QStringLiteral("Demanda por daños"));
    app::testing::clickRow(writings, 1);
    EXPECT_EQ(viewer->text(), QStringLiteral("Oficio al registro"));
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
}

// "Ver Escrito en el Editor de Texto" on the writings list of a case that has none tells the user
// so, instead of doing nothing; the editor does not come up.
TEST(CaseFolderByHand, LookingAtAWritingOfACaseWithoutWritingsIsTold) {
    Firm firm;
    firm.caseMode();
    FolderWithEditor hand;
    CaseFolderWindow* w = hand.open();
    ASSERT_TRUE(w);
    auto* writings = find<widgets::DataGrid>(*w, "DataGrid5");
    ASSERT_EQ(writings->model()->rowCount(), 0);
    host::MessageBoxes::clearShown();
    QTest::mouseClick(writings->viewport(), Qt::RightButton, {}, writings->viewport()->rect().center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible()) menu = m;
        return menu != nullptr;
    }));
    QAction* look = menu->findChild<QAction*>("escritoeditor");
    ASSERT_TRUE(look);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(look).center());
    ASSERT_TRUE(QTest::qWaitFor([] { return !host::MessageBoxes::shown().isEmpty(); }));
    EXPECT_EQ(shownmessages::at(0).text,
              QString("No hay ningún escrito en la lista para ver en el Editor de Texto."));
    EXPECT_FALSE(openEditor() && openEditor()->isVisible());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(app::context().CargarEscritoActual, 0);
}

// The firm-wide lists hold every client's notices: "Ver o crear Escrito" on one of them hands the
// editor that notice's case and client, whatever case another visit left current, so that the
// writing stored from there goes into that client's folder. The editor stores for a client only
// when opened for one: here the user first looked at a writing through the list's menu.
TEST(CaseFolderByHand, AWritingForANoticeOfTheFirmWideListsGoesToThatNoticesCase) {
    Firm firm;
    firm.exec("insert into Escritos (tipo, idcuenta, expedienteid, fecha, detalle2) values ('Demanda', '7', "
              "'2', '2026-03-01', 'Demanda de Peña')");
    app::registerCaseFolder();
    app::registerEditor();
    app::registerListings();
    // A visit for client 7's case 2 came first.
    firm.caseMode("7", 2);
    app::context().AutosActual = "Peña s/ sucesión";
    app::context().NumExpedienteActual = "555";
    firm.firmWide();
    QWidget main;
    main.setObjectName("form1");
    main.show();
    CaseFolderWindow* w = openFolderOver(main);
    ASSERT_TRUE(w);

    // "Ver Escrito en el Editor de Texto" from the writings list's menu, and back.
    auto* writings = find<widgets::DataGrid>(*w, "DataGrid5");
    ASSERT_EQ(writings->model()->rowCount(), 1);
    app::testing::clickRow(writings, 0);
    ASSERT_TRUE(lookAtWritingInEditor(*w));
    EXPECT_FALSE(w->isVisible());
    // Only looked at: closing asks nothing.
    openEditor()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openEditor() && w->isVisible(); }));
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    host::MessageBoxes::clearShown();

    struct Case {
        Kind kind;
        const char* grid;
        const char* number;
        int notice;
        const char* panel;
        const char* writingButton;
        const char* client;
        int caseId;
        const char* caseNumber;
        const char* title;
    };
    // One after another, each of another case than the one before.
    const Case cases[] = {
        {Kind::Cedula, "DataGrid1", "cedulaid", 1200, "xpFrame6", "XPButton20", "9", 3, "777",
         "100% cobro_de pesos"},
        {Kind::Mandamiento, "DataGrid2", "mandamientosid", 5, "xpFrame4", "XPButton19", "7", 1, "1234",
         "Peña c/ Gómez"},
        {Kind::Oficio, "DataGrid3", "oficiosid", 41, "xpFrame5", "XPButton8", "9", 3, "777",
         "100% cobro_de pesos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        clickRowWith(*w, c.grid, c.number, c.notice);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w->mode(c.kind) == 2 && find<QWidget>(*w, c.panel)->isVisible(); }));
        clickIn(find<QWidget>(*w, c.writingButton)); // "Ver o crear Escrito"
        editor::EditorWindow* editor = openEditor();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(app::context().ClienteActual, QString::fromLatin1(c.client));
        EXPECT_EQ(app::context().ExpedienteActual, c.caseId);
        // "Guardar en la carpeta del cliente" shows the case the writing goes to.
        editor::DocumentWindow* doc = openSavePanel(*editor);
        ASSERT_TRUE(doc);
        EXPECT_EQ(find<QLabel>(*doc, "Label2")->text(), "Expediente: " + QString::fromLatin1(c.caseNumber));
        EXPECT_EQ(find<QLabel>(*doc, "Label3")->text(), "Autos: " + QString::fromUtf8(c.title));
        // Only an oficio's panel answers the oficio it shows.
        const qint64 answered =
            c.kind == Kind::Oficio
                ? firm.value("select autoofi from oficios where oficiosid = ?", {c.notice}).toLongLong()
                : 0;
        const QString storedHere =
            "select count(*) from Escritos where idcuenta = ? and expedienteid = ? and "
            "autos = ? and relaescrito = ?";
        const QVariantList here = {QString::fromLatin1(c.client), QString::number(c.caseId),
                                   QString::fromUtf8(c.title), answered};
        const int before = firm.value(storedHere, here).toInt();
        const int all = firm.value("select count(*) from Escritos").toInt();
        storeNewWriting(*doc);
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
        EXPECT_EQ(firm.value("select count(*) from Escritos").toInt(), all + 1);
        EXPECT_EQ(firm.value(storedHere, here).toInt(), before + 1);
        editor->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !openEditor() && w->isVisible(); }));
    }
    EXPECT_EQ(firm.value("select count(*) from Escritos").toInt(), 4);
    w->close();
    QTest::qWait(5);
}

TEST(CaseFolderByHand, EmptyDatesStayEmptyAndTypedDatesAreTaken) {
    struct Case {
        const char* grid;
        const char* table;
        const char* number;
        int notice;
        const char* pickers[3];
        const char* saveButton;
    };
    // Each of these notices was stored with no delivery and no diligence date.
    const Case cases[] = {
        {"DataGrid1", "cedula", "cedulaid", 12, {"DTPicker1", "DTPicker2", "DTPicker3"}, "XPButton13"},
        {"DataGrid2",
         "mandamiento",
         "mandamientosid",
         5,
         {"DTPicker4", "DTPicker5", "DTPicker6"},
         "XPButton14"},
        {"DataGrid3", "oficios", "oficiosid", 40, {"DTPicker7", "DTPicker8", "DTPicker9"}, "XPButton15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Firm firm;
        firm.caseMode();
        Desk d(firm);
        QApplication::setActiveWindow(d.w.get());
        const QString where = QStringLiteral(" from %1 where %2 = %3").arg(c.table, c.number).arg(c.notice);
        auto stored = [&](const char* column) {
            return firm.value(QStringLiteral("select %1").arg(column) + where);
        };
        auto save = [&] {
            host::MessageBoxes::scriptAnswers({host::vbYes});
            d.click(c.saveButton);
        };
        d.clickRow(c.grid, c.number, c.notice);
        // The empty dates show empty, the return date as stored.
        EXPECT_TRUE(d.get<widgets::DatePicker>(c.pickers[0])->isEmpty());
        EXPECT_TRUE(d.get<widgets::DatePicker>(c.pickers[1])->isEmpty());
        EXPECT_TRUE(d.get<QLineEdit>(c.pickers[1])->text().isEmpty());
        EXPECT_FALSE(d.get<widgets::DatePicker>(c.pickers[2])->isEmpty());
        // Saved again, they stay empty.
        save();
        EXPECT_TRUE(stored("fechaentrega").isNull()) << qPrintable(stored("fechaentrega").toString());
        EXPECT_TRUE(stored("fechadiligencia").isNull()) << qPrintable(stored("fechadiligencia").toString());

        // A diligence date typed in, the return date erased; Tab leaves each box, with nothing said.
        host::MessageBoxes::clearShown();
        auto* diligence = d.get<QLineEdit>(c.pickers[1]);
        QTest::mouseClick(diligence, Qt::LeftButton, {}, diligence->rect().center());
        QTest::keyClick(diligence, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(diligence, "15/12/2026");
        QTest::keyClick(diligence, Qt::Key_Tab);
        auto* returned = d.get<QLineEdit>(c.pickers[2]);
        QTest::mouseClick(returned, Qt::LeftButton, {}, returned->rect().center());
        QTest::keyClick(returned, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(returned, Qt::Key_Delete);
        QTest::keyClick(returned, Qt::Key_Tab);
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
        save();
        EXPECT_TRUE(stored("fechaentrega").isNull());
        EXPECT_EQ(stored("fechadiligencia").toString(), QStringLiteral("2026-12-15"));
        EXPECT_TRUE(stored("fechadevolucion").isNull());
        // Picked again after another notice, the panel shows what was stored.
        d.click("XPButton1"); // " Ver expedientes"
        d.clickRow(c.grid, c.number, c.notice);
        EXPECT_TRUE(d.get<widgets::DatePicker>(c.pickers[0])->isEmpty());
        EXPECT_EQ(d.get<widgets::DatePicker>(c.pickers[1])->value(), QDate(2026, 12, 15));
        EXPECT_TRUE(d.get<widgets::DatePicker>(c.pickers[2])->isEmpty());
    }
}

// The case panel's start date is a search criterion like the boxes beside it: until the user gives
// a date or picks a case it is empty, never today, and the list holds every case of the mode.
TEST(CaseFolderByHand, TheCasePanelsStartDateIsEmptyUntilADateIsGiven) {
    const struct {
        bool forOneCase;
        int cases, startedOnTheTenth;
    } modes[] = {{true, 2, 1}, {false, 3, 2}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.forOneCase ? "for one case" : "firm-wide");
        Firm firm;
        if (m.forOneCase)
            firm.caseMode();
        else
            firm.firmWide();
        Desk d(firm);
        QApplication::setActiveWindow(d.w.get());
        d.click("XPButton1"); // " Ver expedientes"
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.shown("DataGrid4"); }));
        auto* started = d.get<widgets::DatePicker>("DTPicker10");
        EXPECT_TRUE(d.get<QLineEdit>("DTPicker10")->text().isEmpty());
        EXPECT_TRUE(started->isEmpty());
        EXPECT_EQ(d.get<widgets::DataGrid>("DataGrid4")->model()->rowCount(), m.cases);
        auto* line = d.get<QLineEdit>("DTPicker10");
        d.typeLine(line, QStringLiteral("10/01/2026"));
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_EQ(d.get<widgets::DataGrid>("DataGrid4")->model()->rowCount(), m.startedOnTheTenth);
    }
}

TEST(CaseFolderByHand, TheCasePanelsStartDateIsTypedAndErased) {
    Firm firm;
    firm.exec("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, jusgado) values "
              "('PEÑA ANA', 'Peña s/ amparo', 999, 7, 'Juzgado 1')"); // no start date
    firm.caseMode();
    Desk d(firm);
    QApplication::setActiveWindow(d.w.get());
    d.click("XPButton1"); // " Ver expedientes"
    auto& cases = firm.env->rsexpediente();
    ASSERT_EQ(cases.recordCount(), 3);
    auto* started = d.get<QLineEdit>("DTPicker10");
    QTest::mouseClick(started, Qt::LeftButton, {}, started->rect().center());
    QTest::keyClick(started, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(started, "10/01/2026");
    QTest::keyClick(started, Qt::Key_Return);
    EXPECT_EQ(column(cases, "autoexpediente"), QStringList{"1"});
    QTest::keyClick(started, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(started, Qt::Key_Delete);
    QTest::keyClick(started, Qt::Key_Return);
    EXPECT_EQ(cases.recordCount(), 3);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(Firm::shownTexts().join('\n'));
    // The case with no start date shows none, and the next search still runs.
    d.clickRow("DataGrid4", "numexpediente", 999);
    EXPECT_TRUE(d.get<widgets::DatePicker>("DTPicker10")->isEmpty());
    EXPECT_EQ(d.get<qkxp::XPText>("XPText16")->text(), QStringLiteral("999"));
    d.type("XPText16", "55");
    EXPECT_EQ(column(cases, "autoexpediente"), QStringList{"2"});
}

// The notice grids show a notice's "monto" as the firm writes an amount.
TEST(CaseFolderByHand, NoticeAmountsShowAsTheFirmWritesThem) {
    Firm firm;
    firm.exec("update cedula set monto = 1500.5 where cedulaid = 12");
    firm.exec("update mandamiento set monto = 2000 where mandamientosid = 5");
    firm.exec("update oficios set monto = 0.1 + 0.2 where oficiosid = 40");
    firm.caseMode();
    Desk d(firm);
    const struct {
        const char* grid;
        const char* number;
        int id;
        const char* shown;
    } notices[] = {{"DataGrid1", "cedulaid", 12, "1.500,50"},
                   {"DataGrid2", "mandamientosid", 5, "2.000,00"},
                   {"DataGrid3", "oficiosid", 40, "0,30"}};
    for (const auto& n : notices) {
        SCOPED_TRACE(n.grid);
        auto* grid = d.get<widgets::DataGrid>(n.grid);
        const int row = rowWith(grid, n.number, n.id);
        ASSERT_GE(row, 0);
        const int monto = grid->recordset()->fieldNames().indexOf("monto");
        ASSERT_GE(monto, 0);
        EXPECT_EQ(grid->model()->index(row, monto).data().toString(), QString::fromLatin1(n.shown));
    }
}

// The court box searches on a court the user gives it: picked, typed and entered, or typed and
// left. Passing through it, Tab in and out, leaves the list of the last search as it was.
TEST(CaseFolderByHand, TheCourtBoxSearchesOnlyForACourtTheUserGives) {
    const struct {
        const char* what;
        const char* typed; // nullptr: the box is only entered
        Qt::Key leave;
        QStringList listed;
    } cases[] = {
        {"entered and left as it was", nullptr, Qt::Key_Tab, {"3"}},
        {"another court typed and left", "Juzgado 10", Qt::Key_Tab, {"2"}},
        {"the same court entered", nullptr, Qt::Key_Return, {"1", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Firm firm;
        firm.firmWide();
        Desk d(firm);
        QApplication::setActiveWindow(d.w.get());
        d.click("XPButton1"); // " Ver expedientes"
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.shown("DataGrid4"); }));
        d.clickRow("DataGrid4", "autoexpediente", 1); // writes "Juzgado 1" into the court box
        auto* courts = d.get<widgets::DataCombo>("DataCombo4");
        ASSERT_EQ(courts->text(), QStringLiteral("Juzgado 1"));
        d.type("XPText13", "o'");
        auto& listed = firm.env->rsexpediente();
        ASSERT_EQ(column(listed, "autoexpediente"), QStringList{"3"});
        QLineEdit* line = courts->lineEdit();
        if (c.typed) {
            d.typeCourt("DataCombo4", QString::fromUtf8(c.typed));
        } else {
            QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
            ASSERT_TRUE(QTest::qWaitFor([&] { return courts->hasFocus(); }));
        }
        QTest::keyClick(line, c.leave);
        QStringList ids = column(listed, "autoexpediente");
        ids.sort();
        EXPECT_EQ(ids, c.listed);
    }
}

// A folder destroyed while its court box holds the focus and a court typed but not yet searched
// runs none of its searches on the way: its controls go without reaching the half-gone window.
TEST(CaseFolderByHand, DestroyedWithTheFocusInTheCourtBoxItSearchesNothing) {
    Firm firm;
    firm.firmWide();
    Desk d(firm);
    QApplication::setActiveWindow(d.w.get());
    d.click("XPButton1"); // " Ver expedientes"
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.shown("DataGrid4"); }));
    d.type("XPText13", "o'");
    auto& listed = firm.env->rsexpediente();
    ASSERT_EQ(column(listed, "autoexpediente"), QStringList{"3"});
    d.typeCourt("DataCombo4", QStringLiteral("Juzgado 10"));
    ASSERT_TRUE(d.get<widgets::DataCombo>("DataCombo4")->hasFocus());
    d.w.reset();
    EXPECT_EQ(column(listed, "autoexpediente"), QStringList{"3"});
}

TEST(CaseFolderQueries, LikePatternsEscapeWhatTheUserTypes) {
    using namespace app::casefolder;
    EXPECT_EQ(likeContaining("a%b_c\\"), QStringLiteral("%a\\%b\\_c\\\\%"));
    EXPECT_EQ(likeStartingWith("12"), QStringLiteral("12%"));
    EXPECT_EQ(clientNumber(" 42 "), 42);
    EXPECT_FALSE(clientNumber("").has_value());
    EXPECT_FALSE(clientNumber("7 or 1=1").has_value());
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
