/*
 * Reads and rewrites a settings file as a list of text lines, without keeping anything in memory
 * between calls. Both reading and writing load the whole file through readLines and recognise
 * lines with isSection and isKey. A write changes or adds one line and puts the rest back, so
 * unknown lines survive.
 */
#include "IniFile.h"

#include "AgendaRecord.h"
#include "data/IniText.h"
#include "files/FileWrites.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace agenda {

namespace {

// The file's lines; nullopt when it is there but could not be read whole (it is then never written
// back from what was read).
std::optional<QStringList> readLines(const QString& path) {
    const data::ini::Reading reading = data::ini::readWhole(path);
    if (!reading.whole()) return std::nullopt;
    QString text = fromWindows1252(reading.text);
    // Accepts both line endings, while IniWriteValue joins the lines with CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(QLatin1Char('\n'));
}

// Text after the bracket is ignored and inner blanks are trimmed: "[ WIDGET ] x" gives "WIDGET".
bool isSection(const QString& line, QString* name) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.contains(QLatin1Char(']'))) return false;
    *name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
    return true;
}

bool isKey(const QString& line, const QString& key, QString* value) {
    // Only the first equals sign separates, so "A = b=c" has the key "A" and the value "b=c".
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return false;
    if (value) *value = line.mid(eq + 1).trimmed();
    return true;
}

} // namespace

IniFile::IniFile(const QString& folder) : folder_(folder) {
    if (!folder_.endsWith(QLatin1Char('/')) && !folder_.endsWith(QLatin1Char('\\')))
        folder_ += QLatin1Char('/');
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    fileName_ = (program.isEmpty() ? QStringLiteral("torvane") : program) + QStringLiteral(".ini");
}

void IniFile::IniSetFileName(const QString& fileName) {
    if (!fileName.isEmpty()) fileName_ = fileName;
}

QString IniFile::IniReadValue(const QString& section, const QString& key, const QString& defaultValue) const {
    if (section.isEmpty() || key.isEmpty()) return defaultValue;
    QString current;
    bool inSection = false;
    for (const QString& line : readLines(path()).value_or(QStringList())) {
        if (isSection(line, &current)) {
            inSection = current.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        // The first matching key decides: if its value is empty the default is returned, even when
        // the key occurs again below.
        if (inSection && isKey(line, key, &value)) return value.isEmpty() ? defaultValue : value.left(255);
    }
    return defaultValue;
}

bool IniFile::IniWriteValue(const QString& section, const QString& key, const QString& value) const {
    if (section.isEmpty() || key.isEmpty() || value.isEmpty()) return false;
    const std::optional<QStringList> read = readLines(path());
    // Writing on after a failed read would replace the file's contents with this one entry.
    if (!read) return false;
    QStringList lines = *read;
    // Trailing blank lines go, so the file does not grow by one with each write when the final
    // line break is added back.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const QString entry = key + QLatin1Char('=') + value;
    QString current;
    int sectionAt = -1;
    int lastOfSection = -1;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        if (isSection(lines[i], &current)) {
            if (sectionAt >= 0) break; // past our section
            if (current.compare(section, Qt::CaseInsensitive) == 0) sectionAt = lastOfSection = i;
            continue;
        }
        if (sectionAt < 0) continue;
        if (!lines[i].trimmed().isEmpty()) lastOfSection = i;
        if (isKey(lines[i], key, nullptr)) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (sectionAt < 0) {
            lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        } else {
            lines.insert(lastOfSection + 1, entry);
        }
    }
    return files::write(path(), toWindows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                        files::Kind::ProgramFile);
}

// Whatever follows the number is ignored and exponents are not read: "12px" gives 12, ".5" gives
// 0.5 and "1e3" gives 1.
double leadingNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const auto m = number.match(text.trimmed());
    return m.hasMatch() ? m.captured().toDouble() : 0.0;
}

} // namespace agenda
