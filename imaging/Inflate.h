#pragma once
// The PNG reader's own decompressor: a zlib-wrapped deflate stream into a buffer whose size is
// known beforehand. The two header bytes are skipped unread and the Adler-32 trailer is not
// checked, so a stream with a damaged wrapper still decodes.
#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging {

// Decodes into out (at most out.size() bytes). True when the final block was decoded without a
// failure; produced then tells how many bytes were decoded. Matches are copied in blocks of up to 32
// bytes, so up to 31 bytes of out past produced may have been written over; nothing outside out
// ever is.
// Input bytes past the end read as zero bits while a Huffman symbol is looked up, but a block
// header, a stored block or extra bits needed beyond the end fail the stream.
bool Inflate(std::span<uint8_t> out, std::span<const uint8_t> in, size_t& produced);

} // namespace imaging
