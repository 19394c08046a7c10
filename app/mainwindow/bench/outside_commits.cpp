// The main window's thread while another program saves to the firm: the real program (torvane-gui)
// logged in on the benchmark firm, its main window in front and left alone, as a second workstation
// commits every 2 s (a client's account entry, or with --notices a cédula's note, each in a
// transaction of its own, from a thread of this process: another program to the one timed). The
// figure is the CPU time of the program's window thread (the scheduler's count for the thread its
// windows live on) from each commit to the next, less the same stretch of the session left idle
// before the commits: the window thread's work per outside commit, which a click made then waits
// behind. Also the most it took in any one 100 ms of the run.
//
// With --compare, another build of the program (the previous release) takes its turn in every round,
// the first of the two changing from round to round; both on copies of the firm as the previous
// release left it (a file either opens), each started once by its program before the rounds, so
// that each is timed on the file as its own start leaves it. Each round is a fresh session.
//
//   build/app/mainwindow/app_outside_commits_by_hand [--clients 50000] [--runs 3] [--commits 8]
//                                                     [--notices] [--compare OTHER_TORVANE_GUI]
//                                                     [--display :N] [--firm FILE]
//
// Without --display (or TORVANE_BENCH_DISPLAY) it starts its own Xvfb, openbox and trayer.

#include "../../../platform/data/bench/BenchFirm.h"
#include "../../../platform/data/bench/Interleaved.h"
#include "RealProgram.h"
#include "VirtualDisplay.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double kCommitEveryMs = 2000;
constexpr double kSliceMs = 100;

double load() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

QString figures(const std::vector<double>& v, int decimals = 1) {
    if (v.empty()) return QStringLiteral("–");
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return QStringLiteral("%1 ms (%2–%3, n=%4)")
        .arg(bench::medianOf(v), 0, 'f', decimals)
        .arg(*lo, 0, 'f', decimals)
        .arg(*hi, 0, 'f', decimals)
        .arg(v.size());
}

