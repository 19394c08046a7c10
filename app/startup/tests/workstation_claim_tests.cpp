// Which copies of the program may work on one firm's file at once: those of one computer that reach
// its folder by one path. The folder's own disk and a share of it (here a second mount of the folder
// in user space, as another computer reaches it) are two paths, and the engine's locks and its log's
// shared memory are not one across them: a copy through each would write its own view of the file.
// So the copy that comes second, by either path, is kept out at the start and by `torvane --check`,
// in the same words. A holder whose process lives on this computer is never let go of; a holder on
// another computer (a copy in a process given a computer's name and machine id of its own) may be,
// after the start's question, and then stores nothing more, whatever it was doing when it was
// stopped and resumed; the file stays whole, with every save either copy was told was stored.
//
// Every copy is a process of its own: this test program started again as a copy (`--copy`), which
// makes the program's own start and then stores purchases as the test tells it, line by line.

#include "host/tests/ChildProgram.h"
#include "startup/Startup.h"
#include "testsupport/AnotherComputer.h"
#include "testsupport/Mounts.h"

#include "data/DataEnvironment.h"
#include "data/Workstation.h"
#include "host/Services.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <signal.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The exit of a copy that could not be made another computer here (no namespaces of its own).
constexpr int kNoOtherComputer = 77;

QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QStringLiteral(" | "));
}

void say(const QString& line) {
    std::cout << line.toStdString() << std::endl;
}

// ---- The copy's side --------------------------------------------------------------------------

// A copy of the program on `folder`: the program's start, the boxes it showed (answered as `answer`
// says), then the test's commands until "end".
int runCopy(const QString& folder, const QString& answer) {
    host::MessageBoxes::setScripted(true);
    if (answer == QLatin1String("si"))
        host::MessageBoxes::scriptAnswers({host::vbYes});
    else if (answer == QLatin1String("no"))
        host::MessageBoxes::scriptAnswers({host::vbNo});
    host::MessageBoxes::clearShown();
    data::DataEnvironment env;
    app::StartOptions options;
    options.dataDir = folder;
    const app::StartResult started =
        app::start(env, options, [](const QString&) { return std::optional<QString>(); });
    for (const host::ShownMessage& box : host::MessageBoxes::shown())
        say(QStringLiteral("box ") + oneLine(box.text));
    say(QStringLiteral("started %1 %2").arg(started.exitCode).arg(oneLine(started.message)));
    if (started.exitCode != app::StartOk) return started.exitCode;
    for (std::string line; std::getline(std::cin, line);) {
        const QString command = QString::fromStdString(line);
        const QString word = command.section(QLatin1Char(' '), 0, 0);
        const QString rest = command.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("end")) break;
        data::DbResult r;
        if (word == QLatin1String("store") || word == QLatin1String("insert"))
            r = env.execute(QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values "
                                           "(2026, ?, 1, '2026-01-02')"),
                            {rest});
        else if (word == QLatin1String("begin"))
            r = env.execute(QStringLiteral("BEGIN IMMEDIATE"));
        else if (word == QLatin1String("commit"))
            r = env.execute(QStringLiteral("COMMIT"));
        else
            r = data::DbResult::failure(QStringLiteral("unknown command"));
        say(r.ok() ? QStringLiteral("done %1").arg(rest)
                   : QStringLiteral("failed %1").arg(oneLine(r.message())));
    }
    env.Connection1().close();
    app::letGoOfTheFirm();
    say(QStringLiteral("ended"));
    return 0;
}

// A copy's one step of taking the firm, once the test opens the FIFO `gate` (every copy waiting at
// its open goes on at once): for copies started together.
int runTake(const QString& folder, const QString& gate) {
    const int fd = ::open(QFile::encodeName(gate).constData(), O_RDONLY | O_CLOEXEC);
    const auto refused = app::takeTheFirm(folder, false);
    say(refused ? QStringLiteral("refused ") + oneLine(refused->message) : QStringLiteral("taken"));
    if (fd >= 0) ::close(fd);
    for (std::string line; std::getline(std::cin, line) && line != "end";) {
    }
    app::letGoOfTheFirm();
    return 0;
}

// ---- The test's side --------------------------------------------------------------------------

// A copy in a process of its own, told what to do line by line.
class Copy {
public:
    enum class Answer { None, Yes, No };

