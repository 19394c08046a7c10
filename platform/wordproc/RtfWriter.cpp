/*
 * Turns a document, its headers and footers and its sections into RTF text. The run goes in two
 * passes: a first walk over the documents numbers their fonts, colours and lists, and a second
 * writes the contents, in which paragraphs, runs and cells refer to those numbers. The tables of
 * fonts, colours and lists are put before the contents only at the end, when the contents are
 * complete. Pictures leave just their place in the text, and their bytes are joined in when the
 * pieces are assembled. The current document, table depth and text frame are shared state that the
 * nested calls set and put back.
 */
#include "wordproc/RtfWriter.h"

#include "wordproc/Cp1252.h"
#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpFieldCodes.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpObjects.h"
#include "wordproc/WpSaveStream.h"
#include "wordproc/WpSections.h"

#include <QColor>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <vector>

namespace wordproc {

namespace {

int twips(double px) {
    return layoutToTwips(px);
}

// The first name of the family list wins, then the older single-family property, and last the
// document's default font, so a run without a font still names one.
QString familyOf(const QTextCharFormat& f, const QFont& def) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
    const QString single = f.stringProperty(QTextFormat::FontFamily);
    if (!single.isEmpty()) return single;
    return def.family();
}

// A size in pixels is taken at 96 to the inch: 16 pixels give 12 points. The last fallback of 12
// serves a default font set in pixels, whose point size Qt reports as -1.
double pointSizeOf(const QTextCharFormat& f, const QFont& def) {
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0) return f.fontPointSize();
    if (f.hasProperty(QTextFormat::FontPixelSize) && f.intProperty(QTextFormat::FontPixelSize) > 0)
        return f.intProperty(QTextFormat::FontPixelSize) * 72.0 / 96.0;
    return def.pointSizeF() > 0 ? def.pointSizeF() : 12.0;
}

// Good for one run only: run() moves the output away and leaves the numbering and the section
// count as they are.
class Writer {
public:
    explicit Writer(const RtfWriteInput& in) : in_(in), sections_(sectionsOf(in)) {}
    WpWrittenFile run();

private:
    // Held by reference, so the input and its documents must outlive the writer.
    const RtfWriteInput& in_;
    const std::vector<WpSection> sections_;
    // Section 0 is the start of the document, whose page run() writes in the prologue;
    // sectionStart() raises this before it uses it.
    size_t section_ = 0; // the section being written
    // Holds the contents first and the prologue later; run() swaps the two buffers.
    QByteArray out_;
    // The pictures of the text written into out_, where each goes.
    std::vector<std::pair<qsizetype, WpPictureBytes>> pictures_;
    // The place of a family here is its number in \f. Entries are never moved or removed, since
    // numbers already written refer to them.
    QStringList fonts_;
    QHash<QString, int> fontIndex_;
    // The place of a colour here plus one is its number in the file.
    std::vector<QRgb> colors_;
    QHash<QRgb, int> colorIndex_;
    // The place of a list here plus one is its \ls number, which listTables() and paraProps() must
    // both follow.
    std::vector<const QTextList*> lists_;
    QHash<const QTextList*, int> listIndex_;
    const QTextDocument* doc_ = nullptr; // the document being written

    // Gives the number of a family, adding it when new. The font table is written after the
    // contents, so a family first met while writing still gets its entry.
    int font(const QString& family) {
        auto it = fontIndex_.constFind(family);
        if (it != fontIndex_.constEnd()) return *it;
        fonts_.append(family);
        fontIndex_.insert(family, int(fonts_.size()) - 1);
        return int(fonts_.size()) - 1;
    }
    // The alpha is forced to opaque before the lookup, so colours that differ only in transparency
    // share one entry.
    int color(const QColor& c) {
        const QRgb rgb = c.rgb() | 0xFF000000u;
        auto it = colorIndex_.constFind(rgb);
        if (it != colorIndex_.constEnd()) return *it;
        colors_.push_back(rgb);
        colorIndex_.insert(rgb, int(colors_.size())); // index 0 is the automatic colour
        return int(colors_.size());
    }

