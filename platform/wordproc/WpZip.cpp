#include "wordproc/WpZip.h"

#include <zip.h>

#include <memory>

namespace wordproc {

namespace {

const QString kCorrupt = QStringLiteral("El archivo no es un documento válido o está dañado.");
const QString kTooLarge =
    QStringLiteral("El documento es demasiado grande o está comprimido de forma sospechosa; no se abre.");

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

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
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) return out;
    if (count > limits.maxEntries) {
        out.error = kTooLarge;
        return out;
    }
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !st.name) return out;
        const QString name = QString::fromUtf8(st.name);
        if (name.endsWith(QLatin1Char('/'))) continue; // a folder
        // The declared sizes are only a first check: the reading below counts the real bytes.
        if ((st.valid & ZIP_STAT_SIZE) && qint64(st.size) > limits.maxEntryBytes) {
            out.error = kTooLarge;
            return out;
        }
        std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!file) return out;
        const qint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
            if (n < 0) return out;
            if (n == 0) break;
            bytes.append(buffer, qsizetype(n));
            total += n;
            const bool ratioTooHigh =
                bytes.size() > (1 << 20) && bytes.size() > std::max<qint64>(packed, 1) * limits.maxRatio;
            if (bytes.size() > limits.maxEntryBytes || total > limits.maxTotalBytes || ratioTooHigh) {
                out.error = kTooLarge;
                return out;
            }
        }
        out.entries.insert(name, bytes);
    }
    out.ok = true;
    out.error.clear();
    return out;
}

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
