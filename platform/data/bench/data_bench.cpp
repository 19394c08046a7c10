// The figures the windows depend on, measured on a firm of 50,000 clients, 100,000 case files and
// 300,000 notices (100,000 each of cédulas, mandamientos and oficios):
//   - the due-date count of the main window (four reopens, notice days 7);
//   - the client surname prefix and contains searches, and the same searches on firms of 50,000,
//     100,000 and 200,000 clients against a scan of every surname;
//   - reopening 10,000 rows and building the grid model, against a bare sqlite3_step loop;
//   - reopening 100,000 rows for a grid's first screen, and reading all of them;
//   - the list of every client left by its window: the rest read in slices between the events, in a
//     program of its own, the longest pause of the events and the list's memory, against another
//     build (TORVANE_BENCH_BEFORE=<program>);
//   - opening the database and the data environment at start.

#include "BenchFirm.h"
#include "Interleaved.h"
#include "data/DataEnvironment.h"
#include "data/Integrity.h"
#include "data/KeyTables.h"
#include "data/RecordsetModels.h"
#include "data/SearchKeys.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>

namespace {

using namespace bench;

struct OpenFirm {
    data::DataEnvironment env;
    OpenFirm() {
        if (!env.open(firm().path, data::OpenMode::ExistingOnly).ok()) std::abort();
    }
};

OpenFirm& open() {
    static OpenFirm o;
    return o;
}

void reopen(data::Recordset& rs, const QString& sql, const QVariantList& params) {
    if (!data::ReopenRecordset(rs, sql, params).ok()) std::abort();
}

// The main window's count: four statements, today to today plus the notice days, both inclusive.
void BM_DueDateCount(benchmark::State& state) {
    auto& env = open().env;
    const QDate today = firm().today;
    int total = 0;
    for (auto _ : state) {
        reopen(env.rsdatosgim(), {}, {});
        const QDate upper = today.addDays(env.rsdatosgim().value("diasaviso").toInt());
        const QVariantList range{today, upper};
        reopen(
            env.rsmandamiento(),
            "select * from mandamiento where fechadevolucion >= ? and fechadevolucion <= ? order by jusgado, "
            "fechadevolucion ",
            range);
        reopen(env.rsceddula(),
               "select * from cedula where fechadevolucion >= ? and fechadevolucion <= ? order by jusgado, "
               "fechadevolucion ",
               range);
        reopen(env.rsoficio(),
               "select * from oficios where fechadevolucion >= ? and fechadevolucion <= ? order by jusgado, "
               "fechadevolucion ",
               range);
        reopen(env.rsexpediente(),
               " select * from expediente where fechadevuelve >= ? and fechadevuelve <= ? and retirado = -1 "
               "order "
               "by jusgado, fechadevuelve",
               range);
        total = env.rsmandamiento().recordCount() + env.rsceddula().recordCount() +
                env.rsoficio().recordCount() + env.rsexpediente().recordCount();
        benchmark::DoNotOptimize(total);
    }
    state.counters["rows_due"] = total;
}
BENCHMARK(BM_DueDateCount)->Apply(bench::wallAndProcessCpu);

void BM_SurnamePrefixSearch(benchmark::State& state) {
    auto& rs = open().env.rsCommand1();
    for (auto _ : state)
        reopen(rs, "select * from clientes where apellido like ?", {QStringLiteral("GONZ%")});
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_SurnamePrefixSearch)->Apply(bench::wallAndProcessCpu);

// The same search with every row found copied into the recordset, as a count or a combo asks.
void BM_SurnamePrefixSearchAllRows(benchmark::State& state) {
    auto& rs = open().env.rsCommand1();
    for (auto _ : state) {
        reopen(rs, "select * from clientes where apellido like ?", {QStringLiteral("GONZ%")});
        rs.fetchAll();
    }
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_SurnamePrefixSearchAllRows)->Apply(bench::wallAndProcessCpu);

void BM_SurnameContainsSearch(benchmark::State& state) {
    auto& rs = open().env.rsCommand1();
    for (auto _ : state)
        reopen(rs, "select * from clientes where apellido like ?", {QStringLiteral("%ÑEZ%")});
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_SurnameContainsSearch)->Apply(bench::wallAndProcessCpu);

// The case search of the main window: contains over 100,000 case titles.
void BM_CaseTitleContainsSearch(benchmark::State& state) {
    auto& rs = open().env.rsexpediente();
    for (auto _ : state)
        reopen(rs, " select * from expediente where descripcion like ? order by jusgado, fechainicio",
               {QStringLiteral("%peña c/ mu%")});
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_CaseTitleContainsSearch)->Apply(bench::wallAndProcessCpu);

// The same search as the window runs it for each text typed, to the first screen of rows: a text
// of a rare trigram reads that trigram's rows, a common one reads the titles in order.
void BM_CaseTitleFirstScreen(benchmark::State& state, const char* text) {
    auto& rs = open().env.rsexpediente();
    const QString pattern = QStringLiteral("%") + QString::fromUtf8(text) + QStringLiteral("%");
    for (auto _ : state)
        reopen(rs,
               "select * from expediente where descripcion like ? escape '\\' order by jusgado, fechainicio",
               {pattern});
    state.counters["rows_read"] = rs.fetchedCount();
}
BENCHMARK_CAPTURE(BM_CaseTitleFirstScreen, g, "G")->Apply(bench::wallAndProcessCpu);
BENCHMARK_CAPTURE(BM_CaseTitleFirstScreen, gon, "GON")->Apply(bench::wallAndProcessCpu);
BENCHMARK_CAPTURE(BM_CaseTitleFirstScreen, gonzalez, "GONZÁLEZ")->Apply(bench::wallAndProcessCpu);
BENCHMARK_CAPTURE(BM_CaseTitleFirstScreen, gonzalez_c_pe, "GONZÁLEZ c/ PÉ")->Apply(bench::wallAndProcessCpu);
BENCHMARK_CAPTURE(BM_CaseTitleFirstScreen, x, "x")->Apply(bench::wallAndProcessCpu);
BENCHMARK_CAPTURE(BM_CaseTitleFirstScreen, perjuicios_space, "perjuicios ")->Apply(bench::wallAndProcessCpu);

const char* const kTenThousand =
    "select * from cedula where fechadevolucion >= ? order by fechadevolucion limit 10000";

void reopen10000RowsWithGridModel() {
    auto& rs = open().env.rsceddula();
    reopen(rs, kTenThousand, {firm().today.addDays(-700)});
    data::RecordsetTableModel grid(&rs);
    // What a grid asks for its first screen.
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            benchmark::DoNotOptimize(grid.index(r, c).data());
    benchmark::DoNotOptimize(grid.rowCount());
}

// The same rows read by hand: prepare, bind, step, and fetch every column's value.
int bare10000RowsSqliteStep() {
    sqlite3* db = open().env.Connection1().handle();
    const QByteArray date = firm().today.addDays(-700).toString(Qt::ISODate).toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kTenThousand, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
    int rows = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
                break;
            case SQLITE_FLOAT:
                benchmark::DoNotOptimize(sqlite3_column_double(st, c));
                break;
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                benchmark::DoNotOptimize(sqlite3_column_bytes(st, c));
                break;
            default:
                break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

// The recordset reads its first screenful at the reopen and the rest as the grid scrolls; the peer
// reads every row, so the figure says what reading on demand saves, not what it costs per row.
void BM_Reopen10000RowsWithGridModel_vs_BareStep(benchmark::State& state) {
    int rows = 0;
    bench::interleaved(state, reopen10000RowsWithGridModel, [&] { rows = bare10000RowsSqliteStep(); });
    state.counters["rows"] = rows;
}
BENCHMARK(BM_Reopen10000RowsWithGridModel_vs_BareStep)->Apply(bench::wallAndProcessCpu);

// Every one of the 10,000 rows read into the recordset, against the bare loop reading the same.
void BM_Reopen10000RowsAllRead_vs_BareStep(benchmark::State& state) {
    auto& rs = open().env.rsceddula();
    bench::interleaved(
        state,
        [&] {
            reopen(rs, kTenThousand, {firm().today.addDays(-700)});
            rs.fetchAll();
        },
        [] { benchmark::DoNotOptimize(bare10000RowsSqliteStep()); });
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_Reopen10000RowsAllRead_vs_BareStep)->Apply(bench::wallAndProcessCpu);

// A result of every cédula (100,000 rows): a grid bound to it shows its first screen after the
// reopen, and the rest of the rows are read only when a caller counts them.
const char* const kAllNotices = "select * from cedula order by fechadevolucion";

void BM_ReopenLargeResultFirstScreen(benchmark::State& state) {
    auto& rs = open().env.rsceddula();
    for (auto _ : state) {
        reopen(rs, kAllNotices, {});
        data::RecordsetTableModel grid(&rs);
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < grid.columnCount(); ++c)
                benchmark::DoNotOptimize(grid.index(r, c).data());
        benchmark::DoNotOptimize(grid.rowCount());
    }
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_ReopenLargeResultFirstScreen)->Apply(bench::wallAndProcessCpu);

void BM_ReopenLargeResultAllRows(benchmark::State& state) {
    auto& rs = open().env.rsceddula();
    int rows = 0;
    for (auto _ : state) {
        reopen(rs, kAllNotices, {});
        rows = rs.recordCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ReopenLargeResultAllRows)->Apply(bench::wallAndProcessCpu);

// The events a program handles, for what a list does between them.
void eventLoop() {
    static int argc = 1;
    static char name[] = "data_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

const char* const kEveryClient = "select * from clientes order by inscrip";

// The client window's list of every client, its first screen shown.
void clientListShown(data::Recordset& rs, data::RecordsetTableModel& grid) {
    reopen(rs, kEveryClient, {});
    grid.setRecordset(&rs);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            benchmark::DoNotOptimize(grid.index(r, c).data());
}

// The list of every client shown, then its window closed: the rest of its rows are read in slices
// between the events until its reading connection goes back (as a list left on the screen does after
// its user's last look), on a new recordset, in a program just started on the firm, as a window's
// first open has it (a recordset read before keeps the room its rows took, and so hid the pauses).
// A timer of the event loop every millisecond stands for the user's typing: the longest it waited is
// the longest pause of the user's events. Besides, the memory the list took (the program's resident
// memory grown, its rows read whole) and the memory its rows need. One line: "<longest pause ms>
// <list MB> <rows need MB> <rows> <wall ms> <own pages grown MB> <files' pages grown MB>" (the last
// two from this build on: an older build's line stops at the wall time).
// The process's resident memory now, in MB, in two parts: its own pages (the heap's among them) and
// the files' pages it maps (the firm's file read through a mapping, the program's libraries).
struct ResidentParts {
    double own = 0, files = 0;
    static ResidentParts now() {
        ResidentParts p;
        std::FILE* rollup = std::fopen("/proc/self/smaps_rollup", "r");
        if (!rollup) return p;
        char line[256];
        double all = 0;
        while (std::fgets(line, sizeof line, rollup)) {
            if (std::strncmp(line, "Rss:", 4) == 0) all = std::atof(line + 4) / 1024.0;
            if (std::strncmp(line, "Anonymous:", 10) == 0) p.own = std::atof(line + 10) / 1024.0;
        }
        std::fclose(rollup);
        p.files = all - p.own;
        return p;
    }
};

int listLeftReadsItsRest(const QString& path) {
    eventLoop();
    data::DataEnvironment env;
    if (!env.open(path, data::OpenMode::ExistingOnly).ok()) return 2;
    env.Connection1().waitForBackgroundWork();
    const double before = bench::residentMb();
    const ResidentParts partsBefore = ResidentParts::now();
    const double w0 = bench::clockMs(CLOCK_MONOTONIC);
    data::Recordset list(env.Connection1(), QStringLiteral("rsLista"), QString(), true);
    {
        data::RecordsetTableModel grid(nullptr);
        clientListShown(list, grid);
    }
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
    });
    sinceTick.start();
    tick.start(1);
    while (env.Connection1().readingConnectionsInUse() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    const double wall = bench::clockMs(CLOCK_MONOTONIC) - w0;
    const double grown = bench::residentMb() - before;
    const ResidentParts partsAfter = ResidentParts::now();
    // What the rows need: each field's cell (kind, length, value), its text, the row's key and place.
    double need = 0;
    for (int r = 0; r < list.recordCount(); ++r)
        for (int c = 0; c < list.fieldCount(); ++c) {
            const QVariant v = list.valueAt(r, c);
            need += 16 + (v.typeId() == QMetaType::QString ? double(v.toString().toUtf8().size()) : 0.0);
        }
    need = (need + 12.0 * list.recordCount()) / 1048576.0;
    std::printf("%.2f %.1f %.1f %d %.0f %.1f %.1f\n", longest, grown, need, list.recordCount(), wall,
                partsAfter.own - partsBefore.own, partsAfter.files - partsBefore.files);
    return 0;
}

// Ours against TORVANE_BENCH_BEFORE=<another build of this benchmark> (the code before a change), or
// alone: each side a program of its own on the firm, in turns. Counters: the longest pause of the
// events ("ours_longest_pause_ms"), the memory the list took and the memory its rows need, each
// side's median.
void BM_ClientListLeftReadsTheRest(benchmark::State& state) {
    eventLoop();
    const QString self = QCoreApplication::applicationFilePath();
    const QString before = qEnvironmentVariable("TORVANE_BENCH_BEFORE");
    // Each side on a file of its own format: the peer's build makes the firm as it writes it, and this
    // build's copy is that file as this build's upgrade leaves it (a build of a later format refuses
    // the other's file).
    QTemporaryDir sides;
    QString path = sides.filePath(QStringLiteral("nuestro.db"));
    const QString beforePath = sides.filePath(QStringLiteral("antes.db"));
    if (before.isEmpty()) {
        path = firm().path;
    } else {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start(before, {QStringLiteral("--make-firm"), beforePath});
        if (!make.waitForFinished(-1) || make.exitCode() != 0) std::abort();
        copyFirmFile(beforePath, path);
        data::Connection c;
        if (!c.open(path, data::OpenMode::ExistingOnly).ok()) std::abort();
        c.waitForBackgroundWork();
    }
    struct Side {
        std::vector<double> pause, mb, need, wall, own, files;
        double rows = 0;
    } ours, peer;
    const auto run = [&](const QString& program, Side& side) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, {QStringLiteral("--list-left"), &side == &ours ? path : beforePath});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) std::abort();
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 5 && f.size() != 7) std::abort();
        side.pause.push_back(f[0].toDouble());
        side.mb.push_back(f[1].toDouble());
        side.need.push_back(f[2].toDouble());
        side.rows = f[3].toDouble();
        side.wall.push_back(f[4].toDouble());
        if (f.size() == 7) {
            side.own.push_back(f[5].toDouble());
            side.files.push_back(f[6].toDouble());
        }
    };
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst || before.isEmpty()) run(self, ours);
        if (!before.isEmpty()) run(before, peer);
        if (!oursFirst && !before.isEmpty()) run(self, ours);
        oursFirst = !oursFirst;
    }
    state.counters["rows"] = ours.rows;
    state.counters["ours_longest_pause_ms"] = bench::medianOf(ours.pause);
    state.counters["ours_worst_pause_ms"] = *std::max_element(ours.pause.begin(), ours.pause.end());
    state.counters["ours_list_mb"] = bench::medianOf(ours.mb);
    state.counters["rows_need_mb"] = bench::medianOf(ours.need);
    state.counters["ours_rest_wall_ms"] = bench::medianOf(ours.wall);
    state.counters["ours_own_pages_mb"] = bench::medianOf(ours.own);
    state.counters["ours_files_pages_mb"] = bench::medianOf(ours.files);
    if (!peer.pause.empty()) {
        state.counters["before_longest_pause_ms"] = bench::medianOf(peer.pause);
        state.counters["before_worst_pause_ms"] = *std::max_element(peer.pause.begin(), peer.pause.end());
        state.counters["before_list_mb"] = bench::medianOf(peer.mb);
        state.counters["before_rest_wall_ms"] = bench::medianOf(peer.wall);
        if (!peer.own.empty()) {
            state.counters["before_own_pages_mb"] = bench::medianOf(peer.own);
            state.counters["before_files_pages_mb"] = bench::medianOf(peer.files);
        }
    }
    bench::countLoad(state);
}
BENCHMARK(BM_ClientListLeftReadsTheRest)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

