// The formatting dialogs on a document: values written back to the selection or the page, only
// what the user changed, one undo step, Cancel writing nothing, bad lengths refused with a message.

#include "editor/dialogs/FormatDialogs.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "host/tests/ShownMessages.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>
#include <gtest/gtest.h>

using namespace editor;

namespace {

// Switches message boxes to scripted mode for the enclosing scope, so a refusal can be read back
// through shown(). The list is emptied on entry, which lets a test count just the messages raised
// after this object was declared.
struct Scripted {
    Scripted() {
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
    }
    // Turns the mode off but leaves the recorded messages in place; the next Scripted empties
    // them.
    ~Scripted() { host::MessageBoxes::setScripted(false); }
};

// Three paragraphs; the selection runs over the first two.
void threeParagraphs(wordproc::WpTextControl& control) {
    // The selection runs from 2 to 12, so it starts after "un" and ends inside "tres cuatro"
    // whether the line break counts as one position or two. Neither paragraph is fully selected,
    // which lets the tests tell paragraph-wide changes from changes to the selected text alone.
    control.setText(QStringLiteral("uno dos\r\ntres cuatro\r\ncinco"));
    control.setSelStart(2);
    control.setSelLength(10);
}

// Paragraphs are numbered from 0, so 2 is "cinco", the one outside the selection.
QTextBlock block(const wordproc::WpTextControl& control, int n) {
    return control.document()->findBlockByNumber(n);
}

} // namespace

// The expected values fit 567 twips to the centimetre, rounded to the nearest: 2,5 x 567 = 1417,5
// gives 1418. Comma and point are both accepted as the decimal sign, and a trailing "cm" and outer
// blanks are tolerated.
TEST(FormatDialogs, CentimetreBoxes) {
    struct Case {
        const char* text;
        std::optional<int> twips;
    } cases[] = {{"2,5", 1418},        {"2.5", 1418},      {" 1 cm", 567},        {"0", 0},
                 {"-1", std::nullopt}, {"", std::nullopt}, {"dos", std::nullopt}, {"60", std::nullopt},
                 {"nan", std::nullopt}};
    // The limits passed are 0 and 50 cm, so "0" is a valid length while "-1" and "60" give
    // nullopt. "nan" must be refused explicitly as well, since a number parser may accept it.
    for (const Case& c : cases)
        EXPECT_EQ(centimetresToTwips(QString::fromLatin1(c.text), 0, 50), c.twips) << c.text;
    // The way back goes through text with at most two decimals and no trailing zeros: 1440 / 567 =
    // 2,5397 shows as "2,54", and 1134 / 567 as plain "2".
    EXPECT_EQ(twipsToCentimetres(1440), QStringLiteral("2,54"));
    EXPECT_EQ(twipsToCentimetres(1134), QStringLiteral("2"));
    EXPECT_EQ(twipsToCentimetres(0), QStringLiteral("0"));
}

TEST(FormatDialogs, FontWritesOnlyWhatChangedInOneUndoStep) {
    wordproc::WpTextControl control;
    threeParagraphs(control);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    control.mergeCharFormat(italic); // the selection is italic; bold is left alone below
    {
        FontDialog cancelled;
        cancelled.setEditorControl(&control);
        // Index 1 is how an italic selection that is not bold reads, so the dialog has loaded its
        // boxes from the control.
        EXPECT_EQ(cancelled.cboStyle()->currentIndex(), 1);
        cancelled.cboSize()->setEditText(QStringLiteral("30"));
        cancelled.reject();
    }
    EXPECT_NE(control.currentCharFormat().fontPointSize(), 30);

    FontDialog dialog;
    dialog.setEditorControl(&control);
    dialog.cboSize()->setEditText(QStringLiteral("18,5"));
    dialog.chkUnderline()->setChecked(true);
    dialog.cboPosition()->setCurrentIndex(1);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QTextCharFormat f = control.currentCharFormat();
    EXPECT_DOUBLE_EQ(f.fontPointSize(), 18.5);
    EXPECT_TRUE(f.fontUnderline());
    EXPECT_TRUE(f.fontItalic()); // style not touched: kept
    EXPECT_EQ(f.verticalAlignment(), QTextCharFormat::AlignSuperScript);
    // Outside the selection nothing changed.
    QTextCursor after(control.document());
    // A cursor's charFormat() describes the character before it, so two positions in reads the "i"
    // of "cinco", well inside the unselected paragraph.
    after.setPosition(block(control, 2).position() + 2);
    EXPECT_FALSE(after.charFormat().fontUnderline());
    // One undo must take back the dialog's change and stop there: the underline goes, but the
    // italic merged before the dialog opened is a separate, earlier step and stays.
    control.undo();
    EXPECT_FALSE(control.currentCharFormat().fontUnderline());
    EXPECT_TRUE(control.currentCharFormat().fontItalic());

    Scripted scripted;
    FontDialog bad;
    bad.setEditorControl(&control);
    bad.cboSize()->setEditText(QStringLiteral("grande"));
    bad.accept();
    // A QDialog that has not been closed also reports Rejected, because that is the initial
    // result. The message checked next is what shows that accept() refused the size.
    EXPECT_EQ(bad.result(), QDialog::Rejected); // still open
    // ASSERT rather than EXPECT, because the next line reads entry 0 and must not run on an empty
    // list.
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text, QStringLiteral("El tamaño debe ser un número entre 1 y 1638."));
}

