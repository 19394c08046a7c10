#include "wordproc/WpDocumentRules.h"

#include "wordproc/WpImages.h"
#include "wordproc/WpObjects.h"
#include "wordproc/WpSections.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cmath>
#include <vector>

namespace wordproc {

namespace {

// Qt numbers a picture's own properties (name, title, size, quality ...) from ImageName up to the
// next group.
bool isPictureProperty(int key) {
    return (key >= QTextFormat::ImageName && key < QTextFormat::FullWidthSelection) ||
           key == kImageBytesProperty || key == kImageKindProperty || key == kImageHeldProperty;
}

// What the page leaves a paragraph of the body: the width between the margins, the least of it
// that a line keeps, and how far into each margin an indent may reach (to the paper's edge).
struct Room {
    double width;
    double leastLine;
    double leftMargin;
    double rightMargin;
};

Room roomOf(const WpPageSetup& page) {
    const double width = textWidthPx(page);
    return {width, std::min(96.0, width / 4), twipsToLayout(page.marginL), twipsToLayout(page.marginR)};
}

// Takes up to `excess` off a length that is positive; returns what is left to take.
double takeOff(double& length, double excess) {
    const double taken = std::clamp(length, 0.0, std::max(0.0, excess));
    length -= taken;
    return excess - taken;
}

// The indents of a paragraph of the body brought between the paper's edges, with a line of at least
// room.leastLine between them.
QTextBlockFormat fittedIndents(const QTextBlock& block, QTextBlockFormat f, const Room& room) {
    const double step = block.document()->indentWidth();
    const double listIndent = block.textList() ? block.textList()->format().indent() * step : 0.0;
    double left = f.leftMargin();
    double right = f.rightMargin();
    double first = f.textIndent();
    int levels = f.indent();
    const auto start = [&] { return listIndent + levels * step + left; };
    // Into the margins no further than the paper's edges.
    right = std::max(right, -room.rightMargin);
    if (const double hang = start() + std::min(0.0, first); hang < -room.leftMargin)
        first = std::min(0.0, first + (-room.leftMargin - hang));
    if (const double hang = start() + std::min(0.0, first); hang < -room.leftMargin)
        left += -room.leftMargin - hang;
    // A line between them: the right indent gives way first, then the first line's, the left one
    // and the indent steps.
    double excess = start() + std::max(0.0, first) + right - (room.width - room.leastLine);
    if (excess > 0) {
        excess = takeOff(right, excess);
        excess = takeOff(first, excess);
        excess = takeOff(left, excess);
        if (excess > 0 && levels > 0 && step > 0) levels -= std::min(levels, int(std::ceil(excess / step)));
    }
    if (left != f.leftMargin()) f.setLeftMargin(left);
    if (right != f.rightMargin()) f.setRightMargin(right);
    if (first != f.textIndent()) f.setTextIndent(first);
    if (levels != f.indent()) f.setIndent(levels);
    return f;
}

// A table of the body no wider than the text: its fixed column widths and its own width shrunk in
// proportion, its margins within half the text. A table whose columns fill the text exactly, as
// word processors make them, is left as it is: only its lines reach onto the margin.
QTextTableFormat fittedTable(const QTextTable* table, QTextTableFormat f, const Room& room) {
    const double margins = f.leftMargin() + f.rightMargin();
    if (margins > room.width / 2) {
        const double scale = room.width / 2 / margins;
        f.setLeftMargin(f.leftMargin() * scale);
        f.setRightMargin(f.rightMargin() * scale);
    }
    // Beside the columns' own widths, each gap between cells and the table's sides hold a line
    // (shared by neighbouring cells when the lines collapse) and the spacing between cells.
    const double border = std::max(0.0, f.border());
    const double gap = f.borderCollapse() ? border : 2 * border + std::max(0.0, f.cellSpacing());
    const double rules = (table->columns() + 1) * gap;
    const double width = std::max(1.0, room.width - f.leftMargin() - f.rightMargin() - rules);
    QList<QTextLength> columns = f.columnWidthConstraints();
    double fixed = 0;
    for (const QTextLength& c : columns)
        if (c.type() == QTextLength::FixedLength) fixed += c.rawValue();
    if (fixed > width + rules) {
        for (QTextLength& c : columns)
            if (c.type() == QTextLength::FixedLength)
                c = QTextLength(QTextLength::FixedLength, c.rawValue() * width / fixed);
        f.setColumnWidthConstraints(columns);
    }
    if (f.width().type() == QTextLength::FixedLength && f.width().rawValue() > width + rules)
        f.setWidth(QTextLength(QTextLength::FixedLength, width));
    return f;
}

struct Fixes {
    std::vector<std::pair<int, QTextBlockFormat>> blocks;    // by position
    std::vector<std::pair<int, QTextCharFormat>> blockMarks; // a paragraph mark's format
    struct Run {
        int start;
        int end;
        QTextCharFormat format;
    };
    std::vector<Run> runs;
    std::vector<std::pair<QTextFrame*, QTextFrameFormat>> frames;
    [[nodiscard]] bool empty() const {
        return blocks.empty() && blockMarks.empty() && runs.empty() && frames.empty();
    }
};

void findBlockFixes(QTextDocument* doc, const Room& room, int from, int to, Fixes& fixes) {
    QTextFrame* root = doc->rootFrame();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        QTextBlockFormat kept = f;
        kept.clearProperty(QTextFormat::BlockNonBreakableLines);
        if (QTextCursor(b).currentFrame() == root) kept = fittedIndents(b, kept, room);
        if (kept != f) fixes.blocks.emplace_back(b.position(), kept);
        // A paragraph begun after a picture takes its format for the paragraph's mark, which is no
        // object and holds no picture.
        if (QTextCharFormat mark = b.charFormat(); mark.isImageFormat() || carriesPicture(mark)) {
            mark.clearProperty(QTextFormat::ObjectType);
            fixes.blockMarks.emplace_back(b.position(), withoutPicture(mark));
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment run = it.fragment();
            if (carriesPicture(run.charFormat()))
                fixes.runs.push_back(
                    {run.position(), run.position() + run.length(), withoutPicture(run.charFormat())});
        }
    }
}

void findFrameFixes(QTextDocument* doc, const Room& room, int from, int to, Fixes& fixes) {
    for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
        if (frame->lastPosition() < from || frame->firstPosition() > to) continue;
        const QTextFrameFormat f = frame->frameFormat();
        QTextFrameFormat kept = f;
        if (const auto* table = qobject_cast<const QTextTable*>(frame)) {
            kept = fittedTable(table, f.toTableFormat(), room);
        } else if (isTextFrame(frame) && f.width().type() == QTextLength::FixedLength &&
                   f.width().rawValue() > room.width) {
            kept.setWidth(QTextLength(QTextLength::FixedLength, room.width));
        }
        if (kept != f) fixes.frames.emplace_back(frame, kept);
    }
}

} // namespace

