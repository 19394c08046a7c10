// The document formats beyond RTF: DOCX and its flat XML form, HTML with its stylesheet, PDF with
// passwords, Word 97-2003 through the office converter; damaged and hostile files.

#include "TestDocs.h"
#include "host/Services.h"
#include "host/tests/ChildProgram.h"
#include "host/tests/ProcessorTime.h"
#include "host/tests/ShownMessages.h"
#include "wordproc/WpDocx.h"
#include "wordproc/WpExportFormats.h"
#include "wordproc/WpHeldPicture.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpNativeFormat.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

// Builds documents in memory and checks that reading and writing them in each format keeps what
// matters, and that damaged input fails with a message and little processor time. The helpers
// compose WordprocessingML from small strings, xmlPackage zips the parts, and readDocx or a
// WpTextControl opens the result, which is then compared through wptest::dump or by looking up
// paragraphs and tables. styledWriting is the common base for the numbering and table tests, and
// the broken cases are made by splicing extra XML into copies of it. Tests that need LibreOffice
// or qpdf skip themselves when the program is not found. The office converter and the launcher's
// recording are settings shared by the whole process, so the test that changes them puts them back
// at its end.
WpDocumentParts sampleParts() {
    WpDocumentParts parts;
    parts.body = wptest::formattedDocument();
    parts.page.width = 11906;
    parts.page.height = 16838;
    parts.page.marginL = 1701;
    parts.page.titlePage = true;
    parts.hasPageSetup = true;
    // The header and the first page's footer are set, but the ordinary footer is left unset on
    // purpose: the round trip checks that the reader does not make one up.
    parts.header = newWpDocument();
    QTextCursor(parts.header.get()).insertText(QStringLiteral("Estudio — encabezado"));
    parts.firstFooter = newWpDocument();
    QTextCursor footer(parts.firstFooter.get());
    footer.insertText(QStringLiteral("Página "));
    QTextCharFormat page;
    // The "1" is only the text shown; kFieldProperty on its format is what makes it a page number.
    // A writer that saved the plain digit would lose the field, and the comparison of the first
    // footer is there to notice.
    page.setProperty(kFieldProperty, int(WpFieldPage));
    footer.insertText(QStringLiteral("1"), page);
    return parts;
}

// Zips the parts under their map keys. QMap iterates in key order, so the entries lie sorted by
// name whatever the order of insertion: "[Content_Types].xml" comes first, then "_rels/.rels",
// then the "word/" parts.
QByteArray xmlPackage(const QMap<QString, QByteArray>& parts) {
    QList<ZipEntry> entries;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        entries.append({it.key(), it.value(), true});
    return writeZip(entries);
}

// Has no leading space, so each user puts one before it inside the opening tag. Only the prefixes
// w and r are bound here; XML that uses another one, such as the drawing in the LibreOffice test,
// has to declare it itself or the part is not well formed.
const QByteArray kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The body goes in exactly as given, with nothing escaped. Tests rely on this to pass in markup,
// and one passes an unclosed paragraph to get a broken part; text with & or < must be escaped by
// the caller.
QByteArray documentXml(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + kWordNs + "><w:body>" + body +
           "</w:body></w:document>";
}

} // namespace

// Writes the same parts as a zipped package and as flat XML, reads each back and compares piece by
// piece. A second pass then writes what was read, so that a loss which only shows when the
// reader's own output is saved is found too.
TEST(Docx, RoundTripKeepsTheDocument) {
    const WpDocumentParts parts = sampleParts();
    for (const bool flat : {false, true}) {
        const QByteArray bytes = flat ? writeFlatXml(refsOf(parts)) : writeDocx(refsOf(parts));
        ASSERT_FALSE(bytes.isEmpty());
        const DocxReadResult back = flat ? readFlatXml(bytes) : readDocx(bytes);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        // Compared as std::string so that a failure prints the two dumps as readable text.
        EXPECT_EQ(wptest::dump(back.parts.body.get()).toStdString(),
                  wptest::dump(parts.body.get()).toStdString());
        EXPECT_EQ(back.parts.page, parts.page);
        EXPECT_EQ(wptest::dump(back.parts.header.get()), wptest::dump(parts.header.get()));
        EXPECT_EQ(wptest::dump(back.parts.firstFooter.get()), wptest::dump(parts.firstFooter.get()));
        EXPECT_FALSE(back.parts.footer);
        // The grid keeps its colour (the dump shows tables' lines but not their colours).
        const auto gridOf = [](const QTextDocument* doc) {
            // Gives the colour name of the first table's border, or an empty string when the body
            // has no table. Only direct children of the root frame are looked at.
            for (QTextFrame* f : doc->rootFrame()->childFrames())
                if (auto* t = qobject_cast<QTextTable*>(f)) return t->format().borderBrush().color().name();
            return QString();
        };
        EXPECT_EQ(gridOf(back.parts.body.get()), gridOf(parts.body.get()));
        // What was read saves and reads back the same again.
        const QByteArray again = flat ? writeFlatXml(refsOf(back.parts)) : writeDocx(refsOf(back.parts));
        // Compared with the first reading and not with the sample, so this step asks only that
        // saving is stable. The sample itself was already matched above.
        const DocxReadResult third = flat ? readFlatXml(again) : readDocx(again);
        ASSERT_TRUE(third.ok);
        EXPECT_EQ(wptest::dump(third.parts.body.get()), wptest::dump(back.parts.body.get()));
    }
}

