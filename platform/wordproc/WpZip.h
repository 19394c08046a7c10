#pragma once
// Zip packages (DOCX) read, from memory or from their file, over libzip, and written as they go
// out to their file.
// Reading is bounded by the sizes the package declares, checked before any entry is unpacked: a
// package with too many entries, or entries that would unpack beyond the limits, is refused at once
// with the limit it passes, so a zip bomb costs nothing; an entry that unpacks to more than it
// declared is damaged.

#include "wordproc/WpHeldPicture.h"
#include "wordproc/WpImages.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

class QIODevice;

namespace wordproc {

// Two kinds of entries: pictures kept as their file's bytes (PNG and JPEG, by their names), which
// are held but never decoded whole, and everything else (the XML to be read, pictures of other
// kinds to be converted), whose unpacked size is what reading costs. A scanned court file of
// hundreds of JPEG pages weighs in the first, not against the second.
// A PNG is read chunk by chunk and kept without the chunks no reader here uses (text, private
// data, thumbnails): a picture padded with hundreds of megabytes of them is kept as its few
// kilobytes, its padding never held. Its kept bytes count against the pictures' limits, and all
// that was read through of them against maxPngReadBytes.
struct ZipLimits {
    int maxEntries = 4000;
    qint64 maxEntryBytes = 64ll << 20;          // 64 MiB, of the read or converted entries
    qint64 maxTotalBytes = 256ll << 20;         // all of them
    qint64 maxPictureBytes = 256ll << 20;       // one picture kept as its bytes
    qint64 maxTotalPictureBytes = 1024ll << 20; // all of those: a court file of 450 grey pages fits
    qint64 maxPngReadBytes = 4096ll << 20;      // PNG pictures as the package declares them
};

// Whether an entry of that name is a picture kept as its bytes.
[[nodiscard]] bool isKeptPictureEntry(const QString& name);

struct ZipReadResult {
    bool ok = false;
    QString error;
    QMap<QString, QByteArray> entries; // by name inside the package
    // Read from a file: its large JPEG pictures, held where they lie instead of read (see
    // WpHeldPicture.h); they count against no limit of what is held in memory.
    QMap<QString, WpHeldPicture> held;
};

// Reads every entry within the limits.
[[nodiscard]] ZipReadResult readZip(const QByteArray& zip, const ZipLimits& limits = {});
// The same from the file itself, whose bytes are never held whole: what is held is what was
// unpacked, and of its JPEG pictures of kHeldPictureBytes and more only their headers (a scanned
// court file of a gigabyte is not unpacked at all).
[[nodiscard]] ZipReadResult readZipFile(const QString& path, const ZipLimits& limits = {});

inline constexpr qint64 kHeldPictureBytes = 256 << 10;

struct ZipEntry {
    QString name;
    QByteArray bytes;
    bool compress = true; // pictures are stored as they are
    // A picture's bytes, read as the package is written, in place of `bytes` (WpSaveStream.h).
    WpPictureBytes picture;
};

// A package made ready to be written: its parts compressed, its pictures still where they are
// (held ones in their package), each read as it goes out. A package larger than four gigabytes, or
// of more than 65,535 entries, is written in the zip format's 64-bit form.
class ZipWriter {
public:
    // `largeFrom`: the size or place from which the 64-bit form is used (smaller in the tests,
    // which cannot write gigabytes).
    explicit ZipWriter(QList<ZipEntry> entries, qint64 largeFrom = 0xffffffffLL);
    // Whether its parts could be compressed.
    [[nodiscard]] bool ok() const { return ok_; }
    // The size of the file it writes, each picture as many bytes as it declares.
    [[nodiscard]] qint64 size() const;
    // Why the package would not open again from its file as readZipFile() reads it within
    // `limits` (by the sizes it declares), or nothing.
    [[nodiscard]] QString refusal(const ZipLimits& limits = {}) const;
    // Writes it to `out`, the pictures read as they go (a few ahead of the writing); false when
    // `out` refused it, `keepGoing` (told how many pictures are in of how many) said to stop, or a
    // picture held where it lies did not read whole (its checksum): none is written, under a
    // checksum of its own, as a picture that it is not, and `notWhole` gets it.
    bool writeTo(QIODevice* out, QSet<QString>* notWhole = nullptr,
                 const std::function<bool(int done, int total)>& keepGoing = {}) const;

private:
    struct Entry {
        QByteArray name; // UTF-8
        QByteArray data; // as written (compressed or not); empty for a picture
        qint64 size = 0; // unpacked
        quint32 crc = 0;
        bool deflated = false;
        qsizetype picture = -1; // in pictures_
    };
    QList<Entry> entries_;
    QList<WpPictureBytes> pictures_;
    qint64 largeFrom_;
    bool ok_ = true;
};

// An empty result when the package could not be built.
[[nodiscard]] QByteArray writeZip(const QList<ZipEntry>& entries);

} // namespace wordproc
