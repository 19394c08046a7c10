// The document window's menu bar and its two popups: every item with its caption, shortcut and
// action, and the opening rules that enable and mark items from the control's state.

#include "DocumentWindow.h"
#include "EditorWindow.h"

#include "forms/Modules.h"
#include "wordproc/WpTextControl.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>

namespace editor {

namespace {
// The open documents the Window menu lists by name.
constexpr int kListedWindows = 9;
} // namespace

// Without a parent the menu belongs to this window, as a menu of the bar or a popup; with one it
// becomes a submenu. The menu's own action is entered in items_ beside the ordinary items, so
// openingRule() can grey out a whole submenu, such as mnuTable_Delete, by name.
QMenu* DocumentWindow::addMenu(QMenu* parent, const QString& name, const QString& caption) {
    QMenu* m = parent ? parent->addMenu(caption) : new QMenu(caption, this);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    menusByName_.insert(name, m);
    items_.insert(name, m->menuAction());
    // menus_ collects the menus of the bar in the order they are built. Submenus are left out by
    // their parent, and the two popups, which have no parent menu either, by their names.
    if (!parent && name != QLatin1String("mnuObjectRightClick") && name != QLatin1String("mnuRightClick"))
        menus_ << m;
    // The rule runs each time the menu is about to show, so the items need no update whenever the
    // text or the selection changes.
    connect(m, &QMenu::aboutToShow, this, [this, name] { openingRule(name); });
    return m;
}

// The name is the item's key: openingRule() and headersAndFooters() find items by it. An empty key
// gives no shortcut, and an empty action leaves the item unconnected, for callers that need the
// finished action before they can connect it.
QAction* DocumentWindow::addItem(QMenu* menu, const QString& name, const QString& caption,
                                 const QKeySequence& key, std::function<void()> action) {
    // The caption "-" makes a separator. It gets a name and an entry like any item, which lets the
    // Window menu hide and show its own.
    QAction* a = caption == QLatin1String("-") ? menu->addSeparator() : menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // Calling an empty std::function throws, so without an action nothing is connected. The inner
    // lambda drops the checked flag that triggered sends along.
    if (action) connect(a, &QAction::triggered, this, [action] { action(); });
    items_.insert(name, a);
    return a;
}

// Builds the bar menus in their order on screen, then the popups. text_ and frame_ must be set
// beforehand: the lambdas keep copies of both pointers, so a later change of the members would not
// reach the items. The frame may be null, and the items that work through it then do nothing; the
// text control may not.
void DocumentWindow::buildMenus() {
    auto* t = text_;
    EditorWindow* f = frame_;
    auto none = QKeySequence();
    // Turns a method of the frame into an action that first tests for a frame. The method's type
    // is left open so that methods with different return types fit, their results being dropped.
    auto onFrame = [f](auto method) {
        return [f, method] {
            if (f) (f->*method)();
        };
    };
    // Gives an item its mark and its first state, and returns it so that the call can wrap
    // addItem(). A click flips the mark before triggered is sent, which the actions below have to
    // reckon with.
    auto checkable = [](QAction* a, bool checked) {
        a->setCheckable(true);
        a->setChecked(checked);
        return a;
    };

    // Archivo
    QMenu* file = addMenu(nullptr, QStringLiteral("mnuFile"), QStringLiteral("&Archivo"));
    addItem(file, QStringLiteral("mnuFile_New"), QStringLiteral("&Nuevo"),
            QKeySequence(QStringLiteral("Ctrl+N")), [f] {
                if (f) (void)f->FileNew();
            });
    addItem(file, QStringLiteral("mnuFile_Open"), QStringLiteral("&Abrir..."),
            QKeySequence(QStringLiteral("Ctrl+O")), [f] {
                if (f) (void)f->FileOpen(QString());
            });
    addItem(file, QStringLiteral("mnuFile_Close"), QStringLiteral("&Cerrar"), none, [this] {
        // Inside an MDI area the parent is the sub-window around the document, and closing that
        // takes both away together. A document shown by itself has no parent and closes directly.
        if (auto* sub = parentWidget())
            sub->close();
        else
            close();
    });
    addItem(file, QStringLiteral("mnuFileSave"), QStringLiteral("&Guardar"),
            QKeySequence(QStringLiteral("Ctrl+S")), onFrame(&EditorWindow::FileSave));
    addItem(file, QStringLiteral("mnuFile_SaveAs"), QStringLiteral("Guardar c&omo..."), none,
            onFrame(&EditorWindow::FileSaveAs));
    addItem(file, QStringLiteral("mnuFile_Export"), QStringLiteral("&Exportar..."), none,
            onFrame(&EditorWindow::FileExport));
    addItem(file, QStringLiteral("mnuFiSep1"), QStringLiteral("-"), none, {});
    // Dialogs are asked for by a name through runDialog(), so nothing in the menus depends on a
    // dialog's class. Several items share a name and so lead to the same dialog.
    addItem(file, QStringLiteral("mnuFile_PageSetup"), QStringLiteral("Seteo de pagina..."), none,
            [this] { runDialog(QStringLiteral("editor.pageSetupDialog")); });
    addItem(file, QStringLiteral("mnuFile_PrintPreview"), QStringLiteral("Vista previa de impresion"), none,
            [this] { runDialog(QStringLiteral("editor.printPreview")); });
    addItem(file, QStringLiteral("mnuFile_Print"), QStringLiteral("&Imprimir..."),
            QKeySequence(QStringLiteral("Ctrl+P")), [this] { runDialog(QStringLiteral("editor.print")); });
    QAction* beforeExit = addItem(file, QStringLiteral("mnuFiSep4"), QStringLiteral("-"), none, {});
    // The recent documents show here too: the frame's own menu is hidden while a document is open.
    if (f) f->attachRecentFiles(file, beforeExit);
    // Closes the frame and not just this document, unlike mnuFile_Close above.
    addItem(file, QStringLiteral("mnuFile_Exit"), QStringLiteral("Salir"), none, [f] {
        if (f) f->close();
    });

    // Editar
    QMenu* edit = addMenu(nullptr, QStringLiteral("mnuEdit"), QStringLiteral("&Editar"));
    // Undo and redo go straight to the text control, while cut, copy and paste go through the
    // frame, as the popups' items do.
    addItem(edit, QStringLiteral("mnuEdit_Undo"), QStringLiteral("&Deshacer"),
            QKeySequence(QStringLiteral("Ctrl+Z")), [t] { t->undo(); });
    addItem(edit, QStringLiteral("mnuEdit_Redo"), QStringLiteral("&Rehacer"),
            QKeySequence(QStringLiteral("Ctrl+Y")), [t] { t->redo(); });
    addItem(edit, QStringLiteral("mnuEdSep1"), QStringLiteral("-"), none, {});
    addItem(edit, QStringLiteral("mnuEdit_Cut"), QStringLiteral("Cortar"),
            QKeySequence(QStringLiteral("Ctrl+X")), onFrame(&EditorWindow::EditCut));
    addItem(edit, QStringLiteral("mnuEdit_Copy"), QStringLiteral("&Copiar"),
            QKeySequence(QStringLiteral("Ctrl+C")), onFrame(&EditorWindow::EditCopy));
    addItem(edit, QStringLiteral("mnuEdit_Paste"), QStringLiteral("&Pegar"),
            QKeySequence(QStringLiteral("Ctrl+V")), onFrame(&EditorWindow::EditPaste));
    addItem(edit, QStringLiteral("mnuEdSep2"), QStringLiteral("-"), none, {});
    // The control's own Delete key deletes as this item does, so the key is not taken from it.
    addItem(edit, QStringLiteral("mnuEdit_Delete"), QStringLiteral("&Borrar"), none,
            onFrame(&EditorWindow::EditDelete));
    addItem(edit, QStringLiteral("mnuEdit_SelectAll"), QStringLiteral("&Selecciónar todo"),
            QKeySequence(QStringLiteral("Ctrl+A")), onFrame(&EditorWindow::EditSelectAll));
    addItem(edit, QStringLiteral("mnuEdSep4"), QStringLiteral("-"), none, {});
    // Find and replace share one method of the frame; 1 asks for finding, 2 for replacing.
    addItem(edit, QStringLiteral("mnuEdit_Find"), QStringLiteral("B&uscar"),
            QKeySequence(QStringLiteral("Ctrl+F")), [f] {
                if (f) f->EditFindReplace(1);
            });
    addItem(edit, QStringLiteral("mnuEdit_Replace"), QStringLiteral("Remplazar"),
            QKeySequence(QStringLiteral("Ctrl+H")), [f] {
                if (f) f->EditFindReplace(2);
            });
    addItem(edit, QStringLiteral("mnuEdSep3"), QStringLiteral("-"), none, {});
    // Leads to the same dialog as mnuInsert_Hyperlink. The opening rules keep the two apart: this
    // one needs a link at the caret, the other needs the caret outside any field.
    addItem(edit, QStringLiteral("mnuEdit_Hyperlink"), QStringLiteral("Hypervinculo"), none,
            [this] { runDialog(QStringLiteral("editor.hyperlinkDialog")); });
    addItem(edit, QStringLiteral("mnuEdit_Target"), QStringLiteral("Objetivo"), none,
            [this] { runDialog(QStringLiteral("editor.editTarget")); });

    // vista
    QMenu* view = addMenu(nullptr, QStringLiteral("mnuView"), QStringLiteral("&vista"));
    // Added without an action because each of the two layouts must set the other's mark, and both
    // pointers exist only after both items are made.
    QAction* page = checkable(
        addItem(view, QStringLiteral("mnuView_Layout(0)"), QStringLiteral("&Diseño de Pagina"), none, {}),
        true);
    QAction* draft = checkable(
        addItem(view, QStringLiteral("mnuView_Layout(1)"), QStringLiteral("&Borrador"), none, {}), false);
    connect(page, &QAction::triggered, this, [t, page, draft] {
        t->setViewLayout(wordproc::WpViewPage);
        // Set outright rather than left to the click: clicking the layout already in use would
        // flip its mark off and leave neither item marked. setChecked() does not send triggered,
        // so the two handlers do not call each other.
        page->setChecked(true);
        draft->setChecked(false);
    });
    connect(draft, &QAction::triggered, this, [t, page, draft] {
        t->setViewLayout(wordproc::WpViewDraft);
        draft->setChecked(true);
        page->setChecked(false);
    });
    addItem(view, QStringLiteral("mnuVSep1"), QStringLiteral("-"), none, {});
    // The item comes into headersAndFooters() with its mark already flipped, and the method reads
    // from it whether to start or to end.
    checkable(addItem(view, QStringLiteral("mnuView_HeadersAndFooters"),
                      QStringLiteral("&Encabezados y pie de pagina"), none, [this] { headersAndFooters(); }),
              false);
    addItem(view, QStringLiteral("mnuVSep2"), QStringLiteral("-"), none, {});
    // For the bars and rulers: each item starts marked, and its mark then follows the clicks.
    // openingRule() does not refresh these marks, so the first state here has to agree with the
    // bars as first shown.
    auto toggle = [this, &checkable](QMenu* m, const char* name, const char* caption,
                                     std::function<void()> action) {
        QAction* a = checkable(
            addItem(m, QString::fromLatin1(name), QString::fromUtf8(caption), QKeySequence(), {}), true);
        connect(a, &QAction::triggered, this, [a, action](bool) {
            // The item flips its own mark; the action flips the bar.
            action();
            (void)a;
        });
        return a;
    };
    toggle(view, "mnuView_Toolbar", "Barra de &herramientas", [f] {
        if (f) f->ToggleToolbar();
    });
    toggle(view, "mnuView_ButtonBar", "barra &superior", [f] {
        if (f) f->ToggleButtonBar();
    });
    // The rulers are toggled for one document, so this window is passed along; the other bars are
    // toggled for the frame as a whole.
    toggle(view, "mnuView_Ruler", "Regla horizontal", [this, f] {
        if (f) f->ToggleRuler(this);
    });
    toggle(view, "mnuView_VerticalRuler", "Regla vertical", [this, f] {
        if (f) f->ToggleVerticalRuler(this);
    });
    toggle(view, "mnuView_StatusBar", "Barra de estado", [f] {
        if (f) f->ToggleStatusBar();
    });
    addItem(view, QStringLiteral("mnuVSep3"), QStringLiteral("-"), none, {});
    QAction* chars = checkable(addItem(view, QStringLiteral("mnuView_ControlChars"),
                                       QStringLiteral("Control de caracteres"), none, {}),
                               false);
    // The new state is the reverse of what the control reports, not the item's mark.
    connect(chars, &QAction::triggered, this, [t] { t->setShowControlChars(!t->showControlChars()); });
    addItem(view, QStringLiteral("mnuVSep4"), QStringLiteral("-"), none, {});
    // A submenu opens with a rule name of its own, and openingRule() has no branch for this one.
    // The zoom marks are set when the View menu above it opens.
    QMenu* zoom = addMenu(view, QStringLiteral("mnuView_Zoom"), QStringLiteral("&Zoom"));
    // openingRule() repeats this list and finds the items by position, so both lists must keep the
    // same values in the same order, and both loops the same count.
    const int zooms[] = {10, 20, 25, 50, 75, 100, 150, 200, 250, 300, 400};
    // Item names count from 1: 10% is mnuView_ZoomItem(1) and 100%, the sixth value, is
    // mnuView_ZoomItem(6), the one marked at the start.
    for (int i = 0; i < 11; ++i) {
        const int z = zooms[i];
        // A click flips the mark of the clicked item and leaves the old one as it was; the next
        // opening of the View menu puts the marks in order from the control's zoom.
        QAction* a = checkable(addItem(zoom, QStringLiteral("mnuView_ZoomItem(%1)").arg(i + 1),
                                       QStringLiteral("%1%").arg(z), none, [t, z] { t->setZoomPercent(z); }),
                               z == 100);
        (void)a;
    }

    // Insertar
    QMenu* insert = addMenu(nullptr, QStringLiteral("mnuInsert"), QStringLiteral("&Insertar"));
    addItem(insert, QStringLiteral("mnuInsert_Text"), QStringLiteral("&Archivo..."), none,
            onFrame(&EditorWindow::InsertTextFile));
    addItem(insert, QStringLiteral("mnuISep1"), QStringLiteral("-"), none, {});
    // The image goes into this document, so the window is handed to the frame along with the
    // request.
    addItem(insert, QStringLiteral("mnuInsert_Image"), QStringLiteral("&Imagen..."), none, [this, f] {
        if (f) f->InsertImage(this);
    });
    addItem(insert, QStringLiteral("mnuInsert_TextFrame"), QStringLiteral("Marco de texto"), none,
            [this] { runDialog(QStringLiteral("editor.insertTextFrame")); });
    addItem(insert, QStringLiteral("mnuInsert_Object"), QStringLiteral("&Objeto..."), none,
            [this] { runDialog(QStringLiteral("editor.insertObject")); });
    addItem(insert, QStringLiteral("mnuISep2"), QStringLiteral("-"), none, {});
    addItem(insert, QStringLiteral("mnuInsert_Hyperlink"), QStringLiteral("Hypervinculo"), none,
            [this] { runDialog(QStringLiteral("editor.hyperlinkDialog")); });
    addItem(insert, QStringLiteral("mnuInsert_Target"), QStringLiteral("Borrador"), none,
            [this] { runDialog(QStringLiteral("editor.newTarget")); });
    addItem(insert, QStringLiteral("mnuISep3"), QStringLiteral("-"), none, {});
    addItem(insert, QStringLiteral("mnuInsert_PageBreak"), QStringLiteral("&Salto de Pagina"), none,
            [this] { runDialog(QStringLiteral("editor.breakDialog")); });

    // Formato
    QMenu* format = addMenu(nullptr, QStringLiteral("mnuFormat"), QStringLiteral("Fo&rmato"));
    addItem(format, QStringLiteral("ortog"), QStringLiteral("Ortografia"), none,
            [this] { runDialog(QStringLiteral("editor.spellCheck")); });
    addItem(format, QStringLiteral("mnuFormat_Character"), QStringLiteral("&Caracteres..."), none,
            [this] { runDialog(QStringLiteral("editor.fontDialog")); });
    addItem(format, QStringLiteral("mnuFormat_Paragraph"), QStringLiteral("&Parrafo"), none,
            [this] { runDialog(QStringLiteral("editor.paragraphDialog")); });
    addItem(format, QStringLiteral("mnuFormat_Tabs"), QStringLiteral("Tabulacion"), none,
            [this] { runDialog(QStringLiteral("editor.tabDialog")); });
    QMenu* lists = addMenu(format, QStringLiteral("mnuFormat_BulletsAndNumbering"),
                           QStringLiteral("Viñetas y &Numeracion"));
    addItem(lists, QStringLiteral("mnuFormat_BulletsAndNumbering_Attributes"), QStringLiteral("&Atributos"),
            none, [this] { runDialog(QStringLiteral("editor.listDialog")); });
    // The sign is the direction: 1 moves the list one level in, -1 one level out.
    addItem(lists, QStringLiteral("mnuFormat_BulletsAndNumbering_IncreaseLevel"),
            QStringLiteral("&Incrementar nivel"), none, [this] { listLevel(1); });
    addItem(lists, QStringLiteral("mnuFormat_BulletsAndNumbering_DecreaseLevel"),
            QStringLiteral("&Bajar nivel"), none, [this] { listLevel(-1); });
    addItem(lists, QStringLiteral("mnuFSep2"), QStringLiteral("-"), none, {});
    // Captions and styles are paired by position, so the two arrays must be changed together,
    // along with the count of the loop.
    const char* symbols[] = {"1, 2, 3", "A, B, C", "a, b, c", "I, II, III, IV", "i, ii, iii, iv"};
    const QTextListFormat::Style styles[] = {QTextListFormat::ListDecimal, QTextListFormat::ListUpperAlpha,
                                             QTextListFormat::ListLowerAlpha, QTextListFormat::ListUpperRoman,
                                             QTextListFormat::ListLowerRoman};
    // The numbers in the names start at 3: "1, 2, 3" is Symbols(3) and "i, ii, iii, iv" is
    // Symbols(7). Code that looks an item up by name has to add the same offset.
    for (int i = 0; i < 5; ++i) {
        const QTextListFormat::Style style = styles[i];
        addItem(lists, QStringLiteral("mnuFormat_BulletsAndNumbering_Symbols(%1)").arg(i + 3),
                QString::fromLatin1(symbols[i]), none, [t, style] { t->setListStyle(style); });
    }
    addItem(lists, QStringLiteral("mnuFormat_BulletsAndNumbering_Bullets"), QStringLiteral("Viñetas"), none,
            [t] { t->setListStyle(QTextListFormat::ListDisc); });
    addItem(format, QStringLiteral("mnuFormat_Styles"), QStringLiteral("Estilos..."), none,
            [this] { runDialog(QStringLiteral("editor.styleDialog")); });
    // This item and the next two open the same dialog. They differ in when they are enabled:
    // openingRule() asks the control whether an image, an OLE object or a text frame is selected.
    addItem(format, QStringLiteral("mnuFormat_Image"), QStringLiteral("&Imagen..."), none,
            [this] { runDialog(QStringLiteral("editor.objectDialog")); });
    addItem(format, QStringLiteral("mnuFormat_OLEObject"), QStringLiteral("&Objectos ole..."), none,
            [this] { runDialog(QStringLiteral("editor.objectDialog")); });
    addItem(format, QStringLiteral("mnuFormat_TextFrame"), QStringLiteral("Cuatro de texto..."), none,
            [this] { runDialog(QStringLiteral("editor.objectDialog")); });
    // The click flips the mark and the action flips the control. The opening rule of the Format
    // menu sets the mark from the control again, so the two cannot stay apart for long.
    checkable(addItem(format, QStringLiteral("mnuFormat_TextFrameMarkerLines"),
                      QStringLiteral("Marcador de lineas de cuadro de texto"), none,
                      [t] { t->setShowTextFrameLines(!t->showTextFrameLines()); }),
              true);
    // Made without an action because the handler needs the finished item to set its mark.
    QAction* targetMarkers = checkable(addItem(format, QStringLiteral("mnuFormat_TargetMarkers"),
                                               QStringLiteral("Marcadores de destino"), none, {}),
                                       false);
    connect(targetMarkers, &QAction::triggered, this, [t, targetMarkers] {
        t->setShowTargetMarkers(!t->showTargetMarkers());
        // Read back from the control after the change, so the mark shows the state the control
        // really has, whatever the click made of it.
        targetMarkers->setChecked(t->showTargetMarkers());
    });
    addItem(format, QStringLiteral("mnuFSep1"), QStringLiteral("-"), none, {});
    addItem(format, QStringLiteral("mnuFormat_Frames"), QStringLiteral("Marco de Parrafos"), none,
            [this] { runDialog(QStringLiteral("editor.framesDialog")); });
    // Text and background colour share one method of the frame; 1 stands for the text, 2 for the
    // background.
    addItem(format, QStringLiteral("mnuFormat_TColor"), QStringLiteral("Color de texto"), none, [f] {
        if (f) f->ChooseTextColor(1);
    });
    addItem(format, QStringLiteral("mnuFormat_BColor"), QStringLiteral("Color de Fondo"), none, [f] {
        if (f) f->ChooseTextColor(2);
    });

    // Tablas
    QMenu* table = addMenu(nullptr, QStringLiteral("mnuTable"), QStringLiteral("&Tablas"));
    QMenu* tInsert = addMenu(table, QStringLiteral("mnuTable_Insert"), QStringLiteral("&Insertar"));
    addItem(tInsert, QStringLiteral("mnuTable_Insert_Table"), QStringLiteral("&Tablas..."), none,
            [this] { runDialog(QStringLiteral("editor.tableDialog")); });
    addItem(tInsert, QStringLiteral("SepTI1"), QStringLiteral("-"), none, {});
    // Asked at the click and not while the menus are built, so the table is the one the caret is
    // in at that moment; outside a table it is null.
    auto currentTable = [t]() -> QTextTable* { return t->textCursor().currentTable(); };
    // Wraps a piece of table work so that it receives the current table and the cell at the caret.
    // openingRule() greys these items out outside a table, but it runs just when a menu opens, so
    // the test is made again at the click.
    auto withTable = [t, currentTable](std::function<void(QTextTable*, const QTextTableCell&)> work) {
        return [t, currentTable, work] {
            QTextTable* tab = currentTable();
            if (!tab) return;
            work(tab, tab->cellAt(t->textCursor()));
        };
    };
    // Qt inserts before the given column. With the caret in column 2, to the left means inserting
    // at 2, and to the right, in the next item, at 3; behind the last column this adds one at the
    // end.
    addItem(tInsert, QStringLiteral("mnuTable_Insert_Table_ColumnToTheLeft"),
            QStringLiteral("Columnas a la izquierda"), none,
            withTable([](QTextTable* tab, const QTextTableCell& c) { tab->insertColumns(c.column(), 1); }));
    addItem(
        tInsert, QStringLiteral("mnuTable_Insert_Table_ColumnToTheRight"),
        QStringLiteral("Columnas a la derecha"), none,
        withTable([](QTextTable* tab, const QTextTableCell& c) { tab->insertColumns(c.column() + 1, 1); }));
    addItem(tInsert, QStringLiteral("SepTI2"), QStringLiteral("-"), none, {});
    // Rows work like the columns: from row 0, above inserts at 0 and below at 1.
    addItem(tInsert, QStringLiteral("mnuTable_Insert_Table_RowAbove"), QStringLiteral("Fila por encima"),
            none, withTable([](QTextTable* tab, const QTextTableCell& c) { tab->insertRows(c.row(), 1); }));
    addItem(tInsert, QStringLiteral("mnuTable_Insert_Table_RowBelow"), QStringLiteral("Fila por debajo"),
            none,
            withTable([](QTextTable* tab, const QTextTableCell& c) { tab->insertRows(c.row() + 1, 1); }));
    QMenu* tDelete = addMenu(table, QStringLiteral("mnuTable_Delete"), QStringLiteral("&Borrar"));
    // Removing all the rows makes Qt delete the table itself, so no empty table is left behind.
    addItem(tDelete, QStringLiteral("mnuTable_Delete_Table"), QStringLiteral("&Tabla"), none,
            withTable([](QTextTable* tab, const QTextTableCell&) { tab->removeRows(0, tab->rows()); }));
    addItem(tDelete, QStringLiteral("mnuTable_Delete_Column"), QStringLiteral("Columna"), none,
            withTable([](QTextTable* tab, const QTextTableCell& c) { tab->removeColumns(c.column(), 1); }));
    // Removes the row of the caret, or the rows of all selected cells when the selection spans
    // cells.
    addItem(tDelete, QStringLiteral("mnuTable_Delete_Rows"), QStringLiteral("Filas"), none,
            withTable([t](QTextTable* tab, const QTextTableCell& c) {
                const QTextCursor cur = t->textCursor();
                int first = c.row(), count = 1;
                // True when the selection covers at least two cells. With cells of rows 2 to 4
                // selected, r0 is 2 and n is 3, so three rows go, starting at 2. The column values
                // are fetched because the call demands them, and are not used.
                if (cur.hasComplexSelection()) {
                    int r0, n, c0, m;
                    cur.selectedTableCells(&r0, &n, &c0, &m);
                    first = r0;
                    count = n;
                }
                tab->removeRows(first, count);
            }));
    QMenu* split = addMenu(table, QStringLiteral("mnuTable_Split"), QStringLiteral("Partir"));
    addItem(split, QStringLiteral("mnuTable_Split_Above"), QStringLiteral("&Acerca"), none,
            [this] { runDialog(QStringLiteral("editor.tableSplitAbove")); });
    addItem(split, QStringLiteral("mnuTable_Split_Below"), QStringLiteral("&Debajo de"), none,
            [this] { runDialog(QStringLiteral("editor.tableSplitBelow")); });
    QMenu* select = addMenu(table, QStringLiteral("mnuTable_Select"), QStringLiteral("&Seleccionar"));
    // The argument picks the extent in selectTable(): 0 for the table, 1 for the row, 2 for the
    // cell.
    addItem(select, QStringLiteral("mnuTable_Select_Table"), QStringLiteral("&Tabla"), none,
            [this] { selectTable(0); });
    addItem(select, QStringLiteral("mnuTable_Select_Row"), QStringLiteral("&fila"), none,
            [this] { selectTable(1); });
    addItem(select, QStringLiteral("mnuTable_Select_Cell"), QStringLiteral("&Celda"), none,
            [this] { selectTable(2); });
    checkable(addItem(table, QStringLiteral("mnuTable_GridLines"), QStringLiteral("&Cuadricula"), none, {}),
              true);
    addItem(table, QStringLiteral("mnuTable_Properties"), QStringLiteral("&Propiedades..."), none,
            [this] { runDialog(QStringLiteral("editor.tablePropertiesDialog")); });

    // Opciones, Ventana, Ayuda
    QMenu* options = addMenu(nullptr, QStringLiteral("mnuOptions"), QStringLiteral("&Opciones"));
    addItem(options, QStringLiteral("mnuOptions_HTML"), QStringLiteral("&HTML..."), none,
            [this] { runDialog(QStringLiteral("editor.htmlOptions")); });
    addItem(options, QStringLiteral("mnuOptions_PDF"), QStringLiteral("&PDF..."), none,
            [this] { runDialog(QStringLiteral("editor.pdfOptions")); });
    QMenu* window = addMenu(nullptr, QStringLiteral("mnuWindow"), QStringLiteral("&Ventana"));
    addItem(window, QStringLiteral("mnuWindow_Cascade"), QStringLiteral("En cascada"), none, [f] {
        if (f) f->mdiArea()->cascadeSubWindows();
    });
    addItem(window, QStringLiteral("mnuWindow_TileHorizontal"), QStringLiteral("Titulo Horizontal"), none,
            [f] {
                if (f) f->mdiArea()->tileSubWindows();
            });
    addItem(window, QStringLiteral("mnuWindow_TileVertical"), QStringLiteral("Titulo vertical"), none, [f] {
        if (f) f->mdiArea()->tileSubWindows();
    });
    addItem(window, QStringLiteral("mnuWindow_ArrangeIcons"), QStringLiteral("Organizar iconos"), none, [f] {
        if (f) f->mdiArea()->tileSubWindows();
    });
    // Below its own items the menu lists the open documents (filled as it opens): a click brings
    // one to the front, the way back to a document hidden behind a maximised one.
    addItem(window, QStringLiteral("mnuWindow_List(0)"), QStringLiteral("-"), none, {})->setVisible(false);
    // The places of the list are made once, hidden and captioned with their number. openingRule()
    // later fills in the titles and shows as many as there are documents, so no items are created
    // or deleted while a menu is opening.
    for (int i = 1; i <= kListedWindows; ++i) {
        QAction* a =
            addItem(window, QStringLiteral("mnuWindow_List(%1)").arg(i), QString::number(i), none, [f, i] {
                if (!f) return;
                // The list is fetched anew at the click, since a document may have closed after
                // the menu was filled. Places count from 1 and the list from 0, hence the bound
                // and the subtraction.
                const QList<DocumentWindow*> open = f->documents();
                if (i <= open.size()) f->bringToFront(open.at(i - 1));
            });
        a->setCheckable(true);
        a->setVisible(false);
    }
    QMenu* help = addMenu(nullptr, QStringLiteral("mnuHelp"), QStringLiteral("Ayuda"));
    addItem(help, QStringLiteral("mnuHelp_About"), QStringLiteral("&Acerca de QkEditor"), none, {});

    // The popups.
    objectRightClick_ =
        addMenu(nullptr, QStringLiteral("mnuObjectRightClick"), QStringLiteral("ObjectRightClick"));
    // Clipboard items call the same methods of the frame as the Edit menu but carry no shortcut:
    // one key on two items of the same window would be ambiguous, and Qt would then trigger
    // neither.
    addItem(objectRightClick_, QStringLiteral("mnuObjectRightClick_Cut"), QStringLiteral("Cortar"), none,
            onFrame(&EditorWindow::EditCut));
    addItem(objectRightClick_, QStringLiteral("mnuObjectRightClick_Copy"), QStringLiteral("&Copiar"), none,
            onFrame(&EditorWindow::EditCopy));
    addItem(objectRightClick_, QStringLiteral("mnuObjectRightClick_Paste"), QStringLiteral("&Pegar"), none,
            onFrame(&EditorWindow::EditPaste));
    addItem(objectRightClick_, QStringLiteral("mnuObjectRightClick_Sep1"), QStringLiteral("-"), none, {});
    for (const char* name : {"mnuObjectRightClick_FormatImage", "mnuObjectRightClick_FormatOLEObject",
                             "mnuObjectRightClick_FormatTextframe"}) {
        // Built once, at the first pass. Each name in the loop above needs an entry here, for a
        // missing one would give an item without a caption.
        static const QMap<QString, QString> captions{
            {QStringLiteral("mnuObjectRightClick_FormatImage"), QStringLiteral("Formato de Imagen...")},
            {QStringLiteral("mnuObjectRightClick_FormatOLEObject"),
             QStringLiteral("Formato de objetos ole...")},
            {QStringLiteral("mnuObjectRightClick_FormatTextframe"),
             QStringLiteral("Formato de cuadro de texto")}};
        addItem(objectRightClick_, QString::fromLatin1(name), captions.value(QString::fromLatin1(name)), none,
                [this] { runDialog(QStringLiteral("editor.objectDialog")); });
    }
    rightClick_ = addMenu(nullptr, QStringLiteral("mnuRightClick"), QStringLiteral("RightClick"));
    // The names end in the same words as those of the other popup, Cut, Copy and Paste, which lets
    // openingRule() treat both popups in one branch.
    addItem(rightClick_, QStringLiteral("mnuRightClick_Cut"), QStringLiteral("Cortar"), none,
            onFrame(&EditorWindow::EditCut));
    addItem(rightClick_, QStringLiteral("mnuRightClick_Copy"), QStringLiteral("Copiar"), none,
            onFrame(&EditorWindow::EditCopy));
    addItem(rightClick_, QStringLiteral("mnuRightClick_Paste"), QStringLiteral("Pegar"), none,
            onFrame(&EditorWindow::EditPaste));
    addItem(rightClick_, QStringLiteral("mnuRightClick_Sep1"), QStringLiteral("-"), none, {});
    addItem(rightClick_, QStringLiteral("mnuRightClick_Character"), QStringLiteral("Caracteres."), none,
            [this] { runDialog(QStringLiteral("editor.fontDialog")); });
    addItem(rightClick_, QStringLiteral("mnuRightClick_Paragraph"), QStringLiteral("Parrafo"), none,
            [this] { runDialog(QStringLiteral("editor.paragraphDialog")); });
    addItem(rightClick_, QStringLiteral("mnuRightClick_BulletsAndNumbering"),
            QStringLiteral("Viñetas y Numeraciones..."), none,
            [this] { runDialog(QStringLiteral("editor.listDialog")); });
    addItem(rightClick_, QStringLiteral("mnuRightClick_Sep2"), QStringLiteral("-"), none, {});
    // This item and the next exclude each other: the opening rule enables the first outside a
    // table and the second inside one.
    addItem(rightClick_, QStringLiteral("mnuRightClick_InsertTable"), QStringLiteral("&Insertar Tabla..."),
            none, [this] { runDialog(QStringLiteral("editor.tableDialog")); });
    addItem(rightClick_, QStringLiteral("mnuRightClick_TableProperties"),
            QStringLiteral("Propiedades de la tabla"), none,
            [this] { runDialog(QStringLiteral("editor.tablePropertiesDialog")); });
}

// Sets the items of the one menu about to open, from the state of the control and the frame at
// that moment. A name without a branch, such as mnuFile or a submenu, changes nothing.
void DocumentWindow::openingRule(const QString& menuName) {
    auto* t = text_;
    // A name that is not found is passed over in silence, so a misspelt one shows up as an item
    // whose state never changes.
    auto enable = [this](const char* name, bool on) {
        if (QAction* a = item(QString::fromLatin1(name))) a->setEnabled(on);
    };
    QTextTable* table = t->textCursor().currentTable();
    if (menuName == QLatin1String("mnuWindow")) {
        // Without a frame the list is empty, and the loop below then hides all the places and the
        // separator.
        const QList<DocumentWindow*> open = frame_ ? frame_->documents() : QList<DocumentWindow*>();
        const DocumentWindow* active = frame_ ? frame_->ActiveForm() : this;
        if (QAction* separator = item(QStringLiteral("mnuWindow_List(0)")))
            separator->setVisible(!open.isEmpty());
        // With 3 documents the places 1 to 3 are shown and 4 to 9 hidden; with 12 the first nine
        // are listed. The second continue keeps open.at() within the list.
        for (int i = 1; i <= kListedWindows; ++i) {
            QAction* a = item(QStringLiteral("mnuWindow_List(%1)").arg(i));
            if (!a) continue;
            a->setVisible(i <= open.size());
            if (i > open.size()) continue;
            // A title with an ampersand shows it, not an access key.
            QString title = open.at(i - 1)->windowTitle();
            title.replace(QLatin1Char('&'), QLatin1String("&&"));
            // The ampersand makes the number the access key, so a second document titled R&D
            // becomes "&2 R&&D". The title is put in last because arg() replaces markers in the
            // text as it stands: a "%2" inside a title set earlier would be taken for one.
            a->setText(QStringLiteral("&%1 %2").arg(i).arg(title));
            a->setChecked(open.at(i - 1) == active);
        }
    } else if (menuName == QLatin1String("mnuEdit")) {
        enable("mnuEdit_Undo", t->canUndo());
        enable("mnuEdit_Redo", t->canRedo());
        // Cutting needs a selection just as copying does, so both follow canCopy().
        enable("mnuEdit_Cut", t->canCopy());
        enable("mnuEdit_Copy", t->canCopy());
        enable("mnuEdit_Paste", t->canPaste());
        // A result of 0 means that the caret is in no field, and the kind is asked for real fields
        // only. Kinds 1 and 2 open the link item and kind 4 the target item; anything else leaves
        // both greyed out.
        const int field = t->fieldAtCaret();
        const int kind = field ? t->fieldKind(field) : 0;
        enable("mnuEdit_Hyperlink", kind == 1 || kind == 2);
        enable("mnuEdit_Target", kind == 4);
    } else if (menuName == QLatin1String("mnuView")) {
        // Header and footer editing is not offered in the draft layout.
        enable("mnuView_HeadersAndFooters", t->viewLayout() != wordproc::WpViewDraft);
        // The same values as in buildMenus(), matched by position. A zoom that is not among them,
        // such as 110, leaves all eleven items unmarked.
        const int zooms[] = {10, 20, 25, 50, 75, 100, 150, 200, 250, 300, 400};
        for (int i = 0; i < 11; ++i)
            if (QAction* a = item(QStringLiteral("mnuView_ZoomItem(%1)").arg(i + 1)))
                a->setChecked(zooms[i] == t->zoomPercent());
    } else if (menuName == QLatin1String("mnuInsert")) {
        // The reverse of the Edit menu's rule: a new link or target may be made only where the
        // caret is in no field yet.
        enable("mnuInsert_Hyperlink", t->fieldAtCaret() == 0);
        enable("mnuInsert_Target", t->fieldAtCaret() == 0);
    } else if (menuName == QLatin1String("mnuFormat")) {
        // Marks are read from the control again, so a setting changed by other means than this
        // menu still shows correctly.
        if (QAction* a = item(QStringLiteral("mnuFormat_TargetMarkers")))
            a->setChecked(t->showTargetMarkers());
        enable("mnuFormat_Image", t->selectedObject(wordproc::WpObjectImage) != 0);
        enable("mnuFormat_OLEObject", t->selectedObject(wordproc::WpObjectOle) != 0);
        enable("mnuFormat_TextFrame", t->selectedObject(wordproc::WpObjectTextFrame) != 0);
        if (QAction* a = item(QStringLiteral("mnuFormat_TextFrameMarkerLines")))
            a->setChecked(t->showTextFrameLines());
    } else if (menuName == QLatin1String("mnuTable")) {
        const bool inTable = table != nullptr;
        // A table is inserted outside another one only. The Insert submenu itself is not greyed
        // out in either case, because it holds this item beside those that need a table.
        enable("mnuTable_Insert_Table", !inTable);
        // mnuTable_Delete and mnuTable_Select are submenus: their own actions are in items_ too,
        // so the whole submenu is greyed out along with its items.
        for (const char* name :
             {"mnuTable_Insert_Table_ColumnToTheLeft", "mnuTable_Insert_Table_ColumnToTheRight",
              "mnuTable_Insert_Table_RowAbove", "mnuTable_Insert_Table_RowBelow", "mnuTable_Delete",
              "mnuTable_Delete_Table", "mnuTable_Delete_Column", "mnuTable_Delete_Rows", "mnuTable_Select",
              "mnuTable_Select_Table", "mnuTable_Select_Row", "mnuTable_Select_Cell", "mnuTable_Properties"})
            enable(name, inTable);
        // Being in a table is not enough for splitting it, so the control decides, and the submenu
        // is greyed out as a whole.
        enable("mnuTable_Split", t->canSplitTable());
    } else if (menuName == QLatin1String("mnuObjectRightClick") ||
               menuName == QLatin1String("mnuRightClick")) {
        // Both popups name their clipboard items alike behind their own name, giving for example
        // mnuRightClick_Cut.
        const QString p = menuName + QLatin1Char('_');
        for (const char* suffix : {"Cut", "Copy"})
            if (QAction* a = item(p + QLatin1String(suffix))) a->setEnabled(t->canCopy());
        if (QAction* a = item(p + QLatin1String("Paste"))) a->setEnabled(t->canPaste());
        // Just the text popup has table items; the object popup is done after the clipboard ones.
        if (menuName == QLatin1String("mnuRightClick")) {
            enable("mnuRightClick_InsertTable", table == nullptr);
            enable("mnuRightClick_TableProperties", table != nullptr);
        }
    }
}

// Moves the list item at the caret in or out by delta steps. Outside a list the indent must stay
// as it is, so the control is merely refreshed.
void DocumentWindow::listLevel(int delta) {
    // The list's level follows the paragraph's indent; the level step is one list indent.
    QTextCursor c = text_->textCursor();
    if (!c.currentList()) {
        text_->refresh();
        return;
    }
    text_->changeIndent(delta);
}

// Selects around the caret: 0 the whole table, 1 the row, any other value the cell. The selection
// is built on a cursor of its own, anchored at the first position and stretched to the last, and
// reaches the screen when the control takes it over at the end. Outside a table nothing happens.
void DocumentWindow::selectTable(int what) {
    QTextCursor c = text_->textCursor();
    QTextTable* table = c.currentTable();
    if (!table) return;
    const QTextTableCell cell = table->cellAt(c);
    QTextCursor sel(text_->document());
    if (what == 0) {
        // Runs from the first cell to the last: in a table of 3 rows and 4 columns, from cell (0,
        // 0) to cell (2, 3).
        sel.setPosition(table->cellAt(0, 0).firstCursorPosition().position());
        sel.setPosition(
            table->cellAt(table->rows() - 1, table->columns() - 1).lastCursorPosition().position(),
            QTextCursor::KeepAnchor);
    } else if (what == 1) {
        // Stays in the caret's row, from column 0 to the last column.
        sel.setPosition(table->cellAt(cell.row(), 0).firstCursorPosition().position());
        sel.setPosition(table->cellAt(cell.row(), table->columns() - 1).lastCursorPosition().position(),
                        QTextCursor::KeepAnchor);
    } else {
        // Covers the content of one cell; in an empty cell both positions are the same and nothing
        // is selected.
        sel.setPosition(cell.firstCursorPosition().position());
        sel.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    }
    text_->setTextCursor(sel);
}

// Starts or ends header and footer editing, depending on the mark of the menu item. Code that
// calls this without a click has to set the mark first, since it is the only thing that tells the
// two apart.
void DocumentWindow::headersAndFooters() {
    QAction* a = item(QStringLiteral("mnuView_HeadersAndFooters"));
    if (!a) return;
    // The item has already flipped its mark: unmarked ends header and footer editing.
    if (!a->isChecked()) {
        (void)text_->headerFooterActivate(16);
        // 0 records that no header or footer is being edited; otherwise the member holds the
        // number of the part that was activated.
        HeaderFooterActive = 0;
        return;
    }
    // A document that has parts keeps its own choice; 5 is set only where there are none, so that
    // there is something to activate.
    if (text_->headerFooterParts() == 0) text_->setHeaderFooterParts(5);
    text_->setHeaderFooterMode(1);
    // Picks part 2 when its bit is set, otherwise part 1. The default 5 is 4 + 1 and lacks the
    // bit, so it gives 1; parts of 6, being 4 + 2, would give 2.
    const int k = (text_->headerFooterParts() & 2) ? 2 : 1;
    (void)text_->headerFooterActivate(k); // the control reports it: headerFooterEntered
    // Set after the activation with the same k, so the member and the control name the same part.
    HeaderFooterActive = qint16(k);
}

} // namespace editor