// Feeds the reader a hand-written package and checks every feature named below through the
// resulting QTextDocument, so the test does not depend on our own writer.
TEST(Docx, ReadsWhatLibreOfficeWrites) {
    // In the manner of LibreOffice Writer: styles with inheritance, list numbering through an
    // abstract definition, run properties in styles, a table with a span and a merge, a header,
    // a bookmark and an internal link, a page break inside a run.
    QMap<QString, QByteArray> p;
    p.insert(
        QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>");
    p.insert(QStringLiteral("word/_rels/document.xml.rels"),
             "<?xml version=\"1.0\"?><Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId2\" Type=\"http://x/header\" Target=\"header1.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"http://x/hyperlink\" Target=\"https://www.pjn.gov.ar/\" "
             "TargetMode=\"External\"/>"
             "<Relationship Id=\"rId4\" Type=\"http://x/image\" Target=\"file:///etc/passwd\" "
             "TargetMode=\"External\"/></Relationships>");
    // Sizes are in half points: the default 24 is 12 points and Heading's 28 is 14. Heading1 adds
    // only bold, so its centring and its 14 points must come from Heading and its font from the
    // document defaults.
    p.insert(QStringLiteral("word/styles.xml"),
             "<?xml version=\"1.0\"?><w:styles " + kWordNs +
                 "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Liberation Serif\"/><w:sz "
                 "w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>"
                 "<w:style w:type=\"paragraph\" w:styleId=\"Heading\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
                 "<w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>"
                 "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:basedOn w:val=\"Heading\"/>"
                 "<w:rPr><w:b/></w:rPr></w:style></w:styles>");
    // The paragraphs name number 7, which leads to abstract definition 1 and there to upperRoman
    // for level 0. The two ids differ so that a reader which mixes them up finds no definition.
    p.insert(QStringLiteral("word/numbering.xml"),
             "<?xml version=\"1.0\"?><w:numbering " + kWordNs +
                 "><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"upperRoman\"/>"
                 "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num w:numId=\"7\"><w:abstractNumId "
                 "w:val=\"1\"/></w:num></w:numbering>");
    p.insert(QStringLiteral("word/header1.xml"), "<?xml version=\"1.0\"?><w:hdr " + kWordNs +
                                                     "><w:p><w:r><w:t>Membrete</w:t></w:r></w:p></w:hdr>");
    // The table has a two-column grid. Its first row is one cell spanning both columns; in the
    // second and third rows the left cells form a vertical merge, opened by "restart" and carried
    // on by a bare vMerge. The last paragraph holds the bookmark, both kinds of link, the page
    // break and the outside picture.
    p.insert(
        QStringLiteral("word/document.xml"),
        documentXml(
            "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>OFICIO</w:t></w:r></w:p>"
            "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"7\"/></w:numPr></w:pPr>"
            "<w:r><w:t>Hechos</w:t></w:r></w:p>"
            "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"7\"/></w:numPr></w:pPr>"
            "<w:r><w:t>Derecho</w:t></w:r></w:p>"
            "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
            "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>Unida</w:t></w:r></w:p>"
            "</w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge "
            "w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>Alta</w:t>"
            "</w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr>"
            "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p><w:r><w:t>d</w:t></w:r></w:p>"
            "</w:tc></w:tr></w:tbl>"
            "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"fin\"/><w:r><w:t>Fin</w:t></w:r>"
            "<w:bookmarkEnd w:id=\"0\"/><w:hyperlink w:anchor=\"fin\"><w:r><w:t> ir</w:t></w:r></w:hyperlink>"
            "<w:hyperlink r:id=\"rId3\"><w:r><w:t> web</w:t></w:r></w:hyperlink>"
            "<w:r><w:br w:type=\"page\"/><w:t>Otra hoja</w:t></w:r>"
            "<w:r><w:drawing><wp:inline xmlns:wp=\"x\"><a:blip xmlns:a=\"y\" r:embed=\"rId4\"/></wp:inline>"
            "</w:drawing></w:r></w:p>"
            "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/><w:pgSz w:w=\"11906\" "
            "w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1134\" w:bottom=\"1417\" w:left=\"1701\" "
            "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"));
    const DocxReadResult r = readDocx(xmlPackage(p));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QTextDocument* doc = r.parts.body.get();
    const QTextBlock title = doc->begin();
    EXPECT_EQ(title.text(), QStringLiteral("OFICIO"));
    EXPECT_TRUE(title.blockFormat().alignment() & Qt::AlignHCenter);
    QTextCursor c(const_cast<QTextDocument*>(doc));
    // A cursor reports the format of the character before it, so position 2 reads the title's
    // second letter. The checks further down add 1 or 2 to a found offset for the same reason.
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(c.charFormat().fontPointSize(), 14);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Liberation Serif"));
    const QTextBlock second = title.next();
    ASSERT_TRUE(second.textList());
    EXPECT_EQ(second.textList()->format().style(), QTextListFormat::ListUpperRoman);
    // Both numbered paragraphs must be in one list object. Two lists of the same style would each
    // start at I, and the second item would show the wrong number.
    EXPECT_EQ(second.next().textList(), second.textList());
    QTextTable* table = nullptr;
    // Keeps the first table found and ignores later ones.
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable*>(f);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    EXPECT_EQ(table->cellAt(1, 0).rowSpan(), 2);
    const QString text = doc->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Fin ir web")));
    // An offset in the plain text can be used as a cursor position because toPlainText swaps each
    // paragraph or cell separator for one character and so keeps every position.
    const int web = text.indexOf(QStringLiteral("web"));
    c.setPosition(web + 1);
    EXPECT_EQ(c.charFormat().anchorHref(), QStringLiteral("https://www.pjn.gov.ar/"));
    c.setPosition(text.indexOf(QStringLiteral(" ir")) + 2);
    EXPECT_EQ(c.charFormat().anchorHref(), QStringLiteral("#fin"));
    c.setPosition(text.indexOf(QStringLiteral("Fin")) + 1);
    EXPECT_TRUE(c.charFormat().anchorNames().contains(QStringLiteral("fin")));
    const QTextBlock last = doc->lastBlock();
    EXPECT_EQ(last.text(), QStringLiteral("Otra hoja")); // the outside picture is never fetched
    // The break stood in the middle of a paragraph, before "Otra hoja". Qt holds page breaks on
    // blocks, so the reader has to split the paragraph there and give the new block the break.
    EXPECT_TRUE(last.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    ASSERT_TRUE(r.parts.header);
    EXPECT_EQ(r.parts.header->toPlainText(), QStringLiteral("Membrete"));
    EXPECT_EQ(r.parts.page.marginL, 1701);
    EXPECT_EQ(r.parts.page.height, 16838);
}

namespace {

// One paragraph with one run. Properties and text are inserted as they are, so both must already
// be valid XML.
QByteArray paragraph(const QByteArray& properties, const QByteArray& text) {
    return "<w:p><w:pPr>" + properties + "</w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The style comes first and the direct numbering after it. With the default empty numbering the
// paragraph has only what its style gives, which is the case the style tests are about.
QByteArray styled(const char* style, const QByteArray& text, const QByteArray& numbering = {}) {
    return paragraph("<w:pStyle w:val=\"" + QByteArray(style) + "\"/>" + numbering, text);
}

// Gives a level but no numId: the list must still come from the paragraph's style while the level
// is overridden. Levels count from 0 in the file and list indents from 1 in Qt, so level(2) is
// expected as indent 3.
QByteArray level(int ilvl) {
    return "<w:numPr><w:ilvl w:val=\"" + QByteArray::number(ilvl) + "\"/></w:numPr>";
}

// The six lines of a table with one look.
QByteArray lines(const QByteArray& look) {
    // Repeats the same look for the four outer sides and the two inner directions, in the order
    // the elements have in tblBorders. The caller supplies the surrounding tblBorders element.
    QByteArray out;
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        out += "<w:" + QByteArray(side) + " " + look + "/>";
    return out;
}

// Line widths are in eighths of a point: 4 is half a point, about 0.67 pixels at 96 per inch,
// which the tests expect as 1.
const QByteArray kThin = "w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"";

// A table of four cells in which the caller may add to the table's properties and to the first
// (0,0) and last (1,1) cells. It closes with an empty paragraph, which keeps two tables written
// one after the other apart; the tests count and index them separately.
QByteArray twoByTwo(const QByteArray& tableProperties, const QByteArray& firstCell = {},
                    const QByteArray& lastCell = {}) {
    auto cell = [](const QByteArray& props, const char* text) {
        return "<w:tc><w:tcPr><w:tcW w:w=\"4247\" w:type=\"dxa\"/>" + props + "</w:tcPr><w:p><w:r><w:t>" +
               QByteArray(text) + "</w:t></w:r></w:p></w:tc>";
    };
    return "<w:tbl><w:tblPr>" + tableProperties +
           "<w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" "
           "w:firstColumn=\"1\" w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>"
           "<w:gridCol w:w=\"4247\"/><w:gridCol w:w=\"4247\"/></w:tblGrid>"
           "<w:tr>" +
           cell(firstCell, "Actor") + cell({}, "Pérez") + "</w:tr><w:tr>" + cell({}, "Demandado") +
           cell(lastCell, "Gómez S.A.") + "</w:tr></w:tbl><w:p/>";
}

// The package's entry point: it says that the main document is word/document.xml.
QByteArray packageRels() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/></Relationships>";
}

// A writing as a common word processor saves it when its author picks the paragraph styles "List
// Bullet", "List Number" and "List Number 2" and the table style "Table Grid": the numbering is
// named by the styles, and the tables' lines by theirs.
QMap<QString, QByteArray> styledWriting() {
    QMap<QString, QByteArray> p;
    p.insert(QStringLiteral("_rels/.rels"), packageRels());
    // Unlike the LibreOffice package, this one names its styles and numbering parts with the full
    // standard relationship types.
    p.insert(QStringLiteral("word/_rels/document.xml.rels"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
             "Target=\"styles.xml\"/>"
             "<Relationship Id=\"rId2\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
             "Target=\"numbering.xml\"/></Relationships>");
    // Names only the main document's type; the other XML parts fall under the plain default. The
    // packages in the other tests have no such part at all, and the reader is expected to open
    // those too.
    p.insert(
        QStringLiteral("[Content_Types].xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    // ListBullet names number 1 and ListNumber number 2, both without a level, which means level
    // 0. ListNumber2 is the same number 2 one level down, so the two styles count in one
    // numbering. Petitorio has no numbering of its own and must inherit ListNumber's; in the same
    // way Planilla has no lines and must take them from TableGrid.
    p.insert(
        QStringLiteral("word/styles.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:styles " + kWordNs +
            "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Liberation Sans\" "
            "w:hAnsi=\"Liberation Sans\"/><w:sz w:val=\"22\"/><w:lang "
            "w:val=\"es-AR\"/></w:rPr></w:rPrDefault>"
            "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr>"
            "</w:pPrDefault></w:docDefaults>"
            "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
            "<w:qFormat/></w:style>"
            "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\"><w:name "
            "w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/></w:style>"
            "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal "
            "Table\"/><w:semiHidden/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top "
            "w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" "
            "w:type=\"dxa\"/>"
            "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
            "<w:style w:type=\"numbering\" w:default=\"1\" w:styleId=\"NoList\"><w:name w:val=\"No List\"/>"
            "</w:style>"
            "<w:style w:type=\"paragraph\" w:styleId=\"ListBullet\"><w:name w:val=\"List "
            "Bullet\"/><w:basedOn "
            "w:val=\"Normal\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/><w:pPr><w:numPr><w:numId "
            "w:val=\"1\"/></w:numPr><w:contextualSpacing/></w:pPr></w:style>"
            "<w:style w:type=\"paragraph\" w:styleId=\"ListNumber\"><w:name w:val=\"List "
            "Number\"/><w:basedOn "
            "w:val=\"Normal\"/><w:uiPriority w:val=\"99\"/><w:unhideWhenUsed/><w:pPr><w:numPr><w:numId "
            "w:val=\"2\"/></w:numPr><w:contextualSpacing/></w:pPr></w:style>"
            "<w:style w:type=\"paragraph\" w:styleId=\"ListNumber2\"><w:name w:val=\"List Number "
            "2\"/><w:basedOn "
            "w:val=\"Normal\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"2\"/></w:numPr>"
            "<w:contextualSpacing/></w:pPr></w:style>"
            "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"Petitorio\"><w:name "
            "w:val=\"Petitorio\"/><w:basedOn "
            "w:val=\"ListNumber\"/><w:qFormat/><w:rPr><w:b/></w:rPr></w:style>"
            "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/>"
            "<w:basedOn w:val=\"Normal\"/><w:pPr><w:ind "
            "w:left=\"720\"/><w:contextualSpacing/></w:pPr></w:style>"
            "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:basedOn "
            "w:val=\"TableNormal\"/><w:uiPriority w:val=\"39\"/><w:pPr><w:spacing w:after=\"0\" "
            "w:line=\"240\" "
            "w:lineRule=\"auto\"/></w:pPr><w:tblPr><w:tblBorders>" +
            lines(kThin) +
            "</w:tblBorders></w:tblPr></w:style>"
            "<w:style w:type=\"table\" w:customStyle=\"1\" w:styleId=\"Planilla\"><w:name "
            "w:val=\"Planilla\"/>"
            "<w:basedOn w:val=\"TableGrid\"/></w:style></w:styles>");
    // Writes one level of an abstract definition. The text goes in unescaped, so a bullet can be
    // given as a character reference such as &#xF0B7;. The indent grows by 360 twips a level: 360
    // for level 0, 1080 for level 2.
    auto lvl = [](int ilvl, const char* fmt, const QByteArray& text, const char* font = nullptr) {
        QByteArray out = "<w:lvl w:ilvl=\"" + QByteArray::number(ilvl) +
                         "\" w:tplc=\"0C0A000F\"><w:start w:val=\"1\"/>"
                         "<w:numFmt w:val=\"" +
                         QByteArray(fmt) + "\"/><w:lvlText w:val=\"" + text +
                         "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"" +
                         QByteArray::number(360 * (ilvl + 1)) + "\" w:hanging=\"360\"/></w:pPr>";
        // Only the bullets name a font, because their characters mean the intended shape only in
        // that font. The numbered levels keep the paragraph's.
        if (font)
            out += "<w:rPr><w:rFonts w:ascii=\"" + QByteArray(font) + "\" w:hAnsi=\"" + QByteArray(font) +
                   "\" w:hint=\"default\"/></w:rPr>";
        return out + "</w:lvl>";
    };
    // Abstract 0 is the bullets and abstract 1 the numbers, used by number 1 and number 2. Number
    // 3 shares abstract 1 with number 2 but overrides the start of level 0 to 4, so it must become
    // a list of its own and not go on with number 2's count.
    p.insert(
        QStringLiteral("word/numbering.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:numbering " + kWordNs +
            " xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\">"
            "<w:abstractNum w:abstractNumId=\"0\" w15:restartNumberingAfterBreak=\"0\"><w:nsid "
            "w:val=\"FFFFFF89\"/><w:multiLevelType w:val=\"hybridMultilevel\"/><w:tmpl w:val=\"1C9E3D2A\"/>" +
            lvl(0, "bullet", "&#xF0B7;", "Symbol") + lvl(1, "bullet", "o", "Courier New") +
            lvl(2, "bullet", "&#xF0A7;", "Wingdings") +
            "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType "
            "w:val=\"hybridMultilevel\"/>" +
            lvl(0, "decimal", "%1.") + lvl(1, "lowerLetter", "%2)") + lvl(2, "upperRoman", "(%3)") +
            "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
            "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
            "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\">"
            "<w:startOverride w:val=\"4\"/></w:lvlOverride></w:num></w:numbering>");
    // In WordprocessingML numId 0 means no numbering, so a paragraph in ListNumber with this must
    // end up outside any list and must not use up a number.
    const QByteArray cancelled = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"0\"/></w:numPr>";
    // Direct numbering on a style that has none, ListParagraph: the opposite path to the items
    // numbered by their style.
    const QByteArray fourth = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>";
    // Width 12 is one and a half points, 2 pixels at 96 per inch, against 1 for the style's lines.
    // The difference shows which of the two the reader used for this side.
    const QByteArray redUnderHeader = "<w:tcBorders><w:bottom w:val=\"single\" w:sz=\"12\" w:space=\"0\" "
                                      "w:color=\"C00000\"/></w:tcBorders>";
    // Uses "start", the newer name for the left side, so the reader has to accept both names.
    const QByteArray doubleBeforeLast =
        "<w:tcBorders><w:start w:val=\"double\" w:sz=\"4\" w:space=\"0\" w:color=\"0000FF\"/></w:tcBorders>";
    // The order of the paragraphs matters, since the expected numbers are counted through them:
    // Hechos 1, Derecho 2, Petitorio's item 3. The three tables take the style's grid as it is, a
    // derived style with its inner lines removed and two cells changed, and the style's grid
    // removed entirely.
    p.insert(
        QStringLiteral("word/document.xml"),
        documentXml(
            paragraph("<w:jc w:val=\"center\"/>", "PROMUEVE DEMANDA") +
            styled("ListBullet", "Notificar al demandado") + styled("ListBullet", "por cédula", level(1)) +
            styled("ListBullet", "en el domicilio real", level(2)) + styled("ListBullet", "Librar oficio") +
            styled("ListNumber", "Hechos") + styled("ListNumber2", "El contrato") +
            styled("ListNumber2", "La mora") + styled("ListNumber", "Derecho") +
            styled("ListNumber2", "Código Civil y Comercial") + styled("ListNumber", "Artículo 1", level(2)) +
            styled("Petitorio", "Se haga lugar") + styled("ListNumber", "Sin número", cancelled) +
            styled("ListParagraph", "Cuarto", fourth) + twoByTwo("<w:tblStyle w:val=\"TableGrid\"/>") +
            twoByTwo("<w:tblStyle w:val=\"Planilla\"/><w:tblBorders><w:insideH w:val=\"nil\"/>"
                     "<w:insideV w:val=\"none\" w:sz=\"0\" w:space=\"0\" w:color=\"auto\"/>"
                     "</w:tblBorders>",
                     redUnderHeader, doubleBeforeLast) +
            twoByTwo("<w:tblStyle w:val=\"TableGrid\"/><w:tblBorders>" +
                     lines("w:val=\"none\" w:sz=\"0\" w:space=\"0\" w:color=\"auto\"") + "</w:tblBorders>") +
            "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" "
            "w:right=\"1701\" w:bottom=\"1417\" w:left=\"1701\" w:header=\"708\" w:footer=\"708\" "
            "w:gutter=\"0\"/></w:sectPr>"));
    return p;
}

// Finds the first block whose text is exactly the one given, inside table cells too, since next()
// walks through them. Without a match it returns an invalid block, so callers check isValid() or
// the list. Texts looked up this way should occur once: the cells' texts repeat in every table.
QTextBlock blockWith(const QTextDocument* doc, const QString& text) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text() == text) return b;
    return {};
}

// Gives the tables that lie directly in the document, in the order the root frame lists them,
// which the tests use as an index. A table inside a cell is not included.
std::vector<QTextTable*> tablesOf(const QTextDocument* doc) {
    std::vector<QTextTable*> out;
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) out.push_back(t);
    return out;
}

// Each cell's own lines as widths in pixels, top left bottom right; "-" for a cell that takes
// the table's grid.
QString cellLines(const QTextTable* t) {
    // Four digits per cell, in the order top, left, bottom, right. For example "1120" is 1 above,
    // 1 at the left, 2 below and nothing at the right. Cells go row by row, separated by spaces.
    QStringList out;
    for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCellFormat f = t->cellAt(r, c).format().toTableCellFormat();
            // The top side stands for all four: a cell without that property is taken to have no
            // lines of its own, even if another side were set. This fits as long as the reader
            // gives a cell all its sides or none.
            if (!f.hasProperty(QTextFormat::TableCellTopBorder)) {
                out << QStringLiteral("-");
                continue;
            }
            // A side with no border style counts as 0 whatever its width says, because such a line
            // is not drawn.
            auto side = [&](double width, QTextFrameFormat::BorderStyle style) {
                return style == QTextFrameFormat::BorderStyle_None ? 0 : int(std::lround(width));
            };
            out << QStringLiteral("%1%2%3%4")
                       .arg(side(f.topBorder(), f.topBorderStyle()))
                       .arg(side(f.leftBorder(), f.leftBorderStyle()))
                       .arg(side(f.bottomBorder(), f.bottomBorderStyle()))
                       .arg(side(f.rightBorder(), f.rightBorderStyle()));
        }
    return out.join(QLatin1Char(' '));
}

} // namespace

// Reads styledWriting and checks each paragraph's list, level and marker against a table of
// expectations, then the lines of the three tables.
TEST(Docx, NumberingAndTableLinesGivenThroughStylesAreRead) {
    const DocxReadResult r = readDocx(xmlPackage(styledWriting()));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QTextDocument* doc = r.parts.body.get();
    // One expected paragraph, looked up by its text. The level is Qt's indent, counted from 1.
    // sameListAs names an earlier paragraph that must share the list object; when it is null
    // nothing is checked about sharing.
    struct Item {
        const char* text;
        int style; // 0: not in a list
        int level;
        const char* marker; // what a numbered item shows
        const char* sameListAs;
    };
    // The trace for the numbers: Hechos is 1., its sub-items a) and b), Derecho 2., whose sub-item
    // begins at a) again. "Artículo 1" sits at level 2 and shows (I). Petitorio's item goes on as
    // 3. because the deeper items between do not count at level 0. "Cuarto" shows 1. in Qt
    // although the file starts it at 4; its real start is checked separately below.
    const Item items[] = {
        {"PROMUEVE DEMANDA", 0, 0, "", nullptr},
        {"Notificar al demandado", QTextListFormat::ListDisc, 1, "", nullptr},
        {"por cédula", QTextListFormat::ListCircle, 2, "", nullptr},
        {"en el domicilio real", QTextListFormat::ListSquare, 3, "", nullptr},
        {"Librar oficio", QTextListFormat::ListDisc, 1, "", "Notificar al demandado"},
        {"Hechos", QTextListFormat::ListDecimal, 1, "1.", nullptr},
        {"El contrato", QTextListFormat::ListLowerAlpha, 2, "a)", nullptr},
        {"La mora", QTextListFormat::ListLowerAlpha, 2, "b)", "El contrato"},
        {"Derecho", QTextListFormat::ListDecimal, 1, "2.", "Hechos"},
        // A lower level numbers again after an item of a higher one.
        {"Código Civil y Comercial", QTextListFormat::ListLowerAlpha, 2, "a)", nullptr},
        {"Artículo 1", QTextListFormat::ListUpperRoman, 3, "(I)", nullptr},
        // Numbered by the style it is based on, and bold by its own.
        {"Se haga lugar", QTextListFormat::ListDecimal, 1, "3.", "Hechos"},
        {"Sin número", 0, 0, "", nullptr},
        {"Cuarto", QTextListFormat::ListDecimal, 1, "1.", nullptr},
    };
    for (const Item& item : items) {
        const QTextBlock b = blockWith(doc, QString::fromUtf8(item.text));
        ASSERT_TRUE(b.isValid()) << item.text;
        QTextList* list = b.textList();
        // Style 0 is no Qt list style, so it can serve here as the mark for a paragraph outside
        // any list.
        if (item.style == 0) {
            EXPECT_FALSE(list) << item.text;
            continue;
        }
        ASSERT_TRUE(list) << item.text;
        EXPECT_EQ(int(list->format().style()), item.style) << item.text;
        EXPECT_EQ(list->format().indent(), item.level) << item.text;
        // Qt's list styles are negative: disc -1, circle -2, square -3, and decimal, letters and
        // roman numerals below that. So "less than ListSquare" picks the numbered ones; bullets
        // have no marker text to compare.
        if (item.style < QTextListFormat::ListSquare) {
            EXPECT_EQ(list->itemText(b), QString::fromUtf8(item.marker)) << item.text;
        }
        if (item.sameListAs) {
            EXPECT_EQ(list, blockWith(doc, QString::fromUtf8(item.sameListAs)).textList()) << item.text;
        }
    }
    // Both use the same abstract definition, so only the separate number, 3 against 2, tells them
    // apart.
    EXPECT_NE(blockWith(doc, QStringLiteral("Cuarto")).textList(),
              blockWith(doc, QStringLiteral("Hechos")).textList());
    // The list that the document starts at 4 keeps its number for saving.
    EXPECT_EQ(blockWith(doc, QStringLiteral("Cuarto")).textList()->format().intProperty(kListStartProperty),
              4);
    QTextCursor bold(const_cast<QTextDocument*>(doc));
    bold.setPosition(blockWith(doc, QStringLiteral("Se haga lugar")).position() + 1);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);

    const std::vector<QTextTable*> tables = tablesOf(doc);
    ASSERT_EQ(tables.size(), 3u);
    // "Table Grid": a thin black line round every cell.
    EXPECT_EQ(tables[0]->format().border(), 1);
    EXPECT_EQ(tables[0]->format().borderBrush().color(), QColor(Qt::black));
    // The lines are the same all round, so they belong on the table and no cell carries its own.
    EXPECT_EQ(cellLines(tables[0]), QStringLiteral("- - - -"));
    // A style based on it, without the lines inside (the table's own), a thicker red line under
    // the first cell and a double one before the last (the cells' own).
    EXPECT_EQ(tables[1]->format().border(), 0);
    // With sides that differ, the table's border is 0 and the cells carry the lines. (0,0) has the
    // outer top and left and the red 2 below; (0,1) top and right; (1,0) left and bottom; (1,1)
    // the double line at its left, then bottom and right. The red line is given only to the cell
    // above it, so (1,0) has 0 at its top.
    EXPECT_EQ(cellLines(tables[1]), QStringLiteral("1120 1001 0110 0111"));
    const QTextTableCellFormat first = tables[1]->cellAt(0, 0).format().toTableCellFormat();
    EXPECT_EQ(first.bottomBorderBrush().color(), QColor(0xC0, 0, 0));
    EXPECT_EQ(first.topBorderBrush().color(), QColor(Qt::black));
    EXPECT_EQ(tables[1]->cellAt(1, 1).format().toTableCellFormat().leftBorderStyle(),
              QTextFrameFormat::BorderStyle_Double);
    // The style's lines all taken away by the table's own.
    EXPECT_EQ(tables[2]->format().border(), 0);
    // No grid on the table and no lines on the cells: the table's "none" must win over the style
    // on all six sides, and the cells must not be given the style's lines instead.
    EXPECT_EQ(cellLines(tables[2]), QStringLiteral("- - - -"));
}

// Opened in the editor and saved as DOCX (or its XML form, or our own format), the bullets,
// numbers and lines come back as they were read; through RTF the lists and the grid do.
TEST(Docx, StyledNumberingAndLinesSurviveSavingAgain) {
    WpTextControl opened;
    ASSERT_TRUE(opened.loadFromBytes(xmlPackage(styledWriting()), WpFormatDocx))
        << opened.lastError().toStdString();
    // The first reading is the reference, not the XML. Whether that reading is right is the matter
    // of the previous test; this one asks only that saving changes nothing.
    const QString read = wptest::dump(opened.document());
    ASSERT_TRUE(read.contains(QStringLiteral(" list"))); // the dump shows what is compared below
    ASSERT_TRUE(read.contains(QStringLiteral(" lines[")));
    // Each format is loaded into a fresh control, so nothing left from an earlier document can
    // make the dumps agree.
    for (const int format : {int(WpFormatDocx), int(WpFormatXml), int(WpFormatNative)}) {
        const QByteArray saved = opened.saveToBytes(format);
        WpTextControl again;
        ASSERT_TRUE(again.loadFromBytes(saved, format)) << format << again.lastError().toStdString();
        EXPECT_EQ(wptest::dump(again.document()).toStdString(), read.toStdString()) << format;
    }
    WpTextControl rtf;
    ASSERT_TRUE(rtf.loadFromBytes(opened.saveToBytes(WpFormatRtf), WpFormatRtf))
        << rtf.lastError().toStdString();
    // Through RTF the dumps are not compared whole; each paragraph is matched by its text, and its
    // list style and position in the list are compared. Empty blocks and repeated cell texts match
    // the first of their kind, which does no harm here because none of them is in a list.
    for (QTextBlock a = opened.document()->begin(); a.isValid(); a = a.next()) {
        const QTextBlock b = blockWith(rtf.document(), a.text());
        ASSERT_TRUE(b.isValid()) << a.text().toStdString();
        ASSERT_EQ(bool(a.textList()), bool(b.textList())) << a.text().toStdString();
        if (!a.textList()) continue;
        EXPECT_EQ(a.textList()->format().style(), b.textList()->format().style()) << a.text().toStdString();
        EXPECT_EQ(a.textList()->itemNumber(a), b.textList()->itemNumber(b)) << a.text().toStdString();
    }
    ASSERT_FALSE(tablesOf(rtf.document()).empty());
    // Only the plain "Table Grid" table is checked after RTF.
    EXPECT_EQ(tablesOf(rtf.document())[0]->format().border(), 1);
}

// Styles that name each other in a ring, numbers and levels that are not there, lines beyond
// any paper: the writing opens, with what can be made of them, at once.
TEST(Docx, BrokenStylesAndNumberingOpenTheRestOfTheWriting) {
    // Shared by all the cases and not changed: the helpers below edit copies, so one case cannot
    // affect the next.
    const QMap<QString, QByteArray> good = styledWriting();
    // Adds styles at the end of styles.xml. This helper starts from the good writing, while the
    // next two take the parts they are given, so the calls nest from the inside out: styles, then
    // numbering, then body.
    auto withStyles = [&](const QByteArray& styles) {
        QMap<QString, QByteArray> p = good;
        QByteArray xml = p.value(QStringLiteral("word/styles.xml"));
        xml.replace("</w:styles>", styles + "</w:styles>");
        p.insert(QStringLiteral("word/styles.xml"), xml);
        return p;
    };
    // Inserts before the first w:num, so the new abstract definitions still come ahead of every
    // existing number, as the numbering part's schema orders them. The marker must match the text
    // in styledWriting exactly, or nothing is inserted.
    auto withNumbering = [](QMap<QString, QByteArray> p, const QByteArray& numbering) {
        QByteArray xml = p.value(QStringLiteral("word/numbering.xml"));
        xml.replace("<w:num w:numId=\"1\">", numbering + "<w:num w:numId=\"1\">");
        p.insert(QStringLiteral("word/numbering.xml"), xml);
        return p;
    };
    // Puts the new paragraphs before the section properties, which close the body. That makes
    // "Ultimo" the last paragraph and leaves the original ones, with their numbers, in front of
    // it.
    auto withBody = [](QMap<QString, QByteArray> p, const QByteArray& body) {
        QByteArray xml = p.value(QStringLiteral("word/document.xml"));
        xml.replace("<w:sectPr>", body + "<w:sectPr>");
        p.insert(QStringLiteral("word/document.xml"), xml);
        return p;
    };
    // C0 is based on C1, C1 on C2 and so on up to C2999 on C3000, which the case itself defines
    // with the numbering. A reader that follows the chain by recursion or repeats the walk for
    // every style would show it here in depth or in time.
    QByteArray longChain;
    for (int i = 0; i < 3000; ++i)
        longChain += "<w:style w:type=\"paragraph\" w:styleId=\"C" + QByteArray::number(i) +
                     "\"><w:basedOn w:val=\"C" + QByteArray::number(i + 1) + "\"/></w:style>";
    QByteArray longText(20000, 'x');
    // One damaged writing and what is expected of its last paragraph. The level is Qt's indent,
    // from 1, and is looked at only when a list is expected.
    struct Case {
        const char* what;
        QMap<QString, QByteArray> parts;
        int style; // of the last paragraph's list; 0: not in a list, -1: no paragraph to check
        int level;
    };
    const auto numbered = [](const char* style) { return styled(style, "Ultimo"); };
    // The pattern behind the expectations: a numbering reached before a ring closes is used, so B
    // finds A's number 2; a numbering with no usable definition becomes a plain disc; a level past
    // the end is held at the ninth, so ilvl 40 gives indent 9. For the long chain the result is
    // left open with -1, and only opening in time is asked. Values such as 99999999999 do not fit
    // in 32 bits, so they also try the number parsing.
    const QList<Case> cases = {
        {"styles based on each other in a ring",
         withBody(withStyles("<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:basedOn w:val=\"B\"/><w:pPr>"
                             "<w:numPr><w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style><w:style "
                             "w:type=\"paragraph\" w:styleId=\"B\"><w:basedOn w:val=\"A\"/></w:style>"),
                  numbered("B")),
         QTextListFormat::ListDecimal, 1},
        {"a style based on itself",
         withBody(withStyles("<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:basedOn w:val=\"A\"/><w:pPr>"
                             "<w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"),
                  numbered("A")),
         QTextListFormat::ListDisc, 1},
        {"a chain of thousands of styles",
         withBody(withStyles(longChain + "<w:style w:type=\"paragraph\" w:styleId=\"C3000\"><w:pPr><w:numPr>"
                                         "<w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style>"),
                  numbered("C0")),
         -1, 0},
        {"a numbering that is not there",
         withBody(withStyles("<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:pPr><w:numPr><w:numId "
                             "w:val=\"99\"/></w:numPr></w:pPr></w:style>"),
                  numbered("A")),
         QTextListFormat::ListDisc, 1},
        {"levels beyond the nine",
         withBody(
             withNumbering(withStyles("<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:pPr><w:numPr>"
                                      "<w:ilvl w:val=\"40\"/><w:numId w:val=\"7\"/></w:numPr></w:pPr>"
                                      "</w:style>"),
                           "<w:abstractNum w:abstractNumId=\"7\"><w:lvl w:ilvl=\"-3\"><w:numFmt "
                           "w:val=\"decimal\"/></w:lvl><w:lvl w:ilvl=\"12\"><w:numFmt w:val=\"decimal\"/>"
                           "</w:lvl><w:lvl w:ilvl=\"99999999999\"/></w:abstractNum><w:num w:numId=\"7\">"
                           "<w:abstractNumId w:val=\"7\"/><w:lvlOverride w:ilvl=\"70\"><w:startOverride "
                           "w:val=\"-5\"/></w:lvlOverride></w:num>"),
             numbered("A")),
         QTextListFormat::ListDisc, 9},
        {"a list style that links back to itself",
         withBody(
             withNumbering(withStyles("<w:style w:type=\"numbering\" w:styleId=\"Lista\"><w:pPr><w:numPr>"
                                      "<w:numId w:val=\"8\"/></w:numPr></w:pPr></w:style>"
                                      "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:pPr><w:numPr>"
                                      "<w:numId w:val=\"8\"/></w:numPr></w:pPr></w:style>"),
                           "<w:abstractNum w:abstractNumId=\"8\"><w:numStyleLink w:val=\"Lista\"/>"
                           "</w:abstractNum><w:num w:numId=\"8\"><w:abstractNumId w:val=\"8\"/></w:num>"),
             numbered("A")),
         QTextListFormat::ListDisc, 1},
        {"numbers beyond any list",
         withBody(
             withNumbering(good, "<w:abstractNum w:abstractNumId=\"9\"><w:lvl w:ilvl=\"0\"><w:start "
                                 "w:val=\"99999999999\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"" +
                                     longText +
                                     "%1\"/></w:lvl></w:abstractNum><w:num w:numId=\"9\">"
                                     "<w:abstractNumId w:val=\"9\"/></w:num>"),
             paragraph("<w:numPr><w:numId w:val=\"9\"/></w:numPr>", "Ultimo")),
         QTextListFormat::ListDecimal, 1},
        {"table styles based on each other in a ring, and lines beyond any paper",
         withBody(withStyles("<w:style w:type=\"table\" w:styleId=\"T1\"><w:basedOn w:val=\"T2\"/></w:style>"
                             "<w:style w:type=\"table\" w:styleId=\"T2\"><w:basedOn w:val=\"T1\"/><w:tblPr>"
                             "<w:tblBorders>" +
                             lines("w:val=\"wave\" w:sz=\"99999999\" w:color=\"zzz\"") +
                             "</w:tblBorders></w:tblPr></w:style>"),
                  twoByTwo("<w:tblStyle w:val=\"T1\"/>") +
                      twoByTwo("<w:tblStyle w:val=\"Ninguno\"/>",
                               "<w:tcBorders><w:top w:val=\"single\" w:sz=\"-40\"/></w:tcBorders>") +
                      paragraph({}, "Ultimo")),
         0, 0},
    };
    for (const Case& c : cases) {
        // The clock also covers zipping the parts, as xmlPackage is called inside the timed
        // stretch.
        testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
        const DocxReadResult r = readDocx(xmlPackage(c.parts));
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error.toStdString();
        EXPECT_LT(t.elapsedMs(), wptest::kRefusedQuicklyMs) << c.what;
        const QTextDocument* doc = r.parts.body.get();
        // The rest of the writing is there as it was.
        const QTextBlock mora = blockWith(doc, QStringLiteral("La mora"));
        // "La mora" is the second sub-item of the original numbering. Its b) shows that the
        // damaged definitions did not disturb the lists beside them or their counting.
        ASSERT_TRUE(mora.textList()) << c.what;
        EXPECT_EQ(mora.textList()->itemText(mora), QStringLiteral("b)")) << c.what;
        const QTextBlock last = blockWith(doc, QStringLiteral("Ultimo"));
        ASSERT_TRUE(last.isValid()) << c.what;
        if (c.style < 0) continue;
        // Asserted before the list is used, since textList() is null for a paragraph outside any
        // list.
        ASSERT_EQ(bool(last.textList()), c.style != 0) << c.what;
        if (c.style) {
            EXPECT_EQ(int(last.textList()->format().style()), c.style) << c.what;
            EXPECT_EQ(last.textList()->format().indent(), c.level) << c.what;
        }
    }
    // Lines too wide are made the widest a table takes; unknown kinds and colours, thin black.
    const DocxReadResult wide = readDocx(xmlPackage(cases.last().parts));
    const std::vector<QTextTable*> tables = tablesOf(wide.parts.body.get());
    // Three tables come from styledWriting and two from the case, so index 3 is the one with the
    // ring of styles and index 4 the one whose style does not exist.
    ASSERT_EQ(tables.size(), 5u);
    // The width asked for, 99999999 eighths of a point, must be held between 1 and 16.
    EXPECT_LE(tables[3]->format().border(), 16);
    EXPECT_GE(tables[3]->format().border(), 1);
    EXPECT_EQ(tables[3]->format().borderBrush().color(), QColor(Qt::black));
    EXPECT_EQ(tables[4]->format().border(), 0);
    // The unknown style gives no lines, and the cell's top of width -40 is taken as the thinnest,
    // 1. Once one cell has lines of its own all four are written out, which is why the others read
    // 0000 and not "-".
    EXPECT_EQ(cellLines(tables[4]), QStringLiteral("1000 0000 0000 0000"));
}

// LibreOffice, where it is installed, opens the DOCX we write and finds its text, table and link.
TEST(Docx, LibreOfficeOpensWhatWeWrite) {
    // The null string drops any converter set by hand, so that what officeConverter() answers next
    // is what this machine has.
    setOfficeConverter(QString());
    if (officeConverter().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    WpTextControl control;
    // The source is RTF, so the test covers the whole way from RTF through the editor to DOCX.
    // \'f1 is ñ in the ANSI code page and must arrive as "Señor"; the paragraph's top border, the
    // link and the one-row table are there to exercise the writer.
    ASSERT_TRUE(control.loadFromBytes(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\brdrt\\brdrs\\brdrw20 Se\\'f1or Juez: "
        "{\\field{\\*\\fldinst HYPERLINK \"https://www.pjn.gov.ar\"}{\\fldrslt ver sitio}}\\par"
        "\\trowd\\cellx3000\\cellx6000\\intbl Expediente\\cell 1234/2025\\cell\\row\\pard fin\\par}",
        WpFormatRtf));
    QString error;
    // The filter names UTF8 so that the text comes out in a fixed encoding whatever the machine's
    // locale; fromUtf8 below depends on it.
    const std::optional<QByteArray> text =
        convertWithOffice(control.saveToBytes(WpFormatDocx), QStringLiteral("docx"),
                          QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"), &error);
    ASSERT_TRUE(text.has_value()) << error.toStdString();
    const QString plain = QString::fromUtf8(*text);
    // The text file has no links or cells, so these are checked by the words they show.
    for (const char* expected : {"Señor Juez:", "ver sitio", "Expediente", "1234/2025", "fin"})
        EXPECT_TRUE(plain.contains(QString::fromUtf8(expected))) << expected << "\n" << plain.toStdString();
}

// Cuts a good package at many lengths, then tries packages that are each wrong in one way,
// expecting the right message and a bounded cost.
TEST(Docx, DamagedAndHostilePackagesAreRefusedWithAMessage) {
    const QByteArray good = writeDocx(refsOf(sampleParts()));
    // Every cut of the package fails cleanly or reads; none crashes.
    for (int cut = 0; cut < good.size(); cut += std::max<qsizetype>(1, good.size() / 97)) {
        const DocxReadResult r = readDocx(good.left(cut));
        // A cut may still be readable, so success is allowed; what is required is that a failure
        // brings a message.
        if (!r.ok) {
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
    // One bad package and a piece of the message it must give. The messages are compared in part,
    // so their wording around that piece may change.
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* message;
    };
    // Past what one part may unpack to: refused for it before it is unpacked.
    const QByteArray zeros(80 << 20, '\0');
    // Sixty tables, each inside the only cell of the one before. Every closing table is followed
    // by an empty paragraph, because a cell has to end with one; the XML is therefore valid and
    // only its depth is wrong.
    QString nested;
    for (int i = 0; i < 60; ++i)
        nested += QStringLiteral("<w:tbl><w:tr><w:tc>");
    nested += QStringLiteral("<w:p/>");
    for (int i = 0; i < 60; ++i)
        nested += QStringLiteral("</w:tc></w:tr></w:tbl><w:p/>");
    // The entities case expands to just sixteen letters, so it is refused for declaring entities
    // and not for its size. The packages are built here, before any clock starts, so compressing
    // the zeros does not count against the reader.
    const QList<Case> cases = {
        {"not a zip", QByteArray("PK\x03\x04 nothing more"), "no es un documento"},
        {"zip bomb", writeZip({{QStringLiteral("word/document.xml"), zeros, true}}), "demasiado grande"},
        {"no document part", xmlPackage({{QStringLiteral("word/styles.xml"), "<x/>"}}), "no es un documento"},
        {"entities",
         xmlPackage({{QStringLiteral("word/document.xml"),
                      "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaa\"><!ENTITY b "
                      "\"&a;&a;&a;&a;\">]><w:document " +
                          kWordNs + "><w:body><w:p><w:r><w:t>&b;</w:t></w:r></w:p></w:body></w:document>"}}),
         "no es un documento"},
        {"deep tables", xmlPackage({{QStringLiteral("word/document.xml"), documentXml(nested.toUtf8())}}),
         "anidadas"},
        {"broken xml",
         xmlPackage({{QStringLiteral("word/document.xml"), documentXml("<w:p><w:r><w:t>x</w:r>")}}),
         "no es un documento"},
    };
    for (const Case& c : cases) {
        testtime::ProcessorClock t(testtime::ProcessorClock::TheProcess);
        const DocxReadResult r = readDocx(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.message)))
            << c.what << ": " << r.error.toStdString();
        EXPECT_LT(t.elapsedMs(), wptest::kRefusedQuicklyMs) << c.what;
    }
}

// A package past four gigabytes, or of more than 65,535 parts, is written in the zip format's 64-bit
// form, which the readers find at its end; written so from its first bytes here (no test writes
// gigabytes), it reads back whole, every part as it went in, stored or deflated, and is as long as
// the writer said beforehand. Read from its file, its large JPEG pictures (held where they lie, and
// read from there where the package's directory places them) read whole as well.
TEST(Docx, LargePackagesAreWrittenInTheSixtyFourBitForm) {
    // The parts have different sizes, from 3000 to 5800 bytes, and different letters, and
    // alternate in whether they are deflated. Swapped offsets or lengths would thus give wrong
    // bytes and not pass by chance.
    QList<ZipEntry> entries;
    for (int i = 0; i < 5; ++i)
        entries.append({QStringLiteral("word/parte%1.bin").arg(i), QByteArray(3000 + 700 * i, char('a' + i)),
                        i % 2 == 0});
    entries.append({QStringLiteral("word/document.xml"), QByteArray(2000, 'x'), true});
    QByteArray jpeg;
    {
        // A real, small JPEG, so that the entries below begin as pictures do.
        QImage scan(40, 30, QImage::Format_Grayscale8);
        scan.fill(90);
        QBuffer out(&jpeg);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && scan.save(&out, "JPG"));
    }
    for (int i = 0; i < 2; ++i) {
        QByteArray padded = jpeg;
        // Bytes after the end of the picture bring it past kHeldPictureBytes, the size from which
        // a picture is held in its file. The second is 5000 bytes longer and padded with another
        // value, and only it asks to be deflated, so both ways of lying in the package are read.
        padded.append(QByteArray(qsizetype(kHeldPictureBytes) + 5000 * i, char(i)));
        entries.append({QStringLiteral("word/media/image%1.jpeg").arg(i + 1), padded, i == 1});
    }
    // largeFrom is the size at which the writer changes to the 64-bit form. With 0xffffffff, the
    // largest 32-bit value, this small package stays in the ordinary form; with 1000 it has to
    // change.
    for (const qint64 largeFrom : {qint64(0xffffffffLL), qint64(1000)}) {
        const ZipWriter writer(entries, largeFrom);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(writer.writeTo(&buffer)) << largeFrom;
        // The length promised by size() must agree with what was really written, in both forms,
        // since the 64-bit form adds records of its own.
        EXPECT_EQ(bytes.size(), writer.size()) << largeFrom;
        // This signature opens the zip format's 64-bit end record, so it must be there in one form
        // and absent in the other.
        EXPECT_EQ(bytes.contains(QByteArrayView("PK\x06\x06", 4)), largeFrom == 1000) << "its 64-bit end";
        const ZipReadResult read = readZip(bytes);
        ASSERT_TRUE(read.ok) << largeFrom << ": " << read.error.toStdString();
        EXPECT_EQ(read.entries.size(), entries.size()) << largeFrom;
        for (const ZipEntry& e : entries)
            EXPECT_EQ(read.entries.value(e.name), e.bytes) << largeFrom << " " << e.name.toStdString();

        // Has to live until the held pictures have been read, because their bytes are fetched from
        // the file in it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("paquete.docx"));
        {
            // The inner block closes the file, which flushes it, before readZipFile opens the same
            // path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        const ZipReadResult fromFile = readZipFile(path);
        ASSERT_TRUE(fromFile.ok) << largeFrom << ": " << fromFile.error.toStdString();
        ASSERT_EQ(fromFile.held.size(), 2) << largeFrom;
        // The counter runs for the whole process, so its value is taken before the reads and only
        // the difference is compared.
        const qint64 whereTheyLie = heldPictureReadsWhereTheyLie();
        for (const ZipEntry& e : entries) {
            if (!fromFile.held.contains(e.name)) continue;
            // read() reports through this flag whether it got all the bytes; the flag is checked
            // as well as the content.
            bool whole = false;
            EXPECT_EQ(fromFile.held.value(e.name).read(&whole), e.bytes)
                << largeFrom << " " << e.name.toStdString();
            EXPECT_TRUE(whole) << largeFrom << " " << e.name.toStdString();
        }
        EXPECT_EQ(heldPictureReadsWhereTheyLie() - whereTheyLie, 2) << largeFrom << ": found where they lie";
    }
}

// Loading must not touch the open document until the new one is known to be good. The same bytes
// are given to four formats and suit none: a zip signature with no package behind it, text that is
// no XML document, and no RTF heading.
TEST(Docx, AFailedLoadLeavesTheOpenDocument) {
    WpTextControl control;
    control.setText(QStringLiteral("Escrito abierto"));
    control.document()->setModified(false);
    int errors = 0;
    // Counts the control's error signal, so that each failed load is seen to report exactly one
    // error: four formats, four signals.
    QObject::connect(&control, &WpTextControl::error,
                     [&](int, const QString&, int, const QString&, const QString&, int, bool*) { ++errors; });
    for (int format : {WpFormatDocx, WpFormatXml, WpFormatNative, WpFormatRtf}) {
        EXPECT_FALSE(control.loadFromBytes(QByteArray("PK\x03\x04 roto <w:document>"), format)) << format;
        EXPECT_FALSE(control.lastError().isEmpty());
    }
    EXPECT_EQ(errors, 4);
    EXPECT_EQ(control.text(), QStringLiteral("Escrito abierto"));
    ASSERT_GE(host::MessageBoxes::shown().size(), 4);
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("no es un documento")));
}

// Saves the same page under each stylesheet mode and looks at both the HTML and the files beside
// it.
TEST(Html, StylesheetGoesWhereTheOptionsSay) {
    QTemporaryDir dir;
    WpTextControl control;
    control.setText(QStringLiteral("Señor Juez"));
    const QString page = dir.filePath(QStringLiteral("escrito.htm"));
    // What a mode should leave behind. An empty link means that no stylesheet may be linked, and
    // an empty cssWritten that no file is looked for.
    struct Case {
        int mode;
        QString file;
        bool inlineStyle;
        QString link;
        QString cssWritten;
    };
    // Mode 0 gives neither styles nor a link, mode 1 puts the styles in the page, and mode 3
    // writes a file and links it. Without a file name mode 3 falls back to estilos.css.
    const QList<Case> cases = {
        {0, QString(), false, QString(), QString()},
        {1, QString(), true, QString(), QString()},
        {3, QStringLiteral("estudio.css"), false, QStringLiteral("estudio.css"),
         QStringLiteral("estudio.css")},
        {3, QString(), false, QStringLiteral("estilos.css"), QStringLiteral("estilos.css")},
    };
    for (const Case& c : cases) {
        // Empties the folder between cases; otherwise a stylesheet from an earlier one could pass
        // for this one's.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        control.setExportSetting(WpExportStylesheetMode, c.mode);
        control.setExportSetting(WpExportStylesheetFile, c.file);
        ASSERT_TRUE(control.save(page, 0, WpFormatHtml)) << control.lastError().toStdString();
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("Señor Juez"))) << c.mode;
        // "@page" appears in the stylesheet and nowhere in the text, so finding it in the HTML
        // means that the styles are inline.
        EXPECT_EQ(html.contains(QStringLiteral("@page")), c.inlineStyle) << c.mode;
        EXPECT_EQ(html.contains(QStringLiteral("rel=\"stylesheet\"")), !c.link.isEmpty()) << c.mode;
        if (!c.link.isEmpty()) {
            EXPECT_TRUE(html.contains(c.link));
        }
        if (!c.cssWritten.isEmpty()) {
            EXPECT_TRUE(QFile::exists(dir.filePath(c.cssWritten))) << c.mode;
        }
    }
    // Mode 2 keeps a stylesheet that is already there.
    QFile existing(dir.filePath(QStringLiteral("propio.css")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("body { color: red; }");
    // Closed before saving, so that the content is on disk when the control looks for the file;
    // the same object is opened again below to read it.
    existing.close();
    control.setExportSetting(WpExportStylesheetMode, 2);
    control.setExportSetting(WpExportStylesheetFile, QStringLiteral("propio.css"));
    ASSERT_TRUE(control.save(page, 0, WpFormatHtml));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("body { color: red; }"));
    // The CSS format is the stylesheet alone.
    const QByteArray css = control.saveToBytes(WpFormatCss);
    EXPECT_TRUE(css.contains("@page") && css.contains("font-family"));
}

