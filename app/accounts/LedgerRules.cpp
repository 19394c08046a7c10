#include "LedgerRules.h"

#include "context/Context.h"
#include "host/Locale.h"

#include <algorithm>

namespace app::accounts {

namespace {

const LedgerInfo kClient{Ledger::Client, "cuentacorr", "rscuentacor", "rspagoparcial", "C",
                         "Form3",        "Form9",      "DataReport1", "DataReport2",   "DataReport5",
                         "clientes",     "rsCommand1", "autoinscrip"};
const LedgerInfo kDebtor{Ledger::Debtor,
                         "deudacuentacorriente",
                         "rsdeudacuentacorr",
                         "rspagpparcialdeuda",
                         "D",
                         "Form11",
                         "Form12",
                         "Deudorcuentacorr",
                         "Deudores",
                         "pagoparcialdeudor",
                         "deudaclientes",
                         "rsdeudores",
                         "inscrip"};

} // namespace

const LedgerInfo& ledgerInfo(Ledger ledger) {
    return ledger == Ledger::Client ? kClient : kDebtor;
}

QString currentHolder(Ledger ledger) {
    return ledger == Ledger::Client ? context().ClienteActual : QString::number(context().DeudorActual);
}

std::optional<double> readAmount(const QString& text) {
    return host::parseAmount(text);
}

QString plainNumber(double value) {
    // Fifteen significant digits, as a number is turned into text for the user: the binary
    // remainder of a sum or product ("1,5005000000000002") is not shown.
    const double shown = QString::number(value, 'g', 15).toDouble();
    QLocale locale = host::uiLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(shown == 0 ? 0.0 : shown, 'f', QLocale::FloatingPointShortest);
}

double lateInterest(double amount, double dailyRatePercent, const QDate& dueDate, const QDate& paymentDate) {
    if (!dueDate.isValid() || !paymentDate.isValid()) return 0;
    const qint64 days = dueDate.daysTo(paymentDate);
    return std::max(0.0, amount * dailyRatePercent * double(days + 1) / 100.0);
}

data::DbResult refreshReceiptCounter(data::DataEnvironment& env, qint64& counter) {
    qint64 registro = 0;
    const data::DbResult r = env.transaction([&]() -> data::DbResult {
        QVariant stored;
        if (auto q = env.queryValue(QStringLiteral("select count(*) from registro"), {}, &stored); !q.ok())
            return q;
        if (stored.toLongLong() == 0) {
            if (auto w = env.execute(QStringLiteral("insert into registro (Registro) values (0)")); !w.ok())
                return w;
        }
        if (auto q = env.queryValue(QStringLiteral("select max(Registro) from registro"), {}, &stored);
            !q.ok())
            return q;
        registro = stored.toLongLong(); // null (an empty row) counts as 0
        QVariant highest;
        if (auto q = env.queryValue(QStringLiteral("select max(emision) from cuentacorr where emision >= ?"),
                                    {registro - 5}, &highest);
            !q.ok())
            return q;
        if (!highest.isNull()) registro = highest.toLongLong();
        return env.execute(QStringLiteral("update registro set Registro = ?"), {registro});
    });
    if (r.ok()) counter = registro;
    return r;
}

data::DbResult recomputeDebtFlags(data::DataEnvironment& env, Ledger ledger) {
    const LedgerInfo& info = ledgerInfo(ledger);
    // One statement over every holder: the ledger's holder id is the holder's key as text.
    const QString sql =
        QStringLiteral("update %1 set deuda = case when exists (select 1 from %2 l where l.inscrip "
                       "= cast(%1.%3 as text) and l.Estado = 'I') then -1 else 0 end")
            .arg(QLatin1String(info.holdersTable), QLatin1String(info.table), QLatin1String(info.holderKey));
    return env.transaction([&] { return env.execute(sql); });
}

int paymentCount(data::DataEnvironment& env, Ledger ledger, const QString& holder, qint64 receipt) {
    QVariant n;
    if (!env.queryValue(
                QStringLiteral("select count(*) from pagosparcial where libro = ? and inscrip = ? and "
                               "emision = ?"),
                {QLatin1String(ledgerInfo(ledger).paymentsBook), holder, receipt}, &n)
             .ok())
        return 0;
    return n.toInt();
}

data::DbResult deleteDebt(data::DataEnvironment& env, Ledger ledger, data::Recordset& ledgerRows) {
    const QString holder = ledgerRows.value(QStringLiteral("inscrip")).toString();
    const QVariant receipt = ledgerRows.value(QStringLiteral("emision"));
    return env.transaction([&]() -> data::DbResult {
        if (!receipt.isNull()) {
            if (auto r =
                    env.execute(QStringLiteral("delete from pagosparcial where libro = ? and inscrip = ? and "
                                               "emision = ?"),
                                {QLatin1String(ledgerInfo(ledger).paymentsBook), holder, receipt});
                !r.ok())
                return r;
        }
        return ledgerRows.remove();
    });
}

} // namespace app::accounts
