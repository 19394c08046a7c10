// A lawyer's walk through the document editor, with every module registered as the program does
// and a seeded firm: from the main window to the client, the client's case and its case folder,
// the editor opened from there; a letter written with bold, a list, a table, a header and a footer
// set through the header dialog; stored as a writing of the case and found again in the case
// folder and the client window; saved as txm, RTF and DOCX, exported as a PDF with a password and
// each opened again; a template stored and loaded; the carta documento printed for the client and,
// from the main window, for whoever is typed in; the spell check and the print preview. The user's
// part is played with real mouse clicks and key presses on the windows' own controls; file dialogs
// and message boxes are answered by script. Each step is saved as a picture, and what the user was
// told is written to stdout:
//   editor_walkthrough OUT_DIR
// Runs under Xvfb (xvfb-run -a -s '-screen 0 1280x800x24'), where the editor fills the screen, or
// on the offscreen platform.

#include "clients/ClientsWindow.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "editor/DocumentPreview.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorDialogs.h"
#include "editor/EditorWindow.h"
#include "editor/ExportOptions.h"
#include "editor/SpellCheck.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "mainwindow/MainWindow.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "uicontrols/ribbon/RibbonBar.h"
#include "widgets/DataControls.h"
#include "widgets/WndShow.h"
#include "wordproc/WpButtonBar.h"
#include "wordproc/WpTextControl.h"

#include "editor/tests/UserActions.h"

#include "XPButton.h"
#include "XPText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QToolBar>
#include <cstdio>
#include <functional>

namespace app {
void registerModules();
}

namespace {

QString outDir;
int problems = 0;

void say(const QString& text) {
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// A step that did not go as a user expects is said, and counted for the exit code.
void expect(bool ok, const QString& what) {
    if (ok) return;
    ++problems;
    say(QStringLiteral("  PROBLEM: ") + what);
}

void reportMessages() {
    for (const auto& m : host::MessageBoxes::shown())
        say(QStringLiteral("  message: [%1] %2").arg(m.title, m.text));
    host::MessageBoxes::clearShown();
}

// The window as it stands, and the whole screen as the window system composed it (dialogs and
// menus over their windows).
void shot(QWidget* w, const QString& name) {
    QTest::qWait(120);
    if (!w) {
        say(QStringLiteral("  (%1: no window)").arg(name));
        ++problems;
        return;
    }
    w->grab().save(QDir(outDir).filePath(name + QStringLiteral(".png")));
    say(QStringLiteral("picture %1").arg(name));
}

void screenShot(const QString& name) {
    QTest::qWait(120);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QDir(outDir).filePath(name + QStringLiteral(".png")));
    say(QStringLiteral("picture %1 (screen)").arg(name));
}

void click(QWidget* w, QPoint at = QPoint(-1, -1)) {
    if (!w) {
        ++problems;
        say(QStringLiteral("  PROBLEM: nothing to click"));
        return;
    }
    edtest::clickAt(w, at);
    QTest::qWait(60);
}

template <typename T = QWidget> T* child(QWidget* parent, const char* name) {
    T* w = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!w) {
        ++problems;
        say(QStringLiteral("  PROBLEM: no control %1").arg(QString::fromLatin1(name)));
    }
    return w;
}

void press(QWidget* parent, const char* button) {
    click(child(parent, button));
}

void typeKeys(QWidget* w, const QString& letters) {
    if (!w) return;
    edtest::typeKeys(w, letters);
    QTest::qWait(30);
}

void typeInto(QWidget* box, const QString& letters) {
    if (!box) return;
    edtest::typeInto(box, letters);
    QTest::qWait(30);
}

void clickRow(widgets::DataGrid* grid, int row) {
    if (!grid || !grid->model() || grid->model()->rowCount() <= row) {
        ++problems;
        say(QStringLiteral("  PROBLEM: no row %1 to click").arg(row));
        return;
    }
    int column = 0;
    while (column < grid->model()->columnCount() && grid->isColumnHidden(column))
        ++column;
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    click(grid->viewport(), grid->visualRect(index).center());
}

