// The database file: schema, seed rows, versioning, engine settings, yes/no storage, cascade,
// Spanish text rules, and what happens with bad files at open.

#include "TestDb.h"

#include "data/Names.h"
#include "data/Schema.h"
#include "data/SpanishText.h"

#include <QFile>
#include <QFileInfo>
#include <map>
#include <sqlite3.h>
#include <vector>

using data::ReopenRecordset;

namespace {

QStringList columnsOf(data::DataEnvironment& env, const QString& table) {
    QStringList out;
    auto& rs = env.rsreg(); // any recordset serves to read a statement's rows
    EXPECT_TRUE(rs.open(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}).ok());
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        out << rs.value("name").toString();
    rs.close();
    return out;
}

// Everything of a file's schema that the windows and the data layer rely on, one line per item:
// tables with their columns in order (declared type, default, key), indexes with their columns,
// triggers, the version and the application id.
QStringList schemaOf(const QString& path) {
    QStringList out;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(data::spanish::registerOn(db), SQLITE_OK);
    auto rows = [&](const QString& sql, const QVariantList& params = {}) {
        QList<QStringList> result;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK)
            << sql.toStdString() << ": " << sqlite3_errmsg(db);
        for (int i = 0; i < params.size(); ++i)
            sqlite3_bind_text(st, i + 1, params[i].toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
            }
            result << row;
        }
        sqlite3_finalize(st);
        return result;
    };
    const auto objects =
        rows(QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE "
                            "'sqlite%' ORDER BY type, name"));
    for (const QStringList& object : objects) {
        out << object.join(QLatin1Char(' '));
        if (object[0] == QLatin1String("table")) {
            for (const QStringList& c :
                 rows(QStringLiteral(
                          "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER "
                          "BY cid"),
                      {object[1]}))
                out << QStringLiteral("  column ") + c.join(QLatin1Char(' '));
        } else if (object[0] == QLatin1String("index")) {
            for (const QStringList& c :
                 rows(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {object[1]}))
                out << QStringLiteral("  on ") + c.join(QLatin1Char(' '));
        }
    }
    for (const char* pragma : {"PRAGMA user_version", "PRAGMA application_id"})
        out << QString::fromLatin1(pragma) + QLatin1Char(' ') +
                   rows(QString::fromLatin1(pragma)).value(0).value(0);
    sqlite3_close(db);
    return out;
}

} // namespace

