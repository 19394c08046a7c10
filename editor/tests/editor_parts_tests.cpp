// The editor's document window over the parts of a document besides its text: header and footer
// editing from the View menu and the frame's buttons, text frames and objects from the menus, the
// object dialog, and section breaks from the break dialog.

#include "../../app/testsupport/TestFirm.h"

#include "editor/DocumentWindow.h"
#include "editor/EditorDialogs.h"
#include "editor/EditorWindow.h"
#include "editor/dialogs/ObjectDialog.h"

#include "forms/Modules.h"
#include "host/Services.h"
#include "report/Reports.h"
#include "wordproc/WpTextControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <gtest/gtest.h>

#include "EditorFrame.h"
#include "host/tests/ShownMessages.h"

using app::testing::TestFirm;
using editor::DocumentWindow;
using editor::EditorWindow;

namespace app {
void registerEditor();
}

namespace {

struct Editor : edtest::EditorFrame {
    Editor() : EditorFrame(Options{.registerCommands = true}) {}
    void type(const QString& s) {
        text()->setFocus();
        QTest::keyClicks(text()->viewport(), s);
    }
    bool enabled(const char* key) const {
        return frame->toolbarButton(QString::fromLatin1(key))->isEnabled();
    }
};

QString writePng(const QTemporaryDir& dir, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(0x30, 0x60, 0x90));
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    img.save(path, "PNG");
    return path;
}

} // namespace

TEST(EditorParts, HeaderAndFooterEditingFromTheMenuAndTheButtons) {
    TestFirm firm;
    Editor e;
    DocumentWindow* d = e.doc();
    e.type(QStringLiteral("Cuerpo"));
    QAction* item = d->item(QStringLiteral("mnuView_HeadersAndFooters"));
    item->trigger();
    EXPECT_EQ(e.text()->headerFooterEditing(), 1);
    EXPECT_EQ(d->HeaderFooterActive, 1);
    EXPECT_TRUE(e.enabled("SwitchBetweenHeaderAndFooter"));
    e.type(QStringLiteral("Membrete"));
    EXPECT_EQ(e.text()->headerFooter(1)->toPlainText(), QStringLiteral("Membrete"));
    EXPECT_TRUE(d->DirtyFlag);
    // The switch puts the caret into the footer; typing goes there.
    e.frame->toolbarCommand(QStringLiteral("SwitchBetweenHeaderAndFooter"));
    EXPECT_EQ(e.text()->headerFooterEditing(), 4);
    EXPECT_EQ(d->HeaderFooterActive, 4);
    e.type(QStringLiteral("Pie"));
    EXPECT_EQ(e.text()->headerFooter(4)->toPlainText(), QStringLiteral("Pie"));
    EXPECT_EQ(e.text()->text(), QStringLiteral("Cuerpo"));
    // Esc ends the editing: the buttons go off, the menu item's mark with them, the kind stays.
    QTest::keyClick(e.text()->viewport(), Qt::Key_Escape);
    EXPECT_EQ(e.text()->headerFooterEditing(), 0);
    EXPECT_FALSE(e.enabled("SwitchBetweenHeaderAndFooter"));
    EXPECT_FALSE(e.enabled("HeaderProperties"));
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(d->HeaderFooterActive, 4);
    // With a first-page header the menu item goes there, and "Go to default" to the header.
    e.text()->setHeaderFooterParts(1 | 2 | 4);
    item->trigger();
    EXPECT_EQ(e.text()->headerFooterEditing(), 2);
    EXPECT_TRUE(e.enabled("GoToDefault"));
    e.frame->toolbarCommand(QStringLiteral("GoToDefault"));
    EXPECT_EQ(e.text()->headerFooterEditing(), 1);
    EXPECT_EQ(d->HeaderFooterActive, 1);
    item->trigger(); // clicked again: editing ends
    EXPECT_EQ(e.text()->headerFooterEditing(), 0);
    EXPECT_EQ(d->HeaderFooterActive, 0);
}

