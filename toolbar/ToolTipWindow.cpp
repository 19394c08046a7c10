/*
 * Shows a tool tip, plain or balloon-shaped, after a delay and hides it again after a time or when
 * the owner is clicked, left or hidden. The constructor fixes the content and measures it once;
 * arm then stores the anchor and starts the delay, and the timer event leads to popUp, which
 * places the window, shapes it and starts the hide timer. Painting and the window mask use the
 * same outline, which depends on the stem position popUp has chosen. The two delays are shared by
 * all tips.
 */
#include "ToolTipWindow.h"

#include "host/Desktop.h"
#include "host/OleFont.h"

#include <QBitmap>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimerEvent>

namespace qktoolbar {

namespace {
// Read when a timer is started, so setDelays affects later starts and leaves a running timer as it
// is.
int gInitialDelayMs = 500;
int gAutoPopMs = 5000;
constexpr int kPad = 6;
constexpr int kStem = 14; // stem height of a balloon
constexpr int kMaxTextWidth = 300;
} // namespace

void ToolTipWindow::setDelays(int initialMs, int autoPopMs) {
    gInitialDelayMs = initialMs;
    gAutoPopMs = autoPopMs;
}

// The owner is also the parent widget, so Qt deletes the tip along with it. The event filter on
// the owner is what lets the tip notice clicks and the pointer leaving.
ToolTipWindow::ToolTipWindow(QWidget* owner, Style style, const QString& title, int icon, const QString& text,
                             const QColor& foreground, const QColor& background)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowTransparentForInput),
      owner_(owner), style_(style), title_(title), icon_(icon), text_(text), foreground_(foreground),
      background_(background) {
    setObjectName(QStringLiteral("tooltips_class32"));
    // The tip takes no pointer input, as the system's tips: shown under the pointer it must not
    // take the pointer from the toolbar (which would end the hover and hide the tip again).
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Clear corners show the desktop only where the desktop composites; elsewhere the window
    // takes the tip's shape instead (see popUp).
    if (host::desktopComposites()) setAttribute(Qt::WA_TranslucentBackground);
    font_ = host::toQFont(host::OleFont{QStringLiteral("Tahoma"), 8.25});
    // Replaces the point size by pixels, making the text size independent of the screen's
    // resolution. It equals 8.25 points at 96 dpi: 8.25 * 96 / 72 = 11.
    font_.setPixelSize(11);
    titleFont_ = font_;
    titleFont_.setBold(true);
    if (owner_) owner_->installEventFilter(this);
    // Must follow the font setup, as the layout is measured with both fonts and is not computed
    // again here.
    computeLayout();
}

ToolTipWindow::~ToolTipWindow() {
    if (owner_) owner_->removeEventFilter(this);
}

// Stacks an optional title row over the wrapped text and sizes the window around them. A plain tip
// with no title and text of 100 x 13 gets a body of 114 x 25, a text rectangle at (7, 6) and a
// window of 115 x 26. A balloon moves everything down by kStem.
void ToolTipWindow::computeLayout() {
    const QFontMetrics tfm(titleFont_), fm(font_);
    const bool hasTitle = !title_.isEmpty() || icon_ != 0;
    int titleW = 0, titleH = 0;
    if (hasTitle) {
        // The icon takes 16 pixels plus a gap of 6, the same 22 by which paintEvent moves the
        // title.
        titleW = (icon_ != 0 ? 16 + 6 : 0) + tfm.horizontalAdvance(title_);
        titleH = std::max(16, tfm.height());
    }
    const QRect textBounds = fm.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, text_);
    const int innerW = std::max(titleW, textBounds.width());
    const int innerH = titleH + (hasTitle ? 4 : 0) + textBounds.height();
    const int top = style_ == Style::Balloon ? kStem : 0;
    body_ = QRect(0, top, innerW + 2 * kPad + 2, innerH + 2 * kPad);
    titleRect_ = QRect(kPad + 1, top + kPad, innerW, titleH);
    textRect_ = QRect(kPad + 1, top + kPad + titleH + (hasTitle ? 4 : 0), innerW, textBounds.height());
    resize(body_.width() + 1, body_.bottom() + 2);
}

void ToolTipWindow::arm(const QPoint& globalAnchor) {
    anchor_ = globalAnchor;
    // Arming again restarts the full delay with the new anchor; without the kill the earlier timer
    // would go on running beside it.
    if (delayTimer_) killTimer(delayTimer_);
    delayTimer_ = startTimer(gInitialDelayMs);
}

