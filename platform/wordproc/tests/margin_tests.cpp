// No paragraph of any document runs past the margin: "keep lines together" (RTF \keep, DOCX
// w:keepLines, Word's heading styles) and HTML's preformatted and unbroken text wrap like any
// paragraph; indents, tables and text frames too large for the page are brought within it, as
// read and as changed; and keep-lines-together travels through the formats that have it.

#include "TestDocs.h"
#include "host/Services.h"
#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpNativeFormat.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

// Some 240 letters: three lines or so between one-inch margins on letter paper.
const QByteArray kLongParagraph =
    "Que en legal tiempo y forma vengo a promover demanda por cobro de pesos contra el senor Juan "
    "Perez, por la suma de pesos cien mil, con mas sus intereses y costas de este proceso, conforme "
    "a los hechos y al derecho que a continuacion expongo";

const QByteArray kRtfHead = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1440"
                            "\\margr1440\\margt1440\\margb1440\\f0\\fs24\n";

QByteArray rtf(const QByteArray& body) {
    return kRtfHead + body + "}";
}

QByteArray html(const QByteArray& body) {
    return "<html><body>" + body + "</body></html>";
}

const QByteArray kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// A DOCX as Word writes a writing: its heading style keeps the heading's lines together.
QByteArray docx(const QByteArray& body) {
    const QByteArray styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles " + kWordNs +
        "><w:style w:type=\"paragraph\" w:styleId=\"Ttulo1\"><w:name w:val=\"heading 1\"/>"
        "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"240\"/></w:pPr>"
        "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style></w:styles>";
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + kWordNs +
                                "><w:body>" + body +
                                "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
                                "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body>"
                                "</w:document>";
    return writeZip({{QStringLiteral("word/document.xml"), document, true},
                     {QStringLiteral("word/styles.xml"), styles, true}});
}

QByteArray docxParagraph(const QByteArray& properties, const QByteArray& text) {
    return "<w:p><w:pPr>" + properties + "</w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// A writing saved by an earlier version of the editor: keep-lines-together was Qt's flag that
// stops wrapping.
QByteArray earlierTxm() {
    auto doc = newWpDocument();
    QTextCursor c(doc.get());
    QTextBlockFormat kept;
    kept.setNonBreakableLines(true);
    c.setBlockFormat(kept);
    c.insertText(QString::fromLatin1(kLongParagraph));
    WpDocumentRefs refs;
    refs.body = doc.get();
    return writeNative(refs);
}

// Dark pixels of a page drawn at 100 % in the right margin, beyond a pixel of the text's width.
int darkInRightMargin(const WpTextControl& control, int page) {
    const QImage image = control.renderPageImage(page, 100);
    const WpPageSetup& p = control.pageSetup();
    const int from = int(std::ceil(twipsToLayout(p.width - p.marginR))) + 1;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = from; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200) ++dark;
    return dark;
}

// Lines of the body that start left of the paper or end right of the text (a table's closing
// mark, which holds no text, stands beside it).
int linesOutside(const WpTextControl& control) {
    const QTextDocument* doc = control.document();
    const double right = twipsToLayout(control.pageWidth() - control.pageMarginR()) + 0.5;
    int outside = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF at = doc->documentLayout()->blockBoundingRect(b);
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            const double x = at.left() + line.x();
            if (line.textLength() > 0 && (x < -0.5 || x + line.naturalTextWidth() > right)) ++outside;
        }
    }
    return outside;
}

// The paragraph holding `text`, its spaces breaking or not.
QTextBlock blockWith(const QTextDocument* doc, const QString& text) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text().replace(QChar::Nbsp, QLatin1Char(' ')).contains(text)) return b;
    return {};
}

class Margins : public ::testing::Test {
protected:
    void SetUp() override {
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
    }
};

} // namespace

