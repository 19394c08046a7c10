/*
 * Implements a push button with caption, picture, hover look, sounds and an optional link. The
 * host starts it with initProperties or readProperties, and both end in resizeHandling, which
 * measures and draws. Input handlers change the shared flags hovered_, pressed_ and focused_ and
 * call Refresh, while paintEvent just copies the finished image_ to the window. Hovering begins
 * with a mouse move and ends in overTimerTick, which polls the pointer. Mouse and space key
 * releases meet in releaseHandling, which raises Click and then follows the URL.
 */
#include "XpBs.h"

#include "host/PropertyBag.h"
#include "host/Services.h"
#include "host/VirtualKeys.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QShortcut>
#include <QSoundEffect>
#include <QUrl>
#include <cmath>

namespace uicontrols {

using host::OleColor;

namespace {

// Relative to the process's current directory, where playWave looks them up after turning the
// backslashes into slashes.
const QString kSoundOverDefault = QStringLiteral(".\\resources\\over.wav");
const QString kSoundClickDefault = QStringLiteral(".\\resources\\click.wav");

// Classic button and shift values, as every hosted control reports them.
qint16 buttonCode(Qt::MouseButton b) {
    return qint16(host::buttonValue(b));
}

qint16 buttonsCode(Qt::MouseButtons b) {
    return qint16(host::buttonMask(b));
}

qint16 shiftCode(Qt::KeyboardModifiers m) {
    return qint16(host::shiftMask(m));
}

// Plays a wave file without waiting; a missing or unreadable file plays nothing.
void playWave(const QString& path) {
    QString local = path;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo file(QDir::current(), local);
    if (!file.isFile()) return;
    // Parented to the application and not to a button, so a click sound plays on if the click
    // destroys the button.
    auto* effect = new QSoundEffect(qApp);
    // The signal also fires when playing starts, hence the test: the effect deletes itself only
    // once it has stopped.
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying()) effect->deleteLater();
    });
    effect->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    effect->play();
}

// One player shared by all buttons of the process. Being a function's static, it is created on
// first use.
std::function<void(const QString&)>& soundPlayer() {
    static std::function<void(const QString&)> player = playWave;
    return player;
}

} // namespace

XpBs::XpBs(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held, and hovering would never
    // begin.
    setMouseTracking(true);
    soundOver_ = kSoundOverDefault;
    soundClick_ = kSoundClickDefault;
    // The hover ends when a tick finds the pointer elsewhere. The timer runs only while hovered:
    // a tick before any hover would report the pointer leaving a button it never entered.
    overTimer_.setInterval(10);
    connect(&overTimer_, &QTimer::timeout, this, &XpBs::overTimerTick);
    // Asks for the topmost widget under the pointer, so a window lying over the button counts as
    // the pointer having left. Kept in a member so that the test can be replaced.
    cursorOver_ = [this] { return QApplication::widgetAt(QCursor::pos()) == this; };
}

XpBs::~XpBs() = default;

// Replaces the player for every button; an empty function brings playWave back.
void XpBs::setSoundPlayer(std::function<void(const QString&)> player) {
    soundPlayer() = player ? std::move(player) : std::function<void(const QString&)>(playWave);
}

// ---------------------------------------------------------------- hosting

void XpBs::initProperties(const host::Ambient& ambient) {
    ambient_ = ambient;
    caption_ = ambient.displayName;
    picturePosition_ = 1;
    buttonStyle_ = 2;
    pictureWidth_ = pictureHeight_ = 32;
    pictureSize_ = 1;
    originalW_ = originalH_ = 0;
    pictureHover_ = QImage(); // an empty picture object
    setEnabled(true);
    gFont_ = ambient.font;
    applyFont();
    showFocusRect_ = true;
    colorPressed_ = 0x80000014u;
    colorHover_ = 0x80000016u;
    defaultColors_ = true;
    backColor_ = windowBack_ = 0x8000000Fu;
    foreColor_ = 0x80000012u;
    soundOver_ = kSoundOverDefault;
    soundClick_ = kSoundClickDefault;
    SetAccessKey();
    resizeHandling();
}

