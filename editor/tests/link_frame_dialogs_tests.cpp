// The hyperlink and target dialogs, the paragraph frames dialog, the table properties dialog and
// table splitting on a document's control; the document menus' field items; recent files and the
// single message of a file that cannot be opened.

#include "../../app/testsupport/TestFirm.h"
#include "data/tests/LargeSettings.h"

#include "editor/DocumentWindow.h"
#include "editor/EditorWindow.h"
#include "editor/RecentFiles.h"
#include "editor/dialogs/FramesDialog.h"
#include "editor/dialogs/LinkDialogs.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "report/Reports.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpTextControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

#include "EditorFrame.h"
#include "host/tests/ShownMessages.h"

using namespace editor;
using wordproc::WpTextControl;

namespace app {
// The editor's module commands and windows are set up through this call. The tests that run a
// command by name or open an editor window make it first, before the window is built.
void registerEditor();
}

namespace {

// Keeps message boxes from waiting for a click while a test runs: messages go into a list the test
// can read. The list is emptied on entry only, so a test that counts the messages of one step
// calls clearShown() again just before it.
struct Scripted {
    Scripted() {
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
    }
    ~Scripted() { host::MessageBoxes::setScripted(false); }
};

// Sets the caret by document position, where a target's marker takes one place although it has no
// text. The cursor is built anew, so a selection the control had is dropped.
void caretTo(WpTextControl& c, int position) {
    QTextCursor cur(c.document());
    cur.setPosition(position);
    c.setTextCursor(cur);
}

// Puts a target at the caret: a field with no text, whose tag is the target's name. The new
// field's id is read back as the current field, so nothing may move the caret between adding the
// field and asking for its id.
int addTarget(WpTextControl& c, const QString& name) {
    (void)c.addField(QString());
    const int id = c.currentFieldId();
    c.setFieldKind(id, wordproc::WpFieldTarget);
    c.setFieldTag(id, name);
    return id;
}

// Walks the field ids from 0, which stands for "before the first", until no further id comes.
// Targets and links count alike, so a test can tell a link that was inserted (one more) from one
// that was rewritten (the same count).
int fieldCount(WpTextControl& c) {
    int n = 0;
    for (int id = c.nextFieldId(0); id > 0; id = c.nextFieldId(id))
        ++n;
    return n;
}

// "Intro" target, then text; the caret at the end.
void documentWithTarget(WpTextControl& c) {
    // Starts from an empty text, so the target's marker lies at position 0 and the 12 letters of
    // "Hechos. Ver " follow it. Later positions rest on this.
    c.setText(QString());
    addTarget(c, QStringLiteral("Intro"));
    QTextCursor cur = c.textCursor();
    cur.insertText(QStringLiteral("Hechos. Ver "));
    c.setTextCursor(cur);
}

} // namespace

