/*
 * Builds PNG files byte by byte, with zlib doing the compression and the checksums. makePng draws
 * samples from a seeded generator and derives two things from them: the image a reader should
 * arrive at, and the rows, packed and run through filteredRow. pngFile wraps such rows in the
 * signature and the chunks; pngOfImage and pngOfRows reach it with rows from elsewhere, while
 * pngNumbered edits a finished file. Nothing is kept between calls, so a result depends on the
 * arguments alone.
 */
#include "PngKinds.h"

#include <QColor>

#include <algorithm>
#include <vector>
#include <zlib.h>

namespace wptest {

namespace {

void put32(QByteArray& out, quint32 v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xff);
}

// The length counts the data alone, while the checksum covers the type and the data, which is why
// those two are joined first. `type` must have at least four characters.
void chunk(QByteArray& out, const char* type, const QByteArray& data) {
    put32(out, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out += typed;
    put32(out, quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(typed.constData()),
                             uInt(typed.size()))));
}

// A PNG file of `rows` (filtered, as its data holds them), compressed at `level` into IDAT chunks of
// at most `chunkBytes`; `packed`, when given, takes the compressed data.
QByteArray pngFile(int width, int height, int depth, int colourType, bool interlaced,
                   const QByteArray& palette, const QByteArray& transparency, const QByteArray& rows,
                   int level, int chunkBytes, QByteArray* packedRows = nullptr) {
    // compressBound gives the most the rows can take, so compress2 has room enough. packedSize
    // goes in as that room and comes back as the size used.
    uLongf packedSize = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size()), level);
    packed.truncate(qsizetype(packedSize));
    if (packedRows) *packedRows = packed;
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    put32(header, quint32(width));
    put32(header, quint32(height));
    header += char(depth);
    header += char(colourType);
    header += char(0);
    header += char(0);
    header += char(interlaced ? 1 : 0);
    chunk(out, "IHDR", header);
    if (!palette.isEmpty()) chunk(out, "PLTE", palette);
    if (!transparency.isEmpty()) chunk(out, "tRNS", transparency);
    // The cuts fall anywhere in the compressed stream, so a reader has to join the pieces: 2,500
    // bytes at 997 make chunks of 997, 997 and 506. chunkBytes must be above zero, or the loop
    // would not advance.
    for (qsizetype at = 0; at < packed.size(); at += chunkBytes)
        chunk(out, "IDAT", packed.mid(at, chunkBytes));
    chunk(out, "IEND", QByteArray());
    return out;
}

int channelsOf(int colourType) {
    return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

// Scales a sample to 0..255. At 1, 2 and 4 bits the division is exact (2 bits give 0, 85, 170 and
// 255); at 16 bits it rounds to the nearest, so 255 becomes 1 where keeping the high byte would
// give 0.
int to8(int v, int depth) {
    if (depth == 16) return (v * 255 + 32767) / 65535;
    return depth == 8 ? v : v * 255 / ((1 << depth) - 1);
}

} // namespace

QList<PngKind> everyPngKind() {
    using T = PngTransparency;
    return {
        {"grey 1 bit", 0, 1, false, T::None},
        {"grey 2 bits", 0, 2, false, T::None},
        {"grey 4 bits", 0, 4, false, T::None},
        {"grey 8 bits", 0, 8, false, T::None},
        {"grey 16 bits", 0, 16, false, T::None},
        {"grey 8 bits, a transparent level", 0, 8, false, T::Key},
        {"colour 8 bits", 2, 8, false, T::None},
        {"colour 16 bits", 2, 16, false, T::None},
        {"colour 8 bits, a transparent colour", 2, 8, false, T::Key},
        {"palette 1 bit", 3, 1, false, T::None},
        {"palette 2 bits", 3, 2, false, T::None},
        {"palette 4 bits", 3, 4, false, T::None},
        {"palette 8 bits", 3, 8, false, T::None},
        {"palette, entries in a row wholly transparent", 3, 8, false, T::Key},
        {"palette 2 bits, entries in a row wholly transparent", 3, 2, false, T::Key},
        {"palette, entries apart wholly transparent", 3, 8, false, T::Apart},
        {"palette, entries partly transparent", 3, 8, false, T::Partial},
        {"grey and alpha 8 bits", 4, 8, false, T::None},
        {"grey and alpha 16 bits", 4, 16, false, T::None},
        {"colour and alpha 8 bits", 6, 8, false, T::None},
        {"colour and alpha 16 bits", 6, 16, false, T::None},
        {"interlaced colour 8 bits", 2, 8, true, T::None},
        {"interlaced grey 2 bits", 0, 2, true, T::None},
        {"interlaced palette 4 bits", 3, 4, true, T::None},
        {"interlaced colour and alpha 8 bits", 6, 8, true, T::None},
    };
}

