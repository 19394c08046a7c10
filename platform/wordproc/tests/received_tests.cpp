// Word documents as a firm receives them, read back on the pages (the PDF the control writes, read
// by poppler) and after a save in each format: page numbers written as Word writes its fields,
// dates and references kept as fields, text boxes, and what the open tells of what it cannot keep.

#include "host/Services.h"
#include "wordproc/WpObjects.h"
#include "wordproc/WpPageRenderer.h"
#include "wordproc/WpPages.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include "TestDocs.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace wordproc;

namespace {

const QByteArray kNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\"";
const QByteArray kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const QByteArray kLetterPage =
    "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
    "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>";

QByteArray run(const QByteArray& text, const QByteArray& properties = {}) {
    return "<w:r>" + (properties.isEmpty() ? QByteArray() : "<w:rPr>" + properties + "</w:rPr>") +
           "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// A field as Word writes it: its instruction and its result each in as many runs as given; no
// result at all (not even the separator) when `result` is empty.
QByteArray field(const QList<QByteArray>& instruction, const QList<QByteArray>& result) {
    QByteArray out = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
    for (const QByteArray& piece : instruction)
        out += "<w:r><w:instrText xml:space=\"preserve\">" + piece + "</w:instrText></w:r>";
    if (!result.isEmpty()) {
        out += "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
        for (const QByteArray& piece : result)
            out += piece.startsWith("<") ? piece : run(piece);
    }
    return out + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// A Word document of a letter-size page: `body` then the section's properties, with a header and
// a footer when given, and further relationships of the document.
QByteArray docx(const QByteArray& body, const QByteArray& header = {}, const QByteArray& footer = {},
                const QByteArray& rels = {}, const QByteArray& lastSection = {}) {
    QByteArray references;
    if (!header.isEmpty()) references += "<w:headerReference w:type=\"default\" r:id=\"rIdH\"/>";
    if (!footer.isEmpty()) references += "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/>";
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " +
                                kNamespaces + "><w:body>" + body + "<w:sectPr>" + references + kLetterPage +
                                lastSection + "</w:sectPr></w:body></w:document>";
    const QByteArray relations = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                 "<Relationship Id=\"rIdH\" Type=\"" +
                                 kRelType +
                                 "header\" Target=\"header1.xml\"/>"
                                 "<Relationship Id=\"rIdF\" Type=\"" +
                                 kRelType + "footer\" Target=\"footer1.xml\"/>" + rels + "</Relationships>";
    QList<ZipEntry> parts{{QStringLiteral("word/document.xml"), document, true},
                          {QStringLiteral("word/_rels/document.xml.rels"), relations, true}};
    if (!header.isEmpty())
        parts.append(
            {QStringLiteral("word/header1.xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:hdr " + kNamespaces + ">" + header + "</w:hdr>",
             true});
    if (!footer.isEmpty())
        parts.append(
            {QStringLiteral("word/footer1.xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:ftr " + kNamespaces + ">" + footer + "</w:ftr>",
             true});
    return writeZip(parts);
}

QByteArray filler(int paragraphs) {
    QByteArray out;
    for (int i = 1; i <= paragraphs; ++i)
        out += "<w:p>" + run("Considerando " + QByteArray::number(i) + " del escrito presentado.") + "</w:p>";
    return out;
}

// A letter of several pages whose footer numbers them as Word does: "Página {PAGE} de {NUMPAGES}",
// the instruction and the stored result split over runs ("Página 1 de 40" stored), and a formula
// of a field nested in its instruction (kept as its result, "39"); the header has a page field
// without a stored result and the pages of the section ("7" stored). The body holds a date, a
// reference to a bookmark's text (its result in two formats) and a link, each a field of several
// runs.
QByteArray numberedLetter() {
    const QByteArray footer =
        "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + run("Página ") +
        field({" PA", "GE  \\* MERGEFORMAT "}, {"1"}) + run(" de ") +
        field({" NUMPAGES ", "\\* Arabic "}, {"4", "0"}) + "</w:p>" + "<w:p>" + run("Hojas utiles ") +
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> = </w:instrText></w:r>" +
        field({" NUMPAGES "}, {"40"}) +
        "<w:r><w:instrText xml:space=\"preserve\"> - 1 </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
        run("39") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    const QByteArray header = "<w:p>" + run("Folio ") + field({" PAGE "}, {}) + run(" / ") +
                              field({" SECTIONPAGES "}, {"7"}) + "</w:p>";
    const QByteArray body =
        "<w:p>" + run("Fecha: ") +
        field({" DATE \\@ \"d 'de' MMMM 'de' yyyy\" "}, {"15 de marzo", " de 2024"}) +
        "</w:p><w:p><w:bookmarkStart w:id=\"0\" w:name=\"Partes\"/>" + run("Juan Pérez") +
        "<w:bookmarkEnd w:id=\"0\"/></w:p><w:p>" + run("Actor: ") +
        field({" REF Partes \\h "}, {"Juan ", run("Pérez", "<w:b/>")}) + "</w:p><w:p>" + run("Ver ") +
        field({" HYPERLINK \"https://www.scba.gov.ar/\" "}, {"la Suprema Corte"}) + "</w:p>" + filler(110);
    return docx(body, header, footer);
}

// The words of the band of a PDF page above `from` or below `to` (fractions of its height), in
// the order pdftotext gives them.
QString bandWords(const wptest::PdfPage& page, double from, double to) {
    QStringList words;
    for (const wptest::PdfWord& w : page.words)
        if (w.box.top() >= from * page.size.height() && w.box.bottom() <= to * page.size.height())
            words << w.text;
    return words.join(QLatin1Char(' '));
}

std::vector<wptest::PdfPage> pdfOf(WpTextControl& c, const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name + QStringLiteral(".pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(c.saveToBytes(WpFormatPdf));
    file.close();
    return wptest::pdfPages(path);
}

// The XML parts of a saved DOCX, one after the other.
QByteArray packageText(const QByteArray& docxBytes) {
    QByteArray all;
    for (const QByteArray& part : readZip(docxBytes).entries)
        all += part;
    return all;
}

struct Format {
    int code;
    const char* name;
};
const Format kFormats[] = {{WpFormatDocx, "DOCX"}, {WpFormatRtf, "RTF"}, {WpFormatNative, "txm"}};

class ReceivedTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
    }
};

// Every sheet shows its own number and the count of sheets, in the header and footer of the PDF,
// as opened and after a save in each format (which keeps them as fields, not as their text).
TEST_F(ReceivedTest, WordsPageNumberFieldsCountOnEverySheetAndStayFields) {
    if (!wptest::popplerThere()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const auto expectNumbered = [&dir](WpTextControl& c, const char* what) {
        const std::vector<wptest::PdfPage> pages = pdfOf(c, dir, QString::fromLatin1(what));
        ASSERT_GE(pages.size(), 3u) << what;
        const QString count = QString::number(pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            const QString number = QString::number(i + 1);
            EXPECT_EQ(bandWords(pages[i], 0.9, 1.0),
                      QStringLiteral("Página %1 de %2 Hojas utiles 39").arg(number, count))
                << what << ", page " << i + 1;
            EXPECT_EQ(bandWords(pages[i], 0.0, 0.1), QStringLiteral("Folio %1 / %2").arg(number, count))
                << what << ", page " << i + 1;
        }
    };
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(numberedLetter(), WpFormatDocx)) << control.lastError().toStdString();
    expectNumbered(control, "opened");
    // The formula is the one field not read: its result stays, and the open says so.
    EXPECT_TRUE(control.openNotice().contains(QStringLiteral("1 campo (=)")))
        << control.openNotice().toStdString();
    for (const Format& f : kFormats) {
        const QByteArray saved = control.saveToBytes(f.code);
        if (f.code != WpFormatNative) {
            const QByteArray text = f.code == WpFormatDocx ? packageText(saved) : saved;
            // With the switches they came with.
            for (const char* instruction :
                 {"PAGE", "PAGE \\* MERGEFORMAT", "NUMPAGES \\* Arabic", "SECTIONPAGES"}) {
                QByteArray written = instruction;
                if (f.code == WpFormatRtf) written.replace("\\", "\\\\");
                EXPECT_TRUE(text.contains(f.code == WpFormatDocx ? "> " + written + " <"
                                                                 : "\\fldinst " + written + " }"))
                    << f.name << " keeps " << instruction << " as a field";
            }
        }
        WpTextControl again;
        ASSERT_TRUE(again.loadFromBytes(saved, f.code)) << f.name << ": " << again.lastError().toStdString();
        expectNumbered(again, f.name);
    }
}

// A date, a reference to a bookmark's text and a link, each written as a field over several runs:
// the text shows their results as the file had them, without a word of their instructions; the
// link goes where it went; a save writes the date and the reference back as fields (the reference
// once, though its result is in two formats) and the link as a link.
TEST_F(ReceivedTest, DatesReferencesAndLinksAreKeptAsFields) {
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(numberedLetter(), WpFormatDocx)) << control.lastError().toStdString();
    const auto expectFields = [](WpTextControl& c, const char* what) {
        const QString text = c.refs().body->toPlainText();
        for (const char* shown : {"Fecha: 15 de marzo de 2024", "Actor: Juan Pérez", "Ver la Suprema Corte"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << what << ": " << shown;
        for (const char* hidden : {"DATE", "MERGEFORMAT", "REF", "HYPERLINK", "\\h"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(hidden))) << what << ": " << hidden;
        QString href;
        for (QTextBlock b = c.refs().body->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().text().contains(QStringLiteral("Suprema")))
                    href = it.fragment().charFormat().anchorHref();
        EXPECT_EQ(href, QStringLiteral("https://www.scba.gov.ar/")) << what;
    };
    expectFields(control, "opened");
    for (const Format& f : kFormats) {
        const QByteArray saved = control.saveToBytes(f.code);
        if (f.code == WpFormatDocx) {
            const QByteArray xml = packageText(saved);
            EXPECT_TRUE(xml.contains("> DATE \\@ &quot;d 'de' MMMM 'de' yyyy&quot; <")) << f.name;
            EXPECT_EQ(xml.count("REF Partes"), 1) << f.name;
        } else if (f.code == WpFormatRtf) {
            EXPECT_TRUE(saved.contains("{\\field{\\*\\fldinst DATE \\\\@ \"d 'de' MMMM 'de' yyyy\" }"))
                << f.name;
            EXPECT_EQ(saved.count("REF Partes"), 1) << f.name;
        }
        WpTextControl again;
        ASSERT_TRUE(again.loadFromBytes(saved, f.code)) << f.name << ": " << again.lastError().toStdString();
        expectFields(again, f.name);
        // Read back, they are fields again: saved once more, the date is still one.
        const QByteArray twice = again.saveToBytes(WpFormatRtf);
        EXPECT_TRUE(twice.contains("\\fldinst DATE")) << f.name;
    }
}

// Text boxes as Word writes them: the box as a drawing with the same box in the older kind
// (VML) for older readers, both in one mc:AlternateContent; and a box only in the older kind. Their
// text shows once each, in a text frame, on the page and after a save in each format.
TEST_F(ReceivedTest, TextBoxesKeepTheirTextOnce) {
    const QByteArray content = "<w:txbxContent><w:p>" + run("Expediente 1234/2024") + "</w:p><w:p>" +
                               run("Juzgado Civil 5") + "</w:p></w:txbxContent>";
    const QByteArray modern =
        "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor distT=\"0\" "
        "distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" relativeHeight=\"2\" behindDoc=\"0\" "
        "locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH "
        "relativeFrom=\"column\"><wp:align>right</wp:align></wp:positionH><wp:positionV "
        "relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV><wp:extent cx=\"1828800\" "
        "cy=\"457200\"/><wp:wrapSquare wrapText=\"bothSides\"/><wp:docPr id=\"1\" name=\"Cuadro 1\"/>"
        "<a:graphic><a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
        "<wps:wsp><wps:spPr/><wps:txbx>" +
        content +
        "</wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData>"
        "</a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect "
        "style=\"width:144pt;height:36pt\"><v:textbox>" +
        content +
        "</v:textbox></v:rect></w:pict>"
        "</mc:Fallback></mc:AlternateContent></w:r>";
    const QByteArray older =
        "<w:r><w:pict><v:shape style=\"width:200pt;height:50pt\"><v:textbox><w:txbxContent><w:p>" +
        run("Recuadro antiguo") + "</w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
    const QByteArray body = "<w:p>" + run("Antes del recuadro. ") + modern + run("Despues del recuadro.") +
                            "</w:p><w:p>" + run("Otro parrafo. ") + older + "</w:p>";
    const auto expectOnce = [](WpTextControl& c, const char* what) {
        const QString text = c.refs().body->toPlainText();
        for (const char* once : {"Expediente 1234/2024", "Juzgado Civil 5", "Recuadro antiguo"})
            EXPECT_EQ(text.count(QString::fromLatin1(once)), 1) << what << ": " << once << " in\n"
                                                                << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Antes del recuadro. Despues del recuadro."))) << what;
        QTextCursor at(const_cast<QTextDocument*>(c.refs().body));
        at.setPosition(text.indexOf(QStringLiteral("Expediente")));
        EXPECT_NE(textFrameAt(at), nullptr) << what;
    };
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(docx(body), WpFormatDocx)) << control.lastError().toStdString();
    expectOnce(control, "opened");
    EXPECT_TRUE(control.openNotice().isEmpty()) << control.openNotice().toStdString();
    if (wptest::popplerThere()) {
        QTemporaryDir dir;
        const std::vector<wptest::PdfPage> pages = pdfOf(control, dir, QStringLiteral("boxes"));
        ASSERT_EQ(pages.size(), 1u);
        int seen = 0;
        for (const wptest::PdfWord& w : pages[0].words)
            if (w.text == QStringLiteral("1234/2024")) ++seen;
        EXPECT_EQ(seen, 1);
        EXPECT_TRUE(pages[0].has(QStringLiteral("antiguo")));
    }
    for (const Format& f : kFormats) {
        WpTextControl again;
        ASSERT_TRUE(again.loadFromBytes(control.saveToBytes(f.code), f.code))
            << f.name << ": " << again.lastError().toStdString();
        expectOnce(again, f.name);
    }
}

// A picture that only names its file (DrawingML's r:link) and a tracked change of format
// (w:rPrChange, w:pPrChange) are each told at the open, by kind and count.
TEST_F(ReceivedTest, LinkedPicturesAndFormatChangesAreTold) {
    const QByteArray linked =
        "<w:r><w:drawing><wp:inline><wp:extent cx=\"952500\" cy=\"952500\"/><wp:docPr id=\"1\" "
        "name=\"Logo\"/>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
        "<pic:blipFill><a:blip r:link=\"rIdL\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
        "</wp:inline></w:drawing></w:r>";
    const QByteArray changed =
        "<w:r><w:rPr><w:b/><w:rPrChange w:id=\"7\" w:author=\"Secretaria\" w:date=\"2024-03-15T10:00:00Z\">"
        "<w:rPr/></w:rPrChange></w:rPr><w:t>Se intima al pago.</w:t></w:r>";
    const QByteArray body = "<w:p>" + linked +
                            "</w:p><w:p><w:pPr><w:jc w:val=\"center\"/><w:pPrChange w:id=\"8\" "
                            "w:author=\"Secretaria\"><w:pPr/></w:pPrChange></w:pPr>" +
                            changed + "</w:p>";
    const QByteArray rels = "<Relationship Id=\"rIdL\" Type=\"" + kRelType +
                            "image\" Target=\"file:///C:/logos/estudio.png\" TargetMode=\"External\"/>";
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(docx(body, {}, {}, rels), WpFormatDocx))
        << control.lastError().toStdString();
    const QString notice = control.openNotice();
    for (const char* told : {"1 imagen enlazada a un archivo de afuera del documento",
                             "2 cambios marcados (2 cambios de formato): se muestran aceptados"})
        EXPECT_TRUE(notice.contains(QString::fromUtf8(told))) << told << " in\n" << notice.toStdString();
    EXPECT_TRUE(control.refs().body->toPlainText().contains(QStringLiteral("Se intima al pago.")));
}

// ---- page numbers wherever Word writes them ------------------------------------------------------

// An RTF letter of a page of letter size whose footer is `footer`, of `body` (paragraphs, and the
// words of later sections after their \sect).
QByteArray rtfLetter(const QByteArray& body, const QByteArray& footer, const QByteArray& documentWords = {}) {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\paperw12240\\paperh15840"
           "\\margl1440\\margr1440\\margt1440\\margb1440" +
           documentWords + "\n{\\footer \\pard\\qc\\f0\\fs24 " + footer + "\\par}\n" + body + "}";
}

QByteArray rtfFiller(int paragraphs) {
    QByteArray out;
    for (int i = 1; i <= paragraphs; ++i)
        out += "\\pard\\f0\\fs24 Considerando " + QByteArray::number(i) + " del escrito presentado.\\par\n";
    return out;
}

// Roman numerals of the first pages, as Word writes them.
QString roman(int n) {
    static const char* const kNumerals[] = {"I",    "II", "III", "IV", "V",   "VI",   "VII",
                                            "VIII", "IX", "X",   "XI", "XII", "XIII", "XIV"};
    return n >= 1 && n <= 14 ? QString::fromLatin1(kNumerals[n - 1]) : QString::number(n);
}

QByteArray rtfField(const QByteArray& instruction, const QByteArray& result) {
    return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + result + "}}";
}

// The words of a whole PDF page, in the order pdftotext gives them.
QString pageWords(const wptest::PdfPage& page) {
    return bandWords(page, 0.0, 1.0);
}

// The page of the PDF that holds a word, from 0; the pages' count when none does.
size_t pageWith(const std::vector<wptest::PdfPage>& pages, const QString& word) {
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].has(word)) return i;
    return pages.size();
}

// A received document whose page numbers the sheets must show: its bytes, and for each sheet of
// the PDF (knowing all of them) the words its footer shows and words its text must hold; and what
// a save in DOCX and in RTF must write back.
struct NumberedShape {
    const char* name;
    QByteArray bytes;
    int format;
    std::function<QString(const std::vector<wptest::PdfPage>&, size_t)> footer;
    std::function<QString(const std::vector<wptest::PdfPage>&, size_t)> text;
    QList<QByteArray> docxKeeps;
    QList<QByteArray> rtfKeeps;
};

std::vector<NumberedShape> numberedShapes() {
    std::vector<NumberedShape> shapes;
    const auto count = [](const std::vector<wptest::PdfPage>& pages) {
        return QString::number(pages.size());
    };
    // "Este escrito consta de {NUMPAGES} fojas": the page count and page numbers written in the
    // text itself, with the results Word stored ("1").
    shapes.push_back(
        {"page fields in the text",
         docx("<w:p>" + run("Foja ") + field({" PAGE "}, {"1"}) + "</w:p>" + filler(100) + "<w:p>" +
              run("Este escrito consta de ") + field({" NUMPAGES "}, {"1"}) +
              run(" fojas utiles, la ultima la ") + field({" PAGE "}, {"1"}) + run(".") + "</w:p>"),
         WpFormatDocx,
         nullptr,
         [count](const std::vector<wptest::PdfPage>& pages, size_t i) {
             if (i == 0) return QStringLiteral("Foja 1");
             if (i + 1 < pages.size()) return QString();
             return QStringLiteral("Este escrito consta de %1 fojas utiles, la ultima la %1.")
                 .arg(count(pages));
         },
         {"> NUMPAGES <", "> PAGE <"},
         {"\\fldinst NUMPAGES }", "\\fldinst PAGE }"}});
    // "Página {PAGE} de {NUMPAGES}" in the footer.
    const auto pageOfPages = [count](const std::vector<wptest::PdfPage>& pages, size_t i) {
        return QStringLiteral("Página %1 de %2").arg(i + 1).arg(count(pages));
    };
    const QList<QByteArray> pageOfPagesDocx{"> PAGE <", "> NUMPAGES <"};
    const QList<QByteArray> pageOfPagesRtf{"\\fldinst PAGE }", "\\fldinst NUMPAGES }"};
    // A result Word stored over two runs, one of them italic: one value.
    shapes.push_back(
        {"results over several runs",
         docx(filler(100), {},
              "<w:p>" + run("Página ") + field({" PAGE "}, {run("1"), run("2", "<w:i/>")}) + run(" de ") +
                  field({" NUMPAGES "}, {run("3"), run("6", "<w:b/>")}) + "</w:p>"),
         WpFormatDocx, pageOfPages, nullptr, pageOfPagesDocx, pageOfPagesRtf});
    // The formats Word's page numbers are written in.
    QByteArray formats = "<w:p>";
    for (const char* name : {"ROMAN", "roman", "ALPHABETIC", "alphabetic", "ArabicDash", "Arabic"})
        formats += field({QByteArray(" PAGE \\* ") + name + " "}, {"1"}) + run(" | ");
    shapes.push_back({"page numbers in other formats",
                      docx(filler(100), {}, formats + "</w:p>"),
                      WpFormatDocx,
                      [](const std::vector<wptest::PdfPage>&, size_t i) {
                          const int n = int(i) + 1;
                          return QStringLiteral("%1 | %2 | %3 | %4 | - %5 - | %5 |")
                              .arg(roman(n), roman(n).toLower(), QString(QChar(u'A' + n - 1)),
                                   QString(QChar(u'a' + n - 1)))
                              .arg(n);
                      },
                      nullptr,
                      {"> PAGE \\* ROMAN <", "> PAGE \\* roman <", "> PAGE \\* ALPHABETIC <",
                       "> PAGE \\* alphabetic <", "> PAGE \\* ArabicDash <", "> PAGE \\* Arabic <"},
                      {"\\fldinst PAGE \\\\* ROMAN }", "\\fldinst PAGE \\\\* roman }",
                       "\\fldinst PAGE \\\\* ALPHABETIC }", "\\fldinst PAGE \\\\* alphabetic }",
                       "\\fldinst PAGE \\\\* ArabicDash }", "\\fldinst PAGE \\\\* Arabic }"}});
    // Sections that number their pages again: the first from 5, the second (which starts with
    // SEGUNDA on a new page) in small Roman numerals from 1.
    const QByteArray pageFooter = "<w:p>" + run("Página ") + field({" PAGE "}, {"1"}) + "</w:p>";
    const auto restarted = [](const std::vector<wptest::PdfPage>& pages, size_t i) {
        const size_t second = pageWith(pages, QStringLiteral("SEGUNDA"));
        return QStringLiteral("Página ") +
               (i < second ? QString::number(5 + i) : roman(int(i - second) + 1).toLower());
    };
    shapes.push_back(
        {"sections that number their pages again (Word)",
         docx(filler(60) + "<w:p><w:pPr><w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdF\"/>" +
                  kLetterPage + "<w:pgNumType w:start=\"5\"/></w:sectPr></w:pPr>" +
                  run("Fin de la primera.") + "</w:p><w:p>" + run("SEGUNDA") + "</w:p>" + filler(60),
              {}, pageFooter, {}, "<w:pgNumType w:fmt=\"lowerRoman\" w:start=\"1\"/>"),
         WpFormatDocx,
         restarted,
         nullptr,
         {"w:start=\"5\"", "w:fmt=\"lowerRoman\" w:start=\"1\""},
         {"\\pgnrestart\\pgnstarts5", "\\pgnrestart\\pgnstarts1\\pgnlcrm"}});
    shapes.push_back({"sections that number their pages again (RTF)",
                      rtfLetter(rtfFiller(60) + "\\sect\\sectd\\sbkpage\\pgnrestart\\pgnstarts1\\pgnlcrm\n" +
                                    "\\pard\\f0\\fs24 SEGUNDA\\par\n" + rtfFiller(60),
                                "P\\'e1gina " + rtfField("PAGE ", "1"), "\\pgnstarts5\\pgnrestart"),
                      WpFormatRtf,
                      restarted,
                      nullptr,
                      {"w:start=\"5\"", "w:fmt=\"lowerRoman\" w:start=\"1\""},
                      {"\\pgnrestart\\pgnstarts5", "\\pgnrestart\\pgnstarts1\\pgnlcrm"}});
    // RTF's own word for the page a header or footer stands on.
    shapes.push_back({"the page of RTF's \\chpgn",
                      rtfLetter(rtfFiller(100), "P\\'e1gina \\chpgn  de " + rtfField("NUMPAGES ", "1")),
                      WpFormatRtf, pageOfPages, nullptr, pageOfPagesDocx, pageOfPagesRtf});
    return shapes;
}

// Page numbers as Word and RTF files write them, on every sheet of the PDF: in the text itself, as
// results stored over several runs, in other formats, in sections that number their pages again,
// RTF's \chpgn. The same after each save of a chain of saves (DOCX, RTF, the editor's format,
// DOCX again), each of which writes them back as fields with their switches and sections.
TEST_F(ReceivedTest, PageNumbersShowOnEverySheetWhereverTheFileWritesThem) {
    if (!wptest::popplerThere()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    for (const NumberedShape& shape : numberedShapes()) {
        SCOPED_TRACE(shape.name);
        const auto expectNumbered = [&](WpTextControl& c, const QString& what) {
            const std::vector<wptest::PdfPage> pages = pdfOf(c, dir, what);
            ASSERT_GE(pages.size(), 2u) << what.toStdString();
            for (size_t i = 0; i < pages.size(); ++i) {
                if (shape.footer) {
                    EXPECT_EQ(bandWords(pages[i], 0.9, 1.0), shape.footer(pages, i))
                        << what.toStdString() << ", page " << i + 1;
                }
                const QString words = shape.text ? shape.text(pages, i) : QString();
                if (!words.isEmpty()) {
                    EXPECT_TRUE(pageWords(pages[i]).contains(words))
                        << what.toStdString() << ", page " << i + 1 << " shows\n"
                        << pageWords(pages[i]).toStdString() << "\nnot\n"
                        << words.toStdString();
                }
            }
        };
        auto control = std::make_unique<WpTextControl>();
        ASSERT_TRUE(control->loadFromBytes(shape.bytes, shape.format)) << control->lastError().toStdString();
        EXPECT_TRUE(control->openNotice().isEmpty()) << control->openNotice().toStdString();
        expectNumbered(*control, QStringLiteral("opened"));
        const Format chain[] = {kFormats[0], kFormats[1], kFormats[2], kFormats[0]};
        for (const Format& f : chain) {
            const QByteArray saved = control->saveToBytes(f.code);
            const QByteArray written = f.code == WpFormatDocx ? packageText(saved) : saved;
            const QList<QByteArray> keeps = f.code == WpFormatDocx  ? shape.docxKeeps
                                            : f.code == WpFormatRtf ? shape.rtfKeeps
                                                                    : QList<QByteArray>();
            for (const QByteArray& kept : keeps)
                EXPECT_TRUE(written.contains(kept)) << f.name << " keeps " << kept.toStdString();
            auto again = std::make_unique<WpTextControl>();
            ASSERT_TRUE(again->loadFromBytes(saved, f.code))
                << f.name << ": " << again->lastError().toStdString();
            expectNumbered(*again, QStringLiteral("saved as %1").arg(QString::fromLatin1(f.name)));
            control = std::move(again);
        }
    }
}

// A table of rows that may not break across pages (w:cantSplit), three lines each, over several
// pages, after `before` paragraphs: each row whole on one page, in the layout the screen shows and
// in the PDF, as opened and after a save in each format; keeping them so is no edit of the document.
QByteArray keptRowsTable(int before) {
    QByteArray rows;
    for (int i = 1; i <= 45; ++i) {
        const QByteArray n = QByteArray::number(i);
        rows +=
            "<w:tr><w:trPr><w:cantSplit/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr>"
            "<w:p>" +
            run("R" + n + "a") + "</w:p><w:p>" + run("R" + n + "b") + "</w:p><w:p>" + run("R" + n + "c") +
            "</w:p></w:tc><w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr><w:p>" +
            run("Foja " + n) + "</w:p></w:tc></w:tr>";
    }
    return docx(
        filler(before) +
        "<w:tbl><w:tblPr><w:tblBorders><w:insideH w:val=\"single\" w:sz=\"4\"/>"
        "</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/><w:gridCol w:w=\"4000\"/></w:tblGrid>" +
        rows + "</w:tbl>" + "<w:p>" + run("Fin.") + "</w:p>");
}

TEST_F(ReceivedTest, RowsThatMayNotBreakStayWholeOnOnePage) {
    if (!wptest::popplerThere()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const auto expectWhole = [&dir](WpTextControl& c, const QString& what) {
        // The layout the screen shows, once it has counted its pages.
        EXPECT_GE(c.pages().count(), 3) << what.toStdString();
        const QTextDocument* body = c.refs().body;
        const QString text = body->toPlainText();
        int broken = 0;
        for (int i = 1; i <= 45; ++i) {
            const int first = WpPagination::flowPageAt(body, text.indexOf(QStringLiteral("R%1a").arg(i)));
            const int last = WpPagination::flowPageAt(body, text.indexOf(QStringLiteral("R%1c").arg(i)));
            if (first != last) ++broken;
        }
        EXPECT_EQ(broken, 0) << what.toStdString() << ": rows broken on the screen";
        // The PDF.
        const std::vector<wptest::PdfPage> pages = pdfOf(c, dir, what);
        ASSERT_GE(pages.size(), 3u) << what.toStdString();
        const auto pageOf = [&pages](const QString& word) {
            for (size_t p = 0; p < pages.size(); ++p)
                if (pages[p].has(word)) return int(p);
            return -1;
        };
        for (int i = 1; i <= 45; ++i) {
            const int first = pageOf(QStringLiteral("R%1a").arg(i));
            EXPECT_GE(first, 0) << what.toStdString() << ": row " << i;
            EXPECT_EQ(pageOf(QStringLiteral("R%1c").arg(i)), first) << what.toStdString() << ": row " << i;
        }
    };
    for (const int before : {0, 1, 2}) {
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(keptRowsTable(before), WpFormatDocx))
            << control.lastError().toStdString();
        const QString opened = QStringLiteral("opened after %1").arg(before);
        QSignalSpy changed(&control, &WpTextControl::changed);
        expectWhole(control, opened);
        EXPECT_EQ(changed.count(), 0) << before;
        EXPECT_FALSE(control.refs().body->isUndoAvailable()) << before;
        if (before != 1) continue;
        // Lines typed above the table move every row: they stay whole, and the undo of the typing
        // brings the pages back as they were.
        control.show();
        QTextCursor start = control.textCursor();
        start.movePosition(QTextCursor::Start);
        control.setTextCursor(start);
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(control.viewport(), QStringLiteral("Visto"));
            QTest::keyClick(control.viewport(), Qt::Key_Return);
        }
        ASSERT_TRUE(control.refs().body->toPlainText().startsWith(QStringLiteral("Visto\nVisto\n")));
        expectWhole(control, QStringLiteral("typed"));
        EXPECT_GT(changed.count(), 0);
        for (int i = 0; i < 20 && control.refs().body->toPlainText().startsWith(QStringLiteral("Visto")); ++i)
            control.undo();
        ASSERT_TRUE(control.refs().body->toPlainText().startsWith(QStringLiteral("Considerando 1 ")));
        expectWhole(control, QStringLiteral("undone"));
        for (const Format& f : kFormats) {
            WpTextControl again;
            ASSERT_TRUE(again.loadFromBytes(control.saveToBytes(f.code), f.code))
                << f.name << ": " << again.lastError().toStdString();
            expectWhole(again, QString::fromLatin1(f.name));
        }
    }
}

// A letter with a table of rows of three lines over several pages, each row with every line of its
// box drawn (Word's "Tabla con cuadrícula"), after `before` paragraphs; its rows may not break
// across pages (w:cantSplit) when `kept`. The letter a firm receives with a list of the documents
// it encloses.
QByteArray ruledRowsLetter(bool kept, int before) {
    QByteArray rows;
    for (int i = 1; i <= 45; ++i) {
        const QByteArray n = QByteArray::number(i);
        rows += "<w:tr>" + QByteArray(kept ? "<w:trPr><w:cantSplit/></w:trPr>" : "") +
                "<w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr><w:p>" + run("R" + n + "a") +
                "</w:p><w:p>" + run("R" + n + "b") + "</w:p><w:p>" + run("R" + n + "c") +
                "</w:p></w:tc><w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr><w:p>" +
                run("Foja " + n) + "</w:p></w:tc></w:tr>";
    }
    QByteArray borders;
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        borders += QByteArray("<w:") + side + " w:val=\"single\" w:sz=\"8\" w:color=\"000000\"/>";
    return docx(filler(before) + "<w:tbl><w:tblPr><w:tblBorders>" + borders +
                "</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/><w:gridCol w:w=\"4000\"/>"
                "</w:tblGrid>" +
                rows + "</w:tbl><w:p>" + run("Fin.") + "</w:p>");
}

// The rows of a body's first table whose first lines stand on a later page of its layout than the
// last lines of the row before them.
std::vector<int> rowsOnANewPage(const QTextDocument* body) {
    std::vector<int> moved;
    const QString text = body->toPlainText();
    for (int i = 2; i <= 45; ++i) {
        const int above = WpPagination::flowPageAt(body, text.indexOf(QStringLiteral("R%1c").arg(i - 1)));
        const int first = WpPagination::flowPageAt(body, text.indexOf(QStringLiteral("R%1a").arg(i)));
        if (first > above) moved.push_back(i);
    }
    return moved;
}

// Rows of a table kept whole, as the control lays the body out.
int rowsBroken(const QTextDocument* body) {
    const QString text = body->toPlainText();
    int broken = 0;
    for (int i = 1; i <= 45; ++i)
        if (WpPagination::flowPageAt(body, text.indexOf(QStringLiteral("R%1a").arg(i))) !=
            WpPagination::flowPageAt(body, text.indexOf(QStringLiteral("R%1c").arg(i))))
            ++broken;
    return broken;
}

// Lines typed above the table of a received letter move its rows over the pages; every line is
// undone by Ctrl+Z, each press undoing something, and redone by Ctrl+Y the same way, as in the
// same letter whose rows may break: the room that takes a row that may not break to the next page
// goes with the edit that made it needed, and no step of it clears what there is to redo. The
// rows stay whole in every state the keys bring.
TEST_F(ReceivedTest, UndoAndRedoCarryEveryLineTypedAboveRowsThatMayNotBreak) {
    struct Shape {
        const char* name;
        bool kept;
        int before;
    };
    // One paragraph before the table; enough for its first row to stand at a page's foot.
    const Shape shapes[] = {{"rows that may break", false, 1},
                            {"rows that may not break", true, 1},
                            {"rows that may not break, the first at a page's foot", true, 38}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(ruledRowsLetter(shape.kept, shape.before), WpFormatDocx))
            << control.lastError().toStdString();
        control.resize(900, 700);
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
        const QTextDocument* body = control.refs().body;
        const QString opened = body->toPlainText();
        QTextCursor start = control.textCursor();
        start.movePosition(QTextCursor::Start);
        control.setTextCursor(start);
        // As a person types: the window shows each key before the next comes.
        const std::vector<int> movedAtOpen = rowsOnANewPage(body);
        for (int line = 1; line <= 4; ++line) {
            // A line longer than the page is wide: its last words move the rows as they are typed.
            for (const QChar ch :
                 QStringLiteral("Visto %1 la presentacion de la parte actora y las constancias de autos, "
                                "con sus copias para traslado")
                     .arg(line)) {
                QTest::keyClick(control.viewport(), ch.toLatin1());
                QCoreApplication::processEvents();
            }
            QTest::keyClick(control.viewport(), Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        const QString typed = body->toPlainText();
        ASSERT_TRUE(typed.startsWith(QStringLiteral("Visto 1 la presentacion")));
        if (shape.kept) {
            EXPECT_EQ(rowsBroken(body), 0) << "typed";
            EXPECT_NE(rowsOnANewPage(body), movedAtOpen) << "the typing moves no row to another page";
        }
        // Presses `key` until the text is `goal`: each press must change it, and leave the rows
        // whole. The presses it took.
        const auto pressUntil = [&](Qt::Key key, const QString& goal) {
            const char* name = key == Qt::Key_Z ? "Ctrl+Z" : "Ctrl+Y";
            int presses = 0;
            QString before = body->toPlainText();
            while (body->toPlainText() != goal && presses < 80) {
                QTest::keyClick(control.viewport(), key, Qt::ControlModifier);
                QCoreApplication::processEvents();
                ++presses;
                EXPECT_NE(body->toPlainText(), before) << name << " number " << presses << " did nothing";
                if (shape.kept) {
                    EXPECT_EQ(rowsBroken(body), 0) << "after " << name << " number " << presses;
                }
                before = body->toPlainText();
            }
            return presses;
        };
        const int undone = pressUntil(Qt::Key_Z, opened);
        ASSERT_EQ(body->toPlainText(), opened) << "Ctrl+Z " << undone << " times";
        EXPECT_FALSE(control.canUndo());
        EXPECT_TRUE(control.canRedo());
        const int redone = pressUntil(Qt::Key_Y, typed);
        EXPECT_EQ(body->toPlainText(), typed) << "Ctrl+Y " << redone << " times";
        EXPECT_EQ(redone, undone);
        EXPECT_FALSE(control.canRedo());
    }
}

// The row before one that was taken to the next page ends under its text, its box closed there,
// as word processors draw it: its side lines do not run on to the page's foot. Read from the pages
// as drawn, for rows that may not break and for rows Qt itself takes to the next page.
TEST_F(ReceivedTest, TheRowBeforeARowTakenToTheNextPageEndsUnderItsText) {
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "rows that may not break" : "rows that may break");
        WpTextControl control;
        // With rows that may break, the paragraphs before leave a row's first line no room at
        // the foot of the first page, so Qt takes that row to the next page.
        ASSERT_TRUE(control.loadFromBytes(ruledRowsLetter(kept, kept ? 1 : 2), WpFormatDocx));
        const WpPagination& pages = control.pages();
        const QTextDocument* body = control.refs().body;
        std::vector<int> moved = rowsOnANewPage(body);
        if (!kept) {
            // Only rows whose every line went to the next page.
            const QString text = body->toPlainText();
            std::erase_if(moved, [&](int row) {
                return WpPagination::flowPageAt(body, text.indexOf(QStringLiteral("R%1a").arg(row))) !=
                       WpPagination::flowPageAt(body, text.indexOf(QStringLiteral("R%1c").arg(row)));
            });
        }
        ASSERT_FALSE(moved.empty());
        const QTextTable* table = nullptr;
        for (QTextFrame* frame : body->rootFrame()->childFrames())
            if (auto* t = qobject_cast<QTextTable*>(frame)) table = t;
        ASSERT_NE(table, nullptr);
        const QRectF tableBox = body->documentLayout()->frameBoundingRect(const_cast<QTextTable*>(table));
        const double pageHeight = body->pageSize().height();
        for (const int row : moved) {
            SCOPED_TRACE(row);
            // The bottom of the text of the row above (rows from 0 in the table).
            const QTextTableCell cell = table->cellAt(row - 2, 0);
            const QTextBlock last = cell.lastCursorPosition().block();
            const QRectF lastBox = body->documentLayout()->blockBoundingRect(last);
            const int page = int(std::floor(lastBox.bottom() / pageHeight));
            const QImage image = renderPageImage(pages, page + 1, 100);
            const double textBottom = lastBox.bottom() - page * pageHeight;
            const auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
            // A line across the row under its text.
            // (Word's tables stand a cell's margin left of the text: their lines lie a little
            // outside the table's frame.)
            const int left = int(tableBox.left()) - 16;
            const int right = int(tableBox.right()) + 16;
            bool closed = false;
            for (int y = int(textBottom); y < int(textBottom) + 14 && !closed; ++y) {
                int seen = 0;
                for (int x = left; x < right; ++x)
                    seen += dark(x, y) ? 1 : 0;
                closed = seen >= int(tableBox.width() * 0.95);
            }
            EXPECT_TRUE(closed) << "no line under the row's text at " << textBottom;
            // Nothing of the table below it, down to the foot of the page.
            int below = 0;
            const int foot = int(pageHeight - body->rootFrame()->frameFormat().bottomMargin()) + 2;
            for (int y = int(textBottom) + 14; y < std::min(foot, image.height()); ++y)
                for (int x = left; x < right; ++x)
                    below += dark(x, y) ? 1 : 0;
            EXPECT_EQ(below, 0) << "pixels of the row's box run on below its text";
        }
    }
}

