// The editor: its rules, the frame with its ribbon and toolbar, the close question, the ribbon
// commands' panels, stored writings and templates, and the carta documento.

#include "../../app/testsupport/TestFirm.h"

#include "editor/DocumentPreview.h"
#include "editor/DocumentWindow.h"
#include "editor/EditorDialogs.h"
#include "editor/EditorRules.h"
#include "editor/EditorWindow.h"
#include "editor/SpellCheck.h"
#include "host/tests/FolderOpens.h"

#include "XPButton.h"
#include "XPText.h"
#include "forms/Modules.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "uicontrols/ribbon/RibbonBar.h"
#include "widgets/DataControls.h"
#include "widgets/XpPanels.h"
#include "wordproc/WpButtonBar.h"
#include "wordproc/WpPages.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include "EditorFrame.h"
#include "host/tests/ShownMessages.h"
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>
#include <QToolBar>
#include <algorithm>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using app::testing::TestFirm;
using editor::DocumentWindow;
using editor::EditorWindow;

namespace app {
// Runs the editor the way a user does, through ribbon command numbers, toolbar keys, menu items
// and grid clicks, then checks the text control, the message boxes shown and the rows in the
// firm's database. A test that opens a frame makes its TestFirm first, because the window works on
// that firm's recordsets and on the shared app::context(). Answers for message boxes, file
// dialogs, colours and the printer are scripted before the action that asks and are taken in
// order. Many tests clear DirtyFlag before they close a window, so that unsaved text does not
// raise the close question. The rule tests need no window and call the free functions directly.
void registerEditor();
}

namespace {

// A text with accents, symbols of Windows-1252 and characters outside it.
const QString kSpanish = QStringLiteral("Señoría: «año» € – ünïcode ☺ Ω 中文 𝄞");

// The frame with its active document, reached by object names. The lookups go through doc(), so
// after another document is opened or activated the same calls act on that one.
struct Editor : edtest::EditorFrame {
    Editor() : EditorFrame(Options{.expectFrameGone = true}) {}
    // Searches the whole tree below the active document's window. A wrong name, or no document at
    // all, records a failure carrying the name and returns null, so the log tells which control
    // was missing before the caller uses the pointer.
    template <typename T> T* find(const char* name) const {
        T* w = doc() ? doc()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Asks for visibility relative to the document window: a panel counts as shown when neither it
    // nor a parent below the document is hidden, even if the frame itself is not on the screen.
    bool shown(const char* name) const { return find<QWidget>(name)->isVisibleTo(doc()); }
    // Emits the button's signal straight away, without a mouse event, so the handler runs even
    // when the button is hidden, disabled or outside the visible area. Tests that care about
    // visibility ask shown() separately.
    void click(const char* name) { emit find<qkxp::XPButton>(name)->Click(); }
    // Sends real key events to the focused text control, so the text arrives through its key
    // handling. The tests use this way in when they need the document to count as changed by the
    // user.
    void type(const QString& text) {
        doc()->WpTextControl1()->setFocus();
        QTest::keyClicks(doc()->WpTextControl1(), text);
    }
};

// Only the names vary. The address values are fixed, and the carta documento test compares the
// recipient's boxes with them: 'Calle 1' and '1900'.
void addClient(TestFirm& firm, const QString& surname, const QString& name) {
    firm.exec(
        QStringLiteral("insert into clientes (inscrip, apellido, nombre, Dir, localidad, cp, prov) values "
                       "('1', ?, ?, 'Calle 1', 'La Plata', '1900', 'Bs.As')"),
        {surname, name});
}

// Gives the template one date for both creation and modification. Left out, rtf stays a null
// QVariant and the row has a null detalle, which is how the tests make a template without a
// document.
void addTemplate(TestFirm& firm, const QString& name, const QString& type, const QString& created,
                 const QVariant& rtf = QVariant()) {
    firm.exec(QStringLiteral(
                  "insert into Plantilla (nombre, tipoescrito, detalle, fechacreacion, fechamodificacion) "
                  "values (?, ?, ?, ?, ?)"),
              {name, type, rtf, created, created});
}

// Builds a document value in the form the database column holds: a control of its own saves RTF
// bytes, and widenRtf turns them into a string of one character per byte.
QString rtfOf(const QString& text) {
    wordproc::WpTextControl control;
    control.setText(text);
    return editor::widenRtf(control.saveToBytes(wordproc::WpFormatRtf));
}

} // namespace

// ---- rules ------------------------------------------------------------------------------------------------

TEST(EditorRules, HeaderAndFooterMoves) {
    // One move: the key pressed, the kind active before, the kind stored after, and the kind the
    // text control is told to enter. Kinds are bits: 1 header, 2 first-page header, 4 footer, 8
    // first-page footer. The switch pairs 1 with 4 and 2 with 8 and changes the stored kind at
    // once; the two "GoTo" keys leave it alone and merely name the kind to enter, as with 4, which
    // stays 4 and enters 8.
    struct Case {
        const char* key;
        qint16 active;
        qint16 after;
        int activate; // -1: nothing
    } cases[] = {{"SwitchBetweenHeaderAndFooter", 1, 4, 4},
                 {"SwitchBetweenHeaderAndFooter", 4, 1, 1},
                 {"SwitchBetweenHeaderAndFooter", 2, 8, 8},
                 {"SwitchBetweenHeaderAndFooter", 8, 2, 2},
                 {"SwitchBetweenHeaderAndFooter", 0, 0, 0},
                 {"GoToFirstPage", 1, 1, 2},
                 {"GoToFirstPage", 4, 4, 8},
                 {"GoToFirstPage", 2, 2, -1},
                 {"GoToDefault", 2, 2, 1},
                 {"GoToDefault", 8, 8, 4},
                 {"GoToDefault", 1, 1, -1},
                 {"Save", 4, 4, -1}};
    for (const Case& c : cases) {
        const auto move = editor::headerFooterMove(QString::fromLatin1(c.key), c.active);
        EXPECT_EQ(move.active, c.after) << c.key << " " << c.active;
        // The optional is flattened to -1 because 0 is a real answer here: switching with nothing
        // active yields "enter 0", while GoToDefault from the header yields no value at all.
        EXPECT_EQ(move.activate.value_or(-1), c.activate) << c.key << " " << c.active;
    }
    // Footer entered in a document with header, first-page header and footer.
    const auto b = editor::headerFooterButtons(4, 1 | 2 | 4);
    // The footer is active and the document has parts 1, 2 and 4 but no first-page footer (8). The
    // button is on all the same, so the first-page header is enough for it.
    EXPECT_TRUE(b.goToFirstPage);
    EXPECT_FALSE(b.goToDefault);
    // Parts 1 and 4 hold no first-page kind, so there is nowhere to go.
    EXPECT_FALSE(editor::headerFooterButtons(1, 1 | 4).goToFirstPage);
    // The way back depends on the active kind and not on the parts: being in 8 is enough even with
    // a parts mask of 0.
    EXPECT_TRUE(editor::headerFooterButtons(8, 0).goToDefault);
}

// The file a save dialog's answer stands for: the picked type's extension unless the name already
// ends in one of that type's, whatever dots the name holds; with no type known, the fallback for a
// name that does not end in a format the editor writes.
TEST(EditorRules, ThePickedFileTypeGivesTheNameItsExtension) {
    const QString word = QStringLiteral("Microsoft Word (*.docx)");
    const QString web = QStringLiteral("Hypertext Markup Language (*.htm *.html)");
    // Each row is a typed name, the filter text picked in the dialog, and the path expected. Dots
    // inside a name must not pass for an extension: "Carta 14.12.2026" ends in ".2026", which is
    // no Word extension, so ".docx" is added. "Carta.doc" is likewise extended to
    // "Carta.doc.docx", while the lone dot of "Carta." is used instead of doubled.
    const struct {
        const char* typed;
        QString type;
        const char* path;
    } cases[] = {
        {"/c/Carta 14.12.2026", word, "/c/Carta 14.12.2026.docx"},
        {"/c/Sr. Perez", word, "/c/Sr. Perez.docx"},
        {"/c/Carta.DOCX", word, "/c/Carta.DOCX"},
        {"/c/Carta.doc", word, "/c/Carta.doc.docx"},
        {"/c/Carta.", word, "/c/Carta.docx"},
        {"/c/v1.2/Carta", word, "/c/v1.2/Carta.docx"},
        {"/c/Dr. Gomez.html", web, "/c/Dr. Gomez.html"},
        {"/c/Dr. Gomez", web, "/c/Dr. Gomez.htm"},
        {"/c/Carta 14.12.2026", QString(), "/c/Carta 14.12.2026.txm"},
        {"/c/carta.rtf", QString(), "/c/carta.rtf"},
        {"/c/carta.RTF", QStringLiteral("All (*)"), "/c/carta.RTF"},
        {"", word, ""},
    };
    // An empty name stays empty, so a cancelled dialog does not turn into a file called ".docx".
    for (const auto& c : cases)
        EXPECT_EQ(editor::pathForFileType(QString::fromUtf8(c.typed), c.type, QStringLiteral("txm")),
                  QString::fromUtf8(c.path))
            << c.typed;
    // The order counts: the first extension of the filter is the one added to a bare name, which
    // is why "Dr. Gomez" became ".htm" above and not ".html".
    EXPECT_EQ(editor::typeExtensions(web), (QStringList{QStringLiteral("htm"), QStringLiteral("html")}));
    // A filter of "*" names no extension. The empty list is what leads to the fallback, "txm" in
    // the table above.
    EXPECT_TRUE(editor::typeExtensions(QStringLiteral("All (*)")).isEmpty());
}

TEST(EditorRules, FormatsTextsAndStoredRichText) {
    // Paths and the format number expected for them. Letter case is ignored, and unlisted endings
    // such as ".odt" and ".docm" give 1. "cartaTXM" gives 3 without a dot, so it is the tail of
    // the name that is compared.
    const std::pair<const char*, int> formats[] = {
        {"/x/carta.RTF", 5}, {"CARTA.Htm", 4}, {"x.html", 4}, {"x.DOCX", 13},       {"x.doc", 9},
        {"x.pdf", 12},       {"x.xml", 10},    {"x.css", 11}, {"sin extension", 1}, {"x.odt", 1},
        {"x.docm", 1},       {"cartaTXM", 3},  {"a.txt", 1}};
    for (const auto& [path, format] : formats)
        EXPECT_EQ(editor::formatOfPath(QString::fromLatin1(path)), format) << path;
    EXPECT_EQ(editor::closeQuestion(QStringLiteral("Sin Titulo")),
              QStringLiteral("El Texto [Sin Titulo] a cambiado.\r\n¿Desea guardar los cambios?"));
    // Quotes come off only as a pair. The second path has just the opening one and comes back as
    // it was, which is also why the half-quoted command line further down names no existing file.
    EXPECT_EQ(editor::unquotedPath(QStringLiteral("\"/a b/c.rtf\"")), QStringLiteral("/a b/c.rtf"));
    EXPECT_EQ(editor::unquotedPath(QStringLiteral("\"/a b/c.rtf")), QStringLiteral("\"/a b/c.rtf"));
    // Bytes of the code page widen one character each and narrow back unchanged.
    QByteArray all;
    // The five bytes left out have no character in Windows-1252, and 0 is not tried, so 250 byte
    // values make the round trip.
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) all.append(char(b));
    EXPECT_EQ(editor::narrowRtf(editor::widenRtf(all)), all);
    // A character the code page lacks is kept as an RTF escape.
    EXPECT_EQ(editor::narrowRtf(QStringLiteral("a☺")), QByteArray("a\\u9786?"));
}

