#include "SkinTitleBar.h"

#include "host/SeenPart.h"

#include "SkinHostSurface.h"

#include "host/Twips.h"

#include <QEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cmath>

namespace uicontrols {

namespace {

int px(double twips) {
    return host::twipsToPixels(twips);
}

} // namespace

SkinTitleBar::SkinTitleBar(QWidget* parent) : QWidget(parent) {
    // The window's own title bar: a note beside a box never stands over it.
    host::markTitleBar(this);
    resizeMarginX_ = 5 * host::kTwipsPerPixel;
    resizeMarginY_ = 5 * host::kTwipsPerPixel;
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

SkinTitleBar::~SkinTitleBar() {
    interceptor_.detach();
    RemoveTrayIcon();
    if (hostSurface_) delete hostSurface_.data();
}

// ---- settings ---------------------------------------------------------------------------------

host::OleFont SkinTitleBar::Font() const {
    host::OleFont f;
    f.name = fontName_;
    f.size = fontSize_;
    f.bold = fontBold_;
    f.weight = fontBold_ ? 700 : 400;
    f.italic = fontItalic_;
    f.underline = fontUnderline_;
    f.strikethrough = fontStrikethrough_;
    return f;
}

void SkinTitleBar::setCaption(const QString& caption) {
    caption_ = caption;
    titleHost();
    emit propertyChanged(QStringLiteral("Caption"));
    captionPainted_ = false;
    PaintCaptionStrip();
}

void SkinTitleBar::setDisplayIcon(bool on) {
    displayIcon_ = on;
    emit propertyChanged(QStringLiteral("DisplayIcon"));
    layoutControl();
}

void SkinTitleBar::setFont(const host::OleFont& font) {
    fontName_ = font.name;
    fontBold_ = font.bold || font.weight >= 600;
    fontItalic_ = font.italic;
    fontSize_ = font.size;
    fontStrikethrough_ = font.strikethrough;
    fontUnderline_ = font.underline;
    layoutControl();
    emit propertyChanged(QStringLiteral("Font"));
    captionPainted_ = false;
    PaintCaptionStrip();
}

void SkinTitleBar::setForeColor(host::OleColor color) {
    colors_.ForeColor = color;
    emit propertyChanged(QStringLiteral("ForeColor"));
    captionPainted_ = false;
    PaintCaptionStrip();
}

void SkinTitleBar::setIcon(const QImage& picture) {
    icon_ = picture;
    if (host_) host_->setWindowIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
    emit propertyChanged(QStringLiteral("Icon"));
    displayIcon_ = true;
    layoutControl();
}

void SkinTitleBar::setMaxHeight(int twips) {
    maxHeight_ = twips;
    emit propertyChanged(QStringLiteral("MaxHeight"));
}

void SkinTitleBar::setMaxWidth(int twips) {
    maxWidth_ = twips;
    emit propertyChanged(QStringLiteral("MaxWidth"));
}

void SkinTitleBar::setMinHeight(int twips) {
    minHeight_ = twips;
    emit propertyChanged(QStringLiteral("MinHeight"));
}

void SkinTitleBar::setMinWidth(int twips) {
    minWidth_ = twips;
    emit propertyChanged(QStringLiteral("MinWidth"));
}

void SkinTitleBar::setShowCloseButton(bool on) {
    showClose_ = on;
    emit propertyChanged(QStringLiteral("ShowCloseButton"));
    layoutControl();
}

void SkinTitleBar::setShowMinimiseButton(bool on) {
    showMinimise_ = on;
    emit propertyChanged(QStringLiteral("ShowMinimiseButton"));
    layoutControl();
}

void SkinTitleBar::setShowMaximiseButton(bool on) {
    showMaximise_ = on;
    emit propertyChanged(QStringLiteral("ShowMaximiseButton"));
    layoutControl();
}

void SkinTitleBar::setShowSystemTrayIcon(bool on) {
    // The tray icon is added only when the host loads; a later change neither adds nor removes it.
    showTrayIcon_ = on;
    emit propertyChanged(QStringLiteral("ShowSystemTrayIcon"));
    layoutControl();
}

void SkinTitleBar::setStyle(int style) {
    style_ = style;
    applyStyleColors(); // also the caption text colour; a style other than 0 and 1 keeps them
    emit propertyChanged(QStringLiteral("Style"));
    PaintFrame();
    captionPainted_ = false;
    PaintCaptionStrip();
}

void SkinTitleBar::setTransparency(bool on) {
    transparency_ = on;
    emit propertyChanged(QStringLiteral("Transparency"));
    layoutControl();
}

bool SkinTitleBar::setTransparencyLevel(const QString& level) {
    QString text = level.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(d)) return false; // type mismatch
    const double r = std::nearbyint(d);
    if (r < -32768.0 || r > 32767.0) return false; // overflow
    transparencyLevel_ = qint16(r);
    emit propertyChanged(QStringLiteral("TransparencyLevel"));
    layoutControl();
    return true;
}

void SkinTitleBar::applyStyleColors() {
    (void)styleColors(style_, colors_);
}

// ---- persistence ------------------------------------------------------------------------------

// The skin replaces the system frame, so its caption is what the user reads as the window's name;
// a window whose own title is blank takes it, for the task bar and the window list.
void SkinTitleBar::titleHost() {
    if (!host_ || !host_->isWindow() || caption_.trimmed().isEmpty()) return;
    if (host_->windowTitle().trimmed().isEmpty() || host_->windowTitle() == titledHost_) {
        host_->setWindowTitle(caption_);
        titledHost_ = caption_;
    }
}

void SkinTitleBar::attachHost() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    if (host_ != parent) {
        interceptor_.detach();
        host_ = parent;
        // Before-phase only: the host's own handling and any filters of its own still see every event.
        interceptor_.addBefore({QEvent::Show, QEvent::Hide, QEvent::Close, QEvent::Resize,
                                QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseMove,
                                QEvent::MouseButtonRelease});
        interceptor_.attach(host_, this);
        host_->setMouseTracking(true);
        if (!hostSurface_) {
            hostSurface_ = new SkinHostSurface(host_, this);
            hostSurface_->setObjectName(objectName() + QStringLiteral("_frame"));
        }
        hostSurface_->setGeometry(host_->rect());
        hostSurface_->lower();
        hostSurface_->show();
    }
}

