// The figures the purchases and debtors windows depend on, on the benchmark firm with 100,000
// purchases (over the last three years) and 50,000 debtors added:
//   - the day's purchases (Form4's list at opening and after every purchase);
//   - the debtor searches after the pause: surname and name prefixes, and the account search.
// Run: QT_QPA_PLATFORM=offscreen build/app/debtors/app_debtors_bench

#include "data/DataEnvironment.h"

#include "../../../platform/data/bench/BenchFirm.h"

#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>

namespace {

using bench::bindText;
using bench::check;

// Each benchmark fetches the one Firm through firm() before its timed loop, so adding the rows
// isn't measured. The loop then reopens a recordset of the shared data environment through
// reopen(), and the row count of the last run is reported beside the time. The benchmarks only
// read, so they can run in any order or alone.
constexpr int kPurchases = 100000;
constexpr int kDebtors = 50000;
// A fixed day rather than the current date: the seeded dates count back from it and the day's list
// asks for it, so the figures don't shift with the day of the run.
const QDate kToday(2026, 6, 15);

// The shared benchmark firm, with the purchases and the debtors added.
struct Firm {
    bench::Firm& base = bench::firm();
    data::DataEnvironment env;
    Firm() {
        if (!env.open(base.path).ok()) std::abort();
        sqlite3* db = env.Connection1().handle();
        // One transaction around all 150,000 inserts; without it SQLite would commit each row
        // separately and the setup would take far longer.
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt* purchase = nullptr;
        sqlite3_stmt* debtor = nullptr;
        check(sqlite3_prepare_v2(
                  db, "insert into gastos (anno, detalle, monto, fecha) values (?, 'Resmas', ?, ?)", -1,
                  &purchase, nullptr),
              db);
        check(sqlite3_prepare_v2(
                  db,
                  "insert into deudaclientes (autocliente, apellido, nombre, Dir, localidad, actividad) "
                  "values (?, ?, ?, 'San Martín 100', 'Mendoza', ?)",
                  -1, &debtor, nullptr),
              db);
        // The fixed seed gives the same sequence of draws on each run, so results stay comparable;
        // adding or reordering a draw changes the rows after it.
        std::mt19937 random(5);
        for (int i = 0; i < kPurchases; ++i) {
            // Goes back 0 to 1099 days, so 100,000 purchases leave about 91 on any one day.
            const QDate date = kToday.addDays(-int(random() % 1100));
            sqlite3_bind_int(purchase, 1, date.year());
            sqlite3_bind_double(purchase, 2, double(random() % 100000) / 100);
            bindText(purchase, 3, date.toString(Qt::ISODate));
            check(sqlite3_step(purchase), db);
            // A stepped statement must be reset before it takes new values.
            sqlite3_reset(purchase);
        }
        for (int i = 0; i < kDebtors; ++i) {
            // Accounts run from 1 to 20000, bound as text like the value searched for, which gives
            // about 2.5 debtors per account.
            bindText(debtor, 1, QString::number(1 + int(random() % 20000)));
            bindText(debtor, 2, QString::fromUtf8(bench::kSurnames[random() % std::size(bench::kSurnames)]));
            bindText(debtor, 3, QString::fromUtf8(bench::kNames[random() % std::size(bench::kNames)]));
            sqlite3_bind_int(debtor, 4, random() % 2 ? -1 : 0);
            check(sqlite3_step(debtor), db);
            sqlite3_reset(debtor);
        }
        sqlite3_finalize(purchase);
        sqlite3_finalize(debtor);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        // Gathers the planner's statistics once the rows are in, so that index choices reflect the
        // full tables.
        check(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), db);
    }
};

Firm& firm() {
    // Built on the first call and kept until the program exits.
    static Firm f;
    return f;
}

void reopen(benchmark::State& state, data::Recordset& rs, const QString& sql, const QVariantList& params) {
    if (!data::ReopenRecordset(rs, sql, params).ok()) state.SkipWithError("query failed");
}

void BM_DaysPurchases(benchmark::State& state) {
    auto& rs = firm().env.rscompras();
    for (auto _ : state)
        reopen(state, rs, QStringLiteral("select * from gastos where fecha = ? order by compran"), {kToday});
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_DaysPurchases)->Unit(benchmark::kMillisecond);

// Form10's search after its second of pause: surname and name prefixes, typed text bound.
void BM_DebtorNameSearch(benchmark::State& state) {
    auto& rs = firm().env.rsdeudores();
    // Argument 0 is a short surname prefix with any name; argument 1 narrows both, to RODRÍGUEZ
    // with names starting in MA.
    const QString surname = QString::fromUtf8(state.range(0) == 0 ? "GO%" : "RODRÍGUEZ%");
    const QString name = QString::fromUtf8(state.range(0) == 0 ? "%" : "MA%");
    for (auto _ : state)
        reopen(state, rs,
               QStringLiteral(
                   "select * from deudaclientes where apellido like ? escape '\\' and nombre like ? escape "
                   "'\\'"),
               {surname, name});
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_DebtorNameSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DebtorAccountSearch(benchmark::State& state) {
    auto& rs = firm().env.rsdeudores();
    for (auto _ : state)
        reopen(state, rs, QStringLiteral("select * from deudaclientes where autocliente = ?"),
               {QStringLiteral("1234")});
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_DebtorAccountSearch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
