/*
 * A toolbar control that keeps a list of button records, stores it in a property bag, arranges it
 * in rows, paints it and turns mouse and key input into numbered button events. Layout works out
 * positions and which buttons overflow into the chevron popup, then RedrawToolBar paints the
 * current drawingTarget_, which is either the main strip or the popup. Button numbers start at 1,
 * and buttonIndex_ is shared by the mouse code, the painter and the design-time properties: 0
 * stands for the chevron and -1 for no button. The buttons have to be set up by initProperties or
 * readProperties first, since Layout and RedrawToolBar do nothing while the list is empty. In user
 * mode, subclassed window messages add the tool tip delay, enter and leave events and the hiding
 * of the popup.
 */
#include "GradToolBar.h"

#include "DrawingSurface.h"
#include "ToolTipWindow.h"
#include "WindowSubclasser.h"

#include "host/Gdi.h"
#include "host/Twips.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <optional>

namespace qktoolbar {

using host::OleColor;

namespace {

constexpr OleColor kWhite = 0xFFFFFFu;
constexpr OleColor kBlack = 0;
constexpr OleColor kGrayText = 0x80000011u;
// The tool tip waits five ticks of this timer after the mouse last moved (the platform's
// shortest timer interval).
constexpr int kTipTimerMs = 10;
constexpr int kTipTicks = 5;
// More buttons than any strip can show: a damaged design or a wild count must not exhaust memory.
constexpr int kMaxButtons = 4096;
// The largest side a surface may take: a wild button size in a damaged design must not make the
// control ask for gigabytes of canvas (32767 is also the largest side a window system gives a window).
constexpr qint64 kMaxSurfaceSide = 32767;

// Takes 64 bits so that callers can multiply rows by height before the clamp without overflowing
// int. A negative size becomes 0 and 40000 becomes 32767.
int surfaceSide(qint64 pixels) {
    return int(std::clamp<qint64>(pixels, 0, kMaxSurfaceSide));
}

// Resolves first, because a value such as 0x8000000F names a system colour and is not yet an RGB
// value. Results of mixColors go straight to rgbToQColor instead.
QColor colorOf(OleColor c) {
    return rgbToQColor(resolveColor(c));
}

// Builds the per-button storage key, so "ButtonCaption" and 3 give "ButtonCaption3". The number is
// the 1-based button number, not the index into the vector.
QString indexed(const char* key, int i) {
    return QString::fromLatin1(key) + QString::number(i);
}

// Converts loosely: an empty variant counts as 0, true as -1, and text is trimmed and read as a
// number. Pictures, unreadable text, non-finite numbers and values more than half a unit outside
// the int range give nullopt, which SetButtonValue reports as a type mismatch. The range test has
// to come before clng, which returns an int.
std::optional<int> variantToLong(const QVariant& v) {
    if (!v.isValid()) return 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1 : 0;
    case QMetaType::QImage:
        return std::nullopt;
    default:
        break;
    }
    bool ok = false;
    const double d =
        v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < -2147483648.5 || d > 2147483647.5) return std::nullopt;
    return clng(d);
}

// An empty variant is false. Text may be "true" or "false" in any case, or a number, where
// anything but zero is true: " 2 " gives true, "0" gives false and "yes" gives nullopt.
std::optional<bool> variantToBool(const QVariant& v) {
    if (!v.isValid()) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok) return d != 0.0;
        return std::nullopt;
    }
    if (v.typeId() == QMetaType::QImage) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) return std::nullopt;
    return d != 0.0;
}

// An empty variant becomes an empty string and a bool becomes "True" or "False" with a capital,
// where QVariant itself would give lower case. Pictures and types that Qt cannot turn into text
// give nullopt.
std::optional<QString> variantToString(const QVariant& v) {
    if (!v.isValid()) return QString();
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QImage) return std::nullopt;
    if (!v.canConvert<QString>()) return std::nullopt;
    return v.toString();
}

} // namespace

// Makes only the strip. The popup waits for readProperties, which knows whether the control is in
// user mode, and nothing is laid out until there are buttons.
GradToolBar::GradToolBar(QWidget* parent) : QWidget(parent) {
    handCursor_ = handCursor();
    main_ = new DrawingSurface(QStringLiteral("picMain"), this);
    // The strip takes the keys as well as the mouse.
    main_->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the control itself lands on the strip, which is the widget that reports the
    // keys.
    setFocusProxy(main_);
    drawingTarget_ = main_;
    connectSurface(main_);
    ntPlatform_ = detectNTPlatform();
}

