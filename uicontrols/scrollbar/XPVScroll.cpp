/*
 * A vertical scroll bar built from three child widgets, two arrows and a thumb, whose geometry is
 * kept in twips and turned into pixels only when the parts are placed. The parts paint themselves
 * and forward their mouse events to the owner, while presses on the bare track reach the control
 * directly. Steps, drags and wheel turns all end in setValue, which clamps, signals and lays the
 * thumb out again unless pressed_ says that a track press or drag is placing it. One timer serves
 * both arrow and track repeats. layoutControl does nothing until readProperties has set
 * settingsRead_.
 */
#include "XPVScroll.h"

#include "ScrollArtwork.h"

#include "host/OleColor.h"
#include "host/Services.h"
#include "host/Twips.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace uicontrols {

namespace {

constexpr int kMaxSetting = 32767;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
double roundEven(double v) {
    return std::nearbyint(v);
}

// The old runtime's conversion to a 16-bit integer; values beyond it come back clamped so that
// no arithmetic below overflows (stored settings are taken as they are).
qint16 toInt16(double v) {
    const double r = roundEven(v);
    if (r > 32767.0) return 32767;
    if (r < -32768.0) return -32768;
    return qint16(r);
}

// Tests the rounded value, so 32767.4 fits and 32767.5 does not. NaN fails both comparisons and
// gives false.
bool fitsInt16(double v) {
    const double r = roundEven(v);
    return r >= -32768.0 && r <= 32767.0;
}

int px(double twips) {
    return host::twipsToPixels(twips);
}

} // namespace

// One of the scroll bar's parts (the arrows and the thumb): shows its picture from the top-left
// corner, never stretched, and hands its mouse to the scroll bar. The thumb also shows the grip
// drawing and its two caps.
class ScrollPart : public QWidget {
public:
    // The picture is kept by pointer and must outlive the part; the constructor below passes
    // function-local statics.
    ScrollPart(XPVScroll* owner, XPVScroll::PartKind kind, const QImage* picture)
        : QWidget(owner), owner_(owner), kind_(kind), picture_(picture) {
        // Qt no longer clears the background with this attribute, so paintEvent has to cover the
        // whole rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Fills whatever the unstretched picture leaves uncovered, such as the lower end of a
        // thumb taller than the strip.
        p.fillRect(rect(), host::toQColor(host::systemOleColor(host::Window)));
        p.drawImage(0, 0, *picture_);
        if (kind_ == XPVScroll::PartKind::Bar) {
            // The grip image is transparent apart from its dots, so the strip shows through. The
            // caps come last because they must replace the strip's square ends.
            p.drawImage(0, 0, owner_->grip_);
            p.drawImage(0, 0, scrollart::thumbTopCap());
            p.drawImage(0, px(owner_->bottomTop_), scrollart::thumbBottomCap());
        }
    }
    void mousePressEvent(QMouseEvent* e) override { owner_->partPressed(kind_, e); }
    // Qt delivers the second press of a quick pair as a double click. Treating it as a press makes
    // fast clicking step every time.
    void mouseDoubleClickEvent(QMouseEvent* e) override { owner_->partPressed(kind_, e); }
    void mouseMoveEvent(QMouseEvent* e) override { owner_->partMoved(kind_, e); }
    void mouseReleaseEvent(QMouseEvent* e) override { owner_->partReleased(kind_, e); }

private:
    XPVScroll* owner_;
    XPVScroll::PartKind kind_;
    const QImage* picture_;
};

// One shade colour for each of the grip's six columns, from left to right; drawGrip takes its
// index from the column's position.
const std::array<host::OleColor, 6>& XPVScroll::gripColors() {
    static const std::array<host::OleColor, 6> colors = {0xF7B68C, 0xFFB68C, 0xF7AE8C,
                                                         0xF7B68C, 0xF7B68C, 0xF7B694};
    return colors;
}

