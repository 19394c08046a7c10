#include "imaging/Inflate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace imaging {

namespace {

// A decode-table entry: bits 0-5 the bits a symbol takes with its extra bits, bit 6 set for the
// entries the fast loop leaves to the careful one (subtable links, end of block, invalid codes),
// bit 7 set for literals, bits 8-11 the code length (the subtable's index bits in a link), 12-14
// the kind, 16-31 the value (literal, base length or distance, subtable start).
enum Kind : uint32_t {
    kLiteral = 0,
    kLength = 1,
    kEnd = 2,
    kSub = 3,
    kInvalid = 4,
    kDistance = 5,
    kPlain = 6
};
constexpr uint32_t kExceptional = 1u << 6;
constexpr uint32_t kLiteralFlag = 1u << 7;

constexpr uint32_t makeEntry(uint32_t len, uint32_t kind, uint32_t extra, uint32_t value) {
    const uint32_t flags = kind == kLiteral                                     ? kLiteralFlag
                           : (kind == kSub || kind == kEnd || kind == kInvalid) ? kExceptional
                                                                                : 0;
    return (kind == kSub ? 0 : len + extra) | flags | ((kind == kSub ? extra : len) << 8) | (kind << 12) |
           (value << 16);
}
constexpr uint32_t entryLen(uint32_t e) {
    return (e >> 8) & 15;
}
constexpr uint32_t entryKind(uint32_t e) {
    return (e >> 12) & 7;
}
// Extra bits after the code; in a subtable link, the subtable's index bits.
constexpr uint32_t entryExtra(uint32_t e) {
    return entryKind(e) == kSub ? entryLen(e) : (e & 63) - entryLen(e);
}
constexpr uint32_t entryValue(uint32_t e) {
    return e >> 16;
}
constexpr uint32_t kInvalidEntry = makeEntry(0, kInvalid, 0, 0);

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Codes 30 and 31 are the Deflate64 extension; they are accepted as such.
constexpr uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class TableKind { CodeLengths, LiteralLength, Distance };

// Each byte with its bits in reverse order: codes are stored most significant bit first.
constexpr std::array<uint8_t, 256> kReversed = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = 0;
        for (int b = 0; b < 8; ++b)
            r |= ((i >> b) & 1u) << (7 - b);
        t[i] = static_cast<uint8_t>(r);
    }
    return t;
}();

