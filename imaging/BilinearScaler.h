#pragma once
// The bilinear sampling of ResamplePixels, computed exactly in integers.
//
// Output column x samples the source at SrcX + (x + ox) × srcWidth / fullWidth. Written as a whole
// column and a fraction, the fraction is a / Dx with Dx = fullWidth / gcd(srcWidth, fullWidth); the
// same holds for rows with Dy. The weighted sum of the four neighbours is then N / (Dx × Dy) for an
// integer N, and its floor is taken with integer arithmetic: no rounding of a weight or of a sum can
// move a byte across a step, and every thread and every processor gives the same bytes.
#include <cstdint>

namespace imaging {

struct BilinearRequest {
    // Source pixels (B, G, R, A premultiplied), rows bottom-up, width × 4 bytes a row.
    const uint8_t* bits = nullptr;
    int32_t width = 0, height = 0;
    // The rectangle: left column, width, lowest row (counted upward) and height. Its right column
    // and top row have no neighbour inside it and are taken alone.
    int64_t srcX = 0, srcWidth = 0, bottom = 0, srcHeight = 0;
    // The unclipped output size the ratios come from, and the offset of the first output column and
    // row within it.
    int64_t fullWidth = 0, fullHeight = 0, ox = 0, oy = 0;
    // The output produced: outWidth × outHeight pixels at out, rows bottom-up.
    int32_t outWidth = 0, outHeight = 0;
    uint8_t* out = nullptr;
};

// Fills every byte of the output. Rows are shared among the row workers. fullWidth and fullHeight
// must be positive.
void BilinearScale(const BilinearRequest& request);

// For tests: true keeps to the portable loop, as on a processor without AVX2 (the bytes are the
// same); false goes back to the fastest loop the processor allows.
void SetBilinearPortableOnly(bool portable);

} // namespace imaging
