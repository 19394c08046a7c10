#pragma once
// The paragraph frames dialog (frmFramesDlg, "Paragraph Frames"): which sides of the selected
// paragraphs have a line, tab lines, connected frames, single or double lines, the line width and
// the distance from the text, in points. Only the parts the user clicked are changed, so paragraphs
// with different frames keep what the user leaves alone.
//
// The table properties dialog ("Propiedades de la tabla"): borders, cell padding and spacing,
// width and alignment of the table at the caret.

#include <QDialog>
#include <QPointer>
#include <optional>

#include "wordproc/WpTextControl.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace editor {

// A size box's number: leading blanks skipped, then a sign, digits and one decimal point or comma
// up to the first other character; 0 when the text starts with no number.
[[nodiscard]] double leadingDecimal(const QString& text);
// A size box's text in twips: the number of points rounded halves to even, clamped to
// [minimum, maximum] points, times 20.
[[nodiscard]] int pointsBoxToTwips(const QString& text, int minimum, int maximum);
// Twips as the boxes show them: points with a decimal comma when needed, then " pt" ("1,5 pt").
[[nodiscard]] QString twipsToPointsText(int twips);

class frmFramesDlg : public QDialog {
    Q_OBJECT
public:
    explicit frmFramesDlg(QWidget* parent = nullptr);
    // Load: the boxes from the control's frame parts, width and distance.
    void setEditorControl(wordproc::WpTextControl* control);
    // The check box of a frame-part bit: 1, 2, 4, 8, 16, 64 or 128.
    [[nodiscard]] QCheckBox* partBox(int bit) const;
    [[nodiscard]] QComboBox* cboLineWidth() const { return width_; }
    [[nodiscard]] QComboBox* cboTextDistance() const { return distance_; }
    [[nodiscard]] int ChangedFrameParts() const { return changed_; }
    void accept() override;

private:
    QPointer<wordproc::WpTextControl> control_;
    QCheckBox* boxes_[7] = {};
    QComboBox* width_;
    QComboBox* distance_;
    int changed_ = 0;
};

class frmTableProperties : public QDialog {
    Q_OBJECT
public:
    explicit frmTableProperties(QWidget* parent = nullptr);
    // Fills the boxes from the table at the caret.
    void setEditorControl(wordproc::WpTextControl* control);
    [[nodiscard]] QLineEdit* txtBorder() const { return border_; }
    [[nodiscard]] QLineEdit* txtPadding() const { return padding_; }
    [[nodiscard]] QLineEdit* txtSpacing() const { return spacing_; }
    [[nodiscard]] QLineEdit* txtWidth() const { return width_; }
    // 0 Izquierda, 1 Centro, 2 Derecha.
    [[nodiscard]] QComboBox* cboAlignment() const { return alignment_; }
    // OK: writes what the user changed in one undo step; a box that holds no number in range shows
    // a message and keeps the dialog open with the table unchanged.
    void accept() override;

private:
    QPointer<wordproc::WpTextControl> control_;
    QLineEdit* border_;
    QLineEdit* padding_;
    QLineEdit* spacing_;
    QLineEdit* width_;
    QComboBox* alignment_;
    QString initial_[4];
    int initialAlignment_ = 0;
};

// Registers "editor.framesDialog", "editor.tablePropertiesDialog", "editor.tableSplitAbove" and
// "editor.tableSplitBelow" (argument: the document's control).
void registerFrameAndTableDialogs();

} // namespace editor
