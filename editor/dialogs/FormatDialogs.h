#pragma once
// The word-processing control's own formatting dialogs: characters, paragraph, tab stops, styles,
// bullets and numbering, and page setup. Each one reads the selection (or the page) of the control
// it is given, and OK writes back only what the user changed, as one undoable step where the
// control's text edits are undoable; Cancel writes nothing.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTextOption>
#include <optional>

#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpTextControl.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace editor {

// A length typed in centimetres ("2,5" or "2.5") in twips, 567 to the centimetre; nullopt when the
// text is not a number or lies outside [minimum, maximum] centimetres.
[[nodiscard]] std::optional<int> centimetresToTwips(const QString& text, double minimum, double maximum);
// Twips as centimetres with a decimal comma and at most two decimals ("2,54", "3").
[[nodiscard]] QString twipsToCentimetres(int twips);

// "Caracteres": typeface, size, style, underline, strike-out and position of the selection.
class FontDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontDialog(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control);
    [[nodiscard]] QFontComboBox* cboFont() const { return family_; }
    [[nodiscard]] QComboBox* cboSize() const { return size_; }
    // 0 Normal, 1 Cursiva, 2 Negrita, 3 Negrita cursiva.
    [[nodiscard]] QComboBox* cboStyle() const { return style_; }
    [[nodiscard]] QCheckBox* chkUnderline() const { return underline_; }
    [[nodiscard]] QCheckBox* chkStrikeOut() const { return strike_; }
    // 0 Normal, 1 Superíndice, 2 Subíndice.
    [[nodiscard]] QComboBox* cboPosition() const { return position_; }
    void accept() override;

private:
    void updatePreview();
    QPointer<wordproc::WpTextControl> control_;
    QFontComboBox* family_;
    QComboBox* size_;
    QComboBox* style_;
    QCheckBox* underline_;
    QCheckBox* strike_;
    QComboBox* position_;
    QLabel* preview_;
    QString initialFamily_, initialSize_;
    int initialStyle_ = 0, initialPosition_ = 0;
    bool initialUnderline_ = false, initialStrike_ = false;
};

// "Párrafo": alignment, indents, spacing and line spacing of the selected paragraphs.
class ParagraphDialog : public QDialog {
    Q_OBJECT
public:
    explicit ParagraphDialog(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control);
    // 0 Izquierda, 1 Centrado, 2 Derecha, 3 Justificado.
    [[nodiscard]] QComboBox* cboAlignment() const { return alignment_; }
    [[nodiscard]] QLineEdit* txtLeft() const { return left_; }
    [[nodiscard]] QLineEdit* txtRight() const { return right_; }
    [[nodiscard]] QLineEdit* txtFirstLine() const { return firstLine_; }
    [[nodiscard]] QSpinBox* spnBefore() const { return before_; }
    [[nodiscard]] QSpinBox* spnAfter() const { return after_; }
    // 0 Sencillo, 1 1,5 líneas, 2 Doble.
    [[nodiscard]] QComboBox* cboLineSpacing() const { return spacing_; }
    void accept() override;

private:
    QPointer<wordproc::WpTextControl> control_;
    QComboBox* alignment_;
    QLineEdit* left_;
    QLineEdit* right_;
    QLineEdit* firstLine_;
    QSpinBox* before_;
    QSpinBox* after_;
    QComboBox* spacing_;
    int initialAlignment_ = 0, initialBefore_ = 0, initialAfter_ = 0, initialSpacing_ = 0;
    QString initialLeft_, initialRight_, initialFirst_;
};