// Two-level table: a root of 2^rootBits entries indexed by the next bits, and subtables for
// longer codes, so a symbol costs at most two probes.
template <int RootBits, int MaxEntries> struct DecodeTable {
    static constexpr int kRootBits = RootBits;
    std::array<uint32_t, MaxEntries> e;
    int used = 0;

    // Builds from code lengths; false when the set is refused.
    bool build(const uint8_t* lengths, int count, TableKind kind) {
        int bl[17] = {};
        for (int s = 0; s < count; ++s) {
            if (lengths[s] > 15) return false;
            ++bl[lengths[s]];
        }
        int maxLen = 0, codes = 0;
        for (int n = 1; n <= 15; ++n)
            if (bl[n]) maxLen = n, codes += bl[n];
        int left = 1;
        for (int n = 1; n <= 15; ++n) {
            left = 2 * left - bl[n];
            if (left < 0) return false; // over-subscribed
        }
        if (left != 0) {
            // Incomplete sets: RFC 1951 allows one distance code of one bit, and a block of
            // literals only may carry no distance code at all. A lone one-bit literal/length code
            // is accepted too (zlib accepts it). Anything else leaves codes free and is refused.
            const bool single = codes == 1 && bl[1] == 1;
            const bool none = codes == 0 && kind == TableKind::Distance;
            if (kind == TableKind::CodeLengths || !(single || none)) return false;
        }
        const int rootSize = 1 << RootBits;
        // A complete set with no code longer than the root writes every root entry; otherwise the
        // root starts invalid, and subtable links are recognised as such.
        if (left != 0 || maxLen > RootBits) std::fill(e.begin(), e.begin() + rootSize, kInvalidEntry);
        used = rootSize;
        const int subBits = maxLen > RootBits ? maxLen - RootBits : 0;
        int next[17] = {};
        for (int n = 1, code = 0; n <= 15; ++n) {
            code = (code + bl[n - 1]) << 1;
            next[n] = code;
        }
        for (int s = 0; s < count; ++s) {
            const int len = lengths[s];
            if (!len) continue;
            // Unused symbols counted in bl[0] only shift the codes by a multiple of 2^len.
            const uint32_t code = static_cast<uint32_t>(next[len]++) & ((1u << len) - 1);
            const uint32_t rev = (uint32_t{kReversed[code & 0xFF]} << 8 | kReversed[code >> 8]) >> (16 - len);
            const uint32_t entry = entryFor(s, len, kind);
            if (len <= RootBits) {
                for (uint32_t i = rev; i < static_cast<uint32_t>(rootSize); i += 1u << len)
                    e[i] = entry;
            } else {
                const uint32_t prefix = rev & (rootSize - 1);
                if (entryKind(e[prefix]) != kSub) {
                    if (used + (1 << subBits) > MaxEntries) return false;
                    e[prefix] = makeEntry(RootBits, kSub, subBits, used);
                    std::fill(e.begin() + used, e.begin() + used + (1 << subBits), kInvalidEntry);
                    used += 1 << subBits;
                }
                const uint32_t base = entryValue(e[prefix]);
                for (uint32_t i = rev >> RootBits; i < (1u << subBits); i += 1u << (len - RootBits))
                    e[base + i] = entry;
            }
        }
        return true;
    }

    static uint32_t entryFor(int s, int len, TableKind kind) {
        const auto l = static_cast<uint32_t>(len);
        switch (kind) {
        case TableKind::CodeLengths:
            return makeEntry(l, kPlain, 0, static_cast<uint32_t>(s));
        case TableKind::Distance:
            return makeEntry(l, kDistance, kDistExtra[s], kDistBase[s]);
        case TableKind::LiteralLength:
            if (s < 256) return makeEntry(l, kLiteral, 0, static_cast<uint32_t>(s));
            if (s == 256) return makeEntry(l, kEnd, 0, 0);
            if (s <= 285) return makeEntry(l, kLength, kLengthExtra[s - 257], kLengthBase[s - 257]);
            return makeEntry(l, kInvalid, 0, 0);
        }
        return kInvalidEntry;
    }

    uint32_t lookup(uint64_t bits) const {
        uint32_t entry = e[bits & ((1u << RootBits) - 1)];
        if (entryKind(entry) == kSub)
            entry = e[entryValue(entry) + ((bits >> RootBits) & ((1u << entryExtra(entry)) - 1))];
        return entry;
    }
};

using LitTable = DecodeTable<11, 2048 + 288 * 16>;
using DistTable = DecodeTable<8, 256 + 32 * 128>;
using CodeLenTable = DecodeTable<7, 128>;

// Decoding state the fast loop works on, handed back and forth with the careful loop.
struct Stream {
    const uint8_t* in;
    size_t inSize, inPos;
    uint64_t bits; // bits above count are zero or the input's next bits
    int count;     // below 0 once input past the end has been read as zeros
    uint8_t* out;
    size_t limit, outPos;
};

enum class Fast { More, End, Fail };

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}
inline uint64_t lowBits(uint64_t v, uint32_t n) {
    return v & ((uint64_t{1} << n) - 1);
}

// Copies of a fixed size through registers: one 16- or 32-byte move where the loop is compiled for
// AVX2, 16-byte moves on other x86-64 processors. The load is done before the store, whatever the
// overlap.
typedef uint8_t Chunk16 __attribute__((vector_size(16), aligned(1), may_alias));
typedef uint8_t Chunk32 __attribute__((vector_size(32), aligned(1), may_alias));
[[gnu::always_inline]] inline void copy16(uint8_t* dst, const uint8_t* src) {
    *reinterpret_cast<Chunk16*>(dst) = *reinterpret_cast<const Chunk16*>(src);
}
[[gnu::always_inline]] inline void copy32(uint8_t* dst, const uint8_t* src) {
    *reinterpret_cast<Chunk32*>(dst) = *reinterpret_cast<const Chunk32*>(src);
}