// A firm's file that was created by the first version and has been migrated step by step, with its
// rows in it, ends with the same schema as a file created today, and keeps its rows.
TEST(DatabaseFile, AFileMigratedFromTheFirstVersionMatchesAFreshOne) {
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.db")),
                  fresh = dir.filePath(QStringLiteral("fresh.db"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(older.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
        ASSERT_TRUE(data::schema::createOrMigrate(db, 1).ok());
        const char* rows =
            "INSERT INTO clientes (inscrip, apellido, nombre, actividad) VALUES ('1', 'Núñez', 'Íñigo', 1), "
            "('2', 'Peña', 'Ana', 0);"
            "INSERT INTO expediente (carpetaid, APELLNOM, descripcion, jusgado) VALUES (1, 'Núñez c/ Peña', "
            "'Daños', 'Juzgado 1');"
            "INSERT INTO cedula (cedulaid, expediente, jusgado) VALUES (7, 1, 'Juzgado 1');"
            "INSERT INTO jusgado (juzgado, deptoid) VALUES ('Juzgado 1', 1);"
            "INSERT INTO deudaclientes (autocliente, apellido, nombre) VALUES ('1', 'Ybarra', 'Luis');"
            "INSERT INTO pagosparcial (inscrip, emision, monto) VALUES ('1', 1, 10);";
        ASSERT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    {
        data::DataEnvironment migrated;
        ASSERT_TRUE(migrated.open(older, data::OpenMode::ExistingOnly).ok());
        data::DataEnvironment created;
        ASSERT_TRUE(created.open(fresh).ok());
        auto count = [&](const char* table) {
            QVariant v;
            EXPECT_TRUE(
                migrated.queryValue(QStringLiteral("select count(*) from ") + QLatin1String(table), {}, &v)
                    .ok());
            return v.toInt();
        };
        EXPECT_EQ(count("clientes"), 2);
        EXPECT_EQ(count("clientes_claves"), 2);
        EXPECT_EQ(count("expediente"), 1);
        EXPECT_EQ(count("expediente_claves"), 1);
        EXPECT_EQ(count("cedula"), 1);
        EXPECT_EQ(count("jusgado"), 2); // the seed row and the firm's
        EXPECT_EQ(count("jusgado_claves"), 2);
        EXPECT_EQ(count("deudaclientes_claves"), 1);
        EXPECT_EQ(count("pagosparcial"), 1);
    }
    const QStringList expected = schemaOf(fresh);
    ASSERT_GT(expected.size(), 100);
    EXPECT_EQ(schemaOf(older), expected);
}

// The grids caption and hide columns by their position in the table.
TEST_F(FreshDatabase, ColumnsStandWhereTheGridsLookForThem) {
    struct Pos {
        const char* table;
        int position;
        const char* column;
    };
    const Pos positions[] = {
        {"clientes", 0, "inscrip"},
        {"clientes", 4, "localidad"},
        {"expediente", 0, "APELLNOM"},
        {"expediente", 1, "descripcion"},
        {"expediente", 5, "jusgado"},
        {"cedula", 0, "cedulaid"},
        {"cedula", 5, "carpetaid"},
        {"cedula", 10, "jusgado"},
        {"mandamiento", 0, "mandamientosid"},
        {"mandamiento", 5, "carpetaid"},
        {"mandamiento", 10, "jusgado"},
        {"oficios", 0, "oficiosid"},
        {"oficios", 6, "caarpetaid"},
        {"oficios", 10, "jusgado"},
        {"Escritos", 0, "tipo"},
        {"Escritos", 3, "fecha"},
        {"Escritos", 4, "fechamodifica"},
        {"Plantilla", 1, "nombre"},
        {"Plantilla", 2, "tipoescrito"},
        {"Plantilla", 4, "fechacreacion"},
        {"Plantilla", 5, "fechamodificacion"},
        {"jusgado", 0, "Id"},
        {"jusgado", 1, "juzgado"},
        {"jusgado", 2, "deptoid"},
        {"deptojudi", 1, "departamento"},
        {"usuario", 1, "pasword"},
        {"pagosparcial", 0, "inscrip"},
        {"pagosparcial", 1, "anno"},
        {"pagosparcial", 7, "fechapago"},
        {"deudaclientes", 0, "inscrip"},
        {"deudaclientes", 4, "localidad"},
    };
    for (const auto& p : positions)
        EXPECT_EQ(columnsOf(env, QString::fromLatin1(p.table)).value(p.position),
                  QString::fromLatin1(p.column))
            << p.table << " " << p.position;
    EXPECT_EQ(columnsOf(env, QStringLiteral("Escritos")).size(), 10);
}

// Every table of the firm with each column's kind, written out from what the windows store: K the
// key the database assigns, N number, T text, D date, H time, Y yes/no, B bytes. Client ids are
// numbers in the case and notice tables and text in the account, writing and debtor tables.
TEST_F(FreshDatabase, EveryTableHasTheKindsTheWindowsStore) {
    const std::map<QString, QString> expected = {
        // The search keys of the names, row by row (same row id), each key row with the print of the
        // columns its keys come from (and, for the titles, the number of their trigrams); each copied
        // date with its mark of a value the date rule leaves unread.
        {"clientes_claves", "id:K apellido:T nombre:T huella:N"},
        {"expediente_claves",
         "id:K APELLNOM:T descripcion:T jusgado:T jusgado_orden:B fechadevuelve:D retirado:Y iddepto:N "
         "fechainicio:D fechadevuelve_ilegible:N fechainicio_ilegible:N huella:N trigramas:N"},
        {"expediente_trigramas", "trigrama:K id:N"},
        {"expediente_trigramas_filas", "trigrama:K filas:N"},
        // The rows written since the last start (by any program), keyed again at the next.
        {"claves_pendientes", "n:K tabla:T id:N trigrama:N antes:T"},
        {"cedula_claves", "id:K jusgado_orden:B fechadevolucion:D cedulaid:N retirado:Y iddepto:N "
                          "fechadevolucion_ilegible:N huella:N"},
        {"mandamiento_claves", "id:K jusgado_orden:B fechadevolucion:D mandamientosid:N retirado:Y iddepto:N "
                               "fechadevolucion_ilegible:N "
                               "huella:N"},
        {"oficios_claves",
         "id:K jusgado_orden:B fechadevolucion:D oficiosid:N iddepto:N fechadevolucion_ilegible:N huella:N"},
        {"deudaclientes_claves", "id:K apellido:T nombre:T huella:N"},
        {"jusgado_claves", "id:K juzgado:T huella:N"},
        {"clientes", "autoinscrip:K inscrip:T apellido:T nombre:T Dir:T localidad:T cp:T prov:T Pais:T tel:T "
                     "cel:T fax:T EMAIL:T doct:T docnum:T fechana:D actividad:Y trabajo:T deuda:Y"},
        {"expediente", "autoexpediente:K carpetaid:N APELLNOM:T numexpediente:N fechainicio:D jusgado:T "
                       "iddepto:N descripcion:T retirado:Y terminado:Y fechadevuelve:D"},
        {"cedula",
         "cedulaid:N monto:N fechaentrega:D fechadiligencia:D fechadevolucion:D jusgado:T iddepto:N "
         "carpetaid:N expediente:N retirado:Y positivo:Y notas:T"},
        {"mandamiento",
         "mandamientosid:N monto:N fechaentrega:D fechadiligencia:D fechadevolucion:D jusgado:T "
         "iddepto:N carpetaid:N expediente:N retirado:Y positivo:Y notas:T"},
        {"oficios",
         "autoofi:K oficiosid:N monto:N fechaentrega:D fechadiligencia:D fechadevolucion:D "
         "jusgado:T iddepto:N expediente:N notas:T caarpetaid:N entregado:Y rechazada:Y contestado:Y"},
        {"relacionacliente", "apellido:T nombre:T tel:T cel:T dni:T idcliente:N idexpediente:N"},
        {"Escritos", "idcuenta:T expedienteid:T relaescrito:N fecha:D fechamodifica:D tipo:T detalle:T "
                     "detalle2:T notasalmargen:T autos:T"},
        // The template key is ours: the editor's grids hide position 0 as a key column.
        {"Plantilla", "idplantilla:K nombre:T tipoescrito:T detalle:T fechacreacion:D fechamodificacion:D"},
        {"jusgado", "Id:K juzgado:T deptoid:N"},
        {"deptojudi", "autodeptojudi:K departamento:T"},
        {"DatosGim", "NombGinmasio:T CUITcuil:T Tel:T Fax:T email:T direccion:T localidad:T cp:T provincia:T "
                     "diasaviso:N interes:N logogim:B"},
        {"usuario", "nombre:T pasword:T fechaentrada:D horaentrada:H accesocaja:Y accesocliente:Y "
                    "accesocompras:Y accesocredito:Y"},
        {"agenda", "autoid:K id:N Nota:T fecha:D hora:T tipo:T"},
        {"cuentacorr", "inscrip:T anno:N detalle:T monto:N fecha:D emision:N Estado:T fechapago:D"},
        // libro: the ledger a payment belongs to ('C' client, 'D' debtor).
        {"pagosparcial", "inscrip:T anno:N detalle:T monto:N fecha:D emision:N Estado:T fechapago:D libro:T"},
        {"registro", "Registro:N"},
        {"gastos", "compran:K anno:N detalle:T monto:N fecha:D"},
        {"deudaclientes",
         "inscrip:K autocliente:T apellido:T nombre:T Dir:T localidad:T cp:T prov:T Pais:T "
         "tel:T cel:T fax:T EMAIL:T doct:T docnum:T fechana:D trabajo:T actividad:Y deuda:Y"},
        {"deudacuentacorriente", "inscrip:T anno:N detalle:T monto:N fecha:D emision:K Estado:T fechapago:D"},
        // What the starts still have to tell the user of the file.
        {"avisos_pendientes", "aviso:T"},
    };
    auto& rs = env.rsreg();
    // No table more, none less (SQLite's own bookkeeping aside).
    ASSERT_TRUE(
        rs.open("select name from sqlite_master where type = 'table' and name not like 'sqlite%'").ok());
    QStringList tables;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        tables << rs.value("name").toString();
    QStringList expectedTables;
    for (const auto& [table, kinds] : expected)
        expectedTables << table;
    tables.sort(Qt::CaseInsensitive);
    expectedTables.sort(Qt::CaseInsensitive);
    EXPECT_EQ(tables, expectedTables);

    for (const auto& [table, kinds] : expected) {
        ASSERT_TRUE(rs.open("SELECT name, type, pk FROM pragma_table_info(?)", {table}).ok());
        QStringList found;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            const QString type = rs.value("type").toString();
            QString kind = "T";
            if (rs.value("pk").toInt() == 1 && type == "INTEGER")
                kind = "K";
            else if (type == "INTEGER" || type == "REAL")
                kind = "N";
            else if (type == "DATE")
                kind = "D";
            else if (type == "TIME")
                kind = "H";
            else if (type == "YESNO")
                kind = "Y";
            else if (type == "BLOB")
                kind = "B";
            found << rs.value("name").toString() + ":" + kind;
        }
        QStringList want = kinds.split(' ');
        found.sort();
        want.sort();
        EXPECT_EQ(found, want) << table.toStdString();
    }
    rs.close();
}

TEST_F(FreshDatabase, SeedRowsVersionAndEngineSettings) {
    EXPECT_EQ(scalar("select count(*) from DatosGim").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from registro").toInt(), 1);
    EXPECT_EQ(scalar("select Registro from registro").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from jusgado where juzgado = 'De todos los Juzgados'").toInt(), 1);
    EXPECT_EQ(scalar("PRAGMA user_version").toInt(), data::schema::kSchemaVersion);
    EXPECT_EQ(scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    EXPECT_EQ(scalar("PRAGMA foreign_keys").toInt(), 1);
    EXPECT_TRUE(env.Connection1().createdNew());

    // A second open of the same file keeps the data and adds no seed rows twice.
    exec("update DatosGim set NombGinmasio = 'Estudio Pérez'");
    data::DataEnvironment again;
    ASSERT_TRUE(again.open(path(), data::OpenMode::ExistingOnly).ok());
    EXPECT_FALSE(again.Connection1().createdNew());
    QVariant v;
    ASSERT_TRUE(again.queryValue("select count(*) from jusgado", {}, &v).ok());
    EXPECT_EQ(v.toInt(), 1);
    ASSERT_TRUE(again.queryValue("select NombGinmasio from DatosGim", {}, &v).ok());
    EXPECT_EQ(v.toString(), QStringLiteral("Estudio Pérez"));
}

TEST_F(FreshDatabase, AutoNumbersAreAssignedAndNeverReused) {
    exec("insert into expediente (descripcion) values ('a')");
    exec("insert into expediente (descripcion) values ('b')");
    exec("delete from expediente where autoexpediente = 2");
    exec("insert into expediente (descripcion) values ('c')");
    EXPECT_EQ(scalar("select autoexpediente from expediente where descripcion = 'c'").toInt(), 3);
}

TEST_F(FreshDatabase, DeletingACaseFileRemovesItsNotices) {
    exec("insert into expediente (descripcion) values ('Pérez c/ Gómez')"); // 1
    exec("insert into expediente (descripcion) values ('Otro')");           // 2
    for (int e : {1, 2}) {
        exec("insert into cedula (cedulaid, expediente) values (10, ?)", {e});
        exec("insert into mandamiento (mandamientosid, expediente) values (20, ?)", {e});
        exec("insert into oficios (oficiosid, expediente) values (30, ?)", {e});
    }
    exec("insert into cedula (cedulaid, expediente) values (11, 0)"); // a notice of no case
    auto& rs = env.rsexpediente();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente where autoexpediente = ?", {1}).ok());
    ASSERT_TRUE(rs.remove().ok());
    EXPECT_EQ(scalar("select count(*) from cedula where expediente = 1").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from mandamiento where expediente = 1").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from oficios where expediente = 1").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from cedula").toInt(), 2);
    EXPECT_EQ(scalar("select count(*) from mandamiento").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from oficios").toInt(), 1);
}

TEST_F(FreshDatabase, EveryTrueIsStoredAsMinusOne) {
    struct Case {
        QVariant written;
        int stored;
    };
    const Case cases[] = {
        {1, -1}, {-1, -1}, {true, -1}, {QStringLiteral("true"), -1}, {QStringLiteral("Verdadero"), -1},
        {2, -1}, {0, 0},   {false, 0}, {QStringLiteral("false"), 0}, {QVariant(), 0}};
    for (const auto& c : cases) {
        exec("delete from oficios");
        // Through plain SQL ...
        exec("insert into oficios (oficiosid, entregado) values (1, ?)", {c.written});
        EXPECT_EQ(scalar("select entregado from oficios").toInt(), c.stored)
            << c.written.toString().toStdString();
        exec("update oficios set rechazada = ?", {c.written});
        EXPECT_EQ(scalar("select rechazada from oficios").toInt(), c.stored);
        // ... and through a recordset, which reads back what the database holds.
        auto& rs = env.rsoficio();
        ASSERT_TRUE(ReopenRecordset(rs, "select * from oficios").ok());
        ASSERT_TRUE(rs.setValue("contestado", c.written).ok());
        ASSERT_TRUE(rs.update().ok());
        EXPECT_EQ(rs.value("contestado"), QVariant(c.stored));
        EXPECT_EQ(scalar("select count(*) from oficios where contestado = ?", {c.stored}).toInt(), 1);
    }
}

TEST_F(FreshDatabase, NewRowsGetTheirDefaults) {
    auto& rs = env.rsCommand1();
    ASSERT_TRUE(ReopenRecordset(rs).ok());
    ASSERT_TRUE(rs.addNew().ok());
    ASSERT_TRUE(rs.setValue("apellido", QStringLiteral("Peña")).ok());
    ASSERT_TRUE(rs.update().ok());
    EXPECT_EQ(rs.value("EMAIL").toString(), QStringLiteral("@"));
    EXPECT_EQ(rs.value("docnum").toString(), QStringLiteral("0"));
    EXPECT_EQ(rs.value("cp").toString(), QStringLiteral("7109"));
    EXPECT_EQ(rs.value("prov").toString(), QStringLiteral("Bs.As"));
    EXPECT_EQ(rs.value("Pais").toString(), QStringLiteral("Argentina"));
    EXPECT_EQ(rs.value("actividad"), QVariant(0));
    EXPECT_EQ(rs.value("autoinscrip").toLongLong(), 1);
    exec("insert into deudaclientes (apellido) values ('x')");
    EXPECT_EQ(scalar("select prov from deudaclientes").toString(), QStringLiteral("Mendoza"));
}

// A search reads as a person typing without accents does: "like" ignores letter case and marks.
TEST(SpanishText, LikeIgnoresCaseAndAccentMarks) {
    using data::spanish::like;
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"PEÑA", "peña", true},
        {"peña%", "PEÑALOZA", true},
        {"%ÁLVAREZ%", "de álvarez", true},
        {"ÁLVAREZ", "alvarez", true},
        {"alv%", "Álvarez", true},
        {"nun%", "Núñez", true},
        {"pena", "Peña", true},
        {"%ue%", "PINGÜE", true},
        {"ălvarez", "Alvarez", true}, // a mark beyond Latin-1 as well
        {"pena", "pera", false},
        {"%ÜE%", "pingüe", true},
        {"g_mez", "GÓMEZ", true},
        {"%", "", true},
        {"_", "", false},
        {"a%b%c", "aXXbYYc", true},
        {"a%b%c", "aXXbYY", false},
        {"100\\%", "100%", true},
        {"%ç%", "FRANÇOIS", true},
        {"%ÉZ", "gómez", true},
        {"%EZ", "GÓMEZ", true},
        {"%EZ", "gomeza", false},
        {"PEÑA", "peñas", false},
        {"%%a", "ba", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(like(c.pattern, c.text,
                       std::string_view(c.pattern).find('\\') != std::string_view::npos ? U'\\' : 0),
                  c.match)
            << c.pattern << " / " << c.text;
    EXPECT_TRUE(
        data::spanish::equalsIgnoringCase(QStringLiteral("MUÑOZ ÍÑIGUEZ"), QStringLiteral("muñoz íñiguez")));
    // Malformed UTF-8 neither matches everything nor runs off the end.
    EXPECT_FALSE(like("%\xC3", "abc"));
    EXPECT_TRUE(like("\xC3%", "\xC3zz"));
}

// Names of the firm's lists read as one name whatever their case, accent marks and blanks; ñ is a
// letter of its own.
TEST(SpanishText, NamesReadAsOneAsAReaderReadsThem) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Cámara Federal", "Camara Federal", true},
        {"Juzgado de Paz Letrádo", "JUZGADO DE PAZ LETRADO", true},
        {"Lá Plata", " la  plata ", true},
        {"José", "Jose", true},
        {"ána", "ana", true},
        {"Pingüino", "PINGUINO", true},
        {"Peña", "Pena", false},
        {"Juzgado 1", "Juzgado 10", false},
        {"Garantías", "Garantias", true},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(data::names::same(a, b), c.same) << c.a << " / " << c.b;
        const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
        EXPECT_EQ(data::spanish::nameSortKey(std::string_view(ua.constData(), std::size_t(ua.size()))) ==
                      data::spanish::nameSortKey(std::string_view(ub.constData(), std::size_t(ub.size()))),
                  c.same)
            << "the courts' sort keys: " << c.a << " / " << c.b;
    }
    EXPECT_EQ(data::spanish::nameForm(QStringLiteral("  Cámara   FEDERAL ")),
              QStringLiteral("Camara FEDERAL"));
}

TEST(SpanishText, SortOrder) {
    QStringList names = {QStringLiteral("Ñandú"),   QStringLiteral("nube"),    QStringLiteral("Oro"),
                         QStringLiteral("Álvarez"), QStringLiteral("alvarez"), QStringLiteral("Bravo"),
                         QStringLiteral("núñez"),   QStringLiteral("Nuñez"),   QStringLiteral("Nunez")};
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return data::spanish::compare(a, b) < 0; });
    EXPECT_EQ(names, (QStringList{"alvarez", "Álvarez", "Bravo", "nube", "Nunez", "Nuñez", "núñez", "Ñandú",
                                  "Oro"}));
    EXPECT_EQ(data::spanish::compare(QStringLiteral("PEÑA"), QStringLiteral("peña")), 0);
}

TEST_F(FreshDatabase, SqlTextRulesFollowSpanish) {
    for (const char* name : {"Peña", "PEÑALOZA", "álvarez", "Alvarado", "Ñandú", "Nuñez", "Oliva"})
        exec("insert into clientes (apellido) values (?)", {QString::fromUtf8(name)});
    EXPECT_EQ(
        scalar("select count(*) from clientes where apellido like ?", {QStringLiteral("PEÑA%")}).toInt(), 2);
    EXPECT_EQ(
        scalar("select count(*) from clientes where apellido like ?", {QStringLiteral("%ÁLVAREZ%")}).toInt(),
        1);
    EXPECT_EQ(scalar("select count(*) from clientes where apellido = ?", {QStringLiteral("PEÑA")}).toInt(),
              1);
    EXPECT_EQ(scalar("select count(*) from clientes where apellido = ?", {QStringLiteral("ÁLVAREZ")}).toInt(),
              1);
    auto& rs = env.rsCommand1();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from clientes order by apellido").ok());
    QStringList order;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        order << rs.value("apellido").toString();
    EXPECT_EQ(order, (QStringList{"Alvarado", "álvarez", "Nuñez", "Ñandú", "Oliva", "Peña", "PEÑALOZA"}));
}

TEST(DatabaseFile, BadFilesGiveClearMessages) {
    QTemporaryDir dir;
    data::Connection c;
    // Missing file when one is required.
    auto r = c.open(dir.filePath("nada.db"), data::OpenMode::ExistingOnly);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().startsWith("No se encontró la base de datos")) << r.message().toStdString();
    // Missing folder.
    r = c.open(dir.filePath("no/existe/quarnel.db"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains("la carpeta no existe"));
    // A file that is not a database is left as it was.
    const QString junk = dir.filePath("junk.db");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    r = c.open(junk);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains("no es una base de datos válida")) << r.message().toStdString();
    EXPECT_EQ(QFileInfo(junk).size(), 4096);
    EXPECT_FALSE(c.isOpen());
    // A directory in place of the file.
    QDir(dir.path()).mkdir("carpeta.db");
    EXPECT_FALSE(c.open(dir.filePath("carpeta.db")).ok());
    // Unreadable file (root ignores permissions: skip there).
    const QString locked = dir.filePath("sinpermiso.db");
    ASSERT_TRUE(c.open(locked).ok());
    c.close();
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    if (!QFileInfo(locked).isReadable()) {
        r = c.open(locked);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.message().contains("permiso de lectura"));
    }
}