    void collect(const QTextDocument* doc);
    // Adds no delimiter after the word. Another backslash, a brace or a space must follow, or text
    // written next would be read as part of the word or its number.
    void word(const char* w) { out_.append('\\').append(w); }
    void word(const char* w, long long n) { out_.append('\\').append(w).append(QByteArray::number(n)); }
    void escaped(const QString& s);
    void charProps(const QTextCharFormat& f);
    void paraProps(const QTextBlock& b, bool inTable);
    void block(const QTextBlock& b, bool inTable, const char* ending);
    void frame(const QTextFrame* f);
    void frameParagraphProps();
    // Null outside text frames. While it is set, a text frame found inside the current one is
    // written as part of it.
    const QTextFrame* textFrame_ = nullptr; // the text frame whose paragraphs are written
    void table(const QTextTable* t);
    void cellContent(const QTextTableCell& cell);
    void rowDefinition(const QTextTable* t, int r, const std::vector<double>& widths);
    int depth_ = 1; // table depth of the cells being written: 2 and more are tables in cells
    void picture(const QTextImageFormat& f);
    void fragment(const QTextFragment& frag);
    void listTables();
    void document(const QTextDocument* doc);
    // A later section's start: its page, its columns and its own headers and footers.
    void sectionStart(int start);
    // The words of a page: the document's, or a section's own.
    void pageWords(const WpPageSetup& page, bool section);
    void bands(const WpBands& own);
    [[nodiscard]] std::vector<const QTextDocument*> sectionBandDocuments() const;
};

// Numbers what a document uses, before anything is written. For lists this walk is the only
// chance: paraProps() just looks them up, and a list missed here would get number 0 and no
// definition. A null document is skipped.
void Writer::collect(const QTextDocument* doc) {
    if (!doc) return;
    const QFont def = doc->defaultFont();
    // Comes before the blocks so that the first document collected gives font 0, the one \deff0
    // names as the default.
    font(def.family());
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        font(familyOf(b.charFormat(), def));
        if (QTextList* l = b.textList(); l && !listIndex_.contains(l)) {
            lists_.push_back(l);
            listIndex_.insert(l, int(lists_.size()));
        }
        if (b.blockFormat().hasProperty(QTextFormat::BackgroundBrush))
            color(b.blockFormat().background().color());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            font(familyOf(f, def));
            if (f.hasProperty(QTextFormat::ForegroundBrush)) color(f.foreground().color());
            if (f.hasProperty(QTextFormat::BackgroundBrush)) color(f.background().color());
        }
    }
    // Cell backgrounds.
    std::vector<const QTextFrame*> frames{doc->rootFrame()};
    // A stack in place of recursion. The tables inside cells are child frames of their table, so
    // they are reached as well; the order of the visit affects only the colour numbers.
    while (!frames.empty()) {
        const QTextFrame* fr = frames.back();
        frames.pop_back();
        for (QTextFrame* child : fr->childFrames())
            frames.push_back(child);
        if (auto* t = qobject_cast<const QTextTable*>(fr)) {
            for (int r = 0; r < t->rows(); ++r)
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCellFormat cf = t->cellAt(r, c).format().toTableCellFormat();
                    if (cf.hasProperty(QTextFormat::BackgroundBrush)) color(cf.background().color());
                }
        }
    }
}

void Writer::escaped(const QString& s) {
    for (const QChar qc : s) {
        const char16_t ch = qc.unicode();
        switch (ch) {
        case '\\':
            out_.append("\\\\");
            continue;
        case '{':
            out_.append("\\{");
            continue;
        case '}':
            out_.append("\\}");
            continue;
        case '\t':
            // The space ends the control word and is swallowed by the reader; without it a letter
            // after the tab would join the word.
            out_.append("\\tab ");
            continue;
        case 0x2028:
        case '\n':
        case '\v':
            out_.append("\\line ");
            continue;
        case 0x00A0:
            out_.append("\\~");
            continue;
        case 0x00AD:
            out_.append("\\-");
            continue;
        case 0x2011:
            out_.append("\\_");
            continue;
        default:
            break;
        }
        if (ch >= 0x20 && ch < 0x7F) {
            out_.append(char(ch));
            continue;
        }
        // Other control characters have no meaning in the text, and the object character only
        // holds the place of a picture, which is written by picture().
        if (ch < 0x20 || ch == QChar::ObjectReplacementCharacter) continue;
        const int b = unicodeToCp1252(ch);
        static const char hex[] = "0123456789abcdef";
        if (b >= 0x80) {
            out_.append("\\'").append(hex[b >> 4]).append(hex[b & 15]);
        } else {
            out_.append("\\u").append(QByteArray::number(int(int16_t(ch)))).append('?');
        }
    }
}

