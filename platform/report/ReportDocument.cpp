#include "report/ReportDocument.h"

#include "report/FieldFormat.h"
#include "report/PdfWriter.h"

#include "files/FileWrites.h"

#include "host/OleColor.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPrinter>
#include <QScopeGuard>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <optional>

namespace report {

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kRuleWidth = 15; // one pixel at 96 dpi
// How far the text of one row may grow its section, in twips: about a thousand pages of one box.
// Beyond it the text is cut, so that sums of growths stay far inside int.
constexpr int kMaxGrowth = 1 << 24;

QString printableText(QString text) {
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

Qt::Alignment qtAlignment(Alignment a) {
    switch (a) {
    case Alignment::Right:
        return Qt::AlignRight;
    case Alignment::Center:
        return Qt::AlignHCenter;
    case Alignment::Left:
        break;
    }
    return Qt::AlignLeft;
}

// How often the texts of one control repeat: captions, dates, courts and the firm's name repeat on
// every page and are shaped once, while numbers and amounts that never repeat are shaped where
// they print without being hashed and kept.
struct Repeats {
    int lookups = 0;
    int hits = 0;
    [[nodiscard]] bool worthKeeping() const { return lookups < 64 || hits * 8 >= lookups; }
};

// A text shaped once on one line: its width and the layout that draws it.
struct ShapedLine {
    QTextLayout layout;
    qreal advance = 0;
    // The glyphs as a PDF writes them, taken from the layout on first use.
    mutable std::optional<QList<QGlyphRun>> runs;

    ShapedLine(const QString& text, const QFont& font) : layout(text, font) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine l = layout.createLine();
        if (l.isValid()) l.setPosition(QPointF(0, 0));
        layout.endLayout();
        // The same shaping and sum of advances as QFontMetricsF::horizontalAdvance.
        advance = l.isValid() ? l.naturalTextWidth() : 0;
    }
    const QList<QGlyphRun>& glyphRuns() const {
        if (!runs) runs = layout.lineAt(0).glyphRuns();
        return *runs;
    }
};

// Texts shaped in one font, the repeating ones kept.
struct Measurer {
    explicit Measurer(const QFont& f) : font(f), metrics(f) {}
    std::shared_ptr<const ShapedLine> line(const QString& text, Repeats& repeats) {
        if (!repeats.worthKeeping()) return std::make_shared<ShapedLine>(text, font);
        ++repeats.lookups;
        auto it = lines.constFind(text);
        if (it != lines.constEnd()) {
            ++repeats.hits;
            return *it;
        }
        if (lines.size() >= 4000) lines.clear();
        auto shaped = std::make_shared<const ShapedLine>(text, font);
        lines.insert(text, shaped);
        return shaped;
    }
    // A text wrapped to a width: the lines of a long note or title, laid out once however often
    // the row is measured for its page and painted.
    struct Wrapped {
        std::shared_ptr<const QTextLayout> layout;
        qreal height = 0;
        std::vector<std::pair<int, int>> lines; // top and bottom of each line
    };
    const Wrapped& wrapped(const QString& text, int width, Alignment align) {
        const WrapKey key{text, width, int(align)};
        auto it = wraps.constFind(key);
        if (it != wraps.constEnd()) return *it;
        if (wraps.size() > 2000) wraps.clear();
        auto layout = std::make_shared<QTextLayout>(text, font);
        QTextOption option(qtAlignment(align));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        Wrapped w;
        qreal y = 0;
        layout->beginLayout();
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y));
            w.lines.emplace_back(int(std::floor(y)), int(std::ceil(y + line.height())));
            y += line.height();
        }
        layout->endLayout();
        w.layout = std::move(layout);
        w.height = y;
        return *wraps.insert(key, std::move(w));
    }
    struct WrapKey {
        QString text;
        int width;
        int align;
        bool operator==(const WrapKey& o) const {
            return width == o.width && align == o.align && text == o.text;
        }
    };
    friend size_t qHash(const WrapKey& k, size_t seed = 0) {
        return qHashMulti(seed, k.text, k.width, k.align);
    }

    QFont font;
    QFontMetricsF metrics;
    QHash<QString, std::shared_ptr<const ShapedLine>> lines;
    QHash<WrapKey, Wrapped> wraps;
};

