// The shared recordsets: snapshot, positions, filter, fields, write-back, errors, and the command
// table of the data environment.

#include "MappedPages.h"
#include "TestDb.h"
#include "host/tests/CheckedBuild.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <malloc.h>
#include <sqlite3.h>

using data::ReopenRecordset;

namespace {

struct Recordsets : FreshDatabase {
    void SetUp() override {
        FreshDatabase::SetUp();
        // Three case files of two clients, and a few notices.
        exec("insert into expediente (APELLNOM, descripcion, carpetaid, jusgado, retirado, fechadevuelve) "
             "values "
             "('Peña Ana', 'Peña c/ Gómez', 7, 'Civil 1', -1, '2026-03-05'), "
             "('Peña Ana', 'Peña s/ sucesión', 7, 'Civil 2', 0, null), "
             "('Ruiz Luis', 'Ruiz c/ Estado', 9, 'Laboral 1', -1, '2026-04-01')");
    }
    QStringList column(data::Recordset& rs, const char* field) {
        QStringList out;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << rs.value(field).toString();
        return out;
    }
};

} // namespace

TEST_F(Recordsets, PositionsAndMarkers) {
    auto& rs = env.rsexpediente();
    EXPECT_FALSE(rs.isOpen());
    EXPECT_TRUE(rs.bof() && rs.eof());
    EXPECT_FALSE(rs.moveNext());

    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente order by autoexpediente").ok());
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_FALSE(rs.bof());
    EXPECT_TRUE(rs.moveNext());
    EXPECT_TRUE(rs.moveNext());
    EXPECT_EQ(rs.absolutePosition(), 3);
    EXPECT_TRUE(rs.moveNext()); // onto EOF
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.absolutePosition(), 0);
    EXPECT_FALSE(rs.value("descripcion").isValid());
    EXPECT_FALSE(rs.moveNext()); // a further move fails and stays
    EXPECT_TRUE(rs.eof());
    EXPECT_TRUE(rs.moveFirst());
    EXPECT_TRUE(rs.movePrevious()); // onto BOF
    EXPECT_TRUE(rs.bof());
    EXPECT_FALSE(rs.movePrevious());
    EXPECT_TRUE(rs.moveLast());
    EXPECT_EQ(rs.value("descripcion").toString(), QStringLiteral("Ruiz c/ Estado"));
    EXPECT_TRUE(rs.setAbsolutePosition(2));
    EXPECT_EQ(rs.value("DESCRIPCION").toString(), QStringLiteral("Peña s/ sucesión"));
    EXPECT_FALSE(rs.setAbsolutePosition(4));

    // An empty result: BOF and EOF at once, which is how windows test for "no rows".
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente where carpetaid = ?", {12345}).ok());
    EXPECT_TRUE(rs.bof() && rs.eof());
    EXPECT_EQ(rs.recordCount(), 0);
    EXPECT_FALSE(rs.moveFirst());
}

TEST_F(Recordsets, FieldsTypesAndNulls) {
    auto& rs = env.rsexpediente();
    ASSERT_TRUE(
        ReopenRecordset(rs, "select * from expediente where carpetaid = ? order by autoexpediente", {7})
            .ok());
    EXPECT_EQ(rs.fieldCount(), 11);
    EXPECT_EQ(rs.fieldName(0), QStringLiteral("APELLNOM"));
    EXPECT_EQ(rs.fieldIndex("apellnom"), 0);
    EXPECT_EQ(rs.fieldIndex("nada"), -1);
    EXPECT_EQ(rs.value("fechadevuelve"), QVariant(QDate(2026, 3, 5)));
    EXPECT_EQ(rs.value("retirado"), QVariant(-1));
    EXPECT_EQ(rs.value("carpetaid"), QVariant(qlonglong(7)));
    EXPECT_EQ(rs.value("numexpediente").toInt(), 0);
    EXPECT_TRUE(rs.value("fechainicio").isNull()); // never written: null
    rs.moveNext();
    EXPECT_TRUE(rs.isNull("fechadevuelve"));
    EXPECT_EQ(rs.value("retirado"), QVariant(0));
    EXPECT_FALSE(rs.value("nada").isValid());
}

TEST_F(Recordsets, DatesAreBoundAsParameters) {
    auto& rs = env.rsexpediente();
    // The due-date statement with its two dates, both inclusive.
    ASSERT_TRUE(
        ReopenRecordset(rs,
                        "select * from expediente where fechadevuelve >= ? and fechadevuelve <= ? and "
                        "retirado = -1 order by jusgado, fechadevuelve",
                        {QDate(2026, 3, 5), QDate(2026, 3, 5).addDays(27)})
            .ok());
    EXPECT_EQ(rs.recordCount(), 2);
    ASSERT_TRUE(ReopenRecordset(rs,
                                "select * from expediente where fechadevuelve >= ? and fechadevuelve <= ?",
                                {QDate(2026, 3, 6), QDate(2026, 3, 31)})
                    .ok());
    EXPECT_EQ(rs.recordCount(), 0);
    // Text typed by the user stays a value, whatever it holds.
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente where descripcion like ?",
                                {QStringLiteral("x' or '1'='1%")})
                    .ok());
    EXPECT_EQ(rs.recordCount(), 0);
}

TEST_F(Recordsets, FilterHidesRowsUntilTheNextReopen) {
    auto& rs = env.rsexpediente();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente order by autoexpediente").ok());
    struct Case {
        const char* filter;
        int count;
    };
    const Case cases[] = {{"autoexpediente=2", 1},           {"autoexpediente = 2", 1},  {"carpetaid=7", 2},
                          {"APELLNOM='peña ana'", 2},        {"jusgado='Laboral 1'", 1}, {"retirado=-1", 2},
                          {"fechadevuelve='05/03/2026'", 1}, {"carpetaid=99", 0},        {"", 3}};
    for (const auto& c : cases) {
        ASSERT_TRUE(rs.setFilter(c.filter).ok()) << c.filter;
        EXPECT_EQ(rs.recordCount(), c.count) << c.filter;
        EXPECT_EQ(rs.bof() && rs.eof(), c.count == 0);
    }
    ASSERT_TRUE(rs.setFilter("carpetaid=7").ok());
    EXPECT_EQ(column(rs, "descripcion"), (QStringList{"Peña c/ Gómez", "Peña s/ sucesión"}));
    EXPECT_TRUE(rs.moveLast());
    EXPECT_EQ(rs.absolutePosition(), 2);
    // A filter on an unknown column, or with a non-number for a number, is refused and changes nothing.
    QSignalSpy errors(&rs, &data::Recordset::errorOccurred);
    EXPECT_FALSE(rs.setFilter("nada=1").ok());
    EXPECT_FALSE(rs.setFilter("autoexpediente='abc'").ok());
    EXPECT_FALSE(rs.setFilter("sin igual").ok());
    EXPECT_EQ(errors.count(), 3);
    EXPECT_EQ(rs.filter(), QStringLiteral("carpetaid=7"));
    EXPECT_EQ(rs.recordCount(), 2);
    // Reopening clears the filter: all new rows are visible.
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente").ok());
    EXPECT_TRUE(rs.filter().isEmpty());
    EXPECT_EQ(rs.recordCount(), 3);
}

