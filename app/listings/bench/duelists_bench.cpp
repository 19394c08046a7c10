// The lists that read a due date, on the firm of TORVANE_BENCH_CLIENTS clients (BenchFirm.h; 200000:
// 400,000 case files and 1,200,000 notices), this build against another build of this benchmark
// (TORVANE_BENCH_BEFORE=<program>, the code before a change), in turns: the court rounds "A Vencer"
// and "Vencido" of every court, of one court and of a department, each listing read to its first
// page (60 rows) with the rows of unreadable date told beside it; the main window's due counts
// ("Avisos de vencimiento", the four lists read whole); "Imprimir Cedula a vencer" (the list read
// whole); the one-report listings ceduavence, ceduvence, mandaavencer and ofivencido to their first
// page; and the case folder's due notices of the three kinds to their first screen.
//
// Each build runs as a program of its own on its own copy of the firm (`--serve FILE`), opened as
// the program opens it and kept open, and times each list it is asked for inside itself: the
// figures are those of the lists alone, on a warm file, never of the start. The peer's build makes
// the firm (`--make-firm FILE`) in its own format; this build's copy is that file as this build's
// upgrade leaves it. Counters: each side's median wall and CPU milliseconds, the peer's time over
// ours round by round (below 1: ours is slower), and the rows each side listed (they must agree).
// TORVANE_BENCH_KEEP_FIRM=<folder> keeps both files for the next run. Both servers run on one
// processor (the one this program starts on, or TORVANE_BENCH_CPU=<n>; -1 leaves them free): on this
// shared machine a program's speed depends on the processor it lands on (up to 1.9 times from one
// to another, kept for the program's life), which would otherwise weigh more than the code.
//
//   TORVANE_BENCH_CLIENTS=200000 TORVANE_BENCH_BEFORE=/path/to/before/app_duelists_bench
//   TORVANE_BENCH_KEEP_FIRM=/tmp/duefirm app_duelists_bench (one command)
//   TORVANE_BENCH_ROUNDS=60 ... app_duelists_bench --benchmark_filter='due_counts|cedulas_due|casefolder'
//   (the short lists, with rounds enough to leave their warm-up behind)

#include "BenchFirm.h"
#include "Interleaved.h"

#include "casefolder/CaseFolderQueries.h"
#include "data/DataEnvironment.h"
#include "data/SearchKeys.h"
#include "host/Services.h"
#include "listings/ListingQueries.h"
#include "mainwindow/DueDateAlerts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sched.h>
#include <string>

#if __has_include("forms/UnreadableDates.h")
#include "forms/UnreadableDates.h"
#define DUE_BENCH_UNREADABLE 1
#endif

