// Painting of the window skin: the host's frame lines, the caption strip and the three caption
// buttons. Everything is one-pixel lines given in twips (end point excluded), the gradient, the
// icon and the caption text; a button is repainted simply by drawing it again over the strip.

#include "SkinHostSurface.h"
#include "SkinTitleBar.h"

#include "host/Gdi.h"
#include "host/Twips.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

namespace uicontrols {

namespace {

int px(double twips) {
    return host::twipsToPixels(twips);
}

// Lines on a surface measured in twips.
class TwipsPainter {
public:
    // The painter stays open on the image for this object's whole life. Qt allows one active
    // painter per image, so the object must be gone before another painter starts on the same
    // image.
    explicit TwipsPainter(QImage& image) : p_(&image) { host::gdiBegin(p_); }
    void line(double x1, double y1, double x2, double y2, host::OleColor c) {
        host::gdiLine(p_, px(x1), px(y1), px(x2), px(y2), host::toQColor(c));
    }
    QPainter& painter() { return p_; }

private:
    QPainter p_;
};

// A caption button's lines are given from the strip's right edge: (a, b) is (W - a, T + b).
class ButtonPainter {
public:
    // w is the strip's width in twips and t the button's top offset, which the three buttons pass
    // as 0. With w = 4500, a = 525 gives x = 3975, the left column of the close button.
    ButtonPainter(QImage& strip, double w, double t) : tp_(strip), w_(w), t_(t) {}
    void line(double a1, double b1, double a2, double b2, host::OleColor c) {
        tp_.line(w_ - a1, t_ + b1, w_ - a2, t_ + b2, c);
    }
    // A horizontal line from a1 to a2 at b.
    void row(double a1, double a2, double b, host::OleColor c) { line(a1, b, a2, b, c); }

private:
    TwipsPainter tp_;
    double w_, t_;
};

// The face colours for one button state. lower points into the skin's colour set rather than
// copying it, so a Look is meant to be used at once, within the same draw call.
struct Look {
    host::OleColor face;
    const Gradient7* lower;
    bool drawFace;
};

// Pressed wins over hover, but only while the pointer is still on the button; a press that has
// slid off turns the face drawing off altogether.
Look buttonLook(bool hover, bool pressed, host::OleColor normal, host::OleColor hoverFace,
                host::OleColor pressedFace, const Gradient7& normalLower, const Gradient7& hoverLower,
                const Gradient7& pressedLower) {
    if (pressed && !hover) return {0, &normalLower, false}; // keeps the colours it last had
    if (pressed) return {pressedFace, &pressedLower, true};
    if (hover) return {hoverFace, &hoverLower, true};
    return {normal, &normalLower, true};
}

// Fills 13 pixel rows: six flat ones at 105 to 180, then seven at 195 to 285 taking one gradient
// entry each. They fit exactly between the inner border rows at 90 and 300.
void drawFace(ButtonPainter& bp, const Look& look, double aFrom, double aTo) {
    if (!look.drawFace) return;
    for (int i = 0; i < 6; ++i)
        bp.row(aFrom, aTo, 105 + 15 * i, look.face);
    for (int i = 0; i < 7; ++i)
        bp.row(aFrom, aTo, 195 + 15 * i, (*look.lower)[size_t(i)]);
}

// Where a caption button's border, inner border and face rows lie (twips from the right edge).
struct ButtonBox {
    double cornerFrom, cornerTo;     // style 0 corner lines along the outer top and bottom rows
    double outerFrom, outerTo;       // outer top and bottom rows
    double outerLeft, outerRight;    // outer columns
    double innerTopFrom, innerTopTo; // inner top row
    double innerBottomFrom, innerBottomTo;
    double innerLeft, innerRight;
    double faceFrom, faceTo;
};

// Offsets count leftwards from the right edge, so each from value is larger than its to value.
// Values such as 1070 are no multiple of 15, so the pixel they land on depends on the rounding in
// host::twipsToPixels.
constexpr ButtonBox kMinimiseBox{1485, 1035, 1470, 1050, 1485, 1050, 1470,
                                 1070, 1470, 1055, 1470, 1070, 1455, 1070};
constexpr ButtonBox kMaximiseBox{1005, 555, 990, 570, 1005, 570, 980, 590, 990, 575, 990, 590, 980, 590};
// The corner range stays 0 because DrawCloseButton asks for no corner lines here and sets its own
// corner pixels afterwards.
constexpr ButtonBox kCloseBox{0, 0, 510, 105, 525, 105, 495, 120, 510, 105, 510, 120, 495, 120};

// The corner lines (when asked), both borders and the face of a button.
void drawBox(ButtonPainter& bp, const ButtonBox& box, bool cornerLines, host::OleColor border,
             host::OleColor inner, const Look& look) {
    // The corner rows must come first. On the minimise button they cover 1485 to 1035, 30 pixels,
    // and the border row then covers the middle 28, leaving one corner-coloured pixel at each end.
    if (cornerLines) {
        bp.row(box.cornerFrom, box.cornerTo, 75, kButtonCornerColor);
        bp.row(box.cornerFrom, box.cornerTo, 315, kButtonCornerColor);
    }
    bp.row(box.outerFrom, box.outerTo, 75, border);
    bp.row(box.outerFrom, box.outerTo, 315, border);
    // The columns start below the top row and stop before the bottom one, so the four corner
    // pixels keep the corner colour or, without corner lines, whatever the strip had there.
    bp.line(box.outerLeft, 90, box.outerLeft, 315, border);
    bp.line(box.outerRight, 90, box.outerRight, 315, border);
    bp.row(box.innerTopFrom, box.innerTopTo, 90, inner);
    bp.row(box.innerBottomFrom, box.innerBottomTo, 300, inner);
    bp.line(box.innerLeft, 90, box.innerLeft, 300, inner);
    bp.line(box.innerRight, 90, box.innerRight, 300, inner);
    drawFace(bp, look, box.faceFrom, box.faceTo);
}

} // namespace

QFont SkinTitleBar::stripFont() const {
    host::OleFont f;
    f.name = fontName_;
    f.size = fontSize_;
    f.bold = fontBold_;
    f.italic = fontItalic_;
    f.underline = fontUnderline_;
    f.strikethrough = fontStrikethrough_;
    // toQFont supplies the face and style; its size is replaced below. For example, 9 points
    // become 12 pixels, and the lower bound of 1 keeps a zero size from reaching Qt, which rejects
    // it.
    QFont q = host::toQFont(f);
    // Sizes in points land on whole pixels as the old screen fonts did (8 pt is 11 pixels).
    q.setPixelSize(std::max(1, int(std::lround(float(fontSize_) * 96.0 / 72.0))));
    return q;
}

// Draws the side and bottom frame lines into hostDrawing_, the image that SkinHostSurface shows.
// The top edge is missing here because the caption strip covers that part of the host and carries
// its own lines.
void SkinTitleBar::PaintFrame() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    if (host_ != parent) attachHost();
    // This and the transparency come before the visibility check, so a hidden host already has its
    // window style when it is first shown.
    ensureBorderless();
    if (transparency_) MakeSemiTransparent(host_, transparencyLevel_);

