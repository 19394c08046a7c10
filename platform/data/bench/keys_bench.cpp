// What the user waits for while the program makes its keys, on the benchmark firms (BenchFirm.h):
//   - the upgrade of a firm's file of the previous format to the login, with its progress window:
//     when the window comes up and the longest time its bar stands still on the screen (goal: it
//     moves at least every half second), the open (goals: 3 s at 50,000 clients, 12 s at 200,000),
//     and the title index in place beside the program; the peer is a normal open of the same firm
//     already converted;
//   - the program's saves while a large title index is built beside it (goal: none waits over 1 s),
//     against the same saves with no build;
//   - the memory of a session whose open builds the title index, against a session on the firm
//     with the index in place (goal: at most 1.5 times), each in a process of its own;
//   - the memory of a start to the login, the program's own pages apart from the file's: ours
//     normal (goal: at or below the previous release's) and the first after an update (goal: at
//     most twice a normal start), against the previous release, each start a process of its own;
//   - the waits that show the progress window (goal: any over half a second shows it, and its bar
//     moves on the screen at least every half second): the open after another program retitled 200
//     case files and re-dated 600 notices (goals: 0.5 s at 50,000 clients, 2 s at 200,000; its peak
//     memory under 1.5 times a normal open's), and a court round's click after another program wrote
//     50,000 notices while the program runs;
//   - the user's clicks (court rounds and saves) from the login of a first start after an update,
//     while the builder makes the listing indexes, and the rounds of that session once they stand
//     against the same after a restart.
// The progress window is the program's own (app::StartProgress), shown on a display of the
// benchmark's own with a window manager (VirtualDisplay.h, or TORVANE_BENCH_DISPLAY): its bar is
// timed by the pixels the X server shows, not by the values reported to it.
// Run: build/platform/data/keys_bench [--benchmark_filter=...]; TORVANE_BENCH_KEEP=1 keeps the firms.

#include "BenchFirm.h"
#include "Interleaved.h"
#include "RealProgram.h"
#include "VirtualDisplay.h"
#include "data/DataEnvironment.h"
#include "data/KeyTables.h"
#include "listings/ListingQueries.h"
#include "startup/StartProgress.h"
#include "startup/Startup.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// The calling thread's processor time, in ms.
double threadCpuMs() {
    return bench::clockMs(CLOCK_THREAD_CPUTIME_ID);
}

// The calling thread's page faults that read nothing from the disk so far (a page of memory touched
// for the first time, or a page of a file already in the system's cache).
long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

double now() {
    return bench::clockMs(CLOCK_MONOTONIC);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// Another program (plain SQLite, none of Torvane's functions) writes to the firm's file.
void anotherProgram(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) std::abort();
    bench::check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// The firm's title index made again as a start makes it for a large firm: left to be built.
void leaveTheTitleIndexToBeBuilt(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK ||
        data::spanish::registerOn(db) != SQLITE_OK || data::keys::registerFunctions(db) != SQLITE_OK)
        std::abort();
    bench::leaveTheTitleIndexToBeBuilt(db);
    sqlite3_close(db);
}

// The progress window as the work drives it, shown as the program shows it: when it came up, and
// the longest time its bar stood still on the screen, from its coming up to the end of the work. The
// bar is read after each report (every 40 ms while the work lasts) as the X server shows it, the
// window's own pixels: a value that moves less than a pixel, or that Qt does not draw again, is
// standing still for the user. The longest time between two reports tells a program that could not
// draw (a machine too busy to run it) from a bar that stood.
struct BarWatch {
    app::StartProgress window;
    double start = now(), first = -1, lastMove = 0, longestStill = 0, lastReport = 0, longestGap = 0;
    QImage drawn;
    QString doing, stillDoing; // what the window said, and said while the bar stood longest
    void report(const QString& what, int d, int t) {
        window.report(what, d, t);
        const double at = now();
        if (first < 0) {
            first = at - start;
            lastMove = at;
            lastReport = at;
        }
        longestGap = std::max(longestGap, at - lastReport);
        lastReport = at;
        if (QImage picture = barOnScreen(); picture != drawn) {
            if (at - lastMove > longestStill) stillDoing = doing;
            longestStill = std::max(longestStill, at - lastMove);
            lastMove = at;
            drawn = std::move(picture);
        }
        if (!what.isEmpty()) doing = what;
    }
    QImage barOnScreen() const {
        QWidget* shown = window.window();
        auto* bar = shown ? shown->findChild<QProgressBar*>(QStringLiteral("barProgreso")) : nullptr;
        if (!bar || !shown->windowHandle()) return {};
        const QPoint at = bar->mapTo(shown, QPoint(0, 0));
        return shown->screen()
            ->grabWindow(shown->winId(), at.x(), at.y(), bar->width(), bar->height())
            .toImage();
    }
    void end() {
        if (first < 0) return;
        if (now() - lastMove > longestStill) stillDoing = doing + QStringLiteral(" (al final)");
        longestStill = std::max(longestStill, now() - lastMove);
    }
};

