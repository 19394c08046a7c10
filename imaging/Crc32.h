#pragma once
// CRC-32 as PNG chunks and zlib use it (reflected polynomial 0xEDB88320, initial and final value
// all ones), computed here so chunks are checked whether or not a zlib library is installed.
#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging {

// The CRC of data continued from crc (0 to start).
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> data);

} // namespace imaging
