#include "EditorWindow.h"
#include "WorkArea.h"

#include "DocumentWindow.h"
#include "EditorArtwork.h"
#include "EditorRules.h"
#include "RecentFiles.h"

#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "data/PrivateFiles.h"
#include "files/FileWrites.h"
#include "forms/Modules.h"
#include "host/ClickKeys.h"
#include "host/Services.h"
#include "menus/CtxMirthane.h"
#include "report/Reports.h"
#include "uicontrols/ribbon/RibbonBar.h"
#include "widgets/DataControls.h"
#include "widgets/XpPanels.h"
#include "wordproc/WpButtonBar.h"
#include "wordproc/WpDocumentFiles.h"
#include "wordproc/WpExportProgress.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpPageRenderer.h"
#include "wordproc/WpPageVerdicts.h"
#include "wordproc/WpRuler.h"
#include "wordproc/WpStatusBar.h"
#include "wordproc/WpTextControl.h"

#include "XPText.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace editor {

namespace {

QString& commandLineText() {
    static QString text;
    return text;
}

struct TemplateQuery {
    QString sql;
    QVariantList values;
};
TemplateQuery& lastTemplateQuery() {
    static TemplateQuery query;
    return query;
}

std::optional<QColor>& scriptedColour() {
    static std::optional<QColor> colour;
    return colour;
}

// The toolbar's twenty places: key and tool tip; an empty key is a separator.
struct ToolPlace {
    const char* key;
    const char* tip;
};
const ToolPlace kToolbar[] = {{"New", "New"},
                              {"Open", "Open"},
                              {"Save", "Save"},
                              {"", ""},
                              {"Print", "Print"},
                              {"PrintPreview", "Print Preview"},
                              {"", ""},
                              {"Cut", "Cut"},
                              {"Copy", "Copy"},
                              {"Paste", "Paste"},
                              {"Delete", "Delete"},
                              {"", ""},
                              {"Undo", "Undo"},
                              {"Redo", "Redo"},
                              {"Find", "Find"},
                              {"", ""},
                              {"HeaderProperties", "Header and footer properties"},
                              {"SwitchBetweenHeaderAndFooter", "Switch between header and footer"},
                              {"GoToFirstPage", "Go to first page header or footer"},
                              {"GoToDefault", "Go to default header or footer"}};

} // namespace

void EditorWindow::setCommandLine(const QString& text) {
    commandLineText() = text;
}

QString EditorWindow::commandLine() {
    return commandLineText();
}

void EditorWindow::reopenTemplates(const QString& sql, const QVariantList& values) {
    lastTemplateQuery() = {sql, values};
    (void)data::ReopenRecordset(data::DataEnvironment::current().rsPlantilla(), sql, values);
}

void EditorWindow::reopenTemplates() {
    auto& rs = data::DataEnvironment::current().rsPlantilla();
    const TemplateQuery& last = lastTemplateQuery();
    // The query last given, with its values; the command's own text before any.
    if (!last.sql.isEmpty() && rs.source() == last.sql)
        (void)data::ReopenRecordset(rs, last.sql, last.values);
    else
        (void)data::ReopenRecordset(rs, rs.source());
}

void EditorWindow::scriptColour(std::optional<QColor> colour) {
    scriptedColour() = colour;
}

EditorWindow::EditorWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMDIParent"));
    setWindowTitle(QStringLiteral("Editor"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    // The editor is made in code, not from a design: the keys that click are set up here too.
    host::pressWithTheKeys();
    // Maximised it takes the free part of the screen; restored, it stays within it too, off the
    // panels (the tray strip) of a small screen.
    fitIntoWorkArea(this, QSize(1024, 720));
    setWindowState(Qt::WindowMaximized);
    // The program's exits (the tray's "Salir", the main window's close, the session's end) ask
    // about the unsaved documents as the editor's own close does, and stop on a "Cancelar".
    // An exit asked for while the editor is closing (its questions on the screen) waits for them.
    host::AppExit::addQuestion(this, [this] {
        if (askingToClose_) return false;
        return mdi_->subWindowList().isEmpty() || close();
    });

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ribbon_ = new uicontrols::RibbonBar(central);
    ribbon_->setObjectName(QStringLiteral("RibbonBar1"));
    mdi_ = new QMdiArea(central);
    mdi_->setObjectName(QStringLiteral("MDIClient"));
    mdi_->setViewMode(QMdiArea::SubWindowView);
    statusBar_ = new wordproc::WpStatusBar(central);
    statusBar_->setObjectName(QStringLiteral("WpStatusBar1"));
    statusBar_->setFixedHeight(315 / 15);
    layout->addWidget(ribbon_);
    layout->addWidget(mdi_, 1);
    layout->addWidget(statusBar_);
    setCentralWidget(central);

    buttonBar_ = new wordproc::WpButtonBar(ribbon_);
    buttonBar_->setObjectName(QStringLiteral("WpButtonBar1"));
    buttonBar_->setGeometry(140 / 15, 960 / 15, 8970 / 15, 435 / 15);
    buildToolbar();
    buildFileMenu();
    // The owner-drawn menus of the frame and, while one is active, of its document windows.
    auto* menus = new qkmenu::CtxMirthane(this);
    menus->setObjectName(QStringLiteral("ctxMirthane1"));
    menus->setMenuLook(1);
    host::OleFont tahoma;
    tahoma.name = QStringLiteral("Tahoma");
    tahoma.size = 8.25;
    menus->setControlFont(tahoma);
    menus->init(this);

    // Load: the theme, the frame's background, the ribbon's content.
    themeNumber_ = 1;
    ribbon_->setTheme(themeNumber_);
    const QImage back = ribbon_->loadBackground();
    mdi_->setBackground(back.isNull() ? QBrush(host::toQColor(ribbon_->backColor())) : QBrush(back));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, host::toQColor(ribbon_->backColor()));
    setPalette(pal);
    buildRibbon();
    connect(ribbon_, &uicontrols::RibbonBar::TabClick, this,
            [this](const QString& id, const QString&) { tabClicked(id); });
    connect(ribbon_, &uicontrols::RibbonBar::ButtonClick, this, [this](const QString& id, const QString&) {
        ribbonCommand(id);
        // A command that brings up a panel over the text gives the panel the keys: the user asked
        // for it to fill it in (the name of a template, the writing to store).
        const char* panel = templateList(id)                                       ? "xpFrame1"
                            : id == QLatin1String("1") || id == QLatin1String("8") ? "Frame2"
                            : id == QLatin1String("9")                             ? "xpFrame2"
                            : id == QLatin1String("10")                            ? "Frame1"
                                                                                   : nullptr;
        if (DocumentWindow* child = ActiveForm(); child && panel)
            child->focusPanel(child->findChild<QWidget*>(QString::fromLatin1(panel)));
    });
    // The ribbon, made of drawn pieces, is reached with F6 from the text, which keeps its Tab.
    auto* nextPart = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(nextPart, &QShortcut::activated, this, [this] { focusNextPart(true); });
    auto* previousPart = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(previousPart, &QShortcut::activated, this, [this] { focusNextPart(false); });
    auto* leaveRibbon = new QShortcut(QKeySequence(Qt::Key_Escape), ribbon_);
    leaveRibbon->setContext(Qt::WidgetShortcut);
    connect(leaveRibbon, &QShortcut::activated, this, [this] {
        if (wordproc::WpTextControl* text = activeControl()) text->setFocus(Qt::OtherFocusReason);
    });
    connect(mdi_, &QMdiArea::subWindowActivated, this, &EditorWindow::childActivated);

    const QString command = commandLine();
    if (!command.isEmpty())
        (void)FileOpen(unquotedPath(command));
    else
        (void)FileNew();
    UpdateToolbar();
}

