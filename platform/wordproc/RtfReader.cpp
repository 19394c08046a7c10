#include "wordproc/RtfReader.h"

#include "wordproc/WpOpenWork.h"

#include "wordproc/Cp1252.h"
#include "wordproc/WpDocumentRules.h"
#include "wordproc/WpFieldCodes.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpObjects.h"
#include "wordproc/WpReadBudget.h"
#include "wordproc/WpSections.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace wordproc {

namespace {

// Limits that keep hostile input from exhausting the machine; real documents stay far below them.
constexpr int kMaxDepth = 400;
constexpr int kMaxColumns = 63;
constexpr int kMaxTwips = 31680; // 22 inches
constexpr int kMaxSections = 1000;
constexpr int kMaxTabs = 64;
constexpr int kMaxNesting = 8; // tables inside table cells

const QString kErrNotRtf = QStringLiteral("El archivo no tiene formato RTF.");
const QString kErrTruncated =
    QStringLiteral("El documento RTF está incompleto o dañado: faltan cierres de grupo.");
const QString kErrDepth =
    QStringLiteral("El documento RTF está dañado: tiene demasiados niveles de grupos anidados.");
const QString kErrBin = QStringLiteral("El documento RTF está incompleto o dañado: faltan datos binarios.");

int clampTwips(int v) {
    return std::clamp(v, -kMaxTwips, kMaxTwips);
}

struct CharState {
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool hidden = false;
    quint8 underline = 0; // QTextCharFormat::UnderlineStyle
    quint8 vpos = 0;      // 0 normal, 1 superscript, 2 subscript
    quint8 caps = 0;      // 0 none, 1 all capitals, 2 small capitals
    int fg = 0;           // colour table index, 0 automatic
    int bg = 0;           // colour table index, 0 none
    int link = -1;        // index of the hyperlink target
    quint8 field = 0;     // page-number field result: WpFieldPage, WpFieldPageCount, WpFieldSectionPages
    int code = -1;        // index of the instruction of a field kept with its result
    int bookmark = -1;    // index of the bookmark whose place this character holds
    bool deleted = false; // a tracked deletion (\deleted): left out, as if accepted
    bool revised = false; // a tracked insertion (\revised): kept, as if accepted
    bool operator==(const CharState&) const = default;
};

size_t qHash(const CharState& s, size_t seed = 0) {
    return qHashMulti(seed, s.font, s.halfPoints, s.bold, s.italic, s.strike, s.underline, s.vpos, s.caps,
                      s.fg, s.bg, s.link, s.field, s.code, s.bookmark);
}

struct TabStop {
    int pos = 0;
    int kind = 0; // 0 left, 1 centre, 2 right, 3 decimal
};

struct ParaState {
    int align = 0; // 0 left, 1 right, 2 centre, 3 justified
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false;
    bool keep = false;
    bool keepNext = false;
    bool pageBefore = false;
    bool inTable = false;
    int itap = 0; // table depth of the paragraph (\itap): 1 a table, 2 a table in its cell ...
    int shading = 0;
    int listKey = 0; // > 0: \ls number; < 0: old-style paragraph numbering kind
    int ilvl = 0;
    int pendingTabKind = 0;
    std::vector<TabStop> tabs;
    // Paragraph frame: the sides with a line, the side the border words now describe, line width
    // and distance from the text in twips, double lines.
    int frame = 0, frameSide = 0, frameWidth = -1, frameGap = -1;
    bool frameDouble = false;
    // Frame paragraph (\absw ...): consecutive ones of the same frame make one text frame.
    int absw = 0, absh = 0, dxfrtext = 0;
    bool posxRight = false, nowrap = false;
};

enum class Dest {
    Normal,
    Skip,
    FontTable,
    ColorTable,
    Pict,
    FieldInst,
    ListTable,
    LevelText,
    ListOverrideTable,
    Pn,
    PnText,
    ListFallback, // \listtext, \pntext: the number as text, for a paragraph that is in no list
    Bookmark,     // \bkmkstart: the name of a place in the text
    Footnote,     // \footnote: its text, put after the body under its number
};

struct State {
    Dest dest = Dest::Normal;
    int target = 0; // 0 body, else a header/footer kind
    int uc = 1;
    bool nestProps = false; // inside \nesttableprops: the row of a table in a cell
    CharState chr;
    ParaState para;
};

struct Run {
    QString text;
    CharState chr;
    QTextImageFormat image; // valid name: the run is a picture
};

struct Row;

struct Para {
    // A table inside a table cell takes the place of a paragraph among the cell's paragraphs.
    std::shared_ptr<std::vector<Row>> nested;
    ParaState para;
    CharState markChr;
    std::vector<Run> runs;
    bool pageBreak = false;
    int section = 0; // starts a section: WpSectionStart
};

struct CellDef {
    int right = 0;
    bool hFirst = false, hMerge = false, vFirst = false, vMerge = false;
    int bg = 0;
    int valign = 0; // 0 top, 1 centre, 2 bottom
    bool border = false;
};

struct RowDef {
    std::vector<CellDef> cells;
    int left = 0;
    int gap = 108;
    int align = 0;       // 0 left, 1 centre, 2 right
    bool header = false; // repeated at the top of every page
    bool kept = false;   // may not break across pages
};

struct Row {
    RowDef def;
    std::vector<std::vector<Para>> cells;
};

// Ends the row being read: its open cell, then the row with its definition.
void finishRow(std::vector<Row>& rows, std::vector<std::vector<Para>>& cells, std::vector<Para>& cellParas,
               const RowDef& def) {
    if (!cellParas.empty()) {
        cells.push_back(std::move(cellParas));
        cellParas.clear();
    }
    if (cells.empty()) return;
    Row r;
    r.def = def;
    r.cells = std::move(cells);
    cells.clear();
    rows.push_back(std::move(r));
}

struct FontDef {
    QString name;
    int charset = 0;
    int codepage = 0; // \cpg; 0: from the character set
};

// The Windows code page that a font's \fcharset stands for; 0 for the document's own (\ansicpg).
int codepageOfCharset(int charset) {
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

bool isDoubleByteCodepage(int cp) {
    return cp == 932 || cp == 936 || cp == 949 || cp == 950;
}

bool isLeadByte(int cp, unsigned char b) {
    if (cp == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return b >= 0x81 && b <= 0xFE;
}

QByteArray codepageName(int cp) {
    if (cp == 10000) return QByteArrayLiteral("macintosh");
    if (cp == 932) return QByteArrayLiteral("Shift_JIS");
    if (cp == 936) return QByteArrayLiteral("GBK");
    if (cp == 949) return QByteArrayLiteral("windows-949");
    if (cp == 950) return QByteArrayLiteral("Big5");
    if (cp == 874) return QByteArrayLiteral("windows-874");
    return "windows-" + QByteArray::number(cp);
}

struct ListLevelDef {
    int nfc = 0;
    QString text;
};

struct ListDef {
    int id = 0;
    std::vector<ListLevelDef> levels;
};

struct Field {
    int depth = 0;
    QString inst;
    int link = -1;
    quint8 kind = 0; // page-number fields
    int code = -1;   // a field kept with its result: its instruction
};

struct Target {
    QTextDocument* doc = nullptr;
    QTextCursor cursor;
    // Holds one edit block open over the whole read. Outside one, a cursor that inserts text finds
    // again where the line it writes in starts, and to find it the whole paragraph is broken into
    // items anew: a paragraph of n runs then cost the square of n (twenty thousand words in bold
    // and italic by turns took over a minute).
    QTextCursor editing;
    bool fresh = true; // the cursor's block has not been used yet
    Para cur;
    std::vector<Row> rows;                // table waiting to be emitted
    std::vector<std::vector<Para>> cells; // cells of the row being read
    std::vector<Para> cellParas;          // paragraphs of the cell being read
    // Tables inside cells being read, one level for each depth from 2.
    struct Level {
        std::vector<Row> rows;
        std::vector<std::vector<Para>> cells;
        std::vector<Para> cellParas;
    };
    std::vector<Level> nest;
    std::map<std::pair<int, int>, QTextList*> lists;
    QTextFrame* textFrame = nullptr; // the text frame the frame paragraphs go into
    std::array<int, 5> textFrameKey{};
    int textFrameParagraphs = 0; // put in it so far
};

// One control word as read: its name, whether a number followed, the number, and the number as a
// switch (\b is \b1, \b0 switches off).
struct Word {
    const QByteArray& name;
    bool hasParam;
    int param;
    int on;
};

class Reader {
public:
    explicit Reader(const QByteArray& data) : data_(data), budget_(data.size()) {}

    RtfReadResult run();

private:
    // Tokenizer
    const QByteArray& data_;
    qsizetype pos_ = 0;

    // Group stack
    std::vector<State> stack_;
    State st_;
    bool ignorableNext_ = false;
    int skipChars_ = 0;
    bool rootClosed_ = false;

    // Tables of the document
    std::vector<FontDef> fonts_;
    QHash<int, int> fontIndex_; // \f number -> fonts_ index
    int deffNumber_ = 0;
    int defaultFont() const { return fontIndex_.value(deffNumber_, -1); }
    std::vector<QColor> colors_;
    int red_ = -1, green_ = -1, blue_ = -1;
    int fontTableCurrent_ = -1;
    QByteArray fontName_;     // bytes of the entry's name not yet decoded
    QString fontNameDecoded_; // the name before a \u in it (as this program writes names)
    std::vector<ListDef> listDefs_;
    std::map<int, int> overrides_; // \ls -> \listid
    int overrideListId_ = 0;
    QString levelText_;
    std::vector<QString> links_;
    std::vector<QString> codes_; // instructions of fields kept with their results
    std::vector<QString> bookmarks_;
    QString bookmarkName_;
    std::vector<Field> fields_;

    // Picture being read
    QByteArray pictBytes_;
    std::vector<QString> footnotes_;
    bool inDeletion_ = false, inInsertion_ = false; // the last text was of a tracked change
    int pictNibble_ = -1;
    QByteArray pictKind_;
    int picw_ = 0, pich_ = 0, picwGoal_ = 0, pichGoal_ = 0, picScaleX_ = 100, picScaleY_ = 100;

    // Old-style numbering of the paragraph
    int pnKind_ = 0;
    // The list number or bullet written out as text: kept only when the paragraph ends up in no
    // list, so a reader of lists does not show it twice and a paragraph without one keeps it.
    Run listFallback_;

    RowDef rowDef_;
    CellDef cellDef_;

    WpDocumentParts parts_;
    // 0 the body; a header or footer kind (1, 2, 4, 8) of the first section; that kind plus 16
    // times the section's number of a later section's own.
    std::map<int, Target> targets_;
    std::set<int> leftKept_; // headers and footers read from a left page's variant, another to come
    // The sections after the first: their pages (the first's is the document's), by number from 1.
    int section_ = 0;
    std::vector<WpPageSetup> sectionPages_;
    WpPageSetup& sectionPage() { return section_ == 0 ? parts_.page : sectionPages_[size_t(section_ - 1)]; }
    // Of each section from the first: whether it numbers its pages again (\pgnrestart) from its
    // \pgnstarts; the document's own first number (\pgnstart).
    std::vector<bool> numberingRestarts_{false};
    int documentPageStart_ = -1;
    // A later section's page and its own headers and footers, on the paragraph that starts it.
    void markSections();
    QHash<CharState, QTextCharFormat> formatCache_;

    QString error_;
    WpReadBudget budget_;
    // Takes from the budget; a refusal ends the read with the budget's message.
    bool within(bool charged) { return charged || fail(budget_.error()); }

    bool fail(const QString& msg) {
        if (error_.isEmpty()) error_ = msg;
        return false;
    }

    Target& target() { return targets_[st_.target]; }
    Target& ensureTarget(int kind);

    bool pushGroup();
    bool popGroup();
    // Control words: \u and its fallback, destinations, the words of the destination being read,
    // then formatting, each kind found through its table.
    void controlWord(const QByteArray& name, bool hasParam, int param);
    using WordHandler = std::function<void(Reader&, const Word&)>;
    using DestinationHandler = std::function<bool(Reader&, const Word&)>; // false: not taken here
    [[nodiscard]] static const QHash<QByteArray, WordHandler>& formattingWords();
    [[nodiscard]] static const QHash<QByteArray, DestinationHandler>& destinationWords();
    bool unicodeWord(const Word& w);
    bool destinationWord(const Word& w);
    void headerOrFooter(const QByteArray& w);
    // The word inside the current destination; true when it goes on to formatting.
    bool inDestination(const Word& w);
    void pictureWord(const Word& w);
    void controlSymbol(char c);
    void text(const QString& s);
    void textByte(unsigned char b);
    bool readBin(int n);

    void endParagraph(bool cellEnd, bool nestedCellEnd = false);
    void endRow();
    void flushTable(Target& t);
    void enterOrLeaveTextFrame(Target& t, const ParaState& para);
    QTextTable* insertTable(Target& t, QTextCursor& at, std::vector<Row> rows);
    // Finishes the tables of cells deeper than `depth` into their parents' cells.
    void closeNested(Target& t, int depth);
    std::vector<Para>& cellParasAt(Target& t, int depth);
    void endNestedRow();
    RowDef outerRowDef_; // the row definition of the enclosing table while a nested row is defined
    void emitPara(Target& t, QTextCursor& cursor, bool& fresh, const Para& p);
    void finishTarget(Target& t);
    void finishPict();
    void finishFieldInst(const QString& inst);
    QTextCharFormat charFormat(const CharState& s);
    QTextBlockFormat blockFormat(const ParaState& p, int listLevels) const;
    QTextListFormat listFormat(int key, int ilvl) const;
    QChar decodeByte(unsigned char b) const;
    // Appends the character of one text byte; the lead byte of a double-byte code page waits
    // for its trail byte.
    void appendByte(QString& s, unsigned char b);
    [[nodiscard]] int codepageOf(int fontIndex) const;
    [[nodiscard]] QString fontName(const QByteArray& bytes) const {
        if (fontTableCurrent_ < 0) return {};
        const bool symbol = fonts_[size_t(fontTableCurrent_)].charset == 2;
        return symbol ? decodeCp1252(bytes) : decodeWith(codepageOf(fontTableCurrent_), bytes);
    }
    [[nodiscard]] QString decodeWith(int codepage, const QByteArray& bytes) const;
    int ansiCodepage_ = 1252;
    int leadByte_ = -1;
    int leadCodepage_ = 0;
    mutable std::map<int, std::vector<char16_t>> singleByteTables_;
    QColor color(int index) const {
        return index > 0 && index < int(colors_.size()) ? colors_[size_t(index)] : QColor();
    }
};

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Target& Reader::ensureTarget(int kind) {
    Target& t = targets_[kind];
    if (!t.doc) {
        auto& slot = kind == 0   ? parts_.body
                     : kind < 16 ? parts_.slot(kind)
                                 : parts_.sectionBands[kind / 16].slot(kind % 16);
        slot = newWpDocument();
        slot->setUndoRedoEnabled(false);
        t.doc = slot.get();
        t.cursor = QTextCursor(t.doc);
        t.editing = QTextCursor(t.doc);
        t.editing.beginEditBlock();
    }
    return t;
}

bool Reader::pushGroup() {
    if (int(stack_.size()) >= kMaxDepth) return fail(kErrDepth);
    stack_.push_back(st_);
    skipChars_ = 0;
    leadByte_ = -1;
    return true;
}

bool Reader::popGroup() {
    skipChars_ = 0;
    leadByte_ = -1;
    if (stack_.empty()) {
        rootClosed_ = true;
        return true;
    }
    const State closing = st_;
    st_ = stack_.back();
    stack_.pop_back();
    if (closing.nestProps && !st_.nestProps) rowDef_ = outerRowDef_;

    switch (closing.dest) {
    case Dest::FontTable:
        if (fontTableCurrent_ >= 0 && !(fontNameDecoded_ + fontName(fontName_)).trimmed().isEmpty()) {
            // An entry without its closing semicolon still names the font.
            fonts_[size_t(fontTableCurrent_)].name = (fontNameDecoded_ + fontName(fontName_)).trimmed();
        }
        fontName_.clear();
        fontNameDecoded_.clear();
        break;
    case Dest::Pict:
        if (st_.dest != Dest::Pict) finishPict();
        break;
    case Dest::FieldInst:
        if (st_.dest != Dest::FieldInst && !fields_.empty()) finishFieldInst(fields_.back().inst);
        break;
    case Dest::LevelText:
        if (st_.dest == Dest::ListTable && !listDefs_.empty() && !listDefs_.back().levels.empty())
            listDefs_.back().levels.back().text = levelText_;
        break;
    case Dest::Bookmark: {
        // The place is held by an invisible character that carries the bookmark's name.
        const QString name = bookmarkName_.trimmed();
        if (st_.dest == Dest::Normal && !name.isEmpty() && bookmarks_.size() < 10000) {
            bookmarks_.push_back(name);
            const CharState saved = st_.chr;
            st_.chr.bookmark = int(bookmarks_.size()) - 1;
            st_.chr.link = -1;
            st_.chr.field = 0;
            st_.chr.code = -1;
            text(QString(QChar(kFieldMarker)));
            st_.chr = saved;
        }
        break;
    }
    case Dest::Pn:
        if (st_.dest == Dest::Normal && pnKind_ != 0) {
            st_.para.listKey = -pnKind_;
            st_.para.ilvl = 0;
        }
        break;
    default:
        break;
    }
    if (!fields_.empty() && fields_.back().depth > int(stack_.size())) fields_.pop_back();
    if (closing.dest == Dest::Normal && closing.target != st_.target) {
        // A header or footer ends: its last paragraph closes with the formatting it was written in.
        const State parent = st_;
        st_ = closing;
        Target& t = targets_[closing.target];
        if (!t.cur.runs.empty()) endParagraph(false);
        finishTarget(t);
        st_ = parent;
    }
    return true;
}

void Reader::finishTarget(Target& t) {
    if (!t.doc) return;
    closeNested(t, 1);
    if (!t.cells.empty() || !t.cellParas.empty()) {
        // A row without its \row still shows its cells.
        Para keep = t.cur;
        if (!t.cellParas.empty()) {
            t.cells.push_back(std::move(t.cellParas));
            t.cellParas.clear();
        }
        Row r;
        r.def = rowDef_;
        r.cells = std::move(t.cells);
        t.cells.clear();
        t.rows.push_back(std::move(r));
        t.cur = keep;
    }
    flushTable(t);
}

int Reader::codepageOf(int fi) const {
    if (fi >= 0 && fi < int(fonts_.size())) {
        const FontDef& f = fonts_[size_t(fi)];
        if (f.codepage > 0) return f.codepage;
        if (const int cp = codepageOfCharset(f.charset)) return cp;
    }
    return ansiCodepage_;
}

QString Reader::decodeWith(int codepage, const QByteArray& bytes) const {
    if (codepage != 1252) {
        QStringDecoder decoder(codepageName(codepage).constData());
        if (decoder.isValid()) {
            QString out = decoder.decode(bytes);
            if (!decoder.hasError()) return out;
        }
    }
    return decodeCp1252(bytes);
}

QChar Reader::decodeByte(unsigned char b) const {
    if (b < 0x80) return QChar(char16_t(b));
    const int fi = st_.chr.font >= 0 ? st_.chr.font : defaultFont();
    if (fi >= 0 && fi < int(fonts_.size()) && fonts_[size_t(fi)].charset == 2) {
        // Symbol fonts: the bullets word processors put in front of list items.
        switch (b) {
        case 0xB7:
            return QChar(0x2022);
        case 0xA7:
            return QChar(0x25AA);
        case 0xD8:
            return QChar(0x27A2);
        case 0xFC:
            return QChar(0x2713);
        default:
            break;
        }
        return cp1252ToUnicode(b);
    }
    const int cp = codepageOf(fi);
    if (cp == 1252 || isDoubleByteCodepage(cp)) return cp1252ToUnicode(b);
    // Text in another single-byte code page (a Cyrillic or Central European font, \ansicpg1251):
    // its upper half is looked up in a table made once per code page.
    auto it = singleByteTables_.find(cp);
    if (it == singleByteTables_.end()) {
        std::vector<char16_t> table(128);
        QStringDecoder decoder(codepageName(cp).constData());
        for (int i = 0; i < 128; ++i) {
            const char byte = char(0x80 + i);
            QString c = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1)) : QString();
            table[size_t(i)] = c.size() == 1 && c.at(0) != QChar::ReplacementCharacter
                                   ? c.at(0).unicode()
                                   : cp1252ToUnicode(uchar(0x80 + i)).unicode();
        }
        it = singleByteTables_.emplace(cp, std::move(table)).first;
    }
    return QChar(it->second[b - 0x80]);
}

void Reader::appendByte(QString& s, unsigned char b) {
    if (leadByte_ >= 0) {
        const char pair[2] = {char(leadByte_), char(b)};
        leadByte_ = -1;
        s.append(decodeWith(leadCodepage_, QByteArray(pair, 2)));
        return;
    }
    if (b >= 0x80) {
        const int fi = st_.chr.font >= 0 ? st_.chr.font : defaultFont();
        const int cp = codepageOf(fi);
        if (isDoubleByteCodepage(cp) && isLeadByte(cp, b) &&
            !(fi >= 0 && fi < int(fonts_.size()) && fonts_[size_t(fi)].charset == 2)) {
            leadByte_ = b;
            leadCodepage_ = cp;
            return;
        }
    }
    s.append(decodeByte(b));
}

void Reader::textByte(unsigned char b) {
    if (skipChars_ > 0) {
        --skipChars_;
        return;
    }
    switch (st_.dest) {
    case Dest::FontTable:
        if (b == ';') {
            if (fontTableCurrent_ >= 0)
                fonts_[size_t(fontTableCurrent_)].name = (fontNameDecoded_ + fontName(fontName_)).trimmed();
            fontName_.clear();
            fontNameDecoded_.clear();
        } else {
            fontName_.append(char(b));
        }
        return;
    case Dest::ColorTable:
        if (b == ';') {
            if (red_ < 0 && green_ < 0 && blue_ < 0)
                colors_.push_back(QColor());
            else
                colors_.push_back(
                    QColor(std::clamp(red_, 0, 255), std::clamp(green_, 0, 255), std::clamp(blue_, 0, 255)));
            red_ = green_ = blue_ = -1;
        }
        return;
    case Dest::Pict: {
        const int h = hexValue(char(b));
        if (h < 0) return;
        if (pictNibble_ < 0) {
            pictNibble_ = h;
        } else {
            pictBytes_.append(char((pictNibble_ << 4) | h));
            pictNibble_ = -1;
        }
        return;
    }
    default:
        break;
    }
    QString s;
    appendByte(s, b);
    if (!s.isEmpty()) text(s);
}

void Reader::text(const QString& s) {
    switch (st_.dest) {
    case Dest::FieldInst:
        if (!fields_.empty()) fields_.back().inst += s;
        return;
    case Dest::LevelText:
        levelText_ += s;
        return;
    case Dest::FontTable:
        if (fontTableCurrent_ >= 0 && fontNameDecoded_.size() < 256) {
            fontNameDecoded_ += fontName(fontName_) + s;
            fontName_.clear();
        }
        return;
    case Dest::Bookmark:
        if (bookmarkName_.size() < 256) bookmarkName_ += s;
        return;
    case Dest::ListFallback:
        if (listFallback_.text.size() < 64) listFallback_.text += s;
        listFallback_.chr = st_.chr;
        return;
    case Dest::Footnote:
        if (!st_.chr.hidden && !st_.chr.deleted && footnotes_.back().size() < (1 << 20) &&
            within(budget_.text(s.size())))
            footnotes_.back() += s;
        return;
    case Dest::Normal:
        break;
    default:
        return;
    }
    // A tracked change counts once however many runs it takes.
    if (st_.chr.deleted != inDeletion_ && !st_.chr.hidden) {
        inDeletion_ = st_.chr.deleted;
        if (inDeletion_) ++parts_.notKept.deletions;
    }
    if (st_.chr.revised != inInsertion_ && !st_.chr.hidden) {
        inInsertion_ = st_.chr.revised;
        if (inInsertion_) ++parts_.notKept.insertions;
    }
    if (st_.chr.hidden || st_.chr.deleted) return;
    if (!within(budget_.text(s.size()))) return;
    Target& t = ensureTarget(st_.target);
    auto& runs = t.cur.runs;
    if (!runs.empty() && runs.back().image.name().isEmpty() && runs.back().chr == st_.chr)
        runs.back().text += s;
    else
        runs.push_back(Run{s, st_.chr, {}});
}

bool Reader::readBin(int n) {
    if (n < 0 || pos_ + n > data_.size()) return fail(kErrBin);
    if (st_.dest == Dest::Pict) pictBytes_.append(data_.constData() + pos_, n);
    pos_ += n;
    return true;
}

// A device-independent bitmap as a BMP file: the file header the picture comes without.
QByteArray bmpOfDib(const QByteArray& dib) {
    if (dib.size() < 40) return {};
    const auto le = [&dib](int at, int bytes) {
        quint32 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | uchar(dib[at + i]);
        return v;
    };
    const quint32 headerSize = le(0, 4), bits = le(14, 2), compression = le(16, 4), used = le(32, 4);
    if (headerSize < 40 || headerSize > quint32(dib.size())) return {};
    quint32 palette = used != 0 ? used : (bits <= 8 ? 1u << bits : 0);
    if (palette > 256) return {};
    const quint32 masks = headerSize == 40 && compression == 3 ? 12 : 0;
    const quint32 offset = 14 + headerSize + masks + 4 * palette;
    QByteArray bmp("BM");
    for (const quint32 v : {quint32(14 + dib.size()), quint32(0), offset})
        for (int i = 0; i < 4; ++i)
            bmp.append(char((v >> (8 * i)) & 0xff));
    return bmp + dib;
}

void Reader::finishPict() {
    if (pictKind_ == "dib") {
        pictBytes_ = bmpOfDib(pictBytes_);
        pictKind_ = pictBytes_.isEmpty() ? QByteArray("DIB") : QByteArray();
    }
    if (st_.dest == Dest::Normal && !pictBytes_.isEmpty() && pictKind_ != "png" && pictKind_ != "jpeg") {
        // Kinds Qt reads go in as PNG; the others are told at the open.
        const WpImageData kept = pictKind_.isEmpty() && within(budget_.picture(pictBytes_))
                                     ? keptPicture(pictBytes_)
                                     : WpImageData{};
        if (kept.bytes.isEmpty()) {
            if (error_.isEmpty())
                parts_.notKept.picture(QString::fromLatin1(pictKind_.isEmpty() ? "BMP" : pictKind_));
        } else {
            pictBytes_ = kept.bytes;
            pictKind_ = kept.kind;
        }
    }
    if ((pictKind_ == "png" || pictKind_ == "jpeg") && !pictBytes_.isEmpty() && st_.dest == Dest::Normal &&
        within(budget_.picture(pictBytes_))) {
        Target& t = ensureTarget(st_.target);
        double w = 0, h = 0;
        if (picwGoal_ > 0)
            w = twipsToLayout(std::min(picwGoal_, kMaxTwips)) * std::clamp(picScaleX_, 1, 1000) / 100.0;
        if (pichGoal_ > 0)
            h = twipsToLayout(std::min(pichGoal_, kMaxTwips)) * std::clamp(picScaleY_, 1, 1000) / 100.0;
        const QTextImageFormat fmt = makeImageFormat(t.doc, pictBytes_, pictKind_, w, h);
        if (!fmt.name().isEmpty())
            t.cur.runs.push_back(Run{QString(QChar::ObjectReplacementCharacter), st_.chr, fmt});
    }
    pictBytes_.clear();
    pictNibble_ = -1;
    pictKind_.clear();
}

void Reader::finishFieldInst(const QString& instText) {
    if (fields_.empty()) return;
    Field& field = fields_.back();
    const WpFieldCode code = fieldCodeOf(instText);
    field.kind = quint8(code.page);
    if (!code.href.isEmpty() && links_.size() < 100000) {
        links_.push_back(code.href);
        field.link = int(links_.size()) - 1;
    }
    // A page field keeps its switches (PAGE \* ROMAN) the same way.
    const bool switched = code.page && instText.simplified() != code.word && instText.size() < 256;
    if ((code.kept || switched) && codes_.size() < 100000) {
        codes_.push_back(code.kept ? instText.trimmed().left(4096) : instText.simplified());
        field.code = int(codes_.size()) - 1;
    }
    // A field inside another's instruction is part of that one.
    const bool inInstruction = st_.dest == Dest::FieldInst || st_.dest == Dest::Skip;
    if (!code.read() && !inInstruction && error_.isEmpty()) parts_.notKept.field(code.word);
}

void Reader::endParagraph(bool cellEnd, bool nestedCellEnd) {
    if (!within(budget_.paragraphs())) return;
    Target& t = ensureTarget(st_.target);
    Para p = std::move(t.cur);
    t.cur = Para{};
    p.para = st_.para;
    p.markChr = st_.chr;
    if (!listFallback_.text.isEmpty() && p.para.listKey == 0 && !st_.chr.hidden)
        p.runs.insert(p.runs.begin(), std::move(listFallback_));
    listFallback_ = Run{};
    int depth = p.para.inTable ? std::max(1, p.para.itap) : 0;
    if (cellEnd) depth = 1;
    if (nestedCellEnd) depth = std::max(depth, 2);
    if (depth > 0) {
        closeNested(t, depth);
        std::vector<Para>& paras = cellParasAt(t, depth);
        paras.push_back(std::move(p));
        if (cellEnd || nestedCellEnd) {
            auto& cells = depth == 1 ? t.cells : t.nest[size_t(depth - 2)].cells;
            cells.push_back(std::move(paras));
            paras.clear();
        }
        return;
    }
    closeNested(t, 1);
    flushTable(t);
    emitPara(t, t.cursor, t.fresh, p);
}

std::vector<Para>& Reader::cellParasAt(Target& t, int depth) {
    if (depth <= 1) return t.cellParas;
    if (int(t.nest.size()) < depth - 1) t.nest.resize(size_t(depth - 1));
    return t.nest[size_t(depth - 2)].cellParas;
}

void Reader::closeNested(Target& t, int depth) {
    while (!t.nest.empty() && int(t.nest.size()) + 1 > depth) {
        Target::Level lv = std::move(t.nest.back());
        t.nest.pop_back();
        // A nested row left without its \nestrow still shows its cells.
        const RowDef def = lv.rows.empty() ? RowDef{} : lv.rows.back().def;
        finishRow(lv.rows, lv.cells, lv.cellParas, def);
        if (lv.rows.empty()) continue;
        Para np;
        np.para.inTable = true;
        np.para.itap = int(t.nest.size()) + 1;
        np.nested = std::make_shared<std::vector<Row>>(std::move(lv.rows));
        cellParasAt(t, int(t.nest.size()) + 1).push_back(std::move(np));
    }
}

void Reader::endNestedRow() {
    Target& t = ensureTarget(st_.target);
    const int depth = std::clamp(std::max(2, st_.para.itap), 2, kMaxNesting);
    closeNested(t, depth);
    cellParasAt(t, depth); // makes the level
    Target::Level& lv = t.nest[size_t(depth - 2)];
    finishRow(lv.rows, lv.cells, lv.cellParas, rowDef_);
}

void Reader::endRow() {
    Target& t = ensureTarget(st_.target);
    closeNested(t, 1);
    finishRow(t.rows, t.cells, t.cellParas, rowDef_);
}

QTextCharFormat Reader::charFormat(const CharState& s) {
    auto it = formatCache_.constFind(s);
    if (it != formatCache_.constEnd()) return *it;
    QTextCharFormat f;
    const int fi = s.font >= 0 ? s.font : defaultFont();
    if (fi >= 0 && fi < int(fonts_.size()) && !fonts_[size_t(fi)].name.isEmpty())
        f.setFontFamilies({fonts_[size_t(fi)].name});
    else
        f.setFontFamilies({QStringLiteral("Times New Roman")});
    f.setFontPointSize(s.halfPoints / 2.0);
    // Counted before Qt ever sees it: a document that uses fonts by the thousand is refused while
    // it is read, not once its formats have cost what they cost.
    within(budget_.font(f.fontFamilies().toStringList().value(0), s.halfPoints / 2.0,
                        s.bold ? QFont::Bold : QFont::Normal, s.italic));
    if (s.bold) f.setFontWeight(QFont::Bold);
    if (s.italic) f.setFontItalic(true);
    if (s.strike) f.setFontStrikeOut(true);
    if (s.underline) f.setUnderlineStyle(QTextCharFormat::UnderlineStyle(s.underline));
    if (s.vpos == 1) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (s.vpos == 2) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (s.caps == 1) f.setFontCapitalization(QFont::AllUppercase);
    if (s.caps == 2) f.setFontCapitalization(QFont::SmallCaps);
    if (const QColor c = color(s.fg); c.isValid()) f.setForeground(c);
    if (const QColor c = color(s.bg); c.isValid()) f.setBackground(c);
    if (s.field) f.setProperty(kFieldProperty, int(s.field));
    if (s.code >= 0 && s.code < int(codes_.size())) f.setProperty(kFieldCodeProperty, codes_[size_t(s.code)]);
    if (s.link >= 0 && s.link < int(links_.size())) {
        f.setAnchor(true);
        f.setAnchorHref(links_[size_t(s.link)]);
    }
    if (s.bookmark >= 0 && s.bookmark < int(bookmarks_.size())) {
        f.setAnchor(true);
        f.setAnchorNames({bookmarks_[size_t(s.bookmark)]});
    }
    formatCache_.insert(s, f);
    return f;
}

QTextBlockFormat Reader::blockFormat(const ParaState& p, int listLevels) const {
    QTextBlockFormat b;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify};
    if (p.align > 0) b.setAlignment(aligns[p.align & 3]);
    int li = p.li;
    int fi = p.fi;
    if (listLevels > 0) {
        // The list places its marker; the paragraph keeps what lies beyond the list's indent.
        li = std::max(0, li - listLevels * 720);
        fi = 0;
    }
    if (li) b.setLeftMargin(twipsToLayout(li));
    if (p.ri) b.setRightMargin(twipsToLayout(p.ri));
    if (fi) b.setTextIndent(twipsToLayout(fi));
    if (p.sb) b.setTopMargin(twipsToLayout(p.sb));
    if (p.sa) b.setBottomMargin(twipsToLayout(p.sa));
    if (p.sl > 0 && p.slmult)
        b.setLineHeight(std::clamp(p.sl * 100.0 / 240.0, 10.0, 1000.0), QTextBlockFormat::ProportionalHeight);
    else if (p.sl > 0)
        b.setLineHeight(twipsToLayout(p.sl), QTextBlockFormat::MinimumHeight);
    else if (p.sl < 0)
        b.setLineHeight(twipsToLayout(-p.sl), QTextBlockFormat::FixedHeight);
    if (p.keep) b.setProperty(kKeepLinesProperty, true);
    if (p.keepNext) b.setProperty(kKeepNextProperty, true);
    if (p.pageBefore) b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (const QColor c = color(p.shading); c.isValid()) b.setBackground(c);
    if (p.frame) {
        b.setProperty(kFramePartsProperty, p.frame | (p.frameDouble ? int(WpFrameDouble) : 0));
        if (p.frameWidth >= 0) b.setProperty(kFrameWidthProperty, p.frameWidth);
        if (p.frameGap >= 0) b.setProperty(kFrameGapProperty, p.frameGap);
    }
    if (!p.tabs.empty()) {
        QList<QTextOption::Tab> tabs;
        for (const TabStop& ts : p.tabs) {
            QTextOption::Tab tab;
            tab.position = twipsToLayout(ts.pos);
            if (tab.position > marginTabStopPx(parts_.page) && tab.position <= textWidthPx(parts_.page) + 0.5)
                tab.position = marginTabStopPx(parts_.page);
            tab.type = ts.kind == 1   ? QTextOption::CenterTab
                       : ts.kind == 2 ? QTextOption::RightTab
                       : ts.kind == 3 ? QTextOption::DelimiterTab
                                      : QTextOption::LeftTab;
            if (ts.kind == 3) tab.delimiter = QLatin1Char(',');
            tabs.append(tab);
        }
        b.setTabPositions(tabs);
    }
    return b;
}

