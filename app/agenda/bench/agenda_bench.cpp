// The agenda with 10,000 tasks: loading the list (also with the most tasks an agenda file may
// hold), one alarm tick while nothing is due, and how long a note takes to appear once its task
// falls due.
//
//   cmake -DTORVANE_BENCHMARKS=ON … && QT_QPA_PLATFORM=offscreen build/app/agenda/agenda_bench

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

// A data folder whose agenda file holds n tasks, all in the future.
struct Seeded {
    QTemporaryDir dir;
    data::DataEnvironment env;
    explicit Seeded(int n) {
        (void)env.open(dir.filePath(QStringLiteral("quarnel.db")));
        data::DataEnvironment::setCurrent(&env);
        QByteArray bytes;
        bytes.reserve(qsizetype(n) * agenda::kRecordLength);
        for (int i = 1; i <= n; ++i) {
            agenda::AgendaRecord r;
            r.FechaHora = agenda::formatFechaHora(kNow.date().addDays(1 + i % 300), QTime(9, i % 60));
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    host::MessageBoxes::setScripted(true);
    app::registerAgenda();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