// The defaults given here have to agree with those in writeProperties: a value equal to its
// default isn't stored and comes back only through the default used in reading.
void XpBs::readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) {
    ambient_ = ambient;
    backColor_ = bag.readColor(QStringLiteral("BackColor"), 0x8000000Fu);
    windowBack_ = backColor_;
    foreColor_ = bag.readColor(QStringLiteral("ForeColor"), 0x80000012u);
    showFocusRect_ = bag.readInt(QStringLiteral("ShowFocusRect"), 1) != 0;
    caption_ = bag.readString(QStringLiteral("Caption"), ambient.displayName);
    picturePosition_ = bag.readInt(QStringLiteral("PicturePosition"), 1);
    buttonStyle_ = bag.readInt(QStringLiteral("ButtonStyle"), 2);
    // A missing key gives no picture at all rather than an empty one. For PictureHover this
    // matters: without a value, mouseMoveEvent leaves the normal picture in place.
    auto readPicture = [&bag](const QString& key) -> Picture {
        if (!bag.contains(key)) return std::nullopt;
        return bag.readPicture(key);
    };
    picture_ = readPicture(QStringLiteral("Picture"));
    pictureWidth_ = bag.readInt(QStringLiteral("PictureWidth"), 32);
    pictureHeight_ = bag.readInt(QStringLiteral("PictureHeight"), 32);
    pictureSize_ = bag.readInt(QStringLiteral("PictureSize"), 1);
    originalW_ = bag.readInt(QStringLiteral("OriginalPicSizeW"), 32);
    originalH_ = bag.readInt(QStringLiteral("OriginalPicSizeH"), 32);
    gFont_ = bag.readFont(QStringLiteral("Font"), ambient.font);
    applyFont();
    pictureHover_ = readPicture(QStringLiteral("PictureHover"));
    // Kept apart because hovering overwrites picture_; overTimerTick restores it from here.
    normalPicture_ = picture_;
    mouseIcon_ = bag.readPicture(QStringLiteral("MouseIcon"));
    setEnabled(bag.readBool(QStringLiteral("Enabled"), true));
    mousePointer_ = bag.readInt(QStringLiteral("MousePointer"), 0);
    applyPointer();
    url_ = bag.readString(QStringLiteral("URL"));
    colorPressed_ = bag.readColor(QStringLiteral("XPColor_Pressed"), 0x80000014u);
    colorHover_ = bag.readColor(QStringLiteral("XPColor_Hover"), 0x80000016u);
    defaultColors_ = bag.readInt(QStringLiteral("XPDefaultColors"), 1) != 0;
    soundOver_ = bag.readString(QStringLiteral("SoundOver"), kSoundOverDefault);
    soundClick_ = bag.readString(QStringLiteral("SoundClick"), kSoundClickDefault);
    defCurHand_ = bag.readBool(QStringLiteral("DefCurHand"), false);
    showBorderAlways_ = bag.readBool(QStringLiteral("XPShowBorderAlways"), false);
    maskColor_ = bag.readColor(QStringLiteral("MaskColor"), 0);
    transparentBG_ = bag.readBool(QStringLiteral("TransparentBG"), false);
    bevel_ = qint16(bag.readInt(QStringLiteral("BEVEL"), 1));
    bevelDepth_ = qint16(bag.readInt(QStringLiteral("BEVELDEPTH"), 8));
    SetAccessKey();
    resizeHandling();
}

void XpBs::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Caption"), caption_, ambient_.displayName);
    bag.write(QStringLiteral("PicturePosition"), picturePosition_, 1);
    bag.write(QStringLiteral("ButtonStyle"), buttonStyle_, 2);
    if (picture_) bag.write(QStringLiteral("Picture"), *picture_);
    bag.write(QStringLiteral("PictureWidth"), pictureWidth_, 32);
    bag.write(QStringLiteral("PictureHeight"), pictureHeight_, 32);
    bag.write(QStringLiteral("PictureSize"), pictureSize_, 1);
    bag.write(QStringLiteral("OriginalPicSizeW"), originalW_, 32);
    bag.write(QStringLiteral("OriginalPicSizeH"), originalH_, 32);
    if (pictureHover_) bag.write(QStringLiteral("PictureHover"), *pictureHover_);
    bag.write(QStringLiteral("Enabled"), isEnabled(), true);
    bag.write(QStringLiteral("Font"), QVariant::fromValue(gFont_), QVariant::fromValue(ambient_.font));
    if (!mouseIcon_.isNull()) bag.write(QStringLiteral("MouseIcon"), mouseIcon_);
    bag.write(QStringLiteral("MousePointer"), mousePointer_, 0);
    // Written against the number 1, which a Boolean never equals: always stored.
    bag.write(QStringLiteral("ShowFocusRect"), showFocusRect_);
    bag.write(QStringLiteral("URL"), url_, QString());
    // Widened to 64 bits so that system colours, whose top bit is set, stay positive: 0x80000014
    // is stored as 2147483668. The default is widened the same way, so the two compare as equals.
    bag.write(QStringLiteral("XPColor_Pressed"), qlonglong(colorPressed_), qlonglong(0x80000014u));
    bag.write(QStringLiteral("XPColor_Hover"), qlonglong(colorHover_), qlonglong(0x80000016u));
    bag.write(QStringLiteral("XPDefaultColors"), defaultColors_);
    bag.write(QStringLiteral("BackColor"), qlonglong(backColor_), qlonglong(0x8000000Fu));
    bag.write(QStringLiteral("ForeColor"), qlonglong(foreColor_), qlonglong(0x80000012u));
    bag.write(QStringLiteral("SoundOver"), soundOver_.toString(), kSoundOverDefault);
    bag.write(QStringLiteral("SoundClick"), soundClick_, kSoundClickDefault);
    bag.write(QStringLiteral("DefCurHand"), defCurHand_, false);
    bag.write(QStringLiteral("XPShowBorderAlways"), showBorderAlways_, false);
    bag.write(QStringLiteral("MaskColor"), qlonglong(maskColor_), qlonglong(0));
    bag.write(QStringLiteral("TransparentBG"), transparentBG_, false);
    bag.write(QStringLiteral("BEVEL"), int(bevel_), 1);
    bag.write(QStringLiteral("BEVELDEPTH"), int(bevelDepth_), 8);
}

