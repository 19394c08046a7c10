// RTF and the control's own format: reading what common word processors write, round trips of
// formatted documents, and damaged input.

#include "TestDocs.h"
#include "wordproc/RtfReader.h"
#include "wordproc/RtfWriter.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpNativeFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

// Walks the blocks in document order, and that includes the blocks inside table cells. Tests whose
// input holds a table therefore see the cell texts in the list too, and compare only a part of it
// or expect the cells in it.
QStringList paragraphs(const QTextDocument* doc) {
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

// Looks only at the direct children of the root frame, so a table nested in a cell is not found
// here and has to be reached through the cell that holds it. Returns null when the document has no
// table at the top level.
QTextTable* firstTable(const QTextDocument* doc) {
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) return t;
    return nullptr;
}

// Gives the format of the first character of the first occurrence of the text, so the search
// string has to be one that does not occur earlier in the document. Text that is not found gives
// an empty format.
QTextCharFormat formatAt(const QTextDocument* doc, const QString& text) {
    const int pos = doc->toPlainText().indexOf(text);
    if (pos < 0) return {};
    QTextCursor c(const_cast<QTextDocument*>(doc));
    // A cursor without a selection reports the format of the character before it. For a match at
    // position 5 the cursor must stand at 6 to describe the character at 5.
    c.setPosition(pos + 1);
    return c.charFormat();
}

// One step from parts to bytes, so that tests can read the result back or compare two writings
// byte for byte.
QByteArray rtfOf(const WpDocumentParts& parts) {
    return writeRtf(refsOf(parts));
}

} // namespace