// The upgrade of a firm's file of schema 7, on a fresh copy each round, made by the program's start
// in its data folder with the progress window's reports watched, up to the window's close before the
// login; the peer opens the same firm already converted.
void BM_UpgradeWithItsBar_vs_ANormalOpen(benchmark::State& state) {
    const int clients = int(state.range(0));
    const QString& converted = bench::upgradedFirmOf(clients).path;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("quarnel.db"));
    std::vector<double> ours, peer, ready, still, shown, gaps;
    const auto upgrade = [&] {
        bench::copyFirmFile(bench::formatSevenFirmOf(clients).path, copy);
        // A firm's file has its users: the start asks for no administrator's password.
        anotherProgram(copy, "INSERT INTO usuario (nombre, pasword) VALUES ('Jefeturaprima', 'x')");
        BarWatch bar;
        data::Connection::setOpenProgress(
            [&](const QString& what, int done, int total) { bar.report(what, done, total); });
        data::DataEnvironment env;
        app::StartOptions options;
        options.dataDir = dir.path();
        if (const app::StartResult r = app::start(env, options, {}); r.exitCode != app::StartOk)
            state.SkipWithError(qPrintable(r.message));
        data::Connection::setOpenProgress({});
        bar.end();
        bar.window.finish();
        ours.push_back(now() - bar.start);
        still.push_back(bar.longestStill);
        gaps.push_back(bar.longestGap);
        std::fprintf(stderr, "the bar stood still longest (%.0f ms; reports at most %.0f ms apart) at: %s\n",
                     bar.longestStill, bar.longestGap, qUtf8Printable(bar.stillDoing));
        shown.push_back(bar.first);
        env.Connection1().waitForBackgroundWork();
        ready.push_back(now() - bar.start);
        data::DataEnvironment::setCurrent(nullptr);
    };
    const auto normalOpen = [&] {
        const double t0 = now();
        data::Connection c;
        if (!c.open(converted).ok()) std::abort();
        peer.push_back(now() - t0);
    };
    bench::inTurns(state, upgrade, normalOpen);
    state.counters["clients"] = clients;
    state.counters["ours_open_ms"] = bench::medianOf(ours);
    state.counters["ours_open_max_ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["bar_shown_ms"] = *std::max_element(shown.begin(), shown.end());
    state.counters["bar_still_max_ms"] = *std::max_element(still.begin(), still.end());
    state.counters["report_gap_max_ms"] = *std::max_element(gaps.begin(), gaps.end());
    state.counters["index_ready_ms"] = bench::medianOf(ready);
    state.counters["peer_open_ms"] = bench::medianOf(peer);
    bench::countLoad(state);
}
BENCHMARK(BM_UpgradeWithItsBar_vs_ANormalOpen)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The first start after an update, as the user sees it: the program (torvane-gui, a process of its
// own, on the benchmark's display) launched on a fresh copy of a firm's folder whose file the
// previous release left (range(1) = 14: its key tables and title index as that release's start and
// builder made them, bench::previousReleaseFirmOf) or of a firm of format 7 (range(1) = 7), up to
// the login window's finished paint on the screen, the progress window of the upgrade before it
// included (goals: 3 s at 50,000 clients, 12 s at 200,000); beside a normal start of the same firm
// once upgraded, in turns. TORVANE_BENCH_BEFORE_GUI=<an earlier torvane-gui> (the code before a
// change, or the previous release, whose own first start converts a firm of format 7 too) takes its
// turn on a fresh copy as well: update_over_before is ours over its time to the login. Each start's CPU time,
// every thread of the process, is read once its login window stands.
void BM_FirstStartAfterAnUpdate_vs_ANormalStart(benchmark::State& state) {
    const int clients = int(state.range(0)), format = int(state.range(1));
    const QString& before =
        format == 7 ? bench::formatSevenFirmOf(clients).path : bench::previousReleaseFirmOf(clients).path;
    const QString& after =
        format == 7 ? bench::upgradedFirmOf(clients).path : bench::updatedFirmOf(clients).path;
    const QString ours = QStringLiteral(TORVANE_GUI_BINARY);
    const QString peer = qEnvironmentVariable("TORVANE_BENCH_BEFORE_GUI");
    static windowbench::ScreenWatch watch;
    static windowbench::XInput hand;
    struct Side {
        std::vector<double> wall, cpu;
    } updated, normal, earlier;
    const auto start = [&](const QString& program, const QString& file, Side& side) {
        const windowbench::FirmFolder folder(file);
        if (!folder.ok()) std::abort();
        windowbench::RealProgram p(program, folder.path(), watch, hand);
        const std::optional<double> painted = p.loginPaintedMs();
        if (!p.ok() || !painted) {
            state.SkipWithError(qPrintable(program + QStringLiteral(": ") + p.error()));
            return;
        }
        side.wall.push_back(*painted);
        side.cpu.push_back(p.cpuMs());
    };
    bench::inTurns(
        state,
        [&] {
            start(ours, before, updated);
            if (!peer.isEmpty()) start(peer, before, earlier);
        },
        [&] { start(ours, after, normal); });
    state.counters["clients"] = clients;
    state.counters["format"] = format;
    state.counters["update_ms"] = bench::medianOf(updated.wall);
    state.counters["update_max_ms"] =
        updated.wall.empty() ? 0 : *std::max_element(updated.wall.begin(), updated.wall.end());
    state.counters["update_cpu_ms"] = bench::medianOf(updated.cpu);
    state.counters["normal_ms"] = bench::medianOf(normal.wall);
    state.counters["normal_cpu_ms"] = bench::medianOf(normal.cpu);
    if (!earlier.wall.empty()) {
        state.counters["before_update_ms"] = bench::medianOf(earlier.wall);
        state.counters["before_update_cpu_ms"] = bench::medianOf(earlier.cpu);
        state.counters["update_over_before"] =
            bench::medianOf(updated.wall) / std::max(1.0, bench::medianOf(earlier.wall));
    }
    bench::countLoad(state);
}
BENCHMARK(BM_FirstStartAfterAnUpdate_vs_ANormalStart)
    ->Args({50000, 14})
    ->Args({50000, 7})
    ->Args({200000, 14})
    ->Args({200000, 7})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// What a process of the program holds, from /proc: its peak resident set, and the resident set
// split into the program's own pages (anonymous: its heap, the engine's caches and buffers, the
// threads' stacks), pages shared with the X server (the windows' pictures) and pages of files mapped
// (the database's file and its log's index apart from the libraries and fonts), in MB.
struct Pages {
    double peak = 0, anon = 0, shmem = 0, file = 0, database = 0, logIndex = 0;
};

double kbField(const QByteArray& text, const char* field) {
    const qsizetype at = text.indexOf(field);
    if (at < 0) return 0;
    return text.mid(at + qsizetype(std::strlen(field))).trimmed().split(' ').first().toDouble();
}

// Whether a line of /proc/PID/smaps begins a mapping ("7f12-7f34 r--s 00000000 fd:00 42  /path").
bool beginsAMapping(const QByteArray& line) {
    const QByteArray range = line.left(line.indexOf(' '));
    return range.contains('-') && std::all_of(range.begin(), range.end(), [](char c) {
               return c == '-' || std::isxdigit(static_cast<unsigned char>(c));
           });
}

Pages pagesOf(qint64 pid) {
    Pages p;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return p;
    const QByteArray s = status.readAll();
    p.peak = kbField(s, "VmHWM:") / 1024;
    p.anon = kbField(s, "RssAnon:") / 1024;
    p.file = kbField(s, "RssFile:") / 1024;
    p.shmem = kbField(s, "RssShmem:") / 1024;
    // The mappings of the firm's file and of its log's index, by their names.
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return p;
    double* into = nullptr;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (beginsAMapping(line))
            into = line.endsWith("/quarnel.db")       ? &p.database
                   : line.endsWith("/quarnel.db-shm") ? &p.logIndex
                                                      : nullptr;
        else if (into && line.startsWith("Rss:"))
            *into += kbField(line, "Rss:") / 1024;
    }
    return p;
}

