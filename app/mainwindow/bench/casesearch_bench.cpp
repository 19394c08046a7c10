// The main window's case search on the firm of 100,000 case files (TORVANE_BENCH_CLIENTS=200000: 400,000):
// each key typed into the number or title box reopens the case files with the search and rebinds
// the result grid. Each benchmark types one text a key at a time into the shown window, as a user
// does, and times each key from the key press to the result grid painted: the time a keystroke
// (per_key) and the slowest key of the text (slowest_key_ms, its median over the rounds). On the
// offscreen platform by default; under Xvfb:
// QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' <this program>.

#include "BenchFirm.h"
#include "Interleaved.h"
#include "PaintCount.h"

#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "mainwindow/CaseSearch.h"
#include "mainwindow/MainWindow.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

struct OpenFirm {
    data::DataEnvironment env;
    OpenFirm() {
        if (!env.open(bench::firm().path, data::OpenMode::ExistingOnly).ok()) std::abort();
        data::DataEnvironment::setCurrent(&env);
        host::MessageBoxes::setScripted(true);
    }
};

// Made on first use; destroyed before the application object.
std::unique_ptr<OpenFirm> openFirm;
std::unique_ptr<app::MainWindow> mainWindow;

app::MainWindow& window() {
    if (!mainWindow) {
        openFirm = std::make_unique<OpenFirm>();
        mainWindow = std::make_unique<app::MainWindow>();
    }
    return *mainWindow;
}

struct SearchPanel {
    QWidget* box = nullptr;
    bench::PaintCount* gridPaints = nullptr;
};

SearchPanel panel(const char* name) {
    app::MainWindow& w = window();
    if (!w.isVisible()) {
        w.show();
        (void)QTest::qWaitForWindowExposed(&w);
    }
    w.toolbarClick(11);
    SearchPanel p;
    p.box = w.findChild<QWidget*>(QString::fromLatin1(name));
    auto* grid = w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"));
    if (!p.box || !grid) std::abort();
    p.gridPaints = bench::PaintCount::on(grid->viewport());
    p.box->setFocus();
    return p;
}

void clear(QWidget* box) {
    if (auto* line = qobject_cast<widgets::TextBox*>(box)) line->setText(QString());
    if (auto* memo = qobject_cast<widgets::MultiLineTextBox*>(box)) memo->setText(QString());
    QCoreApplication::processEvents();
}

// One key typed and the grid painted after it; its wall time in ms.
double typeKey(const SearchPanel& p, QChar key) {
    const double start = bench::clockMs(CLOCK_MONOTONIC);
    p.gridPaints->paints = 0;
    QTest::keyClicks(p.box, QString(key));
    QDeadlineTimer deadline(10000);
    while (p.gridPaints->paints == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return bench::clockMs(CLOCK_MONOTONIC) - start;
}

void typeInto(benchmark::State& state, const char* box, const QString& text, qsizetype typedBefore = 0) {
    const SearchPanel p = panel(box);
    std::vector<double> slowest;
    for (auto _ : state) {
        state.PauseTiming();
        clear(p.box);
        QTest::keyClicks(p.box, text.left(typedBefore));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        double worst = 0;
        for (qsizetype n = typedBefore; n < text.size(); ++n) {
            const double ms = typeKey(p, text[n]);
            worst = std::max(worst, ms);
            if (qEnvironmentVariableIsSet("TORVANE_BENCH_EACH_KEY"))
                std::fprintf(stderr, "%s %.1f ms\n", qPrintable(text.left(n + 1)), ms);
        }
        slowest.push_back(worst);
    }
    // Seconds a keystroke.
    state.counters["per_key"] =
        benchmark::Counter(double(text.size() - typedBefore),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["slowest_key_ms"] = bench::medianOf(slowest);
    state.counters["rows"] = data::DataEnvironment::current().rsexpediente().recordCount();
    clear(p.box);
}

void BM_NumberKeystroke(benchmark::State& state) {
    typeInto(state, "Text1", QStringLiteral("45123"));
}
void BM_TitleKeystroke(benchmark::State& state) {
    typeInto(state, "Text3", QStringLiteral("GONZÁLEZ c/ PÉREZ"));
}
void BM_TitleKeystrokeCommonLetters(benchmark::State& state) {
    typeInto(state, "Text3", QStringLiteral("da"));
}
// A title typed on from a first word: only the keystrokes after "GONZ".
void BM_TitleKeystrokeAfterFourLetters(benchmark::State& state) {
    typeInto(state, "Text3", QStringLiteral("GONZÁLEZ c/ PÉREZ"), 4);
}
// Texts found in no title: every key of them reads what a search can read for it.
void BM_TitleKeystrokeNothingFound(benchmark::State& state) {
    typeInto(state, "Text3", QStringLiteral("xq"));
}
void BM_TitleKeystrokeRareThenNothing(benchmark::State& state) {
    typeInto(state, "Text3", QStringLiteral("perjuicios zz"));
}

BENCHMARK(BM_NumberKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystrokeCommonLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystrokeAfterFourLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystrokeNothingFound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystrokeRareThenNothing)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mainWindow.reset();
    data::DataEnvironment::setCurrent(nullptr);
    openFirm.reset();
    return 0;
}
