/*
 * Reads the tables of a TrueType font and writes a smaller font file that holds only the glyphs
 * used. The constructor fetches the tables through a callback, checks their sizes and marks the
 * font valid only at the end; widths, the glyph-to-character map and subsetting give zero or empty
 * results until then. Numbers are big-endian and read by offset, with zero for a read past the
 * end. The subset keeps the original glyph numbers, so text already encoded by glyph number still
 * matches it.
 */
#include "report/TrueTypeFont.h"

#include <QtEndian>
#include <algorithm>
#include <map>

namespace report {

namespace {

quint8 byteAt(const QByteArray& b, qsizetype at) {
    return quint8(b.at(at));
}

quint16 u16(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 2 > b.size()) return 0;
    return quint16(byteAt(b, at) << 8 | byteAt(b, at + 1));
}

qint16 s16(const QByteArray& b, qsizetype at) {
    return qint16(u16(b, at));
}

quint32 u32(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 4 > b.size()) return 0;
    return quint32(u16(b, at)) << 16 | u16(b, at + 2);
}

// Does not check bounds: the caller must know that the field exists. The non-const data() detaches
// the array, so patching a copy of a table leaves the font's own table unchanged.
void put16(QByteArray& b, qsizetype at, quint16 v) {
    qToBigEndian<quint16>(v, b.data() + at);
}

void put32(QByteArray& b, qsizetype at, quint32 v) {
    qToBigEndian<quint32>(v, b.data() + at);
}

void append32(QByteArray& b, quint32 v) {
    char c[4];
    qToBigEndian<quint32>(v, c);
    b.append(c, 4);
}

void append16(QByteArray& b, quint16 v) {
    char c[2];
    qToBigEndian<quint16>(v, c);
    b.append(c, 2);
}

// Sum of big-endian 32-bit words, wrapping on overflow. A short tail is filled with zeros: the
// bytes 00 00 00 01 02 give 1 + 0x02000000 = 0x02000001.
quint32 checksum(const QByteArray& data) {
    quint32 sum = 0;
    const qsizetype whole = data.size() / 4 * 4;
    for (qsizetype i = 0; i < whole; i += 4)
        sum += qFromBigEndian<quint32>(data.constData() + i);
    if (whole < data.size()) {
        char last[4] = {0, 0, 0, 0};
        std::copy(data.constData() + whole, data.constData() + data.size(), last);
        sum += qFromBigEndian<quint32>(last);
    }
    return sum;
}

// The PostScript name (name 6) of a 'name' table, in its Windows or Macintosh form.
QString postScriptNameOf(const QByteArray& name) {
    const int count = u16(name, 2);
    const int strings = u16(name, 4);
    for (int i = 0; i < count; ++i) {
        // Name records are 12 bytes each after a 6-byte header; their text offsets count from the
        // start of the string area. The first record that leaves any usable character wins.
        const qsizetype rec = 6 + qsizetype(i) * 12;
        const int platform = u16(name, rec), id = u16(name, rec + 6);
        const int length = u16(name, rec + 8), offset = u16(name, rec + 10);
        if (id != 6 || strings + offset + length > name.size()) continue;
        const char* s = name.constData() + strings + offset;
        QString text;
        if (platform == 3 || platform == 0) {
            for (int k = 0; k + 1 < length; k += 2)
                text += QChar(qFromBigEndian<quint16>(s + k));
        } else if (platform == 1) {
            text = QString::fromLatin1(s, length);
        }
        // A PostScript name is printable ASCII without PDF delimiters.
        QString clean;
        for (QChar c : text)
            if (c.unicode() > 32 && c.unicode() < 127 && !QStringLiteral("()<>[]{}/%#").contains(c))
                clean += c;
        if (!clean.isEmpty()) return clean;
    }
    return QString();
}

} // namespace

