#pragma once
// Page fields as the pages show them: the page's number, the pages of the document or of the
// page's section (kFieldProperty, WpImages.h; their instruction's format switch, WpFieldCodes.h).
//
// A field is one value however many runs its result took in the file ("1" and an italic "2"): the
// runs that follow each other with the same instruction are one field, as the writers write them
// back, and show the value in the format of the first. In a header or footer each page shows its
// own number on a copy; in the body, where a field stands on one page, the text itself shows it,
// a layout change (WpLayoutSteps.h) made whenever the pages are counted.

#include <QString>
#include <QTextFormat>

#include <functional>
#include <vector>

class QTextDocument;

namespace wordproc {

struct WpPage;
class WpPagination;

// A page field of a document: the characters of its result.
struct WpPageField {
    int start = 0;
    int end = 0;
    QTextCharFormat format; // of its first run
};

// Whether the document has page fields at all, from its formats (without reading its text).
[[nodiscard]] bool mayHavePageFields(const QTextDocument* doc);
// The page fields of a document, in order.
[[nodiscard]] std::vector<WpPageField> pageFieldsOf(const QTextDocument* doc);

// What a page field shows on `page` of a document of `pages` pages.
[[nodiscard]] QString pageFieldText(const QTextCharFormat& field, const WpPage& page, int pages);

// Shows `text` of each page field of `doc` (a document without history: a copy made to draw it).
void showPageNumbers(QTextDocument* doc, const std::function<QString(const WpPageField&)>& text);

// Brings the page fields written in the body (of the runs laid out on it) and in the copies of
// the other runs to the pages as `pages` counts them. True when any text changed (the pages are
// then counted again).
bool numberBodyFields(const WpPagination& pages);

} // namespace wordproc
