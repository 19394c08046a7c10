// The program's start-up figures:
//   - the program process up to its database check (no window);
//   - from the start-up steps to the login window painted;
//   - from Enter in the password box to the main window painted with its four due-date counts, on
//     the benchmark firm of 50,000 clients, 100,000 case files and 300,000 notices; the deliberate
//     Argon2id check of the password is part of it and is timed alone in the same rounds
//     ("check_ms"), the login's own part being the rest ("own_ms");
//   - the main window's own share: made and shown, to painted;
//   - torvane --check on the benchmark firm against the stock shell's PRAGMA integrity_check, in
//     turns, on the firm's file and on fresh copies (each process's wall time).
// The windows are timed as the user meets them: on a display of their own with a window manager
// and a tray (see VirtualDisplay.h), the key pressed through the X server, to the finished paint
// on the screen (see ScreenWatch.h), with the agenda coming up minimised in the tray and the alert
// panel sliding in as shipped (its frames are later states of the window and are not counted).
// Each round is timed by hand ("Time" is the mean of the rounds, median_ms their median); the
// first round is the session's first ("first_ms"). app_windows_by_hand times the login in a fresh
// program every time. Run: build/app/mainwindow/app_startup_bench (TORVANE_BENCH_DISPLAY=:N uses
// that display instead of its own).
#include "../../../platform/data/bench/BenchFirm.h"
#include "../../../platform/data/bench/Interleaved.h"
#include "WindowBench.h"

#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "data/Passwords.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "login/LoginWindow.h"
#include "mainwindow/MainWindow.h"
#include "startup/Startup.h"
#include "widgets/Intrinsics.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

using windowbench::FinishedPaint;
using windowbench::hand;
using windowbench::PaintRule;
using windowbench::Rounds;
using windowbench::watch;
using windowbench::windowTiming;

const QString kPassword = QStringLiteral("jefe");

// A firm folder with its administrator, made once.
QString smallFirmFolder() {
    static QTemporaryDir dir;
    static const bool made = [] {
        data::DataEnvironment env;
        app::StartOptions options;
        options.dataDir = dir.path();
        const auto r =
            app::start(env, options, [](const QString&) { return std::optional<QString>("jefe"); });
        if (r.exitCode != app::StartOk) std::abort();
        data::DataEnvironment::setCurrent(nullptr);
        return true;
    }();
    (void)made;
    return dir.path();
}

void BM_ProgramProcessToDatabaseReady(benchmark::State& state) {
    const QString folder = smallFirmFolder();
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TORVANE_BINARY),
                {QStringLiteral("--data-dir"), folder, QStringLiteral("--check")});
        if (!p.waitForFinished(10000) || p.exitCode() != 0) state.SkipWithError("torvane --check failed");
    }
}
BENCHMARK(BM_ProgramProcessToDatabaseReady)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_StartStepsToLoginPainted(benchmark::State& state) {
    if (!windowbench::displayReady(state)) return;
    const QString folder = smallFirmFolder();
    Rounds rounds;
    for (auto _ : state) {
        const double t0 = windowbench::nowMs();
        data::DataEnvironment env;
        app::StartOptions options;
        options.dataDir = folder;
        if (app::start(env, options, nullptr).exitCode != app::StartOk) state.SkipWithError("start failed");
        auto login = std::make_unique<app::LoginWindow>();
        login->show();
        if (!rounds.add(state, windowbench::waitForFinishedPaint(watch(), t0, {}, windowbench::pumpEvents)))
            break;
        state.PauseTiming();
        login.reset();
        data::DataEnvironment::setCurrent(nullptr);
        windowbench::settle(watch(), 200);
        state.ResumeTiming();
    }
    rounds.report(state);
}
BENCHMARK(BM_StartStepsToLoginPainted)->Apply(windowTiming)->Iterations(10);

