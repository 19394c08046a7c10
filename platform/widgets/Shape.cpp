/*
 * Reads a figure's kind, colours and border from a property bag into public fields and paints from
 * them. Code that sets a field directly must call update() itself, as only readProperties asks for
 * a repaint. The defaults passed when writing have to agree with the fields' starting values.
 */
#include "Shape.h"

#include <QPainter>

namespace widgets {

Shape::Shape(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents); // a shape takes no mouse, as the old one had no window
}

void Shape::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    kind = bag.readInt(QStringLiteral("Shape"), Rectangle);
    borderColor = bag.readColor(QStringLiteral("BorderColor"), borderColor);
    fillColor = bag.readColor(QStringLiteral("FillColor"), fillColor);
    filled = bag.readInt(QStringLiteral("FillStyle"), 1) == 0;
    opaqueBack = bag.readInt(QStringLiteral("BackStyle"), 0) == 1;
    backColor = bag.readColor(QStringLiteral("BackColor"), backColor);
    // Zero or less becomes 1, so a stored width can't turn the inset in paintEvent negative.
    borderWidth = std::max(1, bag.readInt(QStringLiteral("BorderWidth"), 1));
    update();
}

void Shape::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Shape"), kind, int(Rectangle));
    bag.write(QStringLiteral("BorderColor"), qlonglong(borderColor), qlonglong(0x80000008u));
    bag.write(QStringLiteral("FillColor"), qlonglong(fillColor), qlonglong(0));
    bag.write(QStringLiteral("FillStyle"), filled ? 0 : 1, 1);
    bag.write(QStringLiteral("BackStyle"), opaqueBack ? 1 : 0, 0);
    bag.write(QStringLiteral("BackColor"), qlonglong(backColor), qlonglong(0x80000005u));
    bag.write(QStringLiteral("BorderWidth"), borderWidth, 1);
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, kind >= Oval);
    // The pen is centred on the outline, so half its width is left free at each side: 100 by 40
    // with a border of 3 gives 97 by 37.
    QRectF r =
        QRectF(rect()).adjusted(borderWidth / 2.0, borderWidth / 2.0, -borderWidth / 2.0, -borderWidth / 2.0);
    // Equal-sided kinds take the shorter side and stay centred: 97 by 37 becomes 37 by 37.
    if (kind == Square || kind == Circle || kind == RoundedSquare) {
        const qreal s = std::min(r.width(), r.height());
        r = QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    }
    p.setPen(QPen(host::toQColor(borderColor), borderWidth));
    // A solid fill wins over an opaque back; with neither, what lies behind shows through.
    p.setBrush(filled       ? QBrush(host::toQColor(fillColor))
               : opaqueBack ? QBrush(host::toQColor(backColor))
                            : QBrush(Qt::NoBrush));
    switch (kind) {
    case Oval:
    case Circle:
        p.drawEllipse(r);
        break;
    case RoundedRectangle:
    case RoundedSquare:
        p.drawRoundedRect(r, r.width() / 8, r.height() / 8);
        break;
    default:
        p.drawRect(r);
        break;
    }
}

} // namespace widgets
