#pragma once
// Zip packages (DOCX) read and written in memory over libzip. Reading is bounded: a package with
// too many entries, an entry or a whole that unpacks beyond the limits, or a suspicious packing
// ratio is refused before its bytes are taken in, so a zip bomb costs nothing.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace wordproc {

struct ZipLimits {
    int maxEntries = 4000;
    qint64 maxEntryBytes = 64ll << 20; // 64 MiB
    qint64 maxTotalBytes = 256ll << 20;
    qint64 maxRatio = 200; // unpacked / packed, for entries beyond one megabyte
};

struct ZipReadResult {
    bool ok = false;
    QString error;
    QMap<QString, QByteArray> entries; // by name inside the package
};

// Reads every entry within the limits.
[[nodiscard]] ZipReadResult readZip(const QByteArray& zip, const ZipLimits& limits = {});

struct ZipEntry {
    QString name;
    QByteArray bytes;
    bool compress = true; // pictures are stored as they are
};

// An empty result when the package could not be built.
[[nodiscard]] QByteArray writeZip(const QList<ZipEntry>& entries);

} // namespace wordproc
