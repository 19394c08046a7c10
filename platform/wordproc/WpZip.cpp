/*
 * Reads zip packages into memory within size limits, and writes them back with headers laid out by
 * hand. Reading starts from bytes or from a file and meets in one routine, which first weighs the
 * sizes the entries declare and only then unpacks them: PNGs lose the chunks that are not kept,
 * and large JPEGs in a file are held where they lie. Writing has two stages: building the writer
 * deflates and checksums ordinary parts, while pictures are fetched one at a time as the output is
 * produced. The writer predicts its size with the same layout rules it writes by, so the two must
 * change together. Its refusal check reuses the reader's weighing, so a package can be turned down
 * before it is written.
 */
#include "wordproc/WpZip.h"

#include "wordproc/WpHeldPackage.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpOpenWork.h"
#include "wordproc/WpPngPicture.h"

#include "wordproc/WpSaveStream.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace wordproc {

namespace {

// Readers put this text in their result before doing anything, so an early return reports a
// damaged document unless a more exact refusal replaced it.
const QString kCorrupt = QStringLiteral("El archivo no es un documento válido o está dañado.");

QString megabytes(qint64 bytes) {
    // Rounds up, so a size just over a limit of whole megabytes never reads as equal to it:
    // 1048576 bytes give 1, 1048577 give 2.
    return QLocale(QLocale::Spanish, QLocale::Argentina).toString((bytes + (1 << 20) - 1) >> 20);
}

// The kinds of the pictures among the entries to be read (their name's extension), for a refusal
// to say what makes the document that large.
QString convertedKinds(const QStringList& names) {
    QStringList kinds;
    for (const QString& name : names) {
        // The piece after the last dot: "word/media/image1.emf" gives EMF. A kind is listed once,
        // in the order first met.
        const QString suffix = name.section(QLatin1Char('.'), -1).toUpper();
        if (name.contains(QLatin1String("media/")) && !suffix.isEmpty() && !kinds.contains(suffix))
            kinds.append(suffix);
    }
    // With no picture among the names, only the text is blamed for the size.
    return kinds.isEmpty() ? QStringLiteral("su texto")
                           : QStringLiteral("su texto y sus imágenes ") + kinds.join(QStringLiteral(", "));
}

// Discarding closes the archive without writing anything back to its source.
struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

} // namespace

// Goes by the name alone, in any letter case; whether the bytes are such a picture is found out
// when they are read.
bool isKeptPictureEntry(const QString& name) {
    for (const char* suffix : {".png", ".jpg", ".jpeg", ".jpe", ".jfif"})
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
    return false;
}

