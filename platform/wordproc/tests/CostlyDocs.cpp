/*
 * Builds sample documents as bytes in DOCX, HTML and RTF whose size and nesting are set by counts.
 * Small helpers write the markup of one shape, and wrappers such as html, rtf and docxOfBody turn
 * it into a whole document. costlyDocuments and slowDocuments pass their main counts through
 * scaled, so one factor shrinks or grows the whole set. The scanned pages and JPEGs come from
 * seeds and arithmetic, so a seed gives the same page pixels every time. Text goes into the markup
 * unescaped, so helpers must be given content already fit for their format.
 */
#include "CostlyDocs.h"

#include "wordproc/WpDocx.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpTextControl.h"
#include "wordproc/WpZip.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace wptest {

using namespace wordproc;

namespace {

// Rounds to the nearest count but stays at 1 or above, so a small scale still leaves a document of
// each shape: scaled(0.01, 40) rounds 0.4 to 0 and returns 1. htmlClassRules relies on this, since
// it takes a remainder by its number of rules.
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

// The charset matters for callers such as mixedScripts and courtListing, whose bytes are UTF-8
// beyond ASCII.
QByteArray html(const QByteArray& body) {
    return "<html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>";
}

// The space after \fs24 ends that control word and is not text, so a body may begin with plain
// letters or with a control word. \fs counts half points, so the text is 12 pt.
QByteArray rtf(const QByteArray& body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + body + "}";
}

// xml:space keeps blanks at the ends of the text, which a reader may otherwise drop. The text is
// not escaped, so it must hold no < or &.
QByteArray docxParagraph(const QByteArray& text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// One table of one column `twips` wide and one row holding `content`, in each format.
QByteArray htmlNarrowCell(const QByteArray& content) {
    return html("<table border=\"1\" width=\"1\"><tr><td width=\"1\">" + content + "</td></tr></table>");
}
// \cellx15 puts the cell's right edge at 15 twips, which is 0.75 pt or one pixel at 96 dpi. That
// matches the width of 1 in the HTML cell and the 15 dxa in the DOCX one, so the three formats
// squeeze the content alike.
QByteArray rtfNarrowCell(const QByteArray& content) {
    return rtf("\\trowd\\trgaph0\\cellx15\\pard\\intbl " + content + "\\cell\\row\\pard\\par");
}
// The empty paragraph after the table closes the body, because WordprocessingML wants a paragraph
// after a table at the end of its container.
QByteArray docxNarrowCell(const QByteArray& content) {
    return docxOfBody("<w:tbl><w:tblGrid><w:gridCol w:w=\"15\"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW "
                      "w:w=\"15\" w:type=\"dxa\"/></w:tcPr>" +
                      docxParagraph(content) + "</w:tc></w:tr></w:tbl><w:p/>");
}

// Latin and Hebrew letters taking turns, so that the script changes at every letter.
QByteArray mixedScripts(int letters) {
    // Even places take Latin letters and odd places Hebrew ones: places 0 to 3 give a, U+05D0, b,
    // U+05D1. The count is of letters, not bytes, as each Hebrew letter takes two bytes in UTF-8.
    QString s;
    s.reserve(letters);
    for (int i = 0; i < letters; ++i)
        s += i % 2 ? QChar(0x05D0 + (i / 2) % 22) : QChar('a' + (i / 2) % 26);
    return s.toUtf8();
}

// Stops stand 4 twips apart from 4 upwards, so 19999 of them reach 79996 twips. The tabs share one
// run and the closing word comes after them all, so its place depends on every tab before it.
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
    // This space ends the number of the last \tx and is not text. The \tab words that follow need
    // no blank between them, since the next backslash ends each one, and the space before "fin"
    // ends the last.
    p += ' ';
    for (int i = 0; i < tabs; ++i)
        p += "\\tab";
    return rtf(p + " fin\\par");
}

QByteArray repeated(const QByteArray& each, int count) {
    QByteArray out;
    // Room for the whole result is taken at once, so the loop does not copy the growing text again
    // and again at counts such as half a million.
    out.reserve(each.size() * count);
    for (int i = 0; i < count; ++i)
        out += each;
    return out;
}

// `lists` lists of `items` items, one after another or each inside the last item of the one before.
QByteArray htmlLists(int lists, int items, bool nested) {
    // The list is left open and its items have no closing tag, which HTML allows. In the nested
    // case the next <ul> therefore falls inside the last <li>, and all the </ul> tags come
    // together at the end. The flat case closes each copy before the next begins.
    const QByteArray list = "<ul>" + repeated("<li>x", items);
    if (!nested) return html(repeated(list + "</ul>", lists));
    return html(repeated(list, lists) + repeated("</ul>", lists));
}

// An item is tied to its list by the \ls number alone: the first `items` paragraphs carry \ls1,
// the next ones \ls2, and so on. \pard clears the previous paragraph's settings before the number
// is given.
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
    // Starts at 1 because the innermost table already counts as a level: a depth of 8 wraps it
    // seven times. Only the innermost table has many rows, and each wrapper adds one row of one
    // cell.
    for (int level = 1; level < depth; ++level)
        inner = "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>" + inner +
                "<w:p/></w:tc></w:tr></w:tbl>";
    return docxOfBody(inner + "<w:p/>");
}

