#pragma once
// Objects in the text besides characters: pictures, text frames (boxes of text placed in the page)
// and section breaks, with the format properties that carry them through the document formats.

#include <QTextFormat>

class QTextCursor;
class QTextFrame;
class QTextDocument;

namespace wordproc {

// A block that starts a new section: the value says how (WpSectionStart).
inline constexpr int kSectionBreakProperty = QTextFormat::UserProperty + 40;
// Of a block that starts a section with a page of its own (WpSections.h): that page.
inline constexpr int kSectionPageProperty = QTextFormat::UserProperty + 92; // sectionPageValue()
// Of a block that starts a section with headers or footers of its own: their number in
// WpDocumentParts::sectionBands.
inline constexpr int kSectionBandsProperty = QTextFormat::UserProperty + 93; // int > 0
// A frame format that is a text frame (not a table or another frame): true.
inline constexpr int kTextFrameProperty = QTextFormat::UserProperty + 41;

enum WpSectionStart : int { WpSectionNewLine = 256, WpSectionNewPage = 512 };

// Kinds of object, as the selected-object member asks for them.
enum WpObjectKind : int { WpObjectImage = 4, WpObjectOle = 16, WpObjectTextFrame = 32 };

// Where an object stands: in the line (a text frame: in the flow, text above and below it), or
// floating at the left or right edge with the text flowing round it.
enum WpObjectPlacement : int { WpPlaceInline = 0, WpPlaceLeft = 1, WpPlaceRight = 2 };

// What the object dialog shows and changes of the selected picture or text frame. Lengths are
// twips.
struct WpObjectSettings {
    int kind = 0; // WpObjectImage or WpObjectTextFrame
    int width = 0;
    int height = 0;
    int naturalWidth = 0; // a picture's own size, its 100 %
    int naturalHeight = 0;
    int placement = WpPlaceInline;
    int distance = 0; // between the object and the text round it

    bool operator==(const WpObjectSettings&) const = default;
};

// The innermost text frame the cursor is in, or nullptr.
[[nodiscard]] QTextFrame* textFrameAt(const QTextCursor& cursor);
[[nodiscard]] bool isTextFrame(const QTextFrame* frame);

// A text frame's format: size and distance in twips, placement as WpObjectPlacement.
[[nodiscard]] QTextFrameFormat textFrameFormat(int width, int height, int placement, int distance);

// Qt draws a page by going over every paragraph of each frame that reaches the page, from the
// frame's first paragraph to its last: one frame of a hundred thousand paragraphs (a drawing of as
// many text boxes, read as one box) made every page cost all of them, and its export the square of
// its boxes. A text frame that a reader fills with consecutive paragraphs, that grows with its text
// and stands in the flow, is made of frames of at most this many paragraphs, one below the other:
// a page then goes over the paragraphs of the few frames that reach it.
inline constexpr int kParagraphsPerTextFrame = 256;
// Whether a text frame of this size and placement, filled with kParagraphsPerTextFrame paragraphs,
// goes on in a frame of its own below it (a frame of a fixed height, or one floating at an edge,
// would not look the same made of several).
[[nodiscard]] inline bool textFrameGoesOnBelow(int height, int placement) {
    return height <= 0 && placement == WpPlaceInline;
}

} // namespace wordproc
