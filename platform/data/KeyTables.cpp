#include "KeyTables.h"

#include "EngineErrors.h"
#include "Schema.h"
#include "Statistics.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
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

// `titleCounts`: each key row counts the grams of its title; without, the count is left empty for
// the builder of the title index, which reads every title's grams anyway.
KeyRow keyRow(const SearchKeyTable& k, bool titleCounts = true) {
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
        r.values << (titleCounts ? QStringLiteral("(SELECT count(*) FROM es_trigramas(%1))").arg(quoted(k.trigramColumn))
                                 : QStringLiteral("NULL"));
    }
    return r;
}

// The key rows of the table's rows that `where` picks (every row when empty).
QString writeKeyRows(const SearchKeyTable& k, const QString& where, bool replace, bool titleCounts = true) {
    const KeyRow r = keyRow(k, titleCounts);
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

// ---- the rows waiting to be keyed again ------------------------------------------------------

const QString kWaiting = QStringLiteral("claves_pendientes");

const QString kWaitingSql = QStringLiteral(
    "CREATE TABLE \"claves_pendientes\" (n INTEGER PRIMARY KEY, tabla TEXT NOT NULL, id INTEGER NOT NULL, "
    "trigrama INTEGER, antes TEXT)");

std::atomic<qint64> g_titlesBuiltAtOnce{10000};

QString sqlText(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

using Trigger = std::pair<QString, QString>; // name, statement

// Triggers of the file, in plain SQL, that note in claves_pendientes the rows that a write of any
// program touches. A table's row: its id, and the title it had (its title index holds that title's
// grams). A key row: its id. A title index row: its id and gram.
std::vector<Trigger> markTriggers(const QString& on, const SearchKeyTable& k, const QString& newId,
                                  const QString& oldId, const QString& newGram, const QString& oldGram,
                                  const QString& oldTitle) {
    const QString table = sqlText(QLatin1String(k.table));
    const QString into =
        QStringLiteral("INSERT INTO %1 (tabla, id, trigrama, antes) VALUES ").arg(quoted(kWaiting));
    const auto row = [&](const QString& id, const QString& gram, const QString& title) {
        return QStringLiteral("(%1, %2, %3, %4)").arg(table, id, gram, title);
    };
    const auto trigger = [&](const char* suffix, const char* event, const QString& values) {
        const QString name = on + QStringLiteral("_marca_") + QLatin1String(suffix);
        return Trigger{name, QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN %4%5; END")
                                 .arg(quoted(name), QLatin1String(event), quoted(on), into, values)};
    };
    return {
        trigger("ins", "INSERT", row(newId, newGram, QStringLiteral("NULL"))),
        trigger("upd", "UPDATE",
                row(oldId, oldGram, oldTitle) + QStringLiteral(", ") +
                    row(newId, newGram, QStringLiteral("NULL"))),
        trigger("del", "DELETE", row(oldId, oldGram, oldTitle)),
    };
}

// A connection that keys what it writes takes back the marks its writes leave, whichever trigger
// of a write runs first.
QString ownMarksTrigger() {
    return QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS \"claves_pendientes_propias\" AFTER INSERT ON main.%1 "
                          "BEGIN DELETE FROM %1 WHERE n = NEW.n; END")
        .arg(quoted(kWaiting));
}

std::vector<Trigger> rowMarkTriggers(const SearchKeyTable& k) {
    const QString oldTitle =
        k.trigramColumn ? QStringLiteral("OLD.") + quoted(k.trigramColumn) : QStringLiteral("NULL");
    return markTriggers(QLatin1String(k.table), k, QStringLiteral("NEW.rowid"), QStringLiteral("OLD.rowid"),
                        QStringLiteral("NULL"), QStringLiteral("NULL"), oldTitle);
}

std::vector<Trigger> keyRowMarkTriggers(const SearchKeyTable& k) {
    return markTriggers(QLatin1String(k.keyTable), k, QStringLiteral("NEW.id"), QStringLiteral("OLD.id"),
                        QStringLiteral("NULL"), QStringLiteral("NULL"), QStringLiteral("NULL"));
}

std::vector<Trigger> gramMarkTriggers(const SearchKeyTable& k) {
    return markTriggers(schema::trigramTable(k), k, QStringLiteral("NEW.id"), QStringLiteral("OLD.id"),
                        QStringLiteral("NEW.trigrama"), QStringLiteral("OLD.trigrama"),
                        QStringLiteral("NULL"));
}

std::vector<Trigger> namedTriggers(const QStringList& statements) {
    std::vector<Trigger> out;
    for (const QString& sql : statements)
        out.emplace_back(sql.section(QLatin1Char('"'), 1, 1), sql);
    return out;
}

// ---- reading and writing the file -----------------------------------------------------------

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

bool hasObject(sqlite3* db, const char* type, const QString& name) {
    Query q(db, QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = ? AND name = ?"));
    if (!q.st) return false;
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(q.st, 1, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(q.st, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    return q.row();
}

qint64 countOf(sqlite3* db, const QString& sql) {
    Query q(db, sql);
    return q.row() ? sqlite3_column_int64(q.st, 0) : -1;
}

// A title index is built when its gram table and the count of each gram stand; a gram table alone
// is an index still to be built (buildTitleIndexes), which the program's writes keep nothing in.
bool titleIndexBuilt(sqlite3* db, const SearchKeyTable& k) {
    return k.trigramColumn && hasObject(db, "table", schema::trigramTable(k)) &&
           hasObject(db, "table", schema::trigramCountTable(k));
}

// An index to be built has no counts and no triggers: a count trigger left from a built index
// would fail every write of a title.
bool titleIndexToBuild(sqlite3* db, const SearchKeyTable& k) {
    if (!k.trigramColumn || !hasObject(db, "table", schema::trigramTable(k)) ||
        hasObject(db, "table", schema::trigramCountTable(k)))
        return false;
    Query q(db, QStringLiteral("SELECT 1 FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = ?"));
    const QByteArray grams = schema::trigramTable(k).toUtf8();
    if (!q.st) return false;
    sqlite3_bind_text(q.st, 1, grams.constData(), int(grams.size()), SQLITE_TRANSIENT);
    return !q.row();
}

// Every trigger of the file as this version makes it: the schema's rules, and the bookkeeping of
// the key tables (the marks of written rows, and the counts of a built title index's grams).
std::vector<Trigger> expectedTriggers(sqlite3* db) {
    std::vector<Trigger> out;
    for (const auto& [name, sql] : schema::fileTriggers())
        out.emplace_back(name, sql);
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        for (auto&& t : rowMarkTriggers(k))
            out.push_back(std::move(t));
        for (auto&& t : keyRowMarkTriggers(k))
            out.push_back(std::move(t));
        if (titleIndexBuilt(db, k)) {
            for (auto&& t : namedTriggers(trigramCountTriggers(k)))
                out.push_back(std::move(t));
            for (auto&& t : gramMarkTriggers(k))
                out.push_back(std::move(t));
        }
    }
    return out;
}

// The expected triggers that the file lacks or holds changed.
QStringList triggersNotInPlace(sqlite3* db) {
    std::map<QString, QString> stored;
    {
        Query q(db, QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'trigger'"));
        while (q.row())
            stored[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0)))] =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 1)));
    }
    QStringList out;
    for (const auto& [name, sql] : expectedTriggers(db))
        if (const auto it = stored.find(name); it == stored.end() || it->second != sql) out << name;
    return out;
}

