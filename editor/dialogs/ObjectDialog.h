#pragma once
// The word-processing control's object dialog: size of the selected picture or text frame in
// centimetres or as a percentage of its own size, with or without its proportions, its place (in the
// line, or floating at the left or right with the text round it) and, for a text frame, the distance
// to the text round it. OK writes back only when something changed; Cancel writes nothing. Also the
// editor's commands that insert a text frame or an object.

#include "wordproc/WpObjects.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wordproc {
class WpTextControl;
}

namespace editor {

// Percent of `natural` that `twips` is, rounded to a whole number.
[[nodiscard]] int percentOf(int twips, int natural);

class ObjectDialog : public QDialog {
    Q_OBJECT
public:
    explicit ObjectDialog(QWidget* parent = nullptr);
    // Fills the dialog from the control's selected object; false when nothing is selected.
    bool setEditorControl(wordproc::WpTextControl* control);

    [[nodiscard]] QLineEdit* txtWidth() const { return width_; }
    [[nodiscard]] QLineEdit* txtHeight() const { return height_; }
    [[nodiscard]] QLineEdit* txtScaleWidth() const { return scaleWidth_; }
    [[nodiscard]] QLineEdit* txtScaleHeight() const { return scaleHeight_; }
    [[nodiscard]] QCheckBox* chkKeepRatio() const { return keepRatio_; }
    [[nodiscard]] QRadioButton* optPlacement(int placement) const { return placement_[placement]; }
    [[nodiscard]] QLineEdit* txtDistance() const { return distance_; }
    [[nodiscard]] QPushButton* cmdOriginalSize() const { return original_; }
    // What OK would write, or nullopt (with the message shown) when a box holds no valid length.
    [[nodiscard]] std::optional<wordproc::WpObjectSettings> settings();
    void accept() override;

private:
    void widthEdited();
    void heightEdited();
    void scaleEdited(bool width);
    void showSize(int width, int height, QLineEdit* keep = nullptr);

    QPointer<wordproc::WpTextControl> control_;
    wordproc::WpObjectSettings initial_;
    // The sizes last shown, kept whole while their boxes show them unchanged.
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    QLineEdit* width_;
    QLineEdit* height_;
    QLineEdit* scaleWidth_;
    QLineEdit* scaleHeight_;
    QCheckBox* keepRatio_;
    QRadioButton* placement_[3];
    QLineEdit* distance_;
    QPushButton* original_;
};

void registerObjectCommands();

} // namespace editor
