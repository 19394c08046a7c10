#pragma once
// XPButton: the themed push button of QKXP (class name "QKXPCntrl.XPButton"). Thirteen looks, a
// caption with an access key, up to two pictures with raised or sunken effects, hover found by
// polling the pointer, and an optional check-box mode. It paints into a persistent image of its
// own that paint events only copy, and stores its design under short property-bag keys.

#include "ButtonColors.h"
#include "QkxpExport.h"

#include "host/ControlHost.h"
#include "host/EventArg.h"
#include "host/Gdi.h"
#include "host/OleColor.h"
#include "host/OleFont.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QShortcut;
class QTimer;

namespace qkxp {

enum ButtonType : int {
    Windows16 = 1,
    Windows32 = 2,
    WindowsXP = 3,
    Mac = 4,
    JavaMetal = 5,
    Netscape6 = 6,
    SimpleFlat = 7,
    FlatHighlight = 8,
    OfficeXP = 9,
    Transparent = 11,
    Hover3D = 12,
    OvalFlat = 13,
    KDE2 = 14
};
enum ColorScheme : int { UseWindows = 1, Custom = 2, ForceStandard = 3, UseContainer = 4 };
enum PicturePosition : int { cbLeft = 0, cbRight = 1, cbTop = 2, cbBottom = 3, cbBackground = 4 };
enum SpecialEffect : int { cbNone = 0, cbEmbossed = 1, cbEngraved = 2, cbShadowed = 3 };

class QKXP_EXPORT XPButton : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "QKXPCntrl.XPButton";
    enum DrawState : int { StateNormal = 0, StatePressed = 2 };

    explicit XPButton(QWidget* parent = nullptr);
    ~XPButton() override;

    // Hosting.
    void initProperties(const host::Ambient& ambient) override;
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;
    [[nodiscard]] bool pushButton() const override { return true; }
    // The host's ambient properties changed (colours, default-button flag, run mode).
    void setAmbient(const host::Ambient& ambient);
    [[nodiscard]] const host::Ambient& ambient() const { return ambient_; }

