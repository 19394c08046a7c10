#pragma once
// Table rows that may not break across pages (kRowKeptProperty, WpDocumentRules.h) kept whole on
// one page where they fit.
//
// Qt's layout moves a row to the next page when the first line of one of its cells does not fit
// at the foot of a page, and breaks it line by line otherwise. A kept row that would break is
// brought to that point by room added under the row before it (the bottom padding of that row's
// cells) or, for a table's first row, above the table (its top margin): Qt then starts the row on
// the next page. The room is layout, not formatting: kKeptRowRoomProperty on the cell or table
// says how much of its padding or margin it is, it is worked out again whenever the pages are,
// and it is a layout change (WpLayoutSteps.h), neither an edit of its own nor a change of the
// document.

#include <QRectF>
#include <QTextFormat>

#include <functional>

class QPainter;
class QTextDocument;

namespace wordproc {

// Double, layout pixels: of a cell's bottom padding or of a table's top margin, the room added.
inline constexpr int kKeptRowRoomProperty = QTextFormat::UserProperty + 94;

// Brings the room of the kept rows of the document's tables up to date with its layout. True when
// it changed any.
bool keepRowsWhole(QTextDocument* doc);

// Draws the laid-out document `doc` inside `clip` (its layout pixels) through `draw`, which
// paints it with Qt's layout: the layout draws a row that the next row leaves at a page's foot
// (room under it, or a first line that did not fit) down to the foot, its box open there; word
// processors end it under its text. So what lies below such a row's text is left out of the
// drawing and a line closes its box.
void drawEndingRows(QPainter* painter, const QTextDocument* doc, const QRectF& clip,
                    const std::function<void()>& draw);

} // namespace wordproc