namespace {

using app::listings::ListingQuery;
using app::listings::Round;
using app::listings::RoundScope;

// What one list gave: the rows it listed (the first page, or the whole list for the counts).
struct Listed {
    qint64 rows = 0;
};

// Reopens the listing's recordset with its statement and reads its first page, and the rows of
// unreadable date beside it, as the listing's preview does before it shows its first page.
void firstPage(data::DataEnvironment& env, const ListingQuery& q, Listed& out) {
    data::Recordset* rs = env.recordset(q.recordset);
    if (!rs || !data::ReopenRecordset(*rs, q.sql, q.params).ok()) std::abort();
    benchmark::DoNotOptimize(rs->valueAt(59, 0));
    out.rows += std::min(rs->fetchedCount(), 60);
#ifdef DUE_BENCH_UNREADABLE
    if (q.unreadable)
        if (const auto rows = app::readUnreadable(env, *q.unreadable)) out.rows += rows->rows.size();
#endif
}

RoundScope scopeOf(const std::string& name) {
    RoundScope scope;
    if (name.find("_court") != std::string::npos) {
        scope.way = RoundScope::Way::OneCourt;
        scope.court = QString::fromUtf8(bench::kCourts[3]); // "Laboral 1"
    } else if (name.find("_department") != std::string::npos) {
        scope.way = RoundScope::Way::Department;
        scope.department = 1;
    }
    return scope;
}

// "due_all", "overdue_department" …: a court round "A Vencer" or "Vencido" of a scope.
bool isRound(const std::string& name) {
    return name == "due_all" || name == "overdue_all" || name == "due_court" || name == "overdue_court" ||
           name == "due_department" || name == "overdue_department";
}

// One list by its name, as the user's click reads it.
Listed runList(data::DataEnvironment& env, const std::string& name, const QDate& today) {
    Listed out;
    if (isRound(name)) {
        const Round round = name.rfind("due_", 0) == 0 ? Round::Due : Round::Overdue;
        for (const ListingQuery& q : app::listings::courtRound(round, scopeOf(name), today))
            firstPage(env, q, out);
    } else if (name == "due_counts") {
        const app::DueCounts counts = app::countDue(env, today);
        for (const auto& n : {counts.mandamientos, counts.cedulas, counts.oficios, counts.expedientes})
            out.rows += n.value_or(-1000000);
#ifdef DUE_BENCH_UNREADABLE
        for (const int n : counts.unreadable)
            out.rows += n;
#endif
    } else if (name == "print_cedulas_due") {
        (void)data::ReopenRecordset(env.rsdatosgim());
        const std::optional<int> days = app::noticeDays(env);
        if (!days || !app::reopenDue(env, app::DueList::Cedulas, today, *days).ok()) std::abort();
        data::Recordset& rs = app::dueRecordset(env, app::DueList::Cedulas);
        rs.fetchAll();
        out.rows = rs.recordCount();
#ifdef DUE_BENCH_UNREADABLE
        if (const auto rows = app::readUnreadable(env, app::unreadableOf(app::DueList::Cedulas)))
            out.rows += rows->rows.size();
#endif
    } else if (name == "casefolder_due") {
        using app::casefolder::Kind;
        for (const Kind kind : {Kind::Cedula, Kind::Mandamiento, Kind::Oficio}) {
            const app::casefolder::Query q = app::casefolder::noticesDueFrom(kind, today);
            data::Recordset& rs = kind == Kind::Cedula        ? env.rsceddula()
                                  : kind == Kind::Mandamiento ? env.rsmandamiento()
                                                              : env.rsoficio();
            if (!data::ReopenRecordset(rs, q.sql, q.params).ok()) std::abort();
            benchmark::DoNotOptimize(rs.valueAt(29, 0));
            out.rows += std::min(rs.fetchedCount(), 30);
#ifdef DUE_BENCH_UNREADABLE
            if (const auto rows = app::readUnreadable(env, app::casefolder::noticesOfUnreadableDate(kind)))
                out.rows += rows->rows.size();
#endif
        }
    } else if (const auto q = app::listings::oneReportListing(QString::fromStdString(name), today)) {
        firstPage(env, *q, out);
    } else {
        std::fprintf(stderr, "no list named %s\n", name.c_str());
        std::abort();
    }
    return out;
}

// The statements of a list's queries as the data layer rewrites them, with SQLite's plan of each.
int printPlans(const QString& file, const std::string& name, const QDate& today) {
    data::DataEnvironment env;
    if (!env.open(file, data::OpenMode::ExistingOnly).ok()) return 2;
    std::vector<std::pair<QString, QVariantList>> statements;
    const auto add = [&](const ListingQuery& q) {
        statements.emplace_back(q.sql, q.params);
#ifdef DUE_BENCH_UNREADABLE
        if (q.unreadable) statements.emplace_back(q.unreadable->sql, q.unreadable->params);
#endif
    };
    if (isRound(name)) {
        for (const ListingQuery& q : app::listings::courtRound(
                 name.rfind("due_", 0) == 0 ? Round::Due : Round::Overdue, scopeOf(name), today))
            add(q);
    } else if (name == "due_counts" || name == "print_cedulas_due") {
        for (const app::DueList list : {app::DueList::Mandamientos, app::DueList::Cedulas,
                                        app::DueList::Oficios, app::DueList::Expedientes})
            if (name == "due_counts" || list == app::DueList::Cedulas)
                statements.emplace_back(app::dueStatement(list), app::duePeriod(today, bench::kNoticeDays));
    } else if (const auto q = app::listings::oneReportListing(QString::fromStdString(name), today)) {
        add(*q);
    }
    for (const auto& [sql, params] : statements) {
        const data::BoundStatement s = data::withSpanishRules(sql, params, env.Connection1().handle());
        sqlite3_stmt* st = nullptr;
        std::printf("%s\n", qPrintable(s.sql));
        if (!env.Connection1().prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql, &st).ok() ||
            !env.Connection1().bind(st, s.params).ok())
            return 3;
        while (sqlite3_step(st) == SQLITE_ROW)
            std::printf("  %s\n", reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
    }
    return 0;
}

// The server: opens the firm's file and answers each list name read from its input with
// "<wall ms> <cpu ms> <rows>".
int serve(const QString& file, const QDate& today) {
    data::DataEnvironment env;
    if (!env.open(file, data::OpenMode::ExistingOnly).ok()) return 2;
    env.Connection1().waitForBackgroundWork();
    data::DataEnvironment::setCurrent(&env);
    host::MessageBoxes::setScripted(true);
    host::Clock::set(QDateTime(today, QTime(9, 0)));
    std::cout << "ready" << std::endl;
    std::string name;
    while (std::getline(std::cin, name)) {
        const double w0 = bench::clockMs(CLOCK_MONOTONIC), c0 = bench::clockMs(CLOCK_PROCESS_CPUTIME_ID);
        const Listed listed = runList(env, name, today);
        const double cpu = bench::clockMs(CLOCK_PROCESS_CPUTIME_ID) - c0,
                     wall = bench::clockMs(CLOCK_MONOTONIC) - w0;
        std::cout << wall << ' ' << cpu << ' ' << listed.rows << std::endl;
    }
    data::DataEnvironment::setCurrent(nullptr);
    return 0;
}

// The processor both servers run on, or -1.
int serversProcessor() {
    static const int cpu = [] {
        bool ok = false;
        const int asked = qEnvironmentVariableIntValue("TORVANE_BENCH_CPU", &ok);
        return ok ? asked : sched_getcpu();
    }();
    return cpu;
}

// One side: a server program on its file.
struct Side {
    QProcess process;
    Side(const QString& program, const QString& file, const QDate& today) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {QStringLiteral("--serve"), file, today.toString(Qt::ISODate)});
        if (const int cpu = serversProcessor(); cpu >= 0 && process.waitForStarted()) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            if (sched_setaffinity(pid_t(process.processId()), sizeof one, &one) != 0)
                std::fprintf(stderr, "the server could not be kept on processor %d\n", cpu);
        }
        if (answer() != "ready") {
            std::fprintf(stderr, "%s did not open %s\n", qPrintable(program), qPrintable(file));
            std::abort();
        }
    }
    ~Side() {
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) process.kill();
    }
    QByteArray answer() {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(600000)) return {};
        return process.readLine().trimmed();
    }
    struct Times {
        double wall, cpu;
        qint64 rows;
    };
    Times ask(const std::string& name) {
        process.write(QByteArray::fromStdString(name + "\n"));
        const QList<QByteArray> parts = answer().split(' ');
        if (parts.size() != 3) std::abort();
        return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toLongLong()};
    }
};

