#include "wordproc/WpPngPicture.h"

#include <QColor>

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace wordproc {

namespace {

quint32 be32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

int be16(const uchar* p) {
    return (int(p[0]) << 8) | int(p[1]);
}

bool validDepth(int colourType, int depth) {
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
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

namespace {

std::optional<PngLayout> readChunks(const QByteArray& png, bool headerOnly) {
    if (!png.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8))) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(png.constData());
    const qsizetype size = png.size();
    PngLayout layout;
    bool header = false;
    for (qsizetype at = 8; at + 12 <= size;) {
        const quint32 length = be32(bytes + at);
        if (length > 0x7fffffffu || qint64(length) > size - at - 12) return std::nullopt;
        const uchar* type = bytes + at + 4;
        const uchar* data = type + 4;
        if (crc32(crc32(0, nullptr, 0), type, length + 4) != be32(data + length)) return std::nullopt;
        const QByteArrayView name(reinterpret_cast<const char*>(type), 4);
        if (!header && name != "IHDR") return std::nullopt;
        if (name == "IHDR") {
            if (header || length != 13) return std::nullopt;
            header = true;
            const quint32 w = be32(data), h = be32(data + 4);
            layout.bitDepth = data[8];
            layout.colourType = data[9];
            if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu ||
                !validDepth(layout.colourType, layout.bitDepth) || data[10] != 0 || data[11] != 0 ||
                data[12] > 1)
                return std::nullopt;
            layout.width = int(w);
            layout.height = int(h);
            layout.interlaced = data[12] == 1;
            if (headerOnly) return layout;
        } else if (name == "PLTE") {
            if (length == 0 || length % 3 != 0 || length > 768) return std::nullopt;
            layout.palette = QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
        } else if (name == "tRNS") {
            layout.transparency = QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
        } else if (name == "IDAT") {
            layout.data.append({data - bytes, qsizetype(length)});
        } else if (name == "IEND") {
            if (layout.data.isEmpty() || (layout.colourType == 3 && layout.palette.isEmpty()))
                return std::nullopt;
            return layout;
        } else if ((type[0] & 0x20) == 0) {
            return std::nullopt; // a critical chunk this reader does not know
        }
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

} // namespace

std::optional<PngLayout> readPngLayout(const QByteArray& png) {
    return readChunks(png, false);
}

std::optional<PngLayout> readPngHeader(const QByteArray& png) {
    return readChunks(png, true);
}

namespace {

inline uchar paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uchar(a);
    return pb <= pc ? uchar(b) : uchar(c);
}

// Undoes a row's filter in place; `prev` is the row above, unfiltered (zeros above the first).
bool unfilter(uchar filter, uchar* row, const uchar* prev, size_t n, size_t bpp) {
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (size_t i = bpp; i < n; ++i)
            row[i] = uchar(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < n; ++i)
            row[i] = uchar(row[i] + prev[i]);
        return true;
    case 3:
        for (size_t i = 0; i < n; ++i)
            row[i] = uchar(row[i] + ((i >= bpp ? row[i - bpp] : 0) + prev[i]) / 2);
        return true;
    case 4:
        for (size_t i = 0; i < n; ++i)
            row[i] =
                uchar(row[i] + paeth(i >= bpp ? row[i - bpp] : 0, prev[i], i >= bpp ? prev[i - bpp] : 0));
        return true;
    default:
        return false;
    }
}

// One sample of pixel `x`, channel `c`, of an unfiltered row.
inline int sampleAt(const uchar* row, qint64 x, int c, int channels, int depth) {
    if (depth == 8) return row[x * channels + c];
    if (depth == 16) return be16(row + 2 * (x * channels + c));
    // Below eight bits there is one channel.
    const qint64 bit = x * depth;
    return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
}

// The rows of a PNG with their filters undone, in order, from its data inflated as it goes.
class RawRows {
public:
    RawRows(const QByteArray& png, const PngLayout& layout) : png_(png), l_(layout) {
        // A row is read whole: no wider than any picture that fits (Qt reads no PNG header wider
        // than a million pixels).
        ok_ = l_.rowBytes() <= (qint64(64) << 20) && inflateInit(&z_) == Z_OK;
        const size_t n = size_t(l_.rowBytes()) + 1;
        bpp_ = size_t(std::max(1, l_.channels() * l_.bitDepth / 8));
        if (!ok_) return;
        if (l_.interlaced) {
            ok_ = l_.rowBytes() * l_.height <= kMaxWholePngBytes && decodePasses();
        } else {
            cur_.assign(n, 0);
            prev_.assign(n, 0);
        }
    }
    ~RawRows() { inflateEnd(&z_); }
    RawRows(const RawRows&) = delete;
    RawRows& operator=(const RawRows&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }

    // The next unfiltered row (rowBytes bytes), null at the end or on damage.
    const uchar* next() {
        if (!ok_ || y_ >= l_.height) return nullptr;
        if (l_.interlaced) return whole_.data() + size_t(y_++) * size_t(l_.rowBytes());
        std::swap(cur_, prev_);
        if (!read(cur_.data(), cur_.size()) ||
            !unfilter(cur_[0], cur_.data() + 1, prev_.data() + 1, cur_.size() - 1, bpp_)) {
            ok_ = false;
            return nullptr;
        }
        ++y_;
        return cur_.data() + 1;
    }

private:
    // Exactly `n` bytes of the inflated data.
    bool read(uchar* out, size_t n) {
        z_.next_out = out;
        z_.avail_out = uInt(n);
        while (z_.avail_out > 0) {
            if (z_.avail_in == 0) {
                if (chunk_ >= l_.data.size()) return false;
                const auto [offset, length] = l_.data[chunk_++];
                z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png_.constData() + offset));
                z_.avail_in = uInt(length);
                continue;
            }
            const int result = inflate(&z_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) return z_.avail_out == 0;
            if (result != Z_OK && result != Z_BUF_ERROR) return false;
        }
        return true;
    }

    // Adam7: seven passes of smaller pictures whose pixels go to their places in the whole.
    bool decodePasses() {
        static constexpr int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
        static constexpr int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
        const qint64 wholeRow = l_.rowBytes();
        whole_.assign(size_t(wholeRow) * size_t(l_.height), 0);
        const int pixelBits = l_.channels() * l_.bitDepth;
        for (int pass = 0; pass < 7; ++pass) {
            const int x0 = kStart[pass][0], y0 = kStart[pass][1];
            const int dx = kStep[pass][0], dy = kStep[pass][1];
            if (l_.width <= x0 || l_.height <= y0) continue;
            const qint64 w = (l_.width - x0 + dx - 1) / dx;
            const qint64 h = (l_.height - y0 + dy - 1) / dy;
            const size_t n = size_t((w * pixelBits + 7) / 8) + 1;
            std::vector<uchar> row(n, 0), above(n, 0);
            for (qint64 r = 0; r < h; ++r) {
                if (!read(row.data(), n) || !unfilter(row[0], row.data() + 1, above.data() + 1, n - 1, bpp_))
                    return false;
                uchar* target = whole_.data() + size_t(y0 + r * dy) * size_t(wholeRow);
                const uchar* source = row.data() + 1;
                for (qint64 i = 0; i < w; ++i) {
                    const qint64 x = x0 + i * dx;
                    if (pixelBits >= 8) {
                        std::memcpy(target + x * (pixelBits / 8), source + i * (pixelBits / 8),
                                    size_t(pixelBits / 8));
                    } else {
                        const int v = sampleAt(source, i, 0, 1, pixelBits);
                        const qint64 bit = x * pixelBits;
                        target[bit >> 3] = uchar(target[bit >> 3] | (v << (8 - pixelBits - (bit & 7))));
                    }
                }
                std::swap(row, above);
            }
        }
        return true;
    }

    const QByteArray& png_;
    const PngLayout& l_;
    z_stream z_{};
    bool ok_ = false;
    qsizetype chunk_ = 0;
    size_t bpp_ = 1;
    int y_ = 0;
    std::vector<uchar> cur_, prev_, whole_;
};

