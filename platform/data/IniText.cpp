/*
 * Looks up and changes `key=value` lines in the text of a settings file, and reads and writes that
 * file whole. Lookup and edit split the text and recognise headers and keys through the same
 * helpers, so both see a file alike; what `quoted` escapes on writing, `unescaped` undoes on
 * reading. A change runs from `readWhole` through `withValues` to `files::write`, and stops at the
 * first step when the reading failed. The text functions touch no file, and the one state kept
 * between calls is the set of paths in `tellOnce`.
 */
#include "IniText.h"

#include "files/FileWrites.h"
#include "files/SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace data::ini {

namespace {

constexpr qint64 kMostBytes = qint64(1) << 20;

// A line of the file without its line end.
QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    // A final line end leaves an empty last piece, which is no line; without this, each rewrite
    // would add a blank line at the end.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

// `name` is set only when the line is a header. Text after the bracket, as in `[a] ; note`, makes
// it an ordinary line.
bool isSection(const QByteArray& line, QString* name) {
    const QByteArray t = line.trimmed();
    if (!t.startsWith('[') || !t.endsWith(']')) return false;
    *name = QString::fromUtf8(t.mid(1, t.size() - 2));
    return true;
}

// The key of a `key=value` line, or empty.
QString keyOf(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('#')) return {};
    const qsizetype eq = t.indexOf('=');
    // A line without `=`, or with nothing before it, has no key, so an edit treats it like a
    // comment and keeps it.
    return eq <= 0 ? QString() : QString::fromUtf8(t.left(eq).trimmed());
}

// A value as Qt's settings read it: quoted parts unescaped and kept as they are, the rest trimmed.
QString unescaped(const QByteArray& raw) {
    const QString text = QString::fromUtf8(raw.trimmed());
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        // A backslash that ends the text has nothing to escape and stays as it is.
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar e = text.at(++i);
        switch (e.unicode()) {
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'a':
            out += u'\a';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'v':
            out += u'\v';
            break;
        case '0':
            out += QChar(0);
            break;
        case 'x': {
            // Up to four hex digits are taken, so the code fits one UTF-16 unit. Stepping back to
            // `j - 1` lets the loop's own `++i` land after them: `\x41g` gives `A` and goes on at
            // `g`.
            qsizetype j = i + 1;
            uint code = 0;
            while (j < text.size() && j < i + 5 && isxdigit(text.at(j).unicode()))
                code = code * 16 + uint(QString(text.at(j++)).toUInt(nullptr, 16));
            out += QChar(char16_t(code));
            i = j - 1;
            break;
        }
        default:
            out += e;
            break;
        }
    }
    return out;
}

// A value in quotes, as Qt's settings read it back whatever it holds (commas, semicolons, blanks
// around, backslashes, quotes).
QByteArray quoted(const QString& value) {
    QByteArray out = "\"";
    for (const QChar c : value) {
        switch (c.unicode()) {
        // Undoubled, the `\n` in `C:\new` would be read back as a line break.
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        // A raw line break would cut the entry in two, since `linesOf` splits there.
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += QString(c).toUtf8();
            break;
        }
    }
    return out + '"';
}

} // namespace

QString value(const QByteArray& text, const QString& section, const QString& key) {
    QString current;
    bool inSection = false;
    for (const QByteArray& line : linesOf(text)) {
        if (isSection(line, &current)) {
            inSection = current == section;
            continue;
        }
        // The first match wins, also across repeated sections of the same name. An empty value and
        // a missing key look the same to the caller.
        if (inSection && keyOf(line) == key) return unescaped(line.mid(line.indexOf('=') + 1));
    }
    return {};
}

