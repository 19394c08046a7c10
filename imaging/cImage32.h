#pragma once
// cImage32: one picture as 32-bit premultiplied BGRA pixels, rows bottom-up (the first row in memory
// is the bottom row as seen), scan width exactly Width x 4. Every reader fills one, every renderer,
// effect and writer reads one. Failures are reported through return values; nothing is thrown.
#include "imaging/ImageTypes.h"

#include "imaging/DeviceContext.h"

#include <any>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace imaging {

class cPngWriter;

// A rectangle in picture coordinates (y from the top), right and bottom exclusive.
struct RegionRect {
    int32_t left, top, right, bottom;
    bool operator==(const RegionRect&) const = default;
};

class cImage32 {
public:
    cImage32();
    ~cImage32();
    cImage32(const cImage32&) = delete;
    cImage32& operator=(const cImage32&) = delete;
    // Moving hands the pixels over; the moved-from object is empty (image type -1).
    cImage32(cImage32&& other) noexcept;
    cImage32& operator=(cImage32&& other) noexcept;

    // Capability bits (see the constructor).
    static constexpr uint32_t kCapAlphaBlend = 1;        // the platform blend is used for drawing
    static constexpr uint32_t kCapPlatformCodecs = 2;    // the platform codec bridge is used
    static constexpr uint32_t kCapAlphaBlendAllowed = 8; // the platform blend may be switched on
    static constexpr uint32_t kCapNoScaledBlend = 16;    // the platform cannot blend scaled copies
    static constexpr uint32_t kCapTooOld = 32;           // the platform has no codec bridge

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
    // The same, with the pixels left as the allocator gives them: for decoders that write every one.
    [[nodiscard]] bool InitializeDIBUncleared(int32_t width, int32_t height);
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
    // --- pixel access, sizing and export --------------------------------------------------------
    // Colours are COLORREF values: red in bits 0-7, green 8-15, blue 16-23.
    int32_t GetPixel(int32_t x, int32_t y, int32_t* alphaValue = nullptr, bool asPreMultiplied = false) const;
    uintptr_t SetPixel(int32_t x, int32_t y, uint32_t color, int32_t alphaValue = 255,
                       bool isPreMultiplied = false);
    bool GetDIBbits(std::vector<uint8_t>& outStream, bool asBGRformat = true, bool as32bpp = true,
                    bool asWordAligned = true, bool asBottomUp = true, int32_t x = 0, int32_t y = 0,
                    int32_t width = 0, int32_t height = 0, bool asPreMultiplied = true) const;
    bool SetDIBbits(std::span<const uint8_t> inStream, bool isBGRformat = true, bool is32bpp = true,
                    bool isWordAligned = true, bool isBottomUp = true, int32_t dstX = 0, int32_t dstY = 0,
                    int32_t dstWidth = 0, int32_t dstHeight = 0);
    bool GetAlphaMask(std::vector<uint8_t>& outStream, bool asWordAligned = true, bool asBottomUp = true,
                      int32_t x = 0, int32_t y = 0, int32_t width = 0, int32_t height = 0) const;
    // The visible pixels as rectangles: style 0 bounding box, 1 row spans, 2 exact shape. Empty
    // when there is nothing (or no image, or a style outside 0..2). The Qt bridge makes a QRegion.
    std::vector<RegionRect> CreateRegion(int32_t style = 0, int32_t xOffset = 0, int32_t yOffset = 0) const;
    // Copies into target (made when null and returned), scaled to the size; negative sizes mirror.
    std::unique_ptr<cImage32> CopyImageTo(cImage32* target, int32_t newWidth = 0, int32_t newHeight = 0,
                                          bool copyOriginalFormat = false) const;
    void ScaleImage(int32_t destWidth, int32_t destHeight, int32_t& newWidth, int32_t& newHeight,
                    int32_t scaleMode = 1) const;
    bool Resize(int32_t newWidth, int32_t newHeight);
    bool TrimImage(bool updateDIB, int32_t method, int32_t& x, int32_t& y, int32_t& width, int32_t& height);
    // Entries of an icon source: per entry width, height, bit depth, colour count.
    int32_t SourceIconSizes(std::vector<std::array<int32_t, 4>>& sizeArray) const;

