#include "KeyTables.h"

#include "EngineErrors.h"
#include "FileObjects.h"
#include "GramSorter.h"
#include "Schema.h"
#include "SpanishText.h"
#include "Statistics.h"
#include "StoredDates.h"
#include "WorkClaim.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

bool isDate(const SearchKeyTable& k, const char* c) {
    return schema::isDateColumn(QLatin1String(k.table), QLatin1String(c));
}

// The copied columns, then for each copied date whether the rule reads it (unreadableDateColumn()).
QStringList copiedColumns(const SearchKeyTable& k) {
    QStringList out;
    for (const char* c : k.copiedColumns)
        out << quoted(c);
    for (const char* c : k.copiedColumns)
        if (isDate(k, c)) out << quoted(schema::unreadableDateColumn(QLatin1String(c)));
    return out;
}

// What the key row copies of each copied column: the column itself, or for a date the date as the
// program reads it, so that the listings find a date another program wrote in its own form by the
// day it stands for, as the panels show it; and whether the rule leaves that date unread, so that
// the lists that count such rows apart find them without reading their table whole.
QStringList copiedValues(const SearchKeyTable& k) {
    QStringList out;
    for (const char* c : k.copiedColumns)
        out << (isDate(k, c) ? QStringLiteral("es_fecha(%1)").arg(quoted(c)) : quoted(c));
    for (const char* c : k.copiedColumns)
        if (isDate(k, c)) out << QStringLiteral("es_fecha_ilegible(%1)").arg(quoted(c));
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
    r.columns << copiedColumns(k);
    r.values << copiedValues(k);
    r.columns << quoted(kPrintColumn);
    r.values << QStringLiteral("es_huella(%1)").arg(sourceColumns(k).join(QStringLiteral(", ")));
    if (k.trigramColumn) {
        r.columns << quoted(kTrigramsColumn);
        r.values
            << (titleCounts
                    ? QStringLiteral("(SELECT count(*) FROM es_trigramas(%1))").arg(quoted(k.trigramColumn))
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

// The columns of a key table after its row id, each with its declaration, in keyRow()'s order. A
// mark of an unreadable date is 0 by default, the mark of every date the rule reads and of none: a
// column added in place (changeInPlace()) then holds the right mark in every row but the few
// unreadable ones without a write.
std::vector<std::pair<QString, QString>> keyTableColumns(const SearchKeyTable& k) {
    std::vector<std::pair<QString, QString>> out;
    for (const char* c : k.columns)
        out.emplace_back(QLatin1String(c), QStringLiteral("TEXT"));
    for (const char* c : k.orderColumns)
        out.emplace_back(schema::sortKeyColumn(QLatin1String(c)), QStringLiteral("BLOB"));
    for (const char* c : k.copiedColumns)
        out.emplace_back(QLatin1String(c), QLatin1String(declared(k, c)));
    for (const char* c : k.copiedColumns)
        if (isDate(k, c))
            out.emplace_back(schema::unreadableDateColumn(QLatin1String(c)),
                             QStringLiteral("INTEGER DEFAULT 0"));
    out.emplace_back(kPrintColumn, QStringLiteral("INTEGER"));
    if (k.trigramColumn) out.emplace_back(kTrigramsColumn, QStringLiteral("INTEGER"));
    return out;
}

QString createKeyTable(const SearchKeyTable& k) {
    QStringList columns{QStringLiteral("id INTEGER PRIMARY KEY")};
    for (const auto& [name, declaration] : keyTableColumns(k))
        columns << quoted(name) + QLatin1Char(' ') + declaration;
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(k.keyTable), columns.join(QStringLiteral(", ")));
}

QString keyIndexName(const SearchKeyTable& k, const QString& suffix) {
    return quoted(QStringLiteral("ix_%1_%2").arg(QLatin1String(k.keyTable), suffix));
}

QStringList searchedColumns(const SearchKeyTable& k) {
    QStringList out;
    for (const char* c : k.columns)
        out << quoted(c);
    return out;
}

// The indexes of a key table that its searches read: each search key; each sort key followed by the
// row id and the search keys (a search read in that order tests every row on the index alone); and
// the few rows whose date the rule leaves unread, for the lists that count them apart.
QStringList searchIndexes(const SearchKeyTable& k) {
    const QString keys = QLatin1String(k.keyTable);
    const QStringList searched = searchedColumns(k);
    QStringList out;
    for (const char* c : k.columns)
        out << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                   .arg(keyIndexName(k, QString::fromLatin1(c).toLower()), quoted(keys), quoted(c));
    if (!k.columns.empty())
        for (const char* c : k.orderColumns) {
            const QString sortCol = schema::sortKeyColumn(QLatin1String(c));
            out << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                       .arg(keyIndexName(k, sortCol.toLower()), quoted(keys),
                            (QStringList{quoted(sortCol), QStringLiteral("id")} + searched)
                                .join(QStringLiteral(", ")));
        }
    for (const char* c : k.copiedColumns)
        if (isDate(k, c)) {
            const QString flag = schema::unreadableDateColumn(QLatin1String(c));
            out << QStringLiteral("CREATE INDEX %1 ON %2(id) WHERE %3 = 1")
                       .arg(keyIndexName(k, flag.toLower()), quoted(keys), quoted(flag));
        }
    return out;
}

// The indexes of each listing's order, the row id breaking ties as a sort of the rows read in row
// order does, then the other copied columns (and search keys), so that every condition of a court
// round is tested on the index. They are most of a key table's making: a large table's are left to
// the builder (listingIndexesLater()), but for those in court order (`onlyInCourtOrder` gives these).
QStringList listingIndexes(const SearchKeyTable& k, bool onlyInCourtOrder = false) {
    const QStringList searched = searchedColumns(k);
    QStringList out;
    for (const schema::ListingOrder& order : k.listingOrders) {
        if (onlyInCourtOrder && (order.columns.empty() || !among(k.orderColumns, order.columns.front())))
            continue;
        QStringList indexed;
        for (const char* c : order.columns)
            indexed << quoted(among(k.orderColumns, c) ? schema::sortKeyColumn(QLatin1String(c))
                                                       : QString::fromLatin1(c));
        indexed << QStringLiteral("id");
        for (const char* c : k.copiedColumns)
            if (!among(order.columns, c)) indexed << quoted(c);
        if (order.withSearchKeys) indexed << searched;
        out << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                   .arg(quoted(schema::listingOrderIndex(k, order)), quoted(QLatin1String(k.keyTable)),
                        indexed.join(QStringLiteral(", ")));
    }
    return out;
}

// The listing indexes of a key table that are not in court order (the listings by date): the builder
// makes them after those in court order.
QStringList listingIndexesByDate(const SearchKeyTable& k) {
    const QStringList inCourtOrder = listingIndexes(k, true);
    QStringList out;
    for (const QString& sql : listingIndexes(k))
        if (!inCourtOrder.contains(sql)) out << sql;
    return out;
}

// Every index of a key table.
QStringList keyIndexes(const SearchKeyTable& k) {
    return searchIndexes(k) + listingIndexes(k);
}

std::atomic<qint64> g_listingIndexesAtOnce{50000};

// Whether the listing indexes of a key table of `rows` rows are left to the builder: the start
// makes the rest, and the court rounds read their rows without them (sorted) until they stand.
bool listingIndexesLater(qint64 rows) {
    return rows < 0 || rows > g_listingIndexesAtOnce.load();
}

// The indexes a key table of `rows` rows is made with by the start: a large one's listing indexes are
// left to the builder, which makes those in court order first, while the login window stands (a
// round read before they stand sorts the rows it lists).
QStringList indexesMadeAtOnce(const SearchKeyTable& k, qint64 rows) {
    return listingIndexesLater(rows) ? searchIndexes(k) : keyIndexes(k);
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

// A row of the list that asks the next start to compare every key table (torvane --check leaves it).
const QString kCompareMark = QStringLiteral("*");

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
    return QStringLiteral(
               "CREATE TEMP TRIGGER IF NOT EXISTS \"claves_pendientes_propias\" AFTER INSERT ON main.%1 "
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

// A write that replaces rows (INSERT OR REPLACE, UPDATE OR REPLACE, REPLACE INTO) removes the rows in
// its way without firing their delete triggers: noted before the write, with the title each had,
// the rows a replace may remove are keyed again (their key rows and grams go) like a deleted row.
// Those in its way share the row id, or the value of a column that names one row (a client number).
std::vector<Trigger> replaceMarkTriggers(const SearchKeyTable& k) {
    const QString table = quoted(k.table);
    const QString oldTitle = k.trigramColumn ? quoted(k.trigramColumn) : QStringLiteral("NULL");
    QStringList sameRow{QStringLiteral("rowid = NEW.rowid")};
    QStringList changed{QStringLiteral("NEW.rowid IS NOT OLD.rowid")};
    for (const QString& c : schema::uniqueColumns(QLatin1String(k.table))) {
        sameRow << QStringLiteral("%1 = NEW.%1").arg(quoted(c));
        changed << QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(quoted(c));
    }
    const QString noted =
        QStringLiteral("INSERT INTO %1 (tabla, id, trigrama, antes) SELECT %2, rowid, NULL, %3 FROM "
                       "%4 WHERE (%5)")
            .arg(quoted(kWaiting), sqlText(QLatin1String(k.table)), oldTitle, table,
                 sameRow.join(QStringLiteral(" OR ")));
    const QString insertName = QLatin1String(k.table) + QStringLiteral("_marca_reemplazo_ins");
    const QString updateName = QLatin1String(k.table) + QStringLiteral("_marca_reemplazo_upd");
    return {
        Trigger{insertName, QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 BEGIN %3; END")
                                .arg(quoted(insertName), table, noted)},
        Trigger{updateName,
                QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 WHEN %3 BEGIN %4 AND rowid <> "
                               "OLD.rowid; END")
                    .arg(quoted(updateName), table, changed.join(QStringLiteral(" OR ")), noted)},
    };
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
        for (auto&& t : replaceMarkTriggers(k))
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

// The triggers that go with the tables a key table's making makes again: those on its key rows and,
// for a title index made again, those on its grams. Putting back only these after such a making
// leaves any other trigger that another program dropped missing, for the next start to find and to
// compare every key table (the rows written while it was gone were noted by nothing).
QStringList triggersOfTheKeys(const SearchKeyTable& k) {
    QStringList out;
    for (const auto& t : keyRowMarkTriggers(k))
        out << t.first;
    if (!k.trigramColumn) return out;
    for (const auto& t : gramMarkTriggers(k))
        out << t.first;
    for (const auto& t : namedTriggers(trigramCountTriggers(k)))
        out << t.first;
    return out;
}

QStringList triggersOfTheTitleIndex(const SearchKeyTable& k) {
    QStringList out = triggersOfTheKeys(k);
    for (const auto& t : keyRowMarkTriggers(k))
        out.removeAll(t.first);
    return out;
}

// Puts back the expected triggers that are missing or changed: every one, or those named in `only`.
int putTriggersInPlace(sqlite3* db, const QStringList* only = nullptr) {
    const QStringList missing = triggersNotInPlace(db);
    for (const auto& [name, sql] : expectedTriggers(db)) {
        if (!missing.contains(name) || (only && !only->contains(name))) continue;
        if (int rc = exec(db, QStringLiteral("DROP TRIGGER IF EXISTS main.%1").arg(quoted(name)));
            rc != SQLITE_OK)
            return rc;
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

// The columns of a table of the file, in their order.
QStringList columnsOf(sqlite3* db, const QString& table) {
    QStringList out;
    Query q(db, QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE schema = 'main'"));
    if (!q.st) return out;
    const QByteArray n = table.toUtf8();
    sqlite3_bind_text(q.st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    while (q.row())
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0)));
    return out;
}

bool waitingListInPlace(sqlite3* db) {
    // A view of that name has columns too, and takes no row.
    if (fileobjects::typeOf(db, kWaiting) != QLatin1String("table")) return false;
    return columnsOf(db, kWaiting) == QStringList{QStringLiteral("n"), QStringLiteral("tabla"),
                                                  QStringLiteral("id"), QStringLiteral("trigrama"),
                                                  QStringLiteral("antes")};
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

// The rows of `k`'s table, or -1 when they cannot be counted (the engine's error says why). The
// makings of keys count them once and hand the count on.
qint64 rowsOf(sqlite3* db, const SearchKeyTable& k) {
    return countOf(db, QStringLiteral("SELECT count(*) FROM main.%1").arg(quoted(k.table)));
}

// The title index made again from the `titles` of `k`'s table (rowsOf): at once when they are
// few, else left to be built (an empty gram table, no counts) by buildTitleIndexes.
int makeTitleIndex(sqlite3* db, const SearchKeyTable& k, qint64 titles) {
    for (const QString& table : {schema::trigramTable(k), schema::trigramCountTable(k)})
        if (int rc = fileobjects::dropNamed(db, table); rc != SQLITE_OK) return rc;
    if (int rc = exec(db, trigramTableSql(k).at(0)); rc != SQLITE_OK) return rc;
    // A count that failed is tried again here, where its error ends the making.
    if (titles < 0) titles = rowsOf(db, k);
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
    qint64 rows = 0, print = 0;
};

Sums sumsOf(sqlite3* db, const QString& sql) {
    Sums s;
    Query q(db, sql);
    if (!q.row()) return s;
    s.read = true;
    s.rows = sqlite3_column_int64(q.st, 0);
    s.print = sqlite3_column_int64(q.st, 1);
    return s;
}

// The key table has the columns and indexes this version writes (an older file's lacks the print),
// each index as this version makes it.
// The indexes of `k`'s key table that the file lacks or holds otherwise than this version makes them
// (their statements); none when the statements cannot be read.
std::optional<QStringList> indexesNotInPlace(sqlite3* db, const QStringList& indexes) {
    Query stored(db, QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'index' AND name = ?"));
    if (!stored.st) return std::nullopt;
    QStringList out;
    for (const QString& index : indexes) {
        const QByteArray name = index.section(QLatin1Char('"'), 1, 1).toUtf8();
        sqlite3_reset(stored.st);
        sqlite3_bind_text(stored.st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (!stored.row() ||
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stored.st, 0))) != index)
            out << index;
    }
    return out;
}

// The names of the listing indexes of `k` not in place that the builder makes (look()): those of a
// large table whose names no other table holds. None when one of them is the start's to make (a
// small table's, or one whose name another tool's table holds: the start makes the key table again,
// and tells of what stands in the way).
// The rows of a key table as its last row id tells (a table's key rows are kept under its row ids):
// a lookup in the table's tree, where a count reads every page.
qint64 keyRowsOf(sqlite3* db, const SearchKeyTable& k) {
    return countOf(db, QStringLiteral("SELECT max(id) FROM main.%1").arg(quoted(k.keyTable)));
}

std::optional<QStringList> listingIndexesForTheBuilder(sqlite3* db, const SearchKeyTable& k) {
    const std::optional<QStringList> missing = indexesNotInPlace(db, listingIndexes(k));
    if (!missing) return std::nullopt;
    QStringList out;
    if (missing->isEmpty()) return out;
    if (!listingIndexesLater(keyRowsOf(db, k))) return std::nullopt;
    for (const QString& sql : *missing) {
        const QString name = sql.section(QLatin1Char('"'), 1, 1);
        if (fileobjects::typeOf(db, name) == QLatin1String("table")) return std::nullopt;
        out << name;
    }
    return out;
}

// A key table whose large listing indexes alone are missing (or stand otherwise) is in shape: the
// builder makes them, as it makes a title index.
bool hasCurrentShape(sqlite3* db, const SearchKeyTable& k) {
    if (!hasObject(db, "table", QLatin1String(k.keyTable))) return false;
    const QStringList found = columnsOf(db, QLatin1String(k.keyTable));
    for (QString c : keyRow(k).columns) {
        c.remove(QLatin1Char('"'));
        if (!found.contains(c)) return false;
    }
    const std::optional<QStringList> toMake = indexesNotInPlace(db, searchIndexes(k));
    return toMake && toMake->isEmpty() && listingIndexesForTheBuilder(db, k);
}

// Whether the key table holds exactly what the table's rows call for: the same rows, each with every
// value derived from its row as the program writes it (search keys, sort keys, copied columns and
// the print of its sources), summed row by row on both sides. The gram counts of the title key rows
// are compared with the titles' grams (titlesInStep).
bool keysInStep(sqlite3* db, const SearchKeyTable& k, bool leavingWaitingRows) {
    if (!hasCurrentShape(db, k)) return false;
    QStringList derived, stored;
    for (const char* c : k.columns) {
        derived << QStringLiteral("es_clave(%1)").arg(quoted(c));
        stored << quoted(c);
    }
    for (const char* c : k.orderColumns) {
        derived << QStringLiteral("es_orden(%1)").arg(quoted(c));
        stored << quoted(schema::sortKeyColumn(QLatin1String(c)));
    }
    derived << copiedValues(k);
    stored << copiedColumns(k);
    const auto tail = [](const QStringList& values) {
        return values.isEmpty() ? QString() : QStringLiteral(", ") + values.join(QStringLiteral(", "));
    };
    const auto unlessWaiting = [&](const char* id) {
        return leavingWaitingRows
                   ? QStringLiteral(" WHERE %1 NOT IN (SELECT id FROM main.%2 WHERE tabla = %3)")
                         .arg(QLatin1String(id), quoted(kWaiting), sqlText(QLatin1String(k.table)))
                   : QString();
    };
    const Sums rows = sumsOf(db, QStringLiteral("SELECT count(*), es_huellas(%1, rowid, %2%3) FROM main.%4%5")
                                     .arg(sourceColumns(k).size())
                                     .arg(sourceColumns(k).join(QStringLiteral(", ")), tail(derived),
                                          quoted(k.table), unlessWaiting("rowid")));
    const Sums keyed =
        sumsOf(db, QStringLiteral("SELECT count(*), es_huellas(0, id, %1%2) FROM main.%3%4")
                       .arg(quoted(kPrintColumn), tail(stored), quoted(k.keyTable), unlessWaiting("id")));
    return rows.read && keyed.read && rows.rows == keyed.rows && rows.print == keyed.print;
}

// The print of one gram row, and of one title's count of grams: the sums of these over the titles
// and over the stored rows agree exactly when the rows do.
std::uint64_t gramRowPrint(std::int64_t gram, std::int64_t id) {
    Print p;
    p.add(&gram, sizeof gram);
    p.add(&id, sizeof id);
    return std::uint64_t(p.value());
}

std::uint64_t gramCountPrint(std::int64_t id, std::optional<std::int64_t> count) {
    Print p;
    p.add(&id, sizeof id);
    const std::int64_t n = count.value_or(-1);
    p.add(&n, sizeof n);
    return std::uint64_t(p.value());
}

// The grams a title index holds for a title: those of es_trigramas (grams of the padded text, no
// value twice).
std::vector<std::int64_t> gramsOf(std::string_view title) {
    std::vector<std::int64_t> out;
    for (const spanish::Gram& g : spanish::grams(title, true))
        out.push_back(g.value);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::int64_t> titleGrams(sqlite3_stmt* st, int column) {
    if (sqlite3_column_type(st, column) == SQLITE_NULL) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return gramsOf(std::string_view(text ? text : "", std::size_t(sqlite3_column_bytes(st, column))));
}

// Whether a built title index holds exactly the grams of the titles: its gram rows are read
// themselves (not their counts, which a tool may leave standing while it removes rows), summed as
// prints beside the grams of every title; each gram's count beside its rows (a gram no title holds
// any more may keep a count of 0); and each title's key row counts the title's grams.
bool titlesInStep(sqlite3* db, const SearchKeyTable& k, bool leavingWaitingRows) {
    std::uint64_t fromTitles = 0, countsFromTitles = 0, stored = 0, countsStored = 0;
    qint64 titleRows = 0, storedRows = 0;
    // The titles that wait to be keyed are left out of the sums, not out of each gram's count (the
    // file's triggers keep the counts of the gram rows as they stand).
    std::unordered_set<std::int64_t> waiting;
    if (leavingWaitingRows) {
        Query noted(db, QStringLiteral("SELECT DISTINCT id FROM main.%1 WHERE tabla = %2")
                            .arg(quoted(kWaiting), sqlText(QLatin1String(k.table))));
        while (noted.row())
            waiting.insert(sqlite3_column_int64(noted.st, 0));
    }
    const auto counted = [&](std::int64_t id) { return waiting.empty() || !waiting.contains(id); };
    {
        Query titles(
            db,
            QStringLiteral("SELECT rowid, %1 FROM main.%2").arg(quoted(k.trigramColumn), quoted(k.table)));
        if (!titles.st) return false;
        while (titles.row()) {
            const std::int64_t id = sqlite3_column_int64(titles.st, 0);
            if (!counted(id)) continue;
            const std::vector<std::int64_t> grams = titleGrams(titles.st, 1);
            for (const std::int64_t g : grams)
                fromTitles += gramRowPrint(g, id);
            titleRows += qint64(grams.size());
            countsFromTitles += gramCountPrint(id, std::int64_t(grams.size()));
        }
    }
    {
        Query keys(
            db,
            QStringLiteral("SELECT id, %1 FROM main.%2").arg(quoted(kTrigramsColumn), quoted(k.keyTable)));
        if (!keys.st) return false;
        while (keys.row())
            if (counted(sqlite3_column_int64(keys.st, 0)))
                countsStored +=
                    gramCountPrint(sqlite3_column_int64(keys.st, 0),
                                   sqlite3_column_type(keys.st, 1) == SQLITE_NULL
                                       ? std::nullopt
                                       : std::optional<std::int64_t>(sqlite3_column_int64(keys.st, 1)));
    }
    // The gram rows in gram order, beside the counts in the same order.
    Query rows(db, QStringLiteral("SELECT trigrama, id FROM main.%1 ORDER BY trigrama, id")
                       .arg(quoted(schema::trigramTable(k))));
    Query counts(db, QStringLiteral("SELECT trigrama, filas FROM main.%1 ORDER BY trigrama")
                         .arg(quoted(schema::trigramCountTable(k))));
    if (!rows.st || !counts.st) return false;
    bool countsAgree = true;
    bool countRow = counts.row();
    // Counts of grams before `gram` that hold no row must be 0.
    const auto countsBefore = [&](std::optional<std::int64_t> gram) {
        while (countRow && (!gram || sqlite3_column_int64(counts.st, 0) < *gram)) {
            countsAgree = countsAgree && sqlite3_column_int64(counts.st, 1) == 0;
            countRow = counts.row();
        }
    };
    bool row = rows.row();
    while (row) {
        const std::int64_t gram = sqlite3_column_int64(rows.st, 0);
        qint64 n = 0;
        for (; row && sqlite3_column_int64(rows.st, 0) == gram; row = rows.row(), ++n)
            if (const std::int64_t id = sqlite3_column_int64(rows.st, 1); counted(id)) {
                stored += gramRowPrint(gram, id);
                ++storedRows;
            }
        countsBefore(gram);
        countsAgree = countsAgree && countRow && sqlite3_column_int64(counts.st, 0) == gram &&
                      sqlite3_column_int64(counts.st, 1) == n;
        if (countRow && sqlite3_column_int64(counts.st, 0) == gram) countRow = counts.row();
    }
    countsBefore(std::nullopt);
    return countsAgree && titleRows == storedRows && fromTitles == stored && countsFromTitles == countsStored;
}

// The parts of a long making of keys done, told to a progress window as they come, in thousandths
// of the whole: a table's rows in slices, each of its indexes, each row keyed again.
struct Parts {
    Progress progress;
    qint64 total = 1, done = 0;
    QString what;
    void step(const QString& doing) {
        what = doing;
        report();
    }
    void add(qint64 n) {
        done += n;
        report();
    }
    void report() const {
        if (progress) progress(what, int(std::min(done, total) * 1000 / std::max<qint64>(total, 1)), 1000);
    }
};

// The rows of a key table's making are written in slices of row ids, each a statement of its own,
// so that its progress shows; an index counts as a quarter of the table's rows.
constexpr qint64 kRowsPerSlice = 25000;

qint64 partsOfMaking(const SearchKeyTable& k, qint64 rows) {
    const qint64 made = qint64(indexesMadeAtOnce(k, rows).size());
    rows = std::max<qint64>(0, rows);
    return rows + rows * made / 4 + 1;
}

QString makingKeysOf(const SearchKeyTable& k) {
    return QStringLiteral("Preparando las claves de búsqueda y de los listados (%1)…")
        .arg(QLatin1String(k.table));
}

// The rows of the indexes made on a connection, while one stands, are sorted on threads beside the
// one that reads them (as many as the processor has cores, four at most) when the table holds at
// least kRowsSortedOnThreads rows: a third less time for the court order of 400,000 cédulas (0.39 s
// against 0.55 s), where the threads' start costs a table of 100,000 rows more than they gain.
constexpr qint64 kRowsSortedOnThreads = 200000;

class SortedOnThreads {
public:
    SortedOnThreads(sqlite3* db, qint64 rows) : db_(rows >= kRowsSortedOnThreads ? db : nullptr) {
        if (db_) set(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    }
    ~SortedOnThreads() {
        if (db_) set(0);
    }
    SortedOnThreads(const SortedOnThreads&) = delete;
    SortedOnThreads& operator=(const SortedOnThreads&) = delete;

private:
    void set(unsigned threads) { exec(db_, QStringLiteral("PRAGMA threads=%1").arg(threads)); }
    sqlite3* db_;
};

// The keys of `k`, whose table has `rows` rows, made again whole.
int rebuildOne(sqlite3* db, const SearchKeyTable& k, qint64 rows, Parts* parts = nullptr) {
    const bool titlesAtOnce = !k.trigramColumn || (rows >= 0 && rows <= g_titlesBuiltAtOnce.load());
    if (int rc = fileobjects::dropNamed(db, QLatin1String(k.keyTable)); rc != SQLITE_OK) return rc;
    if (int rc = exec(db, createKeyTable(k)); rc != SQLITE_OK) return rc;
    QElapsedTimer took;
    took.start();
    {
        Query slice(db,
                    writeKeyRows(k, QStringLiteral("rowid > ?1 ORDER BY rowid LIMIT %1").arg(kRowsPerSlice),
                                 false, titlesAtOnce));
        Query last(db, QStringLiteral("SELECT max(id) FROM main.%1").arg(quoted(k.keyTable)));
        if (!slice.st || !last.st) return sqlite3_errcode(db);
        for (std::int64_t after = std::numeric_limits<std::int64_t>::min();;) {
            sqlite3_bind_int64(slice.st, 1, after);
            if (sqlite3_step(slice.st) != SQLITE_DONE) return sqlite3_errcode(db);
            sqlite3_reset(slice.st);
            const qint64 written = sqlite3_changes64(db);
            if (written == 0) break;
            if (parts) parts->add(written);
            if (!last.row()) return sqlite3_errcode(db);
            after = sqlite3_column_int64(last.st, 0);
            sqlite3_reset(last.st);
        }
    }
    qCDebug(lcDatabase, "%lld ms: the key rows of %s written", took.elapsed(), k.table);
    const SortedOnThreads threads(db, rows);
    for (const QString& sql : indexesMadeAtOnce(k, rows)) {
        took.start();
        // An index's name may be held by a view that another tool left there.
        if (int rc = fileobjects::clearForIndex(db, sql.section(QLatin1Char('"'), 1, 1)); rc != SQLITE_OK)
            return rc;
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
        if (parts) parts->add(rows / 4);
        qCDebug(lcDatabase, "%lld ms: %s", took.elapsed(), qUtf8Printable(sql.left(120)));
    }
    // The names of the indexes left to the builder are cleared now: one that another tool's table
    // holds is told by the start.
    if (listingIndexesLater(rows))
        for (const QString& sql : listingIndexes(k))
            if (int rc = fileobjects::clearForIndex(db, sql.section(QLatin1Char('"'), 1, 1)); rc != SQLITE_OK)
                return rc;
    const int rc = k.trigramColumn ? makeTitleIndex(db, k, rows) : SQLITE_OK;
    if (parts) parts->add(1);
    return rc;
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
// The cache of a keying row by row, in KiB as PRAGMA cache_size takes a negative size.
constexpr int kRowByRowCacheKib = -2048;

// The rows of `k` noted as written, and whether they are so many (an import) that its keys are
// made again whole, in time linear in the table, rather than row by row through indexes whose
// pages such rows scatter over; `rows`, the table's, counted when more than are keyed row by row
// anyway are noted (-1: they could not be).
struct Noted {
    std::vector<std::int64_t> ids;
    bool whole = false;
    qint64 rows = 0;
};

Noted notedRows(sqlite3* db, const SearchKeyTable& k) {
    Noted n;
    Query noted(db, QStringLiteral("SELECT DISTINCT id FROM temp.claves_ahora WHERE tabla = %1")
                        .arg(sqlText(QLatin1String(k.table))));
    while (noted.row())
        n.ids.push_back(sqlite3_column_int64(noted.st, 0));
    // Up to kKeyedRowByRowUpTo rows are keyed row by row whatever the table's size: it is not counted.
    if (qint64(n.ids.size()) <= kKeyedRowByRowUpTo) return n;
    n.rows = rowsOf(db, k);
    n.whole = qint64(n.ids.size()) > std::max<qint64>(kKeyedRowByRowUpTo, n.rows / 20);
    return n;
}

// What a title index holds of the noted rows of `k` against what their titles call for: the gram
// rows to remove and those to add, each list in gram order.
//
// Only the program's own writes change what the index holds of a row, and each leaves it holding
// the grams of the title it wrote (a write of another program to the row changes nothing in the
// index; one to the index's rows is marked by gram). The marks of a row, in their order, keep the
// title the row had before each write of another program. When the first of them keeps a title (the
// row stood as the program had keyed it: no other program's write came before), the index held
// its grams then; a gram of every title the marks keep is in the index still, unless a gram mark
// names it: a write of the program that took it out wrote a title without it, which the next mark
// keeps or which is the row's title now. Any other gram of the row's title may be missing. A retitle
// by another program then costs the grams that differ between the two titles (a few for a title
// made longer), not every gram of both: each is a page of the index of its own, which the commit
// writes while the start waits.
struct GramChanges {
    GramRows drop, add;
};

int gramChangesOf(sqlite3* db, const SearchKeyTable& k, GramChanges& changes) {
    struct Row {
        bool written = false;              // a mark of a write to the row itself
        std::vector<std::int64_t> kept;    // grams of every title the marks keep, as the first keeps one
        std::vector<std::int64_t> had;     // grams of any title the marks keep
        std::vector<std::int64_t> touched; // gram rows written elsewhere
    };
    std::map<std::int64_t, Row> rows;
    {
        Query marks(db, QStringLiteral("SELECT id, trigrama, antes FROM temp.claves_ahora WHERE tabla = %1 "
                                       "ORDER BY id, n")
                            .arg(sqlText(QLatin1String(k.table))));
        if (!marks.st) return sqlite3_errcode(db);
        while (marks.row()) {
            Row& r = rows[sqlite3_column_int64(marks.st, 0)];
            if (sqlite3_column_type(marks.st, 1) != SQLITE_NULL) {
                r.touched.push_back(sqlite3_column_int64(marks.st, 1));
                continue;
            }
            const bool first = !r.written;
            r.written = true;
            // A mark that keeps no title (a row another program added, the row as a write left it,
            // a key row written elsewhere) says nothing of the index, but as the first nothing is
            // sure of it.
            if (sqlite3_column_type(marks.st, 2) == SQLITE_NULL) continue;
            const std::vector<std::int64_t> grams = titleGrams(marks.st, 2);
            r.had.insert(r.had.end(), grams.begin(), grams.end());
            if (first) {
                r.kept = grams;
            } else {
                std::vector<std::int64_t> both;
                std::set_intersection(r.kept.begin(), r.kept.end(), grams.begin(), grams.end(),
                                      std::back_inserter(both));
                r.kept = std::move(both);
            }
        }
    }
    Query title(db, QStringLiteral("SELECT %1 FROM main.%2 WHERE rowid = ?1")
                        .arg(quoted(k.trigramColumn), quoted(k.table)));
    if (!title.st) return sqlite3_errcode(db);
    for (auto& [id, r] : rows) {
        sqlite3_reset(title.st);
        sqlite3_bind_int64(title.st, 1, id);
        const std::vector<std::int64_t> now =
            title.row() ? titleGrams(title.st, 0) : std::vector<std::int64_t>{};
        std::sort(r.touched.begin(), r.touched.end());
        // What the index surely holds: without a write to the row, the grams of its title.
        std::vector<std::int64_t> held, stale = r.had;
        const std::vector<std::int64_t>& kept = r.written ? r.kept : now;
        std::set_difference(kept.begin(), kept.end(), r.touched.begin(), r.touched.end(),
                            std::back_inserter(held));
        stale.insert(stale.end(), r.touched.begin(), r.touched.end());
        std::sort(stale.begin(), stale.end());
        stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
        std::vector<std::int64_t> drop, add;
        std::set_difference(stale.begin(), stale.end(), now.begin(), now.end(), std::back_inserter(drop));
        std::set_difference(now.begin(), now.end(), held.begin(), held.end(), std::back_inserter(add));
        for (const std::int64_t g : drop)
            changes.drop.emplace_back(g, id);
        for (const std::int64_t g : add)
            changes.add.emplace_back(g, id);
    }
    // In the index's own order: neighbouring rows share its pages.
    std::sort(changes.drop.begin(), changes.drop.end());
    std::sort(changes.add.begin(), changes.add.end());
    return SQLITE_OK;
}

// Writes the gram rows of a built title index that `changes` removes and adds (each list in gram
// order), with each gram's count, on a connection whose writes fire no trigger of the file: the count
// of each gram's rows is written once a gram, where its trigger would write it once a row.
int writeGramChanges(sqlite3* db, const SearchKeyTable& k, const GramChanges& changes) {
    const QString grams = quoted(schema::trigramTable(k)), counts = quoted(schema::trigramCountTable(k));
    // Each gram's rows removed and added, in gram order as the changes come.
    std::vector<std::tuple<std::int64_t, qint64, qint64>> counted;
    const auto count = [&](std::int64_t gram, bool added) {
        if (counted.empty() || std::get<0>(counted.back()) != gram) counted.emplace_back(gram, 0, 0);
        ++(added ? std::get<2>(counted.back()) : std::get<1>(counted.back()));
    };
    Each drop(db, QStringLiteral("DELETE FROM main.%1 WHERE trigrama = ?1 AND id = ?2").arg(grams));
    for (const auto& [gram, id] : changes.drop) {
        if (int rc = drop.run(gram, id); rc != SQLITE_OK) return rc;
        if (sqlite3_changes(db) > 0) count(gram, false);
    }
    std::sort(counted.begin(), counted.end());
    std::vector<std::tuple<std::int64_t, qint64, qint64>> removed;
    removed.swap(counted);
    Each add(db, QStringLiteral("INSERT OR IGNORE INTO main.%1 (trigrama, id) VALUES (?1, ?2)").arg(grams));
    for (const auto& [gram, id] : changes.add) {
        if (int rc = add.run(gram, id); rc != SQLITE_OK) return rc;
        if (sqlite3_changes(db) > 0) count(gram, true);
    }
    // As the triggers count: a removed row takes one from its gram's count, if there is one; an added
    // row gives one, making the count when there is none.
    Each fewer(db, QStringLiteral("UPDATE main.%1 SET filas = filas - ?2 WHERE trigrama = ?1").arg(counts));
    for (const auto& [gram, dropped, added] : removed)
        if (int rc = fewer.run(gram, dropped); rc != SQLITE_OK) return rc;
    Each more(db, QStringLiteral("INSERT INTO main.%1 (trigrama, filas) VALUES (?1, ?2) ON CONFLICT "
                                 "(trigrama) DO UPDATE SET filas = filas + excluded.filas")
                      .arg(counts));
    for (const auto& [gram, dropped, added] : counted)
        if (int rc = more.run(gram, added); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

// Keys again the rows of `k` noted as written: each noted row's key row made again from the row
// (or removed with it); on a built title index, the gram rows that differ from what the rows'
// titles call for (gramChangesOf). Every statement reads and writes by key (a row id, a gram and
// row id), so the cost follows what waits.
int keyAgain(sqlite3* db, const SearchKeyTable& k, const Noted& noted, Parts& parts) {
    const std::vector<std::int64_t>& ids = noted.ids;
    if (ids.empty()) return SQLITE_OK;
    parts.step(makingKeysOf(k));
    if (noted.whole) {
        qCDebug(lcDatabase, "%zu rows of %s written elsewhere: its keys are made again", ids.size(), k.table);
        return rebuildOne(db, k, noted.rows, &parts);
    }
    QElapsedTimer took;
    took.start();
    // The keying's writes fire no trigger of the file: the marks they would leave are the list's,
    // emptied at the end, and the count of each gram's rows is written once a gram, where its
    // trigger would write it once a row. The statements below are made while they are off.
    int wasOn = 1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &wasOn);
    const auto backOn =
        qScopeGuard([&] { sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, wasOn, nullptr); });
    GramChanges changes;
    if (titleIndexBuilt(db, k)) {
        if (int rc = gramChangesOf(db, k, changes); rc != SQLITE_OK) return rc;
        if (int rc = writeGramChanges(db, k, changes); rc != SQLITE_OK) return rc;
    }
    Each dropKeys(db, QStringLiteral("DELETE FROM main.%1 WHERE id = ?").arg(quoted(k.keyTable)));
    Each writeKeys(db, writeKeyRows(k, QStringLiteral("rowid = ?1"), true));
    std::size_t keyed = 0;
    for (const std::int64_t id : ids) {
        if (int rc = dropKeys.run(id); rc != SQLITE_OK) return rc;
        if (int rc = writeKeys.run(id); rc != SQLITE_OK) return rc;
        if (++keyed % 64 == 0) parts.add(64);
    }
    parts.add(qint64(keyed % 64));
    qCDebug(lcDatabase, "%lld ms: %zu rows of %s keyed again (%zu title index rows removed, %zu added)",
            took.elapsed(), ids.size(), k.table, changes.drop.size(), changes.add.size());
    return SQLITE_OK;
}

// ---- changing the key tables in place for a rule ---------------------------------------------

const QString kNamesMark = QStringLiteral("*nombres");
const QString kDatesMark = QStringLiteral("*fechas");

QString ruleMark(Rule rule) {
    return rule == Rule::Names ? kNamesMark : kDatesMark;
}

// The rules the list asks for (askForRule()).
std::vector<Rule> rulesAskedIn(sqlite3* db) {
    std::vector<Rule> out;
    if (!waitingListInPlace(db)) return out;
    for (const Rule rule : {Rule::Names, Rule::Dates})
        if (countOf(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM main.%1 WHERE tabla = %2)")
                            .arg(quoted(kWaiting), sqlText(ruleMark(rule)))) == 1)
            out.push_back(rule);
    return out;
}

// A key table's column that a rule derives, and what it holds, read from the table's row `t`.
struct Derived {
    QString column, value;
};

std::vector<Derived> derivedBy(const SearchKeyTable& k, Rule rule) {
    std::vector<Derived> out;
    const auto of = [](const char* c) { return QStringLiteral("t.") + quoted(c); };
    if (rule == Rule::Names) {
        for (const char* c : k.columns)
            out.push_back({QLatin1String(c), QStringLiteral("es_clave(%1)").arg(of(c))});
        for (const char* c : k.orderColumns)
            out.push_back(
                {schema::sortKeyColumn(QLatin1String(c)), QStringLiteral("es_orden(%1)").arg(of(c))});
    } else {
        for (const char* c : k.copiedColumns)
            if (isDate(k, c)) out.push_back({QLatin1String(c), QStringLiteral("es_fecha(%1)").arg(of(c))});
        for (const char* c : k.copiedColumns)
            if (isDate(k, c))
                out.push_back({schema::unreadableDateColumn(QLatin1String(c)),
                               QStringLiteral("es_fecha_ilegible(%1)").arg(of(c))});
    }
    return out;
}

// Two values alike for the key tables' prints: of one kind, with the same bytes.
bool sameValue(sqlite3_value* a, sqlite3_value* b) {
    const int kind = sqlite3_value_type(a);
    if (kind != sqlite3_value_type(b)) return false;
    switch (kind) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT: {
        const double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default: {
        const void* x =
            kind == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
        const void* y =
            kind == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
        const int n = sqlite3_value_bytes(a);
        return n == sqlite3_value_bytes(b) && (n == 0 || std::memcmp(x, y, std::size_t(n)) == 0);
    }
    }
}

// A row's new values, kept past the statement that read them.
struct NewValues {
    std::int64_t id = 0;
    std::vector<sqlite3_value*> values;
    std::optional<qint64> gramCount; // of its title, for a built title index
    NewValues() = default;
    NewValues(NewValues&& o) noexcept : id(o.id), values(std::move(o.values)), gramCount(o.gramCount) {}
    NewValues& operator=(NewValues&&) = delete;
    NewValues(const NewValues&) = delete;
    ~NewValues() {
        for (sqlite3_value* v : values)
            sqlite3_value_free(v);
    }
};

std::vector<std::int64_t> distinctGrams(const std::vector<spanish::Gram>& grams) {
    std::vector<std::int64_t> out;
    out.reserve(grams.size());
    for (const spanish::Gram& g : grams)
        out.push_back(g.value);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Titles whose letters changed beyond this share of a table (a rule that changes most of them) have
// their title index made again whole rather than changed gram by gram.
constexpr qint64 kTitlesChangedInPlaceUpTo = 2000;

// The indexes of `k`'s key table made as this version makes them: those missing or made otherwise,
// and no other.
int indexesInPlace(sqlite3* db, const SearchKeyTable& k, qint64 rows, Parts& parts) {
    QStringList expected;
    for (const QString& sql : keyIndexes(k))
        expected << sql.section(QLatin1Char('"'), 1, 1);
    QStringList unexpected;
    {
        Query q(db,
                QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ? "
                               "AND sql IS NOT NULL"));
        if (!q.st) return sqlite3_errcode(db);
        sqlite3_bind_text(q.st, 1, k.keyTable, -1, SQLITE_STATIC);
        while (q.row())
            if (const QString name =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0)));
                !expected.contains(name))
                unexpected << name;
    }
    for (const QString& name : unexpected)
        if (int rc = exec(db, QStringLiteral("DROP INDEX main.%1").arg(quoted(name))); rc != SQLITE_OK)
            return rc;
    const std::optional<QStringList> toMake = indexesNotInPlace(db, indexesMadeAtOnce(k, rows));
    if (!toMake) return sqlite3_errcode(db);
    for (const QString& sql : *toMake) {
        const QString name = sql.section(QLatin1Char('"'), 1, 1);
        const bool found = fileobjects::typeOf(db, name) == QLatin1String("index");
        QElapsedTimer took;
        took.start();
        if (found)
            if (int rc = exec(db, QStringLiteral("DROP INDEX main.%1").arg(quoted(name))); rc != SQLITE_OK)
                return rc;
        if (int rc = fileobjects::clearForIndex(db, name); rc != SQLITE_OK) return rc;
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
        parts.add(rows / 4);
        qCDebug(lcDatabase, "%lld ms: %s", took.elapsed(), qUtf8Printable(sql.left(120)));
    }
    return SQLITE_OK;
}

// One key table changed in place for `rules` (changeInPlace()). `rows`: its table's.
int changeOneInPlace(sqlite3* db, const SearchKeyTable& k, const std::vector<Rule>& rules, qint64 rows,
                     Parts& parts) {
    QElapsedTimer took;
    took.start();
    std::vector<Derived> derived;
    for (const Rule rule : rules)
        for (Derived& d : derivedBy(k, rule))
            derived.push_back(std::move(d));
    // The columns this version's rules call for that the table lacks: added (empty, or with the
    // value of every row but those the pass writes), each of the asked rules.
    const QStringList found = columnsOf(db, QLatin1String(k.keyTable));
    for (const auto& [name, declaration] : keyTableColumns(k)) {
        if (found.contains(name)) continue;
        if (int rc = exec(db, QStringLiteral("ALTER TABLE main.%1 ADD COLUMN %2 %3")
                                  .arg(quoted(k.keyTable), quoted(name), declaration));
            rc != SQLITE_OK)
            return rc;
    }
    // The title index: the grams of a title whose key changes go from it, those of its title come,
    // gram by gram while few titles change.
    const bool names = std::find(rules.begin(), rules.end(), Rule::Names) != rules.end();
    const bool grams = names && k.trigramColumn && titleIndexBuilt(db, k);
    bool titlesMadeAgain = false;
    qsizetype titleKey = -1;
    for (std::size_t i = 0; i < derived.size(); ++i)
        if (derived[i].column == QLatin1String(k.trigramColumn ? k.trigramColumn : ""))
            titleKey = qsizetype(i);
    GramChanges changes;
    qint64 titlesChanged = 0;
    const qint64 titlesInPlace = std::max<qint64>(kTitlesChangedInPlaceUpTo, rows / 20);
    QStringList stored, values, written;
    for (const Derived& d : derived) {
        stored << QStringLiteral("c.") + quoted(d.column);
        values << d.value;
        written << quoted(d.column);
    }
    const bool counts = grams && titleKey >= 0;
    if (counts) written << quoted(kTrigramsColumn);
    // In row order, a slice a statement; a row's values are compared as the prints compare them.
    Query read(db,
               QStringLiteral("SELECT c.id, %1, %2%3 FROM main.%4 AS c CROSS JOIN main.%5 AS t ON t.rowid = "
                              "c.id WHERE c.id > ?1 ORDER BY c.id LIMIT %6")
                   .arg(stored.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                        counts ? QStringLiteral(", t.") + quoted(k.trigramColumn) : QString(),
                        quoted(k.keyTable), quoted(k.table))
                   .arg(kRowsPerSlice));
    QStringList assigned;
    for (int i = 0; i < written.size(); ++i)
        assigned << QStringLiteral("?%1").arg(i + 2);
    Each write(db, QStringLiteral("UPDATE main.%1 SET (%2) = (%3) WHERE id = ?1")
                       .arg(quoted(k.keyTable), written.join(QStringLiteral(", ")),
                            assigned.join(QStringLiteral(", "))));
    if (!read.st || !write.q.st) return sqlite3_errcode(db);
    const int n = int(derived.size());
    qint64 rowsWritten = 0;
    for (std::int64_t after = std::numeric_limits<std::int64_t>::min();;) {
        sqlite3_reset(read.st);
        sqlite3_bind_int64(read.st, 1, after);
        std::vector<NewValues> changed;
        qint64 readNow = 0;
        int rc;
        while ((rc = sqlite3_step(read.st)) == SQLITE_ROW) {
            ++readNow;
            after = sqlite3_column_int64(read.st, 0);
            bool differs = false;
            for (int i = 0; i < n && !differs; ++i)
                differs = !sameValue(sqlite3_column_value(read.st, 1 + i),
                                     sqlite3_column_value(read.st, 1 + n + i));
            if (!differs) continue;
            NewValues row;
            row.id = after;
            for (int i = 0; i < n; ++i)
                row.values.push_back(sqlite3_value_dup(sqlite3_column_value(read.st, 1 + n + i)));
            if (counts) {
                // The grams the index holds for the row are those of its key as stored.
                const int keyAt = 1 + int(titleKey), titleAt = 1 + 2 * n;
                std::vector<std::int64_t> before, now;
                if (sameValue(sqlite3_column_value(read.st, keyAt),
                              sqlite3_column_value(read.st, keyAt + n))) {
                    now = titleGrams(read.st, titleAt);
                    before = now;
                } else {
                    if (sqlite3_column_type(read.st, keyAt) != SQLITE_NULL) {
                        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(read.st, keyAt));
                        before = distinctGrams(spanish::gramsOfKey(
                            std::string_view(key ? key : "",
                                             std::size_t(sqlite3_column_bytes(read.st, keyAt))),
                            true));
                    }
                    now = titleGrams(read.st, titleAt);
                }
                if (before != now && ++titlesChanged > titlesInPlace) titlesMadeAgain = true;
                if (titlesMadeAgain) {
                    changes = {};
                } else if (before != now) {
                    std::vector<std::int64_t> dropped, added;
                    std::set_difference(before.begin(), before.end(), now.begin(), now.end(),
                                        std::back_inserter(dropped));
                    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                                        std::back_inserter(added));
                    for (const std::int64_t g : dropped)
                        changes.drop.emplace_back(g, after);
                    for (const std::int64_t g : added)
                        changes.add.emplace_back(g, after);
                }
                row.gramCount = qint64(now.size());
            }
            changed.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) return rc;
        sqlite3_reset(read.st);
        for (const NewValues& row : changed) {
            sqlite3_bind_int64(write.q.st, 1, row.id);
            for (int i = 0; i < int(row.values.size()); ++i)
                sqlite3_bind_value(write.q.st, i + 2, row.values[std::size_t(i)]);
            if (row.gramCount) sqlite3_bind_int64(write.q.st, int(row.values.size()) + 2, *row.gramCount);
            if (int w = write.run(row.id); w != SQLITE_OK) return w;
        }
        rowsWritten += qint64(changed.size());
        parts.add(readNow);
        if (readNow < kRowsPerSlice) break;
    }
    qCDebug(lcDatabase, "%lld ms: the key rows of %s read, %lld written", took.elapsed(), k.table,
            rowsWritten);
    if (titlesMadeAgain) {
        qCDebug(lcDatabase, "%lld titles of %s read otherwise: its title index is made again", titlesChanged,
                k.table);
        if (int rc = makeTitleIndex(db, k, rows); rc != SQLITE_OK) return rc;
        const QStringList ofTheIndex = triggersOfTheTitleIndex(k);
        if (int rc = putTriggersInPlace(db, &ofTheIndex); rc != SQLITE_OK) return rc;
    } else if (grams) {
        std::sort(changes.drop.begin(), changes.drop.end());
        std::sort(changes.add.begin(), changes.add.end());
        if (int rc = writeGramChanges(db, k, changes); rc != SQLITE_OK) return rc;
        qCDebug(lcDatabase, "%lld titles of %s read otherwise (%zu title index rows removed, %zu added)",
                titlesChanged, k.table, changes.drop.size(), changes.add.size());
    }
    return indexesInPlace(db, k, rows, parts);
}

// ---- building a title index beside the program ----------------------------------------------

// What the engine (or the system) said of a builder's failure, read where it failed: the rollback
// of the write transaction that follows clears the engine's own account, and the log would then
// read "not an error (código 0)".
struct EngineAccount {
    int code = SQLITE_OK;
    QString text;
    // Keeps the first failure told (the reason; what follows is its consequence) and returns `rc`.
    int note(sqlite3* db, int rc, const QString& why = {}) {
        if (rc == SQLITE_OK || code != SQLITE_OK) return rc;
        const int engine = sqlite3_extended_errcode(db);
        if (!why.isEmpty()) {
            code = rc;
            text = why;
        } else if (engine != SQLITE_OK && (engine & 0xFF) == (rc & 0xFF)) {
            code = engine;
            text = QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            code = rc;
            text = QString::fromUtf8(sqlite3_errstr(rc));
        }
        return rc;
    }
};

// A write transaction of the builder's: taken when the program's own write is done. A failed
// commit is noted in `account` before the rollback.
struct Write {
    sqlite3* db;
    EngineAccount* account = nullptr;
    bool open = false;
    explicit Write(sqlite3* d, EngineAccount* a = nullptr) : db(d), account(a) {
        open = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!open && account) account->note(db, sqlite3_extended_errcode(db));
    }
    Write(Write&& other) noexcept
        : db(other.db), account(other.account), open(std::exchange(other.open, false)) {}
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;
    Write& operator=(Write&&) = delete;
    int commit() {
        if (!open) return SQLITE_BUSY;
        open = false;
        const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            if (account) account->note(db, rc);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return rc;
    }
    ~Write() {
        if (open) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
};

// How long one write transaction of the builder's runs: the program's own save waits for it; and
// the pause between two, in which a save that waited takes the file.
constexpr qint64 kWriteMs = 60;
constexpr int kPauseMs = 4;

// The claim of the work beside the program on a file: the title index is built by one copy alone.
const QString kTitleWork = QStringLiteral("índice de títulos");

// What a builder read of each key row: its print (the titles written since change it) and the count
// of its title's grams, in row order.
struct KeyRead {
    std::int64_t id = 0, print = 0, grams = 0;
};

std::vector<KeyRead> printsOf(sqlite3* db, const SearchKeyTable& k) {
    std::vector<KeyRead> out;
    Query q(db, QStringLiteral("SELECT id, %1 FROM main.%2 ORDER BY id")
                    .arg(quoted(kPrintColumn), quoted(k.keyTable)));
    while (q.row())
        out.push_back({sqlite3_column_int64(q.st, 0), sqlite3_column_int64(q.st, 1), 0});
    return out;
}

// The tables a builder writes the new index into, beside the index they will replace.
QString newGramTable(const SearchKeyTable& k) {
    return schema::trigramTable(k) + QStringLiteral("_nuevos");
}
QString newCountTable(const SearchKeyTable& k) {
    return schema::trigramCountTable(k) + QStringLiteral("_nuevos");
}

bool newTablesLeft(sqlite3* db) {
    for (const SearchKeyTable& k : schema::searchKeyTables())
        if (k.trigramColumn && (!fileobjects::typeOf(db, newGramTable(k)).isEmpty() ||
                                !fileobjects::typeOf(db, newCountTable(k)).isEmpty()))
            return true;
    return false;
}

int dropNewTables(sqlite3* db, const SearchKeyTable& k) {
    int rc = fileobjects::dropNamed(db, newGramTable(k));
    return rc == SQLITE_OK ? fileobjects::dropNamed(db, newCountTable(k)) : rc;
}

// What a stopped or failed build wrote goes at once, in a write transaction of its own. The removal
// itself writes a few pages: a disk that another program filled may refuse it, so it is tried
// again, the log copied into the file between tries, until it goes or the program closes (the next
// builder, or the next open, removes it then), for a couple of minutes at most.
constexpr int kDiscardTries = 60; // about two minutes

bool discardNewTables(sqlite3* db, const SearchKeyTable& k, const std::function<bool()>& stop = {}) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (int attempt = 0;; ++attempt) {
        EngineAccount why;
        {
            Write w(db, &why);
            if (w.open && why.note(db, dropNewTables(db, k)) == SQLITE_OK && w.commit() == SQLITE_OK)
                return true;
        }
        if (attempt == kDiscardTries) return false;
        if (attempt == 0)
            logEngineFailure(why.code, why.text,
                             QStringLiteral("Quitar el índice de títulos a medio hacer de %1")
                                 .arg(QLatin1String(k.table)));
        for (int waited = 0; waited < std::min(2000, 25 << std::min(attempt, 8)); waited += 25) {
            if (stop && stop()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        sqlite3_exec(db, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
    }
}

std::atomic<qint64> g_roomKept{qint64(32) << 20};

// A gram row takes about this many bytes of the file, its page's share included.
constexpr qint64 kBytesPerGramRow = 24;

// Whether the disk of the file has room for `rows` more gram rows and the room the builder leaves
// to the firm's own saves: a builder that would fill the disk stops before, and leaves the room to
// remove what it wrote. Unknown room counts as enough.
bool roomFor(sqlite3* db, qint64 rows) {
    const char* file = sqlite3_db_filename(db, "main");
    if (!file || !*file) return true;
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(QFileInfo(QString::fromUtf8(file)).absolutePath()).constData(), &disk) !=
        0)
        return true;
    const qint64 room = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    if (room >= rows * kBytesPerGramRow + g_roomKept.load()) return true;
    qCWarning(lcDatabase, "the title index is left to be built: %lld MB free on the disk, %lld MB wanted",
              room >> 20, (rows * kBytesPerGramRow + g_roomKept.load()) >> 20);
    return false;
}

// How a build ended without a failure.
enum class Built { InPlace, NothingToDo, Stopped, ClaimLost, NoRoom };

// The builder's write transactions: each one is taken only while the file still names this builder
// as the holder of the claim (another copy takes it over only from a holder it finds dead).
struct ClaimedWrites {
    sqlite3* db;
    const WorkClaim& claim;
    EngineAccount& account;
    bool lost = false;
    bool any = false;
    // A write transaction of the builder's, or none (`lost` says whether the claim went).
    std::optional<Write> begin() {
        // The program's saves that waited for the last write go first.
        if (any) std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
        any = true;
        std::optional<Write> w(std::in_place, db, &account);
        if (!w->open) return std::nullopt;
        if (!claim.stillOurs(db)) {
            lost = true;
            return std::nullopt;
        }
        return w;
    }
};

int buildTitleIndex(sqlite3* db, const SearchKeyTable& k, const WorkClaim& claim,
                    const std::function<bool()>& stop, const std::function<void()>& afterReading,
                    Built* built, EngineAccount& why) {
    const QString grams = schema::trigramTable(k), counts = schema::trigramCountTable(k);
    const QString newGrams = newGramTable(k), newCounts = newCountTable(k);
    ClaimedWrites writes{db, claim, why};
    *built = Built::ClaimLost;
    {
        auto w = writes.begin();
        if (!w) return writes.lost ? SQLITE_OK : why.note(db, sqlite3_extended_errcode(db));
        // Tables of that name are a dead holder's: no live builder writes without the claim.
        int rc = dropNewTables(db, k);
        if (rc == SQLITE_OK && (!titleIndexToBuild(db, k) || !hasCurrentShape(db, k))) {
            *built = Built::NothingToDo;
            return w->commit();
        }
        QStringList tables = trigramTableSql(k);
        tables[0].replace(quoted(grams), quoted(newGrams));
        tables[1].replace(quoted(counts), quoted(newCounts));
        for (const QString& sql : tables)
            if (rc == SQLITE_OK) rc = exec(db, sql);
        if (rc == SQLITE_OK) rc = w->commit();
        if (rc != SQLITE_OK) return why.note(db, rc);
    }
    QElapsedTimer took;
    took.start();
    const char* file = sqlite3_db_filename(db, "main");
    GramSorter sorted(QFileInfo(QString::fromUtf8(file ? file : "")).absolutePath());
    std::vector<KeyRead> read;
    // The titles as read, by row: the grams they gave are what a title written since takes out.
    QByteArray texts;
    std::vector<std::pair<std::int64_t, qsizetype>> textAt; // row id, where its title starts in texts
    {
        if (int rc = exec(db, QStringLiteral("BEGIN")); rc != SQLITE_OK) return why.note(db, rc);
        read = printsOf(db, k);
        // The statement ends before the read transaction does, wherever the reading stops.
        auto titles =
            std::make_unique<Query>(db, QStringLiteral("SELECT rowid, %1 FROM main.%2 ORDER BY rowid")
                                            .arg(quoted(k.trigramColumn), quoted(k.table)));
        int rc = titles->st ? SQLITE_OK : sqlite3_errcode(db);
        auto key = read.begin();
        for (std::size_t n = 0; rc == SQLITE_OK; ++n) {
            const int step = sqlite3_step(titles->st);
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) {
                rc = why.note(db, step);
                break;
            }
            if (n % 4096 == 0 && stop && stop()) {
                rc = SQLITE_INTERRUPT;
                break;
            }
            const std::int64_t id = sqlite3_column_int64(titles->st, 0);
            const std::vector<std::int64_t> values = titleGrams(titles->st, 1);
            for (const std::int64_t g : values)
                if (!sorted.add(g, id)) rc = why.note(db, SQLITE_FULL, sorted.failure());
            while (key != read.end() && key->id < id)
                ++key;
            if (key != read.end() && key->id == id) key->grams = qint64(values.size());
            textAt.emplace_back(id, texts.size());
            texts.append(reinterpret_cast<const char*>(sqlite3_column_text(titles->st, 1)),
                         sqlite3_column_bytes(titles->st, 1));
        }
        titles.reset();
        exec(db, QStringLiteral("COMMIT"));
        if (rc == SQLITE_INTERRUPT) {
            *built = Built::Stopped;
            discardNewTables(db, k, stop);
            return SQLITE_OK;
        }
        if (rc == SQLITE_OK && !sorted.finish()) rc = why.note(db, SQLITE_FULL, sorted.failure());
        if (rc != SQLITE_OK) return why.note(db, rc);
    }
    qCDebug(lcDatabase, "%lld ms: the titles of %s read (%zu grams)", took.elapsed(), k.table, sorted.rows());
    if (afterReading) afterReading();
    const auto stopped = [&](qint64 rowsLeft) {
        if (!roomFor(db, rowsLeft)) {
            *built = Built::NoRoom;
        } else {
            if (!stop || !stop()) return false;
            *built = Built::Stopped;
        }
        discardNewTables(db, k, stop);
        return true;
    };
    // The gram rows and each gram's count, in gram order, in write transactions of a few dozen
    // milliseconds; the prints of what was written, to be read back before the index goes in place.
    std::uint64_t rowsPrint = 0, countsPrint = 0;
    qint64 rowsWritten = 0;
    {
        Each addRow(
            db, QStringLiteral("INSERT INTO main.%1 (trigrama, id) VALUES (?1, ?2)").arg(quoted(newGrams)));
        Each addCount(
            db,
            QStringLiteral("INSERT INTO main.%1 (trigrama, filas) VALUES (?1, ?2)").arg(quoted(newCounts)));
        GramSorter::Row row;
        bool more = sorted.next(row);
        std::int64_t gram = 0, ofGram = 0;
        while (more) {
            if (stopped(qint64(sorted.rows()) - rowsWritten)) return SQLITE_OK;
            auto w = writes.begin();
            if (!w) return writes.lost ? SQLITE_OK : why.note(db, sqlite3_extended_errcode(db));
            QElapsedTimer writing;
            writing.start();
            for (int n = 0; more && (n % 1024 != 0 || writing.elapsed() < kWriteMs); ++n) {
                if (ofGram > 0 && row.first != gram) {
                    if (int rc = addCount.run(gram, ofGram); rc != SQLITE_OK) return why.note(db, rc);
                    countsPrint += gramRowPrint(gram, ofGram);
                    ofGram = 0;
                }
                if (int rc = addRow.run(row.first, row.second); rc != SQLITE_OK) return why.note(db, rc);
                rowsPrint += gramRowPrint(row.first, row.second);
                ++rowsWritten;
                gram = row.first;
                ++ofGram;
                more = sorted.next(row);
            }
            if (!more && ofGram > 0) {
                if (int rc = addCount.run(gram, ofGram); rc != SQLITE_OK) return why.note(db, rc);
                countsPrint += gramRowPrint(gram, ofGram);
            }
            if (int rc = w->commit(); rc != SQLITE_OK) return why.note(db, rc);
        }
        if (sorted.failed()) return why.note(db, SQLITE_IOERR_READ, sorted.failure());
    }
    // Each key row counts its title's grams (a start that leaves the index to be built leaves the
    // counts empty); a key row written since the read has its count from the program's triggers.
    {
        Each count(db, QStringLiteral("UPDATE main.%1 SET %2 = ?1 WHERE id = ?2 AND %3 = ?3")
                           .arg(quoted(k.keyTable), quoted(kTrigramsColumn), quoted(kPrintColumn)));
        auto next = read.begin();
        while (next != read.end()) {
            if (stopped(0)) return SQLITE_OK;
            auto w = writes.begin();
            if (!w) return writes.lost ? SQLITE_OK : why.note(db, sqlite3_extended_errcode(db));
            QElapsedTimer writing;
            writing.start();
            for (int n = 0; next != read.end() && (n % 1024 != 0 || writing.elapsed() < kWriteMs);
                 ++next, ++n) {
                sqlite3_bind_int64(count.q.st, 3, next->print);
                if (int rc = count.run(next->grams, next->id); rc != SQLITE_OK) return why.note(db, rc);
            }
            if (int rc = w->commit(); rc != SQLITE_OK) return why.note(db, rc);
        }
    }
    qCDebug(lcDatabase, "%lld ms: the title index of %s written", took.elapsed(), k.table);
    if (stopped(0)) return SQLITE_OK;
    // The index goes in place only whole: what the new tables hold is read back and must be what
    // the titles gave.
    {
        if (int rc = exec(db, QStringLiteral("BEGIN")); rc != SQLITE_OK) return why.note(db, rc);
        std::uint64_t rowsFound = 0, countsFound = 0;
        qint64 rowsRead = 0;
        bool readBack = false;
        {
            Query back(db, QStringLiteral("SELECT trigrama, id FROM main.%1").arg(quoted(newGrams)));
            while (back.row()) {
                rowsFound += gramRowPrint(sqlite3_column_int64(back.st, 0), sqlite3_column_int64(back.st, 1));
                ++rowsRead;
            }
            Query countsBack(db,
                             QStringLiteral("SELECT trigrama, filas FROM main.%1").arg(quoted(newCounts)));
            while (countsBack.row())
                countsFound += gramRowPrint(sqlite3_column_int64(countsBack.st, 0),
                                            sqlite3_column_int64(countsBack.st, 1));
            readBack = back.st && countsBack.st;
        }
        const bool whole =
            readBack && rowsRead == rowsWritten && rowsFound == rowsPrint && countsFound == countsPrint;
        exec(db, QStringLiteral("COMMIT"));
        if (!whole) {
            qCWarning(lcDatabase,
                      "the new title index of %s is not whole (%lld of %lld rows read back): it is dropped",
                      k.table, rowsRead, rowsWritten);
            return why.note(db, SQLITE_CORRUPT,
                            QStringLiteral("the new title index read back is not what was written"));
        }
    }
    qCDebug(lcDatabase, "%lld ms: the new title index of %s read back whole", took.elapsed(), k.table);

    auto w = writes.begin();
    if (!w) return writes.lost ? SQLITE_OK : why.note(db, sqlite3_extended_errcode(db));
    // A start may have made the key table or the index again meanwhile.
    if (!titleIndexToBuild(db, k) || !hasCurrentShape(db, k) ||
        fileobjects::typeOf(db, newGrams) != QLatin1String("table") ||
        fileobjects::typeOf(db, newCounts) != QLatin1String("table")) {
        *built = Built::NothingToDo;
        int rc = dropNewTables(db, k);
        return rc == SQLITE_OK ? w->commit() : why.note(db, rc);
    }
    // The titles written since the read: their key rows' prints changed, came or went.
    const std::vector<KeyRead> now = printsOf(db, k);
    std::vector<std::int64_t> written;
    {
        auto before = read.begin();
        for (const KeyRead& r : now) {
            for (; before != read.end() && before->id < r.id; ++before)
                written.push_back(before->id);
            if (before != read.end() && before->id == r.id) {
                if (before->print != r.print) written.push_back(r.id);
                ++before;
            } else {
                written.push_back(r.id);
            }
        }
        for (; before != read.end(); ++before)
            written.push_back(before->id);
    }
    QStringList statements{
        QStringLiteral("DROP TABLE main.%1").arg(quoted(grams)),
        QStringLiteral("ALTER TABLE main.%1 RENAME TO %2").arg(quoted(newGrams), quoted(grams)),
        QStringLiteral("ALTER TABLE main.%1 RENAME TO %2").arg(quoted(newCounts), quoted(counts)),
    };
    for (const QString& sql : statements)
        if (int rc = exec(db, sql); rc != SQLITE_OK) return why.note(db, rc);
    // The index's own triggers, and no other: one that another program dropped meanwhile stays
    // missing, so that the next start compares what it let through.
    const QStringList ofTheIndex = triggersOfTheTitleIndex(k);
    if (int rc = putTriggersInPlace(db, &ofTheIndex); rc != SQLITE_OK) return why.note(db, rc);
    if (!written.empty()) {
        Each drop(db,
                  QStringLiteral("DELETE FROM main.%1 WHERE trigrama = ?1 AND id = ?2").arg(quoted(grams)));
        Each add(db,
                 QStringLiteral("INSERT OR IGNORE INTO main.%1 (trigrama, id) SELECT g.value, t.rowid FROM "
                                "main.%2 t, es_trigramas(t.%3) g WHERE t.rowid = ?1")
                     .arg(quoted(grams), quoted(k.table), quoted(k.trigramColumn)));
        for (const std::int64_t id : written) {
            const auto at = std::lower_bound(textAt.begin(), textAt.end(), std::make_pair(id, qsizetype(0)));
            if (at != textAt.end() && at->first == id) {
                const qsizetype end = std::next(at) == textAt.end() ? texts.size() : std::next(at)->second;
                for (const spanish::Gram& g : spanish::grams(
                         std::string_view(texts.constData() + at->second, std::size_t(end - at->second)),
                         true))
                    if (int rc = drop.run(g.value, id); rc != SQLITE_OK) return why.note(db, rc);
            }
            if (int rc = add.run(id); rc != SQLITE_OK) return why.note(db, rc);
        }
    }
    const int rc = w->commit();
    if (rc == SQLITE_OK) *built = Built::InPlace;
    qCDebug(lcDatabase, "%lld ms: the title index of %s in place (%zu titles written meanwhile)",
            took.elapsed(), k.table, written.size());
    return why.note(db, rc);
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
    return dates::registerOn(db);
}

KeyState compare(sqlite3* db, bool leavingWaitingRows) {
    KeyState state;
    // Only a list as this version keeps it says what waits.
    leavingWaitingRows = leavingWaitingRows && waitingListInPlace(db);
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        QElapsedTimer took;
        took.start();
        if (!keysInStep(db, k, leavingWaitingRows)) {
            state.staleTables << QLatin1String(k.keyTable);
        } else if (k.trigramColumn) {
            if (titleIndexToBuild(db, k))
                state.titleIndexesToBuild << schema::trigramTable(k);
            else if (!titleIndexBuilt(db, k) || !titlesInStep(db, k, leavingWaitingRows))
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
        const bool shaped = hasCurrentShape(db, k);
        sound = sound && shaped;
        if (shaped) b.listingIndexesToBuild << listingIndexesForTheBuilder(db, k).value_or(QStringList());
        if (k.trigramColumn && !titleIndexBuilt(db, k)) {
            if (titleIndexToBuild(db, k))
                b.titleIndexesToBuild << schema::trigramTable(k);
            else
                sound = false;
        }
    }
    sound = sound && triggersNotInPlace(db).isEmpty();
    if (sound) {
        Query waiting(db, QStringLiteral(
                              "SELECT count(*), EXISTS (SELECT 1 FROM main.%1 WHERE tabla = %2) FROM main.%1")
                              .arg(quoted(kWaiting), sqlText(kCompareMark)));
        sound = waiting.row();
        if (sound) {
            b.waiting = sqlite3_column_int64(waiting.st, 0);
            b.compareAsked = sqlite3_column_int(waiting.st, 1) != 0;
        }
    }
    b.rulesAsked = !rulesAskedIn(db).empty();
    b.sound = sound && !b.compareAsked && !b.rulesAsked;
    b.newTablesLeft = newTablesLeft(db);
    return b;
}

bool lastRowsKeyed(sqlite3* db) {
    // The ends of each table, then of its keys, each read on its own: no read of the keys here is a read
    // through them.
    const auto ends = [db](const QString& sql, QByteArray* out) {
        Query q(db, sql);
        if (!q.row()) return false;
        *out = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0)));
        return true;
    };
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        QByteArray rows, keys;
        // Each end a select of its own, which reads one row of the b-tree.
        const QString sql =
            QStringLiteral("SELECT (SELECT min(%2) FROM main.%1) || ' ' || (SELECT max(%2) FROM main.%1)");
        if (!ends(sql.arg(quoted(k.table), QStringLiteral("rowid")), &rows) ||
            !ends(sql.arg(quoted(k.keyTable), QStringLiteral("id")), &keys) || rows != keys)
            return false;
    }
    return true;
}

