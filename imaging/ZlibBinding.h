#pragma once
// zlib is optional and found at run time (dlopen), never linked: the PNG reader falls back on its
// own inflate and skips CRC checks without it, and the PNG writer needs it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imaging {

namespace detail {
// zlib's stream record, laid out as the library's ABI has it since its first release.
struct ZStream {
    const unsigned char* next_in;
    unsigned int avail_in;
    unsigned long total_in;
    unsigned char* next_out;
    unsigned int avail_out;
    unsigned long total_out;
    const char* msg;
    void* state;
    void* zalloc;
    void* zfree;
    void* opaque;
    int data_type;
    unsigned long adler;
    unsigned long reserved;
};
} // namespace detail

struct ZlibLocation {
    std::string libraryName; // the name that loaded
    int32_t index = 0;       // 0 none, 1 the second candidate, 2 the first
    bool hasCompress2 = false;
};

// The candidate library names, most wanted first, and a switch that makes zlib look absent
// (tests run both ways; TORVANE_IMAGING_NO_ZLIB=1 in the environment does the same).
void setZlibCandidates(std::vector<std::string> names);
void setZlibDisabled(bool disabled);
bool zlibDisabled();

// Finds a library exporting crc32 among the candidates. True when found.
bool LocateZlib(ZlibLocation& out);

// The process-wide binding of the zlib calls the PNG coders make, bound once by name.
class ZlibBinding {
public:
    // Binds the library LocateZlib finds; false when there is none.
    bool bind();
    bool bound() const { return handle_ != nullptr; }
    bool hasCompress2() const { return compress2_ != nullptr; }
    // crc32 of the bytes; 0 when the call cannot be made.
    uint32_t crc32(std::span<const uint8_t> data) const;
    uint32_t crc32Continue(uint32_t crc, std::span<const uint8_t> data) const;
    // uncompress into dest; destLen comes back as the produced length. True on zlib's Z_OK.
    bool uncompress(uint8_t* dest, uint64_t& destLen, const uint8_t* src, uint64_t srcLen) const;
    // compress2 at the level when the library has it, else compress. True on Z_OK.
    bool compress(uint8_t* dest, uint64_t& destLen, const uint8_t* src, uint64_t srcLen, int level) const;
    // Level 9 with the strategy meant for filtered image rows (as PNG writers use), through the
    // stream interface; falls back on compress() when the library lacks it.
    bool compressFiltered(uint8_t* dest, uint64_t& destLen, const uint8_t* src, uint64_t srcLen) const;
    static uint64_t compressBound(uint64_t srcLen) {
        return srcLen + (srcLen >> 12) + (srcLen >> 14) + (srcLen >> 25) + 13;
    }

    bool canStream() const { return inflateInit_ && inflate_ && inflateEnd_; }

private:
    friend class ZlibInflater;
    using Crc32Fn = unsigned long (*)(unsigned long, const unsigned char*, unsigned int);
    using UncompressFn = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long);
    using Compress2Fn = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long, int);
    using CompressFn = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long);
    void* handle_ = nullptr;
    Crc32Fn crc32_ = nullptr;
    UncompressFn uncompress_ = nullptr;
    Compress2Fn compress2_ = nullptr;
    CompressFn compress_ = nullptr;
    void* deflateInit2_ = nullptr;
    void* deflate_ = nullptr;
    void* deflateEnd_ = nullptr;
    void* inflateInit_ = nullptr;
    void* inflate_ = nullptr;
    void* inflateEnd_ = nullptr;
};

// zlib's streaming decompression, so a reader can take its rows a few at a time instead of
// decompressing the whole picture into one buffer first.
class ZlibInflater {
public:
    enum Status { Progress, StreamEnd, Error };
    explicit ZlibInflater(const ZlibBinding& zlib) : zlib_(zlib) {}
    ~ZlibInflater();
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;
    bool begin(const uint8_t* src, uint64_t length);
    // Writes up to n bytes; produced tells how many. Progress until the stream's end or an error.
    Status read(uint8_t* out, size_t n, size_t& produced);

private:
    const ZlibBinding& zlib_;
    detail::ZStream stream_{};
    bool open_ = false;
};

// Generic late-bound calls of a shared library's exports with up to five integer arguments.
// Lookups are cached by name until the next DllLoad. Errors come back in the result, with the
// numbers and texts callers of the old call bridge knew.
class cCDECL {
public:
    static constexpr uint32_t kErrNotLoaded = 0x80040000u;
    static constexpr uint32_t kErrNoFunction = 0x80040001u;
    static constexpr uint32_t kErrTooManyParams = 0x80040002u;

    struct CallResult {
        intptr_t value = 0;
        uint32_t error = 0; // 0 when the call was made
        std::string source;
        std::string description;
    };

    cCDECL() = default;
    ~cCDECL();
    cCDECL(const cCDECL&) = delete;
    cCDECL& operator=(const cCDECL&) = delete;

    bool DllLoad(const std::string& name);
    bool DllUnload();
    CallResult CallFunc(const std::string& function, std::span<const intptr_t> parms);
    int32_t LastError() const { return lastError_; }
    int lookupCount() const { return lookups_; } // how often an export was looked up (tests)

private:
    void* module_ = nullptr;
    void* resolved_ = nullptr;
    std::string resolvedName_;
    bool resolveFlag_ = false;
    int32_t lastError_ = 0;
    int lookups_ = 0;
};

} // namespace imaging