TrueTypeFont::TrueTypeFont(const std::function<QByteArray(const char*)>& table) {
    m_head = table("head");
    m_hhea = table("hhea");
    m_maxp = table("maxp");
    m_hmtx = table("hmtx");
    m_loca = table("loca");
    m_glyf = table("glyf");
    m_cvt = table("cvt ");
    m_fpgm = table("fpgm");
    m_prep = table("prep");
    m_os2 = table("OS/2");
    m_post = table("post");
    m_cmap = table("cmap");
    // These minimum sizes cover the fixed fields read below and those that subset() patches later.
    // Returning here leaves the font invalid.
    if (m_head.size() < 54 || m_hhea.size() < 36 || m_maxp.size() < 6 || m_glyf.isEmpty() || m_loca.isEmpty())
        return;
    m_unitsPerEm = u16(m_head, 18);
    m_longLoca = s16(m_head, 50) == 1;
    m_glyphCount = u16(m_maxp, 4);
    m_horizontalMetrics = u16(m_hhea, 34);
    // There is one more offset than there are glyphs, because a glyph ends where the next begins:
    // 100 glyphs need 404 bytes with long offsets or 202 with short ones.
    const qsizetype locaNeeded = qsizetype(m_glyphCount + 1) * (m_longLoca ? 4 : 2);
    if (m_unitsPerEm < 16 || m_glyphCount == 0 || m_loca.size() < locaNeeded || m_horizontalMetrics == 0 ||
        m_hmtx.size() < qsizetype(m_horizontalMetrics) * 4)
        return;
    const int xMin = s16(m_head, 36), yMin = s16(m_head, 38), xMax = s16(m_head, 40), yMax = s16(m_head, 42);
    bbox = QRect(xMin, yMin, xMax - xMin, yMax - yMin);
    ascent = s16(m_hhea, 4);
    descent = s16(m_hhea, 6);
    // The capital height exists only from version 2 of this table on; otherwise the ascent stands
    // in for it.
    capHeight = m_os2.size() >= 90 && u16(m_os2, 0) >= 2 ? s16(m_os2, 88) : ascent;
    if (m_post.size() >= 16) {
        // A signed 16.16 fixed-point number: 0xFFF40000 is -786432, which divided by 65536 gives
        // -12 degrees.
        italicAngle = double(qint32(u32(m_post, 4))) / 65536.0;
        fixedPitch = u32(m_post, 12) != 0;
    }
    if (m_os2.size() >= 64) {
        weightClass = u16(m_os2, 4);
        italic = (u16(m_os2, 62) & 0x0001) != 0;
    } else {
        // Without a usable OS/2 table, weight and slant come from the bold and italic bits of
        // 'head'.
        weightClass = (u16(m_head, 44) & 0x0001) ? 700 : 400;
        italic = (u16(m_head, 44) & 0x0002) != 0;
    }
    m_postScriptName = postScriptNameOf(table("name"));
    m_valid = true;
}

int TrueTypeFont::advance(quint32 glyph) const {
    if (!m_valid) return 0;
    // Glyphs beyond the last full metric share its width: with 3 metrics, glyph 10 reads entry 2.
    // The constructor's check that there is at least one metric keeps the subtraction from going
    // below zero.
    const int index = int(std::min<quint32>(glyph, quint32(m_horizontalMetrics - 1)));
    return u16(m_hmtx, qsizetype(index) * 4);
}

// Gives the glyph's byte range in 'glyf', or false when the number or the range does not fit the
// font. An equal start and end is a valid glyph without an outline, such as a space.
bool TrueTypeFont::glyphRange(quint32 glyph, quint32* start, quint32* end) const {
    if (glyph >= quint32(m_glyphCount)) return false;
    // Short offsets are stored halved, so a stored 50 means byte 100.
    if (m_longLoca) {
        *start = u32(m_loca, qsizetype(glyph) * 4);
        *end = u32(m_loca, qsizetype(glyph) * 4 + 4);
    } else {
        *start = quint32(u16(m_loca, qsizetype(glyph) * 2)) * 2;
        *end = quint32(u16(m_loca, qsizetype(glyph) * 2 + 2)) * 2;
    }
    return *start <= *end && *end <= quint32(m_glyf.size());
}

