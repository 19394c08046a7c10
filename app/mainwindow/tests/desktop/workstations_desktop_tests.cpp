// Two workstations on one firm's file, as real processes on a desktop: the program started as its
// user starts it (the launcher, the login, the main window, every thread its start begins), and
// beside it, in turns and at once, a second copy that logs in, stores a purchase and closes,
// `torvane --check`, the stock sqlite3 shell reading and writing, and a backup. From its login
// window on (while its reading ahead for the searches runs), after a title search, a court round
// and each step, the program still holds its shared lock on the file and writes into the log files
// that are on disk (a log deleted under it would keep its saves from everybody else, and its close
// would write them over theirs); every purchase stored is seen by the others at once; and at the
// end every row any of them was told was stored is in the file, which checks ok.
//
// The program's windows are driven through the X server (RealInput.h), where its design puts their
// controls: the test makes the same windows in its own process, never shown, to read where.

#include "RealInput.h"

#include "../../../testsupport/AnotherComputer.h"
#include "../../../testsupport/Mounts.h"
#include "../../../testsupport/TestFirm.h"
#include "GradToolBar.h"
#include "casefolder/CaseFolderWindow.h"
#include "host/tests/TestTime.h"
#include "mainwindow/MainWindow.h"
#include "purchases/PurchasesWindow.h"
#include "report/ReportPreview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using testtime::kServerTime;
const QString kPassword = QStringLiteral("jefe");

// Where the windows the test drives show what it clicks, inside each window: read from the same
// windows made in this process from the program's design.
struct Places {
    QSize main;
    QPoint purchasesPicture;
    QPoint caseSearchButton, titleBox, caseSearchClose;
    QPoint caseFolderPicture;
    QSize caseFolder;
    QPoint roundPanelButton, printRoundButton;
    QPoint background;
    QSize purchases;
    QPoint detail, amount, store, leave;
    QPoint period, search, print; // "Compras por periodo", "Buscar", "Imprimir"
    QPoint editorPicture;
};

QPoint middleOf(QWidget* window, const char* name) {
    auto* w = window->findChild<QWidget*>(QString::fromLatin1(name));
    return w ? w->mapTo(window, w->rect().center()) : QPoint();
}

Places readPlaces() {
    app::testing::TestFirm firm;
    Places p;
    {
        app::MainWindow w;
        w.setAttribute(Qt::WA_DontShowOnScreen);
        p.main = w.size();
        p.purchasesPicture = middleOf(&w, "Image4");
        p.caseFolderPicture = middleOf(&w, "Image7");
        p.editorPicture = middleOf(&w, "Image13");
        // A corner of the backdrop: a click there does nothing but bring the window in front.
        p.background = QPoint(6, w.height() - 6);
        // The toolbar's last button (the case search): the middle of the points that hit it.
        if (auto* toolbar = w.findChild<qktoolbar::GradToolBar*>(QStringLiteral("GradToolBar1"))) {
            QPoint sum;
            int count = 0;
            for (int y = 0; y < toolbar->height(); y += 2)
                for (int x = 0; x < toolbar->width(); x += 2)
                    if (toolbar->HitTestButton(float(x), float(y), false) == 11) {
                        sum += QPoint(x, y);
                        ++count;
                    }
            if (count > 0) p.caseSearchButton = toolbar->mapTo(&w, sum / count);
        }
        w.toolbarClick(11);
        p.titleBox = middleOf(&w, "Text3");
        p.caseSearchClose = middleOf(&w, "XPButton14");
    }
    {
        app::CaseFolderWindow w;
        w.setAttribute(Qt::WA_DontShowOnScreen);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        p.caseFolder = w.size();
        p.roundPanelButton = middleOf(&w, "XPButton4");
        p.printRoundButton = middleOf(&w, "XPButton7");
    }
    {
        app::purchases::PurchasesWindow w;
        w.setAttribute(Qt::WA_DontShowOnScreen);
        p.purchases = w.size();
        p.detail = middleOf(&w, "XPText2");
        p.amount = middleOf(&w, "XPText3");
        p.store = middleOf(&w, "XPButton1");
        p.leave = middleOf(&w, "XPButton9");
        p.period = middleOf(&w, "XPButton10");
        p.search = middleOf(&w, "XPButton12");
        p.print = middleOf(&w, "XPButton13");
    }
    return p;
}

// Where a widget of a window of the program stands inside it, read from the same window made in
// this process at the size the X server shows the program's.
template <typename Window> QPoint placeInside(Window& window, QSize size, const char* name) {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(size);
    window.show();
    QCoreApplication::processEvents();
    auto* w = window.template findChild<QWidget*>(QString::fromLatin1(name));
    const QPoint at = w ? w->mapTo(&window, w->rect().center()) : QPoint();
    window.hide();
    return at;
}

// The program's CPU time so far, in seconds, and the most memory it has held, in kilobytes.
double cpuSecondsOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // The fields after the program's name in parentheses: utime and stime are the 12th and 13th.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13) return -1;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

qint64 peakKilobytesOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString databaseOf(const QString& folder) {
    return folder + QStringLiteral("/quarnel.db");
}

// What the stock sqlite3 shell prints for the statements, run on the firm's file as another tool
// runs them (it waits for the file as long as a copy's save may keep it).
QString shell(const QString& folder, const QString& sql, int* exitCode = nullptr) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-cmd"),
                                        QStringLiteral(".timeout 10000"), databaseOf(folder), sql});
    if (!p.waitForFinished(kServerTime)) p.kill();
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

int purchasesNamed(const QString& folder, const QString& detail) {
    QString quoted = detail;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return shell(folder, QStringLiteral("select count(*) from gastos where detalle = '%1';").arg(quoted))
        .toInt();
}

// The files of the data folder that the process holds open, as the system names them: a file
// deleted since it was opened is named with " (deleted)" after it.
QStringList heldOpen(qint64 pid, const QString& folder) {
    QStringList held;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (n <= 0) continue;
        const QString file = QFile::decodeName(QByteArray(target, n));
        if (file.startsWith(folder + QLatin1Char('/'))) held << file;
    }
    return held;
}

// Whether the process holds a lock on the file, as the system lists them: an open-file-description
// lock (the kind the program takes SQLite's locks as) on one of its descriptors, which
// /proc/PID/fdinfo names under that descriptor, or a classic record lock under its pid in /proc/locks.
// "1: POSIX  ADVISORY  READ 1234 08:02:5678 1073741826 1073742335"; "lock:\t1: OFDLCK ADVISORY READ -1 …"
bool holdsLockOn(qint64 pid, const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return false;
    auto onTheFile = [&](const QList<QByteArray>& f) {
        return f.size() >= 6 && f[5].split(':').value(2).toULongLong() == quint64(st.st_ino);
    };
    const QDir infos(QStringLiteral("/proc/%1/fdinfo").arg(pid));
    for (const QString& fd : infos.entryList(QDir::Files | QDir::System)) {
        QFile info(infos.filePath(fd));
        if (!info.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (!line.startsWith("lock:")) continue;
            const QList<QByteArray> f = line.mid(5).simplified().split(' ');
            if (f.value(1) == "OFDLCK" && onTheFile(f)) return true;
        }
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 6 && f[1] == "POSIX" && f[4].toLongLong() == pid && onTheFile(f)) return true;
    }
    return false;
}