int putTriggersInPlace(sqlite3* db) {
    const QStringList missing = triggersNotInPlace(db);
    for (const auto& [name, sql] : expectedTriggers(db)) {
        if (!missing.contains(name)) continue;
        if (int rc = exec(db, QStringLiteral("DROP TRIGGER IF EXISTS main.%1").arg(quoted(name))); rc != SQLITE_OK)
            return rc;
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

bool waitingListInPlace(sqlite3* db) {
    QStringList columns;
    Query q(db, QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE schema = 'main'"));
    if (!q.st) return false;
    const QByteArray n = kWaiting.toUtf8();
    sqlite3_bind_text(q.st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    while (q.row())
        columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0)));
    return columns == QStringList{QStringLiteral("n"), QStringLiteral("tabla"), QStringLiteral("id"),
                                  QStringLiteral("trigrama"), QStringLiteral("antes")};
}

// ---- the title index ------------------------------------------------------------------------

using GramRows = std::vector<std::pair<std::int64_t, std::int64_t>>; // gram, row id

// The gram rows of every title, sorted and without repeats: the grams of es_trigramas, the same the
// triggers write. Sorted here and written in gram order, each table is written once from its first
// page to its last whatever its size: SQLite's own sort of millions of rows spills to files and
// costs ten times as much.
int readGrams(sqlite3* db, const SearchKeyTable& k, GramRows& rows, const std::function<bool()>& stop = {}) {
    rows.clear();
    Query q(db, QStringLiteral("SELECT g.value, t.rowid FROM main.%1 t, es_trigramas(t.%2) g")
                    .arg(quoted(k.table), quoted(k.trigramColumn)));
    if (!q.st) return sqlite3_errcode(db);
    int rc;
    while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) {
        rows.emplace_back(sqlite3_column_int64(q.st, 0), sqlite3_column_int64(q.st, 1));
        if (stop && rows.size() % 65536 == 0 && stop()) return SQLITE_INTERRUPT;
    }
    if (rc != SQLITE_DONE) return rc;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return SQLITE_OK;
}

