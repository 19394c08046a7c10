// XpBs: the redraw, layout of picture and caption, the looks of the five styles, bevels and the
// themed face of style 3.
#include "XpBs.h"

#include <QPainter>
#include <QScopedValueRollback>
#include <cmath>

namespace uicontrols {

using host::OleColor;

namespace {

// Rounds with the current floating-point mode, by default halves to the even neighbour: 2.5 gives
// 2 and 7.5 gives 8. The shade steps of the themed face depend on this.
int roundEven(double v) {
    return int(std::nearbyint(v));
}

// Accepts system colour codes (0x800000xx) as well as plain colours, since translateColor runs
// first.
QColor qc(OleColor c) {
    return host::toQColor(host::translateColor(c));
}

// The picture with the key colour left transparent (a bitmap's mask colour).
QImage keyed(const QImage& picture, OleColor key) {
    // The conversion yields a separate image, so the caller's picture is left untouched.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    // The comparison masks off the alpha byte on both sides, so a pixel matches on red, green and
    // blue alone.
    const QRgb k = host::oleToRgb(key);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if ((out.pixel(x, y) & 0xFFFFFF) == (k & 0xFFFFFF) && qAlpha(out.pixel(x, y)) > 0)
                out.setPixel(x, y, 0);
    return out;
}

// Replaces every pixel's colour but keeps its alpha, so transparent areas stay transparent and
// soft edges stay soft.
QImage silhouette(const QImage& picture, const QColor& colour) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(out.pixel(x, y))));
    return out;
}

} // namespace

// Red and green move by n, blue by b * n / 192, so a dark blue part moves less and a blue of 0
// stays 0. With n = 48, RGB(192,192,192) becomes RGB(240,240,240), while RGB(96,96,96) becomes
// RGB(144,144,120). Each part is clamped to 0..255.
OleColor XpBs::ShiftColor(OleColor c, int n) {
    const OleColor plain = host::translateColor(c);
    const int r = host::oleRed(plain), g = host::oleGreen(plain), b = host::oleBlue(plain);
    return host::rgbOle(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255),
                        std::clamp(b + (b * n) / 192, 0, 255));
}

// Unlike ShiftColor, adds the same n to all three parts, so the two do not undo each other exactly
// in blue.
OleColor XpBs::Lighten(OleColor c, int n) {
    const OleColor plain = host::translateColor(c);
    const int r = host::oleRed(plain), g = host::oleGreen(plain), b = host::oleBlue(plain);
    return host::rgbOle(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255), std::clamp(b + n, 0, 255));
}

void XpBs::DrawLine(QPainter& p, int x1, int y1, int x2, int y2, OleColor c) {
    host::gdiLine(p, x1, y1, x2, y2, qc(c));
}

void XpBs::DrawBox(QPainter& p, int x1, int y1, int x2, int y2, OleColor c, bool filled) {
    if (filled)
        host::gdiFillRect(p, {x1, y1, x2, y2}, qc(c));
    else
        host::gdiFrameRect(p, {x1, y1, x2, y2}, qc(c));
}

// The colour outlives this call: windowBack_ is what the next Refresh fills the image with, and
// what PaintBorder derives its bevel shades from.
void XpBs::clearImage(OleColor c) {
    windowBack_ = c;
    image_.fill(qc(c));
}