// ---------------------------------------------------------------- properties

void XpBs::applyFont() {
    QWidget::setFont(host::toQFont(gFont_));
}

// Pointer 99 uses MouseIcon if there is one, and 0 drops the widget's own cursor so that the
// parent's shows. Both setMousePointer and setMouseIcon call this, so the two may be set in either
// order.
void XpBs::applyPointer() {
    if (mousePointer_ == 99 && !mouseIcon_.isNull())
        setCursor(QCursor(QPixmap::fromImage(mouseIcon_)));
    else if (mousePointer_ == 0)
        unsetCursor();
    else
        setCursor(host::mousePointerShape(mousePointer_));
}

// Refresh is needed because paintEvent only copies image_; a plain repaint would show the old look
// again.
void XpBs::setEnabledProperty(bool v) {
    setEnabled(v);
    notice(QStringLiteral("Enabled"));
    Refresh();
}

void XpBs::setFontProperty(const host::OleFont& font) {
    // Name, size and the four styles; each change makes the window's font and redraws.
    gFont_.name = font.name;
    gFont_.size = font.size;
    gFont_.bold = font.bold;
    gFont_.italic = font.italic;
    gFont_.underline = font.underline;
    gFont_.strikethrough = font.strikethrough;
    applyFont();
    Refresh();
    notice(QStringLiteral("Font"));
}

void XpBs::setMousePointer(int v) {
    mousePointer_ = v;
    applyPointer();
    notice(QStringLiteral("MousePointer"));
}

void XpBs::setMouseIcon(const QImage& icon) {
    mouseIcon_ = icon;
    applyPointer();
    notice(QStringLiteral("MouseIcon"));
}

void XpBs::setShowFocusRect(bool v) {
    showFocusRect_ = v;
    notice(QStringLiteral("ShowFocusRect"));
    Refresh();
}

void XpBs::setURL(const QString& url) {
    url_ = url;
    notice(QStringLiteral("URL"));
}

// The access key comes from the caption, so the shortcut is rebuilt with each new text.
void XpBs::setCaption(const QString& caption) {
    caption_ = caption;
    notice(QStringLiteral("Caption"));
    SetAccessKey();
    Refresh();
}

void XpBs::setButtonStyle(int style) {
    buttonStyle_ = style;
    // Style 2 leaves its hover or pressed colour as the window's; another style starts from BackColor.
    windowBack_ = backColor_;
    notice(QStringLiteral("ButtonStyle"));
    // This goes through the setter, so choosing style 3 also announces TransparentBG and redraws
    // once before resizeHandling redraws again.
    if (style == 3) setTransparentBG(false);
    resizeHandling();
}

void XpBs::setPicturePosition(int pos) {
    picturePosition_ = pos;
    notice(QStringLiteral("PicturePosition"));
    Refresh();
}

// With no picture, or an empty one, the natural size counts as 32 by 32.
void XpBs::naturalSize() {
    if (!picture_ || picture_->isNull()) {
        originalW_ = originalH_ = 32;
        return;
    }
    originalW_ = picture_->width();
    originalH_ = picture_->height();
}

