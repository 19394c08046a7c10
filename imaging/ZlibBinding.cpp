/*
 * Loads zlib at run time and wraps its calls so that a missing library or export becomes a false
 * or zero result, and does the same for calls into any named library. LocateZlib picks the first
 * candidate with crc32, and bind() opens it, keeps the handle in gBound for later bindings and
 * copies its entry points into the object. ZlibInflater borrows those pointers, so its binding
 * must outlive it and begin() must succeed before read(). cCDECL keeps its own handle and shares
 * nothing with the zlib part.
 */
#include "imaging/ZlibBinding.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace imaging {

namespace {
// Guards gCandidates and gBound; gDisabled is atomic and is read without it.
std::mutex gMutex;
std::vector<std::string> gCandidates{"libz.so.1", "libz.so"};
std::atomic<bool> gDisabled{false};
// The library found for the current candidates, bound once: a dlopen per image costs more than
// decoding a small one.
struct Bound {
    // With a null handle this tells "searched and found nothing" from "not searched yet", so a
    // failed search is not repeated for each image.
    bool tried = false;
    void* handle = nullptr;
};
Bound gBound;

bool envDisabled() {
    const char* v = std::getenv("TORVANE_IMAGING_NO_ZLIB");
    // Unset, empty or starting with '0' leaves zlib on: "0" keeps it, "1" or "yes" disables it.
    return v && *v && *v != '0';
}
} // namespace

void setZlibCandidates(std::vector<std::string> names) {
    std::lock_guard lock(gMutex);
    gCandidates = std::move(names);
    // Makes the next bind() search the new names. The old handle is not closed, so function
    // pointers held by existing bindings stay valid.
    gBound = {};
}

void setZlibDisabled(bool disabled) {
    gDisabled = disabled;
}
bool zlibDisabled() {
    return gDisabled || envDisabled();
}

bool LocateZlib(ZlibLocation& out) {
    out = {};
    if (zlibDisabled()) return false;
    std::vector<std::string> names;
    {
        // Works on a copy, so the lock is not held during dlopen and setZlibCandidates can replace
        // the list meanwhile.
        std::lock_guard lock(gMutex);
        names = gCandidates;
    }
    // Counts down from the list size so that 0 remains free for "none": with the two default
    // names, libz.so.1 gives 2 and libz.so gives 1.
    int32_t index = static_cast<int32_t>(names.size());
    for (const auto& name : names) {
        if (void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            const bool has2 = dlsym(h, "compress2") != nullptr;
            const bool hasCrc = dlsym(h, "crc32") != nullptr;
            // Drops only the probe's own reference; bind() opens the library again by name. A
            // library that loads but lacks crc32 is passed over for the next candidate.
            dlclose(h);
            if (hasCrc) {
                out.libraryName = name;
                out.index = index;
                out.hasCompress2 = has2;
                return true;
            }
        }
        --index;
    }
    return false;
}

