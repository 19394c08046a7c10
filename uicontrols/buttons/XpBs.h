#pragma once
// XpBs (class name "Torvane.XpBs"): a push button in five looks (ButtonStyle 0 standard,
// 1 flat, 2 flat coloured, 3 themed, 4 frameless) with a caption, a picture beside, above or
// below it that changes while the pointer is over the button, a bevel of several rings, a face
// that may show the host's background picture, a click sound and a link opened after a click
// (a "mailto:" address goes to the mail program, anything else to the host's navigation or the
// desktop's handler).

#include "host/ControlHost.h"
#include "host/EventArg.h"
#include "host/Gdi.h"
#include "host/OleColor.h"
#include "host/OleFont.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QShortcut;

namespace uicontrols {

inline const QString kXpBsClass = QStringLiteral("Torvane.XpBs");

class XpBs : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    // A picture member: none, or a picture object (an empty picture object is a null QImage).
    using Picture = std::optional<QImage>;

    explicit XpBs(QWidget* parent = nullptr);
    ~XpBs() override;

    void initProperties(const host::Ambient& ambient) override;
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // Methods.
    void Refresh();
    void GoToURL();

    // Properties.
    [[nodiscard]] bool Enabled() const { return isEnabled(); }
    void setEnabledProperty(bool v);
    [[nodiscard]] host::OleFont Font() const { return gFont_; }
    void setFontProperty(const host::OleFont& font);
    [[nodiscard]] int MousePointer() const { return mousePointer_; }
    void setMousePointer(int v);
    [[nodiscard]] const QImage& MouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const QImage& icon);
    [[nodiscard]] bool ShowFocusRect() const { return showFocusRect_; }
    void setShowFocusRect(bool v);
    [[nodiscard]] const QString& URL() const { return url_; }
    void setURL(const QString& url);
    [[nodiscard]] const QString& Caption() const { return caption_; }
    void setCaption(const QString& caption);
    [[nodiscard]] int ButtonStyle() const { return buttonStyle_; }
    void setButtonStyle(int style);
    [[nodiscard]] int PicturePosition() const { return picturePosition_; }
    void setPicturePosition(int pos);
    [[nodiscard]] const Picture& picture() const { return picture_; }
    void setPicture(const Picture& picture);
    [[nodiscard]] int PictureWidth() const { return pictureWidth_; }
    void setPictureWidth(int v);
    [[nodiscard]] int PictureHeight() const { return pictureHeight_; }
    void setPictureHeight(int v);
    [[nodiscard]] int PictureSize() const { return pictureSize_; }
    void setPictureSize(int v);
    [[nodiscard]] const Picture& PictureHover() const { return pictureHover_; }
    void setPictureHover(const Picture& picture);
    [[nodiscard]] host::OleColor XPColor_Pressed() const { return colorPressed_; }
    void setXPColor_Pressed(host::OleColor c);
    [[nodiscard]] host::OleColor XPColor_Hover() const { return colorHover_; }
    void setXPColor_Hover(host::OleColor c);
    [[nodiscard]] bool XPDefaultColors() const { return defaultColors_; }
    void setXPDefaultColors(bool v);
    [[nodiscard]] host::OleColor BackColor() const { return backColor_; }
    void setBackColor(host::OleColor c);
    [[nodiscard]] host::OleColor ForeColor() const { return foreColor_; }
    void setForeColor(host::OleColor c);
    [[nodiscard]] QVariant SoundOver() const { return soundOver_; }
    void setSoundOver(const QVariant& v);
    [[nodiscard]] const QString& SoundClick() const { return soundClick_; }
    void setSoundClick(const QString& path);
    [[nodiscard]] static QString Version() { return QStringLiteral("030102-15"); }
    [[nodiscard]] bool DefCurHand() const { return defCurHand_; }
    void setDefCurHand(bool v);
    [[nodiscard]] bool XPShowBorderAlways() const { return showBorderAlways_; }
    void setXPShowBorderAlways(bool v);
    [[nodiscard]] host::OleColor MaskColor() const { return maskColor_; }
    void setMaskColor(host::OleColor c);
    [[nodiscard]] bool TransparentBG() const { return transparentBG_; }
    void setTransparentBG(bool v);
    [[nodiscard]] qint16 BEVEL() const { return bevel_; }
    void setBEVEL(qint16 v);
    [[nodiscard]] qint16 BEVELDEPTH() const { return bevelDepth_; }
    void setBEVELDEPTH(qint16 v);

    // State and geometry, for the host, the gallery and the tests.
    [[nodiscard]] bool IsHovered() const { return hovered_; }
    [[nodiscard]] bool IsPressed() const { return pressed_; }
    [[nodiscard]] bool IsFocused() const { return focused_; }
    [[nodiscard]] QString accessKey() const { return accessKey_; }
    [[nodiscard]] host::WinRect pictureRect() const { return pictureRect_; }
    [[nodiscard]] host::WinRect captionRect() const { return captionRect_; }
    [[nodiscard]] const QImage& image() const { return image_; }
    [[nodiscard]] QSize naturalPictureSize() const { return {originalW_, originalH_}; }
    [[nodiscard]] bool overTimerActive() const { return overTimer_.isActive(); }
    // One tick of the hover-leave timer.
    void overTimerTick();
    // Draws the hovered, pressed and focused looks without pointer or keyboard (the gallery).
    void preview(bool hovered, bool pressed, bool focused);
    // The access key forwarded by the host.
    void accessKeyPressed();

    // Colour rules of the looks.
    [[nodiscard]] static host::OleColor ShiftColor(host::OleColor c, int n);
    [[nodiscard]] static host::OleColor Lighten(host::OleColor c, int n);

    // Services the tests replace: playing a wave file, and whether the pointer is over the button.
    static void setSoundPlayer(std::function<void(const QString&)> player);
    void setCursorOverTest(std::function<bool()> test) { cursorOver_ = std::move(test); }

