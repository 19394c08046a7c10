#include "imaging/BilinearScaler.h"

#include "imaging/RowWorkers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define IMAGING_BILINEAR_AVX2 1
#endif

namespace imaging {

namespace {

// Output pixels below which a band of rows is not worth handing to another thread (about half a
// millisecond of work): waking a thread and waiting for its last band costs tens of microseconds,
// far more on a busy machine, so a smaller call stays on the calling thread.
constexpr int32_t kPixelsPerBand = 262144;
// Outputs above this size are written with streaming stores.
constexpr uint64_t kStreamBytes = 8u << 20;
std::atomic<bool> gPortableOnly{false};
__extension__ typedef unsigned __int128 Wide128;

int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return a % b != 0 && a < 0 ? q - 1 : q;
}

// Where one axis samples: for each output position the source index and the weight of the next
// index as a numerator over denom (0: the index is taken alone).
struct Axis {
    std::vector<int32_t> index;
    std::vector<uint32_t> frac;
    uint64_t denom = 1;
    int32_t lowest = INT32_MAX, highest = INT32_MIN; // source indices read, neighbours included
};

// Position i samples first + (i + offset) × span / full. The last index of the span has no
// neighbour; a position outside the source is held at its edge and taken alone.
Axis sampleAxis(int32_t count, int64_t offset, int64_t first, int64_t span, int64_t full, int32_t limit) {
    Axis a;
    const int64_t g = std::gcd(span, full);
    a.denom = static_cast<uint64_t>(full / g);
    const int64_t last = first + span - 1;
    a.index.resize(static_cast<size_t>(count));
    a.frac.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t num = (i + offset) * span;
        const int64_t whole = floorDiv(num, full);
        int64_t idx = first + whole;
        uint64_t f = static_cast<uint64_t>(num - whole * full) / static_cast<uint64_t>(g);
        if (idx < 0 || idx >= limit) {
            idx = std::clamp<int64_t>(idx, 0, limit - 1);
            f = 0;
        }
        if (f != 0 && !(idx < last && idx + 1 < limit)) f = 0;
        a.index[static_cast<size_t>(i)] = static_cast<int32_t>(idx);
        a.frac[static_cast<size_t>(i)] = static_cast<uint32_t>(f);
        a.lowest = std::min(a.lowest, static_cast<int32_t>(idx));
        a.highest = std::max(a.highest, static_cast<int32_t>(idx + (f ? 1 : 0)));
    }
    return a;
}

// floor(n / d) = (n × m) >> s for every n from 0 to 255 × d: m = ceil(2^s / d) overshoots 2^s / d by
// e / d with e < d, and n × e < 2^s keeps the excess below one step. Found when d is small enough for
// m and n to fit 32 bits and their product 64. s is at least 32, so that the quotient of a product
// shifted right by s - 32 lies in its upper half.
bool divisionMagic(uint64_t d, uint32_t& m, int& s) {
    if (d < 2 || d > (uint64_t{1} << 23)) return false;
    const uint64_t nmax = 255 * d;
    s = std::max(32, static_cast<int>(std::bit_width(nmax * d))); // 2^s > nmax × d
    const uint64_t mm = ((uint64_t{1} << s) + d - 1) / d;
    if (mm >> 32) return false;
    const uint64_t e = mm * d - (uint64_t{1} << s);
    if (static_cast<Wide128>(e) * nmax >= static_cast<Wide128>(1) << s) return false;
    if (static_cast<Wide128>(nmax) * mm >> 64) return false;
    m = static_cast<uint32_t>(mm);
    return true;
}

