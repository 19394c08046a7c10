/*
 * Builds small documents and pictures in memory, byte by byte where a format's details matter, and
 * returns them as QByteArrays. The DOCX makers write body markup and relationship entries as
 * strings, tie the two together by relationship ids, and pass them with any extra parts to `docx`,
 * which adds the fixed package parts and has `wordproc::writeZip` pack the list. RTF and HTML are
 * plain concatenations with the picture as hex or base64. The damaged PNGs and JPEGs start from
 * one generated stamp, encoded by Qt, and are then edited at offsets found by searching for chunk
 * names or markers. `picturesKeptIn` goes the other way and reads picture bytes back out of a
 * loaded QTextDocument.
 */
#include "OutsideDocs.h"

#include "wordproc/WpImages.h"
#include "wordproc/WpZip.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <tuple>
#include <utility>
#include <zlib.h>

namespace wptest {

namespace {

// At most two colours: `colour` everywhere but a black pixel at the top left. `gifPicture` counts
// on this, since it knows no more than black and not black, and `rtfWithDib` states the same 8 by
// 6 size.
QImage sample(QColor colour) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    return image;
}

// Low byte first, as GIF stores its sizes: 8 becomes 08 00. Bits above the sixteenth are dropped.
void putLe16(QByteArray& out, int v) {
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// The package's list of its parts' types, as a maker of DOCX writes it: each kind of picture by
// its extension, each part of the document by its name.
QByteArray contentTypes(const QList<wordproc::ZipEntry>& parts) {
    // Both the main document's type and those of the kinds below are this prefix with an ending
    // added.
    const QByteArray office = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                       "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                       "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
                       "<Override PartName=\"/word/document.xml\" ContentType=\"" +
                       office + "document.main+xml\"/>";
    for (const wordproc::ZipEntry& part : parts) {
        // The last step of the path, so that "word/header1.xml" is judged as "header1.xml".
        const QString name = part.name.section(QLatin1Char('/'), -1);
        // The kind is matched by the start of the name, so numbered parts are found too:
        // "word/header2.xml" gets the type ending in "header+xml". No kind here begins with
        // another, so a part gets at most one entry. Pictures are not listed by name but fall
        // under the extensions above.
        for (const char* kind :
             {"header", "footer", "settings", "styles", "numbering", "footnotes", "comments"})
            if (part.name.startsWith(QLatin1String("word/")) && name.startsWith(QLatin1String(kind)) &&
                name.endsWith(QLatin1String(".xml")))
                types += "<Override PartName=\"/" + part.name.toUtf8() + "\" ContentType=\"" + office + kind +
                         "+xml\"/>";
    }
    return types + "</Types>";
}
// The way in from the package to its main part. Its "rId1" is an id of the package's own list and
// can't clash with the ids in the document's relationships.
const QByteArray kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
// Declared on the root of each XML part that uses these prefixes. A fragment with a prefix not
// bound here would make its whole part ill-formed, so a new prefix in any body must be added to
// this list first.
const QByteArray kNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
    "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\"";

// One run with an inline picture. The extent is in EMU, 12700 to the point: 762000 by 571500 is 60
// by 45 points, the 4 to 3 shape of `sample`. `relId` must be the id of a relationship given to
// the same `docx` call, or the picture points at nothing.
QByteArray drawing(const char* relId) {
    return QByteArray("<w:r><w:drawing><wp:inline><wp:extent cx=\"762000\" cy=\"571500\"/><a:graphic>"
                      "<a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"") +
           relId + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// The older VML form of the same picture, also 60 by 45 points. It names its relationship by r:id,
// where the drawing above uses r:embed.
QByteArray vmlPicture(const char* relId) {
    return QByteArray("<w:r><w:pict><v:shape style=\"width:60pt;height:45pt\"><v:imagedata r:id=\"") + relId +
           "\"/></v:shape></w:pict></w:r>";
}

// Takes `body` and `rels` as raw XML, so the caller answers for their being well formed. `more` is
// a copy, and the caller's own list stays as it was.
QByteArray docx(const QByteArray& body, const QByteArray& rels, QList<wordproc::ZipEntry> more) {
    // The argument is worked out before the append, so the types are drawn from the caller's parts
    // alone. The document has its fixed entry there and the relationship files go by their
    // extension.
    more.append({QStringLiteral("[Content_Types].xml"), contentTypes(more), true});
    more.append({QStringLiteral("_rels/.rels"), kPackageRels, true});
    more.append({QStringLiteral("word/document.xml"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + kNamespaces + "><w:body>" + body +
                     "</w:body></w:document>",
                 true});
    more.append({QStringLiteral("word/_rels/document.xml.rels"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                     rels + "</Relationships>",
                 true});
    return wordproc::writeZip(more);
}

// A plain target is relative to the folder of the document: "media/image1.png" means the part
// "word/media/image1.png". With `external` it is an address outside the package, and no part need
// be there for it.
QByteArray imageRel(const char* id, const QString& target, bool external = false) {
    return QByteArray("<Relationship Id=\"") + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" +
           target.toUtf8() + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
}

// A metafile's bytes as Windows writes a placeable one: its header, then records no reader here
// draws.
QByteArray metafile() {
    QByteArray wmf("\xd7\xcd\xc6\x9a", 4);
    wmf.append(QByteArray(18, '\x01'));
    // The length is given because the literal holds zero bytes, at the first of which a plain C
    // string would end.
    wmf.append(QByteArray("\x01\x00\x09\x00\x00\x03", 6));
    wmf.append(QByteArray(40, '\x02'));
    return wmf;
}

} // namespace

QByteArray gifPicture(QColor colour) {
    // Every pixel a code of its own after a clear code, so that no table of strings is ever built:
    // a GIF any reader takes, written without compressing anything.
    const QImage image = sample(colour);
    QByteArray gif("GIF89a");
    putLe16(gif, image.width());
    putLe16(gif, image.height());
    // The top bit says that a global table follows, and the low bits, 1, give its size as 2 to the
    // power of 1 + 1, that is 4 entries.
    gif.append(char(0x81)); // a global table of four colours
    gif.append(char(0));
    gif.append(char(0));
    // Entry 0 is black and entry 1 the colour, the two numbers the pixels use below. The two
    // whites fill the table to the four entries promised, without which a reader would take the
    // next bytes for colours.
    for (const QRgb c : {qRgb(0, 0, 0), colour.rgb(), qRgb(255, 255, 255), qRgb(255, 255, 255)}) {
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    // The image block: its corner at 0, 0, its size the whole screen's, and then a zero byte for
    // no table of its own and rows in plain order.
    gif.append(',');
    putLe16(gif, 0);
    putLe16(gif, 0);
    putLe16(gif, image.width());
    putLe16(gif, image.height());
    gif.append(char(0));
    // With a minimum of 2 bits the numbers 0 to 3 are colours, 4 is the clear code and 5 the end.
    // Codes start at 3 bits, and the clear before each pixel keeps them from growing wider.
    const int minimum = 2, clear = 1 << minimum, end = clear + 1;
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Packs codes from the low bit up. The first pixel gives 4 and 0, six bits in all. The next
    // clear code is added at bit 6 and makes 260 in nine bits, so the byte 04 goes out and one
    // bit, a 1, stays for the next. Fewer than 8 bits are left after a call, so 32 are ample.
    const auto code = [&](int c) {
        bits |= quint32(c) << count;
        count += minimum + 1;
        while (count >= 8) {
            data.append(char(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            code(clear);
            code(image.pixel(x, y) == qRgb(0, 0, 0) ? 0 : 1);
        }
    code(end);
    // The last bits are fewer than a byte. The 48 pixels take 6 bits each and the end code 3, 291
    // in all: 36 full bytes and 3 bits, which would be lost with the end code in them.
    if (count > 0) data.append(char(bits & 0xff));
    gif.append(char(minimum));
    // A block's length is one byte, so the data is cut at 255. The 37 bytes of this picture go in
    // one block.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    // A block of length zero closes the data, and the semicolon closes the file.
    gif.append(char(0));
    gif.append(';');
    return gif;
}

// A whole BMP file, with the file header that `rtfWithDib` takes off again.
QByteArray bmpPicture(QColor colour) {
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    sample(colour).save(&buffer, "BMP");
    return bmp;
}

// `suffix` only names the part and is not checked against the bytes, so a picture can be stored
// under another kind's extension. `vml` picks which of the two markups shows it, and `packed` is
// handed on to the zip entry.
QByteArray docxWithPicture(const QByteArray& picture, const QString& suffix, bool vml, bool packed) {
    const QByteArray body = "<w:p><w:r><w:t>Sello del juzgado:</w:t></w:r>" +
                            (vml ? vmlPicture("rIdPicture") : drawing("rIdPicture")) + "</w:p>";
    const QString media = QStringLiteral("media/image1.") + suffix;
    return docx(body, imageRel("rIdPicture", media), {{QStringLiteral("word/") + media, picture, packed}});
}

namespace {

// The result is a run, so it must stand inside a paragraph, while `content` must be whole
// paragraphs or tables.
QByteArray textBox(const QByteArray& content) {
    return "<w:r><w:pict><v:shape style=\"width:200pt;height:80pt\"><v:textbox><w:txbxContent>" + content +
           "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>";
}

// The width, 1800 twentieths of a point or 90 points, is that of the grid columns in the tables
// here. The text goes in unescaped, so it can't hold an ampersand or an angle bracket.
QByteArray cell(const QByteArray& text) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"1800\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:tc>";
}

} // namespace

QByteArray docxWithTableInABox() {
    const QByteArray table =
        "<w:tbl><w:tblGrid><w:gridCol w:w=\"1800\"/><w:gridCol w:w=\"1800\"/></w:tblGrid>"
        "<w:tr>" +
        cell("Expediente") + cell("1234/2024") + "</w:tr><w:tr>" + cell("Juzgado") + cell("Civil 5") +
        "</w:tr></w:tbl>";
    const QByteArray box = textBox("<w:p><w:r><w:t>Datos de la causa</w:t></w:r></w:p>" + table);
    // The box hangs in the first paragraph, after its text, so the words run: before the box, its
    // title, the table's four cells, after the box.
    return docx("<w:p><w:r><w:t>Antes del recuadro.</w:t></w:r>" + box +
                    "</w:p><w:p><w:r><w:t>Despues del recuadro.</w:t></w:r></w:p>",
                {}, {});
}

// Built from the inside out, each turn wrapping what there is in a box and a paragraph to hold it.
// A depth of 0 gives the line "Centro" alone, and 2 gives it inside a box inside a box.
QByteArray docxWithBoxesNested(int depth) {
    QByteArray nested = "<w:p><w:r><w:t>Centro</w:t></w:r></w:p>";
    for (int i = 0; i < depth; ++i)
        nested = "<w:p>" + textBox(nested) + "</w:p>";
    return docx(nested, {}, {});
}

// All pictures stand in one paragraph, in the order of the list. The number i + 1 is shared by the
// relationship id and the part's name, and so joins the three: "rIdPicture2" leads to
// "word/media/image2.jpg". An empty list leaves the line of text alone.
QByteArray docxWithPictures(const QList<QByteArray>& jpegs) {
    QByteArray body = "<w:p><w:r><w:t>Fojas:</w:t></w:r>", rels;
    QList<wordproc::ZipEntry> media;
    for (int i = 0; i < jpegs.size(); ++i) {
        const QByteArray id = "rIdPicture" + QByteArray::number(i + 1);
        const QString name = QStringLiteral("media/image%1.jpg").arg(i + 1);
        body += drawing(id.constData());
        rels += imageRel(id.constData(), name);
        media.append({QStringLiteral("word/") + name, jpegs[i], false});
    }
    return docx(body + "</w:p>", rels, media);
}

// As `docxWithPictures`, but each picture brings its own extension, so kinds can be mixed in one
// document.
QByteArray docxWithPictureFiles(const QList<std::pair<QByteArray, QString>>& pictures, bool packed) {
    QByteArray body = "<w:p><w:r><w:t>Fojas:</w:t></w:r>", rels;
    QList<wordproc::ZipEntry> media;
    for (int i = 0; i < pictures.size(); ++i) {
        const QByteArray id = "rIdPicture" + QByteArray::number(i + 1);
        const QString name = QStringLiteral("media/image%1.%2").arg(i + 1).arg(pictures[i].second);
        body += drawing(id.constData());
        rels += imageRel(id.constData(), name);
        media.append({QStringLiteral("word/") + name, pictures[i].first, packed});
    }
    return docx(body + "</w:p>", rels, media);
}

// One part and one relationship serve all the showings, so another showing adds some markup to the
// file and no picture data, whatever the picture's size.
QByteArray docxWithPictureShown(const QByteArray& picture, const QString& suffix, int times) {
    QByteArray body = "<w:p><w:r><w:t>Fojas:</w:t></w:r>";
    for (int i = 0; i < times; ++i)
        body += drawing("rIdPicture");
    const QString media = QStringLiteral("media/image1.") + suffix;
    return docx(body + "</w:p>", imageRel("rIdPicture", media),
                {{QStringLiteral("word/") + media, picture, false}});
}

namespace {

// The bytes depend on the encoder Qt uses, so the functions that edit them look their offsets up
// and don't assume any.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The colours change from pixel to pixel, so the encoded data is long enough to be damaged in its
// middle. The formula is fixed, so the picture is the same at each run. Blue goes from 200 down to
// 121 and needs no mask.
QImage stamp() {
    QImage image(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) & 0xff, (x * y) & 0xff, 200 - y));
    return image;
}

// The offset of the data of the PNG's first IDAT chunk, and its length.
std::pair<qsizetype, qsizetype> firstData(const QByteArray& png) {
    // A chunk is its length, its type, its data and a checksum, so the length stands in the four
    // bytes before the name and the data starts four after it. The PNG must have such a chunk, for
    // a failed search is not handled.
    const qsizetype at = png.indexOf("IDAT");
    // High byte first. The casts to uchar matter where char is signed: a byte of 0x80 or more
    // would spread its sign over the higher bits.
    const qsizetype length = (qsizetype(uchar(png[at - 4])) << 24) | (uchar(png[at - 3]) << 16) |
                             (uchar(png[at - 2]) << 8) | uchar(png[at - 1]);
    return {at + 4, length};
}

// Writes high byte first over bytes that must already be there, which is why callers make room
// with zeros beforehand. 15 becomes 00 00 00 0F.
void putBe32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

} // namespace

QByteArray stampPng() {
    return encoded(stamp(), "PNG");
}

// The length and the chunk's checksum stay as they were, so the checksum no longer fits the data.
QByteArray pngWithChangedByte() {
    QByteArray png = stampPng();
    const auto [data, length] = firstData(png);
    // An exclusive or with a value other than zero changes the byte whatever it was, where writing
    // a fixed value might leave it the same.
    png[data + length / 2] = char(png[data + length / 2] ^ 0x5a);
    return png;
}

QByteArray pngWithBrokenData() {
    QByteArray png = stampPng();
    const auto [data, length] = firstData(png);
    // Past the stream's header, a run of bytes no deflate block holds, under a checksum made anew.
    for (qsizetype i = data + 8; i < data + length - 8; ++i)
        png[i] = char(0xff);
    // The checksum covers the type's four letters and the data but not the length, so it starts 4
    // before the data and runs 4 longer. With it right, the damage shows only when the data is
    // inflated, unlike in `pngWithChangedByte`.
    putBe32(png, data + length,
            quint32(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + data - 4), uInt(length + 4))));
    return png;
}

QByteArray jpegCutAfterItsHeader() {
    const QByteArray jpeg = encoded(stamp(), "JPG");
    // Up to the scan's own header, and a few bytes of its data.
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    // The segment's length counts its own two bytes but not the marker's two, hence the 2 added
    // below. A scan of three components has a length of 12, so the cut falls 2 + 12 + 16 = 30
    // bytes after the marker's start.
    const qsizetype header = (uchar(jpeg[scan + 2]) << 8) | uchar(jpeg[scan + 3]);
    return jpeg.left(scan + 2 + header + 16);
}

QByteArray stampJpeg() {
    return encoded(stamp(), "JPG");
}

namespace {

// Where a JPEG's compressed data starts (after its scan's header), and where it ends.
std::pair<qsizetype, qsizetype> scanData(const QByteArray& jpeg) {
    // The first scan marker starts the reckoning, and the last end marker closes it. All between
    // is taken as the data of a single scan; the second offset is that of the end marker itself,
    // one past the data.
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    const qsizetype header = (uchar(jpeg[scan + 2]) << 8) | uchar(jpeg[scan + 3]);
    return {scan + 2 + header, jpeg.lastIndexOf("\xff\xd9")};
}

} // namespace

namespace {

// The stamp as JPEG with its frame header's rows and columns given anew.
QByteArray stampJpegSized(int rows, int columns) {
    QByteArray jpeg = stampJpeg();
    // The baseline frame marker. After it come two bytes of length and one of precision, so the
    // rows are at 5 and 6 and the columns at 7 and 8, high byte first: 80 rows are 00 50. The
    // scan's data is left alone and still holds the stamp's 120 by 80 pixels.
    const qsizetype frame = jpeg.indexOf("\xff\xc0");
    jpeg[frame + 5] = char(rows >> 8);
    jpeg[frame + 6] = char(rows & 0xff);
    jpeg[frame + 7] = char(columns >> 8);
    jpeg[frame + 8] = char(columns & 0xff);
    return jpeg;
}

} // namespace

QByteArray jpegWithRowsAfterItsData() {
    const int rows = stamp().height();
    // Zero rows in the frame header is JPEG's way of saying that the number comes later, in a
    // segment of its own after the first scan. That segment is put in next: its marker, a length
    // of 4, and the 80 rows in two bytes.
    QByteArray jpeg = stampJpegSized(0, stamp().width());
    // The number of rows, after the first scan's data, before the end.
    jpeg.insert(scanData(jpeg).second,
                QByteArray("\xff\xdc\x00\x04", 4) + char(rows >> 8) + char(rows & 0xff));
    return jpeg;
}

QByteArray jpegOfTooManyColumns() {
    // 65535 is the most the two bytes can say. The rows stay true, so it is the width alone that
    // the data doesn't bear out.
    return stampJpegSized(stamp().height(), 65535);
}

QByteArray jpegWithNoiseInItsScan() {
    QByteArray jpeg = stampJpeg();
    const auto [data, end] = scanData(jpeg);
    // The middle third, of bytes that are never a marker's start.
    quint32 r = 2024;
    // With data from 600 to 3600, bytes 1600 to 2599 are replaced. The start and the end stay as
    // encoded, and so does the file's length.
    for (qsizetype i = data + (end - data) / 3; i < data + 2 * (end - data) / 3; ++i) {
        // Unsigned arithmetic wraps at 32 bits by rule, and the starting value is fixed, so the
        // noise is the same at each run.
        r = r * 1664525u + 1013904223u;
        // The remainder by 0xff is 0 to 254, so 0xff can't come up.
        jpeg[i] = char((r >> 24) % 0xff);
    }
    return jpeg;
}

QByteArray jpegWithAStrayMarkerInItsScan() {
    QByteArray jpeg = stampJpeg();
    const auto [data, end] = scanData(jpeg);
    // Inside a scan, 0xff may be followed by a zero or a restart marker, and 0xab is neither. The
    // two bytes are written over, not put in, so nothing after them moves.
    jpeg[data + (end - data) / 2] = char(0xff);
    jpeg[data + (end - data) / 2 + 1] = char(0xab);
    return jpeg;
}

// `type` must be four letters, for it is laid over four bytes and another length would shift the
// data. Any type but gAMA carries the line of text as its data.
QByteArray pngWithBadChecksumOn(const QByteArray& type) {
    const QByteArray png = stampPng();
    const QByteArray data =
        type == "gAMA" ? QByteArray("\x00\x00\xb1\x8f", 4) : QByteArray("Juzgado Civil 5");
    // Room for the length and the type, written in next. The checksum's four bytes are added after
    // the data.
    QByteArray chunk(8, '\0');
    putBe32(chunk, 0, quint32(data.size()));
    chunk.replace(4, 4, type);
    chunk += data;
    chunk.append(4, '\0');
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(4 + data.size())));
    // Turning over one bit makes the sum wrong for certain, while the chunk's length and data stay
    // in order.
    putBe32(chunk, chunk.size() - 4, crc ^ 0x00010000u);
    // After the header, where such chunks stand.
    const qsizetype afterHeader = 8 + 12 + 13;
    // The chunk goes in at byte 33: 8 of signature, then the header chunk's 12 of length, type and
    // checksum and its 13 of data. The rest of the picture follows unchanged.
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

// The file grows by `padding` + 12 bytes and its pixels stay as they were. PNG allows a chunk at
// most 2^31 - 1 bytes, so `padding` must not go past that, and the whole of it is held in memory.
QByteArray pngPadded(const QByteArray& png, qint64 padding) {
    // A private chunk ("prVt": ancillary, private, safe to copy) after the header.
    const qsizetype afterHeader = 8 + 12 + 13;
    QByteArray chunk(8, '\0');
    putBe32(chunk, 0, quint32(padding));
    chunk.replace(4, 4, "prVt");
    chunk.append(QByteArray(qsizetype(padding), '\0'));
    // The sum starts with the type alone and is carried on over the padding. With no padding the
    // loop below does not run, and this is already the whole checksum.
    quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), 4));
    for (qint64 done = 0; done < padding;) {
        // zlib takes its length as a uInt, so the sum is made in steps of at most 1 GiB, each
        // going on from the last. A padding of 1.5 GiB takes two.
        const qint64 step = std::min<qint64>(padding - done, 1 << 30);
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef*>(chunk.constData() + 8 + done), uInt(step)));
        done += step;
    }
    chunk.append(4, '\0');
    putBe32(chunk, chunk.size() - 4, crc);
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

