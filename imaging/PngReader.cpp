#include "imaging/PngReader.h"

#include "imaging/Crc32.h"
#include "imaging/Inflate.h"
#include "imaging/cImage32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <unistd.h>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define IMAGING_PNG_SSSE3 1
#endif

namespace imaging {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

struct Pass {
    int32_t row, col, rowStep, colStep;
};
constexpr Pass kPasses[8] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                             {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}, {0, 0, 1, 1}};

int32_t passExtent(int32_t size, int32_t start, int32_t step) {
    return size / step + ((size % step) > start ? 1 : 0);
}

int channelsOf(uint8_t colourType) {
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

inline uint8_t paeth(int a, int b, int c) {
    // p - a = b - c, p - b = a - c, p - c = a + b - 2c: no branch on the data but the final pick.
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int ab = pb < pa ? b : a;
    return static_cast<uint8_t>((pc < pa && pc < pb) ? c : ab);
}

#if defined(__SSE2__)
// Sub, Average and Paeth of whole pixels of 3 to 8 bytes, each byte in a 16-bit lane: one pixel at
// a time instead of one byte, as each pixel depends on the one before it, with the pixel to the
// left kept in a register.
// A pixel of Bpp bytes, read exactly, or (Wide) as the 4 or 8 bytes that hold it, which is one
// load but reads past the pixel: the loops below read wide while a whole word is left in the row.
template <size_t Bpp, bool Wide = false> inline __m128i loadPixel(const uint8_t* p) {
    if constexpr (Wide && Bpp <= 4) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
    } else {
        int64_t v = 0;
        std::memcpy(&v, p, Wide ? 8 : Bpp);
        return _mm_unpacklo_epi8(_mm_cvtsi64_si128(v), _mm_setzero_si128());
    }
}
template <size_t Bpp> constexpr size_t kWide = Bpp <= 4 ? 4 : 8;
template <size_t Bpp> inline void storePixelBytes(uint8_t* p, __m128i lanes) {
    if constexpr (Bpp == 3) { // from a register, not through memory
        const auto v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
        const auto low = static_cast<uint16_t>(v);
        std::memcpy(p, &low, 2);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else if constexpr (Bpp == 4) {
        const int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes));
        std::memcpy(p, &v, 4);
    } else {
        const int64_t v = _mm_cvtsi128_si64(_mm_packus_epi16(lanes, lanes));
        std::memcpy(p, &v, Bpp);
    }
}
inline __m128i select16(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

struct PaethStep {
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    inline __m128i operator()(__m128i b, __m128i x) {
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        const __m128i nearest =
            select16(_mm_cmpeq_epi16(least, pa), a, select16(_mm_cmpeq_epi16(least, pb), b, c));
        a = _mm_and_si128(_mm_add_epi16(x, nearest), _mm_set1_epi16(0xFF));
        c = b;
        return a;
    }
};

struct AverageStep {
    __m128i a = _mm_setzero_si128();
    inline __m128i operator()(__m128i b, __m128i x) {
        a = _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), _mm_set1_epi16(0xFF));
        return a;
    }
};

template <size_t Bpp, class Step> void unfilterAbovePixels(uint8_t* row, const uint8_t* prev, size_t n) {
    Step step;
    size_t i = 0;
    for (; i + kWide<Bpp> <= n; i += Bpp)
        storePixelBytes<Bpp>(row + i, step(loadPixel<Bpp, true>(prev + i), loadPixel<Bpp, true>(row + i)));
    for (; i + Bpp <= n; i += Bpp)
        storePixelBytes<Bpp>(row + i, step(loadPixel<Bpp>(prev + i), loadPixel<Bpp>(row + i)));
}
template <size_t Bpp> void unfilterPaethPixels(uint8_t* row, const uint8_t* prev, size_t n) {
    unfilterAbovePixels<Bpp, PaethStep>(row, prev, n);
}
template <size_t Bpp> void unfilterAveragePixels(uint8_t* row, const uint8_t* prev, size_t n) {
    unfilterAbovePixels<Bpp, AverageStep>(row, prev, n);
}

template <size_t Bpp> void unfilterSubPixels(uint8_t* row, size_t n) {
    // Bytes wrap by themselves here: no need to widen them.
    uint64_t a = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += Bpp) {
        uint64_t v;
        std::memcpy(&v, row + i, 8);
        a = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_add_epi8(
            _mm_cvtsi64_si128(static_cast<int64_t>(a)), _mm_cvtsi64_si128(static_cast<int64_t>(v)))));
        std::memcpy(row + i, &a, Bpp);
    }
    for (; i + Bpp <= n; i += Bpp) {
        uint64_t v = 0;
        std::memcpy(&v, row + i, Bpp);
        a = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_add_epi8(
            _mm_cvtsi64_si128(static_cast<int64_t>(a)), _mm_cvtsi64_si128(static_cast<int64_t>(v)))));
        std::memcpy(row + i, &a, Bpp);
    }
}

// Consecutive Paeth rows restored together: row k runs one pixel behind row k - 1, so its pixel j
// needs only row k - 1's pixels j - 1 and j, made in the steps before, and the newest of them is
// still in a register. Each row alone is one long chain of dependent steps, a pixel at a time;
// G rows side by side keep G chains in flight at once.
template <size_t Bpp, int G> struct PaethRows {
    uint8_t* first; // the first row's pixels; row k at first + k × stride
    size_t stride;
    const uint8_t* above; // the row before the first
    size_t pixels, wideEnd;
};

