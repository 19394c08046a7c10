#include "Statistics.h"

#include "EngineErrors.h"
#include "Schema.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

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
    [[nodiscard]] sqlite3_stmt* handle() const { return st_; }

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

// Whether the file has the statistics' table. A statement that names it is prepared: a table the
// connection's schema lacks makes SQLite read the file's schema again when it changed (another tool's
// ANALYZE made the table since), and no row of the file's list of objects is read.
bool hasStatisticsTable(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    const bool has = sqlite3_prepare_v2(db, "SELECT 1 FROM main.sqlite_stat1", -1, &st, nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
    return has;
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

// One row of sqlite_stat1 as the file holds it: each value's kind and bytes.
struct StatRow {
    int kinds[3] = {SQLITE_NULL, SQLITE_NULL, SQLITE_NULL};
    QByteArray values[3];
    friend bool operator==(const StatRow&, const StatRow&) = default;
};

// The rows of the file's statistics in the order SQLite reads them, but the program's own row, whose
// statistic (what it keeps) goes to `kept`; `ownRows` counts rows at the program's own row's name.
struct FileRows {
    std::vector<StatRow> rows;
    QByteArray kept;
    int ownRows = 0;
};

FileRows fileRows(sqlite3* db) {
    FileRows out;
    if (!hasStatisticsTable(db)) return out;
    Statement st(db, "SELECT tbl, idx, stat FROM main.sqlite_stat1 ORDER BY rowid");
    sqlite3_stmt* raw = nullptr;
    // The values as stored, whatever their kind: read through the column's own value.
    while (st.row()) {
        StatRow row;
        raw = st.handle();
        for (int c = 0; c < 3; ++c) {
            row.kinds[c] = sqlite3_column_type(raw, c);
            if (row.kinds[c] == SQLITE_NULL) continue;
            const void* bytes = row.kinds[c] == SQLITE_TEXT
                                    ? static_cast<const void*>(sqlite3_column_text(raw, c))
                                    : sqlite3_column_blob(raw, c);
            row.values[c] = QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(raw, c));
            if (row.kinds[c] == SQLITE_INTEGER || row.kinds[c] == SQLITE_FLOAT)
                row.values[c] = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(raw, c)));
        }
        if (row.kinds[0] == SQLITE_TEXT && row.values[0] == kOwnRow) {
            ++out.ownRows;
            out.kept = row.values[2];
            continue;
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

// What the program's own row keeps: the version of its form and the print of the rows, then the
// rows, one a line, each value as hexadecimal bytes after its kind's letter. The print covers the
// rows with a text of the program's, so that a row another tool edits by hand is not taken for one
// of the program's.
constexpr char kKinds[] = "-ifts b"; // by SQLite's type number: integer 1, float 2, text 3, blob 4, null 5

QByteArray rowsText(const std::vector<StatRow>& rows) {
    QByteArray text;
    for (const StatRow& row : rows) {
        for (int c = 0; c < 3; ++c) {
            if (c > 0) text += ' ';
            text +=
                row.kinds[c] == SQLITE_NULL ? QByteArray("n") : kKinds[row.kinds[c]] + row.values[c].toHex();
        }
        text += '\n';
    }
    return text;
}

QByteArray printOf(const QByteArray& rows) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("torvane: las estadísticas que reunió el programa\n"));
    hash.addData(rows);
    return hash.result().toHex();
}

QByteArray keptText(const std::vector<StatRow>& rows) {
    const QByteArray text = rowsText(rows);
    return "1 " + printOf(text) + '\n' + text;
}