struct Sides {
    QString folder;
    std::unique_ptr<QTemporaryDir> temporary;
    std::unique_ptr<Side> ours, before;
    QDate today = QDate::currentDate();
};

Sides* sides = nullptr;
QString selfProgram;

// The two files and the two servers, made on first use.
Sides& theSides() {
    if (sides) return *sides;
    const QString beforeProgram = qEnvironmentVariable("TORVANE_BENCH_BEFORE");
    if (beforeProgram.isEmpty()) {
        std::fprintf(stderr, "TORVANE_BENCH_BEFORE=<another build of this benchmark> is needed\n");
        std::abort();
    }
    sides = new Sides;
    sides->folder = qEnvironmentVariable("TORVANE_BENCH_KEEP_FIRM");
    if (sides->folder.isEmpty()) {
        sides->temporary = std::make_unique<QTemporaryDir>();
        sides->folder = sides->temporary->path();
    }
    QDir().mkpath(sides->folder);
    const QString beforeFile = sides->folder + QStringLiteral("/antes.db"),
                  oursFile = sides->folder + QStringLiteral("/nuestro.db");
    // The firm's day: kept beside the files, so that a kept firm is listed on the day it was made for.
    QFile day(sides->folder + QStringLiteral("/dia"));
    if (!QFile::exists(beforeFile)) {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start(beforeProgram, {QStringLiteral("--make-firm"), beforeFile});
        if (!make.waitForFinished(-1) || make.exitCode() != 0) std::abort();
        QFile::remove(oursFile);
        if (!day.open(QIODevice::WriteOnly)) std::abort();
        day.write(sides->today.toString(Qt::ISODate).toLatin1());
        day.close();
    }
    if (day.open(QIODevice::ReadOnly))
        sides->today = QDate::fromString(QString::fromLatin1(day.readAll()), Qt::ISODate);
    if (!QFile::exists(oursFile)) {
        // This build's upgrade of the peer's file, its keys made and its title index built.
        bench::copyFirmFile(beforeFile, oursFile);
        data::Connection c;
        if (!c.open(oursFile, data::OpenMode::ExistingOnly).ok()) std::abort();
        c.waitForBackgroundWork();
    }
    sides->ours = std::make_unique<Side>(selfProgram, oursFile, sides->today);
    sides->before = std::make_unique<Side>(beforeProgram, beforeFile, sides->today);
    return *sides;
}