// A second workstation's saves: one commit each time it is asked, on a connection of its own.
class Saver {
public:
    Saver(const QString& file, bool notices, int clients) : notices_(notices), clients_(clients) {
        if (sqlite3_open(QFile::encodeName(file).constData(), &db_) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Saver() { sqlite3_close(db_); }
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;
    bool save(int n) {
        if (!db_) return false;
        sqlite3_stmt* st = nullptr;
        const char* sql = notices_ ? "update cedula set notas = ? where rowid = ?"
                                   : "insert into cuentacorr (inscrip, anno, detalle, monto, fecha, Estado) "
                                     "values (?, 2026, ?, 1500, '2026-12-17', 'Pendiente')";
        bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK;
        if (ok && notices_) {
            bench::bindText(st, 1, QStringLiteral("visto %1").arg(n));
            sqlite3_bind_int64(st, 2, 1 + (qint64(n) * 7919) % (2 * clients_));
        } else if (ok) {
            bench::bindText(st, 1, QString::number(1 + (n * 7919) % clients_));
            bench::bindText(st, 2, QStringLiteral("Honorarios, cuota %1").arg(n));
        }
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        ok = ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            std::fprintf(stderr, "  the save failed: %s\n", sqlite3_errmsg(db_));
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return ok;
    }

private:
    sqlite3* db_ = nullptr;
    bool notices_;
    int clients_;
};

// The window thread's CPU, sampled every kSliceMs for `ms`, with `atEach` called every
// kCommitEveryMs from the start (at 0, 2 s, …): the CPU of each 2 s stretch, and of the busiest slice.
struct Stretch {
    std::vector<double> perStretch;
    double busiestSliceMs = 0;
};
template <class AtEach> Stretch sample(const windowbench::RealProgram& p, int stretches, AtEach atEach) {
    Stretch s;
    const double t0 = windowbench::nowMs();
    double sliceCpu = p.uiThreadCpuMs();
    double stretchCpu = sliceCpu;
    for (int k = 0; k < stretches; ++k) {
        atEach(k);
        const double end = t0 + (k + 1) * kCommitEveryMs;
        for (double next = windowbench::nowMs() + kSliceMs; windowbench::nowMs() < end; next += kSliceMs) {
            const double now = windowbench::nowMs();
            if (next > now) usleep(useconds_t((std::min(next, end) - now) * 1000));
            const double cpu = p.uiThreadCpuMs();
            s.busiestSliceMs = std::max(s.busiestSliceMs, cpu - sliceCpu);
            sliceCpu = cpu;
        }
        const double cpu = p.uiThreadCpuMs();
        s.perStretch.push_back(cpu - stretchCpu);
        stretchCpu = cpu;
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QString display;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--display") display = QString::fromLocal8Bit(argv[i + 1]);
    if (!display.isEmpty()) qputenv("TORVANE_BENCH_DISPLAY", display.toLocal8Bit());
    windowbench::VirtualDisplay screen;
    if (!screen.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(screen.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("clients"), QStringLiteral("Clients of the firm."), QStringLiteral("n"),
          QStringLiteral("50000")},
         {QStringLiteral("runs"), QStringLiteral("Rounds."), QStringLiteral("n"), QStringLiteral("3")},
         {QStringLiteral("commits"), QStringLiteral("Commits a session, 2 s apart."), QStringLiteral("n"),
          QStringLiteral("8")},
         {QStringLiteral("notices"),
          QStringLiteral("Each save changes a cédula's note (a table with keys).")},
         {QStringLiteral("display"), QStringLiteral("An X display to use."), QStringLiteral("name")},
         {QStringLiteral("program"), QStringLiteral("torvane-gui."), QStringLiteral("path")},
         {QStringLiteral("firm"), QStringLiteral("A firm's file to copy for each program."),
          QStringLiteral("file")},
         {QStringLiteral("compare"),
          QStringLiteral("Another torvane-gui (an earlier build), in the same rounds."),
          QStringLiteral("path")}});
    parser.addHelpOption();
    parser.process(application);
    const int clients = parser.value(QStringLiteral("clients")).toInt();
    const int runs = parser.value(QStringLiteral("runs")).toInt();
    const int commits = std::max(1, parser.value(QStringLiteral("commits")).toInt());
    const bool notices = parser.isSet(QStringLiteral("notices"));
    QString program = parser.value(QStringLiteral("program"));
    const QString compared = parser.value(QStringLiteral("compare"));
    const QString firmFile = parser.value(QStringLiteral("firm"));
    if (program.isEmpty())
        program = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../torvane-gui"))
                      .absoluteFilePath();

    windowbench::ScreenWatch watch;
    windowbench::XInput hand;
    if (!watch.ok() || !hand.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(watch.ok() ? QStringLiteral("no XTest") : watch.error()));
        return 1;
    }
    const QStringList programs = compared.isEmpty() ? QStringList{program} : QStringList{program, compared};
    std::fprintf(stderr, "The firm of %d clients on %s ...\n", clients, qPrintable(screen.name()));
    const QString firm = firmFile.isEmpty() ? bench::previousReleaseFirmOf(clients).path : firmFile;
    std::vector<std::unique_ptr<windowbench::FirmFolder>> folders;
    for (const QString& p : programs) {
        folders.push_back(std::make_unique<windowbench::FirmFolder>(firm));
        if (!folders.back()->ok()) {
            std::fprintf(stderr, "no firm folder\n");
            return 1;
        }
        std::fprintf(stderr, "%s starts once on its copy ...\n", qPrintable(p));
        windowbench::RealProgram first(p, folders.back()->path(), watch, hand);
        if (!first.ok() || !windowbench::waitForTheTitleIndex(folders.back()->path())) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(p), qPrintable(first.error()));
            return 1;
        }
    }

    std::vector<double> idle[2], perCommit[2], busiest[2];
    const double loadBefore = load();
    for (int run = 1; run <= runs; ++run) {
        std::fprintf(stderr, "Round %d of %d (load %.2f)\n", run, runs, load());
        for (int turn = 0; turn < int(programs.size()); ++turn) {
            const int which = (turn + run) % int(programs.size());
            const QString folder = folders[std::size_t(which)]->path();
            windowbench::RealProgram p(programs[which], folder, watch, hand);
            if (!p.ok() || !p.logIn(windowbench::kBenchPassword)) {
                std::fprintf(stderr, "  %s: no login %s\n", qPrintable(programs[which]),
                             qPrintable(p.error()));
                continue;
            }
            // The session's own first seconds (the agenda, the reading connections made) pass first.
            usleep(3000000);
            const Stretch quiet = sample(p, commits, [](int) {});
            Saver saver(QDir(folder).filePath(QStringLiteral("quarnel.db")), notices, clients);
            const Stretch saving = sample(p, commits, [&](int k) { (void)saver.save(run * 1000 + k); });
            const double idleMs = bench::medianOf(quiet.perStretch);
            idle[which].push_back(idleMs);
            for (double ms : saving.perStretch)
                perCommit[which].push_back(std::max(0.0, ms - idleMs));
            busiest[which].push_back(saving.busiestSliceMs);
            std::fprintf(stderr,
                         "  %s: idle %.1f ms / 2 s, per commit %.1f ms, busiest 100 ms slice %.1f ms\n",
                         qPrintable(programs[which]), idleMs, bench::medianOf(saving.perStretch) - idleMs,
                         saving.busiestSliceMs);
        }
    }

    std::printf("Firm of %d clients; saves of %s every 2 s; load average %.2f before, %.2f after; %d "
                "rounds of %d commits; %ld processors.\n",
                clients, notices ? "a cédula's note" : "an account entry", loadBefore, load(), runs, commits,
                sysconf(_SC_NPROCESSORS_ONLN));
    for (int which = 0; which < int(programs.size()); ++which) {
        std::printf("\n%s\n", qPrintable(programs[which]));
        std::printf("%-46s %s\n", "window thread per outside commit", qPrintable(figures(perCommit[which])));
        std::printf("%-46s %s\n", "window thread, idle, per 2 s", qPrintable(figures(idle[which])));
        std::printf("%-46s %s\n", "busiest 100 ms of the window thread (a round)",
                    qPrintable(figures(busiest[which])));
    }
    return 0;
}