bool ZlibBinding::bind() {
    *this = ZlibBinding{};
    // Comes after the reset and before gBound is consulted: a disabled bind leaves the object
    // unbound, yet the cached handle survives for when zlib is enabled again.
    if (zlibDisabled()) return false;
    void* handle = nullptr;
    {
        std::lock_guard lock(gMutex);
        handle = gBound.handle;
        if (gBound.tried && !handle) return false;
    }
    if (!handle) {
        ZlibLocation where;
        if (LocateZlib(where)) handle = dlopen(where.libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
        std::lock_guard lock(gMutex);
        gBound.tried = true;
        gBound.handle = handle; // stays loaded for the rest of the run
    }
    if (!handle) return false;
    handle_ = handle;
    // Only crc32 is required. Any other pointer may be null, so the methods using them test first
    // and fail or fall back.
    crc32_ = reinterpret_cast<Crc32Fn>(dlsym(handle_, "crc32"));
    uncompress_ = reinterpret_cast<UncompressFn>(dlsym(handle_, "uncompress"));
    compress2_ = reinterpret_cast<Compress2Fn>(dlsym(handle_, "compress2"));
    compress_ = reinterpret_cast<CompressFn>(dlsym(handle_, "compress"));
    deflateInit2_ = dlsym(handle_, "deflateInit2_");
    deflate_ = dlsym(handle_, "deflate");
    deflateEnd_ = dlsym(handle_, "deflateEnd");
    inflateInit_ = dlsym(handle_, "inflateInit_");
    inflate_ = dlsym(handle_, "inflate");
    inflateEnd_ = dlsym(handle_, "inflateEnd");
    if (!crc32_) {
        handle_ = nullptr;
        return false;
    }
    return true;
}

uint32_t ZlibBinding::crc32Continue(uint32_t crc, std::span<const uint8_t> data) const {
    if (!crc32_) return 0;
    unsigned long c = crc;
    const uint8_t* p = data.data();
    size_t left = data.size();
    // Runs once even for empty data. Longer data is chained through c: 0xA0000000 bytes take three
    // calls, two of 0x40000000 and one of 0x20000000.
    do { // crc32 takes a 32-bit length
        const unsigned int n = static_cast<unsigned int>(std::min<size_t>(left, 0x40000000u));
        c = crc32_(c, p, n);
        p += n;
        left -= n;
    } while (left > 0);
    return static_cast<uint32_t>(c);
}

uint32_t ZlibBinding::crc32(std::span<const uint8_t> data) const {
    return crc32Continue(0, data);
}

bool ZlibBinding::uncompress(uint8_t* dest, uint64_t& destLen, const uint8_t* src, uint64_t srcLen) const {
    if (!uncompress_) return false;
    // destLen is the capacity of dest on entry. It is overwritten even when the call fails, but
    // left alone when uncompress is missing.
    unsigned long len = static_cast<unsigned long>(destLen);
    const int rc = uncompress_(dest, &len, src, static_cast<unsigned long>(srcLen));
    destLen = len;
    return rc == 0;
}

bool ZlibBinding::compress(uint8_t* dest, uint64_t& destLen, const uint8_t* src, uint64_t srcLen,
                           int level) const {
    unsigned long len = static_cast<unsigned long>(destLen);
    // Stays -1 when neither export exists, so the result is false. The level has no effect on the
    // plain compress path.
    int rc = -1;
    if (compress2_)
        rc = compress2_(dest, &len, src, static_cast<unsigned long>(srcLen), level);
    else if (compress_)
        rc = compress_(dest, &len, src, static_cast<unsigned long>(srcLen));
    destLen = len;
    return rc == 0;
}

using detail::ZStream;

bool ZlibBinding::compressFiltered(uint8_t* dest, uint64_t& destLen, const uint8_t* src,
                                   uint64_t srcLen) const {
    // The stream record counts input and output space in 32 bits, so larger buffers take the
    // compress() route as well.
    if (!deflateInit2_ || !deflate_ || !deflateEnd_ || srcLen > 0xFFFFFFFFu || destLen > 0xFFFFFFFFu)
        return compress(dest, destLen, src, srcLen, 9);
    using InitFn = int (*)(ZStream*, int, int, int, int, int, const char*, int);
    using DeflateFn = int (*)(ZStream*, int);
    using EndFn = int (*)(ZStream*);
    // Zeroed allocator fields make zlib use its own memory functions.
    ZStream zs{};
    constexpr int kDeflated = 8, kFiltered = 1, kFinish = 4, kStreamEnd = 1;
    // zlib checks the first character of the version string and the record size, and refuses the
    // stream if they don't match its own.
    if (reinterpret_cast<InitFn>(deflateInit2_)(&zs, 9, kDeflated, 15, 8, kFiltered, "1.2.13",
                                                static_cast<int>(sizeof(ZStream))) != 0)
        return compress(dest, destLen, src, srcLen, 9);
    zs.next_in = src;
    zs.avail_in = static_cast<unsigned int>(srcLen);
    zs.next_out = dest;
    zs.avail_out = static_cast<unsigned int>(destLen);
    // All input and output space is handed over in one call, so only kStreamEnd means the result
    // fitted; a dest that is too small returns false with destLen at the bytes written so far.
    const int rc = reinterpret_cast<DeflateFn>(deflate_)(&zs, kFinish);
    destLen = zs.total_out;
    reinterpret_cast<EndFn>(deflateEnd_)(&zs);
    return rc == kStreamEnd;
}

ZlibInflater::~ZlibInflater() {
    // open_ is set only after inflateInit_ succeeds, so there is zlib state to free exactly then.
    if (open_) reinterpret_cast<int (*)(ZStream*)>(zlib_.inflateEnd_)(&stream_);
}

bool ZlibInflater::begin(const uint8_t* src, uint64_t length) {
    if (!zlib_.canStream() || length > 0xFFFFFFFFu) return false;
    stream_ = {};
    if (reinterpret_cast<int (*)(ZStream*, const char*, int)>(zlib_.inflateInit_)(
            &stream_, "1.2.13", static_cast<int>(sizeof(ZStream))) != 0)
        return false;
    open_ = true;
    // The input is not copied: src must stay valid and unchanged until the last read().
    stream_.next_in = src;
    stream_.avail_in = static_cast<unsigned int>(length);
    return true;
}

ZlibInflater::Status ZlibInflater::read(uint8_t* out, size_t n, size_t& produced) {
    produced = 0;
    if (!open_) return Error;
    using InflateFn = int (*)(ZStream*, int);
    constexpr int kStreamEnd = 1, kBufError = -5;
    while (produced < n) {
        stream_.next_out = out + produced;
        stream_.avail_out = static_cast<unsigned int>(std::min<size_t>(n - produced, 0x40000000u));
        const unsigned int before = stream_.avail_out;
        const int rc = reinterpret_cast<InflateFn>(zlib_.inflate_)(&stream_, 0);
        // Counted before rc is examined, so bytes written ahead of an error or the stream's end
        // are still reported.
        produced += before - stream_.avail_out;
        if (rc == kStreamEnd) return StreamEnd;
        // Running out of buffer is fatal only if the call wrote nothing. Truncated input ends this
        // way: its last bytes are delivered, then a call without progress returns Error.
        if (rc == kBufError && before != stream_.avail_out) continue;
        if (rc != 0) return Error;
    }
    return Progress;
}

cCDECL::~cCDECL() = default; // like the old bridge, a loaded library stays loaded

bool cCDECL::DllLoad(const std::string& name) {
    module_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) return false;
    // Forces a fresh lookup, since resolved_ may point into a previously loaded library even if
    // the function name is the same.
    resolveFlag_ = true;
    return true;
}