WaitingRows waitingRows(sqlite3* db) {
    WaitingRows w;
    if (!waitingListInPlace(db)) return w;
    Query q(db, QStringLiteral(
                    "SELECT tabla, count(DISTINCT id) FROM main.%1 WHERE substr(tabla, 1, 1) <> %2 GROUP "
                    "BY tabla ORDER BY tabla")
                    .arg(quoted(kWaiting), sqlText(kCompareMark)));
    while (q.row()) {
        w.tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q.st, 0)));
        w.rows += sqlite3_column_int64(q.st, 1);
    }
    return w;
}

QStringList namesInTheWay(sqlite3* db) {
    QStringList out;
    for (const SearchKeyTable& k : schema::searchKeyTables())
        for (const QString& index : keyIndexes(k)) {
            const QString name = index.section(QLatin1Char('"'), 1, 1);
            if (fileobjects::typeOf(db, name) == QLatin1String("table")) out << name;
        }
    return out;
}

QString namesInTheWayText(const QStringList& taken) {
    return QStringLiteral(
               "La base de datos tiene %1 que no es del programa con un nombre que el programa "
               "usa para los índices de sus claves de búsqueda y de los listados (%2). Cámbiele el "
               "nombre, o bórrela si no hace falta, con el programa con que se creó, y vuelva a "
               "abrir Torvane.")
        .arg(taken.size() == 1 ? QStringLiteral("una tabla") : QStringLiteral("tablas"),
             taken.join(QStringLiteral(", ")));
}

