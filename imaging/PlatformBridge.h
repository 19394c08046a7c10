#pragma once
// The image library's one door to the platform's own codecs and drawing. The core never depends
// on a platform: it asks whatever bridge is installed (the Qt bridge in this program) and takes a
// missing bridge as "the platform cannot do it", which every caller has a path for.
#include "imaging/DeviceContext.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace imaging {

class cImage32;

class PlatformBridge {
public:
    virtual ~PlatformBridge() = default;

    // Start-up tokens: the platform counts its start-ups; a token of 0 means none.
    virtual bool startup(uint32_t& token) = 0;
    virtual void shutdown(uint32_t token) = 0;

    // Last-resort reader: decode any format the platform knows, alpha kept. Sets the target's
    // Alpha from the decoded format and leaves ImageType to the caller. Empty fileName: read bytes.
    virtual bool loadImage(const std::string& fileName, std::span<const uint8_t> bytes, cImage32& target) = 0;

    // The platform's picture loader (the formats a classic picture object reads: BMP, JPEG, GIF,
    // ICO). The result is opaque; the picture kind (1 bitmap, 3 icon) is returned in pictureType.
    virtual bool loadPicture(std::span<const uint8_t> bytes, cImage32& target, int32_t& pictureType) = 0;

    // The platform's PNG writer over the image's pixels: to a file, or to out when fileName is empty.
    virtual bool saveToPng(const std::string& fileName, std::vector<uint8_t>& out,
                           const cImage32& source) = 0;

    // A drawing surface over an image object's pixels, so the platform can draw into it.
    virtual std::unique_ptr<DeviceContext> contextFor(cImage32& image) = 0;
};

// The installed bridge, or nullptr. Installing nullptr switches the platform paths off.
PlatformBridge* platformBridge();
void setPlatformBridge(PlatformBridge* bridge);

} // namespace imaging
