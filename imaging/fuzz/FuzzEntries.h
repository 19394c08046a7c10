#pragma once
// Entry points of the image library's fuzz targets. The libFuzzer executables call them, and the
// ordinary test run replays the kept corpus and crashers through them.
#include <cstddef>
#include <cstdint>

namespace imaging::fuzz {

int fuzzPng(const uint8_t* data, size_t size);
// The row reader: every row premultiplied, and every row with colours and alpha apart.
int fuzzPngrows(const uint8_t* data, size_t size);
int fuzzGif(const uint8_t* data, size_t size);
int fuzzIco(const uint8_t* data, size_t size);
int fuzzBmp(const uint8_t* data, size_t size);
int fuzzInflate(const uint8_t* data, size_t size);
int fuzzLoad(const uint8_t* data, size_t size);
// Drawing, sizing, effects, regions and PNG writing with parameters taken from the data.
int fuzzDraw(const uint8_t* data, size_t size);

} // namespace imaging::fuzz
