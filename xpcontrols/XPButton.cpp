/*
 * Implements a push button that paints itself in one of many looks, chosen by buttonType_.
 * Property setters, focus, mouse and key events change fields and then call drawButton, which
 * renders face, caption and pictures into surface_; paintEvent merely copies that image to the
 * screen. Drawing relies on two earlier results: the palette from computeSchemeColors and the
 * rectangles from layoutCaption, so a change to colours, font, caption or picture must refresh
 * them first. While shown_ is false drawButton does nothing. Clicks from mouse, access key and
 * space bar pass host::mayAct before Click is emitted.
 */
#include "XPButton.h"

#include "ImageList.h"
#include "host/ActionGate.h"
#include "host/Twips.h"
#include "host/VirtualKeys.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <cmath>

namespace qkxp {

using host::WinRect;

namespace {

// n(i) of the gradients: a single-precision step times the row, to the nearest integer (ties to
// even), as the looks were computed.
int gradientAmount(float step, int row) {
    // The default rounding mode sends halves to the even neighbour. With a step of 1.25, row 2
    // gives 2.5 and becomes 2, while row 6 gives 7.5 and becomes 8. Plain truncation or
    // std::lround would shift some gradient rows by one shade.
    return int(std::nearbyintf(step * float(row)));
}

} // namespace

XPButton::XPButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt delivers mouse moves only while a button is held, and mouseMoveEvent
    // could not notice the pointer arriving.
    setMouseTracking(true);
    // paintEvent covers the widget with surface_, so Qt need not erase the background first, which
    // would add flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    overTimer_ = new QTimer(this);
    // While the pointer is over the button this timer polls its position, and onHoverTick ends the
    // hover once it has gone. mouseMoveEvent starts it and onHoverTick stops it.
    overTimer_->setInterval(3);
    overTimer_->setTimerType(Qt::PreciseTimer);
    connect(overTimer_, &QTimer::timeout, this, &XPButton::onHoverTick);
    font_ = host::OleFont{};
    applySurfaceFont();
    shown_ = true;
}

XPButton::~XPButton() {
    shown_ = false;
}

// ---- hosting ---------------------------------------------------------------------------------

void XPButton::initProperties(const host::Ambient& ambient) {
    ambient_ = ambient;
    showFocusRect_ = true;
    useMaskColor_ = true;
    colorScheme_ = UseWindows;
    // setEnabled sends an EnabledChange event straight away. The flag makes changeEvent ignore it,
    // so that setting up the control neither redraws it nor reports ENAB as a change to the
    // design. ownEnabled_ is then set by hand, because changeEvent did not update it.
    syncingEnabled_ = true;
    setEnabled(true);
    syncingEnabled_ = false;
    ownEnabled_ = true;
    caption_ = ambient.displayName;
    font_.name = QStringLiteral("Verdana");
    applySurfaceFont();
    buttonType_ = WindowsXP;
    // The palette has to exist before foreColor_ is taken from pal_.text below.
    computeSchemeColors();
    backColor_ = 0xFFFFFF;
    backOver_ = 0xFFFFFF;
    foreColor_ = pal_.text; // the system button-text colour as a plain value
    // Colour numbers keep red in the lowest byte and blue in the third, so 0xFF0000 is pure blue.
    // The mask colour 0xC0C0C0 is the same number as the decimal 12632256 that readProperties
    // falls back to.
    foreOver_ = 0xFF0000;
    maskColor_ = 0xC0C0C0;
    updateAccessKeys();
    layoutCaption();
    hand_ = true;
    imageIndex_ = 0;
}

void XPButton::readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) {
    using host::OleColor;
    ambient_ = ambient;
    // The fallbacks used here are not the values initProperties sets: a bag without BCOL gives the
    // system button face, whereas a new control starts out white.
    buttonType_ = bag.readInt(QStringLiteral("BTYPE"), 2);
    caption_ = bag.readString(QStringLiteral("TX"), QString());
    const bool enabled = bag.readBool(QStringLiteral("ENAB"), true);
    font_ = bag.readFont(QStringLiteral("FONT"), font_);
    colorScheme_ = bag.readInt(QStringLiteral("COLTYPE"), 1);
    showFocusRect_ = bag.readBool(QStringLiteral("FOCUSR"), true);
    backColor_ = bag.readColor(QStringLiteral("BCOL"), host::systemColorRgb(host::ButtonFace));
    // The hover colours fall back to the colours read just before them, so the order of these
    // reads matters. A bag with BCOL but no BCOLO gives a button whose background stays the same
    // under the mouse.
    backOver_ = bag.readColor(QStringLiteral("BCOLO"), backColor_);
    foreColor_ = bag.readColor(QStringLiteral("FCOL"), host::systemColorRgb(host::ButtonText));
    foreOver_ = bag.readColor(QStringLiteral("FCOLO"), foreColor_);
    maskColor_ = bag.readColor(QStringLiteral("MCOL"), 12632256u);
    mousePointer_ = qint16(bag.readInt(QStringLiteral("MPTR"), 0));
    mouseIcon_ = bag.readPicture(QStringLiteral("MICON"));
    pictureNormal_ = bag.readPicture(QStringLiteral("PICN"));
    pictureOver_ = bag.readPicture(QStringLiteral("PICH"));
    useMaskColor_ = bag.readBool(QStringLiteral("UMCOL"), true);
    softBevel_ = bag.readBool(QStringLiteral("SOFT"), false);
    picturePosition_ = bag.readInt(QStringLiteral("PICPOS"), 0);
    useGreyscale_ = bag.readBool(QStringLiteral("NGREY"), false);
    specialEffect_ = bag.readInt(QStringLiteral("FX"), 0);
    checkBoxBehaviour_ = bag.readBool(QStringLiteral("CHECK"), false);
    value_ = bag.readBool(QStringLiteral("VALUE"), false);
    applySurfaceFont();
    applyMousePointer();
    syncingEnabled_ = true;
    setEnabled(enabled);
    syncingEnabled_ = false;
    ownEnabled_ = enabled;
    // The picture must be measured before the caption is laid out, because layoutCaption reserves
    // room for picW_ and picH_.
    measurePicture();
    layoutCaption();
    updateAccessKeys();
    // This restores just the number. The picture itself came from PICN above, and ImageList is not
    // asked for it here.
    imageIndex_ = qint16(bag.readInt(QStringLiteral("ImageIndex"), 0));
}

void XPButton::writeProperties(host::PropertyBag& bag) const {
    // A key that is renamed here has to be renamed in readProperties and in the matching notice()
    // call as well, otherwise a saved design loses that value and the reader uses its fallback.
    bag.write(QStringLiteral("BTYPE"), buttonType_);
    bag.write(QStringLiteral("TX"), caption_);
    // The button's own Enabled, not a disabled container's.
    bag.write(QStringLiteral("ENAB"), !testAttribute(Qt::WA_ForceDisabled));
    bag.write(QStringLiteral("FONT"), QVariant::fromValue(font_));
    bag.write(QStringLiteral("COLTYPE"), colorScheme_);
    bag.write(QStringLiteral("FOCUSR"), showFocusRect_);
    bag.write(QStringLiteral("BCOL"), qint64(backColor_));
    bag.write(QStringLiteral("BCOLO"), qint64(backOver_));
    bag.write(QStringLiteral("FCOL"), qint64(foreColor_));
    bag.write(QStringLiteral("FCOLO"), qint64(foreOver_));
    bag.write(QStringLiteral("MCOL"), qint64(maskColor_));
    bag.write(QStringLiteral("MPTR"), qint16(mousePointer_));
    bag.write(QStringLiteral("MICON"), mouseIcon_);
    bag.write(QStringLiteral("PICN"), pictureNormal_);
    bag.write(QStringLiteral("PICH"), pictureOver_);
    bag.write(QStringLiteral("UMCOL"), useMaskColor_);
    bag.write(QStringLiteral("SOFT"), softBevel_);
    bag.write(QStringLiteral("PICPOS"), picturePosition_);
    bag.write(QStringLiteral("NGREY"), useGreyscale_);
    bag.write(QStringLiteral("FX"), specialEffect_);
    bag.write(QStringLiteral("HAND"), hand_);
    bag.write(QStringLiteral("CHECK"), checkBoxBehaviour_);
    bag.write(QStringLiteral("VALUE"), value_);
    bag.write(QStringLiteral("ImageIndex"), imageIndex_, qint16(0));
}

void XPButton::setAmbient(const host::Ambient& ambient) {
    ambient_ = ambient;
    // The Custom scheme neither recomputes nor redraws at this point. The new ambient values are
    // stored all the same, and the next draw reads displayAsDefault from them.
    if (colorScheme_ != Custom) {
        computeSchemeColors();
        drawButton(lastState_, true);
    }
}

// ---- properties ------------------------------------------------------------------------------

void XPButton::setBackColor(host::OleColor c) {
    backColor_ = c;
    // While a window is being designed, the hover colour follows the normal one. Setting BackColor
    // therefore overwrites an earlier BackOver, and a design that wants two different colours must
    // set BackOver last. In user mode the two are independent; setForeColor works the same way.
    if (!ambient_.userMode) backOver_ = c;
    recolour(QStringLiteral("BCOL"));
}

