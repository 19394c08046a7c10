/*
 * Ties a host's top-level window to a picture, a message hook and a settings file. Client() has to
 * come first: skinning, dragging and the options menu do nothing while window_ is null. Mouse
 * messages pass from the hook to WidgetWindowProc, which looks up the hit region and emits the
 * signals, while painting goes through eventFilter. The first move over the window starts a timer
 * whose ticks reach HoverTimerProc through the hook. Those two methods share tracking_,
 * leaveCounter_ and hoverRegion_ to decide when the pointer has come and gone.
 */
#include "DesktopWidget.h"

#include "imaging/cImage32.h"
#include "imaging/qt/QtBridge.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace agenda {

namespace {

// This holder and the two below keep their function in a local static built on the first call, so
// one can be set at any moment. An empty function means that the real cursor, window lookup or
// menu is used.
std::function<QPoint()>& cursorProbe() {
    static std::function<QPoint()> probe;
    return probe;
}
std::function<QWidget*(const QPoint&)>& windowAtProbe() {
    static std::function<QWidget*(const QPoint&)> probe;
    return probe;
}
std::function<int(QMenu&)>& menuChooser() {
    static std::function<int(QMenu&)> chooser;
    return chooser;
}

QPoint globalCursor() {
    return cursorProbe() ? cursorProbe()() : QCursor::pos();
}

QWidget* windowAt(const QPoint& global) {
    return windowAtProbe() ? windowAtProbe()(global) : QApplication::topLevelAt(global);
}

const QString kSection = QStringLiteral("WIDGET");
const QVariant kMain = QStringLiteral("MAIN");

} // namespace

// The right and bottom tests run last, so they win when the rectangle is too large. With a bound
// of 0 to 99 and a 150 wide rectangle at -10, the left moves to 0, the right edge is then 149, and
// moving it to 99 leaves the left at -50.
QRect clipToBound(QRect r, const QRect& bound) {
    const int w = r.width();
    const int h = r.height();
    if (r.left() < bound.left()) r.moveLeft(bound.left());
    if (r.top() < bound.top()) r.moveTop(bound.top());
    if (r.right() > bound.right()) r.moveRight(bound.right());
    if (r.bottom() > bound.bottom()) r.moveBottom(bound.bottom());
    r.setSize({w, h});
    return r;
}

void DesktopWidget::setCursorProbe(std::function<QPoint()> probe) {
    cursorProbe() = std::move(probe);
}
void DesktopWidget::setWindowAtProbe(std::function<QWidget*(const QPoint&)> probe) {
    windowAtProbe() = std::move(probe);
}
void DesktopWidget::setMenuChooser(std::function<int(QMenu&)> chooser) {
    menuChooser() = std::move(chooser);
}

// The ids 1 and 2 given to the handlers are the ones Client() and SetCallbackAddress(4, 2) name
// later, so they must change together.
DesktopWidget::DesktopWidget(const QString& folder, QObject* parent) : QObject(parent), ini_(folder) {
    hook_.setWindowHandler(1, [this](HookMessage& m) { WidgetWindowProc(m); });
    hook_.setCallbackHandler(2, [this](const QVector<qintptr>& args) { return HoverTimerProc(args); });
    hoverTimer_.setInterval(10);
    connect(&hoverTimer_, &QTimer::timeout, this, [this] {
        if (window_)
            (void)hook_.invokeCallback(hoverEntry_, {reinterpret_cast<qintptr>(window_.data()), WM_TIMER,
                                                     reinterpret_cast<qintptr>(this) + 1,
                                                     qintptr(QDateTime::currentMSecsSinceEpoch())});
    });
}

// The handlers capture this, so the hook must let go of them before the members die. The timer
// stops before the callbacks are released, so that no tick uses a released entry.
DesktopWidget::~DesktopWidget() {
    if (window_) window_->removeEventFilter(this);
    hook_.ReleaseAllSubclasses();
    hoverTimer_.stop();
    hook_.ReleaseAllCallbacks();
    regions_.clear();
}

bool DesktopWidget::IsLayeredSupported() const {
    const QScreen* screen = window_ ? window_->screen() : QGuiApplication::primaryScreen();
    return screen && screen->depth() >= 16;
}

