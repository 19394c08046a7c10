#pragma once
// The laid-out lines of one page of a document's layout, found from the layout's own order: the
// caret's page, line and column in the status bar, a click below a page's last line and the
// editor's "go to line" read them on every caret move, so they cost what the page holds, not what
// the document holds.

#include <vector>

class QTextDocument;

namespace wordproc {

struct WpPageLine {
    int position; // document position of the line's start
    int length;
    double top; // layout pixels from the top of the document
    double height;
    double ascent;
};

// The laid-out lines whose top lies on `page` (from 1), in document order. Lines pushed to the next
// page lie below their block's own rectangle, so each line is placed by itself.
[[nodiscard]] std::vector<WpPageLine> linesOnPage(const QTextDocument* doc, int page);
// The same lines found by walking every block of the document, as a document whose frames stand
// beside the text is read; what the layout's order finds must be these.
[[nodiscard]] std::vector<WpPageLine> linesOnPageWalkingEveryBlock(const QTextDocument* doc, int page);
// The blocks the searches above have looked at since the program started: what they cost, counted
// in the document's own steps (for the tests that hold the status bar to a page's work).
[[nodiscard]] long long blocksLookedAtForPageLines();

} // namespace wordproc