XPVScroll::XPVScroll(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, host::toQColor(host::systemOleColor(host::Window)));
    setPalette(pal);

    up_ = new ScrollPart(this, PartKind::Up, &scrollart::upArrow());
    up_->setObjectName(QStringLiteral("Up"));
    down_ = new ScrollPart(this, PartKind::Down, &scrollart::downArrow());
    down_->setObjectName(QStringLiteral("Down"));
    bar_ = new ScrollPart(this, PartKind::Bar, &scrollart::thumbStrip());
    bar_->setObjectName(QStringLiteral("Bar"));
    // Provisional geometry for placeParts until a layout computes the real one.
    barHeight_ = 2 * kMinThumbTwips;
    bottomTop_ = barHeight_ - kCapTwips;
    downTop_ = kArrowTwips;

    tScrl_.setObjectName(QStringLiteral("tScrl"));
    tScrl_.setTimerType(Qt::PreciseTimer); // 500 and 50 ms as stated, not within 5 %
    tScrl_.setInterval(kFirstRepeatMs);
    connect(&tScrl_, &QTimer::timeout, this, &XPVScroll::repeatTick);
    placeParts();
}

XPVScroll::~XPVScroll() = default;

int XPVScroll::heightTwips() const {
    return host::pixelsToTwips(height());
}

// Keeps fractions of a pixel, so positions are not rounded before the thumb arithmetic.
double XPVScroll::yTwips(const QPointF& posInControl) const {
    return posInControl.y() * host::kTwipsPerPixel;
}

// ---- properties -------------------------------------------------------------------------------

void XPVScroll::setValue(int value) {
    if (value < min_)
        value = min_;
    else if (value > max_)
        value = max_;
    value_ = value;
    // Change goes out on each call, even when the value stays the same, and before the thumb
    // moves.
    emit Change();
    // During a drag or track press barMove or scrollStep places the thumb; a layout here would
    // pull it away from the pointer.
    if (!pressed_) layoutThumb();
    emit propertyChanged(QStringLiteral("Value"));
}

void XPVScroll::setSmallChange(int value) {
    // 0 is accepted, and makes arrow presses leave the value unchanged. A rejected value is
    // reported and replaced by 1.
    if (value < 0 || value > kMaxSetting) {
        host::MessageBoxes::show(QStringLiteral("Invalid property value"), host::vbCritical, {}, this);
        value = 1;
    }
    smallChange_ = value;
    emit propertyChanged(QStringLiteral("SmallChange"));
}

void XPVScroll::setLargeChange(int value) {
    if (value < 0 || value > kMaxSetting) {
        host::MessageBoxes::show(QStringLiteral("Invalid property value"), host::vbCritical, {}, this);
        value = 1;
    }
    largeChange_ = value;
    // The thumb's height depends on LargeChange, so a new layout is needed here but not for
    // SmallChange.
    layoutControl();
    emit propertyChanged(QStringLiteral("LargeChange"));
}

void XPVScroll::setMin(int value) {
    // Out-of-range limits are replaced silently, here by 0 and in setMax by the largest setting.
    if (value < 0 || value > kMaxSetting) value = 0;
    min_ = value;
    // min_ must already be stored, since setValue clamps against it. The call is made even when
    // the value fits, so Change and the "Value" notice precede the "Min" notice.
    setValue(value_ < min_ ? min_ : value_);
    layoutControl();
    emit propertyChanged(QStringLiteral("Min"));
}

void XPVScroll::setMax(int value) {
    if (value > kMaxSetting || value < 0) value = kMaxSetting;
    max_ = value;
    setValue(value_ > max_ ? max_ : value_);
    layoutControl();
    emit propertyChanged(QStringLiteral("Max"));
}

void XPVScroll::setEnabled(bool enabled) {
    QWidget::setEnabled(enabled);
    emit propertyChanged(QStringLiteral("Enabled"));
}

void XPVScroll::readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) {
    (void)ambient;
    // The fields are assigned directly rather than through the setters, so loading raises no
    // signals or message boxes and checks no ranges.
    const bool enabled = bag.readBool(QStringLiteral("Enabled"), true);
    largeChange_ = bag.readInt(QStringLiteral("LargeChange"), 1);
    min_ = bag.readInt(QStringLiteral("Min"), 0);
    max_ = bag.readInt(QStringLiteral("Max"), kMaxSetting);
    smallChange_ = bag.readInt(QStringLiteral("SmallChange"), 1);
    value_ = bag.readInt(QStringLiteral("Value"), 0);
    QWidget::setEnabled(enabled);
    // Must be set before layoutControl, which returns at once without it.
    settingsRead_ = true;
    layoutControl();
}

