/*
 * Decides whether a document file may be read, by the host's own refusal, a size limit per format
 * and a look at the first bytes. documentFileRefusal() runs these checks without loading the whole
 * file, while readDocumentFile() loads it under the same limit and applies the same content check.
 * reopenRefusal() holds the size of a file to be saved against that limit too. Refusals are
 * Spanish texts, and an empty one means no objection.
 */
#include "WpDocumentFiles.h"

#include "WpDocx.h"
#include "WpTextControl.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace wordproc {

namespace {

constexpr qint64 kMaxTextBytes = qint64(32) << 20;
constexpr qint64 kMaxCarrierBytes = qint64(512) << 20;
constexpr qint64 kMaxPackageBytes = qint64(1280) << 20;
// Enough of the file to tell bytes from text.
constexpr qint64 kHeadBytes = 64 << 10;

// The formats in which a zero byte counts as binary data; flat XML is not among them.
bool isText(int format) {
    return format == WpFormatText || format == WpFormatHtml || format == WpFormatCss || format == WpFormatRtf;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// What the first bytes say the file is not.
QString contentRefusal(const QString& path, const QByteArray& head, int format) {
    // The length is given because the signature's sixteenth byte is the zero, which a plain C
    // string would drop.
    if (head.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return QStringLiteral("%1 es una base de datos, no un documento: no se abre en el editor.")
            .arg(shown(path));
    // UTF-16 text is full of zero bytes ("A" is 41 00), so a file opening with the mark FF FE is
    // let through.
    if (isText(format) && !head.startsWith("\xFF\xFE") && head.contains('\0'))
        return QStringLiteral(
                   "%1 no es un documento de texto (tiene datos binarios): no se abre en el editor.")
            .arg(shown(path));
    // An empty file passes here and is left to the reader; otherwise a .docx must open with a zip
    // entry's signature.
    if (format == WpFormatDocx && !head.isEmpty() && !head.startsWith("PK\x03\x04"))
        return QStringLiteral("%1 no es un documento de Word (.docx): no se abre en el editor.")
            .arg(shown(path));
    return {};
}

} // namespace

qint64 maxDocumentFileBytes(int format) {
    switch (format) {
    case WpFormatText:
    case WpFormatHtml:
    case WpFormatCss:
        return kMaxTextBytes;
    case WpFormatDocx:
    case WpFormatDoc:
        return kMaxPackageBytes;
    case WpFormatXml:
        return kMaxFlatPackageBytes;
    // RTF lands here, along with any format not listed.
    default:
        return kMaxCarrierBytes;
    }
}

QString documentFileRefusal(const QString& path, int format) {
    // The host's refusal comes first, before this function asks for the file's size or bytes.
    if (QString why = host::OutsideFiles::refusal(path); !why.isEmpty()) return why;
    const QFileInfo file(path);
    if (file.exists() && file.size() > maxDocumentFileBytes(format))
        return host::OutsideFiles::tooLarge(path, file.size(), maxDocumentFileBytes(format));
    const host::OutsideRead head = host::OutsideFiles::head(path, kHeadBytes);
    // A file that cannot be read is told by its reader, with the system's reason.
    if (!head.ok()) return {};
    return contentRefusal(path, head.bytes, format);
}

QString reopenRefusal(int format, qint64 size) {
    // A size equal to the limit still passes, as in documentFileRefusal().
    if (size <= maxDocumentFileBytes(format)) return {};
    const QLocale spanish(QLocale::Spanish, QLocale::Argentina);
    const auto megabytes = [&](qint64 bytes) {
        return spanish.toString(double(bytes) / (1024.0 * 1024.0), 'f', bytes < (qint64(10) << 20) ? 1 : 0);
    };
    return QStringLiteral("ocuparía %1 MB, y lo más que se lee de un archivo de ese tipo son %2 MB")
        .arg(megabytes(size), megabytes(maxDocumentFileBytes(format)));
}

host::OutsideRead readDocumentFile(const QString& path, int format) {
    host::OutsideRead r = host::OutsideFiles::read(path, maxDocumentFileBytes(format));
    if (!r.ok()) return r;
    // Looks at the same first 64 KB as documentFileRefusal(), so both judge the same bytes. On
    // refusal the bytes are dropped, and the caller gets the reason without the content.
    if (QString why = contentRefusal(path, r.bytes.left(kHeadBytes), format); !why.isEmpty()) {
        r.refusal = why;
        r.refused = true;
        r.bytes.clear();
    }
    return r;
}

} // namespace wordproc
