#include "Statistics.h"

#include "EngineErrors.h"
#include "Schema.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <limits>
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
    [[nodiscard]] qint64 number(int column) const { return sqlite3_column_int64(st_, column); }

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

bool hasStatisticsTable(sqlite3* db) {
    Statement st(db, "SELECT EXISTS (SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = "
                     "'sqlite_stat1')");
    return st.row() && st.truth(0);
}

// The rows of the statistics of `table` and of its indexes, whatever the case in which they name
// them, go before it is gathered. ANALYZE of one table removes only the rows that spell its name as
// the schema does; SQLite reads the others too (it finds tables and indexes by name whatever the
// case), and whichever it reads last decides the table's size: rows another program wrote in
// capitals kept claiming one row after every gathering.
int forgetStatisticsOf(sqlite3* db, const QByteArray& table) {
    if (!hasStatisticsTable(db)) return SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    int rc =
        sqlite3_prepare_v2(db,
                           "DELETE FROM main.sqlite_stat1 WHERE tbl = ?1 COLLATE NOCASE OR lower(idx) IN "
                           "(SELECT lower(name) FROM main.sqlite_schema WHERE type = 'index' AND "
                           "tbl_name = ?1 COLLATE NOCASE)",
                           -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
    sqlite3_finalize(st);
    return rc;
}

// Gathers the statistics of `tables`, bounded, in the caller's transaction.
int analyze(sqlite3* db, const QList<QByteArray>& tables, const QElapsedTimer& took) {
    if (tables.isEmpty()) return SQLITE_OK;
    const int rc = withBoundedAnalysis(db, [&] {
        for (const QByteArray& name : tables) {
            if (int failed = forgetStatisticsOf(db, name); failed != SQLITE_OK) return failed;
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
            tables.join(", ").constData());
    return rc;
}

// A table whose statistics claim n rows is misleading when it holds more than kClaimFactor × n:
// the estimates of a bounded gathering stay well within that of the true count, and a table
// believed a few times smaller than it is still keeps its plans.
constexpr qint64 kClaimFactor = 8;
// A lookup by row id costs less than reading a table of this many rows whatever the planner's
// other estimates: larger claims cannot turn a lookup into a scan and are not checked. A smaller
// one is checked by reading up to kClaimFactor times as many rows (a few thousand at most).
constexpr qint64 kClaimsCheckedBelow = 4096;

// What the statistics of one table claim: the fewest rows any of its rows claims (SQLite takes the
// table's size from whichever it reads last), and whether they hold counts alone.
struct Claim {
    QByteArray table; // as the file names it
    qint64 rows = std::numeric_limits<qint64>::max();
    bool onlyCounts = true;
    QStringList indexes; // those the rows name, in lower case ("" for the table's own row)
    bool namedTwice = false;
};

void readClaim(Claim& claim, const QByteArray& stat) {
    const QList<QByteArray> words = stat.simplified().split(' ');
    bool number = false;
    const qint64 rows = words.value(0).toLongLong(&number);
    if (!number || rows < 0)
        claim.onlyCounts = false;
    else
        claim.rows = std::min(claim.rows, rows);
    for (const QByteArray& word : words) {
        bool count = false;
        (void)word.toLongLong(&count);
        claim.onlyCounts = claim.onlyCounts && count;
    }
}

// The number of rows of the table, counted no further than `upTo`; -1 when it cannot be counted.
qint64 rowsUpTo(sqlite3* db, const QByteArray& table, qint64 upTo) {
    Statement st(db, ("SELECT count(*) FROM (SELECT 1 FROM main." + quotedName(table) + " LIMIT " +
                      QByteArray::number(upTo) + ")")
                         .constData());
    return st.row() ? st.number(0) : -1;
}

bool misleads(sqlite3* db, const Claim& claim) {
    // Two rows of one index (another program's, in another case): SQLite takes whichever it reads
    // last, whatever either claims.
    if (!claim.onlyCounts || claim.namedTwice) return true;
    if (claim.rows >= kClaimsCheckedBelow) return false;
    const qint64 most = claim.rows * kClaimFactor;
    return rowsUpTo(db, claim.table, most + 1) > most;
}

// Statistics gathered reach the connection that gathered them; every other connection to the file
// (the reading connections of this copy, which the listings and searches read through, and those
// of other copies) reads them again with the schema, at its next statement after a change of it.
// So the gathering changes the schema: a table made and dropped again in its transaction, at a name
// of the program's own (left alone if something of a firm's stands there).
int tellEveryConnection(sqlite3* db) {
    {
        Statement taken(db, "SELECT EXISTS (SELECT 1 FROM main.sqlite_schema WHERE name = "
                            "'claves_estadisticas_nuevas' COLLATE NOCASE)");
        if (!taken.row()) return sqlite3_errcode(db);
        if (taken.truth(0)) return SQLITE_OK;
    }
    return sqlite3_exec(db,
                        "CREATE TABLE main.claves_estadisticas_nuevas (x); DROP TABLE "
                        "main.claves_estadisticas_nuevas",
                        nullptr, nullptr, nullptr);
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
    return analyze(db, missing, took);
}

int gatherAgain(sqlite3* db, const QStringList& tables) {
    QElapsedTimer took;
    took.start();
    QList<QByteArray> names;
    for (const QString& table : tables)
        names << table.toUtf8();
    return analyze(db, names, took);
}

int gatherMisleading(sqlite3* db, QStringList* gathered) {
    QElapsedTimer took;
    took.start();
    if (gathered) gathered->clear();
    {
        Statement st(db, "SELECT EXISTS (SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = "
                         "'sqlite_stat1')");
        if (!st.row()) return sqlite3_errcode(db);
        // Without statistics SQLite takes every table for a large one.
        if (!st.truth(0)) return SQLITE_OK;
    }
    QList<Claim> claims;
    {
        QStringList ours = programTables();
        for (QString& name : ours)
            name = name.toLower();
        Statement st(db, "SELECT tbl, stat, lower(coalesce(idx, '')) FROM main.sqlite_stat1");
        if (!st.ready()) return sqlite3_errcode(db);
        while (st.row()) {
            const QByteArray table = st.text(0);
            if (!ours.contains(QString::fromUtf8(table).toLower())) continue;
            auto claim = std::find_if(claims.begin(), claims.end(), [&](const Claim& c) {
                return QString::fromUtf8(c.table).compare(QString::fromUtf8(table), Qt::CaseInsensitive) == 0;
            });
            if (claim == claims.end()) claim = claims.insert(claims.end(), Claim{table});
            readClaim(*claim, st.text(1));
            const QString index = QString::fromUtf8(st.text(2));
            claim->namedTwice = claim->namedTwice || claim->indexes.contains(index);
            claim->indexes << index;
        }
    }
    QList<QByteArray> misleading;
    for (const Claim& claim : claims)
        if (misleads(db, claim)) misleading << claim.table;
    if (misleading.isEmpty()) return SQLITE_OK;
    const bool own = sqlite3_get_autocommit(db) != 0;
    if (own && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqlite3_extended_errcode(db);
    int rc = analyze(db, misleading, took);
    if (rc == SQLITE_OK) rc = tellEveryConnection(db);
    if (own) {
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (gathered && rc == SQLITE_OK)
        for (const QByteArray& table : misleading)
            *gathered << QString::fromUtf8(table);
    return rc;
}

QByteArray asTheyStand(sqlite3* db) {
    if (!hasStatisticsTable(db)) return {};
    QByteArray rows;
    Statement st(db, "SELECT rowid, tbl, idx, stat FROM main.sqlite_stat1");
    while (st.row())
        for (int column = 0; column < 4; ++column)
            rows += st.text(column) + '\0';
    return rows;
}

void optimizeBeforeClose(sqlite3* db) {
    // A transaction still open is the caller's to end; a copy holding the write lock is not waited for.
    if (!db || !sqlite3_get_autocommit(db) || sqlite3_db_readonly(db, "main") == 1) return;
    sqlite3_busy_timeout(db, 0);
    (void)withBoundedAnalysis(
        db, [db] { return sqlite3_exec(db, "PRAGMA optimize", nullptr, nullptr, nullptr); });
}

} // namespace data::statistics
