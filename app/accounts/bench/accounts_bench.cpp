// The figures the current accounts depend on, on the benchmark firm (50,000 clients) with 500,000
// client ledger rows (ten a client, a third paid) and 100,000 partial payments:
//   - opening a client's ledger (the window, its counter update and its unpaid view);
//   - recomputing every client's debt flag, alone and as the listing's button does it;
//   - a period search of a month's unpaid debts.
// Run: QT_QPA_PLATFORM=offscreen build/app/accounts/app_accounts_bench

#include "accounts/LedgerRules.h"
#include "accounts/LedgerWindow.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "report/Reports.h"

#include "../../../platform/data/bench/BenchFirm.h"

#include <QApplication>
#include <QProgressBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>

namespace {

using bench::bindText;
using bench::check;

// Both the seeding loop and the random picks use this bound, so every client drawn later, from 1
// to kClients, has ledger rows.
const int kClients = bench::kClients;
constexpr int kRowsPerClient = 10;
// A fixed day keeps the data and the searched periods the same on every run; the Firm constructor
// also sets the application clock to it. Ledger dates reach back at most 1499 days, to 2022-05-08.
const QDate kToday(2026, 6, 15);

// The shared benchmark firm, with every client's ledger added.
struct Firm {
    bench::Firm& base = bench::firm();
    data::DataEnvironment env;
    Firm() {
        if (!env.open(base.path).ok()) std::abort();
        sqlite3* db = env.Connection1().handle();
        // One transaction holds all the inserts. Without it SQLite would commit each of the
        // 600,000 rows on its own, and seeding would take far longer.
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt* row = nullptr;
        sqlite3_stmt* payment = nullptr;
        check(sqlite3_prepare_v2(
                  db,
                  "insert into cuentacorr (inscrip, anno, detalle, monto, fecha, emision, Estado, "
                  "fechapago) values (?, ?, 'Honorarios', ?, ?, ?, ?, ?)",
                  -1, &row, nullptr),
              db);
        check(sqlite3_prepare_v2(
                  db,
                  "insert into pagosparcial (inscrip, anno, detalle, monto, fecha, emision, Estado, "
                  "fechapago, libro) values (?, ?, 'Pago', 100, ?, ?, 'P', ?, 'C')",
                  -1, &payment, nullptr),
              db);
        // The fixed seed makes runs comparable. The draws are consumed in the order date, paid,
        // amount, so adding or reordering a draw changes every row after it.
        std::mt19937 random(7);
        qint64 receipt = 0;
        for (int c = 1; c <= kClients; ++c) {
            for (int r = 0; r < kRowsPerClient; ++r) {
                const QDate date = kToday.addDays(-int(random() % 1500));
                const bool paid = random() % 3 == 0;
                // Receipts run on across clients and are never reused: client 1 gets 1 to 10,
                // client 3 gets 21 to 30. The partial payments below refer to a debt by this
                // number.
                ++receipt;
                bindText(row, 1, QString::number(c));
                sqlite3_bind_int(row, 2, date.year());
                sqlite3_bind_double(row, 3, 1000 + double(random() % 50000));
                bindText(row, 4, date.toString(Qt::ISODate));
                sqlite3_bind_int64(row, 5, receipt);
                bindText(row, 6, paid ? QStringLiteral("P") : QStringLiteral("I"));
                // sqlite3_reset keeps the bound values, so an unpaid row must bind null
                // explicitly; otherwise it would carry the payment date of the last paid row.
                if (paid)
                    bindText(row, 7, date.addDays(20).toString(Qt::ISODate));
                else
                    sqlite3_bind_null(row, 7);
                check(sqlite3_step(row), db);
                sqlite3_reset(row);
                // The first two rows of each client, paid or not, get one payment of 100, which
                // makes 100,000 in all. It carries the debt's receipt and is dated five days after
                // it, so a debt from the last four days has a payment later than kToday.
                if (r < 2) {
                    bindText(payment, 1, QString::number(c));
                    sqlite3_bind_int(payment, 2, date.year());
                    bindText(payment, 3, date.addDays(5).toString(Qt::ISODate));
                    sqlite3_bind_int64(payment, 4, receipt);
                    bindText(payment, 5, date.addDays(5).toString(Qt::ISODate));
                    check(sqlite3_step(payment), db);
                    sqlite3_reset(payment);
                }
            }
        }
        sqlite3_finalize(row);
        sqlite3_finalize(payment);
        // Brings the stored counter in line with the highest receipt just inserted, since the rows
        // were written straight to the table.
        check(sqlite3_exec(db, "update registro set Registro = (select max(emision) from cuentacorr)",
                           nullptr, nullptr, nullptr),
              db);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        // Runs once the tables are full, so SQLite's query planner has statistics that reflect the
        // real row counts.
        check(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), db);
        // The windows take no environment in their constructors, so it has to be published here
        // before the first one is built.
        data::DataEnvironment::setCurrent(&env);
        host::MessageBoxes::setScripted(true);
        host::Clock::set(QDateTime(kToday, QTime(10, 0)));
    }
};

// Seeds on the first call and keeps the firm until the process ends. Benchmarks call it before
// their timing loop, so the seeding is never part of a measured time, and repeated calls by the
// library reuse the same data.
Firm& firm() {
    static Firm f;
    return f;
}

void BM_OpenClientLedger(benchmark::State& state) {
    (void)firm();
    std::mt19937 random(11);
    int rows = 0;
    for (auto _ : state) {
        // Both context values must be set before the window is constructed: 0 asks for the ledger
        // of one client, the one named in ClienteActual, and 1 for the whole firm's. Destroying
        // the window at the end of the iteration is timed too.
        app::context().CuentaCorrDesdePrincipal = 0;
        app::context().ClienteActual = QString::number(1 + int(random() % kClients));
        app::accounts::LedgerWindow w(app::accounts::Ledger::Client);
        rows = w.ledgerRows().recordCount();
        benchmark::DoNotOptimize(rows);
    }
    // The row count of the last client opened, not an average over the iterations.
    state.counters["unpaid_rows"] = rows;
}
BENCHMARK(BM_OpenClientLedger)->Unit(benchmark::kMillisecond);

