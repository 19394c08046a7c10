#include "wordproc/WpReadBudget.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>

#include <algorithm>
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
const QString kErrPictures =
    QStringLiteral("El documento tiene demasiadas imágenes o imágenes demasiado grandes; no se abre.");
const QString kErrText =
    QStringLiteral("El documento declara más texto del que su archivo puede contener; no se abre.");
const QString kErrMemory = QStringLiteral("El documento es demasiado grande; no se abre.");

qint64 saturatingAdd(qint64 a, qint64 b) {
    return b > 0 && a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

qint64 saturatingMul(qint64 a, qint64 b) {
    if (a <= 0 || b <= 0) return 0;
    return a > std::numeric_limits<qint64>::max() / b ? std::numeric_limits<qint64>::max() : a * b;
}

} // namespace

WpReadBudget::Limits WpReadBudget::limitsFor(qint64 inputBytes) {
    const qint64 n = std::max<qint64>(0, inputBytes);
    Limits l;
    l.cells = std::min<qint64>(5000 + n / 2, 2000000);
    l.paragraphs = std::min<qint64>(100000 + n / 2, 10000000);
    l.nesting = 32;
    l.pictures = std::min<qint64>(1000 + n / 256, 100000);
    // Pictures compress: a scanned page in JPEG holds some twenty times its bytes in pixels.
    l.pixelBytes = std::min<qint64>((qint64(128) << 20) + 64 * n, qint64(4) << 30);
    l.textCharacters = std::min<qint64>(1000000 + 2 * n, qint64(512) << 20);
    l.memoryBytes = std::min<qint64>((qint64(256) << 20) + 128 * n, qint64(8) << 30);
    return l;
}

WpReadBudget::WpReadBudget(qint64 inputBytes) : limits_(limitsFor(inputBytes)) {}

bool WpReadBudget::refuse(const QString& message) {
    if (error_.isEmpty()) error_ = message;
    return false;
}

bool WpReadBudget::charge(qint64 bytes) {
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

bool WpReadBudget::nesting(int depth) {
    if (exceeded()) return false;
    return depth <= limits_.nesting || refuse(kErrNesting);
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
    // Pixels are stored in 32 bits; a picture whose header gives no size is charged by its bytes.
    const qint64 pixels = size.isValid() ? saturatingMul(saturatingMul(size.width(), size.height()), 4)
                                         : saturatingMul(encoded.size(), 4);
    pixelBytes_ = saturatingAdd(pixelBytes_, pixels);
    if (pixelBytes_ > limits_.pixelBytes) return refuse(kErrPictures);
    seenPictures_.insert(key);
    return charge(saturatingAdd(pixels, saturatingAdd(kPictureCost, encoded.size())));
}

bool WpReadBudget::text(qint64 characters) {
    if (exceeded()) return false;
    if (characters < 0) return refuse(kErrText);
    text_ = saturatingAdd(text_, characters);
    if (text_ > limits_.textCharacters) return refuse(kErrText);
    return charge(saturatingMul(characters, kCharacterCost));
}

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char(':');
}

// The number given to an attribute of a tag (colspan="3"), or 1 when absent or not a number;
// a number too long for an int counts as the largest int.
qint64 intAttribute(QStringView tag, QLatin1StringView name) {
    qsizetype at = 0;
    while ((at = tag.indexOf(name, at, Qt::CaseInsensitive)) >= 0) {
        const bool startsWord = at > 0 && !isNameChar(tag[at - 1]);
        at += name.size();
        if (!startsWord || (at < tag.size() && isNameChar(tag[at]))) continue;
        while (at < tag.size() && tag[at].isSpace())
            ++at;
        if (at >= tag.size() || tag[at] != QLatin1Char('=')) continue;
        ++at;
        while (at < tag.size() &&
               (tag[at].isSpace() || tag[at] == QLatin1Char('"') || tag[at] == QLatin1Char('\'')))
            ++at;
        qint64 v = 0;
        int digits = 0;
        while (at < tag.size() && tag[at].isDigit()) {
            v = std::min<qint64>(v * 10 + tag[at].digitValue(), std::numeric_limits<int>::max());
            ++at;
            ++digits;
        }
        return digits > 0 ? std::max<qint64>(v, 1) : 1;
    }
    return 1;
}

