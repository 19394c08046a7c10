/*
 * Drives the themed message, input and About dialogs through their public calls, clicking and
 * typing as a user would, and checks answers, layout and fallbacks. A modal call blocks, so a test
 * first queues an action with whenModal, then makes the call, then checks what the action
 * captured. Most calls pass their texts and settings through the single DialogRequest record,
 * which keeps its values between dialogs and tests. Tests that replace the standard boxes, the
 * launcher or PATH change process-wide state, so they clear or restore it at their end.
 */
#include "AboutBox.h"
#include "DialogRequest.h"
#include "ImageList.h"
#include "InputDialog.h"
#include "MessageBoxClass.h"
#include "MessageDialog.h"
#include "TestSupport.h"
#include "XPButton.h"
#include "XPF.h"
#include "XPForm.h"
#include "XPText.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "host/tests/ShownMessages.h"
#include "host/tests/TestTime.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace qkxp;
using namespace qkxp::test;

namespace {

// Acts on the next modal dialog as soon as it shows (the call that opens it does not return
// before the dialog closes). The dialog is guarded before `act` clicks: one its click did not
// close is closed once the test's server time has passed, and the test fails instead of hanging.
void whenModal(std::function<void(QWidget*)> act) {
    // The timer has no parent and polls until a modal dialog is visible, from inside the event
    // loop that dialog runs. Each call must therefore be followed by one that opens a dialog;
    // otherwise the timer stays armed and acts on a later one.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) return;
        // Stopping comes before `act`, because a click may run the event loop again and a live
        // timer would then act twice. Deletion is deferred since this code runs inside the timer's
        // own signal.
        timer->stop();
        timer->deleteLater();
        testtime::guardModal(dialog);
        act(dialog);
    });
    timer->start();
}

void click(QWidget* w) {
    // A fatal assertion only returns from this helper: the test is marked failed, but its caller
    // carries on and the dialog stays open until the guard closes it.
    ASSERT_NE(w, nullptr);
    sendMouse(w, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    // The last argument is the set of buttons still held, so it is empty on release although the
    // left button caused the event.
    sendMouse(w, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
}

void clickNamed(QWidget* dialog, const char* name) {
    click(dialog->findChild<QWidget*>(QString::fromLatin1(name)));
}

// Types text that QTest's key tables do not cover (accented letters).
void typeText(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        // The text carried by the event is what the edit inserts, so the key code can stay
        // unknown. Each character goes out as one press without a release.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(w, &press);
    }
}

void clickSkinClose(QWidget* dialog) {
    // The close button is a piece of the skin and is fetched from it, not looked up by name among
    // the dialog's children as clickNamed does.
    auto* skin = dialog->findChild<FrameSkin*>();
    ASSERT_NE(skin, nullptr);
    click(skin->piece(QStringLiteral("CloseButton")));
}

} // namespace

// Pure arithmetic in twips, with no window shown. The last two arguments select the icon and the
// Yes/No pair, and the four combinations are checked in turn before the wrapping case.
TEST(MessageLayoutTest, SizesTheDialogToItsText) {
    // A one-line text 400 twips wide, 195 high.
    MessageLayout l = layoutMessage(400, 195, 20, true, false);
    EXPECT_DOUBLE_EQ(l.frameWidth, 3200);
    EXPECT_DOUBLE_EQ(l.okTop, 1350);
    // Fits an OK button 1005 wide centred in the frame: (3200 - 1005) / 2 = 1097.5.
    EXPECT_DOUBLE_EQ(l.okLeft, 1097.5);
    EXPECT_DOUBLE_EQ(l.frameHeight, 1875);
    EXPECT_DOUBLE_EQ(l.labelLeft, 930);

    l = layoutMessage(400, 195, 20, true, true);
    EXPECT_DOUBLE_EQ(l.yesLeft, 550);
    EXPECT_DOUBLE_EQ(l.noLeft, 1645);
    EXPECT_DOUBLE_EQ(l.yesNoTop, 1280);
    // The frame ends 525 below the top of the button row here (1805 - 1280), as it does with OK
    // alone (1875 - 1350).
    EXPECT_DOUBLE_EQ(l.frameHeight, 1805);

    l = layoutMessage(400, 195, 20, false, true);
    EXPECT_DOUBLE_EQ(l.frameWidth, 2760);
    EXPECT_DOUBLE_EQ(l.yesLeft, 300);
    EXPECT_DOUBLE_EQ(l.noLeft, 1455);
    EXPECT_DOUBLE_EQ(l.yesNoTop, 965);

    l = layoutMessage(400, 195, 20, false, false);
    EXPECT_DOUBLE_EQ(l.frameWidth, 1000);
    // The same centring gives (1000 - 1005) / 2 = -2.5: nothing clamps the position when the frame
    // is narrower than the button.
    EXPECT_DOUBLE_EQ(l.okLeft, -2.5);

    // A text 9000 wide exceeds the widest label, so the width is held at 5800 and the label grows
    // in height instead.
    l = layoutMessage(9000, 195, 150, false, false);
    EXPECT_TRUE(l.labelWraps);
    EXPECT_DOUBLE_EQ(l.labelWidth, 5800);
    EXPECT_DOUBLE_EQ(l.labelHeight, 900);
}