void XPButton::setBackOver(host::OleColor c) {
    backOver_ = c;
    recolour(QStringLiteral("BCOLO"));
}

void XPButton::setForeColor(host::OleColor c) {
    foreColor_ = c;
    if (!ambient_.userMode) foreOver_ = c;
    recolour(QStringLiteral("FCOL"));
}

void XPButton::setForeOver(host::OleColor c) {
    foreOver_ = c;
    recolour(QStringLiteral("FCOLO"));
}

void XPButton::setMaskColor(host::OleColor c) {
    maskColor_ = c;
    recolour(QStringLiteral("MCOL"));
}

void XPButton::setButtonType(int type) {
    buttonType_ = type;
    if (type == JavaMetal && !ambient_.userMode) {
        font_.bold = true;
        applySurfaceFont();
    } else if (type == Transparent && shown_) {
        // The parent's pixels are grabbed before resizeProcedure, since that call draws the button
        // and the Transparent look paints from the grabbed image.
        captureParentBackground();
    }
    resizeProcedure();
    notice(QStringLiteral("BTYPE"));
}

void XPButton::setCaption(const QString& caption) {
    caption_ = caption;
    updateAccessKeys();
    layoutCaption();
    drawButton(StateNormal, true);
    notice(QStringLiteral("TX"));
}

void XPButton::setOleFont(const host::OleFont& font) {
    font_ = font;
    applySurfaceFont();
    layoutCaption();
    // The draw is forced because drawButton's shortcut compares just caption and state. A new font
    // changes neither, and an unforced call would leave the old lettering on the surface.
    drawButton(StateNormal, true);
    notice(QStringLiteral("FONT"));
}

void XPButton::fontPartChanged() {
    applySurfaceFont();
    layoutCaption();
    drawButton(StateNormal, true);
}

void XPButton::setFontBold(bool v) {
    font_.bold = v;
    // Flag and weight describe the same thing and are kept in step: 700 for bold, 400 for normal.
    font_.weight = v ? 700 : 400;
    fontPartChanged();
}

void XPButton::setFontItalic(bool v) {
    font_.italic = v;
    fontPartChanged();
}

void XPButton::setFontUnderline(bool v) {
    font_.underline = v;
    fontPartChanged();
}

qint16 XPButton::fontSize() const {
    // The size is reported in whole points with halves going to the even number: 8.25 gives 8, 8.5
    // gives 8 and 9.5 gives 10. Writing such a value back through setFontSize drops the fraction.
    return qint16(std::nearbyint(font_.size));
}

void XPButton::setFontSize(qint16 v) {
    font_.size = double(v);
    fontPartChanged();
}

void XPButton::setFontName(const QString& v) {
    font_.name = v;
    fontPartChanged();
}

void XPButton::setColorScheme(int scheme) {
    colorScheme_ = scheme;
    computeSchemeColors();
    drawButton(StateNormal, true);
    notice(QStringLiteral("COLTYPE"));
}

void XPButton::setShowFocusRect(bool v) {
    showFocusRect_ = v;
    drawButton(lastState_, true);
    notice(QStringLiteral("FOCUSR"));
}

void XPButton::setMousePointer(int v) {
    mousePointer_ = qint16(v);
    applyMousePointer();
    notice(QStringLiteral("MPTR"));
}

void XPButton::setMouseIcon(const QImage& icon) {
    mouseIcon_ = icon;
    applyMousePointer();
    notice(QStringLiteral("MICON"));
}

void XPButton::setSoftBevel(bool v) {
    softBevel_ = v;
    recolour(QStringLiteral("SOFT"));
}

void XPButton::setPictureNormal(const QImage& pic) {
    pictureNormal_ = pic;
    measurePicture();
    layoutCaption();
    drawButton(lastState_, true);
    notice(QStringLiteral("PICN"));
}

void XPButton::setPictureOver(const QImage& pic) {
    pictureOver_ = pic;
    // Away from the mouse the normal look uses pictureNormal_, so a redraw is needed just while
    // the button is hot.
    if (over_) drawButton(lastState_, true);
    notice(QStringLiteral("PICH"));
}

void XPButton::setPicturePosition(int pos) {
    picturePosition_ = pos;
    notice(QStringLiteral("PICPOS"));
    layoutCaption();
    drawButton(lastState_, true);
}

void XPButton::setUseMaskColor(bool v) {
    useMaskColor_ = v;
    if (!pictureNormal_.isNull()) drawButton(lastState_, true);
    notice(QStringLiteral("UMCOL"));
}

void XPButton::setUseGreyscale(bool v) {
    useGreyscale_ = v;
    if (!pictureNormal_.isNull()) drawButton(lastState_, true);
    notice(QStringLiteral("NGREY"));
}

void XPButton::setSpecialEffect(int fx) {
    specialEffect_ = fx;
    drawButton(lastState_, true);
    notice(QStringLiteral("FX"));
}

void XPButton::setCheckBoxBehaviour(bool v) {
    checkBoxBehaviour_ = v;
    drawButton(lastState_, true);
    notice(QStringLiteral("CHECK"));
}

void XPButton::setValue(bool v) {
    value_ = v;
    if (checkBoxBehaviour_) drawButton(StateNormal, true);
    notice(QStringLiteral("VALUE"));
}

void XPButton::setImageIndex(qint16 index) {
    imageIndex_ = index;
    notice(QStringLiteral("ImageIndex"));
    int take = index;
    // Usable indexes run from 1 to ImageList::count(). With 40 pictures, index 50 is first stored
    // and reported, then replaced by kFallbackButtonPicture and reported again, and the fallback
    // picture is loaded. Index 0 or a negative one is stored, but the current picture stays.
    if (index > ImageList::count()) {
        imageIndex_ = ImageList::kFallbackButtonPicture;
        notice(QStringLiteral("ImageIndex"));
        take = ImageList::kFallbackButtonPicture;
    } else if (index <= 0) {
        return;
    }
    pictureNormal_ = ImageList::picture(take);
    // A picture from the list may have another size, so it is measured, then the caption is laid
    // out around it, and only then is the button drawn.
    measurePicture();
    layoutCaption();
    drawButton(lastState_, true);
    notice(QStringLiteral("PICN"));
}

void XPButton::disableRefresh() {
    // Starts a batch of changes: setters still update their fields, but drawButton returns at
    // once. refresh() ends the batch with a single draw.
    shown_ = false;
}

void XPButton::refresh() {
    // Brings what drawing depends on up to date in order: background, palette, layout. shown_ must
    // be true before drawButton, which otherwise returns without drawing.
    if (buttonType_ == Transparent) captureParentBackground();
    computeSchemeColors();
    layoutCaption();
    shown_ = true;
    drawButton(lastState_, true);
}

void XPButton::applySurfaceFont() {
    QFont f = host::toQFont(font_);
    // A size of zero or less is replaced by 8.25 points, which is 11 pixels at 96 dots per inch.
    // The lower limit of 1 is there because Qt rejects a pixel size that is not positive.
    f.setPixelSize(std::max(1, int(std::lround(host::pointsToPixels(font_.size > 0 ? font_.size : 8.25)))));
    // Captions sit on whole pixels as the classic text drawing put them.
    f.setHintingPreference(QFont::PreferFullHinting);
    surfaceFont_ = f;
    QWidget::setFont(f);
}

void XPButton::applyMousePointer() {
    // Pointer 99 shows mouseIcon_ and needs a picture; without one the value goes to
    // mousePointerShape like other numbers. Pointer 0 removes the button's own cursor, so the
    // parent's applies again.
    if (mousePointer_ == 99 && !mouseIcon_.isNull())
        setCursor(QCursor(QPixmap::fromImage(mouseIcon_)));
    else if (mousePointer_ == 0)
        unsetCursor();
    else
        setCursor(host::mousePointerShape(mousePointer_));
}

void XPButton::updateAccessKeys() {
    accessKey_.clear();
    // The old shortcut has to go before a new one is made. Two shortcuts with the same key in one
    // window are ambiguous to Qt, and then neither emits activated.
    delete shortcut_.data();
    const QString& c = caption_;
    if (c.size() < 2) return;
    int p = int(c.indexOf(QLatin1Char('&')));
    // Finds the letter after the first single ampersand. "&Open" gives Alt+O. An ampersand at the
    // very end marks nothing.
    if (p < 0 || p == c.size() - 1) return;
    QChar key;
    if (c[p + 1] == QLatin1Char('&')) {
        // A doubled ampersand stands for a printed one, so the search goes on behind it. "A && &B"
        // gives B, and "Save && Exit" gives no key. One doubled pair is skipped; if the next
        // ampersand is doubled too, the caption has no access key.
        const int q = int(c.indexOf(QLatin1Char('&'), p + 2));
        if (q < 0 || q == c.size() - 1) return;
        if (c[q + 1] == QLatin1Char('&')) return;
        key = c[q + 1];
    } else {
        key = c[p + 1];
    }
    accessKey_ = QString(key).toLower();
    auto* sc = new QShortcut(QKeySequence(QStringLiteral("Alt+") + QString(key).toUpper()), this);
    // The key works wherever the focus is in the window, not just on the button.
    sc->setContext(Qt::WindowShortcut);
    connect(sc, &QShortcut::activated, this, &XPButton::accessKeyClick);
    shortcut_ = sc;
}

