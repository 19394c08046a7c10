// Fields (links and targets), paragraph frames and table splitting in the word-processing control:
// the members the editor's dialogs use, and the round trip of each through the document formats.

#include "host/Services.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpTextControl.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

// Snapshot of one field for whole-list comparison. The id is left out on purpose: a reloaded
// document may number its fields differently and must still compare equal to the one it was saved
// from.
struct FieldInfo {
    int kind;
    QString tag;
    QString text;
    bool operator==(const FieldInfo&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison of field
// lists shows kinds, tags and texts instead of raw bytes.
void PrintTo(const FieldInfo& f, std::ostream* os) {
    *os << "{" << f.kind << ", " << f.tag.toStdString() << ", " << f.text.toStdString() << "}";
}

// Walks the ids from 0 until the control answers 0. The text can only be read for the current
// field, hence setCurrentFieldId before it; as a side effect the last field listed stays current.
std::vector<FieldInfo> fieldsIn(WpTextControl& c) {
    std::vector<FieldInfo> out;
    for (int id = c.nextFieldId(0); id > 0; id = c.nextFieldId(id)) {
        c.setCurrentFieldId(id);
        out.push_back({c.fieldKind(id), c.fieldTag(id), c.currentFieldText()});
    }
    return out;
}

// textCursor() hands out a copy, so moving it does nothing to the caret until it is set back.
void moveToEnd(WpTextControl& c) {
    QTextCursor cur = c.textCursor();
    cur.movePosition(QTextCursor::End);
    c.setTextCursor(cur);
}

// Inserts with whatever character format the caret carries rather than an explicit one. That is
// what lets the tests see whether the control keeps text typed after a field out of that field.
void typeText(WpTextControl& c, const QString& s) {
    QTextCursor cur = c.textCursor();
    cur.insertText(s);
    c.setTextCursor(cur);
}

// "Ver <sitio> o <arriba>." with a target Intro at the start and one link of each kind.
void buildLinkedDocument(WpTextControl& c) {
    c.setText(QString());
    // The empty text makes a target, which takes one place in the document but adds nothing to
    // text(). A failed ASSERT here returns from this helper only; the calling test still runs on
    // with a partly built document.
    ASSERT_TRUE(c.addField(QString()));
    // addField leaves the new field current, so its id is read before the next typing moves the
    // caret on.
    const int target = c.currentFieldId();
    c.setFieldKind(target, WpFieldTarget);
    c.setFieldTag(target, QStringLiteral("Intro"));
    typeText(c, QStringLiteral("Ver "));
    ASSERT_TRUE(c.addField(QStringLiteral("sitio")));
    const int external = c.currentFieldId();
    // The option is set before the kind, so the later check that it still reads 1 also shows that
    // changing kind and tag leaves it alone.
    c.setFieldOption(external, 1);
    c.setFieldKind(external, WpFieldLink);
    // The non-ASCII letters and the ampersand make each format's escaping matter in the round
    // trip.
    c.setFieldTag(external, QStringLiteral("https://example.com/ñandú?a=1&b=2"));
    typeText(c, QStringLiteral(" o "));
    ASSERT_TRUE(c.addField(QStringLiteral("arriba")));
    const int local = c.currentFieldId();
    c.setFieldKind(local, WpFieldLocalLink);
    // A local link finds its target by this name, so the tag must equal the target's, letter case
    // included.
    c.setFieldTag(local, QStringLiteral("Intro"));
    typeText(c, QStringLiteral("."));
}

class FieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
        // The pointer test maps text positions to viewport points, so the view needs a size large
        // enough to show the first line.
        control.resize(900, 700);
    }
    // GoogleTest builds a new fixture for each test, so no text, field or undo step carries over
    // from one test to the next.
    WpTextControl control;
};

} // namespace