// Text wrapped to a width: either one line drawn directly (the common case, and much cheaper)
// or a full text layout.
struct TextBlock {
    QString text;
    qreal width = 0;     // of the box
    qreal lineWidth = 0; // of the single line
    qreal height = 0;
    qreal ascent = 0;
    qreal condense = 1; // horizontal squeeze of a one-line box whose text is a little too wide
    std::shared_ptr<const ShapedLine> line;    // set when the text fits on one line
    std::shared_ptr<const QTextLayout> layout; // set when the text needs more than one line
    std::vector<std::pair<int, int>> lines;
};

// `boxHeight` is the height of a box that cannot grow (0 for one that can): a box one line high
// squeezes a text that is a little too wide rather than wrap it out of sight, so that a long
// court name still prints whole.
TextBlock layoutText(const QString& raw, Measurer& measurer, Repeats& repeats, int width, Alignment align,
                     bool wantLines, int boxHeight = 0) {
    const QFontMetricsF& fm = measurer.metrics;
    constexpr qreal kMostSqueeze = 0.6;
    TextBlock b;
    b.text = printableText(raw);
    b.width = width;
    if (b.text.isEmpty()) return b;
    if (!b.text.contains(QChar::LineSeparator)) {
        std::shared_ptr<const ShapedLine> line = measurer.line(b.text, repeats);
        const qreal advance = line->advance;
        const qreal lineHeight = fm.ascent() + fm.descent();
        const bool oneLineBox = boxHeight > 0 && boxHeight < 2 * lineHeight;
        if (advance <= width || (oneLineBox && advance * kMostSqueeze <= width)) {
            b.line = std::move(line);
            b.condense = advance <= width ? 1.0 : width / advance;
            b.lineWidth = advance * b.condense;
            b.ascent = fm.ascent();
            b.height = lineHeight;
            if (wantLines) b.lines.emplace_back(0, int(std::ceil(b.height)));
            return b;
        }
    }
    const Measurer::Wrapped& w = measurer.wrapped(b.text, width, align);
    b.layout = w.layout;
    b.height = w.height;
    if (wantLines) b.lines = w.lines;
    return b;
}

// The PDF and print engines build each page in buffers of a few hundred kilobytes and free them
// at the next page. With the C library's adaptive defaults these are mapped, or the heap grown,
// and given back to the system afresh for every page, and the page faults double the time of a
// long listing. Such buffers are kept on the heap, and its top is not handed back below 64 MB,
// once, for the rest of the run.
void keepPageBuffersOnTheHeap() {
#ifdef __GLIBC__
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_TOP_PAD, 16 * 1024 * 1024);
        return true;
    }();
    Q_UNUSED(done);
#endif
}

} // namespace

// What a band is painted on: a QPainter (the preview's pages and the printer) or a PDF file.
class PageCanvas {
public:
    virtual ~PageCanvas() = default;
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(qreal dx, qreal dy) = 0;
    virtual void scale(qreal sx, qreal sy) = 0;
    virtual void clip(const QRect& rect) = 0;
    // One line of a wrapped text, and a text shaped on one line, their layout's top left at `origin`.
    virtual void wrappedLine(const QTextLine& line, QPointF origin, const QColor& color) = 0;
    virtual void shapedLine(const ShapedLine& line, QPointF origin, const QColor& color) = 0;
    virtual void image(const QRect& target, const QImage& picture) = 0;
    // A rule of kRuleWidth from `from` to `to`, with flat ends.
    virtual void rule(QPointF from, QPointF to, const QColor& color) = 0;
    virtual void fill(const QRect& rect, const QColor& color) = 0;
};