// Row K's pixel j. Within a step the rows go last first: row K - 1's register still holds the pixel
// row K needs. Everything is inlined into one loop, so that the rows' registers stay registers
// across the stores into the rows.
template <int K, bool Wide, size_t Bpp, int G>
__attribute__((always_inline)) inline void paethAt(const PaethRows<Bpp, G>& g, PaethStep (&rows)[G],
                                                   size_t j) {
    uint8_t* p = g.first + static_cast<size_t>(K) * g.stride + j * Bpp;
    __m128i b;
    if constexpr (K == 0)
        b = loadPixel<Bpp, Wide>(g.above + j * Bpp);
    else
        b = rows[K - 1].a;
    storePixelBytes<Bpp>(p, rows[K](b, loadPixel<Bpp, Wide>(p)));
}

// Step t: row k at pixel t - k, every row inside its row and read wide.
template <size_t Bpp, int G, int... K>
__attribute__((always_inline)) inline void paethFullStep(const PaethRows<Bpp, G>& g, PaethStep (&rows)[G],
                                                         size_t t, std::integer_sequence<int, K...>) {
    (paethAt<G - 1 - K, true>(g, rows, t - (G - 1 - K)), ...);
}

// Step t near the start or the end: only the rows that have a pixel there.
template <int K, size_t Bpp, int G>
__attribute__((always_inline)) inline void paethSomeAt(const PaethRows<Bpp, G>& g, PaethStep (&rows)[G],
                                                       size_t t) {
    if (t < static_cast<size_t>(K) || t - K >= g.pixels) return;
    if (t - K < g.wideEnd)
        paethAt<K, true>(g, rows, t - K);
    else
        paethAt<K, false>(g, rows, t - K);
}
template <size_t Bpp, int G, int... K>
__attribute__((always_inline)) inline void paethSomeStep(const PaethRows<Bpp, G>& g, PaethStep (&rows)[G],
                                                         size_t t, std::integer_sequence<int, K...>) {
    (paethSomeAt<G - 1 - K>(g, rows, t), ...);
}

template <size_t Bpp, int G>
void unfilterPaethGroup(uint8_t* first, size_t stride, const uint8_t* above, size_t n) {
    // Pixels before wideEnd may be read as a whole word (the bytes past them are the next pixel's).
    const PaethRows<Bpp, G> g{first, stride, above, n / Bpp,
                              n >= kWide<Bpp> ? (n - kWide<Bpp>) / Bpp + 1 : 0};
    PaethStep rows[G];
    constexpr auto all = std::make_integer_sequence<int, G>{};
    size_t t = 0;
    for (; t + 1 < static_cast<size_t>(G); ++t)
        paethSomeStep(g, rows, t, all);
    for (; t < g.wideEnd; ++t)
        paethFullStep(g, rows, t, all);
    for (; t + 1 < g.pixels + G; ++t)
        paethSomeStep(g, rows, t, all);
}

template <size_t Bpp>
void unfilterPaethGroupOf(size_t rows, uint8_t* first, size_t stride, const uint8_t* above, size_t n) {
    if (rows == 2)
        unfilterPaethGroup<Bpp, 2>(first, stride, above, n);
    else if (rows == 3)
        unfilterPaethGroup<Bpp, 3>(first, stride, above, n);
    else
        unfilterPaethGroup<Bpp, 4>(first, stride, above, n);
}

// Restores up to four consecutive rows filtered by Paeth together, when their pixels are of 3 or 4
// bytes; returns how many it did (0 when it takes none: the caller goes row by row). first: the
// first row's filter byte; rows follow at stride, each with its filter byte.
size_t unfilterPaethRows(uint8_t* first, size_t stride, const uint8_t* above, size_t maxRows, size_t n,
                         size_t bpp) {
    if (!above || (bpp != 3 && bpp != 4) || n % bpp != 0) return 0;
    size_t g = 0;
    while (g < std::min<size_t>(maxRows, 4) && first[g * stride] == 4)
        ++g;
    if (g < 2) return 0;
    if (bpp == 3)
        unfilterPaethGroupOf<3>(g, first + 1, stride, above, n);
    else
        unfilterPaethGroupOf<4>(g, first + 1, stride, above, n);
    return g;
}

// Whole pixels of 3, 4, 6 or 8 bytes through the vector unit; false for other sizes.
bool unfilterPixels(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
    if (n % bpp != 0 || (type != 1 && !prev) || type < 1 || type > 4 || type == 2) return false;
    switch (bpp) {
    case 3:
        type == 1   ? unfilterSubPixels<3>(row, n)
        : type == 3 ? unfilterAveragePixels<3>(row, prev, n)
                    : unfilterPaethPixels<3>(row, prev, n);
        return true;
    case 4:
        type == 1   ? unfilterSubPixels<4>(row, n)
        : type == 3 ? unfilterAveragePixels<4>(row, prev, n)
                    : unfilterPaethPixels<4>(row, prev, n);
        return true;
    case 6:
        type == 1   ? unfilterSubPixels<6>(row, n)
        : type == 3 ? unfilterAveragePixels<6>(row, prev, n)
                    : unfilterPaethPixels<6>(row, prev, n);
        return true;
    case 8:
        type == 1   ? unfilterSubPixels<8>(row, n)
        : type == 3 ? unfilterAveragePixels<8>(row, prev, n)
                    : unfilterPaethPixels<8>(row, prev, n);
        return true;
    default:
        return false;
    }
}
#endif

