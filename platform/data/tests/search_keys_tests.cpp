// Search keys: the file holds no collation of the program's own, the key tables follow every write,
// and searches answered from the keys find exactly the rows like() and Spanish equality find.

#include "TestDb.h"
#include "host/tests/ChildProgram.h"

#include "data/KeyTables.h"
#include "data/Schema.h"
#include "data/SearchKeys.h"
#include "data/SpanishText.h"
#include "data/StoredDates.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <algorithm>
#include <functional>
#include <tuple>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

const char* const kNames[] = {"González",      "GONZALEZ", "gonzález", "Gonzaga",  "Gonz",
                              "Gonz%ez",       "Gonz_lez", "Peña",     "PEÑALOZA", "Penas",
                              "Ñandú",         "núñez",    "Núñez",    "Álvarez",  "alvarez",
                              "ÁLVAREZ ÑUÑEZ", "",         "Oliva",    "Zapata",   "Îñigo"};

// Courts named alike in other letter cases and accents, with an empty one.
const char* const kCourts[] = {"Juzgado Civil 2",
                               "JUZGADO CIVIL 2",
                               "Juzgado Cívil 2",
                               "juzgado civil 10",
                               "Ñandú Laboral",
                               "Nandu Laboral",
                               "",
                               "Zárate",
                               "zarate",
                               "Álamo"};

// The plan SQLite chooses for a statement once the data layer has rewritten it.
QString queryPlan(data::Connection& c, const QString& sql, const QVariantList& params) {
    const data::BoundStatement s = data::withSpanishRules(sql, params);
    sqlite3_stmt* st = nullptr;
    if (!c.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + s.sql, &st).ok()) {
        ADD_FAILURE() << qPrintable(s.sql);
        return QStringLiteral("error");
    }
    QString plan;
    if (c.bind(st, s.params).ok())
        while (sqlite3_step(st) == SQLITE_ROW)
            plan += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + u'\n';
    else
        ADD_FAILURE() << qPrintable(s.sql);
    sqlite3_finalize(st);
    return plan;
}

// Every name inserted into clientes (apellido and nombre) and deudaclientes, plus one null.
struct NamedFirm : FreshDatabase {
    void SetUp() override {
        FreshDatabase::SetUp();
        for (const char* name : kNames) {
            exec("insert into clientes (apellido, nombre) values (?, ?)",
                 {QString::fromUtf8(name), QString::fromUtf8(name)});
            exec("insert into deudaclientes (apellido) values (?)", {QString::fromUtf8(name)});
        }
        exec("insert into clientes (apellido) values (null)");
    }
    int rowsWhere(const QString& condition, const QVariantList& params, const char* table = "clientes") {
        return scalar(QStringLiteral("select count(*) from %1 where ").arg(QLatin1String(table)) + condition,
                      params)
            .toInt();
    }
    QString planOf(const QString& sql, const QVariantList& params) {
        return queryPlan(env.Connection1(), sql, params);
    }
};

int expectedLike(const QString& pattern, char32_t escape = 0) {
    int n = 0;
    const QByteArray p = pattern.toUtf8();
    for (const char* name : kNames)
        n +=
            data::spanish::like(std::string_view(p.constData(), std::size_t(p.size())), name, escape) ? 1 : 0;
    return n;
}

} // namespace

TEST_F(NamedFirm, KeyedSearchesFindWhatLikeFinds) {
    // Prefixes, whole names, contains and general patterns, with and without an escape character.
    const struct {
        const char* pattern;
        char32_t escape;
    } cases[] = {
        {"GONZ%", 0}, {"gonzá%", 0},     {"Gonz", 0},         {"GONZÁLEZ", 0}, {"%ÑEZ%", 0},  {"%ez", 0},
        {"G_NZ%", 0}, {"Gonz!%%", U'!'}, {"Gonz\\_%", U'\\'}, {"%", 0},        {"", 0},       {"peñ%", 0},
        {"ÑAN%", 0},  {"álvarez%", 0},   {"%Ñ%", 0},          {"ÎÑ%", 0},      {"zapata", 0}, {"x%", 0},
    };
    for (const auto& c : cases) {
        const QString pattern = QString::fromUtf8(c.pattern);
        const int want = expectedLike(pattern, c.escape);
        if (c.escape == 0) {
            EXPECT_EQ(rowsWhere("apellido like ?", {pattern}), want) << c.pattern;
            EXPECT_EQ(rowsWhere("nombre like ? and apellido like ?", {pattern, pattern}), want) << c.pattern;
            EXPECT_EQ(rowsWhere("apellido like ?", {pattern}, "deudaclientes"), want) << c.pattern;
        } else {
            const QString escape = QString::fromUcs4(&c.escape, 1);
            EXPECT_EQ(rowsWhere(QStringLiteral("apellido like ? escape '%1'").arg(escape), {pattern}), want)
                << c.pattern;
            EXPECT_EQ(
                scalar("select count(*) from clientes c where c.apellido like ? escape ?", {pattern, escape})
                    .toInt(),
                want)
                << c.pattern;
        }
    }
    // Equality of a searched name reads as the whole name searched: case and accent marks aside.
    for (const char* name : {"PEÑA", "álvarez", "NÚÑEZ", "gonzalez"})
        EXPECT_EQ(rowsWhere("autoinscrip > ? and apellido = ?", {0, QString::fromUtf8(name)}),
                  expectedLike(QString::fromUtf8(name)))
            << name;
    EXPECT_EQ(rowsWhere("apellido = ?", {QStringLiteral("alvarez")}), 2) << "Álvarez and alvarez";
    // Conditions the keys cannot answer keep their meaning.
    EXPECT_EQ(rowsWhere("not apellido like ?", {QStringLiteral("gonz%")}),
              int(std::size(kNames)) - expectedLike(QStringLiteral("gonz%")));
    EXPECT_EQ(rowsWhere("apellido like ? or apellido is null", {QStringLiteral("zap%")}), 2);
}

TEST_F(NamedFirm, PrefixAndEqualityAreIndexRanges) {
    EXPECT_TRUE(planOf("select * from clientes where apellido like ? escape '!'", {QStringLiteral("GONZ%")})
                    .contains("ix_clientes_claves_apellido (apellido>? AND apellido<?)"));
    // One court listed in court order: its sort key, equal for the names read as one, finds the
    // court's rows already in their order; in another order, the same key finds them.
    EXPECT_TRUE(planOf("select * from expediente where jusgado = ? order by jusgado, fechainicio",
                       {QStringLiteral("Juzgado 1")})
                    .contains("ix_expediente_claves_jusgado_orden_fechainicio (jusgado_orden=?)"));
    EXPECT_TRUE(planOf("select * from expediente where jusgado = ? order by numexpediente",
                       {QStringLiteral("Juzgado 1")})
                    .contains("(jusgado_orden=?)"));
    EXPECT_TRUE(
        planOf("select * from deudaclientes where apellido like ? escape '\\' and nombre like ? escape '\\'",
               {QStringLiteral("PE%"), QStringLiteral("%")})
            .contains("ix_deudaclientes_claves_apellido"));
    // A number typed where a name goes is compared as the value it is.
    EXPECT_FALSE(planOf("select * from clientes where apellido = ?", {5}).contains("claves"));
}

TEST_F(NamedFirm, TextColumnsSortInSpanishOrder) {
    auto& rs = env.rsCommand1();
    ASSERT_TRUE(
        rs.open("select apellido from deudaclientes where apellido like ? order by apellido desc, inscrip",
                {QStringLiteral("%ñ%")})
            .ok());
    QStringList order;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        order << rs.value("apellido").toString();
    // The search finds ñ and n alike; the order keeps ñ after n, and an accented name beside its
    // plain one.
    EXPECT_EQ(order, (QStringList{"PEÑALOZA", "Peña", "Penas", "Ñandú", "núñez", "Núñez", "Îñigo", "González",
                                  "gonzález", "GONZALEZ", "Gonzaga", "Gonz_lez", "Gonz%ez", "Gonz",
                                  "ÁLVAREZ ÑUÑEZ"}));
}

TEST_F(NamedFirm, KeysFollowEveryWrite) {
    auto stale = [&](const char* table, const char* keys, const char* column) {
        return scalar(QStringLiteral(
                          "select (select count(*) from %1) - (select count(*) from %2 k join %1 t on "
                          "t.rowid = k.id where k.%3 is es_clave(t.%3))")
                          .arg(QLatin1String(table), QLatin1String(keys), QLatin1String(column)))
            .toInt();
    };
    exec("update clientes set apellido = ? where apellido = ?",
         {QStringLiteral("ÑOQUI"), QStringLiteral("Oliva")});
    exec("update clientes set autoinscrip = 1000 where apellido = ?", {QStringLiteral("Zapata")});
    exec("delete from clientes where apellido like ?", {QStringLiteral("peña%")});
    exec("insert or replace into clientes (autoinscrip, apellido) values (1000, 'Ybarra')");
    auto& rs = env.rsCommand1();
    ASSERT_TRUE(rs.open("select * from clientes where apellido = ?", {QStringLiteral("ñoqui")}).ok());
    ASSERT_EQ(rs.recordCount(), 1);
    ASSERT_TRUE(rs.setValue("apellido", QStringLiteral("Úrsula")).ok());
    ASSERT_TRUE(rs.update().ok());
    ASSERT_TRUE(rs.addNew().ok());
    ASSERT_TRUE(rs.setValue("apellido", QStringLiteral("Ëlsa")).ok());
    ASSERT_TRUE(rs.update().ok());
    exec("insert into expediente (APELLNOM, descripcion, jusgado) values ('Pérez c/ Gómez', 'Daños', "
         "'Juzgado Ñ')");
    exec("insert into jusgado (juzgado) values ('JUZGADO Ñ')");

    EXPECT_EQ(stale("clientes", "clientes_claves", "apellido"), 0);
    EXPECT_EQ(stale("clientes", "clientes_claves", "nombre"), 0);
    EXPECT_EQ(stale("expediente", "expediente_claves", "descripcion"), 0);
    EXPECT_EQ(stale("jusgado", "jusgado_claves", "juzgado"), 0);
    EXPECT_EQ(scalar("select count(*) from clientes_claves").toInt(),
              scalar("select count(*) from clientes").toInt());
    EXPECT_EQ(rowsWhere("apellido like ?", {QStringLiteral("úRS%")}), 1);
    EXPECT_EQ(rowsWhere("apellido = ?", {QStringLiteral("ybarra")}), 1);
    EXPECT_EQ(rowsWhere("jusgado = ?", {QStringLiteral("juzgado ñ")}, "expediente"), 1);
    EXPECT_EQ(rowsWhere("juzgado = ?", {QStringLiteral("juzgado ñ")}, "jusgado"), 1);
}