TEST_F(Recordsets, SnapshotDoesNotSeeLaterRows) {
    auto& rs = env.rsexpediente();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente").ok());
    exec("insert into expediente (descripcion) values ('nuevo')");
    EXPECT_EQ(rs.recordCount(), 3);
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente").ok());
    EXPECT_EQ(rs.recordCount(), 4);
}

TEST_F(Recordsets, AddChangeDeleteByKey) {
    auto& rs = env.rsexpediente();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente where carpetaid = ?", {7}).ok());
    // Add: the new row is current and carries the number the database gave it.
    ASSERT_TRUE(rs.addNew().ok());
    EXPECT_TRUE(rs.isAdding());
    EXPECT_EQ(rs.recordCount(), 3);
    ASSERT_TRUE(rs.setValue("descripcion", "Peña c/ Banco").ok());
    ASSERT_TRUE(rs.setValue("carpetaid", "7").ok());
    ASSERT_TRUE(rs.setValue("fechainicio", "13/12/2026").ok());
    ASSERT_TRUE(rs.setValue("retirado", 1).ok());
    ASSERT_TRUE(rs.update().ok());
    EXPECT_EQ(rs.value("autoexpediente").toInt(), 4);
    EXPECT_EQ(rs.value("retirado"), QVariant(-1));
    EXPECT_EQ(scalar("select fechainicio from expediente where autoexpediente = 4").toString(), "2026-12-13");
    EXPECT_EQ(rs.absolutePosition(), 3);

    // Change the current row.
    ASSERT_TRUE(rs.moveFirst());
    ASSERT_TRUE(rs.setValue("descripcion", "cambiado").ok());
    EXPECT_EQ(rs.value("descripcion").toString(), QStringLiteral("cambiado")); // the pending value shows
    EXPECT_EQ(scalar("select descripcion from expediente where autoexpediente = 1").toString(),
              "Peña c/ Gómez");
    ASSERT_TRUE(rs.update().ok());
    EXPECT_EQ(scalar("select descripcion from expediente where autoexpediente = 1").toString(), "cambiado");

    // Moving with a pending change drops it: only update() stores.
    const QVariant number = scalar("select numexpediente from expediente where autoexpediente = 1");
    ASSERT_TRUE(rs.setValue("numexpediente", 1234).ok());
    ASSERT_TRUE(rs.moveNext());
    EXPECT_EQ(scalar("select numexpediente from expediente where autoexpediente = 1"), number);
    ASSERT_TRUE(rs.movePrevious());
    EXPECT_EQ(rs.value("numexpediente").toLongLong(), number.toLongLong());
    ASSERT_TRUE(rs.moveNext());

    // Delete the current row: the next row becomes current.
    ASSERT_TRUE(rs.remove().ok());
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.value("autoexpediente").toInt(), 4);
    EXPECT_EQ(scalar("select count(*) from expediente where autoexpediente = 2").toInt(), 0);
    ASSERT_TRUE(rs.remove().ok()); // the last row: EOF
    EXPECT_TRUE(rs.eof());
    EXPECT_FALSE(rs.remove().ok());
}

