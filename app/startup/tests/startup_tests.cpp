// The program's start: data folder, database, first administrator, and the program itself.

#include "data/tests/LargeSettings.h"
#include "host/tests/ChildProgram.h"
#include "startup/StartProgress.h"
#include "startup/Startup.h"
#include "testsupport/Mounts.h"
#include "testsupport/PageCache.h"

#include "data/DataEnvironment.h"
#include "data/Passwords.h"
#include "data/Settings.h"
#include "data/Workstation.h"
#include "host/Services.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

struct Start : ::testing::Test {
    QTemporaryDir dir;
    QString folder() const { return dir.filePath(QStringLiteral("datos")); }
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    app::StartOptions options(const QString& passwordFile = {}) {
        app::StartOptions o;
        o.dataDir = folder();
        o.adminPasswordFile = passwordFile;
        return o;
    }
};

app::PasswordPrompt failIfAsked() {
    return [](const QString&) -> std::optional<QString> {
        ADD_FAILURE() << "the password was asked for";
        return std::nullopt;
    };
}

// `torvane --check` run to its end on the folder `name` of dir, with the administrator's password
// file beside it; returns the arguments that check that folder again.
QStringList checkedFolder(const QTemporaryDir& dir, const QString& name) {
    QFile pw(dir.filePath(QStringLiteral("clave")));
    EXPECT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("secreta");
    pw.close();
    const QStringList args{QStringLiteral("--data-dir"), dir.filePath(name),
                           QStringLiteral("--admin-password-file"), pw.fileName(), QStringLiteral("--check")};
    QProcess p;
    p.start(QStringLiteral(TORVANE_BINARY), args);
    EXPECT_TRUE(testtime::ended(p));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return args;
}

// --check on a damaged file: not "lista", the damage told in Spanish with its table, its own exit
// code, and nothing written to the file.
void expectDamageTold(const QStringList& args, const QString& database, const QByteArray& damaged,
                      const char* table) {
    QProcess p;
    p.start(QStringLiteral(TORVANE_BINARY), args);
    ASSERT_TRUE(testtime::ended(p));
    const QString told = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), int(app::StartDamagedDatabase)) << told.toStdString();
    EXPECT_FALSE(QString::fromUtf8(p.readAllStandardOutput()).contains("lista"));
    EXPECT_TRUE(told.contains("está dañada")) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("tablas afectadas: ") + QLatin1String(table)))
        << told.toStdString();
    QFile db(database);
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_TRUE(db.readAll() == damaged) << "nothing written to the damaged file";
}

} // namespace

TEST_F(Start, FirstStartCreatesFolderDatabaseAndAdministrator) {
    const QString file = writeFile("clave.txt", "S3creta ñ\n");
    {
        data::DataEnvironment env;
        const auto r = app::start(env, options(file), failIfAsked());
        ASSERT_EQ(r.exitCode, app::StartOk) << r.message.toStdString();
        EXPECT_TRUE(r.createdAdministrator);
        EXPECT_TRUE(QFileInfo(folder() + "/quarnel.db").isFile());
        EXPECT_TRUE(QFileInfo(folder() + "/Recursos").isDir());
        EXPECT_TRUE(QFileInfo(folder() + "/Documentos").isDir());
        // The settings file the README sends the user to, with its default.
        QFile ini(folder() + "/torvane.ini");
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ini.readAll().contains("[administracion]\n"));
        EXPECT_EQ(data::Settings(ini.fileName()).administratorName(), QStringLiteral("Jefeturaprima"));
        EXPECT_EQ(&data::DataEnvironment::current(), &env);
        // The user list is open, as the login expects, on the administrator's row.
        auto& users = env.rsusuario();
        ASSERT_TRUE(users.isOpen());
        ASSERT_EQ(users.recordCount(), 1);
        EXPECT_EQ(users.value("nombre").toString(), QStringLiteral("Jefeturaprima"));
        EXPECT_TRUE(data::passwords::isHash(users.value("pasword").toString()));
        EXPECT_TRUE(data::passwords::verify(users.value("pasword"), QStringLiteral("S3creta ñ")));
        EXPECT_EQ(users.value("accesocaja"), QVariant(-1));
        data::DataEnvironment::setCurrent(nullptr);
    }
    // The next start asks nothing and adds no second administrator.
    data::DataEnvironment env;
    const auto r = app::start(env, options(), failIfAsked());
    ASSERT_EQ(r.exitCode, app::StartOk);
    EXPECT_FALSE(r.createdAdministrator);
    EXPECT_EQ(env.rsusuario().recordCount(), 1);
    data::DataEnvironment::setCurrent(nullptr);
}

TEST_F(Start, DialogAnswerAndConfiguredAdministratorName) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    data::Settings(folder() + "/torvane.ini").setAdministratorName(QStringLiteral("Dra. Núñez"));
    // Cancelled: the program cannot go on, and the next start asks again.
    {
        data::DataEnvironment env;
        QString askedFor;
        const auto r = app::start(env, options(), [&](const QString& name) -> std::optional<QString> {
            askedFor = name;
            return std::nullopt;
        });
        EXPECT_EQ(r.exitCode, app::StartNoAdministrator);
        EXPECT_TRUE(r.message.contains("contraseña del administrador"));
        EXPECT_EQ(askedFor, QStringLiteral("Dra. Núñez"));
    }
    data::DataEnvironment env;
    const auto r = app::start(env, options(), [](const QString&) { return std::optional<QString>("clave"); });
    ASSERT_EQ(r.exitCode, app::StartOk);
    EXPECT_EQ(env.rsusuario().value("nombre").toString(), QStringLiteral("Dra. Núñez"));
    EXPECT_TRUE(data::passwords::verify(env.rsusuario().value("pasword"), QStringLiteral("clave")));
    data::DataEnvironment::setCurrent(nullptr);
}