// A header holding a table of `rows` rows of 63 declared cells, over `pages` pages of text: the
// header is drawn on every page.
QByteArray rtfHeaderTable(int rows, int pages) {
    // \trowd and its 63 cell edges, 100 to 6300 twips, are written once and hold for the rows that
    // follow, as an RTF row definition stays in force until the next \trowd. Each row fills just
    // one of the declared cells.
    QByteArray header = "{\\header\\trowd";
    for (int i = 1; i <= 63; ++i)
        header += "\\cellx" + QByteArray::number(i * 100);
    header += repeated("\\intbl a\\cell\\row\n", rows) + "\\pard\\par}";
    // The header group has to come before the text of the pages it is drawn on. Each repeat ends
    // with \page, so `pages` counts the breaks as well as the paragraphs.
    return rtf(header + repeated("\\pard Autos caratulados.\\par\\page\n", pages));
}

// One paragraph of `words` words, bold and italic by turns: a run of its own for every word.
QByteArray rtfBoldAndItalicWords(int words) {
    QByteArray p;
    for (int i = 0; i < words; ++i)
        p += (i % 2 ? "{\\i " : "{\\b ") + QByteArray("caso") + QByteArray::number(i) + "} ";
    return rtf(p + "\\par");
}

// One paragraph of `runs` letters, each in a size of its own among sixty.
QByteArray rtfOneLetterRuns(int runs) {
    QByteArray p;
    // Sizes are in half points, 16 to 134, so 8 to 67 pt, and neighbours always differ. The blank
    // before the letter only ends the control word, so the letters join into a single unbroken
    // word.
    for (int i = 0; i < runs; ++i)
        p += "{\\fs" + QByteArray::number(16 + 2 * (i % 60)) + " a}";
    return rtf(p + "\\par");
}

// A font table of `fonts` fonts, and one paragraph that uses each once.
QByteArray rtfFontsUsedOnce(int fonts) {
    // Writes its own opening instead of calling rtf(), whose font table is fixed. The table and
    // the text grow side by side in one loop, so font number n is declared and used under the same
    // number.
    QByteArray table = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}";
    QByteArray p;
    for (int i = 1; i <= fonts; ++i) {
        const QByteArray n = QByteArray::number(i);
        table += "{\\f" + n + "\\fswiss\\fcharset0 Tipografia Numero " + n + ";}";
        p += "{\\f" + n + " x" + n + "} ";
    }
    // The first brace closes the font table left open above, and the last one closes the document.
    return table + "}\\f0\\fs24 " + p + "\\par}";
}

// One paragraph of `spans` words, each in a family and a size of its own.
QByteArray htmlSpansOfTheirOwnFont(int spans) {
    QByteArray p = "<p>";
    // The family name carries the run's number, so no two spans share a font even though the
    // sizes, 8 to 47 pt, come round again after forty spans.
    for (int i = 0; i < spans; ++i)
        p += "<span style=\"font-family:'Tipografia " + QByteArray::number(i) +
             "'; font-size:" + QByteArray::number(8 + i % 40) + "pt\">palabra</span> ";
    return html(p + "</p>");
}