QTextListFormat Reader::listFormat(int key, int ilvl) const {
    QTextListFormat lf;
    lf.setIndent(ilvl + 1);
    int nfc = 23;
    QString bulletText;
    if (key < 0) {
        nfc = -key == 1 ? 23 : 0;
    } else {
        auto ov = overrides_.find(key);
        const int listId = ov != overrides_.end() ? ov->second : key;
        for (const ListDef& d : listDefs_) {
            if (d.id != listId) continue;
            if (ilvl < int(d.levels.size())) {
                nfc = d.levels[size_t(ilvl)].nfc;
                bulletText = d.levels[size_t(ilvl)].text;
            }
            break;
        }
    }
    switch (nfc) {
    case 0:
        lf.setStyle(QTextListFormat::ListDecimal);
        break;
    case 1:
        lf.setStyle(QTextListFormat::ListUpperRoman);
        break;
    case 2:
        lf.setStyle(QTextListFormat::ListLowerRoman);
        break;
    case 3:
        lf.setStyle(QTextListFormat::ListUpperAlpha);
        break;
    case 4:
        lf.setStyle(QTextListFormat::ListLowerAlpha);
        break;
    default: {
        // Bullets: the level text holds its length first, then the bullet character.
        const QString t = bulletText.size() > 1 ? bulletText.mid(1) : bulletText;
        if (t.contains(QLatin1Char('o')))
            lf.setStyle(QTextListFormat::ListCircle);
        else if (t.contains(QChar(0x25AA)) || t.contains(QChar(0xA7)) || t.contains(QChar(0xF0A7)))
            lf.setStyle(QTextListFormat::ListSquare);
        else
            lf.setStyle(QTextListFormat::ListDisc);
        break;
    }
    }
    return lf;
}