// Writes rows [from, to) of the grams into `grams`, in the caller's transaction.
int writeGrams(sqlite3* db, const QString& grams, const GramRows& rows, std::size_t from, std::size_t to) {
    Query q(db, QStringLiteral("INSERT INTO main.%1 (trigrama, id) VALUES (?, ?)").arg(quoted(grams)));
    if (!q.st) return sqlite3_errcode(db);
    for (std::size_t i = from; i < to; ++i) {
        sqlite3_bind_int64(q.st, 1, rows[i].first);
        sqlite3_bind_int64(q.st, 2, rows[i].second);
        if (sqlite3_step(q.st) != SQLITE_DONE) return sqlite3_errcode(db);
        sqlite3_reset(q.st);
    }
    return SQLITE_OK;
}

// Writes the count of each gram of the rows into `counts`, in the caller's transaction.
int writeCounts(sqlite3* db, const QString& counts, const GramRows& rows) {
    Query q(db, QStringLiteral("INSERT INTO main.%1 (trigrama, filas) VALUES (?, ?)").arg(quoted(counts)));
    if (!q.st) return sqlite3_errcode(db);
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i;
        while (end < rows.size() && rows[end].first == rows[i].first)
            ++end;
        sqlite3_bind_int64(q.st, 1, rows[i].first);
        sqlite3_bind_int64(q.st, 2, qint64(end - i));
        if (sqlite3_step(q.st) != SQLITE_DONE) return sqlite3_errcode(db);
        sqlite3_reset(q.st);
        i = end;
    }
    return SQLITE_OK;
}

// The title index made again from the titles: at once when they are few, else left to be built
// (an empty gram table, no counts) by buildTitleIndexes.
int makeTitleIndex(sqlite3* db, const SearchKeyTable& k) {
    QStringList statements{
        QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoted(schema::trigramTable(k))),
        QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoted(schema::trigramCountTable(k))),
        trigramTableSql(k).at(0),
    };
    for (const QString& sql : statements)
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    const qint64 titles = countOf(db, QStringLiteral("SELECT count(*) FROM main.%1").arg(quoted(k.table)));
    if (titles < 0) return sqlite3_errcode(db);
    if (titles > g_titlesBuiltAtOnce.load()) {
        qCDebug(lcDatabase, "the title index of %s (%lld titles) is left to be built", k.table, titles);
        return SQLITE_OK;
    }
    QElapsedTimer took;
    took.start();
    GramRows rows;
    int rc = readGrams(db, k, rows);
    if (rc == SQLITE_OK) rc = exec(db, trigramTableSql(k).at(1));
    if (rc == SQLITE_OK) rc = writeGrams(db, schema::trigramTable(k), rows, 0, rows.size());
    if (rc == SQLITE_OK) rc = writeCounts(db, schema::trigramCountTable(k), rows);
    qCDebug(lcDatabase, "%lld ms: the title index of %s", took.elapsed(), k.table);
    return rc;
}

// ---- comparing ------------------------------------------------------------------------------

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

