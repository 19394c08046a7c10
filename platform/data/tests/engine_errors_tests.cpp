// The engine's common failures, provoked on real files, reach the user as Spanish sentences; the
// engine's own English text goes to the log only, and the data stays as it was.
#include "LogCatcher.h"

#include "data/Connection.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

// Compared as a prefix only, so the cause that follows it can differ from case to case.
constexpr const char* kFailed = "No se pudo completar la operación en la base de datos.";

// A temporary database whose table prueba offers one constraint for each constraint case to break:
// nombre is unique and not null, and padre must name an existing id. The row 'PÉREZ' laid by
// open() is both the duplicate to collide with and the count of 1 to return to.
struct Firm {
    QTemporaryDir dir;
    data::Connection db;
    QString path() const { return dir.filePath(QStringLiteral("quarnel.db")); }
    void open() {
        auto r = db.open(path());
        ASSERT_TRUE(r.ok()) << r.message().toStdString();
        ASSERT_TRUE(db.execute("create table prueba (id integer primary key, nombre text not null unique, "
                               "padre integer references prueba(id), datos blob)")
                        .ok());
        ASSERT_TRUE(db.execute("insert into prueba (id, nombre) values (1, 'PÉREZ')").ok());
    }
    // EXPECT_ rather than ASSERT_, since gtest's ASSERT_ macros return without a value and cannot
    // stand in a function that gives one back.
    int rows() {
        QVariant n;
        EXPECT_TRUE(db.queryValue("select count(*) from prueba", {}, &n).ok());
        return n.toInt();
    }
};

} // namespace

TEST(EngineFailures, CommonFailuresAreToldInSpanishAndTheEngineTextIsLogged) {
    struct Case {
        const char* kind;
        std::function<void(Firm&)> arrange; // what makes the statement below fail
        const char* statement;
        const char* told;   // in the user's message
        const char* engine; // in the log only
    };
    // Lives outside the lambda that opens it, because the lock has to last beyond arrange() until
    // the statement has failed.
    data::Connection second; // another copy of the program holding the write lock
    // The constraint cases arrange nothing: the row from open() makes 'PÉREZ' a duplicate, and no
    // row has id 99. The foreign key case also needs enforcement to be on for the connection,
    // which SQLite leaves off by default.
    const Case cases[] = {
        {"busy: another copy writes",
         [&](Firm& f) {
             ASSERT_TRUE(second.open(f.path()).ok());
             // Takes the write lock without writing a row, so firm.db's insert finds the file busy
             // and the later rollback has nothing to undo.
             ASSERT_TRUE(second.execute("begin immediate").ok());
         },
         "insert into prueba (nombre) values ('GÓMEZ')", "está en uso por otra copia del programa",
         "database is locked"},
        {"read-only", [](Firm& f) { ASSERT_TRUE(f.db.execute("pragma query_only = 1").ok()); },
         "insert into prueba (nombre) values ('GÓMEZ')", "de sólo lectura", "readonly"},
        {"disk full",
         [](Firm& f) {
             QVariant pages;
             ASSERT_TRUE(f.db.queryValue("pragma page_count", {}, &pages).ok());
             // With the limit set to the pages already in use, the file cannot grow. The blob of
             // 2,000,000 bytes would need about 489 more pages if each had 4096 bytes, so the
             // insert fails whatever space the real disk has.
             ASSERT_TRUE(f.db.execute(QStringLiteral("pragma max_page_count = %1").arg(pages.toInt())).ok());
         },
         "insert into prueba (nombre, datos) values ('GÓMEZ', zeroblob(2000000))",
         "No queda espacio en el disco", "full"},
        {"unique", [](Firm&) {}, "insert into prueba (nombre) values ('PÉREZ')",
         "Ya existe un registro con ese mismo dato", "UNIQUE constraint failed"},
        {"foreign key", [](Firm&) {}, "insert into prueba (nombre, padre) values ('GÓMEZ', 99)",
         "sin el registro al que pertenecen", "FOREIGN KEY constraint failed"},
        {"not null", [](Firm&) {}, "insert into prueba (nombre) values (null)", "Falta un dato obligatorio",
         "NOT NULL constraint failed"},
    };
    // Keeps the busy case short: its insert gives up after about 50 ms. The setting is static, not
    // of one connection, hence the call after the loop.
    data::Connection::setBusyTimeoutMs(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Firm firm;
        firm.open();
        c.arrange(firm);
        LogCatcher log;
        const auto r = firm.db.execute(QString::fromUtf8(c.statement));
        ASSERT_FALSE(r.ok());
        const QString told = r.message();
        // The message has three parts: this sentence, the cause, and the assurance about the data.
        // For the unique case the middle holds "Ya existe un registro con ese mismo dato".
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(kFailed))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
        EXPECT_TRUE(told.endsWith(QStringLiteral("Los datos quedaron como estaban."))) << told.toStdString();
        EXPECT_FALSE(told.contains(QString::fromUtf8(c.engine), Qt::CaseInsensitive)) << told.toStdString();
        // SQLite's own constraint text names table and column, as in "UNIQUE constraint failed:
        // prueba.nombre", so this catches a part of it passed on to the user.
        EXPECT_FALSE(told.contains(QStringLiteral("prueba"))) << "no table names for the user";
        EXPECT_TRUE(log.has(QString::fromUtf8(c.engine))) << log.all().toStdString();
        // Only the busy case leaves this open. It must let go of this Firm's file before the
        // folder is removed.
        if (second.isOpen()) {
            ASSERT_TRUE(second.execute("rollback").ok());
            second.close();
        }
        ASSERT_TRUE(firm.db.execute("pragma query_only = 0").ok());
        // Only 'PÉREZ' is left: the refused insert stored nothing.
        EXPECT_EQ(firm.rows(), 1);
    }
    data::Connection::setBusyTimeoutMs(5000);
}