    // Properties (setters do what the property's meaning needs, repaint, and send a notice).
    [[nodiscard]] host::OleColor backColor() const { return backColor_; }
    void setBackColor(host::OleColor c);
    [[nodiscard]] host::OleColor backOver() const { return backOver_; }
    void setBackOver(host::OleColor c);
    [[nodiscard]] host::OleColor foreColor() const { return foreColor_; }
    void setForeColor(host::OleColor c);
    [[nodiscard]] host::OleColor foreOver() const { return foreOver_; }
    void setForeOver(host::OleColor c);
    [[nodiscard]] host::OleColor maskColor() const { return maskColor_; }
    void setMaskColor(host::OleColor c);
    [[nodiscard]] int buttonType() const { return buttonType_; }
    void setButtonType(int type);
    [[nodiscard]] QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    // Enabled is the widget's own enabling (QWidget::setEnabled); it repaints and notices "ENAB".
    [[nodiscard]] host::OleFont oleFont() const { return font_; }
    void setOleFont(const host::OleFont& font);
    [[nodiscard]] bool fontBold() const { return font_.bold; }
    void setFontBold(bool v);
    [[nodiscard]] bool fontItalic() const { return font_.italic; }
    void setFontItalic(bool v);
    [[nodiscard]] bool fontUnderline() const { return font_.underline; }
    void setFontUnderline(bool v);
    [[nodiscard]] qint16 fontSize() const;
    void setFontSize(qint16 v);
    [[nodiscard]] QString fontName() const { return font_.name; }
    void setFontName(const QString& v);
    [[nodiscard]] int colorScheme() const { return colorScheme_; }
    void setColorScheme(int scheme);
    [[nodiscard]] bool showFocusRect() const { return showFocusRect_; }
    void setShowFocusRect(bool v);
    [[nodiscard]] int mousePointer() const { return mousePointer_; }
    void setMousePointer(int v);
    [[nodiscard]] QImage mouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const QImage& icon);
    [[nodiscard]] bool softBevel() const { return softBevel_; }
    void setSoftBevel(bool v);
    [[nodiscard]] QImage pictureNormal() const { return pictureNormal_; }
    void setPictureNormal(const QImage& pic);
    [[nodiscard]] QImage pictureOver() const { return pictureOver_; }
    void setPictureOver(const QImage& pic);
    [[nodiscard]] int picturePosition() const { return picturePosition_; }
    void setPicturePosition(int pos);
    [[nodiscard]] bool useMaskColor() const { return useMaskColor_; }
    void setUseMaskColor(bool v);
    [[nodiscard]] bool useGreyscale() const { return useGreyscale_; }
    void setUseGreyscale(bool v);
    [[nodiscard]] int specialEffect() const { return specialEffect_; }
    void setSpecialEffect(int fx);
    [[nodiscard]] bool checkBoxBehaviour() const { return checkBoxBehaviour_; }
    void setCheckBoxBehaviour(bool v);
    [[nodiscard]] bool value() const { return value_; }
    void setValue(bool v);
    [[nodiscard]] static QString version() { return QStringLiteral("2.0.6"); }
    [[nodiscard]] qint16 imageIndex() const { return imageIndex_; }
    void setImageIndex(qint16 index);
    // The access key from the caption, lower case; empty when none.
    [[nodiscard]] QString accessKey() const { return accessKey_; }

    void disableRefresh();
    void refresh();

    // State, for the host and the tests.
    [[nodiscard]] bool isOver() const { return over_; }
    [[nodiscard]] int lastDrawnState() const { return lastState_; }
    [[nodiscard]] bool isShownFlag() const { return shown_; }
    [[nodiscard]] const ButtonPalette& palette() const { return pal_; }
    [[nodiscard]] host::WinRect textRect() const { return textRect_; }
    [[nodiscard]] QPoint pictureCorner() const { return QPoint(picX_, picY_); }
    [[nodiscard]] host::WinRect focusRect() const { return focusRect_; }
    // The persistent drawing the widget repaints from.
    [[nodiscard]] const QImage& surface() const { return surface_; }
    // How many times the button actually painted (unforced draws with nothing new are skipped).
    [[nodiscard]] int drawCount() const { return drawCount_; }
    // Draws the hovered and/or focused look without a pointer or keyboard focus (previews, the
    // gallery); the next real pointer or focus change takes over again.
    void preview(bool over, bool focused);
    // Whether the pointer is over the button's own window (nothing lies over it).
    [[nodiscard]] virtual bool isCursorOverButton() const;

signals:
    void Click();
    void MouseDown(qint16 button, qint16 shift, float x, float y);
    void MouseMove(qint16 button, qint16 shift, float x, float y);
    void MouseUp(qint16 button, qint16 shift, float x, float y);
    void KeyPress(host::KeyAsciiArg& keyAscii);
    void KeyDown(qint16 keyCode, qint16 shift);
    void KeyUp(qint16 keyCode, qint16 shift);
    void MouseOver();
    void MOUSEOUT();
    // The design changed under this bag key; the host saves the design later.
    void propertyChanged(const QString& key);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    // The last step of the caption layout: the picture's top-left corner (a derived button may
    // place it its own way).
    virtual void placePicture();
    void setPictureCorner(int x, int y) {
        picX_ = x;
        picY_ = y;
    }