// The key table has the columns and indexes this version writes (an older file's lacks the print).
bool hasCurrentShape(sqlite3* db, const SearchKeyTable& k) {
    if (!hasObject(db, "table", QLatin1String(k.keyTable))) return false;
    QStringList found;
    {
        Query q(db, QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE schema = 'main'"));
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

// Whether the key table holds exactly what the table's rows call for: the same rows, each with the
// print of the columns its keys come from and the same copied values.
bool keysInStep(sqlite3* db, const SearchKeyTable& k, Sums* keyedOut = nullptr) {
    if (!hasCurrentShape(db, k)) return false;
    const QStringList copies = copiedColumns(k);
    const QString tail =
        copies.isEmpty() ? QString() : QStringLiteral(", ") + copies.join(QStringLiteral(", "));
    const QString trigramCount =
        k.trigramColumn ? QStringLiteral(", coalesce(sum(%1), 0)").arg(quoted(kTrigramsColumn)) : QString();
    const Sums rows =
        sumsOf(db, QStringLiteral("SELECT count(*), es_huellas(%1, rowid, %2%3) FROM main.%4")
                       .arg(sourceColumns(k).size())
                       .arg(sourceColumns(k).join(QStringLiteral(", ")), tail, quoted(k.table)));
    const Sums keyed = sumsOf(db, QStringLiteral("SELECT count(*), es_huellas(0, id, %1%2)%3 FROM main.%4")
                                      .arg(quoted(kPrintColumn), tail, trigramCount, quoted(k.keyTable)));
    if (keyedOut) *keyedOut = keyed;
    return rows.read && keyed.read && rows.rows == keyed.rows && rows.print == keyed.print;
}

// Whether a built title index holds as many gram rows as the key rows count for their titles: the
// counts of the grams (kept by triggers of the file, which any tool runs) stand for the gram rows,
// so a few thousand rows are read instead of millions. A gram no title holds any more keeps its
// count of 0.
bool titlesInStep(sqlite3* db, const SearchKeyTable& k, const Sums& keyed) {
    if (!keyed.read) return false;
    Query g(db, QStringLiteral("SELECT coalesce(sum(filas), 0), count(*) FILTER (WHERE filas < 0) FROM main.%1")
                    .arg(quoted(schema::trigramCountTable(k))));
    if (!g.row()) return false;
    return sqlite3_column_int64(g.st, 0) == keyed.trigrams && sqlite3_column_int64(g.st, 1) == 0;
}

int rebuildOne(sqlite3* db, const SearchKeyTable& k) {
    const qint64 rows = countOf(db, QStringLiteral("SELECT count(*) FROM main.%1").arg(quoted(k.table)));
    const bool titlesAtOnce = !k.trigramColumn || (rows >= 0 && rows <= g_titlesBuiltAtOnce.load());
    QStringList statements;
    statements << QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoted(k.keyTable));
    statements << createKeyTable(k) << writeKeyRows(k, {}, false, titlesAtOnce) << keyIndexes(k);
    for (const QString& sql : statements) {
        QElapsedTimer took;
        took.start();
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
        qCDebug(lcDatabase, "%lld ms: %s", took.elapsed(), qUtf8Printable(sql.left(120)));
    }
    return k.trigramColumn ? makeTitleIndex(db, k) : SQLITE_OK;
}

// One statement run once for each of many values bound to it.
struct Each {
    Query q;
    Each(sqlite3* db, const QString& sql) : q(db, sql) {}
    int run(std::int64_t a, std::optional<std::int64_t> b = std::nullopt) {
        if (!q.st) return SQLITE_ERROR;
        sqlite3_bind_int64(q.st, 1, a);
        if (b) sqlite3_bind_int64(q.st, 2, *b);
        const int rc = sqlite3_step(q.st);
        sqlite3_reset(q.st);
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }
};

constexpr qint64 kKeyedRowByRowUpTo = 2000;

// Keys again the rows of `k` noted as written: each noted row's key row made again from the row
// (or removed with it); on a built title index, the gram rows a tool wrote or removed and those of
// the titles the rows had removed, then the grams of each noted row's title written. Every
// statement reads and writes by key (a row id, a gram and row id), so the cost follows what waits.
int keyAgain(sqlite3* db, const SearchKeyTable& k, const std::function<void()>& goingWhole) {
    const QString table = sqlText(QLatin1String(k.table));
    std::vector<std::int64_t> ids;
    {
        Query noted(db, QStringLiteral("SELECT DISTINCT id FROM temp.claves_ahora WHERE tabla = %1").arg(table));
        while (noted.row())
            ids.push_back(sqlite3_column_int64(noted.st, 0));
        if (!noted.st) return sqlite3_errcode(db);
    }
    if (ids.empty()) return SQLITE_OK;
    // Many rows written at once (an import): the keys are made again whole, in time linear in the
    // table, rather than row by row through indexes whose pages such rows scatter over.
    const qint64 rows = countOf(db, QStringLiteral("SELECT count(*) FROM main.%1").arg(quoted(k.table)));
    if (qint64(ids.size()) > std::max<qint64>(kKeyedRowByRowUpTo, rows / 20)) {
        qCDebug(lcDatabase, "%zu rows of %s written elsewhere: its keys are made again", ids.size(), k.table);
        if (goingWhole) goingWhole();
        return rebuildOne(db, k);
    }
    const bool titles = titleIndexBuilt(db, k);
    if (titles) {
        Query noted(db, QStringLiteral("SELECT trigrama, id FROM temp.claves_ahora WHERE tabla = %1 AND trigrama IS "
                                       "NOT NULL UNION SELECT g.value, p.id FROM temp.claves_ahora p, "
                                       "es_trigramas(p.antes) g WHERE p.tabla = %1 AND p.antes IS NOT NULL")
                            .arg(table));
        GramRows wrong;
        while (noted.row())
            wrong.emplace_back(sqlite3_column_int64(noted.st, 0), sqlite3_column_int64(noted.st, 1));
        if (!noted.st) return sqlite3_errcode(db);
        Each drop(db, QStringLiteral("DELETE FROM main.%1 WHERE trigrama = ? AND id = ?")
                          .arg(quoted(schema::trigramTable(k))));
        for (const auto& [gram, id] : wrong)
            if (int rc = drop.run(gram, id); rc != SQLITE_OK) return rc;
    }
    Each dropKeys(db, QStringLiteral("DELETE FROM main.%1 WHERE id = ?").arg(quoted(k.keyTable)));
    Each writeKeys(db, writeKeyRows(k, QStringLiteral("rowid = ?1"), true));
    std::optional<Each> writeGrams;
    if (titles)
        writeGrams.emplace(db, QStringLiteral("INSERT OR IGNORE INTO main.%1 (trigrama, id) SELECT g.value, t.rowid "
                                              "FROM main.%2 t, es_trigramas(t.%3) g WHERE t.rowid = ?1")
                                   .arg(quoted(schema::trigramTable(k)), quoted(k.table), quoted(k.trigramColumn)));
    for (const std::int64_t id : ids) {
        if (int rc = dropKeys.run(id); rc != SQLITE_OK) return rc;
        if (int rc = writeKeys.run(id); rc != SQLITE_OK) return rc;
        if (writeGrams)
            if (int rc = writeGrams->run(id); rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

// ---- building a title index beside the program ----------------------------------------------

// A write transaction of the builder's: taken when the program's own write is done.
struct Write {
    sqlite3* db;
    bool open = false;
    explicit Write(sqlite3* d) : db(d) {
        open = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    int commit() {
        if (!open) return SQLITE_BUSY;
        open = false;
        const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return rc;
    }
    ~Write() {
        if (open) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
};

// The print of every key row: what the builder compares, before and after its read, to find the
// titles written meanwhile (the program's own writes keep the key rows).
std::unordered_map<std::int64_t, std::int64_t> printsOf(sqlite3* db, const SearchKeyTable& k) {
    std::unordered_map<std::int64_t, std::int64_t> out;
    Query q(db, QStringLiteral("SELECT id, %1 FROM main.%2").arg(quoted(kPrintColumn), quoted(k.keyTable)));
    while (q.row())
        out[sqlite3_column_int64(q.st, 0)] = sqlite3_column_int64(q.st, 1);
    return out;
}

constexpr std::size_t kGramsPerWrite = 200000;

// The tables a builder writes the new index into, beside the index they will replace.
QString newGramTable(const SearchKeyTable& k) {
    return schema::trigramTable(k) + QStringLiteral("_nuevos");
}
QString newCountTable(const SearchKeyTable& k) {
    return schema::trigramCountTable(k) + QStringLiteral("_nuevos");
}

int dropNewTables(sqlite3* db, const SearchKeyTable& k) {
    return exec(db, QStringLiteral("DROP TABLE IF EXISTS main.%1; DROP TABLE IF EXISTS main.%2")
                        .arg(quoted(newGramTable(k)), quoted(newCountTable(k))));
}

// What a stopped or failed build wrote goes, in a write transaction of its own.
void discardNewTables(sqlite3* db, const SearchKeyTable& k) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    Write w(db);
    if (w.open && dropNewTables(db, k) == SQLITE_OK) w.commit();
}

int buildTitleIndex(sqlite3* db, const SearchKeyTable& k, const std::function<bool()>& stop,
                    const std::function<void()>& afterReading) {
    const QString grams = schema::trigramTable(k), counts = schema::trigramCountTable(k);
    const QString newGrams = newGramTable(k), newCounts = newCountTable(k);
    const auto dropNew = [&] { return dropNewTables(db, k); };
    {
        Write w(db);
        if (!w.open) return sqlite3_errcode(db);
        if (!titleIndexToBuild(db, k) || !hasCurrentShape(db, k)) return SQLITE_OK;
        QStringList tables = trigramTableSql(k);
        tables[0].replace(quoted(grams), quoted(newGrams));
        tables[1].replace(quoted(counts), quoted(newCounts));
        int rc = dropNew();
        for (const QString& sql : tables)
            if (rc == SQLITE_OK) rc = exec(db, sql);
        if (rc == SQLITE_OK) rc = w.commit();
        if (rc != SQLITE_OK) return rc;
    }
    QElapsedTimer took;
    took.start();
    GramRows rows;
    std::unordered_map<std::int64_t, std::int64_t> printsRead;
    {
        if (int rc = exec(db, QStringLiteral("BEGIN")); rc != SQLITE_OK) return rc;
        printsRead = printsOf(db, k);
        const int rc = readGrams(db, k, rows, stop);
        exec(db, QStringLiteral("COMMIT"));
        if (rc == SQLITE_INTERRUPT) {
            discardNewTables(db, k);
            return SQLITE_OK;
        }
        if (rc != SQLITE_OK) return rc;
    }
    qCDebug(lcDatabase, "%lld ms: the titles of %s read (%zu grams)", took.elapsed(), k.table, rows.size());
    std::unordered_map<std::int64_t, std::int64_t> gramsOf;
    for (const auto& [gram, id] : rows)
        ++gramsOf[id];
    if (afterReading) afterReading();
    const auto stopped = [&] {
        if (!stop || !stop()) return false;
        discardNewTables(db, k);
        return true;
    };
    for (std::size_t from = 0; from < rows.size(); from += kGramsPerWrite) {
        if (stopped()) return SQLITE_OK;
        Write w(db);
        int rc = w.open ? writeGrams(db, newGrams, rows, from, std::min(rows.size(), from + kGramsPerWrite))
                        : sqlite3_errcode(db);
        if (rc == SQLITE_OK) rc = w.commit();
        if (rc != SQLITE_OK) return rc;
    }
    if (stopped()) return SQLITE_OK;
    {
        Write w(db);
        int rc = w.open ? writeCounts(db, newCounts, rows) : sqlite3_errcode(db);
        if (rc == SQLITE_OK) rc = w.commit();
        if (rc != SQLITE_OK) return rc;
    }
    // Each key row counts its title's grams (a start that leaves the index to be built leaves the
    // counts empty); a key row written since the read has its count from the program's triggers.
    {
        Each count(db, QStringLiteral("UPDATE main.%1 SET %2 = ?1 WHERE id = ?2 AND %3 = ?3")
                           .arg(quoted(k.keyTable), quoted(kTrigramsColumn), quoted(kPrintColumn)));
        auto next = printsRead.begin();
        while (next != printsRead.end()) {
            if (stopped()) return SQLITE_OK;
            Write w(db);
            if (!w.open) return sqlite3_errcode(db);
            for (std::size_t n = 0; next != printsRead.end() && n < kGramsPerWrite; ++next, ++n) {
                const auto found = gramsOf.find(next->first);
                sqlite3_bind_int64(count.q.st, 3, next->second);
                if (int rc = count.run(found == gramsOf.end() ? 0 : found->second, next->first); rc != SQLITE_OK)
                    return rc;
            }
            if (int rc = w.commit(); rc != SQLITE_OK) return rc;
        }
    }
    qCDebug(lcDatabase, "%lld ms: the title index of %s written", took.elapsed(), k.table);
    if (stopped()) return SQLITE_OK;

    Write w(db);
    if (!w.open) return sqlite3_errcode(db);
    // Another copy of the program may have built it, or a start made the key table again.
    if (!titleIndexToBuild(db, k) || !hasCurrentShape(db, k) || !hasObject(db, "table", newCounts)) {
        int rc = dropNew();
        return rc == SQLITE_OK ? w.commit() : rc;
    }
    // The titles written since the read: their key rows' prints changed, came or went.
    const auto printsNow = printsOf(db, k);
    std::unordered_set<std::int64_t> written;
    for (const auto& [id, print] : printsNow)
        if (const auto it = printsRead.find(id); it == printsRead.end() || it->second != print) written.insert(id);
    for (const auto& [id, print] : printsRead)
        if (!printsNow.count(id)) written.insert(id);
    QStringList statements{
        QStringLiteral("DROP TABLE main.%1").arg(quoted(grams)),
        QStringLiteral("ALTER TABLE main.%1 RENAME TO %2").arg(quoted(newGrams), quoted(grams)),
        QStringLiteral("ALTER TABLE main.%1 RENAME TO %2").arg(quoted(newCounts), quoted(counts)),
    };
    for (const QString& sql : statements)
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    if (int rc = putTriggersInPlace(db); rc != SQLITE_OK) return rc;
    if (!written.empty()) {
        Query drop(db, QStringLiteral("DELETE FROM main.%1 WHERE trigrama = ? AND id = ?").arg(quoted(grams)));
        Query add(db, QStringLiteral("INSERT OR IGNORE INTO main.%1 (trigrama, id) SELECT g.value, t.rowid FROM "
                                     "main.%2 t, es_trigramas(t.%3) g WHERE t.rowid = ?")
                          .arg(quoted(grams), quoted(k.table), quoted(k.trigramColumn)));
        if (!drop.st || !add.st) return sqlite3_errcode(db);
        for (const auto& [gram, id] : rows) {
            if (!written.count(id)) continue;
            sqlite3_bind_int64(drop.st, 1, gram);
            sqlite3_bind_int64(drop.st, 2, id);
            if (sqlite3_step(drop.st) != SQLITE_DONE) return sqlite3_errcode(db);
            sqlite3_reset(drop.st);
        }
        for (const std::int64_t id : written) {
            sqlite3_bind_int64(add.st, 1, id);
            if (sqlite3_step(add.st) != SQLITE_DONE) return sqlite3_errcode(db);
            sqlite3_reset(add.st);
        }
    }
    const int rc = w.commit();
    qCDebug(lcDatabase, "%lld ms: the title index of %s in place (%zu titles written meanwhile)", took.elapsed(),
            k.table, written.size());
    return rc;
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
        Sums keyed;
        if (!keysInStep(db, k, &keyed)) {
            state.staleTables << QLatin1String(k.keyTable);
        } else if (k.trigramColumn) {
            if (titleIndexToBuild(db, k))
                state.titleIndexesToBuild << schema::trigramTable(k);
            else if (!titleIndexBuilt(db, k) || !titlesInStep(db, k, keyed))
                state.staleTables << schema::trigramTable(k);
        }
        qCDebug(lcDatabase, "%lld ms: %s compared", took.elapsed(), k.keyTable);
    }
    if (!waitingListInPlace(db)) state.staleTables << kWaiting;
    state.missingTriggers = triggersNotInPlace(db);
    state.checked = true;
    return state;
}

Bookkeeping look(sqlite3* db) {
    Bookkeeping b;
    bool sound = waitingListInPlace(db);
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        sound = sound && hasCurrentShape(db, k);
        if (k.trigramColumn && !titleIndexBuilt(db, k)) {
            if (titleIndexToBuild(db, k))
                b.titleIndexesToBuild << schema::trigramTable(k);
            else
                sound = false;
        }
    }
    sound = sound && triggersNotInPlace(db).isEmpty();
    b.sound = sound;
    if (sound) b.waiting = countOf(db, QStringLiteral("SELECT count(*) FROM main.%1").arg(quoted(kWaiting)));
    return b;
}

int keyWaitingRows(sqlite3* db, const Progress& progress) {
    QElapsedTimer took;
    took.start();
    int rc = exec(db, QStringLiteral("DROP TABLE IF EXISTS temp.claves_ahora; CREATE TEMP TABLE claves_ahora AS "
                                     "SELECT tabla, id, trigrama, antes FROM main.%1")
                          .arg(quoted(kWaiting)));
    // A few rows are keyed in moments: only a table made again whole shows in the progress window.
    const int total = int(schema::searchKeyTables().size());
    int done = 0;
    bool shown = false;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        if (rc == SQLITE_OK)
            rc = keyAgain(db, k, [&] {
                if (!progress) return;
                shown = true;
                progress(QStringLiteral("Preparando las claves de búsqueda y de los listados (%1)…")
                             .arg(QLatin1String(k.table)),
                         done, total);
            });
        ++done;
    }
    // A key table made again whole came without its triggers.
    if (rc == SQLITE_OK) rc = putTriggersInPlace(db);
    if (shown) progress(QString(), total, total);
    // What the keying wrote was noted too: the list ends empty.
    if (rc == SQLITE_OK)
        rc = exec(db, QStringLiteral("DELETE FROM main.%1; DROP TABLE temp.claves_ahora").arg(quoted(kWaiting)));
    if (rc == SQLITE_OK) rc = statistics::gatherMissing(db);
    qCDebug(lcDatabase, "%lld ms: the rows written since the last start keyed", took.elapsed());
    return rc;
}

void setTitlesBuiltAtOnce(qint64 rows) {
    g_titlesBuiltAtOnce = rows;
}

qint64 titlesBuiltAtOnce() {
    return g_titlesBuiltAtOnce.load();
}

int buildTitleIndexes(sqlite3* db, const std::function<bool()>& stop,
                      const std::function<void()>& afterReading) {
    // The builder keys what it writes: its marks go as they come.
    if (int rc = exec(db, ownMarksTrigger()); rc != SQLITE_OK && waitingListInPlace(db)) return rc;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        if (!k.trigramColumn) continue;
        if (stop && stop()) return SQLITE_OK;
        if (int rc = buildTitleIndex(db, k, stop, afterReading); rc != SQLITE_OK) {
            logEngineFailure(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)),
                             QStringLiteral("Preparar el índice de títulos de %1").arg(QLatin1String(k.table)));
            // What was written of the new index goes (the disk may be full); the next open begins again.
            discardNewTables(db, k);
            return rc;
        }
    }
    return stop && stop() ? SQLITE_OK : statistics::gatherMissing(db);
}