namespace {

// One zip_fread may give fewer bytes than asked, hence the loop. An end of stream and an error
// both return false, and the buffer may then be partly filled.
bool readExactly(zip_file_t* file, char* into, qint64 n) {
    qint64 got = 0;
    while (got < n) {
        const zip_int64_t r = zip_fread(file, into + got, zip_uint64_t(n - got));
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

// Moves forward by reading, since a deflated entry has to be unpacked to get past any part of it.
// The one-megabyte scratch buffer is reused between calls and is separate for each thread.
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
    // Fewer than eight bytes give an empty array, not nullopt, so the picture is stored empty and
    // the package still opens.
    if (!readExactly(file, out.data(), 8)) return QByteArray();
    qint64 read = 8;
    const auto rest = [&]() -> std::optional<QByteArray> {
        // Compared before the buffer grows, so a large declared size is turned down without
        // allocating for it. If the stream then ends early, the whole partial tail is dropped.
        if (declared - read > maxKept - out.size()) return std::nullopt;
        const qsizetype at = out.size();
        out.resize(at + qsizetype(declared - read));
        if (!readExactly(file, out.data() + at, declared - read)) out.truncate(at);
        return out;
    };
    if (!out.startsWith("\x89PNG\r\n\x1a\n")) return rest();
    char header[8];
    // Twelve bytes is the smallest chunk: four of length, four of type, four of checksum, with no
    // data.
    while (read + 12 <= declared && readExactly(file, header, 8)) {
        read += 8;
        const auto* p = reinterpret_cast<const uchar*>(header);
        // The length is big-endian and is kept in 64 bits, so that a top bit set does not make it
        // negative. Bytes 00 00 01 2c give 300, so 304 bytes follow the header.
        const qint64 length = (qint64(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        const qint64 body = length + 4; // its data and checksum
        // The header is already counted in `read`, so the body is measured against what is left
        // after it.
        if (body > declared - read) {
            out.append(header, 8); // damaged: kept as it came
            return rest();
        }
        if (pngChunkKept(header + 4, length)) {
            // Only kept chunks count towards the limit; those skipped may be of any size within
            // the entry.
            if (out.size() + 8 + body > maxKept) return std::nullopt;
            const qsizetype at = out.size();
            out.resize(at + 8 + qsizetype(body));
            std::memcpy(out.data() + at, header, 8);
            // A chunk cut short is taken out again with its header, so the result ends at the last
            // whole chunk.
            if (!readExactly(file, out.data() + at + 8, body)) {
                out.truncate(at);
                return out;
            }
        } else if (!skipBytes(file, body)) {
            return out;
        }
        read += body;
        // Whatever follows the end chunk is neither read nor kept.
        if (QByteArrayView(header + 4, 4) == "IEND") break;
    }
    return out;
}

// A JPEG's bytes through the segment that starts its data (its tables, frame and colours), read
// from the start of the entry; nullopt when the entry is no JPEG or its data does not start within
// a megabyte.
std::optional<QByteArray> jpegHead(zip_file_t* file, qint64 declared) {
    QByteArray head;
    // Extends the head to `size` bytes, reading only what it lacks, because the stream goes
    // forward only. The size is capped at the declared one, so true does not mean the head is that
    // long; callers compare its size as well.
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
    // Past the two-byte start marker, at the first segment.
    qint64 at = 2;
    while (at < (1 << 20)) {
        if (!readTo(at + 4) || head.size() < at + 4) return std::nullopt;
        if (uchar(head[at]) != 0xff) return std::nullopt;
        const uchar kind = uchar(head[at + 1]);
        // A marker may be preceded by any number of 0xff fill bytes. Stepping by one leaves the
        // last of them as the marker's first byte: in ff ff e0 the second ff goes with e0.
        if (kind == 0xff) {
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker, so less than 2 is impossible. A
        // segment at 2 with length 16 ends at 2 + 2 + 16 = 20.
        const int length = (uchar(head[at + 2]) << 8) | uchar(head[at + 3]);
        if (length < 2) return std::nullopt;
        const qint64 end = at + 2 + length;
        // Start of scan: the compressed data follows this segment, so the head is cut right after
        // it, dropping anything read beyond.
        if (kind == 0xda) {
            if (!readTo(end) || head.size() < end) return std::nullopt;
            head.truncate(qsizetype(end));
            return head;
        }
        at = end;
    }
    return std::nullopt;
}

// The name and unpacked size of an entry, the form in which both the reader and the writer hand
// their entries to the weighing.
struct DeclaredEntry {
    QString name;
    qint64 size = 0;
};

QString picturesRefusal(qint64 pictureTotal, const ZipLimits& limits) {
    return QStringLiteral("El documento es demasiado grande: sus imágenes ocupan %1 MB, y se "
                          "admiten hasta %2 MB; no se abre.")
        .arg(megabytes(pictureTotal), megabytes(limits.maxTotalPictureBytes));
}

QString entriesRefusal(qint64 count, const ZipLimits& limits) {
    return QStringLiteral("El documento es demasiado grande: tiene %1 partes, y se admiten hasta %2; "
                          "no se abre.")
        .arg(count)
        .arg(limits.maxEntries);
}

// Why a package of these entries (by the sizes they declare) is refused, or nothing; `held` when
// it is read from its file, where large JPEG pictures are held where they lie. `pictureTotal` gets
// what its pictures other than PNG take in memory.
QString declaredRefusal(const QList<DeclaredEntry>& entries, const ZipLimits& limits, bool held,
                        qint64* pictureTotal) {
    // Checks run from the count, through single entries, to the totals, and the first limit passed
    // gives the message. An empty string means the package is accepted.
    if (entries.size() > limits.maxEntries) return entriesRefusal(entries.size(), limits);
    QStringList read;
    qint64 readTotal = 0, pictures = 0, pngTotal = 0;
    for (const DeclaredEntry& e : entries) {
        const QString& name = e.name;
        const qint64 size = e.size;
        // PNGs have their own total here, which bounds how much is unpacked. Their share of
        // picture memory is added by the callers.
        if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            // Weighed by what is kept of it, once read.
            pngTotal += size;
        } else if (isKeptPictureEntry(name)) {
            // The limit for one picture comes before the question of holding, so it applies to
            // held pictures too.
            if (size > limits.maxPictureBytes)
                return QStringLiteral("El documento es demasiado grande: una imagen ocupa %1 MB (%2), y "
                                      "se admiten hasta %3 MB por imagen; no se abre.")
                    .arg(megabytes(size), name.section(QLatin1Char('/'), -1),
                         megabytes(limits.maxPictureBytes));
            // Held where it lies, if it proves a JPEG: weighed by what is read.
            if (!(held && size >= kHeldPictureBytes)) pictures += size;
        } else {
            if (size > limits.maxEntryBytes)
                return QStringLiteral("El documento es demasiado grande: una parte ocupa %1 MB sin "
                                      "comprimir (%2), y se admiten hasta %3 MB por parte; no se abre.")
                    .arg(megabytes(size), name.section(QLatin1Char('/'), -1),
                         megabytes(limits.maxEntryBytes));
            readTotal += size;
            read.append(name);
        }
    }
    // Set before the totals are judged, but left untouched when the count or a single entry is
    // refused.
    if (pictureTotal) *pictureTotal = pictures;
    if (readTotal > limits.maxTotalBytes)
        return QStringLiteral("El documento es demasiado grande: %1 ocupan %2 MB sin comprimir, y se "
                              "admiten hasta %3 MB; no se abre.")
            .arg(convertedKinds(read), megabytes(readTotal), megabytes(limits.maxTotalBytes));
    if (pictures > limits.maxTotalPictureBytes) return picturesRefusal(pictures, limits);
    if (pngTotal > limits.maxPngReadBytes)
        return QStringLiteral("El documento es demasiado grande: sus imágenes PNG ocupan %1 MB sin "
                              "comprimir, y se admiten hasta %2 MB; no se abre.")
            .arg(megabytes(pngTotal), megabytes(limits.maxPngReadBytes));
    return {};
}

// Declared ahead because both readers below call it. Without a package nothing is held, and all
// entries are read into memory.
ZipReadResult readArchive(zip_t* archive, const ZipLimits& limits,
                          const std::shared_ptr<WpHeldPackage>& package = {});

} // namespace

ZipReadResult readZip(const QByteArray& zip, const ZipLimits& limits) {
    ZipReadResult out;
    out.error = kCorrupt;
    // The record that ends a zip takes 22 bytes, so nothing shorter can be one.
    if (zip.size() < 22) return out;
    zip_error_t err;
    zip_error_init(&err);
    // The zero leaves the buffer with the caller: libzip reads from `zip` itself, which has to
    // outlive the archive. It does, as the archive is closed on return.
    zip_source_t* src = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &err);
    if (!src) {
        zip_error_fini(&err);
        return out;
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(src, ZIP_RDONLY, &err));
    zip_error_fini(&err);
    if (!archive) {
        // An archive that opened owns its source and frees it on closing; after a failed open the
        // source is still ours to free.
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
        out.error = entriesRefusal(count, limits);
        return out;
    }
    // Every entry's declared size first: a refusal comes before anything is unpacked.
    struct Entry {
        // Kept because folders are skipped below, so a position in the list can differ from the
        // entry's index in the archive.
        zip_uint64_t index;
        QString name;
        qint64 size;
    };
    QList<Entry> entries;
    QList<DeclaredEntry> declared;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry without a name or a known size fails the whole read, since it could not be
        // weighed.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !st.name || !(st.valid & ZIP_STAT_SIZE))
            return out;
        const QString name = QString::fromUtf8(st.name);
        if (name.endsWith(QLatin1Char('/'))) continue; // a folder
        // Capped at 2^62 so that the cast stays positive; a huge unsigned size would otherwise
        // turn negative and pass under the limits.
        const qint64 size = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 62));
        entries.append({zip_uint64_t(i), name, size});
        declared.append({name, size});
    }
    qint64 pictureTotal = 0;
    // Starts pictureTotal with the pictures other than PNG and those that may be held; the loop
    // below adds the rest as their cost becomes known.
    if (QString refused = declaredRefusal(declared, limits, bool(package), &pictureTotal);
        !refused.isEmpty()) {
        out.error = refused;
        return out;
    }
    const auto tooManyPictures = [&] {
        out.error = picturesRefusal(pictureTotal, limits);
        return out;
    };
    for (const Entry& e : entries) {
        // The entry's position in the list, counted from 0, and the number of entries. If the
        // opening is not to go on, the read returns before `ok` is set.
        openAdvanced(&e - entries.constData(), entries.size());
        if (!openGoesOn()) return out;
        std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, e.index, 0));
        if (!file) return out;
        // The same condition under which declaredRefusal leaves a picture out of the total. The
        // two must match, or a picture would be counted twice or not at all.
        if (package && e.size >= kHeldPictureBytes && isKeptPictureEntry(e.name) &&
            !e.name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            if (std::optional<QByteArray> head = jpegHead(file.get(), e.size)) {
                const QSize size = pictureSize(*head);
                if (size.isValid() && !size.isEmpty()) {
                    // Only the head is kept in memory, with the entry's index and size to find the
                    // rest. The picture goes into `held`, not `entries`.
                    out.held.insert(e.name, holdPicture(package, e.index, e.size, std::move(*head), size));
                    continue;
                }
            }
            // Not a JPEG whose header reads: read whole, as any other picture, from its start.
            pictureTotal += e.size;
            if (pictureTotal > limits.maxTotalPictureBytes) return tooManyPictures();
            // Looking for the head used up the start of the stream, so the entry is opened afresh.
            file.reset(zip_fopen_index(archive, e.index, 0));
            if (!file) return out;
        }
        if (e.name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            // The limit for one picture applies to what is kept of a PNG, not to the size it
            // declares.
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
        // Allocating by the declared size is bounded, because the weighing above has already held
        // it to the limit for its kind.
        QByteArray bytes(qsizetype(e.size), Qt::Uninitialized);
        qint64 got = 0;
        while (got < e.size) {
            const zip_int64_t n = zip_fread(file.get(), bytes.data() + got, zip_uint64_t(e.size - got));
            if (n <= 0) return out; // shorter than declared, or damaged
            got += n;
        }
        // Longer than it declared: the sizes checked above were not its own.
        char extra;
        // Zero means the entry ends exactly where declared. One more byte, or an error at the end
        // of the stream, fails the read.
        if (zip_fread(file.get(), &extra, 1) != 0) return out;
        out.entries.insert(e.name, bytes);
    }
    out.ok = true;
    out.error.clear();
    return out;
}

} // namespace

