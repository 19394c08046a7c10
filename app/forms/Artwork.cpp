/*
 * Paints pictures by name at run time with QPainter. artwork() looks the name up in a table of
 * closures, makes a transparent image of the wanted size and runs the closure over its whole
 * rectangle. Backgrounds are stacked from shared layers (gradient, hatching, scales, edge fade),
 * while a button is a card with one pictogram function drawn over it. Pen, brush and font belong
 * to the painter and stay set from one helper to the next unless a helper saves and restores them,
 * so the order of calls matters. handCursor() stands apart from the table and draws on its own
 * fixed image.
 */
#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <functional>
#include <map>

namespace app {

namespace {

using Painter = std::function<void(QPainter&, const QRectF&)>;

// The colours passed in by the closures are opaque, so this fill hides what was painted before and
// has to be the first layer.
void verticalGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// Faint diagonal hatching that keeps large plain areas from looking flat.
void hatch(QPainter& p, const QRectF& r, const QColor& c, int step) {
    p.save();
    // The lines of the loop overhang the rectangle on both sides; the clip cuts them off, and
    // restore() lifts it again for later layers.
    p.setClipRect(r);
    p.setPen(QPen(c, 1));
    // Each line climbs as far as it runs, so it stands at 45 degrees. Starting one height left of
    // the edge covers the upper left corner too: at 300 x 100 with step 6, x runs from -100 to 296
    // and the first line ends exactly in that corner. The step must be above zero, or x never
    // reaches the width.
    for (int x = -int(r.height()); x < r.width(); x += step)
        p.drawLine(QPointF(r.left() + x, r.bottom()), QPointF(r.left() + x + r.height(), r.top()));
    p.restore();
}

// Lets a band melt into what lies under it along its right and bottom edges.
void fadeRightAndBottom(QPainter& p, const QRectF& r) {
    p.save();
    // DestinationIn keeps what is already painted and multiplies it by the alpha of the new fill;
    // the black of the gradients never shows. The fade therefore acts on all earlier layers and
    // has to come last in a closure.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient h(r.topLeft(), r.topRight());
    h.setColorAt(0, QColor(0, 0, 0, 255));
    h.setColorAt(0.8, QColor(0, 0, 0, 255));
    h.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(r, h);
    // The second pass multiplies the first, so the corner fades fastest: at 90% of the width and
    // 85% of the height each pass leaves half, together a quarter.
    QLinearGradient v(r.topLeft(), r.bottomLeft());
    v.setColorAt(0, QColor(0, 0, 0, 255));
    v.setColorAt(0.7, QColor(0, 0, 0, 255));
    v.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(r, v);
    p.restore();
}

// Scales of justice, drawn in a unit box of 100 x 100.
void scales(QPainter& p, const QRectF& box, const QColor& c, qreal width) {
    p.save();
    p.translate(box.topLeft());
    // The pen is scaled along with the shape, so the width counts in units of the 100 box: width 3
    // in a box of 200 pixels gives strokes of 6. A box that is not square would distort the
    // drawing.
    p.scale(box.width() / 100.0, box.height() / 100.0);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(50, 12), QPointF(50, 88));
    p.drawLine(QPointF(30, 88), QPointF(70, 88));
    p.drawLine(QPointF(16, 24), QPointF(84, 24));
    p.drawEllipse(QPointF(50, 12), 3, 3);
    // The centres are chosen so that the outer strings start at the ends of the beam: 22 - 6 = 16
    // and 78 + 6 = 84.
    for (qreal cx : {22.0, 78.0}) {
        p.drawLine(QPointF(cx - 6, 24), QPointF(cx - 14, 52));
        p.drawLine(QPointF(cx + 6, 24), QPointF(cx + 14, 52));
        QPainterPath pan;
        pan.moveTo(cx - 16, 52);
        pan.quadTo(cx, 68, cx + 16, 52);
        pan.closeSubpath();
        p.drawPath(pan);
    }
    p.restore();
}

// ---- the picture buttons: a card with the module's colour and a pictogram in its lower part.

void card(QPainter& p, const QRectF& r, const QColor& base) {
    // The inset of 3 leaves room for the shadow, which is moved by (2, 3) and so ends exactly at
    // the bottom edge of r.
    const QRectF c = r.adjusted(3, 3, -3, -3);
    QPainterPath path;
    path.addRoundedRect(c, 12, 12);
    p.fillPath(path.translated(2, 3), QColor(0, 0, 0, 40));
    QLinearGradient g(c.topLeft(), c.bottomLeft());
    g.setColorAt(0, QColor(255, 255, 255));
    // The tint is reached early and deepens downwards, so the mostly white pictograms stand on the
    // darker part of the card.
    g.setColorAt(0.28, base.lighter(175));
    g.setColorAt(1, base);
    p.fillPath(path, g);
    p.setPen(QPen(base.darker(140), 1.2));
    p.drawPath(path);
}

// A square of 62% of the shorter side, centred across and ending 10% of the height above the
// bottom. For 120 x 100 that is 62 x 62 at (29, 28).
QRectF iconBox(const QRectF& r) {
    const qreal s = qMin(r.width(), r.height()) * 0.62;
    return QRectF(r.center().x() - s / 2, r.bottom() - s - r.height() * 0.1, s, s);
}

// Also clears the brush, so a pictogram that wants filled shapes must set its brush after this
// call.
void pen(QPainter& p, qreal w) {
    p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// The point is the centre of the head, and s scales the whole figure, which reaches from 0.16 s
// above it to 0.62 s below. Pen and brush are the caller's.
void person(QPainter& p, QPointF head, qreal s) {
    p.drawEllipse(head, s * 0.16, s * 0.16);
    QPainterPath body;
    body.moveTo(head.x() - s * 0.3, head.y() + s * 0.62);
    body.quadTo(head.x() - s * 0.3, head.y() + s * 0.22, head.x(), head.y() + s * 0.22);
    body.quadTo(head.x() + s * 0.3, head.y() + s * 0.22, head.x() + s * 0.3, head.y() + s * 0.62);
    body.closeSubpath();
    p.drawPath(body);
}

void iconClientes(QPainter& p, const QRectF& b) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    // The rear figure goes first and is translucent, so the card tints it and the solid white one
    // in front overlaps it.
    person(p, b.topLeft() + QPointF(b.width() * 0.68, b.height() * 0.25), b.width() * 0.8);
    p.setBrush(Qt::white);
    person(p, b.topLeft() + QPointF(b.width() * 0.38, b.height() * 0.35), b.width() * 0.95);
}

void iconCuenta(QPainter& p, const QRectF& b) {
    p.setPen(QPen(QColor(120, 80, 0), 1.5));
    for (int i = 0; i < 4; ++i) {
        // The stack grows upwards: each coin is 20% of the box high but sits only 14% above the
        // last, so it covers the upper part of the one below.
        const QRectF coin(b.left() + b.width() * 0.12, b.top() + b.height() * (0.62 - i * 0.14),
                          b.width() * 0.5, b.height() * 0.2);
        p.setBrush(QColor(255, 214, 90));
        p.drawEllipse(coin);
    }
    pen(p, 3);
    // The stroke runs at 80% of the width, the middle of the text rectangle below (55% to 105%),
    // and so passes through the sign.
    p.drawLine(QPointF(b.left() + b.width() * 0.8, b.top() + b.height() * 0.2),
               QPointF(b.left() + b.width() * 0.8, b.bottom() - b.height() * 0.05));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(b.height() * 0.45));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(b.left() + b.width() * 0.55, b.top(), b.width() * 0.5, b.height()), Qt::AlignCenter,
               QStringLiteral("$"));
}

