// The program timed by hand: the real program (torvane-gui) on the benchmark firm, on a virtual
// display of its own with openbox and a tray, driven through the X server's test extension as a
// person drives it: the password typed and Enter pressed, then one window opened from the main
// window by a click on its picture or toolbar button. Each is timed from the key or the click's
// release to the finished paint of what it brings up, as seen on the screen (see ScreenWatch.h).
//
// Round by round: every round starts the program afresh for each window in turn (the first
// opening of a session), opens it again `--again` times in the same session (closed as its user
// closes it), and times the password check alone in this process, so that a change of the
// machine's load falls on every row alike. With --compare, another build of the program (an
// earlier one) takes its turn in every round as well, on a copy of the firm of its own: both copies
// are of the firm as the previous release left it (bench::previousReleaseFirmOf), which an earlier
// release opens too, each started once by its program before the rounds. Prints the medians with
// their ranges and the load, and beside each first opening the CPU its program's window thread
// spent from the click until the screen was still: the program's own part of the wait, which the
// X server's and the window manager's part (mapping and placing a new window) leaves out.
//
//   build/app/mainwindow/app_windows_by_hand [--clients 50000] [--runs 5] [--again 2]
//                                            [--only Login,Clientes] [--display :N] [--callgrind DIR]
//                                            [--compare OTHER_TORVANE_GUI] [--firm FILE]
//
// Without --display (or TORVANE_BENCH_DISPLAY) it starts its own Xvfb, openbox and trayer and ends
// them when done.

#include "../../../platform/data/bench/BenchFirm.h"
#include "../../../platform/data/bench/Interleaved.h"
#include "RealProgram.h"
#include "VirtualDisplay.h"

#include "data/Passwords.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <map>
#include <optional>

using windowbench::FinishedPaint;
using windowbench::MainWindowPlaces;
using windowbench::PaintRule;