GradToolBar::~GradToolBar() {
    // The strip losing the focus as its window goes tells nothing to a toolbar being destroyed.
    if (main_) main_->disconnect(this);
    if (popup_) popup_->disconnect(this);
    chevronList_.clear();
    destroyToolTip();
    // The windows are released here while they still exist: main_ and popup_ are children, which
    // the QWidget destructor deletes only after this body. The subclasser's callback also captures
    // this, so it must be gone before the members it uses.
    if (subclasser_) {
        if (popup_) subclasser_->UnsubclassWindow(popup_);
        subclasser_->UnsubclassWindow(main_);
        subclasser_->UnsubclassWindow(this);
        if (hostWindow_) subclasser_->UnsubclassWindow(hostWindow_);
        subclasser_->UnsubclassAllWindows();
        subclasser_.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Hosting and persistence

void GradToolBar::initProperties(const host::Ambient& ambient) {
    // Sets up a newly placed control: one default button, selected, in either mode. Unlike
    // readProperties it neither creates the popup nor starts subclassing. Some starting values
    // also differ from the fallbacks there; the tool tip style, for one, is 0 here but 2 when a
    // stored design does not mention it.
    userMode_ = ambient.userMode;
    ambientFont_ = ambient.font;
    font_ = ambient.font;
    appearance_ = 0;
    backColor_ = 0x8000000Fu;
    borderStyle_ = BDR_None;
    enabled_ = true;
    foreColor_ = 0;
    backGround_ = QImage();
    buttons_.assign(1, ButtonRecord{});
    buttonIndex_ = 1;
    buttonsWidth_ = 32;
    buttonsHeight_ = 32;
    buttonsPerRow_ = 3;
    hoverColor_ = 0x8000000Fu;
    tooTipStyle_ = 0;
    toolTipBackCol_ = 15138301u;
    toolTipForeCol_ = 0;
    backGradient_ = Fill_None;
    backGradientCol_ = kWhite;
    buttonsMode_ = Style_Win9X;
    buttonsSeperatorWidth_ = 10;
    showSeperator_ = true;
    buttonsBackColor_ = 0x8000000Fu;
    buttonsGradientCol_ = kWhite;
    buttonsGradient_ = Fill_None;
    buttonsPerRowChev_ = 3;
    showChevron_ = false;
    invalidateBackground();
    Layout();
}

// Each fallback here has to stay equal to the default that writeProperties passes for the same
// key; otherwise a value left out as a default on saving would come back as something else.
void GradToolBar::readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) {
    userMode_ = ambient.userMode;
    ambientFont_ = ambient.font;
    appearance_ = bag.readInt(QStringLiteral("Appearance"), 0);
    backColor_ = bag.readColor(QStringLiteral("BackColor"), 0x8000000Fu);
    borderStyle_ = bag.readInt(QStringLiteral("BorderStyle"), 0);
    enabled_ = bag.readBool(QStringLiteral("Enabled"), true);
    foreColor_ = bag.readColor(QStringLiteral("ForeColor"), 0);
    const int count = bag.readInt(QStringLiteral("Button_Count"), 1);
    buttonIndex_ = bag.readInt(QStringLiteral("Button_Index"), 1);
    buttonsWidth_ = bag.readInt(QStringLiteral("ButtonsWidth"), 32);
    buttonsHeight_ = bag.readInt(QStringLiteral("ButtonsHeight"), 32);
    buttonsPerRow_ = bag.readInt(QStringLiteral("ButtonsPerRow"), 3);
    hoverColor_ = bag.readColor(QStringLiteral("HoverColor"), 0x8000000Fu);
    tooTipStyle_ = bag.readInt(QStringLiteral("TooTipStyle"), 2);
    toolTipBackCol_ = bag.readColor(QStringLiteral("ToolTipBackCol"), 15138301u);
    toolTipForeCol_ = bag.readColor(QStringLiteral("ToolTipForeCol"), 0);
    backGradient_ = bag.readInt(QStringLiteral("BackGradient"), 0);
    backGradientCol_ = bag.readColor(QStringLiteral("BackGradientCol"), kWhite);
    buttonsMode_ = bag.readInt(QStringLiteral("ButtonsMode"), 3);
    buttonsSeperatorWidth_ = bag.readInt(QStringLiteral("ButtonsSeperatorWidth"), 10);
    showSeperator_ = bag.readBool(QStringLiteral("ShowSeperator"), true);
    buttonsBackColor_ = bag.readColor(QStringLiteral("ButtonsBackColor"), 0x8000000Fu);
    buttonsGradientCol_ = bag.readColor(QStringLiteral("ButtonsGradientCol"), kWhite);
    buttonsGradient_ = bag.readInt(QStringLiteral("ButtonsGradient"), 0);
    buttonsPerRowChev_ = bag.readInt(QStringLiteral("ButtonsPerRow_Chev"), 3);
    showChevron_ = bag.readBool(QStringLiteral("ShowChevron"), false);
    font_ = bag.readFont(QStringLiteral("Font"), ambient.font);
    backGround_ = bag.readPicture(QStringLiteral("BackGround"));

    // A damaged design with no buttons still gets one: the list is never empty.
    buttons_.assign(size_t(std::clamp(count, 1, kMaxButtons)), ButtonRecord{});
    // The keys count from 1 while the vector counts from 0. The loop runs over the clamped list,
    // so a stored count of 0 still reads one button and a count of 100000 reads 4096. A button
    // with no stored caption gets "B".
    for (int i = 1; i <= int(buttons_.size()); ++i) {
        ButtonRecord& b = buttons_[size_t(i - 1)];
        b.caption = bag.readString(indexed("ButtonCaption", i), QStringLiteral("B"));
        b.icon = bag.readPicture(indexed("ButtonIcon", i));
        b.toolTipText = bag.readString(indexed("ButtonToolTipText", i), QString());
        b.toolTipIcon = bag.readInt(indexed("ButtonToolTipIcon", i), 0);
        b.enabled = bag.readBool(indexed("ButtonEnabled", i), true);
        b.pressed = bag.readBool(indexed("ButtonPressed", i), false);
        b.iconAlignment = bag.readInt(indexed("ButtonIconAllignment", i), ALN_Center);
        b.type = bag.readInt(indexed("Button_Type", i), TYP_Button);
    }
    // Replaces the stored Button_Index read above. At run time no button is under the mouse yet,
    // hence -1; in design mode the first button is the one the button properties act on.
    buttonIndex_ = userMode_ ? -1 : 1;
    if (userMode_) {
        // The popup must exist before startSubclassing, which hooks it only if it is there and
        // runs its setup only once, and before Layout, which gives it its size. Reading the
        // properties again keeps the popup already made.
        if (!popup_) createChevronPopup();
        startSubclassing();
    }
    invalidateBackground();
    Layout();
}

// Widens colours to a signed 64-bit value so that 0x8000000F is stored as the positive number
// 2147483663. The spelling of the keys, such as "TooTipStyle" and "ButtonIconAllignment", belongs
// to the stored format: correcting it here would cut the link to readProperties and to designs
// already saved.
void GradToolBar::writeProperties(host::PropertyBag& bag) const {
    auto colour = [](OleColor c) { return QVariant(qlonglong(c)); };
    bag.write(QStringLiteral("Appearance"), appearance_, 0);
    bag.write(QStringLiteral("BackColor"), colour(backColor_), colour(0x8000000Fu));
    bag.write(QStringLiteral("BorderStyle"), borderStyle_, 0);
    bag.write(QStringLiteral("Enabled"), enabled_, true);
    bag.write(QStringLiteral("Font"), QVariant::fromValue(font_), QVariant::fromValue(ambientFont_));
    bag.write(QStringLiteral("ForeColor"), colour(foreColor_), colour(0));
    bag.write(QStringLiteral("Button_Count"), buttonCount(), 1);
    bag.write(QStringLiteral("Button_Index"), buttonIndex_, 1);
    bag.write(QStringLiteral("BackGround"), backGround_, QImage());
    bag.write(QStringLiteral("ButtonsWidth"), buttonsWidth_, 32);
    bag.write(QStringLiteral("ButtonsHeight"), buttonsHeight_, 32);
    bag.write(QStringLiteral("ButtonsPerRow"), buttonsPerRow_, 3);
    bag.write(QStringLiteral("HoverColor"), colour(hoverColor_), colour(0x8000000Fu));
    bag.write(QStringLiteral("TooTipStyle"), tooTipStyle_, 2);
    bag.write(QStringLiteral("ToolTipBackCol"), colour(toolTipBackCol_), colour(15138301u));
    bag.write(QStringLiteral("ToolTipForeCol"), colour(toolTipForeCol_), colour(0));
    bag.write(QStringLiteral("BackGradient"), backGradient_, 0);
    bag.write(QStringLiteral("BackGradientCol"), colour(backGradientCol_), colour(kWhite));
    bag.write(QStringLiteral("ButtonsMode"), buttonsMode_, 3);
    bag.write(QStringLiteral("ButtonsSeperatorWidth"), buttonsSeperatorWidth_, 10);
    bag.write(QStringLiteral("ShowSeperator"), showSeperator_, true);
    bag.write(QStringLiteral("ButtonsBackColor"), colour(buttonsBackColor_), colour(0x8000000Fu));
    bag.write(QStringLiteral("ButtonsGradientCol"), colour(buttonsGradientCol_), colour(kWhite));
    bag.write(QStringLiteral("ButtonsGradient"), buttonsGradient_, 0);
    bag.write(QStringLiteral("ButtonsPerRow_Chev"), buttonsPerRowChev_, 3);
    bag.write(QStringLiteral("ShowChevron"), showChevron_, false);
    for (int i = 1; i <= buttonCount(); ++i) {
        const ButtonRecord& b = buttons_[size_t(i - 1)];
        bag.write(indexed("ButtonCaption", i), b.caption, QStringLiteral("B"));
        bag.write(indexed("ButtonIcon", i), b.icon, QImage());
        bag.write(indexed("ButtonToolTipText", i), b.toolTipText, QString());
        bag.write(indexed("ButtonToolTipIcon", i), b.toolTipIcon, 0);
        bag.write(indexed("ButtonEnabled", i), b.enabled, true);
        bag.write(indexed("ButtonPressed", i), b.pressed, false);
        bag.write(indexed("ButtonIconAllignment", i), b.iconAlignment, int(ALN_Center));
        bag.write(indexed("Button_Type", i), b.type, int(TYP_Button));
    }
}

// ---------------------------------------------------------------------------------------------
// Properties

void GradToolBar::changed(const char* name) {
    emit PropertyChanged(QString::fromLatin1(name));
}

// The change is announced before the work is done, so a directly connected receiver sees the new
// value but still the old positions and picture. Relayout needs no separate background or redraw
// step, because Layout ends with both.
void GradToolBar::afterWrite(const char* name, Effect effect) {
    changed(name);
    switch (effect) {
    case Effect::Nothing:
        break;
    case Effect::Redraw:
        RedrawToolBar();
        break;
    case Effect::Relayout:
        Layout();
        break;
    case Effect::Background:
        invalidateBackground();
        RedrawToolBar();
        break;
    }
}

// The setters differ mainly in the effect they ask for. Redraw is enough for looks that are
// painted afresh each time, Relayout is needed where a position, size or row can change, and
// Background where the value is part of the stored background snapshot. A property given too weak
// an effect would leave an old picture on screen.
void GradToolBar::setAppearance(int v) {
    assign(appearance_, v, "Appearance", Effect::Redraw);
}
void GradToolBar::setBackColor(uint v) {
    assign(backColor_, v, "BackColor", Effect::Background);
}
void GradToolBar::setBorderStyle(int v) {
    assign(borderStyle_, v, "BorderStyle", Effect::Relayout);
}
void GradToolBar::setToolBarEnabled(bool v) {
    assign(enabled_, v, "Enabled", Effect::Redraw);
}
void GradToolBar::setDesignFont(const host::OleFont& v) {
    assign(font_, v, "Font", Effect::Redraw);
}
void GradToolBar::setForeColor(uint v) {
    assign(foreColor_, v, "ForeColor", Effect::Redraw);
}
void GradToolBar::setButtonsPerRowChev(int v) {
    assign(buttonsPerRowChev_, v, "ButtonsPerRow_Chev", Effect::Relayout);
}
// Asks for no new layout. Layout is what reads the flag, so buttons move into or out of the popup
// the next time it runs, for example on a resize.
void GradToolBar::setShowChevron(bool v) {
    assign(showChevron_, v, "ShowChevron", Effect::Nothing);
}
void GradToolBar::setButtonsHeight(int v) {
    assign(buttonsHeight_, v, "ButtonsHeight", Effect::Relayout);
}
void GradToolBar::setButtonsPerRow(int v) {
    assign(buttonsPerRow_, v, "ButtonsPerRow", Effect::Relayout);
}
void GradToolBar::setButtonsWidth(int v) {
    assign(buttonsWidth_, v, "ButtonsWidth", Effect::Relayout);
}
void GradToolBar::setButtonsSeperatorWidth(int v) {
    assign(buttonsSeperatorWidth_, v, "ButtonsSeperatorWidth", Effect::Relayout);
}
void GradToolBar::setBackGround(const QImage& v) {
    assign(backGround_, v, "BackGround", Effect::Background);
}
void GradToolBar::setHoverColor(uint v) {
    assign(hoverColor_, v, "HoverColor", Effect::Redraw);
}
void GradToolBar::setToolTipBackCol(uint v) {
    assign(toolTipBackCol_, v, "ToolTipBackCol", Effect::Nothing);
}
void GradToolBar::setToolTipForeCol(uint v) {
    assign(toolTipForeCol_, v, "ToolTipForeCol", Effect::Nothing);
}
void GradToolBar::setTooTipStyle(int v) {
    assign(tooTipStyle_, v, "TooTipStyle", Effect::Nothing);
}
void GradToolBar::setBackGradient(int v) {
    assign(backGradient_, v, "BackGradient", Effect::Background);
}
void GradToolBar::setBackGradientCol(uint v) {
    assign(backGradientCol_, v, "BackGradientCol", Effect::Background);
}

// Applies the preset on every call, even when the mode stays the same, so colours changed since
// then are reset. readProperties assigns buttonsMode_ directly instead, which keeps the stored
// colours from being overwritten by the preset. A full layout follows because the preset can
// change the border, and with it the height and the origin of the buttons.
void GradToolBar::setButtonsMode(int v) {
    buttonsMode_ = v;
    changed("ButtonsMode");
    applyButtonsModePreset(v);
    invalidateBackground();
    Layout();
}

void GradToolBar::setShowSeperator(bool v) {
    assign(showSeperator_, v, "ShowSeperator", Effect::Redraw);
}
void GradToolBar::setButtonsBackColor(uint v) {
    assign(buttonsBackColor_, v, "ButtonsBackColor", Effect::Redraw);
}
void GradToolBar::setButtonsGradientCol(uint v) {
    assign(buttonsGradientCol_, v, "ButtonsGradientCol", Effect::Redraw);
}
void GradToolBar::setButtonsGradient(int v) {
    assign(buttonsGradient_, v, "ButtonsGradient", Effect::Redraw);
}

// Writes the fields directly, without PropertyChanged for each one. A mode outside the known range
// changes nothing. Each mode sets only what it lists: going from Style_WinXP to Style_Flat resets
// the background, border and gradient, but leaves the hover colour at 0x80C0FF and the button
// colour at 0xE1F2F2.
void GradToolBar::applyButtonsModePreset(int mode) {
    if (mode < Style_Flat || mode > Style_Plastik) return;
    backColor_ = 0x8000000Fu;
    backGradient_ = Fill_None;
    switch (mode) {
    case Style_Flat:
    case Style_Soft:
        borderStyle_ = BDR_None;
        buttonsGradient_ = Fill_None;
        break;
    case Style_Solid:
    case Style_Win9X:
        borderStyle_ = BDR_RAISED;
        buttonsGradient_ = Fill_None;
        break;
    case Style_OfficeXP:
        borderStyle_ = BDR_None;
        buttonsGradient_ = Fill_None;
        hoverColor_ = 0xFF8080u;
        break;
    case Style_WinXP:
        borderStyle_ = BDR_None;
        buttonsGradient_ = Fill_Vertical;
        hoverColor_ = 0x80C0FFu;
        buttonsBackColor_ = 0xE1F2F2u;
        buttonsGradientCol_ = kWhite;
        break;
    case Style_Plastik:
        borderStyle_ = BDR_RAISED;
        buttonsGradient_ = Fill_Vertical;
        hoverColor_ = 0x800000u;
        buttonsBackColor_ = 0x80000004u;
        buttonsGradientCol_ = 0x8000000Fu;
        break;
    default:
        break;
    }
}

// Gives null while the mouse is over no button (-1) or over the chevron (0), so callers must test
// it; the button getters then return an empty or zero value. The pointer goes stale as soon as
// buttons_ is resized or reordered.
ButtonRecord* GradToolBar::current() {
    if (buttonIndex_ < 1 || buttonIndex_ > buttonCount()) return nullptr;
    return &buttons_[size_t(buttonIndex_ - 1)];
}

const ButtonRecord* GradToolBar::current() const {
    if (buttonIndex_ < 1 || buttonIndex_ > buttonCount()) return nullptr;
    return &buttons_[size_t(buttonIndex_ - 1)];
}

QImage GradToolBar::buttonIcon() const {
    return current() ? current()->icon : QImage();
}
QString GradToolBar::buttonCaption() const {
    return current() ? current()->caption : QString();
}
int GradToolBar::buttonType() const {
    return current() ? current()->type : 0;
}
QString GradToolBar::buttonToolTip() const {
    return current() ? current()->toolTipText : QString();
}
int GradToolBar::buttonToolTipIcon() const {
    return current() ? current()->toolTipIcon : 0;
}
bool GradToolBar::buttonEnabled() const {
    return current() && current()->enabled;
}
bool GradToolBar::buttonPressed() const {
    return current() && current()->pressed;
}
int GradToolBar::buttonIconAllignment() const {
    return current() ? current()->iconAlignment : 0;
}

void GradToolBar::setButtonIcon(const QImage& v) {
    assignCurrent(&ButtonRecord::icon, v, "ButtonIcon", Effect::Redraw);
}
void GradToolBar::setButtonCaption(const QString& v) {
    assignCurrent(&ButtonRecord::caption, v, "ButtonCaption", Effect::Redraw);
}
void GradToolBar::setButtonType(int v) {
    assignCurrent(&ButtonRecord::type, v, "Button_Type", Effect::Relayout);
}
// The change is announced as "ButtonToolTip", while the text is stored under "ButtonToolTipText";
// a receiver that matches names must use the first.
void GradToolBar::setButtonToolTip(const QString& v) {
    assignCurrent(&ButtonRecord::toolTipText, v, "ButtonToolTip", Effect::Nothing);
}
void GradToolBar::setButtonToolTipIcon(int v) {
    assignCurrent(&ButtonRecord::toolTipIcon, v, "ButtonToolTipIcon", Effect::Nothing);
}
void GradToolBar::setButtonEnabled(bool v) {
    assignCurrent(&ButtonRecord::enabled, v, "ButtonEnabled", Effect::Redraw);
}
void GradToolBar::setButtonPressed(bool v) {
    assignCurrent(&ButtonRecord::pressed, v, "ButtonPressed", Effect::Redraw);
}
void GradToolBar::setButtonIconAllignment(int v) {
    assignCurrent(&ButtonRecord::iconAlignment, v, "ButtonIconAllignment", Effect::Redraw);
}

// ---------------------------------------------------------------------------------------------
// List operations

void GradToolBar::setButtonCount(int n) {
    // A count that is unchanged, below 1 or above kMaxButtons is ignored without an error.
    // Shrinking drops the records at the end. The last button becomes the current one, so going
    // from 3 to 5 selects the new button 5.
    if (n == buttonCount() || n <= 0 || n > kMaxButtons) return;
    buttons_.resize(size_t(n)); // new records are the defaults of a new button
    buttonIndex_ = n;
    changed("Button_Count");
    Layout();
}

// Accepts real buttons only; the values 0 and -1 that the mouse code gives buttonIndex_ cannot be
// set from here. Setting the same index again succeeds without a signal or a repaint.
ToolBarError GradToolBar::setButtonIndex(int n) {
    if (n < 1 || n > buttonCount()) return ToolBarError::indexOutOfRange();
    if (n == buttonIndex_) return {};
    buttonIndex_ = n;
    changed("Button_Index");
    RedrawToolBar();
    return {};
}

// The error pointer is optional and is cleared first, so an old error does not survive a good
// call. An unknown id gives an invalid variant but no error; only a bad button number counts as
// one.
QVariant GradToolBar::GetButtonValue(int i, int id, ToolBarError* error) const {
    if (error) *error = {};
    if (i < 1 || i > buttonCount()) {
        if (error) *error = ToolBarError::subscriptOutOfRange();
        return {};
    }
    const ButtonRecord& b = buttons_[size_t(i - 1)];
    switch (id) {
    case BTN_Type:
        return b.type;
    case BTN_Caption:
        return b.caption;
    case BTN_Enabled:
        return b.enabled;
    case BTN_Icon:
        return b.icon;
    case BTN_IconAlignment:
        return b.iconAlignment;
    case BTN_Pressed:
        return b.pressed;
    case BTN_Tooltip:
        return b.toolTipText;
    case BTN_ToolTipIcon:
        return b.toolTipIcon;
    default:
        return {};
    }
}

// The value is converted before the record is touched, so a type mismatch leaves the button as it
// was. An unknown id changes nothing and still succeeds. No PropertyChanged is sent from here.
ToolBarError GradToolBar::SetButtonValue(int i, int id, const QVariant& v) {
    if (i < 1 || i > buttonCount()) return ToolBarError::subscriptOutOfRange();
    ButtonRecord& b = buttons_[size_t(i - 1)];
    switch (id) {
    case BTN_Type:
    case BTN_IconAlignment:
    case BTN_ToolTipIcon: {
        const auto n = variantToLong(v);
        if (!n) return ToolBarError::typeMismatch();
        (id == BTN_Type ? b.type : id == BTN_IconAlignment ? b.iconAlignment : b.toolTipIcon) = *n;
        break;
    }
    case BTN_Caption:
    case BTN_Tooltip: {
        const auto s = variantToString(v);
        if (!s) return ToolBarError::typeMismatch();
        (id == BTN_Caption ? b.caption : b.toolTipText) = *s;
        break;
    }
    case BTN_Enabled:
    case BTN_Pressed: {
        const auto f = variantToBool(v);
        if (!f) return ToolBarError::typeMismatch();
        (id == BTN_Enabled ? b.enabled : b.pressed) = *f;
        break;
    }
    case BTN_Icon:
        // Pictures are not converted: anything but a QImage is refused, an empty variant included.
        // To clear an icon, pass a null QImage.
        if (v.typeId() != QMetaType::QImage) return ToolBarError::typeMismatch();
        b.icon = v.value<QImage>();
        break;
    default:
        break;
    }
    RedrawToolBar();
    return {};
}

// The last remaining button stays and the call still succeeds, which keeps the list from becoming
// empty. buttonIndex_ is not adjusted here; setButtonRemove does that for the selected button.
ToolBarError GradToolBar::RemoveButton(int i) {
    if (i < 1 || i > buttonCount()) return ToolBarError::indexOutOfRange();
    if (buttonCount() == 1) return {};
    buttons_.erase(buttons_.begin() + (i - 1));
    Layout();
    return {};
}

// Takes button i out and puts it back so that it ends up at position n, shifting those between.
// With A B C D, moving 1 to 3 gives B C A D. As n counts positions in the final list, n equal to
// the count is valid and puts the button last.
ToolBarError GradToolBar::InsertButtonTo(int i, int n) {
    if (i < 1 || i > buttonCount() || n < 1 || n > buttonCount()) return ToolBarError::indexOutOfRange();
    if (n != i) {
        ButtonRecord taken = std::move(buttons_[size_t(i - 1)]);
        buttons_.erase(buttons_.begin() + (i - 1));
        buttons_.insert(buttons_.begin() + (n - 1), std::move(taken));
    }
    Layout();
    return {};
}

// Exchanges the two buttons and leaves the others in place: with A B C D, 1 and 3 give C B A D,
// where InsertButtonTo would give B C A D.
ToolBarError GradToolBar::MoveButtonTo(int i, int n) {
    if (i < 1 || i > buttonCount() || n < 1 || n > buttonCount()) return ToolBarError::indexOutOfRange();
    std::swap(buttons_[size_t(i - 1)], buttons_[size_t(n - 1)]);
    Layout();
    return {};
}

// Acts as a yes/no property on the current button; any other option does nothing. RemoveButton has
// already laid out and painted with the old index, so after the index is corrected the layout runs
// again. Removing button 4 of 4 leaves button 3 selected.
ToolBarError GradToolBar::setButtonRemove(int option) {
    if (option != UserOption_Yes) return {};
    if (const ToolBarError e = RemoveButton(buttonIndex_); !e.ok()) return e;
    if (buttonIndex_ > buttonCount()) buttonIndex_ = buttonCount();
    Layout();
    return {};
}

// The selection follows the button to its new place. MoveButtonTo has painted with the old index
// by then, hence the extra redraw; setButtonInsertTo works the same way.
ToolBarError GradToolBar::setButtonMoveTo(int n) {
    if (const ToolBarError e = MoveButtonTo(buttonIndex_, n); !e.ok()) return e;
    buttonIndex_ = n;
    RedrawToolBar();
    return {};
}

ToolBarError GradToolBar::setButtonInsertTo(int n) {
    if (const ToolBarError e = InsertButtonTo(buttonIndex_, n); !e.ok()) return e;
    buttonIndex_ = n;
    RedrawToolBar();
    return {};
}

QStringList GradToolBar::chevronKeys() const {
    QStringList keys;
    for (int i : chevronList_)
        keys << QStringLiteral("B%1").arg(i);
    return keys;
}

// ---------------------------------------------------------------------------------------------
// Layout

QFont GradToolBar::qfont() const {
    QFont f = host::toQFont(font_);
    // Sizes are fixed in pixels so that captions measure the same on every screen.
    f.setPixelSize(std::max(1, clng(host::pointsToPixels(font_.size > 0 ? font_.size : 8.25))));
    return f;
}

// Button sizes as the layout and the painter use them: a damaged design's wild sizes are held to
// what a surface can show, so no position or edge computed from them overflows.
int GradToolBar::widthPx() const {
    return int(std::clamp<qint64>(buttonsWidth_, -kMaxSurfaceSide, kMaxSurfaceSide));
}
int GradToolBar::heightPx() const {
    return int(std::clamp<qint64>(buttonsHeight_, -kMaxSurfaceSide, kMaxSurfaceSide));
}
int GradToolBar::sepWidthPx() const {
    return int(std::clamp<qint64>(buttonsSeperatorWidth_, -kMaxSurfaceSide, kMaxSurfaceSide));
}

int GradToolBar::perRow(bool inPopup) const {
    // A count below one would divide by zero; such a design lays out one item per row.
    return std::max(1, inPopup ? buttonsPerRowChev_ : buttonsPerRow_);
}

// In the popup, item is a place in chevronList_ and not a button number, so it must not be used to
// look up a record. Everything there has the normal button width, since Layout sends only
// TYP_Button there.
int GradToolBar::itemWidth(int item, bool inPopup) const {
    if (!inPopup && item >= 1 && item <= buttonCount() && buttons_[size_t(item - 1)].type == TYP_Seperator)
        return sepWidthPx();
    return widthPx();
}

// Walks the items in order and starts a new row after each full set of columns. With 3 per row, 32
// x 32 buttons, no border and a separator 10 wide as item 2, the positions are (0,0), (32,0),
// (42,0) and (0,32). The popup and a bordered strip start at (2,5) to leave room for the frame.
std::vector<QPoint> GradToolBar::itemPositions(bool inPopup, int count) const {
    std::vector<QPoint> out;
    out.reserve(size_t(std::max(0, count)));
    const QPoint origin = (!inPopup && borderStyle_ == BDR_None) ? QPoint(0, 0) : QPoint(2, 5);
    const int cols = perRow(inPopup);
    int x = origin.x(), y = origin.y();
    for (int k = 1; k <= count; ++k) {
        out.emplace_back(x, y);
        x += itemWidth(k, inPopup);
        if (k % cols == 0) {
            y += heightPx();
            x = origin.x();
        }
    }
    return out;
}

// A position depends on the widths of the items before it in its row, so the whole run up to n is
// computed and the last one taken. Numbers below 1 give (0,0), as back() on an empty list would be
// undefined.
QPoint GradToolBar::ComputeButtonPosition(int n, bool inPopup) const {
    if (n < 1) return {};
    return itemPositions(inPopup, n).back();
}

// Returns the item's place, counted from 1, or -1. In the popup that is a place in chevronList_,
// which the caller must turn into a button number. The comparisons are strict, so the shared edge
// belongs to neither neighbour: with 32 pixel buttons, x = 32 hits nothing. Positions are computed
// afresh rather than taken from the records.
int GradToolBar::HitTestButton(float x, float y, bool inPopup) const {
    const int count = inPopup ? int(chevronList_.size()) : buttonCount();
    const std::vector<QPoint> pos = itemPositions(inPopup, count);
    for (int k = 1; k <= count; ++k) {
        const QPoint p = pos[size_t(k - 1)];
        const int w = itemWidth(k, inPopup);
        if (p.x() < x && x < p.x() + w && p.y() < y && y < p.y() + heightPx()) return k;
    }
    return -1;
}

// Fits the control's height to its rows, divides the buttons between strip and popup, and
// repaints. With 7 buttons, 3 per row, 32 high and a border, that is (7 - 1) / 3 + 1 = 3 rows and
// 3 * 32 + 7 = 103 pixels. inLayout_ keeps the resize below from starting a second layout through
// resizeEvent.
void GradToolBar::Layout() {
    if (buttons_.empty()) return; // not initialised yet
    inLayout_ = true;
    const int rows = (buttonCount() - 1) / perRow(false) + 1;
    const qint64 h = qint64(rows) * heightPx() + (borderStyle_ != BDR_None ? 7 : 0);
    resize(width(), surfaceSide(h));

    chevronList_.clear();
    // Positions are worked out as if every button stayed on the strip, so a button that goes to
    // the popup leaves its place empty and does not shift those after it.
    const std::vector<QPoint> pos = itemPositions(false, buttonCount());
    const int scaleWidth = width();
    for (int i = 1; i <= buttonCount(); ++i) {
        ButtonRecord& b = buttons_[size_t(i - 1)];
        const QPoint p = pos[size_t(i - 1)];
        // A button overflows when its right edge passes the 12 pixels kept for the chevron. At a
        // width of 100 with 32 pixel buttons the limit is 88: the one at x = 32 ends at 64 and
        // stays, the one at x = 64 ends at 96 and goes. Separators stay on the strip, and in
        // design mode every button does.
        if (b.type == TYP_Button && showChevron_ && userMode_ && scaleWidth - 12 < p.x() + widthPx()) {
            chevronList_.push_back(i);
            // The record then holds popup coordinates, so paintButton can use left and top without
            // asking which surface it paints on. It also means inChevron must be checked before
            // using them on the strip.
            const QPoint q = ComputeButtonPosition(int(chevronList_.size()), true);
            b.left = q.x();
            b.top = q.y();
            b.inChevron = true;
        } else {
            b.left = p.x();
            b.top = p.y();
            b.inChevron = false;
        }
    }
    if (!chevronList_.empty() && popup_) {
        const int n = int(chevronList_.size());
        const int cols = perRow(true);
        // Five buttons of 32 x 32 at 3 per row give 3 * 32 + 4 = 100 by 2 * 32 + 7 = 71; the extra
        // pixels hold the frame.
        popup_->resize(std::max(1, surfaceSide(qint64(widthPx()) * std::min(n, cols) + 4)),
                       std::max(1, surfaceSide(qint64((n - 1) / cols + 1) * heightPx() + 7)));
    }
    // The snapshot was made for the old size, so it has to be rebuilt. The strip takes its new
    // geometry before the redraw because its canvas follows the size of the surface.
    invalidateBackground();
    main_->setGeometry(0, 0, width(), height());
    inLayout_ = false;
    RedrawToolBar();
}

void GradToolBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width moves the chevron limit, so the buttons are divided again. Layout sets the
    // height itself, so a height given from outside is replaced by the one the rows need.
    if (!inLayout_) Layout();
}

