#pragma once
// Pictures in documents. A picture is an image character format whose name points at a document
// resource; the picture's own encoded bytes ride on the format, so that saving writes them back
// unchanged and a picture copied into another document can rebuild its resource there. A picture
// is kept as its file's bytes, never decoded whole while it is only shown: a page scanned at 300
// dpi holds some 35 MB of pixels in a few dozen kilobytes of JPEG. On the screen it is drawn from
// a copy decoded at the size it is shown at (kept for the next time, within a bound); printed and
// exported, from its own bytes at full size.

#include "wordproc/WpHeldPicture.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTextFormat>

#include <functional>

class QTextDocument;
class QTextImageFormat;

namespace wordproc {

struct WpDocumentRefs;

inline constexpr int kImageBytesProperty = QTextFormat::UserProperty + 1; // QByteArray
inline constexpr int kImageKindProperty = QTextFormat::UserProperty + 2;  // "png" or "jpeg"
// A run that shows a page number, redrawn on every page (headers and footers).
inline constexpr int kFieldProperty = QTextFormat::UserProperty + 3; // WpFieldKind
enum WpFieldKind : int { WpFieldPage = 1, WpFieldPageCount = 2 };
// A picture held where it lies instead of its bytes (a WpHeldPicture): a page of a large scanned
// file, read when it is needed.
inline constexpr int kImageHeldProperty = QTextFormat::UserProperty + 120;

// "png" or "jpeg" from the signature of the bytes; empty when neither.
[[nodiscard]] QByteArray sniffImageKind(const QByteArray& bytes);

struct WpImageData {
    QByteArray bytes;
    QByteArray kind; // "png" or "jpeg"
};

// Largest picture read, in pixels: 256 million (16,384 x 16,384). Phones take photos of 108 and
// 200 million, an A3 page scanned at 600 dpi is 70 million and an A4 one at 1,200 dpi 140. A
// picture is never held whole beyond kWholePicturePixels: shown at the size it covers, printed in
// bands, put in a PDF as its own bytes. But each time it is decoded (at a new zoom, on a print)
// all its pixels are read, some seconds beyond this size; and whole it would be a gigabyte at four
// bytes a pixel. Larger headers are refused before anything is decoded: decompression bombs.
inline constexpr qint64 kMaxPicturePixels = qint64(256) << 20;

// Largest picture decoded whole at once (four bytes a pixel: 128 MB, what Qt's readers allow
// themselves); larger ones are decoded at a smaller size or a band at a time.
inline constexpr qint64 kWholePicturePixels = qint64(32) << 20;

// Whether the bytes are a picture the documents take: a PNG or JPEG (or another kind Qt reads)
// whose header gives a size within kMaxPicturePixels; an interlaced PNG, whose rows come in
// passes and so is decoded whole, within kMaxWholePngBytes (WpPngPicture.h).
[[nodiscard]] bool pictureFits(const QByteArray& bytes);

// Checks and registers a picture in the document; returns the image format to insert (width and
// height in layout pixels), or a format with an empty name when the bytes are not a picture.
[[nodiscard]] QTextImageFormat makeImageFormat(QTextDocument* doc, const QByteArray& bytes,
                                               const QByteArray& kind, double widthPx = 0,
                                               double heightPx = 0);

// The same for a picture held where it lies.
[[nodiscard]] QTextImageFormat makeImageFormat(QTextDocument* doc, const WpHeldPicture& held,
                                               double widthPx = 0, double heightPx = 0);

// The encoded bytes of a picture: its own when it carries them (read where it lies when held),
// else its resource as PNG.
[[nodiscard]] WpImageData imageData(const QTextDocument* doc, const QTextImageFormat& fmt);

// The picture held where it lies, if the format holds one so.
[[nodiscard]] WpHeldPicture heldPictureOf(const QTextFormat& fmt);

// Registers the resources of every picture that carries its bytes but whose resource is missing
// (after text was copied in from another document).
void ensureImageResources(QTextDocument* doc);

// Whether the picture can be drawn whole: its header read, within kMaxPicturePixels, and its data
// sound as far as it can be told without decoding it (a PNG's chunks, their checksums and its end;
// a JPEG's segments, its scan and its end). A PNG of up to `*inflateBudget` bytes of samples is
// also inflated through, its size taken from the budget: damaged compressed data whose checksums
// were made over the damage is found so too.
// A picture held where it lies is read through only with `readHeld`; else only what was found of
// it counts (its header read, its data found damaged when it was last read).
[[nodiscard]] bool pictureDecodes(const QTextDocument* doc, const QTextImageFormat& fmt,
                                  qint64* inflateBudget = nullptr, bool readHeld = true);

// The same for each of `pictures` (each with the part that holds it), for a print or an export,
// which reads every picture it shows: every JPEG (a scanned page) has its scans decoded through,
// whatever its size and wherever it stands in the document, on threads of the machine's, so that a
// page damaged inside its data is found before the job goes; a PNG is inflated through within
// `inflateBudget` as above. A JPEG kept in memory found sound is not read again; a page held where
// it lies is judged once, whatever document holds it (pictureVerdict()), and read again before the
// job only when its file changed since it was opened (lookAtHeldPages(), WpIdleJudge.h).
// Without `readHeld`, a held page is judged by what is known of it without reading it.
// `keepGoing`, told how many held pages are judged of how many, stops it by answering false
// (`stopped` then set).
[[nodiscard]] QList<bool>
picturesDecode(const QList<std::pair<const QTextDocument*, QTextImageFormat>>& pictures, qint64 inflateBudget,
               bool readHeld = true, const std::function<bool(int done, int total)>& keepGoing = {},
               bool* stopped = nullptr);
// Notes a held page decoded through and found sound elsewhere (an export as it wrote it, the judging
// while idle), so that it is not decoded again (WpPageVerdicts.h).
void pictureFoundSound(const WpHeldPicture& held);
// Notes a held page decoded through and found damaged inside its data: the print or export that
// comes tells it, before it goes, without reading it.
void pictureFoundDamagedInside(const WpHeldPicture& held);
// What decoding a held page through found of its data: nothing yet, sound, or damaged.
enum class WpPageVerdict { Unknown, Sound, Damaged };
[[nodiscard]] WpPageVerdict pictureVerdict(const WpHeldPicture& held);
// How many JPEG pictures had their scans decoded through since the program started (for the tests).
[[nodiscard]] qint64 jpegScansDecoded();

// The same for a picture's bytes. A JPEG's scans are decoded through (at a small size) when the
// budget holds eight times its bytes: damage inside its compressed data, its markers whole, is
// found so.
[[nodiscard]] bool pictureDataSound(const QByteArray& bytes, qint64* inflateBudget = nullptr);

// The size in pixels of the picture itself (not as shown), from its header.
[[nodiscard]] QSize pictureSize(const QTextDocument* doc, const QTextImageFormat& fmt);
// The same from a picture's bytes (its header is enough).
[[nodiscard]] QSize pictureSize(const QByteArray& bytes);

// Drops what was decoded of the picture known by `key` (its resource name) for the screen or a
// print: its document is gone.
void forgetPictureDrawings(const QString& key);
// The same for every picture of a document that goes.
void forgetPictureDrawings(const WpDocumentRefs& doc);

// Gives the memory freed since back to the system (the allocator keeps what it freed for the
// next time, however much): after a document goes.
void releaseFreedMemory();

// Draws the document's pictures as described above, in place of Qt's drawing (which decodes the
// whole picture and converts it again at every paint). Documents made by newWpDocument() have it.
void installPictureDrawing(QTextDocument* doc);

// While one is alive, the PDF being written takes its JPEG and PNG pictures as they are, neither
// decoded nor compressed again (a page scanned at 300 dpi took most of a second so; a PDF reads a
// PNG's compressed rows through its own filters): each is drawn as a small marker picture of its
// own, which the writer then swaps for the picture (see embedPdfPictures in WpExportFormats.h).
// Only for a PDF; a printer gets the decoded picture.
// A picture's encoded bytes as they are kept: in memory, or held where they lie and read when
// they are wanted.
struct WpPictureBytes {
    QByteArray bytes;
    WpHeldPicture held;
    // Its bytes through its header (all of them when in memory).
    [[nodiscard]] QByteArray head() const { return held.isNull() ? bytes : held.head(); }
    [[nodiscard]] QByteArray read() const { return held.isNull() ? bytes : held.bytes(); }
    [[nodiscard]] QByteArray kind() const { return held.isNull() ? sniffImageKind(bytes) : held.kind(); }
    // How many bytes it is (as its package declares them when held).
    [[nodiscard]] qint64 byteCount() const { return held.isNull() ? bytes.size() : held.byteCount(); }
};

// What a writer writes of a picture, as imageData() gives it, but for a picture held where it lies,
// which stays there: a save reads it as it goes out (WpSaveStream.h). Nothing of a held picture
// found not to read whole (WpHeldPicture::foundDamaged()).
[[nodiscard]] WpPictureBytes pictureBytesOf(const QTextDocument* doc, const QTextImageFormat& fmt);

class WpPdfPictures {
public:
    WpPdfPictures();
    ~WpPdfPictures();
    WpPdfPictures(const WpPdfPictures&) = delete;
    WpPdfPictures& operator=(const WpPdfPictures&) = delete;