// Copies a match of length bytes from distance bytes back (RFC 1951's overlapping copy: a short
// distance repeats the last bytes), writing up to 31 bytes past its end. Runs of one byte and short
// periods are written from a register holding the repeating pattern, so that no load has to wait
// for a store still on its way to the cache, which is where a byte-exact copy of a long match at a
// short distance spends its time.
[[gnu::always_inline]] inline void copyMatch(uint8_t* dst, uint32_t distance, uint32_t length) {
    const uint8_t* src = dst - distance;
    uint8_t* const end = dst + length;
    if (distance >= 32) {
        // The first 32 bytes whatever the length (most matches are shorter): no loop to leave.
        copy32(dst, src);
        for (dst += 32, src += 32; dst < end; dst += 32, src += 32)
            copy32(dst, src);
    } else if (distance >= 16) {
        // Two 16-byte copies make the first 32 bytes of the pattern whole; then it is stored from a
        // register, a distance apart.
        copy16(dst, src);
        copy16(dst + 16, src + 16);
        if (length <= 32) return;
        const Chunk32 v = *reinterpret_cast<const Chunk32*>(src);
        for (dst += distance; dst < end; dst += distance)
            *reinterpret_cast<Chunk32*>(dst) = v;
    } else if (distance == 1) {
        const Chunk32 v = Chunk32{} + *src;
        *reinterpret_cast<Chunk32*>(dst) = v;
        for (dst += 32; dst < end; dst += 32)
            *reinterpret_cast<Chunk32*>(dst) = v;
    } else {
        // Each copy doubles the stretch that repeats the distance's bytes, until it spans 16 bytes;
        // from there 16 bytes of it are stored at the largest multiple of the distance within 16.
        while (dst - src < 16) {
            copy16(dst, src);
            dst += dst - src;
        }
        const Chunk16 v = *reinterpret_cast<const Chunk16*>(src);
        const uint32_t step = 16 - 16 % distance;
        while (dst < end) {
            *reinterpret_cast<Chunk16*>(dst) = v;
            dst += step;
        }
    }
}

// The main loop, run while at least 16 input bytes and 290 output bytes remain: no bounds checks
// but the loop's own. One refill (a word load, branch-free) gives at least 56 bits: enough for three
// literals, or for a whole match (a length and a distance with their extra bits, 48 bits at most),
// so a match never waits on a refill between its length and its distance. Matches are copied in
// blocks of 16 or 32 bytes and may write up to 31 bytes past their end, inside the margin. Stops at
// the end of the block (End), on a fault (Fail), or when the margins run out (More, the careful
// loop takes over).
template <class Lit, class Dist>
[[gnu::always_inline]] inline Fast fastLoopBody(Stream& s, const Lit& lit, const Dist& dist) {
    if (s.count < 0 || s.inSize < 16 || s.limit < 290) return Fast::More;
    const uint8_t* ip = s.in + s.inPos;
    const uint8_t* const ipEnd = s.in + s.inSize - 16;
    uint8_t* op = s.out + s.outPos;
    uint8_t* const opEnd = s.out + s.limit - 290;
    uint64_t bits = s.bits;
    uint32_t count = static_cast<uint32_t>(s.count);
    constexpr uint32_t litMask = (1u << Lit::kRootBits) - 1, distMask = (1u << Dist::kRootBits) - 1;
    Fast result = Fast::More;
    // After a refill all 64 bits of the buffer are input (the count only says how many are
    // accounted for), so up to 49 bits can be taken before a code of 15 bits is no longer whole.
    // The next entry is looked up as soon as the bits of the previous symbol are dropped; the
    // refill at the top of the loop then runs beside that look-up instead of before it.
    bits |= load64(ip) << count;
    ip += (63 - count) >> 3;
    count |= 56;
    uint32_t e = lit.e[bits & litMask];
    while (ip < ipEnd && op < opEnd) {
        bits |= load64(ip) << count;
        ip += (63 - count) >> 3;
        count |= 56;
        if (e & kLiteralFlag) {
            // Up to three literals: 45 bits at most, and the next entry still whole.
            bits >>= e & 63;
            count -= e & 63;
            uint32_t value = e >> 16;
            e = lit.e[bits & litMask];
            *op++ = static_cast<uint8_t>(value);
            if (e & kLiteralFlag) {
                bits >>= e & 63;
                count -= e & 63;
                value = e >> 16;
                e = lit.e[bits & litMask];
                *op++ = static_cast<uint8_t>(value);
                if (e & kLiteralFlag) {
                    bits >>= e & 63;
                    count -= e & 63;
                    value = e >> 16;
                    e = lit.e[bits & litMask];
                    *op++ = static_cast<uint8_t>(value);
                }
            }
            // Whatever follows is taken after the next refill: a match then finds all its bits.
            continue;
        }
        if (e & kExceptional) {
            if (entryKind(e) == kSub) {
                e = lit.e[(e >> 16) + lowBits(bits >> Lit::kRootBits, entryLen(e))];
                if (e & kLiteralFlag) {
                    bits >>= e & 63;
                    count -= e & 63;
                    const uint32_t value = e >> 16;
                    e = lit.e[bits & litMask];
                    *op++ = static_cast<uint8_t>(value);
                    continue;
                }
            }
            if (e & kExceptional) {
                if (entryKind(e) == kEnd) {
                    bits >>= e & 63;
                    count -= e & 63;
                    result = Fast::End;
                } else {
                    result = Fast::Fail;
                }
                break;
            }
        }
        // A length, its extra bits taken with its code in one shift.
        uint64_t saved = bits;
        bits >>= e & 63;
        count -= e & 63;
        const uint32_t length = (e >> 16) + static_cast<uint32_t>(lowBits(saved, e & 63) >> entryLen(e));
        uint32_t d = dist.e[bits & distMask];
        if (entryKind(d) == kSub) d = dist.e[(d >> 16) + lowBits(bits >> Dist::kRootBits, entryLen(d))];
        if (entryKind(d) != kDistance) {
            result = Fast::Fail;
            break;
        }
        saved = bits;
        bits >>= d & 63;
        count -= d & 63;
        const uint32_t distance = (d >> 16) + static_cast<uint32_t>(lowBits(saved, d & 63) >> entryLen(d));
        if (distance > static_cast<size_t>(op - s.out)) {
            result = Fast::Fail;
            break;
        }
        e = lit.e[bits & litMask];
        copyMatch(op, distance, length);
        op += length;
    }
    s.inPos = static_cast<size_t>(ip - s.in);
    s.bits = bits;
    s.count = static_cast<int>(count);
    s.outPos = static_cast<size_t>(op - s.out);
    return result;
}