int askForComparison(sqlite3* db) {
    // A list that is not in place makes the start compare anyway.
    if (!waitingListInPlace(db)) return SQLITE_OK;
    return exec(db,
                QStringLiteral("INSERT INTO main.%1 (tabla, id) SELECT %2, 0 WHERE NOT EXISTS (SELECT 1 FROM "
                               "main.%1 WHERE tabla = %2)")
                    .arg(quoted(kWaiting), sqlText(kCompareMark)));
}

int askForRule(sqlite3* db, Rule rule) {
    if (!waitingListInPlace(db)) return SQLITE_OK;
    return exec(db,
                QStringLiteral("INSERT INTO main.%1 (tabla, id) SELECT %2, 0 WHERE NOT EXISTS (SELECT 1 FROM "
                               "main.%1 WHERE tabla = %2)")
                    .arg(quoted(kWaiting), sqlText(ruleMark(rule))));
}

int changeInPlace(sqlite3* db, const Progress& progress) {
    const std::vector<Rule> rules = rulesAskedIn(db);
    if (rules.empty()) return SQLITE_OK;
    QElapsedTimer took;
    took.start();
    Parts parts{progress};
    parts.step(QStringLiteral("Actualizando las claves de búsqueda y de los listados…"));
    // The tables changed in place: those that stand with the bookkeeping of an earlier version, and
    // lack no column but of the rules asked. The others are the start's to compare and make again.
    std::vector<std::pair<const SearchKeyTable*, qint64>> inPlace;
    parts.total = 1;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        if (fileobjects::typeOf(db, QLatin1String(k.keyTable)) != QLatin1String("table")) continue;
        QStringList ofTheRules;
        for (const Rule rule : rules)
            for (const Derived& d : derivedBy(k, rule))
                ofTheRules << d.column;
        const QStringList found = columnsOf(db, QLatin1String(k.keyTable));
        bool changeable = found.contains(QStringLiteral("id"));
        for (const auto& column : keyTableColumns(k))
            changeable = changeable && (found.contains(column.first) || ofTheRules.contains(column.first));
        if (!changeable) {
            qCDebug(lcDatabase, "%s is left to the start's comparison", k.keyTable);
            continue;
        }
        const qint64 rows = rowsOf(db, k);
        if (rows < 0) return sqlite3_errcode(db);
        inPlace.emplace_back(&k, rows);
        parts.total +=
            rows +
            rows * qint64(indexesNotInPlace(db, indexesMadeAtOnce(k, rows)).value_or(QStringList()).size()) /
                4;
    }
    // The writes leave no marks (the list is emptied of what they would note), and the counts of a
    // title index's grams are written once a gram.
    int wasOn = 1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &wasOn);
    const auto backOn =
        qScopeGuard([&] { sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, wasOn, nullptr); });
    for (const auto& [k, rows] : inPlace) {
        parts.step(QStringLiteral("Actualizando las claves de búsqueda y de los listados (%1)…")
                       .arg(QLatin1String(k->table)));
        if (int rc = changeOneInPlace(db, *k, rules, rows, parts); rc != SQLITE_OK) return rc;
    }
    QStringList marks;
    for (const Rule rule : rules)
        marks << sqlText(ruleMark(rule));
    if (int rc = exec(db, QStringLiteral("DELETE FROM main.%1 WHERE tabla IN (%2)")
                              .arg(quoted(kWaiting), marks.join(QStringLiteral(", "))));
        rc != SQLITE_OK)
        return rc;
    parts.what.clear();
    parts.add(parts.total);
    qCDebug(lcDatabase, "%lld ms: the key tables changed in place", took.elapsed());
    return statistics::gatherMissing(db);
}

