// Writes the stored settings of the menu controls the program's windows host, as the window
// designs hold them under the control's keys:
//   menus_make_designs <resources/menus folder>
// - ctxMirthane_mail.json: the form "mail" (Menu2003, Tahoma 8.25, six pictures keyed by the
//   names of the menu items that show them);
// - ctxMirthane_editor.json: the editor's frame and document windows (Menu2003, Tahoma 8.25).
// The pictures are drawn here, 16 x 16 on magenta, the colour left out when they are drawn.

#include "menus/CtxMirthane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>

using namespace qkmenu;

namespace {

// The format has no alpha channel, so transparency can only be marked by a colour. The magenta
// here must stay equal to the kMagenta that main passes with each picture.
QImage canvas() {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    return img;
}

// drawRect with a thin pen covers one pixel more than the size it is given, so the outline is 13 x
// 8 where the fill is 14 x 9, and both end on column 14 and row 12. The two slanting lines meet at
// (8, 9) as the flap.
void envelope(QPainter& p, const QColor& paper) {
    p.fillRect(QRect(1, 4, 14, 9), paper);
    p.setPen(QColor(64, 64, 64));
    p.drawRect(QRect(1, 4, 13, 8));
    p.drawLine(1, 4, 8, 9);
    p.drawLine(14, 4, 8, 9);
}

// Every document the firm has written: a stack of sheets.
QImage allDocuments() {
    QImage img = canvas();
    QPainter p(&img);
    p.setPen(QColor(64, 64, 64));
    // The sheets are drawn from back to front: k = 2 puts the rearmost at (6, 3), and k = 0 puts
    // the front one at (2, 1) over the others.
    for (int k = 2; k >= 0; --k) {
        const QRect r(2 + 2 * k, 1 + k, 9, 12);
        p.fillRect(r, Qt::white);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.setPen(QColor(0, 0, 160));
    // Four lines of writing, at rows 4, 6, 8 and 10, all inside the front sheet.
    for (int y = 4; y < 12; y += 2)
        p.drawLine(4, y, 8, y);
    return img;
}

// A document in the editor: a sheet and a pen.
QImage documentEditor() {
    QImage img = canvas();
    QPainter p(&img);
    p.fillRect(QRect(1, 1, 10, 14), Qt::white);
    p.setPen(QColor(64, 64, 64));
    p.drawRect(QRect(1, 1, 9, 13));
    p.setPen(QColor(0, 0, 160));
    for (int y = 4; y < 12; y += 2)
        p.drawLine(3, y, 7, y);
    p.setPen(QPen(QColor(200, 120, 0), 2));
    p.drawLine(14, 3, 8, 12);
    // The black point sits just below the lower end of the pen's stroke and makes its tip.
    p.setPen(QColor(0, 0, 0));
    p.drawPoint(8, 13);
    return img;
}

QImage circular() {
    QImage img = canvas();
    QPainter p(&img);
    envelope(p, Qt::white);
    return img;
}

QImage birthday() {
    QImage img = canvas();
    QPainter p(&img);
    p.fillRect(QRect(2, 8, 12, 6), QColor(240, 200, 140));
    // The icing covers the top two rows of the cake filled before it, and the outline then goes
    // over both.
    p.fillRect(QRect(2, 8, 12, 2), QColor(255, 255, 255));
    p.setPen(QColor(128, 64, 0));
    p.drawRect(QRect(2, 8, 11, 5));
    // Each candle is one column wide: the flame takes rows 2 and 3 and the stick rows 4 to 7,
    // ending where the cake begins at row 8.
    for (int x : {4, 8, 11}) {
        p.fillRect(QRect(x, 4, 1, 4), QColor(0, 0, 200));
        p.fillRect(QRect(x, 2, 1, 2), QColor(255, 160, 0));
    }
    return img;
}

QImage holidays() {
    QImage img = canvas();
    QPainter p(&img);
    QPainterPath tree;
    tree.moveTo(8, 1);
    tree.lineTo(14, 12);
    tree.lineTo(2, 12);
    tree.closeSubpath();
    p.fillPath(tree, QColor(0, 128, 0));
    // The trunk starts at row 12, the base of the triangle, so no gap shows between them.
    p.fillRect(QRect(7, 12, 2, 3), QColor(128, 64, 0));
    p.fillRect(QRect(7, 1, 2, 2), QColor(255, 220, 0));
    p.fillRect(QRect(5, 8, 1, 1), QColor(255, 0, 0));
    p.fillRect(QRect(10, 9, 1, 1), QColor(255, 0, 0));
    return img;
}

QImage debtNotice() {
    QImage img = canvas();
    QPainter p(&img);
    envelope(p, QColor(255, 255, 224));
    // The red badge is painted after the envelope because it covers the upper right corner of it;
    // the white strokes then go on the badge.
    p.fillRect(QRect(9, 0, 7, 8), QColor(200, 0, 0));
    p.setPen(Qt::white);
    p.drawLine(12, 1, 12, 6);
    p.drawLine(10, 2, 14, 2);
    p.drawLine(10, 4, 14, 4);
    return img;
}

// Replaces whatever the file held before. A false result means the file could not be opened for
// writing.
bool writeJson(const QString& path, const host::PropertyBag& bag) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    f.write(QJsonDocument(bag.toJson()).toJson(QJsonDocument::Indented));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the application object is built, so it has to be set before
    // that. The offscreen platform lets the tool run without a display, and a value already set by
    // the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);

    QWidget mail;
    auto* control = new CtxMirthane(&mail);
    control->initProperties(host::Ambient{});
    control->setMenuLook(Menu2003);
    control->setControlFont(CtxMirthane::defaultFont());
    // The first of each pair is the key the control stores the picture under and also the name of
    // its PNG file, so changing one here breaks the link with the menu item of that name.
    const std::pair<const char*, QImage> pictures[] = {{"todoescritoinfo", allDocuments()},
                                                       {"escritoeditor", documentEditor()},
                                                       {"comuni", circular()},
                                                       {"cumple", birthday()},
                                                       {"fiesta", holidays()},
                                                       {"comunicadeuda", debtNotice()}};
    for (const auto& [name, image] : pictures) {
        control->setBitmapByCaption(QString::fromLatin1(name), Picture::fromBitmap(image), kMagenta);
        // The PNG shows the picture with its magenta still in place. It does not affect the exit
        // code, which depends on the two JSON files.
        image.save(out + QStringLiteral("/%1.png").arg(QString::fromLatin1(name)));
    }
    host::PropertyBag mailBag;
    control->writeProperties(mailBag);

    QWidget editor;
    // This control gets the menu look alone: no font and no pictures are set after initProperties.
    auto* plain = new CtxMirthane(&editor);
    plain->initProperties(host::Ambient{});
    plain->setMenuLook(Menu2003);
    host::PropertyBag editorBag;
    plain->writeProperties(editorBag);

    // If the first file fails, the second is not attempted, and the tool exits with 1.
    const bool ok = writeJson(out + QStringLiteral("/ctxMirthane_mail.json"), mailBag) &&
                    writeJson(out + QStringLiteral("/ctxMirthane_editor.json"), editorBag);
    return ok ? 0 : 1;
}
