#pragma once
// The desktop widget: turns a top-level window into a borderless window whose every pixel, with
// its alpha, comes from a picture, shaped by the picture's visible pixels. It reports the mouse
// by hit region (the window itself is region 0, data "MAIN"), lets the host drag the window and
// keeps it inside the work area or the desktop while it moves, remembers the window's position
// and stacking order in its own settings file (<client>.INI in the data folder, section
// "WIDGET"), and tells the host when the cursor has left the window (at once) and when it has
// stayed away for about a second (HideMenu).

#include "IniFile.h"
#include "MessageHook.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <functional>

class QMenu;

namespace imaging {
class cImage32;
}

namespace agenda {

// The proposed rectangle of a moving window kept inside a bound: a window wider (taller) than the
// bound ends flush with its right (bottom) edge.
[[nodiscard]] QRect clipToBound(QRect proposed, const QRect& bound);

class DesktopWidget : public QObject {
    Q_OBJECT
public:
    // folder: where the settings file goes (the data folder).
    explicit DesktopWidget(const QString& folder, QObject* parent = nullptr);
    ~DesktopWidget() override;

    bool LockInPlace() const { return lockInPlace_; }
    void setLockInPlace(bool v) { lockInPlace_ = v; }
    // 0 no clipping, 1 the work area, anything else the desktop.
    qint32 ClipMode() const { return clipMode_; }
    void setClipMode(qint32 mode) { clipMode_ = mode; }

    // Index (from 1, in AddRegion order) of the first region holding the point (client pixels).
    [[nodiscard]] int HitTest(int x, int y) const;
    void AddRegion(const QRegion& region, const QVariant& data);
    // Attaches the widget to the window; false for an empty client name, no window, or a screen
    // without layered windows.
    bool Client(QWidget* window, const QString& appId);
    // Shows the options menu ("Normal", "Always at Bottom", "Always on Top", "Refresh", "Close")
    // and returns the command chosen (1, 2, 3, 5, 6; 0 when dismissed); applies it when asked.
    int PopUpOptions(bool applySettings);
    void DragMe();
    bool SetLayeredStyle();
    [[nodiscard]] bool IsLayeredSupported() const;
    // Shows the picture as the window (its size, its shape, its alpha) at 0-100 % opacity.
    bool ApplySkin(const imaging::cImage32& picture, int opacity);
    bool ApplySkin(const QImage& picture, int opacity);

    [[nodiscard]] QWidget* window() const { return window_; }
    [[nodiscard]] const QImage& skin() const { return skin_; }
    [[nodiscard]] int constantAlpha() const { return alpha_; }
    [[nodiscard]] IniFile& settings() { return ini_; }
    [[nodiscard]] MessageHook& hook() { return hook_; }
    [[nodiscard]] bool hoverTimerActive() const { return hoverTimer_.isActive(); }
    [[nodiscard]] int leaveCounter() const { return leaveCounter_; }

    // Tests: where the cursor is (global), which top-level window lies under it, and the menu.
    static void setCursorProbe(std::function<QPoint()> probe);
    static void setWindowAtProbe(std::function<QWidget*(const QPoint&)> probe);
    static void setMenuChooser(std::function<int(QMenu&)> chooser);
    // One tick of the hover timer (the timer calls it every 10 ms).
    void hoverTick();

signals:
    void MouseEnter(int x, int y, int region, const QVariant& data);
    void MouseLeave(int region, const QVariant& data);
    void MouseDown(int button, int x, int y, int region, const QVariant& data);
    void MouseUp(int button, int x, int y, int region, const QVariant& data);
    void MouseDblClick(int button, int x, int y, int region, const QVariant& data);
    void MouseClick(int button, int x, int y, int region, const QVariant& data);
    void HideMenu();

private:
    struct HitRegion {
        QRegion region;
        QVariant data;
    };
    void WidgetWindowProc(HookMessage& m);
    qint32 HoverTimerProc(const QVector<qintptr>& args);
    void applyZOrder(int zorder);
    [[nodiscard]] int storedZOrder() const;
    void savePosition();
    [[nodiscard]] QPoint cursorInClient() const;
    void regionAt(const QPoint& p, int* index, QVariant* data) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QWidget> window_;
    IniFile ini_;
    MessageHook hook_;
    bool lockInPlace_ = false;
    qint32 clipMode_ = 0;
    QVector<HitRegion> regions_;
    int hoverRegion_ = 0;
    int pressRegion_ = -1;
    bool tracking_ = false;
    int leaveCounter_ = 0;
    QTimer hoverTimer_;
    qintptr hoverEntry_ = 0;
    QImage skin_;
    int alpha_ = 255;
    bool clipping_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace agenda
