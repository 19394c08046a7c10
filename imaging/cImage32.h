#pragma once
// cImage32: one picture as 32-bit premultiplied BGRA pixels, rows bottom-up (the first row in memory
// is the bottom row as seen), scan width exactly Width x 4. Every reader fills one, every renderer,
// effect and writer reads one. Failures are reported through return values; nothing is thrown.
#include "imaging/ImageTypes.h"

#include <any>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace imaging {

class cImage32 {
public:
    cImage32();
    ~cImage32();
    cImage32(const cImage32&) = delete;
    cImage32& operator=(const cImage32&) = delete;

    // Capability bits (see the constructor).
    static constexpr uint32_t kCapAlphaBlend = 1;        // the platform blend is used for drawing
    static constexpr uint32_t kCapPlatformCodecs = 2;    // the platform codec bridge is used
    static constexpr uint32_t kCapAlphaBlendAllowed = 8; // the platform blend may be switched on
    static constexpr uint32_t kCapNoScaledBlend = 16;    // old platforms: no blend for scaled copies
    static constexpr uint32_t kCapTooOld = 32;           // old platforms: no codec bridge

    // --- properties -------------------------------------------------------------------------------
    bool Alpha() const { return alpha_; }
    void setAlpha(bool isAlpha) { alpha_ = isAlpha; }
    bool HighQualityInterpolation() const { return highQuality_; }
    void setHighQualityInterpolation(bool value) { highQuality_ = value; }
    int32_t ImageType() const { return imageType_; }
    void setImageType(int32_t code) { imageType_ = code; } // library-internal setter
    bool ManageOwnDC() const { return manageOwnDC_; }
    void setManageOwnDC(bool manage);
    bool isAlphaBlendFriendly() const { return (capabilities_ & kCapAlphaBlend) != 0; }
    void setAlphaBlendFriendly(bool enabled);
    // Named after the platform's codec library of old; here it means "the platform codec bridge".
    bool isGDIplusEnabled() const { return (capabilities_ & kCapPlatformCodecs) != 0; }
    void setGDIplusEnabled(bool enabled);
    uint32_t gdiToken() const { return gdiToken_; }
    void setGdiToken(uint32_t token) { gdiToken_ = token; }
    const std::any& Tag() const { return tag_; }
    void setTag(std::any value) { tag_ = std::move(value); }
    uint32_t capabilities() const { return capabilities_; }

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint8_t* BitsPointer() { return bits_.get(); }
    const uint8_t* BitsPointer() const { return bits_.get(); }
    int32_t scanWidth() const { return width_ * 4; }
    // Nonzero exactly while the object holds an image.
    uintptr_t Handle() const { return reinterpret_cast<uintptr_t>(bits_.get()); }
    std::span<uint8_t> pixels() { return {bits_.get(), byteCount()}; }
    std::span<const uint8_t> pixels() const { return {bits_.get(), byteCount()}; }
    // Pixel (x, y) with y counted from the top.
    uint8_t* pixelAt(int32_t x, int32_t y) {
        return bits_.get() + (static_cast<size_t>(height_ - 1 - y) * width_ + x) * 4;
    }
    static bool isZlibEnabled();

    // --- life cycle -------------------------------------------------------------------------------
    [[nodiscard]] bool InitializeDIB(int32_t width, int32_t height);
    void DestroyDIB();
    void EraseDIB();
    // Selects the image into the object's memory device context (a drawing target id, 0 = none).
    uintptr_t LoadDIBinDC(bool load);
    uint32_t CreateGDIplusToken();
    bool DestroyGDIplusToken(uint32_t token);

    // --- loading ----------------------------------------------------------------------------------
    bool LoadPicture_File(const std::string& fileName, int32_t iconCx = 0, int32_t iconCy = 0,
                          bool saveFormat = false, int32_t iconBitDepth = 32);
    bool LoadPicture_Stream(std::span<const uint8_t> inStream, int32_t iconCx = 0, int32_t iconCy = 0,
                            int64_t streamStart = 0, int64_t streamLength = 0, bool saveFormat = false,
                            int32_t iconBitDepth = 32);
    bool LoadPicture_FromOrignalFormat(int32_t iconCx = 0, int32_t iconCy = 0, int32_t iconBitDepth = 0);
    bool GetOrginalFormat(std::vector<uint8_t>& outStream) const;
    const std::vector<uint8_t>& sourceBytes() const { return source_; }
    void SetOriginalFormat(std::span<const uint8_t> bytes) { source_.assign(bytes.begin(), bytes.end()); }
    // Why the last load failed beyond "no reader took it", for callers that report to the user.
    const std::string& lastLoadError() const { return lastLoadError_; }

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    size_t byteCount() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4; }
    bool LoadImageFromSource(int fd, const std::string& fileName, std::vector<uint8_t>& array,
                             std::span<const uint8_t> bytes, int32_t iconCx, int32_t iconCy,
                             int64_t streamStart, int64_t streamLength, bool saveFormat,
                             int32_t iconBitDepth);

    std::any tag_;
    bool highQuality_ = false;
    std::unique_ptr<uint8_t, FreeDeleter> bits_;
    int32_t height_ = 0;
    int32_t width_ = 0;
    uintptr_t memoryDC_ = 0;
    bool dibSelected_ = false;
    uint32_t capabilities_ = 0;
    int32_t imageType_ = ImageTypes::Memory;
    bool manageOwnDC_ = false;
    bool alpha_ = false;
    uint32_t gdiToken_ = 0;
    std::vector<uint8_t> source_;
    std::string lastLoadError_;
};

} // namespace imaging