TEST_F(FieldsTest, AddedFieldsHaveIdsKindsTagsAndTextsInTheOrderOfTheText) {
    buildLinkedDocument(control);
    const std::vector<FieldInfo> expected = {
        {WpFieldTarget, QStringLiteral("Intro"), QString()},
        {WpFieldLink, QStringLiteral("https://example.com/ñandú?a=1&b=2"), QStringLiteral("sitio")},
        {WpFieldLocalLink, QStringLiteral("Intro"), QStringLiteral("arriba")},
    };
    EXPECT_EQ(fieldsIn(control), expected);
    // The target's place holder is not part of the document's text.
    EXPECT_EQ(control.text(), QStringLiteral("Ver sitio o arriba."));
    // The inner call gives the target, the first field; the outer one gives the field after it,
    // the external link.
    const int external = control.nextFieldId(control.nextFieldId(0));
    EXPECT_EQ(control.fieldOption(external), 1);
    EXPECT_EQ(control.fieldOption(control.nextFieldId(0)), 0);
    // Ids are distinct and positive, and the walk ends with 0.
    const int first = control.nextFieldId(0);
    const int second = control.nextFieldId(first);
    const int third = control.nextFieldId(second);
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_EQ(control.nextFieldId(third), 0);
    // An id that no field has reads as kind 0 and an empty tag instead of failing.
    EXPECT_EQ(control.fieldKind(9999), 0);
    EXPECT_EQ(control.fieldTag(9999), QString());
}

TEST_F(FieldsTest, FieldAtCaretFollowsTheCaretAndTypingAfterAFieldLeavesIt) {
    buildLinkedDocument(control);
    const int target = control.nextFieldId(0);
    const int external = control.nextFieldId(target);
    // Places the caret and reports the field there. A link answers only strictly inside its text,
    // so 7 finds it but its two edges, 5 and 10, do not; the target, one character wide, answers
    // on both sides, at 0 and 1.
    auto caretAt = [&](int pos) {
        QTextCursor c(control.document());
        c.setPosition(pos);
        control.setTextCursor(c);
        return control.fieldAtCaret();
    };
    // marker(0) "Ver "(1-4) "sitio"(5-9) " o "(10-12) "arriba"(13-18) "."(19)
    EXPECT_EQ(caretAt(0), target);
    EXPECT_EQ(caretAt(7), external);
    EXPECT_EQ(caretAt(5), 0);      // before the link's first letter
    EXPECT_EQ(caretAt(10), 0);     // after its last
    EXPECT_EQ(caretAt(1), target); // right after the target's place
    moveToEnd(control);
    EXPECT_EQ(control.fieldAtCaret(), 0);
    // Text typed right after a new field is not part of it.
    ASSERT_TRUE(control.addField(QStringLiteral("nuevo")));
    const int added = control.currentFieldId();
    typeText(control, QStringLiteral(" fin"));
    // Typing moved the caret past the field, so it is made current again by id before its text is
    // read.
    control.setCurrentFieldId(added);
    EXPECT_EQ(control.currentFieldText(), QStringLiteral("nuevo"));
}

TEST_F(FieldsTest, CurrentFieldTextRewritesTheFieldInPlaceAndGoToFindsTheTarget) {
    buildLinkedDocument(control);
    const int target = control.nextFieldId(0);
    const int external = control.nextFieldId(target);
    control.setCurrentFieldId(external);
    // The new text is longer than the old one, so everything after it shifts; the id, kind and tag
    // must survive, which is why the same id is queried afterwards.
    control.setCurrentFieldText(QStringLiteral("el sitio"));
    EXPECT_EQ(control.text(), QStringLiteral("Ver el sitio o arriba."));
    EXPECT_EQ(control.fieldKind(external), WpFieldLink);
    EXPECT_EQ(control.fieldTag(external), QStringLiteral("https://example.com/ñandú?a=1&b=2"));

    moveToEnd(control);
    EXPECT_TRUE(control.fieldGoTo(WpFieldTarget, QStringLiteral("Intro")));
    EXPECT_EQ(control.textCursor().position(), 0);
    EXPECT_FALSE(control.fieldGoTo(WpFieldTarget, QStringLiteral("intro"))); // letter case counts
    // A changed field is one undo step away from its old text.
    control.undo();
    EXPECT_EQ(control.text(), QStringLiteral("Ver sitio o arriba."));
}

