// The own inflate: round trips against zlib at every level, and the stream decisions it makes.
#include "TestImages.h"

#include "imaging/Crc32.h"
#include "imaging/Inflate.h"
#include "imaging/ZlibBinding.h"

#include <gtest/gtest.h>

#include <memory>

using namespace imaging;
using imaging::test::Bytes;

namespace {

// Deflate bits, least significant first; Huffman codes go in most significant bit first.
struct BitWriter {
    Bytes out;
    BitWriter() {
        out.push_back(0x78);
        out.push_back(0x9C);
    }
    uint32_t acc = 0;
    int n = 0;
    void bits(uint32_t v, int count) {
        for (int i = 0; i < count; ++i) {
            acc |= ((v >> i) & 1u) << n;
            if (++n == 8) flushByte();
        }
    }
    void code(uint32_t c, int len) {
        for (int i = len - 1; i >= 0; --i)
            bits((c >> i) & 1u, 1);
    }
    void flushByte() {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        n = 0;
    }
    Bytes finish() {
        if (n) flushByte();
        return out;
    }
    // Fixed Huffman literal/length symbol.
    void fixedSymbol(int s) {
        if (s < 144)
            code(0x30 + s, 8);
        else if (s < 256)
            code(0x190 + s - 144, 9);
        else if (s < 280)
            code(s - 256, 7);
        else
            code(0xC0 + s - 280, 8);
    }
};

bool inflate(const Bytes& in, Bytes& out, size_t limit, size_t* produced = nullptr) {
    out.assign(limit, 0);
    size_t n = 0;
    const bool ok = Inflate(out, in, n);
    if (produced) *produced = n;
    return ok;
}

Bytes sampleData(size_t n) {
    Bytes d(n);
    uint32_t s = 3;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        d[i] = (i % 300 < 150) ? static_cast<uint8_t>("the quick brown fox "[i % 20])
                               : static_cast<uint8_t>(s >> 24);
    }
    return d;
}

} // namespace

TEST(Inflate, RoundTripsZlibAtEveryLevel) {
    ZlibBinding z;
    ASSERT_TRUE(z.bind());
    for (size_t size : {size_t{0}, size_t{1}, size_t{1000}, size_t{70000}}) {
        const Bytes data = sampleData(size);
        for (int level = 0; level <= 9; ++level) {
            uint64_t len = ZlibBinding::compressBound(data.size());
            Bytes packed(len);
            ASSERT_TRUE(z.compress(packed.data(), len, data.data(), data.size(), level));
            packed.resize(len);
            Bytes out;
            size_t produced = 0;
            ASSERT_TRUE(inflate(packed, out, data.size(), &produced)) << size << " level " << level;
            EXPECT_EQ(produced, data.size());
            EXPECT_EQ(out, data);
            // A damaged wrapper (header check, Adler-32) is not looked at.
            Bytes damaged = packed;
            damaged[0] ^= 0x0F;
            damaged.back() ^= 0xFF;
            ASSERT_TRUE(inflate(damaged, out, data.size()));
            EXPECT_EQ(out, data);
        }
    }
}

// Read a piece at a time, the stream gives what the whole decoder gives, across stored blocks and
// matches that reach back over where the window moved, in pieces of every size.
TEST(Inflate, StreamedAPieceAtATimeGivesTheWholeStream) {
    ZlibBinding z;
    ASSERT_TRUE(z.bind());
    for (size_t size : {size_t{0}, size_t{1000}, size_t{70000}, size_t{3} << 20}) {
        const Bytes data = sampleData(size);
        for (int level : {0, 1, 6, 9}) {
            uint64_t len = ZlibBinding::compressBound(data.size());
            Bytes packed(len);
            ASSERT_TRUE(z.compress(packed.data(), len, data.data(), data.size(), level));
            packed.resize(len);
            for (size_t piece : {size_t{1}, size_t{4097}, size_t{600000}}) {
                if (piece == 1 && size > 70000) continue;
                InflateStream stream(packed);
                Bytes out, buffer(piece);
                InflateStream::Status status = InflateStream::More;
                while (status == InflateStream::More) {
                    size_t got = 0;
                    status = stream.read(buffer, got);
                    ASSERT_LE(got, piece);
                    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got));
                }
                EXPECT_EQ(status, InflateStream::End) << size << " level " << level << " piece " << piece;
                EXPECT_EQ(out, data) << size << " level " << level << " piece " << piece;
            }
            // Cut short, it hands out what the whole decoder makes of it, up to where the input
            // ends, and says it finished only where the whole decoder does.
            if (packed.size() > 100) {
                Bytes cut(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(packed.size() / 2));
                Bytes whole;
                size_t wholeProduced = 0;
                const bool wholeOk = inflate(cut, whole, data.size() + 1024, &wholeProduced);
                InflateStream stream(cut);
                Bytes out, buffer(65536);
                InflateStream::Status status = InflateStream::More;
                while (status == InflateStream::More) {
                    size_t got = 0;
                    status = stream.read(buffer, got);
                    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got));
                }
                if (status == InflateStream::End) {
                    EXPECT_TRUE(wholeOk) << size << " level " << level;
                }
                ASSERT_LE(out.size(), wholeProduced + 1) << size << " level " << level;
                EXPECT_TRUE(std::equal(out.begin(), out.end(), whole.begin())) << size << " level " << level;
            }
        }
    }
}

