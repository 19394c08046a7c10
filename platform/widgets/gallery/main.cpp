// Writes a PNG sheet of the outside panel and input controls: widgets_gallery OUT.png
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QPixmap>

// The controls are laid out, the sheet is grabbed and saved, and main returns without entering the
// event loop. The exit code is 0 when the PNG was written and 1 when saving failed.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    using namespace widgets;
    // Declared after app, so it is destroyed first, as Qt requires of widgets. It deletes the
    // controls created with new below, since each has the sheet or one of its children as parent.
    QWidget sheet;
    sheet.resize(520, 300);
    sheet.setAutoFillBackground(true);
    QPalette pal = sheet.palette();
    pal.setColor(QPalette::Window, QColor(236, 233, 216));
    sheet.setPalette(pal);

    auto* bar = new XpBarElement(&sheet);
    bar->setGeometry(10, 10, 240, 280);
    bar->setCaption(QStringLiteral("Datos del Estudio"));
    auto* frame = new XpFrame(bar);
    // These coordinates are the bar's: y 34 leaves 10 pixels under the 24-pixel caption bar, and
    // on the sheet the frame starts at (20, 44).
    frame->setGeometry(10, 34, 220, 120);
    frame->setCaption(QStringLiteral("Busqueda"));
    auto* c1 = new XpCheckBox(frame);
    c1->setGeometry(10, 24, 150, 20);
    c1->setCaption(QStringLiteral("Retirado"));
    c1->setValue(1);
    auto* c2 = new XpCheckBox(frame);
    c2->setGeometry(10, 48, 150, 20);
    c2->setCaption(QStringLiteral("Terminado"));
    auto* c3 = new XpCheckBox(frame);
    c3->setGeometry(10, 72, 150, 20);
    c3->setCaption(QStringLiteral("Deshabilitado"));
    c3->setValue(1);
    c3->setEnabled(false);

    auto* t1 = new XpTextBox(&sheet);
    t1->setGeometry(270, 20, 220, 24);
    t1->setText(QStringLiteral("Jefeturaprima"));
    auto* t2 = new XpTextBox(&sheet);
    t2->setGeometry(270, 54, 220, 24);
    t2->setPasswordChar(QStringLiteral("*"));
    t2->setText(QStringLiteral("secreto"));
    auto* d = new DatePicker(&sheet);
    d->setGeometry(270, 90, 130, 24);
    d->setValue(QDate(2026, 12, 13));
    auto* empty = new DatePicker(&sheet); // a date not given yet shows an empty box
    empty->setGeometry(410, 90, 100, 24);
    empty->setEmptyAllowed(true);
    empty->setValue(QDate());
    auto* l = new XpLabel(&sheet);
    l->setGeometry(270, 130, 220, 40);
    l->setText(QStringLiteral("Etiqueta con texto largo que se parte en dos líneas"));

    sheet.show();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("widgets_gallery.png");
    // The image format is taken from the file name's suffix, so a name without a known one fails
    // and gives 1.
    return sheet.grab().save(out) ? 0 : 1;
}