// The recordsets are shared by every window: whatever another window does to one (reopen, requery,
// filter, any move, add, close) never stores an edit left pending on it. Only update() stores. Every
// operation that leaves the row or the rows is a case of its own, so that any one of them storing
// is caught.
TEST_F(Recordsets, APendingEditIsStoredOnlyByUpdate) {
    auto& rs = env.rsexpediente();
    const QString sql = QStringLiteral("select * from expediente order by autoexpediente");
    const auto stored = [&] {
        return scalar("select group_concat(descripcion || '|' || carpetaid, ';') from (select * from "
                      "expediente where autoexpediente <= 3 order by autoexpediente)")
            .toString();
    };
    const QString before = stored();
    struct Case {
        const char* what;
        bool adding;     // a new row pending instead of a change to a stored row
        bool startsAnew; // the step itself starts a new row, which stays pending
        std::function<void()> act;
        int row = 0; // the stored row the change is made on
    } const cases[] = {
        {"reopen", false, false, [&] { ASSERT_TRUE(ReopenRecordset(rs, sql).ok()); }},
        {"open", false, false, [&] { ASSERT_TRUE(rs.open(sql).ok()); }},
        {"open with the command text", false, false, [&] { ASSERT_TRUE(rs.open().ok()); }},
        {"requery", false, false, [&] { ASSERT_TRUE(ReopenRecordset(rs, rs.source()).ok()); }, 1},
        {"filter", false, false, [&] { ASSERT_TRUE(rs.setFilter("carpetaid=7").ok()); }},
        {"filter to none", false, false, [&] { ASSERT_TRUE(rs.setFilter("").ok()); }},
        {"move first", false, false, [&] { ASSERT_TRUE(rs.moveFirst()); }, 2},
        {"move last", false, false, [&] { ASSERT_TRUE(rs.moveLast()); }},
        {"move next", false, false, [&] { ASSERT_TRUE(rs.moveNext()); }},
        {"move previous", false, false, [&] { ASSERT_TRUE(rs.movePrevious()); }, 1},
        {"move previous from the last row", false, false, [&] { ASSERT_TRUE(rs.movePrevious()); }, 2},
        {"absolute position", false, false, [&] { ASSERT_TRUE(rs.setAbsolutePosition(1)); }, 2},
        {"move to a row", false, false, [&] { ASSERT_TRUE(rs.moveToRow(2)); }},
        {"move to a key", false, false, [&] { ASSERT_TRUE(rs.moveToKey(1)); }, 1},
        {"add a row", false, true, [&] { ASSERT_TRUE(rs.addNew().ok()); }},
        {"close", false, false, [&] { rs.close(); }},
        {"reopen while adding", true, false, [&] { ASSERT_TRUE(ReopenRecordset(rs, sql).ok()); }},
        {"filter while adding", true, false, [&] { ASSERT_TRUE(rs.setFilter("carpetaid=9").ok()); }},
        {"move first while adding", true, false, [&] { ASSERT_TRUE(rs.moveFirst()); }},
        {"move previous while adding", true, false, [&] { ASSERT_TRUE(rs.movePrevious()); }},
        {"move next while adding", true, false, [&] { ASSERT_TRUE(rs.moveNext()); }},
        {"absolute position while adding", true, false, [&] { ASSERT_TRUE(rs.setAbsolutePosition(2)); }},
        {"add another row", true, true, [&] { ASSERT_TRUE(rs.addNew().ok()); }},
        {"close while adding", true, false, [&] { rs.close(); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ReopenRecordset(rs, sql).ok()) << c.what;
        if (c.adding) {
            ASSERT_TRUE(rs.moveLast());
            ASSERT_TRUE(rs.addNew().ok()) << c.what;
        } else {
            ASSERT_TRUE(rs.moveToRow(c.row)) << c.what;
        }
        ASSERT_TRUE(rs.setValue("descripcion", "a medio escribir").ok()) << c.what;
        ASSERT_TRUE(rs.setValue("carpetaid", 9).ok()) << c.what;
        c.act();
        // The row the step started is empty: the dropped values are not carried into it.
        EXPECT_EQ(rs.isEditing(), c.startsAnew) << c.what;
        for (int row = 0; rs.isOpen() && row < rs.recordCount(); ++row)
            EXPECT_NE(rs.valueAt(row, "descripcion").toString(), QStringLiteral("a medio escribir"))
                << c.what;
        EXPECT_TRUE(rs.update().ok()) << c.what;
        EXPECT_EQ(scalar("select count(*) from expediente where descripcion = 'a medio escribir'").toInt(), 0)
            << c.what;
        EXPECT_EQ(scalar("select count(*) from expediente where carpetaid = 9").toInt(), 1) << c.what;
        EXPECT_EQ(stored(), before) << c.what;
        exec("delete from expediente where autoexpediente > 3"); // the empty row a step added
    }
    // Staying on the row keeps the edit, and update() stores it.
    ASSERT_TRUE(ReopenRecordset(rs, sql).ok());
    ASSERT_TRUE(rs.setValue("descripcion", "guardado").ok());
    ASSERT_TRUE(rs.moveToRow(0));
    ASSERT_TRUE(rs.moveFirst());
    ASSERT_TRUE(rs.update().ok());
    EXPECT_EQ(scalar("select descripcion from expediente where autoexpediente = 1").toString(),
              QStringLiteral("guardado"));
}

TEST_F(Recordsets, RowsWithoutKeyAreWrittenByHiddenRowId) {
    // Two identical cédulas: a change or delete must touch exactly one.
    exec("insert into cedula (cedulaid, expediente, jusgado) values (5, 1, 'Civil 1'), (5, 1, 'Civil 1')");
    auto& rs = env.rsceddula();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula where expediente = ?", {1}).ok());
    EXPECT_EQ(rs.fieldCount(), 12); // the row id stays hidden
    EXPECT_EQ(rs.fieldIndex("__torvane_rowid"), -1);
    ASSERT_TRUE(rs.moveLast());
    ASSERT_TRUE(rs.setValue("notas", "segunda").ok());
    ASSERT_TRUE(rs.update().ok());
    EXPECT_EQ(scalar("select count(*) from cedula where notas = 'segunda'").toInt(), 1);
    ASSERT_TRUE(rs.moveFirst());
    ASSERT_TRUE(rs.remove().ok());
    EXPECT_EQ(scalar("select count(*) from cedula").toInt(), 1);
    EXPECT_EQ(scalar("select notas from cedula").toString(), QStringLiteral("segunda"));
    // "select*" without the blank works the same.
    ASSERT_TRUE(ReopenRecordset(rs, "select* from cedula").ok());
    ASSERT_TRUE(rs.setValue("monto", "12,50").ok());
    ASSERT_TRUE(rs.update().ok());
    EXPECT_DOUBLE_EQ(scalar("select monto from cedula").toDouble(), 12.5);
    // The user row, also without a key.
    exec("insert into usuario (nombre) values ('ana')");
    auto& users = env.rsusuario();
    ASSERT_TRUE(ReopenRecordset(users, "select * from usuario").ok());
    ASSERT_TRUE(users.setValue("fechaentrada", QDate(2026, 12, 13)).ok());
    ASSERT_TRUE(users.setValue("horaentrada", QTime(9, 5, 7)).ok());
    ASSERT_TRUE(users.update().ok());
    EXPECT_EQ(users.value("horaentrada"), QVariant(QTime(9, 5, 7)));
    EXPECT_EQ(scalar("select horaentrada from usuario").toString(), QStringLiteral("09:05:07"));
}

TEST_F(Recordsets, RowsAreFoundAgainByTheirKeyAfterAReopen) {
    exec("insert into cedula (cedulaid, expediente) values (5, 1), (5, 1), (7, 2)");
    auto& rs = env.rsceddula();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula order by cedulaid").ok());
    ASSERT_TRUE(rs.moveToRow(1));
    const auto second = rs.currentKey();
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(rs.moveFirst());
    EXPECT_NE(rs.currentKey(), second);
    // Reopened on another query in another order, the same row is found by its key.
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula order by cedulaid desc").ok());
    ASSERT_TRUE(rs.moveToKey(*second));
    EXPECT_EQ(rs.currentKey(), second);
    EXPECT_EQ(rs.value("cedulaid").toInt(), 5);
    // A reopen that leaves the row out does not find it, and nothing moves.
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula where cedulaid = 7").ok());
    EXPECT_FALSE(rs.moveToKey(*second));
    EXPECT_EQ(rs.currentRow(), 0);
    // Tables with a key give the key itself; rows of a computed query give none.
    auto& cases = env.rsexpediente();
    ASSERT_TRUE(ReopenRecordset(cases, "select * from expediente order by autoexpediente").ok());
    EXPECT_EQ(cases.currentKey(), cases.value("autoexpediente").toLongLong());
    ASSERT_TRUE(ReopenRecordset(cases, "select count(*) as n from expediente").ok());
    EXPECT_FALSE(cases.currentKey().has_value());
}

TEST_F(Recordsets, FailedWritesLeaveEverythingAsItWas) {
    auto& rs = env.rsexpediente();
    QSignalSpy envErrors(&env, &data::DataEnvironment::errorOccurred);
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente order by autoexpediente").ok());
    // A value of the wrong kind is refused before anything is written.
    auto r = rs.setValue("fechadevuelve", "mañana");
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains("El tipo de datos no coincide"));
    EXPECT_FALSE(rs.setValue("numexpediente", "doce").ok());
    EXPECT_FALSE(rs.setValue("autoexpediente", 99).ok()); // the key is the database's
    EXPECT_FALSE(rs.isEditing());

    // The database rejects the save: its message reaches the user, table and snapshot unchanged.
    exec("create trigger rechazo before update on expediente begin select raise(abort, 'rechazado por "
         "prueba'); end");
    ASSERT_TRUE(rs.setValue("descripcion", "otro").ok());
    r = rs.update();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().startsWith("No se pudo completar la operación en la base de datos."));
    EXPECT_TRUE(r.message().contains("rechazado por prueba"));
    EXPECT_FALSE(rs.isEditing());
    EXPECT_EQ(rs.value("descripcion").toString(), QStringLiteral("Peña c/ Gómez"));
    EXPECT_EQ(scalar("select descripcion from expediente where autoexpediente = 1").toString(),
              "Peña c/ Gómez");
    EXPECT_GE(envErrors.count(), 4);
    EXPECT_EQ(envErrors.last().at(0).toString(), r.message());
    // A pending change does not stop the next reopen, which drops it without trying to store it.
    ASSERT_TRUE(rs.setValue("descripcion", "otro").ok());
    const auto before = envErrors.count();
    EXPECT_TRUE(ReopenRecordset(rs, "select * from expediente order by autoexpediente").ok());
    EXPECT_EQ(envErrors.count(), before);
    EXPECT_EQ(rs.value("descripcion").toString(), QStringLiteral("Peña c/ Gómez"));

    // A failed add leaves no row behind.
    exec("create trigger rechazo2 before insert on expediente begin select raise(abort, 'no'); end");
    ASSERT_TRUE(rs.moveLast());
    ASSERT_TRUE(rs.addNew().ok());
    ASSERT_TRUE(rs.setValue("descripcion", "x").ok());
    EXPECT_FALSE(rs.update().ok());
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.absolutePosition(), 3);
    EXPECT_EQ(scalar("select count(*) from expediente").toInt(), 3);

    // A bad statement leaves the recordset closed with the engine's message.
    r = ReopenRecordset(rs, "select * from expedientes");
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().contains("no such table"));
    EXPECT_FALSE(rs.isOpen());
    // A wrong number of parameters is an error, not a silent null.
    EXPECT_FALSE(ReopenRecordset(rs, "select * from expediente where carpetaid = ?").ok());
}

