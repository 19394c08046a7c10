// The data folder's files: rows affected by a statement, permissions of what is created, the
// start-up lock and the settings file.

#include "TestDb.h"
#include "data/DataFolder.h"
#include "data/FolderLock.h"
#include "data/IniText.h"
#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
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