TEST(RtfRead, WordPadDocument) {
    const RtfReadResult r = readRtf(wptest::wordPadFixture());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The result owns the document, so this pointer is valid only as long as r lives.
    const QTextDocument* doc = r.parts.body.get();
    EXPECT_EQ(paragraphs(doc),
              (QStringList{QStringLiteral("Señor Juez: negrita y cursiva"), QStringLiteral("uno"),
                           QStringLiteral("dos"), QStringLiteral("centrado rojo")}));
    EXPECT_EQ(formatAt(doc, QStringLiteral("negrita")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(doc, QStringLiteral("cursiva")).fontItalic());
    // Plain text ahead of the bold run: the bold must begin where the word does and not spread
    // back over the paragraph.
    EXPECT_NE(formatAt(doc, QStringLiteral("Señor")).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(doc, QStringLiteral("Señor")).fontFamilies().toStringList(),
              QStringList{QStringLiteral("Calibri")});
    EXPECT_DOUBLE_EQ(formatAt(doc, QStringLiteral("Señor")).fontPointSize(), 11.0);
    // Old-style bullets become one bullet list of two items.
    const QTextBlock uno = doc->findBlockByNumber(1);
    ASSERT_NE(uno.textList(), nullptr);
    EXPECT_EQ(uno.textList()->format().style(), QTextListFormat::ListDisc);
    // Comparing the pointers shows that both paragraphs are items of the same list object; two
    // separate lists of one item each would look alike but fail here.
    EXPECT_EQ(uno.textList(), doc->findBlockByNumber(2).textList());
    EXPECT_EQ(doc->findBlockByNumber(3).textList(), nullptr);
    const QTextBlock last = doc->findBlockByNumber(3);
    // The mask drops the vertical alignment bits, so that only the horizontal choice is compared.
    EXPECT_EQ(last.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(formatAt(doc, QStringLiteral("rojo")).foreground().color(), QColor(255, 0, 0));
    // With \slmult1 the value counts 240ths of a single line: 276 / 240 = 1.15, which Qt keeps as
    // 115 percent.
    EXPECT_EQ(std::lround(last.blockFormat().lineHeight()), 115); // \sl276\slmult1
    // Qt keeps margins in layout units, so the value is turned back into twips before comparing;
    // 200 twips are 10 points.
    EXPECT_EQ(layoutToTwips(last.blockFormat().bottomMargin()), 200);
}

TEST(RtfRead, WordDocument) {
    const RtfReadResult r = readRtf(wptest::wordFixture());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QTextDocument* doc = r.parts.body.get();
    // A bookmark keeps its place with an invisible character that carries its name.
    QString text = doc->toPlainText();
    // The position is found in the unmodified text, because after the markers are removed the
    // indexes no longer match positions in the document.
    const qsizetype mark = text.indexOf(QChar(kFieldMarker));
    ASSERT_GE(mark, 0);
    QTextCursor atMark(const_cast<QTextDocument*>(doc));
    // One past the marker, since the cursor reports the format of the character before it.
    atMark.setPosition(int(mark) + 1);
    EXPECT_EQ(atMark.charFormat().anchorNames(), QStringList{QStringLiteral("inicio")});
    const QString raw = text; // positions in the document
    // From here on text serves the content checks, while raw keeps the markers for the findBlock
    // calls. Each marker removed moves what follows it one position to the left.
    text.remove(QChar(kFieldMarker));
    // Nothing of the style sheet, info, theme, fallback list text or bookmarks leaks into the text.
    for (const char* leak : {"Normal", "Demanda", "Estudio Juridico", "504b03", "1.\t", "http://schemas",
                             "inicio", "Default Paragraph", "0100090000"})
        EXPECT_FALSE(text.contains(QLatin1String(leak))) << leak;
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Señor Juez: Juan Pérez, con domicilio en la calle “Mitre” N° 120, "
                                       "reclama € 1.000 – ver el sitio.")))
        << text.toStdString();
    EXPECT_EQ(formatAt(doc, QStringLiteral("eñor")).fontWeight(), QFont::Bold);
    const QTextCharFormat link = formatAt(doc, QStringLiteral("el sitio"));
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("http://www.pjba.gov.ar/"));
    EXPECT_EQ(link.foreground().color(), QColor(0, 0, 255));

    // Lists from the list table: decimal, lower-alpha at the second level, bullets.
    QTextBlock b = doc->findBlock(raw.indexOf(QStringLiteral("Primer punto")));
    ASSERT_NE(b.textList(), nullptr);
    EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListDecimal);
    b = doc->findBlock(raw.indexOf(QStringLiteral("Subpunto")));
    ASSERT_NE(b.textList(), nullptr);
    EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListLowerAlpha);
    // Qt counts list indents from 1, so the second level has indent 2.
    EXPECT_EQ(b.textList()->format().indent(), 2);
    b = doc->findBlock(raw.indexOf(QStringLiteral("Viñeta")));
    ASSERT_NE(b.textList(), nullptr);
    EXPECT_EQ(b.textList()->format().style(), QTextListFormat::ListDisc);

    // The table: 2 x 3, the header row's last two cells merged, the first column merged down.
    QTextTable* t = firstTable(doc);
    // The dump of the document is printed on failure, which shows where the cells went when no
    // table was built.
    ASSERT_NE(t, nullptr) << wptest::dump(doc).toStdString();
    EXPECT_EQ(t->rows(), 2) << wptest::dump(doc).toStdString();
    EXPECT_EQ(t->columns(), 3);
    // Qt keeps a merged area as one cell that answers for all the positions it covers. Here (0, 0)
    // covers both rows and (0, 1) covers columns 1 and 2, so the second row has cells of its own
    // only at columns 1 and 2.
    EXPECT_EQ(t->cellAt(0, 0).rowSpan(), 2);
    EXPECT_EQ(t->cellAt(0, 1).columnSpan(), 2);
    EXPECT_EQ(t->format().border(), 1);
    EXPECT_EQ(t->cellAt(0, 1).format().background().color(), QColor(255, 255, 0));
    EXPECT_EQ(t->cellAt(0, 0).format().toTableCellFormat().verticalAlignment(), QTextCharFormat::AlignMiddle);
    // Selects from the first to the last position of the cell. selectedText() separates paragraphs
    // with U+2029, shown here as a bar, so a cell with two paragraphs reads as "Civil|Juzgado 3".
    auto cellText = [&](int row, int col) {
        QTextCursor c = t->cellAt(row, col).firstCursorPosition();
        c.setPosition(t->cellAt(row, col).lastPosition(), QTextCursor::KeepAnchor);
        return c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('|'));
    };
    EXPECT_EQ(cellText(0, 0), QStringLiteral("Autos"));
    EXPECT_EQ(cellText(0, 1), QStringLiteral("Expediente"));
    EXPECT_EQ(cellText(1, 1), QStringLiteral("123/2024"));
    EXPECT_EQ(cellText(1, 2), QStringLiteral("Civil|Juzgado 3"));
    EXPECT_EQ(layoutToTwips(t->format().columnWidthConstraints().value(0).rawValue()), 2942);
    EXPECT_TRUE(text.contains(QStringLiteral("Firma:")));

    // The PNG picture at its intended size; the metafile fallback is not read.
    int pictures = 0;
    for (QTextBlock blk = doc->begin(); blk.isValid(); blk = blk.next())
        for (auto it = blk.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                ++pictures;
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                // The size is compared in twips, 20 to the point: 600 by 450 is 30 by 22.5 points.
                EXPECT_EQ(layoutToTwips(f.width()), 600);
                EXPECT_EQ(layoutToTwips(f.height()), 450);
                EXPECT_EQ(imageData(doc, f).kind, QByteArray("png"));
            }
    // Counting guards against the fallback being read as a second picture, which the checks inside
    // the loop could not tell from a repeated one.
    EXPECT_EQ(pictures, 1);

    // A4 page, header and footer.
    EXPECT_EQ(r.parts.page.width, 11906);
    EXPECT_EQ(r.parts.page.height, 16838);
    // Page measures stay in twips, 1440 to the inch: 1701 is 30 mm and 1417 is 25 mm.
    EXPECT_EQ(r.parts.page.marginL, 1701);
    EXPECT_EQ(r.parts.page.marginT, 1417);
    EXPECT_EQ(r.parts.page.headerY, 708);
    // A header or footer the document does not have is a null pointer, so each is checked before
    // its text is read.
    ASSERT_TRUE(r.parts.header);
    EXPECT_EQ(r.parts.header->toPlainText().trimmed(), QStringLiteral("Estudio Jurídico"));
    ASSERT_TRUE(r.parts.footer);
    EXPECT_EQ(r.parts.footer->toPlainText().trimmed(), QStringLiteral("1"));
}

