#pragma once
// SkinTitleBar: dresses its borderless host window in a drawn skin. Docked at the host's top, it
// paints a caption strip (a vertical gradient, an optional icon, the caption and its own
// minimise, maximise and close buttons), a frame of lines along the host's other edges and round
// top corners cut out of the host's window region. The user moves the host by the strip, resizes
// it from its edges within the size limits, and minimises, maximises, restores or closes it.
// Optionally it shows a tray icon with a popup menu the host fills (the command picked comes back
// through Execute) and makes the host semi-transparent.
//
// Everything is measured in twips, as the host windows are; painting lands on pixels at 15 twips
// to the pixel. The host's own events (first show, resize, close, mouse on its surface) reach the
// control through an event interceptor, so no host code has to call into it.

#include "GradientPicture.h"
#include "SkinColors.h"

#include "host/ControlHost.h"
#include "host/EventInterceptor.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <QMenu>
#include <QSystemTrayIcon>

namespace uicontrols {

class SkinHostSurface;

class SkinTitleBar : public QWidget, public host::HostedControl, private host::EventSink {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool DisplayIcon READ DisplayIcon WRITE setDisplayIcon)
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(int MaxHeight READ MaxHeight WRITE setMaxHeight)
    Q_PROPERTY(int MaxWidth READ MaxWidth WRITE setMaxWidth)
    Q_PROPERTY(int MinHeight READ MinHeight WRITE setMinHeight)
    Q_PROPERTY(int MinWidth READ MinWidth WRITE setMinWidth)
    Q_PROPERTY(bool ShowCloseButton READ ShowCloseButton WRITE setShowCloseButton)
    Q_PROPERTY(bool ShowMinimiseButton READ ShowMinimiseButton WRITE setShowMinimiseButton)
    Q_PROPERTY(bool ShowMaximiseButton READ ShowMaximiseButton WRITE setShowMaximiseButton)
    Q_PROPERTY(bool ShowSystemTrayIcon READ ShowSystemTrayIcon WRITE setShowSystemTrayIcon)
    Q_PROPERTY(int Style READ Style WRITE setStyle)
    Q_PROPERTY(bool Transparency READ Transparency WRITE setTransparency)

public:
    static constexpr int kHeightTwips = 390;
    static constexpr int kDefaultTransparencyLevel = 15;

    // Mouse messages that the tray icon reports (the old notification callback's numbers).
    static constexpr int kTrayLeftDoubleClick = 515;
    static constexpr int kTrayRightButtonUp = 517;

    enum TrayItemState : int { ItemEnabled = 0, ItemDisabled = 1, ItemGreyed = 2 };
    enum MakeSemiTransparentResult : int {
        TransparencyDone = 0,
        TransparencyOutOfRange = 1,
        TransparencyFailed = 2
    };

    explicit SkinTitleBar(QWidget* parent = nullptr);
    ~SkinTitleBar() override;

    // ---- members of the control's interface ----
    int MakeSemiTransparent(QWidget* hwnd, int perc);

    [[nodiscard]] QString Caption() const { return caption_; }
    void setCaption(const QString& caption);
    [[nodiscard]] bool DisplayIcon() const { return displayIcon_; }
    void setDisplayIcon(bool on);
    [[nodiscard]] host::OleFont Font() const;
    using QWidget::setFont;
    void setFont(const host::OleFont& font);
    [[nodiscard]] host::OleColor ForeColor() const { return colors_.ForeColor; }
    void setForeColor(host::OleColor color);
    [[nodiscard]] QImage Icon() const { return icon_; }
    void setIcon(const QImage& picture);
    [[nodiscard]] int MaxHeight() const { return maxHeight_; }
    void setMaxHeight(int twips);
    [[nodiscard]] int MaxWidth() const { return maxWidth_; }
    void setMaxWidth(int twips);
    [[nodiscard]] int MinHeight() const { return minHeight_; }
    void setMinHeight(int twips);
    [[nodiscard]] int MinWidth() const { return minWidth_; }
    void setMinWidth(int twips);
    [[nodiscard]] bool ShowCloseButton() const { return showClose_; }
    void setShowCloseButton(bool on);
    [[nodiscard]] bool ShowMinimiseButton() const { return showMinimise_; }
    void setShowMinimiseButton(bool on);
    [[nodiscard]] bool ShowMaximiseButton() const { return showMaximise_; }
    void setShowMaximiseButton(bool on);
    [[nodiscard]] bool ShowSystemTrayIcon() const { return showTrayIcon_; }
    void setShowSystemTrayIcon(bool on);
    [[nodiscard]] int Style() const { return style_; }
    using QWidget::setStyle;
    void setStyle(int style);
    [[nodiscard]] bool Transparency() const { return transparency_; }
    void setTransparency(bool on);
    [[nodiscard]] QString TransparencyLevel() const { return QString::number(transparencyLevel_); }
    // False (nothing stored) for a text that is no number or a number beyond 16 bits.
    [[nodiscard]] bool setTransparencyLevel(const QString& level);

    void AddSysTrayItem(int MenuID, const QString& MenuCaption, bool bDefault, bool bChecked, int eItemState);
    void AmendSysTrayItem(int MenuID, bool bDefault, bool bChecked, int eItemState);

