#include "CaseFolderQueries.h"

#include "host/Locale.h"

#include <QRegularExpression>
#include <QStringList>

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

// The digits of a number written in groups apart by points or spaces ("12.345", "12 345"); nullopt
// for anything else.
std::optional<QString> groupedDigits(const QString& t) {
    static const QRegularExpression grouped(QStringLiteral("^[0-9]+(?:[. ][0-9]+)*$"));
    if (!grouped.match(t).hasMatch()) return std::nullopt;
    QString digits = t;
    digits.remove(QLatin1Char('.')).remove(QLatin1Char(' '));
    return digits;
}

// A number search's text: a number as the program reads it ("Nº 5.001") is searched as its digits,
// and so is one still being typed in groups ("1.2", on the way to "1.234").
QString searchedNumber(const QString& typed) {
    if (const host::NumberReading read = host::readNumber(typed, host::NumberKind::CaseFile); read.value())
        return read.number;
    return groupedDigits(typed.trimmed()).value_or(typed);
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

std::optional<qint64> readNumber(const QString& typed) {
    if (typed.trimmed().isEmpty()) return 0;
    return host::readNumber(typed, host::NumberKind::CaseFile).value();
}

Query noticesOfCase(Kind kind, qint64 client, qint64 caseId) {
    const auto& k = columnsOf(kind);
    return {QStringLiteral("select * from %1 where %2 = ? and expediente = ?")
                .arg(QLatin1String(k.table), QLatin1String(k.clientColumn)),
            {client, caseId}};
}

Query noticesDueFrom(Kind kind, const QDate& today) {
    // By date and number, the order of the key tables' index of the date as the program reads it: the
    // first screen comes from that index instead of the whole table read by the rule.
    const auto& k = columnsOf(kind);
    return {QStringLiteral("select * from %1 where fechadevolucion >= ? order by fechadevolucion, %2")
                .arg(QLatin1String(k.table), QLatin1String(k.numberColumn)),
            {today}};
}

UnreadableQuery noticesOfUnreadableDate(Kind kind) {
    static const char* const nouns[] = {"cédula", "mandamiento", "oficio"};
    const auto& k = columnsOf(kind);
    return unreadableQuery(QString::fromUtf8(nouns[int(kind)]), QLatin1String(k.table),
                           QLatin1String(k.numberColumn), QStringLiteral("fechadevolucion"));
}

Query noticesByNumber(Kind kind, const QString& written) {
    const QString typed = searchedNumber(written);
    const auto& k = columnsOf(kind);
    const QString table = QLatin1String(k.table), number = QLatin1String(k.numberColumn);
    const QString asText = QStringLiteral("cast(%1 as varchar(20)) like ?").arg(number) + kEscape;
    // The return date is ordered as the program reads a date, an expression: sorting the rows found
    // beats walking the whole table in date order.
    const QString order = QStringLiteral(" order by fechadevolucion, %1").arg(number);
    // The number is matched as its decimal text, so "12" finds 12, 120 … and 1200 … Typed digits
    // become the ranges of numbers that begin with them (12, 120–129, 1200–1299 …), which the
    // index on the number reads directly; numbers of 19 digits are matched as text.
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,17}$"));
    if (!digits.match(typed).hasMatch())
        return {QStringLiteral("select * from %1 where %2").arg(table, asText) + order,
                {likeStartingWith(typed)}};
    constexpr qint64 kNineteenDigits = 1000000000000000000LL;
    QStringList ranges;
    QVariantList params;
    qint64 low = typed.toLongLong(), high = low;
    for (int digitsMore = 0; digitsMore <= 18 - int(typed.size()); ++digitsMore) {
        ranges << QStringLiteral("%1 between ? and ?").arg(number);
        params << low << high;
        low *= 10;
        high = high * 10 + 9;
    }
    ranges << QStringLiteral("(%1 >= ? and %2)").arg(number, asText);
    params << kNineteenDigits << likeStartingWith(typed);
    return {QStringLiteral("select * from %1 where %2").arg(table, ranges.join(QStringLiteral(" or "))) +
                order,
            params};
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
    const bool number = criterion == CaseCriterion::Id || criterion == CaseCriterion::CourtNumber;
    return casesWhere(column + QStringLiteral(" like ?") + kEscape,
                      {likeContaining(number ? searchedNumber(typed) : typed)}, client);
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
