#pragma once
// The control's own find and replace dialog (not modal), acting on the control that owns it.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace wordproc {

class WpTextControl;

class WpFindDialog : public QDialog {
    Q_OBJECT

public:
    explicit WpFindDialog(WpTextControl* control);
    // 1 find, 2 find and replace.
    void showMode(int mode);
    void findNext();
    void replaceOne();
    void replaceEvery();

private:
    WpTextControl* control_;
    QLineEdit* what_;
    QLineEdit* with_;
    QLabel* withLabel_;
    QCheckBox* matchCase_;
    QCheckBox* wholeWord_;
    QCheckBox* backwards_;
    QPushButton* replace_;
    QPushButton* replaceAll_;
    QLabel* message_;
};

} // namespace wordproc
