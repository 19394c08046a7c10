#pragma once
// What laying a document out and drawing its pages costs Qt, measured from the document: before it
// has a layout, so that a document too costly is refused before the user waits, and once laid
// out, before its pages are printed or exported. Qt's layout is linear in most of what a document
// holds, but not in all of it:
//  - a paragraph inside n tables is laid out 2^n times (each cell is measured before it is
//    placed), and a table cell costs more than the paragraph in it;
//  - a run of text with no place to break a line is searched for one again at every line it fills,
//    which in a narrow cell is every letter: the square of its length;
//  - each tab of a paragraph with tab stops of its own is placed by going over the tabs before it;
//  - each change of format, and of script (Latin and Hebrew letters taking turns), starts an item
//    of its own;
//  - a document taller than Qt's layout coordinates reach (some 30,000 letter pages) is never
//    finished, and each page is laid out and drawn;
//  - a page is drawn by going over every line of each paragraph that reaches it, and every piece
//    of each table cell that reaches it.
// (Lists, whose items Qt takes in by going over the items before them, cost while they are read
// and are counted by the readers' budget.)
//
// Costs are in units of one short paragraph laid out once.

#include "wordproc/WpDocumentParts.h"

#include <QtGlobal>

#include <limits>

class QTextDocument;

namespace wordproc {

[[nodiscard]] inline qint64 saturatingAdd(qint64 a, qint64 b) {
    return b > 0 && a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

[[nodiscard]] inline qint64 saturatingMul(qint64 a, qint64 b) {
    if (a <= 0 || b <= 0) return 0;
    return a > std::numeric_limits<qint64>::max() / b ? std::numeric_limits<qint64>::max() : a * b;
}

// The cost of laying out a document as read, by what it comes from.
struct WpLayoutCost {
    qint64 paragraphs = 0; // paragraphs, once more for every 32 characters, doubled by each table around
    qint64 cells = 0;      // table cells, doubled likewise
    qint64 nesting = 0;    // of the two above, what the tables around them add
    qint64 runs = 0;       // the square of every run of text without a place to break a line
    qint64 marks = 0;      // of that, what the marks of bookmarks glue into runs (see WpFields.h)
    qint64 tabs = 0;       // the square of the tabs of each paragraph that has tab stops
    qint64 items = 0;      // changes of format and of script
    // Drawing the table cells once laid out, known before: a bordered cell costs as much to draw
    // as to lay out, or more.
    qint64 drawing = 0;
    [[nodiscard]] qint64 total() const;
    // Adds another's costs, each by its cause.
    WpLayoutCost& operator+=(const WpLayoutCost& other);
};

// The depth of the deepest table of the document (0: none; 1: a table in the body).
[[nodiscard]] int tableDepthOf(const QTextDocument* doc);

// `atDepth`: the table depth of the place the document goes to (0: opened as a document).
[[nodiscard]] WpLayoutCost layoutCostOf(const QTextDocument* doc, int atDepth = 0);

// The pages the document will take on `page`, estimated before it has a layout, on the high side:
// every forced page break is a page, a table row is as tall as its tallest cell, and a cell too
// narrow for its words holds a word to a line.
[[nodiscard]] qint64 estimatedPages(const QTextDocument* doc, const WpPageSetup& page);

// The work of drawing every page of a laid-out document, with its headers and footers (its table
// cells among it, as WpLayoutCost::drawing counts them before layout).
[[nodiscard]] qint64 paintWorkOf(const WpDocumentRefs& doc);

} // namespace wordproc