// A file of the schema before search keys: every text column declared with the program's own
// collation, which no other SQLite tool knows.
TEST(DatabaseFile, OlderFileGetsSearchKeysAndOpensInTheStockShell) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarnel.db"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
        ASSERT_TRUE(data::schema::createOrMigrate(db, 3).ok());
        const char* rows =
            "INSERT INTO clientes (apellido, nombre, actividad) VALUES ('Núñez', 'Íñigo', 1), ('PEÑA', "
            "'Ana', 0), "
            "('Borrado', 'X', 0);"
            "DELETE FROM clientes WHERE apellido = 'Borrado';"
            "INSERT INTO expediente (APELLNOM, descripcion, jusgado) VALUES ('Núñez c/ Peña', 'Daños', "
            "'Juzgado 1');"
            "INSERT INTO cedula (expediente, jusgado, notas) VALUES (1, 'Juzgado 1', 'primera');"
            "INSERT INTO pagosparcial (inscrip, emision, monto) VALUES ('1', 1, 10);";
        ASSERT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    {
        data::DataEnvironment env;
        ASSERT_TRUE(env.open(path).ok());
        auto value = [&](const char* sql, const QVariantList& params = {}) {
            QVariant v;
            EXPECT_TRUE(env.queryValue(QString::fromUtf8(sql), params, &v).ok()) << sql;
            return v;
        };
        EXPECT_EQ(value("PRAGMA user_version").toInt(), data::schema::kSchemaVersion);
        EXPECT_EQ(value("select count(*) from sqlite_master where sql like '%collate es%'").toInt(), 0);
        EXPECT_EQ(
            value("select count(*) from clientes where apellido like ?", {QStringLiteral("núñ%")}).toInt(),
            1);
        EXPECT_EQ(
            value("select nombre from clientes where apellido = ?", {QStringLiteral("peña")}).toString(),
            "Ana");
        EXPECT_EQ(value("select count(*) from expediente where descripcion like ?", {QStringLiteral("%AÑ%")})
                      .toInt(),
                  1);
        // The AutoNumber never reuses the deleted client's number; the triggers came back.
        ASSERT_TRUE(env.execute("insert into clientes (apellido, actividad) values ('Nuevo', 'true')").ok());
        EXPECT_EQ(value("select autoinscrip from clientes where apellido = 'Nuevo'").toInt(), 4);
        EXPECT_EQ(value("select actividad from clientes where apellido = 'Nuevo'").toInt(), -1);
        // The courts of the case files the file held got their sort keys.
        EXPECT_EQ(value("select count(*) from expediente_claves where jusgado_orden = es_orden('JUZGADO 1')")
                      .toInt(),
                  1);
        ASSERT_TRUE(env.execute("delete from expediente").ok());
        EXPECT_EQ(value("select count(*) from cedula").toInt(), 0);
        EXPECT_EQ(value("select libro from pagosparcial").toString(), "C");
        // New case files get the sort key of their court.
        ASSERT_TRUE(env.execute("insert into expediente (jusgado) values ('Juzgado 2')").ok());
        EXPECT_EQ(value("select count(*) from expediente_claves where jusgado_orden = es_orden('JUZGADO 2')")
                      .toInt(),
                  1);
    }
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) GTEST_SKIP() << "the sqlite3 program is not installed (scripts/setup installs it)";
    QProcess check;
    check.start(shell,
                {path, QStringLiteral("PRAGMA integrity_check; SELECT apellido FROM clientes ORDER BY 1;")});
    ASSERT_TRUE(testtime::ended(check));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput()), QStringLiteral("ok\nNuevo\nNúñez\nPEÑA\n"));
}

// The stored sort key orders as the Spanish comparison does, byte for byte, and is equal exactly
// when the comparison finds the texts equal: an index on it gives the order of "order by".
TEST(SortKey, BytesCompareAsSpanishOrder) {
    std::vector<std::string> texts(std::begin(kNames), std::end(kNames));
    for (const char* more : {"a",
                             "á",
                             "ab",
                             "áb",
                             "Ab",
                             "n",
                             "ñ",
                             "o",
                             "nz",
                             "ña",
                             "Juzgado 1",
                             "Juzgado 10",
                             "Juzgado 1 ",
                             "juzgado 1",
                             "Juzgádo 1",
                             "\xff\xfe",
                             "a\xc3",
                             "Ü",
                             "u",
                             "z",
                             "中",
                             "a中",
                             "á中",
                             "中a",
                             "ç",
                             "c",
                             "ý",
                             "y",
                             "ÿ",
                             "Civil y Comercial 1",
                             "CÍVIL Y COMERCIAL 1",
                             "Civil y Comercial 10"})
        texts.emplace_back(more);
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const std::string& a : texts)
        for (const std::string& b : texts) {
            const std::string ka = data::spanish::sortKey(a), kb = data::spanish::sortKey(b);
            const int bytes = ka.compare(kb);
            EXPECT_EQ(sign(bytes), sign(data::spanish::compare(a, b))) << a << " / " << b;
        }
}

// Case files listed by court read the courts' sort-key index in order instead of sorting every row;
// the rows and their order, ties included, are those the collation of names gives (a court's name
// compared as the firm's lists compare names: case, accent marks and blanks aside).
TEST_F(FreshDatabase, ListingsByCourtComeInSpanishOrderWithoutASortOfEveryRow) {
    exec("begin");
    for (int i = 0; i < 600; ++i) {
        const QVariant court = i % 11 == 10 ? QVariant() : QVariant(QString::fromUtf8(kCourts[i % 10]));
        exec("insert into expediente (APELLNOM, descripcion, jusgado, fechainicio, fechadevuelve, terminado, "
             "numexpediente) values (?, ?, ?, ?, ?, ?, ?)",
             {QStringLiteral("Pérez %1").arg(i % 7),
              i % 3 ? QStringLiteral("Daños %1").arg(i) : QStringLiteral("Cobro"), court,
              QDate(2026, 1, 1).addDays(i % 5), QDate(2026, 6, 1).addDays(i % 4), i % 2 ? -1 : 0, i % 13});
    }
    exec("commit");
    exec("update expediente set jusgado = 'juzgado CIVIL 2' where numexpediente = 3"); // the keys follow

    // The statements as the windows write them, against the same rows sorted by the collation
    // itself (the statement run as it stands, without the data layer's rewriting).
    const struct {
        const char* sql;
        QVariantList params;
    } listings[] = {
        {"select * from expediente where descripcion like ? escape '\\' order by jusgado, fechainicio",
         {QStringLiteral("%da%")}},
        {"select * from expediente where terminado = 0 order by jusgado, fechadevuelve", {}},
        {"select * from expediente where jusgado = ? order by jusgado, fechainicio",
         {QStringLiteral("JUZGADO civil 2")}},
        {"select * from expediente where cast(numexpediente as varchar(20)) like ? order by jusgado, "
         "fechainicio",
         {QStringLiteral("%1%")}},
        {"select * from expediente e where e.APELLNOM like ? order by e.jusgado desc, numexpediente",
         {QStringLiteral("pérez 3%")}},
        {"SELECT * FROM expediente ORDER BY jusgado, fechainicio, autoexpediente DESC", {}},
    };
    auto ids = [&](const QString& sql, const QVariantList& params, bool rewritten) {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        auto& c = env.Connection1();
        const data::BoundStatement s =
            rewritten ? data::withSpanishRules(sql, params)
                      : data::BoundStatement{QString(sql)
                                                 .replace(QStringLiteral("jusgado = ?"),
                                                          QStringLiteral("jusgado = ? COLLATE ES_NOMBRE"))
                                                 .replace(QStringLiteral("jusgado,"),
                                                          QStringLiteral("jusgado COLLATE ES_NOMBRE,"))
                                                 .replace(QStringLiteral("jusgado desc"),
                                                          QStringLiteral("jusgado COLLATE ES_NOMBRE desc")),
                                             params};
        EXPECT_TRUE(c.prepare(s.sql, &st).ok()) << qPrintable(s.sql);
        EXPECT_TRUE(c.bind(st, s.params).ok());
        int key = -1;
        for (int column = 0; st && column < sqlite3_column_count(st); ++column)
            if (qstrcmp(sqlite3_column_name(st, column), "autoexpediente") == 0) key = column;
        EXPECT_GE(key, 0);
        while (st && key >= 0 && sqlite3_step(st) == SQLITE_ROW)
            out << QString::number(sqlite3_column_int64(st, key));
        sqlite3_finalize(st);
        return out;
    };
    for (const auto& l : listings) {
        const QString sql = QString::fromUtf8(l.sql);
        const QStringList expected = ids(sql, l.params, false);
        EXPECT_GT(expected.size(), 5) << l.sql;
        EXPECT_EQ(ids(sql, l.params, true), expected) << l.sql;
        // Only conditions the keys answer are read in sort-key order: one on the table itself may
        // keep few rows, sorted faster than every row is looked up in order.
        EXPECT_EQ(data::withSpanishRules(sql, l.params).sql.contains(QStringLiteral("jusgado_orden")),
                  !sql.contains(QStringLiteral("terminado")) && !sql.contains(QStringLiteral("cast(")))
            << l.sql;
        // The recordset a window opens holds the same rows, updatable by their key.
        auto& rs = env.rsexpediente();
        ASSERT_TRUE(rs.open(sql, l.params).ok()) << l.sql;
        EXPECT_EQ(rs.recordCount(), expected.size());
        EXPECT_EQ(rs.valueAt(0, QStringLiteral("autoexpediente")).toString(), expected.front());
        EXPECT_EQ(rs.fieldIndex(QStringLiteral("__clave_id")), -1);
        EXPECT_TRUE(rs.isUpdatable());
    }
    // The order comes from the index; only the rows of one court are sorted by the second term.
    const QString plan = queryPlan(env.Connection1(), QString::fromUtf8(listings[0].sql), listings[0].params);
    EXPECT_TRUE(plan.contains(QStringLiteral("ix_expediente_claves_jusgado_orden"))) << qPrintable(plan);
    EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY"))) << qPrintable(plan);
}