int putReplaceMarksInPlace(sqlite3* db) {
    // Without the list (a file whose bookkeeping the start makes) they would note into nothing.
    if (!waitingListInPlace(db)) return SQLITE_OK;
    QStringList names;
    for (const SearchKeyTable& k : schema::searchKeyTables())
        for (const auto& t : replaceMarkTriggers(k))
            names << t.first;
    return putTriggersInPlace(db, &names);
}

int keyWaitingRows(sqlite3* db, const Progress& progress) {
    QElapsedTimer took;
    took.start();
    // What is done is told from the first moment; its parts once they are counted.
    Parts parts{progress};
    parts.step(QStringLiteral("Preparando las claves de búsqueda y de los listados…"));
    int rc =
        exec(db, QStringLiteral("DROP TABLE IF EXISTS temp.claves_ahora; CREATE TEMP TABLE claves_ahora AS "
                                "SELECT n, tabla, id, trigrama, antes FROM main.%1")
                     .arg(quoted(kWaiting)));
    // The parts: a row keyed again is one, a table made again whole its making's.
    std::vector<Noted> noted;
    parts.total = 1;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        noted.push_back(rc == SQLITE_OK ? notedRows(db, k) : Noted{});
        parts.total +=
            noted.back().whole ? partsOfMaking(k, noted.back().rows) : qint64(noted.back().ids.size());
    }
    // Rows keyed one by one touch a page here and a page there, each once: a small cache does, and
    // keeps the memory of a start after another program's day of work that of any start. A table
    // made again whole sorts its indexes in the cache its caller gave.
    const bool rowByRow = std::none_of(noted.begin(), noted.end(), [](const Noted& n) { return n.whole; });
    const qint64 cache = countOf(db, QStringLiteral("PRAGMA cache_size"));
    if (rowByRow) exec(db, QStringLiteral("PRAGMA cache_size=%1").arg(kRowByRowCacheKib));
    const auto cacheBack = qScopeGuard([&] {
        if (rowByRow) exec(db, QStringLiteral("PRAGMA cache_size=%1").arg(cache));
    });
    QStringList madeAgain, grown;
    for (std::size_t i = 0; i < noted.size(); ++i) {
        const SearchKeyTable& k = schema::searchKeyTables()[i];
        if (rc == SQLITE_OK) rc = keyAgain(db, k, noted[i], parts);
        if (noted[i].whole) {
            madeAgain << triggersOfTheKeys(k);
            grown << QLatin1String(k.table);
        }
    }
    // A key table made again whole came without its triggers (and those alone).
    if (rc == SQLITE_OK && !madeAgain.isEmpty()) rc = putTriggersInPlace(db, &madeAgain);
    parts.what.clear();
    parts.add(1);
    // What the keying wrote was noted too: the list ends empty.
    if (rc == SQLITE_OK)
        rc = exec(db,
                  QStringLiteral("DELETE FROM main.%1; DROP TABLE temp.claves_ahora").arg(quoted(kWaiting)));
    qCDebug(lcDatabase, "%lld ms: the list of waiting rows emptied", took.elapsed());
    // Statistics for the tables an import grew, whatever they had, and for the key tables it made
    // whole; a few rows keyed change none (the connection's own check sees to a table grown from a
    // handful of rows, Connection::keyRowsWrittenElsewhere()).
    if (rc == SQLITE_OK && !grown.isEmpty()) rc = statistics::gatherAgain(db, grown);
    if (rc == SQLITE_OK && !madeAgain.isEmpty()) rc = statistics::gatherMissing(db);
    qCDebug(lcDatabase, "%lld ms: the rows written since the last start keyed", took.elapsed());
    return rc;
}

