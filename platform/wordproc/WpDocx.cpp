/*
 * Converts the word-processing documents to and from WordprocessingML, as a zipped package or as
 * one flat XML text. Writing walks the QTextDocument tree and streams XML, while shared tables
 * collect the pictures, lists and later sections' headers the walk meets; these become parts of
 * their own afterwards, so the body has to be written before them. Reading has two stages: the XML
 * is parsed into plain structs and charged to a read budget, and then a cursor builds the
 * QTextDocument from them. Styles and numbering are read before any content, since paragraphs
 * resolve against them. The first error met is kept and ends the read.
 */
#include "wordproc/WpDocx.h"

#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpFieldCodes.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpObjects.h"
#include "wordproc/WpOpenWork.h"
#include "wordproc/WpReadBudget.h"
#include "wordproc/WpSections.h"
#include "wordproc/WpZip.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace wordproc {

namespace {

// The writer binds these URIs to prefixes. The reader uses them to look up attributes, so that
// a.value(kW, "val") finds w:val whatever prefix the file chose; element names are mostly compared
// by their local name alone.
const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kWp = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString kA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString kPic = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString kPkg = QStringLiteral("http://schemas.microsoft.com/office/2006/xmlPackage");
const QString kRelPkg = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
// Put before the short names kept in Rel::type: "image" becomes the full relationship type when
// relsXml() writes it.
const QString kRelBase =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// How a section starts, from w:type: on the same page ("continuous") or on a new one.
int sectionStartOf(QStringView type) {
    // Other values, and a missing one, count as a new page. A section that said "oddPage" is
    // therefore written back as "nextPage".
    return type == QLatin1String("continuous") ? WpSectionNewLine : WpSectionNewPage;
}

// How a section writes its page numbers (w:pgNumType w:fmt), and back; a format the pages do not
// know (Japanese, ordinal words ...) reads as Arabic figures.
constexpr std::pair<int, const char*> kPageNumberFormats[] = {{WpPageUpperRoman, "upperRoman"},
                                                              {WpPageLowerRoman, "lowerRoman"},
                                                              {WpPageUpperLetter, "upperLetter"},
                                                              {WpPageLowerLetter, "lowerLetter"},
                                                              {WpPageArabicDash, "numberInDash"}};

// The attribute may be absent: an empty view matches no name in the table and gives Arabic
// figures, as an unknown name does.
int pageNumberFormatOfDocx(QStringView fmt) {
    for (const auto& [format, name] : kPageNumberFormats)
        if (fmt == QLatin1String(name)) return format;
    // WpPageArabic has no row in the table, so it is both the default here and the value that
    // sectionProperties() leaves unwritten.
    return WpPageArabic;
}

// The inverse of pageNumberFormatOfDocx(). A format number without a row in the table is written
// as "decimal", which reads back as Arabic figures.
QString docxPageNumberFormat(int format) {
    for (const auto& [known, name] : kPageNumberFormats)
        if (known == format) return QString::fromLatin1(name);
    // Arabic figures end here as well, though sectionProperties() asks for a name only when the
    // format is another one.
    return QStringLiteral("decimal");
}

// The messages are shown to the user as they stand. PackageReader::fail() keeps the first one
// raised, so a precise reason such as kTooDeep is not replaced by a general one when the callers
// unwind.
const QString kCorrupt = QStringLiteral("El archivo no es un documento de Word válido o está dañado.");
const QString kTooDeep =
    QStringLiteral("El documento tiene tablas anidadas demasiado profundas; no se abre.");
const QString kTooBig = QStringLiteral("El documento es demasiado grande; no se abre.");
const QString kBoxesTooDeep =
    QStringLiteral("El documento tiene cuadros de texto anidados demasiado profundos; no se abre.");

// The same limit bounds the other recursions of the reader: content controls inside each other,
// links and tracked changes inside a paragraph, and fields inside fields. Past it an inline
// element or wrapper is passed over, while tables and containers make the read fail.
constexpr int kMaxDepth = 24;   // tables inside tables
// Counted by boxDepth_. Each level runs the whole container reader again on the call stack, which
// is why it is much lower than the limit for tables.
constexpr int kMaxBoxDepth = 8; // text boxes inside text boxes
const QString kCancelled = QStringLiteral("Se canceló la apertura del documento.");
// A row's cells beyond this number are read but not kept, and emitTable() clamps the table's grid
// to it, so that a cell starting past the last column is left out.
constexpr int kMaxColumns = 63; // as the RTF reader
constexpr int kMaxRows = 20000;
// Counted in blocks_ over the whole package, with the paragraphs of headers, notes, cells and text
// boxes included.
constexpr qint64 kMaxBlocks = 2000000; // paragraphs in all
// There are 914400 EMU to the inch and 96 layout pixels, and 914400 / 96 = 9525. A picture 200
// pixels wide is written as 1905000.
constexpr double kEmuPerPixel = 9525.0;

// A cell's own lines: width, kind and colour of its top, left, bottom and right sides.
struct CellSide {
    // The element's name inside w:tcBorders. The three numbers after it are QTextFormat property
    // ids, so one loop can read or write a side without naming its setters.
    const char* name;
    int width;
    int style;
    int brush;
};
// The order has to stay that of the first four BorderSide values (top, left, bottom, right):
// applyLines() indexes this table and its own array of sides with the same number.
constexpr std::array<CellSide, 4> kCellSides{
    {{"top", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle,
      QTextFormat::TableCellTopBorderBrush},
     {"left", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle,
      QTextFormat::TableCellLeftBorderBrush},
     {"bottom", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle,
      QTextFormat::TableCellBottomBorderBrush},
     {"right", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle,
      QTextFormat::TableCellRightBorderBrush}}};

// ============================================================================================
// Writing
// ============================================================================================

struct Rel {
    // Unique within one part only. Each part has its own relationships file, so "rId1" of the body
    // and "rId1" of a header are different things.
    QString id;
    QString type; // last part of the relationship type
    // Relative to the folder of the part that owns the relationship ("media/image1.png" from
    // word/), or a whole address when external is set.
    QString target;
    bool external = false;
};

// One picture file of the package. The body and the headers that show the same picture share one
// entry.
struct Media {
    QString name; // media/imageN.png
    // Either the picture's bytes or a handle to where they lie. Only the description is passed on
    // here, and the data is asked for when the package itself is written.
    WpPictureBytes picture;
};

class PartWriter;

// Gathers what the parts of one package share: picture files, list numberings, ids and the names
// of later sections' headers. Each PartWriter adds to these while it writes, and write() turns
// them into parts at the end, so an instance serves for one package.
class PackageWriter {
public:
    // The view is held by reference and has to outlive the writer. The sections are worked out
    // once here, and sectionProperties() then takes them one by one in document order.
    explicit PackageWriter(const WpDocumentRefs& doc) : doc_(doc), sections_(sectionsOf(doc)) {}
    QList<ZipEntry> write();

    const WpDocumentRefs& doc_;
    // Declared after doc_ and used by index: the n-th call of the body's sectionProperties()
    // writes the n-th of these.
    const std::vector<WpSection> sections_;
    // The headers and footers later sections have of their own, each a part of the package.
    struct BandPart {
        // Also the key by which bandPartOf() finds a part again, so one document gets one name
        // however often it is asked for.
        const QTextDocument* doc;
        QString name; // "header3"
        bool header;
    };
    // Empty until the body is written. The references in the body's section properties fill it,
    // and write() then makes a part of each entry.
    std::vector<BandPart> sectionBands_;
    // Gives a later section's header or footer its part name, and notes the document for writing
    // when it is new. Headers and footers are counted apart: the first new header finds count 2
    // and becomes "header3", the next one "header4", while the first new footer is "footer3".
    QString bandPartOf(const QTextDocument* doc, bool header) {
        for (const BandPart& b : sectionBands_)
            if (b.doc == doc) return b.name;
        // Starts at 2 even when the first section has no header at all, so the fixed names used
        // for the first section are never given out again.
        int count = 2; // header1 and header2 (footer1 and footer2) are the first section's
        for (const BandPart& b : sectionBands_)
            if (b.header == header) ++count;
        const QString name = QStringLiteral("%1%2")
                                 .arg(header ? QStringLiteral("header") : QStringLiteral("footer"))
                                 .arg(count + 1);
        sectionBands_.push_back({doc, name, header});
        return name;
    }
    QList<Media> media_;
    // Finds a picture already in the package by its whole contents, so a letterhead pasted on ten
    // pages is stored once. A held picture goes by its name in mediaByHeld_, which avoids reading
    // it just to compare.
    QHash<QByteArray, QString> mediaByBytes_;
    QHash<QString, QString> mediaByHeld_; // pictures held where they lie, by their names
    // Counted over the whole package and not per part, so a drawing in a header does not repeat
    // the id of one in the body.
    int drawingId_ = 0;
    int bookmarkId_ = 0;
    // Lists: one numbering per list, each list's style, numbers and start at every level.
    QHash<const QTextList*, int> numIds_;
    // Indexed by number less one: the list with w:numId 3 has its format at index 2. numIdOf()
    // appends and numberingXml() relies on that order, so entries must not be removed or sorted.
    QList<QTextListFormat> numFormats_;

    // Numbers a list the first time one of its paragraphs is written and gives the same number for
    // the others. The format is copied at that moment, because numberingXml() runs later and needs
    // no list to look at.
    int numIdOf(const QTextList* list) {
        auto it = numIds_.find(list);
        if (it != numIds_.end()) return *it;
        numFormats_.append(list->format());
        const int id = int(numFormats_.size());
        numIds_.insert(list, id);
        return id;
    }
    // Returns the picture's part name relative to word/, adding the picture when it is new. A kind
    // other than "jpeg" takes the extension png; these two are the only picture extensions the
    // content types declare.
    QString mediaFor(const WpPictureBytes& picture) {
        const bool held = !picture.held.isNull();
        // One of the two indexes is asked, by where the picture lies. The same image present once
        // as bytes and once held is therefore stored twice, which costs space but shows correctly.
        const QString known =
            held ? mediaByHeld_.value(picture.held.name()) : mediaByBytes_.value(picture.bytes);
        if (!known.isEmpty()) return known;
        const QString name =
            QStringLiteral("media/image%1.%2")
                .arg(media_.size() + 1)
                .arg(picture.kind() == "jpeg" ? QStringLiteral("jpeg") : QStringLiteral("png"));
        // Stored before the name is handed out, since the next name is taken from the size of this
        // list: with two pictures in it the third is "media/image3".
        media_.append({name, picture});
        if (held)
            mediaByHeld_.insert(picture.held.name(), name);
        else
            mediaByBytes_.insert(picture.bytes, name);
        return name;
    }
    // Reads numFormats_, so it may run only once the body and every header and footer have been
    // written; a list met later would have a number without a definition.
    QByteArray numberingXml() const;
    QByteArray stylesXml() const;
};

// Layout pixels to twips, rounded to whole ones: 48 pixels give "720". Lengths of the document are
// in pixels, and page values are already twips and do not pass through here.
QString twipsText(double px) {
    return QString::number(layoutToTwips(px));
}

// Six upper-case hexadecimal digits without "#", as the format wants them: pure red is "FF0000".
// The two-digit width keeps the zero of small values, and transparency is dropped.
QString colorHex(const QColor& c) {
    return QStringLiteral("%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Drops the characters XML 1.0 cannot hold even when escaped, because a single one would make the
// whole part unreadable. Tabs stay, but line feeds and carriage returns go too: breaks are written
// as elements by textRun().
QString cleanXmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u < 0x20 && u != '\t') continue;
        if (u == 0xFFFE || u == 0xFFFF) continue;
        out.append(ch);
    }
    return out;
}

// Streams one part of the package, the body or one header or footer, and collects the
// relationships that part needs. What has to be unique or shared across parts is asked of the
// PackageWriter.
class PartWriter {
public:
    // The stream writer keeps the address of bytes_, so that member has to be declared, and thus
    // built, before xml_.
    PartWriter(PackageWriter& pkg, const QTextDocument* doc) : pkg_(pkg), doc_(doc), xml_(&bytes_) {}

    // Meant to be called once for each PartWriter, as the output is appended to bytes_. The caller
    // takes rels_ afterwards, when the references have all been met.
    QByteArray write(const QString& root, bool isBody);
    QList<Rel> rels_;
    // Returns the id of an equal relationship when there is one, so the same link used twice in a
    // part takes one entry. Ids follow the position in the list: the first is rId1, and as entries
    // are only appended an id already written stays right.
    QString addRel(const QString& type, const QString& target, bool external) {
        for (const Rel& r : rels_)
            if (r.type == type && r.target == target && r.external == external) return r.id;
        const QString id = QStringLiteral("rId%1").arg(rels_.size() + 1);
        rels_.append({id, type, target, external});
        return id;
    }
    // Relationships the body has from the start (styles, numbering, headers ...).
    void reserve(const QString& type, const QString& target) { (void)addRel(type, target, false); }

private:
    PackageWriter& pkg_;
    const QTextDocument* doc_;
    QByteArray bytes_;
    QXmlStreamWriter xml_;

    void frameContents(QTextFrame::iterator it, QTextFrame::iterator end);
    void paragraph(const QTextBlock& block);
    void table(QTextTable* table);
    void borderLine(const char* side, double width, QTextFrameFormat::BorderStyle style, const QBrush& brush);
    void cellLines(const QTextTableCellFormat& f);
    void runProperties(const QTextCharFormat& f);
    void textRun(const QTextCharFormat& f, const QString& text);
    void imageRun(const QTextImageFormat& f);
    // The page set-up; `start` says how the section starts (0: not said, the first section).
    void sectionProperties(int start = 0);
    void framePr();
    // A run of a field's marks: its begin, separator or end (`type`), else its instruction.
    void fieldChar(const QTextCharFormat& f, const char* type, const QString& instruction = {});
    // Section properties exist in the body alone. Headers and footers pass through the same
    // paragraph code, and this flag keeps section marks in their paragraphs from being written.
    bool isBody_ = false;
    const QTextFrame* textFrame_ = nullptr; // the text frame whose paragraphs are written
    int sectionStart_ = 0;                  // how the section being written started
    size_t section_ = 0;                    // the section whose properties come next
};

// Writes a run's character format, for text, for a field's marks and for a paragraph's own mark.
// Properties that are off or unset are left out, so they fall back to the defaults that
// stylesXml() takes from the body's font.
void PartWriter::runProperties(const QTextCharFormat& f) {
    xml_.writeStartElement(kW, QStringLiteral("rPr"));
    QString family;
    // Only the first family of the list can be named in the file. The older single-family property
    // is asked next, for formats that carry no list.
    if (f.hasProperty(QTextFormat::FontFamilies)) family = f.fontFamilies().toStringList().value(0);
    if (family.isEmpty() && f.hasProperty(QTextFormat::FontFamily))
        family = f.property(QTextFormat::FontFamily).toString();
    if (!family.isEmpty()) {
        xml_.writeEmptyElement(kW, QStringLiteral("rFonts"));
        for (const char* a : {"ascii", "hAnsi", "cs"})
            xml_.writeAttribute(kW, QString::fromLatin1(a), family);
    }
    // Weights from demi-bold up count as bold, since the format has only on and off; a lighter
    // weight writes nothing.
    if (f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() >= QFont::DemiBold)
        xml_.writeEmptyElement(kW, QStringLiteral("b"));
    if (f.fontItalic()) xml_.writeEmptyElement(kW, QStringLiteral("i"));
    if (f.fontStrikeOut()) xml_.writeEmptyElement(kW, QStringLiteral("strike"));
    // A brush that was set to "no brush" has a colour all the same, usually black. The style is
    // checked so that this colour is not written as if it had been chosen.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
        xml_.writeEmptyElement(kW, QStringLiteral("color"));
        xml_.writeAttribute(kW, QStringLiteral("val"), colorHex(f.foreground().color()));
    }
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0) {
        // The size is in half points: 10.5 points become "21". Rounding takes care of sizes such
        // as 9.96, which becomes 20, that is 10 points.
        const QString half = QString::number(int(std::lround(f.fontPointSize() * 2)));
        xml_.writeEmptyElement(kW, QStringLiteral("sz"));
        xml_.writeAttribute(kW, QStringLiteral("val"), half);
    }
    if (f.fontCapitalization() == QFont::SmallCaps) xml_.writeEmptyElement(kW, QStringLiteral("smallCaps"));
    if (f.fontCapitalization() == QFont::AllUppercase) xml_.writeEmptyElement(kW, QStringLiteral("caps"));
    const int underline = f.intProperty(QTextFormat::TextUnderlineStyle); // any stored number
    // Two ways to be underlined are accepted, the plain flag and a style. With the flag alone, or
    // with a style that has no match below, the line is written as "single".
    if (f.fontUnderline() || underline != QTextCharFormat::NoUnderline) {
        QString kind = QStringLiteral("single");
        switch (underline) {
        case QTextCharFormat::DashUnderline:
            kind = QStringLiteral("dash");
            break;
        case QTextCharFormat::DotLine:
            kind = QStringLiteral("dotted");
            break;
        case QTextCharFormat::DashDotLine:
            kind = QStringLiteral("dotDash");
            break;
        case QTextCharFormat::DashDotDotLine:
            kind = QStringLiteral("dotDotDash");
            break;
        case QTextCharFormat::WaveUnderline:
            kind = QStringLiteral("wave");
            break;
        default:
            break;
        }
        xml_.writeEmptyElement(kW, QStringLiteral("u"));
        xml_.writeAttribute(kW, QStringLiteral("val"), kind);
    }
    // A background is written as shading: the pattern "clear" leaves only the fill colour visible.
    // The reader takes that fill back as the background.
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush) {
        xml_.writeEmptyElement(kW, QStringLiteral("shd"));
        xml_.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("clear"));
        xml_.writeAttribute(kW, QStringLiteral("color"), QStringLiteral("auto"));
        xml_.writeAttribute(kW, QStringLiteral("fill"), colorHex(f.background().color()));
    }
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript ||
        f.verticalAlignment() == QTextCharFormat::AlignSubScript) {
        xml_.writeEmptyElement(kW, QStringLiteral("vertAlign"));
        xml_.writeAttribute(kW, QStringLiteral("val"),
                            f.verticalAlignment() == QTextCharFormat::AlignSuperScript
                                ? QStringLiteral("superscript")
                                : QStringLiteral("subscript"));
    }
    xml_.writeEndElement();
}

// With a type it writes one of the marks begin, separate or end; with a null type it writes the
// instruction. The format goes on each of these runs, so a program that recomputes the field finds
// the look of its result there.
void PartWriter::fieldChar(const QTextCharFormat& f, const char* type, const QString& instruction) {
    xml_.writeStartElement(kW, QStringLiteral("r"));
    runProperties(f);
    if (type) {
        xml_.writeEmptyElement(kW, QStringLiteral("fldChar"));
        xml_.writeAttribute(kW, QStringLiteral("fldCharType"), QString::fromLatin1(type));
    } else {
        xml_.writeStartElement(kW, QStringLiteral("instrText"));
        // Without it a reader may trim the spaces put round the instruction, which keep it apart
        // from its neighbours when an instruction is split over several runs.
        xml_.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        xml_.writeCharacters(cleanXmlText(QLatin1Char(' ') + instruction + QLatin1Char(' ')));
        xml_.writeEndElement();
    }
    xml_.writeEndElement();
}

// Writes one run of text. Tabs and line breaks are elements of their own in the format, so the
// text is cut at them: "a", tab, "b" becomes a text element, a tab element and another text
// element within the same run.
void PartWriter::textRun(const QTextCharFormat& f, const QString& text) {
    xml_.writeStartElement(kW, QStringLiteral("r"));
    runProperties(f);
    QString chunk;
    // Writes the text gathered so far, if there is any. It has to be called before each tab or
    // break and once after the loop, or the text would come out after the mark it preceded, or not
    // at all.
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        xml_.writeStartElement(kW, QStringLiteral("t"));
        // Leading and trailing spaces of a text element are dropped by readers unless this is
        // said, and words split between two runs would then be joined.
        xml_.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        xml_.writeCharacters(cleanXmlText(chunk));
        xml_.writeEndElement();
        chunk.clear();
    };
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\t')) {
            flush();
            xml_.writeEmptyElement(kW, QStringLiteral("tab"));
        } else if (ch == QChar::LineSeparator || ch == QLatin1Char('\v')) {
            flush();
            xml_.writeEmptyElement(kW, QStringLiteral("br"));
        } else if (ch == QChar::ObjectReplacementCharacter) {
            // The character Qt puts where an object stands. It is not text, and imageRun() writes
            // pictures from their format instead.
            continue;
        } else {
            chunk.append(ch);
        }
    }
    flush();
    xml_.writeEndElement();
}

