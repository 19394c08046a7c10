#pragma once
// The software drawing stages of the image object: mirroring, scaling and light adjustment of
// premultiplied pixels, and the final blend onto a surface or into another image. Positions,
// sizes and the light value are passed by reference and come back as the next stage needs them
// (clipped sizes, a source origin of 0, a light value of 0 once applied).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

class cImage32;
class DeviceContext;

// Pixels in the image object's layout: 4 bytes a pixel (B, G, R, A premultiplied), rows bottom-up.
struct PixelBlock {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
    bool empty() const { return bytes.empty(); }
    void reset(int32_t w, int32_t h) {
        width = w;
        height = h;
        bytes.assign(static_cast<size_t>(w) * h * 4, 0);
    }
    void release() {
        width = height = 0;
        bytes = {};
    }
    uint8_t* row(int32_t r) { return bytes.data() + static_cast<size_t>(r) * width * 4; }
};

bool MirrorPixels(const cImage32& image, int32_t& srcX, int32_t& srcY, int32_t srcWidth, int32_t srcHeight,
                  int32_t& destWidth, int32_t& destHeight, PixelBlock* out, cImage32* target, float& light);

bool ResamplePixels(const cImage32& image, bool bilinear, PixelBlock& out, PixelBlock& in, cImage32* target,
                    int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, int32_t destX,
                    int32_t destY, int32_t& destWidth, int32_t& destHeight, float& light);

// With a target: the target's pixels are the source and block receives the adjusted copy.
// Without one: block is adjusted in place.
void ApplyLightAdjustment(const cImage32* target, float percent, PixelBlock& block);

// opacity 0..255. host: blend into that image instead of dc.
bool BlendToDestination(const cImage32& image, DeviceContext* dc, PixelBlock& block, int32_t srcX,
                        int32_t srcY, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                        int32_t opacity, cImage32* host, int32_t grayScale, float light);

} // namespace imaging
