/*
 * Runs a self-drawn push button: input, focus and property handlers choose a look and hand it to
 * redraw(), while paintEvent only copies image_ to the screen. Presses, moves and keys arrive as
 * Qt events, but entering and leaving arrive as window messages through subclasser_, and
 * hovering_, hasFocus_ and checked_ tie the two paths together. A host calls initProperties or
 * readProperties to set the button up. Hover tracking starts only from readProperties, and only in
 * user mode.
 */
#include "GlossButton.h"
#include "host/VirtualKeys.h"

#include "host/PropertyBag.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace uicontrols {

using host::OleColor;

namespace {

// Colours hold red in the lowest byte, then green, then blue: 0x00E99950 is red 0x50, green 0x99,
// blue 0xE9. readProperties and writeProperties share these defaults, and kUpDefault serves for
// the pressed colour too.
constexpr OleColor kUpDefault = 0x00E99950u;
constexpr OleColor kHoverDefault = 0x00FFC090u;
constexpr OleColor kBrightDefault = 0x00FFEDB0u;
constexpr OleColor kHighLiteDefault = 0x0000FF00u;

struct Scheme {
    OleColor up, hover, down, bright;
};
// Schemes are numbered from 1, so scheme 4 is row 3, the reds (0x00000080 has only its red byte
// set). The order within a row must follow the fields of Scheme.
constexpr Scheme kSchemes[6] = {
    {0x00D06720u, 0x00E99950u, 0x00A06710u, 0x00FFEDB0u},
    {0x00D09060u, 0x00E06000u, 0x00A98050u, 0x00FFFAFAu},
    {0x00800000u, 0x00A00000u, 0x00F00000u, 0x00FF0000u},
    {0x00000080u, 0x000000A0u, 0x000000F0u, 0x000000FFu},
    {0x00008000u, 0x0000A000u, 0x0000C000u, 0x0000FF00u},
    {0x00008080u, 0x0000A0A0u, 0x0000C0C0u, 0x0000FFFFu},
};

// Classic button and shift values, as every hosted control reports them.
qint16 buttonCode(Qt::MouseButton b) {
    return qint16(host::buttonValue(b));
}

// A move reports all the buttons held as one mask, where a press or release reports the single
// button that changed.
qint16 buttonsCode(Qt::MouseButtons b) {
    return qint16(host::buttonMask(b));
}

qint16 shiftCode(Qt::KeyboardModifiers m) {
    return qint16(host::shiftMask(m));
}

} // namespace