// The lists by date (the listings by date and number, the due counts' period, the case folder's due
// notices, the rows of unreadable date): no index of the table reads a date as the program does, so
// each reads the key table's index of the date as the rule reads it, never the table whole, and lists
// the rows, in the order, that the rule read row by row gives, for dates of the program's form,
// dates of other programs' forms and values the rule leaves unread, through the writes that follow.
TEST_F(FreshDatabase, DueListsReadTheDateFromTheKeysIndexNotTheWholeTable) {
    const QVariant stored[] = {QStringLiteral("2026-03-01"),
                               QStringLiteral("2026-03-03"),
                               QStringLiteral("2026-03-05 09:30:00"),
                               QStringLiteral("04/03/2026"),
                               QStringLiteral("2026-3-2"),
                               QStringLiteral("2026-03-10"),
                               QStringLiteral("pendiente"),
                               QStringLiteral("31/02/2026"),
                               QStringLiteral(""),
                               QVariant(),
                               QStringLiteral("2026-02-27"),
                               QStringLiteral("2026-03-04")};
    exec("begin");
    for (int i = 0; i < 4; ++i)
        exec("insert into jusgado (juzgado, deptoid) values (?, 1)", {QString::fromUtf8(kCourts[i])});
    for (int i = 0; i < 600; ++i) {
        const QVariant date = stored[i % std::size(stored)];
        exec("insert into cedula (cedulaid, fechadevolucion, jusgado, retirado) values (?, ?, ?, 0)",
             {i % 37, date, QString::fromUtf8(kCourts[i % 10])});
        exec("insert into expediente (fechadevuelve, jusgado, retirado) values (?, ?, ?)",
             {date, QString::fromUtf8(kCourts[i % 10]), i % 3 ? 0 : -1});
    }
    exec("commit");
    // Writes after the keys were made: a date made unreadable, one mended, one another form.
    exec("update cedula set fechadevolucion = 'pronto' where rowid in (1, 2)");
    exec("update cedula set fechadevolucion = '2026-03-04' where rowid = 7");
    exec("update expediente set fechadevuelve = '03/03/2026' where autoexpediente in (3, 4)");

    // The rows of a statement (every column), as the program reads them, and as the rule read row by row
    // gives them.
    const auto ids = [&](const QString& sql, const QVariantList& params, bool rewritten, bool sorted) {
        const data::BoundStatement s =
            rewritten ? data::withSpanishRules(sql, params) : data::BoundStatement{sql, params};
        QStringList out;
        sqlite3_stmt* st = nullptr;
        if (!env.Connection1().prepare(s.sql, &st).ok() || !env.Connection1().bind(st, s.params).ok()) {
            ADD_FAILURE() << qPrintable(s.sql);
            sqlite3_finalize(st);
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            out << row.join(QLatin1Char('|'));
        }
        sqlite3_finalize(st);
        if (sorted) out.sort();
        return out;
    };
    const QDate today(2026, 3, 3);
    const struct {
        const char* table;
        const char* sql;  // as the lists write it
        const char* rule; // the same, every date read by the rule where it stands
        QVariantList params;
        bool inOrder; // the order is the listing's (else only the rows are compared)
        const char* index;
    } lists[] = {
        {"cedula",
         "select * from cedula where fechadevolucion >= ? order by fechadevolucion, cedulaid",
         "select * from cedula where es_fecha(fechadevolucion) >= ? order by es_fecha(fechadevolucion), "
         "cedulaid, rowid",
         {today},
         true,
         "ix_cedula_claves_fechadevolucion_cedulaid"},
        {"cedula",
         "select * from cedula where fechadevolucion < ? order by fechadevolucion, cedulaid",
         "select * from cedula where es_fecha(fechadevolucion) < ? order by es_fecha(fechadevolucion), "
         "cedulaid, rowid",
         {today},
         true,
         "ix_cedula_claves_fechadevolucion_cedulaid"},
        {"cedula",
         "select * from cedula where fechadevolucion >= ? and fechadevolucion <= ? order by jusgado, "
         "fechadevolucion",
         "select * from cedula where es_fecha(fechadevolucion) >= ? and es_fecha(fechadevolucion) <= ?",
         {today, today.addDays(2)},
         false,
         "ix_cedula_claves_fechadevolucion_cedulaid"},
        // In a listing's order: each court's days from the index of that order, a court after another.
        {"expediente",
         "select * from expediente where fechadevuelve >= ? and fechadevuelve <= ? and retirado = -1 order "
         "by "
         "jusgado, fechadevuelve",
         "select * from expediente where es_fecha(fechadevuelve) >= ? and es_fecha(fechadevuelve) <= ? and "
         "retirado = -1",
         {today, today.addDays(2)},
         false,
         "ix_expediente_claves_jusgado_orden_fechadevuelve (jusgado_orden=? AND fechadevuelve>? AND "
         "fechadevuelve<?)"},
        // A department's round: sub-selects of the courts beside the date, read a court after another
        // from the index in the round's order.
        {"cedula",
         "select * from cedula where fechadevolucion >= ? and (jusgado in (select juzgado from jusgado where "
         "deptoid = ?) or (iddepto = ? and jusgado not in (select juzgado from jusgado where juzgado is not "
         "null))) order by jusgado, fechadevolucion, cedulaid",
         "select * from cedula where es_fecha(fechadevolucion) >= ? and (es_orden(jusgado) in (select "
         "es_orden(juzgado) from jusgado where deptoid = ?) or (iddepto = ? and es_orden(jusgado) not in "
         "(select "
         "es_orden(juzgado) from jusgado where juzgado is not null))) order by es_orden(jusgado), "
         "es_fecha(fechadevolucion), cedulaid, rowid",
         {today, 1, 1},
         true,
         "ix_cedula_claves_jusgado_orden_fechadevolucion_cedulaid"},
        {"cedula",
         "select * from cedula where fechadevolucion = ?",
         "select * from cedula where es_fecha(fechadevolucion) = ?",
         {today},
         false,
         "ix_cedula_claves_fechadevolucion_cedulaid"},
    };
    for (const auto& l : lists) {
        const QString sql = QString::fromUtf8(l.sql);
        const QStringList expected = ids(QString::fromUtf8(l.rule), l.params, false, !l.inOrder);
        EXPECT_GT(expected.size(), 20) << l.sql;
        EXPECT_EQ(ids(sql, l.params, true, !l.inOrder), expected) << l.sql;
        const QString plan = queryPlan(env.Connection1(), sql, l.params);
        EXPECT_TRUE(plan.contains(QLatin1String(l.index))) << l.sql << "\n" << qPrintable(plan);
        EXPECT_FALSE(plan.contains(
            QRegularExpression(QStringLiteral("(^|\n)SCAN %1( |\n|$)").arg(QLatin1String(l.table)))))
            << l.sql << "\n"
            << qPrintable(plan);
        if (l.inOrder) {
            EXPECT_FALSE(plan.contains(QStringLiteral("FOR ORDER BY"))) << l.sql << "\n" << qPrintable(plan);
        }
    }
    // The rows whose date the rule leaves unread, from the keys' mark of them.
    for (const char* table : {"cedula", "expediente"}) {
        const QString column = QLatin1String(table) == QLatin1String("cedula")
                                   ? QStringLiteral("fechadevolucion")
                                   : QStringLiteral("fechadevuelve");
        const QString sql =
            QStringLiteral("select * from %1 where %2")
                .arg(QLatin1String(table), data::dates::unreadableTest(QLatin1String(table), column));
        const QStringList expected = ids(QStringLiteral("select * from %1 where es_fecha_ilegible(%2) = 1")
                                             .arg(QLatin1String(table), column),
                                         {}, false, true);
        EXPECT_GT(expected.size(), 100) << table;
        EXPECT_EQ(ids(sql, {}, true, true), expected) << table;
        const QString plan = queryPlan(env.Connection1(), sql, {});
        EXPECT_TRUE(plan.contains(QStringLiteral("_ilegible"))) << qPrintable(plan);
        EXPECT_FALSE(plan.contains(
            QRegularExpression(QStringLiteral("(^|\n)SCAN %1( |\n|$)").arg(QLatin1String(table)))))
            << qPrintable(plan);
    }
}

