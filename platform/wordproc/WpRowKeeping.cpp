#include "wordproc/WpRowKeeping.h"

#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpLayoutSteps.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace wordproc {

namespace {

// Room in the layout: of the table (by its place among the document's tables), under row `row`
// (-1: above the table).
struct Room {
    int table = 0;
    int row = -1;
    double px = 0;
};

// Most rows brought to a new page in one document: each lays the rest of its table out again.
constexpr int kMaxRooms = 200;
// Most rows of the tables that have kept rows: working their rooms out lays such a table out once
// for each row brought to a new page, a second for 1,000 rows of 84 pages; beyond it, rows break
// where the page ends, as Qt lays them out.
constexpr int kMaxKeptTableRows = 1000;
// The revision of a document whose rooms are up to date, and the page they are for.
constexpr char kKeptAt[] = "wpRowsKeptAt";

std::vector<QTextTable*> tablesOf(const QTextDocument* doc) {
    std::vector<QTextTable*> tables;
    for (QTextFrame* frame : doc->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame)) tables.push_back(table);
    return tables;
}

double cellBottomPadding(const QTextTable* table, const QTextTableCellFormat& f) {
    return f.hasProperty(QTextFormat::TableCellBottomPadding) ? f.bottomPadding()
                                                              : table->format().cellPadding();
}

// The cells that end in row `row`, each once.
std::vector<QTextTableCell> cellsEndingIn(const QTextTable* table, int row) {
    std::vector<QTextTableCell> cells;
    for (int c = 0; c < table->columns();) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (!cell.isValid()) break;
        if (cell.row() + cell.rowSpan() - 1 == row) cells.push_back(cell);
        c = cell.column() + std::max(1, cell.columnSpan());
    }
    return cells;
}

void addRoom(QTextTable* table, int row, double px) {
    if (row < 0) {
        QTextTableFormat f = table->format();
        f.setTopMargin(std::max(0.0, f.topMargin() + px));
        const double room = f.doubleProperty(kKeptRowRoomProperty) + px;
        if (room > 0.01)
            f.setProperty(kKeptRowRoomProperty, room);
        else
            f.clearProperty(kKeptRowRoomProperty);
        table->setFormat(f);
        return;
    }
    for (QTextTableCell cell : cellsEndingIn(table, row)) {
        QTextTableCellFormat f = cell.format().toTableCellFormat();
        f.setBottomPadding(std::max(0.0, cellBottomPadding(table, f) + px));
        const double room = f.doubleProperty(kKeptRowRoomProperty) + px;
        if (room > 0.01)
            f.setProperty(kKeptRowRoomProperty, room);
        else
            f.clearProperty(kKeptRowRoomProperty);
        cell.setFormat(f);
    }
}

std::vector<Room> roomsOf(const QTextDocument* doc) {
    std::vector<Room> rooms;
    const std::vector<QTextTable*> tables = tablesOf(doc);
    for (int t = 0; t < int(tables.size()); ++t) {
        const QTextTable* table = tables[size_t(t)];
        if (const double px = table->format().doubleProperty(kKeptRowRoomProperty); px > 0)
            rooms.push_back({t, -1, px});
        for (int r = 0; r < table->rows(); ++r)
            for (const QTextTableCell& cell : cellsEndingIn(table, r))
                if (const double px = cell.format().doubleProperty(kKeptRowRoomProperty); px > 0) {
                    rooms.push_back({t, r, px});
                    break;
                }
    }
    return rooms;
}

void removeRooms(QTextDocument* doc, const std::vector<Room>& rooms) {
    const std::vector<QTextTable*> tables = tablesOf(doc);
    for (const Room& room : rooms)
        if (room.table < int(tables.size())) addRoom(tables[size_t(room.table)], room.row, -room.px);
}

// The rows of the tables that have kept rows.
int keptTableRows(const std::vector<QTextTable*>& tables) {
    int rows = 0;
    for (const QTextTable* table : tables)
        for (int r = 0; r < table->rows(); ++r)
            if (rowKept(table, r)) {
                rows += table->rows();
                break;
            }
    return rows;
}

// A row as laid out: the top of its first lines, the bottom of its last ones, and the height it
// takes whole (its tallest cell's lines, with their paragraphs' spacing and the cell's padding).
struct RowLines {
    double top = 1e300;
    double bottom = -1e300;
    double height = 0;
    bool merged = false; // a cell from a row above reaches into it
};