// Writes only what is switched on and never a word such as \b0, so the caller must have written
// \plain just before. It ends on a control word, and the caller adds the space that closes it.
void Writer::charProps(const QTextCharFormat& f) {
    const QFont def = doc_->defaultFont();
    word("f", font(familyOf(f, def)));
    // RTF counts font sizes in half points: 10.5 points are written as \fs21.
    word("fs", std::lround(pointSizeOf(f, def) * 2));
    // RTF has only bold or not bold, so weights from semi-bold up count as bold.
    if (f.fontWeight() >= 600) word("b");
    if (f.fontItalic()) word("i");
    if (f.fontStrikeOut()) word("strike");
    // The stored number, not the enumeration: a document read from elsewhere may hold any value.
    int us = f.intProperty(QTextFormat::TextUnderlineStyle);
    if (us == QTextCharFormat::NoUnderline && f.fontUnderline()) us = QTextCharFormat::SingleUnderline;
    switch (us) {
    case QTextCharFormat::SingleUnderline:
    // A spelling mark kept in the format is written as an ordinary underline; a number not listed
    // here gives no underline.
    case QTextCharFormat::SpellCheckUnderline:
        word("ul");
        break;
    case QTextCharFormat::DashUnderline:
        word("uldash");
        break;
    case QTextCharFormat::DotLine:
        word("uld");
        break;
    case QTextCharFormat::DashDotLine:
        word("uldashd");
        break;
    case QTextCharFormat::DashDotDotLine:
        word("uldashdd");
        break;
    case QTextCharFormat::WaveUnderline:
        word("ulwave");
        break;
    default:
        break;
    }
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) word("super");
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) word("sub");
    if (f.fontCapitalization() == QFont::AllUppercase) word("caps");
    if (f.fontCapitalization() == QFont::SmallCaps) word("scaps");
    // A brush can be present and still paint nothing; such a one is left out, as if no colour had
    // been set.
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        word("cf", color(f.foreground().color()));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        word("highlight", color(f.background().color()));
}

// Begins with \pard, which clears what the paragraph before had set, so only values that differ
// from the defaults need a word. Left alignment is one of those defaults and has none.
void Writer::paraProps(const QTextBlock& b, bool inTable) {
    const QTextBlockFormat f = b.blockFormat();
    word("pard");
    if (inTable) word("intbl");
    // A first-level table needs only \intbl; the depth is stated from the second level on.
    if (inTable && depth_ > 1) word("itap", depth_);
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight)
        word("qr");
    else if (a & Qt::AlignHCenter)
        word("qc");
    else if (a & Qt::AlignJustify)
        word("qj");
    const double indentWidth = doc_->indentWidth();
    double left = f.leftMargin();
    double first = f.textIndent();
    if (QTextList* l = b.textList()) {
        // Qt counts list indents from 1 and RTF levels from 0, and the list table defines nine
        // levels. An indent of 0 or 1 gives \ilvl0, and one of 12 is held at \ilvl8.
        const int level = std::clamp(l->format().indent(), 1, 9);
        left += level * indentWidth;
        // The paragraph's own first-line indent gives way to a hanging one of 360 twips, the same
        // that listTables() gives each level, so that the marker stands left of the text.
        first = -twipsToLayout(360);
        word("ls", listIndex_.value(l));
        word("ilvl", level - 1);
    } else {
        left += f.indent() * indentWidth;
    }
    if (twips(first)) word("fi", twips(first));
    if (twips(left)) word("li", twips(left));
    if (twips(f.rightMargin())) word("ri", twips(f.rightMargin()));
    if (twips(f.topMargin())) word("sb", twips(f.topMargin()));
    if (twips(f.bottomMargin())) word("sa", twips(f.bottomMargin()));
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // With \slmult1 a single line counts 240, so 150 percent is written as \sl360. A height of
        // 100 percent is the default and gets no word.
        if (std::lround(f.lineHeight()) != 100) {
            word("sl", std::lround(f.lineHeight() * 240 / 100));
            word("slmult", 1);
        }
        break;
    // The sign of \sl carries the meaning: positive is a height of at least that much, negative,
    // as in the next case, is exact.
    case QTextBlockFormat::MinimumHeight:
        word("sl", twips(f.lineHeight()));
        word("slmult", 0);
        break;
    case QTextBlockFormat::FixedHeight:
        word("sl", -twips(f.lineHeight()));
        word("slmult", 0);
        break;
    default:
        break;
    }
    // Inside a table the frame words are left out; the cell decides where its paragraphs stand.
    if (textFrame_ && !inTable) frameParagraphProps();
    if (f.boolProperty(kKeepLinesProperty)) word("keep");
    if (f.boolProperty(kKeepNextProperty)) word("keepn");
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) word("pagebb");
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        word("cbpat", color(f.background().color()));
    // The word for the kind of tab has to come before its \tx, which closes the definition. A left
    // tab has no such word.
    for (const QTextOption::Tab& t : f.tabPositions()) {
        if (t.type == QTextOption::RightTab)
            word("tqr");
        else if (t.type == QTextOption::CenterTab)
            word("tqc");
        else if (t.type == QTextOption::DelimiterTab)
            word("tqdec");
        // A tab at the position of marginTabStopPx() stands for the right margin and not for a
        // place of its own, so the real text width is written in its stead. The small tolerance
        // allows for rounding in the doubles.
        const bool onMargin = std::abs(t.position - marginTabStopPx(in_.page)) < 1e-6;
        word("tx", twips(onMargin ? textWidthPx(in_.page) : t.position));
    }
    out_.append(rtfFrameWords(f));
}