EditorWindow::~EditorWindow() {
    // The document windows go with the frame: nothing of theirs reaches it any more.
    setProperty("closing", true);
    disconnect(mdi_, nullptr, this, nullptr);
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        disconnect(sub->widget(), nullptr, this, nullptr);
    menuBar()->clear();
    qDeleteAll(fileMenus_);
}

void EditorWindow::buildRibbon() {
    ribbon_->setImageList(ribbonPictures());
    ribbon_->setButtonCenter(false);
    auto tab = [this](const char* id, const char* caption) {
        QString c = QString::fromUtf8(caption);
        (void)ribbon_->addTab(QString::fromLatin1(id), c);
    };
    auto cat = [this](const char* id, const char* tabId, QString caption, bool dlg) {
        (void)ribbon_->addCat(QString::fromLatin1(id), QString::fromLatin1(tabId), caption, dlg);
    };
    auto button = [this](const char* id, const char* catId, const char* caption, int picture,
                         const char* tip) {
        QString c = QString::fromUtf8(caption), t = QString::fromUtf8(tip);
        (void)ribbon_->addButton(QString::fromLatin1(id), QString::fromLatin1(catId), c, picture, false, t);
    };
    tab("1", "Editor de Texto");
    tab("2", "Plantillas");
    // The first category's caption reserves the room of the button bar and the toolbar.
    cat("1", "1", QString(54, QLatin1Char(' ')) + QStringLiteral("EDICION") + QString(51, QLatin1Char(' ')),
        true);
    cat("2", "1", QStringLiteral(" "), false);
    cat("3", "1", QStringLiteral("Guarda"), false);
    cat("4", "1", QStringLiteral("  Ver  "), false);
    cat("5", "2", QString(), true);
    cat("6", "2", QStringLiteral("G.P."), false);
    cat("7", "1", QStringLiteral("Realizar"), false);
    button("1", "3", "", 2, "Guardar en la carpeta del cliente");
    button("2", "5", "Oficios", 3, "Oficios");
    button("3", "5", "Cedulas", 8, "Cedulas");
    button("4", "5", "Manda.", 6, "Mandamientos");
    button("5", "5", "C.D.", 4, "Cartas Documentos");
    button("6", "5", "Escritos", 5, "Otros Escritos");
    button("7", "7", "Mail", 18, "Envio de mail a clientes");
    button("8", "4", "", 28, "");
    button("9", "7", " Cta.Doc", 26, "Imprimir Carta Documento");
    button("10", "6", "", 31, "Guardar Plantilla como...");
    ribbon_->refresh();
}

void EditorWindow::buildToolbar() {
    toolbar_ = new QToolBar(ribbon_);
    toolbar_->setObjectName(QStringLiteral("Toolbar1"));
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    // Twenty places in 406 pixels, as the toolbar of the design holds them.
    toolbar_->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; border: none; } "
                                           "QToolButton { padding: 2px; margin: 0px; }"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar_->setGeometry(1440 / 15, 600 / 15, 6090 / 15, 330 / 15);
    // The toolbar is painted on the ribbon's light-blue gradient (Picture1).
    QPalette pal = toolbar_->palette();
    pal.setBrush(QPalette::Window, QBrush(toolbarBackground().scaled(6090 / 15, 330 / 15)));
    toolbar_->setPalette(pal);
    toolbar_->setAutoFillBackground(true);
    const QList<QImage> pictures = toolbarPictures();
    int picture = 0;
    for (const ToolPlace& place : kToolbar) {
        if (!*place.key) {
            toolbar_->addSeparator();
            continue;
        }
        QAction* a = toolbar_->addAction(QIcon(QPixmap::fromImage(pictures.value(picture++))), QString());
        a->setObjectName(QString::fromLatin1(place.key));
        a->setToolTip(QString::fromLatin1(place.tip));
        const QString key = a->objectName();
        connect(a, &QAction::triggered, this, [this, key] { toolbarCommand(key); });
        if (QWidget* button = toolbar_->widgetForAction(a)) button->setFixedSize(22, 22);
    }
    for (const char* key :
         {"HeaderProperties", "SwitchBetweenHeaderAndFooter", "GoToFirstPage", "GoToDefault"})
        toolbarButton(QString::fromLatin1(key))->setEnabled(false);
}

void EditorWindow::buildFileMenu() {
    auto* file = new QMenu(QStringLiteral("&Archivo"));
    file->setObjectName(QStringLiteral("mnuFile"));
    QAction* fresh = file->addAction(QStringLiteral("&Nuevo"));
    fresh->setObjectName(QStringLiteral("mnuFile_New"));
    connect(fresh, &QAction::triggered, this, [this] { (void)FileNew(); });
    QAction* open = file->addAction(QStringLiteral("Abrir"));
    open->setObjectName(QStringLiteral("mnuFile_Open"));
    connect(open, &QAction::triggered, this, [this] { (void)FileOpen(QString()); });
    attachRecentFiles(file, nullptr);
    fileMenus_ << file;
    menuBar()->addMenu(file);
}

void EditorWindow::attachRecentFiles(QMenu* file, QAction* before) {
    const char* recent[] = {"-", "Recientes 1", "Recientes 2", "Recientes 3", "Recientes 4"};
    for (int i = 0; i < 5; ++i) {
        auto* a = new QAction(QString::fromLatin1(recent[i]), file);
        a->setObjectName(QStringLiteral("mnuRecentFile(%1)").arg(i));
        a->setSeparator(i == 0);
        a->setVisible(false);
        file->insertAction(before, a);
        if (i > 0) connect(a, &QAction::triggered, this, [this, i] { (void)OpenRecentFile(i - 1); });
    }
    connect(file, &QMenu::aboutToShow, this, [file] { showRecentFiles(file); });
    showRecentFiles(file);
}

