// Where a write of the program may land, checked at the name the file takes in the end: a table of
// names in and around a firm's data folder, reached by links, hard links and other spellings, each
// written through the one door and the firm's files read back from disk.

#include "files/FileWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
        EXPECT_EQ(QDir(firm.data + QStringLiteral("/Documentos")).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << c.what;
    }
}

} // namespace