// How the program runs: as shipped, or with SQLite's classic locks (the stand-in that keeps its
// locks turned off), and with a stranger in its process opening and closing the firm's files
// (Stranger.cpp).
struct Setup {
    bool classicLocks = false;
    bool stranger = false;
    // The program is another computer's (a machine id of its own, made in this folder).
    QString anotherComputer;
};

// The exit of this test program started as another computer's program where it cannot be one.
constexpr int kNoOtherComputer = 77;

// The program, as a user at one workstation runs it: started through the launcher on the firm's
// folder, its windows driven through the X server.
class Workstation {
public:
    Workstation(const QString& folder, const Places& places, Setup setup = {})
        : folder_(folder), places_(places) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TORVANE_TESTING"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (setup.classicLocks)
            environment.insert(QStringLiteral("TORVANE_CLASSIC_LOCKS"), QStringLiteral("1"));
        if (setup.stranger) {
            environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(STRANGER_LIBRARY));
            // In the builds with the address checks their runtime refuses to start behind a
            // library loaded before it, though it serves that library as well as the program.
            const QString checks = environment.value(QStringLiteral("ASAN_OPTIONS"));
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               (checks.isEmpty() ? QString() : checks + QLatin1Char(':')) +
                                   QStringLiteral("verify_asan_link_order=0"));
            environment.insert(QStringLiteral("TORVANE_STRANGER_FOLDER"), folder);
        }
        program_.setProcessEnvironment(environment);
        program_.setProcessChannelMode(QProcess::ForwardedChannels);
        if (setup.anotherComputer.isEmpty())
            program_.start(QStringLiteral(TORVANE_BINARY), {QStringLiteral("--data-dir"), folder});
        else
            program_.start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--another-computer"), setup.anotherComputer,
                            QStringLiteral(TORVANE_BINARY), QStringLiteral("--data-dir"), folder});
    }
    ~Workstation() {
        if (program_.state() == QProcess::NotRunning) return;
        program_.kill();
        (void)program_.waitForFinished(kServerTime);
    }
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    [[nodiscard]] qint64 pid() const { return program_.processId(); }
    [[nodiscard]] bool hasPurchasesOpen() const { return purchases_ != 0; }
    // Whether this program ended by itself with `code`.
    [[nodiscard]] bool endedWith(int code) {
        return program_.waitForFinished(0) || program_.state() == QProcess::NotRunning
                   ? program_.exitStatus() == QProcess::NormalExit && program_.exitCode() == code
                   : false;
    }

    // Stopped, as a laptop's lid closed with the program open, and back.
    void stop() { ASSERT_EQ(::kill(pid_t(pid()), SIGSTOP), 0); }
    void resume() { (void)::kill(pid_t(pid()), SIGCONT); }

    // The start's question whether to let another workstation's hold go, answered "Sí" by the keys
    // ("No" is ready: Tab reaches "Sí", the space presses it), before the login comes up.
    ::testing::AssertionResult letsTheHolderGo() {
        unsigned long asked = 0;
        if (!waitFor([&] { return (asked = realinput::focusedWindowOf(long(pid()))) != 0; }))
            return ::testing::AssertionFailure() << "the program never came to hold the keyboard";
        const std::vector<unsigned long> before = windows();
        realinput::key("Tab");
        realinput::key("space");
        realinput::sync();
        if (!waitFor([&] { return !shown(asked); }))
            return ::testing::AssertionFailure()
                   << "the first window stayed after \"Sí\": no question about the other workstation came";
        // The window manager gives the keyboard back to the window in front before the box, the
        // stopped program's, which cannot take it: the user clicks into the login that came up.
        const unsigned long login = newWindow(before);
        if (!login) return ::testing::AssertionFailure() << "no login after \"Sí\"";
        return clickIn(login, QPoint(6, 6));
    }

    // A box of the program that came up over its windows since `before`, read by the user and closed
    // with Enter.
    ::testing::AssertionResult toldInABox(const std::vector<unsigned long>& before) {
        const unsigned long box = newWindow(before, true);
        if (!box) return ::testing::AssertionFailure() << "no box came up";
        realinput::key("Return");
        realinput::sync();
        if (!waitFor([&] { return !shown(box); })) return ::testing::AssertionFailure() << "the box stayed";
        return ::testing::AssertionSuccess();
    }
    [[nodiscard]] std::vector<unsigned long> windowsShown() const { return windows(); }

    // The login window up, holding the keyboard.
    ::testing::AssertionResult atLogin() {
        if (!waitFor([&] { return (login_ = realinput::focusedWindowOf(long(pid()))) != 0; }))
            return ::testing::AssertionFailure() << "the login window never came to hold the keyboard";
        return ::testing::AssertionSuccess();
    }

    // Tab past "Usuario" (its user is the system user's, as it offers), the password typed, then
    // Enter: the main window up.
    ::testing::AssertionResult logIn() {
        if (!realinput::holdsFocus(login_))
            return ::testing::AssertionFailure() << "the login lost the keyboard";
        realinput::key("Tab");
        realinput::type(kPassword.toLatin1().constData());
        realinput::key("Return");
        realinput::sync();
        if (!waitFor([&] { return (main_ = shownWindowSized(places_.main)) != 0; }))
            return ::testing::AssertionFailure() << "no main window after the login";
        return ::testing::AssertionSuccess();
    }

    // The case search panel from the toolbar, a title typed into its box letter by letter, each a
    // search, and the panel closed with its own button.
    ::testing::AssertionResult searchTitles(const char* text) {
        if (auto r = clickIn(main_, places_.caseSearchButton); !r) return r;
        // The panel comes up inside the main window, which the X server cannot tell apart.
        QTest::qWait(500);
        if (auto r = clickIn(main_, places_.titleBox); !r) return r;
        QTest::qWait(400);
        for (const char* c = text; *c; ++c) {
            const char letter[2] = {*c, 0};
            realinput::type(letter);
            realinput::sync();
            QTest::qWait(150);
        }
        return clickIn(main_, places_.caseSearchClose);
    }

    // The firm's case folder from the main window, its court round panel, "Imprimir" and the menu's
    // first round ("A Vencer") by its keys: the round's preview up.
    ::testing::AssertionResult printCourtRound() {
        if (auto r = clickIn(main_, places_.caseFolderPicture); !r) return r;
        unsigned long folder = 0;
        if (!waitFor([&] { return (folder = shownWindowSized(places_.caseFolder)) != 0; }))
            return ::testing::AssertionFailure() << "no case folder after the click on its picture";
        if (auto r = clickIn(folder, places_.roundPanelButton); !r) return r;
        QTest::qWait(300);
        const auto others = [&] {
            std::vector<unsigned long> shown = realinput::shownWindowsOf(long(pid()));
            std::erase_if(shown,
                          [&](unsigned long w) { return w == main_ || w == folder || w == purchases_; });
            return shown;
        };
        if (auto r = clickIn(folder, places_.printRoundButton); !r) return r;
        std::vector<unsigned long> menu;
        if (!waitFor([&] { return !(menu = others()).empty(); }))
            return ::testing::AssertionFailure() << "no menu of rounds after \"Imprimir\"";
        realinput::key("Down");
        realinput::key("Return");
        realinput::sync();
        unsigned long preview = 0;
        if (!waitFor([&] {
                for (const unsigned long w : others())
                    if (std::find(menu.begin(), menu.end(), w) == menu.end()) preview = w;
                return preview != 0;
            }))
            return ::testing::AssertionFailure() << "no preview of the round";
        // The preview, then the case folder, closed as the desktop closes windows: the main window
        // comes back.
        if (auto r = closeByKeys(preview); !r) return r << " (the round's preview)";
        if (auto r = closeByKeys(folder); !r) return r << " (the case folder)";
        if (!waitFor([&] { return shown(main_); }))
            return ::testing::AssertionFailure() << "the main window never came back";
        return ::testing::AssertionSuccess();
    }

    // "Compras" on the main window: the purchases window up.
    ::testing::AssertionResult openPurchases() {
        if (auto r = clickIn(main_, places_.purchasesPicture); !r) return r;
        if (!waitFor([&] { return (purchases_ = shownWindowSized(places_.purchases)) != 0; }))
            return ::testing::AssertionFailure() << "no purchases window after the click on \"Compras\"";
        return ::testing::AssertionSuccess();
    }

    // A purchase typed into the window's boxes and stored with "Cargar Compra"; true once the
    // program was told it was stored is not known here: the others' reads say whether it was.
    ::testing::AssertionResult storePurchase(const QString& detail, const char* amount) {
        if (auto r = typeInto(places_.detail, detail.toLatin1().constData()); !r) return r;
        if (auto r = typeInto(places_.amount, amount); !r) return r;
        return clickIn(purchases_, places_.store);
    }

    // "Salir" on the purchases window, then the main window closed as the desktop closes windows
    // (Alt+F4): the program ends.
    ::testing::AssertionResult close() {
        if (purchases_) {
            if (auto r = clickIn(purchases_, places_.leave); !r) return r;
            if (!waitFor([&] { return !shown(purchases_); }))
                return ::testing::AssertionFailure() << "the purchases window stayed after \"Salir\"";
            purchases_ = 0;
        }
        if (auto r = clickIn(main_, places_.background); !r) return r;
        if (!waitFor([&] { return realinput::holdsFocus(main_); }))
            return ::testing::AssertionFailure() << "the main window never came to hold the keyboard";
        realinput::key("F4", false, false, true);
        realinput::sync();
        if (!program_.waitForFinished(kServerTime))
            return ::testing::AssertionFailure() << "the program still ran after Alt+F4 on its main window";
        if (program_.exitStatus() != QProcess::NormalExit || program_.exitCode() != 0)
            return ::testing::AssertionFailure() << "the program ended with " << program_.exitCode();
        return ::testing::AssertionSuccess();
    }

    // "Compras por periodo", "Buscar" and "Imprimir" on the purchases window: the listing's preview
    // up.
    ::testing::AssertionResult printPurchases() {
        if (auto r = clickIn(purchases_, places_.period); !r) return r;
        if (auto r = clickIn(purchases_, places_.search); !r) return r;
        const std::vector<unsigned long> before = windows();
        if (auto r = clickIn(purchases_, places_.print); !r) return r;
        if (!(preview_ = newWindow(before)))
            return ::testing::AssertionFailure() << "no preview after \"Imprimir\"";
        return ::testing::AssertionSuccess();
    }

    // In the preview, "Exportar a PDF...": the dialog opens in Documentos, and one click on its
    // parent-folder arrow lists the data folder. Then "Cancelar" (Escape) and the preview closed.
    ::testing::AssertionResult exportDialogUpToTheDataFolder() {
        realinput::Place previewPlace;
        if (!waitFor([&] { return realinput::placeOf(preview_, previewPlace); }))
            return ::testing::AssertionFailure() << "the preview is not on the screen";
        report::ReportPreview model;
        const QPoint pdf = placeInside(model, QSize(previewPlace.width, previewPlace.height), "pdfButton");
        const std::vector<unsigned long> before = windows();
        if (auto r = clickIn(preview_, pdf); !r) return r << " (\"Exportar a PDF...\")";
        const unsigned long dialog = newWindow(before);
        if (!dialog) return ::testing::AssertionFailure() << "no dialog after \"Exportar a PDF...\"";
        realinput::Place dialogPlace;
        if (!waitFor([&] { return realinput::placeOf(dialog, dialogPlace); }))
            return ::testing::AssertionFailure() << "the dialog is not on the screen";
        QFileDialog same(nullptr, QStringLiteral("Exportar a PDF"), QString(), QStringLiteral("PDF (*.pdf)"));
        same.setOption(QFileDialog::DontUseNativeDialog);
        same.setAcceptMode(QFileDialog::AcceptSave);
        const QPoint up = placeInside(same, QSize(dialogPlace.width, dialogPlace.height), "toParentButton");
        if (auto r = clickIn(dialog, up); !r) return r << " (the parent-folder arrow)";
        // The folder listed as the user looks at it.
        QTest::qWait(1500);
        if (!realinput::holdsFocus(dialog))
            return ::testing::AssertionFailure() << "the dialog lost the keyboard";
        realinput::key("Escape");
        realinput::sync();
        if (!waitFor([&] { return !shown(dialog); }))
            return ::testing::AssertionFailure() << "the dialog stayed after Escape";
        if (auto r = closeByKeys(preview_); !r) return r << " (the preview)";
        preview_ = 0;
        return ::testing::AssertionSuccess();
    }

    // The editor from the main window (its picture), "Abrir" from its menu "Archivo" by the keys;
    // the editor's dialog up.
    ::testing::AssertionResult editorOpenDialog(unsigned long* dialog) {
        if (!editor_) {
            const std::vector<unsigned long> before = windows();
            if (auto r = clickIn(main_, places_.editorPicture); !r) return r << " (the editor's picture)";
            if (!(editor_ = newWindow(before))) return ::testing::AssertionFailure() << "no editor";
        }
        if (!waitFor([&] { return realinput::holdsFocus(editor_); }))
            return ::testing::AssertionFailure() << "the editor never came to hold the keyboard";
        QTest::qWait(300);
        const std::vector<unsigned long> before = windows();
        realinput::key("a", false, false, true); // Alt+A: "Archivo"
        realinput::sync();
        // The menu is a window of its own: its keys are pressed once it stands on the screen, however
        // long a loaded machine takes to open it.
        if (!newWindow(before)) return ::testing::AssertionFailure() << "no menu \"Archivo\" after Alt+A";
        const std::vector<unsigned long> withTheMenu = windows();
        realinput::key("Down");
        realinput::key("Return"); // "Abrir", below "Nuevo"
        realinput::sync();
        if (!(*dialog = newWindow(withTheMenu, true)))
            return ::testing::AssertionFailure() << "no dialog after \"Abrir\"";
        if (!waitFor([&] { return realinput::holdsFocus(*dialog); }))
            return ::testing::AssertionFailure() << "the dialog never came to hold the keyboard";
        return ::testing::AssertionSuccess();
    }

    // The editor's "Abrir" with the data folder's path typed into its name box and Enter: the
    // dialog lists the folder; then "Cancelar" (Escape).
    ::testing::AssertionResult editorOpensTheDataFolder() {
        unsigned long dialog = 0;
        if (auto r = editorOpenDialog(&dialog); !r) return r;
        realinput::type((folder_ + QLatin1Char('/')).toLatin1().constData());
        realinput::key("Return");
        realinput::sync();
        QTest::qWait(1500);
        // An Escape that only puts away the completer's list of the folder is pressed again, as a
        // user does.
        bool gone = false;
        for (int tries = 0; tries < 3 && !gone; ++tries) {
            realinput::key("Escape");
            realinput::sync();
            gone = QTest::qWaitFor([&] { return !shown(dialog); }, 3000);
        }
        if (!gone) return ::testing::AssertionFailure() << "the dialog stayed after Escape";
        return ::testing::AssertionSuccess();
    }

    // The editor's "Abrir" with the firm's database typed: the refusal comes up. `cpuSeconds` and
    // `grownKilobytes` receive what the program spent from the Enter to the box.
    ::testing::AssertionResult editorOpensTheDatabase(double* cpuSeconds, qint64* grownKilobytes) {
        unsigned long dialog = 0;
        if (auto r = editorOpenDialog(&dialog); !r) return r;
        realinput::type(databaseOf(folder_).toLatin1().constData());
        const double cpuBefore = cpuSecondsOf(pid());
        const qint64 peakBefore = peakKilobytesOf(pid());
        const std::vector<unsigned long> before = windows();
        realinput::key("Return");
        realinput::sync();
        // A Return that only put away the completer's list is pressed again, as a user does.
        for (int tries = 0; tries < 2 && !QTest::qWaitFor([&] { return !shown(dialog); }, 3000); ++tries) {
            realinput::key("Return");
            realinput::sync();
        }
        const unsigned long refusal = newWindow(before, true);
        *cpuSeconds = cpuSecondsOf(pid()) - cpuBefore;
        *grownKilobytes = peakKilobytesOf(pid()) - peakBefore;
        if (!refusal) return ::testing::AssertionFailure() << "nothing came up after the database was picked";
        // The box answered; the dialog comes back for another pick, and is cancelled.
        if (!waitFor([&] { return realinput::holdsFocus(refusal); }))
            return ::testing::AssertionFailure() << "the refusal never came to hold the keyboard";
        const std::vector<unsigned long> withTheRefusal = windows();
        realinput::key("Return");
        realinput::sync();
        if (!waitFor([&] { return !shown(refusal); }))
            return ::testing::AssertionFailure() << "the box stayed";
        // The dialog comes back as it was, or as a window of its own that the server gave a new
        // name.
        if (!waitFor([&] { return shown(dialog); })) {
            if (!(dialog = newWindow(withTheRefusal)))
                return ::testing::AssertionFailure() << "the dialog did not come back after the refusal";
        }
        if (!QTest::qWaitFor([&] { return realinput::holdsFocus(dialog); }, 3000))
            realinput::bringToFront(dialog);
        if (!waitFor([&] { return realinput::holdsFocus(dialog); }))
            return ::testing::AssertionFailure() << "the dialog came back without the keyboard";
        realinput::key("Escape");
        realinput::sync();
        if (!waitFor([&] { return !shown(dialog); }))
            return ::testing::AssertionFailure() << "the dialog stayed after Escape";
        return ::testing::AssertionSuccess();
    }

    // The editor closed as the desktop closes windows.
    ::testing::AssertionResult closeEditor() {
        if (!editor_) return ::testing::AssertionSuccess();
        if (auto r = closeByKeys(editor_); !r) return r << " (the editor)";
        editor_ = 0;
        return ::testing::AssertionSuccess();
    }

    // Still holds its shared lock on the file and writes into the log files that are on disk.
    [[nodiscard]] ::testing::AssertionResult holdsTheFile() const {
        const QString db = databaseOf(folder_);
        if (program_.state() != QProcess::Running)
            return ::testing::AssertionFailure() << "the program ended";
        const QStringList held = heldOpen(pid(), folder_);
        // The database's own files only: a file the program writes whole (a picture of the agenda
        // copied into Recursos/) is made unnamed and shows as "#inode (deleted)" until it is linked.
        QStringList deleted;
        for (const QString& file : held)
            if (file.startsWith(db) && file.endsWith(QStringLiteral(" (deleted)"))) deleted << file;
        if (!deleted.isEmpty())
            return ::testing::AssertionFailure() << "the program writes into files deleted under it: "
                                                 << qPrintable(deleted.join(QStringLiteral(", ")));
        if (!held.contains(db + QStringLiteral("-wal")))
            return ::testing::AssertionFailure() << "the program does not hold the log on disk open, only: "
                                                 << qPrintable(held.join(QStringLiteral(", ")));
        if (!holdsLockOn(pid(), db))
            return ::testing::AssertionFailure() << "the program holds no lock on the database file";
        return ::testing::AssertionSuccess();
    }

