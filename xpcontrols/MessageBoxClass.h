#pragma once
// cls_Pelk_WinXPCntrl: the public class through which a host shows the library's themed message
// and input boxes, its about box and pictures of its image list. Each message or input method
// fills the DialogRequest, shows the dialog modally and returns the answer; when the themed road
// cannot be taken, the standard boxes of host::MessageBoxes / host::InputBoxes stand in with the
// same texts. Arguments the old interface passed by reference are pointers here: an empty title
// gets the title that was used written back, an icon number above 72 gets 1.

#include "QkxpExport.h"

#include <QImage>
#include <QString>
#include <QVariant>

namespace qkxp {

class QKXP_EXPORT cls_Pelk_WinXPCntrl {
public:
    static constexpr const char* kClassName = "QKXPCntrl.cls_Pelk_WinXPCntrl";

    // Creating an object puts the dialogs' background back to &HD8E9EC.
    cls_Pelk_WinXPCntrl();

    QString InputBoxXP(const QString& message, QString* title = nullptr);
    bool ShowMessage(const QString& message, QString* title = nullptr, int type = 0, int* icon = nullptr,
                     bool set = false, QObject* object = nullptr);
    void MsgInformation(const QString& info, QString* title = nullptr);
    void MsgCritical(const QString& info, QString* title = nullptr);
    void MsgExclamation(const QString& info, QString* title = nullptr);
    bool MsgQuestion(const QString& info, QString* title = nullptr);
    bool MsgDeleteRecord();
    bool MsgExitDatabase();
    void ChangeMsgBackColor(quint32 newColor);
    void ShowAboutMe(const QString& title = {}, const QString& developer = {}, const QString& version = {},
                     const QString& email = {}, const QString& phone = {});
    [[nodiscard]] QImage GetMyIcon(const QVariant& imageIndex);
    void MsgError(qint32 errNumber, const QString& errDesc);
    [[nodiscard]] QImage GetMyBackgroundXP();

    // Whether the themed dialogs can be shown (a widget application is running); a host or a
    // test may turn them off so that the standard boxes stand in.
    static void setThemedDialogsAvailable(bool available);
    [[nodiscard]] static bool themedDialogsAvailable();

private:
    // The road of the Msg methods; false when the themed dialog could not be shown.
    bool showThemed(const QString& title, const QString& message, int picture, bool yesNo, bool* answer);
    void message(const QString& info, QString* title, const QString& defaultTitle, int picture,
                 int fallbackFlags);
    bool question(const QString& info, const QString& title);
};

} // namespace qkxp
