/*
 * Paints small pictures with QPainter and returns them as images or, for a document, as a QIcon.
 * The picture helpers each draw on a fresh transparent canvas from back to front; folder and
 * person instead draw with the painter their caller passes in. The two list builders go through
 * the picture numbers in order, and as numbers start at 1 and lists at 0, picture n sits at index
 * n - 1. Nothing is kept between calls except the document icon, which is scaled from the ribbon's
 * sheet.
 */
#include "EditorArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace editor {

namespace {

QImage canvas(int size) {
    // A new QImage holds undefined pixels, so the fill is what makes the area around a shape
    // transparent; without it leftover memory would show.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void folder(QPainter& p, const QColor& colour) {
    // The tab is the raised left part of the outline, at y 12 against y 16 for the rest. The back
    // goes first because the front panel, from y 20 down, is painted over it.
    QPainterPath back;
    back.moveTo(4, 12);
    back.lineTo(18, 12);
    back.lineTo(22, 16);
    back.lineTo(44, 16);
    back.lineTo(44, 40);
    back.lineTo(4, 40);
    back.closeSubpath();
    p.setPen(QPen(colour.darker(160), 1.2));
    p.setBrush(colour.darker(115));
    p.drawPath(back);
    // Gradient points are painter coordinates, not relative to the panel, so they must move along
    // with it.
    QLinearGradient g(0, 20, 0, 42);
    g.setColorAt(0, colour.lighter(130));
    g.setColorAt(1, colour);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(4, 20, 40, 21), 2, 2);
}

void person(QPainter& p, QPointF at, const QColor& colour) {
    p.setPen(QPen(colour.darker(170), 1));
    p.setBrush(colour);
    p.drawEllipse(at + QPointF(-3.5, -13), 7, 7);
    // The body stands on the given point, the middle of its base line, and is 14 wide and 6 high:
    // (24, 38) gives x 17 to 31 and y 32 to 38.
    QPainterPath body;
    body.moveTo(at + QPointF(-7, 0));
    body.quadTo(at + QPointF(-7, -6), at + QPointF(0, -6));
    body.quadTo(at + QPointF(7, -6), at + QPointF(7, 0));
    body.closeSubpath();
    p.drawPath(body);
}

QImage folderWithPeople(const QColor& colour, int people) {
    QImage img = canvas(48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    folder(p, colour);
    const QColor skin(240, 196, 150);
    if (people == 1) person(p, QPointF(24, 38), skin);
    if (people == 2) {
        // The bodies span x 11 to 25 and 23 to 37, so the second covers the first where they meet;
        // its darker tone keeps them apart.
        person(p, QPointF(18, 38), skin);
        person(p, QPointF(30, 38), QColor(200, 150, 110));
    }
    return img;
}

QImage drawer() {
    QImage img = canvas(48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 30, 90), 1.2));
    p.setBrush(QColor(140, 80, 170));
    // Painted from back to front: the folder rises from y 6, above the box's top at 14, and ends
    // at y 20, exactly where the front panel begins.
    p.drawRoundedRect(QRectF(6, 14, 36, 28), 3, 3);
    p.setBrush(QColor(250, 220, 120));
    p.drawRect(QRectF(12, 6, 24, 14)); // the folder standing in the drawer
    p.setBrush(QColor(170, 110, 200));
    p.drawRoundedRect(QRectF(9, 20, 30, 19), 2, 2);
    p.setBrush(QColor(230, 230, 230));
    p.drawRoundedRect(QRectF(19, 26, 10, 4), 1, 1);
    return img;
}

QImage envelope() {
    QImage img = canvas(48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 100, 60), 1.2));
    p.setBrush(QColor(250, 240, 210));
    p.drawRect(QRectF(6, 14, 36, 24));
    p.drawLine(QPointF(6, 14), QPointF(24, 28));
    p.drawLine(QPointF(42, 14), QPointF(24, 28));
    p.setPen(QPen(QColor(40, 150, 60), 3));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock, hence the factor
    // 16. This arc runs from 30 to 230 degrees and the next from 210 to 410, the same curve turned
    // by half a circle.
    p.drawArc(QRectF(28, 26, 16, 16), 30 * 16, 200 * 16);
    p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 200 * 16);
    return img;
}

QImage sheet() {
    QImage img = canvas(48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    page.moveTo(10, 4);
    page.lineTo(32, 4);
    page.lineTo(40, 12);
    page.lineTo(40, 44);
    page.lineTo(10, 44);
    page.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 90), 1.2));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setPen(QPen(QColor(110, 140, 190), 1.5));
    for (int y = 16; y <= 38; y += 5)
        p.drawLine(QPointF(14, y), QPointF(36, y));
    return img;
}

QImage cabinet() {
    QImage img = canvas(48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(170, 170, 175));
    p.drawRoundedRect(QRectF(8, 4, 32, 40), 2, 2);
    const QColor drawers[] = {QColor(220, 70, 60), QColor(70, 160, 80), QColor(60, 110, 200)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(drawers[i]);
        p.drawRect(QRectF(11, 8 + i * 12, 26, 10));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(20, 11 + i * 12, 8, 3));
    }
    return img;
}

QImage plain(int index) {
    QImage img = canvas(48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 110, 140), 1.2));
    // The step of 37 spreads the hues and the remainder keeps them within 0 to 359: index 1 gives
    // 37, index 10 gives 370 - 360 = 10. As 37 and 360 share no factor, no two ribbon numbers get
    // the same hue.
    p.setBrush(QColor::fromHsv((index * 37) % 360, 70, 230));
    p.drawRoundedRect(QRectF(8, 8, 32, 32), 6, 6);
    return img;
}

