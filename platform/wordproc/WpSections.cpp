/*
 * Cuts a document's body into sections by reading the properties its paragraphs carry, and gives
 * each section the page its text flows on. sectionsOf() builds the list in body order, each entry
 * starting from the one before it; sectionAt() and keepRulesBySection() depend on that order.
 * flowPageOf() then measures a section's headers and footers to find its real margins. The list
 * holds plain pointers and positions, so it must be made again when a band is replaced or a break
 * moves.
 */
#include "wordproc/WpSections.h"

#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpFieldCodes.h"
#include "wordproc/WpObjects.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>

#include <cmath>

namespace wordproc {

namespace {

// The numbers follow the order in which sectionsOf() first fills the bands; the two must change
// together. HfHeader takes the default.
int bandIndex(int kind) {
    switch (kind) {
    case HfFirstHeader:
        return 1;
    case HfFooter:
        return 2;
    case HfFirstFooter:
        return 3;
    default:
        return 0;
    }
}

// The values of a section's page; files of earlier versions have the first twelve (no page
// numbering of its own).
constexpr int kPageValues = 14;
constexpr int kEarlierPageValues = 12;

// Twips a header or footer takes on the section's page: its laid-out height, nothing when it
// shows nothing.
int bandHeight(const QTextDocument* band, const WpPageSetup& page) {
    if (!band || band->isEmpty()) return 0;
    std::unique_ptr<QTextDocument> copy;
    const QTextDocument* laid = bandForPage(band, page, copy);
    return int(std::ceil(laid->documentLayout()->documentSize().height() * kTwipsPerLayoutPixel));
}

} // namespace

const QTextDocument* WpSection::band(int kind) const {
    return bands[size_t(bandIndex(kind))];
}

// sectionPageOf() reads these by position and refuses a list of any length but 14 or 12, so the
// order and the count are part of the saved format.
QVariant sectionPageValue(const WpPageSetup& page) {
    return QVariantList{page.width,   page.height,    page.marginL,   page.marginT,   page.marginR,
                        page.marginB, page.headerY,   page.footerY,   page.landscape, page.titlePage,
                        page.columns, page.columnGap, page.pageStart, page.pageFormat};
}

std::optional<WpPageSetup> sectionPageOf(const QTextBlockFormat& format) {
    const QVariant value = format.property(kSectionPageProperty);
    // A paragraph without the property gives an invalid value and ends here too; sectionsOf() then
    // takes the previous section's page.
    if (value.userType() != QMetaType::QVariantList) return std::nullopt;
    const QVariantList v = value.toList();
    if (v.size() != kPageValues && v.size() != kEarlierPageValues) return std::nullopt;
    auto at = [&v](int i, int low, int high) { return std::clamp(v[i].toInt(), low, high); };
    WpPageSetup page;
    page.width = at(0, 1440, 31680);
    page.height = at(1, 1440, 31680);
    page.marginL = at(2, 0, 15840);
    page.marginT = at(3, 0, 15840);
    page.marginR = at(4, 0, 15840);
    page.marginB = at(5, 0, 15840);
    page.headerY = at(6, 0, 15840);
    page.footerY = at(7, 0, 15840);
    // Worked out from the sizes, not from the stored flag, so the two cannot disagree: 15840 by
    // 12240 is landscape whatever value 8 says.
    page.landscape = page.width > page.height;
    page.titlePage = v[9].toBool();
    page.columns = at(10, 1, 16);
    page.columnGap = page.columns > 1 ? at(11, 0, 15840) : WpPageSetup().columnGap;
    if (v.size() == kPageValues) {
        page.pageStart = at(12, -1, kMaxPageStart);
        page.pageFormat = at(13, 0, kPageNumberFormats - 1);
    }
    // Margins that leave no room for text are taken back to half an inch.
    if (page.marginL + page.marginR > page.width - 720) page.marginL = page.marginR = 720;
    // On a height of 15840, margins of 8000 and 7500 add up to more than 15120, so both become
    // 720.
    if (page.marginT + page.marginB > page.height - 720) page.marginT = page.marginB = 720;
    return page;
}

std::vector<WpSection> sectionsOf(const WpDocumentRefs& doc) {
    std::vector<WpSection> out(1);
    out[0].page = doc.page;
    out[0].bands = {doc.header, doc.firstHeader, doc.footer, doc.firstFooter};
    if (!doc.body) return out;
    const QTextFrame* root = doc.body->rootFrame();
    for (QTextBlock b = doc.body->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        const int kind = f.intProperty(kSectionBreakProperty);
        // A break on the body's first paragraph is passed over: the first section already starts
        // there.
        if (kind == 0 || b.position() == 0) continue;
        // A paragraph of a table or a text frame starts no section.
        if (QTextCursor(b).currentFrame() != root) continue;
        WpSection s;
        s.start = b.position();
        s.startKind = kind;
        s.page = sectionPageOf(f).value_or(out.back().page);
        s.bands = out.back().bands;
        const int number = f.intProperty(kSectionBandsProperty);
        // A number that has no entry in sectionBands counts as none: bandsNumber stays 0 and the
        // inherited bands stand.
        if (number > 0 && doc.sectionBands) {
            if (const auto own = doc.sectionBands->find(number); own != doc.sectionBands->end()) {
                s.bandsNumber = number;
                for (int k : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
                    if (const QTextDocument* band = own->second.at(k)) s.bands[size_t(bandIndex(k))] = band;
            }
        }
        out.push_back(s);
    }
    return out;
}

// The last section starting at or before the position wins: with starts 0, 120 and 300, position
// 299 gives 1 and 300 gives 2.
int sectionAt(const std::vector<WpSection>& sections, int position) {
    int at = 0;
    for (int i = 1; i < int(sections.size()); ++i)
        if (sections[size_t(i)].start <= position) at = i;
    return at;
}

WpPageSetup flowPageOf(const WpSection& section) {
    const WpPageSetup& page = section.page;
    WpPageSetup flow = page;
    const int header = std::max(bandHeight(section.band(HfHeader), page),
                                page.titlePage ? bandHeight(section.band(HfFirstHeader), page) : 0);
    const int footer = std::max(bandHeight(section.band(HfFooter), page),
                                page.titlePage ? bandHeight(section.band(HfFirstFooter), page) : 0);
    // A header 1200 high at 720 moves a top margin of 1440 to 1920; one 500 high leaves it at
    // 1440.
    if (header > 0) flow.marginT = std::max(flow.marginT, page.headerY + header);
    if (footer > 0) flow.marginB = std::max(flow.marginB, page.footerY + footer);
    // Headers and footers taller than the page leave the text half an inch: the text is never
    // pushed off the paper.
    const int room = page.height - 720;
    if (flow.marginT + flow.marginB > room) {
        // The top gives way first, though not below the section's own margin, and the bottom gets
        // what is left. With room for 15120, 10000 and 8000 become 7120 and 8000.
        flow.marginT = std::clamp(flow.marginT, 0, std::max(page.marginT, room - flow.marginB));
        flow.marginB = std::clamp(flow.marginB, 0, std::max(0, room - flow.marginT));
    }
    return flow;
}

bool keepRulesBySection(QTextDocument* body, const WpDocumentRefs& doc, int from, int to) {
    WpDocumentRefs refs = doc;
    // The sections are looked for in the body being changed, so their positions fit it even when
    // `doc` names another.
    refs.body = body;
    return keepRulesBySection(body, sectionsOf(refs), from, to);
}

bool keepRulesBySection(QTextDocument* body, const std::vector<WpSection>& sections, int from, int to) {
    if (sections.size() == 1) return keepDocumentRules(body, sections[0].page, from, to);
    const int end = body->characterCount();
    const int last = to < 0 ? end : std::min(to, end);
    bool changed = false;
    for (size_t i = 0; i < sections.size(); ++i) {
        const int start = sections[i].start;
        // Both ends count, so a section stops one short of the next start: with starts 0 and 120,
        // the range 100 to 150 is kept as 100 to 119 and 120 to 150.
        const int stop = i + 1 < sections.size() ? sections[i + 1].start - 1 : end;
        const int a = std::max(from, start);
        const int z = std::min(last, stop);
        if (a > z) continue;
        // The call stands before the || so that it still runs once an earlier section has changed.
        changed = keepDocumentRules(body, sections[i].page, a, z) || changed;
    }
    return changed;
}

} // namespace wordproc