namespace {

// Low byte first, as zip requires, whatever the machine's own order: 0x0403 is written as 03 04.
// Bits above the sixteenth are dropped.
void put16(QByteArray& out, quint32 v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
void put64(QByteArray& out, quint64 v) {
    put32(out, quint32(v & 0xffffffffu));
    put32(out, quint32(v >> 32));
}

quint32 crcOf(const QByteArray& bytes) {
    uLong crc = crc32(0, nullptr, 0);
    // zlib takes a 32-bit length, so the bytes go in pieces of at most 1 GB: 2.5 GB take three
    // calls. Empty input gives 0.
    for (qsizetype at = 0; at < bytes.size(); at += qsizetype(1) << 30) {
        const qsizetype n = std::min<qsizetype>(bytes.size() - at, qsizetype(1) << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.constData() + at), uInt(n));
    }
    return quint32(crc);
}

// The bytes deflated raw, as a zip entry holds them.
std::optional<QByteArray> deflated(const QByteArray& bytes) {
    z_stream z{};
    // Negative window bits give a raw stream with no zlib header or trailer, which is what a zip
    // entry needs.
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // Room for the worst case, so a single deflate call with Z_FINISH can complete; any result but
    // Z_STREAM_END is a failure.
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FINISH);
    const qsizetype size = qsizetype(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) return std::nullopt;
    out.truncate(size);
    return out;
}