// ---- colours, geometry, region ----------------------------------------------------------------

void XPButton::computeSchemeColors() {
    SchemeInputs in;
    in.colorScheme = colorScheme_;
    // drawButton puts backOver_ into backColor_ for a moment and calls this method to get the
    // hover palette, so the background must be read from the field here.
    in.backColor = host::translateColor(backColor_);
    in.foreColor = host::translateColor(foreColor_);
    in.foreOver = host::translateColor(foreOver_);
    in.maskColor = host::translateColor(maskColor_);
    // The container's colours come from the parent widget when there is one. The ambient colours
    // take their place for a button without a parent.
    if (QWidget* parent = parentWidget()) {
        in.parentBack = host::fromQColor(parent->palette().color(parent->backgroundRole()));
        in.parentText = host::fromQColor(parent->palette().color(parent->foregroundRole()));
    } else {
        in.parentBack = host::translateColor(ambient_.backColor);
        in.parentText = host::translateColor(ambient_.foreColor);
    }
    in.softBevel = softBevel_;
    in.buttonType = buttonType_;
    // The qualifier is needed: inside the class the plain name finds this method, which takes no
    // argument, and hides the free function.
    pal_ = qkxp::computeSchemeColors(in);
}

void XPButton::resizeProcedure() {
    // captureParentBackground shrinks the widget to height 0 and back again. Without this guard,
    // the resize events would overwrite W_ and H_ and lay the caption out for a button with no
    // height.
    if (inCapture_) return;
    W_ = width();
    H_ = height();
    WinRect client{0, 0, W_, H_};
    if (buttonType_ >= 7 && buttonType_ <= 13)
        focusRect_ = client.inflated(-3, -3);
    else if (buttonType_ == KDE2) {
        const WinRect r = client.inflated(-5, -5);
        // The rectangle moves one pixel right and down after shrinking. For a button of 100 by 30
        // it goes from 5, 5, 95, 25 to 6, 6, 96, 26.
        focusRect_ = {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    } else {
        focusRect_ = client.inflated(-4, -4);
    }
    // The layout reads W_ and H_ and the draw reads the layout, so this order has to stay.
    layoutCaption();
    makeButtonRegion();
    update();
    if (H_ != 0) drawButton(StateNormal, true);
}

void XPButton::makeButtonRegion() {
    const int W = W_, H = H_;
    if (W <= 0 || H <= 0) {
        clearMask();
        return;
    }
    QRegion r(0, 0, W, H);
    // Takes single pixels out of the corners to round them. The region becomes the widget mask, so
    // the parent shows through there, and mouseReleaseEvent tests against the same mask to decide
    // whether a release was inside. At 80 by 24, Windows16 loses the pixels 0,0 and 79,0 and 0,23
    // and 79,23.
    auto cut = [&r](int x, int y) { r -= QRegion(x, y, 1, 1); };
    switch (buttonType_) {
    case Windows16:
    case KDE2:
        cut(0, 0), cut(W - 1, 0), cut(0, H - 1), cut(W - 1, H - 1);
        break;
    case JavaMetal:
        cut(0, H - 1), cut(W - 1, 0);
        break;
    case WindowsXP:
    case Mac:
        cut(0, 0), cut(1, 0), cut(0, 1);
        cut(W - 2, 0), cut(W - 1, 0), cut(W - 1, 1);
        cut(0, H - 1), cut(1, H - 1), cut(0, H - 2);
        cut(W - 2, H - 1), cut(W - 1, H - 1), cut(W - 1, H - 2);
        break;
    case OvalFlat:
        r = QRegion(0, 0, W, H, QRegion::Ellipse);
        break;
    default:
        // Rectangular looks need no mask. It must be cleared, though, or a switch from a rounded
        // look would keep the old corners.
        clearMask();
        return;
    }
    setMask(r);
}

void XPButton::captureParentBackground() {
    QWidget* parent = parentWidget();
    // From here until the flag is cleared, resizeProcedure ignores resize events, and paintEvent
    // does not call it.
    inCapture_ = true;
    const int h = H_ > 0 ? H_ : height();
    const int w = W_ > 0 ? W_ : width();
    if (parent && w > 0 && h > 0) {
        const QPoint at = pos();
        // At height 0 the button has no pixels of its own, so the grab of the parent shows what
        // lies behind it. Size and position were saved first. Pending events are handled so that
        // the parent can settle, while mouse and key input waits.
        resize(width(), 0);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!captureSurface_.isNull()) {
            const QImage grabbed =
                parent->grab(QRect(at, QSize(w, h))).toImage().convertToFormat(QImage::Format_RGB32);
            QPainter cp(&captureSurface_);
            // Source mode replaces the earlier capture instead of blending with it.
            cp.setCompositionMode(QPainter::CompositionMode_Source);
            cp.drawImage(0, 0, grabbed);
        }
        resize(width(), host::twipsToPixels(host::pixelsToTwips(h)));
    }
    inCapture_ = false;
}

// ---- drawing ---------------------------------------------------------------------------------

void XPButton::drawButton(int state, bool forced) {
    // A checked check-box button looks pressed whatever state was asked for. With value_ true, a
    // call with StateNormal is drawn and remembered as StatePressed.
    if (checkBoxBehaviour_ && value_) state = StatePressed;
    // An unforced call with unchanged caption and state costs nothing, which suits the mouse
    // handlers that ask for the same state over and over. Changes to colour, font, focus or
    // picture are not noticed here, so their callers must pass forced. An empty or hidden button
    // is not drawn even then.
    if ((!forced && caption_ == lastCaption_ && state == lastState_) || H_ <= 0 || W_ <= 0 || !shown_) return;
    lastState_ = state;
    lastCaption_ = caption_;
    ++drawCount_;
    if (surface_.size() != QSize(W_, H_)) surface_ = QImage(W_, H_, QImage::Format_RGB32);
    surface_.fill(Qt::black);

    // In the Custom scheme the hover background is shown by putting backOver_ in place of
    // backColor_ and deriving the whole palette from it, so that edges and shades match as well.
    const bool swap = over_ && colorScheme_ == Custom;
    const host::OleColor savedBack = backColor_;
    if (swap) {
        backColor_ = backOver_;
        computeSchemeColors();
    }
    {
        QPainter p(&surface_);
        host::gdiBegin(p);
        p.setFont(surfaceFont_);
        host::gdiFillRect(p, {0, 0, W_, H_}, qcolor(pal_.face));
        drawLook(p, state);
    }
    if (swap) {
        // The real colour and its palette must come back after the draw; otherwise the BackColor
        // property and a saved design would hold the hover colour.
        backColor_ = savedBack;
        computeSchemeColors();
    }
    // Only schedules the copy to the screen. clickSteps calls repaint() when the new look must be
    // visible at once.
    update();
}

void XPButton::drawBevel(QPainter& p, Rgb c1, Rgb c2, Rgb c3, Rgb c4, bool inset, bool outerOnly) {
    // An inset bevel sits one pixel further in and leaves the outer ring to a frame. c1 and c2
    // colour the outer top-left and bottom-right edges, c3 and c4 the inner ones. At 80 by 24 with
    // inset, d is 1, x is 78 and y is 22.
    const int d = inset ? 1 : 0;
    const int x = W_ - 1 - d, y = H_ - 1 - d;
    host::gdiLine(p, d, y, d, d, qcolor(c1));
    host::gdiLine(p, d, d, x, d, qcolor(c1));
    host::gdiLine(p, x, d, x, y, qcolor(c2));
    // Lines leave out their end point, so this one aims at d - 1 to include the pixel in column d.
    host::gdiLine(p, x, y, d - 1, y, qcolor(c2));
    if (outerOnly) return;
    host::gdiLine(p, d + 1, y - 1, d + 1, d + 1, qcolor(c3));
    host::gdiLine(p, d + 1, d + 1, x - 1, d + 1, qcolor(c3));
    host::gdiLine(p, x - 1, d + 1, x - 1, y - 1, qcolor(c4));
    host::gdiLine(p, x - 1, y - 1, d, y - 1, qcolor(c4));
}

void XPButton::drawFocus(QPainter& p) {
    if (!showFocusRect_ || !hasFocus_) return;
    const WinRect& r = focusRect_;
    // A small button can have no room for the rectangle: at a width of 8 with an inset of 4, left
    // and right are both 4.
    if (r.isEmpty()) return;
    // The classic dotted focus rectangle: every other pixel along the outline.
    const QColor c = qcolor(pal_.text);
    for (int x = r.left; x < r.right; ++x) {
        // Counting starts at the rectangle's own edge, so the pattern is the same wherever it
        // lies: with left at 4, the columns 4, 6, 8 and so on are set.
        if (((x - r.left) & 1) == 0) {
            host::gdiSetPixel(p, x, r.top, c);
            host::gdiSetPixel(p, x, r.bottom - 1, c);
        }
    }
    for (int y = r.top; y < r.bottom; ++y) {
        if (((y - r.top) & 1) == 0) {
            host::gdiSetPixel(p, r.left, y, c);
            host::gdiSetPixel(p, r.right - 1, y, c);
        }
    }
}

