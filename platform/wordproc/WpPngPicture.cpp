#include "wordproc/WpPngPicture.h"

#include "imaging/PngRows.h"

#include <QBuffer>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>
#include <zlib.h>

namespace wordproc {

namespace {

imaging::ByteView viewOf(const QByteArray& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

PngLayout layoutOf(const imaging::PngInfo& info) {
    PngLayout l;
    l.width = info.width;
    l.height = info.height;
    l.bitDepth = info.bitDepth;
    l.colourType = info.colourType;
    l.interlaced = info.interlaced;
    l.palette =
        QByteArray(reinterpret_cast<const char*>(info.palette.data()), qsizetype(info.palette.size()));
    l.transparency = QByteArray(reinterpret_cast<const char*>(info.transparency.data()),
                                qsizetype(info.transparency.size()));
    for (const auto& [offset, length] : info.data)
        l.data.append({qsizetype(offset), qsizetype(length)});
    return l;
}

imaging::PngRowLimits rowLimits() {
    imaging::PngRowLimits limits;
    limits.maxInterlacedBytes = kMaxWholePngBytes;
    return limits;
}

} // namespace

int PngLayout::channels() const {
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

qint64 PngLayout::rowBytes() const {
    return (qint64(width) * channels() * bitDepth + 7) / 8;
}

std::optional<PngLayout> readPngLayout(const QByteArray& png) {
    const std::optional<imaging::PngInfo> info = imaging::readPngInfo(viewOf(png));
    return info ? std::optional<PngLayout>(layoutOf(*info)) : std::nullopt;
}

std::optional<PngLayout> readPngHeader(const QByteArray& png) {
    const std::optional<imaging::PngInfo> info = imaging::readPngInfo(viewOf(png), true);
    return info ? std::optional<PngLayout>(layoutOf(*info)) : std::nullopt;
}

bool pngChunkKept(const char* type, qint64 length) {
    const bool ancillary = (uchar(type[0]) & 0x20) != 0;
    const QByteArrayView name(type, 4);
    // A data chunk of nothing adds nothing to the picture (a million of them made 12 MB of one).
    if (name == "IDAT") return length > 0;
    if (!ancillary || name == "tRNS") return true;
    static constexpr const char* described[] = {"gAMA", "cHRM", "sRGB", "iCCP", "sBIT", "bKGD", "pHYs"};
    return length <= (1 << 20) &&
           std::any_of(std::begin(described), std::end(described), [&](const char* d) { return name == d; });
}

namespace {

bool ancillaryChunk(const char* type) {
    return (uchar(type[0]) & 0x20) != 0;
}

quint32 bigEndian32(const char* at) {
    const auto* p = reinterpret_cast<const uchar*>(at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

void appendBigEndian32(QByteArray& out, quint32 v) {
    out += char(v >> 24), out += char((v >> 16) & 0xff), out += char((v >> 8) & 0xff), out += char(v & 0xff);
}

// Whether a chunk's checksum (over its type and data) is its own.
bool chunkSound(const QByteArray& png, qsizetype offset, qsizetype length) {
    const auto* p = reinterpret_cast<const Bytef*>(png.constData() + offset + 4);
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), p, uInt(length - 8)));
    return crc == bigEndian32(png.constData() + offset + length - 4);
}

// The picture's data in one chunk, where it came in a run of many small ones (each chunk costs
// twelve bytes however little it holds: a picture split a byte a chunk weighs thirteen times its
// data). Only sound chunks are joined, so a damaged one is still told by its checksum.
QByteArray withDataInOneChunk(const QByteArray& png) {
    QList<std::pair<qsizetype, qsizetype>> chunks;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const qint64 length = bigEndian32(png.constData() + at);
        if (length > png.size() - at - 12) return png;
        chunks.append({at, qsizetype(12 + length)});
        at += 12 + length;
    }
    qsizetype first = -1, last = -1, data = 0;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (QByteArrayView(png.constData() + chunks[i].first + 4, 4) != "IDAT") continue;
        if (first >= 0 && last != i - 1) return png; // not one run: left to the readers
        if (first < 0) first = i;
        last = i;
        data += chunks[i].second - 12;
    }
    const qsizetype runs = last - first + 1;
    if (first < 0 || runs < 2 || runs * 12 < data / 16 + 4096) return png;
    for (qsizetype i = first; i <= last; ++i)
        if (!chunkSound(png, chunks[i].first, chunks[i].second)) return png;
    QByteArray out = png.left(chunks[first].first);
    out.reserve(png.size());
    appendBigEndian32(out, quint32(data));
    const qsizetype typeAt = out.size();
    out += "IDAT";
    for (qsizetype i = first; i <= last; ++i)
        out.append(png.constData() + chunks[i].first + 8, chunks[i].second - 12);
    appendBigEndian32(
        out, quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.constData() + typeAt),
                           uInt(out.size() - typeAt))));
    out.append(png.constData() + chunks[last].first + chunks[last].second,
               png.size() - chunks[last].first - chunks[last].second);
    return out;
}

} // namespace