void iconCompras(QPainter& p, const QRectF& b) {
    pen(p, 4);
    QPainterPath cart;
    cart.moveTo(b.left(), b.top() + b.height() * 0.2);
    cart.lineTo(b.left() + b.width() * 0.16, b.top() + b.height() * 0.2);
    cart.lineTo(b.left() + b.width() * 0.3, b.top() + b.height() * 0.68);
    cart.lineTo(b.left() + b.width() * 0.88, b.top() + b.height() * 0.68);
    cart.lineTo(b.right(), b.top() + b.height() * 0.32);
    cart.lineTo(b.left() + b.width() * 0.22, b.top() + b.height() * 0.32);
    p.drawPath(cart);
    // The cart is an open path and must be drawn while the brush is still empty, or it would be
    // filled; only the wheels are solid.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(b.left() + b.width() * 0.36, b.bottom() - b.height() * 0.12), 4, 4);
    p.drawEllipse(QPointF(b.left() + b.width() * 0.8, b.bottom() - b.height() * 0.12), 4, 4);
}

void envelope(QPainter& p, const QRectF& e) {
    p.drawRoundedRect(e, 3, 3);
    p.drawLine(e.topLeft(), e.center());
    p.drawLine(e.topRight(), e.center());
}

void iconMails(QPainter& p, const QRectF& b) {
    pen(p, 3.5);
    envelope(p, QRectF(b.left(), b.top() + b.height() * 0.22, b.width(), b.height() * 0.62));
}