// One-byte pixels: the byte to the left (and above-left) kept in a register, not read back from the
// row just written.
bool unfilterBytes(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n) {
    uint32_t a = 0;
    switch (type) {
    case 1:
        for (size_t i = 0; i < n; ++i)
            row[i] = static_cast<uint8_t>(a = (row[i] + a) & 0xFF);
        return true;
    case 3:
        if (!prev) return false;
        for (size_t i = 0; i < n; ++i)
            row[i] = static_cast<uint8_t>(a = (row[i] + ((a + prev[i]) >> 1)) & 0xFF);
        return true;
    case 4: {
        if (!prev) return false;
        uint32_t c = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t b = prev[i];
            row[i] = static_cast<uint8_t>(
                a = (row[i] + paeth(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c))) & 0xFF);
            c = b;
        }
        return true;
    }
    default:
        return false;
    }
}

// Reverses one row's filter in place. prev is the unfiltered row above, or nullptr for the first
// row of the image or pass. A row of an unknown filter type is left as stored, as if it had none:
// one reading of such rows for every reader of the program (whole, a row at a time, interlaced).
void unfilter(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
#if defined(__SSE2__)
    if (bpp >= 3 && unfilterPixels(type, row, prev, n, bpp)) return;
#endif
    if (bpp == 1 && unfilterBytes(type, row, prev, n)) return;
    switch (type) {
    case 0:
        return;
    case 1:
        for (size_t i = bpp; i < n; ++i)
            row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        return;
    case 2:
        if (prev) {
            size_t i = 0;
#if defined(__SSE2__)
            // The row above ends before this one starts, so sixteen bytes at a time are safe.
            for (; i + 16 <= n; i += 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
            }
#endif
            for (; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + prev[i]);
        }
        return;
    case 3:
        if (prev) {
            for (size_t i = 0; i < bpp && i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + (prev[i] >> 1));
            for (size_t i = bpp; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
        } else {
            for (size_t i = bpp; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + (row[i - bpp] >> 1));
        }
        return;
    case 4:
        if (prev) {
            for (size_t i = 0; i < bpp && i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + prev[i]);
            for (size_t i = bpp; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
        } else { // with no row above Paeth is Sub
            for (size_t i = bpp; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        }
        return;
    default:
        return;
    }
}

// Restores several rows at once where the vector unit can (consecutive Paeth rows); returns how
// many, 0 when the caller is to restore the row at first alone. first: the first row's filter byte.
size_t unfilterRows(uint8_t* first, size_t stride, const uint8_t* prev, size_t maxRows, size_t n,
                    size_t bpp) {
#if defined(__SSE2__)
    return unfilterPaethRows(first, stride, prev, maxRows, n, bpp);
#else
    (void)first, (void)stride, (void)prev, (void)maxRows, (void)n, (void)bpp;
    return 0;
#endif
}

// Premultiplied by the exact truncating division, which also leaves alpha 255 unchanged and makes
// alpha 0 all zero, so photos with varied alpha run without branches.
inline uint32_t premultiplied(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return mulDiv255(b, a) | (mulDiv255(g, a) << 8) | (mulDiv255(r, a) << 16) | (a << 24);
}

inline void storePixel(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

#ifdef IMAGING_PNG_SSSE3
// Rows of 8-bit samples into opaque or premultiplied BGRA with byte shuffles, where the processor
// has SSSE3 (checked once at run time). Each returns how many pixels it did; the caller finishes.
const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");

// RGB: four pixels a step (reading 16 bytes, so the last pixels are left to the caller).
__attribute__((target("ssse3"))) int32_t rgbRowToBgra(const uint8_t* s, uint8_t* d, int32_t count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t j = 0;
    for (; j + 6 <= count; j += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * j),
                         _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
    }
    return j;
}

// Grey: sixteen pixels a step.
__attribute__((target("ssse3"))) int32_t greyRowToBgra(const uint8_t* s, uint8_t* d, int32_t count) {
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i spread[4] = {_mm_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1),
                               _mm_setr_epi8(4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1),
                               _mm_setr_epi8(8, 8, 8, -1, 9, 9, 9, -1, 10, 10, 10, -1, 11, 11, 11, -1),
                               _mm_setr_epi8(12, 12, 12, -1, 13, 13, 13, -1, 14, 14, 14, -1, 15, 15, 15, -1)};
    int32_t j = 0;
    for (; j + 16 <= count; j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * j + 16 * k),
                             _mm_or_si128(_mm_shuffle_epi8(v, spread[k]), opaque));
    }
    return j;
}