void ToolTipWindow::popUp() {
    // Qt timers repeat until killed, so a delay left running would pop the tip up again and again.
    if (delayTimer_) killTimer(delayTimer_);
    delayTimer_ = 0;
    // A balloon hangs below the pointer with its stem on it; a plain tip sits under the pointer.
    QPoint pos = style_ == Style::Balloon ? QPoint(anchor_.x() - 16, anchor_.y()) : anchor_ + QPoint(0, 20);
    stemX_ = 16;
    if (const QScreen* screen = QGuiApplication::screenAt(anchor_)) {
        const QRect avail = screen->availableGeometry();
        if (pos.x() + width() > avail.right()) {
            const int shifted = std::max(avail.left(), avail.right() - width());
            // Moves the stem right by as much as the window went left, so its tip stays on the
            // anchor. With a right edge of 1919, width 200 and anchor x 1880, the window moves
            // from 1864 to 1719 and the stem from 16 to 161: 1719 + 161 = 1880.
            stemX_ += pos.x() - shifted;
            pos.setX(shifted);
        }
        pos.setX(std::max(pos.x(), avail.left()));
    }
    // Keeps the stem's base off the left rounded corner and inside the right edge. The inner max
    // keeps the upper bound from falling below 10 in a window narrower than 34, which std::clamp
    // does not allow.
    stemX_ = std::clamp(stemX_, 10, std::max(10, width() - 24));
    // Must come after stemX_ is final, because shape() draws the stem from it. The painter is
    // ended before the bitmap is used as a mask.
    if (!testAttribute(Qt::WA_TranslucentBackground)) {
        QBitmap shapeMask(size());
        shapeMask.fill(Qt::color0);
        QPainter p(&shapeMask);
        p.setPen(Qt::color1);
        p.setBrush(Qt::color1);
        p.drawPath(shape());
        p.end();
        setMask(shapeMask);
    }
    move(pos);
    show();
    raise();
    if (popTimer_) killTimer(popTimer_);
    popTimer_ = startTimer(gAutoPopMs);
}

void ToolTipWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() == delayTimer_) {
        popUp();
    } else if (event->timerId() == popTimer_) {
        killTimer(popTimer_);
        popTimer_ = 0;
        hide();
    }
}

// Cancels a pending tip as well as a visible one. The hide timer may still be running; it would
// only hide the window once more, and popUp replaces it. Returning false lets the owner handle its
// events as usual.
bool ToolTipWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Leave:
        case QEvent::Hide:
            if (delayTimer_) killTimer(delayTimer_);
            delayTimer_ = 0;
            hide();
            break;
        default:
            break;
        }
    }
    return false;
}

void ToolTipWindow::paintTitleIcon(QPainter& p, const QRect& r, int icon) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset centres a one-pixel pen on the pixels, so the outline stays inside r.
    const QRectF f = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    QFont glyphFont = host::toQFont(host::OleFont{QStringLiteral("Arial"), 8.25, true});
    glyphFont.setPixelSize(12);
    glyphFont.setBold(true);
    p.setFont(glyphFont);
    switch (icon) {
    case 1: // information: white "i" on a blue disc
        p.setPen(QColor(0, 60, 160));
        p.setBrush(QColor(40, 110, 220));
        p.drawEllipse(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("i"));
        break;
    case 2: { // warning: black "!" on a yellow triangle
        QPainterPath tri;
        tri.moveTo(f.center().x(), f.top());
        tri.lineTo(f.right(), f.bottom());
        tri.lineTo(f.left(), f.bottom());
        tri.closeSubpath();
        p.setPen(QColor(150, 110, 0));
        p.setBrush(QColor(255, 210, 40));
        p.drawPath(tri);
        p.setPen(Qt::black);
        // Lowering only the top edge moves the centred mark down by about half of 3 pixels, toward
        // the wide part of the triangle.
        p.drawText(r.adjusted(0, 3, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
        break;
    }
    case 3: // error: white cross on a red disc
        p.setPen(QColor(140, 0, 0));
        p.setBrush(QColor(215, 30, 30));
        p.drawEllipse(f);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(f.left() + 5, f.top() + 5), QPointF(f.right() - 5, f.bottom() - 5));
        p.drawLine(QPointF(f.right() - 5, f.top() + 5), QPointF(f.left() + 5, f.bottom() - 5));
        break;
    default:
        break;
    }
    p.restore();
}

QPainterPath ToolTipWindow::shape() const {
    QPainterPath outline;
    if (style_ == Style::Balloon) {
        outline.addRoundedRect(QRectF(body_).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QPainterPath stem;
        const double top = body_.top() + 0.5;
        // The base lies one pixel inside the body, so the union merges both into one outline with
        // no line between them. The tip is at stemX_, at the very top of the window.
        stem.moveTo(stemX_ + 2, top + 1);
        stem.lineTo(stemX_, 0.5);
        stem.lineTo(stemX_ + 16, top + 1);
        stem.closeSubpath();
        outline = outline.united(stem);
    } else {
        outline.addRect(QRectF(body_).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return outline;
}

void ToolTipWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath outline = shape();
    p.setPen(QPen(foreground_, 1));
    p.setBrush(background_);
    p.drawPath(outline);
    p.setRenderHint(QPainter::Antialiasing, false);
    int x = titleRect_.left();
    if (icon_ != 0) {
        // Centres the icon in the title row: a row 20 high puts it 2 pixels down.
        paintTitleIcon(p, QRect(x, titleRect_.top() + (titleRect_.height() - 16) / 2, 16, 16), icon_);
        x += 22;
    }
    p.setPen(foreground_);
    p.setFont(titleFont_);
    // QRect::right() is the last column inside, hence the + 1. With a 100-wide title at 7 and an
    // icon, x is 29 and the width left is 106 - 29 + 1 = 78.
    p.drawText(QRect(x, titleRect_.top(), titleRect_.right() - x + 1, titleRect_.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
    p.setFont(font_);
    // Uses the same font and word wrap as the measurement in computeLayout; changing one without
    // the other could make the text outgrow its rectangle.
    p.drawText(textRect_, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

} // namespace qktoolbar