void SkinTitleBar::ensureBorderless() {
    if (!host_ || !host_->isWindow()) return;
    if (host_->windowFlags().testFlag(Qt::FramelessWindowHint)) return;
    const bool wasVisible = host_->isVisible();
    // Top-level windows keep their own taskbar button; only the system frame goes.
    host_->setWindowFlag(Qt::FramelessWindowHint, true);
    if (wasVisible) host_->show();
}

void SkinTitleBar::initProperties(const host::Ambient& ambient) {
    createCaptionControls();
    attachHost();
    ensureBorderless();
    ambientFont_ = ambient.font;
    style_ = 0;
    applyStyleColors();
    PaintFrame();
    if (host_) host_->setWindowIcon(QIcon());
    caption_ = ambient.displayName.isEmpty() ? objectName() : ambient.displayName;
    titleHost();
    layoutControl();
}

void SkinTitleBar::readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) {
    // Each step stands on its own: a missing or odd key leaves the value it had.
    attachHost();
    ambientFont_ = ambient.font;
    style_ = bag.readInt(QStringLiteral("Style"), 0);
    applyStyleColors();
    createCaptionControls();

    const QString ownName = ambient.displayName.isEmpty() ? objectName() : ambient.displayName;
    caption_ = bag.readString(QStringLiteral("Caption"), ownName);
    titleHost();
    displayIcon_ = bag.readBool(QStringLiteral("DisplayIcon"), false);
    fontName_ = bag.readFont(QStringLiteral("Font"), ambient.font).name; // only the face is taken over
    fontBold_ = bag.readBool(QStringLiteral("FontBold"), fontBold_);
    fontItalic_ = bag.readBool(QStringLiteral("FontItalic"), fontItalic_);
    fontSize_ = bag.readDouble(QStringLiteral("FontSize"), fontSize_);
    fontStrikethrough_ = bag.readBool(QStringLiteral("FontStrikeThru"), fontStrikethrough_);
    fontUnderline_ = bag.readBool(QStringLiteral("FontUnderline"), fontUnderline_);
    colors_.ForeColor = bag.readColor(QStringLiteral("ForeColor"), 0);
    icon_ = bag.readPicture(QStringLiteral("Icon"));
    maxHeight_ = bag.readInt(QStringLiteral("MaxHeight"), 0);
    maxWidth_ = bag.readInt(QStringLiteral("MaxWidth"), 0);
    minHeight_ = bag.readInt(QStringLiteral("MinHeight"), 0);
    minWidth_ = bag.readInt(QStringLiteral("MinWidth"), 0);
    showClose_ = bag.readBool(QStringLiteral("ShowCloseButton"), true);
    showMinimise_ = bag.readBool(QStringLiteral("ShowMinimiseButton"), true);
    showMaximise_ = bag.readBool(QStringLiteral("ShowMaximiseButton"), true);
    showTrayIcon_ = bag.readBool(QStringLiteral("ShowSytemTrayIcon"), false);
    style_ = bag.readInt(QStringLiteral("Style"), 0);
    transparency_ = bag.readBool(QStringLiteral("Transparency"), false);
    const int level = bag.readInt(QStringLiteral("TransparencyLevel"), kDefaultTransparencyLevel);
    transparencyLevel_ = qint16(std::clamp(level, -32768, 32767));

    // The host becomes a borderless window of its own, with its own taskbar button. It is shown
    // when the program shows it.
    ensureBorderless();
    if (transparency_ && host_) MakeSemiTransparent(host_, transparencyLevel_);
    PaintFrame();
    layoutControl();
}