// One paragraph of `count` runs written as `each`, its "%1" the run's number among 100 (a page's
// bookmarks and links to them, as an index or a table of contents repeats them).
QByteArray numberedRuns(const char* each, int count) {
    QByteArray p;
    // Every "%1" in the pattern gets the same number, which the RTF bookmarks need for their start
    // and end to match. Numbers run from 0 to 99 and then repeat, so 10000 runs use each name a
    // hundred times.
    for (int i = 0; i < count; ++i)
        p += QByteArray(each).replace("%1", QByteArray::number(i % 100));
    return p;
}

// A style sheet of `rules` class rules over `paragraphs` paragraphs that use them.
QByteArray htmlClassRules(int rules, int paragraphs) {
    QByteArray page = "<html><head><meta charset=\"utf-8\"><style>\n";
    for (int i = 0; i < rules; ++i)
        page += ".c" + QByteArray::number(i) + " { color: #" +
                QByteArray::number(0x100000 + i * 37 % 0xefffff, 16) + "; }\n";
    page += "</style></head><body>";
    for (int i = 0; i < paragraphs; ++i)
        page += "<p class=\"c" + QByteArray::number(i * 7 % rules) +
                "\">El actor promueve demanda por cobro de pesos contra la demandada, en virtud de "
                "los hechos que se exponen y del derecho que se invoca, y pide que se la condene "
                "al pago de lo reclamado con sus intereses y las costas del proceso. Foja " +
                QByteArray::number(i) + ".</p>\n";
    return page + "</body></html>";
}

// `frames` paragraphs, each in a positioned frame of its own (their widths alternate).
QByteArray rtfPositionedFrames(int frames) {
    QByteArray body;
    // Widths alternate between 2000 and 2100 twips, so a frame never has the same settings as the
    // one before it, and consecutive paragraphs cannot be taken for one frame. The left edges step
    // through 0 to 1200.
    for (int i = 0; i < frames; ++i)
        body += "\\pard\\absw" + QByteArray::number(2000 + 100 * (i % 2)) + "\\posx" +
                QByteArray::number(200 * (i % 7)) + " Recuadro " + QByteArray::number(i) + "\\par\n";
    return rtf(body + "\\pard\\par");
}

} // namespace

// An A4 page at 300 dpi, drawn first and then roughened. Typed lines take their random numbers
// before the signature does, so the same seed gives a different signature with `typed` on and off.
// Grey pages use one byte a pixel and colour pages four, which the noise step below depends on.
QImage scannedPageImage(int seed, bool colour, bool noise, bool typed) {
    constexpr int kWidth = 2480;
    constexpr int kHeight = 3508;
    QImage page(kWidth, kHeight, colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    page.fill(colour ? QColor(250, 246, 236) : typed ? QColor(248, 248, 248) : QColor(Qt::white));
    page.setDotsPerMeterX(11811); // 300 dpi
    page.setDotsPerMeterY(11811);
    {
        QPainter p(&page);
        // State of a xorshift generator, which would stay at zero for good once it got there; the
        // large starting constant keeps small seeds well away from that.
        quint32 r = 2463534242u + quint32(seed) * 7919u;
        const auto next = [&r] {
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
            return r;
        };
        // Typed lines of words, a stamp and a signature.
        for (int line = 0; typed && line < 60; ++line) {
            int x = 300;
            const int y = 350 + line * 45;
            while (x < kWidth - 400) {
                const int w = 40 + int(next() % 160);
                p.fillRect(x, y, w, 24, QColor(40, 40, 50));
                x += w + 25;
            }
        }
        if (colour)
            p.setPen(QPen(QColor(30, 60, 170), 8));
        else
            p.setPen(QPen(QColor(20, 20, 20), 8));
        p.drawEllipse(1500, 3000, 600, 300);
        QPainterPath signature(QPointF(400, 3200));
        // Each curve starts where the last one ended, so the twelve make one joined stroke ending
        // at x 1290. Only the height of the first control point is random, between 3000 and 3199.
        for (int i = 0; i < 12; ++i)
            signature.cubicTo(450 + i * 70, 3000 + int(next() % 200), 480 + i * 70, 3300, 520 + i * 70, 3150);
        p.drawPath(signature);
    }
    if (noise) {
        quint32 r = 88675123u + quint32(seed);
        for (int y = 0; y < kHeight; ++y) {
            uchar* line = page.scanLine(y);
            // Rows have no padding to allow for: QImage aligns them to 4 bytes, and 2480 is
            // already a multiple of 4.
            const int bytes = colour ? kWidth * 4 : kWidth;
            for (int x = 0; x < bytes; ++x) {
                // The fourth byte of an RGB32 pixel, in little-endian memory, is the unused one
                // and must stay 0xff.
                if (colour && x % 4 == 3) continue;
                r = r * 1664525u + 1013904223u;
                // Takes the top byte of the generator, as the low bits of such a generator repeat
                // quickly, and turns it into a shift of -12 to 12. The clamp stops a wrap: 248
                // plus 12 becomes 255, not 4.
                line[x] = uchar(std::clamp(int(line[x]) + int((r >> 24) % 25) - 12, 0, 255));
            }
        }
    }
    return page;
}

QByteArray scannedPage(int seed, bool colour, bool noise, bool typed) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A page of a signature alone is saved as scanners save such pages, small.
    scannedPageImage(seed, colour, noise, typed).save(&buffer, "JPG", typed ? 75 : 20);
    return bytes;
}

