#include "wordproc/WpPages.h"

#include "wordproc/WpImages.h"
#include "wordproc/WpObjects.h"
#include "wordproc/WpPageFields.h"
#include "wordproc/WpRowKeeping.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>

#include <cmath>
#include <map>

namespace wordproc {

namespace {

bool sameLayout(const WpPageSetup& a, const WpPageSetup& b) {
    return a.width == b.width && a.height == b.height && a.marginL == b.marginL && a.marginR == b.marginR &&
           a.marginT == b.marginT && a.marginB == b.marginB;
}

bool near(double a, double b) {
    return std::abs(a - b) < 0.01;
}

} // namespace

std::vector<WpPageRun> WpPagination::runsOf(const std::vector<WpSection>& sections,
                                            const QTextDocument* body) {
    std::vector<WpPageRun> runs;
    for (int i = 0; i < int(sections.size()); ++i) {
        const WpSection& section = sections[size_t(i)];
        const WpPageSetup flow = flowPageOf(section);
        bool starts = runs.empty();
        if (!starts && section.startKind == WpSectionNewPage) {
            // Only a section that starts on a page of its own can have another page: one that
            // shares its first page with the text before it stays on that text's page.
            const bool ownPage = body->findBlock(section.start).blockFormat().pageBreakPolicy() &
                                 QTextFormat::PageBreak_AlwaysBefore;
            starts = ownPage && !sameLayout(flow, runs.back().flowPage);
        }
        if (starts) {
            WpPageRun run;
            run.start = section.start;
            run.flowPage = flow;
            run.firstSection = run.lastSection = i;
            runs.push_back(run);
        } else {
            runs.back().lastSection = i;
        }
    }
    const int textEnd = std::max(0, body->characterCount() - 1);
    for (size_t r = 0; r < runs.size(); ++r)
        runs[r].end = r + 1 < runs.size() ? runs[r + 1].start - 1 : textEnd;
    return runs;
}

std::unique_ptr<QTextDocument> WpPagination::copyOfRun(const QTextDocument* body, const WpPageRun& run) {
    auto copy = newWpDocument();
    copy->setUndoRedoEnabled(false);
    copy->setDefaultFont(body->defaultFont());
    copy->setIndentWidth(body->indentWidth());
    copy->setDefaultTextOption(body->defaultTextOption());
    QTextCursor from(const_cast<QTextDocument*>(body));
    from.setPosition(run.start);
    from.setPosition(std::max(run.start, run.end), QTextCursor::KeepAnchor);
    QTextCursor(copy.get()).insertFragment(from.selection());
    // A fragment leaves out the format of its first paragraph; the copy's first page is the run's
    // own, with no page break before it.
    const QTextBlock first = body->findBlock(run.start);
    QTextBlockFormat format = first.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    QTextCursor start(copy.get());
    start.setBlockFormat(format);
    start.setBlockCharFormat(first.charFormat());
    ensureImageResources(copy.get());
    applyPageLayout(copy.get(), run.flowPage);
    return copy;
}

bool WpPagination::laidOutOn(const QTextDocument* doc, const WpPageSetup& flowPage) {
    const QTextFrameFormat f = doc->rootFrame()->frameFormat();
    return near(doc->pageSize().width(), twipsToLayout(flowPage.width)) &&
           near(doc->pageSize().height(), twipsToLayout(flowPage.height)) &&
           near(f.leftMargin(), twipsToLayout(flowPage.marginL)) &&
           near(f.rightMargin(), twipsToLayout(flowPage.marginR)) &&
           near(f.topMargin(), twipsToLayout(flowPage.marginT)) &&
           near(f.bottomMargin(), twipsToLayout(flowPage.marginB));
}

int WpPagination::flowPageAt(const QTextDocument* doc, int position) {
    const double h = doc->pageSize().height();
    if (h <= 0) return 0;
    const QTextBlock b = doc->findBlock(position);
    if (!b.isValid()) return 0;
    double y = doc->documentLayout()->blockBoundingRect(b).top();
    // A line that did not fit at the foot of a page lies below its block's own top.
    if (const QTextLayout* tl = b.layout(); tl && tl->lineCount() > 0) {
        QTextLine line = tl->lineForTextPosition(position - b.position());
        if (!line.isValid()) line = tl->lineAt(0);
        y += line.y();
    }
    return std::max(0, int(std::floor((y + 0.01) / h)));
}

WpPagination::WpPagination(const WpDocumentRefs& doc, const CopyOf& copyOf,
                           std::optional<std::vector<WpSection>> sections)
    : refs_(doc) {
    sections_ = sections ? std::move(*sections) : sectionsOf(doc);
    if (!doc.body) return;
    layOut(copyOf);
    // Page numbers written in the text change it, and so may change the pages ("9" becoming
    // "10"): they are counted again, a few times at most.
    for (int i = 0; i < 3 && numberBodyFields(*this); ++i)
        layOut(copyOf);
}

void WpPagination::layOut(const CopyOf& copyOf) {
    const WpDocumentRefs& doc = refs_;
    runs_.clear();
    pages_.clear();
    // Rows that may not break are whole on the pages before they are counted: the room that takes
    // one to its next page belongs to the layout, as the pages do.
    keepRowsWhole(const_cast<QTextDocument*>(doc.body));
    runs_ = runsOf(sections_, doc.body);
    int next = 0;
    for (int r = 0; r < int(runs_.size()); ++r) {
        WpPageRun& run = runs_[size_t(r)];
        run.firstPage = next;
        if (laidOutOn(doc.body, run.flowPage)) {
            run.flow = doc.body;
            run.firstFlowPage = r == 0 ? 0 : flowPageAt(doc.body, run.start);
            const int last = r + 1 < int(runs_.size()) ? flowPageAt(doc.body, runs_[size_t(r) + 1].start) - 1
                                                       : std::max(1, doc.body->pageCount()) - 1;
            run.pages = std::max(1, last - run.firstFlowPage + 1);
        } else {
            const QTextDocument* copy = copyOf ? copyOf(r, run) : nullptr;
            if (!copy) {
                // Made once: counting the pages again (page numbers written in the text) keeps it.
                auto& own = copies_[r];
                if (!own) own = copyOfRun(doc.body, run);
                copy = own.get();
            }
            keepRowsWhole(const_cast<QTextDocument*>(copy));
            run.flow = copy;
            run.firstFlowPage = 0;
            run.pages = std::max(1, copy->pageCount());
        }
        next += run.pages;
        // The page on which each section of the run takes over the headers and footers: its
        // first page when it starts one, else the page after the one it starts on.
        std::vector<std::pair<int, int>> takesOver{{0, run.firstSection}};
        for (int s = run.firstSection + 1; s <= run.lastSection; ++s) {
            const WpSection& section = sections_[size_t(s)];
            const int at =
                flowPageAt(run.flow, run.flow == doc.body ? section.start : section.start - run.start);
            takesOver.emplace_back(at - run.firstFlowPage + (section.startKind == WpSectionNewPage ? 0 : 1),
                                   s);
        }
        for (int i = 0; i < run.pages; ++i) {
            int section = run.firstSection;
            int sectionFirst = 0;
            for (const auto& [at, s] : takesOver)
                if (at <= i) {
                    section = s;
                    sectionFirst = at;
                }
            const WpSection& sec = sections_[size_t(section)];
            const bool first = sec.page.titlePage && i == sectionFirst;
            WpPage page;
            page.flow = run.flow;
            page.flowPage = run.firstFlowPage + i;
            page.paper = sec.page;
            page.header = sec.band(first ? HfFirstHeader : HfHeader);
            page.footer = sec.band(first ? HfFirstFooter : HfFooter);
            page.run = r;
            page.section = section;
            page.first = first;
            pages_.push_back(page);
        }
    }
    std::map<int, int> perSection;
    for (const WpPage& page : pages_)
        ++perSection[page.section];
    for (size_t i = 0; i < pages_.size(); ++i) {
        WpPage& page = pages_[i];
        page.sectionPages = perSection[page.section];
        const WpPageSetup& numbering = sections_[size_t(page.section)].page;
        const bool sectionStarts = i == 0 || pages_[i - 1].section != page.section;
        if (sectionStarts && numbering.pageStart >= 0)
            page.number = numbering.pageStart;
        else
            page.number = i == 0 ? 1 : pages_[i - 1].number + 1;
        page.numberFormat = numbering.pageFormat;
    }
}

WpPagination::~WpPagination() = default;

const WpPage& WpPagination::page(int index) const {
    static const WpPage none;
    if (pages_.empty()) return none;
    return pages_[size_t(std::clamp(index, 0, count() - 1))];
}

int WpPagination::runAt(int position) const {
    int at = 0;
    for (int r = 1; r < int(runs_.size()); ++r)
        if (runs_[size_t(r)].start <= position) at = r;
    return at;
}

} // namespace wordproc
