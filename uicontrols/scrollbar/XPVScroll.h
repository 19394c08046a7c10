#pragma once
// XPVScroll: the light-blue themed vertical scroll bar of the client, debtor and severance
// windows. An integer Value between Min and Max, arrows stepping by SmallChange, the track by
// LargeChange, a held step repeating (500 ms, then every 50 ms), a draggable proportional thumb.
// Change is raised by every assignment of Value (even an unchanged one) and when a dragged thumb
// is released; Scroll after each drag move.
//
// The control works in twips like the windows that host it: the parts' positions below are
// twips, drawn at 15 twips to the pixel.

#include "host/ControlHost.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>

namespace uicontrols {

class ScrollPart;

class XPVScroll : public QWidget, public host::HostedControl {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int SmallChange READ SmallChange WRITE setSmallChange)
    Q_PROPERTY(int LargeChange READ LargeChange WRITE setLargeChange)
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)

public:
    static constexpr int kWidthTwips = 240;
    static constexpr int kArrowTwips = 255; // height of Up and Down, width of the parts
    static constexpr int kMinThumbTwips = 135;
    static constexpr int kCapTwips = 45;
    static constexpr int kFirstRepeatMs = 500;
    static constexpr int kRepeatMs = 50;

    explicit XPVScroll(QWidget* parent = nullptr);
    ~XPVScroll() override;

    [[nodiscard]] int Value() const { return value_; }
    void setValue(int value);
    [[nodiscard]] int SmallChange() const { return smallChange_; }
    void setSmallChange(int value);
    [[nodiscard]] int LargeChange() const { return largeChange_; }
    void setLargeChange(int value);
    [[nodiscard]] int Min() const { return min_; }
    void setMin(int value);
    [[nodiscard]] int Max() const { return max_; }
    void setMax(int value);
    [[nodiscard]] bool Enabled() const { return isEnabled(); }
    void setEnabled(bool enabled);
    // The control's own window: hosts that hooked its window messages install their event
    // filters on it (the calculator turns wheel turns into Value steps this way).
    [[nodiscard]] QWidget* hwnd() { return this; }

    // Run-time convenience for hosts: when not 0, each wheel notch assigns Value plus (down) or
    // minus (up) this step. 0, the default, leaves wheel turns to the host.
    void setWheelStep(int step) { wheelStep_ = step; }
    [[nodiscard]] int wheelStep() const { return wheelStep_; }

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // State of the parts, for the host's layout code and for tests (twips).
    [[nodiscard]] double barTop() const { return barTop_; }
    [[nodiscard]] double barHeight() const { return barHeight_; }
    [[nodiscard]] double bottomCapTop() const { return bottomTop_; }
    [[nodiscard]] double downTop() const { return downTop_; }
    [[nodiscard]] int heightTwips() const;
    [[nodiscard]] bool pressed() const { return pressed_; }
    [[nodiscard]] int repeatDirection() const { return repeatDirection_; }
    [[nodiscard]] const QTimer& repeatTimer() const { return tScrl_; }
    [[nodiscard]] bool settingsRead() const { return settingsRead_; }
    // The grip drawing on the thumb (transparent where nothing is drawn).
    [[nodiscard]] const QImage& gripLayer() const { return grip_; }
    [[nodiscard]] static const std::array<host::OleColor, 6>& gripColors();

signals:
    void Change();
    void Scroll();
    // A setting changed through its property (the host marks its design as changed).
    void propertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class ScrollPart;
    enum class PartKind { Up, Down, Bar };
    enum Direction { Upward = 0, Downward = 1 };
    enum StepKind { Arrow = 0, Page = 1 };

    void layoutControl();
    void layoutThumb();
    [[nodiscard]] bool thumbTopForValue(double& top) const;
    void drawGrip();
    void scrollStep(int direction, int kind);
    void trackDown(double y);
    void trackUp();
    void arrowDown(int direction);
    void arrowUp();
    void repeatTick();
    void barDown(double y);
    void barMove(double y, Qt::MouseButtons buttons);
    void barUp();
    void placeParts();
    [[nodiscard]] double yTwips(const QPointF& posInControl) const;

    void partPressed(PartKind part, QMouseEvent* event);
    void partMoved(PartKind part, QMouseEvent* event);
    void partReleased(PartKind part, QMouseEvent* event);

    int value_ = 0;
    int min_ = 0;
    int max_ = 32767;
    int smallChange_ = 1;
    int largeChange_ = 1;
    bool pressed_ = false;
    int repeatDirection_ = Upward;
    qint16 grabOffset_ = 0;
    bool settingsRead_ = false;
    bool inLayout_ = false;
    int wheelStep_ = 0;
    int wheelRemainder_ = 0;

    double barTop_ = kArrowTwips; // design placement until the first layout
    double barHeight_ = 0;
    double bottomTop_ = 0;
    double downTop_ = 0;

    ScrollPart* up_ = nullptr;
    ScrollPart* down_ = nullptr;
    ScrollPart* bar_ = nullptr;
    QImage grip_;
    QTimer tScrl_;
};

} // namespace uicontrols