Fast fastLoopPlain(Stream& s, const LitTable& lit, const DistTable& dist) {
    return fastLoopBody(s, lit, dist);
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same loop with BMI2's shifts and bit extraction, chosen once at run time.
__attribute__((target("bmi2"))) Fast fastLoopBmi2(Stream& s, const LitTable& lit, const DistTable& dist) {
    return fastLoopBody(s, lit, dist);
}
// And with AVX2's 32-byte moves for the match copies.
__attribute__((target("bmi2,avx2"))) Fast fastLoopAvx2(Stream& s, const LitTable& lit,
                                                       const DistTable& dist) {
    return fastLoopBody(s, lit, dist);
}
const bool kHaveBmi2 = __builtin_cpu_supports("bmi2");
const bool kHaveAvx2 = kHaveBmi2 && __builtin_cpu_supports("avx2");
#endif

inline Fast fastLoop(Stream& s, const LitTable& lit, const DistTable& dist) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (kHaveAvx2) return fastLoopAvx2(s, lit, dist);
    if (kHaveBmi2) return fastLoopBmi2(s, lit, dist);
#endif
    return fastLoopPlain(s, lit, dist);
}

// What a step of decoding came to: the whole stream decoded, a fault, or (streaming) the output
// full, to go on once the caller has taken it.
enum class Step { Finished, Failed, Suspended };

class Inflater {
public:
    // Streaming, the decoder stops when the output has no room for a whole match instead of
    // failing, and goes on where it stopped at the next pump().
    Inflater(std::span<uint8_t> out, std::span<const uint8_t> in, bool streaming = false)
        : in_(in.data()), inSize_(in.size()), out_(out.data()), limit_(out.size()), streaming_(streaming) {
        inPos_ = 2; // the zlib header is not looked at
    }

    bool run() { return pump() == Step::Finished; }

