// The window skin's frame behaviour: moving the host by the caption strip, resizing it from its
// edges within the size limits, the pointer shapes over the edges, and the caption buttons'
// hover, press and release.
//
// The old control ran the resize as a loop that polled the mouse button and pumped messages;
// here each mouse move of the gesture is one pass of that loop (run twice, so that a move that
// overshoots a limit is brought back at once, as the next pass of the loop did), and the release
// ends it.

#include "SkinTitleBar.h"

#include "host/Twips.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace uicontrols {

namespace {

int px(double twips) {
    return host::twipsToPixels(twips);
}
double tw(double pixels) {
    return pixels * host::kTwipsPerPixel;
}

// Caption-button zones (twips from the strip's right edge, bounds included, 75 <= y <= 300).
bool inZone(double x, double y, double w, double from, double to) {
    return y >= 75 && y <= 300 && x >= w - from && x <= w - to;
}

} // namespace

void SkinTitleBar::setHostCursor(Qt::CursorShape shape) {
    if (host_ && host_->cursor().shape() != shape) host_->setCursor(shape);
}

void SkinTitleBar::setCursorTwips(double x, double y) {
    QCursor::setPos(px(x), px(y));
}

void SkinTitleBar::maximiseToLimits() {
    if (!host_) return;
    if (maxHeight_ > 0) host_->resize(host_->width(), px(maxHeight_));
    if (maxWidth_ > 0) host_->resize(px(maxWidth_), host_->height());
    if (maxHeight_ <= 0 && maxWidth_ <= 0) host_->showMaximized();
}

void SkinTitleBar::hoverTest(double x, double y, Qt::MouseButtons buttons) {
    const double w = tw(width());
    if (y > 30 && (x > 30 || x < w - 30)) setHostCursor(Qt::ArrowCursor);
    const bool pressNow = buttons == Qt::LeftButton && !mouseIsDown_;
    if (inZone(x, y, w, 1470, 1050)) {
        flags_.MinimiseHover = true;
        flags_.MaximiseHover = flags_.CloseHover = false;
        if (pressNow) flags_.MinimisePressed = true;
    } else if (inZone(x, y, w, 1005, 575)) {
        flags_.MaximiseHover = true;
        flags_.MinimiseHover = flags_.CloseHover = false;
        if (pressNow) flags_.MaximisePressed = true;
    } else if (inZone(x, y, w, 520, 105)) {
        flags_.CloseHover = true;
        flags_.MinimiseHover = flags_.MaximiseHover = false;
        if (pressNow) flags_.ClosePressed = true;
    } else {
        flags_ = ButtonFlags{};
    }
    hoverTracking_ = true;
    pointerRules(x, y, buttons);
    // What the hover timer's tick showed while the pointer was over the strip.
    buttonsRestored_ = false;
    drawAllButtons();
}

void SkinTitleBar::hoverLeft() {
    if (!hoverTracking_) return;
    flags_ = ButtonFlags{};
    if (!buttonsRestored_) {
        drawAllButtons();
        buttonsRestored_ = true;
    }
}

void SkinTitleBar::pointerRules(double x, double y, Qt::MouseButtons buttons) {
    if (!host_) return;
    const double w = tw(width());
    const double h = tw(host_->height());
    const double wc = tw(width()), hc = tw(height());
    const double m = resizeMarginX_, n = resizeMarginY_;
    Qt::CursorShape shape = host_->cursor().shape();
    if (!(buttons & Qt::LeftButton)) shape = Qt::ArrowCursor;
    if (x < m || x + m > w - m) shape = Qt::SizeHorCursor;
    if ((y > h - n || y < 30) && !trayMenuOpen_) shape = Qt::SizeVerCursor;
    if (30 < y && y <= hc + 15 && 30 < x && x < wc - 30) shape = Qt::ArrowCursor;
    if ((x < m && y < n) || (x > w - 2 * m && y > h - n)) shape = Qt::SizeFDiagCursor;
    if ((x < m && y > h - n) || (x > w - 2 * m && y < n)) shape = Qt::SizeBDiagCursor;
    setHostCursor(shape);
}

void SkinTitleBar::press(double x, double y, const QPointF& globalPx) {
    if (!host_) return;
    lastGlobalPx_ = globalPx;
    mouseIsDown_ = true;
    if (flags_.MinimiseHover) {
        flags_.MinimisePressed = true;
        flags_.CloseHover = flags_.ClosePressed = flags_.MaximiseHover = flags_.MaximisePressed = false;
        DrawMinimiseButton();
        update();
    } else if (flags_.MaximiseHover) {
        flags_.MaximisePressed = true;
        flags_.CloseHover = flags_.ClosePressed = flags_.MinimiseHover = flags_.MinimisePressed = false;
        DrawMaximiseButton();
        update();
    } else if (flags_.CloseHover) {
        flags_.ClosePressed = true;
        flags_.MinimiseHover = flags_.MinimisePressed = flags_.MaximiseHover = flags_.MaximisePressed = false;
        DrawCloseButton();
        update();
    }

    const double w = tw(width());
    if (x < w - 1500 && 30 < y && y <= 375) {
        setHostCursor(Qt::SizeAllCursor);
        QWindow* window = host_->window()->windowHandle();
        // Where the system alone may move windows, it runs the move; elsewhere the window
        // follows the mouse until the button is released.
        if (window && QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
            window->startSystemMove()) {
            setHostCursor(Qt::ArrowCursor);
            gesture_ = Gesture::None;
            return;
        }
        gesture_ = Gesture::Dragging;
        dragOffsetPx_ = globalPx - QPointF(host_->pos());
        return;
    }
    beginResize(globalPx, true);
}

