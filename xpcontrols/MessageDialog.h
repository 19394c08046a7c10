#pragma once
// frm_Message: the library's message box. It takes its title, text, icon and buttons from the
// DialogRequest, sizes itself to its text, is dressed by the light skin and leaves its answer in
// the DialogRequest (Answer 1 for Yes, 0 for anything else).

#include "QkxpExport.h"

#include "XPF.h"

#include <QDialog>
#include <QLabel>

namespace qkxp {

class XPButton;

// Where the message dialog puts its pieces (twips) for a text of the given size.
struct MessageLayout {
    double labelLeft = 0, labelTop = 600, labelWidth = 0, labelHeight = 0;
    bool labelWraps = false;
    double iconLeft = 270, iconTop = 600;
    double frameWidth = 0, frameHeight = 0;
    double okLeft = 0, okTop = 0;
    double yesLeft = 0, noLeft = 0, yesNoTop = 0;
};
// labelWidth/Height: the label's natural size for the text (twips); textLength: its characters.
[[nodiscard]] MessageLayout layoutMessage(double labelWidth, double labelHeight, int textLength,
                                          bool showIcon, bool yesNo, double iconWidth = 480,
                                          double iconHeight = 480, double buttonWidth = 1005,
                                          double buttonHeight = 375);

class QKXP_EXPORT MessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit MessageDialog(QWidget* parent = nullptr);
    // The icon box, filled by the caller after the layout.
    void setIconPicture(const QImage& picture);

    [[nodiscard]] XPF* skin() const { return xpm_; }
    [[nodiscard]] QLabel* textLabel() const { return text_; }
    [[nodiscard]] QLabel* iconBox() const { return icon_; }
    [[nodiscard]] XPButton* okButton() const { return ok_; }
    [[nodiscard]] XPButton* yesButton() const { return yes_; }
    [[nodiscard]] XPButton* noButton() const { return no_; }
    [[nodiscard]] const MessageLayout& layout() const { return layout_; }

private:
    XPF* xpm_;
    QLabel* icon_;
    QLabel* text_;
    XPButton *ok_, *yes_, *no_;
    MessageLayout layout_;
};

} // namespace qkxp