    // A hidden host is drawn on when it shows: loading a design and the resizes before the first
    // showing paint nothing, so opening a window costs no picture of its whole size.
    if (!host_->isVisible()) {
        // beforeEvent looks at this mark when the host gets its Show event and calls PaintFrame
        // again.
        frameDirty_ = true;
        if (hostSurface_) hostSurface_->setGeometry(host_->rect());
        return;
    }
    frameDirty_ = false;
    // The image is reallocated only when the size changes. The fill below is needed either way: a
    // new QImage holds undefined pixels, and a reused one still holds the old lines.
    if (hostDrawing_.size() != host_->size())
        hostDrawing_ = QImage(host_->size(), QImage::Format_ARGB32_Premultiplied);
    hostDrawing_.fill(Qt::transparent);
    const double wh = host::pixelsToTwips(host_->width());
    const double hh = host::pixelsToTwips(host_->height());
    TwipsPainter tp(hostDrawing_);
    const SkinColors& c = colors_;
    // Each side is four pixels wide, highlight on the left and shadow on the right. For a host 300
    // pixels wide, wh is 4500 and the right-hand columns fall at pixels 299, 298, 297 and 296.
    tp.line(0, 0, 0, hh, c.FrameOuterColor);
    tp.line(15, 0, 15, hh, c.FrameHighlightColor);
    tp.line(30, 0, 30, hh, c.FrameColor);
    tp.line(45, 0, 45, hh, c.FrameColor);
    tp.line(wh - 15, 0, wh - 15, hh, c.FrameOuterColor);
    tp.line(wh - 30, 0, wh - 30, hh, c.FrameShadowColor);
    tp.line(wh - 45, 0, wh - 45, hh, c.FrameColor);
    tp.line(wh - 60, 0, wh - 60, hh, c.FrameColor);
    // The bottom rows come after the columns and settle the joins: the two face rows stop short of
    // the edge and highlight columns, while the shadow row below crosses the highlight column.
    tp.line(30, hh - 60, wh - 30, hh - 60, c.FrameColor);
    tp.line(30, hh - 45, wh - 30, hh - 45, c.FrameColor);
    tp.line(15, hh - 30, wh - 15, hh - 30, c.FrameShadowColor);
    tp.line(0, hh - 15, wh - 15, hh - 15, c.FrameOuterColor);
    if (hostSurface_) {
        hostSurface_->setGeometry(host_->rect());
        // update() only queues the repaint, so the surface reads hostDrawing_ after tp has closed
        // its painter on it.
        hostSurface_->update();
    }
}