// Writes the head of the picture and notes where its bytes belong. The noted places are offsets
// into out_, so from then on the contents may only grow at the end; inserting or removing earlier
// text would shift every picture after it.
void Writer::picture(const QTextImageFormat& f) {
    const WpPictureBytes data = pictureBytesOf(doc_, f);
    // A picture without bytes leaves nothing in the file, not even an empty group.
    if (data.byteCount() <= 0) return;
    // A picture whose own size cannot be read (WpImages.h) is given the size it is shown at.
    QSize img = pictureSize(doc_, f);
    if (!img.isValid()) img = QSize(qRound(f.width()), qRound(f.height()));
    out_.append("{\\pict");
    word(data.kind() == "jpeg" ? "jpegblip" : "pngblip");
    word("picw", img.width());
    word("pich", img.height());
    // The size in pixels and the size shown are separate words. When the format sets no width or
    // height, the picture's own stands in, each side by itself.
    const double w = f.width() > 0 ? f.width() : img.width();
    const double h = f.height() > 0 ? f.height() : img.height();
    word("picwgoal", twips(w));
    word("pichgoal", twips(h));
    // This line break closes the number of \pichgoal. Without it the hex digits that follow would
    // be read as more of that number.
    out_.append('\n');
    // Its bytes go in as the file is written (WpSaveStream.h).
    pictures_.push_back({out_.size(), data});
    out_.append("}");
}

void Writer::fragment(const QTextFragment& frag) {
    const QTextCharFormat f = frag.charFormat();
    // Targets are bookmarks; the character that holds an empty one's place is not written.
    QString text = frag.text();
    // Start and end stand together before the text, so a bookmark marks a point and not a stretch.
    // It is written even when nothing of the run is left below.
    for (const QString& name : f.anchorNames()) {
        out_.append("{\\*\\bkmkstart ");
        escaped(name);
        out_.append("}{\\*\\bkmkend ");
        escaped(name);
        out_.append('}');
    }
    if (!f.anchorNames().isEmpty()) text.remove(QChar(kFieldMarker));
    if (text.isEmpty() && !f.isImageFormat()) return;
    const bool link = f.isAnchor() && !f.anchorHref().isEmpty();
    if (link) {
        out_.append("{\\field{\\*\\fldinst HYPERLINK \"");
        QString href = f.anchorHref();
        // A leading # means a place in this document. It is dropped and the \l switch added
        // instead, with its backslash doubled because the instruction is itself RTF text: #cap1
        // becomes the target cap1 with \l.
        bool local = href.startsWith(QLatin1Char('#'));
        if (local) href.remove(0, 1);
        escaped(href);
        out_.append(local ? "\" \\\\l }{\\fldrslt " : "\" }{\\fldrslt ");
    }
    // Each run states all of its formatting and inherits none from the paragraph mark.
    out_.append("{\\plain");
    charProps(f);
    out_.append(' ');
    if (f.isImageFormat()) {
        // One fragment may hold several pictures of the same format.
        for (int i = 0; i < frag.length(); ++i)
            picture(f.toImageFormat());
    } else {
        escaped(text);
    }
    out_.append('}');
    // One brace closes the result and the other the field.
    if (link) out_.append("}}");
}

// The values go out without conversion, so a page setup holds twips. The two vocabularies differ
// only for size, margins and orientation; the other words are the same in a section and in the
// document.
void Writer::pageWords(const WpPageSetup& pg, bool section) {
    word(section ? "pgwsxn" : "paperw", pg.width);
    word(section ? "pghsxn" : "paperh", pg.height);
    word(section ? "marglsxn" : "margl", pg.marginL);
    word(section ? "margrsxn" : "margr", pg.marginR);
    word(section ? "margtsxn" : "margt", pg.marginT);
    word(section ? "margbsxn" : "margb", pg.marginB);
    word("headery", pg.headerY);
    word("footery", pg.footerY);
    if (pg.landscape) word(section ? "lndscpsxn" : "landscape");
    if (pg.titlePage) word("titlepg");
    if (pg.columns > 1) {
        word("cols", pg.columns);
        word("colsx", pg.columnGap);
    }
    // How it numbers its pages (numbers between dashes have no word here: Arabic figures).
    if (pg.pageStart >= 0) {
        word("pgnrestart");
        word("pgnstarts", pg.pageStart);
    }
    static const char* const kFormats[] = {"pgndec", "pgnucrm", "pgnlcrm", "pgnucltr", "pgnlcltr", "pgndec"};
    // Format 0 is Arabic, the default, and writes nothing; 2 gives \pgnlcrm. The bounds keep an
    // unexpected number from reading past the table.
    if (pg.pageFormat > 0 && pg.pageFormat < int(std::size(kFormats))) word(kFormats[pg.pageFormat]);
}