// Which samples stand for "transparent": the colour key of tRNS for grey and colour pictures.
struct ColourKey {
    bool present = false;
    int grey = 0, red = 0, green = 0, blue = 0;
};

ColourKey colourKeyOf(const PngLayout& l) {
    ColourKey key;
    const auto* t = reinterpret_cast<const uchar*>(l.transparency.constData());
    if (l.colourType == 0 && l.transparency.size() >= 2) {
        key.present = true;
        key.grey = be16(t) & ((1 << l.bitDepth) - 1);
    } else if (l.colourType == 2 && l.transparency.size() >= 6) {
        key.present = true;
        const int mask = (1 << l.bitDepth) - 1;
        key.red = be16(t) & mask;
        key.green = be16(t + 2) & mask;
        key.blue = be16(t + 4) & mask;
    }
    return key;
}

inline int to8(int v, int depth) {
    if (depth == 8) return v;
    if (depth == 16) return (v * 255 + 32767) / 65535;
    return v * 255 / ((1 << depth) - 1);
}

// The samples of a pixel of an unfiltered row as a PDF image takes them: grey (repeated in the
// second and third) or red, green and blue, then alpha; at sixteen bits for a picture of sixteen,
// else at eight (palette colours, and samples of fewer bits brought up).
class Samples {
public:
    explicit Samples(const PngLayout& l)
        : l_(l), key_(colourKeyOf(l)), ch_(l.channels()), d_(l.bitDepth),
          colours_(l.colourType == 0 || l.colourType == 4 ? 1 : 3),
          palette_(reinterpret_cast<const uchar*>(l.palette.constData())),
          entries_(int(l.palette.size() / 3)),
          alphas_(reinterpret_cast<const uchar*>(l.transparency.constData())),
          alphaCount_(int(l.transparency.size())) {}

