#pragma once
// cPngWriter: the image object's own PNG encoder (smallest fitting colour type, 8 bits, filters,
// zlib level 9, CRCs) and the holder of the PNG properties a save writes (texts, time, background
// colour, row filter). Needs zlib at run time: without it a save fails.
#include "imaging/ZlibBinding.h"

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

class cImage32;

// A PNG modification time; the zero date (30 December 1899) means unset.
struct PngTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    bool operator==(const PngTime&) const = default;
};

namespace PngProperty {
inline constexpr int32_t Title = 1, Author = 2, Description = 4, Copyright = 8, CreationTime = 16,
                         Software = 32, Disclaimer = 64, Warning = 128, Source = 256, Comment = 512,
                         Custom = 1024, Time = 2048, Background = 4096, Filter = 8192;
}

class cPngWriter {
public:
    // Encodes the image into out (replaced). True when the whole PNG up to IEND was made.
    bool SavePng(const cImage32& image, std::vector<uint8_t>& out);

    bool SetProperty(int32_t id, const std::any& value, const std::string& keyword = {});
    bool RemoveProperty(int32_t id, const std::string& keyword = {});
    std::any GetProperty(int32_t id, const std::string& keyword = {}) const;
    static bool IsValidPropertyId(int32_t id);
    // Texts are UTF-8 here and written as Latin-1, the character set of PNG text chunks.
    static std::string CleanText(const std::string& text);
    static int32_t CleanKeyword(std::string& keyword);

    // What the last save chose (tests and tools).
    int32_t lastColourType() const { return colourType_; }

private:
    bool preparePalette(const cImage32& image, bool hasAlpha);
    void prepareTrueColor(const cImage32& image, bool hasAlpha);
    void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) const;
    bool encodeImageData(std::vector<uint8_t>& out, int32_t width, int32_t height);
    void writeText(std::vector<uint8_t>& out, int firstId, int lastId) const;

    // Properties.
    uint32_t flags_ = 0;
    std::vector<std::string> slots_; // 0..9 standard texts, 10 the time, then custom "keyword\0text"
    int32_t background_ = 0;
    int32_t filter_ = 0;
    PngTime time_;

    // One save.
    ZlibBinding zlib_;
    int32_t colourType_ = 0;
    int32_t marker_ = -1;
    std::vector<uint8_t> raw_;
    size_t stride_ = 0;
    std::vector<uint8_t> palette_; // RGB triples in index order
    std::vector<uint8_t> trns_;
};

} // namespace imaging
