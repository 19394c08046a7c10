#include "wordproc/RtfReader.h"

#include "wordproc/Cp1252.h"
#include "wordproc/WpImages.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace wordproc {

namespace {

// Limits that keep hostile input from exhausting the machine; real documents stay far below them.
constexpr int kMaxDepth = 400;
constexpr int kMaxColumns = 63;
constexpr int kMaxTwips = 31680; // 22 inches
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
    quint8 field = 0;     // page-number field result: WpFieldPage or WpFieldPageCount
    bool operator==(const CharState&) const = default;
};

size_t qHash(const CharState& s, size_t seed = 0) {
    return qHashMulti(seed, s.font, s.halfPoints, s.bold, s.italic, s.strike, s.underline, s.vpos, s.caps,
                      s.fg, s.bg, s.link, s.field);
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
    bool pageBefore = false;
    bool inTable = false;
    int itap = 0; // table depth of the paragraph (\itap): 1 a table, 2 a table in its cell ...
    int shading = 0;
    int listKey = 0; // > 0: \ls number; < 0: old-style paragraph numbering kind
    int ilvl = 0;
    int pendingTabKind = 0;
    std::vector<TabStop> tabs;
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
};

struct Target {
    QTextDocument* doc = nullptr;
    QTextCursor cursor;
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
};

class Reader {
public:
    explicit Reader(const QByteArray& data) : data_(data) {}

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
    std::vector<Field> fields_;

    // Picture being read
    QByteArray pictBytes_;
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
    Target targets_[9]; // index 0 body, 1/2/4/8 header and footer kinds
    QHash<CharState, QTextCharFormat> formatCache_;

    QString error_;

    bool fail(const QString& msg) {
        if (error_.isEmpty()) error_ = msg;
        return false;
    }

    Target& target() { return targets_[st_.target]; }
    Target& ensureTarget(int kind);

    bool pushGroup();
    bool popGroup();
    void controlWord(const QByteArray& word, bool hasParam, int param);
    void controlSymbol(char c);
    void text(const QString& s);
    void textByte(unsigned char b);
    bool readBin(int n);

    void endParagraph(bool cellEnd, bool nestedCellEnd = false);
    void endRow();
    void flushTable(Target& t);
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
        auto& slot = kind == 0 ? parts_.body : parts_.slot(kind);
        slot = newWpDocument();
        slot->setUndoRedoEnabled(false);
        t.doc = slot.get();
        t.cursor = QTextCursor(t.doc);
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
    case Dest::ListFallback:
        if (listFallback_.text.size() < 64) listFallback_.text += s;
        listFallback_.chr = st_.chr;
        return;
    case Dest::Normal:
        break;
    default:
        return;
    }
    if (st_.chr.hidden) return;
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