// The court rounds: every notice and withdrawn case file by court in Spanish order, date and number,
// of every court, one court or one department, read from the key tables' index in that order. The
// rows and their order, ties included, are those the collation of names gives, and the keys follow
// every write that moves a notice to another court, date or state.
TEST_F(FreshDatabase, CourtRoundsReadTheirFirstRowsInOrderFromTheKeys) {
    exec("begin");
    for (int i = 0; i < 900; ++i) {
        const QVariant court = i % 11 == 10 ? QVariant() : QVariant(QString::fromUtf8(kCourts[i % 10]));
        // Numbers and dates repeat, so that rows equal in every sort term come in row order.
        const QVariantList row = {i % 17, QDate(2026, 3, 1).addDays(i % 6), court, i % 3 ? 0 : -1, i % 4};
        exec("insert into cedula (cedulaid, fechadevolucion, jusgado, retirado, iddepto) values (?, ?, ?, ?, "
             "?)",
             row);
        exec("insert into mandamiento (mandamientosid, fechadevolucion, jusgado, retirado, iddepto) values "
             "(?, ?, ?, ?, ?)",
             row);
        exec("insert into oficios (oficiosid, fechadevolucion, jusgado, entregado, iddepto) values (?, ?, ?, "
             "?, "
             "?)",
             row);
        exec(
            "insert into expediente (numexpediente, fechadevuelve, jusgado, retirado, iddepto) values (?, ?, "
            "?, ?, ?)",
            row);
    }
    exec("commit");
    // Writes after the rows were made: a notice moved to another court, another date, withdrawn with
    // a true the yes/no triggers store as -1, renumbered, deleted; a case file moved and deleted.
    exec("update cedula set jusgado = 'ZÁRATE' where rowid in (3, 44, 45)");
    exec("update mandamiento set fechadevolucion = '2026-02-27' where rowid = 5");
    exec("update mandamiento set retirado = 1 where rowid in (7, 8, 9)");
    exec("update oficios set oficiosid = 99, iddepto = 9 where rowid = 12");
    exec("update expediente set jusgado = 'juzgado CIVIL 2', retirado = 'true' where autoexpediente = 30");
    exec("update expediente set autoexpediente = 5000 where autoexpediente = 31");
    exec("delete from cedula where rowid = 60");
    exec("delete from expediente where autoexpediente = 61");

    // The statements of the rounds as the listings write them.
    const QDate today(2026, 3, 3);
    const struct {
        const char* sql;
        QVariantList params;
    } rounds[] = {
        {"select * from cedula where fechadevolucion >= ? order by jusgado, fechadevolucion, cedulaid",
         {today}},
        {"select * from mandamiento where fechadevolucion < ? order by jusgado, fechadevolucion, "
         "mandamientosid",
         {today}},
        {"select * from oficios where fechadevolucion >= ? and iddepto = ? order by jusgado, "
         "fechadevolucion, "
         "oficiosid",
         {today, 1}},
        {"select * from mandamiento where retirado = 0 order by jusgado, fechadevolucion, mandamientosid",
         {}},
        {"select * from cedula where retirado = -1 and jusgado = ? order by fechadevolucion, cedulaid",
         {QStringLiteral("juzgado civil 2")}},
        {"select * from oficios where fechadevolucion < ? and jusgado = ? order by fechadevolucion, "
         "oficiosid",
         {today, QStringLiteral("ZARATE")}},
        {"select * from expediente where fechadevuelve >= ? and retirado = -1 order by jusgado, "
         "fechadevuelve, "
         "autoexpediente",
         {today}},
        {"select * from expediente where retirado = 0 and jusgado = ? order by jusgado, fechadevuelve, "
         "autoexpediente",
         {QStringLiteral("JUZGADO CIVIL 2")}},
    };
    auto& c = env.Connection1();
    // The rows' ids as the statement gives them, rewritten by the data layer or as it stands with
    // the collation of names itself (a court named one way matching it whatever the letter case,
    // accent marks and blanks).
    auto ids = [&](const QString& sql, const QVariantList& params, bool rewritten) {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        const data::BoundStatement s =
            rewritten
                ? data::withSpanishRules(sql, params)
                : data::BoundStatement{
                      QString(sql)
                          .replace(QStringLiteral("from cedula"), QStringLiteral("from cedula as t"))
                          .replace(QStringLiteral("from mandamiento"),
                                   QStringLiteral("from mandamiento as t"))
                          .replace(QStringLiteral("from oficios"), QStringLiteral("from oficios as t"))
                          .replace(QStringLiteral("from expediente"), QStringLiteral("from expediente as t"))
                          .replace(QStringLiteral("select *"), QStringLiteral("select t.rowid as id, *"))
                          .replace(QStringLiteral("jusgado = ?"),
                                   QStringLiteral("jusgado = ? COLLATE ES_NOMBRE"))
                          .replace(QStringLiteral("by jusgado,"),
                                   QStringLiteral("by jusgado COLLATE ES_NOMBRE,")),
                      params};
        EXPECT_TRUE(c.prepare(s.sql, &st).ok()) << qPrintable(s.sql);
        EXPECT_TRUE(c.bind(st, s.params).ok());
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int column = rewritten ? 0 : 1; column < sqlite3_column_count(st); ++column)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
            out << (rewritten ? row.join(u'|') : QStringLiteral("%1").arg(row.join(u'|')));
        }
        sqlite3_finalize(st);
        return out;
    };
    // The rows a window's recordset holds, read in the list's two statements (its keys, then its rows
    // looked up behind them), each by its first column and the column the list compares on the rows
    // (an id and a date or a yes/no), in the order the recordset holds them; and the same of the
    // rewritten statement read in one.
    const auto heldAndRead = [&](const QString& sql, const QVariantList& params, const QString& compared) {
        std::pair<QStringList, QStringList> out;
        data::Recordset rs(c, QStringLiteral("ronda"), QString(), false);
        EXPECT_TRUE(rs.open(sql, params).ok()) << qPrintable(sql);
        rs.fetchAll();
        const int column = rs.fieldIndex(compared);
        for (int row = 0; row < rs.recordCount(); ++row)
            out.first << rs.valueAt(row, 0).toString() + u'|' + rs.valueAt(row, column).toString();
        const data::BoundStatement s = data::withSpanishRules(sql, params);
        sqlite3_stmt* st = nullptr;
        EXPECT_TRUE(c.prepare(s.sql, &st).ok()) << qPrintable(s.sql);
        EXPECT_TRUE(c.bind(st, s.params).ok());
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            QVariantList values;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                if (i == 0 || QString::fromUtf8(sqlite3_column_name(st, i)) == compared)
                    values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            out.second << values.value(0).toString() + u'|' + values.value(1).toString();
        }
        sqlite3_finalize(st);
        return out;
    };
    // Read in two statements, the conditions the keys answer alone are the keys' statement's: the rows
    // are looked up by their ids alone, and still tested on their own columns (the keys are not
    // compared again). Where a key is compared beside a row's column (a department's courts or the
    // notices stored under the department), the lookup compares the key it is given.
    const auto lookedUpByTheirIdsAlone = [](const QString& sql, const QVariantList& params) {
        const data::BoundStatement s = data::withSpanishRules(sql, params);
        return !s.lookup.isEmpty() && s.keyValues == 0 && !s.lookup.contains(QStringLiteral("__clave_"));
    };
    for (const auto& r : rounds) {
        const QString sql = QString::fromUtf8(r.sql);
        EXPECT_TRUE(lookedUpByTheirIdsAlone(sql, r.params)) << r.sql;
        const auto [held, read] = heldAndRead(sql, r.params,
                                              sql.contains(QStringLiteral("where retirado"))
                                                  ? QStringLiteral("retirado")
                                                  : QStringLiteral("fechadevolucion"));
        EXPECT_EQ(held, read) << r.sql;
        const QStringList expected = ids(sql, r.params, false);
        EXPECT_GT(expected.size(), 10) << r.sql;
        EXPECT_EQ(ids(sql, r.params, true), expected) << r.sql;

        // The first page comes from the index in the round's order, without a sort of every row.
        const QString plan = queryPlan(c, sql, r.params);
        EXPECT_TRUE(plan.contains(QStringLiteral("_claves_jusgado_orden_fechadev"))) << r.sql << '\n'
                                                                                     << qPrintable(plan);
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << r.sql << '\n' << qPrintable(plan);

        // The recordset a window opens holds the same rows, updatable by their key.
        data::Recordset rs(c, QStringLiteral("ronda"), QString(), false);
        ASSERT_TRUE(rs.open(sql, r.params).ok()) << r.sql;
        EXPECT_EQ(rs.recordCount(), expected.size());
        EXPECT_EQ(rs.fieldIndex(QStringLiteral("__clave_id")), -1);
        EXPECT_TRUE(rs.isUpdatable()) << r.sql;
    }

    // A department's round: the notices of the department's courts, and those stored under the
    // department whose court no court of the list is named as ("juzgado civil 10", "Nandu Laboral",
    // the empty name), read in order from the same index, a court after another, without a sort of
    // every row on the date's side of today.
    exec("insert into jusgado (juzgado, deptoid) values ('Juzgado civil 2', 1), ('Zarate', 1), "
         "('Ñandú Laboral', 2), ('Álamo', 2), (null, 1)");
    const QString department = QStringLiteral(
        "(jusgado in (select juzgado from jusgado where deptoid = ?) or (iddepto = ? and jusgado "
        "not in (select juzgado from jusgado where juzgado is not null)))");
    const struct {
        QString sql;
        QVariantList params;
    } departmentRounds[] = {
        {"select * from cedula where fechadevolucion >= ? and " + department +
             " order by jusgado, fechadevolucion, cedulaid",
         {today, 1, 1}},
        {"select * from mandamiento where fechadevolucion < ? and " + department +
             " order by jusgado, fechadevolucion, mandamientosid",
         {today, 1, 1}},
        {"select * from oficios where fechadevolucion >= ? and " + department +
             " order by jusgado, fechadevolucion, oficiosid",
         {today, 2, 2}},
        {"select * from cedula where retirado = -1 and " + department +
             " order by jusgado, fechadevolucion, cedulaid",
         {1, 1}},
        {"select * from expediente where fechadevuelve >= ? and retirado = -1 and " + department +
             " order by jusgado, fechadevuelve, autoexpediente",
         {today, 1, 1}},
    };
    for (const auto& r : departmentRounds) {
        const QString byName = QString(r.sql)
                                   .replace(QStringLiteral("jusgado in (select"),
                                            QStringLiteral("jusgado COLLATE ES_NOMBRE in (select"))
                                   .replace(QStringLiteral("jusgado not in (select"),
                                            QStringLiteral("jusgado COLLATE ES_NOMBRE not in (select"));
        const QStringList expected = ids(byName, r.params, false);
        EXPECT_GT(expected.size(), 10) << qPrintable(r.sql);
        EXPECT_FALSE(lookedUpByTheirIdsAlone(r.sql, r.params)) << qPrintable(r.sql);
        const auto [held, read] = heldAndRead(r.sql, r.params, QStringLiteral("iddepto"));
        EXPECT_EQ(held, read) << qPrintable(r.sql);
        EXPECT_EQ(ids(r.sql, r.params, true), expected) << qPrintable(r.sql);
        const QString plan = queryPlan(c, r.sql, r.params);
        EXPECT_TRUE(plan.contains(QStringLiteral("_claves_jusgado_orden_fechadev")))
            << qPrintable(r.sql) << '\n'
            << qPrintable(plan);
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY"))) << qPrintable(r.sql) << '\n'
                                                                                << qPrintable(plan);
        data::Recordset rs(c, QStringLiteral("ronda"), QString(), false);
        ASSERT_TRUE(rs.open(r.sql, r.params).ok()) << qPrintable(r.sql);
        EXPECT_EQ(rs.recordCount(), expected.size());
        EXPECT_TRUE(rs.isUpdatable()) << qPrintable(r.sql);
    }

    // A due list (a few days of return dates) reads the table's own index on the date and sorts the
    // few rows it finds, in the same order.
    {
        const QString due = QStringLiteral(
            "select * from cedula where fechadevolucion >= ? and fechadevolucion <= ? order by jusgado, "
            "fechadevolucion");
        const QVariantList days{today, today.addDays(1)};
        const QStringList expected = ids(due, days, false);
        EXPECT_GT(expected.size(), 10);
        EXPECT_EQ(ids(due, days, true), expected);
        EXPECT_FALSE(data::withSpanishRules(due, days).sql.contains(QStringLiteral("jusgado_orden")));
    }

    // Every key row stands for its row as it is now.
    for (const char* table : {"cedula", "mandamiento", "oficios", "expediente"}) {
        const QString stale =
            QStringLiteral("select count(*) from %1 t left join %1_claves k on k.id = t.rowid where k.id is "
                           "null or k.jusgado_orden is not es_orden(t.jusgado)")
                .arg(QLatin1String(table));
        EXPECT_EQ(scalar(stale).toInt(), 0) << table;
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1_claves").arg(QLatin1String(table))).toInt(),
                  scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt())
            << table;
    }
    EXPECT_EQ(
        scalar("select count(*) from mandamiento_claves where retirado = -1 and id in (7, 8, 9)").toInt(), 3);
    EXPECT_EQ(scalar("select retirado from expediente_claves where id = 30").toInt(), -1);
    EXPECT_EQ(scalar("select count(*) from expediente_claves where id = 5000").toInt(), 1);

    // Another program may read, check and write the file: the notices it writes get their keys at
    // the next open.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) GTEST_SKIP() << "the sqlite3 program is not installed (scripts/setup installs it)";
    for (const char* write : {"INSERT INTO cedula (jusgado) VALUES ('Juzgado 1')",
                              "UPDATE mandamiento SET jusgado = 'Juzgado 1' WHERE rowid = 1",
                              "UPDATE oficios SET fechadevolucion = '2030-01-01' WHERE rowid = 1"}) {
        QProcess outside;
        outside.start(shell, {path(), QString::fromLatin1(write)});
        ASSERT_TRUE(testtime::ended(outside));
        EXPECT_EQ(outside.exitCode(), 0) << write << outside.readAllStandardError().toStdString();
    }
    ASSERT_TRUE(env.open(path()).ok());
    for (const char* table : {"cedula", "mandamiento", "oficios"}) {
        const QString stale =
            QStringLiteral("select count(*) from %1 t left join %1_claves k on k.id = t.rowid where k.id is "
                           "null or k.jusgado_orden is not es_orden(t.jusgado) or k.fechadevolucion is not "
                           "t.fechadevolucion")
                .arg(QLatin1String(table));
        EXPECT_EQ(scalar(stale).toInt(), 0) << table;
    }
    QProcess check;
    check.start(shell, {path(), QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM cedula;")});
    ASSERT_TRUE(testtime::ended(check));
    EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput()), QStringLiteral("ok\n900\n"));
}

