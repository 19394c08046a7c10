#include "wordproc/WpReadBudget.h"

#include "wordproc/WpImages.h"
#include "wordproc/WpLayoutCost.h"
#include "wordproc/WpOpenWork.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <vector>

namespace wordproc {

namespace {

// What Qt's text document spends on each thing a reader makes, measured roughly on this platform
// with its layout (a table cell with its empty paragraph, a paragraph, a character).
constexpr qint64 kCellCost = 640;
constexpr qint64 kParagraphCost = 320;
constexpr qint64 kCharacterCost = 4;
constexpr qint64 kPictureCost = 4096; // resource entry, format and the encoded bytes' copy

const QString kErrCells = QStringLiteral(
    "El documento declara tablas con más celdas de las que su archivo puede contener; no se abre.");
const QString kErrParagraphs =
    QStringLiteral("El documento declara más párrafos de los que su archivo puede contener; no se abre.");
const QString kErrNesting =
    QStringLiteral("El documento tiene tablas anidadas demasiado profundas; no se abre.");
const QString kErrLayout =
    QStringLiteral("El documento tiene demasiado contenido dentro de tablas anidadas; no se abre.");
const QString kErrElements = QStringLiteral(
    "El documento tiene elementos anidados unos dentro de otros demasiadas veces; no se abre.");
const QString kErrPictures =
    QStringLiteral("El documento tiene demasiadas imágenes o imágenes demasiado grandes; no se abre.");
const QString kErrText =
    QStringLiteral("El documento declara más texto del que su archivo puede contener; no se abre.");
const QString kErrMemory = QStringLiteral("El documento es demasiado grande; no se abre.");
const QString kErrList = QStringLiteral("El documento tiene una lista demasiado larga; no se abre.");
const QString kErrLists =
    QStringLiteral("El documento tiene listas con demasiados elementos en total; no se abre.");
const QString kErrRuns = QStringLiteral(
    "El documento tiene texto sin espacios demasiado largo para repartirlo en renglones; no se abre.");
const QString kErrTabs =
    QStringLiteral("El documento tiene párrafos con demasiadas tabulaciones; no se abre.");
const QString kErrItems =
    QStringLiteral("El documento cambia de formato o de escritura demasiadas veces; no se abre.");
const QString kErrFonts = QStringLiteral("El documento usa demasiadas fuentes distintas; no se abre.");
const QString kErrStyles =
    QStringLiteral("El documento tiene demasiadas reglas de estilo para sus elementos; no se abre.");
const QString kErrFrames = QStringLiteral("El documento tiene demasiados recuadros; no se abre.");
const QString kErrAnchors = QStringLiteral("El documento tiene demasiados marcadores; no se abre.");
const QString kErrSlowPage =
    QStringLiteral("El documento es una página web que tardaría demasiado en abrirse; no se abre.");
const QString kErrPainting = QStringLiteral("El documento tardaría demasiado en imprimirse; no se abre.");
const QString kCancelled = QStringLiteral("Se canceló la apertura del documento.");

// Tables inside table cells, at most. Each level doubles the work of laying out what lies inside
// it, on opening and again at every key typed there; at eight levels a key typed in the deepest
// cell is laid out in about ten milliseconds, at twelve in some two hundred, at sixteen in seconds.
constexpr int kMaxTableNesting = 8;
// Taking in the item n of a list costs going over the n items before it, while the list is read:
// some 80 nanoseconds an item gone over, a second for a list of 5,000. What lists of a document
// may cost so does not grow much with its file (a few bytes make an item, and the items of one
// list cost the square of their number): two lists as long as one may be, and a little more.
constexpr qint64 kListItemsGoneOver = 25000000;
// Pages of a document, at most: Qt's layout coordinates reach some 30,000 pages of the largest
// paper, beyond which it never finishes, and each page takes time to lay out, draw and print.
constexpr qint64 kMaxPages = 5000;

} // namespace

WpReadBudget::Limits WpReadBudget::limitsFor(qint64 inputBytes) {
    const qint64 n = std::max<qint64>(0, inputBytes);
    Limits l;
    // A listing of a few thousand case files, packed in a DOCX of some twenty kilobytes, fits.
    l.cells = std::min<qint64>(20000 + n / 2, 2000000);
    l.paragraphs = std::min<qint64>(100000 + n / 2, 10000000);
    l.nesting = kMaxTableNesting;
    // Qt's HTML importer looks through the open elements for each element it reads, so a page
    // of elements inside one another costs the square of its depth; pages nest some dozens.
    l.elementNesting = 256;
    // Pictures side by side in one paragraph of a page also cost the importer the square of
    // their number.
    l.picturesInParagraph = 1000;
    // Laying a document out and drawing its pages once (printing it, exporting it): some five
    // seconds on this platform for a small file, ten on a busy machine, and in proportion to the
    // file beyond (as long again for a megabyte); a document as firms write it stays below, and
    // most far below. What tables inside tables add is laid out again at every key typed inside
    // them: a quarter of that.
    l.layoutWork = std::min<qint64>(1000000 + n, qint64(1) << 40);
    l.nestedWork = std::min<qint64>(250000 + n, qint64(1) << 40);
    // Qt takes each item into its list by going over all the items before it: a list of 5,000
    // items is made in about a second on a busy machine, one of 16,000 took twelve.
    l.listItems = 5000;
    l.listItemsGoneOver = std::min<qint64>(kListItemsGoneOver + 8 * n, qint64(1) << 40);
    l.pages = kMaxPages;
    l.pictures = std::min<qint64>(1000 + n / 256, 100000);
    // Pictures compress, a page scanned at 300 dpi (8.7 million pixels) to some tens of kilobytes
    // when it is mostly white: what they take is their bytes, and decoding each once whole to be
    // printed, some 0.1 seconds a page. Some 450 such pages, and more for a larger file.
    l.pixels = std::min<qint64>((qint64(4) << 30) + 2000 * n, qint64(64) << 30);
    l.textCharacters = std::min<qint64>(1000000 + 2 * n, qint64(512) << 20);
    l.memoryBytes = std::min<qint64>((qint64(256) << 20) + 128 * n, qint64(8) << 30);
    // A writing uses some fonts, a styled one some dozens in a few sizes each; a thousand
    // families the system lacks take Qt a second or two to look up.
    l.fontFamilies = 1000;
    l.fonts = 5000;
    // Some 0.4 microseconds a rule tried against an element: ten million in about four seconds. A
    // page saved by a word processor has some hundreds of rules over some thousands of elements.
    l.styleMatches = 10000000;
    // Some 70 nanoseconds a frame gone over: 3,000 frames are made, laid out and drawn in about
    // a second; forms have some dozens.
    l.frames = 3000;
    // What Qt's importer spends on a page, in milliseconds on this platform (see html()): a
    // court's listing of 5,000 rows is some 5,000, and the importer cannot be stopped once it has
    // begun. Pages that would hold the editor longer than this are refused.
    l.pageWork = 15000;
    return l;
}

WpReadBudget::WpReadBudget(qint64 inputBytes) : limits_(limitsFor(inputBytes)) {}

bool WpReadBudget::refuse(const QString& message) {
    if (error_.isEmpty()) error_ = message;
    return false;
}

bool WpReadBudget::charge(qint64 bytes) {
    // Every reader asks before it makes a paragraph, a cell, text or a picture: an open the user
    // cancelled stops at the next one.
    if (!openGoesOn()) return refuse(kCancelled);
    memory_ = saturatingAdd(memory_, bytes);
    return memory_ <= limits_.memoryBytes || refuse(kErrMemory);
}

bool WpReadBudget::cells(qint64 count) {
    if (exceeded()) return false;
    if (count < 0) return refuse(kErrCells);
    cells_ = saturatingAdd(cells_, count);
    if (cells_ > limits_.cells) return refuse(kErrCells);
    return charge(saturatingMul(count, kCellCost));
}

bool WpReadBudget::paragraphs(qint64 count) {
    if (exceeded()) return false;
    if (count < 0) return refuse(kErrParagraphs);
    paragraphs_ = saturatingAdd(paragraphs_, count);
    if (paragraphs_ > limits_.paragraphs) return refuse(kErrParagraphs);
    return charge(saturatingMul(count, kParagraphCost));
}

bool WpReadBudget::listItem(qint64 position) {
    if (exceeded()) return false;
    if (position > limits_.listItems) return refuse(kErrList);
    listItemsGoneOver_ = saturatingAdd(listItemsGoneOver_, std::max<qint64>(0, position - 1));
    return listItemsGoneOver_ <= limits_.listItemsGoneOver || refuse(kErrLists);
}

bool WpReadBudget::nesting(int depth) {
    if (exceeded()) return false;
    return depth <= limits_.nesting || refuse(kErrNesting);
}

qint64 WpReadBudget::layoutWork(const QTextDocument* doc, int atDepth) {
    return layoutCostOf(doc, atDepth).paragraphs;
}

qint64 WpReadBudget::layoutCost(const QTextDocument* doc, int atDepth) {
    return layoutCostOf(doc, atDepth).total();
}

int WpReadBudget::tableNesting(const QTextDocument* doc) {
    return tableDepthOf(doc);
}

bool WpReadBudget::withinLayoutWork() {
    if (layoutCost_.nesting > limits_.nestedWork) return refuse(kErrLayout);
    if (layoutCost_.total() <= limits_.layoutWork) return true;
    // Said by what costs most beyond a plain document of the same size.
    const std::pair<qint64, const QString*> causes[] = {
        {layoutCost_.nesting, &kErrLayout}, {layoutCost_.runs - layoutCost_.marks, &kErrRuns},
        {layoutCost_.marks, &kErrAnchors},  {layoutCost_.tabs, &kErrTabs},
        {layoutCost_.items, &kErrItems},    {layoutCost_.drawing, &kErrPainting}};
    const auto* worst = std::max_element(std::begin(causes), std::end(causes),
                                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return refuse(worst->first > 0 ? *worst->second : kErrMemory);
}

namespace {

// A family as a page or a document may write it ("Times New Roman", 'times new roman', a list
// of them): the first family, without quotes, in small letters, as the font lookup takes it.
QString familyKey(QStringView family) {
    const qsizetype comma = family.indexOf(QLatin1Char(','));
    QString key = (comma < 0 ? family : family.left(comma)).toString().toLower();
    key.remove(QStringLiteral("&quot;"));
    key.remove(QLatin1Char('"'));
    key.remove(QLatin1Char('\''));
    return key.trimmed();
}

} // namespace

bool WpReadBudget::family(const QString& key) {
    if (exceeded()) return false;
    fontFamilies_.insert(key);
    return fontFamilies_.size() <= limits_.fontFamilies || refuse(kErrFonts);
}

bool WpReadBudget::fontVariant(const QString& key, double points, int weight, bool italic) {
    if (exceeded()) return false;
    fonts_.insert(key + QLatin1Char('\n') + QString::number(points) + QLatin1Char('/') +
                  QString::number(weight) + (italic ? QLatin1Char('i') : QLatin1Char('r')));
    return fonts_.size() <= limits_.fonts || refuse(kErrFonts);
}

bool WpReadBudget::font(const QString& family, double points, int weight, bool italic) {
    const QString key = familyKey(family);
    return this->family(key) && fontVariant(key, points, weight, italic);
}

bool WpReadBudget::frame() {
    if (exceeded()) return false;
    return ++frames_ <= limits_.frames || refuse(kErrFrames);
}

bool WpReadBudget::fonts(const QTextDocument* doc) {
    if (exceeded()) return false;
    if (!doc) return true;
    const QFont base = doc->defaultFont();
    QSet<int> seen; // formats already counted
    const auto count = [&](const QTextFormat& format, int index) {
        if (seen.contains(index)) return true;
        seen.insert(index);
        const QTextCharFormat f = format.toCharFormat();
        const double points =
            f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : base.pointSizeF();
        const int weight = f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() : base.weight();
        const bool italic = f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : base.italic();
        // The editor's own font is no family the document brings.
        if (!f.hasProperty(QTextFormat::FontFamilies))
            return fontVariant(familyKey(base.family()), points, weight, italic);
        return font(f.fontFamilies().toStringList().value(0), points, weight, italic);
    };
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (!openGoesOn()) return refuse(kCancelled);
        if (!count(b.charFormat(), b.charFormatIndex())) return false;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (!count(it.fragment().charFormat(), it.fragment().charFormatIndex())) return false;
    }
    return true;
}

bool WpReadBudget::layout(const QTextDocument* doc, int atDepth) {
    if (exceeded()) return false;
    if (!doc) return true;
    if (!fonts(doc)) return false;
    qint64 frames = 0;
    for (std::vector<const QTextFrame*> pending{doc->rootFrame()}; !pending.empty();) {
        const QTextFrame* f = pending.back();
        pending.pop_back();
        for (const QTextFrame* child : f->childFrames()) {
            if (!qobject_cast<const QTextTable*>(child)) ++frames;
            pending.push_back(child);
        }
    }
    if (frames > limits_.frames) return refuse(kErrFrames);
    const int deepest = tableNesting(doc);
    if (deepest > 0 && !nesting(atDepth + deepest)) return false;
    layoutCost_ += layoutCostOf(doc, atDepth);
    if (!openGoesOn()) return refuse(kCancelled);
    return withinLayoutWork();
}

bool WpReadBudget::layout(const WpDocumentRefs& doc) {
    for (const QTextDocument* d : {doc.body, doc.header, doc.footer, doc.firstHeader, doc.firstFooter})
        if (!layout(d)) return false;
    return true;
}

QString WpReadBudget::pagesMessage() const {
    return QStringLiteral("El documento tendría más de %1 páginas; no se abre.")
        .arg(QLocale(QLocale::Spanish, QLocale::Argentina).toString(limits_.pages));
}

bool WpReadBudget::pages(const QTextDocument* doc, const WpPageSetup& page, qint64 alreadyThere) {
    if (exceeded()) return false;
    return saturatingAdd(alreadyThere, estimatedPages(doc, page)) <= limits_.pages || refuse(pagesMessage());
}

bool WpReadBudget::layOut(QTextDocument* doc, const WpPageSetup& page) {
    if (exceeded()) return false;
    if (!doc) return true;
    applyPageLayout(doc, page);
    // Qt lays a document out as far as it is asked for: asked paragraph by paragraph, the layout
    // is stopped as soon as it passes the pages a document may have, well before its coordinates
    // run out (past them it never finishes).
    const double stop = twipsToLayout(page.height) * double(limits_.pages);
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // A frame is measured by its last paragraph: asked for the frame itself, Qt lays the whole
    // document out at once, and "Cancelar" waits for it.
    for (auto it = doc->rootFrame()->begin(); !it.atEnd(); ++it) {
        if (!openGoesOn()) return refuse(kCancelled);
        const QRectF r = layout->blockBoundingRect(
            it.currentFrame() ? it.currentFrame()->lastCursorPosition().block() : it.currentBlock());
        if (r.bottom() > stop) return refuse(pagesMessage());
    }
    return doc->pageCount() <= limits_.pages || refuse(pagesMessage());
}

bool WpReadBudget::painting(const WpDocumentRefs& doc) {
    if (exceeded()) return false;
    // The cells' drawing, counted before layout, is measured again with the rest.
    const qint64 laidOut = layoutCost_.total() - layoutCost_.drawing;
    return saturatingAdd(laidOut, paintWorkOf(doc)) <= limits_.layoutWork || refuse(kErrPainting);
}

bool WpReadBudget::isRefusal(const QString& message) {
    for (const QString* m :
         {&kErrCells, &kErrParagraphs, &kErrNesting, &kErrLayout, &kErrElements, &kErrPictures, &kErrText,
          &kErrMemory, &kErrList, &kErrLists, &kErrRuns, &kErrTabs, &kErrItems, &kErrPainting, &kErrFonts,
          &kErrStyles, &kErrFrames, &kErrAnchors, &kErrSlowPage})
        if (message == *m) return true;
    return message.startsWith(QStringLiteral("El documento tendría más de ")) &&
           message.endsWith(QStringLiteral(" páginas; no se abre."));
}

QString WpReadBudget::asPasteRefusal(const QString& message) {
    QString pasted = message;
    pasted.replace(QStringLiteral("El documento"), QStringLiteral("El texto copiado"));
    pasted.replace(QStringLiteral("; no se abre."), QStringLiteral("; no se pega."));
    return pasted;
}

bool WpReadBudget::picture(const QByteArray& encoded) {
    if (exceeded()) return false;
    const QByteArray key = QCryptographicHash::hash(encoded, QCryptographicHash::Sha1);
    if (seenPictures_.contains(key)) return true;
    if (++pictures_ > limits_.pictures) return refuse(kErrPictures);
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A picture whose header gives no size is charged by its bytes.
    const qint64 pixels =
        size.isValid() ? saturatingMul(size.width(), size.height()) : saturatingMul(encoded.size(), 4);
    if (pixels > kMaxPicturePixels || (size.isValid() && !pictureFits(encoded))) return refuse(kErrPictures);
    pixels_ = saturatingAdd(pixels_, pixels);
    if (pixels_ > limits_.pixels) return refuse(kErrPictures);
    seenPictures_.insert(key);
    return charge(saturatingAdd(kPictureCost, encoded.size()));
}

bool WpReadBudget::picture(const WpHeldPicture& held) {
    if (exceeded()) return false;
    const QByteArray key = held.name().toUtf8();
    if (seenPictures_.contains(key)) return true;
    if (++pictures_ > limits_.pictures) return refuse(kErrPictures);
    const qint64 pixels = saturatingMul(held.size().width(), held.size().height());
    if (pixels <= 0 || pixels > kMaxPicturePixels) return refuse(kErrPictures);
    pixels_ = saturatingAdd(pixels_, pixels);
    if (pixels_ > limits_.pixels) return refuse(kErrPictures);
    seenPictures_.insert(key);
    return charge(kPictureCost);
}

bool WpReadBudget::rtfLists(QByteArrayView rtf) {
    if (exceeded()) return false;
    QHash<qint64, qint64> items; // by list
    for (qsizetype at = rtf.indexOf("\\ls"); at >= 0; at = rtf.indexOf("\\ls", at + 3)) {
        qsizetype end = at + 3;
        qint64 list = 0;
        while (end < rtf.size() && end - at < 12 && rtf[end] >= '0' && rtf[end] <= '9')
            list = list * 10 + (rtf[end++] - '0');
        // \ls followed by digits and no more letters: not \lsdpriority, not a plain \ls0.
        if (end == at + 3 || list == 0 ||
            (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))))
            continue;
        items[list] += 1;
    }
    qint64 goneOver = 0;
    for (const qint64 count : std::as_const(items))
        goneOver = saturatingAdd(goneOver, saturatingMul(count, count - 1) / 2);
    return goneOver <= limits_.listItemsGoneOver || refuse(kErrLists);
}