QByteArray rtfWithDib(const QByteArray& bmp) {
    // An RTF bitmap starts at the info header, so the 14 bytes of the BMP's file header are left
    // off. The size written is that of `sample`, so `bmp` should come from `bmpPicture`.
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Sello del juzgado:{\\pict\\dibitmap0\\picw8\\pich6 " +
           bmp.mid(14).toHex() + "}\\par}";
}

// Base64 has no quotes or angle brackets, so the picture can stand in the attribute as it is.
// `mime` is written as given and not checked against the bytes.
QByteArray htmlWithPicture(const QByteArray& picture, const QByteArray& mime) {
    return "<html><body><p>Sello del juzgado:<img src=\"data:" + mime + ";base64," + picture.toBase64() +
           "\"></p></body></html>";
}

// Two comments, one round a stretch of text and one at a bare point, an insertion, two deletions
// with the same words, a footnote, a metafile and a picture linked by its path. Comments,
// footnotes and tracked changes number their ids apart, so the 1 of each is a different thing.
QByteArray docxWithEverythingNotKept() {
    const QByteArray body =
        QByteArray("<w:p><w:r><w:t xml:space=\"preserve\">Autos caratulados </w:t></w:r>"
                   "<w:commentRangeStart w:id=\"0\"/><w:r><w:t>Pérez c/ Gómez</w:t></w:r>"
                   "<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r>"
                   "<w:ins w:id=\"1\" w:author=\"Dra. Peña\"><w:r><w:t xml:space=\"preserve\"> ") +
        kInsertedText + "</w:t></w:r></w:ins><w:del w:id=\"2\" w:author=\"Dra. Peña\"><w:r><w:delText>" +
        kDeletedText +
        "</w:delText></w:r></w:del><w:r><w:t>.</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>"
        "<w:p><w:r><w:t>Segundo párrafo</w:t></w:r><w:del w:id=\"3\" w:author=\"Dra. "
        "Peña\"><w:r><w:delText>" +
        kDeletedText + "</w:delText></w:r></w:del><w:r><w:commentReference w:id=\"1\"/></w:r>" +
        drawing("rIdMetafile") + drawing("rIdLinked") + "</w:p>";
    // The entry of type "separator" is the line drawn above the notes, not a note. The one the
    // text refers to is id 1.
    const QByteArray notes =
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:footnotes ") + kNamespaces +
        "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
        "<w:footnote w:id=\"1\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> " +
        kFootnoteText + "</w:t></w:r></w:p></w:footnote></w:footnotes>";
    // Ids 0 and 1 answer to the two references in the body.
    const QByteArray comments =
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:comments ") + kNamespaces +
        "><w:comment w:id=\"0\"><w:p><w:r><w:t>Verificar carátula</w:t></w:r></w:p></w:comment>"
        "<w:comment w:id=\"1\"><w:p><w:r><w:t>Falta firma</w:t></w:r></w:p></w:comment></w:comments>";
    // The metafile is a part of the package, while the linked picture has a relationship and no
    // part, its file being elsewhere.
    return docx(body,
                imageRel("rIdMetafile", QStringLiteral("media/image1.wmf")) +
                    imageRel("rIdLinked", QStringLiteral("file:///C:/Escaneos/foja12.png"), true),
                {{QStringLiteral("word/footnotes.xml"), notes, true},
                 {QStringLiteral("word/comments.xml"), comments, true},
                 {QStringLiteral("word/media/image1.wmf"), metafile(), true}});
}

// The RTF counterpart of `docxWithEverythingNotKept`, with the same inserted, deleted and footnote
// words from the shared constants but no linked picture. Accents in the literals are hex escapes
// in code page 1252, such as e9 for the accented e of the first surname.
QByteArray rtfWithEverythingNotKept() {
    return QByteArray(
               "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 Autos caratulados "
               "{\\*\\atnid DP}{\\*\\atnauthor Dra. Pe\\'f1a}\\chatn{\\*\\annotation Verificar car\\'e1tula}"
               "P\\'e9rez c/ G\\'f3mez {\\revised ") +
           kInsertedText + "}{\\deleted " + kDeletedText +
           "}.{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} " + kFootnoteText +
           "}\\par Segundo p\\'e1rrafo{\\deleted " + kDeletedText +
           "}{\\*\\atnid DP}\\chatn{\\*\\annotation Falta firma}{\\pict\\wmetafile8\\picw2000\\pich1500 " +
           metafile().toHex() + "}\\par}";
}

namespace {

// The space attribute keeps blanks at the ends of `text`, which may otherwise be dropped. The text
// is not escaped.
QByteArray paragraph(const QByteArray& text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// A content control's properties as Word writes them: its id, a placeholder, and what it is.
QByteArray controlProperties(int id, const QByteArray& kind) {
    // `kind` is the raw element that says what the control is, such as w:text or w:date. Ids are
    // signed, so a negative one is in order.
    return "<w:sdtPr><w:id w:val=\"" + QByteArray::number(id) +
           "\"/><w:placeholder><w:docPart w:val=\"DefaultPlaceholder_-1854013440\"/></w:placeholder>" + kind +
           "</w:sdtPr>";
}

QByteArray settingsPart(const QByteArray& settings) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:settings " + kNamespaces + ">" +
           settings + "</w:settings>";
}

// `root` is "hdr" or "ftr" and both opens and closes the part, which holds a single paragraph.
QByteArray bandPart(const char* root, const QByteArray& text) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:") + root + " " +
           kNamespaces + ">" + paragraph(text) + "</w:" + root + ">";
}

// The general form of `imageRel` for parts inside the package: `type` is the last word of the
// relationship's type, and `target` is relative to the document's folder.
QByteArray partRel(const char* id, const char* type, const char* target) {
    return QByteArray("<Relationship Id=\"") + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
           "\" Target=\"" + target + "\"/>";
}

} // namespace