TEST_F(Recordsets, ReadOnlyAndComputedRowsRefuseWrites) {
    auto& rs = env.rsdeudacartadoc();
    ASSERT_TRUE(ReopenRecordset(rs).ok());
    exec("insert into clientes (apellido) values ('x')");
    ASSERT_TRUE(ReopenRecordset(rs).ok());
    EXPECT_TRUE(rs.isReadOnly());
    EXPECT_FALSE(rs.setValue("apellido", "y").ok());
    EXPECT_FALSE(rs.addNew().ok());
    EXPECT_FALSE(rs.remove().ok());
    auto& counts = env.rsexpediente();
    ASSERT_TRUE(
        ReopenRecordset(counts, "select carpetaid, count(*) as n from expediente group by carpetaid").ok());
    EXPECT_EQ(counts.value("n").toInt(), 2);
    EXPECT_FALSE(counts.isUpdatable());
    EXPECT_FALSE(counts.setValue("carpetaid", 3).ok());
}

TEST_F(Recordsets, StatementsWithoutRowsLeaveTheRecordsetClosed) {
    exec("insert into agenda (id, Nota) values (1, 'a'), (2, 'b')");
    auto& rs = env.rsagenda();
    ASSERT_TRUE(ReopenRecordset(rs, "delete from agenda where autoid = ?", {1}).ok());
    EXPECT_FALSE(rs.isOpen());
    ASSERT_TRUE(ReopenRecordset(rs).ok());
    EXPECT_EQ(rs.recordCount(), 1);
}

TEST_F(Recordsets, LookupRecordsetLeavesTheShownOneAlone) {
    exec("insert into jusgado (juzgado) values ('Civil 1'), ('Civil 2')");
    auto& shown = env.rsjusgado();
    ASSERT_TRUE(ReopenRecordset(shown).ok());
    ASSERT_TRUE(shown.setFilter("Id=2").ok());
    ASSERT_TRUE(
        ReopenRecordset(env.rsjuzgado2(), "select * from jusgado where juzgado = ?", {"civil 2"}).ok());
    EXPECT_EQ(env.rsjuzgado2().recordCount(), 1);
    EXPECT_EQ(shown.filter(), QStringLiteral("Id=2"));
    EXPECT_EQ(shown.value("juzgado").toString(), QStringLiteral("Civil 1"));
}

TEST_F(Recordsets, SignalsFollowEveryChange) {
    auto& rs = env.rsexpediente();
    QSignalSpy resets(&rs, &data::Recordset::reset);
    QSignalSpy moves(&rs, &data::Recordset::currentRowChanged);
    QSignalSpy edits(&rs, &data::Recordset::rowChanged);
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente").ok());
    EXPECT_GE(resets.count(), 1);
    const int afterOpen = int(resets.count());
    ASSERT_TRUE(rs.setFilter("carpetaid=7").ok());
    EXPECT_EQ(resets.count(), afterOpen + 1);
    moves.clear();
    rs.moveNext();
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves.last().at(0).toInt(), 1);
    ASSERT_TRUE(rs.setValue("descripcion", "z").ok());
    ASSERT_TRUE(rs.update().ok());
    EXPECT_EQ(edits.count(), 2);
    EXPECT_EQ(edits.last().at(0).toInt(), 1);
}

TEST_F(FreshDatabase, CommandTable) {
    EXPECT_EQ(data::commandTable().size(), 29u);
    EXPECT_EQ(env.recordsets().size(), 28); // `carpetas` has none
    EXPECT_EQ(env.recordset("carpetas"), nullptr);
    ASSERT_NE(env.command("carpetas"), nullptr);
    EXPECT_TRUE(env.command("carpetas")->readOnly);
    EXPECT_EQ(env.recordset("ceddula"), &env.rsceddula());
    EXPECT_EQ(env.recordset("RSCEDDULA"), &env.rsceddula());
    EXPECT_EQ(env.rsceddula().commandText(), QStringLiteral("SELECT cedula.* FROM cedula"));
    EXPECT_EQ(env.rsAgenda2().commandText(), QStringLiteral("SELECT agenda.*\nFROM agenda"));
    for (data::Recordset* rs : env.recordsets()) {
        EXPECT_TRUE(rs->name().startsWith("rs"));
        EXPECT_EQ(rs->isReadOnly(), rs->name() == "rsdeudacartadoc") << rs->name().toStdString();
        // Every stored command text runs, except the leftovers whose tables are not kept.
        const bool leftover =
            QStringList{"rsrutina", "rsimprimerutina", "rsrutina2", "rspagpparcialdeuda"}.contains(
                rs->name());
        EXPECT_EQ(ReopenRecordset(*rs).ok(), !leftover) << rs->name().toStdString();
    }
    // The firm record always comes as its single row.
    EXPECT_EQ(env.rsdatosgim().recordCount(), 1);
    EXPECT_EQ(env.rsdatosgim().value("diasaviso").toInt(), 7);
    EXPECT_EQ(env.rsreg().value("Registro").toInt(), 0);
}

