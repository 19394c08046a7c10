#include "KeyTables.h"

#include "EngineErrors.h"
#include "Schema.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace data::keys {

namespace {

using schema::SearchKeyTable;

QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString quoted(const char* name) {
    return quoted(QString::fromLatin1(name));
}

int exec(sqlite3* db, const QString& sql) {
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

// ---- the print of a row ---------------------------------------------------------------------

// 64-bit FNV-1a over each value's kind and bytes, mixed at the end so that close rows give far
// prints and a sum of prints does not cancel by chance.
struct Print {
    std::uint64_t h = 1469598103934665603ULL;
    void add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ULL;
        }
    }
    void add(sqlite3_value* v) {
        const unsigned char kind = static_cast<unsigned char>(sqlite3_value_type(v));
        add(&kind, 1);
        switch (kind) {
        case SQLITE_INTEGER: {
            const std::int64_t i = sqlite3_value_int64(v);
            add(&i, sizeof i);
            break;
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            add(&d, sizeof d);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* bytes =
                kind == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
            const int n = sqlite3_value_bytes(v);
            add(&n, sizeof n);
            if (bytes) add(bytes, std::size_t(n));
            break;
        }
        default:
            break;
        }
    }
    [[nodiscard]] std::int64_t value() const {
        std::uint64_t x = h;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return static_cast<std::int64_t>(x);
    }
};

void sqlPrint(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Print p;
    for (int i = 0; i < argc; ++i)
        p.add(argv[i]);
    sqlite3_result_int64(ctx, p.value());
}

// es_huellas(n, id, value, ...): the sum of the prints of rows, in one call a row. With n > 0 the n
// values after the id are a row's key sources, printed together as es_huella prints them (the
// print a key row keeps); with n = 0 the value after the id is that kept print. The rest are
// printed as they come. So the table's rows and their key rows sum alike when they agree.
void rowsStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* sum = static_cast<std::uint64_t*>(sqlite3_aggregate_context(ctx, sizeof(std::uint64_t)));
    if (!sum || argc < 2) return;
    const int sources = sqlite3_value_int(argv[0]);
    Print row;
    row.add(argv[1]);
    int next = 2;
    if (sources > 0) {
        Print kept;
        for (; next < argc && next < 2 + sources; ++next)
            kept.add(argv[next]);
        const unsigned char kind = SQLITE_INTEGER;
        const std::int64_t value = kept.value();
        row.add(&kind, 1);
        row.add(&value, sizeof value);
    }
    for (; next < argc; ++next)
        row.add(argv[next]);
    *sum += static_cast<std::uint64_t>(row.value());
}

void sumFinal(sqlite3_context* ctx) {
    auto* sum = static_cast<std::uint64_t*>(sqlite3_aggregate_context(ctx, 0));
    sqlite3_result_int64(ctx, sum ? static_cast<std::int64_t>(*sum) : 0);
}

// ---- the shape of a key table ---------------------------------------------------------------

bool among(const std::vector<const char*>& list, const char* c) {
    return std::any_of(list.begin(), list.end(), [&](const char* o) { return qstrcmp(o, c) == 0; });
}

const char* declared(const SearchKeyTable& k, const char* column) {
    if (const schema::TableDef* def = schema::table(QLatin1String(k.table)))
        for (const auto& c : def->columns)
            if (qstrcmp(c.name, column) == 0) return schema::declaredType(c.type);
    return "";
}

QString rowKeyColumn(const SearchKeyTable& k) {
    if (const schema::TableDef* def = schema::table(QLatin1String(k.table)))
        for (const auto& c : def->columns)
            if (c.autoNumber) return QLatin1String(c.name);
    return {};
}

// The columns whose keys the key row derives (searched, then sorted): the print covers them.
QStringList sourceColumns(const SearchKeyTable& k) {
    QStringList out;
    for (const auto* list : {&k.columns, &k.orderColumns})
        for (const char* c : *list)
            if (!out.contains(quoted(c))) out << quoted(c);
    return out;
}

QStringList copiedColumns(const SearchKeyTable& k) {
    QStringList out;
    for (const char* c : k.copiedColumns)
        out << quoted(c);
    return out;
}

const QString kPrintColumn = QStringLiteral("huella");
const QString kTrigramsColumn = QStringLiteral("trigramas");

// The key row's columns and, in the same order, what each holds, read from the table's row.
struct KeyRow {
    QStringList columns, values;
};

