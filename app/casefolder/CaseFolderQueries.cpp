#include "CaseFolderQueries.h"

namespace app::casefolder {

namespace {

constexpr KindColumns kKinds[] = {
    {"cedula", "cedulaid", "carpetaid"},
    {"mandamiento", "mandamientosid", "carpetaid"},
    {"oficios", "oficiosid", "caarpetaid"},
};

QString escapeLike(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar ch : text) {
        if (ch == u'\\' || ch == u'%' || ch == u'_') out += u'\\';
        out += ch;
    }
    return out;
}

const QString kEscape = QStringLiteral(" escape '\\'");

// The case-file statements share their tail: the client in case mode, then the order.
Query casesWhere(const QString& condition, QVariantList params, std::optional<qint64> client,
                 const QString& order = QStringLiteral("jusgado, fechainicio")) {
    QString sql = QStringLiteral("select * from expediente where ") + condition;
    if (client) {
        sql += QStringLiteral(" and carpetaid = ?");
        params << *client;
    }
    sql += QStringLiteral(" order by ") + order;
    return {sql, params};
}

} // namespace

const KindColumns& columnsOf(Kind kind) {
    return kKinds[int(kind)];
}

QString likeContaining(const QString& text) {
    return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
}

QString likeStartingWith(const QString& text) {
    return escapeLike(text) + QLatin1Char('%');
}

std::optional<qint64> clientNumber(const QString& clienteActual) {
    bool ok = false;
    const qint64 n = clienteActual.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

Query noticesOfCase(Kind kind, qint64 client, qint64 caseId) {
    const auto& k = columnsOf(kind);
    return {QStringLiteral("select * from %1 where %2 = ? and expediente = ?")
                .arg(QLatin1String(k.table), QLatin1String(k.clientColumn)),
            {client, caseId}};
}

Query noticesDueFrom(Kind kind, const QDate& today) {
    return {QStringLiteral("select * from %1 where fechadevolucion >= ?")
                .arg(QLatin1String(columnsOf(kind).table)),
            {today}};
}

Query noticesByNumber(Kind kind, const QString& typed) {
    const auto& k = columnsOf(kind);
    // The number is matched as its decimal text, so "12" finds 12, 120 … and 1200 …
    return {
        QStringLiteral("select * from %1 where cast(%2 as varchar(20)) like ?%3 order by fechadevolucion, %2")
            .arg(QLatin1String(k.table), QLatin1String(k.numberColumn), kEscape),
        {likeStartingWith(typed)}};
}

Query noticesOfCourt(Kind kind, const QString& court) {
    const auto& k = columnsOf(kind);
    if (court.isEmpty())
        return {QStringLiteral("select * from %1 order by jusgado, %2")
                    .arg(QLatin1String(k.table), QLatin1String(k.numberColumn)),
                {}};
    return {QStringLiteral("select * from %1 where jusgado = ? order by jusgado, %2")
                .arg(QLatin1String(k.table), QLatin1String(k.numberColumn)),
            {court}};
}

Query writingsOfCase(const QString& client, qint64 caseId) {
    return {QStringLiteral("select * from escritos where idcuenta = ? and expedienteid = ? order by fecha"),
            {client, QString::number(caseId)}};
}

Query allWritings() {
    return {QStringLiteral("select * from escritos order by fecha"), {}};
}

Query casesContaining(CaseCriterion criterion, const QString& typed, std::optional<qint64> client) {
    QString column;
    switch (criterion) {
    case CaseCriterion::Id:
        column = QStringLiteral("cast(autoexpediente as varchar(20))");
        break;
    case CaseCriterion::Surname:
        column = QStringLiteral("apellnom");
        break;
    case CaseCriterion::CourtNumber:
        column = QStringLiteral("cast(numexpediente as varchar(20))");
        break;
    case CaseCriterion::Title:
        column = QStringLiteral("descripcion");
        break;
    }
    return casesWhere(column + QStringLiteral(" like ?") + kEscape, {likeContaining(typed)}, client);
}

Query casesOfCourt(const QString& court, std::optional<qint64> client) {
    return casesWhere(QStringLiteral("jusgado = ?"), {court}, client);
}

Query casesStartedOn(const QDate& day, std::optional<qint64> client) {
    return casesWhere(QStringLiteral("fechainicio = ?"), {day}, client);
}

Query allCases(std::optional<qint64> client) {
    if (!client) return {QStringLiteral("select * from expediente order by jusgado, fechainicio"), {}};
    return {QStringLiteral("select * from expediente where carpetaid = ? order by jusgado, fechainicio"),
            {*client}};
}

Query casesToReturn(const QString& court, std::optional<qint64> client) {
    if (court.isEmpty())
        return casesWhere(QStringLiteral("retirado = -1"), {}, client,
                          QStringLiteral("jusgado, fechadevuelve"));
    return casesWhere(QStringLiteral("retirado = -1 and jusgado = ?"), {court}, client,
                      QStringLiteral("jusgado, fechadevuelve"));
}

} // namespace app::casefolder
