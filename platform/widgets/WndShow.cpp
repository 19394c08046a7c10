#include "WndShow.h"

#include <QEventLoop>
#include <QTimer>

namespace widgets {

WndShow::WndShow(QWidget* parent) : QWidget(parent) {
    // A non-visual control: it takes no room on its window.
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WndShow::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    style = bag.readInt(QStringLiteral("Style"), style);
    extendedStyle = bag.readInt(QStringLiteral("ExtendedStyle"), extendedStyle);
    steps = std::max(1, bag.readInt(QStringLiteral("Steps"), steps));
    stepInterval = std::max(0, bag.readInt(QStringLiteral("StepInterval"), stepInterval));
    blockWidth = std::max(1, bag.readInt(QStringLiteral("BlockWidth"), blockWidth));
    blockHeight = std::max(1, bag.readInt(QStringLiteral("BlockHeight"), blockHeight));
}

void WndShow::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Style"), style, int(PullShowing));
    bag.write(QStringLiteral("ExtendedStyle"), extendedStyle, 1);
    bag.write(QStringLiteral("Steps"), steps, 20);
    bag.write(QStringLiteral("StepInterval"), stepInterval, 50);
    bag.write(QStringLiteral("BlockWidth"), blockWidth, 20);
    bag.write(QStringLiteral("BlockHeight"), blockHeight, 20);
}

QRegion WndShow::regionAt(int step, int w, int h) const {
    step = std::clamp(step, 0, steps);
    if (step == steps) return QRegion(0, 0, w, h);
    if (step == 0) return QRegion();
    QRegion r;
    switch (style) {
    case BlindShowing: {
        if (extendedStyle == 1) { // vertical blind: every slat widens
            const int open = std::max(1, blockWidth * step / steps);
            for (int x = 0; x < w; x += blockWidth)
                r += QRect(x, 0, std::min(open, w - x), h);
        } else { // horizontal blind
            const int open = std::max(1, blockHeight * step / steps);
            for (int y = 0; y < h; y += blockHeight)
                r += QRect(0, y, w, std::min(open, h - y));
        }
        break;
    }
    case BlockShowing: { // blocks appear in a fixed scattered order
        const int cols = (w + blockWidth - 1) / blockWidth, rows = (h + blockHeight - 1) / blockHeight;
        const int total = cols * rows;
        const int shown = total * step / steps;
        for (int i = 0; i < total; ++i) {
            const int k =
                int((qint64(i) * 7919) % total); // a permutation when total is not a multiple of 7919
            if (k >= shown) continue;
            r += QRect((i % cols) * blockWidth, (i / cols) * blockHeight, blockWidth, blockHeight);
        }
        break;
    }
    case PullShowing:
    default: {
        const int hh = h * step / steps, ww = w * step / steps;
        switch (extendedStyle) {
        case 1:
            r = QRegion(0, h - hh, w, hh);
            break; // bottom to top
        case 2:
            r = QRegion(0, 0, w, hh);
            break; // top to bottom
        case 3:
            r = QRegion(0, 0, ww, h);
            break; // left to right
        default:
            r = QRegion(w - ww, 0, ww, h);
            break; // right to left
        }
        break;
    }
    }
    return r;
}

namespace {

void repaintWithin(QWidget* window, const QRegion& region) {
    window->update(region);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        const QRegion part = region.translated(-child->mapTo(window, QPoint(0, 0))) & child->rect();
        if (!part.isEmpty()) child->update(part);
    }
}

} // namespace

void WndShow::animate(bool showing) {
    QWidget* w = target_;
    if (!w) return;
    if (showing && w->isVisible() && w->mask().isEmpty()) return;
    if (!showing && !w->isVisible()) return;
    const QPointer<QWidget> guard(w);
    // The effect runs its own event loop: this control or its window may go away meanwhile.
    const QPointer<WndShow> self(this);
    const int total = steps;
    if (showing) {
        // An empty mask would mean "no mask": a pixel outside the window keeps it blank.
        w->setMask(QRegion(-1, -1, 1, 1));
        w->show();
        w->raise();
    }
    QEventLoop loop;
    QTimer timer;
    int step = 0;
    timer.setInterval(stepInterval);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        ++step;
        if (!guard || !self) {
            loop.quit();
            return;
        }
        const int s = showing ? step : total - step;
        const QRegion shown = regionAt(s, guard->width(), guard->height());
        guard->setMask(shown + QRect(-1, -1, 1, 1));
        // Controls that paint from their own kept drawing are not repainted where a growing region
        // uncovers them (the screen would keep what lay there before): each step repaints every
        // control the region reaches.
        if (showing) repaintWithin(guard, shown);
        if (step >= total) loop.quit();
    });
    timer.start();
    loop.exec();
    timer.stop();
    if (guard) {
        guard->clearMask();
        if (!showing) guard->hide();
        // Controls that paint from their own kept drawing can miss the exposures of a growing
        // region: the revealed window is repainted whole once it stands.
        if (showing)
            for (QWidget* child : guard->findChildren<QWidget*>())
                child->update();
    }
    if (self) emit finished();
}

void WndShow::Show() {
    animate(true);
}
void WndShow::Hide() {
    animate(false);
}

} // namespace widgets
