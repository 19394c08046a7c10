/*
 * Saves a word-processor document to the editor's own binary format and reads it back.
 * NativeWriter walks the QTextDocument frame by frame and puts out tagged records through Out; In
 * decodes the same bytes with limits on each value, and NativeReader rebuilds the document with
 * text cursors. The file is a flat sequence without offsets, so writer and reader must agree on
 * every field, its order and its width. Failure travels through In::ok, which stays false once
 * cleared, and one read budget is shared by the body, the headers and the footers.
 */
#include "wordproc/WpNativeFormat.h"

#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpFieldCodes.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpObjects.h"
#include "wordproc/WpReadBudget.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace wordproc {

namespace {

// Eight characters without a terminating zero, written and compared as exactly 8 bytes.
constexpr char kMagic[8] = {'T', 'V', 'W', 'P', 'D', 'O', 'C', '1'};
// Sections' parts after the document's own headers and footers.
constexpr quint8 kSectionsMark = 'S';
// After them, how the first section numbers its pages (later sections' is on their paragraph).
constexpr quint8 kNumberingMark = 'N';
// The general message for a read that fails; when the budget refused the document, its own error
// is shown instead.
const QString kErrBad = QStringLiteral("El documento está dañado o no tiene el formato del editor.");

// These numbers are stored in files, so existing ones cannot change. TagEnd has to stay 0: a read
// past the end of the data also yields 0, and the loops then stop and look at In::ok.
enum Tag : quint8 {
    TagEnd = 0,
    TagBlock = 1,
    TagTable = 2,
    TagCell = 3,
    TagFragment = 4,
    TagImage = 5,
    TagTextFrame = 6, // a text frame's format, its content, TagEnd
};

// Stored before each property value to tell how to decode it. 0 is left out here because it marks
// a value that was not kept, written by Out::value and read back as an invalid QVariant.
enum ValueKind : quint8 {
    VBool = 1,
    VInt = 2,
    VDouble = 3,
    VString = 4,
    VColor = 5,
    VBrush = 6,
    VLength = 7,
    VLengthList = 8,
    VStringList = 9,
    VBytes = 10,
    VTabs = 11,
    VPen = 12,
    VList = 13,
    VTab = 14,
};

// ---- writing -------------------------------------------------------------------------------

class Out {
public:
    // What is written, its pictures' bytes left to be read as the file goes out.
    WpWrittenFile file;
    // Bound to the text of `file`, so it must be declared after it; whatever is appended here
    // lands in the file that writeNativeFile returns.
    QByteArray& bytes = file.text;
    void u8(quint8 v) { bytes.append(char(v)); }
    void i32(qint32 v) {
        char b[4];
        std::memcpy(b, &v, 4); // the format is little-endian, as every machine it runs on
        bytes.append(b, 4);
    }
    void f64(double v) {
        char b[8];
        std::memcpy(b, &v, 8);
        bytes.append(b, 8);
    }
    // A 32-bit length, then the bytes. In::blob relies on that length to refuse data that runs
    // past the end.
    void blob(const QByteArray& b) {
        i32(qint32(b.size()));
        bytes.append(b);
    }
    void str(const QString& s) { blob(s.toUtf8()); }

    // Writes a kind byte and then the value. Each branch must put out exactly the bytes that the
    // same kind takes in In::value, since nothing else marks where a value ends.
    void value(const QVariant& v) {
        switch (v.userType()) {
        case QMetaType::Bool:
            u8(VBool);
            u8(v.toBool());
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            // The three integer types share one 32-bit form and come back as int, which is the
            // type In::format tests when it checks ranges.
            u8(VInt);
            i32(v.toInt());
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            u8(VDouble);
            f64(v.toDouble());
            return;
        case QMetaType::QString:
            u8(VString);
            str(v.toString());
            return;
        case QMetaType::QColor:
            u8(VColor);
            // The validity goes in a byte of its own because rgba() alone cannot tell an invalid
            // colour from black.
            i32(qint32(v.value<QColor>().rgba()));
            u8(v.value<QColor>().isValid());
            return;
        case QMetaType::QBrush: {
            const QBrush b = v.value<QBrush>();
            u8(VBrush);
            i32(qint32(b.style()));
            i32(qint32(b.color().rgba()));
            return;
        }
        case QMetaType::QPen: {
            const QPen p = v.value<QPen>();
            u8(VPen);
            i32(qint32(p.style()));
            f64(p.widthF());
            i32(qint32(p.color().rgba()));
            return;
        }
        case QMetaType::QStringList: {
            u8(VStringList);
            const QStringList l = v.toStringList();
            i32(qint32(l.size()));
            for (const QString& s : l)
                str(s);
            return;
        }
        case QMetaType::QByteArray:
            u8(VBytes);
            blob(v.toByteArray());
            return;
        case QMetaType::QVariantList: {
            const QVariantList l = v.toList();
            u8(VList);
            i32(qint32(l.size()));
            for (const QVariant& x : l)
                value(x);
            return;
        }
        default:
            break;
        }
        // These types have no constant in QMetaType to switch on, so they are compared by their
        // registered ids.
        if (v.userType() == qMetaTypeId<QTextOption::Tab>()) {
            const auto t = v.value<QTextOption::Tab>();
            u8(VTab);
            f64(t.position);
            i32(t.type);
            i32(t.delimiter.unicode());
            return;
        }
        if (v.userType() == qMetaTypeId<QTextLength>()) {
            const QTextLength l = v.value<QTextLength>();
            u8(VLength);
            i32(l.type());
            f64(l.rawValue());
            return;
        }
        if (v.userType() == qMetaTypeId<QList<QTextLength>>()) {
            const auto l = v.value<QList<QTextLength>>();
            u8(VLengthList);
            i32(qint32(l.size()));
            for (const QTextLength& x : l) {
                i32(x.type());
                f64(x.rawValue());
            }
            return;
        }
        if (v.userType() == qMetaTypeId<QList<QTextOption::Tab>>()) {
            const auto l = v.value<QList<QTextOption::Tab>>();
            u8(VTabs);
            i32(qint32(l.size()));
            for (const QTextOption::Tab& t : l) {
                f64(t.position);
                i32(t.type);
                i32(t.delimiter.unicode());
            }
            return;
        }
        // The property was already counted by format(), so it still needs its kind byte: the
        // reader takes key and 0, 5 bytes, and skips the property without losing its place.
        u8(0); // a kind this format does not keep
    }

