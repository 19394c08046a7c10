#pragma once
// The Windows-1252 code page, in which stored writings keep their bytes.

#include <QByteArray>
#include <QChar>
#include <QString>

namespace wordproc {

[[nodiscard]] QChar cp1252ToUnicode(unsigned char byte);
// The byte for a character, or -1 when the code page has none.
[[nodiscard]] int unicodeToCp1252(char16_t ch);
[[nodiscard]] QString decodeCp1252(const QByteArray& bytes);

} // namespace wordproc
