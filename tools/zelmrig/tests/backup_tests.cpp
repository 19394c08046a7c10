#include "Backup.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
void exec(sqlite3* db, const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); }
} // namespace

TEST(Zelmrig, BacksUpALiveDatabaseIntoADatedReadableFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(dir.path()).filePath("quarnel.db").toUtf8().constData(), &db), SQLITE_OK);
    exec(db, "pragma journal_mode=wal; create table clientes(autoinscrip integer primary key, apellido text);"
             "insert into clientes(apellido) values('Peña'),('Álvarez');");
    // The database stays open (as a running program keeps it) while the backup runs.
    const QDateTime when(QDate(2026, 12, 13), QTime(9, 5, 7));
    const auto r1 = zelmrig::backupDatabase(dir.path(), when);
    ASSERT_TRUE(r1.ok) << r1.message.toStdString();
    EXPECT_TRUE(r1.file.endsWith("Backups/quarnel-20261213-090507.db"));
    EXPECT_TRUE(r1.message.contains("Backups"));
    const auto r2 = zelmrig::backupDatabase(dir.path(), when); // same second: a second file, not an overwrite
    ASSERT_TRUE(r2.ok);
    EXPECT_NE(r1.file, r2.file);
    sqlite3_close(db);

    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(r1.file.toUtf8().constData(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(copy, "select count(*) from clientes where apellido='Peña'", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(copy);
}

TEST(Zelmrig, MissingDatabaseIsReportedWithoutCreatingAnything) {
    QTemporaryDir dir;
    const auto r = zelmrig::backupDatabase(dir.path(), QDateTime::currentDateTime());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("No se encontró la base de datos"));
    EXPECT_FALSE(QDir(dir.path()).exists("Backups"));
}
