// The program's start-up figures:
//   - from start to the login window on screen: the program process up to its database check,
//     and in process the start-up steps, the login window's design and its first showing;
//   - from a good login to the main window on screen with its four due-date counts, on the
//     benchmark firm of 50,000 clients, 100,000 case files and 300,000 notices; the deliberate
//     Argon2id check of the password is part of it, and the main window's own share is measured
//     apart;
//   - torvane --check on the benchmark firm (the process's wall time; its CPU is not this one's).
// Every figure is wall time beside the CPU time of the whole process. On the offscreen platform by
// default; as the user meets it, under Xvfb: QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0
// 1280x1024x24' <this program>.
#include "../../../platform/data/bench/BenchFirm.h"

#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "data/Passwords.h"
#include "host/Services.h"
#include "login/LoginWindow.h"
#include "mainwindow/MainWindow.h"
#include "startup/Startup.h"
#include "widgets/Intrinsics.h"
#include "widgets/WndShow.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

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

void BM_StartStepsToLoginOnScreen(benchmark::State& state) {
    const QString folder = smallFirmFolder();
    for (auto _ : state) {
        data::DataEnvironment env;
        app::StartOptions options;
        options.dataDir = folder;
        if (app::start(env, options, nullptr).exitCode != app::StartOk) state.SkipWithError("start failed");
        auto login = std::make_unique<app::LoginWindow>();
        login->show();
        if (!QTest::qWaitForWindowExposed(login.get())) state.SkipWithError("not exposed");
        state.PauseTiming();
        login.reset();
        data::DataEnvironment::setCurrent(nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartStepsToLoginOnScreen)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The benchmark firm with its administrator, open as the program's data environment.
data::DataEnvironment& bigFirm() {
    static data::DataEnvironment env;
    static const bool opened = [] {
        if (!env.open(bench::firm().path, data::OpenMode::ExistingOnly).ok()) std::abort();
        if (!env.execute(QStringLiteral("insert into usuario (nombre, pasword) values ('Jefeturaprima', ?)"),
                         {data::passwords::hashForStorage(QStringLiteral("jefe"))})
                 .ok())
            std::abort();
        return true;
    }();
    (void)opened;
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

void BM_GoodLoginToMainWindowWithCounts(benchmark::State& state) {
    data::DataEnvironment& env = bigFirm();
    data::DataEnvironment::setCurrent(&env);
    int cedulas = -1;
    for (auto _ : state) {
        state.PauseTiming();
        auto login = std::make_unique<app::LoginWindow>();
        login->findChild<widgets::XpTextBox*>(QStringLiteral("txtUserName"))
            ->setText(QStringLiteral("Jefeturaprima"));
        login->findChild<widgets::XpTextBox*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("jefe"));
        login->show();
        (void)QTest::qWaitForWindowExposed(login.get());
        std::unique_ptr<app::MainWindow> main;
        QObject::connect(login.get(), &app::LoginWindow::loggedIn, [&] {
            main = std::make_unique<app::MainWindow>();
            // The alert panel's 20-step slide (one second by design) follows; it is not timed here.
            if (auto* effect = main->findChild<widgets::WndShow*>(QStringLiteral("WndShow1")))
                effect->stepInterval = 0;
            main->show();
            login->close();
        });
        state.ResumeTiming();
        login->Aceptar();
        if (!main || !QTest::qWaitForWindowExposed(main.get())) state.SkipWithError("no main window");
        state.PauseTiming();
        cedulas = main->findChild<widgets::Label*>(QStringLiteral("Label11"))->text().toInt();
        main.reset();
        login.reset();
        state.ResumeTiming();
    }
    state.counters["cedulas"] = cedulas;
}
BENCHMARK(BM_GoodLoginToMainWindowWithCounts)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The window's own share: its design, pictures, counts and first showing, without the password check.
void BM_MainWindowWithCountsOnScreen(benchmark::State& state) {
    data::DataEnvironment& env = bigFirm();
    data::DataEnvironment::setCurrent(&env);
    for (auto _ : state) {
        auto main = std::make_unique<app::MainWindow>();
        if (auto* effect = main->findChild<widgets::WndShow*>(QStringLiteral("WndShow1")))
            effect->stepInterval = 0;
        main->show();
        if (!QTest::qWaitForWindowExposed(main.get())) state.SkipWithError("no main window");
        state.PauseTiming();
        main.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowWithCountsOnScreen)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::AddCustomContext("qpa_platform", QGuiApplication::platformName().toStdString());
    host::MessageBoxes::setScripted(true);
    host::AppExit::setRecording(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