TEST(RtfRead, LibreOfficeDocument) {
    const RtfReadResult r = readRtf(wptest::writerFixture());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QTextDocument* doc = r.parts.body.get();
    const QStringList paras = paragraphs(doc);
    // The checks below index into the list, so a shorter result has to stop the test here.
    ASSERT_GE(paras.size(), 4);
    // \uc2 skips both fallback bytes of the accented letter.
    EXPECT_EQ(paras[0], QStringLiteral("Capítulo\tFecha\t01/02/2024"));
    const QTextBlock first = doc->begin();
    const auto tabs = first.blockFormat().tabPositions();
    // Also a guard for the indexing below.
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(layoutToTwips(tabs[0].position), 1701);
    EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
    EXPECT_EQ(paras[1], QStringLiteral("Texto con supersub tachado versalitas resaltado y azul."));
    EXPECT_EQ(formatAt(doc, QStringLiteral("uper")).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(formatAt(doc, QStringLiteral("ub ")).verticalAlignment(), QTextCharFormat::AlignSubScript);
    EXPECT_TRUE(formatAt(doc, QStringLiteral("tachado")).fontStrikeOut());
    EXPECT_EQ(formatAt(doc, QStringLiteral("versalitas")).fontCapitalization(), QFont::SmallCaps);
    EXPECT_EQ(formatAt(doc, QStringLiteral("resaltado")).background().color(), QColor(255, 255, 204));
    EXPECT_EQ(formatAt(doc, QStringLiteral("azul")).foreground().color(), QColor(0, 0, 128));
    EXPECT_EQ(formatAt(doc, QStringLiteral("Texto")).fontFamilies().toStringList(),
              QStringList{QStringLiteral("Liberation Serif")}); // \deff4
    const QTextBlock second = doc->findBlock(doc->toPlainText().indexOf(QStringLiteral("Segunda")));
    // The policy is a set of flags, so the one bit is tested rather than the whole value.
    EXPECT_TRUE(second.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    // The nested table stands in the outer table's second cell; its fallback text is skipped.
    QTextTable* t = firstTable(doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columns(), 2);
    const QString text = doc->toPlainText();
    // A count of two would mean that the fallback text for readers without nested tables was read
    // along with the table itself.
    EXPECT_EQ(text.count(QStringLiteral("interna")), 1);
    // If the cell begins with the nested table, the cell's iterator stands on its frame at once.
    // If a paragraph comes first, currentFrame() is null, and the frame is looked up from the
    // position of the word inside the nested table.
    const QTextTable* inner = qobject_cast<const QTextTable*>(
        t->cellAt(0, 1).begin().currentFrame() ? t->cellAt(0, 1).begin().currentFrame()
                                               : doc->frameAt(text.indexOf(QStringLiteral("interna")) + 1));
    ASSERT_NE(inner, nullptr);
    // The lookup by position gives the outer table if the word landed directly in its cell, so
    // finding some table is not enough.
    EXPECT_NE(inner, t);
    EXPECT_EQ(inner->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("interna"));
    // \line is a line break in the paragraph; \page starts the next paragraph on a new page.
    const QTextBlock fin = doc->findBlock(text.indexOf(QStringLiteral("Fin")));
    EXPECT_EQ(fin.text(),
              QStringLiteral("Fin") + QChar(QChar::LineSeparator) + QStringLiteral("nueva línea"));
    EXPECT_TRUE(fin.next().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_EQ(fin.next().text(), QStringLiteral("Después del salto"));
    EXPECT_EQ(r.parts.page.width, 11906);
    EXPECT_EQ(r.parts.page.marginL, 1134);
}

TEST(RtfRead, SectionsAndRepeatedTableHeaders) {
    // The input ends its first section with \sect alone and its second with \par followed by
    // \sect. Both must close exactly one paragraph, without an empty one between "dos" and "tres".
    const RtfReadResult r = readRtf("{\\rtf1 uno\\sect\\sectd dos\\par\\sect\\sectd\\sbknone tres\\par"
                                    "\\trowd\\trhdr\\cellx2000\\intbl Titulo\\cell\\row"
                                    "\\trowd\\cellx2000\\intbl dato\\cell\\row\\pard fin\\par}");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QTextDocument* doc = r.parts.body.get();
    // Only the first three are compared, since the cells of the table and the closing paragraph
    // come after them.
    EXPECT_EQ(paragraphs(doc).mid(0, 3),
              (QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}));
    auto pageBreak = [&](int n) {
        return bool(doc->findBlockByNumber(n).blockFormat().pageBreakPolicy() &
                    QTextFormat::PageBreak_AlwaysBefore);
    };
    EXPECT_FALSE(pageBreak(0));
    EXPECT_TRUE(pageBreak(1));  // a section break starts a new page by default
    EXPECT_FALSE(pageBreak(2)); // \sbknone: continuous
    QTextTable* t = firstTable(doc);
    ASSERT_NE(t, nullptr);
    // Only the first row carries \trhdr, so the count stops at 1 although the table has two rows.
    EXPECT_EQ(t->format().headerRowCount(), 1);
}

TEST(RtfRead, BytesInTheCodePageOfTheirFont) {
    // \'hh and 8-bit text are bytes of the font's character set (\fcharset, \cpg), else of the
    // document's \ansicpg; Symbol-font bullets stay bullets.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial Cyr;}"
        "{\\f2\\fcharset161 Arial Greek;}{\\f3\\fcharset238 Arial CE;}{\\f4\\fcharset2 Symbol;}"
        "{\\f5\\fcharset162 Arial Tur;}{\\f6\\fnil\\fcharset0\\cpg1253 X;}{\\f7\\fcharset128 MS Mincho;}"
        "{\\f8\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}}\n"
        "\\pard\\f0 Espa\\'f1a \\'93c\\'94\\par\n"
        "\\pard\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \xe4\xe0\\par\n"
        "\\pard\\f2 \\'e1\\'e2\\'e3\\par\n"
        "\\pard\\f3 \\'b9\\'e8\\par\n"
        "\\pard\\f4 \\'b7\\f0  punto\\par\n"
        "\\pard\\f5 \\'fd\\'f0\\par\n"
        "\\pard\\f6 \\'e1\\par\n"
        "\\pard\\f7 \\'93\\'fa\\'96\\'7b\\'82a{\\'93}x\\par\n"
        "\\pard\\f8 z\\par}";
    // In the double-byte font a lead byte takes the next byte as its partner even if that is a
    // plain letter: \'82 followed by "a" gives one fullwidth letter. In {\'93}x the group ends
    // before a partner comes, so the lone byte is dropped and the x is kept.
    const RtfReadResult r = readRtf(rtf);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // \f6 has \fcharset0 but also \cpg1253, and its \'e1 must read as a Greek alpha: the explicit
    // code page goes before the character set. In the Symbol line the first space after \f0 ends
    // the control word and only the second is text.
    EXPECT_EQ(paragraphs(r.parts.body.get()),
              (QStringList{QStringLiteral("España “c”"), QStringLiteral("Привет да"), QStringLiteral("αβγ"),
                           QStringLiteral("ąč"), QStringLiteral("• punto"), QStringLiteral("ığ"),
                           QStringLiteral("α"), QStringLiteral("日本Ｂx"), QStringLiteral("z")}));
    // The name of font \f8 is itself written in bytes of that font's character set, so the set has
    // to be applied to the entry in the font table and not just to the body text.
    EXPECT_EQ(r.parts.body->findBlockByNumber(8).charFormat().fontFamilies().toStringList(),
              QStringList{QStringLiteral("Ариал")});

    // The document's own code page serves fonts of the default character set; one that is not
    // known reads as Windows-1252.
    const RtfReadResult cyr =
        readRtf("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 T;}}\\f0 \\'cf\\'e0}");
    ASSERT_TRUE(cyr.ok);
    EXPECT_EQ(cyr.parts.body->toPlainText(), QStringLiteral("Па"));
    const RtfReadResult odd = readRtf("{\\rtf1\\ansi\\ansicpg99999 \\'f1}");
    ASSERT_TRUE(odd.ok);
    EXPECT_EQ(odd.parts.body->toPlainText(), QStringLiteral("ñ"));

    // Written back, the characters outside Windows-1252 survive as Unicode escapes.
    const RtfReadResult back = readRtf(rtfOf(r.parts));
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(wptest::dump(back.parts.body.get()).toStdString(),
              wptest::dump(r.parts.body.get()).toStdString());
}

TEST(RtfRead, ListNumbersAsTextOnlyOutsideLists) {
    // \listtext and \pntext repeat the number for readers without lists: dropped where the
    // paragraph is in a list, kept where it is the only number the paragraph has.
    const RtfReadResult r = readRtf(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}"
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid7}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
        "\\pard{\\listtext 1.\\tab}\\ls1\\fi-360\\li720 en lista\\par"
        "\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}\\fi-360\\li720 vieja\\par"
        "\\pard{\\listtext 2.\\tab}sin lista\\par"
        "\\pard{\\pntext\\f1\\'b7\\tab}{\\b sola}\\par"
        "\\pard{\\listtext a)\\par\\cell\\row\\trowd\\tab}texto\\par"
        "\\pard normal\\par}");
    // In the first paragraph the \listtext group stands before \ls1, so when the number is met it
    // is not yet known whether the paragraph belongs to a list. The decision to keep or drop it
    // can only be made later.
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QTextDocument* doc = r.parts.body.get();
    // The first two paragraphs are in lists, by \ls1 and by the older \pn group, and lose their
    // number text. The next two have neither and keep theirs. In the fifth the \par, \cell, \row
    // and \trowd inside the number group have no effect, leaving "a)", a tab and the text in one
    // paragraph.
    EXPECT_EQ(paragraphs(doc), (QStringList{QStringLiteral("en lista"), QStringLiteral("vieja"),
                                            QStringLiteral("2.\tsin lista"), QStringLiteral("•\tsola"),
                                            QStringLiteral("a)\ttexto"), QStringLiteral("normal")}));
    EXPECT_NE(doc->findBlockByNumber(0).textList(), nullptr);
    EXPECT_NE(doc->findBlockByNumber(1).textList(), nullptr);
    EXPECT_EQ(doc->findBlockByNumber(2).textList(), nullptr);
    // Confirms that the \trowd and \row inside the number group did not start a table.
    EXPECT_EQ(firstTable(doc), nullptr);
}

