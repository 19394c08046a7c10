/*
 * Builds a whole PNG in memory from a 32-bit picture and from text, time, background and filter
 * settings that stay set between saves. SavePng tries preparePalette, which handles up to 256
 * distinct pixel values as a palette or as greyscale, and otherwise falls back to
 * prepareTrueColor. Both leave their result in raw_, stride_, colourType_ and marker_, which the
 * chunk writing and encodeImageData then read, so the preparation must come first. zlib is bound
 * before that, because chunk takes its checksums from it. SetProperty cleans texts and keywords on
 * the way in, and flags_ records by property id what is set.
 */
#include "imaging/PngWriter.h"

#include "imaging/Bytes.h"
#include "imaging/cImage32.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace imaging {

namespace {

// The position is the contract: entry i belongs to property id 1 << i and to slots_[i], so
// reordering the list would write texts under the wrong keyword.
const char* const kKeywords[10] = {"Title",    "Author",     "Description", "Copyright", "Creation Time",
                                   "Software", "Disclaimer", "Warning",     "Source",    "Comment"};

// Id 1 gives slot 0, 16 gives 4 and 512 gives 9. Combined bits such as 3, and the ids from 1024
// up, give -1, which callers use to tell the standard texts from the other properties.
int slotOf(int32_t id) {
    for (int i = 0; i < 10; ++i)
        if (id == (1 << i)) return i;
    return -1;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// UTF-8 into code points (invalid bytes are taken as Latin-1).
std::vector<uint32_t> codePoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many continuation bytes follow. A stray continuation byte (0x80
        // to 0xBF) gets 0 here and is taken as a single character below.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // A sequence cut off by the end of the string fails this test, so its lead byte is kept as
        // one Latin-1 character and nothing is read past the end.
        if (extra && i + static_cast<size_t>(extra) < s.size()) {
            // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
            // three extra bytes. For C3 A9 that is 3, then (3 << 6) | 0x29 = 0xE9.
            uint32_t cp = c & (0x3F >> extra);
            bool ok = true;
            for (int k = 1; k <= extra && ok; ++k) {
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                    ok = false;
                else
                    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            }
            if (ok) {
                out.push_back(cp);
                i += static_cast<size_t>(extra) + 1;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// The way back from codePoints. A byte that was not valid UTF-8 went in as Latin-1, so it comes
// out as a proper two-byte sequence: a lone E9 becomes C3 A9.
std::string toUtf8(const std::vector<uint32_t>& cps) {
    std::string s;
    for (uint32_t c : cps) {
        if (c < 0x80)
            s += static_cast<char>(c);
        else if (c < 0x800)
            s += static_cast<char>(0xC0 | (c >> 6)), s += static_cast<char>(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            s += static_cast<char>(0xE0 | (c >> 12)), s += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                s += static_cast<char>(0x80 | (c & 0x3F));
        else
            s += static_cast<char>(0xF0 | (c >> 18)), s += static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                s += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// tEXt and zTXt hold Latin-1, one byte a character, so code points from 256 up become a question
// mark.
std::vector<uint8_t> latin1(const std::string& s) {
    std::vector<uint8_t> out;
    for (uint32_t c : codePoints(s))
        out.push_back(c < 256 ? static_cast<uint8_t>(c) : '?');
    return out;
}

// Takes a PngTime or a string, day first with slashes or year first with hyphens; parts of the
// clock time left out stay 0. `t` may be written even when the range check then fails, so it
// counts only on true.
bool parseTime(const std::any& v, PngTime& t) {
    if (const auto* p = std::any_cast<PngTime>(&v)) {
        t = *p;
    } else if (const auto* s = std::any_cast<std::string>(&v)) {
        PngTime r{};
        int n = std::sscanf(s->c_str(), "%d/%d/%d %d:%d:%d", &r.day, &r.month, &r.year, &r.hour, &r.minute,
                            &r.second);
        if (n < 3) {
            // The first attempt may have stored a number already: "2024-05-06" puts 2024 into
            // r.day before the slash fails to match. Clearing keeps such leftovers out of the
            // second attempt.
            r = {};
            n = std::sscanf(s->c_str(), "%d-%d-%d %d:%d:%d", &r.year, &r.month, &r.day, &r.hour, &r.minute,
                            &r.second);
            if (n < 3) return false;
        }
        t = r;
    } else {
        return false;
    }
    // The year must fit the two bytes tIME gives it, and second 60 is let through for leap
    // seconds.
    return t.year >= 1 && t.year <= 65535 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60;
}

// any_cast matches the exact type only, so a value of a type not listed here, such as float or
// bool, is refused rather than converted.
bool toInt(const std::any& v, int64_t& out) {
    if (const auto* i = std::any_cast<int>(&v))
        out = *i;
    else if (const auto* l = std::any_cast<long>(&v))
        out = *l;
    else if (const auto* ll = std::any_cast<long long>(&v))
        out = *ll;
    else if (const auto* u = std::any_cast<unsigned>(&v))
        out = *u;
    else if (const auto* u32 = std::any_cast<uint32_t>(&v))
        out = *u32;
    else if (const auto* d = std::any_cast<double>(&v))
        out = static_cast<int64_t>(std::nearbyint(*d));
    else if (const auto* s = std::any_cast<std::string>(&v)) {
        char* end = nullptr;
        out = std::strtoll(s->c_str(), &end, 10);
        // The whole string must be a number: "12" passes, "12a" leaves `end` on the "a" and fails,
        // and an empty string is refused because strtoll would report 0 for it.
        if (s->empty() || *end) return false;
    } else
        return false;
    return true;
}

// Numbers are turned to decimal text by way of toInt, so a double is rounded first. A type neither
// function knows gives an empty text, not an error.
std::string textOf(const std::any& v) {
    if (const auto* s = std::any_cast<std::string>(&v)) return *s;
    if (const auto* c = std::any_cast<const char*>(&v)) return *c;
    int64_t i;
    if (toInt(v, i)) return std::to_string(i);
    return {};
}

// The big buffers of the last save, kept for the next one: fresh memory costs a page fault per
// page on first touch. Released after a save that needed more than the cap.
struct Scratch {
    std::vector<uint8_t> raw, filtered, idat;
    void trim() {
        constexpr size_t cap = size_t{64} << 20;
        for (auto* v : {&raw, &filtered, &idat})
            if (v->capacity() > cap) *v = {};
    }
};
// One set per thread, so that saves running at once on different threads do not write into each
// other's buffers.
thread_local Scratch tScratch;

// PNG's Paeth predictor: whichever of left (a), above (b) and upper left (c) lies nearest to a + b
// - c. With 10, 20 and 15 the estimate is 15, so c wins. Ties must go to a, then b, then c, since
// a decoder repeats the same choice.
inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

} // namespace

bool cPngWriter::IsValidPropertyId(int32_t id) {
    return slotOf(id) >= 0 || id == 1024 || id == 2048 || id == 4096 || id == 8192;
}

// Cuts the text to 32,700 characters and turns CR LF and lone CR into LF. Any control character
// left other than tab and LF, NUL included, makes the whole result empty, so a stored text can
// never hold the NUL that separates keyword from text in slots_.
std::string cPngWriter::CleanText(const std::string& text) {
    if (text.empty()) return {};
    std::vector<uint32_t> cps = codePoints(text);
    if (cps.size() > 32700) cps.resize(32700);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == 13) {
            out.push_back(10);
            if (i + 1 < cps.size() && cps[i + 1] == 10) ++i;
            continue;
        }
        out.push_back(cps[i]);
    }
    for (uint32_t c : out)
        if (c < 32 && c != 9 && c != 10) return {};
    return toUtf8(out);
}

// Normalises the keyword in place and classifies it: 0 for unusable, the property id (1 to 512)
// for one of the standard keywords, -1 for a custom one. PNG allows 79 Latin-1 characters without
// leading, trailing or doubled spaces, so "  My   key " becomes "My key".
int32_t cPngWriter::CleanKeyword(std::string& keyword) {
    if (keyword.empty()) return 0;
    std::vector<uint32_t> cps = codePoints(keyword);
    if (cps.size() > 79) cps.resize(79);
    // No-break spaces become plain ones before the trimming, so that they are trimmed and
    // collapsed too.
    for (auto& c : cps)
        if (c == 160) c = 32;
    while (!cps.empty() && cps.front() == 32)
        cps.erase(cps.begin());
    while (!cps.empty() && cps.back() == 32)
        cps.pop_back();
    std::vector<uint32_t> collapsed;
    for (uint32_t c : cps)
        if (!(c == 32 && !collapsed.empty() && collapsed.back() == 32)) collapsed.push_back(c);
    for (uint32_t c : collapsed)
        if (!((c >= 32 && c <= 126) || (c >= 161 && c <= 255))) {
            keyword.clear();
            return 0;
        }
    keyword = toUtf8(collapsed);
    if (keyword.empty()) return 0;
    for (int i = 0; i < 10; ++i)
        if (equalsNoCase(keyword, kKeywords[i])) return 1 << i;
    return -1;
}

bool cPngWriter::SetProperty(int32_t id, const std::any& value, const std::string& keyword) {
    if (!value.has_value() || !IsValidPropertyId(id)) return false;
    // Slots 0 to 9 hold the standard texts, slot 10 the time as text, and custom entries follow
    // from 11. The first valid call sizes the vector, so a flag set below implies that these slots
    // exist.
    if (slots_.empty()) slots_.assign(11, {});
    if (const int slot = slotOf(id); slot >= 0) {
        slots_[static_cast<size_t>(slot)] = CleanText(textOf(value));
        flags_ |= static_cast<uint32_t>(id);
        return true;
    }
    switch (id) {
    case 1024: {
        std::string kw = keyword;
        const int32_t std = CleanKeyword(kw);
        if (std == 0) return false;
        // A standard keyword given through the custom id goes to its own slot, so the same keyword
        // is not kept in two places.
        if (std > 0) return SetProperty(std, value);
        // Keyword and text share one string, split at the first NUL. CleanKeyword lets no NUL
        // through, so that split is unambiguous.
        const std::string entry = kw + '\0' + CleanText(textOf(value));
        // An entry whose keyword differs only in case is replaced, its spelling included, rather
        // than added a second time.
        for (size_t i = 11; i < slots_.size(); ++i)
            if (equalsNoCase(slots_[i].substr(0, slots_[i].find('\0')), kw)) {
                slots_[i] = entry;
                flags_ |= 1024;
                return true;
            }
        slots_.push_back(entry);
        flags_ |= 1024;
        return true;
    }
    case 2048: {
        PngTime t;
        // Parsing goes into a local, so a value that is refused leaves the earlier time_ and its
        // text untouched.
        if (!parseTime(value, t)) return false;
        time_ = t;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                      t.minute, t.second);
        slots_[10] = buf;
        flags_ |= 2048;
        return true;
    }
    case 4096: {
        int64_t v;
        if (!toInt(value, v)) return false;
        // Only 24 bits are kept, red in the lowest byte, so a stored colour is never negative and
        // cannot be confused with the -1 GetProperty gives for no background.
        background_ = static_cast<int32_t>(v & 0xFFFFFF);
        flags_ |= 4096;
        return true;
    }
    default: { // 8192
        int64_t v;
        if (!toInt(value, v)) return false;
        // Stored as it comes; encodeImageData treats a number outside 0 to 6 as 0, its automatic
        // choice.
        filter_ = static_cast<int32_t>(v);
        flags_ |= 8192;
        return true;
    }
    }
}

bool cPngWriter::RemoveProperty(int32_t id, const std::string& keyword) {
    // A property that is not set reports false. Past this point the flag is on, so SetProperty has
    // sized slots_ and indexing it below is in range.
    if (!IsValidPropertyId(id) || !(flags_ & static_cast<uint32_t>(id))) return false;
    if (const int slot = slotOf(id); slot >= 0) {
        slots_[static_cast<size_t>(slot)].clear();
        flags_ &= ~static_cast<uint32_t>(id);
        return true;
    }
    switch (id) {
    case 1024: {
        std::string kw = keyword;
        const int32_t std = CleanKeyword(kw);
        if (std == 0) return false;
        if (std > 0) return RemoveProperty(std);
        for (size_t i = 11; i < slots_.size(); ++i)
            if (slots_[i].substr(0, slots_[i].find('\0')) == kw) {
                // The last entry fills the gap, so removal does not keep the order of custom
                // texts, which is also the order SavePng writes them in.
                slots_[i] = slots_.back();
                slots_.pop_back();
                // Bit 1024 stands for all custom entries together, so it goes only when the last
                // of them has gone.
                if (slots_.size() <= 11) flags_ &= ~1024u;
                return true;
            }
        return false;
    }
    case 4096:
        flags_ &= ~4096u;
        return true;
    case 8192:
        // filter_ has to be reset along with its flag, because GetProperty returns it without
        // looking at the flag.
        filter_ = 0;
        flags_ &= ~8192u;
        return true;
    default:
        time_ = {};
        slots_[10].clear();
        flags_ &= ~2048u;
        return true;
    }
}

// The type inside the result depends on the id: a string for texts, PngTime for 2048, int32_t for
// the background. An unset text gives an empty string, while an invalid id gives an empty any.
std::any cPngWriter::GetProperty(int32_t id, const std::string& keyword) const {
    if (!IsValidPropertyId(id)) return {};
    if (const int slot = slotOf(id); slot >= 0)
        return (flags_ & static_cast<uint32_t>(id)) ? slots_[static_cast<size_t>(slot)] : std::string();
    switch (id) {
    case 1024: {
        std::string kw = keyword;
        const int32_t std = CleanKeyword(kw);
        if (!(flags_ & 1024u) || std == 0) return std::string();
        if (std > 0) return GetProperty(std);
        for (size_t i = 11; i < slots_.size(); ++i) {
            const size_t z = slots_[i].find('\0');
            if (equalsNoCase(slots_[i].substr(0, z), kw)) return slots_[i].substr(z + 1);
        }
        return std::string();
    }
    case 2048:
        return (flags_ & 2048u) ? time_ : PngTime{};
    case 4096:
        return (flags_ & 4096u) ? background_ : int32_t{-1};
    default:
        return filter_;
    }
}

// Returns false when the picture does not fit 8-bit indexes or grey levels. The members may be
// half set by then, and prepareTrueColor sets those it needs afresh.
bool cPngWriter::preparePalette(const cImage32& image, bool hasAlpha) {
    const int32_t w = image.Width(), h = image.Height();
    const uint8_t* px = image.BitsPointer();
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<int32_t> table;
    table.reserve(257);
    // Sorted table of distinct pixel values (signed order), found by bisection; a run of equal
    // pixels is looked up once.
    int32_t lastValue = 0;
    bool haveLast = false;
    for (size_t i = 0; i < n; ++i) {
        int32_t v;
        std::memcpy(&v, px + 4 * i, 4);
        if (haveLast && v == lastValue) continue;
        auto it = std::lower_bound(table.begin(), table.end(), v);
        if (it == table.end() || *it != v) {
            // A 257th distinct value cannot be numbered in one byte, so the scan stops there
            // instead of reading the rest.
            if (table.size() == 256) return false;
            table.insert(it, v);
        }
        lastValue = v;
        haveLast = true;
    }
    const size_t count = table.size();
    std::vector<uint8_t> alphas(count);
    int nonOpaque = 0;
    size_t onlyPos = 0;
    for (size_t k = 0; k < count; ++k) {
        alphas[k] = hasAlpha ? static_cast<uint8_t>(static_cast<uint32_t>(table[k]) >> 24) : 255;
        if (alphas[k] != 255) ++nonOpaque, onlyPos = k + 1;
    }
    // -1 means all opaque, 0 several entries that are not, and a positive number the position plus
    // one of the only such entry. SavePng writes tRNS for anything but -1. If greyscale is chosen
    // below, marker_ changes meaning and becomes the grey level that stands for transparent.
    marker_ = nonOpaque == 0 ? -1 : nonOpaque == 1 ? static_cast<int32_t>(onlyPos) : 0;
    colourType_ = 3;
    auto rgbOf = [&](size_t k, int c) {
        return static_cast<uint8_t>(static_cast<uint32_t>(table[k]) >> (16 - 8 * c));
    };
    if (marker_ != 0) {
        bool grey = true;
        for (size_t k = 0; k < count && grey; ++k)
            grey = rgbOf(k, 0) == rgbOf(k, 1) && rgbOf(k, 1) == rgbOf(k, 2);
        // Greyscale carries transparency only as one fully transparent key level: a partly
        // transparent grey entry stays in a palette, where its alpha survives.
        if (grey && marker_ > 0 && alphas[static_cast<size_t>(marker_ - 1)] != 0) grey = false;
        if (grey) {
            colourType_ = 0;
            if (hasAlpha && marker_ > 0) {
                // Collects the levels the key must avoid. Value 0, transparent black, is left out
                // because its pixels will take the key themselves; opaque black is 0xFF000000 and
                // does count.
                bool used[256] = {};
                for (size_t k = 0; k < count; ++k)
                    if ((static_cast<uint32_t>(table[k]) & 0xFFFFFF) != 0 || alphas[k] != 0)
                        used[rgbOf(k, 2)] = true;
                if (!used[0]) {
                    marker_ = 0;
                } else {
                    marker_ = -1;
                    // With transparent black as the transparent entry, count - 1 opaque greys
                    // cannot fill the count levels from 0 to count - 1, so one is free. Opaque
                    // levels 0, 1 and 2 make count 4, and the key is 3.
                    for (size_t lvl = 1; lvl < count; ++lvl)
                        if (!used[lvl]) {
                            marker_ = static_cast<int32_t>(lvl);
                            break;
                        }
                }
            } else {
                marker_ = -1;
            }
        }
    }
    // Index of each table entry.
    std::vector<uint8_t> entryIndex(count);
    if (colourType_ == 3) {
        if (marker_ == -1) {
            for (size_t k = 0; k < count; ++k)
                entryIndex[k] = static_cast<uint8_t>(k);
        } else {
            // Entries that are not opaque are numbered from the front and opaque ones from the
            // back, because tRNS lists alphas from index 0 and may stop early. Alphas 128, 255, 0
            // in table order get indexes 0, 2 and 1, so tRNS needs two bytes, not three.
            size_t lo = 0, hi = count - 1;
            for (size_t k = 0; k < count; ++k)
                entryIndex[k] = static_cast<uint8_t>(alphas[k] != 255 ? lo++ : hi--);
        }
    }
    stride_ = static_cast<size_t>(w);
    raw_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        int32_t v;
        std::memcpy(&v, px + 4 * i, 4);
        const size_t k = static_cast<size_t>(std::lower_bound(table.begin(), table.end(), v) - table.begin());
        if (colourType_ == 0) {
            if (hasAlpha && px[4 * i + 3] == 0) {
                // No key level was free, which takes a transparent pixel with colour left in it:
                // opaque level 0 and transparent level 1 use up both levels tried. The picture
                // then goes to prepareTrueColor.
                if (marker_ < 0) return false;
                raw_[i] = static_cast<uint8_t>(marker_);
            } else {
                raw_[i] = px[4 * i];
            }
        } else {
            raw_[i] = entryIndex[k];
        }
    }
    if (colourType_ == 3) {
        palette_.assign(count * 3, 0);
        trns_.clear();
        std::vector<uint8_t> alphaByIndex(count);
        for (size_t k = 0; k < count; ++k) {
            const size_t at = entryIndex[k];
            const uint8_t a = alphas[k];
            alphaByIndex[at] = a;
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = rgbOf(k, c);
                // The pixels are premultiplied while PNG stores straight colour, so the alpha is
                // divided out: 64 at alpha 128 gives 64 * 255 / 128 = 127. Alpha 0 has its own
                // case, which also avoids dividing by zero.
                palette_[at * 3 + c] = a == 255 ? v
                                       : a == 0 ? 0
                                                : static_cast<uint8_t>(std::min(255, v * 255 / a));
            }
        }
        // The opaque entries sit together at the end, so the first 255 ends the list; a decoder
        // takes entries beyond tRNS as opaque.
        if (marker_ != -1)
            for (size_t at = 0; at < count && alphaByIndex[at] != 255; ++at)
                trns_.push_back(alphaByIndex[at]);
    }
    return true;
}

// Writes RGB if it can: either there is no alpha, or the transparency is all or nothing and one
// unused colour can stand for it as the tRNS key. Otherwise the picture keeps a full alpha channel
// as type 6.
void cPngWriter::prepareTrueColor(const cImage32& image, bool hasAlpha) {
    const int32_t w = image.Width(), h = image.Height();
    const uint8_t* px = image.BitsPointer();
    const size_t n = static_cast<size_t>(w) * h;
    marker_ = -1;
    colourType_ = hasAlpha ? 6 : 2;
    if (hasAlpha) {
        bool keepAlpha = false;
        for (size_t i = 0; i < n && !keepAlpha; ++i) {
            const uint8_t* p = px + 4 * i;
            // A colour key can say only transparent or opaque. Partial alpha, or colour left in a
            // pixel of alpha 0, therefore rules it out.
            keepAlpha = (p[3] != 0 && p[3] != 255) || (p[3] == 0 && (p[0] | p[1] | p[2]));
        }
        if (!keepAlpha) {
            // A value missing from one channel is enough: if no visible pixel has blue 7, the key
            // 7, 7, 7 matches none of them. If all three channels use all 256 values, marker_
            // stays -1 and the type stays 6.
            for (int c = 0; c < 3 && marker_ < 0; ++c) { // blue, green, red
                bool seen[256] = {};
                for (size_t i = 0; i < n; ++i)
                    if (px[4 * i + 3]) seen[px[4 * i + c]] = true;
                for (int m = 0; m < 256; ++m)
                    if (!seen[m]) {
                        marker_ = m | (m << 8) | (m << 16);
                        colourType_ = 2;
                        break;
                    }
            }
        }
    }
    // `a` must not be 0; both loops below deal with that case first. The cap matters when a colour
    // exceeds its alpha: 200 at alpha 100 would give 510 and wrap.
    auto straight = [](uint8_t c, uint8_t a) { return static_cast<uint8_t>(std::min(255, c * 255 / a)); };
    if (colourType_ == 6) {
        stride_ = static_cast<size_t>(w) * 4;
        raw_.assign(stride_ * h, 0);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = px + 4 * i;
            uint8_t* d = raw_.data() + 4 * i;
            const uint8_t a = p[3];
            // assign has already zeroed the row, so a transparent pixel comes out as four zero
            // bytes.
            if (a == 0) continue;
            if (a == 255)
                d[0] = p[2], d[1] = p[1], d[2] = p[0];
            else
                d[0] = straight(p[2], a), d[1] = straight(p[1], a), d[2] = straight(p[0], a);
            d[3] = a;
        }
        return;
    }
    // Rows are padded to a multiple of four bytes: five pixels take 15 bytes and get a stride of
    // 16. encodeImageData steps by stride_ but encodes only width times three bytes, so the
    // padding stays out of the file.
    stride_ = static_cast<size_t>(((static_cast<int64_t>(w) * 24 + 31) / 32) * 4);
    raw_.assign(stride_ * h, 0);
    // With alpha, type 2 is reached only once a marker was found, so the 255 serves only pictures
    // without alpha, where no pixel takes the key.
    const uint8_t key = marker_ >= 0 ? static_cast<uint8_t>(marker_ & 255) : 255;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = px + (static_cast<size_t>(y) * w + x) * 4;
            uint8_t* d = raw_.data() + static_cast<size_t>(y) * stride_ + static_cast<size_t>(x) * 3;
            const uint8_t a = p[3];
            if (a == 255 || !hasAlpha)
                d[0] = p[2], d[1] = p[1], d[2] = p[0];
            else if (a == 0)
                d[0] = d[1] = d[2] = key;
            else
                d[0] = straight(p[2], a), d[1] = straight(p[1], a), d[2] = straight(p[0], a);
        }
}

