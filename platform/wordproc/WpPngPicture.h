#pragma once
// PNG pictures read without Qt's reader, through the image library's row reader
// (imaging/PngRows.h), the one PNG decoding of the program: their chunks, for a PDF to take the
// compressed pixel data as it is (a PDF's Flate filter with PNG predictors reads a PNG's rows
// directly), and their rows one at a time, for pictures too large to be decoded whole (a page
// scanned at 600 dpi, a phone's photo of 200 million pixels): shown at the size they cover,
// printed in bands, their transparency kept apart for a PDF, never all their pixels in memory.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

#include <functional>
#include <optional>

namespace wordproc {

// What a PNG's chunks say, read and checked (lengths, checksums, the header's combinations)
// without decompressing anything.
struct PngLayout {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0; // 0 grey, 2 colour, 3 palette, 4 grey and alpha, 6 colour and alpha
    bool interlaced = false;
    QByteArray palette;                          // PLTE: three bytes an entry
    QByteArray transparency;                     // tRNS as it came
    QList<std::pair<qsizetype, qsizetype>> data; // IDAT chunks: offset and length in the file

    [[nodiscard]] int channels() const;
    // Bytes of one row of samples, without its filter byte.
    [[nodiscard]] qint64 rowBytes() const;
    [[nodiscard]] bool hasAlphaChannel() const { return colourType == 4 || colourType == 6; }
};

[[nodiscard]] std::optional<PngLayout> readPngLayout(const QByteArray& png);

// Whether a PNG's chunk of that type and length is kept with the picture: those the program reads
// (header, palette, transparency, data, end) and any other critical one, and the small public ones
// that say how its colours and size are meant (gamma, chromaticities, sRGB, colour profile,
// significant bits, background, physical size) for the programs that read the saved file. Text,
// thumbnails, private data and the like go: a picture padded with them costs what they weigh at
// every save, and no reader here shows them.
[[nodiscard]] bool pngChunkKept(const char* type, qint64 length);

// The PNG without the chunks not kept (nor any it can do without whose checksum fails), and
// without what follows its end (the same bytes when it has none of these); bytes that are not PNG
// chunks are given back as they are.
[[nodiscard]] QByteArray slimmedPng(const QByteArray& png);

// A PNG as documents keep it: slimmed, its data in one chunk where it came split in many small
// ones, and written again from its pixels where its compressed data is far more than its samples
// (a picture of a few kilobytes padded to megabytes that every save would write again).
[[nodiscard]] QByteArray keptPng(const QByteArray& png);

// Only what the header chunk says (size, depth, colour type, interlacing), checked: the chunks
// after it, and the checksums over all the data, are not read.
[[nodiscard]] std::optional<PngLayout> readPngHeader(const QByteArray& png);

// A picture as a PDF image takes it. `data` is a zlib stream (/FlateDecode); with `pngRows` it is
// left empty, the rows being the PNG's own compressed data (PngLayout::data), filter bytes and all
// (/Predictor 15), read from the picture's bytes as the PDF is written.
struct PdfImage {
    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;
    int colours = 3;    // of the colour space: 1 grey, 3 RGB (of the palette, when there is one)
    QByteArray palette; // RGB triples: an /Indexed colour space
    QList<int>
        colourKey; // /Mask: the range of each colour component (or of palette indexes) left transparent
    QByteArray data;
    bool pngRows = false;
    QByteArray alpha; // a zlib stream of grey samples at bitsPerComponent: the /SMask; empty when none
    // The PNG's own rows carry each pixel's alpha after its colours: a colour space of one
    // component more, whose last one nothing paints, takes them as they are.
    bool alphaInRows = false;
};

// The PDF image of a PNG: its own compressed data whenever a PDF can read it so (not interlaced,
// a palette whose transparency is all or nothing), with the alpha of a picture that has an alpha
// channel read from its rows into a mask of its own (none when every pixel is opaque, as a scanner
// writes them); else its rows decoded once, their colours and transparency compressed apart. `keepGoing` is
// asked every few rows of a decoded picture; false stops. Nullopt for damaged data, or when stopped.
[[nodiscard]] std::optional<PdfImage> pdfImageOfPng(const QByteArray& png,
                                                    const std::function<bool()>& keepGoing = {});

// The largest interlaced PNG read, in bytes of its samples decoded whole: 256 MB (64 million
// pixels of colour and alpha at eight bits).
inline constexpr qint64 kMaxWholePngBytes = qint64(256) << 20;

// Whether every row of the picture inflates and is there, read through a row at a time.
[[nodiscard]] bool pngRowsSound(const QByteArray& png);

// The picture reduced to `target` (each pixel the mean of the source pixels it covers, no larger
// than the picture), read a row at a time; a null image for damaged data.
[[nodiscard]] QImage scaledPng(const QByteArray& png, QSize target);

// The same, handed to `band` `rows` rows at a time with the number of its first row, so that no
// more than a band of the reduced picture is held either. False for damaged data (the bands
// before the damage were handed on).
bool scalePngInBands(const QByteArray& png, QSize target, int rows,
                     const std::function<void(const QImage& band, int top)>& band);

} // namespace wordproc