void EditorWindow::showRecentFiles(QMenu* file) {
    const QStringList paths = RecentFiles::list();
    for (QAction* a : file->actions()) {
        const QString name = a->objectName();
        if (!name.startsWith(QLatin1String("mnuRecentFile("))) continue;
        const int i = name.mid(14, 1).toInt();
        a->setVisible(i == 0 ? !paths.isEmpty() : i <= paths.size());
        // The path as it is: an ampersand in it is no key to underline.
        if (i > 0 && i <= paths.size())
            a->setText(QStringLiteral("&%1 %2").arg(i).arg(
                QDir::toNativeSeparators(paths.at(i - 1)).replace(u'&', QStringLiteral("&&"))));
    }
}

DocumentWindow* EditorWindow::OpenRecentFile(int index) {
    const QStringList paths = RecentFiles::list();
    if (index < 0 || index >= paths.size()) return nullptr;
    const QString path = paths.at(index);
    if (!QFileInfo(path).isFile()) {
        // Moved or deleted since: said once, and the entry goes.
        RecentFiles::remove(path);
        host::MessageBoxes::show(
            QStringLiteral("El archivo %1 ya no existe. Se quita de la lista de archivos recientes.")
                .arg(path),
            host::vbExclamation, QStringLiteral("Editor QK"), this);
        return nullptr;
    }
    // A document already open comes to the front, with its changes, instead of a second copy of
    // the file that would not have them.
    const QFileInfo wanted(path);
    for (DocumentWindow* child : documents()) {
        if (child->filePath().isEmpty()) continue;
        const QFileInfo shown(child->filePath());
        if (shown == wanted || (!shown.canonicalFilePath().isEmpty() &&
                                shown.canonicalFilePath() == wanted.canonicalFilePath())) {
            bringToFront(child);
            RecentFiles::add(child->filePath());
            return child;
        }
    }
    return FileOpen(path);
}

QAction* EditorWindow::toolbarButton(const QString& key) const {
    for (QAction* a : toolbar_->actions())
        if (a->objectName() == key) return a;
    return nullptr;
}

// ---- document windows
// ------------------------------------------------------------------------------------------

DocumentWindow* EditorWindow::ActiveForm() const {
    QMdiSubWindow* sub = mdi_->activeSubWindow();
    if (!sub && !mdi_->subWindowList().isEmpty() && !isActiveWindow()) sub = mdi_->currentSubWindow();
    auto* child = sub ? qobject_cast<DocumentWindow*>(sub->widget()) : nullptr;
    if (child && child->isHidden()) return nullptr;
    if (!child && lastActive_ && !lastActive_->isHidden()) return lastActive_;
    return child;
}

QList<DocumentWindow*> EditorWindow::documents() const {
    QList<DocumentWindow*> list;
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (auto* child = qobject_cast<DocumentWindow*>(sub->widget()); child && !child->isHidden())
            list << child;
    return list;
}

void EditorWindow::bringToFront(DocumentWindow* child) {
    auto* sub = child ? qobject_cast<QMdiSubWindow*>(child->parentWidget()) : nullptr;
    if (!sub) return;
    if (sub->isMinimized()) sub->showNormal();
    mdi_->setActiveSubWindow(sub);
}

DocumentWindow* EditorWindow::addDocument() {
    auto* child = new DocumentWindow(this);
    QMdiSubWindow* sub = mdi_->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The document's own icon on its title bar and, maximised, at the menu bar's left: without
    // one the toolkit puts its own logo there.
    sub->setWindowIcon(documentIcon());
    // A document opens maximised, before the frame's area has a size: the first time it is
    // restored (by its restore button, or by the Window menu's arrangements) it takes the size of
    // a document window in that area, instead of the size it had before it was ever laid out.
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this, sub](Qt::WindowStates, Qt::WindowStates now) {
                if (sub->property("sized").toBool() || (now & (Qt::WindowMaximized | Qt::WindowMinimized)))
                    return;
                sub->setProperty("sized", true);
                const QSize room = mdi_->viewport()->size();
                sub->resize(sub->sizeHint().boundedTo(room).expandedTo(sub->minimumSizeHint()));
            });
    connect(child, &QObject::destroyed, this, [this] {
        if (!property("closing").toBool())
            QTimer::singleShot(0, this, [this] {
                showMenusOf(ActiveForm());
                UpdateToolbar();
            });
    });
    return child;
}

DocumentWindow* EditorWindow::FileNew() {
    DocumentWindow* child = addDocument();
    child->setFilePath(QString());
    child->parentWidget()->showMaximized();
    child->show();
    mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
    lastActive_ = child;
    UpdateToolbar();
    return child;
}