// Writes a picture as an inline drawing: the shared media file, a relationship of this part to it,
// and the nested elements the format demands round a single picture reference.
void PartWriter::imageRun(const QTextImageFormat& f) {
    // A picture held where it lies is read only as the package is written.
    const WpPictureBytes data = pictureBytesOf(doc_, f);
    // A picture whose data cannot be had leaves no trace in the file. Stopping before the
    // relationship is added keeps a reference without a target out of it.
    if (data.byteCount() <= 0) return;
    const QString target = pkg_.mediaFor(data);
    const QString rid = addRel(QStringLiteral("image"), target, false);
    QSizeF size(f.width(), f.height());
    // Each side that was not set takes the picture's natural size on its own; the other is not
    // scaled to match. The lower bound of one pixel further down covers a natural size of zero.
    if (size.width() <= 0 || size.height() <= 0) {
        const QSize natural = pictureSize(doc_, f);
        if (size.width() <= 0) size.setWidth(natural.width());
        if (size.height() <= 0) size.setHeight(natural.height());
    }
    const QString cx = QString::number(qint64(std::llround(std::max(1.0, size.width()) * kEmuPerPixel)));
    const QString cy = QString::number(qint64(std::llround(std::max(1.0, size.height()) * kEmuPerPixel)));
    // One number serves both the drawing and the picture inside it, and it is raised before use,
    // so ids start at 1.
    const QString id = QString::number(++pkg_.drawingId_);
    xml_.writeStartElement(kW, QStringLiteral("r"));
    xml_.writeStartElement(kW, QStringLiteral("drawing"));
    xml_.writeStartElement(kWp, QStringLiteral("inline"));
    xml_.writeEmptyElement(kWp, QStringLiteral("extent"));
    xml_.writeAttribute(QStringLiteral("cx"), cx);
    xml_.writeAttribute(QStringLiteral("cy"), cy);
    xml_.writeEmptyElement(kWp, QStringLiteral("docPr"));
    xml_.writeAttribute(QStringLiteral("id"), id);
    xml_.writeAttribute(QStringLiteral("name"), QStringLiteral("Imagen %1").arg(id));
    xml_.writeStartElement(kA, QStringLiteral("graphic"));
    xml_.writeStartElement(kA, QStringLiteral("graphicData"));
    xml_.writeAttribute(QStringLiteral("uri"), kPic);
    xml_.writeStartElement(kPic, QStringLiteral("pic"));
    xml_.writeStartElement(kPic, QStringLiteral("nvPicPr"));
    xml_.writeEmptyElement(kPic, QStringLiteral("cNvPr"));
    xml_.writeAttribute(QStringLiteral("id"), id);
    // The bare file name: "media/image2.png" gives "image2.png".
    xml_.writeAttribute(QStringLiteral("name"), target.section(QLatin1Char('/'), -1));
    xml_.writeEmptyElement(kPic, QStringLiteral("cNvPicPr"));
    xml_.writeEndElement();
    xml_.writeStartElement(kPic, QStringLiteral("blipFill"));
    xml_.writeEmptyElement(kA, QStringLiteral("blip"));
    xml_.writeAttribute(kR, QStringLiteral("embed"), rid);
    xml_.writeStartElement(kA, QStringLiteral("stretch"));
    xml_.writeEmptyElement(kA, QStringLiteral("fillRect"));
    xml_.writeEndElement();
    xml_.writeEndElement();
    xml_.writeStartElement(kPic, QStringLiteral("spPr"));
    xml_.writeStartElement(kA, QStringLiteral("xfrm"));
    xml_.writeEmptyElement(kA, QStringLiteral("off"));
    xml_.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
    xml_.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
    xml_.writeEmptyElement(kA, QStringLiteral("ext"));
    xml_.writeAttribute(QStringLiteral("cx"), cx);
    xml_.writeAttribute(QStringLiteral("cy"), cy);
    xml_.writeEndElement();
    xml_.writeStartElement(kA, QStringLiteral("prstGeom"));
    xml_.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    xml_.writeEndElement();
    xml_.writeEndElement(); // spPr
    xml_.writeEndElement(); // pic
    xml_.writeEndElement(); // graphicData
    xml_.writeEndElement(); // graphic
    xml_.writeEndElement(); // inline
    xml_.writeEndElement(); // drawing
    xml_.writeEndElement(); // r
}

// Writes one paragraph in two steps: first its properties, which may include those of the section
// it ends, and then its fragments as runs, with bookmarks, links and fields opened and closed
// round them.
void PartWriter::paragraph(const QTextBlock& block) {
    const QTextBlockFormat bf = block.blockFormat();
    xml_.writeStartElement(kW, QStringLiteral("p"));
    xml_.writeStartElement(kW, QStringLiteral("pPr"));
    // Remembered before this paragraph can close a section. The mark stands on the section's first
    // paragraph while the format wants it in the properties at the section's end, possibly many
    // paragraphs later.
    if (const int start = bf.intProperty(kSectionBreakProperty); start != 0 && isBody_) sectionStart_ = start;
    if (bf.boolProperty(kKeepNextProperty)) xml_.writeEmptyElement(kW, QStringLiteral("keepNext"));
    if (bf.boolProperty(kKeepLinesProperty)) xml_.writeEmptyElement(kW, QStringLiteral("keepLines"));
    if (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        xml_.writeEmptyElement(kW, QStringLiteral("pageBreakBefore"));
    // Frame properties are repeated on each paragraph of the frame: equal ones in a row are how
    // the format says that they stand in the same frame.
    if (textFrame_) framePr();
    if (QTextList* list = block.textList()) {
        xml_.writeStartElement(kW, QStringLiteral("numPr"));
        xml_.writeEmptyElement(kW, QStringLiteral("ilvl"));
        // The document counts list indents from 1 and the format counts levels from 0, up to 8:
        // indent 1 is level 0, and an indent of 12 is written as level 8.
        xml_.writeAttribute(kW, QStringLiteral("val"),
                            QString::number(std::clamp(list->format().indent() - 1, 0, 8)));
        xml_.writeEmptyElement(kW, QStringLiteral("numId"));
        xml_.writeAttribute(kW, QStringLiteral("val"), QString::number(pkg_.numIdOf(list)));
        xml_.writeEndElement();
    }
    const QList<QTextOption::Tab> tabs = bf.tabPositions();
    if (!tabs.isEmpty()) {
        xml_.writeStartElement(kW, QStringLiteral("tabs"));
        for (const QTextOption::Tab& t : tabs) {
            xml_.writeEmptyElement(kW, QStringLiteral("tab"));
            QString kind = QStringLiteral("left");
            if (t.type == QTextOption::RightTab) kind = QStringLiteral("right");
            if (t.type == QTextOption::CenterTab) kind = QStringLiteral("center");
            if (t.type == QTextOption::DelimiterTab) kind = QStringLiteral("decimal");
            xml_.writeAttribute(kW, QStringLiteral("val"), kind);
            xml_.writeAttribute(kW, QStringLiteral("pos"), twipsText(t.position));
        }
        xml_.writeEndElement();
    }
    const int lineType = bf.lineHeightType();
    // The kinds that have a counterpart in w:spacing. Single height and a plain line distance are
    // not written.
    const bool lineSet = lineType == QTextBlockFormat::ProportionalHeight ||
                         lineType == QTextBlockFormat::FixedHeight ||
                         lineType == QTextBlockFormat::MinimumHeight;
    // Once one of the three is set both margins are written, a zero included, so the other is
    // fixed as well.
    if (bf.topMargin() > 0 || bf.bottomMargin() > 0 || lineSet) {
        xml_.writeEmptyElement(kW, QStringLiteral("spacing"));
        xml_.writeAttribute(kW, QStringLiteral("before"), twipsText(bf.topMargin()));
        xml_.writeAttribute(kW, QStringLiteral("after"), twipsText(bf.bottomMargin()));
        if (lineType == QTextBlockFormat::ProportionalHeight) {
            xml_.writeAttribute(kW, QStringLiteral("line"),
                                QString::number(std::lround(bf.lineHeight() * 2.4)));
            xml_.writeAttribute(kW, QStringLiteral("lineRule"), QStringLiteral("auto"));
        } else if (lineSet) {
            xml_.writeAttribute(kW, QStringLiteral("line"), twipsText(bf.lineHeight()));
            xml_.writeAttribute(kW, QStringLiteral("lineRule"),
                                lineType == QTextBlockFormat::FixedHeight ? QStringLiteral("exact")
                                                                          : QStringLiteral("atLeast"));
        }
    }
    // Given the writer itself, because the frame lines have to come out inside the paragraph
    // properties being written.
    writeDocxFrame(xml_, kW, bf);
    if (bf.hasProperty(QTextFormat::BackgroundBrush) && bf.background().style() != Qt::NoBrush) {
        xml_.writeEmptyElement(kW, QStringLiteral("shd"));
        xml_.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("clear"));
        xml_.writeAttribute(kW, QStringLiteral("color"), QStringLiteral("auto"));
        xml_.writeAttribute(kW, QStringLiteral("fill"), colorHex(bf.background().color()));
    }
    // The format has one left indent, so the indent steps are added to the margin: two steps of 48
    // pixels and a margin of 10 make 106 pixels, or 1590 twips. Read back, the whole of it is
    // margin and the step count is zero.
    const double left = bf.leftMargin() + bf.indent() * doc_->indentWidth();
    // Compared with zero rather than tested for being positive, since an indent may be negative
    // and reach into the margin.
    if (left != 0 || bf.rightMargin() != 0 || bf.textIndent() != 0) {
        xml_.writeEmptyElement(kW, QStringLiteral("ind"));
        xml_.writeAttribute(kW, QStringLiteral("left"), twipsText(left));
        xml_.writeAttribute(kW, QStringLiteral("right"), twipsText(bf.rightMargin()));
        // The format has no negative first-line indent: -24 pixels is written as a hanging indent
        // of 360 twips, and the reader turns the sign round again.
        if (bf.textIndent() < 0)
            xml_.writeAttribute(kW, QStringLiteral("hanging"), twipsText(-bf.textIndent()));
        else if (bf.textIndent() > 0)
            xml_.writeAttribute(kW, QStringLiteral("firstLine"), twipsText(bf.textIndent()));
    }
    const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
    QString jc;
    if (align & Qt::AlignHCenter)
        jc = QStringLiteral("center");
    else if (align & Qt::AlignRight)
        jc = QStringLiteral("right");
    else if (align & Qt::AlignJustify)
        jc = QStringLiteral("both");
    // Left-aligned paragraphs write nothing, left being what the format assumes.
    if (!jc.isEmpty()) {
        xml_.writeEmptyElement(kW, QStringLiteral("jc"));
        xml_.writeAttribute(kW, QStringLiteral("val"), jc);
    }
    // These are the properties of the paragraph mark and not of the text; the runs below bring
    // their own.
    runProperties(block.charFormat());
    // The last paragraph of a section holds that section's properties.
    if (isBody_ && block.next().isValid() &&
        block.next().blockFormat().intProperty(kSectionBreakProperty) != 0)
        sectionProperties(sectionStart_);
    xml_.writeEndElement(); // pPr

    // A field is written as Word writes it (begin, instruction, separator, its result's runs, end),
    // once over the runs of its result that follow each other in different formats.
    QString openField;
    // The format of the fragment that opened the field. It is kept because the end mark is written
    // later, when the loop is already at another fragment.
    QTextCharFormat fieldFormat;
    // Closes the field that is open, if there is one. It may be called freely, since clearing
    // openField makes a second call do nothing.
    const auto endField = [&] {
        if (openField.isEmpty()) return;
        fieldChar(fieldFormat, "end");
        openField.clear();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid()) continue;
        const QTextCharFormat f = frag.charFormat();
        // A picture is never taken as a field's result, so one standing in the middle closes the
        // field before it.
        const QString field = f.isImageFormat() ? QString() : fieldInstructionOf(f);
        const bool linked = f.isAnchor() && !f.anchorHref().isEmpty();
        // A fragment with a link closes the field even when the field goes on: the begin and end
        // marks would otherwise fall on different sides of the hyperlink element. The field is
        // then opened anew inside the link.
        if (field != openField || linked) endField();
        // A bookmark is written as a start and an end next to each other, just before the text it
        // names. It marks a place and covers no text; the pair is matched by the shared id.
        for (const QString& name : f.anchorNames()) {
            const QString id = QString::number(++pkg_.bookmarkId_);
            xml_.writeEmptyElement(kW, QStringLiteral("bookmarkStart"));
            xml_.writeAttribute(kW, QStringLiteral("id"), id);
            xml_.writeAttribute(kW, QStringLiteral("name"), name);
            xml_.writeEmptyElement(kW, QStringLiteral("bookmarkEnd"));
            xml_.writeAttribute(kW, QStringLiteral("id"), id);
        }
        const QString href = f.isAnchor() ? f.anchorHref() : QString();
        if (!href.isEmpty()) {
            xml_.writeStartElement(kW, QStringLiteral("hyperlink"));
            // "#clause" points to a bookmark of this document and is written as the name "clause".
            // Other targets need an external relationship, which relsXml() marks as such.
            if (href.startsWith(QLatin1Char('#')))
                xml_.writeAttribute(kW, QStringLiteral("anchor"), href.mid(1));
            else
                xml_.writeAttribute(kR, QStringLiteral("id"),
                                    addRel(QStringLiteral("hyperlink"), href, true));
        }
        // The character that holds an empty target's place stays out of the file.
        const QString text =
            f.anchorNames().isEmpty() ? frag.text() : frag.text().remove(QChar(kFieldMarker));
        // A field opens only with text to show as its result, so an anchor that held just a place
        // marker does not produce an empty field.
        if (!field.isEmpty() && openField.isEmpty() && !text.isEmpty()) {
            fieldChar(f, "begin");
            fieldChar(f, nullptr, field);
            fieldChar(f, "separate");
            openField = field;
            fieldFormat = f;
        }
        if (f.isImageFormat())
            imageRun(f.toImageFormat());
        else if (!text.isEmpty())
            textRun(f, text);
        if (!href.isEmpty()) {
            // The field was opened inside the hyperlink element, so it has to end there before the
            // element closes.
            endField();
            xml_.writeEndElement();
        }
    }
    // A field that runs up to the last fragment is still open. Its end belongs in this paragraph,
    // because openField is not carried to the next one.
    endField();
    xml_.writeEndElement(); // p
}

void PartWriter::borderLine(const char* side, double width, QTextFrameFormat::BorderStyle style,
                            const QBrush& brush) {
    // Width in eighths of a point: the thin line of a pixel as Word's thinnest, 4.
    QString kind = QStringLiteral("single");
    if (style == QTextFrameFormat::BorderStyle_Double) kind = QStringLiteral("double");
    if (style == QTextFrameFormat::BorderStyle_Dotted) kind = QStringLiteral("dotted");
    if (style == QTextFrameFormat::BorderStyle_Dashed) kind = QStringLiteral("dashed");
    if (style == QTextFrameFormat::BorderStyle_DotDash) kind = QStringLiteral("dotDash");
    if (style == QTextFrameFormat::BorderStyle_DotDotDash) kind = QStringLiteral("dotDotDash");
    // The upper bound of 16 pixels is 12 points at 96 dpi, the same range that borderOf() allows
    // when it reads.
    const long px = std::lround(std::clamp(width, 0.0, 16.0));
    // A side without width is still written, as "nil". In a cell this says there is no line there,
    // whereas leaving the side out would let the table's line through.
    if (px <= 0) kind = QStringLiteral("nil");
    xml_.writeEmptyElement(kW, QString::fromLatin1(side));
    xml_.writeAttribute(kW, QStringLiteral("val"), kind);
    if (px <= 0) return;
    // A pixel is 0.75 points, that is 6 eighths, so 2 pixels are written as 12. The one-pixel line
    // is written as 4; borderOf() rounds 4 / 6 back to 1, so it survives the round trip.
    xml_.writeAttribute(kW, QStringLiteral("sz"), QString::number(px <= 1 ? 4 : px * 6));
    xml_.writeAttribute(kW, QStringLiteral("space"), QStringLiteral("0"));
    xml_.writeAttribute(kW, QStringLiteral("color"),
                        brush.style() == Qt::NoBrush ? QStringLiteral("auto") : colorHex(brush.color()));
}

void PartWriter::cellLines(const QTextTableCellFormat& f) {
    // Only cells whose lines differ from the table's grid have lines of their own.
    if (std::none_of(kCellSides.begin(), kCellSides.end(),
                     [&](const CellSide& side) { return f.hasProperty(side.width); }))
        return;
    // When one side has a line of its own all four are written, because a cell formatted side by
    // side no longer takes any from the grid.
    xml_.writeStartElement(kW, QStringLiteral("tcBorders"));
    for (const CellSide& side : kCellSides) {
        const auto style = QTextFrameFormat::BorderStyle(f.intProperty(side.style));
        // A side whose style is "none" is passed on with width 0 whatever width it carries, and so
        // comes out as "nil".
        borderLine(side.name,
                   style == QTextFrameFormat::BorderStyle_None ? 0.0 : f.doubleProperty(side.width), style,
                   f.brushProperty(side.brush));
    }
    xml_.writeEndElement();
}

// Writes the table row by row over its grid. The document keeps a merged cell once, while the
// format wants it present in every row it covers, so each grid place is visited and the cell
// covering it is asked where it starts.
void PartWriter::table(QTextTable* table) {
    const QTextTableFormat tf = table->format();
    const int rows = table->rows();
    const int cols = table->columns();
    xml_.writeStartElement(kW, QStringLiteral("tbl"));
    xml_.writeStartElement(kW, QStringLiteral("tblPr"));
    xml_.writeEmptyElement(kW, QStringLiteral("tblW"));
    xml_.writeAttribute(kW, QStringLiteral("w"), QStringLiteral("0"));
    xml_.writeAttribute(kW, QStringLiteral("type"), QStringLiteral("auto"));
    if (tf.alignment() & Qt::AlignHCenter) {
        xml_.writeEmptyElement(kW, QStringLiteral("jc"));
        xml_.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("center"));
    }
    if (tf.border() > 0) {
        xml_.writeStartElement(kW, QStringLiteral("tblBorders"));
        // One border format serves the whole grid, so the four outer sides and the two kinds of
        // inside lines are all written alike.
        for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
            borderLine(side, tf.border(), tf.borderStyle(), tf.borderBrush());
        xml_.writeEndElement();
    }
    xml_.writeEndElement(); // tblPr
    xml_.writeStartElement(kW, QStringLiteral("tblGrid"));
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    // The width of a column without a fixed one: an equal share of the text width of the first
    // section's page. With 9360 twips of text and three columns, each gets 3120.
    const double even = textWidthPx(pkg_.doc_.page) / std::max(1, cols);
    for (int c = 0; c < cols; ++c) {
        double w = even;
        if (c < widths.size() && widths[c].type() == QTextLength::FixedLength) w = widths[c].rawValue();
        xml_.writeEmptyElement(kW, QStringLiteral("gridCol"));
        xml_.writeAttribute(kW, QStringLiteral("w"), twipsText(w));
    }
    xml_.writeEndElement();
    for (int r = 0; r < rows; ++r) {
        xml_.writeStartElement(kW, QStringLiteral("tr"));
        // Asked for each row because the mark is kept on the cells that begin in it, there being
        // no format for rows.
        const bool kept = rowKept(table, r);
        if (r < tf.headerRowCount() || kept) {
            xml_.writeStartElement(kW, QStringLiteral("trPr"));
            if (kept) xml_.writeEmptyElement(kW, QStringLiteral("cantSplit"));
            if (r < tf.headerRowCount()) xml_.writeEmptyElement(kW, QStringLiteral("tblHeader"));
            xml_.writeEndElement();
        }
        // The step is the width of the cell found, so a cell over three columns is written once
        // with gridSpan 3 and the next one starts three places on.
        for (int c = 0; c < cols;) {
            const QTextTableCell cell = table->cellAt(r, c);
            // At least 1, so that the loop moves on in any case.
            const int span = std::max(1, cell.columnSpan());
            xml_.writeStartElement(kW, QStringLiteral("tc"));
            xml_.writeStartElement(kW, QStringLiteral("tcPr"));
            if (span > 1) {
                xml_.writeEmptyElement(kW, QStringLiteral("gridSpan"));
                xml_.writeAttribute(kW, QStringLiteral("val"), QString::number(span));
            }
            // A cell over rows 0 and 1 is written in row 0 with "restart" and its contents, and in
            // row 1 as a cell with a bare vMerge, which means that it continues the one above.
            if (cell.rowSpan() > 1 || cell.row() != r) {
                xml_.writeEmptyElement(kW, QStringLiteral("vMerge"));
                if (cell.row() == r)
                    xml_.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("restart"));
            }
            const QTextTableCellFormat cf = cell.format().toTableCellFormat();
            // Lines, shading and vertical alignment are written on the continuing pieces too, so
            // the merged cell looks the same over its full height.
            cellLines(cf);
            if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush) {
                xml_.writeEmptyElement(kW, QStringLiteral("shd"));
                xml_.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("clear"));
                xml_.writeAttribute(kW, QStringLiteral("color"), QStringLiteral("auto"));
                xml_.writeAttribute(kW, QStringLiteral("fill"), colorHex(cf.background().color()));
            }
            if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle ||
                cf.verticalAlignment() == QTextCharFormat::AlignBottom) {
                xml_.writeEmptyElement(kW, QStringLiteral("vAlign"));
                xml_.writeAttribute(kW, QStringLiteral("val"),
                                    cf.verticalAlignment() == QTextCharFormat::AlignMiddle
                                        ? QStringLiteral("center")
                                        : QStringLiteral("bottom"));
            }
            xml_.writeEndElement(); // tcPr
            if (cell.row() == r) {
                frameContents(cell.begin(), cell.end());
            } else {
                // A continuing piece holds nothing of its own, but a cell without a paragraph is
                // not valid.
                xml_.writeEmptyElement(kW, QStringLiteral("p"));
            }
            xml_.writeEndElement(); // tc
            c += span;
        }
        xml_.writeEndElement(); // tr
    }
    xml_.writeEndElement(); // tbl
}

// Writes what a frame, a cell or the whole document holds, in order, calling itself for frames
// inside. textFrame_ tells paragraph() whether it is writing inside a text frame, and each branch
// puts it back as it found it.
void PartWriter::frameContents(QTextFrame::iterator it, QTextFrame::iterator end) {
    bool lastWasTable = false;
    bool any = false;
    for (; it != end; ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            // Tables are a kind of frame in Qt, so they are told apart before the child is treated
            // as a text frame.
            if (auto* t = qobject_cast<QTextTable*>(child)) {
                // A table in a text frame goes in the flow: a frame's paragraph properties are
                // not a cell's.
                const QTextFrame* frame = std::exchange(textFrame_, nullptr);
                table(t);
                // Put back after the table, so that the paragraphs following it in the same frame
                // carry the frame's properties again.
                textFrame_ = frame;
                lastWasTable = true;
            } else {
                // A text frame: its paragraphs carry the frame's size and place.
                const bool text = isTextFrame(child) && !textFrame_;
                if (text) textFrame_ = child;
                frameContents(child->begin(), child->end());
                if (text) textFrame_ = nullptr;
                lastWasTable = false;
            }
        } else {
            paragraph(it.currentBlock());
            lastWasTable = false;
        }
        any = true;
    }
    // A cell (and the body) ends in a paragraph.
    if (!any || lastWasTable) xml_.writeEmptyElement(kW, QStringLiteral("p"));
}

