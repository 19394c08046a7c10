#include "wordproc/WpRowKeeping.h"

#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpImages.h"

#include <QAbstractTextDocumentLayout>
#include <QScopedValueRollback>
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

int changing = 0;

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
            if (roomed) {
                if (!previous || !gap || !kept) return false;
                const double foot =
                    (std::floor((previous->bottom - 0.5) / page) + 1) * page - root.bottomMargin();
                if (previous->bottom + *gap + (lines.bottom - lines.top) <= foot) return false;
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

bool keepingRowsWhole() {
    return changing > 0;
}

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
    const QScopedValueRollback counting(changing, changing + 1);
    const bool wasModified = doc->isModified();
    const bool hadUndo = doc->isUndoAvailable();
    QTextCursor edit(doc);
    // Joined to the edit that made them needed, so that its undo takes them away with it.
    if (hadUndo)
        edit.joinPreviousEditBlock();
    else
        edit.beginEditBlock();
    removeRooms(doc, had);
    const std::vector<QTextTable*> now = tablesOf(doc);
    for (const Room& room : needed)
        if (room.table < int(now.size())) addRoom(now[size_t(room.table)], room.row, room.px);
    edit.endEditBlock();
    if (!hadUndo && doc->isUndoAvailable()) doc->clearUndoRedoStacks(QTextDocument::UndoStack);
    doc->setModified(wasModified);
    doc->setProperty(kKeptAt, layoutKey(doc));
    return true;
}

} // namespace wordproc
