// The data folder's files: rows affected by a statement, permissions of what is created, the
// start-up lock and the settings file.

#include "LargeSettings.h"
#include "TestDb.h"
#include "data/DataFolder.h"
#include "data/FolderLock.h"
#include "data/IniText.h"
#include "data/Settings.h"
#include "files/FileWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

} // namespace

TEST_F(FreshDatabase, ExecuteReportsTheRowsItChanged) {
    qint64 rows = -1;
    ASSERT_TRUE(
        env.execute("insert into jusgado (juzgado) values (?), (?)", {"Juzgado 1", "Juzgado 2"}, &rows).ok());
    EXPECT_EQ(rows, 2);
    ASSERT_TRUE(
        env.execute("update jusgado set juzgado = juzgado where juzgado like ?", {"juzgado%"}, &rows).ok());
    EXPECT_EQ(rows, 2);
    // A conditional insert that finds its row already there changes nothing.
    ASSERT_TRUE(env.execute("insert into jusgado (juzgado) select ? where not exists (select 1 from jusgado)",
                            {"Otro"}, &rows)
                    .ok());
    EXPECT_EQ(rows, 0);
    ASSERT_TRUE(env.execute("delete from jusgado where juzgado = ?", {"JUZGADO 2"}, &rows).ok());
    EXPECT_EQ(rows, 1);
    // A statement that writes no rows reports none, not the count of the write before it.
    ASSERT_TRUE(env.execute("create table if not exists otra (x integer)", {}, &rows).ok());
    EXPECT_EQ(rows, 0);
    // A failed statement reports none.
    rows = 7;
    EXPECT_FALSE(env.execute("insert into no_existe values (1)", {}, &rows).ok());
    EXPECT_EQ(rows, 0);
}

// Client data and password hashes are the user's alone: new folders 0700, the database and its
// -wal and -shm 0600, whatever the umask; existing folders keep their permissions.
TEST(DataFiles, CreatedForTheUserOnlyWhateverTheUmask) {
    QTemporaryDir dir;
    const mode_t old = ::umask(0);
    const data::DataFolder folder(dir.filePath("nueva/datos"));
    const auto prepared = folder.prepare();
    data::DataEnvironment env;
    const auto opened = env.open(folder.databasePath());
    ::umask(old);
    ASSERT_TRUE(prepared.ok()) << prepared.message().toStdString();
    ASSERT_TRUE(opened.ok()) << opened.message().toStdString();
    ASSERT_TRUE(env.execute("insert into jusgado (juzgado) values ('Juzgado 3')").ok());
    for (const QString& folderPath :
         {dir.filePath("nueva"), folder.path(), folder.resourcesPath(), folder.documentsPath()})
        EXPECT_EQ(modeOf(folderPath), 0700u) << folderPath.toStdString();
    for (const QString& file :
         {folder.databasePath(), folder.databasePath() + "-wal", folder.databasePath() + "-shm"})
        EXPECT_EQ(modeOf(file), 0600u) << file.toStdString();
    EXPECT_EQ(modeOf(dir.path()), 0700u); // QTemporaryDir's own, untouched

    QTemporaryDir shared;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0750), 0);
    ASSERT_TRUE(data::DataFolder(shared.path()).prepare().ok());
    EXPECT_EQ(modeOf(shared.path()), 0750u);
}

// Copies started together on a new folder (here threads, each with its own connection) all open
// it, none with "database is locked", and the schema is laid once.
TEST(DataFiles, OpensStartedTogetherOnANewFolderAllSucceed) {
    constexpr int kRounds = 20;
    constexpr int kCopies = 8;
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath("quarnel.db");
        std::atomic<bool> go{false};
        std::vector<QString> failures(kCopies);
        std::vector<std::thread> copies;
        for (int i = 0; i < kCopies; ++i)
            copies.emplace_back([&, i] {
                while (!go)
                    std::this_thread::yield();
                data::Connection connection;
                if (auto r = connection.open(path); !r.ok()) failures[size_t(i)] = r.message();
            });
        go = true;
        for (auto& t : copies)
            t.join();
        for (const QString& f : failures)
            ASSERT_TRUE(f.isEmpty()) << "round " << round << ": " << f.toStdString();
        data::Connection check;
        ASSERT_TRUE(check.open(path, data::OpenMode::ExistingOnly).ok());
        QVariant courts;
        ASSERT_TRUE(check.queryValue("select count(*) from jusgado", {}, &courts).ok());
        ASSERT_EQ(courts.toInt(), 1);
    }
}