private:
    template <typename Condition> static bool waitFor(Condition condition) {
        return QTest::qWaitFor(condition, kServerTime);
    }

    [[nodiscard]] std::vector<unsigned long> windows() const {
        return realinput::shownWindowsOf(long(pid()));
    }

    // A window of the program that came up since `before` was read; with `focused`, once it holds
    // the keyboard (a dialog over a window that stays).
    [[nodiscard]] unsigned long newWindow(const std::vector<unsigned long>& before,
                                          bool focused = false) const {
        unsigned long found = 0;
        (void)waitFor([&] {
            for (const unsigned long w : windows())
                if (std::find(before.begin(), before.end(), w) == before.end() &&
                    (!focused || realinput::holdsFocus(w)))
                    found = w;
            return found != 0;
        });
        return found;
    }

    [[nodiscard]] unsigned long shownWindowSized(QSize size) const {
        for (const unsigned long w : realinput::shownWindowsOf(long(pid()))) {
            realinput::Place p;
            if (realinput::placeOf(w, p) && p.width == size.width() && p.height == size.height()) return w;
        }
        return 0;
    }

    [[nodiscard]] static bool shown(unsigned long window) {
        realinput::Place p;
        return realinput::placeOf(window, p);
    }

    // A click at the point inside the window, once the X server has the pointer over the window
    // there; the window then takes the keyboard (the window manager gives it on the click), or a
    // window the click opened takes it.
    ::testing::AssertionResult clickIn(unsigned long window, QPoint at) {
        realinput::Place p;
        if (!waitFor([&] { return realinput::placeOf(window, p); }))
            return ::testing::AssertionFailure() << "the window is not on the screen";
        // The window settles where its program centres it.
        QTest::qWait(100);
        if (!realinput::placeOf(window, p)) return ::testing::AssertionFailure() << "the window went";
        realinput::moveTo(p.x + at.x(), p.y + at.y());
        realinput::sync();
        // Another program's window over it is put behind, as the user does through the task bar.
        if (!QTest::qWaitFor([&] { return realinput::pointerOver(window); }, 500))
            realinput::bringToFront(window);
        if (!waitFor([&] { return realinput::pointerOver(window); }))
            return ::testing::AssertionFailure() << "the pointer never came over the window";
        realinput::leftClick();
        realinput::sync();
        if (!waitFor([&] { return realinput::focusedWindowOf(long(pid())) != 0; }))
            return ::testing::AssertionFailure() << "the program never came to hold the keyboard";
        return ::testing::AssertionSuccess();
    }

    // The window in front with the keyboard, then Alt+F4: the window goes.
    // On a loaded machine the window manager may take the key before it has taken in which window
    // holds the keyboard, and close nothing: the key is pressed again, up to three times, each once
    // the window holds the keyboard; a window the program keeps up stays through all three.
    static ::testing::AssertionResult closeByKeys(unsigned long window) {
        for (int press = 0; press < 3; ++press) {
            // Asked again each second: a request that reaches the window manager while the window
            // that closed before is still being unmapped can be dropped, as a user's click would be
            // repeated.
            QElapsedTimer waited;
            waited.start();
            bool holds = false;
            while (!(holds = QTest::qWaitFor([&] { return realinput::holdsFocus(window) || !shown(window); },
                                             1000)) &&
                   waited.elapsed() < kServerTime)
                realinput::bringToFront(window);
            if (!holds) return ::testing::AssertionFailure() << "the window never came to hold the keyboard";
            if (!shown(window)) return ::testing::AssertionSuccess();
            realinput::key("F4", false, false, true);
            realinput::sync();
            if (QTest::qWaitFor([&] { return !shown(window); }, kServerTime / 3))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the window stayed after Alt+F4, pressed three times";
    }

    // The box's text replaced by the text: a click into it, its text taken away key by key, then
    // the keys. The window manager holds the click's press until it has given the window the
    // keyboard, and keys go on meanwhile: the keys wait a moment for the press to reach the box.
    ::testing::AssertionResult typeInto(QPoint box, const char* text) {
        if (auto r = clickIn(purchases_, box); !r) return r;
        QTest::qWait(400);
        realinput::key("End");
        for (int i = 0; i < 30; ++i)
            realinput::key("BackSpace");
        realinput::type(text);
        realinput::sync();
        return ::testing::AssertionSuccess();
    }

    QString folder_;
    const Places& places_;
    QProcess program_;
    unsigned long login_ = 0, main_ = 0, purchases_ = 0, preview_ = 0, editor_ = 0;
};

