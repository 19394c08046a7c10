// The listings on the firm of 300,000 notices (100,000 each of cédulas, mandamientos and oficios)
// and 100,000 case files: the time from the menu click to the first page of the preview, for the
// largest listing of each notice layout and a dated one, and for whole court rounds (three and
// four previews); each listing printed with its preview closed, and printed again while its
// preview is still open, as a user prints a second listing. The circular to every client, on
// firms of 10,000, 50,000 and 200,000 clients (it grows with the firm, and should grow no faster).
// The court rounds and a title search on a firm analyzed when new and grown by another program's
// import, and on firms whose statistics another program rewrote (before the open, while the program
// runs, or during an open made under its write lock), against the same file analyzed whole. Every figure is
// wall time beside the CPU time of the whole process. On the offscreen platform by default; under Xvfb:
// QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' <this program>.

#include "BenchFirm.h"
#include "Interleaved.h"
#include "PaintCount.h"

#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "listings/ListingQueries.h"
#include "listings/ListingsMenu.h"
#include "listings/MassMailing.h"
#include "mail/MailSender.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>

namespace {

struct OpenFirm {
    data::DataEnvironment env;
    explicit OpenFirm(int clients) {
        if (!env.open(bench::firmOf(clients).path, data::OpenMode::ExistingOnly).ok()) std::abort();
        data::DataEnvironment::setCurrent(&env);
        host::MessageBoxes::setScripted(true);
        host::Clock::set(QDateTime(bench::firmOf(clients).today, QTime(9, 0)));
        (void)env.execute(QStringLiteral("update DatosGim set email = 'estudio@quarnel.com.ar'"));
    }
};

// Made on first use; destroyed before the application object.
std::map<int, std::unique_ptr<OpenFirm>> openFirms;
std::unique_ptr<app::ListingsMenu> menuForm;

// The menu form on the firm of that many clients, as the program's current data environment.
app::ListingsMenu& form(int clients = bench::kClients) {
    auto& firm = openFirms[clients];
    if (!firm) firm = std::make_unique<OpenFirm>(clients);
    data::DataEnvironment::setCurrent(&firm->env);
    if (!menuForm) menuForm = std::make_unique<app::ListingsMenu>();
    return *menuForm;
}

void closePreviews() {
    for (const QString& name : report::storedLayoutNames())
        if (report::ReportPreview* preview = report::Reports::openPreview(name)) preview->close();
    QCoreApplication::processEvents();
}

bench::PaintCount* paintCountOf(report::ReportPreview* preview) {
    auto* page = preview->findChild<QLabel*>(QStringLiteral("pageView"));
    return page ? bench::PaintCount::on(page) : nullptr;
}

// What each preview showed before a click: a preview the click shows or gives a new document
// has to paint its first page again.
std::map<report::ReportPreview*, const report::ReportDocument*> shownBefore;

// Before a click: no page counts as painted yet.
void forgetPaints() {
    shownBefore.clear();
    for (const QString& name : report::storedLayoutNames())
        if (report::ReportPreview* preview = report::Reports::openPreview(name)) {
            if (bench::PaintCount* count = paintCountOf(preview)) count->paints = 0;
            if (preview->isVisible()) shownBefore[preview] = preview->document();
        }
}

// After a click: every preview the click showed is exposed by the platform and has painted its
// first page (the event loop runs until then, as it does for the user).
void waitForPreviewsOnScreen() {
    QDeadlineTimer deadline(10000);
    for (;;) {
        bool painted = true;
        for (const QString& name : report::storedLayoutNames())
            if (report::ReportPreview* preview = report::Reports::openPreview(name)) {
                const auto before = shownBefore.find(preview);
                const bool shownByTheClick = preview->isVisible() && (before == shownBefore.end() ||
                                                                      before->second != preview->document());
                if (!shownByTheClick) continue;
                bench::PaintCount* count = paintCountOf(preview);
                painted = painted && count && count->paints > 0;
            }
        if (painted) return;
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "a preview did not paint its page within 10 s\n");
            std::abort();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

int rowsOfTheNoticeRecordsets() {
    auto& env = data::DataEnvironment::current();
    return env.rsceddula().recordCount() + env.rsmandamiento().recordCount() + env.rsoficio().recordCount();
}

// Each iteration: from the menu click to the preview's first page laid out and drawn, the previews
// closed before.
void clickFromClosedPreviews(benchmark::State& state, app::ListingsMenu& f, const char* item) {
    for (auto _ : state) {
        state.PauseTiming();
        closePreviews();
        forgetPaints();
        state.ResumeTiming();
        f.itemClick(QString::fromLatin1(item));
        waitForPreviewsOnScreen();
    }
}

// The judicial department 1, "Mendoza", that every court of the firm belongs to.
void addMendoza(data::DataEnvironment& env) {
    (void)env.execute(
        QStringLiteral("insert into deptojudi (autodeptojudi, departamento) select 1, 'Mendoza' "
                       "where not exists (select 1 from deptojudi where autodeptojudi = 1)"));
}

// From the menu click to the preview's first page laid out and drawn, the preview closed before.
void BM_Listing(benchmark::State& state, const char* item) {
    app::ListingsMenu& f = form();
    clickFromClosedPreviews(state, f, item);
    state.counters["rows"] = rowsOfTheNoticeRecordsets();
}

// The same listing clicked again while its preview is open and has shown its first page only.
void BM_ListingAgain(benchmark::State& state, const char* item) {
    app::ListingsMenu& f = form();
    forgetPaints();
    f.itemClick(QString::fromLatin1(item));
    waitForPreviewsOnScreen();
    for (auto _ : state) {
        forgetPaints();
        f.itemClick(QString::fromLatin1(item));
        waitForPreviewsOnScreen();
    }
    state.counters["rows"] = rowsOfTheNoticeRecordsets();
}

void BM_CourtRound(benchmark::State& state, const char* item, const char* court) {
    app::ListingsMenu& f = form();
    app::context().JuzgadoListado = QString::fromLatin1(court);
    clickFromClosedPreviews(state, f, item);
}

// The round of a judicial department, as the case folder asks for it: its "Departamento" box
// ticked and the department's name in its list box. Every court of the firm belongs to the
// department "Mendoza", the largest round a department can have.
void BM_DepartmentRound(benchmark::State& state, const char* item, const char* department) {
    app::ListingsMenu& f = form();
    auto& env = data::DataEnvironment::current();
    addMendoza(env);
    const QString name = QString::fromUtf8(department);
    app::Modules::addWindow(QStringLiteral("Form5"), [name] {
        auto* folder = new QWidget;
        folder->setObjectName(QStringLiteral("Form5"));
        auto* check = new widgets::XpCheckBox(folder);
        check->setObjectName(QStringLiteral("xpCheckBox8"));
        check->setValue(1);
        auto* combo = new widgets::DataCombo(folder);
        combo->setObjectName(QStringLiteral("DataCombo6"));
        combo->setEditable(true);
        combo->setText(name);
        return folder;
    });
    std::unique_ptr<QWidget> folder(app::Modules::window(QStringLiteral("Form5")));
    clickFromClosedPreviews(state, f, item);
    state.counters["rows"] = rowsOfTheNoticeRecordsets() + env.rsexpediente().recordCount();
    folder.reset();
    app::Modules::clear();
}

// The department round's queries, each read to the first page of its preview (60 rows): ours, which
// compare the courts' names as the firm's lists compare names and list the notices stored under the
// department whose court is no longer listed, beside the queries as they were before, every notice's
// court folded in case alone and looked for among the department's courts, round by round.
void BM_DepartmentRoundQueries(benchmark::State& state, app::listings::Round round) {
    (void)form();
    auto& env = data::DataEnvironment::current();
    addMendoza(env);
    app::listings::RoundScope scope;
    scope.way = app::listings::RoundScope::Way::Department;
    scope.department = 1;
    const auto ours = app::listings::courtRound(round, scope, host::Clock::today());
    auto before = ours;
    for (auto& q : before) {
        q.sql.replace(
            QStringLiteral("(jusgado in (select juzgado from jusgado where deptoid = ?) or (iddepto = ? "
                           "and jusgado not in (select juzgado from jusgado where juzgado is not null)))"),
            QStringLiteral("lower(jusgado) in (select lower(juzgado) from jusgado where deptoid = ?)"));
        q.params.removeLast();
    }
    const auto firstPages = [&env](const std::vector<app::listings::ListingQuery>& queries) {
        return [&env, &queries] {
            for (const auto& q : queries) {
                data::Recordset* rs = env.recordset(q.recordset);
                if (!rs || !data::ReopenRecordset(*rs, q.sql, q.params).ok()) std::abort();
                benchmark::DoNotOptimize(rs->valueAt(59, 0));
            }
        };
    };
    bench::interleaved(state, firstPages(ours), firstPages(before));
}

// A firm's file made new by the program with one case file and one cédula and analyzed then by
// the stock shell (ANALYZE writes "1 1" for their indexes), into which another program then
// imported 30,000 case files and 30,000 cédulas; the program has opened it since (and keyed them).
// Beside it, the same file analyzed whole by the stock shell.
struct ImportIntoAFirmAnalyzedNew {
    QTemporaryDir dir;
    QString ours = dir.filePath(QStringLiteral("nueva/quarnel.db"));
    QString whole = dir.filePath(QStringLiteral("entera/quarnel.db"));
    ImportIntoAFirmAnalyzedNew() {
        for (const QString& file : {ours, whole})
            if (!QDir().mkpath(QFileInfo(file).absolutePath())) std::abort();
        {
            data::Connection c;
            if (!c.open(ours).ok() ||
                !c.execute(QStringLiteral("insert into expediente (descripcion, jusgado, iddepto) values "
                                          "('PÉREZ c/ GÓMEZ s/ daños', 'Laboral 1', 1)"))
                     .ok() ||
                !c.execute(QStringLiteral("insert into cedula (cedulaid, fechadevolucion, jusgado, iddepto, "
                                          "retirado) values (1, ?, 'Laboral 1', 1, 0)"),
                           {QDate::currentDate()})
                     .ok())
                std::abort();
        }
        const auto tool = [](const QString& file, const char* sql) {
            sqlite3* db = nullptr;
            if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) std::abort();
            bench::check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
            sqlite3_close(db);
        };
        tool(ours, "ANALYZE");
        tool(
            ours,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) INSERT INTO "
            "expediente (descripcion, jusgado, iddepto, retirado, fechadevuelve, fechainicio) SELECT CASE i "
            "% 7 "
            "WHEN 0 THEN 'MUÑOZ' WHEN 1 THEN 'PAZ' WHEN 2 THEN 'GÓMEZ' WHEN 3 THEN 'ROJAS' WHEN 4 THEN "
            "'VERA' "
            "WHEN 5 THEN 'SOSA' ELSE 'LUNA' END || ' c/ ' || CASE i % 5 WHEN 0 THEN 'BANCO DEL SUR' WHEN 1 "
            "THEN "
            "'FISCO' WHEN 2 THEN 'ARIAS' WHEN 3 THEN 'OJEDA' ELSE 'MOLINA' END || ' s/ cobro de pesos ' || "
            "i, "
            "CASE i % 3 WHEN 0 THEN 'Laboral 1' WHEN 1 THEN 'Civil y Comercial 1' ELSE 'Familia 1' END, 1, "
            "-(i % 10 = 0), date('now', '+' || (i % 60 - 30) || ' days'), date('now', '-' || (i % 3000) || ' "
            "days') FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) INSERT INTO "
            "cedula (cedulaid, fechadevolucion, jusgado, iddepto, retirado, expediente) SELECT 1 + i, "
            "date('now', '+' || (i % 400 - 300) || ' days'), CASE i % 3 WHEN 0 THEN 'Laboral 1' WHEN 1 THEN "
            "'Civil y Comercial 1' ELSE 'Familia 1' END, 1, -(i % 2), 1 + i FROM n;");
        {
            data::Connection c;
            if (!c.open(ours, data::OpenMode::ExistingOnly).ok()) std::abort();
            c.waitForBackgroundWork();
        }
        bench::copyFirmFile(ours, whole);
        tool(whole, "ANALYZE");
    }
};

