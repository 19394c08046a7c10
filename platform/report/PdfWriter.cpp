/*
 * Writes a PDF file piece by piece, keeping only the open page's drawing operators in memory.
 * Opening the file reserves the four objects with fixed numbers; each page then gathers its
 * operators in one string, which is compressed and written when the page ends. Pictures go to the
 * file when first drawn, while fonts wait for finish(), since only then is it known which glyphs
 * were used. Every object's byte offset is noted as it is written, because the closing
 * cross-reference table is made from them. The calls run open, then beginPage, drawing and endPage
 * for each page, then finish.
 */
#include "report/PdfWriter.h"

#include "files/FileWrites.h"

#include "report/TrueTypeFont.h"

#include "host/Services.h"

#include <QGlyphRun>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <zlib.h>

namespace report {

namespace {

// Numbers with at most three decimals (a thousandth of a twip, far below any printer's dot), or
// six for the factors of a transformation, which multiply whole pages of coordinates.
template <typename Bytes> void appendNumber(Bytes& out, double v, int decimals = 3) {
    static constexpr long long kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    decimals = std::clamp(decimals, 0, 6);
    // PDF has no way to write infinity or NaN, so these become 0. The 1e12 limit also keeps the
    // scaled value within a long long: with six decimals it reaches 1e18 at most.
    if (!std::isfinite(v) || std::abs(v) > 1e12) v = 0;
    long long scaled = std::llround(v * double(kScale[decimals]));
    // Filled from its end backwards, because the digits come out last one first.
    char buf[40];
    char* end = buf + sizeof buf;
    char* p = end;
    const bool negative = scaled < 0;
    if (negative) scaled = -scaled;
    long long fraction = scaled % kScale[decimals];
    if (fraction != 0) {
        // Trailing zeros are dropped: 2.5 with three decimals is 2500 scaled, its fraction 500
        // shrinks to 5 with one digit left, and "2.5" is written.
        int digits = decimals;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        // Runs by digit count and not until the fraction is 0, so leading zeros survive: 0.05 has
        // fraction 5 and two digits, giving ".05".
        for (int i = 0; i < digits; ++i, fraction /= 10)
            *--p = char('0' + fraction % 10);
        *--p = '.';
    }
    long long whole = scaled / kScale[decimals];
    // Runs at least once, so a number below one still gets its 0 before the point.
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    // The sign was taken after rounding, so -0.0004 with three decimals is written as "0" and not
    // "-0".
    if (negative) *--p = '-';
    out.append(p, size_t(end - p));
}

// Pages are mostly glyph numbers and their places, which compress well at zlib's faster levels.
constexpr int kCompression = 3;

// Matches the four decimals that writeFace prints for glyph widths, so the pen position reckoned
// in drawGlyphRun uses the same widths as the reader of the file.
double rounded4(double v) {
    return std::round(v * 10000.0) / 10000.0;
}

const char kHex[] = "0123456789ABCDEF";

// Writes the low 16 bits only; a character beyond U+FFFF must be split into two surrogates by the
// caller.
template <typename Bytes> void appendHex4(Bytes& out, quint32 v) {
    const char c[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
    out.append(c, 4);
}

// A text string of the document information: plain when it is printable ASCII, else UTF-16.
QByteArray textString(const QString& text) {
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() >= 32 && c.unicode() < 127;
    QByteArray out;
    if (ascii) {
        out += '(';
        for (QChar c : text) {
            // Parentheses delimit the string and a backslash starts an escape, so each takes a
            // backslash: A(1) becomes (A\(1\)).
            if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('\\')) out += '\\';
            out += char(c.unicode());
        }
        out += ')';
        return out;
    }
    // The byte order mark tells a reader that UTF-16 follows. QString already holds UTF-16 units,
    // so surrogate pairs go out as they are.
    out += "<FEFF";
    for (QChar c : text)
        appendHex4(out, c.unicode());
    out += '>';
    return out;
}

// One deflate stream for every page of a file. A page is a few kilobytes: a hash table of 2^13
// entries (zlib's default is 2^15, cleared for every stream) finds its repeats as well.
class Deflater {
public:
    Deflater() {
        m_ok = deflateInit2(&m_stream, kCompression, Z_DEFLATED, 15, 6, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (m_ok) deflateEnd(&m_stream);
    }
    // The zlib state belongs to this one object; a copy would end the same stream twice.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    // The data compressed; empty when zlib fails.
    QByteArray operator()(const char* data, size_t length) {
        // Resetting reuses the memory taken by deflateInit2, which is the gain of keeping one
        // stream for the whole file.
        if (!m_ok || deflateReset(&m_stream) != Z_OK) return QByteArray();
        // deflateBound gives the worst-case size, so a single call with Z_FINISH can complete; the
        // spare room is cut off afterwards.
        QByteArray out(qsizetype(deflateBound(&m_stream, uLong(length))), Qt::Uninitialized);
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = uInt(length);
        m_stream.next_out = reinterpret_cast<Bytef*>(out.data());
        m_stream.avail_out = uInt(out.size());
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END) return QByteArray();
        out.truncate(qsizetype(m_stream.total_out));
        return out;
    }

private:
    z_stream m_stream{};
    bool m_ok = false;
};

// The operator chooses what the colour applies to: "rg" for fills, "RG" for strokes. Channels are
// scaled to 0..1, so 128 is written as 0.502.
template <typename Bytes> void appendColor(Bytes& out, QRgb rgb, const char* op) {
    appendNumber(out, qRed(rgb) / 255.0);
    out += ' ';
    appendNumber(out, qGreen(rgb) / 255.0);
    out += ' ';
    appendNumber(out, qBlue(rgb) / 255.0);
    out += ' ';
    out += op;
    out += '\n';
}

// A glyph number as two bytes of a literal string; the bytes that a string must escape escaped.
void appendGlyph(std::string& out, quint32 glyph) {
    const char high = char((glyph >> 8) & 0xFF), low = char(glyph & 0xFF);
    const auto plain = [](char c) { return c != '(' && c != ')' && c != '\\' && c != '\r' && c != '\n'; };
    // Most glyph numbers need no escape and go out as two bytes at once. Glyph 40 (0x0028) has the
    // low byte '(', so it takes the slower path and becomes three bytes: 0, a backslash and '('. A
    // bare carriage return would be read back as a line feed, and so as another glyph.
    if (plain(high) && plain(low)) {
        const char both[2] = {high, low};
        out.append(both, 2);
        return;
    }
    for (const char c : {high, low}) {
        switch (c) {
        case '(':
        case ')':
        case '\\':
            out += '\\';
            out += c;
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
}

} // namespace

struct PdfWriter::Impl {
    // One typeface whatever its size, since glyph widths are kept relative to the font size. When
    // the font's tables can't be used, `used` and `widths` stay empty and its text is drawn as
    // outlines.
    struct Face {
        int resource = 0;
        QRawFont raw;
        std::unique_ptr<TrueTypeFont> font;
        std::vector<bool> used;
        // Per glyph, thousandths of the font size: the advance the text layout gives the glyph at
        // the size it first prints in, so that a string of glyphs lands where the layout put them.
        std::vector<double> widths;
        bool syntheticBold = false;
        bool syntheticItalic = false;
    };
    // What the content stream has set so far, so that an operator is written only when something
    // changes. The defaults for colours and line width are those a PDF page starts with; face -1
    // makes the first run set its font. It has to be saved and restored together with the q and Q
    // operators, or a needed operator would be skipped.
    struct State {
        QRgb fill = qRgb(0, 0, 0);
        QRgb stroke = qRgb(0, 0, 0);
        double lineWidth = 1;
        int face = -1;
        double size = 0;
    };

    std::unique_ptr<files::Writing> file;
    QIODevice* out = nullptr;
    Deflater compressor;
    // Once set it stays set: later writes do nothing and finish() cancels the file.
    bool failed = false;
    // The count of bytes handed to write(), from which object offsets are taken. Anything sent to
    // the device by another route would put every later offset wrong.
    qint64 position = 0;
    std::vector<qint64> offsets{0}; // by object number; object 0 is the free list's head
    std::vector<int> pages;
    int contents = 0; // the object of the open page's content stream
    QString title;
    QString creator;
    QString error; // why the file could not be written, when it could not

    std::string content;
    double unitsPerPoint = 1;
    // An open text object (BT) and the start of its last line, which the next run moves from.
    bool inText = false;
    // An x of NaN means there is no line start to move from, and the next run must set the text
    // matrix in full.
    QPointF lineStart;
    State state;
    std::vector<State> saved;

    // A face's resource number is its index here plus one, so faces must not be removed or
    // reordered.
    std::vector<std::unique_ptr<Face>> faces;
    std::vector<std::pair<QRawFont, int>> rawFaces; // every size of a face seen, to its face
    QHash<QString, int> faceByName;
    QHash<qint64, int> imageByKey; // picture's cache key to its resource number
    std::vector<int> images;       // by resource number - 1: the object

    // open() reserves these numbers by making four objects before any other. Page, catalog and
    // trailer text refer to them as plain digits ("2 0 R", "3 0 R"), so a change here has to be
    // made there too.
    static constexpr int kCatalog = 1, kPageTree = 2, kResources = 3, kInfo = 4;

    void write(const QByteArray& bytes) {
        if (failed) return;
        if (out->write(bytes) != bytes.size()) failed = true;
        position += bytes.size();
    }
    // Reserves a number so that other objects can refer to it before it is written. The -1 stands
    // until beginObject() puts the real offset in its place; finish() fails the file if one is
    // left.
    int newObject() {
        offsets.push_back(-1);
        return int(offsets.size()) - 1;
    }
    // Notes the offset of the object's first byte, so nothing may be written between this and the
    // object's body.
    void beginObject(int number) {
        offsets[size_t(number)] = position;
        write(QByteArray::number(number) + " 0 obj\n");
    }
    void writeObject(int number, const QByteArray& body) {
        beginObject(number);
        write(body);
        write("\nendobj\n");
    }
    // A stream object; `dictionary` holds the entries besides /Length (and /Filter, added here
    // when `compress`).
    void writeStream(int number, const QByteArray& dictionary, const QByteArray& data, bool compress) {
        writeStream(number, dictionary, data.constData(), size_t(data.size()), compress);
    }
    void writeStream(int number, const QByteArray& dictionary, const char* data, size_t length,
                     bool compress) {
        const QByteArray body = compress ? compressor(data, length) : QByteArray(data, qsizetype(length));
        // Even empty input deflates to a few bytes, so an empty result for real data can only mean
        // that zlib failed.
        if (compress && body.isEmpty() && length > 0) failed = true;
        beginObject(number);
        // /Length counts the bytes as stored, after compression, so the body has to be made before
        // its dictionary.
        QByteArray head = "<<" + dictionary + " /Length " + QByteArray::number(body.size());
        if (compress) head += " /Filter /FlateDecode";
        head += " >>\nstream\n";
        write(head);
        write(body);
        write("\nendstream\nendobj\n");
    }

    int faceOf(const QRawFont& raw) {
        // The quick way for a font seen before, size included. The name key below leaves the size
        // out, so the same face at 10 and at 20 points shares one entry and is embedded once.
        for (const auto& [known, face] : rawFaces)
            if (known == raw) return face;
        const QString name = raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|') +
                             QString::number(raw.weight()) + QLatin1Char('|') +
                             QString::number(int(raw.style()));
        int index = faceByName.value(name, -1);
        if (index < 0) {
            auto face = std::make_unique<Face>();
            face->raw = raw;
            face->font =
                std::make_unique<TrueTypeFont>([&raw](const char* tag) { return raw.fontTable(tag); });
            if (face->font->isValid()) {
                const TrueTypeFont& f = *face->font;
                face->used.assign(size_t(f.glyphCount()), false);
                face->widths.assign(size_t(f.glyphCount()), -1);
                // The font machinery makes a face bold or slanted when the family has no such face:
                // the PDF does the same.
                face->syntheticBold = raw.weight() >= QFont::DemiBold && f.weightClass < 600;
                face->syntheticItalic = raw.style() != QFont::StyleNormal && !f.italic && f.italicAngle == 0;
            }
            face->resource = int(faces.size()) + 1;
            faces.push_back(std::move(face));
            index = int(faces.size()) - 1;
            faceByName.insert(name, index);
        }
        // Remembered also when the face was found by name, so that the next run in this size skips
        // building the key.
        rawFaces.emplace_back(raw, index);
        return index;
    }

    // A text object may not hold path, clipping, matrix or q/Q operators, so every method that
    // writes one of these calls this first. Consecutive glyph runs can then share one text object.
    void endText() {
        if (!inText) return;
        content += "ET\n";
        inText = false;
    }
    void setFill(const QColor& color) {
        // The alpha is forced to opaque because State's colours come from qRgb, which sets it;
        // otherwise equal colours would compare as different. Transparency of the colour is thus
        // not written.
        const QRgb rgb = color.rgb() | 0xff000000u;
        if (rgb == state.fill) return;
        state.fill = rgb;
        appendColor(content, rgb, "rg");
    }
    void setStroke(const QColor& color, double width) {
        const QRgb rgb = color.rgb() | 0xff000000u;
        if (rgb != state.stroke) {
            state.stroke = rgb;
            appendColor(content, rgb, "RG");
        }
        if (width != state.lineWidth) {
            state.lineWidth = width;
            appendNumber(content, width);
            content += " w\n";
        }
    }
    // Only adds the rectangle to the path; the caller must follow with an operator that paints it
    // or clips to it.
    void appendRect(const QRectF& r) {
        appendNumber(content, r.x());
        content += ' ';
        appendNumber(content, r.y());
        content += ' ';
        appendNumber(content, r.width());
        content += ' ';
        appendNumber(content, r.height());
        content += " re ";
    }
    // `op` may hold more than one operator: strokeLine passes "l S" to end the line and paint it.
    void appendPoint(QPointF p, const char* op) {
        appendNumber(content, p.x());
        content += ' ';
        appendNumber(content, p.y());
        content += ' ';
        content += op;
        content += '\n';
    }

    void drawOutlines(const Face& face, const QList<quint32>& glyphs, const QList<QPointF>& positions,
                      QPointF origin);
    void drawDecoration(double left, double right, double y, double thickness);
    int imageObject(const QImage& image);
    void writeFace(const Face& face, int fontObject);
};

PdfWriter::PdfWriter() : d(std::make_unique<Impl>()) {}

// finish() lets go of the file, so one still held here was never finished and is cancelled instead
// of being left half written.
PdfWriter::~PdfWriter() {
    if (d->file) d->file->cancel();
}

void PdfWriter::setTitle(const QString& title) {
    d->title = title;
}

void PdfWriter::setCreator(const QString& creator) {
    d->creator = creator;
}

QString PdfWriter::errorString() const {
    return d->error;
}

bool PdfWriter::open(const QString& path) {
    d->file = std::make_unique<files::Writing>(path, files::Kind::Document);
    d->file->makeRemakable(); // a report is made again from the firm's data at will
    if (!d->file->open()) {
        d->error = d->file->errorString();
        d->file.reset();
        return false;
    }
    d->out = d->file->device();
    // The second line is a comment of bytes above 127, which marks the file as binary to programs
    // that would otherwise treat it as text.
    d->write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Catalog, page tree, the resources every page shares, document information.
    for (int i = 0; i < 4; ++i)
        d->newObject();
    return !d->failed;
}

void PdfWriter::beginPage(QSize sizePoints, double unitsPerPoint) {
    d->unitsPerPoint = unitsPerPoint > 0 ? unitsPerPoint : 1;
    d->content.clear();
    d->content.reserve(16 * 1024);
    // Each page's content stream starts from PDF's defaults, so what the previous page had set
    // must be forgotten.
    d->state = Impl::State();
    d->saved.clear();
    // The page's own coordinates: from its top left corner, y downwards, in the caller's units.
    d->content += "q\n";
    // PDF measures in points upwards from the bottom edge; the negative factor and the height turn
    // that over. With 20 units to the point on a page 842 points high, y = 1440 lands at 842 - 72
    // = 770 points. Six decimals are needed since any error here is multiplied by every
    // coordinate.
    appendNumber(d->content, 1.0 / d->unitsPerPoint, 6);
    d->content += " 0 0 ";
    appendNumber(d->content, -1.0 / d->unitsPerPoint, 6);
    d->content += " 0 ";
    appendNumber(d->content, sizePoints.height());
    d->content += " cm\n";
    const int page = d->newObject();
    // Numbered now because the page object names it, written only at endPage(). A page that is
    // begun and never ended leaves this object without an offset, and finish() then fails.
    d->contents = d->newObject();
    d->pages.push_back(page);
    // The page object is written first; its contents stream follows it at endPage().
    d->beginObject(page);
    QByteArray body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    appendNumber(body, sizePoints.width());
    body += ' ';
    appendNumber(body, sizePoints.height());
    body += "] /Resources 3 0 R /Contents " + QByteArray::number(d->contents) + " 0 R >>\nendobj\n";
    d->write(body);
}

void PdfWriter::endPage() {
    d->endText();
    // Saves the caller left open are closed here, so the q and Q operators balance within the
    // page.
    while (!d->saved.empty())
        restore();
    // Matches the q with which beginPage() opened the page's coordinates.
    d->content += "Q\n";
    d->writeStream(d->contents, QByteArray(), d->content.data(), d->content.size(), true);
    d->content.clear();
}

void PdfWriter::save() {
    d->endText();
    // The copy records what the matching Q will bring back, so the skipping of unchanged colours,
    // widths and fonts stays right after restore().
    d->saved.push_back(d->state);
    d->content += "q\n";
}

void PdfWriter::restore() {
    // Without a matching save nothing is written; a Q here would undo the page's own coordinate
    // system.
    if (d->saved.empty()) return;
    d->endText();
    d->state = d->saved.back();
    d->saved.pop_back();
    d->content += "Q\n";
}

void PdfWriter::translate(double dx, double dy) {
    if (dx == 0 && dy == 0) return;
    d->endText();
    d->content += "1 0 0 1 ";
    appendNumber(d->content, dx);
    d->content += ' ';
    appendNumber(d->content, dy);
    d->content += " cm\n";
}

void PdfWriter::scale(double sx, double sy) {
    d->endText();
    appendNumber(d->content, sx, 6);
    d->content += " 0 0 ";
    appendNumber(d->content, sy, 6);
    d->content += " 0 0 cm\n";
}

void PdfWriter::clipRect(const QRectF& rect) {
    // W narrows the clip to its overlap with the rectangle and n ends the path without painting. A
    // clip can't be widened again except by restore(), so callers wrap this in save() and
    // restore().
    d->endText();
    d->appendRect(rect);
    d->content += "W n\n";
}

void PdfWriter::fillRect(const QRectF& rect, const QColor& color) {
    d->endText();
    // The colour comes before the rectangle because no colour operator may stand between building
    // a path and painting it. strokeLine keeps the same order.
    d->setFill(color);
    d->appendRect(rect);
    d->content += "f\n";
}

void PdfWriter::strokeLine(QPointF from, QPointF to, double width, const QColor& color) {
    d->endText();
    d->setStroke(color, width);
    d->appendPoint(from, "m");
    d->appendPoint(to, "l S");
}

int PdfWriter::Impl::imageObject(const QImage& image) {
    // The cache key finds a picture drawn before, so a logo repeated on every page is stored once.
    // The objects go straight to the file even while a page is open, which works because that
    // page's operators are still held in memory.
    const auto known = imageByKey.constFind(image.cacheKey());
    if (known != imageByKey.constEnd()) return *known;
    // This format has its bytes in the order red, green, blue, alpha on every platform, so the
    // loop can split them by position.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width(), h = rgba.height();
    QByteArray rgb(qsizetype(w) * h * 3, Qt::Uninitialized);
    QByteArray alpha(qsizetype(w) * h, Qt::Uninitialized);
    bool opaque = true;
    char* c = rgb.data();
    char* a = alpha.data();
    for (int y = 0; y < h; ++y) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x, line += 4) {
            *c++ = char(line[0]);
            *c++ = char(line[1]);
            *c++ = char(line[2]);
            *a++ = char(line[3]);
            opaque = opaque && line[3] == 255;
        }
    }
    const QByteArray size = " /Width " + QByteArray::number(w) + " /Height " + QByteArray::number(h) +
                            " /BitsPerComponent 8 /Interpolate true";
    int mask = 0;
    // PDF keeps transparency in a separate grey image. It is written only when some pixel isn't
    // fully opaque, and before the picture, whose dictionary names it.
    if (!opaque) {
        mask = newObject();
        writeStream(mask, " /Type /XObject /Subtype /Image /ColorSpace /DeviceGray" + size, alpha, true);
    }
    const int object = newObject();
    QByteArray dictionary = " /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB" + size;
    if (mask) dictionary += " /SMask " + QByteArray::number(mask) + " 0 R";
    writeStream(object, dictionary, rgb, true);
    images.push_back(object);
    // Counted from 1 in the order of `images`; finish() names the resources by the same rule, and
    // the two must agree.
    const int resource = int(images.size());
    imageByKey.insert(image.cacheKey(), resource);
    return resource;
}

void PdfWriter::drawImage(const QRectF& target, const QImage& image) {
    if (image.isNull() || target.isEmpty()) return;
    d->endText();
    const int resource = d->imageObject(image);
    // An image fills a unit square with its top at y = 1, while the page's y runs downwards, so
    // the height is negated and the origin put at the bottom edge. A target at (100, 200), 300
    // wide and 50 high, gives "300 0 0 -50 100 250 cm": the top lands at 250 - 50 = 200. The q and
    // Q keep this matrix to the one image.
    d->content += "q\n";
    appendNumber(d->content, target.width());
    d->content += " 0 0 ";
    appendNumber(d->content, -target.height());
    d->content += ' ';
    appendNumber(d->content, target.x());
    d->content += ' ';
    appendNumber(d->content, target.y() + target.height());
    d->content += " cm /Im" + std::to_string(resource) + " Do\nQ\n";
}

void PdfWriter::Impl::drawOutlines(const Face& face, const QList<quint32>& glyphs,
                                   const QList<QPointF>& positions, QPointF origin) {
    endText();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        QPainterPath path = face.raw.pathForGlyph(glyphs[i]);
        // A space has no outline, and painting an empty path is pointless.
        if (path.isEmpty()) continue;
        // The outline already comes at the font's size with y downwards, as on the page, so it
        // needs moving but no scaling or turning over.
        path.translate(positions[i] + origin);
        for (int e = 0; e < path.elementCount(); ++e) {
            const QPainterPath::Element el = path.elementAt(e);
            if (el.type == QPainterPath::MoveToElement) {
                appendPoint(el, "m");
            } else if (el.type == QPainterPath::LineToElement) {
                appendPoint(el, "l");
            } else if (el.type == QPainterPath::CurveToElement && e + 2 < path.elementCount()) {
                // Qt stores a curve as three elements, two control points and the end, which are
                // the six numbers that PDF's c operator takes. The loop then steps over the two it
                // has used.
                for (int k = 0; k < 3; ++k) {
                    const QPainterPath::Element p = path.elementAt(e + k);
                    appendNumber(content, p.x);
                    content += ' ';
                    appendNumber(content, p.y);
                    content += ' ';
                }
                content += "c\n";
                e += 2;
            }
        }
        content += "f\n";
    }
}