namespace {

// The looks' drawing steps in the designs' pixel rules (a line excludes its end point, a
// frame lies inside its box).
void fillBox(QPainter& p, int x, int y, int w, int h, Rgb colour) {
    host::gdiFillRect(p, {x, y, x + w, y + h}, qcolor(colour));
}
void frameBox(QPainter& p, int x, int y, int w, int h, Rgb colour) {
    host::gdiFrameRect(p, {x, y, x + w, y + h}, qcolor(colour));
}
void drawLine(QPainter& p, int x1, int y1, int x2, int y2, Rgb colour) {
    host::gdiLine(p, x1, y1, x2, y2, qcolor(colour));
}
void setPixelAt(QPainter& p, int x, int y, Rgb colour) {
    host::gdiSetPixel(p, x, y, qcolor(colour));
}
// The four pixels just inside the corners of a w x h face.
void innerCorners(QPainter& p, int w, int h, Rgb colour) {
    for (auto [x, y] : {std::pair{1, 1}, {1, h - 2}, {w - 2, 1}, {w - 2, h - 2}})
        setPixelAt(p, x, y, colour);
}

} // namespace

void XPButton::drawLook(QPainter& p, int state) {
    // A disabled button leaves both normal and pressed false, which sends each look into its last
    // branch. hoverMode doubles as the caption mode, 0 or 1, that drawCaption expects.
    const bool enabled = isEnabled();
    if (enabled && state != StateNormal && state != StatePressed) return; // only the face
    LookState s;
    s.normal = enabled && state == StateNormal;
    s.pressed = enabled && state == StatePressed;
    s.asDefault = ambient_.displayAsDefault;
    s.hoverMode = over_ ? 1 : 0;
    switch (buttonType_) {
    case Windows16:
        drawWindows16Look(p, s);
        break;
    case Windows32:
        drawWindows32Look(p, s);
        break;
    case WindowsXP:
        drawWindowsXPLook(p, s);
        break;
    case Mac:
        drawMacLook(p, s);
        break;
    case JavaMetal:
        drawJavaMetalLook(p, s);
        break;
    case Netscape6:
        drawNetscape6Look(p, s);
        break;
    case SimpleFlat:
        drawSimpleFlatLook(p, s);
        break;
    case FlatHighlight:
        drawFlatHighlightLook(p, s);
        break;
    case OfficeXP:
        drawOfficeXPLook(p, s);
        break;
    case Transparent:
        drawTransparentLook(p, s);
        break;
    case Hover3D:
        drawHover3DLook(p, s);
        break;
    case OvalFlat:
        drawOvalFlatLook(p, s);
        break;
    case KDE2:
        drawKDE2Look(p, s);
        break;
    default:
        break; // an unknown look: the face and the pictures only
    }
    // Pictures go on last, because several looks fill the face and would cover them. Disabled
    // takes precedence over pressed, so a checked button that is disabled gets the disabled
    // picture.
    drawPictures(p, !enabled ? 2 : (state == StatePressed ? 1 : 0));
}

void XPButton::drawWindows16Look(QPainter& p, const LookState& s) {
    const ButtonPalette& c = pal_;
    if (s.normal) {
        // The caption is drawn before bevel, frame and focus, so text that is too wide cannot
        // overwrite the edges.
        drawCaption(p, s.hoverMode);
        drawBevel(p, c.highlight, c.shadow, c.highlight, c.shadow, true, false);
        frameBox(p, 0, 0, W_, H_, c.darkShadow);
        drawFocus(p);
    } else if (s.pressed) {
        drawCaption(p, 2);
        // Swapping highlight and shadow moves the light to the lower right, and the button seems
        // pushed in.
        drawBevel(p, c.shadow, c.highlight, c.shadow, c.highlight, true, false);
        frameBox(p, 0, 0, W_, H_, c.darkShadow);
        drawFocus(p);
    } else {
        drawCaption(p, 3);
        drawBevel(p, c.highlight, c.shadow, c.highlight, c.shadow, true, false);
        frameBox(p, 0, 0, W_, H_, c.darkShadow);
    }
}

void XPButton::drawWindows32Look(QPainter& p, const LookState& s) {
    const ButtonPalette& c = pal_;
    // The default button gets a dark outer frame, and its bevel moves one pixel inwards to make
    // room for it. The dotted focus rectangle is drawn together with that frame.
    const bool defaultFrame = showFocusRect_ && s.asDefault;
    if (s.normal) {
        drawCaption(p, s.hoverMode);
        if (defaultFrame) {
            drawBevel(p, c.highlight, c.darkShadow, c.light, c.shadow, true, false);
            drawFocus(p);
            frameBox(p, 0, 0, W_, H_, c.darkShadow);
        } else {
            drawBevel(p, c.highlight, c.darkShadow, c.light, c.shadow, false, false);
        }
    } else if (s.pressed) {
        drawCaption(p, 2);
        if (defaultFrame) {
            frameBox(p, 0, 0, W_, H_, c.darkShadow);
            frameBox(p, 1, 1, W_ - 2, H_ - 2, c.shadow);
            drawFocus(p);
        } else {
            drawBevel(p, c.darkShadow, c.highlight, c.shadow, c.light, false, false);
        }
    } else {
        drawCaption(p, 3);
        drawBevel(p, c.highlight, c.darkShadow, c.light, c.shadow, false, false);
    }
}

void XPButton::drawWindowsXPLook(QPainter& p, const LookState& s) {
    const int W = W_, H = H_;
    const ButtonPalette& c = pal_;
    // Spreads 25 shade steps over the height. At a height of 25 the step is 1, so row 10 gets an
    // offset of -10 and the lowest rows come near -25.
    const float step = 25.0f / float(H);
    if (s.normal) {
        for (int i = 1; i <= H; ++i)
            drawLine(p, 0, i, W, i, G(c.gloss, -gradientAmount(step, i)));
        drawCaption(p, s.hoverMode);
        frameBox(p, 0, 0, W, H, 0x733C00);
        innerCorners(p, W, H, 0x7B4D10);
        const bool focusRing = (hasFocus_ || s.asDefault) && showFocusRect_;
        // The mouse takes precedence: a focused button under the pointer shows the orange ring.
        // The focus ring also appears on the default button without focus, provided that
        // showFocusRect_ is set.
        if (over_ || focusRing) {
            // The orange ring of the mouse over it, or the blue one of the focus.
            const bool hv = over_;
            frameBox(p, 1, 2, W - 2, H - 4, hv ? 0x31B2FF : 0xE7AE8C);
            drawLine(p, 2, H - 2, W - 2, H - 2, hv ? 0x0096E7 : 0xEF826B);
            drawLine(p, 2, 1, W - 2, 1, hv ? 0xCEF3FF : 0xFFE7CE);
            drawLine(p, 1, 2, W - 1, 2, hv ? 0x8CDBFF : 0xF7D7BD);
            drawLine(p, 2, 3, 2, H - 3, hv ? 0x6BCBFF : 0xF0D1B5);
            drawLine(p, W - 3, 3, W - 3, H - 3, hv ? 0x6BCBFF : 0xF0D1B5);
        } else {
            drawLine(p, 2, H - 2, W - 2, H - 2, G(c.gloss, -48));
            drawLine(p, 1, H - 3, W - 2, H - 3, G(c.gloss, -32));
            drawLine(p, W - 2, 2, W - 2, H - 2, G(c.gloss, -36));
            drawLine(p, W - 3, 3, W - 3, H - 3, G(c.gloss, -24));
            drawLine(p, 2, 1, W - 2, 1, G(c.gloss, +16));
            drawLine(p, 1, 2, W - 2, 2, G(c.gloss, +10));
            drawLine(p, 1, 2, 1, H - 2, G(c.gloss, -5));
            drawLine(p, 2, 3, 2, H - 3, G(c.gloss, -10));
        }
    } else if (s.pressed) {
        const Rgb B = G(c.gloss, -32);
        // Starts from another base shade and runs from the bottom row upwards, so the largest
        // offset is now at the top, the reverse of the normal face.
        for (int i = 1; i <= H; ++i)
            drawLine(p, 0, H - i, W, H - i, G(B, -gradientAmount(step, i)));
        drawCaption(p, 2);
        frameBox(p, 0, 0, W, H, 0x733C00);
        innerCorners(p, W, H, 0x7B4D10);
        drawLine(p, 2, H - 2, W - 2, H - 2, G(B, +16));
        drawLine(p, 1, H - 3, W - 2, H - 3, G(B, +10));
        drawLine(p, W - 2, 2, W - 2, H - 2, G(B, +5));
        drawLine(p, W - 3, 3, W - 3, H - 3, c.gloss);
        drawLine(p, 2, 1, W - 2, 1, G(B, -32));
        drawLine(p, 1, 2, W - 2, 2, G(B, -24));
        drawLine(p, 1, 2, 1, H - 2, G(B, -32));
        drawLine(p, 2, 2, 2, H - 2, G(B, -22));
    } else {
        fillBox(p, 0, 0, W, H, G(c.gloss, -24));
        drawCaption(p, 5);
        frameBox(p, 0, 0, W, H, G(c.gloss, -84));
        innerCorners(p, W, H, G(c.gloss, -72));
    }
}