// Writes the whole part and returns its bytes. The root is "document", "hdr" or "ftr"; only the
// body wraps its contents in a further element and closes with section properties.
QByteArray PartWriter::write(const QString& root, bool isBody) {
    xml_.setAutoFormatting(false);
    isBody_ = isBody;
    // The section counters start anew, since sectionProperties() matches its calls to the list of
    // sections by counting them.
    sectionStart_ = 0;
    section_ = 0;
    xml_.writeStartDocument(QStringLiteral("1.0"), true);
    xml_.writeNamespace(kW, QStringLiteral("w"));
    xml_.writeNamespace(kR, QStringLiteral("r"));
    xml_.writeNamespace(kWp, QStringLiteral("wp"));
    xml_.writeNamespace(kA, QStringLiteral("a"));
    xml_.writeNamespace(kPic, QStringLiteral("pic"));
    xml_.writeStartElement(kW, root);
    if (isBody) xml_.writeStartElement(kW, QStringLiteral("body"));
    QTextFrame* frame = doc_->rootFrame();
    frameContents(frame->begin(), frame->end());
    if (isBody) {
        // The last section has no following paragraph to reveal its end, so its properties are
        // written here as the last child of the body.
        sectionProperties(sectionStart_);
        xml_.writeEndElement();
    }
    xml_.writeEndElement();
    xml_.writeEndDocument();
    return bytes_;
}

// Describes the text frame being written, and may be called only while textFrame_ is set.
void PartWriter::framePr() {
    const QTextFrameFormat f = textFrame_->frameFormat();
    xml_.writeEmptyElement(kW, QStringLiteral("framePr"));
    xml_.writeAttribute(kW, QStringLiteral("w"),
                        QString::number(std::max(1, layoutToTwips(f.width().rawValue()))));
    // Without a fixed height nothing is written, and the frame grows with its text; the reader
    // gives 0 for it.
    if (f.height().type() == QTextLength::FixedLength) {
        xml_.writeAttribute(kW, QStringLiteral("h"), QString::number(layoutToTwips(f.height().rawValue())));
        xml_.writeAttribute(kW, QStringLiteral("hRule"), QStringLiteral("exact"));
    }
    xml_.writeAttribute(kW, QStringLiteral("hSpace"), QString::number(layoutToTwips(f.margin())));
    xml_.writeAttribute(kW, QStringLiteral("vSpace"), QString::number(layoutToTwips(f.margin())));
    // A frame in the flow is "notBeside", with no text next to it, and a floating one "around".
    // The reader tells its placements apart by these same words and by the alignment that follows.
    xml_.writeAttribute(kW, QStringLiteral("wrap"),
                        f.position() == QTextFrameFormat::InFlow ? QStringLiteral("notBeside")
                                                                 : QStringLiteral("around"));
    xml_.writeAttribute(kW, QStringLiteral("vAnchor"), QStringLiteral("text"));
    xml_.writeAttribute(kW, QStringLiteral("hAnchor"), QStringLiteral("margin"));
    xml_.writeAttribute(kW, QStringLiteral("xAlign"),
                        f.position() == QTextFrameFormat::FloatRight ? QStringLiteral("right")
                                                                     : QStringLiteral("left"));
    xml_.writeAttribute(kW, QStringLiteral("y"), QStringLiteral("1"));
}

// Writes the properties of the next section: references to its own headers and footers, how it
// starts, its paper, margins, page numbers and columns. Calls have to come in document order,
// because each call moves section_ on by one.
void PartWriter::sectionProperties(int start) {
    const std::vector<WpSection>& sections = pkg_.sections_;
    // The last section is used again if there are more breaks than sections. The list is taken to
    // hold at least one.
    const size_t index = std::min(section_++, sections.size() - 1);
    const WpSection& section = sections[index];
    const WpPageSetup& page = section.page;
    xml_.writeStartElement(kW, QStringLiteral("sectPr"));
    auto reference = [&](const char* element, const char* type, const QTextDocument* part,
                         const QString& name) {
        if (!part) return;
        xml_.writeEmptyElement(kW, QString::fromLatin1(element));
        xml_.writeAttribute(kW, QStringLiteral("type"), QString::fromLatin1(type));
        // The relationship's type is the element's name without its last nine letters:
        // "headerReference" gives "header".
        xml_.writeAttribute(kR, QStringLiteral("id"),
                            addRel(QString::fromLatin1(element).chopped(9), name, false));
    };
    // The names have to agree with the fixed list in PackageWriter::write(): header1 and footer1
    // for ordinary pages, header2 and footer2 for the first page.
    if (index == 0) {
        reference("headerReference", "default", pkg_.doc_.header, QStringLiteral("header1.xml"));
        reference("headerReference", "first", pkg_.doc_.firstHeader, QStringLiteral("header2.xml"));
        reference("footerReference", "default", pkg_.doc_.footer, QStringLiteral("footer1.xml"));
        reference("footerReference", "first", pkg_.doc_.firstFooter, QStringLiteral("footer2.xml"));
    } else if (section.bandsNumber != 0 && pkg_.doc_.sectionBands) {
        // Its own headers and footers; a kind it has none of is the previous section's.
        const WpBands& own = pkg_.doc_.sectionBands->at(section.bandsNumber);
        const struct {
            const char* element;
            const char* type;
            int kind;
        } kinds[] = {{"headerReference", "default", HfHeader},
                     {"headerReference", "first", HfFirstHeader},
                     {"footerReference", "default", HfFooter},
                     {"footerReference", "first", HfFirstFooter}};
        // Naming a part here is also what schedules it for writing: bandPartOf() notes the
        // document, and a header that no section refers to gets no part.
        for (const auto& k : kinds)
            if (const QTextDocument* part = own.at(k.kind))
                reference(k.element, k.type, part,
                          pkg_.bandPartOf(part, k.element[0] == 'h') + QStringLiteral(".xml"));
    }
    if (start != 0) {
        xml_.writeEmptyElement(kW, QStringLiteral("type"));
        xml_.writeAttribute(kW, QStringLiteral("val"),
                            start == WpSectionNewLine ? QStringLiteral("continuous")
                                                      : QStringLiteral("nextPage"));
    }
    xml_.writeEmptyElement(kW, QStringLiteral("pgSz"));
    xml_.writeAttribute(kW, QStringLiteral("w"), QString::number(page.width));
    xml_.writeAttribute(kW, QStringLiteral("h"), QString::number(page.height));
    if (page.landscape) xml_.writeAttribute(kW, QStringLiteral("orient"), QStringLiteral("landscape"));
    xml_.writeEmptyElement(kW, QStringLiteral("pgMar"));
    xml_.writeAttribute(kW, QStringLiteral("top"), QString::number(page.marginT));
    xml_.writeAttribute(kW, QStringLiteral("right"), QString::number(page.marginR));
    xml_.writeAttribute(kW, QStringLiteral("bottom"), QString::number(page.marginB));
    xml_.writeAttribute(kW, QStringLiteral("left"), QString::number(page.marginL));
    xml_.writeAttribute(kW, QStringLiteral("header"), QString::number(page.headerY));
    xml_.writeAttribute(kW, QStringLiteral("footer"), QString::number(page.footerY));
    xml_.writeAttribute(kW, QStringLiteral("gutter"), QStringLiteral("0"));
    // Written only when it says something. Without it the numbers run on from the section before
    // in Arabic figures, which is what the reader assumes too.
    if (page.pageStart >= 0 || page.pageFormat != WpPageArabic) {
        xml_.writeEmptyElement(kW, QStringLiteral("pgNumType"));
        if (page.pageFormat != WpPageArabic)
            xml_.writeAttribute(kW, QStringLiteral("fmt"), docxPageNumberFormat(page.pageFormat));
        if (page.pageStart >= 0)
            xml_.writeAttribute(kW, QStringLiteral("start"), QString::number(page.pageStart));
    }
    // One column is the default and is not written; its gap is not either, as it separates
    // nothing.
    if (page.columns > 1) {
        xml_.writeEmptyElement(kW, QStringLiteral("cols"));
        xml_.writeAttribute(kW, QStringLiteral("num"), QString::number(page.columns));
        xml_.writeAttribute(kW, QStringLiteral("space"), QString::number(page.columnGap));
    }
    if (page.titlePage) xml_.writeEmptyElement(kW, QStringLiteral("titlePg"));
    xml_.writeEndElement();
}

