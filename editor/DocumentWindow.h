#pragma once
// frmMDIChild, the editor's document window: one open document in the word-processing control
// with its two rulers, the law-firm panels that store the document as a writing of the current
// case or as a template and fill the carta documento, and the menus the frame shows while this
// window is the active one. It asks before a changed document is closed.

#include "EditorRules.h"
#include "data/Recordset.h"
#include "forms/DesignedWindow.h"
#include "forms/FilledBoxes.h"

#include <QList>
#include <QMap>
#include <QPointer>

class QAction;
class QComboBox;
class QMenu;
class QPlainTextEdit;

namespace widgets {
class DataGrid;
}
namespace wordproc {
class WpTextControl;
class WpRuler;
} // namespace wordproc

namespace editor {

class EditorWindow;

class DocumentWindow : public app::DesignedWindow {
    Q_OBJECT
public:
    explicit DocumentWindow(EditorWindow* frame, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    // The user changed the document since it was last saved to a file or since a stored writing or
    // template replaced it (storing it in the database does not clear it).
    bool DirtyFlag = false;
    // The header or footer being edited: 0 none, 1 header, 2 first-page header, 4 footer,
    // 8 first-page footer.
    qint16 HeaderFooterActive = 0;
    // While set, the control's errors are not shown: the caller reports the failure itself (a file
    // that cannot be opened gives one message, the frame's, not two).
    bool QuietControlErrors = false;

    [[nodiscard]] wordproc::WpTextControl* WpTextControl1() const { return text_; }
    [[nodiscard]] wordproc::WpRuler* WpRuler1() const { return ruler_; }
    [[nodiscard]] wordproc::WpRuler* WpRuler2() const { return vruler_; }
    [[nodiscard]] EditorWindow* frame() const { return frame_; }

    // The file the document came from or was last saved to; empty for "Sin Titulo". The caption
    // shows it in capital letters, but the file is always this path.
    [[nodiscard]] const QString& filePath() const { return filePath_; }
    void setFilePath(const QString& path);
    // The client the letter belongs to: the one of the stored writing it shows, else the client the
    // editor was opened for; 0 for none.
    [[nodiscard]] qint64 letterClient() const;

    // ---- stored writings and templates -----------------------------------------------------------
    void GetRecord();  // the current template into the document
    void PutRecord();  // the document into the current template's detalle
    void getrecord2(); // the current writing into the document
    void PutRecord2(); // the document into the current writing's detalle
    void SaveEscrito();
    void SaveTemplate();
    void PrintCartaDocumento();
    void templateTypePicked(const QString& type); // Click of Combo2

    // ---- the window's handlers -------------------------------------------------------------------
    // Activate: the toolbar follows this document; a writing asked for by the opener is loaded.
    void activated();
    // The close question; true when the window may close.
    [[nodiscard]] bool queryUnload();
    // The question already answered for a close that follows (the frame asks every document
    // before it closes any): the window then closes without asking again.
    void setCloseAnswered(bool answered) { closeAnswered_ = answered; }
    void headerFooterEntered(int kind);
    void headerFooterLeft();
    // The popup for a context-menu request (text, or object for a selected object).
    [[nodiscard]] QMenu* popupFor() const;

    // ---- menus ------------------------------------------------------------------------------------
    // The top menus in their order (the two popups not among them).
    [[nodiscard]] const QList<QMenu*>& menus() const { return menus_; }
    // A menu item or menu by its design name ("mnuEdit_Undo", "mnuView"); nullptr when unknown.
    [[nodiscard]] QAction* item(const QString& name) const { return items_.value(name); }
    [[nodiscard]] QMenu* menu(const QString& name) const { return menusByName_.value(name); }
    // Runs a menu's opening rule (the menus run it as they open).
    void openingRule(const QString& menuName);

    // Panels' controls the frame's commands fill.
    [[nodiscard]] QComboBox* Combo1() const { return combo1_; }
    [[nodiscard]] QComboBox* Combo2() const { return combo2_; }
    [[nodiscard]] QPlainTextEdit* Text3() const { return text3_; }
    // Puts a panel at a fraction of the text area's height (4: a quarter, 6: a sixth).
    void placePanel(QWidget* panel, int divisor);
    // The panels over the text that are shown, in the order F6 visits them.
    [[nodiscard]] QList<QWidget*> shownPanels() const;
    // Gives the keys to a panel shown over the text: its first box or list.
    void focusPanel(QWidget* panel);
    // Binds a grid to a recordset with the template or writings column layout.
    static void bindTemplateGrid(widgets::DataGrid* grid, bool captionLastColumn = true);
    static void bindWritingsGrid(widgets::DataGrid* grid);

    // What the template browser leaves: nothing when the current row is not a template.
    void browserMove(int how); // 0 first, 1 previous, 2 next, 3 last

    // Whether the document may be replaced by a stored one: asks when its changes were neither
    // saved to a file nor stored since they were made.
    [[nodiscard]] bool mayReplaceText();
    // A click on the link at that position: a link to a target of the document takes the caret
    // there; web and mail addresses open through the launcher service; true when one was followed.
    bool followLink(int position);

    // Out of the maximised state: the size of the design, within three quarters of the frame's
    // document area, so that the windows behind it stay within reach.
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void activatedWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab go round the controls of the panel that has the focus, in reading order.
    bool focusNextPrevChild(bool next) override;

private:
    void buildPanels();
    void buildMenus();
    void connectControl();
    void bounceRuler();
    // The document replaced by a stored one (its plain copy when it has no rich text, an empty one
    // when it has neither); false, with the document as it was, when the stored one cannot be read.
    bool loadStoredText(const QVariant& stored, const QString& plainCopy = QString());
    // The shared writings list standing on the writing the document shows, found by its key
    // (read again with the writings of its case when another window listed others); false when it
    // is gone.
    bool standOnShownWriting(data::Recordset& rs);
    // After a change is stored: the writing as the file holds it now, into the note box, and into
    // the document when its text was not written (another copy may have changed it).
    void showStoredWriting(data::Recordset& rs, bool textWritten);
    void writingRowSelected();
    // The window named after the writing the list stands on: its type, date and case.
    void nameAfterWriting(const data::Recordset& rs);
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key,
                     std::function<void()> action);
    QMenu* addMenu(QMenu* parent, const QString& name, const QString& caption);
    void listLevel(int delta);
    void selectTable(int what); // 0 table, 1 row, 2 cell
    void headersAndFooters();
    // Tab and Shift+Tab in a table: the next or previous cell; false outside a table.
    bool moveToNextCell(bool forward);
    void runDialog(const QString& command);
    void keptAsTemplate();