// Paints in the current fill colour, so the caller must have set it. `y` is the middle of the bar:
// at 100 with a thickness of 10 it covers 95 to 105.
void PdfWriter::Impl::drawDecoration(double left, double right, double y, double thickness) {
    endText();
    appendRect(QRectF(left, y - thickness / 2, right - left, thickness));
    content += "f\n";
}

// Draws text that stays text in the file where the font can be embedded, and falls back to filled
// outlines where it can't. Along the way it marks the glyphs used and fixes their widths, on which
// writeFace later depends. Underlines and the like are drawn as bars after the glyphs.
void PdfWriter::drawGlyphRun(const QGlyphRun& run, QPointF origin, const QColor& color) {
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (glyphs.isEmpty() || positions.size() < glyphs.size()) return;
    const QRawFont raw = run.rawFont();
    Impl::Face& face = *d->faces[size_t(d->faceOf(raw))];
    const double size = raw.pixelSize();
    if (!face.font->isValid() || size <= 0) {
        d->setFill(color);
        d->drawOutlines(face, glyphs, positions, origin);
    } else {
        std::string& out = d->content;
        // The text object is left open for the next run. BT resets the text matrix, so no earlier
        // line start holds any more.
        if (!d->inText) {
            out += "BT\n";
            d->inText = true;
            d->lineStart = QPointF(std::numeric_limits<double>::quiet_NaN(), 0);
        }
        d->setFill(color);
        // The font belongs to the graphics state and outlasts the text object, so it is set again
        // only when the face or the size changes.
        if (d->state.face != face.resource || d->state.size != size) {
            d->state.face = face.resource;
            d->state.size = size;
            out += "/F" + std::to_string(face.resource) + ' ';
            appendNumber(out, size);
            out += " Tf\n";
        }
        // Text mode 2 fills and also strokes each glyph, and the outline, a thirtieth of the font
        // size, thickens it: 10 units at size 300.
        if (face.syntheticBold) {
            d->setStroke(color, size / 30.0);
            out += "2 Tr\n";
        }
        // One string of glyphs per line of the run, placed from the start of the text object's
        // last line; a glyph that the font's own advance would put elsewhere (kerning) is moved
        // there by a number between the glyphs.
        const double tolerance = 0.002 * d->unitsPerPoint;
        // The length of a thousandth of the font size in the caller's units, the measure of both
        // glyph widths and the numbers between strings.
        const double perWidth = size / 1000.0;
        double pen = 0;
        double lineY = std::numeric_limits<double>::quiet_NaN();
        bool inArray = false, inString = false;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const quint32 g = glyphs[i];
            // A glyph number beyond the font's count has no place in `used` or `widths` and is
            // left out.
            if (g >= face.used.size()) continue;
            // The width is fixed at the first use. In another size the layout may round its
            // advances differently; the pen check below then moves the glyphs where needed.
            if (!face.used[g]) {
                face.used[g] = true;
                const QList<QPointF> advance = raw.advancesForGlyphIndexes(QList<quint32>{g});
                face.widths[g] = advance.isEmpty()
                                     ? rounded4(face.font->advance(g) * 1000.0 / face.font->unitsPerEm())
                                     : rounded4(advance.first().x() / perWidth);
            }
            const QPointF p = positions[i] + origin;
            if (!inArray || p.y() != lineY) {
                if (inArray) out += inString ? ")] TJ\n" : "] TJ\n";
                if (face.syntheticItalic || std::isnan(d->lineStart.x())) {
                    out += face.syntheticItalic ? "1 0 -0.2 -1 " : "1 0 0 -1 ";
                    appendNumber(out, p.x());
                    out += ' ';
                    appendNumber(out, p.y());
                    out += " Tm\n[(";
                } else {
                    // The text matrix turns y upwards: a move down the page is a negative one.
                    appendNumber(out, p.x() - d->lineStart.x());
                    out += ' ';
                    appendNumber(out, d->lineStart.y() - p.y());
                    out += " Td\n[(";
                }
                // After a slanted line the start is marked unknown, so the next run sets the whole
                // matrix and an upright face doesn't inherit the slant.
                d->lineStart =
                    face.syntheticItalic ? QPointF(std::numeric_limits<double>::quiet_NaN(), 0) : p;
                inArray = inString = true;
                pen = p.x();
                lineY = p.y();
            } else if (std::abs(p.x() - pen) > tolerance) {
                // Such a number is subtracted from the pen, so a move to the right is negative. At
                // size 200, a glyph due 3 units further right gives -3 / 0.2 = -15.
                const double shift = std::round(-(p.x() - pen) / perWidth * 100.0) / 100.0;
                if (inString) out += ')';
                appendNumber(out, shift);
                out += '(';
                inString = true;
                // Moved by the rounded figure that was written, not by the exact gap, so the pen
                // stays where a reader has it and rounding errors don't add up.
                pen -= shift * perWidth;
            } else if (!inString) {
                out += '(';
                inString = true;
            }
            appendGlyph(out, g);
            pen += face.widths[g] * perWidth;
        }
        if (inArray) out += inString ? ")] TJ\n" : "] TJ\n";
        // The text mode also outlasts the text object, so it must be put back or later text would
        // come out bold.
        if (face.syntheticBold) out += "0 Tr\n";
    }
    if (run.underline() || run.strikeOut() || run.overline()) {
        const double left = positions.first().x() + origin.x();
        // The last position is where that glyph starts, so its advance is added for the bar to
        // reach its end.
        const double right = positions.last().x() + origin.x() +
                             raw.advancesForGlyphIndexes(QList<quint32>{glyphs.last()}).value(0).x();
        const double baseline = positions.first().y() + origin.y();
        // At least half a point, so that the bar stays visible in small type.
        const double thickness = std::max(raw.lineThickness(), 0.5 / d->unitsPerPoint);
        if (run.underline()) d->drawDecoration(left, right, baseline + raw.underlinePosition(), thickness);
        if (run.strikeOut()) d->drawDecoration(left, right, baseline - raw.xHeight() / 2, thickness);
        if (run.overline()) d->drawDecoration(left, right, baseline - raw.ascent(), thickness);
    }
}

