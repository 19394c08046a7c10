#pragma once
// Window-show animation: reveals or hides one child window by a growing (or shrinking) window
// region, in Steps steps StepInterval milliseconds apart. Show() and Hide() return when the
// animation has ended; meanwhile the event loop keeps running, so the user's input is handled
// between the steps.

#include "host/ControlHost.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace widgets {

class WndShow : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    enum Style { BlockShowing = 1, BlindShowing = 2, PullShowing = 3 };

    explicit WndShow(QWidget* parent = nullptr);

    // The window the next Show or Hide animates (the panel's handle in the old designs).
    void setWindowHandle(QWidget* w) { target_ = w; }
    QWidget* windowHandle() const { return target_; }

    void Show();
    void Hide();

    int style = PullShowing;
    int extendedStyle = 1; // pull: 1 bottom to top; blind: 1 vertical blind
    int steps = 20;
    int stepInterval = 50; // milliseconds
    int blockWidth = 20;
    int blockHeight = 20;

    // The visible part of a w x h window after `step` of `steps` steps (exposed for tests).
    [[nodiscard]] QRegion regionAt(int step, int w, int h) const;

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

signals:
    void finished();

private:
    void animate(bool showing);
    QPointer<QWidget> target_;
};

} // namespace widgets
