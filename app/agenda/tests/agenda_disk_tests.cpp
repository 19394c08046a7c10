// The agenda on a disk that fails it: full at the open or in the middle of a write, a read-only
// folder, a folder named "Temporal.tmp" where the agenda writes its file anew. Each failure is told
// for what it is, in Spanish, and the agenda file stays as it was. The disks are real: a small
// file system mounted for the test (the test machine runs as root), filled or made read-only.

#include "TestApp.h"
#include "XPButton.h"
#include "agenda/AgendaStore.h"
#include "agenda/AgendaWindow.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "host/tests/ShownMessages.h"
#include "testsupport/TestFirm.h"
#include "widgets/DatePicker.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace agenda;

namespace {

// A file system of its own, of a few hundred kilobytes, for the data folder: it can be filled to
// the last byte and made read-only as a disk would be. Only a user who may mount gets one.
class SmallDisk {
public:
    explicit SmallDisk(const char* size = "512k") {
        if (!parent_.isValid()) return;
        path_ = parent_.filePath(QStringLiteral("disco"));
        if (!QDir().mkpath(path_)) return;
        const QByteArray options = QByteArray("size=") + size + ",mode=0700";
        mounted_ = ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.constData()) == 0;
        if (!mounted_) why_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk() {
        if (mounted_) (void)::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }
    [[nodiscard]] QString why() const { return why_; }
    [[nodiscard]] QString path() const { return path_; }

    // Writes a filler until the disk takes no byte more.
    void fill() {
        const QByteArray name = QFile::encodeName(QDir(path_).filePath(QStringLiteral("relleno")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray block(4096, 'x');
        int error = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n > 0) continue;
            error = errno;
            break;
        }
        ::close(fd);
        ASSERT_EQ(error, ENOSPC);
        // Not even one byte more.
        const int probe = ::open(name.constData(), O_WRONLY | O_APPEND);
        ASSERT_EQ(::write(probe, "x", 1), -1);
        ::close(probe);
    }
    void empty() { QFile::remove(QDir(path_).filePath(QStringLiteral("relleno"))); }
    [[nodiscard]] bool makeReadOnly() {
        return ::mount(nullptr, QFile::encodeName(path_).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    QTemporaryDir parent_;
    QString path_;
    QString why_;
    bool mounted_ = false;
};

TaskInput task(const QString& text, int day) {
    TaskInput t;
    t.fecha = QDate(2024, 5, day);
    t.hora = QTime(9, 30);
    t.nota = text;
    t.tipo = QStringLiteral("Civil");
    return t;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no se pudo leer)");
}

// A message for the user: Spanish, without the system's English words for what went wrong.
void expectSpanish(const QString& message) {
    for (const int error : {ENOSPC, EROFS, EACCES, EEXIST, EISDIR, EPERM})
        EXPECT_FALSE(message.contains(QString::fromLocal8Bit(std::strerror(error)), Qt::CaseInsensitive))
            << qPrintable(message);
    EXPECT_FALSE(message.contains(QStringLiteral("otra copia"))) << qPrintable(message);
}

// Every write the agenda makes, on a store opened on the folder: each one refused with a message
// that holds `says`, the file as it was, the table as it was.
void everyWriteFails(app::testing::TestFirm& firm, AgendaStore& store, const QString& says) {
    const QByteArray before = bytesOf(store.filePath());
    const QString tableSql = QStringLiteral("select group_concat(Nota || ' ' || fecha || ' ' || hora || ' ' "
                                            "|| tipo, '|') from (select * from agenda "
                                            "order by autoid)");
    const QString rows = firm.value(tableSql).toString();
    QFileInfo temporary(QDir(QFileInfo(store.filePath()).path()).filePath(QStringLiteral("Temporal.tmp")));
    const qint64 key = store.record(1).autoId();
    const struct {
        const char* what;
        std::function<StoreResult()> write;
    } writes[] = {
        {"add", [&] { return store.add(task(QStringLiteral("nueva"), 20)); }},
        {"update", [&] { return store.update(key, 1, task(QStringLiteral("cambiada"), 21)); }},
        {"remove", [&] { return store.remove(2); }},
        {"mark shown", [&] { return store.markShown(1); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        const StoreResult r = w.write();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(says)) << qPrintable(r.message);
        expectSpanish(r.message);
        EXPECT_EQ(bytesOf(store.filePath()), before) << "the agenda file as it was";
        EXPECT_EQ(firm.value(tableSql).toString(), rows) << "the table as it was";
        temporary.refresh();
        EXPECT_FALSE(temporary.exists() && !temporary.isDir()) << "no half-written copy left beside it";
    }
}

// Two tasks written on the folder while it takes them.
void writeTwoTasks(app::testing::TestFirm& firm, const QString& folder) {
    AgendaStore store(folder, firm.env.get());
    ASSERT_TRUE(store.open().ok);
    ASSERT_TRUE(store.add(task(QStringLiteral("primera"), 12)).ok);
    ASSERT_TRUE(store.add(task(QStringLiteral("segunda"), 13)).ok);
}

} // namespace

// The folder takes no file when the agenda opens: full, or read-only. The agenda lists its tasks,
// says once what the folder's trouble is (not "another copy has it open"), and every write is
// refused for that reason, leaving the file and the table as they were.
TEST(AgendaDisk, AFolderThatTakesNoFileAtTheOpenIsToldForWhatItIs) {
    (void)agenda::testing::app();
    const struct {
        const char* trouble;
        bool full;
        const char* told;    // the start of the message at the open
        const char* refusal; // what each write says
    } cases[] = {
        {"full disk", true, "El disco de la carpeta de datos", "el disco está lleno"},
        {"read-only disk", false, "La carpeta de datos", "solo lectura"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trouble);
        app::testing::TestFirm firm;
        SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << "no small disk could be mounted here: " << qPrintable(disk.why());
        writeTwoTasks(firm, disk.path());
        if (c.full)
            disk.fill();
        else
            ASSERT_TRUE(disk.makeReadOnly());
        const QByteArray before = bytesOf(QDir(disk.path()).filePath(QStringLiteral("Datos.dat")));

        AgendaStore store(disk.path(), firm.env.get());
        const StoreResult opened = store.open();
        ASSERT_TRUE(opened.ok) << qPrintable(opened.message);
        EXPECT_FALSE(store.readOnly()) << "no other copy holds the agenda";
        EXPECT_EQ(store.count(), 2);
        const QStringList warnings = store.takeWarnings();
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].startsWith(QString::fromUtf8(c.told))) << qPrintable(warnings[0]);
        expectSpanish(warnings[0]);
        everyWriteFails(firm, store, QString::fromUtf8(c.refusal));
        EXPECT_EQ(bytesOf(store.filePath()), before);
    }
}