// ---------------------------------------------------------------------------------------------
// Painting

bool GradToolBar::pressedLook(int i) const {
    // A button looks pressed either because its record says so, which lasts, or because the mouse
    // is held on it, which ends with mouseDown_.
    const ButtonRecord& b = buttons_[size_t(i - 1)];
    return b.pressed || (i == buttonIndex_ && mouseDown_);
}

void GradToolBar::RedrawToolBar() {
    // The target is held in a local for the whole pass. Painting a pressed chevron switches
    // drawingTarget_ to the popup and calls this method again from within paintButton, and the
    // outer pass must still finish on the strip.
    DrawingSurface* t = drawingTarget_;
    if (!t || buttons_.empty()) return;
    QImage& canvas = t->canvas();
    if (canvas.isNull()) return;
    const QFont font = qfont();
    const int w = canvas.width(), h = canvas.height();
    QPainter p(&canvas);
    host::gdiBegin(p);
    p.fillRect(canvas.rect(), colorOf(backColor_));
    if (!t->backgroundSnapshot().isNull()) p.drawImage(0, 0, t->backgroundSnapshot());
    p.setFont(font);
    // Rebuilds the background and stores it before any frame or button is drawn, so later redraws
    // can start from a clean copy. A picture is used only when no gradient is set. The painter is
    // ended before the copy and begun again afterwards, which resets its state; that is why
    // gdiBegin and the font are applied a second time. Each surface has its own snapshot, but both
    // share backgroundValid_.
    if (!backgroundValid_) {
        p.fillRect(canvas.rect(), colorOf(backColor_));
        if (hasPicture(backGround_) && backGradient_ == Fill_None)
            fillPattern(backGround_, p, 0, 0, w, h);
        else if (backGradient_ != Fill_None)
            fillGradientRect(p, 0, 0, w, h, backColor_, backGradientCol_, backGradient_);
        p.end();
        t->backgroundSnapshot() = canvas.copy();
        backgroundValid_ = true;
        p.begin(&canvas);
        host::gdiBegin(p);
        p.setFont(font);
    }
    if (t == popup_ || borderStyle_ == BDR_RAISED)
        paintFrame3D(p, backColor_, 0, 0, w, h, false, 0);
    else if (borderStyle_ == BDR_InSet)
        paintFrame3D(p, backColor_, 0, 0, w, h, true, 0);

    if (t == main_) {
        for (int i = 1; i <= buttonCount(); ++i) {
            const ButtonRecord& b = buttons_[size_t(i - 1)];
            // This button's left and top are popup coordinates, so drawing it here would put it
            // over another button.
            if (b.inChevron) continue;
            if (b.type == TYP_Seperator)
                paintSeparator(p, i);
            else
                paintButton(p, t, i, b.icon, b.caption, pressedLook(i), b.enabled);
        }
        // Index 0 has no record, so picture, caption and pressed state are passed in. The chevron
        // appears only while at least one button has overflowed.
        if (!chevronList_.empty())
            paintButton(p, t, 0, QImage(), QString(QChar(0xBB)), buttonIndex_ == 0 && mouseDown_, true);
        paintKeyFocus(p);
    } else {
        for (int i : chevronList_) {
            const ButtonRecord& b = buttons_[size_t(i - 1)];
            paintButton(p, t, i, b.icon, b.caption, pressedLook(i), b.enabled);
        }
    }
    p.end();
    t->update();
}