// Controls stand at each level they can wrap: a cell, a row, a paragraph in a cell, a run in a
// paragraph, and a paragraph of the body.
QByteArray docxFormWithContentControls() {
    const QByteArray dropDown =
        controlProperties(-1712301346, "<w:dropDownList><w:listItem w:value=\"\"/>"
                                       "<w:listItem w:displayText=\"Body copy\" w:value=\"Body copy\"/>"
                                       "<w:listItem w:displayText=\"Heading\" w:value=\"Heading\"/>"
                                       "</w:dropDownList>");
    // Three columns, and three cells in each row once the controls are looked through. A reader
    // that passed over them would find two cells in the first row and miss the second row whole,
    // since that one lies inside two controls, a repeating section and its item.
    const QByteArray table =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
        "<w:tblGrid><w:gridCol w:w=\"1800\"/><w:gridCol w:w=\"1800\"/><w:gridCol w:w=\"1800\"/></w:tblGrid>"
        "<w:tr>" +
        cell("Juzgado") + "<w:sdt>" + dropDown + "<w:sdtContent>" + cell("Body copy") +
        "</w:sdtContent></w:sdt>" + cell("Civil 5") +
        "</w:tr>"
        "<w:sdt>" +
        controlProperties(1024, "<w15:repeatingSection/>") + "<w:sdtContent><w:sdt>" +
        controlProperties(1025, "<w15:repeatingSectionItem/>") + "<w:sdtContent><w:tr>" + cell("Expediente") +
        cell("1234/2024") + cell("Fojas 12") +
        "</w:tr></w:sdtContent></w:sdt></w:sdtContent></w:sdt>"
        "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"1800\" w:type=\"dxa\"/></w:tcPr><w:sdt>" +
        controlProperties(77, "<w:text/>") + "<w:sdtContent>" + paragraph("Actor") +
        "</w:sdtContent></w:sdt></w:tc>"
        "<w:tc><w:tcPr><w:tcW w:w=\"1800\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>Perez</w:t></w:r><w:sdt>" +
        controlProperties(78,
                          "<w:date w:fullDate=\"2026-12-14T00:00:00Z\"><w:dateFormat w:val=\"dd/MM/yyyy\"/>"
                          "</w:date>") +
        "<w:sdtContent><w:r><w:t xml:space=\"preserve\"> "
        "14/12/2026</w:t></w:r></w:sdtContent></w:sdt></w:p></w:tc>"
        "<w:tc><w:tcPr><w:tcW w:w=\"1800\" w:type=\"dxa\"/></w:tcPr><w:p/></w:tc></w:tr></w:tbl>";
    // The body's last block is itself inside a control, so its text is reached only by going into
    // it.
    const QByteArray last = "<w:sdt>" + controlProperties(90, "<w:text/>") + "<w:sdtContent>" +
                            paragraph("Fin del formulario") + "</w:sdtContent></w:sdt>";
    return docx(paragraph("Formulario de la causa") + table + last, {}, {});
}