TEST_F(Recordsets, TransactionsWriteAllOrNothing) {
    auto& rs = env.rsceddula();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula").ok());
    auto r = env.transaction([&] {
        if (auto a = env.execute("insert into cedula (cedulaid) values (1)"); !a.ok()) return a;
        return env.execute("insert into cedulas (cedulaid) values (2)"); // no such table
    });
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(scalar("select count(*) from cedula").toInt(), 0);
    r = env.transaction([&] {
        if (auto a = rs.addNew(); !a.ok()) return a;
        if (auto a = rs.setValue("cedulaid", 3); !a.ok()) return a;
        if (auto a = rs.update(); !a.ok()) return a;
        return env.execute("update expediente set terminado = 1 where carpetaid = 7");
    });
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(scalar("select count(*) from cedula").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from expediente where terminado = -1").toInt(), 2);
}

// Large results are read as they are needed; nothing of it shows to callers.
TEST_F(Recordsets, LargeResultsReadOnDemandAnswerAsAWholeSnapshot) {
    exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) "
         "insert into cedula (cedulaid, carpetaid, jusgado) select i, i % 7, 'Juzgado ' || (i % 3) from n");
    auto& rs = env.rsceddula();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula order by cedulaid").ok());
    EXPECT_TRUE(rs.hasMoreRows());
    EXPECT_LT(rs.fetchedCount(), 1000);

    // Moves walk into rows not read yet and stop at the last one.
    int walked = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        ++walked;
    EXPECT_EQ(walked, 1000);
    EXPECT_FALSE(rs.hasMoreRows());

    // Each way of reaching a far row: position, key, last, count, read by index, filter.
    struct Case {
        const char* name;
        std::function<void()> act;
        qlonglong expectedCedula;
    };
    const Case cases[] = {
        {"position", [&] { EXPECT_TRUE(rs.setAbsolutePosition(900)); }, 900},
        {"moveLast", [&] { EXPECT_TRUE(rs.moveLast()); }, 1000},
        {"count", [&] { EXPECT_EQ(rs.recordCount(), 1000); }, 1},
        {"valueAt", [&] { EXPECT_EQ(rs.valueAt(999, "cedulaid").toLongLong(), 1000); }, 1},
        {"filter",
         [&] {
             ASSERT_TRUE(rs.setFilter("carpetaid=6").ok());
             EXPECT_EQ(rs.recordCount(), 143);
         },
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula order by cedulaid").ok());
        ASSERT_TRUE(rs.hasMoreRows());
        c.act();
        EXPECT_EQ(rs.value("cedulaid").toLongLong(), c.expectedCedula);
    }
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula order by cedulaid").ok());
    ASSERT_TRUE(rs.setAbsolutePosition(950));
    const auto key = rs.currentKey();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula order by cedulaid").ok());
    ASSERT_TRUE(key && rs.moveToKey(*key));
    EXPECT_EQ(rs.value("cedulaid").toLongLong(), 950);

    // A write, even of this very recordset, never reaches the rows still to be read: they are the
    // rows of the open.
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula order by cedulaid").ok());
    ASSERT_TRUE(rs.hasMoreRows());
    exec("delete from cedula where cedulaid > 500");
    EXPECT_EQ(rs.recordCount(), 1000);
    EXPECT_EQ(rs.valueAt(999, "cedulaid").toLongLong(), 1000);
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula order by cedulaid").ok());
    ASSERT_TRUE(rs.setValue("jusgado", QStringLiteral("Civil 9")).ok());
    ASSERT_TRUE(rs.update().ok());
    exec("insert into cedula (cedulaid) values (5000)");
    EXPECT_EQ(rs.recordCount(), 500);
    EXPECT_EQ(rs.valueAt(0, "jusgado").toString(), QStringLiteral("Civil 9"));
    // A new row goes after every row of the open.
    ASSERT_TRUE(ReopenRecordset(rs, "select * from cedula order by cedulaid").ok());
    ASSERT_TRUE(rs.addNew().ok());
    EXPECT_EQ(rs.absolutePosition(), 502);
    rs.cancelUpdate();
    EXPECT_EQ(rs.recordCount(), 501);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
std::size_t heapInUse() {
    return __sanitizer_get_current_allocated_bytes();
}
#else
// The bytes the process's allocations hold now (those of their own mappings included).
std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
#endif

} // namespace

// A list whose rest is read between the user's events (its grid gone, or left unread) holds what its
// rows need, at any count of rows: the rows' memory grew by doubling, so that a list just past a
// power of two held nearly twice its rows (and copied all it held, in one slice, at each doubling),
// and the recordset kept that room after its close. Each count on a new recordset, as a window's
// first open has it, and again on the same one.
TEST_F(Recordsets, AListReadInTheBackgroundHoldsWhatItsRowsNeed) {
    constexpr int kRows = 70000; // past 65,536
    exec(QStringLiteral(
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
             "insert into cedula (cedulaid, monto, fechadevolucion, carpetaid, expediente, retirado, "
             "notas, jusgado) select i, i * 1.5, date('2027-01-01', '+' || (i %% 400) || ' days'), "
             "i %% 97, i, -(i %% 2), 'Notificada en el domicilio ' || i, 'Juzgado Civil ' || (i %% 40) "
             "from n")
             .arg(kRows)
             .replace(QStringLiteral("%%"), QStringLiteral("%")));
    // What the rows need: each field's cell (its kind, length and value), the bytes of its text, the
    // row's key, and its place among the rows shown.
    const qint64 fields = scalar("select count(*) from pragma_table_info('cedula')").toLongLong();
    const qint64 textBytes =
        scalar("select sum(length(cast(fechadevolucion as blob)) + length(cast(notas as blob)) + "
               "length(cast(jusgado as blob))) from cedula")
            .toLongLong();
    const double need = double(kRows) * (double(fields) * 16 + 8 + 4) + double(textBytes);
    const std::size_t before = heapInUse();
    auto rs =
        std::make_unique<data::Recordset>(env.Connection1(), QStringLiteral("rsLista"), QString(), true);
    for (const char* pass : {"a new recordset", "the same recordset opened again"}) {
        SCOPED_TRACE(pass);
        rs->holdView();
        ASSERT_TRUE(rs->open(QStringLiteral("select * from cedula order by cedulaid")).ok());
        ASSERT_TRUE(rs->hasMoreRows());
        rs->releaseView(); // its grid gone: the rest is read in slices between the events
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rs->hasMoreRows(); }, 60000));
        const double held = double(heapInUse()) - double(before);
        EXPECT_LT(held, need * 1.15 + (1 << 20)) << "the list of " << kRows << " rows holds " << held / 1e6
                                                 << " MB; its rows need " << need / 1e6 << " MB";
        EXPECT_EQ(rs->recordCount(), kRows);
        EXPECT_EQ(rs->valueAt(kRows - 1, "notas").toString(),
                  QStringLiteral("Notificada en el domicilio %1").arg(kRows));
        EXPECT_EQ(rs->valueAt(kRows - 1, "fechadevolucion").toDate(), QDate(2027, 1, 1).addDays(kRows % 400));
        rs->close();
        // Closed, it keeps no more than the first blocks of its cells, keys and texts, for its next
        // rows.
        const double kept = 3.0 * data::ByteBlocks::kKeptBytes;
        EXPECT_LT(double(heapInUse()) - double(before), need / 10 + kept)
            << "the closed list kept its rows' room";
    }
}

