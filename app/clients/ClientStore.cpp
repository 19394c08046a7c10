/*
 * Builds the SQL of the client register, counts and deletes what hangs on a client or a case, and
 * prepares a few texts and paths for the client window. The search functions touch no database:
 * they return a statement with its parameters, which the window runs. The counting, deleting and
 * number-check functions run their statements on the environment passed in and hand back the first
 * failed result. A delete is meant to go in order: count, ask the user, then count again and
 * delete within one transaction, with moreThan comparing the two counts. Typed client numbers pass
 * through clientNumberOf, so that searching and checking for a duplicate compare the same form.
 */
#include "ClientStore.h"

#include "data/PrivateFiles.h"
#include "host/Locale.h"
#include "wordproc/Cp1252.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace app::clients {

namespace {

// Ends in an open "where ", so a condition must be appended to it.
const QString kClientsWhere = QStringLiteral("select * from clientes where ");

// Writes 0 to out when the query fails, so a zero means "none" only if the result is ok.
data::DbResult count(data::DataEnvironment& env, const QString& sql, const QVariantList& params, int* out) {
    QVariant v;
    auto r = env.queryValue(sql, params, &v);
    *out = r.ok() ? v.toInt() : 0;
    return r;
}

// What may stand between the digit groups of a document number as people write it.
constexpr char16_t kDigitGroupSeparators[] = u" .,-";

// Whether the text is a number of digits, whole or in groups apart by the separators above.
bool isWholeNumber(const QString& t) {
    // At least one digit must stand on both sides of a separator run: "30.111.222" and "30 - 111"
    // match, while "30.", ".5" and an empty text do not.
    static const QRegularExpression digits(
        QStringLiteral("^[0-9]+(?:[%1]+[0-9]+)*$")
            .arg(QRegularExpression::escape(QString::fromUtf16(kDigitGroupSeparators))));
    return digits.match(t).hasMatch();
}

// A stored client number as readDocument reads it, in portable SQL: what older files may hold with
// its digit groups apart or with leading zeros, for a number made of digits.
QString storedNumberAsRead() {
    // Each pass wraps the expression so far in one more replace(), from trim(inscrip) outwards;
    // the database then turns a stored "0030.111-222" into "30111222".
    QString sql = QStringLiteral("trim(inscrip)");
    for (const char16_t* c = kDigitGroupSeparators; *c; ++c)
        sql = QStringLiteral("replace(%1, '%2', '')").arg(sql, QChar(*c));
    // Stripping zeros turns a stored "0" or "000" into an empty text, which is why callers leave
    // the number "0" out of this comparison.
    return QStringLiteral("ltrim(%1, '0')").arg(sql);
}
const QString kStoredNumberAsRead = storedNumberAsRead();

// Carries its own placeholder: a statement that embeds it must bind the client id once more, at
// the place where the subquery stands.
const QString kCasesOfClient = QStringLiteral("select autoexpediente from expediente where carpetaid = ?");
// The debtor keys are cast to text because deudacuentacorriente.inscrip is compared with them as
// text.
const QString kDebtorsOfClientAsText =
    QStringLiteral("select cast(inscrip as text) from deudaclientes where autocliente = ?");
} // namespace

// Typing "50%_a" gives "50!%!_A%"; an empty text gives "%", which matches any stored text. The
// pattern works only in a statement that says escape '!'.
QString prefixPattern(const QString& typed) {
    QString out;
    const QString upper = typed.toUpper();
    out.reserve(upper.size() + 2);
    for (const QChar ch : upper) {
        // The escape character must be escaped too, or a typed "!" would change the meaning of the
        // character after it.
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('!'))
            out += QLatin1Char('!');
        out += ch;
    }
    out += QLatin1Char('%');
    return out;
}

Query surnameSearch(const QString& surname) {
    return {kClientsWhere + QStringLiteral("apellido like ? escape '!'"), {prefixPattern(surname)}};
}

// Its condition must stay the same as surnameSearch's: the window selects the first id found here
// when the surname and name search lists nobody.
Query surnameSearchIds(const QString& surname) {
    return {QStringLiteral("select autoinscrip from clientes where apellido like ? escape '!'"),
            {prefixPattern(surname)}};
}

