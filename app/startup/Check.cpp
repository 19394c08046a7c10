#include "Startup.h"

#include "data/FileLocks.h"
#include "data/Integrity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <future>
#include <optional>

namespace app {

namespace {
constexpr qsizetype kShownFindings = 10;
} // namespace

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Torvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Torvane"));
}

// A new folder needs --admin-password-file, as nobody is there to type the administrator's password.
// No application object is made: the steps need no event loop, and a check is over sooner
// without one.
int runCheck(int /*argc*/, char** /*argv*/, const StartOptions& options) {
    nameApplication();
    // An existing file is checked whole before anything is written to it: a damaged file is told,
    // and left as it is for the backup or the repair. The check is the database's full one: every
    // page and record, and every index entry matched with its row, so that a damaged index page or
    // a number edited in its row behind its unique index is found too (2.5 to 5 seconds on a firm of
    // 50,000 clients and 300,000 notices, for a command run by hand). A link at the database's name
    // is refused by the start below, unchecked.
    QStringList folderArgs;
    if (!options.dataDir.isEmpty()) folderArgs << QStringLiteral("--data-dir") << options.dataDir;
    const data::DataFolder folder = data::DataFolder::resolve(folderArgs);
    const QString databasePath = folder.databasePath();
    const QFileInfo database(databasePath);
    // The firm another workstation holds (another computer, or this one through another path to the
    // folder) is not read at all: the check says who holds it, in the start's words.
    if (QFileInfo(folder.path()).isDir()) {
        if (const auto refused = takeTheFirm(folder.path(), false)) {
            std::fprintf(stderr, "Torvane: %s\n", qPrintable(refused->message));
            return refused->exitCode;
        }
    }
    if (database.isFile() && !database.isSymLink()) {
        // The key tables are compared, and the dates another program stored in forms of its own
        // looked for, beside the database's own check, each on a connection of its own that only
        // reads: each reads whole tables, and the check is over when the longest is (one after the
        // other they took up to twice the database's check alone). What they found of a damaged
        // file goes unsaid.
        std::future<data::KeyTablesReport> comparing =
            std::async(std::launch::async, [databasePath] { return data::compareKeyTables(databasePath); });
        std::future<data::ForeignDatesReport> datesRead =
            std::async(std::launch::async, [databasePath] { return data::checkForeignDates(databasePath); });
        const data::IntegrityReport report =
            data::checkFileIntegrity(databasePath, data::IntegrityDepth::Full);
        data::KeyTablesReport keys = comparing.get();
        const data::ForeignDatesReport dates = datesRead.get();
        // A file that cannot be read as a database at all is left to the start below to explain.
        if (report.checked && !report.whole) {
            std::fprintf(stderr, "Torvane: %s\n", qPrintable(report.message));
            std::fprintf(stderr, "Torvane: detalle de la revisión (para quien repare el archivo):\n");
            for (qsizetype i = 0; i < report.findings.size() && i < kShownFindings; ++i)
                std::fprintf(stderr, "  %s\n", qPrintable(report.findings[i]));
            if (report.findings.size() > kShownFindings)
                std::fprintf(stderr, "  … y %lld más\n",
                             static_cast<long long>(report.findings.size() - kShownFindings));
            return StartDamagedDatabase;
        }
        // Key tables out of step with their rows hide notices from the due listings: told, and left
        // for the next start to mend (the check changes no row; it leaves the file's request that
        // the next start compare). Rows another program wrote that wait to be keyed, as the file's
        // triggers noted them, are no damage: told, and keyed by the start below as by every start.
        if (report.checked) {
            data::askForKeyComparison(keys, databasePath);
            for (const QString& note : keys.note.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                std::fprintf(stderr, "Torvane: %s\n", qPrintable(note));
            if (!keys.message.isEmpty()) {
                std::fprintf(stderr, "Torvane: %s\n", qPrintable(keys.message));
                // A file the start refuses ends the check as the start would end.
                return keys.namesInTheWay.isEmpty() ? StartDamagedDatabase : StartBadDatabase;
            }
            // Dates another program wrote in its own forms are named, and are no damage: the check
            // still ends well.
            for (qsizetype i = 0; i < dates.lines.size(); ++i)
                std::fprintf(stderr, "%s%s\n", i == 0 ? "Torvane: " : "", qPrintable(dates.lines[i]));
            // Statistics another program wrote are named too, and are no damage: the start below puts
            // the program's own back.
            const data::StatisticsReport statistics = data::checkStatistics(databasePath);
            for (qsizetype i = 0; i < statistics.lines.size(); ++i)
                std::fprintf(stderr, "%s%s\n", i == 0 ? "Torvane: " : "", qPrintable(statistics.lines[i]));
        }
    }
    data::DataEnvironment environment;
    QObject::connect(&environment, &data::DataEnvironment::errorOccurred, [](const QString& message) {
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(message));
    });
    // The administrator's password is asked for when the file has no user: a new folder, or a
    // firm's file whose users another program removed.
    const bool existed = database.isFile();
    std::optional<QString> askedFor;
    const StartResult started = start(environment, options, [&askedFor](const QString& administrator) {
        askedFor = administrator;
        return std::optional<QString>();
    });
    for (const QString& warning : started.warnings + started.notices)
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(warning));
    if (started.exitCode != StartOk) {
        const QString message =
            !askedFor ? started.message
            : existed
                ? QStringLiteral("la base de datos %1 no tiene ningún usuario y --check no puede pedir la "
                                 "contraseña del administrador (%2) para crearlo: indíquela con "
                                 "--admin-password-file ARCHIVO.")
                      .arg(QDir::toNativeSeparators(databasePath), *askedFor)
                : QStringLiteral("la carpeta de datos es nueva y --check no puede pedir la contraseña del "
                                 "administrador: indíquela con --admin-password-file ARCHIVO.");
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(message));
        return started.exitCode;
    }
    // Where the system cannot take the engine's locks in the form no other open of the file can drop,
    // the user hears it: the check still ends well.
    if (const QString locks =
            data::fileLocks::describeForCheck(data::fileLocks::kindFor(environment.Connection1().path()));
        !locks.isEmpty())
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(locks));
    if (const QString share = shareNote(started.dataFolder); !share.isEmpty())
        std::fprintf(stderr, "Torvane: %s\n", qPrintable(share));
    std::printf("La base de datos está lista: %s\n", qPrintable(environment.Connection1().path()));
    return StartOk;
}

} // namespace app
