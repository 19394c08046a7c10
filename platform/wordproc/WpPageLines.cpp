#include "wordproc/WpPageLines.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <atomic>

namespace wordproc {

namespace {

// The blocks every search for a page's lines looked at, since the program started.
std::atomic<long long> g_blocksLookedAt{0};

// A page's lines are found in the pieces of the flow that stand one under another in the
// document's order: a paragraph of the body, a frame of the body, or a row of a table of the body
// (the cells of a row stand side by side, and the rows of a table one under another). Where a
// piece starts can be read from the layout for any block, so the page's first piece is found by
// halving the document, and the walk ends at the first piece that starts below the page.

QTextFrame* outermostFrameAt(const QTextDocument* doc, int position) {
    QTextFrame* root = doc->rootFrame();
    QTextFrame* f = doc->frameAt(position);
    while (f && f != root && f->parentFrame() != root)
        f = f->parentFrame();
    return f == root ? nullptr : f;
}

// Where a block's first line stands, or its rectangle's top when it has no lines.
double firstLineTop(const QTextDocument* doc, const QTextBlock& b) {
    double top = doc->documentLayout()->blockBoundingRect(b).top();
    if (const QTextLayout* tl = b.layout(); tl && tl->lineCount() > 0) top += tl->lineAt(0).y();
    return top;
}

double cellTop(const QTextDocument* doc, const QTextTableCell& cell) {
    return firstLineTop(doc, doc->findBlock(cell.firstPosition()));
}

// The row a block stands in, in the outermost table that holds it; -1 outside tables.
int rowAt(QTextTable* table, int position) {
    const QTextTableCell cell = table ? table->cellAt(position) : QTextTableCell();
    return cell.isValid() ? cell.row() : -1;
}

// No line of a piece stands above this, nor of any piece after it: it rises with the blocks'
// numbers. A row's is its first column's first line (a cell that spans rows from above counts
// from its own row).
double pieceTop(const QTextDocument* doc, const QTextBlock& b) {
    QTextFrame* outer = outermostFrameAt(doc, b.position());
    if (!outer) return firstLineTop(doc, b);
    auto* table = qobject_cast<QTextTable*>(outer);
    const int row = rowAt(table, b.position());
    const QTextTableCell first = row < 0 ? QTextTableCell() : table->cellAt(row, 0);
    if (!first.isValid()) return doc->documentLayout()->frameBoundingRect(outer).top();
    return cellTop(doc, first);
}

// The first block of the piece that holds `b`, with the cells of rows above that reach into its
// row.
QTextBlock pieceStart(const QTextDocument* doc, const QTextBlock& b) {
    QTextFrame* outer = outermostFrameAt(doc, b.position());
    if (!outer) return b;
    auto* table = qobject_cast<QTextTable*>(outer);
    const int row = rowAt(table, b.position());
    if (row < 0) return doc->findBlock(outer->firstPosition());
    int first = row;
    for (int c = 0; c < table->columns(); ++c)
        if (const QTextTableCell cell = table->cellAt(row, c); cell.isValid())
            first = std::min(first, cell.row());
    const QTextTableCell start = table->cellAt(first, 0);
    return start.isValid() ? doc->findBlock(start.firstPosition()) : doc->findBlock(outer->firstPosition());
}

// Whether nothing from `b` on stands above `bottom`, given that b's own first line does not (false
// where it cannot tell yet).
bool restStandsBelow(const QTextDocument* doc, const QTextBlock& b, double bottom) {
    QTextFrame* outer = outermostFrameAt(doc, b.position());
    if (!outer) return true;
    auto* table = qobject_cast<QTextTable*>(outer);
    const int row = rowAt(table, b.position());
    if (row < 0) return false; // a frame: its end, at the next piece, tells
    // A row is judged once, at its first cell's first block: the cells that start in it may stand
    // higher than that block; those from rows above were walked.
    const QTextTableCell lead = table->cellAt(row, 0);
    if (!lead.isValid() || lead.row() != row || lead.firstPosition() != b.position()) return false;
    for (int c = 0; c < table->columns(); ++c)
        if (const QTextTableCell cell = table->cellAt(row, c);
            cell.isValid() && cell.row() == row && cellTop(doc, cell) < bottom)
            return false;
    return true;
}

// A frame of the body beside the text (floating) stands out of the document's order.
bool inOrder(const QTextDocument* doc) {
    const QList<QTextFrame*> frames = doc->rootFrame()->childFrames();
    return std::all_of(frames.begin(), frames.end(), [](const QTextFrame* f) {
        return f->frameFormat().position() == QTextFrameFormat::InFlow;
    });
}

// The first block whose lines may stand at or below `top`.
QTextBlock firstBlockFrom(const QTextDocument* doc, double top) {
    int lo = 0;
    int hi = doc->blockCount(); // the first block whose piece starts at or below `top`
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        ++g_blocksLookedAt;
        if (pieceTop(doc, doc->findBlockByNumber(mid)) < top)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The piece before it may reach down onto the page.
    return hi == 0 ? doc->begin() : pieceStart(doc, doc->findBlockByNumber(hi - 1));
}

// The lines of a page; `ordered`, from the page's first piece to the first piece below it, else
// from the document's first block to its last.
std::vector<WpPageLine> linesFrom(const QTextDocument* doc, int page, bool ordered) {
    std::vector<WpPageLine> out;
    const double h = doc->pageSize().height();
    if (h <= 0) return out;
    const double top = (page - 1) * h;
    const double bottom = page * h;
    auto* layout = doc->documentLayout();
    for (QTextBlock b = ordered ? firstBlockFrom(doc, top - 1) : doc->begin(); b.isValid(); b = b.next()) {
        ++g_blocksLookedAt;
        QTextLayout* tl = b.layout();
        if (!tl || tl->lineCount() == 0) continue;
        const double blockTop = layout->blockBoundingRect(b).top();
        const QTextLine lastLine = tl->lineAt(tl->lineCount() - 1);
        if (blockTop + tl->lineAt(0).y() >= bottom) {
            if (ordered && restStandsBelow(doc, b, bottom)) break;
            continue;
        }
        if (blockTop + lastLine.y() + lastLine.height() < top) continue;
        const QTextBlockFormat bf = b.blockFormat();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const double y = blockTop + line.y();
            if (y < top - 0.01 || y >= bottom - 0.01) continue;
            out.push_back(WpPageLine{b.position() + line.textStart(), line.textLength(), y,
                                     bf.lineHeight(line.height(), 1.0), line.ascent()});
        }
    }
    return out;
}

} // namespace

std::vector<WpPageLine> linesOnPage(const QTextDocument* doc, int page) {
    return linesFrom(doc, page, inOrder(doc));
}

std::vector<WpPageLine> linesOnPageWalkingEveryBlock(const QTextDocument* doc, int page) {
    return linesFrom(doc, page, false);
}

long long blocksLookedAtForPageLines() {
    return g_blocksLookedAt.load();
}

} // namespace wordproc
