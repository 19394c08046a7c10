/*
 * Carries a design's font between its short stored text and a QFont. parseOleFont fills an
 * OleFont, starting from the defaults, and toQFont turns it into a drawable font, replacing the
 * family only at that point. The stored name therefore stays the design's own when formatOleFont
 * writes it again.
 */
#include "OleFont.h"

#include <QHash>
#include <QStringList>

namespace host {

QString mapFontFamily(const QString& oldName) {
    // Keys must be in lower case, as the lookup lowers and trims the name first; a capital in a
    // key would never match.
    static const QHash<QString, QString> map = {
        {QStringLiteral("ms sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("microsoft sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("tahoma"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("segoe ui"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("helvetica"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("verdana"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("courier"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("ms serif"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("georgia"), QStringLiteral("DejaVu Serif")},
        {QStringLiteral("marlett"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("webdings"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("wingdings"), QStringLiteral("DejaVu Sans")},
    };
    return map.value(oldName.trimmed().toLower(), oldName);
}

QFont toQFont(const OleFont& f) {
    QFont q(mapFontFamily(f.name));
    // Qt takes only point sizes above zero, so any other size falls back to 8.25.
    q.setPointSizeF(f.size > 0 ? f.size : 8.25);
    // Either mark makes the font bold: a weight of 700 does so even with the bold flag off.
    q.setBold(f.bold || f.weight >= 600);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStrikeOut(f.strikethrough);
    q.setStyleStrategy(QFont::PreferAntialias);
    return q;
}

QString formatOleFont(const OleFont& f) {
    // QString::number writes a decimal point in every locale, so 8.25 can't be split at the
    // separating comma. Weight and charset are not written.
    QStringList parts{f.name, QString::number(f.size)};
    if (f.bold) parts << QStringLiteral("B");
    if (f.italic) parts << QStringLiteral("I");
    if (f.underline) parts << QStringLiteral("U");
    if (f.strikethrough) parts << QStringLiteral("S");
    return parts.join(QLatin1Char(','));
}

OleFont parseOleFont(const QString& text) {
    OleFont f;
    const QStringList parts = text.split(QLatin1Char(','));
    // Splitting an empty text still gives one empty part, so the name keeps its default.
    if (!parts.isEmpty() && !parts[0].trimmed().isEmpty()) f.name = parts[0].trimmed();
    if (parts.size() > 1) {
        bool ok = false;
        const double s = parts[1].trimmed().toDouble(&ok);
        // A size that is unreadable, zero or negative leaves 8.25 in place, and the styles after
        // it are still read.
        if (ok && s > 0) f.size = s;
    }
    // Styles come as letters (as this program writes them) or as words (as the designs converted
    // from the old forms spell them).
    for (int i = 2; i < parts.size(); ++i) {
        // Order and case don't matter, and an unknown word is skipped: "Arial,10,bold,x,I" gives
        // bold italic Arial at 10 points.
        const QString flag = parts[i].trimmed().toLower();
        if (flag == QLatin1String("b") || flag == QLatin1String("bold")) {
            f.bold = true;
        } else if (flag == QLatin1String("i") || flag == QLatin1String("italic")) {
            f.italic = true;
        } else if (flag == QLatin1String("u") || flag == QLatin1String("underline")) {
            f.underline = true;
        } else if (flag == QLatin1String("s") || flag == QLatin1String("strikethrough") ||
                   flag == QLatin1String("strikeout")) {
            f.strikethrough = true;
        }
    }
    return f;
}

} // namespace host
