#pragma once
// Breaks a text into lines narrower than a width, measured by the caller (a font's width in the
// units of the width). Paragraphs end at every line break (CR LF, LF, CR); lines break at single blanks, and
// a word wider than the whole width is cut into pieces. The result always ends with one extra empty line; an
// empty text gives no lines at all.

#include <QString>
#include <QStringList>
#include <functional>

namespace agenda {

using TextWidth = std::function<int(const QString&)>;

[[nodiscard]] QStringList WordWrap(const TextWidth& width, const QString& text, int W);

} // namespace agenda