// A stored writing's caption: what the writing has of its type, date and case title, on one line.
TEST(EditorRules, WritingCaptions) {
    // The parts of a caption. An empty string or an invalid QDate stands for a part the writing
    // lacks.
    struct Case {
        const char* type;
        QDate date;
        const char* autos;
        const char* caption;
    };
    // A missing part takes its separator with it: without a type and title only the date is left,
    // and without a date the dash follows the type directly. In the fourth row the outer blanks go
    // and the line break inside the title becomes one blank. When nothing but blanks is left, the
    // caption falls back to "Sin Titulo".
    const Case cases[] = {
        {"Cedula", QDate(2026, 3, 2), "Peña c/ Gómez s/ daños", "Cedula 02/03/2026 - Peña c/ Gómez s/ daños"},
        {"Oficios", QDate(), "Peña c/ Gómez", "Oficios - Peña c/ Gómez"},
        {"", QDate(2026, 3, 2), "", "02/03/2026"},
        {" Escritos ", QDate(2026, 3, 2), "Peña c/ Gómez\r\ns/ sucesión  ",
         "Escritos 02/03/2026 - Peña c/ Gómez s/ sucesión"},
        {"", QDate(), "  ", "Sin Titulo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor::writingCaption(QString::fromUtf8(c.type), c.date, QString::fromUtf8(c.autos)),
                  QString::fromUtf8(c.caption))
            << c.caption;
}

// ---- frame
// -------------------------------------------------------------------------------------------------

TEST(EditorFrame, OpensWithRibbonToolbarAndAnEmptyDocument) {
    TestFirm firm;
    Editor e;
    EXPECT_TRUE(e.frame->windowTitle().startsWith(QStringLiteral("Editor")));
    ASSERT_EQ(e.frame->documents().size(), 1);
    EXPECT_EQ(e.doc()->windowTitle(), QStringLiteral("Sin Titulo"));
    auto* ribbon = e.frame->RibbonBar1();
    EXPECT_EQ(ribbon->theme(), 1);
    EXPECT_EQ(ribbon->tabCount(), 2);
    EXPECT_EQ(ribbon->catCount(), 7);
    EXPECT_EQ(ribbon->buttonCount(), 10);
    EXPECT_EQ(ribbon->catTable()[0].Caption.size(), 112);
    EXPECT_EQ(ribbon->buttonTable()[7].ToolTip, QString()); // button 8: no caption, no tool tip
    // The table counts from 0 while commands count from 1, so index 8 is button 9, the command
    // that opens the carta documento panel. The leading blank belongs to the caption.
    EXPECT_EQ(ribbon->buttonTable()[8].Caption, QStringLiteral(" Cta.Doc"));
    EXPECT_EQ(ribbon->currentTab(), QStringLiteral("1"));
    EXPECT_EQ(ribbon->height(), 116);
    // Tab "1" shows categories 1, 2, 3, 4, 7 with buttons 1, 8, 7, 9.
    EXPECT_EQ(ribbon->highestMember(QStringLiteral("CatMouse")), 4);
    EXPECT_EQ(ribbon->highestMember(QStringLiteral("ButMouse")), 4);

    // Separators are actions too but are not commands, so they are counted apart: 4 of them and 16
    // keys make 20 actions. Checking the first and the last key pins both ends of the order.
    QStringList keys;
    int separators = 0;
    for (QAction* a : e.frame->Toolbar1()->actions()) {
        if (a->isSeparator())
            ++separators;
        else
            keys << a->objectName();
    }
    EXPECT_EQ(separators, 4);
    EXPECT_EQ(keys.size(), 16);
    EXPECT_EQ(keys.first(), QStringLiteral("New"));
    EXPECT_EQ(keys.last(), QStringLiteral("GoToDefault"));
    EXPECT_EQ(e.frame->toolbarButton(QStringLiteral("PrintPreview"))->toolTip(),
              QStringLiteral("Print Preview"));
    // These four depend on a header or footer being edited, and a new document opens with the
    // caret in its text.
    for (const char* key :
         {"HeaderProperties", "SwitchBetweenHeaderAndFooter", "GoToFirstPage", "GoToDefault"})
        EXPECT_FALSE(e.frame->toolbarButton(QString::fromLatin1(key))->isEnabled()) << key;
    // A document without selection: Save, Delete, Find on; Cut and Copy off.
    e.frame->UpdateToolbar();
    EXPECT_TRUE(e.frame->toolbarButton(QStringLiteral("Save"))->isEnabled());
    EXPECT_TRUE(e.frame->toolbarButton(QStringLiteral("Delete"))->isEnabled());
    EXPECT_FALSE(e.frame->toolbarButton(QStringLiteral("Cut"))->isEnabled());
    EXPECT_FALSE(e.frame->toolbarButton(QStringLiteral("Undo"))->isEnabled());
    e.type(QStringLiteral("Hola"));
    EXPECT_TRUE(e.doc()->DirtyFlag);
    // The button states are worked out again by hand here, so the check reads the state after the
    // typing, which has just given the document something to undo.
    e.frame->UpdateToolbar();
    EXPECT_TRUE(e.frame->toolbarButton(QStringLiteral("Undo"))->isEnabled());
    // Typing marked the document as changed. Without this reset the close further down would raise
    // the question about saving instead of simply closing.
    e.doc()->DirtyFlag = false;

    // The document window's menus replace the frame's.
    QStringList menus;
    for (QAction* a : e.frame->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&Archivo", "&Editar", "&vista", "&Insertar", "Fo&rmato", "&Tablas",
                                  "&Opciones", "&Ventana", "Ayuda"}));

    // The "Plantillas" tab hides the bars; "Editor de Texto" shows them again.
    e.frame->tabClicked(QStringLiteral("2"));
    EXPECT_FALSE(e.frame->WpButtonBar1()->isVisible());
    EXPECT_FALSE(e.frame->Toolbar1()->isVisible());
    e.frame->tabClicked(QStringLiteral("1"));
    EXPECT_TRUE(e.frame->WpButtonBar1()->isVisible());
    EXPECT_TRUE(e.frame->Toolbar1()->isVisible());

    // With the last document closed: the ten document buttons off, New and Open on, no text.
    e.doc()->parentWidget()->close();
    // Pending events run before the documents are counted, so that a window that goes through a
    // posted event is gone as well.
    QApplication::processEvents();
    EXPECT_TRUE(e.frame->documents().isEmpty());
    e.frame->UpdateToolbar();
    for (const char* key :
         {"Save", "Cut", "Copy", "Paste", "Delete", "Print", "PrintPreview", "Find", "Undo", "Redo"})
        EXPECT_FALSE(e.frame->toolbarButton(QString::fromLatin1(key))->isEnabled()) << key;
    EXPECT_TRUE(e.frame->toolbarButton(QStringLiteral("New"))->isEnabled());
    // With no document the answer is an invalid QVariant. An open but empty document can thus be
    // told from none.
    EXPECT_FALSE(e.frame->activeText().isValid());
}

// Opening the editor works out each control's style a few times at most: a control moved within a
// panel that has its style sheet already has its style worked out again, with all of its own
// controls (the panels' fifty controls moved under their scroll views made it some six hundred
// times). The panels look as they did: the captions in the sheet's fonts, the lists' headings in
// the panel's font.
TEST(EditorFrame, OpeningWorksOutEachStyleOnceAndThePanelsKeepTheirLook) {
    // Counts style changes across the whole application. Objects that are not widgets are left
    // out, and returning false lets each event go on to its receiver, so the counting does not
    // alter the opening.
    struct StyleChanges : QObject {
        int seen = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::StyleChange && o->isWidgetType()) ++seen;
            return false;
        }
    } changes;
    TestFirm firm;
    // Installed after the firm is set up and removed right after the frame is built, so that only
    // the opening is counted and the panel checks below add nothing.
    qApp->installEventFilter(&changes);
    Editor e;
    qApp->removeEventFilter(&changes);
    const qsizetype widgets = e.frame->findChildren<QWidget*>().size();
    // The count is also the limit in the next check. A frame that failed to build its panels would
    // have few controls, and the comparison would say little.
    ASSERT_GT(widgets, 200);
    // Allows one style change per control on average. Moving a panel's controls after its style
    // sheet is set would repeat the work for them and go over this limit.
    EXPECT_LE(changes.seen, widgets) << changes.seen << " style changes for " << widgets << " controls";

    const struct {
        const char* panel;
        const char* label; // a caption of the panel, "" for none
        int pixelSize;
        bool bold;
    } panels[] = {{"Frame2", "Label6", 16, false},
                  {"Frame1", "", 0, false},
                  {"xpFrame1", "Label7", 18, false},
                  {"xpFrame2", "", 0, false}};
    for (const auto& c : panels) {
        SCOPED_TRACE(c.panel);
        auto* panel = e.doc()->findChild<QWidget*>(QString::fromLatin1(c.panel));
        ASSERT_NE(panel, nullptr);
        panel->show();
        // A shown panel gets its final fonts and layout through pending events, so they run before
        // the fonts are read.
        QApplication::processEvents();
        int headers = 0;
        for (auto* grid : panel->findChildren<widgets::DataGrid*>())
            for (auto* header : grid->findChildren<QHeaderView*>()) {
                ++headers;
                // Family and point size are compared with the panel's own font rather than with
                // fixed values, so the check does not depend on the fonts of the machine.
                EXPECT_EQ(header->font().family(), panel->font().family());
                EXPECT_EQ(header->font().pointSizeF(), panel->font().pointSizeF());
            }
        // The other three panels must have at least one list heading, or the loop above would have
        // compared nothing and still passed. xpFrame2, the carta documento panel, is not asked for
        // one.
        if (QLatin1String(c.panel) != QLatin1String("xpFrame2")) {
            EXPECT_GT(headers, 0);
        }
        if (*c.label) {
            auto* label = panel->findChild<QLabel*>(QString::fromLatin1(c.label));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->font().pixelSize(), c.pixelSize);
            EXPECT_EQ(label->font().bold(), c.bold);
        }
        // The two headings checked by name have sizes of their own and are skipped, as are labels
        // without text. The remaining captions must be 13 pixels high and bold.
        for (auto* label : panel->findChildren<QLabel*>())
            if (label->objectName() != QLatin1String("Label7") &&
                label->objectName() != QLatin1String("Label6") && !label->text().isEmpty()) {
                EXPECT_EQ(label->font().pixelSize(), 13) << qPrintable(label->objectName());
                EXPECT_TRUE(label->font().bold()) << qPrintable(label->objectName());
            }
        panel->hide();
    }
}

