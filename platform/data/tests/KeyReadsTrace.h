#pragma once
// SQLite's own trace of every statement the program's connections run (set on each connection as it
// opens, an automatic extension of SQLite's; the program's own connection, opened before, is given),
// whatever path of the program prepared it. A statement that reads a keyed table and one of its key
// tables (the tables its compiled program opens; or the key table alone, for a list that reads its
// keys in a statement of its own and looks its rows up behind them), run on the program's connection
// outside a write transaction or on one of its reading connections, is checked at its first row, in
// the very read it reads in: every row of the keyed table has its key row, and no row another program
// wrote there waits to be keyed. A read that fails either shows another program's commit without its
// keys: a list, count or print that lacks a notice, or lists it on its old date or court.
//
// Statements inside a write transaction of the program are not checked (the file's write lock, taken
// as the transaction began, lets no other program commit meanwhile, and the program keys what waits
// there), nor those of the connections the program opens beside its own for its bookkeeping.

#include "data/Schema.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <sqlite3.h>

class KeyReadsTrace {
public:
    struct Seen {
        int runs = 0;   // runs checked at their first row
        int missed = 0; // runs that read rows of a keyed table without their keys
        QString miss;   // what the first such run's read held
    };

    // Made before the program opens the file, or given its connection once open.
    KeyReadsTrace() {
        current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&traceOn));
    }
    ~KeyReadsTrace() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&traceOn));
        for (sqlite3* db : given_)
            sqlite3_trace_v2(db, 0, nullptr, nullptr);
        current() = nullptr;
    }
    KeyReadsTrace(const KeyReadsTrace&) = delete;
    KeyReadsTrace& operator=(const KeyReadsTrace&) = delete;

    // The program's own connection, which reads and writes (its reading connections are read-only).
    void program(sqlite3* db) {
        program_ = db;
        if (given_.insert(db).second) traceOn(db, nullptr, nullptr);
    }
    // Called as each checked statement begins a run, before its read of the file begins (its own,
    // or one already held for it), with the statement's text as compiled.
    void beforeTheRead(std::function<void(const QString& sql)> call) { before_ = std::move(call); }

    // By statement text as compiled (the data layer's form).
    [[nodiscard]] const std::map<QString, Seen>& seen() const { return seen_; }
    // Each checked statement's text with its values in place, in the order first run, once.
    [[nodiscard]] const QStringList& expanded() const { return expanded_; }
    // The same for the statements of the program's write transactions (not checked, but read).
    [[nodiscard]] const QStringList& expandedInTransactions() const { return expandedWriting_; }
    void clear() {
        seen_.clear();
        expanded_.clear();
        expandedWriting_.clear();
        knownExpanded_.clear();
    }
    [[nodiscard]] int missed() const {
        int n = 0;
        for (const auto& [sql, s] : seen_)
            n += s.missed;
        return n;
    }
    [[nodiscard]] int runs() const {
        int n = 0;
        for (const auto& [sql, s] : seen_)
            n += s.runs;
        return n;
    }

