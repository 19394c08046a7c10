#pragma once
// The work the statements of the process did, as SQLite counts it when each statement ends (is reset
// or finalized): the steps of its virtual machine, and the rows it stepped through in full scans of
// a table or an index. A measure of the program's own work that no other program of a busy machine
// stretches, for the tests that bound what a list or a start costs: the clock would, and a bound
// loose enough for a machine at load 50 no longer tells a sound plan from one that reads a table
// whole for each row of another.
//
// Only connections opened while a StatementWork lives are counted (it is an automatic extension of
// SQLite's, run as each connection opens): make it before the data environment opens the file.

#include <QString>
#include <atomic>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <vector>

class StatementWork {
public:
    struct Ended {
        QString sql; // as the program prepared it (the data layer's rewrite)
        qint64 steps = 0;
        qint64 scanned = 0;
    };

    StatementWork() {
        std::lock_guard lock(mutex());
        ended().clear();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&traceOn));
    }
    ~StatementWork() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&traceOn)); }
    StatementWork(const StatementWork&) = delete;
    StatementWork& operator=(const StatementWork&) = delete;

    // Forgets what ended so far.
    void clear() {
        std::lock_guard lock(mutex());
        ended().clear();
    }
    // The statements that ended since the last clear(), whose text holds `part` (all when empty).
    [[nodiscard]] std::vector<Ended> endedHolding(const QString& part = {}) const {
        std::lock_guard lock(mutex());
        std::vector<Ended> out;
        for (const Ended& e : ended())
            if (part.isEmpty() || e.sql.contains(part)) out.push_back(e);
        return out;
    }
    // Their steps, summed.
    [[nodiscard]] qint64 steps(const QString& part = {}) const {
        qint64 sum = 0;
        for (const Ended& e : endedHolding(part))
            sum += e.steps;
        return sum;
    }
    // The steps of the statements whose text `which` picks.
    template <class Which> [[nodiscard]] qint64 stepsOf(Which&& which) const {
        qint64 sum = 0;
        for (const Ended& e : endedHolding())
            if (which(e.sql)) sum += e.steps;
        return sum;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<Ended>& ended() {
        static std::vector<Ended> e;
        return e;
    }
    static int told(unsigned type, void*, void* statement, void*) {
        if (type != SQLITE_TRACE_PROFILE) return 0;
        auto* st = static_cast<sqlite3_stmt*>(statement);
        Ended e;
        const char* sql = sqlite3_sql(st);
        e.sql = QString::fromUtf8(sql ? sql : "");
        // The file's own list of objects, read as each connection reads the schema, is nobody's work.
        if (e.sql.contains(QLatin1String("sqlite_master")) || e.sql.contains(QLatin1String("sqlite_schema")))
            return 0;
        e.steps = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1);
        e.scanned = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
        std::lock_guard lock(mutex());
        ended().push_back(std::move(e));
        return 0;
    }
    static int traceOn(sqlite3* db, const char**, const sqlite3_api_routines*) {
        return sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &told, nullptr);
    }
};
