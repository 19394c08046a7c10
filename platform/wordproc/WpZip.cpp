#include "wordproc/WpZip.h"

#include "wordproc/WpHeldPackage.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpOpenWork.h"
#include "wordproc/WpPngPicture.h"

#include <QFile>
#include <QLocale>
#include <QStringList>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace wordproc {

namespace {

const QString kCorrupt = QStringLiteral("El archivo no es un documento válido o está dañado.");

QString megabytes(qint64 bytes) {
    return QLocale(QLocale::Spanish, QLocale::Argentina).toString((bytes + (1 << 20) - 1) >> 20);
}

// The kinds of the pictures among the entries to be read (their name's extension), for a refusal
// to say what makes the document that large.
QString convertedKinds(const QStringList& names) {
    QStringList kinds;
    for (const QString& name : names) {
        const QString suffix = name.section(QLatin1Char('.'), -1).toUpper();
        if (name.contains(QLatin1String("media/")) && !suffix.isEmpty() && !kinds.contains(suffix))
            kinds.append(suffix);
    }
    return kinds.isEmpty() ? QStringLiteral("su texto")
                           : QStringLiteral("su texto y sus imágenes ") + kinds.join(QStringLiteral(", "));
}

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

} // namespace

bool isKeptPictureEntry(const QString& name) {
    for (const char* suffix : {".png", ".jpg", ".jpeg", ".jpe", ".jfif"})
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
    return false;
}

