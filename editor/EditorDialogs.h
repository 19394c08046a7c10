#pragma once
// Two of the editor's small dialogs on a document's word-processing control: the table dialog
// (frmTableDlg, "Table Attributes") and the break dialog (frmInsertBreak, "Insert Break"). The
// opener hands the control to EditorControl and shows the dialog modally; OK writes to the control.

#include <QDialog>
#include <QPointer>
#include <optional>

#include "wordproc/WpTextControl.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace editor {

// A leading number as the table boxes read it: blanks anywhere are skipped, then a sign, digits
// and one decimal point up to the first other character; 0 when the text starts with no number.
[[nodiscard]] double leadingNumber(const QString& text);
// Rounded to a whole number, halves to the even neighbour.
[[nodiscard]] int roundHalfEven(double value);

// The largest table the dialog inserts: a firm's tables run to a few dozen rows, and a table of
// thousands of rows stalls the editor for as long as it takes to lay it out.
inline constexpr int kMaxTableRows = 1000;
inline constexpr int kMaxTableColumns = 63;

class frmTableDlg : public QDialog {
    Q_OBJECT
public:
    explicit frmTableDlg(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control) { control_ = control; }
    [[nodiscard]] QComboBox* cboRows() const { return rows_; }
    [[nodiscard]] QComboBox* cboColumns() const { return columns_; }
    // OK: a table of the typed size at the insertion point; a size outside 1 to kMaxTableRows
    // rows or 1 to kMaxTableColumns columns is refused with a message and the dialog stays open.
    void accept() override;

private:
    QPointer<wordproc::WpTextControl> control_;
    QComboBox* rows_;
    QComboBox* columns_;
};

class frmInsertBreak : public QDialog {
    Q_OBJECT
public:
    explicit frmInsertBreak(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control) { control_ = control; }
    // The option array: 0 page break, 1 line break, 2 section on a new page, 3 section on a new line.
    [[nodiscard]] QRadioButton* option(int index) const { return options_[index]; }
    void SelectBreakOption(int index);
    void accept() override;

protected:
    // An option that receives the focus becomes the selected one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<wordproc::WpTextControl> control_;
    QRadioButton* options_[4] = {};
};

class frmHeaderProperties : public QDialog {
    Q_OBJECT
public:
    explicit frmHeaderProperties(QWidget* parent = nullptr);
    // Fills the boxes from the control: distances in whole millimetres, the first-page check.
    void setEditorControl(wordproc::WpTextControl* control);
    [[nodiscard]] QLineEdit* txtHeader() const { return header_; }
    [[nodiscard]] QLineEdit* txtFooter() const { return footer_; }
    [[nodiscard]] QCheckBox* chkFirstPageDifferent() const { return firstPage_; }
    // OK: the distances (a box that holds no number keeps its distance) and the header and footer
    // switched on, with first-page ones when checked.
    void accept() override;

private:
    QPointer<wordproc::WpTextControl> control_;
    QLineEdit* header_;
    QLineEdit* footer_;
    QCheckBox* firstPage_;
};

// A distance typed in millimetres ("12,5" or "12.5") in twips, 56.7 to the millimetre, rounded
// halves to even; nullopt when the text is not a number.
[[nodiscard]] std::optional<int> millimetresToTwips(const QString& text);

// Registers "editor.tableDialog", "editor.breakDialog" and "editor.headerPropertiesDialog"
// (argument: the document's control).
void registerEditorDialogs();

} // namespace editor
