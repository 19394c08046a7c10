#pragma once
// Bounds-checked little- and big-endian reads over a byte view. Every reader of the library goes
// through these, so a truncated or lying file yields std::nullopt instead of an overread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace imaging {

using ByteView = std::span<const uint8_t>;

inline bool inRange(ByteView v, int64_t offset, int64_t count) {
    return offset >= 0 && count >= 0 && offset <= static_cast<int64_t>(v.size()) &&
           count <= static_cast<int64_t>(v.size()) - offset;
}

inline std::optional<uint8_t> u8At(ByteView v, int64_t off) {
    if (!inRange(v, off, 1)) return std::nullopt;
    return v[static_cast<size_t>(off)];
}

inline std::optional<uint16_t> le16At(ByteView v, int64_t off) {
    if (!inRange(v, off, 2)) return std::nullopt;
    const uint8_t* p = v.data() + off;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline std::optional<uint32_t> le32At(ByteView v, int64_t off) {
    if (!inRange(v, off, 4)) return std::nullopt;
    const uint8_t* p = v.data() + off;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline std::optional<int32_t> le32sAt(ByteView v, int64_t off) {
    auto u = le32At(v, off);
    if (!u) return std::nullopt;
    return static_cast<int32_t>(*u);
}

inline std::optional<uint32_t> be32At(ByteView v, int64_t off) {
    if (!inRange(v, off, 4)) return std::nullopt;
    const uint8_t* p = v.data() + off;
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline uint32_t loadBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void storeBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Exact (c * a) / 255 with truncation for 0 <= c, a <= 255, without a division.
inline uint32_t mulDiv255(uint32_t c, uint32_t a) {
    uint32_t v = c * a;
    return (v + 1 + (v >> 8)) >> 8;
}

} // namespace imaging