// Opens with a line of text, then gives each picture a paragraph of its own that starts a new
// page, so n pictures make at least n + 1 pages. The same shown size applies to them all, whatever
// their own proportions. An empty list leaves the text alone.
QByteArray docxOfPictures(const QList<QByteArray>& pictures, QSizeF shown) {
    WpDocumentParts parts;
    parts.body = newWpDocument();
    QTextCursor c(parts.body.get());
    c.insertText(QStringLiteral("Se acompañan las fojas firmadas, escaneadas."));
    for (const QByteArray& picture : pictures) {
        QTextBlockFormat own;
        own.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.insertBlock(own);
        c.insertImage(makeImageFormat(parts.body.get(), picture, sniffImageKind(picture), shown.width(),
                                      shown.height()));
    }
    return writeDocx(refsOf(parts));
}

QByteArray docxOfScans(const QList<QByteArray>& pages) {
    // As tall as most of the text of a page, at the width that keeps the scan's proportions.
    const WpPageSetup page;
    const double height = twipsToLayout(page.height - page.marginT - page.marginB) * 0.95;
    // 2480 and 3508 are the pixel sizes used in scannedPageImage; change them together or the
    // pages are shown stretched.
    return docxOfPictures(pages, QSizeF(height * 2480 / 3508, height));
}

