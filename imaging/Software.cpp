#include "imaging/Software.h"

#include "imaging/BilinearScaler.h"
#include "imaging/DeviceContext.h"
#include "imaging/Parsers.h"
#include "imaging/RowWorkers.h"
#include "imaging/cImage32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace imaging {

namespace {
// Pixels blended below which a band of rows is not worth handing to another thread (about half a
// millisecond of work): waking a thread and waiting for its last band costs tens of microseconds,
// far more on a busy machine, so a picture of a few megapixels or less is blended by the caller.
constexpr int32_t kBlendPixelsPerBand = 2 << 20;

struct Source {
    const uint8_t* bits;
    int32_t width, height;
    const uint8_t* px(int32_t x, int32_t row) const {
        return bits + (static_cast<size_t>(row) * width + x) * 4;
    }
};
// d = d × (255 − a) ÷ 255 + s for all four bytes of every pixel, a the source alpha; a result above
// 255 (a source off the premultiplied rule) keeps the old byte. Exact division: for t ≤ 65025,
// t ÷ 255 = (t + 1 + (t >> 8)) >> 8 = (t × 0x8081) >> 23.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Eight pixels a step where the processor has AVX2 (checked once at run time). The product
// d × (255 − a) is divided in 16-bit lanes, the even and the odd bytes apart, and added to the source
// in bytes. A source on the premultiplied rule (no colour byte above its alpha) cannot carry a sum
// past 255 and leaves a byte under alpha 0 as it was, so only pixels off the rule take the checks for
// both. blendEight gives the sums, and in above how far each byte passes its pixel's alpha (0 where
// it does not): one saturating subtraction.
__attribute__((target("avx2"))) inline __m256i blendEight(__m256i sv, __m256i dv, __m256i& above) {
    // Each pixel's alpha in all four of its bytes.
    const __m256i a =
        _mm256_shuffle_epi8(sv, _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3,
                                                 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15));
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i k = _mm256_andnot_si256(a, low); // 255 − a in every 16-bit lane
    const __m256i divisor = _mm256_set1_epi16(static_cast<short>(0x8081));
    // t ÷ 255 = (t × 0x8081) >> 23 for t ≤ 65025: the high half of the product, shifted by 7.
    const __m256i even =
        _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_and_si256(dv, low), k), divisor), 7);
    const __m256i odd = _mm256_andnot_si256(
        low,
        _mm256_slli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), k), divisor), 1));
    above = _mm256_subs_epu8(sv, a);
    return _mm256_add_epi8(_mm256_or_si256(even, odd), sv);
}

// Off the premultiplied rule: a sum that passed 255 wrapped below its source byte and keeps the old
// byte, and pixels of alpha 0 are left alone whatever their colour bytes hold.
__attribute__((target("avx2"))) inline __m256i offRule(__m256i sv, __m256i dv, __m256i sum) {
    const __m256i fits = _mm256_cmpeq_epi8(_mm256_max_epu8(sum, sv), sum);
    const __m256i clear = _mm256_cmpeq_epi32(
        _mm256_and_si256(sv, _mm256_set1_epi32(static_cast<int>(0xFF000000u))), _mm256_setzero_si256());
    return _mm256_blendv_epi8(dv, sum, _mm256_andnot_si256(clear, fits));
}

