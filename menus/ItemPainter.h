#pragma once
// Measuring and painting one menu item in the current look: a menu-bar item is centred text on
// the bar colour with a highlight box and, while its drop-down is open, a shadow to its right; a
// popup item has the icon margin with its picture, check box or check mark, the text and the
// shortcut text, and the sub-menu arrow. A right-justified popup item is laid out mirrored.
//
// Rectangles exclude their right and bottom edges; painting happens on a surface whose origin
// puts the item at its own rectangle.

#include "MemDC.h"
#include "MenuLook.h"
#include "Picture.h"

#include "host/Gdi.h"

class QPainter;

namespace qkmenu {

struct ItemSize {
    int width = 0;
    int height = 0;
};

// The size of an item with this caption and type: 2 pixels high for a separator, else the item
// height; the caption's width (tab and shortcut included) plus 2 on the bar, plus twice the item
// height and 8 in a popup.
[[nodiscard]] ItemSize measureItem(const QString& caption, quint32 type, bool menuBar, int itemHeight,
                                   const host::OleFont& font);

// The font items are written in: the system's menu font, or the control's name and size with the
// styles of either font.
[[nodiscard]] host::OleFont itemFont(bool useSystemFont, const host::OleFont& controlFont);

struct ItemPaintInput {
    host::WinRect rc;
    QString caption;
    quint32 type = 0;      // MFT_ flags as recorded
    quint32 state = 0;     // MF_ flags
    bool selected = false; // the item is selected (a bar item: its drop-down is open)
    bool hot = false;      // a bar item under the mouse
    bool lastItem = false; // the last item of its popup
    int menuLook = MenuXP;
    int bitmapSize = 16;
    bool selectDisabled = true;
    const LookState* look = nullptr;
    const PictureEntry* picture = nullptr; // the item's picture entry, if any
};

void paintPopupItem(MemDC& dc, const ItemPaintInput& in);
void paintBarItem(MemDC& dc, const ItemPaintInput& in);
// The shadow right of a selected bar item, over whatever lies there: three columns darkened by
// 64, 43 and 21 out of 255 (a solid 2-pixel band in the plain look), from 3 pixels below its top.
void paintBarShadow(QPainter& p, const host::WinRect& rc, bool plainLook);

} // namespace qkmenu