    // Writes type, number of properties, then key and value pairs. ObjectIndex is an index into
    // the tables of the living document and means nothing in a file, so it is left out of the
    // count as well as of the loop; if the two disagreed, the reader would take the wrong number
    // of pairs.
    void format(const QTextFormat& f) {
        const QMap<int, QVariant> props = f.properties();
        qint32 n = 0;
        for (auto it = props.begin(); it != props.end(); ++it)
            if (it.key() != QTextFormat::ObjectIndex) ++n;
        i32(f.type());
        i32(n);
        for (auto it = props.begin(); it != props.end(); ++it) {
            if (it.key() == QTextFormat::ObjectIndex) continue;
            i32(it.key());
            value(it.value());
        }
    }
};

// Turns documents into records. One writer serves every part of a file in turn, and only the list
// numbers are reset between them.
class NativeWriter {
public:
    Out out;
    // The number given to each list of the document being written; 0 is kept for a paragraph in no
    // list.
    std::map<const QTextList*, int> lists;

    // A paragraph is its block format, the character format of its mark, its list number (with the
    // list's format when not 0), its fragments and pictures, and TagEnd.
    void block(const QTextBlock& b) {
        out.u8(TagBlock);
        out.format(b.blockFormat());
        out.format(b.charFormat());
        if (QTextList* l = b.textList()) {
            // emplace leaves a known list as it is, so the number only counts when the list is
            // new: the first list met gets 1, the second 2, and a later item of the first finds 1
            // again. The format is repeated with each item, though the reader builds the list from
            // the first one.
            auto [it, added] = lists.emplace(l, int(lists.size()) + 1);
            out.i32(it->second);
            out.format(l->format());
        } else {
            out.i32(0);
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            if (f.isImageFormat()) {
                const WpPictureBytes data = pictureBytesOf(b.document(), f.toImageFormat());
                const QByteArray kind = data.kind();
                // The bytes follow the format once; inside it too they doubled the file.
                QTextCharFormat shown = f;
                shown.clearProperty(kImageBytesProperty);
                shown.clearProperty(kImageHeldProperty);
                // Qt joins neighbouring characters of equal format into one fragment, so the same
                // picture three times in a row is one fragment of length 3 and is written as three
                // records.
                for (int i = 0; i < frag.length(); ++i) {
                    out.u8(TagImage);
                    out.format(shown);
                    // The reader takes the picture with blob(), a length and then the bytes,
                    // followed by the kind as a second blob.
                    out.file.picture(data, WpPictureEncoding::SizedBytes);
                    out.blob(kind);
                }
            } else {
                out.u8(TagFragment);
                out.format(f);
                out.str(frag.text());
            }
        }
        out.u8(TagEnd);
    }