__attribute__((target("avx2"))) size_t blendRowOverAvx2(uint8_t* d, const uint8_t* s, size_t n) {
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    auto at = [](const uint8_t* p) { return reinterpret_cast<const __m256i*>(p); };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint8_t* d0 = d + 4 * i;
        uint8_t* d1 = d0 + 32;
        const __m256i s0 = _mm256_loadu_si256(at(s + 4 * i)), s1 = _mm256_loadu_si256(at(s + 4 * i + 32));
        // Pictures are mostly runs of opaque and of clear pixels: sixteen of either are copied or
        // left alone, which is what the formula gives them, after one test.
        if (_mm256_testc_si256(_mm256_and_si256(s0, s1), alphas)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0), s0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1), s1);
            continue;
        }
        if (_mm256_testz_si256(_mm256_or_si256(s0, s1), alphas)) continue;
        const __m256i e0 = _mm256_loadu_si256(at(d0)), e1 = _mm256_loadu_si256(at(d1));
        __m256i above0, above1;
        __m256i sum0 = blendEight(s0, e0, above0), sum1 = blendEight(s1, e1, above1);
        const __m256i above = _mm256_or_si256(above0, above1);
        if (!_mm256_testz_si256(above, above)) {
            sum0 = offRule(s0, e0, sum0);
            sum1 = offRule(s1, e1, sum1);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d0), sum0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d1), sum1);
    }
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(at(s + 4 * i)), dv = _mm256_loadu_si256(at(d + 4 * i));
        __m256i above;
        __m256i sum = blendEight(sv, dv, above);
        if (!_mm256_testz_si256(above, above)) sum = offRule(sv, dv, sum);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), sum);
    }
    return i;
}
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

void blendRowOver(uint8_t* d, const uint8_t* s, size_t n) {
    size_t i = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (kHaveAvx2) i = blendRowOverAvx2(d, s, n);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), c255 = _mm_set1_epi16(255);
    const __m128i c255x32 = _mm_set1_epi32(255);
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        const __m128i k32 = _mm_sub_epi32(c255x32, _mm_srli_epi32(sv, 24));
        const __m128i k16 = _mm_or_si128(k32, _mm_slli_epi32(k32, 16));
        const __m128i kl = _mm_unpacklo_epi32(k16, k16), kh = _mm_unpackhi_epi32(k16, k16);
        auto half = [&](__m128i dd, __m128i ss, __m128i kk) {
            const __m128i t = _mm_mullo_epi16(dd, kk);
            const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8);
            const __m128i v = _mm_add_epi16(q, ss);
            const __m128i over = _mm_cmpgt_epi16(v, c255);
            return _mm_or_si128(_mm_andnot_si128(over, v), _mm_and_si128(over, dd));
        };
        const __m128i lo = half(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero), kl);
        const __m128i hi = half(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero), kh);
        const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(sv, 24), zero);
        const __m128i blended = _mm_packus_epi16(lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i),
                         _mm_or_si128(_mm_andnot_si128(clear, blended), _mm_and_si128(clear, dv)));
    }
#endif
    for (; i < n; ++i) {
        const uint8_t* p = s + 4 * i;
        uint8_t* q = d + 4 * i;
        if (p[3] == 0) continue;
        const uint32_t k = 255u - p[3];
        for (int c = 0; c < 4; ++c) {
            const uint32_t t = q[c] * k;
            const uint32_t v = ((t + 1 + (t >> 8)) >> 8) + p[c];
            if (v <= 255) q[c] = static_cast<uint8_t>(v);
        }
    }
}

} // namespace

