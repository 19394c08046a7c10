#include "Integrity.h"

#include "EngineErrors.h"
#include "FolderLock.h"
#include "KeyTables.h"
#include "PrivateFiles.h"
#include "Schema.h"
#include "SpanishText.h"
#include "Statistics.h"
#include "StoredDates.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace data {

namespace {

struct Handle {
    sqlite3* db = nullptr;
    ~Handle() {
        if (db) sqlite3_close_v2(db);
    }
};

// A connection to the file that only reads and does not follow a link at its name, waiting for a
// copy that holds the file as the program's own connection does.
bool openToRead(const QString& path, Handle& h) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(h.db, 5000);
    return true;
}

// A check reads every page, and the index checks read the table's pages again by row id, at random:
// read through the file mapped into memory (as the program's own connection reads it) rather than a
// system call and a copy per page through a cache of 2 MB, the database's own check takes about two
// thirds of its time in the stock shell.
void readMapped(sqlite3* db) {
    sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
}

QString engineText(sqlite3* db, int rc) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

// Runs a check and gathers what it finds: rows other than "ok", split into lines, and the
// engine's error where the check itself could not go on.
QStringList runCheck(sqlite3* db, const QByteArray& sql, int maxFindings) {
    QStringList findings;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    if (rc == SQLITE_OK) {
        while (findings.size() < maxFindings && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QString row = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            if (row == QLatin1String("ok")) continue;
            for (const QString& line : row.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (!line.startsWith(QLatin1String("*** in database"))) findings << line;
        }
    }
    // A page so damaged that the check cannot go on is a finding too.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) findings << engineText(db, rc);
    sqlite3_finalize(st);
    return findings;
}

// The tables whose own check, of the same depth, fails: the engine's findings name pages and
// indexes, not tables.
QStringList damagedTables(sqlite3* db, IntegrityDepth depth) {
    QStringList tables;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "select name from sqlite_master where type = 'table' and name not like 'sqlite%'",
                           -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    QStringList damaged;
    for (const QString& table : tables) {
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QByteArray sql = QByteArray(depth == IntegrityDepth::Quick ? "PRAGMA quick_check(\""
                                                                         : "PRAGMA integrity_check(\"") +
                               quoted.toUtf8() + "\")";
        if (!runCheck(db, sql, 1).isEmpty()) damaged << table;
    }
    return damaged;
}

QString damagedMessage(const QString& native, const IntegrityReport& r, bool limitReached) {
    const int n = int(r.findings.size());
    const QString count = limitReached ? QStringLiteral("al menos %1 problemas").arg(n)
                          : n == 1     ? QStringLiteral("un problema")
                                       : QStringLiteral("%1 problemas").arg(n);
    QString message =
        QStringLiteral("La base de datos %1 está dañada: la revisión encontró %2").arg(native, count);
    if (!r.damagedTables.isEmpty())
        message += QStringLiteral(" (tablas afectadas: %1)").arg(r.damagedTables.join(QStringLiteral(", ")));
    message +=
        QStringLiteral(". Los datos de esas partes pueden leerse mal o perderse: no use el programa con "
                       "este archivo hasta recuperar la última copia de seguridad o hacerlo reparar.");
    return message;
}

// Leaves in the file the request that the next start compare every key table (the check itself
// reads through a connection that cannot write).
bool askForComparison(const QString& path) {
    Handle h;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return false;
    sqlite3_extended_result_codes(h.db, 1);
    sqlite3_busy_timeout(h.db, 5000);
    bool asked = sqlite3_exec(h.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
                 keys::askForComparison(h.db) == SQLITE_OK &&
                 sqlite3_exec(h.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!asked) {
        logEngineFailure(sqlite3_extended_errcode(h.db), engineText(h.db, SQLITE_ERROR),
                         QStringLiteral("Pedir la comparación de las claves en ") +
                             QDir::toNativeSeparators(path));
        if (!sqlite3_get_autocommit(h.db)) sqlite3_exec(h.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return asked;
}

} // namespace

IntegrityReport checkFileIntegrity(const QString& path, IntegrityDepth depth, int maxFindings) {
    IntegrityReport report;
    const QString native = QDir::toNativeSeparators(path);
    Handle h;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h.db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(h.db, 1);
        sqlite3_busy_timeout(h.db, 5000);
        readMapped(h.db);
        // Indexes are checked in their own order, which may use the Spanish text rules.
        rc = spanish::registerOn(h.db);
    }
    if (rc != SQLITE_OK) {
        const int code = h.db ? sqlite3_extended_errcode(h.db) : rc;
        logEngineFailure(code, engineText(h.db, rc), QStringLiteral("Revisar ") + native);
        report.findings << engineText(h.db, rc);
        report.message =
            QStringLiteral("No se pudo revisar la base de datos %1. %2").arg(native, engineFailureText(code));
        return report;
    }

    // A file whose header or table list cannot be read is no database to check: the open says why.
    sqlite3_stmt* header = nullptr;
    rc = sqlite3_prepare_v2(h.db, "select count(*) from sqlite_master", -1, &header, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(header);
    sqlite3_finalize(header);
    if (rc != SQLITE_ROW) {
        const int code = sqlite3_extended_errcode(h.db);
        logEngineFailure(code, engineText(h.db, rc), QStringLiteral("Revisar ") + native);
        report.findings << engineText(h.db, rc);
        report.message =
            QStringLiteral("No se pudo revisar la base de datos %1. %2").arg(native, engineFailureText(code));
        return report;
    }
    report.checked = true;

    const QByteArray sql =
        QByteArray(depth == IntegrityDepth::Quick ? "PRAGMA quick_check(" : "PRAGMA integrity_check(") +
        QByteArray::number(std::max(1, maxFindings)) + ")";
    report.findings = runCheck(h.db, sql, std::max(1, maxFindings));
    if (report.findings.isEmpty()) {
        report.whole = true;
        return report;
    }
    report.damagedTables = damagedTables(h.db, depth);
    report.message = damagedMessage(native, report, report.findings.size() >= maxFindings);
    return report;
}

KeyTablesReport compareKeyTables(const QString& path) {
    KeyTablesReport report;
    // A copy of the program that is creating or converting the file makes its key tables after its
    // schema: the comparison waits for it, as another copy's open does.
    FolderLock opening;
    (void)opening.acquire(QFileInfo(path).absolutePath());
    Handle h;
    if (!openToRead(path, h) || spanish::registerOn(h.db) != SQLITE_OK ||
        keys::registerFunctions(h.db) != SQLITE_OK)
        return report;
    readMapped(h.db);
    if (schema::storedVersion(h.db) != schema::kSchemaVersion) return report;
    // One read transaction: the tables and their keys are compared as of one moment. While the
    // bookkeeping stands, the rows it notes are the start's to key, and only the rest is compared.
    sqlite3_exec(h.db, "BEGIN", nullptr, nullptr, nullptr);
    const keys::Bookkeeping seen = keys::look(h.db);
    const keys::KeyState state = keys::compare(h.db, seen.sound);
    const keys::WaitingRows waiting = seen.sound ? keys::waitingRows(h.db) : keys::WaitingRows{};
    const QStringList taken = keys::namesInTheWay(h.db);
    sqlite3_exec(h.db, "COMMIT", nullptr, nullptr, nullptr);
    // Another program's table where the start makes an index: the start refuses the file, and the
    // check says so in its words instead of promising what the start cannot do.
    if (!taken.isEmpty()) {
        report.checked = true;
        report.namesInTheWay = taken;
        report.message = keys::namesInTheWayText(taken);
        return report;
    }
    if (!state.checked) return report;
    report.checked = true;
    report.staleTables = state.staleTables;
    report.missingTriggers = state.missingTriggers;
    report.titleIndexesToBuild = state.titleIndexesToBuild;
    report.waitingRows = waiting.rows;
    QStringList notes;
    if (waiting.rows > 0) {
        const QString where = waiting.tables.join(QStringLiteral(", "));
        notes << (waiting.rows == 1
                      ? QStringLiteral("Un registro que otro programa escribió (en %1) espera sus "
                                       "claves de búsqueda y de los listados")
                            .arg(where)
                      : QStringLiteral("%1 registros que otro programa escribió (en %2) esperan "
                                       "sus claves de búsqueda y de los listados")
                            .arg(waiting.rows)
                            .arg(where)) +
                     QStringLiteral(": no es un daño; cada inicio del programa, también el de esta revisión, "
                                    "prepara las claves de lo que espera.");
    }
    if (!state.titleIndexesToBuild.isEmpty())
        notes << QStringLiteral("El índice de títulos (%1) todavía no está hecho: el programa lo prepara "
                                "mientras está abierto y, hasta tenerlo, la búsqueda por parte del título "
                                "lee todos los títulos.")
                     .arg(state.titleIndexesToBuild.join(QStringLiteral(", ")));
    report.note = notes.join(QLatin1Char('\n'));
    QStringList parts;
    if (!state.staleTables.isEmpty())
        parts << QStringLiteral("Las tablas de claves %1 no coinciden con sus filas: las búsquedas y los "
                                "listados de vencimientos pueden no mostrar algunos registros.")
                     .arg(state.staleTables.join(QStringLiteral(", ")));
    if (!state.missingTriggers.isEmpty())
        parts << QStringLiteral("Faltan o fueron cambiadas reglas de la base de datos (disparadores %1).")
                     .arg(state.missingTriggers.join(QStringLiteral(", ")));
    if (!parts.isEmpty())
        report.message =
            parts.join(QLatin1Char(' ')) +
            QStringLiteral(" Los datos están completos: el próximo inicio del programa lo corrige "
                           "solo, antes de mostrar la primera ventana.");
    return report;
}

void askForKeyComparison(KeyTablesReport& report, const QString& path) {
    // The next start compares every key table when the file asks it to: a row written with the
    // triggers off, or a key changed the same way, leaves no other trace that a start would see.
    if (!report.message.isEmpty() && report.namesInTheWay.isEmpty())
        report.comparisonAsked = askForComparison(path);
}

KeyTablesReport checkKeyTables(const QString& path) {
    KeyTablesReport report = compareKeyTables(path);
    askForKeyComparison(report, path);
    return report;
}

ForeignDatesReport checkForeignDates(const QString& path, int named) {
    ForeignDatesReport report;
    Handle h;
    if (!openToRead(path, h)) return report;
    readMapped(h.db);
    if (schema::storedVersion(h.db) != schema::kSchemaVersion) return report;
    sqlite3_exec(h.db, "BEGIN", nullptr, nullptr, nullptr);
    report.checked = true;
    (void)dates::registerOn(h.db);
    for (const schema::TableDef& t : schema::tables()) {
        QString key = QStringLiteral("rowid");
        for (const schema::ColumnDef& c : t.columns)
            if (c.autoNumber) key = QStringLiteral("\"%1\"").arg(QLatin1String(c.name));
        for (const schema::ColumnDef& c : t.columns) {
            if (c.type != FieldType::Date && c.type != FieldType::DateTime) continue;
            // Not the program's own form (StoredDates.h), '' and blanks included.
            const QString column = QStringLiteral("\"%1\"").arg(QLatin1String(c.name));
            const QByteArray sql =
                QStringLiteral("SELECT %1, %2 FROM \"%3\" WHERE %2 IS NOT NULL AND es_fecha_propia(%2) = 0 "
                               "ORDER BY 1")
                    .arg(key, column, QLatin1String(t.name))
                    .toUtf8();
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h.db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
                sqlite3_finalize(st);
                continue;
            }
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++report.total;
                ForeignDate found{
                    QLatin1String(t.name),
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                    QLatin1String(c.name),
                    {},
                    {}};
                QVariant value;
                if (sqlite3_column_type(st, 1) == SQLITE_TEXT) {
                    const QString text =
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                          sqlite3_column_bytes(st, 1));
                    value = text;
                    found.value = QStringLiteral("\"%1\"").arg(text);
                } else if (sqlite3_column_type(st, 1) == SQLITE_BLOB) {
                    found.value = QStringLiteral("(%1 bytes)").arg(sqlite3_column_bytes(st, 1));
                } else {
                    value = sqlite3_column_double(st, 1);
                    found.value =
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
                }
                if (const auto read = dates::readStored(value))
                    found.readAs = read->time() == QTime(0, 0)
                                       ? read->date().toString(QStringLiteral("dd/MM/yyyy"))
                                       : read->toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
                report.named.push_back(found);
            }
            sqlite3_finalize(st);
        }
    }
    sqlite3_exec(h.db, "COMMIT", nullptr, nullptr, nullptr);
    if (report.total == 0) return report;
    const auto lineOf = [](const ForeignDate& f) {
        return QStringLiteral("%1, fila %2, %3: %4 %5")
            .arg(f.table, f.key, f.column, f.value,
                 f.readAs.isEmpty()
                     ? QStringLiteral("(fecha ilegible: ninguna lista la toma por fecha; queda como está)")
                     : QStringLiteral("(se lee %1)").arg(f.readAs));
    };
    // More than the terminal names go, every one, to a file beside the database, which the terminal
    // names.
    if (report.total > named) {
        const QString listed = QFileInfo(path).absoluteDir().filePath(QStringLiteral("revision-fechas.txt"));
        QStringList all;
        for (const ForeignDate& f : report.named)
            all << lineOf(f);
        // The last check's list goes; the new one is made without following a link at its name.
        QFile::remove(listed);
        if (privatefiles::createExclusive(listed, (all.join(u'\n') + u'\n').toUtf8())) report.listed = listed;
    }
    report.named.resize(std::min<std::size_t>(report.named.size(), std::size_t(std::max(named, 0))));
    report.lines << QStringLiteral("%1 fecha(s) escrita(s) por otro programa en una forma que Torvane no "
                                   "escribe; no es un daño: el programa las lee como se indica, o las deja "
                                   "como están, y ningún guardado las cambia si el usuario no cambió su "
                                   "casilla.")
                        .arg(report.total);
    for (const ForeignDate& f : report.named)
        report.lines << QStringLiteral("  ") + lineOf(f);
    if (report.total > qint64(report.named.size()))
        report.lines << (report.listed.isEmpty()
                             ? QStringLiteral(
                                   "  … y %1 más (no se pudo escribir la lista completa junto a la base de "
                                   "datos)")
                                   .arg(report.total - qint64(report.named.size()))
                             : QStringLiteral("  … y %1 más: la lista completa, una por línea, está en %2")
                                   .arg(report.total - qint64(report.named.size()))
                                   .arg(QDir::toNativeSeparators(report.listed)));
    return report;
}

StatisticsReport checkStatistics(const QString& path) {
    StatisticsReport report;
    Handle h;
    if (!openToRead(path, h)) return report;
    if (schema::storedVersion(h.db) <= 0) return report;
    report.checked = true;
    const QStringList rows = statistics::notTheProgramsOwn(h.db);
    if (rows.isEmpty()) return report;
    report.lines << QStringLiteral(
        "las estadísticas del planificador (sqlite_stat1) no son las que reunió el "
        "programa; no es un daño: el próximo inicio pone las del programa en su lugar.");
    for (const QString& row : rows)
        report.lines << QStringLiteral("  ") + row;
    return report;
}

} // namespace data