TEST(Inflate, StreamDecisions) {
    Bytes out;
    { // Stored block with NLEN not the complement of LEN.
        BitWriter w;
        w.bits(1, 1), w.bits(0, 2);
        Bytes s = w.finish();
        s.insert(s.end(), {3, 0, 0xFC, 0xFF, 'a', 'b', 'c'});
        EXPECT_TRUE(inflate(s, out, 3));
        s[5] = 0xFD;
        EXPECT_FALSE(inflate(s, out, 3));
    }
    { // Block type 3.
        BitWriter w;
        w.bits(1, 1), w.bits(3, 2);
        EXPECT_FALSE(inflate(w.finish(), out, 10));
    }
    { // Distance 1, length 10 after one literal repeats it ten times; one byte more than the limit fails.
        BitWriter w;
        w.bits(1, 1), w.bits(1, 2);
        w.fixedSymbol('x');
        w.fixedSymbol(264); // length 10
        w.code(0, 5);       // distance 1
        w.fixedSymbol(256);
        const Bytes s = w.finish();
        size_t produced = 0;
        ASSERT_TRUE(inflate(s, out, 11, &produced));
        EXPECT_EQ(produced, 11u);
        EXPECT_EQ(out, Bytes(11, 'x'));
        EXPECT_FALSE(inflate(s, out, 10));
        // Room to spare: succeeds, the rest of the output untouched.
        ASSERT_TRUE(inflate(s, out, 20, &produced));
        EXPECT_EQ(produced, 11u);
        EXPECT_EQ(out[11], 0);
    }
    { // A reference before the start of the output fails.
        BitWriter w;
        w.bits(1, 1), w.bits(1, 2);
        w.fixedSymbol('x');
        w.fixedSymbol(257);
        w.code(1, 5); // distance 2
        w.fixedSymbol(256);
        EXPECT_FALSE(inflate(w.finish(), out, 10));
    }
    { // Cut off between two symbols of the final block: the zero bits read as end of block.
        BitWriter w;
        w.bits(1, 1), w.bits(1, 2);
        w.fixedSymbol('a');
        w.fixedSymbol('b');
        size_t produced = 0;
        ASSERT_TRUE(inflate(w.finish(), out, 5, &produced));
        EXPECT_EQ(produced, 2u);
    }
    { // Distance code 30 (Deflate64 base 32769) is accepted.
        BitWriter w;
        w.bits(0, 1), w.bits(0, 2);
        Bytes s = w.finish();
        const uint16_t len = 32769;
        s.insert(s.end(), {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8),
                           static_cast<uint8_t>(~len), static_cast<uint8_t>(~len >> 8)});
        for (int i = 0; i < len; ++i)
            s.push_back(static_cast<uint8_t>(i == 0 ? 'Q' : 'z'));
        BitWriter tail;
        tail.out.clear();
        tail.bits(1, 1), tail.bits(1, 2);
        tail.fixedSymbol(257);
        tail.code(30, 5);
        tail.bits(0, 14);
        tail.fixedSymbol(256);
        const Bytes t = tail.finish();
        s.insert(s.end(), t.begin(), t.end());
        size_t produced = 0;
        ASSERT_TRUE(inflate(s, out, len + 3, &produced));
        EXPECT_EQ(out[len], 'Q');
        EXPECT_EQ(out[len + 1], 'z');
    }
}

// Matches of every short distance and of lengths around the copy's steps, at every alignment of the
// output, each after enough bytes for its distance: the output repeats the bytes a distance back one
// by one, as RFC 1951 defines the copy, also where the copy overlaps its own output.
TEST(Inflate, MatchesAtEveryShortDistanceRepeatTheirBytes) {
    static const uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const uint16_t distBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const uint8_t distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    BitWriter w;
    w.bits(1, 1), w.bits(1, 2); // one final fixed-Huffman block
    Bytes expected;
    uint32_t seed = 17;
    auto literal = [&] {
        seed = seed * 1664525u + 1013904223u;
        const auto b = static_cast<uint8_t>(seed >> 24);
        w.fixedSymbol(b);
        expected.push_back(b);
    };
    for (int i = 0; i < 100; ++i)
        literal();
    for (uint32_t distance = 1; distance <= 80; ++distance)
        for (uint32_t length : {3u, 4u, 7u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 64u, 100u, 257u, 258u}) {
            for (uint32_t i = 0; i < (distance + length) % 7; ++i) // shift the alignment
                literal();
            int ls = 28;
            while (lengthBase[ls] > length)
                --ls;
            w.fixedSymbol(257 + ls);
            w.bits(length - lengthBase[ls], lengthExtra[ls]);
            int ds = 29;
            while (distBase[ds] > distance)
                --ds;
            w.code(static_cast<uint32_t>(ds), 5);
            w.bits(distance - distBase[ds], distExtra[ds]);
            for (uint32_t k = 0; k < length; ++k)
                expected.push_back(expected[expected.size() - distance]);
        }
    for (int i = 0; i < 400; ++i) // the main loop leaves the last few hundred bytes to the careful one
        literal();
    w.fixedSymbol(256);
    Bytes out;
    size_t produced = 0;
    ASSERT_TRUE(inflate(w.finish(), out, expected.size(), &produced));
    ASSERT_EQ(produced, expected.size());
    size_t first = 0;
    while (first < out.size() && out[first] == expected[first])
        ++first;
    EXPECT_EQ(first, expected.size()) << "first wrong byte";
}

