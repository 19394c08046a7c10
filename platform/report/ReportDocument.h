#pragma once
// One printing of a layout over a set of rows: lays the rows out into pages, lazily, and paints
// any page to an image, a printer or a PDF file.
//
// Pagination: the report header opens the first page, the page header opens every page and the
// page footer closes every page at the foot of the paper; the detail section prints once for
// every row; the report footer follows the last row. Text boxes (and labels) that can grow
// grow their section downwards, and the controls that lie wholly below them move down with
// them. A row that does not fit in what is left of a page goes to the next page; a row taller
// than a whole page is split between text lines. Controls print in list order, so a later one
// prints over an earlier one.
//
// Painting works in twips of the page (the top-left corner of the paper is 0,0).

#include "report/ReportLayout.h"
#include "report/RowSource.h"

#include <QImage>
#include <QPageSize>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPrinter;
class QFont;

namespace report {

class PageCanvas;

// A font sized in twips, so that text measures the same on the screen, on paper and in a PDF.
[[nodiscard]] QFont twipsFont(const host::OleFont& f);

// A section printed on a page: the part [sliceTop, sliceTop + sliceHeight) of the section as
// laid out for `row`, placed with its top at `y`.
struct PageBand {
    int section = -1;
    int row = -1; // the detail row; -1 for sections that print no row of their own
    int y = 0;
    int sliceTop = 0;
    int sliceHeight = 0;
    int fullHeight = 0;
};

struct ReportPage {
    int number = 0; // 1-based; what "%p" prints
    std::vector<PageBand> bands;
};

// The size and place of each control of a section once its growing controls have grown.
struct SectionGeometry {
    int height = 0;
    std::vector<QRect> rects; // per control, in section coordinates
    // Spans that a page break must not cut (text lines, pictures), in section coordinates.
    std::vector<std::pair<int, int>> unbreakable;
};

class ReportDocument {
public:
    // The document keeps its own copy of the layout (captions and pictures as stamped now).
    ReportDocument(ReportLayout layout, std::shared_ptr<const RowSource> rows);
    ~ReportDocument();
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    [[nodiscard]] const ReportLayout& layout() const { return m_layout; }
    [[nodiscard]] const RowSource& rows() const { return *m_rows; }

    // Paper size in twips; A4 portrait unless set before the first page is laid out.
    void setPageSize(const QPageSize& size);
    [[nodiscard]] QSize pageSizeTwips() const { return m_pageSize; }
    [[nodiscard]] QPageSize pageSize() const;

    // Lays out pages until page `index` (0-based) exists or the report ends; false when the
    // report has fewer pages.
    bool ensurePage(int index);
    // Lays out up to `count` further pages; returns whether more remain.
    bool layoutMore(int count);
    void layoutAll();
    [[nodiscard]] bool isComplete() const { return m_finished; }
    [[nodiscard]] int pagesLaidOut() const { return int(m_pages.size()); }
    // The number of pages; lays out the whole report.
    [[nodiscard]] int pageCount();
    [[nodiscard]] const ReportPage* page(int index); // nullptr past the end

    void renderPage(QPainter& painter, int index);
    [[nodiscard]] QImage pageImage(int index, double dpi);
    // Writes every page to a PDF file; false with a message in `error` when the file cannot be
    // written.
    [[nodiscard]] bool writePdf(const QString& path, QString* error = nullptr);
    // Prints the pages of the printer's range (all when none is set).
    [[nodiscard]] bool print(QPrinter& printer, QString* error = nullptr);

    // What a control prints for `row` on page `pageNumber`.
    [[nodiscard]] QString controlText(const ReportControl& control, int row, int pageNumber);
    [[nodiscard]] double sum(const QString& field);
    [[nodiscard]] SectionGeometry measureSection(int sectionIndex, int row, bool withBreaks = false);

private:
    struct Fonts;
    bool buildNextPage();
    [[nodiscard]] QString textOf(int section, size_t control, int row, int pageNumber);
    int findBreak(const SectionGeometry& g, int from, int limit) const;
    [[nodiscard]] const QFont& fontFor(int section, int control);
    void paintPage(PageCanvas& canvas, int index);
    void paintBand(PageCanvas& canvas, const PageBand& band, int pageNumber);

    ReportLayout m_layout;
    std::shared_ptr<const RowSource> m_rows;
    QSize m_pageSize;
    std::vector<std::vector<int>> m_fieldIndex; // per section, per control
    std::vector<bool> m_sectionGrows;           // per section: has a control that can grow
    std::unique_ptr<Fonts> m_fonts;
    std::map<QString, double> m_sums;

    std::vector<ReportPage> m_pages;
    int m_nextRow = 0;
    std::optional<PageBand> m_pending; // rest of a row split at the foot of the last page
    bool m_reportHeaderDone = false;
    bool m_finished = false;
};

} // namespace report