// Firms of 50,000, 100,000 and 200,000 clients with distinct surnames ("PÉREZ QWERTY"), forty of
// them "GONZAGA …". "GONZ%", as a user starts typing González, finds some 800, 1,600 and 3,200 rows:
// the first screen of the search must not grow with them.
struct ClientFirm {
    QTemporaryDir dir;
    data::DataEnvironment env;
    explicit ClientFirm(int clients) {
        const QString path = dir.filePath(QStringLiteral("quarnel.db"));
        {
            data::Connection c;
            if (!c.open(path).ok()) std::abort();
            sqlite3* db = c.handle();
            std::mt19937 rng(20261213u + unsigned(clients));
            auto pick = [&](int n) { return int(rng() % unsigned(n)); };
            check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO clientes (inscrip, apellido, nombre) VALUES (?, ?, ?)", -1,
                               &st, nullptr);
            for (int i = 1; i <= clients; ++i) {
                QString suffix;
                for (int k = 0; k < 6; ++k)
                    suffix += QChar(u'A' + pick(26));
                const QString surname = i % (clients / 40) == 0
                                            ? QStringLiteral("GONZAGA ") + suffix
                                            : QString::fromUtf8(kSurnames[pick(std::size(kSurnames))]) +
                                                  QLatin1Char(' ') + suffix;
                bindText(st, 1, QString::number(i));
                bindText(st, 2, surname);
                bindText(st, 3, QString::fromUtf8(kNames[pick(std::size(kNames))]));
                check(sqlite3_step(st), db);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
        if (!env.open(path, data::OpenMode::ExistingOnly).ok()) std::abort();
    }
};

ClientFirm& clientFirm(int clients) {
    static std::map<int, std::unique_ptr<ClientFirm>> firms;
    auto& f = firms[clients];
    if (!f) f = std::make_unique<ClientFirm>(clients);
    return *f;
}

// The search as the clients window writes it, answered from the surname keys' index, up to the
// first screen the window shows; its peer is like() called as a function, which reads and folds
// every surname, as every search did before the keys.
void BM_SurnamePrefixByFirmSize_vs_Scanning(benchmark::State& state) {
    auto& rs = clientFirm(int(state.range(0))).env.rsCommand1();
    const QVariantList typed{QStringLiteral("GONZ%")};
    bench::interleaved(
        state, [&] { reopen(rs, "select * from clientes where apellido like ? escape '!'", typed); },
        [&] { reopen(rs, "select * from clientes where like(?, apellido, '!')", typed); });
    reopen(rs, "select * from clientes where apellido like ? escape '!'", typed);
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_SurnamePrefixByFirmSize_vs_Scanning)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Apply(bench::wallAndProcessCpu);

// A surname search read to its last row, through the search keys and by scanning, round by round.
void surnameSearchAllRowsVsScanning(benchmark::State& state, const QString& pattern) {
    auto& rs = clientFirm(int(state.range(0))).env.rsCommand1();
    const QVariantList typed{pattern};
    bench::interleaved(
        state,
        [&] {
            reopen(rs, "select * from clientes where apellido like ? escape '!'", typed);
            rs.fetchAll();
        },
        [&] {
            reopen(rs, "select * from clientes where like(?, apellido, '!')", typed);
            rs.fetchAll();
        });
    state.counters["rows"] = rs.recordCount();
}

// Every row of the search read (a count, a combo's list).
void BM_SurnamePrefixAllRowsByFirmSize_vs_Scanning(benchmark::State& state) {
    surnameSearchAllRowsVsScanning(state, QStringLiteral("GONZ%"));
}
BENCHMARK(BM_SurnamePrefixAllRowsByFirmSize_vs_Scanning)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Apply(bench::wallAndProcessCpu);

// "Contains": the short keys scanned for the folded text.
void BM_SurnameContainsByFirmSize_vs_Scanning(benchmark::State& state) {
    surnameSearchAllRowsVsScanning(state, QStringLiteral("%ÑEZ QW%"));
}
BENCHMARK(BM_SurnameContainsByFirmSize_vs_Scanning)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Apply(bench::wallAndProcessCpu);

// Start: open the file (WAL, Spanish rules, schema check), build the data environment with its 28
// recordsets, and open the user list as the login does.
void BM_OpenDatabaseAndEnvironment(benchmark::State& state) {
    (void)firm();
    for (auto _ : state) {
        data::DataEnvironment env;
        if (!env.open(firm().path, data::OpenMode::ExistingOnly).ok()) std::abort();
        reopen(env.rsusuario(), "select * from usuario", {});
        benchmark::DoNotOptimize(env.rsusuario().recordCount());
    }
}
BENCHMARK(BM_OpenDatabaseAndEnvironment)->Apply(bench::wallAndProcessCpu);

// torvane --check: the database's own check of the whole file, read through a connection of its
// own as the command does (quick: pages and records; full: besides, every index entry matched).
void BM_CheckFileQuick(benchmark::State& state) {
    (void)firm();
    for (auto _ : state) {
        const auto r = data::checkFileIntegrity(firm().path, data::IntegrityDepth::Quick);
        if (!r.whole) std::abort();
    }
}
BENCHMARK(BM_CheckFileQuick)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CheckFileFull(benchmark::State& state) {
    (void)firm();
    for (auto _ : state) {
        const auto r = data::checkFileIntegrity(firm().path, data::IntegrityDepth::Full);
        if (!r.whole) std::abort();
    }
}
BENCHMARK(BM_CheckFileFull)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Opening a firm's file saved by the previous version (schema 7): the whole conversion, from the
// open to the file ready for the login (every key table made from the rows), on a fresh copy of the
// file each round, as a firm opens it once. The goal is linear time: 3 s at 50,000 clients, 12 s at
// 200,000. Ours builds a large title index after the open, beside the program (the title search
// reads the titles meanwhile); the peer is the same conversion building it within the open, as the
// previous release did. Counters: each side's open (median), and the time from our open to the
// title index in place.
// Run: build/platform/data/data_bench --benchmark_filter=ConvertFormatSeven
void BM_ConvertFormatSevenFirm_vs_IndexWithinTheOpen(benchmark::State& state) {
    const int clients = int(state.range(0));
    const bench::Firm& firm = bench::formatSevenFirmOf(clients);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("quarnel.db"));
    const qint64 atOnce = data::keys::titlesBuiltAtOnce();
    std::vector<double> ours, peer, indexReady;
    bool oursFirst = true;
    const auto convert = [&](bool withinTheOpen) {
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-wal"));
        QFile::remove(copy + QStringLiteral("-shm"));
        if (!QFile::copy(firm.path, copy)) std::abort();
        data::keys::setTitlesBuiltAtOnce(withinTheOpen ? std::numeric_limits<qint64>::max() : atOnce);
        const double t0 = bench::clockMs(CLOCK_MONOTONIC);
        data::Connection c;
        if (auto r = c.open(copy); !r.ok()) state.SkipWithError(qPrintable(r.message()));
        const double opened = bench::clockMs(CLOCK_MONOTONIC);
        (withinTheOpen ? peer : ours).push_back(opened - t0);
        c.waitForBackgroundWork();
        if (!withinTheOpen) indexReady.push_back(bench::clockMs(CLOCK_MONOTONIC) - t0);
    };
    for (auto _ : state) {
        convert(!oursFirst);
        convert(oursFirst);
        oursFirst = !oursFirst;
    }
    data::keys::setTitlesBuiltAtOnce(atOnce);
    state.counters["clients"] = clients;
    state.counters["ours_open_ms"] = bench::medianOf(ours);
    state.counters["peer_open_ms"] = bench::medianOf(peer);
    state.counters["ours_index_ready_ms"] = bench::medianOf(indexReady);
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}
BENCHMARK(BM_ConvertFormatSevenFirm_vs_IndexWithinTheOpen)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// What the check of the key tables adds to every start, on a firm already in step: ours looks at the
// bookkeeping (tables, triggers, the list of rows written since the last start); the peer compares
// every key table with its rows (counts and prints), as `torvane --check` does.
void BM_KeyTablesCheckAtStart_vs_CompareEveryRow(benchmark::State& state) {
    const int clients = int(state.range(0));
    const bench::Firm& firm = bench::firmOf(clients);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(firm.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        data::spanish::registerOn(db) != SQLITE_OK || data::keys::registerFunctions(db) != SQLITE_OK)
        std::abort();
    sqlite3_exec(db, "PRAGMA cache_size=-32768; PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    bench::interleaved(
        state,
        [&] {
            const data::keys::Bookkeeping seen = data::keys::look(db);
            if (!seen.sound || seen.waiting != 0)
                state.SkipWithError("the benchmark firm's bookkeeping is not sound");
        },
        [&] {
            if (!data::keys::compare(db).inStep())
                state.SkipWithError("the benchmark firm's key tables are out of step");
        });
    sqlite3_close(db);
    state.counters["clients"] = clients;
}
BENCHMARK(BM_KeyTablesCheckAtStart_vs_CompareEveryRow)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The open after another program's day of work: 200 case files retitled and 600 notices given new
// dates by a program of the firm's own (plain SQLite, none of Torvane's functions), then the firm
// opened, which keys those rows again (ours); the peer opens the same firm after a day without
// such writes. Each round works on a fresh copy of the firm.
void BM_OpenAfterADaysWork_vs_AfterNoWork(benchmark::State& state) {
    const int clients = int(state.range(0));
    const bench::Firm& firm = bench::firmOf(clients);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("quarnel.db"));
    std::vector<double> ours, peer;
    qint64 waiting = 0;
    bool oursFirst = true;
    const auto round = [&](bool work) {
        bench::copyFirmFile(firm.path, copy);
        if (work) {
            sqlite3* db = nullptr;
            if (sqlite3_open(copy.toUtf8().constData(), &db) != SQLITE_OK) std::abort();
            const int rc = sqlite3_exec(db, bench::kADaysWorkElsewhere, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT count(*) FROM claves_pendientes", -1, &st, nullptr);
            if (sqlite3_step(st) == SQLITE_ROW) waiting = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        const double t0 = bench::clockMs(CLOCK_MONOTONIC);
        data::Connection c;
        if (auto r = c.open(copy); !r.ok()) state.SkipWithError(qPrintable(r.message()));
        (work ? ours : peer).push_back(bench::clockMs(CLOCK_MONOTONIC) - t0);
    };
    for (auto _ : state) {
        round(oursFirst);
        round(!oursFirst);
        oursFirst = !oursFirst;
    }
    state.counters["clients"] = clients;
    state.counters["rows_waiting"] = double(waiting);
    state.counters["ours_open_ms"] = bench::medianOf(ours);
    state.counters["peer_open_ms"] = bench::medianOf(peer);
}
BENCHMARK(BM_OpenAfterADaysWork_vs_AfterNoWork)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The main window's title search typed key by key on a connection: each prefix of `text` searched
// and read to its first screen (40 rows), as the grid reads it; `eachKey` hears each key's time.
void typeTitleSearch(data::Connection& c, const QString& text,
                     const std::function<void(double)>& eachKey = {}) {
    const QString search = QStringLiteral(
        "select * from expediente where descripcion like ? escape '\\' order by jusgado, fechainicio");
    for (qsizetype n = 1; n <= text.size(); ++n) {
        const double t0 = bench::clockMs(CLOCK_MONOTONIC);
        const data::BoundStatement s =
            data::withSpanishRules(search, {QLatin1Char('%') + text.left(n) + QLatin1Char('%')}, c.handle());
        sqlite3_stmt* st = nullptr;
        if (!c.prepare(s.sql, &st).ok() || !c.bind(st, s.params).ok()) std::abort();
        int rows = 0;
        while (rows < 40 && sqlite3_step(st) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(rows);
        if (eachKey) eachKey(bench::clockMs(CLOCK_MONOTONIC) - t0);
    }
}

// A search for part of a title while a large title index is still being built after an upgrade
// (ours: the search reads every title), against the same search with the index in place (peer).
// Each round types a text of a title as the main window's search box does, one key a search, and
// reads the rows of each search's first screen (40), as the grid does.
void BM_TitleSearchBeforeTheIndexIsBuilt_vs_WithTheIndex(benchmark::State& state) {
    const int clients = int(state.range(0));
    const bench::Firm& firm = bench::firmOf(clients);
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("quarnel.db"));
    if (!QFile::copy(firm.path, copy)) std::abort();
    const qint64 atOnce = data::keys::titlesBuiltAtOnce();
    data::Connection building, built;
    if (!built.open(firm.path).ok() || !building.open(copy).ok()) std::abort();
    {
        // The copy's index as a start leaves it for the builder (which is not started here).
        data::keys::setTitlesBuiltAtOnce(0);
        bench::leaveTheTitleIndexToBeBuilt(building.handle());
        data::keys::setTitlesBuiltAtOnce(atOnce);
    }
    const auto typeIn = [&](data::Connection& c) {
        for (const QString& text : {QStringLiteral("zapata c/ bravo"), QStringLiteral("perjuicios ")})
            typeTitleSearch(c, text);
    };
    bench::interleaved(
        state, [&] { typeIn(building); }, [&] { typeIn(built); });
    state.counters["clients"] = clients;
    state.counters["keys_typed"] = 26;
}
BENCHMARK(BM_TitleSearchBeforeTheIndexIsBuilt_vs_WithTheIndex)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The title search on a firm of the previous format that another tool had analyzed, as the
// program's upgrade leaves it (ours), against the same file after a full ANALYZE (the peer: the
// statistics the benchmark firms used to be given, which the program never gathers whole). Each
// round types the texts as the main window's search box does, one key a search, each read to its
// first screen (40 rows) on the program's connection. Counters: each side's slowest key and the
// sum of the keys (medians over the rounds).
void BM_TitleSearchAfterTheUpgrade_vs_FullStatistics(benchmark::State& state) {
    const int clients = int(state.range(0));
    const bench::Firm& firm = bench::upgradedFirmOf(clients);
    QTemporaryDir dir;
    const QString analyzed = dir.filePath(QStringLiteral("quarnel.db"));
    if (!QFile::copy(firm.path, analyzed)) std::abort();
    {
        sqlite3* db = nullptr;
        if (sqlite3_open(analyzed.toUtf8().constData(), &db) != SQLITE_OK) std::abort();
        check(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
    }
    data::Connection ours, peer;
    if (!ours.open(firm.path, data::OpenMode::ExistingOnly).ok() ||
        !peer.open(analyzed, data::OpenMode::ExistingOnly).ok())
        std::abort();
    const QStringList texts{QStringLiteral("perjuicios "), QStringLiteral("GONZÁLEZ c/ PÉREZ")};
    struct Keys {
        std::vector<double> slowest, all;
        double worst = 0, sum = 0;
    } oursKeys, peerKeys;
    const auto typeIn = [&](data::Connection& c, Keys& keys) {
        keys.worst = keys.sum = 0;
        for (const QString& text : texts)
            typeTitleSearch(c, text, [&](double ms) {
                keys.worst = std::max(keys.worst, ms);
                keys.sum += ms;
            });
        keys.slowest.push_back(keys.worst);
        keys.all.push_back(keys.sum);
    };
    bench::interleaved(
        state, [&] { typeIn(ours, oursKeys); }, [&] { typeIn(peer, peerKeys); });
    state.counters["clients"] = clients;
    state.counters["ours_slowest_key_ms"] = bench::medianOf(oursKeys.slowest);
    state.counters["peer_slowest_key_ms"] = bench::medianOf(peerKeys.slowest);
    state.counters["keys_typed"] = double(texts.join(QString()).size());
}
BENCHMARK(BM_TitleSearchAfterTheUpgrade_vs_FullStatistics)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--list-left") == 0)
        return listLeftReadsItsRest(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--make-firm") == 0) {
        eventLoop();
        copyFirmFile(firm().path, QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