// Rebuilds the whole strip from the current settings. It returns at once while captionPainted_ is
// set, so a caller that changed something visible must clear that flag first.
GradientError SkinTitleBar::PaintCaptionStrip() {
    if (captionPainted_) return GradientError::None;
    const double w = host::pixelsToTwips(width());
    const double hc = host::pixelsToTwips(height());

    GradientPicture gradient =
        CreateGradientPicture(px(w), px(hc), false, colors_.CaptionTopColor, colors_.FrameColor, GradientRgb);
    // On failure strip_ is still untouched, so the previous picture stays on show, and
    // captionPainted_ is not set here.
    if (gradient.error != GradientError::None) return gradient.error;
    // The strip has no alpha channel, which suits a widget that declares its painting opaque and
    // lets MakeFormRegion compare plain colours.
    strip_ = gradient.picture.convertToFormat(QImage::Format_RGB32);

    {
        // The block ends this painter before the button methods open their own on strip_.
        QPainter p(&strip_);
        host::gdiBegin(p);
        const QFont font = stripFont();
        p.setFont(font);
        double captionX = 90;
        // The icon takes pixels 4 to 19 in both directions; with it the caption moves from pixel 6
        // to pixel 22, two pixels past the icon.
        if (displayIcon_ && !icon_.isNull()) {
            captionX = 330;
            p.drawImage(QRect(px(60), px(60), px(240), px(240)), icon_);
        }
        const QFontMetrics fm(font);
        const double textHeight = host::pixelsToTwips(fm.height());
        // Centres the line of text. In a strip of 390 twips, a font 14 pixels high takes 210, so
        // top is 90, or pixel 6; the ascent is added below because drawText expects the baseline.
        const double top = (hc - textHeight) / 2;
        p.setPen(host::toQColor(colors_.ForeColor));
        // Neither clipped nor shortened: a long caption runs on under the buttons.
        p.drawText(QPointF(px(captionX), px(top) + fm.ascent()), caption_);
    }

    // After the text, so that the buttons cover a long caption, and before the edge lines and
    // corner colours, which must end up on top.
    drawAllButtons();

    {
        TwipsPainter tp(strip_);
        const SkinColors& c = colors_;
        const double ws = w, hs = hc;
        // These edge lines continue the outer, highlight and shadow columns that PaintFrame draws
        // further down the host, so both must use the same offsets and colours.
        tp.line(0, 0, ws - 15, 0, c.FrameOuterColor);
        tp.line(0, 0, 0, hs, c.FrameOuterColor);
        tp.line(15, 15, 15, hs, c.FrameHighlightColor);
        tp.line(ws - 30, 15, ws - 30, hs, c.FrameShadowColor);
        tp.line(ws - 15, 0, ws - 15, hs, c.FrameOuterColor);

        // Rounds the two top corners by painting the pixels to be removed in the key colour: 5, 3,
        // 2, 1 and 1 from the top row down, 12 in each corner. A maximised host keeps square
        // corners.
        if (!hostMaximised()) {
            const host::OleColor key = kCornerKeyColor, outline = c.FrameOuterColor;
            tp.line(0, 0, 75, 0, key);
            tp.line(0, 15, 45, 15, key);
            tp.line(0, 30, 30, 30, key);
            tp.line(0, 45, 15, 45, key);
            tp.line(0, 60, 15, 60, key);
            // The outline is redrawn along the inside of the curve, since the key colour has just
            // replaced the straight edge there.
            tp.line(45, 15, 75, 15, outline);
            tp.line(30, 30, 45, 30, outline);
            tp.line(15, 45, 15, 75, outline);
            tp.line(ws - 75, 0, ws, 0, key);
            tp.line(ws - 45, 15, ws, 15, key);
            tp.line(ws - 30, 30, ws, 30, key);
            tp.line(ws - 15, 45, ws, 45, key);
            tp.line(ws - 15, 60, ws, 60, key);
            tp.line(ws - 75, 15, ws - 45, 15, outline);
            tp.line(ws - 45, 30, ws - 30, 30, outline);
            tp.line(ws - 30, 45, ws - 30, 75, outline);
        }
    }
    if (!hostMaximised()) {
        // The strip lies at the host's top left, so its pixels serve as host coordinates. This
        // must follow the corner painting above, because MakeFormRegion finds the pixels to cut by
        // their colour.
        hostPicture_ = strip_;
        MakeFormRegion(kCornerKeyColor);
    }
    update();
    PaintFrame();
    captionPainted_ = true;
    return GradientError::None;
}