TestPng makePng(const PngKind& kind, int width, int height, int seed, int chunkBytes) {
    const int channels = channelsOf(kind.colourType);
    const int depth = kind.bitDepth;
    const int top = (1 << depth) - 1;
    quint32 r = 2463534242u + quint32(seed) * 7919u;
    // A xorshift generator: its state must not be zero, or it would give zeros from then on. The
    // order of the draws is part of the result, so one added or moved changes the picture a seed
    // gives.
    const auto next = [&r] {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        return r;
    };
    // Samples: gradients across and down with some grain, so neighbouring pixels differ.
    std::vector<int> samples(size_t(width) * size_t(height) * size_t(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Channels 0 and 2 climb from left to right, 1 and 3 from top to bottom. The max
                // keeps a picture one pixel wide or high from dividing by zero.
                const double ramp =
                    (c % 2 == 0 ? double(x) / std::max(1, width - 1) : double(y) / std::max(1, height - 1));
                const double grain = double(next() % 1000) / 1000.0 * 0.3;
                samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)] =
                    std::clamp(int((ramp * 0.7 + grain) * top), 0, top);
            }
    QByteArray palette, transparency;
    if (kind.colourType == 3) {
        for (int i = 0; i <= top; ++i) {
            palette += char(next() % 256);
            palette += char((i * 255) / std::max(1, top));
            palette += char(next() % 256);
        }
        if (kind.transparency == PngTransparency::Key) {
            // For a palette, tRNS holds one alpha per entry and may stop early, the entries after
            // it being opaque. With 8 bits, entries 3 to 30 get alpha 0 and the table ends at
            // entry 40.
            for (int i = 0; i <= std::min(top, 40); ++i)
                transparency += char(i >= 3 && i <= 30 ? 0 : 255);
        } else if (kind.transparency == PngTransparency::Apart) {
            for (int i = 0; i <= std::min(top, 40); ++i)
                transparency += char(i % 3 == 1 ? 0 : 255);
        } else if (kind.transparency == PngTransparency::Partial) {
            for (int i = 0; i <= top; ++i)
                transparency += char((i * 37) % 256);
        }
    } else if (kind.transparency == PngTransparency::Key) {
        // The level or colour of a block of pixels in the middle is transparent.
        const std::vector<int> key(samples.begin(), samples.begin() + channels);
        // Two bytes a channel whatever the depth, as tRNS asks for here: a grey level of 200 goes
        // out as 00 C8.
        for (const int v : key) {
            transparency += char(v >> 8);
            transparency += char(v & 0xff);
        }
        // In a picture of 60 x 60 the block covers rows and columns 20 to 29. It has to be painted
        // before the expected image and the rows are made, since both read these samples.
        for (int y = height / 3; y < height / 2; ++y)
            for (int x = width / 3; x < width / 2; ++x)
                for (int c = 0; c < channels; ++c)
                    samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)] =
                        key[size_t(c)];
    }

    TestPng png;
    png.pixels = QImage(width, height, QImage::Format_ARGB32);
    const auto sampleOf = [&](int x, int y, int c) {
        return samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)];
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int red = 0, green = 0, blue = 0, alpha = 255;
            switch (kind.colourType) {
            case 0:
            case 4:
                red = green = blue = to8(sampleOf(x, y, 0), depth);
                if (kind.colourType == 4) alpha = to8(sampleOf(x, y, 1), depth);
                break;
            case 3: {
                const int i = sampleOf(x, y, 0);
                red = uchar(palette[3 * i]), green = uchar(palette[3 * i + 1]),
                blue = uchar(palette[3 * i + 2]);
                if (i < transparency.size()) alpha = uchar(transparency[i]);
                break;
            }
            default:
                red = to8(sampleOf(x, y, 0), depth);
                green = to8(sampleOf(x, y, 1), depth);
                blue = to8(sampleOf(x, y, 2), depth);
                if (kind.colourType == 6) alpha = to8(sampleOf(x, y, 3), depth);
            }
            // Whole samples are compared, not their 8-bit values: at 16 bits, two levels that look
            // alike once reduced are still different. Pixel (0, 0) serves as the key because the
            // key was taken from it.
            if (kind.transparency == PngTransparency::Key && kind.colourType != 3) {
                bool keyed = true;
                for (int c = 0; c < channels; ++c)
                    keyed = keyed && sampleOf(x, y, c) == sampleOf(0, 0, c);
                if (keyed) alpha = 0;
            }
            png.pixels.setPixel(x, y, qRgba(red, green, blue, alpha));
        }

    // Rows packed and filtered, each pass of an interlaced picture a small picture of its own.
    const int pixelBits = channels * depth;
    // The distance in bytes to the pixel on the left that the filters look at; PNG sets it to 1
    // when a pixel is smaller than a byte.
    const int bpp = std::max(1, pixelBits / 8);
    QByteArray stream;
    int rowNumber = 0;
    const auto addPass = [&](int x0, int y0, int dx, int dy) {
        // A pass without pixels writes no rows, not even filter bytes: a picture 4 pixels wide has
        // nothing in the pass that starts at column 4.
        if (width <= x0 || height <= y0) return;
        const int w = (width - x0 + dx - 1) / dx;
        const int h = (height - y0 + dy - 1) / dy;
        // Zeros again for each pass, because the filters start afresh there. A row ends on a whole
        // byte: 5 pixels of 2 bits take 2 bytes.
        std::vector<uchar> above(size_t((w * pixelBits + 7) / 8), 0);
        for (int row = 0; row < h; ++row) {
            std::vector<uchar> raw(above.size(), 0);
            for (int i = 0; i < w; ++i)
                for (int c = 0; c < channels; ++c) {
                    const int v = sampleOf(x0 + i * dx, y0 + row * dy, c);
                    const qint64 bit = (qint64(i) * channels + c) * depth;
                    if (depth == 16) {
                        raw[size_t(bit / 8)] = uchar(v >> 8);
                        raw[size_t(bit / 8) + 1] = uchar(v);
                    } else {
                        // The leftmost pixel takes the high bits: at 2 bits of grey, the third
                        // pixel starts at bit 4 and is shifted by 8 - 2 - 4 = 2.
                        raw[size_t(bit / 8)] = uchar(raw[size_t(bit / 8)] | (v << (8 - depth - bit % 8)));
                    }
                }
            // Filters 0 to 4 in turn, counted on across passes. The next row is compared with this
            // one before filtering, hence `raw` is what `above` takes.
            stream += filteredRow(rowNumber++ % 5, raw, above, bpp);
            above = raw;
        }
    };
    if (kind.interlaced) {
        // The seven passes of Adam7, each as first column, first row, column step and row step.
        static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : kPasses)
            addPass(p[0], p[1], p[2], p[3]);
    } else {
        addPass(0, 0, 1, 1);
    }
    png.bytes = pngFile(width, height, depth, kind.colourType, kind.interlaced, palette, transparency, stream,
                        6, chunkBytes, &png.compressedRows);
    return png;
}

