/*
 * Asks the user for one line of text and leaves it in the shared DialogRequest. The constructor
 * builds the controls and then reads title, message and colour from the request, so these must be
 * set before the dialog is created. Buttons and keys lead to confirm() or cancel(), which store or
 * clear the result and close. Closing passes through done(), which has the last word on whether
 * the text is kept.
 */
#include "InputDialog.h"

#include "DialogParts.h"
#include "DialogRequest.h"
#include "XPButton.h"
#include "XPText.h"
#include "host/Twips.h"

#include <QCoreApplication>

namespace qkxp {

InputDialog::InputDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmInput"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setProperty("BorderStyle", 0);
    setWindowTitle(QStringLiteral("frmInputBox"));
    setBackground(this, DialogRequest::kDefaultBackColor);
    resize(host::twipsToPixels(5535), host::twipsToPixels(2055));
    xpi_ = new XPF(this);
    xpi_->setObjectName(QStringLiteral("XPI"));
    setTwipsGeometry(xpi_, 0, 0, 5520, 2025);
    label_ = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Verdana"), 8.25, false, Qt::black,
                       {180, 585});
    text_ = new XPText(this);
    text_->setObjectName(QStringLiteral("Text1"));
    text_->readProperties(host::PropertyBag{}, host::Ambient{});
    text_->setOleFont(host::OleFont{QStringLiteral("Verdana"), 9});
    text_->setText(QString());
    setTwipsGeometry(text_, 180, 1575, 5145, 300);
    const QString sans = QStringLiteral("MS Sans Serif");
    ok_ = makeDialogButton(this, QStringLiteral("CmdRespon1"), QStringLiteral("&OK"), sans,
                           {4410, 550, 915, 390});
    cancel_ = makeDialogButton(this, QStringLiteral("CmdRespon0"), QStringLiteral("&Cancel"), sans,
                               {4410, 1000, 915, 390});
    // This hidden field serves as a flag: it holds "0" until confirm() writes "1", and done()
    // reads it.
    confirmed_ = new QLineEdit(QStringLiteral("0"), this);
    confirmed_->setObjectName(QStringLiteral("txtClose"));
    setTwipsGeometry(confirmed_, 2430, -660, 495, 345);
    confirmed_->hide();

    connect(ok_, &XPButton::Click, this, &InputDialog::confirm);
    connect(cancel_, &XPButton::Click, this, &InputDialog::cancel);
    // Code 13 is Enter and 27 is Escape. The key is taken by reference, so the zero written here
    // reaches the sender.
    connect(text_, &XPText::KeyPress, this, [this](host::KeyAsciiArg& key) {
        if (key == 13) {
            key = 0;
            if (!text_->text().isEmpty())
                confirm();
            else
                cancel();
        } else if (key == 27) {
            key = 0;
            cancel();
        }
    });

    // The load.
    const DialogRequest& req = DialogRequest::instance();
    hide();
    setWindowTitle(req.Title);
    setBackground(this, req.BackColor);
    label_->setText(req.Message);
    label_->adjustSize();
    // A prompt wider than 4100 twips is wrapped at 4000. Its height is estimated at 300 twips per
    // started block of 60 characters: 130 characters give 130 / 60 + 1 = 3 lines, or 900 twips.
    if (twipsWidth(label_) > 4100) {
        label_->setWordWrap(true);
        setTwipsGeometry(label_, 180, 585, 4000, 300.0 * (int(req.Message.size()) / 60 + 1));
        label_->setText(req.Message);
    }
    xpi_->move(0, 0);
    xpi_->LoadXP();
    // Pending events are handled before the dialog is run, but user input is held back so that no
    // click or key arrives during construction.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool InputDialog::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) text_->Focus();
    return QDialog::event(e);
}

// Text and flag must be set before close(): closing the visible dialog calls done(), which would
// clear the answer while the flag is still "0".
void InputDialog::confirm() {
    DialogRequest::instance().InputResult = text_->text();
    confirmed_->setText(QStringLiteral("1"));
    close();
}

void InputDialog::cancel() {
    DialogRequest::instance().InputResult.clear();
    close();
}

// close() ends in a rejected result for OK as well as Cancel, so the result code does not tell
// them apart; callers read InputResult.
void InputDialog::done(int result) {
    if (XPText::leadingNumber(confirmed_->text()) == 0) DialogRequest::instance().InputResult.clear();
    QDialog::done(result);
}

} // namespace qkxp