// A firm whose agenda was never written has no agenda file: on a disk already full at the open, a
// task placed is refused because the disk is full (not for a folder said to be missing), and no
// file, row or half-written copy is left; once room is made the task goes in.
TEST(AgendaDisk, AnAgendaNeverWrittenOnADiskFullAtTheOpenSaysTheDiskIsFull) {
    (void)agenda::testing::app();
    app::testing::TestFirm firm;
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small disk could be mounted here: " << qPrintable(disk.why());
    disk.fill();
    AgendaStore store(disk.path(), firm.env.get());
    ASSERT_TRUE(store.open().ok);
    EXPECT_EQ(store.count(), 0);
    const QStringList warnings = store.takeWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("El disco de la carpeta de datos")))
        << qPrintable(warnings[0]);

    const StoreResult refused = store.add(task(QStringLiteral("Audiencia"), 20));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("el disco está lleno")))
        << qPrintable(refused.message);
    expectSpanish(refused.message);
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from agenda")).toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(store.filePath()));
    EXPECT_FALSE(QFileInfo::exists(QDir(disk.path()).filePath(QStringLiteral("Temporal.tmp"))));

    disk.empty();
    EXPECT_TRUE(store.add(task(QStringLiteral("Audiencia"), 20)).ok);
    EXPECT_EQ(store.count(), 1);
}

