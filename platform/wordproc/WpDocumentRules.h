#pragma once
// What every document of the control keeps, whichever reader, paste or key made it:
//
// - Every paragraph wraps at the margin. Qt's "non-breakable lines" of a paragraph turn its
//   wrapping off, so that a long paragraph runs off the page and the print and the PDF lose the
//   rest of it: a document never keeps that flag. Word processors' "keep lines together" (not to
//   split the paragraph across pages, which Word's heading styles carry) is kKeepLinesProperty,
//   carried from and to the formats that have it; the layout does not act on it. So are "keep with
//   next" (no page ends after the paragraph) and a table row's "may not break across pages".
// - A paragraph's indents leave it room between the margins, and they never reach past the edge
//   of the paper; a table is never wider than the text, nor a text frame.
// - Text never carries picture data. A character typed over or after a picture, or a paragraph
//   begun after one, takes over the picture's character format, its name, size and encoded bytes
//   included: a scan the user removed would stay, unseen, in every file saved afterwards.

#include "wordproc/WpDocumentParts.h"

#include <QTextFormat>

class QTextDocument;
class QTextTable;

namespace wordproc {

inline constexpr int kKeepLinesProperty = QTextFormat::UserProperty + 43; // bool
inline constexpr int kKeepNextProperty = QTextFormat::UserProperty + 90;  // bool, of a paragraph
// Bool, of the cells that begin a row that may not break across pages.
inline constexpr int kRowKeptProperty = QTextFormat::UserProperty + 91;

// Whether row `row` of the table may not break across pages: a cell that begins in it says so.
[[nodiscard]] bool rowKept(const QTextTable* table, int row);

// Whether a format other than a picture's carries properties of one (the picture's own format,
// an object, is left alone).
[[nodiscard]] bool carriesPicture(const QTextFormat& format);
// The format without a picture's properties.
[[nodiscard]] QTextCharFormat withoutPicture(QTextCharFormat format);

// Brings the paragraphs, tables and text frames of `doc` that lie between `from` and `to` (to
// -1: the end) within the rules above, for a page of `page`. What it changes is part of the
// edit that made the document so, undone with it. True when it changed anything.
bool keepDocumentRules(QTextDocument* doc, const WpPageSetup& page, int from = 0, int to = -1);

// Every document of the parts, each on `page`.
void keepDocumentRules(WpDocumentParts& parts, const WpPageSetup& page);

// An HTML page whose text kept on one line (CSS white-space: nowrap) wraps as any other, before Qt's
// reader joins its words with non-breaking spaces: the margin then cut them in the middle of a word.
[[nodiscard]] QString withBreakableSpaces(const QString& page);

} // namespace wordproc