bool MirrorPixels(const cImage32& image, int32_t& srcX, int32_t& srcY, int32_t srcWidth, int32_t srcHeight,
                  int32_t& destWidth, int32_t& destHeight, PixelBlock* out, cImage32* target, float& light) {
    if (destWidth > 0 && destHeight > 0) return false;
    const int32_t iw = image.Width(), ih = image.Height();
    uint8_t* dst = nullptr;
    PixelBlock local;
    if (target) {
        if (srcWidth <= 0 || srcHeight <= 0 || target->Width() != srcWidth || target->Height() != srcHeight) {
            srcX = srcY = 0;
            destWidth = std::abs(destWidth), destHeight = std::abs(destHeight);
            return true; // nothing to copy
        }
        dst = target->BitsPointer();
    } else {
        if (srcWidth < 1 || srcHeight < 1 || !out) return false;
        out->reset(srcWidth, srcHeight);
        dst = out->bytes.data();
    }
    const Source s{image.BitsPointer(), iw, ih};
    for (int32_t j = 0; j < srcHeight; ++j) { // output row j from the top
        uint8_t* row = dst + static_cast<size_t>(srcHeight - 1 - j) * srcWidth * 4;
        int32_t srcRowTop;
        if (destHeight >= 0)
            srcRowTop = srcY + j;
        else
            srcRowTop = ih - 1 - srcY - j;
        const int32_t memRow = ih - 1 - srcRowTop;
        if (memRow < 0 || memRow >= ih) continue;
        if (destHeight < 0 && destWidth > 0) {
            if (srcX >= 0 && srcX + srcWidth <= iw)
                std::memcpy(row, s.px(srcX, memRow), static_cast<size_t>(srcWidth) * 4);
            continue;
        }
        for (int32_t i = 0; i < srcWidth; ++i) {
            const int32_t col = iw - 1 - srcX - i;
            if (col >= 0 && col < iw) std::memcpy(row + i * 4, s.px(col, memRow), 4);
        }
    }
    srcX = srcY = 0;
    destWidth = std::abs(destWidth);
    destHeight = std::abs(destHeight);
    if (light != 0 && out && !target) {
        ApplyLightAdjustment(nullptr, light, *out);
        light = 0;
    }
    return true;
}

bool ResamplePixels(const cImage32& image, bool bilinear, PixelBlock& out, PixelBlock& in, cImage32* target,
                    int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, int32_t destX,
                    int32_t destY, int32_t& destWidth, int32_t& destHeight, float& light) {
    if (srcWidth == 0) srcWidth = image.Width();
    if (srcHeight == 0) srcHeight = image.Height();
    int32_t W, H, ox = 0, oy = 0;
    int64_t fullW, fullH; // the unclipped output size the ratios come from
    double rx, ry;
    if (!target) {
        W = std::abs(destWidth);
        H = std::abs(destHeight);
        if (W < 1 || H < 1) return false;
        fullW = W;
        fullH = H;
        rx = static_cast<double>(srcWidth) / W;
        ry = static_cast<double>(srcHeight) / H;
        if (destX < 0) W += destX, ox = -destX;
        if (destY < 0) H += destY;
    } else {
        W = target->Width();
        H = target->Height();
        if (W < 1 || H < 1) return false;
        fullW = W;
        fullH = H;
        rx = static_cast<double>(srcWidth) / W;
        ry = static_cast<double>(srcHeight) / H;
        ox = destX;
        oy = destY;
    }
    if (W < 1 || H < 1) return false;
    if (!target && static_cast<int64_t>(W) * H > kMaxImagePixels) return false;
    const Source src = in.empty() ? Source{image.BitsPointer(), image.Width(), image.Height()}
                                  : Source{in.bytes.data(), in.width, in.height};
    if (!src.bits) return false;
    PixelBlock result;
    uint8_t* dst;
    if (target) {
        dst = target->BitsPointer();
    } else {
        result.reset(W, H);
        dst = result.bytes.data();
    }
    const int32_t b = src.height - srcHeight - srcY; // lowest row of the rectangle, bottom-up
    auto clampCol = [&](int64_t c) { return static_cast<int32_t>(std::clamp<int64_t>(c, 0, src.width - 1)); };
    auto clampRow = [&](int64_t r) {
        return static_cast<int32_t>(std::clamp<int64_t>(r, 0, src.height - 1));
    };
    if (!bilinear) {
        std::vector<int32_t> cols(static_cast<size_t>(W));
        for (int32_t x = 0; x < W; ++x)
            cols[x] = clampCol(static_cast<int64_t>(std::floor((x + ox) * rx + srcX)));
        for (int32_t y = H - 1; y >= 0; --y) {
            const int32_t row = clampRow(static_cast<int64_t>(std::floor((y + oy) * ry)) + b);
            const uint8_t* s = src.bits + static_cast<size_t>(row) * src.width * 4;
            uint32_t* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * W * 4);
            for (int32_t x = 0; x < W; ++x)
                std::memcpy(d + x, s + static_cast<size_t>(cols[x]) * 4, 4);
        }
    } else {
        // Bilinear, anchored at the rectangle's left column and lowest row like the nearest
        // sampler: a sample between rows r and r + 1 (counted upward) weighs both; the top row and
        // the right column, having no neighbour inside the rectangle, are taken alone.
        BilinearScale({.bits = src.bits,
                       .width = src.width,
                       .height = src.height,
                       .srcX = srcX,
                       .srcWidth = srcWidth,
                       .bottom = int64_t{src.height} - srcHeight - srcY,
                       .srcHeight = srcHeight,
                       .fullWidth = fullW,
                       .fullHeight = fullH,
                       .ox = ox,
                       .oy = oy,
                       .outWidth = W,
                       .outHeight = H,
                       .out = dst});
    }
    destWidth = W;
    destHeight = H;
    in.release();
    if (!target) {
        out = std::move(result);
        if (light != 0) {
            ApplyLightAdjustment(nullptr, light, out);
            light = 0;
        }
    }
    return true;
}

