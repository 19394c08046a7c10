#include "Startup.h"

#include "data/Passwords.h"
#include "data/Settings.h"
#include "data/Workstation.h"
#include "host/OutsideFiles.h"
#include "host/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace app {

std::optional<StartOptions> parseArguments(const QStringList& arguments, QString* error) {
    StartOptions o;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto valueOf = [&](const QString& option, QString* out) {
            if (a == option) {
                if (i + 1 >= arguments.size()) return false;
                *out = arguments[++i];
                return true;
            }
            *out = a.mid(option.size() + 1);
            return true;
        };
        if (a == QLatin1String("--data-dir") || a.startsWith(QLatin1String("--data-dir="))) {
            if (!valueOf(QStringLiteral("--data-dir"), &o.dataDir) || o.dataDir.isEmpty()) {
                *error = QStringLiteral("Falta la carpeta después de --data-dir.");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--admin-password-file") ||
                   a.startsWith(QLatin1String("--admin-password-file="))) {
            if (!valueOf(QStringLiteral("--admin-password-file"), &o.adminPasswordFile) ||
                o.adminPasswordFile.isEmpty()) {
                *error = QStringLiteral("Falta el archivo después de --admin-password-file.");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--check")) {
            o.check = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a.startsWith(QLatin1Char('-'))) {
            // Qt's own options (-platform, -style ...) are taken out by QApplication before this.
            *error = QStringLiteral("Opción desconocida: %1").arg(a);
            return std::nullopt;
        } else if (o.document.isEmpty()) {
            o.document = a;
        }
    }
    return o;
}

QString usageText() {
    return QStringLiteral(
        "Uso: torvane [--data-dir CARPETA] [--admin-password-file ARCHIVO] [--check] [DOCUMENTO]\n"
        "  --data-dir CARPETA            carpeta de datos (si no: $TORVANE_HOME, o\n"
        "                                ~/.local/share/Torvane)\n"
        "  --admin-password-file ARCHIVO contraseña del administrador para el primer inicio\n"
        "  --check                       prepara la base de datos y termina\n"
        "  DOCUMENTO                     se abre en el editor de escritos al ingresar\n");
}

std::optional<int> answerCommandLine(int argc, char** argv, StartOptions* options) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    const auto parsed = parseArguments(arguments, &error);
    if (!parsed) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(error), qPrintable(usageText()));
        return StartBadArguments;
    }
    if (parsed->help) {
        std::fputs(qPrintable(usageText()), stdout);
        return StartOk;
    }
    if (parsed->check) return runCheck(argc, argv, *parsed);
    *options = *parsed;
    return std::nullopt;
}

namespace {

constexpr qint64 kMaxPasswordBytes = 4096;

// The first line of the file, without its line end; it must hold more than blanks and fit in
// kMaxPasswordBytes (a longer one is refused, never cut). A file that other users of the machine
// may read is used, with a warning: the password in it is theirs to read.
std::optional<QString> readPasswordFile(const QString& path, QString* error, QStringList* warnings) {
    const QString native = QDir::toNativeSeparators(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("No se pudo leer el archivo de contraseña %1: %2").arg(native, f.errorString());
        return std::nullopt;
    }
    if (f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        warnings->append(
            QStringLiteral("El archivo de contraseña %1 lo pueden leer otros usuarios del equipo: "
                           "bórrelo después del primer inicio o déjelo sólo para su usuario "
                           "(chmod 600).")
                .arg(native));
    QByteArray line = f.readLine(kMaxPasswordBytes + 3);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.size() > kMaxPasswordBytes) {
        *error =
            QStringLiteral("La contraseña del archivo %1 es demasiado larga: no puede pasar de %2 bytes.")
                .arg(native)
                .arg(kMaxPasswordBytes);
        return std::nullopt;
    }
    const QString password = QString::fromUtf8(line);
    if (password.trimmed().isEmpty()) {
        *error = QStringLiteral("El archivo de contraseña %1 está vacío: la contraseña del administrador no "
                                "puede estar vacía.")
                     .arg(native);
        return std::nullopt;
    }
    return password;
}

StartResult failure(int code, const QString& message, const QString& folder = {}) {
    StartResult r;
    r.exitCode = code;
    r.message = message;
    r.dataFolder = folder;
    return r;
}

} // namespace

namespace {
// "Sí" takes the firm from the workstation that holds it: were that one still working, two would
// write to the firm at once. "No" is ready.
const host::Question kTakeTheFirm{"Tomar el estudio que otra estación tiene",
                                  host::Question::YesNo,
                                  host::vbNo,
                                  {{host::vbYes, host::Loses::Stored}},
                                  host::vbExclamation};

// The process's hold of a firm on a share: let go of as the process ends.
data::WorkstationClaim& workstation() {
    static data::WorkstationClaim claim;
    return claim;
}
} // namespace