// A settings file the program could not read whole (another program's recent list of 100,000
// entries): `torvane --check` and the start say so, once, and go on with the default administrator;
// neither writes to it.
TEST_F(Start, ASettingsFileThatCouldNotBeReadWholeIsToldAndLeftAsItIs) {
    const QStringList args = checkedFolder(dir, QStringLiteral("datos"));
    const QString ini = folder() + QStringLiteral("/torvane.ini");
    const QByteArray settings = settingsWithManyRecent(100000);
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(settings), settings.size());
    }
    QProcess check;
    check.start(QStringLiteral(TORVANE_BINARY), args);
    ASSERT_TRUE(testtime::ended(check));
    const QString told = QString::fromUtf8(check.readAllStandardError());
    EXPECT_EQ(check.exitCode(), 0) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("no se pudo leer entero")) && told.contains(ini))
        << "the check says nothing of the settings it could not read: " << told.toStdString();
    data::DataEnvironment env;
    const app::StartResult r = app::start(env, options(), failIfAsked());
    ASSERT_EQ(r.exitCode, int(app::StartOk)) << r.message.toStdString();
    EXPECT_EQ(r.administratorName, data::Settings::defaultAdministratorName());
    EXPECT_EQ(r.notices.filter(QStringLiteral("torvane.ini")).size(), 1)
        << r.notices.join(u'\n').toStdString();
    data::DataEnvironment::setCurrent(nullptr);
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == settings) << "the settings file was written over";
}

TEST_F(Start, BadFolderDatabaseOrPasswordFileEndTheStartWithAMessage) {
    data::DataEnvironment env;
    // A file where the data folder should be.
    writeFile("datos", "x");
    auto r = app::start(env, options(), failIfAsked());
    EXPECT_EQ(r.exitCode, app::StartBadDataFolder);
    EXPECT_TRUE(r.message.contains("no es una carpeta"));
    QFile::remove(folder());

    // A damaged database is reported and left as it was.
    ASSERT_TRUE(QDir().mkpath(folder()));
    writeFile("datos/quarnel.db", QByteArray(2048, 'z'));
    r = app::start(env, options(), failIfAsked());
    EXPECT_EQ(r.exitCode, app::StartBadDatabase);
    EXPECT_TRUE(r.message.contains("no es una base de datos válida")) << r.message.toStdString();
    EXPECT_EQ(QFileInfo(folder() + "/quarnel.db").size(), 2048);
    QFile::remove(folder() + "/quarnel.db");

    // Missing or empty password file: no administrator is made.
    r = app::start(env, options(dir.filePath("no-existe.txt")), failIfAsked());
    EXPECT_EQ(r.exitCode, app::StartBadPasswordFile);
    r = app::start(env, options(writeFile("vacia.txt", "\n")), failIfAsked());
    EXPECT_EQ(r.exitCode, app::StartBadPasswordFile);
    EXPECT_TRUE(r.message.contains("vacío"));
}

TEST_F(Start, PasswordFilesOfBlanksTooLongOrOpenToOthers) {
    data::DataEnvironment env;
    // Blanks are an empty password; a line longer than the limit is refused, never cut.
    for (const QByteArray& bad : {QByteArray("   \t \n"), QByteArray(5000, 'a') + "\n"}) {
        const auto r = app::start(env, options(writeFile("mala.txt", bad)), failIfAsked());
        EXPECT_EQ(r.exitCode, app::StartBadPasswordFile) << r.message.toStdString();
    }
    // A file others may read still sets the password up, with a warning; one of the user's own
    // gives none.
    const QString open = writeFile("abierta.txt", "secreta\n");
    QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    auto r = app::start(env, options(open), failIfAsked());
    ASSERT_EQ(r.exitCode, app::StartOk) << r.message.toStdString();
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_TRUE(r.warnings.first().contains("otros usuarios"));
    EXPECT_TRUE(r.createdAdministrator);

    QTemporaryDir other;
    const QString own = writeFile("propia.txt", QByteArray(4096, 'b') + "\n");
    QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    app::StartOptions o = options(own);
    o.dataDir = other.filePath("datos");
    data::DataEnvironment env2;
    r = app::start(env2, o, failIfAsked());
    EXPECT_EQ(r.exitCode, app::StartOk) << r.message.toStdString();
    EXPECT_TRUE(r.warnings.isEmpty());
}

TEST(StartArguments, Parsing) {
    QString error;
    auto o = app::parseArguments({"--data-dir", "/x", "--admin-password-file=/p", "--check"}, &error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->dataDir, QStringLiteral("/x"));
    EXPECT_EQ(o->adminPasswordFile, QStringLiteral("/p"));
    EXPECT_TRUE(o->check);
    EXPECT_TRUE(o->document.isEmpty());
    // The first plain argument is a document for the editor, wherever it stands.
    o = app::parseArguments({"escrito demanda.txm", "--data-dir", "/x", "otro.rtf"}, &error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->document, QStringLiteral("escrito demanda.txm"));
    EXPECT_EQ(o->dataDir, QStringLiteral("/x"));
    EXPECT_FALSE(app::parseArguments({"--data-dir"}, &error));
    EXPECT_TRUE(error.contains("--data-dir"));
    EXPECT_FALSE(app::parseArguments({"--nada"}, &error));
    EXPECT_TRUE(error.contains("Opción desconocida"));
}