// Follows the "#" rule of the destination box: a destination that starts with "#" is a link within
// the document and must name a target that exists; one without it, a path or a web address, is
// taken as written and not looked up.
TEST(HyperlinkDialog, LinksToTargetsFilesAndAddressesAreInsertedAndRefusedWhenTheTargetIsMissing) {
    Scripted s;
    WpTextControl control;
    documentWithTarget(control);
    {
        // Picking Intro from the list gives "#Intro"; OK inserts a link to it showing the text.
        frmHyperlink d;
        d.setEditorControl(&control);
        // No field lies at the caret, so there is none to edit and OK inserts a new one.
        EXPECT_EQ(d.EditFieldId(), 0);
        ASSERT_EQ(d.lstTargets()->count(), 1);
        EXPECT_FALSE(d.OKButton()->isEnabled());
        d.txtLinkedText()->setText(QStringLiteral("la introducción"));
        d.targetClicked(0);
        EXPECT_EQ(d.txtLinkedTarget()->text(), QStringLiteral("#Intro"));
        EXPECT_TRUE(d.OKButton()->isEnabled());
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // The Intro target is the first field, so the second step of the walk gives the link just
    // inserted. Its tag is "Intro", without the "#" that the box shows: the kind of the field
    // already says that the link is local.
    const int link = control.nextFieldId(control.nextFieldId(0));
    EXPECT_EQ(control.fieldKind(link), wordproc::WpFieldLocalLink);
    EXPECT_EQ(control.fieldTag(link), QStringLiteral("Intro"));
    EXPECT_EQ(control.fieldOption(link), 1);
    control.setCurrentFieldId(link);
    EXPECT_EQ(control.currentFieldText(), QStringLiteral("la introducción"));

    struct Case {
        QString destination;
        bool accepted;
        int kind;
        QString tag;
    } cases[] = {
        {QStringLiteral("/home/estudio/escritos/demanda.rtf"), true, wordproc::WpFieldLink,
         QStringLiteral("/home/estudio/escritos/demanda.rtf")},
        {QStringLiteral("https://www.pjn.gov.ar"), true, wordproc::WpFieldLink,
         QStringLiteral("https://www.pjn.gov.ar")},
        // Only the first "#" goes: a target named "#Intro" is looked for, and there is none.
        {QStringLiteral("##Intro"), false, 0, QString()},
        {QStringLiteral("#Nada"), false, 0, QString()},
    };
    // All cases run on the same control, so the count is taken anew before each. An accepted case
    // adds one field, which becomes the current one; a refused case adds none, leaves the dialog
    // not accepted and shows one message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        host::MessageBoxes::clearShown();
        const int before = fieldCount(control);
        frmHyperlink d;
        d.setEditorControl(&control);
        d.txtLinkedText()->setText(QStringLiteral("texto"));
        d.txtLinkedTarget()->setText(c.destination);
        d.accept();
        if (c.accepted) {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            ASSERT_EQ(fieldCount(control), before + 1);
            const int id = control.currentFieldId();
            EXPECT_EQ(control.fieldKind(id), c.kind);
            EXPECT_EQ(control.fieldTag(id), c.tag);
            EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
        } else {
            EXPECT_NE(d.result(), QDialog::Accepted);
            EXPECT_EQ(fieldCount(control), before);
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
            EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("no tiene un destino")));
            // A refused destination goes back into the box with its "#", so the user can correct
            // it. "##Intro" loses one "#" for the search and gets it back, and "#Nada" becomes
            // "Nada" and then "#Nada" again.
            EXPECT_EQ(d.txtLinkedTarget()->text(), c.destination.mid(1).prepend(QLatin1Char('#')));
        }
    }
    // With a target of that name the "##" destination links to it.
    caretTo(control, 0);
    // The target goes in at the start and the caret then returns to the end, so the link is
    // inserted as a new field and does not fall on the target, where OK would have a field to
    // edit.
    addTarget(control, QStringLiteral("#Intro"));
    QTextCursor end = control.textCursor();
    end.movePosition(QTextCursor::End);
    control.setTextCursor(end);
    frmHyperlink d;
    d.setEditorControl(&control);
    d.txtLinkedText()->setText(QStringLiteral("otro"));
    d.txtLinkedTarget()->setText(QStringLiteral("##Intro"));
    d.accept();
    EXPECT_EQ(control.fieldTag(control.currentFieldId()), QStringLiteral("#Intro"));
    EXPECT_EQ(control.fieldKind(control.currentFieldId()), wordproc::WpFieldLocalLink);
}