bool cCDECL::DllUnload() {
    if (!module_) return false;
    const bool ok = dlclose(module_) == 0;
    module_ = nullptr;
    // The address is useless once the module is gone; null makes CallFunc look the name up again.
    resolved_ = nullptr;
    return ok;
}

cCDECL::CallResult cCDECL::CallFunc(const std::string& function, std::span<const intptr_t> parms) {
    CallResult r;
    if (!module_) {
        r.error = kErrNotLoaded;
        r.source = "cCDECL";
        r.description = "DLL not loaded";
        return r;
    }
    // A failed lookup leaves the cached name and address as they were, so a call to the earlier
    // function still needs no new lookup.
    if (function != resolvedName_ || resolveFlag_ || !resolved_) {
        ++lookups_;
        void* sym = dlsym(module_, function.c_str());
        if (!sym) {
            r.error = kErrNoFunction;
            r.source = "cCDECL";
            r.description = "Failed to locate function: " + function;
            return r;
        }
        resolved_ = sym;
        resolveFlag_ = false;
        resolvedName_ = function;
    }
    // Checked after the lookup, so an unknown function with six arguments reports kErrNoFunction,
    // not kErrTooManyParams.
    if (parms.size() > 5) {
        r.error = kErrTooManyParams;
        r.source = "cCDECL";
        r.description = "Too many parameters";
        return r;
    }
    // Integer arguments travel in registers on this platform, so one pointer type per arity
    // serves every export whose arguments are integers or addresses.
    using F0 = intptr_t (*)();
    using F1 = intptr_t (*)(intptr_t);
    using F2 = intptr_t (*)(intptr_t, intptr_t);
    using F3 = intptr_t (*)(intptr_t, intptr_t, intptr_t);
    using F4 = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t);
    using F5 = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    const auto& a = parms;
    // Cleared so that lastError_ reflects this call alone; the early error returns above leave the
    // previous value in place.
    errno = 0;
    switch (parms.size()) {
    case 0:
        r.value = reinterpret_cast<F0>(resolved_)();
        break;
    case 1:
        r.value = reinterpret_cast<F1>(resolved_)(a[0]);
        break;
    case 2:
        r.value = reinterpret_cast<F2>(resolved_)(a[0], a[1]);
        break;
    case 3:
        r.value = reinterpret_cast<F3>(resolved_)(a[0], a[1], a[2]);
        break;
    case 4:
        r.value = reinterpret_cast<F4>(resolved_)(a[0], a[1], a[2], a[3]);
        break;
    // Only five arguments reach this case, as larger counts were rejected above.
    default:
        r.value = reinterpret_cast<F5>(resolved_)(a[0], a[1], a[2], a[3], a[4]);
        break;
    }
    lastError_ = errno;
    return r;
}

} // namespace imaging
