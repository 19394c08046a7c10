#pragma once
// The rules of the current accounts that are more than a few lines, kept apart from the windows
// so that they can be tested on their own: which tables, recordsets and windows each ledger uses,
// the receipt counter, late interest, the debt flags of the holders and the removal of a debt.

#include "data/DataEnvironment.h"

#include <QDate>
#include <QString>
#include <functional>
#include <limits>

namespace app::accounts {

enum class Ledger { Client, Debtor };

// Everything that differs between the client ledger and the debtor ledger.
struct LedgerInfo {
    Ledger ledger;
    const char* table;             // cuentacorr / deudacuentacorriente
    const char* recordset;         // rscuentacor / rsdeudacuentacorr
    const char* paymentsRecordset; // rspagoparcial / rspagpparcialdeuda
    const char* paymentsBook;      // pagosparcial.libro: 'C' / 'D'
    const char* window;            // Form3 / Form11
    const char* paymentsWindow;    // Form9 / Form12
    const char* ledgerLayout;      // DataReport1 / Deudorcuentacorr
    const char* holdersLayout;     // DataReport2 / Deudores
    const char* paymentsLayout;    // DataReport5 / pagoparcialdeudor
    const char* holdersTable;      // clientes / deudaclientes
    const char* holdersRecordset;  // rsCommand1 / rsdeudores
    const char* holderKey;         // clientes.autoinscrip / deudaclientes.inscrip
};

[[nodiscard]] const LedgerInfo& ledgerInfo(Ledger ledger);

// The resource path of one of this module's window designs ("Form3" → ":/forms/Form3.json").
[[nodiscard]] QString design(const char* name);

// The holder whose ledger the windows show: ClienteActual, or DeudorActual as decimal text.
[[nodiscard]] QString currentHolder(Ledger ledger);

// Late interest: amount × daily rate (percent) × (days from the due date to the payment, plus the
// day of payment itself) / 100. A payment made before the due date owes nothing.
[[nodiscard]] double lateInterest(double amount, double dailyRatePercent, const QDate& dueDate,
                                  const QDate& paymentDate);

// Brings the receipt counter up to date at a one-client opening of the client ledger: the
// highest receipt stored in cuentacorr becomes registro.Registro when it is at least Registro − 5
// (so numbers of the newest deleted debts are issued again), and the counter takes that value.
// A missing registro row is created with 0, and a Registro that is no whole number from 0 up
// counts as 0. On failure the counter is left as it was.
[[nodiscard]] data::DbResult refreshReceiptCounter(data::DataEnvironment& env, qint64& counter);

// The next receipt number of a ledger: one more than the highest of `counter` and every receipt
// stored as a whole number from 1 to `top`. What an older file may hold besides (text, fractions,
// numbers below 1 or past the range) is no receipt and never stops the count. When that highest
// is `top` itself, the next is the number after the highest receipt whose next number is free.
// Fails with a message for the user when every number up to `top` is taken. Run it inside the
// transaction that stores the receipt.
[[nodiscard]] data::DbResult nextReceipt(data::DataEnvironment& env, Ledger ledger, qint64 counter,
                                         qint64* next, qint64 top = std::numeric_limits<qint64>::max());

// A new unpaid debt of one holder.
struct NewDebt {
    QString holder;
    QString detail;
    double amount = 0;
    QDate date;
};

// Stores an unpaid debt in the ledger in one write transaction. The debt takes the next receipt
// number inside it (nextReceipt: the counter given counts for a client debt only), so that two
// copies of the program loading debts at once never issue the same number; the number is
// returned in receipt.
[[nodiscard]] data::DbResult addDebt(data::DataEnvironment& env, Ledger ledger, const NewDebt& debt,
                                     qint64 counter, qint64* receipt = nullptr);

// Sets the deuda flag of every client (or debtor) from its unpaid ledger rows, in one
// transaction: true when it has at least one, false otherwise. The holders are done a step at a
// time in the order of their keys; after each step progress(done, total) tells how many holders
// are done.
[[nodiscard]] data::DbResult
recomputeDebtFlags(data::DataEnvironment& env, Ledger ledger,
                   const std::function<void(int done, int total)>& progress = {});

// The partial payments recorded against one debt of a ledger.
[[nodiscard]] int paymentCount(data::DataEnvironment& env, Ledger ledger, const QString& holder,
                               qint64 receipt);

// Deletes the current row of the ledger recordset (a debt) together with its partial payments,
// in one transaction: both go, or neither does. The payments are counted there, under the write
// lock, into `payments`: when there are more than the `told` the user agreed to lose (another copy
// recorded one meanwhile), nothing goes.
[[nodiscard]] data::DbResult deleteDebt(data::DataEnvironment& env, Ledger ledger,
                                        data::Recordset& ledgerRows, int told, int* payments);

// How a message names a debt: «its detail» (recibo Nº its receipt, its amount).
[[nodiscard]] QString debtName(const QVariant& receipt, const QString& detail, double amount);

// A partial payment on one debt of a ledger, which the debt's holder and receipt name.
struct NewPartialPayment {
    QString holder;
    QVariant receipt; // the debt's emision
    QVariant year;
    QString detail;
    double amount = 0;
    QDate paidOn; // the day the holder paid ("Fecha de Pago")
};

// What became of a partial payment. A debt is never paid past its amount: the payment that brings
// what it still owes to zero settles it, and the debt is marked paid ("P", paid on the day the
// payment is entered), as the ledger's own "Pago de Cuota" marks it.
enum class PaymentOutcome {
    Recorded,     // stored; the debt still owes the rest
    Settled,      // stored, and the debt is marked paid
    DebtGone,     // the debt is no longer in the ledger (another user deleted it): nothing stored
    DebtPaid,     // the debt is marked paid already: nothing stored
    MoreThanOwed, // the payment is larger than what the debt still owes: nothing stored
};
struct PaymentResult {
    PaymentOutcome outcome = PaymentOutcome::DebtGone;
    double owed = 0; // what the debt still owed before the payment (its amount less its payments)
};

// Records the payment in one write transaction, after looking at the debt and its payments as the
// file holds them then (another copy may have paid or deleted it, or recorded payments on it).
// Amounts compare to the cent. The result is a failure only when the database fails.
[[nodiscard]] data::DbResult recordPartialPayment(data::DataEnvironment& env, Ledger ledger,
                                                  const NewPartialPayment& payment, PaymentResult* result);

} // namespace app::accounts