// The three Draw methods change only strip_ and skip a button that is switched off; the update
// here brings the result to the screen.
void SkinTitleBar::drawAllButtons() {
    DrawMinimiseButton();
    DrawMaximiseButton();
    DrawCloseButton();
    update();
}

void SkinTitleBar::DrawMinimiseButton() {
    // strip_ is null until the first gradient succeeds, and a painter cannot open on a null image.
    if (!showMinimise_ || strip_.isNull()) return;
    const SkinColors& c = colors_;
    ButtonPainter bp(strip_, host::pixelsToTwips(width()), 0);
    const Look look = buttonLook(flags_.MinimiseHover, flags_.MinimisePressed, c.ButtonFaceColor,
                                 c.ButtonHoverFaceColor, c.ButtonPressedFaceColor, c.ButtonGradient,
                                 c.ButtonHoverGradient, c.ButtonPressedGradient);
    drawBox(bp, kMinimiseBox, style_ == 0, c.ButtonBorderColor, c.ButtonInnerColor, look);
    // The bar.
    if (style_ == 0) {
        // Same trick as the box corners: the wider rows go down first and the outline rows leave
        // just their ends visible.
        bp.row(1350, 1175, 195, kGlyphCornerColor);
        bp.row(1350, 1175, 255, kGlyphCornerColor);
    }
    bp.row(1335, 1190, 195, kGlyphOutlineColor);
    bp.row(1335, 1190, 255, kGlyphOutlineColor);
    bp.line(1350, 210, 1350, 255, kGlyphOutlineColor);
    // The rows end at 1190 and this column stands at 1190. Both pass through the same rounding and
    // a line's end is excluded, so they meet without a gap or an overlap.
    bp.line(1190, 210, 1190, 255, kGlyphOutlineColor);
    bp.row(1335, 1190, 210, kGlyphWhite);
    bp.row(1335, 1190, 225, kGlyphGrey3);
    bp.row(1335, 1190, 240, kGlyphGrey4);
}