    // Walks a frame's children in document order. Tables and text frames get records of their own;
    // any other frame leaves no trace, and its content is written as part of the frame around it.
    void frame(const QTextFrame* f) {
        for (auto it = f->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* t = qobject_cast<QTextTable*>(child)) {
                    table(t);
                } else if (isTextFrame(child)) {
                    out.u8(TagTextFrame);
                    out.format(child->frameFormat());
                    frame(child);
                    out.u8(TagEnd);
                } else {
                    frame(child);
                }
            } else {
                block(it.currentBlock());
            }
        }
    }

    // Writes the grid size and then a record for each real cell, ended by TagEnd, because merged
    // cells make the number of records smaller than rows times columns.
    void table(const QTextTable* t) {
        out.u8(TagTable);
        out.format(t->format());
        out.i32(t->rows());
        out.i32(t->columns());
        for (int r = 0; r < t->rows(); ++r)
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                // A merged cell is returned for every position it covers; only its top left one is
                // written. With a cell at (0,0) spanning two columns, cellAt(0,1) reports column
                // 0, so c = 1 is skipped.
                if (cell.row() != r || cell.column() != c) continue;
                out.u8(TagCell);
                out.i32(r);
                out.i32(c);
                out.i32(cell.rowSpan());
                out.i32(cell.columnSpan());
                out.format(cell.format());
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (QTextFrame* child = it.currentFrame()) {
                        if (auto* nested = qobject_cast<QTextTable*>(child))
                            table(nested);
                        else
                            frame(child);
                    } else {
                        block(it.currentBlock());
                    }
                }
                out.u8(TagEnd);
            }
        out.u8(TagEnd);
    }

    // A part is a presence byte and, when present, its root frame format, default font, content
    // and TagEnd. A null document is the single byte 0, which readDocument returns as null without
    // failing.
    void document(const QTextDocument* doc) {
        // List numbers are local to a part, as the reader starts each part with an empty map.
        lists.clear();
        if (!doc) {
            out.u8(0);
            return;
        }
        out.u8(1);
        out.format(doc->rootFrame()->frameFormat());
        out.str(doc->defaultFont().toString());
        frame(doc->rootFrame());
        out.u8(TagEnd);
    }
};

// ---- reading -------------------------------------------------------------------------------

// Lengths in layout pixels are kept within 22 inches, the largest paper: a cell spacing of 100,000
// pixels in a table of a few hundred rows made a layout of tens of thousands of pages.
constexpr double kMaxLengthPx = 2112.0;
// Numbers of indents (40 pixels each) and quote levels.
constexpr int kMaxIndents = 50;
// Borders, margins, padding and spacing of tables and their cells, up to an inch: each row of a
// table declared in a few bytes would otherwise be as tall as a page.
constexpr double kMaxFramePx = 96.0;

// Relies on the order of Qt's property numbers. The frame's width and height lie between the first
// two ranges and are left out on purpose, so the one-inch limit does not touch them; the last
// range takes in the padding and border widths of the four sides of a cell.
bool isFrameSpacing(int key) {
    return (key >= QTextFormat::FrameBorder && key <= QTextFormat::FramePadding) ||
           (key >= QTextFormat::FrameTopMargin && key <= QTextFormat::FrameRightMargin) ||
           key == QTextFormat::TableCellSpacing || key == QTextFormat::TableCellPadding ||
           (key >= QTextFormat::TableCellTopPadding && key <= QTextFormat::TableCellRightBorder);
}

// Forces any type and value into a usable length: type 2 with 250 becomes 100 percent, type 1 with
// 5000 becomes 2112 pixels, and a negative value becomes 0.
QTextLength saneLength(int type, double value) {
    const auto t = QTextLength::Type(std::clamp(type, 0, 2));
    const double limit = t == QTextLength::PercentageLength ? 100.0 : kMaxLengthPx;
    return QTextLength(t, std::clamp(value, 0.0, limit));
}

// The properties that Qt reads back as an enumeration, with the values the enumeration holds. A
// value outside them (only a damaged or made-up file has one) is dropped: converted to the
// enumeration it would be undefined, and writers switch over it.
std::optional<std::pair<int, int>> enumRange(int key) {
    switch (key) {
    case QTextFormat::TextUnderlineStyle:
        return std::pair{int(QTextCharFormat::NoUnderline), int(QTextCharFormat::SpellCheckUnderline)};
    case QTextFormat::ListStyle:
        // Qt numbers its list styles downwards from zero, so the range runs from the negative
        // upper Roman style up to the undefined one at 0.
        return std::pair{int(QTextListFormat::ListUpperRoman), int(QTextListFormat::ListStyleUndefined)};
    case QTextFormat::TextVerticalAlignment:
        return std::pair{int(QTextCharFormat::AlignNormal), int(QTextCharFormat::AlignBaseline)};
    case QTextFormat::FontCapitalization:
        return std::pair{int(QFont::MixedCase), int(QFont::Capitalize)};
    case QTextFormat::FontStyleHint:
        return std::pair{int(QFont::Helvetica), int(QFont::Fantasy)};
    case QTextFormat::FontStyleStrategy:
        // The strategies are flags that combine, so the whole 16 bits are accepted instead of a
        // first and last enumerator.
        return std::pair{0, 0xFFFF};
    case QTextFormat::FontHintingPreference:
        return std::pair{int(QFont::PreferDefaultHinting), int(QFont::PreferFullHinting)};
    case QTextFormat::FontLetterSpacingType:
        return std::pair{int(QFont::PercentageSpacing), int(QFont::AbsoluteSpacing)};
    case QTextFormat::LayoutDirection:
        return std::pair{int(Qt::LeftToRight), int(Qt::LayoutDirectionAuto)};
    case QTextFormat::BlockMarker:
        return std::pair{int(QTextBlockFormat::MarkerType::NoMarker),
                         int(QTextBlockFormat::MarkerType::Checked)};
    case QTextFormat::CssFloat: // a frame's position
        return std::pair{int(QTextFrameFormat::InFlow), int(QTextFrameFormat::FloatRight)};
    case QTextFormat::FrameBorderStyle:
    case QTextFormat::TableCellTopBorderStyle:
    case QTextFormat::TableCellBottomBorderStyle:
    case QTextFormat::TableCellLeftBorderStyle:
    case QTextFormat::TableCellRightBorderStyle:
        return std::pair{int(QTextFrameFormat::BorderStyle_None), int(QTextFrameFormat::BorderStyle_Outset)};
    default:
        // Not an enumeration: format() limits the value by its type instead of dropping it.
        return std::nullopt;
    }
}

