/*
 * Keeps one database connection and a set of long-lived recordsets built from a fixed command
 * table, and routes their failures into one signal. Construction makes the recordsets, and open()
 * then attaches the connection to a file. Lookups go by name, while statements and transactions
 * pass straight through to the connection. A process-wide pointer gives access to the current
 * environment and has to be set before current() is called.
 */
#include "DataEnvironment.h"

#include <sqlite3.h>

namespace data {

namespace {
DataEnvironment* g_current = nullptr;
} // namespace

// Built once on first call and never changed, so pointers and references into it stay valid. In an
// entry the third value is readOnly and the fourth returnsRows. Lookups ignore case and take the
// first match, so a new name must differ from the others by more than case.
const std::vector<Command>& commandTable() {
    static const std::vector<Command> commands = {
        {"Command1", "SELECT clientes.* FROM clientes ORDER BY inscrip"},
        {"cuentacor", "SELECT cuentacorr.* FROM cuentacorr"},
        {"compras", "SELECT gastos.* FROM gastos"},
        {"reg", "SELECT registro.* FROM registro"},
        {"rutina", "SELECT ClasrUTINA.* FROM ClasrUTINA"},
        {"imprimerutina", "SELECT ClasrUTINA.* FROM ClasrUTINA"},
        {"datosgim", "SELECT DatosGim.* FROM DatosGim"},
        {"rutina2", "SELECT Rutina.* FROM Rutina ORDER BY NomRutina"},
        {"carpetas", "SELECT carpetas.* FROM carpetas", true, false},
        {"ceddula", "SELECT cedula.* FROM cedula"},
        {"mandamiento", "SELECT mandamiento.* FROM mandamiento"},
        {"oficio", "SELECT oficios.* FROM oficios"},
        {"pagoparcial", "SELECT pagosparcial.* FROM pagosparcial"},
        {"expediente", "SELECT expediente.* FROM expediente"},
        {"jusgado", "SELECT jusgado.* FROM jusgado ORDER BY Id"},
        {"deudores", "SELECT deudaclientes.* FROM deudaclientes"},
        {"deudacuentacorr", "SELECT deudacuentacorriente.* FROM deudacuentacorriente"},
        {"pagpparcialdeuda", "SELECT deudapagoparcial.* FROM deudapagoparcial"},
        {"escrito", "SELECT Escritos.* FROM Escritos ORDER BY fecha"},
        {"Plantilla", "SELECT Plantilla.* FROM Plantilla"},
        {"deudacartadoc", "SELECT clientes.* FROM clientes", true},
        {"usuario", "SELECT usuario.* FROM usuario"},
        {"agenda", "SELECT agenda.* FROM agenda"},
        {"Agenda2", "SELECT agenda.*\nFROM agenda"},
        {"relacli", "SELECT relacionacliente.* FROM relacionacliente"},
        {"Command2", "SELECT clientes.*\nFROM clientes\nORDER BY inscrip"},
        {"juzgado2", "SELECT jusgado.* FROM jusgado ORDER BY Id"},
        {"deptojudi", "SELECT deptojudi.* FROM deptojudi"},
        {"deptojudi2", "SELECT deptojudi.* FROM deptojudi"},
    };
    return commands;
}

DataEnvironment::DataEnvironment(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DataEnvironment1"));
    createRecordsets();
    // What the work beside the program has to tell reaches the user as a failure does.
    connection_.tellTheUserBy([this](const QString& message) { emit errorOccurred(message); });
}

DataEnvironment::~DataEnvironment() {
    // Cleared only if this is still the current environment; destroying one that was already
    // replaced leaves its successor in place.
    if (g_current == this) g_current = nullptr;
    // The recordsets hold a reference to the connection: let them go first.
    for (Recordset* rs : recordsets_)
        delete rs;
    recordsets_.clear();
}

void DataEnvironment::createRecordsets() {
    for (const Command& c : commandTable()) {
        // Skipping carpetas shifts later positions: ceddula is at index 9 in the table but 8 in
        // recordsets_, so never pair the two by index.
        if (!c.returnsRows) continue;
        auto* rs = new Recordset(connection_, c.recordsetName(), c.commandText, c.readOnly, this);
        connect(rs, &Recordset::errorOccurred, this, &DataEnvironment::errorOccurred);
        recordsets_.push_back(rs);
    }
}

// The recordset objects survive a change of database, so references held by callers stay valid,
// but each must be reopened before use, also when opening fails.
DbResult DataEnvironment::open(const QString& databasePath, OpenMode mode) {
    for (Recordset* rs : recordsets_)
        rs->close();
    return connection_.open(databasePath, mode);
}

// Compares the full name first, then the name without its two-letter prefix: "CEDDULA" finds
// "rsceddula" through mid(2).
Recordset* DataEnvironment::recordset(const QString& name) const {
    for (Recordset* rs : recordsets_)
        if (rs->name().compare(name, Qt::CaseInsensitive) == 0 ||
            rs->name().mid(2).compare(name, Qt::CaseInsensitive) == 0)
            return rs;
    return nullptr;
}

// Unlike recordset(), this also finds carpetas but does not accept the "rs" prefix.
const Command* DataEnvironment::command(const QString& name) const {
    for (const Command& c : commandTable())
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

QList<Recordset*> DataEnvironment::recordsets() const {
    return QList<Recordset*>(recordsets_.begin(), recordsets_.end());
}

// For names known to be in the table; the assertion checks this in debug builds only.
Recordset& DataEnvironment::rs(const char* name) {
    Recordset* r = recordset(QLatin1String(name));
    Q_ASSERT(r);
    return *r;
}

DbResult DataEnvironment::execute(const QString& sql, const QVariantList& params, qint64* rowsAffected) {
    DbResult r = connection_.execute(sql, params, rowsAffected);
    // The failure is both announced and returned, so a caller that also shows the message would
    // tell the user twice.
    if (!r.ok()) emit errorOccurred(r.message());
    return r;
}

DbResult DataEnvironment::transaction(const std::function<DbResult()>& work) {
    DbResult r = connection_.transaction(work);
    if (!r.ok()) emit errorOccurred(r.message());
    return r;
}

DbResult DataEnvironment::queryValue(const QString& sql, const QVariantList& params, QVariant* out) {
    DbResult r = connection_.queryValue(sql, params, out);
    if (!r.ok()) emit errorOccurred(r.message());
    return r;
}

// The count runs from the opening of the connection, so only differences matter: 120 before and
// 123 after means three rows. Both readings must come from the same open connection.
qint64 DataEnvironment::rowsWritten() const {
    return connection_.isOpen() ? qint64(sqlite3_total_changes64(connection_.handle())) : 0;
}

DataEnvironment& DataEnvironment::current() {
    Q_ASSERT_X(g_current, "DataEnvironment::current", "no data environment set");
    return *g_current;
}

bool DataEnvironment::hasCurrent() {
    return g_current != nullptr;
}

// Stores the pointer without taking ownership; null makes hasCurrent() false.
void DataEnvironment::setCurrent(DataEnvironment* environment) {
    g_current = environment;
}

DbResult ReopenRecordset(Recordset& recordset, const QString& sql, const QVariantList& params) {
    if (recordset.isOpen()) {
        // If the filter cannot be cleared, the recordset stays open and the new SQL is not run.
        if (auto r = recordset.setFilter(QString()); !r.ok()) return r;
        recordset.close();
    }
    return recordset.open(sql, params);
}

} // namespace data