KeyRow keyRow(const SearchKeyTable& k) {
    KeyRow r;
    r.columns << QStringLiteral("id");
    r.values << QStringLiteral("rowid");
    for (const char* c : k.columns) {
        r.columns << quoted(c);
        r.values << QStringLiteral("es_clave(%1)").arg(quoted(c));
    }
    for (const char* c : k.orderColumns) {
        r.columns << quoted(schema::sortKeyColumn(QLatin1String(c)));
        r.values << QStringLiteral("es_orden(%1)").arg(quoted(c));
    }
    for (const QString& c : copiedColumns(k)) {
        r.columns << c;
        r.values << c;
    }
    r.columns << quoted(kPrintColumn);
    r.values << QStringLiteral("es_huella(%1)").arg(sourceColumns(k).join(QStringLiteral(", ")));
    if (k.trigramColumn) {
        r.columns << quoted(kTrigramsColumn);
        r.values << QStringLiteral("(SELECT count(*) FROM es_trigramas(%1))").arg(quoted(k.trigramColumn));
    }
    return r;
}

// The key rows of the table's rows that `where` picks (every row when empty).
QString writeKeyRows(const SearchKeyTable& k, const QString& where, bool replace) {
    const KeyRow r = keyRow(k);
    return QStringLiteral("INSERT %1INTO %2 (%3) SELECT %4 FROM %5%6")
        .arg(replace ? QStringLiteral("OR REPLACE ") : QString(), quoted(k.keyTable),
             r.columns.join(QStringLiteral(", ")), r.values.join(QStringLiteral(", ")), quoted(k.table),
             where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
}

QString createKeyTable(const SearchKeyTable& k) {
    QStringList columns{QStringLiteral("id INTEGER PRIMARY KEY")};
    for (const char* c : k.columns)
        columns << quoted(c) + QStringLiteral(" TEXT");
    for (const char* c : k.orderColumns)
        columns << quoted(schema::sortKeyColumn(QLatin1String(c))) + QStringLiteral(" BLOB");
    for (const char* c : k.copiedColumns)
        columns << quoted(c) + QLatin1Char(' ') + QLatin1String(declared(k, c));
    columns << quoted(kPrintColumn) + QStringLiteral(" INTEGER");
    if (k.trigramColumn) columns << quoted(kTrigramsColumn) + QStringLiteral(" INTEGER");
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(k.keyTable), columns.join(QStringLiteral(", ")));
}

// The indexes of a key table: each search key; each sort key followed by the row id and the search
// keys (a search read in that order tests every row on the index alone); and each listing's order,
// the row id breaking ties as a sort of the rows read in row order does, then the other copied
// columns (and search keys), so that every condition of a court round is tested on the index.
QStringList keyIndexes(const SearchKeyTable& k) {
    const QString keys = QLatin1String(k.keyTable);
    const auto indexName = [&](const QString& suffix) {
        return quoted(QStringLiteral("ix_%1_%2").arg(keys, suffix));
    };
    QStringList out, searched;
    for (const char* c : k.columns) {
        searched << quoted(c);
        out << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                   .arg(indexName(QString::fromLatin1(c).toLower()), quoted(keys), quoted(c));
    }
    if (!k.columns.empty())
        for (const char* c : k.orderColumns) {
            const QString sortCol = schema::sortKeyColumn(QLatin1String(c));
            out << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                       .arg(indexName(sortCol.toLower()), quoted(keys),
                            (QStringList{quoted(sortCol), QStringLiteral("id")} + searched)
                                .join(QStringLiteral(", ")));
        }
    for (const schema::ListingOrder& order : k.listingOrders) {
        QStringList indexed, named;
        for (const char* c : order.columns) {
            const QString column =
                among(k.orderColumns, c) ? schema::sortKeyColumn(QLatin1String(c)) : QString::fromLatin1(c);
            indexed << quoted(column);
            named << column.toLower();
        }
        indexed << QStringLiteral("id");
        for (const char* c : k.copiedColumns)
            if (!among(order.columns, c)) indexed << quoted(c);
        if (order.withSearchKeys) indexed << searched;
        out << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                   .arg(indexName(named.join(QLatin1Char('_'))), quoted(keys),
                        indexed.join(QStringLiteral(", ")));
    }
    return out;
}

// The number of rows of each trigram, kept by triggers of the file (plain SQL, safe for any tool).
QStringList trigramCountTriggers(const SearchKeyTable& k) {
    const QString grams = quoted(schema::trigramTable(k)), counts = quoted(schema::trigramCountTable(k));
    return {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN INSERT INTO %3 (trigrama, filas) VALUES "
                       "(NEW.trigrama, 1) ON CONFLICT (trigrama) DO UPDATE SET filas = filas + 1; END")
            .arg(quoted(schema::trigramCountTable(k) + QStringLiteral("_ins")), grams, counts),
        QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN UPDATE %3 SET filas = filas - 1 WHERE "
                       "trigrama = OLD.trigrama; END")
            .arg(quoted(schema::trigramCountTable(k) + QStringLiteral("_del")), grams, counts),
    };
}