void Reader::finishPict() {
    if ((pictKind_ == "png" || pictKind_ == "jpeg") && !pictBytes_.isEmpty() && st_.dest == Dest::Normal) {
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
    const QString inst = instText.trimmed();
    if (fields_.empty()) return;
    const QString name = inst.section(QLatin1Char(' '), 0, 0).toUpper();
    if (name == QLatin1String("PAGE")) fields_.back().kind = WpFieldPage;
    if (name == QLatin1String("NUMPAGES")) fields_.back().kind = WpFieldPageCount;
    if (name != QLatin1String("HYPERLINK")) return;
    QString target;
    const int q1 = inst.indexOf(QLatin1Char('"'));
    const int q2 = q1 >= 0 ? inst.indexOf(QLatin1Char('"'), q1 + 1) : -1;
    if (q1 >= 0 && q2 > q1) {
        target = inst.mid(q1 + 1, q2 - q1 - 1);
    } else {
        target = inst.mid(9).trimmed().section(QLatin1Char(' '), 0, 0);
    }
    if (inst.contains(QLatin1String("\\l"))) target.prepend(QLatin1Char('#'));
    if (target.isEmpty()) return;
    links_.push_back(target);
    fields_.back().link = int(links_.size()) - 1;
}

void Reader::endParagraph(bool cellEnd, bool nestedCellEnd) {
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
    if (s.link >= 0 && s.link < int(links_.size())) {
        f.setAnchor(true);
        f.setAnchorHref(links_[size_t(s.link)]);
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
    if (p.keep) b.setNonBreakableLines(true);
    if (p.pageBefore) b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (const QColor c = color(p.shading); c.isValid()) b.setBackground(c);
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
        if (!r.image.name().isEmpty())
            cursor.insertImage(r.image);
        else
            cursor.insertText(r.text, charFormat(r.chr));
    }
    if (p.para.listKey != 0) {
        const auto key = std::make_pair(p.para.listKey, p.para.ilvl);
        auto it = t.lists.find(key);
        if (it != t.lists.end() && it->second) {
            it->second->add(cursor.block());
        } else {
            t.lists[key] = cursor.createList(listFormat(p.para.listKey, p.para.ilvl));
        }
    }
}

void Reader::flushTable(Target& t) {
    if (t.rows.empty()) return;
    std::vector<Row> rows = std::move(t.rows);
    t.rows.clear();
    QTextTable* table = insertTable(t, t.cursor, std::move(rows));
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
                                        "footnote",
                                        "annotation",
                                        "atnid",
                                        "atnauthor",
                                        "xe",
                                        "tc",
                                        "nonshppict",
                                        "bkmkstart",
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

void Reader::controlWord(const QByteArray& w, bool hasParam, int param) {
    const bool ignorable = ignorableNext_;
    ignorableNext_ = false;
    leadByte_ = -1;

    // Unicode characters and what their fallback skips come first: they are text.
    if (w == "u" && hasParam) {
        if (skipChars_ > 0) {
            --skipChars_;
            return;
        }
        const char16_t ch = char16_t(param < 0 ? param + 65536 : param);
        text(QString(QChar(ch)));
        skipChars_ = st_.uc;
        return;
    }
    if (skipChars_ > 0) {
        // A control word inside the fallback of \u counts as one of the skipped characters.
        --skipChars_;
        return;
    }

    // Destinations.
    if (w == "fonttbl") {
        st_.dest = Dest::FontTable;
        return;
    }
    if (w == "colortbl") {
        st_.dest = Dest::ColorTable;
        return;
    }
    if (w == "pict") {
        st_.dest = st_.dest == Dest::Normal ? Dest::Pict : Dest::Skip;
        pictBytes_.clear();
        pictNibble_ = -1;
        pictKind_.clear();
        picw_ = pich_ = picwGoal_ = pichGoal_ = 0;
        picScaleX_ = picScaleY_ = 100;
        return;
    }
    if (w == "listtable") {
        st_.dest = Dest::ListTable;
        return;
    }
    if (w == "listoverridetable") {
        st_.dest = Dest::ListOverrideTable;
        return;
    }
    if (w == "leveltext" && st_.dest == Dest::ListTable) {
        st_.dest = Dest::LevelText;
        levelText_.clear();
        return;
    }
    if (w == "fldinst") {
        st_.dest = fields_.empty() ? Dest::Skip : Dest::FieldInst;
        return;
    }
    if (w == "fldrslt") {
        if (!fields_.empty()) {
            st_.chr.link = fields_.back().link;
            st_.chr.field = fields_.back().kind;
        }
        return;
    }
    if (w == "field") {
        fields_.push_back(Field{int(stack_.size()), {}, -1});
        return;
    }
    if (w == "pn" && st_.dest == Dest::Normal) {
        st_.dest = Dest::Pn;
        pnKind_ = 0;
        return;
    }
    if (w == "pntxtb" || w == "pntxta") {
        st_.dest = Dest::PnText;
        return;
    }
    if (w == "shppict" || w == "shprslt" || w == "shp" || w == "object" || w == "result" || w == "upr") {
        return; // containers whose contents are read as they come
    }
    if (w == "header" || w == "headerr" || w == "headerl" || w == "headerf" || w == "footer" ||
        w == "footerr" || w == "footerl" || w == "footerf") {
        if (st_.dest != Dest::Normal || st_.target != 0) {
            st_.dest = Dest::Skip;
            return;
        }
        const bool footer = w.startsWith("footer");
        const bool first = w.endsWith('f');
        const int kind = footer ? (first ? HfFirstFooter : HfFooter) : (first ? HfFirstHeader : HfHeader);
        if (w.endsWith('l') && targets_[kind].doc) { // left-page variant after the right one: one is kept
            st_.dest = Dest::Skip;
            return;
        }
        if (targets_[kind].doc) { // a later section's header: the first section's is kept
            st_.dest = Dest::Skip;
            return;
        }
        ensureTarget(kind);
        st_.target = kind;
        st_.para = ParaState{};
        st_.chr = CharState{};
        return;
    }
    if (w == "nesttableprops" && st_.dest == Dest::Normal) {
        // The definition of a row of a table inside a cell; the enclosing row's comes back after.
        if (!st_.nestProps) outerRowDef_ = rowDef_;
        st_.nestProps = true;
        return;
    }
    if ((w == "listtext" || w == "pntext") && st_.dest == Dest::Normal) {
        st_.dest = Dest::ListFallback;
        listFallback_ = Run{};
        return;
    }
    if (isSkippedDestination(w) || ignorable) {
        // Known destinations without document text, and every unknown one marked with \*.
        st_.dest = Dest::Skip;
        return;
    }

    switch (st_.dest) {
    case Dest::Skip:
        return;
    case Dest::FontTable:
        if (w == "f" && hasParam) {
            if (!fontIndex_.contains(param)) {
                fontIndex_.insert(param, int(fonts_.size()));
                fonts_.push_back(FontDef{});
            }
            fontTableCurrent_ = fontIndex_.value(param);
            fontName_.clear();
            fontNameDecoded_.clear();
        } else if (w == "fcharset" && fontTableCurrent_ >= 0) {
            fonts_[size_t(fontTableCurrent_)].charset = param;
        } else if (w == "cpg" && hasParam && fontTableCurrent_ >= 0) {
            fonts_[size_t(fontTableCurrent_)].codepage = std::clamp(param, 0, 65535);
        }
        return;
    case Dest::ColorTable:
        if (w == "red") red_ = param;
        if (w == "green") green_ = param;
        if (w == "blue") blue_ = param;
        return;
    case Dest::Pict:
        if (w == "pngblip")
            pictKind_ = "png";
        else if (w == "jpegblip")
            pictKind_ = "jpeg";
        else if (w == "wmetafile" || w == "emfblip" || w == "macpict" || w == "dibitmap" || w == "wbitmap" ||
                 w == "pmmetafile")
            pictKind_ = "other";
        else if (w == "picw")
            picw_ = param;
        else if (w == "pich")
            pich_ = param;
        else if (w == "picwgoal")
            picwGoal_ = param;
        else if (w == "pichgoal")
            pichGoal_ = param;
        else if (w == "picscalex")
            picScaleX_ = param;
        else if (w == "picscaley")
            picScaleY_ = param;
        return;
    case Dest::ListTable:
        if (w == "list") {
            listDefs_.push_back(ListDef{});
        } else if (w == "listlevel" && !listDefs_.empty()) {
            if (listDefs_.back().levels.size() < 9) listDefs_.back().levels.push_back(ListLevelDef{});
        } else if ((w == "levelnfc" || w == "levelnfcn") && !listDefs_.empty() &&
                   !listDefs_.back().levels.empty()) {
            listDefs_.back().levels.back().nfc = param;
        } else if (w == "listid" && !listDefs_.empty()) {
            listDefs_.back().id = param;
        }
        return;
    case Dest::ListOverrideTable:
        if (w == "listid")
            overrideListId_ = param;
        else if (w == "ls")
            overrides_[param] = overrideListId_;
        return;
    case Dest::Pn:
        if (w == "pnlvlblt")
            pnKind_ = 1;
        else if (w == "pnlvlbody" || w == "pndec")
            pnKind_ = pnKind_ == 1 ? 1 : 2;
        return;
    case Dest::FieldInst:
    case Dest::LevelText:
    case Dest::PnText:
        if (w == "tab") text(QStringLiteral("\t"));
        return;
    case Dest::ListFallback: {
        // Only the character formatting and characters of the number; nothing here may end a
        // paragraph or touch the table being read.
        static const char* const allowed[] = {"f",         "fs",     "b",          "i",      "ul",
                                              "ulnone",    "cf",     "plain",      "tab",    "bullet",
                                              "emdash",    "endash", "lquote",     "rquote", "ldblquote",
                                              "rdblquote", "super",  "nosupersub", "up",     "dn"};
        if (std::none_of(std::begin(allowed), std::end(allowed), [&](const char* a) { return w == a; }))
            return;
        break;
    }
    case Dest::Normal:
        break;
    }

    CharState& c = st_.chr;
    ParaState& p = st_.para;
    const int on = hasParam ? param : 1;

    // Special characters and breaks.
    if (w == "par") {
        endParagraph(false);
        return;
    }
    if (w == "sect") {
        // A new section starts on a new page unless its own properties say otherwise (\sbknone).
        Target& t = ensureTarget(st_.target);
        if (!t.cur.runs.empty()) endParagraph(false);
        t.cur.pageBreak = true;
        return;
    }
    if (w == "sbknone" || w == "sbkcol") {
        Target& t = ensureTarget(st_.target);
        if (t.cur.runs.empty()) t.cur.pageBreak = false;
        return;
    }
    if (w == "cell") {
        endParagraph(true);
        return;
    }
    if (w == "nestcell") {
        endParagraph(false, true);
        return;
    }
    if (w == "nestrow") {
        endNestedRow();
        return;
    }
    if (w == "row") {
        endRow();
        return;
    }
    if (w == "page") {
        Target& t = ensureTarget(st_.target);
        if (!t.cur.runs.empty()) endParagraph(false);
        t.cur.pageBreak = true;
        return;
    }
    if (w == "line") return text(QString(QChar::LineSeparator));
    if (w == "tab") return text(QStringLiteral("\t"));
    if (w == "emdash") return text(QString(QChar(0x2014)));
    if (w == "endash") return text(QString(QChar(0x2013)));
    if (w == "bullet") return text(QString(QChar(0x2022)));
    if (w == "lquote") return text(QString(QChar(0x2018)));
    if (w == "rquote") return text(QString(QChar(0x2019)));
    if (w == "ldblquote") return text(QString(QChar(0x201C)));
    if (w == "rdblquote") return text(QString(QChar(0x201D)));
    if (w == "emspace") return text(QString(QChar(0x2003)));
    if (w == "enspace") return text(QString(QChar(0x2002)));
    if (w == "qmspace") return text(QString(QChar(0x2005)));
    if (w == "zwj") return text(QString(QChar(0x200D)));
    if (w == "zwnj") return text(QString(QChar(0x200C)));
    if (w == "uc") {
        st_.uc = std::clamp(param, 0, 10);
        return;
    }

    // Document and section formatting.
    if (st_.target == 0) {
        WpPageSetup& pg = parts_.page;
        auto setPage = [&](int& field, int minimum) {
            if (hasParam && param >= minimum && param <= kMaxTwips) {
                field = param;
                parts_.hasPageSetup = true;
            }
        };
        if (w == "paperw" || w == "pgwsxn") return setPage(pg.width, 1440);
        if (w == "paperh" || w == "pghsxn") return setPage(pg.height, 1440);
        if (w == "margl" || w == "marglsxn") return setPage(pg.marginL, 0);
        if (w == "margr" || w == "margrsxn") return setPage(pg.marginR, 0);
        if (w == "margt" || w == "margtsxn") return setPage(pg.marginT, 0);
        if (w == "margb" || w == "margbsxn") return setPage(pg.marginB, 0);
        if (w == "headery") return setPage(pg.headerY, 0);
        if (w == "footery") return setPage(pg.footerY, 0);
        if (w == "landscape" || w == "lndscpsxn") {
            pg.landscape = true;
            parts_.hasPageSetup = true;
            return;
        }
        if (w == "titlepg") {
            pg.titlePage = true;
            return;
        }
    }
    if (w == "deff") {
        deffNumber_ = param;
        return;
    }
    if (w == "ansicpg") {
        // The document's own code page; one that cannot be decoded here reads as Windows-1252.
        if (hasParam && param > 0 && param < 65536 &&
            (param == 1252 || QStringDecoder(codepageName(param).constData()).isValid()))
            ansiCodepage_ = param;
        return;
    }

    // Character formatting.
    if (w == "plain") {
        const int link = c.link;
        const quint8 field = c.field;
        c = CharState{};
        c.link = link;
        c.field = field;
        return;
    }
    if (w == "f") {
        c.font = fontIndex_.value(param, -1);
        return;
    }
    if (w == "fs") {
        c.halfPoints = std::clamp(hasParam ? param : 24, 2, 3276);
        return;
    }
    if (w == "b") {
        c.bold = on != 0;
        return;
    }
    if (w == "i") {
        c.italic = on != 0;
        return;
    }
    if (w == "strike" || w == "striked") {
        c.strike = on != 0;
        return;
    }
    if (w == "v") {
        c.hidden = on != 0;
        return;
    }
    if (w == "ul" || w == "ulw" || w == "uldb" || w == "ulth") {
        c.underline = on ? QTextCharFormat::SingleUnderline : 0;
        return;
    }
    if (w == "uld" || w == "ulthd") {
        c.underline = on ? QTextCharFormat::DotLine : 0;
        return;
    }
    if (w == "uldash" || w == "ulthdash" || w == "ulldash") {
        c.underline = on ? QTextCharFormat::DashUnderline : 0;
        return;
    }
    if (w == "uldashd" || w == "ulthdashd") {
        c.underline = on ? QTextCharFormat::DashDotLine : 0;
        return;
    }
    if (w == "uldashdd" || w == "ulthdashdd") {
        c.underline = on ? QTextCharFormat::DashDotDotLine : 0;
        return;
    }
    if (w == "ulwave" || w == "ulhwave" || w == "ululdbwave") {
        c.underline = on ? QTextCharFormat::WaveUnderline : 0;
        return;
    }
    if (w == "ulnone") {
        c.underline = 0;
        return;
    }
    if (w == "super") {
        c.vpos = 1;
        return;
    }
    if (w == "sub") {
        c.vpos = 2;
        return;
    }
    if (w == "nosupersub") {
        c.vpos = 0;
        return;
    }
    if (w == "up") {
        c.vpos = on > 0 ? 1 : 0;
        return;
    }
    if (w == "dn") {
        c.vpos = on > 0 ? 2 : 0;
        return;
    }
    if (w == "caps") {
        c.caps = on ? 1 : 0;
        return;
    }
    if (w == "scaps") {
        c.caps = on ? 2 : 0;
        return;
    }
    if (w == "cf") {
        c.fg = std::max(0, param);
        return;
    }
    if (w == "highlight" || w == "chcbpat" || w == "cb") {
        c.bg = std::max(0, param);
        return;
    }

    // Paragraph formatting.
    if (w == "pard") {
        p = ParaState{};
        return;
    }
    if (w == "ql") {
        p.align = 0;
        return;
    }
    if (w == "qr") {
        p.align = 1;
        return;
    }
    if (w == "qc") {
        p.align = 2;
        return;
    }
    if (w == "qj" || w == "qd") {
        p.align = 3;
        return;
    }
    if (w == "li" || w == "lin") {
        p.li = clampTwips(param);
        return;
    }
    if (w == "ri" || w == "rin") {
        p.ri = clampTwips(param);
        return;
    }
    if (w == "fi") {
        p.fi = clampTwips(param);
        return;
    }
    if (w == "sb") {
        p.sb = std::clamp(param, 0, kMaxTwips);
        return;
    }
    if (w == "sa") {
        p.sa = std::clamp(param, 0, kMaxTwips);
        return;
    }
    if (w == "sl") {
        p.sl = clampTwips(param);
        return;
    }
    if (w == "slmult") {
        p.slmult = on != 0;
        return;
    }
    if (w == "keep") {
        p.keep = on != 0;
        return;
    }
    if (w == "pagebb") {
        p.pageBefore = on != 0;
        return;
    }
    if (w == "intbl") {
        p.inTable = true;
        if (p.itap == 0) p.itap = 1;
        return;
    }
    if (w == "itap") {
        p.inTable = param > 0;
        p.itap = std::clamp(param, 0, kMaxNesting);
        return;
    }
    if (w == "cbpat") {
        p.shading = std::max(0, param);
        return;
    }
    if (w == "ls") {
        p.listKey = std::max(0, param);
        return;
    }
    if (w == "ilvl") {
        p.ilvl = std::clamp(param, 0, 8);
        return;
    }
    if (w == "tqr") {
        p.pendingTabKind = 2;
        return;
    }
    if (w == "tqc") {
        p.pendingTabKind = 1;
        return;
    }
    if (w == "tqdec") {
        p.pendingTabKind = 3;
        return;
    }
    if (w == "tx" || w == "tb") {
        if (int(p.tabs.size()) < kMaxTabs && param >= 0) {
            p.tabs.push_back(TabStop{std::min(param, kMaxTwips), w == "tb" ? 0 : p.pendingTabKind});
            std::sort(p.tabs.begin(), p.tabs.end(),
                      [](const TabStop& a, const TabStop& b) { return a.pos < b.pos; });
        }
        p.pendingTabKind = 0;
        return;
    }

    // Table rows and cells.
    if (w == "trowd") {
        rowDef_ = RowDef{};
        cellDef_ = CellDef{};
        return;
    }
    if (w == "trgaph") {
        rowDef_.gap = std::clamp(param, 0, 1440);
        return;
    }
    if (w == "trleft") {
        rowDef_.left = clampTwips(param);
        return;
    }
    if (w == "trqc") {
        rowDef_.align = 1;
        return;
    }
    if (w == "trqr") {
        rowDef_.align = 2;
        return;
    }
    if (w == "trhdr") {
        rowDef_.header = true;
        return;
    }
    if (w == "trql") {
        rowDef_.align = 0;
        return;
    }
    if (w == "clmgf") {
        cellDef_.hFirst = true;
        return;
    }
    if (w == "clmrg") {
        cellDef_.hMerge = true;
        return;
    }
    if (w == "clvmgf") {
        cellDef_.vFirst = true;
        return;
    }
    if (w == "clvmrg") {
        cellDef_.vMerge = true;
        return;
    }
    if (w == "clcbpat") {
        cellDef_.bg = std::max(0, param);
        return;
    }
    if (w == "clvertalc") {
        cellDef_.valign = 1;
        return;
    }
    if (w == "clvertalb") {
        cellDef_.valign = 2;
        return;
    }
    if (w == "clvertalt") {
        cellDef_.valign = 0;
        return;
    }
    if (w == "clbrdrt" || w == "clbrdrb" || w == "clbrdrl" || w == "clbrdrr" || w == "trbrdrt" ||
        w == "trbrdrl" || w == "trbrdrb" || w == "trbrdrr") {
        cellDef_.border = true;
        return;
    }
    if (w == "brdrnone" || w == "brdrnil") {
        return;
    }
    if (w == "cellx") {
        if (rowDef_.cells.size() < size_t(kMaxColumns)) {
            cellDef_.right = clampTwips(param);
            rowDef_.cells.push_back(cellDef_);
        }
        cellDef_ = CellDef{};
        return;
    }
    // Everything else is formatting this reader does not keep.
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

    // Text after the last paragraph mark is a paragraph too.
    for (int kind : {0, 1, 2, 4, 8}) {
        Target& t = targets_[kind];
        if (!t.doc) continue;
        if (!t.cur.runs.empty()) {
            st_.target = kind;
            endParagraph(false);
        }
        finishTarget(t);
    }
    for (int kind : {0, 1, 2, 4, 8})
        if (targets_[kind].doc) targets_[kind].doc->setUndoRedoEnabled(true);

    WpPageSetup& pg = parts_.page;
    if (pg.landscape && pg.width < pg.height) std::swap(pg.width, pg.height);
    if (!pg.landscape && pg.width > pg.height) pg.landscape = true;
    // Margins that leave no room for text are not kept.
    if (pg.marginL + pg.marginR > pg.width - 720)
        pg.marginL = pg.marginR = 1440 * std::min(1, pg.width / 5000);
    if (pg.marginT + pg.marginB > pg.height - 720)
        pg.marginT = pg.marginB = 1440 * std::min(1, pg.height / 5000);

    result.ok = true;
    result.parts = std::move(parts_);
    return result;
}

} // namespace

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
