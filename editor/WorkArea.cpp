#include "WorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace editor {

namespace {

// A frame the window manager has drawn: the outside and the inside as the platform reports them.
std::optional<QMargins> drawnFrame(const QWidget* w) {
    if (!w || !w->isWindow() || !w->isVisible()) return std::nullopt;
    if (w->windowFlags().testFlag(Qt::FramelessWindowHint)) return QMargins();
    const QRect outside = w->frameGeometry(), inside = w->geometry();
    const QMargins frame(inside.left() - outside.left(), inside.top() - outside.top(),
                         outside.right() - inside.right(), outside.bottom() - inside.bottom());
    if (frame.isNull() || frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return std::nullopt;
    return frame;
}

} // namespace

QRect workArea(const QWidget* window, const QWidget* near) {
    const QScreen* screen = near && near->isVisible() ? near->screen() : nullptr;
    if (!screen && window) screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QMargins frameAround(const QWidget* window, const QWidget* near) {
    if (window && window->windowFlags().testFlag(Qt::FramelessWindowHint)) return {};
    if (const auto own = drawnFrame(window)) return *own;
    // A maximised window wears no side or bottom borders: its frame says nothing of a dialog's.
    const QWidget* besides = near ? near->window() : nullptr;
    if (besides && !(besides->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        if (const auto beside = drawnFrame(besides)) return *beside;
    return QMargins(4, 30, 4, 4);
}

void fitIntoWorkArea(QWidget* window, const QSize& wanted, const QWidget* near) {
    if (!window) return;
    const QRect area = workArea(window, near);
    const QMargins frame = frameAround(window, near);
    const QSize room = area.size().shrunkBy(frame);
    window->resize(wanted.boundedTo(room).expandedTo(window->minimumSize()));
    // A window not yet shown is placed as it is shown (a dialog over its opener, within the free
    // part of the screen).
    if (!window->isVisible()) return;
    const QSize outer = window->size().grownBy(frame);
    QPoint corner = window->frameGeometry().topLeft();
    corner.setX(std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    corner.setY(std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    window->move(corner);
}

} // namespace editor