// The time the package is written, as the zip format keeps it (DOS's two-second steps).
std::pair<quint16, quint16> dosTimeAndDate() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Hours sit from bit 11, minutes from bit 5, and seconds are halved: 13:45:30 is 26624 + 1440
    // + 15 = 28079. The year takes seven bits counted from 1980, hence the clamp.
    return {quint16(t.hour() << 11 | t.minute() << 5 | t.second() / 2),
            quint16(std::clamp(d.year() - 1980, 0, 127) << 9 | d.month() << 5 | d.day())};
}

} // namespace

// The list is taken by value so that bytes and pictures can be moved out of it.
ZipWriter::ZipWriter(QList<ZipEntry> entries, qint64 largeFrom) : largeFrom_(largeFrom) {
    for (ZipEntry& e : entries) {
        Entry out;
        out.name = e.name.toUtf8();
        // A picture is noted by its index in pictures_, and its compress flag is not looked at.
        // Its checksum waits for writeTo, which reads the bytes.
        if (!e.picture.held.isNull() || (e.bytes.isEmpty() && !e.picture.bytes.isEmpty())) {
            out.picture = pictures_.size();
            out.size = e.picture.byteCount();
            pictures_.append(std::move(e.picture));
        } else {
            out.size = e.bytes.size();
            out.crc = crcOf(e.bytes);
            // Deflated ones in 32-bit sizes (any part of a document is far below 4 GB).
            if (e.compress && e.bytes.size() < 0xffffffffLL) {
                const std::optional<QByteArray> packed = deflated(e.bytes);
                if (!packed) {
                    // The entries from here on are missing, so writeTo refuses to write anything
                    // once this is false.
                    ok_ = false;
                    return;
                }
                out.data = *packed;
                out.deflated = true;
            } else {
                out.data = std::move(e.bytes);
            }
        }
        entries_.append(std::move(out));
    }
}