// A list whose keys are read whole reads them through a small cache (each page is read once); its
// reading connection gets its usual cache back when it is given back, so that the lists after it,
// read through their indexes, find their pages kept as before.
TEST_F(Recordsets, AReadingConnectionReadsKeysWholeThroughASmallCacheUntilItIsGivenBack) {
    auto& c = env.Connection1();
    const auto cacheOf = [](sqlite3* db) {
        sqlite3_stmt* st = nullptr;
        const qint64 pages = data::keptNumber(db, st, "PRAGMA cache_size");
        sqlite3_finalize(st);
        return pages;
    };
    sqlite3* reading = c.takeReadingConnection();
    ASSERT_TRUE(reading);
    const qint64 usual = cacheOf(reading);
    EXPECT_LT(usual, -2048) << "a reading connection's usual cache is larger than 2 MB";
    c.readingKeysWhole(reading);
    EXPECT_EQ(cacheOf(reading), -2048);
    c.readingKeysWhole(reading); // asked again while it reads
    c.giveBackReadingConnection(reading);
    sqlite3* again = c.takeReadingConnection();
    ASSERT_EQ(again, reading) << "the connection given back last is taken first";
    EXPECT_EQ(cacheOf(again), usual) << "the connection kept its small cache for the next lists";
    c.giveBackReadingConnection(again);
}

// A list of clients read in the background takes no more of the program's memory than its rows
// need: a reading connection kept the file's pages it mapped for the list (as much again as half
// the rows) while it waited idle for the next list, and the short texts of such a list (numbers,
// postcodes, documents) each took room of their own beside their cells.
TEST_F(Recordsets, AListReadInTheBackgroundTakesNoMoreMemoryThanItsRows) {
    if (testtime::kChecked) GTEST_SKIP() << "what the process holds says nothing here in a checked build";
    constexpr int kRows = 70000;
    exec(QStringLiteral(
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
             "insert into clientes (inscrip, apellido, nombre, Dir, localidad, cp, prov, Pais, tel, EMAIL, "
             "doct, docnum, fechana, actividad, deuda) select i, 'APELLIDO ' || (i % 700) || ' DE LA "
             "FAMILIA', 'JUAN', 'Calle ' || (i % 300) || ' ' || i, 'Olavarría', '7400', 'Bs.As', "
             "'Argentina', '2284-' || (400000 + i), 'cliente' || i || '@correo.com.ar', 'DNI', "
             "20000000 + i, date('1950-01-01', '+' || (i % 20000) || ' days'), -1, 0 from n")
             .arg(kRows));
    // What the rows need: each field's cell (its kind, length and value), the bytes of its text as
    // the file holds it, the row's key, and its place among the rows shown.
    const qint64 fields = scalar("select count(*) from pragma_table_info('clientes')").toLongLong();
    QStringList textBytes;
    for (const char* c : {"inscrip", "apellido", "nombre", "Dir", "localidad", "cp", "prov", "Pais", "tel",
                          "EMAIL", "doct", "docnum", "fechana"})
        textBytes << QStringLiteral("coalesce(length(cast(%1 as blob)) * (typeof(%1) = 'text'), 0)").arg(c);
    const double need =
        double(kRows) * (double(fields) * 16 + 8 + 4) +
        scalar("select sum(" + textBytes.join(QStringLiteral(" + ")) + ") from clientes").toDouble();
    const double heapBefore = double(heapInUse()), mappedBefore = filePagesMapped(path());
    ASSERT_GE(mappedBefore, 0);
    data::Recordset rs(env.Connection1(), QStringLiteral("rsLista"), QString(), true);
    rs.holdView();
    ASSERT_TRUE(rs.open(QStringLiteral("select * from clientes order by inscrip")).ok());
    ASSERT_TRUE(rs.hasMoreRows());
    rs.releaseView(); // its grid gone: the rest is read in slices between the events
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rs.hasMoreRows(); }, 60000));
    ASSERT_EQ(env.Connection1().readingConnectionsInUse(), 0);
    ASSERT_EQ(rs.recordCount(), kRows);
    const double heap = double(heapInUse()) - heapBefore, mapped = filePagesMapped(path()) - mappedBefore;
    const auto mb = [](double bytes) { return QString::number(bytes / 1e6, 'f', 2).toStdString(); };
    EXPECT_LT(mapped, need / 20) << "the list's reading connection, given back, still maps " << mb(mapped)
                                 << " MB of the file; its rows need " << mb(need) << " MB";
    EXPECT_LT(heap + mapped, need) << "the list of " << kRows << " clients takes " << mb(heap + mapped)
                                   << " MB (" << mb(heap) << " MB of the heap, " << mb(mapped)
                                   << " MB of the file's pages); its rows need " << mb(need) << " MB";
    // What the cells hold reads back as the file holds it, short or long.
    EXPECT_EQ(rs.valueAt(kRows - 1, "inscrip").toString(), QStringLiteral("9999"));
    EXPECT_EQ(rs.valueAt(0, "docnum").toString(), QStringLiteral("20000001")); // eight bytes
    EXPECT_EQ(rs.valueAt(0, "Pais").toString(), QStringLiteral("Argentina"));  // nine
    EXPECT_EQ(rs.valueAt(0, "localidad").toString(), QStringLiteral("Olavarría"));
    EXPECT_EQ(rs.valueAt(0, "doct").toString(), QStringLiteral("DNI"));
    EXPECT_EQ(rs.valueAt(0, "fechana").toDate(), QDate(1950, 1, 2));
}

