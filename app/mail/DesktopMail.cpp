/*
 * Turns the desktop's mailto: setting into a program and its argument list. xdg-mime names an
 * entry id, the id is looked up in the applications folders, and the entry found there is read and
 * its Exec line split and expanded. desktopMailProgram chains these steps, and an empty string or
 * nullopt from one of them ends the search. No result is kept between calls, so a changed desktop
 * setting counts at the next call. The mail program itself is not started here: the caller gets a
 * ProgramCommand to launch.
 */
#include "DesktopMail.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <map>

namespace app {

namespace {

// xdg-mime is a small script that reads a few files: a few seconds is plenty even on a loaded
// machine, and the window waits at most that long.
constexpr int kQueryTimeoutMs = 5000;

// The order is the precedence desktopEntryFile follows. An empty variable counts as unset: with
// neither set, the list is ~/.local/share/applications, /usr/local/share/applications,
// /usr/share/applications. The folders need not exist.
QStringList applicationFolders() {
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share/:/usr/share/");
    for (const QString& d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << d;
    for (QString& f : folders)
        f = QDir(f).filePath(QStringLiteral("applications"));
    return folders;
}

// The escapes of a desktop entry's string values.
QString unescapeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and stays as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Both characters of the pair are consumed here, so an escaped backslash followed by "s"
        // gives a backslash and an "s", not a blank.
        const QChar n = value.at(++i);
        if (n == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (n == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else {
            out += QLatin1Char('\\'); // not a string escape: Exec's own quoting reads it
            out += n;
        }
    }
    return out;
}

// The keys of the [Desktop Entry] group, without their translations.
std::map<QString, QString> readDesktopEntry(const QString& file) {
    std::map<QString, QString> keys;
    QFile f(file);
    // A desktop entry is a few kilobytes; anything far larger is no entry worth reading.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || f.size() > 1024 * 1024) return keys;
    QTextStream in(&f);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header turns reading off again, so the Name or Exec of a later
            // group, such as a desktop action, never reaches the map.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        if (key.contains(QLatin1Char('['))) continue; // a translation
        // emplace keeps the first value when a key is repeated. Values are stored raw; keyOf
        // undoes their escapes.
        keys.emplace(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

// A missing key and an empty value look the same to the caller. For Exec, the string escapes must
// go before splitExec reads the quoting: "\\$x" in the file becomes "\$x" here and $x there.
QString keyOf(const std::map<QString, QString>& keys, const char* name) {
    const auto it = keys.find(QString::fromLatin1(name));
    return it == keys.end() ? QString() : unescapeValue(it->second);
}

// Only the exact lower-case word counts; a missing key is false.
bool isTrue(const QString& value) {
    return value == QLatin1String("true");
}

bool installed(const QString& program) {
    if (program.isEmpty()) return false;
    if (QFileInfo(program).isAbsolute()) return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

// inArgument is kept apart from current so that an empty pair of quotes still makes an argument.
// Quotes may also open in mid-argument: prog "" a"b c"d gives prog, an empty argument and ab cd.
std::optional<QStringList> splitExec(const QString& exec) {
    QStringList args;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                current += exec.at(++i);
            } else {
                // A backslash before any other character is kept, as in "a\b".
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            // In a run of blanks only the first one closes an argument, so no empty ones are
            // added.
            if (inArgument) args << current;
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('"'))
            quoted = true;
        else
            current += c;
    }
    if (quoted) return std::nullopt;
    if (inArgument) args << current;
    return args;
}

QString mailtoHandlerId() {
    QProcess query;
    query.setProgram(QStringLiteral("xdg-mime"));
    query.setArguments(
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start();
    if (!query.waitForStarted(kQueryTimeoutMs)) return {};
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        query.kill();
        // Gives the killed process time to be collected before the QProcess is destroyed, which
        // must not happen while it still runs.
        query.waitForFinished(1000);
        return {};
    }
    // Output of a failed run is dropped, even if it holds an id.
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
    const QString out = QString::fromLocal8Bit(query.readAllStandardOutput());
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Several handlers may be listed, the preferred one first.
        const QString id = line.section(QLatin1Char(';'), 0, 0).trimmed();
        // An id names a file in an applications folder, never a path out of it.
        if (id.endsWith(QLatin1String(".desktop")) && !id.contains(QLatin1Char('/')) &&
            id != QLatin1String(".desktop"))
            return id;
    }
    return {};
}

QString desktopEntryFile(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/'))) return {};
    for (const QString& folder : applicationFolders()) {
        const QString direct = QDir(folder).filePath(id);
        if (QFileInfo(direct).isFile()) return direct;
        // "vendor-app.desktop" may be "vendor/app.desktop".
        if (!id.contains(QLatin1Char('-')) || !QFileInfo(folder).isDir()) continue;
        // An id with several dashes does not tell which of them stand for folders: a-b-c.desktop
        // may be a/b-c.desktop or a-b/c.desktop. So each file's path is turned into an id and
        // compared, instead of the id into a path.
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QString relative = QDir(folder).relativeFilePath(file);
            relative.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (relative == id) return file;
        }
    }
    return {};
}

std::optional<ProgramCommand> desktopEntryCommand(const QString& file) {
    const auto keys = readDesktopEntry(file);
    if (keys.empty()) return std::nullopt;
    // An entry without a Type is accepted; one of another type, such as Link, is not.
    const QString type = keyOf(keys, "Type");
    if (!type.isEmpty() && type != QLatin1String("Application")) return std::nullopt;
    if (isTrue(keyOf(keys, "Hidden"))) return std::nullopt;
    // Only TryExec is checked for being installed. The program of Exec is not, so launching the
    // result can still fail.
    const QString tryExec = keyOf(keys, "TryExec");
    if (!tryExec.isEmpty() && !installed(tryExec)) return std::nullopt;
    const auto split = splitExec(keyOf(keys, "Exec"));
    if (!split || split->isEmpty()) return std::nullopt;

    QStringList arguments;
    for (const QString& arg : *split) {
        // Codes that stand for files or links take nothing: the program opens on its own.
        static const QStringList dropped = {QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"),
                                            QStringLiteral("%U"), QStringLiteral("%d"), QStringLiteral("%D"),
                                            QStringLiteral("%n"), QStringLiteral("%N"), QStringLiteral("%v"),
                                            QStringLiteral("%m")};
        // Only a code that is a whole argument is dropped with it; --url=%u stays, as --url=.
        if (dropped.contains(arg)) continue;
        // %i yields two arguments, so it is handled only when it stands alone.
        if (arg == QLatin1String("%i")) {
            const QString icon = keyOf(keys, "Icon");
            if (!icon.isEmpty()) arguments << QStringLiteral("--icon") << icon;
            continue;
        }
        // Codes are expanded after the split, so blanks in a value cannot break an argument:
        // --title=%c with the Name "Mi Correo" stays one argument.
        QString expanded;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg.at(i) != QLatin1Char('%') || i + 1 == arg.size()) {
                expanded += arg.at(i);
                continue;
            }
            const QChar code = arg.at(++i);
            if (code == QLatin1Char('%'))
                expanded += QLatin1Char('%');
            else if (code == QLatin1Char('c'))
                expanded += keyOf(keys, "Name");
            else if (code == QLatin1Char('k'))
                expanded += file;
            // Any other code within an argument stands for nothing here.
        }
        arguments << expanded;
    }
    if (arguments.isEmpty()) return std::nullopt;
    // Braced initialisers run left to right, so takeFirst has removed the program before the
    // remaining arguments are copied.
    ProgramCommand command{arguments.takeFirst(), arguments};
    if (isTrue(keyOf(keys, "Terminal"))) {
        const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
        if (terminal.isEmpty()) return std::nullopt;
        // Prepending works backwards: mutt with -y becomes mutt -y, then -e mutt -y, run by the
        // terminal.
        command.arguments.prepend(command.program);
        command.arguments.prepend(QStringLiteral("-e"));
        command.program = terminal;
    }
    return command;
}

// With no handler the id is empty, and desktopEntryFile answers that with an empty path.
std::optional<ProgramCommand> desktopMailProgram() {
    const QString file = desktopEntryFile(mailtoHandlerId());
    if (file.isEmpty()) return std::nullopt;
    return desktopEntryCommand(file);
}

} // namespace app