void XPButton::drawMacFrame(QPainter& p) {
    const int W = W_, H = H_;
    const ButtonPalette& c = pal_;
    frameBox(p, 0, 0, W, H, c.darkShadow);
    innerCorners(p, W, H, c.darkShadow);
    // Shared by the normal and the disabled look. Where strokes meet, the later one wins, so their
    // order decides how the corners look.
    drawLine(p, 1, 2, 2, 0, c.face);
    drawLine(p, 3, 2, W - 3, 2, c.highlight);
    drawLine(p, 2, 2, 2, H - 3, c.highlight);
    setPixelAt(p, 3, 3, c.highlight);
    drawLine(p, W - 3, 1, W - 3, H - 3, c.face);
    drawLine(p, 1, H - 3, W - 3, H - 3, c.face);
    setPixelAt(p, W - 4, H - 4, c.face);
    drawLine(p, W - 2, 2, W - 2, H - 2, c.shadow);
    drawLine(p, 2, H - 2, W - 2, H - 2, c.shadow);
    // Both face-coloured lines above end at this point and leave it out, since a line does not
    // draw its end point. The corner therefore has to be set separately.
    setPixelAt(p, W - 3, H - 3, c.shadow);
}

void XPButton::drawMacLook(QPainter& p, const LookState& s) {
    const int W = W_, H = H_;
    const ButtonPalette& c = pal_;
    if (s.normal) {
        fillBox(p, 1, 1, W - 2, H - 2, c.light);
        drawCaption(p, s.hoverMode);
        drawMacFrame(p);
    } else if (s.pressed) {
        fillBox(p, 1, 1, W - 2, H - 2, S(c.shadow, -16));
        // The caption's effect colour follows the pressed face while it is drawn.
        pal_.gloss = S(c.shadow, -16);
        drawCaption(p, 2);
        // drawCaptionEffect takes its base colour for this look from pal_.gloss. Without this line
        // the pressed value would stay in the palette and tint captions drawn later, until the
        // palette is computed again.
        pal_.gloss = S(c.face, +48);
        frameBox(p, 0, 0, W, H, c.darkShadow);
        frameBox(p, 1, 1, W - 2, H - 2, S(c.shadow, -64));
        frameBox(p, 2, 2, W - 4, H - 4, S(c.shadow, -32));
        setPixelAt(p, 2, 2, S(c.shadow, -64));
        setPixelAt(p, 3, 3, S(c.shadow, -32));
        innerCorners(p, W, H, c.darkShadow);
        drawLine(p, W - 3, 1, W - 3, H - 3, c.shadow);
        drawLine(p, 1, H - 3, W - 2, H - 3, c.shadow);
        setPixelAt(p, W - 4, H - 4, c.shadow);
        drawLine(p, W - 2, 3, W - 2, H - 2, S(c.shadow, -16));
        drawLine(p, 3, H - 2, W - 2, H - 2, S(c.shadow, -16));
        drawLine(p, W - 2, H - 3, W - 4, H - 1, S(c.shadow, -32));
        setPixelAt(p, 2, H - 2, S(c.shadow, -32));
        setPixelAt(p, W - 2, 2, S(c.shadow, -32));
    } else {
        fillBox(p, 1, 1, W - 2, H - 2, c.light);
        drawCaption(p, 3);
        drawMacFrame(p);
    }
}

void XPButton::drawJavaMetalLook(QPainter& p, const LookState& s) {
    const int W = W_, H = H_;
    const ButtonPalette& c = pal_;
    // The focus shows as a frame around the caption's text.
    auto textFrame = [&] {
        // The frame leaves two pixels at the sides and one above and below: text at x 20 with a
        // width of 40 gets a frame from x 18 with a width of 44.
        if (hasFocus_ && showFocusRect_)
            frameBox(p, textRect_.left - 2, textRect_.top - 1, textW_ + 4, textH_ + 2, 0xCC9999);
    };
    if (s.normal) {
        fillBox(p, 1, 1, W - 1, H - 1, S(c.face, +12));
        drawCaption(p, s.hoverMode);
        frameBox(p, 1, 1, W - 1, H - 1, c.highlight);
        frameBox(p, 0, 0, W - 1, H - 1, S(c.shadow, -26));
        setPixelAt(p, 1, H - 2, S(c.shadow, +26));
        setPixelAt(p, W - 2, 1, S(c.shadow, +26));
        textFrame();
    } else if (s.pressed) {
        fillBox(p, 1, 1, W - 2, H - 2, S(c.shadow, +16));
        frameBox(p, 0, 0, W - 1, H - 1, S(c.shadow, -26));
        drawLine(p, W - 1, 1, W - 1, H, c.highlight);
        drawLine(p, 1, H - 1, W - 1, H - 1, c.highlight);
        // Drawn directly at textRect_, so unlike in the other looks the caption stays put when
        // pressed. drawPictures keeps the picture still for this look too.
        drawCaptionText(p, textRect_, c.textOver);
        textFrame();
    } else {
        drawCaption(p, 4);
        frameBox(p, 0, 0, W, H, c.shadow);
    }
}

void XPButton::drawNetscape6Look(QPainter& p, const LookState& s) {
    const ButtonPalette& c = pal_;
    const Rgb L = S(c.light, +8);
    if (s.normal) {
        drawCaption(p, s.hoverMode);
        drawBevel(p, L, c.shadow, L, c.shadow, false, false);
        drawFocus(p);
    } else if (s.pressed) {
        drawCaption(p, 2);
        drawBevel(p, c.shadow, L, c.shadow, L, false, false);
        drawFocus(p);
    } else {
        drawCaption(p, 4);
        drawBevel(p, L, c.shadow, L, c.shadow, false, false);
    }
}

void XPButton::drawSimpleFlatLook(QPainter& p, const LookState& s) {
    const ButtonPalette& c = pal_;
    if (s.normal) {
        drawCaption(p, s.hoverMode);
        // With outerOnly set the two inner colours are not used, hence the zeros.
        drawBevel(p, c.highlight, c.shadow, 0, 0, false, true);
        drawFocus(p);
    } else if (s.pressed) {
        drawCaption(p, 2);
        drawBevel(p, c.shadow, c.highlight, 0, 0, false, true);
        drawFocus(p);
    } else {
        drawCaption(p, 3);
        drawBevel(p, c.highlight, c.shadow, 0, 0, false, true);
    }
}

void XPButton::drawFlatHighlightLook(QPainter& p, const LookState& s) {
    const ButtonPalette& c = pal_;
    if (s.normal) {
        drawCaption(p, s.hoverMode);
        // The edge exists just under the mouse or while pressed; at rest the button is a plain
        // face with its caption.
        if (over_) drawBevel(p, c.highlight, c.shadow, 0, 0, false, true);
        drawFocus(p);
    } else if (s.pressed) {
        drawCaption(p, 2);
        drawBevel(p, c.shadow, c.highlight, 0, 0, false, true);
        drawFocus(p);
    } else {
        drawCaption(p, 3);
    }
}

void XPButton::drawOfficeXPLook(QPainter& p, const LookState& s) {
    const int W = W_, H = H_;
    const ButtonPalette& c = pal_;
    if (s.normal) {
        // The fill has to come before the caption and the frame after it. The box reaches one
        // pixel past the right and bottom edges, where the surface cuts it off.
        if (over_) fillBox(p, 1, 1, W, H, c.hotLight);
        drawCaption(p, s.hoverMode);
        if (over_) frameBox(p, 0, 0, W, H, c.hot);
        drawFocus(p);
    } else if (s.pressed) {
        // The pressed fill depends on over_, which is why mouseMoveEvent sets that flag around its
        // pressed draw.
        if (over_)
            fillBox(p, 0, 0, W, H, colorScheme_ == Custom ? S(c.hotLight, -32) : lightenColor(c.hot, 128));
        drawCaption(p, 2);
        frameBox(p, 0, 0, W, H, c.hot);
        drawFocus(p);
    } else {
        drawCaption(p, 4);
    }
}

void XPButton::drawTransparentLook(QPainter& p, const LookState& s) {
    // These are the parent's pixels as of the last capture, not a live view. When the background
    // changes, refresh() has to fetch them again.
    if (!captureSurface_.isNull()) p.drawImage(QRect(0, 0, W_, H_), captureSurface_, QRect(0, 0, W_, H_));
    if (s.normal) {
        drawCaption(p, s.hoverMode);
        drawFocus(p);
    } else if (s.pressed) {
        drawCaption(p, 2);
        drawFocus(p);
    } else {
        drawCaption(p, 3);
    }
}

void XPButton::drawHover3DLook(QPainter& p, const LookState& s) {
    const ButtonPalette& c = pal_;
    if (s.normal) {
        drawCaption(p, s.hoverMode);
        if (over_) drawBevel(p, c.highlight, c.darkShadow, c.light, c.shadow, false, false);
        drawFocus(p);
    } else if (s.pressed) {
        drawCaption(p, 2);
        drawBevel(p, c.darkShadow, c.highlight, c.shadow, c.light, false, false);
        drawFocus(p);
    } else {
        drawCaption(p, 3);
    }
}