// The court rounds of a firm whose listing indexes the builder has not made yet (the first seconds
// after an update of a large firm) read every key: each sorts only its first page's keys at the open,
// a department's round too, whatever its order's last term, and lists the rows the statement names,
// dates another program wrote in its own form read as the program reads them. A department's keys
// are tested on their date before their court's name is looked for among the department's courts,
// so that its read of every key costs little more than a round of every court.
TEST_F(FreshDatabase, CourtRoundsWithoutTheirListingIndexesSortOnlyTheirFirstPageAndTestTheDateFirst) {
    const QDate today(2026, 3, 2);
    exec("begin");
    for (int i = 0; i < 1200; ++i) {
        const QVariant court = i % 13 == 12 ? QVariant() : QVariant(QString::fromUtf8(kCourts[i % 10]));
        // One row in six is due from today; some dates in another program's form, or unreadable.
        const QVariant date =
            i % 97 == 5   ? QVariant(QStringLiteral("%1/03/2026").arg(6 + i % 3, 2, 10, QLatin1Char('0')))
            : i % 89 == 7 ? QVariant(QStringLiteral("pronto"))
            : i % 83 == 9 ? QVariant()
                          : QVariant(QDate(2026, 1, 1).addDays(i % 70));
        const QVariantList row = {i, date, court, i % 5 ? -1 : 0, i % 4};
        exec("insert into cedula (cedulaid, fechadevolucion, jusgado, retirado, iddepto) values (?, ?, ?, ?, "
             "?)",
             row);
        exec("insert into oficios (oficiosid, fechadevolucion, jusgado, entregado, iddepto) values (?, ?, ?, "
             "?, ?)",
             row);
        exec(
            "insert into expediente (numexpediente, fechadevuelve, jusgado, retirado, iddepto) values (?, ?, "
            "?, ?, ?)",
            row);
    }
    exec("insert into jusgado (juzgado, deptoid) values ('Juzgado civil 2', 1), ('Zarate', 1), "
         "('Ñandú Laboral', 2), ('Álamo', 2), (null, 1)");
    exec("commit");
    auto& c = env.Connection1();
    const QStringList inCourtOrder =
        scalar("select group_concat(name, ' ') from sqlite_master where type = 'index' and name like "
               "'%\\_claves\\_jusgado\\_orden\\_%' escape '\\'")
            .toString()
            .split(u' ', Qt::SkipEmptyParts);
    ASSERT_GE(inCourtOrder.size(), 3);
    // As a large firm's key tables stand until the builder has made them.
    const auto restore = qScopeGuard([] { data::keys::setListingIndexesMadeAtOnce(50000); });
    data::keys::setListingIndexesMadeAtOnce(100);
    for (const QString& index : inCourtOrder)
        exec(QStringLiteral("drop index \"%1\"").arg(index));

    const QString department = QStringLiteral(
        "(jusgado in (select juzgado from jusgado where deptoid = ?) or (iddepto = ? and jusgado "
        "not in (select juzgado from jusgado where juzgado is not null)))");
    const struct {
        const char* table;
        const char* date;
        const char* order;
        const char* state;
        const char* number; // as inserted: one of each row
    } lists[] = {
        {"cedula", "fechadevolucion", "jusgado, fechadevolucion, cedulaid", "", "cedulaid"},
        {"oficios", "fechadevolucion", "jusgado, fechadevolucion, oficiosid", "", "oficiosid"},
        {"expediente", "fechadevuelve", "jusgado, fechadevuelve, autoexpediente", " and retirado = -1",
         "numexpediente"},
    };
    // The keys' statement read whole: the engine's steps.
    const auto stepsOf = [&](const data::BoundStatement& s) {
        sqlite3_stmt* st = nullptr;
        EXPECT_TRUE(c.prepare(s.keys, &st).ok()) << qPrintable(s.keys);
        EXPECT_TRUE(c.bind(st, s.keyParams).ok());
        while (st && sqlite3_step(st) == SQLITE_ROW) {
        }
        const int steps = st ? sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 0) : 0;
        sqlite3_finalize(st);
        return steps;
    };
    for (const auto& l : lists) {
        const QString every = QStringLiteral("select * from %1 where %2 >= ?%3")
                                  .arg(QLatin1String(l.table), QLatin1String(l.date), QLatin1String(l.state));
        const QString ofDepartment = every + QStringLiteral(" and ") + department;
        int everyCourtSteps = 0;
        for (const auto& [sql, params] :
             {std::pair{every, QVariantList{today}}, std::pair{ofDepartment, QVariantList{today, 1, 1}}}) {
            const QString listed = sql + QStringLiteral(" order by ") + QLatin1String(l.order);
            const data::BoundStatement s = data::withSpanishRules(listed, params, c.handle());
            ASSERT_FALSE(s.keys.isEmpty()) << qPrintable(listed);
            EXPECT_TRUE(s.keys.contains(QStringLiteral(" NOT INDEXED"))) << qPrintable(s.keys);
            EXPECT_TRUE(data::keysInTwoParts(s.keys, 64))
                << "every key sorted at the open: " << qPrintable(listed);

            // The rows as the statement names them, the date read as the program reads it.
            const QString date = QStringLiteral("es_fecha(%1)").arg(QLatin1String(l.date));
            const QString plain =
                QString(sql)
                    .replace(QStringLiteral("select *"), QStringLiteral("select ") + QLatin1String(l.number))
                    .replace(QLatin1String(l.date) + QStringLiteral(" >= ?"), date + QStringLiteral(" >= ?"))
                    .replace(QStringLiteral("jusgado in (select"),
                             QStringLiteral("jusgado COLLATE ES_NOMBRE in (select"))
                    .replace(QStringLiteral("jusgado not in (select"),
                             QStringLiteral("jusgado COLLATE ES_NOMBRE not in (select")) +
                QStringLiteral(" order by jusgado COLLATE ES_NOMBRE, %1, %2, rowid")
                    .arg(date, QString::fromLatin1(l.order).section(u',', 2).trimmed());
            QStringList expected;
            sqlite3_stmt* st = nullptr;
            ASSERT_TRUE(c.prepare(plain, &st).ok()) << qPrintable(plain);
            ASSERT_TRUE(c.bind(st, params).ok());
            while (sqlite3_step(st) == SQLITE_ROW)
                expected << QString::number(sqlite3_column_int64(st, 0));
            sqlite3_finalize(st);
            EXPECT_GT(expected.size(), 64) << qPrintable(listed);

            data::Recordset rs(c, QStringLiteral("ronda"), QString(), false);
            ASSERT_TRUE(rs.open(listed, params).ok()) << qPrintable(listed);
            rs.fetchAll();
            QStringList held;
            const int number = rs.fieldIndex(QLatin1String(l.number));
            ASSERT_GE(number, 0);
            for (int row = 0; row < rs.recordCount(); ++row)
                held << rs.valueAt(row, number).toString();
            EXPECT_EQ(held, expected) << qPrintable(listed);

            // Here a department's keys take some 2.2 times the steps of every court's (the names'
            // sub-selects made, and looked into for each due key); looking into them for every key
            // took 4.5 times.
            const int steps = stepsOf(s);
            if (params.size() == 1)
                everyCourtSteps = steps;
            else
                EXPECT_LT(steps, everyCourtSteps * 3)
                    << "a department's keys looked for their court before their date: " << l.table;
        }
    }
}