// Each way a paragraph, a table or a frame of a file could reach past the right margin (or the
// paper's left edge): opened, every page holds it within the margins, the long paragraph wraps,
// and as a web page it is no preformatted block.
TEST_F(Margins, NoDocumentRunsPastTheMargin) {
    const QByteArray p = kLongParagraph;
    QByteArray unbroken = p;
    unbroken.replace(' ', "\\~");
    const struct Case {
        const char* what;
        int format;
        QByteArray bytes;
        bool keep; // the long paragraph keeps its lines together
    } cases[] = {
        {"keep lines together in RTF", WpFormatRtf, rtf("\\pard\\keep " + p + "\\par"), true},
        {"keep lines together in DOCX", WpFormatDocx, docx(docxParagraph("<w:keepLines/>", p)), true},
        {"Word's heading style", WpFormatDocx, docx(docxParagraph("<w:pStyle w:val=\"Ttulo1\"/>", p)), true},
        {"a writing of an earlier version", WpFormatNative, earlierTxm(), true},
        {"a preformatted web page", WpFormatHtml, html("<pre>" + p + "</pre>"), false},
        {"unbroken text of a web page", WpFormatHtml, html("<p style=\"white-space:nowrap\">" + p + "</p>"),
         false},
        {"an unbroken table cell", WpFormatHtml, html("<table><tr><td nowrap>" + p + "</td></tr></table>"),
         false},
        {"words joined by non-breaking spaces", WpFormatRtf, rtf("\\pard " + unbroken + "\\par"), false},
        {"one long word", WpFormatRtf, rtf("\\pard " + QByteArray(300, 'x') + " " + p + "\\par"), false},
        {"tabs past the margin", WpFormatRtf, rtf("\\pard\\tx14000 Autos\\tab " + p + "\\par"), false},
        {"a left indent wider than the page", WpFormatRtf, rtf("\\pard\\li12000 " + p + "\\par"), false},
        {"a first line indented past the margin", WpFormatRtf, rtf("\\pard\\fi10000 " + p + "\\par"), false},
        {"a right indent into the paper's edge", WpFormatRtf, rtf("\\pard\\ri-3000 " + p + "\\par"), false},
        {"a hanging indent past the paper's edge", WpFormatRtf,
         rtf("\\pard\\li-2500\\fi-2500 " + p + "\\par"), false},
        {"indents of a web page", WpFormatHtml, html("<p style=\"margin-left:900px\">" + p + "</p>"), false},
        {"a table wider than the page", WpFormatRtf,
         rtf("\\trowd\\clbrdrl\\brdrs\\clbrdrr\\brdrs\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx6000\\clbrdrl\\br"
             "drs"
             "\\clbrdrr\\brdrs\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx16000\\intbl Expediente\\cell " +
             p + "\\cell\\row\\pard\\par"),
         false},
        {"a table set in from the left", WpFormatRtf,
         rtf("\\trowd\\trleft3000\\clbrdrl\\brdrs\\clbrdrr\\brdrs\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx12000"
             "\\intbl " +
             p + "\\cell\\row\\pard\\par"),
         false},
        {"a wide table of a web page", WpFormatHtml,
         html("<table border=\"1\" width=\"2000\"><tr><td>" + p + "</td></tr></table>"), false},
        {"a wide table in DOCX", WpFormatDocx,
         docx("<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\"/><w:left w:val=\"single\"/>"
              "<w:bottom w:val=\"single\"/><w:right w:val=\"single\"/></w:tblBorders></w:tblPr>"
              "<w:tblGrid><w:gridCol w:w=\"9000\"/><w:gridCol w:w=\"9000\"/></w:tblGrid><w:tr><w:tc><w:p>"
              "<w:r><w:t>Expediente</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>" +
              p + "</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>"),
         false},
        {"a text frame wider than the page", WpFormatDocx,
         docx(docxParagraph("<w:framePr w:w=\"20000\" w:h=\"2000\" w:wrap=\"around\"/>", p)), false},
    };
    for (const Case& c : cases) {
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(c.bytes, c.format))
            << c.what << ": " << control.lastError().toStdString();
        for (int page = 1; page <= control.pageCount(); ++page) {
            EXPECT_EQ(darkInRightMargin(control, page), 0) << c.what << ", page " << page;
        }
        EXPECT_EQ(linesOutside(control), 0) << c.what;
        const QTextBlock paragraph = blockWith(control.document(), QStringLiteral("costas de este proceso"));
        ASSERT_TRUE(paragraph.isValid()) << c.what;
        EXPECT_GT(paragraph.layout()->lineCount(), 1) << c.what;
        EXPECT_FALSE(paragraph.blockFormat().nonBreakableLines()) << c.what;
        EXPECT_EQ(paragraph.blockFormat().boolProperty(kKeepLinesProperty), c.keep) << c.what;
        const QByteArray page = control.saveToBytes(WpFormatHtml);
        EXPECT_FALSE(page.contains("<pre")) << c.what;
        EXPECT_FALSE(page.contains("white-space:pre")) << c.what;
        EXPECT_FALSE(page.contains("nowrap")) << c.what;
    }
}

