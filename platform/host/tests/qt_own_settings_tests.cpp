// What Qt writes on its own (its file dialogs' settings, `QtProject.conf` of the user's configuration
// folder) never lands on the firm's database: a program started with that file a link to the
// database, reached through a second mount of the data folder, opens every file dialog the user
// opens and closes each with Escape; the database is the file it was, and another program reads
// every row of it.

#include "files/tests/SecondMount.h"
#include "host/QtOwnSettings.h"
#include "host/Services.h"
#include "host/tests/ChildProgram.h"
#include "host/tests/TestTime.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

int argc = 1;

QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stock sqlite3 shell's answer to `sql` on `database`.
QString shell(const QString& database, const QString& sql) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")), {database, sql});
    if (!testtime::ended(p)) return QStringLiteral("(sqlite3 did not end)");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// The program's side, started by the test below with its own configuration folder: each file
// dialog the user opens ("Guardar como", "Abrir", "Exportar a PDF…", the print dialog's "Imprimir a
// archivo"), closed with Escape as soon as it shows.
TEST(QtsOwnSettings, DISABLED_EveryFileDialogOpenedAndClosedWithEscape) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) << "a test of its own starts this one";
    QApplication app(argc, nullptr);
    host::MessageBoxes::setScripted(false);
    const QString start = QDir::homePath();
    const std::vector<std::function<void()>> dialogs = {
        [&] { (void)host::FileDialogs::saveFile(QStringLiteral("Guardar como"), start, QString()); },
        [&] { (void)host::FileDialogs::openFile(QStringLiteral("Abrir"), start, QString()); },
        [&] {
            (void)host::FileDialogs::saveFile(QStringLiteral("Exportar a PDF…"), start,
                                              QStringLiteral("PDF (*.pdf)"));
        },
        [&] {
            (void)QFileDialog::getSaveFileName(nullptr, QStringLiteral("Imprimir a archivo"), start,
                                               QString(), nullptr, QFileDialog::DontConfirmOverwrite);
        },
    };
    for (const auto& open : dialogs) {
        int escaped = 0;
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&escaped] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            ++escaped;
            QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
        });
        user.start();
        const testtime::ModalGuard guard;
        open();
        user.stop();
        EXPECT_GE(escaped, 1) << "no file dialog came up";
    }
}

TEST(QtsOwnSettings, NoFileDialogWritesItsSettingsOverTheFirmsDatabase) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed (scripts/setup installs it)";
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("datos")),
                  config = root.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(config));
    const QString db = data + QStringLiteral("/quarnel.db");
    ASSERT_EQ(
        shell(db, QStringLiteral("PRAGMA application_id = 1416589942; CREATE TABLE compras (monto REAL); "
                                 "INSERT INTO compras VALUES (1), (2), (3), (4), (5);")),
        QString());
    secondmount::SecondMount mount(data, root.filePath(QStringLiteral("otra")));
    if (!mount.mounted()) GTEST_SKIP() << qPrintable(mount.whyNot());
    const QString conf = config + QStringLiteral("/QtProject.conf");
    ASSERT_EQ(::symlink(QFile::encodeName(mount.path() + QStringLiteral("/quarnel.db")).constData(),
                        QFile::encodeName(conf).constData()),
              0);
    const QByteArray before = contentsOf(db);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("HOME"), root.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=QtsOwnSettings.DISABLED_EveryFileDialogOpenedAndClosedWithEscape")});
    ASSERT_TRUE(testtime::ended(program));
    const QString said = QString::fromUtf8(program.readAll());
    EXPECT_EQ(program.exitCode(), 0) << said.toStdString();

    EXPECT_TRUE(contentsOf(db) == before)
        << "the database was written over: it holds " << contentsOf(db).left(120).toStdString();
    EXPECT_TRUE(QFileInfo(conf).isSymLink()) << "the link to the database was replaced";
    EXPECT_EQ(QDir(config).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"QtProject.conf"})
        << "Qt wrote beside the link in the user's configuration folder";
    EXPECT_EQ(shell(db, QStringLiteral("SELECT count(*) FROM compras; PRAGMA integrity_check;")),
              QStringLiteral("5\nok"));
}

// The folder Qt's own settings are kept in is the program's for the run: made private when the
// application object is made, gone with it.
TEST(QtsOwnSettings, QtKeepsItsSettingsInAFolderOfTheRunsOwn) {
    // What a run killed before its end left: gone with the next run; a living run's stays.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(testtime::ended(gone));
    const QString leftByAKilledRun =
        base +
        QStringLiteral("/torvane-qt-%1-aB3dEf").arg(gone.processId() > 0 ? gone.processId() : 999999999);
    const QString ofALivingRun = base + QStringLiteral("/torvane-qt-%1-aB3dEf").arg(::getppid());
    for (const QString& left : {leftByAKilledRun, ofALivingRun}) {
        ASSERT_TRUE(QDir().mkpath(left));
        QFile conf(left + QStringLiteral("/QtProject.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    }
    const auto removed = qScopeGuard([&] { QDir(ofALivingRun).removeRecursively(); });
    QString folder;
    {
        QApplication app(argc, nullptr);
        EXPECT_FALSE(QFileInfo::exists(leftByAKilledRun)) << "a killed run's folder stays";
        EXPECT_TRUE(QFileInfo::exists(ofALivingRun)) << "a living run's folder was taken";
        folder = host::qtOwnSettingsFolder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther),
                  QFile::Permissions());
        host::MessageBoxes::setScripted(false);
        QTimer::singleShot(0, [] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                dialog && dialog->isVisible())
                QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
        });
        user.start();
        const testtime::ModalGuard guard;
        (void)host::FileDialogs::openFile(QStringLiteral("Abrir"), QDir::tempPath(), QString());
        user.stop();
        host::MessageBoxes::setScripted(true);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/QtProject.conf")))
            << "the dialog kept its settings elsewhere";
    }
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the run's folder outlived it";
}

} // namespace