TEST(FirstStartDialog, RefusesEmptyAndDifferentPasswords) {
    std::optional<QString> answer;
    QStringList problems;
    int step = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* first = dialog->findChild<QLineEdit*>("txtPassword");
        auto* second = dialog->findChild<QLineEdit*>("txtRepetir");
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        auto* problem = dialog->findChild<QLabel*>("lblAviso");
        EXPECT_EQ(first->echoMode(), QLineEdit::Password);
        if (step == 0) {
            ok->click();
        } else if (step == 1) {
            problems << problem->text();
            first->setText("uno");
            second->setText("dos");
            ok->click();
        } else if (step == 2) {
            problems << problem->text();
            second->setText("uno");
            ok->click();
            timer.stop();
        }
        ++step;
    });
    timer.start();
    answer = app::askAdministratorPassword(QStringLiteral("Jefeturaprima"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, QStringLiteral("uno"));
    EXPECT_EQ(problems,
              (QStringList{"La contraseña no puede estar vacía.", "Las contraseñas no coinciden."}));
}

TEST(Program, StartsChecksAndReportsBadDatabase) {
    QTemporaryDir dir;
    QFile pw(dir.filePath("clave"));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("secreta");
    pw.close();
    QProcess p;
    p.start(QStringLiteral(TORVANE_BINARY),
            {"--data-dir", dir.filePath("d"), "--admin-password-file", pw.fileName(), "--check"});
    ASSERT_TRUE(testtime::ended(p));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("La base de datos está lista"));
    EXPECT_TRUE(QFileInfo(dir.filePath("d/quarnel.db")).isFile());

    QFile junk(dir.filePath("e/quarnel.db"));
    QDir().mkpath(dir.filePath("e"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(1000, 'q'));
    junk.close();
    p.start(QStringLiteral(TORVANE_BINARY), {"--data-dir", dir.filePath("e"), "--check"});
    ASSERT_TRUE(testtime::ended(p));
    EXPECT_EQ(p.exitCode(), int(app::StartBadDatabase));
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("no es una base de datos válida"));
}

// The check says how the firm's file is locked when the locks are not the kind nothing else of the
// process can drop, and ends well.
TEST(Program, CheckTellsLocksThatAnotherOpenInTheProcessCouldDrop) {
    QTemporaryDir dir;
    QFile pw(dir.filePath("clave"));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("secreta");
    pw.close();
    const QStringList args{"--data-dir", dir.filePath("d"), "--admin-password-file", pw.fileName(),
                           "--check"};
    for (const bool classic : {false, true}) {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TORVANE_CLASSIC_LOCKS"));
        if (classic) environment.insert(QStringLiteral("TORVANE_CLASSIC_LOCKS"), QStringLiteral("1"));
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(TORVANE_BINARY), args);
        ASSERT_TRUE(testtime::ended(p));
        const QString told = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << told.toStdString();
        EXPECT_EQ(told.contains(QStringLiteral("bloqueos clásicos")), classic) << told.toStdString();
    }
}

// A database with a damaged page is not "lista": --check runs the database's own check, says in
// Spanish what is wrong and in which table, ends with its own exit code, and writes nothing to
// the damaged file.
TEST(Program, CheckFindsADamagedPageAndLeavesTheFileAsItIs) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("d");
    const QStringList args = checkedFolder(dir, "d");
    QProcess p;

    // A firm with enough courts to fill many pages; one page in the middle of them is damaged.
    int page = 0, pageSize = 0;
    {
        data::DataEnvironment env;
        ASSERT_TRUE(env.open(folder + "/quarnel.db", data::OpenMode::ExistingOnly).ok());
        ASSERT_TRUE(
            env.execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                        "insert into jusgado (juzgado) select 'Juzgado Civil y Comercial número ' || i || "
                        "' del Departamento Judicial de La Plata, secretaría única' from n")
                .ok());
        QVariant v;
        ASSERT_TRUE(env.queryValue("pragma page_size", {}, &v).ok());
        pageSize = v.toInt();
        ASSERT_TRUE(env.queryValue("select max(rowid) from jusgado", {}, &v).ok());
        ASSERT_GT(v.toInt(), 3000);
        ASSERT_TRUE(env.queryValue("pragma page_count", {}, &v).ok());
        page = v.toInt() - 5; // among the last leaves of the courts (the index pages come later)
    }
    p.start(QStringLiteral(TORVANE_BINARY), args);
    ASSERT_TRUE(testtime::ended(p));
    ASSERT_EQ(p.exitCode(), 0) << "whole before the damage: " << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("La base de datos está lista"));

    QFile db(folder + "/quarnel.db");
    ASSERT_TRUE(db.open(QIODevice::ReadWrite));
    ASSERT_TRUE(db.seek(qint64(page - 1) * pageSize));
    db.write(QByteArray(pageSize, '\x5a'));
    db.close();
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    const QByteArray damaged = db.readAll();
    db.close();

    expectDamageTold(args, db.fileName(), damaged, "jusgado");
}