void GradToolBar::paintButton(QPainter& p, DrawingSurface* target, int index, const QImage& picture,
                              const QString& caption, bool pressed, bool enabled) {
    // A disabled toolbar greys every button, while the records keep their own enabled state for
    // when it is switched on again.
    if (!enabled_) enabled = false;
    int L = 0, T = 0, align = ALN_Top;
    int W = widthPx(), H = heightPx();
    if (index == 0) {
        // The chevron sits at the right end of the last row. At 200 wide with 32 pixel buttons, L
        // is 188. Without a border at height 32, T is 0; with one at height 39, T is 39 - 32 - 2 =
        // 5, level with a first row that starts at y = 5.
        L = clng(width() - 12.0);
        T = height() - heightPx() - (borderStyle_ == BDR_None ? 0 : 2);
        W = 10;
    } else {
        const ButtonRecord& b = buttons_[size_t(index - 1)];
        L = b.left;
        T = b.top;
        align = b.iconAlignment;
    }
    const bool hovered = index == buttonIndex_;
    int iw = 0, ih = 0;
    if (hasPicture(picture)) {
        // The icon's box is 10 pixels larger than the picture and sets how much room the caption
        // loses. A 16 pixel icon at the top of a 32 pixel button has a box 26 high, which leaves 6
        // for the caption if the style uses the full height.
        iw = clng(picture.width() + 10.0);
        ih = clng(picture.height() + 10.0);
    }
    int P = 0;
    bool lift = false;
    // The three newer styles draw one pixel narrower and lower than the cell, so neighbouring
    // buttons do not touch. P moves the icon by a pixel while pressed, and lift raises it over a
    // shadow while hovered.
    const bool xpLook = buttonsMode_ >= Style_OfficeXP && buttonsMode_ <= Style_Plastik;
    const int Wp = xpLook ? W - 1 : W, Hp = xpLook ? H - 1 : H;
    switch (buttonsMode_) {
    case Style_Flat:
        if (hovered || pressed) paintFrame3D(p, buttonsBackColor_, L, T, W, H, pressed, 0);
        P = pressed ? 1 : 0;
        break;
    case Style_Soft:
    case Style_Solid:
    case Style_Win9X:
        paintFrame3D(p, buttonsBackColor_, L, T, W, H, pressed, buttonsMode_ - 1);
        P = pressed ? 1 : 0;
        break;
    case Style_OfficeXP:
        if (hovered || pressed) paintOfficeXPButton(p, hoverColor_, L + 1, T + 1, Wp - 1, Hp - 1, pressed);
        lift = hovered && !pressed;
        break;
    case Style_WinXP:
        paintWinXPButton(p, buttonsBackColor_, L, T, Wp, Hp, hovered, pressed);
        lift = hovered && !pressed;
        break;
    case Style_Plastik:
        paintPlastikButton(p, L, T, Wp, Hp, hovered, pressed);
        P = pressed ? 1 : 0;
        break;
    default:
        break;
    }

    const CaptionStyle style{qfont(), foreColor_, target->canvasImage().height()};
    const bool grey = !enabled;
    const bool pic = hasPicture(picture);
    switch (align) {
    case ALN_Top:
        if (pic) paintIcon(p, picture, L + P, T + P, Wp, ih, grey, lift);
        paintCaption(p, caption, L, T + ih, Wp, Hp - ih, enabled, 1, style);
        break;
    case ALN_Bottom:
        if (pic) paintIcon(p, picture, L + P, T + P + Hp - ih, Wp, ih, grey, lift);
        paintCaption(p, caption, L, T, Wp, Hp - ih, enabled, -1, style);
        break;
    case ALN_Left:
        if (pic) paintIcon(p, picture, L + P, T + P, iw, Hp, grey, lift);
        paintCaption(p, caption + QLatin1Char(' '), L + iw, T, Wp - iw, Hp, enabled, 0, style);
        break;
    case ALN_Right:
        if (pic) paintIcon(p, picture, L + P + Wp - iw, T + P, iw, Hp, grey, lift);
        paintCaption(p, QLatin1Char(' ') + caption, L, T, Wp - iw, Hp, enabled, 0, style);
        break;
    case ALN_Center:
        if (pic) paintIcon(p, picture, L + P, T + P, Wp, Hp, grey, lift);
        paintCaption(p, caption, L, T, Wp, Hp, enabled, 0, style);
        break;
    default:
        break;
    }
    paintDesignMarker(p, L, T, index);
    // The popup is opened from within painting, so drawing the chevron as pressed is what shows
    // it. The background is invalidated first because the popup needs a snapshot of its own, and
    // the shared flag would otherwise say that the strip's was enough.
    if (index == 0 && pressed) {
        invalidateBackground();
        showChevronPopup();
    }
}

