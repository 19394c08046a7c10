/*
 * Writes a DOCX whose pages are scanned images, one JPEG each, and lets tests read those pages
 * back or alter one on disk. writeScannedCourtFile draws up to 12 pages, saves them as JPEGs, uses
 * them again in turn for longer files and feeds them to ZipOut, while the document's text and
 * relationships build up beside them. Those two go in last, followed by the zip directory. pagesIn
 * and writeOverPageInPlace work on a finished file and find its pages by the entry names given
 * there.
 */
#include "ScannedCourtFile.h"

#include "CostlyDocs.h"
#include "wordproc/WpZip.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QList>
#include <QRandomGenerator>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace wptest {

namespace {

void put16(QByteArray& out, quint32 v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
// Low byte first, as zip wants it: 0x04034b50 goes out as 50 4b 03 04, the "PK" mark that
// writeOverPageInPlace checks for.
void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A zip package written entry by entry straight to its file (no entry larger than 4 GB, no more
// than 65,535 of them: what a DOCX holds).
class ZipOut {
public:
    // Opening empties a file already there. A failure to open is kept in ok_, and add and finish
    // then refuse to work.
    explicit ZipOut(const QString& path) : file_(path) { ok_ = file_.open(QIODevice::WriteOnly); }

    // The sizes and the checksum, taken over the unpacked bytes, are known before anything is
    // written, so the local header goes out complete ahead of the data. `fixedCodes` has an effect
    // only with `deflate`. After one failure ok_ stays false and later calls write nothing.
    bool add(const QString& name, const QByteArray& bytes, bool deflate, bool fixedCodes = false) {
        if (!ok_) return false;
        const QByteArray utf8 = name.toUtf8();
        const quint32 crc = quint32(crc32(
            crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
        QByteArray data = bytes;
        if (deflate) {
            std::optional<QByteArray> packed = fixedCodes ? deflatedWithFixedCodes(bytes) : deflated(bytes);
            if (!packed) return ok_ = false;
            data = *packed;
        }
        const quint16 method = deflate ? 8 : 0;
        const quint32 offset = quint32(file_.pos());
        QByteArray header;
        put32(header, 0x04034b50);
        put16(header, 20);     // version needed
        put16(header, 0x0800); // names in UTF-8
        put16(header, method);
        put16(header, 0x6000); // 12:00
        put16(header, (2026 - 1980) << 9 | 3 << 5 | 14);
        put32(header, crc);
        put32(header, quint32(data.size()));
        put32(header, quint32(bytes.size()));
        put16(header, quint16(utf8.size()));
        put16(header, 0);
        header += utf8;
        if (file_.write(header) != header.size() || file_.write(data) != data.size()) return ok_ = false;
        // The directory repeats the header's fields and adds where the entry begins. It is held in
        // memory because it has to follow the last entry. A field changed above must change here
        // too.
        QByteArray& c = directory_;
        put32(c, 0x02014b50);
        put16(c, 20);
        put16(c, 20);
        put16(c, 0x0800);
        put16(c, method);
        put16(c, 0x6000);
        put16(c, (2026 - 1980) << 9 | 3 << 5 | 14);
        put32(c, crc);
        put32(c, quint32(data.size()));
        put32(c, quint32(bytes.size()));
        put16(c, quint16(utf8.size()));
        put16(c, 0); // extra
        put16(c, 0); // comment
        put16(c, 0); // disk
        put16(c, 0); // internal attributes
        put32(c, 0); // external attributes
        put32(c, offset);
        c += utf8;
        ++entries_;
        return true;
    }

    // Call it once, after the last add: a reader finds the entries through the directory and the
    // record that closes it. The flush brings out write errors that QFile's buffer could still be
    // holding.
    bool finish() {
        if (!ok_) return false;
        const quint32 at = quint32(file_.pos());
        QByteArray end = directory_;
        put32(end, 0x06054b50);
        put16(end, 0);
        put16(end, 0);
        put16(end, quint16(entries_));
        put16(end, quint16(entries_));
        put32(end, quint32(directory_.size()));
        put32(end, at);
        put16(end, 0);
        return file_.write(end) == end.size() && file_.flush();
    }

private:
    static std::optional<QByteArray> deflated(const QByteArray& bytes) {
        z_stream z{};
        // Window bits of -15 give bare deflate data, without zlib's header and trailer, as a zip
        // entry holds it.
        if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
        QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        z.avail_in = uInt(bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        // deflateBound made room for the whole result, so this one call has to finish; any other
        // answer counts as a failure.
        const int r = deflate(&z, Z_FINISH);
        const qsizetype size = qsizetype(z.total_out);
        deflateEnd(&z);
        if (r != Z_STREAM_END) return std::nullopt;
        out.truncate(size);
        return out;
    }

    // One block of the fixed codes, as a packer that never falls back to storing writes it: every
    // byte a code of its own (bytes from 144 up take nine bits), a run of nothing as copies of 258
    // of the byte before.
    static QByteArray deflatedWithFixedCodes(const QByteArray& bytes) {
        QByteArray out;
        quint32 held = 0;
        int count = 0;
        const auto bits = [&](quint32 value, int n) { // the stream's bits, least significant first
            held |= value << count;
            count += n;
            for (; count >= 8; count -= 8, held >>= 8)
                out += char(held & 0xff);
        };
        // Deflate packs its Huffman codes from the top bit while the stream fills from the bottom,
        // so the code is turned round: byte 65 has the code 0x71 and goes in as 0x8E.
        const auto code = [&](quint32 value, int n) { // a code, its most significant bit first
            quint32 reversed = 0;
            for (int i = 0; i < n; ++i)
                reversed |= ((value >> i) & 1) << (n - 1 - i);
            bits(reversed, n);
        };
        bits(1, 1); // the last block
        bits(1, 2); // of the fixed codes
        const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
        for (qsizetype i = 0; i < bytes.size();) {
            // A copy needs a zero already written to copy from, so the first of a run goes out as
            // a byte of its own: 259 zeros make one code of 8 bits and one copy of 13. When fewer
            // than 258 are left, they go byte by byte.
            if (i > 0 && b[i - 1] == 0 && bytes.size() - i >= 258 &&
                std::all_of(b + i, b + i + 258, [](uchar c) { return c == 0; })) {
                code(0xC0 + 5, 8); // length 258
                code(0, 5);        // distance 1
                i += 258;
                continue;
            }
            if (b[i] < 144)
                code(0x30 + b[i], 8);
            else
                code(0x190 + (b[i] - 144), 9);
            ++i;
        }
        code(0, 7); // the block's end
        if (count > 0) out += char(held & 0xff);
        return out;
    }

    QFile file_;
    QByteArray directory_;
    int entries_ = 0;
    bool ok_ = false;
};

// The scan followed by what some programs leave after a JPEG's end: `zeros` bytes of nothing, then
// `high` of bytes from 144 to 255 (which the fixed codes write in nine bits).
QByteArray withTrailer(const QByteArray& jpeg, qint64 zeros, qint64 high, int seed) {
    QByteArray out = jpeg + QByteArray(qsizetype(zeros), '\0');
    // Seeded by page, so pages made from the same scan get different trailers, yet the same ones
    // in each run.
    QRandomGenerator random(quint32(seed) + 1);
    for (qint64 i = 0; i < high; ++i)
        out += char(144 + random.bounded(112));
    return out;
}

// The quality at which the first grey page is saved nearest to `bytes`.
int qualityFor(const QImage& page, qint64 bytes) {
    int best = 75;
    qint64 bestOff = -1;
    for (int quality = 60; quality <= 98; quality += 2) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "JPG", quality);
        const qint64 off = std::abs(jpeg.size() - bytes);
        if (bestOff < 0 || off < bestOff) best = quality, bestOff = off;
        // Sizes are expected to grow with quality, so the search ends at the first one past the
        // target, once it has been weighed too: for 300,000 bytes, with 280,000 at 70 and 310,000
        // at 72, the result is 72.
        if (jpeg.size() > bytes) break;
    }
    return best;
}

// Left open inside w:body, for the pages to follow and the section to close it. The prefixes the
// pages use (w, r, wp, a and pic) have to be declared here.
const char* const kDocumentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";

} // namespace

bool writeScannedCourtFile(const QString& path, const ScannedCourtFile& shape) {
    // A4 with margins of 2.5 cm; each page as tall as 95% of the text, as scanning programs place
    // them.
    constexpr qint64 kEmuPerTwip = 635;
    // The text is 14,004 twips high; 95% of that, cut to 13,303, makes 8,447,405 EMU. The width
    // follows from the proportions 2480 : 3508, in 64 bits because the product passes 20,000
    // million.
    const qint64 cy = qint64((16838 - 2 * 1417) * 0.95) * kEmuPerTwip;
    const qint64 cx = cy * 2480 / 3508;
    QList<QImage> drawn;
    for (int i = 0; i < std::min(shape.pages, 12); ++i)
        drawn.append(scannedPageImage(i, shape.colour, !shape.padded));
    // With no pages asked for, this returns before ZipOut would empty a file at `path`. It also
    // keeps the remainder by scans.size() below from dividing by zero.
    if (drawn.isEmpty()) return false;
    // Padded pages are saved at a low quality and filled up with zeros below; the others share the
    // quality that brings the first page closest to pageBytes.
    const int quality = shape.padded ? 20 : qualityFor(drawn.first(), shape.pageBytes);
    QList<QByteArray> scans;
    for (const QImage& page : drawn) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "JPG", quality);
        scans.append(jpeg);
    }
    drawn.clear();

    QByteArray body = kDocumentStart;
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                      "Target=\"styles.xml\"/>";
    bool ok = true;
    {
        ZipOut zip(path);
        ok = zip.add(
                 QStringLiteral("[Content_Types].xml"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                 "<Default Extension=\"rels\" "
                 "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Override PartName=\"/word/document.xml\" "
                 "ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                 "<Override PartName=\"/word/styles.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
                 "</Types>",
                 true) &&
             zip.add(QStringLiteral("_rels/.rels"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "officeDocument\" Target=\"word/document.xml\"/></Relationships>",
                     true) &&
             zip.add(QStringLiteral("word/styles.xml"),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                     "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                     "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/>"
                     "<w:sz w:val=\"24\"/><w:lang w:val=\"es-AR\"/></w:rPr></w:rPrDefault></w:docDefaults>"
                     "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
                     "w:val=\"Normal\"/></w:style></w:styles>",
                     true);
        for (int i = 0; ok && i < shape.pages; ++i) {
            const QByteArray n = QByteArray::number(i + 1);
            const QByteArray& scan = scans[i % scans.size()];
            QByteArray page = i < scans.size() ? scan : jpegNumbered(scan, i + 1);
            if (shape.padded)
                page += QByteArray(std::max<qsizetype>(0, qsizetype(shape.pageBytes) - page.size()), '\0');
            // Comes after the padding, so it adds to pageBytes. When deflated, the 1 MiB of zeros
            // packs to under 7 KB and the 4 MiB of high bytes to 4.5 MiB.
            if (shape.growsWhenPacked) page = withTrailer(page, qint64(1) << 20, qint64(4) << 20, i);
            ok = zip.add(QStringLiteral("word/media/image%1.jpeg").arg(i + 1), page, shape.deflated,
                         shape.growsWhenPacked);
            // Numbered from rId10 on, clear of the rId1 that the styles have; the r:embed below
            // must carry the same id.
            const QByteArray id = "rId" + QByteArray::number(i + 10);
            rels += "<Relationship Id=\"" + id +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                    "Target=\"media/image" +
                    n + ".jpeg\"/>";
            body += "<w:p><w:pPr>";
            if (i > 0) body += "<w:pageBreakBefore/>";
            body +=
                "<w:spacing w:after=\"0\"/><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:noProof/></w:rPr>"
                "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" +
                QByteArray::number(cx) + "\" cy=\"" + QByteArray::number(cy) +
                "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + n +
                "\" name=\"Imagen " + n +
                "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
                "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"foja" +
                n + ".jpg\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + id +
                "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr bwMode=\"auto\"><a:xfrm>"
                "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
                QByteArray::number(cx) + "\" cy=\"" + QByteArray::number(cy) +
                "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
                "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
        }
        // The paper height and the margins that cy was computed from: change one place and the
        // other has to follow.
        body += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" w:right=\"1701\" "
                "w:bottom=\"1417\" w:left=\"1701\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
                "</w:sectPr></w:body></w:document>";
        rels += "</Relationships>";
        ok = ok && zip.add(QStringLiteral("word/document.xml"), body, true) &&
             zip.add(QStringLiteral("word/_rels/document.xml.rels"), rels, true) && zip.finish();
    }
    // The block above has closed the file by now, and a package cut short is not left behind.
    if (!ok) QFile::remove(path);
    return ok;
}

QList<QByteArray> pagesIn(const QString& docx) {
    QFile file(docx);
    // A file that does not open is passed on as no bytes at all. The pictures come in the order of
    // zip.entries; nothing here sorts them by page number.
    const wordproc::ZipReadResult zip =
        wordproc::readZip(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    QList<QByteArray> media;
    for (auto it = zip.entries.cbegin(); it != zip.entries.cend(); ++it)
        if (it.key().contains(QLatin1String("media/"))) media.append(it.value());
    return media;
}

// Puts zeros over `bytes` bytes of a page's stored data, from `at` on, and leaves the file's size,
// the entry's checksum and the directory as they were. The file's times are read first, before the
// write moves them.
bool writeOverPageInPlace(const QString& path, int page, qint64 at, qint64 bytes, bool putTimeBack) {
    struct stat before {};
    if (::stat(QFile::encodeName(path).constData(), &before) != 0) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    const QByteArray all = file.readAll();
    // The entry's local header, the first place its name stands in the package.
    const QByteArray name = QStringLiteral("word/media/image%1.jpeg").arg(page).toUtf8();
    const qsizetype named = all.indexOf(name);
    // A local header has 30 bytes before its name. The first test also covers a name that was not
    // found, where indexOf gives -1.
    if (named < 30 || all.mid(named - 30, 4) != QByteArray("PK\x03\x04", 4)) return false;
    const auto le16 = [&](qsizetype i) {
        return qsizetype(quint8(all[i])) | qsizetype(quint8(all[i + 1])) << 8;
    };
    // The last two bytes before the name are the length of the extra field, which stands between
    // the name and the data.
    const qint64 data = named + name.size() + le16(named - 2);
    // The limit tested is the end of the package, so the caller has to keep `at` + `bytes` within
    // the page: past it lie the entries that follow.
    if (data + at + bytes > all.size() || !file.seek(data + at) ||
        file.write(QByteArray(qsizetype(bytes), '\0')) != bytes || !file.flush())
        return false;
    file.close();
    if (!putTimeBack) return true;
    // Done after closing, since a later write would move the time again. The change time (ctime)
    // cannot be set this way and still moves.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace wptest