TEST(Html, PagesNeverReachOutOfTheDocument) {
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secreto.png"));
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A real picture at a path that exists, so if it does not appear the reason is that it was not
    // fetched, not that it could not be read.
    f.write(wptest::samplePng(8, 8));
    f.close();
    WpTextControl control;
    // Three ways of pointing outside: a bare path, a file address and a web address on this
    // machine.
    const QByteArray html = "<html><body><p>texto</p><img src=\"" + secret.toUtf8() +
                            "\"><img src=\"file://" + secret.toUtf8() +
                            "\"><img src=\"http://127.0.0.1:9/x.png\"></body></html>";
    ASSERT_TRUE(control.loadFromBytes(html, WpFormatHtml));
    const QTextDocument* doc = control.document();
    (void)control.renderPageImage(1, 50); // the layout asks for every picture
    // Any picture left in the document fails the test, even one that loaded nothing. The resource
    // check before it adds whether the content had been fetched as well.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                EXPECT_FALSE(const_cast<QTextDocument*>(doc)
                                 ->resource(QTextDocument::ImageResource, QUrl(name))
                                 .isValid())
                    << name.toStdString();
                ADD_FAILURE() << "a picture from outside stayed: " << name.toStdString();
            }
    // Each picture in a text document takes one character, so the exact text also shows that no
    // placeholder was left.
    EXPECT_EQ(control.text(), QStringLiteral("texto"));
}