void BM_DueList(benchmark::State& state, const char* name) {
    Sides& s = theSides();
    std::vector<double> wall[2], cpu[2], ratio;
    qint64 rows[2] = {0, 0};
    bool oursFirst = true;
    for (auto _ : state) {
        Side::Times t[2];
        if (oursFirst) {
            t[0] = s.ours->ask(name);
            t[1] = s.before->ask(name);
        } else {
            t[1] = s.before->ask(name);
            t[0] = s.ours->ask(name);
        }
        oursFirst = !oursFirst;
        for (int i : {0, 1}) {
            wall[i].push_back(t[i].wall);
            cpu[i].push_back(t[i].cpu);
            rows[i] = t[i].rows;
        }
        ratio.push_back(t[1].wall / std::max(t[0].wall, 1e-9));
    }
    state.counters["ours_wall_ms"] = bench::medianOf(wall[0]);
    state.counters["ours_cpu_ms"] = bench::medianOf(cpu[0]);
    state.counters["before_wall_ms"] = bench::medianOf(wall[1]);
    state.counters["before_cpu_ms"] = bench::medianOf(cpu[1]);
    state.counters["before_over_ours"] = bench::medianOf(ratio);
    state.counters["ours_rows"] = double(rows[0]);
    state.counters["before_rows"] = double(rows[1]);
    state.counters["cpu"] = serversProcessor();
    bench::countLoad(state);
}

// Rounds per list, TORVANE_BENCH_ROUNDS (6 by default): a list of a fraction of a millisecond
// needs some sixty, since its first rounds are still its warm-up and which side asks first weighs
// on each round; pick such rows with --benchmark_filter.
void timing(benchmark::internal::Benchmark* b) {
    const int rounds = qEnvironmentVariableIntValue("TORVANE_BENCH_ROUNDS");
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(rounds > 0 ? rounds : 6);
}

BENCHMARK_CAPTURE(BM_DueList, due_all, "due_all")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, overdue_all, "overdue_all")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, due_court, "due_court")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, overdue_court, "overdue_court")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, due_department, "due_department")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, overdue_department, "overdue_department")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, due_counts, "due_counts")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, print_cedulas_due, "print_cedulas_due")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, ceduavence, "ceduavence")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, ceduvence, "ceduvence")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, mandaavencer, "mandaavencer")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, ofivencido, "ofivencido")->Apply(timing);
BENCHMARK_CAPTURE(BM_DueList, casefolder_due, "casefolder_due")->Apply(timing);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    selfProgram = QCoreApplication::applicationFilePath();
    if (argc == 4 && qstrcmp(argv[1], "--serve") == 0)
        return serve(QString::fromLocal8Bit(argv[2]),
                     QDate::fromString(QString::fromLatin1(argv[3]), Qt::ISODate));
    if (argc == 5 && qstrcmp(argv[1], "--plans") == 0)
        return printPlans(QString::fromLocal8Bit(argv[2]), argv[3],
                          QDate::fromString(QString::fromLatin1(argv[4]), Qt::ISODate));
    if (argc == 3 && qstrcmp(argv[1], "--make-firm") == 0) {
        bench::copyFirmFile(bench::firm().path, QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete sides;
    return 0;
}