struct Plan {
    const BilinearRequest& r;
    Axis cols, rows;
    uint64_t denom; // Dx × Dy
    bool vector = false;
    // Row weights small enough for 16-bit lanes: the vertical sums are made by multiply-add of
    // byte pairs.
    bool pairRows = false;
    uint32_t magic = 0;
    int shift = 0;
    // Each output column's weights four times over, (Dx - a) for all columns, then a for all: those
    // of two neighbouring columns are one load.
    std::vector<uint32_t> weights;
    std::vector<uint32_t> offsets; // a column's first word in the vertical sums
    // An output far larger than the caches is written past them: each line would otherwise be read
    // in before it is overwritten, and would push the source out.
    bool stream = false;
};

// Every sample on a source pixel: a copy.
void copyRow(uint8_t* d, const uint8_t* r0, const Axis& cols, int32_t W) {
    for (int32_t x = 0; x < W; ++x)
        std::memcpy(d + 4 * x, r0 + static_cast<size_t>(cols.index[static_cast<size_t>(x)]) * 4, 4);
}

// The portable loop: each byte floor(N / (Dx × Dy)) with N in integers wide enough for any size.
template <class Wide>
void exactRow(uint8_t* d, const uint8_t* r0, const uint8_t* r1, uint64_t wy0, uint64_t wy1, const Axis& cols,
              int32_t W, uint64_t denom) {
    const uint64_t dx = cols.denom;
    for (int32_t x = 0; x < W; ++x) {
        const size_t at = static_cast<size_t>(cols.index[static_cast<size_t>(x)]) * 4;
        const uint8_t* p = r0 + at;
        const uint8_t* q = r1 + at;
        const uint64_t a = cols.frac[static_cast<size_t>(x)];
        for (int k = 0; k < 4; ++k) {
            Wide n = static_cast<Wide>(dx - a) * (wy0 * p[k] + wy1 * q[k]);
            if (a) n += static_cast<Wide>(a) * (wy0 * p[4 + k] + wy1 * q[4 + k]);
            d[4 * x + k] = static_cast<uint8_t>(n / denom);
        }
    }
}

#ifdef IMAGING_BILINEAR_AVX2
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// Two pixels' bytes as eight 32-bit words.
__attribute__((target("avx2"))) inline __m256i two(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The magic division's multiplier and its two shifts, in every lane.
struct Divisor {
    __m256i m, even, odd;
};

// Eight 32-bit sums divided by the plan's denominator: the magic product in 64-bit lanes, even and
// odd lanes apart; an odd lane's product shifted by s - 32 holds its quotient in the upper half,
// where the blend takes it.
__attribute__((target("avx2"))) inline __m256i divideEight(__m256i n, const Divisor& d) {
    const __m256i even = _mm256_srlv_epi64(_mm256_mul_epu32(n, d.m), d.even);
    const __m256i odd = _mm256_srlv_epi64(_mm256_mul_epu32(_mm256_shuffle_epi32(n, 0xF5), d.m), d.odd);
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// Output pixels x (low half) and x + 1 (high half) from the vertical sums: the left neighbours of
// both columns in one register and the right ones in another, each half loaded where it lies, times
// their weights and added.
__attribute__((target("avx2"))) inline __m256i twoPixels(const uint32_t* V, const uint32_t* at,
                                                         const uint32_t* left, const uint32_t* right,
                                                         int32_t x, const Divisor& d) {
    const uint32_t* v0 = V + at[x];
    const uint32_t* v1 = V + at[x + 1];
    const __m256i l =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(v1), reinterpret_cast<const __m128i*>(v0));
    const __m256i r = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(v1 + 4),
                                          reinterpret_cast<const __m128i*>(v0 + 4));
    return divideEight(
        _mm256_add_epi32(
            _mm256_mullo_epi32(l, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + 4 * x))),
            _mm256_mullo_epi32(r, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + 4 * x)))),
        d);
}