// Style 0 draws one line on each side; the other styles draw an outer and an inner pair. W and H
// are reduced first so that L + W and T + H name the last column and row. Pressing swaps the light
// and dark sides.
void GradToolBar::paintFrame3D(QPainter& p, OleColor colour, int L, int T, int W, int H, bool pressed,
                               int style) {
    W -= 1;
    H -= 1;
    const QColor light = rgbToQColor(mixColors(colour, kWhite, 128));
    const QColor dark = rgbToQColor(mixColors(colour, kBlack, 128));
    const QColor tl = pressed ? dark : light;
    const QColor br = pressed ? light : dark;
    if (style == 0) {
        host::gdiLine(p, L, T, L + W, T, tl);
        host::gdiLine(p, L, T, L, T + H, tl);
        host::gdiLine(p, L + W, T, L + W, T + H + 1, br);
        host::gdiLine(p, L, T + H, L + W + 1, T + H, br);
    } else {
        const QColor c = colorOf(colour);
        const QColor black(0, 0, 0);
        // Style 1 keeps its outer lines sunk even when not pressed, so only the inner pair shows
        // the press. In higher styles both pairs change.
        const bool sunk = style == 1 || pressed;
        const QColor o1 = sunk ? black : c;
        const QColor o2 = sunk ? c : black;
        host::gdiLine(p, L, T, L + W, T, o1);
        host::gdiLine(p, L, T, L, T + H, o1);
        host::gdiLine(p, L + W, T, L + W, T + H + 1, o2);
        host::gdiLine(p, L, T + H, L + W + 1, T + H, o2);
        host::gdiLine(p, L + 1, T + 1, L + W - 1, T + 1, tl);
        host::gdiLine(p, L + 1, T + 1, L + 1, T + H - 1, tl);
        host::gdiLine(p, L + W - 1, T + 1, L + W - 1, T + H, br);
        host::gdiLine(p, L + 1, T + H - 1, L + W, T + H - 1, br);
    }
    const int e = style == 0 ? 1 : 2;
    // The frame round a whole surface is drawn at (0,0) and must leave the background visible, so
    // no face is filled there. Buttons in the popup or a bordered strip start at (2,5) and do get
    // one.
    if (L != 0 && T != 0)
        fillGradientRect(p, L + e, T + e, W - e, H - e - 1, buttonsBackColor_, buttonsGradientCol_,
                         buttonsGradient_);
}

