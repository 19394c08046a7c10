#include "Schema.h"

#include "EngineErrors.h"
#include "FileObjects.h"
#include "KeyTables.h"
#include "Names.h"
#include "Statistics.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <tuple>

namespace data::schema {

namespace {

using F = FieldType;

ColumnDef text(const char* n, const char* def = nullptr) {
    return {n, F::Text, false, def};
}
ColumnDef integer(const char* n, const char* def = nullptr) {
    return {n, F::Integer, false, def};
}
ColumnDef real(const char* n, const char* def = nullptr) {
    return {n, F::Real, false, def};
}
ColumnDef date(const char* n) {
    return {n, F::Date, false, nullptr};
}
ColumnDef time(const char* n) {
    return {n, F::Time, false, nullptr};
}
ColumnDef yesno(const char* n) {
    return {n, F::YesNo, false, "0"};
}
ColumnDef blob(const char* n) {
    return {n, F::Binary, false, nullptr};
}
ColumnDef autoNumber(const char* n) {
    return {n, F::Integer, true, nullptr};
}

// Column order matters: windows caption grid columns by position.
const std::vector<TableDef> kTables = {
    {"clientes",
     {text("inscrip"), text("apellido"), text("nombre"), text("Dir"), text("localidad"), text("cp", "'7109'"),
      text("prov", "'Bs.As'"), text("Pais", "'Argentina'"), text("tel"), text("cel"), text("fax"),
      text("EMAIL", "'@'"), text("doct"), text("docnum", "'0'"), date("fechana"), yesno("actividad"),
      text("trabajo"), yesno("deuda"), autoNumber("autoinscrip")}},
    {"expediente",
     {text("APELLNOM"), text("descripcion"), integer("numexpediente", "0"), date("fechainicio"),
      integer("carpetaid"), text("jusgado"), integer("iddepto", "0"), yesno("retirado"), yesno("terminado"),
      date("fechadevuelve"), autoNumber("autoexpediente")}},
    {"cedula",
     {integer("cedulaid", "0"), real("monto", "0"), date("fechaentrega"), date("fechadiligencia"),
      date("fechadevolucion"), integer("carpetaid"), integer("expediente"), yesno("retirado"),
      yesno("positivo"), text("notas"), text("jusgado"), integer("iddepto", "0")}},
    {"mandamiento",
     {integer("mandamientosid", "0"), real("monto", "0"), date("fechaentrega"), date("fechadiligencia"),
      date("fechadevolucion"), integer("carpetaid"), integer("expediente"), yesno("retirado"),
      yesno("positivo"), text("notas"), text("jusgado"), integer("iddepto", "0")}},
    {"oficios",
     {integer("oficiosid", "0"), real("monto", "0"), date("fechaentrega"), date("fechadiligencia"),
      date("fechadevolucion"), integer("expediente"), integer("caarpetaid"), yesno("entregado"),
      yesno("rechazada"), yesno("contestado"), text("jusgado"), integer("iddepto", "0"), text("notas"),
      autoNumber("autoofi")}},
    {"relacionacliente",
     {text("apellido"), text("nombre"), text("tel"), text("cel"), text("dni"), integer("idcliente"),
      integer("idexpediente")}},
    {"Escritos",
     {text("tipo"), text("idcuenta"), text("expedienteid"), date("fecha"), date("fechamodifica"),
      integer("relaescrito", "0"), text("detalle"), text("detalle2"), text("notasalmargen"), text("autos")}},
    {"Plantilla",
     {autoNumber("idplantilla"), text("nombre"), text("tipoescrito"), text("detalle"), date("fechacreacion"),
      date("fechamodificacion")}},
    {"jusgado", {autoNumber("Id"), text("juzgado"), integer("deptoid", "0")}},
    {"deptojudi", {autoNumber("autodeptojudi"), text("departamento")}},
    {"DatosGim",
     {text("NombGinmasio"), text("CUITcuil"), text("Tel"), text("Fax"), text("email"), text("direccion"),
      text("localidad"), text("cp"), text("provincia"), integer("diasaviso", "0"), real("interes", "0"),
      blob("logogim")}},
    {"usuario",
     {text("nombre"), text("pasword"), date("fechaentrada"), time("horaentrada"), yesno("accesocaja"),
      yesno("accesocliente"), yesno("accesocompras"), yesno("accesocredito")}},
    {"agenda",
     {autoNumber("autoid"), integer("id"), text("Nota"), date("fecha"), text("hora"), text("tipo")}},
    {"cuentacorr",
     {text("inscrip"), integer("anno"), text("detalle"), real("monto", "0"), date("fecha"),
      integer("emision"), text("Estado"), date("fechapago")}},
    {"pagosparcial",
     {text("inscrip"), integer("anno"), text("detalle"), real("monto", "0"), date("fecha"),
      integer("emision"), text("Estado"), date("fechapago")}},
    {"registro", {integer("Registro", "0")}},
    {"gastos", {autoNumber("compran"), integer("anno"), text("detalle"), real("monto", "0"), date("fecha")}},
    {"deudaclientes",
     {autoNumber("inscrip"), text("apellido"), text("nombre"), text("Dir"), text("localidad"),
      text("autocliente"), text("cp", "'7109'"), text("prov", "'Mendoza'"), text("Pais", "'Argentina'"),
      text("tel"), text("cel"), text("fax"), text("EMAIL", "'@'"), text("doct"), text("docnum", "'0'"),
      date("fechana"), yesno("actividad"), text("trabajo"), yesno("deuda")}},
    {"deudacuentacorriente",
     {text("inscrip"), integer("anno"), text("detalle"), real("monto", "0"), date("fecha"),
      autoNumber("emision"), text("Estado"), date("fechapago")}},
};

// Indexes for the windows' queries: due dates, a case's notices, a client's rows, name lookups.
const char* const kIndexes[] = {
    "CREATE INDEX ix_clientes_apellido ON clientes(apellido)",
    "CREATE INDEX ix_clientes_inscrip ON clientes(inscrip)",
    "CREATE INDEX ix_expediente_carpetaid ON expediente(carpetaid)",
    "CREATE INDEX ix_expediente_fechadevuelve ON expediente(fechadevuelve)",
    "CREATE INDEX ix_cedula_fechadevolucion ON cedula(fechadevolucion)",
    "CREATE INDEX ix_cedula_expediente ON cedula(expediente)",
    "CREATE INDEX ix_cedula_carpetaid ON cedula(carpetaid)",
    "CREATE INDEX ix_mandamiento_fechadevolucion ON mandamiento(fechadevolucion)",
    "CREATE INDEX ix_mandamiento_expediente ON mandamiento(expediente)",
    "CREATE INDEX ix_mandamiento_carpetaid ON mandamiento(carpetaid)",
    "CREATE INDEX ix_oficios_fechadevolucion ON oficios(fechadevolucion)",
    "CREATE INDEX ix_oficios_expediente ON oficios(expediente)",
    "CREATE INDEX ix_oficios_caarpetaid ON oficios(caarpetaid)",
    "CREATE INDEX ix_relacionacliente_idexpediente ON relacionacliente(idexpediente)",
    "CREATE INDEX ix_escritos_idcuenta ON Escritos(idcuenta, expedienteid)",
    "CREATE INDEX ix_jusgado_juzgado ON jusgado(juzgado)",
    "CREATE INDEX ix_agenda_fecha ON agenda(fecha)",
    "CREATE INDEX ix_cuentacorr_inscrip ON cuentacorr(inscrip)",
    "CREATE INDEX ix_pagosparcial_inscrip ON pagosparcial(inscrip)",
    "CREATE INDEX ix_deudaclientes_autocliente ON deudaclientes(autocliente)",
    "CREATE INDEX ix_deudacuentacorriente_inscrip ON deudacuentacorriente(inscrip)",
};

const char* const kSeed[] = {
    "INSERT INTO DatosGim (NombGinmasio, CUITcuil, Tel, Fax, email, direccion, localidad, cp, provincia, "
    "diasaviso, interes) VALUES ('', '', '', '', '@', '', '', '', '', 7, 0)",
    "INSERT INTO registro (Registro) VALUES (0)",
    "INSERT INTO jusgado (juzgado, deptoid) VALUES ('De todos los Juzgados', 0)",
};

// The first schema declared its text columns with the program's own collation; the step that
// drops it rebuilds those tables.
QString createTableSql(const TableDef& t) {
    QStringList cols;
    for (const auto& c : t.columns) {
        QString def = QStringLiteral("\"%1\" ").arg(QLatin1String(c.name));
        if (c.autoNumber) {
            def += QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        } else {
            def += QLatin1String(c.type == F::Text ? "TEXT COLLATE ES" : declaredType(c.type));
            if (c.defaultValue) def += QStringLiteral(" DEFAULT ") + QLatin1String(c.defaultValue);
        }
        cols << def;
    }
    return QStringLiteral("CREATE TABLE \"%1\" (%2)")
        .arg(QLatin1String(t.name), cols.join(QStringLiteral(", ")));
}

// Whatever true a window or statement writes (1, -1, 'true', 'Verdadero') is stored as -1, so that
// "= -1" finds it; a null becomes 0 (false), as a yes/no field can hold nothing else.
QStringList yesNoTriggers(const TableDef& t) {
    QStringList out;
    for (const auto& c : t.columns) {
        if (c.type != F::YesNo) continue;
        const QString col = QLatin1String(c.name), tab = QLatin1String(t.name);
        const QString fix =
            QStringLiteral("UPDATE \"%1\" SET \"%2\" = CASE WHEN NEW.\"%2\" IS NULL OR lower(NEW.\"%2\") IN "
                           "('0', 'false', 'falso', 'no', '') THEN 0 ELSE -1 END WHERE rowid = NEW.rowid;")
                .arg(tab, col);
        const QString when = QStringLiteral("WHEN NEW.\"%1\" IS NULL OR NEW.\"%1\" NOT IN (0, -1)").arg(col);
        out << QStringLiteral("CREATE TRIGGER \"yn_ins_%1_%2\" AFTER INSERT ON \"%1\" %3 BEGIN %4 END")
                   .arg(tab, col, when, fix);
        out << QStringLiteral(
                   "CREATE TRIGGER \"yn_upd_%1_%2\" AFTER UPDATE OF \"%2\" ON \"%1\" %3 BEGIN %4 END")
                   .arg(tab, col, when, fix);
    }
    return out;
}

// A case file takes its notices with it. Triggers rather than foreign keys: notices of no case
// (expediente 0) are allowed, as they always were.
const char* const kCascade = "CREATE TRIGGER expediente_cascade AFTER DELETE ON expediente BEGIN "
                             "DELETE FROM cedula WHERE expediente = OLD.autoexpediente; "
                             "DELETE FROM mandamiento WHERE expediente = OLD.autoexpediente; "
                             "DELETE FROM oficios WHERE expediente = OLD.autoexpediente; END";

int exec(sqlite3* db, const QString& sql) {
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

bool hasColumn(sqlite3* db, const char* table, const char* column) {
    sqlite3_stmt* st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE", -1, &st,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, column, -1, SQLITE_STATIC);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

int createVersion1(sqlite3* db) {
    for (const auto& t : kTables) {
        if (int rc = exec(db, createTableSql(t)); rc != SQLITE_OK) return rc;
        for (const auto& trig : yesNoTriggers(t))
            if (int rc = exec(db, trig); rc != SQLITE_OK) return rc;
    }
    if (int rc = exec(db, QString::fromLatin1(kCascade)); rc != SQLITE_OK) return rc;
    for (const char* ix : kIndexes)
        if (int rc = exec(db, QString::fromLatin1(ix)); rc != SQLITE_OK) return rc;
    for (const char* s : kSeed)
        if (int rc = exec(db, QString::fromUtf8(s)); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

// Columns added by the steps after the first, each at the end of its table.
const std::pair<const char*, ColumnDef> kAddedColumns[] = {
    {"pagosparcial", text("libro", "'C'")}, // step 1 -> 2
};

// Client and debtor partial payments share one table: each payment now says which ledger it
// belongs to ('C' client, 'D' debtor), so equal holder ids and receipt numbers stay apart. Older
// rows are given the ledger whose debt they match (a client debt when both match), and the ledger
// and period queries get their indexes.
int addPaymentLedger(sqlite3* db) {
    if (!hasColumn(db, "pagosparcial", "libro"))
        if (int rc = exec(db, QStringLiteral("ALTER TABLE pagosparcial ADD COLUMN \"libro\" TEXT COLLATE ES "
                                             "DEFAULT 'C'"));
            rc != SQLITE_OK)
            return rc;
    const char* const statements[] = {
        "UPDATE pagosparcial SET libro = 'D' WHERE NOT EXISTS (SELECT 1 FROM cuentacorr c WHERE "
        "c.inscrip = pagosparcial.inscrip AND c.emision = pagosparcial.emision) AND EXISTS (SELECT 1 FROM "
        "deudacuentacorriente d WHERE d.inscrip = pagosparcial.inscrip AND d.emision = pagosparcial.emision)",
        "CREATE INDEX IF NOT EXISTS ix_pagosparcial_debt ON pagosparcial(libro, inscrip, emision)",
        "CREATE INDEX IF NOT EXISTS ix_pagosparcial_fechapago ON pagosparcial(fechapago)",
        "CREATE INDEX IF NOT EXISTS ix_cuentacorr_emision ON cuentacorr(emision)",
        "CREATE INDEX IF NOT EXISTS ix_cuentacorr_fecha ON cuentacorr(fecha)",
        "CREATE INDEX IF NOT EXISTS ix_cuentacorr_fechapago ON cuentacorr(fechapago)",
        "CREATE INDEX IF NOT EXISTS ix_deudacuentacorriente_fecha ON deudacuentacorriente(fecha)",
        "CREATE INDEX IF NOT EXISTS ix_deudacuentacorriente_fechapago ON deudacuentacorriente(fechapago)",
        "CREATE INDEX IF NOT EXISTS ix_gastos_fecha ON gastos(fecha)",
        "CREATE INDEX IF NOT EXISTS ix_deudaclientes_apellido ON deudaclientes(apellido)",
    };
    for (const char* sql : statements)
        if (int rc = exec(db, QString::fromLatin1(sql)); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

// The notices are found by the beginning of their number as the user types it: indexes on the
// numbers let those searches read only the matching rows.
int addNoticeNumberIndexes(sqlite3* db) {
    const char* const statements[] = {
        "CREATE INDEX IF NOT EXISTS ix_cedula_cedulaid ON cedula(cedulaid)",
        "CREATE INDEX IF NOT EXISTS ix_mandamiento_mandamientosid ON mandamiento(mandamientosid)",
        "CREATE INDEX IF NOT EXISTS ix_oficios_oficiosid ON oficios(oficiosid)",
    };
    for (const char* sql : statements)
        if (int rc = exec(db, QString::fromLatin1(sql)); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

// The key tables as they stand now: those of the earlier steps, the case files' key table with the
// columns the court rounds test and order by, and one for each kind of notice, so that every court
// round, of one court or of all, reads its first page from an index in its own order; and an index
// of each date alone (with the number), since the table's own index of the date does not read it as
// the program does: the listings by date, the due counts and the case folder's due notices read it.
const std::vector<SearchKeyTable> kKeyTables = {
    {"clientes", "clientes_claves", {"apellido", "nombre"}, {}},
    {"expediente",
     "expediente_claves",
     {"APELLNOM", "descripcion", "jusgado"},
     {"jusgado"},
     {"fechadevuelve", "retirado", "iddepto", "fechainicio"},
     {{{"jusgado", "fechadevuelve"}}, {{"jusgado", "fechainicio"}, true}, {{"fechadevuelve"}}},
     "descripcion"},
    {"deudaclientes", "deudaclientes_claves", {"apellido", "nombre"}, {}},
    {"jusgado", "jusgado_claves", {"juzgado"}, {}},
    {"cedula",
     "cedula_claves",
     {},
     {"jusgado"},
     {"fechadevolucion", "cedulaid", "retirado", "iddepto"},
     {{{"jusgado", "fechadevolucion", "cedulaid"}}, {{"fechadevolucion", "cedulaid"}}}},
    {"mandamiento",
     "mandamiento_claves",
     {},
     {"jusgado"},
     {"fechadevolucion", "mandamientosid", "retirado", "iddepto"},
     {{{"jusgado", "fechadevolucion", "mandamientosid"}}, {{"fechadevolucion", "mandamientosid"}}}},
    {"oficios",
     "oficios_claves",
     {},
     {"jusgado"},
     {"fechadevolucion", "oficiosid", "iddepto"},
     {{{"jusgado", "fechadevolucion", "oficiosid"}}, {{"fechadevolucion", "oficiosid"}}}},
};

// The name indexes the key tables replace: a plain index on the name serves no Spanish search.
const char* const kReplacedIndexes[] = {"ix_clientes_apellido", "ix_deudaclientes_apellido",
                                        "ix_jusgado_juzgado"};

struct Query {
    sqlite3_stmt* st = nullptr;
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Query() { sqlite3_finalize(st); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    bool row() { return st && sqlite3_step(st) == SQLITE_ROW; }
    QString text(int i) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 sqlite3_column_bytes(st, i));
    }
};

QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// One table rebuilt with its text columns case-blind for every tool (NOCASE instead of the
// program's own collation), rows, row ids and the AutoNumber counter kept.
int rebuildWithoutSpanishCollation(sqlite3* db, const QString& table, const QString& createSql) {
    static const QRegularExpression collation(QStringLiteral("\\bCOLLATE\\s+\"?ES\"?(?![\\w\"])"),
                                              QRegularExpression::CaseInsensitiveOption);
    const qsizetype open = createSql.indexOf(QLatin1Char('('));
    if (open < 0) return SQLITE_CORRUPT;
    const QString scratch = table + QStringLiteral("__nuevo");
    QString columns = createSql.mid(open);
    columns.replace(collation, QStringLiteral("COLLATE NOCASE"));
    QVariant counter;
    {
        Query q(db, "SELECT seq FROM sqlite_sequence WHERE name = ?");
        if (q.st) {
            const QByteArray n = table.toUtf8();
            sqlite3_bind_text(q.st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            if (q.row()) counter = qlonglong(sqlite3_column_int64(q.st, 0));
        }
    }
    const QStringList statements = {
        QStringLiteral("CREATE TABLE %1 %2").arg(quoted(scratch), columns),
        QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(quoted(scratch), quoted(table)),
        QStringLiteral("DROP TABLE %1").arg(quoted(table)),
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(scratch), quoted(table)),
    };
    for (const QString& sql : statements)
        if (int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    if (counter.isValid()) {
        const QString n = QString(table).replace(QLatin1Char('\''), QStringLiteral("''"));
        const QString seq = QString::number(counter.toLongLong());
        if (int rc = exec(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = '%1'").arg(n));
            rc != SQLITE_OK)
            return rc;
        if (int rc = exec(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT '%1', max(%2, "
                                             "coalesce((SELECT max(rowid) FROM %3), 0))")
                                  .arg(n, seq, quoted(table)));
            rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// The schema no longer names the program's own collation, so any SQLite tool opens and checks a
// firm's file; text columns compare ignoring (ASCII) case in any tool, and the data layer keeps
// Spanish order and matching in its queries. The searched name columns get their key tables.
int addSearchKeys(sqlite3* db) {
    struct Object {
        QString type, name, sql;
    };
    std::vector<Object> kept;
    std::vector<std::pair<QString, QString>> rebuilt;
    {
        Query q(db, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND type IN "
                    "('table', 'index', 'trigger') ORDER BY type = 'trigger', rowid");
        if (!q.st) return sqlite3_errcode(db);
        while (q.row()) {
            const QString type = q.text(0), name = q.text(1), sql = q.text(2);
            if (type == QLatin1String("table")) {
                if (sql.contains(QLatin1String("COLLATE ES"), Qt::CaseInsensitive))
                    rebuilt.emplace_back(name, sql);
            } else {
                kept.push_back({type, name, sql});
            }
        }
    }
    for (const auto& o : kept)
        if (o.type == QLatin1String("trigger"))
            if (int rc = exec(db, QStringLiteral("DROP TRIGGER %1").arg(quoted(o.name))); rc != SQLITE_OK)
                return rc;
    for (const auto& [table, sql] : rebuilt)
        if (int rc = rebuildWithoutSpanishCollation(db, table, sql); rc != SQLITE_OK) return rc;
    for (const auto& o : kept) {
        if (o.type == QLatin1String("index")) {
            bool replaced = false;
            for (const char* r : kReplacedIndexes)
                replaced = replaced || o.name.compare(QLatin1String(r), Qt::CaseInsensitive) == 0;
            if (replaced) {
                if (int rc = exec(db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoted(o.name)));
                    rc != SQLITE_OK)
                    return rc;
                continue;
            }
            // Indexes of a table that was not rebuilt are still there.
            static const QRegularExpression create(
                QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(IF\\s+NOT\\s+EXISTS\\s+)?"),
                QRegularExpression::CaseInsensitiveOption);
            QString again = o.sql;
            const QRegularExpressionMatch m = create.match(again);
            if (m.hasMatch())
                again.replace(0, m.capturedLength(),
                              QStringLiteral("CREATE %1INDEX IF NOT EXISTS ")
                                  .arg(m.captured(1).isEmpty() ? QString() : QStringLiteral("UNIQUE ")));
            if (int rc = exec(db, again); rc != SQLITE_OK) return rc;
        } else if (int rc = exec(db, o.sql); rc != SQLITE_OK) {
            return rc;
        }
    }
    return SQLITE_OK;
}

// The steps that once made the key tables (search keys 3 -> 4, sort keys 4 -> 5, the court rounds'
// orders 7 -> 8, the titles' trigrams 8 -> 9) leave them to the start, which makes every key table
// that is missing or out of step from its rows (KeyTables.h): a step that made them here would only
// have its work dropped by the step that turns the key tables into a cache.
int keyTablesAtStart(sqlite3*) {
    return SQLITE_OK;
}

// The main window finds case files by their number as typed (and by any part of their title, from
// the key tables).
int addCaseSearchIndexes(sqlite3* db) {
    return exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_expediente_numexpediente ON "
                                   "expediente(numexpediente)"));
}

// The key tables become a cache of the program's: the triggers of the file that derived keys with
// the program's own functions (which no other tool has, so that no other tool could add a row) go,
// with the key tables they kept; the start makes the key tables again and every connection of the
// program keeps them from then on.
int keyTablesAsCache(sqlite3* db) {
    return keys::dropDerivedObjects(db);
}

// The title index keeps, beside the trigrams, the longer grams of each title (spanish::grams), such
// as a word's end with the space after it: a text whose every trigram is common but which few
// titles hold is then found from the rows of its rarest gram. The index of an older file holds the
// trigrams alone, in step with its key rows' counts, so the start would find nothing to mend: its
// tables go here, and the start makes them again through es_trigramas, longer grams included.
// (The weights, the hash and the separators of the grams are stored data: changing any of them
// needs a step like this one.)
int titleGramsAgain(sqlite3* db) {
    for (const auto& k : kKeyTables) {
        if (!k.trigramColumn) continue;
        for (const QString& table : {trigramTable(k), trigramCountTable(k)})
            if (int rc = exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(table)));
                rc != SQLITE_OK)
                return rc;
    }
    return SQLITE_OK;
}

// A write of another program that replaces rows removes the rows in its way without their delete
// triggers: the file notes them before the write (KeyTables.h). A file whose bookkeeping the start
// has not made yet (an older one) gets them with the rest of it.
int noteReplacedRows(sqlite3* db) {
    return keys::putReplaceMarksInPlace(db);
}

// Numbers that name one row each: the database refuses a second row with a number already stored,
// whichever copy of the program writes it. A firm's file that already holds repeated numbers keeps
// its plain index and opens as before (the user is told once); the unique index is made at the
// first open after the repeats are gone (see createOrMigrate).
struct UniqueNumbers {
    const char* index; // the unique index
    const char* table;
    const char* column;
    const char* plainIndex; // the plain index it replaces
    int version;            // the schema version that asks for it
    const char* notice;     // what the user is told, %1 the repeated numbers
};

const UniqueNumbers kClientNumbers = {
    "ux_clientes_inscrip",
    "clientes",
    "inscrip",
    "ix_clientes_inscrip",
    6,
    "La base de datos tiene números de cliente repetidos (%1). Se abrió igual y no se modificó ningún "
    "cliente; el programa no permite guardar nuevos números repetidos. Corrija los números repetidos en "
    "la ventana de clientes."};
// A receipt number of the client ledgers names one debt of the whole firm.
const UniqueNumbers kReceiptNumbers = {
    "ux_cuentacorr_emision",
    "cuentacorr",
    "emision",
    "ix_cuentacorr_emision",
    7,
    "La base de datos tiene números de recibo repetidos en las cuentas corrientes de los clientes (%1). "
    "Se abrió igual y no se modificó ninguna deuda; las deudas nuevas reciben números que no se "
    "repiten. Para corregirlo, elimine la deuda repetida en la cuenta corriente del cliente y vuelva a "
    "cargarla."};
const UniqueNumbers* const kUniqueNumbers[] = {&kClientNumbers, &kReceiptNumbers};

// Numbers held by more than one row, in the column's own comparison (the unique index's).
QStringList repeatedNumbers(sqlite3* db, const UniqueNumbers& u) {
    QStringList out;
    const QByteArray sql =
        QStringLiteral("SELECT %2 FROM %1 WHERE %2 IS NOT NULL GROUP BY %2 HAVING count(*) > "
                       "1 ORDER BY %2")
            .arg(QLatin1String(u.table), QLatin1String(u.column))
            .toUtf8();
    Query q(db, sql.constData());
    while (q.row())
        out << q.text(0);
    return out;
}

bool hasUniqueIndex(sqlite3* db, const UniqueNumbers& u) {
    Query q(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    if (!q.st) return false;
    sqlite3_bind_text(q.st, 1, u.index, -1, SQLITE_STATIC);
    return q.row();
}

int makeNumbersUnique(sqlite3* db, const UniqueNumbers& u) {
    if (hasUniqueIndex(db, u) || !repeatedNumbers(db, u).isEmpty()) return SQLITE_OK;
    if (int rc = exec(db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(u.plainIndex)));
        rc != SQLITE_OK)
        return rc;
    return exec(db, QStringLiteral("CREATE UNIQUE INDEX %1 ON %2(%3)")
                        .arg(QLatin1String(u.index), QLatin1String(u.table), QLatin1String(u.column)));
}

int makeClientNumbersUnique(sqlite3* db) {
    return makeNumbersUnique(db, kClientNumbers);
}

int makeReceiptNumbersUnique(sqlite3* db) {
    return makeNumbersUnique(db, kReceiptNumbers);
}

QString repeatedNumbersNotice(const UniqueNumbers& u, const QStringList& numbers) {
    constexpr int kListed = 10;
    QStringList shown = numbers.mid(0, kListed);
    if (numbers.size() > kListed) shown << QStringLiteral("y %1 más").arg(numbers.size() - kListed);
    return QString::fromUtf8(u.notice).arg(shown.join(QStringLiteral(", ")));
}

// Names of the firm's lists that read as the same (data::names: letter case, accented capitals,
// blanks) are one name: the program refuses a second court, judicial department or user by such a
// name. A file that already holds such repeats opens as before, and is told so (namesReadAsOneAgain).
int namesReadAsOne(sqlite3*) {
    return SQLITE_OK;
}

// The names of a list that read as another name of it, each group as "A" y "B", in the order of
// their rows.
QStringList namesReadAsOneIn(sqlite3* db, const char* table, const char* column) {
    QHash<QString, qsizetype> groupOfKey;
    std::vector<QStringList> groups;
    const QByteArray sql = QStringLiteral("SELECT %2 FROM %1 WHERE %2 IS NOT NULL ORDER BY rowid")
                               .arg(QLatin1String(table), QLatin1String(column))
                               .toUtf8();
    Query q(db, sql.constData());
    while (q.row()) {
        const QString name = q.text(0);
        const QString key = names::key(name);
        if (!groupOfKey.contains(key)) {
            groupOfKey.insert(key, qsizetype(groups.size()));
            groups.emplace_back();
        }
        groups[std::size_t(groupOfKey.value(key))] << QLatin1Char('"') + name + QLatin1Char('"');
    }
    QStringList repeated;
    for (const QStringList& same : groups)
        if (same.size() > 1) repeated << same.join(QStringLiteral(" y "));
    return repeated;
}

// What the user is told of a file that holds names read as one, or users the login cannot find
// (a name with blanks around); empty when it holds none.
QString namesReadAsOneNotice(sqlite3* db) {
    constexpr int kListed = 10;
    const auto listed = [](QStringList items) {
        if (items.size() > kListed) {
            const qsizetype more = items.size() - kListed;
            items = items.mid(0, kListed);
            items << QStringLiteral("y %1 más").arg(more);
        }
        return items.join(QStringLiteral("; "));
    };
    QStringList parts;
    const std::tuple<const char*, const char*, const char*> lists[] = {
        {"jusgado", "juzgado", "juzgados"},
        {"deptojudi", "departamento", "departamentos"},
        {"usuario", "nombre", "usuarios"}};
    for (const auto& [table, column, what] : lists)
        if (const QStringList groups = namesReadAsOneIn(db, table, column); !groups.isEmpty())
            parts << QStringLiteral("%1 (%2)").arg(QLatin1String(what), listed(groups));
    QStringList blanks;
    {
        Query q(db, "SELECT nombre FROM usuario WHERE nombre IS NOT NULL ORDER BY rowid");
        while (q.row())
            if (const QString name = q.text(0); name != name.trimmed())
                blanks << QLatin1Char('"') + name + QLatin1Char('"');
    }
    QString notice;
    if (!parts.isEmpty())
        notice = QStringLiteral(
                     "La base de datos tiene nombres repetidos que se leen iguales: %1. Se abrió igual y no "
                     "se modificó ninguno; el programa no permite guardar nuevos nombres repetidos. "
                     "Corríjalos en el Panel de Control: un juzgado o un departamento se renombra, un "
                     "usuario repetido se elimina.")
                     .arg(parts.join(QStringLiteral(", ")));
    if (!blanks.isEmpty()) {
        if (!notice.isEmpty()) notice += QLatin1Char(' ');
        notice +=
            QStringLiteral("Los usuarios %1 tienen espacios antes o después del nombre y no pueden ingresar "
                           "al programa: agréguelos de nuevo sin los espacios en el Panel de Control.")
                .arg(listed(blanks));
    }
    return notice;
}

// What the starts still have to tell the user of the file, one row a notice (`aviso`), until a start
// that reached the login has told it (Connection::noticesTold()): a start killed before, and
// `torvane --check`, leave it for the next.
const char* const kPendingNotices = "avisos_pendientes";
const char* const kNamesNotice = "nombres";

// A file that holds names read as one keeps the request that a start tell the user.
int askToTellNamesReadAsOne(sqlite3* db) {
    if (int rc = exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (aviso TEXT PRIMARY KEY)")
                              .arg(QLatin1String(kPendingNotices)));
        rc != SQLITE_OK)
        return rc;
    if (namesReadAsOneNotice(db).isEmpty()) return SQLITE_OK;
    return exec(db, QStringLiteral("INSERT OR IGNORE INTO %1 (aviso) VALUES ('%2')")
                        .arg(QLatin1String(kPendingNotices), QLatin1String(kNamesNotice)));
}

// Names read as one leave accent marks aside as well ("Cámara Federal" and "Camara Federal", "José"
// and "Jose"), and a search typed without them finds the names that have them ("alv" finds
// "Álvarez"): the key tables and the title index hold keys of the earlier rules, so they go here and
// the start makes them again. A file that holds names read as one keeps the request that a start
// tell the user, nothing else of it changed.
int namesReadAsOneAgain(sqlite3* db) {
    if (int rc = keys::dropDerivedObjects(db); rc != SQLITE_OK) return rc;
    return askToTellNamesReadAsOne(db);
}

// Dates are read by one rule everywhere (StoredDates.h): a value it cannot read is no date at all in
// the key tables' copies (where an older file holds it as it is, and so listed it as due or overdue
// by its text), and a text that only looked like the program's own form ("2027-01-5 9:30") is read as
// its day; the lists count the unreadable ones from a mark beside each copy, and read a date alone
// from an index of its own. The start changes the key tables in place: the marks and the indexes
// added, the copies that read otherwise written again.
int datesReadAsOne(sqlite3* db) {
    return keys::askForRule(db, keys::Rule::Dates);
}

// Names and searches read a text as a reader does (spanish::readingForm(): compatibility forms,
// invisible characters, every kind of space, the number sign): the start changes in place the keys
// of the texts that read otherwise, and the grams of their titles. A file that holds names read as
// one keeps the request that a start tell the user, nothing else of it changed.
int namesReadAsAReaderDoes(sqlite3* db) {
    if (int rc = keys::askForRule(db, keys::Rule::Names); rc != SQLITE_OK) return rc;
    return askToTellNamesReadAsOne(db);
}

// What no reader sees is dropped from a name or a searched text by its Unicode properties (every
// default ignorable code point and format character, not a list of them), and the degree sign after
// a number or a word's N reads as the ordinal ("1°" and "1º" are one court); a date in the program's
// own form is read within the years of every other form ('9999-12-31' is no due date). The start
// changes in place the keys of the texts and the copies of the dates that read otherwise. A file that
// holds names now read as one keeps the request that a start tell the user.
int namesAndDatesReadWithinTheirRules(sqlite3* db) {
    if (int rc = keys::askForRule(db, keys::Rule::Dates); rc != SQLITE_OK) return rc;
    return namesReadAsAReaderDoes(db);
}

// The look that gives a text back as already in its reading form passed over code points the rules
// change (the spacing modifier letters and marks: a ring above or a tilde used as a degree sign; the
// next-line control, a blank): the keys of the texts that hold them are made again as the rules in
// full read them, in place. A file that holds names now read as one keeps the request that a start
// tell the user.
int namesReadOfEveryCodePoint(sqlite3* db) {
    return namesReadAsAReaderDoes(db);
}

// The mark a start leaves once it has told the repeated names of a notice: the notice's digest.
QByteArray toldMark(const QString& notice) {
    return QByteArray("nombres dichos ") +
           QCryptographicHash::hash(notice.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
}

// Whether a start still has to tell the notice of that name.
bool pendingNotice(sqlite3* db, const char* notice) {
    sqlite3_stmt* st = nullptr;
    const QByteArray sql =
        QStringLiteral("SELECT 1 FROM main.%1 WHERE aviso = ?1").arg(QLatin1String(kPendingNotices)).toUtf8();
    bool pending = false;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, notice, -1, SQLITE_STATIC);
        pending = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return pending;
}

// Step i turns version i into version i + 1. Append steps here. A step may run again on a file that
// already has its work (a version number set back by hand, a step that another copy of the program
// finished meanwhile): each one creates only what is missing.
const std::vector<std::function<int(sqlite3*)>> kSteps = {
    createVersion1,           // 0 -> 1: the first schema, from an empty file
    addPaymentLedger,         // 1 -> 2: the ledger of each partial payment
    addNoticeNumberIndexes,   // 2 -> 3: indexes on the notice numbers
    addSearchKeys,            // 3 -> 4: no collation of our own in the file (search keys: at start)
    keyTablesAtStart,         // 4 -> 5: sort keys of the courts of the case files (at start)
    makeClientNumbersUnique,  // 5 -> 6: one client per client number, where the file allows it
    makeReceiptNumbersUnique, // 6 -> 7: one debt per client receipt number, where the file allows it
    keyTablesAtStart,         // 7 -> 8: the court rounds' order in the key tables (at start)
    addCaseSearchIndexes,     // 8 -> 9: the case files' numbers indexed (their titles' trigrams at start)
    keyTablesAsCache,         // 9 -> 10: no trigger of the file calls a function of the program's
    titleGramsAgain,          // 10 -> 11: the titles' longer grams beside their trigrams (at start)
    namesReadAsOne,           // 11 -> 12: names read as one; a file holding repeats is told once
    noteReplacedRows,         // 12 -> 13: the rows a replace removes are noted for the keys
    namesReadAsOneAgain,      // 13 -> 14: names and searches leave accent marks aside (keys at start)
    datesReadAsOne,           // 14 -> 15: one reading of a stored date, unreadable ones none (keys in place)
    namesReadAsAReaderDoes,   // 15 -> 16: names and searches read as a reader does (keys in place)
    namesAndDatesReadWithinTheirRules, // 16 -> 17: invisible by Unicode property, 1° as 1º; own dates in
                                       // 1900–2200 (keys in place)
    namesReadOfEveryCodePoint,         // 17 -> 18: modifier letters and spacing marks read (keys in place)
};

QString engineText(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// What the user reads of a failed step: the kind of failure in Spanish (a full disk, a file that
// cannot be written …); the engine's own text goes to the log, and stays in the message only for a
// failure of no common kind, which is the program's fault and is for whoever reads the report.
QString failureText(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    const QString engine = engineText(db);
    logEngineFailure(code, engine, QStringLiteral("Preparar la base de datos"));
    const QString told = engineFailureText(code);
    if (!told.isEmpty()) return told + QStringLiteral(" La base de datos quedó como estaba.");
    return QStringLiteral("La base de datos quedó como estaba. Detalle para el servicio técnico: ") + engine;
}

} // namespace

static_assert(kSchemaVersion >= 1);

const std::vector<TableDef>& tables() {
    // The first schema with the columns later steps added at the end of their tables.
    static const std::vector<TableDef> current = [] {
        std::vector<TableDef> t = kTables;
        for (const auto& [tableName, column] : kAddedColumns)
            for (auto& d : t)
                if (qstrcmp(d.name, tableName) == 0) d.columns.push_back(column);
        return t;
    }();
    return current;
}

std::vector<std::pair<QString, QString>> fileTriggers() {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& t : kTables)
        for (const QString& sql : yesNoTriggers(t))
            out.emplace_back(sql.section(QLatin1Char('"'), 1, 1), sql);
    out.emplace_back(QStringLiteral("expediente_cascade"), QString::fromLatin1(kCascade));
    return out;
}

const std::vector<SearchKeyTable>& searchKeyTables() {
    return kKeyTables;
}

QStringList uniqueColumns(const QString& tableName) {
    QStringList out;
    for (const UniqueNumbers* u : kUniqueNumbers)
        if (tableName.compare(QLatin1String(u->table), Qt::CaseInsensitive) == 0)
            out << QLatin1String(u->column);
    return out;
}

QString trigramTable(const SearchKeyTable& keys) {
    return QLatin1String(keys.table) + QStringLiteral("_trigramas");
}

QString trigramCountTable(const SearchKeyTable& keys) {
    return trigramTable(keys) + QStringLiteral("_filas");
}

QString sortKeyColumn(const QString& column) {
    return column + QStringLiteral("_orden");
}

QString listingOrderIndex(const SearchKeyTable& keys, const ListingOrder& order) {
    QStringList named;
    for (const char* c : order.columns) {
        const bool sorted = std::any_of(keys.orderColumns.begin(), keys.orderColumns.end(),
                                        [&](const char* o) { return qstrcmp(o, c) == 0; });
        named << (sorted ? sortKeyColumn(QLatin1String(c)) : QString::fromLatin1(c)).toLower();
    }
    return QStringLiteral("ix_%1_%2").arg(QLatin1String(keys.keyTable), named.join(QLatin1Char('_')));
}

QString unreadableDateColumn(const QString& column) {
    return column + QStringLiteral("_ilegible");
}

const SearchKeyTable* searchKeyTable(const QString& name) {
    for (const auto& k : kKeyTables)
        if (name.compare(QLatin1String(k.table), Qt::CaseInsensitive) == 0) return &k;
    return nullptr;
}

const TableDef* table(const QString& name) {
    for (const auto& t : tables())
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

bool isDateColumn(const QString& table, const QString& column) {
    if (const TableDef* t = schema::table(table))
        for (const auto& c : t->columns)
            if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return c.type == F::Date || c.type == F::DateTime;
    return false;
}

const char* declaredType(FieldType type) {
    switch (type) {
    case F::Integer:
        return "INTEGER";
    case F::Real:
        return "REAL";
    case F::Text:
        return "TEXT COLLATE NOCASE";
    case F::Date:
        return "DATE";
    case F::Time:
        return "TIME";
    case F::DateTime:
        return "DATETIME";
    case F::YesNo:
        return "YESNO";
    case F::Binary:
        return "BLOB";
    case F::Unknown:
        break;
    }
    return "";
}

FieldType typeFromDeclared(const char* declared) {
    if (!declared) return F::Unknown;
    const QByteArray d = QByteArray(declared).toUpper();
    if (d == "YESNO" || d == "BOOLEAN" || d == "BIT") return F::YesNo;
    if (d == "DATETIME" || d == "TIMESTAMP") return F::DateTime;
    if (d == "DATE") return F::Date;
    if (d == "TIME") return F::Time;
    if (d.contains("INT")) return F::Integer;
    if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT")) return F::Text;
    if (d.contains("BLOB")) return F::Binary;
    if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB") || d.contains("NUMERIC") ||
        d.contains("DECIMAL") || d.contains("CURRENCY"))
        return F::Real;
    return F::Unknown;
}

int storedVersion(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return version;
}

namespace {

int pragmaInt(sqlite3* db, const char* sql, int fallback) {
    sqlite3_stmt* st = nullptr;
    int value = fallback;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return value;
}

DbResult newerFile(int version) {
    return DbResult::failure(QStringLiteral("La base de datos es de una versión más nueva del programa (%1); "
                                            "este programa conoce hasta la versión %2.")
                                 .arg(version)
                                 .arg(kSchemaVersion));
}

} // namespace

DbResult checkIdentity(sqlite3* db) {
    const int applicationId = pragmaInt(db, "PRAGMA application_id", -1);
    const int version = storedVersion(db);
    const int tablesFound = pragmaInt(db, "SELECT count(*) FROM sqlite_master", -1);
    if (applicationId == -1 || version < 0 || tablesFound < 0)
        return DbResult::failure(QStringLiteral("No se pudo leer la versión de la base de datos.\n\n") +
                                 failureText(db));
    if (applicationId != 0 && applicationId != kApplicationId)
        return DbResult::failure(
            QStringLiteral("El archivo no es una base de datos de Torvane (pertenece a otro programa)."));
    if (version == 0 && tablesFound > 0)
        return DbResult::failure(
            QStringLiteral("El archivo no es una base de datos de Torvane (tiene tablas pero no versión)."));
    if (version > kSchemaVersion) return newerFile(version);
    return {};
}

DbResult createOrMigrate(sqlite3* db, int targetVersion, QStringList* notices, const StepProgress& progress) {
    if (auto r = checkIdentity(db); !r.ok()) return r;
    int version = storedVersion(db);
    const int versionBefore = version;
    if (version < 0)
        return DbResult::failure(QStringLiteral("No se pudo leer la versión de la base de datos.\n\n") +
                                 failureText(db));
    // checkIdentity has refused a foreign file (a version 0 file with tables) and a newer one.
    const int firstStep = version, lastStep = std::min(targetVersion, kSchemaVersion);
    while (version < lastStep) {
        // A new file is made at once; only an older firm's file has something to tell.
        if (progress && firstStep > 0)
            progress(
                QStringLiteral("Actualizando la base de datos del estudio para esta versión del programa…"),
                version - firstStep, lastStep - firstStep);
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return DbResult::failure(QStringLiteral("No se pudo preparar la base de datos.\n\n") +
                                     failureText(db));
        // Another copy of the program may have migrated meanwhile.
        int now = storedVersion(db);
        if (now != version) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            version = now;
            continue;
        }
        QElapsedTimer took;
        took.start();
        int rc = kSteps[std::size_t(version)](db);
        qCDebug(lcDatabase, "%lld ms: the step from version %d", took.elapsed(), version);
        if (rc == SQLITE_OK) {
            const QByteArray set = QByteArray("PRAGMA user_version = ") + QByteArray::number(version + 1);
            rc = sqlite3_exec(db, set.constData(), nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            const QString msg = failureText(db);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return DbResult::failure(QStringLiteral("No se pudo crear o actualizar la base de datos.\n\n") +
                                     msg);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const QString msg = failureText(db);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return DbResult::failure(QStringLiteral("No se pudo crear o actualizar la base de datos.\n\n") +
                                     msg);
        }
        ++version;
    }
    // One row per number: a file that still holds repeated numbers is told once, at the open that
    // brings it to the version that asks for it; once the repeats are gone the unique index is made
    // at the next open. Nothing here fails the open.
    for (const UniqueNumbers* u : kUniqueNumbers) {
        if (std::min(targetVersion, kSchemaVersion) < u->version || hasUniqueIndex(db, *u)) continue;
        const QStringList repeated = repeatedNumbers(db, *u);
        if (!repeated.isEmpty()) {
            if (notices && versionBefore > 0 && versionBefore < u->version)
                notices->append(repeatedNumbersNotice(*u, repeated));
        } else if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
            if (makeNumbersUnique(db, *u) == SQLITE_OK) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    // Names read as one: a file that holds repeats is told at every open until a start has told the
    // user (the request the step left in the file), and so are repeats another program wrote since
    // the last were told. Nothing here fails the open.
    if (notices)
        if (const QString told = namesReadAsOneNotice(db);
            !told.isEmpty() &&
            (pendingNotice(db, kNamesNotice) || !pendingNotice(db, toldMark(told).constData())))
            notices->append(told);
    if (versionBefore > 0 && version > versionBefore) (void)statistics::gatherMissing(db);
    if (pragmaInt(db, "PRAGMA application_id", 0) != kApplicationId) {
        const QByteArray mark = QByteArray("PRAGMA application_id = ") + QByteArray::number(kApplicationId);
        if (sqlite3_exec(db, mark.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return DbResult::failure(QStringLiteral("No se pudo crear o actualizar la base de datos.\n\n") +
                                     failureText(db));
    }
    return {};
}

void noticesTold(sqlite3* db) {
    if (fileobjects::typeOf(db, QLatin1String(kPendingNotices)) != QLatin1String("table")) return;
    // Not told as done when the file cannot be written now: the next start tells it again. The mark
    // of the repeated names told stays, so that only repeats written since are told again.
    (void)exec(db, QStringLiteral("DELETE FROM main.%1").arg(QLatin1String(kPendingNotices)));
    if (const QString told = namesReadAsOneNotice(db); !told.isEmpty())
        (void)exec(db, QStringLiteral("INSERT OR IGNORE INTO main.%1 (aviso) VALUES ('%2')")
                           .arg(QLatin1String(kPendingNotices), QString::fromLatin1(toldMark(told))));
}

} // namespace data::schema
