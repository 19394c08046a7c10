#pragma once
// Codes of cImage32::ImageType(): what kind of source an image came from. The alpha analysis
// reports its verdict in the same codes (Bitmap, BitmapStraightAlpha, BitmapPremultiplied).
#include <cstdint>

namespace imaging {

namespace ImageTypes {
inline constexpr int32_t None = -1;
inline constexpr int32_t Memory = 0;
inline constexpr int32_t Bitmap = 1;
inline constexpr int32_t Metafile = 2;
inline constexpr int32_t Icon = 3;
inline constexpr int32_t EnhancedMetafile = 4;
inline constexpr int32_t Cursor = 5;
inline constexpr int32_t BitmapStraightAlpha = 6;
inline constexpr int32_t BitmapPremultiplied = 7;
inline constexpr int32_t IconAlpha = 8;
inline constexpr int32_t Gif = 9;
inline constexpr int32_t Png = 10;
inline constexpr int32_t IconPng = 11;
inline constexpr int32_t CursorAlpha = 12;
inline constexpr int32_t CheckerBoard = 64;
} // namespace ImageTypes

// Largest image the library makes: Width x 32 x Height must stay within a signed 32-bit integer.
// Anything larger is refused before memory is taken, whatever a file claims.
inline constexpr int64_t kMaxImagePixels = 67'108'863;

// Largest file or byte range the loaders take in (the formats' own offsets are 32-bit).
inline constexpr int64_t kMaxSourceBytes = int64_t{1} << 30;

} // namespace imaging