void GradToolBar::paintOfficeXPButton(QPainter& p, OleColor colour, int L, int T, int W, int H,
                                      bool pressed) {
    W -= 1;
    H -= 1;
    const QColor pen = rgbToQColor(mixColors(colour, kBlack, 128));
    // Pressed uses the full colour and hovered a mix of it with white. paintButton calls this only
    // in those two states, so an idle button shows the bare background.
    const QColor brush = pressed ? colorOf(colour) : rgbToQColor(mixColors(colour, kWhite, 128));
    host::gdiRectangle(p, {L, T, L + W, T + H}, pen, &brush);
}

void GradToolBar::paintRoundRect(QPainter& p, int l, int t, int r, int b, const QColor& pen,
                                 const QColor& brush) {
    // The outline of a rectangle with 6 x 6 corner ellipses, right and bottom edges excluded.
    if (r - l < 6 || b - t < 6) {
        // Too small for the corners below, whose strips would turn inside out, so it becomes a
        // plain rectangle.
        host::gdiRectangle(p, {l, t, r, b}, pen, &brush);
        return;
    }
    // Three strips fill the inside, then four sides and four single pixels form the outline. For a
    // rectangle from (0,0) to (10,10), the top side covers x 2 to 7 and its corner pixels lie at
    // (1,1) and (8,1). The fill stops short of the corners, so the background shows through them.
    host::gdiFillRect(p, {l + 2, t + 1, r - 2, t + 2}, brush);
    host::gdiFillRect(p, {l + 1, t + 2, r - 1, b - 2}, brush);
    host::gdiFillRect(p, {l + 2, b - 2, r - 2, b - 1}, brush);
    host::gdiFillRect(p, {l + 2, t, r - 2, t + 1}, pen);
    host::gdiFillRect(p, {l + 2, b - 1, r - 2, b}, pen);
    host::gdiFillRect(p, {l, t + 2, l + 1, b - 2}, pen);
    host::gdiFillRect(p, {r - 1, t + 2, r, b - 2}, pen);
    host::gdiSetPixel(p, l + 1, t + 1, pen);
    host::gdiSetPixel(p, r - 2, t + 1, pen);
    host::gdiSetPixel(p, l + 1, b - 2, pen);
    host::gdiSetPixel(p, r - 2, b - 2, pen);
}

void GradToolBar::paintWinXPButton(QPainter& p, OleColor colour, int L, int T, int W, int H, bool hovered,
                                   bool pressed) {
    const QColor pen = rgbToQColor(mixColors(colour, kBlack, 128));
    const bool hot = hovered && !pressed;
    const QColor brush = colorOf(hot ? hoverColor_ : buttonsBackColor_);
    // While hot, the inner fill starts 3 pixels in instead of 2. The outline takes the first, so a
    // gradient fill leaves a ring two pixels wide in the hover colour. Pressed passes the same
    // colour for both ends, which makes the face flat.
    const int b = hot ? 3 : 2;
    paintRoundRect(p, L, T, L + W, T + H, pen, brush);
    if (pressed)
        fillGradientRect(p, L + b, T + b, W - 2 * b, H - 2 * b, buttonsBackColor_, buttonsBackColor_,
                         buttonsGradient_);
    else
        fillGradientRect(p, L + b, T + b, W - 2 * b, H - 2 * b, buttonsBackColor_, buttonsGradientCol_,
                         buttonsGradient_);
}

void GradToolBar::paintPlastikButton(QPainter& p, int L, int T, int W, int H, bool hovered, bool pressed) {
    const QColor pen = rgbToQColor(mixColors(buttonsBackColor_, kBlack, 128));
    const bool hot = hovered && !pressed;
    const QColor brush = colorOf(hot ? hoverColor_ : buttonsBackColor_);
    // Only the vertical inset grows while hot; the unpressed fill below runs from L + 1 across
    // nearly the whole width. With a gradient, the hover colour is therefore left as a stripe two
    // pixels high along the top and bottom, not as a ring.
    const int e = hot ? 3 : 2;
    paintRoundRect(p, L, T, L + W, T + H, pen, brush);
    if (pressed)
        fillGradientRect(p, L + e, T + e, W - 2 * e, H - 2 * e, buttonsBackColor_, buttonsBackColor_,
                         buttonsGradient_);
    else
        fillGradientRect(p, L + 1, T + e, W - 2, H - 2 * e, hovered ? buttonsGradientCol_ : buttonsBackColor_,
                         buttonsGradientCol_, buttonsGradient_);
}

void GradToolBar::paintSeparator(QPainter& p, int i) {
    const ButtonRecord& b = buttons_[size_t(i - 1)];
    if (showSeperator_) {
        // A dark and a light line side by side look engraved. A separator 10 wide at left 32 has
        // them at x = 37 and 38. When the lines are switched off, the design marker below still
        // shows where the separator is.
        const int x = clng(sepWidthPx() / 2.0 + b.left);
        host::gdiLine(p, x, b.top + 2, x, b.top + heightPx() - 4,
                      rgbToQColor(mixColors(backColor_, kBlack, 128)));
        host::gdiLine(p, x + 1, b.top + 2, x + 1, b.top + heightPx() - 4,
                      rgbToQColor(mixColors(backColor_, kWhite, 128)));
    }
    paintDesignMarker(p, b.left, b.top, i);
}

void GradToolBar::paintIcon(QPainter& p, const QImage& picture, int x, int y, int w, int h, bool grey,
                            bool lift) {
    const int pw = picture.width(), ph = picture.height();
    // Centres the picture in its box: 16 pixels in a box of 32 start 8 in. A picture larger than
    // the box gets a negative offset and overhangs both sides equally.
    const int px = clng((w - pw) / 2.0 + x);
    const int py = clng((h - ph) / 2.0 + y);
    // Grey is tested first, so a disabled button does not lift under the mouse. A lifted icon
    // moves one pixel up and left and its shadow one pixel down and right.
    if (grey) {
        paintGrayScale(p, picture, px, py, pw, ph);
    } else if (!lift) {
        p.drawImage(px, py, picture);
    } else {
        paintIconShadow(p, picture, px + 1, py + 1, pw, ph);
        p.drawImage(px - 1, py - 1, picture);
    }
}

