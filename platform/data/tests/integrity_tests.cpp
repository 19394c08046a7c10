// The database's own check of a file: a damaged page is found by the quick and the full check,
// told in Spanish with the table it belongs to, and the file is only read.
#include "data/Connection.h"
#include "data/Integrity.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file with two tables; the second fills many pages. Returns the offset of a page among the
// second table's last rows, or 0.
qint64 makeFirm(const QString& path) {
    data::Connection c;
    if (!c.open(path).ok()) return 0;
    if (!c.execute("create table pocas (id integer primary key, nombre text)").ok()) return 0;
    if (!c.execute("insert into pocas (nombre) values ('uno'), ('dos')").ok()) return 0;
    if (!c.execute("create table muchas (id integer primary key, nombre text)").ok()) return 0;
    if (!c.execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                   "insert into muchas (nombre) select 'Juzgado número ' || i || ', secretaría única' from n")
             .ok())
        return 0;
    QVariant pages, size;
    if (!c.queryValue("pragma page_count", {}, &pages).ok() ||
        !c.queryValue("pragma page_size", {}, &size).ok())
        return 0;
    return qint64(pages.toInt() - 4) * size.toInt();
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Integrity, ADamagedPageIsFoundAndItsTableNamed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quarnel.db");
    const qint64 offset = makeFirm(path);
    ASSERT_GT(offset, 8192);
    for (auto depth : {data::IntegrityDepth::Quick, data::IntegrityDepth::Full}) {
        const auto whole = data::checkFileIntegrity(path, depth);
        EXPECT_TRUE(whole.checked);
        EXPECT_TRUE(whole.whole) << whole.findings.join('\n').toStdString();
        EXPECT_TRUE(whole.message.isEmpty());
    }

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    f.write(QByteArray(512, '\x5a')); // the page's header and cell pointers
    f.close();
    const QByteArray damaged = contents(path);

    for (auto depth : {data::IntegrityDepth::Quick, data::IntegrityDepth::Full}) {
        SCOPED_TRACE(depth == data::IntegrityDepth::Quick ? "quick" : "full");
        const auto r = data::checkFileIntegrity(path, depth);
        EXPECT_TRUE(r.checked);
        EXPECT_FALSE(r.whole);
        EXPECT_FALSE(r.findings.isEmpty());
        EXPECT_EQ(r.damagedTables, QStringList{QStringLiteral("muchas")});
        EXPECT_TRUE(r.message.contains(QStringLiteral("está dañada"))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("tablas afectadas: muchas")))
            << r.message.toStdString();
        EXPECT_EQ(contents(path), damaged);
    }
}

TEST(Integrity, AFileThatIsNoDatabaseIsNotCheckedButTold) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quarnel.db");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'q'));
    f.close();
    const auto r = data::checkFileIntegrity(path, data::IntegrityDepth::Quick);
    EXPECT_FALSE(r.checked);
    EXPECT_FALSE(r.whole);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("No se pudo revisar la base de datos")))
        << r.message.toStdString();
    EXPECT_EQ(contents(path), QByteArray(5000, 'q'));
}

// An index entry that no longer matches its row, and a number edited in its row behind its unique
// index (two rows numbered 1235): pages and records are whole, so only the full check finds them,
// and it names the table they belong to.
TEST(Integrity, TheFullCheckFindsIndexesThatNoLongerMatchTheirRows) {
    const struct {
        const char* what;
        const char* object; // whose first page is edited
        QByteArray from, to;
    } cases[] = {
        {"index entry", "ux_numeros", "1236", "1237"},
        {"number in its row", "numeros", "1234PEREYRA", "1235PEREYRA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("quarnel.db");
        qint64 pageStart = 0, pageSize = 0;
        {
            data::Connection db;
            ASSERT_TRUE(db.open(path).ok());
            ASSERT_TRUE(db.execute("create table otra (id integer primary key, nombre text)").ok());
            ASSERT_TRUE(db.execute("create table numeros (numero text, apellido text)").ok());
            ASSERT_TRUE(db.execute("create unique index ux_numeros on numeros(numero)").ok());
            ASSERT_TRUE(
                db.execute(
                      "insert into numeros values ('1234', 'PEREYRA'), ('1235', 'QUIROGA'), ('1236', 'SOSA')")
                    .ok());
            QVariant v;
            ASSERT_TRUE(db.queryValue("pragma page_size", {}, &v).ok());
            pageSize = v.toLongLong();
            ASSERT_TRUE(db.queryValue("select rootpage from sqlite_master where name = ?",
                                      {QString::fromLatin1(c.object)}, &v)
                            .ok());
            pageStart = (v.toLongLong() - 1) * pageSize;
        }
        QByteArray bytes = contents(path);
        const qsizetype at = bytes.indexOf(c.from, pageStart);
        ASSERT_GE(at, 0);
        ASSERT_LT(at, pageStart + pageSize);
        bytes.replace(at, c.to.size(), c.to);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        const auto r = data::checkFileIntegrity(path, data::IntegrityDepth::Full);
        EXPECT_TRUE(r.checked);
        EXPECT_FALSE(r.whole);
        EXPECT_TRUE(r.findings.join('\n').contains("ux_numeros")) << r.findings.join('\n').toStdString();
        EXPECT_EQ(r.damagedTables, QStringList{QStringLiteral("numeros")});
        EXPECT_EQ(contents(path), bytes);
    }
}