// The program's process among this one's children, once it is there (started from this thread by
// RealProgram): the newest child running `program`.
qint64 childRunning(const QString& program) {
    QFile children(QStringLiteral("/proc/self/task/%1/children").arg(QCoreApplication::applicationPid()));
    if (!children.open(QIODevice::ReadOnly)) return 0;
    qint64 found = 0;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QByteArray& pid : children.readAll().simplified().split(' '))
        if (!pid.isEmpty() &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(QString::fromLatin1(pid))).canonicalFilePath() ==
                wanted)
            found = std::max(found, pid.toLongLong());
    return found;
}

// A start of the program (torvane-gui) as the user makes it, in a process of its own, on a data
// folder: what it holds once the login window is painted, and again once the program rests at the
// login (its processor all but idle for `restMs`, after the work it does beside the login window:
// the main window made behind it, the reading ahead; at most `restAtMostMs`); the highest own and
// file pages seen until then, sampled every 5 ms; and the password's Enter to the main window
// painted, with the peak after it.
struct StartSeen {
    double loginMs = -1, enterMs = -1;
    Pages atTheLogin, atRest;
    double anonPeak = 0, filePeak = 0;
    double peakAfterEnter = 0;
};

StartSeen startSeen(const QString& program, const QString& folder, double restMs = 500,
                    double restAtMostMs = 60000) {
    static windowbench::ScreenWatch watch;
    static windowbench::XInput hand;
    StartSeen seen;
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        qint64 pid = 0;
        while (!done && !(pid = childRunning(program)))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (; !done; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (!status.open(QIODevice::ReadOnly)) continue;
            const QByteArray s = status.readAll();
            seen.anonPeak = std::max(seen.anonPeak, kbField(s, "RssAnon:") / 1024);
            seen.filePeak = std::max(seen.filePeak, kbField(s, "RssFile:") / 1024);
        }
    });
    const auto stopSampling = [&] {
        done = true;
        if (sampler.joinable()) sampler.join();
    };
    const auto stopped = qScopeGuard(stopSampling);
    windowbench::RealProgram p(program, folder, watch, hand);
    const std::optional<double> painted = p.loginPaintedMs();
    if (!p.ok() || !painted) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(p.error()));
        return seen;
    }
    seen.loginMs = *painted;
    seen.atTheLogin = pagesOf(p.pid());
    // At rest: less than a tenth of a processor over `restMs` (a timer of its windows ticks on).
    for (double from = now(), cpuFrom = p.cpuMs(), since = now(); now() - since < restAtMostMs;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (p.cpuMs() - cpuFrom > restMs / 10) {
            from = now();
            cpuFrom = p.cpuMs();
        } else if (now() - from >= restMs) {
            break;
        }
    }
    seen.atRest = pagesOf(p.pid());
    stopSampling();
    seen.anonPeak = std::max(seen.anonPeak, seen.atRest.anon);
    seen.filePeak = std::max(seen.filePeak, seen.atRest.file);
    if (const std::optional<windowbench::FinishedPaint> main = p.logIn(windowbench::kBenchPassword))
        seen.enterMs = main->ms;
    seen.peakAfterEnter = pagesOf(p.pid()).peak;
    return seen;
}