    // The one being written, if any.
    [[nodiscard]] static WpPdfPictures* active();
    // The marker to draw in place of a picture (the same one for the same picture); a null image
    // for a picture that goes in decoded (a JPEG of other than grey, colour or CMYK pixels, damaged
    // PNG data).
    [[nodiscard]] QImage marker(const QString& key, const WpPictureBytes& picture);
    // The pictures' bytes, in the order of their markers: the marker of picture i is i + 1 pixels
    // wide and kMarkerRows tall, its rows each of one transparency of kMarkerAlphas (the PDF
    // writer keeps a picture's transparency exactly, apart from its colours, which it may
    // compress as JPEG).
    [[nodiscard]] const QList<WpPictureBytes>& pictures() const { return pictures_; }
    static constexpr int kMarkerRows = 3;
    static constexpr int kMarkerAlphas[kMarkerRows] = {0x12, 0x65, 0xa5};

private:
    QHash<QString, int> index_;
    QList<WpPictureBytes> pictures_;
    QList<QImage> markers_;
    WpPdfPictures* previous_;
};

// While one is alive, the pictures named (their formats' names) are drawn nowhere: a print or a
// PDF leaves out the damaged pictures the user was told would not come out, rather than drawing
// what the reader made of them (noise, or a part of the picture). Those of every one alive are.
class WpPicturesLeftOut {
public:
    explicit WpPicturesLeftOut(QSet<QString> names);
    ~WpPicturesLeftOut();
    WpPicturesLeftOut(const WpPicturesLeftOut&) = delete;
    WpPicturesLeftOut& operator=(const WpPicturesLeftOut&) = delete;
    [[nodiscard]] static bool leftOut(const QString& name);

private:
    QSet<QString> names_;
    const WpPicturesLeftOut* previous_;
};

// The colour components of a JPEG (1 grey, 3 colour, 4 CMYK), from its frame header; 0 when none
// is found.
[[nodiscard]] int jpegComponents(const QByteArray& bytes);
// Whether a JPEG carries Adobe's marker, whose CMYK samples are stored inverted.
[[nodiscard]] bool jpegIsAdobe(const QByteArray& bytes);

// A picture as documents keep it: PNG and JPEG as their own bytes; a picture of another kind Qt
// reads (GIF, BMP, TIFF where Qt has its reader), no larger than kWholePicturePixels, converted
// once to PNG with its pixels as they were. Empty bytes when the picture cannot be kept.
[[nodiscard]] WpImageData keptPicture(const QByteArray& bytes);

} // namespace wordproc