// \sect ends the section before and \sectd clears its settings, so the page words that follow must
// describe the new section in full.
void Writer::sectionStart(int start) {
    out_.append(start == WpSectionNewLine ? "\\sect\\sectd\\sbknone" : "\\sect\\sectd\\sbkpage");
    // Raised before use, since section 0 is already described in the prologue. Should the text
    // hold more breaks than there are sections, the last section serves for the rest. The list
    // must have at least one entry, or size() - 1 would wrap around.
    const size_t index = std::min(++section_, sections_.size() - 1);
    const WpSection& section = sections_[index];
    pageWords(section.page, true);
    out_.append('\n');
    // A kind of header or footer the section has none of is the previous section's.
    if (section.bandsNumber != 0 && in_.sectionBands) {
        // Writing the headers and footers makes them the current document. The body has to be put
        // back, because the block that caused this start is written next and takes its default
        // font and indent width from doc_.
        const QTextDocument* body = doc_;
        bands(in_.sectionBands->at(section.bandsNumber));
        doc_ = body;
    }
}

void Writer::bands(const WpBands& own) {
    struct Slot {
        int kind;
        const char* name;
    };
    for (const Slot& s : {Slot{HfHeader, "header"}, Slot{HfFooter, "footer"}, Slot{HfFirstHeader, "headerf"},
                          Slot{HfFirstFooter, "footerf"}}) {
        const QTextDocument* doc = own.at(s.kind);
        if (!doc) continue;
        out_.append("{\\").append(s.name).append('\n');
        document(doc);
        out_.append("}\n");
    }
}

// Tests the same conditions as sectionStart(), so that the lists of each document written there
// have been numbered. Sections that share a set return it more than once, which is harmless:
// collect() finds its entries already there.
std::vector<const QTextDocument*> Writer::sectionBandDocuments() const {
    std::vector<const QTextDocument*> docs;
    for (const WpSection& section : sections_)
        if (section.bandsNumber != 0 && in_.sectionBands)
            for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
                if (const QTextDocument* doc = in_.sectionBands->at(section.bandsNumber).at(kind))
                    docs.push_back(doc);
    return docs;
}

// The ending closes the paragraph: \par in the flow, or the end of a cell for the last paragraph
// of a cell.
void Writer::block(const QTextBlock& b, bool inTable, const char* ending) {
    // A section starts before its first paragraph, with its own page.
    if (const int section = b.blockFormat().intProperty(kSectionBreakProperty);
        section != 0 && !inTable && doc_ == in_.body && b.position() > 0)
        sectionStart(section);
    paraProps(b, inTable);
    word("plain");
    charProps(b.charFormat());
    out_.append(' ');
    if (QTextList* l = b.textList()) {
        // The item's marker as plain text, for readers that do not know list tables.
        out_.append("{\\listtext\\plain");
        charProps(b.charFormat());
        out_.append(' ');
        const int style = l->format().intProperty(QTextFormat::ListStyle);
        QString marker = l->itemText(b);
        // The three bullets are set by hand to match those of listTables(): 0x2022 is its 8226 and
        // 0x25AA its 9642.
        if (style == QTextListFormat::ListDisc) marker = QString(QChar(0x2022));
        if (style == QTextListFormat::ListCircle) marker = QStringLiteral("o");
        if (style == QTextListFormat::ListSquare) marker = QString(QChar(0x25AA));
        escaped(marker);
        out_.append("\\tab}");
    }
    // A field once over the runs of its result that follow each other in different formats.
    QString openField;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        // A picture never counts as part of a field, so it closes one that is open.
        const QString field = f.isImageFormat() ? QString() : fieldInstructionOf(f);
        if (field != openField) {
            if (!openField.isEmpty()) out_.append("}}");
            if (!field.isEmpty()) {
                out_.append("{\\field{\\*\\fldinst ");
                escaped(field);
                out_.append(" }{\\fldrslt ");
            }
            openField = field;
        }
        fragment(it.fragment());
    }
    // A field must be closed before the paragraph ends, or its braces would enclose the paragraph
    // mark.
    if (!openField.isEmpty()) out_.append("}}");
    out_.append(ending).append('\n');
}

