#pragma once
// The benchmark firm: 50,000 clients, 100,000 case files and 300,000 notices (100,000 each of
// cédulas, mandamientos and oficios), built once per run in a temporary folder. Return dates run
// over the last three years and the coming months; a tenth of the case files are withdrawn, and one
// title in eight ends with the number of its file ("(expte. 4.512/2021)").
// TORVANE_BENCH_CLIENTS=10000 (or 200000 ...) makes the firm of that many clients; firms of other
// sizes (firmOf) keep the same proportions: two case files and six notices a client. Shared by the
// data library's benchmarks and the program's benchmarks.
// Each file is as the program leaves it: written through the program's connection and closed, with
// no statistics but those the program gathers itself (Statistics.h). A firm of the previous format
// (formatSevenFirmOf) is as that version left it, analyzed by another tool (the stock sqlite3's
// ANALYZE), so that its own tables have statistics and the tables the upgrade makes have none;
// upgradedFirmOf is such a firm after the program's upgrade.

#include "PreviousRelease.h"
#include "data/Connection.h"
#include "data/KeyTables.h"
#include "data/Schema.h"
#include "data/SpanishText.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <random>

namespace bench {

inline const char* const kSurnames[] = {
    "GONZÁLEZ",  "RODRÍGUEZ", "GÓMEZ",   "FERNÁNDEZ", "LÓPEZ",    "DÍAZ",    "MARTÍNEZ", "PÉREZ",
    "GARCÍA",    "SÁNCHEZ",   "ROMERO",  "SOSA",      "ÁLVAREZ",  "TORRES",  "RUIZ",     "RAMÍREZ",
    "FLORES",    "BENÍTEZ",   "ACOSTA",  "MEDINA",    "HERRERA",  "SUÁREZ",  "AGUIRRE",  "GIMÉNEZ",
    "GUTIÉRREZ", "PEREYRA",   "ROJAS",   "MOLINA",    "CASTRO",   "ORTIZ",   "SILVA",    "NÚÑEZ",
    "LUNA",      "JUÁREZ",    "CABRERA", "RÍOS",      "FERREYRA", "GODOY",   "MORALES",  "DOMÍNGUEZ",
    "MORENO",    "PEÑA",      "VERA",    "CARDOZO",   "VEGA",     "ARIAS",   "MIRANDA",  "CORREA",
    "QUIROGA",   "MÉNDEZ",    "OJEDA",   "IBÁÑEZ",    "VILLALBA", "LEDESMA", "NAVARRO",  "PAZ",
    "FIGUEROA",  "MUÑOZ",     "ZAPATA",  "ARGÜELLO",  "BRAVO",    "CAMPOS",  "FARÍAS"};
inline const char* const kNames[] = {"JUAN",   "MARÍA", "CARLOS", "ANA",   "JORGE",    "LAURA",  "LUIS",
                                     "SILVIA", "PABLO", "MÓNICA", "DIEGO", "GRACIELA", "NÉSTOR", "ROCÍO"};
inline const char* const kCourts[] = {"Civil y Comercial 1",
                                      "Civil y Comercial 2",
                                      "Civil y Comercial 3",
                                      "Laboral 1",
                                      "Laboral 2",
                                      "Familia 1",
                                      "Penal 1",
                                      "Paz Letrado",
                                      "Contencioso Administrativo"};

inline int clientsOfTheFirm() {
    const char* asked = std::getenv("TORVANE_BENCH_CLIENTS");
    const int n = asked ? std::atoi(asked) : 0;
    return n >= 100 ? n : 50000;
}

inline const int kClients = clientsOfTheFirm();
inline const int kCases = 2 * kClients;
inline const int kNoticesPerKind = 2 * kClients;
constexpr int kNoticeDays = 7;

inline QString iso(const QDate& d) {
    return d.toString(Qt::ISODate);
}

inline void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

inline void bindText(sqlite3_stmt* st, int i, const QString& s) {
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// The firm, built once per run in a temporary folder.
struct Firm {
    QTemporaryDir dir;
    QString path;
    QDate today = QDate::currentDate();
    int clients = kClients;

    // A firm's file of that schema version: the current one, or an earlier one as the program of
    // that version left it (its rows written through that version's triggers) and then analyzed by
    // another tool.
    explicit Firm(int clientCount = kClients, int version = data::schema::kSchemaVersion,
                  bool analyzedElsewhere = true)
        : clients(clientCount) {
        keepIfAsked(version);
        const int cases = 2 * clients, noticesPerKind = 2 * clients;
        path = dir.filePath(QStringLiteral("quarnel.db"));
        data::Connection c;
        sqlite3* earlier = nullptr;
        if (version >= data::schema::kSchemaVersion) {
            if (!c.open(path).ok()) std::abort();
        } else if (sqlite3_open(path.toUtf8().constData(), &earlier) != SQLITE_OK ||
                   data::spanish::registerOn(earlier) != SQLITE_OK ||
                   sqlite3_exec(earlier, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
                   !data::schema::createOrMigrate(earlier, version).ok()) {
            std::abort();
        }
        sqlite3* db = earlier ? earlier : c.handle();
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
        for (int i = 1; i <= clients; ++i) {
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
        // The numbers come from a generator of their own: every other value is as before they came.
        std::mt19937 numbers(20261214);
        for (int i = 1; i <= cases; ++i) {
            const bool withdrawn = pick(10) == 0;
            bindText(st, 1,
                     QString::fromUtf8(kSurnames[pick(std::size(kSurnames))]) + QStringLiteral(" ") +
                         QString::fromUtf8(kNames[pick(std::size(kNames))]));
            QString title =
                QStringLiteral("%1 c/ %2 s/ %3")
                    .arg(QString::fromUtf8(kSurnames[pick(std::size(kSurnames))]),
                         QString::fromUtf8(kSurnames[pick(std::size(kSurnames))]),
                         pick(2) ? QStringLiteral("daños y perjuicios") : QStringLiteral("cobro de pesos"));
            if (numbers() % 8 == 0) {
                const int file = 1 + int(numbers() % 60000);
                title += QStringLiteral(" (expte. %1/%2)")
                             .arg(file >= 1000 ? QStringLiteral("%1.%2")
                                                     .arg(file / 1000)
                                                     .arg(file % 1000, 3, 10, QLatin1Char('0'))
                                               : QString::number(file))
                             .arg(2010 + int(numbers() % 16));
            }
            bindText(st, 2, title);
            sqlite3_bind_int(st, 3, 1000 + pick(90000));
            bindText(st, 4, iso(today.addDays(-pick(3650))));
            sqlite3_bind_int(st, 5, 1 + pick(clients));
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
            for (int i = 1; i <= noticesPerKind; ++i) {
                const QDate delivered = today.addDays(-pick(1100));
                const QDate due = delivered.addDays(10 + pick(300));
                const int caseId = 1 + pick(cases);
                sqlite3_bind_int(st, 1, i);
                sqlite3_bind_double(st, 2, double(pick(50000)) / 10.0);
                bindText(st, 3, iso(delivered));
                bindText(st, 4, iso(delivered.addDays(pick(10))));
                bindText(st, 5, iso(due));
                sqlite3_bind_int(st, oficio ? 6 : 7, caseId);
                sqlite3_bind_int(st, oficio ? 7 : 6, 1 + pick(clients));
                sqlite3_bind_int(st, 8, pick(2) ? -1 : 0);
                bindText(st, 9, QString::fromUtf8(kCourts[pick(std::size(kCourts))]));
                check(sqlite3_step(st), db);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        if (earlier) {
            if (analyzedElsewhere) check(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), db);
            check(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db);
            sqlite3_close(earlier);
        }
        // The program's connection closes here, as the program closes it.
    }

    // The firm `older` (of an earlier format) as the program leaves it after its upgrade: opened by
    // the program, its title index built beside it, closed.
    static std::unique_ptr<Firm> upgradedFrom(const Firm& older) {
        std::unique_ptr<Firm> f(new Firm(older.clients, Copy{}));
        f->keepIfAsked(data::schema::kSchemaVersion);
        f->today = older.today;
        f->path = f->dir.filePath(QStringLiteral("quarnel.db"));
        if (!QFile::copy(older.path, f->path)) std::abort();
        data::Connection c;
        if (!c.open(f->path, data::OpenMode::ExistingOnly).ok()) std::abort();
        c.waitForBackgroundWork();
        return f;
    }

private:
    struct Copy {};
    Firm(int clientCount, Copy) : clients(clientCount) {}

    // TORVANE_BENCH_KEEP=1 keeps the firms' files, for a look with the program itself.
    void keepIfAsked(int version) {
        if (!qEnvironmentVariableIsSet("TORVANE_BENCH_KEEP")) return;
        dir.setAutoRemove(false);
        std::fprintf(stderr, "firm of %d clients (schema %d): %s\n", clients, version,
                     qPrintable(dir.path()));
    }
};

inline Firm& firm() {
    static Firm f;
    return f;
}

// A firm of that many clients, built on first use.
inline Firm& firmOf(int clients) {
    if (clients == kClients) return firm();
    static std::map<int, std::unique_ptr<Firm>> firms;
    auto& f = firms[clients];
    if (!f) f = std::make_unique<Firm>(clients);
    return *f;
}

// A firm of that many clients saved by the program of schema version 7 (the release before the key
// tables of the court rounds and the titles) and analyzed by another tool, built on first use.
inline Firm& formatSevenFirmOf(int clients) {
    static std::map<int, std::unique_ptr<Firm>> firms;
    auto& f = firms[clients];
    if (!f) f = std::make_unique<Firm>(clients, 7);
    return *f;
}

// The firm's key tables, title index and bookkeeping as the previous release's start and builder left
// them: made by this version's own making, then put in the previous release's shape
// (PreviousRelease.h). The keys hold what the previous release's rules give for the benchmark firm's
// rows, which have nothing its rules read otherwise (no compatibility form, no invisible character,
// dates in the program's own form): `torvane --check` of the previous release finds them in step on
// this file.
inline void keyAsThePreviousReleaseDid(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK ||
        data::spanish::registerOn(db) != SQLITE_OK || data::keys::registerFunctions(db) != SQLITE_OK)
        std::abort();
    data::keys::KeyState made;
    made.checked = true;
    for (const data::schema::SearchKeyTable& k : data::schema::searchKeyTables()) {
        made.staleTables << QLatin1String(k.keyTable);
        if (k.trigramColumn) made.staleTables << data::schema::trigramTable(k);
    }
    made.staleTables << QStringLiteral("claves_pendientes");
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    if (data::keys::rebuild(db, made) != SQLITE_OK) std::abort();
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    if (data::keys::buildTitleIndexes(db, {}) != SQLITE_OK) std::abort();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    check(previousrelease::putInItsShape(db), db);
    check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// A firm of that many clients as the previous release left it (its rows, its key tables and title
// index, the statistics it gathered), for the first start after an update, built on first use.
inline Firm& previousReleaseFirmOf(int clients) {
    static std::map<int, std::unique_ptr<Firm>> firms;
    auto& f = firms[clients];
    if (!f) {
        f = std::make_unique<Firm>(clients, previousrelease::kSchema, false);
        keyAsThePreviousReleaseDid(f->path);
    }
    return *f;
}

// That firm as the program leaves it after its upgrade (the first start after the update), built on
// first use.
inline Firm& updatedFirmOf(int clients) {
    static std::map<int, std::unique_ptr<Firm>> firms;
    auto& f = firms[clients];
    if (!f) f = Firm::upgradedFrom(previousReleaseFirmOf(clients));
    return *f;
}

// That firm as the program leaves it after its upgrade, built on first use.
inline Firm& upgradedFirmOf(int clients) {
    static std::map<int, std::unique_ptr<Firm>> firms;
    auto& f = firms[clients];
    if (!f) f = Firm::upgradedFrom(formatSevenFirmOf(clients));
    return *f;
}

// A fresh copy of a firm's file at `to`, without the log or the work claim's lock file of an
// earlier copy there.
inline void copyFirmFile(const QString& from, const QString& to) {
    for (const char* suffix : {"", "-wal", "-shm", "-claves"})
        QFile::remove(to + QLatin1String(suffix));
    if (!QFile::copy(from, to)) std::abort();
}

// What a program of the firm's own (plain SQLite, none of Torvane's functions) writes in a day's
// work: 200 case files retitled and 600 notices given new dates.
inline const char* const kADaysWorkElsewhere =
    "UPDATE expediente SET descripcion = descripcion || ' s/ ejecución' WHERE rowid % 500 = 0;"
    "UPDATE cedula SET fechadevolucion = date(fechadevolucion, '+7 days') WHERE rowid % 500 = 0;"
    "UPDATE mandamiento SET fechadevolucion = date(fechadevolucion, '+7 days') WHERE rowid % 500 = 0;"
    "UPDATE oficios SET fechadevolucion = date(fechadevolucion, '+7 days') WHERE rowid % 500 = 0;";

// The firm's title index made again as a start makes it for a large firm: left to be built (the
// builder is not started here). `db` has the program's functions.
inline void leaveTheTitleIndexToBeBuilt(sqlite3* db) {
    data::keys::KeyState stale;
    stale.checked = true;
    stale.staleTables << QStringLiteral("expediente_trigramas");
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    if (data::keys::rebuild(db, stale) != SQLITE_OK) std::abort();
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

} // namespace bench
