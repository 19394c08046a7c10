// The figures the windows depend on, measured on a firm of 50,000 clients, 100,000 case files and
// 300,000 notices (100,000 each of cédulas, mandamientos and oficios):
//   - the due-date count of the main window (four reopens, notice days 7);
//   - the client surname prefix and contains searches;
//   - reopening 10,000 rows and building the grid model, against a bare sqlite3_step loop;
//   - opening the database and the data environment at start.

#include "data/DataEnvironment.h"
#include "data/RecordsetModels.h"

#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <random>

namespace {

const char* const kSurnames[] = {
    "GONZÁLEZ",  "RODRÍGUEZ", "GÓMEZ",   "FERNÁNDEZ", "LÓPEZ",    "DÍAZ",    "MARTÍNEZ", "PÉREZ",
    "GARCÍA",    "SÁNCHEZ",   "ROMERO",  "SOSA",      "ÁLVAREZ",  "TORRES",  "RUIZ",     "RAMÍREZ",
    "FLORES",    "BENÍTEZ",   "ACOSTA",  "MEDINA",    "HERRERA",  "SUÁREZ",  "AGUIRRE",  "GIMÉNEZ",
    "GUTIÉRREZ", "PEREYRA",   "ROJAS",   "MOLINA",    "CASTRO",   "ORTIZ",   "SILVA",    "NÚÑEZ",
    "LUNA",      "JUÁREZ",    "CABRERA", "RÍOS",      "FERREYRA", "GODOY",   "MORALES",  "DOMÍNGUEZ",
    "MORENO",    "PEÑA",      "VERA",    "CARDOZO",   "VEGA",     "ARIAS",   "MIRANDA",  "CORREA",
    "QUIROGA",   "MÉNDEZ",    "OJEDA",   "IBÁÑEZ",    "VILLALBA", "LEDESMA", "NAVARRO",  "PAZ",
    "FIGUEROA",  "MUÑOZ",     "ZAPATA",  "ARGÜELLO",  "BRAVO",    "CAMPOS",  "FARÍAS"};
const char* const kNames[] = {"JUAN",   "MARÍA", "CARLOS", "ANA",   "JORGE",    "LAURA",  "LUIS",
                              "SILVIA", "PABLO", "MÓNICA", "DIEGO", "GRACIELA", "NÉSTOR", "ROCÍO"};
const char* const kCourts[] = {"Civil y Comercial 1",
                               "Civil y Comercial 2",
                               "Civil y Comercial 3",
                               "Laboral 1",
                               "Laboral 2",
                               "Familia 1",
                               "Penal 1",
                               "Paz Letrado",
                               "Contencioso Administrativo"};

constexpr int kClients = 50000;
constexpr int kCases = 100000;
constexpr int kNoticesPerKind = 100000;
constexpr int kNoticeDays = 7;

QString iso(const QDate& d) {
    return d.toString(Qt::ISODate);
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void bindText(sqlite3_stmt* st, int i, const QString& s) {
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// The firm, built once per run in a temporary folder.
struct Firm {
    QTemporaryDir dir;
    QString path;
    QDate today = QDate::currentDate();

    Firm() {
        path = dir.filePath(QStringLiteral("quarnel.db"));
        data::Connection c;
        if (!c.open(path).ok()) std::abort();
        sqlite3* db = c.handle();
        std::mt19937 rng(20261213);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        check(sqlite3_exec(db, "UPDATE DatosGim SET diasaviso = 7, NombGinmasio = 'Estudio Jurídico Quarnel'",
                           nullptr, nullptr, nullptr),
              db);
        for (const char* court : kCourts) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO jusgado (juzgado, deptoid) VALUES (?, 1)", -1, &st, nullptr);
            bindText(st, 1, QString::fromUtf8(court));
            check(sqlite3_step(st), db);
            sqlite3_finalize(st);
        }

        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO clientes (inscrip, apellido, nombre, Dir, localidad, tel, EMAIL, doct, "
            "docnum, fechana, actividad, deuda) VALUES (?, ?, ?, ?, ?, ?, ?, 'DNI', ?, ?, ?, ?)",
            -1, &st, nullptr);
        for (int i = 1; i <= kClients; ++i) {
            const QString surname =
                QString::fromUtf8(kSurnames[pick(std::size(kSurnames))]) +
                (pick(4) == 0 ? QStringLiteral(" ") + QString::fromUtf8(kSurnames[pick(std::size(kSurnames))])
                              : QString());
            bindText(st, 1, QString::number(i));
            bindText(st, 2, surname);
            bindText(st, 3, QString::fromUtf8(kNames[pick(std::size(kNames))]));
            bindText(st, 4, QStringLiteral("Calle %1 %2").arg(pick(200)).arg(pick(3000)));
            bindText(st, 5, pick(2) ? QStringLiteral("Olavarría") : QStringLiteral("Azul"));
            bindText(st, 6, QStringLiteral("2284-%1").arg(400000 + pick(99999)));
            bindText(st, 7, pick(3) ? QStringLiteral("cliente%1@correo.com.ar").arg(i) : QStringLiteral("@"));
            bindText(st, 8, QString::number(10000000 + pick(35000000)));
            bindText(st, 9, iso(QDate(1940 + pick(65), 1 + pick(12), 1 + pick(28))));
            sqlite3_bind_int(st, 10, pick(2) ? -1 : 0);
            sqlite3_bind_int(st, 11, pick(5) ? 0 : -1);
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);

        sqlite3_prepare_v2(
            db,
            "INSERT INTO expediente (APELLNOM, descripcion, numexpediente, fechainicio, carpetaid, "
            "jusgado, iddepto, retirado, terminado, fechadevuelve) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
            -1, &st, nullptr);
        for (int i = 1; i <= kCases; ++i) {
            const bool withdrawn = pick(10) == 0;
            bindText(st, 1,
                     QString::fromUtf8(kSurnames[pick(std::size(kSurnames))]) + QStringLiteral(" ") +
                         QString::fromUtf8(kNames[pick(std::size(kNames))]));
            bindText(
                st, 2,
                QStringLiteral("%1 c/ %2 s/ %3")
                    .arg(QString::fromUtf8(kSurnames[pick(std::size(kSurnames))]),
                         QString::fromUtf8(kSurnames[pick(std::size(kSurnames))]),
                         pick(2) ? QStringLiteral("daños y perjuicios") : QStringLiteral("cobro de pesos")));
            sqlite3_bind_int(st, 3, 1000 + pick(90000));
            bindText(st, 4, iso(today.addDays(-pick(3650))));
            sqlite3_bind_int(st, 5, 1 + pick(kClients));
            bindText(st, 6, QString::fromUtf8(kCourts[pick(std::size(kCourts))]));
            sqlite3_bind_int(st, 7, withdrawn ? -1 : 0);
            sqlite3_bind_int(st, 8, pick(3) == 0 ? -1 : 0);
            if (withdrawn)
                bindText(st, 9, iso(today.addDays(pick(400) - 340)));
            else
                sqlite3_bind_null(st, 9);
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);

        // Notices: returned over the last three years and the coming months, as a busy firm's are.
        for (const char* table : {"cedula", "mandamiento", "oficios"}) {
            const bool oficio = std::strcmp(table, "oficios") == 0;
            const QString sql =
                oficio ? QStringLiteral(
                             "INSERT INTO oficios (oficiosid, monto, fechaentrega, fechadiligencia, "
                             "fechadevolucion, expediente, caarpetaid, entregado, rechazada, contestado, "
                             "jusgado, iddepto, notas) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, 1, '')")
                       : QStringLiteral(
                             "INSERT INTO %1 (%2, monto, fechaentrega, fechadiligencia, fechadevolucion, "
                             "carpetaid, expediente, retirado, positivo, notas, jusgado, iddepto) VALUES "
                             "(?, ?, ?, ?, ?, ?, ?, ?, 0, '', ?, 1)")
                             .arg(QLatin1String(table), std::strcmp(table, "cedula") == 0
                                                            ? QStringLiteral("cedulaid")
                                                            : QStringLiteral("mandamientosid"));
            sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
            for (int i = 1; i <= kNoticesPerKind; ++i) {
                const QDate delivered = today.addDays(-pick(1100));
                const QDate due = delivered.addDays(10 + pick(300));
                const int caseId = 1 + pick(kCases);
                sqlite3_bind_int(st, 1, i);
                sqlite3_bind_double(st, 2, double(pick(50000)) / 10.0);
                bindText(st, 3, iso(delivered));
                bindText(st, 4, iso(delivered.addDays(pick(10))));
                bindText(st, 5, iso(due));
                sqlite3_bind_int(st, oficio ? 6 : 7, caseId);
                sqlite3_bind_int(st, oficio ? 7 : 6, 1 + pick(kClients));
                sqlite3_bind_int(st, 8, pick(2) ? -1 : 0);
                bindText(st, 9, QString::fromUtf8(kCourts[pick(std::size(kCourts))]));
                check(sqlite3_step(st), db);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        check(sqlite3_exec(db, "ANALYZE; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db);
    }
};

Firm& firm() {
    static Firm f;
    return f;
}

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
BENCHMARK(BM_DueDateCount)->Unit(benchmark::kMillisecond);

void BM_SurnamePrefixSearch(benchmark::State& state) {
    auto& rs = open().env.rsCommand1();
    for (auto _ : state)
        reopen(rs, "select * from clientes where apellido like ?", {QStringLiteral("GONZ%")});
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_SurnamePrefixSearch)->Unit(benchmark::kMillisecond);

void BM_SurnameContainsSearch(benchmark::State& state) {
    auto& rs = open().env.rsCommand1();
    for (auto _ : state)
        reopen(rs, "select * from clientes where apellido like ?", {QStringLiteral("%ÑEZ%")});
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_SurnameContainsSearch)->Unit(benchmark::kMillisecond);

// The case search of the main window: contains over 100,000 case titles.
void BM_CaseTitleContainsSearch(benchmark::State& state) {
    auto& rs = open().env.rsexpediente();
    for (auto _ : state)
        reopen(rs, " select * from expediente where descripcion like ? order by jusgado, fechainicio",
               {QStringLiteral("%peña c/ mu%")});
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_CaseTitleContainsSearch)->Unit(benchmark::kMillisecond);

const char* const kTenThousand =
    "select * from cedula where fechadevolucion >= ? order by fechadevolucion limit 10000";

void BM_Reopen10000RowsWithGridModel(benchmark::State& state) {
    auto& rs = open().env.rsceddula();
    const QVariantList params{firm().today.addDays(-700)};
    for (auto _ : state) {
        reopen(rs, kTenThousand, params);
        data::RecordsetTableModel grid(&rs);
        // What a grid asks for its first screen.
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < grid.columnCount(); ++c)
                benchmark::DoNotOptimize(grid.index(r, c).data());
        benchmark::DoNotOptimize(grid.rowCount());
    }
    state.counters["rows"] = rs.recordCount();
}
BENCHMARK(BM_Reopen10000RowsWithGridModel)->Unit(benchmark::kMillisecond);

// The same rows read by hand: prepare, bind, step, and fetch every column's value.
void BM_Bare10000RowsSqliteStep(benchmark::State& state) {
    sqlite3* db = open().env.Connection1().handle();
    const QByteArray date = firm().today.addDays(-700).toString(Qt::ISODate).toUtf8();
    int rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kTenThousand, -1, &st, nullptr);
        sqlite3_bind_text(st, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        rows = 0;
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
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_Bare10000RowsSqliteStep)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_OpenDatabaseAndEnvironment)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