namespace {

// What an entry's headers take: its local header with its name (and its 64-bit sizes when it is
// that large), and its entry in the directory with the name and what passes 32 bits.
struct EntryHeaders {
    qint64 local;
    qint64 central;
};
// 30 and 46 are the fixed parts of the two headers. A 19-byte name takes 49 and 65 bytes; with
// both size and offset large, 69 and 93. These sums must follow what writeTo puts out.
EntryHeaders headersOf(qint64 nameBytes, qint64 size, qint64 offset, qint64 largeFrom) {
    const bool largeSize = size >= largeFrom;
    const bool largeOffset = offset >= largeFrom;
    return {30 + nameBytes + (largeSize ? 20 : 0),
            46 + nameBytes +
                ((largeSize || largeOffset) ? 4 + (largeSize ? 16 : 0) + (largeOffset ? 8 : 0) : 0)};
}

} // namespace

// Walks the entries as writeTo does, with `at` as the offset of each local header, but reads no
// picture: it relies on the byte count the picture gives.
qint64 ZipWriter::size() const {
    qint64 at = 0, central = 0;
    for (const Entry& e : entries_) {
        const qint64 data = e.picture >= 0 ? e.size : e.data.size();
        const EntryHeaders h = headersOf(e.name.size(), std::max(e.size, data), at, largeFrom_);
        at += h.local + data;
        central += h.central;
    }
    // The same test as at the end of writeTo. 56 and 20 are the 64-bit end record and its locator,
    // 22 the ordinary end record; a package with no entries is just those 22 bytes.
    const bool large = at >= largeFrom_ || central >= largeFrom_ || entries_.size() > 0xffff;
    return at + central + (large ? 56 + 20 : 0) + 22;
}

