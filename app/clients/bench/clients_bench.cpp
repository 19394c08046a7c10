// The client window's figures on the benchmark firm of 50,000 clients:
//   - from the click on the main window's "Clientes" to the client window painted, as the user
//     opens it (see app/mainwindow/bench/WindowBench.h: a display of its own with a window
//     manager, the click through the X server, the finished paint on the screen); closed by the
//     user between rounds, the first round being the session's first;
//   - one tick of the surname search (both queries and the grid following them);
//   - saving a changed client.
// Every figure is wall time beside the CPU time of the whole process.
// Run: build/app/clients/app_clients_bench (TORVANE_BENCH_DISPLAY=:N uses that display instead).
#include "../../../platform/data/bench/BenchFirm.h"
#include "WindowBench.h"

#include "XPText.h"
#include "clients/ClientsWindow.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "mainwindow/MainWindow.h"
#include "widgets/DataControls.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

data::DataEnvironment& bigFirm() {
    static data::DataEnvironment env;
    static const bool opened = [] {
        if (!env.open(bench::firm().path, data::OpenMode::ExistingOnly).ok()) std::abort();
        data::DataEnvironment::setCurrent(&env);
        host::MessageBoxes::setScripted(true);
        return true;
    }();
    (void)opened;
    return env;
}

// The user's click on "Clientes" in the main window, to the client window's finished paint.
void BM_ClientesClickToClientWindowPainted(benchmark::State& state) {
    if (!windowbench::displayReady(state)) return;
    bigFirm();
    auto main = std::make_unique<app::MainWindow>();
    main->show();
    windowbench::settle(windowbench::watch(), 300); // the alert panel's slide ends
    auto* clientes = main->findChild<QWidget*>(QStringLiteral("Image2"));
    windowbench::Rounds rounds;
    for (auto _ : state) {
        state.PauseTiming();
        const double t0 = windowbench::click(windowbench::hand(), windowbench::watch(), clientes);
        state.ResumeTiming();
        const auto paint =
            windowbench::waitForFinishedPaint(windowbench::watch(), t0, {}, windowbench::pumpEvents);
        state.PauseTiming();
        if (!rounds.add(state, paint)) break;
        // The user closes it again; the main window comes back.
        if (QWidget* w = app::Modules::openWindow(QStringLiteral("Form2"))) w->close();
        windowbench::settle(windowbench::watch(), 300);
        state.ResumeTiming();
    }
    rounds.report(state);
}
BENCHMARK(BM_ClientesClickToClientWindowPainted)->Apply(windowbench::windowTiming)->Iterations(10);

// A surname being typed: each keystroke's search, as the timer's tick runs it.
void BM_SurnameSearchKeystroke(benchmark::State& state) {
    bigFirm();
    app::ClientsWindow w;
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    auto* surname = w.findChild<qkxp::XPText*>(QStringLiteral("XPText4"));
    auto* grid = w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"));
    const QStringList typed = {QStringLiteral("g"), QStringLiteral("go"), QStringLiteral("gon"),
                               QStringLiteral("gonz")};
    int i = 0, rows = 0;
    for (auto _ : state) {
        surname->setText(typed[i++ % typed.size()]);
        w.searchTick();
        QCoreApplication::processEvents(); // the grid repaints
        rows = grid->gridModel() ? grid->gridModel()->rowCount() : 0;
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SurnameSearchKeystroke)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void BM_SaveClient(benchmark::State& state) {
    data::DataEnvironment& env = bigFirm();
    app::ClientsWindow w;
    auto* number = w.findChild<qkxp::XPText*>(QStringLiteral("XPText14"));
    // Pick the client numbered like the firm's 25,000th client.
    QVariant inscrip;
    (void)env.queryValue(QStringLiteral("select inscrip from clientes where autoinscrip = 25000"), {},
                         &inscrip);
    number->setText(inscrip.toString());
    w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2"))->clickRow(0);
    if (w.shownClient() != 25000) state.SkipWithError("client not picked");
    auto* address = w.findChild<qkxp::XPText*>(QStringLiteral("XPText3"));
    int n = 0;
    for (auto _ : state) {
        address->setText(QStringLiteral("Mitre %1").arg(++n));
        w.saveClient();
    }
    QVariant stored;
    (void)env.queryValue(QStringLiteral("select Dir from clientes where autoinscrip = 25000"), {}, &stored);
    if (stored.toString() != QStringLiteral("Mitre %1").arg(n)) state.SkipWithError("not saved");
}
BENCHMARK(BM_SaveClient)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    return windowbench::runWindowBenchmarks(argc, argv);
}