void Reader::emitPara(Target& t, QTextCursor& cursor, bool& fresh, const Para& p) {
    const int listLevels = p.para.listKey != 0 ? p.para.ilvl + 1 : 0;
    QTextBlockFormat bf = blockFormat(p.para, listLevels);
    if (p.pageBreak) bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (p.section != 0) bf.setProperty(kSectionBreakProperty, p.section);
    if (&cursor == &t.cursor) enterOrLeaveTextFrame(t, p.para);
    if (!error_.isEmpty()) return;
    const QTextCharFormat mark = charFormat(p.markChr);
    if (fresh) {
        cursor.setBlockFormat(bf);
        // The first block of a table cell shares its mark with the cell, whose format holds the
        // cell's spans and shading: merge into it rather than replace it.
        cursor.mergeBlockCharFormat(mark);
    } else {
        cursor.insertBlock(bf, mark);
    }
    fresh = false;
    for (const Run& r : p.runs) {
        if (!error_.isEmpty()) return;
        if (!r.image.name().isEmpty())
            cursor.insertImage(r.image);
        else
            cursor.insertText(r.text, charFormat(r.chr));
    }
    if (p.para.listKey != 0) {
        const auto key = std::make_pair(p.para.listKey, p.para.ilvl);
        auto it = t.lists.find(key);
        if (it != t.lists.end() && it->second) {
            if (!within(budget_.listItem(it->second->count() + 1))) return;
            it->second->add(cursor.block());
        } else {
            t.lists[key] = cursor.createList(listFormat(p.para.listKey, p.para.ilvl));
        }
    }
}

