// The backup tool: one consistent copy while the program writes, a name no file or link has, and
// nothing left behind by a run that fails or is killed.
#include "Backup.h"
#include "host/tests/ChildProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void exec(sqlite3* db, const char* sql) {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}

qint64 scalar(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// A data folder whose quarnel.db stays open in WAL mode, as a running program keeps it.
struct LiveFolder : ::testing::Test {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    const QDateTime when{QDate(2026, 12, 13), QTime(9, 5, 7)};
    QString database() const { return QDir(dir.path()).filePath("quarnel.db"); }
    QString backups() const { return QDir(dir.path()).filePath("Backups"); }
    QStringList backupEntries() const {
        return QDir(backups()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot);
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(sqlite3_open(database().toUtf8().constData(), &db), SQLITE_OK);
        exec(db,
             "pragma journal_mode=wal; create table clientes(autoinscrip integer primary key, apellido text);"
             "create index ix_apellido on clientes(apellido);"
             "insert into clientes(apellido) values('Peña'),('Álvarez');");
    }
    void TearDown() override { sqlite3_close(db); }
};

} // namespace

TEST_F(LiveFolder, BacksUpIntoADatedPrivateSelfContainedFile) {
    const mode_t umask = ::umask(0);
    const auto r1 = zelmrig::backupDatabase(dir.path(), when);
    ::umask(umask);
    ASSERT_TRUE(r1.ok) << r1.message.toStdString();
    EXPECT_TRUE(r1.file.endsWith("Backups/quarnel-20261213-090507.db"));
    EXPECT_TRUE(r1.message.startsWith("Resguardo de la base de datos guardado en:"));
    // Client data is the user's alone, whatever the umask.
    EXPECT_EQ(modeOf(backups()), 0700u);
    EXPECT_EQ(modeOf(r1.file), 0600u);

    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(r1.file.toUtf8().constData(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(scalar(copy, "select count(*) from clientes where apellido='Peña'"), 1);
    sqlite3_close(copy);
    // One file in the classic journal mode: reading it made nothing beside it.
    EXPECT_EQ(backupEntries(), QStringList{"quarnel-20261213-090507.db"});
    QFile f(r1.file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray header = f.read(20);
    EXPECT_EQ(header.at(18), 1);
    EXPECT_EQ(header.at(19), 1);
}

// Two runs in the same second, also at once, get two names and two whole copies.
TEST_F(LiveFolder, RunsInTheSameSecondGetTheirOwnNames) {
    auto first = std::async(std::launch::async, [&] { return zelmrig::backupDatabase(dir.path(), when); });
    auto second = std::async(std::launch::async, [&] { return zelmrig::backupDatabase(dir.path(), when); });
    const auto a = first.get();
    const auto b = second.get();
    const auto c = zelmrig::backupDatabase(dir.path(), when);
    ASSERT_TRUE(a.ok && b.ok && c.ok) << a.message.toStdString() << b.message.toStdString();
    QStringList files{a.file, b.file, c.file};
    files.removeDuplicates();
    EXPECT_EQ(files.size(), 3);
    EXPECT_EQ(backupEntries(), (QStringList{"quarnel-20261213-090507-2.db", "quarnel-20261213-090507-3.db",
                                            "quarnel-20261213-090507.db"}));
}

// Two runs of the same second, in turn so that it happens every time: the second names its copy just
// after the first named its own, whose file the first still holds open in this program (its copy
// named, not yet closed). A name taken is all there is: the second takes the next name, where it
// refused to land on "a file of the program's own" and wrote no backup.
TEST_F(LiveFolder, ARunNamingItsCopyJustAfterAnotherRunOfTheSameSecondTakesTheNextName) {
    QFile firstCopy;
    zelmrig::BackupResult first;
    data::BackupOptions options;
    options.beforeNaming = [&] {
        first = zelmrig::backupDatabase(dir.path(), when);
        if (!first.ok) return;
        // The first run's copy still open for writing in this program as the second names its own.
        firstCopy.setFileName(first.file);
        (void)firstCopy.open(QIODevice::ReadWrite);
    };
    const auto second = zelmrig::backupDatabase(dir.path(), when, options);
    ASSERT_TRUE(first.ok) << "the first run: " << first.message.toStdString();
    ASSERT_TRUE(firstCopy.isOpen()) << "the first run's copy could not be held open: "
                                    << firstCopy.errorString().toStdString();
    EXPECT_TRUE(second.ok) << "the second run, naming its copy beside the first's still open: "
                           << second.message.toStdString();
    EXPECT_TRUE(first.file.endsWith("Backups/quarnel-20261213-090507.db")) << first.file.toStdString();
    EXPECT_TRUE(second.file.endsWith("Backups/quarnel-20261213-090507-2.db")) << second.file.toStdString();
    firstCopy.close();
    EXPECT_EQ(backupEntries(), (QStringList{"quarnel-20261213-090507-2.db", "quarnel-20261213-090507.db"}));
    // Each a whole copy.
    for (const QString& file : {first.file, second.file}) {
        sqlite3* copy = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(scalar(copy, "select count(*) from clientes"), 2) << file.toStdString();
        sqlite3_close(copy);
    }
}

// A link at the next name (left there by anyone who may write into the folder) is never written
// through: the backup takes the next free name and the link's target is not created.
TEST_F(LiveFolder, ALinkAtTheNameIsNeverFollowed) {
    ASSERT_TRUE(QDir().mkpath(backups()));
    const QString elsewhere = dir.filePath("otra-carpeta-ajena.db");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(backups() + "/quarnel-20261213-090507.db").constData()),
              0);
    const auto r = zelmrig::backupDatabase(dir.path(), when);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.file.endsWith("quarnel-20261213-090507-2.db"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(QFileInfo(backups() + "/quarnel-20261213-090507.db").isSymLink());
}

// Another copy of the program commits every few milliseconds during the backup: the copy is made
// in one pass, ends, and holds the rows of one moment.
TEST_F(LiveFolder, ACommittingWriterNeitherStallsNorTearsTheCopy) {
    // Enough pages (several MB) that a page-by-page copy would be overtaken by the writer.
    exec(db, "create table notas(id integer primary key, texto text);"
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
             "insert into notas(texto) select printf('%.800c', 'x') from n;");
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::thread writer([&] {
        sqlite3* w = nullptr;
        sqlite3_open(database().toUtf8().constData(), &w);
        sqlite3_busy_timeout(w, 5000);
        while (!stop) {
            sqlite3_exec(w,
                         "begin; insert into clientes(apellido) values('Nuevo'); "
                         "update notas set texto = texto where id % 97 = 0; commit;",
                         nullptr, nullptr, nullptr);
            ++commits;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        sqlite3_close(w);
    });
    auto backup = std::async(std::launch::async, [&] { return zelmrig::backupDatabase(dir.path(), when); });
    const bool finished = backup.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    stop = true;
    writer.join();
    ASSERT_TRUE(finished) << "the backup did not end while another copy committed";
    const auto r = backup.get();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_GT(commits.load(), 0);

    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(r.file.toUtf8().constData(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Every writer commit is in the copy whole or not at all: the rows are numbered without gaps.
    EXPECT_EQ(scalar(copy, "select count(*) from clientes"),
              scalar(copy, "select max(autoinscrip) from clientes"));
    EXPECT_EQ(scalar(copy, "select count(*) from notas"), 6000);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(copy, "pragma integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(copy);
}

// A run killed with the copy written but not yet named, and runs that fail, leave no file (no half
// backup, no journal) in Backups/.
TEST_F(LiveFolder, AKilledOrFailedRunLeavesNothing) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        data::BackupOptions options;
        options.beforeNaming = [] { ::raise(SIGKILL); };
        (void)zelmrig::backupDatabase(dir.path(), when, options);
        ::_exit(3); // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_TRUE(backupEntries().isEmpty()) << backupEntries().join(' ').toStdString();

    // A file that is not a database: refused, in Spanish, with nothing written.
    QTemporaryDir other;
    QFile junk(QDir(other.path()).filePath("quarnel.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'q'));
    junk.close();
    const auto r = zelmrig::backupDatabase(other.path(), when);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("No se guardó ningún resguardo")) << r.message.toStdString();
    EXPECT_TRUE(
        QDir(other.path() + "/Backups").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Every failure is told in Spanish, with what the user can do: never the system's or the database
// engine's own English text ("No such file or directory", "file is not a database", the integrity
// check's report of pages and indexes).
TEST(Zelmrig, AFailureIsToldInSpanishWithoutTheSystemsEnglish) {
    const QDateTime when(QDate(2026, 12, 13), QTime(9, 5, 7));
    struct Case {
        const char* name;
        std::function<void(const QString& database)> make;
        std::function<void(const QString& folder)> beforeNaming;
        const char* told; // the message ends so
    };
    const auto plainDatabase = [](const QString& path) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        exec(db,
             "create table clientes(autoinscrip integer primary key, apellido text);"
             "create index ix_apellido on clientes(apellido); insert into clientes(apellido) values('Peña');"
             "create table otra(x text); create index ix_otra on otra(x); insert into otra(x) values('zz');");
        sqlite3_close(db);
    };
    const Case cases[] = {
        {"a file that is no database",
         [](const QString& path) {
             QFile junk(path);
             ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
             junk.write(QByteArray(8192, 'q'));
         },
         {},
         "La base de datos está dañada. Cierre el programa, revise el archivo con \"torvane --check\" y, si "
         "informa daños, recupere la última copia de seguridad.\nNo se guardó ningún resguardo."},
        {"an index that holds another table's rows",
         [&](const QString& path) {
             plainDatabase(path);
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
             // The two indexes' pages swapped: each index lists rows its table does not have.
             const qint64 a = scalar(db, "select rootpage from sqlite_master where name = 'ix_apellido'");
             const qint64 o = scalar(db, "select rootpage from sqlite_master where name = 'ix_otra'");
             exec(db, "pragma writable_schema = on");
             exec(db, QStringLiteral("update sqlite_master set rootpage = %1 where name = 'ix_apellido'")
                          .arg(o)
                          .toUtf8()
                          .constData());
             exec(db, QStringLiteral("update sqlite_master set rootpage = %1 where name = 'ix_otra'")
                          .arg(a)
                          .toUtf8()
                          .constData());
             sqlite3_close(db);
         },
         {},
         "no pasó la verificación: la base de datos está dañada. Revise el archivo con \"torvane --check\" "
         "y, "
         "si informa daños, recupere el último resguardo.\nNo se guardó ningún resguardo."},
        {"the backups folder gone before the copy is named", plainDatabase,
         [](const QString& folder) {
             ASSERT_EQ(::rename(QFile::encodeName(folder + "/Backups").constData(),
                                QFile::encodeName(folder + "/Resguardos movidos").constData()),
                       0);
         },
         ": la carpeta de resguardos no existe.\nNo se guardó ningún resguardo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        c.make(QDir(dir.path()).filePath("quarnel.db"));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        data::BackupOptions options;
        if (c.beforeNaming) options.beforeNaming = [&] { c.beforeNaming(dir.path()); };
        const auto r = zelmrig::backupDatabase(dir.path(), when, options);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.endsWith(QString::fromUtf8(c.told))) << r.message.toStdString();
        EXPECT_TRUE(QDir(dir.path() + "/Backups").isEmpty(QDir::Files | QDir::Hidden)) << "nothing left";
    }
}

TEST(Zelmrig, MissingDatabaseIsReportedWithoutCreatingAnything) {
    QTemporaryDir dir;
    const auto r = zelmrig::backupDatabase(dir.path(), QDateTime::currentDateTime());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("No se encontró la base de datos"));
    EXPECT_FALSE(QDir(dir.path()).exists("Backups"));
}

// The tool run as the main window runs it, without a display: it says in Spanish what it did.
TEST_F(LiveFolder, TheToolTellsTheUserInSpanish) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(ZELMRIG_BINARY), {"--data-dir", dir.path()});
    ASSERT_TRUE(testtime::ended(p));
    EXPECT_EQ(p.exitCode(), 0);
    const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_TRUE(said.startsWith("Resguardo de la base de datos guardado en:")) << said.toStdString();
    // The folder's name is random and may hold the letters "OK" itself: only the tool's own words count.
    EXPECT_FALSE(QString(said).remove(dir.path()).contains("OK")) << said.toStdString();
    EXPECT_EQ(backupEntries().size(), 1);
}