// Every court round (of every court and of one) read whole, and the first page of the title search
// for "muñoz", on the firm of ImportIntoAFirmAnalyzedNew as the program opens it, against the same
// file analyzed whole, in turns (goal: no more than a few times slower; SQLite read the case files
// whole for each key row, over 400 s a round).
// Every court round of `rounds`, read whole, and the first page of the title search for "muñoz".
std::function<void()> roundsAndTheSearch(data::DataEnvironment& env,
                                         const std::vector<app::listings::ListingQuery>& rounds) {
    return [&env, &rounds] {
        for (const auto& q : rounds) {
            data::Recordset* rs = env.recordset(q.recordset);
            if (!rs || !data::ReopenRecordset(*rs, q.sql, q.params).ok()) std::abort();
            rs->fetchAll();
        }
        if (!data::ReopenRecordset(env.rsexpediente(),
                                   QStringLiteral("select * from expediente where descripcion like ? "
                                                  "escape '\\' order by jusgado, fechainicio"),
                                   {QStringLiteral("%muñoz%")})
                 .ok())
            std::abort();
        benchmark::DoNotOptimize(env.rsexpediente().valueAt(59, 0));
    };
}

// The queries of every court round, of every court and of `court`.
std::vector<app::listings::ListingQuery> everyRound(const QString& court) {
    app::listings::RoundScope oneCourt;
    oneCourt.way = app::listings::RoundScope::Way::OneCourt;
    oneCourt.court = court;
    std::vector<app::listings::ListingQuery> rounds;
    for (const auto round : {app::listings::Round::Due, app::listings::Round::Overdue,
                             app::listings::Round::Withdrawn, app::listings::Round::NotWithdrawn})
        for (const auto& scope : {app::listings::RoundScope{}, oneCourt})
            for (const auto& q : app::listings::courtRound(round, scope, QDate::currentDate()))
                rounds.push_back(q);
    return rounds;
}