void Reader::enterOrLeaveTextFrame(Target& t, const ParaState& para) {
    const std::array<int, 5> key{para.absw, para.absh, para.dxfrtext, para.posxRight, para.nowrap};
    const int placement = para.nowrap ? WpPlaceInline : para.posxRight ? WpPlaceRight : WpPlaceLeft;
    const bool full = t.textFrameParagraphs >= kParagraphsPerTextFrame &&
                      textFrameGoesOnBelow(std::abs(para.absh), placement);
    if (t.textFrame && (para.absw <= 0 || key != t.textFrameKey || full)) {
        t.cursor = t.textFrame->lastCursorPosition();
        t.cursor.movePosition(QTextCursor::NextBlock);
        t.fresh = true;
        t.textFrame = nullptr;
    }
    if (para.absw <= 0) return;
    if (!t.textFrame) {
        if (!within(budget_.frame())) return;
        t.textFrame =
            t.cursor.insertFrame(textFrameFormat(para.absw, std::abs(para.absh), placement, para.dxfrtext));
        t.textFrameKey = key;
        t.textFrameParagraphs = 0;
        t.fresh = true;
    }
    ++t.textFrameParagraphs;
}

void Reader::flushTable(Target& t) {
    if (t.rows.empty()) return;
    if (t.textFrame) enterOrLeaveTextFrame(t, ParaState{});
    std::vector<Row> rows = std::move(t.rows);
    t.rows.clear();
    QTextTable* table = insertTable(t, t.cursor, std::move(rows));
    if (!table) return;
    t.cursor = table->lastCursorPosition();
    t.cursor.movePosition(QTextCursor::NextBlock);
    t.fresh = true;
}

