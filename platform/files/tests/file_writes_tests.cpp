// Where a write of the program may land, checked at the name the file takes in the end: a table of
// names in and around a firm's data folder, reached by links, hard links and other spellings, each
// written through the one door and the firm's files read back from disk.

#include "files/FileWrites.h"

#include "SecondMount.h"
#include "host/tests/ChildProgram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void link(const QString& target, const QString& at) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
        << at.toStdString();
}

// A firm's folder: the database and its log, the settings, the documents, the resources; a folder
// beside it outside the firm's.
struct Firm {
    QTemporaryDir root;
    QString data, db, outside;
    QByteArray dbBytes = QByteArray("SQLite format 3\0 the firm's rows", 32);
    QByteArray walBytes = "the log";

    Firm() {
        data = root.filePath(QStringLiteral("datos"));
        outside = root.filePath(QStringLiteral("fuera"));
        db = data + QStringLiteral("/quarnel.db");
        for (const QString& folder : {data, data + QStringLiteral("/Documentos/Cliente 3"),
                                      data + QStringLiteral("/Recursos"), outside})
            QDir().mkpath(folder);
        put(db, dbBytes);
        put(db + QStringLiteral("-wal"), walBytes);
        put(data + QStringLiteral("/torvane.ini"), "[administracion]\n");
        files::protectDatabase(db);
    }

    // The firm's files as they were, and none of the engine's names made.
    void expectUntouched() const {
        EXPECT_EQ(contentsOf(db), dbBytes);
        EXPECT_EQ(contentsOf(db + QStringLiteral("-wal")), walBytes);
        EXPECT_FALSE(QFileInfo(db).isSymLink());
        for (const char* name : {"-journal", "-shm", "-claves", "-mj0123ABCD"})
            EXPECT_FALSE(QFileInfo::exists(db + QLatin1String(name))) << name;
        EXPECT_EQ(QDir(data).entryList(QDir::Hidden | QDir::Files | QDir::System).filter(".tmp").size(), 0);
    }
};