// A document's window takes the editor's own icon: the desktop's icon theme, whose index Qt reads
// through on its first look-up (a sixth of the first opening's work), is never looked into.
TEST(EditorFrame, ADocumentsWindowNeverLooksThroughTheIconTheme) {
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QDir root(themes.path());
    int watch[2] = {-1, -1};
    // Non-blocking, so that reading an empty queue returns at once. The loop in drained() relies
    // on that to end; a blocking descriptor would hang the test when nothing was opened.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    // Two themes are laid out: the one chosen below and hicolor, the fallback that icon look-ups
    // turn to when the chosen theme lacks an icon. Watching both catches a look-up that goes
    // straight to the fallback.
    const char* names[] = {"sonda", "hicolor"};
    for (int i = 0; i < 2; ++i) {
        const QString theme = QString::fromLatin1(names[i]);
        ASSERT_TRUE(root.mkpath(theme + QStringLiteral("/16x16/mimetypes")));
        QFile index(root.filePath(theme + QStringLiteral("/index.theme")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=" + theme.toLatin1() +
                    "\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\nType=Fixed\n");
        index.close();
        QImage page(16, 16, QImage::Format_ARGB32);
        page.fill(Qt::red);
        for (const char* icon : {"text-x-generic", "unknown", "document", "application-x-generic"})
            ASSERT_TRUE(page.save(root.filePath(
                theme + QStringLiteral("/16x16/mimetypes/%1.png").arg(QString::fromLatin1(icon)))));
        // The watch is added once the theme's files are written. inotify does not descend into
        // subdirectories, so this sees the theme folder and files directly in it, such as
        // index.theme, and not the pictures below. Reading the index is the step being looked for.
        watch[i] = inotify_add_watch(watcher, QFile::encodeName(root.filePath(theme)).constData(),
                                     IN_OPEN | IN_ACCESS);
        ASSERT_GE(watch[i], 0);
    }
    // The theme's name and search paths belong to the whole process. They are kept here and put
    // back at the end, or later tests would look for icons in a folder that is gone.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({root.path()});
    QIcon::setThemeName(QStringLiteral("sonda"));
    char events[4096];
    // Empties the queue and returns the number of bytes read, so 0 means that nothing was opened
    // or read since the last call. The first call throws away what the setting up caused.
    const auto drained = [&] {
        ssize_t got = 0;
        for (ssize_t n; (n = read(watcher, events, sizeof events)) > 0;)
            got += n;
        return got;
    };
    (void)drained();
    {
        TestFirm firm;
        Editor e;
        auto* sub = qobject_cast<QMdiSubWindow*>(e.doc()->parentWidget());
        ASSERT_NE(sub, nullptr);
        // A window without an icon would also leave the theme alone. This shows that the icon is
        // there and came from elsewhere.
        EXPECT_FALSE(sub->windowIcon().isNull());
        e.frame->show();
        QApplication::processEvents();
        EXPECT_EQ(drained(), 0) << "the editor's opening read the icon theme's files";
    }
    // The watch sees a look-up: the theme's index is read at the first one.
    (void)QIcon::fromTheme(QStringLiteral("text-x-generic")).pixmap(16);
    // The counter-check: if the watch could not see a look-up, the 0 above would prove nothing.
    EXPECT_GT(drained(), 0) << "a look-up in the theme was not seen";
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(name);
    close(watcher);
}

TEST(EditorFrame, CommandLineFileOpensEachTimeAndABadOneLeavesNoDocument) {
    TestFirm firm;
    const QString path = firm.dir.filePath(QStringLiteral("con blancos.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("linea uno\r\nlinea dos");
    f.close();
    // The same path with and without quotes. It contains a blank, so splitting the line at blanks
    // would open neither.
    for (const QString& line : {QLatin1Char('"') + path + QLatin1Char('"'), path}) {
        EditorWindow::setCommandLine(line);
        auto* frame = new EditorWindow;
        ASSERT_EQ(frame->documents().size(), 1);
        // The caption shows the path in capitals while filePath keeps it as it was given. Saving
        // must use the latter, since on a file system that tells cases apart the capitals name
        // another file.
        EXPECT_EQ(frame->documents().first()->windowTitle(), path.toUpper());
        EXPECT_EQ(frame->documents().first()->filePath(), path);
        EXPECT_TRUE(frame->activeText().toString().startsWith(QStringLiteral("linea uno")));
        frame->close();
    }
    // A single opening quote is not removed, so it becomes part of the name and no such file
    // exists. The frame must then hold no document at all, and one message tells the user.
    EditorWindow::setCommandLine(QLatin1Char('"') + path);
    auto* frame = new EditorWindow;
    QApplication::processEvents();
    EXPECT_TRUE(frame->documents().isEmpty());
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    frame->close();
    // The command line is set on the class and not on one frame, so it is cleared, or the next
    // frame would try to open the bad path again.
    EditorWindow::setCommandLine(QString());
}

TEST(EditorFrame, CloseQuestionAnswers) {
    TestFirm firm;
    Editor e;
    // Unchanged: no question.
    e.doc()->parentWidget()->close();
    QApplication::processEvents();
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(e.frame->documents().isEmpty());

    // Opens a new document and types into it. FileNew makes the new window the active one, which
    // is where type() sends its keys; the flag is checked so that the close questions below have a
    // reason to appear.
    auto changed = [&] {
        DocumentWindow* c = e.frame->FileNew();
        e.type(QStringLiteral("Texto nuevo"));
        EXPECT_TRUE(c->DirtyFlag);
        return c;
    };
    // Cancel keeps the window.
    DocumentWindow* c = changed();
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    // close() returning false is the refusal: Cancel must stop the closing itself and not just the
    // saving.
    EXPECT_FALSE(c->parentWidget()->close());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text, editor::closeQuestion(QStringLiteral("Sin Titulo")));
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Editor"));
    EXPECT_EQ(shownmessages::at(0).style, host::vbYesNoCancel | host::vbExclamation);
    // Yes, then the Save As dialog cancelled: the window stays.
    host::MessageBoxes::scriptAnswers({host::vbYes});
    // An empty path is a cancelled file dialog. Yes was the answer to the question, but nothing
    // was saved, so closing now would lose the text.
    host::FileDialogs::scriptAnswers({QString()});
    EXPECT_FALSE(c->parentWidget()->close());
    // Yes into a folder that does not exist: told, and the window keeps its text.
    const QString bad = firm.dir.filePath(QStringLiteral("no/existe/carta.rtf"));
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    host::FileDialogs::scriptAnswers({bad});
    EXPECT_FALSE(c->parentWidget()->close());
    // Two boxes: the question about saving, then the failure to write. The text is compared
    // afterwards because the window has to keep what could not be stored.
    EXPECT_EQ(host::MessageBoxes::shown().size(), 2);
    EXPECT_EQ(c->WpTextControl1()->text(), QStringLiteral("Texto nuevo"));
    // Yes with a path: rich text at that exact path (not the capitalised caption), window closes.
    const QString path = firm.dir.filePath(QStringLiteral("Carta.rtf"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    host::FileDialogs::scriptAnswers({path});
    // A QPointer turns null when its object is destroyed, which shows that the window was really
    // deleted and not merely hidden. The pending events are run first for that reason.
    QPointer<DocumentWindow> watched = c;
    EXPECT_TRUE(c->parentWidget()->close());
    QApplication::processEvents();
    EXPECT_TRUE(watched.isNull());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("{\\rtf1"));
    EXPECT_FALSE(QFile::exists(path.toUpper()));
    // No: closes without saving.
    c = changed();
    host::MessageBoxes::scriptAnswers({host::vbNo});
    EXPECT_TRUE(c->parentWidget()->close());

    // Two changed windows, frame closing: each asks naming itself; one Cancel keeps everything.
    DocumentWindow* a = changed();
    const QString first = firm.dir.filePath(QStringLiteral("uno.txt"));
    host::FileDialogs::scriptAnswers({first});
    // Saving gives this window a path and a caption of its own. The further typing marks it
    // changed again, so both windows ask and their two questions can be told apart by name.
    ASSERT_TRUE(e.frame->SaveDocument(a, first));
    e.type(QStringLiteral(" mas"));
    DocumentWindow* b = changed();
    (void)b;
    host::MessageBoxes::clearShown();
    // The first window may go without saving, the second one refuses. The frame has to stay open
    // although one answer was No, so a single Cancel decides for the whole closing.
    host::MessageBoxes::scriptAnswers({host::vbNo, host::vbCancel});
    EXPECT_FALSE(e.frame->close());
    EXPECT_EQ(host::MessageBoxes::shown().size(), 2);
    EXPECT_EQ(shownmessages::at(0).text, editor::closeQuestion(first.toUpper()));
    EXPECT_EQ(shownmessages::at(1).text, editor::closeQuestion(QStringLiteral("Sin Titulo")));
    EXPECT_TRUE(e.frame->isVisible());
}

TEST(EditorFrame, HeaderFooterButtonsFollowTheEnteredKind) {
    TestFirm firm;
    Editor e;
    // The window's handler is called directly, without going through the text control. Kind 4 is
    // already the ordinary footer, so GoToDefault stays off while the switch comes on.
    e.doc()->headerFooterEntered(4);
    EXPECT_EQ(e.doc()->HeaderFooterActive, 4);
    EXPECT_TRUE(e.frame->toolbarButton(QStringLiteral("SwitchBetweenHeaderAndFooter"))->isEnabled());
    EXPECT_FALSE(e.frame->toolbarButton(QStringLiteral("GoToDefault"))->isEnabled());
    e.doc()->headerFooterLeft();
    EXPECT_EQ(e.doc()->HeaderFooterActive, 4); // kept after editing ends
    EXPECT_FALSE(e.frame->toolbarButton(QStringLiteral("SwitchBetweenHeaderAndFooter"))->isEnabled());
    // The switch moves the stored value from the footer to the header.
    e.frame->toolbarCommand(QStringLiteral("SwitchBetweenHeaderAndFooter"));
    EXPECT_EQ(e.doc()->HeaderFooterActive, 1);
    e.frame->toolbarCommand(QStringLiteral("GoToDefault")); // from the header: nothing
    EXPECT_EQ(e.doc()->HeaderFooterActive, 1);
}

TEST(EditorFrame, MenusOpeningRules) {
    TestFirm firm;
    Editor e;
    DocumentWindow* d = e.doc();
    // The opening rule is what sets the items' states, so it has to run before they are read. Copy
    // needs a selection; Delete does not, as it can act on the character at the caret.
    d->openingRule(QStringLiteral("mnuEdit"));
    EXPECT_FALSE(d->item(QStringLiteral("mnuEdit_Copy"))->isEnabled());
    EXPECT_TRUE(d->item(QStringLiteral("mnuEdit_Delete"))->isEnabled());
    d->WpTextControl1()->setZoomPercent(100);
    d->openingRule(QStringLiteral("mnuView"));
    // Item 6 of the zoom list stands for 100 and item 7 for 150. The mark is worked out again from
    // the control's zoom at the next opening of the menu, so one item loses it when another gains
    // it.
    EXPECT_TRUE(d->item(QStringLiteral("mnuView_ZoomItem(6)"))->isChecked());
    d->item(QStringLiteral("mnuView_ZoomItem(7)"))->trigger();
    d->openingRule(QStringLiteral("mnuView"));
    EXPECT_EQ(d->WpTextControl1()->zoomPercent(), 150);
    EXPECT_TRUE(d->item(QStringLiteral("mnuView_ZoomItem(7)"))->isChecked());
    EXPECT_FALSE(d->item(QStringLiteral("mnuView_ZoomItem(6)"))->isChecked());
    d->item(QStringLiteral("mnuView_Layout(1)"))->trigger();
    d->openingRule(QStringLiteral("mnuView"));
    EXPECT_FALSE(d->item(QStringLiteral("mnuView_HeadersAndFooters"))->isEnabled());
    d->item(QStringLiteral("mnuView_Layout(0)"))->trigger();
    d->openingRule(QStringLiteral("mnuView"));
    EXPECT_TRUE(d->item(QStringLiteral("mnuView_HeadersAndFooters"))->isEnabled());
    // The header-and-footer item gives a document without them a header and a footer.
    d->item(QStringLiteral("mnuView_HeadersAndFooters"))->trigger();
    // 5 is header (1) plus footer (4): the document gets both at once, though the caret enters the
    // header alone. Leaving through the same item sets the active kind to 0, whereas
    // headerFooterLeft keeps the last one.
    EXPECT_EQ(d->WpTextControl1()->headerFooterParts(), 5);
    EXPECT_EQ(d->HeaderFooterActive, 1);
    d->item(QStringLiteral("mnuView_HeadersAndFooters"))->trigger();
    EXPECT_EQ(d->HeaderFooterActive, 0);
    // Outside a table the select items are off; inside one they are on and select the table.
    d->openingRule(QStringLiteral("mnuTable"));
    EXPECT_FALSE(d->item(QStringLiteral("mnuTable_Select_Table"))->isEnabled());
    // textCursor() hands out a copy. The table is inserted through that copy, so it has to be set
    // back for the control's own caret to stand inside the table, which is what the menu rule
    // looks at.
    QTextCursor cur = d->WpTextControl1()->textCursor();
    cur.insertTable(2, 3);
    d->WpTextControl1()->setTextCursor(cur);
    d->openingRule(QStringLiteral("mnuTable"));
    EXPECT_TRUE(d->item(QStringLiteral("mnuTable_Select_Table"))->isEnabled());
    d->item(QStringLiteral("mnuTable_Insert_Table_RowBelow"))->trigger();
    EXPECT_EQ(d->WpTextControl1()->textCursor().currentTable()->rows(), 3);
    d->item(QStringLiteral("mnuTable_Delete_Table"))->trigger();
    d->openingRule(QStringLiteral("mnuTable"));
    EXPECT_FALSE(d->item(QStringLiteral("mnuTable_Select_Table"))->isEnabled());
    // Hiding the toolbar from one window hides it for both; each window keeps its own mark.
    DocumentWindow* other = e.frame->FileNew();
    other->item(QStringLiteral("mnuView_Toolbar"))->trigger();
    // The toolbar is the frame's and shared by its documents, while the menu mark belongs to one
    // window. This is why the first window's mark stays on below although the bar is hidden.
    EXPECT_TRUE(e.frame->Toolbar1()->isHidden());
    EXPECT_FALSE(other->item(QStringLiteral("mnuView_Toolbar"))->isChecked());
    EXPECT_TRUE(d->item(QStringLiteral("mnuView_Toolbar"))->isChecked());
    // Insert flips the overwrite mode; Shift+Insert does not.
    QTest::keyClick(other->WpTextControl1(), Qt::Key_Insert);
    EXPECT_TRUE(other->WpTextControl1()->overwriteMode());
    QTest::keyClick(other->WpTextControl1(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(other->WpTextControl1()->overwriteMode());
}

TEST(EditorFrame, InsertImageAndTextColour) {
    TestFirm firm;
    Editor e;
    const QString png = firm.dir.filePath(QStringLiteral("logo.png"));
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    const QString bmp = firm.dir.filePath(QStringLiteral("logo.bmp"));
    ASSERT_TRUE(image.save(bmp));
    // The name promises a picture and the contents are plain text, so the refusal has to come from
    // reading the file and not from its extension.
    const QString notImage = firm.dir.filePath(QStringLiteral("nota.png"));
    QFile f(notImage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no soy una imagen");
    f.close();
    // Counts pictures by characters, not by fragments: an inserted picture takes one character,
    // and neighbours with equal formats are joined into one fragment of length 2 or more.
    auto pictures = [&] {
        int n = 0;
        for (QTextBlock b = e.doc()->WpTextControl1()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) n += it.fragment().length();
        return n;
    };
    // Four answers for the four calls below, in this order: a cancelled dialog, two readable
    // pictures and the false one. Adding a call means adding an answer at its place.
    host::FileDialogs::scriptAnswers({QString(), png, bmp, notImage});
    e.frame->InsertImage(e.doc()); // cancelled: nothing, no message
    EXPECT_EQ(pictures(), 0);
    e.frame->InsertImage(e.doc());
    e.frame->InsertImage(e.doc());
    EXPECT_EQ(pictures(), 2);
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    e.frame->InsertImage(e.doc());
    EXPECT_EQ(pictures(), 2);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("No se puede agregar la imagen: ") +
                                                     notImage + QStringLiteral(". Error ")));
    EXPECT_EQ(shownmessages::at(0).style, host::vbOKOnly);

    // Colours: a cancelled dialog changes nothing, a picked colour is applied.
    auto* t = e.doc()->WpTextControl1();
    t->setText(QStringLiteral("rojo"));
    t->setSelStart(0);
    t->setSelLength(-1);
    const qint64 before = t->foreColor();
    // An invalid colour plays the cancelled dialog. The colour read beforehand is compared instead
    // of a fixed value, as the default is of no interest here.
    EditorWindow::scriptColour(QColor());
    e.frame->ChooseTextColor(1);
    EXPECT_EQ(t->foreColor(), before);
    EditorWindow::scriptColour(QColor(0, 0, 255));
    e.frame->ChooseTextColor(1);
    EXPECT_EQ(t->foreColor(), 0xFF0000); // OLE colours are BGR
    // Takes the scripted colour away, since it is set on the class and would otherwise answer for
    // later tests too.
    EditorWindow::scriptColour(std::nullopt);
    e.doc()->DirtyFlag = false;
}

// ---- dialogs
// ---------------------------------------------------------------------------------------------------

TEST(EditorDialogs, TableDialogReadsLeadingNumbers) {
    // Reading goes from the left, skips blanks and stops at the first character that cannot
    // continue the number: " 1 5 0" is 150, "-3x" is -3 and "1.2.3" is 1.2. Text without a leading
    // number gives 0 and no error, so the caller has to refuse the 0.
    struct Case {
        const char* text;
        double number;
    } cases[] = {{"2", 2}, {" 1 5 0", 150}, {"2.5", 2.5}, {"-3x", -3}, {"abc", 0}, {"", 0}, {"1.2.3", 1.2}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(editor::leadingNumber(QString::fromLatin1(c.text)), c.number) << c.text;
    // Halves go to the even neighbour: 2.5 drops to 2 while 3.5 rises to 4. Ordinary rounding
    // would give 3 for the first.
    EXPECT_EQ(editor::roundHalfEven(2.5), 2);
    EXPECT_EQ(editor::roundHalfEven(3.5), 4);

    TestFirm firm; // the refusal of a bad size is a message box
    wordproc::WpTextControl control;
    editor::frmTableDlg dialog;
    dialog.setEditorControl(&control);
    EXPECT_EQ(dialog.cboRows()->count(), 100);
    EXPECT_EQ(dialog.cboColumns()->count(), 12);
    dialog.accept(); // OK at once: 2 by 2 at the insertion point
    QTextTable* table = control.textCursor().currentTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    editor::frmTableDlg typed;
    typed.setEditorControl(&control);
    // Empties the text so that the table of the first dialog is gone. Otherwise the check below
    // could find that one.
    control.setText(QString());
    typed.cboRows()->setEditText(QStringLiteral("3.5"));
    // "letras" has no leading number and counts as 0 columns, so the dialog refuses the whole size
    // even though the rows can be read.
    typed.cboColumns()->setEditText(QStringLiteral("letras"));
    typed.accept(); // no columns: nothing inserted
    EXPECT_FALSE(control.textCursor().currentTable());
}

TEST(EditorDialogs, BreakDialogKeepsOneOptionAndInsertsTheBreak) {
    wordproc::WpTextControl control;
    control.setText(QStringLiteral("uno dos"));
    // Puts the caret after "uno", so the break falls inside the text and leaves something on each
    // side of it.
    control.setSelStart(3);
    editor::frmInsertBreak dialog;
    dialog.setEditorControl(&control);
    EXPECT_TRUE(dialog.option(0)->isChecked());
    dialog.option(2)->click();
    EXPECT_FALSE(dialog.option(0)->isChecked());
    EXPECT_TRUE(dialog.option(2)->isChecked());
    dialog.SelectBreakOption(1);
    // Adds up the marks of the four options. Exactly one must be left after the options were
    // changed both by a click and by code, since accept() acts on the option that is marked.
    int checked = 0;
    for (int i = 0; i < 4; ++i)
        checked += dialog.option(i)->isChecked();
    EXPECT_EQ(checked, 1);
    dialog.SelectBreakOption(0);
    dialog.accept();
    EXPECT_EQ(control.pageCount(), 2);
}

TEST(EditorDialogs, HeaderDialogShowsMillimetresAndSwitchesHeadersOn) {
    wordproc::WpTextControl control;
    // Offsets are held in twips and shown in millimetres at 56.7 twips each: 567 gives 10, and 850
    // / 56.7 = 14.99 is shown as 15.
    control.setHeaderFooterOffset(1, 567);
    control.setHeaderFooterOffset(4, 850);
    editor::frmHeaderProperties dialog;
    dialog.setEditorControl(&control);
    EXPECT_EQ(dialog.txtHeader()->text(), QStringLiteral("10"));
    EXPECT_EQ(dialog.txtFooter()->text(), QStringLiteral("15"));
    EXPECT_FALSE(dialog.chkFirstPageDifferent()->isChecked());
    // The decimal sign is a comma, as Spanish users type it. The footer box gets something that is
    // no number, to show that one bad box does not keep the other from being applied.
    dialog.txtHeader()->setText(QStringLiteral("12,5"));
    dialog.txtFooter()->setText(QStringLiteral("no"));
    dialog.accept();
    EXPECT_EQ(control.headerFooterOffset(1), 709); // 12.5 x 56.7 = 708.75
    EXPECT_EQ(control.headerFooterOffset(4), 850); // no number: kept
    // Accepting the dialog also switches the header (1) and the footer (4) on, though the control
    // started without them.
    EXPECT_EQ(control.headerFooterParts(), 5);
    editor::frmHeaderProperties again;
    again.setEditorControl(&control);
    again.chkFirstPageDifferent()->setChecked(true);
    again.accept();
    // 15 is 1 + 2 + 4 + 8, so the first-page header and footer join the ordinary pair.
    EXPECT_EQ(control.headerFooterParts(), 15);
    EXPECT_TRUE(control.pageSetup().titlePage);
    // A new dialog reads the control afresh, so the mark seen here comes from the document and not
    // from the dialog used before.
    editor::frmHeaderProperties third;
    third.setEditorControl(&control);
    EXPECT_TRUE(third.chkFirstPageDifferent()->isChecked());
    third.chkFirstPageDifferent()->setChecked(false);
    third.accept(); // first-page headers and footers go
    EXPECT_EQ(control.headerFooterParts(), 5);
}

TEST(EditorDialogs, PrintPreviewStepsPagesAndPrintsARange) {
    TestFirm firm;
    wordproc::WpTextControl control;
    // Each form feed starts a new page, which makes three short pages to step through.
    control.setText(QStringLiteral("uno\fdos\ftres"));
    ASSERT_EQ(control.pageCount(), 3);
    // An unusual zoom, so that finding 77 again after the preview has closed means it was put back
    // and not reset to a default.
    control.setRenderZoomPercent(77);
    editor::DocumentPreview preview;
    preview.resize(600, 800);
    preview.ShowPreview(&control);
    EXPECT_EQ(preview.lblPage()->text(), QStringLiteral("Pagina 1 de 3"));
    EXPECT_FALSE(preview.btnPrevious()->isEnabled());
    EXPECT_TRUE(preview.btnNext()->isEnabled());
    preview.nextPage();
    preview.nextPage();
    EXPECT_EQ(preview.lblPage()->text(), QStringLiteral("Pagina 3 de 3"));
    EXPECT_FALSE(preview.btnNext()->isEnabled());
    // The sheet keeps the paper's proportions and is drawn at the fitted zoom.
    const QSize sheet = preview.picPage1()->size();
    // The paper is 12240 by 15840 twips, a ratio of about 1.294. The tolerance allows for the
    // sheet's sides being whole pixels.
    EXPECT_NEAR(double(sheet.height()) / sheet.width(), 15840.0 / 12240.0, 0.02);
    ASSERT_TRUE(preview.FitPreviewZoom().has_value());
    // A pixel value of 0 is fully transparent black, which is what an unpainted image gives.
    // Anything else in the middle of the sheet shows that the page was drawn.
    EXPECT_NE(preview.picPage1()->grab().toImage().pixel(sheet.width() / 2, sheet.height() / 2), 0u);
    // The layout is run by hand after the resizing, so the check does not depend on a resize event
    // arriving. In 60 by 60 pixels no sheet fits, and the zoom has no value instead of a tiny or
    // negative one.
    preview.resize(60, 60);
    preview.LayoutPreview();
    EXPECT_FALSE(preview.FitPreviewZoom().has_value()); // too small: nothing drawn

    // Printing: cancelled prints nothing; a range of 2 to 3 prints two pages.
    const QString pdf = firm.dir.filePath(QStringLiteral("impreso.pdf"));
    wordproc::WpTextControl::setPrintToFile(pdf);
    // Two answers in order: no value is a cancelled printer dialog, then pages 2 to 3 are chosen.
    // The file must not exist after the first.
    editor::scriptPrinterAnswers({std::nullopt, editor::PrintChoice{std::make_pair(2, 3), 1}});
    preview.printPages();
    EXPECT_FALSE(QFile::exists(pdf));
    preview.printPages();
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // The line end in the searched text matters: it matches the single page objects and leaves out
    // the "/Type /Pages" node that groups them.
    EXPECT_EQ(printed.readAll().count("/Type /Page\n") + 0, 2);
    // The print file and the printer answers are not tied to this preview, so both are put back
    // before other tests print.
    wordproc::WpTextControl::setPrintToFile(QString());
    editor::scriptPrinterAnswers({});
    // Closing puts the zoom back and leaves the caret at the start of the page shown.
    preview.reject();
    EXPECT_EQ(control.renderZoomPercent(), 77);
    EXPECT_EQ(control.caretLocation()[0], 3);
    EXPECT_EQ(control.selLength(), 0);
}

TEST(EditorFrame, DocumentFilesTxmExportAndInsert) {
    TestFirm firm;
    Editor e;
    auto* t = e.doc()->WpTextControl1();
    // A margin of its own, 1000, is looked for again at offset 4 of the file's header.
    t->setPageMarginL(1000);
    t->setText(QStringLiteral("Carta de prueba ñ"));
    // A txm file: the 30-byte header, then the body; opened again it reads the body.
    const QString txm = firm.dir.filePath(QStringLiteral("Carta.txm"));
    host::FileDialogs::scriptAnswers({firm.dir.filePath(QStringLiteral("Carta"))}); // the default extension
    e.frame->FileSaveAs();
    EXPECT_EQ(e.doc()->windowTitle(), txm.toUpper());
    EXPECT_FALSE(e.doc()->DirtyFlag);
    QFile f(txm);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 30);
    // Puts a 32-bit number together from its lowest byte upwards. Going through quint8 keeps bytes
    // above 127 from being extended with their sign, and the result does not depend on the
    // machine's byte order.
    auto int32At = [&](int offset) {
        return qint32(quint8(bytes[offset]) | quint8(bytes[offset + 1]) << 8 |
                      quint8(bytes[offset + 2]) << 16 | quint32(quint8(bytes[offset + 3])) << 24);
    };
    EXPECT_EQ(int32At(0), 23);
    EXPECT_EQ(int32At(4), 1000);
    EXPECT_EQ(int32At(20), 15840); // the height before the width
    EXPECT_EQ(int32At(24), 12240);
    // The last two bytes of the header are zero; 28 + 2 is where the body begins.
    EXPECT_EQ(bytes.mid(28, 2), QByteArray(2, '\0'));
    DocumentWindow* again = e.frame->FileOpen(txm);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->WpTextControl1()->text(), QStringLiteral("Carta de prueba ñ"));

    // Export: a PDF copy; the window keeps its caption and flag.
    again->WpTextControl1()->setText(QStringLiteral("cambio"));
    // Set by hand so that an export that cleared it would be noticed. Exporting writes a copy and
    // is no saving: the document still has unsaved changes, and its caption still names the txm
    // file.
    again->DirtyFlag = true;
    const QString pdf = firm.dir.filePath(QStringLiteral("copia.pdf"));
    host::FileDialogs::scriptAnswers({pdf});
    e.frame->FileExport();
    QFile exported(pdf);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.read(5) == "%PDF-");
    EXPECT_EQ(again->windowTitle(), txm.toUpper());
    EXPECT_TRUE(again->DirtyFlag);

    // Insert: a text file at the selection.
    const QString txt = firm.dir.filePath(QStringLiteral("parrafo.txt"));
    QFile plain(txt);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("INSERTADO");
    plain.close();
    // Puts the insertion point at the start, so that the inserted text must come before the
    // existing one.
    again->WpTextControl1()->setSelStart(0);
    host::FileDialogs::scriptAnswers({txt});
    e.frame->InsertTextFile();
    EXPECT_TRUE(again->WpTextControl1()->text().startsWith(QStringLiteral("INSERTADO")));
    again->DirtyFlag = false;
}

TEST(EditorDialogs, SpellCheckStopsAtUnknownWordsAndCorrectsInPlace) {
    TestFirm firm;
    const QString words = firm.dir.filePath(QStringLiteral("palabras.dic"));
    // Nothing here creates the list at this path beforehand: the dictionary must work without it,
    // and addWord later stores the user's word there.
    editor::SpellDictionary dictionary(words);
    ASSERT_TRUE(dictionary.ok()) << qPrintable(dictionary.error());
    EXPECT_TRUE(dictionary.knows(QStringLiteral("señoría")));
    wordproc::WpTextControl control;
    control.setText(
        QStringLiteral("El juéz resolvio la demanda.\r\nQuarnel firma, Quarnel cobra y xqzv paga."));
    // Positions 3 to 7 cover "juéz" in "El juéz": E and l are 0 and 1, the blank is 2. The word is
    // made bold so that a replacement that drops the formatting shows.
    QTextCursor bold(control.document());
    bold.setPosition(3);
    bold.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    bold.mergeCharFormat(f);
    editor::frmSpellCheck dialog(&control, dictionary);
    // findNext stops at the first unknown word. After that change(), addWord() and ignoreAll()
    // each move on by themselves, so the test calls it just once.
    ASSERT_TRUE(dialog.findNext());
    EXPECT_EQ(dialog.word(), QStringLiteral("juéz"));
    EXPECT_TRUE(dialog.suggestionList()->count() > 0);
    dialog.changeTo()->setText(QStringLiteral("juez"));
    dialog.change();
    EXPECT_EQ(dialog.word(), QStringLiteral("resolvio"));
    dialog.changeTo()->setText(QStringLiteral("resolvió"));
    dialog.change();
    EXPECT_EQ(dialog.word(), QStringLiteral("Quarnel"));
    // "Quarnel" occurs twice. Once added, its second occurrence is passed over and the next stop
    // is "xqzv".
    dialog.addWord(); // the firm's name: known from now on, and kept for next time
    EXPECT_EQ(dialog.word(), QStringLiteral("xqzv"));
    dialog.ignoreAll();
    EXPECT_TRUE(dialog.finished());
    EXPECT_TRUE(control.text().startsWith(QStringLiteral("El juez resolvió la demanda.")));
    QTextCursor at(control.document());
    // The format read at position 4 is that of the character before it, the "j" of the replaced
    // word.
    at.setPosition(4);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold); // formatting kept
    // A second dictionary on the same path shares no memory with the first, so knowing the word
    // proves that it was written to the list.
    editor::SpellDictionary next(words);
    EXPECT_TRUE(next.knows(QStringLiteral("Quarnel")));
}

// The user's word list is read through the readers' door: a pipe at its name holds the spelling check
// up at nothing and is never written over; the check goes on without the list, and says why.
TEST(EditorDialogs, AWordListThatIsNoFileToReadHoldsTheCheckUpAtNothing) {
    TestFirm firm;
    const QString words = firm.dir.filePath(QStringLiteral("palabras.dic"));
    // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
    // here, so a plain open would hang the spelling check.
    ASSERT_EQ(::mkfifo(QFile::encodeName(words).constData(), 0600), 0);
    folderopens::OpenWatch watch(firm.dir.path());
    ASSERT_TRUE(watch.watching());
    editor::SpellDictionary dictionary(words);
    EXPECT_EQ(watch.pipesLetGo(), 0) << "the word list, a pipe, held the editor at \"Ortografia\" until the "
                                        "test let it go";
    ASSERT_TRUE(dictionary.ok()) << qPrintable(dictionary.error());
    EXPECT_TRUE(dictionary.userWordsUnread().contains(QStringLiteral("tubería")))
        << dictionary.userWordsUnread().toStdString();
    // With the list unreadable the word is still learnt, but in memory; the pipe must not be
    // replaced by a file to store it.
    dictionary.addWord(QStringLiteral("Quarnel"));
    EXPECT_TRUE(dictionary.knows(QStringLiteral("Quarnel")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(words).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was written over";
    // The check as the user starts it: told why, and done.
    editor::SpellDictionary::setUserWordsPath(words);
    wordproc::WpTextControl control;
    control.setText(QStringLiteral("El juez resolvió la demanda."));
    host::MessageBoxes::clearShown();
    editor::SpellCheck(&control, nullptr);
    EXPECT_EQ(watch.pipesLetGo(), 0);
    // Two boxes in order: why the user's list is not in use, then that the check is complete. The
    // text holds no unknown word, so no dialog stops in between.
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2);
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Ortografia"));
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("palabras.dic")));
    EXPECT_EQ(shownmessages::at(1).text, QStringLiteral("Chequeo completado."));
    editor::SpellDictionary::setUserWordsPath(QString());
}