void iconOficios(QPainter& p, const QRectF& b) {
    // Counts down so that the rear pages come first and page 0, the white one with the writing,
    // ends on top.
    for (int i = 2; i >= 0; --i) {
        const QRectF page(b.left() + b.width() * (0.12 + i * 0.1), b.top() + b.height() * (0.02 + i * 0.08),
                          b.width() * 0.58, b.height() * 0.78);
        p.setPen(QPen(QColor(70, 70, 90), 1.2));
        p.setBrush(i == 0 ? QColor(255, 255, 255) : QColor(230, 235, 245));
        p.drawRect(page);
        if (i == 0) {
            p.setPen(QPen(QColor(110, 120, 150), 1.5));
            for (int l = 0; l < 5; ++l) {
                const qreal y = page.top() + page.height() * (0.2 + l * 0.14);
                p.drawLine(QPointF(page.left() + 6, y), QPointF(page.right() - 6, y));
            }
        }
    }
}

void iconLiquidacion(QPainter& p, const QRectF& b) {
    const QRectF body(b.left() + b.width() * 0.18, b.top(), b.width() * 0.64, b.height());
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(60, 64, 72));
    p.drawRoundedRect(body, 6, 6);
    p.setBrush(QColor(190, 230, 190));
    p.drawRect(QRectF(body.left() + 6, body.top() + 6, body.width() - 12, body.height() * 0.2));
    p.setBrush(QColor(235, 235, 235));
    // Four keys share what the two margins of 6 and three gaps of 4 leave: a body 64 wide gives
    // (64 - 12 - 12) / 4 = 10 per key. The body must be wider than 24 for the keys to have any
    // width.
    const qreal kw = (body.width() - 12 - 3 * 4) / 4.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p.drawRect(QRectF(body.left() + 6 + c * (kw + 4),
                              body.top() + body.height() * 0.34 + r * (kw * 0.8 + 4), kw, kw * 0.8));
}

void iconPanel(QPainter& p, const QRectF& b) {
    const QPointF c = b.center();
    const qreal R = b.width() * 0.42;
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen points, 22.5 degrees apart, alternate between the full radius and 78% of it, which
    // makes eight pointed teeth.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a = i * M_PI / teeth;
        const qreal r = (i % 2 == 0) ? R : R * 0.78;
        const QPointF pt(c.x() + r * qCos(a), c.y() + r * qSin(a));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, R * 0.32, R * 0.32);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    // The hole is cut out of the path instead of being painted over, so the card's gradient shows
    // through it.
    p.drawPath(gear.subtracted(hole));
}