// The window's design alone: its controls created from the stored design.
void BM_LedgerDesign(benchmark::State& state) {
    // Needs no seeded firm: design() registers the resources and returns the path of the stored
    // form. Comparing this time with the full opening shows how much of it goes into creating
    // controls.
    const QString design = app::accounts::design("Form3");
    for (auto _ : state) {
        app::DesignedWindow w(design);
        benchmark::DoNotOptimize(w.children().size());
    }
}
BENCHMARK(BM_LedgerDesign)->Unit(benchmark::kMillisecond);

void BM_LedgerFirmWide(benchmark::State& state) {
    (void)firm();
    for (auto _ : state) {
        app::context().CuentaCorrDesdePrincipal = 1;
        app::accounts::LedgerWindow w(app::accounts::Ledger::Client);
        benchmark::DoNotOptimize(w.children().size());
    }
}
BENCHMARK(BM_LedgerFirmWide)->Unit(benchmark::kMillisecond);

// The data part of the opening alone: the counter update and the unpaid view.
void BM_ClientLedgerQueries(benchmark::State& state) {
    auto& env = firm().env;
    std::mt19937 random(11);
    for (auto _ : state) {
        // The same seed as in BM_OpenClientLedger gives the same sequence of clients, so the two
        // times can be compared.
        qint64 counter = 0;
        if (!app::accounts::refreshReceiptCounter(env, counter).ok()) state.SkipWithError("counter");
        if (!data::ReopenRecordset(
                 env.rscuentacor(),
                 QStringLiteral("select * from cuentacorr where inscrip = ? and Estado = 'I' order "
                                "by emision"),
                 {QString::number(1 + int(random() % kClients))})
                 .ok())
            state.SkipWithError("unpaid view");
    }
}
BENCHMARK(BM_ClientLedgerQueries)->Unit(benchmark::kMillisecond);

void BM_RecomputeDebtFlags(benchmark::State& state) {
    auto& env = firm().env;
    for (auto _ : state)
        if (!app::accounts::recomputeDebtFlags(env, app::accounts::Ledger::Client).ok())
            state.SkipWithError("flags not written");
    // Counted after the loop, so the query adds nothing to the measured time. The flag is stored
    // as -1 when set.
    QVariant inDebt;
    (void)env.queryValue(QStringLiteral("select count(*) from clientes where deuda = -1"), {}, &inDebt);
    state.counters["clients_in_debt"] = inDebt.toDouble();
}
BENCHMARK(BM_RecomputeDebtFlags)->Unit(benchmark::kMillisecond);

// The user's path of "Listado de Clientes con Deuda": the button in the firm-wide ledger, the flags
// recomputed a step at a time with the bar moving, the holders in debt listed and the report's
// preview shown.
void BM_ListClientsInDebt(benchmark::State& state) {
    (void)firm();
    // The window is built once, outside the loop, so only the listing is timed and not the
    // opening.
    app::context().CuentaCorrDesdePrincipal = 1;
    app::accounts::LedgerWindow w(app::accounts::Ledger::Client);
    w.show();
    int steps = 0;
    QObject::connect(w.progressBar(), &QProgressBar::valueChanged, &w, [&](int) { ++steps; });
    for (auto _ : state) {
        // Reset on each pass, so the counter reported at the end is the number of bar movements in
        // a single listing.
        steps = 0;
        w.listHoldersInDebt();
        report::Reports::reset();
    }
    state.counters["bar_steps"] = steps;
    state.counters["listed"] = firm().env.rsCommand1().recordCount();
}
BENCHMARK(BM_ListClientsInDebt)->Unit(benchmark::kMillisecond);

void BM_PeriodSearch(benchmark::State& state) {
    auto& env = firm().env;
    // Both ends are included, so the period spans 31 days. With dates spread over 1500 days and
    // two thirds of 500,000 rows unpaid, about 6,900 rows are expected.
    const QVariantList period{kToday.addDays(-30), kToday};
    for (auto _ : state)
        if (!data::ReopenRecordset(
                 env.rscuentacor(),
                 QStringLiteral("select * from cuentacorr where Estado = 'I' and fecha >= ? and "
                                "fecha <= ? order by emision"),
                 period)
                 .ok())
            state.SkipWithError("search failed");
    state.counters["rows"] = env.rscuentacor().recordCount();
}
BENCHMARK(BM_PeriodSearch)->Unit(benchmark::kMillisecond);

void BM_PartialPaymentsPeriodSearch(benchmark::State& state) {
    auto& env = firm().env;
    // The filter is on the payment date, five days after the debt's, so it finds payments of debts
    // 5 to 35 days old: about 2,070 of the 100,000.
    const QVariantList period{kToday.addDays(-30), kToday};
    for (auto _ : state)
        if (!data::ReopenRecordset(
                 env.rspagoparcial(),
                 QStringLiteral("select * from pagosparcial where Estado = 'P' and fechapago >= ? "
                                "and fechapago <= ? order by emision"),
                 period)
                 .ok())
            state.SkipWithError("search failed");
    state.counters["rows"] = env.rspagoparcial().recordCount();
}
BENCHMARK(BM_PartialPaymentsPeriodSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The firm is a static object destroyed after main returns, so the current environment is
    // cleared while it still exists.
    data::DataEnvironment::setCurrent(nullptr);
    return 0;
}
