#pragma once
// Sections of a document: stretches of the body with a page of their own (size, orientation,
// margins, columns) and headers and footers of their own, as documents from other word processors
// have them (a landscape table between portrait pages). The first section has the document's page
// and headers and footers. Each later one starts at a paragraph that carries kSectionBreakProperty
// (how it starts), and may carry kSectionPageProperty (its page; without it, the previous
// section's) and kSectionBandsProperty (its headers and footers; a kind it has none of is the
// previous section's).

#include "wordproc/WpDocumentParts.h"

#include <QVariant>

#include <array>
#include <optional>
#include <vector>

class QTextBlockFormat;

namespace wordproc {

struct WpSection {
    int start = 0;     // body position of its first paragraph
    int startKind = 0; // 0 for the first section, else WpSectionStart
    WpPageSetup page;
    // Header, first-page header, footer and first-page footer, the previous section's where it
    // has none of its own.
    std::array<const QTextDocument*, 4> bands{};
    int bandsNumber = 0; // its own entry in WpDocumentParts::sectionBands, 0 for none

    [[nodiscard]] const QTextDocument* band(int kind) const;
};

// A section's page as its first paragraph carries it, and back; nothing when the value is not one
// (the numbers are brought within the page sizes the control takes).
[[nodiscard]] QVariant sectionPageValue(const WpPageSetup& page);
[[nodiscard]] std::optional<WpPageSetup> sectionPageOf(const QTextBlockFormat& format);

// The sections of the body, in order; always at least the first.
[[nodiscard]] std::vector<WpSection> sectionsOf(const WpDocumentRefs& doc);
// The index of the section that holds a body position.
[[nodiscard]] int sectionAt(const std::vector<WpSection>& sections, int position);

// The page the text of a section is laid out on: the section's page, its top and bottom margins
// grown to hold the tallest header and footer its pages show, as word processors do (a letterhead
// of four lines in a top margin of one inch pushes the text down). Lays the bands out at the
// section's width.
[[nodiscard]] WpPageSetup flowPageOf(const WpSection& section);

// keepDocumentRules() for the part of the body between `from` and `to` (-1: the end), each
// section's part on its own page.
bool keepRulesBySection(QTextDocument* body, const WpDocumentRefs& doc, int from = 0, int to = -1);
bool keepRulesBySection(QTextDocument* body, const std::vector<WpSection>& sections, int from = 0,
                        int to = -1);

} // namespace wordproc