TEST(DataFiles, TheFolderLockMakesStartsWaitForEachOther) {
    QTemporaryDir dir;
    data::FolderLock first;
    ASSERT_TRUE(first.acquire(dir.path()).ok());
    EXPECT_EQ(modeOf(dir.filePath("torvane.lock")) & 077, 0u);
    // Another start (here another thread's open of the lock file) waits, and gives up with a
    // message when the holder does not let go.
    data::FolderLock second;
    const auto refused = second.acquire(dir.path(), 30);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.message().contains("Otra copia de Torvane")) << refused.message().toStdString();

    std::atomic<bool> got{false};
    std::thread waiter([&] { got = second.acquire(dir.path(), 10000).ok(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got.load());
    first.release();
    waiter.join();
    EXPECT_TRUE(got.load());
    EXPECT_TRUE(second.held());

    // Opening the database waits for the holder too.
    std::atomic<bool> opened{false};
    std::thread opener([&] {
        data::Connection connection;
        opened = connection.open(dir.filePath("quarnel.db")).ok();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(opened.load());
    second.release();
    opener.join();
    EXPECT_TRUE(opened.load());
}

TEST(DataFiles, SettingsFileWrittenWithItsDefaultsAndNeverOverwritten) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("torvane.ini");
    const data::Settings settings(ini);
    ASSERT_TRUE(settings.writeDefaultsIfMissing());
    EXPECT_EQ(modeOf(ini), 0600u);
    QSettings read(ini, QSettings::IniFormat);
    EXPECT_EQ(read.childGroups(), QStringList{"administracion"});
    EXPECT_EQ(read.value("administracion/administrador").toString(), QStringLiteral("Jefeturaprima"));
    EXPECT_EQ(read.allKeys(), QStringList{"administracion/administrador"});

    data::Settings(ini).setAdministratorName(QStringLiteral("Dra. Núñez"));
    EXPECT_FALSE(settings.writeDefaultsIfMissing());
    EXPECT_EQ(settings.administratorName(), QStringLiteral("Dra. Núñez"));

    // A link at the name is neither followed nor replaced.
    const QString linked = dir.filePath("otro.ini");
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("ajeno.ini")).constData(),
                        QFile::encodeName(linked).constData()),
              0);
    EXPECT_FALSE(data::Settings(linked).writeDefaultsIfMissing());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("ajeno.ini")));
}

// The program writes its INI files itself, so that they land through its one door of writes: what
// it writes, Qt's settings read back as written, and what Qt's settings wrote it reads; the other
// keys, sections and comments stay.
TEST(SettingsFile, ValuesWrittenAreReadBackAsQtsSettingsReadThem) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("torvane.ini");
    const QStringList values = {
        QStringLiteral("/home/dra/Documentos/Carta a Núñez, «año» 2026; v2.txm"),
        QStringLiteral("  blancos alrededor  "),
        QStringLiteral("C:\\Estudio\\\"comillas\" = iguales"),
        QStringLiteral("@empieza con arroba"),
        QStringLiteral("línea\nsegunda\tcon tabulador"),
    };
    {
        QSettings qt(ini, QSettings::IniFormat);
        qt.setValue("administracion/administrador", QStringLiteral("Jefeturaprima"));
        qt.setValue("recientes/archivo9", QStringLiteral("se va"));
        qt.setValue("otra/clave", values[0]);
    }
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("; un comentario del estudio\n");
    file.close();
    data::ini::Values recent;
    for (qsizetype i = 0; i < values.size(); ++i)
        recent.append({QStringLiteral("archivo%1").arg(i + 1), values[i]});
    ASSERT_TRUE(data::ini::setValues(ini, QStringLiteral("recientes"), recent, true));
    const QByteArray text = data::ini::read(ini);
    EXPECT_TRUE(text.contains("; un comentario del estudio"));
    QSettings qt(ini, QSettings::IniFormat);
    for (qsizetype i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].toStdString());
        EXPECT_EQ(qt.value(QStringLiteral("recientes/archivo%1").arg(i + 1)).toString(), values[i]);
        EXPECT_EQ(data::ini::value(text, QStringLiteral("recientes"), QStringLiteral("archivo%1").arg(i + 1)),
                  values[i]);
    }
    EXPECT_FALSE(qt.contains("recientes/archivo9"));
    EXPECT_EQ(qt.value("administracion/administrador").toString(), QStringLiteral("Jefeturaprima"));
    EXPECT_EQ(data::ini::value(text, QStringLiteral("otra"), QStringLiteral("clave")), values[0]);
}

