/*
 * Dresses a top-level window in a drawn title bar, border and caption buttons. Binding takes the
 * parent window, makes it frameless, gives it its skinned size, centres it and fits the skin to
 * it; this runs on request, just before a showing, or from the event loop after a show event. From
 * then on the window's activation events swap the picture sets, and the signals of the skin's
 * pieces drive the button looks and the close, minimize and maximize actions. The title's picture
 * doubles as the record of which look is on, so it has to be set before the buttons are refreshed.
 * The binding_ flag keeps show events raised by a binding from starting another.
 */
#include "XPForm.h"

#include "ImageList.h"
#include "host/Twips.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QSysInfo>
#include <algorithm>
#include <utility>

namespace qkxp {

namespace {

// Serves as the fallback when a design is read and as the default when it is written, so both
// sides must keep using this one constant.
const QString kDefaultCaption = QStringLiteral("Q.K.Dev.Corp");
constexpr host::OleColor kWhite = 0xFFFFFF;

// A null icon gives a null image, which lets bind() keep the skin's present title icon when the
// window has none of its own.
QImage iconImage(const QIcon& icon) {
    if (icon.isNull()) return {};
    return icon.pixmap(QSize(16, 16)).toImage();
}

} // namespace

// Builds the pieces' starting state and wires their signals. Nothing is bound here: host_ may
// still be null when a button is clicked, so the close, minimize and maximize handlers test it
// first.
XPForm::XPForm(QWidget* parent) : FrameSkin(parent, true, Qt::AlignHCenter) {
    const SkinPictures& pics = SkinPictures::get();
    resize(300, 200);
    RePos();
    helpButton_->hide();
    minimizeButton_->show();
    maximizeButton_->show();
    // Kept beside the shown caption so that writeProperties can tell the untouched greeting from a
    // title that somebody set.
    greeting_ = QStringLiteral("Hello ") + GetCompName();
    setCaptionText(greeting_);

    // Moving from a button onto the bare title bar or right edge puts the buttons back to their
    // resting pictures.
    for (SkinPiece* p : {title_, titleRight_, right_})
        connect(p, &SkinPiece::moved, this, [this](QMouseEvent*) { SetNormalButtonControl(); });
    connect(title_, &SkinPiece::doubleClicked, this, &XPForm::MaxBtnClick);
    connect(caption1_, &SkinPiece::doubleClicked, this, &XPForm::MaxBtnClick);
    // The piece is captured by value: the loop variable is gone by the time a signal arrives,
    // while the piece itself is still there.
    for (SkinPiece* b : {closeButton_, helpButton_, maximizeButton_, minimizeButton_}) {
        connect(b, &SkinPiece::moved, this, [this, b](QMouseEvent* e) { hoverButton(b, e); });
        connect(b, &SkinPiece::pressed, this, [this, b](QMouseEvent* e) { pressButton(b, e); });
    }
    connect(closeButton_, &SkinPiece::clicked, this, [this] {
        if (host_) host_->close(); // the host's own close handling may refuse
    });
    connect(minimizeButton_, &SkinPiece::clicked, this, [this] {
        if (host_) host_->showMinimized();
    });
    connect(helpButton_, &SkinPiece::clicked, this, &XPForm::Help);
    connect(maximizeButton_, &SkinPiece::clicked, this, &XPForm::MaxBtnClick);
    (void)pics;
    updateMask();
}

XPForm::~XPForm() {
    releaseHost();
    TaskBarShow();
}

// ---- hosting ---------------------------------------------------------------------------------

void XPForm::initProperties(const host::Ambient& ambient) {
    (void)ambient;
    // Runs for a newly placed skin, where readProperties serves a stored design. The parent takes
    // the skin's background; the colour is held as decimal text, hence the conversion to a number.
    if (QWidget* h = parentWidget()) {
        QPalette pal = h->palette();
        pal.setColor(QPalette::Window, host::toQColor(DefaultBackgroundColor().toUInt()));
        h->setPalette(pal);
        h->setAutoFillBackground(true);
        h->setWindowIcon(QIcon(QPixmap::fromImage(ImageList::picture(ImageList::kFormIcon))));
    }
    titleIcon_->setPicture(ImageList::picture(ImageList::kFormIcon));
    IsMDI = false;
    // A new skin binds itself on showing, whereas a stored design without the AutoLoad key reads
    // as false. The write below therefore uses false as its default too.
    autoLoad_ = true;
}

// Sets the pieces directly instead of through the property setters, so loading a design raises no
// propertyChanged.
void XPForm::readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) {
    (void)ambient;
    titleIcon_->setPicture(bag.readPicture(QStringLiteral("Icon")));
    caption1_->setTextColor(host::toQColor(bag.readColor(QStringLiteral("ForeColor"), kWhite)));
    setCaptionText(bag.readString(QStringLiteral("Caption"), kDefaultCaption));
    // Must come before the minimize and maximize lines, because SetHelpButton sets both of those
    // to the opposite of its argument. With none of the three keys stored, help is shown and the
    // other two hidden, then the next two lines show them again and all three end visible.
    SetHelpButton(bag.readBool(QStringLiteral("ShowHelpButton"), true));
    minimizeButton_->setVisible(bag.readBool(QStringLiteral("ShowMinimizeButton"), true));
    maximizeButton_->setVisible(bag.readBool(QStringLiteral("ShowMaximizeButton"), true));
    applyButtonPicturesByEnabling();
    titleIcon_->setVisible(bag.readBool(QStringLiteral("ShowTitleIcon"), true));
    RePos();
    closeButton_->setVisible(bag.readBool(QStringLiteral("ShowCloseButton"), true));
    autoLoad_ = bag.readBool(QStringLiteral("AutoLoad"), false);
    // The visibility of the close button was changed without a mask update, so the mask is worked
    // out once more at the end.
    updateMask();
}