// Writes one embedded font as five linked objects. It must wait until the last page is done, since
// the subset, the widths and the character map all cover just the glyphs marked by then.
void PdfWriter::Impl::writeFace(const Face& face, int fontObject) {
    const TrueTypeFont& f = *face.font;
    const int cidFont = newObject(), descriptor = newObject(), program = newObject(), toUnicode = newObject();
    // A subset's name starts with a tag of six capitals of its own.
    QByteArray tag;
    // The resource number in base 26, lowest letter first: face 1 gives BAAAAA and face 27 gives
    // BBAAAA, so no two faces share a tag.
    for (int n = face.resource, i = 0; i < 6; ++i, n /= 26)
        tag += char('A' + n % 26);
    QByteArray psName = f.postScriptName().toLatin1();
    if (psName.isEmpty()) psName = "Font" + QByteArray::number(face.resource);
    const QByteArray name = "/" + tag + "+" + psName;
    // PDF wants font measures in thousandths of the em; with 2048 units to the em, 1024 becomes
    // 500.
    const double unit = 1000.0 / f.unitsPerEm();

    writeObject(fontObject, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                                " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cidFont) +
                                " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");

    QByteArray widths = "[";
    // Widths are grouped by runs of neighbouring used glyphs: with 3, 4 and 7 used, the array
    // reads like "3 [500 600] 7 [250]". The inner loop moves `g` on, so the outer one has no step
    // of its own.
    for (size_t g = 0; g < face.used.size();) {
        if (!face.used[g]) {
            ++g;
            continue;
        }
        widths += QByteArray::number(qulonglong(g)) + " [";
        for (bool first = true; g < face.used.size() && face.used[g]; ++g, first = false) {
            if (!first) widths += ' ';
            appendNumber(widths, face.widths[g], 4);
        }
        widths += "] ";
    }
    widths += ']';
    // With identity mappings the two bytes in a string are the glyph number itself, so the
    // embedded subset has to keep the font's original numbering.
    writeObject(cidFont, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                             " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                             " /FontDescriptor " +
                             QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /W " + widths +
                             " >>");

    QByteArray desc = "<< /Type /FontDescriptor /FontName " + name + " /Flags ";
    // The flags add up: 32 for a nonsymbolic font, 1 for fixed pitch and 64 for italic, so a
    // fixed-pitch italic has 97.
    desc += QByteArray::number(32 | (f.fixedPitch ? 1 : 0) | (f.italicAngle != 0 || f.italic ? 64 : 0));
    desc += " /FontBBox [";
    appendNumber(desc, std::round(f.bbox.x() * unit));
    desc += ' ';
    appendNumber(desc, std::round(f.bbox.y() * unit));
    desc += ' ';
    appendNumber(desc, std::round((f.bbox.x() + f.bbox.width()) * unit));
    desc += ' ';
    appendNumber(desc, std::round((f.bbox.y() + f.bbox.height()) * unit));
    desc += "] /ItalicAngle ";
    appendNumber(desc, f.italicAngle);
    desc += " /Ascent ";
    appendNumber(desc, std::round(f.ascent * unit));
    desc += " /Descent ";
    appendNumber(desc, std::round(f.descent * unit));
    desc += " /CapHeight ";
    appendNumber(desc, std::round(f.capHeight * unit));
    desc += " /StemV 80 /FontFile2 " + QByteArray::number(program) + " 0 R >>";
    writeObject(descriptor, desc);

    const QByteArray subset = f.subset(face.used);
    // /Length1 is the size of the font before compression, while writeStream adds /Length for the
    // bytes stored.
    writeStream(program, " /Length1 " + QByteArray::number(subset.size()), subset, true);

    // What each glyph stands for, so that text can be searched and copied.
    const std::vector<char32_t> chars = f.charactersOfGlyphs();
    QByteArray map;
    int count = 0;
    QByteArray ranges;
    // A block starts with its count, so the entries are gathered first. A block may hold no more
    // than 100 of them, hence the call at every hundredth and once more for the rest.
    auto flush = [&] {
        if (count == 0) return;
        map += QByteArray::number(count) + " beginbfchar\n" + ranges + "endbfchar\n";
        ranges.clear();
        count = 0;
    };
    for (size_t g = 0; g < face.used.size() && g < chars.size(); ++g) {
        // A glyph with no character of its own is left out of the map; it still prints.
        if (!face.used[g] || chars[g] == 0) continue;
        ranges += '<';
        appendHex4(ranges, quint32(g));
        ranges += "> <";
        const char32_t c = chars[g];
        if (c < 0x10000) {
            appendHex4(ranges, c);
        } else {
            // Beyond U+FFFF the character is written as a surrogate pair: U+1F600 leaves 0xF600,
            // which splits into D83D and DE00.
            appendHex4(ranges, 0xD800 + ((c - 0x10000) >> 10));
            appendHex4(ranges, 0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        ranges += ">\n";
        if (++count == 100) flush();
    }
    flush();
    writeStream(toUnicode, QByteArray(),
                "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                    map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n",
                true);
}

bool PdfWriter::finish() {
    // False when open() failed or was not called, and on a second call, since the file is let go
    // of at the end.
    if (!d->file) return false;
    QByteArray fonts;
    for (const auto& face : d->faces) {
        // Faces drawn only as outlines, or with no glyph marked, have nothing to embed. The others
        // keep the resource number their pages already use, so gaps in the numbering are fine.
        if (!face->font->isValid() ||
            std::find(face->used.begin(), face->used.end(), true) == face->used.end())
            continue;
        const int object = d->newObject();
        d->writeFace(*face, object);
        fonts += " /F" + QByteArray::number(face->resource) + ' ' + QByteArray::number(object) + " 0 R";
    }
    QByteArray resources = "<< /ProcSet [/PDF /Text /ImageB /ImageC]";
    if (!fonts.isEmpty()) resources += " /Font <<" + fonts + " >>";
    if (!d->images.empty()) {
        resources += " /XObject <<";
        for (size_t i = 0; i < d->images.size(); ++i)
            resources += " /Im" + QByteArray::number(qulonglong(i + 1)) + ' ' +
                         QByteArray::number(d->images[i]) + " 0 R";
        resources += " >>";
    }
    resources += " >>";
    d->writeObject(Impl::kResources, resources);

    QByteArray tree = "<< /Type /Pages /Kids [";
    for (size_t i = 0; i < d->pages.size(); ++i) {
        if (i > 0) tree += (i % 16 == 0) ? '\n' : ' ';
        tree += QByteArray::number(d->pages[i]) + " 0 R";
    }
    tree += "] /Count " + QByteArray::number(qulonglong(d->pages.size())) + " >>";
    d->writeObject(Impl::kPageTree, tree);
    d->writeObject(Impl::kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");

    const QDateTime now = host::Clock::now().toUTC();
    d->writeObject(Impl::kInfo, "<< /Title " + textString(d->title) + " /Creator " + textString(d->creator) +
                                    " /Producer " + textString(QStringLiteral("Torvane")) +
                                    " /CreationDate (D:" +
                                    now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z) >>");

    // Taken before the table is written, because startxref must give the offset at which the table
    // begins.
    const qint64 xref = d->position;
    QByteArray table = "xref\n0 " + QByteArray::number(qulonglong(d->offsets.size())) + "\n";
    table += "0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, the space before the line end included, because readers
    // find an object's entry by multiplying its number.
    for (size_t i = 1; i < d->offsets.size(); ++i) {
        if (d->offsets[i] < 0) d->failed = true; // an object promised and never written
        table +=
            QByteArray::number(std::max<qint64>(d->offsets[i], 0)).rightJustified(10, '0') + " 00000 n \n";
    }
    table += "trailer\n<< /Size " + QByteArray::number(qulonglong(d->offsets.size())) +
             " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    d->write(table);
    if (d->failed) {
        d->file->cancel();
        d->file.reset();
        return false;
    }
    // The file counts as made only when this succeeds; writing without errors up to here is not
    // enough.
    const bool committed = d->file->commit();
    if (!committed) d->error = d->file->errorString();
    d->file.reset();
    return committed;
}

} // namespace report