// A command of the program's or its tools', started as a user starts it.
void start(QProcess& p, const QString& program, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TORVANE_TESTING"));
    p.setProcessEnvironment(environment);
    p.start(program, arguments);
}

// Its end: its exit code, or -1 where it did not end by itself in time.
int endOf(QProcess& p, QString* output = nullptr) {
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(kServerTime)) {
        p.kill();
        (void)p.waitForFinished();
        return -1;
    }
    if (output) *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess p;
    start(p, program, arguments);
    return endOf(p, output);
}

// A firm of some thousands of rows, its user the system user (whom the login offers).
void makeFirm(const QString& folder) {
    ASSERT_TRUE(QDir().mkpath(folder));
    data::DataEnvironment env;
    // Closed as the function ends.
    ASSERT_TRUE(env.open(databaseOf(folder)).ok());
    const auto exec = [&](const QString& sql, const QVariantList& params = {}) {
        const auto r = env.execute(sql, params);
        ASSERT_TRUE(r.ok()) << qPrintable(sql) << ": " << qPrintable(r.message());
    };
    exec(QStringLiteral("insert into usuario (nombre, pasword, accesocaja, accesocliente, accesocompras, "
                        "accesocredito) values (?, ?, -1, -1, -1, -1)"),
         {host::osUserName(), data::passwords::hashForStorage(kPassword)});
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                        "insert into clientes (inscrip, apellido, nombre) select 'C' || i, 'Apellido' || i, "
                        "'Nombre' || i from n"));
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                        "insert into expediente (APELLNOM, descripcion, numexpediente, jusgado) select "
                        "'Apellido' || i, 'Apellido' || i || ' c/ Banco s/ cobro de pesos', i, 'Juzgado ' || "
                        "(i % 7) from n"));
    exec(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
        "insert into gastos (anno, detalle, monto, fecha) select 2025, 'Compra anterior ' || i, "
        "i, '2025-03-01' from n"));
}