// Damage the engine's quick check does not see: an index page whose entry no longer matches its
// row, and a client number edited inside its row behind its unique index (two clients numbered
// 1235). --check finds both, names the table, and leaves the file as it is.
TEST(Program, CheckFindsADamagedIndexAndANumberEditedBehindItsIndex) {
    QTemporaryDir dir;
    const struct {
        const char* what;
        const char* object; // the table or index whose first page is edited
        QByteArray from, to;
    } cases[] = {
        {"index page", "ux_clientes_inscrip", "1236", "1237"},
        {"number in its row", "clientes", "1234PEREYRA", "1235PEREYRA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QString::fromLatin1(c.object));
        const QStringList args = checkedFolder(dir, QString::fromLatin1(c.object));
        QProcess p;
        qint64 pageStart = 0, pageSize = 0;
        {
            data::DataEnvironment env;
            ASSERT_TRUE(env.open(folder + "/quarnel.db", data::OpenMode::ExistingOnly).ok());
            ASSERT_TRUE(
                env.execute("insert into clientes (inscrip, apellido, nombre) values ('1234', 'PEREYRA', "
                            "'ANA'), ('1235', 'QUIROGA', 'LUIS'), ('1236', 'SOSA', 'JUAN')")
                    .ok());
            QVariant v;
            ASSERT_TRUE(env.queryValue("pragma page_size", {}, &v).ok());
            pageSize = v.toLongLong();
            ASSERT_TRUE(env.queryValue("select rootpage from sqlite_master where name = ?",
                                       {QString::fromLatin1(c.object)}, &v)
                            .ok());
            ASSERT_GT(v.toLongLong(), 1);
            pageStart = (v.toLongLong() - 1) * pageSize;
        }
        QFile db(folder + "/quarnel.db");
        ASSERT_TRUE(db.open(QIODevice::ReadWrite));
        QByteArray bytes = db.readAll();
        const qsizetype at = bytes.indexOf(c.from, pageStart);
        ASSERT_GE(at, 0);
        ASSERT_LT(at, pageStart + pageSize) << "the value is on the object's own page";
        bytes.replace(at, c.to.size(), c.to);
        ASSERT_TRUE(db.seek(0));
        ASSERT_EQ(db.write(bytes), bytes.size());
        db.close();

        expectDamageTold(args, db.fileName(), bytes, "clientes");
    }
}

// A database given as a link at its name is neither checked through the link nor opened, by
// --check or by the program; a link to nowhere creates nothing.
TEST(Program, DatabaseThatIsALinkIsRefusedUnopened) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("d");
    const QStringList args = checkedFolder(dir, "d");
    QProcess p;
    const QString elsewhere = dir.filePath("otra.db");
    ASSERT_TRUE(QFile::rename(folder + "/quarnel.db", elsewhere));
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    const QByteArray kept = target.readAll();
    target.close();

    const struct {
        const char* what;
        QString linkTo;
    } cases[] = {{"a database elsewhere", elsewhere}, {"nowhere", dir.filePath("ninguna.db")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder + "/quarnel.db");
        ASSERT_TRUE(QFile::link(c.linkTo, folder + "/quarnel.db"));
        p.start(QStringLiteral(TORVANE_BINARY), args);
        ASSERT_TRUE(testtime::ended(p));
        const QString told = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), int(app::StartBadDatabase)) << told.toStdString();
        EXPECT_TRUE(told.contains("es un enlace a otro archivo")) << told.toStdString();
        EXPECT_FALSE(QString::fromUtf8(p.readAllStandardOutput()).contains("lista"));

        data::DataEnvironment env;
        app::StartOptions o;
        o.dataDir = folder;
        const auto started = app::start(env, o, failIfAsked());
        EXPECT_EQ(started.exitCode, int(app::StartBadDatabase));
        EXPECT_FALSE(env.isOpen());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("ninguna.db")));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_TRUE(target.readAll() == kept);
}

// Copies started together on a new folder wait for the one that creates it, then open normally:
// none fails with a locked database, and there is one administrator and one seed court.
TEST(Program, SeveralCopiesStartedTogetherShareANewFolder) {
    QTemporaryDir dir;
    QFile pw(dir.filePath("clave"));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("secreta\n");
    pw.close();
    constexpr int kRounds = 4;
    constexpr int kCopies = 6;
    for (int round = 0; round < kRounds; ++round) {
        const QString folder = dir.filePath(QStringLiteral("d%1").arg(round));
        const QStringList args{"--data-dir", folder, "--admin-password-file", pw.fileName(), "--check"};
        std::vector<std::unique_ptr<QProcess>> copies;
        for (int i = 0; i < kCopies; ++i) {
            copies.push_back(std::make_unique<QProcess>());
            copies.back()->start(QStringLiteral(TORVANE_BINARY), args);
        }
        for (auto& p : copies) {
            ASSERT_TRUE(testtime::ended(*p));
            EXPECT_EQ(p->exitCode(), 0)
                << "round " << round << ": " << p->readAllStandardError().toStdString();
        }
        data::DataEnvironment env;
        ASSERT_TRUE(env.open(folder + "/quarnel.db", data::OpenMode::ExistingOnly).ok());
        QVariant v;
        ASSERT_TRUE(env.queryValue("select count(*) from usuario", {}, &v).ok());
        EXPECT_EQ(v.toInt(), 1);
        ASSERT_TRUE(env.queryValue("select count(*) from jusgado", {}, &v).ok());
        EXPECT_EQ(v.toInt(), 1);
    }
}

// A terminal or a service without any display: --help and --check still work, and --check on a
// new folder without a password file ends with a message instead of waiting for a dialog.
TEST(Program, HelpAndCheckNeedNoDisplay) {
    QTemporaryDir dir;
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(QString::fromLatin1(name));
    QProcess p;
    p.setProcessEnvironment(noDisplay);

    p.start(QStringLiteral(TORVANE_BINARY), {"--help"});
    ASSERT_TRUE(testtime::ended(p));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("--check"));

    p.start(QStringLiteral(TORVANE_BINARY), {"--data-dir", dir.filePath("nueva"), "--check"});
    ASSERT_TRUE(testtime::ended(p));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), int(app::StartNoAdministrator));
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("--admin-password-file"));

    QFile pw(dir.filePath("clave"));
    ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
    pw.write("secreta\n");
    pw.close();
    p.start(QStringLiteral(TORVANE_BINARY),
            {"--data-dir", dir.filePath("nueva"), "--admin-password-file", pw.fileName(), "--check"});
    ASSERT_TRUE(testtime::ended(p));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// --check without a password file where the file has no user: a new folder is called new; a firm's
