/*
 * Draws a window frame from picture pieces and lets its title bar move the window. RePos is the
 * centre: a resize or a change of edges leads to it, and it places the pieces in dependency order,
 * lets the derived skin adjust them, then rebuilds the skin's mask and, if asked, the parent's
 * clipped corners. SkinPiece turns mouse events into signals, which the title pieces feed to
 * startMove, continueMove and endMove. The static functions restyle and centre a host window,
 * while BindingGuard marks it as busy with intermediate sizes.
 */
#include "FrameSkin.h"

#include "host/SeenPart.h"

#include "host/OleFont.h"
#include "host/Twips.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace qkxp {

// ---- pieces ----------------------------------------------------------------------------------

SkinPiece::SkinPiece(const QString& name, QWidget* parent) : QWidget(parent) {
    // The object name is the key by which FrameSkin::piece finds this piece.
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets the moved signal fire while no button is held.
    setMouseTracking(true);
    QFont f(host::mapFontFamily(QStringLiteral("MS Sans Serif")));
    // A size in pixels keeps the text in step with the fixed 13-pixel caption height, whatever the
    // screen's resolution.
    f.setPixelSize(11);
    f.setBold(true);
    f.setHintingPreference(QFont::PreferFullHinting);
    setFont(f);
}

void SkinPiece::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void SkinPiece::setText(const QString& text) {
    text_ = text;
    update();
}

void SkinPiece::setTextColor(const QColor& c) {
    textColor_ = c;
    update();
}

void SkinPiece::setTextAlignment(Qt::Alignment a) {
    alignment_ = a;
    update();
}

void SkinPiece::place(double left, double top, double width, double height) {
    // The exact place is kept because RePos positions other pieces from it; only the widget's
    // geometry is rounded.
    place_ = QRectF(left, top, width, height);
    // Edges are rounded, not the width, so pieces that share an edge meet without a gap. Left 6.5
    // and width 100 give edges 7 and 107. A negative width, as in a narrow window, becomes 0.
    const int l = int(std::lround(left)), t = int(std::lround(top));
    const int r = int(std::lround(left + width)), b = int(std::lround(top + height));
    setGeometry(l, t, std::max(0, r - l), std::max(0, b - t));
}

int SkinPiece::textWidth() const {
    return fontMetrics().horizontalAdvance(text_);
}

void SkinPiece::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!picture_.isNull()) p.drawImage(rect(), picture_);
    if (!text_.isEmpty()) {
        p.setPen(textColor_);
        p.drawText(rect(), int(alignment_ | Qt::TextSingleLine), text_);
    }
}

void SkinPiece::mousePressEvent(QMouseEvent* e) {
    // Overwritten by each press, so pressing another button during a left press cancels the click.
    leftDown_ = e->button() == Qt::LeftButton;
    emit pressed(e);
}

void SkinPiece::mouseMoveEvent(QMouseEvent* e) {
    emit moved(e);
}

void SkinPiece::mouseReleaseEvent(QMouseEvent* e) {
    emit released(e);
    // A click needs a left press and a left release inside the piece. released goes out first, and
    // leftDown_ is cleared before clicked, so a slot that opens a dialog leaves no press pending.
    const bool click = leftDown_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    leftDown_ = false;
    if (click) emit clicked();
}

// Qt delivers this in place of the second press. leftDown_ therefore stays false, and the release
// that follows emits no second clicked.
void SkinPiece::mouseDoubleClickEvent(QMouseEvent* e) {
    (void)e;
    emit doubleClicked();
}

// ---- pictures --------------------------------------------------------------------------------

