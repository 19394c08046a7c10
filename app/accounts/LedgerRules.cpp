/*
 * Keeps the books of two parallel ledgers, clients and debtors, with one set of functions that
 * take table names, payment letter and holder key from a LedgerInfo chosen by the Ledger argument.
 * Writes run inside a transaction whose lambda returns a DbResult, so a step that fails ends the
 * work with its error. The new counter, receipt number and payment outcome are gathered in locals
 * and reach the caller after the transaction succeeds. Receipt numbers tie the parts together:
 * refreshReceiptCounter sets the starting point, nextReceipt picks the number, addDebt stores it,
 * and payments and deletions find their debt by holder and receipt.
 */
#include "LedgerRules.h"

#include "context/Context.h"
#include "host/Locale.h"
#include "host/Services.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace app::accounts {

namespace {

// The values are positional and must follow the field order of LedgerInfo. The members are nearly
// all const char*, so two swapped names would still compile and send a query to the wrong table.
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
    // Hands out a reference to a namespace constant, so callers may keep it. Any value other than
    // Client selects the debtor ledger.
    return ledger == Ledger::Client ? kClient : kDebtor;
}

QString currentHolder(Ledger ledger) {
    // A debtor number of 0 comes back as the text "0", not as an empty string; LedgerWindow::load
    // tests the number itself before showing it.
    return ledger == Ledger::Client ? context().ClienteActual : QString::number(context().DeudorActual);
}

double lateInterest(double amount, double dailyRatePercent, const QDate& dueDate, const QDate& paymentDate) {
    // Needed before the subtraction: daysTo gives 0 for an invalid date, which the + 1 below would
    // turn into one day of interest.
    if (!dueDate.isValid() || !paymentDate.isValid()) return 0;
    const qint64 days = dueDate.daysTo(paymentDate);
    // With 1000 at 0.5 percent, due on the 1st and paid on the 11th, days is 10 and eleven days
    // are charged: 1000 × 0.5 × 11 / 100 = 55. Payment on the due date itself costs one day, 5.
    // Two days early makes the factor -1, and the max turns the negative sum into 0.
    return std::max(0.0, amount * dailyRatePercent * double(days + 1) / 100.0);
}

namespace {

// The highest value of the ledger's receipt column from `low` to `high`, as a whole number (a
// fraction counts as the whole number below it); nullopt when none. Text and other odd values
// sort outside any range of numbers, so they are never read here.
data::DbResult highestWhole(data::DataEnvironment& env, const QString& table, const QString& column,
                            qint64 low, qint64 high, std::optional<qint64>* out) {
    // Table and column are spliced into the text because names cannot be bound as parameters; the
    // two limits are bound. Both limits are inclusive.
    QVariant v;
    if (auto q = env.queryValue(QStringLiteral("select %2 from %1 where %2 >= ? and %2 <= ? order by %2 desc "
                                               "limit 1")
                                    .arg(table, column),
                                {low, high}, &v);
        !q.ok())
        return q;
    // Cleared once the query has succeeded, so an empty result cannot leave an earlier value
    // behind. After a failed query the caller's value is untouched.
    out->reset();
    if (v.isNull()) return {};
    *out = v.typeId() == QMetaType::Double ? qint64(std::floor(v.toDouble())) : v.toLongLong();
    return {};
}

} // namespace

data::DbResult refreshReceiptCounter(data::DataEnvironment& env, qint64& counter) {
    constexpr qint64 kTop = std::numeric_limits<qint64>::max();
    // Lives outside the lambda so that the caller's counter can be set after the transaction has
    // ended well.
    qint64 registro = 0;
    const data::DbResult r = env.transaction([&]() -> data::DbResult {
        QVariant stored;
        if (auto q = env.queryValue(QStringLiteral("select count(*) from registro"), {}, &stored); !q.ok())
            return q;
        // The update at the end changes existing rows and inserts none, so without this row the
        // new value would be lost without an error.
        if (stored.toLongLong() == 0) {
            if (auto w = env.execute(QStringLiteral("insert into registro (Registro) values (0)")); !w.ok())
                return w;
        }
        std::optional<qint64> value;
        if (auto q =
                highestWhole(env, QStringLiteral("registro"), QStringLiteral("Registro"), 0, kTop, &value);
            !q.ok())
            return q;
        registro = value.value_or(0); // an empty row, or one an older file left odd, counts as 0
        std::optional<qint64> highest;
        // The search starts five below the stored number, but not under 1. With Registro at 100 it
        // starts at 95: a highest receipt of 97 takes the counter back to 97, one of 130 takes it
        // forward to 130, and one of 90 is not found, so 100 stands.
        if (auto q = highestWhole(env, QStringLiteral("cuentacorr"), QStringLiteral("emision"),
                                  std::max<qint64>(1, registro - 5), kTop, &highest);
            !q.ok())
            return q;
        if (highest) registro = *highest;
        return env.execute(QStringLiteral("update registro set Registro = ?"), {registro});
    });
    if (r.ok()) counter = registro;
    return r;
}