// Decodes the bytes in place, keeping only a pointer, so the array given to it must outlive it.
// After a failure the basic reads return zero or empty values, which lets callers make several
// reads and check `ok` once, before using the results.
class In {
public:
    explicit In(const QByteArray& b) : budget(b.size()), d_(b.constData()), n_(b.size()) {}
    bool ok = true;
    WpReadBudget budget;

    // Takes from the budget; a refusal ends the read.
    bool within(bool charged) {
        // Never sets `ok` back to true: a charge that is granted after an earlier failed read
        // still returns false.
        if (!charged) ok = false;
        return ok;
    }

    // Checks that k bytes are left without moving on. A negative k, as from a damaged length,
    // fails too.
    bool has(qsizetype k) {
        if (!ok || k < 0 || pos_ + k > n_) ok = false;
        return ok;
    }
    quint8 u8() { return has(1) ? quint8(d_[pos_++]) : 0; }
    [[nodiscard]] bool atEnd() const { return pos_ >= n_; }
    qint32 i32() {
        if (!has(4)) return 0;
        qint32 v;
        std::memcpy(&v, d_ + pos_, 4);
        pos_ += 4;
        return v;
    }
    double f64() {
        if (!has(8)) return 0;
        double v;
        std::memcpy(&v, d_ + pos_, 8);
        pos_ += 8;
        // NaN and infinities become 0 here because std::clamp, used on these values later, would
        // let a NaN through.
        return std::isfinite(v) ? v : 0.0;
    }
    QByteArray blob() {
        const qint32 len = i32();
        if (!has(len)) return {};
        QByteArray b(d_ + pos_, len);
        pos_ += len;
        // A copy of the bytes, so pictures and strings do not depend on the input buffer.
        return b;
    }
    QString str() { return QString::fromUtf8(blob()); }
    // Counts are checked against what is left, so a damaged count cannot ask for a huge allocation.
    qint32 count(int minBytesEach) {
        // `minBytesEach` is the smallest size one element can have in the file. A list claiming
        // 1,000,000 tabs at 16 bytes each is refused unless 16,000,000 bytes are left. The product
        // is taken in qsizetype so that it does not wrap at 32 bits.
        const qint32 c = i32();
        if (c < 0 || !has(qsizetype(c) * minBytesEach)) {
            ok = false;
            return 0;
        }
        return c;
    }

    QVariant value() {
        switch (u8()) {
        case VBool:
            return bool(u8());
        case VInt:
            return i32();
        case VDouble:
            return f64();
        case VString:
            return str();
        case VColor: {
            const QColor c = QColor::fromRgba(QRgb(i32()));
            // The validity byte is read whatever the colour, so the position stays right for an
            // invalid one too.
            return u8() ? QVariant(c) : QVariant(QColor());
        }
        case VBrush: {
            const int style = i32();
            const QColor c = QColor::fromRgba(QRgb(i32()));
            // The upper limit works out as 17 - 3 = 14, Qt's last hatch pattern. Gradients and
            // textures need data that is not stored with a brush, so their styles are brought down
            // to it.
            return QBrush(c, Qt::BrushStyle(std::clamp(style, 0, int(Qt::ConicalGradientPattern) - 3)));
        }
        case VPen: {
            const int style = i32();
            const double w = f64();
            const QColor c = QColor::fromRgba(QRgb(i32()));
            // Style 5 is the last of Qt's built-in dash styles; the custom one after it would need
            // a dash pattern that is not stored.
            return QPen(QBrush(c), std::clamp(w, 0.0, 100.0), Qt::PenStyle(std::clamp(style, 0, 5)));
        }
        case VLength: {
            // Type and value go through variables because C++ does not fix the order in which
            // function arguments are evaluated, and two reads inside the call could be swapped.
            const int t = i32();
            const double v = f64();
            return QVariant::fromValue(saneLength(t, v));
        }
        case VLengthList: {
            QList<QTextLength> l;
            // 12 bytes each: a 4-byte type and an 8-byte value.
            const qint32 c = count(12);
            for (qint32 i = 0; i < c && ok; ++i) {
                const int t = i32();
                const double v = f64();
                l.append(saneLength(t, v));
            }
            return QVariant::fromValue(l);
        }
        case VStringList: {
            QStringList l;
            const qint32 c = count(4);
            for (qint32 i = 0; i < c && ok; ++i)
                l.append(str());
            return l;
        }
        case VBytes:
            return blob();
        case VTabs: {
            QList<QTextOption::Tab> l;
            const qint32 c = count(16);
            // 16 bytes each: the position in 8, then type and delimiter in 4 each.
            for (qint32 i = 0; i < c && ok; ++i) {
                QTextOption::Tab t;
                t.position = std::clamp(f64(), 0.0, kMaxLengthPx);
                t.type = QTextOption::TabType(std::clamp(i32(), 0, 3));
                t.delimiter = QChar(char16_t(i32()));
                l.append(t);
            }
            return QVariant::fromValue(l);
        }
        case VTab: {
            QTextOption::Tab t;
            t.position = std::clamp(f64(), 0.0, kMaxLengthPx);
            t.type = QTextOption::TabType(std::clamp(i32(), 0, 3));
            t.delimiter = QChar(char16_t(i32()));
            return QVariant::fromValue(t);
        }
        case VList: {
            // value() calls itself only for lists, so this bounds the recursion: four levels are
            // read and a fifth fails. The failed path leaves the counter raised, which does no
            // harm as the read is over.
            if (++listDepth_ > 4) {
                ok = false;
                return {};
            }
            QVariantList l;
            const qint32 c = count(1);
            for (qint32 i = 0; i < c && ok; ++i)
                l.append(value());
            --listDepth_;
            return l;
        }
        // Reached both for a value that was not kept and when the data ran out, since u8() then
        // returns 0; `ok` tells the two apart.
        case 0:
            return {};
        default:
            ok = false;
            return {};
        }
    }

