#pragma once
// A court file scanned as a firm receives it, in the shape Word gives such a file: a DOCX of one
// paragraph a page, each holding its page's picture in line at the height of the text, the pictures
// in word/media compressed as Word stores every part. The pages are grey (or colour) A4 pages at
// 300 dpi (2480 x 3508) of typed lines, a stamp and a signature, with a scanner's grain, saved as
// JPEG at the quality that makes them about `pageBytes` each; some are drawn and the others are
// the same scans numbered apart, so that every page's bytes differ. The file is written to its path
// a page at a time and is never held whole: a file of 450 pages of 2 MB is near a gigabyte.

#include <QByteArray>
#include <QList>
#include <QString>

namespace wptest {

struct ScannedCourtFile {
    int pages = 450;
    qint64 pageBytes = qint64(2) << 20;
    bool deflated = true; // the pictures compressed in the package, as Word writes them
    bool colour = false;  // colour pages in place of grey ones
    // Each page a clean scan of a few dozen kilobytes followed by nothing up to `pageBytes`, as a
    // scanner that writes its pages at a size of its own leaves them: deflated, a file of many
    // such pages takes some megabytes on the disk.
    bool padded = false;
    // Each page deflated with the fixed codes alone, never stored (as some zip tools pack), and followed
    // after its end by a megabyte of nothing and then four of bytes that those codes write in nine bits (what
    // some programs leave after a JPEG): the end of the page lies in more bytes packed than it has, which no
    // compressor of ours or Word's makes.
    bool growsWhenPacked = false;
};

// Writes the file; false (with nothing left at `path`) when it could not be written.
[[nodiscard]] bool writeScannedCourtFile(const QString& path, const ScannedCourtFile& shape = {});

// The pictures of a Word file's package (its media), in the order of their names.
[[nodiscard]] QList<QByteArray> pagesIn(const QString& docx);

// What another program does to such a file in place: `bytes` zeros written over page `page`'s data
// as the package stores it, from `at` bytes into it, the file's size unchanged; with `putTimeBack`,
// the file's time of change (and of access) set back to what it was before. False when the page's
// entry was not found or the file not written.
[[nodiscard]] bool writeOverPageInPlace(const QString& path, int page, qint64 at, qint64 bytes,
                                        bool putTimeBack);

} // namespace wptest