TEST(FormatDialogs, ParagraphAppliesToEverySelectedParagraph) {
    wordproc::WpTextControl control;
    threeParagraphs(control);
    ParagraphDialog dialog;
    dialog.setEditorControl(&control);
    EXPECT_EQ(dialog.txtLeft()->text(), QStringLiteral("0"));
    dialog.cboAlignment()->setCurrentIndex(3);
    dialog.txtLeft()->setText(QStringLiteral("2,5"));
    // A first-line indent may be negative, for a hanging indent. -0,5 x 567 = -283,5, and the
    // expected -284 shows that halves round away from zero.
    dialog.txtFirstLine()->setText(QStringLiteral("-0,5"));
    // The spacing is entered in points and checked below in twips, 20 to the point: 12 x 20 = 240.
    dialog.spnAfter()->setValue(12);
    dialog.cboLineSpacing()->setCurrentIndex(2);
    dialog.accept();
    for (int n : {0, 1}) {
        const QTextBlockFormat f = block(control, n).blockFormat();
        EXPECT_TRUE(f.alignment() & Qt::AlignJustify) << n;
        EXPECT_EQ(wordproc::layoutToTwips(f.leftMargin()), 1418) << n;
        EXPECT_EQ(wordproc::layoutToTwips(f.textIndent()), -284) << n;
        EXPECT_EQ(wordproc::layoutToTwips(f.bottomMargin()), 240) << n;
        EXPECT_DOUBLE_EQ(f.lineHeight(), 200) << n;
    }
    EXPECT_EQ(block(control, 2).blockFormat().leftMargin(), 0);
    // A second dialog on the same selection must read back what the first one wrote, with 1418
    // twips showing again as "2,5".
    ParagraphDialog shown;
    shown.setEditorControl(&control);
    EXPECT_EQ(shown.txtLeft()->text(), QStringLiteral("2,5"));
    EXPECT_EQ(shown.cboAlignment()->currentIndex(), 3);
    EXPECT_EQ(shown.spnAfter()->value(), 12);
    control.undo(); // the whole change is one step
    EXPECT_EQ(block(control, 0).blockFormat().leftMargin(), 0);
    EXPECT_EQ(block(control, 1).blockFormat().leftMargin(), 0);

    Scripted scripted;
    ParagraphDialog bad;
    bad.setEditorControl(&control);
    // A valid change is paired with a bad length on purpose: the alignment must not reach the
    // document when the right indent is refused, so the boxes have to be checked before anything
    // is written.
    bad.cboAlignment()->setCurrentIndex(1);
    bad.txtRight()->setText(QStringLiteral("-3"));
    bad.accept();
    EXPECT_EQ(bad.result(), QDialog::Rejected);
    // value(0) returns an empty entry when nothing was shown, so a missing message fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(host::MessageBoxes::shown().value(0).text,
              QStringLiteral("La medida de la sangría derecha no es válida."));
    EXPECT_FALSE(block(control, 0).blockFormat().alignment() & Qt::AlignHCenter); // nothing written
}