// The glyph follows the host's window state at the moment of drawing, so the button has to be
// redrawn after the host is maximised or restored.
void SkinTitleBar::DrawMaximiseButton() {
    if (!showMaximise_ || strip_.isNull()) return;
    const SkinColors& c = colors_;
    ButtonPainter bp(strip_, host::pixelsToTwips(width()), 0);
    const Look look = buttonLook(flags_.MaximiseHover, flags_.MaximisePressed, c.ButtonFaceColor,
                                 c.ButtonHoverFaceColor, c.ButtonPressedFaceColor, c.ButtonGradient,
                                 c.ButtonHoverGradient, c.ButtonPressedGradient);
    drawBox(bp, kMaximiseBox, style_ == 0, c.ButtonBorderColor, c.ButtonInnerColor, look);

    if (!hostMaximised()) {
        // One window.
        const host::OleColor faces[7] = {kGlyphWhite, kGlyphWhite, kGlyphWhite, kGlyphGrey1,
                                         kGlyphGrey2, kGlyphGrey3, kGlyphGrey4};
        for (int i = 0; i < 7; ++i)
            bp.row(855, 705, 150 + 15 * i, faces[i]);
        if (style_ == 0) {
            bp.row(870, 690, 135, kGlyphCornerColor);
            bp.row(870, 690, 255, kGlyphCornerColor);
        }
        bp.row(855, 705, 135, kGlyphOutlineColor);
        bp.row(855, 705, 255, kGlyphOutlineColor);
        bp.line(870, 150, 870, 255, kGlyphOutlineColor);
        bp.line(705, 150, 705, 255, kGlyphOutlineColor);
        bp.row(825, 735, 180, kGlyphOutlineColor);
        bp.row(825, 735, 215, kGlyphOutlineColor);
        bp.line(825, 180, 825, 215, kGlyphOutlineColor);
        bp.line(750, 180, 750, 215, kGlyphOutlineColor);
        // Fills the hole in the middle of the glyph with the first gradient colour of the current
        // state, so the button seems to show through. It is skipped along with the face, to keep
        // matching it.
        if (look.drawFace) bp.row(810, 750, 195, (*look.lower)[0]);
        if (style_ == 0) {
            bp.row(870, 690, 135, kGlyphCornerColor);
            bp.row(870, 690, 255, kGlyphCornerColor);
        }
        return;
    }
    // Two overlapping windows: the back one up and to the right, the front one down and left.
    const host::OleColor normalPane = c.ButtonGradient[0];
    bp.row(810, 705, 135, kGlyphWhite);
    bp.row(810, 795, 150, kGlyphWhite);
    bp.row(795, 720, 150, normalPane);
    bp.row(720, 705, 150, kGlyphWhite);
    bp.row(720, 705, 165, kGlyphWhite);
    bp.row(720, 705, 180, kGlyphWhite);
    bp.row(735, 705, 195, kGlyphWhite);
    bp.line(735, 150, 735, 195, normalPane);
    bp.row(810, 705, 120, kGlyphOutlineColor);
    bp.row(735, 705, 210, kGlyphOutlineColor);
    bp.line(825, 120, 825, 170, kGlyphOutlineColor);
    bp.line(705, 120, 705, 225, kGlyphOutlineColor);
    bp.row(855, 750, 180, kGlyphWhite);
    // Only the two edge pixels of the front window are painted in these rows. The five between 840
    // and 765 are left alone, so the gradient from drawBox shows through as its pane.
    bp.row(855, 840, 195, kGlyphWhite);
    bp.row(765, 750, 195, kGlyphWhite);
    bp.row(855, 840, 210, kGlyphWhite);
    bp.row(765, 750, 210, kGlyphWhite);
    bp.row(855, 840, 225, kGlyphWhite);
    bp.row(765, 750, 225, kGlyphWhite);
    bp.row(855, 750, 240, kGlyphWhite);
    bp.row(855, 750, 165, kGlyphOutlineColor);
    bp.row(855, 750, 255, kGlyphOutlineColor);
    bp.line(870, 165, 870, 270, kGlyphOutlineColor);
    bp.line(750, 165, 750, 270, kGlyphOutlineColor);
}