// file whose users another program removed is called what it is, the file named.
TEST(Program, CheckWithoutUsersSaysWhetherTheFolderIsNewOrTheFirmHasNoUser) {
    QTemporaryDir dir;
    const QString firm = dir.filePath(QStringLiteral("estudio"));
    (void)checkedFolder(dir, QStringLiteral("estudio"));
    {
        data::DataEnvironment env;
        ASSERT_TRUE(env.open(firm + QStringLiteral("/quarnel.db"), data::OpenMode::ExistingOnly).ok());
        ASSERT_TRUE(env.execute(QStringLiteral("delete from usuario")).ok());
    }
    const struct {
        QString folder;
        QString told, notTold;
    } cases[] = {
        {dir.filePath(QStringLiteral("nueva")), QStringLiteral("la carpeta de datos es nueva"),
         QStringLiteral("ningún usuario")},
        {firm,
         QStringLiteral("la base de datos %1 no tiene ningún usuario")
             .arg(QDir::toNativeSeparators(firm + QStringLiteral("/quarnel.db"))),
         QStringLiteral("es nueva")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.folder.toStdString());
        QProcess p;
        p.start(QStringLiteral(TORVANE_BINARY),
                {QStringLiteral("--data-dir"), each.folder, QStringLiteral("--check")});
        ASSERT_TRUE(testtime::ended(p));
        const QString told = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), int(app::StartNoAdministrator)) << told.toStdString();
        EXPECT_TRUE(told.contains(each.told)) << told.toStdString();
        EXPECT_FALSE(told.contains(each.notTold)) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("--admin-password-file"))) << told.toStdString();
    }
}

// Both programs answer their command line alike: the usage for --help, and for a bad argument the
// message, then the usage, on stderr.
TEST(Program, BothProgramsAnswerHelpAndBadArgumentsAlike) {
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(QString::fromLatin1(name));
    QByteArray helpOutput;
    for (const char* program : {TORVANE_BINARY, TORVANE_GUI_BINARY}) {
        SCOPED_TRACE(program);
        QProcess p;
        p.setProcessEnvironment(noDisplay);
        p.start(QString::fromUtf8(program), {"--help"});
        ASSERT_TRUE(testtime::ended(p));
        EXPECT_EQ(p.exitCode(), int(app::StartOk));
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(QString::fromUtf8(out), app::usageText());
        if (!helpOutput.isEmpty()) {
            EXPECT_EQ(out, helpOutput);
        }
        helpOutput = out;

        p.start(QString::fromUtf8(program), {"--nada"});
        ASSERT_TRUE(testtime::ended(p));
        EXPECT_EQ(p.exitCode(), int(app::StartBadArguments));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.startsWith(QStringLiteral("Opción desconocida"))) << err.toStdString();
        EXPECT_TRUE(err.endsWith(app::usageText())) << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

namespace {

// The pages of the case search's tables and of their indexes, from the engine's statistics of the
// file.
std::vector<qint64> caseSearchPagesOf(const QString& path) {
    std::vector<qint64> pages;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(
            db,
            "SELECT pageno FROM dbstat WHERE name IN (SELECT name FROM sqlite_schema WHERE tbl_name "
            "IN ('expediente', 'expediente_claves', 'expediente_trigramas', "
            "'expediente_trigramas_filas'))",
            -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            pages.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return pages;
}

// How many of the database's pages (numbered from 1) the system holds in its cache.
qsizetype cachedOf(const QString& path, const std::vector<qint64>& pages) {
    const std::vector<bool> cached = pagecache::cached(path);
    return std::count_if(pages.begin(), pages.end(), [&](qint64 page) {
        return page <= qint64(cached.size()) && cached[size_t(page - 1)];
    });
}

} // namespace

// After a reboot the firm's file is out of the system's cache, and the first key of the case
// search read its pages one by one from the disk. While the login window waits for the user, the
// program reads them: every page of the case files, their keys and their title index is in the
// cache before the user has logged in.
TEST_F(Start, WithTheLoginUpTheCaseSearchsPagesComeIntoTheCache) {
    const QString file = writeFile("clave.txt", "secreta\n");
    {
        data::DataEnvironment env;
        ASSERT_EQ(app::start(env, options(file), failIfAsked()).exitCode, app::StartOk);
        // Many notices first, so that the case files lie far into the file.
        ASSERT_TRUE(
            env.execute(
                   QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                  "60000) INSERT INTO cedula (cedulaid, fechadevolucion, jusgado, retirado) "
                                  "SELECT i, date('2025-01-01', '+' || (i % 700) || ' days'), 'Civil ' || "
                                  "(i % 9), 0 FROM n"))
                .ok());
        ASSERT_TRUE(
            env.execute(QStringLiteral(
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                            "12000) INSERT INTO expediente (descripcion, jusgado, fechainicio) SELECT "
                            "'Pérez ' || i || ' c/ Gómez ' || (i * 7 % 1000) || ' s/ daños y perjuicios', "
                            "'Civil ' || (i % 9), date('2020-01-01', '+' || (i % 1500) || ' days') FROM n"))
                .ok());
        data::DataEnvironment::setCurrent(nullptr);
    }
    const QString database = folder() + QStringLiteral("/quarnel.db");
    const std::vector<qint64> pages = caseSearchPagesOf(database);
    ASSERT_GT(pages.size(), 1000u);
    pagecache::drop(database);
    if (cachedOf(database, pages) > qsizetype(pages.size() / 10))
        GTEST_SKIP() << "the system keeps this folder's files in memory: nothing to read ahead";

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(TORVANE_GUI_BINARY), {QStringLiteral("--data-dir"), folder()});
    ASSERT_TRUE(program.waitForStarted());
    qsizetype cached = 0;
    (void)QTest::qWaitFor(
        [&] {
            cached = cachedOf(database, pages);
            return cached == qsizetype(pages.size()) || program.state() == QProcess::NotRunning;
        },
        30000);
    const bool waiting = program.state() == QProcess::Running;
    program.kill();
    (void)program.waitForFinished();
    EXPECT_TRUE(waiting) << "the program ended at its login";
    EXPECT_EQ(cached, qsizetype(pages.size())) << "pages of the case search in the cache";
}