// setTab() and removeTab() work on the dialog's own list, and the paragraphs receive the stops on
// accept(). The list is kept in order of position, so the stop at 2,5 cm comes first although it
// was entered after the one at 5 cm.
TEST(FormatDialogs, TabStopsSetRemoveAndApply) {
    wordproc::WpTextControl control;
    threeParagraphs(control);
    Scripted scripted;
    TabDialog dialog;
    dialog.setEditorControl(&control);
    EXPECT_EQ(dialog.lstTabs()->count(), 0);
    dialog.txtPosition()->setText(QStringLiteral("5"));
    dialog.cboKind()->setCurrentIndex(2);
    EXPECT_TRUE(dialog.setTab());
    dialog.txtPosition()->setText(QStringLiteral("2,5"));
    dialog.cboKind()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.setTab());
    dialog.txtPosition()->setText(QStringLiteral("5,0")); // same place: replaces the right tab
    dialog.cboKind()->setCurrentIndex(3);
    EXPECT_TRUE(dialog.setTab());
    // A position that is not a number returns false, shows one message and leaves the list at two
    // stops.
    dialog.txtPosition()->setText(QStringLiteral("x"));
    EXPECT_FALSE(dialog.setTab());
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    ASSERT_EQ(dialog.lstTabs()->count(), 2);
    EXPECT_EQ(dialog.lstTabs()->item(0)->text(), QStringLiteral("2,5 cm  Izquierda"));
    EXPECT_EQ(dialog.lstTabs()->item(1)->text(), QStringLiteral("5 cm  Decimal"));
    // The list now holds 2,5, 5 and 8 cm, so row 2 is the new stop; removing it leaves the two
    // that the paragraphs must receive.
    dialog.txtPosition()->setText(QStringLiteral("8"));
    EXPECT_TRUE(dialog.setTab());
    dialog.lstTabs()->setCurrentRow(2);
    dialog.removeTab();
    dialog.accept();
    for (int n : {0, 1}) {
        const auto tabs = block(control, n).blockFormat().tabPositions();
        ASSERT_EQ(tabs.size(), 2) << n;
        EXPECT_EQ(wordproc::layoutToTwips(tabs[0].position), 1418);
        EXPECT_EQ(tabs[1].type, QTextOption::DelimiterTab);
    }
    EXPECT_TRUE(block(control, 2).blockFormat().tabPositions().isEmpty());
    // The stops survive the document's own format.
    wordproc::WpTextControl copy;
    copy.loadFromBytes(control.saveToBytes(wordproc::WpFormatRtf), wordproc::WpFormatRtf);
    EXPECT_EQ(copy.document()->firstBlock().blockFormat().tabPositions().size(), 2);

    TabDialog clear;
    clear.setEditorControl(&control);
    EXPECT_EQ(clear.lstTabs()->count(), 2);
    clear.clearTabs();
    clear.reject(); // Cancel: the stops stay
    EXPECT_EQ(block(control, 0).blockFormat().tabPositions().size(), 2);
}

TEST(FormatDialogs, StylesSetHeadingsAndBackToNormal) {
    wordproc::WpTextControl control;
    threeParagraphs(control);
    StyleDialog dialog;
    dialog.setEditorControl(&control);
    EXPECT_EQ(dialog.lstStyles()->currentItem()->text(), QStringLiteral("Normal"));
    EXPECT_EQ(dialog.lstStyles()->count(), 5);
    dialog.lstStyles()->setCurrentRow(1);
    dialog.accept();
    for (int n : {0, 1}) {
        const QTextBlock b = block(control, n);
        EXPECT_EQ(b.blockFormat().headingLevel(), 1);
        QTextCursor c(b);
        // Reads the first character of the paragraph. In the first paragraph that is the "u" of
        // "uno", which lies before the selection start at 2, so a heading applied to the selected
        // text alone would fail here.
        c.setPosition(b.position() + 1);
        EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 16); // the whole paragraph, not just the selection
        EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    }
    EXPECT_EQ(block(control, 2).blockFormat().headingLevel(), 0);
    StyleDialog again;
    again.setEditorControl(&control);
    EXPECT_EQ(again.lstStyles()->currentRow(), 1);
    // Moving from a heading to this style must clear what the heading set: the level returns to 0
    // and the bold goes, while a 1 cm indent (567 twips) and italic come in.
    again.lstStyles()->setCurrentRow(4); // Cita
    again.accept();
    EXPECT_EQ(block(control, 0).blockFormat().headingLevel(), 0);
    EXPECT_EQ(wordproc::layoutToTwips(block(control, 0).blockFormat().leftMargin()), 567);
    EXPECT_TRUE(control.currentCharFormat().fontItalic());
    EXPECT_NE(control.currentCharFormat().fontWeight(), QFont::Bold);
    // Paragraph and character changes of a style form one undo step, so a single undo brings the
    // heading level back.
    control.undo();
    EXPECT_EQ(block(control, 0).blockFormat().headingLevel(), 1);
}