QTextTable* Reader::insertTable(Target& t, QTextCursor& at, std::vector<Row> rows) {
    int cols = 1;
    bool border = false;
    for (Row& r : rows) {
        if (r.def.cells.size() > size_t(kMaxColumns)) r.def.cells.resize(kMaxColumns);
        if (r.cells.size() > size_t(kMaxColumns)) r.cells.resize(kMaxColumns);
        // Definitions and cells may disagree in number: a cell without definition gets one.
        while (r.def.cells.size() < r.cells.size()) {
            CellDef d;
            d.right = (r.def.cells.empty() ? r.def.left : r.def.cells.back().right) + 1440;
            r.def.cells.push_back(d);
        }
        r.cells.resize(r.def.cells.size());
        cols = std::max(cols, int(r.def.cells.size()));
        for (const CellDef& d : r.def.cells)
            border = border || d.border;
    }
    const int nrows = int(rows.size());

    QTextTableFormat tf;
    tf.setCellSpacing(0);
    tf.setCellPadding(std::clamp(twipsToLayout(rows[0].def.gap), 0.0, 20.0));
    tf.setBorderCollapse(true);
    tf.setBorder(border ? 1 : 0);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderBrush(Qt::black);
    int headerRows = 0;
    while (headerRows < nrows && rows[size_t(headerRows)].def.header)
        ++headerRows;
    if (headerRows > 0 && headerRows < nrows) tf.setHeaderRowCount(headerRows);
    if (rows[0].def.align == 1) tf.setAlignment(Qt::AlignHCenter);
    if (rows[0].def.align == 2) tf.setAlignment(Qt::AlignRight);
    if (rows[0].def.left > 0) tf.setLeftMargin(twipsToLayout(clampTwips(rows[0].def.left)));
    QList<QTextLength> widths;
    int prev = rows[0].def.left;
    for (int c = 0; c < cols; ++c) {
        int w = 1440;
        if (c < int(rows[0].def.cells.size())) w = rows[0].def.cells[size_t(c)].right - prev;
        if (c < int(rows[0].def.cells.size())) prev = rows[0].def.cells[size_t(c)].right;
        widths.append(QTextLength(QTextLength::FixedLength, twipsToLayout(std::clamp(w, 15, kMaxTwips))));
    }
    tf.setColumnWidthConstraints(widths);

    // Rows of one cell after a row of many still get every column: the cells are counted as made.
    if (!within(budget_.cells(qint64(nrows) * cols))) return nullptr;
    QTextTable* table = at.insertTable(nrows, cols, tf);

    // Spans: a cell followed by merged cells to its right, and by merged cells below it.
    for (int r = 0; r < nrows; ++r) {
        const auto& defs = rows[size_t(r)].def.cells;
        for (int c = 0; c < int(defs.size()); ++c) {
            const CellDef& d = defs[size_t(c)];
            if (d.hMerge || d.vMerge) continue;
            int colSpan = 1;
            while (c + colSpan < int(defs.size()) && defs[size_t(c + colSpan)].hMerge &&
                   !defs[size_t(c + colSpan)].vMerge)
                ++colSpan;
            if (c + colSpan == int(defs.size()))
                colSpan = cols - c; // short rows: the last cell fills the row
            int rowSpan = 1;
            if (d.vFirst) {
                while (r + rowSpan < nrows) {
                    const auto& below = rows[size_t(r + rowSpan)].def.cells;
                    if (c < int(below.size()) && below[size_t(c)].vMerge)
                        ++rowSpan;
                    else
                        break;
                }
            }
            if (rowSpan > 1 || colSpan > 1) {
                // Merging over a cell that already belongs to another span is not possible; keep single.
                bool free = true;
                for (int rr = r; rr < r + rowSpan && free; ++rr)
                    for (int cc = c; cc < c + colSpan && free; ++cc) {
                        const QTextTableCell cell = table->cellAt(rr, cc);
                        free = cell.row() == rr && cell.column() == cc && cell.rowSpan() == 1 &&
                               cell.columnSpan() == 1;
                    }
                if (free) table->mergeCells(r, c, rowSpan, colSpan);
            }
        }
    }

    for (int r = 0; r < nrows; ++r) {
        const Row& row = rows[size_t(r)];
        for (int c = 0; c < int(row.def.cells.size()); ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c) continue;
            const CellDef& d = row.def.cells[size_t(c)];
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            bool changed = false;
            if (const QColor bg = color(d.bg); bg.isValid()) {
                cf.setBackground(bg);
                changed = true;
            }
            if (row.def.kept) {
                cf.setProperty(kRowKeptProperty, true);
                changed = true;
            }
            if (d.valign == 1) {
                cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
                changed = true;
            } else if (d.valign == 2) {
                cf.setVerticalAlignment(QTextCharFormat::AlignBottom);
                changed = true;
            }
            if (changed) cell.setFormat(cf);
            QTextCursor cc = cell.firstCursorPosition();
            bool fresh = true;
            for (const Para& p : row.cells[size_t(c)]) {
                if (p.nested) {
                    QTextTable* inner = insertTable(t, cc, std::move(*p.nested));
                    if (!inner) return table;
                    cc = inner->lastCursorPosition();
                    cc.movePosition(QTextCursor::NextBlock);
                    fresh = true;
                } else {
                    emitPara(t, cc, fresh, p);
                }
            }
        }
    }
    return table;
}

void Reader::controlSymbol(char c) {
    switch (c) {
    case '\\':
    case '{':
    case '}':
        textByte(static_cast<unsigned char>(c));
        return;
    case '*':
        ignorableNext_ = true;
        return;
    case '~':
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        text(QString(QChar(0x00A0)));
        return;
    case '-':
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        text(QString(QChar(0x00AD)));
        return;
    case '_':
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        text(QString(QChar(0x2011)));
        return;
    case '\n':
    case '\r':
        controlWord("par", false, 0);
        return;
    case '\t':
        controlWord("tab", false, 0);
        return;
    default:
        if (skipChars_ > 0) --skipChars_;
        return;
    }
}

// Destinations whose text is not document text: skipped whole, with or without \*.
bool isSkippedDestination(const QByteArray& w) {
    static const char* const names[] = {"info",
                                        "stylesheet",
                                        "filetbl",
                                        "revtbl",
                                        "annotation",
                                        "atnid",
                                        "atnauthor",
                                        "xe",
                                        "tc",
                                        "nonshppict",
                                        "bkmkend",
                                        "template",
                                        "docvar",
                                        "objdata",
                                        "objclass",
                                        "datafield",
                                        "themedata",
                                        "colorschememapping",
                                        "latentstyles",
                                        "datastore",
                                        "xmlnstbl",
                                        "rsidtbl",
                                        "generator",
                                        "listname",
                                        "levelnumbers",
                                        "shpinst",
                                        "fldtype",
                                        "mmathPr",
                                        "pgdsctbl",
                                        "userprops",
                                        "company",
                                        "operator",
                                        "title",
                                        "subject",
                                        "author",
                                        "keywords",
                                        "comment",
                                        "doccomm",
                                        "passwordhash",
                                        "formfield",
                                        "picprop",
                                        "blipuid",
                                        "wgrffmtfilter",
                                        "nonesttables",
                                        "ftnsep",
                                        "ftnsepc",
                                        "aftnsep",
                                        "aftnsepc",
                                        "private",
                                        "ud"};
    for (const char* n : names)
        if (w == n) return true;
    return false;
}

void Reader::controlWord(const QByteArray& name, bool hasParam, int param) {
    const bool ignorable = ignorableNext_;
    ignorableNext_ = false;
    leadByte_ = -1;
    const Word w{name, hasParam, param, hasParam ? param : 1};

    // Unicode characters and what their fallback skips come first: they are text.
    if (unicodeWord(w)) return;
    if (destinationWord(w)) return;
    if (name == "annotation" && st_.dest == Dest::Normal) ++parts_.notKept.comments;
    if (isSkippedDestination(name) || ignorable) {
        // Known destinations without document text, and every unknown one marked with \*.
        st_.dest = Dest::Skip;
        return;
    }
    if (!inDestination(w)) return;

    const auto& words = formattingWords();
    const auto handler = words.constFind(name);
    if (handler != words.cend()) (*handler)(*this, w);
    // Everything else is formatting this reader does not keep.
}

bool Reader::unicodeWord(const Word& w) {
    if (w.name == "u" && w.hasParam) {
        if (skipChars_ > 0) {
            --skipChars_;
            return true;
        }
        const char16_t ch = char16_t(w.param < 0 ? w.param + 65536 : w.param);
        text(QString(QChar(ch)));
        skipChars_ = st_.uc;
        return true;
    }
    if (skipChars_ > 0) {
        // A control word inside the fallback of \u counts as one of the skipped characters.
        --skipChars_;
        return true;
    }
    return false;
}

const QHash<QByteArray, Reader::DestinationHandler>& Reader::destinationWords() {
    static const QHash<QByteArray, DestinationHandler> table = [] {
        QHash<QByteArray, DestinationHandler> t;
        auto enter = [&t](Dest dest, std::initializer_list<const char*> names) {
            for (const char* n : names)
                t.insert(n, [dest](Reader& r, const Word&) {
                    r.st_.dest = dest;
                    return true;
                });
        };
        enter(Dest::FontTable, {"fonttbl"});
        enter(Dest::ColorTable, {"colortbl"});
        enter(Dest::ListTable, {"listtable"});
        enter(Dest::ListOverrideTable, {"listoverridetable"});
        enter(Dest::PnText, {"pntxtb", "pntxta"});
        // Containers whose contents are read as they come.
        for (const char* n : {"shppict", "shprslt", "shp", "object", "result", "upr"})
            t.insert(n, [](Reader&, const Word&) { return true; });
        t.insert("footnote", [](Reader& r, const Word&) {
            const bool taken = r.st_.dest == Dest::Normal && r.footnotes_.size() < 10000;
            r.st_.dest = taken ? Dest::Footnote : Dest::Skip;
            if (taken) r.footnotes_.emplace_back();
            return true;
        });
        t.insert("pict", [](Reader& r, const Word&) {
            r.st_.dest = r.st_.dest == Dest::Normal ? Dest::Pict : Dest::Skip;
            r.pictBytes_.clear();
            r.pictNibble_ = -1;
            r.pictKind_.clear();
            r.picw_ = r.pich_ = r.picwGoal_ = r.pichGoal_ = 0;
            r.picScaleX_ = r.picScaleY_ = 100;
            return true;
        });
        t.insert("leveltext", [](Reader& r, const Word&) {
            if (r.st_.dest != Dest::ListTable) return false;
            r.st_.dest = Dest::LevelText;
            r.levelText_.clear();
            return true;
        });
        t.insert("fldinst", [](Reader& r, const Word&) {
            r.st_.dest = r.fields_.empty() ? Dest::Skip : Dest::FieldInst;
            return true;
        });
        t.insert("fldrslt", [](Reader& r, const Word&) {
            if (!r.fields_.empty()) {
                r.st_.chr.link = r.fields_.back().link;
                r.st_.chr.field = r.fields_.back().kind;
                r.st_.chr.code = r.fields_.back().code;
            }
            return true;
        });
        t.insert("bkmkstart", [](Reader& r, const Word&) {
            r.st_.dest = r.st_.dest == Dest::Normal ? Dest::Bookmark : Dest::Skip;
            r.bookmarkName_.clear();
            return true;
        });
        t.insert("field", [](Reader& r, const Word&) {
            r.fields_.push_back(Field{int(r.stack_.size()), {}, -1});
            return true;
        });
        t.insert("pn", [](Reader& r, const Word&) {
            if (r.st_.dest != Dest::Normal) return false;
            r.st_.dest = Dest::Pn;
            r.pnKind_ = 0;
            return true;
        });
        for (const char* n :
             {"header", "headerr", "headerl", "headerf", "footer", "footerr", "footerl", "footerf"})
            t.insert(n, [](Reader& r, const Word& w) {
                r.headerOrFooter(w.name);
                return true;
            });
        t.insert("nesttableprops", [](Reader& r, const Word&) {
            if (r.st_.dest != Dest::Normal) return false;
            // The definition of a row of a table inside a cell; the enclosing row's comes back after.
            if (!r.st_.nestProps) r.outerRowDef_ = r.rowDef_;
            r.st_.nestProps = true;
            return true;
        });
        for (const char* n : {"listtext", "pntext"})
            t.insert(n, [](Reader& r, const Word&) {
                if (r.st_.dest != Dest::Normal) return false;
                r.st_.dest = Dest::ListFallback;
                r.listFallback_ = Run{};
                return true;
            });
        return t;
    }();
    return table;
}

