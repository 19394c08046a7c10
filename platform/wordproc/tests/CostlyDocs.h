#pragma once
// Documents small enough to pass every count of the readers whose layout costs far more than their
// letters and paragraphs: words as long as a book, scripts changing at every letter, thousands of
// tabs against thousands of tab stops, a page or a section per line, lists by the hundred
// thousand items, lines by the tens of thousands in one paragraph, rows deep inside nested
// tables. Each is made at any size, in the formats a user opens.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

namespace wptest {

struct CostlyDoc {
    QString name; // what it is, as a file name (without extension)
    int format;   // a WpFormat
    QByteArray bytes;
};

// A DOCX package whose document body is `bodyXml` (paragraphs and tables in the w: namespace).
QByteArray docxOfBody(const QByteArray& bodyXml);

// The documents of the list at `scale` (1: the sizes that froze the editor, well over the time a
// user waits; smaller scales make smaller documents of the same shape).
QList<CostlyDoc> costlyDocuments(double scale = 1.0);

// Documents within every count of the readers that froze the editor all the same (a minute and
// more): paragraphs of tens of thousands of runs, of fonts used once each, of bookmarks or links
// by the ten thousand, pages of class rules against paragraphs, scanned pages, positioned frames
// by the ten thousand. Each opens, saves and
// exports, or is refused with its reason, in a few seconds. At `scale` as above.
QList<CostlyDoc> slowDocuments(double scale = 1.0);

// Pages scanned at 300 dpi, A4 (2480 x 3508 pixels), as JPEG: grey pages of typed lines and a
// signature, or colour ones; `noise` adds the grain of a scanner (and makes each page some
// hundreds of kilobytes more); without `typed`, a page of a signature and a stamp alone, a few
// kilobytes.
QByteArray scannedPage(int seed, bool colour, bool noise, bool typed = true);
// The same page's pixels (QImage::Format_Grayscale8 or, in colour, Format_RGB32).
QImage scannedPageImage(int seed, bool colour, bool noise, bool typed = true);
// A DOCX of one paragraph and the pages, each on a page of its own at the width of the text.
QByteArray docxOfScans(const QList<QByteArray>& pages);
// A DOCX of one paragraph and the pictures (JPEG or PNG), each on a page of its own at `shown`
// layout pixels.
QByteArray docxOfPictures(const QList<QByteArray>& pictures, QSizeF shown);

// A colour picture as a CMYK JPEG as prepress programs write it (an Adobe marker, the inks stored
// inverted), each 8 x 8 block of one colour: what the picture shows at that scale.
QByteArray cmykJpeg(const QImage& picture);
// The same JPEG with a comment that makes its bytes its own (a page scanned again), for a file
// of many pages made from a few.
QByteArray jpegNumbered(const QByteArray& jpeg, int number);

// A court's listing of case files saved as a web page, as court sites give them: a heading and one
// table of `rows` rows and five columns, every cell with its style written inline, each row's last
// cell a link to the case file's own page. How the rows name their places:
enum class CourtRows {
    Plain,       // no names: links to "causa.php?id=N" only
    Ids,         // each row an id of its own ("causa-N")
    Anchors,     // each row's first cell a link target of its own (<a name="causa-N">)
    NameInTitle, // each link a target of its own, after a title that says "name=" in its quotes
};
QByteArray courtListing(int rows, CourtRows shape);

// Shapes that cost the importer or the layout far more than their count: a page of `count` named
// links (<a href="ver.php" name="mN">, one a line, as a court's site lists its files), each a
// link and a target of its own.
QByteArray htmlNamedLinks(int count);
// A DOCX of one drawing holding `count` text boxes side by side in one group, as Word writes them
// (a group shape of box shapes, each with its paragraph); `floating`: the drawing anchored, the
// text flowing round it, rather than in the line.
QByteArray docxTextBoxesInOneDrawing(int count, bool floating = false);
// A DOCX of a text box holding `perBox` text boxes, each holding as many, `depth` deep: perBox^depth
// boxes of a line each at the bottom.
QByteArray docxNestedTextBoxes(int perBox, int depth);
// A PNG of a few grey pixels whose data comes after `emptyChunks` data chunks of nothing, as some
// programs pad a picture: some twelve bytes each, compressed to next to nothing in a DOCX.
QByteArray pngAfterEmptyDataChunks(int emptyChunks);
// A DOCX of one paragraph holding `png`, stored as Word stores its parts (compressed).
QByteArray docxOfPng(const QByteArray& png);

// The file extension a document of `format` is kept under.
QString costlyExtension(int format);

} // namespace wptest