const SkinPictures& SkinPictures::get() {
    // Loaded once, on the first call. A picture that cannot be loaded stays a null image, which
    // SkinPiece::paintEvent skips.
    static const SkinPictures pictures = [] {
        SkinPictures s;
        auto load = [](const QString& name) {
            return QImage(QStringLiteral(":/qkxp/skin/%1.png").arg(name));
        };
        // The order must match the Frame enum, since i picks both the file and the slot: i = 6
        // loads bottomright_a into active[BottomRight].
        const char* frames[FrameCount] = {"title", "titleleft", "titleright",  "left",
                                          "right", "bottom",    "bottomright", "bottomleft"};
        for (int i = 0; i < FrameCount; ++i) {
            s.active[i] = load(QLatin1String(frames[i]) + QStringLiteral("_a"));
            s.inactive[i] = load(QLatin1String(frames[i]) + QStringLiteral("_i"));
        }
        for (int i = 0; i < 4; ++i) {
            s.cbClose[i] = load(QStringLiteral("close_%1").arg(i));
            s.cbHelp[i] = load(QStringLiteral("help_%1").arg(i));
            s.cbRestore[i] = load(QStringLiteral("restore_%1").arg(i));
        }
        // The minimize and maximize buttons have five pictures each, so they cannot share the loop
        // of four.
        for (int i = 0; i < 5; ++i) {
            s.cbMin[i] = load(QStringLiteral("min_%1").arg(i));
            s.cbMax[i] = load(QStringLiteral("max_%1").arg(i));
        }
        return s;
    }();
    return pictures;
}

// ---- the skin --------------------------------------------------------------------------------

FrameSkin::FrameSkin(QWidget* parent, bool withHelpButton, Qt::Alignment captionAlignment) : QWidget(parent) {
    const SkinPictures& pics = SkinPictures::get();
    // Each piece becomes a child of the skin, and later children stack above earlier ones. The
    // size given here serves RePos until the piece has been placed.
    auto make = [this](const char* name, const QImage& pic, QSize size) {
        auto* p = new SkinPiece(QString::fromLatin1(name), this);
        p->setPicture(pic);
        p->resize(size);
        return p;
    };
    // Back to front: the frame, then the shadow, the title, the icon and the buttons.
    titleLeft_ = make("TitleLeft", pics.active[SkinPictures::TitleLeft], {10, 30});
    title_ = make("Title", pics.active[SkinPictures::Title].copy(), {1, 30}); // the design's own copy
    titleRight_ = make("TitleRight", pics.active[SkinPictures::TitleRight], {10, 30});
    left_ = make("Left", pics.active[SkinPictures::Left], {4, 1});
    right_ = make("Right", pics.active[SkinPictures::Right], {4, 1});
    bottom_ = make("Bottom", pics.active[SkinPictures::Bottom], {1, 4});
    bottomLeft_ = make("BottomLeft", pics.active[SkinPictures::BottomLeft], {4, 4});
    bottomRight_ = make("BottomRight", pics.active[SkinPictures::BottomRight], {4, 4});
    caption2_ = make("Caption2", QImage(), {100, 13});
    caption2_->setTextColor(QColor(0x0A, 0x18, 0x83)); // &H0083180A
    caption2_->setTextAlignment(captionAlignment | Qt::AlignVCenter);
    caption1_ = make("Caption1", QImage(), {100, 13});
    caption1_->setTextColor(Qt::white);
    caption1_->setTextAlignment(captionAlignment | Qt::AlignVCenter);
    titleIcon_ = make("TitleIcon", QImage(), {16, 16});
    closeButton_ = make("CloseButton", pics.cbClose[0], {21, 21});
    closeButton_->setToolTip(QStringLiteral("Close"));
    maximizeButton_ = make("MaximizeButton", pics.cbMax[0], {21, 21});
    maximizeButton_->setToolTip(QStringLiteral("Maximize"));
    minimizeButton_ = make("MinimizeButton", pics.cbMin[0], {21, 21});
    minimizeButton_->setToolTip(QStringLiteral("Minimize"));
    // Without a help button the pointer stays null, so its users must test it. With one, it starts
    // hidden.
    if (withHelpButton) {
        helpButton_ = make("HelpButton", pics.cbHelp[0], {21, 21});
        helpButton_->setToolTip(QStringLiteral("Help"));
        helpButton_->hide();
    }
    // The title bar: what a note beside a box never stands over.
    for (SkinPiece* p : {titleLeft_, title_, titleRight_, caption1_, caption2_, titleIcon_, closeButton_,
                         maximizeButton_, minimizeButton_, helpButton_})
        host::markTitleBar(p);
    // The icon and the buttons are left out, so a press on them does not start a move.
    for (SkinPiece* p : {titleLeft_, title_, titleRight_, caption1_, caption2_}) {
        connect(p, &SkinPiece::pressed, this, &FrameSkin::startMove);
        connect(p, &SkinPiece::moved, this, &FrameSkin::continueMove);
        connect(p, &SkinPiece::released, this, [this](QMouseEvent*) { endMove(); });
    }
}