void SkinTitleBar::DrawCloseButton() {
    if (!showClose_ || strip_.isNull()) return;
    const SkinColors& c = colors_;
    ButtonPainter bp(strip_, host::pixelsToTwips(width()), 0);
    const Look look =
        buttonLook(flags_.CloseHover, flags_.ClosePressed, c.CloseFaceColor, c.CloseHoverFaceColor,
                   c.ClosePressedFaceColor, c.CloseGradient, c.CloseHoverGradient, c.ClosePressedGradient);
    drawBox(bp, kCloseBox, false, c.CloseBorderColor, c.CloseInnerColor, look);

    // The X: every outline row first, then the face rows.
    struct Span {
        int b;
        int from, to;
    };
    // Each entry is a row followed by its from and to offsets, measured from the right edge like
    // the other glyphs. {135, 375, 330} is three pixels at the tip of the upper left arm.
    static const Span outline[] = {
        {135, 375, 330}, {135, 285, 240}, {150, 390, 375}, {150, 330, 315}, {150, 300, 285}, {150, 240, 225},
        {165, 375, 360}, {165, 315, 300}, {165, 255, 240}, {180, 360, 345}, {180, 270, 255}, {195, 345, 330},
        {195, 285, 270}, {210, 360, 345}, {210, 270, 255}, {225, 375, 360}, {225, 315, 300}, {225, 255, 240},
        {240, 390, 375}, {240, 330, 315}, {240, 300, 285}, {240, 240, 225}, {255, 375, 330}, {255, 285, 240},
    };
    for (const Span& s : outline)
        bp.row(s.from, s.to, s.b, kGlyphOutlineColor);
    struct FaceSpan {
        int b;
        int from, to;
        host::OleColor color;
    };
    // The face spans fill the gaps between the outline spans exactly: in row 195 the outline
    // covers 345 to 330 and 285 to 270, the face 330 to 285. A change to one table needs the
    // matching change in the other.
    static const FaceSpan face[] = {
        {150, 375, 330, kGlyphWhite}, {150, 285, 240, kGlyphWhite}, {165, 360, 315, kGlyphWhite},
        {165, 300, 255, kGlyphWhite}, {180, 345, 270, kGlyphWhite}, {195, 330, 285, kGlyphGrey1},
        {210, 345, 270, kGlyphGrey2}, {225, 360, 315, kGlyphGrey3}, {225, 300, 255, kGlyphGrey3},
        {240, 375, 330, kGlyphGrey4}, {240, 285, 240, kGlyphGrey4},
    };
    for (const FaceSpan& s : face)
        bp.row(s.from, s.to, s.b, s.color);

    // One pixel at each corner of the box, where drawBox leaves a gap between the border rows and
    // columns.
    if (style_ == 0) {
        bp.row(525, 510, 75, kCloseCornerColor);
        bp.row(105, 90, 75, kCloseCornerColor);
        bp.row(525, 510, 315, kCloseCornerColor);
        bp.row(105, 90, 315, kCloseCornerColor);
    }
}

// Starts from the full host rectangle and takes out the key-coloured pixels. Only the 5 by 5
// squares at the two top corners are searched, so the same colour elsewhere in the caption cuts no
// hole, and the bottom corners stay square.
void SkinTitleBar::MakeFormRegion(host::OleColor keyColor) {
    if (!host_) return;
    ensureBorderless();
    const int wp = host_->width(), hp = host_->height();
    QRegion region(0, 0, wp, hp);
    const QRgb key = host::toQColor(keyColor).rgb();
    auto cut = [&](int x, int y) {
        // The right-hand loop runs to x = wp, one past the last column, and the picture may be
        // smaller than the host; such positions are skipped.
        if (!hostPicture_.valid(x, y)) return;
        // The exclusive or removes a pixel that is in the region but would put it back on a second
        // visit, so the two squares must not overlap, which holds from a host width of 10 pixels.
        // The alpha byte is left out of the comparison.
        if ((hostPicture_.pixel(x, y) & 0xFFFFFFu) == (key & 0xFFFFFFu)) region ^= QRegion(x, y, 1, 1);
    };
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x)
            cut(x, y);
    for (int y = 0; y <= 4; ++y)
        for (int x = wp - 5; x <= wp; ++x)
            cut(x, y);
    applyRegion(region);
}

// An empty region stands for no shaping. layoutControl calls this before each layout, so an old
// outline does not clip the host at its new size.
void SkinTitleBar::ResetFormRegion() {
    applyRegion(QRegion());
}

void SkinTitleBar::applyRegion(const QRegion& region) {
    // Stored before any early return, because renderHost cuts its image with this region even
    // where the window itself is not shaped.
    windowRegion_ = region;
    if (!host_) return;
    // Platforms without window shaping (the offscreen one) only keep the region.
    static const bool shapes = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (!shapes) return;
    if (region.isEmpty())
        host_->clearMask();
    else
        host_->setMask(region);
}

// Without a host this is false, so the skin then draws rounded corners and the single-window
// glyph.
bool SkinTitleBar::hostMaximised() const {
    return host_ && host_->isMaximized();
}

} // namespace uicontrols
