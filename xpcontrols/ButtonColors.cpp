/*
 * Works out the colours a themed button paints with. computeSchemeColors takes a base set by
 * scheme number, derives the bevel shades of schemes 2 and 4 from the face colour through
 * shiftColor, and lightens the system highlight for hotLight where hot is that colour. Nothing is
 * kept between calls, so a palette must be computed again when an input changes.
 */
#include "ButtonColors.h"

#include "host/OleColor.h"

namespace qkxp {

Rgb shiftColor(Rgb c, int amount, bool gloss, bool softBevel) {
    if (softBevel) amount /= 2; // C++ division drops the fraction toward zero
    int r = host::oleRed(c), g = host::oleGreen(c), b = host::oleBlue(c);
    r += amount;
    g += amount;
    // The product is taken before the division: with amount 48, a blue of 192 gains 48 but a blue
    // of 96 only 24.
    b += gloss ? b * amount / 192 : amount;
    auto clamp = [amount](int v) {
        if (amount > 0 && v > 255) return 255;
        if (amount < 0 && v < 0) return 0;
        return v;
    };
    r = clamp(r);
    g = clamp(g);
    b = clamp(b);
    return Rgb(r) + 256u * Rgb(g) + 65536u * Rgb(b);
}

Rgb lightenColor(Rgb c, int amount) {
    // With amount 176, channel 0 becomes 176, 100 becomes 206 and 255 stays 255.
    auto ch = [amount](int x) { return std::min(255, amount + (255 - amount) * x / 255); };
    return host::rgbOle(ch(host::oleRed(c)), ch(host::oleGreen(c)), ch(host::oleBlue(c)));
}

ButtonPalette computeSchemeColors(const SchemeInputs& in) {
    using namespace host;
    auto S = [&](Rgb c, int a) { return shiftColor(c, a, false, in.softBevel); };
    ButtonPalette p;
    switch (in.colorScheme) {
    case 2:
        p.face = in.backColor;
        // The shades read p.face, so it has to be set first; a soft bevel makes this step -32.
        p.shadow = S(p.face, -64);
        p.light = S(p.face, +31);
        p.highlight = S(p.face, +47);
        p.darkShadow = S(p.face, -192);
        p.text = in.foreColor;
        p.textOver = in.foreOver;
        p.hot = S(p.face, -128);
        p.hotLight = p.face;
        break;
    case 3:
        p.face = 0xC0C0C0;
        p.shadow = 0x808080;
        p.light = 0xDFDFDF;
        p.highlight = 0xFFFFFF;
        p.darkShadow = 0x000000;
        p.text = 0;
        p.textOver = 0;
        p.hot = 0x800000;
        p.hotLight = 0xD1ADAD;
        break;
    case 4:
        p.face = in.parentBack;
        p.shadow = S(p.face, -64);
        p.light = S(p.face, +31);
        p.highlight = S(p.face, +47);
        p.darkShadow = S(p.face, -192);
        p.text = in.parentText;
        p.textOver = in.parentText;
        p.hot = systemColorRgb(Highlight);
        p.hotLight = lightenColor(p.hot, 176);
        break;
    default:
        p.face = systemColorRgb(ButtonFace);
        p.shadow = systemColorRgb(ButtonShadow);
        p.light = systemColorRgb(ButtonLight);
        p.highlight = systemColorRgb(ButtonHighlight);
        p.darkShadow = systemColorRgb(ButtonDarkShadow);
        p.text = systemColorRgb(ButtonText);
        p.textOver = systemColorRgb(ButtonText);
        p.hot = systemColorRgb(Highlight);
        p.hotLight = lightenColor(p.hot, 176);
        break;
    }
    p.mask = in.maskColor;
    // Runs after the switch because it needs the chosen face; S cannot serve here, as it fixes
    // gloss to false.
    p.gloss = shiftColor(p.face, +48, in.buttonType == 3, in.softBevel);
    return p;
}

} // namespace qkxp
