#pragma once
// The hyperlink dialog (frmHyperlink, "Hyperlinks") and the target-name input box (frmInputBox) on a
// document's word-processing control. The hyperlink dialog sets a link's text and destination (a
// file or address, or "#" and the name of a target of the document) and lists the document's
// targets; the input box names a new target or renames the one at the caret. Neither follows a
// link or opens a file by itself: only a file the user picks is read, to list its targets.

#include <QDialog>
#include <QPointer>

#include "wordproc/WpTextControl.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace editor {

class frmInputBox : public QDialog {
    Q_OBJECT
public:
    explicit frmInputBox(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control) { control_ = control; }
    // Sets the caption, fills the name from the target at the caret and shows the box without
    // waiting: the user can go on working in the document.
    void ShowInputBox(const QString& caption);
    [[nodiscard]] QLineEdit* Text1() const { return text_; }
    [[nodiscard]] QPushButton* OKButton() const { return ok_; }
    // OK: the field at the caret, or a new empty one there, becomes a target with the typed name.
    void accept() override;

private:
    QPointer<wordproc::WpTextControl> control_;
    QLineEdit* text_;
    QPushButton* ok_;
};

class frmHyperlink : public QDialog {
    Q_OBJECT
public:
    explicit frmHyperlink(QWidget* parent = nullptr);
    // Loads from the control: the link at the caret (its boxes filled for a link to a file or
    // address), or the selected text as the new link's text, and the list of the document's targets.
    void setEditorControl(wordproc::WpTextControl* control);
    void FillTargetsListbox(wordproc::WpTextControl* control);
    // The first field whose tag is `name` (letter case counting), 0 when none.
    [[nodiscard]] static int GetTargetID(wordproc::WpTextControl* control, const QString& name);

    [[nodiscard]] QLineEdit* txtLinkedText() const { return text_; }
    [[nodiscard]] QLineEdit* txtLinkedTarget() const { return target_; }
    [[nodiscard]] QListWidget* lstTargets() const { return targets_; }
    [[nodiscard]] QRadioButton* ShowTargetsOption(int index) const { return options_[index]; }
    [[nodiscard]] QPushButton* OKButton() const { return ok_; }
    [[nodiscard]] int EditFieldId() const { return editFieldId_; }
    [[nodiscard]] wordproc::WpTextControl* txHidden() const { return hidden_; }

    // "Seleccionar...": a file picked in the open dialog becomes the destination.
    void chooseFile();
    // A click on a target name: "#" and the name (the file's path before it for another file).
    void targetClicked(int row);
    void showTargetsOf(int option);
    // OK: changes the link at the caret or inserts a new one. A link to a target this document does
    // not have is refused with a message and the dialog stays open.
    void accept() override;

private:
    void updateOk();
    QPointer<wordproc::WpTextControl> control_;
    QLineEdit* text_;
    QLineEdit* target_;
    QListWidget* targets_;
    QRadioButton* options_[2] = {};
    QPushButton* ok_;
    wordproc::WpTextControl* hidden_;
    QString chosenFile_;
    int editFieldId_ = 0;
    bool replacesSelection_ = false; // the link takes the place of the selected text
};

// Registers "editor.hyperlinkDialog" (modal), "editor.newTarget" ("Target Name:") and
// "editor.editTarget" ("Edit Target:"), the last two without waiting; argument: the control.
void registerLinkDialogs();

} // namespace editor