namespace {

// "Foja 1" to "Foja 3", a page each.
QByteArray threeFojas() {
    // The break ends the first and second paragraphs and not the third, so there are three pages
    // and no empty fourth.
    QByteArray body;
    for (int i = 1; i <= 2; ++i)
        body += "<w:p><w:r><w:t>Foja " + QByteArray::number(i) +
                "</w:t></w:r><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    return body + paragraph("Foja 3");
}

// Three pages under `section` (its properties), with the headers and footers it refers to by
// relation: "rIdH1" the odd pages' header ("Encabezado impar"), "rIdH2" the even pages'
// ("Encabezado par"), "rIdH3" the first page's ("Encabezado primera"), "rIdF…" their footers
// ("Pie …"); those of `even` only with it, and then the settings that have the even pages' own.
QByteArray docxOfBands(const QByteArray& section, bool even) {
    QByteArray rels;
    QList<wordproc::ZipEntry> parts;
    for (const auto& [number, which] :
         {std::pair{"1", "impar"}, std::pair{"2", "par"}, std::pair{"3", "primera"}}) {
        // Without `even` the second pair is left out, parts and relationships both, so `section`
        // must not refer to "rIdH2" or "rIdF2" then.
        if (!even && QByteArray(number) == "2") continue;
        for (const auto& [type, root, letter, words] :
             {std::tuple{"header", "hdr", "H", "Encabezado "}, std::tuple{"footer", "ftr", "F", "Pie "}}) {
            // For the first page's header this is "header3.xml", under the id "rIdH3". The name's
            // start is also what `contentTypes` goes by to give the part its type.
            const QByteArray target = QByteArray(type) + number + ".xml";
            rels += partRel(QByteArray(QByteArray("rId") + letter + number).constData(), type,
                            target.constData());
            parts.append({QStringLiteral("word/") + QString::fromLatin1(target),
                          bandPart(root, QByteArray(words) + which), true});
        }
    }
    // The switch for even pages is a setting of the whole document, not of the section. Without
    // it, references of type "even" have no effect.
    if (even) {
        rels += partRel("rIdS", "settings", "settings.xml");
        parts.append({QStringLiteral("word/settings.xml"), settingsPart("<w:evenAndOddHeaders/>"), true});
    }
    return docx(threeFojas() + section, rels, parts);
}

} // namespace

