#include "ReadBeside.h"

#include "Connection.h"
#include "EngineErrors.h"
#include "KeyTables.h"
#include "Schema.h"
#include "SearchKeys.h"
#include "SpanishText.h"
#include "Statistics.h"

#include <QFile>
#include <QScopeGuard>
#include <sqlite3.h>

namespace data {

namespace {

// A read waits this long for a lock of the file's (another copy's recovery of the log): a thread
// beside the window's may wait.
constexpr int kBusyMs = 5000;

} // namespace

ReadBeside::ReadBeside(const QString& path) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        spanish::registerOn(db_) != SQLITE_OK || keys::registerFunctions(db_) != SQLITE_OK ||
        sqlite3_exec(db_, "PRAGMA query_only=1; PRAGMA mmap_size=0; PRAGMA cache_size=-2048", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
        if (db_) {
            logEngineFailure(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)),
                             QStringLiteral("Abrir una lectura de ") + path);
            sqlite3_close_v2(db_);
        }
        db_ = nullptr;
        return;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyMs);
    statistics::planWithoutSkipScans(db_);
}

ReadBeside::~ReadBeside() {
    sqlite3_finalize(lookCommitted_);
    if (db_) sqlite3_close_v2(db_);
}

qint64 ReadBeside::committedElsewhere() {
    return db_ ? keptNumber(db_, lookCommitted_, "PRAGMA data_version") : -1;
}

void ReadBeside::letGoOfItsCache() {
    if (db_) sqlite3_db_release_memory(db_);
}

ReadBeside::Outcome ReadBeside::inOneRead(const std::function<bool()>& work) {
    if (!db_ || sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return Outcome::Failed;
    const auto end = qScopeGuard([this] { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); });
    // The read begins with its look at the keys: the bookkeeping as this version makes it, nothing
    // waiting to be keyed, and the first and last rows of each key table its table's (what the
    // program connection's gate looks at before a list).
    if (schema::storedVersion(db_) != schema::kSchemaVersion) return Outcome::KeysBehind;
    const keys::Bookkeeping seen = keys::look(db_);
    if (!seen.sound || seen.waiting > 0 || !keys::lastRowsKeyed(db_)) return Outcome::KeysBehind;
    return work() ? Outcome::Read : Outcome::Failed;
}

bool ReadBeside::forEachRow(const QString& sql, const QVariantList& params, const QStringList& columns,
                            const std::function<bool(const Recordset::PassRow& row)>& row) {
    if (!db_) return false;
    const BoundStatement form = withSpanishRules(sql, params, db_);
    const QByteArray text = form.sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const auto finalize = qScopeGuard([&st] { sqlite3_finalize(st); });
    const auto failed = [this](const QString& doing) {
        logEngineFailure(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)), doing);
        return false;
    };
    if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        return failed(QStringLiteral("Preparar una lectura"));
    if (sqlite3_bind_parameter_count(st) != form.params.size()) return false;
    for (int i = 0; i < form.params.size(); ++i)
        if (bindValue(st, i + 1, form.params[i]) != SQLITE_OK)
            return failed(QStringLiteral("Preparar una lectura"));
    const Recordset::PassRow pass = Recordset::passRowOf(st, columns);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (!row(pass)) return true;
    if (rc != SQLITE_DONE) return failed(QStringLiteral("Leer una lista"));
    return true;
}

} // namespace data