// A field keeps its id when the dialog changes it, even when its kind changes. The two halves go
// in both directions: an external link becomes a local one, then a local one becomes external.
TEST(HyperlinkDialog, ALinkAtTheCaretIsChangedInPlace) {
    Scripted s;
    WpTextControl control;
    documentWithTarget(control);
    (void)control.addField(QStringLiteral("sitio"));
    const int external = control.currentFieldId();
    control.setFieldKind(external, wordproc::WpFieldLink);
    control.setFieldTag(external, QStringLiteral("https://a.example"));
    QTextCursor cur = control.textCursor();
    cur.insertText(QStringLiteral(" y "));
    control.setTextCursor(cur);
    (void)control.addField(QStringLiteral("arriba"));
    const int internal = control.currentFieldId();
    control.setFieldKind(internal, wordproc::WpFieldLocalLink);
    control.setFieldTag(internal, QStringLiteral("Intro"));
    const QString before = control.text();
    const int fields = fieldCount(control);

    // In text() the word "sitio" begins at 12, so this gives 15. In the document the marker moves
    // the word on to 13, and the caret still falls inside it, two letters in.
    caretTo(control, before.indexOf(QStringLiteral("sitio")) + 3); // the target's marker is not in text()
    {
        frmHyperlink d;
        d.setEditorControl(&control);
        EXPECT_EQ(d.EditFieldId(), external);
        EXPECT_EQ(d.txtLinkedText()->text(), QStringLiteral("sitio"));
        EXPECT_EQ(d.txtLinkedTarget()->text(), QStringLiteral("https://a.example"));
        EXPECT_TRUE(d.ShowTargetsOption(1)->isChecked());
        d.txtLinkedText()->setText(QStringLiteral("el sitio"));
        d.txtLinkedTarget()->setText(QStringLiteral("#Intro"));
        d.accept();
    }
    // The same count together with the new kind and tag under the old id shows that the link was
    // rewritten. A link inserted beside the old one would leave "sitio" in the text.
    EXPECT_EQ(fieldCount(control), fields);
    EXPECT_EQ(control.fieldKind(external), wordproc::WpFieldLocalLink);
    EXPECT_EQ(control.fieldTag(external), QStringLiteral("Intro"));
    EXPECT_TRUE(control.text().contains(QStringLiteral("Ver el sitio y arriba")));

    // On an internal link the boxes start empty, and OK still rewrites that field.
    caretTo(control, control.document()->toPlainText().indexOf(QStringLiteral("arriba")) + 2);
    // The position above comes from the document's own plain text, which includes the marker, so
    // it needs no allowance for it, unlike a position found in text().
    frmHyperlink d;
    d.setEditorControl(&control);
    EXPECT_EQ(d.EditFieldId(), internal);
    EXPECT_TRUE(d.txtLinkedText()->text().isEmpty());
    EXPECT_TRUE(d.ShowTargetsOption(0)->isChecked());
    d.txtLinkedText()->setText(QStringLiteral("correo"));
    d.txtLinkedTarget()->setText(QStringLiteral("mailto:estudio@example.com"));
    d.accept();
    EXPECT_EQ(fieldCount(control), fields);
    EXPECT_EQ(control.fieldKind(internal), wordproc::WpFieldLink);
    EXPECT_EQ(control.fieldTag(internal), QStringLiteral("mailto:estudio@example.com"));
}

// With a selection and no field at the caret, the dialog takes the selected text as the link's
// text, and OK puts the field in its place.
TEST(HyperlinkDialog, SelectedTextBecomesTheLink) {
    Scripted s;
    WpTextControl control;
    documentWithTarget(control);
    QTextCursor cur = control.textCursor();
    cur.insertText(QStringLiteral("los hechos."));
    cur.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 1);
    // The caret first steps back over the full stop, then 10 letters are selected: "los " is 4 and
    // "hechos" is 6. The stop stays outside the link.
    cur.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 10);
    control.setTextCursor(cur);
    frmHyperlink d;
    d.setEditorControl(&control);
    EXPECT_EQ(d.txtLinkedText()->text(), QStringLiteral("los hechos"));
    d.txtLinkedTarget()->setText(QStringLiteral("#Intro"));
    d.accept();
    // The whole text is compared because a link inserted beside the selection, and not in its
    // place, would show "los hechos" twice.
    EXPECT_EQ(control.text(), QStringLiteral("Hechos. Ver los hechos."));
    control.setCurrentFieldId(control.currentFieldId());
    EXPECT_EQ(control.currentFieldText(), QStringLiteral("los hechos"));
    EXPECT_EQ(control.fieldKind(control.currentFieldId()), wordproc::WpFieldLocalLink);
}

