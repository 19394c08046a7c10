#pragma once
// Colour, gradient, pattern, grey-picture and caption routines of the gradient toolbar.
// All coordinates are pixels; painting goes through a QPainter on the drawing surface with the
// classic pixel rules (no antialiasing). Colours are 0x00BBGGRR values (OLE colours resolved).

#include "ToolBarTypes.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

namespace qktoolbar {

// CLng: to the nearest integer, a half to the even neighbour.
[[nodiscard]] int clng(double v);

// An OLE colour to RGB through the fixed system colour table; black when it cannot be translated.
[[nodiscard]] host::OleColor resolveColor(host::OleColor c);
[[nodiscard]] QColor rgbToQColor(host::OleColor rgb);
// Each channel CLng((255 - w) * b / 255 + w * a / 255) of the resolved colours.
[[nodiscard]] host::OleColor mixColors(host::OleColor a, host::OleColor b, int weight);

// Fills the rectangle with a two-colour gradient from `gradient` (top or left) to `base`.
void fillGradientRect(QPainter& dc, int left, int top, int width, int height, host::OleColor base,
                      host::OleColor gradient, int direction);
// One gradient transfer for directions 1, 3, 5 and 6 from start colour a to end colour b (RGB).
void gradientFill(QPainter& dc, int x, int y, int width, int height, host::OleColor a, host::OleColor b,
                  int direction);
// The w x h pixels gradientFill transfers (exposed for measuring).
[[nodiscard]] QImage gradientBuffer(int width, int height, host::OleColor a, host::OleColor b, int direction);

// Pictures with transparency behave as icons (drawn through their mask); opaque ones as bitmaps.
[[nodiscard]] bool hasPicture(const QImage& picture);
[[nodiscard]] bool isIconPicture(const QImage& picture);

// Tiles a bitmap picture over left..right-1 x top..bottom-1, repeating from the top-left corner.
void fillPattern(const QImage& picture, QPainter& dc, int left, int top, int right, int bottom);

// Draws the picture in grey (equal-weight channel mean); icons keep their transparency through
// their mask. Width or height -1 means the picture's own. False when nothing could be drawn.
bool paintGrayScale(QPainter& dc, const QImage& picture, int left, int top, int width = -1, int height = -1);

// A flat silhouette of the picture in RGB(128, 128, 128).
void paintIconShadow(QPainter& dc, const QImage& picture, int x, int y, int width, int height);

[[nodiscard]] bool isBreakCharacter(QChar c);
// Greedy wrap of a caption to lines narrower than `limit` pixels in the given font.
[[nodiscard]] QStringList wrapCaption(const QString& text, int limit, bool removeLineBreaks,
                                      const QFontMetrics& fm);

struct CaptionStyle {
    QFont font;
    host::OleColor foreColor = 0;
    int targetBottom = 0; // bottom of the drawing surface: the lines are clipped there
};
// Draws a wrapped caption centred in the area; bias 1 lifts it by half a line, -1 lowers it.
void paintCaption(QPainter& dc, const QString& text, int x, int y, int width, int height, bool enabled,
                  int bias, const CaptionStyle& style);

// Captions are drawn with the wide-character text path on this platform.
[[nodiscard]] constexpr bool detectNTPlatform() {
    return true;
}

} // namespace qktoolbar