QString withBreakableSpaces(const QString& page) {
    if (!page.contains(QLatin1String("nowrap"), Qt::CaseInsensitive)) return page;
    // Only the style sheets and the tags' style attributes: the text says what it says.
    static const QRegularExpression styled(
        QStringLiteral("<style\\b[^>]*>.*?</style\\s*>|<[a-z][^>]*\\bstyle\\s*=[^>]*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression nowrap(QStringLiteral("white-space\\s*:\\s*nowrap"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(page.size());
    qsizetype copied = 0;
    for (auto found = styled.globalMatch(page); found.hasNext();) {
        const QRegularExpressionMatch m = found.next();
        out += QStringView(page).mid(copied, m.capturedStart() - copied);
        out += m.captured().replace(nowrap, QStringLiteral("white-space:normal"));
        copied = m.capturedEnd();
    }
    out += QStringView(page).mid(copied);
    return out;
}

bool rowKept(const QTextTable* table, int row) {
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (cell.row() == row && cell.format().boolProperty(kRowKeptProperty)) return true;
    }
    return false;
}

bool carriesPicture(const QTextFormat& format) {
    if (format.isImageFormat()) return false;
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.keyBegin(); it != properties.keyEnd(); ++it)
        if (isPictureProperty(*it)) return true;
    return false;
}

QTextCharFormat withoutPicture(QTextCharFormat format) {
    const QList<int> keys = format.properties().keys();
    for (const int key : keys)
        if (isPictureProperty(key)) format.clearProperty(key);
    return format;
}

bool keepDocumentRules(QTextDocument* doc, const WpPageSetup& page, int from, int to) {
    if (!doc) return false;
    if (to < 0) to = doc->characterCount();
    const Room room = roomOf(page);
    Fixes fixes;
    findBlockFixes(doc, room, from, to, fixes);
    findFrameFixes(doc, room, from, to, fixes);
    if (fixes.empty()) return false;
    // Formats only: no position moves while they are set.
    QTextCursor c(doc);
    c.joinPreviousEditBlock();
    for (const auto& [position, format] : fixes.blocks) {
        c.setPosition(position);
        c.setBlockFormat(format);
    }
    for (const auto& [position, format] : fixes.blockMarks) {
        c.setPosition(position);
        c.setBlockCharFormat(format);
    }
    for (const Fixes::Run& run : fixes.runs) {
        c.setPosition(run.start);
        c.setPosition(run.end, QTextCursor::KeepAnchor);
        c.setCharFormat(run.format);
    }
    for (const auto& [frame, format] : fixes.frames)
        frame->setFrameFormat(format);
    c.endEditBlock();
    return true;
}

void keepDocumentRules(WpDocumentParts& parts, const WpPageSetup& page) {
    WpDocumentRefs refs = refsOf(parts);
    refs.page = page;
    if (parts.body) keepRulesBySection(parts.body.get(), refs);
    for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
        keepDocumentRules(parts.slot(kind).get(), page);
    // A later section's own headers and footers on that section's page.
    for (const WpSection& section : sectionsOf(refs)) {
        if (section.bandsNumber == 0) continue;
        WpBands& own = parts.sectionBands[section.bandsNumber];
        for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
            keepDocumentRules(own.slot(kind).get(), section.page);
    }
}

} // namespace wordproc