    Step pump() {
        if (inPos_ > inSize_) return Step::Failed;
        for (;;) {
            switch (phase_) {
            case Phase::Header: {
                if (lastDone_) return Step::Finished;
                uint32_t header;
                if (!getBits(3, header)) return Step::Failed;
                last_ = (header & 1) != 0;
                const uint32_t type = header >> 1;
                if (type == 0) {
                    if (!storedHeader()) return Step::Failed;
                    phase_ = Phase::Stored;
                } else if (type == 1) {
                    if (!fixedBuilt_) {
                        if (!buildFixed()) return Step::Failed;
                        fixedBuilt_ = true;
                    }
                    lit_in_use_ = &fixedLit_;
                    dist_in_use_ = &fixedDist_;
                    phase_ = Phase::Huffman;
                } else if (type == 2) {
                    if (!dynamicTables()) return Step::Failed;
                    lit_in_use_ = &lit_;
                    dist_in_use_ = &dist_;
                    phase_ = Phase::Huffman;
                } else {
                    return Step::Failed;
                }
                break;
            }
            case Phase::Stored: {
                const size_t room = limit_ - outPos_;
                const size_t n = std::min<size_t>(storedLeft_, room);
                if (n < storedLeft_ && !streaming_) return Step::Failed;
                // The input may lie within the output's memory (unpacked in place).
                if (n) std::memmove(out_ + outPos_, in_ + inPos_, n);
                inPos_ += n;
                outPos_ += n;
                storedLeft_ -= static_cast<uint32_t>(n);
                if (storedLeft_ > 0) return Step::Suspended;
                endBlock();
                break;
            }
            case Phase::Huffman: {
                const Step step = huffmanBlock(*lit_in_use_, *dist_in_use_);
                if (step != Step::Finished) return step;
                endBlock();
                break;
            }
            }
        }
    }

    size_t produced() const { return outPos_; }

    // Streaming: the output's first `n` bytes are dropped (they were taken and lie beyond the
    // window a match reaches back into), and what follows moves to the front.
    void dropFront(size_t n) {
        std::memmove(out_, out_ + n, outPos_ - n);
        outPos_ -= n;
    }

private:
    enum class Phase { Header, Stored, Huffman };
    void endBlock() {
        phase_ = Phase::Header;
        lastDone_ = last_;
    }

    // Quiet refill: at the end of the input it stops, and the missing bits read as zero.
    inline void refill() {
        if (bitCount_ < 0) return;
        if (inSize_ - inPos_ >= 8) {
            uint64_t word;
            std::memcpy(&word, in_ + inPos_, 8);
            bits_ |= word << bitCount_;
            inPos_ += static_cast<size_t>((63 - bitCount_) >> 3);
            bitCount_ |= 56;
        } else {
            while (bitCount_ <= 56 && inPos_ < inSize_) {
                bits_ |= static_cast<uint64_t>(in_[inPos_++]) << bitCount_;
                bitCount_ += 8;
            }
        }
    }
    // Strict read: bits needed beyond the input are a failure.
    inline bool getBits(int n, uint32_t& v) {
        if (bitCount_ < n) refill();
        if (bitCount_ < n) return false;
        v = static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
        drop(n);
        return true;
    }
    inline void drop(int n) {
        bits_ >>= n;
        bitCount_ -= n;
    }
    // Only bits that really came from the input may stay in the buffer above the count when the
    // input has ended; masking keeps stray bits of a partial fast refill out of strict reads.
    inline void clampBits() {
        if (bitCount_ <= 0)
            bits_ = 0;
        else if (bitCount_ < 64)
            bits_ &= (uint64_t{1} << bitCount_) - 1;
    }

    // A stored block's lengths; its bytes are copied by pump().
    bool storedHeader() {
        if (bitCount_ < 0) return false;
        inPos_ -= static_cast<size_t>(bitCount_ >> 3); // give back whole unread bytes
        bits_ = 0;
        bitCount_ = 0;
        if (inSize_ < 4 || inPos_ > inSize_ - 4) return false;
        const uint32_t len = in_[inPos_] | (in_[inPos_ + 1] << 8);
        const uint32_t nlen = in_[inPos_ + 2] | (in_[inPos_ + 3] << 8);
        inPos_ += 4;
        if (len != (~nlen & 0xFFFFu)) return false;
        if (len > inSize_ - inPos_) return false;
        storedLeft_ = len;
        return true;
    }

    bool buildFixed() {
        uint8_t lengths[288 + 32];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        std::memset(lengths + 288, 5, 32);
        return fixedLit_.build(lengths, 288, TableKind::LiteralLength) &&
               fixedDist_.build(lengths + 288, 32, TableKind::Distance);
    }