QByteArray keptPng(const QByteArray& given) {
    QByteArray png = withDataInOneChunk(slimmedPng(given));
    const std::optional<PngLayout> layout = readPngLayout(png);
    if (!layout || layout->interlaced) return png;
    // Compressed data far beyond the picture's own samples (a stream of empty blocks, data after
    // its end): its pixels are written again, as any program would write them.
    qint64 data = 0;
    for (const auto& [offset, length] : layout->data)
        data += length;
    const qint64 samples = (layout->rowBytes() + 1) * layout->height;
    if (data <= samples + samples / 8 + (64 << 10) || samples > kMaxWholePngBytes / 4) return png;
    const QImage pixels = scaledPng(png, QSize(layout->width, layout->height));
    if (pixels.isNull()) return png;
    QByteArray again;
    QBuffer buffer(&again);
    buffer.open(QIODevice::WriteOnly);
    return pixels.save(&buffer, "PNG") && again.size() < png.size() ? again : png;
}

QByteArray slimmedPng(const QByteArray& png) {
    constexpr qsizetype kSignature = 8;
    if (!png.startsWith("\x89PNG\r\n\x1a\n")) return png;
    QList<std::pair<qsizetype, qsizetype>> kept; // offset and length of each chunk kept, whole
    bool dropped = false;
    qsizetype at = kSignature;
    while (at + 12 <= png.size()) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData() + at);
        const qint64 length = (qint64(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (length > png.size() - at - 12) return png; // damaged: left to the readers to tell
        const char* type = png.constData() + at + 4;
        if (pngChunkKept(type, length) && (!ancillaryChunk(type) || chunkSound(png, at, 12 + length)))
            kept.append({at, qsizetype(12 + length)});
        else
            dropped = true;
        at += 12 + length;
        if (QByteArrayView(type, 4) == "IEND") break;
    }
    if (!dropped && at == png.size()) return png;
    if (at < png.size() &&
        (kept.isEmpty() || QByteArrayView(png.constData() + kept.last().first + 4, 4) != "IEND"))
        return png; // no end found: left as it came
    QByteArray out;
    qsizetype size = kSignature;
    for (const auto& [offset, length] : kept)
        size += length;
    out.reserve(size);
    out.append(png.constData(), kSignature);
    for (const auto& [offset, length] : kept)
        out.append(png.constData() + offset, length);
    return out;
}