TEST_F(Recordsets, APassReadsTheRowsAsTheRecordsetShowsThemAndKeepsNone) {
    const QString sql =
        QStringLiteral("select * from expediente where APELLNOM like ? order by autoexpediente");
    const QStringList columns = {"apellnom", "FECHADEVUELVE", "retirado", "carpetaid", "fechainicio", "nada"};
    auto& rs = env.rsexpediente();
    // Spanish rules as for an open: "peña" finds "Peña".
    ASSERT_TRUE(ReopenRecordset(rs, sql, {QStringLiteral("peña%")}).ok());
    ASSERT_EQ(rs.recordCount(), 2);
    std::vector<QVariantList> passed;
    const auto read = data::Recordset::forEachRow(env.Connection1(), sql, {QStringLiteral("peña%")}, columns,
                                                  [&](const data::Recordset::PassRow& row) {
                                                      QVariantList values;
                                                      for (int i = 0; i < columns.size(); ++i)
                                                          values << row.value(i);
                                                      passed.push_back(values);
                                                      return true;
                                                  });
    ASSERT_TRUE(read.ok()) << qPrintable(read.message());
    ASSERT_EQ(passed.size(), 2u);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < columns.size(); ++i) {
            SCOPED_TRACE(columns[i].toStdString() + " of row " + std::to_string(r));
            const QVariant shown = rs.valueAt(r, columns[i]);
            EXPECT_EQ(passed[size_t(r)][i].metaType(), shown.metaType());
            EXPECT_EQ(passed[size_t(r)][i], shown);
        }
    EXPECT_EQ(passed[0][1], QVariant(QDate(2026, 3, 5)));
    EXPECT_EQ(passed[0][2], QVariant(-1));

    // The pass stops when asked, and tells a query the engine refuses.
    int rows = 0;
    ASSERT_TRUE(data::Recordset::forEachRow(env.Connection1(), "select * from expediente", {}, {"APELLNOM"},
                                            [&](const data::Recordset::PassRow&) { return ++rows < 2; })
                    .ok());
    EXPECT_EQ(rows, 2);
    const auto refused = data::Recordset::forEachRow(env.Connection1(), "select * from nada", {}, {},
                                                     [](const data::Recordset::PassRow&) { return true; });
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.message().isEmpty());
}

// Two copies of the program on one data folder, each with its own connection: copy D reads a row,
// copy E changes it and stores, then D's window writes back every field as its boxes show it, one
// of them changed by its user. D's save stores that field alone: nothing E stored is undone, for
// every kind of column (text empty or not, number, amount, date, yes/no, long text).
TEST_F(Recordsets, ASaveStoresOnlyTheFieldsItsUserChanged) {
    data::DataEnvironment other;
    ASSERT_TRUE(other.open(path(), data::OpenMode::ExistingOnly).ok());
    exec("insert into clientes (inscrip, apellido, nombre, tel, fechana, actividad, trabajo) values "
         "('30111222', 'PÉREZ', null, '', '1980-02-29', 0, 'nota')");
    exec("insert into cedula (cedulaid, monto, fechaentrega, carpetaid, expediente, positivo, notas) values "
         "(12, 1500.5, '2026-01-02', 7, 1, -1, null)");
    struct Case {
        const char* table;
        const char* column;   // what copy E changes
        QVariant storedByE;   // and stores
        const char* typedByD; // the one field D's user changes
        QVariant storedByD;
    };
    const Case cases[] = {
        {"clientes", "nombre", "Segunda", "tel", "4444-5555"},
        {"clientes", "tel", "4444", "nombre", "Ana"},
        {"clientes", "apellido", "PÉREZ GÓMEZ", "Dir", "Mitre 10"},
        {"clientes", "fechana", QDate(1981, 3, 1), "cel", "15"},
        {"clientes", "actividad", -1, "nombre", "Eva"},
        {"clientes", "trabajo", "otra nota", "nombre", "Luz"},
        {"cedula", "monto", 2000.25, "notas", "diligenciada"},
        {"cedula", "cedulaid", 13, "monto", 99.5},
        {"cedula", "fechaentrega", QDate(2026, 2, 3), "cedulaid", 14},
        {"cedula", "positivo", 0, "fechaentrega", QDate(2026, 5, 6)},
        {"cedula", "notas", "nota de E", "positivo", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.table) + ": E changes " + k.column + ", D changes " + k.typedByD);
        const QString sql = QStringLiteral("select * from %1").arg(QLatin1String(k.table));
        data::Recordset& d = *env.recordset(k.table == std::string("clientes") ? "rsCommand1" : "rsceddula");
        data::Recordset& e =
            *other.recordset(k.table == std::string("clientes") ? "rsCommand1" : "rsceddula");
        ASSERT_TRUE(ReopenRecordset(d, sql).ok());
        ASSERT_TRUE(ReopenRecordset(e, sql).ok());
        ASSERT_TRUE(e.setValue(k.column, k.storedByE).ok());
        ASSERT_TRUE(e.update().ok());
        // D's window writes back what its boxes show: an empty field as an empty text.
        for (int c = 0; c < d.fieldCount(); ++c) {
            const QString name = d.fieldName(c);
            if (name == "autoinscrip" || name.compare(k.typedByD, Qt::CaseInsensitive) == 0) continue;
            const QVariant shown = d.value(c);
            ASSERT_TRUE(d.setValue(c, shown.isNull() ? QVariant(QString()) : shown).ok()) << qPrintable(name);
        }
        ASSERT_TRUE(d.setValue(k.typedByD, k.storedByD).ok());
        ASSERT_TRUE(d.update().ok());
        ASSERT_TRUE(ReopenRecordset(e, sql).ok());
        EXPECT_EQ(e.value(k.column).toString().toStdString(), k.storedByE.toString().toStdString())
            << "copy E's change is kept";
        EXPECT_EQ(e.value(k.typedByD).toString().toStdString(), k.storedByD.toString().toStdString())
            << "copy D's change is stored";
    }
}

// A window that finds its row again by reopening the shared recordset reads what the other copy
// stored meanwhile; the row as it showed it keeps its save to its user's changes. A field both
// copies changed takes the last save; a row the other copy deleted is told, changed or not.
TEST_F(Recordsets, ASaveIsMeasuredAgainstTheRowTheWindowShowed) {
    data::DataEnvironment other;
    ASSERT_TRUE(other.open(path(), data::OpenMode::ExistingOnly).ok());
    exec("insert into clientes (inscrip, apellido, nombre, tel) values ('111', 'PÉREZ', null, null), "
         "('222', 'GÓMEZ', 'LUIS', '4')");
    const QString byKey = QStringLiteral("select * from clientes where autoinscrip = ?");
    auto& d = env.rsCommand1();
    auto& e = other.rsCommand1();
    ASSERT_TRUE(ReopenRecordset(d, byKey, {1}).ok());
    const data::RowAsRead shown = d.currentRowAsRead();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.key(), 1);
    EXPECT_FALSE(shown.changes("nombre", QString()));
    EXPECT_FALSE(shown.changes("APELLIDO", "PÉREZ"));
    EXPECT_TRUE(shown.changes("apellido", "PEREZ"));
    EXPECT_TRUE(shown.changes("sin_columna", "x"));

    ASSERT_TRUE(ReopenRecordset(e, byKey, {1}).ok());
    ASSERT_TRUE(e.setValue("nombre", "Segunda").ok());
    ASSERT_TRUE(e.setValue("apellido", "PÉREZ DE E").ok());
    ASSERT_TRUE(e.update().ok());

    // Another window of copy D reopens the shared recordset; the client window finds its client
    // again and writes its boxes: the name it showed empty, the surname its user typed, a phone.
    ASSERT_TRUE(ReopenRecordset(d, "select * from clientes order by inscrip desc").ok());
    ASSERT_TRUE(ReopenRecordset(d, byKey, {1}).ok());
    EXPECT_EQ(d.value("nombre").toString(), QStringLiteral("Segunda"));
    ASSERT_TRUE(d.setValue("nombre", QString()).ok());
    ASSERT_TRUE(d.setValue("apellido", "PÉREZ DE D").ok());
    ASSERT_TRUE(d.setValue("tel", "4444").ok());
    ASSERT_TRUE(d.update(shown).ok());
    EXPECT_EQ(scalar("select nombre || '|' || apellido || '|' || tel from clientes where autoinscrip = 1")
                  .toString()
                  .toStdString(),
              "Segunda|PÉREZ DE D|4444");

    // The row as shown of another client measures nothing: the snapshot does.
    ASSERT_TRUE(ReopenRecordset(d, byKey, {2}).ok());
    ASSERT_TRUE(d.setValue("nombre", "LUIS").ok());
    ASSERT_TRUE(d.setValue("tel", "5").ok());
    ASSERT_TRUE(d.update(shown).ok());
    EXPECT_EQ(scalar("select nombre || tel from clientes where autoinscrip = 2").toString(), "LUIS5");

    // Copy E deletes the client D shows: D's save, with a change or without one, says so.
    ASSERT_TRUE(other.execute("delete from clientes where autoinscrip = 2").ok());
    for (const char* tel : {"6", "5"}) {
        SCOPED_TRACE(tel);
        ASSERT_TRUE(d.setValue("tel", tel).ok());
        const auto r = d.update();
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.message().contains("ya no existe")) << qPrintable(r.message());
        EXPECT_FALSE(d.isEditing());
    }
    EXPECT_EQ(scalar("select count(*) from clientes").toInt(), 1);
}