// The section gives neither a page size nor margins, so a reader must fall back on its own. By
// w:titlePg the first page takes "Encabezado primera", and pages two and three take "Encabezado
// impar".
QByteArray docxWithFirstPageHeaderAndNoPageSize() {
    return docxOfBands("<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH1\"/>"
                       "<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>"
                       "<w:headerReference w:type=\"first\" r:id=\"rIdH3\"/>"
                       "<w:footerReference w:type=\"first\" r:id=\"rIdF3\"/>"
                       "<w:titlePg/></w:sectPr>",
                       false);
}

// `properties` is raw XML put inside the section. No header or footer parts go with it, so it
// should hold no references to them.
QByteArray docxWithSectionSaying(const QByteArray& properties) {
    return docx(threeFojas() + "<w:sectPr>" + properties + "</w:sectPr>", {}, {});
}

// The three pages show the three kinds in turn: page 1 "Encabezado primera", page 2 "Encabezado
// par", page 3 "Encabezado impar", with the footers to match.
QByteArray docxWithEvenPageHeaders() {
    // As Word writes the references: the even pages', the odd pages', then the first page's.
    return docxOfBands(
        "<w:sectPr><w:headerReference w:type=\"even\" r:id=\"rIdH2\"/>"
        "<w:headerReference w:type=\"default\" r:id=\"rIdH1\"/>"
        "<w:footerReference w:type=\"even\" r:id=\"rIdF2\"/>"
        "<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>"
        "<w:headerReference w:type=\"first\" r:id=\"rIdH3\"/>"
        "<w:footerReference w:type=\"first\" r:id=\"rIdF3\"/>"
        "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1701\" w:bottom=\"1417\" "
        "w:left=\"1701\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/><w:cols w:space=\"708\"/>"
        "<w:titlePg/><w:docGrid w:linePitch=\"360\"/></w:sectPr>",
        true);
}