RowLines rowLines(const QTextTable* table, int row) {
    RowLines out;
    const QAbstractTextDocumentLayout* layout = table->document()->documentLayout();
    const QTextTableFormat tf = table->format();
    for (int c = 0; c < table->columns();) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (!cell.isValid()) break;
        c = cell.column() + std::max(1, cell.columnSpan());
        if (cell.row() < row) out.merged = true;
        if (cell.row() != row) continue;
        const QTextTableCellFormat cf = cell.format().toTableCellFormat();
        double height =
            (cf.hasProperty(QTextFormat::TableCellTopPadding) ? cf.topPadding() : tf.cellPadding()) +
            cellBottomPadding(table, cf) - cf.doubleProperty(kKeptRowRoomProperty);
        const QTextBlock last = cell.lastCursorPosition().block();
        for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid(); b = b.next()) {
            const QTextLayout* tl = b.layout();
            const QRectF rect = layout->blockBoundingRect(b);
            if (tl)
                for (int i = 0; i < tl->lineCount(); ++i) {
                    const QTextLine line = tl->lineAt(i);
                    out.top = std::min(out.top, rect.top() + line.y());
                    out.bottom = std::max(out.bottom, rect.top() + line.y() + line.height());
                    height += line.height();
                }
            height += b.blockFormat().topMargin() + b.blockFormat().bottomMargin();
            if (b == last) break;
        }
        out.height = std::max(out.height, height);
    }
    return out;
}

// The rooms the document's kept rows need, worked out on `doc` (a copy without rooms), which
// takes them.
std::vector<Room> neededRooms(QTextDocument* doc) {
    std::vector<Room> rooms;
    const double page = doc->pageSize().height();
    if (page <= 0) return rooms;
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    const double bottomMargin = root.bottomMargin();
    const double text = page - root.topMargin() - bottomMargin;
    const std::vector<QTextTable*> tables = tablesOf(doc);
    for (int t = 0; t < int(tables.size()); ++t) {
        QTextTable* table = tables[size_t(t)];
        for (int r = 0; r < table->rows(); ++r) {
            if (!rowKept(table, r)) continue;
            const RowLines lines = rowLines(table, r);
            if (lines.merged || lines.top > lines.bottom || lines.height > text - 1) continue;
            const int first = int(std::floor(lines.top / page));
            const int last = int(std::floor((lines.bottom - 0.5) / page));
            if (first == last) continue;
            // Its first lines to below the foot of their page: Qt takes the row to the next one.
            const double px = std::ceil((first + 1) * page - bottomMargin - lines.top) + 1;
            if (px <= 0) continue;
            addRoom(table, r - 1, px);
            rooms.push_back({t, r - 1, px});
            if (int(rooms.size()) >= kMaxRooms) return rooms;
        }
    }
    return rooms;
}

// The paragraph before a table, whose text the table follows.
QTextBlock blockBefore(const QTextTable* table) {
    QTextBlock b = table->document()->findBlock(table->firstPosition() - 1);
    if (b.isValid() && b.position() >= table->firstPosition() - 1) b = b.previous();
    return b;
}

// Whether the document as laid out keeps its kept rows whole and each of its rooms is still
// needed: no kept row that fits on a page breaks, and a row with room above it would not fit at
// the foot of the page the row above it ends on. Checked on the layout the document has, it
// spares working the rooms out again after an edit that moved no row across a page.
bool settled(const QTextDocument* doc, const std::vector<Room>& rooms) {
    const double page = doc->pageSize().height();
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    const double text = page - root.topMargin() - root.bottomMargin();
    const std::vector<QTextTable*> tables = tablesOf(doc);
    for (int t = 0; t < int(tables.size()); ++t) {
        const QTextTable* table = tables[size_t(t)];
        // The space between the last lines of a row and the first of the next on the same page.
        std::optional<double> gap;
        std::optional<RowLines> previous;
        for (int r = 0; r < table->rows(); ++r) {
            const RowLines lines = rowLines(table, r);
            const bool roomed = std::any_of(rooms.begin(), rooms.end(), [&](const Room& room) {
                return room.table == t && room.row == r - 1;
            });
            const bool kept = rowKept(table, r) && !lines.merged && lines.top <= lines.bottom;
            if (kept && lines.height <= text - 1 &&
                std::floor(lines.top / page) != std::floor((lines.bottom - 0.5) / page))
                return false;
            if (roomed && r == 0) {
                // Room above the table: the row would not fit under the text before the table.
                const QTextBlock before = blockBefore(table);
                if (!before.isValid() || !kept) return false;
                const double above = doc->documentLayout()->blockBoundingRect(before).bottom();
                const double foot = (std::floor((above - 0.5) / page) + 1) * page - root.bottomMargin();
                const double margin =
                    table->format().topMargin() - table->format().doubleProperty(kKeptRowRoomProperty);
                if (above + margin + lines.height <= foot) return false;
            } else if (roomed) {
                if (!previous || !gap || !kept) return false;
                const double foot =
                    (std::floor((previous->bottom - 0.5) / page) + 1) * page - root.bottomMargin();
                // Whole, with the padding under its last lines, as the layout fits a line.
                const double extent = lines.bottom - lines.top;
                if (previous->bottom + *gap + extent + (lines.height - extent) / 2 <= foot) return false;
            } else if (previous && !gap &&
                       std::floor(previous->bottom / page) == std::floor(lines.top / page)) {
                gap = lines.top - previous->bottom;
            }
            previous = lines;
        }
    }
    return true;
}