QStringList trigramTableSql(const SearchKeyTable& k) {
    const QString grams = quoted(schema::trigramTable(k)), counts = quoted(schema::trigramCountTable(k));
    return {
        QStringLiteral("CREATE TABLE %1 (trigrama INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY "
                       "(trigrama, id)) WITHOUT ROWID")
            .arg(grams),
        QStringLiteral("CREATE TABLE %1 (trigrama INTEGER PRIMARY KEY, filas INTEGER NOT NULL)").arg(counts),
    };
}

// The trigram rows of every title, and the count of each trigram. Read in any order (as the titles
// come), then sorted here and written in trigram order, so that each table is written once from its
// first page to its last whatever its size: SQLite's own sort of millions of rows spills to files
// and costs ten times as much. The trigrams are those of es_trigramas, the same the triggers write.
int fillTrigrams(sqlite3* db, const SearchKeyTable& k) {
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QStringLiteral("SELECT g.value, t.rowid FROM %1 t, es_trigramas(t.%2) g")
                                   .arg(quoted(k.table), quoted(k.trigramColumn))
                                   .toUtf8();
        if (int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr); rc != SQLITE_OK)
            return rc;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            rows.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return rc;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const auto write = [&](const QString& sql, auto&& each) {
        sqlite3_stmt* st = nullptr;
        const QByteArray u = sql.toUtf8();
        int rc = sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr);
        for (std::size_t i = 0; rc == SQLITE_OK && i < rows.size();) {
            const std::size_t next = each(st, i);
            rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
            sqlite3_reset(st);
            i = next;
        }
        sqlite3_finalize(st);
        return rc;
    };
    int rc = write(
        QStringLiteral("INSERT INTO %1 (trigrama, id) VALUES (?, ?)").arg(quoted(schema::trigramTable(k))),
        [&](sqlite3_stmt* st, std::size_t i) {
            sqlite3_bind_int64(st, 1, rows[i].first);
            sqlite3_bind_int64(st, 2, rows[i].second);
            return i + 1;
        });
    if (rc != SQLITE_OK) return rc;
    return write(QStringLiteral("INSERT INTO %1 (trigrama, filas) VALUES (?, ?)")
                     .arg(quoted(schema::trigramCountTable(k))),
                 [&](sqlite3_stmt* st, std::size_t i) {
                     std::size_t end = i;
                     while (end < rows.size() && rows[end].first == rows[i].first)
                         ++end;
                     sqlite3_bind_int64(st, 1, rows[i].first);
                     sqlite3_bind_int64(st, 2, qint64(end - i));
                     return end;
                 });
}

// ---- reading the file -----------------------------------------------------------------------

struct Query {
    sqlite3_stmt* st = nullptr;
    Query(sqlite3* db, const QString& sql) {
        const QByteArray u = sql.toUtf8();
        sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr);
    }
    ~Query() { sqlite3_finalize(st); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    bool row() { return st && sqlite3_step(st) == SQLITE_ROW; }
};

struct Sums {
    bool read = false;
    qint64 rows = 0, print = 0, trigrams = 0;
    bool operator==(const Sums& o) const {
        return read && o.read && rows == o.rows && print == o.print && trigrams == o.trigrams;
    }
};

Sums sumsOf(sqlite3* db, const QString& sql) {
    Sums s;
    Query q(db, sql);
    if (!q.row()) return s;
    s.read = true;
    s.rows = sqlite3_column_int64(q.st, 0);
    s.print = sqlite3_column_int64(q.st, 1);
    if (sqlite3_column_count(q.st) > 2) s.trigrams = sqlite3_column_int64(q.st, 2);
    return s;
}

