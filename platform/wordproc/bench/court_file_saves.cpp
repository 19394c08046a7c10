// One save of a court file as the editor makes it, in a process of its own: the DOCX opened from
// its path, as the editor opens it, then saved as DOCX, RTF or the editor's own format, or exported
// as PDF, to a file, as the editor's "Guardar como" and "Exportar" write it (its questions answered
// yes). The same source builds against another build of the program (see the benchmarks'
// CMakeLists), so that wordproc_bench can run both in turns, each in a fresh process as the user
// has it.
//
//   wordproc_court_file_saves <court file.docx> docx|rtf|native|pdf <output> [look_ms] [kept]
//
// look_ms: how long the user reads the file once it shows, before the save (0: at once); the
// program meanwhile does what it does while idle, as the editor has it (the pages judged).
// kept: the file the pages found sound are kept in between sessions, as the editor keeps them in
// the data folder (none: this session's only).
//
// prints one line: open_ms open_peak_MB held_MB save_ms save_peak_MB after_MB output_MB
// save_cpu_ms judged_ms (when the pages were all judged while the user read, -1: not then), the
// megabytes counted over what the process held before the open (the peak of the
// save over what the open left held), save_cpu_ms the processor time of every thread of the process
// during the save.

#include "ProcessMemory.h"
#include "host/Services.h"
#include "wordproc/WpTextControl.h"
#ifndef TORVANE_BENCH_PEER_BUILD
#include "wordproc/WpIdleJudge.h"
#include "wordproc/WpPageVerdicts.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: %s <court file.docx> docx|rtf|native|pdf <output> [look_ms] [kept]\n",
                     argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::scriptAnswers({host::vbOK, host::vbOK, host::vbOK, host::vbOK});
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray kind = argv[2];
    const QString out = QString::fromLocal8Bit(argv[3]);
    const int format = kind == "docx"     ? wordproc::WpFormatDocx
                       : kind == "rtf"    ? wordproc::WpFormatRtf
                       : kind == "native" ? wordproc::WpFormatNative
                                          : wordproc::WpFormatPdf;

#ifndef TORVANE_BENCH_PEER_BUILD
    // As the editor does before it opens a document.
    if (argc == 6) wordproc::keepPageVerdictsIn(QString::fromLocal8Bit(argv[5]));
#endif
    const double before = bench::processMegabytes("VmRSS:");
    bench::resetPeak();
    QElapsedTimer clock;
    clock.start();
    wordproc::WpTextControl control;
    if (!control.load(path, 0, wordproc::WpFormatDocx)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(control.lastError()));
        return 1;
    }
    (void)control.pageCount();
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    const double openPeak = bench::processMegabytes("VmHWM:") - before;
    const double held = bench::processMegabytes("VmRSS:") - before;
    // When the pages were all judged while the user read (from the open's end), -1 when not then.
    double judgedMs = -1;
#ifndef TORVANE_BENCH_PEER_BUILD
    control.judgeHeldPagesWhileIdle();
#endif
    if (const int lookMs = argc >= 5 ? std::atoi(argv[4]) : 0; lookMs > 0) {
        QElapsedTimer reading;
        reading.start();
        QEventLoop loop;
        QTimer::singleShot(lookMs, &loop, &QEventLoop::quit);
#ifndef TORVANE_BENCH_PEER_BUILD
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (judgedMs < 0 && wordproc::idleJudgingDone(0)) judgedMs = double(reading.nsecsElapsed()) / 1e6;
        });
        watch.start(10);
#endif
        loop.exec();
    }

    bench::resetPeak();
    const double cpuBefore = processCpuMs();
    clock.start();
    if (!control.save(out, 0, format)) {
        std::fprintf(stderr, "save: %s\n", qPrintable(control.lastError()));
        return 1;
    }
    const double saveMs = double(clock.nsecsElapsed()) / 1e6;
    const double saveCpuMs = processCpuMs() - cpuBefore;
    const double savePeak = bench::processMegabytes("VmHWM:") - before - held;
    const double after = bench::processMegabytes("VmRSS:") - before;
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", openMs, openPeak, held, saveMs, savePeak,
                after, double(QFileInfo(out).size()) / (1 << 20), saveCpuMs, judgedMs);
    return 0;
}
