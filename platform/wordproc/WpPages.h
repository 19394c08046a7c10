#pragma once
// The pages of a document as they are shown, printed and written to PDF, each with the paper of its
// section and the header and footer it shows. A document of one page set-up (every document the
// editor makes itself) has the pages of its body's layout. One whose sections have pages of other
// sizes or margins (a landscape section between portrait ones) is laid out run by run: a run is a
// stretch of sections laid out on one page from a new page on. The body's own layout serves the
// runs it is laid out for; every other run is drawn from a copy of its text laid out on its page.

#include "wordproc/WpSections.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace wordproc {

struct WpPageRun {
    int start = 0; // body positions [start, end)
    int end = 0;
    WpPageSetup flowPage; // the page its text is laid out on (flowPageOf() of its first section)
    int firstSection = 0;
    int lastSection = 0;
    int firstPage = 0; // its first page in the document, from 0
    int pages = 0;
    const QTextDocument* flow = nullptr; // what its text is drawn from: the body or a copy
    int firstFlowPage = 0;               // its first page in that document's layout
};

struct WpPage {
    const QTextDocument* flow = nullptr; // the text: page `flowPage` (from 0) of this layout
    int flowPage = 0;
    WpPageSetup paper; // its section's page: size, margins, where the header and footer stand
    const QTextDocument* header = nullptr;
    const QTextDocument* footer = nullptr;
    int run = 0;
    int section = 0;
    bool first = false;   // its section's first page, which shows the first-page header and footer
    int sectionPages = 1; // the pages of its section
    // The number its page fields show: its place among the pages, or counted from where its
    // section, or one before it, starts its numbering again (WpPageSetup::pageStart).
    int number = 1;
    int numberFormat = 0; // its section's WpPageNumberFormat, for fields that name none
};

class WpPagination {
public:
    // The laid-out copy of a run the body is not laid out for, when the caller keeps them (the
    // control keeps them between edits); without it the copies are made here and kept by this
    // object.
    using CopyOf = std::function<const QTextDocument*(int run, const WpPageRun&)>;

    // `sections` are the document's as sectionsOf() finds them, when the caller knows them.
    explicit WpPagination(const WpDocumentRefs& doc, const CopyOf& copyOf = {},
                          std::optional<std::vector<WpSection>> sections = std::nullopt);
    ~WpPagination();
    WpPagination(const WpPagination&) = delete;
    WpPagination& operator=(const WpPagination&) = delete;

    [[nodiscard]] int count() const { return int(pages_.size()); }
    // Page `index` (from 0), the nearest one for an index outside them.
    [[nodiscard]] const WpPage& page(int index) const;
    [[nodiscard]] const std::vector<WpPageRun>& runs() const { return runs_; }
    [[nodiscard]] const std::vector<WpSection>& sections() const { return sections_; }
    // The run that holds a body position.
    [[nodiscard]] int runAt(int position) const;
    [[nodiscard]] const WpDocumentRefs& refs() const { return refs_; }

    // The runs of the sections of a body: a section that starts on a new page (its paragraph
    // breaks the page before it) on another page than the run before starts a run.
    [[nodiscard]] static std::vector<WpPageRun> runsOf(const std::vector<WpSection>& sections,
                                                       const QTextDocument* body);
    // A run's text in a document of its own, laid out on the run's page.
    [[nodiscard]] static std::unique_ptr<QTextDocument> copyOfRun(const QTextDocument* body,
                                                                  const WpPageRun& run);
    // Whether a document is laid out on that page (its size and margins).
    [[nodiscard]] static bool laidOutOn(const QTextDocument* doc, const WpPageSetup& flowPage);
    // The page of a document's layout that holds a position, from 0.
    [[nodiscard]] static int flowPageAt(const QTextDocument* doc, int position);

private:
    void layOut(const CopyOf& copyOf);

    WpDocumentRefs refs_;
    std::vector<WpSection> sections_;
    std::vector<WpPageRun> runs_;
    std::vector<WpPage> pages_;
    std::map<int, std::unique_ptr<QTextDocument>> copies_; // by run
};

} // namespace wordproc