// One output row, vertical pass first: V = (Dy - c) × lower + c × upper for the source columns
// read, in 32-bit words (4 a pixel, one zero pixel after them), then each output pixel
// (Dx - a) × V[i] + a × V[i + 1], divided. Two pixels a step, eight a store.
__attribute__((target("avx2"))) void vectorRow(uint8_t* d, const uint8_t* r0, const uint8_t* r1, uint32_t wy0,
                                               uint32_t wy1, const Plan& plan, uint32_t* V, bool stream) {
    const Axis& cols = plan.cols;
    const int32_t c0 = cols.lowest, n = cols.highest - cols.lowest + 1;
    const uint8_t* s0 = r0 + static_cast<size_t>(c0) * 4;
    const uint8_t* s1 = r1 + static_cast<size_t>(c0) * 4;
    const __m256i w0 = _mm256_set1_epi32(static_cast<int>(wy0)),
                  w1 = _mm256_set1_epi32(static_cast<int>(wy1));
    int32_t c = 0;
    if (plan.pairRows) {
        // The two rows' bytes side by side in 16-bit lanes, each pair times (wy0, wy1) and added.
        const __m256i w = _mm256_set1_epi32(static_cast<int>(wy0 | wy1 << 16));
        for (; c + 4 <= n; c += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 4 * c));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 4 * c));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(V + 4 * c),
                                _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(a, b)), w));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(V + 4 * c + 8),
                                _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpackhi_epi8(a, b)), w));
        }
    } else if (wy1 == 0) {
        for (; c + 2 <= n; c += 2)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(V + 4 * c),
                                _mm256_mullo_epi32(two(s0 + 4 * c), w0));
    } else {
        for (; c + 2 <= n; c += 2)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(V + 4 * c),
                                _mm256_add_epi32(_mm256_mullo_epi32(two(s0 + 4 * c), w0),
                                                 _mm256_mullo_epi32(two(s1 + 4 * c), w1)));
    }
    for (; c < n; ++c)
        for (int k = 0; k < 4; ++k)
            V[4 * c + k] = wy0 * s0[4 * c + k] + wy1 * s1[4 * c + k];

    const int32_t W = plan.r.outWidth;
    const uint32_t* at = plan.offsets.data();
    const uint32_t* left = plan.weights.data();
    const uint32_t* right = left + static_cast<size_t>(W) * 4;
    auto one = [&](int32_t x) {
        const uint32_t* v = V + at[x];
        const uint64_t wa = left[4 * x], wb = right[4 * x];
        for (int k = 0; k < 4; ++k)
            d[4 * x + k] = static_cast<uint8_t>((wa * v[k] + wb * v[4 + k]) / plan.denom);
    };
    const Divisor divisor{_mm256_set1_epi32(static_cast<int>(plan.magic)), _mm256_set1_epi64x(plan.shift),
                          _mm256_set1_epi64x(plan.shift - 32)};
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t x = 0;
    // Streaming stores need 32-byte alignment: the first pixels up to it go one by one.
    if (stream)
        for (; x < W && (reinterpret_cast<uintptr_t>(d + 4 * x) & 31) != 0; ++x)
            one(x);
    for (; x + 8 <= W; x += 8) {
        const __m256i q0 = twoPixels(V, at, left, right, x, divisor),
                      q1 = twoPixels(V, at, left, right, x + 2, divisor),
                      q2 = twoPixels(V, at, left, right, x + 4, divisor),
                      q3 = twoPixels(V, at, left, right, x + 6, divisor);
        // Lanes hold pixels 0 and 1, 2 and 3, ...: the packs leave 0, 2, 4, 6 in the low half.
        const __m256i bytes = _mm256_permutevar8x32_epi32(
            _mm256_packus_epi16(_mm256_packus_epi32(q0, q1), _mm256_packus_epi32(q2, q3)), order);
        if (stream)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(d + 4 * x), bytes);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), bytes);
    }
    for (; x < W; ++x)
        one(x);
}
#endif