// Picks an entry of a combo box: opens its list with a click, then clicks the entry.
void pick(QComboBox* combo, const QString& entry) {
    if (!combo) return;
    click(combo);
    expect(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }),
           QStringLiteral("the list did not open"));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QModelIndex index = combo->model()->index(combo->findText(entry), 0);
    click(combo->view()->viewport(), combo->view()->visualRect(index).center());
    expect(combo->currentText() == entry, QStringLiteral("%1 not picked").arg(entry));
}

// The dialog is looked at a moment after it comes up, as a user does.
template <typename T> void whenModal(std::function<void(T*)> work) {
    edtest::whenModal<T>(
        [work](T* d) {
            QTest::qWait(150);
            work(d);
        },
        8000);
}

editor::EditorWindow* editorFrame() {
    return qobject_cast<editor::EditorWindow*>(app::Modules::openWindow(QStringLiteral("frmMDIParent")));
}

editor::DocumentWindow* document() {
    editor::EditorWindow* f = editorFrame();
    return f ? f->ActiveForm() : nullptr;
}

wordproc::WpTextControl* text() {
    editor::DocumentWindow* d = document();
    return d ? d->WpTextControl1() : nullptr;
}

// The caret into the document, as a click on the page does.
void focusText() {
    editor::EditorWindow* f = editorFrame();
    if (!f) return;
    f->activateWindow();
    expect(QTest::qWaitForWindowActive(f), QStringLiteral("the editor is not the active window"));
    if (wordproc::WpTextControl* t = text()) t->setFocus();
    QTest::qWait(30);
}

void typeText(const QString& letters) {
    focusText();
    typeKeys(QApplication::focusWidget(), letters);
}

void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, m);
    QTest::qWait(40);
}

// Menu items picked with the mouse: the top menu on the menu bar, then each item.
void menu(std::initializer_list<const char*> path) {
    editor::EditorWindow* f = editorFrame();
    editor::DocumentWindow* d = document();
    QPointer<editor::DocumentWindow> guard(d);
    const bool done =
        f && d &&
        edtest::clickMenu(
            f->menuBar(), [guard](const QString& n) { return guard ? guard->item(n) : nullptr; }, path);
    expect(done, QStringLiteral("menu %1 could not be picked").arg(QString::fromLatin1(*(path.end() - 1))));
    QTest::qWait(80);
}

void toolbar(const char* keyName) {
    editor::EditorWindow* f = editorFrame();
    QAction* a = f ? f->toolbarButton(QString::fromLatin1(keyName)) : nullptr;
    if (!a) return;
    expect(a->isEnabled(), QStringLiteral("toolbar button %1 disabled").arg(QString::fromLatin1(keyName)));
    click(f->Toolbar1()->widgetForAction(a));
}

void ribbon(const char* id) {
    editor::EditorWindow* f = editorFrame();
    expect(f && edtest::clickRibbon(f->RibbonBar1(), QString::fromLatin1(id)),
           QStringLiteral("ribbon button %1 not shown").arg(QString::fromLatin1(id)));
    QTest::qWait(100);
}

bool anyBold(wordproc::WpTextControl* t) {
    for (QTextBlock b = t->editingDocument()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold) return true;
    return false;
}

bool anyList(wordproc::WpTextControl* t) {
    for (QTextBlock b = t->editingDocument()->begin(); b.isValid(); b = b.next())
        if (b.textList()) return true;
    return false;
}

QTextTable* firstTable(wordproc::WpTextControl* t) {
    for (QTextBlock b = t->editingDocument()->begin(); b.isValid(); b = b.next())
        if (QTextTable* table = QTextCursor(b).currentTable()) return table;
    return nullptr;
}

