#pragma once
// The drawing surface of the menu library: an off-screen picture that the item painter, the
// popup frame, the picture variants and the icons page compose in, with the old drawing rules
// (right and bottom edges excluded, a line without its end point, a frame inside its rectangle),
// colours given as OLE colours and fonts as design fonts.
//
// A surface is a memory surface (init: it owns its pixels), a wrapped surface (wrap: it draws
// into a caller's image and never frees it) or not created. Drawing on a surface that is not
// created does nothing and reads give 0.

#include "Picture.h"

#include "host/Gdi.h"
#include "host/OleColor.h"
#include "host/OleFont.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>

class QPainter;

namespace qkmenu {

// A colour parameter that may also be "no colour" (-1).
using OptColor = qint64;
inline constexpr OptColor kNoColor = -1;
inline constexpr host::OleColor kMagenta = 0xFF00FFu;
inline constexpr host::OleColor kInvalidColor = 0xFFFFFFFFu; // a pixel outside the clip region

class MemDC {
public:
    enum BackStyle { Transparent = 1, Opaque = 2 };
    enum TextOutFlags : unsigned { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };
    enum Edge : unsigned {
        BDR_RAISEDOUTER = 1,
        BDR_SUNKENOUTER = 2,
        BDR_RAISEDINNER = 4,
        BDR_SUNKENINNER = 8
    };
    enum EdgeSides : unsigned { BF_LEFT = 1, BF_TOP = 2, BF_RIGHT = 4, BF_BOTTOM = 8 };

    MemDC() = default;
    ~MemDC();
    MemDC(const MemDC&) = delete;
    MemDC& operator=(const MemDC&) = delete;

    // A memory surface of the given size, white; with a parent, the parent's text and background
    // colours, background mode and font are taken over. A second init replaces the first.
    bool init(int width = 0, int height = 0, const MemDC* parent = nullptr);
    // Draws straight into the caller's image (not owned).
    bool wrap(QImage* target);
    // Frees what the surface owns; a wrapped surface stays created (the image is the caller's).
    void destroy();

    [[nodiscard]] bool isCreated() const { return target_ != nullptr; }
    [[nodiscard]] bool isMemoryDC() const { return isCreated() && !wrapped_; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] QImage* image() { return target_; }
    [[nodiscard]] const QImage* image() const { return target_; }
    // A copy of the surface as a bitmap picture.
    [[nodiscard]] Picture toPicture() const;

    // Fonts.
    [[nodiscard]] std::optional<host::OleFont> font() const;
    void setFont(const host::OleFont& font);
    [[nodiscard]] QFont qfont() const { return qfont_; }
    [[nodiscard]] int fontHeight() const;
    [[nodiscard]] int textWidth(const QString& text) const;
    [[nodiscard]] int textHeight(const QString& text) const;
    [[nodiscard]] static host::OleFont systemMenuFont();
    [[nodiscard]] static host::OleFont systemIconFont();
    // The character height in pixels a font of `points` gets: size x 96 in fixed point with four
    // decimals, taken to the nearest integer (halves to even), then divided by 72 dropping the
    // fraction (8.25 points give 11, 8 give 10).
    [[nodiscard]] static int fontPixelHeight(double points);
    [[nodiscard]] static QFont toQFont(const host::OleFont& font);

    // Colours: OLE colours in, plain RGB out.
    [[nodiscard]] host::OleColor foreColor() const { return isCreated() ? foreColor_ : 0; }
    void setForeColor(host::OleColor c);
    [[nodiscard]] host::OleColor backColor() const { return isCreated() ? backColor_ : 0; }
    void setBackColor(host::OleColor c);
    [[nodiscard]] int backStyle() const { return isCreated() ? backStyle_ : 0; }
    void setBackStyle(int style);
    [[nodiscard]] static OptColor translateColor(OptColor c);

    // Logical coordinates: device = logical + origin.
    void setViewportOrigin(QPoint origin) { origin_ = origin; }
    [[nodiscard]] QPoint viewportOrigin() const { return origin_; }