TEST(HyperlinkDialog, TheTargetsListHoldsEveryTargetInTextOrderAndAPickedFilesOwn) {
    Scripted s;
    QTemporaryDir dir;
    WpTextControl control;
    control.setText(QString());
    // The name "Hechos" is used twice on purpose: the list has a row for each target, not for each
    // name, and so holds three.
    for (const char* name : {"Hechos", "Prueba", "Hechos"}) {
        addTarget(control, QString::fromLatin1(name));
        QTextCursor cur = control.textCursor();
        cur.insertText(QStringLiteral(" texto "));
        control.setTextCursor(cur);
    }
    frmHyperlink d;
    d.setEditorControl(&control);
    QStringList names;
    for (int i = 0; i < d.lstTargets()->count(); ++i)
        names << d.lstTargets()->item(i)->text();
    EXPECT_EQ(names, (QStringList{"Hechos", "Prueba", "Hechos"}));
    // "Prueba" is the second field in the text, which the two steps of the walk reach. The search
    // minds capitals, and 0 means that no target has the name.
    EXPECT_EQ(frmHyperlink::GetTargetID(&control, QStringLiteral("Prueba")),
              control.nextFieldId(control.nextFieldId(0)));
    EXPECT_EQ(frmHyperlink::GetTargetID(&control, QStringLiteral("prueba")), 0);

    // A file the user picks lists its own targets; a click addresses one through the file.
    const QString other = dir.filePath(QStringLiteral("otro.rtf"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1\\ansi{\\*\\bkmkstart Anexo}x\\par}");
    }
    host::FileDialogs::scriptAnswers({other});
    d.chooseFile();
    EXPECT_TRUE(d.ShowTargetsOption(1)->isChecked());
    // Picking a file fills in its path alone, which is a whole destination in itself. Clicking one
    // of its targets then adds "#" and the name, so "#" at the start means this document and "#"
    // after a path means a place in that file.
    EXPECT_EQ(d.txtLinkedTarget()->text(), other);
    ASSERT_EQ(d.lstTargets()->count(), 1);
    d.targetClicked(0);
    EXPECT_EQ(d.txtLinkedTarget()->text(), other + QStringLiteral("#Anexo"));
    // Back to this page: the destination empties and the page's targets come back.
    d.showTargetsOf(0);
    EXPECT_TRUE(d.txtLinkedTarget()->text().isEmpty());
    EXPECT_EQ(d.lstTargets()->count(), 3);
    // Cancel in the file dialog changes nothing.
    host::FileDialogs::scriptAnswers({QString()});
    d.txtLinkedTarget()->setText(QStringLiteral("x"));
    d.chooseFile();
    EXPECT_EQ(d.txtLinkedTarget()->text(), QStringLiteral("x"));
}