TEST_F(FieldsTest, TheOwnerIsAskedForThePointerOverAField) {
    buildLinkedDocument(control);
    // The widget must be shown and its events handled before the text layout and the viewport can
    // be used to aim the mouse.
    control.show();
    QApplication::processEvents();
    int asked = 0;
    // Sender and receiver live in one thread, so the lambda runs inside the emission and the
    // control can read the value written through the pointer as soon as the signal returns.
    QObject::connect(&control, &WpTextControl::fieldCursor, &control, [&](int id, int* pointer) {
        asked = id;
        *pointer = 12;
    });
    // Turns a document position into a viewport point: the block's place, plus the character's x
    // within its line, 2 units to the right to be past its left edge, and half the line's height
    // down.
    auto pointAt = [&](int position) {
        const QTextBlock b = control.document()->findBlock(position);
        // Lines are looked up by offsets within the block, so the block's start is subtracted from
        // the document position.
        const QTextLine line = b.layout()->lineForTextPosition(position - b.position());
        const QPointF p = b.layout()->position() +
                          QPointF(line.cursorToX(position - b.position()) + 2, line.y() + line.height() / 2);
        return control.mapFromScene(p);
    };
    const int external = control.nextFieldId(control.nextFieldId(0));
    QTest::mouseMove(control.viewport(), pointAt(6));
    QApplication::processEvents();
    EXPECT_EQ(asked, external);
    EXPECT_EQ(control.viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Reset first, or the id left from the link would hide whether plain text asks for one.
    // Position 2 lies within "Ver ", outside both the target and the link.
    asked = 0;
    QTest::mouseMove(control.viewport(), pointAt(2));
    QApplication::processEvents();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(control.viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(FieldsTest, LinksAndTargetsComeBackFromEveryFormat) {
    buildLinkedDocument(control);
    const std::vector<FieldInfo> expected = fieldsIn(control);
    for (int format : {int(WpFormatRtf), int(WpFormatNative), int(WpFormatDocx), int(WpFormatHtml)}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = control.saveToBytes(format);
        ASSERT_FALSE(bytes.isEmpty());
        // A new control for each format, so nothing loaded in one pass can make the next one
        // succeed.
        WpTextControl back;
        ASSERT_TRUE(back.loadFromBytes(bytes, format)) << back.lastError().toStdString();
        EXPECT_EQ(fieldsIn(back), expected);
        // Trimmed because a format may bring back a closing paragraph break; the words themselves
        // must match exactly.
        EXPECT_EQ(back.text().trimmed(), QStringLiteral("Ver sitio o arriba."));
    }
}

TEST_F(FieldsTest, RtfBookmarksAndHyperlinksOfOtherWritersBecomeFields) {
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Antes {\\*\\bkmkstart Cap1}Texto{\\*\\bkmkend Cap1} "
        "{\\field{\\*\\fldinst HYPERLINK \"Cap1\" \\\\l }{\\fldrslt ir}} y "
        "{\\field{\\*\\fldinst HYPERLINK \"mailto:a@b.ar\" }{\\fldrslt escribir}}\\par}";
    // The bookmark encloses "Texto", yet the target it becomes has no text and the word stays
    // ordinary text. The four backslashes before l in the source are two in the RTF, which stand
    // for one, so the field instruction carries the \l switch that makes the link local.
    ASSERT_TRUE(control.loadFromBytes(rtf, WpFormatRtf));
    const std::vector<FieldInfo> expected = {
        {WpFieldTarget, QStringLiteral("Cap1"), QString()},
        {WpFieldLocalLink, QStringLiteral("Cap1"), QStringLiteral("ir")},
        {WpFieldLink, QStringLiteral("mailto:a@b.ar"), QStringLiteral("escribir")},
    };
    EXPECT_EQ(fieldsIn(control), expected);
    EXPECT_EQ(control.text(), QStringLiteral("Antes Texto ir y escribir"));
}

TEST_F(FieldsTest, InsertedFilesGetFreshIdsAndCopiesOfOneIdAreListedOnce) {
    buildLinkedDocument(control);
    const QByteArray again = control.saveToBytes(WpFormatNative);
    moveToEnd(control);
    // With true as the last argument the file is added at the caret instead of replacing the text.
    // Its three fields were saved from this very document, so their ids clash unless they are
    // renumbered: 3 + 3 must give 6 distinct ones.
    ASSERT_TRUE(control.loadFromBytes(again, WpFormatNative, true));
    std::vector<int> ids;
    for (int id = control.nextFieldId(0); id > 0; id = control.nextFieldId(id))
        ids.push_back(id);
    ASSERT_EQ(ids.size(), 6u);
    // std::unique drops only neighbouring duplicates, so the ids are sorted first.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());

    // A link copied and pasted is a field of its own.
    control.setText(QString());
    ASSERT_TRUE(control.addField(QStringLiteral("enlace")));
    const int original = control.currentFieldId();
    control.setFieldKind(original, WpFieldLink);
    control.setFieldTag(original, QStringLiteral("https://a.example"));
    control.setSelStart(0);
    control.setSelLength(-1);
    control.clip(WpClipCopy);
    moveToEnd(control);
    control.clip(WpClipPaste);
    const int pasted = control.nextFieldId(original);
    ASSERT_GT(pasted, 0);
    EXPECT_NE(pasted, original);
    EXPECT_EQ(control.fieldTag(pasted), QStringLiteral("https://a.example"));
    QTextCursor inCopy(control.document());
    // The text is now "enlaceenlace", 12 characters, and links take no extra place; 12 - 2 = 10 is
    // thus strictly inside the second copy, which starts at 6.
    inCopy.setPosition(control.text().size() - 2);
    control.setTextCursor(inCopy);
    EXPECT_EQ(control.fieldAtCaret(), pasted);

    // The same id pasted twice (copy and paste keeps formats) walks once, without looping.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat f;
    applyFieldFormat(f, 7, WpFieldTarget, QStringLiteral("x"));
    c.insertText(QStringLiteral("a"), f);
    // The explicit empty format ends the field; without it the text would take over the format of
    // the field before it and join the two runs into one.
    c.insertText(QStringLiteral(" b "), QTextCharFormat());
    c.insertText(QStringLiteral("a"), f);
    EXPECT_EQ(fieldsOf(&doc).size(), 1);
    // Before this call the two separate runs share id 7 and are listed once; normalizing gives
    // them different ids, so both are listed.
    normalizeFields(&doc);
    EXPECT_EQ(fieldsOf(&doc).size(), 2);
}

// ---- paragraph frames ---------------------------------------------------------------------------

TEST(FrameParts, ChangesSwitchPartsOnAndOffAndLeaveTheRest) {
    // A part in the change switches it on, the same part shifted left by 8 switches it off, and
    // parts not named stay. From 15, all four sides, the right one shifted plus the tab lines
    // leaves left, top and bottom with tab lines added. Single removes double.
    struct Case {
        int before, change, after;
    } cases[] = {
        {0, 0, 0},
        {WpFrameTop, WpFrameLeft, WpFrameTop | WpFrameLeft},
        {WpFrameTop | WpFrameLeft, WpFrameTop << 8, WpFrameLeft},
        {WpFrameLeft | WpFrameDouble, WpFrameSingle, WpFrameLeft},
        {WpFrameLeft, WpFrameDouble | WpFrameConnected, WpFrameLeft | WpFrameDouble | WpFrameConnected},
        {15, (WpFrameRight << 8) | WpFrameTabLines,
         WpFrameLeft | WpFrameTop | WpFrameBottom | WpFrameTabLines},
    };
    for (const Case& c : cases)
        EXPECT_EQ(changedFrameParts(c.before, c.change), c.after) << c.change;
}

TEST_F(FieldsTest, FramesOfTheSelectedParagraphsAreSetReadAndUndone) {
    control.setText(QStringLiteral("uno\r\ndos\r\ntres"));
    QTextCursor c(control.document());
    c.setPosition(0);
    // The selection ends at the very start of "dos", with none of its letters inside, and that
    // paragraph still counts as selected.
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    control.setTextCursor(c); // "uno" and "dos"
    EXPECT_EQ(control.frameParts(), 0);
    control.setFrameParts(WpFrameLeft | WpFrameTop | WpFrameDouble);
    control.setFrameLineThickness(40);
    control.setFrameTextGap(60);
    EXPECT_EQ(control.frameParts(), WpFrameLeft | WpFrameTop | WpFrameDouble);
    EXPECT_EQ(control.frameLineThickness(), 40);
    EXPECT_EQ(control.frameTextGap(), 60);
    // "tres" lies outside the selection and must stay without a frame.
    EXPECT_EQ(frameParts(control.document()->findBlockByNumber(2).blockFormat()), 0);

    // Only "dos" loses its top line: the selection over both paragraphs then has the left one only
    // in common, and mixed sizes read -1.
    QTextCursor second(control.document()->findBlockByNumber(1));
    control.setTextCursor(second);
    control.setFrameParts(WpFrameTop << 8);
    control.setFrameLineThickness(20);
    // Format changes move no text, so the old cursor still spans both paragraphs. Left|Top|Double
    // and Left|Double share Left|Double; thicknesses 40 and 20 differ and read -1, while the gap
    // of 60 is still common.
    control.setTextCursor(c);
    EXPECT_EQ(control.frameParts(), WpFrameLeft | WpFrameDouble);
    EXPECT_EQ(control.frameLineThickness(), -1);
    EXPECT_EQ(control.frameTextGap(), 60);
    // 0 means no change here, not the removal of the frame.
    control.setFrameParts(0); // nothing changes
    EXPECT_EQ(control.frameParts(), WpFrameLeft | WpFrameDouble);
}

TEST_F(FieldsTest, FramesComeBackFromRtfDocxAndTheOwnFormat) {
    control.setText(QStringLiteral("enmarcado\r\nlibre"));
    QTextCursor first(control.document());
    control.setTextCursor(first);
    control.setFrameParts(WpFrameLeft | WpFrameRight | WpFrameTop | WpFrameBottom | WpFrameDouble);
    control.setFrameLineThickness(40);
    control.setFrameTextGap(100);
    for (int format : {int(WpFormatRtf), int(WpFormatDocx), int(WpFormatNative)}) {
        SCOPED_TRACE(format);
        WpTextControl back;
        ASSERT_TRUE(back.loadFromBytes(control.saveToBytes(format), format));
        const QTextBlockFormat f = back.document()->firstBlock().blockFormat();
        EXPECT_EQ(frameParts(f), 15 | WpFrameDouble);
        EXPECT_EQ(frameWidth(f), 40);
        EXPECT_EQ(frameGap(f), 100);
        // "libre" follows the framed paragraph directly, so this catches a border that leaks into
        // the next paragraph on writing or reading.
        EXPECT_EQ(frameParts(back.document()->lastBlock().blockFormat()), 0);
    }
    // Cell borders of a table row are not taken for a frame of the paragraphs in the row.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\trowd\\clbrdrt\\brdrs\\brdrw10\\cellx2000\\pard\\intbl a\\cell\\row"
        "\\pard b\\par}";
    // The words \brdrs and \brdrw10 serve paragraph borders too; here they follow \clbrdrt and so
    // describe the cell.
    ASSERT_TRUE(control.loadFromBytes(rtf, WpFormatRtf));
    for (QTextBlock b = control.document()->begin(); b.isValid(); b = b.next())
        EXPECT_EQ(frameParts(b.blockFormat()), 0) << b.text().toStdString();
}

TEST_F(FieldsTest, FramesArePaintedOnThePage) {
    control.setText(QStringLiteral("Primer parrafo\r\nSegundo"));
    // Rendered before the frame is set, as proof that the strip checked below is empty without it.
    const QImage plain = control.renderPageImage(1, 100);
    QTextCursor first(control.document());
    control.setTextCursor(first);
    control.setFrameParts(WpFrameLeft | WpFrameRight | WpFrameTop | WpFrameBottom);
    control.setFrameLineThickness(40);
    const QImage framed = control.renderPageImage(1, 100);
    // The left line stands a gap (4 pt, about 5 px) left of the 1-inch margin (96 px).
    auto darkIn = [](const QImage& img, const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(img.pixel(x, y)) < 100) ++n;
        return n;
    };
    // Covers x 86 to 93 and y 90 to 119. With the default gap the line stands near 96 - 5 = 91,
    // inside the strip, while the text starts to the right of it at 96.
    const QRect leftOfText(86, 90, 8, 30);
    EXPECT_EQ(darkIn(plain, leftOfText), 0);
    EXPECT_GT(darkIn(framed, leftOfText), 20);
}

// ---- tables -------------------------------------------------------------------------------------

TEST_F(FieldsTest, FramesArePaintedOnEveryPageTheyReachAndNoOther) {
    // Twenty short paragraphs, one of forty lines that runs onto page 2, ten more, and after a
    // page break one more: the long one and the last one are framed.
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("Corto %1\r\n").arg(i);
    // QChar(11) breaks the line without ending the paragraph, so these forty lines and "fin" form
    // a single paragraph, number 20 counting from 0.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Renglón %1").arg(i) + QChar(11);
    text += QStringLiteral("fin\r\n");
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("Otro %1\r\n").arg(i);
    text += QChar(12) + QStringLiteral("Enmarcado al final");
    control.setText(text);
    // The strips below are tied to this page layout, so the test stops here if the text fills
    // another number of pages.
    ASSERT_EQ(control.pageCount(), 3);
    for (const QTextBlock& b : {control.document()->findBlockByNumber(20), control.document()->lastBlock()}) {
        // A caret without a selection frames just the paragraph it stands in.
        control.setTextCursor(QTextCursor(b));
        control.setFrameParts(WpFrameLeft);
        control.setFrameLineThickness(40);
    }
    // QRect's right() and bottom() are the last pixels inside it, so the inclusive loops cover
    // exactly width times height pixels. The threshold of 100 leaves out light, smoothed edges.
    auto darkIn = [](const QImage& img, const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(img.pixel(x, y)) < 100) ++n;
        return n;
    };
    // The left line stands left of the 1-inch margin (96 px), between the margins of the page.
    const QImage first = control.renderPageImage(1, 100);
    const QImage second = control.renderPageImage(2, 100);
    const QImage third = control.renderPageImage(3, 100);
    EXPECT_EQ(darkIn(first, QRect(86, 120, 8, 300)), 0);    // the short paragraphs
    EXPECT_GT(darkIn(first, QRect(86, 600, 8, 300)), 100);  // the long one begins
    // Shows that the line is drawn again on the page where the paragraph continues, not just where
    // it begins.
    EXPECT_GT(darkIn(second, QRect(86, 110, 8, 200)), 100); // and goes on
    EXPECT_EQ(darkIn(second, QRect(86, 420, 8, 300)), 0);   // the others
    EXPECT_GT(darkIn(third, QRect(86, 96, 8, 16)), 10);     // the last one
    EXPECT_EQ(darkIn(third, QRect(86, 200, 8, 600)), 0);
}

TEST_F(FieldsTest, ATableSplitsAboveOrBelowTheCaretsRow) {
    // Replaces the document with a 4 by 2 table whose first column reads 1 to 4, and puts the
    // caret in the third row. The document owns the returned table, so the pointer is good only
    // until the next setText.
    auto fourRows = [&] {
        control.setText(QString());
        QTextCursor c = control.textCursor();
        QTextTable* t = c.insertTable(4, 2);
        for (int r = 0; r < 4; ++r)
            t->cellAt(r, 0).firstCursorPosition().insertText(QString::number(r + 1));
        QTextCursor in = t->cellAt(2, 1).firstCursorPosition();
        control.setTextCursor(in);
        return t;
    };
    // Row counts of the top-level tables in document order; the cast skips frames that are not
    // tables.
    auto tables = [&] {
        std::vector<int> rows;
        for (QTextFrame* f : control.document()->rootFrame()->childFrames())
            if (auto* t = qobject_cast<QTextTable*>(f)) rows.push_back(t->rows());
        return rows;
    };
    fourRows();
    EXPECT_TRUE(control.canSplitTable());
    // 1 splits above the caret's row: rows 1 and 2 stay, 3 and 4 form the new table, and the caret
    // goes with its row, which is now the first of the lower table.
    ASSERT_TRUE(control.tableSplit(1));
    EXPECT_EQ(tables(), (std::vector<int>{2, 2}));
    ASSERT_NE(control.textCursor().currentTable(), nullptr);
    EXPECT_EQ(control.textCursor().currentTable()->cellAt(control.textCursor()).row(), 0);
    EXPECT_EQ(control.textCursor().currentTable()->cellAt(0, 0).firstCursorPosition().block().text(),
              QStringLiteral("3"));
    // The whole split is one undo step.
    control.undo();
    EXPECT_EQ(tables(), (std::vector<int>{4}));

    fourRows();
    // 2 splits below the caret's row, so only row 4 moves to the new table, with its text.
    ASSERT_TRUE(control.tableSplit(2));
    EXPECT_EQ(tables(), (std::vector<int>{3, 1}));
    EXPECT_TRUE(control.text().contains(QStringLiteral("4")));

    // Nothing to split above the first row or below the last, nor outside a table.
    QTextTable* t = fourRows();
    control.setTextCursor(t->cellAt(0, 0).firstCursorPosition());
    EXPECT_FALSE(control.tableSplit(1));
    control.setTextCursor(t->cellAt(3, 0).firstCursorPosition());
    EXPECT_FALSE(control.tableSplit(2));
    // Qt keeps a paragraph after a table, so the end of the document lies outside it.
    moveToEnd(control);
    EXPECT_FALSE(control.canSplitTable());
    EXPECT_FALSE(control.tableSplit(1));
    // The refused splits must leave the table whole.
    EXPECT_EQ(tables(), (std::vector<int>{4}));
}

int main(int argc, char** argv) {
    // Widgets need a QApplication, and the fixtures create theirs inside RUN_ALL_TESTS, so it is
    // built first and outlives them. It takes argc by reference and removes the options it knows
    // before GoogleTest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