FrameSkin::~FrameSkin() {
    // The interceptor was given this skin as its event sink, so it is detached before the skin's
    // members are destroyed.
    hostInterceptor_.detach();
}

SkinPiece* FrameSkin::piece(const QString& name) const {
    // Searches direct children only and returns null when no piece has the name.
    return findChild<SkinPiece*>(name, Qt::FindDirectChildrenOnly);
}

int FrameSkin::borderStyle(const QWidget* w) {
    const QVariant v = w->property("BorderStyle");
    return v.isValid() ? v.toInt() : 2; // a window without a stated border style is sizable
}

void FrameSkin::applyMinimumSize(QWidget* w) {
    if (w->width() < kMinWidth || w->height() < kMinHeight)
        w->resize(std::max(w->width(), kMinWidth), std::max(w->height(), kMinHeight));
}

void FrameSkin::resizeEvent(QResizeEvent*) {
    RePos();
}

void FrameSkin::RePos() {
    // On a visible skin this resize can re-enter RePos through resizeEvent. The inner call finds
    // the size large enough, so the recursion ends, and W and H are read afterwards.
    applyMinimumSize(this);
    const double W = width(), H = height();
    // Prefers the exact placed width and falls back to the widget's own width while the piece has
    // no place yet.
    auto w = [](const SkinPiece* p) {
        return p->placeF().width() > 0 ? p->placeF().width() : double(p->width());
    };
    auto h = [](const SkinPiece* p) {
        return p->placeF().height() > 0 ? p->placeF().height() : double(p->height());
    };
    // The order matters from here on, because later pieces read placeF of earlier ones. In a
    // window 200 high the bottom corners start at 196, so the sides run from 30 for 166 pixels.
    titleLeft_->place(0, 0, 10, 30);
    title_->place(w(titleLeft_), 0, W - w(titleLeft_) - w(titleRight_), 30);
    titleRight_->place(title_->placeF().left() + title_->placeF().width(), 0, 10, 30);
    bottomLeft_->place(0, H - 4, 4, 4);
    bottomRight_->place(W - 4, H - 4, 4, 4);
    left_->place(0, titleLeft_->placeF().top() + 30, 4, bottomLeft_->placeF().top() - 30);
    right_->place(W - 4, titleRight_->placeF().top() + 30, 4, bottomRight_->placeF().top() - 30);
    bottom_->place(4, H - 4, W - 8, 4);
    const double titleH = 30;
    auto button = [&](SkinPiece* b, double leftEdge) {
        b->place(leftEdge - 21 - 2, (titleH - 21) / 2, 21, 21);
    };
    // Buttons are laid from the right, each 21 wide with a gap of 2. In a window 300 wide the
    // right border starts at 296, close at 273, maximize at 250 and minimize at 227.
    button(closeButton_, right_->placeF().left());
    button(maximizeButton_, closeButton_->placeF().left());
    // Help takes the same slot as maximize, so the two are not meant to be shown together.
    if (helpButton_) button(helpButton_, closeButton_->placeF().left());
    button(minimizeButton_, maximizeButton_->placeF().left());
    const double iconW = w(titleIcon_), iconH = h(titleIcon_);
    titleIcon_->place(left_->placeF().left() + 4 + 2, (titleH - iconH) / iconTopDivisor(), iconW, iconH);

    const bool iconShown = !titleIcon_->isHidden();
    const double I = titleIcon_->placeF().left() + iconW;
    const double E = left_->placeF().left() + 4;
    double captionW = minimizeButton_->placeF().left() - I - 10;
    const bool minHidden = minimizeButton_->isHidden(), maxHidden = maximizeButton_->isHidden();
    if (minHidden) captionW = maximizeButton_->placeF().left() - I - 10;
    if (minHidden && !iconShown) captionW = maximizeButton_->placeF().left() - E - 10;
    if (minHidden && maxHidden) captionW = closeButton_->placeF().left() - I - 10;
    if (minHidden && maxHidden && !iconShown) captionW = closeButton_->placeF().left() - E - 10;
    // The white caption sits 1 pixel right of and 2 pixels above the dark one, which lies behind
    // it and reads as its shadow.
    caption1_->place(iconShown ? I + 3 : E + 2.5, (titleH - 13) / 2 - 1, captionW, 13);
    caption2_->place(iconShown ? I + 2 : E + 1.5, (titleH - 13) / 2 + 1, captionW, 13);
    // Must come before updateMask, so that pieces the derived skin moves, shows or hides here are
    // masked by their final state.
    afterLayout();
    updateMask();
    if (transparentEdges_) ReTrans();
}