void setRoomKeptOnDisk(qint64 bytes) {
    g_roomKept = bytes;
}

void setListingIndexesMadeAtOnce(qint64 rows) {
    g_listingIndexesAtOnce = rows;
}

void setTitlesBuiltAtOnce(qint64 rows) {
    g_titlesBuiltAtOnce = rows;
}

qint64 titlesBuiltAtOnce() {
    return g_titlesBuiltAtOnce.load();
}

// The statement that makes a listing's index beside the program, while it runs (a second and more on a
// large firm, holding the file's write lock): the program's save that finds the file taken stops it
// (yieldToTheProgramsWrite()), and the index is made again once the program has let the file alone
// for kQuietMs, so that no save waits for it.
std::mutex g_makingMutex;
sqlite3* g_making = nullptr;
std::atomic<qint64> g_programWroteAt{std::numeric_limits<qint64>::min() / 2};
constexpr qint64 kQuietMs = 400;

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The listing indexes the start left, first of the builder's work (the court rounds read by them),
// each in a write transaction of its own, begun while the program leaves the file alone and given up
// for a while as soon as the program's save waits for it.
int makeListingIndexes(sqlite3* db, const std::function<bool()>& stop) {
    // The engine sorts an index's rows in runs of the cache's size: runs of 2 MB take less time than
    // one sort in the builder's cache (as in the start's making).
    const qint64 cache = countOf(db, QStringLiteral("PRAGMA cache_size"));
    exec(db, QStringLiteral("PRAGMA cache_size=-2048"));
    const auto cacheBack = qScopeGuard([&] { exec(db, QStringLiteral("PRAGMA cache_size=%1").arg(cache)); });
    // Those in court order first, of every table (none is left by a start that made its key table,
    // but another copy's start or a tool may have dropped one), then those by date.
    std::vector<std::pair<const SearchKeyTable*, QStringList>> work;
    for (const bool inCourtOrder : {true, false})
        for (const SearchKeyTable& k : schema::searchKeyTables()) {
            if (!hasObject(db, "table", QLatin1String(k.keyTable))) continue;
            work.emplace_back(&k, inCourtOrder ? listingIndexes(k, true) : listingIndexesByDate(k));
        }
    for (const auto& [table, listings] : work) {
        const SearchKeyTable& k = *table;
        const std::optional<QStringList> toMake = indexesNotInPlace(db, listings);
        if (!toMake) return sqlite3_errcode(db);
        const SortedOnThreads threads(db, toMake->isEmpty() ? 0 : keyRowsOf(db, k));
        for (qsizetype i = 0; i < toMake->size(); ++i) {
            const QString& sql = toMake->at(i);
            while (steadyMs() - g_programWroteAt.load() < kQuietMs) {
                if (stop && stop()) return SQLITE_OK;
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            if (stop && stop()) return SQLITE_OK;
            const QString name = sql.section(QLatin1Char('"'), 1, 1);
            QElapsedTimer took;
            took.start();
            EngineAccount why;
            Write write(db, &why);
            int rc = write.open ? SQLITE_OK : SQLITE_BUSY;
            // Looked at again under the write lock: another copy's start may have made it meanwhile.
            std::optional<QStringList> still;
            if (rc == SQLITE_OK && !(still = indexesNotInPlace(db, QStringList{sql})))
                rc = why.note(db, sqlite3_errcode(db));
            if (rc == SQLITE_OK && !still->isEmpty()) {
                if (fileobjects::typeOf(db, name) == QLatin1String("index"))
                    rc = why.note(db, exec(db, QStringLiteral("DROP INDEX main.%1").arg(quoted(name))));
                if (rc == SQLITE_OK) rc = why.note(db, fileobjects::clearForIndex(db, name));
                if (rc == SQLITE_OK) {
                    {
                        const std::lock_guard making(g_makingMutex);
                        g_making = db;
                    }
                    rc = exec(db, sql);
                    const std::lock_guard making(g_makingMutex);
                    g_making = nullptr;
                    // The program's save took the file: the index is made again later, whole.
                    if ((rc & 0xFF) == SQLITE_INTERRUPT) {
                        qCDebug(lcDatabase, "%lld ms: %s given up for a save of the program", took.elapsed(),
                                qUtf8Printable(name));
                        --i;
                        continue;
                    }
                    rc = why.note(db, rc);
                }
                // The index's statistics come with it: a plan made by guesses about a new index
                // (SQLite took it for one that has to be read whole) would stand until they come.
                if (rc == SQLITE_OK)
                    rc = why.note(db, statistics::gatherAgain(db, {QString::fromLatin1(k.keyTable)}));
            }
            if (rc == SQLITE_OK) rc = write.commit();
            if (rc != SQLITE_OK) {
                logEngineFailure(
                    why.code, why.text,
                    QStringLiteral("Preparar los índices de los listados de %1").arg(QLatin1String(k.table)));
                return rc;
            }
            qCDebug(lcDatabase, "%lld ms: %s (beside the program)", took.elapsed(),
                    qUtf8Printable(sql.left(120)));
        }
    }
    return SQLITE_OK;
}

void holdTheBuilderAMoment() {
    g_programWroteAt = steadyMs();
}

void yieldToTheProgramsWrite() {
    holdTheBuilderAMoment();
    const std::lock_guard making(g_makingMutex);
    if (g_making) sqlite3_interrupt(g_making);
}

int buildTitleIndexes(sqlite3* db, const std::function<bool()>& stop,
                      const std::function<void()>& afterReading, bool* leftForRoom) {
    if (leftForRoom) *leftForRoom = false;
    // The builder keys what it writes: its marks go as they come.
    if (int rc = exec(db, ownMarksTrigger()); rc != SQLITE_OK && waitingListInPlace(db)) return rc;
    // One builder a file, whichever copy of the program: another that holds the claim builds it.
    WorkClaim claim;
    if (int rc = claim.take(db, kTitleWork); rc != SQLITE_OK || !claim.held()) return rc;
    // The listing indexes the start left come first, those in court order (every court round's)
    // before those by date: a round and every listing by date sort the rows they list until they
    // stand, and they take seconds where the title index takes a minute on a large firm. A making
    // of one of them gives way to every save of the program, and may wait a while for a moment the
    // program leaves the file alone.
    int result = makeListingIndexes(db, stop);
    bool goOn = !(stop && stop());
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        if (result != SQLITE_OK || !goOn) break;
        if (!k.trigramColumn) continue;
        if (stop && stop()) break;
        Built built = Built::NothingToDo;
        EngineAccount why;
        if (int rc = buildTitleIndex(db, k, claim, stop, afterReading, &built, why); rc != SQLITE_OK) {
            why.note(db, rc);
            logEngineFailure(
                why.code, why.text,
                QStringLiteral("Preparar el índice de títulos de %1").arg(QLatin1String(k.table)));
            // What was written of the new index goes at once (the disk may be full); the next open
            // begins again.
            discardNewTables(db, k, stop);
            result = rc;
            break;
        }
        if (leftForRoom && built == Built::NoRoom) *leftForRoom = true;
        goOn = built == Built::InPlace || built == Built::NothingToDo || built == Built::NoRoom;
    }
    claim.release(db);
    if (result != SQLITE_OK || (stop && stop())) return result;
    return statistics::gatherMissing(db);
}