private:
    void notice(const QString& key) { emit propertyChanged(key); }
    void computeSchemeColors();
    // A colour setting changed: the scheme colours are worked out again, the face redrawn in its
    // current state and the change noticed under `key`.
    void recolour(const QString& key) {
        computeSchemeColors();
        drawButton(lastState_, true);
        notice(key);
    }
    void resizeProcedure();
    void makeButtonRegion();
    void drawButton(int state, bool forced);
    // The face of one state in the button's look, then its pictures.
    void drawLook(QPainter& p, int state);
    // What the look draws: the enabled button normal or pressed (else the disabled one), whether
    // it is the default button, and the caption mode of the normal face (1 with the mouse over it).
    struct LookState {
        bool normal = false;
        bool pressed = false;
        bool asDefault = false;
        int hoverMode = 0;
    };
    void drawWindows16Look(QPainter& p, const LookState& s);
    void drawWindows32Look(QPainter& p, const LookState& s);
    void drawWindowsXPLook(QPainter& p, const LookState& s);
    void drawMacLook(QPainter& p, const LookState& s);
    void drawMacFrame(QPainter& p);
    void drawJavaMetalLook(QPainter& p, const LookState& s);
    void drawNetscape6Look(QPainter& p, const LookState& s);
    void drawSimpleFlatLook(QPainter& p, const LookState& s);
    void drawFlatHighlightLook(QPainter& p, const LookState& s);
    void drawOfficeXPLook(QPainter& p, const LookState& s);
    void drawTransparentLook(QPainter& p, const LookState& s);
    void drawHover3DLook(QPainter& p, const LookState& s);
    void drawOvalFlatLook(QPainter& p, const LookState& s);
    void drawKDE2Look(QPainter& p, const LookState& s);
    // The caption in the bold font (the default button of the KDE look).
    void drawBoldCaption(QPainter& p, int mode);
    void drawBevel(QPainter& p, Rgb c1, Rgb c2, Rgb c3, Rgb c4, bool inset, bool outerOnly);
    void drawFocus(QPainter& p);
    void captureParentBackground();
    void updateAccessKeys();
    void applySurfaceFont();
    void fontPartChanged();
    void applyMousePointer();
    void onHoverTick();
    void pressSteps(int button, int shift, float x, float y);
    void clickSteps();
    void accessKeyClick();

    // Captions and pictures.
    void measurePicture();
    void layoutCaption();
    void drawCaption(QPainter& p, int mode);
    void drawCaptionText(QPainter& p, const host::WinRect& r, Rgb colour);
    void drawCaptionEffect(QPainter& p, const host::WinRect& r);
    void drawPictures(QPainter& p, int mode);
    void drawPictureEffect(QPainter& p, int offset, const QImage& picture);
    void paintPicture(QPainter& p, int x, int y, int w, int h, const QImage& picture, Rgb key, qint64 colour,
                      bool darkOnly, bool greyscale, bool blend);

    [[nodiscard]] Rgb S(Rgb c, int a) const { return shiftColor(c, a, false, softBevel_); }
    [[nodiscard]] Rgb G(Rgb c, int a) const { return shiftColor(c, a, true, softBevel_); }

    // Persisted.
    int buttonType_ = 0;
    int colorScheme_ = 0;
    int picturePosition_ = 0;
    int specialEffect_ = 0;
    host::OleColor backColor_ = 0, backOver_ = 0, foreColor_ = 0, foreOver_ = 0, maskColor_ = 0;
    bool showFocusRect_ = false, softBevel_ = false, useMaskColor_ = false, useGreyscale_ = false;
    bool checkBoxBehaviour_ = false, value_ = false;
    QString caption_;
    QImage pictureNormal_, pictureOver_;
    qint16 imageIndex_ = 0;
    bool hand_ = false;
    host::OleFont font_;
    int mousePointer_ = 0;
    QImage mouseIcon_;

    // Derived.
    host::Ambient ambient_;
    int W_ = 0, H_ = 0;
    ButtonPalette pal_;
    host::WinRect textRect_, pressedTextRect_, focusRect_;
    int textW_ = 0, textH_ = 0;
    int picX_ = 0, picY_ = 0, picW_ = 0, picH_ = 0;
    QImage captureSurface_;
    QImage surface_;
    bool shown_ = true, over_ = false, hasFocus_ = false, inCapture_ = false;
    int lastMouseButton_ = 0, lastKey_ = 0, lastState_ = 0, lastCaptionMode_ = 0;
    QString lastCaption_;
    bool skipNextClick_ = false;
    bool pressedOnUs_ = false;
    QString accessKey_;
    QPointer<QShortcut> shortcut_;
    QFont surfaceFont_;
    QTimer* overTimer_ = nullptr;
    int drawCount_ = 0;
    bool syncingEnabled_ = false;
    bool ownEnabled_ = true; // the last Enabled set on the button itself
};

} // namespace qkxp