std::optional<StartResult> takeTheFirm(const QString& dataFolder, bool ask) {
    const data::FolderFileSystem fileSystem = data::fileSystemOf(dataFolder);
    if (workstation().held() &&
        workstation().path() == QDir(dataFolder).filePath(data::WorkstationClaim::fileName()) &&
        workstation().stillHeld())
        return std::nullopt;
    data::WorkstationClaim::Outcome outcome = workstation().take(dataFolder, fileSystem);
    bool told = false;
    // A holder of this computer that lives is never offered to be let go of: it is told as is, by the
    // start's caller as by the check.
    if (outcome == data::WorkstationClaim::Outcome::HeldElsewhere && ask) {
        told = true;
        const QString question = workstation().message() + QStringLiteral("\n\n") +
                                 data::WorkstationClaim::letGoQuestion(workstation().holder());
        if (kTakeTheFirm.ask(question, QStringLiteral("Torvane")) == host::vbYes)
            outcome = workstation().letGoAndTake(dataFolder, fileSystem,
                                                 data::DataFolder(dataFolder).databasePath());
    }
    if (outcome == data::WorkstationClaim::Outcome::Taken) return std::nullopt;
    const bool held = outcome == data::WorkstationClaim::Outcome::HeldElsewhere ||
                      outcome == data::WorkstationClaim::Outcome::HeldHere;
    StartResult r = failure(held ? StartFirmInUse : StartBadDataFolder, workstation().message(), dataFolder);
    r.told = told && outcome == data::WorkstationClaim::Outcome::HeldElsewhere;
    return r;
}

void letGoOfTheFirm() {
    workstation().release();
}

QString shareNote(const QString& dataFolder) {
    const data::FolderFileSystem fileSystem = data::fileSystemOf(dataFolder);
    if (!fileSystem.shared) return {};
    return QStringLiteral(
               "la carpeta de datos %1 está en un disco de red (%2): allí la base de datos la usa un "
               "solo equipo a la vez, y este equipo la tiene mientras el programa está abierto (%3).")
        .arg(QDir::toNativeSeparators(dataFolder), fileSystem.name, data::WorkstationClaim::fileName());
}

void showStartNotices(data::DataEnvironment& env, const QStringList& notices) {
    for (const QString& notice : notices)
        host::MessageBoxes::show(notice, host::vbInformation, QStringLiteral("Torvane"));
    if (!notices.isEmpty()) env.Connection1().noticesTold();
}

StartResult start(data::DataEnvironment& env, const StartOptions& options, const PasswordPrompt& prompt) {
    QStringList folderArgs;
    if (!options.dataDir.isEmpty()) folderArgs << QStringLiteral("--data-dir") << options.dataDir;
    const data::DataFolder folder = data::DataFolder::resolve(folderArgs);
    if (auto r = folder.prepare(); !r.ok()) return failure(StartBadDataFolder, r.message(), folder.path());

    // A link at the database's name would have the program work on, or create, a file elsewhere
    // that the folder's own protections and checks do not cover: it is refused, as the agenda's is.
    if (const QFileInfo database(folder.databasePath()); database.isSymLink())
        return failure(
            StartBadDatabase,
            QStringLiteral("La base de datos %1 es un enlace a otro archivo: el programa no la abre "
                           "ni la revisa. Ponga en la carpeta de datos el archivo mismo en lugar "
                           "del enlace.")
                .arg(QDir::toNativeSeparators(folder.databasePath())),
            folder.path());
    // One workstation at a time, wherever the folder lies: taken before anything reads the file.
    if (auto refused = takeTheFirm(folder.path(), !options.check)) return *refused;
    // No reader of the program opens the database's files, whatever path a user gives it
    // (host/OutsideFiles.h): closing them would drop the locks SQLite holds on them.
    host::OutsideFiles::protectDatabase(folder.databasePath());
    if (auto r = env.open(folder.databasePath()); !r.ok())
        return failure(StartBadDatabase, r.message(), folder.path());

    StartResult result;
    result.dataFolder = folder.path();
    result.notices = env.Connection1().openNotices();
    const data::Settings settings(folder.settingsPath());
    (void)settings.writeDefaultsIfMissing();
    result.administratorName = settings.administratorName();
    if (const QString unread = settings.unreadNotice(); !unread.isEmpty()) result.notices << unread;

    QVariant users;
    if (auto r = env.queryValue(QStringLiteral("select count(*) from usuario"), {}, &users); !r.ok())
        return failure(StartBadDatabase, r.message(), folder.path());
    if (users.toInt() == 0) {
        const QString admin = result.administratorName;
        std::optional<QString> password;
        if (!options.adminPasswordFile.isEmpty()) {
            QString error;
            password = readPasswordFile(options.adminPasswordFile, &error, &result.warnings);
            if (!password) return failure(StartBadPasswordFile, error, folder.path());
        } else {
            password = prompt ? prompt(admin) : std::nullopt;
            if (!password || password->isEmpty())
                return failure(
                    StartNoAdministrator,
                    QStringLiteral("Torvane necesita la contraseña del administrador (%1) para el primer "
                                   "inicio. El programa se cerrará; la próxima vez se la volverá a pedir.")
                        .arg(admin),
                    folder.path());
        }
        const QString hash = data::passwords::hashForStorage(*password);
        if (hash.isEmpty())
            return failure(StartNoAdministrator,
                           QStringLiteral("No se pudo proteger la contraseña del administrador."),
                           folder.path());
        // One statement, so that two copies started together on a new folder make one administrator.
        qint64 inserted = 0;
        if (auto r =
                env.execute(QStringLiteral("insert into usuario (nombre, pasword, accesocaja, accesocliente, "
                                           "accesocompras, accesocredito) select ?, ?, -1, -1, -1, -1 "
                                           "where not exists (select 1 from usuario)"),
                            {admin, hash}, &inserted);
            !r.ok())
            return failure(StartBadDatabase, r.message(), folder.path());
        result.createdAdministrator = inserted == 1;
    }

    data::DataEnvironment::setCurrent(&env);
    // The login's load is the first open of the program: the user list.
    if (auto r = data::ReopenRecordset(env.rsusuario(), QStringLiteral("select * from usuario")); !r.ok())
        return failure(StartBadDatabase, r.message(), folder.path());
    return result;
}

} // namespace app
