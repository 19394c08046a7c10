#pragma once
// The program's INI files (torvane.ini) are read and written here, in the form Qt's settings read
// and write: `[section]`, `key=value`, a value in quotes with backslash escapes. Writing the whole
// text lets the file land through the program's one door of writes (files/FileWrites.h), which
// Qt's settings, writing files of their own, would pass beside.

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace data::ini {

using Values = QList<std::pair<QString, QString>>;

// The value of `key` in `section`; empty when missing.
[[nodiscard]] QString value(const QByteArray& text, const QString& section, const QString& key);

// `text` with `values` set in `section` (made at the end when missing); with `wholeSection`, the
// section's other keys go. Every other line (comments, blank lines, other sections) stays.
[[nodiscard]] QByteArray withValues(const QByteArray& text, const QString& section, const Values& values,
                                    bool wholeSection);

// The file's text, when it is a file of the program's own to read (not the firm's database, at most
// a megabyte); empty otherwise.
[[nodiscard]] QByteArray read(const QString& path);
// Sets the values in the file and writes it whole; false, with the reason in `error`, when it was
// not written.
bool setValues(const QString& path, const QString& section, const Values& values, bool wholeSection,
               QString* error = nullptr);

} // namespace data::ini