// Writes a relationships part. Used for the package as a whole, for the body and for each header
// or footer that refers to something.
QByteArray relsXml(const QList<Rel>& rels) {
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeDefaultNamespace(kRelPkg);
    x.writeStartElement(kRelPkg, QStringLiteral("Relationships"));
    for (const Rel& r : rels) {
        x.writeEmptyElement(kRelPkg, QStringLiteral("Relationship"));
        x.writeAttribute(QStringLiteral("Id"), r.id);
        x.writeAttribute(QStringLiteral("Type"),
                         r.type.startsWith(QLatin1String("http")) ? r.type : kRelBase + r.type);
        x.writeAttribute(QStringLiteral("Target"), r.target);
        // Without this mark a link's address would be looked for as a part inside the package.
        if (r.external) x.writeAttribute(QStringLiteral("TargetMode"), QStringLiteral("External"));
    }
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// Defines the lists that numIdOf() has numbered. Each gets a definition and one instance of it
// under the same number, so lists of equal look still count separately.
QByteArray PackageWriter::numberingXml() const {
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeNamespace(kW, QStringLiteral("w"));
    x.writeStartElement(kW, QStringLiteral("numbering"));
    for (int i = 0; i < numFormats_.size(); ++i) {
        const QTextListFormat& list = numFormats_[i];
        const QTextListFormat::Style style = list.style();
        // Bullets are the default and cover styles without a case below; the circle and the square
        // change only the glyph.
        QString fmt = QStringLiteral("bullet");
        QString glyph = QStringLiteral("•");
        switch (style) {
        case QTextListFormat::ListDecimal:
            fmt = QStringLiteral("decimal");
            break;
        case QTextListFormat::ListLowerAlpha:
            fmt = QStringLiteral("lowerLetter");
            break;
        case QTextListFormat::ListUpperAlpha:
            fmt = QStringLiteral("upperLetter");
            break;
        case QTextListFormat::ListLowerRoman:
            fmt = QStringLiteral("lowerRoman");
            break;
        case QTextListFormat::ListUpperRoman:
            fmt = QStringLiteral("upperRoman");
            break;
        case QTextListFormat::ListCircle:
            glyph = QStringLiteral("o");
            break;
        case QTextListFormat::ListSquare:
            glyph = QStringLiteral("▪");
            break;
        default:
            break;
        }
        x.writeStartElement(kW, QStringLiteral("abstractNum"));
        x.writeAttribute(kW, QStringLiteral("abstractNumId"), QString::number(i + 1));
        // All nine levels are given the list's own style, because a list has one format here while
        // its paragraphs may name any level from 0 to 8.
        for (int level = 0; level < 9; ++level) {
            x.writeStartElement(kW, QStringLiteral("lvl"));
            x.writeAttribute(kW, QStringLiteral("ilvl"), QString::number(level));
            x.writeEmptyElement(kW, QStringLiteral("start"));
            // The start is written for each level. A list without a stored start begins at 1, and
            // stored ones are held to the range that readNumLevel() accepts.
            x.writeAttribute(kW, QStringLiteral("val"),
                             QString::number(list.hasProperty(kListStartProperty)
                                                 ? std::clamp(list.intProperty(kListStartProperty), 0, 32767)
                                                 : 1));
            x.writeEmptyElement(kW, QStringLiteral("numFmt"));
            x.writeAttribute(kW, QStringLiteral("val"), fmt);
            // The number with the text round it: "%1." unless the list has its own, as "a)".
            const QString suffix =
                list.hasProperty(QTextFormat::ListNumberSuffix) ? list.numberSuffix() : QStringLiteral(".");
            x.writeEmptyElement(kW, QStringLiteral("lvlText"));
            // The number's place is "%" followed by the level counted from 1: at the second level
            // arg() turns "%%1" into "%2", and with prefix "(" and suffix ")" the text is "(%2)".
            x.writeAttribute(kW, QStringLiteral("val"),
                             fmt == QLatin1String("bullet")
                                 ? glyph
                                 : list.numberPrefix() + QStringLiteral("%%1").arg(level + 1) + suffix);
            x.writeStartElement(kW, QStringLiteral("pPr"));
            x.writeEmptyElement(kW, QStringLiteral("ind"));
            // Half an inch further for each level: 720 twips at level 0, 1440 at level 1, with the
            // number hanging 360 to the left of the text.
            x.writeAttribute(kW, QStringLiteral("left"), QString::number(720 * (level + 1)));
            x.writeAttribute(kW, QStringLiteral("hanging"), QStringLiteral("360"));
            x.writeEndElement();
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    for (int i = 0; i < numFormats_.size(); ++i) {
        x.writeStartElement(kW, QStringLiteral("num"));
        x.writeAttribute(kW, QStringLiteral("numId"), QString::number(i + 1));
        x.writeEmptyElement(kW, QStringLiteral("abstractNumId"));
        x.writeAttribute(kW, QStringLiteral("val"), QString::number(i + 1));
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// Writes the defaults that text without a font or size of its own falls back to, taken from the
// body's default font. It needs a body, which the functions that build a package check first.
QByteArray PackageWriter::stylesXml() const {
    const QFont font = doc_.body->defaultFont();
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeNamespace(kW, QStringLiteral("w"));
    x.writeStartElement(kW, QStringLiteral("styles"));
    x.writeStartElement(kW, QStringLiteral("docDefaults"));
    x.writeStartElement(kW, QStringLiteral("rPrDefault"));
    x.writeStartElement(kW, QStringLiteral("rPr"));
    x.writeEmptyElement(kW, QStringLiteral("rFonts"));
    for (const char* a : {"ascii", "hAnsi", "cs"})
        x.writeAttribute(kW, QString::fromLatin1(a), font.family());
    x.writeEmptyElement(kW, QStringLiteral("sz"));
    x.writeAttribute(kW, QStringLiteral("val"),
                     QString::number(int(std::lround((font.pointSizeF() > 0 ? font.pointSizeF() : 12) * 2))));
    x.writeEmptyElement(kW, QStringLiteral("lang"));
    x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("es-AR"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();
    x.writeStartElement(kW, QStringLiteral("style"));
    x.writeAttribute(kW, QStringLiteral("type"), QStringLiteral("paragraph"));
    // Paragraphs are written without a style name, so they take this one. It sets nothing itself
    // and lets the defaults above through.
    x.writeAttribute(kW, QStringLiteral("default"), QStringLiteral("1"));
    x.writeAttribute(kW, QStringLiteral("styleId"), QStringLiteral("Normal"));
    x.writeEmptyElement(kW, QStringLiteral("name"));
    x.writeAttribute(kW, QStringLiteral("val"), QStringLiteral("Normal"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// Puts the package together. The order matters: the body comes first because its section
// properties name the later headers, then the headers and footers, and only then the numbering and
// the pictures, which all of those may have added to.
QList<ZipEntry> PackageWriter::write() {
    QList<ZipEntry> parts;
    QStringList overrides;
    // Adds an XML part together with its content type, so that a part cannot be listed without its
    // type. Pictures and relationship parts are typed by their extension and skip this.
    auto addPart = [&](const QString& name, const QByteArray& bytes, const QString& contentType) {
        parts.append({name, bytes, true});
        overrides.append(
            QStringLiteral("<Override PartName=\"/%1\" ContentType=\"%2\"/>").arg(name, contentType));
    };
    const QString ct = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");

    PartWriter body(*this, doc_.body);
    // Reserved before the body is written, so it takes rId1 and the body's own references follow.
    body.reserve(QStringLiteral("styles"), QStringLiteral("styles.xml"));
    // Kept aside and not added yet: the numbering relationship may still join body.rels_ after the
    // headers are written.
    const QByteArray bodyXml = body.write(QStringLiteral("document"), true);
    struct Sub {
        const QTextDocument* doc;
        const char* name;
        const char* root;
    };
    // A null document means that the part does not exist, and sectionProperties() wrote no
    // reference to it either.
    std::vector<Sub> subs = {{doc_.header, "header1", "hdr"},
                             {doc_.firstHeader, "header2", "hdr"},
                             {doc_.footer, "footer1", "ftr"},
                             {doc_.firstFooter, "footer2", "ftr"}};
    std::vector<QByteArray> names; // of the later sections' parts, alive while they are written
    // One place for each later header or footer. Sub holds bare pointers to these names, which are
    // used until the loop below has ended.
    names.reserve(sectionBands_.size());
    for (const BandPart& b : sectionBands_) {
        names.push_back(b.name.toLatin1());
        subs.push_back({b.doc, names.back().constData(), b.header ? "hdr" : "ftr"});
    }
    for (const Sub& s : subs) {
        if (!s.doc) continue;
        // A writer for each part gives each its own relationships and an rId count from 1, while
        // pictures and lists stay shared through the package.
        PartWriter w(*this, s.doc);
        const QByteArray xml = w.write(QString::fromLatin1(s.root), false);
        const QString name = QString::fromLatin1(s.name);
        addPart(QStringLiteral("word/%1.xml").arg(name), xml,
                ct + (s.root[0] == 'h' ? QStringLiteral("header+xml") : QStringLiteral("footer+xml")));
        if (!w.rels_.isEmpty())
            parts.append({QStringLiteral("word/_rels/%1.xml.rels").arg(name), relsXml(w.rels_), true});
    }
    // Asked only now because a list may occur in a header alone. A package without lists gets
    // neither the part nor the relationship.
    if (!numFormats_.isEmpty()) {
        (void)body.addRel(QStringLiteral("numbering"), QStringLiteral("numbering.xml"), false);
        addPart(QStringLiteral("word/numbering.xml"), numberingXml(), ct + QStringLiteral("numbering+xml"));
    }
    addPart(QStringLiteral("word/document.xml"), bodyXml, ct + QStringLiteral("document.main+xml"));
    addPart(QStringLiteral("word/styles.xml"), stylesXml(), ct + QStringLiteral("styles+xml"));
    // Written after the numbering had its chance to be added; earlier it would have missed that
    // entry.
    parts.append({QStringLiteral("word/_rels/document.xml.rels"), relsXml(body.rels_), true});
    for (const Media& m : media_)
        parts.append({QStringLiteral("word/") + m.name, {}, false, m.picture});
    // The entry a reader starts from: it names the main part, and from there the other parts are
    // found.
    parts.append({QStringLiteral("_rels/.rels"),
                  relsXml({{QStringLiteral("rId1"), QStringLiteral("officeDocument"),
                            QStringLiteral("word/document.xml"), false}}),
                  true});
    const QByteArray types =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                       "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                       "%1</Types>")
            .arg(overrides.join(QString()))
            .toUtf8();
    // Put first although it is built last: it lists the parts, and readers of the format expect to
    // meet it at the start of the package.
    parts.prepend({QStringLiteral("[Content_Types].xml"), types, true});
    return parts;
}

// ============================================================================================
// Reading
// ============================================================================================

struct RRun {
    // A run is one of three things: a picture, when image or held is set; text; or an anchor name
    // with neither, which emitPara() gives to the text after it. Page breaks travel inside the
    // text as form feeds.
    QString text;
    QTextCharFormat format;
    QByteArray image;
    QByteArray imageKind;
    WpHeldPicture held; // a picture held where it lies instead of `image`
    // The size the document asks for. Zero means that it gave none.
    double widthPx = 0;
    double heightPx = 0;
};

struct RTable;

// One line of a table or a cell as the document gives it; a side left out takes the line of the
// style (or the table) under it, and "none" takes that line away.
struct RBorder {
    // False for "nil" and "none". This differs from a side that is absent altogether: an absent
    // side lets the line beneath show, and a side set to false removes it.
    bool line = false;
    int width = 1; // pixels
    QColor color = Qt::black;
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_Solid;
    // Compared by applyLines(), to find out whether the table can do with one line for its whole
    // grid.
    bool operator==(const RBorder&) const = default;
};
// The first four match kCellSides in order. The two inside lines come after them, as only a table
// has these.
enum BorderSide { SideTop, SideLeft, SideBottom, SideRight, SideInsideH, SideInsideV, SideCount };
using RBorders = std::array<std::optional<RBorder>, SideCount>;

// The properties of a section (w:sectPr): how it starts, its page, the parts of the headers and
// footers it has of its own by their kinds.
struct RSection {
    // A new page unless the document says otherwise, which is also how the format treats a section
    // without a type.
    int start = WpSectionNewPage;
    WpPageSetup page;
    // Set when the properties say anything of the page. If no section does, the document keeps its
    // page untouched by the file.
    bool hasPage = false;
    // Part names already resolved to the root of the package. Kinds that are missing are inherited
    // from the section before.
    std::map<int, QString> bands;
};

struct RPara {
    // What the file says of the paragraph laid over its style. The reader of section breaks also
    // puts the marks of a new section here, before the document is built.
    QTextBlockFormat block;
    // The format of the paragraph mark: the defaults, the style and the mark's own properties. New
    // blocks take it, so an empty paragraph keeps its font and height.
    QTextCharFormat mark;
    std::vector<RRun> runs;
    // The outcome of numberingOf(): 0 means no numbering. It is final only when the whole
    // paragraph has been read, as the style may be needed for it.
    int numId = 0;
    int ilvl = 0;
    // The numbering the paragraph names itself; what it leaves out comes from its style.
    QString styleId;
    // Empty when the paragraph says nothing, which is different from 0: that one takes away the
    // numbering of its style.
    std::optional<int> ownNumId;
    std::optional<int> ownIlvl;
    std::unique_ptr<RTable> table; // when this item is a table rather than a paragraph
    // A frame paragraph (w:framePr): width, height (0 grows), placement, distance; twips.
    std::array<int, 4> frame{};
    // The last paragraph of a section (w:sectPr in its properties): that section's properties.
    std::shared_ptr<RSection> endsSection;
};

struct RCell {
    // Paragraphs and tables in order. A cell that continues the one above may have content in the
    // file, but emitTable() does not place it.
    std::vector<RPara> content;
    int gridSpan = 1;
    int vMerge = 0; // 1 restart, 2 continue
    QColor shade;
    int vAlign = 0;   // 1 middle, 2 bottom
    // Kept as options, since a side that is not given falls back to the table's line at that
    // place.
    RBorders borders; // the cell's own, top, left, bottom and right
};

struct RRow {
    std::vector<RCell> cells;
    bool header = false;
    bool kept = false; // may not break across pages
};

struct RTable {
    std::vector<RRow> rows;
    // The column widths as given. They may be fewer than the cells of a row, and emitTable()
    // supplies the missing ones.
    std::vector<int> grid; // twips
    QString style;
    RBorders borders; // the table's own, over its style's
    bool centred = false;
};

struct Style {
    // The name of the base style. It may be unknown or lead back to this one, so those who follow
    // it count their steps.
    QString basedOn;
    QTextCharFormat chr;
    QTextBlockFormat block;
    bool hasBlock = false;
    std::optional<int> numId; // a paragraph style's numbering, 0 taking away its base style's
    std::optional<int> ilvl;
    RBorders tableBorders; // a table style's lines
};

// A level of a numbering definition.
struct NumLevel {
    // The defaults describe a plain bullet, which is what an undefined numbering or level shows.
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    bool shown = true; // "none": the paragraph is indented as an item but has no number
    QString prefix;    // around the number: "(" and ")" of "(a)"
    QString suffix = QStringLiteral(".");
    int start = 1;
};

struct AbstractNum {
    // Empty for levels the definition leaves out, or for all of them when it only names a list
    // style.
    std::array<std::optional<NumLevel>, 9> levels;
    QString numStyleLink; // the levels are those of the list style of this name
};

struct NumDef {
    // -1 refers to no definition, and the lookup then ends in the default level.
    int abstractId = -1;
    std::array<std::optional<NumLevel>, 9> levels; // levels the instance defines anew
    std::array<std::optional<int>, 9> starts;      // and the numbers it starts them at
};

// Whether the XML declares a document type or entities. Word's own parts have neither; one that
// does is treated as absent, so entities are never expanded, and for the main part this means that
// the document is refused.
bool hasDoctype(const QByteArray& xml) {
    return xml.contains("<!DOCTYPE") || xml.contains("<!ENTITY");
}

// Word's on/off properties: absent value or anything but false/0/off is on.
bool onOff(const QXmlStreamAttributes& a) {
    // A bare w:b element has no value and means bold; with the value "0" it takes away the bold of
    // a style.
    const QStringView v = a.value(kW, QStringLiteral("val"));
    return v.isEmpty() ||
           !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off"));
}

// Reads a number leniently: "240.5" is taken as 240, and text that is no number or is not finite
// gives the fallback. The clamp keeps the conversion to int defined and leaves room for the
// callers' sums and sign changes.
int intAttr(const QXmlStreamAttributes& a, const char* name, int fallback = 0) {
    bool ok = false;
    const double v = a.value(kW, QString::fromLatin1(name)).toDouble(&ok);
    if (!ok || !std::isfinite(v)) return fallback;
    return int(std::clamp(v, -1.0e6, 1.0e6));
}

// Takes exactly six hexadecimal digits. "auto" and a missing value give an invalid colour, which
// the callers read as nothing said and so leave the format as it was.
QColor hexColor(QStringView v) {
    if (v.size() != 6) return {};
    bool ok = false;
    const uint rgb = v.toUInt(&ok, 16);
    return ok ? QColor::fromRgb(QRgb(rgb)) : QColor();
}

// Limits lengths to 22 inches either way, which is 2112 pixels, so one absurd indent cannot push
// the text out of all reach.
double pxOfTwips(int twips) {
    return twipsToLayout(std::clamp(twips, -31680, 31680));
}

// A line of a table or cell: w:val its kind ("nil" and "none" for no line), w:sz its width in
// eighths of a point, w:color its colour ("auto": black). Kinds our tables do not draw are drawn
// as a plain line; widths are kept between a pixel and the 12 points a document may give.
RBorder borderOf(const QXmlStreamAttributes& a) {
    RBorder b;
    const QStringView v = a.value(kW, QStringLiteral("val"));
    b.line = !v.isEmpty() && v != QLatin1String("nil") && v != QLatin1String("none");
    // The other properties do not matter without a line, and keeping their defaults makes two
    // missing lines compare equal.
    if (!b.line) return b;
    // Eighths of a point to pixels, 6 to the pixel: 4, also taken when the size is missing, gives
    // 1, and 12 gives 2.
    b.width = std::clamp(int(std::lround(intAttr(a, "sz", 4) / 6.0)), 1, 16);
    if (const QColor c = hexColor(a.value(kW, QStringLiteral("color"))); c.isValid()) b.color = c;
    if (v == QLatin1String("double"))
        b.style = QTextFrameFormat::BorderStyle_Double;
    else if (v == QLatin1String("dotted"))
        b.style = QTextFrameFormat::BorderStyle_Dotted;
    else if (v == QLatin1String("dashed") || v == QLatin1String("dashSmallGap"))
        b.style = QTextFrameFormat::BorderStyle_Dashed;
    else if (v == QLatin1String("dotDash"))
        b.style = QTextFrameFormat::BorderStyle_DotDash;
    else if (v == QLatin1String("dotDotDash"))
        b.style = QTextFrameFormat::BorderStyle_DotDotDash;
    return b;
}

// w:tblBorders or w:tcBorders: the sides it names (left and right also as start and end).
void readBorders(QXmlStreamReader& x, RBorders& out) {
    // The loop also consumes the end of the borders element. A caller must not skip that element
    // again, or it would lose the one that follows.
    while (x.readNextStartElement()) {
        const QStringView n = x.name();
        // Stays -1 for sides the tables have no place for, such as diagonals, which are passed
        // over.
        int side = -1;
        if (n == QLatin1String("top")) side = SideTop;
        if (n == QLatin1String("left") || n == QLatin1String("start")) side = SideLeft;
        if (n == QLatin1String("bottom")) side = SideBottom;
        if (n == QLatin1String("right") || n == QLatin1String("end")) side = SideRight;
        if (n == QLatin1String("insideH")) side = SideInsideH;
        if (n == QLatin1String("insideV")) side = SideInsideV;
        if (side >= 0) out[size_t(side)] = borderOf(x.attributes());
        x.skipCurrentElement();
    }
}

// Reads one package into document parts. An instance is good for one read: styles, budget, errors
// and open fields build up in its members as the parts go by.
class PackageReader {
public:
    // Takes over the unpacked parts by name. The size of the packed input sets the scale of the
    // budget, and pictures left in their file come apart from the others in held.
    PackageReader(QMap<QString, QByteArray> parts, qint64 inputBytes, QMap<QString, WpHeldPicture> held = {})
        : parts_(std::move(parts)), held_(std::move(held)), budget_(inputBytes) {}
    DocxReadResult read();

private:
    QMap<QString, QByteArray> parts_;
    QMap<QString, WpHeldPicture> held_;
    WpReadBudget budget_; // in proportion to the file as it came, packed
    // Raised and lowered by readTable(). It counts the tables in text boxes too, which the depth
    // passed from call to call would not show by itself.
    int tables_ = 0;      // tables around the one being read
    // Empty while all goes well. Many of the readers return nothing, so an error raised deep
    // inside shows here, and the functions that return a bool end by checking it.
    QString error_;
    QHash<QString, Style> styles_;
    // The document's default character format. Each paragraph starts from it, so it has to be read
    // before the content.
    QTextCharFormat defaultChar_;
    QHash<int, AbstractNum> abstractNums_;
    QHash<int, NumDef> nums_;
    QString defaultTableStyle_;
    qint64 blocks_ = 0;

    struct PartContext {
        // Targets of relationships are relative to the folder of their part, and ids mean
        // something only within it, so both travel together to whoever resolves a reference.
        QString folder;                                // "word/"
        QHash<QString, std::pair<QString, bool>> rels; // id -> target, external
    };

    // Records the first error and returns false, so that a caller can write "return fail(...)".
    // Later errors are mostly consequences of the first and are ignored.
    bool fail(const QString& e) {
        if (error_.isEmpty()) error_ = e;
        return false;
    }
    QHash<QString, std::pair<QString, bool>> readRels(const QString& partName);
    QString resolve(const QString& folder, const QString& target) const;
    void readStyles();
    void readNumbering();
    void readCharProps(QXmlStreamReader& x, QTextCharFormat& f, QString* runStyle = nullptr);
    void readParaProps(QXmlStreamReader& x, RPara& p, QTextCharFormat* styleChar);
    bool readContainer(QXmlStreamReader& x, const PartContext& ctx, std::vector<RPara>& out, int depth,
                       WpDocumentParts* sect);
    bool readParagraph(QXmlStreamReader& x, const PartContext& ctx, RPara& p);
    void readRunContent(QXmlStreamReader& x, const PartContext& ctx, RPara& p, const QTextCharFormat& base,
                        const QString& href, int field, int depth);
    void readInline(QXmlStreamReader& x, const PartContext& ctx, RPara& p, const QTextCharFormat& base,
                    const QString& href, int field, int depth);
    void readRun(QXmlStreamReader& x, const PartContext& ctx, RPara& p, const QTextCharFormat& base,
                 const QString& href, int field);
    bool readTable(QXmlStreamReader& x, const PartContext& ctx, RTable& t, int depth);
    // What a table, a row and a cell hold, inside content controls (w:sdt) and custom XML as Word
    // wraps rows, cells and paragraphs of forms in them; `wrap` counts the wrappers around.
    bool readTableContent(QXmlStreamReader& x, const PartContext& ctx, RTable& t, int depth, int wrap);
    bool readRowContent(QXmlStreamReader& x, const PartContext& ctx, RRow& row, int depth, int wrap);
    bool readCellContent(QXmlStreamReader& x, const PartContext& ctx, RCell& cell, int depth, int wrap);
    // Passes over an element the reader does not read; one that holds text or a picture is counted
    // as a part not kept.
    void skipUnread(QXmlStreamReader& x);
    void readDrawing(QXmlStreamReader& x, const PartContext& ctx, RPara& p, const QTextCharFormat& f);
    void readVmlPicture(QXmlStreamReader& x, const PartContext& ctx, RPara& p, const QTextCharFormat& f);
    void placePicture(const PartContext& ctx, const QString& relId, RPara& p, const QTextCharFormat& f,
                      double widthPx, double heightPx);
    void readNotes(std::vector<RPara>& items, const QString& folder);
    // A w:sectPr, from the page of the section before it (what it does not say stays as that was).
    RSection readSection(QXmlStreamReader& x, const PartContext& ctx, const WpPageSetup& before);
    std::unique_ptr<QTextDocument> readPart(const QString& name, const QString& root);
    std::unique_ptr<QTextDocument> build(std::vector<RPara>& items);
    void emitItems(QTextCursor& cursor, std::vector<RPara>& items, QHash<QPair<int, int>, QTextList*>& lists);
    void emitPara(QTextCursor& cursor, bool& fresh, RPara& p, QHash<QPair<int, int>, QTextList*>& lists);
    QTextTable* emitTable(QTextCursor& at, RTable& t, QHash<QPair<int, int>, QTextList*>& lists);
    QTextCharFormat styleChar(const QString& id, int depth = 0) const;
    QTextBlockFormat styleBlock(const QString& id, int depth = 0) const;
    QStringList styleChain(const QString& id) const;
    std::pair<int, int> numberingOf(const QString& styleId, std::optional<int> numId,
                                    std::optional<int> ilvl) const;
    NumLevel numLevel(int numId, int ilvl) const;
    RBorders tableLines(const RTable& t) const;
    void applyLines(QTextTable* table, const RTable& t,
                    const QHash<QPair<int, int>, const RCell*>& cells) const;
    WpNotKept notKept_;
    // The fields Word writes across runs (w:fldChar begin, w:instrText, separate, the result's runs,
    // end) open where the reader stands, the outermost first. A field inside another's instruction
    // gives that instruction its result.
    struct OpenField {
        // Grows run by run and stops at about 4096 characters. The code is worked out from it at
        // the separator, or at the end when there is none.
        QString instruction;
        bool result = false; // past its separator
        bool shown = false;  // some of its result was read
        WpFieldCode code;
        // The text its instruction took, shown after all when the paragraph ends before its
        // separator: an instruction never goes past its paragraph, and text is never lost.
        std::vector<RRun> taken;
    };
    // A stack: the last one is the field whose marks come next. It outlives a paragraph, because a
    // result may run over several, and is emptied at the start of each part.
    std::vector<OpenField> fields_;
    int fieldsPassed_ = 0; // fields begun deeper than kMaxDepth, passed over to their ends
    void fieldChar(QStringView type, RPara& p, const QTextCharFormat& f);
    // Whether the text of a run is shown: not when it belongs to an open field's instruction,
    // which then takes it. A shown run takes the formats of the fields it is the result of.
    bool shownInFields(RRun& run);
    // True when any open field, not just the innermost, is before its separator. Text and field
    // results there are part of an instruction and are not shown.
    [[nodiscard]] bool inInstruction() const {
        return std::any_of(fields_.begin(), fields_.end(), [](const OpenField& f) { return !f.result; });
    }
    // Text boxes read in the paragraph being read, placed before it as text frames.
    std::vector<RPara> boxes_;
    int boxDepth_ = 0; // text boxes inside text boxes
    void readTextBox(QXmlStreamReader& x, const PartContext& ctx, int widthTwips, int placement);
    // mc:AlternateContent: its first choice, or its fallback when it has none (never both: each
    // holds the same content for readers of different ages).
    template <typename Read> void readAlternate(QXmlStreamReader& x, Read read);
    // Footnotes and endnotes as the text names them, in order ("footnote" or "endnote", and the
    // note's id); a note's number is its place here, from 1.
    QList<std::pair<QString, QString>> noteRefs_;
    QString noteNumber_; // of the note being read, for its own mark
    // The paragraph being read, whose properties may end a section; the body's own last section.
    const PartContext* paragraphContext_ = nullptr;
    // Stays empty when the body gives no section properties at its end. The last section then uses
    // the page of the last one read.
    std::optional<RSection> bodySection_;
    WpPageSetup lastPage_; // of the last section read, the next one's default
};

// Turns a relationship's target into the name of a part: "../media/a.png" from "word/" gives
// "media/a.png", and "/word/b.xml" gives "word/b.xml". Steps above the root are ignored, so the
// result stays a name within the package.
QString PackageReader::resolve(const QString& folder, const QString& target) const {
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : folder + target;
    QStringList out;
    for (const QString& seg : path.split(QLatin1Char('/'))) {
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty()) out.removeLast();
        } else if (!seg.isEmpty() && seg != QLatin1String(".")) {
            out.append(seg);
        }
    }
    return out.join(QLatin1Char('/'));
}

// The relationships of "word/document.xml" are in "word/_rels/document.xml.rels". A part without
// such a file gets an empty table, and lookups in it then give empty targets.
QHash<QString, std::pair<QString, bool>> PackageReader::readRels(const QString& partName) {
    QHash<QString, std::pair<QString, bool>> rels;
    const int slash = partName.lastIndexOf(QLatin1Char('/'));
    const QString relsName = partName.left(slash + 1) + QStringLiteral("_rels/") + partName.mid(slash + 1) +
                             QStringLiteral(".rels");
    const QByteArray bytes = parts_.value(relsName);
    if (bytes.isEmpty() || hasDoctype(bytes)) return rels;
    QXmlStreamReader x(bytes);
    while (x.readNextStartElement()) {
        // The root element matches neither this test nor the next, so it is entered and not
        // skipped, and the loop goes on with its children.
        if (x.name() == QLatin1String("Relationship")) {
            const auto a = x.attributes();
            rels.insert(a.value(QStringLiteral("Id")).toString(),
                        {a.value(QStringLiteral("Target")).toString(),
                         a.value(QStringLiteral("TargetMode")) == QLatin1String("External")});
            x.skipCurrentElement();
        } else if (x.name() != QLatin1String("Relationships")) {
            x.skipCurrentElement();
        }
    }
    return rels;
}

// Sets only the properties the element names. The format can therefore be merged over a style's
// without disturbing the rest, and a property switched off has to be set as off and not just left
// out.
void PackageReader::readCharProps(QXmlStreamReader& x, QTextCharFormat& f, QString* runStyle) {
    while (x.readNextStartElement()) {
        const auto a = x.attributes();
        const QStringView n = x.name();
        // Programs add properties of their own under other namespaces, some with the same local
        // names as Word's, and these must not be taken for them.
        if (x.namespaceUri() != kW) {
            x.skipCurrentElement();
            continue;
        }
        if (n == QLatin1String("rPrChange")) {
            // The format before a tracked change; the text shows the one after it.
            ++notKept_.formatChanges;
            x.skipCurrentElement();
            continue;
        }
        if (n == QLatin1String("rStyle")) {
            // Only runs have a use for the style's name. For defaults, styles and paragraph marks
            // the pointer is null and the name is ignored.
            if (runStyle) *runStyle = a.value(kW, QStringLiteral("val")).toString();
        } else if (n == QLatin1String("b")) {
            // An explicit "off" sets the normal weight, so that merging it over a bold style makes
            // the text regular.
            f.setFontWeight(onOff(a) ? QFont::Bold : QFont::Normal);
        } else if (n == QLatin1String("i")) {
            f.setFontItalic(onOff(a));
        } else if (n == QLatin1String("strike")) {
            f.setFontStrikeOut(onOff(a));
        } else if (n == QLatin1String("smallCaps")) {
            f.setFontCapitalization(onOff(a) ? QFont::SmallCaps : QFont::MixedCase);
        } else if (n == QLatin1String("caps")) {
            f.setFontCapitalization(onOff(a) ? QFont::AllUppercase : QFont::MixedCase);
        } else if (n == QLatin1String("u")) {
            const QStringView v = a.value(kW, QStringLiteral("val"));
            // A kind that is not known still shows as a single line, since the text was underlined
            // in some way.
            QTextCharFormat::UnderlineStyle style = QTextCharFormat::SingleUnderline;
            // The longer names are matched by their beginnings, so that heavy variants such as
            // "dottedHeavy" or "wavyHeavy" take the nearest line that Qt has.
            if (v == QLatin1String("none"))
                style = QTextCharFormat::NoUnderline;
            else if (v.startsWith(QLatin1String("dotDotDash")))
                style = QTextCharFormat::DashDotDotLine;
            else if (v.startsWith(QLatin1String("dotDash")))
                style = QTextCharFormat::DashDotLine;
            else if (v.startsWith(QLatin1String("dotted")))
                style = QTextCharFormat::DotLine;
            else if (v.startsWith(QLatin1String("dash")))
                style = QTextCharFormat::DashUnderline;
            else if (v.startsWith(QLatin1String("wav")))
                style = QTextCharFormat::WaveUnderline;
            f.setUnderlineStyle(style);
        } else if (n == QLatin1String("sz")) {
            // Half points: 21 is 10.5 points. Values outside 1 to 1638 points are ignored and the
            // size beneath stays.
            const int half = intAttr(a, "val");
            if (half >= 2 && half <= 3276) f.setFontPointSize(half / 2.0);
        } else if (n == QLatin1String("color")) {
            if (const QColor c = hexColor(a.value(kW, QStringLiteral("val"))); c.isValid())
                f.setForeground(c);
        } else if (n == QLatin1String("shd")) {
            if (const QColor c = hexColor(a.value(kW, QStringLiteral("fill"))); c.isValid())
                f.setBackground(c);
        } else if (n == QLatin1String("highlight")) {
            // Highlights are given by colour name, such as "yellow". QColor knows such names, and
            // "none" gives an invalid colour that sets nothing.
            const QColor c(a.value(kW, QStringLiteral("val")).toString());
            if (c.isValid()) f.setBackground(c);
        } else if (n == QLatin1String("rFonts")) {
            // The font for plain Latin text, else the one for other Western text. Only one can be
            // kept, and an overlong name is not taken at all.
            QString family = a.value(kW, QStringLiteral("ascii")).toString();
            if (family.isEmpty()) family = a.value(kW, QStringLiteral("hAnsi")).toString();
            if (!family.isEmpty() && family.size() < 128) {
                f.setFontFamilies({family});
                // Fonts by the thousand are refused while read, before Qt has their formats.
                if (!budget_.font(family)) fail(budget_.error());
            }
        } else if (n == QLatin1String("vertAlign")) {
            const QStringView v = a.value(kW, QStringLiteral("val"));
            if (v == QLatin1String("superscript"))
                f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            else if (v == QLatin1String("subscript"))
                f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
            else
                f.setVerticalAlignment(QTextCharFormat::AlignNormal);
        }
        x.skipCurrentElement();
    }
}

// Reads paragraph properties, for paragraphs and for styles. The reader ends past the element. For
// a style no character format is wanted, and the last argument is null.
void PackageReader::readParaProps(QXmlStreamReader& x, RPara& p, QTextCharFormat* styleCharOut) {
    while (x.readNextStartElement()) {
        const auto a = x.attributes();
        const QStringView n = x.name();
        if (n == QLatin1String("pPrChange")) {
            ++notKept_.formatChanges;
            x.skipCurrentElement();
        } else if (n == QLatin1String("pStyle")) {
            const QString id = a.value(kW, QStringLiteral("val")).toString();
            p.styleId = id;
            const QTextBlockFormat sb = styleBlock(id);
            // The style goes under what has been read already and not over it, so the paragraph's
            // own settings win even if they stood before the style's name.
            QTextBlockFormat merged = sb;
            merged.merge(p.block);
            p.block = merged;
            if (styleCharOut) *styleCharOut = styleChar(id);
            x.skipCurrentElement();
        } else if (n == QLatin1String("jc")) {
            const QStringView v = a.value(kW, QStringLiteral("val"));
            if (v == QLatin1String("center"))
                p.block.setAlignment(Qt::AlignHCenter);
            else if (v == QLatin1String("right") || v == QLatin1String("end"))
                p.block.setAlignment(Qt::AlignRight);
            else if (v == QLatin1String("both") || v == QLatin1String("distribute"))
                p.block.setAlignment(Qt::AlignJustify);
            else
                p.block.setAlignment(Qt::AlignLeft);
            x.skipCurrentElement();
        } else if (n == QLatin1String("ind")) {
            // "start" and "end" are the newer names of "left" and "right"; they are asked only
            // when the older ones are absent.
            int left = intAttr(a, "left", intAttr(a, "start"));
            p.block.setLeftMargin(pxOfTwips(left));
            p.block.setRightMargin(pxOfTwips(intAttr(a, "right", intAttr(a, "end"))));
            // A hanging indent is stored as a negative first-line indent, and it wins when both
            // are given.
            if (a.hasAttribute(kW, QStringLiteral("hanging")))
                p.block.setTextIndent(-pxOfTwips(intAttr(a, "hanging")));
            else if (a.hasAttribute(kW, QStringLiteral("firstLine")))
                p.block.setTextIndent(pxOfTwips(intAttr(a, "firstLine")));
            x.skipCurrentElement();
        } else if (n == QLatin1String("spacing")) {
            // Each side is set only when it is named, so the other keeps what the style gave.
            // Negative distances are taken as none.
            if (a.hasAttribute(kW, QStringLiteral("before")))
                p.block.setTopMargin(std::max(0.0, pxOfTwips(intAttr(a, "before"))));
            if (a.hasAttribute(kW, QStringLiteral("after")))
                p.block.setBottomMargin(std::max(0.0, pxOfTwips(intAttr(a, "after"))));
            // "exact" and "atLeast" give the height as a length. Otherwise it is in 240ths of a
            // line: 360 / 2.4 is 150 per cent. A value of 240 is single spacing and sets nothing.
            if (a.hasAttribute(kW, QStringLiteral("line"))) {
                const int line = intAttr(a, "line");
                const QStringView rule = a.value(kW, QStringLiteral("lineRule"));
                if (rule == QLatin1String("exact") && line > 0)
                    p.block.setLineHeight(pxOfTwips(line), QTextBlockFormat::FixedHeight);
                else if (rule == QLatin1String("atLeast") && line > 0)
                    p.block.setLineHeight(pxOfTwips(line), QTextBlockFormat::MinimumHeight);
                else if (line > 0 && line != 240)
                    p.block.setLineHeight(std::clamp(std::round(line / 2.4), 10.0, 1000.0),
                                          QTextBlockFormat::ProportionalHeight);
            }
            x.skipCurrentElement();
        } else if (n == QLatin1String("pBdr")) {
            readDocxFrame(x, kW, p.block);
        } else if (n == QLatin1String("shd")) {
            if (const QColor c = hexColor(a.value(kW, QStringLiteral("fill"))); c.isValid())
                p.block.setBackground(c);
            x.skipCurrentElement();
        } else if (n == QLatin1String("keepLines")) {
            // Stored as a value even when it is off, so that a paragraph can undo what its style
            // says.
            p.block.setProperty(kKeepLinesProperty, onOff(a));
            x.skipCurrentElement();
        } else if (n == QLatin1String("keepNext")) {
            p.block.setProperty(kKeepNextProperty, onOff(a));
            x.skipCurrentElement();
        } else if (n == QLatin1String("pageBreakBefore")) {
            if (onOff(a)) p.block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            x.skipCurrentElement();
        } else if (n == QLatin1String("framePr")) {
            const QStringView wrap = a.value(kW, QStringLiteral("wrap"));
            const int placement =
                wrap == QLatin1String("notBeside") || wrap == QLatin1String("none") ? WpPlaceInline
                : a.value(kW, QStringLiteral("xAlign")) == QLatin1String("right")   ? WpPlaceRight
                                                                                    : WpPlaceLeft;
            // Width, height, placement and distance in that order, as emitItems() passes them on.
            // A width of 0 leaves the paragraph in the normal flow, because frames are recognised
            // by their width.
            p.frame = {std::clamp(intAttr(a, "w"), 0, 31680), std::clamp(std::abs(intAttr(a, "h")), 0, 31680),
                       placement, std::clamp(intAttr(a, "hSpace"), 0, 5670)};
            x.skipCurrentElement();
        } else if (n == QLatin1String("sectPr")) {
            // Properties of a section can be read only while a paragraph is, since the ids in them
            // belong to that paragraph's part. In a style there is no such part, and they are
            // passed over.
            if (paragraphContext_)
                p.endsSection = std::make_shared<RSection>(readSection(x, *paragraphContext_, lastPage_));
            else
                x.skipCurrentElement();
        } else if (n == QLatin1String("numPr")) {
            // Both values stay empty when not given, so numberingOf() can tell which of them to
            // take from the style.
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("ilvl"))
                    p.ownIlvl = std::clamp(intAttr(x.attributes(), "val"), 0, 8);
                if (x.name() == QLatin1String("numId")) p.ownNumId = intAttr(x.attributes(), "val");
                x.skipCurrentElement();
            }
        } else if (n == QLatin1String("tabs")) {
            // The list replaces that of the style as a whole, and a "clear" entry, which removes
            // an inherited stop, adds none. At most 64 stops are kept.
            QList<QTextOption::Tab> tabs;
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("tab") && tabs.size() < 64) {
                    const auto ta = x.attributes();
                    const QStringView v = ta.value(kW, QStringLiteral("val"));
                    QTextOption::TabType type = QTextOption::LeftTab;
                    if (v == QLatin1String("right") || v == QLatin1String("end"))
                        type = QTextOption::RightTab;
                    if (v == QLatin1String("center")) type = QTextOption::CenterTab;
                    if (v == QLatin1String("decimal")) type = QTextOption::DelimiterTab;
                    if (v != QLatin1String("clear"))
                        tabs.append(
                            QTextOption::Tab(std::max(0.0, pxOfTwips(intAttr(ta, "pos"))), type,
                                             type == QTextOption::DelimiterTab ? QLatin1Char(',') : QChar()));
                }
                x.skipCurrentElement();
            }
            p.block.setTabPositions(tabs);
        } else if (n == QLatin1String("rPr")) {
            // Collects the mark's own properties only. readParagraph() has emptied the format
            // beforehand and lays it over the style's afterwards.
            readCharProps(x, p.mark);
        } else {
            x.skipCurrentElement();
        }
    }
}

// The base style's format comes first and the style's own is merged over it, so the nearest style
// wins. The depth stops a ring of styles: after 16 steps an unknown or endless base counts as
// empty.
QTextCharFormat PackageReader::styleChar(const QString& id, int depth) const {
    const auto it = styles_.find(id);
    if (it == styles_.end() || depth > 16) return {};
    QTextCharFormat f = it->basedOn.isEmpty() ? QTextCharFormat() : styleChar(it->basedOn, depth + 1);
    f.merge(it->chr);
    return f;
}

// The same walk as styleChar(), for paragraph formats. Both start from an empty format and leave
// the document's defaults to the caller.
QTextBlockFormat PackageReader::styleBlock(const QString& id, int depth) const {
    const auto it = styles_.find(id);
    if (it == styles_.end() || depth > 16) return {};
    QTextBlockFormat f = it->basedOn.isEmpty() ? QTextBlockFormat() : styleBlock(it->basedOn, depth + 1);
    f.merge(it->block);
    return f;
}

QStringList PackageReader::styleChain(const QString& id) const {
    // A style and those it is based on, nearest first; a ring or a long chain ends it.
    QStringList chain;
    // A name is followed only if it is defined, so those who go through the chain can look its
    // styles up without checking again.
    QString at = id;
    while (!at.isEmpty() && chain.size() <= 16 && !chain.contains(at)) {
        const auto it = styles_.find(at);
        if (it == styles_.end()) break;
        chain.append(at);
        at = it->basedOn;
    }
    return chain;
}

std::pair<int, int> PackageReader::numberingOf(const QString& styleId, std::optional<int> numId,
                                               std::optional<int> ilvl) const {
    // What the paragraph says of its numbering wins over its style, the style over the styles it is
    // based on; a number 0 takes the numbering away.
    for (const QString& id : styleChain(styleId)) {
        // The chain holds only styles that exist, so the iterator is valid. The number and the
        // level are settled apart: the level may come from the style while the paragraph names the
        // number.
        const Style& st = *styles_.find(id);
        if (!numId) numId = st.numId;
        if (!ilvl) ilvl = st.ilvl;
    }
    // A paragraph without any numbering ends with number 0, and one that names only a number is at
    // level 0.
    return {numId.value_or(0), ilvl.value_or(0)};
}

// Finds how one level of a numbering looks. A level the instance defines anew wins, then that of
// its definition, then a plain bullet; the start is settled separately at the end.
NumLevel PackageReader::numLevel(int numId, int ilvl) const {
    // A numbering that is not defined shows bullets, as it always has.
    const auto num = nums_.find(numId);
    if (num == nums_.end() || ilvl < 0 || ilvl > 8) return {};
    std::optional<NumLevel> level = num->levels[size_t(ilvl)];
    if (!level) {
        // A list style's numbering names the style, whose numbering has the levels; a few steps,
        // so that a style that names itself ends.
        int abstractId = num->abstractId;
        for (int step = 0; step < 4 && !level; ++step) {
            const auto abstract = abstractNums_.find(abstractId);
            if (abstract == abstractNums_.end()) break;
            // An ordinary definition: the search ends here whether or not it has the level.
            if (abstract->numStyleLink.isEmpty()) {
                level = abstract->levels[size_t(ilvl)];
                break;
            }
            // From the list style to its numbering, and from that to the definition which really
            // has the levels.
            const auto next = nums_.find(numberingOf(abstract->numStyleLink, {}, {}).first);
            if (next == nums_.end()) break;
            abstractId = next->abstractId;
        }
    }
    NumLevel out = level.value_or(NumLevel());
    // Applied last, so that an instance can restart a list at another number without repeating how
    // it looks.
    if (num->starts[size_t(ilvl)]) out.start = *num->starts[size_t(ilvl)];
    return out;
}

// Reads the defaults and the styles as they are given, without resolving what they are based on: a
// base may be defined further down. That is done when a style is asked for.
void PackageReader::readStyles() {
    const QByteArray bytes = parts_.value(QStringLiteral("word/styles.xml"));
    if (bytes.isEmpty() || hasDoctype(bytes)) return;
    QXmlStreamReader x(bytes);
    // Steps into the root element; the loop after it sees its children.
    if (!x.readNextStartElement()) return;
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("docDefaults")) {
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("rPrDefault")) {
                    while (x.readNextStartElement()) {
                        if (x.name() == QLatin1String("rPr"))
                            readCharProps(x, defaultChar_);
                        else
                            x.skipCurrentElement();
                    }
                } else {
                    x.skipCurrentElement();
                }
            }
        } else if (x.name() == QLatin1String("style") && styles_.size() < 5000) {
            // Beyond 5000 styles the others are passed over, and paragraphs naming them are read
            // with the defaults.
            const auto a = x.attributes();
            const QString id = a.value(kW, QStringLiteral("styleId")).toString();
            const QStringView isDefault = a.value(kW, QStringLiteral("default"));
            // Used by tableLines() for tables that name no style.
            if (a.value(kW, QStringLiteral("type")) == QLatin1String("table") &&
                (isDefault == QLatin1String("1") || isDefault == QLatin1String("true") ||
                 isDefault == QLatin1String("on")))
                defaultTableStyle_ = id;
            Style s;
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("basedOn")) {
                    s.basedOn = x.attributes().value(kW, QStringLiteral("val")).toString();
                    x.skipCurrentElement();
                } else if (x.name() == QLatin1String("rPr")) {
                    readCharProps(x, s.chr);
                } else if (x.name() == QLatin1String("pPr")) {
                    // A paragraph read only for its properties: its format and its numbering are
                    // taken over, and the rest is thrown away.
                    RPara p;
                    readParaProps(x, p, nullptr);
                    s.block = p.block;
                    s.hasBlock = true;
                    s.numId = p.ownNumId;
                    s.ilvl = p.ownIlvl;
                } else if (x.name() == QLatin1String("tblPr")) {
                    while (x.readNextStartElement()) {
                        if (x.name() == QLatin1String("tblBorders"))
                            readBorders(x, s.tableBorders);
                        else
                            x.skipCurrentElement();
                    }
                } else {
                    x.skipCurrentElement();
                }
            }
            // A style based on itself is cut loose here. Longer rings are left for the step limits
            // of those who follow the chain.
            if (s.basedOn == id) s.basedOn.clear();
            styles_.insert(id, s);
        } else {
            x.skipCurrentElement();
        }
    }
}