Query surnameAndNameSearch(const QString& surname, const QString& name) {
    return {kClientsWhere + QStringLiteral("apellido like ? escape '!' and nombre like ? escape '!'"),
            {prefixPattern(surname), prefixPattern(name)}};
}

DocumentReading readDocument(const QString& typed) {
    const host::NumberReading read = host::readNumber(typed, host::NumberKind::Document);
    return {read.number, read.kind, read.problem};
}

QString clientNumberOf(const QString& typed) {
    const DocumentReading read = readDocument(typed);
    return read.problem.isEmpty() ? read.number : typed.trimmed();
}

QString documentTooLong(const QString& typed) {
    const QString number = clientNumberOf(typed);
    // The length is that of the reading, not of the typing: "20-30111222-3" has 13 characters but
    // counts as 11. Exactly 15 still fits.
    if (number.size() <= kDocumentNumberLength) return {};
    return QStringLiteral("El documento \"%1\" no cabe en \"Doc.Num:\": se guardarían %2 caracteres y caben "
                          "%3.\n\nEscriba sólo el número del documento, como 30.111.222, DNI 30111222 o "
                          "20-30111222-3. No se guardó nada.")
        .arg(typed.trimmed())
        .arg(number.size())
        .arg(kDocumentNumberLength);
}

Query numberSearch(const QString& number) {
    const QString n = clientNumberOf(number).toUpper();
    // A number made of digits is also looked for among values stored with separators or leading
    // zeros. The "or" needs no brackets while it is the whole condition; any further "and" would
    // need them.
    if (isWholeNumber(n) && n != QLatin1String("0"))
        return {kClientsWhere + QStringLiteral("inscrip = ? or ") + kStoredNumberAsRead +
                    QStringLiteral(" = ?"),
                {n, n}};
    return {kClientsWhere + QStringLiteral("inscrip = ?"), {n}};
}

// The window also takes only the sql of this query and binds its own id, so it must keep exactly
// one placeholder.
Query clientById(qint64 id) {
    return {kClientsWhere + QStringLiteral("autoinscrip = ?"), {id}};
}

// The id arrives as text and is bound as an integer; text that is no integer becomes 0.
Query casesOfClient(const QString& clientId) {
    return {QStringLiteral("select * from expediente where carpetaid = ? order by jusgado, fechainicio"),
            {clientId.toLongLong()}};
}

Query relationsOfCase(qint64 caseId) {
    return {QStringLiteral("select * from relacionacliente where idexpediente = ? order by apellido, nombre"),
            {caseId}};
}

// Here the id is bound as text, unlike in casesOfClient.
Query writingsOfClient(const QString& clientId) {
    return {QStringLiteral("select * from Escritos where idcuenta = ? order by fecha"), {clientId}};
}

Query writingsInPeriod(const QDate& first, const QDate& last, bool byModification) {
    // A column name cannot be a bound parameter, so it is chosen from these two constants and put
    // into the text.
    const QString column = byModification ? QStringLiteral("fechamodifica") : QStringLiteral("fecha");
    return {QStringLiteral("select * from Escritos where %1 >= ? and %1 <= ? order by fecha").arg(column),
            {first, last}};
}

Query clientList(int which) {
    // The window stores the check box as -1 or 0, and the two filtered lists match exactly those
    // values. A row holding anything else appears only in the full list, which any other argument
    // also gives.
    switch (which) {
    case 1:
        return {QStringLiteral("select * from clientes where actividad = -1 order by inscrip"), {}};
    case 2:
        return {QStringLiteral("select * from clientes where actividad = 0 order by inscrip"), {}};
    default:
        return {QStringLiteral("select * from clientes order by inscrip"), {}};
    }
}

