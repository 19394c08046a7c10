/*
 * Holds the pixel buffer of a picture through its life: allocation, move, release, and loading
 * from a file or a byte array. Both load entry points check their input and meet in
 * LoadImageFromSource, which empties the object, then offers the data to one reader after another,
 * with the platform bridge as the last resort. Success is judged by whether a pixel buffer exists
 * afterwards, not by what a reader returned. Buffer, size, image type, alpha flag and device
 * context id change together, so allocate and DestroyDIB are the places that keep them in step.
 */
#include "imaging/cImage32.h"

#include "imaging/BmpReader.h"
#include "imaging/GdipBridge.h"
#include "imaging/GifReader.h"
#include "imaging/IcoReader.h"
#include "imaging/Parsers.h"
#include "imaging/PngReader.h"
#include "imaging/ZlibBinding.h"

#include <atomic>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {
// Starts at 1 because 0 means "no device context". It is shared by all images and atomic, so
// images used on different threads still draw distinct ids.
std::atomic<uintptr_t> gNextDC{1};

// Closes a descriptor when the load is over.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// pread may return fewer bytes than asked, so the loop continues from what has arrived: with 4096
// of 10000 bytes read, the next call asks for 5904 at offset 4096. End of file before size counts
// as failure, and out is then only partly filled. The descriptor's own position is not moved.
bool readWholeFile(int fd, int64_t size, std::vector<uint8_t>& out) {
    out.resize(static_cast<size_t>(size));
    int64_t done = 0;
    while (done < size) {
        const ssize_t r = ::pread(fd, out.data() + done, static_cast<size_t>(size - done), done);
        if (r <= 0) return false;
        done += r;
    }
    return true;
}
} // namespace

cImage32::cImage32() {
    // Every platform this runs on draws with per-pixel alpha: the blend is on and allowed.
    capabilities_ = kCapAlphaBlend | kCapAlphaBlendAllowed;
    // Must follow the assignment above, which would otherwise wipe the codec bit this call may
    // set. High quality interpolation then starts on only if the bridge answered.
    setGDIplusEnabled(true);
    if (isGDIplusEnabled()) highQuality_ = true;
}

cImage32::~cImage32() {
    DestroyDIB();
}

cImage32::cImage32(cImage32&& other) noexcept {
    takeFrom(other);
}

cImage32& cImage32::operator=(cImage32&& other) noexcept {
    // Without this test a self-assignment would free the pixels it is about to take.
    if (this != &other) {
        DestroyDIB();
        takeFrom(other);
    }
    return *this;
}

void cImage32::takeFrom(cImage32& o) noexcept {
    tag_ = std::move(o.tag_);
    pngProperties_ = std::move(o.pngProperties_);
    highQuality_ = o.highQuality_;
    bits_ = std::move(o.bits_);
    height_ = o.height_;
    width_ = o.width_;
    memoryDC_ = o.memoryDC_;
    dibSelected_ = o.dibSelected_;
    capabilities_ = o.capabilities_;
    imageType_ = o.imageType_;
    manageOwnDC_ = o.manageOwnDC_;
    alpha_ = o.alpha_;
    gdiToken_ = o.gdiToken_;
    source_ = std::move(o.source_);
    lastLoadError_ = std::move(o.lastLoadError_);
    // Moving bits_ already left the source null; the plain members need resetting by hand so that
    // its byteCount() is 0 and its device context id has one owner. Its capabilities and
    // manageOwnDC_ stay, so it can be allocated again.
    o.width_ = o.height_ = 0;
    o.memoryDC_ = 0;
    o.dibSelected_ = false;
    o.imageType_ = ImageTypes::None;
    o.alpha_ = false;
}

void cImage32::setManageOwnDC(bool manage) {
    if (!manage) {
        if (memoryDC_) {
            dibSelected_ = false;
            memoryDC_ = 0;
        }
    } else if (!memoryDC_ && Handle()) {
        // With no image yet, no id is drawn here; allocate does it later because manageOwnDC_ is
        // set.
        memoryDC_ = gNextDC++;
    }
    manageOwnDC_ = manage;
}

void cImage32::setAlphaBlendFriendly(bool enabled) {
    if (!enabled)
        capabilities_ &= ~kCapAlphaBlend;
    else if (capabilities_ & kCapAlphaBlendAllowed)
        capabilities_ |= kCapAlphaBlend;
}