// The page an RTF document gives (\\paperw and \\paperh for the document, \\pgwsxn and \\pghsxn
// for its section) is the page of the PDF it is exported to, opened from its bytes or from its
// file, in points (twenty twips each).
TEST(Pdf, TheRtfPageSizeIsThePdfPageSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("escrito.rtf"));
    // The expected points are the twips divided by 20 and rounded: 12240 gives 612, 16838 gives
    // 841.9 and so 842, 8391 gives 419.55 and so 420. The last case has width and height
    // exchanged, to show that the landscape word does not turn them a second time.
    for (const auto& [what, words, width, height] :
         {std::tuple{"letter", "\\paperw12240\\paperh15840", 612, 792},
          std::tuple{"A4", "\\paperw11906\\paperh16838", 595, 842},
          std::tuple{"legal", "\\paperw12240\\paperh20160", 612, 1008},
          std::tuple{"A5 given for the section", "\\sectd\\pgwsxn8391\\pghsxn11906", 420, 595},
          std::tuple{"letter across", "\\paperw15840\\paperh12240\\landscape", 792, 612}}) {
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + QByteArray(words) +
                               "\\margl1440\\margr1440\\margt1440\\margb1440\\f0\\fs24 Autos.\\par}";
        // Opening for writing truncates, so each case replaces the file of the one before.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rtf);
        f.close();
        for (const bool fromFile : {false, true}) {
            WpTextControl control;
            // The control starts as letter paper, so a reader that ignored the document's size
            // would give 612 by 792 and fail in every case but the first.
            control.setPageWidth(12240); // as the editor's document window starts
            control.setPageHeight(15840);
            ASSERT_TRUE(fromFile ? control.load(path, 0, WpFormatRtf)
                                 : control.loadFromBytes(rtf, WpFormatRtf))
                << what;
            const QByteArray pdf = control.saveToBytes(WpFormatPdf);
            // Takes the numbers straight from the first page box in the PDF. The searched text is
            // 11 bytes long, hence the 11 in the next step; from "0 0 612 792" the third and
            // fourth numbers are width and height, as the box starts at the origin.
            const qsizetype box = pdf.indexOf("/MediaBox [");
            ASSERT_GE(box, 0) << what;
            const QList<QByteArray> numbers =
                pdf.mid(box + 11, pdf.indexOf(']', box) - box - 11).simplified().split(' ');
            ASSERT_EQ(numbers.size(), 4) << what;
            EXPECT_EQ(qRound(numbers[2].toDouble()), width) << what << (fromFile ? " (file)" : "");
            EXPECT_EQ(qRound(numbers[3].toDouble()), height) << what << (fromFile ? " (file)" : "");
        }
    }
}