TEST(TwoWorkstations, EveryProcessKeepsItsLogAndEverySaveIsInTheFile) {
    if (!realinput::available()) GTEST_SKIP() << "needs an X server with the test extension";
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "needs the stock sqlite3 shell";
    const Places places = readPlaces();
    ASSERT_FALSE(places.purchasesPicture.isNull());
    ASSERT_FALSE(places.store.isNull());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("datos"));
    makeFirm(folder);
    if (::testing::Test::HasFatalFailure()) return;
    QStringList stored; // every purchase a process was told was stored

    Workstation first(folder, places);
    ASSERT_TRUE(first.atLogin());
    // From the login window on, while its reading ahead for the searches runs and after it.
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 1500) {
        ASSERT_TRUE(first.holdsTheFile()) << "at the login window, " << watched.elapsed() << " ms after it";
        QTest::qWait(20);
    }
    ASSERT_TRUE(first.logIn());
    ASSERT_TRUE(first.holdsTheFile()) << "after the login";
    // A case file another tool writes is keyed by the title search before it reads, beside the
    // program's connection.
    int wrote = 0;
    const QString caseWritten =
        shell(folder,
              QStringLiteral("insert into expediente (APELLNOM, descripcion, jusgado) "
                             "values ('Zapata', 'Zapata c/ Banco s/ ejecutivo', "
                             "'Juzgado 3');"),
              &wrote);
    ASSERT_EQ(wrote, 0) << qPrintable(caseWritten);
    const auto waiting = [&] {
        return shell(folder, QStringLiteral("select count(*) from claves_pendientes;"));
    };
    ASSERT_NE(waiting().toStdString(), "0") << "the file's triggers noted the shell's case file";
    ASSERT_TRUE(first.searchTitles("zapata"));
    // The search keyed it before reading: it ran.
    EXPECT_TRUE(QTest::qWaitFor([&] { return waiting() == QLatin1String("0"); }, kServerTime))
        << "the title search never keyed the case file the shell wrote";
    ASSERT_TRUE(first.holdsTheFile()) << "after a title search";
    ASSERT_TRUE(first.printCourtRound());
    ASSERT_TRUE(first.holdsTheFile()) << "after a court round";
    ASSERT_TRUE(first.openPurchases());

    // Its purchase, seen at once by the stock shell, whose close (the last reader's but this
    // program's) must find the program's lock.
    ASSERT_TRUE(first.storePurchase(QStringLiteral("Resmas primera"), "1500"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return purchasesNamed(folder, QStringLiteral("Resmas primera")) == 1; },
                                kServerTime))
        << "the shell never saw the program's purchase";
    stored << QStringLiteral("Resmas primera");
    ASSERT_TRUE(first.holdsTheFile()) << "after the shell read";

    // The shell writes; the program writes again, after it.
    int code = 0;
    const QString written = shell(
        folder,
        QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values (2026, 'Del shell', 10, "
                       "'2026-01-02'); select changes();"),
        &code);
    ASSERT_EQ(code, 0) << qPrintable(written);
    ASSERT_EQ(written.toStdString(), "1");
    stored << QStringLiteral("Del shell");
    ASSERT_TRUE(first.holdsTheFile()) << "after the shell wrote";
    ASSERT_TRUE(first.storePurchase(QStringLiteral("Toner segunda"), "2300"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return purchasesNamed(folder, QStringLiteral("Toner segunda")) == 1; },
                                kServerTime))
        << "the shell never saw the program's purchase made after its own";
    stored << QStringLiteral("Toner segunda");

    // A second workstation logs in, stores a purchase and closes.
    {
        Workstation second(folder, places);
        ASSERT_TRUE(second.atLogin());
        ASSERT_TRUE(second.logIn());
        ASSERT_TRUE(second.openPurchases());
        ASSERT_TRUE(second.storePurchase(QStringLiteral("Papel del segundo"), "700"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return purchasesNamed(folder, QStringLiteral("Papel del segundo")) == 1; }, kServerTime))
            << "the second copy's purchase never reached the file";
        stored << QStringLiteral("Papel del segundo");
        ASSERT_TRUE(first.holdsTheFile()) << "with the second copy at work";
        ASSERT_TRUE(second.close());
    }
    ASSERT_TRUE(first.holdsTheFile()) << "after the second copy closed";

    // The check, then a backup.
    QString said;
    EXPECT_EQ(run(QStringLiteral(TORVANE_BINARY),
                  {QStringLiteral("--check"), QStringLiteral("--data-dir"), folder}, &said),
              0)
        << qPrintable(said);
    ASSERT_TRUE(first.holdsTheFile()) << "after torvane --check";
    EXPECT_EQ(run(QStringLiteral(ZELMRIG_BINARY),
                  {QStringLiteral("--quiet"), QStringLiteral("--data-dir"), folder}, &said),
              0)
        << qPrintable(said);
    ASSERT_TRUE(first.holdsTheFile()) << "after the backup";
    ASSERT_TRUE(first.storePurchase(QStringLiteral("Carpetas tercera"), "120"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return purchasesNamed(folder, QStringLiteral("Carpetas tercera")) == 1; }, kServerTime))
        << "the shell never saw the program's purchase after the check and the backup";
    stored << QStringLiteral("Carpetas tercera");

    // All at once: a second workstation at work, the check, a backup and the shell writing, while
    // the program stores.
    {
        Workstation second(folder, places);
        QProcess check, backup, writer;
        start(check, QStringLiteral(TORVANE_BINARY),
              {QStringLiteral("--check"), QStringLiteral("--data-dir"), folder});
        start(backup, QStringLiteral(ZELMRIG_BINARY),
              {QStringLiteral("--quiet"), QStringLiteral("--data-dir"), folder});
        QString rows;
        for (int i = 1; i <= 20; ++i) {
            rows += QStringLiteral(
                        "insert into gastos (anno, detalle, monto, fecha) values (2026, 'Shell %1', %1, "
                        "'2026-01-03');")
                        .arg(i);
            stored << QStringLiteral("Shell %1").arg(i);
        }
        start(writer, QStringLiteral("sqlite3"),
              {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"),
               databaseOf(folder), rows});
        ASSERT_TRUE(second.atLogin());
        ASSERT_TRUE(second.logIn());
        ASSERT_TRUE(first.storePurchase(QStringLiteral("Sobres cuarta"), "45"));
        ASSERT_TRUE(second.openPurchases());
        ASSERT_TRUE(second.storePurchase(QStringLiteral("Lapices del segundo"), "80"));
        for (QProcess* p : {&check, &backup, &writer}) {
            QString output;
            EXPECT_EQ(endOf(*p, &output), 0) << qPrintable(p->program()) << ": " << qPrintable(output);
        }
        for (const QString& detail :
             {QStringLiteral("Sobres cuarta"), QStringLiteral("Lapices del segundo")}) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return purchasesNamed(folder, detail) == 1; }, kServerTime))
                << "nobody else saw " << qPrintable(detail);
            stored << detail;
        }
        ASSERT_TRUE(first.holdsTheFile()) << "with everything at once";
        ASSERT_TRUE(second.close());
    }
    ASSERT_TRUE(first.holdsTheFile()) << "after everything at once";
    ASSERT_TRUE(first.storePurchase(QStringLiteral("Cinta quinta"), "33"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return purchasesNamed(folder, QStringLiteral("Cinta quinta")) == 1; },
                                kServerTime));
    stored << QStringLiteral("Cinta quinta");
    ASSERT_TRUE(first.close());

    // Every row any of them was told was stored, once, and the file sound.
    for (const QString& detail : stored)
        EXPECT_EQ(purchasesNamed(folder, detail), 1) << qPrintable(detail);
    EXPECT_EQ(shell(folder, QStringLiteral("select count(*) from gastos where anno = 2025;")).toStdString(),
              "3000");
    EXPECT_EQ(shell(folder, QStringLiteral("pragma integrity_check;")).toStdString(), "ok");
}