TEST(FileWrites, AWriteLandsOnNoFirmFileWhateverNameLeadsThere) {
    Firm firm;
    const QString docs = firm.data + QStringLiteral("/Documentos");
    // The ways a user's name reaches the firm's files: links the user left, names the engine uses
    // whether they exist or not, a hard link, another spelling of the folder.
    link(QStringLiteral("../quarnel.db"), docs + QStringLiteral("/informe.txm"));
    link(QStringLiteral("../quarnel.db-journal"), docs + QStringLiteral("/informe.pdf"));
    link(QStringLiteral("b.txm"), firm.outside + QStringLiteral("/a.txm"));
    link(firm.db + QStringLiteral("-wal"), firm.outside + QStringLiteral("/b.txm"));
    link(QStringLiteral("vuelta2"), firm.outside + QStringLiteral("/vuelta1"));
    link(QStringLiteral("vuelta1"), firm.outside + QStringLiteral("/vuelta2"));
    link(firm.data, firm.outside + QStringLiteral("/datos-enlace"));
    put(firm.outside + QStringLiteral("/de otro programa.ini"), "[otro]\nvalor=1\n");
    link(firm.outside + QStringLiteral("/de otro programa.ini"), firm.data + QStringLiteral("/ajustes.ini"));
    ASSERT_EQ(::link(QFile::encodeName(firm.db).constData(),
                     QFile::encodeName(firm.outside + QStringLiteral("/copia.txm")).constData()),
              0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(firm.outside + QStringLiteral("/tubo")).constData(), 0600), 0);
    QDir().mkpath(firm.outside + QStringLiteral("/carpeta.pdf"));

    using files::Kind;
    struct Case {
        const char* what;
        QString path;
        Kind kind;
        bool lands;
    };
    const Case cases[] = {
        {"a letter in the documents", docs + "/carta.txm", Kind::Document, true},
        {"a letter in a client's folder", docs + "/Cliente 3/nota.bin", Kind::Document, true},
        {"a link to the database", docs + "/informe.txm", Kind::Document, false},
        {"a link to the journal that is not there", docs + "/informe.pdf", Kind::Document, false},
        {"the database", firm.db, Kind::Document, false},
        {"the database as the program's own file", firm.db, Kind::ProgramFile, false},
        {"the log", firm.db + "-wal", Kind::ProgramFile, false},
        {"the journal, not there", firm.db + "-journal", Kind::Document, false},
        {"the shared memory, not there", firm.db + "-shm", Kind::ProgramFile, false},
        {"the key builder's claim, not there", firm.db + "-claves", Kind::Document, false},
        {"a super-journal's name", firm.db + "-mj0123ABCD", Kind::Document, false},
        {"the journal in capitals", firm.data + "/QUARNEL.DB-JOURNAL", Kind::Document, false},
        {"the journal through a link to the folder", firm.outside + "/datos-enlace/quarnel.db-journal",
         Kind::Document, false},
        {"the database through a dotted path", docs + "/../quarnel.db", Kind::Document, false},
        {"a chain of links to the log", firm.outside + "/a.txm", Kind::Document, false},
        {"links that go round", firm.outside + "/vuelta1", Kind::Document, false},
        {"a hard link to the database", firm.outside + "/copia.txm", Kind::Document, false},
        {"a journal's name outside the firm's folder", firm.outside + "/quarnel.db-journal", Kind::Document,
         true},
        {"the settings as a document", firm.data + "/torvane.ini", Kind::Document, false},
        {"the settings as the program's own", firm.data + "/torvane.ini", Kind::ProgramFile, true},
        {"the settings, a link to a file outside the data folder", firm.data + "/ajustes.ini",
         Kind::ProgramFile, false},
        {"the check's list as a document", firm.data + "/revision-fechas.txt", Kind::Document, false},
        {"a PDF beside the database", firm.data + "/informe.pdf", Kind::Document, true},
        {"a letter in a folder of the user's in the data folder", firm.data + "/Recursos/informe.pdf",
         Kind::Document, true},
        {"a font's name among the resources", firm.data + "/Recursos/HELMS.TTF", Kind::Document, false},
        {"the agenda's file", firm.data + "/Datos.dat", Kind::Document, false},
        {"a lock's name in the data folder", firm.data + "/torvane.lock", Kind::Document, false},
        {"a pipe", firm.outside + "/tubo", Kind::Document, false},
        {"a folder", firm.outside + "/carpeta.pdf", Kind::Document, false},
        {"a folder that is not there", firm.outside + "/no/hay/carta.txm", Kind::Document, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray letter = QByteArray("una carta: ") + c.what;
        QString error;
        const bool written = files::write(c.path, letter, c.kind, &error);
        EXPECT_EQ(written, c.lands) << error.toStdString();
        EXPECT_EQ(files::refusal(c.path, c.kind).isEmpty(), c.lands);
        if (written) {
            EXPECT_EQ(contentsOf(c.path), letter);
        } else {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_TRUE(error.contains(QFileInfo(c.path).fileName(), Qt::CaseInsensitive) ||
                        error.contains(QStringLiteral("quarnel.db")))
                << error.toStdString();
        }
        firm.expectUntouched();
    }
    // The links a refusal met are still links, and lead where they led.
    EXPECT_EQ(QFileInfo(docs + "/informe.txm").symLinkTarget(), QFileInfo(firm.db).absoluteFilePath());
    EXPECT_EQ(contentsOf(firm.outside + QStringLiteral("/de otro programa.ini")), "[otro]\nvalor=1\n")
        << "a file outside the data folder was written through the settings' link";
}