TEST(MessageBoxClassTest, MessagesAnswerThroughTheRequestRecord) {
    app();
    cls_Pelk_WinXPCntrl box;
    // Passed empty by pointer, so the call fills in its default title and the caller can read back
    // what was used.
    QString title;
    QString shownTitle;
    bool iconShown = false;
    whenModal([&](QWidget* d) {
        shownTitle = d->findChild<XPF*>(QStringLiteral("XPM"))->caption();
        auto* icon = d->findChild<QLabel*>(QStringLiteral("IMG"));
        // Image comparison also requires equal pixel formats, and going through a pixmap may
        // change the format, so the expected picture is converted to the label's format first.
        iconShown = icon->isVisibleTo(d) &&
                    icon->pixmap().toImage() ==
                        ImageList::picture(63).convertToFormat(icon->pixmap().toImage().format());
        clickNamed(d, "CmdOK");
    });
    box.MsgInformation(QStringLiteral("Los datos se guardaron."), &title);
    EXPECT_EQ(title, QStringLiteral("Information"));
    EXPECT_EQ(shownTitle, QStringLiteral("Information"));
    EXPECT_TRUE(iconShown);

    whenModal([](QWidget* d) { clickNamed(d, "CmdRespon1"); });
    EXPECT_TRUE(box.MsgQuestion(QStringLiteral("¿Continuar?")));
    whenModal([](QWidget* d) { clickSkinClose(d); });
    EXPECT_FALSE(box.MsgQuestion(QStringLiteral("¿Continuar?"))); // the Yes of before does not survive
    whenModal([](QWidget* d) { clickNamed(d, "CmdRespon0"); });
    EXPECT_FALSE(box.MsgDeleteRecord());
    // The record still holds the texts after the dialog has closed, which lets the default title
    // and message be checked here without capturing them in the action.
    EXPECT_EQ(DialogRequest::instance().Title, QStringLiteral("Delete record"));
    EXPECT_EQ(DialogRequest::instance().Message,
              QStringLiteral("Are you sure you want to \ndelete current record ?"));

    // ShowMessage: an icon past 72 becomes 1; type 2 asks Yes or No; no icon puts the text at 300 twips.
    int icon = 80;
    // Starts at a value the expected position cannot have, so an action that never ran fails the
    // check below.
    double textLeft = -1;
    whenModal([&](QWidget* d) {
        EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("CmdRespon1"))->isVisibleTo(d));
        clickNamed(d, "CmdRespon1");
    });
    EXPECT_TRUE(box.ShowMessage(QStringLiteral("Hola"), nullptr, 2, &icon));
    // The replacement number is written back through the caller's pointer, not just used for
    // display.
    EXPECT_EQ(icon, 1);
    int none = 0;
    whenModal([&](QWidget* d) {
        textLeft = d->findChild<QLabel*>(QStringLiteral("LbText"))->x();
        clickNamed(d, "CmdOK");
    });
    // OK is not a Yes: a dialog without the Yes/No pair answers False even when confirmed.
    EXPECT_FALSE(box.ShowMessage(QStringLiteral("Hola"), nullptr, 0, &none));
    EXPECT_EQ(textLeft, host::twipsToPixels(300));

    // MsgError: two lines under its own title.
    QString errorText;
    whenModal([&](QWidget* d) {
        errorText = d->findChild<QLabel*>(QStringLiteral("LbText"))->text();
        clickNamed(d, "CmdOK");
    });
    box.MsgError(5, QStringLiteral("Sin acceso"));
    EXPECT_EQ(errorText, QStringLiteral("Error number : 5\nSin acceso"));
    EXPECT_EQ(DialogRequest::instance().Title, QStringLiteral("Error Description"));

    // The background colour lasts until the next object of the class.
    box.ChangeMsgBackColor(0xFFFFFF);
    QColor background;
    whenModal([&](QWidget* d) {
        background = d->palette().color(QPalette::Window);
        clickNamed(d, "CmdOK");
    });
    box.MsgCritical(QStringLiteral("x"));
    EXPECT_EQ(background, QColor(Qt::white));
    // Constructing the object is the step under test: it puts the default colour back into the
    // shared record, even while `box` still exists.
    cls_Pelk_WinXPCntrl another;
    EXPECT_EQ(DialogRequest::instance().BackColor, 0xD8E9ECu);
}