void XPButton::drawOvalFlatLook(QPainter& p, const LookState& s) {
    const ButtonPalette& c = pal_;
    auto oval = [&](Rgb outline, Rgb fillColour) {
        p.save();
        p.setPen(QPen(qcolor(outline), 2));
        p.setBrush(qcolor(fillColour));
        // The pen is two pixels wide and centred on the outline, so the ellipse is inset by one to
        // keep the stroke inside. At a width of 80 it runs from 1 to 79 and the stroke reaches
        // from 0 to 80.
        p.drawEllipse(QRectF(1, 1, W_ - 2, H_ - 2));
        p.restore();
    };
    if (s.normal) {
        // Away from the mouse the outline has the colour of the face and cannot be seen.
        oval(over_ ? c.shadow : c.face, c.face);
        drawCaption(p, s.hoverMode);
    } else if (s.pressed) {
        oval(c.darkShadow, S(c.face, -32));
        drawCaption(p, 2);
    } else {
        drawCaption(p, 3);
    }
}

void XPButton::drawKDE2Look(QPainter& p, const LookState& s) {
    const int W = W_, H = H_;
    const ButtonPalette& c = pal_;
    auto gradient = [&] {
        // Spreads 58 shade steps over the height: at 29 pixels the step is 2, and row 10 gets an
        // offset of -20.
        const float step = 58.0f / float(H);
        for (int i = 1; i <= H; ++i)
            drawLine(p, 0, i, W, i, S(c.highlight, -gradientAmount(step, i)));
    };
    auto kdeFrame = [&] {
        frameBox(p, 0, 0, W, H, S(c.shadow, -50));
        frameBox(p, 1, 1, W - 2, H - 2, S(c.face, -9));
        fillBox(p, 2, 2, W - 4, 2, c.highlight);
        fillBox(p, 2, 4, 2, H - 6, c.highlight);
    };
    if (s.normal) {
        if (!over_)
            gradient();
        else
            fillBox(p, 0, 0, W, H, c.light);
        // The default button is marked by a bold caption instead of an extra frame.
        if (s.asDefault)
            drawBoldCaption(p, s.hoverMode);
        else
            drawCaption(p, s.hoverMode);
        kdeFrame();
        drawFocus(p);
    } else if (s.pressed) {
        fillBox(p, 1, 1, W, H, S(c.face, -9));
        frameBox(p, 0, 0, W, H, S(c.shadow, -48));
        drawLine(p, 2, H - 2, W - 2, H - 2, c.highlight);
        drawLine(p, W - 2, 2, W - 2, H - 1, c.highlight);
        drawCaption(p, 7);
        drawFocus(p);
    } else {
        gradient();
        kdeFrame();
        drawCaption(p, 6);
    }
}

void XPButton::drawBoldCaption(QPainter& p, int mode) {
    // Laid out for the bold font, drawn, and laid out again for the normal one (no redraw happens
    // meanwhile).
    shown_ = false;
    const bool savedBold = font_.bold;
    font_.bold = true;
    applySurfaceFont();
    layoutCaption();
    // Layout measures with surfaceFont_, but text is drawn with the painter's own copy of the
    // font. The painter must be given each change, or the text would not fit the rectangle
    // computed for it.
    p.setFont(surfaceFont_);
    drawCaption(p, mode);
    font_.bold = savedBold;
    applySurfaceFont();
    layoutCaption();
    p.setFont(surfaceFont_);
    // Restoring true is correct because drawing gets this far only when drawButton found shown_
    // set.
    shown_ = true;
}

// ---- captions and pictures -------------------------------------------------------------------

void XPButton::measurePicture() {
    // Only the normal picture is measured. pictureOver_ is painted into a box of the same size, so
    // a larger one loses what lies beyond the right and bottom edges.
    if (pictureNormal_.isNull())
        picW_ = picH_ = 0;
    else {
        picW_ = pictureNormal_.width();
        picH_ = pictureNormal_.height();
    }
}

void XPButton::layoutCaption() {
    const int W = W_, H = H_;
    WinRect area;
    // First step: the area left for the text once the picture's side is reserved. Its width
    // decides where the caption wraps.
    switch (picturePosition_) {
    case cbLeft:
        area = {picW_ + 1, 1, W - 2, H - 2};
        break;
    case cbRight:
        area = {1, 1, W - 2 - picW_, H - 2};
        break;
    case cbTop:
        area = {1, picH_ + 1, W - 2, H - 2};
        break;
    case cbBottom:
        area = {1, 1, W - 2, H - 2 - picH_};
        break;
    case cbBackground:
        area = {1, 1, W - 2, H - 2};
        break;
    default:
        area = pressedTextRect_;
        break;
    }
    const WinRect measured =
        host::gdiMeasureText(surfaceFont_, caption_, area, host::DT_WORDBREAK | host::DT_CENTER);
    // The text box keeps the area's left and top and takes right and bottom from the measurement,
    // then it is centred. At 100 by 30 without a picture, text of 40 by 13 measures to 1, 1, 41,
    // 14; dx is 29 and dy is 8, so textRect_ becomes 30, 9, 70, 22.
    WinRect t{area.left, area.top, measured.right, measured.bottom};
    textW_ = t.right - t.left;
    textH_ = t.bottom - t.top;
    int dx = 0, dy = 0;
    switch (picturePosition_) {
    case cbLeft:
    case cbTop:
    case cbBackground:
        dx = (W - t.right) / 2;
        dy = (H - t.bottom) / 2;
        break;
    case cbRight:
        // Room for the picture and a gap of four pixels is taken off before centring. With a 16
        // pixel picture at a width of 100 and text ending at 41, dx is 19.
        dx = (W - t.right - picW_ - 4) / 2;
        dy = (H - t.bottom) / 2;
        break;
    case cbBottom:
        dx = (W - t.right) / 2;
        dy = (H - t.bottom - picH_ - 4) / 2;
        break;
    default:
        break;
    }
    textRect_ = {t.left + dx, t.top + dy, t.right + dx, t.bottom + dy};
    // One pixel right and down. Pressed captions use it to sink in, and some disabled captions use
    // it for the light copy behind the text.
    pressedTextRect_ = {textRect_.left + 1, textRect_.top + 1, textRect_.right + 1, textRect_.bottom + 1};
    // Must come last, as pictures above or below the caption are placed relative to textRect_.
    placePicture();
}

void XPButton::placePicture() {
    if (pictureNormal_.isNull() && pictureOver_.isNull()) return;
    const int W = W_, H = H_;
    // A blank caption, or a picture used as background, puts the picture in the middle of the
    // button. Otherwise it goes to its side of the text.
    if (!caption_.trimmed().isEmpty() && picturePosition_ != cbBackground) {
        switch (picturePosition_) {
        case cbLeft:
            picX_ = 5;
            // Adding 1 gives an odd leftover pixel to the space above: with a height of 25 and a
            // picture of 16, y is 5 instead of 4.
            picY_ = (H - picH_ + 1) / 2;
            break;
        case cbRight:
            picX_ = W - 37;
            picY_ = (H - picH_ + 1) / 2;
            break;
        case cbTop:
            picX_ = (W - picW_ + 1) / 2;
            picY_ = textRect_.top - picH_ - 2;
            break;
        case cbBottom:
            picX_ = (W - picW_ + 1) / 2;
            picY_ = textRect_.bottom + 2;
            break;
        default:
            break;
        }
    } else {
        picX_ = (W - picW_) / 2;
        picY_ = (H - picH_) / 2;
    }
}

void XPButton::drawCaptionText(QPainter& p, const WinRect& r, Rgb colour) {
    // DT_NOCLIP lets the shifted copies for pressed and effect captions run past their rectangle
    // without being cut.
    host::gdiDrawText(p, caption_, r, host::DT_CENTER | host::DT_WORDBREAK | host::DT_NOCLIP, qcolor(colour));
}

void XPButton::drawCaption(QPainter& p, int mode) {
    // drawPictures needs the mode again when a background picture has covered the caption. Modes 0
    // to 2 are normal, hover and pressed, 3 to 6 serve the disabled looks, and 7 is the pressed
    // KDE2 caption.
    lastCaptionMode_ = mode;
    const ButtonPalette& c = pal_;
    switch (mode) {
    case 0:
        drawCaptionEffect(p, textRect_);
        drawCaptionText(p, textRect_, c.text);
        break;
    case 1:
        drawCaptionEffect(p, textRect_);
        drawCaptionText(p, textRect_, c.textOver);
        break;
    case 2:
        drawCaptionEffect(p, pressedTextRect_);
        drawCaptionText(p, pressedTextRect_, buttonType_ == Mac ? c.light : c.textOver);
        break;
    case 3:
        // The light copy lies one pixel lower and to the right and must be drawn first. The dark
        // text then covers most of it, leaving a bright rim that makes the caption look etched.
        drawCaptionText(p, pressedTextRect_, c.highlight);
        drawCaptionText(p, textRect_, c.shadow);
        break;
    case 4:
        drawCaptionText(p, textRect_, c.shadow);
        break;
    case 5:
        drawCaptionText(p, textRect_, G(c.gloss, -104));
        break;
    case 6:
        drawCaptionText(p, pressedTextRect_, c.highlight);
        drawCaptionText(p, textRect_, c.face);
        break;
    case 7:
        drawCaptionText(p, pressedTextRect_, S(c.shadow, -50));
        drawCaptionText(p, textRect_, c.highlight);
        break;
    default:
        break;
    }
}