    // `computer`: the copy is another computer of that name (its process in namespaces of its own).
    Copy(const QString& folder, Answer answer, const QString& computer = {}, const QString& scratch = {}) {
        QStringList args{QStringLiteral("--copy"), folder,
                         answer == Answer::Yes  ? QStringLiteral("si")
                         : answer == Answer::No ? QStringLiteral("no")
                                                : QStringLiteral("-")};
        if (!computer.isEmpty()) args << computer << scratch;
        p_.start(QCoreApplication::applicationFilePath(), args);
        for (;;) {
            const QString line = next("the copy's start");
            if (line.startsWith(QLatin1String("box ")))
                boxes_ << line.mid(4);
            else if (line.startsWith(QLatin1String("cannot ")))
                otherComputerRefused_ = line.mid(7);
            else if (line.startsWith(QLatin1String("started "))) {
                code_ = line.section(QLatin1Char(' '), 1, 1).toInt();
                message_ = line.section(QLatin1Char(' '), 2);
                break;
            } else {
                break;
            }
        }
        if (code_ != 0) (void)testtime::ended(p_);
    }
    ~Copy() {
        if (p_.state() == QProcess::NotRunning) return;
        resume();
        p_.write("end\n");
        if (!p_.waitForFinished(testtime::kChildTime)) p_.kill();
        (void)p_.waitForFinished(10000);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    [[nodiscard]] int code() const { return code_; }
    [[nodiscard]] const QString& message() const { return message_; }
    [[nodiscard]] const QStringList& boxes() const { return boxes_; }
    [[nodiscard]] const QString& otherComputerRefused() const { return otherComputerRefused_; }
    [[nodiscard]] pid_t pid() const { return pid_t(p_.processId()); }

    // What the copy answers to `command` ("store Detalle" → "done Detalle" or "failed <message>").
    QString tell(const QString& command) {
        p_.write(command.toUtf8() + '\n');
        return next(qPrintable(command));
    }
    void stop() { ASSERT_EQ(::kill(pid(), SIGSTOP), 0); }
    void resume() { (void)::kill(pid(), SIGCONT); }
    void killHard() {
        resume();
        p_.kill();
        ASSERT_TRUE(testtime::ended(p_));
    }
    // Ends the copy through its own exit.
    void end() {
        resume();
        p_.write("end\n");
        EXPECT_EQ(next("the copy's end"), QStringLiteral("ended"));
        EXPECT_TRUE(testtime::ended(p_));
    }

private:
    // The copy's next line; empty, with a failure that names `step`, when it says none within the
    // test's bound for a program.
    QString next(const char* step) {
        QElapsedTimer waited;
        waited.start();
        while (!p_.canReadLine()) {
            if (p_.state() == QProcess::NotRunning) {
                p_.waitForReadyRead(0);
                if (p_.canReadLine()) break;
                ADD_FAILURE() << "the copy ended before " << step << ": "
                              << p_.readAllStandardError().toStdString();
                return {};
            }
            const qint64 left = testtime::kChildTime - waited.elapsed();
            if (left <= 0) {
                ADD_FAILURE() << "the copy said nothing within " << testtime::kChildTime / 1000 << " s at "
                              << step;
                return {};
            }
            p_.waitForReadyRead(int(std::min<qint64>(left, 1000)));
        }
        return QString::fromUtf8(p_.readLine()).trimmed();
    }

    QProcess p_;
    int code_ = -1;
    QString message_;
    QStringList boxes_;
    QString otherComputerRefused_;
};

struct Checked {
    int code = -1;
    QString told;
};

// `torvane --check` on `folder`, run to its end.
Checked check(const QString& folder) {
    QProcess p;
    p.start(QStringLiteral(TORVANE_BINARY),
            {QStringLiteral("--data-dir"), folder, QStringLiteral("--check")});
    EXPECT_TRUE(testtime::ended(p));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

// The firm's file as the engine reads it once every copy has ended.
struct FileSeen {
    QString integrity;
    QStringList purchases;
    qint64 administrators = -1;
};

FileSeen readTheFile(const QString& database) {
    FileSeen seen;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        seen.integrity = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return seen;
    }
    const auto rows = [db](const char* sql) {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            return QStringList{QString::fromUtf8(sqlite3_errmsg(db))};
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (rc != SQLITE_DONE) out << QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return out;
    };
    seen.integrity = rows("PRAGMA integrity_check").join(QStringLiteral("; "));
    seen.purchases = rows("select detalle from gastos order by compran");
    seen.administrators =
        rows("select count(*) from usuario where nombre = 'Jefeturaprima'").value(0).toLongLong();
    sqlite3_close(db);
    return seen;
}

// The file at `path`, by device and inode.
QPair<quint64, quint64> fileAt(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

struct Workstations : ::testing::Test {
    QTemporaryDir dir;
    QString disk, shareA, shareB;
    QString password;

    void SetUp() override {
        disk = dir.filePath(QStringLiteral("compartida"));
        shareA = dir.filePath(QStringLiteral("a"));
        shareB = dir.filePath(QStringLiteral("b"));
        for (const QString& f : {disk, shareA, shareB})
            ASSERT_TRUE(QDir().mkpath(f));
        if (!mounts::mount(disk, shareA))
            GTEST_SKIP() << "FUSE cannot mount here (bindfs missing, or no /dev/fuse)";
        mountedA_ = true;
        ASSERT_TRUE(mounts::mount(disk, shareB));
        mountedB_ = true;
        QFile pw(dir.filePath(QStringLiteral("clave")));
        ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
        pw.write("secreta");
        password = pw.fileName();
    }
    void TearDown() override {
        if (mountedA_) mounts::unmount(shareA);
        if (mountedB_) mounts::unmount(shareB);
    }

    // A new firm in the folder `name` of the disk, made by a check there; the folder as reached
    // through `root` (the disk or a mount).
    void makeFirm(const QString& name) {
        QProcess p;
        p.start(QStringLiteral(TORVANE_BINARY),
                {QStringLiteral("--data-dir"), QDir(disk).filePath(name),
                 QStringLiteral("--admin-password-file"), password, QStringLiteral("--check")});
        ASSERT_TRUE(testtime::ended(p));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    static QString through(const QString& root, const QString& name) { return QDir(root).filePath(name); }

private:
    bool mountedA_ = false, mountedB_ = false;
};

} // namespace

// The folder's own disk and a share of it: whichever copy comes first works, with other copies of
// its own path beside it (another user's, the check); the one through the other path is kept out,
// not asked to let a live holder of this computer go, and the check there says the same words.
// Once every copy of the first path has ended, the other path takes the firm.
TEST_F(Workstations, TheFoldersOwnDiskAndAShareOfItAreNeverBothAtWork) {
    struct Case {
        const char* name;
        QString first, second;
    };
    const std::vector<Case> cases{{"the disk first, the share second", disk, shareA},
                                  {"the share first, the disk second", shareA, disk}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("datos%1").arg(i);
        makeFirm(name);
        const QString first = through(c.first, name), second = through(c.second, name);
        {
            Copy holder(first, Copy::Answer::None);
            ASSERT_EQ(holder.code(), 0) << holder.message().toStdString();
            Copy beside(first, Copy::Answer::None);
            EXPECT_EQ(beside.code(), 0)
                << "a second copy through the same path: " << beside.message().toStdString();
            EXPECT_EQ(check(first).code, 0) << "the check through the same path";

            Copy other(second, Copy::Answer::None);
            EXPECT_EQ(other.code(), int(app::StartFirmInUse))
                << "a copy through " << second.toStdString() << " started while one through "
                << first.toStdString() << " works: " << other.message().toStdString();
            EXPECT_TRUE(other.boxes().isEmpty())
                << "the start offered to let go of a holder of this computer that lives: "
                << other.boxes().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(other.message().contains(QStringLiteral("«%1»").arg(QSysInfo::machineHostName())))
                << other.message().toStdString();
            const Checked checked = check(second);
            EXPECT_EQ(checked.code, int(app::StartFirmInUse)) << checked.told.toStdString();
            EXPECT_EQ(oneLine(checked.told),
                      QStringLiteral("Torvane: ") + other.message() + QStringLiteral(" | "))
                << "the start and the check in other words";

            EXPECT_EQ(holder.tell(QStringLiteral("store por la primera")),
                      QStringLiteral("done por la primera"));
            EXPECT_EQ(beside.tell(QStringLiteral("store a su lado")), QStringLiteral("done a su lado"));
            beside.end();
            holder.end();
        }
        Copy later(second, Copy::Answer::None);
        ASSERT_EQ(later.code(), 0) << "once the first path's copies ended: " << later.message().toStdString();
        EXPECT_TRUE(later.boxes().isEmpty()) << later.boxes().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(later.tell(QStringLiteral("store por la segunda")), QStringLiteral("done por la segunda"));
        later.end();
        const FileSeen seen = readTheFile(through(disk, name) + QStringLiteral("/quarnel.db"));
        EXPECT_EQ(seen.integrity, QStringLiteral("ok"));
        EXPECT_EQ(seen.purchases, (QStringList{QStringLiteral("por la primera"), QStringLiteral("a su lado"),
                                               QStringLiteral("por la segunda")}));
    }
}

// A holder of this computer through another mount is refused without the question that would let
// it go, whether it works, is stopped (a laptop's lid closed), or has ended while another copy of its
// path still works; only once no copy of it lives is the firm taken, without a question either.
TEST_F(Workstations, AHolderOfThisComputerThatLivesIsNeverLetGoOf) {
    enum class Holder { Working, Stopped, FirstEndedAnotherWorks, Killed };
    struct Case {
        const char* name;
        Holder holder;
    };
    const std::vector<Case> cases{
        {"working", Holder::Working},
        {"stopped", Holder::Stopped},
        {"its first copy ended, another of its path works", Holder::FirstEndedAnotherWorks},
        {"killed", Holder::Killed}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("datos%1").arg(i);
        makeFirm(name);
        auto first = std::make_unique<Copy>(through(shareA, name), Copy::Answer::None);
        ASSERT_EQ(first->code(), 0) << first->message().toStdString();
        std::unique_ptr<Copy> second;
        switch (c.holder) {
        case Holder::Working:
            break;
        case Holder::Stopped:
            first->stop();
            break;
        case Holder::FirstEndedAnotherWorks:
            second = std::make_unique<Copy>(through(shareA, name), Copy::Answer::None);
            ASSERT_EQ(second->code(), 0) << second->message().toStdString();
            first->end();
            break;
        case Holder::Killed:
            first->killHard();
            break;
        }
        // The user would answer "Sí" to a question, were one asked.
        Copy other(through(shareB, name), Copy::Answer::Yes);
        const Checked checked = check(through(shareB, name));
        if (c.holder == Holder::Killed) {
            EXPECT_EQ(other.code(), 0) << "no copy of the holder lives: " << other.message().toStdString();
            EXPECT_TRUE(other.boxes().isEmpty()) << "asked about a holder of this computer that is gone: "
                                                 << other.boxes().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(other.tell(QStringLiteral("store tras el cierre")),
                      QStringLiteral("done tras el cierre"));
            other.end();
            EXPECT_EQ(checked.code, 0)
                << "the check beside the copy of its own mount: " << checked.told.toStdString();
            continue;
        }
        EXPECT_EQ(other.code(), int(app::StartFirmInUse))
            << "a live holder was let go of: " << other.message().toStdString();
        EXPECT_TRUE(other.boxes().isEmpty())
            << "the start offered to let go of a holder of this computer that lives: "
            << other.boxes().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(other.message().contains(QStringLiteral("este mismo equipo")))
            << other.message().toStdString();
        EXPECT_EQ(checked.code, int(app::StartFirmInUse)) << checked.told.toStdString();
        EXPECT_EQ(oneLine(checked.told),
                  QStringLiteral("Torvane: ") + other.message() + QStringLiteral(" | "));
        Copy& holder = second ? *second : *first;
        holder.resume();
        EXPECT_EQ(holder.tell(QStringLiteral("store sigue")), QStringLiteral("done sigue"))
            << "the holder's save";
        holder.end();
        const FileSeen seen = readTheFile(through(disk, name) + QStringLiteral("/quarnel.db"));
        EXPECT_EQ(seen.integrity, QStringLiteral("ok"));
        EXPECT_EQ(seen.purchases, QStringList{QStringLiteral("sigue")});
    }
}

// A holder on another computer, reached through the share, is stopped (a laptop's lid closed with
// the program open), idle or in the middle of a save; the user of a copy through the folder's own
// disk, or through another mount, lets it go after the question, and stores. The holder resumes:
// the save it was making, and its next one, are refused in words that say why, and the files it holds
// open are the firm's no more; its end removes nothing of the new holder's. The file, read
// once the new holder was killed with its log unwritten, is whole, and holds every save either copy
// was told was stored and none it was told was not.
TEST_F(Workstations, AHolderLetGoOfStoresNothingMoreAndTheFileStaysWhole) {
    struct Case {
        const char* name;
        QString taker;
        bool midSave;
    };
    const std::vector<Case> cases{{"idle, let go of through the folder's own disk", disk, false},
                                  {"in a save, let go of through the folder's own disk", disk, true},
                                  {"idle, let go of through another mount", shareB, false},
                                  {"in a save, let go of through another mount", shareB, true}};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("datos%1").arg(i);
        makeFirm(name);
        QStringList stored, refused;
        const auto store = [&stored, &refused](Copy& copy, const QString& what) {
            const QString said = copy.tell(QStringLiteral("store ") + what);
            (said == QStringLiteral("done ") + what ? stored : refused) << what;
            return said;
        };
        Copy holder(through(shareA, name), Copy::Answer::None, QStringLiteral("escritorio-2"), dir.path());
        if (!holder.otherComputerRefused().isEmpty())
            GTEST_SKIP() << "no process can be another computer here: "
                         << holder.otherComputerRefused().toStdString();
        ASSERT_EQ(holder.code(), 0) << holder.message().toStdString();
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(store(holder, QStringLiteral("antes %1").arg(n)),
                      QStringLiteral("done antes %1").arg(n));
        if (c.midSave) {
            ASSERT_EQ(holder.tell(QStringLiteral("begin")), QStringLiteral("done"));
            EXPECT_EQ(holder.tell(QStringLiteral("insert en curso")), QStringLiteral("done en curso"));
        }
        holder.stop();
        std::vector<std::pair<const char*, QPair<quint64, quint64>>> filesBefore;
        for (const char* file : {"/quarnel.db", "/quarnel.db-wal"})
            filesBefore.push_back({file, fileAt(through(disk, name) + QLatin1String(file))});

        Copy taker(through(c.taker, name), Copy::Answer::Yes);
        EXPECT_EQ(taker.boxes().size(), 1) << "the start through " << c.taker.toStdString()
                                           << " did not ask to let the holder on escritorio-2 go: "
                                           << taker.boxes().join(QLatin1Char('\n')).toStdString();
        const QString asked = taker.boxes().value(0);
        EXPECT_TRUE(asked.contains(QStringLiteral("«escritorio-2»")) &&
                    asked.contains(QStringLiteral("¿Liberar la carpeta para este equipo?")))
            << asked.toStdString();
        ASSERT_EQ(taker.code(), 0) << taker.message().toStdString();
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(store(taker, QStringLiteral("relevo %1").arg(n)),
                      QStringLiteral("done relevo %1").arg(n));

        holder.resume();
        if (c.midSave) {
            const QString committed = holder.tell(QStringLiteral("commit"));
            EXPECT_TRUE(committed.startsWith(QLatin1String("failed ")))
                << "the save the copy let go of was making was stored after another workstation took the "
                   "firm: "
                << committed.toStdString();
        }
        const QString later = store(holder, QStringLiteral("despues"));
        EXPECT_TRUE(later.startsWith(QLatin1String("failed ")))
            << "the copy let go of stored a purchase after another workstation took the firm: "
            << later.toStdString();
        EXPECT_TRUE(later.contains(QStringLiteral("ya no guarda nada"))) << later.toStdString();
        // The files it holds open, as they were before it was let go of, are the firm's no more.
        for (const auto& [file, before] : filesBefore) {
            EXPECT_NE(fileAt(through(disk, name) + QLatin1String(file)), before)
                << "the firm's " << file << " is still the file the copy let go of holds open: whatever it "
                << "writes there lands in the firm";
        }
        EXPECT_EQ(store(taker, QStringLiteral("relevo 4")), QStringLiteral("done relevo 4"));
        holder.end();
        EXPECT_EQ(store(taker, QStringLiteral("relevo 5")), QStringLiteral("done relevo 5"));
        taker.killHard();

        const FileSeen seen = readTheFile(through(disk, name) + QStringLiteral("/quarnel.db"));
        EXPECT_EQ(seen.integrity, QStringLiteral("ok")) << "the file is damaged";
        for (const QString& row : stored)
            EXPECT_TRUE(seen.purchases.contains(row))
                << "a purchase shown as stored is gone: " << row.toStdString();
        for (const QString& row : refused + QStringList{QStringLiteral("en curso")})
            EXPECT_FALSE(seen.purchases.contains(row))
                << "a purchase refused is in the file: " << row.toStdString();
        EXPECT_EQ(seen.administrators, 1) << "the administrator's row";
        EXPECT_EQ(check(through(disk, name)).code, 0) << "the check of the file left";
    }
}

// The claim is whole from the moment it has its name: copies of one computer started together
// through one mount all work, none told that another computer holds the firm. A claim that is no
// file (a FIFO, a folder) is told as such, by the start and the check alike, and can be let go of.
TEST_F(Workstations, TheClaimIsMadeInOneStepAndAClaimThatIsNoFileIsToldAndLetGoOf) {
    makeFirm(QStringLiteral("datos"));
    const QString folder = through(shareA, QStringLiteral("datos"));
    const QString claim = QDir(folder).filePath(data::WorkstationClaim::fileName());
    const QByteArray claimName = QFile::encodeName(claim);
    const QString gate = dir.filePath(QStringLiteral("salida"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    int emptyReads = 0;
    for (int pair = 0; pair < 25; ++pair) {
        QProcess copies[2];
        for (QProcess& copy : copies)
            copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--take"), folder, gate});
        for (QProcess& copy : copies)
            ASSERT_TRUE(copy.waitForStarted()) << "a copy of pair " << pair;
        // Both wait at the gate's open for a writer: this one lets them go at once. Meanwhile the
        // claim's name is read as another start reads it.
        std::atomic<bool> done{false};
        std::thread reader([&] {
            char bytes[4096];
            while (!done) {
                const int fd = ::open(claimName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) continue;
                if (::read(fd, bytes, sizeof bytes) == 0) ++emptyReads;
                ::close(fd);
            }
        });
        const int opened = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_CLOEXEC);
        for (QProcess& copy : copies) {
            QElapsedTimer waited;
            waited.start();
            while (!copy.canReadLine() && copy.state() != QProcess::NotRunning &&
                   waited.elapsed() < testtime::kChildTime)
                copy.waitForReadyRead(1000);
            const QString said = QString::fromUtf8(copy.readLine()).trimmed();
            EXPECT_EQ(said, QStringLiteral("taken"))
                << "pair " << pair << " of copies started together: " << said.toStdString();
        }
        done = true;
        reader.join();
        if (opened >= 0) ::close(opened);
        for (QProcess& copy : copies) {
            copy.write("end\n");
            EXPECT_TRUE(testtime::ended(copy));
        }
    }
    EXPECT_EQ(emptyReads, 0) << "a start reading the claim while another copy made it found it empty";

    struct Case {
        const char* name;
        const char* told;
        std::function<bool()> make;
    };
    const std::vector<Case> cases{
        {"a FIFO", "tubería", [&claim] { return ::mkfifo(QFile::encodeName(claim).constData(), 0600) == 0; }},
        {"a folder with a file in it", "carpeta",
         [&claim] {
             QFile f(claim + QStringLiteral("/nota.txt"));
             return QDir().mkpath(claim) && f.open(QIODevice::WriteOnly);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)QFile::remove(claim);
        ASSERT_TRUE(c.make());
        const Checked checked = check(folder);
        EXPECT_EQ(checked.code, int(app::StartFirmInUse)) << checked.told.toStdString();
        EXPECT_TRUE(checked.told.contains(QString::fromUtf8(c.told))) << checked.told.toStdString();
        Copy copy(folder, Copy::Answer::Yes);
        ASSERT_EQ(copy.boxes().size(), 1) << "the claim that is " << c.name << " was not asked about";
        EXPECT_TRUE(copy.boxes().first().startsWith(
            oneLine(checked.told).mid(9).section(QStringLiteral(" | "), 0, 0)))
            << "the start and the check in other words: " << copy.boxes().first().toStdString();
        EXPECT_EQ(copy.code(), 0) << "the claim that is " << c.name
                                  << " could not be let go of: " << copy.message().toStdString();
        EXPECT_TRUE(QFileInfo(claim).isFile() && !QFileInfo(claim).isSymLink()) << "the copy's claim";
        copy.end();
        EXPECT_FALSE(QFileInfo::exists(claim)) << "the copy let go at its end";
    }
}

int main(int argc, char** argv) {
    if (argc >= 4 && qstrcmp(argv[1], "--copy") == 0) {
        // Another computer first: its namespaces can only be had while the process has one thread.
        QString cannot;
        if (argc >= 6) cannot = anothercomputer::become(QByteArray(argv[4]), QString::fromLocal8Bit(argv[5]));
        if (!cannot.isEmpty()) {
            say(QStringLiteral("cannot ") + cannot);
            say(QStringLiteral("started %1 -").arg(kNoOtherComputer));
            return kNoOtherComputer;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        return runCopy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 4 && qstrcmp(argv[1], "--take") == 0) {
        QCoreApplication application(argc, argv);
        return runTake(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