void FrameSkin::updateMask() {
    QRegion shown;
    for (SkinPiece* p : findChildren<SkinPiece*>(QString(), Qt::FindDirectChildrenOnly)) {
        // isHidden is used because isVisible would be false for every piece until the window is
        // shown. After a piece is shown or hidden the mask has to be rebuilt, or it will not
        // match.
        if (!p->isHidden()) shown += p->geometry();
    }
    setMask(shown);
}

void FrameSkin::TransparentEdges() {
    // Set before RePos, which ends by cutting the corners; later layouts then repeat the cut at
    // the new size.
    transparentEdges_ = true;
    RePos();
}

QRegion FrameSkin::clippedCornerRegion(int w, int h) {
    QRegion r;
    // Right and bottom are exclusive, and empty rectangles are dropped for tiny windows. With w =
    // 113 the first row covers pixels 5 to 107.
    auto rect = [&r](int l, int t, int right, int b) {
        if (right > l && b > t) r += QRect(l, t, right - l, b - t);
    };
    rect(5, 0, w - 5, 1);
    rect(3, 1, w - 3, 2);
    rect(2, 2, w - 2, 3);
    rect(1, 3, w - 1, 4);
    rect(1, 4, w - 1, 5);
    rect(0, 5, w, h);
    return r;
}

void FrameSkin::ReTrans() {
    applyMinimumSize(this);
    // The region comes from the skin's size but is set on the parent, so the skin must already be
    // as large as the parent or part of the parent is cut off.
    if (QWidget* container = parentWidget()) container->setMask(clippedCornerRegion(width(), height()));
}

void FrameSkin::ReTransObj(QWidget* object) {
    if (!object) return;
    applyMinimumSize(object);
    object->setMask(clippedCornerRegion(object->width(), object->height()));
}

namespace {
// Kept as a property on the window itself, so that the static isBinding can answer without knowing
// which skin is at work.
const char* const kBindingProperty = "qkxpSkinBinding";
}

bool FrameSkin::isBinding(const QWidget* window) {
    return window && window->property(kBindingProperty).toBool();
}

FrameSkin::BindingGuard::BindingGuard(QWidget* window) : window_(window) {
    if (!window_) return;
    // The earlier value is saved so that guards can nest: an inner guard puts back true, and only
    // the outermost clears the mark and posts the event.
    was_ = window_->property(kBindingProperty).toBool();
    window_->setProperty(kBindingProperty, true);
}

FrameSkin::BindingGuard::~BindingGuard() {
    // window_ is a QPointer, so it is null here if the window was destroyed during the binding.
    if (!window_) return;
    window_->setProperty(kBindingProperty, was_);
    // The window may lay itself out and take its own place again now that the skin has sized and
    // centred it.
    if (!was_) QCoreApplication::postEvent(window_, new QEvent(boundEventType()));
}

QEvent::Type FrameSkin::boundEventType() {
    // Registered once, so the poster and the receivers compare against the same number.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void FrameSkin::restyle(QWidget* window, Qt::WindowFlags flags) {
    // Returning early spares an unchanged window the hiding that setWindowFlags would cause.
    if (window->windowFlags() == flags) return;
    QWindow* handle = window->windowHandle();
    if (!window->isVisible() || !handle) {
        window->setWindowFlags(flags);
        return;
    }
    // QWidget::setWindowFlags hides a shown window, to be shown again. On X a window taken off the
    // screen that way and put straight back races the window manager: until it has taken the
    // window off as well, the request to show it again can be dropped, and the window is never
    // seen although the program has it shown. Only hints change here, which the window system
    // takes on a window where it stands.
    window->overrideWindowFlags(flags);
    // overrideWindowFlags changes only the widget's own record; this call passes the flags to the
    // window system. Both are needed to keep the two in agreement.
    handle->setFlags(flags);
}