    // --- drawing ----------------------------------------------------------------------------------
    bool Render(DeviceContext* destinationDC, int32_t destX = 0, int32_t destY = 0, int32_t destWidth = 0,
                int32_t destHeight = 0, int32_t srcX = 0, int32_t srcY = 0, int32_t srcWidth = 0,
                int32_t srcHeight = 0, int32_t opacity = 100, bool blend = true, bool setHalfTone = true,
                cImage32* destHostDIB = nullptr, int32_t grayScale = -1, float lightAdjustment = 0,
                float angle = 0, bool centerOnDestXY = false);

    // --- effects ----------------------------------------------------------------------------------
    bool BlendToColor(uint32_t blendColor, int32_t blendOpacity = 33);
    bool MirrorImage(bool mirrorAxisX, bool mirrorAxisY);
    bool MakeGrayScale(int32_t formula);
    bool MakeImageInverse();
    bool MakeTransparent(uint32_t transparentColor, bool revert = false);
    bool MakeLighterDarker(float percent);
    bool CreateCheckerBoard(int32_t checkerSize = 12, uint32_t firstColor = 16777215,
                            uint32_t secondColor = 12632256);
    std::unique_ptr<cImage32> CreateDropShadow(int32_t blurDepth = 4, uint32_t color = 12632256) const;
    bool RenderDropShadow_JIT(DeviceContext* hDC, int32_t x, int32_t y, int32_t blurDepth = 4,
                              uint32_t color = 12632256, int32_t opacity = 50, float lightAdjustment = 0,
                              cImage32* destHostDIB = nullptr) const;

    // --- saving -----------------------------------------------------------------------------------
    bool SaveToFile(const std::string& fileName, bool promptOverwrite = true) const;
    bool SaveToFile_PNG(const std::string& fileName, bool promptOverwrite = true) const;
    bool SaveToStream(std::vector<uint8_t>& outStream) const;
    bool SaveToStream_PNG(std::vector<uint8_t>& outStream) const;
    // PNG properties: id -1 drops them all; an empty value removes one. Values: text, a time
    // (std::tm or text "dd/mm/yyyy hh:mm:ss"), or an integer, as the id wants.
    bool PngPropertySet(int32_t propertyID, const std::any& propertyValue = {},
                        const std::string& largeBlockCaption = {});
    std::any PngPropertyGet(int32_t propertyID, const std::string& largeBlockCaption = {}) const;
    const cPngWriter* pngProperties() const { return pngProperties_.get(); }

    // Why the last load failed beyond "no reader took it", for callers that report to the user.
    const std::string& lastLoadError() const { return lastLoadError_; }

private:
    bool allocate(int32_t width, int32_t height, bool cleared);
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    size_t byteCount() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4; }
    bool LoadImageFromSource(int fd, const std::string& fileName, std::vector<uint8_t>& array,
                             std::span<const uint8_t> bytes, int32_t iconCx, int32_t iconCy,
                             int64_t streamStart, int64_t streamLength, bool saveFormat,
                             int32_t iconBitDepth);

    bool RenderRotated(DeviceContext* dc, float angle, int32_t destX, int32_t destY, int32_t destWidth,
                       int32_t destHeight, int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                       int32_t opacity, cImage32* destHostDIB, int32_t grayScale,
                       float lightAdjustment) const;
    void takeFrom(cImage32& other) noexcept;
    bool savePngWith(bool ownFirst, const std::string& fileName, std::vector<uint8_t>& out) const;

    std::any tag_;
    std::shared_ptr<cPngWriter> pngProperties_;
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
