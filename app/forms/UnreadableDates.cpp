#include "UnreadableDates.h"

#include "data/DataEnvironment.h"
#include "data/StoredDates.h"

namespace app {

UnreadableQuery unreadableQuery(const QString& noun, const QString& table, const QString& named,
                                const QString& date, const QStringList& tests, const QVariantList& params) {
    QStringList all = tests;
    all << data::dates::unreadableTest(table, date);
    return {noun, named, date,
            QStringLiteral("select %1, %2 from %3 where %4 order by %1")
                .arg(named, date, table, all.join(QStringLiteral(" and "))),
            params};
}

QString storedAsShown(const QVariant& stored) {
    switch (stored.typeId()) {
    case QMetaType::QString:
        return QStringLiteral("\"%1\"").arg(stored.toString());
    case QMetaType::QByteArray:
        return QStringLiteral("(%1 bytes)").arg(stored.toByteArray().size());
    case QMetaType::Double:
        return QString::number(stored.toDouble(), 'g', 17);
    default:
        return stored.toString();
    }
}

std::optional<UnreadableDates> readUnreadable(data::DataEnvironment& env, const UnreadableQuery& q) {
    UnreadableDates found{q.noun, {}};
    const auto r = data::Recordset::forEachRow(
        env.Connection1(), q.sql, q.params, {q.named, q.date}, [&](const data::Recordset::PassRow& row) {
            const QVariant name = row.value(0);
            const QString named = name.typeId() == QMetaType::QString
                                      ? name.toString()
                                      : QStringLiteral("n.º %1").arg(name.toString());
            found.rows << QStringLiteral("%1: %2").arg(named, storedAsShown(row.value(1)));
            return true;
        });
    if (!r.ok()) return std::nullopt;
    return found;
}

QString unreadableNote(const std::vector<UnreadableDates>& found) {
    QStringList lines;
    qsizetype total = 0;
    for (const UnreadableDates& f : found) {
        total += f.rows.size();
        for (const QString& row : f.rows)
            lines << QStringLiteral("  %1 %2").arg(f.noun, row);
    }
    if (total == 0) return {};
    return QStringLiteral(
               "Fecha ilegible: %1 fila(s) tienen en su fecha un valor que no se lee como fecha; no "
               "figuran como vencidas ni a vencer. Corrija la fecha en su carpeta:\n%2")
        .arg(total)
        .arg(lines.join(QLatin1Char('\n')));
}

QString unreadableLine(const std::vector<UnreadableDates>& found) {
    QStringList rows;
    for (const UnreadableDates& f : found)
        for (const QString& row : f.rows)
            rows << QStringLiteral("%1 %2").arg(f.noun, row);
    if (rows.isEmpty()) return {};
    return QStringLiteral("No figuran en esta lista, por tener en su fecha un valor que no se lee como fecha "
                          "(corríjala en su carpeta): %1.")
        .arg(rows.join(QStringLiteral("; ")));
}

} // namespace app