    EditorWindow* frame_;
    wordproc::WpTextControl* text_ = nullptr;
    wordproc::WpRuler* ruler_ = nullptr;
    wordproc::WpRuler* vruler_ = nullptr;
    QComboBox* combo1_ = nullptr;
    QComboBox* combo2_ = nullptr;
    QPlainTextEdit* text3_ = nullptr;
    QString filePath_;
    QSize designSize_;
    bool storedSinceChange_ = false;
    // Stored as a template since the text last changed (the letter itself still unsaved).
    bool templateSinceChange_ = false;
    bool closeAnswered_ = false;
    bool asking_ = false; // the close question is on the screen
    // What the document was last stored as, or the writing it was opened from.
    StoredAs storedAs_ = StoredAs::Nothing;
    // The writing the document shows, as it was read or last stored: a change of it stores what
    // the user changed since (the text when it was edited or replaced, the note when it was
    // changed), so that what another copy of the program stored meanwhile in the rest stays.
    data::RowAsRead shownWriting_;
    // What the window showed before a stored text took the place of its own: Undo brings it back.
    struct Shown {
        QString path;
        QString title;
        StoredAs storedAs = StoredAs::Nothing;
        data::RowAsRead writing;
    };
    Shown shownBeforeReplace_;
    // The writing's note and the template's name as their boxes showed them: a change writes a box
    // the user changed since.
    app::FilledBoxes writingBoxes_;
    app::FilledBoxes templateBoxes_;
    // Every change and load of the text counts here; the count when the writing's text was read.
    quint64 textChanges_ = 0;
    quint64 writingTextAt_ = 0;
    // The template picked in the store panel, as it was read: its "Guardar" writes the document
    // into it, and its name when the user changed it.
    data::RowAsRead pickedTemplate_;
    bool toolbarPending_ = false;
    QList<QMenu*> menus_;
    QMap<QString, QAction*> items_;
    QMap<QString, QMenu*> menusByName_;
    QMenu* rightClick_ = nullptr;
    QMenu* objectRightClick_ = nullptr;
};

} // namespace editor