void XPVScroll::writeProperties(host::PropertyBag& bag) const {
    // The last arguments match the defaults in readProperties; change both lists together.
    bag.write(QStringLiteral("Enabled"), isEnabled(), true);
    bag.write(QStringLiteral("LargeChange"), largeChange_, 1);
    bag.write(QStringLiteral("Min"), min_, 0);
    bag.write(QStringLiteral("Max"), max_, kMaxSetting);
    bag.write(QStringLiteral("SmallChange"), smallChange_, 1);
    bag.write(QStringLiteral("Value"), value_, 0);
}

// ---- layout -----------------------------------------------------------------------------------

void XPVScroll::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControl();
}

void XPVScroll::layoutControl() {
    // resize() below can re-enter through resizeEvent; inLayout_ stops that recursion, and the
    // thumb is laid out once afterwards.
    if (!settingsRead_ || inLayout_) return;
    inLayout_ = true;
    int h = heightTwips();
    // The control never gets lower than two arrows and the smallest thumb.
    if (kArrowTwips + kArrowTwips + kMinThumbTwips > h) h = kArrowTwips + kArrowTwips + kMinThumbTwips;
    resize(px(kWidthTwips), px(h));
    inLayout_ = false;
    layoutThumb();
}

// Maps value_ to the thumb's top, counting from 0 rather than min_. With a travel of 2000 and max_
// 100, value 50 lies 1000 twips below the up arrow. Needs a current barHeight_; on false, top is
// left untouched.
bool XPVScroll::thumbTopForValue(double& top) const {
    if (value_ <= 0) {
        top = kArrowTwips;
        return true;
    }
    if (max_ == 0) return false; // no travel to map onto: the thumb stays where it is
    const double travel = heightTwips() - 2.0 * kArrowTwips - barHeight_;
    top = travel / max_ * value_ + kArrowTwips;
    return true;
}

void XPVScroll::layoutThumb() {
    const double h = heightTwips();
    const double track = h - kArrowTwips - kArrowTwips;
    // The thumb's share of the track: with a track of 3000, LargeChange 10 and Max 90 it is 300
    // twips, before the minimum applies. Adding as doubles avoids integer overflow; a sum of 0
    // keeps the previous height.
    if (largeChange_ + double(max_) != 0.0) {
        barHeight_ = track * largeChange_ / (double(largeChange_) + max_);
        if (barHeight_ < kMinThumbTwips) barHeight_ = kMinThumbTwips;
    }
    downTop_ = h - kArrowTwips;
    double top = barTop_;
    if (thumbTopForValue(top)) barTop_ = top;
    bottomTop_ = barHeight_ - kCapTwips;
    // Needs the new barHeight_, and must precede placeParts, which repaints the thumb.
    drawGrip();
    placeParts();
}

void XPVScroll::drawGrip() {
    // Replaced before the height test below, so a thumb that has become too short loses its old
    // grip. The minimum of 1 avoids a null image.
    grip_ = QImage(std::max(1, px(kArrowTwips)), std::max(1, px(barHeight_)),
                   QImage::Format_ARGB32_Premultiplied);
    grip_.fill(Qt::transparent);
    if (!(barHeight_ > 2 * kMinThumbTwips)) return;
    // Centres four rows 30 twips apart. A thumb of 1200 gives y0 = 540, with light dots at 540,
    // 570, 600 and 630 and each shade dot 15 twips further right and down.
    const int y0 = toInt16(barHeight_ / 2 - 60);
    for (int row = 0; row < 4; ++row) {
        const int yLight = y0 + 30 * row;
        const int yShade = y0 + 15 + 30 * row;
        for (int col = 0; col < 6; ++col) {
            const int xLight = 60 + 15 * col;
            const int xShade = 75 + 15 * col;
            const QPoint light(px(xLight), px(yLight));
            const QPoint shade(px(xShade), px(yShade));
            if (grip_.rect().contains(light)) grip_.setPixel(light, qRgb(255, 255, 255));
            if (grip_.rect().contains(shade))
                grip_.setPixel(shade, host::toQColor(gripColors()[size_t((xShade - 75) / 15)]).rgb());
        }
    }
}