TEST(DatabaseFile, ForeignOrNewerFilesAreRefusedUntouched) {
    QTemporaryDir dir;
    // Files as other programs leave them: a rollback journal, never switched to WAL.
    auto makeFile = [&](const char* name, const char* sql) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        return path;
    };
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString newerVersion = QString::number(data::schema::kSchemaVersion + 1);
    struct Case {
        QString path;
        const char* message;
    };
    const Case cases[] = {
        {makeFile("otra.db", "create table t(x); insert into t values (1)"),
         "no es una base de datos de Torvane"},
        {makeFile("marcada.db", "pragma application_id = 1234; create table t(x)"),
         "pertenece a otro programa"},
        {makeFile("nueva.db",
                  qPrintable("pragma application_id = " + QString::number(data::schema::kApplicationId) +
                             "; create table t(x); pragma user_version = " + newerVersion)),
         "versión más nueva"},
        {makeFile("nueva-sin-marca.db",
                  qPrintable("create table t(x); pragma user_version = " + newerVersion)),
         "versión más nueva"},
    };
    for (const Case& c : cases) {
        const QByteArray before = bytes(c.path);
        ASSERT_FALSE(before.isEmpty());
        data::Connection conn;
        const auto r = conn.open(c.path);
        EXPECT_FALSE(r.ok()) << c.path.toStdString();
        EXPECT_TRUE(r.message().contains(QString::fromUtf8(c.message))) << r.message().toStdString();
        EXPECT_EQ(bytes(c.path), before) << c.path.toStdString(); // the header is as it was
        EXPECT_FALSE(QFileInfo::exists(c.path + QStringLiteral("-wal"))) << c.path.toStdString();
    }
}