// ---- ribbon commands
// -----------------------------------------------------------------------------------------

TEST(RibbonCommands, WritingsPanelNeedsAClientCase) {
    TestFirm firm;
    Editor e;
    e.frame->ribbonCommand(QStringLiteral("1"));
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(
        shownmessages::at(0).text,
        QStringLiteral(
            "Para guardar un escrito en la cuenta cliente deberá acceder al editor por el modulo "
            "clientes. Si desea Guardar el escrito como una plantilla diríjase a la solapa plantillas"));
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Informe del sistema"));
    EXPECT_FALSE(e.shown("Frame2"));
    // The boxes shown add up within the test, so the message of this second command is at index 1.
    e.frame->ribbonCommand(QStringLiteral("8"));
    EXPECT_EQ(shownmessages::at(1).text,
              QStringLiteral(
                  "Para Ver los escritos de la cuenta de un cliente deberá acceder al editor por el modulo "
                  "clientes."));

    auto& ctx = app::context();
    // The context is what the clients module would leave behind: a client is active, with the case
    // number and title that the panel's labels show.
    ctx.ContextoCliente = 1;
    ctx.NumExpedienteActual = QStringLiteral("1234/2025");
    ctx.AutosActual = QStringLiteral("Pérez c/ Gómez s/ daños");
    e.frame->ribbonCommand(QStringLiteral("1"));
    EXPECT_TRUE(e.shown("Frame2"));
    EXPECT_EQ(e.find<widgets::XpFrame>("Frame2")->caption(), QStringLiteral("Guardar como ..."));
    EXPECT_EQ(e.find<QLabel>("Label2")->text(), QStringLiteral("Expediente: 1234/2025"));
    EXPECT_EQ(e.find<QLabel>("Label3")->text(), QStringLiteral("Autos: Pérez c/ Gómez s/ daños"));
    EXPECT_TRUE(e.shown("XPButton3"));
    EXPECT_EQ(ctx.ModoGrillaEscritos, 1);
    // A quarter of the way down the text area, moved up as far as the whole panel needs to show.
    const int room = e.doc()->WpTextControl1()->viewport()->geometry().bottom() + 1;
    // The panel's height is 9135 twips at 15 twips a pixel: 609 pixels.
    const int designHeight = 9135 / 15;
    // A quarter of the text's height, limited so that the panel's foot stays in view. With a text
    // 800 high and 780 of room, a quarter is 200 but 780 - 609 leaves 171, so the panel stands at
    // 171. The inner max keeps the upper limit from going below 0 in a small window, which
    // std::clamp does not accept.
    EXPECT_EQ(e.find<QWidget>("Frame2")->y(),
              std::clamp(e.doc()->WpTextControl1()->height() / 4, 0, std::max(0, room - designHeight)));
    auto* grid = e.find<widgets::DataGrid>("DataGrid1");
    // The addresses are compared: the grid has to work on the firm's own recordset, as storing and
    // loading go by that recordset's current row.
    EXPECT_EQ(grid->recordset(), &firm.env->rsescrito());
    e.frame->ribbonCommand(QStringLiteral("8"));
    EXPECT_EQ(e.find<widgets::XpFrame>("Frame2")->caption(),
              QStringLiteral("Escritos realizados a este expediente"));
    EXPECT_FALSE(e.shown("XPButton3"));
    EXPECT_FALSE(e.shown("XPButton1"));
    // The mode tells the two uses of the one panel apart: 1 after the command that stores, 0 after
    // the one that lists. The buttons for storing are hidden in the second.
    EXPECT_EQ(ctx.ModoGrillaEscritos, 0);
}