    bool dynamicTables() {
        uint32_t hlit, hdist, hclen;
        if (!getBits(5, hlit) || !getBits(5, hdist) || !getBits(4, hclen)) return false;
        hlit += 257;
        hdist += 1;
        hclen += 4;
        uint8_t clens[19] = {};
        for (uint32_t i = 0; i < hclen; ++i) {
            uint32_t v;
            if (!getBits(3, v)) return false;
            clens[kCodeLengthOrder[i]] = static_cast<uint8_t>(v);
        }
        if (!codeLen_.build(clens, 19, TableKind::CodeLengths)) return false;
        uint8_t lengths[32 + 32 + 288] = {};
        const uint32_t total = hlit + hdist;
        uint32_t n = 0;
        while (n < total) {
            refill();
            const uint32_t entry = codeLen_.lookup(bits_);
            if (entryKind(entry) == kInvalid) return false;
            drop(static_cast<int>(entryLen(entry)));
            clampBits();
            const uint32_t sym = entryValue(entry);
            if (sym < 16) {
                lengths[n++] = static_cast<uint8_t>(sym);
                continue;
            }
            uint32_t repeat, extra;
            uint8_t value = 0;
            if (sym == 16) {
                if (n == 0) return false;
                if (!getBits(2, extra)) return false;
                repeat = 3 + extra;
                value = lengths[n - 1];
            } else if (sym == 17) {
                if (!getBits(3, extra)) return false;
                repeat = 3 + extra;
            } else {
                if (!getBits(7, extra)) return false;
                repeat = 11 + extra;
            }
            if (n + repeat > total) return false;
            std::memset(lengths + n, value, repeat);
            n += repeat;
        }
        // Sets longer than the tables know fail only when such a symbol is met.
        uint8_t litLengths[320] = {};
        std::memcpy(litLengths, lengths, std::min<uint32_t>(hlit, 288));
        bool overflowCode = false;
        for (uint32_t i = 288; i < hlit; ++i)
            overflowCode |= lengths[i] != 0;
        uint8_t distLengths[32] = {};
        std::memcpy(distLengths, lengths + hlit, std::min<uint32_t>(hdist, 32));
        for (uint32_t i = 32; i < hdist; ++i)
            overflowCode |= lengths[hlit + i] != 0;
        if (overflowCode) return false;
        return lit_.build(litLengths, static_cast<int>(std::min<uint32_t>(hlit, 288)),
                          TableKind::LiteralLength) &&
               dist_.build(distLengths, static_cast<int>(std::min<uint32_t>(hdist, 32)), TableKind::Distance);
    }

    Step huffmanBlock(const LitTable& lit, const DistTable& dist) {
        const Step step = huffmanSymbols(lit, dist);
        return step == Step::Failed && streaming_ && suspended_ ? Step::Suspended : step;
    }

    Step huffmanSymbols(const LitTable& lit, const DistTable& dist) {
        suspended_ = false;
        Stream s{in_, inSize_, inPos_, bits_, bitCount_, out_, limit_, outPos_};
        const Fast fast = fastLoop(s, lit, dist);
        inPos_ = s.inPos;
        bits_ = s.bits;
        bitCount_ = s.count;
        outPos_ = s.outPos;
        if (fast == Fast::Fail) return Step::Failed;
        if (fast == Fast::End) {
            clampBits();
            return Step::Finished;
        }
        // Near the ends of the input and the output, symbol by symbol with every check.
        uint8_t* const out = out_;
        const size_t limit = limit_;
        for (;;) {
            // Streaming, a symbol is begun only with room for the longest match it may give, and
            // only while there is input: past its end the bits read as zeros, and with no end to
            // the output a stream cut short would decode them for ever.
            if (streaming_ && limit - outPos_ < 258) {
                suspended_ = true;
                return Step::Failed;
            }
            if (streaming_ && bitCount_ < 0) return Step::Failed;
            refill();
            uint32_t entry = lit.lookup(bits_);
            uint32_t kind = entryKind(entry);
            if (kind == kLiteral) {
                drop(static_cast<int>(entryLen(entry)));
                if (outPos_ >= limit) return Step::Failed;
                out[outPos_++] = static_cast<uint8_t>(entryValue(entry));
                // A second literal often fits in the bits already held.
                if (bitCount_ >= 15) {
                    entry = lit.lookup(bits_);
                    kind = entryKind(entry);
                    if (kind == kLiteral) {
                        drop(static_cast<int>(entryLen(entry)));
                        if (outPos_ >= limit) return Step::Failed;
                        out[outPos_++] = static_cast<uint8_t>(entryValue(entry));
                        continue;
                    }
                } else {
                    continue;
                }
            }
            if (kind == kEnd) {
                drop(static_cast<int>(entryLen(entry)));
                clampBits();
                return Step::Finished;
            }
            if (kind != kLength) return Step::Failed;
            drop(static_cast<int>(entryLen(entry)));
            uint32_t length = entryValue(entry);
            if (const int extra = static_cast<int>(entryExtra(entry))) {
                if (bitCount_ < extra) {
                    clampBits();
                    refill();
                    if (bitCount_ < extra) return Step::Failed;
                }
                length += static_cast<uint32_t>(bits_ & ((uint64_t{1} << extra) - 1));
                drop(extra);
            }
            if (bitCount_ < 15 + 14) {
                clampBits();
                refill();
            }
            const uint32_t dentry = dist.lookup(bits_);
            if (entryKind(dentry) != kDistance) return Step::Failed;
            drop(static_cast<int>(entryLen(dentry)));
            uint32_t distance = entryValue(dentry);
            if (const int extra = static_cast<int>(entryExtra(dentry))) {
                if (bitCount_ < extra) {
                    clampBits();
                    refill();
                    if (bitCount_ < extra) return Step::Failed;
                }
                distance += static_cast<uint32_t>(bits_ & ((uint64_t{1} << extra) - 1));
                drop(extra);
            }
            if (distance > outPos_) return Step::Failed;
            if (length > limit - outPos_) return Step::Failed;
            uint8_t* dst = out + outPos_;
            const uint8_t* src = dst - distance;
            if (distance >= 8 && limit - outPos_ >= length + 8) {
                uint8_t* const end = dst + length;
                do {
                    std::memcpy(dst, src, 8);
                    dst += 8;
                    src += 8;
                } while (dst < end);
            } else if (distance == 1) {
                std::memset(dst, *src, length);
            } else {
                for (uint32_t i = 0; i < length; ++i)
                    dst[i] = src[i];
            }
            outPos_ += length;
        }
    }