int rebuild(sqlite3* db, const KeyState& state, const Progress& progress) {
    // The triggers are put back with the tables; alone, they are a step of their own.
    const bool triggersAlone = state.staleTables.isEmpty() && !state.missingTriggers.isEmpty();
    const int total = std::max<int>(1, int(state.staleTables.size()));
    int done = 0;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        const bool keysStale = state.staleTables.contains(QLatin1String(k.keyTable));
        const bool titlesStale = k.trigramColumn && state.staleTables.contains(schema::trigramTable(k));
        if (!keysStale && !titlesStale) continue;
        if (progress)
            progress(QStringLiteral("Preparando las claves de búsqueda y de los listados (%1)…")
                         .arg(QLatin1String(k.table)),
                     done, total);
        if (int rc = keysStale ? rebuildOne(db, k) : makeTitleIndex(db, k); rc != SQLITE_OK) return rc;
        done += int(keysStale) + int(titlesStale);
    }
    if (state.staleTables.contains(kWaiting)) {
        for (const QString& sql : {QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoted(kWaiting)), kWaitingSql})
            if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
        ++done;
    }
    if (progress && triggersAlone)
        progress(QStringLiteral("Restituyendo las reglas de la base de datos…"), done, total);
    // Every trigger, those of the tables just made included, as this version makes it.
    if (int rc = putTriggersInPlace(db); rc != SQLITE_OK) return rc;
    // Every key table is in step now: nothing waits.
    if (int rc = exec(db, QStringLiteral("DELETE FROM main.%1").arg(quoted(kWaiting))); rc != SQLITE_OK) return rc;
    if (progress) progress(QString(), total, total);
    return statistics::gatherMissing(db);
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
    // This connection keys what it writes as it writes it: the marks its writes leave for the next
    // start are taken back at once (whichever trigger of a write runs first).
    statements << ownMarksTrigger();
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
