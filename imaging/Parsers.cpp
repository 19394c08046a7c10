/*
 * Shared helpers that sort BGRA pixels by their alpha and premultiply them in place, supply grey
 * weights, do range-checked 32-bit and row-size arithmetic, and wrap dlopen and the POSIX file
 * calls. The functions keep no state between calls and do not call one another. Where one can
 * fail, its result says so: false, 0, -1 or nullopt.
 */
#include "imaging/Parsers.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

void AnalyzeAlphaType(std::span<uint8_t> pixels, int32_t width, int32_t height, bool mayModify,
                      bool& hasTransparency, int32_t& kind) {
    const size_t total =
        static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
    const size_t count = std::min(total, pixels.size() / 4);
    bool opaque = true;
    // 0 while the pixels fit premultiplied colour, 1 once a pixel with alpha 0 still carries
    // colour, 2 once straight alpha is proven. State 1 stays open because a picture whose alpha
    // bytes are all 0 counts as opaque.
    int state = 0;
    if (kind != -1) {
        size_t zeros = 0, full = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = pixels.data() + i * 4;
            const uint8_t a = p[3];
            if (a == 0) {
                if (state == 0 && (p[0] | p[1] | p[2]) != 0) state = 1;
                ++zeros;
            } else if (a == 255) {
                if (state == 1) {
                    state = 2;
                    break;
                }
                ++full;
            } else if (state == 1 || p[0] > a || p[1] > a || p[2] > a) {
                state = 2;
                break;
            }
        }
        // The pixel that breaks the loop is never counted, so an early exit cannot look opaque.
        opaque = (zeros == total || full == total);
    }
    if (opaque) {
        kind = 1;
        hasTransparency = false;
        if (mayModify)
            for (size_t i = 0; i < count; ++i)
                pixels[i * 4 + 3] = 255;
        return;
    }
    hasTransparency = true;
    if (state == 0) {
        kind = 7;
        return;
    }
    kind = 6;
    if (!mayModify) return;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels.data() + i * 4;
        const uint32_t a = p[3];
        if (a == 0) {
            std::memset(p, 0, 4);
        } else if (a != 255) {
            // Division truncates: 200 at alpha 128 becomes 25600 / 255 = 100. No channel ends
            // above its alpha.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(p[c] * a / 255);
        }
    }
}

void GrayScaleWeights(int32_t formula, float& wR, float& wG, float& wB) {
    switch (formula) {
    case -1:
        wR = 1.0f, wG = 1.0f, wB = 1.0f;
        break;
    case 1:
        wR = 0.213f, wG = 0.715f, wB = 0.072f;
        break;
    case 2:
        wR = 0.333f, wG = 0.334f, wB = 0.333f;
        break;
    case 3:
        wR = 0.8f, wG = 0.1f, wB = 0.1f;
        break;
    case 4:
        wR = 0.1f, wG = 0.8f, wB = 0.1f;
        break;
    case 5:
        wR = 0.1f, wG = 0.1f, wB = 0.8f;
        break;
    case 6:
        wR = 0.45f, wG = 0.45f, wB = 0.1f;
        break;
    case 7:
        wR = 0.1f, wG = 0.45f, wB = 0.45f;
        break;
    default:
        wR = 0.299f, wG = 0.587f, wB = 0.114f;
        break;
    }
}

uint32_t SwapEndianLong(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::optional<int32_t> PaddedRowBytes(uint32_t bitsPerPixel, int32_t width) {
    // 24 bits by 5 pixels gives 120 + 31 = 151, cut to 128 bits, or 16 bytes.
    const int64_t bits = static_cast<int64_t>(bitsPerPixel) * width + 31;
    if (width < 0 || bits > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>((bits & ~int64_t{31}) / 8);
}

uint32_t PeekLong(const void* address) {
    uint32_t v;
    // memcpy allows an unaligned address; the value is in host byte order.
    std::memcpy(&v, address, 4);
    return v;
}

uint32_t OffsetAddressUnsigned(uint32_t address, int32_t offset) {
    const int64_t sum = static_cast<int64_t>(address) + offset;
    if (sum < 0 || sum > 0xFFFFFFFFll) return 0;
    return static_cast<uint32_t>(sum);
}

bool DllHasExport(const std::string& library, const std::string& function) {
    void* h = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return false;
    const bool found = dlsym(h, function.c_str()) != nullptr;
    dlclose(h);
    return found;
}

int OpenFileUnicodeAware(const std::string& path, bool forReading) {
    if (forReading) return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    const mode_t mode = (::stat(path.c_str(), &st) == 0) ? (st.st_mode & 07777) : 0644;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    // open ignores the mode for an existing file and applies the umask to a new one, so the mode
    // is set again here.
    if (fd >= 0) ::fchmod(fd, mode);
    return fd;
}

bool DeleteFileUnicodeAware(const std::string& path) {
    struct stat st {};
    // lstat looks at a link itself, so a dangling link can still be deleted, while
    // FileExistsUnicodeAware follows links and reports it missing.
    if (::lstat(path.c_str(), &st) != 0) return false;
    return ::unlink(path.c_str()) == 0;
}

bool FileExistsUnicodeAware(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace imaging
