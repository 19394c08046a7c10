/*
 * Computes the layout of a message box from the size of its text and builds the dialog to match.
 * layoutMessage() is plain arithmetic in twips and touches no widget. The constructor reads the
 * DialogRequest, measures the label, applies the layout and shows either OK or the Yes and No
 * pair. The request must therefore be complete beforehand, and an icon picture is supplied
 * afterwards through setIconPicture(). The Yes and No buttons write the answer into the request
 * before closing.
 */
#include "MessageDialog.h"

#include "DialogParts.h"
#include "DialogRequest.h"
#include "XPButton.h"
#include "host/Twips.h"

#include <QCoreApplication>

namespace qkxp {

MessageLayout layoutMessage(double labelWidth, double labelHeight, int textLength, bool showIcon, bool yesNo,
                            double iconWidth, double iconHeight, double buttonWidth, double buttonHeight) {
    MessageLayout l;
    l.labelWidth = labelWidth;
    l.labelHeight = labelHeight;
    // Text up to 5800 twips wide keeps its measured size. Wider text is wrapped and its height
    // estimated from the character count: 150 characters give 150 / 60 + 1 = 3 lines, or 900
    // twips.
    auto wrap = [&] {
        l.labelTop = 600;
        if (l.labelWidth > 5800) {
            l.labelWraps = true;
            l.labelWidth = 5800;
            l.labelHeight = 300.0 * (textLength / 60 + 1);
        }
    };
    const double yesW = buttonWidth, noW = buttonWidth;
    if (showIcon) {
        l.iconLeft = 300;
        l.iconTop = 600;
        l.labelLeft = iconWidth + l.iconLeft + 150;
        wrap();
        // The 750 is made up of 300 left of the icon, 150 between icon and text, and 300 right of
        // the text.
        l.frameWidth = l.labelWidth + 750 + iconWidth;
        // The limit and the new width differ: 2900 becomes 3200, but 3100 stays 3100.
        if (l.frameWidth < 3000) l.frameWidth = 3200;
        if (!yesNo) {
            l.okTop = l.labelTop + l.labelHeight + 170;
            // Keeps the button below the icon when the text is short. With a label 200 high, okTop
            // is first 600 + 200 + 170 = 970; the 480 icon ends at 1080, so the button moves to
            // 1350.
            if (iconHeight + 600 > l.okTop) l.okTop = iconHeight + 600 + 270;
        } else {
            if (yesW + noW + 150 > l.frameWidth) l.frameWidth = noW + yesW + 150 + 600;
            l.yesLeft = (l.frameWidth - (yesW + noW + 90)) / 2;
            l.noLeft = l.yesLeft + yesW + 90;
            l.yesNoTop = l.labelTop + l.labelHeight + 170;
            if (iconHeight + 600 > l.yesNoTop) l.yesNoTop = iconHeight + 600 + 200;
        }
    } else {
        l.labelLeft = 300;
        wrap();
        l.frameWidth = l.labelWidth + 600;
        if (!yesNo) {
            l.okTop = l.labelTop + l.labelHeight + 170;
        } else {
            // A label 900 wide gives a frame of 1500, too narrow for two 1005 buttons and their
            // gap (2160). The frame becomes 2760, with Yes at 300 and No at 1455, which leaves 300
            // on both sides.
            if (yesW + noW + 150 > l.frameWidth) l.frameWidth = noW + yesW + 150 + 600;
            l.yesLeft = (l.frameWidth - (yesW + noW + 150)) / 2;
            l.noLeft = l.yesLeft + yesW + 150;
            l.yesNoTop = l.labelTop + l.labelHeight + 170;
        }
    }
    // The height follows from the button row, so okTop or yesNoTop has to be final by now. An
    // okTop of 1350 gives 1350 + 375 + 150 = 1875.
    if (!yesNo) {
        l.okLeft = (l.frameWidth - buttonWidth) / 2;
        l.frameHeight = l.okTop + buttonHeight + 150;
    } else {
        l.frameHeight = l.yesNoTop + buttonHeight + 150;
    }
    return l;
}

MessageDialog::MessageDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frm_Message"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setProperty("BorderStyle", 0);
    // showThemed() holds the dialog in a unique_ptr and deletes it there; deletion on close would
    // free it a second time.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setBackground(this, DialogRequest::kDefaultBackColor);
    resize(host::twipsToPixels(3975), host::twipsToPixels(1875));
    xpm_ = new XPF(this);
    xpm_->setObjectName(QStringLiteral("XPM"));
    setTwipsGeometry(xpm_, 0, 0, 3975, 1875);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("IMG"));
    icon_->setAttribute(Qt::WA_TranslucentBackground);
    setTwipsGeometry(icon_, 270, 600, 480, 480);
    icon_->hide();
    text_ = makeLabel(this, QStringLiteral("LbText"), QStringLiteral("Verdana"), 8.25, false, Qt::black,
                      {960, 750});
    const QString verdana = QStringLiteral("Verdana");
    ok_ = makeDialogButton(this, QStringLiteral("CmdOK"), QStringLiteral("&OK"), verdana,
                           {1575, 1245, 1005, 375});
    yes_ = makeDialogButton(this, QStringLiteral("CmdRespon1"), QStringLiteral("&Yes"), verdana,
                            {450, 1260, 1005, 375});
    no_ = makeDialogButton(this, QStringLiteral("CmdRespon0"), QStringLiteral("&No"), verdana,
                           {2700, 1260, 1005, 375});
    // All three start hidden, and the layout step below shows the ones that the request asks for.
    for (XPButton* b : {ok_, yes_, no_})
        b->hide();

    DialogRequest& req = DialogRequest::instance();
    // Clears the answer of an earlier dialog, so that closing this one by other means counts as
    // No.
    req.Answer = 0;
    connect(ok_, &XPButton::Click, this, [this] { close(); });
    connect(yes_, &XPButton::Click, this, [this] {
        DialogRequest::instance().Answer = 1;
        close();
    });
    connect(no_, &XPButton::Click, this, [this] {
        DialogRequest::instance().Answer = 0;
        close();
    });

    // The layout of the load.
    hide();
    setWindowTitle(req.Title);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    text_->setText(req.Message);
    // The label must take its natural, unwrapped size first, because layoutMessage() decides from
    // that width whether to wrap.
    text_->adjustSize();
    layout_ = layoutMessage(twipsWidth(text_), twipsHeight(text_), int(req.Message.size()), req.ShowIcon,
                            req.YesNo);
    if (req.ShowIcon) {
        setTwipsGeometry(icon_, layout_.iconLeft, layout_.iconTop, 480, 480);
        icon_->show();
    }
    text_->setWordWrap(layout_.labelWraps);
    setTwipsGeometry(text_, layout_.labelLeft, layout_.labelTop, layout_.labelWidth, layout_.labelHeight);
    if (req.YesNo) {
        setTwipsGeometry(yes_, layout_.yesLeft, layout_.yesNoTop, 1005, 375);
        setTwipsGeometry(no_, layout_.noLeft, layout_.yesNoTop, 1005, 375);
        yes_->show();
        no_->show();
    } else {
        setTwipsGeometry(ok_, layout_.okLeft, layout_.okTop, 1005, 375);
        ok_->show();
    }
    // The computed frame size is given to the skin widget before LoadXP() is called on it.
    setTwipsGeometry(xpm_, 0, 0, layout_.frameWidth, layout_.frameHeight);
    xpm_->move(0, 0);
    xpm_->LoadXP();
    setBackground(this, req.BackColor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The box takes the picture's own pixel size but keeps its place, and the layout is not computed
// again. Whether it is visible was settled by ShowIcon in the constructor.
void MessageDialog::setIconPicture(const QImage& picture) {
    icon_->setPixmap(QPixmap::fromImage(picture));
    icon_->resize(picture.size());
}

} // namespace qkxp