QByteArray rtfWithEvenPageHeaders(bool leftFirst) {
    // A band is a group of its own, so the formatting set in it ends at its closing brace and does
    // not reach the body.
    const auto band = [](const char* word, const char* text) {
        return QByteArray("{\\") + word + " \\pard\\plain\\f0\\fs20 " + text + "\\par}";
    };
    const QByteArray right = band("headerr", "Encabezado impar") + band("footerr", "Pie impar");
    // With facing pages, left pages are the even ones and right pages the odd. `leftFirst` changes
    // only which pair is written first, not what any page should show.
    const QByteArray left = band("headerl", "Encabezado par") + band("footerl", "Pie par");
    // As Word writes a section: the left pages' and the right pages' bands, then the first page's.
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\paperw11906\\paperh16838"
           "\\margl1701\\margr1701\\margt1417\\margb1417\\facingp\\sectd\\titlepg\\headery708\\footery708" +
           (leftFirst ? left + right : right + left) + band("headerf", "Encabezado primera") +
           band("footerf", "Pie primera") +
           "\\pard\\plain\\f0\\fs20 Foja 1\\par\\page Foja 2\\par\\page Foja 3\\par}";
}

// The picture stands straight in the body, with no paragraph or run round it, which is why
// `vmlPicture` and its run are not used. The part is named as a PNG, so `picture` should be one.
QByteArray docxWithPictureBetweenParagraphs(const QByteArray& picture) {
    return docx(paragraph("Foja 1") +
                    "<w:pict><v:shape style=\"width:60pt;height:45pt\"><v:imagedata r:id=\"rIdScan\"/>"
                    "</v:shape></w:pict>" +
                    paragraph("Foja 2"),
                imageRel("rIdScan", QStringLiteral("media/image1.png")),
                {{QStringLiteral("word/media/image1.png"), picture, false}});
}

