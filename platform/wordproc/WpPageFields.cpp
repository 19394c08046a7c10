#include "wordproc/WpPageFields.h"

#include "wordproc/WpFieldCodes.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpLayoutSteps.h"
#include "wordproc/WpPages.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <optional>
#include <utility>

namespace wordproc {

namespace {

using Runs = std::vector<std::pair<QString, QTextCharFormat>>;

// A page field's text as it stands and as it is to be.
struct Change {
    int start = 0;
    Runs before;
    QString after;
    QTextCharFormat format;
    [[nodiscard]] int beforeLength() const {
        int n = 0;
        for (const auto& run : before)
            n += int(run.first.size());
        return n;
    }
};

// The runs of [start, end) of the document.
Runs runsOf(const QTextDocument* doc, int start, int end) {
    Runs runs;
    for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() < end; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int from = std::max(start, f.position());
            const int to = std::min(end, f.position() + f.length());
            if (from < to) runs.emplace_back(f.text().mid(from - f.position(), to - from), f.charFormat());
        }
    return runs;
}

// [start, start + length) replaced by `runs`. The new text goes in after the old before the old
// goes, so that a caret at the end of the field stays at its end.
void replace(QTextDocument* doc, int start, int length, const Runs& runs) {
    QTextCursor c(doc);
    c.setPosition(start + length);
    for (const auto& [text, format] : runs)
        c.insertText(text, format);
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

// The changes made, from the last: those before a change do not move it.
void applyChanges(QTextDocument* doc, const std::vector<Change>& changes) {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        replace(doc, it->start, it->beforeLength(), Runs{{it->after, it->format}});
}

// And taken back, in the document as applyChanges() left it.
void revertChanges(QTextDocument* doc, const std::vector<Change>& changes) {
    std::vector<int> starts;
    int shift = 0;
    for (const Change& c : changes) {
        starts.push_back(c.start + shift);
        shift += int(c.after.size()) - c.beforeLength();
    }
    for (size_t i = changes.size(); i-- > 0;)
        replace(doc, starts[i], int(changes[i].after.size()), changes[i].before);
}

// The changes that make each field of `doc` show what `text` says (nothing: left as it is).
std::vector<Change> changesFor(const QTextDocument* doc,
                               const std::function<std::optional<QString>(const WpPageField&)>& text) {
    std::vector<Change> changes;
    for (const WpPageField& field : pageFieldsOf(doc)) {
        const std::optional<QString> shown = text(field);
        if (!shown) continue;
        Runs before = runsOf(doc, field.start, field.end);
        if (before.size() == 1 && before.front().first == *shown) continue;
        changes.push_back({field.start, std::move(before), *shown, field.format});
    }
    return changes;
}

} // namespace

bool mayHavePageFields(const QTextDocument* doc) {
    if (!doc) return false;
    const QList<QTextFormat> formats = doc->allFormats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QTextFormat& f) { return f.intProperty(kFieldProperty) != 0; });
}

std::vector<WpPageField> pageFieldsOf(const QTextDocument* doc) {
    std::vector<WpPageField> fields;
    if (!mayHavePageFields(doc)) return fields;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QString open; // the instruction of the field the runs before belong to
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            const bool page = format.intProperty(kFieldProperty) != 0 && !format.isImageFormat();
            const QString instruction = page ? fieldInstructionOf(format) : QString();
            if (page && instruction == open && !fields.empty())
                fields.back().end = f.position() + f.length();
            else if (page)
                fields.push_back({f.position(), f.position() + f.length(), format});
            open = instruction;
        }
    }
    return fields;
}

QString pageFieldText(const QTextCharFormat& field, const WpPage& page, int pages) {
    const int kind = field.intProperty(kFieldProperty);
    const int asked = pageNumberFormatOf(fieldInstructionOf(field));
    // A page's number is written as its section numbers its pages unless the field says how;
    // counts of pages in Arabic figures.
    if (kind == WpFieldPage) return pageNumberText(page.number, asked >= 0 ? asked : page.numberFormat);
    const int count = kind == WpFieldSectionPages ? page.sectionPages : pages;
    return pageNumberText(count, std::max(asked, 0));
}

void showPageNumbers(QTextDocument* doc, const std::function<QString(const WpPageField&)>& text) {
    applyChanges(doc,
                 changesFor(doc, [&text](const WpPageField& field) { return std::optional(text(field)); }));
}

bool numberBodyFields(const WpPagination& pages) {
    bool changed = false;
    auto* body = const_cast<QTextDocument*>(pages.refs().body);
    for (const WpPageRun& run : pages.runs()) {
        auto* flow = const_cast<QTextDocument*>(run.flow);
        if (!flow) continue;
        // The body holds the text of every run, and is laid out for some of them: each run's
        // fields are numbered where that run is laid out.
        const int offset = flow == body ? 0 : run.start;
        std::vector<Change> changes =
            changesFor(flow, [&](const WpPageField& field) -> std::optional<QString> {
                const int at = field.start + offset;
                if (at < run.start || at > run.end) return std::nullopt;
                const int index =
                    run.firstPage + WpPagination::flowPageAt(flow, field.start) - run.firstFlowPage;
                return pageFieldText(field.format, pages.page(index), pages.count());
            });
        if (changes.empty()) continue;
        if (flow != body) {
            applyChanges(flow, changes);
            changed = true;
        } else if (changeLayout(
                       body, [body, changes] { applyChanges(body, changes); },
                       [body, changes] { revertChanges(body, changes); })) {
            changed = true;
        }
    }
    return changed;
}

} // namespace wordproc
