#pragma once
// A drawing surface outside the image library (a window, a printer page, a QImage …). The image
// object draws on one through the platform's own blend and codec drawing, or in software by reading
// the covered area, blending and writing it back. The Qt bridge provides the surfaces.
#include <cstdint>

namespace imaging {

class cImage32;

struct DrawRequest {
    int32_t destX = 0, destY = 0, destWidth = 0, destHeight = 0; // negative sizes mirror
    int32_t srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
    float angle = 0;          // degrees, clockwise on screen
    int32_t opacity = 100;    // percent
    bool highQuality = false; // smooth interpolation
    int32_t grayScale = -1;   // grey formula, -1 none
    float lightAdjustment = 0;
};

class DeviceContext {
public:
    virtual ~DeviceContext() = default;
    // The platform blend of premultiplied pixels (per-pixel alpha when sourceAlpha), with a constant
    // alpha of 0..255; the rectangles are already inside the source. False when it cannot.
    virtual bool alphaBlend(const cImage32& source, const DrawRequest& r, uint8_t constantAlpha,
                            bool sourceAlpha, bool halftone) = 0;
    // The platform's codec drawing: scaling, mirroring by negative sizes, rotation, opacity, grey
    // and light as a colour matrix. False when it cannot.
    virtual bool drawTransformed(const cImage32& source, const DrawRequest& r) = 0;
    // Copies the area into bgr (rows top-down, 3 bytes a pixel, width × 3 bytes a row) and back.
    // False when the surface cannot be read.
    virtual bool readArea(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* bgr) = 0;
    virtual void writeArea(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr) = 0;
};

} // namespace imaging