// What the user does to a writing keeps it within the margins too: the indent button pressed
// past the text's width, a page made narrower under an indented paragraph, a preformatted page
// pasted from a browser.
TEST_F(Margins, EditsKeepParagraphsWithinTheMargins) {
    const QString text = QString::fromLatin1(kLongParagraph);
    {
        WpTextControl control;
        control.setText(text);
        for (int i = 0; i < 30; ++i)
            control.changeIndent(1);
        EXPECT_EQ(linesOutside(control), 0);
        EXPECT_EQ(darkInRightMargin(control, 1), 0);
        EXPECT_GT(control.document()->begin().layout()->lineCount(), 1);
    }
    {
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(rtf("\\pard\\li7000 " + kLongParagraph + "\\par"), WpFormatRtf));
        EXPECT_EQ(linesOutside(control), 0);
        control.setPageMarginL(3000);
        control.setPageMarginR(3000);
        EXPECT_EQ(linesOutside(control), 0);
        for (int page = 1; page <= control.pageCount(); ++page) {
            EXPECT_EQ(darkInRightMargin(control, page), 0) << page;
        }
    }
    {
        WpTextControl control;
        control.setText(QStringLiteral("Escrito: "));
        control.setSelStart(9);
        QMimeData* mime = new QMimeData;
        mime->setHtml(QStringLiteral("<pre>") + text + QStringLiteral("</pre>"));
        QApplication::clipboard()->setMimeData(mime);
        control.clip(WpClipPaste);
        const QTextBlock pasted = blockWith(control.document(), QStringLiteral("costas de este proceso"));
        ASSERT_TRUE(pasted.isValid());
        EXPECT_GT(pasted.layout()->lineCount(), 1);
        EXPECT_EQ(linesOutside(control), 0);
        EXPECT_EQ(darkInRightMargin(control, 1), 0);
    }
}

// Text a web page keeps on one line (white-space: nowrap), pasted into a writing with the keys,
// breaks between its words as any paragraph does: Qt's reader joined the words with non-breaking
// spaces, and the margin cut them in the middle ("que n / o debería").
TEST_F(Margins, PastedUnbrokenTextBreaksBetweenWords) {
    const QString text = QString::fromLatin1(kLongParagraph);
    const QString pages[] = {
        QStringLiteral("<p style=\"white-space: nowrap\">%1</p>"),
        QStringLiteral("<p>Escrito: <span style='WHITE-SPACE:NoWrap'>%1</span></p>"),
        QStringLiteral(
            "<html><head><style>p { white-space : nowrap }</style></head><body><p>%1</p></body></html>"),
    };
    for (const QString& page : pages) {
        WpTextControl control;
        control.resize(900, 700);
        control.show();
        control.setText(QStringLiteral("Escrito: "));
        control.setSelStart(9);
        auto* mime = new QMimeData;
        mime->setHtml(page.arg(text));
        QApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(control.viewport(), Qt::Key_V, Qt::ControlModifier);
        const QTextBlock pasted = blockWith(control.document(), QStringLiteral("costas de este proceso"));
        ASSERT_TRUE(pasted.isValid()) << page.toStdString();
        EXPECT_FALSE(pasted.text().contains(QChar::Nbsp)) << page.toStdString();
        const QTextLayout* lines = pasted.layout();
        ASSERT_GT(lines->lineCount(), 1) << page.toStdString();
        for (int i = 0; i + 1 < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            EXPECT_EQ(pasted.text().at(line.textStart() + line.textLength() - 1), QLatin1Char(' '))
                << page.toStdString() << ": line " << i << " ends inside a word";
        }
        EXPECT_EQ(linesOutside(control), 0) << page.toStdString();
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
