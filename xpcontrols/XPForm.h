#pragma once
// XPForm: the window-frame skin of QKXP (class name "QKXPCntrl.XPForm"). Placed at a window's
// top-left corner, it binds the window (LoadXP): the window loses its own caption and frame and
// shows the skin's blue title bar with its icon, title and caption buttons, clipped top corners,
// an active and an inactive look, moving by the title bar and the maximize toggle.

#include "FrameSkin.h"
#include "QkxpExport.h"

#include "host/ControlHost.h"
#include "host/OleColor.h"

#include <QImage>
#include <QPointer>

namespace qkxp {

class QKXP_EXPORT XPForm : public FrameSkin, public host::HostedControl {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "QKXPCntrl.XPForm";

    explicit XPForm(QWidget* parent = nullptr);
    ~XPForm() override;

    void initProperties(const host::Ambient& ambient) override;
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // MDI mode: a picture box "picPelkDrevin" added to the host when it is bound.
    bool IsMDI = false;
    QPointer<QWidget> My_MDI;

    [[nodiscard]] static QString DefaultBackgroundColor() { return QStringLiteral("14215660"); }
    // Binds the host; the host ends shown (hidden when showModal, for a modal show that follows).
    void LoadXP(bool showModal = false, bool formOnTop = false);
    // For a window about to be shown (still hidden): its skin that binds itself on showing
    // (AutoLoad) binds now, and not again in the showing that follows. The window is then made
    // and put on the screen at its skinned size and place: sized or moved once it is on the
    // screen, or between the making of its native window and its showing, a window races the
    // window manager, which can leave it elsewhere than Qt thinks or at a size it did not ask for.
    static void bindBeforeShowing(QWidget* window);
    [[nodiscard]] static QString GetCompName();
    // The old skin hid the desktop's taskbar; here nothing outside our own windows is touched.
    QVariant TaskBarHide();
    QVariant TaskBarShow();
    void SetNormalButtonControl();
    void ChangeTitle(const QString& newTitle);
    void ChangeIcon(const QImage& newIcon);
    void ChangeForeColor(host::OleColor colour);
    void SetMDIForm(QWidget* sidePanel);
    // 0 minimize, 1 maximize, 2 close: enabled and visible as given; other values do nothing.
    void SetControlButton(int which, bool enable = false, bool visible = false);
    void SetHelpButton(bool visible);
    void MaxBtnClick();
    void SetFormActiveStyle(bool active);
    static void LoadPelkXPForm(XPForm* other, bool isModal = false, bool isTop = false);

    [[nodiscard]] QImage icon() const { return titleIcon_->picture(); }
    void setIcon(const QImage& icon);
    [[nodiscard]] host::OleColor foreColor() const { return host::fromQColor(caption1_->textColor()); }
    void setForeColor(host::OleColor c);
    [[nodiscard]] QString caption() const { return caption1_->text(); }
    void setCaption(const QString& text);
    [[nodiscard]] bool showHelpButton() const { return !helpButton_->isHidden(); }
    void setShowHelpButton(bool v);
    [[nodiscard]] bool showMinimizeButton() const { return !minimizeButton_->isHidden(); }
    void setShowMinimizeButton(bool v);
    [[nodiscard]] bool showMaximizeButton() const { return !maximizeButton_->isHidden(); }
    void setShowMaximizeButton(bool v);
    [[nodiscard]] bool showTitleIcon() const { return !titleIcon_->isHidden(); }
    void setShowTitleIcon(bool v);
    [[nodiscard]] bool showCloseButton() const { return !closeButton_->isHidden(); }
    void setShowCloseButton(bool v);
    [[nodiscard]] bool autoLoad() const { return autoLoad_; }
    void setAutoLoad(bool v);

    // Whether the skin shows its active look (the title shows the active set's picture).
    [[nodiscard]] bool isActiveLook() const;

signals:
    void Help();
    void propertyChanged(const QString& key);

protected:
    void showEvent(QShowEvent* e) override;
    void beforeEvent(host::InterceptedEvent& e) override;

private:
    void hoverButton(SkinPiece* b, QMouseEvent* e);
    void pressButton(SkinPiece* b, QMouseEvent* e);
    void setCaptionText(const QString& text);
    void applyButtonPicturesByEnabling();
    void autoBind();
    void bind(bool showModal, bool formOnTop, bool beforeShowing);
    [[nodiscard]] bool hostMaximized() const;

    bool autoLoad_ = false;
    bool binding_ = false;
    bool boundForShowing_ = false; // bound by bindBeforeShowing for the showing under way
    // The control's size when it first bound its host: every later binding (the host shown
    // again) starts from it, so the host's height is adjusted once, not once more per showing.
    QSize designSize_;
    QString greeting_;
};

} // namespace qkxp
