// In-place effects of the image object, and the drop shadow.
#include "imaging/Parsers.h"
#include "imaging/Software.h"
#include "imaging/cImage32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

// Moves each visible pixel toward the colour by blendOpacity percent, in integers over the common
// divisor 25500 (255 times 100). The colour is scaled by the pixel's alpha, which keeps
// premultiplied channels at or below alpha. With a 128, op 50, c 200 and p 100 the sum 1280000 +
// 1275000 gives 100. An opacity below 1 changes nothing and still returns true.
bool cImage32::BlendToColor(uint32_t blendColor, int32_t blendOpacity) {
    if (!Handle()) return false;
    if (blendOpacity < 1) return true;
    const uint32_t op = static_cast<uint32_t>(std::min(blendOpacity, 100));
    // The colour has red in its low byte while a pixel starts with blue, so c is filled in pixel
    // order.
    const uint32_t c[3] = {(blendColor >> 16) & 255, (blendColor >> 8) & 255, blendColor & 255};
    uint8_t* p = bits_.get();
    for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i, p += 4) {
        const uint32_t a = p[3];
        if (a == 0) continue;
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<uint8_t>((a * op * c[k] + 255 * (100 - op) * p[k]) / 25500);
    }
    return true;
}

// Mirrors by giving MirrorPixels a negative destination width or height for each axis asked for.
// The result lands in a separate block and is copied back, so block.bytes has to hold byteCount()
// bytes. With neither axis set it returns false.
bool cImage32::MirrorImage(bool axisX, bool axisY) {
    if (!Handle() || (!axisX && !axisY)) return false;
    int32_t sx = 0, sy = 0, dw = axisX ? -width_ : width_, dh = axisY ? -height_ : height_;
    float light = 0;
    PixelBlock block;
    if (!MirrorPixels(*this, sx, sy, width_, height_, dw, dh, &block, nullptr, light)) return false;
    std::memcpy(bits_.get(), block.bytes.data(), byteCount());
    return true;
}

bool cImage32::MakeGrayScale(int32_t formula) {
    if (!Handle() || formula == -1) return false;
    float wr, wg, wb;
    GrayScaleWeights(formula, wr, wg, wb);
    uint8_t* p = bits_.get();
    for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i, p += 4) {
        if (p[3] == 0) continue;
        const long double g = static_cast<long double>(p[0]) * wb + static_cast<long double>(p[1]) * wg +
                              static_cast<long double>(p[2]) * wr;
        // A premultiplied channel may not exceed alpha, so the rounded grey is capped there: 131
        // at alpha 128 is stored as 128.
        const auto v = static_cast<uint8_t>(std::min<long double>(p[3], std::nearbyint(g)));
        p[0] = p[1] = p[2] = v;
    }
    return true;
}

// In premultiplied form the inverse of a channel is alpha minus the channel: 50 at alpha 200
// becomes 150. A channel above its alpha is left as it is, since the subtraction would wrap in a
// byte.
bool cImage32::MakeImageInverse() {
    if (!Handle()) return false;
    uint8_t* p = bits_.get();
    for (size_t i = 0, n = static_cast<size_t>(width_) * height_; i < n; ++i, p += 4) {
        const uint8_t a = p[3];
        if (a == 0) continue;
        for (int k = 0; k < 3; ++k)
            if (p[k] <= a) p[k] = static_cast<uint8_t>(a - p[k]);
    }
    return true;
}

// Without revert, a pixel has to equal the colour in all four bytes, alpha 255 included, to become
// transparent, so translucent pixels of that colour stay. With revert, all-zero pixels are filled
// with the opaque colour and the alpha flag is worked out again from the pixels.
bool cImage32::MakeTransparent(uint32_t color, bool revert) {
    if (!Handle()) return false;
    const uint8_t key[4] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8),
                            static_cast<uint8_t>(color), 255};
    uint8_t* p = bits_.get();
    const size_t n = static_cast<size_t>(width_) * height_;
    if (!revert) {
        bool changed = false;
        for (size_t i = 0; i < n; ++i, p += 4)
            if (std::memcmp(p, key, 4) == 0) {
                std::memset(p, 0, 4);
                changed = true;
            }
        if (changed) {
            alpha_ = true;
            if (imageType_ == ImageTypes::Bitmap) imageType_ = ImageTypes::BitmapPremultiplied;
        }
        return true;
    }
    static constexpr uint8_t zero[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < n; ++i, p += 4)
        if (std::memcmp(p, zero, 4) == 0) std::memcpy(p, key, 4);
    bool transparent = false;
    int32_t kind = 0;
    AnalyzeAlphaType(pixels(), width_, height_, false, transparent, kind);
    alpha_ = transparent;
    if (!transparent && (imageType_ == 6 || imageType_ == 7)) imageType_ = ImageTypes::Bitmap;
    return true;
}

