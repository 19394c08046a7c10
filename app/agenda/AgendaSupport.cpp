/*
 * Holds what the agenda's windows share for the length of a run and finds the files they use. The
 * hand-over record, the picked position and the chosen face are function-local statics, created at
 * first use. Paths are worked out again at each call from dataFolder(), so they follow the
 * database that is open at that moment. Start-up with the session has no variable here: the
 * desktop entry on disk is its only state.
 */
#include "AgendaSupport.h"

#include "data/DataEnvironment.h"
#include "files/FileWrites.h"
#include "host/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QUrl>

// The agenda's resources live in a static library: they are registered before first use.
static void initAgendaResources() {
    // The macro declares a function, so it must be used outside a namespace; hence this helper
    // stands before agenda opens.
    Q_INIT_RESOURCE(agenda);
    Q_INIT_RESOURCE(agenda_forms);
}

namespace agenda {

void ensureResources() {
    static const bool done = (initAgendaResources(), true);
    (void)done;
}

AgendaRecord& NotaActual() {
    // CheckDueTasks() overwrites this just before it builds each DesktopNote, and Editar() loads
    // the editor from it.
    static AgendaRecord record;
    return record;
}

qint32& NotaPosX() {
    static qint32 x = 0;
    return x;
}

qint32& NotaPosY() {
    static qint32 y = 0;
    return y;
}

QString dataFolder() {
    if (data::DataEnvironment::hasCurrent()) {
        const QString db = data::DataEnvironment::current().Connection1().path();
        // The file name is dropped: "/srv/firm/a.db" gives "/srv/firm".
        if (!db.isEmpty()) return QFileInfo(db).absolutePath();
    }
    return QDir::currentPath();
}

QString recursos() {
    const QString folder = QDir(dataFolder()).filePath(QStringLiteral("Recursos"));
    QDir().mkpath(folder);
    ensureResources();
    // A firm may put its own pictures there; only what is missing is filled in.
    QDirIterator it(QStringLiteral(":/agenda"));
    // The copying runs at each call, so a picture deleted meanwhile comes back at the next lookup.
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(folder).filePath(it.fileName());
        if (QFileInfo::exists(target)) continue;
        if (QFile art(source); art.open(QIODevice::ReadOnly))
            (void)files::write(target, art.readAll(), files::Kind::NewFile);
    }
    return folder + QLatin1Char('/');
}

std::string recurso(const QString& name) {
    return QFile::encodeName(recursos() + name).toStdString();
}

namespace {

QStringList& playedList() {
    static QStringList list;
    return list;
}

} // namespace

void Sounds::play(const QString& path) {
    if (!QFileInfo::exists(path)) return;
    if (host::underTest()) {
        playedList() << QFileInfo(path).fileName();
        return;
    }
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(QUrl::fromLocalFile(path));
    // The signal comes at the start and at the end of playing; only the end frees the effect.
    // deleteLater() is needed because the effect is still emitting.
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying()) effect->deleteLater();
    });
    // Loading is asynchronous, so playing waits for Ready. After an error no end of playing would
    // come, so the effect is freed here.
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Ready)
            effect->play();
        else if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
    });
}

const QStringList& Sounds::played() {
    return playedList();
}

void Sounds::clearPlayed() {
    playedList().clear();
}

bool IsFont(const QString& face) {
    const QString wanted = face.toUpper();
    for (const QString& f : QFontDatabase::families())
        if (f.toUpper() == wanted) return true;
    return false;
}

QString handwritingFace() {
    // The first answer holds for the run: a font file added later counts from the next start.
    static QString face;
    if (!face.isEmpty()) return face;
    if (IsFont(QStringLiteral("Helmsley"))) return face = QStringLiteral("Helmsley");
    const QString file = QDir(dataFolder()).filePath(QStringLiteral("Recursos/HELMS.TTF"));
    if (QFileInfo::exists(file)) {
        const int id = QFontDatabase::addApplicationFont(file);
        // A font that cannot be loaded has id -1 and no families, so the search goes on below.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) return face = families.first();
    }
    if (IsFont(QStringLiteral("Dancing Script"))) return face = QStringLiteral("Dancing Script");
    return face = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QString autostartFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/torvane.desktop"));
}

void SetStartWithWindows(bool on) {
    // Errors are ignored: the menu shows what can be read back the next time it opens.
    const QString path = autostartFile();
    if (!on) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString program = QCoreApplication::applicationFilePath();
    // Quoted as desktop entries want it: backslash, quote, dollar and backquote escaped.
    for (const char c : {'\\', '"', '$', '`'})
        program.replace(QLatin1Char(c), QStringLiteral("\\") + QLatin1Char(c));
    (void)files::write(
        path,
        QStringLiteral(
            "[Desktop Entry]\nType=Application\nName=Torvane\nExec=\"%1\"\nX-GNOME-Autostart-enabled=true\n")
            .arg(program)
            .toUtf8(),
        files::Kind::ProgramFile);
}

bool IsStartWithWindows() {
    QFile f(autostartFile());
    if (!f.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Exec=") && line.size() > 5) return true;
    return false;
}

} // namespace agenda