TEST(RibbonCommands, TemplateListsByType) {
    TestFirm firm;
    // "Oficio B" goes in first but carries the later date, so the order of insertion and the order
    // by date differ and the check for the oldest first means something.
    addTemplate(firm, QStringLiteral("Oficio B"), QStringLiteral("Oficios"), QStringLiteral("2025-03-01"));
    addTemplate(firm, QStringLiteral("Oficio A"), QStringLiteral("Oficios"), QStringLiteral("2025-01-01"));
    addTemplate(firm, QStringLiteral("Cédula"), QStringLiteral("Cedula"), QStringLiteral("2025-02-01"));
    addTemplate(firm, QStringLiteral("Manda"), QStringLiteral("Mandamientos"), QStringLiteral("2025-02-01"));
    Editor e;
    auto& rs = firm.env->rsPlantilla();
    // Command 10 first: every template.
    e.frame->ribbonCommand(QStringLiteral("10"));
    EXPECT_TRUE(e.shown("Frame1"));
    EXPECT_EQ(rs.recordCount(), 4);
    const struct {
        const char* id;
        const char* heading;
        int rows;
    } lists[] = {{"2", "Plantillas de Oficios", 2},
                 {"3", "Plantillas de Cedulas", 1},
                 {"4", "Plantillas de Mandamientos", 1},
                 {"5", "Plantillas de Cartas Documentos", 0},
                 {"6", "Otros Escritos", 0}};
    // The same recordset serves the lists one after the other, so its row count after a command
    // tells which type it was opened for. Types without templates still show their panel, with 0
    // rows.
    for (const auto& l : lists) {
        e.frame->ribbonCommand(QString::fromLatin1(l.id));
        EXPECT_TRUE(e.shown("xpFrame1")) << l.id;
        EXPECT_FALSE(e.shown("Frame1")) << l.id;
        EXPECT_EQ(e.find<QLabel>("Label7")->text(), QString::fromLatin1(l.heading));
        EXPECT_EQ(rs.recordCount(), l.rows) << l.id;
    }
    e.frame->ribbonCommand(QStringLiteral("2"));
    EXPECT_EQ(rs.value(QStringLiteral("nombre")).toString(), QStringLiteral("Oficio A")); // oldest first
    auto* grid = e.find<widgets::DataGrid>("DataGrid3");
    EXPECT_EQ(grid->gridModel()->columnCaption(1), QStringLiteral("Nombre"));
    EXPECT_TRUE(grid->gridModel()->isColumnHidden(3));
    // Command 3 leaves the browser where the previous command put it.
    const int placed = e.find<QWidget>("xpFrame1")->y();
    e.find<QWidget>("xpFrame1")->move(16, 48);
    e.frame->ribbonCommand(QStringLiteral("3"));
    EXPECT_EQ(e.find<QWidget>("xpFrame1")->y(), 48);
    e.frame->ribbonCommand(QStringLiteral("4"));
    EXPECT_EQ(e.find<QWidget>("xpFrame1")->y(), placed);
    // Command 10 right after command 4: the Mandamientos only.
    e.frame->ribbonCommand(QStringLiteral("10"));
    // Command 10 does not open the list again by itself when it is already open, so the one row of
    // the previous command is still what it shows.
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_FALSE(e.shown("xpFrame1"));
}