bool Reader::destinationWord(const Word& w) {
    const auto& words = destinationWords();
    const auto handler = words.constFind(w.name);
    return handler != words.cend() && (*handler)(*this, w);
}

void Reader::headerOrFooter(const QByteArray& w) {
    if (st_.dest != Dest::Normal || st_.target != 0) {
        st_.dest = Dest::Skip;
        return;
    }
    const bool footer = w.startsWith("footer");
    const bool first = w.endsWith('f');
    const bool left = w.endsWith('l');
    // A header given after a section break is that section's own.
    const int kind =
        (footer ? (first ? HfFirstFooter : HfFooter) : (first ? HfFirstHeader : HfHeader)) + 16 * section_;
    // Pages of two kinds (\facingp): the left pages' (the even ones) and the right pages' (the odd
    // ones, as the first page is). Every page here has the right pages' own; the left pages' is
    // told, whichever of the two came first.
    if (const auto it = targets_.find(kind); it != targets_.end() && it->second.doc) {
        ++parts_.notKept.evenPageBands;
        if (left || !leftKept_.contains(kind)) {
            st_.dest = Dest::Skip;
            return;
        }
        targets_.erase(it);
        leftKept_.erase(kind);
    }
    if (left) leftKept_.insert(kind);
    ensureTarget(kind);
    st_.target = kind;
    st_.para = ParaState{};
    st_.chr = CharState{};
}

bool Reader::inDestination(const Word& w) {
    const QByteArray& n = w.name;
    switch (st_.dest) {
    case Dest::Footnote:
        if (n == "par" || n == "line" || n == "tab")
            text(n == "tab" ? QStringLiteral("\t") : QStringLiteral(" "));
        return false;
    case Dest::Skip:
    case Dest::Bookmark:
        return false;
    case Dest::FontTable:
        if (n == "f" && w.hasParam) {
            if (!fontIndex_.contains(w.param)) {
                fontIndex_.insert(w.param, int(fonts_.size()));
                fonts_.push_back(FontDef{});
            }
            fontTableCurrent_ = fontIndex_.value(w.param);
            fontName_.clear();
            fontNameDecoded_.clear();
        } else if (n == "fcharset" && fontTableCurrent_ >= 0) {
            fonts_[size_t(fontTableCurrent_)].charset = w.param;
        } else if (n == "cpg" && w.hasParam && fontTableCurrent_ >= 0) {
            fonts_[size_t(fontTableCurrent_)].codepage = std::clamp(w.param, 0, 65535);
        }
        return false;
    case Dest::ColorTable:
        if (n == "red") red_ = w.param;
        if (n == "green") green_ = w.param;
        if (n == "blue") blue_ = w.param;
        return false;
    case Dest::Pict:
        pictureWord(w);
        return false;
    case Dest::ListTable:
        if (n == "list") {
            listDefs_.push_back(ListDef{});
        } else if (n == "listlevel" && !listDefs_.empty()) {
            if (listDefs_.back().levels.size() < 9) listDefs_.back().levels.push_back(ListLevelDef{});
        } else if ((n == "levelnfc" || n == "levelnfcn") && !listDefs_.empty() &&
                   !listDefs_.back().levels.empty()) {
            listDefs_.back().levels.back().nfc = w.param;
        } else if (n == "listid" && !listDefs_.empty()) {
            listDefs_.back().id = w.param;
        }
        return false;
    case Dest::ListOverrideTable:
        if (n == "listid")
            overrideListId_ = w.param;
        else if (n == "ls")
            overrides_[w.param] = overrideListId_;
        return false;
    case Dest::Pn:
        if (n == "pnlvlblt")
            pnKind_ = 1;
        else if (n == "pnlvlbody" || n == "pndec")
            pnKind_ = pnKind_ == 1 ? 1 : 2;
        return false;
    case Dest::FieldInst:
    case Dest::LevelText:
    case Dest::PnText:
        if (n == "tab") text(QStringLiteral("\t"));
        return false;
    case Dest::ListFallback: {
        // Only the character formatting and characters of the number; nothing here may end a
        // paragraph or touch the table being read.
        static const char* const allowed[] = {"f",         "fs",     "b",          "i",      "ul",
                                              "ulnone",    "cf",     "plain",      "tab",    "bullet",
                                              "emdash",    "endash", "lquote",     "rquote", "ldblquote",
                                              "rdblquote", "super",  "nosupersub", "up",     "dn"};
        return std::any_of(std::begin(allowed), std::end(allowed), [&](const char* a) { return n == a; });
    }
    case Dest::Normal:
        break;
    }
    return true;
}

void Reader::pictureWord(const Word& w) {
    static const QHash<QByteArray, QByteArray> kinds = {
        {"pngblip", "png"},  {"jpegblip", "jpeg"}, {"wmetafile", "WMF"}, {"emfblip", "EMF"},
        {"macpict", "PICT"}, {"dibitmap", "dib"},  {"wbitmap", "DDB"},   {"pmmetafile", "PMM"}};
    const auto kind = kinds.constFind(w.name);
    if (kind != kinds.cend()) {
        pictKind_ = *kind;
        return;
    }
    const std::pair<const char*, int Reader::*> sizes[] = {
        {"picw", &Reader::picw_},           {"pich", &Reader::pich_},
        {"picwgoal", &Reader::picwGoal_},   {"pichgoal", &Reader::pichGoal_},
        {"picscalex", &Reader::picScaleX_}, {"picscaley", &Reader::picScaleY_}};
    for (const auto& [name, field] : sizes) {
        if (w.name == name) {
            this->*field = w.param;
            return;
        }
    }
}