bool cImage32::MakeLighterDarker(float percent) {
    // NaN passes both range comparisons and is caught by isfinite. A bad value turns into 0 and so
    // into a false return with the image untouched.
    if (percent > 100 || percent < -100 || !std::isfinite(percent)) percent = 0;
    if (percent == 0 || !Handle()) return false;
    PixelBlock copy;
    ApplyLightAdjustment(this, percent, copy);
    std::memcpy(bits_.get(), copy.bytes.data(), byteCount());
    return true;
}

bool cImage32::CreateCheckerBoard(int32_t size, uint32_t first, uint32_t second) {
    if (!Handle()) return false;
    size = std::max(size, 1); // a cell is at least one pixel
    auto pixelOf = [](uint32_t c) {
        return ((c >> 16) & 255) | (((c >> 8) & 255) << 8) | ((c & 255) << 16) | 0xFF000000u;
    };
    const uint32_t colours[2] = {pixelOf(first), pixelOf(second)};
    for (int32_t y = 0; y < height_; ++y) {
        const int32_t k = y / size;
        uint8_t* row = pixelAt(0, y);
        for (int32_t x = 0; x < width_; ++x) {
            // The parity of cell row plus cell column picks the colour: with size 8, pixel (8, 0)
            // gives 1 and takes the second, pixel (8, 8) gives 2 and takes the first.
            const uint32_t v = colours[(k + x / size) & 1];
            std::memcpy(row + 4 * x, &v, 4);
        }
    }
    alpha_ = false;
    imageType_ = ImageTypes::CheckerBoard;
    return true;
}

// Box-blurs the source alpha over a square of 2d + 1 pixels a side and tints it. The result is 2d
// larger each way, so output pixel (x, y) averages source columns x - 2d to x and rows y - 2d to
// y, with positions outside the source counting as 0. At depth 2 the square is 5 by 5 and the
// divisor 25.
std::unique_ptr<cImage32> cImage32::CreateDropShadow(int32_t blurDepth, uint32_t color) const {
    if (!Handle()) return nullptr;
    const int32_t d = std::clamp(blurDepth, 0, 10), D = 2 * d;
    auto shadow = std::make_unique<cImage32>();
    if (!shadow->InitializeDIB(width_ + D, height_ + D)) return nullptr;
    const int32_t W = width_ + D, H = height_ + D;
    const uint32_t divisor = static_cast<uint32_t>((D + 1) * (D + 1));
    const uint32_t cb = (color >> 16) & 255, cg = (color >> 8) & 255, cr = color & 255;
    std::vector<uint32_t> colSum(static_cast<size_t>(W), 0);
    auto alphaAt = [&](int32_t x, int32_t y) -> uint32_t {
        return bits_.get()[(static_cast<size_t>(height_ - 1 - y) * width_ + x) * 4 + 3];
    };
    for (int32_t y = 0; y < H; ++y) {
        // Column sums of the source alpha over this row's window of source rows.
        const int32_t y0 = std::max(0, y - D), y1 = std::min(y, height_ - 1);
        for (int32_t x = 0; x < width_; ++x) {
            uint32_t s = 0;
            for (int32_t yy = y0; yy <= y1; ++yy)
                s += alphaAt(x, yy);
            colSum[static_cast<size_t>(x)] = s;
        }
        uint32_t running = 0;
        uint8_t* out = shadow->pixelAt(0, y);
        for (int32_t x = 0; x < W; ++x) {
            // Column x enters the sliding sum and column x - D - 1 leaves it, so it spans D + 1
            // columns without adding them up again for each pixel.
            if (x < width_) running += colSum[static_cast<size_t>(x)];
            if (x - D - 1 >= 0 && x - D - 1 < width_) running -= colSum[static_cast<size_t>(x - D - 1)];
            const uint32_t a = running / divisor;
            if (a == 0) continue;
            uint8_t* p = out + 4 * x;
            if (a >= 255) {
                p[0] = static_cast<uint8_t>(cb), p[1] = static_cast<uint8_t>(cg),
                p[2] = static_cast<uint8_t>(cr), p[3] = 255;
            } else {
                p[0] = static_cast<uint8_t>(cb * a / 255), p[1] = static_cast<uint8_t>(cg * a / 255);
                p[2] = static_cast<uint8_t>(cr * a / 255), p[3] = static_cast<uint8_t>(a);
            }
        }
    }
    shadow->alpha_ = true;
    shadow->imageType_ = ImageTypes::BitmapPremultiplied;
    return shadow;
}

// The shadow is built afresh on each call and freed on return, once Render has finished with it.
bool cImage32::RenderDropShadow_JIT(DeviceContext* hDC, int32_t x, int32_t y, int32_t blurDepth,
                                    uint32_t color, int32_t opacity, float lightAdjustment,
                                    cImage32* destHostDIB) const {
    auto shadow = CreateDropShadow(blurDepth, color);
    if (!shadow) return false;
    return shadow->Render(hDC, x, y, 0, 0, 0, 0, 0, 0, opacity, true, true, destHostDIB, -1, lightAdjustment,
                          0, false);
}

} // namespace imaging
