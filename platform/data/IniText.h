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

// A settings file as read: its whole text, or why it could not be read whole. A file that is not
// there reads as empty (a write makes it); one that is there and could not be read whole (larger
// than a megabyte, no file to read, not allowed, the firm's database) reads as a failure, and is
// never written back from what was read.
struct Reading {
    QByteArray text;
    QString failure; // a sentence in Spanish naming the file; empty when it was read whole
    [[nodiscard]] bool whole() const { return failure.isEmpty(); }
};
[[nodiscard]] Reading readWhole(const QString& path);
// The file's text, when it could be read whole; empty otherwise.
[[nodiscard]] QByteArray read(const QString& path);
// Whether a failed reading of the file is told now: true the first time in the process, so that
// the user hears of a settings file that cannot be read once, whoever finds it.
[[nodiscard]] bool tellOnce(const QString& path);
// Sets the values in the file and writes it whole; false, with the reason in `error`, when it was
// not written (a file that could not be read whole is left as it is).
bool setValues(const QString& path, const QString& section, const Values& values, bool wholeSection,
               QString* error = nullptr);

} // namespace data::ini