// Client() calls this before it shows the window, because Qt wants the translucency attribute set
// by then. On Windows it also needs the frameless flag, which Client() adds next.
bool DesktopWidget::SetLayeredStyle() {
    if (!window_ || !IsLayeredSupported()) return false;
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_NoSystemBackground);
    return true;
}

int DesktopWidget::storedZOrder() const {
    return int(
        std::nearbyint(leadingNumber(ini_.IniReadValue(kSection, QStringLiteral("Z-ORDER"), QString()))));
}

// Takes 0 for normal, 1 for bottom and 2 for top. Qt hides a window whose flags change and may
// move it, hence the saved position, the flag comparison that avoids a needless change, and the
// show() at the end.
void DesktopWidget::applyZOrder(int zorder) {
    if (!window_) return;
    Qt::WindowFlags flags =
        window_->windowFlags() & ~(Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint);
    if (zorder == 1) flags |= Qt::WindowStaysOnBottomHint;
    if (zorder == 2) flags |= Qt::WindowStaysOnTopHint;
    const QPoint at = window_->pos();
    if (flags != window_->windowFlags()) window_->setWindowFlags(flags);
    window_->move(at);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->show();
}

bool DesktopWidget::Client(QWidget* window, const QString& appId) {
    if (appId.isEmpty() || !window) return false;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (!SetLayeredStyle()) return false;
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    window->setMouseTracking(true); // every move over the window is reported, as to a layered window
    // The name must be set before the order and position are read below, or they would come from
    // the program's default file.
    ini_.IniSetFileName(appId + QStringLiteral(".INI"));
    if (hook_.SubclassWindowEx(window, 0, 1)) {
        for (const int m : {WM_MOVING, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONUP,
                            WM_MBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONDOWN,
                            WM_RBUTTONUP, WM_CLOSE, WM_DESTROY})
            hook_.AddInterceptedMessage(window, m, 1);
    }
    // Installed after the interception, so that it sees the paint events first.
    window->installEventFilter(this);
    // A stored order the widget does not know is taken as normal: the window must show.
    const int z = storedZOrder();
    applyZOrder(z == 1 || z == 2 ? z : 0);
    // A missing position reads as 0, and fractions are rounded: 12.6 gives 13.
    const int x =
        int(std::nearbyint(leadingNumber(ini_.IniReadValue(kSection, QStringLiteral("POSX"), QString()))));
    const int y =
        int(std::nearbyint(leadingNumber(ini_.IniReadValue(kSection, QStringLiteral("POSY"), QString()))));
    window->move(x, y);
    return true;
}

bool DesktopWidget::ApplySkin(const imaging::cImage32& picture, int opacity) {
    if (!window_) return false;
    QImage image = imaging::qt::toQImage(picture);
    const bool ok = ApplySkin(image, opacity);
    // The window's shape: the picture's visible pixels, as the region builder sees them.
    const QRegion shape = imaging::qt::toQRegion(picture.CreateRegion(2));
    // An empty region is not applied, so the mask set earlier stays in force.
    if (!shape.isEmpty()) window_->setMask(shape);
    return ok;
}

bool DesktopWidget::ApplySkin(const QImage& picture, int opacity) {
    if (!window_) return false;
    // Integer arithmetic drops the fraction: 50 % gives 50 * 255 / 100 = 127, and eventFilter
    // divides by 255 again to get the painter's opacity.
    alpha_ = std::clamp(opacity, 0, 100) * 255 / 100;
    skin_ = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!skin_.isNull() && window_->size() != skin_.size()) window_->resize(skin_.size());
    window_->update();
    return true;
}

