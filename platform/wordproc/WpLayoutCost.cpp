#include "wordproc/WpLayoutCost.h"

#include "wordproc/WpImages.h"
#include "wordproc/WpOpenWork.h"

#include "wordproc/WpFields.h"
#include "wordproc/WpPageRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <vector>

namespace wordproc {

namespace {

// What each thing costs, measured on this platform against a short paragraph laid out once (some
// five microseconds): a table cell three paragraphs, nine when its borders collapse into its
// neighbours' (as in tables of Word and RTF); a run of n letters without a break n * n / 1024 (a
// word of 40,000 letters in a narrow cell took seven seconds, one of a million half a minute on a
// page); the tabs of a paragraph with tab stops n * n / 32 (8,000 took eight seconds); a change of
// format one paragraph, of script half of one.
constexpr qint64 kCharactersPerUnit = 32;
constexpr qint64 kCellUnits = 3;
constexpr qint64 kCollapsedCellUnits = 9;
constexpr qint64 kRunSquaresPerUnit = 1024;
// A run without a place to break a line whose format changes inside it costs far more: each
// line it fills goes over its items again (a word of 30,000 letters each in a size of its own
// took eight seconds to lay out, the same word in one format a tenth of a second).
constexpr qint64 kRunChangesPerUnit = 512;
constexpr qint64 kTabSquaresPerUnit = 32;
constexpr qint64 kScriptChangesPerUnit = 2;
// Drawing, in the same units: a page (its start, and the compression of what is drawn on it in a
// PDF); the lines of a paragraph, gone over for every page the paragraph reaches; a table cell,
// more with borders, three and a half times that when they collapse; and each piece of a cell,
// drawn with its borders on every page the cell reaches.
constexpr qint64 kPageUnits = 60;
constexpr qint64 kLinePagesPerUnit = 64;
constexpr qint64 kCellDrawingUnits = 8;
constexpr qint64 kBorderedCellDrawingUnits = 14;
constexpr qint64 kCellPieceUnits = 8;
// Every paragraph and frame directly in a frame other than the body's own, for every page the frame
// reaches: Qt goes over them all to find those on the page (the body's it finds at once).
constexpr qint64 kFrameItemPagesPerUnit = 64;

// Drawing a cell of a table of this format.
qint64 cellDrawingUnits(const QTextTableFormat& tf) {
    const qint64 units =
        tf.border() > 0 || tf.borderCollapse() ? kBorderedCellDrawingUnits : kCellDrawingUnits;
    return tf.borderCollapse() ? units * 7 / 2 : units;
}

qint64 saturatingShift(qint64 units, int depth) {
    if (depth <= 0) return units;
    if (depth >= 62 || units > (std::numeric_limits<qint64>::max() >> depth))
        return std::numeric_limits<qint64>::max();
    return units << depth;
}

// Calls `block(block, depth)` for every paragraph of the document and `table(table, depth)` for
// every table, with the table depth of each; frames are walked with a list of their own, not
// recursion, so that any depth is measured before it is refused. An open the user cancelled
// stops the walk where it is (what it measured is thrown away with the open).
template <typename Block, typename Table>
void walkFrames(const QTextDocument* doc, int atDepth, Block&& block, Table&& table) {
    std::vector<std::pair<const QTextFrame*, int>> pending{{doc->rootFrame(), atDepth}};
    while (!pending.empty()) {
        const auto [frame, depth] = pending.back();
        pending.pop_back();
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (!openGoesOn()) return;
            if (const QTextFrame* child = it.currentFrame()) {
                const auto* t = qobject_cast<const QTextTable*>(child);
                if (t) table(t, depth + 1);
                pending.emplace_back(child, depth + (t ? 1 : 0));
            } else {
                block(it.currentBlock(), depth);
            }
        }
    }
}

// Changes from one script to another among the letters of a text (spaces, digits and punctuation
// belong to none).
qint64 scriptChanges(QStringView text) {
    qint64 changes = 0;
    QChar::Script last = QChar::Script_Unknown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const QChar::Script script = QChar::script(c);
        if (script <= QChar::Script_Common) continue;
        if (last != QChar::Script_Unknown && script != last) ++changes;
        last = script;
    }
    return changes;
}