void XPButton::drawCaptionEffect(QPainter& p, const WinRect& r) {
    if (specialEffect_ <= 0) return;
    // The shades should suit the face that was really painted, so looks that do not fill with
    // pal_.face take another base colour.
    Rgb base = pal_.face;
    if (buttonType_ == WindowsXP || buttonType_ == Mac || buttonType_ == KDE2)
        base = pal_.gloss;
    else if (buttonType_ == OfficeXP && over_ && lastState_ == StateNormal && colorScheme_ != Custom)
        base = pal_.hotLight;
    const bool engraved = specialEffect_ == cbEngraved;
    auto moved = [&r](int d) { return WinRect{r.left + d, r.top + d, r.right + d, r.bottom + d}; };
    // Shifted copies go down before the caption itself, which leaves just their rims visible.
    // Engraved puts +40 at the lower right and -40 at the upper left, embossed does the reverse,
    // and other positive effects draw the lower-right copy with -40 alone.
    drawCaptionText(p, moved(1), S(base, engraved ? +40 : -40));
    if (specialEffect_ == cbEmbossed || engraved)
        drawCaptionText(p, moved(-1), S(base, engraved ? -40 : +40));
}

void XPButton::drawPictures(QPainter& p, int mode) {
    // Without a normal picture nothing is drawn, even if pictureOver_ is set.
    if (pictureNormal_.isNull()) return;
    const int x = picX_, y = picY_, w = picW_, h = picH_;
    const Rgb key = pal_.mask;
    const QImage& normal = pictureNormal_;
    const bool haveOver = !pictureOver_.isNull();
    if (mode == 0) {
        if (!over_) {
            drawPictureEffect(p, 0, normal);
            if (useGreyscale_)
                paintPicture(p, x, y, w, h, normal, key, -1, false, true, false);
            else if (buttonType_ == OfficeXP)
                paintPicture(p, x, y, w, h, normal, key, -1, false, false, true);
            else
                paintPicture(p, x, y, w, h, normal, key, -1, false, false, false);
        } else if (buttonType_ == OfficeXP) {
            drawPictureEffect(p, -1, normal);
            // The first call paints a flat silhouette in the shadow colour one pixel down and
            // right, the second the picture one pixel up and left, so the picture seems to float
            // above its shadow.
            paintPicture(p, x + 1, y + 1, w, h, normal, key, pal_.shadow, false, false, false);
            paintPicture(p, x - 1, y - 1, w, h, normal, key, -1, false, false, false);
        } else if (haveOver) {
            drawPictureEffect(p, 0, pictureOver_);
            paintPicture(p, x, y, w, h, pictureOver_, key, -1, false, false, false);
        } else {
            drawPictureEffect(p, 0, normal);
            paintPicture(p, x, y, w, h, normal, key, -1, false, false, false);
        }
    } else if (mode == 1) {
        if (haveOver && buttonType_ != OfficeXP) {
            // The picture moves with the caption when pressed, except in the JavaMetal look, where
            // both stay in place.
            const int d = buttonType_ == JavaMetal ? 0 : 1;
            paintPicture(p, x + d, y + d, w, h, pictureOver_, key, -1, false, false, false);
        } else if (buttonType_ == JavaMetal || buttonType_ == OfficeXP) {
            drawPictureEffect(p, 0, normal);
            paintPicture(p, x, y, w, h, normal, key, -1, false, false, false);
        } else {
            drawPictureEffect(p, 1, normal);
            paintPicture(p, x + 1, y + 1, w, h, normal, key, -1, false, false, false);
        }
    } else {
        if (buttonType_ == WindowsXP) {
            paintPicture(p, x + 1, y + 1, w, h, normal, key, -1, false, true, false);
        } else if (buttonType_ == JavaMetal || buttonType_ == Netscape6 || buttonType_ == OfficeXP) {
            const Rgb col = buttonType_ == OfficeXP ? S(pal_.shadow, +13) : pal_.shadow;
            paintPicture(p, x, y, w, h, normal, key, col, true, false, false);
        } else {
            // The etched look again, now for pictures: the dark pixels are drawn once in the
            // highlight colour with an offset, then once in the shadow colour on top.
            paintPicture(p, x + 1, y + 1, w, h, normal, key, pal_.highlight, true, false, false);
            paintPicture(p, x, y, w, h, normal, key, pal_.shadow, true, false, false);
        }
    }
    // A background picture lies over the caption drawn by the look, so the caption is drawn a
    // second time in the same mode.
    if (picturePosition_ == cbBackground) drawCaption(p, lastCaptionMode_);
}

void XPButton::drawPictureEffect(QPainter& p, int offset, const QImage& picture) {
    if (specialEffect_ <= 0) return;
    Rgb base = pal_.face;
    if (buttonType_ == WindowsXP)
        base = pal_.gloss;
    else if (offset == -1 && colorScheme_ != Custom)
        base = pal_.hotLight;
    const bool engraved = specialEffect_ == cbEngraved;
    const int x = picX_, y = picY_;
    // The copies are placed around the picture's own offset: for a pressed picture with offset 1
    // they lie at 2 and 0. They pass a flat colour, so each is a silhouette that the picture drawn
    // afterwards mostly covers.
    paintPicture(p, x + offset + 1, y + offset + 1, picW_, picH_, picture, pal_.mask,
                 S(base, engraved ? +40 : -40), false, false, false);
    if (specialEffect_ == cbEmbossed || engraved)
        paintPicture(p, x + offset - 1, y + offset - 1, picW_, picH_, picture, pal_.mask,
                     S(base, engraved ? -40 : +40), false, false, false);
}

void XPButton::paintPicture(QPainter& p, int x, int y, int w, int h, const QImage& picture, Rgb key,
                            qint64 colour, bool darkOnly, bool greyscale, bool blend) {
    if (w == 0 || h == 0 || picture.isNull()) return;
    // A negative size means the picture's own; zero means there is nothing to draw.
    if (w < 0) w = picture.width();
    if (h < 0) h = picture.height();
    // The source as 24-bit pixels: a bitmap's own top-left corner, an icon drawn over the key.
    QImage src(w, h, QImage::Format_RGB32);
    src.fill(qcolor(key));
    {
        QPainter sp(&src);
        if (isIconPicture(picture))
            sp.drawImage(0, 0, picture);
        else {
            sp.setCompositionMode(QPainter::CompositionMode_Source);
            sp.drawImage(QPoint(0, 0), picture, QRect(0, 0, w, h));
        }
    }
    const QImage& surface = surface_;
    QImage out(w, h, QImage::Format_RGB32);
    QRegion written;
    for (int j = 0; j < h; ++j) {
        const int sy = y + j;
        // Pixels of out that lie off the surface are skipped and stay unset. The clip rectangle at
        // the end keeps them from being drawn.
        if (sy < 0 || sy >= surface.height()) continue;
        for (int i = 0; i < w; ++i) {
            const int sx = x + i;
            if (sx < 0 || sx >= surface.width()) continue;
            const QRgb s = src.pixel(i, j);
            const QRgb d = surface.pixel(sx, sy);
            QRgb result = d;
            // Only an exact match with the key is transparent; such a pixel keeps the surface's
            // colour. A shade that differs by 1 in one channel is painted.
            if (!(useMaskColor_ && rgbOf(s) == key)) {
                // A colour of zero or more replaces the picture's own, and -1 keeps it, which is
                // why the parameter is wider than Rgb. If several modes are given, colour comes
                // before greyscale and greyscale before blend.
                if (colour >= 0) {
                    // 384 is three times 128, so a grey of 128 still counts as dark and a grey of
                    // 129, with a sum of 387, does not.
                    if (!darkOnly || qRed(s) + qGreen(s) + qBlue(s) <= 384)
                        result = qcolor(Rgb(colour)).rgb();
                } else if (greyscale) {
                    // The red share is rounded on its own before the sum. Red 12, green 20, blue 0
                    // gives 4 plus 11.8, which rounds to 16; rounding once at the end would give
                    // 15.
                    const double q = std::nearbyint(0.3 * qRed(s));
                    const int v = int(std::nearbyint(q + 0.59 * qGreen(s) + 0.11 * qBlue(s)));
                    result = qRgb(v, v, v);
                } else if (blend) {
                    // Two parts picture and one part surface, rounded down: 200 over 50 gives 150.
                    result = qRgb((2 * qRed(s) + qRed(d)) / 3, (2 * qGreen(s) + qGreen(d)) / 3,
                                  (2 * qBlue(s) + qBlue(d)) / 3);
                } else {
                    result = s;
                }
            }
            out.setPixel(i, j, result | 0xFF000000u);
        }
    }
    // Source mode copies the finished pixels as they are, because mixing with the surface was done
    // above. save and restore keep the mode and the clip from affecting later drawing.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRect(QRect(0, 0, surface.width(), surface.height()).intersected(QRect(x, y, w, h)));
    p.drawImage(x, y, out);
    p.restore();
}