data::DbResult nextReceipt(data::DataEnvironment& env, Ledger ledger, qint64 counter, qint64* next,
                           qint64 top) {
    const QString table = QLatin1String(ledgerInfo(ledger).table), column = QStringLiteral("emision");
    std::optional<qint64> highest;
    if (auto q = highestWhole(env, table, column, 1, top, &highest); !q.ok()) return q;
    // The counter is forced into 0..top first, so a stray value cannot push the result out of
    // range. Counter 40 with highest receipt 57 gives 57, and 58 is issued; counter 0 with no
    // receipts gives 0, and 1 is issued.
    const qint64 last = std::max({std::clamp<qint64>(counter, 0, top), highest.value_or(0)});
    // This test also keeps last + 1 from overflowing when top is the largest qint64.
    if (last < top) {
        *next = last + 1;
        return {};
    }
    // The last number is taken, most likely by a number typed or imported by hand: the count goes
    // on after the highest receipt whose next number is free.
    QVariant before;
    // With top 9 and receipts 1, 2, 5 and 9, the numbers 2 and 5 have a free successor; the higher
    // wins and 6 is issued. The strict "< top" keeps the result within the range, and the cast
    // comparison leaves out fractions, which are no receipts.
    if (auto q =
            env.queryValue(QStringLiteral("select %2 from %1 where %2 >= 1 and %2 < ? and %2 = cast(%2 as "
                                          "bigint) and not exists (select 1 from %1 b where b.%2 = %1.%2 + "
                                          "1) order by %2 desc limit 1")
                               .arg(table, column),
                           {top}, &before);
        !q.ok())
        return q;
    if (!before.isNull()) {
        *next = before.toLongLong() + 1;
        return {};
    }
    // No stored receipt below top has a free successor here. Either the low numbers are unused, as
    // when top alone is stored, and 1 can be issued, or 1 is taken and the chain runs unbroken up
    // to top.
    QVariant first;
    if (auto q = env.queryValue(QStringLiteral("select count(*) from %1 where %2 = 1").arg(table, column), {},
                                &first);
        !q.ok())
        return q;
    if (first.toLongLong() == 0) {
        *next = 1;
        return {};
    }
    return data::DbResult::failure(
        QStringLiteral("No quedan números de recibo libres: todos los números del 1 al %1 ya están usados.")
            .arg(top));
}

data::DbResult addDebt(data::DataEnvironment& env, Ledger ledger, const NewDebt& debt, qint64 counter,
                       qint64* receipt) {
    const LedgerInfo& info = ledgerInfo(ledger);
    const QDate today = host::Clock::today();
    qint64 issued = 0;
    const data::DbResult r = env.transaction([&]() -> data::DbResult {
        // The number is taken under the write lock that the insert keeps until the commit: no other
        // copy can store a receipt between the two.
        if (auto n = nextReceipt(env, ledger, ledger == Ledger::Client ? counter : 0, &issued); !n.ok())
            return n;
        // anno is the year in which the debt is entered, while fecha is the date the caller gave:
        // a debt dated in December and loaded in January carries the new year. Estado 'I' marks it
        // unpaid, the value the other queries look for.
        return env.execute(
            QStringLiteral("insert into %1 (inscrip, anno, detalle, monto, fecha, emision, Estado) "
                           "values (?, ?, ?, ?, ?, ?, 'I')")
                .arg(QLatin1String(info.table)),
            {debt.holder, today.year(), debt.detail, debt.amount, debt.date, issued});
    });
    // The receipt pointer may be null, and is left alone when the transaction fails.
    if (r.ok() && receipt) *receipt = issued;
    return r;
}