bool DesktopWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Paint) {
        QPainter p(window_);
        // Source mode replaces the old pixels with transparent ones. Without this, translucent
        // parts of the skin would build up over what was painted before.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(window_->rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setOpacity(alpha_ / 255.0);
        p.drawImage(0, 0, skin_);
        // Returning true keeps the window's own paint handler from running and drawing over the
        // skin.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

int DesktopWidget::HitTest(int x, int y) const {
    for (int i = 0; i < regions_.size(); ++i)
        if (regions_[i].region.contains(QPoint(x, y))) return i + 1;
    return 0;
}

// Regions are only ever appended while the widget lives, so an index kept in hoverRegion_ or
// pressRegion_ goes on meaning the same region. Where regions overlap, the one added first wins.
void DesktopWidget::AddRegion(const QRegion& region, const QVariant& data) {
    regions_.append({region, data});
}

void DesktopWidget::regionAt(const QPoint& p, int* index, QVariant* data) const {
    *index = HitTest(p.x(), p.y());
    *data = *index > 0 ? regions_[*index - 1].data : kMain;
}

QPoint DesktopWidget::cursorInClient() const {
    return window_ ? window_->mapFromGlobal(globalCursor()) : QPoint();
}

void DesktopWidget::DragMe() {
    if (!window_ || lockInPlace_) return;
    if (QWindow* handle = window_->windowHandle(); handle && handle->startSystemMove()) return;
    // Without a system move (some platforms), the widget moves the window itself until the
    // button goes up.
    dragging_ = true;
    // Keeps the distance from the window's corner to the cursor. With the cursor at (500, 300) and
    // the window at (480, 290) it is (20, 10), so a later move to (510, 305) puts the window at
    // (490, 295).
    dragOffset_ = globalCursor() - window_->pos();
}

// Stores the frame's corner, which is also what move() takes when Client() restores it.
void DesktopWidget::savePosition() {
    if (!window_) return;
    const QRect r = window_->frameGeometry();
    (void)ini_.IniWriteValue(kSection, QStringLiteral("POSX"), QString::number(r.left()));
    (void)ini_.IniWriteValue(kSection, QStringLiteral("POSY"), QString::number(r.top()));
}

void DesktopWidget::WidgetWindowProc(HookMessage& m) {
    // Mouse messages carry where they happened; others take the cursor.
    QPoint at = cursorInClient();
    if (m.event) {
        const auto t = m.event->type();
        if (t == QEvent::MouseMove || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
            t == QEvent::MouseButtonDblClick)
            at = static_cast<QMouseEvent*>(m.event)->position().toPoint();
    }
    int index = 0;
    QVariant data;
    switch (m.message) {
    case WM_CLOSE:
    case WM_DESTROY:
        savePosition();
        break;
    case WM_MOUSEMOVE:
        // While the widget drags the window itself, moves only shift it, and hover tracking waits
        // until the button goes up.
        if (dragging_ && window_) {
            const QPoint global = window_->mapToGlobal(at);
            window_->move(global - dragOffset_);
            break;
        }
        if (!tracking_) {
            tracking_ = true;
            // A count above 0 means that the pointer left a short while ago and the timer is still
            // running, so it needs no second start.
            if (leaveCounter_ == 0) {
                hoverEntry_ = hook_.SetCallbackAddress(4, 2);
                hoverTimer_.start();
            }
            emit MouseEnter(at.x(), at.y(), 0, kMain);
        }
        // One move does one thing: leaving a region is reported now, and a neighbouring region
        // under the pointer is entered on the next move. Until the pointer leaves the current
        // region, an overlapping one is not considered.
        if (hoverRegion_ > 0) {
            if (hoverRegion_ <= regions_.size() && regions_[hoverRegion_ - 1].region.contains(at)) break;
            const int left = hoverRegion_;
            hoverRegion_ = 0;
            emit MouseLeave(left, left <= regions_.size() ? regions_[left - 1].data : kMain);
        } else {
            regionAt(at, &index, &data);
            if (index > 0) {
                hoverRegion_ = index;
                emit MouseEnter(at.x(), at.y(), index, data);
            }
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        // The codes are one bit per button, with the same values as Qt's: left 1, right 2, middle
        // 4.
        const int button = m.message == WM_LBUTTONDOWN ? 1 : m.message == WM_RBUTTONDOWN ? 2 : 4;
        regionAt(at, &index, &data);
        pressRegion_ = index;
        emit MouseDown(button, at.x(), at.y(), index, data);
        break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        dragging_ = false;
        const int button = m.message == WM_LBUTTONUP ? 1 : m.message == WM_RBUTTONUP ? 2 : 4;
        regionAt(at, &index, &data);
        // A click needs press and release in the same region, and it comes before MouseUp.
        // pressRegion_ is -1 between presses, which no index equals, so a release without a press
        // is no click.
        if (index == pressRegion_) emit MouseClick(button, at.x(), at.y(), index, data);
        emit MouseUp(button, at.x(), at.y(), index, data);
        pressRegion_ = -1;
        break;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
        const int button = m.message == WM_LBUTTONDBLCLK ? 1 : m.message == WM_RBUTTONDBLCLK ? 2 : 4;
        regionAt(at, &index, &data);
        emit MouseDblClick(button, at.x(), at.y(), index, data);
        break;
    }
    case WM_MOVING:
        if (clipMode_ != 0 && window_ && !clipping_) {
            const QScreen* screen = window_->screen();
            if (!screen) break;
            const QRect bound = clipMode_ == 1 ? screen->availableGeometry() : screen->virtualGeometry();
            const QRect now = window_->frameGeometry();
            const QRect kept = clipToBound(now, bound);
            if (kept != now) {
                // Guards against clipping again if this move() itself brings in another WM_MOVING.
                clipping_ = true;
                window_->move(window_->pos() + (kept.topLeft() - now.topLeft()));
                clipping_ = false;
            }
        }
        break;
    default:
        break;
    }
}

// Makes the same call as the timer's handler but passes 0 as the time. It takes a callback entry
// itself if no mouse move has done so yet.
void DesktopWidget::hoverTick() {
    if (hoverEntry_ == 0) hoverEntry_ = hook_.SetCallbackAddress(4, 2);
    (void)hook_.invokeCallback(hoverEntry_, {reinterpret_cast<qintptr>(window_.data()), WM_TIMER,
                                             reinterpret_cast<qintptr>(this) + 1, 0});
}

// leaveCounter_ is 0 while the pointer is over the window. The first tick away sets it to 1 and
// reports the leave, and later ticks count up to 100. The tick after that stops the timer and
// emits HideMenu, so about 101 ticks of 10 ms pass. A cursor still inside the frame but over
// another window puts the count back to 1.
qint32 DesktopWidget::HoverTimerProc(const QVector<qintptr>&) {
    if (!window_) return 0;
    const QPoint cursor = globalCursor();
    if (windowAt(cursor) == window_) {
        leaveCounter_ = 0;
        return 0;
    }
    if (leaveCounter_ >= 100) {
        leaveCounter_ = 0;
        tracking_ = false;
        hoverTimer_.stop();
        emit HideMenu();
    } else if (leaveCounter_ > 0) {
        // Over something that covers the window (a menu of its own): not gone yet.
        leaveCounter_ = window_->frameGeometry().contains(cursor) ? 1 : leaveCounter_ + 1;
    } else {
        // Clearing this lets the next move over the window emit MouseEnter again.
        tracking_ = false;
        leaveCounter_ = 1;
        emit MouseLeave(0, kMain);
        // The region's leave follows the window's own, and it is sent here because no further
        // mouse move will report it.
        if (hoverRegion_ > 0) {
            const int left = hoverRegion_;
            hoverRegion_ = 0;
            emit MouseLeave(left, left <= regions_.size() ? regions_[left - 1].data : kMain);
        }
    }
    return 0;
}

int DesktopWidget::PopUpOptions(bool applySettings) {
    if (!window_) return 0;
    const int z = storedZOrder();
    QMenu menu(window_);
    auto* group = new QActionGroup(&menu);
    const std::pair<int, const char*> items[] = {
        {1, "Normal"}, {2, "Always at Bottom"}, {3, "Always on Top"}};
    for (const auto& [id, text] : items) {
        QAction* a = menu.addAction(QString::fromLatin1(text));
        a->setData(id);
        a->setCheckable(true);
        // Menu ids are one above the stored order, so a stored 2 checks "Always on Top", id 3. A
        // stored value outside 0 to 2 checks nothing.
        a->setChecked(z == id - 1);
        group->addAction(a);
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Refresh"))->setData(5);
    menu.addAction(QStringLiteral("Close"))->setData(6);
    int command = 0;
    if (menuChooser()) {
        command = menuChooser()(menu);
    } else if (QAction* chosen = menu.exec(globalCursor())) {
        command = chosen->data().toInt();
    }
    if (applySettings) {
        switch (command) {
        case 1:
        case 2:
        case 3:
            applyZOrder(command - 1);
            (void)ini_.IniWriteValue(kSection, QStringLiteral("Z-ORDER"), QString::number(command - 1));
            break;
        case 5:
            window_->repaint();
            break;
        case 6:
            // Queued, so that the window closes from the event loop after this method has returned
            // and its menu, a child of the window, is gone.
            QMetaObject::invokeMethod(window_, "close", Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return command;
}

} // namespace agenda
