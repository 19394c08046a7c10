#include "Statistics.h"

#include "EngineErrors.h"
#include "Schema.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <memory>
#include <sqlite3.h>

namespace data::statistics {

namespace {

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    [[nodiscard]] bool ready() const { return st_ != nullptr; }
    void bind(const QByteArray& text) {
        sqlite3_reset(st_);
        sqlite3_bind_text(st_, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    [[nodiscard]] bool row() { return st_ && sqlite3_step(st_) == SQLITE_ROW; }
    [[nodiscard]] QByteArray text(int column) const {
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st_, column)),
                          sqlite3_column_bytes(st_, column));
    }
    [[nodiscard]] bool truth(int column) const { return sqlite3_column_int(st_, column) != 0; }

private:
    sqlite3_stmt* st_ = nullptr;
};

// Every table the program's statements read: its own, the key tables and the title indexes.
QStringList programTables() {
    QStringList names;
    for (const schema::TableDef& t : schema::tables())
        names << QString::fromLatin1(t.name);
    for (const schema::SearchKeyTable& k : schema::searchKeyTables()) {
        names << QString::fromLatin1(k.keyTable);
        if (k.trigramColumn) names << schema::trigramTable(k) << schema::trigramCountTable(k);
    }
    return names;
}

QByteArray quotedName(const QByteArray& name) {
    return '"' + QByteArray(name).replace('"', "\"\"") + '"';
}

// Runs `work` with the analysis limit of this file's gathering, then puts back the connection's own.
template <typename Work> int withBoundedAnalysis(sqlite3* db, Work&& work) {
    int before = 0;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA analysis_limit", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            before = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    const auto setLimit = [db](int rows) {
        const QByteArray sql = "PRAGMA analysis_limit = " + QByteArray::number(rows);
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    };
    setLimit(kRowsReadPerIndex);
    const int rc = work();
    setLimit(before);
    return rc;
}

} // namespace

int gatherMissing(sqlite3* db) {
    QElapsedTimer took;
    took.start();
    bool statsTable = false;
    {
        Statement st(db, "SELECT EXISTS (SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = "
                         "'sqlite_stat1')");
        if (!st.row()) return sqlite3_errcode(db);
        statsTable = st.truth(0);
    }
    QList<QByteArray> missing;
    {
        // The table as the file names it, if the file has it.
        Statement named(
            db, "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
        // Statistics for the table and for every index of its own (not those SQLite makes for a
        // constraint, which it names after the table); an index added to a table analyzed before has
        // none, and then the planner weighs that index against the others by a guess.
        std::unique_ptr<Statement> analyzed;
        if (statsTable)
            analyzed = std::make_unique<Statement>(
                db, "SELECT EXISTS (SELECT 1 FROM main.sqlite_stat1 WHERE tbl = ?1) AND NOT EXISTS (SELECT 1 "
                    "FROM "
                    "main.sqlite_schema i WHERE i.type = 'index' AND i.tbl_name = ?1 AND i.sql IS NOT NULL "
                    "AND NOT "
                    "EXISTS (SELECT 1 FROM main.sqlite_stat1 s WHERE s.tbl = ?1 AND s.idx = i.name))");
        if (!named.ready() || (analyzed && !analyzed->ready())) return sqlite3_errcode(db);
        for (const QString& table : programTables()) {
            named.bind(table.toUtf8());
            if (!named.row()) continue;
            const QByteArray name = named.text(0);
            if (analyzed) {
                analyzed->bind(name);
                if (analyzed->row() && analyzed->truth(0)) continue;
            }
            // An empty table gets no statistics: it is gathered once it has rows.
            Statement rows(db, ("SELECT EXISTS (SELECT 1 FROM main." + quotedName(name) + ")").constData());
            if (rows.row() && rows.truth(0)) missing << name;
        }
    }
    if (missing.isEmpty()) return SQLITE_OK;
    const int rc = withBoundedAnalysis(db, [&] {
        for (const QByteArray& name : missing) {
            const QByteArray sql = "ANALYZE main." + quotedName(name);
            if (int failed = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
                failed != SQLITE_OK)
                return failed;
        }
        return SQLITE_OK;
    });
    if (rc != SQLITE_OK)
        logEngineFailure(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)),
                         QStringLiteral("Reunir las estadísticas de las tablas"));
    qCDebug(lcDatabase, "%lld ms: the statistics of %s gathered", took.elapsed(),
            missing.join(", ").constData());
    return rc;
}

void optimizeBeforeClose(sqlite3* db) {
    // A transaction still open is the caller's to end; a copy holding the write lock is not waited for.
    if (!db || !sqlite3_get_autocommit(db) || sqlite3_db_readonly(db, "main") == 1) return;
    sqlite3_busy_timeout(db, 0);
    (void)withBoundedAnalysis(
        db, [db] { return sqlite3_exec(db, "PRAGMA optimize", nullptr, nullptr, nullptr); });
}

} // namespace data::statistics