// The rows of a list read behind its keys are looked up by their row ids whatever sqlite_stat1 says
// of the tables (another program can write it): each lookup of the court rounds, of every court, one
// court or a department, is a search by row id, never a read of the whole table, under statistics
// that say every table holds a row (the one case in which SQLite would rather read a table whole
// than look its rows up in a join), that its rows are two bytes long, or that it holds none.
TEST_F(FreshDatabase, RoundsLookTheirRowsUpByIdWhateverTheStatisticsSay) {
    exec("begin");
    for (int i = 0; i < 300; ++i) {
        const QVariantList row = {i, QDate(2026, 3, 1).addDays(i % 6), QString::fromUtf8(kCourts[i % 10]),
                                  i % 3 ? 0 : -1, i % 4};
        for (const char* insert : {"insert into cedula (cedulaid, fechadevolucion, jusgado, retirado, "
                                   "iddepto) values (?, ?, ?, ?, ?)",
                                   "insert into mandamiento (mandamientosid, fechadevolucion, jusgado, "
                                   "retirado, iddepto) values (?, "
                                   "?, ?, ?, ?)",
                                   "insert into oficios (oficiosid, fechadevolucion, jusgado, entregado, "
                                   "iddepto) values (?, ?, ?, ?, "
                                   "?)",
                                   "insert into expediente (numexpediente, fechadevuelve, jusgado, retirado, "
                                   "iddepto) values (?, ?, "
                                   "?, ?, ?)"})
            exec(QString::fromLatin1(insert), row);
    }
    exec("insert into jusgado (juzgado, deptoid) values ('Juzgado civil 2', 1), ('Zarate', 1)");
    exec("commit");
    const QString department = QStringLiteral(
        "(jusgado in (select juzgado from jusgado where deptoid = ?) or (iddepto = ? and jusgado "
        "not in (select juzgado from jusgado where juzgado is not null)))");
    const QDate today(2026, 3, 3);
    struct Round {
        QString table, sql;
        QVariantList params;
    };
    std::vector<Round> rounds;
    for (const auto& [table, date, id] : {std::tuple{"cedula", "fechadevolucion", "cedulaid"},
                                          std::tuple{"mandamiento", "fechadevolucion", "mandamientosid"},
                                          std::tuple{"oficios", "fechadevolucion", "oficiosid"},
                                          std::tuple{"expediente", "fechadevuelve", "autoexpediente"}}) {
        const QString from =
            QStringLiteral("select * from %1 where %2 >= ? ").arg(QLatin1String(table), QLatin1String(date));
        const QString order =
            QStringLiteral(" order by jusgado, %1, %2").arg(QLatin1String(date), QLatin1String(id));
        rounds.push_back({QLatin1String(table), from + order, {today}});
        rounds.push_back({QLatin1String(table),
                          from + QStringLiteral("and jusgado = ? order by %1, %2")
                                     .arg(QLatin1String(date), QLatin1String(id)),
                          {today, QStringLiteral("zarate")}});
        rounds.push_back(
            {QLatin1String(table), from + QStringLiteral("and ") + department + order, {today, 1, 1}});
    }
    // Every statement is read in two statements here, so that the check below holds a lookup.
    bool everyKind = false;
    for (const Round& r : rounds) {
        const data::BoundStatement s = data::withSpanishRules(r.sql, r.params);
        ASSERT_FALSE(s.lookup.isEmpty()) << qPrintable(r.sql);
        everyKind = everyKind || s.keyValues > 0;
    }
    EXPECT_TRUE(everyKind) << "no round compares a key in its lookup";

    const auto opened = [&] {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        data::spanish::registerOn(db);
        data::keys::registerFunctions(db);
        return db;
    };
    const auto run = [](sqlite3* db, const QByteArray& sql) {
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db) << ": " << sql.toStdString();
    };
    std::vector<std::tuple<QByteArray, QByteArray, QByteArray>> analyzed;
    {
        sqlite3* db = opened();
        run(db, "ANALYZE");
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT tbl, idx, stat FROM sqlite_stat1", -1, &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            analyzed.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                  reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                  reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    ASSERT_GT(analyzed.size(), std::size_t(8));
    // Each analyzed row's counts all replaced by one count, the table's row given a row size.
    const auto every = [](const QByteArray& count, const QByteArray& size) {
        return [count, size](const QByteArray& index, const QByteArray& stat) {
            QList<QByteArray> counts = stat.split(' ');
            for (QByteArray& c : counts)
                c = count;
            return counts.join(' ') + (index.isEmpty() ? size : QByteArray());
        };
    };
    const struct {
        const char* what;
        std::function<QByteArray(const QByteArray&, const QByteArray&)> stat;
    } shapes[] = {
        {"the file's own analysis", [](const QByteArray&, const QByteArray& stat) { return stat; }},
        {"every count one", every("1", {})},
        {"every count one, rows of two bytes", every("1", " sz=2")},
        {"every count zero", every("0", {})},
        {"every count one, rows of a megabyte", every("1", " sz=1000000")},
    };
    // The same, on the lists' own tables alone: the key tables and the courts as analyzed.
    const QList<QByteArray> listed = {"cedula", "mandamiento", "oficios", "expediente"};
    for (const bool alone : {false, true}) {
        for (const auto& shape : shapes) {
            sqlite3* writer = opened();
            QByteArray planted = "DELETE FROM sqlite_stat1;";
            for (const auto& [table, index, stat] : analyzed) {
                sqlite3_str* row = sqlite3_str_new(nullptr);
                sqlite3_str_appendf(
                    row, "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (%Q, %Q, %Q);", table.constData(),
                    index.isEmpty() ? nullptr : index.constData(),
                    (alone && !listed.contains(table) ? stat : shape.stat(index, stat)).constData());
                char* text = sqlite3_str_finish(row);
                planted += text;
                sqlite3_free(text);
            }
            run(writer, planted);
            sqlite3_close(writer);
            // A connection opened now reads these statistics with the schema.
            sqlite3* db = opened();
            const auto closed = qScopeGuard([db] { sqlite3_close(db); });
            for (const Round& r : rounds) {
                const data::BoundStatement s = data::withSpanishRules(r.sql, r.params);
                sqlite3_stmt* st = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + s.lookup).toUtf8().constData(), -1,
                                             &st, nullptr),
                          SQLITE_OK)
                    << sqlite3_errmsg(db) << ": " << qPrintable(s.lookup);
                QStringList plan;
                while (sqlite3_step(st) == SQLITE_ROW)
                    plan << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
                sqlite3_finalize(st);
                const QString joined = plan.join(u'\n');
                const QRegularExpression scan(QStringLiteral("^SCAN (%1|t)( |$)").arg(r.table));
                const QRegularExpression byId(
                    QStringLiteral("^SEARCH (%1|t) USING INTEGER PRIMARY KEY \\(rowid=\\?\\)$").arg(r.table));
                EXPECT_FALSE(plan.filter(scan).size() > 0)
                    << shape.what << (alone ? " (the lists' tables alone)" : "") << ": the lookup reads "
                    << qPrintable(r.table) << " whole\n"
                    << qPrintable(r.sql) << '\n'
                    << qPrintable(joined);
                EXPECT_GE(plan.filter(byId).size(), 1)
                    << shape.what << (alone ? " (the lists' tables alone)" : "")
                    << ": the lookup does not search " << qPrintable(r.table) << " by row id\n"
                    << qPrintable(r.sql) << '\n'
                    << qPrintable(joined);
            }
        }
    }
}

