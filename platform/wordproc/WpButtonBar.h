#pragma once
// The formatting bar of the word-processing control: font, size, bold, italic, underline,
// paragraph alignment, lists and indent of the selection in the linked control.

#include <QPointer>
#include <QWidget>

class QComboBox;
class QFontComboBox;
class QToolButton;

namespace wordproc {

class WpTextControl;

class WpButtonBar : public QWidget {
    Q_OBJECT

public:
    explicit WpButtonBar(QWidget* parent = nullptr);

    void setControl(WpTextControl* control);
    [[nodiscard]] WpTextControl* control() const { return control_; }
    // Shows the formatting at the caret of the linked control.
    void refresh();

private:
    QPointer<WpTextControl> control_;
    QFontComboBox* font_;
    QComboBox* size_;
    QToolButton* bold_;
    QToolButton* italic_;
    QToolButton* underline_;
    QToolButton* left_;
    QToolButton* center_;
    QToolButton* right_;
    QToolButton* justify_;
    QToolButton* bullets_;
    QToolButton* numbers_;
    bool refreshing_ = false;
};

} // namespace wordproc
