#include "DueDateAlerts.h"

#include "data/DataEnvironment.h"
#include "data/ReadBeside.h"

#include <QtMath>

#include <algorithm>
#include <array>

namespace app {

QString dueStatement(DueList list) {
    switch (list) {
    case DueList::Mandamientos:
        return QStringLiteral("select * from mandamiento where fechadevolucion >= ? and fechadevolucion <= ? "
                              "order by jusgado, fechadevolucion");
    case DueList::Cedulas:
        return QStringLiteral("select * from cedula where fechadevolucion >= ? and fechadevolucion <= ? "
                              "order by jusgado, fechadevolucion");
    case DueList::Oficios:
        return QStringLiteral("select * from oficios where fechadevolucion >= ? and fechadevolucion <= ? "
                              "order by jusgado, fechadevolucion");
    case DueList::Expedientes:
        return QStringLiteral("select * from expediente where fechadevuelve >= ? and fechadevuelve <= ? "
                              "and retirado = -1 order by jusgado, fechadevuelve");
    }
    return {};
}

UnreadableQuery unreadableOf(DueList list) {
    switch (list) {
    case DueList::Mandamientos:
        return unreadableQuery(QStringLiteral("mandamiento"), QStringLiteral("mandamiento"),
                               QStringLiteral("mandamientosid"), QStringLiteral("fechadevolucion"));
    case DueList::Cedulas:
        return unreadableQuery(QStringLiteral("cédula"), QStringLiteral("cedula"), QStringLiteral("cedulaid"),
                               QStringLiteral("fechadevolucion"));
    case DueList::Oficios:
        return unreadableQuery(QStringLiteral("oficio"), QStringLiteral("oficios"),
                               QStringLiteral("oficiosid"), QStringLiteral("fechadevolucion"));
    case DueList::Expedientes:
        break;
    }
    return unreadableQuery(QStringLiteral("expediente"), QStringLiteral("expediente"),
                           QStringLiteral("descripcion"), QStringLiteral("fechadevuelve"),
                           {QStringLiteral("retirado = -1")});
}

data::Recordset& dueRecordset(data::DataEnvironment& env, DueList list) {
    switch (list) {
    case DueList::Mandamientos:
        return env.rsmandamiento();
    case DueList::Cedulas:
        return env.rsceddula();
    case DueList::Oficios:
        return env.rsoficio();
    case DueList::Expedientes:
        break;
    }
    return env.rsexpediente();
}

QString dueLayout(DueList list) {
    switch (list) {
    case DueList::Mandamientos:
        return QStringLiteral("mandamiento");
    case DueList::Cedulas:
        return QStringLiteral("Cedula");
    case DueList::Oficios:
        return QStringLiteral("Oficio");
    case DueList::Expedientes:
        break;
    }
    return QStringLiteral("expediente");
}

QString dueHeaderSection(DueList list) {
    return list == DueList::Expedientes ? QStringLiteral("reportHeader") : QStringLiteral("PageHeader");
}

std::optional<int> noticeDays(data::DataEnvironment& env) {
    data::Recordset& firm = env.rsdatosgim();
    if (!firm.isOpen() || firm.bof() || firm.eof()) return std::nullopt;
    return noticeDaysOf(firm.value(QStringLiteral("diasaviso")));
}

std::optional<int> noticeDaysOf(const QVariant& v) {
    bool ok = false;
    const double days = v.isNull() ? 0.0 : v.toDouble(&ok);
    if (!v.isNull() && !ok) return std::nullopt;
    return int(qFloor(days));
}

QVariantList duePeriod(const QDate& today, int days) {
    return {today, today.addDays(days)};
}

data::DbResult reopenDue(data::DataEnvironment& env, DueList list, const QDate& today, int days) {
    // A due list reads a row here and a row there across its table, as the counts do: through the
    // engine's cache, on the reading connection the counts read on, which still holds the pages of
    // the rows the main window counted. Through a reading connection's mapping, made afresh after
    // any long list, each of those pages faulted in with its neighbours: the print of the week's
    // cédulas after the counts took 12.7 ms at 50,000 clients, the same print read again 1.5.
    const data::Connection::ReadingThroughTheCache throughTheCache(env.Connection1());
    return data::ReopenRecordset(dueRecordset(env, list), dueStatement(list), duePeriod(today, days));
}

DueCounts countDue(data::DataEnvironment& env, const QDate& today) {
    DueCounts counts;
    // Each count reads the rows of a week here and there across a whole table of notices: through
    // the file's mapping they brought most of the tables' pages into the program's memory (49 MB at
    // 50,000 clients, while the login waited for the password).
    const data::Connection::ReadingThroughTheCache throughTheCache(env.Connection1());
    (void)data::ReopenRecordset(env.rsdatosgim());
    const std::optional<int> days = noticeDays(env);
    if (!days) return counts;
    auto count = [&](DueList list) -> std::optional<int> {
        if (!reopenDue(env, list, today, *days).ok()) return std::nullopt;
        if (const auto unreadable = readUnreadable(env, unreadableOf(list)))
            counts.unreadable[int(list)] = int(unreadable->rows.size());
        return dueRecordset(env, list).recordCount();
    };
    // Taken again (at each return to the window), the counts read the lists in the order opposite to
    // the last count's: the rows read last lie on the pages the cache still holds, read first before
    // the other lists' pages push them out. Where the counts read more than the cache holds (39 MB
    // against 16 at 200,000 clients), the same order each time read every page anew from the system.
    static std::array<DueList, 4> order = {DueList::Mandamientos, DueList::Cedulas, DueList::Oficios,
                                           DueList::Expedientes};
    for (const DueList list : order)
        counts.of(list) = count(list);
    std::reverse(order.begin(), order.end());
    return counts;
}

std::optional<DueCounts> countDueBeside(data::ReadBeside& reader, const QDate& today) {
    // The firm record as the data environment's list of it reads it (its first row).
    static const QString firmStatement = [] {
        for (const data::Command& c : data::commandTable())
            if (c.name == QLatin1String("datosgim")) return c.commandText;
        return QString();
    }();
    DueCounts counts;
    const auto outcome = reader.inOneRead([&] {
        std::optional<QVariant> stored;
        if (!reader.forEachRow(firmStatement, {}, {QStringLiteral("diasaviso")},
                               [&stored](const data::Recordset::PassRow& row) {
                                   stored = row.value(0);
                                   return false;
                               }))
            return false;
        const std::optional<int> days = stored ? noticeDaysOf(*stored) : std::nullopt;
        if (!days) return true;
        const auto rowsOf = [&reader](const QString& sql, const QVariantList& params) -> std::optional<int> {
            int rows = 0;
            if (!reader.forEachRow(sql, params, {}, [&rows](const data::Recordset::PassRow&) {
                    ++rows;
                    return true;
                }))
                return std::nullopt;
            return rows;
        };
        for (const DueList list :
             {DueList::Mandamientos, DueList::Cedulas, DueList::Oficios, DueList::Expedientes}) {
            const std::optional<int> due = rowsOf(dueStatement(list), duePeriod(today, *days));
            const UnreadableQuery unreadable = unreadableOf(list);
            const std::optional<int> unread = rowsOf(unreadable.sql, unreadable.params);
            if (!due || !unread) return false;
            counts.unreadable[int(list)] = *unread;
            counts.of(list) = due;
        }
        return true;
    });
    if (outcome != data::ReadBeside::Outcome::Read) return std::nullopt;
    return counts;
}

} // namespace app