// The sum of the squares of the runs of a text between the places where a line may break, by the
// same rules Qt's layout breaks lines with, in units; a run costs more for every change of format
// inside it (`changes`: where the formats of the text start, in order).
qint64 runCost(const QString& text, const std::vector<qsizetype>& changes) {
    qint64 squares = 0;
    qint64 mixed = 0;
    size_t change = 0;
    const auto run = [&](qsizetype from, qsizetype to) {
        const qint64 length = to - from;
        squares = saturatingAdd(squares, saturatingMul(length, length));
        while (change < changes.size() && changes[change] <= from)
            ++change;
        qint64 inside = 0;
        while (change < changes.size() && changes[change] < to)
            ++change, ++inside;
        mixed = saturatingAdd(mixed, saturatingMul(length, inside));
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype previous = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        run(previous, at);
        previous = at;
    }
    run(previous, text.size());
    return saturatingAdd(squares / kRunSquaresPerUnit, mixed / kRunChangesPerUnit);
}

// The size in pixels of the font of a format, or `fallback` when it gives none.
double fontPixels(const QTextCharFormat& f, double fallback) {
    if (f.hasProperty(QTextFormat::FontPixelSize))
        return std::max(1, f.intProperty(QTextFormat::FontPixelSize));
    if (f.hasProperty(QTextFormat::FontPointSize))
        return std::max(0.1, f.doubleProperty(QTextFormat::FontPointSize)) * 96.0 / 72.0;
    return fallback;
}

double defaultFontPixels(const QTextDocument* doc) {
    const QFont f = doc->defaultFont();
    if (f.pixelSize() > 0) return f.pixelSize();
    return f.pointSizeF() > 0 ? f.pointSizeF() * 96.0 / 72.0 : 16.0;
}

// The height a picture takes: its format's, else the picture's own.
double pictureHeight(const QTextDocument* doc, const QTextImageFormat& f) {
    if (f.height() > 0) return f.height();
    if (const WpHeldPicture held = heldPictureOf(f); !held.isNull()) return held.size().height();
    const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
    if (resource.canConvert<QImage>()) {
        const QImage image = resource.value<QImage>();
        if (!image.isNull()) return image.height();
    }
    if (resource.userType() == QMetaType::QByteArray) {
        QByteArray bytes = resource.toByteArray();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&buffer).size();
        if (size.isValid()) return size.height();
    }
    return 0;
}

bool breaksPage(int policy) {
    return policy & (QTextFormat::PageBreak_AlwaysBefore | QTextFormat::PageBreak_AlwaysAfter);
}

// Estimates heights before layout, on the high side.
class HeightEstimate {
public:
    HeightEstimate(const QTextDocument* doc, double pageText)
        : doc_(doc), defaultPx_(defaultFontPixels(doc)), pageText_(pageText) {}

    qint64 pageBreaks = 0;

    // The content between two frame positions (a frame's, or a table cell's) `width` pixels wide.
    double flow(QTextFrame::iterator it, int level, double width) {
        double h = 0;
        for (; !it.atEnd() && openGoesOn(); ++it) {
            if (const QTextFrame* child = it.currentFrame()) {
                const QTextFrameFormat ff = child->frameFormat();
                if (breaksPage(ff.pageBreakPolicy())) ++pageBreaks;
                // Readers refuse tables nested beyond a few levels before this is asked; a frame
                // deeper than any they keep is left out rather than followed.
                if (level >= 64) continue;
                const double box = 2 * (ff.border() + ff.padding()) + ff.topMargin() + ff.bottomMargin();
                if (const auto* table = qobject_cast<const QTextTable*>(child))
                    h += box + this->table(table, level + 1, width);
                else
                    h += box + (ff.height().type() == QTextLength::FixedLength
                                    ? ff.height().rawValue()
                                    : flow(child->begin(), level + 1, inner(width, ff)));
            } else {
                h += block(it.currentBlock(), width);
            }
        }
        return h;
    }

private:
    // What a piece of `h` pixels that is not split over pages (a line, a picture, a table row)
    // takes of them: a tall one leaves the rest of a page unused when it does not fit there.
    [[nodiscard]] double unsplit(double h) const {
        if (h <= pageText_ / 4) return h;
        if (h <= pageText_) return std::min(pageText_, h * 1.5);
        return std::ceil(h / pageText_) * pageText_;
    }