// RGBA: four pixels a step, reordered and premultiplied in 16-bit lanes by the exact truncating
// division (t * 0x8081) >> 23, which for t up to 255 * 255 is t / 255; alpha is multiplied by 255,
// so it stays as it is, opaque pixels keep their colour and clear ones become zero, as the scalar
// conversion makes them.
__attribute__((target("ssse3"))) int32_t rgbaRowToBgra(const uint8_t* s, uint8_t* d, int32_t count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m128i alphaLo = _mm_setr_epi8(3, -1, 3, -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1);
    const __m128i alphaHi = _mm_setr_epi8(11, -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1);
    const __m128i keepAlpha = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
    const __m128i divisor = _mm_set1_epi16(static_cast<short>(0x8081));
    const __m128i zero = _mm_setzero_si128();
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * j));
        const __m128i bgra = _mm_shuffle_epi8(v, order);
        const __m128i mLo = _mm_or_si128(_mm_shuffle_epi8(v, alphaLo), keepAlpha);
        const __m128i mHi = _mm_or_si128(_mm_shuffle_epi8(v, alphaHi), keepAlpha);
        const __m128i lo =
            _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(bgra, zero), mLo), divisor), 7);
        const __m128i hi =
            _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(bgra, zero), mHi), divisor), 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * j), _mm_packus_epi16(lo, hi));
    }
    return j;
}
#endif

// The gathered and the decompressed data of the last decode, kept for the next one: fresh memory
// costs a page fault per page on first touch, which for a large picture costs more than the
// decoding itself. Buffers beyond the cap are released after use.
constexpr size_t kScratchCap = size_t{64} << 20;
struct Scratch {
    std::vector<uint8_t> compressed;
    std::vector<uint8_t> band;
    std::unique_ptr<uint8_t[]> out;
    size_t outSize = 0;
    uint8_t* output(size_t n) {
        if (n > outSize) {
            out.reset();
            out.reset(new uint8_t[n]);
            outSize = n;
        }
        return out.get();
    }
    void trim() {
        if (outSize > kScratchCap) out.reset(), outSize = 0;
        if (compressed.capacity() > kScratchCap) compressed = {};
        if (band.capacity() > kScratchCap) band = {};
    }
};
thread_local Scratch tScratch;

} // namespace

void unfilterPngRow(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
    unfilter(type, row, prev, n, bpp);
}

// Where the chunks are read from: a view of the caller's bytes, or the open file.
struct cPngReader::Source {
    ByteView view;
    int fd = -1;
    std::vector<uint8_t> buffer;
    // n bytes at pos, or nullptr when they are not there.
    const uint8_t* read(uint64_t pos, uint64_t n) {
        if (fd < 0)
            return inRange(view, static_cast<int64_t>(pos), static_cast<int64_t>(n)) ? view.data() + pos
                                                                                     : nullptr;
        if (n > buffer.size()) buffer.resize(n);
        uint64_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd, buffer.data() + done, n - done, static_cast<off_t>(pos + done));
            if (r <= 0) return nullptr;
            done += static_cast<uint64_t>(r);
        }
        return buffer.data();
    }
};

// The platform's reader is not offered the data first: here it is Qt's, which reads a screenshot
// two to three times slower than this decoder and premultiplies by rounding where this decoder
// truncates, so the same file would give other pixels with the bridge installed than without.
// What this decoder refuses still reaches the platform, as the loader's reader of last resort.
bool cPngReader::LoadStream(ByteView stream, cImage32& dib, int64_t streamOffset, int64_t streamLength,
                            uint32_t /*globalToken*/) {
    if (!inRange(stream, streamOffset, streamLength)) return false;
    Source src;
    src.view = stream.subspan(static_cast<size_t>(streamOffset), static_cast<size_t>(streamLength));
    if (src.view.size() < 8 || std::memcmp(src.view.data(), kSignature, 8) != 0) return false;
    try {
        decode(src, src.view.size(), dib);
    } catch (const std::bad_alloc&) {
        if (dib.Handle()) dib.DestroyDIB();
    }
    return true;
}

bool cPngReader::LoadFile(int fd, const std::string& /*fileName*/, cImage32& dib, uint32_t /*globalToken*/) {
    Source src;
    src.fd = fd;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 8) return false;
    const uint8_t* head = src.read(0, static_cast<uint64_t>(std::min<off_t>(size, 58)));
    if (!head || std::memcmp(head, kSignature, 8) != 0) return false;
    if (size > kMaxSourceBytes) return true;
    try {
        decode(src, static_cast<uint64_t>(size), dib);
    } catch (const std::bad_alloc&) {
        if (dib.Handle()) dib.DestroyDIB();
    }
    return true;
}

bool cPngReader::crcMatches(const uint8_t* typeAndData, uint32_t len, uint32_t stored) const {
    return Crc32(0, {typeAndData, static_cast<size_t>(len) + 4}) == stored;
}