// Gathers the contents first and writes them after, because the last paragraph carries the end of
// the cell and must be known as the last when it is written.
void Writer::cellContent(const QTextTableCell& cell) {
    // Paragraphs of the cell and the tables inside it; the last paragraph ends the cell.
    const char* cellEnd = depth_ > 1 ? "\\nestcell" : "\\cell";
    std::vector<std::pair<QTextBlock, const QTextTable*>> items;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* inner = qobject_cast<QTextTable*>(child)) {
                items.emplace_back(QTextBlock(), inner);
            } else {
                // Other frames in a cell are flattened: their paragraphs join those of the cell in
                // order.
                for (QTextBlock b = doc_->findBlock(child->firstPosition());
                     b.isValid() && b.position() <= child->lastPosition(); b = b.next())
                    items.emplace_back(b, nullptr);
            }
        } else {
            items.emplace_back(it.currentBlock(), nullptr);
        }
    }
    // A table cannot end the cell, so a cell that is empty or closes with a table gets an invalid
    // block, written below as an empty paragraph with the cell's end.
    if (items.empty() || items.back().second) {
        items.emplace_back(QTextBlock(), nullptr);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const bool last = i + 1 == items.size();
        if (const QTextTable* inner = items[i].second) {
            if (depth_ >= 8) {
                // Deeper than readers follow: the inner table's paragraphs stay in this cell.
                for (int r = 0; r < inner->rows(); ++r)
                    for (int c = 0; c < inner->columns(); ++c) {
                        const QTextTableCell ic = inner->cellAt(r, c);
                        // cellAt() returns a merged cell for each square it covers; only its top
                        // left square writes it, so its text appears once.
                        if (ic.row() != r || ic.column() != c) continue;
                        for (QTextBlock b = doc_->findBlock(ic.firstPosition());
                             b.isValid() && b.position() <= ic.lastPosition(); b = b.next())
                            block(b, true, "\\par");
                    }
                continue;
            }
            // The inner cells read this depth for \itap, for their endings and for where the row
            // definition goes, so it has to be back before the next item of this cell.
            ++depth_;
            table(inner);
            --depth_;
        } else if (items[i].first.isValid()) {
            block(items[i].first, true, last ? cellEnd : "\\par");
        } else {
            out_.append("\\pard\\intbl");
            if (depth_ > 1) word("itap", depth_);
            out_.append(cellEnd).append('\n');
        }
    }
}

// Words for the whole row come first. Then the words of each cell stand before its \cellx, which
// closes that cell's definition.
void Writer::rowDefinition(const QTextTable* t, int r, const std::vector<double>& widths) {
    const QTextTableFormat tf = t->format();
    const int cols = t->columns();
    const bool border = tf.border() > 0;
    word("trowd");
    word("trgaph", twips(tf.cellPadding()));
    word("trleft", twips(tf.leftMargin()));
    if (r < tf.headerRowCount()) word("trhdr");
    if (rowKept(t, r)) word("trkeep");
    const Qt::Alignment a = tf.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
        word("trqc");
    else if (a & Qt::AlignRight)
        word("trqr");
    // \cellx gives the right edge and not the width, so the widths add up from the table's margin:
    // a margin of 10 with columns of 100 and 50 gives edges at 110 and 160, before conversion to
    // twips.
    double right = tf.leftMargin();
    for (int c = 0; c < cols; ++c) {
        const QTextTableCell cell = t->cellAt(r, c);
        // A square whose cell begins in another row or column is a continuation. For a cell of two
        // by two, the first row gets \clvmgf\clmgf and \clvmgf\clmrg, the second \clvmrg\clmgf and
        // \clvmrg\clmrg.
        if (cell.row() != r)
            word("clvmrg");
        else if (cell.rowSpan() > 1)
            word("clvmgf");
        if (cell.column() != c)
            word("clmrg");
        else if (cell.columnSpan() > 1)
            word("clmgf");
        const QTextTableCellFormat cf = cell.format().toTableCellFormat();
        if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
            word("clvertalc");
        else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
            word("clvertalb");
        if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
            word("clcbpat", color(cf.background().color()));
        // RTF puts borders on cells, so any border of the table becomes the same thin line on all
        // four sides of each, whatever its width.
        if (border)
            out_.append("\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clb"
                        "rdrr\\brdrs\\brdrw10");
        right += widths[size_t(c)];
        word("cellx", twips(right));
    }
}

