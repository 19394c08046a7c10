// Pixel access, export and import, regions, copying, resizing and trimming of the image object.
#include "imaging/IcoReader.h"
#include "imaging/Parsers.h"
#include "imaging/PlatformBridge.h"
#include "imaging/Software.h"
#include "imaging/cImage32.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

// A requested rectangle: 0 sizes mean the whole image, then cut to the image.
bool cutRect(int32_t imgW, int32_t imgH, int32_t x, int32_t y, int32_t& w, int32_t& h) {
    if (x < 0 || y < 0 || x >= imgW || y >= imgH) return false;
    if (w <= 0) w = imgW;
    if (h <= 0) h = imgH;
    // x is inside the image, so at least one column is left, and subtracting avoids the overflow x
    // + w could cause. With a width of 100, x = 30 and w = 0, w becomes 100 and is then cut to 70.
    w = std::min(w, imgW - x);
    h = std::min(h, imgH - y);
    return w > 0 && h > 0;
}

// a must not be 0, so callers sort out that case first. 50 at alpha 100 gives 12750 / 100 = 127;
// the cap at 255 catches a colour byte larger than its alpha.
uint8_t unpremultiply(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>(std::min(255, c * 255 / a));
}

} // namespace

// Returns the colour with red in the lowest byte, or -1 without an image or outside it. The top
// byte of a real colour is 0, so -1 is never a pixel's value. alphaValue is set to 0 first and so
// is defined on failure too.
int32_t cImage32::GetPixel(int32_t x, int32_t y, int32_t* alphaValue, bool asPreMultiplied) const {
    if (alphaValue) *alphaValue = 0;
    if (!Handle() || x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
    // Rows are stored bottom row first, four bytes a pixel as B, G, R, A, while y counts from the
    // top: in an image 10 high, y = 0 is stored row 9. The colour bytes are held premultiplied.
    const uint8_t* p = bits_.get() + (static_cast<size_t>(height_ - 1 - y) * width_ + x) * 4;
    const uint8_t a = p[3];
    if (alphaValue) *alphaValue = a;
    uint8_t b = p[0], g = p[1], r = p[2];
    if (!asPreMultiplied && a != 0 && a != 255)
        b = unpremultiply(b, a), g = unpremultiply(g, a), r = unpremultiply(r, a);
    return r | (g << 8) | (b << 16);
}

// Takes red in bits 16 to 23, the reverse of what GetPixel returns, so a colour read there needs
// its red and blue swapped before it is passed here. Returns the address of the pixel's bytes, or
// 0 when nothing was written.
uintptr_t cImage32::SetPixel(int32_t x, int32_t y, uint32_t color, int32_t alphaValue, bool isPreMultiplied) {
    if (!Handle() || alphaValue < 0 || alphaValue > 255 || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    uint8_t* p = pixelAt(x, y);
    const uint32_t a = static_cast<uint32_t>(alphaValue);
    if (a == 0) {
        std::memset(p, 0, 4);
    } else {
        const uint32_t rgb[3] = {(color >> 16) & 255, (color >> 8) & 255, color & 255}; // B, G, R
        for (int c = 0; c < 3; ++c) {
            uint32_t v = rgb[c];
            if (isPreMultiplied || a == 255) {
                // A premultiplied channel may not exceed its alpha. One that does is scaled as if
                // it were straight, not capped: 200 at alpha 100 becomes 20000 / 255 = 78.
                if (v > a) v = a * v / 255;
            } else {
                v = a * v / 255;
            }
            p[c] = static_cast<uint8_t>(v);
        }
        p[3] = static_cast<uint8_t>(a);
    }
    // The flag is only ever raised here. Overwriting the last transparent pixel with an opaque one
    // leaves it set, since finding that out would take a scan of the whole image.
    if (a != 255) alpha_ = true;
    return reinterpret_cast<uintptr_t>(p);
}

bool cImage32::GetDIBbits(std::vector<uint8_t>& out, bool bgr, bool as32, bool aligned, bool bottomUp,
                          int32_t x, int32_t y, int32_t w, int32_t h, bool premultiplied) const {
    if (!Handle() || !cutRect(width_, height_, x, y, w, h)) return false;
    const int bpp = as32 ? 4 : 3;
    const size_t rowBytes =
        as32 ? static_cast<size_t>(w) * 4
             : (aligned ? static_cast<size_t>(*PaddedRowBytes(24, w)) : static_cast<size_t>(w) * 3);
    // Zero filling matters beyond the size: it supplies the padding bytes of aligned rows and the
    // pixels the loop below skips.
    out.assign(rowBytes * h, 0);
    // The request matches the stored layout exactly, so one copy does. A width equal to the
    // image's after the cut implies x = 0, and likewise y = 0 for the height.
    if (as32 && bgr && bottomUp && premultiplied && w == width_ && h == height_) {
        std::memcpy(out.data(), bits_.get(), byteCount());
        return true;
    }
    for (int32_t j = 0; j < h; ++j) { // j: rows of the rectangle from its top
        const uint8_t* s = bits_.get() + (static_cast<size_t>(height_ - 1 - (y + j)) * width_ + x) * 4;
        uint8_t* d =
            out.data() + (bottomUp ? static_cast<size_t>(h - 1 - j) : static_cast<size_t>(j)) * rowBytes;
        for (int32_t i = 0; i < w; ++i, s += 4, d += bpp) {
            uint8_t b = s[0], g = s[1], r = s[2];
            const uint8_t a = s[3];
            if (!premultiplied) {
                // Leaves the zeros from assign in place and keeps unpremultiply from dividing by
                // 0.
                if (a == 0) continue;
                if (a != 255) b = unpremultiply(b, a), g = unpremultiply(g, a), r = unpremultiply(r, a);
            }
            d[0] = bgr ? b : r;
            d[1] = g;
            d[2] = bgr ? r : b;
            if (as32) d[3] = a;
        }
    }
    return true;
}

bool cImage32::SetDIBbits(std::span<const uint8_t> in, bool bgr, bool is32, bool aligned, bool bottomUp,
                          int32_t dstX, int32_t dstY, int32_t dstW, int32_t dstH) {
    if (!Handle() || in.empty() || !cutRect(width_, height_, dstX, dstY, dstW, dstH)) return false;
    const int bpp = is32 ? 4 : 3;
    // The row length follows the width after cutRect, not the one asked for. A rectangle reaching
    // over the right edge must therefore come with rows packed for the part that fits.
    const size_t rowBytes =
        is32 ? static_cast<size_t>(dstW) * 4
             : (aligned ? static_cast<size_t>(*PaddedRowBytes(24, dstW)) : static_cast<size_t>(dstW) * 3);
    // The array must hold rows for the image's full height, and every row the loop reads.
    if (in.size() < rowBytes * static_cast<size_t>(height_) ||
        in.size() < rowBytes * static_cast<size_t>(dstH))
        return false;
    for (int32_t j = 0; j < dstH; ++j) {
        const size_t srcRow = bottomUp ? static_cast<size_t>(dstH - 1 - j) : static_cast<size_t>(j);
        const uint8_t* s = in.data() + srcRow * rowBytes;
        uint8_t* d = pixelAt(dstX, dstY + j);
        for (int32_t i = 0; i < dstW; ++i, s += bpp, d += 4) {
            if (bgr) {
                // Copies 3 or 4 bytes; with 24-bit input the pixel's alpha byte keeps its old
                // value, as it does in the other branch.
                std::memcpy(d, s, static_cast<size_t>(bpp));
            } else {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                if (is32) d[3] = s[3];
            }
        }
    }
    bool transparent = false;
    int32_t kind = 0;
    // The whole image is scanned, not just the rectangle, because the flag and the premultiplied
    // form hold for all pixels. A kind other than -1 makes the scan run, and mayModify lets it
    // premultiply straight input. If every alpha byte is 0, as after 24-bit rows written to a
    // cleared image, they all become 255.
    AnalyzeAlphaType(pixels(), width_, height_, true, transparent, kind);
    alpha_ = transparent;
    return true;
}

bool cImage32::GetAlphaMask(std::vector<uint8_t>& out, bool aligned, bool bottomUp, int32_t x, int32_t y,
                            int32_t w, int32_t h) const {
    if (!Handle() || !cutRect(width_, height_, x, y, w, h)) return false;
    // One byte per pixel; a width of 5 takes 8 bytes a row when aligned, the last 3 staying 0.
    const size_t rowBytes = aligned ? static_cast<size_t>(*PaddedRowBytes(8, w)) : static_cast<size_t>(w);
    out.assign(rowBytes * h, 0);
    for (int32_t j = 0; j < h; ++j) {
        const uint8_t* s = bits_.get() + (static_cast<size_t>(height_ - 1 - (y + j)) * width_ + x) * 4;
        uint8_t* d =
            out.data() + (bottomUp ? static_cast<size_t>(h - 1 - j) : static_cast<size_t>(j)) * rowBytes;
        for (int32_t i = 0; i < w; ++i)
            d[i] = s[4 * i + 3];
    }
    return true;
}

// Lists the parts with alpha above 0 as rectangles whose right and bottom edges are exclusive.
// Style 0 gives one bounding box, style 1 one span per row from first to last visible pixel, style
// 2 each unbroken run. A row with alphas 0, 9, 9, 0, 5 gives columns 1 to 5 in style 1, but 1 to 3
// and 4 to 5 in style 2. Fully transparent rows add nothing.
std::vector<RegionRect> cImage32::CreateRegion(int32_t style, int32_t xOffset, int32_t yOffset) const {
    std::vector<RegionRect> rects;
    if (!Handle() || style < 0 || style > 2) return rects;
    if (!alpha_) {
        rects.push_back({0, 0, width_, height_});
    } else {
        int32_t boxLeft = width_, boxRight = -1, boxTop = -1, boxBottom = -1;
        for (int32_t r = 0; r < height_; ++r) {
            const uint8_t* row = bits_.get() + static_cast<size_t>(height_ - 1 - r) * width_ * 4;
            auto visible = [row](int32_t x) { return row[4 * x + 3] != 0; };
            if (style == 2) {
                int32_t start = -1;
                for (int32_t x = 0; x < width_; ++x) {
                    if (visible(x)) {
                        if (start < 0) start = x;
                    } else if (start >= 0) {
                        rects.push_back({start, r, x, r + 1});
                        start = -1;
                    }
                }
                // A run that reaches the right edge meets no transparent pixel to close it.
                if (start >= 0) rects.push_back({start, r, width_, r + 1});
                continue;
            }
            int32_t first = 0;
            while (first < width_ && !visible(first))
                ++first;
            if (first == width_) continue;
            int32_t last = width_ - 1;
            while (last > first && !visible(last))
                --last;
            if (style == 1) {
                rects.push_back({first, r, last + 1, r + 1});
            } else {
                boxLeft = std::min(boxLeft, first);
                boxRight = std::max(boxRight, last);
                if (boxTop < 0) boxTop = r;
                boxBottom = r;
            }
        }
        if (style == 0 && boxTop >= 0) rects.push_back({boxLeft, boxTop, boxRight + 1, boxBottom + 1});
    }
    // Offsets that would carry a rectangle past the 32-bit range give no region.
    const int64_t maxRight = static_cast<int64_t>(width_) + xOffset,
                  maxBottom = static_cast<int64_t>(height_) + yOffset;
    if (maxRight > INT32_MAX || maxBottom > INT32_MAX) return {};
    // Checking the upper end was enough: no coordinate is below 0, so even the lowest offset
    // cannot underflow.
    for (auto& rc : rects)
        rc = {rc.left + xOffset, rc.top + yOffset, rc.right + xOffset, rc.bottom + yOffset};
    return rects;
}

// Returns an image only when target is null; a given target is filled and the result is empty, so
// the return value does not tell whether that worked. A size of 0 keeps the source's, a negative
// one mirrors that axis. INT32_MIN is refused because its absolute value does not fit.
std::unique_ptr<cImage32> cImage32::CopyImageTo(cImage32* target, int32_t newWidth, int32_t newHeight,
                                                bool copyOriginalFormat) const {
    std::unique_ptr<cImage32> made;
    if (!Handle() || newWidth == INT32_MIN || newHeight == INT32_MIN) return made;
    if (newWidth == 0) newWidth = width_;
    if (newHeight == 0) newHeight = height_;
    const int32_t w = std::abs(newWidth), h = std::abs(newHeight);
    if (!target) {
        made = std::make_unique<cImage32>();
        made->gdiToken_ = gdiToken_;
        // Only the codec bit is taken over from this image; the other capabilities stay as the new
        // object set them.
        made->capabilities_ =
            (made->capabilities_ & ~kCapPlatformCodecs) | (capabilities_ & kCapPlatformCodecs);
        made->highQuality_ = highQuality_;
        // Every way below writes every pixel (or erases first), so the new pixels need no clearing.
        if (!made->InitializeDIBUncleared(w, h)) return made;
        target = made.get();
    } else {
        target->gdiToken_ = gdiToken_;
        if (target->width_ != w || target->height_ != h || !target->Handle())
            if (!target->InitializeDIB(w, h)) return made;
    }
    target->alpha_ = alpha_;
    target->imageType_ = imageType_;
    // The signed sizes are compared, so a mirrored copy of equal size does not end up in the plain
    // copy.
    if (newWidth == width_ && newHeight == height_) {
        std::memcpy(target->bits_.get(), bits_.get(), byteCount());
    } else {
        PlatformBridge* bridge = platformBridge();
        const bool blendOn = isAlphaBlendFriendly();
        if (isGDIplusEnabled() && bridge && !(blendOn && !highQuality_)) {
            target->EraseDIB();
            target->alpha_ = alpha_;
            target->imageType_ = imageType_;
            DrawRequest r{0, 0, newWidth, newHeight, 0, 0, width_, height_, 0, 100, true, -1, 0};
            bridge->contextFor(*target)->drawTransformed(*this, r);
        } else if (newWidth < 0 || newHeight < 0) {
            // Mirrored, then scaled when the size differs.
            int32_t sx = 0, sy = 0, dw = newWidth, dh = newHeight;
            float light = 0;
            PixelBlock block, out;
            MirrorPixels(*this, sx, sy, width_, height_, dw, dh, &block, nullptr, light);
            if (w == width_ && h == height_) {
                std::memcpy(target->bits_.get(), block.bytes.data(), byteCount());
            } else if (!ResamplePixels(*this, highQuality_, out, block, target, 0, 0, width_, height_, 0, 0,
                                       dw, dh, light)) {
                // The target may have been created uncleared, so a failed resample has to blank it
                // or stray memory would show as pixels.
                std::memset(target->bits_.get(), 0, target->byteCount());
            }
        } else {
            // Both the platform blend and the software scaler give the same nearest or bilinear
            // pixels here; the library scales itself so the copy never depends on a surface.
            PixelBlock none, out;
            int32_t dw = w, dh = h;
            float light = 0;
            if (!ResamplePixels(*this, highQuality_, out, none, target, 0, 0, 0, 0, 0, 0, dw, dh, light))
                std::memset(target->bits_.get(), 0, target->byteCount());
        }
    }
    if (copyOriginalFormat) target->source_ = source_;
    return made;
}

// Only computes a size, leaving the outputs untouched without an image. Mode 0 fits the box
// keeping proportions, mode 1 does so without enlarging, mode 2 takes the box as it is, and other
// values give the current size. For 400 x 300 into 200 x 200 the ratios are 0.5 and 0.667; the
// smaller gives 200 x 150.
void cImage32::ScaleImage(int32_t destWidth, int32_t destHeight, int32_t& newWidth, int32_t& newHeight,
                          int32_t scaleMode) const {
    if (!Handle()) return;
    if (scaleMode == 0 || scaleMode == 1) {
        const float rx = static_cast<float>(destWidth) / static_cast<float>(width_);
        const float ry = static_cast<float>(destHeight) / static_cast<float>(height_);
        float ratio = std::min(rx, ry);
        // If either ratio is 1 or less, the minimum already does not enlarge, so only the case of
        // both above 1 needs correcting.
        if (scaleMode == 1 && rx > 1 && ry > 1) ratio = 1;
        auto size = [ratio](int32_t side) {
            // Clamped while still a double, because converting an out-of-range value to int32_t is
            // undefined.
            return static_cast<int32_t>(
                std::clamp(std::floor(side * static_cast<double>(ratio)), -2147483648.0, 2147483647.0));
        };
        newWidth = size(width_);
        newHeight = size(height_);
    } else if (scaleMode == 2) {
        newWidth = destWidth;
        newHeight = destHeight;
    } else {
        newWidth = width_;
        newHeight = height_;
    }
}

// Draws the new size into a temporary image, since the old pixels are read while the new ones are
// written, then copies that back over this one. A false return comes before anything here has
// changed. Negative sizes mirror, as in CopyImageTo.
bool cImage32::Resize(int32_t newWidth, int32_t newHeight) {
    if (!Handle() || newWidth == INT32_MIN || newHeight == INT32_MIN) return false;
    if (newWidth == 0) newWidth = width_;
    if (newHeight == 0) newHeight = height_;
    if (newWidth == width_ && newHeight == height_) return true;
    cImage32 temp;
    temp.gdiToken_ = gdiToken_;
    PlatformBridge* bridge = platformBridge();
    const bool viaBridge = isGDIplusEnabled() && highQuality_ && bridge;
    // The platform draws over what the image holds, so its target starts clear; the copy below
    // writes (or erases) every pixel itself.
    if (!(viaBridge ? temp.InitializeDIB(std::abs(newWidth), std::abs(newHeight))
                    : temp.InitializeDIBUncleared(std::abs(newWidth), std::abs(newHeight))))
        return false;
    temp.capabilities_ = capabilities_;
    temp.highQuality_ = highQuality_;
    temp.imageType_ = imageType_;
    temp.alpha_ = alpha_;
    // The copy back takes source_ from temp, so it has to be carried there first.
    temp.source_ = source_;
    temp.tag_ = tag_;
    if (viaBridge) {
        DrawRequest r{0, 0, newWidth, newHeight, 0, 0, width_, height_, 0, 100, true, -1, 0};
        bridge->contextFor(temp)->drawTransformed(*this, r);
    } else {
        CopyImageTo(&temp, newWidth, newHeight, false);
        temp.imageType_ = imageType_;
        temp.alpha_ = alpha_;
    }
    const std::any keepTag = tag_;
    // Sizes of 0 mean temp's own, so this is a plain copy of the pixels; true brings source_ back
    // along. The tag is held aside because CopyImageTo does not carry it and may set up this image
    // anew.
    temp.CopyImageTo(this, 0, 0, true);
    tag_ = keepTag;
    return true;
}

// Finds the box left after cutting transparent edges and, with updateDIB, crops to it. The bits of
// method choose the edges: 1 left, 2 top, 4 right, 8 bottom; 0 means all four. With visible pixels
// only in columns 3 to 6 and rows 2 to 7 of a 10 x 10 image, the result is x 3, y 2, width 4,
// height 6.
bool cImage32::TrimImage(bool updateDIB, int32_t method, int32_t& x, int32_t& y, int32_t& width,
                         int32_t& height) {
    if (!Handle()) return false;
    if (!alpha_) {
        x = y = 0;
        width = width_;
        height = height_;
        return true;
    }
    if (method < 0) return false;
    if (method == 0) method = 15;
    auto rowEmpty = [&](int32_t r) {
        const uint8_t* row = bits_.get() + static_cast<size_t>(height_ - 1 - r) * width_ * 4;
        for (int32_t i = 0; i < width_; ++i)
            if (row[4 * i + 3]) return false;
        return true;
    };
    int32_t top = 0;
    if (method & 2) {
        while (top < height_ && rowEmpty(top))
            ++top;
        if (top == height_) {
            x = y = width = height = 0;
            return false;
        }
    }
    int32_t bottomEmpty = 0;
    if (method & 8) {
        while (height_ - 1 - bottomEmpty >= top && rowEmpty(height_ - 1 - bottomEmpty))
            ++bottomEmpty;
        // With the top edge scanned, a visible row is known to exist and stops the loop. Without
        // it, a fully transparent image is first noticed here.
        if (!(method & 2) && bottomEmpty == height_) {
            x = y = width = height = 0;
            return false;
        }
    }
    const int32_t bandH = height_ - top - bottomEmpty;
    // Looks only at the rows that remain, so top and bottom must be settled before the columns.
    auto colEmpty = [&](int32_t c) {
        for (int32_t r = top; r < top + bandH; ++r)
            if (bits_.get()[(static_cast<size_t>(height_ - 1 - r) * width_ + c) * 4 + 3]) return false;
        return true;
    };
    int32_t left = 0, right = width_ - 1;
    if (method & 1)
        while (left < width_ - 1 && colEmpty(left))
            ++left;
    if (method & 4)
        while (right > left && colEmpty(right))
            --right;
    if (right < left) right = left;
    x = left;
    y = top;
    width = right - left + 1;
    height = bandH;
    if ((x == 0 && y == 0 && width == width_ && height == height_) || !updateDIB) return true;
    cImage32 crop;
    crop.gdiToken_ = gdiToken_;
    if (!crop.InitializeDIB(width, height)) return false;
    crop.alpha_ = alpha_;
    crop.imageType_ = imageType_;
    crop.source_ = source_;
    crop.tag_ = tag_;
    // Copied row by row because the two images have different row lengths.
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(crop.pixelAt(0, r), pixelAt(x, y + r), static_cast<size_t>(width) * 4);
    const std::any keepTag = tag_;
    crop.CopyImageTo(this, 0, 0, true);
    tag_ = keepTag;
    // The image now begins at the trimmed corner, so the offset is 0; width and height keep the
    // new size.
    x = y = 0;
    return true;
}

// Fills one entry per icon with width, height, bit depth and colour count, and returns how many
// there are. For the other image types, or when the source cannot be read, it returns 0 and leaves
// sizeArray as it was.
int32_t cImage32::SourceIconSizes(std::vector<std::array<int32_t, 4>>& sizeArray) const {
    if (!Handle()) return 0;
    if (imageType_ != 3 && imageType_ != 5 && imageType_ != 8 && imageType_ != 11 && imageType_ != 12)
        return 0;
    // Without original data the pixels themselves count as a single 32-bit entry.
    if (source_.empty()) {
        sizeArray = {{width_, height_, 32, -1}};
        return 1;
    }
    cIcoReader reader;
    int64_t length = 0;
    if (!reader.LoadStream(source_, 32, 32, nullptr, 0, length, 32, 0)) return 0;
    sizeArray.clear();
    // The reader numbers its icons from 1.
    for (int i = 1; i <= reader.IconCount(); ++i) {
        const int32_t depth = reader.bitDepth(i);
        int32_t colours;
        switch (depth) {
        case 1:
            colours = 2;
            break;
        case 2:
            colours = 4;
            break;
        case 4:
            colours = 16;
            break;
        case 8:
            colours = 256;
            break;
        default:
            colours = depth < 24 ? 16776960 : depth == 24 ? -16777216 : -1;
            break;
        }
        sizeArray.push_back({reader.Width(i), reader.Height(i), depth, colours});
    }
    return reader.IconCount();
}

} // namespace imaging