bool WpReadBudget::text(qint64 characters) {
    if (exceeded()) return false;
    if (characters < 0) return refuse(kErrText);
    text_ = saturatingAdd(text_, characters);
    if (text_ > limits_.textCharacters) return refuse(kErrText);
    return charge(saturatingMul(characters, kCharacterCost));
}

namespace {

// The number an attribute's value gives (colspan="3"), or 1 when absent or not a number; a number
// too long for an int counts as the largest int.
qint64 intValue(QStringView value) {
    qsizetype at = 0;
    while (at < value.size() &&
           (value[at].isSpace() || value[at] == QLatin1Char('"') || value[at] == QLatin1Char('\'')))
        ++at;
    qint64 v = 0;
    int digits = 0;
    while (at < value.size() && value[at].isDigit()) {
        v = std::min<qint64>(v * 10 + value[at].digitValue(), std::numeric_limits<int>::max());
        ++at;
        ++digits;
    }
    return digits > 0 ? std::max<qint64>(v, 1) : 1;
}

// The bytes of a picture given as a data URL (an img tag's source); empty for any other source.
QByteArray dataUrlPicture(QStringView source) {
    source = source.trimmed();
    if (!source.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) return {};
    const qsizetype comma = source.indexOf(QLatin1Char(','));
    if (comma < 0) return {};
    qsizetype end = comma + 1;
    while (end < source.size() && !source[end].isSpace())
        ++end;
    return QByteArray::fromBase64(source.mid(comma + 1, end - comma - 1).toLatin1());
}

// One table while the page is read: its rows and widest row, and the columns that cells spanning
// down from earlier rows take in the row being read (freed at the row where their span ends).
struct HtmlTable {
    bool nests = true; // false for the frames Qt writes as tables, which it reads back as frames
    qint64 rows = 0;
    qint64 lastRow = 0; // rows reached by spans
    qint64 columns = 0;
    qint64 rowColumns = 0;
    qint64 spanned = 0;
    std::map<qint64, qint64> spanEnds; // row -> columns freed there
    void startRow() {
        ++rows;
        rowColumns = 0;
        for (auto it = spanEnds.begin(); it != spanEnds.end() && it->first < rows;) {
            spanned -= it->second;
            it = spanEnds.erase(it);
        }
    }
    void cell(qint64 colSpan, qint64 rowSpan) {
        if (rows == 0) startRow();
        colSpan = std::min<qint64>(colSpan, 1 << 20);
        rowColumns += colSpan;
        columns = std::max(columns, rowColumns + spanned);
        lastRow = std::max(lastRow, rows - 1 + std::min<qint64>(rowSpan, 1 << 30));
        if (rowSpan > 1) {
            spanned += colSpan;
            spanEnds[rows + rowSpan - 1] += colSpan;
        }
    }
    [[nodiscard]] qint64 cells() const { return std::max(rows, lastRow) * std::max<qint64>(columns, 1); }
};

bool isOneOf(QStringView name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool isBlockTag(QStringView name) {
    static const char* const kBlocks[] = {"p",  "div", "li",  "br", "h1", "h2",         "h3", "h4", "h5",
                                          "h6", "hr",  "pre", "dt", "dd", "blockquote", "tr", "ul", "ol"};
    for (const char* b : kBlocks)
        if (name.compare(QLatin1String(b), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The elements of a page open at one point of reading it, as Qt's HTML importer keeps them: an
// element stays open until its end tag (which closes whatever was opened inside it) or until an
// element that ends it implicitly comes. The rules below are the importer's as far as a page's
// cost goes; where unsure they keep an element open, so the depth is never taken for less.
class HtmlOpenElements {
public:
    [[nodiscard]] qsizetype depth() const { return open_.size(); }

    // Opens an element; for a list item, gives its place in the list it is an item of (0 when
    // none is open).
    qint64 open(QStringView tagName, bool selfClosing) {
        Element e = element(tagName);
        qint64 itemOfList = 0;
        // Elements with no content, and any element written closed (<b/>), stay out. (Pictures
        // side by side are counted apart: they cost the importer the square of their number.)
        if (selfClosing || e.kind == Empty) return 0;
        // The importer puts a body met right inside the head beside it: the head ends there.
        if (e.isBody && !open_.empty() && open_.back().kind == Head) open_.pop_back();
        const bool inHead = !open_.empty() && open_.back().inHead;
        switch (e.kind) {
        case Paragraph:
            // A paragraph ends the open one, through the text-level elements inside it. What the
            // importer reads in the head is never shown and makes no blocks, so there a paragraph
            // ends only the one it stands right in, and one after a bold left open goes inside
            // it (200 KB of them inside a style sheet held the editor some forty seconds).
            if (inHead) {
                if (open_.back().kind == Paragraph) open_.pop_back();
            } else {
                closeNearest(bit(Paragraph), bit(Block) | bit(ListBlock) | bit(Item) | bit(Term) | bit(List) |
                                                 bit(Cell) | bit(Row) | bit(Table));
            }
            break;
        case Item:
            // An item ends the item before it only when nothing else is open inside that one.
            if (!open_.empty() && open_.back().kind == Item) open_.pop_back();
            for (qsizetype k = open_.size() - 1; k >= 0 && !itemOfList; --k)
                if (open_[k].kind == ListBlock) itemOfList = ++open_[k].items;
            break;
        case Term:
            closeNearest(bit(Term), bit(List) | bit(Table));
            break;
        case Cell:
            closeNearest(bit(Cell), bit(Table));
            break;
        case Row:
            closeNearest(bit(Row), bit(Table));
            break;
        default:
            break;
        }
        e.items = 0;
        // Whatever opens inside the head is of the head, a body too unless right inside it.
        e.inHead = e.kind == Head || e.kind == Hidden || inHead;
        open_.push_back(e);
        return itemOfList;
    }

    // An end tag closes its element and everything open inside it; one that closes nothing open
    // is ignored.
    void close(QStringView tagName) {
        const int id = element(tagName).id;
        for (qsizetype k = open_.size() - 1; k >= 0; --k)
            if (open_[k].id == id) {
                open_.resize(k);
                return;
            }
    }

private:
    // Hidden: the elements of a page's head besides the head itself, not shown and holding what
    // follows them until their end tag (a link too).
    enum Kind { Other, Empty, Paragraph, Item, Term, List, Cell, Row, Table, Block, ListBlock, Head, Hidden };
    struct Element {
        int id;
        Kind kind;
        bool isBody = false;
        qint64 items = 0;    // of an open list
        bool inHead = false; // it or an element it is inside is of the head
    };
    static constexpr unsigned bit(Kind k) { return 1u << k; }

    // Each name once as a number, so that looking through the open elements compares numbers.
    Element element(QStringView tagName) {
        const QString name = tagName.toString().toLower();
        const auto known = ids_.constFind(name);
        if (known != ids_.cend()) return *known;
        static const std::pair<const char*, Kind> kKinds[] = {
            {"br", Empty},      {"hr", Empty},         {"meta", Empty},    {"img", Empty},
            {"p", Paragraph},   {"li", Item},          {"dt", Term},       {"dd", Term},
            {"dl", List},       {"td", Cell},          {"th", Cell},       {"tr", Row},
            {"table", Table},   {"div", Block},        {"h1", Block},      {"h2", Block},
            {"h3", Block},      {"h4", Block},         {"h5", Block},      {"h6", Block},
            {"pre", Block},     {"blockquote", Block}, {"ol", ListBlock},  {"ul", ListBlock},
            {"center", Block},  {"thead", Block},      {"tbody", Block},   {"tfoot", Block},
            {"caption", Block}, {"body", Block},       {"html", Block},    {"head", Head},
            {"title", Hidden},  {"style", Hidden},     {"script", Hidden}, {"link", Hidden}};
        Kind kind = Other;
        for (const auto& [knownName, k] : kKinds)
            if (name == QLatin1String(knownName)) kind = k;
        const Element e{int(ids_.size()), kind, name == QLatin1String("body")};
        ids_.insert(name, e);
        return e;
    }

    // Closes the nearest open element of a kind in `ends`, with all inside it, unless an element
    // of a kind in `stops` comes first.
    void closeNearest(unsigned ends, unsigned stops) {
        for (qsizetype k = open_.size() - 1; k >= 0; --k) {
            if (ends & bit(open_[k].kind)) {
                open_.resize(k);
                return;
            }
            if (stops & bit(open_[k].kind)) return;
        }
    }

    QHash<QString, Element> ids_;
    QList<Element> open_;
};

// The family a font-family declaration or a face attribute names first, up to the end of the
// declaration or of the attribute's quotes.
QString firstFamily(QStringView value) {
    qsizetype end = 0;
    while (end < value.size() && value[end] != QLatin1Char(';') && value[end] != QLatin1Char('}') &&
           value[end] != QLatin1Char('"') && value[end] != QLatin1Char('>'))
        ++end;
    return familyKey(value.left(end));
}

// Calls `family` for every family that a text of style declarations or of a tag names, by
// font-family or by a face attribute; false as soon as one returns false.
template <typename Family> bool forEachFamily(QStringView text, Family&& family) {
    for (const QLatin1StringView key : {QLatin1StringView("font-family"), QLatin1StringView("face")}) {
        for (qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(key, at + 1, Qt::CaseInsensitive)) {
            qsizetype v = at + key.size();
            while (v < text.size() && text[v].isSpace())
                ++v;
            if (v >= text.size() || (text[v] != QLatin1Char(':') && text[v] != QLatin1Char('='))) continue;
            ++v;
            while (v < text.size() && (text[v].isSpace() || text[v] == QLatin1Char('"')))
                ++v;
            if (!family(firstFamily(text.mid(v, std::min<qsizetype>(256, text.size() - v))))) return false;
        }
    }
    return true;
}

// The selectors of a page's style sheets by what Qt's importer tries them against: a selector whose
// last compound names an id, only the elements of that id; one that names an element, only those
// elements; any other, every element.
struct StyleSelectors {
    qint64 everyElement = 0;
    QHash<QString, qint64> byElement; // element names in small letters
    QHash<QString, qint64> byId;

    // A rule's selectors come before its declarations; at-rules are no selectors, and only @media
    // holds rules: its block is read on as the sheet is, its end as the end of a rule (in one pass,
    // however deep a sheet nests its blocks).
    void addSheet(QStringView css) {
        qsizetype at = 0;
        qsizetype start = 0;
        while (at < css.size()) {
            const QChar c = css[at];
            if (c == QLatin1Char('/') && at + 1 < css.size() && css[at + 1] == QLatin1Char('*')) {
                const qsizetype end = css.indexOf(QLatin1String("*/"), at + 2);
                at = end < 0 ? css.size() : end + 2;
                start = at;
            } else if (c == QLatin1Char(';')) {
                start = ++at; // the end of a statement such as @import
            } else if (c == QLatin1Char('}')) {
                start = ++at;
            } else if (c == QLatin1Char('{')) {
                const QStringView prelude = css.mid(start, at - start).trimmed();
                if (prelude.startsWith(QLatin1String("@media"), Qt::CaseInsensitive)) {
                    ++at;
                } else {
                    if (!prelude.startsWith(QLatin1Char('@'))) addSelectors(prelude);
                    skipBlock(css, at);
                }
                start = at;
            } else {
                ++at;
            }
        }
    }

private:
    static bool isIdentChar(QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c.unicode() > 127;
    }

    // Skips a block from its opening brace to its closing one, blocks inside it included.
    static void skipBlock(QStringView css, qsizetype& at) {
        int depth = 0;
        for (; at < css.size(); ++at) {
            if (css[at] == QLatin1Char('{')) ++depth;
            if (css[at] == QLatin1Char('}') && --depth == 0) {
                ++at;
                return;
            }
        }
    }

    void addSelectors(QStringView list) {
        int depth = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= list.size(); ++i) {
            if (i < list.size()) {
                const QChar c = list[i];
                if (c == QLatin1Char('(') || c == QLatin1Char('[')) ++depth;
                if (c == QLatin1Char(')') || c == QLatin1Char(']')) --depth;
                if (c != QLatin1Char(',') || depth > 0) continue;
            }
            add(list.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }

    void add(QStringView selector) {
        if (selector.isEmpty()) return;
        // The last compound: after the last combinator outside brackets.
        qsizetype begin = selector.size();
        for (int depth = 0; begin > 0; --begin) {
            const QChar c = selector[begin - 1];
            if (c == QLatin1Char(')') || c == QLatin1Char(']')) ++depth;
            if (c == QLatin1Char('(') || c == QLatin1Char('[')) --depth;
            if (depth == 0 &&
                (c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('+') || c == QLatin1Char('~')))
                break;
        }
        const QStringView compound = selector.mid(begin);
        for (qsizetype i = 0, depth = 0; i < compound.size(); ++i) {
            const QChar c = compound[i];
            if (c == QLatin1Char('(') || c == QLatin1Char('[')) ++depth;
            if (c == QLatin1Char(')') || c == QLatin1Char(']')) --depth;
            if (depth != 0 || c != QLatin1Char('#')) continue;
            qsizetype end = i + 1;
            while (end < compound.size() && isIdentChar(compound[end]))
                ++end;
            ++byId[compound.mid(i + 1, end - i - 1).toString()];
            return;
        }
        qsizetype nameEnd = 0;
        while (nameEnd < compound.size() && isIdentChar(compound[nameEnd]))
            ++nameEnd;
        if (nameEnd > 0)
            ++byElement[compound.left(nameEnd).toString().toLower()];
        else
            ++everyElement;
    }
};

bool isQuote(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Where a word of a tag that starts at `at` ends, as Qt's importer reads names and values: one
// that starts with a quote runs to the matching quote, across any '>'; any other up to a blank,
// '=', '<', '>' or a slash just before '>'.
qsizetype tagWordEnd(QStringView page, qsizetype at) {
    const qsizetype n = page.size();
    if (at < n && isQuote(page[at])) {
        const qsizetype close = page.indexOf(page[at], at + 1);
        return close < 0 ? n : close + 1;
    }
    while (at < n) {
        const QChar c = page[at];
        if (c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('=') || c == QLatin1Char('<') ||
            (c == QLatin1Char('/') && at + 1 < n && page[at + 1] == QLatin1Char('>')))
            break;
        ++at;
    }
    return at;
}

qsizetype skipBlanks(QStringView page, qsizetype at) {
    while (at < page.size() && page[at].isSpace())
        ++at;
    return at;
}

// One tag of a page, read as Qt's importer reads it, so that no element it makes goes uncounted:
// the name is the word after '<' and its blanks, whatever its characters ('<_a>', '< x>' and
// '<?xml' make elements too); a slash ends the element only where it stands for a word of its
// own just before the '>' that ends the tag, and a '>' inside quotes ends nothing. An end tag's
// name comes right after its slash, and the first '>' ends it, as it ends a declaration ('<!').
struct HtmlTag {
    QStringView text; // between '<' and the end of the tag, its '>' included
    QStringView name; // empty: no element opened or closed
    bool closing = false;
    bool selfClosing = false;
    qsizetype end = 0; // where the page goes on
    // Its attributes as the importer reads them: each name, and its value without its quotes
    // (empty when it has none). A word inside another's quotes is no attribute.
    QList<std::pair<QStringView, QStringView>> attributes;

    // The value of the last attribute of that name (the one the importer keeps), null if none.
    [[nodiscard]] QStringView attribute(QLatin1StringView key) const {
        for (auto it = attributes.crbegin(); it != attributes.crend(); ++it)
            if (it->first.compare(key, Qt::CaseInsensitive) == 0)
                return it->second.isNull() ? QStringView(u"") : it->second;
        return {};
    }
};

HtmlTag readTag(QStringView page, qsizetype start) {
    const qsizetype n = page.size();
    HtmlTag tag;
    const auto throughNextGreater = [&](qsizetype from) {
        const qsizetype close = page.indexOf(QLatin1Char('>'), from);
        return close < 0 ? n : close + 1;
    };
    qsizetype at = start + 1;
    if (at < n && (page[at] == QLatin1Char('/') || page[at] == QLatin1Char('!'))) {
        tag.closing = page[at] == QLatin1Char('/');
        tag.end = throughNextGreater(at);
        if (tag.closing && at + 1 < n && !isQuote(page[at + 1]))
            tag.name = page.mid(at + 1, std::min(tagWordEnd(page, at + 1), tag.end) - at - 1);
    } else {
        at = skipBlanks(page, at);
        const qsizetype nameEnd = tagWordEnd(page, at);
        tag.name = page.mid(at, nameEnd - at);
        at = nameEnd;
        for (tag.end = n;;) {
            at = skipBlanks(page, at);
            if (at >= n) break;
            if (page[at] == QLatin1Char('>')) {
                tag.end = at + 1;
                break;
            }
            if (page[at] == QLatin1Char('/') && at + 1 < n && page[at + 1] == QLatin1Char('>')) {
                tag.selfClosing = true;
                tag.end = at + 2;
                break;
            }
            const qsizetype attributeEnd = tagWordEnd(page, at);
            if (attributeEnd == at) {
                // A value with no name before it ('<b ="x">'): the importer goes to the next '>'.
                tag.end = throughNextGreater(at);
                tag.selfClosing = tag.end - 2 >= at && page[tag.end - 1] == QLatin1Char('>') &&
                                  page[tag.end - 2] == QLatin1Char('/');
                break;
            }
            const QStringView key = page.mid(at, attributeEnd - at);
            QStringView value;
            at = skipBlanks(page, attributeEnd);
            if (at < n && page[at] == QLatin1Char('=')) {
                const qsizetype valueStart = skipBlanks(page, at + 1);
                at = tagWordEnd(page, valueStart);
                value = page.mid(valueStart, at - valueStart);
                if (!value.isEmpty() && isQuote(value.front()))
                    value = value.mid(1, value.size() -
                                             (value.size() > 1 && value.back() == value.front() ? 2 : 1));
            }
            tag.attributes.append({key, value});
        }
    }
    tag.text = page.mid(start + 1, tag.end - start - 1);
    return tag;
}

} // namespace

namespace {
// A noncharacter: no page a person wrote has it, and a title starting with it is ours.
constexpr char16_t kPlaceApart = 0xFDD0;
} // namespace

bool isPlaceApartTitle(const QString& title) {
    return !title.isEmpty() && title.front() == QChar(kPlaceApart);
}

QString htmlWithPlacesApart(QStringView page) {
    QString out;
    qsizetype copied = 0;
    qint64 places = 0;
    const qsizetype n = page.size();
    for (qsizetype i = 0; i < n;) {
        if (page[i] != QLatin1Char('<')) {
            const qsizetype next = page.indexOf(QLatin1Char('<'), i);
            i = next < 0 ? n : next;
            continue;
        }
        if (page.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = page.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const HtmlTag read = readTag(page, i);
        i = read.end;
        if (read.name.isEmpty() || read.closing || !read.attribute(QLatin1StringView("title")).isNull())
            continue;
        const bool names =
            (!read.attribute(QLatin1StringView("id")).isEmpty() && !isOneOf(read.name, {"table", "tr"})) ||
            (read.name.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0 &&
             !read.attribute(QLatin1StringView("name")).isEmpty());
        if (!names) continue;
        if (out.isEmpty()) out.reserve(page.size() + page.size() / 4);
        const qsizetype nameEnd = read.name.data() - page.data() + read.name.size();
        out += page.mid(copied, nameEnd - copied);
        out +=
            QStringLiteral(" title=\"") + QChar(kPlaceApart) + QString::number(++places) + QLatin1Char('"');
        copied = nameEnd;
    }
    if (places == 0) return page.toString();
    out += page.mid(copied);
    return out;
}

bool WpReadBudget::html(QStringView page) {
    std::vector<HtmlTable> open;
    HtmlOpenElements elements;
    qint64 picturesInParagraph = 0;
    qint64 text = 0;
    StyleSelectors selectors;
    qint64 sheets = 0;
    qsizetype sheetsReadTo = 0; // the rules up to here are counted
    qint64 elementCount = 0;
    QHash<QString, qint64> elementsByName;
    QHash<QString, qint64> elementsById;
    // Names of places: of links' targets and of the ids of elements that hold text (a table's or a
    // row's id names nothing the importer keeps). Each new name costs the importer a look at every
    // name it has met, and one inside a table some four times as much (a cell's formats are
    // more to compare): it counts as two names.
    QHash<QString, int> anchors;
    qint64 names = 0;
    const auto anchor = [&](QStringView name, int weight) {
        if (name.isEmpty()) return;
        int& known = anchors[name.toString()];
        if (weight > known) {
            names += weight - known;
            known = weight;
        }
    };
    const auto fontOf = [this](const QString& key) { return key.isEmpty() || family(key); };
    qsizetype i = 0;
    const qsizetype n = page.size();
    auto closeTable = [&] {
        const bool ok = cells(open.back().cells());
        open.pop_back();
        return ok;
    };
    qint64 steps = 0;
    while (i < n && !exceeded()) {
        if ((++steps & 1023) == 0 && !openGoesOn()) return refuse(kCancelled);
        if (page[i] != QLatin1Char('<')) {
            const qsizetype next = page.indexOf(QLatin1Char('<'), i);
            const qsizetype end = next < 0 ? n : next;
            text += end - i;
            i = end;
            continue;
        }
        if (page.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = page.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const HtmlTag read = readTag(page, i);
        const QStringView tag = read.text;
        const QStringView name = read.name;
        const bool closing = read.closing;
        i = read.end;
        if (!name.isEmpty()) {
            if (closing) {
                elements.close(name);
            } else {
                ++elementCount;
                ++elementsByName[name.toString().toLower()];
                const int inTable = open.empty() ? 1 : 2;
                const QStringView id = read.attribute(QLatin1StringView("id"));
                if (!id.isEmpty()) {
                    ++elementsById[id.toString()];
                    if (!isOneOf(name, {"table", "tr"})) anchor(id, inTable);
                }
                if (name.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0)
                    anchor(read.attribute(QLatin1StringView("name")), inTable);
                if (!forEachFamily(read.attribute(QLatin1StringView("style")), fontOf)) return false;
                if (const QStringView face = read.attribute(QLatin1StringView("face"));
                    !face.isEmpty() && !fontOf(firstFamily(face)))
                    return false;
                if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
                    // Its rules are all up to its end tag, on the high side; the importer still
                    // reads the tags among them as elements, so the page goes on from here.
                    // A sheet opened inside another has its rules read with that one's.
                    ++sheets;
                    if (i >= sheetsReadTo) {
                        const qsizetype sheetEnd =
                            page.indexOf(QLatin1String("</style"), i, Qt::CaseInsensitive);
                        sheetsReadTo = sheetEnd < 0 ? n : sheetEnd;
                        const QStringView sheet = page.mid(i, sheetsReadTo - i);
                        selectors.addSheet(sheet);
                        if (!forEachFamily(sheet, fontOf)) return false;
                    }
                }
                const qint64 item = elements.open(name, read.selfClosing);
                if (elements.depth() > limits_.elementNesting) return refuse(kErrElements);
                if (item > 0 && !listItem(item)) return false;
            }
        }
        if (name.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0) {
            if (closing) {
                if (!open.empty() && !closeTable()) return false;
            } else {
                // The document's own page frame and its text frames, as Qt writes them, come back
                // as frames, not tables; what the page really makes is measured once it is read.
                open.emplace_back();
                open.back().nests = !tag.contains(QLatin1String("-qt-table-type"), Qt::CaseInsensitive);
                const auto nested =
                    std::count_if(open.begin(), open.end(), [](const HtmlTable& t) { return t.nests; });
                if (!nesting(int(std::min<qint64>(nested, 1 << 20)))) return false;
            }
            continue;
        }
        if (closing) continue;
        if (name.compare(QLatin1String("tr"), Qt::CaseInsensitive) == 0 && !open.empty()) {
            open.back().startRow();
        } else if ((name.compare(QLatin1String("td"), Qt::CaseInsensitive) == 0 ||
                    name.compare(QLatin1String("th"), Qt::CaseInsensitive) == 0) &&
                   !open.empty()) {
            open.back().cell(intValue(read.attribute(QLatin1StringView("colspan"))),
                             intValue(read.attribute(QLatin1StringView("rowspan"))));
            // Known as soon as it passes the budget, not only at the table's end.
            if (open.back().cells() > limits_.cells) return cells(open.back().cells());
        } else if (name.compare(QLatin1String("img"), Qt::CaseInsensitive) == 0) {
            if (++picturesInParagraph > limits_.picturesInParagraph) return refuse(kErrPictures);
            const QByteArray bytes = dataUrlPicture(read.attribute(QLatin1StringView("src")));
            if (bytes.isEmpty()) {
                if (++pictures_ > limits_.pictures) return refuse(kErrPictures);
            } else if (!picture(bytes)) {
                return false;
            }
        }
        if (isBlockTag(name) || name.compare(QLatin1String("td"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("th"), Qt::CaseInsensitive) == 0)
            picturesInParagraph = 0;
        if (isBlockTag(name) && !paragraphs()) return false;
    }
    while (!open.empty() && !exceeded())
        if (!closeTable()) return false;
    qint64 tries = saturatingMul(selectors.everyElement, elementCount);
    for (auto it = selectors.byElement.cbegin(); it != selectors.byElement.cend(); ++it)
        tries = saturatingAdd(tries, saturatingMul(it.value(), elementsByName.value(it.key())));
    for (auto it = selectors.byId.cbegin(); it != selectors.byId.cend(); ++it)
        tries = saturatingAdd(tries, saturatingMul(it.value(), elementsById.value(it.key())));
    // The importer also looks through every sheet for every element, whatever its rules name,
    // about as long as it tries a rule: many sheets of few rules cost that many tries, whichever
    // is more.
    tries = std::max(tries, saturatingMul(sheets, elementCount));
    if (!exceeded() && tries > limits_.styleMatches) return refuse(kErrStyles);
    // The importer's time: 10,000 names of places took it some two and a half seconds and 20,000
    // ten, going as their square; a table cell of a court's listing (styled inline, a link in
    // it) some 0.2 milliseconds to read and lay out. Said by what costs most.
    const qint64 namesWork = saturatingMul(names, names) / 40000;
    const qint64 cellsWork = cells_ / 5;
    pageWork_ = saturatingAdd(namesWork, cellsWork);
    if (!exceeded() && pageWork_ > limits_.pageWork)
        return refuse(namesWork > cellsWork ? kErrAnchors : kErrSlowPage);
    return !exceeded() && this->text(text);
}

} // namespace wordproc
