/*
 * Builds on XPButton mostly by calling the base version of a method and then adjusting the
 * outcome. A new button passes through initProperties, a stored one through readProperties, and
 * writeProperties filters what the base would save; all three deal with handPointer_, which
 * applyHandPointer turns into a cursor. Signals of the base are sent on a second time as plain
 * numbers through eventRaised. Settings this class changes on its own account are muted with
 * QSignalBlocker, while setHandPointer announces its change.
 */
#include "QKBtn.h"

#include "host/PropertyBag.h"

#include <QSignalBlocker>

namespace uicontrols {

// The lambdas take no parameters, so whatever arguments the base signals carry are dropped and
// only the identifier goes out.
QKBtn::QKBtn(QWidget* parent) : XPButton(parent) {
    connect(this, &XPButton::Click, this, [this] { emit eventRaised(kClickId); });
    connect(this, &XPButton::MouseDown, this, [this] { emit eventRaised(kMouseDownId); });
    connect(this, &XPButton::MouseMove, this, [this] { emit eventRaised(kMouseMoveId); });
    connect(this, &XPButton::MouseUp, this, [this] { emit eventRaised(kMouseUpId); });
    connect(this, &XPButton::KeyPress, this, [this] { emit eventRaised(kKeyPressId); });
    connect(this, &XPButton::KeyDown, this, [this] { emit eventRaised(kKeyDownId); });
    connect(this, &XPButton::KeyUp, this, [this] { emit eventRaised(kKeyUpId); });
    connect(this, &XPButton::MouseOver, this, [this] { emit eventRaised(kMouseOverId); });
    // Raised again under the spelling MouseOut first, then by number.
    connect(this, &XPButton::MOUSEOUT, this, [this] {
        emit MouseOut();
        emit eventRaised(kMouseOutId);
    });
}

void QKBtn::initProperties(const host::Ambient& ambient) {
    XPButton::initProperties(ambient);
    // The program's own defaults, set quietly: a new instance has nothing to announce.
    const QSignalBlocker quiet(this);
    setOleFont(ambient.font);
    setButtonType(qkxp::Windows32);
    setColorScheme(qkxp::UseWindows);
    const host::OleColor face = host::OleColor(palette().face);
    const host::OleColor text = host::OleColor(palette().text);
    // Set after the colour scheme, because choosing a scheme derives colours and would replace
    // these.
    setBackColor(face);
    setBackOver(face);
    setMaskColor(0xC0C0C0);
    setForeColor(text);
    setForeOver(text);
    handPointer_ = false;
}

void QKBtn::readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) {
    // The entry is removed from a copy, which leaves the caller's bag untouched.
    host::PropertyBag own = bag;
    own.remove(QStringLiteral("ImageIndex")); // read as if it were not there
    XPButton::readProperties(own, ambient);
    applyHandPointer(bag.readBool(QStringLiteral("HAND"), false));
}

void QKBtn::writeProperties(host::PropertyBag& bag) const {
    // The base writes into a scratch bag first, so that ImageIndex can be left out and its value
    // for HAND replaced by handPointer_. Key names are compared without regard to case.
    host::PropertyBag base;
    XPButton::writeProperties(base);
    for (const QString& key : base.keys()) {
        if (key.compare(QLatin1String("ImageIndex"), Qt::CaseInsensitive) == 0) continue;
        if (key.compare(QLatin1String("HAND"), Qt::CaseInsensitive) == 0)
            bag.write(key, handPointer_);
        else
            bag.write(key, base.read(key));
    }
}

void QKBtn::setAmbient(const host::Ambient& ambient) {
    XPButton::setAmbient(ambient);
    const QSignalBlocker quiet(this);
    setColorScheme(colorScheme()); // derives the colours and repaints, "Custom" included
}

void QKBtn::applyHandPointer(bool hand) {
    handPointer_ = hand;
    // On the window's own pointer: no notices for MousePointer and MouseIcon.
    const QSignalBlocker quiet(this);
    if (hand) {
        setMouseIcon(QImage());
        setMousePointer(99);
        // Comes after setMousePointer so that the hand is the cursor that stays.
        setCursor(Qt::PointingHandCursor);
    } else {
        setMouseIcon(QImage());
        setMousePointer(1);
    }
}

void QKBtn::setHandPointer(bool hand) {
    applyHandPointer(hand);
    // The blocker in applyHandPointer has ended by now, so this notice gets out. It is sent even
    // when the value did not change.
    emit propertyChanged(QStringLiteral("HAND"));
}

// Works out the top left corner of the picture from the text rectangle. In a button 34 high with
// text starting at 40, a 16 pixel picture at cbLeft goes to (20, 9) and ends 4 pixels before the
// text.
void QKBtn::placePicture() {
    if (pictureNormal().isNull() && pictureOver().isNull()) return;
    const int W = width(), H = height();
    // With only a hover picture set, the size counts as 0 and the corner is worked out for an
    // empty picture.
    const int w = pictureNormal().isNull() ? 0 : pictureNormal().width();
    const int h = pictureNormal().isNull() ? 0 : pictureNormal().height();
    const host::WinRect t = textRect();
    // The present corner is kept when the position is none of the known ones.
    QPoint at = pictureCorner();
    if (!caption().trimmed().isEmpty() && picturePosition() != qkxp::cbBackground) {
        switch (picturePosition()) {
        case qkxp::cbLeft:
            at = {t.left - w - 4, (H - h) / 2};
            break;
        case qkxp::cbRight:
            at = {t.right + 4, (H - h) / 2};
            break;
        case qkxp::cbTop:
            at = {(W - w) / 2, t.top - h - 2};
            break;
        case qkxp::cbBottom:
            at = {(W - w) / 2, t.bottom + 2};
            break;
        default:
            break;
        }
    } else {
        // With no caption to stand beside, or as a background, the picture is centred: 16 pixels
        // in a 120 by 36 button gives (52, 10).
        at = {(W - w) / 2, (H - h) / 2};
    }
    setPictureCorner(at.x(), at.y());
}

void registerQKBtn(host::ControlRegistry& registry) {
    registry.registerClass(QString::fromLatin1(QKBtn::kClassName),
                           [](QWidget* parent) -> QWidget* { return new QKBtn(parent); });
}

} // namespace uicontrols
