// Render: the image object's one drawing entry, choosing between the platform blend, the
// platform's codec drawing, the rotation renderer and the software pipeline.
#include "imaging/GdipBridge.h"
#include "imaging/PlatformBridge.h"
#include "imaging/Software.h"
#include "imaging/cImage32.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace imaging {

namespace {

// The platform blend done by the library itself, for an image object as destination when no
// platform draws into it: nearest-pixel stretching, then "source over" with the constant alpha.
bool alphaBlendInto(cImage32& host, const cImage32& src, const DrawRequest& r, uint8_t ca, bool srcAlpha) {
    // Only unmirrored draws get here, so a width or height below 1 is refused; both are divisors
    // in the stretching below.
    const int32_t dw = r.destWidth, dh = r.destHeight;
    if (dw < 1 || dh < 1 || r.srcWidth < 1 || r.srcHeight < 1) return false;
    // Only the rows and columns that land on the host are visited.
    const int32_t j0 = std::max(0, -r.destY), j1 = std::min(dh, host.Height() - r.destY);
    // Host columns are clipped here once, so the inner loop needs no bounds test. With destX -10
    // and a width of 100, the loop starts at i = 10, which lands on host column 0.
    const int32_t i0 = std::max(0, -r.destX), i1 = std::min(dw, host.Width() - r.destX);
    for (int32_t j = j0; j < j1; ++j) {
        const int32_t hy = r.destY + j;
        // The 64-bit product keeps large sizes from overflowing, and the division rounds down. Two
        // source rows drawn over five give rows 0, 0, 0, 1, 1.
        const int32_t sy = r.srcY + static_cast<int32_t>(static_cast<int64_t>(j) * r.srcHeight / dh);
        // Source rows are stored bottom-up while sy counts from the top, hence the flip.
        const uint8_t* srow =
            src.BitsPointer() + static_cast<size_t>(src.Height() - 1 - sy) * src.Width() * 4;
        uint8_t* drow = host.pixelAt(0, hy);
        for (int32_t i = i0; i < i1; ++i) {
            const int32_t hx = r.destX + i;
            const int32_t sx = r.srcX + static_cast<int32_t>(static_cast<int64_t>(i) * r.srcWidth / dw);
            const uint8_t* s = srow + static_cast<size_t>(sx) * 4;
            uint8_t* d = drow + static_cast<size_t>(hx) * 4;
            // The source bytes are premultiplied, so colour is scaled by ca alone and the
            // destination keeps 255 - sa. With colour 100, alpha 128, ca 127 and a destination
            // byte of 200, sa is 63, and 49 + 150 gives 199.
            const int sa = srcAlpha ? s[3] * ca / 255 : ca;
            for (int c = 0; c < 4; ++c) {
                const int sv = c == 3 ? (srcAlpha ? s[3] : 255) : s[c];
                d[c] = static_cast<uint8_t>(std::min(255, sv * ca / 255 + d[c] * (255 - sa) / 255));
            }
        }
    }
    return true;
}

} // namespace

