#pragma once
// GradToolBar: a strip of push buttons laid out in rows, each with a caption, an optional picture,
// a tool tip and an enabled/pressed state, drawn in one of seven looks over a plain, gradient or
// tiled-picture background. Buttons that do not fit can move into a chevron popup. The control
// reports what the user does through its events (signals) and never calls its host's logic.
//
// Keys: the strip is one stop of its window's Tab walk. While it has the focus one of its buttons
// is the keys' button, drawn with the dotted focus rectangle: Left and Right (Up and Down) move it
// along the enabled buttons of the strip, Home and End to the first and the last, and Space or
// Enter clicks it, as the mouse does (Click). Tab reaches the first button, Shift+Tab the last.
//
// Hosting: created by class name ("ToolBar.GradToolBar") through the registry, then given its
// stored design (readProperties) or the defaults of a new instance (initProperties). Every member
// of the dispatch interface is a Qt property of the same name, so hosts and designs may also set
// them by name. Pictures are QImages: one with transparency is drawn as an icon, through its mask.

#include "DrawingSurface.h"
#include "ToolBarDrawing.h"
#include "ToolBarTypes.h"
#include "ToolTipWindow.h"

#include "host/ControlHost.h"
#include "host/EventArg.h"
#include "host/OleFont.h"

#include <QCursor>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <vector>