// One entry for each image fragment, in the order of the text. Blocks inside tables and frames are
// met too, as a QTextDocument strings all its blocks in one chain. Whatever `imageData` gives is
// added, even if it is empty, so the length of the list tells how many were found.
QList<QByteArray> picturesKeptIn(const QTextDocument* doc) {
    QList<QByteArray> pictures;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures.append(wordproc::imageData(doc, it.fragment().charFormat().toImageFormat()).bytes);
    return pictures;
}

// Two kinds of text outside the usual runs. The words of the HTML part are reached only through
// the relationship "rIdChunk", and the formula's are in m:t, so a reader that gathers w:t alone
// finds "Antes", "Monto: " and "Despues".
QByteArray docxWithUnreadParts() {
    const QByteArray html = "<html><body><p>Texto de otro documento</p></body></html>";
    return docx(
        paragraph("Antes") + "<w:altChunk r:id=\"rIdChunk\"/>" +
            "<w:p><w:r><w:t xml:space=\"preserve\">Monto: </w:t></w:r><m:oMath><m:r><m:t>x+1</m:t></m:r>"
            "</m:oMath></w:p>" +
            paragraph("Despues"),
        partRel("rIdChunk", "aFChunk", "chunk.htm"), {{QStringLiteral("word/chunk.htm"), html, true}});
}

} // namespace wptest