// A level of a numbering (w:lvl): its kind of number, its text round the number, its start.
NumLevel readNumLevel(QXmlStreamReader& x, int ilvl) {
    // The kind assumed when the level does not say, which is why it is not a bullet as in NumLevel
    // itself.
    QString format = QStringLiteral("decimal");
    QString text;
    NumLevel out;
    while (x.readNextStartElement()) {
        // The elements may come in any order, and the text can be interpreted only once the kind
        // is known, so both are collected first.
        const QString value = x.attributes().value(kW, QStringLiteral("val")).toString();
        if (x.name() == QLatin1String("numFmt")) format = value;
        if (x.name() == QLatin1String("lvlText")) text = value;
        if (x.name() == QLatin1String("start"))
            out.start = std::clamp(intAttr(x.attributes(), "val", 1), 0, 32767);
        x.skipCurrentElement();
    }
    if (format == QLatin1String("bullet")) {
        // The glyph as common word processors write it: Symbol's and Word's bullet, the "o" of
        // Courier New, and Wingdings' square.
        if (text == QLatin1String("o") || text == QStringLiteral("◦"))
            out.style = QTextListFormat::ListCircle;
        else if (text == QStringLiteral("▪") || text == QStringLiteral("■") ||
                 text == QStringLiteral("\uF0A7") || text == QStringLiteral("\uF06E") ||
                 text == QStringLiteral("§"))
            out.style = QTextListFormat::ListSquare;
        return out;
    }
    if (format == QLatin1String("none")) {
        // The start and the other values do not matter then: emitPara() makes no list for such a
        // level.
        out.shown = false;
        return out;
    }
    out.style = QTextListFormat::ListDecimal;
    if (format == QLatin1String("lowerLetter"))
        out.style = QTextListFormat::ListLowerAlpha;
    else if (format == QLatin1String("upperLetter"))
        out.style = QTextListFormat::ListUpperAlpha;
    else if (format == QLatin1String("lowerRoman"))
        out.style = QTextListFormat::ListLowerRoman;
    else if (format == QLatin1String("upperRoman"))
        out.style = QTextListFormat::ListUpperRoman;
    // The text round the level's own number ("%2)" at the second level: "a)"). Numbers of the
    // levels above ("%1.%2.") our lists do not show: such a level shows its own number and a dot.
    const QString own = QStringLiteral("%%1").arg(ilvl + 1);
    const int at = text.indexOf(own);
    // "(%1)" at the first level gives "(" and ")". "%1.%2" has two numbers and keeps the defaults,
    // no prefix and a dot. The length limit stops a long text from standing before each item.
    if (at >= 0 && text.count(QLatin1Char('%')) == 1 && text.size() <= 32) {
        out.prefix = text.left(at);
        out.suffix = text.mid(at + own.size());
    }
    return out;
}

// Reads definitions and instances into separate tables. They are joined only in numLevel(),
// because an instance may refer to a definition through a style.
void PackageReader::readNumbering() {
    const QByteArray bytes = parts_.value(QStringLiteral("word/numbering.xml"));
    if (bytes.isEmpty() || hasDoctype(bytes)) return;
    QXmlStreamReader x(bytes);
    if (!x.readNextStartElement()) return;
    // The level named by the element the reader stands on, or -1 when it is missing or outside 0
    // to 8, so it can be used as an index once it is checked.
    auto levelIndex = [&x]() {
        const int ilvl = intAttr(x.attributes(), "ilvl", -1);
        return ilvl >= 0 && ilvl < 9 ? ilvl : -1;
    };
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("abstractNum") && abstractNums_.size() < 5000) {
            AbstractNum abstract;
            const int id = intAttr(x.attributes(), "abstractNumId");
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("lvl")) {
                    if (const int ilvl = levelIndex(); ilvl >= 0)
                        abstract.levels[size_t(ilvl)] = readNumLevel(x, ilvl);
                    else
                        x.skipCurrentElement();
                } else {
                    if (x.name() == QLatin1String("numStyleLink"))
                        abstract.numStyleLink = x.attributes().value(kW, QStringLiteral("val")).toString();
                    x.skipCurrentElement();
                }
            }
            abstractNums_.insert(id, abstract);
        } else if (x.name() == QLatin1String("num") && nums_.size() < 5000) {
            NumDef num;
            const int id = intAttr(x.attributes(), "numId");
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("abstractNumId")) {
                    // Without a readable reference the number stays -1, which no definition is
                    // expected to have.
                    num.abstractId = intAttr(x.attributes(), "val", -1);
                    x.skipCurrentElement();
                } else if (x.name() == QLatin1String("lvlOverride")) {
                    // Taken before the loop moves the reader on, since the level is an attribute
                    // of the override and not of its children.
                    const int ilvl = levelIndex();
                    while (x.readNextStartElement()) {
                        // With a level out of range the children are passed over, so they cannot
                        // land in another level.
                        if (ilvl >= 0 && x.name() == QLatin1String("startOverride")) {
                            num.starts[size_t(ilvl)] =
                                std::clamp(intAttr(x.attributes(), "val", 1), 0, 32767);
                            x.skipCurrentElement();
                        } else if (ilvl >= 0 && x.name() == QLatin1String("lvl")) {
                            num.levels[size_t(ilvl)] = readNumLevel(x, ilvl);
                        } else {
                            x.skipCurrentElement();
                        }
                    }
                } else {
                    x.skipCurrentElement();
                }
            }
            nums_.insert(id, num);
        } else {
            x.skipCurrentElement();
        }
    }
}