// The defaults given here have to match the fallbacks in readProperties, or a value taken for the
// default on writing would come back as another on reading.
void XPForm::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Icon"), icon(), QImage());
    bag.write(QStringLiteral("ForeColor"), qint64(foreColor()), qint64(kWhite));
    // The greeting holds this computer's name: it is shown, but never stored into a design.
    if (caption() != greeting_) bag.write(QStringLiteral("Caption"), caption(), kDefaultCaption);
    bag.write(QStringLiteral("ShowHelpButton"), showHelpButton(), true);
    bag.write(QStringLiteral("ShowMinimizeButton"), showMinimizeButton(), true);
    bag.write(QStringLiteral("ShowMaximizeButton"), showMaximizeButton(), true);
    // Writing also refreshes two button pictures, which changes what is shown but none of the
    // stored values; the cast is there because this method is const.
    const_cast<XPForm*>(this)->applyButtonPicturesByEnabling();
    bag.write(QStringLiteral("ShowTitleIcon"), showTitleIcon(), true);
    bag.write(QStringLiteral("ShowCloseButton"), showCloseButton(), true);
    bag.write(QStringLiteral("AutoLoad"), autoLoad_, false);
}

// Index 0 is the resting picture and 3 the disabled one in these two sets. The close, help and
// restore sets use 3 for the inactive look instead, and minimize and maximize have theirs at 4.
void XPForm::applyButtonPicturesByEnabling() {
    const SkinPictures& pics = SkinPictures::get();
    minimizeButton_->setPicture(pics.cbMin[minimizeButton_->isEnabled() ? 0 : 3]);
    maximizeButton_->setPicture(pics.cbMax[maximizeButton_->isEnabled() ? 0 : 3]);
}

// ---- properties ------------------------------------------------------------------------------

void XPForm::setCaptionText(const QString& text) {
    // Two labels draw the title, and caption2_ is hidden in the inactive look. Both must carry the
    // same text, or activating the window would bring back an old title.
    caption1_->setText(text);
    caption2_->setText(text);
    // The title re-fits its box to its text; the next layout pass gives it its width again.
    caption1_->place(caption1_->placeF().left(), caption1_->placeF().top(), caption1_->textWidth(), 13);
}

// Sets the icon in the title bar and on the window itself. Before binding, the parent gets it only
// when it is a window of its own, so an embedding panel is left alone.
void XPForm::setIcon(const QImage& icon) {
    titleIcon_->setPicture(icon);
    if (host_)
        host_->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    else if (QWidget* h = parentWidget(); h && h->isWindow())
        h->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    emit propertyChanged(QStringLiteral("Icon"));
}