namespace {

class PainterCanvas final : public PageCanvas {
public:
    explicit PainterCanvas(QPainter& painter) : p(painter) {}
    void save() override { p.save(); }
    void restore() override { p.restore(); }
    void translate(qreal dx, qreal dy) override { p.translate(dx, dy); }
    void scale(qreal sx, qreal sy) override { p.scale(sx, sy); }
    void clip(const QRect& rect) override { p.setClipRect(rect, Qt::IntersectClip); }
    void wrappedLine(const QTextLine& line, QPointF origin, const QColor& color) override {
        p.setPen(color);
        line.draw(&p, origin);
    }
    void shapedLine(const ShapedLine& line, QPointF origin, const QColor& color) override {
        p.setPen(color);
        line.layout.draw(&p, origin);
    }
    void image(const QRect& target, const QImage& picture) override {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(target, picture);
    }
    void rule(QPointF from, QPointF to, const QColor& color) override {
        QPen pen(color, kRuleWidth);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(from, to);
    }
    void fill(const QRect& rect, const QColor& color) override { p.fillRect(rect, color); }

private:
    QPainter& p;
};

// The drawing of PainterCanvas written to a PDF page: text as the glyph runs of the same text
// layouts, at the same places.
class PdfCanvas final : public PageCanvas {
public:
    explicit PdfCanvas(PdfWriter& writer) : pdf(writer) {}
    void save() override { pdf.save(); }
    void restore() override { pdf.restore(); }
    void translate(qreal dx, qreal dy) override { pdf.translate(dx, dy); }
    void scale(qreal sx, qreal sy) override { pdf.scale(sx, sy); }
    void clip(const QRect& rect) override { pdf.clipRect(rect); }
    void wrappedLine(const QTextLine& line, QPointF origin, const QColor& color) override {
        for (const QGlyphRun& run : line.glyphRuns())
            pdf.drawGlyphRun(run, origin, color);
    }
    void shapedLine(const ShapedLine& line, QPointF origin, const QColor& color) override {
        for (const QGlyphRun& run : line.glyphRuns())
            pdf.drawGlyphRun(run, origin, color);
    }
    void image(const QRect& target, const QImage& picture) override { pdf.drawImage(target, picture); }
    void rule(QPointF from, QPointF to, const QColor& color) override {
        pdf.strokeLine(from, to, kRuleWidth, color);
    }
    void fill(const QRect& rect, const QColor& color) override { pdf.fillRect(rect, color); }

private:
    PdfWriter& pdf;
};

// The same placing, clipping and squeezing of a text on both canvases.
void drawText(PageCanvas& canvas, const TextBlock& b, const QRect& rect, Alignment align,
              const QColor& color) {
    if (b.text.isEmpty()) return;
    const bool clip = b.height > rect.height() + 0.5;
    if (clip) {
        canvas.save();
        canvas.clip(rect);
    }
    if (b.layout) {
        // A box that cannot grow shows the lines that fit in it; a line mostly outside is left
        // out rather than shown as a sliver.
        for (int i = 0; i < b.layout->lineCount(); ++i) {
            const QTextLine line = b.layout->lineAt(i);
            if (i > 0 && line.y() + line.height() / 2 > rect.height()) break;
            canvas.wrappedLine(line, rect.topLeft(), color);
        }
    } else if (!clip || b.height / 2 <= rect.height()) {
        qreal x = rect.left();
        if (align == Alignment::Right)
            x = rect.left() + rect.width() - b.lineWidth;
        else if (align == Alignment::Center)
            x = rect.left() + (rect.width() - b.lineWidth) / 2.0;
        if (b.condense < 1) {
            canvas.save();
            canvas.translate(x, rect.top());
            canvas.scale(b.condense, 1);
            canvas.shapedLine(*b.line, QPointF(0, 0), color);
            canvas.restore();
        } else {
            canvas.shapedLine(*b.line, QPointF(x, rect.top()), color);
        }
    }
    if (clip) canvas.restore();
}

} // namespace