// A purchase a copy stored, seen by the stock shell within `ms`.
bool seenByTheShell(const QString& folder, const QString& detail, int ms = kServerTime) {
    return QTest::qWaitFor([&] { return purchasesNamed(folder, detail) == 1; }, ms);
}

// After a step of the first workstation that listed or named the firm's files: a second copy logs
// in, stores a purchase and closes (its close deletes the log when it finds no other copy's lock);
// the first stores a purchase (written into a deleted log, had it lost its locks); the check; the
// stock shell writes; a backup. Every purchase is seen by the others at once.
void othersAfter(Workstation& first, const QString& folder, const Places& places, const QString& step,
                 QStringList& stored) {
    {
        Workstation second(folder, places);
        ASSERT_TRUE(second.atLogin());
        ASSERT_TRUE(second.logIn());
        ASSERT_TRUE(second.openPurchases());
        const QString theirs = QStringLiteral("Segundo tras %1").arg(step);
        ASSERT_TRUE(second.storePurchase(theirs, "70"));
        EXPECT_TRUE(seenByTheShell(folder, theirs)) << "the second copy's purchase never reached the file";
        stored << theirs;
        ASSERT_TRUE(second.close());
    }
    ASSERT_TRUE(first.holdsTheFile()) << "after the second copy closed, " << qPrintable(step);
    if (!first.hasPurchasesOpen()) {
        ASSERT_TRUE(first.openPurchases());
    }
    const QString mine = QStringLiteral("Primero tras %1").arg(step);
    ASSERT_TRUE(first.storePurchase(mine, "15"));
    EXPECT_TRUE(seenByTheShell(folder, mine))
        << "the shell never saw the purchase after " << qPrintable(step);
    stored << mine;
    QString said;
    EXPECT_EQ(run(QStringLiteral(TORVANE_BINARY),
                  {QStringLiteral("--check"), QStringLiteral("--data-dir"), folder}, &said),
              0)
        << qPrintable(said);
    ASSERT_TRUE(first.holdsTheFile()) << "after torvane --check, " << qPrintable(step);
    const QString shells = QStringLiteral("Shell tras %1").arg(step);
    int code = 0;
    const QString written =
        shell(folder,
              QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values (2026, "
                             "'%1', 5, '2026-01-04'); select changes();")
                  .arg(shells),
              &code);
    ASSERT_EQ(code, 0) << qPrintable(written);
    stored << shells;
    EXPECT_EQ(run(QStringLiteral(ZELMRIG_BINARY),
                  {QStringLiteral("--quiet"), QStringLiteral("--data-dir"), folder}, &said),
              0)
        << qPrintable(said);
    ASSERT_TRUE(first.holdsTheFile()) << "after the backup, " << qPrintable(step);
}