// Arguments are brought to one form first: natural sizes for zeros, flips carried by the sign of
// the destination size, and a source rectangle inside the image. Only then is a drawing path
// chosen, so the tests further down rely on that order.
bool cImage32::Render(DeviceContext* dc, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                      int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, int32_t opacity, bool,
                      bool setHalfTone, cImage32* host, int32_t grayScale, float light, float angle,
                      bool centerOnDestXY) {
    // Zero or negative opacity draws nothing, and the result then only tells whether there is an
    // image.
    if (opacity < 1) return Handle() != 0;
    if (!Handle()) return false;
    if (!dc && !host) return false;
    // Sizes beyond any surface are refused rather than overflowed or allocated.
    constexpr int32_t kLimit = 1 << 24;
    // The values are widened before std::abs because the smallest int32_t has no positive
    // counterpart.
    if (std::abs(static_cast<int64_t>(destWidth)) > kLimit ||
        std::abs(static_cast<int64_t>(destHeight)) > kLimit ||
        std::abs(static_cast<int64_t>(srcWidth)) > kLimit ||
        std::abs(static_cast<int64_t>(srcHeight)) > kLimit ||
        std::abs(static_cast<int64_t>(destX)) > kLimit || std::abs(static_cast<int64_t>(destY)) > kLimit)
        return false;
    // Zero takes the size of the whole image, not of the source rectangle, so a smaller rectangle
    // with no destination size is stretched to the full image size.
    if (destWidth == 0) destWidth = width_;
    if (destHeight == 0) destHeight = height_;
    srcX = std::max(srcX, 0);
    srcY = std::max(srcY, 0);
    if (srcX >= width_ || srcY >= height_) return false;
    // A negative source width becomes a flip of the destination, so two negative widths cancel
    // out. The sign must be gone before the rectangle is trimmed below.
    if (srcWidth == 0)
        srcWidth = width_;
    else if (srcWidth < 0)
        destWidth = -destWidth, srcWidth = -srcWidth;
    if (srcHeight == 0)
        srcHeight = height_;
    else if (srcHeight < 0)
        destHeight = -destHeight, srcHeight = -srcHeight;
    // Only the source is trimmed; the destination keeps its size, so a rectangle reaching past the
    // edge is stretched. At least one column remains because srcX is below width_.
    srcWidth = std::min(srcWidth, width_ - srcX);
    srcHeight = std::min(srcHeight, height_ - srcY);
    // Whole turns and non-finite angles count as no rotation. A fraction such as 0.4 still takes
    // the rotation path, although the software renderer rounds it to 0 there.
    const bool rotate = std::isfinite(angle) && (angle != std::floor(angle) || std::fmod(angle, 360.0f) != 0);
    // Opacity wraps at 100 and multiples of 100 are opaque: 250 becomes 50 and 200 becomes 100.
    int32_t percent = std::abs(opacity) % 100;
    if (percent == 0) percent = 100;
    if (light > 100 || light < -100 || !std::isfinite(light)) light = 0;

    if (rotate) {
        // The halves keep their sign here because the software path of RenderRotated adds a
        // negative size to the position. For x = 100 and width -40, destX becomes 120 and then 80,
        // so the box from 80 to 120 is centred.
        if (centerOnDestXY) {
            destX -= destWidth / 2;
            destY -= destHeight / 2;
        }
        return RenderRotated(dc, angle, destX, destY, destWidth, destHeight, srcX, srcY, srcWidth, srcHeight,
                             percent, host, grayScale, light);
    }
    if (centerOnDestXY) {
        // Without rotation the position stays the top-left corner even when mirrored, so the
        // absolute half is taken off.
        destX -= std::abs(destWidth / 2);
        destY -= std::abs(destHeight / 2);
    }
    const bool mirrored = destWidth <= 0 || destHeight < 0;
    const bool scaled = std::abs(destWidth) != srcWidth || std::abs(destHeight) != srcHeight;
    // The blend path serves plain draws only: alphaBlendInto has no mirroring, grey or light, and
    // it stretches by nearest pixel, so a scaled high-quality draw must go another way.
    const bool useBlend = !(gdiToken_ != 0 && isGDIplusEnabled()) && isAlphaBlendFriendly() && !mirrored &&
                          grayScale == -1 && light == 0 && (!scaled || !highQuality_);
    DrawRequest r{destX,     destY, destWidth, destHeight,   srcX,      srcY, srcWidth,
                  srcHeight, 0,     percent,   highQuality_, grayScale, light};
    PlatformBridge* bridge = platformBridge();
    if (isGDIplusEnabled() && !useBlend && bridge) {
        // The host wins when both targets are given. The result is returned as it is, with no
        // software attempt after a failure, unlike in RenderRotated.
        if (host) return bridge->contextFor(*host)->drawTransformed(*this, r);
        return dc->drawTransformed(*this, r);
    }
    if (useBlend) {
        // Percent becomes a byte, rounded down: 50 gives 127 and 100 gives 255.
        const auto ca = static_cast<uint8_t>(percent * 255 / 100);
        if (host) {
            if (bridge) return bridge->contextFor(*host)->alphaBlend(*this, r, ca, alpha_, setHalfTone);
            return alphaBlendInto(*host, *this, r, ca, alpha_);
        }
        return dc->alphaBlend(*this, r, ca, alpha_, setHalfTone);
    }
    // Software: mirror, scale, blend.
    PixelBlock mirroredBlock, scaledBlock;
    // MirrorPixels changes its arguments: srcX and srcY become 0, the destination sizes become
    // positive, and light becomes 0 once applied, so no later step applies it twice. The flags
    // mirrored and scaled were taken before this and must not be recomputed after it.
    if (mirrored)
        MirrorPixels(*this, srcX, srcY, srcWidth, srcHeight, destWidth, destHeight, &mirroredBlock, nullptr,
                     light);
    if (mirrored && !scaled && !mirroredBlock.empty() && (destX < 0 || destY < 0)) {
        // The mirrored copy is not clipped like a scaled one: cut the part left of and above the
        // destination off here, or the whole picture would be pushed inside.
        const int32_t cutX = std::max(0, -destX), cutY = std::max(0, -destY);
        // With destX -10 and a block 100 wide, cutX is 10, 90 columns remain and destX ends at 0.
        const int32_t w = mirroredBlock.width - cutX, h = mirroredBlock.height - cutY;
        if (w < 1 || h < 1) return false;
        PixelBlock visible;
        visible.reset(w, h);
        for (int32_t row = 0; row < h; ++row) // rows bottom-up: the top rows are the ones cut
            std::memcpy(visible.row(row), mirroredBlock.row(row) + static_cast<size_t>(cutX) * 4,
                        static_cast<size_t>(w) * 4);
        mirroredBlock = std::move(visible);
        destX += cutX, destY += cutY;
        destWidth = w, destHeight = h;
    }
    if (scaled) {
        // A filled mirroredBlock is the input here, otherwise the image is. The part left of or
        // above the destination is cut off, and destWidth and destHeight come back as the size
        // that is left.
        if (!ResamplePixels(*this, highQuality_, scaledBlock, mirroredBlock, nullptr, srcX, srcY, srcWidth,
                            srcHeight, destX, destY, destWidth, destHeight, light))
            return false;
    }
    // With neither mirroring nor scaling this block is empty, which tells BlendToDestination to
    // read the image itself at srcX, srcY and to apply the light.
    PixelBlock& block = scaled ? scaledBlock : mirroredBlock;
    return BlendToDestination(*this, dc, block, srcX, srcY, destX, destY, std::abs(destWidth),
                              std::abs(destHeight), percent * 255 / 100, host, grayScale, light);
}

