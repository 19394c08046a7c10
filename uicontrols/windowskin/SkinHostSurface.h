#pragma once
// What the window skin draws on its host window (the frame lines): a child of the host that lies
// under all its other children, lets the mouse through to the host, and shows the skin's drawing
// of the host.

#include <QPointer>
#include <QWidget>

namespace uicontrols {

class SkinTitleBar;

class SkinHostSurface : public QWidget {
public:
    SkinHostSurface(QWidget* host, SkinTitleBar* skin);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<SkinTitleBar> skin_;
};

} // namespace uicontrols
