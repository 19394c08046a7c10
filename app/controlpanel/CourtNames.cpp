/*
 * Counts and rewrites the rows of four tables that refer to a court by its name text, not by its
 * id. Both functions walk the same table list, so a table added there is counted and renamed
 * alike. The flag beside each table only picks which of the two totals its rows join.
 */
#include "CourtNames.h"

#include <QStringList>

namespace app::courtnames {

namespace {

// The tables that name a court, and whether their rows are notices.
constexpr std::pair<const char*, bool> kNamingTables[] = {
    {"cedula", true}, {"mandamiento", true}, {"oficios", true}, {"expediente", false}};

} // namespace

QString CourtUse::describe() const {
    QStringList parts;
    if (notices > 0)
        parts << (notices == 1 ? QStringLiteral("1 cédula, mandamiento u oficio")
                               : QStringLiteral("%1 cédulas, mandamientos y oficios").arg(notices));
    if (caseFiles > 0)
        parts << (caseFiles == 1 ? QStringLiteral("1 expediente")
                                 : QStringLiteral("%1 expedientes").arg(caseFiles));
    // A zero count adds no part, so " y " appears only between two: counts of 1 and 0 give just "1
    // cédula, mandamiento u oficio".
    return parts.join(QStringLiteral(" y "));
}

// `out` stays at zero until every count succeeds, so check the result before reading zero as
// unused.
data::DbResult courtUse(data::DataEnvironment& env, qint64 courtId, const QString& name, CourtUse* out) {
    *out = {};
    QVariant others;
    if (auto r = env.queryValue(QStringLiteral("select count(*) from jusgado where juzgado = ? and Id <> ?"),
                                {name, courtId}, &others);
        !r.ok())
        return r;
    if (others.toLongLong() > 0) return {};
    CourtUse use;
    for (const auto& [table, notice] : kNamingTables) {
        QVariant n;
        if (auto r = env.queryValue(
                QStringLiteral("select count(*) from %1 where jusgado = ?").arg(QLatin1String(table)), {name},
                &n);
            !r.ok())
            return r;
        (notice ? use.notices : use.caseFiles) += n.toLongLong();
    }
    *out = use;
    return {};
}

data::DbResult carryCourtName(data::DataEnvironment& env, const QString& from, const QString& to) {
    for (const auto& [table, notice] : kNamingTables) {
        (void)notice;
        // A failure here leaves the earlier tables already updated, which only the caller's
        // rollback undoes.
        if (auto r = env.execute(
                QStringLiteral("update %1 set jusgado = ? where jusgado = ?").arg(QLatin1String(table)),
                {to, from});
            !r.ok())
            return r;
    }
    return {};
}

} // namespace app::courtnames