// The progress window's bar as the screen shows it (the pixels Qt drew into the window), while the
// work is inside one long step: its value standing, or creeping by a thousandth every quarter of a
// second, as the database layer reports it every 40 ms. The bar drawn changes at least every half
// second (or as soon as the machine lets the window draw again), never goes back, and is full only
// once the work is done. Told by the reports, which a busy machine spaces out but never multiplies:
// the bar drawn moves at the first report after it stood for a quarter of a second, and so never
// stands through more reports than half a second holds.
TEST(StartProgress, TheBarOnTheScreenMovesThroughALongStep) {
    const struct {
        const char* step;
        int creepEveryMs; // 0: the value stands
    } cases[] = {{"the value stands", 0}, {"the value creeps", 250}};
    constexpr int kReportMs = 40, kStandMs = 250;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        app::StartProgress progress;
        progress.report(QStringLiteral("Actualizando la base de datos…"), 412, 1000);
        QWidget* window = progress.window();
        ASSERT_TRUE(window);
        auto* bar = window->findChild<QProgressBar*>(QStringLiteral("barProgreso"));
        ASSERT_TRUE(bar);
        const auto drawn = [&] {
            const QPoint at = bar->mapTo(window, QPoint(0, 0));
            return window->screen()
                ->grabWindow(window->winId(), at.x(), at.y(), bar->width(), bar->height())
                .toImage();
        };
        QImage shown = drawn();
        ASSERT_FALSE(shown.isNull());
        QElapsedTimer clock, sinceChange;
        clock.start();
        sinceChange.start();
        int reportsStill = 0, mostReportsStill = 0;
        qint64 stoodAtAStillReport = 0;
        int value = bar->value();
        for (int report = 0; report < 75; ++report) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kReportMs));
            const int done = 412 + (c.creepEveryMs ? int(clock.elapsed() / c.creepEveryMs) : 0);
            // How long the picture had stood as the work reported: at most as long by the bar's own
            // clock, which started as it was told of the change, before the picture was taken.
            const qint64 stood = sinceChange.elapsed();
            progress.report(QString(), done, 1000);
            EXPECT_GE(bar->value(), value) << "the bar went back";
            EXPECT_LT(bar->value(), bar->maximum()) << "the bar is full before the work is done";
            value = bar->value();
            if (QImage picture = drawn(); picture != shown) {
                shown = picture;
                reportsStill = 0;
                sinceChange.start();
            } else {
                mostReportsStill = std::max(mostReportsStill, ++reportsStill);
                if (stood >= kStandMs + kReportMs) stoodAtAStillReport = std::max(stoodAtAStillReport, stood);
            }
        }
        EXPECT_EQ(stoodAtAStillReport, 0)
            << "the bar was told of the work after it stood still on the screen for " << stoodAtAStillReport
            << " ms, and did not move";
        EXPECT_LE(mostReportsStill, 2 * kStandMs / kReportMs)
            << "the bar stood still on the screen through " << mostReportsStill << " reports";
        progress.report(QString(), 1000, 1000);
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

// Every text the progress window says stands whole in it, laid out to its width: the step's text
// above the bar, the note below, neither cut at the window's edges nor over the bar, as the window
// first comes up with a short text and as longer ones (two lines and more) follow.
TEST(StartProgress, EveryTextStandsWholeAboveAndBelowTheBar) {
    const QString steps[] = {
        QStringLiteral("Revisando las claves…"),
        QStringLiteral("Actualizando la base de datos del estudio para esta versión del programa…"),
        QStringLiteral("Preparando las claves de búsqueda y de los listados (deudaclientes)…"),
        QStringLiteral("Actualizando las claves de búsqueda y de los listados (mandamiento)… Un paso de un "
                       "largo que ningún texto del programa alcanza hoy, por si alguno llega a tenerlo."),
        QStringLiteral("Listo."),
    };
    const QString notes[] = {
        QString(), // the open's own: that a conversion comes once, or the keys of another program's rows
        QStringLiteral("Otro programa agregó o cambió registros en la base de datos: el programa los prepara "
                       "para los listados y las búsquedas. Espere un momento."),
    };
    for (const QString& note : notes) {
        app::StartProgress progress(note);
        int barTop = -1;
        for (const QString& step : steps) {
            SCOPED_TRACE(step.toStdString());
            progress.report(step, 300, 1000);
            QWidget* window = progress.window();
            ASSERT_TRUE(window);
            QCoreApplication::processEvents();
            auto* what = window->findChild<QLabel*>(QStringLiteral("lblQueHace"));
            auto* wait = window->findChild<QLabel*>(QStringLiteral("lblEspere"));
            auto* bar = window->findChild<QProgressBar*>(QStringLiteral("barProgreso"));
            ASSERT_TRUE(what && wait && bar);
            EXPECT_EQ(what->text(), step);
            for (QLabel* label : {what, wait}) {
                EXPECT_TRUE(window->rect().contains(label->geometry()))
                    << label->objectName().toStdString() << " stands outside the window";
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->objectName().toStdString() << " is cut: " << label->height() << " px for "
                    << label->heightForWidth(label->width()) << " px of lines";
            }
            EXPECT_LE(what->geometry().bottom(), bar->geometry().top())
                << "the step's text lies over the bar";
            EXPECT_GE(wait->geometry().top(), bar->geometry().bottom()) << "the note lies over the bar";
            // Texts of up to two lines leave the bar where it was.
            if (what->heightForWidth(what->width()) <= 2 * what->fontMetrics().lineSpacing()) {
                if (barTop >= 0) {
                    EXPECT_EQ(bar->geometry().top(), barTop) << "the bar moved";
                }
                barTop = bar->geometry().top();
            }
        }
    }
}