void SkinTitleBar::writeProperties(host::PropertyBag& bag) const {
    const QString ownName = objectName();
    bag.write(QStringLiteral("Caption"), caption_, ownName);
    bag.write(QStringLiteral("DisplayIcon"), displayIcon_, false);
    bag.write(QStringLiteral("Font"), QVariant::fromValue(Font()), QVariant::fromValue(ambientFont_));
    bag.write(QStringLiteral("FontBold"), fontBold_);
    bag.write(QStringLiteral("ForeColor"), qlonglong(colors_.ForeColor), 0);
    bag.write(QStringLiteral("FontItalic"), fontItalic_);
    bag.write(QStringLiteral("FontSize"), double(float(fontSize_)));
    bag.write(QStringLiteral("FontStrikethru"), fontStrikethrough_);
    bag.write(QStringLiteral("FontUnderline"), fontUnderline_);
    if (!icon_.isNull()) bag.write(QStringLiteral("Icon"), icon_);
    bag.write(QStringLiteral("MaxHeight"), maxHeight_, 0);
    bag.write(QStringLiteral("MaxWidth"), maxWidth_, 0);
    bag.write(QStringLiteral("MinHeight"), minHeight_, 0);
    bag.write(QStringLiteral("MinWidth"), minWidth_, 0);
    bag.write(QStringLiteral("ShowCloseButton"), showClose_, true);
    bag.write(QStringLiteral("ShowMinimiseButton"), showMinimise_, true);
    bag.write(QStringLiteral("ShowMaximiseButton"), showMaximise_, true);
    bag.write(QStringLiteral("ShowSytemTrayIcon"), showTrayIcon_, false);
    bag.write(QStringLiteral("Style"), style_, 0);
    bag.write(QStringLiteral("Transparency"), transparency_, false);
    bag.write(QStringLiteral("TransparencyLevel"), int(transparencyLevel_), kDefaultTransparencyLevel);
}

// ---- layout and life cycle --------------------------------------------------------------------

void SkinTitleBar::createCaptionControls() {
    if (captionControlsCreated_) return;
    captionControlsCreated_ = true;
    strip_ = QImage();
}

void SkinTitleBar::layoutControl() {
    if (inLayout_) return;
    ResetFormRegion();
    if (unloading_) return;
    createCaptionControls();
    inLayout_ = true;
    // Docked at the host's top, stretched across it, always 390 twips tall, above its siblings.
    const int width = host_ ? host_->width() : this->width();
    setGeometry(0, 0, width, px(kHeightTwips));
    raise();
    if (hostSurface_ && host_) hostSurface_->setGeometry(host_->rect());
    inLayout_ = false;
    captionPainted_ = false;
    (void)PaintCaptionStrip(); // a failure leaves the strip as it was
    captionPainted_ = true;
}

void SkinTitleBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControl();
}

void SkinTitleBar::hostLoad() {
    hostLoaded_ = true;
    if (showTrayIcon_) AddTrayIcon();
    if (!host_) return;
    if (maxHeight_ > 0) host_->resize(host_->width(), px(maxHeight_));
    if (maxWidth_ > 0) host_->resize(px(maxWidth_), host_->height());
    if (maxHeight_ <= 0 && maxWidth_ <= 0 && !host_->isMaximized())
        host_->setWindowState(host_->windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen));
    PaintFrame();
}