// Writes a baseline JPEG of four components by hand. Each 8 by 8 block is reduced to its mean
// colour, so only the DC coefficient is coded and the AC part is a single end mark. Red, green and
// blue become the first three samples and the fourth is constant. Width and height have two bytes
// each in the frame, so neither may pass 65535.
QByteArray cmykJpeg(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width(), height = rgb.height();
    QByteArray jpeg("\xff\xd8", 2);
    // The stored length counts its own two bytes but not the marker: the 12 bytes of the first
    // segment are written with a length of 14.
    const auto segment = [&jpeg](uchar marker, const QByteArray& body) {
        jpeg.append(char(0xff));
        jpeg.append(char(marker));
        jpeg.append(char((body.size() + 2) >> 8));
        jpeg.append(char((body.size() + 2) & 0xff));
        jpeg.append(body);
    };
    // Adobe: version 100, no flags, no colour transform (the samples are the inks, inverted).
    segment(0xee, QByteArray("Adobe\x00\x64\x00\x00\x00\x00\x00", 12));
    segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\1')); // every step 1
    QByteArray frame("\x08", 1);
    // Height goes before width, high byte first. Each component then has its number, 0x11 for no
    // subsampling, and quantization table 0, so every block position carries exactly one block of
    // each of the four.
    frame += char(height >> 8), frame += char(height & 0xff), frame += char(width >> 8);
    frame += char(width & 0xff), frame += char(4);
    for (int c = 1; c <= 4; ++c)
        frame += char(c), frame += char(0x11), frame += char(0);
    segment(0xc0, frame);
    // The differences of the blocks' means by their size class (the usual table), and an AC
    // table of the end of block alone.
    const uchar dcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    QByteArray dc(1, '\0');
    dc.append(reinterpret_cast<const char*>(dcCounts), 16);
    for (int v = 0; v < 12; ++v)
        dc += char(v);
    segment(0xc4, dc);
    // 0x10 marks an AC table with number 0. It holds one code, of one bit, standing for the end of
    // the block, which is why a single 0 bit closes each block below.
    QByteArray ac(1, char(0x10));
    ac += char(1);
    ac.append(QByteArray(15, '\0'));
    ac += char(0);
    segment(0xc4, ac);
    QByteArray scan(1, char(4));
    for (int c = 1; c <= 4; ++c)
        scan += char(c), scan += char(0x00);
    scan += char(0), scan += char(63), scan += char(0);
    segment(0xda, scan);
    // The codes of the size classes, as their table gives them.
    int codes[12], lengths[12];
    // Codes of one length count up, and a 0 bit is added on moving to the next length. Size 0 gets
    // 00, sizes 1 to 5 get 010 to 110, size 6 gets 1110, and so on to nine bits for size 11. This
    // must follow dcCounts, as a decoder rebuilds the codes from that table.
    for (int length = 1, code = 0, v = 0; length <= 16; ++length, code <<= 1)
        for (int i = 0; i < dcCounts[length - 1]; ++i, ++code, ++v)
            codes[v] = code, lengths[v] = length;
    quint32 bits = 0;
    int count = 0;
    // Sends the lowest n bits of the value, highest first, and writes a byte whenever eight have
    // gathered. A 0xff byte is followed by a zero so that a decoder does not read it as the start
    // of a marker.
    const auto put = [&](quint32 value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = (bits << 1) | ((value >> i) & 1);
            if (++count == 8) {
                jpeg += char(bits);
                if (bits == 0xff) jpeg += char(0);
                bits = 0;
                count = 0;
            }
        }
    };
    // The last DC value of each component, kept across the whole picture because only differences
    // are coded. All start at 0, as a decoder assumes.
    int previous[4] = {};
    for (int by = 0; by < (height + 7) / 8; ++by)
        for (int bx = 0; bx < (width + 7) / 8; ++bx) {
            int sum[4] = {}, n = 0;
            // Blocks at the right and bottom edges may be cut short. Only the pixels that exist
            // are summed, and n counts them, so the mean is not pulled towards black.
            for (int y = by * 8; y < std::min(height, by * 8 + 8); ++y)
                for (int x = bx * 8; x < std::min(width, bx * 8 + 8); ++x, ++n) {
                    const QRgb p = rgb.pixel(x, y);
                    sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += 255;
                }
            for (int c = 0; c < 4; ++c) {
                // A flat block's DC coefficient is 8 times its level, counted from 128. A mean of
                // 200 gives (200 - 128) * 8 = 576. Values lie between -1024 and 1016, so a
                // difference is at most 2040 and needs no more than 11 bits, which the twelve size
                // classes cover.
                const int dcValue = ((sum[c] + n / 2) / n - 128) * 8;
                const int diff = dcValue - previous[c];
                previous[c] = dcValue;
                int size = 0;
                for (int m = std::abs(diff); m > 0; m >>= 1)
                    ++size;
                put(quint32(codes[size]), lengths[size]);
                // Negative differences are written as the value plus 2^size - 1, so their first
                // bit is 0: -5 has size 3 and goes out as 2, or 010, while 5 goes out as 101. A
                // difference of 0 has no bits beyond its code.
                if (size > 0) put(quint32(diff > 0 ? diff : diff + (1 << size) - 1), size);
                put(0, 1); // end of block
            }
        }
    // Fills the last byte with 1 bits, as JPEG asks, through put() so that a byte that comes out
    // as 0xff still gets its zero.
    if (count > 0) put(0x7f, 8 - count);
    jpeg.append("\xff\xd9", 2);
    return jpeg;
}

// Adds a comment segment right after the two-byte start marker, so copies of one picture differ in
// their bytes but decode to the same image. Number 12 gives a text of 7 bytes and a stored length
// of 9. The high length byte can stay 0, as the text is at most 16 bytes.
QByteArray jpegNumbered(const QByteArray& jpeg, int number) {
    const QByteArray comment = "foja " + QByteArray::number(number);
    QByteArray marked = jpeg.left(2);
    marked += char(0xff), marked += char(0xfe), marked += char(0), marked += char(comment.size() + 2);
    return marked + comment + jpeg.mid(2);
}