// A table whose automatic number has reached the highest there is cannot take another row: the
// engine calls it "full", but it is no matter of disk space, and the user is told what it is.
TEST(EngineFailures, AnExhaustedAutomaticNumberIsNotToldAsAFullDisk) {
    Firm firm;
    firm.open();
    // This is 2^63 - 1, the highest rowid. SQLite answers "full" to the next insert only for an
    // AUTOINCREMENT key; for a plain integer primary key it would look for an unused number at
    // random, and the insert below would succeed.
    ASSERT_TRUE(
        firm.db.execute("insert into clientes (autoinscrip, apellido) values (9223372036854775807, 'ÚLTIMO')")
            .ok());
    LogCatcher log;
    const auto r = firm.db.execute("insert into clientes (apellido) values ('GÓMEZ')");
    ASSERT_FALSE(r.ok());
    const QString told = r.message();
    EXPECT_TRUE(told.startsWith(QString::fromUtf8(kFailed))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("número automático más alto posible"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("espacio en el disco"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("full"), Qt::CaseInsensitive)) << told.toStdString();
    EXPECT_TRUE(log.has(QStringLiteral("full"))) << log.all().toStdString();
    QVariant n;
    ASSERT_TRUE(firm.db.queryValue("select count(*) from clientes", {}, &n).ok());
    EXPECT_EQ(n.toInt(), 1);
}

TEST(EngineFailures, ADamagedPageIsToldAsADamagedDatabase) {
    Firm firm;
    firm.open();
    // Adds 2999 rows, N2 to N3000, with 300 random bytes each: about 900 KB, so the table spreads
    // over many pages below its root.
    ASSERT_TRUE(firm.db
                    .execute("with recursive n(i) as (select 2 union all select i + 1 from n where i < 3000) "
                             "insert into prueba (nombre, datos) select 'N' || i, randomblob(300) from n")
                    .ok());
    // Both values are read while the database is still whole, as they locate the page to overwrite
    // after closing.
    QVariant root, pageSize;
    ASSERT_TRUE(
        firm.db.queryValue("select rootpage from sqlite_master where name = 'prueba'", {}, &root).ok());
    ASSERT_TRUE(firm.db.queryValue("pragma page_size", {}, &pageSize).ok());
    // A page still in the log would be read in place of the file's copy and hide the damage.
    firm.db.close(); // the last connection folds the journal into the file

    QFile file(firm.path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // SQLite numbers pages from 1, so page 5 of 4096 bytes would begin at 4 * 4096 = 16384. The
    // product is taken in 64 bits.
    ASSERT_TRUE(file.seek(qint64(root.toInt() - 1) * pageSize.toInt()));
    // Fills the whole page, header included; 0x5a is none of the type bytes a b-tree page may
    // begin with, so SQLite refuses the page as soon as it reads it.
    file.write(QByteArray(pageSize.toInt(), '\x5a'));
    file.close();

    data::Connection reopened;
    ASSERT_TRUE(reopened.open(firm.path()).ok()); // the schema's own pages are whole
    LogCatcher log;
    QVariant n;
    // Reading datos forces a walk through the table itself. A plain count(*) could be answered
    // from the unique index on nombre, whose pages are intact.
    const auto r = reopened.queryValue("select sum(length(datos)) from prueba", {}, &n);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains(QStringLiteral("La base de datos está dañada")))
        << r.message().toStdString();
    EXPECT_TRUE(r.message().contains(QStringLiteral("torvane --check")));
    EXPECT_FALSE(r.message().contains(QStringLiteral("malformed")));
    EXPECT_TRUE(log.has(QStringLiteral("malformed"))) << log.all().toStdString();
}

TEST(EngineFailures, AFileThatIsNoDatabaseIsToldWithoutTheEngineText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarnel.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Longer than SQLite's 100-byte header but without its opening signature. An empty file would
    // not do, as SQLite takes one for a new database.
    file.write(QByteArray(8192, 'x'));
    file.close();
    LogCatcher log;
    data::Connection db;
    // SQLite reads the header at the first access and not when the handle is made, so the refusal
    // comes from what open() goes on to run on the file.
    const auto r = db.open(path, data::OpenMode::ExistingOnly);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains(QStringLiteral("no es una base de datos válida o está dañado")))
        << r.message().toStdString();
    EXPECT_FALSE(r.message().contains(QStringLiteral("not a database")));
    EXPECT_TRUE(log.has(QStringLiteral("not a database"))) << log.all().toStdString();
}