TEST(EditorParts, TextFramesAndPicturesFromTheMenusAndTheObjectDialog) {
    TestFirm firm;
    Editor e;
    DocumentWindow* d = e.doc();
    QTemporaryDir dir;
    const QString png = writePng(dir, 120, 60);
    e.type(QStringLiteral("Texto "));
    // No object selected: the Format items are off and the text popup comes up.
    d->openingRule(QStringLiteral("mnuFormat"));
    EXPECT_FALSE(d->item(QStringLiteral("mnuFormat_TextFrame"))->isEnabled());
    EXPECT_EQ(d->popupFor()->objectName(), QStringLiteral("mnuRightClick"));
    EXPECT_FALSE(app::Modules::run(QStringLiteral("editor.objectDialog"),
                                   {QVariant::fromValue(static_cast<QObject*>(e.text()))}, d)
                     .toBool());

    d->item(QStringLiteral("mnuInsert_TextFrame"))->trigger();
    e.type(QStringLiteral("En el marco"));
    d->openingRule(QStringLiteral("mnuFormat"));
    EXPECT_TRUE(d->item(QStringLiteral("mnuFormat_TextFrame"))->isEnabled());
    EXPECT_FALSE(d->item(QStringLiteral("mnuFormat_Image"))->isEnabled());
    EXPECT_TRUE(d->item(QStringLiteral("mnuFormat_TextFrameMarkerLines"))->isChecked());
    QMenu* popup = d->popupFor();
    EXPECT_EQ(popup->objectName(), QStringLiteral("mnuObjectRightClick"));
    EXPECT_TRUE(d->item(QStringLiteral("mnuObjectRightClick_FormatTextframe"))->isVisible());
    EXPECT_FALSE(d->item(QStringLiteral("mnuObjectRightClick_FormatImage"))->isVisible());
    d->item(QStringLiteral("mnuFormat_TextFrameMarkerLines"))->trigger();
    EXPECT_FALSE(e.text()->showTextFrameLines());

    // The object dialog on the frame: 2000 by 1000 twips, in the flow; floated right, 4 cm wide.
    editor::ObjectDialog frameDialog;
    ASSERT_TRUE(frameDialog.setEditorControl(e.text()));
    EXPECT_EQ(frameDialog.txtWidth()->text(), QStringLiteral("3,53"));
    EXPECT_EQ(frameDialog.txtHeight()->text(), QStringLiteral("1,76"));
    EXPECT_TRUE(frameDialog.optPlacement(0)->isChecked());
    EXPECT_FALSE(frameDialog.chkKeepRatio()->isChecked());
    frameDialog.txtWidth()->setText(QStringLiteral("4"));
    frameDialog.optPlacement(2)->setChecked(true);
    frameDialog.txtDistance()->setText(QStringLiteral("0,5"));
    frameDialog.accept();
    auto s = e.text()->selectedObjectSettings();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->width, 2268);
    EXPECT_EQ(s->height, 1000);
    EXPECT_EQ(s->placement, wordproc::WpPlaceRight);
    EXPECT_EQ(s->distance, 284);

    // A picture from the Insert menu, selected, then made twice as large keeping its proportions.
    QTextCursor end(e.text()->document());
    end.movePosition(QTextCursor::End);
    e.text()->setTextCursor(end);
    host::FileDialogs::scriptAnswers({png});
    d->item(QStringLiteral("mnuInsert_Image"))->trigger();
    QTextCursor pic(e.text()->document());
    pic.movePosition(QTextCursor::End);
    pic.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    e.text()->setTextCursor(pic);
    ASSERT_NE(e.text()->selectedObject(wordproc::WpObjectImage), 0);
    EXPECT_EQ(d->popupFor()->objectName(), QStringLiteral("mnuObjectRightClick"));
    EXPECT_TRUE(d->item(QStringLiteral("mnuObjectRightClick_FormatImage"))->isVisible());
    editor::ObjectDialog picture;
    ASSERT_TRUE(picture.setEditorControl(e.text()));
    EXPECT_EQ(picture.txtScaleWidth()->text(), QStringLiteral("100"));
    EXPECT_TRUE(picture.chkKeepRatio()->isChecked());
    EXPECT_FALSE(picture.txtDistance()->isEnabled());
    picture.txtScaleWidth()->setText(QStringLiteral("200"));
    emit picture.txtScaleWidth()->textEdited(picture.txtScaleWidth()->text());
    EXPECT_EQ(picture.txtScaleHeight()->text(), QStringLiteral("200"));
    EXPECT_EQ(picture.txtWidth()->text(), QStringLiteral("6,35"));
    EXPECT_EQ(picture.txtHeight()->text(), QStringLiteral("3,17"));
    // A width that is no length is refused with a message and nothing changes.
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::clearShown();
    picture.txtWidth()->setText(QStringLiteral("ancho"));
    picture.accept();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text,
              QStringLiteral("El ancho y el alto deben estar entre 0,03 y 55,88 cm."));
    EXPECT_EQ(e.text()->selectedObjectSettings()->width, 1800);
    picture.txtWidth()->setText(QStringLiteral("6,35"));
    picture.accept();
    EXPECT_EQ(e.text()->selectedObjectSettings()->width, 3600);
    EXPECT_EQ(e.text()->selectedObjectSettings()->height, 1800);

    // "Objeto..." lets the user pick a picture; a file that is none is told with its reason.
    const QString bad = dir.filePath(QStringLiteral("nada.png"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("nada");
    f.close();
    host::MessageBoxes::clearShown();
    host::FileDialogs::scriptAnswers({bad});
    d->item(QStringLiteral("mnuInsert_Object"))->trigger();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text, QStringLiteral("el archivo no es una imagen que se pueda leer"));
}

TEST(EditorParts, BreakDialogInsertsSectionBreaks) {
    wordproc::WpTextControl control;
    control.setText(QStringLiteral("uno dos"));
    for (int option : {2, 3}) {
        control.setSelStart(3);
        editor::frmInsertBreak dialog;
        dialog.setEditorControl(&control);
        dialog.SelectBreakOption(option);
        dialog.accept();
    }
    QList<int> starts;
    for (QTextBlock b = control.document()->begin(); b.isValid(); b = b.next())
        starts.append(b.blockFormat().intProperty(wordproc::kSectionBreakProperty));
    EXPECT_EQ(starts, (QList<int>{0, 256, 512}));
    EXPECT_EQ(control.pageCount(), 2);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