data::DbResult recomputeDebtFlags(data::DataEnvironment& env, Ledger ledger,
                                  const std::function<void(int done, int total)>& progress) {
    const LedgerInfo& info = ledgerInfo(ledger);
    const QString holders = QLatin1String(info.holdersTable), key = QLatin1String(info.holderKey);
    // The ledger's holder id is the holder's key as text.
    const QString flagStep =
        QStringLiteral("update %1 set deuda = case when exists (select 1 from %2 l where l.inscrip = "
                       "cast(%1.%3 as text) and l.Estado = 'I') then -1 else 0 end where %3 > ? and %3 <= ?")
            .arg(holders, QLatin1String(info.table), key);
    // The inner select takes the next keys above the last one done, and max gives the end of that
    // step. Gaps between keys therefore do not make steps uneven. With no key left, max yields
    // null.
    const QString stepEnd =
        QStringLiteral("select max(k) from (select %2 as k from %1 where %2 > ? order by %2 limit ?)")
            .arg(holders, key);
    return env.transaction([&]() -> data::DbResult {
        QVariant count, first;
        if (auto q = env.queryValue(QStringLiteral("select count(*) from %1").arg(holders), {}, &count);
            !q.ok())
            return q;
        if (auto q = env.queryValue(QStringLiteral("select min(%2) from %1").arg(holders, key), {}, &first);
            !q.ok())
            return q;
        const int total = count.toInt();
        // A hundred steps or so, one holder a step in a small firm: each step is one statement over a
        // range of keys, so the whole takes hardly longer than one statement over every holder.
        const int stepSize = std::max(1, total / 100);
        // The ranges exclude their lower bound, so the start lies one below the smallest key;
        // starting at the key itself would skip the first holder.
        qint64 after = first.toLongLong() - 1;
        int done = 0;
        while (done < total) {
            QVariant last;
            if (auto q = env.queryValue(stepEnd, {after, stepSize}, &last); !q.ok()) return q;
            // Ends the loop when the keys run out before the count is reached; done alone might
            // then never arrive at total.
            if (last.isNull()) break;
            qint64 changed = 0;
            // The step covers keys above after, up to and including last. The flag is -1 for a
            // holder with unpaid rows, the value listHoldersInDebt selects on, and it is rewritten
            // to 0 for the rest, so old flags do not linger.
            if (auto w = env.execute(flagStep, {after, last.toLongLong()}, &changed); !w.ok()) return w;
            after = last.toLongLong();
            done = std::min(total, done + int(changed));
            // Called while the transaction is still open, so a slow callback prolongs it. The
            // default is an empty std::function, which would throw if called.
            if (progress) progress(done, total);
        }
        return data::DbResult{};
    });
}

int paymentCount(data::DataEnvironment& env, Ledger ledger, const QString& holder, qint64 receipt) {
    QVariant n;
    // Both ledgers keep their payments in pagosparcial, and the same holder and receipt can occur
    // in each; the libro letter keeps them apart.
    if (!env.queryValue(
                QStringLiteral("select count(*) from pagosparcial where libro = ? and inscrip = ? and "
                               "emision = ?"),
                {QLatin1String(ledgerInfo(ledger).paymentsBook), holder, receipt}, &n)
             .ok())
        return 0;
    return n.toInt();
}