bool cPngReader::decode(Source& src, uint64_t size, cImage32& dib) {
    transparencyKey_ = -1;
    compressed_.swap(tScratch.compressed);
    compressed_.assign(size / 2 + 1, 0);
    gathered_ = 0;
    crcOn_ = true;
    bool error = false;
    uint64_t p = 8;
    for (;;) {
        if (size < 12 || p > size - 12) {
            error = true;
            break;
        }
        const uint8_t* head = src.read(p, 8);
        if (!head) {
            error = true;
            break;
        }
        const uint32_t len = loadBe32(head);
        uint8_t type[4];
        std::memcpy(type, head + 4, 4);
        if (len >= 0x80000000u || len > size - 12 - p) {
            error = true;
            break;
        }
        const bool isIEND = std::memcmp(type, "IEND", 4) == 0;
        if (isIEND) break;
        if (len == 0) {
            p += 12;
            continue;
        }
        const bool isIHDR = std::memcmp(type, "IHDR", 4) == 0;
        const bool isPLTE = std::memcmp(type, "PLTE", 4) == 0;
        const bool isTRNS = std::memcmp(type, "tRNS", 4) == 0;
        const bool isIDAT = std::memcmp(type, "IDAT", 4) == 0;
        if (isIHDR || isPLTE || isTRNS || isIDAT) {
            const uint8_t* chunk = src.read(p + 4, uint64_t{len} + 8); // type, data and CRC
            if (!chunk) {
                error = true;
                break;
            }
            const uint8_t* data = chunk + 4;
            const uint32_t stored = crcOn_ ? loadBe32(data + len) : 0;
            if (isIHDR) {
                if (!readHeader(data, len, chunk, stored)) {
                    error = true;
                    break;
                }
            } else if (isPLTE) {
                if (!readPalette(data, len, chunk, stored)) {
                    error = true;
                    break;
                }
            } else if (isTRNS) {
                readTransparency(data, len, chunk, stored);
            } else {
                if (stored != 0 && crcOn_ && !crcMatches(chunk, len, stored)) {
                    error = true;
                    break;
                }
                if (gathered_ + len > compressed_.size())
                    compressed_.resize(gathered_ + len + size / 4 + 1, 0);
                std::memcpy(compressed_.data() + gathered_, data, len);
                gathered_ += len;
            }
        }
        p += 12 + uint64_t{len};
    }
    bool done = false;
    if (!error && gathered_ != 0 && width_ >= 1) done = decodeImageData(dib);
    compressed_.swap(tScratch.compressed);
    compressed_ = {};
    tScratch.trim();
    return done;
}

bool cPngReader::readHeader(const uint8_t* data, uint32_t len, const uint8_t* typeAndData, uint32_t crc) {
    if (crcOn_ && crc != 0 && !crcMatches(typeAndData, len, crc)) return false;
    if (len < 13) return false;
    const auto w = static_cast<int32_t>(loadBe32(data));
    const auto h = static_cast<int32_t>(loadBe32(data + 4));
    const uint8_t depth = data[8], colour = data[9], compression = data[10], filter = data[11],
                  interlace = data[12];
    if (w < 1 || h < 1 || compression != 0 || filter != 0 || interlace > 1) return false;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return false;
    // Combinations the format forbids would make rows shorter than the converters read.
    switch (colour) {
    case 0:
        break;
    case 3:
        if (depth == 16) return false;
        break;
    case 2:
    case 4:
    case 6:
        if (depth < 8) return false;
        break;
    default:
        return false;
    }
    if (static_cast<int64_t>(w) * h > kMaxImagePixels) return false;
    width_ = w;
    height_ = h;
    bitDepth_ = depth;
    colourType_ = colour;
    interlace_ = interlace;
    return true;
}

bool cPngReader::readPalette(const uint8_t* data, uint32_t len, const uint8_t* typeAndData, uint32_t crc) {
    if (colourType_ == 0 || colourType_ == 4) return true;
    if (crcOn_ && crc != 0 && !crcMatches(typeAndData, len, crc)) return false;
    if (len % 3 != 0) return false;
    palette_.assign(data, data + len);
    paletteRead_ = true;
    return true;
}

void cPngReader::readTransparency(const uint8_t* data, uint32_t len, const uint8_t* typeAndData,
                                  uint32_t crc) {
    if (colourType_ == 4 || colourType_ == 6) return;
    if (crcOn_ && crc != 0 && !crcMatches(typeAndData, len, crc)) return;
    trns_.assign(data, data + len);
    transparencyKey_ = -1;
    if (colourType_ == 0) {
        if (len >= 2) transparencyKey_ = data[1];
    } else if (colourType_ == 2) {
        if (len >= 6) transparencyKey_ = data[1] * 65536 + data[3] * 256 + data[5];
    } else if (colourType_ == 3) {
        if (trns_.size() < 256) trns_.resize(256, 255);
        transparencyKey_ = 0;
    }
}

int64_t cPngReader::rowBytes(int64_t width) const {
    return (channelsOf(colourType_) * int64_t{bitDepth_} * width + 7) / 8;
}

int64_t cPngReader::expectedDataSize() const {
    if (interlace_ == 0) return height_ * (rowBytes(width_) + 1);
    int64_t total = 0;
    for (int i = 0; i < 7; ++i) {
        const Pass& ps = kPasses[i];
        const int32_t pw = passExtent(width_, ps.col, ps.colStep);
        const int32_t ph = passExtent(height_, ps.row, ps.rowStep);
        if (pw > 0 && ph > 0) total += ph * (rowBytes(pw) + 1);
    }
    return total;
}