// A copy of a firm's folder's file, with its log, in a folder of its own: a firm as a program's
// start left it, for another start.
struct FolderCopy {
    QTemporaryDir dir;
    explicit FolderCopy(const QString& from) {
        for (const char* suffix : {"", "-wal"})
            if (const QString f = QDir(from).filePath(QStringLiteral("quarnel.db") + QLatin1String(suffix));
                QFileInfo::exists(f) &&
                !QFile::copy(f, dir.filePath(QStringLiteral("quarnel.db") + QLatin1String(suffix))))
                std::abort();
    }
    [[nodiscard]] QString path() const { return dir.path(); }
};

// The memory of a start to the login, the program's own pages apart from the file's, each start a
// process of its own as the user starts it, in turns: the previous release
// (TORVANE_BENCH_BEFORE_GUI=<its torvane-gui>) on the firm as its own start left it; ours on that
// firm as its first start after the update left it (a normal start: goal at or below the previous
// release's peak); and ours on a fresh copy of the firm as the previous release left it (the first
// start after the update: goal at most twice a normal start). The firm is the previous release's
// (bench::previousReleaseFirmOf) started once by the previous release, and that once more by ours,
// before the rounds, each start left until its work beside the program is done (its processor all
// but idle for 3 s, the title index in place). Without TORVANE_BENCH_BEFORE_GUI the first start
// after the update is from bench::previousReleaseFirmOf as it stands. Beside the memory, each
// start's time to the login painted and its Enter to the main window painted.
void BM_StartMemory_vs_ThePreviousRelease(benchmark::State& state) {
    const int clients = int(state.range(0));
    const QString ours = QStringLiteral(TORVANE_GUI_BINARY);
    const QString previous = qEnvironmentVariable("TORVANE_BENCH_BEFORE_GUI");
    const windowbench::FirmFolder generated(bench::previousReleaseFirmOf(clients).path);
    if (!generated.ok()) std::abort();
    const auto startedOnceBy = [&](const QString& program, const QString& from) {
        auto copy = std::make_unique<FolderCopy>(from);
        if (startSeen(program, copy->path(), 3000, 600000).loginMs < 0 ||
            !windowbench::waitForTheTitleIndex(copy->path()))
            std::abort();
        return copy;
    };
    const std::unique_ptr<FolderCopy> leftByPrevious =
        previous.isEmpty() ? nullptr : startedOnceBy(previous, generated.path());
    const QString updateFrom = leftByPrevious ? leftByPrevious->path() : generated.path();
    const std::unique_ptr<FolderCopy> leftByOurs = startedOnceBy(ours, updateFrom);
    std::vector<StartSeen> updated, normal, before;
    const auto report = [](const char* what, const StartSeen& s) {
        std::fprintf(
            stderr,
            "%-22s login %5.0f ms, Enter %5.0f ms; peak at the login %6.1f MB, at rest %6.1f MB (own "
            "pages up to %5.1f, file pages up to %6.1f); at rest: own %5.1f, shared with X %4.1f, "
            "file %6.1f (the firm's file %6.1f, its log's index %4.1f); peak after Enter %6.1f MB\n",
            what, s.loginMs, s.enterMs, s.atTheLogin.peak, s.atRest.peak, s.anonPeak, s.filePeak,
            s.atRest.anon, s.atRest.shmem, s.atRest.file, s.atRest.database, s.atRest.logIndex,
            s.peakAfterEnter);
    };
    bench::inTurns(
        state,
        [&] {
            const FolderCopy fresh(updateFrom);
            updated.push_back(startSeen(ours, fresh.path()));
            report("ours, after the update", updated.back());
        },
        [&] {
            normal.push_back(startSeen(ours, leftByOurs->path()));
            report("ours", normal.back());
            if (leftByPrevious) {
                before.push_back(startSeen(previous, leftByPrevious->path()));
                report("previous release", before.back());
            }
        });
    const auto median = [](const std::vector<StartSeen>& v, const auto& field) {
        std::vector<double> x;
        for (const StartSeen& s : v)
            x.push_back(field(s));
        return bench::medianOf(x);
    };
    const auto count = [&](const std::string& side, const std::vector<StartSeen>& v) {
        if (v.empty()) return;
        state.counters[side + "_login_peak_mb"] =
            median(v, [](const StartSeen& s) { return s.atTheLogin.peak; });
        state.counters[side + "_peak_mb"] = median(v, [](const StartSeen& s) { return s.atRest.peak; });
        state.counters[side + "_own_peak_mb"] = median(v, [](const StartSeen& s) { return s.anonPeak; });
        state.counters[side + "_file_peak_mb"] = median(v, [](const StartSeen& s) { return s.filePeak; });
        state.counters[side + "_firm_file_mb"] =
            median(v, [](const StartSeen& s) { return s.atRest.database; });
        state.counters[side + "_login_ms"] = median(v, [](const StartSeen& s) { return s.loginMs; });
        state.counters[side + "_enter_ms"] = median(v, [](const StartSeen& s) { return s.enterMs; });
    };
    count("update", updated);
    count("ours", normal);
    count("prev", before);
    const auto peak = [&](const std::vector<StartSeen>& v) {
        return std::max(1.0, median(v, [](const StartSeen& s) { return s.atRest.peak; }));
    };
    state.counters["clients"] = clients;
    state.counters["update_over_ours_peak"] = peak(updated) / peak(normal);
    if (!before.empty()) state.counters["ours_over_prev_peak"] = peak(normal) / peak(before);
    bench::countLoad(state);
}
BENCHMARK(BM_StartMemory_vs_ThePreviousRelease)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();