// The benchmark firm with the system user (the name the login window offers), open as the
// program's data environment.
data::DataEnvironment& bigFirm() {
    static data::DataEnvironment env;
    static QString hash;
    static const bool opened = [] {
        if (!env.open(bench::firm().path, data::OpenMode::ExistingOnly).ok()) std::abort();
        hash = data::passwords::hashForStorage(kPassword);
        if (!env.execute(QStringLiteral("insert into usuario (nombre, pasword) values (?, ?)"),
                         {host::osUserName(), hash})
                 .ok())
            std::abort();
        return true;
    }();
    (void)opened;
    data::DataEnvironment::setCurrent(&env);
    return env;
}

// torvane --check on the benchmark firm, as the user runs it by hand (the process: the database's
// full check of the whole file, the key tables compared with their rows, the start-up steps),
// against the stock shell's PRAGMA integrity_check of the same file, each a process of its own, in
// turns (goal: at most 1.2 times as long). With `fresh`, each runs on a copy of the firm's file made
// just before it (the first run on a fresh copy, as after a restore); else on the firm's own file,
// whose pages the system keeps cached after the first round. Skipped without the sqlite3 program.
void BM_CheckCommand_vs_StockIntegrityCheck(benchmark::State& state) {
    const bool fresh = state.range(0) != 0;
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 program is not installed");
        return;
    }
    data::DataEnvironment& env = bigFirm();
    // The firm's file whole, without its log: a copy of the file alone is the firm.
    if (!env.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).ok()) std::abort();
    const QString firmFile = bench::firm().path;
    QTemporaryDir copies;
    const QString copy = copies.filePath(QStringLiteral("quarnel.db"));
    const auto fileToCheck = [&] {
        if (!fresh) return firmFile;
        bench::copyFirmFile(firmFile, copy);
        return copy;
    };
    // The CPU of the processes this one has waited for, in ms.
    const auto childrenCpuMs = [] {
        rusage used{};
        getrusage(RUSAGE_CHILDREN, &used);
        return double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1e3 +
               double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) * 1e-3;
    };
    const auto run = [&](const QString& program, const QStringList& arguments, std::vector<double>& wall,
                         std::vector<double>& cpu) {
        QProcess p;
        const double w0 = bench::clockMs(CLOCK_MONOTONIC), c0 = childrenCpuMs();
        p.start(program, arguments);
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            state.SkipWithError(qPrintable(program + QStringLiteral(" failed: ") +
                                           QString::fromUtf8(p.readAllStandardError())));
        wall.push_back(bench::clockMs(CLOCK_MONOTONIC) - w0);
        cpu.push_back(childrenCpuMs() - c0);
    };
    std::vector<double> ours, oursCpu, peer, peerCpu, ratio;
    bench::inTurns(
        state,
        [&] {
            const QString file = fileToCheck();
            run(QStringLiteral(TORVANE_BINARY),
                {QStringLiteral("--data-dir"), QFileInfo(file).absolutePath(), QStringLiteral("--check")},
                ours, oursCpu);
        },
        [&] {
            const QString file = fileToCheck();
            run(shell, {file, QStringLiteral("PRAGMA integrity_check")}, peer, peerCpu);
        });
    for (std::size_t i = 0; i < ours.size() && i < peer.size(); ++i)
        ratio.push_back(ours[i] / std::max(peer[i], 1e-9));
    state.counters["clients"] = bench::kClients;
    state.counters["ours_wall_ms"] = bench::medianOf(ours);
    state.counters["peer_wall_ms"] = bench::medianOf(peer);
    state.counters["ours_cpu_ms"] = bench::medianOf(oursCpu);
    state.counters["peer_cpu_ms"] = bench::medianOf(peerCpu);
    state.counters["ours_over_peer"] = bench::medianOf(ratio);
    if (!ratio.empty()) state.counters["ours_over_peer_max"] = *std::max_element(ratio.begin(), ratio.end());
    bench::countLoad(state);
}
BENCHMARK(BM_CheckCommand_vs_StockIntegrityCheck)
    ->ArgName("fresh")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