void SkinTitleBar::beginResize(const QPointF& globalPx, bool buttonDown) {
    const double cx0 = tw(globalPx.x()), cy0 = tw(globalPx.y());
    const double l = tw(host_->x()), t = tw(host_->y());
    const double wh = tw(host_->width()), h = tw(host_->height());
    const double x = cx0 - l, y = cy0 - t;
    const double m = resizeMarginX_, n = resizeMarginY_;
    grabLeft_ = x < m;
    grabTop_ = y < n;
    grabRight_ = x > wh - m;
    grabBottom_ = y > h - n;
    w0_ = grabLeft_ ? wh : 0;
    h0_ = grabTop_ ? h : 0;

    double cx = cx0, cy = cy0;
    auto put = [&](double nx, double ny) {
        cx = nx;
        cy = ny;
        setCursorTwips(nx, ny);
    };
    if (grabLeft_) put(l, t + y);
    if (grabTop_) put(l + x, t);
    if (grabRight_) put(l + wh, t + y);
    if (grabBottom_) put(l + x, t + h);
    sx_ = cx;
    sy_ = cy;
    gesture_ = buttonDown ? Gesture::Resizing : Gesture::None;
    if (buttonDown) resizePass(cx, cy);
}

void SkinTitleBar::resizePass(double cx, double cy) {
    if (gesture_ != Gesture::Resizing || !host_) return;
    if (!grabLeft_ && !grabTop_ && !grabRight_ && !grabBottom_) return;
    const double hh = tw(host_->height()), wh = tw(host_->width());
    // A limit passed: set it exactly and end the gesture; the user presses again to go on.
    if (hh - 5 > maxHeight_ && maxHeight_ > 0) {
        host_->resize(host_->width(), px(maxHeight_));
        gesture_ = Gesture::Ended;
        return;
    }
    if (wh - 5 > maxWidth_ && maxWidth_ > 0) {
        host_->resize(px(maxWidth_), host_->height());
        gesture_ = Gesture::Ended;
        return;
    }
    if (hh + 5 < minHeight_ && minHeight_ > 0) {
        host_->resize(host_->width(), px(minHeight_));
        gesture_ = Gesture::Ended;
        return;
    }
    if (wh + 5 < minWidth_ && minWidth_ > 0) {
        host_->resize(px(minWidth_), host_->height());
        gesture_ = Gesture::Ended;
        return;
    }
    const double m = resizeMarginX_, n = resizeMarginY_;
    if (grabLeft_ && w0_ + sx_ - cx > 2 * m)
        host_->setGeometry(px(cx), host_->y(), px(w0_ + sx_ - cx), host_->height());
    if (grabTop_ && h0_ + sy_ - cy > 2 * n)
        host_->setGeometry(host_->x(), px(cy), host_->width(), px(h0_ + sy_ - cy));
    if (grabRight_ && cx - tw(host_->x()) > 2 * m) host_->resize(px(cx - tw(host_->x())), host_->height());
    if (grabBottom_ && cy - tw(host_->y()) > 2 * n) host_->resize(host_->width(), px(cy - tw(host_->y())));
}

void SkinTitleBar::pointerMove(const QPointF& globalPx, Qt::MouseButtons buttons) {
    if (!host_) return;
    lastGlobalPx_ = globalPx;
    if (gesture_ == Gesture::Dragging) {
        host_->move((globalPx - dragOffsetPx_).toPoint());
        return;
    }
    if (gesture_ == Gesture::Resizing && (buttons & Qt::LeftButton)) {
        resizePass(tw(globalPx.x()), tw(globalPx.y()));
        resizePass(tw(globalPx.x()), tw(globalPx.y()));
    }
}

void SkinTitleBar::release() {
    const Gesture gesture = gesture_;
    gesture_ = Gesture::None;
    if (gesture == Gesture::Dragging && host_) {
        // The move is over: the rest of the press runs with the button up, which may put the
        // cursor on an edge the press point lies near.
        setHostCursor(Qt::ArrowCursor);
        beginResize(lastGlobalPx_, false);
    }

    if (flags_.MinimiseHover && showMinimise_ && flags_.MinimisePressed) {
        if (host_) host_->showMinimized();
    } else if (flags_.MaximiseHover && showMaximise_ && flags_.MaximisePressed) {
        if (hostMaximised())
            host_->showNormal();
        else
            maximiseToLimits();
    } else if (flags_.CloseHover && showClose_ && flags_.ClosePressed) {
        hoverTracking_ = false;
        unloading_ = true;
        mouseIsDown_ = false;
        buttonsRestored_ = false;
        // The host's own close handling runs as for any close. If it refuses, the host stays and so
        // does the skin's behaviour.
        const QPointer<SkinTitleBar> self(this);
        if (host_ && !host_->close() && self) {
            unloading_ = false;
            hoverTracking_ = true;
            layoutControl();
        }
        return;
    } else {
        flags_.ClosePressed = flags_.MaximisePressed = flags_.MinimisePressed = false;
        drawAllButtons();
    }
    mouseIsDown_ = false;
    buttonsRestored_ = false;

    // The end of the press: the buttons once more and the host refreshed.
    if (gesture != Gesture::None && !unloading_) {
        drawAllButtons();
        if (host_) host_->update();
    }
}

} // namespace uicontrols