void cPngReader::buildPaletteTable() {
    tableCount_ = 0;
    if (colourType_ != 0 && colourType_ != 3) return;
    if (bitDepth_ == 16) return;
    if (colourType_ == 0) {
        // The grey ramp: 1 bit 0, 255; 2 bits steps of 85; 4 bits steps of 17; 8 bits i.
        const uint32_t maxSample = (1u << bitDepth_) - 1;
        for (uint32_t i = 0; i <= maxSample; ++i) {
            const uint32_t g = (255 / maxSample) * i;
            const uint32_t a =
                (transparencyKey_ >= 0 && static_cast<uint32_t>(transparencyKey_) == i) ? 0 : 255;
            table_[i] = premultiplied(g, g, g, a);
        }
        tableCount_ = maxSample + 1;
        return;
    }
    if (!paletteRead_) {
        // No PLTE: all black, except that a 1-bit image gets white for index 1.
        palette_.assign(768, 0);
        if (bitDepth_ == 1) palette_[3] = palette_[4] = palette_[5] = 255;
    }
    tableCount_ = static_cast<uint32_t>(std::min<size_t>(palette_.size() / 3, 256));
    for (uint32_t i = 0; i < tableCount_; ++i) {
        const uint32_t a = (transparencyKey_ == 0 && i < trns_.size()) ? trns_[i] : 255;
        table_[i] = premultiplied(palette_[3 * i + 2], palette_[3 * i + 1], palette_[3 * i], a);
    }
}

bool cPngReader::decodeImageData(cImage32& dib) {
    const int64_t expected = expectedDataSize();
    // Deflate expands at most 1032 to 1: data that could fill only a sliver of a large image is a
    // lie about its size, and is refused before hundreds of megabytes are taken for it.
    const int64_t pixelBytes = int64_t{width_} * height_ * 4;
    if (std::max(expected, pixelBytes) > (int64_t{16} << 20) &&
        static_cast<uint64_t>(expected) > gathered_ * 1032 + 65536)
        return false;
    // The own inflate first: on pictures it runs several times faster than zlib. zlib, where it is
    // present, gets its chance at whatever the own inflate refuses.
    uint8_t* out = tScratch.output(static_cast<size_t>(expected));
    size_t n = 0;
    bool ok = Inflate({out, static_cast<size_t>(expected)}, compressed_, n);
    uint64_t produced = n;
    // zlib is looked for only now: a picture the own inflate takes never waits for it to be loaded.
    if (!ok && zlib_.bind()) {
        if (interlace_ == 0 && zlib_.canStream()) {
            const Streamed r = decodeStreamed(dib);
            if (r != Streamed::Fallback) return r == Streamed::Done;
        }
        produced = static_cast<uint64_t>(expected);
        ok = zlib_.uncompress(out, produced, compressed_.data(), gathered_);
    }
    if (!ok) return false;
    if (produced < static_cast<uint64_t>(expected)) // a stream that ends early leaves zeros
        std::memset(out + produced, 0, static_cast<size_t>(expected) - produced);
    buildPaletteTable();
    if (!dib.InitializeDIBUncleared(width_, height_)) return false; // every pixel is written below
    const bool done = interlace_ == 0 ? decodeNonInterlaced(out, dib) : decodeInterlaced(out, dib);
    if (!done) {
        dib.DestroyDIB();
        return false;
    }
    dib.setAlpha(colourType_ == 4 || colourType_ == 6 || transparencyKey_ != -1);
    dib.setImageType(ImageTypes::Png);
    return true;
}

cPngReader::Streamed cPngReader::decodeStreamed(cImage32& dib) {
    ZlibInflater inflater(zlib_);
    if (!inflater.begin(compressed_.data(), gathered_)) return Streamed::Fallback;
    const size_t rb = static_cast<size_t>(rowBytes(width_));
    const size_t stride = rb + 1;
    const size_t bpp = std::max<size_t>(1, channelsOf(colourType_) * bitDepth_ / 8);
    // A band of rows at a time (about 256 KB), so zlib mostly runs its fast loop; the last row of a
    // band is kept as the row above the next band's first.
    const size_t bandRows =
        std::min<size_t>(static_cast<size_t>(height_), std::max<size_t>(1, (size_t{256} << 10) / stride));
    std::vector<uint8_t>& band = tScratch.band; // kept between pictures: fresh pages cost faults
    band.resize((bandRows + 1) * stride);
    uint8_t* const above = band.data();
    uint8_t* const rows = band.data() + stride;
    buildPaletteTable();
    if (!dib.InitializeDIBUncleared(width_, height_)) return Streamed::Failed; // every row is written
    bool ended = false;
    for (int32_t y0 = 0; y0 < height_; y0 += static_cast<int32_t>(bandRows)) {
        const size_t count = std::min<size_t>(bandRows, static_cast<size_t>(height_ - y0));
        const size_t want = count * stride;
        size_t got = 0;
        if (!ended) {
            const auto status = inflater.read(rows, want, got);
            if (status == ZlibInflater::Error) {
                dib.DestroyDIB();
                return Streamed::Fallback;
            }
            ended = status == ZlibInflater::StreamEnd;
        }
        if (got < want) std::memset(rows + got, 0, want - got); // a stream that ends early leaves zeros
        for (size_t k = 0; k < count; ++k) {
            uint8_t* row = rows + k * stride;
            const uint8_t* prev = k > 0 ? row - stride + 1 : (y0 > 0 ? above + 1 : nullptr);
            unfilter(row[0], row + 1, prev, rb, bpp);
            if (!convertRow(row + 1, dib, y0 + static_cast<int32_t>(k), 0, 1, width_)) {
                dib.DestroyDIB();
                return Streamed::Failed;
            }
        }
        std::memcpy(above, rows + (count - 1) * stride, stride);
    }
    if (!ended) {
        // More data than the picture holds fails, as it does for a buffer of the expected size.
        uint8_t extra;
        size_t got = 0;
        inflater.read(&extra, 1, got);
        if (got > 0) {
            dib.DestroyDIB();
            return Streamed::Fallback;
        }
    }
    dib.setAlpha(colourType_ == 4 || colourType_ == 6 || transparencyKey_ != -1);
    dib.setImageType(ImageTypes::Png);
    return Streamed::Done;
}