void PackageReader::readDrawing(QXmlStreamReader& x, const PartContext& ctx, RPara& p,
                                const QTextCharFormat& f) {
    // Everything inside a drawing is read flat: the extent and the embedded picture.
    qint64 cx = 0, cy = 0;
    QString embed;
    bool linked = false; // a picture that only names its file
    int placement = WpPlaceInline;
    // The reader stands inside the drawing element. Each start adds one and each end takes one
    // away, so the loop stops at the drawing's own end and leaves the reader ready for the next
    // element.
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto a = x.attributes();
            const QStringView n = x.name();
            // Only the first extent counts, the one that gives the size of the drawing as a whole.
            if (n == QLatin1String("extent") && cx == 0) {
                cx = a.value(QStringLiteral("cx")).toLongLong();
                cy = a.value(QStringLiteral("cy")).toLongLong();
            } else if (n == QLatin1String("anchor") && depth == 2) {
                placement = WpPlaceLeft;
            } else if (n == QLatin1String("align") && placement != WpPlaceInline) {
                // Reading the text also consumes the end of the element, so the count is lowered
                // here; the end will not be met by the loop.
                if (x.readElementText(QXmlStreamReader::SkipChildElements) == QLatin1String("right"))
                    placement = WpPlaceRight;
                --depth;
            } else if ((n == QLatin1String("wrapNone") || n == QLatin1String("wrapTopAndBottom")) &&
                       placement != WpPlaceInline) {
                placement = -1; // above or below the text: in its flow here
            } else if (n == QLatin1String("blip") && embed.isEmpty()) {
                // The first picture names the drawing's content. One with a link and no embedded
                // data has nothing in the package to show, and is counted below as not kept.
                embed = a.value(kR, QStringLiteral("embed")).toString();
                linked = linked || a.hasAttribute(kR, QStringLiteral("link"));
            } else if (n == QLatin1String("txbxContent")) {
                // EMU to twips: 914400 / 1440 = 635, so a box 1828800 wide is 2880 twips, two
                // inches. Like the alignment, the contents are consumed with their end.
                readTextBox(x, ctx, int(std::clamp<qint64>(cx / 635, 0, 31680)),
                            placement < 0 ? WpPlaceInline : placement);
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (embed.isEmpty() && linked) ++notKept_.linkedPictures;
    // Called for text boxes and shapes as well: an empty id makes it return without adding a run.
    placePicture(ctx, embed, p, f, double(cx) / kEmuPerPixel, double(cy) / kEmuPerPixel);
}

// A picture of the older kind (VML): a shape whose image data names the picture, sized in points
// by its style.
void PackageReader::readVmlPicture(QXmlStreamReader& x, const PartContext& ctx, RPara& p,
                                   const QTextCharFormat& f) {
    // The first shape with a usable width and the first image name are taken. Nested shapes are
    // met in the same flat walk.
    QString id;
    double width = 0, height = 0;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto a = x.attributes();
            if (x.name() == QLatin1String("shape") && width == 0) {
                // The style is a list such as "width:72pt;height:36pt". Only sizes in points are
                // read, and 72 points give 96 pixels; for other units the size stays 0.
                for (const QString& item :
                     a.value(QStringLiteral("style")).toString().split(QLatin1Char(';'))) {
                    const QString key = item.section(QLatin1Char(':'), 0, 0).trimmed();
                    const QString value = item.section(QLatin1Char(':'), 1).trimmed();
                    if (!value.endsWith(QLatin1String("pt"))) continue;
                    const double px = value.chopped(2).toDouble() * 96.0 / 72.0;
                    if (key == QLatin1String("width")) width = px;
                    if (key == QLatin1String("height")) height = px;
                }
            } else if (x.name() == QLatin1String("imagedata") && id.isEmpty()) {
                id = a.value(kR, QStringLiteral("id")).toString();
            } else if (x.name() == QLatin1String("txbxContent")) {
                // Pixels to twips, 15 to each. A shape without a readable width passes 0, and
                // readTextBox() then chooses one.
                readTextBox(x, ctx, int(std::lround(width * 15)), WpPlaceInline);
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (!id.isEmpty()) placePicture(ctx, id, p, f, width, height);
}

// Reads a text box's contents as ordinary paragraphs and tables, and leaves them in boxes_ for the
// container that holds the paragraph to place. The reader stands past the box afterwards in every
// case, as the depth counts of its callers require.
void PackageReader::readTextBox(QXmlStreamReader& x, const PartContext& ctx, int widthTwips, int placement) {
    if (boxDepth_ >= kMaxBoxDepth) {
        fail(kBoxesTooDeep);
        x.skipCurrentElement();
        return;
    }
    std::vector<RPara> content;
    // The boxes already found in the paragraph around this one are put aside, so those met inside
    // cannot mix with them, and come back before this box is added.
    std::vector<RPara> outer = std::exchange(boxes_, {});
    ++boxDepth_;
    // The depth starts from the tables and boxes around, so nesting through text boxes runs into
    // the same limit as direct nesting.
    const bool ok = readContainer(x, ctx, content, tables_ + boxDepth_, nullptr);
    --boxDepth_;
    boxes_ = std::move(outer);
    if (!ok) return;
    // Its paragraphs stand in a text frame of its width that grows with them: a box drawn too
    // small for its text in the file loses none of it here.
    const int width = std::clamp(widthTwips > 0 ? widthTwips : 2880, 720, 31680);
    // A table in the box stands in it too.
    for (RPara& item : content) {
        // The same four values on each item make emitItems() put them all into one frame. The
        // height 0 lets it grow.
        item.frame = {width, 0, placement, 0};
        boxes_.push_back(std::move(item));
    }
}

// Resolves a picture's relationship and adds a run for it. Pictures still in their file are looked
// for first; for the others the bytes are charged to the budget, then checked and brought into a
// form that can be kept.
void PackageReader::placePicture(const PartContext& ctx, const QString& relId, RPara& p,
                                 const QTextCharFormat& f, double widthPx, double heightPx) {
    const auto rel = ctx.rels.value(relId);
    if (relId.isEmpty()) return;
    if (rel.second) { // linked pictures are never fetched
        ++notKept_.linkedPictures;
        return;
    }
    // The target is relative to the part being read, so a header's picture and one of the body
    // resolve alike.
    const QString part = resolve(ctx.folder, rel.first);
    if (const auto held = held_.constFind(part); held != held_.cend()) {
        if (!budget_.picture(*held)) {
            fail(budget_.error());
            return;
        }
        RRun r;
        r.format = f;
        r.held = *held;
        r.imageKind = held->kind();
        // The size is kept between 0 and 4000 pixels a side, 0 meaning that the document gave
        // none.
        r.widthPx = std::clamp(widthPx, 0.0, 4000.0);
        r.heightPx = std::clamp(heightPx, 0.0, 4000.0);
        p.runs.push_back(std::move(r));
        return;
    }
    const QByteArray bytes = parts_.value(part);
    // Charged before the picture is looked into, so one that is too costly is refused without
    // being processed.
    if (!budget_.picture(bytes)) {
        fail(budget_.error());
        return;
    }
    const WpImageData picture = keptPicture(bytes);
    if (picture.bytes.isEmpty()) {
        // Noted by its extension, "emf" for "word/media/image1.emf", so the user can be told which
        // kinds were left out. The text around it is read on.
        notKept_.picture(part.contains(QLatin1Char('.')) ? part.section(QLatin1Char('.'), -1) : QString());
        return;
    }
    RRun r;
    r.format = f;
    r.image = picture.bytes;
    r.imageKind = picture.kind;
    r.widthPx = std::clamp(widthPx, 0.0, 4000.0);
    r.heightPx = std::clamp(heightPx, 0.0, 4000.0);
    p.runs.push_back(std::move(r));
}

void PackageReader::readRun(QXmlStreamReader& x, const PartContext& ctx, RPara& p,
                            const QTextCharFormat& base, const QString& href, int field) {
    // The format for the children that follow. Run properties come first in a run, and text before
    // them would have the paragraph's format.
    QTextCharFormat f = base;
    // Adds the link and the field to a format. It is applied twice, because the format is built
    // anew from the base when the run has properties, and they would be lost.
    auto finish = [&](QTextCharFormat& fmt) {
        if (!href.isEmpty()) {
            fmt.setAnchor(true);
            fmt.setAnchorHref(href);
        }
        if (field) fmt.setProperty(kFieldProperty, field);
    };
    finish(f);
    while (x.readNextStartElement()) {
        const QStringView rn = x.name();
        if (rn == QLatin1String("rPr")) {
            QTextCharFormat own;
            QString runStyle;
            readCharProps(x, own, &runStyle);
            // From the bottom up: the paragraph's format, then the named character style, then the
            // run's own properties, each winning over those before it.
            f = base;
            if (!runStyle.isEmpty()) f.merge(styleChar(runStyle));
            f.merge(own);
            finish(f);
        } else if (rn == QLatin1String("t")) {
            RRun r;
            r.text = x.readElementText(QXmlStreamReader::SkipChildElements);
            r.format = f;
            if (shownInFields(r)) p.runs.push_back(std::move(r));
        } else if (rn == QLatin1String("fldChar")) {
            fieldChar(x.attributes().value(kW, QStringLiteral("fldCharType")), p, f);
            x.skipCurrentElement();
        } else if (rn == QLatin1String("instrText")) {
            // Instructions are collected for the innermost field while it is before its separator;
            // stray ones are ignored. The limit is checked before adding, so one run's text goes
            // in whole or not at all.
            const QString text = x.readElementText(QXmlStreamReader::SkipChildElements);
            if (fieldsPassed_ == 0 && !fields_.empty() && !fields_.back().result &&
                fields_.back().instruction.size() < 4096)
                fields_.back().instruction += text;
        } else if (rn == QLatin1String("AlternateContent")) {
            readAlternate(x, [&] {
                const QStringView in = x.name();
                if (in == QLatin1String("drawing"))
                    readDrawing(x, ctx, p, f);
                else if (in == QLatin1String("pict") || in == QLatin1String("object"))
                    readVmlPicture(x, ctx, p, f);
                else
                    x.skipCurrentElement();
            });
        } else if (rn == QLatin1String("tab") || rn == QLatin1String("br") || rn == QLatin1String("cr") ||
                   rn == QLatin1String("noBreakHyphen")) {
            // Characters that the format writes as elements. They pass through shownInFields() as
            // text does, since they too can stand in an instruction.
            RRun r;
            r.format = f;
            if (rn == QLatin1String("tab"))
                r.text = QStringLiteral("\t");
            else if (rn == QLatin1String("noBreakHyphen"))
                r.text = QStringLiteral("-");
            else if (x.attributes().value(kW, QStringLiteral("type")) == QLatin1String("page"))
                r.text = QStringLiteral("\f");
            else
                r.text = QString(QChar::LineSeparator);
            if (shownInFields(r)) p.runs.push_back(std::move(r));
            x.skipCurrentElement();
        } else if (rn == QLatin1String("drawing")) {
            readDrawing(x, ctx, p, f);
        } else if (rn == QLatin1String("pict") || rn == QLatin1String("object")) {
            readVmlPicture(x, ctx, p, f);
        } else if (rn == QLatin1String("footnoteReference") || rn == QLatin1String("endnoteReference") ||
                   rn == QLatin1String("footnoteRef") || rn == QLatin1String("endnoteRef")) {
            // A note's mark: its number, raised, where the text had it; the note's text goes to
            // the end of the document under the same number.
            QString number = noteNumber_;
            // A reference stands in the text and takes the next number, counted over footnotes and
            // endnotes together. The other two are the note's own mark inside its text and repeat
            // noteNumber_.
            if (rn.endsWith(QLatin1String("Reference"))) {
                noteRefs_.append({rn.startsWith(QLatin1String("foot")) ? QStringLiteral("footnote")
                                                                       : QStringLiteral("endnote"),
                                  x.attributes().value(kW, QStringLiteral("id")).toString()});
                number = QString::number(noteRefs_.size());
            }
            RRun r;
            r.format = f;
            r.format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            r.text = number;
            // Outside a note, noteNumber_ is empty, and a note's own mark there leaves nothing.
            if (!number.isEmpty()) p.runs.push_back(std::move(r));
            x.skipCurrentElement();
        } else if (rn == QLatin1String("commentReference")) {
            ++notKept_.comments;
            x.skipCurrentElement();
        } else {
            skipUnread(x);
        }
    }
}

// Follows the marks of fields written over several runs. "begin" opens one, "separate" ends its
// instruction and settles what it is, and "end" closes it. Marks that do not fit the state, such
// as an end without a begin, are ignored.
void PackageReader::fieldChar(QStringView type, RPara& p, const QTextCharFormat& f) {
    if (type == QLatin1String("begin")) {
        // Once one field is passed over, those inside it are too, so that each end can be matched
        // to its begin by counting alone.
        if (fieldsPassed_ > 0 || fields_.size() >= size_t(kMaxDepth))
            ++fieldsPassed_;
        else
            fields_.emplace_back();
        return;
    }
    if (fieldsPassed_ > 0) {
        if (type == QLatin1String("end")) --fieldsPassed_;
        return;
    }
    if (fields_.empty()) return;
    OpenField& field = fields_.back();
    if (type == QLatin1String("separate") && !field.result) {
        field.result = true;
        // The instruction is complete at this point, and the runs of the result that follow take
        // the code from here.
        field.code = fieldCodeOf(field.instruction);
        // Inside another's instruction it is part of that field, told with it if at all.
        if (!field.code.read() && !inInstruction()) notKept_.field(field.code.word);
    } else if (type == QLatin1String("end")) {
        // Taken off the stack before inInstruction() is asked: the field itself may lack a
        // separator and would otherwise count as being inside an instruction.
        OpenField done = std::move(fields_.back());
        fields_.pop_back();
        if (!done.result) {
            // A field without a result (Word always writes one; other programs may not): a page
            // number still shows one; any other is lost, and told.
            done.code = fieldCodeOf(done.instruction);
            if (!inInstruction() && !done.code.page) notKept_.field(done.code.word);
        }
        // A page number without a visible result still needs a character to carry the field's
        // format. "1" stands in for it.
        if (done.code.page && !done.shown && !inInstruction()) {
            RRun r;
            r.text = QStringLiteral("1");
            r.format = f;
            // The fields around it are applied first and its own last, so that its own code has
            // the last word.
            for (const OpenField& outer : fields_)
                applyFieldCode(r.format, outer.code, outer.instruction);
            applyFieldCode(r.format, done.code, done.instruction);
            p.runs.push_back(std::move(r));
        }
    }
}

bool PackageReader::shownInFields(RRun& run) {
    // From the innermost outwards, so text goes to the nearest field whose instruction is still
    // open. It is added to the instruction and also kept as a run, in case the field turns out
    // never to have had a separator.
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
        if (!it->result) {
            if (it->instruction.size() < 4096) it->instruction += run.text;
            it->taken.push_back(run);
            return false;
        }
    // Every open field is showing its result here. They are applied from the outermost in, and the
    // innermost can override the others.
    for (OpenField& field : fields_) {
        applyFieldCode(run.format, field.code, field.instruction);
        field.shown = true;
    }
    return true;
}

template <typename Read> void PackageReader::readAlternate(QXmlStreamReader& x, Read read) {
    bool chosen = false;
    while (x.readNextStartElement()) {
        const QStringView n = x.name();
        if (!chosen && (n == QLatin1String("Choice") || n == QLatin1String("Fallback"))) {
            chosen = true;
            // The callback is called with the reader on each child and has to consume that child
            // entirely, or the loop would go on inside it.
            while (x.readNextStartElement())
                read();
        } else {
            x.skipCurrentElement();
        }
    }
}

// Reads one child of a paragraph or of something that wraps runs. The link and the field are
// handed down, so that runs deep inside wrappers receive them. Wrappers past the depth limit fall
// to the last branch.
void PackageReader::readInline(QXmlStreamReader& x, const PartContext& ctx, RPara& p,
                               const QTextCharFormat& base, const QString& href, int field, int depth) {
    // The view points into the reader's buffer and holds only until the reader moves, so the name
    // is tested before any child is read and not used after.
    const QStringView n = x.name();
    if (n == QLatin1String("r")) {
        readRun(x, ctx, p, base, href, field);
    } else if (n == QLatin1String("hyperlink") && depth < kMaxDepth) {
        const auto a = x.attributes();
        QString link;
        // A target inside the document becomes "#name", the form paragraph() turns back into an
        // anchor when it writes.
        if (a.hasAttribute(kW, QStringLiteral("anchor"))) {
            link = QLatin1Char('#') + a.value(kW, QStringLiteral("anchor")).toString();
        } else {
            const auto rel = ctx.rels.value(a.value(kR, QStringLiteral("id")).toString());
            // Only external targets are taken. When none is found the text keeps the link of the
            // element around it, if there is one.
            if (rel.second) link = rel.first;
        }
        readRunContent(x, ctx, p, base, link.isEmpty() ? href : link, field, depth + 1);
    } else if (n == QLatin1String("fldSimple") && depth < kMaxDepth) {
        // A field of one element: read as the fields of several runs are, its content the result.
        OpenField simple;
        simple.instruction = x.attributes().value(kW, QStringLiteral("instr")).toString().left(4096);
        simple.result = true;
        simple.code = fieldCodeOf(simple.instruction);
        if (!simple.code.read() && !inInstruction()) notKept_.field(simple.code.word);
        // The height of the stack before this field. The content may open or close fields of its
        // own, and this tells where to cut the stack back to afterwards.
        const size_t open = fields_.size();
        fields_.push_back(simple);
        readRunContent(x, ctx, p, base, href, field, depth + 1);
        if (fields_.size() > open) {
            // Copied before the cut, as it is still needed to decide whether a page number must be
            // supplied.
            const OpenField done = fields_[open];
            fields_.resize(open);
            if (done.code.page && !done.shown && !inInstruction()) {
                RRun r;
                r.text = QStringLiteral("1");
                r.format = base;
                applyFieldCode(r.format, done.code, done.instruction);
                p.runs.push_back(std::move(r));
            }
        }
    } else if ((n == QLatin1String("ins") || n == QLatin1String("moveTo")) && depth < kMaxDepth) {
        // Tracked changes are shown accepted: what was inserted stays, what was deleted goes.
        ++notKept_.insertions;
        // The inserted text is read like any other; only the counter remembers that it was a
        // tracked change.
        readRunContent(x, ctx, p, base, href, field, depth + 1);
    } else if (n == QLatin1String("del") || n == QLatin1String("moveFrom")) {
        ++notKept_.deletions;
        x.skipCurrentElement();
    } else if ((n == QLatin1String("smartTag") || n == QLatin1String("sdt") ||
                n == QLatin1String("sdtContent") || n == QLatin1String("customXml")) &&
               depth < kMaxDepth) {
        readRunContent(x, ctx, p, base, href, field, depth + 1);
    } else if (n == QLatin1String("AlternateContent") && depth < kMaxDepth) {
        readAlternate(x, [&] { readInline(x, ctx, p, base, href, field, depth + 1); });
    } else if (n == QLatin1String("bookmarkStart")) {
        const QString name = x.attributes().value(kW, QStringLiteral("name")).toString();
        // Names that begin with an underscore are those Word makes for itself, such as "_GoBack",
        // and are left out with empty and overlong ones.
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('_')) && name.size() < 256) {
            RRun r;
            r.format = base;
            r.format.setAnchor(true);
            r.format.setAnchorNames({name});
            // A run without text: emitPara() holds the name until the next text comes, or gives it
            // a marker when the paragraph ends first.
            p.runs.push_back(std::move(r));
        }
        x.skipCurrentElement();
    } else {
        skipUnread(x);
    }
}

void PackageReader::readRunContent(QXmlStreamReader& x, const PartContext& ctx, RPara& p,
                                   const QTextCharFormat& base, const QString& href, int field, int depth) {
    while (x.readNextStartElement())
        readInline(x, ctx, p, base, href, field, depth);
}

// Reads one paragraph into p. Text starts from the defaults and the paragraph's style; the mark
// has its own properties besides. Fields may stay open across paragraphs, but only those already
// past their separators.
bool PackageReader::readParagraph(QXmlStreamReader& x, const PartContext& ctx, RPara& p) {
    if (++blocks_ > kMaxBlocks) return fail(kTooBig);
    // A text box's paragraphs are read inside the paragraph that holds the box.
    const PartContext* const outer = std::exchange(paragraphContext_, &ctx);
    // Restored on each way out, early returns included: a paragraph in a text box must give the
    // context back to the paragraph around it.
    const auto done = qScopeGuard([this, outer] { paragraphContext_ = outer; });
    if (!budget_.paragraphs()) return fail(budget_.error());
    QTextCharFormat base = defaultChar_;
    p.mark = base;
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("pPr")) {
            QTextCharFormat styled;
            QTextCharFormat ownMark;
            // Empties p.mark, so that readParaProps() collects only what the mark itself says; the
            // defaults in it would otherwise cover the style's properties in the merge below.
            std::swap(ownMark, p.mark);
            readParaProps(x, p, &styled);
            // The style joins the base of the runs here. The mark's own format does not: a bold
            // mark must not make the text bold.
            base.merge(styled);
            QTextCharFormat mark = base;
            mark.merge(p.mark);
            p.mark = mark;
        } else {
            readInline(x, ctx, p, base, QString(), 0, 0);
        }
    }
    // The first field still in its instruction. It and those opened after it are given up, and the
    // text they took returns to the end of the paragraph in order. Fields before it stay open, as
    // a table of contents does over many paragraphs.
    const auto open =
        std::find_if(fields_.begin(), fields_.end(), [](const OpenField& f) { return !f.result; });
    for (auto it = open; it != fields_.end(); ++it)
        for (RRun& r : it->taken)
            p.runs.push_back(std::move(r));
    fields_.erase(open, fields_.end());
    // Settled at the end, when the style and the paragraph's own numbering are both known whatever
    // their order.
    std::tie(p.numId, p.ilvl) = numberingOf(p.styleId, p.ownNumId, p.ownIlvl);
    return error_.isEmpty();
}

// Reads a table with its rows and cells and charges it to the budget. The cells are counted as the
// document will hold them, not as the file lists them, since one wide row widens all the others.
bool PackageReader::readTable(QXmlStreamReader& x, const PartContext& ctx, RTable& t, int depth) {
    if (depth > kMaxDepth) return fail(kTooDeep);
    // Known to be too deep before the tables inside are read.
    if (!budget_.nesting(++tables_)) return fail(budget_.error());
    // Lowers the count on each return, failures included, so a table next to this one is not taken
    // for a deeper one.
    const auto leave = qScopeGuard([this] { --tables_; });
    if (!readTableContent(x, ctx, t, depth, 0)) return false;
    // The table gets as many cells as its widest row (or its grid) in every row.
    qint64 cols = qint64(t.grid.size());
    for (const RRow& r : t.rows) {
        // Counts spans and not cells: a row of two cells, one over three columns, needs four.
        qint64 n = 0;
        for (const RCell& c : r.cells)
            n += c.gridSpan;
        cols = std::max(cols, n);
    }
    // At least one row and one column, as emitTable() makes them too. A table of 10 rows whose
    // widest has 4 places is charged as 40 cells.
    if (!budget_.cells(std::max<qint64>(1, qint64(t.rows.size())) * std::clamp<qint64>(cols, 1, kMaxColumns)))
        return fail(budget_.error());
    return error_.isEmpty();
}

// A content control or custom XML: what it wraps is read where it stands; its own properties (a
// drop-down list's choices, a placeholder) hold no text and are passed over.
bool isWrapper(QStringView n) {
    return n == QLatin1String("sdt") || n == QLatin1String("sdtContent") || n == QLatin1String("customXml");
}

// Also called for the wrappers inside a table: rows found in them are added to the same table, so
// wrapped and plain rows keep their order.
bool PackageReader::readTableContent(QXmlStreamReader& x, const PartContext& ctx, RTable& t, int depth,
                                     int wrap) {
    while (x.readNextStartElement()) {
        const QStringView n = x.name();
        if (n == QLatin1String("tblPr")) {
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("tblBorders")) {
                    readBorders(x, t.borders);
                } else if (x.name() == QLatin1String("tblStyle")) {
                    t.style = x.attributes().value(kW, QStringLiteral("val")).toString();
                    x.skipCurrentElement();
                } else {
                    if (x.name() == QLatin1String("jc") &&
                        x.attributes().value(kW, QStringLiteral("val")) == QLatin1String("center"))
                        t.centred = true;
                    x.skipCurrentElement();
                }
            }
        } else if (n == QLatin1String("tblGrid")) {
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("gridCol") && t.grid.size() < size_t(kMaxColumns))
                    t.grid.push_back(std::clamp(intAttr(x.attributes(), "w", 1440), 15, 31680));
                x.skipCurrentElement();
            }
        } else if (n == QLatin1String("tr")) {
            // Checked before the row is read, so a table that is too long ends the reading and is
            // not cut short in silence.
            if (t.rows.size() >= size_t(kMaxRows)) return fail(kTooBig);
            RRow row;
            if (!readRowContent(x, ctx, row, depth, 0)) return false;
            t.rows.push_back(std::move(row));
        } else if (isWrapper(n) && wrap < kMaxDepth) {
            if (!readTableContent(x, ctx, t, depth, wrap + 1)) return false;
        } else {
            skipUnread(x);
        }
    }
    return error_.isEmpty();
}