    // A format of the expected kind, with only values the layout can live with; a damaged kind
    // fails the read.
    QTextFormat format(int expectedType) {
        const qint32 type = i32();
        // A property takes at least 5 bytes, its 4-byte key and its kind.
        const qint32 n = count(5);
        if (type != expectedType) ok = false;
        QTextFormat f(expectedType);
        for (qint32 i = 0; i < n && ok; ++i) {
            const qint32 key = i32();
            QVariant v = value();
            // The value has been read in full by now, so skipping it leaves the position at the
            // next key.
            if (!ok || !v.isValid()) continue;
            // Object links and cell spans are made again by the reader, never taken from the file.
            if (key == QTextFormat::ObjectIndex || key == QTextFormat::TableCellRowSpan ||
                key == QTextFormat::TableCellColumnSpan)
                continue;
            const auto range = enumRange(key);
            if (range && v.userType() == QMetaType::Int) {
                // An enumeration value out of range is dropped rather than clamped, leaving the
                // property unset and Qt's default in force.
                if (v.toInt() < range->first || v.toInt() > range->second) continue;
            } else if (v.userType() == QMetaType::Double) {
                v = std::clamp(v.toDouble(), -kMaxLengthPx, kMaxLengthPx);
            } else if (v.userType() == QMetaType::Int) {
                v = std::clamp(v.toInt(), -65535, 65535);
            }
            // These narrower limits come after the general ones and have the last word: a point
            // size of 5000 is first cut to 2112 and then to 1638, and one of -3 becomes 1.
            if (key == QTextFormat::FontPointSize) v = std::clamp(v.toDouble(), 1.0, 1638.0);
            if (key == QTextFormat::FontWeight) v = std::clamp(v.toInt(), 1, 1000);
            if (key == QTextFormat::BlockIndent || key == QTextFormat::ListIndent ||
                key == QTextFormat::BlockQuoteLevel)
                v = std::clamp(v.toInt(), 0, kMaxIndents);
            // 1638 points at 96 pixels to 72 points make 2184 pixels, so both ways of giving a
            // size share one limit.
            if (key == QTextFormat::FontPixelSize) v = std::clamp(v.toInt(), 1, 2184); // 1638 points
            if (key == QTextFormat::LineHeight) v = std::clamp(v.toDouble(), 0.0, kMaxLengthPx);
            if (isFrameSpacing(key) && v.userType() == QMetaType::Double)
                v = std::clamp(v.toDouble(), 0.0, kMaxFramePx);
            f.setProperty(key, v);
        }
        // Returned even when the read failed, holding what was set until then; callers have to
        // check `ok` before using it.
        return f;
    }

private:
    const char* d_;
    qsizetype n_;
    qsizetype pos_ = 0;
    int listDepth_ = 0;
};

// Counts text frames and table cells alike, as both call content() again one level deeper.
constexpr int kMaxNesting = 32;

// Rebuilds one document part from its records. A new reader is made for each part, so list numbers
// and table depth start afresh.
class NativeReader {
public:
    // Shares the caller's In, so position, failure and budget carry on from one part to the next.
    explicit NativeReader(In& in) : in_(in) {}

