#pragma once
// A TrueType font as a PDF file embeds it: its metrics, the character each glyph stands for, and a
// copy cut down to the glyphs a document prints. Glyph numbers stay those of the font, so that the
// pages name glyphs by the font's own numbers and a glyph added late needs no renumbering.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

namespace report {

class TrueTypeFont {
public:
    // `table` gives a table of the font by its four-letter tag (empty when the font has none).
    explicit TrueTypeFont(const std::function<QByteArray(const char*)>& table);

    // False for fonts without TrueType outlines (such as CFF-flavoured OpenType) or whose tables
    // do not agree with each other.
    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] int glyphCount() const { return m_glyphCount; }
    [[nodiscard]] int unitsPerEm() const { return m_unitsPerEm; }
    // The advance of a glyph in font units.
    [[nodiscard]] int advance(quint32 glyph) const;
    // The first character (from U+0020 up) that the font's character map gives each glyph; 0 for
    // glyphs no character maps to.
    [[nodiscard]] std::vector<char32_t> charactersOfGlyphs() const;
    // The font with the outlines of the glyphs marked in `used` (and of the glyphs they are made
    // of) and of glyph 0; every other glyph is left empty.
    [[nodiscard]] QByteArray subset(const std::vector<bool>& used) const;
    [[nodiscard]] QString postScriptName() const { return m_postScriptName; }

    // Metrics in font units.
    QRect bbox; // x and y of the lower left corner, width and height, y upwards
    int ascent = 0;
    int descent = 0;
    int capHeight = 0;
    double italicAngle = 0;
    bool fixedPitch = false;
    int weightClass = 400;
    bool italic = false;

private:
    [[nodiscard]] bool glyphRange(quint32 glyph, quint32* start, quint32* end) const;

    QByteArray m_head, m_hhea, m_maxp, m_hmtx, m_loca, m_glyf, m_cvt, m_fpgm, m_prep, m_os2, m_post, m_cmap;
    bool m_valid = false;
    bool m_longLoca = false;
    int m_glyphCount = 0;
    int m_unitsPerEm = 1000;
    int m_horizontalMetrics = 0;
    QString m_postScriptName;
};

} // namespace report