    // Fills and shapes. A right (bottom) edge below the left (top) one stands for the surface's
    // width (height), so the defaults cover the whole surface.
    void cls(OptColor fill = kNoColor);
    void fillRect(int left = 0, int top = 0, int right = -1, int bottom = -1, OptColor fill = kNoColor);
    void frameRect(int left, int top, int right, int bottom, OptColor fill = kNoColor);
    // Outline and interior; with neither colour the current ones are used.
    void rectangle(int left = 0, int top = 0, int right = -1, int bottom = -1, OptColor fill = kNoColor,
                   OptColor outline = kNoColor);
    // A line without its end point; a negative x1 continues from the current position.
    void drawLine(int x1, int y1, int x2, int y2, OptColor color = kNoColor);
    // Colours change from top to bottom (vertical) or left to right.
    void fillGradient(int left, int top, int right, int bottom, OptColor first, OptColor second,
                      bool vertical = false);
    // Text with the classic flags; with DT_CALCRECT the rectangle is set to what the text needs.
    void drawText(const QString& text, host::WinRect& rect, unsigned flags = 0);
    // Text at a reference point; ETO_OPAQUE fills the rectangle with the background colour first,
    // ETO_CLIPPED keeps the text inside it.
    void extTextOut(const QString& text, int left, int top, int right, int bottom, int x, int y,
                    unsigned flags = 0);
    // Outline only, the corner rule applies.
    void drawEllipse(int left = 0, int top = 0, int right = -1, int bottom = -1, OptColor outline = kNoColor);
    // The classic 3-D edges (raised/sunken, outer/inner) on the chosen sides.
    void drawEdge(int left = 0, int top = 0, int right = -1, int bottom = -1, unsigned edge = 2,
                  unsigned sides = 15);
    // Fills with the one-pixel checkerboard of the dot brush: pattern bits 0 in the text colour,
    // 1 in the background colour.
    void fillDotted(int left = 0, int top = 0, int right = -1, int bottom = -1);
    void setPixel(int x, int y, OptColor color = 0xFFFFFF);
    [[nodiscard]] host::OleColor getPixel(int x, int y) const;

    static void normalizeRect(int& left, int& top, int& right, int& bottom);
    // A negative left removes the clipping.
    void setClipRect(int left, int top = 0, int right = 0, int bottom = 0);

    // Blits (sizes of 0 stand for the surface's size).
    void bitBlt(QPainter& dest, int xDest, int yDest, int width = 0, int height = 0, int xSrc = 0,
                int ySrc = 0) const;
    void bitBlt(MemDC& dest, int xDest, int yDest, int width = 0, int height = 0, int xSrc = 0,
                int ySrc = 0) const;
    void stretchBlt(QPainter& dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                    int srcWidth = 0, int srcHeight = 0) const;
    // Rows of 24-bit pixels (blue, green, red), each padded to 4 bytes, the bottom row first.
    // False (nothing drawn) when the bytes do not hold that many rows.
    bool setDIBits(int xDest, int yDest, int width, int height, const QByteArray& bits);
    void loadBlt(const QImage& src, int xSrc, int ySrc, int xDest = 0, int yDest = 0, int width = 0,
                 int height = 0);
    // Every source pixel of the mask colour is left out.
    void transBlt(QPainter& dest, int xDest, int yDest, int width = 0, int height = 0, int xSrc = 0,
                  int ySrc = 0, OptColor mask = kMagenta) const;
    void transBlt(MemDC& dest, int xDest, int yDest, int width = 0, int height = 0, int xSrc = 0,
                  int ySrc = 0, OptColor mask = kMagenta) const;
    // Embossed: the dark parts in the highlight colour one pixel right and down, then in the
    // shadow colour in place; light parts and the mask colour stay transparent.
    void disabledBlt(MemDC& dest, int xDest, int yDest, int width = 0, int height = 0, int xSrc = 0,
                     int ySrc = 0, OptColor mask = 0xFFFFFF, OptColor highlight = host::systemOleColor(20),
                     OptColor shadow = host::systemOleColor(16)) const;

    // Pictures. On a surface that is not created, the surface first sizes itself from the picture.
    void paintPicture(const Picture& pic, int xDest, int yDest, int width = 0, int height = 0, int xSrc = 0,
                      int ySrc = 0, OptColor mask = kNoColor);
    void paintDisabledPicture(const Picture& pic, int xDest, int yDest, int width = 0, int height = 0,
                              int xSrc = 0, int ySrc = 0, OptColor mask = 0xFFFFFF,
                              OptColor highlight = host::systemOleColor(20),
                              OptColor shadow = host::systemOleColor(16));
    // The surface as an icon whose mask is set wherever the surface has the mask colour.
    [[nodiscard]] Picture extractIcon(host::OleColor mask) const;

    // Runs a painter on the surface with the origin and clipping applied.
    void paint(const std::function<void(QPainter&)>& fn);

private:
    [[nodiscard]] QRect deviceClip() const;
    [[nodiscard]] QImage block(int x, int y, int w, int h) const;
    void drawBlockInto(QImage& dest, QPoint at, const QImage& block) const;

    QImage own_;
    QImage* target_ = nullptr;
    bool wrapped_ = false;
    int width_ = 0;
    int height_ = 0;
    host::OleFont font_;
    bool hasFont_ = false;
    QFont qfont_;
    host::OleColor foreColor_ = 0;
    host::OleColor backColor_ = 0xFFFFFF;
    int backStyle_ = Opaque;
    QPoint origin_;
    QPoint current_;
    std::optional<QRect> clip_; // device coordinates
    host::OleColor penColor_ = 0;
    host::OleColor brushColor_ = 0xFFFFFF;
};

} // namespace qkmenu