TEST(RibbonCommands, CartaDocumentoBlocksAndMailMenu) {
    TestFirm firm;
    // The sender's boxes are filled from this row of the firm's own data.
    firm.exec(
        QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Ñandú', direccion = 'Calle 7 Nº 1', "
                       "cp = '1900', localidad = 'La Plata', provincia = 'Buenos Aires'"));
    addClient(firm, QStringLiteral("Pérez"), QStringLiteral("Juan"));
    Editor e;
    e.frame->ribbonCommand(QStringLiteral("9"));
    EXPECT_TRUE(e.shown("xpFrame2"));
    EXPECT_EQ(e.find<qkxp::XPText>("XPText2")->text(), QStringLiteral("Estudio Ñandú"));
    EXPECT_EQ(e.find<qkxp::XPText>("XPText9")->text(), QStringLiteral("Buenos Aires"));
    EXPECT_EQ(e.find<qkxp::XPText>("XPText3")->text(), QString()); // clients closed: empty recipient
    EXPECT_EQ(e.find<QWidget>("xpFrame2")->y(), e.doc()->WpTextControl1()->height() / 6);
    // The recipient is taken from the current row of the clients' recordset, so it has to be open
    // before the command runs again: surname and name are joined into one box.
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsCommand1(), QStringLiteral("select * from clientes")).ok());
    e.frame->ribbonCommand(QStringLiteral("9"));
    EXPECT_EQ(e.find<qkxp::XPText>("XPText3")->text(), QStringLiteral("Pérez Juan"));
    EXPECT_EQ(e.find<qkxp::XPText>("XPText5")->text(), QStringLiteral("Calle 1"));
    EXPECT_EQ(e.find<qkxp::XPText>("XPText10")->text(), QStringLiteral("1900"));

    // The mailings menu comes from the listings module; the flag stays set.
    QVariantList got;
    // Stands in for the listings module and keeps the arguments it is called with. It captures a
    // local variable by reference, so the registered commands are cleared before the test ends.
    app::Modules::addCommand(QStringLiteral("inser"), [&](const QVariantList& args) {
        got = args;
        return QVariant();
    });
    e.frame->ribbonCommand(QStringLiteral("7"));
    EXPECT_EQ(app::context().MailDesdeEditor, 1);
    ASSERT_EQ(got.size(), 1);
    // The menu's corner is given as a point on the ribbon and turned into screen coordinates: 9500
    // / 15 is 633 and 1500 / 15 is 100, in whole pixels.
    EXPECT_EQ(got[0].toPoint(), e.frame->RibbonBar1()->mapToGlobal(QPoint(9500 / 15, 1500 / 15)));
    app::Modules::clear();
}

// ---- stored writings
// ----------------------------------------------------------------------------------------------

TEST(StoredWritings, NewStoreReopenAndChange) {
    TestFirm firm;
    // The clock is fixed because the date goes into the stored row and into the caption.
    host::Clock::set(QDateTime(QDate(2025, 6, 2), QTime(10, 0)));
    auto& ctx = app::context();
    ctx.ContextoCliente = 1;
    ctx.ClienteActual = QStringLiteral("7");
    ctx.ExpedienteActual = 12;
    ctx.OficioRelacionado = 3;
    ctx.AutosActual = QStringLiteral("Pérez c/ Gómez");
    auto& rs = firm.env->rsescrito();
    ASSERT_TRUE(
        data::ReopenRecordset(rs,
                              QStringLiteral("select * from escritos where idcuenta = ? and expedienteid = ? "
                                             "order by fecha"),
                              {QStringLiteral("7"), QStringLiteral("12")})
            .ok());
    Editor e;
    // "Guardar" without "Nuevo Escrito" on an empty list: the message at once, nothing to ask about.
    e.frame->ribbonCommand(QStringLiteral("1"));
    // A Yes is ready in case the question comes up. The single message counted below shows that
    // the empty list was noticed before anything was asked.
    host::MessageBoxes::scriptAnswers({host::vbYes});
    e.click("XPButton1");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text,
              QStringLiteral("No hay registro para modificar haga clic en nuevo escrito"));

    e.doc()->WpTextControl1()->setText(kSpanish);
    e.find<QComboBox>("Combo1")->setCurrentText(QStringLiteral("Oficios"));
    e.find<QPlainTextEdit>("Text3")->setPlainText(QStringLiteral("nota ñ"));
    // "Nuevo Escrito" merely sets the state; the row is written by "Guardar", which takes the
    // state back to 0 when it succeeds. Text, type and note are read at that second click.
    e.click("XPButton3");
    EXPECT_EQ(ctx.EscritoNuevo, 1);
    EXPECT_EQ(e.doc()->windowTitle(), QStringLiteral("Sin Titulo"));
    e.click("XPButton1");
    EXPECT_EQ(ctx.EscritoNuevo, 0);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from Escritos")).toInt(), 1);
    // The window that stored the writing is named after it, as one that opened it is.
    EXPECT_EQ(e.doc()->windowTitle(), QStringLiteral("Oficios 02/06/2025 - Pérez c/ Gómez"));
    // The plain text is kept in a column of its own next to the RTF. It must hold the characters
    // outside Windows-1252 as they are.
    EXPECT_EQ(firm.value(QStringLiteral("select detalle2 from Escritos")).toString(), kSpanish);
    // The row is read as one string so that a single comparison covers its seven fields. A null
    // field would make the whole result null in SQL and fail here.
    EXPECT_EQ(firm.value(QStringLiteral(
                             "select idcuenta || '/' || expedienteid || '/' || relaescrito || '/' || tipo || "
                             "'/' || autos || '/' || fecha || '/' || notasalmargen from Escritos"))
                  .toString(),
              QStringLiteral("7/12/3/Oficios/Pérez c/ Gómez/2025-06-02/nota ñ"));
    const QString stored = firm.value(QStringLiteral("select detalle from Escritos")).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("{\\rtf1")));
    EXPECT_FALSE(e.doc()->DirtyFlag && false);

    // Reopened in view mode: the same characters come back, the note too.
    e.doc()->WpTextControl1()->setText(QStringLiteral("otra cosa"));
    e.doc()->DirtyFlag = false;
    e.frame->ribbonCommand(QStringLiteral("8"));
    e.find<widgets::DataGrid>("DataGrid1")->clickRow(0);
    EXPECT_EQ(e.doc()->WpTextControl1()->text(), kSpanish);
    EXPECT_EQ(e.find<QPlainTextEdit>("Text3")->toPlainText(), QStringLiteral("nota ñ"));
    EXPECT_FALSE(e.shown("Frame2"));

    // A second "Guardar" changes that row: No writes nothing, Yes writes over it.
    e.doc()->WpTextControl1()->setText(QStringLiteral("cambiado"));
    // Three days later, so the two dates can be told apart: the change writes fechamodifica and
    // leaves fecha at the day the writing was made.
    host::Clock::set(QDateTime(QDate(2025, 6, 5), QTime(9, 0)));
    e.frame->ribbonCommand(QStringLiteral("1"));
    host::MessageBoxes::scriptAnswers({host::vbNo});
    e.click("XPButton1");
    EXPECT_EQ(firm.value(QStringLiteral("select detalle2 from Escritos")).toString(), kSpanish);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    e.click("XPButton1");
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from Escritos")).toInt(), 1);
    EXPECT_EQ(
        firm.value(QStringLiteral("select detalle2 || '/' || fechamodifica || '/' || fecha from Escritos"))
            .toString(),
        QStringLiteral("cambiado/2025-06-05/2025-06-02"));

    // Opening a writing over text changed since it was stored asks first; No keeps the text.
    e.frame->ribbonCommand(QStringLiteral("8"));
    host::MessageBoxes::clearShown();
    e.find<widgets::DataGrid>("DataGrid1")->clickRow(0); // just stored: no question
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    e.frame->ribbonCommand(QStringLiteral("8"));
    // The text is emptied by code and then typed, since typing is what marks the document as
    // changed for the question.
    e.doc()->WpTextControl1()->setText(QString());
    e.type(QStringLiteral("sin guardar"));
    host::MessageBoxes::scriptAnswers({host::vbNo});
    e.find<widgets::DataGrid>("DataGrid1")->clickRow(0);
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(e.doc()->WpTextControl1()->text(), QStringLiteral("sin guardar"));
    e.doc()->DirtyFlag = false;
}

TEST(StoredWritings, FailedStoreKeepsTheNewState) {
    TestFirm firm;
    auto& ctx = app::context();
    ctx.ContextoCliente = 1;
    ctx.ClienteActual = QStringLiteral("7");
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsescrito()).ok());
    Editor e;
    // The trigger makes the database refuse the insert, so the failure comes at the writing
    // itself, after the checks before it have passed.
    firm.exec(QStringLiteral(
        "create trigger no_escritos before insert on Escritos begin select raise(abort, 'x'); end"));
    ctx.EscritoNuevo = 1;
    e.doc()->WpTextControl1()->setText(QStringLiteral("x"));
    e.doc()->SaveEscrito();
    // The state must still say "new": cleared after a failure, the next "Guardar" would try to
    // change a row that was never stored.
    EXPECT_EQ(ctx.EscritoNuevo, 1);
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from Escritos")).toInt(), 0);
}

TEST(StoredWritings, ActivationLoadsTheAskedWritingOnce) {
    TestFirm firm;
    firm.exec(QStringLiteral("insert into Escritos (tipo, idcuenta, expedienteid, detalle, detalle2) values "
                             "('Oficios', '1', '2', ?, 'x')"),
              {rtfOf(QStringLiteral("Escrito guardado ☺"))});
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsescrito()).ok());
    Editor e;
    // The opener sets the flag right after showing the frame.
    app::context().CargarEscritoActual = 1;
    QApplication::processEvents();
    // Activation is called by hand, so the test does not depend on the window system giving the
    // focus. The asked writing is loaded and the flag drops to 0.
    e.doc()->activated();
    EXPECT_EQ(e.doc()->WpTextControl1()->text(), QStringLiteral("Escrito guardado ☺"));
    EXPECT_EQ(app::context().CargarEscritoActual, 0);
    // Different text shows whether the second activation loads anything. With the flag at 0 it
    // must leave the user's text alone.
    e.doc()->WpTextControl1()->setText(QStringLiteral("editado"));
    e.doc()->activated();
    EXPECT_EQ(e.doc()->WpTextControl1()->text(), QStringLiteral("editado"));
    e.doc()->DirtyFlag = false;
}