// Design mode only: numbers each item, and in three of the styles puts a small bar on the selected
// one. A separator's bar follows its own width. The painter state is saved because the caller goes
// on painting with its own pen and font.
void GradToolBar::paintDesignMarker(QPainter& p, int L, int T, int index) {
    if (userMode_) return;
    if (index == buttonIndex_ &&
        (buttonsMode_ == Style_Flat || buttonsMode_ == Style_Solid || buttonsMode_ == Style_Win9X)) {
        const bool separator =
            index >= 1 && index <= buttonCount() && buttons_[size_t(index - 1)].type == TYP_Seperator;
        const int w = separator ? sepWidthPx() : widthPx();
        const QColor white(255, 255, 255);
        host::gdiRectangle(p, {L + 1, T + 1, L + w - 2, T + 4}, QColor(0, 0, 0), &white);
    }
    p.save();
    p.setPen(colorOf(foreColor_));
    p.setFont(qfont());
    p.drawText(QPoint(L, T + 2 + QFontMetrics(qfont()).ascent()), QStringLiteral(" %1").arg(index));
    p.restore();
}

bool GradToolBar::PaintGrayScale(QPainter& target, const QImage& picture, int lLeft, int lTop, int lWidth,
                                 int lHeight) {
    return paintGrayScale(target, picture, lLeft, lTop, lWidth, lHeight);
}

// ---------------------------------------------------------------------------------------------
// Mouse, tool tips and the chevron popup

QCursor GradToolBar::handCursor() {
    // The control's own hand: 32 x 32, hot spot on the finger tip at (4, 0).
    static const char* const art[] = {
        "    ##",          "   #..#",         "   #..#",         "   #..#",         "   #..#",
        "   #..###",       "   #..#..###",    "   #..#..#..##",  "## #..#..#..#.#", "#..#........#.#",
        "#...#.........#", " #..#.........#", "  #...........#", "  #...........#", "   #.........#",
        "   #.........#",  "    #.......#",   "    #.......#",   "    #########",
    };
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < int(std::size(art)); ++y) {
        // The rows differ in length, so each is read up to its terminating zero. Pixels not
        // covered by the art stay transparent from the fill above.
        for (int x = 0; art[y][x] != '\0'; ++x) {
            if (art[y][x] == '#')
                img.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (art[y][x] == '.')
                img.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    }
    return QCursor(QPixmap::fromImage(img), 4, 0);
}

// Each handler is told which surface spoke, since strip and popup share the same methods but read
// coordinates and item numbers differently. Keys are connected for the strip only; the popup takes
// no focus.
void GradToolBar::connectSurface(DrawingSurface* s) {
    connect(s, &DrawingSurface::mouseMoved, this,
            [this, s](float x, float y, int b, int sh) { mouseMoved(s, x, y, b, sh); });
    connect(s, &DrawingSurface::mousePressed, this,
            [this, s](float x, float y, int b, int sh) { surfaceMouseDown(s, x, y, b, sh); });
    connect(s, &DrawingSurface::mouseReleased, this,
            [this, s](float x, float y, int b, int sh) { surfaceMouseUp(s, x, y, b, sh); });
    connect(s, &DrawingSurface::clicked, this, [this, s] { surfaceClick(s); });
    connect(s, &DrawingSurface::doubleClicked, this, [this, s] { surfaceDblClick(s); });
    if (s != main_) return;
    connect(s, &DrawingSurface::keyPressed, this, &GradToolBar::surfaceKey);
    connect(s, &DrawingSurface::focusChanged, this, &GradToolBar::surfaceFocus);
}

// Tells whether the keys may stand on a button: it must be on the strip, enabled and no separator,
// in an enabled toolbar. The range check matters because keyButton_ can be 0 or point past the end
// after buttons were removed.
bool GradToolBar::keyStop(int index) const {
    if (index < 1 || index > buttonCount()) return false;
    const ButtonRecord& b = buttons_[size_t(index - 1)];
    return !b.inChevron && b.type != TYP_Seperator && b.enabled && enabled_;
}

void GradToolBar::surfaceFocus(bool in, Qt::FocusReason reason) {
    if (in) {
        // Tab comes in at the first button, Shift+Tab at the last; the window coming back to the
        // front gives the keys back to the button they stood on.
        const bool backwards = reason == Qt::BacktabFocusReason;
        if (reason == Qt::TabFocusReason || backwards || !keyStop(keyButton_)) {
            keyButton_ = 0;
            for (int k = 1; k <= buttonCount(); ++k) {
                // Going backwards, k = 1 of 5 buttons gives 5, then 4 and so on. If no button
                // qualifies, keyButton_ stays 0 and no focus mark is drawn.
                const int i = backwards ? buttonCount() + 1 - k : k;
                if (keyStop(i)) {
                    keyButton_ = i;
                    break;
                }
            }
        }
    }
    RedrawToolBar();
}

// Moves the key position or clicks the button it stands on; it does not touch buttonIndex_, which
// belongs to the mouse. Keys it does not use, and those with a modifier other than the keypad's,
// are left unaccepted for others to handle.
void GradToolBar::surfaceKey(QKeyEvent* event) {
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain) return;
    int step = 0;
    int from = keyButton_;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Home:
        step = 1;
        from = 0;
        break;
    case Qt::Key_End:
        step = -1;
        from = buttonCount() + 1;
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // Held down, the key clicks once.
        if (!event->isAutoRepeat() && keyStop(keyButton_)) emit Click(keyButton_);
        return;
    default:
        return;
    }
    event->accept();
    // Skips items the keys cannot stand on: from 2 with a separator at 3, Right goes to 4. Home
    // starts at 0 and End one past the last, so the first step lands on an end button. There is no
    // wrapping; at either end the position stays, though the key still counts as used.
    for (int i = from + step; i >= 1 && i <= buttonCount(); i += step) {
        if (!keyStop(i)) continue;
        keyButton_ = i;
        RedrawToolBar();
        return;
    }
}

void GradToolBar::paintKeyFocus(QPainter& p) {
    if (!main_->hasFocus() || !keyStop(keyButton_)) return;
    const ButtonRecord& b = buttons_[size_t(keyButton_ - 1)];
    // The classic dotted focus rectangle inside the button: every other pixel along the outline.
    const int left = b.left + 3, top = b.top + 3, right = b.left + widthPx() - 3,
              bottom = b.top + heightPx() - 3;
    const QColor c = colorOf(foreColor_);
    for (int x = left; x < right; x += 2) {
        host::gdiSetPixel(p, x, top, c);
        host::gdiSetPixel(p, x, bottom - 1, c);
    }
    for (int y = top; y < bottom; y += 2) {
        host::gdiSetPixel(p, left, y, c);
        host::gdiSetPixel(p, right - 1, y, c);
    }
}

// Finds the button under the mouse and makes it buttonIndex_, which presses, clicks and tool tips
// then rely on. The surface becomes the drawing target first, so that the redraw below paints
// where the mouse is.
void GradToolBar::mouseMoved(DrawingSurface* surface, float x, float y, int button, int shift) {
    drawingTarget_ = surface;
    const bool onMain = surface == main_;
    int candidate = -1;
    bool checked = true;
    if (onMain) {
        if (!chevronList_.empty() && x > width() - 12 && y > height() - heightPx()) {
            candidate = 0; // the chevron zone keeps the pointer as it is
            checked = false;
        } else {
            candidate = HitTestButton(x, y, false);
        }
    } else {
        const int pos = HitTestButton(x, y, true);
        // Turns the place in the popup into the button number: with buttons 4, 5 and 6 in the
        // list, place 2 is button 5.
        candidate = pos == -1 ? -1 : chevronList_[size_t(pos - 1)];
    }
    if (checked) {
        // Columns are counted in normal button widths. With 32 pixel buttons and 3 per row, x =
        // 100 falls in column 3 and so counts as no button. A width of zero or less would spoil
        // the division and gives column 0.
        const int column = widthPx() > 0 ? int(std::floor(x / float(widthPx()))) : 0;
        bool ok = column < buttonsPerRow_ && candidate >= 1 && candidate <= buttonCount();
        if (ok) {
            const ButtonRecord& b = buttons_[size_t(candidate - 1)];
            // The hit test on the strip still covers the empty places of buttons that moved to the
            // popup, so those are ruled out here.
            ok = b.enabled && b.type != TYP_Seperator && !(onMain && b.inChevron);
        }
        if (!ok) {
            candidate = -1;
            surface->setCursor(Qt::ArrowCursor);
        } else {
            surface->setCursor(handCursor_);
        }
    }
    if (candidate != buttonIndex_) {
        buttonIndex_ = candidate;
        RedrawToolBar();
        // Only real buttons report Hover; the chevron and empty space just change the look.
        // Reaching a button on the strip closes an open popup, while staying on the chevron leaves
        // it open.
        if (buttonIndex_ > 0) {
            if (popupShown() && onMain) hideChevronPopup();
            emit Hover(buttonIndex_);
        }
    }
    if (buttonIndex_ > 0) {
        host::ShortArg b{qint16(button)}, s{qint16(shift)};
        host::SingleArg ax{x}, ay{y};
        emit MouseMove(buttonIndex_, b, s, ax, ay);
    }
}

