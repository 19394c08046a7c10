/*
 * Converts between Windows-1252 bytes and UTF-16 through one table for 0x80..0x9F, searched in
 * reverse for encoding, so every byte decodes to a character that encodes back to it.
 */
#include "wordproc/Cp1252.h"

namespace wordproc {

namespace {
// 0x80..0x9F; 0 marks the five bytes the code page leaves undefined (they map to themselves).
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

QChar cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F && kHigh[byte - 0x80] != 0) return QChar(kHigh[byte - 0x80]);
    return QChar(char16_t(byte));
}

int unicodeToCp1252(char16_t ch) {
    // Character 0 must leave here, or it would match the table's zero entries in the search below.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return ch;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch) return 0x80 + i;
    // U+0081 returns as byte 0x81; U+0080 gets -1, because byte 0x80 is the euro sign.
    if (ch >= 0x80 && ch <= 0x9F && kHigh[ch - 0x80] == 0) return ch;
    return -1;
}

QString decodeCp1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.append(cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

} // namespace wordproc