// Appends length, type, data and checksum, 12 bytes more than the data. The checksum covers type
// and data but not the length, as PNG requires, and both numbers are stored most significant byte
// first.
void cPngWriter::chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) const {
    const size_t at = out.size();
    out.resize(at + 12 + data.size());
    storeBe32(out.data() + at, static_cast<uint32_t>(data.size()));
    std::memcpy(out.data() + at + 4, type, 4);
    if (!data.empty()) std::memcpy(out.data() + at + 8, data.data(), data.size());
    const uint32_t crc = zlib_.crc32({out.data() + at + 4, data.size() + 4});
    storeBe32(out.data() + at + 8 + data.size(), crc);
}

bool cPngWriter::encodeImageData(std::vector<uint8_t>& out, int32_t width, int32_t height) {
    int32_t method = (flags_ & 8192u) ? filter_ : 0;
    if (method < 0 || method > 6) method = 0;
    // The automatic choice: no filter for grey and palette rows, where differences between indexes
    // mean little, and Paeth for true colour. Methods 1 to 5 are PNG filter types 0 to 4 plus one,
    // and 6 picks a type for each row.
    if (method == 0) method = (colourType_ == 0 || colourType_ == 3) ? 1 : 5;
    // Filters compare a byte with the same channel of the pixel to the left, so the distance is
    // the size of a pixel in bytes.
    const size_t bpp = colourType_ == 2 ? 3 : colourType_ == 6 ? 4 : 1;
    const size_t len = static_cast<size_t>(width) * bpp;
    std::vector<uint8_t>& filtered = tScratch.filtered;
    // The buffer may still hold an earlier save's bytes, which does no harm: each row below writes
    // its type byte and all `len` bytes after it.
    filtered.resize((len + 1) * static_cast<size_t>(height));
    for (int32_t i = 0; i < height; ++i) {
        // The last row of raw_ is written first, since PNG runs from top to bottom. `prior` is the
        // row written just before, one stride further on in memory, and is null for the first.
        const uint8_t* rawRow = raw_.data() + static_cast<size_t>(height - 1 - i) * stride_;
        const uint8_t* prior = i > 0 ? raw_.data() + static_cast<size_t>(height - i) * stride_ : nullptr;
        uint8_t* f = filtered.data() + static_cast<size_t>(i) * (len + 1);
        auto left = [&](size_t k) -> int { return k >= bpp ? rawRow[k - bpp] : 0; };
        auto up = [&](size_t k) -> int { return prior ? prior[k] : 0; };
        auto upLeft = [&](size_t k) -> int { return (prior && k >= bpp) ? prior[k - bpp] : 0; };
        auto predict = [&](int type, size_t k) -> int {
            switch (type) {
            case 1:
                return left(k);
            case 2:
                return up(k);
            case 3:
                return (left(k) + up(k)) / 2;
            case 4:
                return paeth(left(k), up(k), upLeft(k));
            default:
                return 0;
            }
        };
        int type = method - 1;
        if (method == 6) {
            type = 0;
            uint64_t best = static_cast<uint64_t>(len) * 254;
            // Tries the five filters and keeps the one with the smallest sum of absolute
            // prediction errors, a cheap guess at what compresses best. A candidate is dropped as
            // soon as it passes the best sum, and a tie goes to the later one.
            for (int cand = 0; cand <= 4; ++cand) {
                // Without a row above, Up predicts nothing and Paeth equals Sub, so only types 0
                // and 1 are tried on the first row.
                if (cand >= 2 && !prior) continue;
                uint64_t sum = 0;
                bool dropped = false;
                for (size_t k = 0; k < len; ++k) {
                    sum += static_cast<uint64_t>(std::abs(rawRow[k] - predict(cand, k)));
                    if (sum > best) {
                        dropped = true;
                        break;
                    }
                }
                if (!dropped) {
                    best = std::max<uint64_t>(sum, 1);
                    type = cand;
                }
            }
        }
        f[0] = static_cast<uint8_t>(type);
        uint8_t* d = f + 1;
        switch (type) {
        case 0:
            std::memcpy(d, rawRow, len);
            break;
        case 1:
            // Differences wrap modulo 256 and the decoder's addition wraps back: 3 after 250 is
            // stored as 9, and 250 + 9 gives 3 again.
            for (size_t k = 0; k < len; ++k)
                d[k] = static_cast<uint8_t>(rawRow[k] - left(k));
            break;
        case 2:
            for (size_t k = 0; k < len; ++k)
                d[k] = static_cast<uint8_t>(rawRow[k] - up(k));
            break;
        case 3:
            for (size_t k = 0; k < len; ++k)
                d[k] = static_cast<uint8_t>(rawRow[k] - (left(k) + up(k)) / 2);
            break;
        default:
            // With nothing above, the Paeth predictor comes down to the left byte, so the row can
            // keep type 4 and be computed as Sub.
            if (!prior) {
                for (size_t k = 0; k < len; ++k)
                    d[k] = static_cast<uint8_t>(rawRow[k] - left(k));
            } else {
                // The first pixel has no left neighbour, and paeth(0, b, 0) is b. Handling it
                // apart keeps the main loop free of bounds checks.
                for (size_t k = 0; k < bpp && k < len; ++k)
                    d[k] = static_cast<uint8_t>(rawRow[k] - prior[k]);
                for (size_t k = bpp; k < len; ++k)
                    d[k] = static_cast<uint8_t>(rawRow[k] - paeth(rawRow[k - bpp], prior[k], prior[k - bpp]));
            }
            break;
        }
    }
    // `clen` goes in as the room available, the worst case for this input, and comes back as the
    // size used, to which the buffer is cut before it becomes one IDAT chunk.
    uint64_t clen = ZlibBinding::compressBound(filtered.size());
    std::vector<uint8_t>& idat = tScratch.idat;
    idat.resize(clen);
    // Filtered rows compress best with zlib's strategy for them; unfiltered rows with the default.
    const bool ok = method == 1 ? zlib_.compress(idat.data(), clen, filtered.data(), filtered.size(), 9)
                                : zlib_.compressFiltered(idat.data(), clen, filtered.data(), filtered.size());
    if (!ok) return false;
    idat.resize(clen);
    chunk(out, "IDAT", idat);
    return true;
}