void GradToolBar::surfaceMouseDown(DrawingSurface* surface, float x, float y, int button, int shift) {
    // Accepts only the surface the mouse last moved over, because buttonIndex_ was found there.
    // The chevron's 0 passes: the redraw then paints it pressed, which opens the popup, and no
    // MouseDown is sent for it.
    if (surface != drawingTarget_ || buttonIndex_ == -1) return;
    mouseDown_ = true;
    RedrawToolBar();
    if (buttonIndex_ > 0) {
        host::ShortArg b{qint16(button)}, s{qint16(shift)};
        host::SingleArg ax{x}, ay{y};
        emit MouseDown(buttonIndex_, b, s, ax, ay);
    }
}

void GradToolBar::surfaceMouseUp(DrawingSurface* surface, float x, float y, int button, int shift) {
    if (surface != drawingTarget_) return;
    // Cleared before the index is tested, so a press also ends when the button is released over
    // empty space.
    mouseDown_ = false;
    if (buttonIndex_ == -1) return;
    RedrawToolBar();
    if (buttonIndex_ > 0) {
        host::ShortArg b{qint16(button)}, s{qint16(shift)};
        host::SingleArg ax{x}, ay{y};
        emit MouseUp(buttonIndex_, b, s, ax, ay);
    }
}

void GradToolBar::surfaceClick(DrawingSurface* surface) {
    if (surface != drawingTarget_) return;
    // The number sent is the button's own, also for a click in the popup. The chevron and empty
    // space send nothing.
    if (buttonIndex_ > 0) emit Click(buttonIndex_);
}

void GradToolBar::surfaceDblClick(DrawingSurface* surface) {
    if (surface != drawingTarget_) return;
    // Qt delivers a double click in place of the second press, so the pressed look is set here and
    // lasts until the release that follows.
    mouseDown_ = true;
    RedrawToolBar();
    if (buttonIndex_ > 0) emit DblClick(buttonIndex_);
}

// The popup is a window of its own, so it can reach outside the toolbar. It must not take the
// focus: the strip losing it hides the popup again through WM_KILLFOCUS, before a button in it
// could be clicked.
void GradToolBar::createChevronPopup() {
    popup_ = new DrawingSurface(QStringLiteral("picChevron"), this,
                                Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    popup_->setAttribute(Qt::WA_ShowWithoutActivating);
    popup_->setFocusPolicy(Qt::NoFocus);
    popup_->hide();
    connectSurface(popup_);
}

void GradToolBar::showChevronPopup() {
    if (!popup_) return;
    // Lines up the right edges and leaves the popup just below the toolbar: with the corner at x =
    // 500 and a popup 100 wide, it starts at 400.
    const QPoint bottomRight = mapToGlobal(QPoint(width(), height()));
    popup_->move(bottomRight.x() - popup_->width(), bottomRight.y() + 1);
    popup_->show();
    popup_->raise();
    // Set before the redraw so that the popup itself is painted; the strip's own pass, from which
    // this is called, holds its target in a local.
    drawingTarget_ = popup_;
    RedrawToolBar();
    popupVisible_ = true;
}

void GradToolBar::hideChevronPopup() {
    if (popup_) popup_->hide();
    popupVisible_ = false;
}

void GradToolBar::startSubclassing() {
    // Runs once and only in user mode. Where leave tracking is not available nothing is hooked,
    // and with it go the tool tips, MouseEnter and MouseLeave.
    if (!userMode_ || subclasser_) return;
    if (!WindowSubclasser::leaveTrackingAvailable()) return;
    subclasser_ = std::make_unique<WindowSubclasser>(
        [this](bool before, bool& handled, qintptr& result, QObject*& window, unsigned& msg, quintptr& wParam,
               qintptr& lParam) { WndProcCallback(before, handled, result, window, msg, wParam, lParam); });
    WindowSubclasser& s = *subclasser_;
    if (popup_) {
        s.SubclassWindow(popup_);
        s.AddWindowMessage(popup_, WM_MOUSEMOVE, MSG_AFTER);
        s.AddWindowMessage(popup_, WM_MOUSELEAVE, MSG_AFTER);
    }
    s.SubclassWindow(main_);
    s.AddWindowMessage(main_, WM_MOUSEMOVE, MSG_AFTER);
    s.AddWindowMessage(main_, WM_MOUSELEAVE, MSG_AFTER);
    s.AddWindowMessage(main_, WM_KILLFOCUS, MSG_AFTER);
    s.SubclassWindow(this);
    s.AddWindowMessage(this, WM_TIMER, MSG_AFTER);
    // The popup is a separate window and would stay behind when the host window moves or changes
    // size, so those messages are watched in order to hide it. If the toolbar is itself the top
    // window, it has been subclassed already and only the messages are added.
    hostWindow_ = window();
    if (hostWindow_ != this) s.SubclassWindow(hostWindow_);
    s.AddWindowMessage(hostWindow_, WM_SIZE, MSG_AFTER);
    s.AddWindowMessage(hostWindow_, WM_MOVE, MSG_AFTER);
}

void GradToolBar::WndProcCallback(bool bBefore, bool& bHandled, qintptr& lReturn, QObject*& lng_hWnd,
                                  unsigned& uMsg, quintptr& wParam, qintptr& lParam) {
    (void)bBefore;
    (void)bHandled;
    (void)lReturn;
    switch (uMsg) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_KILLFOCUS:
        hideChevronPopup();
        break;
    case WM_TIMER:
        // Other timers of this widget are ignored, and so is a tick arriving after the tip timer
        // was stopped.
        if (int(wParam) != tipTimerId_ || tipTimerId_ == 0) break;
        if (++timerTicks_ >= kTipTicks) {
            killTimer(tipTimerId_);
            tipTimerId_ = 0;
            // Leaving does not stop the timer, so the last tick may come after the mouse has gone;
            // hovering_ then keeps the tip from appearing.
            if (hovering_) showButtonToolTip();
        }
        break;
    case WM_MOUSEMOVE: {
        // The position is packed in two 16-bit halves, x in the low one: 0x00100020 is x = 32, y =
        // 16.
        const int x = int(quint32(lParam) & 0xFFFFu);
        const int y = int((quint32(lParam) >> 16) & 0xFFFFu);
        // Without this test, a repeated message for a mouse at rest would take the tip down and
        // start the wait again.
        if (x == lastX_ && y == lastY_) break; // a repeat of the last position
        lastX_ = x;
        lastY_ = y;
        if (tipTimerId_) killTimer(tipTimerId_);
        tipTimerId_ = startTimer(kTipTimerMs);
        timerTicks_ = 0;
        // Sent once per stay. hovering_ goes back to false only on WM_MOUSELEAVE, so leave
        // tracking has to be requested again on each entry.
        if (!hovering_) {
            hovering_ = true;
            if (subclasser_) subclasser_->StartLeaveTracking(lng_hWnd);
            emit MouseEnter();
        }
        destroyToolTip();
        break;
    }
    case WM_MOUSELEAVE:
        hovering_ = false;
        mouseDown_ = false;
        // The index is cleared before the redraw, so the hover and pressed looks disappear, and
        // before MouseLeave, so receivers find no current button.
        buttonIndex_ = -1;
        destroyToolTip();
        RedrawToolBar();
        emit MouseLeave();
        break;
    default:
        break;
    }
}

void GradToolBar::showButtonToolTip() {
    destroyToolTip();
    // The chevron, empty space and buttons without tip text show nothing. The caption serves as
    // the tip's title argument, and any style other than Tip_Normal gives a balloon.
    if (buttonIndex_ < 1 || buttonIndex_ > buttonCount()) return;
    const ButtonRecord& b = buttons_[size_t(buttonIndex_ - 1)];
    if (b.toolTipText.isEmpty() || !drawingTarget_) return;
    const auto style =
        tooTipStyle_ == Tip_Normal ? ToolTipWindow::Style::Normal : ToolTipWindow::Style::Balloon;
    toolTip_ = new ToolTipWindow(drawingTarget_, style, b.caption, b.toolTipIcon, b.toolTipText,
                                 colorOf(toolTipForeCol_), colorOf(toolTipBackCol_));
    toolTip_->arm(drawingTarget_->mapToGlobal(QPoint(std::max(0, lastX_), std::max(0, lastY_))));
}

void GradToolBar::destroyToolTip() {
    // The pointer is not reset here, so it has to become null by itself when the window is
    // deleted, as a QPointer does; otherwise the next call would delete it twice.
    if (toolTip_) delete toolTip_.data();
}

// Lets the host create the control by its program id. The factory only constructs it; the buttons
// arrive when the host calls initProperties or readProperties.
void registerControls() {
    host::ControlRegistry::instance().registerClass(QString::fromLatin1(kProgId),
                                                    [](QWidget* parent) { return new GradToolBar(parent); });
}

} // namespace qktoolbar