bool cPngReader::decodeNonInterlaced(uint8_t* data, cImage32& dib) {
    const size_t rb = static_cast<size_t>(rowBytes(width_));
    const size_t bpp = std::max<size_t>(1, channelsOf(colourType_) * bitDepth_ / 8);
    const uint8_t* prev = nullptr;
    for (int32_t y = 0; y < height_;) {
        uint8_t* row = data + static_cast<size_t>(y) * (rb + 1);
        size_t rows = unfilterRows(row, rb + 1, prev, static_cast<size_t>(height_ - y), rb, bpp);
        if (rows == 0) {
            unfilter(row[0], row + 1, prev, rb, bpp);
            rows = 1;
        }
        for (size_t k = 0; k < rows; ++k, ++y) {
            if (!convertRow(data + static_cast<size_t>(y) * (rb + 1) + 1, dib, y, 0, 1, width_)) return false;
        }
        prev = data + static_cast<size_t>(y - 1) * (rb + 1) + 1;
    }
    return true;
}

bool cPngReader::decodeInterlaced(const uint8_t* data, cImage32& dib) {
    const size_t bpp = std::max<size_t>(1, channelsOf(colourType_) * bitDepth_ / 8);
    size_t largest = 0;
    for (int i = 0; i < 7; ++i) {
        const int32_t pw = passExtent(width_, kPasses[i].col, kPasses[i].colStep);
        const int32_t ph = passExtent(height_, kPasses[i].row, kPasses[i].rowStep);
        if (pw > 0 && ph > 0) largest = std::max<size_t>(largest, ph * (rowBytes(pw) + 1));
    }
    std::vector<uint8_t> scratch(largest);
    size_t offset = 0;
    for (int i = 0; i < 7; ++i) {
        const Pass& ps = kPasses[i];
        const int32_t pw = passExtent(width_, ps.col, ps.colStep);
        const int32_t ph = passExtent(height_, ps.row, ps.rowStep);
        if (pw == 0 || ph == 0) continue;
        const size_t rb = static_cast<size_t>(rowBytes(pw));
        const size_t bytes = static_cast<size_t>(ph) * (rb + 1);
        std::memcpy(scratch.data(), data + offset, bytes);
        const uint8_t* prev = nullptr;
        for (int32_t r = 0; r < ph;) {
            uint8_t* row = scratch.data() + static_cast<size_t>(r) * (rb + 1);
            size_t rows = unfilterRows(row, rb + 1, prev, static_cast<size_t>(ph - r), rb, bpp);
            if (rows == 0) {
                unfilter(row[0], row + 1, prev, rb, bpp);
                rows = 1;
            }
            for (size_t k = 0; k < rows; ++k, ++r) {
                const uint8_t* done = scratch.data() + static_cast<size_t>(r) * (rb + 1) + 1;
                if (!convertRow(done, dib, ps.row + r * ps.rowStep, ps.col, ps.colStep, pw)) return false;
            }
            prev = scratch.data() + static_cast<size_t>(r - 1) * (rb + 1) + 1;
        }
        offset += bytes;
    }
    return true;
}

