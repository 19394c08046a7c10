// Renders the toolbar to PNG files for looking at it:
//   toolbar_gallery [output folder]   (default: ./toolbar-gallery)
// main_window.png (the main window's toolbar from its stored design, at rest, hovered, pressed and
// with a disabled button), tooltip_*.png, look_0.png .. look_6.png and looks.png (every look),
// chevron.png (a narrowed toolbar with its chevron popup open), gradients.png.

#include "GradToolBar.h"
#include "ToolTipWindow.h"

#include "host/ControlHost.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

using namespace qktoolbar;

namespace {

// Set in main before the first picture; save resolves every file name against it.
QDir gOut;

// A failed write is reported on stderr and the run goes on with the next picture.
void save(const QImage& img, const QString& name) {
    const QString path = gOut.filePath(name);
    if (!img.save(path))
        std::fprintf(stderr, "no se pudo escribir %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// sendEvent returns only after the widget has handled the event, so a grab right after it shows
// the result. The position is in the widget's own coordinates.
void mouseMove(QWidget* w, QPoint pos) {
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// No release follows, which keeps the button down for the next grab.
void mousePress(QWidget* w, QPoint pos) {
    QMouseEvent e(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Puts the images below each other, left-aligned, with the gap around and between them. Two images
// 10 and 20 high with a gap of 8 give a height of 18 + 28 + 8 = 54 and are drawn at y 8 and 26.
QImage stack(const QList<QImage>& images, int gap = 8, const QColor& ground = Qt::white) {
    int w = 0, h = 0;
    for (const QImage& i : images) {
        w = std::max(w, i.width());
        h += i.height() + gap;
    }
    QImage out(w + 2 * gap, h + gap, QImage::Format_RGB32);
    out.fill(ground);
    QPainter p(&out);
    int y = gap;
    for (const QImage& i : images) {
        p.drawImage(gap, y, i);
        y += i.height() + gap;
    }
    return out;
}

// A missing or unreadable file gives a null image, not an error.
QImage resourcePicture(const char* name) {
    return QImage(QStringLiteral(TORVANE_RESOURCES_DIR "/toolbar/") + QString::fromLatin1(name) +
                  QStringLiteral(".png"));
}

// A sample toolbar of seven items in the given look: pictures, captions, a separator, a pressed
// and a disabled button.
GradToolBar* sampleToolBar(QWidget* host, int mode) {
    // The host owns the toolbar, so the returned pointer is good only as long as the host lives.
    auto* tb = new GradToolBar(host);
    tb->setGeometry(0, 0, 470, 60);
    host::PropertyBag bag;
    bag.write(QStringLiteral("Button_Count"), 7);
    bag.write(QStringLiteral("ButtonsWidth"), 64);
    bag.write(QStringLiteral("ButtonsHeight"), 62);
    // Seven items of 64 take at most 448 of the 470 width, so one row is enough.
    bag.write(QStringLiteral("ButtonsPerRow"), 7);
    const char* captions[] = {"Clientes", "Compras", "", "Cuenta Corr.", "Backup", "Tareas", "Busqueda"};
    const char* pictures[] = {"clientes", "compras", "", "cuentacorr", "backup", "tareas", "busqueda"};
    // The property names count from 1 and the arrays from 0, hence the i - 1.
    for (int i = 1; i <= 7; ++i) {
        const QString n = QString::number(i);
        bag.write(QStringLiteral("ButtonCaption") + n, QString::fromLatin1(captions[i - 1]));
        if (i != 3) bag.write(QStringLiteral("ButtonIcon") + n, resourcePicture(pictures[i - 1]));
        bag.write(QStringLiteral("ButtonIconAllignment") + n, 0);
    }
    bag.write(QStringLiteral("Button_Type3"), 1);
    bag.write(QStringLiteral("ButtonPressed4"), true);
    bag.write(QStringLiteral("ButtonEnabled5"), false);
    host::Ambient ambient;
    tb->readProperties(bag, ambient);
    tb->setButtonsMode(mode); // the look's preset colours
    return tb;
}

} // namespace

int main(int argc, char** argv) {
    // Must happen before QApplication is constructed, because that is when Qt picks its platform
    // plugin. A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gOut = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("toolbar-gallery"));
    QDir().mkpath(gOut.path());
    registerControls();
    // No initial delay, and a minute before a tip pops away, so none vanishes while the pictures
    // are made.
    ToolTipWindow::setDelays(0, 60000);

    // The main window's toolbar, built from its stored design.
    {
        QWidget form;
        const host::FormLoadResult r =
            host::FormLoader::load(&form, QStringLiteral(TORVANE_RESOURCES_DIR "/toolbar/GradToolBar1.json"));
        // Without the stored design the program ends here, before any picture is written.
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
            return 1;
        }
        form.show();
        auto* tb = form.findChild<GradToolBar*>(QStringLiteral("GradToolBar1"));
        if (!tb) return 1;
        QList<QImage> states;
        // Each state builds on the one before: at rest, then hovered, then pressed at the same
        // point, then disabled. Reordering the steps changes what the later grabs show.
        states << tb->grab().toImage();
        // With a left edge of 2 and a pitch of 70, the third button starts at 142; 30 further in
        // gives x = 172.
        mouseMove(tb->mainSurface(), QPoint(2 + 70 * 2 + 30, 30)); // hover "Cuenta Corr."
        states << tb->grab().toImage();
        mousePress(tb->mainSurface(), QPoint(2 + 70 * 2 + 30, 30));
        states << tb->grab().toImage();
        tb->setToolBarEnabled(false);
        states << tb->grab().toImage();
        save(stack(states), QStringLiteral("main_window.png"));
        tb->setToolBarEnabled(true);

        // Its tool tip as a balloon and as a plain tip.
        QWidget* surface = tb->mainSurface();
        // x = 40 lies in the first slot, 2 to 72, the button whose texts the tips below use.
        mouseMove(surface, QPoint(40, 30));
        QList<QImage> tips;
        for (int style : {2, 1}) {
            tb->setTooTipStyle(style);
            // The tip is built directly and never shown: grab renders a hidden widget too. Only
            // its image outlives the loop pass.
            ToolTipWindow tip(surface,
                              style == 1 ? ToolTipWindow::Style::Normal : ToolTipWindow::Style::Balloon,
                              tb->button(1).caption, tb->button(1).toolTipIcon, tb->button(1).toolTipText,
                              rgbToQColor(resolveColor(tb->toolTipForeCol())),
                              rgbToQColor(resolveColor(tb->toolTipBackCol())));
            tips << tip.grab().toImage();
        }
        QList<QImage> icons;
        // These three go into the same list, so tooltips.png holds five tips: the balloon, the
        // plain one, then one per icon number.
        for (int icon = 1; icon <= 3; ++icon) {
            ToolTipWindow tip(surface, ToolTipWindow::Style::Balloon, QStringLiteral("Clientes"), icon,
                              QStringLiteral("Clientes Estudio"), QColor(0, 0, 0), QColor(255, 255, 225));
            tips << tip.grab().toImage();
        }
        save(stack(tips, 8, QColor(212, 208, 200)), QStringLiteral("tooltips.png"));
    }

    // Every look.
    {
        QList<QImage> looks;
        for (int mode = 0; mode <= 6; ++mode) {
            // A fresh host for each look, so no hover or colours carry over from the previous one.
            QWidget host;
            host.resize(480, 80);
            GradToolBar* tb = sampleToolBar(&host, mode);
            host.show();
            // The point comes from the toolbar's own layout, 20 inside the second button, and so
            // follows the button if a look moves it.
            mouseMove(tb->mainSurface(), QPoint(tb->button(2).left + 20, tb->button(2).top + 20));
            const QImage img = tb->grab().toImage();
            save(img, QStringLiteral("look_%1.png").arg(mode));
            looks << img;
        }
        save(stack(looks), QStringLiteral("looks.png"));
    }

    // A narrowed toolbar with its chevron popup open.
    {
        QWidget host;
        host.resize(420, 120);
        GradToolBar* tb = sampleToolBar(&host, 5);
        tb->setShowChevron(true);
        // The items need far more than 300, so some no longer fit and the chevron has something to
        // offer.
        tb->resize(300, tb->height());
        host.show();
        // Measured from the bottom right corner of the actual size, so the point stays on the
        // chevron if the toolbar's size changes.
        const int x = tb->width() - 6, y = tb->height() - 10;
        mouseMove(tb->mainSurface(), QPoint(x, y));
        mousePress(tb->mainSurface(), QPoint(x, y));
        QImage strip = tb->grab().toImage();
        // Only valid after the press above, which opens the popup.
        QImage popup = tb->chevronPopup()->grab().toImage();
        // Margins of 10 on all sides plus one row between strip and popup: 10 + 1 + 10 = 21 extra
        // height.
        QImage both(std::max(strip.width(), popup.width()) + 20, strip.height() + popup.height() + 21,
                    QImage::Format_RGB32);
        both.fill(Qt::white);
        QPainter p(&both);
        p.drawImage(10, 10, strip);
        // Lines the popup up with the strip's right edge: a strip of 300 and a popup of 100 put it
        // at x = 210, both ending at 310.
        p.drawImage(10 + strip.width() - popup.width(), 10 + strip.height() + 1, popup);
        p.end();
        save(both, QStringLiteral("chevron.png"));
    }

    // Background gradients in the six directions (white to the button face).
    {
        QList<QImage> grads;
        for (int dir = 1; dir <= 6; ++dir) {
            QWidget host;
            host.resize(300, 60);
            GradToolBar* tb = sampleToolBar(&host, 3);
            // Keeps two buttons and the separator, which leaves most of the 470 wide bar free to
            // show the gradient.
            tb->setButtonCount(3);
            tb->setBackGradient(dir);
            tb->setBackGradientCol(0xFF8000u);
            host.show();
            grads << tb->grab().toImage();
        }
        save(stack(grads), QStringLiteral("gradients.png"));
    }
    return 0;
}