QByteArray pngOfImage(const QImage& image) {
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const bool alpha = !grey && image.hasAlphaChannel();
    const QImage pixels = grey    ? image
                          : alpha ? image.convertToFormat(QImage::Format_RGBA8888)
                                  : image.convertToFormat(QImage::Format_RGB888);
    const qsizetype rowBytes = qsizetype(pixels.width()) * (grey ? 1 : alpha ? 4 : 3);
    QByteArray stream;
    stream.reserve((rowBytes + 1) * pixels.height());
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* row = pixels.constScanLine(y);
        const uchar* above = y > 0 ? pixels.constScanLine(y - 1) : nullptr;
        stream += char(above ? 2 : 0);
        // Differences wrap modulo 256: a 10 under a 250 is stored as 16.
        for (qsizetype i = 0; i < rowBytes; ++i)
            stream += char(uchar(row[i] - (above ? above[i] : 0)));
    }
    return pngFile(pixels.width(), pixels.height(), 8,
                   grey    ? 0
                   : alpha ? 6
                           : 2,
                   false, {}, {}, stream, 3, 1 << 16);
}

QByteArray pngOfRows(int width, int height, int depth, int colourType, const QByteArray& palette,
                     const QByteArray& transparency, const QByteArray& filteredRows) {
    // The rows go in as they are, so they must already fit the size, depth and colour type given,
    // with a filter byte before each.
    return pngFile(width, height, depth, colourType, false, palette, transparency, filteredRows, 6, 1 << 16);
}