namespace {

struct Row {
    MainWindowPlaces::Place place;
    PaintRule::Start start = PaintRule::Start::NewWindow;
    // Per program timed (the program, then the one compared).
    std::vector<double> first[2], again[2];
    // The program's user-interface thread's CPU in the first click of the session.
    std::vector<double> firstCpu[2];
};

QString figures(const std::vector<double>& v) {
    if (v.empty()) return QStringLiteral("–");
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return QStringLiteral("%1 ms  (%2–%3, n=%4)")
        .arg(bench::medianOf(v), 0, 'f', 0)
        .arg(*lo, 0, 'f', 0)
        .arg(*hi, 0, 'f', 0)
        .arg(v.size());
}

double load() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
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
    // This process only reads the designs; the program it drives is on the display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("clients"), QStringLiteral("Clients of the firm."), QStringLiteral("n"),
          QStringLiteral("50000")},
         {QStringLiteral("runs"), QStringLiteral("Rounds."), QStringLiteral("n"), QStringLiteral("5")},
         {QStringLiteral("again"), QStringLiteral("Openings again in a session."), QStringLiteral("n"),
          QStringLiteral("2")},
         {QStringLiteral("only"), QStringLiteral("Rows, by caption."), QStringLiteral("list")},
         {QStringLiteral("display"), QStringLiteral("An X display to use."), QStringLiteral("name")},
         {QStringLiteral("program"), QStringLiteral("torvane-gui."), QStringLiteral("path")},
         {QStringLiteral("firm"),
          QStringLiteral("A firm's file to copy for each program instead of the benchmark firm (of a "
                         "format every program compared opens)."),
          QStringLiteral("file")},
         {QStringLiteral("compare"),
          QStringLiteral("Another torvane-gui (an earlier build), timed in the same rounds."),
          QStringLiteral("path")},
         {QStringLiteral("callgrind"),
          QStringLiteral("Run the program under callgrind and dump each timed step into this "
                         "folder (the times are then callgrind's)."),
          QStringLiteral("folder")}});
    parser.addHelpOption();
    parser.process(application);
    const int clients = parser.value(QStringLiteral("clients")).toInt();
    const int runs = parser.value(QStringLiteral("runs")).toInt();
    const int again = parser.value(QStringLiteral("again")).toInt();
    const QStringList only = parser.value(QStringLiteral("only")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QString program = parser.value(QStringLiteral("program"));
    const QString callgrind = parser.value(QStringLiteral("callgrind"));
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
    std::fprintf(stderr, "Building the firm of %d clients on %s ...\n", clients, qPrintable(screen.name()));
    const QStringList programs = compared.isEmpty() ? QStringList{program} : QStringList{program, compared};
    // Each program its own copy of the firm. Compared with another build, both copies are of the firm
    // as the previous release left it (a file either release opens), each started once by its program
    // before the rounds, so that each is timed on the firm as its own start leaves it.
    std::vector<std::unique_ptr<windowbench::FirmFolder>> folders;
    for (const QString& p : programs) {
        if (!firmFile.isEmpty())
            folders.push_back(std::make_unique<windowbench::FirmFolder>(firmFile));
        else if (compared.isEmpty())
            folders.push_back(std::make_unique<windowbench::FirmFolder>(clients));
        else
            folders.push_back(
                std::make_unique<windowbench::FirmFolder>(bench::previousReleaseFirmOf(clients).path));
        if (!folders.back()->ok()) {
            std::fprintf(stderr, "no firm folder\n");
            return 1;
        }
        if (compared.isEmpty() && firmFile.isEmpty()) continue;
        std::fprintf(stderr, "%s starts once on its copy ...\n", qPrintable(p));
        windowbench::RealProgram first(p, folders.back()->path(), watch, hand);
        if (!first.ok() || !windowbench::waitForTheTitleIndex(folders.back()->path())) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(p), qPrintable(first.error()));
            return 1;
        }
    }

    const MainWindowPlaces places;
    using Close = MainWindowPlaces::Close;
    auto withClose = [](MainWindowPlaces::Place p, Close close, bool overMain, QPoint closeAt = {}) {
        p.close = close;
        p.opensOverMain = overMain;
        p.closeAt = closeAt;
        return p;
    };
    std::vector<Row> rows = {
        {places.picture(QStringLiteral("Clientes"), "Image2")},
        {places.picture(QStringLiteral("Oficios-Cedulas-Mandamientos"), "Image7")},
        {withClose(places.toolbarButton(QStringLiteral("Busqueda"), 11), Close::PanelButton, true,
                   places.caseSearchClose()),
         PaintRule::Start::AnyChange},
        {places.picture(QStringLiteral("Cuenta Corriente"), "Image3")},
        {places.picture(QStringLiteral("Compras"), "Image4")},
        {places.toolbarButton(QStringLiteral("Deudores"), 7)},
        {places.picture(QStringLiteral("Liquidacion"), "Image6")},
        {places.picture(QStringLiteral("Editor"), "Image13")},
        {withClose(places.toolbarButton(QStringLiteral("Tareas"), 10), Close::WindowManager, true)},
        {withClose(places.toolbarButton(QStringLiteral("Mails"), 4), Close::Escape, true)},
        {places.picture(QStringLiteral("Panel de Control"), "Image8")},
    };
    if (!only.isEmpty())
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const Row& r) { return !only.contains(r.place.what); }),
                   rows.end());
    const bool loginOnly = rows.empty();
    std::vector<double> login[2], own[2], check;
    const double loadBefore = load();

    auto logIn = [&](windowbench::RealProgram& p, int which) -> bool {
        const std::optional<FinishedPaint> paint = p.logIn(windowbench::kBenchPassword);
        if (!paint) return false;
        login[which].push_back(paint->ms);
        // The program's own check, as it tells it (a build that tells nothing has no figure here).
        if (const std::optional<double> itsCheck = p.lastPasswordCheckMs())
            own[which].push_back(paint->ms - *itsCheck);
        // The check alone, in this process, right after: the login's own part is the rest.
        const double c0 = windowbench::nowMs();
        (void)data::passwords::verify(folders.front()->passwordHash(), windowbench::kBenchPassword);
        check.push_back(windowbench::nowMs() - c0);
        return true;
    };

    for (int run = 1; run <= runs; ++run) {
        std::fprintf(stderr, "Round %d of %d (load %.2f)\n", run, runs, load());
        // The programs take turns, the first one changing from round to round.
        for (int turn = 0; turn < int(programs.size()); ++turn) {
            const int which = (turn + run) % int(programs.size());
            if (loginOnly) {
                windowbench::RealProgram p(programs[which], folders[std::size_t(which)]->path(), watch, hand,
                                           callgrind);
                if (!p.ok() || !logIn(p, which)) std::fprintf(stderr, "  login: %s\n", qPrintable(p.error()));
                continue;
            }
            for (Row& row : rows) {
                windowbench::RealProgram p(programs[which], folders[std::size_t(which)]->path(), watch, hand,
                                           callgrind);
                if (!p.ok() || !logIn(p, which)) {
                    std::fprintf(stderr, "  %s: no login %s\n", qPrintable(row.place.what),
                                 qPrintable(p.error()));
                    continue;
                }
                const std::optional<FinishedPaint> first = p.click(row.place, row.start);
                if (!first) {
                    std::fprintf(stderr, "  %s: nothing came up\n", qPrintable(row.place.what));
                    continue;
                }
                row.first[which].push_back(first->ms);
                row.firstCpu[which].push_back(p.lastClickUiCpuMs());
                for (int k = 0; k < again; ++k) {
                    if (!p.closeOpened(row.place)) {
                        std::fprintf(stderr, "  %s: the main window did not come back\n",
                                     qPrintable(row.place.what));
                        break;
                    }
                    if (const std::optional<FinishedPaint> next = p.click(row.place, row.start))
                        row.again[which].push_back(next->ms);
                }
            }
        }
    }

    std::printf("Firm of %d clients; load average %.2f before, %.2f after; %d rounds.\n", clients, loadBefore,
                load(), runs);
    for (int which = 0; which < int(programs.size()); ++which) {
        std::printf("\n%s\n", qPrintable(programs[which]));
        std::printf("%-34s %s\n", "Login: Enter -> main window painted", qPrintable(figures(login[which])));
        if (which == 0) std::printf("%-34s %s\n", "  the password check alone", qPrintable(figures(check)));
        // The two are timed in different processes: their medians are compared, not each pair.
        if (!login[which].empty())
            std::printf("%-34s %.0f ms\n", "  the login's own part (medians)",
                        bench::medianOf(login[which]) - bench::medianOf(check));
        // Each login less the check the program itself timed in it.
        if (!own[which].empty())
            std::printf("%-34s %s\n", "  own part, login by login", qPrintable(figures(own[which])));
        if (loginOnly) continue;
        std::printf("%-30s %-32s %-32s %s\n", "Click -> painted", "first of the session",
                    "again in the session", "first: its window thread's CPU");
        for (const Row& row : rows)
            std::printf("%-30s %-32s %-32s %s\n", qPrintable(row.place.what),
                        qPrintable(figures(row.first[which])), qPrintable(figures(row.again[which])),
                        qPrintable(figures(row.firstCpu[which])));
    }
    return 0;
}