// The result is indexed by glyph number and has one entry per glyph; 0 means that no character
// leads to that glyph.
std::vector<char32_t> TrueTypeFont::charactersOfGlyphs() const {
    std::vector<char32_t> chars(size_t(std::max(m_glyphCount, 0)), 0);
    if (!m_valid || m_cmap.size() < 4) return chars;
    // Characters in ascending order: a glyph keeps the first (U+0020 before U+00A0).
    std::map<char32_t, quint32> map;
    // Control characters and glyph 0, the missing-glyph shape, are left out. emplace keeps the
    // first glyph found for a character, so a later segment cannot replace it.
    auto take = [&](char32_t c, quint32 g) {
        if (c >= 0x20 && g > 0 && g < quint32(m_glyphCount)) map.emplace(c, g);
    };
    // The Unicode subtables: full repertoire (format 12) first, else the basic plane (format 4).
    qsizetype format12 = -1, format4 = -1;
    const int tables = u16(m_cmap, 2);
    for (int i = 0; i < tables; ++i) {
        const int platform = u16(m_cmap, 4 + i * 8), encoding = u16(m_cmap, 6 + i * 8);
        const qsizetype offset = u32(m_cmap, 8 + i * 8);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode || offset + 4 > m_cmap.size()) continue;
        const int format = u16(m_cmap, offset);
        if (format == 12 && format12 < 0) format12 = offset;
        if (format == 4 && format4 < 0) format4 = offset;
    }
    if (format12 >= 0) {
        const quint32 groups = u32(m_cmap, format12 + 12);
        // Stops at the first group that would run past the table, whatever count the header
        // states.
        for (quint32 i = 0; i < groups && format12 + 16 + qsizetype(i + 1) * 12 <= m_cmap.size(); ++i) {
            const qsizetype at = format12 + 16 + qsizetype(i) * 12;
            const quint32 first = u32(m_cmap, at), last = std::min<quint32>(u32(m_cmap, at + 4), 0x10FFFF);
            const quint32 glyph = u32(m_cmap, at + 8);
            // At most 65536 characters are taken from one group, which bounds the work a damaged
            // range can cause.
            for (quint32 c = first; c <= last && c - first < 0x10000; ++c)
                take(c, glyph + (c - first));
        }
    } else if (format4 >= 0) {
        const int segments = u16(m_cmap, format4 + 6) / 2;
        // The extra 2 bytes skip a padding word between the end codes and the start codes.
        const qsizetype ends = format4 + 14, starts = ends + segments * 2 + 2;
        const qsizetype deltas = starts + segments * 2, ranges = deltas + segments * 2;
        for (int s = 0; s < segments; ++s) {
            const quint32 first = u16(m_cmap, starts + s * 2), last = u16(m_cmap, ends + s * 2);
            const quint16 delta = u16(m_cmap, deltas + s * 2);
            const quint16 range = u16(m_cmap, ranges + s * 2);
            // 0xFFFF only closes the segment list and is no character to map.
            for (quint32 c = first; c <= last && c != 0xFFFF; ++c) {
                quint32 g = 0;
                if (range == 0) {
                    // The sum wraps at 16 bits, which is how a negative delta is stored: character
                    // 0x41 with delta 0xFFE3 gives glyph 36.
                    g = quint16(c + delta);
                } else {
                    // The range offset counts in bytes from its own position in the table, hence
                    // the segment's own address in the sum. The delta is added only to a nonzero
                    // entry, so a missing glyph stays 0.
                    g = u16(m_cmap, ranges + s * 2 + range + qsizetype(c - first) * 2);
                    if (g != 0) g = quint16(g + delta);
                }
                take(c, g);
            }
        }
    }
    for (const auto& [c, g] : map)
        if (chars[g] == 0) chars[g] = c;
    return chars;
}