// naturalSize has to run before the size test, which copies its result: with PictureSize 2, a 48
// by 24 picture sets the width to 48 and the height to 24. Other sizes keep the width and height
// they have.
void XpBs::setPicture(const Picture& picture) {
    picture_ = picture;
    normalPicture_ = picture;
    naturalSize();
    notice(QStringLiteral("Picture"));
    if (pictureSize_ == 2) {
        pictureWidth_ = originalW_;
        pictureHeight_ = originalH_;
    }
    Refresh();
}

void XpBs::setPictureWidth(int v) {
    pictureWidth_ = v;
    notice(QStringLiteral("PictureWidth"));
    Refresh();
}

void XpBs::setPictureHeight(int v) {
    pictureHeight_ = v;
    notice(QStringLiteral("PictureHeight"));
    Refresh();
}

// 0 means 16 by 16, 1 means 32 by 32 and 2 the picture's natural size. Any other value leaves
// PictureWidth and PictureHeight as they were set.
void XpBs::setPictureSize(int v) {
    pictureSize_ = v;
    notice(QStringLiteral("PictureSize"));
    if (v == 0) {
        pictureWidth_ = pictureHeight_ = 16;
    } else if (v == 1) {
        pictureWidth_ = pictureHeight_ = 32;
    } else if (v == 2) {
        const bool has = picture_ && !picture_->isNull();
        pictureWidth_ = has ? originalW_ : 32;
        pictureHeight_ = has ? originalH_ : 32;
    }
    Refresh();
}

// Nothing is redrawn: the new picture is picked up the next time the pointer enters.
void XpBs::setPictureHover(const Picture& picture) {
    pictureHover_ = picture;
    notice(QStringLiteral("PictureHover"));
}

// Stored and announced without a call to Refresh, as are the hover colour and the default-colours
// switch below; the drawn image stays until something else refreshes it.
void XpBs::setXPColor_Pressed(OleColor c) {
    colorPressed_ = c;
    notice(QStringLiteral("XPColor_Pressed"));
}

void XpBs::setXPColor_Hover(OleColor c) {
    colorHover_ = c;
    notice(QStringLiteral("XPColor_Hover"));
}

void XpBs::setXPDefaultColors(bool v) {
    defaultColors_ = v;
    notice(QStringLiteral("XPDefaultColors"));
}

// windowBack_ is set as well, because paintEvent fills the window with it while image_ doesn't
// fit.
void XpBs::setBackColor(OleColor c) {
    backColor_ = c;
    windowBack_ = c;
    notice(QStringLiteral("BackColor"));
    Refresh();
}

void XpBs::setForeColor(OleColor c) {
    foreColor_ = c;
    notice(QStringLiteral("ForeColor"));
    Refresh();
}

void XpBs::setSoundOver(const QVariant& v) {
    soundOver_ = v.toString();
    notice(QStringLiteral("SoundOver"));
}

void XpBs::setSoundClick(const QString& path) {
    soundClick_ = path;
    notice(QStringLiteral("SoundClick"));
}

void XpBs::setDefCurHand(bool v) {
    defCurHand_ = v;
    notice(QStringLiteral("DefCurHand"));
}

void XpBs::setXPShowBorderAlways(bool v) {
    showBorderAlways_ = v;
    notice(QStringLiteral("XPShowBorderAlways"));
}

void XpBs::setMaskColor(OleColor c) {
    maskColor_ = c;
    notice(QStringLiteral("MaskColor"));
    Refresh();
}

void XpBs::setTransparentBG(bool v) {
    transparentBG_ = v;
    notice(QStringLiteral("TransparentBG"));
    Refresh();
}

void XpBs::setBEVEL(qint16 v) {
    bevel_ = v;
    notice(QStringLiteral("BEVEL"));
    Refresh();
}

void XpBs::setBEVELDEPTH(qint16 v) {
    bevelDepth_ = v;
    notice(QStringLiteral("BEVELDEPTH"));
    Refresh();
}

// ---------------------------------------------------------------- access key and link