void Writer::table(const QTextTable* t) {
    const QTextTableFormat tf = t->format();
    const int cols = t->columns();
    // Column boundaries from the width constraints, in twips from the left edge of the text.
    const double avail = textWidthPx(in_.page);
    QList<QTextLength> cons = tf.columnWidthConstraints();
    std::vector<double> widths(size_t(cols), 0.0);
    double fixed = 0;
    int variable = 0;
    // Fixed and percentage columns are settled first, and the others share what is left. With 600
    // available, a column of 200 and one of 25 percent take 350, and two free columns get 125
    // each.
    for (int c = 0; c < cols; ++c) {
        const QTextLength l = c < cons.size() ? cons[c] : QTextLength();
        if (l.type() == QTextLength::FixedLength)
            widths[size_t(c)] = l.rawValue();
        else if (l.type() == QTextLength::PercentageLength)
            widths[size_t(c)] = avail * l.rawValue() / 100.0;
        else
            ++variable;
        fixed += widths[size_t(c)];
    }
    // The floor of 20 keeps a column visible when the others already fill the line. A column given
    // a width of zero is treated here as well.
    for (int c = 0; c < cols; ++c)
        if (widths[size_t(c)] <= 0)
            widths[size_t(c)] = variable > 0 ? std::max(20.0, (avail - fixed) / variable) : 20.0;

    for (int r = 0; r < t->rows(); ++r) {
        // A table inside a cell gives its row definition after the row's cells.
        if (depth_ == 1) {
            rowDefinition(t, r, widths);
            out_.append('\n');
        }
        // Each square of the grid must end exactly one cell, even one covered by a merged cell, or
        // the cells would no longer match the \cellx edges of the row.
        for (int c = 0; c < cols; ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            if (cell.row() != r || cell.column() != c) {
                out_.append("\\pard\\intbl");
                if (depth_ > 1) word("itap", depth_);
                out_.append(depth_ > 1 ? "\\nestcell\n" : "\\cell\n");
            } else {
                cellContent(cell);
            }
        }
        if (depth_ == 1) {
            out_.append("\\row\n");
        } else {
            // The row's definition and its end stand in a group that readers without nested tables
            // skip; for them the second group gives a plain paragraph end.
            out_.append("{\\*\\nesttableprops");
            rowDefinition(t, r, widths);
            out_.append("\\nestrow}{\\nonesttables\\par}\n");
        }
    }
}

// Walks the frame in document order, going down into child frames, so all the text comes out even
// where a frame has no form of its own in RTF.
void Writer::frame(const QTextFrame* f) {
    for (auto it = f->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* t = qobject_cast<QTextTable*>(child)) {
                table(t);
            } else if (isTextFrame(child) && !textFrame_) {
                // A text frame: its paragraphs are frame paragraphs of its size and place.
                textFrame_ = child;
                frame(child);
                textFrame_ = nullptr;
            } else {
                frame(child); // other frames: their paragraphs in the flow
            }
        } else {
            block(it.currentBlock(), false, "\\par");
        }
    }
}

// RTF has no object for a frame: neighbouring paragraphs with the same frame words form one. That
// is why each paragraph repeats them all and why they must not vary within a frame.
void Writer::frameParagraphProps() {
    const QTextFrameFormat f = textFrame_->frameFormat();
    // A width of 0 would mean an automatic one, so at least 1 is written. The negative height
    // below makes it exact.
    word("absw", std::max(1, twips(f.width().rawValue())));
    if (f.height().type() == QTextLength::FixedLength) word("absh", -twips(f.height().rawValue()));
    word("phcol");
    word("pvpara");
    if (f.position() == QTextFrameFormat::FloatRight) {
        word("posxr");
    } else {
        word("posxl");
        // A frame in the flow has no text beside it, while one floating to the left lets the text
        // wrap.
        if (f.position() == QTextFrameFormat::InFlow) word("nowrap");
    }
    word("posy", 0);
    word("dxfrtext", twips(f.margin()));
}