// Works in three steps: collect the glyphs to keep, rebuild the tables that depend on them, then
// write the table directory and the data. An invalid font gives an empty array.
QByteArray TrueTypeFont::subset(const std::vector<bool>& used) const {
    if (!m_valid) return QByteArray();
    // The glyphs printed, glyph 0 and the parts of composite glyphs, followed to any depth.
    std::vector<bool> keep(size_t(m_glyphCount), false);
    std::vector<quint32> pending{0};
    for (size_t g = 0; g < used.size() && g < keep.size(); ++g)
        if (used[g]) pending.push_back(quint32(g));
    while (!pending.empty()) {
        const quint32 g = pending.back();
        pending.pop_back();
        // Skipping glyphs already kept also ends the loop when composite glyphs refer to each
        // other in a circle.
        if (g >= keep.size() || keep[g]) continue;
        keep[g] = true;
        quint32 start = 0, end = 0;
        // A negative contour count marks a composite glyph; simple and empty glyphs have no parts
        // to follow. The part records begin after the 10-byte glyph header.
        if (!glyphRange(g, &start, &end) || end - start < 10 || s16(m_glyf, start) >= 0) continue;
        qsizetype at = qsizetype(start) + 10;
        for (;;) {
            if (at + 4 > qsizetype(end)) break;
            const quint16 flags = u16(m_glyf, at);
            pending.push_back(u16(m_glyf, at + 2));
            // Each part has flags and a glyph number, then two arguments of 2 bytes or 1 byte
            // each, then an optional scale of 2, 4 or 8 bytes. With flags 0x0021 the next part
            // starts 8 bytes on, and bit 0x0020 says that there is one.
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            if (!(flags & 0x0020)) break;
        }
    }

    // Glyphs past the last one printed are cut off, with their lines of 'loca' and 'hmtx'.
    int count = 1;
    // If only glyphs 0, 36 and 68 are kept, count becomes 69. When nothing but glyph 0 is kept the
    // loop finds nothing and count stays 1.
    for (int g = m_glyphCount - 1; g > 0; --g)
        if (keep[size_t(g)]) {
            count = g + 1;
            break;
        }
    QByteArray glyf, loca;
    loca.reserve(qsizetype(count + 1) * 4);
    // A dropped glyph below the cut still gets an offset, equal to the next one, so it is empty
    // but keeps its number. Renumbering would break the references inside composite glyphs.
    for (int g = 0; g < count; ++g) {
        append32(loca, quint32(glyf.size()));
        quint32 start = 0, end = 0;
        if (keep[size_t(g)] && glyphRange(quint32(g), &start, &end)) {
            glyf.append(m_glyf.constData() + start, end - start);
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    // The closing offset marks the end of the last glyph.
    append32(loca, quint32(glyf.size()));
    QByteArray maxp = m_maxp;
    put16(maxp, 4, quint16(count));
    // Full metrics take 4 bytes and the glyphs after them only a 2-byte side bearing: 50 metrics
    // and 69 glyphs need 200 + 38 = 238 bytes.
    const int metrics = std::min(m_horizontalMetrics, count);
    QByteArray hhea = m_hhea;
    put16(hhea, 34, quint16(metrics));
    const QByteArray hmtx = m_hmtx.left(qsizetype(metrics) * 4 + qsizetype(count - metrics) * 2);

    QByteArray head = m_head;
    // The field must be zero while the checksums are computed, because the final adjustment is
    // derived from sums that count it as zero.
    put32(head, 8, 0);  // the whole font's checksum adjustment, set below
    put16(head, 50, 1); // long offsets in 'loca'
    QByteArray post;
    if (m_post.size() >= 32) {
        post = m_post.left(32); // the header only: glyph names are not needed to print
        // Version 3 declares that no glyph names follow, which must agree with the table cut to
        // its header.
        put32(post, 0, 0x00030000);
    }

    // The entries point at local arrays and members, so these must not change from here until the
    // font is written. 'cmap' and 'name' are not carried over, so the result is addressed by glyph
    // number.
    std::vector<std::pair<QByteArray, const QByteArray*>> tables{
        {"head", &head},   {"hhea", &hhea},  {"maxp", &maxp},  {"hmtx", &hmtx},
        {"loca", &loca},   {"glyf", &glyf},  {"cvt ", &m_cvt}, {"fpgm", &m_fpgm},
        {"prep", &m_prep}, {"OS/2", &m_os2}, {"post", &post}};
    std::erase_if(tables, [](const auto& t) { return t.second->isEmpty(); });
    // The directory must be in ascending tag order by byte value, which puts "OS/2" before "cvt ".
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const int tableCount = int(tables.size());
    int power = 1, log2 = 0;
    // Finds the largest power of two not above the table count, for the directory's search fields:
    // 11 tables give 8 and 3, written as 128, 3 and 176 - 128 = 48.
    while (power * 2 <= tableCount) {
        power *= 2;
        ++log2;
    }
    QByteArray font;
    append32(font, 0x00010000);
    append16(font, quint16(tableCount));
    append16(font, quint16(power * 16));
    append16(font, quint16(log2));
    append16(font, quint16(tableCount * 16 - power * 16));
    // Data begins after the 12-byte header and 16 bytes per table: 188 for 11 tables.
    qsizetype offset = 12 + qsizetype(tableCount) * 16;
    qsizetype headOffset = 0;
    for (const auto& [tag, data] : tables) {
        font.append(tag.constData(), 4);
        append32(font, checksum(*data));
        append32(font, quint32(offset));
        append32(font, quint32(data->size()));
        if (tag == "head") headOffset = offset;
        // Rounds up to a multiple of 4, so a 54-byte table takes 56. The padding written in the
        // next loop must match this, or the offsets in the directory would be wrong.
        offset += (data->size() + 3) / 4 * 4;
    }
    for (const auto& [tag, data] : tables) {
        font.append(*data);
        while (font.size() % 4)
            font.append('\0');
    }
    // Comes last because it depends on every byte before it: once stored at byte 8 of 'head', it
    // brings the sum of the whole file to 0xB1B0AFBA. The directory's checksum for 'head' stays
    // the one taken with this field at zero.
    put32(font, headOffset + 8, 0xB1B0AFBAu - checksum(font));
    return font;
}

} // namespace report
