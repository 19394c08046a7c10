/*
 * Turns agenda tasks into fixed-width code-page bytes and back, and reads and writes the date and
 * time texts they hold. One table of fields drives both encoding and decoding, so the two
 * directions share order and widths. Each direction passes its text through the Windows-1252
 * converters, which map one UTF-16 unit to one byte and back; the fixed offsets depend on that.
 * Decoding checks no content: numbers, the flag and the moment are interpreted later, on request,
 * from the padded texts.
 */
#include "AgendaRecord.h"

#include <QRegularExpression>
#include <array>

namespace agenda {

namespace {

struct Field {
    QString AgendaRecord::*member;
    int width;
};

// The order here is the byte order of the record, and the widths must add up to kRecordLength.
// Offsets are running sums (Flag starts at 20, Nota at 20 + 1 = 21), so changing one width moves
// every later field and makes existing records read wrongly.
const std::array<Field, 12> kFields{{{&AgendaRecord::FechaHora, 20},
                                     {&AgendaRecord::Flag, 1},
                                     {&AgendaRecord::Nota, 250},
                                     {&AgendaRecord::Tipo, 50},
                                     {&AgendaRecord::ForeColor, 15},
                                     {&AgendaRecord::BackColor, 15},
                                     {&AgendaRecord::X, 5},
                                     {&AgendaRecord::Y, 5},
                                     {&AgendaRecord::Size, 3},
                                     {&AgendaRecord::Sound, 1},
                                     {&AgendaRecord::Id, 8},
                                     {&AgendaRecord::AutoId, 8}}};

// Code points of bytes 0x80-0x9F in Windows-1252 (0 where the code page has no character).
constexpr std::array<char16_t, 32> kHigh{0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

// Appends exactly one byte per UTF-16 unit, which encode() needs for its padding; a character
// stored as a surrogate pair therefore gives two '?'.
QByteArray toWindows1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        char b = '?';
        // The position in the table gives the byte: U+20AC is at index 0 and becomes 0x80, U+2019
        // is at index 18 and becomes 0x92.
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] != 0 && kHigh[i] == u) b = char(0x80 + i);
        out.append(b);
    }
    return out;
}

QString fromWindows1252(const QByteArray& bytes) {
    bool plain = true;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0) {
            plain = false;
            break;
        }
    }
    if (plain) return QString::fromLatin1(bytes); // the code page agrees with Latin-1 there
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0)
            out.append(kHigh[b - 0x80] ? QChar(kHigh[b - 0x80]) : QChar(0xFFFD));
        else
            out.append(QChar(b));
    }
    return out;
}

QByteArray AgendaRecord::encode() const {
    QByteArray out;
    out.reserve(kRecordLength);
    for (const Field& f : kFields) {
        // Cut by characters first so that the byte count is the field's width exactly.
        QByteArray bytes = toWindows1252((this->*f.member).left(f.width));
        // The count cannot be negative, since the text was cut to the width and converted unit for
        // unit. A field already at full width, as decode() leaves it, gets no blanks.
        bytes.append(QByteArray(f.width - bytes.size(), ' '));
        out.append(bytes);
    }
    return out;
}

AgendaRecord AgendaRecord::decode(const QByteArray& bytes) {
    AgendaRecord r;
    int at = 0;
    // Short input is filled with blanks and long input is cut, so every slice below lies within
    // the buffer and missing trailing fields read as blanks.
    const QByteArray full = bytes.leftJustified(kRecordLength, ' ', true);
    for (const Field& f : kFields) {
        r.*f.member = fromWindows1252(full.mid(at, f.width));
        at += f.width;
    }
    return r;
}

// Text after the digits is ignored, so "12 abc" gives 12. A number too large for 64 bits gives 0,
// the same as no number.
qint64 AgendaRecord::number(const QString& field) const {
    static const QRegularExpression leading(QStringLiteral("^[+-]?\\d+"));
    const auto m = leading.match(field.trimmed());
    return m.hasMatch() ? m.captured().toLongLong() : 0;
}

bool AgendaRecord::flagReadable() const {
    const QString f = Flag.trimmed();
    return f.size() == 1 && f.at(0).isDigit();
}

std::optional<QDateTime> AgendaRecord::when() const {
    return parseFechaHora(FechaHora);
}

QString formatHora(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm"));
}

QString formatFechaHora(const QDate& date, const QTime& time) {
    return date.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') + formatHora(time);
}

// Walks the text with one shared index i: hour, colon, minutes, optional seconds, then whatever is
// left must be empty or an am/pm mark.
std::optional<QTime> parseHora(const QString& text) {
    // "22:29" (hour 0-23), as the agenda writes it; "10:29 pm" (hour 1-12), as agenda files and
    // tables written before kept it; seconds, blanks and points ("02:05 p.m.") are let pass.
    const QString t = text.trimmed().toLower();
    int i = 0;
    auto number = [&t, &i](int maxDigits) {
        int v = 0, n = 0;
        while (i < t.size() && n < maxDigits && t.at(i).isDigit()) {
            v = v * 10 + t.at(i).digitValue();
            ++i;
            ++n;
        }
        // -1 marks that no digit was found, which keeps a missing number apart from a real 0.
        return n == 0 ? -1 : v;
    };
    int h = number(2);
    if (h < 0 || i >= t.size() || t.at(i) != QLatin1Char(':')) return std::nullopt;
    ++i;
    const int start = i;
    const int min = number(2);
    // The hour may have one digit but the minutes need two: "2:05" is read, "2:5" is refused.
    if (min < 0 || i - start != 2) return std::nullopt;
    int sec = 0;
    if (i < t.size() && t.at(i) == QLatin1Char(':')) {
        ++i;
        sec = number(2);
        if (sec < 0) return std::nullopt;
    }
    QString rest = t.mid(i);
    rest.remove(QLatin1Char(' ')).remove(QLatin1Char('.'));
    if (rest == QLatin1String("am") || rest == QLatin1String("pm")) {
        if (h < 1 || h > 12) return std::nullopt;
        // The remainder turns 12 into 0 before the afternoon is added: "12:05 am" gives hour 0,
        // "12:05 pm" gives 12 and "02:05 pm" gives 14.
        h = h % 12 + (rest == QLatin1String("pm") ? 12 : 0);
    } else if (!rest.isEmpty()) {
        return std::nullopt;
    }
    // The digits alone allow values up to 99, so the range check happens here: "24:00" or "10:75"
    // ends as nullopt.
    const QTime time(h, min, sec);
    if (!time.isValid()) return std::nullopt;
    return time;
}

std::optional<QDateTime> parseFechaHora(const QString& text) {
    const QString t = text.trimmed();
    // Splits at the first blank, because an older time has a blank of its own before "pm" that
    // must stay with the time. A date without a time is refused.
    const int blank = t.indexOf(QLatin1Char(' '));
    if (blank < 0) return std::nullopt;
    const QDate d = QDate::fromString(t.left(blank), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) return std::nullopt;
    const auto time = parseHora(t.mid(blank + 1));
    if (!time) return std::nullopt;
    return QDateTime(d, *time);
}

} // namespace agenda
