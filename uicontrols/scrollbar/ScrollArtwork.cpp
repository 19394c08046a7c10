#include "ScrollArtwork.h"

#include <QColor>
#include <QPainter>

namespace uicontrols::scrollart {

namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kRimShade(0xA6, 0xBC, 0xE6); // soft line just inside the white rim
const QColor kFaceTop(0xD8, 0xE4, 0xFB);
const QColor kFaceBottom(0xB8, 0xCB, 0xF2); // around #C6D7F7 in the middle
const QColor kChevron(0x52, 0x65, 0x8C);
const QColor kBodyLeft(0xB5, 0xC7, 0xEF);
const QColor kBodyRight(0xCE, 0xDB, 0xFF);
const QColor kRightEdge(0x9C, 0xB6, 0xCE);

QColor mix(const QColor& a, const QColor& b, int num, int den) {
    auto m = [&](int x, int y) { return x + (y - x) * num / den; };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()));
}

QImage arrow(bool up) {
    QImage img(17, 17, QImage::Format_RGB32);
    img.fill(kWhite);
    // Face with a light vertical shading inside a white rim and a soft inner line.
    for (int y = 2; y <= 14; ++y) {
        const QColor row = mix(kFaceTop, kFaceBottom, y - 2, 12);
        for (int x = 2; x <= 14; ++x)
            img.setPixel(x, y, row.rgb());
    }
    for (int i = 2; i <= 14; ++i) {
        img.setPixel(i, 1, kRimShade.rgb());
        img.setPixel(i, 15, kRimShade.rgb());
        img.setPixel(1, i, kRimShade.rgb());
        img.setPixel(15, i, kRimShade.rgb());
    }
    // A chevron two pixels thick, 7 wide, centred on the button.
    for (int k = 0; k <= 3; ++k) {
        for (int t = 0; t <= 1; ++t) {
            const int dy = k + t;
            const int y = up ? 6 + dy : 10 - dy;
            img.setPixel(8 - k, y, kChevron.rgb());
            img.setPixel(8 + k, y, kChevron.rgb());
        }
    }
    return img;
}

QImage strip() {
    QImage img(15, 937, QImage::Format_RGB32);
    QRgb profile[15];
    profile[0] = kWhite.rgb();
    for (int x = 1; x <= 12; ++x)
        profile[x] = mix(kBodyLeft, kBodyRight, x - 1, 11).rgb();
    profile[13] = kWhite.rgb();
    profile[14] = kRightEdge.rgb();
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::copy(profile, profile + 15, line);
    }
    return img;
}

// The end of the thumb: the corners rounded off into the track's white, a border row, then the
// body again so that the cap joins the strip.
QImage cap(bool top) {
    QImage img(15, 3, QImage::Format_RGB32);
    const QImage& body = thumbStrip();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 15; ++x)
            img.setPixel(x, y, body.pixel(x, 0));
    // The middle row lies next to either edge row.
    const int edge = top ? 0 : 2, next = 1;
    for (int x = 0; x < 15; ++x)
        img.setPixel(x, edge, kRightEdge.rgb());
    img.setPixel(0, edge, kWhite.rgb());
    img.setPixel(1, edge, kWhite.rgb());
    img.setPixel(13, edge, kWhite.rgb());
    img.setPixel(14, edge, kWhite.rgb());
    img.setPixel(0, next, kWhite.rgb());
    img.setPixel(1, next, kRightEdge.rgb());
    img.setPixel(13, next, kRightEdge.rgb());
    img.setPixel(14, next, kWhite.rgb());
    return img;
}

} // namespace

const QImage& upArrow() {
    static const QImage img = arrow(true);
    return img;
}

const QImage& downArrow() {
    static const QImage img = arrow(false);
    return img;
}

const QImage& thumbStrip() {
    static const QImage img = strip();
    return img;
}

const QImage& thumbTopCap() {
    static const QImage img = cap(true);
    return img;
}

const QImage& thumbBottomCap() {
    static const QImage img = cap(false);
    return img;
}

} // namespace uicontrols::scrollart