void XpBs::SetAccessKey() {
    accessKey_.clear();
    const QString& c = caption_;
    if (c.size() > 1) {
        const int p = int(c.indexOf(QLatin1Char('&')));
        if (p >= 0 && p != c.size() - 1) {
            if (c[p + 1] != QLatin1Char('&')) {
                accessKey_ = c[p + 1].toLower();
            } else {
                const int q = int(c.indexOf(QLatin1Char('&'), p + 2));
                if (q >= 0 && q + 1 < c.size() && c[q + 1] != QLatin1Char('&'))
                    accessKey_ = c[q + 1].toLower();
            }
        }
    }
    // The old shortcut must go first: two shortcuts with the same key in one window are ambiguous
    // to Qt, and neither would raise activated. A caption without a key then leaves no shortcut
    // behind.
    delete shortcut_.data();
    if (!accessKey_.isEmpty() && !accessKey_.at(0).isSpace()) {
        shortcut_ = new QShortcut(QKeySequence(QStringLiteral("Alt+") + accessKey_), this);
        shortcut_->setContext(Qt::WindowShortcut);
        connect(shortcut_, &QShortcut::activated, this, &XpBs::accessKeyPressed);
    }
}

// A shortcut press raises Click and follows the link directly, without the pressed look, the click
// sound or the mouse signals.
void XpBs::accessKeyPressed() {
    if (!isEnabled()) return;
    emit Click();
    GoToURL();
}

// An empty URL does nothing, so callers needn't check. The mailto prefix is matched in lower case
// only.
void XpBs::GoToURL() {
    if (url_.startsWith(QLatin1String("mailto:"), Qt::CaseSensitive)) {
        // The mail program gets the address as an argument of the desktop's handler; no shell.
        (void)host::Launcher::openUrl(QUrl(url_));
    } else if (!url_.isEmpty()) {
        // A connected receiver takes over navigation entirely; the address is opened here only
        // when nobody listens. fromUserInput completes addresses typed without a scheme.
        if (isSignalConnected(QMetaMethod::fromSignal(&XpBs::HyperlinkNavigate)))
            emit HyperlinkNavigate(url_);
        else
            (void)host::Launcher::openUrl(QUrl::fromUserInput(url_));
    }
}

void XpBs::PlaySoundFile(const QString& path) {
    if (soundPlayer()) soundPlayer()(path);
}

// ---------------------------------------------------------------- input

bool XpBs::inside(float x, float y) const {
    return x >= 0 && x < float(width()) && y >= 0 && y < float(height());
}

void XpBs::mouseMoveEvent(QMouseEvent* e) {
    qint16 button = buttonsCode(e->buttons());
    qint16 shift = shiftCode(e->modifiers());
    float x = float(e->position().x()), y = float(e->position().y());
    // While a button is held Qt keeps sending moves from outside the widget, so the position has
    // to be tested before a hover begins.
    if (inside(x, y) && !hovered_) {
        overTimer_.start();
        hovered_ = true;
        if (pictureHover_) picture_ = pictureHover_;
        // MouseIn gets its own copy, so MouseMove below still reports the original shift value.
        qint16 s = shift;
        emit MouseIn(s);
        Refresh();
    }
    emit MouseMove(button, shift, x, y);
}

// The arguments are remembered for mouseDoubleClickEvent, and the shift value also for MouseOut.
// Button 2 raises MouseDown but never gives the pressed look.
void XpBs::pressHandling(qint16 button, qint16 shift, float x, float y) {
    lastButton_ = button;
    lastShift_ = shift;
    lastX_ = x;
    lastY_ = y;
    if (button != 2) {
        pressed_ = true;
        Refresh();
    }
    emit MouseDown(button, shift, x, y);
}

// The released look is drawn before Click is raised, so it already shows while the handlers run.
// Click and the link come before MouseUp. A release outside, or of button 2, raises only MouseUp.
void XpBs::releaseHandling(qint16 button, qint16 shift, float x, float y) {
    pressed_ = false;
    if (button != 2) {
        Refresh();
        if (inside(x, y)) {
            PlaySoundFile(soundClick_);
            emit Click();
            GoToURL();
        }
    }
    emit MouseUp(button, shift, x, y);
}

void XpBs::mousePressEvent(QMouseEvent* e) {
    pressHandling(buttonCode(e->button()), shiftCode(e->modifiers()), float(e->position().x()),
                  float(e->position().y()));
}

void XpBs::mouseReleaseEvent(QMouseEvent* e) {
    releaseHandling(buttonCode(e->button()), shiftCode(e->modifiers()), float(e->position().x()),
                    float(e->position().y()));
}

// Qt sends this event in place of the second press, so without it the second release would come
// with no MouseDown before it. Button, shift and position are those of the first press.
void XpBs::mouseDoubleClickEvent(QMouseEvent*) {
    // The second press of a double click presses again, so that its release clicks again.
    pressHandling(lastButton_, lastShift_, lastX_, lastY_);
}

