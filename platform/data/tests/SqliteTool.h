#pragma once
// A plain connection to a firm's file, as any SQLite tool makes it: none of the program's functions
// (a test registers them where it needs them) and no wait for another connection. Tests change the
// file through it behind the program's back, and read back what the program left there.

#include <QString>
#include <sqlite3.h>

// The first column of the first row of `sql`, or -1 when it gives none.
inline qint64 valueOf(sqlite3* db, const QString& sql) {
    sqlite3_stmt* st = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

struct SqliteTool {
    sqlite3* db = nullptr;
    explicit SqliteTool(const QString& path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~SqliteTool() { sqlite3_close(db); }
    SqliteTool(const SqliteTool&) = delete;
    SqliteTool& operator=(const SqliteTool&) = delete;
    int exec(const QString& sql) {
        return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    qint64 value(const QString& sql) { return valueOf(db, sql); }
};