void scaleRows(const Plan& plan, int32_t y0, int32_t y1) {
    const BilinearRequest& r = plan.r;
    const size_t stride = static_cast<size_t>(r.width) * 4;
    const uint64_t dy = plan.rows.denom;
    std::vector<uint32_t> V;
#ifdef IMAGING_BILINEAR_AVX2
    if (plan.vector) V.assign(static_cast<size_t>(plan.cols.highest - plan.cols.lowest + 2) * 4, 0);
#endif
    for (int32_t y = y0; y < y1; ++y) {
        const uint32_t cy = plan.rows.frac[static_cast<size_t>(y)];
        const uint8_t* r0 = r.bits + static_cast<size_t>(plan.rows.index[static_cast<size_t>(y)]) * stride;
        const uint8_t* r1 = cy ? r0 + stride : r0;
        uint8_t* d = r.out + static_cast<size_t>(y) * r.outWidth * 4;
        if (plan.denom == 1) {
            copyRow(d, r0, plan.cols, r.outWidth);
            continue;
        }
#ifdef IMAGING_BILINEAR_AVX2
        if (plan.vector) {
            vectorRow(d, r0, r1, static_cast<uint32_t>(dy - cy), cy, plan, V.data(), plan.stream);
            continue;
        }
#endif
        // 255 × Dx × Dy fits 64 bits for any output smaller than 2^28 on a side.
        if (plan.denom < (uint64_t{1} << 56))
            exactRow<uint64_t>(d, r0, r1, dy - cy, cy, plan.cols, r.outWidth, plan.denom);
        else
            exactRow<Wide128>(d, r0, r1, dy - cy, cy, plan.cols, r.outWidth, plan.denom);
    }
#ifdef IMAGING_BILINEAR_AVX2
    if (plan.stream) _mm_sfence(); // the streamed lines are out before the band is reported done
#endif
}

} // namespace

void SetBilinearPortableOnly(bool portable) {
    gPortableOnly.store(portable, std::memory_order_relaxed);
}

void BilinearScale(const BilinearRequest& r) {
    if (r.outWidth < 1 || r.outHeight < 1 || r.width < 1 || r.height < 1) return;
    Plan plan{r, sampleAxis(r.outWidth, r.ox, r.srcX, r.srcWidth, r.fullWidth, r.width),
              sampleAxis(r.outHeight, r.oy, r.bottom, r.srcHeight, r.fullHeight, r.height), 0};
    plan.denom = plan.cols.denom * plan.rows.denom;
#ifdef IMAGING_BILINEAR_AVX2
    plan.vector = kHaveAvx2 && !gPortableOnly.load(std::memory_order_relaxed) &&
                  divisionMagic(plan.denom, plan.magic, plan.shift);
    if (plan.vector) {
        plan.pairRows = plan.rows.denom <= 32767;
        const size_t w = static_cast<size_t>(r.outWidth);
        plan.weights.resize(w * 8);
        for (size_t x = 0; x < w; ++x) {
            const uint32_t a = plan.cols.frac[x];
            std::fill_n(plan.weights.begin() + 4 * x, 4, static_cast<uint32_t>(plan.cols.denom - a));
            std::fill_n(plan.weights.begin() + 4 * (w + x), 4, a);
        }
        plan.offsets.resize(static_cast<size_t>(r.outWidth));
        for (int32_t x = 0; x < r.outWidth; ++x)
            plan.offsets[static_cast<size_t>(x)] =
                static_cast<uint32_t>(plan.cols.index[static_cast<size_t>(x)] - plan.cols.lowest) * 4;
        plan.stream =
            static_cast<uint64_t>(r.outWidth) * static_cast<uint64_t>(r.outHeight) * 4 > kStreamBytes &&
            reinterpret_cast<uintptr_t>(r.out) % 4 == 0;
    }
#endif
    ForEachRowBand(r.outHeight, std::max<int32_t>(1, kPixelsPerBand / r.outWidth),
                   [&plan](int32_t y0, int32_t y1) { scaleRows(plan, y0, y1); });
}

} // namespace imaging
