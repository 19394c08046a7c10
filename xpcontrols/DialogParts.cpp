/*
 * Builds the buttons and labels the dialogs share, and converts their twips layout to the pixels
 * Qt works in. The two size functions turn a widget's current pixel size back into twips, so a
 * dialog can place one control by the size of another.
 */
#include "DialogParts.h"

#include "host/OleFont.h"
#include "host/PropertyBag.h"
#include "host/Twips.h"

#include <cmath>

namespace qkxp {

XPButton* makeDialogButton(QWidget* parent, const QString& name, const QString& caption,
                           const QString& fontName, const QRect& twips) {
    auto* b = new XPButton(parent);
    b->setObjectName(name);
    // The settings travel through a property bag and readProperties, so the button takes them by
    // its normal loading path.
    host::PropertyBag bag;
    bag.write(QStringLiteral("BTYPE"), 3);
    bag.write(QStringLiteral("TX"), caption);
    bag.write(QStringLiteral("FONT"), QVariant::fromValue(host::OleFont{fontName, 8.25}));
    bag.write(QStringLiteral("COLTYPE"), 1);
    bag.write(QStringLiteral("FOCUSR"), true);
    bag.write(QStringLiteral("BCOL"), 16777215);
    bag.write(QStringLiteral("BCOLO"), 16777215);
    bag.write(QStringLiteral("FCOL"), 0);
    bag.write(QStringLiteral("FCOLO"), 16711680);
    bag.write(QStringLiteral("MCOL"), 12632256);
    bag.write(QStringLiteral("UMCOL"), true);
    bag.write(QStringLiteral("FX"), 2);
    b->readProperties(bag, host::Ambient{});
    setTwipsGeometry(b, twips.x(), twips.y(), twips.width(), twips.height());
    return b;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& fontName, double points, bool bold,
                  const QColor& colour, QPoint twips) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // Callers' texts are shown as they are: a message that looks like markup is not interpreted.
    l->setTextFormat(Qt::PlainText);
    QFont f = host::toQFont(host::OleFont{fontName, points, bold});
    // Replaces the size toQFont gave; the floor of 1 is there because Qt rejects a pixel size of
    // zero or less.
    f.setPixelSize(std::max(1, int(std::lround(host::pointsToPixels(points)))));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->move(host::twipsToPixels(twips.x()), host::twipsToPixels(twips.y()));
    return l;
}

void setTwipsGeometry(QWidget* w, double left, double top, double width, double height) {
    w->setGeometry(host::twipsToPixels(left), host::twipsToPixels(top), host::twipsToPixels(width),
                   host::twipsToPixels(height));
}

void setBackground(QWidget* w, host::OleColor colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, host::toQColor(colour));
    w->setPalette(pal);
    // Without this a child widget would not paint the Window colour set above.
    w->setAutoFillBackground(true);
}

double twipsWidth(const QWidget* w) {
    return double(host::pixelsToTwips(w->width()));
}
double twipsHeight(const QWidget* w) {
    return double(host::pixelsToTwips(w->height()));
}

int runModal(QDialog* dialog) {
    // exec runs a nested event loop, so timers and other events are still handled before this
    // returns the dialog's result code.
    return dialog->exec();
}

} // namespace qkxp