    [[nodiscard]] int depth() const { return d_ == 16 ? 16 : 8; }
    [[nodiscard]] bool keyed() const { return key_.present; }

    void operator()(const uchar* row, qint64 x, int out[4]) const {
        out[3] = (1 << depth()) - 1;
        if (l_.colourType == 3) {
            const int i = sampleAt(row, x, 0, 1, d_);
            if (i < entries_) {
                out[0] = palette_[3 * i], out[1] = palette_[3 * i + 1], out[2] = palette_[3 * i + 2];
            } else {
                out[0] = out[1] = out[2] = 0;
            }
            if (i < alphaCount_) out[3] = alphas_[i];
            return;
        }
        int raw[3] = {};
        for (int k = 0; k < colours_; ++k) {
            raw[k] = sampleAt(row, x, k, ch_, d_);
            out[k] = d_ < 8 ? to8(raw[k], d_) : raw[k];
        }
        if (colours_ == 1) out[1] = out[2] = out[0];
        if (l_.hasAlphaChannel())
            out[3] = sampleAt(row, x, colours_, ch_, d_);
        else if (key_.present &&
                 (colours_ == 1 ? raw[0] == key_.grey
                                : raw[0] == key_.red && raw[1] == key_.green && raw[2] == key_.blue))
            out[3] = 0;
    }

private:
    const PngLayout& l_;
    ColourKey key_;
    int ch_, d_, colours_;
    const uchar* palette_;
    int entries_;
    const uchar* alphas_;
    int alphaCount_;
};

// A row as premultiplied ARGB words.
void toArgb(const PngLayout& l, const Samples& samples, const uchar* row, quint32* out) {
    const int depth = samples.depth();
    for (qint64 x = 0; x < l.width; ++x) {
        int s[4];
        samples(row, x, s);
        out[x] = qPremultiply(qRgba(to8(s[0], depth), to8(s[1], depth), to8(s[2], depth), to8(s[3], depth)));
    }
}