TEST(DatabaseFile, TorvaneFilesCarryTheirApplicationId) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quarnel.db");
    {
        data::Connection c;
        ASSERT_TRUE(c.open(path).ok());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "pragma application_id", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), data::schema::kApplicationId);
    sqlite3_finalize(st);
    // A file of an earlier version, made before the mark existed, still opens and gets it.
    ASSERT_EQ(sqlite3_exec(db, "pragma application_id = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    data::Connection again;
    ASSERT_TRUE(again.open(path).ok());
    QVariant id;
    ASSERT_TRUE(again.queryValue(QStringLiteral("pragma application_id"), {}, &id).ok());
    EXPECT_EQ(id.toInt(), data::schema::kApplicationId);
}

TEST(DatabaseFile, LockedFileAtStartIsReportedNotHung) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quarnel.db");
    {
        data::Connection c;
        ASSERT_TRUE(c.open(path).ok());
    }
    // Another program holds the file exclusively.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
        SQLITE_OK);
    data::Connection::setBusyTimeoutMs(100);
    data::Connection c;
    auto r = c.open(path);
    data::Connection::setBusyTimeoutMs(5000);
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains("bloqueada")) << r.message().toStdString();
}

TEST(DatabaseFile, TwoConnectionsShareTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quarnel.db");
    data::DataEnvironment a, b;
    ASSERT_TRUE(a.open(path).ok());
    ASSERT_TRUE(b.open(path).ok());
    ASSERT_TRUE(ReopenRecordset(a.rsjusgado()).ok());
    ASSERT_TRUE(ReopenRecordset(b.rsjusgado()).ok());
    // b writes while a holds its snapshot; a sees it at its next reopen.
    ASSERT_TRUE(b.rsjusgado().addNew().ok());
    ASSERT_TRUE(b.rsjusgado().setValue("juzgado", "Civil 2").ok());
    ASSERT_TRUE(b.rsjusgado().update().ok());
    EXPECT_EQ(a.rsjusgado().recordCount(), 1);
    ASSERT_TRUE(ReopenRecordset(a.rsjusgado()).ok());
    EXPECT_EQ(a.rsjusgado().recordCount(), 2);
    // a changes a row b shows; b's change of the same row is written last (optimistic locking).
    ASSERT_TRUE(a.rsjusgado().moveLast());
    ASSERT_TRUE(a.rsjusgado().setValue("juzgado", "Civil 3").ok());
    ASSERT_TRUE(a.rsjusgado().update().ok());
    ASSERT_TRUE(b.rsjusgado().setValue("juzgado", "Civil 4").ok());
    ASSERT_TRUE(b.rsjusgado().update().ok());
    QVariant v;
    ASSERT_TRUE(a.queryValue("select juzgado from jusgado where Id = 2", {}, &v).ok());
    EXPECT_EQ(v.toString(), QStringLiteral("Civil 4"));
    // A row deleted by the other copy cannot be saved: the error says so and nothing changes.
    ASSERT_TRUE(a.rsjusgado().remove().ok());
    ASSERT_TRUE(b.rsjusgado().setValue("juzgado", "Civil 5").ok());
    auto r = b.rsjusgado().update();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains("ya no existe"));
    EXPECT_EQ(b.rsjusgado().value("juzgado").toString(), QStringLiteral("Civil 4"));
}