// The program's saves, one every 20 ms as a busy office makes them (a notice's note changed, in a
// transaction of its own), while the title index of a firm is built beside the program (ours: the
// file as an upgrade or a rebuild leaves it), against the same saves on the firm with its index in
// place. Each round works on a fresh copy.
void BM_SavesDuringTheBuild_vs_WithoutIt(benchmark::State& state) {
    const int clients = int(state.range(0));
    const QString& converted = bench::upgradedFirmOf(clients).path;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("quarnel.db"));
    std::vector<double> ours, peer, builds, walMb;
    const auto saves = [&](data::Connection& c, std::vector<double>& waits,
                           const std::function<bool()>& more) {
        for (int n = 0; more(); ++n) {
            const double t0 = now();
            const data::DbResult r = c.transaction([&] {
                return c.execute(QStringLiteral("update cedula set notas = ? where rowid = ?"),
                                 {QStringLiteral("visto %1").arg(n), 1 + (n * 7919) % (2 * clients)});
            });
            if (!r.ok()) state.SkipWithError(qPrintable(r.message()));
            waits.push_back(now() - t0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    for (auto _ : state) {
        bench::copyFirmFile(converted, copy);
        leaveTheTitleIndexToBeBuilt(copy);
        const double t0 = now();
        double built = 0;
        {
            data::Connection c;
            if (!c.open(copy).ok()) std::abort();
            saves(c, ours, [&] { return !data::keys::look(c.handle()).titleIndexesToBuild.empty(); });
            built = now() - t0;
            builds.push_back(built);
            // The log's size on disk once the index is in place (the next save cuts it back).
            saves(c, ours, [n = 0]() mutable { return n++ < 3; });
            walMb.push_back(double(QFileInfo(copy + QStringLiteral("-wal")).size()) / 1048576.0);
        }
        data::Connection c;
        if (!c.open(converted).ok()) std::abort();
        const double p0 = now();
        saves(c, peer, [&] { return now() - p0 < built; });
    }
    state.counters["clients"] = clients;
    state.counters["saves"] = double(ours.size());
    state.counters["build_ms"] = bench::medianOf(builds);
    state.counters["wal_mb_after"] = bench::medianOf(walMb);
    state.counters["ours_save_max_ms"] = percentile(ours, 1.0);
    state.counters["ours_save_p99_ms"] = percentile(ours, 0.99);
    state.counters["ours_save_median_ms"] = percentile(ours, 0.5);
    state.counters["peer_save_max_ms"] = percentile(peer, 1.0);
    state.counters["peer_save_p99_ms"] = percentile(peer, 0.99);
    bench::countLoad(state);
}
BENCHMARK(BM_SavesDuringTheBuild_vs_WithoutIt)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The user's first clicks after the first start on a firm of format 7, whose keys the start made
// whole, leaving some listing indexes and the title index to the builder: from the login on, a court
// round "A Vencer" of every court, of a department and of one court (each listing to its first page,
// as its preview shows it) every 200 ms, and after each five a save (a notice's note changed), at
// the pace of a person at work (a save every second or so: the builder's index gives way to each and
// waits for a moment without one), for the first kClickingMs or until the builder is done: the
// longest of each (goal: none over 0.3 s), how long after the open the last round over 0.3 s ended
// and when the listing indexes in court order (every court round's) stood; then, once everything
// is made, the rounds of that session beside the same rounds after a restart on the
// same file (goal: as fast). Each round works on a fresh copy of the firm.
constexpr double kClickingMs = 30000;
void BM_ClicksWhileTheListingIndexesAreMade_vs_AfterARestart(benchmark::State& state) {
    const int clients = int(state.range(0));
    const QString& formatSeven = bench::formatSevenFirmOf(clients).path;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("quarnel.db"));
    using app::listings::RoundScope;
    RoundScope department, oneCourt;
    department.way = RoundScope::Way::Department;
    department.department = 1;
    oneCourt.way = RoundScope::Way::OneCourt;
    const QDate today = QDate::currentDate();
    // A round read as its listing's preview reads it: each listing's first page.
    // TORVANE_BENCH_EACH_ROUND=1 tells each round of the first session and each of its listings: the
    // round's time on the clock (when it began, after the open and as CLOCK_MONOTONIC, which
    // `perf record -k CLOCK_MONOTONIC` stamps its samples with), its thread's processor time, and
    // each listing's time and page faults.
    const bool eachRound = qEnvironmentVariableIntValue("TORVANE_BENCH_EACH_ROUND") == 1;
    double opened = 0;
    const auto round = [&](data::DataEnvironment& env, const RoundScope& scope) {
        const double t0 = now(), cpu0 = threadCpuMs();
        QString listings;
        for (const auto& q : app::listings::courtRound(app::listings::Round::Due, scope, today)) {
            const double l0 = now();
            const long faults0 = eachRound ? minorFaults() : 0;
            data::Recordset* rs = env.recordset(q.recordset);
            if (!rs || !data::ReopenRecordset(*rs, q.sql, q.params).ok())
                state.SkipWithError("a round failed");
            benchmark::DoNotOptimize(rs->valueAt(59, 0));
            if (eachRound)
                listings += QStringLiteral(" %1 %2 (%3 faults)")
                                .arg(q.recordset)
                                .arg(now() - l0, 0, 'f', 1)
                                .arg(minorFaults() - faults0);
        }
        if (eachRound)
            std::fprintf(stderr,
                         "round of %s at %.0f ms (%.3f s): %.1f ms, %.1f ms of its thread's time (%s)\n",
                         scope.way == RoundScope::Way::Department ? "a department"
                         : scope.way == RoundScope::Way::OneCourt ? "one court"
                                                                  : "every court",
                         t0 - opened, t0 / 1000, now() - t0, threadCpuMs() - cpu0, qPrintable(listings));
        return now() - t0;
    };
    std::vector<double> rounds, saves, sessionRounds, restartRounds, builds, slowUntil, courtOrderAt;
    for (auto _ : state) {
        bench::copyFirmFile(formatSeven, copy);
        {
            data::DataEnvironment env;
            if (!env.open(copy, data::OpenMode::ExistingOnly).ok()) std::abort();
            QVariant court;
            if (!env.queryValue(QStringLiteral("select juzgado from jusgado order by Id limit 1"), {}, &court)
                     .ok())
                std::abort();
            oneCourt.court = court.toString();
            const double t0 = now();
            opened = t0;
            sqlite3* db = env.Connection1().handle();
            double lastSlow = 0, courtOrder = -1;
            for (int n = 0;; ++n) {
                const data::keys::Bookkeeping seen = data::keys::look(db);
                if (courtOrder < 0 &&
                    !seen.listingIndexesToBuild.join(u' ').contains(QStringLiteral("_jusgado_orden_")))
                    courtOrder = now() - t0;
                if ((seen.listingIndexesToBuild.isEmpty() && seen.titleIndexesToBuild.isEmpty()) ||
                    now() - t0 >= kClickingMs)
                    break;
                rounds.push_back(round(env, n % 3 == 0 ? RoundScope{} : n % 3 == 1 ? department : oneCourt));
                if (rounds.back() > 300) lastSlow = now() - t0;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (n % 5 != 4) continue;
                const double s0 = now();
                const data::DbResult r = env.transaction([&] {
                    return env.execute(QStringLiteral("update cedula set notas = ? where rowid = ?"),
                                       {QStringLiteral("visto %1").arg(n), 1 + (n * 7919) % (2 * clients)});
                });
                if (!r.ok()) state.SkipWithError(qPrintable(r.message()));
                saves.push_back(now() - s0);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            env.Connection1().waitForBackgroundWork();
            builds.push_back(now() - t0);
            slowUntil.push_back(lastSlow);
            courtOrderAt.push_back(courtOrder);
            for (int n = 0; n < 9; ++n)
                sessionRounds.push_back(round(env, n % 3 == 0   ? RoundScope{}
                                                   : n % 3 == 1 ? department
                                                                : oneCourt));
        }
        data::DataEnvironment env;
        if (!env.open(copy, data::OpenMode::ExistingOnly).ok()) std::abort();
        for (int n = 0; n < 9; ++n)
            restartRounds.push_back(round(env, n % 3 == 0   ? RoundScope{}
                                               : n % 3 == 1 ? department
                                                            : oneCourt));
    }
    state.counters["clients"] = clients;
    state.counters["builder_ms"] = bench::medianOf(builds);
    state.counters["clicks"] = double(rounds.size() + saves.size());
    state.counters["during_round_max_ms"] = percentile(rounds, 1.0);
    state.counters["during_round_median_ms"] = percentile(rounds, 0.5);
    state.counters["during_save_max_ms"] = percentile(saves, 1.0);
    state.counters["slow_rounds_until_ms"] = percentile(slowUntil, 1.0);
    state.counters["court_order_ready_ms"] = percentile(courtOrderAt, 1.0);
    state.counters["session_round_median_ms"] = percentile(sessionRounds, 0.5);
    state.counters["session_round_max_ms"] = percentile(sessionRounds, 1.0);
    state.counters["restart_round_median_ms"] = percentile(restartRounds, 0.5);
    state.counters["restart_round_max_ms"] = percentile(restartRounds, 1.0);
    bench::countLoad(state);
}
BENCHMARK(BM_ClicksWhileTheListingIndexesAreMade_vs_AfterARestart)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The process's peak resident memory, in kB.
QByteArray peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first();
    return {};
}

// The start's open of the firm's file alone, in a process of its own (this program run with --open
// FILE): it prints the process's peak resident memory in kB.
int openAlone(const QString& path) {
    data::Connection c;
    if (!c.open(path, data::OpenMode::ExistingOnly).ok()) return 2;
    std::printf("%s\n", peakKb().constData());
    return 0;
}

// A session in a process of its own (this program run with --session FILE BUILD): the data
// environment opened as the start opens it, the main window's due count and a search for part of a
// title read, and, with BUILD 1, the title index that the open left to be built awaited. It prints
// the process's peak resident memory in kB.
int session(const QString& path, bool build) {
    data::DataEnvironment env;
    if (!env.open(path, data::OpenMode::ExistingOnly).ok()) return 2;
    const QDate today = QDate::currentDate();
    for (const char* table : {"cedula", "mandamiento", "oficios"}) {
        if (!data::ReopenRecordset(
                 env.rsceddula(),
                 QStringLiteral("select * from %1 where fechadevolucion >= ? and fechadevolucion <= ? "
                                "order by jusgado, fechadevolucion")
                     .arg(QLatin1String(table)),
                 {today, today.addDays(7)})
                 .ok())
            return 3;
        env.rsceddula().fetchAll();
    }
    if (!data::ReopenRecordset(
             env.rsexpediente(),
             QStringLiteral("select * from expediente where descripcion like ? order by jusgado, "
                            "fechainicio"),
             {QStringLiteral("%zapata c/ bravo%")})
             .ok())
        return 4;
    if (build) env.Connection1().waitForBackgroundWork();
    const QByteArray peak = peakKb();
    if (peak.isEmpty()) return 5;
    std::printf("%s\n", peak.constData());
    return 0;
}

double peakMbOf(const QStringList& arguments) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), arguments);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble() / 1024.0;
}