namespace {

struct Ran {
    int code = -1;
    QString told;
};

// The program run to its end with `args`, and the environment's TORVANE_FILE_SYSTEM as `fileSystem`
// (empty: none).
Ran runTorvane(const QStringList& args, const QString& fileSystem) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TORVANE_FILE_SYSTEM"));
    if (!fileSystem.isEmpty()) environment.insert(QStringLiteral("TORVANE_FILE_SYSTEM"), fileSystem);
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(TORVANE_BINARY), args);
    EXPECT_TRUE(testtime::ended(p));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

QString holderFileOf(const QString& folder) {
    return QDir(folder).filePath(data::WorkstationClaim::fileName());
}

// A holder's file as a workstation leaves it.
void holdAs(const QString& folder, const QString& computer, const QString& user, const QString& machine,
            const QString& mount) {
    QFile f(holderFileOf(folder));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(
                "equipo=%1\nusuario=%2\ninicio=2026-12-17T09:30:00\nmaquina=%3\ndisco=%4\nproceso=4242\n")
                .arg(computer, user, machine, mount)
                .toUtf8());
}

QString thisMachine() {
    QFile f(QStringLiteral("/etc/machine-id"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine().trimmed())
                                       : QSysInfo::machineHostName();
}

// TORVANE_FILE_SYSTEM for this process, back as it was at the end.
struct GivenFileSystem {
    QByteArray before = qgetenv("TORVANE_FILE_SYSTEM");
    explicit GivenFileSystem(const char* name) { qputenv("TORVANE_FILE_SYSTEM", name); }
    ~GivenFileSystem() {
        if (before.isEmpty())
            qunsetenv("TORVANE_FILE_SYSTEM");
        else
            qputenv("TORVANE_FILE_SYSTEM", before);
        app::letGoOfTheFirm();
    }
};

} // namespace

// A firm on a network file system (its type given to the start) is used by one workstation at a
// time: the check and the start take it by a file made exclusively in the data folder and let it go
// at their end; one that another computer holds is refused by both in the same words, which name the
// computer, the user and since when, without reading the database; the user may let a holder gone
// for good go; a holder of this computer and mount that ended without letting go is taken over. On a
// disk of this computer another computer's claim holds the firm as well.
TEST_F(Start, OnANetworkFileSystemOneWorkstationAtATime) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    QStringList args = checkedFolder(dir, QStringLiteral("datos"));
    args.removeAll(QStringLiteral("--admin-password-file"));
    args.removeAt(args.indexOf(QStringLiteral("--check")) - 1);
    const QString database = QDir(folder()).filePath(QStringLiteral("quarnel.db"));

    Ran ran = runTorvane(args, QStringLiteral("nfs"));
    EXPECT_EQ(ran.code, 0) << ran.told.toStdString();
    EXPECT_TRUE(ran.told.contains(QStringLiteral("disco de red (NFS)"))) << ran.told.toStdString();
    EXPECT_FALSE(QFileInfo::exists(holderFileOf(folder()))) << "the check let go at its end";

    // Another computer holds the firm: the check reads nothing of the file and says who holds it.
    holdAs(folder(), QStringLiteral("escritorio-2"), QStringLiteral("dra.gomez"),
           QStringLiteral("otra-maquina"), QStringLiteral("41"));
    for (const char* name : {"-wal", "-shm"})
        QFile::remove(database + QLatin1String(name));
    const QDateTime touched = QFileInfo(database).lastModified();
    ran = runTorvane(args, QStringLiteral("nfs4"));
    EXPECT_EQ(ran.code, int(app::StartFirmInUse)) << ran.told.toStdString();
    for (const char* said : {"disco de red (NFS)", "«escritorio-2»", "usuario dra.gomez", "17/12/2026 09:30",
                             "un solo equipo a la vez"})
        EXPECT_TRUE(ran.told.contains(QString::fromUtf8(said))) << said << ": " << ran.told.toStdString();
    EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral("-wal"))) << "the database was opened";
    EXPECT_EQ(QFileInfo(database).lastModified(), touched);
    // The start says the same, and asks whether to let that holder go: "No" leaves it.
    {
        const GivenFileSystem nfs("nfs");
        host::MessageBoxes::setScripted(true);
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbNo});
        data::DataEnvironment env;
        app::StartOptions o = options();
        const app::StartResult refused = app::start(env, o, failIfAsked());
        EXPECT_EQ(refused.exitCode, int(app::StartFirmInUse));
        EXPECT_EQ(QStringLiteral("Torvane: ") + refused.message + u'\n', ran.told) << "the same words";
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_TRUE(host::MessageBoxes::shown().first().text.startsWith(refused.message));
        EXPECT_TRUE(refused.told);
        EXPECT_TRUE(QFile(holderFileOf(folder())).open(QIODevice::ReadOnly));
        // "Sí": the holder gone for good is let go of, and this workstation takes the firm.
        host::MessageBoxes::scriptAnswers({host::vbYes});
        data::DataEnvironment again;
        const app::StartResult taken = app::start(again, o, failIfAsked());
        EXPECT_EQ(taken.exitCode, int(app::StartOk)) << taken.message.toStdString();
        QFile held(holderFileOf(folder()));
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        const QByteArray holder = held.readAll();
        EXPECT_TRUE(holder.contains("equipo=" + QSysInfo::machineHostName().toUtf8()))
            << holder.toStdString();
        EXPECT_TRUE(holder.contains("maquina=" + thisMachine().toUtf8()));
        // While it runs, a check of this computer through the same folder works beside it.
        ran = runTorvane(args, QStringLiteral("nfs"));
        EXPECT_EQ(ran.code, 0) << ran.told.toStdString();
        EXPECT_TRUE(QFileInfo::exists(holderFileOf(folder())));
        again.Connection1().close();
    }
    EXPECT_FALSE(QFileInfo::exists(holderFileOf(folder()))) << "the last copy let go";

    // A copy of this computer and mount that ended without letting go: its file is taken over.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &st), 0);
    holdAs(folder(), QSysInfo::machineHostName(), QStringLiteral("root"), thisMachine(),
           QString::number(quint64(st.st_dev)));
    ran = runTorvane(args, QStringLiteral("fuse.sshfs"));
    EXPECT_EQ(ran.code, 0) << ran.told.toStdString();
    EXPECT_FALSE(QFileInfo::exists(holderFileOf(folder())));

    // On a disk of this computer too: another computer reaches the folder through the network, and
    // holds the firm. Told in the same words, but for the share's.
    holdAs(folder(), QStringLiteral("escritorio-2"), QStringLiteral("dra.gomez"),
           QStringLiteral("otra-maquina"), QStringLiteral("41"));
    ran = runTorvane(args, QString());
    EXPECT_EQ(ran.code, int(app::StartFirmInUse)) << ran.told.toStdString();
    EXPECT_FALSE(ran.told.contains(QStringLiteral("disco de red"))) << ran.told.toStdString();
    for (const char* said :
         {"«escritorio-2»", "usuario dra.gomez", "17/12/2026 09:30", "un solo equipo a la vez"})
        EXPECT_TRUE(ran.told.contains(QString::fromUtf8(said))) << said << ": " << ran.told.toStdString();
    EXPECT_TRUE(QFileInfo::exists(holderFileOf(folder())));
}

