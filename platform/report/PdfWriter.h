#pragma once
// A PDF file written page by page: each page's content goes to the file as soon as the page is
// done, so that a listing of thousands of pages holds one page in memory. Text is drawn from
// glyph runs as laid out by Qt's text layout, at exactly their positions, one string of glyphs per
// run; the fonts are embedded as TrueType subsets and pictures once for all the pages that show
// them.
//
// Drawing takes coordinates in a unit of the caller's choice (`unitsPerPoint` of them to a point),
// with y growing downwards from the top of the page, as QPainter does.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>

class QGlyphRun;

namespace report {

class PdfWriter {
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    void setTitle(const QString& title);
    void setCreator(const QString& creator);
    // False when the file cannot be created, or may not be written there (files/FileWrites.h).
    [[nodiscard]] bool open(const QString& path);
    // Why open() or finish() failed, in Spanish, naming the file; empty when the file stood in the way
    // of nothing the user is told of (a page that could not be written).
    [[nodiscard]] QString errorString() const;

    void beginPage(QSize sizePoints, double unitsPerPoint);
    void endPage();

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void clipRect(const QRectF& rect);
    void fillRect(const QRectF& rect, const QColor& color);
    // A straight line with flat ends.
    void strokeLine(QPointF from, QPointF to, double width, const QColor& color);
    void drawImage(const QRectF& target, const QImage& image);
    // The glyphs of `run` placed at their positions moved by `origin`.
    void drawGlyphRun(const QGlyphRun& run, QPointF origin, const QColor& color);

    // Writes the fonts, the page tree and the cross-reference table and replaces the file at the
    // path; false when anything could not be written, the file then as it was (unless its folder
    // let no other file be made beside it, and it was written in place).
    [[nodiscard]] bool finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace report
