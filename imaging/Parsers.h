#pragma once
// Small routines the image object, its readers, writers and effects share.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace imaging {

// Decides whether 32-bit BGRA pixels (rows in memory order, width x height) carry transparency
// and whether their colour is premultiplied. kind comes back as 1 (none), 6 (straight alpha, now
// premultiplied when mayModify) or 7 (already premultiplied); a kind of -1 on entry skips the scan
// and treats the pixels as opaque. With mayModify, opaque results get every alpha byte set to 255.
void AnalyzeAlphaType(std::span<uint8_t> pixels, int32_t width, int32_t height, bool mayModify,
                      bool& hasTransparency, int32_t& kind);

// Weights of a grey value red x wR + green x wG + blue x wB for a formula number.
void GrayScaleWeights(int32_t formula, float& wR, float& wG, float& wB);

uint32_t SwapEndianLong(uint32_t value);

// Bytes of one row rounded up to whole 32-bit words; nullopt when the row does not fit 32 bits.
std::optional<int32_t> PaddedRowBytes(uint32_t bitsPerPixel, int32_t width);

uint32_t PeekLong(const void* address);

// address + offset on unsigned 32-bit addresses, 0 when the sum leaves the 32-bit range.
uint32_t OffsetAddressUnsigned(uint32_t address, int32_t offset);

// True when the shared library loads and exports the function.
bool DllHasExport(const std::string& library, const std::string& function);

// File routines (paths are UTF-8). OpenFileUnicodeAware returns a file descriptor or -1; for
// writing it truncates an existing file and keeps its permissions.
int OpenFileUnicodeAware(const std::string& path, bool forReading);
bool DeleteFileUnicodeAware(const std::string& path);
bool FileExistsUnicodeAware(const std::string& path);

} // namespace imaging