// Hostile shapes of the same: text boxes inside text boxes fifty deep are refused for that reason,
// at once; a hundred thousand fields begun and never ended, and as many ended that never began,
// leave the text that follows them as it is (in their paragraph too), at once.
TEST_F(ReceivedTest, FieldsAndTextBoxesOfHostileShapes) {
    QByteArray nested = "<w:p>" + run("Centro") + "</w:p>";
    for (int i = 0; i < 50; ++i)
        nested = "<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + nested +
                 "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
    QByteArray begun = "<w:p>";
    for (int i = 0; i < 100000; ++i)
        begun += "<w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>PAGE</w:instrText></w:r>";
    begun += run("Mismo parrafo") + "</w:p><w:p>" + run("Texto que sigue") + "</w:p>";
    QByteArray ended = "<w:p>";
    for (int i = 0; i < 100000; ++i)
        ended += "<w:r><w:fldChar w:fldCharType=\"separate\"/><w:fldChar w:fldCharType=\"end\"/></w:r>";
    ended += "</w:p><w:p>" + run("Texto que sigue") + "</w:p>";
    QElapsedTimer timer;
    timer.start();
    WpTextControl refused;
    EXPECT_FALSE(refused.loadFromBytes(docx(nested), WpFormatDocx));
    EXPECT_TRUE(refused.lastError().contains(QStringLiteral("cuadros de texto anidados")))
        << refused.lastError().toStdString();
    for (const QByteArray& body : {begun, ended}) {
        WpTextControl control;
        ASSERT_TRUE(control.loadFromBytes(docx(body), WpFormatDocx)) << control.lastError().toStdString();
        // An instruction ends with its paragraph; the text it took is shown.
        EXPECT_TRUE(control.refs().body->toPlainText().contains(QStringLiteral("Texto que sigue")));
    }
    WpTextControl control;
    ASSERT_TRUE(control.loadFromBytes(docx(begun), WpFormatDocx));
    EXPECT_TRUE(control.refs().body->toPlainText().contains(QStringLiteral("Mismo parrafo")));
    EXPECT_LT(timer.elapsed(), wptest::kOpenedInSecondsMs);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