QFont twipsFont(const host::OleFont& f) {
    QFont q = host::toQFont(f);
    const double points = f.size > 0 ? std::min(f.size, ReportLayout::kMaxFontSize) : 8.25;
    q.setPixelSize(std::max(1, int(std::lround(points * 20.0))));
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

struct ReportDocument::Fonts {
    std::vector<std::vector<QFont>> fonts;
    std::vector<std::vector<std::shared_ptr<Measurer>>> metrics;
    std::vector<std::vector<Repeats>> repeats;
};

ReportDocument::ReportDocument(ReportLayout layout, std::shared_ptr<const RowSource> rows)
    : m_layout(std::move(layout)), m_rows(std::move(rows)), m_fonts(std::make_unique<Fonts>()) {
    if (!m_rows) m_rows = std::make_shared<MemoryRowSource>();
    // A layout changed in code may hold any number; the arithmetic of pages needs sane ones.
    for (const QString& note : m_layout.bringIntoRange())
        qWarning("%s", qPrintable(note));
    setPageSize(QPageSize(QPageSize::A4));
    std::map<QString, std::shared_ptr<Measurer>> metricsByFont;
    for (const ReportSection& s : m_layout.sections) {
        std::vector<int> indexes;
        std::vector<QFont> fonts;
        std::vector<std::shared_ptr<Measurer>> metrics;
        for (const ReportControl& c : s.controls) {
            indexes.push_back(c.dataField.isEmpty() ? -1 : m_rows->columnIndex(c.dataField));
            const host::OleFont& f = c.font ? *c.font : m_layout.font;
            fonts.push_back(twipsFont(f));
            const QString key = host::formatOleFont(f);
            auto& m = metricsByFont[key];
            if (!m) m = std::make_shared<Measurer>(fonts.back());
            metrics.push_back(m);
        }
        m_fieldIndex.push_back(std::move(indexes));
        m_sectionGrows.push_back(std::any_of(s.controls.begin(), s.controls.end(),
                                             [](const ReportControl& c) { return c.canGrow && c.isText(); }));
        m_fonts->fonts.push_back(std::move(fonts));
        m_fonts->metrics.push_back(std::move(metrics));
        m_fonts->repeats.emplace_back(s.controls.size());
    }
}

ReportDocument::~ReportDocument() = default;

void ReportDocument::setPageSize(const QPageSize& size) {
    if (!m_pages.empty()) return;
    const QSizeF mm = size.size(QPageSize::Millimeter);
    m_pageSize = QSize(int(std::lround(mm.width() * kTwipsPerInch / 25.4)),
                       int(std::lround(mm.height() * kTwipsPerInch / 25.4)));
}

QPageSize ReportDocument::pageSize() const {
    return QPageSize(
        QSizeF(m_pageSize.width() * 25.4 / kTwipsPerInch, m_pageSize.height() * 25.4 / kTwipsPerInch),
        QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

const QFont& ReportDocument::fontFor(int section, int control) {
    return m_fonts->fonts[size_t(section)][size_t(control)];
}

double ReportDocument::sum(const QString& field) {
    const QString key = field.toLower();
    auto it = m_sums.find(key);
    if (it != m_sums.end()) return it->second;
    double total = 0;
    const int column = m_rows->columnIndex(field);
    if (column >= 0) {
        const int n = m_rows->rowCount();
        for (int r = 0; r < n; ++r)
            total += numericValue(m_rows->value(r, column));
    }
    m_sums.emplace(key, total);
    return total;
}

QString ReportDocument::controlText(const ReportControl& control, int row, int pageNumber) {
    switch (control.kind) {
    case ControlKind::Label: {
        QString text = control.caption;
        if (text.contains(QLatin1String("%p")))
            text.replace(QLatin1String("%p"), QString::number(pageNumber));
        return text;
    }
    case ControlKind::TextBox: {
        const int column = m_rows->columnIndex(control.dataField);
        if (column < 0 || row < 0) return {};
        return formatFieldValue(m_rows->value(row, column), control.format);
    }
    case ControlKind::Function:
        return formatFieldValue(sum(control.dataField),
                                control.format.isEmpty() ? QStringLiteral("amount") : control.format);
    default:
        return {};
    }
}

QString ReportDocument::textOf(int section, size_t control, int row, int pageNumber) {
    const ReportControl& c = m_layout.sections[size_t(section)].controls[control];
    if (c.kind != ControlKind::TextBox) return controlText(c, row, pageNumber);
    const int column = m_fieldIndex[size_t(section)][control];
    return column < 0 || row < 0 ? QString() : formatFieldValue(m_rows->value(row, column), c.format);
}

SectionGeometry ReportDocument::measureSection(int sectionIndex, int row, bool withBreaks) {
    const ReportSection& s = m_layout.sections[size_t(sectionIndex)];
    SectionGeometry g;
    g.rects.reserve(s.controls.size());
    for (const ReportControl& c : s.controls)
        g.rects.push_back(c.place);

    // Growth of each growing control, then the shift of each control: the largest
    // shift-plus-growth of the growing controls that end above its top.
    std::vector<int> growth(s.controls.size(), 0);
    bool anyGrowth = false;
    for (size_t i = 0; i < s.controls.size(); ++i) {
        const ReportControl& c = s.controls[i];
        if (!c.canGrow || !c.isText()) continue;
        const QString text = textOf(sectionIndex, i, row, 1);
        const TextBlock b =
            layoutText(text, *m_fonts->metrics[size_t(sectionIndex)][i],
                       m_fonts->repeats[size_t(sectionIndex)][i], c.place.width(), c.alignment, false);
        const int needed = int(std::min(std::ceil(b.height), double(c.place.height() + kMaxGrowth)));
        if (needed > c.place.height()) {
            growth[i] = needed - c.place.height();
            anyGrowth = true;
        }
    }
    int bottom = s.height;
    if (anyGrowth) {
        std::vector<size_t> order(s.controls.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return s.controls[a].place.top() < s.controls[b].place.top();
        });
        // Growths add up along a column of boxes: each shift is kept within one growth's limit.
        std::vector<int> shift(s.controls.size(), 0);
        for (size_t i : order) {
            const QRect& p = s.controls[i].place;
            int sh = 0;
            for (size_t j = 0; j < s.controls.size(); ++j) {
                if (j == i || growth[j] == 0) continue;
                const QRect& q = s.controls[j].place;
                if (q.top() + q.height() <= p.top())
                    sh = std::max(sh, std::min(shift[j] + growth[j], kMaxGrowth));
            }
            shift[i] = sh;
        }
        int extra = 0;
        for (size_t i = 0; i < s.controls.size(); ++i) {
            QRect& r = g.rects[i];
            r.translate(0, shift[i]);
            r.setHeight(r.height() + growth[i]);
            extra = std::max(extra, std::min(shift[i] + growth[i], kMaxGrowth));
        }
        bottom = s.height + extra;
    }
    g.height = bottom;

    if (withBreaks) {
        for (size_t i = 0; i < s.controls.size(); ++i) {
            const ReportControl& c = s.controls[i];
            const QRect& r = g.rects[i];
            if (c.isText()) {
                const TextBlock b =
                    layoutText(textOf(sectionIndex, i, row, 1), *m_fonts->metrics[size_t(sectionIndex)][i],
                               m_fonts->repeats[size_t(sectionIndex)][i], r.width(), c.alignment, true,
                               c.canGrow ? 0 : r.height());
                for (const auto& [a, e] : b.lines)
                    if (a < r.height())
                        g.unbreakable.emplace_back(r.top() + a, r.top() + std::min(e, r.height()));
            } else if (c.kind == ControlKind::Image || c.kind == ControlKind::Shape) {
                g.unbreakable.emplace_back(r.top(), r.top() + r.height());
            }
        }
    }
    return g;
}

// The lowest place in (from, limit] where a page break cuts no text line; `limit` itself
// when there is none.
int ReportDocument::findBreak(const SectionGeometry& g, int from, int limit) const {
    auto valid = [&](int y) {
        for (const auto& [a, e] : g.unbreakable)
            if (a < y && y < e) return false;
        return true;
    };
    if (valid(limit)) return limit;
    int best = -1;
    for (const auto& [a, e] : g.unbreakable) {
        Q_UNUSED(e);
        if (a > from && a <= limit && a > best && valid(a)) best = a;
    }
    return best > from ? best : limit;
}

bool ReportDocument::buildNextPage() {
    if (m_finished) return false;
    ReportPage page;
    page.number = int(m_pages.size()) + 1;
    const int pageHeaderIndex = m_layout.indexOfKind(SectionKind::PageHeader);
    const int pageFooterIndex = m_layout.indexOfKind(SectionKind::PageFooter);
    const int reportHeaderIndex = m_layout.indexOfKind(SectionKind::ReportHeader);
    const int reportFooterIndex = m_layout.indexOfKind(SectionKind::ReportFooter);
    const int detailIndex = m_layout.indexOfKind(SectionKind::Detail);
    const int footerHeight = pageFooterIndex >= 0 ? m_layout.sections[size_t(pageFooterIndex)].height : 0;
    const int bottomLimit = m_pageSize.height() - m_layout.bottomMargin - footerHeight;
    int y = m_layout.topMargin;

    auto placeWhole = [&](int sectionIndex, int row) {
        const SectionGeometry g = measureSection(sectionIndex, row);
        if (g.height <= 0) return;
        page.bands.push_back(PageBand{sectionIndex, row, y, 0, g.height, g.height});
        y += g.height;
    };

    if (!m_reportHeaderDone) {
        m_reportHeaderDone = true;
        if (reportHeaderIndex >= 0) placeWhole(reportHeaderIndex, m_rows->hasRow(0) ? 0 : -1);
    }
    if (pageHeaderIndex >= 0) placeWhole(pageHeaderIndex, m_rows->hasRow(m_nextRow) ? m_nextRow : -1);
    const int bodyTop = y;
    // Rows are asked for one by one, so that a source reading its rows on demand reads no further
    // than the page being laid out; the count is taken only once the last row is placed.
    bool pageFull = false;

    // Places as much of a band as fits from `sliceTop`; whatever is left waits in m_pending.
    auto placeSlice = [&](int sectionIndex, int row, int sliceTop) -> bool {
        const SectionGeometry g = measureSection(sectionIndex, row, true);
        const int avail = bottomLimit - y;
        const int rest = g.height - sliceTop;
        if (rest <= avail) {
            page.bands.push_back(PageBand{sectionIndex, row, y, sliceTop, rest, g.height});
            y += rest;
            return true;
        }
        int cut = findBreak(g, sliceTop, sliceTop + std::max(avail, 1));
        if (cut <= sliceTop) cut = sliceTop + std::max(avail, 1);
        page.bands.push_back(PageBand{sectionIndex, row, y, sliceTop, cut - sliceTop, g.height});
        y += cut - sliceTop;
        m_pending = PageBand{sectionIndex, row, 0, cut, 0, g.height};
        return false;
    };

    if (m_pending) {
        const PageBand pending = *m_pending;
        m_pending.reset();
        pageFull = !placeSlice(pending.section, pending.row, pending.sliceTop);
    }
    while (!pageFull && detailIndex >= 0 && m_rows->hasRow(m_nextRow)) {
        const ReportSection& detail = m_layout.sections[size_t(detailIndex)];
        const SectionGeometry g = measureSection(detailIndex, m_nextRow);
        const int avail = bottomLimit - y;
        if (g.height <= avail) {
            if (g.height > 0)
                page.bands.push_back(PageBand{detailIndex, m_nextRow, y, 0, g.height, g.height});
            y += g.height;
            ++m_nextRow;
            continue;
        }
        if (bodyTop >= bottomLimit) {
            // The headers alone fill the paper (a title grown out of bounds): each row prints
            // whole on a page of its own rather than a sliver of it on each of hundreds of pages.
            page.bands.push_back(PageBand{detailIndex, m_nextRow, y, 0, g.height, g.height});
            y += g.height;
            ++m_nextRow;
            pageFull = true;
            break;
        }
        const bool fitsOnEmptyPage = g.height <= bottomLimit - bodyTop;
        if (y > bodyTop && detail.keepTogether && fitsOnEmptyPage) {
            pageFull = true; // the row starts the next page
            break;
        }
        const int row = m_nextRow++;
        pageFull = !placeSlice(detailIndex, row, 0);
    }
    if (detailIndex < 0) m_nextRow = m_rows->rowCount();

    if (!pageFull && !m_pending && !m_rows->hasRow(m_nextRow)) {
        const int rowCount = m_rows->rowCount();
        if (reportFooterIndex < 0) {
            m_finished = true;
        } else {
            const SectionGeometry g = measureSection(reportFooterIndex, rowCount - 1);
            if (g.height <= bottomLimit - y || y == bodyTop) {
                if (g.height > 0)
                    page.bands.push_back(PageBand{reportFooterIndex, rowCount - 1, y, 0, g.height, g.height});
                m_finished = true;
            }
        }
    }
    if (pageFooterIndex >= 0 && footerHeight > 0) {
        const int row = m_nextRow - 1; // the last row placed so far; -1 before the first
        page.bands.push_back(PageBand{pageFooterIndex, row, bottomLimit, 0, footerHeight, footerHeight});
    }
    m_pages.push_back(std::move(page));
    return !m_finished;
}

bool ReportDocument::ensurePage(int index) {
    while (int(m_pages.size()) <= index && !m_finished)
        buildNextPage();
    return index >= 0 && index < int(m_pages.size());
}

bool ReportDocument::layoutMore(int count) {
    for (int i = 0; i < count && !m_finished; ++i)
        buildNextPage();
    return !m_finished;
}

void ReportDocument::layoutAll() {
    while (!m_finished)
        buildNextPage();
}

int ReportDocument::pageCount() {
    layoutAll();
    return int(m_pages.size());
}

const ReportPage* ReportDocument::page(int index) {
    return ensurePage(index) ? &m_pages[size_t(index)] : nullptr;
}

void ReportDocument::paintBand(PageCanvas& canvas, const PageBand& band, int pageNumber) {
    const ReportSection& s = m_layout.sections[size_t(band.section)];
    SectionGeometry g;
    if (m_sectionGrows[size_t(band.section)]) {
        g = measureSection(band.section, band.row);
    } else {
        g.height = s.height;
        g.rects.reserve(s.controls.size());
        for (const ReportControl& c : s.controls)
            g.rects.push_back(c.place);
    }
    canvas.save();
    canvas.translate(m_layout.leftMargin, band.y - band.sliceTop);
    const bool sliced = band.sliceTop > 0 || band.sliceHeight < g.height;
    if (sliced) canvas.clip(QRect(-m_layout.leftMargin, band.sliceTop, m_pageSize.width(), band.sliceHeight));
    for (size_t i = 0; i < s.controls.size(); ++i) {
        const ReportControl& c = s.controls[i];
        const QRect& r = g.rects[i];
        if (sliced && (r.top() >= band.sliceTop + band.sliceHeight ||
                       r.top() + std::max(r.height(), 1) <= band.sliceTop))
            continue;
        const QColor color = host::toQColor(c.foreColor);
        switch (c.kind) {
        case ControlKind::Label:
        case ControlKind::TextBox:
        case ControlKind::Function: {
            Measurer& measurer = *m_fonts->metrics[size_t(band.section)][i];
            const TextBlock b = layoutText(textOf(band.section, i, band.row, pageNumber), measurer,
                                           m_fonts->repeats[size_t(band.section)][i], r.width(), c.alignment,
                                           false, c.canGrow ? 0 : r.height());
            drawText(canvas, b, r, c.alignment, color);
            break;
        }
        case ControlKind::Image:
            if (!c.picture.isNull() && r.width() > 0 && r.height() > 0) {
                const QSize fitted = c.picture.size().scaled(r.size(), Qt::KeepAspectRatio);
                const QRect target(r.left() + (r.width() - fitted.width()) / 2,
                                   r.top() + (r.height() - fitted.height()) / 2, fitted.width(),
                                   fitted.height());
                canvas.image(target, c.picture);
            }
            break;
        case ControlKind::Line:
            canvas.rule(QPointF(r.left(), r.top() + kRuleWidth / 2.0),
                        QPointF(r.left() + r.width(), r.top() + r.height() + kRuleWidth / 2.0), color);
            break;
        case ControlKind::Shape:
            canvas.fill(r, host::toQColor(c.fillColor));
            break;
        }
    }
    canvas.restore();
}

void ReportDocument::paintPage(PageCanvas& canvas, int index) {
    const ReportPage* p = page(index);
    if (!p) return;
    for (const PageBand& band : p->bands)
        paintBand(canvas, band, p->number);
}

void ReportDocument::renderPage(QPainter& painter, int index) {
    PainterCanvas canvas(painter);
    paintPage(canvas, index);
}

QImage ReportDocument::pageImage(int index, double dpi) {
    const double scale = dpi / kTwipsPerInch;
    QImage image(std::max(1, int(std::lround(m_pageSize.width() * scale))),
                 std::max(1, int(std::lround(m_pageSize.height() * scale))), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.scale(scale, scale);
    renderPage(painter, index);
    return image;
}

bool ReportDocument::writePdf(const QString& path, QString* error) {
    PdfWriter pdf;
    pdf.setTitle(m_layout.caption.trimmed());
    pdf.setCreator(QStringLiteral("Torvane"));
    auto failed = [&] {
        if (error)
            *error = pdf.errorString().isEmpty()
                         ? QStringLiteral("No se pudo escribir el archivo \"%1\".").arg(path)
                         : pdf.errorString();
        return false;
    };
    if (!pdf.open(path)) return failed();
    // Points rounded as printers and viewers take the paper; twips are the drawing unit.
    const QSize points = pageSize().sizePoints();
    PdfCanvas canvas(pdf);
    int index = 0;
    do {
        pdf.beginPage(points, kTwipsPerInch / 72.0);
        paintPage(canvas, index);
        pdf.endPage();
    } while (ensurePage(++index));
    return pdf.finish() || failed();
}

bool ReportDocument::print(QPrinter& printer, QString* error) {
    keepPageBuffersOnTheHeap();
    printer.setFullPage(true);
    printer.setPageSize(pageSize());
    printer.setDocName(m_layout.caption.trimmed());
    // A print to a file lands where every write of the program does, checked there (files/FileWrites.h):
    // the printer writes the file beside the name asked for, which it takes only when whole.
    const QString named =
        printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    std::optional<files::Writing> toFile;
    if (!named.isEmpty()) {
        toFile.emplace(named, files::Kind::Document);
        toFile->makeRemakable();
        if (!toFile->open()) {
            if (error) *error = toFile->errorString();
            return false;
        }
        printer.setOutputFileName(toFile->pendingName());
    }
    const auto nameBack = qScopeGuard([&] {
        if (toFile) printer.setOutputFileName(named);
    });
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error) *error = QStringLiteral("No se pudo imprimir el informe.");
        return false;
    }
    const double scale = printer.resolution() / double(kTwipsPerInch);
    int from = 0;
    int to = -1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = printer.toPage() - 1;
    }
    bool first = true;
    for (int i = from; (to < 0 || i <= to) && ensurePage(i); ++i) {
        if (!first) printer.newPage();
        first = false;
        painter.save();
        painter.scale(scale, scale);
        renderPage(painter, i);
        painter.restore();
    }
    if (!painter.end()) {
        if (error) *error = QStringLiteral("No se pudo imprimir el informe.");
        return false;
    }
    if (toFile && !toFile->commit()) {
        if (error) *error = toFile->errorString();
        return false;
    }
    return true;
}

} // namespace report