namespace {

const QString kDocumentFilter = QStringLiteral(
    "Editor MDI (*.txm);;Microsoft Word (*.docx);;Microsoft Word 97-2003 (*.doc);;Microsoft Word XML "
    "(*.xml);;"
    "Rich Text Format (*.rtf);;Hypertext Markup Language (*.htm *.html);;Text Documents (*.txt)");
const QString kExportFilter =
    QStringLiteral("Portable Document Format (*.pdf);;Cascading Style Sheet (*.css)");
const QString kInsertFilter = QStringLiteral("Text (*.txt);;RTF Format (*.rtf)");

// A save without the pictures another program cut from the file they are held in: what it leaves
// out no longer reads whole anywhere, and the document stays as it is; "Aceptar" is ready.
const host::Question kWithoutCutPictures{"Editor: guardar sin las imágenes que ya no se leen enteras",
                                         host::Question::OKCancel,
                                         host::vbOK,
                                         {},
                                         host::vbExclamation};

// The file a save dialog answered, in the type the user picked there. The dialog asked about
// replacing the name as typed: a name that took the type's extension is asked about again when a
// file of that name is already there. Empty when the user keeps the file.
QString pickedFile(const QString& typed, const QString& type, const QString& filter, const char* fallback,
                   QWidget* parent) {
    const QString path =
        pathForFileType(typed, typeForTypedName(typed, type, filter), QLatin1String(fallback));
    // A name no save may take is told by the save itself, without asking first whether to replace it.
    if (path == typed || !QFileInfo::exists(path) || !files::refusal(path, files::Kind::Document).isEmpty())
        return path;
    return host::FileDialogs::mayReplace(path, parent) ? path : QString();
}

// The file the pages of court files found sound are kept in between sessions: in the data folder,
// beside the database, where every workstation of the firm finds them; none without a database
// (for the run only).
QString pageVerdictsFile() {
    const QString settings = RecentFiles::settingsFile();
    return settings.isEmpty() ? QString()
                              : QFileInfo(settings).dir().filePath(QStringLiteral("paginas-revisadas.dat"));
}

// A document's bytes as the file holds them: a txm file's body follows its 30-byte header.
QByteArray documentBody(const QByteArray& file, int format) {
    return format == wordproc::WpFormatNative ? file.mid(kTxmHeaderSize) : file;
}

// An HTML page whose stylesheet goes to a file of its own gets that file beside it.
QString companionFiles(wordproc::WpTextControl* t, const QString& path) {
    if (formatOfPath(path) != wordproc::WpFormatHtml || t->saveStylesheetBeside(path)) return {};
    return t->lastError();
}

// Writes the file in the format its name selects, whole beside where it lands and renamed over
// that name (never half a document, and never on the firm's files, however the name was reached:
// files/FileWrites.h), as the control makes it: a PDF or a letter of scanned pages goes from the
// document to the file, its pictures never held twice. The control asks first about a file that
// could not be opened here again, or grown hundreds of times the one read (`declined` when the user
// chose not to write it). Returns what was written when it is text, read back for a look at what
// it kept, or the reason it could not be written.
QByteArray writeFile(wordproc::WpTextControl* t, const QString& path, QString* error, bool* declined) {
    const int format = formatOfPath(path);
    // Pages held in a file another program cut, emptied or wrote over since it was opened, or found
    // damaged, cannot be written whole: the user hears of them before anything is written, and the
    // save leaves them out. A PDF asks of its own, with every picture it cannot draw.
    if (format != wordproc::WpFormatText && format != wordproc::WpFormatCss &&
        format != wordproc::WpFormatPdf) {
        bool stopped = false;
        int cut = 0;
        {
            wordproc::WpExportProgress looking(t, QStringLiteral("Revisando las imágenes del documento..."));
            cut = wordproc::picturesASaveCannotWriteWhole(
                t->refs(), [&looking](int done, int total) { return looking.report(done, total); }, &stopped);
        }
        if (stopped) {
            *declined = true;
            return {};
        }
        if (cut > 0) {
            const QString question =
                cut == 1
                    ? QStringLiteral(
                          "Una imagen del documento ya no se puede leer entera del archivo del que "
                          "se abrió (otro programa lo cambió), y no se guardará en \"%1\". "
                          "¿Guardar el documento sin ella?")
                          .arg(QFileInfo(path).fileName())
                    : QStringLiteral("%1 imágenes del documento ya no se pueden leer enteras del archivo del "
                                     "que se abrieron (otro programa lo cambió), y no se guardarán en "
                                     "\"%2\". ¿Guardar el documento sin ellas?")
                          .arg(cut)
                          .arg(QFileInfo(path).fileName());
            if (kWithoutCutPictures.ask(question) != host::vbOK) {
                *declined = true;
                return {};
            }
        }
    }
    files::Writing file(path, files::Kind::Document);
    // A PDF is made again from the letter at will: a new one does not wait for the disk.
    if (format == wordproc::WpFormatPdf) file.makeRemakable();
    if (!file.open()) {
        *error = file.errorString();
        return {};
    }
    if (format == wordproc::WpFormatNative) {
        const QByteArray header = txmHeader(t->pageSetup());
        if (file.device()->write(header) != header.size()) {
            *error = file.device()->errorString();
            return {};
        }
    }
    if (!t->saveTo(file.device(), format, path)) {
        file.cancel();
        if (t->lastSaveCancelled())
            *declined = true;
        else
            *error = t->lastError();
        return {};
    }
    if (!file.commit()) {
        *error = file.errorString();
        return {};
    }
    if (format != wordproc::WpFormatText && format != wordproc::WpFormatHtml) return {};
    QFile written(path);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

// What a reader of a letter sees of it: its words, its headers and footers, tables, lists,
// pictures and the marks of its type (bold, italics, underline, centred or right-aligned lines).
struct Substance {
    QString words;
    int headerFooters = 0;
    int tables = 0, listItems = 0, pictures = 0;
    bool bold = false, italic = false, underline = false, aligned = false;
    bool operator==(const Substance&) const = default;
};

Substance substanceOf(const wordproc::WpTextControl& t) {
    Substance s;
    QTextDocument* doc = t.document();
    if (!doc) return s;
    s.words = doc->toPlainText();
    s.words.remove(QChar::ObjectReplacementCharacter);
    s.words = s.words.simplified();
    s.headerFooters = t.headerFooterParts();
    for (QTextFrame* frame : doc->rootFrame()->childFrames())
        if (qobject_cast<QTextTable*>(frame)) ++s.tables;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.textList()) ++s.listItems;
        const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (!b.text().trimmed().isEmpty() && (a & (Qt::AlignHCenter | Qt::AlignRight))) s.aligned = true;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) ++s.pictures;
            if (it.fragment().text().trimmed().isEmpty()) continue;
            s.bold = s.bold || f.fontWeight() > QFont::Normal;
            s.italic = s.italic || f.fontItalic();
            s.underline = s.underline || f.fontUnderline();
        }
    }
    return s;
}

// Whether a file of that format, opened again, holds what the window holds. The editor's own
// format, RTF and Word keep all a letter has; a PDF or a stylesheet cannot be opened again; plain
// text and a web page keep only some of it, so what they were given is read back and compared.
bool fileHoldsDocument(wordproc::WpTextControl* t, int format, const QByteArray& written) {
    if (!formatOpensAgain(format)) return false;
    if (format != wordproc::WpFormatText && format != wordproc::WpFormatHtml) return true;
    wordproc::WpTextControl reread;
    reread.hide();
    // A copy that does not read back is an unsaved letter, not a failure to tell the user.
    QObject::connect(&reread, &wordproc::WpTextControl::error,
                     [](int, const QString&, int, const QString&, const QString&, int, bool* cancelDisplay) {
                         if (cancelDisplay) *cancelDisplay = true;
                     });
    if (!reread.loadFromBytes(written, format)) return false;
    return substanceOf(reread) == substanceOf(*t);
}

} // namespace