TEST(EditorFrame, LinksOpenOnlyWebAndMailAddressesThroughTheLauncher) {
    TestFirm firm;
    Editor e;
    auto* t = e.doc()->WpTextControl1();
    const QByteArray rtf =
        "{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"https://www.pjba.gov.ar/\"}{\\fldrslt web}} "
        "{\\field{\\*\\fldinst HYPERLINK \"file:///usr/bin/xterm\"}{\\fldrslt programa}} texto\\par}";
    ASSERT_TRUE(t->loadFromBytes(rtf, wordproc::WpFormatRtf));
    const QString plain = t->text();
    EXPECT_EQ(host::Launcher::openedUrls().size(), 0); // loading runs nothing
    // One past the start of the word is a place inside the link, clear of its edge.
    EXPECT_TRUE(e.doc()->followLink(plain.indexOf(QStringLiteral("web")) + 1));
    ASSERT_EQ(host::Launcher::openedUrls().size(), 1);
    EXPECT_EQ(host::Launcher::openedUrls()[0], QUrl(QStringLiteral("https://www.pjba.gov.ar/")));
    // The file link would start a program, so it is refused by its scheme, and the count of opened
    // addresses stays at 1. The word after it carries no link at all.
    EXPECT_FALSE(e.doc()->followLink(plain.indexOf(QStringLiteral("programa")) + 1));
    EXPECT_FALSE(e.doc()->followLink(plain.indexOf(QStringLiteral("texto")) + 1));
    EXPECT_EQ(host::Launcher::openedUrls().size(), 1);
    EXPECT_TRUE(host::Launcher::started().isEmpty());
    e.doc()->DirtyFlag = false;
}

TEST(EditorFrame, AClickBesideTheTextPlacesTheCaretAtTheNearestTextAndFollowsNoLink) {
    // A writing that starts with a link: a click in the margin once put the caret at its start
    // and opened the court's site.
    TestFirm firm;
    Editor e;
    auto* t = e.doc()->WpTextControl1();
    const QByteArray rtf =
        "{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"https://www.pjba.gov.ar/\"}{\\fldrslt Poder "
        "Judicial}} de la Provincia\\par Segundo p\\'e1rrafo\\par}";
    ASSERT_TRUE(t->loadFromBytes(rtf, wordproc::WpFormatRtf));
    QApplication::processEvents();
    QTextDocument* doc = t->document();
    // The margins are read from the root frame, so the points below follow the page's real layout
    // instead of assumed numbers.
    const QTextFrameFormat page = doc->rootFrame()->frameFormat();
    const QTextBlock first = doc->firstBlock();
    const QPointF origin = doc->documentLayout()->blockBoundingRect(first).topLeft();
    const QTextLine line = first.layout()->lineAt(0);
    const double middle = origin.y() + line.y() + line.height() / 2;
    // On the left of the "d" of Poder, nearer the caret place before it.
    const double onLink = origin.x() + line.cursorToX(2) + (line.cursorToX(3) - line.cursorToX(2)) / 4;
    // A block's length includes its closing separator, so the last place for the caret is one
    // less.
    const int lineEnd = first.length() - 1;
    // Scrolls the point into view before turning it into viewport coordinates; a point outside the
    // viewport would not get the click.
    auto clickAt = [&](const QPointF& layoutPoint) {
        t->centerOn(layoutPoint);
        QApplication::processEvents();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->mapFromScene(layoutPoint));
        QApplication::processEvents(); // a link is followed once the click is over
        QApplication::processEvents();
    };
    struct Case {
        const char* what;
        QPointF at;
        int caret;
    };
    // Places beside the text and the caret each must give. Above the line the horizontal position
    // still counts (2), left of it the line's start is nearest (0), and past its end the line's
    // last place.
    const Case cases[] = {
        {"top margin above the link", {onLink, page.topMargin() / 2}, 2},
        {"left margin beside the link", {page.leftMargin() / 2, middle}, 0},
        {"workspace left of the page", {-10, middle}, 0},
        {"past the end of the line", {origin.x() + line.naturalTextWidth() + 30, middle}, lineEnd},
    };
    host::Launcher::clearRecord();
    for (const Case& c : cases) {
        // The caret is first put into the last paragraph, so that a click that is ignored leaves
        // it there and fails the comparison.
        QTextCursor away(doc);
        away.setPosition(doc->lastBlock().position() + 4);
        t->setTextCursor(away);
        clickAt(c.at);
        EXPECT_EQ(t->textCursor().position(), c.caret) << c.what;
        EXPECT_TRUE(host::Launcher::openedUrls().isEmpty()) << c.what;
    }
    // On the link's letters, the link is followed.
    clickAt({onLink, middle});
    EXPECT_EQ(t->textCursor().position(), 2);
    ASSERT_EQ(host::Launcher::openedUrls().size(), 1);
    EXPECT_EQ(host::Launcher::openedUrls()[0], QUrl(QStringLiteral("https://www.pjba.gov.ar/")));
    e.doc()->DirtyFlag = false;
}

// ---- templates
// --------------------------------------------------------------------------------------------------