// The disk fills up while the agenda runs: each write says the disk is full, in Spanish, and
// leaves the file as it was; once room is made the next write goes through.
TEST(AgendaDisk, ADiskThatFillsUpWhileTheAgendaRunsStopsEveryWriteAndNoneHalfDone) {
    (void)agenda::testing::app();
    app::testing::TestFirm firm;
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small disk could be mounted here: " << qPrintable(disk.why());
    AgendaStore store(disk.path(), firm.env.get());
    ASSERT_TRUE(store.open().ok);
    ASSERT_TRUE(store.add(task(QStringLiteral("primera"), 12)).ok);
    ASSERT_TRUE(store.add(task(QStringLiteral("segunda"), 13)).ok);
    EXPECT_TRUE(store.takeWarnings().isEmpty());
    disk.fill();
    everyWriteFails(firm, store, QStringLiteral("No se pudo escribir el archivo de la agenda"));
    const StoreResult full = store.add(task(QStringLiteral("nueva"), 20));
    EXPECT_TRUE(full.message.endsWith(QStringLiteral(": el disco está lleno. La agenda quedó como estaba.")))
        << qPrintable(full.message);
    disk.empty();
    EXPECT_TRUE(store.add(task(QStringLiteral("tercera"), 14)).ok);
    EXPECT_EQ(store.count(), 3);
}

// A folder named "Temporal.tmp" stands where the agenda writes its file anew: every write says so
// and what to do, the folder and what it holds stay, and the agenda file is as it was.
TEST(AgendaDisk, AFolderNamedLikeTheTemporaryFileIsToldAndKept) {
    (void)agenda::testing::app();
    app::testing::TestFirm firm;
    const QString folder = firm.dir.path();
    AgendaStore store(folder, firm.env.get());
    ASSERT_TRUE(store.open().ok);
    ASSERT_TRUE(store.add(task(QStringLiteral("primera"), 12)).ok);
    ASSERT_TRUE(store.add(task(QStringLiteral("segunda"), 13)).ok);
    const QString inTheWay = QDir(folder).filePath(QStringLiteral("Temporal.tmp"));
    ASSERT_TRUE(QDir().mkpath(inTheWay + QStringLiteral("/fotos")));
    everyWriteFails(firm, store, QStringLiteral("hay una carpeta llamada \"Temporal.tmp\""));
    EXPECT_TRUE(QFileInfo(inTheWay + QStringLiteral("/fotos")).isDir()) << "the user's folder stays";
    ASSERT_TRUE(QDir(inTheWay).removeRecursively());
    EXPECT_TRUE(store.add(task(QStringLiteral("tercera"), 14)).ok);
}

// The user's view: the agenda window opened on a full disk tells what is wrong at once, in
// Spanish, and a task placed then is refused with the file as it was.
TEST(AgendaDisk, TheAgendaWindowOnAFullDiskSaysTheDiskIsFull) {
    (void)agenda::testing::app();
    SmallDisk disk("8m");
    if (!disk.mounted()) GTEST_SKIP() << "no small disk could be mounted here: " << qPrintable(disk.why());
    host::MessageBoxes::setScripted(true);
    host::Clock::set(QDateTime(QDate(2024, 5, 10), QTime(10, 0)));
    data::DataEnvironment env;
    ASSERT_TRUE(env.open(QDir(disk.path()).filePath(QStringLiteral("quarnel.db"))).ok());
    data::DataEnvironment::setCurrent(&env);
    {
        // The firm's folder as the program left it: its pictures, two tasks.
        AgendaWindow first;
        first.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->setPlainText(QStringLiteral("primera"));
        first.findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"))->setValue(QDate(2024, 5, 20));
        first.placeTask();
        ASSERT_EQ(first.store().count(), 1);
    }
    const QByteArray before = bytesOf(QDir(disk.path()).filePath(QStringLiteral("Datos.dat")));
    disk.fill();
    host::MessageBoxes::clearShown();
    {
        AgendaWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        const QString told = shownmessages::at(0).text;
        EXPECT_TRUE(told.startsWith(QStringLiteral("El disco de la carpeta de datos"))) << qPrintable(told);
        expectSpanish(told);
        EXPECT_EQ(window.store().count(), 1);

        host::MessageBoxes::clearShown();
        auto* pad = window.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        QTest::mouseClick(pad->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::keyClick(pad, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pad, QStringLiteral("Audiencia"));
        auto* colocar = window.findChild<qkxp::XPButton*>(QStringLiteral("ButtonColocar"));
        QTest::mouseClick(colocar, Qt::LeftButton, {}, colocar->rect().center());
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        expectSpanish(shownmessages::at(0).text);
        EXPECT_EQ(window.store().count(), 1);
    }
    EXPECT_EQ(bytesOf(QDir(disk.path()).filePath(QStringLiteral("Datos.dat"))), before);
    data::DataEnvironment::setCurrent(nullptr);
    host::Clock::set(QDateTime());
}
