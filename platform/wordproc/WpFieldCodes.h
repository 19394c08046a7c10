#pragma once
// Fields as Word and RTF files write them: an instruction ("PAGE", "DATE \@ "d/MM/yyyy"",
// "HYPERLINK "https://..."") and the result it showed when the file was saved.
//
// The page fields (the page's number, the pages of the document or of its section) are runs
// whose kFieldProperty (WpImages.h) says which; each page draws its own number there. A link is
// an anchor. A field whose result only the program that made the file can work out again (a date,
// a cross-reference) keeps its instruction on the runs of its result (kFieldCodeProperty): they
// show the result as it came and go back into the file as the same field. Any other field is kept
// as its result's text and told at the open.

#include <QString>
#include <QTextFormat>

class QTextCharFormat;

namespace wordproc {

// With WpFieldPage and WpFieldPageCount: the number of pages of the page's section.
inline constexpr int WpFieldSectionPages = 3;
// QString, of the runs of a field kept as its result: the field's instruction; of the runs of a
// page field whose instruction says more than its name (a format, "PAGE \* ROMAN"), that
// instruction.
inline constexpr int kFieldCodeProperty = QTextFormat::UserProperty + 4;

// How page numbers are written: as a page field's format switch says (\* ROMAN ...) or, without
// one, as the page's section numbers its pages (Word's w:pgNumType w:fmt, RTF \pgnucrm ...).
enum WpPageNumberFormat : int {
    WpPageArabic = 0,      // 1, 2, 3
    WpPageUpperRoman = 1,  // I, II, III
    WpPageLowerRoman = 2,  // i, ii, iii
    WpPageUpperLetter = 3, // A, B, ... Z, AA, BB
    WpPageLowerLetter = 4, // a, b, ... z, aa, bb
    WpPageArabicDash = 5,  // - 1 -
};
inline constexpr int kPageNumberFormats = 6;

// A number written in a page-number format.
[[nodiscard]] QString pageNumberText(int number, int format);
// The format an instruction's switch (\* ROMAN, \* alphabetic ...) asks for; -1 when it names
// none the page numbers know (then the section's format applies).
[[nodiscard]] int pageNumberFormatOf(const QString& instruction);

struct WpFieldCode {
    QString word;      // the field's name as the instruction gives it, in capitals: "PAGE", "MERGEFIELD"
    int page = 0;      // WpFieldPage, WpFieldPageCount or WpFieldSectionPages
    QString href;      // of HYPERLINK: the address, or "#name" for a place in the document
    bool kept = false; // a field kept with its result (kFieldCodeProperty)
    // Whether the field is read as a field, rather than kept as its result's text.
    [[nodiscard]] bool read() const { return page != 0 || !href.isEmpty() || kept; }
};

// What an instruction is.
[[nodiscard]] WpFieldCode fieldCodeOf(const QString& instruction);

// The instruction a run is written back with: its page field's (with the switches it came with),
// or the kept one; empty when it is no such field.
[[nodiscard]] QString fieldInstructionOf(const QTextCharFormat& format);

// The runs of a field: its format with the field's page kind or kept instruction, or as a link.
void applyFieldCode(QTextCharFormat& format, const WpFieldCode& code, const QString& instruction);

} // namespace wordproc