bool hasObject(sqlite3* db, const char* type, const QString& name) {
    Query q(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"));
    if (!q.st) return false;
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(q.st, 1, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(q.st, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    return q.row();
}

// The key table has the columns this version writes (an older file's lacks the print).
bool hasCurrentShape(sqlite3* db, const SearchKeyTable& k) {
    QStringList found;
    {
        Query q(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        if (!q.st) return false;
        sqlite3_bind_text(q.st, 1, k.keyTable, -1, SQLITE_STATIC);
        while (q.row())
            found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0)));
    }
    for (QString c : keyRow(k).columns) {
        c.remove(QLatin1Char('"'));
        if (!found.contains(c)) return false;
    }
    for (const QString& index : keyIndexes(k)) {
        const QString name = index.section(QLatin1Char('"'), 1, 1);
        if (!hasObject(db, "index", name)) return false;
    }
    return true;
}

// Whether the key table (and its trigrams) hold exactly what the table's rows call for: the same
// rows, each with the print of the columns its keys come from and the same copied values.
bool inStep(sqlite3* db, const SearchKeyTable& k) {
    if (!hasObject(db, "table", QLatin1String(k.keyTable)) || !hasCurrentShape(db, k)) return false;
    const QStringList copies = copiedColumns(k);
    const QString tail =
        copies.isEmpty() ? QString() : QStringLiteral(", ") + copies.join(QStringLiteral(", "));
    const QString trigramCount =
        k.trigramColumn ? QStringLiteral(", coalesce(sum(%1), 0)").arg(quoted(kTrigramsColumn)) : QString();
    const Sums rows =
        sumsOf(db, QStringLiteral("SELECT count(*), es_huellas(%1, rowid, %2%3) FROM %4")
                       .arg(sourceColumns(k).size())
                       .arg(sourceColumns(k).join(QStringLiteral(", ")), tail, quoted(k.table)));
    Sums keyed = sumsOf(db, QStringLiteral("SELECT count(*), es_huellas(0, id, %1%2)%3 FROM %4")
                                .arg(quoted(kPrintColumn), tail, trigramCount, quoted(k.keyTable)));
    if (!k.trigramColumn) return rows == keyed;
    // Every key row counts the trigrams of its title: the trigram table holds as many rows, and
    // the count of each trigram adds up to them.
    if (!rows.read || !keyed.read || rows.rows != keyed.rows || rows.print != keyed.print) return false;
    const QString grams = schema::trigramTable(k), counts = schema::trigramCountTable(k);
    if (!hasObject(db, "table", grams) || !hasObject(db, "table", counts)) return false;
    for (const QString& trigger : trigramCountTriggers(k))
        if (!hasObject(db, "trigger", trigger.section(QLatin1Char('"'), 1, 1))) return false;
    // The counts of the trigrams (kept by triggers of the file, which any tool runs) stand for the
    // trigram rows: a few thousand rows are read instead of millions. A trigram no title holds any
    // more keeps its count of 0.
    Query g(db, QStringLiteral("SELECT coalesce(sum(filas), 0), count(*) FILTER (WHERE filas < 0) FROM %1")
                    .arg(quoted(counts)));
    if (!g.row()) return false;
    return sqlite3_column_int64(g.st, 0) == keyed.trigrams && sqlite3_column_int64(g.st, 1) == 0;
}

int rebuildOne(sqlite3* db, const SearchKeyTable& k) {
    QStringList statements;
    statements << QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(k.keyTable));
    if (k.trigramColumn)
        statements << QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(schema::trigramTable(k)))
                   << QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(schema::trigramCountTable(k)));
    statements << createKeyTable(k) << writeKeyRows(k, {}, false) << keyIndexes(k);
    if (k.trigramColumn) statements << trigramTableSql(k);
    for (const QString& sql : statements) {
        QElapsedTimer took;
        took.start();
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
        qCDebug(lcDatabase, "%lld ms: %s", took.elapsed(), qUtf8Printable(sql.left(120)));
    }
    if (!k.trigramColumn) return SQLITE_OK;
    QElapsedTimer took;
    took.start();
    if (int rc = fillTrigrams(db, k); rc != SQLITE_OK) return rc;
    qCDebug(lcDatabase, "%lld ms: the trigrams of %s", took.elapsed(), k.table);
    // The counts follow the trigram rows from now on.
    for (const QString& sql : trigramCountTriggers(k))
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

} // namespace

int registerFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc =
        sqlite3_create_function_v2(db, "es_huella", -1, flags, nullptr, sqlPrint, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_create_function_v2(db, "es_huellas", -1, flags, nullptr, nullptr, rowsStep, sumFinal,
                                    nullptr);
    if (rc != SQLITE_OK) return rc;
    return rc;
}

KeyState compare(sqlite3* db) {
    KeyState state;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        QElapsedTimer took;
        took.start();
        if (!inStep(db, k)) state.staleTables << QLatin1String(k.keyTable);
        qCDebug(lcDatabase, "%lld ms: %s compared", took.elapsed(), k.keyTable);
    }
    for (const auto& [name, sql] : schema::fileTriggers()) {
        Query q(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"));
        const QByteArray n = name.toUtf8();
        if (q.st) sqlite3_bind_text(q.st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        if (!q.row() || QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0))) != sql)
            state.missingTriggers << name;
    }
    state.checked = true;
    return state;
}