    // Reads blocks and tables up to the closing tag into the cursor's place.
    bool content(QTextDocument* doc, QTextCursor& cursor, bool& fresh, int depth) {
        if (depth > kMaxNesting) return in_.within(in_.budget.nesting(depth));
        while (in_.ok) {
            const quint8 tag = in_.u8();
            // Data that ends too soon also gives 0 here, so the result is `ok` and not simply
            // true.
            if (tag == TagEnd) return in_.ok;
            if (tag == TagBlock) {
                if (!block(doc, cursor, fresh)) return false;
            } else if (tag == TagTable) {
                if (!table(doc, cursor, fresh, depth)) return false;
            } else if (tag == TagTextFrame) {
                if (!textFrame(doc, cursor, fresh, depth)) return false;
            } else {
                // An unknown tag returns false with `ok` still true; readDocument clears it for
                // the caller.
                return false;
            }
        }
        return false;
    }

private:
    In& in_;
    // The lists made so far by their number in the file. The document owns them.
    std::map<int, QTextList*> lists_;
    int tables_ = 0; // tables around the content being read (frames nest too, but cost nothing)

    bool block(QTextDocument* doc, QTextCursor& cursor, bool& fresh) {
        QTextBlockFormat bf = in_.format(QTextFormat::BlockFormat).toBlockFormat();
        // Files of earlier versions kept "keep lines together" as Qt's flag that stops wrapping.
        if (bf.hasProperty(QTextFormat::BlockNonBreakableLines)) {
            if (bf.nonBreakableLines()) bf.setProperty(kKeepLinesProperty, true);
            bf.clearProperty(QTextFormat::BlockNonBreakableLines);
        }
        QTextCharFormat cf = in_.format(QTextFormat::CharFormat).toCharFormat();
        // The paragraph mark must not pass for an image or another object because of what the file
        // says.
        cf.clearProperty(QTextFormat::ObjectType);
        const qint32 list = in_.i32();
        QTextListFormat lf;
        if (list != 0) lf = in_.format(QTextFormat::ListFormat).toListFormat();
        if (!in_.ok || !in_.within(in_.budget.paragraphs())) return false;
        if (fresh) {
            cursor.setBlockFormat(bf);
            cursor.mergeBlockCharFormat(cf); // a cell's first block shares its mark with the cell
        } else {
            cursor.insertBlock(bf, cf);
        }
        fresh = false;
        while (in_.ok) {
            const quint8 tag = in_.u8();
            if (tag == TagEnd) break;
            if (tag == TagFragment) {
                const QTextCharFormat f = in_.format(QTextFormat::CharFormat).toCharFormat();
                // Text that claims an object's format is refused; pictures come only through
                // TagImage, where their bytes are read and charged.
                if (f.objectType() != QTextFormat::NoObject) return false;
                QString text = in_.str();
                // Paragraph and object marks never come inside a fragment's text.
                text.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
                text.remove(QChar::ObjectReplacementCharacter);
                text.remove(QChar(0xFDD0));
                text.remove(QChar(0xFDD1));
                // Charged by what is left after the marks are taken out, which is what goes into
                // the document.
                if (!in_.within(in_.budget.text(text.size()))) return false;
                cursor.insertText(text, f);
            } else if (tag == TagImage) {
                QTextImageFormat f = in_.format(QTextFormat::CharFormat).toImageFormat();
                if (!f.isImageFormat()) return false;
                const QByteArray bytes = in_.blob();
                const QByteArray kind = in_.blob();
                if (!in_.ok || !in_.within(in_.budget.picture(bytes))) return false;
                const QTextImageFormat made = makeImageFormat(doc, bytes, kind, f.width(), f.height());
                // Without a name the picture is left out and the paragraph goes on; both blobs
                // have been read, so the next tag is in place.
                if (!made.name().isEmpty()) {
                    f.setName(made.name());
                    // Puts back the bytes that the writer took out of the format. Name and kind
                    // come from the format just made, not from the file.
                    f.setProperty(kImageBytesProperty, bytes);
                    f.setProperty(kImageKindProperty, made.property(kImageKindProperty));
                    cursor.insertImage(f);
                }
            } else {
                return false;
            }
        }
        if (!in_.ok) return false;
        if (list != 0 && lf.isListFormat()) {
            // Done after the text, when cursor.block() is the paragraph just read. The first item
            // with a number creates the list from its format; later ones join it, each charged by
            // the place it takes in the list, so the tenth is charged as 10.
            auto it = lists_.find(list);
            if (it != lists_.end() && it->second) {
                if (!in_.within(in_.budget.listItem(it->second->count() + 1))) return false;
                it->second->add(cursor.block());
            } else {
                lists_[list] = cursor.createList(lf);
            }
        }
        return true;
    }

    bool textFrame(QTextDocument* doc, QTextCursor& cursor, bool& fresh, int depth) {
        const QTextFrameFormat ff = in_.format(QTextFormat::FrameFormat).toFrameFormat();
        // The format must carry the text frame mark, the only kind of frame the writer gives a
        // record.
        if (!in_.ok || !ff.isFrameFormat() || !ff.boolProperty(kTextFrameProperty)) return false;
        if (!in_.within(in_.budget.frame())) return false;
        QTextFrame* frame = cursor.insertFrame(ff);
        QTextCursor inside = frame->firstCursorPosition();
        bool insideFresh = true;
        if (!content(doc, inside, insideFresh, depth + 1)) return false;
        // Qt keeps a paragraph after an inserted frame. Moving there leaves the frame, and as that
        // paragraph is still empty, the next one read fills it.
        cursor = frame->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
        fresh = true;
        return in_.ok;
    }