namespace {

bool readExactly(zip_file_t* file, char* into, qint64 n) {
    qint64 got = 0;
    while (got < n) {
        const zip_int64_t r = zip_fread(file, into + got, zip_uint64_t(n - got));
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

bool skipBytes(zip_file_t* file, qint64 n) {
    static thread_local std::vector<char> scratch(1 << 20);
    while (n > 0) {
        const qint64 step = std::min<qint64>(n, qint64(scratch.size()));
        if (!readExactly(file, scratch.data(), step)) return false;
        n -= step;
    }
    return true;
}

// A PNG entry read chunk by chunk, the chunks not kept (pngChunkKept) read through and dropped:
// its signature and the chunks kept, to its end. What is not PNG chunks is read as it comes, at
// most `declared` bytes. Nullopt when the kept bytes pass `maxKept`; a stream that ends early
// keeps what came (the readers tell the picture damaged).
std::optional<QByteArray> readSlimPng(zip_file_t* file, qint64 declared, qint64 maxKept) {
    QByteArray out(8, Qt::Uninitialized);
    if (!readExactly(file, out.data(), 8)) return QByteArray();
    qint64 read = 8;
    const auto rest = [&]() -> std::optional<QByteArray> {
        if (declared - read > maxKept - out.size()) return std::nullopt;
        const qsizetype at = out.size();
        out.resize(at + qsizetype(declared - read));
        if (!readExactly(file, out.data() + at, declared - read)) out.truncate(at);
        return out;
    };
    if (!out.startsWith("\x89PNG\r\n\x1a\n")) return rest();
    char header[8];
    while (read + 12 <= declared && readExactly(file, header, 8)) {
        read += 8;
        const auto* p = reinterpret_cast<const uchar*>(header);
        const qint64 length = (qint64(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        const qint64 body = length + 4; // its data and checksum
        if (body > declared - read) {
            out.append(header, 8); // damaged: kept as it came
            return rest();
        }
        if (pngChunkKept(header + 4, length)) {
            if (out.size() + 8 + body > maxKept) return std::nullopt;
            const qsizetype at = out.size();
            out.resize(at + 8 + qsizetype(body));
            std::memcpy(out.data() + at, header, 8);
            if (!readExactly(file, out.data() + at + 8, body)) {
                out.truncate(at);
                return out;
            }
        } else if (!skipBytes(file, body)) {
            return out;
        }
        read += body;
        if (QByteArrayView(header + 4, 4) == "IEND") break;
    }
    return out;
}

// A JPEG's bytes through the segment that starts its data (its tables, frame and colours), read
// from the start of the entry; nullopt when the entry is no JPEG or its data does not start within
// a megabyte.
std::optional<QByteArray> jpegHead(zip_file_t* file, qint64 declared) {
    QByteArray head;
    const auto readTo = [&](qint64 size) {
        size = std::min(size, declared);
        if (size > head.size()) {
            const qsizetype at = head.size();
            head.resize(qsizetype(size));
            if (!readExactly(file, head.data() + at, size - at)) return false;
        }
        return true;
    };
    if (!readTo(16 << 10) || !head.startsWith("\xff\xd8\xff")) return std::nullopt;
    qint64 at = 2;
    while (at < (1 << 20)) {
        if (!readTo(at + 4) || head.size() < at + 4) return std::nullopt;
        if (uchar(head[at]) != 0xff) return std::nullopt;
        const uchar kind = uchar(head[at + 1]);
        if (kind == 0xff) {
            ++at;
            continue;
        }
        const int length = (uchar(head[at + 2]) << 8) | uchar(head[at + 3]);
        if (length < 2) return std::nullopt;
        const qint64 end = at + 2 + length;
        if (kind == 0xda) {
            if (!readTo(end) || head.size() < end) return std::nullopt;
            head.truncate(qsizetype(end));
            return head;
        }
        at = end;
    }
    return std::nullopt;
}

ZipReadResult readArchive(zip_t* archive, const ZipLimits& limits,
                          const std::shared_ptr<WpHeldPackage>& package = {});

} // namespace

ZipReadResult readZip(const QByteArray& zip, const ZipLimits& limits) {
    ZipReadResult out;
    out.error = kCorrupt;
    if (zip.size() < 22) return out;
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &err);
    if (!src) {
        zip_error_fini(&err);
        return out;
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(src, ZIP_RDONLY, &err));
    zip_error_fini(&err);
    if (!archive) {
        zip_source_free(src);
        return out;
    }
    return readArchive(archive.get(), limits);
}

ZipReadResult readZipFile(const QString& path, const ZipLimits& limits) {
    ZipReadResult out;
    out.error = kCorrupt;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) return out;
    // Open as long as a picture held in it is: closed at the end of the read when none is.
    const std::shared_ptr<WpHeldPackage> package = holdPackage(archive, path);
    return readArchive(archive, limits, package);
}

namespace {

ZipReadResult readArchive(zip_t* archive, const ZipLimits& limits,
                          const std::shared_ptr<WpHeldPackage>& package) {
    ZipReadResult out;
    out.error = kCorrupt;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) return out;
    if (count > limits.maxEntries) {
        out.error =
            QStringLiteral("El documento es demasiado grande: tiene %1 partes, y se admiten hasta %2; "
                           "no se abre.")
                .arg(count)
                .arg(limits.maxEntries);
        return out;
    }
    // Every entry's declared size first: a refusal comes before anything is unpacked.
    struct Entry {
        zip_uint64_t index;
        QString name;
        qint64 size;
    };
    QList<Entry> entries;
    QStringList read;
    qint64 readTotal = 0, pictureTotal = 0, pngTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !st.name || !(st.valid & ZIP_STAT_SIZE))
            return out;
        const QString name = QString::fromUtf8(st.name);
        if (name.endsWith(QLatin1Char('/'))) continue; // a folder
        const qint64 size = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 62));
        if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            // Weighed by what is kept of it, once read.
            pngTotal += size;
        } else if (isKeptPictureEntry(name)) {
            if (size > limits.maxPictureBytes) {
                out.error = QStringLiteral("El documento es demasiado grande: una imagen ocupa %1 MB (%2), y "
                                           "se admiten hasta %3 MB por imagen; no se abre.")
                                .arg(megabytes(size), name.section(QLatin1Char('/'), -1),
                                     megabytes(limits.maxPictureBytes));
                return out;
            }
            // Held where it lies, if it proves a JPEG: weighed by what is read.
            if (!(package && size >= kHeldPictureBytes)) pictureTotal += size;
        } else {
            if (size > limits.maxEntryBytes) {
                out.error = QStringLiteral("El documento es demasiado grande: una parte ocupa %1 MB sin "
                                           "comprimir (%2), y se admiten hasta %3 MB por parte; no se abre.")
                                .arg(megabytes(size), name.section(QLatin1Char('/'), -1),
                                     megabytes(limits.maxEntryBytes));
                return out;
            }
            readTotal += size;
            read.append(name);
        }
        entries.append({zip_uint64_t(i), name, size});
    }
    if (readTotal > limits.maxTotalBytes) {
        out.error = QStringLiteral("El documento es demasiado grande: %1 ocupan %2 MB sin comprimir, y se "
                                   "admiten hasta %3 MB; no se abre.")
                        .arg(convertedKinds(read), megabytes(readTotal), megabytes(limits.maxTotalBytes));
        return out;
    }
    const auto tooManyPictures = [&] {
        out.error = QStringLiteral("El documento es demasiado grande: sus imágenes ocupan %1 MB, y se "
                                   "admiten hasta %2 MB; no se abre.")
                        .arg(megabytes(pictureTotal), megabytes(limits.maxTotalPictureBytes));
        return out;
    };
    if (pictureTotal > limits.maxTotalPictureBytes) return tooManyPictures();
    if (pngTotal > limits.maxPngReadBytes) {
        out.error = QStringLiteral("El documento es demasiado grande: sus imágenes PNG ocupan %1 MB sin "
                                   "comprimir, y se admiten hasta %2 MB; no se abre.")
                        .arg(megabytes(pngTotal), megabytes(limits.maxPngReadBytes));
        return out;
    }
    for (const Entry& e : entries) {
        openAdvanced(&e - entries.constData(), entries.size());
        if (!openGoesOn()) return out;
        std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, e.index, 0));
        if (!file) return out;
        if (package && e.size >= kHeldPictureBytes && isKeptPictureEntry(e.name) &&
            !e.name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            if (std::optional<QByteArray> head = jpegHead(file.get(), e.size)) {
                const QSize size = pictureSize(*head);
                if (size.isValid() && !size.isEmpty()) {
                    out.held.insert(e.name, holdPicture(package, e.index, e.size, std::move(*head), size));
                    continue;
                }
            }
            // Not a JPEG whose header reads: read whole, as any other picture, from its start.
            pictureTotal += e.size;
            if (pictureTotal > limits.maxTotalPictureBytes) return tooManyPictures();
            file.reset(zip_fopen_index(archive, e.index, 0));
            if (!file) return out;
        }
        if (e.name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            const std::optional<QByteArray> png = readSlimPng(file.get(), e.size, limits.maxPictureBytes);
            if (!png) {
                out.error = QStringLiteral("El documento es demasiado grande: una imagen ocupa más de %1 MB "
                                           "(%2), y se admiten hasta %1 MB por imagen; no se abre.")
                                .arg(megabytes(limits.maxPictureBytes), e.name.section(QLatin1Char('/'), -1));
                return out;
            }
            pictureTotal += png->size();
            if (pictureTotal > limits.maxTotalPictureBytes) return tooManyPictures();
            out.entries.insert(e.name, *png);
            continue;
        }
        QByteArray bytes(qsizetype(e.size), Qt::Uninitialized);
        qint64 got = 0;
        while (got < e.size) {
            const zip_int64_t n = zip_fread(file.get(), bytes.data() + got, zip_uint64_t(e.size - got));
            if (n <= 0) return out; // shorter than declared, or damaged
            got += n;
        }
        // Longer than it declared: the sizes checked above were not its own.
        char extra;
        if (zip_fread(file.get(), &extra, 1) != 0) return out;
        out.entries.insert(e.name, bytes);
    }
    out.ok = true;
    out.error.clear();
    return out;
}

} // namespace

