#pragma once
// The PNG reader's own decompressor: a zlib-wrapped deflate stream into a buffer whose size is
// known beforehand. The two header bytes are skipped unread and the Adler-32 trailer is not
// checked, so a stream with a damaged wrapper still decodes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace imaging {

// Decodes into out (at most out.size() bytes). True when the final block was decoded without a
// failure; produced then tells how many bytes were decoded. Matches are copied in blocks of up to 32
// bytes, so up to 31 bytes of out past produced may have been written over; nothing outside out
// ever is.
// Input bytes past the end read as zero bits while a Huffman symbol is looked up, but a block
// header, a stored block or extra bits needed beyond the end fail the stream.
// `in` may lie at the end of the memory `out` begins (a stream unpacked in place): each input byte
// is read before anything is written at it as long as what is decoded, and the 31 bytes past it,
// stay before what is yet to be read. Where they would not, what is decoded is garbage but nothing
// outside `out` is written, and no input is read outside `in`: the caller checks what it gets.
bool Inflate(std::span<uint8_t> out, std::span<const uint8_t> in, size_t& produced);

// The same decompressor handing its output out a piece at a time, holding no more than the window
// matches reach back into and half a megabyte decoded ahead: for pictures whose pixels are read a
// row at a time, never all at once. The input is the whole stream, and must outlive the reader.
class InflateStream {
public:
    explicit InflateStream(std::span<const uint8_t> in);
    ~InflateStream();
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    enum Status { More, End, Error };
    // Fills `out` as far as the stream goes; produced tells how much. End once the stream is
    // decoded and handed out (with nothing produced), Error for damaged data (what was decoded
    // before the damage was handed out first).
    Status read(std::span<uint8_t> out, size_t& produced);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace imaging