    bool table(QTextDocument* doc, QTextCursor& cursor, bool& fresh, int depth) {
        // To Qt a table format is a frame format with the table object type among its properties,
        // so that property has to come from the file for the next check to pass.
        const QTextTableFormat tf = in_.format(QTextFormat::FrameFormat).toTableFormat();
        if (!tf.isTableFormat()) return false;
        const qint32 rows = in_.i32();
        const qint32 cols = in_.i32();
        if (!in_.ok || rows < 1 || cols < 1 || rows > 100000 || cols > 256) return false;
        // A few bytes may declare any size; the cells are made only when the file can hold them.
        if (!in_.within(in_.budget.nesting(tables_ + 1)) ||
            !in_.within(in_.budget.cells(qint64(rows) * cols)))
            return false;
        // Qt gets a copy to adjust: with 3 rows and 3 header rows there would be no row left to
        // head, so the count becomes 0.
        QTextTableFormat format = tf;
        if (format.headerRowCount() >= rows) format.setHeaderRowCount(0); // a header of every row
        QTextTable* t = cursor.insertTable(rows, cols, format);
        while (in_.ok) {
            const quint8 tag = in_.u8();
            if (tag == TagEnd) break;
            if (tag != TagCell) return false;
            // Each declarator is evaluated in full before the next, so these four reads follow the
            // file's order.
            const qint32 r = in_.i32(), c = in_.i32(), rs = in_.i32(), cs = in_.i32();
            QTextCharFormat cellFormat = in_.format(QTextFormat::CharFormat).toCharFormat();
            cellFormat.clearProperty(QTextFormat::ObjectType);
            if (!in_.ok || r < 0 || c < 0 || r >= rows || c >= cols || rs < 1 || cs < 1 || r + rs > rows ||
                c + cs > cols)
                return false;
            QTextTableCell cell = t->cellAt(r, c);
            // Refuses a cell at a position that an earlier merge has covered, where writing would
            // go into the other cell a second time.
            if (cell.row() != r || cell.column() != c) return false;
            if (rs > 1 || cs > 1) t->mergeCells(r, c, rs, cs);
            // Fetched again because the merge may have changed the grid the first handle was taken
            // from.
            cell = t->cellAt(r, c);
            cell.setFormat(cellFormat);
            QTextCursor cc = cell.firstCursorPosition();
            bool cellFresh = true;
            // Raised only around the content of a cell, so a table inside it is charged as one
            // level deeper while a text frame adds nothing.
            ++tables_;
            const bool read = content(doc, cc, cellFresh, depth + 1);
            --tables_;
            if (!read) return false;
        }
        // As after a text frame, goes on in the empty paragraph Qt keeps behind the table.
        cursor = t->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
        fresh = true;
        return in_.ok;
    }
};

// Null has two meanings: an absent part leaves `ok` true, a failed one clears it. After a failure
// a further call reads 0 as its presence byte and returns null at once, so parts can be read in a
// row and checked at the end.
std::unique_ptr<QTextDocument> readDocument(In& in) {
    const quint8 present = in.u8();
    if (!in.ok || present == 0) return nullptr;
    auto doc = newWpDocument();
    // Undo is off until the content is in, so reading leaves no steps for the user to undo.
    doc->setUndoRedoEnabled(false);
    // Not used, but it has to be read to reach the font behind it.
    const QTextFrameFormat rootFormat = in.format(QTextFormat::FrameFormat).toFrameFormat();
    const QString font = in.str();
    if (!in.ok) {
        in.ok = false;
        return nullptr;
    }
    QFont f;
    if (!font.isEmpty() && f.fromString(font)) doc->setDefaultFont(f);
    (void)rootFormat; // page margins come from the page set-up
    QTextCursor cursor(doc.get());
    bool fresh = true;
    NativeReader reader(in);
    // Read in one edit block: outside one, every run inserted breaks its whole paragraph into
    // items again, and a paragraph of n runs costs the square of n.
    QTextCursor editing(doc.get());
    editing.beginEditBlock();
    const bool read = reader.content(doc.get(), cursor, fresh, 0);
    editing.endEditBlock();
    // What the document will cost to lay out is known only once it is read, and it is refused
    // before it is ever laid out.
    if (!read || !in.within(in.budget.layout(doc.get()))) {
        // Needed because an unknown tag or an impossible cell makes content() return false without
        // touching `ok`, and callers look only at `ok`.
        in.ok = false;
        return nullptr;
    }
    doc->setUndoRedoEnabled(true);
    return doc;
}

} // namespace

QByteArray writeNative(const NativeWriteInput& in) {
    return writeNativeFile(in).bytes();
}