    static double inner(double width, const QTextFrameFormat& ff) {
        double w = width - ff.leftMargin() - ff.rightMargin() - 2 * (ff.border() + ff.padding());
        if (ff.width().type() == QTextLength::FixedLength) w = std::min(w, ff.width().rawValue());
        if (ff.width().type() == QTextLength::PercentageLength)
            w = std::min(w, width * ff.width().rawValue() / 100);
        return std::max(1.0, w);
    }

    double table(const QTextTable* t, int level, double width) {
        const QTextTableFormat tf = t->format();
        const int rows = t->rows();
        const int columns = std::max(1, t->columns());
        const double tableWidth = inner(width, tf);
        const QList<QTextLength> constraints = tf.columnWidthConstraints();
        std::vector<double> columnWidth(size_t(columns), tableWidth / columns);
        for (int c = 0; c < columns && c < constraints.size(); ++c) {
            const QTextLength& l = constraints[c];
            if (l.type() == QTextLength::FixedLength) columnWidth[size_t(c)] = l.rawValue();
            if (l.type() == QTextLength::PercentageLength)
                columnWidth[size_t(c)] = tableWidth * l.rawValue() / 100;
        }
        const double padding = tf.cellPadding();
        // Padding, spacing and borders, and a few pixels Qt puts round each row besides.
        const double perRow = 2 * padding + tf.cellSpacing() + 2 * tf.border() + 4;
        double h = 0;
        for (int r = 0; r < rows; ++r) {
            double tallest = 0;
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                if (!cell.isValid() || cell.row() != r || cell.column() != c) continue;
                double w = 0;
                for (int k = c; k < c + cell.columnSpan() && k < columns; ++k)
                    w += columnWidth[size_t(k)];
                const QTextTableCellFormat cf = cell.format().toTableCellFormat();
                w -= 2 * padding + cf.leftPadding() + cf.rightPadding();
                tallest = std::max(tallest, cf.topPadding() + cf.bottomPadding() +
                                                flow(cell.begin(), level, std::max(1.0, w)));
            }
            h += unsplit(tallest + perRow);
        }
        return h;
    }

    double block(const QTextBlock& b, double width) {
        const QTextBlockFormat bf = b.blockFormat();
        if (breaksPage(bf.pageBreakPolicy())) ++pageBreaks;
        double fontPx = fontPixels(b.charFormat(), defaultPx_);
        double extraWidth = 0; // letter and word spacing over the paragraph
        double pictures = 0;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat cf = frag.charFormat();
            const double px = fontPixels(cf, defaultPx_);
            fontPx = std::max(fontPx, px);
            if (cf.isImageFormat()) pictures += unsplit(pictureHeight(doc_, cf.toImageFormat()));
            if (cf.hasProperty(QTextFormat::FontLetterSpacing)) {
                const double spacing = cf.fontLetterSpacing();
                extraWidth += frag.length() * (cf.fontLetterSpacingType() == QFont::AbsoluteSpacing
                                                   ? std::max(0.0, spacing)
                                                   : px * std::max(0.0, spacing - 100) / 100);
            }
            if (cf.hasProperty(QTextFormat::FontWordSpacing) && cf.fontWordSpacing() > 0)
                extraWidth += cf.fontWordSpacing() * frag.text().count(QLatin1Char(' '));
        }
        const QString text = b.text();
        const qint64 characters = text.size();
        const qint64 separators = text.count(QChar::LineSeparator);
        const double available =
            std::max(1.0, width - bf.leftMargin() - bf.rightMargin() - bf.indent() * doc_->indentWidth() -
                              std::max(0.0, bf.textIndent()));
        // An average letter is narrower than 0.6 em; a word that does not fit where a line ends
        // leaves room unused, and no line holds less than a letter.
        const double filled = (characters * fontPx * 0.6 + extraWidth) / available;
        const double lines =
            separators + std::clamp<double>(std::ceil(filled), 1, std::max<qint64>(1, characters));
        double lineHeight = fontPx * 1.25;
        switch (bf.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            lineHeight *= std::max(1.0, bf.lineHeight()) / 100;
            break;
        case QTextBlockFormat::FixedHeight:
            lineHeight = bf.lineHeight();
            break;
        case QTextBlockFormat::MinimumHeight:
            lineHeight = std::max(lineHeight, bf.lineHeight());
            break;
        case QTextBlockFormat::LineDistanceHeight:
            lineHeight += std::max(0.0, bf.lineHeight());
            break;
        default:
            break;
        }
        return lines * unsplit(std::max(1.0, lineHeight)) + pictures + std::max(0.0, bf.topMargin()) +
               std::max(0.0, bf.bottomMargin());
    }

    const QTextDocument* doc_;
    double defaultPx_;
    double pageText_; // the height of the text of a page
};