// ---- events ----------------------------------------------------------------------------------

void XPButton::paintEvent(QPaintEvent*) {
    // Rendered before the window was ever shown (a grab of a hidden dialog): lay out and draw now.
    if (surface_.size() != size() && !inCapture_) resizeProcedure();
    // There is no image as long as drawButton has not got past its early return.
    if (surface_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, surface_);
}

void XPButton::resizeEvent(QResizeEvent*) {
    resizeProcedure();
}

void XPButton::showEvent(QShowEvent*) {
    if (buttonType_ == Transparent) {
        // The surface must exist before the capture below, which stores pixels only if there is
        // one to store them in.
        if (captureSurface_.isNull() && width() > 0 && height() > 0) {
            captureSurface_ = QImage(width(), height(), QImage::Format_RGB32);
            captureSurface_.fill(Qt::black);
        }
        captureParentBackground();
    }
    shown_ = true;
    computeSchemeColors();
    drawButton(StateNormal, true);
}

void XPButton::hideEvent(QHideEvent*) {
    shown_ = false;
}

void XPButton::changeEvent(QEvent* e) {
    // The second condition leaves out the calls in initProperties and readProperties, which set
    // the flag around setEnabled.
    if (e->type() == QEvent::EnabledChange && !syncingEnabled_) {
        drawButton(StateNormal, true);
        // Only a change of the button's own Enabled is a design change; a container being
        // disabled or enabled around it is not.
        const bool own = !testAttribute(Qt::WA_ForceDisabled);
        if (own != ownEnabled_) {
            ownEnabled_ = own;
            notice(QStringLiteral("ENAB"));
        }
    } else if (e->type() == QEvent::PaletteChange && colorScheme_ == UseContainer) {
        // In the UseContainer scheme the palette is derived from the container's colours, so it is
        // out of date as soon as they change.
        computeSchemeColors();
        drawButton(lastState_, true);
    }
    QWidget::changeEvent(e);
}

void XPButton::focusInEvent(QFocusEvent* e) {
    hasFocus_ = true;
    // Focus changes neither state nor caption, so the draw has to be forced to show or remove the
    // rectangle.
    drawButton(lastState_, true);
    QWidget::focusInEvent(e);
}

void XPButton::focusOutEvent(QFocusEvent* e) {
    hasFocus_ = false;
    drawButton(lastState_, true);
    QWidget::focusOutEvent(e);
}

void XPButton::preview(bool over, bool focused) {
    // Sets the flags directly: no timer starts and no signal is emitted, so the look stays until
    // something sets the flags again.
    over_ = over;
    hasFocus_ = focused;
    drawButton(lastState_, true);
}

bool XPButton::isCursorOverButton() const {
    if (!isVisible()) return false;
    // widgetAt returns the topmost widget under the pointer, so a window lying over the button
    // counts as having left it.
    return QApplication::widgetAt(QCursor::pos()) == this;
}

void XPButton::pressSteps(int button, int shift, float x, float y) {
    emit MouseDown(qint16(button), qint16(shift), x, y);
    // clickSteps later accepts just the value 1, so the button pressed here decides whether the
    // release can become a click.
    lastMouseButton_ = button & 0xFF;
    if (button != 2) drawButton(StatePressed, false);
}

void XPButton::mousePressEvent(QMouseEvent* e) {
    pressedOnUs_ = true;
    // Cleared so that a double-click whose release never came cannot swallow this click.
    skipNextClick_ = false;
    pressSteps(host::buttonValue(e->button()), host::shiftMask(e->modifiers()), float(e->position().x()),
               float(e->position().y()));
}

void XPButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double-click: one more MouseDown and the pressed look, no second Click.
    if (lastMouseButton_ != 1) return;
    (void)e;
    pressedOnUs_ = true;
    // Qt reports a double-click as press, release, double-click, release. The flag makes the
    // second release return before clickSteps, so the pair gives one Click.
    skipNextClick_ = true;
    pressSteps(1, 0, 0.0f, 0.0f);
}

void XPButton::mouseMoveEvent(QMouseEvent* e) {
    const int button = host::buttonMask(e->buttons());
    emit MouseMove(qint16(button), qint16(host::shiftMask(e->modifiers())), float(e->position().x()),
                   float(e->position().y()));
    if (button > 1) return;
    // With a button held, Qt keeps sending moves from outside the widget. The button then pops up,
    // and goes down again when the pointer returns.
    if (!isCursorOverButton()) {
        drawButton(StateNormal, false);
        return;
    }
    if (button == 0 && !over_) {
        // The pointer has just arrived. Once over_ is set, further moves skip this branch, so
        // MouseOver comes once per visit.
        overTimer_->start();
        over_ = true;
        drawButton(StateNormal, true);
        emit MouseOver();
    } else if (button == 1) {
        // over_ is set for this one draw, so that the pressed look gets its hover colours.
        // Clearing it lets the next move without a button start the hover anew.
        over_ = true;
        drawButton(StatePressed, false);
        over_ = false;
    }
}

void XPButton::onHoverTick() {
    if (isCursorOverButton()) return;
    overTimer_->stop();
    // Must be cleared before the draw, or the button would be painted in its hover colours once
    // more.
    over_ = false;
    drawButton(StateNormal, true);
    emit MOUSEOUT();
}

void XPButton::mouseReleaseEvent(QMouseEvent* e) {
    const int button = host::buttonValue(e->button());
    emit MouseUp(qint16(button), qint16(host::shiftMask(e->modifiers())), float(e->position().x()),
                 float(e->position().y()));
    if (button != 2) drawButton(StateNormal, false);
    // In a look with a mask the corners that were cut away do not count as inside. An empty mask
    // means a rectangular button.
    const bool inside = mask().isEmpty() ? rect().contains(e->position().toPoint())
                                         : mask().contains(e->position().toPoint());
    const bool wasOurs = pressedOnUs_;
    // Reset before the early return below, so that no path leaves the press pending.
    pressedOnUs_ = false;
    if (skipNextClick_) {
        skipNextClick_ = false;
        return;
    }
    // A click needs a press that began here, a release inside, and no other mouse button still
    // down.
    if (wasOurs && inside && e->buttons() == Qt::NoButton) clickSteps();
}

void XPButton::clickSteps() {
    if (lastMouseButton_ != 1 || !isEnabled()) return;
    // mayAct may run code that destroys this button, so the pointer is checked before anything of
    // it is touched.
    const QPointer<XPButton> self(this);
    if (!host::mayAct(this)) {
        if (self) drawButton(StateNormal, false);
        return;
    }
    // Changed before the draw and the signal, so the new look and the Click handler both see the
    // new value.
    if (checkBoxBehaviour_) value_ = !value_;
    drawButton(StateNormal, true);
    // Paints at once rather than on return to the event loop, so the released look is visible
    // while a slow handler runs. Click comes last, and no member is used after it.
    repaint();
    emit Click();
}

void XPButton::accessKeyClick() {
    // clickSteps insists on the value 1. Without this line an access key used after a right click
    // would do nothing.
    lastMouseButton_ = 1;
    clickSteps();
}

void XPButton::keyPressEvent(QKeyEvent* e) {
    const int code = host::virtualKeyCode(e);
    emit KeyDown(qint16(code), qint16(host::shiftMask(e->modifiers())));
    // keyReleaseEvent clicks only if space was the last key pressed here, so pressing another key
    // while space is down cancels the click.
    lastKey_ = code & 0xFF;
    switch (code) {
    case 32:
        drawButton(StatePressed, false);
        break;
    // Virtual key codes: 37 and 38 are left and up, 39 and 40 right and down. The arrows move the
    // focus to the previous or next control, and 32 is the space bar.
    case 37:
    case 38:
        focusNextPrevChild(false);
        break;
    case 39:
    case 40:
        focusNextPrevChild(true);
        break;
    default:
        break;
    }
    const QString text = e->text();
    // KeyPress is for keys that produce a character. Arrows and the like have no text and stop at
    // KeyDown, as do combinations with Ctrl or Alt.
    if (!text.isEmpty() && text[0].unicode() != 0 &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        host::KeyAsciiArg key(qint16(text[0].unicode()));
        emit KeyPress(key);
    }
    // Escape presses nothing here: it goes on to the window, whose way out it may be.
    if (code == 27) e->ignore();
}

void XPButton::keyReleaseEvent(QKeyEvent* e) {
    // A held key makes Qt send repeated releases. Without this check, holding space would click
    // over and over.
    if (e->isAutoRepeat()) return;
    const int code = host::virtualKeyCode(e);
    emit KeyUp(qint16(code), qint16(host::shiftMask(e->modifiers())));
    if (lastKey_ == 32 && code == 32) {
        const QPointer<XPButton> self(this);
        // Follows the same rules as clickSteps: permission first, then the new value, the draw,
        // and Click last.
        if (!host::mayAct(this)) {
            if (self) drawButton(StateNormal, false);
            return;
        }
        if (checkBoxBehaviour_) value_ = !value_;
        drawButton(StateNormal, false);
        repaint();
        emit Click();
    }
}

} // namespace qkxp
