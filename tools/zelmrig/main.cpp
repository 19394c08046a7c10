// zelmrig [--data-dir DIR] [--quiet]: backs up the firm's database and tells the user where.
#include "Backup.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>

int main(int argc, char** argv) {
    QString dataDir = qEnvironmentVariable("TORVANE_HOME");
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--data-dir") && i + 1 < argc) dataDir = QString::fromLocal8Bit(argv[++i]);
        else if (a == QLatin1String("--quiet")) quiet = true;
    }
    if (dataDir.isEmpty()) {
        dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Torvane");
    }
    const zelmrig::BackupResult r = zelmrig::backupDatabase(dataDir, QDateTime::currentDateTime());
    std::fprintf(r.ok ? stdout : stderr, "%s\n", r.message.toLocal8Bit().constData());
    const bool gui = !quiet && (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
    if (gui) {
        QApplication app(argc, argv);
        if (r.ok) QMessageBox::information(nullptr, QStringLiteral("Resguardo"), r.message);
        else QMessageBox::critical(nullptr, QStringLiteral("Resguardo"), r.message);
    }
    return r.ok ? 0 : 1;
}
