/*
 * Links the court names stored as plain text in notices and case files to the rows of the courts
 * list. Names are compared in memory through data::names, so the SQL only groups, counts or
 * updates names exactly as stored. Counting and renaming walk the naming tables; the checks on a
 * new name and the reading of a court box load the whole list with courts() and search it. Nothing
 * is kept between calls: results go to the out parameter, and a failed query ends the function
 * with its DbResult.
 */
#include "CourtNames.h"

#include "data/Names.h"
#include "data/Recordset.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <functional>

namespace app::courtnames {

namespace {

// The tables that name a court, and whether their rows are notices.
constexpr std::pair<const char*, bool> kNamingTables[] = {
    {"cedula", true}, {"mandamiento", true}, {"oficios", true}, {"expediente", false}};

// Each court name a table holds, as it is written there, with the rows that hold it. The names come
// grouped as the column compares them, which never joins two names read as different.
data::DbResult heldNames(data::DataEnvironment& env, const char* table,
                         const std::function<void(const QString& name, qint64 rows)>& each) {
    // `jusgado` is a column in the naming tables, but also the name of the courts table, whose own
    // name column is `juzgado`. The table name is put into the text because a bound parameter
    // cannot stand for a table; callers take it from kNamingTables.
    return data::Recordset::forEachRow(
        env.Connection1(),
        QStringLiteral("select jusgado, count(*) as filas from %1 where jusgado is not null group by jusgado")
            .arg(QLatin1String(table)),
        {}, {QStringLiteral("jusgado"), QStringLiteral("filas")}, [&](const data::Recordset::PassRow& row) {
            each(row.value(0).toString(), row.value(1).toLongLong());
            return true;
        });
}

// The notices and case files whose court reads as one of the names whose keys are given.
data::DbResult useOfNames(data::DataEnvironment& env, const QSet<QString>& keys, CourtUse* out) {
    // The sum is built in a local and handed over only after all the tables were read, so a
    // failure halfway never leaves a partial count in `out`.
    CourtUse use;
    for (const auto& [table, notice] : kNamingTables) {
        qint64& count = notice ? use.notices : use.caseFiles;
        if (auto r = heldNames(env, table,
                               [&](const QString& name, qint64 rows) {
                                   // Spellings that share a key add up: 5 rows of "Juzgado laboral
                                   // nº 3" and 2 of "JUZGADO LABORAL Nº 3" count as 7.
                                   if (keys.contains(data::names::key(name))) count += rows;
                               });
            !r.ok())
            return r;
    }
    *out = use;
    return {};
}

} // namespace

// A count of zero is left out together with its " y ": 1 notice and no case files give just "1
// cédula, mandamiento u oficio".
QString CourtUse::describe() const {
    QStringList parts;
    if (notices > 0)
        parts << (notices == 1 ? QStringLiteral("1 cédula, mandamiento u oficio")
                               : QStringLiteral("%1 cédulas, mandamientos y oficios").arg(notices));
    if (caseFiles > 0)
        parts << (caseFiles == 1 ? QStringLiteral("1 expediente")
                                 : QStringLiteral("%1 expedientes").arg(caseFiles));
    return parts.join(QStringLiteral(" y "));
}

data::DbResult courts(data::DataEnvironment& env, std::vector<Court>* out) {
    out->clear();
    return data::Recordset::forEachRow(
        env.Connection1(), QStringLiteral("select Id, juzgado, deptoid from jusgado order by Id"), {},
        {QStringLiteral("Id"), QStringLiteral("juzgado"), QStringLiteral("deptoid")},
        [out](const data::Recordset::PassRow& row) {
            out->push_back({row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toLongLong()});
            return true;
        });
}

data::DbResult twinCourts(data::DataEnvironment& env, const QString& name, qint64 courtId,
                          std::vector<Court>* out) {
    out->clear();
    std::vector<Court> list;
    // Read into a list of its own, so `out` stays empty when the query fails.
    if (auto r = courts(env, &list); !r.ok()) return r;
    for (const Court& c : list)
        if (c.id != courtId && data::names::same(c.name, name)) out->push_back(c);
    return {};
}

data::DbResult courtUse(data::DataEnvironment& env, const QString& name, CourtUse* out) {
    *out = {};
    return useOfNames(env, {data::names::key(name)}, out);
}

namespace {

// The keys of the names of the list's courts, and of those linked to the department.
data::DbResult courtKeys(data::DataEnvironment& env, qint64 departmentId, QSet<QString>* all,
                         QSet<QString>* linked) {
    std::vector<Court> list;
    if (auto r = courts(env, &list); !r.ok()) return r;
    // A court of the department goes into both sets. When two courts share a key, one linked to
    // the department is enough to put that key in `linked`.
    for (const Court& c : list) {
        all->insert(data::names::key(c.name));
        if (c.department != departmentId) continue;
        linked->insert(data::names::key(c.name));
    }
    return {};
}

// Each court name a table holds, with whether the rows stored under the department hold it and how
// many rows do.
data::DbResult
heldNamesOfDepartment(data::DataEnvironment& env, const char* table, qint64 departmentId,
                      const std::function<void(const QString& name, bool stored, qint64 rows)>& each) {
    // The department is bound twice because the comparison stands in both the select and the group
    // by. A null `iddepto` makes the comparison null, a group of its own that reads as 0, not
    // stored. One spelling can therefore arrive in up to three groups, and the caller has to add
    // them.
    return data::Recordset::forEachRow(
        env.Connection1(),
        QStringLiteral("select jusgado, iddepto = ? as suyo, count(*) as filas from %1 where jusgado is not "
                       "null group by jusgado, iddepto = ?")
            .arg(QLatin1String(table)),
        {departmentId, departmentId},
        {QStringLiteral("jusgado"), QStringLiteral("suyo"), QStringLiteral("filas")},
        [&](const data::Recordset::PassRow& row) {
            each(row.value(0).toString(), row.value(1).toInt() != 0, row.value(2).toLongLong());
            return true;
        });
}

} // namespace

data::DbResult departmentUse(data::DataEnvironment& env, qint64 departmentId, CourtUse* out) {
    *out = {};
    QSet<QString> all, linked;
    if (auto r = courtKeys(env, departmentId, &all, &linked); !r.ok()) return r;
    CourtUse use;
    for (const auto& [table, notice] : kNamingTables) {
        qint64& count = notice ? use.notices : use.caseFiles;
        if (auto r = heldNamesOfDepartment(env, table, departmentId,
                                           [&](const QString& name, bool stored, qint64 rows) {
                                               const QString key = data::names::key(name);
                                               // For department 2, a row naming a court linked to 2
                                               // counts even if its `iddepto` is 5. A row with
                                               // `iddepto` 2 naming a court linked only to 5 does
                                               // not count; one whose name is not on the list does.
                                               if (linked.contains(key) || (stored && !all.contains(key)))
                                                   count += rows;
                                           });
            !r.ok())
            return r;
    }
    *out = use;
    return {};
}

data::DbResult carryCourtName(data::DataEnvironment& env, const QString& from, const QString& to) {
    const QString fromKey = data::names::key(from);
    for (const auto& [table, notice] : kNamingTables) {
        (void)notice;
        // The court as each of its rows writes it ("JUZGADO LABORAL Nº 3", " Juzgado laboral nº 3"):
        // every way of writing it takes the new name.
        QStringList written;
        // The spellings are collected first and updated after the pass ends, so the table is not
        // changed while it is being read.
        if (auto r = heldNames(env, table,
                               [&](const QString& name, qint64) {
                                   if (data::names::key(name) == fromKey) written << name;
                               });
            !r.ok())
            return r;
        // A failure here returns with earlier updates already made; only the caller's transaction
        // can take them back.
        for (const QString& name : written)
            if (auto r = env.execute(
                    QStringLiteral("update %1 set jusgado = ? where jusgado = ?").arg(QLatin1String(table)),
                    {to, name});
                !r.ok())
                return r;
    }
    return {};
}

// Two answers come back: the DbResult tells whether the check could be made, `refusal` whether the
// name is allowed. A refused name still returns ok, so callers must look at both.
data::DbResult refusedName(data::DataEnvironment& env, const QString& name, qint64 courtId,
                           QString* refusal) {
    refusal->clear();
    if (name.trimmed().isEmpty()) {
        *refusal = QStringLiteral("Escriba el nombre del juzgado.");
        return {};
    }
    if (data::names::same(name, kAllCourts)) {
        *refusal = QStringLiteral("\"%1\" es el nombre que usa el sistema para las busquedas totales: elija "
                                  "otro nombre para el juzgado.")
                       .arg(kAllCourts);
        return {};
    }
    std::vector<Court> list;
    if (auto r = courts(env, &list); !r.ok()) return r;
    // The court's own row is skipped, so it may take another spelling of its present name.
    for (const Court& c : list)
        if (c.id != courtId && data::names::same(c.name, name)) {
            *refusal = QStringLiteral("Ya hay un juzgado \"%1\" en la lista: elija otro nombre, o use el "
                                      "juzgado que ya está.")
                           .arg(c.name);
            return {};
        }
    return {};
}

data::DbResult pickedCourt(data::DataEnvironment& env, const QString& text, PickedCourt* out) {
    *out = {};
    std::vector<Court> list;
    if (auto r = courts(env, &list); !r.ok()) return r;
    const QString typed = text.trimmed();
    // The court written exactly so is the one picked from the list; else the one that reads so.
    std::vector<const Court*> found;
    // `found` points into `list`, which must not change from here on.
    for (const Court& c : list)
        if (c.name.trimmed() == typed) found.push_back(&c);
    if (found.empty())
        for (const Court& c : list)
            if (data::names::same(c.name, typed)) found.push_back(&c);
    // Only the exact spelling marks the seed court; a court that merely reads like it stays an
    // ordinary court.
    const bool seedFound =
        std::any_of(found.begin(), found.end(), [](const Court* c) { return c->name == kAllCourts; });
    if (seedFound || (found.empty() && data::names::same(typed, kAllCourts))) {
        out->kind = PickedCourt::Kind::AllCourts;
        return {};
    }
    if (found.empty()) return {};
    out->kind = PickedCourt::Kind::Court;
    // courts() sorts by Id, so among several matches the lowest Id gives the name and the id.
    out->name = found.front()->name;
    out->id = found.front()->id;
    // Courts of one name in several departments (an older file) leave the department unknown.
    out->department = found.front()->department;
    // Departments 2 and 2 keep 2; 2 and 5 give 0, and further courts cannot bring it back.
    for (const Court* c : found)
        if (c->department != out->department) out->department = 0;
    return {};
}

data::DbResult pickedCourtNow(data::DataEnvironment& env, const PickedCourt& picked, PickedCourt* out) {
    *out = {};
    // These kinds have no row to read again. `out` was reset above, so it must not be the same
    // object as `picked`.
    if (picked.kind != PickedCourt::Kind::Court) {
        *out = picked;
        return {};
    }
    QVariant name;
    if (auto r =
            env.queryValue(QStringLiteral("select juzgado from jusgado where Id = ?"), {picked.id}, &name);
        !r.ok() || name.isNull())
        return r;
    // Looking the present name up again applies the rules for shared names and the seed court to
    // it as well.
    if (auto r = pickedCourt(env, name.toString(), out); !r.ok()) return r;
    // The row picked, whichever court of that name the list finds first.
    if (out->kind == PickedCourt::Kind::Court) out->id = picked.id;
    return {};
}

} // namespace app::courtnames
