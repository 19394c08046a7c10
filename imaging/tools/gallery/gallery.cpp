// gallery: draws the image library's effects, scaling, rotation and shadows onto one contact sheet
// and writes it with the library's own PNG writer, for a look by eye.
//   gallery OUT.png
#include "imaging/cImage32.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using imaging::cImage32;

namespace {

// A translucent disc with a colour wheel and a dark ring, 64 x 64, premultiplied.
cImage32 sample() {
    cImage32 img;
    if (!img.InitializeDIB(64, 64)) return img;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // 31.5 is the middle of 0 to 63, between two pixels, which keeps the disc symmetric.
            const double dx = x - 31.5, dy = y - 31.5, r = std::sqrt(dx * dx + dy * dy);
            if (r > 30) continue;
            const double t = std::atan2(dy, dx);
            // Alpha rises from about 142 at the centre to 244 at r = 26; the ring beyond is
            // opaque.
            const auto a = static_cast<unsigned>(r > 26 ? 255 : 140 + r * 4);
            unsigned red = static_cast<unsigned>(127 + 127 * std::cos(t));
            // 2.09 radians is about 120 degrees, which spaces the three colours evenly round the
            // wheel.
            unsigned green = static_cast<unsigned>(127 + 127 * std::cos(t - 2.09));
            unsigned blue = static_cast<unsigned>(127 + 127 * std::cos(t + 2.09));
            if (r > 26) red = green = blue = 40;
            if (x > 28 && x < 36 && y < 30)
                red = 255, green = blue = 255; // an upright mark shows orientation
            uint8_t* p = img.pixelAt(x, y);
            // Stored as blue, green, red, alpha, with colours scaled by alpha: 255 at alpha 142
            // becomes 142.
            p[0] = static_cast<uint8_t>(blue * a / 255), p[1] = static_cast<uint8_t>(green * a / 255);
            p[2] = static_cast<uint8_t>(red * a / 255), p[3] = static_cast<uint8_t>(a);
        }
    img.setAlpha(true);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery OUT.png\n");
        return 2;
    }
    cImage32 sheet;
    // Six by two cells of 96 pixels.
    if (!sheet.InitializeDIB(6 * 96, 2 * 96) || !sheet.CreateCheckerBoard(8)) return 1;
    const cImage32 base = sample();
    // The margin of 16 centres a 64-pixel picture in its cell: (96 - 64) / 2.
    auto cell = [&](int i, int j) { return std::pair{i * 96 + 16, j * 96 + 16}; };
    auto draw = [&](const cImage32& img, int i, int j, int w = 0, int h = 0, float angle = 0,
                    int opacity = 100) {
        auto [x, y] = cell(i, j);
        // Render is not a const method, hence the cast. No device context is given; the sheet
        // passed as host image receives the drawing.
        const_cast<cImage32&>(img).Render(nullptr, x, y, w, h, 0, 0, 0, 0, opacity, true, true, &sheet, -1, 0,
                                          angle);
    };
    draw(base, 0, 0);
    // Each effect changes the image it is called on, so it works on a copy and base stays as it
    // was for the later cells.
    auto tinted = base.CopyImageTo(nullptr);
    tinted->BlendToColor(0x0000FF, 60);
    draw(*tinted, 1, 0);
    auto grey = base.CopyImageTo(nullptr);
    grey->MakeGrayScale(0);
    draw(*grey, 2, 0);
    auto mirrored = base.CopyImageTo(nullptr);
    mirrored->MirrorImage(false, true);
    draw(*mirrored, 3, 0);
    auto lighter = base.CopyImageTo(nullptr);
    lighter->MakeLighterDarker(40);
    draw(*lighter, 4, 0);
    auto inverse = base.CopyImageTo(nullptr);
    inverse->MakeImageInverse();
    draw(*inverse, 5, 0);
    draw(base, 0, 1, 0, 0, 30);    // turned 30 degrees clockwise
    draw(base, 1, 1, 0, 0, 0, 50); // half opacity
    cImage32 smooth;
    base.CopyImageTo(&smooth);
    // Set on the copy alone, so that base still shows nearest-pixel scaling in the next cell.
    smooth.setHighQualityInterpolation(true);
    draw(smooth, 2, 1, 80, 48); // bilinear, stretched
    draw(base, 3, 1, 32, 80);   // nearest, squeezed
    // Drawn before the picture in the same cell so that the picture lies on top; if no shadow is
    // made, the cell shows only the picture.
    if (auto shadow = base.CreateDropShadow(6, 0x000000)) draw(*shadow, 4, 1);
    draw(base, 4, 1);
    auto trimmed = base.CopyImageTo(nullptr);
    int32_t x, y, w, h;
    trimmed->TrimImage(true, 0, x, y, w, h);
    draw(*trimmed, 5, 1, 0, 0, -90);
    // False replaces an existing file without asking.
    if (!sheet.SaveToFile_PNG(argv[1], false)) {
        std::fprintf(stderr, "gallery: %s not written\n", argv[1]);
        return 1;
    }
    return 0;
}