// Only the w prefix is declared here, so a body with drawings must go through docxOfDrawings
// instead. The body is placed as it is and has to be well-formed XML.
QByteArray docxOfBody(const QByteArray& bodyXml) {
    return writeZip({{QStringLiteral("word/document.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                          bodyXml + "</w:body></w:document>",
                      true}});
}

QByteArray htmlNamedLinks(int count) {
    QByteArray page = "<html><head><meta charset=\"utf-8\"><title>Causas</title></head><body>\n";
    // A line takes 42 bytes besides its number, which appears twice, so 56 bytes are enough for
    // numbers of up to seven digits.
    page.reserve(count * 56 + 100);
    for (int i = 1; i <= count; ++i)
        page += "<a href=\"ver.php\" name=\"m" + QByteArray::number(i) + "\">Causa " + QByteArray::number(i) +
                "</a><br>\n";
    return page + "</body></html>\n";
}

namespace {

// Starts with a blank because it is placed straight after another attribute inside the root's
// opening tag.
const char* const kDrawingNamespaces =
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

QByteArray runOf(const QByteArray& text) {
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// A text box shape holding `content` (paragraphs).
QByteArray boxShape(const QByteArray& content) {
    return "<wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
           "cx=\"914400\" "
           "cy=\"228600\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></wps:spPr><wps:txbx>"
           "<w:txbxContent>" +
           content + "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp>";
}

// A drawing in line holding `graphic` (a shape, or a group of them) of that kind.
QByteArray drawingOf(const QByteArray& graphic, const char* uri) {
    return QByteArray("<w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"228600\"/><wp:docPr id=\"1\" "
                      "name=\"Cuadro\"/><a:graphic><a:graphicData uri=\"") +
           uri + "\">" + graphic + "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

QByteArray docxOfDrawings(const QByteArray& body) {
    return writeZip({{QStringLiteral("word/document.xml"),
                      QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                                 "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"") +
                          kDrawingNamespaces + "><w:body>" + body + "</w:body></w:document>",
                      true}});
}

} // namespace

// All the boxes sit in one group inside a single drawing, so their number grows without adding
// paragraphs to the body. The sentence after the drawing gives the document ordinary text beyond
// it.
QByteArray docxTextBoxesInOneDrawing(int count, bool floating) {
    QByteArray group = "<wpg:wgp><wpg:cNvGrpSpPr/><wpg:grpSpPr/>";
    group.reserve(count * 420 + 200);
    for (int i = 1; i <= count; ++i)
        group += boxShape("<w:p>" + runOf("Cuadro " + QByteArray::number(i)) + "</w:p>");
    group += "</wpg:wgp>";
    QByteArray drawing =
        drawingOf(group, "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup");
    // The pattern leaves out the opening bracket, so it matches both <wp:inline> and </wp:inline>
    // and the tags still agree after the change.
    if (floating) drawing.replace("wp:inline>", "wp:anchor>");
    return docxOfDrawings("<w:p>" + drawing + "</w:p><w:p>" + runOf("Texto que sigue") + "</w:p>");
}

QByteArray docxNestedTextBoxes(int perBox, int depth) {
    // The boxes of each level are the same: one box's text, made from the level below.
    QByteArray content = "<w:p>" + runOf("Hoja") + "</w:p>";
    // Each pass puts copies of everything so far into perBox new boxes, so the size grows as a
    // power of the depth: 3 boxes a level and 2 levels give 9 innermost boxes and 12 in all. A
    // depth of 0 leaves the one paragraph with no box.
    for (int level = 0; level < depth; ++level) {
        QByteArray paragraphs;
        for (int i = 0; i < perBox; ++i)
            paragraphs += "<w:p>" +
                          drawingOf(boxShape(content),
                                    "http://schemas.microsoft.com/office/word/2010/wordprocessingShape") +
                          "</w:p>";
        content = paragraphs;
    }
    return docxOfDrawings(content + "<w:p>" + runOf("Texto que sigue") + "</w:p>");
}

// Data chunks that follow one another are read as one stream in PNG, so the empty ones change the
// file's length and chunk count but not the picture.
QByteArray pngAfterEmptyDataChunks(int emptyChunks) {
    QByteArray whole;
    {
        QImage image(4, 4, QImage::Format_Grayscale8);
        image.fill(QColor(90, 90, 90));
        QBuffer buffer(&whole);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // The chunks of nothing go in front of its data: no length, the type, and the checksum of the
    // type alone.
    const qsizetype data = whole.indexOf("IDAT") - 4;
    const QByteArray empty("\0\0\0\0IDAT\x35\xaf\x06\x1e", 12);
    QByteArray png = whole.left(data);
    // The count is widened before the product, so a large number of chunks does not overflow an
    // int.
    png.reserve(whole.size() + qsizetype(emptyChunks) * empty.size());
    for (int i = 0; i < emptyChunks; ++i)
        png += empty;
    return png + whole.mid(data);
}

// Three parts have to agree: the drawing's r:embed names rId5, the relationships part maps rId5 to
// media/image1.png, and the picture is stored under word/ at that path. The pic prefix is declared
// on its own element because kDrawingNamespaces does not have it.
QByteArray docxOfPng(const QByteArray& png) {
    const QByteArray body =
        "<w:p>" +
        drawingOf(
            "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
            "<pic:cNvPr id=\"0\" name=\"sello.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
            "r:embed=\"rId5\"/></pic:blipFill><pic:spPr/></pic:pic>",
            "http://schemas.openxmlformats.org/drawingml/2006/picture") +
        "</w:p>";
    return writeZip(
        {{QStringLiteral("word/document.xml"),
          QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                     "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"") +
              kDrawingNamespaces + "><w:body>" + body + "</w:body></w:document>",
          true},
         {QStringLiteral("word/_rels/document.xml.rels"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId5\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
          "Target=\"media/image1.png\"/></Relationships>",
          true},
         {QStringLiteral("word/media/image1.png"), png, true}});
}

// A table whose rows repeat full inline styles, with `shape` choosing where the name causa-n goes:
// the row's id, an empty anchor in the first cell, or the name of the link. Everything else
// follows from the row number, so equal arguments give equal pages.
QByteArray courtListing(int rows, CourtRows shape) {
    // Accented letters are written as UTF-8 bytes. A \x escape takes in every hex digit after it,
    // so text that goes on with a letter from a to f would need the literal split there.
    static const char* const kStates[] = {"En tr\xc3\xa1mite", "A despacho", "Paralizado", "Archivado"};
    static const char* const kParties[] = {"P\xc3\x89REZ, JUAN", "G\xc3\x93MEZ, ANA",
                                           "FERN\xc3\x81NDEZ, LUIS", "BANCO DEL SUR S.A.",
                                           "MART\xc3\x8dNEZ, ROSA"};
    const QByteArray cell =
        "<td style=\"border:1px solid #999999;padding:2px 4px;font-family:Arial,Helvetica,sans-serif;"
        "font-size:9pt;color:#222222;vertical-align:top\">";
    QByteArray page =
        "<html><head><meta charset=\"utf-8\"><title>Listado de causas</title></head>\n"
        "<body style=\"font-family:Arial,Helvetica,sans-serif\">\n"
        "<h2 style=\"font-size:13pt;color:#1f3864\">Juzgado Nacional en lo Civil N\xc2\xb0 12 - Listado de "
        "causas</h2>\n"
        "<table style=\"border-collapse:collapse;width:100%\" cellspacing=\"0\" cellpadding=\"2\">\n"
        "<tr style=\"background-color:#d9e2f3\"><th style=\"border:1px solid "
        "#999999;font-size:9pt\">Expediente</th>"
        "<th style=\"border:1px solid #999999;font-size:9pt\">Car\xc3\xa1tula</th>"
        "<th style=\"border:1px solid #999999;font-size:9pt\">Estado</th>"
        "<th style=\"border:1px solid #999999;font-size:9pt\">\xc3\x9altimo movimiento</th>"
        "<th style=\"border:1px solid #999999;font-size:9pt\">Ver</th></tr>\n";
    page.reserve(rows * 900);
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        page += shape == CourtRows::Ids ? "<tr id=\"causa-" + n + "\"" : QByteArray("<tr");
        page += r % 2 ? " style=\"background-color:#ffffff\">" : " style=\"background-color:#f2f2f2\">";
        page += cell;
        if (shape == CourtRows::Anchors) page += "<a name=\"causa-" + n + "\"></a>";
        page += QByteArray::number(10000 + r * 7) + "/" + QByteArray::number(2018 + r % 7) + "</td>";
        // The second party is two places on in a list of five, so it is never the same as the
        // first.
        page += cell + kParties[r % 5] + " c/ " + kParties[(r + 2) % 5] +
                " s/ DA\xc3\x91OS Y PERJUICIOS (ACC. TR\xc3\x81NSITO C/ LES. O MUERTE)</td>";
        page += cell + kStates[r % 4] + "</td>";
        // Days stop at 28, so each one exists in any month. Row 1 gives 2/2/2026.
        page += cell + QByteArray::number(1 + r % 28) + "/" + QByteArray::number(1 + r % 12) + "/2026</td>";
        page += cell + "<a ";
        // The title's own text holds "name=" ahead of the real attribute, so only a reader that
        // respects the quotes finds the right name.
        if (shape == CourtRows::NameInTitle)
            page += "title=\"Abre la causa por su name=\" name=\"causa-" + n + "\" ";
        page += "href=\"causa.php?id=" + n + "\">Ver</a></td></tr>\n";
    }
    return page + "</table>\n<p style=\"font-size:8pt\">Fin del listado.</p></body></html>\n";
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

// Names describe the documents at scale 1 and do not change with it. One name may stand for
// several formats, so it takes name and format together to tell entries apart. Numbers of lists,
// the nesting depth and the 63 header cells are fixed, while repeated content scales. The list is
// built whole in memory before it is returned.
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

// Takes `scale` as costlyDocuments does, and shares the preformatted entry with it, under the same
// name and format.
QList<CostlyDoc> slowDocuments(double scale) {
    const auto n = [scale](int count) { return scaled(scale, count); };
    QList<QByteArray> scans;
    // A different seed for each page keeps the pictures distinct, so none can stand in for
    // another. They are grey and noisy, and noise makes for large JPEGs.
    for (int i = 0; i < n(8); ++i)
        scans.append(scannedPage(i, false, true));
    return {
        {QStringLiteral("twenty-thousand-words-bold-and-italic-by-turns"), WpFormatRtf,
         rtfBoldAndItalicWords(n(20000))},
        {QStringLiteral("thirty-thousand-one-letter-runs"), WpFormatRtf, rtfOneLetterRuns(n(30000))},
        {QStringLiteral("twenty-thousand-fonts-used-once"), WpFormatRtf, rtfFontsUsedOnce(n(20000))},
        {QStringLiteral("twenty-thousand-spans-of-their-own-font"), WpFormatHtml,
         htmlSpansOfTheirOwnFont(n(20000))},
        {QStringLiteral("thirty-thousand-class-rules-over-three-thousand-paragraphs"), WpFormatHtml,
         htmlClassRules(n(30000), n(3000))},
        {QStringLiteral("eight-noisy-scanned-pages"), WpFormatDocx, docxOfScans(scans)},
        {QStringLiteral("twenty-thousand-positioned-frames"), WpFormatRtf, rtfPositionedFrames(n(20000))},
        {QStringLiteral("lines-of-a-preformatted-paragraph"), WpFormatHtml,
         html("<pre>" + repeated("a\n", n(99000)) + "</pre>")},
        {QStringLiteral("ten-thousand-bookmarks-in-one-paragraph"), WpFormatHtml,
         html("<p>" + numberedRuns("<a name=\"m%1\">Autos</a> caratulados ", n(10000)) + "</p>")},
        {QStringLiteral("ten-thousand-bookmarks-in-one-paragraph"), WpFormatRtf,
         rtf(numberedRuns("{\\*\\bkmkstart m%1}Autos{\\*\\bkmkend m%1} caratulados ", n(10000)) + "\\par")},
        {QStringLiteral("ten-thousand-links-in-one-paragraph"), WpFormatHtml,
         html("<p>" + numberedRuns("<a href=\"#m%1\">Autos</a> caratulados ", n(10000)) + "</p>")},
    };
}

} // namespace wptest