// A settings file the program could not read whole (a recent list of 100,000 entries, a file of
// 200 MB, a link to a large file outside, a pipe or a folder at its name, one it may not read) is
// read as no settings, said once, and never written over: not by a value set, not by the editor's
// recent list; a link at its name leads no write out of the data folder, even to a file it could
// read. What a write killed before its rename left goes at the start.
TEST(SettingsFile, AFileThatCouldNotBeReadWholeIsNeverWrittenOver) {
    QTemporaryDir root;
    const QString outside = root.filePath(QStringLiteral("fuera"));
    ASSERT_TRUE(QDir().mkpath(outside));
    const QByteArray manyRecent = settingsWithManyRecent(100000);
    ASSERT_GT(manyRecent.size(), 2 << 20);
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    struct Case {
        const char* what;
        std::function<bool(const QString& ini)> make;
        const char* said;
    };
    const Case cases[] = {
        {"a recent list of 100,000 entries", [&](const QString& ini) { return put(ini, manyRecent); },
         "lo más que el programa lee"},
        {"a file of 200 MB",
         [&](const QString& ini) {
             QFile f(ini);
             return f.open(QIODevice::WriteOnly) && f.write("[administracion]\n") > 0 &&
                    f.resize(qint64(200) << 20);
         },
         "lo más que el programa lee"},
        {"a link to a file of 2 MB outside the data folder",
         [&](const QString& ini) {
             return put(outside + QStringLiteral("/grande.ini"), QByteArray(2 << 20, ';')) &&
                    ::symlink(QFile::encodeName(outside + QStringLiteral("/grande.ini")).constData(),
                              QFile::encodeName(ini).constData()) == 0;
         },
         "lo más que el programa lee"},
        {"a pipe", [](const QString& ini) { return ::mkfifo(QFile::encodeName(ini).constData(), 0600) == 0; },
         "no es un archivo común"},
        {"a folder", [](const QString& ini) { return QDir().mkpath(ini); }, "no es un archivo común"},
        {"a file the user may not read",
         [&](const QString& ini) {
             return put(ini, "[administracion]\nadministrador=Dra. Ruiz\n") &&
                    ::chmod(QFile::encodeName(ini).constData(), 0) == 0;
         },
         "no se pudo leer entero"},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (QLatin1String(c.what) == QLatin1String("a file the user may not read") && ::geteuid() == 0) {
            std::printf("skipped: \"%s\" (the tests run as root, who reads every file)\n", c.what);
            continue;
        }
        const QString data = root.filePath(QStringLiteral("datos%1").arg(++folder));
        ASSERT_TRUE(data::DataFolder(data).prepare().ok());
        const QString ini = data + QStringLiteral("/torvane.ini");
        ASSERT_TRUE(c.make(ini));
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &before), 0);
        const QByteArray bytes = S_ISREG(before.st_mode) && before.st_size < (16 << 20) && (before.st_mode & 0400)
                                     ? [&] {
                                           QFile f(ini);
                                           return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                                       }()
                                     : QByteArray();
        const data::Settings settings(ini);
        EXPECT_EQ(settings.administratorName(), data::Settings::defaultAdministratorName());
        const QString notice = settings.unreadNotice();
        EXPECT_TRUE(notice.contains(QString::fromUtf8(c.said)) && notice.contains(ini))
            << notice.toStdString();
        EXPECT_EQ(settings.unreadNotice(), QString()) << "told twice";
        EXPECT_FALSE(settings.writeDefaultsIfMissing());
        // The editor's recent list, as it stores a letter just saved; the administrator's name.
        QString error;
        EXPECT_FALSE(data::ini::setValues(
            ini, QStringLiteral("recientes"),
            {{QStringLiteral("archivo1"), QStringLiteral("/home/estudio/carta.txm")}}, true, &error))
            << "written from a reading that failed";
        EXPECT_TRUE(error.contains(ini)) << error.toStdString();
        data::Settings(ini).setAdministratorName(QStringLiteral("Dra. Gómez"));
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &after), 0);
        EXPECT_TRUE(after.st_ino == before.st_ino && after.st_size == before.st_size &&
                    after.st_mode == before.st_mode)
            << "the settings file was written over: " << after.st_size << " bytes, were " << before.st_size;
        if (!bytes.isEmpty()) {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll() == bytes) << "the settings file was written over";
        }
        EXPECT_EQ(QDir(data).entryList({QStringLiteral(".torvane.ini.*")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }

    // A link to a small file outside: read, but never written through.
    const QString data = root.filePath(QStringLiteral("datos-enlace"));
    ASSERT_TRUE(data::DataFolder(data).prepare().ok());
    ASSERT_TRUE(put(data + QStringLiteral("/quarnel.db"), QByteArray("SQLite format 3\0", 16)));
    files::protectDatabase(data + QStringLiteral("/quarnel.db"));
    ASSERT_TRUE(put(outside + QStringLiteral("/ajeno.ini"), "[otro]\nvalor=1\n"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("/ajeno.ini")).constData(),
                        QFile::encodeName(data + QStringLiteral("/torvane.ini")).constData()),
              0);
    QString error;
    EXPECT_FALSE(data::ini::setValues(
        data + QStringLiteral("/torvane.ini"), QStringLiteral("recientes"),
        {{QStringLiteral("archivo1"), QStringLiteral("/home/estudio/carta.txm")}}, true, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("fuera de la carpeta de datos"))) << error.toStdString();
    QFile ajeno(outside + QStringLiteral("/ajeno.ini"));
    ASSERT_TRUE(ajeno.open(QIODevice::ReadOnly));
    EXPECT_EQ(ajeno.readAll(), QByteArray("[otro]\nvalor=1\n"))
        << "a file outside was written through the link";

    // What a write killed before its rename left, no write holding it, goes at the start.
    ASSERT_TRUE(put(data + QStringLiteral("/.torvane.ini.0123abcd.tmp"), "[administracion]\n"));
    ASSERT_TRUE(data::DataFolder(data).prepare().ok());
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/.torvane.ini.0123abcd.tmp")));
}
