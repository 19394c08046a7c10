// The main window's case search on the firm of 100,000 case files (TORVANE_BENCH_CLIENTS=200000: 400,000):
// each key typed into the number or title box reopens the case files with the search and rebinds
// the result grid. Each benchmark types one text a key at a time into the shown window, as a user
// does, and times each key from the key press to the result grid painted: the time a keystroke
// (per_key) and the slowest key of the text (slowest_key_ms, its median over the rounds). On the
// offscreen platform by default; under Xvfb:
// QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' <this program>.
//
// The firm is as the program leaves it (BenchFirm.h); TORVANE_BENCH_UPGRADED=1 takes the firm of
// the previous format, analyzed by another tool, as the program's upgrade leaves it.
//
// BM_TitleTypedKeyByKey types whole titles of the firm, every prefix of each a search, into the
// shown window of this program (warm), once with the window's own search and once with a plain
// like of every title in its place (the peer), the order swapped from round to round; the
// counters give each side's slowest key and median key (medians over the rounds) and how many of
// our keys took over 50 ms in one round, at the most.
//
// BM_FirstSearchOfASession types each text as the first search of a program just started: every
// round starts this program anew on the firm (a fresh connection, the file as the system's cache
// holds it), opens the main window and its search panel and types the text, once with the window's
// own search and once with a plain like of every title in its place (the peer), the order swapped
// from round to round. The counters give, for each side, the slowest key of the text and the first
// key (medians over the rounds), in ms. TORVANE_BENCH_DROP_CACHES=1 has the system let go of the
// firm's file from its cache before each start, as after a reboot; TORVANE_BENCH_EACH_KEY=1 prints
// every key's time; TORVANE_BENCH_KEEP_FIRM=<folder> keeps the firm for the next run.
//
// BM_FirstKeyFromAColdDisk types each text as the first search of a program just started on a firm
// whose file the system has let go of from its cache (posix_fadvise), as after a reboot: once as the
// program does it, reading ahead what the search reads from the moment its login window is up (ours),
// and once without the reading ahead. The user takes kPasswordMs over the login; the counters give,
// for each side, the first key and the slowest key, and the time from the login's Enter to the main
// window shown (medians over the rounds), with the share of the file cached as each round began.
// TORVANE_BENCH_BEFORE=<program> takes for the peer another build of this benchmark, reading ahead as
// that build does (the code before a change), in place of no reading ahead.

#include "BenchFirm.h"
#include "Interleaved.h"
#include "PaintCount.h"

#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "mainwindow/CaseSearch.h"
#include "mainwindow/MainWindow.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"

#include "forms/GridSelection.h"
#include "testsupport/PageCache.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const bench::Firm& benchFirm() {
    return qEnvironmentVariableIsSet("TORVANE_BENCH_UPGRADED") ? bench::upgradedFirmOf(bench::kClients)
                                                               : bench::firm();
}

// The firm the rounds open. TORVANE_BENCH_KEEP_FIRM=<folder> keeps it there for later runs (of the
// same size), which then open it instead of building it anew.
const QString& firmPath() {
    static const QString path = [] {
        const QString folder = qEnvironmentVariable("TORVANE_BENCH_KEEP_FIRM");
        if (folder.isEmpty()) return benchFirm().path;
        const QString kept =
            QStringLiteral("%1/quarnel-%2%3.db")
                .arg(folder)
                .arg(bench::kClients)
                .arg(qEnvironmentVariableIsSet("TORVANE_BENCH_UPGRADED") ? QStringLiteral("-upgraded")
                                                                         : QString());
        if (!QFile::exists(kept) && !QFile::copy(benchFirm().path, kept)) std::abort();
        return kept;
    }();
    return path;
}

