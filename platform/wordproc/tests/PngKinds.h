#pragma once
// PNG files of every kind the format has (grey, colour, palette, with alpha, with a transparent
// colour, 1 to 16 bits a sample, interlaced or not), written here from their samples so that a
// test knows each pixel without a decoder: what the picture must look like is computed from the
// same samples.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <vector>

namespace wptest {

enum class PngTransparency {
    None,
    Key,     // tRNS: a grey level or colour that is transparent, or palette entries one after
             // another wholly so
    Apart,   // tRNS: palette entries wholly transparent, with opaque ones between them
    Partial, // tRNS: palette entries of every transparency
};

struct PngKind {
    const char* name;
    int colourType; // 0 grey, 2 colour, 3 palette, 4 grey and alpha, 6 colour and alpha
    int bitDepth;
    bool interlaced;
    PngTransparency transparency;
};

struct TestPng {
    QByteArray bytes;
    QImage pixels; // what the picture is, QImage::Format_ARGB32 (not premultiplied)
    // The compressed data of all its IDAT chunks, one after the other.
    QByteArray compressedRows;
};

// Every kind: each combination of colour type and depth, with and without transparency and
// interlacing.
QList<PngKind> everyPngKind();

// A picture of `kind` with gradients and grain in every channel, rows filtered in every one of
// the five ways, its data in chunks of at most `chunkBytes`.
TestPng makePng(const PngKind& kind, int width, int height, int seed = 1, int chunkBytes = 997);

// A grey (QImage::Format_Grayscale8) or colour picture as PNG, as a scanner writes it: eight
// bits a sample, each row filtered against the one above; a picture with an alpha channel keeps
// it (colour and alpha, as some scanning programs write every page).
QByteArray pngOfImage(const QImage& image);
// A PNG of the rows given, each its filter byte and its samples as stored, compressed as libpng's
// default does.
QByteArray pngOfRows(int width, int height, int depth, int colourType, const QByteArray& palette,
                     const QByteArray& transparency, const QByteArray& filteredRows);
// The row `raw` (its samples, `bpp` bytes a pixel) filtered by `type` (0 to 4) against the row above
// (zeros above the first), its filter byte first.
QByteArray filteredRow(int type, const std::vector<uchar>& raw, const std::vector<uchar>& above, int bpp);
// The same PNG with a resolution chunk that makes its bytes its own (a page scanned again), for a
// file of many pages made from a few.
QByteArray pngNumbered(const QByteArray& png, int number);

} // namespace wptest