namespace {

// A zlib stream fed a row at a time.
class Deflater {
public:
    explicit Deflater(int level = 3) { ok_ = deflateInit(&z_, level) == Z_OK; }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool add(const uchar* data, size_t n, bool last = false) {
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = uInt(n);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        while (ok_) {
            if (out_.size() - qsizetype(z_.total_out) < 64 * 1024)
                out_.resize(std::max<qsizetype>(out_.size() * 2, 256 * 1024));
            z_.next_out = reinterpret_cast<Bytef*>(out_.data() + z_.total_out);
            z_.avail_out = uInt(out_.size() - qsizetype(z_.total_out));
            const int result = deflate(&z_, flush);
            if (result == Z_STREAM_END) break;
            if (result != Z_OK && result != Z_BUF_ERROR) ok_ = false;
            if (!last && z_.avail_in == 0 && z_.avail_out > 0) break;
        }
        return ok_;
    }
    std::optional<QByteArray> finish() {
        if (!add(nullptr, 0, true)) return std::nullopt;
        out_.truncate(qsizetype(z_.total_out));
        return out_;
    }

private:
    z_stream z_{};
    bool ok_ = false;
    QByteArray out_;
};

// The picture's rows decoded: colours (grey or RGB, at 8 bits or 16 as the picture has them)
// and transparency apart.
std::optional<PdfImage> decodedPdfImage(const QByteArray& png, const std::function<bool()>& keepGoing) {
    imaging::PngRowReader rows(viewOf(png), rowLimits());
    if (!rows.valid()) return std::nullopt;
    const imaging::PngInfo& l = rows.info();
    PdfImage image;
    image.width = l.width;
    image.height = l.height;
    image.bitsPerComponent = rows.bitsPerSample();
    image.colours = rows.colours();
    const bool transparent = l.mayBeTransparent();
    const size_t bytesPerSample = size_t(image.bitsPerComponent / 8);
    std::vector<uchar> colour(size_t(l.width) * size_t(image.colours) * bytesPerSample);
    std::vector<uchar> alpha(size_t(l.width) * bytesPerSample);
    Deflater colours, alphas;
    for (int y = 0; y < l.height; ++y) {
        if (!rows.nextApart(colour.data(), alpha.data())) return std::nullopt;
        if ((y & 63) == 63 && keepGoing && !keepGoing()) return std::nullopt;
        if (!colours.add(colour.data(), colour.size())) return std::nullopt;
        if (transparent && !alphas.add(alpha.data(), alpha.size())) return std::nullopt;
    }
    auto data = colours.finish();
    if (!data) return std::nullopt;
    image.data = *data;
    if (transparent) {
        auto mask = alphas.finish();
        if (!mask) return std::nullopt;
        image.alpha = *mask;
    }
    return image;
}

// Whether every pixel of a picture with an alpha channel is opaque, told from its rows as stored,
// never unfiltered: over an opaque row each filter leaves its alpha bytes one known value (the
// first pixel's and the others', with a row above or without), so a row of those is opaque when
// the row above is. Scanning programs write every page so; nullopt for damaged data, or when
// stopped.
std::optional<bool> opaqueAsStored(const QByteArray& png, const std::function<bool()>& keepGoing) {
    imaging::PngRowReader rows(viewOf(png), rowLimits());
    if (!rows.valid() || rows.info().interlaced) return std::nullopt;
    const imaging::PngInfo& l = rows.info();
    const size_t sample = size_t(l.bitDepth / 8);
    const size_t pixel = size_t(l.channels()) * sample;
    const size_t alphaAt = pixel - sample;
    for (int y = 0; y < l.height; ++y) {
        const uint8_t* row = rows.nextFiltered();
        if (!row) return std::nullopt;
        if ((y & 63) == 63 && keepGoing && !keepGoing()) return std::nullopt;
        const uint8_t filter = row[0];
        const uint8_t* samples = row + 1;
        // What an opaque alpha byte is stored as: in the first pixel, and in the others.
        uchar first = 255, rest = 255;
        switch (filter) {
        case 1: // the pixel to the left
            rest = 0;
            break;
        case 2: // the row above
            first = rest = y > 0 ? 0 : 255;
            break;
        case 3: // the mean of the two
            first = y > 0 ? 128 : 255;
            rest = y > 0 ? 0 : 128;
            break;
        case 4: // Paeth's choice, the left one without a row above
            first = y > 0 ? 0 : 255;
            rest = 0;
            break;
        default: // none, or a filter unknown: the row as stored
            break;
        }
        for (size_t k = 0; k < sample; ++k)
            if (samples[alphaAt + k] != first) return false;
        if (pixel == 4) {
            // Colour and alpha at eight bits, a word a pixel: looked at a word at a time, in one
            // pass the compiler makes wide.
            const uchar maskBytes[4] = {0, 0, 0, 0xff}, wantBytes[4] = {0, 0, 0, rest};
            quint32 mask, want, differ = 0;
            std::memcpy(&mask, maskBytes, 4);
            std::memcpy(&want, wantBytes, 4);
            for (int x = 1; x < l.width; ++x) {
                quint32 word;
                std::memcpy(&word, samples + size_t(x) * 4, 4);
                differ |= (word & mask) ^ want;
            }
            if (differ != 0) return false;
            continue;
        }
        const uint8_t* end = samples + size_t(l.width) * pixel;
        for (const uint8_t* at = samples + pixel + alphaAt; at < end; at += pixel)
            for (size_t k = 0; k < sample; ++k)
                if (at[k] != rest) return false;
    }
    return true;
}

// The alpha channel of a picture whose rows go into the PDF as they are: its samples alone,
// compressed, or empty when every pixel is opaque. Nullopt for damaged data, or when stopped.
std::optional<QByteArray> alphaOfRows(const QByteArray& png, const std::function<bool()>& keepGoing) {
    if (const std::optional<bool> opaque = opaqueAsStored(png, keepGoing); !opaque)
        return std::nullopt;
    else if (*opaque)
        return QByteArray();
    imaging::PngRowReader rows(viewOf(png), rowLimits());
    if (!rows.valid()) return std::nullopt;
    const imaging::PngInfo& l = rows.info();
    const size_t sample = size_t(l.bitDepth / 8);
    const size_t pixel = size_t(l.channels()) * sample;
    const size_t colours = pixel - sample;
    std::vector<uchar> alpha(size_t(l.width) * sample);
    Deflater alphas(1);
    bool opaque = true;
    for (int y = 0; y < l.height; ++y) {
        const uint8_t* row = rows.nextSamples();
        if (!row) return std::nullopt;
        if ((y & 63) == 63 && keepGoing && !keepGoing()) return std::nullopt;
        uchar all = 0xff;
        uchar* out = alpha.data();
        for (int x = 0; x < l.width; ++x, row += pixel)
            for (size_t k = 0; k < sample; ++k) {
                *out = row[colours + k];
                all &= *out++;
            }
        opaque = opaque && all == 0xff;
        if (!alphas.add(alpha.data(), alpha.size())) return std::nullopt;
    }
    if (opaque) return QByteArray();
    return alphas.finish();
}

} // namespace