void XPVScroll::placeParts() {
    up_->setGeometry(0, 0, px(kArrowTwips), px(kArrowTwips));
    down_->setGeometry(0, px(downTop_), px(kArrowTwips), px(kArrowTwips));
    bar_->setGeometry(0, px(barTop_), px(kArrowTwips), std::max(1, px(barHeight_)));
    // The grip may have changed while the geometry stayed the same, in which case setGeometry
    // alone would not repaint.
    bar_->update();
}

// ---- stepping ---------------------------------------------------------------------------------

void XPVScroll::scrollStep(int direction, int kind) {
    const qint16 step = toInt16(kind == Arrow ? smallChange_ : largeChange_);
    // In 64 bits: a value read from a damaged design may lie at the edge of the 32-bit range.
    const qint64 next = qint64(value_) + (direction == Upward ? -step : step);
    // The step is held within 0 and max_ here; setValue then applies min_ as well.
    if (direction == Upward)
        setValue(next < 0 ? 0 : int(next));
    else
        setValue(next > max_ ? max_ : int(next));

    // Where the step puts the thumb. Steps of 0 and positions beyond the 16-bit range cannot be
    // computed: the thumb then stays where the Value setter left it.
    if (step == 0 || largeChange_ == 0) return;
    // Both kinds put the thumb value_ / largeChange_ thumb heights below the up arrow. With
    // LargeChange 10, SmallChange 2, value 20 and a thumb of 300, a page gives 1 * 300 * 2 and an
    // arrow 0.2 * 300 * 10, both 600.
    const double f = step == largeChange_ ? 1.0 : double(smallChange_) / largeChange_;
    const double p = kArrowTwips + f * barHeight_ * (double(value_) / step);
    if (!fitsInt16(p)) return;
    const double pos = toInt16(p);
    if (direction == Upward) {
        barTop_ = pos < kArrowTwips ? kArrowTwips : pos;
    } else {
        const double limit = heightTwips() - kArrowTwips - barHeight_;
        barTop_ = pos < limit ? pos : limit;
    }
    placeParts();
}

// Serves the first press and each repeat; a running timer is left alone so that repeats keep their
// rhythm.
void XPVScroll::arrowDown(int direction) {
    scrollStep(direction, Arrow);
    repeatDirection_ = direction;
    if (!tScrl_.isActive()) tScrl_.start();
}

void XPVScroll::arrowUp() {
    tScrl_.stop();
    // Restores the long first delay for the next press, because repeatTick leaves the fast
    // interval behind.
    tScrl_.setInterval(kFirstRepeatMs);
}

void XPVScroll::trackDown(double y) {
    // Set before the step, so that setValue leaves the thumb to scrollStep.
    pressed_ = true;
    if (y > barTop_ + barHeight_) {
        scrollStep(Downward, Page);
        repeatDirection_ = Downward;
    } else {
        scrollStep(Upward, Page);
        repeatDirection_ = Upward;
    }
    if (!tScrl_.isActive()) tScrl_.start();
}

void XPVScroll::trackUp() {
    tScrl_.stop();
    tScrl_.setInterval(kFirstRepeatMs);
    pressed_ = false;
}

void XPVScroll::repeatTick() {
    // pressed_ separates a held track from a held arrow. The positions 0 and heightTwips() only
    // select the direction, so paging goes on the same way even after the thumb has passed the
    // pointer.
    if (tScrl_.interval() == kRepeatMs) {
        if (repeatDirection_ == Upward) {
            if (pressed_)
                trackDown(0);
            else
                arrowDown(Upward);
        } else {
            if (pressed_)
                trackDown(heightTwips());
            else
                arrowDown(Downward);
        }
    }
    // The first tick only switches to the fast rate, so the first repeat comes at 550 ms.
    if (tScrl_.isActive()) tScrl_.setInterval(kRepeatMs);
}