DocumentWindow* EditorWindow::FileOpen(const QString& pathIn) {
    QString path = pathIn;
    if (path.isEmpty()) {
        path = host::FileDialogs::openFile(QStringLiteral("Abrir"), dialogFolder(ActiveForm()),
                                           kDocumentFilter, this);
        if (path.isEmpty()) return nullptr; // cancelled: nothing to say
    }
    path = unquotedPath(path);
    const int format = formatOfPath(path);
    // Whatever door the path came by (the dialog, a drop, the command line, the recent list): the
    // firm's database and what is no document are refused at once, before a window is made.
    if (const QString refused = wordproc::documentFileRefusal(path, format); !refused.isEmpty()) {
        host::MessageBoxes::show(refused, host::vbOKOnly | host::vbExclamation, QString(), this);
        return nullptr;
    }
    // An open that comes to nothing leaves in front the letter that was there.
    DocumentWindow* const front = ActiveForm();
    const auto giveUp = [&](DocumentWindow* child) {
        child->DirtyFlag = false;
        child->parentWidget()->close();
        if (front && documents().contains(front)) bringToFront(front);
    };
    DocumentWindow* child = addDocument();
    child->WpTextControl1()->setExportSetting(37, true);
    child->QuietControlErrors = true;
    bool ok = false;
    QString error;
    if (format == wordproc::WpFormatDocx) {
        // Read from the file in place: a scanned court file is held once, as its pictures.
        ok = child->WpTextControl1()->load(path, 0, format);
        if (!ok) error = child->WpTextControl1()->lastError();
    } else if (const host::OutsideRead file = wordproc::readDocumentFile(path, format); !file.ok()) {
        error = file.refusal;
    } else {
        ok = child->WpTextControl1()->loadFromBytes(documentBody(file.bytes, format), format);
        if (!ok) error = child->WpTextControl1()->lastError();
    }
    child->QuietControlErrors = false;
    if (!ok && child->WpTextControl1()->lastOpenCancelled()) {
        // The user's own "Cancelar" on the open's progress: nothing to say.
        giveUp(child);
        return nullptr;
    }
    if (!ok) {
        host::MessageBoxes::show(QStringLiteral("No se pudo abrir %1: %2").arg(path, error), host::vbOKOnly,
                                 QString(), this);
        giveUp(child);
        return nullptr;
    }
    child->DirtyFlag = false;
    child->setFilePath(QFileInfo(path).absoluteFilePath());
    RecentFiles::add(QFileInfo(path).absoluteFilePath());
    child->parentWidget()->showMaximized();
    child->show();
    mdi_->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(child->parentWidget()));
    lastActive_ = child;
    UpdateToolbar();
    // A scanned court file's pages are judged while the user reads it, so that its print or export
    // need not decode every page first; what is found sound is kept beside the firm's files, so that
    // a file judged once is not judged again.
    wordproc::keepPageVerdictsIn(pageVerdictsFile());
    child->WpTextControl1()->judgeHeldPagesWhileIdle();
    // What the editor does not keep is told now, before a save can write the file without it.
    if (const QString notice = child->WpTextControl1()->openNotice(); !notice.isEmpty())
        host::MessageBoxes::show(notice, host::vbOKOnly | host::vbExclamation, QString(), this);
    return child;
}

QString EditorWindow::AskSaveAsPath(DocumentWindow* child) {
    QString chosenType;
    const QString path = host::FileDialogs::saveFile(QStringLiteral("Guardar como"), dialogFolder(child),
                                                     kDocumentFilter, this, &chosenType);
    return pickedFile(path, chosenType, kDocumentFilter, "txm", this);
}