// The main window's alert panel on the screen: its slide's frames fall inside it.
PaintRule slideLeftOut(const std::unique_ptr<app::MainWindow>& main) {
    PaintRule rule;
    rule.animations = [&main]() -> std::vector<QRect> {
        if (!main) return {};
        if (auto* panel = main->findChild<QWidget*>(QStringLiteral("xpFrame1")))
            return {windowbench::screenArea(panel)};
        return {};
    };
    return rule;
}

void BM_EnterToMainWindowPainted(benchmark::State& state) {
    if (!windowbench::displayReady(state)) return;
    data::DataEnvironment& env = bigFirm();
    QVariant stored;
    (void)env.queryValue(QStringLiteral("select pasword from usuario where nombre = ?"), {host::osUserName()},
                         &stored);
    Rounds rounds;
    std::vector<double> check;
    int cedulas = -1;
    for (auto _ : state) {
        state.PauseTiming();
        auto login = std::make_unique<app::LoginWindow>();
        login->show();
        windowbench::settle(watch(), 300);
        // The login opens in "Usuario", the system user's name offered: Tab to the password.
        hand().key("Tab");
        hand().typeText(kPassword);
        windowbench::settle(watch(), 150);
        std::unique_ptr<app::MainWindow> main;
        // As the program does on a good login.
        QObject::connect(login.get(), &app::LoginWindow::loggedIn, [&] {
            main = std::make_unique<app::MainWindow>();
            main->show();
            login->close();
        });
        const PaintRule rule = slideLeftOut(main);
        state.ResumeTiming();
        const double t0 = windowbench::nowMs();
        hand().key("Return");
        const std::optional<FinishedPaint> paint =
            windowbench::waitForFinishedPaint(watch(), t0, rule, windowbench::pumpEvents);
        state.PauseTiming();
        if (!rounds.add(state, paint)) break;
        // The check alone, right after: the login's own part is the rest.
        const double c0 = windowbench::nowMs();
        (void)data::passwords::verify(stored, kPassword);
        check.push_back(windowbench::nowMs() - c0);
        windowbench::settle(watch(), 300); // the slide ends
        if (main) cedulas = main->findChild<widgets::Label*>(QStringLiteral("Label11"))->text().toInt();
        main.reset();
        login.reset();
        windowbench::settle(watch(), 200);
        state.ResumeTiming();
    }
    rounds.report(state);
    state.counters["check_ms"] = bench::medianOf(check);
    if (!rounds.ms.empty()) state.counters["own_ms"] = bench::medianOf(rounds.ms) - bench::medianOf(check);
    state.counters["cedulas"] = cedulas;
}
BENCHMARK(BM_EnterToMainWindowPainted)->Apply(windowTiming)->Iterations(10);

// The window's own share: its design, pictures, counts and first paint, without the password check
// (the agenda comes once the alert panel is in).
void BM_MainWindowPainted(benchmark::State& state) {
    if (!windowbench::displayReady(state)) return;
    bigFirm();
    Rounds rounds;
    for (auto _ : state) {
        std::unique_ptr<app::MainWindow> main;
        const PaintRule rule = slideLeftOut(main);
        const double t0 = windowbench::nowMs();
        main = std::make_unique<app::MainWindow>();
        main->show();
        if (!rounds.add(state, windowbench::waitForFinishedPaint(watch(), t0, rule, windowbench::pumpEvents)))
            break;
        state.PauseTiming();
        windowbench::settle(watch(), 300);
        main.reset();
        windowbench::settle(watch(), 200);
        state.ResumeTiming();
    }
    rounds.report(state);
}
BENCHMARK(BM_MainWindowPainted)->Apply(windowTiming)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return windowbench::runWindowBenchmarks(argc, argv);
}
