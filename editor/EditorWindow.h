#pragma once
// frmMDIParent, the editor frame ("Editor"): the ribbon with the formatting bar and the editing
// toolbar, the document windows in a multiple-document area, the status bar, and the frame's own
// "&Archivo" menu, which the active document window's menus replace. Closing it shows the case
// folder again when the editor worked for a client's case, else the window that opened it.

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace uicontrols {
class RibbonBar;
}
namespace wordproc {
class WpButtonBar;
class WpStatusBar;
class WpTextControl;
} // namespace wordproc

namespace editor {

class DocumentWindow;

class EditorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit EditorWindow(QWidget* parent = nullptr);
    ~EditorWindow() override;

    // The text after the program's name on its command line (a document to open), the same for
    // every opening of the frame. Empty: a new document.
    static void setCommandLine(const QString& text);
    [[nodiscard]] static QString commandLine();

    // The frame's own caption (the title bar adds the maximised document's name to it).
    [[nodiscard]] static QString caption() { return QStringLiteral("Editor"); }
    // Reopens the templates with a query and its values, remembered for the reopen that gives no
    // new query (the store panel's list keeps the list last shown).
    static void reopenTemplates(const QString& sql, const QVariantList& values);
    static void reopenTemplates();

    [[nodiscard]] uicontrols::RibbonBar* RibbonBar1() const { return ribbon_; }
    [[nodiscard]] wordproc::WpButtonBar* WpButtonBar1() const { return buttonBar_; }
    [[nodiscard]] wordproc::WpStatusBar* WpStatusBar1() const { return statusBar_; }
    [[nodiscard]] QToolBar* Toolbar1() const { return toolbar_; }
    [[nodiscard]] QMdiArea* mdiArea() const { return mdi_; }
    // The toolbar button of that key ("Save", "GoToDefault" ...), nullptr when unknown.
    [[nodiscard]] QAction* toolbarButton(const QString& key) const;

    // The active document window, nullptr when none is open.
    [[nodiscard]] DocumentWindow* ActiveForm() const;
    [[nodiscard]] QList<DocumentWindow*> documents() const;
    // An open document brought to the front, restored first when it was minimised.
    void bringToFront(DocumentWindow* child);

    // ---- commands ----------------------------------------------------------------------------------
    DocumentWindow* FileNew();
    // Opens a file in a new document window; an empty path asks with the open dialog. A file that
    // cannot be read is reported and its window closed again (nullptr).
    DocumentWindow* FileOpen(const QString& path);
    // Saves the window's document to the path in the format its extension names; on success the
    // changed flag is cleared and the caption becomes the path in capital letters. The file is
    // written in full or not at all; a failure is reported and false returned.
    bool SaveDocument(DocumentWindow* child, const QString& path);
    // The Save As dialog: the path chosen, empty when cancelled.
    [[nodiscard]] QString AskSaveAsPath(DocumentWindow* child);
    void FileSave();
    void FileSaveAs();
    // Export: a copy of the active document in the format its name selects (PDF, CSS ...); the
    // window keeps its caption and changed flag.
    [[nodiscard]] QString AskExportPath();
    bool ExportDocument(const QString& path);
    void FileExport();
    // A text or RTF file inserted at the selection of the active document.
    void InsertTextFile();
    // Recent files: the entries "mnuRecentFile(0)" (a separator) to "(4)" put into a file menu
    // before `before` (at its end for nullptr), showing the recent documents each time it opens.
    void attachRecentFiles(QMenu* file, QAction* before);
    static void showRecentFiles(QMenu* file);
    // Opens recent document `index` (from 0); one that no longer exists is said and dropped.
    DocumentWindow* OpenRecentFile(int index);
    void UpdateToolbar();
    [[nodiscard]] bool IsChildVisible() const;
    void ribbonCommand(const QString& id);
    void toolbarCommand(const QString& key);
    void tabClicked(const QString& id);
    // F6 (Shift+F6 backwards): the keys go round the editor's parts, the active document's text,
    // the panels shown over it and the ribbon; Escape on the ribbon gives them back to the text.
    void focusNextPart(bool next);
    // The active document's plain text, invalid when no document is open.
    [[nodiscard]] QVariant activeText() const;

    // Command module: clipboard, find, select all, colours, bars and rulers, layout.
    void EditCut();
    void EditCopy();
    void EditPaste();
    void EditDelete();
    void EditFindReplace(int mode);
    void EditSelectAll();
    void ChooseTextColor(int which);
    void ToggleButtonBar();
    void ToggleStatusBar();
    void ToggleToolbar();
    void ToggleRuler(DocumentWindow* child);
    void ToggleVerticalRuler(DocumentWindow* child);
    static void LayoutChild(DocumentWindow* child);
    // Inserts a picture file at the caret of the window's document (the open dialog asks which).
    void InsertImage(DocumentWindow* child);

    // The colour dialog's answer, for tests (nullopt: show the dialog).
    static void scriptColour(std::optional<QColor> colour);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildRibbon();
    void buildToolbar();
    void buildFileMenu();
    void childActivated(QMdiSubWindow* window);
    void showMenusOf(DocumentWindow* child);
    void followBars();
    DocumentWindow* addDocument();
    [[nodiscard]] wordproc::WpTextControl* activeControl() const;
    // The folder the file dialogs open in for that document (see letterFolder()), made when the
    // client's folder is not there yet.
    [[nodiscard]] static QString dialogFolder(const DocumentWindow* child);

    uicontrols::RibbonBar* ribbon_ = nullptr;
    wordproc::WpButtonBar* buttonBar_ = nullptr;
    wordproc::WpStatusBar* statusBar_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QMdiArea* mdi_ = nullptr;
    QList<QMenu*> fileMenus_;
    QPointer<DocumentWindow> lastActive_;
    qint16 themeNumber_ = 0;
    bool askingToClose_ = false; // the close is asking about the documents
};

} // namespace editor
