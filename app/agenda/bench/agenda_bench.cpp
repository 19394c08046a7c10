// The agenda with 10,000 tasks: loading the list (also with the most tasks an agenda file may
// hold), one alarm tick while nothing is due, how long a note takes to appear once its task
// falls due, and the tick that finds hundreds or thousands of tasks due at once (a firm back
// from the holidays). Peak memory is the process's: run that one alone, one size at a time,
//
//   cmake -DTORVANE_BENCHMARKS=ON … && QT_QPA_PLATFORM=offscreen build/app/agenda/agenda_bench
//   /usr/bin/time -v build/app/agenda/agenda_bench --benchmark_filter='ManyDue/2000$'

#include "agenda/AgendaRecord.h"
#include "agenda/AgendaStore.h"
#include "agenda/AgendaWindow.h"
#include "agenda/DesktopNote.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace app {
void registerAgenda();
}

namespace {

const QDateTime kNow(QDate(2024, 5, 10), QTime(10, 0));

// A data folder whose agenda file holds n tasks, all in the future but the first `due`, which
// fell due an hour ago.
struct Seeded {
    QTemporaryDir dir;
    data::DataEnvironment env;
    explicit Seeded(int n, int due = 0) {
        (void)env.open(dir.filePath(QStringLiteral("quarnel.db")));
        data::DataEnvironment::setCurrent(&env);
        QByteArray bytes;
        bytes.reserve(qsizetype(n) * agenda::kRecordLength);
        for (int i = 1; i <= n; ++i) {
            agenda::AgendaRecord r;
            r.FechaHora = i <= due
                              ? agenda::formatFechaHora(kNow.date(), QTime(9, i % 60))
                              : agenda::formatFechaHora(kNow.date().addDays(1 + i % 300), QTime(9, i % 60));
            r.Flag = QStringLiteral("0");
            r.Nota = QStringLiteral("Tarea número %1: presentar escrito y avisar al cliente").arg(i);
            r.Tipo = QStringLiteral("Civil");
            r.ForeColor = QStringLiteral("0");
            r.BackColor = QStringLiteral("12579839");
            r.X = r.Y = QStringLiteral("0");
            r.Size = QStringLiteral("300");
            r.Sound = QStringLiteral("0");
            r.Id = r.AutoId = QString::number(i);
            bytes += r.encode();
        }
        QFile f(dir.filePath(QStringLiteral("Datos.dat")));
        (void)f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    ~Seeded() { data::DataEnvironment::setCurrent(nullptr); }
};

void BM_LoadList(benchmark::State& state) {
    Seeded seeded(int(state.range(0)));
    host::Clock::set(kNow);
    agenda::AgendaWindow window;
    for (auto _ : state)
        window.LoadTaskList();
    state.counters["tasks"] = window.store().count();
}
BENCHMARK(BM_LoadList)->Arg(10000)->Arg(agenda::kMaxTasks)->Unit(benchmark::kMillisecond);

void BM_AlarmTickNothingDue(benchmark::State& state) {
    Seeded seeded(10000);
    host::Clock::set(kNow);
    agenda::AgendaWindow window;
    for (auto _ : state)
        window.CheckDueTasks();
}
BENCHMARK(BM_AlarmTickNothingDue)->Unit(benchmark::kMicrosecond);

// From the tick that finds the task due to the note on screen with its picture.
void BM_NoteAppears(benchmark::State& state) {
    Seeded seeded(10000);
    host::Clock::set(kNow);
    agenda::AgendaWindow window;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        agenda::TaskInput t;
        t.fecha = kNow.date();
        t.hora = kNow.time().addSecs(-60);
        t.nota = QStringLiteral("Vence hoy el plazo para contestar la demanda %1").arg(++i);
        t.tipo = QStringLiteral("Civil");
        (void)window.store().add(t);
        state.ResumeTiming();
        window.CheckDueTasks();
        state.PauseTiming();
        for (auto* n : window.notes())
            delete n;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NoteAppears)->Unit(benchmark::kMillisecond)->Iterations(20);

// The first tick after a long absence: every task due at once, 10,000 in the file. The window is
// made outside the timing; the tick is timed to its notes on screen.
void BM_AlarmTickManyDue(benchmark::State& state) {
    const int due = int(state.range(0));
    Seeded seeded(10000, due);
    host::Clock::set(kNow);
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<agenda::AgendaWindow>();
        state.ResumeTiming();
        window->CheckDueTasks();
        QCoreApplication::processEvents();
        state.PauseTiming();
        state.counters["notes"] = double(window->notes().size());
        for (auto* n : window->notes())
            delete n;
        window.reset();
        // The tasks fall due again for the next round.
        QFile f(seeded.dir.filePath(QStringLiteral("Datos.dat")));
        if (f.open(QIODevice::ReadWrite)) {
            for (int i = 0; i < due; ++i) {
                f.seek(qint64(i) * agenda::kRecordLength + 20);
                f.write("0");
            }
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AlarmTickManyDue)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every second after that while the notes on screen are left open: the tasks past the bound
// stay due and are seen again at each tick.
void BM_AlarmTickWhileTasksWait(benchmark::State& state) {
    Seeded seeded(10000, int(state.range(0)));
    host::Clock::set(kNow);
    agenda::AgendaWindow window;
    window.CheckDueTasks();
    for (auto _ : state)
        window.CheckDueTasks();
    state.counters["notes"] = double(window.notes().size());
    for (auto* n : window.notes())
        delete n;
}
BENCHMARK(BM_AlarmTickWhileTasksWait)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true);
    app::registerAgenda();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