    const uint8_t* in_;
    size_t inSize_;
    size_t inPos_ = 0;
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    uint8_t* out_;
    size_t limit_;
    size_t outPos_ = 0;
    bool streaming_ = false;
    bool suspended_ = false;
    Phase phase_ = Phase::Header;
    bool last_ = false, lastDone_ = false, fixedBuilt_ = false;
    uint32_t storedLeft_ = 0;
    LitTable lit_, fixedLit_;
    DistTable dist_, fixedDist_;
    CodeLenTable codeLen_;
    const LitTable* lit_in_use_ = nullptr;
    const DistTable* dist_in_use_ = nullptr;
};

} // namespace

bool Inflate(std::span<uint8_t> out, std::span<const uint8_t> in, size_t& produced) {
    auto inflater = std::make_unique<Inflater>(out, in);
    const bool ok = inflater->run();
    produced = inflater->produced();
    return ok;
}

namespace {
// The window matches reach back into, and what is decoded past it before it is handed out.
constexpr size_t kWindow = size_t{32} << 10;
constexpr size_t kAhead = size_t{512} << 10;
} // namespace

struct InflateStream::Impl {
    std::unique_ptr<uint8_t[]> buffer{new uint8_t[kWindow + kAhead]};
    Inflater inflater;
    size_t taken = 0; // of the buffer, handed out
    bool finished = false;
    bool failed = false;
    explicit Impl(std::span<const uint8_t> in) : inflater({buffer.get(), kWindow + kAhead}, in, true) {}
};

InflateStream::InflateStream(std::span<const uint8_t> in) : d(std::make_unique<Impl>(in)) {}

InflateStream::~InflateStream() = default;

InflateStream::Status InflateStream::read(std::span<uint8_t> out, size_t& produced) {
    produced = 0;
    while (produced < out.size()) {
        const size_t ready = d->inflater.produced() - d->taken;
        if (ready > 0) {
            const size_t n = std::min(ready, out.size() - produced);
            std::memcpy(out.data() + produced, d->buffer.get() + d->taken, n);
            d->taken += n;
            produced += n;
            continue;
        }
        if (d->failed) return Error;
        if (d->finished) return produced > 0 ? More : End;
        // Everything decoded was taken: keep only the window before decoding on.
        if (d->taken > kWindow) {
            d->inflater.dropFront(d->taken - kWindow);
            d->taken = kWindow;
        }
        const Step step = d->inflater.pump();
        if (step == Step::Finished) d->finished = true;
        if (step == Step::Failed) d->failed = true;
    }
    return More;
}

} // namespace imaging