data::DbResult deleteDebt(data::DataEnvironment& env, Ledger ledger, data::Recordset& ledgerRows, int told,
                          int* payments) {
    // The recordset must already stand on the debt to be deleted: holder and receipt are read from
    // its current row, and remove() acts on that row too.
    const QString holder = ledgerRows.value(QStringLiteral("inscrip")).toString();
    const QVariant receipt = ledgerRows.value(QStringLiteral("emision"));
    return env.transaction([&]() -> data::DbResult {
        *payments = receipt.isNull() ? 0 : paymentCount(env, ledger, holder, receipt.toLongLong());
        // This is a successful result although nothing was deleted, so the caller has to compare
        // payments with told. If the user agreed to lose 1 and 2 are found, LedgerWindow asks
        // again with the new number.
        if (*payments > told) return {};
        // A debt without a receipt number has no payments to look for, since in SQL nothing equals
        // null; its row goes alone.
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

QString debtName(const QVariant& receipt, const QString& detail, double amount) {
    // One line, short enough for a question: the detail may hold a whole letter.
    QString text = detail.simplified();
    // 57 characters and three dots make 60, so a shortened text is no longer than the longest one
    // left whole.
    if (text.size() > 60) text = text.left(57) + QStringLiteral("...");
    // The three texts are filled in by one arg call: with chained calls, a "%2" typed in the
    // detail would be taken for a placeholder.
    return QStringLiteral("«%1» (recibo Nº %2, %3)")
        .arg(text, receipt.toString(), host::formatAmount(amount));
}

namespace {

// Whole cents make sums and comparisons exact. Rounding matters: 19.99 * 100 falls just short of
// 1999 in a double, and cutting it off would lose a cent.
qint64 cents(double amount) {
    return std::llround(amount * 100);
}

} // namespace

data::DbResult recordPartialPayment(data::DataEnvironment& env, Ledger ledger, const NewPartialPayment& p,
                                    PaymentResult* result) {
    const LedgerInfo& info = ledgerInfo(ledger);
    const QString table = QLatin1String(info.table), book = QLatin1String(info.paymentsBook);
    // The order, holder then receipt, must match the placeholders of each statement below that
    // takes this list.
    const QVariantList debt{p.holder, p.receipt};
    PaymentResult outcome;
    const data::DbResult r = env.transaction([&]() -> data::DbResult {
        QVariant rows, unpaid, paid;
        if (auto q = env.queryValue(
                QStringLiteral("select count(*) from %1 where inscrip = ? and emision = ?").arg(table), debt,
                &rows);
            !q.ok())
            return q;
        // Counted before the amount is read, because the next query finds no row both for a
        // deleted debt and for a paid one.
        if (rows.toLongLong() == 0) {
            outcome.outcome = PaymentOutcome::DebtGone;
            return {};
        }
        // The unpaid amount, null when no unpaid row is left: the debt is paid.
        if (auto q = env.queryValue(QStringLiteral("select coalesce(monto, 0) from %1 where inscrip = ? and "
                                                   "emision = ? and Estado = 'I'")
                                        .arg(table),
                                    debt, &unpaid);
            !q.ok())
            return q;
        // A missing amount was already read as 0 by coalesce, so null can only mean that no unpaid
        // row matched.
        if (unpaid.isNull()) {
            outcome.outcome = PaymentOutcome::DebtPaid;
            return {};
        }
        if (auto q = env.queryValue(QStringLiteral("select coalesce(sum(monto), 0) from pagosparcial where "
                                                   "libro = ? and inscrip = ? and emision = ?"),
                                    QVariantList{book} + debt, &paid);
            !q.ok())
            return q;
        // A debt of 100.00 with payments of 30.00 and 20.50 leaves 10000 - 5050 = 4950 cents. A
        // payment of 49.50 then settles it, 49.51 is refused, and 49.49 is recorded with one cent
        // still owed.
        const qint64 owed = cents(unpaid.toDouble()) - cents(paid.toDouble());
        outcome.owed = double(owed) / 100;
        if (cents(p.amount) > owed) {
            outcome.outcome = PaymentOutcome::MoreThanOwed;
            return {};
        }
        const QDate today = host::Clock::today();
        // fecha takes the day the holder paid and fechapago the day of entry. The period search
        // for partial payments filters on fechapago, so it lists them by day of entry.
        if (auto w = env.execute(
                QStringLiteral("insert into pagosparcial (inscrip, anno, detalle, monto, fecha, fechapago, "
                               "emision, Estado, libro) values (?, ?, ?, ?, ?, ?, ?, 'P', ?)"),
                {p.holder, p.year, p.detail, p.amount, p.paidOn, today, p.receipt, book});
            !w.ok())
            return w;
        outcome.outcome = PaymentOutcome::Recorded;
        if (cents(p.amount) < owed) return {};
        outcome.outcome = PaymentOutcome::Settled;
        // The test on Estado leaves rows of the same holder and receipt that were paid earlier
        // with their own payment date. If this update fails, the transaction fails with it and the
        // caller gets no outcome.
        return env.execute(QStringLiteral("update %1 set Estado = 'P', fechapago = ? where inscrip = ? and "
                                          "emision = ? and Estado = 'I'")
                               .arg(table),
                           QVariantList{today} + debt);
    });
    // Refusals such as MoreThanOwed also come through here as successful results, so the caller
    // must read the outcome and not just ok().
    if (r.ok() && result) *result = outcome;
    return r;
}

} // namespace app::accounts