namespace {
// A dynamic block of literals only: literal/length code 'a' -> 0, 'b' -> 10, end -> 11, and a
// distance set of one code of length distLen (1), or none (0).
Bytes literalBlock(int distLen) {
    BitWriter w;
    w.bits(1, 1), w.bits(2, 2);
    w.bits(0, 5);  // HLIT 257
    w.bits(0, 5);  // HDIST 1
    w.bits(14, 4); // HCLEN 18
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int clen[19] = {};
    clen[0] = 1, clen[1] = 2, clen[2] = 2; // code-length codes: 0 -> 0, 1 -> 10, 2 -> 11
    for (int i = 0; i < 18; ++i)
        w.bits(static_cast<uint32_t>(clen[order[i]]), 3);
    auto emitLen = [&](int l) {
        if (l == 0)
            w.code(0, 1);
        else if (l == 1)
            w.code(2, 2);
        else
            w.code(3, 2);
    };
    for (int s = 0; s < 257; ++s)
        emitLen(s == 'a' ? 1 : (s == 'b' || s == 256) ? 2 : 0);
    emitLen(distLen);
    w.code(0, 1); // 'a'
    w.code(2, 2); // 'b'
    w.code(3, 2); // end of block
    return w.finish();
}
} // namespace

TEST(Inflate, IncompleteDistanceSetsAllowedByTheFormat) {
    // One distance code of one bit, or none at all, is valid deflate (a block of literals).
    for (int distLen : {1, 0}) {
        Bytes out;
        size_t produced = 0;
        ASSERT_TRUE(inflate(literalBlock(distLen), out, 4, &produced)) << distLen;
        EXPECT_EQ(produced, 2u);
        EXPECT_EQ(out[0], 'a');
        EXPECT_EQ(out[1], 'b');
    }
}

// Damaged streams of pictures and text long enough for the main loop: every bit flip and cut
// decodes or fails inside the output, and the output always has exactly the room asked for.
TEST(Inflate, DamagedLongStreamsStayInsideTheOutput) {
    ZlibBinding z;
    ASSERT_TRUE(z.bind());
    const Bytes data = sampleData(6000);
    uint64_t len = ZlibBinding::compressBound(data.size());
    Bytes packed(len);
    ASSERT_TRUE(z.compress(packed.data(), len, data.data(), data.size(), 6));
    packed.resize(len);
    uint32_t seed = 17;
    for (int round = 0; round < 600; ++round) {
        Bytes damaged = packed;
        seed = seed * 1664525u + 1013904223u;
        const size_t bit = (seed >> 8) % (damaged.size() * 8);
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        if (round % 3 == 0) damaged.resize(damaged.size() - (seed >> 4) % (damaged.size() / 2));
        const size_t room = round % 2 ? data.size() : data.size() / 2 + (seed >> 20) % 3000;
        auto out = std::make_unique<uint8_t[]>(room); // exactly the room, for the sanitizer
        size_t produced = 0;
        Inflate({out.get(), room}, damaged, produced);
        ASSERT_LE(produced, room);
    }
}

TEST(Inflate, GarbageNeverOverrunsTheOutput) {
    uint32_t s = 99;
    for (int round = 0; round < 2000; ++round) {
        Bytes in(2 + round % 200);
        for (auto& b : in)
            b = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
        Bytes out;
        size_t produced = 0;
        inflate(in, out, static_cast<size_t>(round % 64), &produced);
        EXPECT_LE(produced, static_cast<size_t>(round % 64));
    }
}

// The own CRC-32 against zlib's at every length and alignment around the eight-byte steps, and
// continued over pieces; the check value of "123456789" is the format's published one.
TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
    const std::string check = "123456789";
    EXPECT_EQ(Crc32(0, {reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
    EXPECT_EQ(Crc32(0, {}), 0u);
    ZlibBinding z;
    ASSERT_TRUE(z.bind());
    Bytes data(300);
    uint32_t seed = 5;
    for (auto& b : data)
        b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t n = 0; n + offset <= data.size(); n += (n < 40 ? 1 : 37)) {
            const std::span<const uint8_t> piece(data.data() + offset, n);
            ASSERT_EQ(Crc32(0, piece), z.crc32(piece)) << "offset " << offset << " length " << n;
            const size_t cut = n / 3;
            EXPECT_EQ(Crc32(Crc32(0, piece.first(cut)), piece.subspan(cut)), z.crc32(piece));
        }
}
