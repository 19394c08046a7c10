// The main window's case search on the firm of 100,000 case files: one keystroke in the number or
// title box reopens the case files with the search and rebinds the result grid. Each benchmark
// types one text a keystroke at a time and reports the time a keystroke.

#include "BenchFirm.h"

#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "mainwindow/CaseSearch.h"
#include "mainwindow/MainWindow.h"
#include "widgets/Intrinsics.h"

#include <QApplication>
#include <benchmark/benchmark.h>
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

void typeInto(benchmark::State& state, const char* box, const QString& text) {
    app::MainWindow& w = window();
    w.toolbarClick(11);
    for (auto _ : state) {
        for (int n = 1; n <= text.size(); ++n) {
            if (auto* line = w.findChild<widgets::TextBox*>(box)) line->setText(text.left(n));
            if (auto* memo = w.findChild<widgets::MultiLineTextBox*>(box)) memo->setText(text.left(n));
        }
        state.PauseTiming();
        if (auto* line = w.findChild<widgets::TextBox*>(box)) line->setText(QString());
        if (auto* memo = w.findChild<widgets::MultiLineTextBox*>(box)) memo->setText(QString());
        state.ResumeTiming();
    }
    // Seconds a keystroke.
    state.counters["per_key"] = benchmark::Counter(
        double(text.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rows"] = data::DataEnvironment::current().rsexpediente().recordCount();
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
    app::MainWindow& w = window();
    w.toolbarClick(11);
    auto* memo = w.findChild<widgets::MultiLineTextBox*>("Text3");
    const QString text = QStringLiteral("GONZÁLEZ c/ PÉREZ");
    for (auto _ : state) {
        state.PauseTiming();
        memo->setText(text.left(4));
        state.ResumeTiming();
        for (int n = 5; n <= text.size(); ++n)
            memo->setText(text.left(n));
    }
    state.counters["per_key"] = benchmark::Counter(
        double(text.size() - 4), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rows"] = data::DataEnvironment::current().rsexpediente().recordCount();
}

BENCHMARK(BM_NumberKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystrokeCommonLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystrokeAfterFourLetters)->Unit(benchmark::kMillisecond);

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
