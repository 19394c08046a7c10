// Renders the ribbon in each colour theme, at rest and with a button, a category and a tab
// highlighted, to PNG files in the folder given as the only argument (default: the current folder).

#include "uicontrols/ribbon/RibbonBar.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

using uicontrols::RibbonBar;

namespace {

// At size 48 the rounded box is 40 by 36, placed at (4, 6), with its outline in a darker shade of
// the fill.
QImage sample(int size, QColor colour) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(150));
    p.drawRoundedRect(QRectF(4, 6, size - 8, size - 12), 4, 4);
    return img;
}

// Adds the content from the outside in: pictures, tabs, categories, then buttons. The refresh
// comes last, when everything is in place.
void fill(RibbonBar& bar) {
    QList<QImage> images;
    // The hues are 0, 80, 160 and 240, so the four pictures are easy to tell apart.
    for (int i = 0; i < 4; ++i)
        images << sample(48, QColor::fromHsv(i * 80, 140, 220));
    bar.setImageList(images);
    auto tab = [&](const char* id, QString c) { (void)bar.addTab(QString::fromLatin1(id), c); };
    auto cat = [&](const char* id, const char* t, QString c, bool d) {
        (void)bar.addCat(QString::fromLatin1(id), QString::fromLatin1(t), c, d);
    };
    auto button = [&](const char* id, const char* c, QString cap, int pic, bool more) {
        QString tip;
        (void)bar.addButton(QString::fromLatin1(id), QString::fromLatin1(c), cap, pic, more, tip);
    };
    tab("1", QStringLiteral("Editor de Texto"));
    tab("2", QStringLiteral("Plantillas"));
    cat("1", "1", QStringLiteral("Guarda"), false);
    cat("2", "1", QStringLiteral("Realizar"), true);
    // The picture numbers below run from 1 to 4 over the four images.
    button("1", "1", QString(), 1, false);
    button("2", "2", QStringLiteral("Mail"), 2, false);
    button("3", "2", QStringLiteral(" Cta.Doc"), 3, true);
    button("4", "2", QStringLiteral("Dos\r\nlineas"), 4, false);
    bar.refresh();
}

// Plays a pointer move with no button held. sendEvent returns only after the widget has handled
// the event, so a grab that follows sees its effect.
void move(QWidget* w, QPoint pos) {
    QMouseEvent ev(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const char* names[] = {"black", "blue", "silver"};
    for (int theme = 0; theme < 3; ++theme) {
        // A new bar for each theme, so that no highlight remains from the previous one.
        RibbonBar bar;
        bar.resize(640, 116);
        bar.setTheme(theme);
        fill(bar);
        // The picture at rest is taken before the first pointer move.
        bar.grab().save(out.filePath(QStringLiteral("ribbon-%1.png").arg(names[theme])));
        move(&bar, bar.centreOf(QStringLiteral("ButMouse"), 3));
        bar.grab().save(out.filePath(QStringLiteral("ribbon-%1-button.png").arg(names[theme])));
        move(&bar, bar.centreOf(QStringLiteral("TabMouse"), 1));
        bar.grab().save(out.filePath(QStringLiteral("ribbon-%1-tab.png").arg(names[theme])));
        // The launcher takes two moves. The second position is looked up only after the bar has
        // handled the first move, so it reflects the hovered state.
        move(&bar, bar.centreOf(QStringLiteral("Cat_Dlg"), 1));
        move(&bar, bar.centreOf(QStringLiteral("Cat_Dlg_on"), 1));
        bar.grab().save(out.filePath(QStringLiteral("ribbon-%1-launcher.png").arg(names[theme])));
    }
    std::printf("ribbon pictures written to %s\n", qPrintable(out.absolutePath()));
    return 0;
}