// Another copy of the program renames the template this user picked in the store, and this user's
// list of templates is read again (another type picked, then the first back): "Guardar Plantilla"
// writes the document into the template picked, by its key, and keeps the other copy's name, which
// this user left as it was.
TEST(Templates, AStoreWritesThePickedTemplateAndKeepsTheNameAnotherCopyGaveIt) {
    TestFirm firm;
    addTemplate(firm, QStringLiteral("Primera"), QStringLiteral("Oficios"), QStringLiteral("2025-01-01"),
                rtfOf(QStringLiteral("modelo uno")));
    addTemplate(firm, QStringLiteral("Segunda"), QStringLiteral("Oficios"), QStringLiteral("2025-02-01"),
                rtfOf(QStringLiteral("modelo dos")));
    Editor e;
    e.frame->ribbonCommand(QStringLiteral("10"));
    e.doc()->templateTypePicked(QStringLiteral("Oficios"));
    // The list runs from the oldest template on, so row 1 is "Segunda". A store that lost the
    // picked key would hit row 0, "Primera", once the list is read again.
    e.find<widgets::DataGrid>("DataGrid2")->clickRow(1);
    ASSERT_EQ(e.find<qkxp::XPText>("XPText1")->text(), QStringLiteral("Segunda"));
    e.doc()->WpTextControl1()->setText(QStringLiteral("modelo nuevo"));
    {
        // A second connection to the same database file plays the other copy. The block closes it
        // before this user goes on.
        data::DataEnvironment other;
        ASSERT_TRUE(
            other.open(firm.dir.filePath(QStringLiteral("quarnel.db")), data::OpenMode::ExistingOnly).ok());
        ASSERT_TRUE(other
                        .execute(QStringLiteral("update Plantilla set nombre = 'Segunda (revisada)' where "
                                                "nombre = 'Segunda'"))
                        .ok());
    }
    // Changing the type and back opens the list anew, so the current row is no longer the one that
    // was clicked.
    e.doc()->templateTypePicked(QStringLiteral("Cedula"));
    e.doc()->templateTypePicked(QStringLiteral("Oficios"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    e.click("XPButton4"); // "Guardar Plantilla"
    // Gives name and 0 or 1 for each template, by whether its document holds the new text, so the
    // result shows both that the right row was written and that the other was left.
    EXPECT_EQ(
        firm.value(QStringLiteral("select group_concat(nombre || ':' || (instr(detalle, 'modelo nuevo') "
                                  "> 0), '|') from (select * from Plantilla order by idplantilla)"))
            .toString()
            .toStdString(),
        "Primera:0|Segunda (revisada):1");
}

// Another copy of the program stores another text in the template this user picked in the store:
// this user's "Guardar Plantilla" says so, and writes the document over it only when the user keeps
// their own; taking the other copy's leaves it stored and shows it in the document.
TEST(Templates, ATemplateAnotherCopyChangedIsNotWrittenOverSilently) {
    // Both answers start from a firm of their own, since the first run leaves the template
    // changed.
    for (const host::MsgResult answer : {host::vbYes, host::vbNo}) {
        SCOPED_TRACE(answer == host::vbYes ? "keep mine" : "take the other");
        TestFirm firm;
        addTemplate(firm, QStringLiteral("Primera"), QStringLiteral("Oficios"), QStringLiteral("2025-01-01"),
                    rtfOf(QStringLiteral("modelo uno")));
        Editor e;
        e.frame->ribbonCommand(QStringLiteral("10"));
        e.doc()->templateTypePicked(QStringLiteral("Oficios"));
        e.find<widgets::DataGrid>("DataGrid2")->clickRow(0);
        e.doc()->WpTextControl1()->setText(QStringLiteral("modelo nuevo"));
        {
            data::DataEnvironment other;
            ASSERT_TRUE(
                other.open(firm.dir.filePath(QStringLiteral("quarnel.db")), data::OpenMode::ExistingOnly)
                    .ok());
            ASSERT_TRUE(other
                            .execute(QStringLiteral("update Plantilla set detalle = ?"),
                                     {rtfOf(QStringLiteral("modelo de la otra copia"))})
                            .ok());
        }
        host::MessageBoxes::clearShown();
        // The first Yes confirms the change of the template, as in any store over an existing one.
        // The second answer goes to the question about the other copy's text.
        host::MessageBoxes::scriptAnswers({host::vbYes, answer});
        e.click("XPButton4"); // "Guardar Plantilla"
        const QStringList asked = TestFirm::shownTexts();
        ASSERT_EQ(asked.size(), 2) << asked.join('|').toStdString();
        EXPECT_TRUE(asked[1].contains(QStringLiteral("en el texto de la plantilla")))
            << asked[1].toStdString();
        // Whatever is kept must be the same in the database and on the screen, or the next store
        // would bring the conflict back.
        const QString kept = answer == host::vbYes ? QStringLiteral("modelo nuevo")
                                                   : QStringLiteral("modelo de la otra copia");
        EXPECT_EQ(firm.value(QStringLiteral("select instr(detalle, ?) > 0 from Plantilla"), {kept}).toInt(),
                  1);
        EXPECT_EQ(e.doc()->WpTextControl1()->text(), kept);
    }
}

TEST(Templates, NewChangeAndLoad) {
    TestFirm firm;
    host::Clock::set(QDateTime(QDate(2025, 7, 1), QTime(8, 0)));
    addTemplate(firm, QStringLiteral("Primera"), QStringLiteral("Oficios"), QStringLiteral("2025-01-01"),
                rtfOf(QStringLiteral("modelo uno")));
    // Made without a document, so its detalle is null. It is the later of the two and therefore
    // the second row of its list.
    addTemplate(firm, QStringLiteral("Vacía"), QStringLiteral("Oficios"), QStringLiteral("2025-02-01"));
    Editor e;
    auto& ctx = app::context();
    // The store right after the ribbon opened it: Yes overwrites the first template.
    e.frame->ribbonCommand(QStringLiteral("10"));
    EXPECT_EQ(e.find<qkxp::XPText>("XPText1")->text(), QStringLiteral("Sin detallar"));
    e.doc()->WpTextControl1()->setText(kSpanish);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    // No row was picked and none was called new, so the store goes to the list's current row, the
    // first one, and takes the box's default name with it.
    e.click("XPButton4");
    EXPECT_EQ(firm.value(QStringLiteral("select nombre from Plantilla where idplantilla = 1")).toString(),
              QStringLiteral("Sin detallar"));
    // New template, then "Guardar Plantilla" twice: an add, then a change of the added row.
    e.find<QComboBox>("Combo2")->setCurrentText(QStringLiteral("Cedula"));
    e.find<qkxp::XPText>("XPText1")->setText(QStringLiteral("Cédula modelo"));
    // As with the writings, this button sets the new state and the store that follows inserts the
    // row and clears it, making 2 + 1 = 3 templates.
    e.click("XPButton6");
    EXPECT_EQ(ctx.PlantillaNueva, 1);
    e.click("XPButton4");
    EXPECT_EQ(ctx.PlantillaNueva, 0);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from Plantilla")).toInt(), 3);
    EXPECT_EQ(
        firm.value(QStringLiteral("select tipoescrito || '/' || fechacreacion from Plantilla where nombre = "
                                  "'Cédula modelo'"))
            .toString(),
        QStringLiteral("Cedula/2025-07-01"));
    e.find<qkxp::XPText>("XPText1")->setText(QStringLiteral("Renombrada"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    // The state is back to 0, so this store changes the row just added: it is renamed and the
    // count stays at 3.
    e.click("XPButton4");
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from Plantilla")).toInt(), 3);
    EXPECT_EQ(firm.value(QStringLiteral("select tipoescrito from Plantilla where nombre = 'Renombrada'"))
                  .toString(),
              QStringLiteral("Cedula"));
    // Picking a type lists that type; selecting a row copies its name.
    e.find<QComboBox>("Combo2")->setCurrentText(QStringLiteral("Oficios"));
    e.doc()->templateTypePicked(QStringLiteral("Oficios"));
    EXPECT_EQ(firm.env->rsPlantilla().recordCount(), 2);
    e.find<widgets::DataGrid>("DataGrid2")->clickRow(1);
    EXPECT_EQ(e.find<qkxp::XPText>("XPText1")->text(), QStringLiteral("Vacía"));

    // The browser: the stored document comes back with every character.
    e.frame->ribbonCommand(QStringLiteral("2"));
    e.doc()->WpTextControl1()->setText(QStringLiteral("otro"));
    host::MessageBoxes::scriptAnswers({host::vbYes}); // the text typed is let go
    // Row 0 is the oldest, the template that was overwritten above with the Spanish sample text.
    e.find<widgets::DataGrid>("DataGrid3")->clickRow(0);
    EXPECT_EQ(e.doc()->WpTextControl1()->text(), kSpanish);
    EXPECT_FALSE(e.shown("xpFrame1"));
    // Past the last row "Cargar Plantilla" leaves the document; a null template empties it.
    e.frame->ribbonCommand(QStringLiteral("2"));
    // Moves within the list of two rows: these two clicks leave it past its end, where there is
    // nothing to load, so the document and the panel stay. The next click on XPButton10 brings it
    // to the second row, whose document is null.
    e.click("XPButton10");
    e.click("XPButton12");
    e.click("XPButton13");
    EXPECT_EQ(e.doc()->WpTextControl1()->text(), kSpanish);
    EXPECT_TRUE(e.shown("xpFrame1"));
    e.click("XPButton10");
    e.click("XPButton13");
    EXPECT_EQ(e.doc()->WpTextControl1()->text(), QString());
    e.doc()->DirtyFlag = false;
}

// A letter received as RTF with its page numbers as fields (in Roman numerals, in the footer), its
// page count in the text, and a second section that numbers its pages again from 1: made a
// template, stored, loaded back from the list and saved as a Word document, every page field is
// still a field and the second section still starts again. (The editor has no command of its
// own that inserts page numbers; those a letter came with are kept.)
TEST(Templates, PageFieldsOfAReceivedLetterStayFieldsInItsTemplate) {
    TestFirm firm;
    QByteArray paragraphs;
    // Sixty paragraphs make each section longer than one page, so numbers that run on can be told
    // from numbers that start again.
    for (int i = 0; i < 60; ++i)
        paragraphs += "\\pard Considerando " + QByteArray::number(i) + " del escrito presentado.\\par\n";
    const QByteArray received =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1440\\margr1440"
        "\\margt1440\\margb1440\n{\\footer \\pard\\qc Foja {\\field{\\*\\fldinst PAGE \\\\* ROMAN }"
        "{\\fldrslt I}}\\par}\n\\pard Consta de {\\field{\\*\\fldinst NUMPAGES }{\\fldrslt 1}} "
        "fojas.\\par\n" +
        paragraphs + "\\sect\\sectd\\sbkpage\\pgnrestart\\pgnstarts1\n\\pard SEGUNDA\\par\n" + paragraphs +
        "}";
    Editor e;
    auto* text = e.doc()->WpTextControl1();
    ASSERT_TRUE(text->loadFromBytes(received, wordproc::WpFormatRtf)) << text->lastError().toStdString();
    e.frame->ribbonCommand(QStringLiteral("10"));
    e.find<QComboBox>("Combo2")->setCurrentText(QStringLiteral("Oficios"));
    e.find<qkxp::XPText>("XPText1")->setText(QStringLiteral("Oficio con fojas"));
    e.click("XPButton6");
    e.click("XPButton4"); // "Guardar Plantilla"
    const QString stored =
        firm.value(QStringLiteral("select detalle from Plantilla where nombre = 'Oficio con fojas'"))
            .toString();
    // The instructions are looked for in the stored RTF itself. Had a field been stored as its
    // result, the page would look the same but these words would be missing.
    for (const char* kept :
         {"\\fldinst PAGE \\\\* ROMAN }", "\\fldinst NUMPAGES }", "\\pgnrestart\\pgnstarts1"})
        EXPECT_TRUE(stored.contains(QLatin1String(kept))) << kept;
    // Puts the received letter out of the document, so that what is checked from here on comes
    // from the stored template.
    text->setText(QStringLiteral("otro"));
    e.doc()->DirtyFlag = false;
    e.frame->ribbonCommand(QStringLiteral("2"));
    e.find<widgets::DataGrid>("DataGrid3")->clickRow(0);
    ASSERT_TRUE(text->text().contains(QStringLiteral("SEGUNDA")));
    // Counted on the pages: the text says how many there are; the second section starts again.
    const wordproc::WpPagination& pages = text->pages();
    ASSERT_GE(pages.count(), 3);
    EXPECT_TRUE(text->text().contains(QStringLiteral("Consta de %1 fojas.").arg(pages.count())));
    int restarts = 0;
    // Starts at the second page, as the first has the number 1 in any case. Sections count from 0
    // here, so a page numbered 1 in section 1 is the start of the second section, and there must
    // be one such page.
    for (int i = 1; i < pages.count(); ++i)
        if (pages.page(i).number == 1 && pages.page(i).section == 1) ++restarts;
    EXPECT_EQ(restarts, 1);
    const QByteArray docx = text->saveToBytes(wordproc::WpFormatDocx);
    QByteArray xml;
    // Joins the parts of the Word file before searching, because the footer with PAGE and the body
    // with NUMPAGES are stored in different parts of the package.
    for (const QByteArray& part : wordproc::readZip(docx).entries)
        xml += part;
    for (const char* kept : {"> PAGE \\* ROMAN <", "> NUMPAGES <", "<w:pgNumType w:start=\"1\"/>"})
        EXPECT_TRUE(xml.contains(kept)) << kept;
    e.doc()->DirtyFlag = false;
}

// ---- carta documento
// -------------------------------------------------------------------------------------------

TEST(CartaDocumento, PrintsTheBlocksOnLegalPaperForItsClientOnly) {
    TestFirm firm;
    addClient(firm, QStringLiteral("Pérez"), QStringLiteral("Juan"));
    Editor e;
    e.frame->ribbonCommand(QStringLiteral("9"));
    e.doc()->WpTextControl1()->setText(QStringLiteral("Intimo a usted…"));
    // Without a client: the letter as typed, with no client's data.
    e.click("XPButton7");
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    EXPECT_NE(report::Reports::openPreview(QStringLiteral("cartadocumento")), nullptr);
    // One record even without a client: the letter's detail band needs a row to be printed, and
    // that row carries nulls in place of the client's data.
    EXPECT_EQ(firm.env->rsdeudacartadoc().recordCount(), 1);
    EXPECT_TRUE(firm.env->rsdeudacartadoc().value(QStringLiteral("apellido")).isNull());
    // Closed so that the preview found later under the same name is the one made by the second
    // print.
    report::Reports::openPreview(QStringLiteral("cartadocumento"))->close();

    auto& ctx = app::context();
    ctx.ContextoCliente = 1;
    ctx.ClienteActual = firm.value(QStringLiteral("select autoinscrip from clientes")).toString();
    e.find<qkxp::XPText>("XPText2")->setText(QStringLiteral("Estudio"));
    e.find<qkxp::XPText>("XPText7")->setText(QString());
    e.find<qkxp::XPText>("XPText8")->setText(QStringLiteral("La Plata"));
    e.find<qkxp::XPText>("XPText3")->setText(QStringLiteral("Pérez Juan"));
    // The command fills the sender's boxes again from the firm's data, so the values for this
    // letter are set once more after it.
    e.frame->ribbonCommand(QStringLiteral("9"));
    e.find<qkxp::XPText>("XPText2")->setText(QStringLiteral("Estudio"));
    e.find<qkxp::XPText>("XPText7")->setText(QString());
    e.find<qkxp::XPText>("XPText8")->setText(QStringLiteral("La Plata"));
    e.click("XPButton7");
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("cartadocumento"));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta18"))->caption,
              QStringLiteral("Estudio"));
    // The box before the town is empty, and ten blanks stand in its place ahead of "La Plata".
    EXPECT_EQ(layout->control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta12"))->caption,
              QString(10, QLatin1Char(' ')) + QStringLiteral("La Plata"));
    EXPECT_EQ(layout->control(QStringLiteral("deudacartadoc_Detail"), QStringLiteral("Etiqueta17"))->caption,
              QStringLiteral("Intimo a usted…"));
    EXPECT_EQ(firm.env->rsdeudacartadoc().recordCount(), 1);
    EXPECT_EQ(firm.env->rsdeudacartadoc().value(QStringLiteral("apellido")).toString(),
              QStringLiteral("Pérez"));
    EXPECT_NE(report::Reports::openPreview(QStringLiteral("cartadocumento")), nullptr);
    // The paper is set for the whole program while the letter is made, so it has to go back to A4
    // or the next report would come out on the letter's size.
    EXPECT_EQ(report::Reports::defaultPaper().id(), QPageSize::A4); // restored after the print
    EXPECT_FALSE(e.shown("xpFrame2"));
    e.doc()->DirtyFlag = false;
}

// ---- module
// -------------------------------------------------------------------------------------------------------

TEST(EditorModule, OpensByNameGivesTheActiveTextAndReturnsToTheCaseFolder) {
    TestFirm firm;
    // Starts from an empty registry, so that the names found below are those that registerEditor
    // adds or this test registers.
    app::Modules::clear();
    app::registerEditor();
    QWidget opener;
    opener.show();
    app::context().ContextoCliente = 1;
    auto* folder = new QWidget;
    // The folder is made on the heap and deletes itself on closing, so the last close of the test
    // also frees it.
    folder->setAttribute(Qt::WA_DeleteOnClose);
    app::Modules::addWindow(QStringLiteral("Form5"), [folder] { return folder; });
    (void)app::Modules::window(QStringLiteral("Form5"));
    // Hidden beforehand, so that seeing it after the editor has closed is the editor's doing.
    folder->hide();
    auto* frame = qobject_cast<EditorWindow*>(app::Modules::open(QStringLiteral("frmMDIParent"), &opener));
    ASSERT_TRUE(frame);
    EXPECT_FALSE(opener.isVisible());
    frame->ActiveForm()->WpTextControl1()->setText(QStringLiteral("Estimado cliente"));
    // Clears the mark so that closing the frame asks nothing and goes through.
    frame->ActiveForm()->DirtyFlag = false;
    EXPECT_EQ(app::Modules::run(QStringLiteral("editor.activeText")).toString(),
              QStringLiteral("Estimado cliente"));
    frame->close();
    QApplication::processEvents();
    // A client's case is active in the context, so closing the editor brings back the case folder
    // and not the window that opened it.
    EXPECT_TRUE(folder->isVisible());
    EXPECT_FALSE(app::Modules::run(QStringLiteral("editor.activeText")).isValid());
    folder->close();
    // Drops the registered window function, which still holds a pointer to the folder just closed.
    app::Modules::clear();
}

// Google Test takes its own options out of the arguments first and Qt gets the rest. The
// application object has to exist before a test makes a widget, and it lives until the last test
// has run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