// The bit is cleared first and set again only if the platform check succeeds, so a request to
// enable can leave it off; callers must ask isGDIplusEnabled(). The token is local and not kept.
void cImage32::setGDIplusEnabled(bool enabled) {
    if (enabled == isGDIplusEnabled()) return;
    capabilities_ &= ~kCapPlatformCodecs;
    if (!enabled || (capabilities_ & kCapTooOld)) return;
    uint32_t token = 0;
    if (isGDIplusOk(token, false)) capabilities_ |= kCapPlatformCodecs;
}

bool cImage32::isZlibEnabled() {
    ZlibLocation where;
    return LocateZlib(where);
}

bool cImage32::InitializeDIB(int32_t width, int32_t height) {
    return allocate(width, height, true);
}

bool cImage32::InitializeDIBUncleared(int32_t width, int32_t height) {
    return allocate(width, height, false);
}

// The old image goes first, so any failure leaves the object empty. A negative height is taken as
// its absolute value: 100 x -50 gives 5000 pixels and 20000 bytes.
bool cImage32::allocate(int32_t width, int32_t height, bool cleared) {
    DestroyDIB();
    if (width < 0 || height == 0) return false;
    if (height < 0) {
        // INT32_MIN has no positive int32_t counterpart, so negating it would overflow.
        if (height == INT32_MIN) return false;
        height = -height;
    }
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (width == 0 || pixels > kMaxImagePixels) return false;
    // calloc: large buffers come as fresh zero pages, so a blank image costs no clearing pass; a
    // reused block of the heap is cleared, which a decoder about to write every pixel skips.
    auto* p = static_cast<uint8_t*>(cleared ? std::calloc(static_cast<size_t>(pixels), 4)
                                            : std::malloc(static_cast<size_t>(pixels) * 4));
    if (!p) return false;
    bits_.reset(p);
    width_ = width;
    height_ = height;
    if (manageOwnDC_ && !memoryDC_) memoryDC_ = gNextDC++;
    alpha_ = true;
    imageType_ = ImageTypes::Memory;
    return true;
}

// Safe to repeat on an empty object. Capabilities, tag, PNG properties and manageOwnDC_ survive;
// the kept source bytes go together with the pixels.
void cImage32::DestroyDIB() {
    if (memoryDC_) {
        dibSelected_ = false;
        memoryDC_ = 0;
    }
    if (bits_) {
        bits_.reset();
        source_.clear();
        source_.shrink_to_fit();
    }
    width_ = height_ = 0;
    dibSelected_ = false;
    alpha_ = false;
    imageType_ = ImageTypes::None;
}

void cImage32::EraseDIB() {
    if (!bits_) return;
    std::memset(bits_.get(), 0, byteCount());
    imageType_ = ImageTypes::Memory;
    alpha_ = true;
}

uintptr_t cImage32::LoadDIBinDC(bool load) {
    if (load) {
        if (!bits_) return 0;
        if (!memoryDC_) memoryDC_ = gNextDC++;
        dibSelected_ = true;
        return memoryDC_;
    }
    // An object that manages its own context keeps the id for the next selection; otherwise the
    // next selection draws a new one.
    if (dibSelected_ && !manageOwnDC_) memoryDC_ = 0;
    dibSelected_ = false;
    return 0;
}

uint32_t cImage32::CreateGDIplusToken() {
    uint32_t token = 0;
    return isGDIplusOk(token, true) ? token : 0;
}

bool cImage32::DestroyGDIplusToken(uint32_t token) {
    if (token == 0) return false;
    SwitchGDIplus(token, true);
    return true;
}

bool cImage32::LoadPicture_File(const std::string& fileName, int32_t iconCx, int32_t iconCy, bool saveFormat,
                                int32_t iconBitDepth) {
    const int fd = OpenFileUnicodeAware(fileName, true);
    if (fd < 0) return false;
    FileCloser closer{fd};
    struct stat st {};
    // Needs a regular file of at least 57 bytes, the same minimum the stream loader applies. A
    // refusal here leaves the current image untouched.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 57) return false;
    std::vector<uint8_t> none;
    return LoadImageFromSource(fd, fileName, none, {}, iconCx, iconCy, 0, 0, saveFormat, iconBitDepth);
}

bool cImage32::LoadPicture_Stream(std::span<const uint8_t> inStream, int32_t iconCx, int32_t iconCy,
                                  int64_t streamStart, int64_t streamLength, bool saveFormat,
                                  int32_t iconBitDepth) {
    if (inStream.empty()) return false;
    const auto size = static_cast<int64_t>(inStream.size());
    if (streamStart < 0) streamStart = 0;
    if (streamStart >= size) return false;
    // Zero or negative length means "to the end": 1000 bytes from start 900 gives 100, while an
    // explicit 200 there is refused below.
    if (streamLength <= 0) streamLength = size - streamStart;
    // A range reaching past the array is refused like a short one: the image stays.
    if (streamLength > size - streamStart) return false;
    if (streamLength <= 56) return false;
    std::vector<uint8_t> none;
    return LoadImageFromSource(-1, "", none, inStream, iconCx, iconCy, streamStart, streamLength, saveFormat,
                               iconBitDepth);
}