int rebuild(sqlite3* db, const KeyState& state, const Progress& progress) {
    const int total = int(state.staleTables.size()) + (state.missingTriggers.isEmpty() ? 0 : 1);
    int done = 0;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        if (!state.staleTables.contains(QLatin1String(k.keyTable))) continue;
        if (progress)
            progress(QStringLiteral("Preparando las claves de búsqueda y de los listados (%1)…")
                         .arg(QLatin1String(k.table)),
                     done, total);
        if (int rc = rebuildOne(db, k); rc != SQLITE_OK) return rc;
        ++done;
    }
    if (!state.missingTriggers.isEmpty()) {
        if (progress) progress(QStringLiteral("Restituyendo las reglas de la base de datos…"), done, total);
        for (const auto& [name, sql] : schema::fileTriggers()) {
            if (!state.missingTriggers.contains(name)) continue;
            if (int rc = exec(db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(name)));
                rc != SQLITE_OK)
                return rc;
            if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
        }
        ++done;
    }
    if (progress) progress(QString(), done, total);
    return SQLITE_OK;
}

int installConnectionTriggers(sqlite3* db) {
    QStringList statements;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        const QString table = quoted(k.table), keys = quoted(k.keyTable);
        QStringList watched;
        for (const auto* list : {&k.columns, &k.orderColumns, &k.copiedColumns})
            for (const char* c : *list)
                if (!watched.contains(quoted(c))) watched << quoted(c);
        if (const QString rowKey = rowKeyColumn(k); !rowKey.isEmpty()) watched << quoted(rowKey);
        // Read from the row as it stands once every trigger of the write has run: the yes/no
        // triggers may rewrite a copied column after the write itself.
        const QString insertRow =
            writeKeyRows(k, QStringLiteral("rowid = NEW.rowid"), true) + QLatin1Char(';');
        const QString name = QLatin1String(k.keyTable);
        statements
            << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER INSERT ON main.%2 BEGIN %3 END")
                   .arg(quoted(name + QStringLiteral("_ins")), table, insertRow)
            << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON main.%3 BEGIN "
                              "DELETE FROM %4 WHERE id = OLD.rowid; %5 END")
                   .arg(quoted(name + QStringLiteral("_upd")), watched.join(QStringLiteral(", ")), table,
                        keys, insertRow)
            << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER DELETE ON main.%2 BEGIN DELETE "
                              "FROM %3 WHERE id = OLD.rowid; END")
                   .arg(quoted(name + QStringLiteral("_del")), table, keys);
        if (!k.trigramColumn) continue;
        const QString grams = quoted(schema::trigramTable(k)), column = quoted(k.trigramColumn);
        const QString rowKey = rowKeyColumn(k);
        const QString insertNew = QStringLiteral("INSERT OR IGNORE INTO %1 (trigrama, id) SELECT value, "
                                                 "NEW.rowid FROM es_trigramas(NEW.%2);")
                                      .arg(grams, column);
        const QString deleteOld =
            QStringLiteral("DELETE FROM %1 WHERE id = OLD.rowid AND trigrama IN (SELECT "
                           "value FROM es_trigramas(OLD.%2));")
                .arg(grams, column);
        const QString gramsName = schema::trigramTable(k);
        statements
            << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER INSERT ON main.%2 BEGIN %3 END")
                   .arg(quoted(gramsName + QStringLiteral("_ins")), table, insertNew)
            << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2%3 ON main.%4 BEGIN "
                              "%5 %6 END")
                   .arg(quoted(gramsName + QStringLiteral("_upd")), column,
                        rowKey.isEmpty() ? QString() : QStringLiteral(", ") + quoted(rowKey), table,
                        deleteOld, insertNew)
            << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER DELETE ON main.%2 BEGIN %3 END")
                   .arg(quoted(gramsName + QStringLiteral("_del")), table, deleteOld);
    }
    for (const QString& sql : statements)
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

int dropDerivedObjects(sqlite3* db) {
    QStringList statements;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        for (const QString& name : QStringList{QLatin1String(k.keyTable), schema::trigramTable(k)})
            for (const char* suffix : {"_ins", "_upd", "_del"})
                statements << QStringLiteral("DROP TRIGGER IF EXISTS main.%1")
                                  .arg(quoted(name + QLatin1String(suffix)));
        statements << QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoted(k.keyTable));
        if (k.trigramColumn)
            statements
                << QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoted(schema::trigramTable(k)))
                << QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoted(schema::trigramCountTable(k)));
    }
    for (const QString& sql : statements)
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

} // namespace data::keys