double sessionPeakMb(const QString& path, bool build) {
    return peakMbOf({QStringLiteral("--session"), path, build ? QStringLiteral("1") : QStringLiteral("0")});
}

// The peak memory of a session whose open leaves the title index to be built and builds it (ours),
// against a session on the firm with the index in place (peer), each in a process of its own.
void BM_BuilderMemory_vs_ASession(benchmark::State& state) {
    const int clients = int(state.range(0));
    const QString& converted = bench::upgradedFirmOf(clients).path;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("quarnel.db"));
    std::vector<double> ours, peer;
    const auto building = [&] {
        bench::copyFirmFile(converted, copy);
        leaveTheTitleIndexToBeBuilt(copy);
        ours.push_back(sessionPeakMb(copy, true));
    };
    const auto plain = [&] { peer.push_back(sessionPeakMb(converted, false)); };
    bench::inTurns(state, building, plain);
    state.counters["clients"] = clients;
    state.counters["ours_peak_mb"] = bench::medianOf(ours);
    state.counters["peer_peak_mb"] = bench::medianOf(peer);
    state.counters["ours_over_peer"] = bench::medianOf(ours) / std::max(1.0, bench::medianOf(peer));
}
BENCHMARK(BM_BuilderMemory_vs_ASession)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// What another program wrote, keyed by the program with its progress window watched: ours after the
// other program's writes (`written`), the peer the same wait after none; at the open, or on a court
// round's click while the program runs (the keying the round asks for before it reads). At the open,
// each round also measures the peak memory of the open alone, on a fresh copy, in a process of its
// own, after the writes and after none.
void watchedWaits(benchmark::State& state, const char* written, bool whileRunning) {
    const int clients = int(state.range(0));
    const QString& converted = bench::upgradedFirmOf(clients).path;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("quarnel.db"));
    std::vector<double> ours, peer, shown, still, oursPeak, peerPeak;
    const auto peakOfTheOpen = [&](bool afterWrites) {
        bench::copyFirmFile(converted, copy);
        if (afterWrites) anotherProgram(copy, written);
        (afterWrites ? oursPeak : peerPeak).push_back(peakMbOf({QStringLiteral("--open"), copy}));
    };
    const auto wait = [&](bool afterWrites) {
        if (!whileRunning) peakOfTheOpen(afterWrites);
        bench::copyFirmFile(converted, copy);
        data::Connection c;
        if (whileRunning && !c.open(copy).ok()) std::abort();
        if (afterWrites) anotherProgram(copy, written);
        BarWatch bar;
        const auto watch = [&](const QString& what, int done, int total) { bar.report(what, done, total); };
        if (whileRunning) {
            data::Connection::setWorkProgress(watch);
            if (!c.keyRowsWrittenElsewhere().ok()) std::abort();
            data::Connection::setWorkProgress({});
        } else {
            data::Connection::setOpenProgress(watch);
            if (!c.open(copy).ok()) std::abort();
            data::Connection::setOpenProgress({});
        }
        bar.end();
        (afterWrites ? ours : peer).push_back(now() - bar.start);
        if (afterWrites) shown.push_back(bar.first);
        if (afterWrites) still.push_back(bar.longestStill);
    };
    bench::inTurns(
        state, [&] { wait(true); }, [&] { wait(false); });
    state.counters["clients"] = clients;
    state.counters["ours_ms"] = bench::medianOf(ours);
    state.counters["ours_max_ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["peer_ms"] = bench::medianOf(peer);
    // -1: no window; else when it came up, at the latest.
    state.counters["window_shown_ms"] = *std::max_element(shown.begin(), shown.end());
    state.counters["bar_still_max_ms"] = *std::max_element(still.begin(), still.end());
    if (!whileRunning) {
        state.counters["ours_peak_mb"] = bench::medianOf(oursPeak);
        state.counters["peer_peak_mb"] = bench::medianOf(peerPeak);
        state.counters["ours_over_peer_peak"] =
            bench::medianOf(oursPeak) / std::max(1.0, bench::medianOf(peerPeak));
    }
    bench::countLoad(state);
}

