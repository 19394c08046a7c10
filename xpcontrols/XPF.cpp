#include "XPF.h"

#include "host/Twips.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace qkxp {

XPF::XPF(QWidget* parent) : FrameSkin(parent, false, Qt::AlignLeft) {
    const SkinPictures& pics = SkinPictures::get();
    titleIcon_->resize(19, 17);
    titleIcon_->place(0, 0, 19, 17);
    titleIcon_->hide();
    maximizeButton_->hide();
    minimizeButton_->hide();
    closeButton_->setPicture(pics.cbClose[0]);
    resize(300, 200);
    RePos();
    // The close button: pressed while the left button is held over it, hovered otherwise; the
    // title and the host's surface put it back to normal.
    connect(closeButton_, &SkinPiece::moved, this, [this](QMouseEvent* e) {
        closeButton_->setPicture(SkinPictures::get().cbClose[(e->buttons() & Qt::LeftButton) ? 2 : 1]);
    });
    connect(title_, &SkinPiece::moved, this,
            [this](QMouseEvent*) { closeButton_->setPicture(SkinPictures::get().cbClose[0]); });
    connect(closeButton_, &SkinPiece::clicked, this, [this] {
        if (QWidget* h = parentWidget()) h->close();
    });
}

void XPF::setCaptionText(const QString& text) {
    caption1_->setText(text);
    caption2_->setText(text);
    caption1_->place(caption1_->placeF().left(), caption1_->placeF().top(), caption1_->textWidth(), 13);
}

void XPF::LoadXP() {
    titleIcon_->hide();
    QWidget* h = parentWidget();
    if (!h || !h->isWindow()) return;
    const BindingGuard guard(h);
    bindHost(h);
    setCaptionText(h->windowTitle());
    // The host's size with the caption's 375 twips, less the 365 that SetStyle takes off, in one
    // step; then the style and centring of SetStyle, without its hides (nor its show).
    const int withCaption =
        borderStyle(h) != 0 ? host::twipsToPixels(host::pixelsToTwips(height()) + 375) : height();
    h->resize(width(), styledHeight(h, withCaption));
    restyle(h, h->windowFlags() | Qt::FramelessWindowHint);
    centreOnScreen(h);
    resize(h->size());
    ReTransObj(h);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    h->hide();
    raise();
}

void XPF::beforeEvent(host::InterceptedEvent& e) {
    if (e.event->type() == QEvent::MouseMove) closeButton_->setPicture(SkinPictures::get().cbClose[0]);
}

} // namespace qkxp
