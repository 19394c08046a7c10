/*
 * Finds pictures by position or key and loads each from the compiled-in resources when it is first
 * asked for. A key is turned into a position first, so both lookups end in the same range check
 * and the same cache.
 */
#include "ImageList.h"

#include <QHash>
#include <array>

namespace qkxp {

namespace {

struct Keyed {
    const char* key;
    int position;
};

constexpr std::array<Keyed, 28> kKeys = {{
    {"IMG1", 1},       {"IMG2", 3},        {"IMG4", 4},      {"IMG8", 5},         {"IMG10", 6},
    {"IMG11", 7},      {"IMG12", 8},       {"IMG13", 9},     {"IMG15", 10},       {"IMG16", 12},
    {"IMG18", 13},     {"IMG19", 14},      {"IMG21", 15},    {"IMG22", 16},       {"IMG23", 17},
    {"IMG24", 18},     {"IMG25", 19},      {"IMG26", 20},    {"IMG30", 21},       {"IMG31", 22},
    {"IMG34", 23},     {"exlamation", 61}, {"critical", 62}, {"information", 63}, {"question", 64},
    {"iconform", 123}, {"bgxp2", 161},     {"bgxp1", 162},
}};

QString resourcePath(int position) {
    // The last two positions are JPEG files, the rest PNG. The number is padded to three digits: 7
    // becomes :/qkxp/images/007.png.
    const QString ext = position >= 161 ? QStringLiteral("jpg") : QStringLiteral("png");
    return QStringLiteral(":/qkxp/images/%1.%2").arg(position, 3, 10, QLatin1Char('0')).arg(ext);
}

// Loaded once on first use and kept while the library is loaded; the pictures never change.
const QImage& cached(int position) {
    // Slots are indexed by position directly, so slot 0 stays unused. A picture that fails to load
    // stays null and is tried again at the next request.
    static std::array<QImage, ImageList::kCount + 1> images;
    QImage& img = images[size_t(position)];
    if (img.isNull()) img.load(resourcePath(position));
    return img;
}

} // namespace

QImage ImageList::picture(int position) {
    if (position < 1 || position > kCount) return {};
    return cached(position);
}

int ImageList::positionOf(const QString& key) {
    for (const Keyed& k : kKeys) {
        if (key.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0) return k.position;
    }
    return 0;
}

// An unknown key becomes position 0, which the other overload answers with a null image.
QImage ImageList::picture(const QString& key) {
    return picture(positionOf(key));
}

} // namespace qkxp