GlossButton::GlossButton(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and MouseMove would stay
    // silent for a pointer that merely passes over.
    setMouseTracking(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    applyWindowFont();
}

GlossButton::~GlossButton() {
    // The subclass callback captures this, so it is detached before the members it uses are
    // destroyed.
    subclasser_.UnsubclassAll();
}

void GlossButton::applyWindowFont() {
    // The qualified call is needed because GlossButton::setFont takes an OleFont and hides Qt's
    // own. font_ remains the value that is saved; the widget font is derived from it.
    QWidget::setFont(host::toQFont(font_));
}

// ---------------------------------------------------------------- hosting

void GlossButton::initProperties(const host::Ambient& ambient) {
    // Kept beyond this call because writeProperties compares font_ with the ambient font.
    ambient_ = ambient;
    if (!ambient.userMode) {
        colorUp_ = kUpDefault;
        colorDown_ = kUpDefault;
        colorHover_ = kHoverDefault;
        colorBright_ = kBrightDefault;
        enabled_ = true;
    }
    caption_ = ambient.displayName;
    paintReady_ = true;
}

// Assigns the members directly instead of going through the setters: setStateColour would reset
// colorScheme_ to 0, and each setter would send a notice and redraw before the remaining
// properties were in.
void GlossButton::readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) {
    ambient_ = ambient;
    enabled_ = bag.readBool(QStringLiteral("Enabled"), true);
    font_ = bag.readFont(QStringLiteral("Font"), ambient.font);
    applyWindowFont();
    caption_ = bag.readString(QStringLiteral("Caption"), QStringLiteral("GlossButton"));
    captionHighLite_ = bag.readBool(QStringLiteral("CaptionHighLite"), false);
    captionHighLiteColor_ = bag.readColor(QStringLiteral("CaptionHighLiteColor"), kHighLiteDefault);
    iconHighLite_ = bag.readBool(QStringLiteral("IconHighLite"), false);
    iconHighLiteColor_ = bag.readColor(QStringLiteral("IconHighLiteColor"), kHighLiteDefault);
    foreColor_ = bag.readColor(QStringLiteral("ForeColor"), 0);
    picture_ = bag.readPicture(QStringLiteral("Picture"));
    pictureAlignment_ = bag.readInt(QStringLiteral("PictureAlignment"), 0);
    style_ = bag.readInt(QStringLiteral("Style"), 0);
    // Unlike the other keys, a missing Checked leaves the current state as it is.
    checked_ = bag.readBool(QStringLiteral("Checked"), checked_);
    colorHover_ = bag.readColor(QStringLiteral("ColorButtonHover"), kHoverDefault);
    colorUp_ = bag.readColor(QStringLiteral("ColorButtonUp"), kUpDefault);
    colorDown_ = bag.readColor(QStringLiteral("ColorButtonDown"), kUpDefault);
    colorBright_ = bag.readColor(QStringLiteral("ColorBright"), kBrightDefault);
    borderBrightness_ = bag.readInt(QStringLiteral("BorderBrightness"), 0);
    displayHand_ = bag.readBool(QStringLiteral("DisplayHand"), false);
    colorScheme_ =
        bag.readInt(QStringLiteral("ColorScheme"), 0); // stored as read: the colours are their own keys

    setCursor(displayHand_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (ambient.userMode) startLeaveTracking();
    paintReady_ = true;
}

void GlossButton::startLeaveTracking() {
    // The toolkit always reports the pointer leaving a window.
    leaveTracking_ = true;
    trackInUser32_ = true;
    // A second readProperties finds the button already registered and adds no second callback.
    if (subclasser_.isRegistered(this)) return;
    const bool started = subclasser_.StartSubclass(
        this, 0, 1,
        [this](bool before, bool& handled, qint32& result, QWidget* window, int message, quint32 wParam,
               qint32 lParam, qint32& userValue) {
            WindowMessageCallback(before, handled, result, window, message, wParam, lParam, userValue);
        });
    if (!started) return;
    // The phases asked for here must match the tests in WindowMessageCallback: a message watched
    // in the other phase would match no branch there.
    subclasser_.WatchMessage(this, WM_PAINT, MSG_BEFORE);
    subclasser_.WatchMessage(this, WM_MOUSEMOVE, MSG_AFTER);
    subclasser_.WatchMessage(this, WM_MOUSELEAVE, MSG_AFTER);
}

// Keys match those of readProperties, and where a default is passed it is the same one used there;
// change both together, or a value could alter between saving and loading. From Checked on, the
// values are written without a default.
void GlossButton::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Enabled"), enabled_, true);
    bag.write(QStringLiteral("Font"), QVariant::fromValue(font_), QVariant::fromValue(ambient_.font));
    bag.write(QStringLiteral("Caption"), caption_, QStringLiteral("GlossButton"));
    bag.write(QStringLiteral("IconHighLite"), iconHighLite_, false);
    bag.write(QStringLiteral("IconHighLiteColor"), qlonglong(iconHighLiteColor_),
              qlonglong(kHighLiteDefault));
    bag.write(QStringLiteral("CaptionHighLite"), captionHighLite_, false);
    bag.write(QStringLiteral("CaptionHighLiteColor"), qlonglong(captionHighLiteColor_),
              qlonglong(kHighLiteDefault));
    bag.write(QStringLiteral("ForeColor"), qlonglong(foreColor_), qlonglong(0));
    if (!picture_.isNull()) bag.write(QStringLiteral("Picture"), picture_);
    bag.write(QStringLiteral("PictureAlignment"), pictureAlignment_, 0);
    bag.write(QStringLiteral("Style"), style_, 0);
    bag.write(QStringLiteral("Checked"), checked_);
    bag.write(QStringLiteral("ColorButtonHover"), qlonglong(colorHover_));
    bag.write(QStringLiteral("ColorButtonUp"), qlonglong(colorUp_));
    bag.write(QStringLiteral("ColorButtonDown"), qlonglong(colorDown_));
    bag.write(QStringLiteral("BorderBrightness"), borderBrightness_);
    bag.write(QStringLiteral("ColorBright"), qlonglong(colorBright_));
    bag.write(QStringLiteral("DisplayHand"), displayHand_);
    bag.write(QStringLiteral("ColorScheme"), colorScheme_);
}

// ---------------------------------------------------------------- properties

void GlossButton::setEnabled(bool v) {
    enabled_ = v;
    notice(QStringLiteral("Enabled"));
    redraw(Normal);
}

void GlossButton::setFont(const host::OleFont& font) {
    font_ = font;
    applyWindowFont();
    notice(QStringLiteral("Font"));
    redraw(Normal);
}

void GlossButton::setCaption(const QString& caption) {
    caption_ = caption;
    notice(QStringLiteral("Caption"));
    redraw(Normal);
}

void GlossButton::setIconHighLite(bool v) {
    iconHighLite_ = v;
    notice(QStringLiteral("IconHighLite"));
}