TEST(RtfRead, TablesInsideTableCells) {
    // Word's nesting: the inner rows' cells end with \nestcell and their definition follows in
    // \nesttableprops; the outer row's definition comes back after it.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard antes\\par\n"
        "\\trowd\\trgaph108\\cellx3000\\cellx7000\n"
        "\\pard\\intbl uno\\cell\n"
        "\\pard\\intbl\\itap1 arriba\\par\n"
        "\\pard\\intbl\\itap2 a\\nestcell\n"
        "\\pard\\intbl\\itap3 "
        "hondo\\nestcell{\\*\\nesttableprops\\trowd\\cellx800\\nestrow}{\\nonesttables\\par}\n"
        "\\pard\\intbl\\itap2 b\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2500\\nestrow}"
        "{\\nonesttables\\par}\n"
        "\\pard\\intbl\\itap2 c\\nestcell "
        "d\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2500\\nestrow}"
        "{\\nonesttables\\par}\n"
        "\\pard\\intbl\\itap1 abajo\\cell\\row\n"
        "\\pard despues\\par}";
    const RtfReadResult r = readRtf(rtf);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QTextDocument* doc = r.parts.body.get();
    QTextTable* outer = firstTable(doc);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->rows(), 1);
    EXPECT_EQ(outer->columns(), 2); // the inner definitions did not replace the outer one
    EXPECT_EQ(outer->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("uno"));
    const QTextTableCell second = outer->cellAt(0, 1);
    // The order of paragraphs and tables in the cell is recorded, because counting them would not
    // notice a nested table placed before "arriba" or after "abajo".
    QStringList order;
    const QTextTable* inner = nullptr;
    // The iterator gives the direct children of the cell, a frame or a block at each step, and
    // does not go down into the nested table. Empty blocks are passed over, as Qt needs blocks
    // around a frame that carry no text of the document.
    for (auto it = second.begin(); !it.atEnd(); ++it) {
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame())) {
            order << QStringLiteral("[tabla]");
            inner = t;
        } else if (!it.currentBlock().text().isEmpty()) {
            order << it.currentBlock().text();
        }
    }
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("arriba"), QStringLiteral("[tabla]"), QStringLiteral("abajo")}));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->rows(), 2);
    EXPECT_EQ(inner->columns(), 2);
    // \cellx gives the right edge of a cell, not its width. The second inner column runs from 1000
    // to 2500, which makes 1500 twips.
    EXPECT_EQ(inner->format().columnWidthConstraints().at(1).rawValue(), twipsToLayout(1500));
    // The second inner row is written with both cells on one input line, so this also checks that
    // "c" and "d" ended up in separate cells.
    EXPECT_EQ(inner->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("d"));
    // Three deep: the third level sits in the first inner row's last cell, before its text.
    const QTextTableCell b = inner->cellAt(0, 1);
    // Stays false if the cell holds no table at all, so a lost third level fails just as a
    // misplaced one does.
    bool deepest = false;
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame()))
            deepest = t->cellAt(0, 0).firstCursorPosition().block().text() == QStringLiteral("hondo");
    EXPECT_TRUE(deepest);
    // The paragraph after the outer \row has to leave all the levels and stand behind the table.
    EXPECT_EQ(paragraphs(doc).last(), QStringLiteral("despues"));

    // Written and read back, the nesting stays, and a second write gives the same bytes.
    const QByteArray written = rtfOf(r.parts);
    const RtfReadResult back = readRtf(written);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(wptest::dump(back.parts.body.get()).toStdString(), wptest::dump(doc).toStdString());
    EXPECT_EQ(rtfOf(back.parts), written);

    // Nesting marks in the wrong places read without losing text.
    const RtfReadResult odd = readRtf("{\\rtf1 x\\nestcell y\\nestrow\\itap99 z\\nestcell\\cell w\\row"
                                      "{\\*\\nesttableprops\\trowd\\cellx500\\nestrow}\\pard fin\\par}");
    ASSERT_TRUE(odd.ok);
    // Only the presence of each word is checked; where misplaced marks put it is left open.
    for (const char* word : {"x", "y", "z", "w", "fin"})
        EXPECT_TRUE(odd.parts.body->toPlainText().contains(QLatin1String(word))) << word;
}

