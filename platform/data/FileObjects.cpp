/*
 * Finds what stands under a name in the main database and drops it when asked. Both removals go
 * through holder(), which gives the type for the DROP keyword and the stored spelling for its
 * target. They differ on a table: dropNamed() removes it with its rows, clearForIndex() keeps it.
 */
#include "FileObjects.h"

#include <sqlite3.h>

#include <utility>

namespace data::fileobjects {

namespace {

// A DROP cannot take its name as a bound parameter, so the name is written as a quoted identifier
// with inner quotes doubled: a"b becomes "a""b".
QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The stored name and type of what holds the name, in the file's own spelling.
std::pair<QString, QString> holder(sqlite3* db, const QString& name) {
    sqlite3_stmt* st = nullptr;
    std::pair<QString, QString> out;
    if (sqlite3_prepare_v2(
            db,
            "SELECT type, name FROM main.sqlite_master WHERE name = ?1 COLLATE NOCASE AND type IN "
            "('table', 'view', 'index')",
            -1, &st, nullptr) != SQLITE_OK)
        return out;
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    // The column text belongs to the statement and goes with sqlite3_finalize(), so it is copied
    // into QStrings first.
    if (sqlite3_step(st) == SQLITE_ROW)
        out = {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
               QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))};
    sqlite3_finalize(st);
    return out;
}

int exec(sqlite3* db, const QString& sql) {
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

} // namespace

QString typeOf(sqlite3* db, const QString& name) {
    return holder(db, name).first;
}

int dropNamed(sqlite3* db, const QString& name) {
    const auto [type, stored] = holder(db, name);
    if (type.isEmpty()) return SQLITE_OK;
    return exec(db, QStringLiteral("DROP %1 main.%2").arg(type.toUpper(), quoted(stored)));
}

int clearForIndex(sqlite3* db, const QString& name, QString* blocking) {
    const auto [type, stored] = holder(db, name);
    if (type.isEmpty()) return SQLITE_OK;
    if (type == QLatin1String("table")) {
        // The DROP below may also return SQLITE_ERROR, but `blocking` is set just here: a caller
        // that passes it empty can tell the two apart.
        if (blocking) *blocking = stored;
        return SQLITE_ERROR;
    }
    return exec(db, QStringLiteral("DROP %1 main.%2").arg(type.toUpper(), quoted(stored)));
}

} // namespace data::fileobjects
