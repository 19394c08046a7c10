#pragma once
// A firm's file as the previous release (schema 14) left it, for the first start after an update:
// its key tables stand without what this version's steps added to them since, the marks of the dates
// the rule leaves unread (with their indexes) and an index of each date alone (a listing order that
// begins with a copied date). Used by the benchmarks' firm of the previous release (BenchFirm.h) and
// by the tests of the upgrade.

#include "data/Schema.h"

#include <QString>
#include <QStringList>
#include <sqlite3.h>

namespace previousrelease {

inline constexpr int kSchema = 14;

// Takes away from key tables made by this version what the previous release's had not, and gives the
// file the previous release's schema version; in the caller's transaction. An SQLite result code.
inline int putInItsShape(sqlite3* db) {
    const auto exec = [db](const QString& sql) {
        return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    };
    for (const data::schema::SearchKeyTable& k : data::schema::searchKeyTables()) {
        const QString keys = QLatin1String(k.keyTable);
        QStringList marks, dropped;
        for (const char* c : k.copiedColumns)
            if (data::schema::isDateColumn(QLatin1String(k.table), QLatin1String(c)))
                marks << data::schema::unreadableDateColumn(QLatin1String(c));
        for (const QString& mark : marks)
            dropped << QStringLiteral("ix_%1_%2").arg(keys, mark.toLower());
        for (const data::schema::ListingOrder& order : k.listingOrders)
            if (data::schema::isDateColumn(QLatin1String(k.table), QLatin1String(order.columns.front()))) {
                QStringList named;
                for (const char* c : order.columns)
                    named << QString::fromLatin1(c).toLower();
                dropped << QStringLiteral("ix_%1_%2").arg(keys, named.join(QLatin1Char('_')));
            }
        for (const QString& index : dropped)
            if (int rc = exec(QStringLiteral("DROP INDEX \"%1\"").arg(index)); rc != SQLITE_OK) return rc;
        for (const QString& mark : marks)
            if (int rc = exec(QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN \"%2\"").arg(keys, mark));
                rc != SQLITE_OK)
                return rc;
    }
    return exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchema));
}

} // namespace previousrelease
