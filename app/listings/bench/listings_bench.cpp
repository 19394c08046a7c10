// The listings on the firm of 300,000 notices (100,000 each of cédulas, mandamientos and oficios)
// and 100,000 case files: the time from the menu click to the first page of the preview, for the
// largest listing of each notice layout and a dated one, and for whole court rounds (three and
// four previews).

#include "BenchFirm.h"

#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "listings/MassMailing.h"
#include "listings/mail.h"
#include "mail/MailSender.h"
#include "report/Reports.h"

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
        host::Clock::set(QDateTime(bench::firm().today, QTime(9, 0)));
        (void)env.execute(QStringLiteral("update DatosGim set email = 'estudio@quarnel.com.ar'"));
    }
};

// Made on first use; destroyed before the application object.
std::unique_ptr<OpenFirm> openFirm;
std::unique_ptr<app::mail> menuForm;

app::mail& form() {
    if (!menuForm) {
        openFirm = std::make_unique<OpenFirm>();
        menuForm = std::make_unique<app::mail>();
    }
    return *menuForm;
}

void BM_Listing(benchmark::State& state, const char* item) {
    app::mail& f = form();
    for (auto _ : state) {
        f.itemClick(QString::fromLatin1(item)); // returns with the preview's first page laid out and drawn
        state.PauseTiming();
        QCoreApplication::processEvents(); // the rest of the pages are counted in idle time
        state.ResumeTiming();
    }
    state.counters["rows"] = double(data::DataEnvironment::current().rsceddula().recordCount() +
                                    data::DataEnvironment::current().rsmandamiento().recordCount() +
                                    data::DataEnvironment::current().rsoficio().recordCount());
}

void BM_CourtRound(benchmark::State& state, const char* item, const char* court) {
    app::mail& f = form();
    app::context().JuzgadoListado = QString::fromLatin1(court);
    for (auto _ : state) {
        f.itemClick(QString::fromLatin1(item));
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// 50,000 addressed clients into batches of fifty and their mailto: links.
void BM_MailBatchesToUrls(benchmark::State& state) {
    std::vector<app::mailing::Recipient> clients;
    for (int i = 1; i <= 50000; ++i)
        clients.push_back({QStringLiteral("cliente%1@correo.com.ar").arg(i), std::nullopt});
    const QString body = app::mailing::circularText(app::mailing::Circular::Fiestas).body;
    qsizetype bytes = 0;
    for (auto _ : state) {
        for (const auto& batch : app::mailing::batchRecipients(clients))
            bytes +=
                app::mailtoUrl({QStringLiteral("estudio@quarnel.com.ar"), QString(), batch.bcc,
                                QStringLiteral("              Saludos en estas fiestas de Estudio"), body})
                    .size();
    }
    benchmark::DoNotOptimize(bytes);
}

// The whole circular to every client of the firm (50,000, two thirds with an address), the mail
// program's start recorded instead of done.
void BM_CircularToEveryClient(benchmark::State& state) {
    app::mail& f = form();
    host::Launcher::setRecording(true, true);
    for (auto _ : state) {
        host::Launcher::clearRecord();
        f.itemClick(QStringLiteral("comuni"));
    }
    state.counters["mails"] = double(host::Launcher::started().size());
}

BENCHMARK(BM_MailBatchesToUrls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CircularToEveryClient)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Listing, ceduavence, "ceduavence")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Listing, mandaavencer, "mandaavencer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Listing, todaslascedu, "todaslascedu")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Listing, mandatodo, "mandatodo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Listing, ofitodos, "ofitodos")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Listing, ceduvence, "ceduvence")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CourtRound, jusgaretira_all, "jusgaretira", "De todos los Juzgados")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CourtRound, jusganoretira_all, "jusganoretira", "De todos los Juzgados")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CourtRound, jusgavencido_all, "jusgavencido", "De todos los Juzgados")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CourtRound, jusganoretira_court, "jusganoretira", "Laboral 1")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report::Reports::reset();
    menuForm.reset();
    data::DataEnvironment::setCurrent(nullptr);
    openFirm.reset();
    return 0;
}