namespace qktoolbar {

class WindowSubclasser;

class QKTOOLBAR_EXPORT GradToolBar : public QWidget, public host::HostedControl {
    Q_OBJECT
    Q_CLASSINFO("ProgID", "ToolBar.GradToolBar")
    Q_CLASSINFO("ClassID", "{A4C0D805-54AE-4F47-BBF1-F3F0240D2C94}")
    Q_CLASSINFO("InterfaceID", "{31D425C5-BC00-4805-B739-509D71D93F85}")
    Q_CLASSINFO("EventsID", "{F3B6B94E-2562-4F78-9FDC-05322DAEC0FD}")
    Q_PROPERTY(int Appearance READ appearance WRITE setAppearance)
    Q_PROPERTY(uint BackColor READ backColor WRITE setBackColor)
    Q_PROPERTY(int BorderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(bool Enabled READ isToolBarEnabled WRITE setToolBarEnabled)
    Q_PROPERTY(host::OleFont Font READ designFont WRITE setDesignFont)
    Q_PROPERTY(uint ForeColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(int ButtonsPerRow_Chev READ buttonsPerRowChev WRITE setButtonsPerRowChev)
    Q_PROPERTY(bool ShowChevron READ showChevron WRITE setShowChevron)
    Q_PROPERTY(QImage ButtonIcon READ buttonIcon WRITE setButtonIcon)
    Q_PROPERTY(int ButtonsHeight READ buttonsHeight WRITE setButtonsHeight)
    Q_PROPERTY(int ButtonsPerRow READ buttonsPerRow WRITE setButtonsPerRow)
    Q_PROPERTY(int ButtonsWidth READ buttonsWidth WRITE setButtonsWidth)
    Q_PROPERTY(QString ButtonCaption READ buttonCaption WRITE setButtonCaption)
    Q_PROPERTY(int Button_Type READ buttonType WRITE setButtonType)
    Q_PROPERTY(int ButtonsSeperatorWidth READ buttonsSeperatorWidth WRITE setButtonsSeperatorWidth)
    Q_PROPERTY(QImage BackGround READ backGround WRITE setBackGround)
    Q_PROPERTY(int Button_Count READ buttonCount WRITE setButtonCount)
    Q_PROPERTY(int Button_Index READ buttonIndex WRITE writeButtonIndexProperty)
    Q_PROPERTY(uint HoverColor READ hoverColor WRITE setHoverColor)
    Q_PROPERTY(QString ButtonToolTip READ buttonToolTip WRITE setButtonToolTip)
    Q_PROPERTY(uint ToolTipBackCol READ toolTipBackCol WRITE setToolTipBackCol)
    Q_PROPERTY(uint ToolTipForeCol READ toolTipForeCol WRITE setToolTipForeCol)
    Q_PROPERTY(int TooTipStyle READ tooTipStyle WRITE setTooTipStyle)
    Q_PROPERTY(int ButtonToolTipIcon READ buttonToolTipIcon WRITE setButtonToolTipIcon)
    Q_PROPERTY(int BackGradient READ backGradient WRITE setBackGradient)
    Q_PROPERTY(uint BackGradientCol READ backGradientCol WRITE setBackGradientCol)
    Q_PROPERTY(int ButtonsMode READ buttonsMode WRITE setButtonsMode)
    Q_PROPERTY(bool ButtonEnabled READ buttonEnabled WRITE setButtonEnabled)
    Q_PROPERTY(bool ButtonPressed READ buttonPressed WRITE setButtonPressed)
    Q_PROPERTY(int ButtonIconAllignment READ buttonIconAllignment WRITE setButtonIconAllignment)
    Q_PROPERTY(bool ShowSeperator READ showSeperator WRITE setShowSeperator)
    Q_PROPERTY(uint ButtonsBackColor READ buttonsBackColor WRITE setButtonsBackColor)
    Q_PROPERTY(uint ButtonsGradientCol READ buttonsGradientCol WRITE setButtonsGradientCol)
    Q_PROPERTY(int ButtonsGradient READ buttonsGradient WRITE setButtonsGradient)
    Q_PROPERTY(int ButtonRemove READ actionPropertyValue WRITE writeButtonRemoveProperty)
    Q_PROPERTY(int ButtonMoveTo READ actionPropertyValue WRITE writeButtonMoveToProperty)
    Q_PROPERTY(int ButtonInsertTo READ actionPropertyValue WRITE writeButtonInsertToProperty)

public:
    explicit GradToolBar(QWidget* parent = nullptr);
    ~GradToolBar() override;

    // Hosting.
    void initProperties(const host::Ambient& ambient) override;
    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // Toolbar-wide settings.
    [[nodiscard]] int appearance() const { return appearance_; }
    void setAppearance(int v);
    [[nodiscard]] uint backColor() const { return backColor_; }
    void setBackColor(uint v);
    [[nodiscard]] int borderStyle() const { return borderStyle_; }
    void setBorderStyle(int v);
    [[nodiscard]] bool isToolBarEnabled() const { return enabled_; }
    void setToolBarEnabled(bool v);
    [[nodiscard]] host::OleFont designFont() const { return font_; }
    void setDesignFont(const host::OleFont& v);
    [[nodiscard]] uint foreColor() const { return foreColor_; }
    void setForeColor(uint v);
    [[nodiscard]] int buttonsPerRowChev() const { return buttonsPerRowChev_; }
    void setButtonsPerRowChev(int v);
    [[nodiscard]] bool showChevron() const { return showChevron_; }
    void setShowChevron(bool v);
    [[nodiscard]] int buttonsHeight() const { return buttonsHeight_; }
    void setButtonsHeight(int v);
    [[nodiscard]] int buttonsPerRow() const { return buttonsPerRow_; }
    void setButtonsPerRow(int v);
    [[nodiscard]] int buttonsWidth() const { return buttonsWidth_; }
    void setButtonsWidth(int v);
    [[nodiscard]] int buttonsSeperatorWidth() const { return buttonsSeperatorWidth_; }
    void setButtonsSeperatorWidth(int v);
    [[nodiscard]] QImage backGround() const { return backGround_; }
    void setBackGround(const QImage& v);
    [[nodiscard]] int buttonCount() const { return int(buttons_.size()); }
    void setButtonCount(int n);
    [[nodiscard]] int buttonIndex() const { return buttonIndex_; }
    [[nodiscard]] ToolBarError setButtonIndex(int n);
    [[nodiscard]] uint hoverColor() const { return hoverColor_; }
    void setHoverColor(uint v);
    [[nodiscard]] uint toolTipBackCol() const { return toolTipBackCol_; }
    void setToolTipBackCol(uint v);
    [[nodiscard]] uint toolTipForeCol() const { return toolTipForeCol_; }
    void setToolTipForeCol(uint v);
    [[nodiscard]] int tooTipStyle() const { return tooTipStyle_; }
    void setTooTipStyle(int v);
    [[nodiscard]] int backGradient() const { return backGradient_; }
    void setBackGradient(int v);
    [[nodiscard]] uint backGradientCol() const { return backGradientCol_; }
    void setBackGradientCol(uint v);
    [[nodiscard]] int buttonsMode() const { return buttonsMode_; }
    void setButtonsMode(int v);
    [[nodiscard]] bool showSeperator() const { return showSeperator_; }
    void setShowSeperator(bool v);
    [[nodiscard]] uint buttonsBackColor() const { return buttonsBackColor_; }
    void setButtonsBackColor(uint v);
    [[nodiscard]] uint buttonsGradientCol() const { return buttonsGradientCol_; }
    void setButtonsGradientCol(uint v);
    [[nodiscard]] int buttonsGradient() const { return buttonsGradient_; }
    void setButtonsGradient(int v);

    // The current button (Button_Index): reads give an empty value and writes are ignored while
    // Button_Index is below 1.
    [[nodiscard]] QImage buttonIcon() const;
    void setButtonIcon(const QImage& v);
    [[nodiscard]] QString buttonCaption() const;
    void setButtonCaption(const QString& v);
    [[nodiscard]] int buttonType() const;
    void setButtonType(int v);
    [[nodiscard]] QString buttonToolTip() const;
    void setButtonToolTip(const QString& v);
    [[nodiscard]] int buttonToolTipIcon() const;
    void setButtonToolTipIcon(int v);
    [[nodiscard]] bool buttonEnabled() const;
    void setButtonEnabled(bool v);
    [[nodiscard]] bool buttonPressed() const;
    void setButtonPressed(bool v);
    [[nodiscard]] int buttonIconAllignment() const;
    void setButtonIconAllignment(int v);

    // List operations. Indexes are 1-based.
    [[nodiscard]] QVariant GetButtonValue(int buttonIndex, int propertyId,
                                          ToolBarError* error = nullptr) const;
    [[nodiscard]] ToolBarError SetButtonValue(int buttonIndex, int propertyId, const QVariant& newValue);
    [[nodiscard]] ToolBarError RemoveButton(int buttonIndex);
    [[nodiscard]] ToolBarError InsertButtonTo(int buttonIndex, int newIndex);
    [[nodiscard]] ToolBarError MoveButtonTo(int buttonIndex, int newIndex);
    // The designer's action properties (reading them gives -1).
    [[nodiscard]] ToolBarError setButtonRemove(int option);
    [[nodiscard]] ToolBarError setButtonMoveTo(int newIndex);
    [[nodiscard]] ToolBarError setButtonInsertTo(int newIndex);
    [[nodiscard]] int actionPropertyValue() const { return -1; }

    // Draws a picture in grey at the given place; true when it was drawn.
    bool PaintGrayScale(QPainter& target, const QImage& picture, int lLeft, int lTop, int lWidth = -1,
                        int lHeight = -1);

    // The message callback of the window layer (not for hosts).
    void WndProcCallback(bool bBefore, bool& bHandled, qintptr& lReturn, QObject*& lng_hWnd, unsigned& uMsg,
                         quintptr& wParam, qintptr& lParam);

    // What the last failing property write reported (the property path has no return value).
    [[nodiscard]] ToolBarError lastError() const { return lastError_; }

    // Read access for hosts, tests and the gallery.
    [[nodiscard]] const ButtonRecord& button(int index) const { return buttons_.at(size_t(index - 1)); }
    [[nodiscard]] const std::vector<int>& chevronList() const { return chevronList_; }
    [[nodiscard]] QStringList chevronKeys() const;
    [[nodiscard]] QPoint ComputeButtonPosition(int n, bool inPopup) const;
    [[nodiscard]] int HitTestButton(float x, float y, bool inPopup) const;
    [[nodiscard]] DrawingSurface* mainSurface() const { return main_; }
    [[nodiscard]] DrawingSurface* chevronPopup() const { return popup_; }
    [[nodiscard]] DrawingSurface* drawingTarget() const { return drawingTarget_; }
    [[nodiscard]] bool popupShown() const { return popupVisible_; }
    [[nodiscard]] ToolTipWindow* toolTipWindow() const { return toolTip_; }
    [[nodiscard]] bool isHovering() const { return hovering_; }
    // The tool tip's delay is running (the mouse moved less than five ticks ago).
    [[nodiscard]] bool toolTipPending() const { return tipTimerId_ != 0; }
    [[nodiscard]] bool isMouseDown() const { return mouseDown_; }
    [[nodiscard]] bool userMode() const { return userMode_; }
    [[nodiscard]] static QCursor handCursor();
    [[nodiscard]] WindowSubclasser* subclasser() const { return subclasser_.get(); }
    // The button the keys stand on (1-based), 0 when none.
    [[nodiscard]] int keyButton() const { return keyButton_; }
    // The buttons of the strip the keys stop at (from 1): shown on it, enabled, no separator.
    [[nodiscard]] bool keyStop(int index) const;

    // The host may force a repaint or a new layout.
    void RedrawToolBar();
    void Layout();

signals:
    void MouseEnter();
    void MouseLeave();
    void Hover(int ButtonIndex);
    void Click(int ButtonIndex);
    void DblClick(int ButtonIndex);
    void MouseUp(int ButtonIndex, host::ShortArg& Button, host::ShortArg& Shift, host::SingleArg& X,
                 host::SingleArg& Y);
    void MouseDown(int ButtonIndex, host::ShortArg& Button, host::ShortArg& Shift, host::SingleArg& X,
                   host::SingleArg& Y);
    void MouseMove(int ButtonIndex, host::ShortArg& Button, host::ShortArg& Shift, host::SingleArg& X,
                   host::SingleArg& Y);
    // The container is told that a design property changed (by its name).
    void PropertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void writeButtonIndexProperty(int n) { lastError_ = setButtonIndex(n); }
    void writeButtonRemoveProperty(int v) { lastError_ = setButtonRemove(v); }
    void writeButtonMoveToProperty(int v) { lastError_ = setButtonMoveTo(v); }
    void writeButtonInsertToProperty(int v) { lastError_ = setButtonInsertTo(v); }

    [[nodiscard]] ButtonRecord* current();
    [[nodiscard]] const ButtonRecord* current() const;
    void changed(const char* name);
    // What a design write does after telling the container: nothing more, repaint, lay out again,
    // or rebuild the background and repaint.
    enum class Effect { Nothing, Redraw, Relayout, Background };
    void afterWrite(const char* name, Effect effect);
    template <typename T, typename V> void assign(T& member, const V& v, const char* name, Effect effect) {
        member = v;
        afterWrite(name, effect);
    }
    // A write to the current button; ignored while there is none.
    template <typename T, typename V>
    void assignCurrent(T ButtonRecord::*field, const V& v, const char* name, Effect effect) {
        if (ButtonRecord* b = current()) {
            b->*field = v;
            afterWrite(name, effect);
        }
    }
    void invalidateBackground() { backgroundValid_ = false; }
    void applyButtonsModePreset(int mode);
    [[nodiscard]] QFont qfont() const;
    [[nodiscard]] std::vector<QPoint> itemPositions(bool inPopup, int count) const;
    [[nodiscard]] int itemWidth(int item, bool inPopup) const;
    [[nodiscard]] int perRow(bool inPopup) const;
    [[nodiscard]] int widthPx() const;
    [[nodiscard]] int heightPx() const;
    [[nodiscard]] int sepWidthPx() const;

    // Painting on the drawing target.
    void paintButton(QPainter& p, DrawingSurface* target, int index, const QImage& picture,
                     const QString& caption, bool pressed, bool enabled);
    void paintFrame3D(QPainter& p, host::OleColor colour, int l, int t, int w, int h, bool pressed,
                      int style);
    void paintOfficeXPButton(QPainter& p, host::OleColor colour, int l, int t, int w, int h, bool pressed);
    void paintWinXPButton(QPainter& p, host::OleColor colour, int l, int t, int w, int h, bool hovered,
                          bool pressed);
    void paintPlastikButton(QPainter& p, int l, int t, int w, int h, bool hovered, bool pressed);
    void paintRoundRect(QPainter& p, int l, int t, int r, int b, const QColor& pen, const QColor& brush);
    void paintSeparator(QPainter& p, int i);
    void paintIcon(QPainter& p, const QImage& picture, int x, int y, int w, int h, bool grey, bool lift);
    void paintDesignMarker(QPainter& p, int l, int t, int index);
    [[nodiscard]] bool pressedLook(int i) const;

    // Mouse.
    void mouseMoved(DrawingSurface* surface, float x, float y, int button, int shift);
    void surfaceMouseDown(DrawingSurface* surface, float x, float y, int button, int shift);
    void surfaceMouseUp(DrawingSurface* surface, float x, float y, int button, int shift);
    void surfaceClick(DrawingSurface* surface);
    void surfaceDblClick(DrawingSurface* surface);
    void surfaceKey(QKeyEvent* event);
    void surfaceFocus(bool in, Qt::FocusReason reason);
    void paintKeyFocus(QPainter& p);
    void connectSurface(DrawingSurface* surface);
    void createChevronPopup();
    void showChevronPopup();
    void hideChevronPopup();
    void startSubclassing();
    void showButtonToolTip();
    void destroyToolTip();

    // Design.
    std::vector<ButtonRecord> buttons_;
    int appearance_ = 0;
    host::OleColor backColor_ = 0x8000000Fu;
    int borderStyle_ = BDR_None;
    bool enabled_ = true;
    host::OleFont font_;
    host::OleFont ambientFont_;
    host::OleColor foreColor_ = 0;
    QImage backGround_;
    int buttonIndex_ = 1;
    int buttonsWidth_ = 32;
    int buttonsHeight_ = 32;
    int buttonsPerRow_ = 3;
    host::OleColor hoverColor_ = 0x8000000Fu;
    int tooTipStyle_ = 0;
    host::OleColor toolTipBackCol_ = 15138301u;
    host::OleColor toolTipForeCol_ = 0;
    int backGradient_ = Fill_None;
    host::OleColor backGradientCol_ = 0xFFFFFFu;
    int buttonsMode_ = Style_Win9X;
    int buttonsSeperatorWidth_ = 10;
    bool showSeperator_ = true;
    host::OleColor buttonsBackColor_ = 0x8000000Fu;
    host::OleColor buttonsGradientCol_ = 0xFFFFFFu;
    int buttonsGradient_ = Fill_None;
    int buttonsPerRowChev_ = 3;
    bool showChevron_ = false;

    // Run time.
    bool userMode_ = false;
    DrawingSurface* main_ = nullptr;
    QPointer<DrawingSurface> popup_;
    DrawingSurface* drawingTarget_ = nullptr;
    std::vector<int> chevronList_;
    bool backgroundValid_ = false;
    bool hovering_ = false;
    bool mouseDown_ = false;
    int lastX_ = -1;
    int lastY_ = -1;
    int timerTicks_ = 0;
    int tipTimerId_ = 0;
    QPointer<ToolTipWindow> toolTip_;
    bool popupVisible_ = false;
    bool ntPlatform_ = true;
    bool inLayout_ = false;
    std::unique_ptr<WindowSubclasser> subclasser_;
    QPointer<QWidget> hostWindow_;
    ToolBarError lastError_;
    QCursor handCursor_;
    int keyButton_ = 0;
};

// Registers the library's controls with the control registry.
QKTOOLBAR_EXPORT void registerControls();

} // namespace qktoolbar
