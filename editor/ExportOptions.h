#pragma once
// The export options of a document: frmPDFOptions ("PDF Export Password Security Settings"), the
// passwords and permissions of its PDF, and frmHTMLOptions ("HTML Options"), where the stylesheet
// of its HTML goes. Both keep their values in the document's word-processing control (export
// settings 8 to 12), where its later PDF and HTML saves find them. The opener sets EditorControl;
// the dialog fills itself from it, OK writes and closes, Cancel closes.

#include <QDialog>
#include <QPointer>

#include "wordproc/WpTextControl.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace editor {

// The permission flags the PDF dialog's choices sum to (printing entry, changes entry, the two
// check boxes), and the entries that a stored sum reopens with.
[[nodiscard]] int pdfPermissionFlags(int printing, int changes, bool accessibility, bool extract);
struct PdfPermissionChoice {
    int printing = 0;
    int changes = 0;
    bool accessibility = false;
    bool extract = false;
};
[[nodiscard]] PdfPermissionChoice pdfPermissionChoice(int flags);

class frmPDFOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmPDFOptions(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control);
    void accept() override;

private:
    QPointer<wordproc::WpTextControl> control_;
    QCheckBox* chkUserPassword_;
    QLineEdit* txtUserPassword_;
    QCheckBox* chkMasterPassword_;
    QLineEdit* txtMasterPassword_;
    QComboBox* cboPrinting_;
    QComboBox* cboChangesAllowed_;
    QCheckBox* chkAllowExtractContents_;
    QCheckBox* chkAllowContentAccessibility_;
    void enablePermissions(bool on);
};

class frmHTMLOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmHTMLOptions(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control);
    void accept() override;
    // The option of a mode (0 to 3).
    [[nodiscard]] QRadioButton* option(int mode) const;

private:
    QPointer<wordproc::WpTextControl> control_;
    QRadioButton* modes_[4] = {};
    QLabel* lblStylesheetFile_;
    QLineEdit* txtStylesheetFile_;
    void EnableStylesheetFile(bool on);
};

// Registers "editor.pdfOptions" and "editor.htmlOptions" (argument: the document's control).
void registerExportOptions();

} // namespace editor