TEST(MessageBoxClassTest, TextsThatLookLikeMarkupAreShownAsTheyAre) {
    app();
    DialogRequest& req = DialogRequest::instance();
    req.Title = QStringLiteral("Aviso");
    req.Message = QStringLiteral("<b>Vence</b> hoy");
    req.ShowIcon = false;
    req.YesNo = false;
    // The dialogs take their texts from the record when constructed, so it must be filled first.
    // They are never shown, hence no whenModal.
    MessageDialog message;
    auto* text = message.findChild<QLabel*>(QStringLiteral("LbText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), req.Message);
    InputDialog input;
    auto* prompt = input.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->textFormat(), Qt::PlainText);
}

TEST(MessageBoxClassTest, InputBoxAnswers) {
    app();
    cls_Pelk_WinXPCntrl box;
    // Text and key are captured by value because the inner action runs only after this lambda has
    // returned, once InputBoxXP has opened its dialog.
    auto typeAnd = [](const QString& text, Qt::Key key) {
        whenModal([text, key](QWidget* d) {
            auto* edit = d->findChild<XPText*>(QStringLiteral("Text1"))->innerEdit();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, key);
        });
    };
    typeAnd(QStringLiteral("abc"), Qt::Key_Return);
    QString title;
    EXPECT_EQ(box.InputBoxXP(QStringLiteral("Apellido:"), &title), QStringLiteral("abc"));
    EXPECT_EQ(title, libraryTitle());
    typeAnd(QString(), Qt::Key_Return);
    // Qt treats null and empty strings as equal, so confirming an empty field and cancelling give
    // results this comparison cannot tell apart.
    EXPECT_EQ(box.InputBoxXP(QStringLiteral("Apellido:")), QString());
    typeAnd(QStringLiteral("abc"), Qt::Key_Escape);
    EXPECT_EQ(box.InputBoxXP(QStringLiteral("Apellido:")), QString());
    // Text is typed before closing to show that the close button discards it, just as Escape does
    // above.
    whenModal([](QWidget* d) {
        QTest::keyClicks(d->findChild<XPText*>(QStringLiteral("Text1"))->innerEdit(), QStringLiteral("abc"));
        clickSkinClose(d);
    });
    EXPECT_EQ(box.InputBoxXP(QStringLiteral("Apellido:")), QString());
    whenModal([](QWidget* d) {
        typeText(d->findChild<XPText*>(QStringLiteral("Text1"))->innerEdit(), QStringLiteral("Pérez"));
        clickNamed(d, "CmdRespon1");
    });
    EXPECT_EQ(box.InputBoxXP(QStringLiteral("Apellido:")), QStringLiteral("Pérez"));
}

TEST(MessageBoxClassTest, StandardBoxesStandInWhenTheThemedOnesCannotShow) {
    app();
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::clearShown();
    // A static switch for the whole class, so it must be turned on again below or later tests
    // would get standard boxes as well.
    cls_Pelk_WinXPCntrl::setThemedDialogsAvailable(false);
    cls_Pelk_WinXPCntrl box;
    QString title;
    box.MsgExclamation(QStringLiteral("Cuidado"), &title);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text, QStringLiteral("Cuidado"));
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Exlamation"));
    EXPECT_EQ(shownmessages::at(0).style, 48);
    // The answer is queued before the call, since a scripted box returns at once and no whenModal
    // action is involved.
    host::MessageBoxes::scriptAnswers({host::vbYes});
    EXPECT_TRUE(box.MsgExitDatabase());
    // Style 36 is the Visual Basic sum of Yes/No buttons (4) and the question icon (32); the plain
    // warning above has 48 alone. Indexes follow the order of the boxes since clearShown.
    EXPECT_EQ(shownmessages::at(1).style, 36);
    EXPECT_EQ(shownmessages::at(1).title, QStringLiteral("Exit system"));
    host::InputBoxes::scriptAnswers({QStringLiteral("hola")});
    EXPECT_EQ(box.InputBoxXP(QStringLiteral("Nombre:")), QStringLiteral("hola"));
    int icon = 3;
    EXPECT_FALSE(box.ShowMessage(QStringLiteral("x"), nullptr, 1, &icon)); // no stand-in: False
    cls_Pelk_WinXPCntrl::setThemedDialogsAvailable(true);
    host::MessageBoxes::clearShown();
}

