/*
 * Puts the application-wide input and window rules in force, then enters one factory per design
 * class name in the control registry. A factory only constructs the control under the parent it is
 * given. The control's properties are set afterwards, through readProperties.
 */
#include "Registration.h"

#include "DataControls.h"
#include "Intrinsics.h"
#include "OneLineBoxes.h"
#include "Shape.h"
#include "WheelGuard.h"
#include "WndShow.h"
#include "XpPanels.h"
#include "host/ClickKeys.h"
#include "host/WorkArea.h"

namespace widgets {

void registerControls() {
    // Every window of the program is built through this registry: the wheel rule, one-line boxes
    // and the keys that click are in force before the first one opens.
    keepWheelFromUnfocusedBoxes();
    // Without an application object this returns having installed nothing, so registration has to
    // come after that object is made. A second call finds the guard by its object name and adds no
    // other.
    keepBoxesOnOneLine();
    host::keepWindowsInWorkArea();
    host::pressWithTheKeys();
    auto& r = host::ControlRegistry::instance();
    r.registerClass(QStringLiteral("DovranXpBasics.xpFrame"), [](QWidget* p) { return new XpFrame(p); });
    r.registerClass(QStringLiteral("DovranXpBasics.xpLabel"), [](QWidget* p) { return new XpLabel(p); });
    r.registerClass(QStringLiteral("DovranXpBasics.xpCheckBox"),
                    [](QWidget* p) { return new XpCheckBox(p); });
    r.registerClass(QStringLiteral("DovranXpBasics.xpTextBox"), [](QWidget* p) { return new XpTextBox(p); });
    r.registerClass(QStringLiteral("DovranXpBasics.xpBarElement"),
                    [](QWidget* p) { return new XpBarElement(p); });
    r.registerClass(QStringLiteral("WndShowCtl.WndShow"), [](QWidget* p) { return new WndShow(p); });
    r.registerClass(QStringLiteral("VB.Label"), [](QWidget* p) { return new Label(p); });
    r.registerClass(QStringLiteral("VB.TextBox"), [](QWidget* p) { return new TextBox(p); });
    // Several lines need another Qt base class (QPlainTextEdit, not QLineEdit), which a built
    // widget can't change, so these boxes have a key of their own.
    r.registerClass(QStringLiteral("VB.TextBox:MultiLine"),
                    [](QWidget* p) { return new MultiLineTextBox(p); });
    r.registerClass(QStringLiteral("VB.PictureBox"), [](QWidget* p) { return new PictureBox(p); });
    // Shares PictureBox with the entry above; the true argument marks it as an image control.
    r.registerClass(QStringLiteral("VB.Image"), [](QWidget* p) { return new PictureBox(p, true); });
    r.registerClass(QStringLiteral("VB.Timer"), [](QWidget* p) { return new TimerControl(p); });
    r.registerClass(QStringLiteral("MSComCtl2.DTPicker"), [](QWidget* p) { return new DatePicker(p); });
    r.registerClass(QStringLiteral("VB.Shape"), [](QWidget* p) { return new Shape(p); });
    r.registerClass(QStringLiteral("MSDataGridLib.DataGrid"), [](QWidget* p) { return new DataGrid(p); });
    r.registerClass(QStringLiteral("MSDataListLib.DataCombo"), [](QWidget* p) { return new DataCombo(p); });
}

} // namespace widgets