// The bytes of a picture given as a data URL in an img tag; empty for any other source.
QByteArray dataUrlPicture(QStringView tag) {
    const qsizetype at = tag.indexOf(QLatin1String("data:"), 0, Qt::CaseInsensitive);
    if (at < 0) return {};
    const qsizetype comma = tag.indexOf(QLatin1Char(','), at);
    if (comma < 0) return {};
    qsizetype end = comma + 1;
    while (end < tag.size() && tag[end] != QLatin1Char('"') && tag[end] != QLatin1Char('\'') &&
           !tag[end].isSpace() && tag[end] != QLatin1Char('>'))
        ++end;
    return QByteArray::fromBase64(tag.mid(comma + 1, end - comma - 1).toLatin1());
}

// One table while the page is read: its rows and widest row, and the columns that cells spanning
// down from earlier rows take in the row being read (freed at the row where their span ends).
struct HtmlTable {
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

bool isBlockTag(QStringView name) {
    static const char* const kBlocks[] = {"p",  "div", "li",  "br", "h1", "h2",         "h3", "h4", "h5",
                                          "h6", "hr",  "pre", "dt", "dd", "blockquote", "tr", "ul", "ol"};
    for (const char* b : kBlocks)
        if (name.compare(QLatin1String(b), Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

bool WpReadBudget::html(QStringView page) {
    std::vector<HtmlTable> open;
    qint64 text = 0;
    qsizetype i = 0;
    const qsizetype n = page.size();
    auto closeTable = [&] {
        const bool ok = cells(open.back().cells());
        open.pop_back();
        return ok;
    };
    while (i < n && !exceeded()) {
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
        const qsizetype close = page.indexOf(QLatin1Char('>'), i + 1);
        const qsizetype end = close < 0 ? n : close + 1;
        const QStringView tag = page.mid(i + 1, end - i - 1);
        i = end;
        const bool closing = !tag.isEmpty() && tag[0] == QLatin1Char('/');
        qsizetype nameEnd = closing ? 1 : 0;
        while (nameEnd < tag.size() && isNameChar(tag[nameEnd]))
            ++nameEnd;
        const QStringView name = tag.mid(closing ? 1 : 0, nameEnd - (closing ? 1 : 0));
        if (name.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0) {
            if (closing) {
                if (!open.empty() && !closeTable()) return false;
            } else {
                open.emplace_back();
                if (!nesting(int(std::min<size_t>(open.size(), 1 << 20)))) return false;
            }
            continue;
        }
        if (closing) continue;
        if (name.compare(QLatin1String("tr"), Qt::CaseInsensitive) == 0 && !open.empty()) {
            open.back().startRow();
        } else if ((name.compare(QLatin1String("td"), Qt::CaseInsensitive) == 0 ||
                    name.compare(QLatin1String("th"), Qt::CaseInsensitive) == 0) &&
                   !open.empty()) {
            open.back().cell(intAttribute(tag, QLatin1String("colspan")),
                             intAttribute(tag, QLatin1String("rowspan")));
            // Known as soon as it passes the budget, not only at the table's end.
            if (open.back().cells() > limits_.cells) return cells(open.back().cells());
        } else if (name.compare(QLatin1String("img"), Qt::CaseInsensitive) == 0) {
            const QByteArray bytes = dataUrlPicture(tag);
            if (bytes.isEmpty()) {
                if (++pictures_ > limits_.pictures) return refuse(kErrPictures);
            } else if (!picture(bytes)) {
                return false;
            }
        }
        if (isBlockTag(name) && !paragraphs()) return false;
    }
    while (!open.empty() && !exceeded())
        if (!closeTable()) return false;
    return !exceeded() && this->text(text);
}

} // namespace wordproc
