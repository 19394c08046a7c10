#pragma once
// What one document of the word-processing control holds besides its body text: the page set-up
// and the optional header and footer texts. Readers build a complete set of parts off to the
// side, so that a load that fails leaves the open document untouched.

#include "wordproc/WpNotKept.h"

#include <QTextDocument>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>

namespace wordproc {

// The largest number a section's first page may be given.
inline constexpr int kMaxPageStart = 32767;

// Page values are twips, as the stored documents and the txm header carry them.
struct WpPageSetup {
    int width = 12240;  // 8.5 in
    int height = 15840; // 11 in
    int marginL = 1440;
    int marginT = 1440;
    int marginR = 1440;
    int marginB = 1440;
    int headerY = 720; // distance of the header from the top edge
    int footerY = 720; // distance of the footer from the bottom edge
    bool landscape = false;
    bool titlePage = false; // the first page has its own header and footer
    // Columns of text the page is written in, kept for the formats that have them; the text is laid
    // out in one.
    int columns = 1;
    int columnGap = 720;
    // The number of the section's first page (Word's "start at", up to kMaxPageStart); -1:
    // numbered on from the section before, the first section from 1.
    int pageStart = -1;
    int pageFormat = 0; // how its page numbers are written: WpPageNumberFormat (WpFieldCodes.h)

    bool operator==(const WpPageSetup&) const = default;
};

// The page set-up as its values, as a failing test shows it ("paper 12240x15840 twips, portrait,
// margins left 1440, top 1440 ...").
inline std::ostream& operator<<(std::ostream& os, const WpPageSetup& p) {
    static const char* const kFormats[] = {"1, 2, 3", "I, II, III", "i, ii, iii", "A, B, C", "a, b, c", "- 1 -"};
    os << "paper " << p.width << "x" << p.height << " twips, " << (p.landscape ? "landscape" : "portrait")
       << ", margins left " << p.marginL << ", top " << p.marginT << ", right " << p.marginR << ", bottom "
       << p.marginB << ", header at " << p.headerY << ", footer at " << p.footerY << ", "
       << (p.titlePage ? "a first page of its own" : "one header and footer for every page") << ", "
       << p.columns << (p.columns == 1 ? " column" : " columns") << " " << p.columnGap << " apart, ";
    if (p.pageStart < 0)
        os << "numbered on";
    else
        os << "numbered from " << p.pageStart;
    os << " as ";
    if (p.pageFormat >= 0 && p.pageFormat < int(std::size(kFormats)))
        os << kFormats[p.pageFormat];
    else
        os << "format " << p.pageFormat;
    return os;
}

// Header and footer slots, numbered as the control's header-and-footer members number them.
enum WpHeaderFooterKind : int { HfHeader = 1, HfFirstHeader = 2, HfFooter = 4, HfFirstFooter = 8 };

// The headers and footers a section after the first has of its own; a kind it has none of is the
// previous section's, as word processors link them ("same as previous").
struct WpBands {
    std::unique_ptr<QTextDocument> header;
    std::unique_ptr<QTextDocument> footer;
    std::unique_ptr<QTextDocument> firstHeader;
    std::unique_ptr<QTextDocument> firstFooter;

    [[nodiscard]] std::unique_ptr<QTextDocument>& slot(int kind);
    [[nodiscard]] const QTextDocument* at(int kind) const;
};

struct WpDocumentParts {
    std::unique_ptr<QTextDocument> body;
    std::unique_ptr<QTextDocument> header;
    std::unique_ptr<QTextDocument> footer;
    std::unique_ptr<QTextDocument> firstHeader;
    std::unique_ptr<QTextDocument> firstFooter;
    WpPageSetup page;          // of the first section, the document's
    bool hasPageSetup = false; // the source said something about the page
    WpNotKept notKept;         // what a reader of a document from outside could not keep
    // The headers and footers of later sections, by the number their first paragraph carries
    // (kSectionBandsProperty, WpSections.h).
    std::map<int, WpBands> sectionBands;

    [[nodiscard]] std::unique_ptr<QTextDocument>& slot(int kind);
};

// Read-only view of the parts of a document, for writers and page painting.
struct WpDocumentRefs {
    const QTextDocument* body = nullptr;
    const QTextDocument* header = nullptr;
    const QTextDocument* footer = nullptr;
    const QTextDocument* firstHeader = nullptr;
    const QTextDocument* firstFooter = nullptr;
    WpPageSetup page;
    const std::map<int, WpBands>* sectionBands = nullptr;
};

[[nodiscard]] WpDocumentRefs refsOf(const WpDocumentParts& parts);

// Layout units are pixels at 96 dpi whatever the screen: 15 twips to the pixel.
inline constexpr double kTwipsPerLayoutPixel = 15.0;
[[nodiscard]] inline double twipsToLayout(double twips) {
    return twips / kTwipsPerLayoutPixel;
}
[[nodiscard]] inline int layoutToTwips(double px) {
    return int(std::lround(px * kTwipsPerLayoutPixel));
}

// A new empty document set up the way the control's documents are: fixed 96-dpi layout, default
// font, list indent, image resources from the formats' own bytes.
[[nodiscard]] std::unique_ptr<QTextDocument> newWpDocument();

// Gives the document its layout, measuring on the fixed 96-dpi device (documents of
// newWpDocument() are laid out on it from the first pass; others are laid out again).
void ensureLayoutDevice(QTextDocument* doc);

// Gives a document the page size and margins without laying it out: a reader's document is
// checked for what its layout will cost before it gets a layout.
void applyPageSetup(QTextDocument* doc, const WpPageSetup& page);

// Applies the page size and margins to a document's layout (pages are laid out one below the
// other, each page's height apart). Everything the layout depends on is set before the layout
// device, so a document that has no layout yet is laid out once.
void applyPageLayout(QTextDocument* doc, const WpPageSetup& page);

// Width available to the text between the side margins, in layout pixels.
[[nodiscard]] double textWidthPx(const WpPageSetup& page);

// Gives a header or footer its width between the side margins and its layout: the width is set
// before the layout is made, and again only when it changes (each setting lays all of it out).
void applyBandLayout(QTextDocument* band, const WpPageSetup& page);

// A header or footer laid out for that page: the band itself, given its layout when it has none
// yet, or, when it is laid out for another width (a section of other paper shows it too), a copy
// laid out for this one, kept in `copy`: the band shown or typed in keeps its own layout.
[[nodiscard]] const QTextDocument* bandForPage(const QTextDocument* band, const WpPageSetup& page,
                                               std::unique_ptr<QTextDocument>& copy);

// The layout honours a tab stop only a caret's width inside the line, so a stop on the right
// margin (where word processors put the right tab of headers and dated lines) is placed here, and
// written back as the margin.
[[nodiscard]] inline double marginTabStopPx(const WpPageSetup& page) {
    return textWidthPx(page) - 1.05;
}

} // namespace wordproc