// Two mounts of one folder through a file system in user space stand for two computers on one share:
// while the program holds the firm through one, the check and a backup through the other are refused
// in words that name this computer, and nothing of the file is read there; through the same mount
// they work beside it, and once the program ends the other mount takes the firm.
TEST_F(Start, TwoMountsOfOneFolderInUserSpaceAreTwoWorkstations) {
    const QString source = dir.filePath(QStringLiteral("compartida")),
                  first = dir.filePath(QStringLiteral("a")), second = dir.filePath(QStringLiteral("b"));
    for (const QString& f : {source, first, second})
        ASSERT_TRUE(QDir().mkpath(f));
    using mounts::mount;
    using mounts::unmount;
    if (!mount(source, first)) GTEST_SKIP() << "FUSE cannot mount here (bindfs missing, or no /dev/fuse)";
    const auto unmounted = qScopeGuard([&] {
        unmount(first);
        unmount(second);
    });
    ASSERT_TRUE(mount(source, second));
    ASSERT_EQ(data::fileSystemOf(first).name, QStringLiteral("FUSE"));

    const QStringList made = checkedFolder(dir, QStringLiteral("a/datos"));
    const QStringList throughFirst{QStringLiteral("--data-dir"), first + QStringLiteral("/datos"),
                                   QStringLiteral("--check")};
    const QStringList throughSecond{QStringLiteral("--data-dir"), second + QStringLiteral("/datos"),
                                    QStringLiteral("--check")};
    {
        data::DataEnvironment env;
        app::StartOptions o;
        o.dataDir = first + QStringLiteral("/datos");
        const app::StartResult started = app::start(env, o, failIfAsked());
        ASSERT_EQ(started.exitCode, int(app::StartOk)) << started.message.toStdString();
        ASSERT_TRUE(env.execute(QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values "
                                               "(2026, 'por a', 1, '2026-01-02')"))
                        .ok());
        Ran ran = runTorvane(throughSecond, QString());
        EXPECT_EQ(ran.code, int(app::StartFirmInUse)) << ran.told.toStdString();
        EXPECT_TRUE(ran.told.contains(QStringLiteral("disco de red (FUSE)"))) << ran.told.toStdString();
        EXPECT_TRUE(ran.told.contains(QStringLiteral("«%1»").arg(QSysInfo::machineHostName())));
        EXPECT_TRUE(ran.told.contains(QStringLiteral("por otro acceso a la carpeta compartida")));
        ran = runTorvane(throughFirst, QString());
        EXPECT_EQ(ran.code, 0) << ran.told.toStdString();
        env.Connection1().close();
        app::letGoOfTheFirm();
    }
    Ran ran = runTorvane(throughSecond, QString());
    EXPECT_EQ(ran.code, 0) << ran.told.toStdString();
    EXPECT_TRUE(ran.told.contains(QStringLiteral("disco de red (FUSE)")));
    (void)made;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