void BM_RoundsAfterAnImportIntoAFirmAnalyzedNew_vs_AnalyzedWhole(benchmark::State& state) {
    static const ImportIntoAFirmAnalyzedNew files;
    data::DataEnvironment ours, whole;
    if (!ours.open(files.ours, data::OpenMode::ExistingOnly).ok() ||
        !whole.open(files.whole, data::OpenMode::ExistingOnly).ok())
        std::abort();
    const auto rounds = everyRound(QStringLiteral("Laboral 1"));
    bench::interleaved(state, roundsAndTheSearch(ours, rounds), roundsAndTheSearch(whole, rounds));
}

// Statistics another program writes into the firm's file of bench::firmOf(clients), analyzed whole
// by the stock shell first, each making every statistic claim one row for each count: (0) rows of
// its own naming the tables and indexes in capitals, at the highest row ids there are, written
// before the open; (1) the file's own rows rewritten (the stock shell's UPDATE, a change of data)
// while the program runs, a list half read; (2) the same written before an open made while that
// program holds the file's write lock, let go after the open. Every court round and the title
// search, against the same file analyzed whole, in turns (goal: no more than a few times slower;
// they took minutes).
void BM_RoundsOnStatisticsAnotherProgramWrote_vs_AnalyzedWhole(benchmark::State& state) {
    const int clients = int(state.range(0));
    const int when = int(state.range(1));
    QTemporaryDir dir;
    const QString planted = dir.filePath(QStringLiteral("otro/quarnel.db")),
                  analyzed = dir.filePath(QStringLiteral("entera/quarnel.db"));
    for (const QString& file : {planted, analyzed}) {
        if (!QDir().mkpath(QFileInfo(file).absolutePath())) std::abort();
        bench::copyFirmFile(bench::firmOf(clients).path, file);
        sqlite3* db = nullptr;
        if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) std::abort();
        bench::check(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
    }
    // Every count of the statistics one: in rows of another program's (in capitals, at the highest
    // row ids) or in the file's own rows.
    const auto claimOneRowEach = [&planted](bool inCapitals) {
        sqlite3* db = nullptr;
        if (sqlite3_open(planted.toUtf8().constData(), &db) != SQLITE_OK) std::abort();
        const QByteArray sql =
            inCapitals ? QByteArray("INSERT INTO sqlite_stat1 (rowid, tbl, idx, stat) SELECT "
                                    "9223372036854775807 - rowid, upper(tbl), upper(idx), ") +
                             "(SELECT group_concat('1', ' ') FROM json_each('[' || replace(trim(stat), ' ', "
                             "',') || ']')) FROM sqlite_stat1"
                       : QByteArray("UPDATE sqlite_stat1 SET stat = (SELECT group_concat('1', ' ') FROM "
                                    "json_each('[' || replace(trim(stat), ' ', ',') || ']'))");
        bench::check(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
    };
    data::DataEnvironment ours, whole;
    if (!whole.open(analyzed, data::OpenMode::ExistingOnly).ok()) std::abort();
    const auto rounds = everyRound(QString::fromLatin1(bench::kCourts[0]));
    if (when == 0) {
        claimOneRowEach(true);
        if (!ours.open(planted, data::OpenMode::ExistingOnly).ok()) std::abort();
    } else if (when == 1) {
        if (!ours.open(planted, data::OpenMode::ExistingOnly).ok()) std::abort();
        roundsAndTheSearch(ours, rounds)();
        if (!data::ReopenRecordset(ours.rsCommand1(), QStringLiteral("select * from cedula")).ok())
            std::abort();
        claimOneRowEach(false);
    } else {
        claimOneRowEach(false);
        sqlite3* another = nullptr;
        if (sqlite3_open(planted.toUtf8().constData(), &another) != SQLITE_OK) std::abort();
        bench::check(sqlite3_exec(another, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), another);
        if (!ours.open(planted, data::OpenMode::ExistingOnly).ok()) std::abort();
        bench::check(sqlite3_exec(another, "COMMIT", nullptr, nullptr, nullptr), another);
        sqlite3_close(another);
    }
    bench::interleaved(state, roundsAndTheSearch(ours, rounds), roundsAndTheSearch(whole, rounds));
    ours.rsCommand1().close();
}

// The round printed again with its previews open.
void BM_CourtRoundAgain(benchmark::State& state, const char* item, const char* court) {
    app::ListingsMenu& f = form();
    app::context().JuzgadoListado = QString::fromLatin1(court);
    forgetPaints();
    f.itemClick(QString::fromLatin1(item));
    waitForPreviewsOnScreen();
    for (auto _ : state) {
        forgetPaints();
        f.itemClick(QString::fromLatin1(item));
        waitForPreviewsOnScreen();
    }
}

// The whole listing to PDF as the user makes it: the menu click, the preview's first page, then the
// preview's PDF button (the file name the dialog would ask for given), every row read from the
// database and every page written to the file.
void BM_ListingToPdf(benchmark::State& state, const char* item, const char* layout) {
    app::ListingsMenu& f = form();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("listado.pdf"));
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        closePreviews();
        forgetPaints();
        QFile::remove(path);
        state.ResumeTiming();
        f.itemClick(QString::fromLatin1(item));
        waitForPreviewsOnScreen();
        report::ReportPreview* preview = report::Reports::openPreview(QString::fromLatin1(layout));
        if (!preview || !preview->exportPdfTo(path)) {
            state.SkipWithError("PDF not written");
            break;
        }
        rows = preview->document() ? preview->document()->rows().rowCount() : 0;
    }
    state.counters["rows"] = rows;
    state.counters["pdf_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["per_10k_rows"] = benchmark::Counter(
        double(rows) / 10000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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

// The whole circular to every client of the firm (two thirds with an address), from the menu
// item's click to the last message handed over, the mail program's start recorded instead of
// done. The time per thousand clients shows whether it grows with the firm alone.
void BM_CircularToEveryClient(benchmark::State& state) {
    const int clients = int(state.range(0));
    app::ListingsMenu& f = form(clients);
    host::Launcher::setRecording(true, true);
    std::vector<double> wall;
    for (auto _ : state) {
        host::Launcher::clearRecord();
        const double t0 = bench::clockMs(CLOCK_MONOTONIC);
        f.itemClick(QStringLiteral("comuni"));
        wall.push_back(bench::clockMs(CLOCK_MONOTONIC) - t0);
    }
    state.counters["mails"] = double(host::Launcher::started().size());
    state.counters["median_ms"] = bench::medianOf(wall);
    state.counters["ms_per_1000_clients"] = bench::medianOf(wall) * 1000.0 / clients;
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

void timing(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_MailBatchesToUrls)->Apply(timing);
BENCHMARK(BM_CircularToEveryClient)->Apply(timing)->Arg(10000)->Arg(50000)->Arg(200000);
BENCHMARK_CAPTURE(BM_Listing, ceduavence, "ceduavence")->Apply(timing);
BENCHMARK_CAPTURE(BM_Listing, mandaavencer, "mandaavencer")->Apply(timing);
BENCHMARK_CAPTURE(BM_Listing, todaslascedu, "todaslascedu")->Apply(timing);
BENCHMARK_CAPTURE(BM_Listing, mandatodo, "mandatodo")->Apply(timing);
BENCHMARK_CAPTURE(BM_Listing, ofitodos, "ofitodos")->Apply(timing);
BENCHMARK_CAPTURE(BM_Listing, ceduvence, "ceduvence")->Apply(timing);
BENCHMARK_CAPTURE(BM_ListingAgain, todaslascedu, "todaslascedu")->Apply(timing);
BENCHMARK_CAPTURE(BM_ListingAgain, mandatodo, "mandatodo")->Apply(timing);
BENCHMARK_CAPTURE(BM_ListingAgain, ofitodos, "ofitodos")->Apply(timing);
BENCHMARK_CAPTURE(BM_ListingAgain, ceduvence, "ceduvence")->Apply(timing);
BENCHMARK_CAPTURE(BM_ListingToPdf, ceduavence, "ceduavence", "Cedula")->Apply(timing)->Iterations(3);
BENCHMARK_CAPTURE(BM_CourtRound, jusgaretira_all, "jusgaretira", "De todos los Juzgados")->Apply(timing);
BENCHMARK_CAPTURE(BM_CourtRound, jusganoretira_all, "jusganoretira", "De todos los Juzgados")->Apply(timing);
BENCHMARK_CAPTURE(BM_CourtRound, jusgavencido_all, "jusgavencido", "De todos los Juzgados")->Apply(timing);
BENCHMARK_CAPTURE(BM_CourtRound, jusgavence_all, "jusgavence", "De todos los Juzgados")->Apply(timing);
BENCHMARK_CAPTURE(BM_CourtRound, jusganoretira_court, "jusganoretira", "Laboral 1")->Apply(timing);
BENCHMARK_CAPTURE(BM_DepartmentRound, jusgavence_department, "jusgavence", "Mendoza")->Apply(timing);
BENCHMARK_CAPTURE(BM_DepartmentRound, jusganoretira_department, "jusganoretira", "Mendoza")->Apply(timing);
BENCHMARK_CAPTURE(BM_DepartmentRound, jusgavence_department_in_capitals, "jusgavence", "MENDOZA")
    ->Apply(timing);
BENCHMARK_CAPTURE(BM_DepartmentRoundQueries, due, app::listings::Round::Due)->Apply(timing);
BENCHMARK(BM_RoundsAfterAnImportIntoAFirmAnalyzedNew_vs_AnalyzedWhole)->Apply(timing)->Iterations(5);
BENCHMARK(BM_RoundsOnStatisticsAnotherProgramWrote_vs_AnalyzedWhole)
    ->Apply(timing)
    ->ArgNames({"clients", "when"})
    ->ArgsProduct({{400, 2000}, {0, 1, 2}})
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_DepartmentRoundQueries, not_withdrawn, app::listings::Round::NotWithdrawn)
    ->Apply(timing);
BENCHMARK_CAPTURE(BM_CourtRoundAgain, jusgavencido_all, "jusgavencido", "De todos los Juzgados")
    ->Apply(timing);
BENCHMARK_CAPTURE(BM_CourtRoundAgain, jusganoretira_all, "jusganoretira", "De todos los Juzgados")
    ->Apply(timing);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::AddCustomContext("qpa_platform", QGuiApplication::platformName().toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report::Reports::reset();
    menuForm.reset();
    data::DataEnvironment::setCurrent(nullptr);
    openFirms.clear();
    return 0;
}