std::optional<PdfImage> pdfImageOfPng(const QByteArray& png, const std::function<bool()>& keepGoing) {
    const std::optional<PngLayout> layout = readPngLayout(png);
    if (!layout) return std::nullopt;
    const PngLayout& l = *layout;
    // A PDF leaves one range of palette entries transparent, each wholly.
    int first = -1, last = -1;
    bool oneRange = true;
    for (int i = 0; i < l.transparency.size(); ++i) {
        const uchar a = uchar(l.transparency[i]);
        if (a != 0 && a != 255) oneRange = false;
        if (a != 0) continue;
        if (first >= 0 && last != i - 1) oneRange = false;
        if (first < 0) first = i;
        last = i;
    }
    if (l.interlaced || (l.colourType == 3 && !oneRange)) return decodedPdfImage(png, keepGoing);

    // The rows go in as the file has them, filters and all.
    PdfImage image;
    image.width = l.width;
    image.height = l.height;
    image.bitsPerComponent = l.bitDepth;
    image.colours = l.hasAlphaChannel() ? l.channels() - 1 : l.channels();
    image.pngRows = true;
    if (l.hasAlphaChannel()) {
        const std::optional<QByteArray> alpha = alphaOfRows(png, keepGoing);
        if (!alpha) return std::nullopt;
        image.alpha = *alpha;
        image.alphaInRows = true;
    } else if (l.colourType == 3) {
        // Indexes past the palette's end show black, as the palette padded to every index.
        image.palette = l.palette;
        image.palette.resize(3 * (1 << l.bitDepth), '\0');
        if (first >= 0) image.colourKey = {first, last};
    } else if (l.transparency.size() >= (l.colourType == 0 ? 2 : 6)) {
        const auto be16 = [&l](int at) {
            return ((int(uchar(l.transparency[at])) << 8) | int(uchar(l.transparency[at + 1]))) &
                   ((1 << l.bitDepth) - 1);
        };
        image.colourKey = l.colourType == 0
                              ? QList<int>{be16(0), be16(0)}
                              : QList<int>{be16(0), be16(0), be16(2), be16(2), be16(4), be16(4)};
    }
    return image;
}

bool pngRowsSound(const QByteArray& png) {
    imaging::PngRowReader reader(viewOf(png), rowLimits());
    if (!reader.valid()) return false;
    for (int y = 0; y < reader.info().height; ++y)
        if (!reader.nextSamples()) return false;
    return true;
}