void GlossButton::setIconHighLiteColor(OleColor c) {
    iconHighLiteColor_ = c;
    notice(QStringLiteral("IconHighLiteColor"));
}

void GlossButton::setCaptionHighLite(bool v) {
    captionHighLite_ = v;
    notice(QStringLiteral("CaptionHighLite"));
}

void GlossButton::setCaptionHighLiteColor(OleColor c) {
    captionHighLiteColor_ = c;
    notice(QStringLiteral("CaptionHighLiteColor"));
}

void GlossButton::setForeColor(OleColor c) {
    foreColor_ = c;
    notice(QStringLiteral("ForeColor"));
    redraw(Normal);
}

void GlossButton::setPicture(const QImage& picture) {
    picture_ = picture;
    notice(QStringLiteral("Picture"));
    redraw(Normal);
}

void GlossButton::setPictureAlignment(int v) {
    if (v == pictureAlignment_) return;
    pictureAlignment_ = v;
    notice(QStringLiteral("PictureAlignment"));
    redraw(Normal);
}

void GlossButton::setStyle(int style) {
    if (style == style_) return;
    style_ = style;
    notice(QStringLiteral("Style"));
    // The regions are rebuilt before the look is drawn, the same order as in resizeEvent and
    // showEvent.
    BuildButtonRegions();
    redraw(Normal);
}

// The state is changed by the caller: the click handlers here never toggle it. Unchecking goes
// back to Hover when the pointer is still over the button, otherwise to Normal.
void GlossButton::setChecked(bool v) {
    checked_ = v;
    redraw(v ? CheckedLook : hovering_ ? Hover : Normal);
    notice(QStringLiteral("Checked"));
}

// Shared by the four state colours, with member referring to the field to change. A colour set
// singly no longer belongs to a numbered scheme, so a nonzero colorScheme_ drops to 0 and is
// notified before the colour itself.
void GlossButton::setStateColour(OleColor& member, OleColor c, const QString& name) {
    member = c;
    if (colorScheme_ != 0) {
        colorScheme_ = 0;
        notice(QStringLiteral("m_ColorScheme"));
    }
    notice(name);
    redraw(Normal);
}

void GlossButton::setColorButtonHover(OleColor c) {
    setStateColour(colorHover_, c, QStringLiteral("m_ColorButtonHover"));
}
void GlossButton::setColorButtonUp(OleColor c) {
    setStateColour(colorUp_, c, QStringLiteral("m_ColorButtonUp"));
}
void GlossButton::setColorButtonDown(OleColor c) {
    setStateColour(colorDown_, c, QStringLiteral("m_ColorButtonDown"));
}
void GlossButton::setColorBright(OleColor c) {
    setStateColour(colorBright_, c, QStringLiteral("m_ColorBright"));
}

void GlossButton::setBorderBrightness(int v) {
    borderBrightness_ = std::clamp(v, -100, 100);
    notice(QStringLiteral("m_BorderBrightness"));
    redraw(Normal);
}

void GlossButton::setColorScheme(int scheme) {
    if (scheme >= 1 && scheme <= 6) {
        const Scheme& s = kSchemes[scheme - 1];
        setColorButtonUp(s.up);
        setColorButtonHover(s.hover);
        setColorButtonDown(s.down);
        setColorBright(s.bright);
    }
    // Must come after the four colour setters, since they clear colorScheme_. Going from scheme 2
    // to 3, the first setter turns 2 into 0, the others find 0, and 3 is stored here. A number
    // outside 1 to 6 is stored with the colours left alone.
    colorScheme_ = scheme;
    notice(QStringLiteral("m_ColorScheme"));
    redraw(Normal);
}

// ---------------------------------------------------------------- colours

OleColor GlossButton::BlendColors(OleColor c1, OleColor c2, int& percentage) {
    percentage = std::clamp(percentage, 0, 100);
    int r1, g1, b1, r2, g2, b2;
    GetRGB(r1, g1, b1, c1);
    GetRGB(r2, g2, b2, c2);
    const int r = r1 + ((r2 - r1) * percentage) / 100;
    const int g = g1 + ((g2 - g1) * percentage) / 100;
    const int b = b1 + ((b2 - b1) * percentage) / 100;
    return host::rgbOle(r, g, b);
}

void GlossButton::GetRGB(int& red, int& green, int& blue, OleColor colour) {
    const OleColor c = host::translateColor(colour);
    red = host::oleRed(c);
    green = host::oleGreen(c);
    blue = host::oleBlue(c);
}

// ---------------------------------------------------------------- input

