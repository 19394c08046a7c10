// The client window's figures on the benchmark firm of 50,000 clients:
//   - opening the window (its design, load and first showing);
//   - one tick of the surname search (both queries and the grid following them);
//   - saving a changed client.
// Every figure is wall time beside the CPU time of the whole process. On the offscreen platform by
// default; as the user meets it, under Xvfb: QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0
// 1280x1024x24' <this program>.
#include "../../../platform/data/bench/BenchFirm.h"

#include "XPText.h"
#include "clients/ClientsWindow.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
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

void BM_OpenClientWindow(benchmark::State& state) {
    bigFirm();
    for (auto _ : state) {
        auto w = std::make_unique<app::ClientsWindow>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) state.SkipWithError("not exposed");
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenClientWindow)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::AddCustomContext("qpa_platform", QGuiApplication::platformName().toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    data::DataEnvironment::setCurrent(nullptr);
    return 0;
}