namespace {

// "1 cédula", "2 cédulas": one line of a delete's question, for a kind present.
void addCount(QStringList& lines, int n, const char* one, const char* many) {
    if (n > 0) lines << QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

} // namespace

QStringList ClientDependants::describe() const {
    QStringList lines;
    const auto add = [&lines](int n, const char* one, const char* many) { addCount(lines, n, one, many); };
    add(cases, "expediente", "expedientes");
    add(notices, "cédula, mandamiento u oficio", "cédulas, mandamientos y oficios");
    add(ledgerRows, "movimiento de cuenta corriente", "movimientos de cuenta corriente");
    add(partialPayments, "pago parcial", "pagos parciales");
    add(debtors, "deudor", "deudores");
    add(debtorLedgerRows, "movimiento de cuenta de deudores", "movimientos de cuenta de deudores");
    add(relations, "cliente relacionado a expedientes", "clientes relacionados a expedientes");
    return lines;
}

QStringList CaseDependants::describe() const {
    QStringList lines;
    addCount(lines, cedulas, "cédula", "cédulas");
    addCount(lines, mandamientos, "mandamiento", "mandamientos");
    addCount(lines, oficios, "oficio", "oficios");
    return lines;
}

// Compares kind by kind, not totals: told of 2 cédulas, a case that now has 1 cédula and 1 oficio
// still has more of something. Fewer of a kind does not count.
bool CaseDependants::moreThan(const CaseDependants& told) const {
    return cedulas > told.cedulas || mandamientos > told.mandamientos || oficios > told.oficios;
}

data::DbResult countCaseDependants(data::DataEnvironment& env, qint64 caseId, CaseDependants* out) {
    // Filled locally and copied at the end, so a failure halfway leaves the caller's counts
    // untouched.
    CaseDependants d;
    for (const auto& [table, n] : {std::pair{"cedula", &d.cedulas}, std::pair{"mandamiento", &d.mandamientos},
                                   std::pair{"oficios", &d.oficios}})
        if (auto r = count(
                env, QStringLiteral("select count(*) from %1 where expediente = ?").arg(QLatin1String(table)),
                {caseId}, n);
            !r.ok())
            return r;
    *out = d;
    return {};
}

// A new kind of dependant must be added here as well as in total() and describe(), or rows added
// while the user answers would be deleted untold.
bool ClientDependants::moreThan(const ClientDependants& told) const {
    return cases > told.cases || notices > told.notices || ledgerRows > told.ledgerRows ||
           partialPayments > told.partialPayments || debtors > told.debtors ||
           debtorLedgerRows > told.debtorLedgerRows || relations > told.relations;
}

data::DbResult countClientDependants(data::DataEnvironment& env, qint64 clientId, ClientDependants* out) {
    ClientDependants d;
    // The ledger, partial payment and debtor tables are matched by the client's id as text, though
    // the column may be called inscrip; it is not the client number.
    const QString text = QString::number(clientId);
    int n = 0;
    if (auto r = count(env, QStringLiteral("select count(*) from expediente where carpetaid = ?"), {clientId},
                       &d.cases);
        !r.ok())
        return r;
    for (const auto& [table, client] :
         {std::pair{"cedula", "carpetaid"}, std::pair{"mandamiento", "carpetaid"},
          std::pair{"oficios", "caarpetaid"}}) {
        // One condition with "or" counts a notice once even when both its own client column and
        // its case point to this client.
        const QString sql = QStringLiteral("select count(*) from %1 where %2 = ? or expediente in (%3)")
                                .arg(QLatin1String(table), QLatin1String(client), kCasesOfClient);
        if (auto r = count(env, sql, {clientId, clientId}, &n); !r.ok()) return r;
        d.notices += n;
    }
    if (auto r = count(env, QStringLiteral("select count(*) from cuentacorr where inscrip = ?"), {text},
                       &d.ledgerRows);
        !r.ok())
        return r;
    if (auto r = count(env, QStringLiteral("select count(*) from pagosparcial where inscrip = ?"), {text},
                       &d.partialPayments);
        !r.ok())
        return r;
    if (auto r = count(env, QStringLiteral("select count(*) from deudaclientes where autocliente = ?"),
                       {text}, &d.debtors);
        !r.ok())
        return r;
    if (auto r = count(env,
                       QStringLiteral("select count(*) from deudacuentacorriente where inscrip in (%1)")
                           .arg(kDebtorsOfClientAsText),
                       {text}, &d.debtorLedgerRows);
        !r.ok())
        return r;
    // A relation of this client to one of its own cases meets both halves of the condition and
    // still counts once.
    if (auto r =
            count(env,
                  QStringLiteral("select count(*) from relacionacliente where idcliente = ? or idexpediente "
                                 "in (%1)")
                      .arg(kCasesOfClient),
                  {clientId, clientId}, &d.relations);
        !r.ok())
        return r;
    *out = d;
    return {};
}

data::DbResult deleteClientDependants(data::DataEnvironment& env, qint64 clientId) {
    const QString text = QString::number(clientId);
    // Order matters: relations go before the case rows, and debtor ledger rows before the debtors,
    // because their subqueries read those rows to find what to delete.
    const std::pair<QString, QVariantList> steps[] = {
        {QStringLiteral("delete from relacionacliente where idcliente = ? or idexpediente in (%1)")
             .arg(kCasesOfClient),
         {clientId, clientId}},
        {QStringLiteral("delete from cedula where carpetaid = ?"), {clientId}},
        {QStringLiteral("delete from mandamiento where carpetaid = ?"), {clientId}},
        {QStringLiteral("delete from oficios where caarpetaid = ?"), {clientId}},
        // The case rows take their remaining notices with them.
        {QStringLiteral("delete from expediente where carpetaid = ?"), {clientId}},
        {QStringLiteral("delete from deudacuentacorriente where inscrip in (%1)").arg(kDebtorsOfClientAsText),
         {text}},
        {QStringLiteral("delete from deudaclientes where autocliente = ?"), {text}},
        {QStringLiteral("delete from pagosparcial where inscrip = ?"), {text}},
        {QStringLiteral("delete from cuentacorr where inscrip = ?"), {text}},
    };
    // Stops at the first failure and undoes nothing itself, which is why the caller's transaction
    // is needed.
    for (const auto& [sql, params] : steps)
        if (auto r = env.execute(sql, params); !r.ok()) return r;
    return {};
}

// A failed query leaves taken false, so the result must be checked before the flag is used.
data::DbResult clientNumberTaken(data::DataEnvironment& env, const QString& number, qint64 exceptId,
                                 bool* taken) {
    int n = 0;
    const QString read = clientNumberOf(number);
    // The brackets around the "or" keep the exception valid for both halves; without them a client
    // saved under its own unchanged number would find it taken. Text that is not a plain number is
    // compared exactly, apart from outer spaces in the stored value.
    auto r = isWholeNumber(read) && read != QLatin1String("0")
                 ? count(env,
                         QStringLiteral("select count(*) from clientes where (inscrip = ? or ") +
                             kStoredNumberAsRead + QStringLiteral(" = ?) and autoinscrip <> ?"),
                         {read, read, exceptId}, &n)
                 : count(env,
                         QStringLiteral("select count(*) from clientes where trim(inscrip) = ? and "
                                        "autoinscrip <> ?"),
                         {read, exceptId}, &n);
    *taken = r.ok() && n > 0;
    return r;
}

// Named by the row id, so a changed document number does not move the folder. Only the path is
// built here; ensureFolder creates it.
QString clientDocumentsFolder(const QString& dataFolder, qint64 clientId) {
    return QDir(QDir(dataFolder).filePath(QStringLiteral("Documentos"))).filePath(QString::number(clientId));
}

// The optional holds the error message: an empty one means the folder is there.
std::optional<QString> ensureFolder(const QString& path) {
    // The client's scanned documents are the firm's data: the folder and its parent are made the
    // user's alone, whatever the umask, as the rest of the data folder.
    if (data::privatefiles::makeFolder(path).ok() && QFileInfo(path).isDir()) return std::nullopt;
    return QStringLiteral(
               "No se pudo crear la carpeta de documentos del cliente:\n%1\n\nVerifique que la carpeta "
               "de datos exista y que tenga permiso para escribir en ella.")
        .arg(QDir::toNativeSeparators(path));
}

// Joined with + rather than arg(), so a "%1" inside a case title stays as it is.
QString taskPrefix(const QVariant& apellnom, const QVariant& descripcion) {
    return QStringLiteral("Cliente: ") + apellnom.toString() + QStringLiteral(", Autos:") +
           descripcion.toString() + QStringLiteral(", Tarea: ");
}

QByteArray storedDocumentBytes(const QString& stored) {
    QByteArray bytes;
    bytes.reserve(stored.size());
    for (const QChar ch : stored) {
        // A negative result marks a character without a Windows-1252 byte. It becomes "?", so the
        // bytes stay as many as the characters.
        const int b = wordproc::unicodeToCp1252(ch.unicode());
        bytes.append(char(b < 0 ? '?' : b));
    }
    return bytes;
}

} // namespace app::clients
