#pragma once
// One task of the agenda file: 381 bytes of fixed-width Windows-1252 text, no separators, no
// header. The fields in memory are plain texts; encode() pads and cuts them to their widths.
//
//   0-19 FechaHora  20-20 Flag  21-270 Nota  271-320 Tipo  321-335 ForeColor  336-350 BackColor
//   351-355 X  356-360 Y  361-363 Size  364 Sound  365-372 Id  373-380 AutoId
//
// Dates are always written as "dd/MM/yyyy HH:mm" (hour 00-23, as the user typed it), whatever the
// desktop's locale, so a file written under one locale reads the same under another; a record of
// an older file, "dd/MM/yyyy hh:mm am" (hour 01-12), reads as the same moment.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace agenda {

inline constexpr int kRecordLength = 381;
// The default note colour (a pale yellow), which notes draw without tinting.
inline constexpr qint64 kDefaultNoteColor = 12579839;

struct AgendaRecord {
    QString FechaHora; // "03/12/2009 14:05" ("03/12/2009 02:05 pm" in older files)
    QString Flag;      // "0" pending, "1" shown
    QString Nota;
    QString Tipo;
    QString ForeColor; // RGB, red in the low byte, decimal
    QString BackColor;
    QString X; // twips
    QString Y;
    QString Size;   // 400, 300, 200 pixels
    QString Sound;  // "1" / "0"
    QString Id;     // record number given when the task was added
    QString AutoId; // key of the task's row in table agenda

    // The 381 bytes of the record: each field cut or padded with blanks to its width.
    [[nodiscard]] QByteArray encode() const;
    // Reads 381 bytes (the fields keep their padding, as the old record buffer did).
    [[nodiscard]] static AgendaRecord decode(const QByteArray& bytes);

    // Field values as numbers (the leading decimal number of the trimmed text; 0 when none).
    [[nodiscard]] qint64 number(const QString& field) const;
    [[nodiscard]] qint64 autoId() const { return number(AutoId); }
    [[nodiscard]] bool shown() const { return Flag.trimmed() == QLatin1String("1"); }
    // The date and time of FechaHora; nullopt when it does not read as one.
    [[nodiscard]] std::optional<QDateTime> when() const;
    // Whether the flag is a digit (the only flags the file knows).
    [[nodiscard]] bool flagReadable() const;

    bool operator==(const AgendaRecord&) const = default;
};

// "03/12/2009 14:05": the stored form of a date and time.
[[nodiscard]] QString formatFechaHora(const QDate& date, const QTime& time);
// The time as the file and the table keep it: "14:05", on 24 hours.
[[nodiscard]] QString formatHora(const QTime& time);
// Both read the 24-hour form and the "02:05 pm" of older files.
[[nodiscard]] std::optional<QDateTime> parseFechaHora(const QString& text);
[[nodiscard]] std::optional<QTime> parseHora(const QString& text);

// Windows-1252, the code page of the file (characters it lacks become '?').
[[nodiscard]] QByteArray toWindows1252(const QString& text);
[[nodiscard]] QString fromWindows1252(const QByteArray& bytes);

} // namespace agenda