void seed(data::DataEnvironment& env) {
    const QDate today = QDate::currentDate();
    (void)env.execute(QStringLiteral(
        "update DatosGim set NombGinmasio = 'Estudio Jurídico Pérez & Asociados', Direccion = 'Calle 48 nº "
        "726', "
        "cp = '1900', localidad = 'La Plata', provincia = 'Buenos Aires', email = 'estudio@perez.com.ar'"));
    (void)env.execute(QStringLiteral("insert into usuario (nombre, pasword) values ('ana', '')"));
    (void)env.execute(QStringLiteral(
        "insert into clientes (inscrip, docnum, apellido, nombre, Dir, cp, localidad, prov, EMAIL) "
        "values ('20111', '20111', 'GONZÁLEZ', 'MARÍA LAURA', 'Diagonal 74 nº 1520', '1900', "
        "'La Plata', 'Buenos Aires', 'cliente@correo.com.ar')"));
    (void)env.execute(
        QStringLiteral(
            "insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, "
            "jusgado, retirado, terminado) values ('GONZÁLEZ MARÍA LAURA', "
            "'González c/ Metalúrgica SA s/ despido', 1234, ?, 1, 'Laboral 1', 0, 0)"),
        {today.addDays(-200)});
}

// The whole letter, typed as a lawyer types it.
void writeLetter() {
    typeText(QStringLiteral("Señor Juez:\n"));
    // Bold through the formatting bar, on and off again.
    editor::EditorWindow* f = editorFrame();
    QWidget* bold = f ? f->WpButtonBar1()->findChild<QWidget*>(QStringLiteral("bold")) : nullptr;
    click(bold);
    typeText(QStringLiteral("MARÍA LAURA GONZÁLEZ"));
    click(bold);
    typeText(QStringLiteral(", por derecho propio, en autos \"González c/ Metalúrgica SA s/ despido\", "
                            "a V.S. digo:\n"));
    // A list of the points, from the format menu.
    menu({"mnuFormat", "mnuFormat_BulletsAndNumbering", "mnuFormat_BulletsAndNumbering_Bullets"});
    typeText(QStringLiteral("Que acompaño la liquidación.\nQue solicito se intime a la demandada.\n"));
    // The list ends with the bar's list button.
    click(f ? f->WpButtonBar1()->findChild<QWidget*>(QStringLiteral("bullets")) : nullptr);
    typeText(QStringLiteral("Liquidación:\n"));
    // A table of two columns and three rows, from the table menu and its dialog.
    whenModal<editor::frmTableDlg>([](editor::frmTableDlg* d) {
        screenShot(QStringLiteral("07_table_dialog"));
        typeInto(d->cboRows(), QStringLiteral("3"));
        typeInto(d->cboColumns(), QStringLiteral("2"));
        click(d->findChild<QPushButton*>(QStringLiteral("btnOK")));
    });
    menu({"mnuTable", "mnuTable_Insert", "mnuTable_Insert_Table"});
    focusText();
    // The cells filled one after the other, Tab between them.
    const char* cells[] = {"Concepto",       "Importe",  "Indemnización",
                           "$ 1.500.000,00", "Preaviso", "$ 350.000,00"};
    for (const char* cell : cells) {
        if (cell != cells[0]) key(Qt::Key_Tab);
        typeKeys(QApplication::focusWidget(), QString::fromUtf8(cell));
    }
    key(Qt::Key_End, Qt::ControlModifier);
    typeText(QStringLiteral("\nProveer de conformidad.\nSERÁ JUSTICIA."));
}

void headerAndFooter() {
    menu({"mnuView", "mnuView_HeadersAndFooters"});
    typeText(QStringLiteral("Estudio Jurídico Pérez & Asociados"));
    toolbar("SwitchBetweenHeaderAndFooter");
    typeText(QStringLiteral("Calle 48 nº 726 - La Plata"));
    shot(editorFrame(), QStringLiteral("08_header_footer"));
    whenModal<editor::frmHeaderProperties>([](editor::frmHeaderProperties* d) {
        screenShot(QStringLiteral("09_header_dialog"));
        typeInto(d->txtHeader(), QStringLiteral("15"));
        typeInto(d->txtFooter(), QStringLiteral("12,5"));
        click(d->findChild<QPushButton*>(QStringLiteral("cmdOK")));
    });
    toolbar("HeaderProperties");
    reportMessages();
    wordproc::WpTextControl* t = text();
    expect(t && t->headerFooterOffset(1) == 850 && t->headerFooterOffset(4) == 709,
           QStringLiteral("header distances not set by the dialog"));
    focusText();
    key(Qt::Key_Escape); // back to the body
}