TEST(FormatDialogs, ListsCreateChangeAndEnd) {
    wordproc::WpTextControl control;
    threeParagraphs(control);
    ListDialog dialog;
    dialog.setEditorControl(&control);
    EXPECT_TRUE(dialog.optNone()->isChecked());
    EXPECT_FALSE(dialog.cboNumbering()->isEnabled());
    dialog.optNumbers()->setChecked(true);
    dialog.cboNumbering()->setCurrentIndex(3);
    dialog.spnLevel()->setValue(2);
    dialog.accept();
    QTextList* list = block(control, 0).textList();
    ASSERT_TRUE(list);
    // Both paragraphs must share the same list object, not just the same style; two separate lists
    // would each start their numbering again.
    EXPECT_EQ(block(control, 1).textList(), list);
    EXPECT_FALSE(block(control, 2).textList());
    EXPECT_EQ(list->format().style(), QTextListFormat::ListLowerRoman);
    EXPECT_EQ(list->format().indent(), 2);

    ListDialog change;
    change.setEditorControl(&control);
    EXPECT_TRUE(change.optNumbers()->isChecked());
    EXPECT_EQ(change.cboNumbering()->currentIndex(), 3);
    EXPECT_EQ(change.spnLevel()->value(), 2);
    change.optBullets()->setChecked(true);
    change.cboBullet()->setCurrentIndex(2);
    change.accept();
    // The list is fetched from the block again because the document owns the QTextList objects and
    // may replace them when the format changes.
    EXPECT_EQ(block(control, 0).textList()->format().style(), QTextListFormat::ListSquare);

    ListDialog end;
    end.setEditorControl(&control);
    end.optNone()->setChecked(true);
    end.accept();
    EXPECT_FALSE(block(control, 0).textList());
    EXPECT_FALSE(block(control, 1).textList());
    control.undo();
    EXPECT_TRUE(block(control, 0).textList());
}