// The rows the program's own row keeps, when its print holds.
std::optional<std::vector<StatRow>> keptRows(const FileRows& file) {
    if (file.ownRows != 1) return std::nullopt;
    const qsizetype head = file.kept.indexOf('\n');
    if (head < 0 || !file.kept.startsWith("1 ")) return std::nullopt;
    const QByteArray text = file.kept.mid(head + 1);
    if (file.kept.mid(2, head - 2) != printOf(text)) return std::nullopt;
    std::vector<StatRow> rows;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> values = line.split(' ');
        if (values.size() != 3) return std::nullopt;
        StatRow row;
        for (int c = 0; c < 3; ++c) {
            const QByteArray& v = values[c];
            if (v == "n") continue;
            const char* kind = std::strchr(kKinds, v.isEmpty() ? 0 : v[0]);
            if (!kind || v[0] == '-' || v[0] == ' ') return std::nullopt;
            row.kinds[c] = int(kind - kKinds);
            row.values[c] = QByteArray::fromHex(v.mid(1));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The program's own row written again for the rows the file holds now (those of its own gathering).
int keepAsTheProgramsOwn(sqlite3* db) {
    if (!hasStatisticsTable(db)) return SQLITE_OK;
    const FileRows file = fileRows(db);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_exec(db, "DELETE FROM main.sqlite_stat1 WHERE tbl = 'sqlite_torvane'", nullptr, nullptr,
                          nullptr);
    if (rc != SQLITE_OK) return rc;
    if (file.rows.empty()) return SQLITE_OK;
    rc = sqlite3_prepare_v2(
        db, "INSERT INTO main.sqlite_stat1 (tbl, idx, stat) VALUES ('sqlite_torvane', NULL, ?)", -1, &st,
        nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray kept = keptText(file.rows);
        sqlite3_bind_text(st, 1, kept.constData(), int(kept.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
    sqlite3_finalize(st);
    return rc;
}

// Every row of the file's statistics replaced by `rows`, in their order, kept as the program's.
int putInPlace(sqlite3* db, const std::vector<StatRow>& rows) {
    if (int rc = sqlite3_exec(db, "DELETE FROM main.sqlite_stat1", nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        return rc;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "INSERT INTO main.sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)", -1,
                                &st, nullptr);
    for (const StatRow& row : rows) {
        if (rc != SQLITE_OK) break;
        sqlite3_reset(st);
        for (int c = 0; c < 3; ++c) {
            const QByteArray& v = row.values[c];
            switch (row.kinds[c]) {
            case SQLITE_NULL:
                sqlite3_bind_null(st, c + 1);
                break;
            case SQLITE_INTEGER:
                sqlite3_bind_int64(st, c + 1, v.toLongLong());
                break;
            case SQLITE_FLOAT:
                sqlite3_bind_double(st, c + 1, v.toDouble());
                break;
            case SQLITE_BLOB:
                sqlite3_bind_blob(st, c + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                break;
            default:
                sqlite3_bind_text(st, c + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                break;
            }
        }
        rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_OK ? keepAsTheProgramsOwn(db) : rc;
}

// What the program's gathering finds the file's statistics to be: its own (none included), another's
// over rows it kept, or another's over none.
enum class Whose { Own, OverKept, Foreign };

Whose whose(const FileRows& file, std::optional<std::vector<StatRow>>* kept = nullptr) {
    std::optional<std::vector<StatRow>> rows = keptRows(file);
    const Whose w = rows && *rows == file.rows                    ? Whose::Own
                    : !rows && file.rows.empty() && !file.ownRows ? Whose::Own
                    : rows                                        ? Whose::OverKept
                                                                  : Whose::Foreign;
    if (kept) *kept = std::move(rows);
    return w;
}

// Before the program gathers, the file's statistics are made its own: the rows it kept put back in
// place of another's, or, when it kept none, every row removed (`whole`: every table of the
// program's is then gathered).
int makeTheProgramsOwn(sqlite3* db, bool* whole) {
    *whole = false;
    if (!hasStatisticsTable(db)) return SQLITE_OK;
    std::optional<std::vector<StatRow>> kept;
    switch (whose(fileRows(db), &kept)) {
    case Whose::Own:
        return SQLITE_OK;
    case Whose::OverKept:
        return putInPlace(db, *kept);
    case Whose::Foreign:
        *whole = true;
        return sqlite3_exec(db, "DELETE FROM main.sqlite_stat1", nullptr, nullptr, nullptr);
    }
    return SQLITE_OK;
}

// The program's tables that have rows, as the file names them.
QList<QByteArray> tablesWithRows(sqlite3* db) {
    QList<QByteArray> out;
    Statement named(db,
                    "SELECT name FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    if (!named.ready()) return out;
    for (const QString& table : programTables()) {
        named.bind(table.toUtf8());
        if (!named.row()) continue;
        const QByteArray name = named.text(0);
        Statement rows(db, ("SELECT EXISTS (SELECT 1 FROM main." + quotedName(name) + ")").constData());
        if (rows.row() && rows.truth(0)) out << name;
    }
    return out;
}

// Gathers the statistics of `tables`, bounded, in the caller's transaction.
int analyze(sqlite3* db, QList<QByteArray> tables, const QElapsedTimer& took) {
    if (tables.isEmpty()) return SQLITE_OK;
    bool whole = false;
    if (int rc = makeTheProgramsOwn(db, &whole); rc != SQLITE_OK) return rc;
    if (whole) tables = tablesWithRows(db);
    const int rc = withBoundedAnalysis(db, [&] {
        for (const QByteArray& name : tables) {
            if (int failed = forgetStatisticsOf(db, name); failed != SQLITE_OK) return failed;
            const QByteArray sql = "ANALYZE main." + quotedName(name);
            if (int failed = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
                failed != SQLITE_OK)
                return failed;
        }
        return keepAsTheProgramsOwn(db);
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

// What the program's statistics of one table claim: the fewest rows any of its rows claims (SQLite
// takes the table's size from whichever it reads last).
struct Claim {
    QByteArray table; // as the file names it
    qint64 rows = std::numeric_limits<qint64>::max();
};

// The claims of the program's own rows about the program's tables.
QList<Claim> claimsOf(const std::vector<StatRow>& rows) {
    QStringList ours = programTables();
    for (QString& name : ours)
        name = name.toLower();
    QList<Claim> claims;
    for (const StatRow& row : rows) {
        if (row.kinds[0] != SQLITE_TEXT || row.kinds[2] != SQLITE_TEXT) continue;
        const QByteArray& table = row.values[0];
        if (!ours.contains(QString::fromUtf8(table).toLower())) continue;
        auto claim = std::find_if(claims.begin(), claims.end(), [&](const Claim& c) {
            return QString::fromUtf8(c.table).compare(QString::fromUtf8(table), Qt::CaseInsensitive) == 0;
        });
        if (claim == claims.end()) claim = claims.insert(claims.end(), Claim{table});
        bool number = false;
        const qint64 claimed = row.values[2].split(' ').value(0).toLongLong(&number);
        if (number && claimed >= 0) claim->rows = std::min(claim->rows, claimed);
    }
    return claims;
}

// The number of rows of the table, counted no further than `upTo`; -1 when it cannot be counted.
qint64 rowsUpTo(sqlite3* db, const QByteArray& table, qint64 upTo) {
    Statement st(db, ("SELECT count(*) FROM (SELECT 1 FROM main." + quotedName(table) + " LIMIT " +
                      QByteArray::number(upTo) + ")")
                         .constData());
    return st.row() ? st.number(0) : -1;
}

bool misleads(sqlite3* db, const Claim& claim) {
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

bool areTheProgramsOwn(sqlite3* db) {
    return !hasStatisticsTable(db) || whose(fileRows(db)) == Whose::Own;
}

int keepTheProgramsOwn(sqlite3* db, QStringList* gathered, bool* restored) {
    QElapsedTimer took;
    took.start();
    if (gathered) gathered->clear();
    if (restored) *restored = false;
    // Without statistics SQLite takes every table for a large one.
    if (!hasStatisticsTable(db)) return SQLITE_OK;
    const FileRows file = fileRows(db);
    std::optional<std::vector<StatRow>> kept;
    const Whose found = whose(file, &kept);
    QList<QByteArray> misleading;
    for (const Claim& claim :
         claimsOf(found == Whose::Own ? file.rows : kept.value_or(std::vector<StatRow>{})))
        if (misleads(db, claim)) misleading << claim.table;
    if (found == Whose::Own && misleading.isEmpty()) return SQLITE_OK;
    const bool own = sqlite3_get_autocommit(db) != 0;
    if (own && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqlite3_extended_errcode(db);
    bool whole = false;
    int rc = makeTheProgramsOwn(db, &whole);
    if (rc == SQLITE_OK && whole) misleading = tablesWithRows(db);
    if (rc == SQLITE_OK) rc = analyze(db, misleading, took);
    if (rc == SQLITE_OK) rc = tellEveryConnection(db);
    if (own) {
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        if (restored) *restored = found != Whose::Own;
        if (gathered)
            for (const QByteArray& table : misleading)
                *gathered << QString::fromUtf8(table);
    }
    return rc;
}

namespace {

// A value of the statistics as the check names it: text as it reads, bytes of no text escaped.
QString shown(const StatRow& row, int c) {
    if (row.kinds[c] == SQLITE_NULL) return QStringLiteral("(nada)");
    QString out;
    for (const char ch : row.values[c]) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F || u == '"' || u == '\\')
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(ch);
    }
    out = QString::fromUtf8(out.toLatin1());
    return (row.kinds[c] == SQLITE_BLOB ? QStringLiteral("bytes \"") : QStringLiteral("\"")) + out + u'"';
}

QString described(const StatRow& row) {
    return QStringLiteral("tabla %1, índice %2: %3").arg(shown(row, 0), shown(row, 1), shown(row, 2));
}

} // namespace

QStringList notTheProgramsOwn(sqlite3* db) {
    if (!hasStatisticsTable(db)) return {};
    const FileRows file = fileRows(db);
    std::optional<std::vector<StatRow>> kept;
    if (whose(file, &kept) == Whose::Own) return {};
    QStringList out;
    std::vector<StatRow> missing = kept.value_or(std::vector<StatRow>{});
    for (const StatRow& row : file.rows) {
        const auto same = std::find(missing.begin(), missing.end(), row);
        if (same != missing.end()) {
            missing.erase(same);
            continue;
        }
        out << described(row) + QStringLiteral(" (no la reunió el programa)");
    }
    for (const StatRow& row : missing)
        out << described(row) + QStringLiteral(" (la reunió el programa y falta)");
    if (!out.isEmpty()) return out;
    // The same rows in another order (SQLite takes the last it reads of two rows of a table), or the
    // program's own row changed.
    if (kept)
        out << QStringLiteral("las filas del programa, en otro orden");
    else
        out << QStringLiteral("la fila %1, que no es la que escribió el programa")
                   .arg(QLatin1String(kOwnRow));
    return out;
}

QByteArray asTheyStand(sqlite3* db) {
    if (!hasStatisticsTable(db)) return {};
    QByteArray rows;
    Statement st(db,
                 "SELECT rowid, typeof(tbl), hex(tbl), typeof(idx), hex(idx), typeof(stat), hex(stat) FROM "
                 "main.sqlite_stat1");
    while (st.row())
        for (int column = 0; column < 7; ++column)
            rows += st.text(column) + '\0';
    return rows;
}

void planWithoutSkipScans(sqlite3* db) {
    // The engine's switch of its optimizations, by their bits; skip-scan's has stood since it came.
    constexpr int kSkipScan = 0x00004000;
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kSkipScan);
}

void optimizeBeforeClose(sqlite3* db) {
    // A transaction still open is the caller's to end; a copy holding the write lock is not waited for.
    if (!db || !sqlite3_get_autocommit(db) || sqlite3_db_readonly(db, "main") == 1) return;
    sqlite3_busy_timeout(db, 0);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    // Statistics another program wrote are the next open's to put back: none of theirs is kept.
    int rc = areTheProgramsOwn(db) ? SQLITE_OK : SQLITE_ABORT;
    if (rc == SQLITE_OK)
        rc = withBoundedAnalysis(
            db, [db] { return sqlite3_exec(db, "PRAGMA optimize", nullptr, nullptr, nullptr); });
    if (rc == SQLITE_OK) rc = keepAsTheProgramsOwn(db);
    sqlite3_exec(db, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace data::statistics