QString EditorWindow::dialogFolder(const DocumentWindow* child) {
    QString dataFolder = QDir::homePath();
    if (data::DataEnvironment::hasCurrent()) {
        const QString db = data::DataEnvironment::current().Connection1().path();
        if (!db.isEmpty()) dataFolder = QFileInfo(db).absolutePath();
    }
    const QString file = child ? child->filePath() : QString();
    const QString folder = letterFolder(file, dataFolder, child ? child->letterClient() : 0);
    if (QFileInfo(folder).isDir() || data::privatefiles::makeFolder(folder).ok()) return folder;
    // A folder that cannot be made: the firm's documents, else the user's own folder.
    const QString documents = letterFolder(QString(), dataFolder, 0);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString EditorWindow::AskExportPath() {
    QString chosenType;
    const QString path = host::FileDialogs::saveFile(QStringLiteral("Exportar"), dialogFolder(ActiveForm()),
                                                     kExportFilter, this, &chosenType);
    return pickedFile(path, chosenType, kExportFilter, "pdf", this);
}

bool EditorWindow::SaveDocument(DocumentWindow* child, const QString& path) {
    if (!child) return false;
    // The control's own box would tell the failure a second time.
    const QScopedValueRollback quiet(child->QuietControlErrors, true);
    QString error;
    bool declined = false;
    const QByteArray bytes = writeFile(child->WpTextControl1(), path, &error, &declined);
    if (declined) return false;
    if (error.isEmpty()) error = companionFiles(child->WpTextControl1(), path);
    // "Cancelar" on the progress of a long PDF: nothing was written, as the user asked.
    if (child->WpTextControl1()->lastSaveCancelled()) return false;
    if (!error.isEmpty()) {
        host::MessageBoxes::show(QStringLiteral("No se pudo guardar %1: %2").arg(path, error), host::vbOKOnly,
                                 QString(), this);
        return false;
    }
    // A PDF or a stylesheet cannot be opened again: the editable text is not in it, so changes
    // still count as unsaved and closing asks for an editable format (nor is it offered among the
    // recent documents). Plain text or a web page that lost part of the letter (its header, a
    // table, a picture) leave the changes unsaved too. The window takes the file's name all the
    // same, and a later Save writes that file again.
    const bool editable = formatOpensAgain(formatOfPath(path));
    if (fileHoldsDocument(child->WpTextControl1(), formatOfPath(path), bytes)) child->DirtyFlag = false;
    child->setFilePath(QFileInfo(path).absoluteFilePath());
    if (editable) RecentFiles::add(QFileInfo(path).absoluteFilePath());
    UpdateToolbar();
    return true;
}

bool EditorWindow::ExportDocument(const QString& path) {
    DocumentWindow* child = ActiveForm();
    if (!child) return false;
    const QScopedValueRollback quiet(child->QuietControlErrors, true);
    QString error;
    bool declined = false;
    const QByteArray bytes = writeFile(child->WpTextControl1(), path, &error, &declined);
    if (declined) return false;
    if (error.isEmpty()) error = companionFiles(child->WpTextControl1(), path);
    if (child->WpTextControl1()->lastSaveCancelled()) return false;
    if (!error.isEmpty()) {
        host::MessageBoxes::show(QStringLiteral("No se pudo exportar %1: %2").arg(path, error),
                                 host::vbOKOnly, QString(), this);
        return false;
    }
    return true;
}

void EditorWindow::FileExport() {
    if (!ActiveForm()) return;
    const QString path = AskExportPath();
    if (!path.isEmpty()) (void)ExportDocument(path);
}

void EditorWindow::InsertTextFile() {
    DocumentWindow* child = ActiveForm();
    if (!child) return;
    const QString path = host::FileDialogs::openFile(QStringLiteral("Insertar texto"), dialogFolder(child),
                                                     kInsertFilter, this);
    if (path.isEmpty()) return;
    const int named = formatOfPath(path);
    const int format = named == wordproc::WpFormatRtf ? wordproc::WpFormatRtf : wordproc::WpFormatText;
    // A file is inserted as text, but what its name says it is must hold first: a "Word document"
    // that is none is told as such, not poured into the letter as text.
    QString error = named != format ? wordproc::documentFileRefusal(path, named) : QString();
    if (error.isEmpty()) {
        if (const host::OutsideRead file = wordproc::readDocumentFile(path, format); !file.ok()) {
            error = file.refusal;
        } else {
            child->QuietControlErrors = true;
            if (!child->WpTextControl1()->loadFromBytes(file.bytes, format, true))
                error = child->WpTextControl1()->lastError();
            child->QuietControlErrors = false;
        }
    }
    if (!error.isEmpty())
        host::MessageBoxes::show(QStringLiteral("No se pudo insertar %1: %2").arg(path, error),
                                 host::vbOKOnly, QString(), this);
    else if (const QString notice = child->WpTextControl1()->openNotice(); !notice.isEmpty())
        host::MessageBoxes::show(notice, host::vbOKOnly | host::vbExclamation, QString(), this);
}

void EditorWindow::FileSave() {
    DocumentWindow* child = ActiveForm();
    if (!child) return;
    const QString path = child->filePath().isEmpty() ? AskSaveAsPath(child) : child->filePath();
    if (!path.isEmpty()) (void)SaveDocument(child, path);
}

void EditorWindow::FileSaveAs() {
    DocumentWindow* child = ActiveForm();
    if (!child) return;
    const QString path = AskSaveAsPath(child);
    if (!path.isEmpty()) (void)SaveDocument(child, path);
}

QVariant EditorWindow::activeText() const {
    DocumentWindow* child = ActiveForm();
    if (!child) return {};
    return child->WpTextControl1()->text();
}

void EditorWindow::childActivated(QMdiSubWindow* window) {
    auto* child = window ? qobject_cast<DocumentWindow*>(window->widget()) : nullptr;
    if (child) lastActive_ = child;
    // The shared bars serve the document in front: the status bar tells the caret's place in the
    // letter the user is in, and the formatting bar shows and changes that letter, never the one
    // loaded last.
    if (child && child->WpTextControl1()) {
        child->WpTextControl1()->setStatusBarWindow(statusBar_);
        child->WpTextControl1()->setButtonBarWindow(buttonBar_);
    }
    showMenusOf(child);
    // The first document is activated while the frame is still being made: its activation, which
    // may load the writing the opener asked for and name the window after it, runs once the frame
    // is on screen (showEvent), where the frame's title follows the document's.
    if (child && isVisible()) child->activated();
}

void EditorWindow::showMenusOf(DocumentWindow* child) {
    menuBar()->clear();
    const QList<QMenu*>& menus = child ? child->menus() : fileMenus_;
    for (QMenu* m : menus)
        menuBar()->addMenu(m);
}

wordproc::WpTextControl* EditorWindow::activeControl() const {
    DocumentWindow* child = ActiveForm();
    return child ? child->WpTextControl1() : nullptr;
}

// ---- toolbar and command module
// -----------------------------------------------------------------------------------

bool EditorWindow::IsChildVisible() const {
    DocumentWindow* child = ActiveForm();
    return child && child->isVisible();
}

void EditorWindow::followBars() {
    // The formatting bar and the status bar serve the document in front (childActivated). Once
    // the window they serve has closed they serve the active document, or with none open they are
    // emptied: they never go on showing the page and line of a closed document.
    auto closed = [](wordproc::WpTextControl* t) {
        if (!t) return true;
        for (QWidget* w = t->parentWidget(); w; w = w->parentWidget())
            if (auto* child = qobject_cast<DocumentWindow*>(w)) return child->isHidden();
        return false;
    };
    if (!closed(statusBar_->control()) && !closed(buttonBar_->control())) return;
    wordproc::WpTextControl* active = IsChildVisible() ? activeControl() : nullptr;
    if (closed(statusBar_->control())) {
        if (active)
            active->setStatusBarWindow(statusBar_);
        else
            statusBar_->setControl(nullptr);
    }
    if (closed(buttonBar_->control())) {
        if (active)
            active->setButtonBarWindow(buttonBar_);
        else
            buttonBar_->setControl(nullptr);
    }
}

void EditorWindow::UpdateToolbar() {
    followBars();
    const bool visible = IsChildVisible();
    wordproc::WpTextControl* t = visible ? activeControl() : nullptr;
    auto set = [this](const char* key, bool on) {
        if (QAction* a = toolbarButton(QString::fromLatin1(key))) a->setEnabled(on);
    };
    for (const char* key : {"Save", "Delete", "Print", "PrintPreview", "Find"})
        set(key, visible);
    set("Cut", t && t->canCopy());
    set("Copy", t && t->canCopy());
    set("Paste", t && t->canPaste());
    set("Undo", t && t->canUndo());
    set("Redo", t && t->canRedo());
}

void EditorWindow::toolbarCommand(const QString& key) {
    wordproc::WpTextControl* t = activeControl();
    DocumentWindow* child = ActiveForm();
    if (key == QLatin1String("New")) {
        (void)FileNew();
    } else if (key == QLatin1String("Open")) {
        (void)FileOpen(QString());
    } else if (key == QLatin1String("Save")) {
        FileSave();
    } else if (key == QLatin1String("Print")) {
        if (t)
            (void)app::Modules::run(QStringLiteral("editor.print"),
                                    {QVariant::fromValue(static_cast<QObject*>(t))}, this);
    } else if (key == QLatin1String("PrintPreview")) {
        if (t)
            (void)app::Modules::run(QStringLiteral("editor.printPreview"),
                                    {QVariant::fromValue(static_cast<QObject*>(t))}, this);
    } else if (key == QLatin1String("Cut")) {
        EditCut();
    } else if (key == QLatin1String("Copy")) {
        EditCopy();
    } else if (key == QLatin1String("Paste")) {
        EditPaste();
    } else if (key == QLatin1String("Delete")) {
        EditDelete();
    } else if (key == QLatin1String("Undo")) {
        if (t) t->undo();
    } else if (key == QLatin1String("Redo")) {
        if (t) t->redo();
    } else if (key == QLatin1String("Find")) {
        EditFindReplace(1);
    } else if (key == QLatin1String("HeaderProperties")) {
        if (t)
            (void)app::Modules::run(QStringLiteral("editor.headerPropertiesDialog"),
                                    {QVariant::fromValue(static_cast<QObject*>(t))}, this);
    } else if (child) {
        const HeaderFooterMove move = headerFooterMove(key, child->HeaderFooterActive);
        child->HeaderFooterActive = move.active;
        // The control reports the slot it put into editing (headerFooterEntered), which enables
        // the buttons; the "Go to" moves leave the stored value to that report.
        if (move.activate) (void)child->WpTextControl1()->headerFooterActivate(*move.activate);
    }
    UpdateToolbar();
}

void EditorWindow::tabClicked(const QString& id) {
    if (id == QLatin1String("1")) {
        buttonBar_->show();
        toolbar_->show();
    } else if (id == QLatin1String("2")) {
        buttonBar_->hide();
        toolbar_->hide();
    }
}

void EditorWindow::EditCut() {
    if (auto* t = activeControl()) t->clip(wordproc::WpClipCut);
}

void EditorWindow::EditCopy() {
    if (auto* t = activeControl()) t->clip(wordproc::WpClipCopy);
}

void EditorWindow::EditPaste() {
    if (auto* t = activeControl()) t->clip(wordproc::WpClipPaste);
}

void EditorWindow::EditDelete() {
    if (auto* t = activeControl()) t->clip(wordproc::WpClipDelete);
}

void EditorWindow::EditFindReplace(int mode) {
    if (auto* t = activeControl()) t->findReplace(mode);
}

void EditorWindow::EditSelectAll() {
    auto* t = activeControl();
    if (!t) return;
    const int pointer = t->mousePointer();
    t->setMousePointer(11);
    t->setSelStart(0);
    t->setSelLength(-1);
    t->setMousePointer(pointer);
}

void EditorWindow::ChooseTextColor(int which) {
    auto* t = activeControl();
    if (!t) return;
    const qint64 current = which == 1 ? t->foreColor() : t->textBkColor();
    const QColor preset = current == -1 ? QColor(Qt::black) : host::toQColor(host::OleColor(current));
    QColor chosen;
    if (scriptedColour()) {
        chosen = *scriptedColour();
    } else {
        chosen = QColorDialog::getColor(preset, this, QStringLiteral("Color"));
    }
    // Cancel changes nothing (an invalid answer), whatever the starting colour.
    if (!chosen.isValid()) return;
    const qint64 ole = qint64(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
    if (ole == current) return;
    if (which == 1)
        t->setForeColor(ole);
    else
        t->setTextBkColor(ole);
}

void EditorWindow::ToggleButtonBar() {
    buttonBar_->setVisible(buttonBar_->isHidden());
}

void EditorWindow::ToggleStatusBar() {
    statusBar_->setVisible(statusBar_->isHidden());
}

void EditorWindow::ToggleToolbar() {
    toolbar_->setVisible(toolbar_->isHidden());
}

void EditorWindow::ToggleRuler(DocumentWindow* child) {
    if (!child || !child->WpRuler1()) return;
    child->WpRuler1()->setVisible(child->WpRuler1()->isHidden());
    LayoutChild(child);
}

void EditorWindow::ToggleVerticalRuler(DocumentWindow* child) {
    if (!child || !child->WpRuler2()) return;
    child->WpRuler2()->setVisible(child->WpRuler2()->isHidden());
    LayoutChild(child);
}

void EditorWindow::LayoutChild(DocumentWindow* child) {
    if (!child) return;
    auto* t = child->WpTextControl1();
    auto* top = child->WpRuler1();
    auto* left = child->WpRuler2();
    if (!t) return;
    const bool minimised =
        child->isMinimized() || (child->parentWidget() && child->parentWidget()->isMinimized());
    const int w = child->width(), h = child->height();
    QRect g = t->geometry();
    const int leftWidth = left ? left->width() : 0;
    const int topHeight = top ? top->height() : 0;
    if (w - leftWidth > 0 && !minimised) {
        g.setLeft(0);
        g.setWidth(w);
        if (left && !left->isHidden()) {
            g.setLeft(leftWidth);
            g.setWidth(w - leftWidth);
        }
    }
    if (h - topHeight > 0 && !minimised) {
        // One twip below the top when there is no ruler: the nearest pixel is 0.
        g.setTop(0);
        g.setHeight(h);
        if (top && !top->isHidden()) {
            g.setTop(topHeight);
            g.setHeight(h - topHeight);
        }
    }
    t->setGeometry(g);
    if (top) top->setGeometry(0, 0, w, top->height());
    if (left) left->setGeometry(0, topHeight, left->width(), std::max(0, h - topHeight));
}

void EditorWindow::InsertImage(DocumentWindow* child) {
    if (!child) return;
    wordproc::WpTextControl* t = child->WpTextControl1();
    // The control says which pictures it takes.
    const QString path = host::FileDialogs::openFile(QStringLiteral("Insertar imagen"), dialogFolder(child),
                                                     t->imageFilters(), this);
    if (path.isEmpty()) return; // cancelled
    if (t->imageInsert(path, -1, 1, 0, 0, 100, 100, 3, 100, 100, 100, 100)) return;
    host::MessageBoxes::show(QStringLiteral("No se puede agregar la imagen: ") + path +
                                 QStringLiteral(". Error ") + t->lastError() + QStringLiteral("."),
                             host::vbOKOnly, QString(), this);
}

// ---- ribbon commands
// ----------------------------------------------------------------------------------------------

void EditorWindow::ribbonCommand(const QString& id) {
    auto& env = data::DataEnvironment::current();
    auto& ctx = app::context();
    DocumentWindow* child = ActiveForm();
    auto panel = [child](const char* name) -> QWidget* {
        return child ? child->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    auto showOnly = [&](const char* name) {
        for (const char* other : {"Frame2", "xpFrame1", "Frame1"})
            if (QWidget* p = panel(other)) p->setVisible(qstrcmp(other, name) == 0);
        if (QWidget* p = panel(name)) p->raise();
    };
    auto setLabel = [&](const char* name, const QString& text) {
        if (child)
            if (auto* label = child->findChild<QLabel*>(QString::fromLatin1(name))) label->setText(text);
    };
    auto grid = [&](const char* name) -> widgets::DataGrid* {
        return child ? child->findChild<widgets::DataGrid*>(QString::fromLatin1(name)) : nullptr;
    };

    if (const auto list = templateList(id)) {
        setLabel("Label7", list->heading);
        showOnly("xpFrame1");
        if (list->placed && child) child->placePanel(panel("xpFrame1"), 4);
        reopenTemplates(
            QStringLiteral("select * from plantilla where tipoescrito = ? order by fechacreacion"),
            {list->type});
        DocumentWindow::bindTemplateGrid(grid("DataGrid3"));
        return;
    }
    if (id == QLatin1String("1") || id == QLatin1String("8")) {
        const bool save = id == QLatin1String("1");
        if (ctx.ContextoCliente == 0) {
            host::MessageBoxes::show(
                save ? QStringLiteral(
                           "Para guardar un escrito en la cuenta cliente deberá acceder al editor por el "
                           "modulo "
                           "clientes. Si desea Guardar el escrito como una plantilla diríjase a la solapa "
                           "plantillas")
                     : QStringLiteral(
                           "Para Ver los escritos de la cuenta de un cliente deberá acceder al editor por el "
                           "modulo clientes."),
                host::vbCritical, QStringLiteral("Informe del sistema"), this);
            return;
        }
        ctx.ModoGrillaEscritos = save ? 1 : 0;
        if (save) reopenTemplates(QStringLiteral("select * from plantilla  order by tipoescrito,nombre"), {});
        for (const char* name : {"XPButton3", "XPButton1"})
            if (QWidget* b = panel(name)) b->setVisible(save);
        if (auto* frame2 = qobject_cast<widgets::XpFrame*>(panel("Frame2")))
            frame2->setCaption(save ? QStringLiteral("Guardar como ...")
                                    : QStringLiteral("Escritos realizados a este expediente"));
        showOnly("Frame2");
        if (child) child->placePanel(panel("Frame2"), 4);
        setLabel("Label2", QStringLiteral("Expediente: ") + ctx.NumExpedienteActual);
        setLabel("Label3", QStringLiteral("Autos: ") + ctx.AutosActual);
        DocumentWindow::bindWritingsGrid(grid("DataGrid1"));
        return;
    }
    if (id == QLatin1String("7")) {
        ctx.MailDesdeEditor = 1;
        // The mailings menu of the listings module ("inser", argument: the global position).
        const QPoint at = ribbon_->mapToGlobal(QPoint(9500 / 15, 1500 / 15));
        (void)app::Modules::run(QStringLiteral("inser"), {at}, this);
        return;
    }
    if (id == QLatin1String("9")) {
        auto& firm = env.rsdatosgim();
        (void)data::ReopenRecordset(firm);
        if (QWidget* p = panel("xpFrame2")) {
            p->show();
            p->raise();
            if (child) child->placePanel(p, 6);
        }
        auto box = [&](const char* name, const QVariant& value) {
            if (!child || value.isNull()) return; // a field that cannot be read leaves the box
            if (auto* b = child->findChild<qkxp::XPText*>(QString::fromLatin1(name))) {
                b->setText(value.toString());
                // A text longer than its box shows from its start ("Buenos Aires", not "uenos Aires").
                if (QLineEdit* edit = b->innerEdit()) edit->setCursorPosition(0);
            }
        };
        firm.moveFirst();
        box("XPText2", firm.value(QStringLiteral("nombginmasio")));
        box("XPText4", firm.value(QStringLiteral("Direccion")));
        box("XPText7", firm.value(QStringLiteral("cp")));
        box("XPText8", firm.value(QStringLiteral("localidad")));
        box("XPText9", firm.value(QStringLiteral("provincia")));
        auto& clients = env.rsCommand1();
        if (!clients.isOpen()) {
            for (const char* name : {"XPText3", "XPText5", "XPText10", "XPText11", "XPText12"})
                box(name, QString());
            return;
        }
        if (clients.currentRow() >= 0)
            box("XPText3", clients.value(QStringLiteral("apellido")).toString() + QLatin1Char(' ') +
                               clients.value(QStringLiteral("nombre")).toString());
        box("XPText5", clients.value(QStringLiteral("Dir")));
        box("XPText10", clients.value(QStringLiteral("cp")));
        box("XPText11", clients.value(QStringLiteral("localidad")));
        box("XPText12", clients.value(QStringLiteral("prov")));
        return;
    }
    if (id == QLatin1String("10")) {
        showOnly("Frame1");
        if (child) child->placePanel(panel("Frame1"), 4);
        reopenTemplates();
        DocumentWindow::bindTemplateGrid(grid("DataGrid2"));
    }
}

void EditorWindow::focusNextPart(bool next) {
    DocumentWindow* child = ActiveForm();
    QList<QWidget*> parts;
    if (child && child->WpTextControl1()) parts << child->WpTextControl1();

    parts << ribbon_;
    QWidget* focused = focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (parts[i] == focused || parts[i]->isAncestorOf(focused)) at = i;
    const qsizetype count = parts.size();
    const QWidget* part = parts[at < 0 ? 0 : ((at + (next ? 1 : -1)) % count + count) % count];
    if (child && child->shownPanels().contains(part))
        child->focusPanel(const_cast<QWidget*>(part));
    else
        const_cast<QWidget*>(part)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

// ---- the frame's own events
// ----------------------------------------------------------------------------------------

void EditorWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The opener may ask for a writing right after showing the frame: the active document looks
    // once its code has run.
    QTimer::singleShot(0, this, [this] {
        if (DocumentWindow* child = ActiveForm()) child->activated();
    });
}

void EditorWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        if (DocumentWindow* child = ActiveForm()) child->activated();
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    if (askingToClose_) {
        event->ignore();
        return;
    }
    const QScopedValueRollback<bool> asking(askingToClose_, true);
    setProperty("closing", true);
    // Every changed document is asked about before any closes: a "Cancelar" on one (or a save that
    // did not happen) keeps them all open as they were, those already answered included.
    const QList<QMdiSubWindow*> subs = mdi_->subWindowList();
    QList<QPointer<DocumentWindow>> answered;
    bool closing = true;
    for (QMdiSubWindow* sub : subs) {
        auto* child = qobject_cast<DocumentWindow*>(sub->widget());
        if (!child || child->isHidden()) continue;
        if (!child->queryUnload()) {
            closing = false;
            break;
        }
        child->setCloseAnswered(true);
        answered << child;
    }
    for (QMdiSubWindow* sub : subs)
        if (closing && !sub->close()) closing = false;
    if (!closing) {
        for (const QPointer<DocumentWindow>& child : answered)
            if (child) child->setCloseAnswered(false);
        setProperty("closing", false);
        event->ignore();
        UpdateToolbar();
        return;
    }
    event->accept();
    // The case folder comes back when the editor worked for a client's case.
    if (app::context().ContextoCliente != 0)
        if (QWidget* folder = app::Modules::openWindow(QStringLiteral("Form5"))) folder->show();
}

void EditorWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void EditorWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return; // nothing but files opens
    event->acceptProposedAction();
    (void)FileOpen(urls.first().toLocalFile());
}

} // namespace editor
