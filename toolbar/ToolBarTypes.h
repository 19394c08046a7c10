/*
 * Holds the constants and plain records that the toolbar's code shares: its automation
 * identifiers, its option values, the state of one button and the error a member reports. The
 * enumerations are unscoped with int as their base, and the records store such options as plain
 * int, so values pass between the two without casts in one direction and are not range-checked.
 * Code that receives an int must handle values outside the enumeration, as the drawing and tip
 * code does with its default cases.
 */
#pragma once
// Identifiers, enumerations and the button record of the gradient toolbar control.

#include "QkToolBarExport.h"

#include "host/OleColor.h"

#include <QImage>
#include <QString>

namespace qktoolbar {

// Type library, class and interface identifiers: hosts and stored designs rely on them.
inline constexpr const char* kTypeLibraryName = "ToolBar";
inline constexpr const char* kTypeLibraryId = "{5F986649-4F6D-417D-96AD-7A982CC48F90}";
inline constexpr const char* kClassId = "{A4C0D805-54AE-4F47-BBF1-F3F0240D2C94}";
inline constexpr const char* kProgId = "ToolBar.GradToolBar";
inline constexpr const char* kDefaultInterfaceId = "{31D425C5-BC00-4805-B739-509D71D93F85}";
inline constexpr const char* kEventInterfaceId = "{F3B6B94E-2562-4F78-9FDC-05322DAEC0FD}";

// The dispatch identifiers of the control's members, in slot order.
struct DispatchMember {
    const char* name;
    unsigned dispId;
    // False for properties. ButtonRemove, ButtonMoveTo and ButtonInsertTo are listed as properties
    // although they read like actions; RemoveButton, MoveButtonTo and InsertButtonTo are the
    // methods.
    bool isMethod;
};
// Automation callers find members by name or by number, so both are fixed, including spellings
// such as TooTipStyle and ButtonIconAllignment. The property numbers run downward without a gap
// from 0x68030024 to 0x68030000. Being inline, the table is one object shared by every source that
// includes it.
inline constexpr DispatchMember kDispatchMembers[] = {
    {"WndProcCallback", 0x60030025, true},
    {"Appearance", 0x68030024, false},
    {"BackColor", 0x68030023, false},
    {"BorderStyle", 0x68030022, false},
    {"Enabled", 0x68030021, false},
    {"Font", 0x68030020, false},
    {"ForeColor", 0x6803001F, false},
    {"ButtonsPerRow_Chev", 0x6803001E, false},
    {"ShowChevron", 0x6803001D, false},
    {"ButtonIcon", 0x6803001C, false},
    {"ButtonsHeight", 0x6803001B, false},
    {"ButtonsPerRow", 0x6803001A, false},
    {"ButtonsWidth", 0x68030019, false},
    {"ButtonCaption", 0x68030018, false},
    {"Button_Type", 0x68030017, false},
    {"ButtonsSeperatorWidth", 0x68030016, false},
    {"BackGround", 0x68030015, false},
    {"Button_Count", 0x68030014, false},
    {"Button_Index", 0x68030013, false},
    {"HoverColor", 0x68030012, false},
    {"ButtonToolTip", 0x68030011, false},
    {"ToolTipBackCol", 0x68030010, false},
    {"ToolTipForeCol", 0x6803000F, false},
    {"TooTipStyle", 0x6803000E, false},
    {"ButtonToolTipIcon", 0x6803000D, false},
    {"BackGradient", 0x6803000C, false},
    {"BackGradientCol", 0x6803000B, false},
    {"ButtonsMode", 0x6803000A, false},
    {"ButtonEnabled", 0x68030009, false},
    {"ButtonPressed", 0x68030008, false},
    {"ButtonIconAllignment", 0x68030007, false},
    {"ShowSeperator", 0x68030006, false},
    {"ButtonsBackColor", 0x68030005, false},
    {"ButtonsGradientCol", 0x68030004, false},
    {"ButtonsGradient", 0x68030003, false},
    {"ButtonRemove", 0x68030002, false},
    {"ButtonMoveTo", 0x68030001, false},
    {"ButtonInsertTo", 0x68030000, false},
    {"GetButtonValue", 0x60030043, true},
    {"SetButtonValue", 0x60030044, true},
    {"RemoveButton", 0x60030045, true},
    {"InsertButtonTo", 0x60030046, true},
    {"MoveButtonTo", 0x60030047, true},
    {"PaintGrayScale", 0x60030053, true},
};

// Event dispatch identifiers.
enum EventDispId : int {
    EVT_MouseEnter = 1,
    EVT_MouseLeave = 2,
    EVT_Hover = 3,
    EVT_Click = 4,
    EVT_DblClick = 5,
    EVT_MouseUp = 6,
    EVT_MouseDown = 7,
    EVT_MouseMove = 8
};

// Each value has a matching field in ButtonRecord. The layout fields left, top and inChevron have
// none.
enum ButtonPropertyEnum : int {
    BTN_Type = 0,
    BTN_Caption = 1,
    BTN_Enabled = 2,
    BTN_Icon = 3,
    BTN_IconAlignment = 4,
    BTN_Pressed = 5,
    BTN_Tooltip = 6,
    BTN_ToolTipIcon = 7
};
// Zero means top, whereas a new ButtonRecord starts with ALN_Center, so a zeroed value is not the
// default alignment.
enum IconAllignmentEnum : int { ALN_Top = 0, ALN_Bottom = 1, ALN_Left = 2, ALN_Right = 3, ALN_Center = 4 };
enum ButtonTypeEnum : int { TYP_Button = 0, TYP_Seperator = 1 };
enum ButtonsModeEnum : int {
    Style_Flat = 0,
    Style_Soft = 1,
    Style_Solid = 2,
    Style_Win9X = 3,
    Style_OfficeXP = 4,
    Style_WinXP = 5,
    Style_Plastik = 6
};
// Both values are non-zero, so a bare truth test takes "No" for true. Compare with the enumerators
// instead.
enum UserOptionEnum : int { UserOption_No = -1, UserOption_Yes = 1 }; // "No!" and "Yes!"
// Values 1, 3, 5 and 6 are single runs that gradientBuffer can compute. The middle-out values 2
// and 4 are put together by fillGradientRect from two such runs.
enum GradientDirectionEnum : int {
    Fill_None = 0,
    Fill_Horizontal = 1,
    Fill_HorizontalMiddleOut = 2,
    Fill_Vertical = 3,
    Fill_VerticalMiddleOut = 4,
    Fill_DownwardDiagonal = 5,
    Fill_UpwardDiagonal = 6
};
// There is no zero value, so a zeroed int is neither style.
enum TooTipStyleEnum : int { Tip_Normal = 1, Tip_Balloon = 2 };
// The numbers must stay in step with the literal cases in ToolTipWindow::paintTitleIcon. Zero also
// means that no room is kept for an icon in the title row.
enum ToolTipIconEnum : int { Icon_None = 0, Icon_Info = 1, Icon_Warning = 2, Icon_Error = 3 };
enum TB_AppearanceEnum : int { Appearance_Flat = 0, Appearance_3D = 1 };
enum BorderStyleEnum : int { BDR_None = 0, BDR_RAISED = 1, BDR_InSet = 2 };

// One button of the strip. Left, Top and InChevron belong to the layout and are never stored.
struct ButtonRecord {
    QString caption = QStringLiteral("B");
    QImage icon; // null: no picture
    bool enabled = true;
    // A separator is a record of this same type, told apart only by this field.
    int type = TYP_Button;
    QString toolTipText;
    int toolTipIcon = Icon_Info;
    bool pressed = false;
    int iconAlignment = ALN_Center;
    int left = 0;
    int top = 0;
    bool inChevron = false;
};

// The automation error a member reports to its caller; number 0 means success.
struct ToolBarError {
    int number = 0;
    QString description;

    // Looks at the number alone, so a default-constructed error means success and a description by
    // itself does not make a failure.
    [[nodiscard]] bool ok() const { return number == 0; }
    [[nodiscard]] static ToolBarError indexOutOfRange() {
        return {33, QStringLiteral("Index out or range!!")};
    }
    [[nodiscard]] static ToolBarError subscriptOutOfRange() {
        // 9 is Visual Basic's own number for this error, as 13 below is for a type mismatch.
        return {9, QStringLiteral("Subscript out of range")};
    }
    [[nodiscard]] static ToolBarError typeMismatch() { return {13, QStringLiteral("Type mismatch")}; }
};

} // namespace qktoolbar