namespace {

// Of the source pixels a pixel of the reduced picture covers, the ones its mean is taken of: all
// of them up to kSamples a side, else kSamples spread evenly (reduced sixteen times, a picture is
// read through whole but only one pixel in sixteen is looked at). Flags one per source pixel of
// a side of `whole` reduced to `target`.
constexpr int kSamples = 4;
std::vector<char> sampledAlong(int whole, int target) {
    std::vector<char> taken(size_t(whole), 0);
    for (int first = 0; first < whole;) {
        const int cell = int(qint64(first) * target / whole);
        int last = first + 1;
        while (last < whole && int(qint64(last) * target / whole) == cell)
            ++last;
        const int n = last - first;
        for (int k = 0; k < std::min(n, kSamples); ++k)
            taken[size_t(n <= kSamples ? first + k : first + (2 * k + 1) * n / (2 * kSamples))] = 1;
        first = last;
    }
    return taken;
}

} // namespace

bool scalePngInBands(const QByteArray& png, QSize target, int rows,
                     const std::function<void(const QImage& band, int top)>& band) {
    imaging::PngRowReader reader(viewOf(png), rowLimits());
    if (!reader.valid() || target.isEmpty() || rows < 1) return false;
    const QSize whole(reader.info().width, reader.info().height);
    const int tw = std::min(target.width(), whole.width());
    const int th = std::min(target.height(), whole.height());
    const std::vector<char> rowTaken = sampledAlong(whole.height(), th);
    const std::vector<char> columnTaken = sampledAlong(whole.width(), tw);
    std::vector<int> sourceColumn, column; // of each column taken: where it is, and where it goes
    std::vector<quint32> columnWidth(size_t(tw), 0);
    for (int x = 0; x < whole.width(); ++x) {
        if (!columnTaken[size_t(x)]) continue;
        sourceColumn.push_back(x);
        column.push_back(int(qint64(x) * tw / whole.width()));
        ++columnWidth[size_t(column.back())];
    }
    std::vector<quint64> sums(size_t(tw) * 4, 0);
    QImage out;
    int bandTop = 0, rowsInCell = 0, cellRow = 0;
    // The mean of the source pixels of one row of the reduced picture, into the band.
    const auto flush = [&] {
        if (out.isNull()) {
            out = QImage(tw, std::min(rows, th - bandTop), QImage::Format_ARGB32_Premultiplied);
            if (out.isNull()) return false;
        }
        auto* line = reinterpret_cast<quint32*>(out.scanLine(cellRow - bandTop));
        for (int x = 0; x < tw; ++x) {
            const quint64 n = quint64(columnWidth[size_t(x)]) * quint64(rowsInCell);
            const quint64* s = &sums[size_t(x) * 4];
            line[x] = (quint32((s[0] + n / 2) / n) << 24) | (quint32((s[1] + n / 2) / n) << 16) |
                      (quint32((s[2] + n / 2) / n) << 8) | quint32((s[3] + n / 2) / n);
        }
        std::fill(sums.begin(), sums.end(), 0);
        rowsInCell = 0;
        if (cellRow - bandTop + 1 == out.height()) {
            band(out, bandTop);
            out = QImage();
            bandTop = cellRow + 1;
        }
        return true;
    };
    for (int y = 0; y < whole.height(); ++y) {
        const int ty = int(qint64(y) * th / whole.height());
        if (ty != cellRow) {
            if (!flush()) return false;
            cellRow = ty;
        }
        if (!rowTaken[size_t(y)]) {
            // Read through (each row is filtered against the one above), not looked at.
            if (!reader.nextSamples()) return false;
            continue;
        }
        const quint32* row = reader.nextPremultiplied();
        if (!row) return false;
        for (size_t i = 0; i < sourceColumn.size(); ++i) {
            quint64* s = &sums[size_t(column[i]) * 4];
            const quint32 p = row[sourceColumn[i]];
            s[0] += p >> 24;
            s[1] += (p >> 16) & 0xff;
            s[2] += (p >> 8) & 0xff;
            s[3] += p & 0xff;
        }
        ++rowsInCell;
    }
    return flush();
}

QImage scaledPng(const QByteArray& png, QSize target) {
    QImage whole;
    const int height = std::max(1, target.height());
    const bool read =
        scalePngInBands(png, target, height, [&whole](const QImage& band, int) { whole = band; });
    return read ? whole : QImage();
}

} // namespace wordproc