// The pages a rectangle of the layout reaches.
qint64 pagesReached(const QRectF& r, double pageHeight) {
    if (pageHeight <= 0 || !r.isValid()) return 1;
    const double top = std::clamp(r.top(), 0.0, 1e12);
    const double bottom = std::clamp(r.bottom(), top, 1e12);
    return qint64(std::floor(bottom / pageHeight) - std::floor(top / pageHeight)) + 1;
}

// What drawing a laid-out document once takes, its pages apart: every paragraph's lines on every
// page the paragraph reaches, every table cell, and its pieces on every page the cell reaches.
qint64 drawingWork(const QTextDocument* doc, double pageHeight) {
    qint64 work = 0;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const auto linesOf = [](const QTextBlock& b) -> qint64 {
        return b.layout() ? b.layout()->lineCount() : 0;
    };
    walkFrames(
        doc, 0,
        [&](const QTextBlock& b, int depth) {
            // Paragraphs of table cells are counted with their cell.
            if (depth > 0) return;
            const qint64 pages = pagesReached(layout->blockBoundingRect(b), pageHeight);
            work = saturatingAdd(work, 1 + saturatingMul(linesOf(b), pages) / kLinePagesPerUnit);
        },
        [&](const QTextTable* t, int) {
            const qint64 eachCell = cellDrawingUnits(t->format());
            for (int r = 0; r < t->rows(); ++r)
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCell cell = t->cellAt(r, c);
                    if (!cell.isValid() || cell.row() != r || cell.column() != c) continue;
                    const QTextBlock first = doc->findBlock(cell.firstPosition());
                    const QTextBlock last = doc->findBlock(cell.lastPosition());
                    QRectF span = layout->blockBoundingRect(first);
                    if (last != first) span = span.united(layout->blockBoundingRect(last));
                    const qint64 pages = pagesReached(span, pageHeight);
                    qint64 lines = 0;
                    qint64 blocks = 0;
                    for (QTextBlock b = first; b.isValid(); b = b.next()) {
                        lines = saturatingAdd(lines, linesOf(b));
                        ++blocks;
                        if (b == last) break;
                    }
                    work = saturatingAdd(work, eachCell + blocks);
                    work = saturatingAdd(work, saturatingMul(lines, pages) / kLinePagesPerUnit);
                    work = saturatingAdd(work, saturatingMul(saturatingMul(pages, pages), kCellPieceUnits));
                }
        });
    for (std::vector<const QTextFrame*> pending{doc->rootFrame()}; !pending.empty();) {
        const QTextFrame* frame = pending.back();
        pending.pop_back();
        for (const QTextFrame* child : frame->childFrames()) {
            pending.push_back(child);
            // A table's rows on a page are found at once; its cells are counted above.
            if (qobject_cast<const QTextTable*>(child)) continue;
            qint64 items = 0;
            for (auto it = child->begin(); !it.atEnd(); ++it)
                ++items;
            const qint64 pages =
                pagesReached(layout->frameBoundingRect(const_cast<QTextFrame*>(child)), pageHeight);
            work = saturatingAdd(work, saturatingMul(items, pages) / kFrameItemPagesPerUnit);
        }
    }
    return work;
}

} // namespace

qint64 WpLayoutCost::total() const {
    return saturatingAdd(saturatingAdd(saturatingAdd(paragraphs, cells), saturatingAdd(runs, tabs)),
                         saturatingAdd(items, drawing));
}

WpLayoutCost& WpLayoutCost::operator+=(const WpLayoutCost& other) {
    paragraphs = saturatingAdd(paragraphs, other.paragraphs);
    cells = saturatingAdd(cells, other.cells);
    nesting = saturatingAdd(nesting, other.nesting);
    runs = saturatingAdd(runs, other.runs);
    marks = saturatingAdd(marks, other.marks);
    tabs = saturatingAdd(tabs, other.tabs);
    items = saturatingAdd(items, other.items);
    drawing = saturatingAdd(drawing, other.drawing);
    return *this;
}

int tableDepthOf(const QTextDocument* doc) {
    int deepest = 0;
    if (doc)
        walkFrames(
            doc, 0, [](const QTextBlock&, int) {},
            [&](const QTextTable*, int depth) { deepest = std::max(deepest, depth); });
    return deepest;
}

