#pragma once
// Form98, the note position picker: a borderless window in the shape of a monitor on which the
// user drags a note icon with the left button; where the icon stands on the monitor's screen is
// scaled to a place on the real screen (NotaPosX, NotaPosY, in twips), which every task placed
// afterwards carries. Releasing any button closes it.

#include "imaging/cImage32.h"

#include <QPoint>
#include <QSize>
#include <QWidget>
#include <optional>

namespace agenda {

class DesktopWidget;

// The monitor's screen in the picker's twips: 195 ≤ x ≤ 3375, 465 ≤ y ≤ 2325.
// The picked position for a pointer at (x, y) twips of the picker; nullopt outside the screen.
[[nodiscard]] std::optional<QPoint> pickPosition(int x, int y, const QSize& screenTwips);

class NotePositionPicker : public QWidget {
    Q_OBJECT
public:
    explicit NotePositionPicker(QWidget* owner);
    ~NotePositionPicker() override;

    [[nodiscard]] DesktopWidget* widget() const { return widget_; }
    [[nodiscard]] const imaging::cImage32& monitor() const { return monitor_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawIcon(int x, int y);

    imaging::cImage32 monitor_;
    imaging::cImage32 icon_;
    DesktopWidget* widget_ = nullptr;
};

} // namespace agenda