TEST(FormatDialogs, PageSetupPaperOrientationAndMargins) {
    wordproc::WpTextControl control;
    PageSetupDialog dialog;
    dialog.setEditorControl(&control);
    EXPECT_EQ(dialog.cboPaper()->currentIndex(), 0); // Carta
    EXPECT_EQ(dialog.txtMargin(0)->text(), QStringLiteral("2,54"));
    dialog.cboPaper()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the signal is sent by hand to make the dialog fill in the paper size.
    emit dialog.cboPaper()->activated(1);
    EXPECT_EQ(dialog.txtHeight()->text(), QStringLiteral("35,56"));
    dialog.optLandscape()->setChecked(true); // sides swap
    EXPECT_EQ(dialog.txtWidth()->text(), QStringLiteral("35,56"));
    dialog.txtMargin(0)->setText(QStringLiteral("3"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The size comes from the centimetre boxes: 35,56 x 567 = 20162,52 gives 20163, and 21,59 x
    // 567 = 12241,53 gives 12242. These are a few twips off the exact 14 and 8,5 inches (20160 and
    // 12240), yet the reopened dialog below must still recognise the paper, with its sides
    // swapped.
    EXPECT_EQ(control.pageWidth(), 20163); // 35,56 cm
    EXPECT_EQ(control.pageHeight(), 12242);
    EXPECT_TRUE(control.pageLandscape());
    EXPECT_EQ(control.pageMarginL(), 1701);
    EXPECT_EQ(control.pageMarginT(), 1440);

    PageSetupDialog reopened;
    reopened.setEditorControl(&control);
    EXPECT_EQ(reopened.cboPaper()->currentIndex(), 1); // Oficio, turned
    EXPECT_TRUE(reopened.optLandscape()->isChecked());

    Scripted scripted;
    const wordproc::WpPageSetup before = control.pageSetup();
    // The last case passes the check on the single box but fails on the sum: the page is 35,56 cm
    // wide, and a left margin of 34 plus the right one of 2,54 leaves less than nothing for the
    // text.
    struct Case {
        int box; // -1 width, 0..3 a margin
        const char* text;
        const char* message;
    } cases[] = {{-1, "1", "El tamaño del papel debe estar entre 2,54 y 55,88 cm."},
                 {2, "abc", "La medida del margen derecho no es válida."},
                 {0, "34", "Los márgenes dejan menos de 2 cm para el texto."}};
    for (const Case& c : cases) {
        // Emptied for each case, so that value(0) below is the message of this case and not of the
        // one before.
        host::MessageBoxes::clearShown();
        PageSetupDialog bad;
        bad.setEditorControl(&control);
        (c.box < 0 ? bad.txtWidth() : bad.txtMargin(c.box))->setText(QString::fromLatin1(c.text));
        bad.accept();
        EXPECT_EQ(bad.result(), QDialog::Rejected) << c.text;
        EXPECT_EQ(host::MessageBoxes::shown().value(0).text, QString::fromUtf8(c.message));
        EXPECT_EQ(control.pageSetup(), before) << c.text;
    }
}

TEST(FormatDialogs, MenuCommandsOpenTheDialogsOnTheControl) {
    // The command registry is shared by the whole program, so it is emptied before and after the
    // test to keep registrations from leaking between tests.
    app::Modules::clear();
    registerFormatDialogs();
    wordproc::WpTextControl control;
    threeParagraphs(control);
    // Answer the modal dialog from inside its loop: pick centred and press OK.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<ParagraphDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        d->cboAlignment()->setCurrentIndex(1);
        d->accept();
    });
    // The call does not return until the dialog closes, which is why the timer has to be queued
    // first: it fires once the dialog's own event loop is running. The dialog's result code comes
    // back as the command's value.
    const QVariant result = app::Modules::run(QStringLiteral("editor.paragraphDialog"),
                                              {QVariant::fromValue<QObject*>(&control)});
    EXPECT_EQ(result.toInt(), QDialog::Accepted);
    EXPECT_TRUE(block(control, 0).blockFormat().alignment() & Qt::AlignHCenter);
    for (const char* name : {"editor.fontDialog", "editor.tabDialog", "editor.styleDialog",
                             "editor.listDialog", "editor.pageSetupDialog"}) {
        QTimer::singleShot(0, [] {
            if (QWidget* d = QApplication::activeModalWidget()) qobject_cast<QDialog*>(d)->reject();
        });
        EXPECT_EQ(
            app::Modules::run(QString::fromLatin1(name), {QVariant::fromValue<QObject*>(&control)}).toInt(),
            QDialog::Rejected)
            << name;
    }
    app::Modules::clear();
}

// Pictures of the dialogs on a document, for looking at, taken only when asked for:
// FORMAT_DIALOGS_PICTURES=<folder> editor/format_dialogs_tests --gtest_also_run_disabled_tests
// --gtest_filter=FormatDialogs.DISABLED_Pictures
TEST(FormatDialogs, DISABLED_Pictures) {
    const QString folder = qEnvironmentVariable("FORMAT_DIALOGS_PICTURES");
    if (folder.isEmpty()) GTEST_SKIP() << "no picture folder";
    wordproc::WpTextControl control;
    threeParagraphs(control);
    FontDialog font;
    ParagraphDialog paragraph;
    TabDialog tabs;
    StyleDialog styles;
    ListDialog list;
    PageSetupDialog page;
    font.setEditorControl(&control);
    paragraph.setEditorControl(&control);
    tabs.setEditorControl(&control);
    // Puts one stop in the list so that the picture shows a filled dialog. The dialog is never
    // accepted, so the control does not receive it.
    tabs.txtPosition()->setText(QStringLiteral("2,5"));
    tabs.setTab();
    styles.setEditorControl(&control);
    list.setEditorControl(&control);
    page.setEditorControl(&control);
    QDialog* dialogs[] = {&font, &paragraph, &tabs, &styles, &list, &page};
    for (QDialog* d : dialogs) {
        // The dialogs are never shown, so they are sized here before grab() renders them. Files
        // are named after objectName(), which must therefore differ between dialogs or one picture
        // overwrites another.
        d->adjustSize();
        EXPECT_TRUE(d->grab().save(QDir(folder).filePath(d->objectName() + QStringLiteral(".png"))));
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need a live QApplication, so it is created before the tests run, and after
    // GoogleTest has taken its own flags out of the arguments.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