// A link the user keeps to a letter elsewhere is followed: the letter is written, the link stays.
// A new file never takes a name something has, a link to nowhere included.
TEST(FileWrites, ALinkToALetterIsWrittenThroughAndANewFileTakesNoNameTaken) {
    Firm firm;
    const QString docs = firm.data + QStringLiteral("/Documentos");
    put(firm.outside + QStringLiteral("/real.txm"), "antes");
    ASSERT_EQ(::chmod(QFile::encodeName(firm.outside + QStringLiteral("/real.txm")).constData(), 0640), 0);
    link(firm.outside + QStringLiteral("/real.txm"), docs + QStringLiteral("/carta.txm"));
    ASSERT_TRUE(files::write(docs + QStringLiteral("/carta.txm"), "después", files::Kind::Document));
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("/carta.txm")).isSymLink());
    EXPECT_EQ(contentsOf(firm.outside + QStringLiteral("/real.txm")), "después");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(firm.outside + QStringLiteral("/real.txm")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a file replaced keeps its permissions";

    link(firm.outside + QStringLiteral("/nada.db"), firm.data + QStringLiteral("/Backups-enlace.db"));
    files::Writing backup(firm.data + QStringLiteral("/Backups-enlace.db"), files::Kind::NewFile);
    EXPECT_FALSE(backup.open());
    EXPECT_TRUE(backup.nameTaken());
    EXPECT_FALSE(QFileInfo::exists(firm.outside + QStringLiteral("/nada.db")));

    // Named again when its first name is taken meanwhile; the user's alone inside the data folder.
    files::Writing copy(firm.data + QStringLiteral("/copia-1.db"), files::Kind::NewFile);
    ASSERT_TRUE(copy.open());
    copy.device()->write("copia");
    put(firm.data + QStringLiteral("/copia-1.db"), "otro");
    EXPECT_FALSE(copy.commit());
    EXPECT_TRUE(copy.nameTaken());
    copy.setFileName(QStringLiteral("copia-2.db"));
    ASSERT_TRUE(copy.commit()) << copy.errorString().toStdString();
    EXPECT_EQ(contentsOf(firm.data + QStringLiteral("/copia-1.db")), "otro");
    EXPECT_EQ(contentsOf(firm.data + QStringLiteral("/copia-2.db")), "copia");
    ASSERT_EQ(::stat(QFile::encodeName(firm.data + QStringLiteral("/copia-2.db")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    firm.expectUntouched();
}

// A write given up, or whose file was not whole, leaves the old file as it was and nothing beside; a
// writer that takes only names (the printer's engine) writes the same file as the door's device.
TEST(FileWrites, AWriteGivenUpLeavesTheOldFileAndNothingBeside) {
    Firm firm;
    const QString letter = firm.data + QStringLiteral("/Documentos/carta.txm");
    put(letter, "la carta guardada");
    const auto byName = [](files::Writing& w) {
        QFile named(w.pendingName());
        return named.open(QIODevice::WriteOnly) && named.write("escrita por nombre") > 0;
    };
    for (const bool printer : {false, true}) {
        files::Writing w(letter, files::Kind::Document);
        ASSERT_TRUE(w.open());
        if (printer) {
            ASSERT_TRUE(byName(w));
            w.cancel();
        } else {
            w.device()->write("a medias");
        }
    }
    EXPECT_EQ(contentsOf(letter), "la carta guardada");
    EXPECT_EQ(QDir(firm.data + QStringLiteral("/Documentos")).entryList(QDir::Files | QDir::Hidden).size(),
              1);
    files::Writing w(letter, files::Kind::Document);
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(byName(w));
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(contentsOf(letter), "escrita por nombre");
}

// Every file written is told to a watch, by the name it took.
TEST(FileWrites, EveryFileWrittenIsToldByTheNameItTook) {
    Firm firm;
    QStringList told;
    files::watchWrites([&told](const QString& path) { told << path; });
    link(QStringLiteral("Documentos/real.pdf"), firm.data + QStringLiteral("/enlace.pdf"));
    ASSERT_TRUE(files::write(firm.data + QStringLiteral("/enlace.pdf"), "pdf", files::Kind::Document));
    EXPECT_FALSE(files::write(firm.db + QStringLiteral("-journal"), "pdf", files::Kind::Document));
    files::watchWrites({});
    EXPECT_EQ(told,
              QStringList{QFileInfo(firm.data + QStringLiteral("/Documentos/real.pdf")).canonicalFilePath()});
}

// A file made again at will (an export) that takes a name holding no file is named without waiting
// for a local disk; a file it replaces, any other file, and every file on a network share wait for
// the disk to have them. Each lands whole either way.
TEST(FileWrites, OnlyANewExportOnALocalDiskIsNamedWithoutWaitingForTheDisk) {
    struct Case {
        const char* what;
        bool remakable, replaces;
        const char* fileSystem;
        bool waits;
    } const cases[] = {
        {"a new export", true, false, "", false},
        {"an export over an older one", true, true, "", true},
        {"a new export on a network share", true, false, "nfs", true},
        {"a new letter", false, false, "", true},
        {"a letter saved over", false, true, "", true},
    };
    for (const Case& c : cases) {
        Firm firm;
        const QString file = firm.data + QStringLiteral("/Documentos/escrito.pdf");
        if (c.replaces) put(file, "el anterior");
        qputenv("TORVANE_FILE_SYSTEM", c.fileSystem);
        files::Writing w(file, files::Kind::Document);
        if (c.remakable) w.makeRemakable();
        ASSERT_TRUE(w.open()) << c.what;
        w.device()->write("%PDF nuevo");
        ASSERT_TRUE(w.commit()) << c.what << ": " << qPrintable(w.errorString());
        qunsetenv("TORVANE_FILE_SYSTEM");
        EXPECT_EQ(w.waitedForDisk(), c.waits) << c.what;
        EXPECT_EQ(contentsOf(file), "%PDF nuevo") << c.what;
        EXPECT_EQ(
            QDir(firm.data + QStringLiteral("/Documentos")).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << c.what;
    }
}

// The stock sqlite3 shell, running: it holds a database and its log open between the statements the
// test sends it, as another copy of the program holds the firm's.
class RunningShell {
public:
    explicit RunningShell(const QString& database) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (program.isEmpty()) return;
        shell_.setProcessChannelMode(QProcess::MergedChannels);
        shell_.start(program, {QStringLiteral("-batch"), database});
        (void)shell_.waitForStarted(testtime::kChildTime);
    }
    ~RunningShell() {
        if (shell_.state() == QProcess::NotRunning) return;
        shell_.closeWriteChannel();
        (void)testtime::ended(shell_);
    }
    RunningShell(const RunningShell&) = delete;
    RunningShell& operator=(const RunningShell&) = delete;

    [[nodiscard]] bool running() const { return shell_.state() == QProcess::Running; }
    // What the shell printed for `sql`; a line that names the step when it did not answer.
    QString run(const QString& sql) {
        shell_.write((sql + QStringLiteral("\n.print ~hecho~\n")).toUtf8());
        QByteArray out;
        const QDeadlineTimer deadline(testtime::kChildTime);
        while (!out.contains("~hecho~\n")) {
            if (!shell_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
                return QStringLiteral("(the sqlite3 shell did not answer \"%1\" within %2 s)")
                    .arg(sql.left(80))
                    .arg(testtime::kChildTime / 1000);
            }
            out += shell_.readAll();
        }
        return QString::fromUtf8(out.left(out.indexOf("~hecho~\n"))).trimmed();
    }

private:
    QProcess shell_;
};

// A firm's data folder reached through a second mount (a share mounted twice, a user-space mount
// beside the disk): its files have another device there, so nothing of the path or of the device and
// inode says what they are. Each name the user may give a save or an export that leads to the firm's
// database, its live log, its shared memory or its journal (there or not), a link to one of them, and
// any other program's database and the names its engine uses beside it, is refused by what the file
// is; a letter beside them lands. The database is untouched, and another copy holding it reads every
// row it stored.
TEST(FileWrites, TheFirmsFilesReachedThroughASecondMountAreKnownByWhatTheyAre) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed (scripts/setup installs it)";
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("datos")),
                  outside = root.filePath(QStringLiteral("fuera"));
    const QString db = data + QStringLiteral("/quarnel.db");
    for (const QString& folder : {data + QStringLiteral("/Documentos"), outside})
        ASSERT_TRUE(QDir().mkpath(folder));
    put(data + QStringLiteral("/torvane.ini"), "[administracion]\nadministrador=Dra. Núñez\n");
    // Another copy of the program: five purchases stored and shown, the log holding them.
    RunningShell copy(db);
    ASSERT_TRUE(copy.running());
    EXPECT_EQ(copy.run(QStringLiteral("PRAGMA application_id = 1416589942; PRAGMA journal_mode = WAL; "
                                      "PRAGMA wal_autocheckpoint = 0; CREATE TABLE compras (monto REAL); "
                                      "INSERT INTO compras VALUES (1), (2), (3), (4), (5); "
                                      "SELECT count(*) FROM compras;")),
              QStringLiteral("wal\n0\n5"));
    ASSERT_TRUE(QFileInfo::exists(db + QStringLiteral("-wal")));
    files::knowTheFirmsMark(0x546F7276);
    files::protectDatabase(db);
    // Another program's database, in the rollback journal's mode, and a file named as a database
    // that is none.
    {
        QProcess other;
        other.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                    {outside + QStringLiteral("/agenda.sqlite"),
                     QStringLiteral("CREATE TABLE citas (dia TEXT); INSERT INTO citas VALUES ('lunes');")});
        ASSERT_TRUE(testtime::ended(other));
    }
    put(outside + QStringLiteral("/notas.db"), "notas del usuario, no una base de datos");

    secondmount::SecondMount mount(data, root.filePath(QStringLiteral("otra")));
    if (!mount.mounted()) GTEST_SKIP() << qPrintable(mount.whyNot());
    const QString other = mount.path();
    struct stat st {};
    struct stat through {};
    ASSERT_EQ(::stat(QFile::encodeName(db).constData(), &st), 0);
    ASSERT_EQ(::stat(QFile::encodeName(other + QStringLiteral("/quarnel.db")).constData(), &through), 0);
    ASSERT_NE(st.st_dev, through.st_dev) << "the second mount gives the files the same device";
    link(other + QStringLiteral("/quarnel.db"), other + QStringLiteral("/Documentos/informe.txm"));
    link(other + QStringLiteral("/quarnel.db-wal"), outside + QStringLiteral("/hoja.pdf"));
    const QByteArray dbBefore = contentsOf(db), logBefore = contentsOf(db + QStringLiteral("-wal"));
    struct stat logAsItWas {};
    ASSERT_EQ(::stat(QFile::encodeName(db + QStringLiteral("-wal")).constData(), &logAsItWas), 0);

    using files::Kind;
    struct Case {
        const char* what;
        QString path;
        Kind kind;
        const char* said; // what the refusal says; nothing when the file lands
    };
    const char* const firms = "base de datos del estudio";
    const Case cases[] = {
        {"the database", other + "/quarnel.db", Kind::Document, firms},
        {"the live log", other + "/quarnel.db-wal", Kind::Document, firms},
        {"the log's shared memory", other + "/quarnel.db-shm", Kind::ProgramFile, firms},
        {"the journal, not there", other + "/quarnel.db-journal", Kind::Document, firms},
        {"the journal in capitals", other + "/QUARNEL.DB-JOURNAL", Kind::Document, firms},
        {"a super-journal's name", other + "/quarnel.db-mj0A1B2C9FF", Kind::Document, firms},
        {"another name of the engine beside the firm's database", other + "/quarnel.db-copia", Kind::Document,
         firms},
        {"a letter saved without its extension, a link to the database", other + "/Documentos/informe.txm",
         Kind::Document, firms},
        {"a link elsewhere to the log", outside + "/hoja.pdf", Kind::Document, firms},
        {"the settings as a document", other + "/torvane.ini", Kind::Document, "carpeta de datos"},
        {"another program's database", outside + "/agenda.sqlite", Kind::Document, "es una base de datos"},
        {"the journal of another program's database", outside + "/agenda.sqlite-journal", Kind::Document,
         "agenda.sqlite"},
        {"its log, as a file of the program's own", outside + "/agenda.sqlite-wal", Kind::ProgramFile,
         "agenda.sqlite"},
        {"a journal's name beside a file that is no database", outside + "/notas.db-journal", Kind::Document,
         nullptr},
        {"a letter in the documents through the second mount", other + "/Documentos/carta.pdf",
         Kind::Document, nullptr},
        {"a letter elsewhere", outside + "/carta.pdf", Kind::Document, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray letter = QByteArray("%PDF una carta: ") + c.what;
        QString error;
        const bool written = files::write(c.path, letter, c.kind, &error);
        EXPECT_EQ(written, c.said == nullptr)
            << (written ? "written over what it is, however reached" : qPrintable(error));
        if (c.said) {
            EXPECT_TRUE(error.contains(QLatin1String(c.said))) << qPrintable(error);
            if (QLatin1String(c.said) != QLatin1String("carpeta de datos")) {
                EXPECT_FALSE(files::refusalOfAnyWrite(c.path).isEmpty())
                    << "a save dialog lets the name through before it asks to replace";
            }
        } else {
            EXPECT_EQ(contentsOf(c.path), letter);
        }
        EXPECT_TRUE(contentsOf(db) == dbBefore) << "the database was written over";
        EXPECT_TRUE(contentsOf(db + QStringLiteral("-wal")) == logBefore) << "the log was written over";
        EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-journal"))) << "a journal was made";
        EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/agenda.sqlite-journal")));
    }
    struct stat logNow {};
    ASSERT_EQ(::stat(QFile::encodeName(db + QStringLiteral("-wal")).constData(), &logNow), 0);
    EXPECT_EQ(logNow.st_ino, logAsItWas.st_ino) << "the log was replaced";
    EXPECT_TRUE(QFileInfo(other + QStringLiteral("/Documentos/informe.txm")).isSymLink());
    EXPECT_EQ(contentsOf(data + QStringLiteral("/torvane.ini")),
              QByteArray("[administracion]\nadministrador=Dra. Núñez\n"));
    // The copy that stored the purchases reads them all, and so does a copy started now.
    EXPECT_EQ(copy.run(QStringLiteral("SELECT count(*) FROM compras; PRAGMA integrity_check;")),
              QStringLiteral("5\nok"));
    RunningShell later(db);
    EXPECT_EQ(later.run(QStringLiteral("SELECT count(*) FROM compras; PRAGMA integrity_check;")),
              QStringLiteral("5\nok"));
}

// The write another test starts and kills (TORVANE_WRITE_TO_BE_KILLED names its file): it writes,
// tells its temporary file, and waits to be killed before its rename.
TEST(FileWrites, DISABLED_AWriteThatIsKilledBeforeItsRename) {
    const QString path = qEnvironmentVariable("TORVANE_WRITE_TO_BE_KILLED");
    ASSERT_FALSE(path.isEmpty()) << "a test of its own starts this one";
    ::umask(022);
    files::Writing w(path, files::Kind::ProgramFile);
    ASSERT_TRUE(w.open()) << qPrintable(w.errorString());
    ASSERT_EQ(w.device()->write(QByteArray(64 * 1024, 'x')), 64 * 1024);
    std::printf("escribiendo %s\n", qPrintable(w.pendingName()));
    std::fflush(stdout);
    for (int waited = 0; waited < testtime::kChildTime / 1000; ++waited)
        ::sleep(1);
    ADD_FAILURE() << "nobody killed the write";
}

// A write killed before its rename, on a file system that makes no unnamed file (a user-space mount
// here): its temporary file was the user's alone while it stood, and the next write of the file
// removes it; one a living write still holds stays; what is left when that one is killed goes at
// the next start (which removes what is left in the data folder).
TEST(FileWrites, AWriteKilledBeforeItsRenameLeavesNothingTheNextWriteOrStartKeeps) {
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("datos"));
    ASSERT_TRUE(QDir().mkpath(data));
    put(data + QStringLiteral("/quarnel.db"), QByteArray("SQLite format 3\0", 16));
    files::protectDatabase(data + QStringLiteral("/quarnel.db"));
    const QByteArray settings = "[administracion]\nadministrador=Dra. Núñez\n";
    put(data + QStringLiteral("/torvane.ini"), settings);
    secondmount::SecondMount mount(data, root.filePath(QStringLiteral("otra")));
    if (!mount.mounted()) GTEST_SKIP() << qPrintable(mount.whyNot());
    const QString ini = mount.path() + QStringLiteral("/torvane.ini");
    const auto temporaries = [&] {
        return QDir(mount.path())
            .entryList({QStringLiteral(".torvane.ini.*.tmp")}, QDir::Files | QDir::Hidden);
    };
    // A write started in a process of its own, once it has written: its temporary file's name.
    const auto writing = [&ini](QProcess& child) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TORVANE_WRITE_TO_BE_KILLED"), ini);
        child.setProcessEnvironment(environment);
        child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=FileWrites.DISABLED_AWriteThatIsKilledBeforeItsRename")});
        QByteArray out;
        const QDeadlineTimer deadline(testtime::kChildTime);
        while (!out.contains("escribiendo ") || !out.endsWith('\n')) {
            if (!child.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
                ADD_FAILURE() << "the write in a process of its own never said it was writing: "
                              << out.toStdString();
                return QString();
            }
            out += child.readAllStandardOutput();
        }
        const QString said = QString::fromUtf8(out);
        return QFileInfo(said.mid(said.indexOf(QStringLiteral("escribiendo ")) + 12).trimmed()).fileName();
    };
    const auto kill = [](QProcess& child) {
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(testtime::ended(child));
    };

    QProcess killed;
    const QString left = writing(killed);
    ASSERT_FALSE(left.isEmpty());
    kill(killed);
    ASSERT_EQ(temporaries(), QStringList{left}) << "the killed write left no temporary file by its name";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(mount.path() + u'/' + left).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the settings being written could be read by every user";
    EXPECT_EQ(contentsOf(ini), settings);

    QProcess living;
    const QString held = writing(living);
    ASSERT_FALSE(held.isEmpty());
    const QByteArray written = settings + "[recientes]\narchivo1=\"/home/ana/carta.txm\"\n";
    QString error;
    ASSERT_TRUE(files::write(ini, written, files::Kind::ProgramFile, &error)) << qPrintable(error);
    EXPECT_EQ(contentsOf(data + QStringLiteral("/torvane.ini")), written);
    EXPECT_EQ(temporaries(), QStringList{held})
        << "the next write left the killed write's temporary file, or took the living write's";
    kill(living);
    files::removeLeftTemporaries(mount.path());
    EXPECT_EQ(temporaries(), QStringList()) << "what the killed write left stays past the start";
    EXPECT_EQ(contentsOf(data + QStringLiteral("/torvane.ini")), written);
}

} // namespace