const QHash<QByteArray, Reader::WordHandler>& Reader::formattingWords() {
    static const QHash<QByteArray, WordHandler> table = [] {
        QHash<QByteArray, WordHandler> t;
        auto add = [&t](std::initializer_list<const char*> names, const WordHandler& h) {
            for (const char* n : names)
                t.insert(n, h);
        };
        auto character = [](char16_t ch) {
            return [ch](Reader& r, const Word&) { r.text(QString(QChar(ch))); };
        };
        auto charFlag = [](bool CharState::*flag) {
            return [flag](Reader& r, const Word& w) { r.st_.chr.*flag = w.on != 0; };
        };
        auto paraFlag = [](bool ParaState::*flag) {
            return [flag](Reader& r, const Word& w) { r.st_.para.*flag = w.on != 0; };
        };
        auto underline = [](int style) {
            return [style](Reader& r, const Word& w) { r.st_.chr.underline = quint8(w.on ? style : 0); };
        };
        auto vpos = [](quint8 v) { return [v](Reader& r, const Word&) { r.st_.chr.vpos = v; }; };
        auto align = [](int a) { return [a](Reader& r, const Word&) { r.st_.para.align = a; }; };
        auto tabKind = [](int k) { return [k](Reader& r, const Word&) { r.st_.para.pendingTabKind = k; }; };
        auto rowAlign = [](int a) { return [a](Reader& r, const Word&) { r.rowDef_.align = a; }; };
        auto cellFlag = [](bool CellDef::*flag) {
            return [flag](Reader& r, const Word&) { r.cellDef_.*flag = true; };
        };
        auto cellAlign = [](int a) { return [a](Reader& r, const Word&) { r.cellDef_.valign = a; }; };
        // Page setup counts only in the body; a header's or footer's own words are ignored.
        auto page = [](int WpPageSetup::*field, int minimum) {
            return [field, minimum](Reader& r, const Word& w) {
                if (r.st_.target == 0 && w.hasParam && w.param >= minimum && w.param <= kMaxTwips) {
                    r.sectionPage().*field = w.param;
                    r.parts_.hasPageSetup = true;
                }
            };
        };
        auto pageBreak = [](Reader& r, const Word&) {
            Target& target = r.ensureTarget(r.st_.target);
            if (!target.cur.runs.empty()) r.endParagraph(false);
            target.cur.pageBreak = true;
        };

        // Special characters and breaks.
        add({"par"}, [](Reader& r, const Word&) { r.endParagraph(false); });
        // A new section starts on a new page unless its own properties say otherwise (\sbknone).
        add({"page"}, pageBreak);
        add({"sect"}, [pageBreak](Reader& r, const Word& w) {
            pageBreak(r, w);
            r.ensureTarget(r.st_.target).cur.section = WpSectionNewPage;
            if (r.st_.target != 0 || r.sectionPages_.size() >= size_t(kMaxSections)) return;
            // The next section's page is the one before it until its own words say otherwise; its
            // first-page header and columns are its own.
            WpPageSetup next = r.sectionPage();
            next.titlePage = false;
            next.landscape = false; // said again by a landscape section's own words
            next.columns = 1;
            next.pageStart = -1; // numbered on unless its own words say otherwise
            next.pageFormat = WpPageArabic;
            r.sectionPages_.push_back(next);
            r.numberingRestarts_.push_back(false);
            r.section_ = int(r.sectionPages_.size());
        });
        add({"sbknone", "sbkcol"}, [](Reader& r, const Word&) {
            Target& target = r.ensureTarget(r.st_.target);
            if (target.cur.runs.empty()) {
                target.cur.pageBreak = false;
                if (target.cur.section != 0) target.cur.section = WpSectionNewLine;
            }
        });
        add({"absw"}, [](Reader& r, const Word& w) { r.st_.para.absw = std::clamp(w.param, 0, kMaxTwips); });
        add({"absh"},
            [](Reader& r, const Word& w) { r.st_.para.absh = std::clamp(w.param, -kMaxTwips, kMaxTwips); });
        add({"dxfrtext"},
            [](Reader& r, const Word& w) { r.st_.para.dxfrtext = std::clamp(w.param, 0, 5670); });
        add({"posxr"}, [](Reader& r, const Word&) { r.st_.para.posxRight = true; });
        add({"nowrap"}, [](Reader& r, const Word&) { r.st_.para.nowrap = true; });
        add({"cell"}, [](Reader& r, const Word&) { r.endParagraph(true); });
        add({"nestcell"}, [](Reader& r, const Word&) { r.endParagraph(false, true); });
        add({"nestrow"}, [](Reader& r, const Word&) { r.endNestedRow(); });
        add({"row"}, [](Reader& r, const Word&) { r.endRow(); });
        add({"line"}, character(QChar::LineSeparator));
        add({"tab"}, character(u'\t'));
        add({"emdash"}, character(0x2014));
        add({"endash"}, character(0x2013));
        add({"bullet"}, character(0x2022));
        add({"lquote"}, character(0x2018));
        add({"rquote"}, character(0x2019));
        add({"ldblquote"}, character(0x201C));
        add({"rdblquote"}, character(0x201D));
        add({"emspace"}, character(0x2003));
        add({"enspace"}, character(0x2002));
        add({"qmspace"}, character(0x2005));
        add({"zwj"}, character(0x200D));
        add({"zwnj"}, character(0x200C));
        add({"uc"}, [](Reader& r, const Word& w) { r.st_.uc = std::clamp(w.param, 0, 10); });

        // Document and section formatting.
        add({"paperw", "pgwsxn"}, page(&WpPageSetup::width, 1440));
        add({"paperh", "pghsxn"}, page(&WpPageSetup::height, 1440));
        add({"margl", "marglsxn"}, page(&WpPageSetup::marginL, 0));
        add({"margr", "margrsxn"}, page(&WpPageSetup::marginR, 0));
        add({"margt", "margtsxn"}, page(&WpPageSetup::marginT, 0));
        add({"margb", "margbsxn"}, page(&WpPageSetup::marginB, 0));
        add({"headery"}, page(&WpPageSetup::headerY, 0));
        add({"footery"}, page(&WpPageSetup::footerY, 0));
        add({"landscape", "lndscpsxn"}, [](Reader& r, const Word&) {
            if (r.st_.target != 0) return;
            r.sectionPage().landscape = true;
            r.parts_.hasPageSetup = true;
        });
        add({"titlepg"}, [](Reader& r, const Word&) {
            if (r.st_.target == 0) r.sectionPage().titlePage = true;
        });
        add({"cols"}, [](Reader& r, const Word& w) {
            if (r.st_.target == 0 && w.hasParam) r.sectionPage().columns = std::clamp(w.param, 1, 16);
        });
        add({"colsx"}, [](Reader& r, const Word& w) {
            if (r.st_.target == 0 && w.hasParam) r.sectionPage().columnGap = std::clamp(w.param, 0, 15840);
        });
        // How a section numbers its pages.
        add({"pgnrestart", "pgncont"}, [](Reader& r, const Word& w) {
            if (r.st_.target == 0) r.numberingRestarts_[size_t(r.section_)] = w.name == "pgnrestart";
        });
        add({"pgnstarts"}, [](Reader& r, const Word& w) {
            if (r.st_.target == 0 && w.hasParam)
                r.sectionPage().pageStart = std::clamp(w.param, 0, kMaxPageStart);
        });
        add({"pgnstart"}, [](Reader& r, const Word& w) {
            if (w.hasParam) r.documentPageStart_ = std::clamp(w.param, 0, kMaxPageStart);
        });
        for (const auto& word :
             {std::pair{"pgndec", WpPageArabic}, std::pair{"pgnucrm", WpPageUpperRoman},
              std::pair{"pgnlcrm", WpPageLowerRoman}, std::pair{"pgnucltr", WpPageUpperLetter},
              std::pair{"pgnlcltr", WpPageLowerLetter}})
            add({word.first}, [format = word.second](Reader& r, const Word&) {
                if (r.st_.target == 0) r.sectionPage().pageFormat = format;
            });
        // The number of the page it is printed on, as headers and footers write it.
        add({"chpgn"}, [](Reader& r, const Word&) {
            const CharState outside = r.st_.chr;
            r.st_.chr.field = WpFieldPage;
            r.st_.chr.code = -1;
            r.text(QStringLiteral("1"));
            r.st_.chr = outside;
        });
        add({"deff"}, [](Reader& r, const Word& w) { r.deffNumber_ = w.param; });
        add({"ansicpg"}, [](Reader& r, const Word& w) {
            // The document's own code page; one that cannot be decoded here reads as Windows-1252.
            if (w.hasParam && w.param > 0 && w.param < 65536 &&
                (w.param == 1252 || QStringDecoder(codepageName(w.param).constData()).isValid()))
                r.ansiCodepage_ = w.param;
        });

        // Character formatting.
        add({"plain"}, [](Reader& r, const Word&) {
            CharState& c = r.st_.chr;
            const int link = c.link;
            const quint8 field = c.field;
            const int code = c.code;
            c = CharState{};
            c.link = link;
            c.field = field;
            c.code = code;
        });
        add({"f"}, [](Reader& r, const Word& w) { r.st_.chr.font = r.fontIndex_.value(w.param, -1); });
        add({"deleted"}, [](Reader& r, const Word& w) { r.st_.chr.deleted = w.on != 0; });
        add({"revised"}, [](Reader& r, const Word& w) { r.st_.chr.revised = w.on != 0; });
        // A footnote's mark: the number its note will have.
        add({"chftn"}, [](Reader& r, const Word&) { r.text(QString::number(r.footnotes_.size() + 1)); });
        add({"fs"}, [](Reader& r, const Word& w) {
            r.st_.chr.halfPoints = std::clamp(w.hasParam ? w.param : 24, 2, 3276);
        });
        add({"b"}, charFlag(&CharState::bold));
        add({"i"}, charFlag(&CharState::italic));
        add({"strike", "striked"}, charFlag(&CharState::strike));
        add({"v"}, charFlag(&CharState::hidden));
        add({"ul", "ulw", "uldb", "ulth"}, underline(QTextCharFormat::SingleUnderline));
        add({"uld", "ulthd"}, underline(QTextCharFormat::DotLine));
        add({"uldash", "ulthdash", "ulldash"}, underline(QTextCharFormat::DashUnderline));
        add({"uldashd", "ulthdashd"}, underline(QTextCharFormat::DashDotLine));
        add({"uldashdd", "ulthdashdd"}, underline(QTextCharFormat::DashDotDotLine));
        add({"ulwave", "ulhwave", "ululdbwave"}, underline(QTextCharFormat::WaveUnderline));
        add({"ulnone"}, [](Reader& r, const Word&) { r.st_.chr.underline = 0; });
        add({"super"}, vpos(1));
        add({"sub"}, vpos(2));
        add({"nosupersub"}, vpos(0));
        add({"up"}, [](Reader& r, const Word& w) { r.st_.chr.vpos = w.on > 0 ? 1 : 0; });
        add({"dn"}, [](Reader& r, const Word& w) { r.st_.chr.vpos = w.on > 0 ? 2 : 0; });
        add({"caps"}, [](Reader& r, const Word& w) { r.st_.chr.caps = w.on ? 1 : 0; });
        add({"scaps"}, [](Reader& r, const Word& w) { r.st_.chr.caps = w.on ? 2 : 0; });
        add({"cf"}, [](Reader& r, const Word& w) { r.st_.chr.fg = std::max(0, w.param); });
        add({"highlight", "chcbpat", "cb"},
            [](Reader& r, const Word& w) { r.st_.chr.bg = std::max(0, w.param); });

        // Paragraph formatting.
        add({"pard"}, [](Reader& r, const Word&) { r.st_.para = ParaState{}; });
        add({"ql"}, align(0));
        add({"qr"}, align(1));
        add({"qc"}, align(2));
        add({"qj", "qd"}, align(3));
        add({"li", "lin"}, [](Reader& r, const Word& w) { r.st_.para.li = clampTwips(w.param); });
        add({"ri", "rin"}, [](Reader& r, const Word& w) { r.st_.para.ri = clampTwips(w.param); });
        add({"fi"}, [](Reader& r, const Word& w) { r.st_.para.fi = clampTwips(w.param); });
        add({"sb"}, [](Reader& r, const Word& w) { r.st_.para.sb = std::clamp(w.param, 0, kMaxTwips); });
        add({"sa"}, [](Reader& r, const Word& w) { r.st_.para.sa = std::clamp(w.param, 0, kMaxTwips); });
        add({"sl"}, [](Reader& r, const Word& w) { r.st_.para.sl = clampTwips(w.param); });
        add({"slmult"}, paraFlag(&ParaState::slmult));
        add({"keep"}, paraFlag(&ParaState::keep));
        add({"keepn"}, paraFlag(&ParaState::keepNext));
        add({"pagebb"}, paraFlag(&ParaState::pageBefore));
        add({"intbl"}, [](Reader& r, const Word&) {
            r.st_.para.inTable = true;
            if (r.st_.para.itap == 0) r.st_.para.itap = 1;
        });
        add({"itap"}, [](Reader& r, const Word& w) {
            r.st_.para.inTable = w.param > 0;
            r.st_.para.itap = std::clamp(w.param, 0, kMaxNesting);
        });
        add({"cbpat"}, [](Reader& r, const Word& w) { r.st_.para.shading = std::max(0, w.param); });
        // Paragraph frames: a side word starts the description of that side's line.
        auto side = [](int bits) {
            return [bits](Reader& r, const Word&) {
                r.st_.para.frame |= bits;
                r.st_.para.frameSide = bits;
            };
        };
        add({"brdrt"}, side(WpFrameTop));
        add({"brdrb"}, side(WpFrameBottom));
        add({"brdrl"}, side(WpFrameLeft));
        add({"brdrr"}, side(WpFrameRight));
        add({"box"}, side(WpFrameTop | WpFrameBottom | WpFrameLeft | WpFrameRight));
        add({"brdrnone", "brdrnil"},
            [](Reader& r, const Word&) { r.st_.para.frame &= ~r.st_.para.frameSide; });
        add({"brdrdb"}, [](Reader& r, const Word&) {
            if (r.st_.para.frameSide) r.st_.para.frameDouble = true;
        });
        add({"brdrw"}, [](Reader& r, const Word& w) {
            if (r.st_.para.frameSide) r.st_.para.frameWidth = std::clamp(w.param, 0, 32767);
        });
        add({"brsp"}, [](Reader& r, const Word& w) {
            if (r.st_.para.frameSide) r.st_.para.frameGap = std::clamp(w.param, 0, 32767);
        });
        add({"ls"}, [](Reader& r, const Word& w) { r.st_.para.listKey = std::max(0, w.param); });
        add({"ilvl"}, [](Reader& r, const Word& w) { r.st_.para.ilvl = std::clamp(w.param, 0, 8); });
        add({"tqr"}, tabKind(2));
        add({"tqc"}, tabKind(1));
        add({"tqdec"}, tabKind(3));
        add({"tx", "tb"}, [](Reader& r, const Word& w) {
            ParaState& p = r.st_.para;
            if (int(p.tabs.size()) < kMaxTabs && w.param >= 0) {
                p.tabs.push_back(
                    TabStop{std::min(w.param, kMaxTwips), w.name == "tb" ? 0 : p.pendingTabKind});
                std::sort(p.tabs.begin(), p.tabs.end(),
                          [](const TabStop& a, const TabStop& b) { return a.pos < b.pos; });
            }
            p.pendingTabKind = 0;
        });

        // Table rows and cells.
        add({"trowd"}, [](Reader& r, const Word&) {
            r.rowDef_ = RowDef{};
            r.cellDef_ = CellDef{};
        });
        add({"trgaph"}, [](Reader& r, const Word& w) { r.rowDef_.gap = std::clamp(w.param, 0, 1440); });
        add({"trleft"}, [](Reader& r, const Word& w) { r.rowDef_.left = clampTwips(w.param); });
        add({"trql"}, rowAlign(0));
        add({"trqc"}, rowAlign(1));
        add({"trqr"}, rowAlign(2));
        add({"trhdr"}, [](Reader& r, const Word&) { r.rowDef_.header = true; });
        add({"trkeep"}, [](Reader& r, const Word&) { r.rowDef_.kept = true; });
        add({"clmgf"}, cellFlag(&CellDef::hFirst));
        add({"clmrg"}, cellFlag(&CellDef::hMerge));
        add({"clvmgf"}, cellFlag(&CellDef::vFirst));
        add({"clvmrg"}, cellFlag(&CellDef::vMerge));
        add({"clbrdrt", "clbrdrb", "clbrdrl", "clbrdrr", "trbrdrt", "trbrdrl", "trbrdrb", "trbrdrr"},
            [](Reader& r, const Word&) {
                r.cellDef_.border = true;
                r.st_.para.frameSide = 0; // the border words that follow describe the cell
            });
        add({"clcbpat"}, [](Reader& r, const Word& w) { r.cellDef_.bg = std::max(0, w.param); });
        add({"clvertalt"}, cellAlign(0));
        add({"clvertalc"}, cellAlign(1));
        add({"clvertalb"}, cellAlign(2));
        add({"cellx"}, [](Reader& r, const Word& w) {
            if (r.rowDef_.cells.size() < size_t(kMaxColumns)) {
                r.cellDef_.right = clampTwips(w.param);
                r.rowDef_.cells.push_back(r.cellDef_);
            }
            r.cellDef_ = CellDef{};
        });
        return t;
    }();
    return table;
}

