#include "RealProgram.h"

#include "../../../platform/data/bench/BenchFirm.h"

#include "data/Passwords.h"
#include "host/Services.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <X11/Xlib.h>

#include <sqlite3.h>
#include <unistd.h>

namespace windowbench {

namespace {

void sleepPump() {
    usleep(1000);
}

// With TORVANE_BENCH_SHOTS=<folder>, the screen of every finished paint is kept there to look at.
void keepShot(XInput& hand, const QString& what) {
    static int n = 0;
    const QString folder = qEnvironmentVariable("TORVANE_BENCH_SHOTS");
    if (folder.isEmpty()) return;
    (void)hand.screen().save(
        QStringLiteral("%1/%2-%3.png").arg(folder).arg(++n, 3, 10, QLatin1Char('0')).arg(what));
}

} // namespace

FirmFolder::FirmFolder(int clients) : FirmFolder(bench::firmOf(clients).path) {}

FirmFolder::FirmFolder(const QString& firmFile) {
    const QString db = QDir(dir_.path()).filePath(QStringLiteral("quarnel.db"));
    if (!QFile::copy(firmFile, db)) return;
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    hash_ = data::passwords::hashForStorage(kBenchPassword);
    sqlite3* h = nullptr;
    if (sqlite3_open(db.toUtf8().constData(), &h) != SQLITE_OK) {
        sqlite3_close(h);
        return;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "insert into usuario (nombre, pasword, accesocaja, accesocliente, accesocompras, "
                       "accesocredito) values (?, ?, -1, -1, -1, -1)",
                       -1, &st, nullptr);
    bench::bindText(st, 1, host::osUserName());
    bench::bindText(st, 2, hash_);
    ok_ = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    sqlite3_close(h);
}

bool waitForTheTitleIndex(const QString& folder) {
    const QByteArray file = QDir(folder).filePath(QStringLiteral("quarnel.db")).toUtf8();
    for (const double begin = nowMs(); nowMs() - begin < 600000; usleep(200000)) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            continue;
        }
        sqlite3_stmt* st = nullptr;
        bool built = false;
        if (sqlite3_prepare_v2(
                db,
                "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'expediente_trigramas_filas') "
                "AND NOT EXISTS (SELECT 1 FROM sqlite_master WHERE name LIKE '%_nuevos')",
                -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            built = sqlite3_column_int(st, 0) != 0;
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (built) return true;
    }
    return false;
}

RealProgram::RealProgram(const QString& executable, const QString& folder, ScreenWatch& watch, XInput& hand,
                         const QString& callgrindFolder)
    : watch_(watch), hand_(hand), counting_(!callgrindFolder.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("TORVANE_TESTING"));
    // The program tells the time of its own password check, read back after the login.
    const QString rules = env.value(QStringLiteral("QT_LOGGING_RULES"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), (rules.isEmpty() ? QString() : rules + QLatin1Char(';')) +
                                                       QStringLiteral("torvane.passwords.debug=true"));
    process_.setProcessEnvironment(env);
    if (said_.open()) process_.setStandardErrorFile(said_.fileName());
    process_.setStandardOutputFile(QProcess::nullDevice());
    launchedMs_ = nowMs();
    if (counting_)
        process_.start(QStringLiteral("valgrind"),
                       {QStringLiteral("--tool=callgrind"), QStringLiteral("--instr-atstart=no"),
                        QStringLiteral("--callgrind-out-file=%1/callgrind.out.%p").arg(callgrindFolder),
                        executable, QStringLiteral("--data-dir"), folder});
    else
        process_.start(executable, {QStringLiteral("--data-dir"), folder});
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("%1 did not start").arg(executable);
        return;
    }
    // The login window by its caption: an upgrade's progress window comes up before it, for as long as
    // the upgrade takes.
    const auto loginWindow = [this]() -> std::optional<QRect> {
        for (const XInput::Window& w : hand_.windowsOf(pid()))
            if (w.title == QLatin1String("Logueo")) return w.area;
        return std::nullopt;
    };
    while (!(loginArea_ = loginWindow())) {
        if (nowMs() - launchedMs_ > (counting_ ? 600000 : 300000) || process_.state() != QProcess::Running) {
            error_ = QStringLiteral("no login window");
            return;
        }
        usleep(5000);
    }
    settle(300);
}