void GlossButton::press(qint16 button, qint16 shift, float x, float y) {
    if (!enabled_) return;
    hasFocus_ = true;
    redraw(Pressed);
    emit MouseDown(button, shift, x, y);
}

// Hover takes precedence over focus when the pressed look is lifted, and MouseUp follows the
// redraw.
void GlossButton::release(qint16 button, qint16 shift, float x, float y) {
    if (!enabled_) return;
    if (!checked_) {
        if (hovering_)
            redraw(Hover);
        else if (hasFocus_)
            redraw(Focused);
    }
    emit MouseUp(button, shift, x, y);
}

void GlossButton::mousePressEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    press(buttonCode(e->button()), shiftCode(e->modifiers()), float(at.x()), float(at.y()));
}

void GlossButton::mouseReleaseEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    release(buttonCode(e->button()), shiftCode(e->modifiers()), float(at.x()), float(at.y()));
    // The click notification: the left button pressed and released over the window.
    if (enabled_ && e->button() == Qt::LeftButton && rect().contains(at.toPoint())) emit Click();
}

// Qt sends this event in place of the second press, so a left double click gives DblClick instead
// of a second MouseDown; the release that follows still emits MouseUp and Click. Other buttons are
// handled as a plain press.
void GlossButton::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!enabled_ || e->button() != Qt::LeftButton) {
        mousePressEvent(e);
        return;
    }
    redraw(Pressed);
    emit DblClick();
}

void GlossButton::mouseMoveEvent(QMouseEvent* e) {
    if (!enabled_) return;
    qint16 button = buttonsCode(e->buttons());
    qint16 shift = shiftCode(e->modifiers());
    float x = float(e->position().x());
    float y = float(e->position().y());
    emit MouseMove(button, shift, x, y);
    // Dragged out with the left button: back to the normal look (the leave notice comes later).
    if (button == 1 && (x < 0 || x > float(width()) || y < 0 || y > float(height()))) {
        hovering_ = false;
        redraw(Normal);
    }
}

void GlossButton::keyPressEvent(QKeyEvent* e) {
    // Enter acts as the left button at 0, 0. Auto-repeats are passed on to QWidget, so holding the
    // key gives one press and one Click.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        press(1, 0, 0, 0);
        return;
    }
    QWidget::keyPressEvent(e);
}

void GlossButton::keyReleaseEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        release(1, 0, 0, 0);
        if (enabled_) emit Click();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void GlossButton::focusInEvent(QFocusEvent* e) {
    hasFocus_ = true;
    // Focus is recorded in any case, but its look gives way to the checked and hover looks.
    if (enabled_ && !checked_ && !hovering_) redraw(Focused);
    QWidget::focusInEvent(e);
}

void GlossButton::focusOutEvent(QFocusEvent* e) {
    hasFocus_ = false;
    if (enabled_ && !checked_) redraw(Normal);
    QWidget::focusOutEvent(e);
}

void GlossButton::WindowMessageCallback(bool before, bool&, qint32&, QWidget*, int message, quint32 wParam,
                                        qint32 lParam, qint32&) {
    if (message == WM_PAINT && before) {
        BuildButtonRegions();
    } else if (message == WM_MOUSEMOVE && !before) {
        // wParam is 1 when only the left button is held, so dragging into the button does not
        // start a hover. The hovering_ test keeps MouseEnter from repeating on each move.
        if (wParam == 1 || hovering_) return;
        // The position is packed as two signed 16-bit halves: 0x000A0014 gives x = 20 and y = 10.
        // The cast keeps coordinates left of or above the button negative.
        const int x = qint16(lParam & 0xFFFF);
        const int y = qint16((lParam >> 16) & 0xFFFF);
        if (x > 0 && x < width() && y > 0 && y < height()) {
            hovering_ = true;
            leaveRequested_ = leaveTracking_; // one leave notice per entry
            emit MouseEnter();
            redraw(Hover);
        }
    } else if (message == WM_MOUSELEAVE && !before) {
        // Tests leaveRequested_ and not hovering_, because a drag out of the button has already
        // cleared hovering_ and MouseLeave must still be sent.
        if (!leaveRequested_) return;
        leaveRequested_ = false;
        hovering_ = false;
        emit MouseLeave();
        if (!checked_) redraw(hasFocus_ ? Focused : Normal);
    }
}

// ---------------------------------------------------------------- window

void GlossButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An image made for another size is not stretched; white fills the widget until one of the
    // current size exists.
    if (image_.size() == size())
        p.drawImage(0, 0, image_);
    else
        p.fillRect(rect(), Qt::white);
}

void GlossButton::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    BuildButtonRegions();
    redraw(Normal);
}

void GlossButton::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    BuildButtonRegions();
    redraw(Normal);
}

} // namespace uicontrols