void XpBs::keyPressEvent(QKeyEvent* e) {
    qint16 code = qint16(host::virtualKeyCode(e));
    qint16 shift = shiftCode(e->modifiers());
    // Auto-repeat sends further presses while a key is held; this flag lets only the first change
    // the look, while KeyDown is raised for each of them.
    if (!keyIsDown_) {
        if (code == 32) {
            pressed_ = true;
            hovered_ = true;
            Refresh();
        }
        keyIsDown_ = true;
    }
    emit KeyDown(code, shift);
    const QString text = e->text();
    // Characters below 8 raise no KeyPress: Ctrl+C, character 3, is dropped, while backspace,
    // character 8, passes.
    if (!text.isEmpty() && text.at(0).unicode() >= 8) {
        host::KeyAsciiArg ascii(qint16(text.at(0).unicode()));
        emit KeyPress(ascii);
    }
}

void XpBs::keyReleaseEvent(QKeyEvent* e) {
    // Qt also sends releases during auto-repeat; without this return a held space key would click
    // again and again.
    if (e->isAutoRepeat()) return;
    qint16 code = qint16(host::virtualKeyCode(e));
    qint16 shift = shiftCode(e->modifiers());
    if (code == 32) {
        pressed_ = false;
        hovered_ = false;
        Refresh();
        // The point (0, 0) always counts as inside, so space clicks as button 1 does. Click and
        // MouseUp are therefore raised before KeyUp.
        releaseHandling(1, shift, 0, 0);
    }
    keyIsDown_ = false;
    emit KeyUp(code, shift);
}

void XpBs::focusInEvent(QFocusEvent* e) {
    focused_ = true;
    Refresh();
    QWidget::focusInEvent(e);
}

void XpBs::focusOutEvent(QFocusEvent* e) {
    focused_ = false;
    // A press still held when focus moves away must not leave the button looking pressed.
    pressed_ = false;
    Refresh();
    QWidget::focusOutEvent(e);
}

void XpBs::overTimerTick() {
    // Releasing the space key clears hovered_ without stopping the timer; the next tick ends it
    // here without raising MouseOut.
    if (!hovered_) {
        overTimer_.stop();
        return;
    }
    if (cursorOver_ && cursorOver_()) return;
    overTimer_.stop();
    hovered_ = false;
    picture_ = normalPicture_;
    // This is the shift state of the last press, since a timer tick carries no keyboard state of
    // its own.
    qint16 shift = lastShift_;
    emit MouseOut(shift);
    Refresh();
    // pressed_ is set back to true after the drawing, so if the pointer returns with the button
    // still held, the Refresh in mouseMoveEvent shows the pressed look again.
    if (pressed_) {
        // The released look shows while the press is still held; a release outside clicks nothing.
        pressed_ = false;
        Refresh();
        pressed_ = true;
    }
}

// Sets the look without raising signals or starting overTimer_, so no tick takes the hover away
// again.
void XpBs::preview(bool hovered, bool pressed, bool focused) {
    hovered_ = hovered;
    pressed_ = pressed;
    focused_ = focused;
    if (hovered && pictureHover_) picture_ = pictureHover_;
    Refresh();
}

// ---------------------------------------------------------------- window

void XpBs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // After a size change image_ may not fit yet; the plain fill then covers the window, which Qt
    // leaves uncleared.
    if (image_.size() == size())
        p.drawImage(0, 0, image_);
    else
        p.fillRect(rect(), host::toQColor(windowBack_));
}

void XpBs::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    resizeHandling();
}

// The focus box keeps 4 pixels from each edge: a window of 100 by 30 gives 4, 4, 96, 26.
void XpBs::syncSize() {
    widthPx_ = width();
    heightPx_ = height();
    focusBox_ = {4, 4, widthPx_ - 4, heightPx_ - 4};
}

// At 15 twips to the pixel the minimum is 10 pixels. On a visible widget resize() comes back here
// through resizeEvent: from 5 by 5, the first call makes 10 by 5 and the nested one 10 by 10,
// where it ends. The sizes are taken before the corners are cut and the image is drawn, so both
// work from the final measurements.
void XpBs::resizeHandling() {
    // 150 twips at the least in each direction.
    if (width() < 10) resize(10, height());
    if (height() < 10) resize(width(), 10);
    syncSize();
    if (buttonStyle_ == 3) ClipCorners();
    Refresh();
}

} // namespace uicontrols