void ApplyLightAdjustment(const cImage32* target, float percent, PixelBlock& block) {
    const uint8_t* src;
    uint8_t* dst;
    size_t count;
    if (target) {
        if (!target->Handle()) return;
        block.reset(target->Width(), target->Height());
        src = target->BitsPointer();
        dst = block.bytes.data();
        count = static_cast<size_t>(target->Width()) * target->Height();
    } else {
        src = dst = block.bytes.data();
        count = block.bytes.size() / 4;
    }
    const float s = percent / 100.0f * 255.0f;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = src + 4 * i;
        uint8_t* q = dst + 4 * i;
        const int a = p[3];
        if (a == 0) continue;
        const int d = static_cast<int>(std::nearbyint(static_cast<double>(s) * a)) / 255;
        for (int c = 0; c < 3; ++c) {
            const int v = p[c] + d;
            q[c] = static_cast<uint8_t>(s > 0 ? (v > a ? a : v) : (v < 0 ? 0 : v));
        }
        q[3] = p[3];
    }
}

bool BlendToDestination(const cImage32& image, DeviceContext* dc, PixelBlock& block, int32_t srcX,
                        int32_t srcY, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                        int32_t o, cImage32* host, int32_t grayScale, float light) {
    Source src{};
    int32_t sx = 0, syTop = 0; // top-left of the drawn area within the source, rows from the top
    PixelBlock adjusted;
    if (!block.empty()) {
        src = {block.bytes.data(), block.width, block.height};
        destX = std::max(destX, 0);
        destY = std::max(destY, 0);
    } else {
        if (light != 0) {
            ApplyLightAdjustment(&image, light, adjusted);
            src = {adjusted.bytes.data(), adjusted.width, adjusted.height};
        } else {
            src = {image.BitsPointer(), image.Width(), image.Height()};
        }
        if (destX < 0) srcX -= destX, destWidth += destX, destX = 0;
        if (destY < 0) srcY -= destY, destHeight += destY, destY = 0;
        sx = srcX;
        syTop = srcY;
    }
    if (!src.bits) return false;
    // Never read outside the source.
    destWidth = std::min(destWidth, src.width - sx);
    destHeight = std::min(destHeight, src.height - syTop);
    if (host) {
        destWidth = std::min(destWidth, host->Width());
        destHeight = std::min(destHeight, host->Height());
    }
    if (destWidth < 1 || destHeight < 1) return false;
    std::vector<uint8_t> area;
    if (!host) {
        if (!dc) return false;
        area.resize(static_cast<size_t>(destWidth) * destHeight * 3);
        if (!dc->readArea(destX, destY, destWidth, destHeight, area.data())) return false;
    }
    o = std::clamp(o, 0, 255);
    if (host && o == 255 && grayScale == -1) {
        // The common case, source over at full opacity into an image: one pass per row, bands of
        // rows on the worker threads.
        const int32_t i0 = std::max(0, -destX), i1 = std::min(destWidth, host->Width() - destX);
        if (i1 > i0)
            ForEachRowBand(destHeight, std::max<int32_t>(1, kBlendPixelsPerBand / (i1 - i0)),
                           [&](int32_t j0, int32_t j1) {
                               // Rows as wide as both images lie end to end in memory (bottom-up in
                               // both): the band is one run.
                               j0 = std::max(j0, -destY);
                               j1 = std::min(j1, host->Height() - destY);
                               const int32_t w = i1 - i0;
                               if (j1 > j0 && w == host->Width() && w == src.width && destX + i0 == 0 &&
                                   sx + i0 == 0) {
                                   blendRowOver(host->pixelAt(0, destY + j1 - 1),
                                                src.px(0, src.height - 1 - (syTop + j1 - 1)),
                                                static_cast<size_t>(j1 - j0) * static_cast<size_t>(w));
                                   return;
                               }
                               // Lowest row first: rows are stored bottom-up, so memory is read
                               // and written upward, the way the processor fetches ahead.
                               for (int32_t j = j1 - 1; j >= j0; --j) {
                                   const int32_t hostRow = destY + j;
                                   if (hostRow < 0 || hostRow >= host->Height()) continue;
                                   blendRowOver(host->pixelAt(destX + i0, hostRow),
                                                src.px(sx + i0, src.height - 1 - (syTop + j)),
                                                static_cast<size_t>(i1 - i0));
                               }
                           });
        block.release();
        return true;
    }
    const int channels = host ? 4 : 3;
    for (int32_t j = 0; j < destHeight; ++j) {
        float wr = 0, wg = 0, wb = 0;
        if (grayScale != -1) GrayScaleWeights(grayScale, wr, wg, wb);
        const int32_t srcRow = src.height - 1 - (syTop + j);
        uint8_t* drow = nullptr;
        int32_t hostRow = 0;
        if (host) {
            hostRow = destY + j;
            if (hostRow < 0 || hostRow >= host->Height()) continue;
            drow = host->pixelAt(0, hostRow);
        } else {
            drow = area.data() + static_cast<size_t>(j) * destWidth * 3;
        }
        for (int32_t i = 0; i < destWidth; ++i) {
            const uint8_t* s = src.px(sx + i, srcRow);
            const int a = s[3];
            if (a == 0) continue;
            uint8_t* d;
            if (host) {
                const int32_t hx = destX + i;
                if (hx < 0 || hx >= host->Width()) continue;
                d = drow + static_cast<size_t>(hx) * 4;
            } else {
                d = drow + static_cast<size_t>(i) * 3;
            }
            int sc[4] = {s[0], s[1], s[2], s[3]};
            if (grayScale != -1) {
                const double g = static_cast<double>(static_cast<float>(s[0])) * wb +
                                 static_cast<double>(static_cast<float>(s[1])) * wg +
                                 static_cast<double>(static_cast<float>(s[2])) * wr;
                const int gi = static_cast<int>(std::nearbyint(g));
                sc[0] = sc[1] = sc[2] = gi;
            }
            if (o == 255 && a == 255) {
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>(std::min(sc[c], 255));
                if (host) d[3] = 255;
                continue;
            }
            auto put = [&](int c, int v) {
                if (v <= 255)
                    d[c] = static_cast<uint8_t>(v); // a source off the premultiplied rule keeps the byte
            };
            if (o == 255) {
                const int k = 255 - a;
                for (int c = 0; c < channels; ++c)
                    put(c, d[c] * k / 255 + sc[c]);
            } else {
                const int k = 255 - a * o / 255;
                for (int c = 0; c < channels; ++c)
                    put(c, (d[c] * k + sc[c] * o) / 255);
            }
        }
    }
    if (!host) dc->writeArea(destX, destY, destWidth, destHeight, area.data());
    block.release();
    return true;
}

} // namespace imaging
