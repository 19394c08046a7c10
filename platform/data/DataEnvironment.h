#pragma once
// DataEnvironment1: the one connection and the 29 named commands of the program, each with its
// shared recordset (named "rs" + command name) alive for the whole run.
//
// Usage from a window:
//   auto& env = data::DataEnvironment::current();
//   auto& rs = env.rsceddula();
//   if (auto r = data::ReopenRecordset(rs, "select * from cedula where expediente = ? order by "
//                                          "fechadevolucion", {expedienteId}); !r.ok()) return;
//   for (rs.moveFirst(); !rs.eof(); rs.moveNext()) ... rs.value("fechadevolucion").toDate() ...
//
// SQL written above this library stays portable: values only as '?' parameters (dates bound from
// QDate), yes/no compared with "= -1" / "= 0", "like" with '%' (it ignores case for Spanish
// letters), text equality ignoring case and names sorted in Spanish order (the database does both).
//
// Errors: every failed operation returns a DbResult with the message for the user and is also
// announced through errorOccurred(), which the program connects to its message boxes.

#include "Connection.h"
#include "DbResult.h"
#include "Recordset.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace data {

struct Command {
    QString name;        // "ceddula"
    QString commandText; // "SELECT cedula.* FROM cedula"
    bool readOnly = false;
    bool returnsRows = true; // `carpetas` has no recordset
    [[nodiscard]] QString recordsetName() const { return returnsRows ? "rs" + name : QString(); }
};

// The 29 commands in their stored order.
[[nodiscard]] const std::vector<Command>& commandTable();

class DataEnvironment : public QObject {
    Q_OBJECT
public:
    explicit DataEnvironment(QObject* parent = nullptr);
    ~DataEnvironment() override;

    // Opens the database file (see Connection::open) and creates the recordsets, all closed.
    DbResult open(const QString& databasePath, OpenMode mode = OpenMode::CreateIfMissing);
    [[nodiscard]] bool isOpen() const { return connection_.isOpen(); }

    [[nodiscard]] Connection& Connection1() { return connection_; }

    // By recordset name ("rsceddula") or command name ("ceddula"), ignoring case; nullptr when
    // unknown (and for `carpetas`, which has none).
    [[nodiscard]] Recordset* recordset(const QString& name) const;
    [[nodiscard]] const Command* command(const QString& name) const;
    [[nodiscard]] QList<Recordset*> recordsets() const;

    // Runs one statement that returns no rows, with bound parameters; rowsAffected, when given,
    // receives how many rows it inserted, changed or deleted.
    DbResult execute(const QString& sql, const QVariantList& params = {}, qint64* rowsAffected = nullptr);
    // Runs work as one transaction: all of its writes land, or none does. The outermost level
    // holds the file's write lock from its start, so a check and the write that depends on it cannot
    // be split by another copy of the program; nested levels are savepoints. Recordsets written
    // inside keep their snapshot when it is rolled back: reopen them after a failure.
    DbResult transaction(const std::function<DbResult()>& work);
    // The first column of the first row (null when none, or on error — see the result).
    DbResult queryValue(const QString& sql, const QVariantList& params, QVariant* out);
    // How many rows the program's statements have inserted, changed or deleted through this
    // environment since it opened (writes later rolled back included): compared before and after a
    // step of a window, whether the step stored anything.
    [[nodiscard]] qint64 rowsWritten() const;

    // The program's one instance: set by the program at start; tests set their own.
    [[nodiscard]] static DataEnvironment& current();
    [[nodiscard]] static bool hasCurrent();
    static void setCurrent(DataEnvironment* environment);

    // The recordsets by name.
    Recordset& rsCommand1() { return rs("rsCommand1"); }
    Recordset& rscuentacor() { return rs("rscuentacor"); }
    Recordset& rscompras() { return rs("rscompras"); }
    Recordset& rsreg() { return rs("rsreg"); }
    Recordset& rsrutina() { return rs("rsrutina"); }
    Recordset& rsimprimerutina() { return rs("rsimprimerutina"); }
    Recordset& rsdatosgim() { return rs("rsdatosgim"); }
    Recordset& rsrutina2() { return rs("rsrutina2"); }
    Recordset& rsceddula() { return rs("rsceddula"); }
    Recordset& rsmandamiento() { return rs("rsmandamiento"); }
    Recordset& rsoficio() { return rs("rsoficio"); }
    Recordset& rspagoparcial() { return rs("rspagoparcial"); }
    Recordset& rsexpediente() { return rs("rsexpediente"); }
    Recordset& rsjusgado() { return rs("rsjusgado"); }
    Recordset& rsdeudores() { return rs("rsdeudores"); }
    Recordset& rsdeudacuentacorr() { return rs("rsdeudacuentacorr"); }
    Recordset& rspagpparcialdeuda() { return rs("rspagpparcialdeuda"); }
    Recordset& rsescrito() { return rs("rsescrito"); }
    Recordset& rsPlantilla() { return rs("rsPlantilla"); }
    Recordset& rsdeudacartadoc() { return rs("rsdeudacartadoc"); }
    Recordset& rsusuario() { return rs("rsusuario"); }
    Recordset& rsagenda() { return rs("rsagenda"); }
    Recordset& rsAgenda2() { return rs("rsAgenda2"); }
    Recordset& rsrelacli() { return rs("rsrelacli"); }
    Recordset& rsCommand2() { return rs("rsCommand2"); }
    Recordset& rsjuzgado2() { return rs("rsjuzgado2"); }
    Recordset& rsdeptojudi() { return rs("rsdeptojudi"); }
    Recordset& rsdeptojudi2() { return rs("rsdeptojudi2"); }

signals:
    // A failed database operation on any recordset or statement, with the message for the user.
    void errorOccurred(const QString& message);

private:
    Recordset& rs(const char* name);
    void createRecordsets();

    Connection connection_;
    std::vector<Recordset*> recordsets_; // children of this object, in command order
};

// The step every window repeats: filter to none, close, open with the window's SQL (the command
// text when sql is empty) and parameters.
DbResult ReopenRecordset(Recordset& recordset, const QString& sql = {}, const QVariantList& params = {});

} // namespace data