// A zlib stream fed a row at a time.
class Deflater {
public:
    Deflater() { ok_ = deflateInit(&z_, 3) == Z_OK; }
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
std::optional<PdfImage> decodedPdfImage(const QByteArray& png, const PngLayout& l,
                                        const std::function<bool()>& keepGoing) {
    RawRows rows(png, l);
    if (!rows.ok()) return std::nullopt;
    PdfImage image;
    image.width = l.width;
    image.height = l.height;
    image.bitsPerComponent = l.bitDepth == 16 ? 16 : 8;
    const bool grey = l.colourType == 0 || l.colourType == 4;
    image.colours = grey ? 1 : 3;
    const Samples samplesOf(l);
    const bool transparent =
        l.hasAlphaChannel() || samplesOf.keyed() || (l.colourType == 3 && !l.transparency.isEmpty());
    const int bytesPerSample = image.bitsPerComponent / 8;
    std::vector<uchar> colour(size_t(l.width) * size_t(image.colours * bytesPerSample));
    std::vector<uchar> alpha(transparent ? size_t(l.width) * size_t(bytesPerSample) : 0);
    Deflater colours, alphas;
    const auto put = [bytesPerSample](uchar* at, int v) {
        if (bytesPerSample == 2) {
            at[0] = uchar(v >> 8);
            at[1] = uchar(v);
        } else {
            at[0] = uchar(v);
        }
    };
    for (int y = 0; y < l.height; ++y) {
        const uchar* row = rows.next();
        if (!row) return std::nullopt;
        if ((y & 63) == 63 && keepGoing && !keepGoing()) return std::nullopt;
        uchar* c = colour.data();
        uchar* a = alpha.data();
        for (qint64 x = 0; x < l.width; ++x) {
            int samples[4];
            samplesOf(row, x, samples);
            for (int k = 0; k < image.colours; ++k, c += bytesPerSample)
                put(c, samples[k]);
            if (transparent) {
                put(a, samples[3]);
                a += bytesPerSample;
            }
        }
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
    if (l.interlaced || l.hasAlphaChannel() || (l.colourType == 3 && !oneRange))
        return decodedPdfImage(png, l, keepGoing);

    // The rows go in as the file has them, filters and all.
    PdfImage image;
    image.width = l.width;
    image.height = l.height;
    image.bitsPerComponent = l.bitDepth;
    image.colours = l.channels();
    image.pngRows = true;
    if (l.colourType == 3) {
        // Indexes past the palette's end show black, as the palette padded to every index.
        image.palette = l.palette;
        image.palette.resize(3 * (1 << l.bitDepth), '\0');
        if (first >= 0) image.colourKey = {first, last};
    } else if (const ColourKey key = colourKeyOf(l); key.present) {
        image.colourKey = l.colourType == 0
                              ? QList<int>{key.grey, key.grey}
                              : QList<int>{key.red, key.red, key.green, key.green, key.blue, key.blue};
    }
    qsizetype total = 0;
    for (const auto& [offset, length] : l.data)
        total += length;
    image.data.reserve(total);
    for (const auto& [offset, length] : l.data)
        image.data.append(png.constData() + offset, length);
    return image;
}

struct PngRowReader::Impl {
    QByteArray png;
    std::optional<PngLayout> layout;
    std::unique_ptr<RawRows> rows;
    std::optional<Samples> samples;
    std::vector<quint32> argb;
};

PngRowReader::PngRowReader(const QByteArray& png) : d(std::make_unique<Impl>()) {
    d->png = png;
    d->layout = readPngLayout(d->png);
    if (!d->layout) return;
    d->rows = std::make_unique<RawRows>(d->png, *d->layout);
    if (!d->rows->ok()) {
        d->rows.reset();
        return;
    }
    d->samples.emplace(*d->layout);
    d->argb.resize(size_t(d->layout->width));
}

PngRowReader::~PngRowReader() = default;

bool PngRowReader::isValid() const {
    return d->rows != nullptr;
}

QSize PngRowReader::size() const {
    return d->layout ? QSize(d->layout->width, d->layout->height) : QSize();
}

const quint32* PngRowReader::nextRow() {
    if (!d->rows) return nullptr;
    const uchar* row = d->rows->next();
    if (!row) return nullptr;
    toArgb(*d->layout, *d->samples, row, d->argb.data());
    return d->argb.data();
}

bool scalePngInBands(const QByteArray& png, QSize target, int rows,
                     const std::function<void(const QImage& band, int top)>& band) {
    PngRowReader reader(png);
    if (!reader.isValid() || target.isEmpty() || rows < 1) return false;
    const QSize whole = reader.size();
    const int tw = std::min(target.width(), whole.width());
    const int th = std::min(target.height(), whole.height());
    std::vector<int> column(size_t(whole.width()));
    std::vector<quint32> columnWidth(size_t(tw), 0);
    for (int x = 0; x < whole.width(); ++x) {
        column[size_t(x)] = int(qint64(x) * tw / whole.width());
        ++columnWidth[size_t(column[size_t(x)])];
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
        const quint32* row = reader.nextRow();
        if (!row) return false;
        const int ty = int(qint64(y) * th / whole.height());
        if (ty != cellRow) {
            if (!flush()) return false;
            cellRow = ty;
        }
        for (int x = 0; x < whole.width(); ++x) {
            quint64* s = &sums[size_t(column[size_t(x)]) * 4];
            const quint32 p = row[x];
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