TEST(RtfRead, RightTabOnTheMarginKeepsTheLine) {
    // Word puts the right tab of dated lines and headers on the right margin; the text after it
    // stays on the line, and the stop is written back on the margin.
    const RtfReadResult r =
        readRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134"
                "\\margr1134\\pard\\tx1701\\tqr\\tx9638\\f0 Cap\\tab Fecha\\tab 01/02/2024\\par}");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QTextDocument* doc = r.parts.body.get();
    // The text area is 11906 - 1134 - 1134 = 9638 twips wide, exactly the position of the right
    // tab. A stop that ends up even slightly beyond the edge can push the date onto a second line,
    // so the real page width has to be set before the layout is asked for.
    applyPageLayout(doc, r.parts.page);
    const QTextBlock b = doc->begin();
    doc->documentLayout()->blockBoundingRect(b); // lays the block out
    ASSERT_NE(b.layout(), nullptr);
    EXPECT_EQ(b.layout()->lineCount(), 1);
    // The stop must come out with its original number, so any adjustment made for the layout may
    // not show in the written file.
    EXPECT_TRUE(rtfOf(r.parts).contains("\\tqr\\tx9638"));
}

TEST(RtfRoundTrip, FormattedDocumentReadsBackTheSame) {
    WpDocumentParts parts;
    parts.body = wptest::formattedDocument();
    parts.page.width = 11906;
    parts.page.height = 16838;
    parts.page.marginL = 1701;
    // The title page flag belongs with the separate footer of the first page set below, and both
    // have to survive the round trip.
    parts.page.titlePage = true;
    parts.header = newWpDocument();
    // The dash is outside ASCII, which gives the 7-bit check below something to catch in the
    // header as well.
    QTextCursor(parts.header.get()).insertText(QStringLiteral("Estudio — encabezado"));
    parts.firstFooter = newWpDocument();
    QTextCursor(parts.firstFooter.get()).insertText(QStringLiteral("pie de la primera"));

    // The cast in the loop below is needed because char can be signed: a byte of 0x80 or more
    // would then be negative and pass the comparison.
    const QByteArray rtf = rtfOf(parts);
    // Stored writings are 7-bit text.
    for (char c : rtf)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80);
    const RtfReadResult back = readRtf(rtf);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    const QString expected = wptest::dump(parts.body.get());
    EXPECT_EQ(wptest::dump(back.parts.body.get()).toStdString(), expected.toStdString());
    EXPECT_EQ(back.parts.page, parts.page);
    EXPECT_EQ(wptest::dump(back.parts.header.get()), wptest::dump(parts.header.get()));
    EXPECT_EQ(wptest::dump(back.parts.firstFooter.get()), wptest::dump(parts.firstFooter.get()));
    // No general footer was set. It must come back as null, not as an empty document.
    EXPECT_FALSE(back.parts.footer);
    // A second pass writes the same bytes.
    EXPECT_EQ(rtfOf(back.parts), rtf);
}