// Reads a row and, through its wrappers, cells that stand in content controls. Properties and
// cells are added to the row given by the caller.
bool PackageReader::readRowContent(QXmlStreamReader& x, const PartContext& ctx, RRow& row, int depth,
                                   int wrap) {
    while (x.readNextStartElement()) {
        const QStringView n = x.name();
        if (n == QLatin1String("trPr")) {
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("tblHeader")) row.header = onOff(x.attributes());
                if (x.name() == QLatin1String("cantSplit")) row.kept = onOff(x.attributes());
                x.skipCurrentElement();
            }
        } else if (n == QLatin1String("tc")) {
            RCell cell;
            if (!readCellContent(x, ctx, cell, depth, 0)) return false;
            // Cells past the limit are still read, which moves the reader past them and keeps the
            // counts right, but they are not stored.
            if (row.cells.size() < size_t(kMaxColumns)) row.cells.push_back(std::move(cell));
        } else if (isWrapper(n) && wrap < kMaxDepth) {
            if (!readRowContent(x, ctx, row, depth, wrap + 1)) return false;
        } else {
            skipUnread(x);
        }
    }
    return error_.isEmpty();
}

// Reads a cell's properties and contents. A wrapper inside is read into the same cell, so
// paragraphs in a content control stand among the others.
bool PackageReader::readCellContent(QXmlStreamReader& x, const PartContext& ctx, RCell& cell, int depth,
                                    int wrap) {
    // The cell's own properties come first, then its content.
    while (x.readNextStartElement()) {
        const QStringView n = x.name();
        bool ok = true;
        if (n == QLatin1String("tcPr")) {
            while (x.readNextStartElement()) {
                const auto a = x.attributes();
                if (x.name() == QLatin1String("tcBorders")) {
                    readBorders(x, cell.borders);
                    // readBorders() has gone past the end of the element already; the skip at the
                    // bottom of the loop would swallow more than it should.
                    continue;
                }
                if (x.name() == QLatin1String("gridSpan"))
                    cell.gridSpan = std::clamp(intAttr(a, "val", 1), 1, kMaxColumns);
                else if (x.name() == QLatin1String("vMerge"))
                    cell.vMerge = a.value(kW, QStringLiteral("val")) == QLatin1String("restart") ? 1 : 2;
                else if (x.name() == QLatin1String("shd"))
                    cell.shade = hexColor(a.value(kW, QStringLiteral("fill")));
                else if (x.name() == QLatin1String("vAlign"))
                    cell.vAlign = a.value(kW, QStringLiteral("val")) == QLatin1String("center")   ? 1
                                  : a.value(kW, QStringLiteral("val")) == QLatin1String("bottom") ? 2
                                                                                                  : 0;
                x.skipCurrentElement();
            }
        } else if (n == QLatin1String("p")) {
            RPara p;
            ok = readParagraph(x, ctx, p);
            cell.content.push_back(std::move(p));
        } else if (n == QLatin1String("tbl")) {
            // A table among paragraphs is carried by an otherwise empty paragraph item, so the
            // content stays one ordered list.
            RPara holder;
            holder.table = std::make_unique<RTable>();
            ok = readTable(x, ctx, *holder.table, depth + 1);
            cell.content.push_back(std::move(holder));
        } else if (isWrapper(n) && wrap < kMaxDepth) {
            ok = readCellContent(x, ctx, cell, depth, wrap + 1);
        } else {
            skipUnread(x);
        }
        if (!ok) return false;
    }
    return error_.isEmpty();
}

void PackageReader::skipUnread(QXmlStreamReader& x) {
    // What a reader of the format's content meets and passes over as no part of the text: marks of
    // places, spelling and revisions, properties.
    const auto holds = [](QStringView n) {
        return n == QLatin1String("t") || n == QLatin1String("drawing") || n == QLatin1String("pict") ||
               n == QLatin1String("object") || n == QLatin1String("sym") ||
               // a piece of another document the package carries in its own format (HTML, RTF)
               n == QLatin1String("altChunk");
    };
    // The element is walked by hand, not skipped at once, because its contents decide whether
    // anything is reported. The walk ends just past it, as a skip would.
    int depth = 1;
    bool content = holds(x.name());
    while (depth > 0 && !x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            content = content || holds(x.name());
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Counted once for each element passed over, however many pieces of text it held.
    if (content) ++notKept_.unreadParts;
}

// Reads the properties of one section. Paper size and margins start from the section before; the
// values that do not carry over are reset first. The result is also left in lastPage_ for the next
// section.
RSection PackageReader::readSection(QXmlStreamReader& x, const PartContext& ctx, const WpPageSetup& before) {
    RSection section;
    section.page = before;
    section.page.titlePage = false; // a section's own; the others carry on from the section before
    section.page.columns = 1;
    section.page.pageStart = -1;
    section.page.pageFormat = WpPageArabic;
    WpPageSetup& page = section.page;
    while (x.readNextStartElement()) {
        const auto a = x.attributes();
        const QStringView n = x.name();
        if (n == QLatin1String("headerReference") || n == QLatin1String("footerReference")) {
            const bool header = n == QLatin1String("headerReference");
            const QStringView type = a.value(kW, QStringLiteral("type"));
            const auto rel = ctx.rels.value(a.value(kR, QStringLiteral("id")).toString());
            if (!rel.second && !rel.first.isEmpty()) {
                // Stays 0 for kinds that are not kept, and no entry is made for them.
                int kind = 0;
                if (type == QLatin1String("first"))
                    kind = header ? HfFirstHeader : HfFirstFooter;
                else if (type.isEmpty() || type == QLatin1String("default"))
                    kind = header ? HfHeader : HfFooter;
                else if (type == QLatin1String("even") && parts_.contains(resolve(ctx.folder, rel.first)))
                    ++notKept_.evenPageBands; // every page shows the odd pages' own
                // The resolved name is stored, because the parts are read much later, when the
                // relationships of this part are no longer at hand.
                if (kind) section.bands[kind] = resolve(ctx.folder, rel.first);
            }
        } else if (n == QLatin1String("pgSz")) {
            // Between 1 and 22 inches a side. A missing value keeps that of the section before.
            page.width = std::clamp(intAttr(a, "w", page.width), 1440, 31680);
            page.height = std::clamp(intAttr(a, "h", page.height), 1440, 31680);
            page.landscape = a.value(kW, QStringLiteral("orient")) == QLatin1String("landscape");
            section.hasPage = true;
        } else if (n == QLatin1String("pgMar")) {
            // Top and bottom may be negative in the file, which there says how they treat a tall
            // header; only their size is used.
            page.marginT = std::clamp(std::abs(intAttr(a, "top", page.marginT)), 0, 15840);
            page.marginB = std::clamp(std::abs(intAttr(a, "bottom", page.marginB)), 0, 15840);
            page.marginL = std::clamp(intAttr(a, "left", page.marginL), 0, 15840);
            page.marginR = std::clamp(intAttr(a, "right", page.marginR), 0, 15840);
            page.headerY = std::clamp(intAttr(a, "header", page.headerY), 0, 15840);
            page.footerY = std::clamp(intAttr(a, "footer", page.footerY), 0, 15840);
            section.hasPage = true;
        } else if (n == QLatin1String("titlePg")) {
            // A section may say this of its page and nothing of its size (Word's defaults then).
            page.titlePage = onOff(a);
            section.hasPage = true;
        } else if (n == QLatin1String("pgNumType")) {
            // Without a start the numbers go on from the section before, which is the -1 set
            // above.
            if (a.hasAttribute(kW, QStringLiteral("start")))
                page.pageStart = std::clamp(intAttr(a, "start", 1), 0, kMaxPageStart);
            page.pageFormat = pageNumberFormatOfDocx(a.value(kW, QStringLiteral("fmt")));
            section.hasPage = true;
        } else if (n == QLatin1String("cols")) {
            page.columns = std::clamp(intAttr(a, "num", 1), 1, 16);
            page.columnGap = std::clamp(intAttr(a, "space", 720), 0, 15840);
            section.hasPage = true;
        } else if (n == QLatin1String("type")) {
            // Not a statement about the page, so it leaves hasPage alone.
            section.start = sectionStartOf(a.value(kW, QStringLiteral("val")));
        }
        x.skipCurrentElement();
    }
    // Margins that leave no room for text are taken back to the defaults.
    if (page.marginL + page.marginR > page.width - 720) page.marginL = page.marginR = 720;
    if (page.marginT + page.marginB > page.height - 720) page.marginT = page.marginB = 720;
    // A gap means nothing with one column. Giving it the default value lets two equal page set-ups
    // compare as equal.
    if (page.columns == 1) page.columnGap = WpPageSetup().columnGap;
    lastPage_ = page;
    return section;
}

// Reads paragraphs, tables and the wrappers around them into one list. It serves the body,
// headers, notes and text boxes. `sect` only tells whether section properties at this level are
// those of the body; nothing is written through it.
bool PackageReader::readContainer(QXmlStreamReader& x, const PartContext& ctx, std::vector<RPara>& out,
                                  int depth, WpDocumentParts* sect) {
    if (depth > kMaxDepth) return fail(kTooDeep);
    while (x.readNextStartElement()) {
        // Asked at each element, so a cancelled opening stops soon even in a long document.
        if (!openGoesOn()) return fail(kCancelled);
        const QStringView n = x.name();
        bool ok = true;
        if (n == QLatin1String("p")) {
            RPara p;
            // Each paragraph starts with no boxes of its own, and those of the paragraph around,
            // if this is inside a text box, are put back afterwards.
            std::vector<RPara> outer = std::exchange(boxes_, {});
            ok = readParagraph(x, ctx, p);
            // The paragraph's text boxes stand before it, floating by it where the file has them so.
            for (RPara& box : std::exchange(boxes_, std::move(outer)))
                out.push_back(std::move(box));
            out.push_back(std::move(p));
        } else if (n == QLatin1String("tbl")) {
            RPara holder;
            holder.table = std::make_unique<RTable>();
            // The table is one level deeper than its container, so nesting through tables and
            // through containers adds up in the same count.
            ok = readTable(x, ctx, *holder.table, depth + 1);
            out.push_back(std::move(holder));
        } else if (n == QLatin1String("sdt") || n == QLatin1String("sdtContent") ||
                   n == QLatin1String("customXml") || n == QLatin1String("body")) {
            ok = readContainer(x, ctx, out, depth + 1, sect);
        } else if (n == QLatin1String("sectPr")) {
            if (sect)
                bodySection_ = readSection(x, ctx, lastPage_);
            else
                x.skipCurrentElement();
        } else if (n == QLatin1String("pict") || n == QLatin1String("object") ||
                   n == QLatin1String("drawing")) {
            // A picture standing between paragraphs, as some programs write one: a paragraph of
            // its own, as Word shows it.
            if (!budget_.paragraphs()) return fail(budget_.error());
            RPara p;
            p.mark = defaultChar_;
            std::vector<RPara> outer = std::exchange(boxes_, {});
            if (n == QLatin1String("drawing"))
                readDrawing(x, ctx, p, defaultChar_);
            else
                readVmlPicture(x, ctx, p, defaultChar_);
            for (RPara& box : std::exchange(boxes_, std::move(outer)))
                out.push_back(std::move(box));
            out.push_back(std::move(p));
        } else {
            skipUnread(x);
        }
        if (!ok) return false;
    }
    // An error may have been raised by a function that returns nothing, so success is judged by
    // error_ and not just by having reached the end.
    return error_.isEmpty();
}

// Puts one paragraph into the document at the cursor. `fresh` says that an empty block is already
// there to be filled, as at the start of a document, a cell or a frame; otherwise a new block is
// begun.
void PackageReader::emitPara(QTextCursor& cursor, bool& fresh, RPara& p,
                             QHash<QPair<int, int>, QTextList*>& lists) {
    QTextBlockFormat bf = p.block;
    if (fresh) {
        cursor.setBlockFormat(bf);
        cursor.mergeBlockCharFormat(p.mark);
        // Set on the cursor as well, so that text typed or inserted next starts from the mark's
        // format and not from what came before.
        cursor.setCharFormat(p.mark);
    } else {
        cursor.insertBlock(bf, p.mark);
    }
    fresh = false;
    QStringList pendingNames;
    for (RRun& r : p.runs) {
        if (!r.image.isEmpty() || !r.held.isNull()) {
            QTextImageFormat img =
                r.held.isNull()
                    ? makeImageFormat(cursor.document(), r.image, r.imageKind, r.widthPx, r.heightPx)
                    : makeImageFormat(cursor.document(), r.held, r.widthPx, r.heightPx);
            // No name means that the picture could not be made into a resource; it is left out and
            // the paragraph goes on.
            if (img.name().isEmpty()) continue;
            // Of the run's format only the link is carried over; the rest describes text.
            if (r.format.isAnchor()) {
                img.setAnchor(true);
                img.setAnchorHref(r.format.anchorHref());
            }
            cursor.insertImage(img);
            continue;
        }
        if (!r.format.anchorNames().isEmpty() && r.text.isEmpty()) {
            // Several bookmarks in a row are gathered and go to the same text.
            pendingNames += r.format.anchorNames();
            continue;
        }
        QTextCharFormat f = r.format;
        if (!pendingNames.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorNames(pendingNames);
            pendingNames.clear();
        }
        // Form feeds are the page breaks readRun() put in the text. "a", break, "b" becomes two
        // paragraphs, the second with a page break before it and the format of the first, because
        // only paragraphs can start a page here.
        const QStringList pieces = r.text.split(QLatin1Char('\f'));
        for (int i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                QTextBlockFormat broken = cursor.blockFormat();
                broken.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                cursor.insertBlock(broken, p.mark);
            }
            if (!pieces[i].isEmpty()) cursor.insertText(pieces[i], f);
        }
    }
    if (!pendingNames.isEmpty()) {
        QTextCharFormat f = p.mark;
        f.setAnchor(true);
        f.setAnchorNames(pendingNames);
        // A format needs a character to live on. The marker carries the names here, and
        // paragraph() takes it out again when it writes.
        cursor.insertText(QString(QChar(kFieldMarker)), f); // an empty target's place
    }
    const NumLevel level = p.numId > 0 ? numLevel(p.numId, p.ilvl) : NumLevel();
    if (p.numId > 0 && level.shown) {
        // Paragraphs with the same number and level belong to one list, and the table of lists is
        // shared with the cells of tables, so numbering runs on through them.
        const auto key = qMakePair(p.numId, p.ilvl);
        if (QTextList* list = lists.value(key)) {
            // Charged with the size the list will have, as adding to a long list costs more than
            // adding to a short one.
            if (!budget_.listItem(list->count() + 1)) {
                fail(budget_.error());
                return;
            }
            list->add(cursor.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(level.style);
            // List indents count from 1 and levels from 0; paragraph() subtracts the same 1 when
            // it writes.
            lf.setIndent(p.ilvl + 1);
            if (!level.prefix.isEmpty()) lf.setNumberPrefix(level.prefix);
            // The dot is the suffix Qt shows by itself, so only another one is stored. The start
            // is treated alike: 1 is not stored.
            if (level.suffix != QLatin1String(".")) lf.setNumberSuffix(level.suffix);
            if (level.start != 1) lf.setProperty(kListStartProperty, level.start);
            // createList() makes the block at the cursor the first item, so it is not added
            // separately.
            lists.insert(key, cursor.createList(lf));
        }
        // The levels below number again after an item of this one.
        for (int below = p.ilvl + 1; below < 9; ++below)
            lists.remove(qMakePair(p.numId, below));
    }
}

RBorders PackageReader::tableLines(const RTable& t) const {
    // The table's style (or the document's default table style), the styles it is based on, and
    // over them the table's own lines, side by side.
    RBorders out;
    // An unknown style gives an empty chain, and then only the table's own lines count.
    const QStringList chain = styleChain(t.style.isEmpty() ? defaultTableStyle_ : t.style);
    // From the most distant base to the style itself, so each nearer one writes over those before
    // it.
    for (auto id = chain.crbegin(); id != chain.crend(); ++id) {
        const Style& st = *styles_.find(*id);
        for (size_t side = 0; side < out.size(); ++side)
            if (st.tableBorders[side]) out[side] = st.tableBorders[side];
    }
    for (size_t side = 0; side < out.size(); ++side)
        if (t.borders[side]) out[side] = t.borders[side];
    return out;
}

// Works out the four lines of each cell and then chooses the cheaper way to draw them: one border
// for the whole grid when all are alike, or lines on every cell. The cells have to be merged
// already, since a merged cell's far edges decide which lines it gets.
void PackageReader::applyLines(QTextTable* table, const RTable& t,
                               const QHash<QPair<int, int>, const RCell*>& cells) const {
    // Each cell has the table's outer lines at the table's edges and its inside lines elsewhere,
    // and the lines the cell gives itself over those.
    const RBorders lines = tableLines(t);
    struct Placed {
        QTextTableCell cell;
        std::array<RBorder, 4> sides;
    };
    std::vector<Placed> placed;
    // Stays true while each side seen so far equals the very first one.
    bool same = true;
    for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // Only the place where a cell starts is taken; the others a merged cell covers give
            // the same cell again.
            if (cell.row() != r || cell.column() != c) continue;
            // By the cell's far edge and not its start: a cell over the last two rows touches the
            // bottom of the table.
            const bool lastRow = r + cell.rowSpan() >= table->rows();
            const bool lastColumn = c + cell.columnSpan() >= table->columns();
            // In a table of two by two, the top left cell has the outer lines above and to the
            // left and the inside lines below and to the right. A side that nothing defines is no
            // line.
            std::array<RBorder, 4> sides{lines[r == 0 ? SideTop : SideInsideH].value_or(RBorder()),
                                         lines[c == 0 ? SideLeft : SideInsideV].value_or(RBorder()),
                                         lines[lastRow ? SideBottom : SideInsideH].value_or(RBorder()),
                                         lines[lastColumn ? SideRight : SideInsideV].value_or(RBorder())};
            if (const RCell* own = cells.value(qMakePair(r, c)))
                for (size_t side = 0; side < sides.size(); ++side)
                    if (own->borders[side]) sides[side] = *own->borders[side];
            for (const RBorder& b : sides)
                same = same && b == (placed.empty() ? sides[0] : placed.front().sides[0]);
            placed.push_back({cell, sides});
        }
    if (placed.empty()) return;
    if (same) {
        // One line round every cell, as most tables have: the table's grid.
        const RBorder& b = placed.front().sides[0];
        // No lines at all: the border of 0 that emitTable() gave the table is right as it is.
        if (!b.line) return;
        QTextTableFormat tf = table->format();
        tf.setBorder(b.width);
        tf.setBorderBrush(b.color);
        tf.setBorderStyle(b.style);
        table->setFormat(tf);
        return;
    }
    for (Placed& p : placed) {
        QTextTableCellFormat f = p.cell.format().toTableCellFormat();
        for (size_t i = 0; i < kCellSides.size(); ++i) {
            const RBorder& b = p.sides[i];
            // Sides without a line are set too, with width 0. They have to be present, because
            // cellLines() and the drawing go by these properties.
            f.setProperty(kCellSides[i].width, b.line ? double(b.width) : 0.0);
            f.setProperty(kCellSides[i].style, int(b.line ? b.style : QTextFrameFormat::BorderStyle_None));
            f.setProperty(kCellSides[i].brush, QBrush(b.color));
        }
        p.cell.setFormat(f);
    }
}