WpLayoutCost layoutCostOf(const QTextDocument* doc, int atDepth) {
    WpLayoutCost cost;
    if (!doc) return cost;
    const bool documentTabs = !doc->defaultTextOption().tabs().isEmpty();
    walkFrames(
        doc, atDepth,
        [&](const QTextBlock& b, int depth) {
            const qint64 units = 1 + b.length() / kCharactersPerUnit;
            const qint64 laidOut = saturatingShift(units, depth);
            cost.paragraphs = saturatingAdd(cost.paragraphs, laidOut);
            cost.nesting = saturatingAdd(cost.nesting, laidOut - units);
            const QString text = b.text();
            std::vector<qsizetype> changes;
            for (auto it = b.begin(); !it.atEnd(); ++it)
                changes.push_back(it.fragment().position() - b.position());
            const qint64 runs = runCost(text, changes);
            cost.runs = saturatingAdd(cost.runs, saturatingShift(runs, depth));
            // A bookmark's mark joins the words on both sides of it: a paragraph of bookmarks
            // between words is one run, because of them.
            if (text.contains(QChar(kFieldMarker))) {
                QString unmarked = text;
                unmarked.replace(QChar(kFieldMarker), QLatin1Char(' '));
                const qint64 marks = std::max<qint64>(0, runs - runCost(unmarked, changes));
                cost.marks = saturatingAdd(cost.marks, saturatingShift(marks, depth));
            }
            if (documentTabs || !b.blockFormat().tabPositions().isEmpty()) {
                const qint64 tabs = text.count(QLatin1Char('\t'));
                cost.tabs =
                    saturatingAdd(cost.tabs, saturatingShift(tabs * tabs / kTabSquaresPerUnit, depth));
            }
            const auto fragments = qint64(changes.size());
            const qint64 items =
                std::max<qint64>(0, fragments - 1) + scriptChanges(text) / kScriptChangesPerUnit;
            cost.items = saturatingAdd(cost.items, saturatingShift(items, depth));
        },
        [&](const QTextTable* t, int depth) {
            const QTextTableFormat tf = t->format();
            const qint64 cells = saturatingMul(t->rows(), t->columns());
            const qint64 units = saturatingMul(cells, tf.borderCollapse() ? kCollapsedCellUnits : kCellUnits);
            const qint64 laidOut = saturatingShift(units, depth);
            cost.cells = saturatingAdd(cost.cells, laidOut);
            cost.nesting = saturatingAdd(cost.nesting, laidOut - units);
            cost.drawing = saturatingAdd(cost.drawing, saturatingMul(cells, cellDrawingUnits(tf)));
        });
    return cost;
}

qint64 estimatedPages(const QTextDocument* doc, const WpPageSetup& page) {
    if (!doc) return 0;
    const double pageText = std::max(1.0, twipsToLayout(page.height - page.marginT - page.marginB));
    HeightEstimate estimate(doc, pageText);
    const double height = estimate.flow(doc->rootFrame()->begin(), 0, textWidthPx(page));
    const double pages = std::ceil(height / pageText) + double(estimate.pageBreaks);
    return pages >= 1e15 ? qint64(1e15) : qint64(std::max(1.0, pages));
}

qint64 paintWorkOf(const WpDocumentRefs& doc) {
    if (!doc.body) return 0;
    const qint64 pages = pageCountOf(doc.body);
    const double pageHeight = doc.body->pageSize().height();
    qint64 work = saturatingAdd(saturatingMul(pages, kPageUnits), drawingWork(doc.body, pageHeight));
    // Headers and footers are drawn on every page they stand on; those with page numbers are
    // copied for each page first.
    const auto band = [&](const QTextDocument* d, qint64 onPages) {
        if (!d || d->isEmpty()) return;
        qint64 each = drawingWork(d, 0);
        each = saturatingAdd(each, d->characterCount() / kCharactersPerUnit);
        work = saturatingAdd(work, saturatingMul(each, onPages));
    };
    const qint64 first = doc.page.titlePage ? 1 : 0;
    band(doc.header, pages - first);
    band(doc.footer, pages - first);
    if (first) {
        band(doc.firstHeader, 1);
        band(doc.firstFooter, 1);
    }
    return work;
}

} // namespace wordproc