signals:
    void Click();
    void KeyDown(qint16& keyCode, qint16& shift);
    void KeyPress(host::KeyAsciiArg& keyAscii);
    void KeyUp(qint16& keyCode, qint16& shift);
    void MouseDown(qint16& button, qint16& shift, float& x, float& y);
    void MouseMove(qint16& button, qint16& shift, float& x, float& y);
    void MouseUp(qint16& button, qint16& shift, float& x, float& y);
    void MouseIn(qint16& shift);
    void MouseOut(qint16& shift);
    // The container's hyperlink navigation; without a receiver the desktop's handler opens it.
    void HyperlinkNavigate(const QString& target);
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void notice(const QString& name) { emit propertyChanged(name); }
    void SetAccessKey();
    void resizeHandling();
    void syncSize();
    void naturalSize();
    void applyFont();
    void applyPointer();
    void pressHandling(qint16 button, qint16 shift, float x, float y);
    void releaseHandling(qint16 button, qint16 shift, float x, float y);
    void PlaySoundFile(const QString& path);
    [[nodiscard]] bool inside(float x, float y) const;

    // Painting (XpBsPainting.cpp).
    void clearImage(host::OleColor c);
    void LayoutContent();
    void MeasureCaption();
    void PaintBackground(QPainter& p);
    void CopyParentBackground(QPainter& p);
    void PaintBorder(QPainter& p);
    void DrawRaisedBevel(QPainter& p, host::OleColor c, int n, int d);
    void DrawSunkenBevel(QPainter& p, host::OleColor c, int n, int d);
    void DrawDefaultBorder(QPainter& p);
    void DrawThemedFace(QPainter& p, int state, bool hovered);
    void ClipCorners();
    void DrawPicture(QPainter& p);
    void DrawCaption(QPainter& p);
    void DrawLine(QPainter& p, int x1, int y1, int x2, int y2, host::OleColor c);
    void DrawBox(QPainter& p, int x1, int y1, int x2, int y2, host::OleColor c, bool filled);
    void raisedFrame(QPainter& p);
    void sunkenFrame(QPainter& p);

    // Settings.
    QString caption_;
    int picturePosition_ = 1;
    int buttonStyle_ = 2;
    Picture picture_, normalPicture_, pictureHover_;
    int pictureWidth_ = 32, pictureHeight_ = 32, pictureSize_ = 1;
    int originalW_ = 32, originalH_ = 32;
    QString url_;
    bool showFocusRect_ = true;
    host::OleColor backColor_ = 0x8000000Fu, foreColor_ = 0x80000012u;
    host::OleColor colorPressed_ = 0x80000014u, colorHover_ = 0x80000016u;
    bool defaultColors_ = true, showBorderAlways_ = false, transparentBG_ = false;
    host::OleColor maskColor_ = 0;
    qint16 bevel_ = 1, bevelDepth_ = 8;
    QVariant soundOver_;
    QString soundClick_;
    bool defCurHand_ = false;
    host::OleFont gFont_;
    int mousePointer_ = 0;
    QImage mouseIcon_;
    host::Ambient ambient_;

    // State.
    bool focused_ = false, pressed_ = false, hovered_ = false, keyIsDown_ = false;
    qint16 lastButton_ = 0, lastShift_ = 0;
    float lastX_ = 0, lastY_ = 0;
    QString accessKey_;
    QPointer<QShortcut> shortcut_;
    QTimer overTimer_;
    std::function<bool()> cursorOver_;
    host::OleColor windowBack_ = 0x8000000Fu;
    bool refreshing_ = false;
    int widthPx_ = 0, heightPx_ = 0;
    host::WinRect outerRect_, innerRect_, pictureRect_, captionRect_, savedRect_, focusBox_;
    QImage image_;
};

} // namespace uicontrols