// Toolbar pictures, 16 x 16.
QImage tool(int index) {
    QImage img = canvas(16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide centred on a half coordinate covers exactly one row or column of pixels, which
    // is why so many outlines here sit at .5; on whole coordinates antialiasing would spread the
    // line over two.
    const QPen line(QColor(50, 60, 80), 1);
    p.setPen(line);
    auto page = [&](const QColor& fill = Qt::white) {
        p.setBrush(fill);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
    };
    switch (index) {
    case 1:
        page();
        break;
    case 2:
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(1.5, 4.5, 12, 9));
        p.setBrush(QColor(250, 225, 130));
        p.drawPolygon(
            QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
        break;
    case 3:
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        break;
    case 4:
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case 5:
        page();
        p.setBrush(QColor(180, 220, 250));
        p.drawEllipse(QRectF(6.5, 6.5, 6, 6));
        p.drawLine(QPointF(12, 12), QPointF(15, 15));
        break;
    case 6:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2.5, 10.5, 4, 4));
        p.drawEllipse(QRectF(9.5, 10.5, 4, 4));
        p.drawLine(QPointF(5, 11), QPointF(11, 2));
        p.drawLine(QPointF(11, 11), QPointF(5, 2));
        break;
    case 7:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
        break;
    case 8:
        p.setBrush(QColor(190, 140, 80));
        p.drawRect(QRectF(2.5, 2.5, 11, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 5.5, 7, 8));
        break;
    case 9:
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        break;
    case 10:
    case 11: {
        p.setPen(QPen(QColor(30, 140, 50), 2));
        p.setBrush(Qt::NoBrush);
        const bool back = index == 10;
        // Both cases trace the upper half of the same ellipse, only in opposite directions. What
        // tells them apart on screen is the tip, at x 3 for 10 and x 13 for 11, with the strokes
        // of its head mirrored.
        p.drawArc(QRectF(3, 4, 10, 9), back ? 0 : 180 * 16, 180 * 16 * (back ? 1 : -1));
        const QPointF tip = back ? QPointF(3, 9) : QPointF(13, 9);
        p.drawLine(tip, tip + QPointF(back ? -2 : 2, -3));
        p.drawLine(tip, tip + QPointF(back ? 3 : -3, -2));
        break;
    }
    case 12:
        p.setBrush(QColor(60, 60, 60));
        p.drawEllipse(QRectF(1.5, 6.5, 6, 6));
        p.drawEllipse(QRectF(8.5, 6.5, 6, 6));
        p.drawRect(QRectF(5.5, 4.5, 5, 4));
        break;
    case 13:
        page();
        p.fillRect(QRectF(4, 2, 8, 2), QColor(80, 120, 200));
        p.fillRect(QRectF(4, 12, 8, 2), QColor(80, 120, 200));
        break;
    case 14:
    case 15:
        page();
        p.setPen(QPen(QColor(40, 100, 200), 1.5));
        if (index == 14) {
            p.drawLine(QPointF(11, 8), QPointF(5, 8));
            p.drawLine(QPointF(5, 8), QPointF(7, 6));
        } else {
            p.drawLine(QPointF(5, 8), QPointF(11, 8));
            p.drawLine(QPointF(11, 8), QPointF(9, 6));
        }
        break;
    case 16:
        page();
        p.setBrush(QColor(220, 40, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(6, 6, 5, 5));
        break;
    default:
        break;
    }
    return img;
}

} // namespace

QList<QImage> ribbonPictures() {
    QList<QImage> list;
    // Each number must append exactly one picture, whichever case it takes, or the later ones
    // would slip to the wrong index. Numbers without a drawing of their own get the coloured tile
    // from plain.
    for (int i = 1; i <= 35; ++i) {
        switch (i) {
        case 2:
            list << drawer();
            break;
        case 3:
            list << folderWithPeople(QColor(160, 160, 165), 1);
            break;
        case 4:
            list << folderWithPeople(QColor(250, 225, 150), 1);
            break;
        case 5:
            list << folderWithPeople(QColor(240, 200, 90), 2);
            break;
        case 6:
            list << folderWithPeople(QColor(90, 140, 220), 1);
            break;
        case 8:
            list << folderWithPeople(QColor(80, 80, 90), 1);
            break;
        case 18:
            list << envelope();
            break;
        case 26:
            list << sheet();
            break;
        case 28:
            list << folderWithPeople(QColor(150, 100, 60), 1);
            break;
        case 31:
            list << cabinet();
            break;
        default:
            list << plain(i);
            break;
        }
    }
    return list;
}

QList<QImage> toolbarPictures() {
    QList<QImage> list;
    for (int i = 1; i <= 16; ++i)
        list << tool(i);
    return list;
}

QImage toolbarBackground() {
    QImage img(170, 28, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 28);
    g.setColorAt(0, QColor(200, 217, 237));
    g.setColorAt(1, QColor(207, 222, 239));
    p.fillRect(img.rect(), g);
    return img;
}

QIcon documentIcon() {
    // Built on the first call and kept; later calls hand out copies that share its data. A
    // QGuiApplication must exist by then, as QPixmap needs one.
    static const QIcon icon = [] {
        const QImage page = sheet();
        QIcon made;
        for (const int side : {16, 32})
            made.addPixmap(
                QPixmap::fromImage(page.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        return made;
    }();
    return icon;
}

} // namespace editor
