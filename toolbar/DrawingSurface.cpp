/*
 * Widget that shows an image others draw into and turns Qt input events into signals. canvas()
 * hands out the image and fits it to the widget's size on demand; painting only copies what is
 * there and never creates it. The press, release and double-click handlers share two flags that
 * decide whether a release counts as a click. Key presses go to listeners first and to the base
 * class if none accepts them.
 */
#include "DrawingSurface.h"

#include "host/VirtualKeys.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qktoolbar {

DrawingSurface::DrawingSurface(const QString& objectName, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags) {
    setObjectName(objectName);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// On a size mismatch the old drawing is copied to the top left; shrinking cuts off what no longer
// fits. The limit of 2^26 pixels is 256 MB at 4 bytes each, and above it the returned image is
// null.
QImage& DrawingSurface::canvas() {
    if (canvas_.size() != size()) {
        // A surface stretched by a damaged design gets no canvas (and so no drawing) rather than
        // gigabytes of memory.
        constexpr qint64 kMaxPixels = qint64(1) << 26;
        QImage grown;
        if (qint64(width()) * height() <= kMaxPixels) grown = QImage(size(), QImage::Format_RGB32);
        if (!grown.isNull()) {
            grown.fill(Qt::white);
            if (!canvas_.isNull()) {
                QPainter p(&grown);
                p.drawImage(0, 0, canvas_);
            }
        }
        canvas_ = grown;
    }
    return canvas_;
}

void DrawingSurface::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // WA_OpaquePaintEvent leaves the background to this handler, so parts without a canvas must be
    // filled here.
    p.fillRect(event->rect(), Qt::white);
    if (!canvas_.isNull()) p.drawImage(event->rect(), canvas_, event->rect());
}

void DrawingSurface::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    emit mouseMoved(float(pos.x()), float(pos.y()), host::buttonMask(event->buttons()),
                    host::shiftMask(event->modifiers()));
}

void DrawingSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        leftPressed_ = true;
        afterDoubleClick_ = false;
    }
    const QPointF pos = event->position();
    emit mousePressed(float(pos.x()), float(pos.y()), host::buttonMask(event->button()),
                      host::shiftMask(event->modifiers()));
}

void DrawingSurface::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    emit mouseReleased(float(pos.x()), float(pos.y()), host::buttonMask(event->button()),
                       host::shiftMask(event->modifiers()));
    if (event->button() != Qt::LeftButton) return;
    // The release that ends a double click is not another click.
    const bool click = leftPressed_ && !afterDoubleClick_ && rect().contains(pos.toPoint());
    leftPressed_ = false;
    afterDoubleClick_ = false;
    if (click) emit clicked();
}

void DrawingSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    leftPressed_ = true;
    // Makes the release that follows skip clicked(), then that release resets the flag.
    afterDoubleClick_ = true;
    emit doubleClicked();
}

void DrawingSurface::keyPressEvent(QKeyEvent* event) {
    // Key events arrive accepted, so without this isAccepted() could not tell whether a listener
    // took the key.
    event->ignore();
    emit keyPressed(event);
    if (!event->isAccepted()) QWidget::keyPressEvent(event);
}

void DrawingSurface::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    emit focusChanged(true, event->reason());
}

void DrawingSurface::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    emit focusChanged(false, event->reason());
}

} // namespace qktoolbar
