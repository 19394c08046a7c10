#pragma once
// The core's side of the platform codec bridge: the calls the readers and the image object make,
// each of which reports failure when no bridge is installed.
#include "imaging/Bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

class cImage32;

// Whether the platform codecs work; with keepToken the start-up stays and its token comes back.
bool isGDIplusOk(uint32_t& token, bool keepToken);
// Starts (shutDown false) or shuts down the platform for a token.
bool SwitchGDIplus(uint32_t& token, bool shutDown);
// Decodes with the platform into target: ImageType 10 and Alpha from the decoded format.
bool LoadWithGDIplus(const std::string& fileName, ByteView bytes, cImage32& target, uint32_t token);
// The platform's PNG writer, to a file or (empty name) into outStream.
bool SaveToPNG(const std::string& fileName, std::vector<uint8_t>& outStream, const cImage32& host,
               uint32_t token);
// The platform's picture loader; the result is opaque and pictureType tells bitmap (1) or icon (3).
bool PictureFromBytes(ByteView bytes, cImage32& target, int32_t& pictureType);

} // namespace imaging
