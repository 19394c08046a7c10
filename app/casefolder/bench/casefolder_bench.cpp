// The case folder on the benchmark firm (50,000 clients, 100,000 case files, 300,000 notices),
// with one case of 500 notices added to it:
//   - opening the folder of that case (design, load of its notices and writings, first showing);
//   - opening it firm-wide (every notice due today or later);
//   - one keystroke of the searches by notice number and of the case-file searches (requery and
//     grid refresh).

#include "../../../platform/data/bench/BenchFirm.h"
#include "XPText.h"
#include "casefolder/CaseFolderQueries.h"
#include "casefolder/CaseFolderWindow.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "widgets/WndShow.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qint64 kBusyClient = 4242;

// The firm, open as the program's data environment, with the busy case added once.
data::DataEnvironment& bigFirm(qint64* busyCase = nullptr) {
    static data::DataEnvironment env;
    static qint64 caseId = 0;
    static const bool opened = [] {
        if (!env.open(bench::firm().path, data::OpenMode::ExistingOnly).ok()) std::abort();
        auto ok = [](const data::DbResult& r) {
            if (!r.ok()) std::abort();
        };
        ok(env.execute(
            "insert into expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, "
            "jusgado) values ('PEÑA ANA', 'Peña c/ Gómez s/ daños', 4321, '2024-05-02', ?, 'Laboral 1')",
            {kBusyClient}));
        QVariant id;
        ok(env.queryValue("select max(autoexpediente) from expediente", {}, &id));
        caseId = id.toLongLong();
        ok(env.transaction([&] {
            for (int i = 0; i < 500; ++i) {
                const char* table = i % 3 == 0 ? "cedula" : i % 3 == 1 ? "mandamiento" : "oficios";
                const QString sql =
                    i % 3 == 2
                        ? QStringLiteral(
                              "insert into oficios (oficiosid, fechadevolucion, expediente, caarpetaid, "
                              "jusgado) values (?, ?, ?, ?, 'Laboral 1')")
                        : QStringLiteral(
                              "insert into %1 (%2, fechadevolucion, expediente, carpetaid, jusgado) "
                              "values (?, ?, ?, ?, 'Laboral 1')")
                              .arg(QLatin1String(table), i % 3 == 0 ? QStringLiteral("cedulaid")
                                                                    : QStringLiteral("mandamientosid"));
                if (auto r = env.execute(sql, {i, bench::firm().today.addDays(i - 250), caseId, kBusyClient});
                    !r.ok())
                    return r;
            }
            return data::DbResult{};
        }));
        return true;
    }();
    (void)opened;
    data::DataEnvironment::setCurrent(&env);
    if (busyCase) *busyCase = caseId;
    return env;
}

std::unique_ptr<app::CaseFolderWindow> openFolder() {
    auto w = std::make_unique<app::CaseFolderWindow>();
    if (auto* effect = w->findChild<widgets::WndShow*>(QStringLiteral("WndShow1"))) effect->stepInterval = 0;
    w->show();
    (void)QTest::qWaitForWindowExposed(w.get());
    return w;
}

void BM_OpenCaseFolderOfA500NoticeCase(benchmark::State& state) {
    qint64 caseId = 0;
    auto& env = bigFirm(&caseId);
    auto& c = app::context();
    c.ContextoCliente = 1;
    c.ClienteActual = QString::number(kBusyClient);
    c.ExpedienteActual = caseId;
    int notices = 0;
    for (auto _ : state) {
        auto w = openFolder();
        state.PauseTiming();
        notices =
            env.rsceddula().recordCount() + env.rsmandamiento().recordCount() + env.rsoficio().recordCount();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["notices"] = notices;
}
BENCHMARK(BM_OpenCaseFolderOfA500NoticeCase)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenCaseFolderFirmWide(benchmark::State& state) {
    auto& env = bigFirm();
    app::context().ContextoCliente = 0;
    int notices = 0;
    for (auto _ : state) {
        auto w = openFolder();
        state.PauseTiming();
        notices =
            env.rsceddula().recordCount() + env.rsmandamiento().recordCount() + env.rsoficio().recordCount();
        w.reset();
        state.ResumeTiming();
    }
    state.counters["notices"] = notices;
}
BENCHMARK(BM_OpenCaseFolderFirmWide)->Unit(benchmark::kMillisecond)->Iterations(10);

// One keystroke: the box's text grows by one character and the grid follows.
void keystrokes(benchmark::State& state, const char* box, const QStringList& texts, bool caseFiles) {
    auto& env = bigFirm();
    app::context().ContextoCliente = 0;
    auto w = openFolder();
    if (caseFiles) w->showCaseFiles();
    auto* text = w->findChild<qkxp::XPText*>(QString::fromLatin1(box));
    int i = 0;
    for (auto _ : state) {
        text->setText(texts[i++ % texts.size()]);
        QCoreApplication::processEvents();
    }
    // Counted after the timed loop: counting reads every row found, which the window does not do
    // (its grid reads the rows it shows).
    state.counters["rows"] = caseFiles ? env.rsexpediente().recordCount() : env.rsceddula().recordCount();
}

// Each typed length on its own: "1" lists a ninth of the firm's cédulas, "1234" a handful.
void BM_KeystrokeNoticeNumberSearch(benchmark::State& state) {
    const QString typed = QStringLiteral("12345").left(int(state.range(0)));
    keystrokes(state, "XPText9", {typed, typed + QStringLiteral("9")}, false);
}
BENCHMARK(BM_KeystrokeNoticeNumberSearch)->Unit(benchmark::kMillisecond)->Iterations(40)->DenseRange(1, 4);

void BM_KeystrokeCaseSurnameSearch(benchmark::State& state) {
    keystrokes(state, "XPText13", {"p", "pe", "peñ", "peña"}, true);
}
BENCHMARK(BM_KeystrokeCaseSurnameSearch)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_KeystrokeCaseNumberSearch(benchmark::State& state) {
    const QString typed = QStringLiteral("43215").left(int(state.range(0)));
    keystrokes(state, "XPText16", {typed, typed + QStringLiteral("9")}, true);
}
BENCHMARK(BM_KeystrokeCaseNumberSearch)->Unit(benchmark::kMillisecond)->Iterations(40)->DenseRange(1, 4);

// The number search's statement alone, without the window: the index on the number at work.
void BM_NumberQueryAlone(benchmark::State& state) {
    auto& env = bigFirm();
    const auto q = app::casefolder::noticesByNumber(app::casefolder::Kind::Cedula, QStringLiteral("1234"));
    for (auto _ : state)
        (void)data::ReopenRecordset(env.rsceddula(), q.sql, q.params);
    state.counters["rows"] = env.rsceddula().recordCount();
}
BENCHMARK(BM_NumberQueryAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    host::MessageBoxes::setScripted(true);
    (void)bench::firm(); // built before anything is timed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
