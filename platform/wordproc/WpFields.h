#pragma once
// Fields and paragraph frames of a document.
//
// A field is a link (to a file or address, or to a target of the same document) or a target (a
// named place). It is a run of characters whose character format carries the field's id, kind and
// tag; the anchor properties of the same format mirror them, so every reader and writer (RTF,
// DOCX, HTML, the control's own format) sees an ordinary link or bookmark. A target holds its place
// with one invisible character (a word joiner), so it stays put while the text around it changes.
//
// A paragraph frame is a set of lines around a paragraph (left, right, top, bottom, lines at its
// tab stops), single or double, with a line width and a distance from the text. It lives on the
// paragraph's block format and is painted over the text, on screen, in previews and in print.

#include <QList>
#include <QRectF>
#include <QString>
#include <QTextBlock>
#include <QTextFormat>

#include <map>
#include <utility>
#include <vector>

class QPainter;
class QTextBlockFormat;
class QTextDocument;
class QXmlStreamReader;
class QXmlStreamWriter;

namespace wordproc {

// ---- fields --------------------------------------------------------------------------------------

inline constexpr int kFieldIdProperty = QTextFormat::UserProperty + 64;     // int > 0
inline constexpr int kFieldKindProperty = QTextFormat::UserProperty + 65;   // WpFieldType
inline constexpr int kFieldTagProperty = QTextFormat::UserProperty + 66;    // QString
inline constexpr int kFieldOptionProperty = QTextFormat::UserProperty + 67; // int
// The character that holds a target without text of its own.
inline constexpr char16_t kFieldMarker = 0x2060;

enum WpFieldType : int { WpFieldLink = 1, WpFieldLocalLink = 2, WpFieldTarget = 4 };

struct WpFieldRange {
    int id = 0;
    int start = 0; // first character
    int end = 0;   // one past the last character
};

// The fields of a document in the order of the text, each once (its first run when a copy of the
// same id was pasted elsewhere).
[[nodiscard]] QList<WpFieldRange> fieldsOf(const QTextDocument* doc);
// The id of the field the character at `position` belongs to, 0 when none.
[[nodiscard]] int fieldIdAt(const QTextDocument* doc, int position);
[[nodiscard]] int maxFieldId(const QTextDocument* doc);
// The field's text without its target marker.
[[nodiscard]] QString fieldText(const QTextDocument* doc, const WpFieldRange& field);

// Turns the links and bookmarks a reader produced into fields: a bookmark on a run becomes a target
// of its own in front of it, a link run gets its kind and tag, and every field run gets an id from
// `firstId` on (runs of one link that follow each other share one). Runs that already are fields
// keep their ids unless an id is used twice; then the later one is given a new id.
void normalizeFields(QTextDocument* doc, int firstId = 1);

// The character format of a field: kind, tag and the anchor properties that mirror them.
void applyFieldFormat(QTextCharFormat& format, int id, int kind, const QString& tag);

// Small flags before each target, for the control's target markers.
void paintTargetMarkers(QPainter* painter, const QTextDocument* doc, const QRectF& clip);

// ---- paragraph frames ----------------------------------------------------------------------------

inline constexpr int kFramePartsProperty = QTextFormat::UserProperty + 68; // bits below
inline constexpr int kFrameWidthProperty = QTextFormat::UserProperty + 69; // twips
inline constexpr int kFrameGapProperty = QTextFormat::UserProperty + 70;   // twips

enum WpFramePart : int {
    WpFrameLeft = 1,
    WpFrameRight = 2,
    WpFrameTop = 4,
    WpFrameBottom = 8,
    WpFrameTabLines = 16,
    WpFrameSingle = 32, // written to switch double lines off; never stored
    WpFrameDouble = 64,
    WpFrameConnected = 128,
};
inline constexpr int kFrameLines = WpFrameLeft | WpFrameRight | WpFrameTop | WpFrameBottom | WpFrameTabLines;
inline constexpr int kDefaultFrameWidth = 20; // 1 point
inline constexpr int kDefaultFrameGap = 80;   // 4 points

[[nodiscard]] int frameParts(const QTextBlockFormat& format);
[[nodiscard]] int frameWidth(const QTextBlockFormat& format);
[[nodiscard]] int frameGap(const QTextBlockFormat& format);
// The parts after a change written as the control's value: the low byte switches parts on, the
// high byte switches them off, 32 turns double lines to single ones.
[[nodiscard]] int changedFrameParts(int parts, int change);

// The frame lines of every framed paragraph inside `clip` (layout pixels of the document).
void paintParagraphFrames(QPainter* painter, const QTextDocument* doc, const QRectF& clip);

// The frames of a laid-out document, found once and then painted a page at a time: a document
// printed page by page is gone over once, not once for every page.
class ParagraphFrames {
public:
    explicit ParagraphFrames(const QTextDocument* doc);
    // The frame lines inside `clip`, as paintParagraphFrames() paints them.
    void paint(QPainter* painter, const QRectF& clip) const;

private:
    struct Framed {
        QTextBlock block;
        QRectF rect; // the frame's lines lie on this rectangle
        int parts = 0;
        bool joinsPrevious = false;
        bool joinsNext = false;
    };
    [[nodiscard]] std::pair<qint64, qint64> bandsOf(double top, double bottom) const;

    std::vector<Framed> framed_;
    double band_ = 1; // the height of a page
    std::map<qint64, std::vector<size_t>> byBand_;
};

// The RTF paragraph words of a frame (\brdrl\brdrs\brdrw20\brsp80 ...), empty without lines.
[[nodiscard]] QByteArray rtfFrameWords(const QTextBlockFormat& format);
// WordprocessingML: the frame as <w:pBdr> (line sizes in eighths of a point, distances in points),
// and read back from the <w:pBdr> element the reader stands on (it reads to the element's end).
void writeDocxFrame(QXmlStreamWriter& xml, const QString& ns, const QTextBlockFormat& format);
void readDocxFrame(QXmlStreamReader& xml, const QString& ns, QTextBlockFormat& format);

} // namespace wordproc