// Exports with two different passwords and lets qpdf, which shares no code with the writer, say
// whether they and the permissions hold.
TEST(Pdf, PasswordsAndPermissionsAreApplied) {
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty()) GTEST_SKIP() << "qpdf is not installed";
    QTemporaryDir dir;
    WpTextControl control;
    control.setText(QStringLiteral("Carta documento confidencial"));
    control.setExportSetting(WpExportPdfUserPassword, QStringLiteral("abrir-1"));
    control.setExportSetting(WpExportPdfOwnerPassword, QStringLiteral("Permisos-2"));
    control.setExportSetting(WpExportPdfPermissions, WpPdfPrintLow | WpPdfAccessibility);
    const QString path = dir.filePath(QStringLiteral("carta.pdf"));
    ASSERT_TRUE(control.save(path, 0, WpFormatPdf)) << control.lastError().toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("confidencial"));
    EXPECT_FALSE(bytes.contains("abrir-1"));
    EXPECT_FALSE(bytes.contains("Permisos-2"));

    // Runs qpdf and gives its exit code with everything it printed. Both outputs are joined
    // because the callers look for messages without caring which stream carried them.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(qpdf, args);
        (void)testtime::ended(p);
        return std::make_pair(p.exitCode(),
                              QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    // Without a password even the check must fail, and for that reason: the message has to speak
    // of the password, not of a damaged file.
    const auto locked = run({QStringLiteral("--check"), path});
    EXPECT_NE(locked.first, 0);
    EXPECT_TRUE(locked.second.contains(QStringLiteral("password"), Qt::CaseInsensitive))
        << locked.second.toStdString();
    const auto opened = run({QStringLiteral("--password=abrir-1"), QStringLiteral("--check"), path});
    EXPECT_EQ(opened.first, 0) << opened.second.toStdString();
    // Opened with the user password, so the permissions listed are the ones that bind a reader.
    // Low-resolution printing and accessibility were asked for; high-resolution printing and
    // general extraction were not and must be denied.
    const auto shown = run({QStringLiteral("--password=abrir-1"), QStringLiteral("--show-encryption"), path});
    EXPECT_TRUE(shown.second.contains(QStringLiteral("print low resolution: allowed")))
        << shown.second.toStdString();
    EXPECT_TRUE(shown.second.contains(QStringLiteral("print high resolution: not allowed")));
    EXPECT_TRUE(shown.second.contains(QStringLiteral("extract for accessibility: allowed")));
    EXPECT_TRUE(shown.second.contains(QStringLiteral("extract for any purpose: not allowed")));

    // Without passwords the PDF is left as Qt wrote it.
    control.setExportSetting(WpExportPdfUserPassword, QString());
    // The permissions stay set here, so this also shows that without any password they do not
    // cause encryption by themselves.
    control.setExportSetting(WpExportPdfOwnerPassword, QString());
    ASSERT_TRUE(control.save(path, 0, WpFormatPdf));
    EXPECT_EQ(run({QStringLiteral("--check"), path}).first, 0);
    // qpdf lists the revision of the encryption as "R = n"; for a plain file that line must not be
    // there.
    EXPECT_FALSE(run({QStringLiteral("--show-encryption"), path}).second.contains(QStringLiteral("R = 6")));
}