int rebuild(sqlite3* db, const KeyState& state, const Progress& progress) {
    // The parts: each table made again is its making's, a title index made alone its titles.
    Parts parts{progress};
    parts.total = 1;
    const auto keysStale = [&](const SearchKeyTable& k) {
        return state.staleTables.contains(QLatin1String(k.keyTable));
    };
    const auto titlesStale = [&](const SearchKeyTable& k) {
        return k.trigramColumn && state.staleTables.contains(schema::trigramTable(k));
    };
    std::vector<qint64> rows;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        rows.push_back(keysStale(k) || titlesStale(k) ? rowsOf(db, k) : 0);
        parts.total += keysStale(k) ? partsOfMaking(k, rows.back()) : std::max<qint64>(0, rows.back());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SearchKeyTable& k = schema::searchKeyTables()[i];
        if (!keysStale(k) && !titlesStale(k)) continue;
        parts.step(makingKeysOf(k));
        if (keysStale(k)) {
            if (int rc = rebuildOne(db, k, rows[i], &parts); rc != SQLITE_OK) return rc;
        } else {
            if (int rc = makeTitleIndex(db, k, rows[i]); rc != SQLITE_OK) return rc;
            parts.add(std::max<qint64>(0, rows[i]));
        }
    }
    if (state.staleTables.contains(kWaiting)) {
        if (int rc = fileobjects::dropNamed(db, kWaiting); rc != SQLITE_OK) return rc;
        if (int rc = exec(db, kWaitingSql); rc != SQLITE_OK) return rc;
    }
    // The triggers are put back with the tables; alone, they are a step of their own.
    if (state.staleTables.isEmpty() && !state.missingTriggers.isEmpty())
        parts.step(QStringLiteral("Restituyendo las reglas de la base de datos…"));
    // Every trigger, those of the tables just made included, as this version makes it.
    if (int rc = putTriggersInPlace(db); rc != SQLITE_OK) return rc;
    // Every key table is in step now: nothing waits.
    if (int rc = exec(db, QStringLiteral("DELETE FROM main.%1").arg(quoted(kWaiting))); rc != SQLITE_OK)
        return rc;
    parts.what.clear();
    parts.add(parts.total);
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
    }
    for (const QString& sql : statements)
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    for (const SearchKeyTable& k : schema::searchKeyTables()) {
        QStringList tables{QLatin1String(k.keyTable)};
        if (k.trigramColumn) tables << schema::trigramTable(k) << schema::trigramCountTable(k);
        for (const QString& table : tables)
            if (int rc = fileobjects::dropNamed(db, table); rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

} // namespace data::keys
