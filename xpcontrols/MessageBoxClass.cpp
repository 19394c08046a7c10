/*
 * Gives a host simple calls for messages, questions, text input and library pictures. The message
 * and question methods settle a title and go through showThemed(), which fills the shared
 * DialogRequest, runs a MessageDialog and reads the answer back. Its false return means that no
 * themed dialog was shown, and message() and question() then use a standard box. InputBoxXP()
 * makes the same choice itself with an InputDialog. Since the request is shared by all objects,
 * its fields must be filled before a dialog is constructed.
 */
#include "MessageBoxClass.h"

#include "AboutBox.h"
#include "DialogParts.h"
#include "DialogRequest.h"
#include "ImageList.h"
#include "InputDialog.h"
#include "MessageDialog.h"
#include "host/PropertyBag.h"
#include "host/Services.h"

#include <QApplication>
#include <memory>

namespace qkxp {

namespace {

// One switch for the whole process, not for each object; themedDialogsAvailable() combines it with
// a check of the application type.
bool g_available = true;

// The library asks for its caller, who alone knows what an answer costs: its "Sí" is ready.
const host::Question kAsked{
    "La pregunta del control de mensajes", host::Question::YesNo, host::vbYes, {}, host::vbQuestion};

// A null pointer yields the fallback with nothing to write back, an empty title is replaced in the
// caller's string too, and other text is returned unchanged.
QString settleTitle(QString* title, const QString& fallback) {
    if (!title) return fallback;
    if (title->isEmpty()) *title = fallback;
    return *title;
}

} // namespace

void cls_Pelk_WinXPCntrl::setThemedDialogsAvailable(bool available) {
    g_available = available;
}

bool cls_Pelk_WinXPCntrl::themedDialogsAvailable() {
    // Widgets need a QApplication. The cast gives null for a plain QCoreApplication or
    // QGuiApplication, and also when no application object exists.
    return g_available && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

cls_Pelk_WinXPCntrl::cls_Pelk_WinXPCntrl() {
    DialogRequest::instance().BackColor = DialogRequest::kDefaultBackColor;
}

bool cls_Pelk_WinXPCntrl::showThemed(const QString& title, const QString& message, int picture, bool yesNo,
                                     bool* answer) {
    DialogRequest& req = DialogRequest::instance();
    req.Title = title;
    req.Message = message;
    req.YesNo = yesNo;
    req.ShowIcon = picture > 0;
    // This test comes after the request is filled because question() takes its texts for the
    // standard box from there.
    if (!themedDialogsAvailable()) return false;
    auto dialog = std::make_unique<MessageDialog>(QApplication::activeWindow());
    if (picture > 0) {
        const QImage pic = ImageList::picture(picture);
        // Returning here destroys the dialog before it was run, so the caller can still show a
        // standard box instead.
        if (pic.isNull()) return false;
        dialog->setIconPicture(pic);
    }
    runModal(dialog.get());
    // The dialog's constructor resets Answer to 0, so closing it without pressing Yes reads as
    // false.
    if (answer) *answer = req.Answer != 0;
    return true;
}

// The picture number serves the themed dialog and the flags serve the standard box, so a caller
// has to pass a matching pair.
void cls_Pelk_WinXPCntrl::message(const QString& info, QString* title, const QString& defaultTitle,
                                  int picture, int fallbackFlags) {
    const QString t = settleTitle(title, defaultTitle);
    if (!showThemed(t, info, picture, false, nullptr)) (void)host::MessageBoxes::show(info, fallbackFlags, t);
}

bool cls_Pelk_WinXPCntrl::question(const QString& info, const QString& title) {
    bool yes = false;
    if (showThemed(title, info, 64, true, &yes)) return yes;
    const DialogRequest& req = DialogRequest::instance();
    return kAsked.ask(req.Message, req.Title) == host::vbYes;
}

QString cls_Pelk_WinXPCntrl::InputBoxXP(const QString& message, QString* title) {
    const QString t = settleTitle(title, libraryTitle());
    DialogRequest& req = DialogRequest::instance();
    req.Message = message;
    req.Title = t;
    if (themedDialogsAvailable()) {
        auto dialog = std::make_unique<InputDialog>(QApplication::activeWindow());
        runModal(dialog.get());
        return req.InputResult;
    }
    // An absent answer becomes an empty string, the same value the themed dialog leaves after
    // Cancel.
    return host::InputBoxes::ask(message, t, QString()).value_or(QString());
}

// A null icon pointer or a number below 1 means no icon, and any type other than 0 asks for Yes
// and No. With the single OK button the result is false, as it is when the themed dialog cannot be
// shown.
bool cls_Pelk_WinXPCntrl::ShowMessage(const QString& message, QString* title, int type, int* icon, bool set,
                                      QObject* object) {
    (void)set;
    (void)object;
    const QString t = settleTitle(title, libraryTitle());
    int picture = icon ? *icon : 0;
    const bool showIcon = picture > 0;
    // A value above 72 can only have come from a non-null icon, so writing through the pointer is
    // valid here. An icon of 100 shows picture 1, and the caller's variable becomes 1.
    if (picture > 72) {
        picture = 1;
        *icon = 1;
    }
    bool yes = false;
    if (!showThemed(t, message, showIcon ? picture : 0, type != 0, &yes)) return false;
    return yes;
}

void cls_Pelk_WinXPCntrl::MsgInformation(const QString& info, QString* title) {
    message(info, title, QStringLiteral("Information"), 63, host::vbInformation);
}

void cls_Pelk_WinXPCntrl::MsgCritical(const QString& info, QString* title) {
    message(info, title, QStringLiteral("Error"), 62, host::vbCritical);
}

void cls_Pelk_WinXPCntrl::MsgExclamation(const QString& info, QString* title) {
    message(info, title, QStringLiteral("Exlamation"), 61, host::vbExclamation);
}

bool cls_Pelk_WinXPCntrl::MsgQuestion(const QString& info, QString* title) {
    return question(info, settleTitle(title, QStringLiteral("Question")));
}

bool cls_Pelk_WinXPCntrl::MsgDeleteRecord() {
    return question(QStringLiteral("Are you sure you want to \ndelete current record ?"),
                    QStringLiteral("Delete record"));
}

bool cls_Pelk_WinXPCntrl::MsgExitDatabase() {
    return question(QStringLiteral("Really Exit Database ?"), QStringLiteral("Exit system"));
}

// The colour is kept in the shared request, so constructing another object of this class resets
// it.
void cls_Pelk_WinXPCntrl::ChangeMsgBackColor(quint32 newColor) {
    DialogRequest::instance().BackColor = newColor;
}

void cls_Pelk_WinXPCntrl::ShowAboutMe(const QString& title, const QString& developer, const QString& version,
                                      const QString& email, const QString& phone) {
    ShowAboutBox(title, developer, version, email, phone);
}

QImage cls_Pelk_WinXPCntrl::GetMyIcon(const QVariant& imageIndex) {
    if (host::isNumeric(imageIndex)) {
        const double n = imageIndex.toDouble();
        if (n >= 1 && n <= ImageList::count()) return ImageList::picture(int(n));
    }
    return ImageList::picture(64);
}

void cls_Pelk_WinXPCntrl::MsgError(qint32 errNumber, const QString& errDesc) {
    // MsgCritical() wants a pointer to a title; as this one is not empty, it is used as it stands.
    QString title = QStringLiteral("Error Description");
    MsgCritical(QStringLiteral("Error number : ") + QString::number(errNumber) + QLatin1Char('\n') + errDesc,
                &title);
}

QImage cls_Pelk_WinXPCntrl::GetMyBackgroundXP() {
    return ImageList::picture(QStringLiteral("bgxp1"));
}

} // namespace qkxp