void XPForm::setForeColor(host::OleColor c) {
    caption1_->setTextColor(host::toQColor(c));
    emit propertyChanged(QStringLiteral("ForeColor"));
}

// Changes the window's real title as well as the drawn one, and reports the property. ChangeTitle
// changes the drawn title alone, without a signal.
void XPForm::setCaption(const QString& text) {
    setCaptionText(text);
    if (QWidget* h = host_ ? host_.data() : parentWidget()) h->setWindowTitle(text);
    emit propertyChanged(QStringLiteral("Caption"));
}

// Goes through SetHelpButton, so minimize and maximize change with it: showing help hides both,
// hiding help shows both.
void XPForm::setShowHelpButton(bool v) {
    SetHelpButton(v);
    emit propertyChanged(QStringLiteral("ShowHelpButton"));
}

void XPForm::setShowMinimizeButton(bool v) {
    minimizeButton_->setVisible(v);
    updateMask();
    emit propertyChanged(QStringLiteral("ShowMinimizeButton"));
}

void XPForm::setShowMaximizeButton(bool v) {
    maximizeButton_->setVisible(v);
    updateMask();
    emit propertyChanged(QStringLiteral("ShowMaximizeButton"));
}

void XPForm::setShowTitleIcon(bool v) {
    // The title bar is laid out again afterwards, since the icon's presence is part of the layout.
    titleIcon_->setVisible(v);
    RePos();
    emit propertyChanged(QStringLiteral("ShowTitleIcon"));
}

void XPForm::setShowCloseButton(bool v) {
    closeButton_->setVisible(v);
    updateMask();
    emit propertyChanged(QStringLiteral("ShowCloseButton"));
}

// The flag is looked at when a showing begins or is prepared, so turning it on does not bind a
// window that is already on the screen.
void XPForm::setAutoLoad(bool v) {
    autoLoad_ = v;
    emit propertyChanged(QStringLiteral("AutoLoad"));
}

// ---- methods ---------------------------------------------------------------------------------

QString XPForm::GetCompName() {
    return QSysInfo::machineHostName();
}

// Has no effect and returns an invalid QVariant, as does TaskBarShow, so callers can go on calling
// the pair.
QVariant XPForm::TaskBarHide() {
    return {};
}

QVariant XPForm::TaskBarShow() {
    return {};
}

void XPForm::ChangeTitle(const QString& newTitle) {
    setCaptionText(newTitle);
}

// Changes the drawn icon alone; setIcon also updates the window's icon and reports the change.
void XPForm::ChangeIcon(const QImage& newIcon) {
    titleIcon_->setPicture(newIcon);
}

void XPForm::ChangeForeColor(host::OleColor colour) {
    caption1_->setTextColor(host::toQColor(colour));
}

void XPForm::SetControlButton(int which, bool enable, bool visible) {
    SkinPiece* b = which == 0   ? minimizeButton_
                   : which == 1 ? maximizeButton_
                   : which == 2 ? closeButton_
                                : nullptr;
    if (!b) return;
    b->setEnabled(enable);
    b->setVisible(visible);
    updateMask();
}

// Help takes the place of minimize and maximize: showing it hides both, and hiding it shows both,
// whatever their visibility was before. A caller that wants another mix must set those two
// afterwards.
void XPForm::SetHelpButton(bool visible) {
    helpButton_->setVisible(visible);
    minimizeButton_->setVisible(!visible);
    maximizeButton_->setVisible(!visible);
    updateMask();
}

void XPForm::SetMDIForm(QWidget* side) {
    if (!IsMDI || !My_MDI || !side || !host_) return;
    using host::pixelsToTwips;
    using host::twipsToPixels;
    // The sums are done in twips and turned back into pixels at the end.
    const int sideLeft = pixelsToTwips(side->x()), sideWidth = pixelsToTwips(side->width());
    // A panel whose left edge is smaller than its width counts as standing on the left, and the
    // box starts just past it; otherwise the box starts at 75. With a panel at 0, 2000 wide, in a
    // host 9000 wide, left is 0 + 2000 + 15 = 2015 and width is 9000 - 2000 - 135 = 6865. A panel
    // at 6000 gives left 75 and the same width.
    const int left = sideLeft < sideWidth ? sideLeft + sideWidth + 15 : 75;
    const int width = pixelsToTwips(host_->width()) - sideWidth - 135;
    My_MDI->setGeometry(twipsToPixels(left), side->y(), twipsToPixels(width), side->height());
    My_MDI->show();
}