// The comparison is between the first and the second reading, not with the fixture's bytes. What
// the reader does not keep may be lost on the first import, but saving and reading again must not
// change anything further.
TEST(RtfRoundTrip, ForeignDocumentsStayTheSameAfterOneSave) {
    for (const QByteArray& fixture :
         {wptest::wordPadFixture(), wptest::wordFixture(), wptest::writerFixture()}) {
        const RtfReadResult first = readRtf(fixture);
        ASSERT_TRUE(first.ok);
        const RtfReadResult second = readRtf(rtfOf(first.parts));
        ASSERT_TRUE(second.ok) << second.error.toStdString();
        EXPECT_EQ(wptest::dump(second.parts.body.get()).toStdString(),
                  wptest::dump(first.parts.body.get()).toStdString());
        EXPECT_EQ(second.parts.page, first.parts.page);
    }
}

TEST(NativeFormat, RoundTripKeepsEverything) {
    WpDocumentParts parts;
    parts.body = wptest::formattedDocument();
    // The page holds its sizes as turned, so width and height are swapped together with the flag;
    // the comparison of the pages below covers all three.
    parts.page.landscape = true;
    std::swap(parts.page.width, parts.page.height);
    parts.footer = newWpDocument();
    QTextCursor(parts.footer.get()).insertText(QStringLiteral("pie"));
    const QByteArray bytes = writeNative(refsOf(parts));
    const NativeReadResult back = readNative(bytes);
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(wptest::dump(back.parts.body.get()).toStdString(),
              wptest::dump(parts.body.get()).toStdString());
    EXPECT_EQ(back.parts.page, parts.page);
    EXPECT_EQ(back.parts.footer->toPlainText(), QStringLiteral("pie"));
    // Byte equality is asked from the second writing on; the first writing is compared only
    // through the documents it reads back to.
    const QByteArray again = writeNative(refsOf(back.parts));
    const NativeReadResult third = readNative(again);
    ASSERT_TRUE(third.ok);
    EXPECT_EQ(writeNative(refsOf(third.parts)), again);

    // Truncation and random damage fail cleanly or read; they never crash.
    for (qsizetype n = 0; n < bytes.size(); n += 1 + bytes.size() / 400) {
        // The step of 1 + size / 400 keeps the number of cuts to about 400 whatever the size: 8000
        // bytes give a step of 21 and 381 cuts. The loop begins with empty input and stops short
        // of the full length, so each cut lacks at least one byte.
        const NativeReadResult cut = readNative(bytes.left(n));
        EXPECT_FALSE(cut.ok);
        EXPECT_FALSE(cut.error.isEmpty());
    }
    // The fixed seed repeats the same damage in each run, so a failure can be reproduced.
    QRandomGenerator rng(11);
    for (int i = 0; i < 300; ++i) {
        QByteArray damaged = bytes;
        // Each turn flips one bit of one byte. Turns may hit the same bit twice and cancel out, so
        // an undamaged result is possible and reading it is accepted.
        for (int k = 0; k < 4; ++k)
            damaged[rng.bounded(int(damaged.size()))] ^= char(1 << rng.bounded(8));
        const NativeReadResult r = readNative(damaged);
        EXPECT_TRUE(r.ok || !r.error.isEmpty());
    }
}