    // ---- hosting ----
    void initProperties(const host::Ambient& ambient) override;
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // ---- state, for the host and for tests ----
    struct ButtonFlags {
        bool MinimiseHover = false, MinimisePressed = false;
        bool MaximiseHover = false, MaximisePressed = false;
        bool CloseHover = false, ClosePressed = false;
        bool operator==(const ButtonFlags&) const = default;
    };
    [[nodiscard]] const ButtonFlags& buttonFlags() const { return flags_; }
    [[nodiscard]] bool mouseIsDown() const { return mouseIsDown_; }
    [[nodiscard]] bool unloading() const { return unloading_; }
    [[nodiscard]] bool hoverTracking() const { return hoverTracking_; }
    [[nodiscard]] bool captionPainted() const { return captionPainted_; }
    [[nodiscard]] bool trayMenuOpen() const { return trayMenuOpen_; }
    [[nodiscard]] QWidget* hostWindow() const { return host_; }
    [[nodiscard]] const SkinColors& colors() const { return colors_; }
    [[nodiscard]] const QImage& stripImage() const { return strip_; }
    [[nodiscard]] const QImage& hostDrawing() const { return hostDrawing_; }
    [[nodiscard]] const QImage& hostPicture() const { return hostPicture_; }
    // The host's window region (empty: the whole window).
    [[nodiscard]] const QRegion& windowRegion() const { return windowRegion_; }
    [[nodiscard]] QMenu* trayMenu() const { return trayMenu_; }
    [[nodiscard]] QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    [[nodiscard]] int resizeMarginX() const { return resizeMarginX_; }
    [[nodiscard]] int resizeMarginY() const { return resizeMarginY_; }
    // The tray icon's mouse report (515 double click, 517 right button up; others ignored).
    void trayCallback(int mouseMessage);
    // A finished picture of the host as the screen shows it: its widgets, with the pixels cut out
    // of its window region left transparent.
    [[nodiscard]] QImage renderHost() const;

signals:
    void Execute(int commandId);
    // A setting changed through its property (the host marks its design as changed).
    void propertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // EventSink: the host's events (before the host handles them)
    void beforeEvent(host::InterceptedEvent& e) override;

    // life cycle and layout
    void attachHost();
    void titleHost();
    QString titledHost_; // the title this skin gave its window, changed with the caption
    void applyStyleColors();
    void createCaptionControls();
    void layoutControl();
    void hostLoad();
    void hostUnloadCleanup();
    void ensureBorderless();
    [[nodiscard]] QFont stripFont() const;

    // painting
    void PaintFrame();
    GradientError PaintCaptionStrip();
    void DrawMinimiseButton();
    void DrawMaximiseButton();
    void DrawCloseButton();
    void drawAllButtons();
    void MakeFormRegion(host::OleColor keyColor);
    void ResetFormRegion();
    void applyRegion(const QRegion& region);

    // the frame's mouse handling (twips, host coordinates)
    void press(double x, double y, const QPointF& globalPx);
    void beginResize(const QPointF& globalPx, bool buttonDown);
    void resizePass(double cx, double cy);
    void pointerMove(const QPointF& globalPx, Qt::MouseButtons buttons);
    void release();
    void hoverTest(double x, double y, Qt::MouseButtons buttons);
    void pointerRules(double x, double y, Qt::MouseButtons buttons);
    void hoverLeft();
    void maximiseToLimits();
    void setHostCursor(Qt::CursorShape shape);
    void setCursorTwips(double x, double y);
    [[nodiscard]] bool hostMaximised() const;

    // tray
    void AddTrayIcon();
    void RemoveTrayIcon();

    // settings
    QString caption_;
    bool displayIcon_ = false;
    QString fontName_ = QStringLiteral("MS Sans Serif");
    bool fontBold_ = false, fontItalic_ = false, fontStrikethrough_ = false, fontUnderline_ = false;
    double fontSize_ = 8;
    host::OleFont ambientFont_;
    QImage icon_;
    int maxHeight_ = 0, maxWidth_ = 0, minHeight_ = 0, minWidth_ = 0;
    bool showClose_ = true, showMinimise_ = true, showMaximise_ = true;
    bool showTrayIcon_ = false;
    int style_ = 0;
    bool transparency_ = false;
    qint16 transparencyLevel_ = kDefaultTransparencyLevel;
    SkinColors colors_;

    // internal state
    ButtonFlags flags_;
    bool mouseIsDown_ = false, buttonsRestored_ = false, captionPainted_ = false;
    bool trayMenuOpen_ = false, unloading_ = false, captionControlsCreated_ = false;
    bool hoverTracking_ = false; // the hover timer's "enabled"
    bool hostLoaded_ = false;
    bool frameDirty_ = false;   // the frame waits for the host's showing
    bool closePending_ = false; // a close is being handled by the host
    bool closed_ = false;       // the host was closed; its next showing loads it anew
    bool inLayout_ = false;
    int resizeMarginX_ = 0, resizeMarginY_ = 0;

    enum class Gesture { None, Dragging, Resizing, Ended };
    Gesture gesture_ = Gesture::None;
    QPointF dragOffsetPx_;
    QPointF lastGlobalPx_; // where the mouse was last seen during a press
    bool grabLeft_ = false, grabTop_ = false, grabRight_ = false, grabBottom_ = false;
    double w0_ = 0, h0_ = 0, sx_ = 0, sy_ = 0;

    QPointer<QWidget> host_;
    host::EventInterceptor interceptor_;
    QPointer<SkinHostSurface> hostSurface_;
    QImage strip_;         // the strip's drawing (picForm)
    QImage hostDrawing_;   // what is drawn on the host (the frame lines), transparent elsewhere
    QImage hostPicture_;   // the host's background picture, scanned for the corner key colour
    QRegion windowRegion_; // the host's window region; empty: the plain rectangle

    QPointer<QMenu> trayMenu_;
    QPointer<QSystemTrayIcon> trayIcon_;
};

} // namespace uicontrols
