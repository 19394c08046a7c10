// Contact sheets of the spare buttons: GlossButton in every style and state, XpBs in every
// style and state, QKBtn with its picture beside, above and below the caption.
//   buttons_gallery [folder]
#include "uicontrols/buttons/GlossButton.h"
#include "uicontrols/buttons/XpBs.h"
#include "uicontrols/qkbtn/QKBtn.h"

#include "host/PropertyBag.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <iterator>

using namespace uicontrols;

namespace {

// A small picture: a blue disc with a white mark on a transparent ground.
QImage icon(int size) {
    // The ARGB32 format carries the alpha channel that keeps the ground around the disc
    // transparent.
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    p.setBrush(Qt::white);
    // The mark is placed by fractions so that it stays centred: 0.42 plus half of 0.16 is 0.5
    // across, and 0.22 plus half of 0.56 is 0.5 down. At size 16 it starts near (6.7, 3.5) and is
    // about 2.6 wide and 9 high.
    p.drawRect(QRectF(size * 0.42, size * 0.22, size * 0.16, size * 0.56));
    return img;
}

// The y given here is the baseline of the text, not its top. The painter's pen stays black
// afterwards.
void label(QPainter& p, int x, int y, const QString& text) {
    p.setPen(Qt::black);
    p.drawText(x, y, text);
}

// Gives each style a row and each state a column. Every cell builds its own button, loads it from
// a property bag, draws it without showing it and copies the button's image onto the sheet.
QImage glossSheet() {
    const int cellW = 120, cellH = 46;
    const char* states[] = {"normal", "pressed", "focused", "hover", "checked", "disabled"};
    // 90 pixels on the left hold the row names and 30 at the top the column names, which makes the
    // sheet 810 by 398.
    QImage sheet(90 + 6 * cellW, 30 + 8 * cellH, QImage::Format_RGB32);
    sheet.fill(QColor(236, 233, 216));
    QPainter p(&sheet);
    for (int s = 0; s < 6; ++s)
        label(p, 90 + s * cellW, 18, QString::fromLatin1(states[s]));
    // Parent of every button below, declared outside the loops so that it outlives them. It is
    // never shown.
    QWidget host;
    host.resize(200, 100);
    for (int style = 0; style <= 7; ++style) {
        label(p, 6, 30 + style * cellH + 24, QStringLiteral("Style %1").arg(style));
        for (int s = 0; s < 6; ++s) {
            // A fresh button per cell keeps a checked or disabled state from carrying over into
            // the next one.
            GlossButton b(&host);
            host::PropertyBag bag;
            bag.write(QStringLiteral("Style"), style);
            bag.write(QStringLiteral("Caption"), QStringLiteral("&Aceptar"));
            // White text from style 2 on, black for styles 0 and 1. Both values read the same
            // whichever end the red byte is at.
            bag.write(QStringLiteral("ForeColor"), style >= 2 ? 0xFFFFFF : 0);
            bag.write(QStringLiteral("Enabled"), s != 5);
            if (style == 3 || style == 5) bag.write(QStringLiteral("Picture"), icon(16));
            bag.write(QStringLiteral("PictureAlignment"), 2);
            host::Ambient amb;
            amb.font = host::OleFont{QStringLiteral("Tahoma"), 9};
            b.readProperties(bag, amb);
            // The final size comes first, then the regions, then the drawing; the image and the
            // mask are read only after all three.
            b.setGeometry(0, 0, 110, 36);
            b.BuildButtonRegions();
            // Columns 0 to 4 pass their own number as the state. The disabled column passes 0,
            // because Enabled was already written as false in the bag; the checked column passes 4
            // and sets the checked flag as well.
            int state = s == 5 ? 0 : s;
            if (s == 4) b.setChecked(true);
            b.RedrawButton(state);
            // Converted to a format with alpha so that the pixels outside the mask can be set to
            // 0, which is fully transparent.
            QImage img = b.image().convertToFormat(QImage::Format_ARGB32);
            const QRegion mask = b.mask();
            // QWidget reports an empty region when no mask is set. Without this test such a button
            // would lose all its pixels.
            if (!mask.isEmpty())
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        if (!mask.contains(QPoint(x, y))) img.setPixel(x, y, 0);
            p.drawImage(90 + s * cellW, 30 + style * cellH, img);
        }
    }
    return sheet;
}

// Follows the same scheme as glossSheet, but the hover, pressed and focused looks are requested
// through preview() instead of a state number.
QImage xpbsSheet() {
    const int cellW = 130, cellH = 56;
    const char* states[] = {"normal", "hover", "pressed", "focused", "disabled"};
    QImage sheet(110 + 5 * cellW, 30 + 6 * cellH, QImage::Format_RGB32);
    sheet.fill(QColor(236, 233, 216));
    QPainter p(&sheet);
    for (int s = 0; s < 5; ++s)
        label(p, 110 + s * cellW, 18, QString::fromLatin1(states[s]));
    QWidget host;
    host.resize(200, 100);
    for (int row = 0; row < 6; ++row) {
        // Rows 0 to 4 show the style of the same number; row 5 goes back to style 0 and differs
        // from row 0 only by its BEVEL entry.
        const int style = row < 5 ? row : 0;
        label(p, 6, 30 + row * cellH + 26,
              row < 5 ? QStringLiteral("ButtonStyle %1").arg(style) : QStringLiteral("0, bevel 3"));
        for (int s = 0; s < 5; ++s) {
            XpBs b(&host);
            host::PropertyBag bag;
            bag.write(QStringLiteral("ButtonStyle"), style);
            bag.write(QStringLiteral("Caption"), QStringLiteral("&Guardar"));
            // The picture is 32 pixels square, twice the 16 by 16 written as its width and height
            // below.
            bag.write(QStringLiteral("Picture"), icon(32));
            bag.write(QStringLiteral("PictureSize"), 0);
            bag.write(QStringLiteral("PictureWidth"), 16);
            bag.write(QStringLiteral("PictureHeight"), 16);
            if (row == 5) bag.write(QStringLiteral("BEVEL"), 3);
            bag.write(QStringLiteral("Enabled"), s != 4);
            host::Ambient amb;
            amb.displayName = QStringLiteral("XpBs1");
            amb.font = host::OleFont{QStringLiteral("Tahoma"), 8.25};
            b.readProperties(bag, amb);
            b.setGeometry(0, 0, 120, 44);
            // At most one flag is true. Columns 0 and 4 pass none, so the disabled column differs
            // from the normal one only through its Enabled entry.
            b.preview(s == 1, s == 2, s == 3);
            QImage img = b.image().convertToFormat(QImage::Format_ARGB32);
            const QRegion mask = b.mask();
            if (!mask.isEmpty())
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        if (!mask.contains(QPoint(x, y))) img.setPixel(x, y, 0);
            p.drawImage(110 + s * cellW, 30 + row * cellH, img);
        }
    }
    return sheet;
}

QImage qkbtnSheet() {
    // Every look in its normal, hover, focused, pressed-value and disabled states, then the
    // picture beside, above and below the caption.
    const int looks[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14};
    const char* states[] = {"normal", "hover", "focused", "Value (check)", "disabled"};
    const char* positions[] = {"cbLeft", "cbRight", "cbTop", "cbBottom", "cbBackground"};
    const int cellW = 130, cellH = 44;
    // There are 13 looks. With the two extra rows for the picture positions the sheet is 40 + 15 *
    // 44 + 20 = 720 high.
    const int lookRows = int(std::size(looks));
    QImage sheet(90 + 5 * cellW, 40 + (lookRows + 2) * cellH + 20, QImage::Format_RGB32);
    sheet.fill(QColor(236, 233, 216));
    QPainter p(&sheet);
    QWidget host;
    host.resize(300, 200);
    // The buttons inherit this palette from their parent, so whatever they paint in the Window
    // colour matches the ground of the sheet.
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, QColor(236, 233, 216));
    host.setPalette(pal);
    host::Ambient amb;
    amb.displayName = QStringLiteral("QKBtn1");
    amb.font = host::OleFont{QStringLiteral("Tahoma"), 8.25};
    for (int s = 0; s < 5; ++s)
        label(p, 90 + s * cellW, 18, QString::fromLatin1(states[s]));
    for (int row = 0; row < lookRows; ++row) {
        label(p, 6, 30 + row * cellH + 22, QStringLiteral("look %1").arg(looks[row]));
        for (int s = 0; s < 5; ++s) {
            QKBtn b(&host);
            // Must come before the setters: it resets the look to Windows32 and would undo the
            // button type chosen below.
            b.initProperties(amb);
            b.setGeometry(0, 0, 120, 34);
            b.setButtonType(looks[row]);
            b.setCaption(QStringLiteral("&Aceptar"));
            if (s == 3) {
                b.setCheckBoxBehaviour(true);
                b.setValue(true);
            }
            if (s == 4) b.setEnabled(false);
            // The host stays hidden, so this puts no window on the screen; grab() renders the
            // button all the same.
            b.show();
            b.preview(s == 1, s == 2);
            p.drawImage(90 + s * cellW, 30 + row * cellH, b.grab().toImage());
        }
    }
    // With 13 looks this is 612. The two rows of buttons then start at 620 and 668, and the lower
    // one ends at 712 at the latest, inside the 720 of the sheet.
    const int top = 40 + lookRows * cellH;
    for (int pos = 0; pos < 5; ++pos) {
        label(p, 90 + pos * cellW, top, QString::fromLatin1(positions[pos]));
        for (int row = 0; row < 2; ++row) {
            QKBtn b(&host);
            b.initProperties(amb);
            // Positions from cbTop on get 8 pixels more height, which gives a picture stacked with
            // the caption more room. The row step of 48 still clears the taller button.
            b.setGeometry(0, 0, 120, pos >= 2 ? 44 : 36);
            b.setButtonType(row == 0 ? qkxp::Windows32 : qkxp::WindowsXP);
            b.setCaption(QStringLiteral("Aceptar"));
            b.setPicturePosition(pos);
            b.setPictureNormal(icon(16));
            b.refresh();
            b.show();
            p.drawImage(90 + pos * cellW, top + 8 + row * 48, b.grab().toImage());
        }
    }
    return sheet;
}

} // namespace

int main(int argc, char** argv) {
    // Has to exist before the sheets are made, since they create widgets and draw text.
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Creates missing parent folders too and accepts a folder that is already there; saving an
    // image does not create folders.
    QDir().mkpath(folder);
    glossSheet().save(folder + QStringLiteral("/gloss-button.png"));
    xpbsSheet().save(folder + QStringLiteral("/xpbs.png"));
    qkbtnSheet().save(folder + QStringLiteral("/qkbtn.png"));
    return 0;
}
