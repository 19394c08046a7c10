#pragma once
// The plain shape control (VB.Shape): a rectangle, square, oval, circle or rounded figure with a
// border and an optional fill, drawn inside its rectangle. The main window's hover marks.

#include "host/ControlHost.h"
#include "host/OleColor.h"

#include <QWidget>

namespace widgets {

class Shape : public QWidget, public host::HostedControl {
    Q_OBJECT
public:
    enum Kind { Rectangle = 0, Square = 1, Oval = 2, Circle = 3, RoundedRectangle = 4, RoundedSquare = 5 };

    explicit Shape(QWidget* parent = nullptr);

    int kind = Rectangle;
    host::OleColor borderColor = 0x80000008u;
    host::OleColor fillColor = 0x00000000u;
    bool filled = false;     // FillStyle 0 (solid); any other style is drawn empty here
    bool opaqueBack = false; // BackStyle 1
    host::OleColor backColor = 0x80000005u;
    int borderWidth = 1;

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace widgets