struct OpenFirm {
    data::DataEnvironment env;
    OpenFirm() {
        if (!env.open(firmPath(), data::OpenMode::ExistingOnly).ok()) std::abort();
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
    // Letters beyond ASCII (ñ, á ...) come with the key of their capital, as a keyboard sends them.
    if (key.unicode() < 0x80)
        QTest::keyClick(p.box, key.toLatin1());
    else
        QTest::sendKeyEvent(QTest::Click, p.box, Qt::Key(key.toUpper().unicode()), QString(key),
                            key.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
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

// Whole titles of the firm, typed key by key: accented capitals, "c/" and "s/", short words; then a
// title that ends with its file's number and that number alone, both read from the firm.
constexpr int kTitlesTyped = 6;

QString titleTyped(int i) {
    static const QStringList titles = [] {
        QStringList t{QStringLiteral("GONZÁLEZ c/ PÉREZ s/ daños y perjuicios"),
                      QStringLiteral("MUÑOZ c/ PEÑA s/ cobro de pesos"),
                      QStringLiteral("PAZ c/ VEGA s/ daños y perjuicios"),
                      QStringLiteral("ARGÜELLO c/ NÚÑEZ s/ cobro de pesos")};
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_open_v2(firmPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
                SQLITE_OK &&
            sqlite3_prepare_v2(
                db,
                "SELECT descripcion FROM expediente WHERE descripcion LIKE '%(expte. _%.___/____)' "
                "ORDER BY rowid LIMIT 1",
                -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const QString title =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            t << title << title.section(QStringLiteral("expte. "), 1).chopped(1);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (t.size() != kTitlesTyped) std::abort();
        return t;
    }();
    return titles.at(i);
}

void peerSearch(app::MainWindow& w, const QString& text);

// The title box searches with the window's own search, or with the peer.
void searchWith(app::MainWindow& w, bool ours) {
    auto* box = w.findChild<widgets::MultiLineTextBox*>(QStringLiteral("Text3"));
    auto* search = w.findChild<app::CaseSearch*>();
    if (!box || !search) std::abort();
    QObject::disconnect(box, &widgets::MultiLineTextBox::Change, search, nullptr);
    QObject::disconnect(box, &widgets::MultiLineTextBox::Change, &w, nullptr);
    if (ours)
        QObject::connect(box, &widgets::MultiLineTextBox::Change, search,
                         [search] { search->search(app::CaseCriterion::Title); });
    else
        QObject::connect(box, &widgets::MultiLineTextBox::Change, &w,
                         [&w, box] { peerSearch(w, box->text()); });
}

// A text typed key by key by ours and the peer ("like", unless named otherwise) in turn, the order
// swapped from round to round: each side's keys' times of every round.
struct TypedInTurns {
    struct Side {
        const char* name;
        std::vector<std::vector<double>> rounds;
    };
    Side sides[2] = {{"ours", {}}, {"like", {}}};

    // `typeAll(ours)` types the whole text with that side and gives each key's time in ms.
    template <typename TypeAll>
    TypedInTurns(benchmark::State& state, TypeAll&& typeAll, const char* peer = "like") {
        sides[1].name = peer;
        bench::inTurns(
            state, [&] { sides[0].rounds.push_back(typeAll(true)); },
            [&] { sides[1].rounds.push_back(typeAll(false)); });
    }

    // Each side's slowest key (median over the rounds), the figure of each round `perRound` gives
    // (median over the rounds) as `<side>_<name>`, and, with TORVANE_BENCH_EACH_KEY=1, each key's
    // median and slowest.
    void report(benchmark::State& state, const QString& text, const char* name,
                double (*perRound)(const std::vector<double>&)) const {
        for (const Side& side : sides) {
            std::vector<double> slowest, figure;
            for (const auto& keys : side.rounds) {
                slowest.push_back(*std::max_element(keys.begin(), keys.end()));
                figure.push_back(perRound(keys));
            }
            state.counters[std::string(side.name) + "_slowest_key_ms"] = bench::medianOf(slowest);
            state.counters[std::string(side.name) + "_" + name] = bench::medianOf(figure);
            if (!qEnvironmentVariableIsSet("TORVANE_BENCH_EACH_KEY")) continue;
            for (qsizetype n = 0; n < text.size(); ++n) {
                std::vector<double> at;
                for (const auto& keys : side.rounds)
                    at.push_back(keys[std::size_t(n)]);
                std::fprintf(stderr, "%s \"%s\" %.1f ms (slowest %.1f)\n", side.name,
                             qPrintable(text.left(n + 1)), bench::medianOf(at),
                             *std::max_element(at.begin(), at.end()));
            }
        }
        state.SetLabel(text.toStdString());
    }
};

void BM_TitleTypedKeyByKey(benchmark::State& state) {
    const QString text = titleTyped(int(state.range(0)));
    const SearchPanel p = panel("Text3");
    const TypedInTurns typed(state, [&](bool ours) {
        searchWith(window(), ours);
        clear(p.box);
        std::vector<double> keys;
        for (const QChar key : text)
            keys.push_back(typeKey(p, key));
        return keys;
    });
    searchWith(window(), true);
    clear(p.box);
    typed.report(state, text, "median_key_ms",
                 [](const std::vector<double>& keys) { return bench::medianOf(keys); });
    int over = 0;
    for (const auto& keys : typed.sides[0].rounds)
        over =
            std::max(over, int(std::count_if(keys.begin(), keys.end(), [](double ms) { return ms > 50; })));
    state.counters["ours_keys_over_50ms"] = over;
}

// The texts typed as the first search of a session: words that always end the titles typed with
// the space after them (every three letters of them common, no title holding them), names, common
// letters, letters of no title.
const char* const kFirstTexts[] = {"perjuicios ", "cobro de pesos ", "GONZÁLEZ c/ PÉREZ", "da",
                                   "xq",          "perjuicios zz",   "ez c/ g",           "s/ daños y"};

// The peer: the same list read with a plain like of every title, which the data layer leaves as
// written (the column under a unary plus is no column it keeps keys for).
const QString kPeerSearch = QStringLiteral(
    "select * from expediente where +descripcion like ? escape '\\' order by jusgado, fechainicio");

void peerSearch(app::MainWindow& w, const QString& text) {
    if (text.isEmpty()) return;
    auto& cases = data::DataEnvironment::current().rsexpediente();
    if (!data::ReopenRecordset(cases, kPeerSearch, {app::containsPattern(text)}).ok()) return;
    app::standBeforeFirst(cases);
    // Bound as the window binds its list after each search.
    auto* grid = w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"));
    grid->bind(&cases);
    grid->setColumnCaption(0, QStringLiteral("Cliente"));
    grid->setColumnWidthTwips(1, 3000);
    grid->setColumnCaption(1, QStringLiteral("Autos"));
    grid->setColumnWidthTwips(5, 3000);
    grid->setColumnCaption(5, QStringLiteral("Juzgado"));
}

// The time a user takes at the login window: the password typed, then Enter.
constexpr int kPasswordMs = 1500;

// What the disk has read for this program so far (every thread's reads, the system's reading
// ahead for them included), in kB.
long diskReadKb() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_inblock / 2;
}

// The program started for one round: opens the firm at `path` as the start does; with the login
// window up, reads ahead what the search reads (unless `side` is "cold"), and waits `loginMs` for the
// user's password; then opens the main window and types `text` into the title box with the window's
// search ("ours", "cold") or the peer ("like"). Prints the time from Enter to the main window shown,
// then each key's time, in ms.
int firstSearchRound(const QString& path, const QString& side, const QString& text, int loginMs) {
    data::DataEnvironment env;
    if (!env.open(path, data::OpenMode::ExistingOnly).ok()) return 2;
    data::DataEnvironment::setCurrent(&env);
    host::MessageBoxes::setScripted(true);
    if (side != QLatin1String("cold")) env.Connection1().readAheadForSearches();
    QThread::msleep(loginMs);
    int rc = 0;
    {
        const double enter = bench::clockMs(CLOCK_MONOTONIC);
        app::MainWindow w;
        w.show();
        (void)QTest::qWaitForWindowExposed(&w);
        QCoreApplication::processEvents();
        std::printf("%.2f\n", bench::clockMs(CLOCK_MONOTONIC) - enter);
        w.toolbarClick(11);
        auto* box = w.findChild<widgets::MultiLineTextBox*>(QStringLiteral("Text3"));
        auto* grid = w.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"));
        auto* search = w.findChild<app::CaseSearch*>();
        if (!box || !grid || !search) return 3;
        if (side == QLatin1String("like")) {
            QObject::disconnect(box, &widgets::MultiLineTextBox::Change, search, nullptr);
            QObject::connect(box, &widgets::MultiLineTextBox::Change, &w,
                             [&w, box] { peerSearch(w, box->text()); });
        }
        SearchPanel p{box, bench::PaintCount::on(grid->viewport())};
        box->setFocus();
        QCoreApplication::processEvents();
        // Each key's time, and what the disk read for it (kB).
        for (const QChar key : text) {
            const long before = diskReadKb();
            const double ms = typeKey(p, key);
            std::printf("%.2f %ld\n", ms, diskReadKb() - before);
        }
        if (data::DataEnvironment::current().rsexpediente().recordCount() < 0) rc = 4;
    }
    data::DataEnvironment::setCurrent(nullptr);
    return rc;
}

// The firm's files let go of from the system's cache, as after a reboot.
void dropFromCache(const QString& path) {
    pagecache::drop(path);
    pagecache::drop(path + QStringLiteral("-wal"));
}

// The share of the file's pages in the system's cache.
double cachedShare(const QString& path) {
    const std::vector<bool> pages = pagecache::cached(path);
    return pages.empty() ? -1 : double(std::count(pages.begin(), pages.end(), true)) / double(pages.size());
}

// One round in a program started anew: the time from the login's Enter to the main window shown,
// then the keys' times.
struct NewProgramRound {
    double mainWindowMs = 0;
    std::vector<double> keys;
    std::vector<double> keysReadKb; // what the disk read for each key
};

NewProgramRound roundInANewProgram(const QString& side, const QString& text, int loginMs, bool cold,
                                   const QString& program = QCoreApplication::applicationFilePath()) {
    if (cold) dropFromCache(firmPath());
    QProcess round;
    round.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    round.start(program, {QStringLiteral("--first-search"), firmPath(), side, text, QString::number(loginMs)});
    if (!round.waitForFinished(600000) || round.exitCode() != 0) {
        std::fprintf(stderr, "round failed: %s %s\n", qPrintable(side), qPrintable(text));
        std::abort();
    }
    NewProgramRound r;
    const QList<QByteArray> lines = round.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() != text.size() + 1) std::abort();
    r.mainWindowMs = lines.front().toDouble();
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QList<QByteArray> key = lines[n].split(' ');
        r.keys.push_back(key.value(0).toDouble());
        r.keysReadKb.push_back(key.value(1).toDouble());
    }
    return r;
}

// The texts above, then the titles typed whole.
QString firstText(int i) {
    return i < int(std::size(kFirstTexts)) ? QString::fromUtf8(kFirstTexts[i])
                                           : titleTyped(i - int(std::size(kFirstTexts)));
}

void BM_FirstSearchOfASession(benchmark::State& state) {
    const QString text = firstText(int(state.range(0)));
    (void)firmPath();
    const bool cold = qEnvironmentVariableIsSet("TORVANE_BENCH_DROP_CACHES");
    const TypedInTurns typed(state, [&](bool ours) {
        return roundInANewProgram(ours ? QStringLiteral("ours") : QStringLiteral("like"), text, 0, cold).keys;
    });
    typed.report(state, text, "first_key_ms", [](const std::vector<double>& keys) { return keys.front(); });
}

void BM_FirstKeyFromAColdDisk(benchmark::State& state) {
    const QString text = firstText(int(state.range(0)));
    (void)firmPath();
    // TORVANE_BENCH_BEFORE=<program>: the peer is that build of this benchmark reading ahead as it
    // did, in place of no reading ahead.
    const QString before = qEnvironmentVariable("TORVANE_BENCH_BEFORE");
    const std::string peer = before.isEmpty() ? "cold" : "before";
    std::vector<double> cached, afterEnter[2], firstKeyReadKb[2];
    const TypedInTurns typed(
        state,
        [&](bool ours) {
            dropFromCache(firmPath());
            cached.push_back(cachedShare(firmPath()));
            const NewProgramRound r =
                ours || before.isEmpty()
                    ? roundInANewProgram(ours ? QStringLiteral("ours") : QStringLiteral("cold"), text,
                                         kPasswordMs, false)
                    : roundInANewProgram(QStringLiteral("ours"), text, kPasswordMs, false, before);
            afterEnter[ours ? 0 : 1].push_back(r.mainWindowMs);
            firstKeyReadKb[ours ? 0 : 1].push_back(r.keysReadKb.front());
            return r.keys;
        },
        peer.c_str());
    typed.report(state, text, "first_key_ms", [](const std::vector<double>& keys) { return keys.front(); });
    state.counters["ours_main_window_ms"] = bench::medianOf(afterEnter[0]);
    state.counters[peer + "_main_window_ms"] = bench::medianOf(afterEnter[1]);
    state.counters["ours_first_key_read_kb"] = bench::medianOf(firstKeyReadKb[0]);
    state.counters[peer + "_first_key_read_kb"] = bench::medianOf(firstKeyReadKb[1]);
    state.counters["cached_share_max"] = *std::max_element(cached.begin(), cached.end());
    bench::countLoad(state);
}

BENCHMARK(BM_NumberKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystrokeCommonLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystrokeAfterFourLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystrokeNothingFound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleKeystrokeRareThenNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleTypedKeyByKey)
    ->DenseRange(0, kTitlesTyped - 1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSearchOfASession)
    ->DenseRange(0, int(std::size(kFirstTexts)) + kTitlesTyped - 1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstKeyFromAColdDisk)
    ->DenseRange(0, int(std::size(kFirstTexts)) + kTitlesTyped - 1)
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], "--first-search") == 0)
        return firstSearchRound(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]),
                                QString::fromUtf8(argv[4]), std::atoi(argv[5]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mainWindow.reset();
    data::DataEnvironment::setCurrent(nullptr);
    openFirm.reset();
    return 0;
}