// What the rooms of a document depend on besides its kept rows: its text (its revision, which
// documents without an undo history keep too) and its page.
QVariant layoutKey(const QTextDocument* doc) {
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    return QVariantList{doc->revision(),     doc->pageSize(),   root.topMargin(),
                        root.bottomMargin(), root.leftMargin(), root.rightMargin()};
}

bool sameRooms(const std::vector<Room>& a, const std::vector<Room>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].table != b[i].table || a[i].row != b[i].row || std::abs(a[i].px - b[i].px) > 0.5)
            return false;
    return true;
}

} // namespace

bool keepRowsWhole(QTextDocument* doc) {
    if (!doc || doc->pageSize().height() <= 0) return false;
    const std::vector<QTextTable*> tables = tablesOf(doc);
    if (tables.empty()) return false;
    const QVariant keptAt = layoutKey(doc);
    if (doc->property(kKeptAt) == keptAt) return false;
    // Room is only ever added under or above rows that may not break.
    const int rows = keptTableRows(tables);
    if (rows == 0) {
        doc->setProperty(kKeptAt, keptAt);
        return false;
    }
    const std::vector<Room> had = roomsOf(doc);
    if (had.empty() && rows > kMaxKeptTableRows) {
        doc->setProperty(kKeptAt, keptAt);
        return false;
    }
    if (rows <= kMaxKeptTableRows && settled(doc, had)) {
        doc->setProperty(kKeptAt, keptAt);
        return false;
    }
    // Worked out on a copy laid out as the document is, without the rooms it has.
    std::unique_ptr<QTextDocument> copy(doc->clone());
    installPictureDrawing(copy.get());
    copy->setDefaultFont(doc->defaultFont());
    copy->setDefaultTextOption(doc->defaultTextOption());
    copy->setIndentWidth(doc->indentWidth());
    copy->setDocumentMargin(doc->documentMargin());
    copy->rootFrame()->setFrameFormat(doc->rootFrame()->frameFormat());
    copy->setPageSize(doc->pageSize());
    removeRooms(copy.get(), had);
    const std::vector<Room> needed =
        rows <= kMaxKeptTableRows ? neededRooms(copy.get()) : std::vector<Room>{};
    if (sameRooms(had, needed)) {
        doc->setProperty(kKeptAt, keptAt);
        return false;
    }
    // Worked out for the document as it is; made and taken back on it as it is then.
    const auto place = [doc](const std::vector<Room>& off, const std::vector<Room>& on) {
        removeRooms(doc, off);
        const std::vector<QTextTable*> now = tablesOf(doc);
        for (const Room& room : on)
            if (room.table < int(now.size())) addRoom(now[size_t(room.table)], room.row, room.px);
    };
    if (!changeLayout(
            doc, [place, had, needed] { place(had, needed); }, [place, had, needed] { place(needed, had); }))
        return false;
    doc->setProperty(kKeptAt, layoutKey(doc));
    return true;
}

} // namespace wordproc