QString ZipWriter::refusal(const ZipLimits& limits) const {
    QList<DeclaredEntry> declared;
    qint64 pngKept = 0;
    for (const Entry& e : entries_) {
        const QString name = QString::fromUtf8(e.name);
        declared.append({name, e.size});
        if (!name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) continue;
        // A PNG is kept as it is written here (without chunks the readers drop), within a
        // picture's limit.
        if (e.size > limits.maxPictureBytes)
            return QStringLiteral("El documento es demasiado grande: una imagen ocupa más de %1 MB "
                                  "(%2), y se admiten hasta %1 MB por imagen; no se abre.")
                .arg(megabytes(limits.maxPictureBytes), name.section(QLatin1Char('/'), -1));
        pngKept += e.size;
    }
    qint64 pictures = 0;
    // Weighed as if read from its file, with large JPEGs held, so that the answer matches what
    // readZipFile would say.
    if (QString refused = declaredRefusal(declared, limits, true, &pictures); !refused.isEmpty())
        return refused;
    // The reader reaches the same sum by adding PNGs one by one as it unpacks them.
    if (pictures + pngKept > limits.maxTotalPictureBytes) return picturesRefusal(pictures + pngKept, limits);
    return {};
}

bool ZipWriter::writeTo(QIODevice* out, QSet<QString>* notWhole,
                        const std::function<bool(int, int)>& keepGoing) const {
    if (!ok_) return false;
    // Named, not bound: clang 14 lets no lambda take a structured binding.
    const std::pair<quint16, quint16> stamp = dosTimeAndDate();
    const quint16 time = stamp.first;
    const quint16 date = stamp.second;
    WpPictureReads reads(pictures_);
    qint64 at = 0; // written
    QByteArray directory;
    const auto write = [&](const QByteArray& bytes) {
        // A short write counts as a failure, and `at` moves only after a full one, so it stays
        // equal to the bytes written.
        if (out->write(bytes) != bytes.size()) return false;
        at += bytes.size();
        return true;
    };
    int done = 0;
    for (const Entry& e : entries_) {
        QByteArray data = e.data;
        qint64 size = e.size;
        quint32 crc = e.crc;
        if (e.picture >= 0) {
            // Asked before each picture, with the number done and the total. Stopping here, or
            // failing later, leaves what was already written in `out`.
            if (keepGoing && !keepGoing(done, int(pictures_.size()))) return false;
            ++done;
            WpPictureReads::Read read = reads.take(e.picture);
            if (!read.whole) {
                if (notWhole) *notWhole += reads.damaged();
                return false;
            }
            // The local header comes before the data and carries its size and checksum, so the
            // whole picture has to be in memory first. Both are taken from the bytes just read.
            data = std::move(read.bytes);
            size = data.size();
            crc = crcOf(data);
        }
        const bool largeSize = std::max<qint64>(size, data.size()) >= largeFrom_;
        const bool largeOffset = at >= largeFrom_;
        const quint16 method = e.deflated ? 8 : 0;
        // The version a reader needs: 4.5 for 64-bit fields, 2.0 otherwise.
        const quint16 needed = largeSize || largeOffset ? 45 : 20;
        // What the local header and the directory's entry both say of it, from its version on.
        const auto common = [&](QByteArray& header) {
            put16(header, needed);
            put16(header, 0x0800); // names in UTF-8
            put16(header, method);
            put16(header, time);
            put16(header, date);
            put32(header, crc);
            // Packed size first, then full size. When either is large both are set to all ones,
            // and the real values go into the extra field.
            put32(header, largeSize ? 0xffffffffu : quint32(data.size()));
            put32(header, largeSize ? 0xffffffffu : quint32(size));
            put16(header, quint16(e.name.size()));
        };
        QByteArray local;
        put32(local, 0x04034b50);
        common(local);
        put16(local, largeSize ? 20 : 0);
        local += e.name;
        if (largeSize) {
            put16(local, 0x0001);
            put16(local, 16);
            // In the extra field the order is reversed: full size first, then packed.
            put64(local, quint64(size));
            put64(local, quint64(data.size()));
        }
        // Directory entries gather here while the data goes out, because the directory follows the
        // last entry.
        QByteArray& c = directory;
        put32(c, 0x02014b50);
        put16(c, needed); // made by
        common(c);
        // The extra field holds only the values that overflowed, after four bytes of tag and
        // length: 28 bytes when sizes and offset are all large, none when nothing is.
        const int extra = (largeSize ? 16 : 0) + (largeOffset ? 8 : 0);
        put16(c, extra ? 4 + extra : 0);
        put16(c, 0); // comment
        put16(c, 0); // disk
        put16(c, 0); // internal attributes
        put32(c, 0); // external attributes
        // `at` is still where this entry's local header will begin, so this has to come before the
        // local header is written.
        put32(c, largeOffset ? 0xffffffffu : quint32(at));
        c += e.name;
        if (extra) {
            put16(c, 0x0001);
            put16(c, quint16(extra));
            if (largeSize) {
                put64(c, quint64(size));
                put64(c, quint64(data.size()));
            }
            if (largeOffset) put64(c, quint64(at));
        }
        if (!write(local) || !write(data)) return false;
        // Only after the write, since the bytes are moved away.
        if (e.picture >= 0) reads.giveBack(std::move(data));
    }
    const qint64 directoryAt = at;
    const qint64 count = entries_.size();
    const bool large = directoryAt >= largeFrom_ || directory.size() >= largeFrom_ || count > 0xffff;
    QByteArray end = directory;
    if (large) {
        // Where the 64-bit record will begin, right after the directory; the locator below points
        // to it.
        const qint64 record = directoryAt + directory.size();
        put32(end, 0x06064b50);
        // The record's length without its signature and this field: 56 - 12 = 44.
        put64(end, 44);
        put16(end, 45);
        put16(end, 45);
        put32(end, 0);
        put32(end, 0);
        put64(end, quint64(count));
        put64(end, quint64(count));
        put64(end, quint64(directory.size()));
        put64(end, quint64(directoryAt));
        put32(end, 0x07064b50);
        put32(end, 0);
        put64(end, quint64(record));
        put32(end, 1);
    }
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // What passes its field is found in the 64-bit record.
    const quint16 shortCount = count > 0xffff ? 0xffff : quint16(count);
    put16(end, shortCount);
    put16(end, shortCount);
    put32(end, directory.size() >= largeFrom_ ? 0xffffffffu : quint32(directory.size()));
    put32(end, directoryAt >= largeFrom_ ? 0xffffffffu : quint32(directoryAt));
    put16(end, 0);
    return write(end);
}

QByteArray writeZip(const QList<ZipEntry>& entries) {
    const ZipWriter writer(entries);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A failure gives an empty array, never part of a package. With no set passed in, damaged
    // pictures are not named.
    if (!writer.writeTo(&buffer)) return {};
    return out;
}

} // namespace wordproc