// A file of the first version: its partial payments are given the ledger whose debt they match.
TEST(DatabaseFile, PartialPaymentsOfAnOlderFileGetTheirLedger) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quarnel.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
        ASSERT_TRUE(data::schema::createOrMigrate(db, 1).ok());
        const char* rows =
            "INSERT INTO cuentacorr (inscrip, emision) VALUES ('4', 1), ('5', 2);"
            "INSERT INTO deudacuentacorriente (inscrip, emision) VALUES ('4', 1), ('6', 2);"
            "INSERT INTO pagosparcial (inscrip, emision, monto) VALUES ('4', 1, 1), ('5', 2, 2), "
            "('6', 2, 3), ('7', 9, 4);";
        EXPECT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    data::DataEnvironment env;
    ASSERT_TRUE(env.open(path, data::OpenMode::ExistingOnly).ok());
    QVariant books;
    ASSERT_TRUE(
        env.queryValue("select group_concat(libro, '') from (select libro from pagosparcial order by monto)",
                       {}, &books)
            .ok());
    // Both ledgers hold ('4', 1): a client's. Only a debtor's ('6', 2). No debt at all: a client's.
    EXPECT_EQ(books.toString(), QStringLiteral("CCDC"));
    QVariant version;
    ASSERT_TRUE(env.queryValue("PRAGMA user_version", {}, &version).ok());
    EXPECT_EQ(version.toInt(), data::schema::kSchemaVersion);
}

