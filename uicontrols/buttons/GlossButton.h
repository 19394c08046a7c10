#pragma once
// GlossButton (class name "Torvane.GlossButton"): a push button in eight looks (Style 0 and 1
// rectangular, 2 to 7 rounded and glossy), with a picture beside, above or below its caption and
// five states: normal, pressed, focused, hover and checked. It paints into a persistent image of
// its own, shapes its window to the rounded looks, and learns that the pointer entered and left
// through a hook on its own window's paint, move and leave events.

#include "WindowSubclasser.h"

#include "host/ControlHost.h"
#include "host/OleColor.h"
#include "host/OleFont.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

namespace uicontrols {

inline const QString kGlossButtonClass = QStringLiteral("Torvane.GlossButton");

class GlossButton : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    enum State : int { Normal = 0, Pressed = 1, Focused = 2, Hover = 3, CheckedLook = 4 };

    explicit GlossButton(QWidget* parent = nullptr);
    ~GlossButton() override;

    void initProperties(const host::Ambient& ambient) override;
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // Properties (setters store, notice and redraw as each one's meaning asks).
    [[nodiscard]] bool DisplayHand() const { return displayHand_; }
    void setDisplayHand(bool v) { displayHand_ = v; }
    [[nodiscard]] bool Enabled() const { return enabled_; }
    void setEnabled(bool v);
    [[nodiscard]] int ColorScheme() const { return colorScheme_; }
    void setColorScheme(int scheme);
    [[nodiscard]] int BorderBrightness() const { return borderBrightness_; }
    void setBorderBrightness(int v);
    [[nodiscard]] bool IconHighLite() const { return iconHighLite_; }
    void setIconHighLite(bool v);
    [[nodiscard]] host::OleColor IconHighLiteColor() const { return iconHighLiteColor_; }
    void setIconHighLiteColor(host::OleColor c);
    [[nodiscard]] bool CaptionHighLite() const { return captionHighLite_; }
    void setCaptionHighLite(bool v);
    [[nodiscard]] host::OleColor CaptionHighLiteColor() const { return captionHighLiteColor_; }
    void setCaptionHighLiteColor(host::OleColor c);
    [[nodiscard]] host::OleColor ColorBright() const { return colorBright_; }
    void setColorBright(host::OleColor c);
    [[nodiscard]] host::OleColor ColorButtonDown() const { return colorDown_; }
    void setColorButtonDown(host::OleColor c);
    [[nodiscard]] host::OleColor ColorButtonUp() const { return colorUp_; }
    void setColorButtonUp(host::OleColor c);
    [[nodiscard]] host::OleColor ColorButtonHover() const { return colorHover_; }
    void setColorButtonHover(host::OleColor c);
    [[nodiscard]] host::OleColor ForeColor() const { return foreColor_; }
    void setForeColor(host::OleColor c);
    [[nodiscard]] const QImage& Picture() const { return picture_; }
    void setPicture(const QImage& picture);
    [[nodiscard]] bool Checked() const { return checked_; }
    void setChecked(bool v);
    [[nodiscard]] int Style() const { return style_; }
    void setStyle(int style);
    [[nodiscard]] int PictureAlignment() const { return pictureAlignment_; }
    void setPictureAlignment(int v);
    [[nodiscard]] const QString& Caption() const { return caption_; }
    void setCaption(const QString& caption);
    [[nodiscard]] host::OleFont Font() const { return font_; }
    void setFont(const host::OleFont& font);

    // Methods.
    void DrawIconWCaption(int& state);
    // The colour p % of the way from c1 to c2, channel by channel; p is clamped to 0 … 100 in place.
    [[nodiscard]] static host::OleColor BlendColors(host::OleColor c1, host::OleColor c2, int& percentage);
    static void GetRGB(int& red, int& green, int& blue, host::OleColor colour);

    // Drawing, region and shape rules (public for the gallery and the tests).
    void RedrawButton(int& state);
    void BuildButtonRegions();
    [[nodiscard]] QRegion BuildRoundRegion(int x, int y, int w, int h, int radius);
    [[nodiscard]] static bool ShapeTest(int px, int py, int x, int y, int w, int h, int radius);
    [[nodiscard]] static bool CornerTest(int a, int b, int radius);

    // State.
    [[nodiscard]] bool Hovering() const { return hovering_; }
    [[nodiscard]] bool HasFocus() const { return hasFocus_; }
    [[nodiscard]] bool PaintReady() const { return paintReady_; }
    [[nodiscard]] bool LeaveTracking() const { return leaveTracking_; }
    [[nodiscard]] int CornerRadius() const { return cornerRadius_; }
    [[nodiscard]] const QRegion& InnerRegion() const { return innerRegion_; }
    [[nodiscard]] const QImage& image() const { return image_; }
    [[nodiscard]] int lastDrawnState() const { return lastState_; }
    [[nodiscard]] WindowSubclasser& subclasser() { return subclasser_; }
    // The hook's callback: paint before, move and leave after the window's own handling.
    void WindowMessageCallback(bool before, bool& handled, qint32& result, QWidget* window, int message,
                               quint32 wParam, qint32 lParam, qint32& userValue);

signals:
    void Status();
    void Click();
    void DblClick();
    void MouseEnter();
    void MouseLeave();
    void MouseMove(qint16& button, qint16& shift, float& x, float& y);
    void MouseUp(qint16& button, qint16& shift, float& x, float& y);
    void MouseDown(qint16& button, qint16& shift, float& x, float& y);
    // The design changed under this name.
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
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
    void redraw(int state) { RedrawButton(state); }
    void setStateColour(host::OleColor& member, host::OleColor c, const QString& name);
    void press(qint16 button, qint16 shift, float x, float y);
    void release(qint16 button, qint16 shift, float x, float y);
    void startLeaveTracking();
    void applyWindowFont();

    // Painting (GlossPainting.cpp).
    [[nodiscard]] QColor containerBackColor(bool* ok) const;
    void paintBevelStyle(QPainter& p, int state);
    void paintFlatStyle(QPainter& p, int state);
    void paintOutline(QPainter& p, const QColor& dot, const QColor& corner, const QColor& edge,
                      bool swapFirstTwo);
    void paintGlossStyle(QPainter& p, int state);
    void paintGlow(QPainter& p, int w, int h, int glowW, int glowH, int glowX, int glowY, int glowStep,
                   host::OleColor base, host::OleColor bright);
    void paintPearlStyle(QPainter& p, int state);
    [[nodiscard]] host::OleColor stateBase(int state) const;

    // Settings.
    bool displayHand_ = false;
    bool enabled_ = false;
    int colorScheme_ = 0;
    int borderBrightness_ = 0;
    bool iconHighLite_ = false;
    host::OleColor iconHighLiteColor_ = 0;
    bool captionHighLite_ = false;
    host::OleColor captionHighLiteColor_ = 0;
    host::OleColor colorBright_ = 0, colorDown_ = 0, colorUp_ = 0, colorHover_ = 0, foreColor_ = 0;
    QImage picture_;
    bool checked_ = false;
    int style_ = 0;
    int pictureAlignment_ = 0;
    QString caption_;
    host::OleFont font_{QStringLiteral("Tahoma"), 9};
    host::Ambient ambient_;

    // State.
    bool hovering_ = false, hasFocus_ = false, paintReady_ = false, leaveTracking_ = false;
    bool trackInUser32_ = false;
    bool leaveRequested_ = false;
    int cornerRadius_ = 0;
    QRegion innerRegion_;
    QImage image_;
    int lastState_ = 0;
    WindowSubclasser subclasser_{QStringLiteral("GlossButton")};
};

} // namespace uicontrols