// True for a minimized or full-screen host too: whatever is not the normal state makes the button
// show "restore" and makes MaxBtnClick return the host to normal.
bool XPForm::hostMaximized() const {
    if (!host_) return false;
    return (host_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
}

// No flag is stored. QImage copies that share their data have the same cache key, so the test
// holds as long as the title shows the active set's picture itself and not a redrawn or scaled
// copy.
bool XPForm::isActiveLook() const {
    return title_->picture().cacheKey() == SkinPictures::get().active[SkinPictures::Title].cacheKey();
}

// Puts the buttons at rest in the current look. Disabled minimize and maximize buttons are passed
// over so that they keep their disabled picture.
void XPForm::SetNormalButtonControl() {
    const SkinPictures& pics = SkinPictures::get();
    const bool active = isActiveLook();
    const bool notNormal = hostMaximized();
    closeButton_->setPicture(pics.cbClose[active ? 0 : 3]);
    helpButton_->setPicture(pics.cbHelp[active ? 0 : 3]);
    if (minimizeButton_->isEnabled()) minimizeButton_->setPicture(pics.cbMin[active ? 0 : 4]);
    if (maximizeButton_->isEnabled())
        maximizeButton_->setPicture(notNormal ? pics.cbRestore[active ? 0 : 3] : pics.cbMax[active ? 0 : 4]);
}

void XPForm::hoverButton(SkinPiece* b, QMouseEvent* e) {
    const SkinPictures& pics = SkinPictures::get();
    const bool active = isActiveLook();
    // Picture 2 is the pressed look, for a pointer moving with the left button held, and 1 is the
    // hover look. Both are used in the active and the inactive look alike.
    const int state = (e->buttons() & Qt::LeftButton) ? 2 : 1;
    auto restClose = [&] { closeButton_->setPicture(pics.cbClose[active ? 0 : 3]); };
    auto restHelp = [&] { helpButton_->setPicture(pics.cbHelp[active ? 0 : 3]); };
    auto restMin = [&] {
        if (minimizeButton_->isEnabled()) minimizeButton_->setPicture(pics.cbMin[active ? 0 : 4]);
    };
    auto restMax = [&] {
        if (maximizeButton_->isEnabled())
            maximizeButton_->setPicture(hostMaximized() ? pics.cbRestore[active ? 0 : 3]
                                                        : pics.cbMax[active ? 0 : 4]);
    };
    // The button under the pointer lights up and its neighbours go back to rest here, since the
    // pointer can pass from one button straight to the next without touching the title bar between
    // them.
    if (b == closeButton_) {
        restHelp(), restMin(), restMax();
        b->setPicture(pics.cbClose[state]);
    } else if (b == helpButton_) {
        restClose();
        b->setPicture(pics.cbHelp[state]);
    } else if (b == maximizeButton_) {
        restHelp(), restClose(), restMin();
        if (b->isEnabled()) b->setPicture(hostMaximized() ? pics.cbRestore[state] : pics.cbMax[state]);
    } else if (b == minimizeButton_) {
        restHelp(), restClose(), restMax();
        if (b->isEnabled()) b->setPicture(pics.cbMin[state]);
    }
}

void XPForm::pressButton(SkinPiece* b, QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const SkinPictures& pics = SkinPictures::get();
    if (b == closeButton_)
        b->setPicture(pics.cbClose[2]);
    else if (b == helpButton_)
        b->setPicture(pics.cbHelp[2]);
    else if (b == minimizeButton_)
        b->setPicture(pics.cbMin[2]);
    else if (b == maximizeButton_)
        b->setPicture(hostMaximized() ? pics.cbRestore[2] : pics.cbMax[2]);
}

// Serves the maximize button and a double click on the title alike, and does nothing before a host
// is bound.
void XPForm::MaxBtnClick() {
    if (!host_) return;
    if (hostMaximized())
        host_->showNormal();
    else
        host_->showMaximized();
    // The window system may deliver the new size later, so pending events are handled before the
    // size is read. User input is held back, which keeps a second click from entering this method
    // halfway through.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    resize(host_->size());
    ReTransObj(host_);
    const SkinPictures& pics = SkinPictures::get();
    // The state is asked for again instead of assumed, because a window manager can decline the
    // change; picture and tooltip then follow what the host really is.
    if (hostMaximized()) {
        maximizeButton_->setPicture(pics.cbRestore[0]);
        maximizeButton_->setToolTip(QStringLiteral("Restore"));
    } else {
        maximizeButton_->setPicture(pics.cbMax[0]);
        maximizeButton_->setToolTip(QStringLiteral("Maximize"));
    }
}

void XPForm::SetFormActiveStyle(bool active) {
    const SkinPictures& pics = SkinPictures::get();
    const QImage* set = active ? pics.active : pics.inactive;
    // The second title label belongs to the active look: it goes before the inactive pictures
    // arrive and comes back once the active ones are in place.
    if (!active) caption2_->hide();
    title_->setPicture(set[SkinPictures::Title]);
    titleLeft_->setPicture(set[SkinPictures::TitleLeft]);
    titleRight_->setPicture(set[SkinPictures::TitleRight]);
    left_->setPicture(set[SkinPictures::Left]);
    right_->setPicture(set[SkinPictures::Right]);
    bottomLeft_->setPicture(set[SkinPictures::BottomLeft]);
    bottomRight_->setPicture(set[SkinPictures::BottomRight]);
    bottom_->setPicture(set[SkinPictures::Bottom]);
    caption1_->setTextColor(Qt::white);
    // Has to follow the title's picture above, because SetNormalButtonControl finds out from that
    // picture which look the buttons should take.
    SetNormalButtonControl();
    if (active) caption2_->show();
}

void XPForm::LoadXP(bool showModal, bool formOnTop) {
    bind(showModal, formOnTop, false);
}

// The old binding hid the host, showed it again while styling it and showed it once more on top.
// Here the host stays on the screen, or off it, until the end, where it is shown (hidden for a
// modal show): a host already on the screen is never taken off it and put straight back, which on
// X can leave it never seen (see FrameSkin::restyle), and a hidden one goes on the screen once,
// already styled and placed. Its size changes once, from its size to its skinned size, not through
// the steps between, which a shown window would show. Before a showing (bindBeforeShowing) the
// host is left as it is, hidden, for the showing to put on the screen.
void XPForm::bind(bool showModal, bool formOnTop, bool beforeShowing) {
    // The steps depend on their order: window flags first, then the host's size and place, then
    // the skin's own size and layout taken from the host, and last the showing or hiding.
    QWidget* h = parentWidget();
    if (!h || !h->isWindow()) return; // a skin must sit on a window of its own
    const BindingGuard guard(h);
    // Restyling and showing the host can raise show events on this skin. While this flag is up,
    // showEvent and autoBind ignore them, so it is lowered at the very end.
    binding_ = true;
    bindHost(h);
    if (IsMDI) {
        // The host owns the box as its parent; My_MDI is a QPointer and turns null by itself if
        // the host deletes it.
        auto* box = new QWidget(h);
        box->setObjectName(QStringLiteral("picPelkDrevin"));
        box->hide();
        My_MDI = box;
    }
    if (const QImage hostIcon = iconImage(h->windowIcon()); !hostIcon.isNull())
        titleIcon_->setPicture(hostIcon);
    if (designSize_.isEmpty()) designSize_ = size();
    // Starts from the remembered size, not the present one. At 15 twips a pixel, a design height
    // of 200 pixels is 3000 twips; adding 375 makes 3375, so styledHeight is handed 225 pixels.
    QSize skinned = designSize_;
    const int style = borderStyle(h);
    if (style != 0) {
        // The caption's 375 twips, less the 365 that SetStyle takes off.
        skinned.setHeight(
            styledHeight(h, host::twipsToPixels(host::pixelsToTwips(designSize_.height()) + 375)));
        // Style 0 skips this whole block and style 2 keeps its buttons; with any other style the
        // window loses minimize and maximize.
        if (style != 2) {
            minimizeButton_->hide();
            maximizeButton_->hide();
        }
    }
    restyle(h, h->windowFlags() | Qt::FramelessWindowHint);
    h->resize(skinned);
    centreOnScreen(h);
    // Reads the size back from the host, because the host's minimum or maximum size may have
    // altered the one asked for.
    resize(h->size());
    ReTransObj(h);
    // Nothing of a window about to be shown is on the screen yet, and its showing is under way.
    if (!beforeShowing) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    setTopMost(h, formOnTop ? -1 : 0);
    if (showModal)
        h->hide();
    else if (!beforeShowing)
        h->show();
    raise();
    updateMask();
    binding_ = false;
}

// Leaves a visible window alone, since its showing has already happened. Skins are looked for
// among the window's direct children only.
void XPForm::bindBeforeShowing(QWidget* window) {
    if (!window || !window->isWindow() || window->isVisible()) return;
    const QList<XPForm*> skins = window->findChildren<XPForm*>(QString(), Qt::FindDirectChildrenOnly);
    // Tests isHidden, not isVisible: while the window is still hidden no child is visible, but a
    // child that was not itself hidden will appear with it.
    const bool autoLoads = std::any_of(
        skins.begin(), skins.end(), [](const XPForm* skin) { return skin->autoLoad_ && !skin->isHidden(); });
    if (!autoLoads) return;
    // The skin that the showing would bind (see autoBind); no skin binds again in that showing.
    XPForm* first = skins.first();
    first->move(0, 0);
    first->bind(false, false, true);
    // A hidden skin gets no show event in this showing to clear its flag. Marking it would make it
    // skip a binding at some later showing.
    for (XPForm* skin : skins)
        skin->boundForShowing_ = !skin->isHidden();
}

// Places another skin in its parent's corner and binds it, as autoBind does for the skin it finds;
// a null skin is ignored.
void XPForm::LoadPelkXPForm(XPForm* other, bool isModal, bool isTop) {
    if (!other) return;
    other->move(0, 0);
    other->LoadXP(isModal, isTop);
}

void XPForm::showEvent(QShowEvent* e) {
    FrameSkin::showEvent(e);
    // The exchange clears the mark on whichever show event comes first. One sent by the window
    // system itself, such as a return from minimized, is not the showing that was prepared, so it
    // does not count as bound already.
    const bool boundAlready = std::exchange(boundForShowing_, false) && !e->spontaneous();
    if (!autoLoad_ || binding_ || boundAlready) return;
    // Once the host is on the screen: a window sized or moved after its native window is made and
    // before the window manager has framed it can be left where Qt does not think it is.
    QMetaObject::invokeMethod(this, &XPForm::autoBind, Qt::QueuedConnection);
}

void XPForm::autoBind() {
    QWidget* h = parentWidget();
    // This runs later from the event loop, so the conditions are tested again: in the meantime the
    // skin may have been hidden or a binding begun.
    if (!h || binding_ || !isVisible()) return;
    // The first skin among the window's children is bound, even if another one queued this call.
    // With two skins on a window, both calls end up at the same one, so they never compete for the
    // frame.
    for (QObject* child : h->children()) {
        if (auto* skin = qobject_cast<XPForm*>(child)) {
            skin->move(0, 0);
            skin->LoadXP(false, false);
            return;
        }
    }
}

void XPForm::beforeEvent(host::InterceptedEvent& e) {
    // Sees the events before they are processed further and leaves e.handled alone. A mouse move
    // here puts the buttons back to rest once the pointer has left the title bar for the window's
    // content.
    switch (e.event->type()) {
    case QEvent::WindowActivate:
        SetFormActiveStyle(true);
        break;
    case QEvent::WindowDeactivate:
        SetFormActiveStyle(false);
        break;
    case QEvent::MouseMove:
        SetNormalButtonControl();
        break;
    default:
        break;
    }
}

} // namespace qkxp