// Rebuilds image_ from the current settings and state. The order matters: the background covers
// the whole face, so it precedes the border, and LayoutContent must set the rectangles before
// DrawPicture and DrawCaption read them.
void XpBs::Refresh() {
    // Copying the host's background may deliver this control's pending resize, whose handling
    // redraws: the redraw in progress covers it.
    if (refreshing_ || width() <= 0 || height() <= 0) return;
    // Resets the flag on every way out, so a later redraw is not locked out.
    const QScopedValueRollback<bool> busy(refreshing_, true);
    // A hidden control learns its size at its next resize handling; until then it draws at its size now.
    if (widthPx_ != width() || heightPx_ != height()) {
        // The border and face methods draw with widthPx_ and heightPx_, not width() and height(),
        // so these must agree before painting starts. The corner mask of style 3 is built from
        // them too and has to follow.
        syncSize();
        if (buttonStyle_ == 3) ClipCorners();
    }
    if (image_.size() != size()) image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(qc(windowBack_));
    {
        QPainter p(&image_);
        host::gdiBegin(p);
        PaintBackground(p);
        // Style 4 gets no border at all, not even when pressed or hovered.
        if (buttonStyle_ != 4) PaintBorder(p);
        LayoutContent();
        DrawPicture(p);
        // Style 3 is left out because DrawThemedFace shows the focus as a coloured ring of its
        // own.
        if (focused_ && showFocusRect_ && buttonStyle_ != 3) {
            QPen pen(Qt::black, 1, Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // A one-pixel pen covers one pixel more than the width and height given to drawRect,
            // hence the - 1 to stay within focusBox_.
            p.drawRect(QRect(focusBox_.left, focusBox_.top, focusBox_.width() - 1, focusBox_.height() - 1));
        }
        DrawCaption(p);
    }
    // Requests a repaint once the painter on image_ has ended with the block above.
    update();
}

// ---------------------------------------------------------------- layout

void XpBs::MeasureCaption() {
    // DrawTextEx with margins of one character cell's 1 on each side.
    const host::WinRect area{captionRect_.left + 1, captionRect_.top, captionRect_.right - 1,
                             captionRect_.bottom};
    // The caller must have set captionRect_ to the room available, because text wraps at that
    // width less the two margins. DT_CALCRECT measures without drawing.
    const host::WinRect m =
        host::gdiMeasureText(QWidget::font(), caption_, area,
                             host::DT_CALCRECT | host::DT_WORDBREAK | host::DT_VCENTER | host::DT_CENTER);
    // Adds the two margins back, then centres the result in innerRect_. With an inner rectangle of
    // 4,4,96,26 and text of 40 x 13, cw is 42 and the caption lands at 29,8,71,21.
    const int cw = m.width() + 2, ch = m.height();
    const host::WinRect& in = innerRect_;
    captionRect_.left = in.left + ((in.right - in.left) - cw) / 2;
    captionRect_.top = in.top + ((in.bottom - in.top) - ch) / 2;
    captionRect_.right = captionRect_.left + cw;
    captionRect_.bottom = captionRect_.top + ch;
}

// Places picture and caption inside innerRect_ for the present size, font and settings. A 100 x 30
// button has the inner rectangle 4,4,96,26.
void XpBs::LayoutContent() {
    outerRect_ = {0, 0, roundEven(width() - 1.0), roundEven(height() - 1.0)};
    innerRect_ = {outerRect_.left + 4, outerRect_.top + 4, outerRect_.right - 3, outerRect_.bottom - 3};
    const int IL = innerRect_.left, IT = innerRect_.top, IR = innerRect_.right, IB = innerRect_.bottom;
    const int PW = pictureWidth_, PH = pictureHeight_;
    // Tests for a picture object, not for its content: an empty picture object still takes up
    // pictureWidth_ by pictureHeight_. Without one, pictureRect_ keeps its old value, which
    // DrawPicture then does not use.
    if (!picture_) {
        captionRect_ = innerRect_;
        MeasureCaption();
        return;
    }
    if (caption_.isEmpty()) {
        const int left = IL + ((IR - IL) - PW) / 2, top = IT + ((IB - IT) - PH) / 2;
        pictureRect_ = {left, top, left + PW, top + PH};
        return;
    }
    captionRect_ = innerRect_;
    MeasureCaption();
    const int cw = captionRect_.width(), ch = captionRect_.height();
    int pl = 0, pt = 0, cl = 0, ct = 0;
    // Picture and caption are centred as one block with a gap of 4 pixels: picture above (0), left
    // (1), right (2) or below (3).
    switch (picturePosition_) {
    case 0:
        pl = IL + ((IR - IL) - PW) / 2;
        pt = IT + ((IB - IT) - (ch + PH + 4)) / 2;
        cl = IL + ((IR - IL) - cw) / 2;
        ct = pt + PH + 4;
        break;
    // In the 100 x 30 button, with a 16 x 16 picture and a 42 x 13 caption, the block is 62 wide:
    // pl = 4 + (92 - 62) / 2 = 19, cl = 19 + 16 + 4 = 39, pt = 7 and ct = 8.
    case 1:
        pl = IL + ((IR - IL) - (cw + PW + 4)) / 2;
        pt = IT + ((IB - IT) - PH) / 2;
        cl = pl + PW + 4;
        ct = IT + ((IB - IT) - ch) / 2;
        break;
    case 2:
        cl = IL + ((IR - IL) - (cw + PW + 4)) / 2;
        ct = IT + ((IB - IT) - ch) / 2;
        pl = cl + cw + 4;
        pt = IT + ((IB - IT) - PH) / 2;
        break;
    case 3:
        cl = IL + ((IR - IL) - cw) / 2;
        ct = IT + ((IB - IT) - (ch + PH + 4)) / 2;
        pl = IL + ((IR - IL) - PW) / 2;
        pt = ct + ch + 4;
        break;
    // Any other value leaves the caption centred by MeasureCaption and the picture at its previous
    // rectangle.
    default:
        return;
    }
    pictureRect_ = {pl, pt, pl + PW, pt + PH};
    captionRect_ = {cl, ct, cl + cw, ct + ch};
}

// ---------------------------------------------------------------- face and border

void XpBs::CopyParentBackground(QPainter& p) {
    QWidget* host = parentWidget();
    if (!host) return;
    // Only the host's own background and picture, not its other controls.
    QImage back(size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the area is filled first in case the host paints
    // less than all of it.
    back.fill(qc(windowBack_));
    // The region is in the host's coordinates and picks the part under this button, which lands at
    // 0,0. Leaving out DrawChildren keeps this button itself out of the copy.
    host->render(&back, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    p.drawImage(0, 0, back);
}

void XpBs::PaintBackground(QPainter& p) {
    // DrawThemedFace fills the whole face itself.
    if (buttonStyle_ == 3) return;
    if (buttonStyle_ == 2) {
        // A pressed button is covered by pressedColour further down, so copying the host's
        // background would be wasted.
        if (pressed_ || !transparentBG_) {
            clearImage(backColor_);
        } else {
            CopyParentBackground(p);
        }
        // The default tints lift the system highlight colour towards white, capped at 255. A
        // highlight of RGB(10,36,106) gives RGB(181,190,214) for hover and RGB(166,175,214) for
        // pressed.
        const OleColor highlight = host::translateColor(0x8000000Du);
        auto add = [highlight](int r, int g, int b) {
            return host::rgbOle(std::min(host::oleRed(highlight) + r, 255),
                                std::min(host::oleGreen(highlight) + g, 255),
                                std::min(host::oleBlue(highlight) + b, 255));
        };
        const OleColor hover = defaultColors_ ? add(171, 154, 108) : colorHover_;
        const OleColor pressedColour = defaultColors_ ? add(156, 139, 108) : colorPressed_;
        if (hovered_ && !pressed_) clearImage(hover);
        if (pressed_) clearImage(pressedColour);
        return;
    }
    // Styles 0, 1 and 4 otherwise keep the windowBack_ fill made by Refresh.
    if (transparentBG_) CopyParentBackground(p);
}

// The second frame is one pixel larger, so its right and bottom sides fall outside the image. It
// recolours the top and left sides and leaves the first colour on the other two.
void XpBs::raisedFrame(QPainter& p) {
    const int W = widthPx_, H = heightPx_;
    DrawBox(p, 0, 0, W, H, 0x80000010u, false);
    DrawBox(p, 0, 0, W + 1, H + 1, 0x80000014u, false);
}

// Same method as raisedFrame with the two colours exchanged, which turns the light round.
void XpBs::sunkenFrame(QPainter& p) {
    const int W = widthPx_, H = heightPx_;
    DrawBox(p, 0, 0, W, H, 0x80000014u, false);
    DrawBox(p, 0, 0, W + 1, H + 1, 0x80000010u, false);
}

// Chooses the edge from style and state; pressed takes precedence over hovered. A bevel_ of 2 or
// more gives rings, anything lower the plain two-colour frame.
void XpBs::PaintBorder(QPainter& p) {
    const int W = widthPx_, H = heightPx_;
    const OleColor back = host::translateColor(windowBack_);
    auto raised = [&] {
        if (bevel_ >= 2)
            DrawRaisedBevel(p, back, bevel_, bevelDepth_);
        else
            raisedFrame(p);
    };
    // Outside user mode the border ignores pointer, press and focus, and style 1 also shows a
    // raised edge so that it can be seen.
    if (!ambient_.userMode) {
        if (buttonStyle_ == 3)
            DrawThemedFace(p, 0, false);
        else if (buttonStyle_ == 2)
            PaintBackground(p);
        else
            raised();
        return;
    }
    if (buttonStyle_ == 2) {
        if (hovered_ || showBorderAlways_) DrawBox(p, 0, 0, W, H, foreColor_, false);
        return;
    }
    if (buttonStyle_ == 3) {
        if (pressed_)
            DrawThemedFace(p, 2, false);
        else
            DrawThemedFace(p, 0, hovered_);
        return;
    }
    // Styles 2 and 3 have returned by now. Style 0 has an edge at rest, whereas style 1 gets one
    // when hovered or pressed.
    if (pressed_) {
        if (bevel_ >= 2)
            DrawSunkenBevel(p, back, bevel_, bevelDepth_);
        else
            sunkenFrame(p);
    }
    if (hovered_ && !pressed_) raised();
    if (!hovered_ && !pressed_ && buttonStyle_ == 0) raised();
    if ((ambient_.displayAsDefault || focused_) && buttonStyle_ == 0 && !pressed_) DrawDefaultBorder(p);
}

void XpBs::DrawRaisedBevel(QPainter& p, OleColor c, int n, int d) {
    const int W = widthPx_, H = heightPx_;
    OleColor k = c;
    for (int i = n; i >= 0; --i) {
        k = ShiftColor(k, -d);
        DrawBox(p, i, i, W - i, H - i, k, false);
    }
    // The boxes above coloured all four sides; this pass starts again from c and overwrites the
    // top and left ones, so it must come second.
    k = c;
    for (int i = n; i >= 0; --i) {
        k = Lighten(k, d);
        DrawLine(p, i, i, W - (i + 1), i, k);
        DrawLine(p, i, i, i, H - (i + 1), k);
    }
}

// Mirror of DrawRaisedBevel: light rings first, then dark lines over the top and left sides.
void XpBs::DrawSunkenBevel(QPainter& p, OleColor c, int n, int d) {
    const int W = widthPx_, H = heightPx_;
    OleColor k = c;
    for (int i = n; i >= 0; --i) {
        k = Lighten(k, d);
        DrawBox(p, i, i, W - i, H - i, k, false);
    }
    k = c;
    for (int i = n; i >= 0; --i) {
        k = ShiftColor(k, -d);
        DrawLine(p, i, i, W - (i + 1), i, k);
        DrawLine(p, i, i, i, H - (i + 1), k);
    }
}

// Drawn on top of the raised edge that PaintBorder has already painted.
void XpBs::DrawDefaultBorder(QPainter& p) {
    const int W = widthPx_, H = heightPx_;
    if (bevel_ >= 2) {
        // Covers the same rings with stronger contrast: at a depth of 8 each step becomes 11, so
        // with bevel_ 2 the outermost ring is 33 away from the face instead of 24.
        DrawRaisedBevel(p, host::translateColor(windowBack_), bevel_, bevelDepth_ + 3);
        return;
    }
    // This box ends one pixel short, next to the right and bottom sides left by raisedFrame, which
    // makes those sides two pixels thick. The larger box then restores the top and left colour.
    DrawBox(p, 0, 0, W - 1, H - 1, 0x80000010u, false);
    DrawBox(p, 0, 0, W + 1, H + 1, 0x80000014u, false);
}

// Paints the complete face for state 0 (at rest) or 2 (pressed), with all its shading derived from
// backColor_. The disabled look comes first and ignores state, hover and focus.
void XpBs::DrawThemedFace(QPainter& p, int state, bool hovered) {
    const int W = widthPx_, H = heightPx_;
    // H is the divisor of the gradient steps below.
    if (H <= 0) return;
    const OleColor base = host::translateColor(backColor_);
    const OleColor light = ShiftColor(base, 48);
    DrawBox(p, 0, 0, W, H, backColor_, true);
    if (!isEnabled()) {
        DrawBox(p, 0, 0, W, H, ShiftColor(light, -24), true);
        DrawBox(p, 0, 0, W, H, ShiftColor(light, -84), false);
        const QColor c = qc(ShiftColor(light, -72));
        // One pixel inside each corner completes the rounding that ClipCorners starts by cutting
        // the outer pixels away.
        for (const QPoint pt : {QPoint(1, 1), QPoint(1, H - 2), QPoint(W - 2, 1), QPoint(W - 2, H - 2)})
            host::gdiSetPixel(p, pt.x(), pt.y(), c);
        return;
    }
    // In this style colorPressed_ tints the focus ring, not the pressed face.
    const OleColor focus = defaultColors_ ? 0x00E6AA8Cu : colorPressed_;
    const OleColor hover = defaultColors_ ? 0x004799E1u : colorHover_;
    auto border = [&] {
        DrawBox(p, 0, 0, W, H, 0x80000015u, false);
        const QColor c = qc(0x80000015u);
        for (const QPoint pt : {QPoint(1, 1), QPoint(1, H - 2), QPoint(W - 2, 1), QPoint(W - 2, H - 2)})
            host::gdiSetPixel(p, pt.x(), pt.y(), c);
    };
    if (state == 0) {
        // The face darkens by up to 25 from top to bottom. For H = 20 the step is 1.25, so row 2
        // shifts by -2 (from -2.5) and row 6 by -8 (from -7.5). Row 0 is left to the border.
        const float step = 25.0f / float(H);
        for (int i = 1; i <= H; ++i)
            DrawLine(p, 0, i, W, i, ShiftColor(light, roundEven(-double(step) * i)));
        // Has to follow the gradient, whose lines run across the full width and would cover the
        // sides.
        border();
        if (focused_) {
            DrawBox(p, 1, 2, W - 1, H - 2, focus, false);
            const OleColor f = host::translateColor(focus);
            DrawLine(p, 2, H - 2, W - 2, H - 2, ShiftColor(f, -33));
            DrawLine(p, 2, 1, W - 2, 1, ShiftColor(f, 65));
            DrawLine(p, 1, 2, W - 1, 2, ShiftColor(f, 50));
            DrawLine(p, 2, 3, 2, H - 3, ShiftColor(f, 31));
            DrawLine(p, W - 3, 3, W - 3, H - 3, ShiftColor(f, 31));
        } else {
            DrawLine(p, 2, H - 2, W - 2, H - 2, ShiftColor(light, -48));
            DrawLine(p, 1, H - 3, W - 2, H - 3, ShiftColor(light, -32));
            DrawLine(p, W - 2, 2, W - 2, H - 2, ShiftColor(light, -36));
            DrawLine(p, W - 3, 3, W - 3, H - 3, ShiftColor(light, -24));
            DrawLine(p, 2, 1, W - 2, 1, ShiftColor(light, 16));
            DrawLine(p, 1, 2, W - 2, 2, ShiftColor(light, 10));
            DrawLine(p, 1, 2, 1, H - 2, ShiftColor(light, -5));
            DrawLine(p, 2, 3, 2, H - 3, ShiftColor(light, -10));
        }
        // Uses the same coordinates as the focus ring, so on a focused button the hover ring
        // replaces it.
        if (hovered) {
            DrawBox(p, 1, 2, W - 1, H - 2, hover, false);
            const OleColor h = host::translateColor(hover);
            DrawLine(p, 2, H - 2, W - 2, H - 2, ShiftColor(h, -40));
            DrawLine(p, 2, 1, W - 2, 1, ShiftColor(h, 90));
            DrawLine(p, 1, 2, W - 1, 2, ShiftColor(h, 35));
            DrawLine(p, 2, 3, 2, H - 3, ShiftColor(h, 20));
            DrawLine(p, W - 3, 3, W - 3, H - 3, ShiftColor(h, 20));
        }
    } else if (state == 2) {
        const OleColor dark = ShiftColor(light, -32);
        // Runs from the bottom row upwards, so the top is darkest and the face looks pushed in.
        // For H = 30 the step is 0.5 and row 0 shifts by -15.
        const float step = 15.0f / float(H);
        for (int i = 1; i <= H; ++i)
            DrawLine(p, 0, H - i, W, H - i, ShiftColor(dark, roundEven(-double(step) * i)));
        border();
        DrawLine(p, 2, H - 2, W - 2, H - 2, ShiftColor(dark, 16));
        DrawLine(p, 1, H - 3, W - 2, H - 3, ShiftColor(dark, 10));
        DrawLine(p, W - 2, 2, W - 2, H - 2, ShiftColor(dark, 5));
        DrawLine(p, W - 3, 3, W - 3, H - 3, dark);
        DrawLine(p, 2, 1, W - 2, 1, ShiftColor(dark, -32));
        DrawLine(p, 1, 2, W - 2, 2, ShiftColor(dark, -24));
        DrawLine(p, 1, 2, 1, H - 2, ShiftColor(dark, -32));
        DrawLine(p, 2, 2, 2, H - 2, ShiftColor(dark, -22));
    }
}

// Cuts three pixels off each corner. The mask is fixed to the size it was built for, so it must be
// rebuilt whenever widthPx_ or heightPx_ changes. Masked-out pixels also receive no mouse events.
void XpBs::ClipCorners() {
    const int W = widthPx_, H = heightPx_;
    QRegion outline(0, 0, W, H);
    for (const QPoint pt : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(W - 1, 0), QPoint(W - 2, 0),
                            QPoint(W - 1, 1), QPoint(0, H - 1), QPoint(1, H - 1), QPoint(0, H - 2),
                            QPoint(W - 1, H - 1), QPoint(W - 2, H - 1), QPoint(W - 1, H - 2)})
        outline -= QRegion(pt.x(), pt.y(), 1, 1);
    setMask(outline);
}

// ---------------------------------------------------------------- picture and caption

void XpBs::DrawPicture(QPainter& p) {
    if (!picture_) return;
    // pictureRect_ is moved just for the drawing and put back at the end, so pictureRect() keeps
    // reporting the layout position. DrawCaption uses savedRect_ as well, so the two must not be
    // nested.
    savedRect_ = pictureRect_;
    int d = 0;
    // A hovered style 2 picture rises 3 pixels up and left, while a pressed one in the other
    // styles sinks by 1.
    if (hovered_ && !pressed_ && buttonStyle_ == 2)
        d = -3;
    else if (pressed_ && buttonStyle_ != 2)
        d = 1;
    pictureRect_ = {pictureRect_.left + d, pictureRect_.top + d, pictureRect_.right + d,
                    pictureRect_.bottom + d};
    const QImage& pic = *picture_;
    if (!pic.isNull()) {
        // A picture with its own transparency is drawn as an icon; others key out the mask colour.
        const QImage drawn = pic.hasAlphaChannel() ? pic : keyed(pic, host::translateColor(maskColor_));
        // A width or height of zero or less draws nothing. Scaling ignores the proportions and
        // comes after the mask colour is keyed out, so the key is compared with the original
        // pixels.
        const QSize size(pictureWidth_, pictureHeight_);
        const QImage scaled = size.isValid() && !size.isEmpty() ? drawn.scaled(size) : QImage();
        if (!scaled.isNull()) {
            if (!isEnabled()) {
                // The disabled look is a white silhouette one pixel down and right with a grey one
                // over it, which reads as engraved.
                p.drawImage(pictureRect_.left + 1, pictureRect_.top + 1, silhouette(scaled, Qt::white));
                p.drawImage(pictureRect_.left, pictureRect_.top, silhouette(scaled, QColor(128, 128, 128)));
            } else {
                if (hovered_ && !pressed_ && buttonStyle_ == 2)
                    p.drawImage(savedRect_.left, savedRect_.top, silhouette(scaled, QColor(146, 146, 146)));
                // Drawn after the grey shadow, which stays at the unmoved place and shows from
                // under the raised picture.
                p.drawImage(pictureRect_.left, pictureRect_.top, scaled);
            }
        }
    }
    pictureRect_ = savedRect_;
}

void XpBs::DrawCaption(QPainter& p) {
    if (caption_.isEmpty()) return;
    // Must be the font MeasureCaption measured with, or the lines could wrap differently from the
    // rectangle's size.
    p.setFont(QWidget::font());
    savedRect_ = captionRect_;
    if (pressed_ && buttonStyle_ != 2)
        captionRect_ = {captionRect_.left + 1, captionRect_.top + 1, captionRect_.right + 1,
                        captionRect_.bottom + 1};
    const unsigned flags = host::DT_WORDBREAK | host::DT_VCENTER | host::DT_CENTER;
    if (isEnabled()) {
        host::gdiDrawText(p, caption_, captionRect_, flags, qc(foreColor_));
    } else {
        // r refers to captionRect_ itself, so it includes any pressed offset. The offset copy goes
        // first so that the second text lies over it.
        const host::WinRect& r = captionRect_;
        host::gdiDrawText(p, caption_, {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1}, flags,
                          qc(0x80000014u));
        host::gdiDrawText(p, caption_, r, flags, qc(0x80000010u));
    }
    captionRect_ = savedRect_;
}

} // namespace uicontrols
