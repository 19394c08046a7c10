/*
 * Lets the user drag an icon over a monitor picture and turns the pointer's place into a position
 * on the real screen. Each left-button move goes through pickPosition; an accepted one redraws the
 * picture and stores the result in NotaPosX and NotaPosY at once. Releasing a button therefore
 * just closes the window, and the last accepted position stands.
 */
#include "NotePositionPicker.h"

#include "AgendaSupport.h"
#include "DesktopWidget.h"
#include "host/Twips.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <cmath>

namespace agenda {

// The bounds are inclusive. On a screen of 28800 by 16200 twips, (195, 465) gives (0, 0) and
// (3375, 2325) gives (27136, 16200).
std::optional<QPoint> pickPosition(int x, int y, const QSize& screen) {
    if (x < 195 || x > 3375 || y < 465 || y > 2325) return std::nullopt;
    // The horizontal divisor is the screen's right edge (3375), not its width: the rightmost
    // strip of the real screen cannot be picked, as it never could.
    const double px = (x - 195) * (double(screen.width()) / 3375.0);
    const double py = (y - 465) * (double(screen.height()) / 1860.0);
    return QPoint(int(std::nearbyint(px)), int(std::nearbyint(py)));
}

NotePositionPicker::NotePositionPicker(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Form98"));
    // Closing deletes the picker, so it must be created with new and not used after a release.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(host::twipsToPixels(4050), host::twipsToPixels(3990));
    setMouseTracking(false);
    widget_ = new DesktopWidget(dataFolder(), this);
    // Centred on its owner; the widget's stored position, when there is one, wins.
    if (owner) move(owner->frameGeometry().center() - rect().center());
    // Remembered before Client runs, so the centred place can be restored when no POSX is stored.
    const QPoint centred = pos();
    (void)widget_->Client(this, QStringLiteral("Sticky"));
    if (widget_->settings()
            .IniReadValue(QStringLiteral("WIDGET"), QStringLiteral("POSX"), QString())
            .isEmpty())
        move(centred);
    (void)monitor_.LoadPicture_File(recurso(QStringLiteral("Monitor.png")));
    (void)icon_.LoadPicture_File(recurso(QStringLiteral("sticky-index.png")));
    drawIcon(50, 50);
}

NotePositionPicker::~NotePositionPicker() = default;

void NotePositionPicker::drawIcon(int x, int y) {
    (void)icon_.Render(nullptr, x, y, 0, 0, 0, 0, 0, 0, 100, true, true, &monitor_);
    (void)widget_->ApplySkin(monitor_, 100);
}

void NotePositionPicker::mouseMoveEvent(QMouseEvent* event) {
    // An exact comparison: a drag with a second button held as well is ignored.
    if (event->buttons() != Qt::LeftButton) return;
    const QPoint px = event->position().toPoint();
    const int x = host::pixelsToTwips(px.x());
    const int y = host::pixelsToTwips(px.y());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect g = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const auto picked = pickPosition(x, y, {host::pixelsToTwips(g.width()), host::pixelsToTwips(g.height())});
    if (!picked) return;
    (void)monitor_.LoadPicture_File(recurso(QStringLiteral("Monitor.png")));
    // The icon is drawn at the pointer in pixels, while the stored position is in twips. Reloading
    // the monitor picture first keeps earlier icons from piling up on it.
    drawIcon(px.x(), px.y());
    NotaPosX() = picked->x();
    NotaPosY() = picked->y();
}

void NotePositionPicker::mouseReleaseEvent(QMouseEvent*) {
    close();
}

} // namespace agenda