QByteArray withValues(const QByteArray& text, const QString& section, const Values& values,
                      bool wholeSection) {
    QList<QByteArray> lines = linesOf(text);
    QList<bool> written(values.size(), false);
    const auto entry = [&](qsizetype i) { return values[i].first.toUtf8() + '=' + quoted(values[i].second); };
    qsizetype sectionAt = -1;
    // The last line of the section that is not blank. New keys go right after it, before the blank
    // lines that part it from the next section: in `[a]`, `x=1`, blank, `[b]`, it stays at 1 and a
    // new key is inserted at 2.
    qsizetype lastOfSection = -1;
    QString current;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isSection(lines[i], &current)) {
            // Any later header ends the walk, so a second section of the same name is left
            // untouched.
            if (sectionAt >= 0) break;
            if (current == section) sectionAt = lastOfSection = i;
            continue;
        }
        if (sectionAt < 0) continue;
        const QString key = keyOf(lines[i]);
        if (key.isEmpty()) {
            if (!lines[i].trimmed().isEmpty()) lastOfSection = i;
            continue;
        }
        qsizetype which = -1;
        for (qsizetype v = 0; v < values.size(); ++v)
            if (values[v].first == key) which = v;
        // Drops unlisted keys when the whole section is replaced, and repeats of a key already
        // written. `i--` makes the loop look next at the line that moved up into this place.
        if (which < 0 ? wholeSection : written[which]) {
            lines.removeAt(i--);
            continue;
        }
        if (which >= 0) {
            lines[i] = entry(which);
            written[which] = true;
        }
        lastOfSection = i;
    }
    QList<QByteArray> added;
    for (qsizetype v = 0; v < values.size(); ++v)
        if (!written[v]) added << entry(v);
    if (sectionAt < 0) {
        // A blank line sets the new section apart, unless the file is empty or already ends in
        // one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QByteArray();
        lines << '[' + section.toUtf8() + ']';
        lines << added;
    } else {
        for (qsizetype a = 0; a < added.size(); ++a)
            lines.insert(lastOfSection + 1 + a, added[a]);
    }
    // Each line gets a plain `\n`, so a file with `\r\n` ends comes out with `\n` alone.
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + '\n';
    return out;
}

Reading readWhole(const QString& path) {
    Reading r;
    const QString shown = QDir::toNativeSeparators(path);
    // Each failure goes through here, leaving no text and a sentence that is never empty, which is
    // what `whole()` tests.
    const auto failed = [&r, &shown](const QString& why) {
        r.failure = QStringLiteral("El archivo de ajustes %1 no se pudo leer entero: %2.").arg(shown, why);
        r.text.clear();
        return r;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        // Not there (nor anything a link leads to): a write makes it.
        if (errno == ENOENT) return r;
        return failed(files::systemErrorText(errno, QStringLiteral("la carpeta de datos")));
    }
    if (!S_ISREG(st.st_mode))
        return failed(
            QStringLiteral("no es un archivo común (es una carpeta, un dispositivo o una tubería)"));
    // Asked before the file is opened: under POSIX, closing any descriptor of a file drops the
    // record locks the process holds on it, and SQLite keeps such locks on an open database.
    if (files::isFirmFile(path))
        return failed(QStringLiteral("es un archivo de la base de datos del estudio"));
    const auto tooLarge = [&failed](qint64 size) {
        return failed(
            QStringLiteral("tiene %1 bytes y lo más que el programa lee de un archivo de ajustes es "
                           "%2 bytes")
                .arg(size)
                .arg(kMostBytes));
    };
    if (st.st_size > kMostBytes) return tooLarge(st.st_size);
    // The path may have changed since `stat`: `O_NONBLOCK` keeps a pipe put there from hanging the
    // open, and `fstat` then checks the file really opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed(files::systemErrorText(errno, QStringLiteral("la carpeta de datos")));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return failed(
            QStringLiteral("no es un archivo común (es una carpeta, un dispositivo o una tubería)"));
    }
    // A file that grew since it was looked at is read no further than a byte past what is taken.
    QByteArray text(kMostBytes + 1, Qt::Uninitialized);
    qint64 got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kept first, because `close` may change `errno`.
            const int error = errno;
            ::close(fd);
            return failed(files::systemErrorText(error, QStringLiteral("la carpeta de datos")));
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    // The buffer's spare byte tells the cases apart: 1048576 bytes read are accepted, 1048577 mean
    // the file is over the limit.
    if (got > kMostBytes) return tooLarge(got);
    text.truncate(got);
    r.text = text;
    return r;
}

// A missing file and an unreadable one both give empty text here, so a caller that must tell them
// apart needs `readWhole`.
QByteArray read(const QString& path) {
    return readWhole(path).text;
}

bool tellOnce(const QString& path) {
    static QMutex guard;
    static QSet<QString> told;
    // Lookup and insert happen under one lock, so two threads cannot both be told true for a file.
    const QMutexLocker lock(&guard);
    // Relative and absolute spellings count as one file; links are not resolved, so a link and its
    // target count as two.
    const QString file = QFileInfo(path).absoluteFilePath();
    if (told.contains(file)) return false;
    told.insert(file);
    return true;
}

bool setValues(const QString& path, const QString& section, const Values& values, bool wholeSection,
               QString* error) {
    // A file read as empty because it could not be read is never written back with the values alone.
    const Reading reading = readWhole(path);
    // A missing file counts as whole with empty text, so the first call creates it: `a` set to `1`
    // in `s` gives `[s]` and `a="1"`.
    if (!reading.whole()) {
        if (error) *error = reading.failure;
        return false;
    }
    return files::write(path, withValues(reading.text, section, values, wholeSection),
                        files::Kind::ProgramFile, error, true);
}

} // namespace data::ini