// Goes through both situations without needing LibreOffice: first no converter at all, then one
// whose start is recorded so that its command line can be examined.
TEST(Doc, ConvertedThroughLibreOfficeOrExplained) {
    WpTextControl control;
    control.setText(QStringLiteral("Escrito"));
    setOfficeConverter(QString(QLatin1String(""))); // no office suite on this machine
    EXPECT_FALSE(control.loadFromBytes(QByteArray("\xD0\xCF\x11\xE0"), WpFormatDoc));
    EXPECT_TRUE(control.lastError().contains(QStringLiteral("LibreOffice")));
    // Saving fails the same way as loading, with empty bytes and a reason in lastError().
    EXPECT_TRUE(control.saveToBytes(WpFormatDoc).isEmpty());
    EXPECT_TRUE(control.lastError().contains(QStringLiteral("LibreOffice")));
    EXPECT_EQ(control.text(), QStringLiteral("Escrito"));

    // With one, it is started with an argument list (no shell) and its own profile.
    host::Launcher::setRecording(true, true);
    // Clears earlier starts, since exactly one is expected below.
    host::Launcher::clearRecord();
    setOfficeConverter(QStringLiteral("/opt/libreoffice/program/soffice"));
    EXPECT_FALSE(control.loadFromBytes(QByteArray("\xD0\xCF\x11\xE0"), WpFormatDoc)); // produced nothing
    ASSERT_EQ(host::Launcher::started().size(), 1);
    const host::StartedProgram& run = host::Launcher::started().first();
    EXPECT_EQ(run.program, QStringLiteral("/opt/libreoffice/program/soffice"));
    EXPECT_TRUE(run.arguments.contains(QStringLiteral("--headless")));
    // The old format is converted to DOCX, so from there the file takes the same way as any other
    // DOCX. The argument after --convert-to is what names the target.
    EXPECT_EQ(run.arguments.at(run.arguments.indexOf(QStringLiteral("--convert-to")) + 1),
              QStringLiteral("docx"));
    // A profile of its own keeps the conversion apart from an office window the user may have
    // open, which would otherwise share the default profile.
    EXPECT_TRUE(run.arguments.first().startsWith(QStringLiteral("-env:UserInstallation=file://")));
    EXPECT_TRUE(control.lastError().contains(QStringLiteral("no pudo convertir")));
    // Both settings belong to the process and would carry over into whatever test runs next.
    host::Launcher::setRecording(false);
    setOfficeConverter(QString());
}

// The QApplication has to exist before any test makes a control or lays out a document, and it
// keeps references to argc and argv for as long as it lives. The message boxes are scripted before
// the tests start, because failed loads show them and a run has nobody to answer.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