TEST(RtfDamaged, EveryTruncationFailsWithAMessage) {
    // Every length of the small fixture; every few bytes of the larger ones.
    const std::pair<QByteArray, int> fixtures[] = {
        {wptest::wordPadFixture(), 1}, {wptest::writerFixture(), 3}, {wptest::wordFixture(), 13}};
    for (const auto& [full, step] : fixtures) {
        // Cutting is measured against the last closing brace and not the file size, since bytes
        // after it do not matter: a document cut behind that brace is complete and must read.
        const qsizetype closing = full.lastIndexOf('}');
        for (qsizetype n = 0; n < closing; n += step) {
            const RtfReadResult r = readRtf(full.left(n));
            // ASSERT ends the test at the first length that reads, and prints that length instead
            // of thousands of follow-up failures.
            ASSERT_FALSE(r.ok) << n;
            ASSERT_FALSE(r.error.isEmpty());
        }
        EXPECT_TRUE(readRtf(full.left(closing + 1)).ok);
    }
    // Two kinds of failure have their own message: input that starts as RTF but leaves groups
    // open, and input that is not RTF at all.
    EXPECT_EQ(readRtf(wptest::wordFixture().left(40)).error,
              QStringLiteral("El documento RTF está incompleto o dañado: faltan cierres de grupo."));
    EXPECT_EQ(readRtf("hola").error, QStringLiteral("El archivo no tiene formato RTF."));
}