// Every row any of them was told was stored, once, and the file sound.
void everyPurchaseIsInTheFile(const QString& folder, const QStringList& stored) {
    for (const QString& detail : stored)
        EXPECT_EQ(purchasesNamed(folder, detail), 1) << qPrintable(detail);
    EXPECT_EQ(shell(folder, QStringLiteral("pragma integrity_check;")).toStdString(), "ok");
    QString said;
    EXPECT_EQ(run(QStringLiteral(TORVANE_BINARY),
                  {QStringLiteral("--check"), QStringLiteral("--data-dir"), folder}, &said),
              0)
        << qPrintable(said);
}

// The file dialogs of the program list the firm's folder, and the editor is handed the folder's
// path and the database itself: the program opens none of the firm's files, so no lock of its is
// dropped, and no save of any copy is lost. The export dialog of a listing's preview opens in
// Documentos and is taken up to the data folder by its parent-folder arrow; the editor's "Abrir"
// is given the data folder's path typed; each is followed by a second copy's close, the check, the
// stock shell and a backup. The editor's "Abrir" of quarnel.db is refused at once (the program's
// CPU time and memory from the Enter to the refusal), and the dialog comes back.
TEST(TwoWorkstations, TheFileDialogsAndTheEditorLoseNoSave) {
    if (!realinput::available()) GTEST_SKIP() << "needs an X server with the test extension";
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "needs the stock sqlite3 shell";
    const Places places = readPlaces();
    ASSERT_FALSE(places.editorPicture.isNull());
    ASSERT_FALSE(places.print.isNull());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("datos"));
    makeFirm(folder);
    if (::testing::Test::HasFatalFailure()) return;
    QStringList stored;

    Workstation first(folder, places);
    ASSERT_TRUE(first.atLogin());
    ASSERT_TRUE(first.logIn());
    ASSERT_TRUE(first.editorOpensTheDataFolder());
    ASSERT_TRUE(first.holdsTheFile()) << "after the editor's dialog listed the data folder";
    double cpu = 0;
    qint64 grown = 0;
    ASSERT_TRUE(first.editorOpensTheDatabase(&cpu, &grown));
    EXPECT_LT(cpu, 1.0) << "seconds of the program's CPU before the database was refused";
    EXPECT_LT(grown, 64 * 1024) << "kilobytes the program grew by before the database was refused";
    ASSERT_TRUE(first.closeEditor());
    ASSERT_TRUE(first.holdsTheFile()) << "after the editor was handed the database";
    othersAfter(first, folder, places, QStringLiteral("el editor"), stored);
    if (::testing::Test::HasFatalFailure()) return;

    ASSERT_TRUE(first.printPurchases());
    ASSERT_TRUE(first.exportDialogUpToTheDataFolder());
    ASSERT_TRUE(first.holdsTheFile()) << "after the export dialog listed the data folder";
    othersAfter(first, folder, places, QStringLiteral("exportar"), stored);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(first.close());
    everyPurchaseIsInTheFile(folder, stored);
}

// What became of the purchases of the steps (below).
struct Losses {
    QStringList stored, missing;
    QString integrity;
    bool lostItsHold = false;
    int checkCode = 0;
    [[nodiscard]] bool any() const {
        return !missing.isEmpty() || integrity != QLatin1String("ok") || lostItsHold || checkCode != 0;
    }
    [[nodiscard]] std::string told() const {
        return QStringLiteral(
                   "missing: %1; integrity: %2; the first lost its hold on the file: %3; check: %4")
            .arg(missing.join(QStringLiteral(", ")), integrity,
                 lostItsHold ? QStringLiteral("yes") : QStringLiteral("no"))
            .arg(checkCode)
            .toStdString();
    }
};