void XPVScroll::mousePressEvent(QMouseEvent* event) {
    trackDown(yTwips(event->position()));
}

void XPVScroll::mouseReleaseEvent(QMouseEvent* event) {
    (void)event;
    trackUp();
}

// ---- the thumb --------------------------------------------------------------------------------

void XPVScroll::barDown(double y) {
    pressed_ = true;
    // Distance from the thumb's top to the pointer, which barMove keeps constant during the drag.
    grabOffset_ = toInt16(y);
}

void XPVScroll::barMove(double y, Qt::MouseButtons buttons) {
    // The left button must be the only one held; a second button suspends the drag.
    if (buttons != Qt::LeftButton || !pressed_) return;
    const double h = heightTwips();
    // y is relative to barTop_. Grabbed 100 below a top of 500, with the pointer now at 900 in the
    // control, y is 400 and the new top 800.
    const double n = y - grabOffset_ + barTop_;
    int v = 0;
    if (n < kArrowTwips) {
        barTop_ = kArrowTwips;
        v = 0;
    } else if (n + barHeight_ > h - kArrowTwips) {
        barTop_ = h - barHeight_ - kArrowTwips;
        v = max_;
    } else {
        const double travel = h - 2.0 * kArrowTwips - barHeight_;
        if (max_ == 0 || travel <= 0) return; // nothing to map the position onto
        barTop_ = n;
        // The inverse of thumbTopForValue: with a travel of 2000 and max_ 100, a thumb 990 twips
        // below the arrow gives 49.5, rounded to 50. barTop_ itself follows the pointer without
        // snapping.
        const double r = roundEven((barTop_ - kArrowTwips) / (travel / max_));
        // Limited before the cast, since converting a double beyond int's range is undefined.
        v = r > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(r);
    }
    placeParts();
    setValue(v);
    emit Scroll();
}

void XPVScroll::barUp() {
    pressed_ = false;
    // On release the thumb snaps to the exact place of its value. Change is sent once more, even
    // after a click that moved nothing.
    double top = barTop_;
    if (thumbTopForValue(top)) barTop_ = top;
    placeParts();
    emit Change();
}

void XPVScroll::partPressed(PartKind part, QMouseEvent* event) {
    switch (part) {
    case PartKind::Up:
        arrowDown(Upward);
        break;
    case PartKind::Down:
        arrowDown(Downward);
        break;
    case PartKind::Bar:
        // Measured as in partMoved, so the grab offset and the later moves share one origin.
        barDown(yTwips(bar_->mapTo(this, event->position())) - barTop_);
        break;
    }
}

void XPVScroll::partMoved(PartKind part, QMouseEvent* event) {
    // Arrows ignore movement, so a held arrow goes on repeating when the pointer leaves it.
    if (part != PartKind::Bar) return;
    // Measured against the thumb's own position (not its pixel-rounded window) so that the
    // arithmetic follows the twips the thumb was placed at.
    barMove(yTwips(bar_->mapTo(this, event->position())) - barTop_, event->buttons());
}

void XPVScroll::partReleased(PartKind part, QMouseEvent* event) {
    (void)event;
    if (part == PartKind::Bar)
        barUp();
    else
        arrowUp();
}

void XPVScroll::wheelEvent(QWheelEvent* event) {
    // With no wheel step set, the ignored event passes on to the parent widget.
    if (wheelStep_ == 0) {
        event->ignore();
        return;
    }
    // A usual wheel notch is 120 units; finer wheels send less, so fractions are collected. Three
    // events of 50 make one step and leave 30.
    wheelRemainder_ += event->angleDelta().y();
    while (wheelRemainder_ >= 120) {
        wheelRemainder_ -= 120;
        // Positive turns lower the value. setValue clamps at the ends but still emits Change for
        // each notch.
        setValue(value_ - wheelStep_);
    }
    while (wheelRemainder_ <= -120) {
        wheelRemainder_ += 120;
        setValue(value_ + wheelStep_);
    }
    event->accept();
}

} // namespace uicontrols