QByteArray writeZip(const QList<ZipEntry>& entries) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!sink) {
        zip_error_fini(&err);
        return {};
    }
    zip_source_keep(sink);
    zip_t* archive = zip_open_from_source(sink, ZIP_TRUNCATE, &err);
    zip_error_fini(&err);
    if (!archive) {
        zip_source_free(sink);
        zip_source_free(sink);
        return {};
    }
    bool ok = true;
    for (const ZipEntry& e : entries) {
        zip_source_t* data = zip_source_buffer(archive, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        if (!data) {
            ok = false;
            break;
        }
        const zip_int64_t index =
            zip_file_add(archive, e.name.toUtf8().constData(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            ok = false;
            break;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), e.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 e.compress ? 6 : 0);
    }
    if (!ok) {
        zip_discard(archive);
        zip_source_free(sink);
        return {};
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(sink);
        return {};
    }
    QByteArray out;
    if (zip_source_open(sink) == 0) {
        zip_source_seek(sink, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(sink);
        zip_source_seek(sink, 0, SEEK_SET);
        if (size > 0) {
            out.resize(qsizetype(size));
            if (zip_source_read(sink, out.data(), zip_uint64_t(size)) != size) out.clear();
        }
        zip_source_close(sink);
    }
    zip_source_free(sink);
    return out;
}

} // namespace wordproc