// Works on bytes, not samples, whatever the depth. `above` must be at least as long as `raw`, and
// `bpp` at least 1.
QByteArray filteredRow(int type, const std::vector<uchar>& raw, const std::vector<uchar>& above, int bpp) {
    QByteArray out(qsizetype(raw.size()) + 1, '\0');
    out[0] = char(type);
    for (size_t i = 0; i < raw.size(); ++i) {
        const int a = i >= size_t(bpp) ? raw[i - bpp] : 0;
        const int b = above[i];
        const int c = i >= size_t(bpp) ? above[i - bpp] : 0;
        int predicted = 0;
        switch (type) {
        case 1:
            predicted = a;
            break;
        case 2:
            predicted = b;
            break;
        case 3:
            predicted = (a + b) / 2;
            break;
        case 4: {
            // Paeth takes whichever of left, above and above left is nearest to a + b - c, ties
            // going in that order, which a reader repeats exactly. With 50, 60 and 40 the aim is
            // 70, the distances are 20, 10 and 30, and b is taken.
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predicted = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
            break;
        }
        default:
            break;
        }
        out[qsizetype(i) + 1] = char(uchar(raw[i] - predicted));
    }
    return out;
}

// `png` must begin with its signature and IHDR. The new chunk goes right behind them and so ahead
// of the first IDAT, where pHYs has to stand.
QByteArray pngNumbered(const QByteArray& png, int number) {
    // The resolution a scanner writes (300 dpi, some 11,811 pixels a metre), a few pixels a metre
    // apart: a chunk documents keep (a text chunk is left out of them, and the pages would be one).
    QByteArray text;
    const quint32 perMetre = 11811 + quint32(number);
    for (int axis = 0; axis < 2; ++axis)
        for (int i = 3; i >= 0; --i)
            text += char((perMetre >> (8 * i)) & 0xff);
    text += char(1); // a metre
    // This name hides the function chunk, so the length, type and checksum are put together by
    // hand. The length is 9: two numbers of four bytes and the unit.
    QByteArray chunk;
    for (int i = 3; i >= 0; --i)
        chunk += char((text.size() >> (8 * i)) & 0xff);
    const QByteArray typed = "pHYs" + text;
    chunk += typed;
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
    for (int i = 3; i >= 0; --i)
        chunk += char((crc >> (8 * i)) & 0xff);
    // After the signature and the header chunk (8 + 25 bytes).
    return png.left(33) + chunk + png.mid(33);
}

} // namespace wptest