// Keys sorted whole (no index of the listing's order) are given in two parts, the first page's and the
// rest, only when their order sets every key apart (it ends with the row id the keys give): two sorts
// of keys tied on every column but that would give them in either order, and a row could come twice
// or never. Keys read in an index's order, or with a limit of their own, are read as they are.
TEST(KeysInTwoParts, OnlyKeysSortedWholeInAnOrderThatSetsEveryKeyApart) {
    const QString from = QStringLiteral(
        "SELECT \"__claves\".\"__clave_id\" FROM (SELECT id AS \"__clave_id\", \"jusgado_orden\" AS "
        "\"__clave_jusgado_orden\" FROM \"cedula_claves\" %1) AS \"__claves\" WHERE "
        "(\"__claves\".\"__clave_jusgado_orden\" >= ?)");
    const QString whole = from.arg(QStringLiteral("NOT INDEXED"));
    const QString total =
        QStringLiteral(" order by \"__claves\".\"__clave_jusgado_orden\", \"__claves\".\"__clave_id\"");
    const auto parts = data::keysInTwoParts(whole + total, 64);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->first, whole + total + QStringLiteral(" LIMIT 64"));
    EXPECT_EQ(parts->second, whole + total + QStringLiteral(" LIMIT -1 OFFSET 64"));
    const struct {
        const char* what;
        QString keys;
        int first;
    } asTheyAre[] = {
        {"read in an index's order", from.arg(QStringLiteral("INDEXED BY \"ix\"")) + total, 64},
        {"an order that leaves ties",
         whole + QStringLiteral(" order by \"__claves\".\"__clave_jusgado_orden\""), 64},
        {"no order", whole, 64},
        {"a limit of their own", whole + total + QStringLiteral(" LIMIT 10"), 64},
        {"the order inside a sub-select",
         QStringLiteral("SELECT x FROM (SELECT x FROM t NOT INDEXED order by y, x)"), 64},
        {"no first page", whole + total, 0},
    };
    for (const auto& c : asTheyAre)
        EXPECT_FALSE(data::keysInTwoParts(c.keys, c.first)) << c.what;

    // A department's round: its keys sorted in a sub-select whose limit keeps their order.
    const QString inner = QStringLiteral(
        "SELECT \"__claves\".\"__clave_id\" FROM (SELECT id AS \"__clave_id\" FROM \"cedula_claves\" "
        "NOT INDEXED WHERE \"jusgado_orden\" IN (SELECT \"__orden\" FROM (SELECT DISTINCT \"jusgado_orden\" "
        "AS \"__orden\" FROM \"cedula_claves\" NOT INDEXED)) ORDER BY \"jusgado_orden\", "
        "\"fechadevolucion\", "
        "%1 LIMIT -1) AS \"__claves\"");
    const auto department = data::keysInTwoParts(inner.arg(QStringLiteral("id")), 64);
    ASSERT_TRUE(department);
    EXPECT_TRUE(department->first.endsWith(QStringLiteral("id LIMIT 64) AS \"__claves\"")))
        << qPrintable(department->first);
    EXPECT_TRUE(department->second.endsWith(QStringLiteral("id LIMIT -1 OFFSET 64) AS \"__claves\"")))
        << qPrintable(department->second);
    EXPECT_FALSE(data::keysInTwoParts(inner.arg(QStringLiteral("\"cedulaid\"")), 64))
        << "an order that leaves ties";
    // A list ordered by its row key's column names the row id in quotes.
    EXPECT_TRUE(data::keysInTwoParts(inner.arg(QStringLiteral("\"id\"")), 64));
}
// A file whose title index holds trigrams only (as the program before the longer grams kept it) gets
// every title's longer grams at its first open, with their counts, and a text whose every trigram
// is common is then found from the rows of its word's end, the rows like() finds.
TEST(DatabaseFile, TitlesOfAnOlderFileGetTheirLongerGrams) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarnel.db"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
        ASSERT_EQ(data::keys::registerFunctions(db), SQLITE_OK);
        ASSERT_TRUE(data::schema::createOrMigrate(db, 10).ok());
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "INSERT INTO expediente (descripcion, jusgado) VALUES (?, 'Civil 1')",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        for (int i = 0; i < 3000; ++i) {
            const QByteArray title =
                (i % 500 == 7 ? QStringLiteral("Peña c/ Núñez s/ daños y perjuicios %1").arg(i)
                              : QStringLiteral("Peña c/ Núñez s/ daños y perjuicios"))
                    .toUtf8();
            sqlite3_bind_text(st, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        ASSERT_EQ(data::keys::rebuild(db, data::keys::compare(db)), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        // The index as the earlier program kept it: trigrams only, each key row counting them, so
        // that the bookkeeping stands and the start, which only looks at it, finds nothing to mend.
        ASSERT_EQ(sqlite3_exec(db,
                               "DELETE FROM expediente_trigramas WHERE trigrama < 0; "
                               "UPDATE expediente_claves SET trigramas = (SELECT count(*) FROM "
                               "expediente_trigramas g WHERE g.id = expediente_claves.id)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_TRUE(data::keys::look(db).sound);
        sqlite3_close(db);
    }
    data::DataEnvironment env;
    ASSERT_TRUE(env.open(path, data::OpenMode::ExistingOnly).ok());
    auto value = [&](const char* sql) {
        QVariant v;
        EXPECT_TRUE(env.queryValue(QString::fromUtf8(sql), {}, &v).ok()) << sql;
        return v.toLongLong();
    };
    EXPECT_EQ(value("PRAGMA user_version"), data::schema::kSchemaVersion);
    EXPECT_GT(value("select count(*) from expediente_trigramas where trigrama < 0"), 3000);
    EXPECT_EQ(value("select count(*) from expediente_trigramas"),
              value("select count(*) from (select distinct g.value, t.rowid from expediente t, "
                    "es_trigramas(t.descripcion) g)"));
    EXPECT_EQ(value("select count(*) from (select trigrama, count(*) n from expediente_trigramas group by "
                    "trigrama) g full join expediente_trigramas_filas f using (trigrama) where "
                    "coalesce(f.filas, 0) <> coalesce(g.n, 0)"),
              0);
    const QString search = QStringLiteral(
        "select * from expediente where descripcion like ? escape '\\' order by jusgado, fechainicio");
    const QVariantList params{QStringLiteral("%perjuicios %")};
    const data::BoundStatement s = data::withSpanishRules(search, params, env.Connection1().handle());
    EXPECT_TRUE(s.sql.contains(QStringLiteral("expediente_trigramas")));
    QStringList found;
    sqlite3_stmt* st = nullptr;
    ASSERT_TRUE(env.Connection1().prepare(s.sql, &st).ok());
    ASSERT_TRUE(env.Connection1().bind(st, s.params).ok());
    while (sqlite3_step(st) == SQLITE_ROW)
        found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    EXPECT_EQ(found.size(), 6);
    for (const QString& title : found)
        EXPECT_TRUE(title.contains(QStringLiteral("perjuicios "))) << qPrintable(title);
}

// The grams a title index keeps: every trigram; a word's end with the space after it (or the text's
// end) is a gram of its own; and every gram of a text is a gram of every title that holds the text,
// wherever it stands, so that the rows of any one of them hold every title the text is in.
TEST(TitleGrams, EveryGramOfATextIsAGramOfEveryTitleHoldingIt) {
    namespace sp = data::spanish;
    const auto values = [](const std::vector<sp::Gram>& gs) {
        std::vector<std::int64_t> v;
        for (const sp::Gram& g : gs)
            v.push_back(g.value);
        std::sort(v.begin(), v.end());
        return v;
    };
    const char* const titles[] = {"GONZÁLEZ c/ PÉREZ s/ daños y perjuicios",
                                  "Núñez c/ Peña s/ cobro de pesos",
                                  "100% de lo adeudado",
                                  "O'Higgins c/ Fisco s/ amparo",
                                  "aaaaaaaaaa",
                                  "Ñandú S.A. c/ Müller",
                                  "dañosdaños daños",
                                  "x"};
    for (const char* title : titles) {
        const std::string t(title);
        const std::vector<sp::Gram> stored = sp::grams(t, true);
        const std::vector<std::int64_t> storedValues = values(stored);
        // Every trigram (padded, as the index keeps them) is among them, each at its place.
        for (const std::int64_t trigram : sp::trigrams(t, true))
            EXPECT_TRUE(std::binary_search(storedValues.begin(), storedValues.end(), trigram)) << title;
        const QList<uint> letters = QString::fromUtf8(title).toUcs4();
        EXPECT_LE(stored.size(), 3 * std::size_t(letters.size() + 2)) << title;
        for (const sp::Gram& g : stored) {
            EXPECT_GE(g.length, 3);
            EXPECT_EQ(g.value<0, g.length> 3) << title;
        }
        // Every part of the title: its grams are grams of the title.
        for (qsizetype from = 0; from < letters.size(); ++from)
            for (qsizetype to = from + 1; to <= letters.size(); ++to) {
                const std::string part =
                    QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()) + from,
                                      to - from)
                        .toStdString();
                for (const sp::Gram& g : sp::grams(part)) {
                    EXPECT_TRUE(std::binary_search(storedValues.begin(), storedValues.end(), g.value))
                        << title << " / " << part;
                    EXPECT_LE(g.at + g.length, to - from);
                }
            }
    }
    // A word's end with the space after it is a gram of more than three letters, which a title where
    // the word ends the text does not have.
    const auto longest = [](const std::string& text) {
        int length = 0;
        for (const sp::Gram& g : sp::grams(text))
            if (g.at + g.length == int(QString::fromStdString(text).toUcs4().size()))
                length = std::max(length, g.length);
        return length;
    };
    for (const char* text : {"perjuicios ", "pesos ", "adeudado ", "GONZÁLEZ ", "c/ PEÑA ", "dañosdaños,"})
        EXPECT_GE(longest(text), 4) << text;
    const std::vector<std::int64_t> atTheEnd = values(sp::grams("daños y perjuicios", true));
    for (const sp::Gram& g : sp::grams("perjuicios "))
        if (g.length > 3 && g.at + g.length == 11) {
            EXPECT_FALSE(std::binary_search(atTheEnd.begin(), atTheEnd.end(), g.value));
        }
    // Letter case and accents as a search key has them: the same grams for the same key, so that a
    // title typed without its accents finds the titles that have them.
    EXPECT_EQ(values(sp::grams("PERJUICIOS Ñ", true)), values(sp::grams("perjuicios ñ", true)));
    EXPECT_EQ(values(sp::grams("perjuicios", true)), values(sp::grams("perjuícios", true)));
    EXPECT_NE(values(sp::grams("perjuicios", true)), values(sp::grams("perjuiciis", true)));
}

// A case file found by any part of its title: the rows of the text's rarest trigram, checked
// against the keys, are exactly the rows like() finds scanning every title, in the same order,
// whatever the text (accents, letter case, '%', '_', quotes, one or two letters), also after the
// titles were rewritten, renumbered or deleted.
TEST_F(FreshDatabase, TitleSearchesByTrigramsFindWhatTheScanFinds) {
    const char* const titles[] = {"Núñez c/ Peña s/ daños y perjuicios",
                                  "NUÑEZ C/ PEÑA s/ cobro de pesos",
                                  "Nunez c/ Pena",
                                  "100% de lo adeudado",
                                  "Gonz_lez c/ Gonzalez",
                                  "O'Higgins c/ Fisco s/ amparo",
                                  "ÁLVAREZ s/ sucesión",
                                  "alvarez s/ sucesion",
                                  "Ñandú S.A. c/ Müller",
                                  "MÜLLER c/ ÑANDÚ",
                                  "a",
                                  "",
                                  "aaaa",
                                  "dañosdaños",
                                  "Ibáñez c/ Ybáñez\\Ybañez"};
    const char* const courts[] = {"Juzgado Civil 2", "JUZGADO CIVIL 2", "Álamo", "Laboral 1", nullptr};
    exec("begin");
    for (int i = 0; i < 240; ++i) {
        const int t = i % int(std::size(titles));
        exec("insert into expediente (descripcion, jusgado, fechainicio) values (?, ?, ?)",
             {i % 37 == 36 ? QVariant() : QVariant(QString::fromUtf8(titles[t]) + (i % 2 ? QString() : " 2")),
              courts[i % 5] ? QVariant(QString::fromUtf8(courts[i % 5])) : QVariant(),
              QDate(2025, 5, 1).addDays(i % 4)});
    }
    exec("commit");

    // The search as the main window writes it: the text anywhere, '%', '_' and '\' taken as typed.
    const QString search = QStringLiteral(
        "select * from expediente where descripcion like ? escape '\\' order by jusgado, fechainicio");
    auto pattern = [](const QString& text) {
        QString p = text;
        p.replace(QLatin1String("\\"), QLatin1String("\\\\"))
            .replace(QLatin1String("%"), QLatin1String("\\%"))
            .replace(QLatin1String("_"), QLatin1String("\\_"));
        return QLatin1Char('%') + p + QLatin1Char('%');
    };
    auto& c = env.Connection1();
    auto ids = [&](const QString& text, bool rewritten) {
        const QVariantList params{pattern(text)};
        const data::BoundStatement s =
            rewritten
                ? data::withSpanishRules(search, params, c.handle())
                : data::BoundStatement{QString(search).replace(QStringLiteral("by jusgado,"),
                                                               QStringLiteral("by jusgado COLLATE ES,")),
                                       params};
        QStringList out;
        sqlite3_stmt* st = nullptr;
        EXPECT_TRUE(c.prepare(s.sql, &st).ok()) << qPrintable(s.sql);
        EXPECT_TRUE(c.bind(st, s.params).ok());
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out << QString::number(sqlite3_column_int64(st, 10)); // autoexpediente
        sqlite3_finalize(st);
        return out;
    };
    const char* const texts[] = {"ñ",
                                 "Ñ",
                                 "ña",
                                 "peña",
                                 "PEÑA S/",
                                 "núñez c/",
                                 "nunez",
                                 "100%",
                                 "%",
                                 "_",
                                 "z_l",
                                 "o'h",
                                 "'",
                                 "''",
                                 "ález",
                                 "ALVAREZ",
                                 "álvarez",
                                 "s/ d",
                                 "aa",
                                 "aaa",
                                 "aaaa",
                                 "aaaaa",
                                 "c/",
                                 "zzz",
                                 "ü",
                                 "MÜLLER",
                                 " ",
                                 "  ",
                                 "uñe",
                                 "dañosdaños",
                                 "\\",
                                 "\\yb",
                                 "Z\\YBÁÑEZ",
                                 "s/ sucesión 2",
                                 "ños d",
                                 "e",
                                 "perjuicios ",
                                 "perjuicios",
                                 "daños y perjuicios 2",
                                 "pesos ",
                                 "PESOS 2",
                                 "peña ",
                                 "peña s/ cobro",
                                 "c/ peña s/ ",
                                 "ñez c/ ",
                                 "ÁLEZ ",
                                 "100% ",
                                 "o'higgins ",
                                 "s.a. ",
                                 "müller ",
                                 "ñandú s.a. c/ ",
                                 "\\ybañez ",
                                 "gonz_lez ",
                                 "aaaa ",
                                 "dañosdaños 2",
                                 "sucesión 2 "};
    const auto rescan = [&](const char* when) {
        for (const char* text : texts) {
            const QString t = QString::fromUtf8(text);
            const QStringList expected = ids(t, false);
            EXPECT_EQ(ids(t, true), expected) << text << " " << when;
            // In a firm this small every text is read from its trigrams' rows: a text of one or two
            // letters from those of the trigrams that begin with it.
            const QString rewritten = data::withSpanishRules(search, {pattern(t)}, c.handle()).sql;
            EXPECT_TRUE(rewritten.contains("expediente_trigramas")) << text;
            EXPECT_EQ(rewritten.contains("BETWEEN"), t.size() < 3) << text;
        }
    };
    rescan("as made");
    EXPECT_GT(ids(QStringLiteral("peña"), false).size(), 10);
    EXPECT_GT(ids(QStringLiteral("\\yb"), false).size(), 5);

    exec("update expediente set descripcion = 'Zapata c/ Peñaloza' where autoexpediente % 7 = 1");
    exec("update expediente set descripcion = null where autoexpediente % 11 = 2");
    exec("update expediente set autoexpediente = autoexpediente + 1000 where autoexpediente % 5 = 3");
    exec("delete from expediente where autoexpediente % 13 = 4");
    exec("insert into expediente (descripcion, jusgado) values ('Peñaloza c/ Ñandú', 'Álamo')");
    rescan("after the writes");
    EXPECT_EQ(
        scalar("select count(*) from expediente_trigramas g left join expediente e on e.rowid = g.id where "
               "e.rowid is null")
            .toInt(),
        0);
    EXPECT_EQ(scalar("select count(*) from (select distinct id from expediente_trigramas)").toInt(),
              scalar("select count(*) from expediente where length(descripcion) >= 1").toInt());
    // Trigrams in thousands of titles: a text whose two rarest trigrams are together in few titles
    // reads those titles; one whose titles are many reads the keys in order.
    exec("begin");
    for (int i = 0; i < 3200; ++i)
        exec("insert into expediente (descripcion, jusgado, fechainicio) values (?, ?, ?)",
             {QStringLiteral("%1 %2")
                  .arg(i < 1000   ? "Alfa Beta"
                       : i < 2100 ? "alfa gama"
                                  : "Zeta beta")
                  .arg(i % 10),
              QString::fromUtf8(courts[i % 4]), QDate(2025, 5, 1).addDays(i % 3)});
    exec("commit");
    // How each text is read: the keys in order (0), one trigram's titles (1), two trigrams' (2). Two
    // letters in a thousand titles are as dense in the keys read in order.
    const std::pair<const char*, int> dense[] = {
        {"alfa beta", 2}, {"lfa bet", 2},   {"ALFA BETA 7", 1}, {"a gama 9", 1}, {"eta 1", 1}, {"alfa", 0},
        {"beta", 0},      {"zeta beta", 1}, {"a", 0},           {"ze", 0},       {"A ", 0},
    };
    for (const auto& [text, form] : dense) {
        const QString t = QString::fromUtf8(text);
        const QStringList expected = ids(t, false);
        EXPECT_GT(expected.size(), 50) << text;
        EXPECT_EQ(ids(t, true), expected) << text;
        const QString rewritten = data::withSpanishRules(search, {pattern(t)}, c.handle()).sql;
        EXPECT_EQ(rewritten.contains("expediente_trigramas"), form > 0) << text;
        EXPECT_EQ(rewritten.contains("INTERSECT"), form == 2) << text;
    }

    // A word that ends every title but a few: typed with the space after it, its every trigram is
    // in thousands of titles, yet the end of the word with the space is in few, and those are read.
    const char* const surnames[] = {"Gómez", "Ríos", "Pérez", "Díaz", "Peña"};
    exec("begin");
    for (int i = 0; i < 2500; ++i)
        exec("insert into expediente (descripcion, jusgado, fechainicio) values (?, ?, ?)",
             {QStringLiteral("%1 c/ %2 s/ daños y perjuicios")
                  .arg(QString::fromUtf8(surnames[i % 5]), QString::fromUtf8(surnames[(i / 5) % 5])),
              QString::fromUtf8(courts[i % 4]), QDate(2025, 5, 1).addDays(i % 3)});
    exec("commit");
    const std::pair<const char*, int> wordEnds[] = {{"perjuicios ", 1},        {"y perjuicios ", 1},
                                                    {"PERJUICIOS 2", 1},       {"s/ daños y perjuicios ", 1},
                                                    {"daños y perjuicios", 0}, {"os y p", 0}};
    for (const auto& [text, form] : wordEnds) {
        const QString t = QString::fromUtf8(text);
        const QStringList expected = ids(t, false);
        EXPECT_EQ(ids(t, true), expected) << text;
        EXPECT_EQ(expected.size() > 100, form == 0) << text << " " << expected.size();
        const QString rewritten = data::withSpanishRules(search, {pattern(t)}, c.handle()).sql;
        EXPECT_EQ(rewritten.contains("expediente_trigramas"), form > 0) << text;
    }

    // The count of every trigram's rows, by which a search picks its rarest trigram, is right.
    EXPECT_EQ(
        scalar("select count(*) from (select trigrama, count(*) n from expediente_trigramas group by "
               "trigrama) g full join expediente_trigramas_filas f using (trigrama) where coalesce(f.filas, "
               "0) <> coalesce(g.n, 0)")
            .toInt(),
        0);
}