int FrameSkin::styledHeight(const QWidget* form, int height) {
    // The subtraction is done in twips, before the conversion back. At 15 twips to a pixel, a
    // height of 300 is 4500 twips, less 365 is 4135, or about 275.7 pixels.
    return borderStyle(form) != 0 ? host::twipsToPixels(host::pixelsToTwips(height) - 365) : height;
}

void FrameSkin::centreOnScreen(QWidget* form) {
    if (const QScreen* screen = form->screen()) {
        // The screen's own origin is added so that a window on a second screen stays there: on a
        // 1920-wide screen starting at 1920, a 600-wide window goes to 2580.
        const QRect s = screen->geometry();
        form->move(s.left() + (s.width() - form->width()) / 2, s.top() + (s.height() - form->height()) / 2);
    }
}

// The window is styled and placed before it is shown, and never shown only to be hidden: it goes
// on the screen once, where it ends.
void FrameSkin::SetStyle(QWidget* form, bool isHide) {
    if (!form || !form->isWindow()) return;
    if (isHide) {
        form->hide();
        form->setGeometry(0, 0, 0, 0);
    }
    // The frame hint comes first, then the size, then the centring that depends on it, and showing
    // last. The height is taken from the window as it stands, so a second call would take the
    // caption off again.
    restyle(form, form->windowFlags() | Qt::FramelessWindowHint);
    form->resize(form->width(), styledHeight(form, form->height()));
    centreOnScreen(form);
    if (!isHide) form->show();
}

void FrameSkin::setTopMost(QWidget* window, int topMost) {
    // Values other than -1 and 0 leave the hints alone; FormOnTop raises the window for those.
    const Qt::WindowFlags flags = window->windowFlags();
    if (topMost == -1)
        restyle(window, flags | Qt::WindowStaysOnTopHint);
    else if (topMost == 0)
        restyle(window, flags & ~Qt::WindowStaysOnTopHint);
}

void FrameSkin::FormOnTop(QWidget* window, int topMost) {
    if (!window) return;
    setTopMost(window, topMost);
    // Needed after setTopMost, because restyle may go through setWindowFlags, which leaves the
    // window hidden.
    window->show();
    if (topMost != -1 && topMost != 0) window->raise();
}

void FrameSkin::bindHost(QWidget* host) {
    // Binding the same host again changes nothing; a different host first releases the old one, so
    // one window at most is watched.
    if (host_ == host) return;
    releaseHost();
    host_ = host;
    // Without tracking, the MouseMove events requested below would arrive only while a button is
    // held.
    host->setMouseTracking(true);
    hostInterceptor_.attach(host, this);
    hostInterceptor_.addBefore({QEvent::WindowActivate, QEvent::WindowDeactivate, QEvent::MouseMove});
}

void FrameSkin::releaseHost() {
    // bindHost also comes through here when no host is bound yet.
    hostInterceptor_.detach();
    host_ = nullptr;
}

void FrameSkin::startMove(QMouseEvent* e) {
    QWidget* host = parentWidget();
    if (!host || !host->isWindow()) return;
    // When the window system takes over the move, moving_ stays false and continueMove ignores the
    // pointer.
    if (QWindow* handle = host->windowHandle(); handle && handle->startSystemMove()) return;
    // Where the windowing system cannot move the window itself, follow the pointer here.
    moving_ = true;
    // Both starting points are kept in fixed coordinates, since positions relative to the skin
    // shift as the window moves.
    moveStartGlobal_ = e->globalPosition().toPoint();
    moveStartHostPos_ = host->pos();
}

void FrameSkin::continueMove(QMouseEvent* e) {
    // The button test stops the window from following the pointer if the release never arrived.
    if (!moving_ || e->buttons() == Qt::NoButton) return;
    // Measured from the start of the move, so rounding or skipped events do not add up. A press at
    // (500, 300) with the host at (400, 200) and the pointer now at (520, 310) puts the host at
    // (420, 210).
    if (QWidget* host = parentWidget())
        host->move(moveStartHostPos_ + (e->globalPosition().toPoint() - moveStartGlobal_));
}

void FrameSkin::endMove() {
    moving_ = false;
}

} // namespace qkxp