// A list read before another copy wrote the file knows it, and is read again only then: with the
// same statement, parameters and filter, standing on the row it stood on, or before its first row
// when that row is gone. A write of its own program counts as well; a pending edit is never dropped.
TEST_F(Recordsets, AListIsReadAgainOnlyWhenTheFileChangedSinceItsOpen) {
    data::DataEnvironment other;
    ASSERT_TRUE(other.open(path(), data::OpenMode::ExistingOnly).ok());
    data::Recordset& rs = env.rsexpediente();
    ASSERT_TRUE(
        ReopenRecordset(rs, "select * from expediente where carpetaid = ? order by descripcion", {7}).ok());
    ASSERT_TRUE(rs.setFilter("retirado = 0").ok());
    ASSERT_TRUE(rs.moveFirst());
    const auto shown = rs.currentKey();
    ASSERT_TRUE(shown);
    QSignalSpy resets(&rs, &data::Recordset::reset);

    // Nothing written: nothing read.
    EXPECT_FALSE(rs.fileChangedSinceOpen());
    ASSERT_TRUE(rs.refreshIfFileChanged().ok());
    EXPECT_EQ(resets.count(), 0);

    // Another copy renames the court of the row shown and adds a row of the same client.
    ASSERT_TRUE(other
                    .execute("update expediente set jusgado = 'Civil 9' where autoexpediente = ?",
                             {qlonglong(*shown)})
                    .ok());
    ASSERT_TRUE(other
                    .execute("insert into expediente (APELLNOM, descripcion, carpetaid, jusgado, retirado) "
                             "values ('Peña Ana', 'Peña c/ Banco', 7, 'Civil 3', 0)")
                    .ok());
    EXPECT_TRUE(rs.fileChangedSinceOpen());
    ASSERT_TRUE(rs.refreshIfFileChanged().ok());
    EXPECT_GT(resets.count(), 0);
    EXPECT_FALSE(rs.fileChangedSinceOpen());
    EXPECT_EQ(rs.filter(), QStringLiteral("retirado = 0"));
    EXPECT_EQ(column(rs, "descripcion"), (QStringList{"Peña c/ Banco", "Peña s/ sucesión"}));
    ASSERT_TRUE(rs.moveToKey(*shown));
    EXPECT_EQ(rs.value("jusgado").toString(), QStringLiteral("Civil 9"));

    // A pending edit is kept: the list waits for its save or its end.
    ASSERT_TRUE(other
                    .execute("update expediente set jusgado = 'Civil 8' where autoexpediente = ?",
                             {qlonglong(*shown)})
                    .ok());
    ASSERT_TRUE(rs.setValue("numexpediente", 5).ok());
    ASSERT_TRUE(rs.refreshIfFileChanged().ok());
    EXPECT_TRUE(rs.isEditing());
    EXPECT_EQ(rs.value("jusgado").toString(), QStringLiteral("Civil 9"));
    rs.cancelUpdate();

    // The row it stood on deleted elsewhere: read again, it stands before its first row.
    ASSERT_TRUE(other.execute("delete from expediente where autoexpediente = ?", {qlonglong(*shown)}).ok());
    ASSERT_TRUE(rs.refreshIfFileChanged().ok());
    EXPECT_TRUE(rs.bof());
    EXPECT_EQ(rs.recordCount(), 1);

    // Its own program's write counts too.
    exec("update expediente set jusgado = 'Civil 4' where descripcion = 'Peña c/ Banco'");
    EXPECT_TRUE(rs.fileChangedSinceOpen());
}

// A row picked from a list read long ago is read again by its key: what another copy stored shows;
// a row another copy deleted leaves the list, none stands picked, and the caller is told it is gone.
TEST_F(Recordsets, ARowPickedIsReadAgainAsTheFileHoldsItNow) {
    data::DataEnvironment other;
    ASSERT_TRUE(other.open(path(), data::OpenMode::ExistingOnly).ok());
    data::Recordset& rs = env.rsexpediente();
    ASSERT_TRUE(ReopenRecordset(rs, "select * from expediente order by autoexpediente").ok());
    ASSERT_TRUE(other
                    .execute("update expediente set descripcion = 'Peña c/ Gómez s/ daños' where "
                             "autoexpediente = 1")
                    .ok());
    ASSERT_TRUE(other.execute("delete from expediente where autoexpediente = 2").ok());
    QSignalSpy failures(&rs, &data::Recordset::errorOccurred);

    bool gone = true;
    ASSERT_TRUE(rs.moveToRow(0));
    ASSERT_TRUE(rs.refreshCurrentRow(&gone).ok());
    EXPECT_FALSE(gone);
    EXPECT_EQ(rs.value("descripcion").toString(), QStringLiteral("Peña c/ Gómez s/ daños"));
    EXPECT_EQ(rs.valueAt(0, "descripcion").toString(), QStringLiteral("Peña c/ Gómez s/ daños"));

    ASSERT_TRUE(rs.moveToRow(1));
    ASSERT_TRUE(rs.refreshCurrentRow(&gone).ok());
    EXPECT_TRUE(gone);
    EXPECT_TRUE(rs.bof());
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(column(rs, "descripcion"), (QStringList{"Peña c/ Gómez s/ daños", "Ruiz c/ Estado"}));
    EXPECT_EQ(failures.count(), 0);
}