namespace wordproc {

namespace {

// The top of a row's first lines (the first paragraph of its first cell that begins in it).
double rowTop(const QTextTable* table, int row) {
    const QAbstractTextDocumentLayout* layout = table->document()->documentLayout();
    double top = 1e300;
    for (int c = 0; c < table->columns();) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (!cell.isValid()) break;
        if (cell.row() == row)
            top = std::min(top, layout->blockBoundingRect(cell.firstCursorPosition().block()).top());
        c = cell.column() + std::max(1, cell.columnSpan());
    }
    return top;
}

// A row whose box the layout runs down to a page's foot: where its box should end, and the line
// that closes it under each of its cells.
struct RowEnd {
    QRectF below; // what is left undrawn
    struct Line {
        QRectF rect;
        QBrush brush;
    };
    std::vector<Line> lines;
};

// Row `row` of the table, ended on page `page` when its text ends above that page's foot.
std::optional<RowEnd> rowEnd(const QTextTable* table, int row, int page, const QRectF& tableBox) {
    const QTextDocument* doc = table->document();
    const QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const double pageHeight = doc->pageSize().height();
    const QTextTableFormat tf = table->format();
    double bottom = -1e300;
    RowEnd end;
    for (const QTextTableCell& cell : cellsEndingIn(table, row)) {
        if (cell.row() != row || cell.rowSpan() != 1) return std::nullopt;
        const QTextTableCellFormat cf = cell.format().toTableCellFormat();
        const QRectF first = layout->blockBoundingRect(cell.firstCursorPosition().block());
        const QRectF last = layout->blockBoundingRect(cell.lastCursorPosition().block());
        const double padding = cellBottomPadding(table, cf) - cf.doubleProperty(kKeptRowRoomProperty);
        bottom = std::max(bottom, last.bottom() + padding);
        const double width =
            cf.hasProperty(QTextFormat::TableCellBottomBorder) ? cf.bottomBorder() : tf.border();
        const auto style = cf.hasProperty(QTextFormat::TableCellBottomBorderStyle) ? cf.bottomBorderStyle()
                                                                                   : tf.borderStyle();
        if (width <= 0 || style == QTextFrameFormat::BorderStyle_None) continue;
        const double left =
            first.left() -
            (cf.hasProperty(QTextFormat::TableCellLeftPadding) ? cf.leftPadding() : tf.cellPadding()) - width;
        const double right =
            first.right() +
            (cf.hasProperty(QTextFormat::TableCellRightPadding) ? cf.rightPadding() : tf.cellPadding()) +
            width;
        const QBrush brush = cf.hasProperty(QTextFormat::TableCellBottomBorderBrush) ? cf.bottomBorderBrush()
                                                                                     : tf.borderBrush();
        end.lines.push_back({QRectF(left, 0, right - left, std::max(1.0, width)), brush});
    }
    if (bottom < -1e299) return std::nullopt;
    const double foot = (page + 1) * pageHeight;
    // Its text on a page before, or a box that ends where the text does: nothing to end.
    if (bottom >= foot - doc->rootFrame()->frameFormat().bottomMargin() || bottom < page * pageHeight)
        return std::nullopt;
    for (RowEnd::Line& line : end.lines)
        line.rect.moveTop(bottom);
    const double cut = bottom + (end.lines.empty() ? 0.0 : end.lines.front().rect.height());
    // Word's tables stand a cell's margin left of the text: their lines lie outside the frame.
    double left = tableBox.left();
    double right = tableBox.right();
    for (const RowEnd::Line& line : end.lines) {
        left = std::min(left, line.rect.left());
        right = std::max(right, line.rect.right());
    }
    end.below = QRectF(left - 4, cut, right - left + 8, foot - cut);
    return end;
}

// The rows of the document's tables inside `clip` that the next row leaves at a page's foot.
std::vector<RowEnd> endingRows(const QTextDocument* doc, const QRectF& clip) {
    std::vector<RowEnd> ends;
    const double pageHeight = doc->pageSize().height();
    if (pageHeight <= 0) return ends;
    const QAbstractTextDocumentLayout* layout = doc->documentLayout();
    for (QTextTable* table : tablesOf(doc)) {
        const QRectF box = layout->frameBoundingRect(table);
        if (!box.intersects(clip) || table->rows() < 2) continue;
        const int firstPage = std::max(0, int(std::floor(std::max(box.top(), clip.top()) / pageHeight)));
        const int lastPage = int(std::floor(std::min(box.bottom(), clip.bottom()) / pageHeight));
        for (int page = firstPage; page <= lastPage; ++page) {
            // The first row that starts on a later page, found by halving.
            const double next = (page + 1) * pageHeight;
            int low = 1;
            int high = table->rows();
            while (low < high) {
                const int mid = (low + high) / 2;
                if (rowTop(table, mid) >= next)
                    high = mid;
                else
                    low = mid + 1;
            }
            if (low >= table->rows() || rowTop(table, low - 1) >= next) continue;
            if (std::optional<RowEnd> end = rowEnd(table, low - 1, page, box);
                end && end->below.intersects(clip))
                ends.push_back(std::move(*end));
        }
    }
    return ends;
}

} // namespace

void drawEndingRows(QPainter* p, const QTextDocument* doc, const QRectF& clip,
                    const std::function<void()>& draw) {
    const std::vector<RowEnd> ends = endingRows(doc, clip);
    if (ends.empty()) {
        draw();
        return;
    }
    QPainterPath shown;
    shown.addRect(clip);
    for (const RowEnd& end : ends) {
        QPainterPath below;
        below.addRect(end.below);
        shown = shown.subtracted(below);
    }
    p->save();
    p->setClipPath(shown, Qt::IntersectClip);
    draw();
    p->restore();
    for (const RowEnd& end : ends)
        for (const RowEnd::Line& line : end.lines)
            p->fillRect(line.rect, line.brush.style() == Qt::NoBrush ? QBrush(Qt::black) : line.brush);
}

} // namespace wordproc