// The carta documento's preview, looked at and closed.
void savePreview(const QString& name) {
    report::ReportPreview* preview = report::Reports::openPreview(QStringLiteral("cartadocumento"));
    expect(preview, QStringLiteral("no carta documento preview for %1").arg(name));
    if (!preview) return;
    preview->resize(900, 760);
    shot(preview, name);
    preview->close();
}

QString file(const char* name) {
    return QDir(outDir).filePath(QString::fromLatin1(name));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outDir);
    QTemporaryDir dir;
    data::DataEnvironment env;
    if (!env.open(dir.filePath(QStringLiteral("quarnel.db"))).ok()) return 1;
    data::DataEnvironment::setCurrent(&env);
    seed(env);
    host::MessageBoxes::setScripted(true);
    host::Launcher::setRecording(true, true);
    editor::SpellDictionary::setUserWordsPath(dir.filePath(QStringLiteral("palabras.dic")));
    app::registerModules();
    app::context().UsuarioActual = QStringLiteral("ana");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    say(QStringLiteral("screen %1x%2").arg(screen.width()).arg(screen.height()));

    auto main = std::make_unique<app::MainWindow>();
    if (auto* effect = main->findChild<widgets::WndShow*>(QStringLiteral("WndShow1")))
        effect->stepInterval = 1;
    main->show();
    QTest::qWait(400);
    shot(main.get(), QStringLiteral("01_main"));

    // ---- the client, the case, the case folder, the editor ----------------------------------------
    click(child(main.get(), "Image2"));
    QTest::qWait(300);
    auto* clients = qobject_cast<app::ClientsWindow*>(app::Modules::openWindow(QStringLiteral("Form2")));
    expect(clients && clients->isVisible(), QStringLiteral("the clients window did not open"));
    if (!clients) return 2;
    typeInto(child(clients, "XPText4"), QStringLiteral("GONZ"));
    // The search runs from its timer.
    auto* found = child<widgets::DataGrid>(clients, "DataGrid2");
    expect(found &&
               QTest::qWaitFor([found] { return found->model() && found->model()->rowCount() > 0; }, 10000),
           QStringLiteral("the client search found nobody"));
    clickRow(found, 0);
    press(clients, "XPButton10"); // the client's cases
    clickRow(child<widgets::DataGrid>(clients, "DataGrid1"), 0);
    shot(clients, QStringLiteral("02_client_case"));
    press(clients, "XPButton12"); // the case folder
    QTest::qWait(300);
    reportMessages();
    QWidget* folder = app::Modules::openWindow(QStringLiteral("Form5"));
    expect(folder && folder->isVisible(), QStringLiteral("the case folder did not open"));
    shot(folder, QStringLiteral("03_case_folder"));
    press(folder, "XPButton20"); // "Ver o crear Escrito"
    QTest::qWait(500);
    reportMessages();
    editor::EditorWindow* frame = editorFrame();
    expect(frame && frame->isVisible(), QStringLiteral("the editor did not open from the case folder"));
    if (!frame) return 3;
    // On a screen of 1280 x 800 the editor fills it.
    frame->setGeometry(screen);
    QTest::qWait(300);
    shot(frame, QStringLiteral("04_editor_opened"));

    // ---- the letter ------------------------------------------------------------------------------
    writeLetter();
    shot(frame, QStringLiteral("05_letter"));
    wordproc::WpTextControl* t = text();
    expect(t && anyBold(t), QStringLiteral("no bold text in the letter"));
    expect(t && anyList(t), QStringLiteral("no list in the letter"));
    QTextTable* table = t ? firstTable(t) : nullptr;
    expect(table && table->rows() == 3 && table->columns() == 2,
           QStringLiteral("no 3 x 2 table in the letter"));
    headerAndFooter();
    shot(frame, QStringLiteral("10_letter_with_header"));
    expect(t && t->headerFooterParts() == 5, QStringLiteral("no header and footer"));

    // ---- stored as a writing of the case ------------------------------------------------------------
    ribbon("1");
    editor::DocumentWindow* doc = document();
    shot(frame, QStringLiteral("11_writings_panel"));
    pick(child<QComboBox>(doc, "Combo1"), QStringLiteral("Escritos"));
    press(doc, "XPButton3"); // "Nuevo Escrito"
    press(doc, "XPButton1"); // "Guardar"
    reportMessages();
    QVariant stored;
    (void)env.queryValue(QStringLiteral("select count(*) from Escritos where tipo = 'Escritos'"), {},
                         &stored);
    expect(stored.toInt() == 1, QStringLiteral("the writing was not stored"));
    shot(frame, QStringLiteral("12_writing_stored"));
    press(doc, "XPButton2"); // "Salir"
    ribbon("8");
    shot(frame, QStringLiteral("13_case_writings"));
    press(doc, "XPButton2");
    // On a lower screen the panel scrolls: its scroll bar brings "Guardar" into reach.
    frame->setGeometry(QRect(screen.topLeft(), QSize(1024, 600)));
    QTest::qWait(200);
    ribbon("1");
    auto* save = child(doc, "XPButton1");
    auto* panel = child(doc, "Frame2");
    auto* scroll = panel ? panel->findChild<QScrollBar*>() : nullptr;
    expect(scroll && scroll->isVisible(), QStringLiteral("the writings panel does not scroll at 1024x600"));
    for (int page = 0; scroll && scroll->isVisible() && page < 5 && save &&
                       save->mapTo(panel, QPoint(0, save->height())).y() > panel->height();
         ++page)
        click(scroll, QPoint(scroll->width() / 2, scroll->height() - 20));
    expect(save && save->mapTo(panel, QPoint(0, save->height())).y() <= panel->height(),
           QStringLiteral("\"Guardar\" cannot be reached at 1024x600"));
    shot(frame, QStringLiteral("13b_writings_panel_scrolled"));
    press(doc, "XPButton2");
    frame->setGeometry(screen);
    QTest::qWait(200);

    // ---- files ---------------------------------------------------------------------------------------
    for (const char* name : {"carta.txm", "carta.rtf", "carta.docx"}) {
        host::FileDialogs::scriptAnswers({file(name)});
        menu({"mnuFile", "mnuFile_SaveAs"});
        reportMessages();
        expect(QFile::exists(file(name)), QStringLiteral("%1 not written").arg(QString::fromLatin1(name)));
        expect(doc->windowTitle() == file(name).toUpper(),
               QStringLiteral("caption is %1").arg(doc->windowTitle()));
    }
    // The PDF with a password, from the options menu and the export.
    whenModal<editor::frmPDFOptions>([](editor::frmPDFOptions* d) {
        click(d->findChild<QCheckBox*>(QStringLiteral("chkUserPassword")));
        typeInto(d->findChild<QLineEdit*>(QStringLiteral("txtUserPassword")),
                 QStringLiteral("Reservado2025"));
        screenShot(QStringLiteral("14_pdf_options"));
        click(d->findChild<QPushButton*>(QStringLiteral("cmdOK")));
    });
    menu({"mnuOptions", "mnuOptions_PDF"});
    host::FileDialogs::scriptAnswers({file("carta.pdf")});
    menu({"mnuFile", "mnuFile_Export"});
    reportMessages();
    {
        QFile pdf(file("carta.pdf"));
        const QByteArray bytes = pdf.open(QIODevice::ReadOnly) ? pdf.readAll() : QByteArray();
        expect(bytes.startsWith("%PDF") && bytes.contains("/Encrypt"),
               QStringLiteral("the PDF was not written with a password"));
    }
    // Each file opened again, with Ctrl+O from the text.
    int picture = 15;
    for (const char* name : {"carta.txm", "carta.rtf", "carta.docx"}) {
        host::FileDialogs::scriptAnswers({file(name)});
        focusText();
        key(Qt::Key_O, Qt::ControlModifier);
        reportMessages();
        editor::DocumentWindow* opened = document();
        expect(opened && opened != doc && opened->windowTitle() == file(name).toUpper(),
               QStringLiteral("%1 did not open with Ctrl+O").arg(QString::fromLatin1(name)));
        if (opened && opened != doc) {
            wordproc::WpTextControl* o = opened->WpTextControl1();
            expect(o->text().contains(QStringLiteral("SERÁ JUSTICIA")) && anyBold(o) && firstTable(o) &&
                       o->headerFooterParts() != 0,
                   QStringLiteral("%1 came back without its text, bold, table or header")
                       .arg(QString::fromLatin1(name)));
            shot(frame, QStringLiteral("%1_reopened_%2")
                            .arg(picture++)
                            .arg(QString::fromLatin1(name).replace(QLatin1Char('.'), QLatin1Char('_'))));
            menu({"mnuFile", "mnuFile_Close"});
            QTest::qWait(200);
        }
    }
    expect(document() == doc, QStringLiteral("the letter's window is not the active one again"));

    // ---- a template --------------------------------------------------------------------------------
    ribbon("10");
    pick(child<QComboBox>(doc, "Combo2"), QStringLiteral("Escritos"));
    typeInto(child(doc, "XPText1"), QStringLiteral("Pide intimación"));
    press(doc, "XPButton6"); // "Nuevo Plantilla"
    press(doc, "XPButton4"); // "Guardar Plantilla"
    reportMessages();
    shot(frame, QStringLiteral("18_template_stored"));
    press(doc, "XPButton5");
    focusText();
    key(Qt::Key_N, Qt::ControlModifier); // a new document, where the template is loaded
    editor::DocumentWindow* fresh = document();
    expect(fresh && fresh != doc, QStringLiteral("Ctrl+N made no new document"));
    ribbon("6");
    shot(frame, QStringLiteral("19_template_list"));
    clickRow(child<widgets::DataGrid>(fresh, "DataGrid3"), 0);
    reportMessages();
    expect(fresh && fresh->WpTextControl1()->text().contains(QStringLiteral("SERÁ JUSTICIA")),
           QStringLiteral("the template did not load"));
    shot(frame, QStringLiteral("20_template_loaded"));

    // ---- spell check and print preview ----------------------------------------------------------------
    focusText();
    key(Qt::Key_End, Qt::ControlModifier);
    typeText(QStringLiteral("\nEsto tiene un herror."));
    whenModal<editor::frmSpellCheck>([](editor::frmSpellCheck* d) {
        screenShot(QStringLiteral("21_spell_check"));
        say(QStringLiteral("  spell check stops at: %1").arg(d->word()));
        d->close();
    });
    menu({"mnuFormat", "ortog"});
    reportMessages();
    whenModal<editor::DocumentPreview>([](editor::DocumentPreview* d) {
        screenShot(QStringLiteral("22_print_preview"));
        click(d->findChild<QPushButton*>(QStringLiteral("btnClose")));
    });
    menu({"mnuFile", "mnuFile_PrintPreview"});
    reportMessages();

    // ---- the carta documento for the client ---------------------------------------------------------
    ribbon("9");
    shot(frame, QStringLiteral("23_carta_documento_client"));
    expect(child<qkxp::XPText>(document(), "XPText3")->text().contains(QStringLiteral("GONZÁLEZ")),
           QStringLiteral("the carta documento does not name the client"));
    press(document(), "XPButton7"); // "Imprimir"
    QTest::qWait(600);
    reportMessages();
    savePreview(QStringLiteral("24_carta_documento_client_preview"));

    // ---- closing the editor: the case folder lists the writing -----------------------------------------
    host::MessageBoxes::scriptAnswers({host::vbNo, host::vbNo, host::vbNo});
    menu({"mnuFile", "mnuFile_Exit"});
    QTest::qWait(400);
    reportMessages();
    expect(!editorFrame(), QStringLiteral("the editor did not close"));
    expect(folder->isVisible(), QStringLiteral("the case folder did not come back"));
    auto* writings = child<widgets::DataGrid>(folder, "DataGrid5");
    expect(writings && writings->model() && writings->model()->rowCount() == 1,
           QStringLiteral("the case folder does not list the writing"));
    shot(folder, QStringLiteral("25_case_folder_writing"));
    folder->close();
    QTest::qWait(300);
    expect(clients->isVisible(), QStringLiteral("the clients window did not come back"));
    press(clients, "XPButton14"); // the cases panel closed
    clickRow(child<widgets::DataGrid>(clients, "DataGrid2"), 0);
    press(clients, "XPButton19"); // the client's writings
    reportMessages();
    auto* viewer = child<wordproc::WpTextControl>(clients, "WpTextControl1");
    clickRow(child<widgets::DataGrid>(clients, "DataGrid3"), 0);
    expect(viewer && viewer->text().contains(QStringLiteral("Señor Juez")),
           QStringLiteral("the client window does not show the writing"));
    shot(clients, QStringLiteral("26_client_writings"));
    press(clients, "XPButton21");
    press(clients, "XPButton9"); // "Salir"
    QTest::qWait(300);

    // ---- the carta documento from the main window ------------------------------------------------------
    expect(main->isVisible(), QStringLiteral("the main window did not come back"));
    click(child(main.get(), "Image13"));
    QTest::qWait(500);
    frame = editorFrame();
    expect(frame && frame->isVisible(), QStringLiteral("the editor did not open from the main window"));
    if (frame) {
        frame->setGeometry(screen);
        typeText(QStringLiteral("Intimo a usted a devolver la herramienta en 48 horas."));
        ribbon("9");
        editor::DocumentWindow* d = document();
        typeInto(child(d, "XPText3"), QStringLiteral("Juan Carlos Gómez"));
        typeInto(child(d, "XPText5"), QStringLiteral("Calle 12 nº 345"));
        typeInto(child(d, "XPText10"), QStringLiteral("1900"));
        typeInto(child(d, "XPText11"), QStringLiteral("La Plata"));
        typeInto(child(d, "XPText12"), QStringLiteral("Buenos Aires"));
        shot(frame, QStringLiteral("27_carta_documento_main"));
        press(d, "XPButton7");
        QTest::qWait(600);
        reportMessages();
        savePreview(QStringLiteral("28_carta_documento_main_preview"));
        // The writings panel is refused here, with its message.
        ribbon("1");
        reportMessages();
        // Closing the last document leaves an empty status bar.
        host::MessageBoxes::scriptAnswers({host::vbNo});
        menu({"mnuFile", "mnuFile_Close"});
        QTest::qWait(300);
        shot(frame, QStringLiteral("29_no_document"));
        frame->close();
        QTest::qWait(300);
    }
    reportMessages();
    expect(main->isVisible(), QStringLiteral("the main window did not come back at the end"));
    shot(main.get(), QStringLiteral("30_main_again"));
    // What was stored is there for the next start of the program.
    {
        data::DataEnvironment again;
        QVariant storedWritings, templates;
        expect(again.open(dir.filePath(QStringLiteral("quarnel.db"))).ok(),
               QStringLiteral("the data file does not open again"));
        (void)again.queryValue(QStringLiteral("select count(*) from Escritos"), {}, &storedWritings);
        (void)again.queryValue(QStringLiteral("select count(*) from Plantilla where nombre = ?"),
                               {QStringLiteral("Pide intimación")}, &templates);
        expect(storedWritings.toInt() == 1 && templates.toInt() == 1,
               QStringLiteral("after a restart: %1 writings, %2 templates")
                   .arg(storedWritings.toInt())
                   .arg(templates.toInt()));
    }
    say(QStringLiteral("problems: %1").arg(problems));
    report::Reports::reset();
    main.reset();
    return problems == 0 ? 0 : 1;
}