// Writes the signature, page set-up, five main parts, sections and page numbering. The order is
// the format itself and readNative repeats it step by step.
WpWrittenFile writeNativeFile(const NativeWriteInput& in) {
    NativeWriter w;
    w.out.bytes.append(kMagic, 8);
    const WpPageSetup& p = in.page;
    for (int v : {p.width, p.height, p.marginL, p.marginT, p.marginR, p.marginB, p.headerY, p.footerY})
        w.out.i32(v);
    w.out.u8(p.landscape);
    w.out.u8(p.titlePage);
    // The order here is header, footer, first header, first footer, while each section below
    // writes header, first header, footer, first footer. Both orders are fixed by the reader.
    w.document(in.body);
    w.document(in.header);
    w.document(in.footer);
    w.document(in.firstHeader);
    w.document(in.firstFooter);
    // What files of earlier versions end before: the first section's columns, and the headers
    // and footers later sections have of their own, by their numbers.
    w.out.u8(kSectionsMark);
    w.out.i32(p.columns);
    w.out.i32(p.columnGap);
    const qint32 sections = in.sectionBands ? qint32(in.sectionBands->size()) : 0;
    // Written as 0 when there are no section bands, since the reader expects a count after the
    // columns.
    w.out.i32(sections);
    if (in.sectionBands)
        for (const auto& [number, bands] : *in.sectionBands) {
            w.out.i32(number);
            for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
                w.document(bands.at(kind));
        }
    w.out.u8(kNumberingMark);
    w.out.i32(p.pageStart);
    w.out.i32(p.pageFormat);
    // Moved explicitly because returning a member of a local object would otherwise copy it.
    return std::move(w.out.file);
}

// Reads back what writeNativeFile puts out. Damaged page set-up fails the read, while later
// numbers such as columns and page start are clamped. On success `ok` is set last, after every
// part has been read.
NativeReadResult readNative(const QByteArray& data) {
    NativeReadResult result;
    if (data.size() < 8 || std::memcmp(data.constData(), kMagic, 8) != 0) {
        result.error = kErrBad;
        return result;
    }
    const QByteArray body = data.mid(8); // In reads from it in place
    In in(body);
    WpPageSetup& p = result.parts.page;
    // The same order in which writeNativeFile lists them.
    int* fields[] = {&p.width,   &p.height,  &p.marginL, &p.marginT,
                     &p.marginR, &p.marginB, &p.headerY, &p.footerY};
    for (int* f : fields)
        *f = in.i32();
    p.landscape = in.u8() != 0;
    p.titlePage = in.u8() != 0;
    // Sums in 64 bits: two margins near the largest int would overflow and pass as small.
    const bool sane = p.width >= 1440 && p.height >= 1440 && p.width <= 31680 && p.height <= 31680 &&
                      p.marginL >= 0 && p.marginR >= 0 && p.marginT >= 0 && p.marginB >= 0 &&
                      qint64(p.marginL) + p.marginR < p.width && qint64(p.marginT) + p.marginB < p.height &&
                      p.headerY >= 0 && p.footerY >= 0;
    if (!in.ok || !sane) {
        result.error = kErrBad;
        return result;
    }
    result.parts.hasPageSetup = true;
    result.parts.body = readDocument(in);
    // The body is the one part that must be present; a null header or footer is accepted.
    if (!in.ok || !result.parts.body) {
        result.error = in.budget.exceeded() ? in.budget.error() : kErrBad;
        result.parts = {};
        return result;
    }
    result.parts.header = readDocument(in);
    result.parts.footer = readDocument(in);
    result.parts.firstHeader = readDocument(in);
    result.parts.firstFooter = readDocument(in);
    // atEnd() is asked first so that an older file, which ends here, is not taken for one cut
    // short. Without the mark the columns keep the values WpPageSetup starts with.
    if (in.ok && !in.atEnd() && in.u8() == kSectionsMark) {
        p.columns = std::clamp(in.i32(), 1, 16);
        p.columnGap = std::clamp(in.i32(), 0, 15840);
        const qint32 sections = in.count(8); // a number and four absent parts at least
        for (qint32 i = 0; i < sections && in.ok; ++i) {
            const qint32 number = in.i32();
            WpBands bands;
            for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
                if (in.ok) bands.slot(kind) = readDocument(in);
            // A number of 0 or less is dropped only after its four parts have been read, so the
            // next section starts in the right place. When a number comes twice, the later bands
            // replace the earlier ones.
            if (number > 0) result.parts.sectionBands[number] = std::move(bands);
        }
        // Looked for only after the sections, as it is always written behind them.
        if (in.ok && !in.atEnd() && in.u8() == kNumberingMark) {
            p.pageStart = std::clamp(in.i32(), -1, kMaxPageStart);
            p.pageFormat = std::clamp(in.i32(), 0, kPageNumberFormats - 1);
        }
    }
    if (!in.ok) {
        // A document refused for its cost gets the budget's own message rather than being called
        // damaged, and the parts read so far are thrown away so that none reaches the caller half
        // read.
        result.error = in.budget.exceeded() ? in.budget.error() : kErrBad;
        result.parts = {};
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace wordproc