// Both ids must be single bits, as the loop doubles from one to the other: 4 to 512 covers the
// eight keywords from Description to Comment. A property set to an empty text still writes its
// keyword.
void cPngWriter::writeText(std::vector<uint8_t>& out, int firstId, int lastId) const {
    for (int id = firstId; id <= lastId; id <<= 1) {
        if (!(flags_ & static_cast<uint32_t>(id))) continue;
        const int slot = slotOf(id);
        std::vector<uint8_t> data(kKeywords[slot], kKeywords[slot] + std::strlen(kKeywords[slot]));
        data.push_back(0);
        const std::vector<uint8_t> text = latin1(slots_[static_cast<size_t>(slot)]);
        data.insert(data.end(), text.begin(), text.end());
        chunk(out, "tEXt", data);
    }
}

// The file is built in a local vector and moved to `out` only when complete. The two early returns
// leave `out` as it was, while a later failure empties it.
bool cPngWriter::SavePng(const cImage32& image, std::vector<uint8_t>& out) {
    if (!image.Handle()) return false;
    if (!zlib_.bind()) return false;
    std::vector<uint8_t> png;
    raw_.swap(tScratch.raw);
    bool ok = false;
    try {
        // Left over from an earlier save, these would bring a tRNS or palette that does not belong
        // to this picture.
        marker_ = -1;
        palette_.clear();
        trns_.clear();
        if (!preparePalette(image, image.Alpha())) prepareTrueColor(image, image.Alpha());
        static constexpr uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
        png.reserve(static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height()) + 4096);
        png.assign(sig, sig + 8);
        std::vector<uint8_t> ihdr(13, 0);
        storeBe32(ihdr.data(), static_cast<uint32_t>(image.Width()));
        storeBe32(ihdr.data() + 4, static_cast<uint32_t>(image.Height()));
        // Eight bits a sample for each colour type; the last three header bytes stay 0: deflate,
        // the standard filters, no interlacing.
        ihdr[8] = 8;
        ihdr[9] = static_cast<uint8_t>(colourType_);
        chunk(png, "IHDR", ihdr);
        // Title and author go ahead of the image data, where a reader finds them without passing
        // the pixels; the other texts follow it.
        writeText(png, 1, 2);
        bool writeBackground = (flags_ & 4096u) != 0;
        int backgroundIndex = 0;
        const uint8_t bgR = static_cast<uint8_t>(background_), bgG = static_cast<uint8_t>(background_ >> 8),
                      bgB = static_cast<uint8_t>(background_ >> 16);
        // A palette picture names its background by index, so the colour is looked up and, if
        // missing, appended. This must happen before PLTE is written. An appended entry lies
        // beyond the end of trns_ and so counts as opaque.
        if (colourType_ == 3) {
            if (writeBackground) {
                const size_t entries = palette_.size() / 3;
                size_t k = 0;
                while (k < entries &&
                       !(palette_[3 * k] == bgR && palette_[3 * k + 1] == bgG && palette_[3 * k + 2] == bgB))
                    ++k;
                if (k < entries) {
                    backgroundIndex = static_cast<int>(k);
                } else if (entries < 256) {
                    palette_.insert(palette_.end(), {bgR, bgG, bgB});
                    backgroundIndex = static_cast<int>(entries);
                } else {
                    writeBackground = false; // no room in a full palette
                }
            }
            chunk(png, "PLTE", palette_);
        }
        // PNG wants bKGD and tRNS after PLTE and before the first IDAT, which fixes the order of
        // these steps. Grey and colour samples take two bytes each even at 8 bits, hence the
        // zeros.
        if (writeBackground) {
            if (colourType_ == 0)
                chunk(png, "bKGD", {0, bgR});
            else if (colourType_ == 3)
                chunk(png, "bKGD", {static_cast<uint8_t>(backgroundIndex)});
            else
                chunk(png, "bKGD", {0, bgR, 0, bgG, 0, bgB});
        }
        if (marker_ != -1) {
            if (colourType_ == 0)
                chunk(png, "tRNS", {0, static_cast<uint8_t>(marker_)});
            else if (colourType_ == 2) {
                const auto m = static_cast<uint8_t>(marker_ & 255);
                chunk(png, "tRNS", {0, m, 0, m, 0, m});
            } else if (colourType_ == 3)
                chunk(png, "tRNS", trns_);
        }
        if (encodeImageData(png, image.Width(), image.Height())) {
            if (flags_ & 2048u) {
                // The year takes two bytes, high one first: 2024 is written as 7, 232.
                chunk(png, "tIME",
                      {static_cast<uint8_t>(time_.year >> 8), static_cast<uint8_t>(time_.year),
                       static_cast<uint8_t>(time_.month), static_cast<uint8_t>(time_.day),
                       static_cast<uint8_t>(time_.hour), static_cast<uint8_t>(time_.minute),
                       static_cast<uint8_t>(time_.second)});
            }
            writeText(png, 4, 512);
            for (size_t i = 11; i < slots_.size(); ++i) {
                const size_t z = slots_[i].find('\0');
                std::vector<uint8_t> kw = latin1(slots_[i].substr(0, z));
                const std::vector<uint8_t> text = latin1(slots_[i].substr(z + 1));
                std::vector<uint8_t> data = kw;
                data.push_back(0);
                bool compressed = false;
                // Custom texts above 1024 characters are packed as zTXt. The extra zero byte, the
                // compression method, is added only once packing has worked, so on failure `data`
                // still holds just the keyword and its NUL and can go out as plain tEXt.
                if (codePoints(slots_[i].substr(z + 1)).size() > 1024) {
                    uint64_t clen = ZlibBinding::compressBound(text.size());
                    std::vector<uint8_t> packed(clen);
                    if (zlib_.compress(packed.data(), clen, text.data(), text.size(), 9)) {
                        data.push_back(0);
                        data.insert(data.end(), packed.begin(), packed.begin() + static_cast<long>(clen));
                        chunk(png, "zTXt", data);
                        compressed = true;
                    }
                }
                if (!compressed) {
                    data.insert(data.end(), text.begin(), text.end());
                    chunk(png, "tEXt", data);
                }
            }
            chunk(png, "IEND", {});
            ok = true;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    raw_ = {};
    palette_ = {};
    trns_ = {};
    if (ok)
        out = std::move(png);
    else
        out.clear();
    return ok;
}

} // namespace imaging