RtfReadResult Reader::run() {
    RtfReadResult result;
    const char* d = data_.constData();
    const qsizetype n = data_.size();

    // The document must begin with "{\rtf" (blanks before it are tolerated).
    while (pos_ < n && (d[pos_] == ' ' || d[pos_] == '\r' || d[pos_] == '\n' || d[pos_] == '\t'))
        ++pos_;
    if (n - pos_ < 5 || std::memcmp(d + pos_, "{\\rtf", 5) != 0) {
        result.error = kErrNotRtf;
        return result;
    }
    // Lists cost the square of their items while they are read: they are counted first.
    if (!budget_.rtfLists(data_)) {
        result.error = budget_.error();
        return result;
    }
    ensureTarget(0);

    bool opened = false;
    QString pendingText;
    while (pos_ < n && !rootClosed_ && error_.isEmpty()) {
        const char ch = d[pos_];
        if (ch == '{') {
            ++pos_;
            if (!opened) {
                opened = true; // the document's own group
                continue;
            }
            if (!pushGroup()) break;
            // Asked at every group: an open stopped by the user stops reading here.
            openAdvanced(pos_, n);
            if (!openGoesOn()) {
                error_ = QStringLiteral("Se canceló la apertura del documento.");
                break;
            }
            continue;
        }
        if (ch == '}') {
            ++pos_;
            if (!popGroup()) break;
            continue;
        }
        if (ch == '\\') {
            ++pos_;
            if (pos_ >= n) break;
            const char c2 = d[pos_];
            if (isAlpha(c2)) {
                const qsizetype start = pos_;
                while (pos_ < n && isAlpha(d[pos_]) && pos_ - start < 32)
                    ++pos_;
                const QByteArray word(d + start, pos_ - start);
                bool hasParam = false;
                long long param = 0;
                bool neg = false;
                if (pos_ < n && d[pos_] == '-' && pos_ + 1 < n && isDigit(d[pos_ + 1])) {
                    neg = true;
                    ++pos_;
                }
                int digits = 0;
                while (pos_ < n && isDigit(d[pos_])) {
                    if (digits < 10) param = param * 10 + (d[pos_] - '0');
                    ++digits;
                    ++pos_;
                    hasParam = true;
                }
                if (pos_ < n && d[pos_] == ' ') ++pos_; // the delimiter belongs to the word
                param = std::clamp(neg ? -param : param, -2147483647LL, 2147483647LL);
                if (word == "bin") {
                    // Raw bytes follow; they belong to a picture or are passed over.
                    ignorableNext_ = false;
                    if (hasParam && param > 0 && !readBin(int(param))) break;
                    continue;
                }
                controlWord(word, hasParam, int(param));
                continue;
            }
            ++pos_;
            if (c2 == '\'') {
                // \'hh: one byte of the code page. Only hex digits are taken, so a damaged escape
                // cannot swallow the brace after it.
                const int hi = pos_ < n ? hexValue(d[pos_]) : -1;
                if (hi < 0) continue;
                ++pos_;
                const int lo = pos_ < n ? hexValue(d[pos_]) : -1;
                if (lo < 0) continue;
                ++pos_;
                const auto byte = static_cast<unsigned char>((hi << 4) | lo);
                if (st_.dest == Dest::FontTable) {
                    if (skipChars_ > 0)
                        --skipChars_;
                    else
                        fontName_.append(char(byte));
                    continue;
                }
                if (st_.dest == Dest::Pict) continue;
                if (skipChars_ > 0) {
                    --skipChars_;
                    continue;
                }
                if (st_.dest == Dest::ColorTable || st_.dest == Dest::Skip) continue;
                QString s;
                appendByte(s, byte);
                if (!s.isEmpty()) text(s);
                continue;
            }
            controlSymbol(c2);
            continue;
        }
        if (ch == '\r' || ch == '\n') {
            ++pos_;
            continue;
        }
        if (st_.dest == Dest::Skip) {
            ++pos_;
            continue;
        }
        if (st_.dest == Dest::Normal && skipChars_ == 0 && static_cast<unsigned char>(ch) >= 0x20) {
            // A run of plain text in one go.
            const qsizetype start = pos_;
            while (pos_ < n) {
                const char c = d[pos_];
                if (c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n' ||
                    static_cast<unsigned char>(c) < 0x20)
                    break;
                ++pos_;
            }
            QString s;
            s.reserve(pos_ - start + 1);
            for (qsizetype i = start; i < pos_; ++i)
                appendByte(s, static_cast<unsigned char>(d[i]));
            text(s);
            continue;
        }
        ++pos_;
        if (ch == '\t') {
            if (st_.dest == Dest::Normal && skipChars_ == 0) text(QStringLiteral("\t"));
            continue;
        }
        if (static_cast<unsigned char>(ch) < 0x20) continue; // other control bytes carry nothing
        textByte(static_cast<unsigned char>(ch));
    }

    if (!error_.isEmpty()) {
        result.error = error_;
        return result;
    }
    if (!rootClosed_) {
        result.error = kErrTruncated;
        return result;
    }

    // The notes' text after the body, each under its number: the editor has no notes of its own.
    if (!footnotes_.empty() && error_.isEmpty()) {
        st_ = State{};
        if (!ensureTarget(0).cur.runs.empty()) endParagraph(false);
        endParagraph(false);
        for (size_t i = 0; i < footnotes_.size(); ++i) {
            st_.chr.vpos = 1;
            text(QString::number(i + 1));
            st_.chr.vpos = 0;
            text(QLatin1Char(' ') + footnotes_[i].trimmed());
            endParagraph(false);
        }
        parts_.notKept.footnotes = int(footnotes_.size());
    }
    // Text after the last paragraph mark is a paragraph too.
    for (auto& [kind, t] : targets_) {
        if (!t.doc) continue;
        if (!t.cur.runs.empty()) {
            st_.target = kind;
            endParagraph(false);
        }
        finishTarget(t);
    }
    if (!error_.isEmpty()) {
        result.error = error_;
        return result;
    }
    for (auto& [kind, t] : targets_)
        if (t.doc) {
            t.editing.endEditBlock();
            t.doc->setUndoRedoEnabled(true);
        }
    // Refused before it is ever laid out when that would take too long.
    for (auto& [kind, t] : targets_)
        if (t.doc && !budget_.layout(t.doc)) {
            result.error = budget_.error();
            return result;
        }

    std::vector<WpPageSetup*> pages{&parts_.page};
    for (WpPageSetup& later : sectionPages_)
        pages.push_back(&later);
    // A later section numbers on from the one before unless it restarts; the first starts at its
    // own first number, or the document's.
    if (parts_.page.pageStart < 0) parts_.page.pageStart = documentPageStart_;
    for (size_t i = 1; i < pages.size(); ++i)
        if (!numberingRestarts_[i])
            pages[i]->pageStart = -1;
        else if (pages[i]->pageStart < 0)
            pages[i]->pageStart = 1;
    for (WpPageSetup* page : pages) {
        WpPageSetup& pg = *page;
        if (pg.landscape && pg.width < pg.height) std::swap(pg.width, pg.height);
        if (!pg.landscape && pg.width > pg.height) pg.landscape = true;
        // Margins that leave no room for text are not kept.
        if (pg.marginL + pg.marginR > pg.width - 720)
            pg.marginL = pg.marginR = 1440 * std::min(1, pg.width / 5000);
        if (pg.marginT + pg.marginB > pg.height - 720)
            pg.marginT = pg.marginB = 1440 * std::min(1, pg.height / 5000);
        // The space between columns means something only where there are columns.
        if (pg.columns == 1) pg.columnGap = WpPageSetup().columnGap;
    }
    markSections();

    result.ok = true;
    result.parts = std::move(parts_);
    return result;
}

} // namespace

void Reader::markSections() {
    if (sectionPages_.empty() || !parts_.body) return;
    // The paragraphs that start sections, in order: one for each section break of the body.
    QTextDocument* body = parts_.body.get();
    QTextCursor c(body);
    size_t next = 0;
    for (QTextBlock b = body->begin(); b.isValid() && next < sectionPages_.size(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        if (f.intProperty(kSectionBreakProperty) == 0 || b.position() == 0) continue;
        f.setProperty(kSectionPageProperty, sectionPageValue(sectionPages_[next]));
        const int number = int(next) + 1;
        if (parts_.sectionBands.count(number)) f.setProperty(kSectionBandsProperty, number);
        c.setPosition(b.position());
        c.setBlockFormat(f);
        ++next;
    }
}

bool looksLikeRtf(const QByteArray& data) {
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\r' || data[i] == '\n' || data[i] == '\t'))
        ++i;
    return data.mid(i, 5) == "{\\rtf";
}

RtfReadResult readRtf(const QByteArray& data) {
    Reader reader(data);
    return reader.run();
}

} // namespace wordproc