bool cImage32::LoadPicture_FromOrignalFormat(int32_t iconCx, int32_t iconCy, int32_t iconBitDepth) {
    if (source_.empty()) return false;
    // The copy is needed because loading begins with DestroyDIB, which clears source_ while the
    // span would still point into it.
    const std::vector<uint8_t> copy = source_;
    return LoadPicture_Stream(copy, iconCx, iconCy, 0, 0, true, iconBitDepth);
}

bool cImage32::GetOrginalFormat(std::vector<uint8_t>& outStream) const {
    outStream = source_;
    return !source_.empty();
}

bool cImage32::LoadImageFromSource(int fd, const std::string& fileName, std::vector<uint8_t>& array,
                                   std::span<const uint8_t> bytes, int32_t iconCx, int32_t iconCy,
                                   int64_t streamStart, int64_t streamLength, bool saveFormat,
                                   int32_t iconBitDepth) {
    DestroyDIB();
    lastLoadError_.clear();
    if (iconCx < 0) iconCx = 0;
    if (iconCy < 0) iconCy = 0;
    // Zero passes through to the icon reader unchanged; only values outside 0..32 become 32.
    if (iconBitDepth < 0 || iconBitDepth > 32) iconBitDepth = 32;
    int64_t fileSize = 0;
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return false;
        fileSize = st.st_size;
        if (fileSize > kMaxSourceBytes) {
            lastLoadError_ = "file too large";
            return false;
        }
    }
    try {
        bool taken;
        {
            cPngReader png;
            taken = fd >= 0 ? png.LoadFile(fd, fileName, *this, gdiToken_)
                            : png.LoadStream(bytes, *this, streamStart, streamLength, gdiToken_);
        }
        // The PNG reader works straight from the descriptor; the others need bytes in memory, so a
        // file is read whole only once PNG has declined it.
        if (!taken) {
            if (fd >= 0) {
                if (!readWholeFile(fd, fileSize, array)) return false;
                bytes = array;
                streamStart = 0;
                streamLength = fileSize;
            }
            taken = cGifReader().LoadStream(bytes, *this, streamStart, streamLength);
            if (!taken) {
                cIcoReader ico;
                taken = ico.LoadStream(bytes, iconCx, iconCy, this, streamStart, streamLength, iconBitDepth,
                                       gdiToken_);
            }
            if (!taken) cBmpReader().LoadStream(bytes, *this, streamStart, streamLength);
        }
        bool viaPlatform = false;
        // Also reached when a reader claimed the data but produced no image. A file is handed over
        // by name with an empty range, a stream as its chosen range.
        if (!Handle() && isGDIplusEnabled()) {
            const ByteView range =
                fd >= 0 ? ByteView{}
                        : bytes.subspan(static_cast<size_t>(streamStart), static_cast<size_t>(streamLength));
            if (LoadWithGDIplus(fd >= 0 ? fileName : std::string(), range, *this, gdiToken_)) {
                viaPlatform = true;
                if (saveFormat) {
                    // Keep a PNG of what the platform decoded, since the format itself is not ours.
                    std::vector<uint8_t> png;
                    if (SaveToPNG("", png, *this, gdiToken_)) source_ = std::move(png);
                }
                setImageType(ImageTypes::Png);
            }
        }
        if (!Handle()) return false;
        // After a platform load source_ already holds the PNG made above, so the original bytes
        // must not replace it.
        if (!saveFormat || viaPlatform) return true;
        if (fd < 0) {
            source_.assign(bytes.begin(), bytes.end()); // the whole array, not only the decoded range
        } else if (!array.empty()) {
            source_ = array;
        } else {
            // An empty array means the PNG reader took the file directly, so its bytes are fetched
            // now. If that read fails the load still succeeds, just without a kept source.
            std::vector<uint8_t> whole;
            if (readWholeFile(fd, fileSize, whole)) source_ = std::move(whole);
        }
        return true;
    } catch (const std::bad_alloc&) {
        lastLoadError_ = "out of memory";
        // Drops a half-decoded image, and also a finished one if memory ran out while keeping its
        // source.
        DestroyDIB();
        return false;
    }
}

} // namespace imaging