// The first table describes the lists, the second ties the \ls numbers of the paragraphs to them
// through the list identifier. The first list has identifier 1000 and is \ls1. Without lists
// neither table is written.
void Writer::listTables() {
    if (lists_.empty()) return;
    out_.append("{\\*\\listtable\n");
    for (size_t i = 0; i < lists_.size(); ++i) {
        const QTextListFormat lf = lists_[i]->format();
        // 23 is RTF's number format for bullets; it stays for the disc and for styles not listed
        // below.
        int nfc = 23;
        const char* bullet = "\\u8226 ?";
        switch (lf.intProperty(QTextFormat::ListStyle)) { // any stored number, as above
        case QTextListFormat::ListDecimal:
            nfc = 0;
            break;
        case QTextListFormat::ListUpperRoman:
            nfc = 1;
            break;
        case QTextListFormat::ListLowerRoman:
            nfc = 2;
            break;
        case QTextListFormat::ListUpperAlpha:
            nfc = 3;
            break;
        case QTextListFormat::ListLowerAlpha:
            nfc = 4;
            break;
        case QTextListFormat::ListCircle:
            bullet = "o";
            break;
        case QTextListFormat::ListSquare:
            bullet = "\\u9642 ?";
            break;
        default:
            break;
        }
        out_.append("{\\list\\listtemplateid")
            .append(QByteArray::number(qulonglong(2000 + i)))
            .append("\\listhybrid\n");
        // A Qt list has a single style, so all nine levels repeat it and differ only in indent
        // and, in numbered lists, in the level they count.
        for (int level = 0; level < 9; ++level) {
            out_.append("{\\listlevel");
            word("levelnfc", nfc);
            word("levelnfcn", nfc);
            out_.append("\\leveljc0\\levelstartat1\\levelfollow0");
            // The first byte of the level text is its length. A bullet is one character; a number
            // is two, the placeholder for the level and a full stop, and \levelnumbers tells that
            // the placeholder is the first. The level has one digit because it ends at 8.
            if (nfc == 23) {
                out_.append("{\\leveltext\\'01").append(bullet).append(";}{\\levelnumbers;}");
            } else {
                out_.append("{\\leveltext\\'02\\'0")
                    .append(char('0' + level))
                    .append(".;}{\\levelnumbers\\'01;}");
            }
            word("fi", -360);
            word("li", 720 * (level + 1));
            out_.append("}\n");
        }
        word("listid", qlonglong(1000 + i));
        out_.append("}\n");
    }
    out_.append("}\n{\\*\\listoverridetable\n");
    for (size_t i = 0; i < lists_.size(); ++i) {
        out_.append("{\\listoverride");
        word("listid", qlonglong(1000 + i));
        out_.append("\\listoverridecount0");
        word("ls", qlonglong(i + 1));
        out_.append("}\n");
    }
    out_.append("}\n");
}

// Leaves doc_ on this document; a caller in the middle of another one has to restore it.
void Writer::document(const QTextDocument* doc) {
    doc_ = doc;
    frame(doc->rootFrame());
}

WpWrittenFile Writer::run() {
    // The body goes first so that its default font becomes font 0.
    const QTextDocument* docs[] = {in_.body, in_.header, in_.footer, in_.firstHeader, in_.firstFooter};
    for (const QTextDocument* d : docs)
        collect(d);
    for (const QTextDocument* d : sectionBandDocuments())
        collect(d);

    QByteArray body;
    body.reserve(in_.body ? in_.body->characterCount() * 2 + 4096 : 4096);
    // The contents are written before the prologue, since the font and colour tables can still
    // grow while they are. The offsets in pictures_ therefore count from the start of the contents
    // and not of the file.
    out_.swap(body);
    // Headers and footers come before the body text.
    struct Slot {
        const QTextDocument* doc;
        const char* name;
    };
    const Slot parts[] = {{in_.header, "header"},
                          {in_.footer, "footer"},
                          {in_.firstHeader, "headerf"},
                          {in_.firstFooter, "footerf"}};
    for (const Slot& s : parts) {
        if (!s.doc) continue;
        out_.append("{\\").append(s.name).append('\n');
        document(s.doc);
        out_.append("}\n");
    }
    if (in_.body) document(in_.body);
    out_.swap(body);

    out_.reserve(body.size() + 4096);
    out_.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl");
    for (int i = 0; i < fonts_.size(); ++i) {
        out_.append("{\\f").append(QByteArray::number(i)).append("\\fnil\\fcharset0 ");
        escaped(fonts_[i]);
        out_.append(";}");
    }
    // The empty entry before the first semicolon is colour 0, the automatic one, which is why
    // color() counts from 1.
    out_.append("}\n{\\colortbl;");
    for (QRgb c : colors_) {
        word("red", qRed(c));
        word("green", qGreen(c));
        word("blue", qBlue(c));
        out_.append(';');
    }
    out_.append("}\n");
    listTables();
    out_.append("{\\*\\generator Torvane;}\n");
    pageWords(in_.page, false);
    out_.append("\\viewkind1\\uc1\n");
    WpWrittenFile file;
    file.text = std::move(out_);
    qsizetype from = 0;
    // The offsets rise because the contents only grew, so one pass is enough. With pictures at 500
    // and 900 in contents of 1200 bytes, the text goes in as 0 to 500, 500 to 900 and 900 to 1200,
    // with a picture after each of the first two pieces.
    for (const auto& [at, picture] : pictures_) {
        file.text.append(body.constData() + from, at - from);
        file.picture(picture, WpPictureEncoding::HexLines);
        from = at;
    }
    file.text.append(body.constData() + from, body.size() - from);
    // Closes the group opened with \rtf1, so it has to be the last thing written.
    file.text.append("}\n");
    return file;
}

} // namespace

WpWrittenFile writeRtfFile(const RtfWriteInput& in) {
    Writer w(in);
    return w.run();
}

QByteArray writeRtf(const RtfWriteInput& in) {
    return writeRtfFile(in).bytes();
}

} // namespace wordproc