// "Tabulación": the tab stops of the selected paragraphs.
class TabDialog : public QDialog {
    Q_OBJECT
public:
    explicit TabDialog(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control);
    [[nodiscard]] QLineEdit* txtPosition() const { return position_; }
    // 0 Izquierda, 1 Centrada, 2 Derecha, 3 Decimal.
    [[nodiscard]] QComboBox* cboKind() const { return kind_; }
    [[nodiscard]] QListWidget* lstTabs() const { return list_; }
    // "Fijar": adds the typed stop (replacing one at the same place); a bad position shows a
    // message and adds nothing. "Eliminar" removes the selected stop, "Eliminar todas" every one.
    bool setTab();
    void removeTab();
    void clearTabs();
    [[nodiscard]] const QList<QTextOption::Tab>& tabs() const { return tabs_; }
    void accept() override;

private:
    void fillList();
    QPointer<wordproc::WpTextControl> control_;
    QLineEdit* position_;
    QComboBox* kind_;
    QListWidget* list_;
    QList<QTextOption::Tab> tabs_;
    bool changed_ = false;
};

// "Estilos": the paragraph styles the editor offers, applied to the selected paragraphs.
class StyleDialog : public QDialog {
    Q_OBJECT
public:
    explicit StyleDialog(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control);
    // Normal, Título 1, Título 2, Título 3, Cita.
    [[nodiscard]] QListWidget* lstStyles() const { return list_; }
    [[nodiscard]] static QStringList styleNames();
    void accept() override;

private:
    QPointer<wordproc::WpTextControl> control_;
    QListWidget* list_;
    QLabel* description_;
};

// "Viñetas y Numeraciones": the list kind, its bullet or numbering and its level.
class ListDialog : public QDialog {
    Q_OBJECT
public:
    explicit ListDialog(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control);
    [[nodiscard]] QRadioButton* optNone() const { return none_; }
    [[nodiscard]] QRadioButton* optBullets() const { return bullets_; }
    [[nodiscard]] QRadioButton* optNumbers() const { return numbers_; }
    // Bullets: 0 disc, 1 circle, 2 square. Numbers: 0 "1.", 1 "a.", 2 "A.", 3 "i.", 4 "I.".
    [[nodiscard]] QComboBox* cboBullet() const { return bullet_; }
    [[nodiscard]] QComboBox* cboNumbering() const { return numbering_; }
    [[nodiscard]] QSpinBox* spnLevel() const { return level_; }
    void accept() override;

private:
    void updateEnabled();
    QPointer<wordproc::WpTextControl> control_;
    QRadioButton* none_;
    QRadioButton* bullets_;
    QRadioButton* numbers_;
    QComboBox* bullet_;
    QComboBox* numbering_;
    QSpinBox* level_;
};

// "Configurar página": paper, orientation and margins.
class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageSetupDialog(QWidget* parent = nullptr);
    void setEditorControl(wordproc::WpTextControl* control);
    // Carta, Oficio, A4, Personalizado.
    [[nodiscard]] QComboBox* cboPaper() const { return paper_; }
    [[nodiscard]] QLineEdit* txtWidth() const { return width_; }
    [[nodiscard]] QLineEdit* txtHeight() const { return height_; }
    [[nodiscard]] QRadioButton* optPortrait() const { return portrait_; }
    [[nodiscard]] QRadioButton* optLandscape() const { return landscape_; }
    [[nodiscard]] QLineEdit* txtMargin(int side) const { return margins_[side]; } // 0 L, 1 T, 2 R, 3 B
    // OK: a box holding no valid length, or margins that leave less than 2 cm of text, show a
    // message and keep the dialog open with the page unchanged.
    void accept() override;

private:
    void paperChosen(int index);
    void orientationChosen();
    QPointer<wordproc::WpTextControl> control_;
    QComboBox* paper_;
    QLineEdit* width_;
    QLineEdit* height_;
    QRadioButton* portrait_;
    QRadioButton* landscape_;
    QLineEdit* margins_[4] = {};
};

// Registers "editor.fontDialog", "editor.paragraphDialog", "editor.tabDialog",
// "editor.styleDialog", "editor.listDialog" and "editor.pageSetupDialog" (argument: the document's
// control).
void registerFormatDialogs();

} // namespace editor