// The steps that lost saves when a dialog listed the firm's folder, with a stranger in the first
// workstation's process opening and closing the database's files all along (Stranger.cpp) in
// place of the dialog, which no longer opens them: the first lists the folder in the export
// dialog; a second copy stores a purchase and closes; the first stores one; the second starts
// again and stores one; the first stores again and ends. Nothing is asserted on the way: what
// became of each purchase is read from the file at the end.
Losses stepsWithAStranger(bool classicLocks) {
    Losses losses;
    const Places places = readPlaces();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("datos"));
    makeFirm(folder);
    if (::testing::Test::HasFatalFailure()) return losses;
    {
        Workstation first(folder, places, {classicLocks, true});
        EXPECT_TRUE(first.atLogin());
        EXPECT_TRUE(first.logIn());
        EXPECT_TRUE(first.openPurchases());
        EXPECT_TRUE(first.printPurchases());
        EXPECT_TRUE(first.exportDialogUpToTheDataFolder());
        for (int round = 1; round <= 2; ++round) {
            {
                Workstation second(folder, places, {classicLocks, false});
                EXPECT_TRUE(second.atLogin());
                EXPECT_TRUE(second.logIn());
                EXPECT_TRUE(second.openPurchases());
                const QString theirs = QStringLiteral("Segundo %1").arg(round);
                EXPECT_TRUE(second.storePurchase(theirs, "70"));
                (void)seenByTheShell(folder, theirs, 10000);
                losses.stored << theirs;
                EXPECT_TRUE(second.close());
            }
            losses.lostItsHold = losses.lostItsHold || !first.holdsTheFile();
            const QString mine = QStringLiteral("Primero %1").arg(round);
            EXPECT_TRUE(first.storePurchase(mine, "15"));
            (void)seenByTheShell(folder, mine, 5000);
            losses.stored << mine;
        }
        EXPECT_TRUE(first.close());
    }
    for (const QString& detail : losses.stored)
        if (purchasesNamed(folder, detail) != 1) losses.missing << detail;
    losses.integrity = shell(folder, QStringLiteral("pragma integrity_check;"));
    losses.checkCode = run(QStringLiteral(TORVANE_BINARY),
                           {QStringLiteral("--check"), QStringLiteral("--data-dir"), folder});
    return losses;
}

// The program's locks survive a stranger in its process that opens and closes the database's files
// over and over (what a dialog or a reader did): no save of either copy is lost.
TEST(TwoWorkstations, AStrangerInTheProcessLosesNoSave) {
    if (!realinput::available()) GTEST_SKIP() << "needs an X server with the test extension";
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "needs the stock sqlite3 shell";
    const Losses losses = stepsWithAStranger(false);
    EXPECT_FALSE(losses.any()) << losses.told();
}

// The same steps with SQLite's classic locks (the stand-in turned off): the stranger's closes drop
// them, and a save is lost. So the test above proves the locks, not the dialogs alone.
TEST(TwoWorkstations, WithClassicLocksAStrangerInTheProcessLosesASave) {
    if (!realinput::available()) GTEST_SKIP() << "needs an X server with the test extension";
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "needs the stock sqlite3 shell";
    const Losses losses = stepsWithAStranger(true);
    EXPECT_TRUE(losses.any())
        << "nothing was lost with the classic locks: the steps no longer reach what the "
           "test above proves ("
        << losses.told() << ")";
}

} // namespace

// A program on another computer, through the firm's share, stores purchases and is stopped, as a
// laptop's lid closed with the program open. The program started on the folder's own disk tells of it
// and asks; its user lets it go, logs in and stores purchases. The first program comes back: the
// purchase its user stores then is told in a box, and is not in the file. At the end the file checks
// whole and holds every purchase either program stored before.
TEST(TwoWorkstations, AProgramLetGoOfWhileStoppedStoresNothingMore) {
    if (!realinput::available()) GTEST_SKIP() << "needs an X server with the test extension";
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "needs the stock sqlite3 shell";
    const Places places = readPlaces();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("compartida")),
                  share = dir.filePath(QStringLiteral("red"));
    ASSERT_TRUE(QDir().mkpath(disk) && QDir().mkpath(share));
    const QString here = disk + QStringLiteral("/datos"), there = share + QStringLiteral("/datos");
    makeFirm(here);
    if (::testing::Test::HasFatalFailure()) return;
    if (!mounts::mount(disk, share))
        GTEST_SKIP() << "FUSE cannot mount here (bindfs missing, or no /dev/fuse)";
    const auto unmounted = qScopeGuard([&] { mounts::unmount(share); });
    const auto inTheFile = [](const QString& folder, const QString& detail) {
        return QTest::qWaitFor([&] { return purchasesNamed(folder, detail) == 1; }, kServerTime);
    };
    QStringList stored;

    auto first = std::make_unique<Workstation>(there, places, ::Setup{false, false, dir.path()});
    if (!first->atLogin()) {
        if (first->endedWith(kNoOtherComputer)) GTEST_SKIP() << "no process can be another computer here";
        FAIL() << "the login window of the program on the other computer never came to hold the keyboard";
    }
    ASSERT_TRUE(first->logIn());
    ASSERT_TRUE(first->openPurchases());
    for (int n = 1; n <= 4; ++n) {
        const QString detail = QStringLiteral("Antes %1").arg(n);
        ASSERT_TRUE(first->storePurchase(detail, "1000"));
        // Read through its own path, as its own computer reads it.
        ASSERT_TRUE(inTheFile(there, detail)) << "the first program's purchase never reached the file";
        stored << detail;
    }
    // On a desktop of its own, as another computer's, nobody would ask the stopped program for the
    // text it holds picked: here the test takes the display's selections from it before it stops.
    QGuiApplication::clipboard()->setText(QStringLiteral("-"), QClipboard::Selection);
    QGuiApplication::clipboard()->setText(QStringLiteral("-"), QClipboard::Clipboard);
    QTest::qWait(200);
    first->stop();

    Workstation second(here, places);
    ASSERT_TRUE(second.letsTheHolderGo());
    ASSERT_TRUE(second.atLogin());
    ASSERT_TRUE(second.logIn());
    ASSERT_TRUE(second.openPurchases());
    for (int n = 1; n <= 2; ++n) {
        const QString detail = QStringLiteral("Relevo %1").arg(n);
        ASSERT_TRUE(second.storePurchase(detail, "700"));
        EXPECT_TRUE(inTheFile(here, detail)) << "the second program's purchase never reached the file";
        stored << detail;
    }

    first->resume();
    const std::vector<unsigned long> before = first->windowsShown();
    ASSERT_TRUE(first->storePurchase(QStringLiteral("Despues"), "1000"));
    EXPECT_TRUE(first->toldInABox(before))
        << "the program let go of stored its purchase without a word to its user";
    first.reset();

    ASSERT_TRUE(second.storePurchase(QStringLiteral("Relevo 3"), "700"));
    EXPECT_TRUE(inTheFile(here, QStringLiteral("Relevo 3"))) << "the second program's last purchase";
    stored << QStringLiteral("Relevo 3");
    ASSERT_TRUE(second.close());

    EXPECT_EQ(shell(here, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"))
        << "the file is damaged";
    for (const QString& detail : stored)
        EXPECT_EQ(purchasesNamed(here, detail), 1)
            << "a purchase shown as stored is gone: " << qPrintable(detail);
    EXPECT_EQ(purchasesNamed(here, QStringLiteral("Despues")), 0)
        << "the program let go of stored a purchase after another workstation took the firm";
}

int main(int argc, char** argv) {
    // This program started again as another computer's program: its namespaces first, then the
    // program itself in its place.
    if (argc >= 4 && qstrcmp(argv[1], "--another-computer") == 0) {
        if (!anothercomputer::become(QByteArray(), QString::fromLocal8Bit(argv[2])).isEmpty())
            return kNoOtherComputer;
        ::execv(argv[3], argv + 3);
        return kNoOtherComputer;
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