void iconContacto(QPainter& p, const QRectF& b) {
    pen(p, 3);
    p.drawEllipse(b.adjusted(4, 4, -4, -4));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(b.height() * 0.62));
    f.setBold(true);
    p.setFont(f);
    p.drawText(b, Qt::AlignCenter, QStringLiteral("@"));
}

void iconEditor(QPainter& p, const QRectF& b) {
    const QRectF page(b.left() + b.width() * 0.06, b.top(), b.width() * 0.62, b.height() * 0.9);
    p.setPen(QPen(QColor(70, 70, 90), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(page);
    p.setPen(QPen(QColor(110, 120, 150), 1.5));
    for (int l = 0; l < 6; ++l) {
        const qreal y = page.top() + page.height() * (0.15 + l * 0.13);
        p.drawLine(QPointF(page.left() + 6, y), QPointF(page.right() - 8, y));
    }
    p.save();
    // From here the pencil is drawn upright around its own origin. The turn of 35 degrees is
    // clockwise, so the tip swings down and left onto the page; moving before turning keeps the
    // origin where it was placed.
    p.translate(b.left() + b.width() * 0.78, b.top() + b.height() * 0.5);
    p.rotate(35);
    p.setPen(QPen(QColor(60, 30, 10), 1));
    p.setBrush(QColor(250, 190, 40));
    p.drawRect(QRectF(-4, -b.height() * 0.45, 8, b.height() * 0.7));
    QPainterPath tip;
    tip.moveTo(-4, b.height() * 0.25);
    tip.lineTo(4, b.height() * 0.25);
    tip.lineTo(0, b.height() * 0.36);
    tip.closeSubpath();
    p.setBrush(QColor(230, 200, 160));
    p.drawPath(tip);
    p.restore();
}

// Colour and function pointer are captured by value, so the closure stays valid in the table after
// this call returns.
Painter button(QColor base, void (*icon)(QPainter&, const QRectF&)) {
    return [base, icon](QPainter& p, const QRectF& r) {
        card(p, r, base);
        icon(p, iconBox(r));
    };
}

const std::map<QString, Painter>& painters() {
    // Built on the first call and kept until the program ends, so references and iterators into it
    // stay valid.
    static const std::map<QString, Painter> table = {
        {QStringLiteral("login-back"),
         [](QPainter& p, const QRectF& r) {
             verticalGradient(p, r, QColor(28, 58, 112), QColor(66, 108, 176));
             hatch(p, r, QColor(255, 255, 255, 14), 6);
             // Measured by height alone, so the box stays square at any width: at 600 x 400 it is
             // 200 wide, 48 from the right edge and 56 from the bottom.
             scales(p,
                    QRectF(r.right() - r.height() * 0.62, r.bottom() - r.height() * 0.64, r.height() * 0.5,
                           r.height() * 0.5),
                    QColor(255, 255, 255, 40), 3);
         }},
        {QStringLiteral("main-band"),
         [](QPainter& p, const QRectF& r) {
             verticalGradient(p, r, QColor(250, 251, 253), QColor(226, 234, 246));
             fadeRightAndBottom(p, r);
         }},
        {QStringLiteral("main-backdrop"),
         [](QPainter& p, const QRectF& r) {
             verticalGradient(p, r, QColor(238, 243, 250), QColor(198, 214, 238));
             hatch(p, r, QColor(255, 255, 255, 60), 9);
             const qreal s = r.height() * 0.5;
             scales(p, QRectF(r.right() - s - r.width() * 0.03, r.top() + r.height() * 0.08, s, s),
                    QColor(60, 90, 150, 34), 2.2);
         }},
        {QStringLiteral("alert-back"),
         [](QPainter& p, const QRectF& r) {
             verticalGradient(p, r, QColor(34, 66, 124), QColor(18, 40, 82));
             hatch(p, r, QColor(255, 255, 255, 12), 5);
         }},
        {QStringLiteral("panel-back"),
         [](QPainter& p, const QRectF& r) {
             verticalGradient(p, r, QColor(255, 255, 255), QColor(232, 238, 247));
         }},
        {QStringLiteral("panel-band"),
         [](QPainter& p, const QRectF& r) {
             verticalGradient(p, r, QColor(214, 226, 244), QColor(244, 247, 252));
             hatch(p, r, QColor(255, 255, 255, 70), 8);
             fadeRightAndBottom(p, r);
         }},
        {QStringLiteral("panel-corner"),
         [](QPainter& p, const QRectF& r) {
             // Strongest in the corner, yet translucent even there (alpha 160), so whatever the
             // picture is laid on shows through.
             QRadialGradient g(r.bottomRight(), qMax(r.width(), r.height()));
             g.setColorAt(0, QColor(184, 202, 232, 160));
             g.setColorAt(1, QColor(255, 255, 255, 0));
             p.fillRect(r, g);
             const qreal s = r.height() * 0.32;
             scales(p, QRectF(r.right() - s - 20, r.bottom() - s - 20, s, s), QColor(60, 90, 150, 40), 2);
         }},
        {QStringLiteral("btn-clientes"), button(QColor(52, 112, 196), iconClientes)},
        {QStringLiteral("btn-cuentacorr"), button(QColor(40, 140, 90), iconCuenta)},
        {QStringLiteral("btn-compras"), button(QColor(214, 120, 40), iconCompras)},
        {QStringLiteral("btn-mails"), button(QColor(196, 64, 64), iconMails)},
        {QStringLiteral("btn-oficios"), button(QColor(96, 84, 170), iconOficios)},
        {QStringLiteral("btn-liquidacion"), button(QColor(90, 110, 130), iconLiquidacion)},
        {QStringLiteral("btn-panel"), button(QColor(120, 120, 128), iconPanel)},
        {QStringLiteral("btn-contacto"), button(QColor(30, 150, 170), iconContacto)},
        {QStringLiteral("btn-editor"), button(QColor(150, 100, 60), iconEditor)},
        {QStringLiteral("close-mark"),
         [](QPainter& p, const QRectF& r) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setPen(QPen(QColor(160, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
             const QRectF x =
                 r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
             p.drawLine(x.topLeft(), x.bottomRight());
             p.drawLine(x.topRight(), x.bottomLeft());
         }},
    };
    return table;
}

} // namespace

QImage artwork(const QString& name, const QSize& size) {
    const auto it = painters().find(name);
    // An empty size is turned away here because an image without pixels cannot be painted on.
    if (it == painters().end() || size.isEmpty()) return {};
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; the rounded cards, translucent layers and edge fades
    // all need a clear ground.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    it->second(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return img;
}

QCursor handCursor() {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    // Pointing finger up, three folded fingers and the thumb, in a 32 x 32 box.
    hand.moveTo(10, 15);
    hand.lineTo(10, 3.5);
    hand.quadTo(12, 1, 14, 3.5);
    hand.lineTo(14, 12);
    hand.quadTo(16, 10, 18, 12.5);
    hand.quadTo(20, 11, 22, 13.5);
    hand.quadTo(24.5, 12.5, 26, 15);
    hand.lineTo(26, 22);
    hand.quadTo(25, 28, 21, 30);
    hand.lineTo(13, 30);
    hand.quadTo(10, 27, 6, 21);
    hand.quadTo(4.5, 18, 7, 17.5);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    p.setPen(QPen(Qt::black, 0.9));
    p.drawLine(QPointF(18, 12.5), QPointF(18, 18));
    p.drawLine(QPointF(22, 13.5), QPointF(22, 18.5));
    // The painter has to let go of the image before it is turned into a pixmap.
    p.end();
    // The curve of the finger tip peaks at (12, 2.25), hence the hot spot (12, 2). Pixmap and
    // cursor need a running GUI application.
    return QCursor(QPixmap::fromImage(img), 12, 2);
}

} // namespace app