std::optional<double> RealProgram::loginPaintedMs() const {
    if (!loginArea_) return std::nullopt;
    const std::vector<ScreenChange> changes = watch_.changesSince(launchedMs_);
    // The login window's coming up: the last window mapped over its place.
    double from = -1;
    for (const ScreenChange& c : changes)
        if (c.mapped && c.area.contains(loginArea_->center())) from = c.atMs;
    if (from < 0) return std::nullopt;
    // Its finished paint: the last drawing before the first pause of a paint's quiet time.
    double end = from;
    const double quiet = PaintRule{}.quietMs;
    for (const ScreenChange& c : changes) {
        if (c.atMs < from) continue;
        if (c.atMs - end > quiet) break;
        end = c.atMs;
    }
    return end - launchedMs_;
}

std::optional<double> RealProgram::lastPasswordCheckMs() {
    QFile said(said_.fileName());
    if (!said.open(QIODevice::ReadOnly)) return std::nullopt;
    std::optional<double> last;
    for (const QByteArray& line : said.readAll().split('\n'))
        if (const qsizetype at = line.indexOf(" us: a password checked"); at > 0) {
            const qsizetype from = line.lastIndexOf(' ', at - 1) + 1;
            last = line.mid(from, at - from).toDouble() / 1000.0;
        }
    return last;
}

RealProgram::~RealProgram() {
    // What the program said besides its checks' times, for whoever reads the benchmark's output.
    if (QFile said(said_.fileName()); said.open(QIODevice::ReadOnly))
        for (const QByteArray& line : said.readAll().split('\n'))
            if (!line.isEmpty() && !line.contains(" us: a password checked"))
                std::fprintf(stderr, "%s\n", line.constData());
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

double RealProgram::cpuMs() const {
    // The process's user and system time, in clock ticks: every thread's, those that ended included
    // (an upgrade's work runs on a thread of its own).
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid()));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command's name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void RealProgram::settle(double quietMs) {
    waitForStillScreen(watch_, counting_ ? std::max(quietMs, 3000.0) : quietMs, sleepPump,
                       counting_ ? 600000 : 30000);
}

PaintRule RealProgram::rule(PaintRule::Start start) const {
    PaintRule r;
    r.start = start;
    if (counting_) {
        // Under callgrind the program draws some ten times slower, with pauses between.
        r.quietMs = 3000;
        r.timeoutMs = 600000;
    }
    return r;
}

void RealProgram::countFrom() {
    if (counting_)
        QProcess::execute(QStringLiteral("callgrind_control"),
                          {QStringLiteral("--instr=on"), QString::number(pid())});
}

void RealProgram::countTo(const QString& step) {
    if (!counting_) return;
    QProcess::execute(QStringLiteral("callgrind_control"),
                      {QStringLiteral("--dump=") + step, QString::number(pid())});
    QProcess::execute(QStringLiteral("callgrind_control"),
                      {QStringLiteral("--instr=off"), QString::number(pid())});
}

std::optional<QRect> RealProgram::mainWindowArea() {
    if (mainId_)
        if (const std::optional<QRect> area = hand_.areaOf(mainId_)) return area;
    for (const XInput::Window& w : hand_.windowsOf(pid()))
        if (w.area.size() == places_.windowSize()) {
            mainId_ = w.id;
            return w.area;
        }
    return std::nullopt;
}