void SkinTitleBar::hostUnloadCleanup() {
    RemoveTrayIcon();
    if (trayMenu_) {
        delete trayMenu_.data();
        trayMenu_ = nullptr;
        unloading_ = true;
    }
}

void SkinTitleBar::beforeEvent(host::InterceptedEvent& e) {
    if (!host_ || e.target != host_) return;
    QEvent* ev = e.event;
    switch (ev->type()) {
    case QEvent::Show:
        // The host's load: its first showing, or a showing after it was closed.
        if (!hostLoaded_ || closed_) {
            closed_ = false;
            unloading_ = false;
            hostLoad();
            layoutControl();
        }
        if (frameDirty_) PaintFrame();
        return;
    case QEvent::Close:
        // Whether the host goes is known only when it hides right after its close handling; a refused
        // close leaves it shown, and the mark lapses when control returns to the event loop.
        closePending_ = true;
        QTimer::singleShot(0, this, [this] { closePending_ = false; });
        return;
    case QEvent::Hide:
        if (closePending_) {
            closePending_ = false;
            closed_ = true;
            hostUnloadCleanup();
        }
        return;
    case QEvent::Resize:
        layoutControl();
        host_->update();
        return;
    default:
        break;
    }
    auto* me = static_cast<QMouseEvent*>(ev);
    // Only the host's own surface: mouse events that a child passed up are not the host's.
    const QWidget* child = host_->childAt(me->position().toPoint());
    if (child) return;
    const double x = me->position().x() * host::kTwipsPerPixel;
    const double y = me->position().y() * host::kTwipsPerPixel;
    switch (ev->type()) {
    case QEvent::MouseButtonPress:
        // The second click of a double click is reported as the double click alone, never as
        // another press, so it starts no second drag or resize.
        if (me->button() == Qt::LeftButton) press(x, y, me->globalPosition());
        break;
    case QEvent::MouseMove:
        pointerRules(x, y, me->buttons());
        if (gesture_ != Gesture::None) pointerMove(me->globalPosition(), me->buttons());
        break;
    case QEvent::MouseButtonRelease:
        release();
        break;
    default:
        break;
    }
}

// ---- the strip's own events -------------------------------------------------------------------

void SkinTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (strip_.isNull()) {
        p.fillRect(rect(), host::toQColor(colors_.FrameColor));
        return;
    }
    p.drawImage(0, 0, strip_);
}

void SkinTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double x = event->position().x() * host::kTwipsPerPixel;
    const double y = event->position().y() * host::kTwipsPerPixel;
    // A window that comes up (or back) under a pointer at rest hears of no move before the press:
    // the press itself tells which caption button the pointer is over.
    hoverTest(x, y, Qt::NoButton);
    press(x, y, event->globalPosition());
}

void SkinTitleBar::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x() * host::kTwipsPerPixel;
    const double y = event->position().y() * host::kTwipsPerPixel;
    if (gesture_ == Gesture::Dragging) { // the window follows the mouse, nothing else happens
        pointerMove(event->globalPosition(), event->buttons());
        return;
    }
    hoverTest(x, y, event->buttons());
    if (gesture_ != Gesture::None) pointerMove(event->globalPosition(), event->buttons());
}

void SkinTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    (void)event;
    release();
}

void SkinTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !host_) return;
    // A click that follows another at the same place comes as a double click, also when the first
    // was on another window's caption button standing there (a window opened from this one and
    // closed by its close box): on a caption button it is that button's press.
    const double x = event->position().x() * host::kTwipsPerPixel;
    const double y = event->position().y() * host::kTwipsPerPixel;
    hoverTest(x, y, Qt::NoButton);
    if (flags_.MinimiseHover || flags_.MaximiseHover || flags_.CloseHover) {
        press(x, y, event->globalPosition());
        return;
    }
    if (hostMaximised() || !showMaximise_)
        host_->showNormal();
    else
        maximiseToLimits();
}

void SkinTitleBar::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hoverLeft();
}

QImage SkinTitleBar::renderHost() const {
    if (!host_) return {};
    QImage img(host_->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    host_->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QRegion mask = windowRegion_;
    if (!mask.isEmpty()) {
        QImage cut(img.size(), img.format());
        cut.fill(Qt::transparent);
        QPainter p(&cut);
        p.setClipRegion(mask);
        p.drawImage(0, 0, img);
        p.end();
        return cut;
    }
    return img;
}

} // namespace uicontrols