TEST(RtfDamaged, RandomBitFlipsNeverCrash) {
    const QByteArray fixtures[] = {wptest::wordFixture(), wptest::writerFixture(), wptest::wordPadFixture()};
    // Seeded with a constant, so the 300 damaged inputs are the same in each run.
    QRandomGenerator rng(2024);
    int read = 0;
    for (const QByteArray& base : fixtures) {
        for (int i = 0; i < 100; ++i) {
            QByteArray damaged = base;
            // Between one and eight flips, as bounded(8) gives 0 to 7.
            const int flips = 1 + rng.bounded(8);
            for (int k = 0; k < flips; ++k)
                damaged[rng.bounded(int(damaged.size()))] ^= char(1 << rng.bounded(8));
            const RtfReadResult r = readRtf(damaged);
            // Either outcome is accepted, but a refusal must carry a message for the user.
            EXPECT_TRUE(r.ok || !r.error.isEmpty());
            read += r.ok;
        }
    }
    // Without this the test would also pass for a reader that refused all the input.
    EXPECT_GT(read, 0); // most single flips leave a readable document
}

TEST(RtfDamaged, HostileStructures) {
    // Very deep nesting is refused, moderate nesting reads.
    const QByteArray deep = "{\\rtf1 " + QByteArray(200000, '{') + "x" + QByteArray(200000, '}') + "}";
    const RtfReadResult d = readRtf(deep);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error,
              QStringLiteral("El documento RTF está dañado: tiene demasiados niveles de grupos anidados."));
    // With the outer group this makes 301 levels, which sets a lower bound for the depth limit.
    const RtfReadResult ok = readRtf("{\\rtf1 " + QByteArray(300, '{') + "x" + QByteArray(300, '}') + "}");
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.parts.body->toPlainText(), QStringLiteral("x"));

    // A null text means that only the success of the read is checked, because the exact text is
    // not fixed for that input. When ok is false the text is not looked at.
    struct Case {
        const char* rtf;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {"{\\rtf1{\\pict\\pngblip\\bin999999999 }}", false, ""},
        {"{\\rtf1 a\\bin-5 b}", true, "ab"},
        {"{\\rtf1 \\fs99999999999999 big\\fs-4 small\\li-99999999 x}", true, "bigsmallx"},
        {"{\\rtf1 {\\pict\\pngblip 89504e470d0a1a0aGARBAGE}ok}", true, "ok"},
        {"{\\rtf1 \\trowd\\cellx1000\\cellx-5\\cellx99999999 \\intbl a\\cell b\\cell c\\cell d\\cell\\row}",
         true, nullptr},
        {"{\\rtf1 \\cell\\cell\\row\\row\\nestrow\\nestcell x}", true, nullptr},
        {"{\\rtf1 \\u-1\\u99999999\\u65 \\'zz\\'4}", true, nullptr},
        {"{\\rtf1 \\uc99999 \\u65 abcdef}", true, "A"},
        {"{\\rtf1 {\\fonttbl{\\f0 A}{\\f0 B;}\\f2147483647 C;}\\f0\\f-1 t}", true, "t"},
        {"{\\rtf1 {\\colortbl\\red999\\green-4;;}\\cf99\\cb-3\\highlight2 t}", true, "t"},
        {"{\\rtf1 "
         "{\\*\\listtable{\\list{\\listlevel{\\leveltext}}}}{\\*\\listoverridetable{\\listoverride\\ls5}}"
         "\\ls5\\ilvl99 t\\par}",
         true, "t"},
        {"{\\rtf1 {\\header {\\header x}}{\\footer\\par\\page}t}", true, "t"},
        {"{\\rtf1 {\\field{\\fldinst HYPERLINK}{\\fldrslt}}{\\field}{\\fldrslt x}}", true, "x"},
        {"{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnop12345678901234567890 t}", true, nullptr},
        {"{\\rtf1 }}}}garbage", true, ""},
        {"{\\rtf1 Se\xf1or \x80 \x93x\x94}", true, "Señor € “x”"}, // 8-bit text in the code page
        {"{\\rtf1 \\", false, ""},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset128\\cpg-7 J;}}{\\'93}\\'93{\\'93\\'93}\\'93\\b x\\'93}", true,
         "涛x"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset136\\cpg999999 J;}}\\'a4\\'40\\'a4}", true, "¤@¤"},
        {"{\\rtf1 {\\listtext{\\listtext x\\par}}y}", true, "xy"},
    };
    for (const Case& c : cases) {
        // The length is taken from the terminating null, so a case in this table cannot contain a
        // null byte.
        const RtfReadResult r = readRtf(QByteArray(c.rtf));
        EXPECT_EQ(r.ok, c.ok) << c.rtf;
        if (!r.ok) {
            EXPECT_FALSE(r.error.isEmpty()) << c.rtf;
        }
        if (r.ok && c.text) {
            // The expected texts are UTF-8 literals, while the RTF beside them holds raw code page
            // bytes.
            EXPECT_EQ(r.parts.body->toPlainText(), QString::fromUtf8(c.text)) << c.rtf;
        }
    }
}

int main(int argc, char** argv) {
    // Documents need the application object for fonts and layout, so it is created before any test
    // runs and lives until the last one has finished.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