// The open after another program's day of work: a case file in 500 retitled and a notice of each
// kind in 500 re-dated (200 and 600 at 50,000 clients), with the time a retitled case file costs.
void BM_StartAfterADaysWorkShowsItsWait_vs_AfterNoWork(benchmark::State& state) {
    watchedWaits(state, bench::kADaysWorkElsewhere, false);
    const double retitled = double(2 * state.range(0) / 500);
    state.counters["retitled"] = retitled;
    state.counters["ours_ms_per_retitled"] = state.counters["ours_ms"] / retitled;
}
BENCHMARK(BM_StartAfterADaysWorkShowsItsWait_vs_AfterNoWork)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();

// A court round's click after another program wrote 50,000 notices while the program ran.
void BM_RoundAfterAnOutsideImportShowsItsWait_vs_NothingWaiting(benchmark::State& state) {
    watchedWaits(
        state,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) INSERT INTO cedula "
        "(cedulaid, fechadevolucion, jusgado, iddepto, retirado) SELECT 900000 + i, date('now', '+' || (i % "
        "30) || ' days'), 'Laboral 1', 1, 0 FROM n",
        true);
}
BENCHMARK(BM_RoundAfterAnOutsideImportShowsItsWait_vs_NothingWaiting)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--session") == 0)
        return session(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "1") == 0);
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return openAlone(QString::fromLocal8Bit(argv[2]));
    windowbench::VirtualDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(display.error()));
        return 1;
    }
    QApplication application(argc, argv);
    benchmark::AddCustomContext("qpa_platform", QGuiApplication::platformName().toStdString());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
