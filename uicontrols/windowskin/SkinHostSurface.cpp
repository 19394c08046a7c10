/*
 * Copies the skin's ready-made picture of the host frame to the screen, and paints nothing once
 * the skin has been destroyed.
 */
#include "SkinHostSurface.h"

#include "SkinTitleBar.h"

#include <QPainter>

namespace uicontrols {

SkinHostSurface::SkinHostSurface(QWidget* host, SkinTitleBar* skin) : QWidget(host), skin_(skin) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void SkinHostSurface::paintEvent(QPaintEvent*) {
    if (!skin_) return;
    QPainter p(this);
    p.drawImage(0, 0, skin_->hostDrawing());
}

} // namespace uicontrols