// A transaction holds the file's write lock from its first statement: what it reads (a number it
// then takes as free, a counter it then raises) cannot be changed by another copy of the program
// until it commits. Nested transactions land or are undone level by level.
TEST(DatabaseFile, ATransactionHoldsTheWriteLockFromItsStart) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quarnel.db");
    data::DataEnvironment mine;
    ASSERT_TRUE(mine.open(path).ok());
    data::Connection::setBusyTimeoutMs(100);
    data::DataEnvironment other;
    const bool otherOpen = other.open(path).ok();
    data::Connection::setBusyTimeoutMs(5000);
    ASSERT_TRUE(otherOpen);

    bool otherWroteInside = true;
    auto r = mine.transaction([&]() -> data::DbResult {
        QVariant n;
        if (auto q =
                mine.queryValue(QStringLiteral("select count(*) from clientes where inscrip = '7'"), {}, &n);
            !q.ok())
            return q;
        // Only read so far: the other copy must still find the file locked for writing.
        const data::DbResult write =
            other.execute(QStringLiteral("insert into clientes (inscrip, apellido) values ('7', 'OTRA')"));
        otherWroteInside = write.ok();
        return mine.execute(QStringLiteral("insert into clientes (inscrip, apellido) values ('7', 'MIA')"));
    });
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    EXPECT_FALSE(otherWroteInside);
    // Once committed, the other copy writes again.
    EXPECT_TRUE(
        other.execute(QStringLiteral("insert into clientes (inscrip, apellido) values ('8', 'OTRA')")).ok());
    QVariant names;
    ASSERT_TRUE(mine.queryValue(QStringLiteral(
                                    "select group_concat(apellido, ',') from (select apellido from clientes "
                                    "order by inscrip)"),
                                {}, &names)
                    .ok());
    EXPECT_EQ(names.toString(), QStringLiteral("MIA,OTRA"));

    // A failing inner level is undone alone; a failing outer level undoes everything.
    r = mine.transaction([&]() -> data::DbResult {
        if (auto w = mine.execute(QStringLiteral("insert into jusgado (juzgado) values ('Civil 1')"));
            !w.ok())
            return w;
        const data::DbResult inner = mine.transaction([&]() -> data::DbResult {
            if (auto w = mine.execute(QStringLiteral("insert into jusgado (juzgado) values ('Civil 2')"));
                !w.ok())
                return w;
            return mine.execute(QStringLiteral("insert into no_such_table values (1)"));
        });
        EXPECT_FALSE(inner.ok());
        return {};
    });
    EXPECT_TRUE(r.ok());
    r = mine.transaction([&]() -> data::DbResult {
        if (auto w = mine.execute(QStringLiteral("insert into jusgado (juzgado) values ('Civil 3')"));
            !w.ok())
            return w;
        return data::DbResult::failure(QStringLiteral("no"));
    });
    EXPECT_FALSE(r.ok());
    QVariant courts;
    ASSERT_TRUE(mine.queryValue(QStringLiteral("select group_concat(juzgado, ',') from (select juzgado from "
                                               "jusgado where juzgado like 'Civil%' order by juzgado)"),
                                {}, &courts)
                    .ok());
    EXPECT_EQ(courts.toString(), QStringLiteral("Civil 1"));
    // The connection is out of every transaction again.
    EXPECT_TRUE(sqlite3_get_autocommit(mine.Connection1().handle()) != 0);
}

