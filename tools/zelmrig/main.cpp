// zelmrig [--data-dir DIR] [--quiet]: backs up the firm's database and tells the user where.
#include "Backup.h"

#include "data/DataFolder.h"
#include "host/Services.h"
#include "host/Translations.h"

#include <QApplication>
#include <QDateTime>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QStringList arguments;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--quiet"))
            quiet = true;
        else
            arguments << a;
    }
    // --data-dir DIR, else TORVANE_HOME, else the user's data folder: the program's own rule.
    const data::DataFolder folder = data::DataFolder::resolve(arguments);
    const zelmrig::BackupResult r = zelmrig::backupDatabase(folder.path(), QDateTime::currentDateTime());
    std::fprintf(r.ok ? stdout : stderr, "%s\n", r.message.toLocal8Bit().constData());
    const bool gui =
        !quiet && (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
    if (gui) {
        QApplication app(argc, argv);
        (void)host::installQtTranslations(&app);
        host::MessageBoxes::show(r.message, r.ok ? host::vbInformation : host::vbCritical,
                                 QStringLiteral("Resguardo"));
    }
    return r.ok ? 0 : 1;
}