// Builds a table at the cursor in a fixed order: the grid, the merges, the lines, and last the
// shading and contents of each cell. It returns the table, so the caller can move the cursor
// behind it.
QTextTable* PackageReader::emitTable(QTextCursor& at, RTable& t, QHash<QPair<int, int>, QTextList*>& lists) {
    int cols = int(t.grid.size());
    for (const RRow& r : t.rows) {
        int n = 0;
        for (const RCell& c : r.cells)
            n += c.gridSpan;
        cols = std::max(cols, n);
    }
    // The same count as in readTable(), held between one column and the limit, so the table made
    // is the one the budget was asked for.
    cols = std::clamp(cols, 1, kMaxColumns);
    const int nrows = std::max(1, int(t.rows.size()));
    QTextTableFormat tf;
    tf.setCellSpacing(0);
    tf.setCellPadding(twipsToLayout(108));
    tf.setBorderCollapse(true);
    tf.setBorder(0); // the lines come once the cells are merged
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderBrush(Qt::black);
    if (t.centred) tf.setAlignment(Qt::AlignHCenter);
    // Only rows at the top can repeat on each page, so the count stops at the first row that is no
    // header.
    int headerRows = 0;
    while (headerRows < int(t.rows.size()) && t.rows[size_t(headerRows)].header)
        ++headerRows;
    // If every row were a header there would be nothing to repeat them over, and none is marked.
    if (headerRows > 0 && headerRows < nrows) tf.setHeaderRowCount(headerRows);
    QList<QTextLength> widths;
    for (int c = 0; c < cols; ++c)
        widths.append(QTextLength(QTextLength::FixedLength,
                                  twipsToLayout(c < int(t.grid.size()) ? t.grid[size_t(c)] : 1440)));
    tf.setColumnWidthConstraints(widths);
    QTextTable* table = at.insertTable(nrows, cols, tf);

    // Where each cell starts in the grid.
    std::vector<std::vector<int>> starts(t.rows.size());
    // The column of each cell is the sum of the spans before it: spans of 1, 2 and 1 start at
    // columns 0, 1 and 3. Continuing cells count too, which keeps those after them in place.
    for (size_t r = 0; r < t.rows.size(); ++r) {
        int c = 0;
        for (const RCell& cell : t.rows[r].cells) {
            starts[r].push_back(c);
            c += cell.gridSpan;
        }
    }
    QHash<QPair<int, int>, const RCell*> origins; // the cell the document gives at each place
    for (size_t r = 0; r < t.rows.size(); ++r) {
        for (size_t i = 0; i < t.rows[r].cells.size(); ++i) {
            const RCell& cell = t.rows[r].cells[i];
            const int c = starts[r][i];
            // Cells that continue one above are part of that cell and get no entry; cells that
            // start past the last column have no place in the grid.
            if (c >= cols || cell.vMerge == 2) continue;
            origins.insert(qMakePair(int(r), c), &cell);
            // Cut at the table's edge: a span of 5 starting at column 60 of 63 becomes 3.
            const int colSpan = std::min(cell.gridSpan, cols - c);
            int rowSpan = 1;
            if (cell.vMerge == 1) {
                // Looks down row by row for a cell that starts at the same column and continues.
                // With two such rows under it the cell spans three; the first row without one ends
                // the search.
                for (size_t below = r + 1; below < t.rows.size(); ++below) {
                    bool continues = false;
                    for (size_t j = 0; j < t.rows[below].cells.size(); ++j)
                        if (starts[below][j] == c && t.rows[below].cells[j].vMerge == 2) continues = true;
                    if (!continues) break;
                    ++rowSpan;
                }
            }
            if (rowSpan > 1 || colSpan > 1) {
                // Every place the merge would cover has to be a single cell still. Where two
                // merges of a file overlap, the one made first stays and the second is not made.
                bool free = true;
                for (int rr = int(r); rr < int(r) + rowSpan && free; ++rr)
                    for (int cc = c; cc < c + colSpan && free; ++cc) {
                        const QTextTableCell tc = table->cellAt(rr, cc);
                        free =
                            tc.row() == rr && tc.column() == cc && tc.rowSpan() == 1 && tc.columnSpan() == 1;
                    }
                if (free) table->mergeCells(int(r), c, rowSpan, colSpan);
            }
        }
    }
    applyLines(table, t, origins);
    for (size_t r = 0; r < t.rows.size(); ++r) {
        for (size_t i = 0; i < t.rows[r].cells.size(); ++i) {
            RCell& cell = t.rows[r].cells[i];
            const int c = starts[r][i];
            if (c >= cols || cell.vMerge == 2) continue;
            QTextTableCell tc = table->cellAt(int(r), c);
            // A place inside another cell's merge has no cell of its own to format or fill.
            if (tc.row() != int(r) || tc.column() != c) continue;
            if (cell.shade.isValid() || cell.vAlign || t.rows[r].kept) {
                QTextTableCellFormat cf = tc.format().toTableCellFormat();
                if (cell.shade.isValid()) cf.setBackground(cell.shade);
                if (cell.vAlign == 1) cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
                if (cell.vAlign == 2) cf.setVerticalAlignment(QTextCharFormat::AlignBottom);
                // Set on the cells that begin in the row, where rowKept() looks for it.
                if (t.rows[r].kept) cf.setProperty(kRowKeptProperty, true);
                // Built from the cell's present format, so the lines applyLines() has set are
                // kept.
                tc.setFormat(cf);
            }
            QTextCursor cc = tc.firstCursorPosition();
            bool fresh = true;
            for (RPara& p : cell.content) {
                if (p.table) {
                    QTextTable* inner = emitTable(cc, *p.table, lists);
                    cc = inner->lastCursorPosition();
                    // Qt keeps a block after a table inside a cell. The cursor goes there, and the
                    // next paragraph fills that block instead of adding one.
                    cc.movePosition(QTextCursor::NextBlock);
                    fresh = true;
                } else {
                    emitPara(cc, fresh, p, lists);
                }
            }
        }
    }
    return table;
}

// Puts a list of paragraphs and tables into the document, opening and closing text frames as the
// items' frame values change. The cursor is moved along and has to be left in a block that can be
// filled when `fresh` is set.
void PackageReader::emitItems(QTextCursor& cursor, std::vector<RPara>& items,
                              QHash<QPair<int, int>, QTextList*>& lists) {
    bool fresh = true;
    // Consecutive frame paragraphs of one size and place make one text frame.
    QTextFrame* textFrame = nullptr;
    // The values of the frame now open. Items with equal values go into it, and the first that
    // differs closes it.
    std::array<int, 4> frameKey{};
    int inFrame = 0; // paragraphs and tables put in the text frame
    for (RPara& p : items) {
        // Building a large document takes as long as reading it, so cancelling is asked for here
        // too.
        if (!openGoesOn()) {
            fail(kCancelled);
            return;
        }
        const bool framed = p.frame[0] > 0;
        // A frame with many paragraphs is split into several where it can go on below itself; the
        // item at hand then opens a new frame with the same values.
        const bool full = inFrame >= kParagraphsPerTextFrame && textFrameGoesOnBelow(p.frame[1], p.frame[2]);
        if (textFrame && (!framed || p.frame != frameKey || full)) {
            // Leaves the frame: from its last position the next block is the one after it, which
            // Qt has made already, so it is filled and not added.
            cursor = textFrame->lastCursorPosition();
            cursor.movePosition(QTextCursor::NextBlock);
            fresh = true;
            textFrame = nullptr;
        }
        if (framed && !textFrame) {
            if (!budget_.frame()) {
                fail(budget_.error());
                return;
            }
            textFrame = cursor.insertFrame(textFrameFormat(p.frame[0], p.frame[1], p.frame[2], p.frame[3]));
            frameKey = p.frame;
            fresh = true;
            inFrame = 0;
        }
        if (textFrame) ++inFrame;
        if (p.table) {
            QTextTable* table = emitTable(cursor, *p.table, lists);
            cursor = table->lastCursorPosition();
            cursor.movePosition(QTextCursor::NextBlock);
            fresh = true;
        } else {
            emitPara(cursor, fresh, p, lists);
        }
    }
}

// Makes a document from the items of one part. Its default font follows the document's defaults,
// so the body and each header agree on the text that names no font.
std::unique_ptr<QTextDocument> PackageReader::build(std::vector<RPara>& items) {
    auto doc = newWpDocument();
    QFont font = doc->defaultFont();
    if (defaultChar_.hasProperty(QTextFormat::FontFamilies)) {
        const QString family = defaultChar_.fontFamilies().toStringList().value(0);
        if (!family.isEmpty()) font.setFamily(family);
    }
    if (defaultChar_.hasProperty(QTextFormat::FontPointSize))
        font.setPointSizeF(defaultChar_.fontPointSize());
    doc->setDefaultFont(font);
    QTextCursor cursor(doc.get());
    // New for each document: lists belong to their document, so a header cannot continue a list of
    // the body.
    QHash<QPair<int, int>, QTextList*> lists;
    // One edit block round everything spares the document from reacting to each insertion.
    cursor.beginEditBlock();
    emitItems(cursor, items, lists);
    cursor.endEditBlock();
    // Opening is no edit: undo must not take the user back to an empty document.
    doc->clearUndoRedoStacks();
    return doc;
}

// Reads a header or footer. Null means that it is absent, has another root or is damaged, and the
// caller goes on without it; a limit that was exceeded leaves error_ set, and the caller has to
// check that as well.
std::unique_ptr<QTextDocument> PackageReader::readPart(const QString& name, const QString& root) {
    const QByteArray bytes = parts_.value(name);
    if (bytes.isEmpty() || hasDoctype(bytes)) return nullptr;
    PartContext ctx;
    ctx.folder = name.left(name.lastIndexOf(QLatin1Char('/')) + 1);
    ctx.rels = readRels(name);
    QXmlStreamReader x(bytes);
    if (!x.readNextStartElement() || x.name() != root) return nullptr;
    std::vector<RPara> items;
    // A field left open in one part must not reach into the next.
    fields_.clear();
    fieldsPassed_ = 0;
    if (!readContainer(x, ctx, items, 0, nullptr) || x.hasError()) return nullptr;
    return build(items);
}

// Runs the whole reading: find the main part, read styles and numbering, read the body, mark the
// sections, add the notes, build the body, and then read the headers and footers. The result is
// marked as good only at the very end, so each early return reports an error.
DocxReadResult PackageReader::read() {
    DocxReadResult out;
    QString main = QStringLiteral("word/document.xml");
    // The package's own relationships name the main part.
    {
        const QByteArray bytes = parts_.value(QStringLiteral("_rels/.rels"));
        if (!bytes.isEmpty() && !hasDoctype(bytes)) {
            QXmlStreamReader x(bytes);
            while (x.readNextStartElement()) {
                if (x.name() == QLatin1String("Relationship")) {
                    const auto a = x.attributes();
                    // Matched by the end of the type, since its beginning differs between variants
                    // of the format. Without such an entry the usual name is used.
                    if (a.value(QStringLiteral("Type")).endsWith(QLatin1String("/officeDocument")))
                        main = resolve(QString(), a.value(QStringLiteral("Target")).toString());
                    x.skipCurrentElement();
                } else if (x.name() != QLatin1String("Relationships")) {
                    x.skipCurrentElement();
                }
            }
        }
    }
    const QByteArray bytes = parts_.value(main);
    if (bytes.isEmpty() || hasDoctype(bytes)) {
        out.error = kCorrupt;
        return out;
    }
    // Before any content, as the paragraphs take their formats and numberings from these tables
    // while they are read.
    readStyles();
    readNumbering();
    PartContext ctx;
    ctx.folder = main.left(main.lastIndexOf(QLatin1Char('/')) + 1);
    ctx.rels = readRels(main);
    // Read through a device, the body is decoded as it is read: given whole, the reader decoded all
    // of it before its first element, a step that "Cancelar" waited for.
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QXmlStreamReader x(&source);
    if (!x.readNextStartElement() || x.name() != QLatin1String("document")) {
        out.error = kCorrupt;
        return out;
    }
    std::vector<RPara> items;
    fields_.clear();
    const bool ok = readContainer(x, ctx, items, 0, &out.parts);
    if (!ok || x.hasError()) {
        // A limit or a cancellation has its own message; malformed XML has none and is reported as
        // a damaged file.
        out.error = error_.isEmpty() ? kCorrupt : error_;
        return out;
    }
    // The sections, each ended by the properties of its last paragraph, the last by the body's.
    std::vector<std::shared_ptr<RSection>> sections;
    for (const RPara& item : items)
        if (item.endsSection) sections.push_back(item.endsSection);
    // The list now has one entry more than there are paragraphs that end a section, which keeps
    // the index in the loop below within bounds.
    sections.push_back(std::make_shared<RSection>(bodySection_.value_or(RSection{})));
    // Without properties at the end of the body, the last section goes on with the page of the one
    // before it, or with the defaults if there was none.
    if (!bodySection_) sections.back()->page = lastPage_;
    const RSection& first = *sections.front();
    out.parts.page = first.page;
    out.parts.hasPageSetup =
        std::any_of(sections.begin(), sections.end(), [](const auto& section) { return section->hasPage; });
    // A paragraph after the end of a section starts the next one, with that section's page and its
    // own headers and footers.
    std::vector<std::pair<int, const RSection*>> ownBands{{0, &first}};
    size_t next = 0;
    // A section end on the very last item has nothing after it to start a section, so the loop
    // stops one short.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        if (!items[i].endsSection) continue;
        const RSection& section = *sections[++next];
        if (items[i + 1].table) continue; // a section that starts with a table goes on the one before
        QTextBlockFormat& bf = items[i + 1].block;
        // The marks go on the first paragraph of the new section, which is where sectionsOf() and
        // the writer look for them.
        bf.setProperty(kSectionBreakProperty, section.start);
        if (section.start == WpSectionNewPage) bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        bf.setProperty(kSectionPageProperty, sectionPageValue(section.page));
        if (!section.bands.empty()) {
            // Numbers begin at 1, entry 0 being the first section. They are stored on the
            // paragraph and are the keys of sectionBands, which ties the two together.
            const int number = int(ownBands.size());
            bf.setProperty(kSectionBandsProperty, number);
            ownBands.emplace_back(number, &section);
        }
    }
    // After the sections are marked, so that the notes follow the last one and no section starts
    // among them.
    readNotes(items, ctx.folder);
    if (!error_.isEmpty()) {
        out.error = error_;
        return out;
    }
    // Built before the headers are read, so a body that fails costs nothing more.
    out.parts.body = build(items);
    for (const auto& [number, section] : ownBands)
        for (const auto& [kind, name] : section->bands) {
            auto part = readPart(name, kind == HfHeader || kind == HfFirstHeader ? QStringLiteral("hdr")
                                                                                 : QStringLiteral("ftr"));
            // A header that is merely missing leaves no error and is passed over; one that
            // exceeded a limit ends the whole reading.
            if (!error_.isEmpty()) {
                out.error = error_;
                return out;
            }
            if (!part) continue;
            // The first section's are measured with the body below.
            if (number != 0 && !budget_.layout(part.get())) {
                out.error = budget_.error();
                return out;
            }
            if (number == 0)
                out.parts.slot(kind) = std::move(part);
            else
                out.parts.sectionBands[number].slot(kind) = std::move(part);
        }
    // Refused before it is ever laid out when that would take too long.
    for (int kind : {0, int(HfHeader), int(HfFirstHeader), int(HfFooter), int(HfFirstFooter)}) {
        // Kind 0 stands for the body here. A header that does not exist is passed as null.
        const QTextDocument* doc = kind == 0 ? out.parts.body.get() : out.parts.slot(kind).get();
        if (!budget_.layout(doc)) {
            out.error = budget_.error();
            return out;
        }
    }
    // After the check of the layout's cost, and without causing a layout: the document is laid out
    // when it is shown.
    if (out.parts.hasPageSetup) applyPageSetup(out.parts.body.get(), out.parts.page);
    out.parts.notKept = notKept_;
    out.ok = true;
    return out;
}

// The text of every note the document refers to, in the order of its marks, after the body: the
// editor has no notes of its own, and their text is the firm's as much as the body's.
void PackageReader::readNotes(std::vector<RPara>& items, const QString& folder) {
    // noteRefs_ has been filled by reading the body, so this cannot run before it.
    if (noteRefs_.isEmpty()) return;
    QHash<QString, int> numbers; // "footnote:3" -> its number
    for (int i = 0; i < noteRefs_.size(); ++i)
        numbers.insert(noteRefs_[i].first + QLatin1Char(':') + noteRefs_[i].second, i + 1);
    // Ordered by number, so footnotes and endnotes come out mixed in the order of their marks
    // although they are read from two parts.
    std::map<int, std::vector<RPara>> notes;
    for (const QString& kind : {QStringLiteral("footnote"), QStringLiteral("endnote")}) {
        const QString name = folder + kind + QStringLiteral("s.xml");
        const QByteArray bytes = parts_.value(name);
        if (bytes.isEmpty() || hasDoctype(bytes)) continue;
        PartContext ctx;
        ctx.folder = folder;
        ctx.rels = readRels(name);
        QXmlStreamReader x(bytes);
        if (!x.readNextStartElement()) continue;
        while (x.readNextStartElement()) {
            const int number =
                x.name() == kind
                    ? numbers.value(kind + QLatin1Char(':') +
                                        x.attributes().value(kW, QStringLiteral("id")).toString(),
                                    0)
                    : 0;
            // Notes without a mark in the text are passed over, among them the separator lines
            // that Word keeps as notes. A repeated id does not replace the note already read.
            if (number == 0 || notes.count(number) != 0) {
                x.skipCurrentElement();
                continue;
            }
            // Set before the note is read: its own mark, met inside, shows this number.
            noteNumber_ = QString::number(number);
            fields_.clear();
            fieldsPassed_ = 0;
            std::vector<RPara> note;
            // Stops at the first failure without adding anything. The caller sees it in error_.
            if (!readContainer(x, ctx, note, 1, nullptr)) return;
            notes.emplace(number, std::move(note));
        }
    }
    noteNumber_.clear();
    if (notes.empty()) return;
    notKept_.footnotes = int(notes.size());
    // An empty paragraph between the body and the notes.
    items.emplace_back();
    for (auto& [number, note] : notes)
        for (RPara& p : note)
            items.push_back(std::move(p));
}

} // namespace

// Builds the package and packs it into one block of bytes. Without a body the result is empty,
// which tells the caller that there was nothing to write.
QByteArray writeDocx(const WpDocumentRefs& doc) {
    if (!doc.body) return {};
    PackageWriter writer(doc);
    return writeZip(writer.write());
}

// The same package as writeDocx(), handed over as a ZipWriter and not as finished bytes, so the
// caller decides how it is written out.
ZipWriter writeDocxPackage(const WpDocumentRefs& doc) {
    if (!doc.body) return ZipWriter({});
    PackageWriter writer(doc);
    return ZipWriter(writer.write());
}

// Reads a package from memory. All its parts come unpacked, pictures included; the size of the
// packed bytes is what the budget is measured by.
DocxReadResult readDocx(const QByteArray& bytes) {
    DocxReadResult out;
    ZipReadResult zip = readZip(bytes);
    if (!zip.ok) {
        out.error = zip.error.isEmpty() ? kCorrupt : zip.error;
        return out;
    }
    PackageReader reader(std::move(zip.entries), bytes.size());
    return reader.read();
}

// Reads a package from a file. The zip reader may leave pictures where they lie and hand over only
// their places, which go to the reader beside the unpacked parts.
DocxReadResult readDocxFile(const QString& path) {
    DocxReadResult out;
    ZipReadResult zip = readZipFile(path);
    if (!zip.ok) {
        out.error = zip.error.isEmpty() ? kCorrupt : zip.error;
        return out;
    }
    PackageReader reader(std::move(zip.entries), QFileInfo(path).size(), std::move(zip.held));
    return reader.read();
}

// Writes the same parts as the zipped package into one XML text, each in an element that bears its
// name. The XML of a part is nested in it, and pictures are written as base64.
QByteArray writeFlatXml(const WpDocumentRefs& doc) {
    if (!doc.body) return {};
    PackageWriter writer(doc);
    const QList<ZipEntry> parts = writer.write();
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(QStringLiteral("1.0"), true);
    x.writeProcessingInstruction(QStringLiteral("mso-application"),
                                 QStringLiteral("progid=\"Word.Document\""));
    x.writeNamespace(kPkg, QStringLiteral("pkg"));
    x.writeStartElement(kPkg, QStringLiteral("package"));
    for (const ZipEntry& e : parts) {
        // The list of types is for the zipped form; here each part states its type itself.
        if (e.name == QLatin1String("[Content_Types].xml")) continue;
        x.writeStartElement(kPkg, QStringLiteral("part"));
        // Names start with a slash in this form, and readFlatXml() takes it off again.
        x.writeAttribute(kPkg, QStringLiteral("name"), QLatin1Char('/') + e.name);
        // Marks the XML parts: write() sets it for those and clears it for pictures, so it also
        // tells how the part has to be embedded.
        if (e.compress) {
            x.writeAttribute(kPkg, QStringLiteral("contentType"), QStringLiteral("application/xml"));
            x.writeStartElement(kPkg, QStringLiteral("xmlData"));
            // The part's own XML, without its declaration, goes in as it is.
            QXmlStreamReader in(e.bytes);
            while (!in.atEnd()) {
                in.readNext();
                // A declaration is allowed only at the very start of an XML text, and closing the
                // inner document would end the outer one.
                if (in.isStartDocument() || in.isEndDocument()) continue;
                x.writeCurrentToken(in);
            }
            x.writeEndElement();
        } else {
            x.writeAttribute(kPkg, QStringLiteral("contentType"),
                             e.name.endsWith(QLatin1String("png")) ? QStringLiteral("image/png")
                                                                   : QStringLiteral("image/jpeg"));
            x.writeAttribute(kPkg, QStringLiteral("compression"), QStringLiteral("store"));
            // Pictures are read one at a time here, as they are needed. They end up in one text in
            // memory all the same.
            x.writeTextElement(kPkg, QStringLiteral("binaryData"),
                               QString::fromLatin1(e.picture.read().toBase64()));
        }
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// Takes a flat text apart into named parts and reads them as an unpacked package, so both forms
// share the same reader and the same limits.
DocxReadResult readFlatXml(const QByteArray& bytes) {
    DocxReadResult out;
    // Set in advance, so that each early return already carries this message.
    out.error = QStringLiteral("El archivo no es un documento XML de Word válido o está dañado.");
    if (hasDoctype(bytes) || bytes.size() > kMaxFlatPackageBytes) return out;
    QMap<QString, QByteArray> parts;
    QXmlStreamReader x(bytes);
    if (!x.readNextStartElement() || x.name() != QLatin1String("package")) return out;
    while (x.readNextStartElement()) {
        // More than 4000 parts are not taken; those beyond are passed over, and a reference to one
        // of them finds nothing.
        if (x.name() != QLatin1String("part") || parts.size() > 4000) {
            x.skipCurrentElement();
            continue;
        }
        // Without its leading slash the name has the form the zip reader gives, which the
        // relationships resolve to.
        const QString name = x.attributes().value(kPkg, QStringLiteral("name")).toString().mid(1);
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("binaryData")) {
                parts.insert(name, QByteArray::fromBase64(x.readElementText().toLatin1()));
            } else if (x.name() == QLatin1String("xmlData")) {
                QByteArray part;
                // Copies the nested XML token by token into a part of its own, so the package
                // reader finds a complete document with its namespaces declared.
                QXmlStreamWriter w(&part);
                w.writeStartDocument();
                int depth = 1;
                while (depth > 0 && !x.atEnd()) {
                    x.readNext();
                    if (x.isStartElement()) ++depth;
                    // The end that brings the depth to 0 is that of the wrapping element. It is
                    // not copied, since its start was not either.
                    if (x.isEndElement() && --depth == 0) break;
                    w.writeCurrentToken(x);
                }
                w.writeEndDocument();
                parts.insert(name, part);
            } else {
                x.skipCurrentElement();
            }
        }
    }
    // Checked once for the whole text. A damaged text may have given some parts already, but none
    // of them is used.
    if (x.hasError()) return out;
    PackageReader reader(std::move(parts), bytes.size());
    DocxReadResult r = reader.read();
    // The reader's own message is the better one when it has one; the general one only fills the
    // gap.
    if (!r.ok && r.error.isEmpty()) r.error = out.error;
    return r;
}

} // namespace wordproc
