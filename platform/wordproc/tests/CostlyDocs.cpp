#include "CostlyDocs.h"

#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include <algorithm>
#include <cmath>

namespace wptest {

using namespace wordproc;

namespace {

int scaled(double scale, int count) {
    return std::max(1, int(std::lround(count * scale)));
}

// Letters of one word, a to z over and over.
QByteArray word(int letters) {
    QByteArray w(letters, 'a');
    for (int i = 0; i < letters; ++i)
        w[i] = char('a' + i % 26);
    return w;
}

QByteArray html(const QByteArray& body) {
    return "<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
}

QByteArray rtf(const QByteArray& body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + body + "}";
}

QByteArray docxParagraph(const QByteArray& text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// One table of one column `twips` wide and one row holding `content`, in each format.
QByteArray htmlNarrowCell(const QByteArray& content) {
    return html("<table border=\"1\" width=\"1\"><tr><td width=\"1\">" + content + "</td></tr></table>");
}
QByteArray rtfNarrowCell(const QByteArray& content) {
    return rtf("\\trowd\\trgaph0\\cellx15\\pard\\intbl " + content + "\\cell\\row\\pard\\par");
}
QByteArray docxNarrowCell(const QByteArray& content) {
    return docxOfBody("<w:tbl><w:tblGrid><w:gridCol w:w=\"15\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW "
                      "w:w=\"15\" w:type=\"dxa\"/></w:tcPr>" +
                      docxParagraph(content) + "</w:tc></w:tr></w:tbl><w:p/>");
}

// Latin and Hebrew letters taking turns, so that the script changes at every letter.
QByteArray mixedScripts(int letters) {
    QString s;
    s.reserve(letters);
    for (int i = 0; i < letters; ++i)
        s += i % 2 ? QChar(0x05D0 + (i / 2) % 22) : QChar('a' + (i / 2) % 26);
    return s.toUtf8();
}

QByteArray tabStopsDocx(int stops, int tabs) {
    QByteArray p = "<w:p><w:pPr><w:tabs>";
    for (int i = 1; i <= stops; ++i)
        p += "<w:tab w:val=\"left\" w:pos=\"" + QByteArray::number(i * 4) + "\"/>";
    p += "</w:tabs></w:pPr><w:r>";
    for (int i = 0; i < tabs; ++i)
        p += "<w:tab/>";
    return docxOfBody(p + "<w:t>fin</w:t></w:r></w:p>");
}

QByteArray tabStopsRtf(int stops, int tabs) {
    QByteArray p = "\\pard";
    for (int i = 1; i <= stops; ++i)
        p += "\\tx" + QByteArray::number(i * 4);
    p += ' ';
    for (int i = 0; i < tabs; ++i)
        p += "\\tab";
    return rtf(p + " fin\\par");
}

QByteArray repeated(const QByteArray& each, int count) {
    QByteArray out;
    out.reserve(each.size() * count);
    for (int i = 0; i < count; ++i)
        out += each;
    return out;
}

// `lists` lists of `items` items, one after another or each inside the last item of the one before.
QByteArray htmlLists(int lists, int items, bool nested) {
    const QByteArray list = "<ul>" + repeated("<li>x", items);
    if (!nested) return html(repeated(list + "</ul>", lists));
    return html(repeated(list, lists) + repeated("</ul>", lists));
}

QByteArray rtfLists(int lists, int items) {
    QByteArray body;
    for (int l = 1; l <= lists; ++l)
        body += repeated("\\pard\\ls" + QByteArray::number(l) + " x\\par\n", items);
    return rtf(body);
}

// Tables inside one another `depth` deep, the deepest with `rows` rows of one cell.
QByteArray docxNestedRows(int depth, int rows) {
    QByteArray inner = "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid>" +
                       repeated("<w:tr><w:tc><w:p><w:r><w:t>fila</w:t></w:r></w:p></w:tc></w:tr>", rows) +
                       "</w:tbl>";
    for (int level = 1; level < depth; ++level)
        inner = "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>" + inner +
                "<w:p/></w:tc></w:tr></w:tbl>";
    return docxOfBody(inner + "<w:p/>");
}

// A header holding a table of `rows` rows of 63 declared cells, over `pages` pages of text: the
// header is drawn on every page.
QByteArray rtfHeaderTable(int rows, int pages) {
    QByteArray header = "{\\header\\trowd";
    for (int i = 1; i <= 63; ++i)
        header += "\\cellx" + QByteArray::number(i * 100);
    header += repeated("\\intbl a\\cell\\row\n", rows) + "\\pard\\par}";
    return rtf(header + repeated("\\pard Autos caratulados.\\par\\page\n", pages));
}

} // namespace

QByteArray docxOfBody(const QByteArray& bodyXml) {
    return writeZip({{QStringLiteral("word/document.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                          bodyXml + "</w:body></w:document>",
                      true}});
}

QString costlyExtension(int format) {
    switch (format) {
    case WpFormatDocx:
        return QStringLiteral("docx");
    case WpFormatHtml:
        return QStringLiteral("htm");
    case WpFormatRtf:
        return QStringLiteral("rtf");
    default:
        return QStringLiteral("bin");
    }
}

QList<CostlyDoc> costlyDocuments(double scale) {
    const auto n = [scale](int count) { return scaled(scale, count); };
    const QByteArray longWord = word(n(1000000));
    const QByteArray shortWords = repeated("a ", n(500000));
    return {
        {QStringLiteral("one-word-of-a-million-letters"), WpFormatDocx, docxOfBody(docxParagraph(longWord))},
        {QStringLiteral("one-word-of-a-million-letters"), WpFormatHtml, html("<p>" + longWord + "</p>")},
        {QStringLiteral("one-word-of-a-million-letters"), WpFormatRtf, rtf(longWord + "\\par")},
        {QStringLiteral("one-word-of-a-million-letters-in-a-narrow-cell"), WpFormatHtml,
         htmlNarrowCell(longWord)},
        {QStringLiteral("one-word-of-a-million-letters-in-a-narrow-cell"), WpFormatRtf,
         rtfNarrowCell(longWord)},
        {QStringLiteral("one-word-of-a-million-letters-in-a-narrow-cell"), WpFormatDocx,
         docxNarrowCell(longWord)},
        {QStringLiteral("a-million-letters-of-two-scripts"), WpFormatHtml,
         html("<p>" + mixedScripts(n(1000000)) + "</p>")},
        {QStringLiteral("tabs-against-tab-stops"), WpFormatDocx, tabStopsDocx(n(19999), n(100000))},
        {QStringLiteral("tabs-against-tab-stops"), WpFormatRtf, tabStopsRtf(n(19999), n(100000))},
        {QStringLiteral("a-page-break-before-every-paragraph"), WpFormatHtml,
         html(repeated("<p style=\"page-break-before: always\">x</p>\n", n(60000)))},
        {QStringLiteral("a-page-break-after-every-letter"), WpFormatRtf,
         rtf(repeated("x\\page\n", n(90000)))},
        {QStringLiteral("forty-lists-of-almost-five-thousand-items"), WpFormatHtml,
         htmlLists(40, n(4999), false)},
        {QStringLiteral("twenty-nested-lists-of-almost-five-thousand-items"), WpFormatHtml,
         htmlLists(20, n(4999), true)},
        {QStringLiteral("ten-lists-of-almost-five-thousand-items"), WpFormatRtf, rtfLists(10, n(4999))},
        {QStringLiteral("half-a-million-short-words-in-a-narrow-cell"), WpFormatHtml,
         htmlNarrowCell(shortWords)},
        {QStringLiteral("half-a-million-short-words-in-a-narrow-cell"), WpFormatRtf,
         rtfNarrowCell(shortWords)},
        {QStringLiteral("a-section-after-every-letter"), WpFormatRtf,
         rtf(repeated("\\sect\\sectd\\sbkpage\\pard\\plain x\\par\n", n(50000)))},
        {QStringLiteral("lines-of-a-preformatted-paragraph"), WpFormatHtml,
         html("<pre>" + repeated("a\n", n(99000)) + "</pre>")},
        {QStringLiteral("rows-in-the-eighth-nested-table"), WpFormatDocx, docxNestedRows(8, n(900))},
        {QStringLiteral("a-header-table-of-63-declared-cells-on-every-page"), WpFormatRtf,
         rtfHeaderTable(n(100), n(40))},
    };
}

} // namespace wptest
