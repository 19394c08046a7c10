#pragma once
// FrmInput: the library's input box: a prompt, a one-line text box and OK and Cancel, dressed by
// the light skin. Its answer is the DialogRequest's InputResult: the typed text after OK (or Enter
// on a non-empty box), empty after Cancel, Escape, Enter on an empty box or the close button.

#include "QkxpExport.h"

#include "XPF.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

namespace qkxp {

class XPButton;
class XPText;

class QKXP_EXPORT InputDialog : public QDialog {
    Q_OBJECT
public:
    explicit InputDialog(QWidget* parent = nullptr);

    [[nodiscard]] XPF* skin() const { return xpi_; }
    [[nodiscard]] QLabel* prompt() const { return label_; }
    [[nodiscard]] XPText* textBox() const { return text_; }
    [[nodiscard]] XPButton* okButton() const { return ok_; }
    [[nodiscard]] XPButton* cancelButton() const { return cancel_; }

    void done(int result) override;

protected:
    bool event(QEvent* e) override;

private:
    void confirm();
    void cancel();

    XPF* xpi_;
    QLabel* label_;
    XPText* text_;
    XPButton *ok_, *cancel_;
    QLineEdit* confirmed_; // "1" once OK was pressed
};

} // namespace qkxp
