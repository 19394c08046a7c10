// The program's start-up figures:
//   - the program process up to its database check (no window);
//   - from the start-up steps to the login window painted;
//   - from Enter in the password box to the main window painted with its four due-date counts, on
//     the benchmark firm of 50,000 clients, 100,000 case files and 300,000 notices; the deliberate
//     Argon2id check of the password is part of it and is timed alone in the same rounds
//     ("check_ms"), the login's own part being the rest ("own_ms");
//   - the main window's own share: made and shown, to painted;
//   - torvane --check on the benchmark firm (the process's wall time; its CPU is not this one's).
// The windows are timed as the user meets them: on a display of their own with a window manager
// and a tray (see VirtualDisplay.h), the key pressed through the X server, to the finished paint
// on the screen (see ScreenWatch.h), with the agenda coming up minimised in the tray and the alert
// panel sliding in as shipped (its frames are later states of the window and are not counted).
// Each round is timed by hand ("Time" is the mean of the rounds, median_ms their median); the
// first round is the session's first ("first_ms"). app_windows_by_hand times the login in a fresh
// program every time. Run: build/app/mainwindow/app_startup_bench (TORVANE_BENCH_DISPLAY=:N uses
// that display instead of its own).
#include "../../../platform/data/bench/BenchFirm.h"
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
#include <benchmark/benchmark.h>
#include <memory>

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

// torvane --check on the benchmark firm, as the user runs it by hand: the process, the database's
// full check of the whole file (cached, as after a first run) and the start-up steps.
void BM_CheckCommandOnTheBenchmarkFirm(benchmark::State& state) {
    (void)bigFirm();
    const QString folder = QFileInfo(bench::firm().path).absolutePath();
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral(TORVANE_BINARY),
                {QStringLiteral("--data-dir"), folder, QStringLiteral("--check")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) state.SkipWithError("torvane --check failed");
    }
}
BENCHMARK(BM_CheckCommandOnTheBenchmarkFirm)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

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