bool cPngReader::convertRow(const uint8_t* row, cImage32& dib, int32_t y, int32_t x0, int32_t dx,
                            int32_t count) {
    uint8_t* dst = dib.pixelAt(x0, y);
    const size_t step = static_cast<size_t>(dx) * 4;
    if (bitDepth_ == 16) {
        switch (colourType_) {
        case 0: {
            const bool keyed = trns_.size() >= 2 && transparencyKey_ != -1;
            const uint32_t key = keyed ? (trns_[0] << 8 | trns_[1]) : 0;
            for (int32_t j = 0; j < count; ++j, dst += step) {
                const uint32_t g = row[2 * j];
                const bool clear = keyed && ((g << 8) | row[2 * j + 1]) == key;
                storePixel(dst, clear ? 0 : premultiplied(g, g, g, 255));
            }
            return true;
        }
        case 2: {
            const bool keyed = trns_.size() >= 6 && transparencyKey_ != -1;
            for (int32_t j = 0; j < count; ++j, dst += step) {
                const uint8_t* s = row + 6 * j;
                const bool clear = keyed && std::memcmp(s, trns_.data(), 6) == 0;
                storePixel(dst, clear ? 0 : premultiplied(s[4], s[2], s[0], 255));
            }
            return true;
        }
        case 4:
            for (int32_t j = 0; j < count; ++j, dst += step) {
                const uint8_t* s = row + 4 * j;
                storePixel(dst, premultiplied(s[0], s[0], s[0], s[2]));
            }
            return true;
        default: // 6
            for (int32_t j = 0; j < count; ++j, dst += step) {
                const uint8_t* s = row + 8 * j;
                storePixel(dst, premultiplied(s[4], s[2], s[0], s[6]));
            }
            return true;
        }
    }
    switch (colourType_) {
    case 2: {
        const bool keyed = transparencyKey_ != -1;
        const auto kr = static_cast<uint8_t>(transparencyKey_ >> 16),
                   kg = static_cast<uint8_t>(transparencyKey_ >> 8),
                   kb = static_cast<uint8_t>(transparencyKey_);
        int32_t j = 0;
#ifdef IMAGING_PNG_SSSE3
        if (!keyed && dx == 1 && kHaveSsse3) {
            j = rgbRowToBgra(row, dst, count);
            dst += static_cast<size_t>(j) * 4;
        }
#endif
        for (; j < count; ++j, dst += step) {
            const uint8_t* s = row + 3 * j;
            const bool clear = keyed && s[0] == kr && s[1] == kg && s[2] == kb;
            storePixel(dst, clear ? 0 : (s[2] | (s[1] << 8) | (s[0] << 16) | 0xFF000000u));
        }
        return true;
    }
    case 4:
        for (int32_t j = 0; j < count; ++j, dst += step)
            storePixel(dst, premultiplied(row[2 * j], row[2 * j], row[2 * j], row[2 * j + 1]));
        return true;
    case 6: {
        // Screenshots and charts are mostly wholly opaque or wholly clear: four pixels at a time,
        // such runs skip the divisions (the result is the same, as premultiplied() leaves alpha
        // 255 unchanged and makes alpha 0 all zero).
        int32_t j = 0;
#ifdef IMAGING_PNG_SSSE3
        if (dx == 1 && kHaveSsse3) {
            j = rgbaRowToBgra(row, dst, count);
            dst += static_cast<size_t>(j) * 4;
        }
#endif
        for (; j + 4 <= count; j += 4) {
            const uint8_t* s = row + 4 * j;
            uint32_t alphas = 0;
            for (int k = 0; k < 4; ++k)
                alphas |= uint32_t{s[4 * k + 3]} << (8 * k);
            if (alphas == 0xFFFFFFFFu) {
                for (int k = 0; k < 4; ++k, dst += step) {
                    const uint8_t* p = s + 4 * k;
                    storePixel(dst, p[2] | (p[1] << 8) | (uint32_t{p[0]} << 16) | 0xFF000000u);
                }
            } else if (alphas == 0) {
                for (int k = 0; k < 4; ++k, dst += step)
                    storePixel(dst, 0);
            } else {
                for (int k = 0; k < 4; ++k, dst += step) {
                    const uint8_t* p = s + 4 * k;
                    storePixel(dst, premultiplied(p[2], p[1], p[0], p[3]));
                }
            }
        }
        for (; j < count; ++j, dst += step) {
            const uint8_t* s = row + 4 * j;
            storePixel(dst, premultiplied(s[2], s[1], s[0], s[3]));
        }
        return true;
    }
    default:
        break;
    }
    // Grey and palette samples of 1 to 8 bits, most significant bits first.
    if (bitDepth_ == 8) {
        int32_t j = 0;
#ifdef IMAGING_PNG_SSSE3
        if (colourType_ == 0 && transparencyKey_ == -1 && dx == 1 && kHaveSsse3) {
            j = greyRowToBgra(row, dst, count);
            dst += static_cast<size_t>(j) * 4;
        }
#endif
        // Local copies: the stores through dst could otherwise be taken to change them.
        const uint32_t* const table = table_;
        const uint32_t entries = tableCount_;
        if (dx == 1 && entries == 256) {
            // Every index is inside a full table: four pixels a step with no checks.
            for (; j + 4 <= count; j += 4, dst += 16) {
                const uint32_t v[4] = {table[row[j]], table[row[j + 1]], table[row[j + 2]],
                                       table[row[j + 3]]};
                std::memcpy(dst, v, 16);
            }
        } else if (dx == 1) {
            // Checked four at a time by the largest of them.
            for (; j + 4 <= count; j += 4, dst += 16) {
                const uint8_t* q = row + j;
                if (std::max(std::max(q[0], q[1]), std::max(q[2], q[3])) >= entries) return false;
                const uint32_t v[4] = {table[q[0]], table[q[1]], table[q[2]], table[q[3]]};
                std::memcpy(dst, v, 16);
            }
        }
        for (; j < count; ++j, dst += step) {
            const uint32_t idx = row[j];
            if (idx >= entries) return false;
            storePixel(dst, table[idx]);
        }
        return true;
    }
    const int depth = bitDepth_;
    const uint32_t mask = (1u << depth) - 1;
    int shift = 8 - depth;
    const uint8_t* src = row;
    const uint32_t* const table = table_;
    const uint32_t entries = tableCount_;
    for (int32_t j = 0; j < count; ++j, dst += step) {
        const uint32_t idx = (*src >> shift) & mask;
        if (idx >= entries) return false;
        storePixel(dst, table[idx]);
        if (shift == 0) {
            shift = 8 - depth;
            ++src;
        } else {
            shift -= depth;
        }
    }
    return true;
}

} // namespace imaging