// Works backwards: each pixel of a transparent square canvas looks up the source point it comes
// from, so the result has no holes. The canvas is then drawn unrotated through Render.
bool cImage32::RenderRotated(DeviceContext* dc, float angle, int32_t destX, int32_t destY, int32_t destWidth,
                             int32_t destHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                             int32_t srcHeight, int32_t opacity, cImage32* host, int32_t grayScale,
                             float light) const {
    if (isGDIplusEnabled()) {
        if (PlatformBridge* bridge = platformBridge()) {
            const DrawRequest r{destX,     destY, destWidth, destHeight,   srcX,      srcY, srcWidth,
                                srcHeight, angle, opacity,   highQuality_, grayScale, light};
            // If the platform cannot draw it, the software path below takes over.
            if (host ? bridge->contextFor(*host)->drawTransformed(*this, r)
                     : (dc && dc->drawTransformed(*this, r)))
                return true;
        }
    }
    // A negative size means the position is the right or bottom edge. It is moved to the left or
    // top before MirrorPixels makes the sizes positive.
    if (destWidth < 0) destX += destWidth;
    if (destHeight < 0) destY += destHeight;
    PixelBlock copy;
    const uint8_t* bits = BitsPointer();
    int32_t viewW = width_, viewH = height_;
    // The mirrored copy holds just the source rectangle, so the row length and height used for
    // lookups must change with it. The light copy below covers the whole image and keeps the old
    // view.
    if (MirrorPixels(*this, srcX, srcY, srcWidth, srcHeight, destWidth, destHeight, &copy, nullptr, light)) {
        bits = copy.bytes.data();
        viewW = copy.width;
        viewH = copy.height;
    } else if (light != 0) {
        ApplyLightAdjustment(this, light, copy);
        bits = copy.bytes.data();
        light = 0;
    }
    if (srcWidth < 1 || srcHeight < 1 || destWidth < 1 || destHeight < 1) return false;
    const double xr = static_cast<double>(destWidth) / srcWidth,
                 yr = static_cast<double>(destHeight) / srcHeight;
    // The angle is rounded to whole degrees, so 44.6 turns by 45.
    const double a = std::fmod(std::nearbyint(static_cast<double>(angle)), 360.0);
    const double t = -a * std::numbers::pi / 180.0;
    // Whole quarter turns must map pixel centres exactly: a sine of 1e-16 would move a sample
    // across a pixel edge.
    auto snap = [](double v) { return std::abs(v) < 1e-12 ? 0.0 : v; };
    const double cosT = snap(std::cos(t)), sinT = snap(std::sin(t));
    // Source distance covered by one canvas pixel, with stretching and turning in a single
    // sampling. At 90 degrees the sine is -1, so a canvas pixel above the centre reads from the
    // left of the source: a clockwise turn.
    const double cxs = cosT / xr, sxs = sinT / xr, cys = cosT / yr, sys = sinT / yr;
    // The diagonal is the side a square needs to hold the picture at any angle: 30 by 40 gives 50.
    const double diag =
        std::sqrt(static_cast<double>(destWidth) * destWidth + static_cast<double>(destHeight) * destHeight);
    const auto D = static_cast<int32_t>(std::nearbyint(diag));
    if (static_cast<int64_t>(D) * D > kMaxImagePixels) return false;
    cImage32 canvas;
    // The canvas goes through its own Render, which reads these settings to choose a path, so it
    // takes them from this image.
    canvas.capabilities_ = capabilities_;
    canvas.highQuality_ = highQuality_;
    canvas.gdiToken_ = gdiToken_;
    if (!canvas.InitializeDIB(D, D)) return false;
    // Lowest row of the rectangle counted from the bottom: a view 100 high with srcY 10 and
    // srcHeight 30 gives 60, so rows 60 to 89.
    const int32_t srcYb = viewH - srcHeight - srcY;
    const int32_t right = srcX + srcWidth, top = srcYb + srcHeight;
    const int32_t cx = srcX + srcWidth / 2, cy = srcYb + srcHeight / 2;
    const int32_t offX = (D - srcWidth) / 2, offY = (D - srcHeight) / 2;
    // The canvas centre pixel maps exactly onto source pixel cx, cy, so quarter turns of an
    // unscaled picture land on whole pixels.
    const int32_t Cx = offX + srcWidth / 2, Cy = offY + srcHeight / 2;
    auto px = [&](int32_t x, int32_t y) { return bits + (static_cast<size_t>(y) * viewW + x) * 4; };
    for (int32_t Y = 0; Y < D; ++Y) {
        // Source point for column 0; the inner loop then only adds the step for each column.
        double sx = (0 - Cx) * cxs + (Y - Cy) * sxs + cx;
        double sy = (Y - Cy) * cys - (0 - Cx) * sys + cy;
        uint8_t* out = canvas.BitsPointer() + static_cast<size_t>(Y) * D * 4;
        for (int32_t X = 0; X < D; ++X, sx += cxs, sy -= sys) {
            // Canvas pixels that fall outside the source rectangle stay as InitializeDIB left
            // them.
            if (!(sx >= srcX && sx < right && sy >= srcYb && sy < top)) continue;
            const auto ix = static_cast<int32_t>(std::floor(sx)), iy = static_cast<int32_t>(std::floor(sy));
            if (!highQuality_) {
                std::memcpy(out + 4 * X, px(ix, iy), 4);
                continue;
            }
            // Blended like the scaler: columns ix and ix + 1, rows iy and iy + 1 (upward), a lone
            // column or row at the rectangle's right or top edge.
            const bool colPair = ix < right - 1;
            const bool rowPair = iy < top - 1;
            // The fractions are the weights of the right and upper neighbours. With fx 0.25 and fy
            // 0.5 the lower pair weighs 0.375 and 0.125, and so does the upper; a lone column or
            // row gets full weight.
            const double fx = colPair ? sx - ix : 0, fy = rowPair ? sy - iy : 0;
            double sum[4] = {0, 0, 0, 0};
            for (int ky = 0; ky <= (rowPair ? 1 : 0); ++ky) {
                const double wy = ky ? fy : 1 - fy;
                if (wy == 0) continue;
                for (int kx = 0; kx <= (colPair ? 1 : 0); ++kx) {
                    const double w = (kx ? fx : 1 - fx) * wy;
                    if (w == 0) continue;
                    const uint8_t* p = px(ix + kx, iy + ky);
                    for (int k = 0; k < 4; ++k)
                        sum[k] += w * p[k];
                }
            }
            // The small addend keeps a sum like 199.9999999999 from being floored to 199.
            for (int k = 0; k < 4; ++k)
                out[4 * X + k] = static_cast<uint8_t>(std::min(255.0, std::floor(sum[k] + 1e-9)));
        }
    }
    // The corners around the turned picture must stay see-through, so the canvas is blended by its
    // pixel alpha.
    canvas.alpha_ = true;
    // Zero sizes draw the canvas at its own size, and angle 0 ends the recursion after one level.
    // Light is 0 because the pixels already carry it, while grey and opacity are still to be
    // applied. With destX 10, destWidth 40 and D 50 the canvas starts at 5, sharing the centre at
    // 30.
    return canvas.Render(dc, destX + destWidth / 2 - D / 2, destY + destHeight / 2 - D / 2, 0, 0, 0, 0, 0, 0,
                         opacity, true, host == nullptr, host, grayScale, 0, 0, false);
}

} // namespace imaging
