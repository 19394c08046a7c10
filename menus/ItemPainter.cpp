/*
 * Lays out and draws one menu item at a time on a MemDC surface, from the values in ItemPaintInput
 * and the colours of its LookState; nothing is remembered between calls. Sizes come from
 * measureItem, and the painters place icon column and text by the look's item height, so measuring
 * and painting must use the same height and font. The painters work back to front, later steps
 * covering parts of earlier ones, and read in.look without a check, so it must be set. The bar
 * shadow is a separate pass on a QPainter, right of the item's own rectangle.
 */
#include "ItemPainter.h"

#include "MenuItems.h"

#include <QPainter>
#include <cmath>

namespace qkmenu {

using host::OleColor;
using host::WinRect;

namespace {
constexpr OleColor kBtnShadow = 0x80000010u;

int div(int a, int b) {
    return a / b;
} // truncating toward zero, as the layout rules do
} // namespace

// The surface is there only to make the text calls work; measuring draws nothing. The text
// rectangle starts at 0, so its right edge is the text width. A 60-pixel caption with item height
// 22 gives 60 + 44 + 8 = 112 in a popup and 62 on the bar.
ItemSize measureItem(const QString& caption, quint32 type, bool menuBar, int itemHeight,
                     const host::OleFont& font) {
    MemDC dc;
    dc.init();
    dc.setFont(font);
    ItemSize size;
    size.height = (type & MFT_SEPARATOR) ? 2 : itemHeight;
    WinRect r{0, 0, 0, 0};
    dc.drawText(caption, r, host::DT_CALCRECT | host::DT_SINGLELINE);
    size.width = menuBar ? r.right + 2 : r.right + 2 * itemHeight + 8;
    return size;
}

// Starts from the menu font, so what is not set here stays the system's. Bold from either font
// also lifts the weight to at least 700: a menu font of weight 400 with a bold control font comes
// out at 700.
host::OleFont itemFont(bool useSystemFont, const host::OleFont& controlFont) {
    const host::OleFont menuFont = MemDC::systemMenuFont();
    if (useSystemFont) return menuFont;
    host::OleFont f = menuFont;
    f.name = controlFont.name;
    f.size = controlFont.size;
    f.bold = controlFont.bold || menuFont.bold;
    f.italic = controlFont.italic || menuFont.italic;
    f.underline = controlFont.underline || menuFont.underline;
    f.strikethrough = controlFont.strikethrough || menuFont.strikethrough;
    if (f.bold) f.weight = std::max(f.weight, 700);
    return f;
}

// Text is written in the back style dc already has. In the Opaque style that MemDC::init sets,
// each text would get a box in the back colour over the selection, so the caller has to choose
// another style first. The text, pen and brush colours of dc are left changed.
void paintPopupItem(MemDC& dc, const ItemPaintInput& in) {
    const LookState& look = *in.look;
    const int L = in.rc.left, T = in.rc.top, R = in.rc.right, B = in.rc.bottom;
    const int H = look.itemHeight, S = in.bitmapSize;
    const bool mirrored = (in.type & MFT_RIGHTJUSTIFY) != 0;
    const bool separator = (in.type & MFT_SEPARATOR) != 0;

    // 1. The picture variant for the item's state.
    const QString text0 = in.caption.section(QLatin1Char('\t'), 0, 0);
    const QString text1 =
        in.caption.contains(QLatin1Char('\t')) ? in.caption.section(QLatin1Char('\t'), 1, 1) : QString();
    std::unique_ptr<MemDC> variant;
    if (!separator && in.picture && !in.picture->picture.isNull()) {
        const Picture& pic = in.picture->picture;
        const OptColor mask = in.picture->maskColor;
        // Disabled outranks checked, and checked outranks selected, so a checked item under the
        // selection keeps its checked picture.
        if (in.state & MF_DISABLED)
            variant = makeDisabledIcon(S, pic, mask, luminance(look.marginColor));
        else if (in.state & MF_CHECKED)
            variant = makeCheckedIcon(S, pic, mask);
        else if (in.selected)
            variant = makeSelectedIcon(look, S, pic, mask);
        else
            variant = makeNormalIcon(look, S, pic, mask);
    }

    // 2. The icon margin.
    const WinRect margin = mirrored ? WinRect{R - H - 4, T, R - 1, B} : WinRect{L, T, L + H + 3, B};
    if (in.menuLook == MenuXP)
        dc.fillRect(margin.left, margin.top, margin.right, margin.bottom, look.marginColor);
    else if (in.menuLook == Menu2003)
        dc.fillGradient(margin.left, margin.top, margin.right, margin.bottom, look.gradientColor1,
                        look.gradientColor2, false);

    // 3. Under the last item the margin stops one pixel above the popup's bottom edge.
    if (in.lastItem) dc.fillRect(L, B - 1, R - 1, B, look.menuBackColor);

    // 4, 5. Text area and the right edge.
    if (mirrored)
        dc.fillRect(L, T, R - H - 4, B, look.menuBackColor);
    else
        dc.fillRect(L + H + 3, T, R - 1, B, look.menuBackColor);
    dc.fillRect(R - 1, T, R, B, look.borderColor);

    // 6. Separator line.
    if (separator) {
        // For a separator from 40 to 42, mid is 41 and the line is row 40. It starts where the
        // texts start, or, mirrored, ends where they end.
        const int mid = div(T + B, 2);
        if (mirrored)
            dc.fillRect(L, mid - 1, R - H - 11, mid, look.borderColor);
        else
            dc.fillRect(L + H + 10, mid - 1, R, mid, look.borderColor);
        return;
    }

    // 7. Text colour and selection box.
    if (in.state & MF_GRAYED) {
        // The text colour chosen in this step also serves the sub-menu arrow in step 11.
        dc.setForeColor(look.grayTextColor);
        if (in.selectDisabled && in.selected)
            dc.rectangle(L + 1, T, R - 2, B - 1, look.disabledBackColor, look.disabledBorderColor);
    } else if (in.selected) {
        dc.setForeColor(look.selForeColor);
        dc.rectangle(L + 1, T, R - 2, B - 1, look.selBackColor, look.selBorderColor);
    } else {
        dc.setForeColor(look.foreColor);
    }

    // 8. Check box.
    const int x0 = mirrored ? R - 4 - H : L;
    if (in.state & MF_CHECKED) {
        // With H = 22 and S = 16, ox is 2 and oy is 1 / 2 = 0, so the 20-pixel box starts at x0 +
        // 2, T. Truncation keeps oy at 0 for H = 20 as well, where rounding down would give -1 and
        // push the box above the item.
        const int ox = div(H - S - 1, 2), oy = div(H - S - 5, 2);
        OleColor fill = look.checkBackColor, border = look.selBorderColor;
        if (in.state & MF_DISABLED) {
            fill = look.disabledBackColor;
            border = look.disabledBorderColor;
        } else if (in.selected) {
            fill = look.checkSelBackColor;
        }
        dc.rectangle(x0 + ox, T + oy, x0 + ox + S + 4, T + oy + S + 4, fill, border);
    }

    // 9. Picture, or the check mark.
    if (variant) {
        // With H = 22 and S = 16, p is 1 and the 18-pixel picture starts at x0 + 3, T + 1, one
        // pixel inside the check box on each side.
        const int p = div(H - S - 1, 2) - 1;
        variant->transBlt(dc, x0 + p + 2, T + p, S + 2, S + 2, 0, 0, kMagenta);
        variant.reset();
    } else if (in.state & MF_CHECKED) {
        const int cx = mirrored ? R - 4 - div(H, 2) : L + div(H, 2);
        const int cy = T + div(H, 2);
        // Short upright strokes form the mark: their tops go down from cy - 1 to cy + 1 over three
        // columns, then up to cy - 3 over the next four.
        for (int k = 0; k <= 2; ++k)
            dc.drawLine(cx - 2 + k, cy + k - 1, cx - 2 + k, cy + k + 1, look.checkMarkColor);
        for (int k = 1; k <= 4; ++k)
            dc.drawLine(cx + k, cy - k + 1, cx + k, cy - k + 3, look.checkMarkColor);
    }

    // 10. Texts.
    if (mirrored) {
        // Caption and shortcut share one rectangle and are kept apart by alignment alone.
        WinRect r{L + H, T, R - H - 11, B - 1};
        dc.drawText(text0, r, host::DT_SINGLELINE | host::DT_VCENTER | host::DT_RIGHT);
        if (!text1.isEmpty()) {
            r = {L + H, T, R - H - 11, B - 1};
            dc.drawText(text1, r, host::DT_SINGLELINE | host::DT_VCENTER);
        }
    } else {
        WinRect r{L + H + 10, T, R - H, B - 1};
        dc.drawText(text0, r, host::DT_SINGLELINE | host::DT_VCENTER);
        if (!text1.isEmpty()) {
            r = {L + H + 10, T, R - H, B - 1};
            dc.drawText(text1, r, host::DT_SINGLELINE | host::DT_VCENTER | host::DT_RIGHT);
        }
    }

    // 11. Sub-menu arrow in the text colour.
    if (in.state & MF_POPUP) {
        const int my = div(T + B - 1, 2);
        // A text height of 18 gives n = 3: columns 7, 5, 3 and 1 long, with the tip at ax.
        const int n = div(look.textItemHeight + 3, 6);
        const int ax = mirrored ? L + div(2 * H, 3) - 4 : R - div(H, 3) - 4;
        const OptColor c = dc.foreColor();
        for (int i = n; i >= 0; --i) {
            const int x = mirrored ? ax + i : ax - i;
            dc.drawLine(x, my - i, x, my + i + 1, c);
        }
    }
}

void paintBarItem(MemDC& dc, const ItemPaintInput& in) {
    const LookState& look = *in.look;
    const int L = in.rc.left, T = in.rc.top, R = in.rc.right, B = in.rc.bottom;
    // Fills 3 columns past the item, where paintBarShadow draws, so the shadow of a drop-down that
    // has closed is wiped out.
    dc.fillRect(L, T, R + 3, B, look.menuBarColor);
    if (in.state & MF_GRAYED) {
        dc.setForeColor(look.grayTextColor);
    } else if (in.menuLook == MenuXP || in.menuLook == Menu2003) {
        dc.setForeColor(look.foreColor);
        // An open drop-down outranks the mouse: a selected item is not drawn as hot.
        if (in.selected) {
            if (in.menuLook == MenuXP) {
                dc.rectangle(L, T, R, B, look.marginColor, look.borderColor);
            } else {
                dc.rectangle(L, T, R, B, look.selBackColor, look.selBorderColor);
                // Inset by one pixel so that the outline just drawn stays visible.
                dc.fillGradient(L + 1, T + 1, R - 1, B - 1, look.gradientColor1, look.gradientColor2, true);
            }
        } else if (in.hot) {
            dc.rectangle(L, T, R, B, look.selBackColor, look.selBorderColor);
            dc.setForeColor(look.selForeColor);
        }
    }
    WinRect r = in.rc;
    dc.drawText(in.caption, r, host::DT_SINGLELINE | host::DT_VCENTER | host::DT_CENTER);
}

void paintBarShadow(QPainter& p, const WinRect& rc, bool plainLook) {
    if (plainLook) {
        host::gdiFillRect(p, {rc.right, rc.top + 3, rc.right + 2, rc.bottom},
                          host::toQColor(host::translateColor(kBtnShadow)));
        return;
    }
    // Black with a falling alpha has to be blended over what is there, which needs SourceOver; the
    // caller's own mode comes back with restore.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int i = 0; i < 3; ++i) {
        const int w = int(std::nearbyint(64.0 - 64.0 * i / 3.0));
        p.fillRect(QRect(rc.right + i, rc.top + 3, 1, rc.bottom - rc.top - 3), QColor(0, 0, 0, w));
    }
    p.restore();
}

} // namespace qkmenu