std::optional<FinishedPaint> RealProgram::logIn(const QString& password) {
    // The user's name is offered; the focus starts in "Usuario" or in the password, as the release
    // has it: a click puts it in the password box.
    std::optional<QRect> login;
    for (const XInput::Window& w : hand_.windowsOf(pid()))
        if (w.title == QLatin1String("Logueo")) login = w.area;
    if (!login) return std::nullopt;
    hand_.moveTo(login->topLeft() + places_.loginPasswordBox());
    hand_.pressLeft();
    hand_.releaseLeft();
    // The window manager holds a click until it has seen it while the keys go straight on: a hand
    // faster than a person's would type into the box the focus leaves.
    settle(300);
    hand_.typeText(password);
    settle(150);
    keepShot(hand_, QStringLiteral("typed"));
    PaintRule r = rule(PaintRule::Start::NewWindow);
    panel_.reset();
    r.animations = [this]() -> std::vector<QRect> {
        // Looked at again now and then: the window is centred once it is up.
        if (nowMs() - panelSeenAt_ > 20) {
            panelSeenAt_ = nowMs();
            if (const std::optional<QRect> main = mainWindowArea())
                panel_ = places_.alertPanel().translated(main->topLeft());
        }
        if (panel_) return {*panel_};
        return {};
    };
    countFrom();
    const double t0 = nowMs();
    hand_.key("Return");
    const std::optional<FinishedPaint> paint = waitForFinishedPaint(watch_, t0, r, sleepPump);
    countTo(QStringLiteral("login"));
    keepShot(hand_, QStringLiteral("login"));
    settle(300);
    return paint;
}

double RealProgram::uiThreadCpuMs() const {
    // The first figure of the thread group leader's scheduler statistics: its time on a processor,
    // in nanoseconds. The leader is the thread the program's windows live on.
    QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid()));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().split(' ').value(0).toDouble() / 1e6;
}

std::optional<FinishedPaint> RealProgram::click(const MainWindowPlaces::Place& place,
                                                PaintRule::Start start) {
    const std::optional<QRect> main = mainWindowArea();
    if (!main) return std::nullopt;
    // From elsewhere, so that the control sees the pointer arrive (the toolbar's button under it).
    hand_.moveTo(main->topLeft() + QPoint(2, 2));
    hand_.moveTo(main->topLeft() + place.at);
    // The hover marks and a tool tip come and go before the click.
    settle(800);
    hand_.pressLeft();
    settle(100);
    countFrom();
    const double cpu0 = uiThreadCpuMs();
    const double t0 = nowMs();
    hand_.releaseLeft();
    std::optional<FinishedPaint> paint = waitForFinishedPaint(watch_, t0, rule(start), sleepPump);
    lastClickUiCpuMs_ = uiThreadCpuMs() - cpu0;
    countTo(place.what);
    keepShot(hand_, place.what);
    return paint;
}

bool RealProgram::closeOpened(const MainWindowPlaces::Place& place) {
    if (!mainId_) return false;
    switch (place.close) {
    case MainWindowPlaces::Close::Escape:
        hand_.key("Escape");
        break;
    case MainWindowPlaces::Close::PanelButton: {
        // The panel lies in the main window, which stays on screen.
        const std::optional<QRect> main = mainWindowArea();
        if (!main) return false;
        hand_.moveTo(main->topLeft() + place.closeAt);
        hand_.pressLeft();
        hand_.releaseLeft();
        break;
    }
    case MainWindowPlaces::Close::WindowManager:
        for (const XInput::Window& w : hand_.windowsOf(pid()))
            if (w.id != mainId_) hand_.closeWindow(w.id);
        break;
    }
    const double begin = nowMs();
    for (;;) {
        bool back = false;
        for (const XInput::Window& w : hand_.windowsOf(pid()))
            back = back || w.id == mainId_;
        if (back && (place.opensOverMain || hand_.windowsOf(pid()).size() == 1)) break;
        if (nowMs() - begin > (counting_ ? 120000 : 5000)) return false;
        usleep(5000);
    }
    settle(300);
    return true;
}

} // namespace windowbench