// Names of the firm's lists that read as the same are one name, which the program now keeps: a file
// of an earlier version that holds repeats (courts, judicial departments and users written in other
// letter case, with other accent marks or with blanks), or a user the login cannot find (blanks
// around the name), opens as before, its rows as they were, and the user is told at every open
// until a start has told it (a start killed before the login, or `torvane --check`, tells nobody);
// a file without them is told nothing.
TEST(DatabaseFile, AFileHoldingNamesReadAsOneOpensAndIsToldUntilAStartTellsIt) {
    const struct {
        int version;                   // the file's version
        const char* rows;              // written into it
        std::vector<const char*> told; // what the notice names; empty: no notice
    } cases[] = {
        {11,
         "INSERT INTO jusgado (juzgado) VALUES ('Juzgado de Paz'), ('JUZGADO DE PAZ'), ('Civil 1'), "
         "('juzgado de garantías'), (' Juzgado de GARANTÍAS ');"
         "INSERT INTO deptojudi (departamento) VALUES ('La Plata'), ('la  plata'), ('Azul');"
         "INSERT INTO usuario (nombre) VALUES ('ana'), ('Ana'), ('luis'), ('  dora  ');",
         {"juzgados (\"Juzgado de Paz\" y \"JUZGADO DE PAZ\"; \"juzgado de garantías\" y \" Juzgado de "
          "GARANTÍAS \")",
          "departamentos (\"La Plata\" y \"la  plata\")", "usuarios (\"ana\" y \"Ana\")",
          "Los usuarios \"  dora  \" tienen espacios antes o después del nombre y no pueden ingresar"}},
        {11,
         "INSERT INTO jusgado (juzgado) VALUES ('de todos los juzgados');",
         {"juzgados (\"De todos los Juzgados\" y \"de todos los juzgados\")"}},
        // Names that differ by an accent mark alone, in a file of the version before.
        {13,
         "INSERT INTO jusgado (juzgado) VALUES ('Cámara Federal'), ('Camara Federal'), ('Juzgado de Paz "
         "Letrádo'), ('Juzgado de Paz Letrado');"
         "INSERT INTO deptojudi (departamento) VALUES ('Lá Plata'), ('La Plata'), ('Garantías'), "
         "('Garantias');"
         "INSERT INTO usuario (nombre) VALUES ('José'), ('Jose'), ('ána'), ('ana');",
         {"juzgados (\"Cámara Federal\" y \"Camara Federal\"; \"Juzgado de Paz Letrádo\" y \"Juzgado de Paz "
          "Letrado\")",
          "departamentos (\"Lá Plata\" y \"La Plata\"; \"Garantías\" y \"Garantias\")",
          "usuarios (\"José\" y \"Jose\"; \"ána\" y \"ana\")"}},
        // Names that differ by the bytes of what a reader reads the same, in a file of the version
        // before: a number sign, decomposed accents, a no-break space, a zero-width space.
        {15,
         "INSERT INTO jusgado (juzgado) VALUES ('Juzgado Laboral Nº 3'), ('Juzgado Laboral N° 3'), "
         "('Cámara Federal'), ('Ca\u0301mara Federal');"
         "INSERT INTO deptojudi (departamento) VALUES ('La Plata'), ('La\u00A0Plata');"
         "INSERT INTO usuario (nombre) VALUES ('ana'), ('a\u200Bna');",
         {"juzgados (\"Juzgado Laboral Nº 3\" y \"Juzgado Laboral N° 3\"; \"Cámara Federal\" y \"Ca\u0301mara "
          "Federal\")",
          "departamentos (\"La Plata\" y \"La\u00A0Plata\")", "usuarios (\"ana\" y \"a\u200Bna\")"}},
        {13,
         "INSERT INTO jusgado (juzgado) VALUES ('Juzgado de Paz'), ('Juzgado de Paz 2');"
         "INSERT INTO deptojudi (departamento) VALUES ('Garantías'), ('Garantias Sur');"
         "INSERT INTO usuario (nombre) VALUES ('ana'), ('ana maría'), ('Peña'), ('Pena');",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        QTemporaryDir dir;
        const QString path = dir.filePath("quarnel.db");
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
            ASSERT_TRUE(data::schema::createOrMigrate(db, c.version).ok());
            ASSERT_EQ(sqlite3_exec(db, c.rows, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        const auto rows = [](data::DataEnvironment& env) {
            QVariant n;
            EXPECT_TRUE(
                env.queryValue("select (select count(*) from jusgado) || '/' || (select count(*) from "
                               "deptojudi) || '/' || (select count(*) from usuario)",
                               {}, &n)
                    .ok());
            return n.toString();
        };
        QString before;
        // The open that brings the file to this version, and a start killed before it told the user.
        for (int open = 0; open < 2; ++open) {
            SCOPED_TRACE(open);
            data::DataEnvironment env;
            auto r = env.open(path, data::OpenMode::ExistingOnly);
            ASSERT_TRUE(r.ok()) << r.message().toStdString();
            if (open == 0) before = rows(env);
            EXPECT_EQ(rows(env), before);
            if (c.told.empty()) {
                EXPECT_TRUE(env.Connection1().openNotices().isEmpty())
                    << env.Connection1().openNotices().join('|').toStdString();
            } else {
                ASSERT_EQ(env.Connection1().openNotices().size(), 1);
                const QString notice = env.Connection1().openNotices().first();
                for (const char* named : c.told)
                    EXPECT_TRUE(notice.contains(QString::fromUtf8(named))) << notice.toStdString() << "\n"
                                                                           << named;
            }
        }
        {
            // A start shows it to the user.
            data::DataEnvironment env;
            ASSERT_TRUE(env.open(path, data::OpenMode::ExistingOnly).ok());
            EXPECT_EQ(env.Connection1().openNotices().size(), c.told.empty() ? 0 : 1);
            env.Connection1().noticesTold();
        }
        // Told: the next open says nothing; the rows are as they were.
        data::DataEnvironment env;
        ASSERT_TRUE(env.open(path, data::OpenMode::ExistingOnly).ok());
        EXPECT_TRUE(env.Connection1().openNotices().isEmpty());
        EXPECT_EQ(rows(env), before);
    }
}

// Repeats that another program writes into the courts list after the upgrade are told at the next
// start as an older file's are, once; repeats written after that are told again.
TEST(DatabaseFile, NamesReadAsOneWrittenAfterTheUpgradeAreTold) {
    QTemporaryDir dir;
    const QString path = dir.filePath("quarnel.db");
    {
        data::DataEnvironment env;
        ASSERT_TRUE(env.open(path).ok());
        EXPECT_TRUE(env.Connection1().openNotices().isEmpty());
    }
    const auto another = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    const auto told = [&](bool tell) {
        data::DataEnvironment env;
        EXPECT_TRUE(env.open(path, data::OpenMode::ExistingOnly).ok());
        const QStringList notices = env.Connection1().openNotices();
        if (tell) env.Connection1().noticesTold();
        return notices.join('|');
    };
    another("INSERT INTO jusgado (juzgado) VALUES ('Juzgado Laboral Nº 3'), ('JUZGADO  LABORAL N° 3 ')");
    EXPECT_TRUE(told(false).contains(QString::fromUtf8("\"Juzgado Laboral Nº 3\" y \"JUZGADO  LABORAL N° 3 \"")));
    EXPECT_FALSE(told(true).isEmpty()) << "a start killed before it told the user tells it at the next";
    EXPECT_TRUE(told(false).isEmpty()) << "told once";
    another("INSERT INTO deptojudi (departamento) VALUES ('Azul'), ('A\u200Bzul')");
    const QString again = told(true);
    EXPECT_TRUE(again.contains(QString::fromUtf8("departamentos (\"Azul\" y \"A\u200Bzul\")"))) << again.toStdString();
    EXPECT_TRUE(told(false).isEmpty());
}

// One row per number: the database refuses a repeated client number, and a repeated receipt
// number of the client ledgers. A firm's file that already holds repeated numbers opens as before,
// the user is told once, and the rule takes hold at the first open after the repeats are corrected.
TEST(DatabaseFile, NumbersAreUniqueWhereTheFileAllowsIt) {
    const struct {
        const char* index;
        int versionBefore; // the version whose step makes the index
        const char* firstRow;
        const char* repeat;
        const char* withoutNumber; // rows without a number yet are not repeats of one another
        const char* repeatsBefore; // written into a file of the version before
        const char* told;          // the repeated numbers in the notice
        std::vector<const char*> corrections;
        const char* repeatAfter;
    } cases[] = {
        {"ux_clientes_inscrip",
         5,
         "insert into clientes (inscrip, apellido) values ('20111', 'A')",
         "insert into clientes (inscrip, apellido) values ('20111', 'B')",
         "insert into clientes (apellido) values ('C'), ('D')",
         "INSERT INTO clientes (inscrip, apellido) VALUES ('7', 'A'), ('7', 'B'), ('8', 'C'), ('9', 'D'), "
         "('9', 'E'), ('9', 'F');",
         "(7, 9)",
         {"update clientes set inscrip = '10' where apellido = 'B'",
          "update clientes set inscrip = null where apellido in ('E', 'F')"},
         "insert into clientes (inscrip, apellido) values ('8', 'G')"},
        {"ux_cuentacorr_emision",
         6,
         "insert into cuentacorr (inscrip, emision, monto) values ('1', 41, 10)",
         "insert into cuentacorr (inscrip, emision, monto) values ('2', 41, 20)",
         "insert into cuentacorr (inscrip, monto) values ('1', 5), ('2', 6)",
         "INSERT INTO cuentacorr (inscrip, emision, detalle) VALUES ('1', 3, 'A'), ('2', 3, 'B'), ('1', 4, "
         "'C'), ('5', 12, 'D'), ('6', 12, 'E'), ('1', 12, 'F');",
         "(3, 12)",
         {"update cuentacorr set emision = 13 where detalle = 'B'",
          "delete from cuentacorr where detalle in ('E', 'F')"},
         "insert into cuentacorr (inscrip, emision) values ('9', 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        QTemporaryDir dir;
        {
            data::DataEnvironment fresh;
            ASSERT_TRUE(fresh.open(dir.filePath("fresh.db")).ok());
            EXPECT_TRUE(fresh.Connection1().openNotices().isEmpty());
            ASSERT_TRUE(fresh.execute(QString::fromUtf8(c.firstRow)).ok());
            EXPECT_FALSE(fresh.execute(QString::fromUtf8(c.repeat)).ok());
            EXPECT_TRUE(fresh.execute(QString::fromUtf8(c.withoutNumber)).ok());
        }

        const QString path = dir.filePath("quarnel.db");
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            ASSERT_EQ(data::spanish::registerOn(db), SQLITE_OK);
            ASSERT_TRUE(data::schema::createOrMigrate(db, c.versionBefore).ok());
            ASSERT_EQ(sqlite3_exec(db, c.repeatsBefore, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        auto uniqueIndex = [&](data::DataEnvironment& env) {
            QVariant n;
            EXPECT_TRUE(env.queryValue("select count(*) from sqlite_master where name = ?",
                                       {QString::fromLatin1(c.index)}, &n)
                            .ok());
            return n.toInt() == 1;
        };
        {
            data::DataEnvironment env;
            auto r = env.open(path, data::OpenMode::ExistingOnly);
            ASSERT_TRUE(r.ok()) << r.message().toStdString();
            ASSERT_EQ(env.Connection1().openNotices().size(), 1);
            const QString notice = env.Connection1().openNotices().first();
            EXPECT_TRUE(notice.contains(QString::fromLatin1(c.told))) << notice.toStdString();
            EXPECT_FALSE(uniqueIndex(env));
            QVariant version;
            ASSERT_TRUE(env.queryValue("PRAGMA user_version", {}, &version).ok());
            EXPECT_EQ(version.toInt(), data::schema::kSchemaVersion);
        }
        {
            // Told once: the next open says nothing, and the repeats are corrected.
            data::DataEnvironment env;
            ASSERT_TRUE(env.open(path, data::OpenMode::ExistingOnly).ok());
            EXPECT_TRUE(env.Connection1().openNotices().isEmpty());
            EXPECT_FALSE(uniqueIndex(env));
            for (const char* sql : c.corrections)
                ASSERT_TRUE(env.execute(QString::fromUtf8(sql)).ok()) << sql;
        }
        data::DataEnvironment env;
        ASSERT_TRUE(env.open(path, data::OpenMode::ExistingOnly).ok());
        EXPECT_TRUE(env.Connection1().openNotices().isEmpty());
        EXPECT_TRUE(uniqueIndex(env));
        EXPECT_FALSE(env.execute(QString::fromUtf8(c.repeatAfter)).ok());
    }
}