TEST(TargetInputBox, NamesANewTargetOrRenamesTheOneAtTheCaret) {
    Scripted s;
    WpTextControl control;
    control.setText(QStringLiteral("Primero segundo"));
    caretTo(control, 7);
    // The box is not modal, so ShowInputBox returns while it is still open. It is made on the heap
    // and deletes itself once closed: the pointer must not be used after accept().
    auto* box = new frmInputBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setEditorControl(&control);
    box->ShowInputBox(QStringLiteral("Target Name:"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Target Name:"));
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->Text1()->text().isEmpty());
    EXPECT_FALSE(box->OKButton()->isEnabled());
    box->Text1()->setText(QStringLiteral("Medio"));
    EXPECT_TRUE(box->OKButton()->isEnabled());
    box->accept();
    QApplication::processEvents();
    const int id = control.nextFieldId(0);
    EXPECT_EQ(control.fieldKind(id), wordproc::WpFieldTarget);
    EXPECT_EQ(control.fieldTag(id), QStringLiteral("Medio"));
    // A target has no text of its own, so naming one leaves the visible text as it was.
    EXPECT_EQ(control.text(), QStringLiteral("Primero segundo"));

    // With the caret in the target the box proposes its name, and OK renames it; the caret is read
    // when OK is pressed, not when the box opened.
    QTextCursor other = control.textCursor();
    other.movePosition(QTextCursor::End);
    control.setTextCursor(other);
    // The second target is at the very end, after the text and the first marker. The caret counts
    // as in a target on either side of its marker: 7 is just before "Medio", and the end of the
    // document is just after "Final".
    const int second = addTarget(control, QStringLiteral("Final"));
    caretTo(control, 7);
    auto* rename = new frmInputBox;
    rename->setAttribute(Qt::WA_DeleteOnClose);
    rename->setEditorControl(&control);
    rename->ShowInputBox(QStringLiteral("Edit Target:"));
    EXPECT_EQ(rename->Text1()->text(), QStringLiteral("Medio"));
    QTextCursor toSecond = control.textCursor();
    toSecond.movePosition(QTextCursor::End);
    control.setTextCursor(toSecond);
    rename->Text1()->setText(QStringLiteral("Cierre"));
    rename->accept();
    // The box proposed "Medio", but the caret was at "Final" when OK was pressed, so "Final" takes
    // the new name. The user can move the caret while the box is open, which is why the two
    // moments can differ.
    EXPECT_EQ(control.fieldTag(id), QStringLiteral("Medio"));
    EXPECT_EQ(control.fieldTag(second), QStringLiteral("Cierre"));
    EXPECT_EQ(fieldCount(control), 2);
}

// ---- paragraph frames ---------------------------------------------------------------------------

TEST(FramesDialog, SizeBoxes) {
    // A point is 20 twips. The text is read with a comma or a point, rounded to whole points with
    // halves going to the even number, then held to the limits: 2,5 gives 2 points (40) and 3.5
    // gives 4 (80). Text with no number counts as 0 before the limits apply, and a number too
    // large for an int still ends at the maximum.
    struct Case {
        const char* text;
        int minimum, maximum, twips;
    } cases[] = {
        {" 3 pt", 1, 12, 60},  {"3", 1, 12, 60},      {"2.5", 1, 12, 40}, {"3.5", 1, 12, 80},
        {"2,5 pt", 1, 12, 40}, {"1,5 pt", 1, 12, 40}, {"0", 1, 12, 20},   {"-3", 1, 12, 20},
        {"40", 1, 12, 240},    {"-2", 0, 12, 0},      {"pt", 0, 12, 0},   {"99999999999", 0, 12, 240},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointsBoxToTwips(QString::fromLatin1(c.text), c.minimum, c.maximum), c.twips) << c.text;
    EXPECT_EQ(twipsToPointsText(40), QStringLiteral("2 pt"));
    // The way back to text does not round, so a box can show a half point that reading it would
    // turn into a whole one: 30 twips are shown as "1,5 pt" and read as 40.
    EXPECT_EQ(twipsToPointsText(30), QStringLiteral("1,5 pt"));
}

TEST(FramesDialog, OnlyClickedPartsChangeAndSizesAreWrittenClamped) {
    WpTextControl control;
    control.setText(QStringLiteral("uno\r\ndos"));
    control.setSelStart(0);
    // A length of -1 takes the selection to the end of the text, so both paragraphs get the frame.
    control.setSelLength(-1);
    control.setFrameParts(wordproc::WpFrameTop | wordproc::WpFrameDouble);
    control.setFrameLineThickness(30);
    control.setFrameTextGap(60);
    {
        // Opening and OK at once: no part changes; the shown sizes are written back in whole points.
        frmFramesDlg d;
        d.setEditorControl(&control);
        // A box's number is the flag of its part: 4 is the top line, 64 the double line and 1 the
        // left one. That is why the changed parts can be joined with "|" and compared with the
        // control's flags.
        EXPECT_TRUE(d.partBox(4)->isChecked());
        EXPECT_TRUE(d.partBox(64)->isChecked());
        EXPECT_FALSE(d.partBox(1)->isChecked());
        EXPECT_EQ(d.ChangedFrameParts(), 0);
        EXPECT_EQ(d.cboLineWidth()->currentText(), QStringLiteral("1,5 pt"));
        EXPECT_EQ(d.cboTextDistance()->currentText(), QStringLiteral("3 pt"));
        // The lists hold what the limits allow: 1 to 12 points for the line, and one entry more
        // for the distance, which may be 0.
        EXPECT_EQ(d.cboLineWidth()->count(), 12);
        EXPECT_EQ(d.cboTextDistance()->count(), 13);
        EXPECT_EQ(d.cboLineWidth()->itemText(2), QStringLiteral(" 3 pt"));
        d.accept();
    }
    EXPECT_EQ(control.frameParts(), wordproc::WpFrameTop | wordproc::WpFrameDouble);
    EXPECT_EQ(control.frameLineThickness(), 40); // 1,5 read with its comma, rounded to 2 points
    EXPECT_EQ(control.frameTextGap(), 60);
    {
        // Left off and on again counts as changed; clearing top and double removes them.
        frmFramesDlg d;
        d.setEditorControl(&control);
        // The left box starts empty, so three clicks leave it ticked, and its line is added. The
        // top and double boxes start ticked, and one click each takes theirs away.
        d.partBox(1)->click();
        d.partBox(1)->click();
        d.partBox(1)->click();
        d.partBox(4)->click();
        d.partBox(64)->click();
        EXPECT_EQ(d.ChangedFrameParts(), 1 | 4 | 64);
        // Typed sizes are clamped too: 40 points become 12, or 240 twips, and a distance of -2
        // becomes 0.
        d.cboLineWidth()->setEditText(QStringLiteral("40"));
        d.cboTextDistance()->setEditText(QStringLiteral("-2"));
        d.accept();
    }
    EXPECT_EQ(control.frameParts(), wordproc::WpFrameLeft);
    EXPECT_EQ(control.frameLineThickness(), 240);
    EXPECT_EQ(control.frameTextGap(), 0);
    {
        // Mixed widths show an empty box, and OK leaves them as they are; Cancel writes nothing.
        control.setSelStart(0);
        control.setSelLength(0);
        // With nothing selected only the first paragraph is changed, to 20, while the second keeps
        // 240. Selecting both again gives the mixed state, for which the control answers -1.
        control.setFrameLineThickness(20);
        control.setSelLength(-1);
        frmFramesDlg d;
        d.setEditorControl(&control);
        EXPECT_TRUE(d.cboLineWidth()->currentText().isEmpty());
        d.partBox(2)->click();
        d.reject();
        EXPECT_EQ(control.frameParts(), wordproc::WpFrameLeft);
        frmFramesDlg again;
        again.setEditorControl(&control);
        again.accept();
        EXPECT_EQ(control.frameLineThickness(), -1);
    }
}

// ---- tables -------------------------------------------------------------------------------------

TEST(TableCommands, PropertiesAreShownWrittenWhenChangedAndRefusedWhenBad) {
    Scripted s;
    app::registerEditor();
    WpTextControl control;
    control.setText(QString());
    QTextCursor cur = control.textCursor();
    QTextTableFormat tf;
    tf.setBorder(1);
    tf.setCellPadding(4);
    tf.setCellSpacing(0);
    QTextTable* table = cur.insertTable(3, 2, tf);
    // The caret stands in the second of three rows, so there is a row below it to split off.
    control.setTextCursor(table->cellAt(1, 0).firstCursorPosition());
    {
        frmTableProperties d;
        d.setEditorControl(&control);
        // The dialog works in points and the table format in pixels, at 0.75 points to a pixel: a
        // border of 1 is shown as 0,75 and a padding of 4 as 3. On the way back 6 points become 8
        // pixels.
        EXPECT_EQ(d.txtBorder()->text(), QStringLiteral("0,75"));
        EXPECT_EQ(d.txtPadding()->text(), QStringLiteral("3"));
        EXPECT_TRUE(d.txtWidth()->text().isEmpty());
        d.txtPadding()->setText(QStringLiteral("abc"));
        d.accept();
        EXPECT_NE(d.result(), QDialog::Accepted);
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        // A refused value stops OK before anything is written, and the dialog can be corrected and
        // accepted again.
        EXPECT_DOUBLE_EQ(table->format().cellPadding(), 4);
        d.txtPadding()->setText(QStringLiteral("6"));
        d.txtWidth()->setText(QStringLiteral("80 %"));
        d.cboAlignment()->setCurrentIndex(1);
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_DOUBLE_EQ(table->format().cellPadding(), 8);
    EXPECT_DOUBLE_EQ(table->format().border(), 1); // untouched
    EXPECT_EQ(table->format().width(), QTextLength(QTextLength::PercentageLength, 80));
    EXPECT_EQ(table->format().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The dialog's changes reach the document through its undo history: one step brings back the
    // padding of 4.
    control.undo();
    EXPECT_DOUBLE_EQ(table->format().cellPadding(), 4);

    // The split commands of the Tables menu.
    const QVariantList arg{QVariant::fromValue(static_cast<QObject*>(&control))};
    EXPECT_TRUE(app::Modules::run(QStringLiteral("editor.tableSplitBelow"), arg).toBool());
    int tables = 0;
    // The cast gives null for a frame that is not a table, so only tables directly in the document
    // are counted.
    for (QTextFrame* f : control.document()->rootFrame()->childFrames())
        tables += qobject_cast<QTextTable*>(f) != nullptr;
    EXPECT_EQ(tables, 2);
    EXPECT_FALSE(app::Modules::run(QStringLiteral("editor.tableSplitAbove"), arg).toBool()); // first row now
}

// ---- through the editor's windows ---------------------------------------------------------------

namespace {

using Editor = edtest::EditorFrame;

// The items are switched on or off when their menu is about to show. Sending that signal brings
// them up to date without opening a popup, which would wait for the user. Menu and item are found
// by object name and must both exist.
bool enabledAfterOpening(DocumentWindow* child, const char* menu, const char* item) {
    QMenu* m = child->findChild<QMenu*>(QString::fromLatin1(menu));
    emit m->aboutToShow();
    return child->findChild<QAction*>(QString::fromLatin1(item))->isEnabled();
}

} // namespace

TEST(DocumentMenus, FieldItemsFollowTheFieldAtTheCaretAndTargetMarkersFlip) {
    // The firm is made before the editor and so is destroyed after it: its folder outlasts the
    // window that uses it.
    app::testing::TestFirm firm;
    app::registerEditor();
    Editor e;
    WpTextControl* t = e.text();
    addTarget(*t, QStringLiteral("Intro"));
    QTextCursor cur = t->textCursor();
    cur.insertText(QStringLiteral(" texto "));
    t->setTextCursor(cur);
    (void)t->addField(QStringLiteral("ir"));
    t->setFieldKind(t->currentFieldId(), wordproc::WpFieldLocalLink);
    t->setFieldTag(t->currentFieldId(), QStringLiteral("Intro"));
    DocumentWindow* doc = e.doc();
    // The marker is at 0, " texto " fills 1 to 7 and "ir" 8 and 9. Position 0 is therefore on the
    // target, 4 in plain text and 9 inside the link. Inserting is offered only away from both
    // fields.
    struct Case {
        int position;
        bool hyperlink, target, insert;
    } cases[] = {{0, false, true, false}, {4, false, false, true}, {9, true, false, false}};
    for (const Case& c : cases) {
        caretTo(*t, c.position);
        EXPECT_EQ(enabledAfterOpening(doc, "mnuEdit", "mnuEdit_Hyperlink"), c.hyperlink) << c.position;
        EXPECT_EQ(enabledAfterOpening(doc, "mnuEdit", "mnuEdit_Target"), c.target) << c.position;
        EXPECT_EQ(enabledAfterOpening(doc, "mnuInsert", "mnuInsert_Hyperlink"), c.insert) << c.position;
        EXPECT_EQ(enabledAfterOpening(doc, "mnuInsert", "mnuInsert_Target"), c.insert) << c.position;
    }
    auto* markers = doc->findChild<QAction*>(QStringLiteral("mnuFormat_TargetMarkers"));
    markers->trigger();
    EXPECT_TRUE(t->showTargetMarkers());
    EXPECT_TRUE(markers->isChecked());
    // The control is changed behind the menu's back, so the tick is out of date until the menu is
    // about to show again.
    t->setShowTargetMarkers(false);
    emit doc->findChild<QMenu*>(QStringLiteral("mnuFormat"))->aboutToShow();
    EXPECT_FALSE(markers->isChecked());
    // A click on the internal link takes the caret to its target.
    caretTo(*t, t->document()->toPlainText().indexOf(QStringLiteral("ir")) + 1);
    EXPECT_TRUE(doc->followLink(t->textCursor().position()));
    EXPECT_EQ(t->textCursor().position(), 0);
}

TEST(EditorFiles, RecentFilesAreKeptNewestFirstAndAMissingOneIsDropped) {
    Scripted s;
    app::testing::TestFirm firm;
    app::registerEditor();
    Editor e;
    e.text()->setText(QStringLiteral("escrito"));
    QStringList saved;
    // One document is saved under five names, and each goes to the front of the expected list. The
    // recent list holds four, so it must be escrito5 to escrito2, with escrito1 pushed out.
    for (int i = 1; i <= 5; ++i) {
        const QString path = firm.dir.filePath(QStringLiteral("escrito%1.rtf").arg(i));
        ASSERT_TRUE(e.frame->SaveDocument(e.doc(), path));
        saved.prepend(path);
    }
    EXPECT_EQ(RecentFiles::list(), saved.mid(0, 4));
    EXPECT_TRUE(QFile(firm.dir.filePath(QStringLiteral("torvane.ini"))).exists());
    // The document window's file menu shows them.
    QMenu* file = e.doc()->findChild<QMenu*>(QStringLiteral("mnuFile"));
    emit file->aboutToShow();
    QAction* first = nullptr;
    for (QAction* a : file->actions())
        if (a->objectName() == QLatin1String("mnuRecentFile(1)")) first = a;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->text().endsWith(QStringLiteral("escrito5.rtf")));
    // Opening one puts it first; one deleted since is said once and dropped.
    ASSERT_TRUE(e.frame->OpenRecentFile(2));
    // OpenRecentFile counts from 0, though the menu items are numbered from 1: 2 is escrito3, the
    // third entry. Once it moves to the front the order is 3, 5, 4, 2, so 1 below means escrito5,
    // the file removed here.
    EXPECT_EQ(RecentFiles::list().first(), saved.at(2));
    QFile::remove(saved.at(0));
    host::MessageBoxes::clearShown();
    const int windows = int(e.frame->documents().size());
    EXPECT_EQ(e.frame->OpenRecentFile(1), nullptr);
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_FALSE(RecentFiles::list().contains(saved.at(0)));
    // A file that is gone must not leave an empty window behind.
    EXPECT_EQ(int(e.frame->documents().size()), windows);
    // An index past the end of the list gives null.
    EXPECT_EQ(e.frame->OpenRecentFile(7), nullptr);
    // A path is shown as it is: its ampersand is no key to underline.
    const QString withAmpersand = firm.dir.filePath(QStringLiteral("Pérez & Gómez.rtf"));
    // The file just saved goes to the front, so the first item, found earlier, now shows it. In a
    // menu text "&" underlines the next letter and "&&" shows one ampersand: the one before the 1
    // is meant as a key, those of the path are doubled.
    ASSERT_TRUE(e.frame->SaveDocument(e.doc(), withAmpersand));
    emit file->aboutToShow();
    EXPECT_EQ(first->text(),
              QStringLiteral("&1 ") + QString(withAmpersand).replace(u'&', QStringLiteral("&&")))
        << "the menu takes the path's ampersand for a key to underline, and does not show it";
}

// The recent list is kept in torvane.ini beside the firm's other settings: a settings file the
// program could not read whole (another program's recent list of 100,000 entries) is left as it is
// by every save, and the user hears why once.
TEST(EditorFiles, TheRecentListNeverWritesOverSettingsItCouldNotRead) {
    Scripted s;
    app::testing::TestFirm firm;
    app::registerEditor();
    const QString ini = firm.dir.filePath(QStringLiteral("torvane.ini"));
    const QByteArray settings = settingsWithManyRecent(100000);
    {
        // The inner block closes the file, so all its bytes are on the disk before the editor is
        // opened and reads its settings.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(settings), settings.size());
    }
    Editor e;
    e.text()->setText(QStringLiteral("escrito"));
    host::MessageBoxes::clearShown();
    // Each save would add to the recent list, so three of them show both that the file stays as it
    // is and that the message is not repeated.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(
            e.frame->SaveDocument(e.doc(), firm.dir.filePath(QStringLiteral("escrito%1.rtf").arg(i))));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    // The comparison is made outside the macro so that a failure prints 200 bytes and not two
    // whole settings files.
    EXPECT_TRUE(after == settings) << "the settings file was written over with " << after.size()
                                   << " bytes: " << after.left(200).toStdString();
    int told = 0;
    // Only messages that name the settings file are counted; others do not matter here.
    for (const host::ShownMessage& m : host::MessageBoxes::shown())
        told += m.text.contains(QStringLiteral("torvane.ini")) ? 1 : 0;
    EXPECT_EQ(told, 1) << "the user is not told once why the recent list is not kept";
}

TEST(EditorFiles, ADamagedFileGivesOneMessage) {
    Scripted s;
    app::testing::TestFirm firm;
    app::registerEditor();
    Editor e;
    // The same 40 letters are no valid content for any of the three endings. Each file is closed
    // before it is opened in the editor, so that the bytes are written, and the messages are
    // cleared for each so that one is counted per file.
    for (const char* name : {"roto.rtf", "roto.docx", "roto.txm"}) {
        const QString bad = firm.dir.filePath(QString::fromLatin1(name));
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(40, 'x'));
        f.close();
        host::MessageBoxes::clearShown();
        EXPECT_FALSE(e.frame->FileOpen(bad));
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << name;
        // Told by the reader ("No se pudo abrir …") or refused at the door as no document of its
        // kind ("… no se abre en el editor."): either way the file is named and said not opened.
        const QString text = shownmessages::at(0).text;
        EXPECT_TRUE(text.contains(QString::fromLatin1(name))) << qPrintable(text);
        EXPECT_TRUE(text.startsWith(QStringLiteral("No se pudo abrir")) ||
                    text.contains(QStringLiteral("no se abre en el editor")))
            << qPrintable(text);
    }
}

// The tests build widgets, which need a QApplication, so it is made before they run. GoogleTest
// reads the arguments first and takes out its own flags, and Qt gets what is left.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