private:
    static KeyReadsTrace*& current() {
        static KeyReadsTrace* trace = nullptr;
        return trace;
    }

    // The statements the trace runs itself are not traced.
    struct Inside {
        static bool& on() {
            thread_local bool inside = false;
            return inside;
        }
        Inside() { on() = true; }
        ~Inside() { on() = false; }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;
    };

    static QStringList column0(sqlite3* db, const QByteArray& sql) {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }

    // The keyed tables a statement reads together with one of their key tables, from the b-trees its
    // compiled program opens in the file.
    std::set<QString> keyedTablesRead(sqlite3* db, const QString& sql) {
        if (const auto known = readsOf_.find(sql); known != readsOf_.end()) return known->second;
        std::map<qint64, QString> tableOfRoot;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT rootpage, tbl_name FROM main.sqlite_master WHERE rootpage > 0", -1,
                               &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                tableOfRoot[sqlite3_column_int64(st, 0)] =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).toLower();
        sqlite3_finalize(st);
        std::set<QString> opened;
        const QByteArray explain = "EXPLAIN " + sql.toUtf8();
        if (sqlite3_prepare_v2(db, explain.constData(), int(explain.size()), &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) {
                const QByteArray op = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                if ((op == "OpenRead" || op == "OpenWrite") && sqlite3_column_int(st, 4) == 0)
                    if (const auto t = tableOfRoot.find(sqlite3_column_int64(st, 3)); t != tableOfRoot.end())
                        opened.insert(t->second);
            }
        sqlite3_finalize(st);
        // A list whose rows are looked up behind its keys reads the keys in a statement of its own,
        // which names how it reads them (through its listing's index, or whole): its rows are those
        // of the read it begins, so its keys must cover that read as a statement's that reads both.
        const bool keysApart =
            sql.contains(QLatin1String(" INDEXED BY ")) || sql.contains(QLatin1String(" NOT INDEXED"));
        std::set<QString> keyed;
        for (const data::schema::SearchKeyTable& k : data::schema::searchKeyTables()) {
            const QString table = QString::fromLatin1(k.table).toLower();
            QStringList keys{QString::fromLatin1(k.keyTable)};
            if (k.trigramColumn) keys << data::schema::trigramTable(k) << data::schema::trigramCountTable(k);
            if ((opened.count(table) || keysApart) &&
                std::any_of(keys.begin(), keys.end(),
                            [&](const QString& key) { return opened.count(key.toLower()) > 0; }))
                keyed.insert(QString::fromLatin1(k.table));
        }
        return readsOf_[sql] = keyed;
    }

    // What the read `db` stands in holds of `table` without its keys: rows without a key row, and
    // rows another program wrote whose keys wait; empty when nothing.
    static QString unkeyed(sqlite3* db, const QString& table) {
        const data::schema::SearchKeyTable* k = data::schema::searchKeyTable(table);
        const QByteArray sql =
            QStringLiteral("SELECT (SELECT count(*) FROM main.\"%1\" t WHERE NOT EXISTS (SELECT 1 FROM "
                           "main.\"%2\" k WHERE k.id = t.rowid)) || ' ' || (SELECT count(*) FROM "
                           "main.claves_pendientes WHERE tabla = '%1')")
                .arg(table, QLatin1String(k->keyTable))
                .toUtf8();
        const QStringList counts = column0(db, sql).value(0).split(u' ');
        if (counts.size() != 2) return QStringLiteral("%1: its keys could not be read").arg(table);
        if (counts[0] == QLatin1String("0") && counts[1] == QLatin1String("0")) return {};
        return QStringLiteral("%1: %2 rows without key rows, %3 written rows waiting")
            .arg(table, counts[0], counts[1]);
    }

    bool programs(sqlite3* db) {
        if (db == program_) return sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE;
        // A reading connection reads only.
        return column0(db, "PRAGMA query_only").value(0) == QLatin1String("1");
    }

    void told(unsigned type, sqlite3_stmt* st, const char* text) {
        sqlite3* db = sqlite3_db_handle(st);
        const char* compiled = sqlite3_sql(st);
        if (!compiled) return;
        const QString sql = QString::fromUtf8(compiled);
        if (type == SQLITE_TRACE_STMT) {
            // A trigger's program, told as a comment, is part of its statement's run.
            if (text && text[0] == '-' && text[1] == '-') return;
            pending_.erase(st);
            if (keyedTablesRead(db, sql).empty()) return;
            char* values = sqlite3_expanded_sql(st);
            const QString withValues = QString::fromUtf8(values ? values : compiled);
            sqlite3_free(values);
            const bool writing = db == program_ && sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE;
            if (knownExpanded_.insert(withValues).second)
                (writing ? expandedWriting_ : expanded_) << withValues;
            if (!programs(db)) return;
            pending_.insert(st);
            if (before_) before_(sql);
            return;
        }
        if (type != SQLITE_TRACE_ROW || !pending_.erase(st)) return;
        Seen& s = seen_[sql];
        ++s.runs;
        QStringList held;
        for (const QString& table : keyedTablesRead(db, sql))
            if (const QString u = unkeyed(db, table); !u.isEmpty()) held << u;
        if (held.isEmpty()) return;
        if (s.missed++ == 0) s.miss = held.join(QStringLiteral("; "));
    }

    static int callback(unsigned type, void*, void* statement, void* x) {
        KeyReadsTrace* trace = current();
        if (!trace || Inside::on()) return 0;
        const Inside inside;
        trace->told(type, static_cast<sqlite3_stmt*>(statement),
                    type == SQLITE_TRACE_STMT ? static_cast<const char*>(x) : nullptr);
        return 0;
    }
    static int traceOn(sqlite3* db, const char**, const sqlite3_api_routines*) {
        return sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &callback, nullptr);
    }

    sqlite3* program_ = nullptr;
    std::set<sqlite3*> given_;
    std::function<void(const QString&)> before_;
    std::map<QString, std::set<QString>> readsOf_;
    std::set<sqlite3_stmt*> pending_;
    std::map<QString, Seen> seen_;
    QStringList expanded_, expandedWriting_;
    std::set<QString> knownExpanded_;
};