TEST(MessageBoxClassTest, PicturesOfTheImageList) {
    app();
    cls_Pelk_WinXPCntrl box;
    // Picture 64 is the fallback for whatever is not a usable number: zero, negative, past 162,
    // text or an empty variant. The two checks after the loop show that 162 is still accepted and
    // that a double such as 5.0 counts as a number.
    const QImage question = ImageList::picture(64);
    for (const QVariant& v :
         {QVariant(0), QVariant(-3), QVariant(163), QVariant(QStringLiteral("bgxp1")), QVariant()})
        EXPECT_EQ(box.GetMyIcon(v), question) << v.toString().toStdString();
    EXPECT_EQ(box.GetMyIcon(162), ImageList::picture(162));
    EXPECT_EQ(box.GetMyIcon(5.0), ImageList::picture(5));
    EXPECT_EQ(box.GetMyBackgroundXP().size(), QSize(800, 600));
}

TEST(AboutBoxTest, TextsFromTheRequestAndItsButtons) {
    app();
    DialogRequest& req = DialogRequest::instance();
    // The word NoVersion, in either letter case tried, asks for the library's own version; an
    // empty string stays blank, and other text is shown unchanged.
    const struct {
        const char* version;
        QString shown;
    } cases[] = {{"NoVersion", QStringLiteral("Version ") + libraryVersion()},
                 {"NOVERSION", QStringLiteral("Version ") + libraryVersion()},
                 {"", QString()},
                 {"2.1", QStringLiteral("2.1")}};
    for (const auto& c : cases) {
        req.AboutVersion = QString::fromLatin1(c.version);
        req.AboutTitle = QStringLiteral("Torvane");
        req.AboutDeveloper = QStringLiteral("Estudio");
        // Built anew on each pass, after the record is filled, because its labels are set during
        // construction.
        AboutDialog about;
        EXPECT_EQ(about.versionLabel()->text(), c.shown) << c.version;
        EXPECT_EQ(about.titleLabel()->text(), QStringLiteral("Torvane"));
        EXPECT_EQ(about.developerLabel()->text(), QStringLiteral("Estudio"));
        EXPECT_EQ(about.skin()->caption(), QStringLiteral("About Torvane"));
        EXPECT_FALSE(about.isVisible()); // left hidden for the modal show
        EXPECT_FALSE(about.skin()->showMinimizeButton());
        EXPECT_TRUE(about.skin()->showHelpButton());
    }
    // Escape and OK close the box; "System Info" leaves it open.
    host::MessageBoxes::setScripted(true);
    host::Launcher::setRecording(true);
    bool stillOpenAfterInfo = false;
    whenModal([&](QWidget* d) {
        clickNamed(d, "command2");
        // Must be read between the click and Escape, while the dialog still exists and before it
        // is closed.
        stillOpenAfterInfo = d->isVisible();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    cls_Pelk_WinXPCntrl().ShowAboutMe(QStringLiteral("Torvane"), QStringLiteral("Estudio"),
                                      QStringLiteral("1.0"));
    EXPECT_TRUE(stillOpenAfterInfo);
    EXPECT_EQ(req.AboutVersion, QStringLiteral("1.0"));
    whenModal([](QWidget* d) { clickNamed(d, "Command1"); });
    // Returning without the guard stepping in is the whole check here: it shows that OK closed the
    // box.
    ShowAboutBox(QStringLiteral("T"), {}, {}, {}, {});
    host::Launcher::clearRecord();
    host::MessageBoxes::clearShown();
}

TEST(AboutBoxTest, SystemInformationStartsAnInstalledProgramOrSaysThereIsNone) {
    app();
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::clearShown();
    host::Launcher::setRecording(true);
    host::Launcher::clearRecord();
    const QByteArray savedPath = qgetenv("PATH");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With an empty directory as the whole PATH, no installed program can be found, so the result
    // does not depend on the machine running the test.
    qputenv("PATH", dir.path().toLocal8Bit());
    LaunchSystemInformation();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text,
              QStringLiteral("La información del sistema no está disponible en este momento."));
    EXPECT_TRUE(host::Launcher::started().isEmpty());

    QFile program(QDir(dir.path()).filePath(QStringLiteral("hardinfo")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // The owner's execute permission makes the file count as a program in the search; it is closed
    // first so that its content is on disk.
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    LaunchSystemInformation();
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_EQ(host::Launcher::started()[0].program, program.fileName());
    // Still one message, the one from the first call: finding a program means none is added.
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    qputenv("PATH", savedPath);
    host::Launcher::clearRecord();
    host::MessageBoxes::clearShown();
}
