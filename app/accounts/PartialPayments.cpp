/*
 * Runs the window for partial payments on the unpaid debts of the current holder: picking a debt
 * lists what was paid towards it, and payments can then be stored, deleted or printed. Both grids
 * show recordsets of the current data environment, which other windows can reopen, so the picked
 * debt and payment are kept as copies in debt_ and payment_. load() clears both copies,
 * selectDebt() fills the first, and refresh() re-reads that debt's payments and drops the second.
 * Storing and deleting end in one of these reloads, so the amounts shown come from the stored rows
 * again.
 */
#include "PartialPayments.h"

#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
#include "forms/GridSelection.h"
#include "forms/TabSelects.h"
#include "host/Locale.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "report/FirmHeader.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"

#include <QEvent>
#include <QPlainTextEdit>

namespace app::accounts {

namespace {

const QString kNoDebt = QStringLiteral("Debe haber seleccionado un trabajo impago");
const QString kSystemTitle = QStringLiteral("   Informe del sistema");
// A row deleted is gone: "No" is ready.
const host::Question kDeletePayment{"Pagos parciales: eliminar un pago",
                                    host::Question::YesNo,
                                    host::vbNo,
                                    {{host::vbYes, host::Loses::Stored}}};
constexpr int kBookColumn = 8; // pagosparcial.libro: which ledger, never shown

} // namespace

// The ledger kind chooses the design here and, through info_, the table, recordsets and report
// layout used later. Controls are looked up by name and tested, so one that a design lacks is
// passed over. load() comes last because it works on the grids and the detail box set up above it.
PartialPayments::PartialPayments(Ledger ledger, QWidget* parent)
    : DesignedWindow(design(ledgerInfo(ledger).paymentsWindow), parent), ledger_(ledger),
      info_(ledgerInfo(ledger)) {
    // The window type is a masked field, not a set of independent bits, so the old type is cleared
    // before Qt::Tool goes in; otherwise the two would mix into another type.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool | Qt::FramelessWindowHint);
    // Closing destroys the object, so it has to live on the heap, and a plain pointer to it is
    // dangling after close().
    setAttribute(Qt::WA_DeleteOnClose);
    placeWhenShown(Placement::TopCentred);
    debts_ = control<widgets::DataGrid>(QStringLiteral("DataGrid1"));
    paymentsGrid_ = control<widgets::DataGrid>(QStringLiteral("DataGrid2"));
    for (widgets::DataGrid* grid : {debts_, paymentsGrid_})
        if (grid) grid->setMoneyFields({QStringLiteral("monto")});
    // The detail has several lines; it lies over the empty themed box XPText41, its border.
    if (auto* border = control<QWidget>(QStringLiteral("XPText41"))) {
        // Made a sibling of the border box, so that the border's geometry can be used as it is; a
        // border of 200 by 80 gives a text box of 194 by 74.
        detail_ = new QPlainTextEdit(border->parentWidget());
        detail_->setObjectName(QStringLiteral("Text1"));
        detail_->setGeometry(border->geometry().adjusted(3, 3, -3, -3));
        detail_->setFrameShape(QFrame::NoFrame);
        detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        detail_->raise();
        selectWholeOnTab(detail_);
    }
    // Passing the window as context ends the connection when the window is destroyed, so a handler
    // can't run on a dead object.
    auto click = [this](const char* name, auto handler) {
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name)))
            connect(b, &qkxp::XPButton::Click, this, handler);
    };
    click("XPButton12", [this] { recordPayment(); });
    click("XPButton1", [this] { deletePayment(); });
    click("XPButton2", [this] { printDebt(); });
    click("XPButton4", [this] { printAll(); });
    click("XPButton9", [this] { close(); });
    if (debts_) connect(debts_, &widgets::DataGrid::RowSelected, this, [this] { selectDebt(); });
    if (paymentsGrid_)
        connect(paymentsGrid_, &widgets::DataGrid::RowSelected, this, [this] { pickPayment(); });
    load();
}

// Needs a current data environment that has this recordset, since the pointer is dereferenced
// untested. The rows belong to the environment, not to this window: reopening them here changes
// them for other users of the recordset too.
data::Recordset& PartialPayments::ledgerRows() const {
    return *data::DataEnvironment::current().recordset(QLatin1String(info_.recordset));
}

data::Recordset& PartialPayments::payments() const {
    return *data::DataEnvironment::current().recordset(QLatin1String(info_.paymentsRecordset));
}

// Brings the window back to its opening state, at construction and again once a debt has left the
// unpaid list. The table name is put into the text because SQL can't bind an identifier; the
// holder is bound as a value.
void PartialPayments::load() {
    if (!data::DataEnvironment::hasCurrent()) return;
    if (auto* p = control<widgets::DatePicker>(QStringLiteral("DTPicker1"))) p->setDate(host::Clock::today());
    data::Recordset& rs = ledgerRows();
    (void)data::ReopenRecordset(
        rs,
        QStringLiteral("select * from %1 where inscrip = ? and Estado = 'I' order by emision")
            .arg(QLatin1String(info_.table)),
        {currentHolder(ledger_)});
    if (debts_) debts_->bind(&rs);
    // No debt stands picked until the user picks one, and the panel shows none: a payment goes to
    // the debt the user clicked, never to one the window chose.
    standBeforeFirst(rs);
    // Cleared after the bind and the move, so that a selection signalled during either doesn't
    // survive.
    debt_.reset();
    payment_.reset();
    paid_ = 0;
    for (const char* name : {"XPText3", "XPText1"})
        if (auto* box = control<qkxp::XPText>(QString::fromLatin1(name))) box->setText(QString());
    if (detail_) detail_->setPlainText(QString());
    // The payments recordset may still hold the rows of an earlier debt; unbinding keeps them out
    // of the grid while no debt is picked.
    if (paymentsGrid_) paymentsGrid_->bind(nullptr);
}

void PartialPayments::changeEvent(QEvent* event) {
    DesignedWindow::changeEvent(event);
    // The event comes on losing activation as well as on gaining it; the test keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) placeOnScreen(Placement::TopCentred);
}

// Copies the current ledger row into debt_, so later steps don't depend on where the shared
// recordset stands.
void PartialPayments::selectDebt() {
    data::Recordset& rs = ledgerRows();
    paid_ = 0;
    // Both ends at once means there are no rows: nothing can be copied, and debt_ stays as it was.
    if (!rs.isOpen() || (rs.bof() && rs.eof())) return;
    if (rs.bof() || rs.eof()) rs.moveFirst();
    Debt d;
    d.holder = rs.value(QStringLiteral("inscrip")).toString();
    d.year = rs.value(QStringLiteral("anno"));
    d.receipt = rs.value(QStringLiteral("emision"));
    d.detail = rs.value(QStringLiteral("detalle")).toString();
    d.amount = rs.value(QStringLiteral("monto")).toDouble();
    // Another debt: a payment stored for the one before is no repeat of what is keyed now.
    if (!debt_ || debt_->receipt != d.receipt || debt_->holder != d.holder) forgetLastStore(0);
    debt_ = d;
    showDebt();
}

// Runs on a pick and after a stored payment that leaves the debt open. Where the typed amount must
// stay for correction, refresh() is called alone.
void PartialPayments::showDebt() {
    // The payment's detail starts as the debt's own, to be kept or typed over (a Tab into the box
    // selects it whole); the amount paid is keyed anew for each payment.
    if (detail_) detail_->setPlainText(debt_ ? debt_->detail : QString());
    if (auto* paid = control<qkxp::XPText>(QStringLiteral("XPText2"))) paid->setText(QString());
    refresh();
}

// Re-reads the payments of debt_ and works out what is still owed, without touching the typed
// amount or detail. For a debt of 1000 with payments of 400 and 350, paid_ becomes 750 and the box
// shows 250. paid_ restarts at 0, so repeated calls don't count a payment twice.
void PartialPayments::refresh() {
    paid_ = 0;
    payment_.reset();
    if (!debt_) return;
    // The query includes the book as well as holder and receipt, because pagosparcial serves more
    // than one ledger and the same receipt could occur in another.
    data::Recordset& pay = payments();
    (void)data::ReopenRecordset(
        pay, QStringLiteral("select * from pagosparcial where libro = ? and inscrip = ? and emision = ?"),
        {QLatin1String(info_.paymentsBook), debt_->holder, debt_->receipt});
    if (auto* amount = control<qkxp::XPText>(QStringLiteral("XPText3")))
        amount->setText(host::formatAmount(debt_->amount));
    for (pay.moveFirst(); !pay.eof(); pay.moveNext())
        paid_ += pay.value(QStringLiteral("monto")).toDouble();
    // The walk leaves no payment current until the user clicks one.
    if (auto* owed = control<qkxp::XPText>(QStringLiteral("XPText1")))
        owed->setText(host::formatAmount(debt_->amount - paid_));
    if (paymentsGrid_) {
        paymentsGrid_->bind(&pay);
        // Captions and the hidden column go by position in "select *", so a change in the table's
        // column order would shift them.
        paymentsGrid_->setColumnCaption(0, QStringLiteral("Inscripcion"));
        paymentsGrid_->setColumnCaption(1, QStringLiteral("Año"));
        paymentsGrid_->setColumnCaption(7, QStringLiteral("Fecha de Pago"));
        paymentsGrid_->setColumnVisible(kBookColumn, false);
    }
}

// Checks the input here, but leaves the comparison with the sum owed to recordPartialPayment(),
// whose outcome decides whether the boxes are cleared, kept or the whole list reloaded.
void PartialPayments::recordPayment() {
    if (!debt_) {
        host::MessageBoxes::show(kNoDebt, host::vbOKOnly, QString(), this);
        return;
    }
    auto* amountBox = control<qkxp::XPText>(QStringLiteral("XPText2"));
    const QString amountText = amountBox ? amountBox->text().trimmed() : QString();
    // A payment is of some sum: an empty box, nothing or less is refused beside the box, and
    // nothing is stored.
    const host::AmountReading typed =
        host::readAmount(amountText, host::AmountKind::Money, host::AmountSign::Positive);
    if (!typed.value) {
        host::MessageBoxes::refuseBeside(
            amountBox,
            QStringLiteral("Monto Pagado: ") +
                (amountText.isEmpty() ? QStringLiteral("escriba el monto que se pagó, por ejemplo 1.500.")
                                      : typed.problem),
            kSystemTitle);
        return;
    }
    // The same payment keyed again for the same debt is asked about first.
    if (!mayStoreAgain(0, QStringLiteral("un pago parcial de esta deuda"))) return;
    const double amount = *typed.value;
    auto* date = control<widgets::DatePicker>(QStringLiteral("DTPicker1"));
    const NewPartialPayment payment{debt_->holder, debt_->receipt,
                                    debt_->year,   detail_ ? detail_->toPlainText() : QString(),
                                    amount,        date ? date->date() : host::Clock::today()};
    PaymentResult result;
    const data::DbResult stored =
        recordPartialPayment(data::DataEnvironment::current(), ledger_, payment, &result);
    // Built now because debt_ is reset before the last messages are shown.
    const QString debt = debtName(debt_->receipt, debt_->detail, debt_->amount);
    if (!stored.ok()) {
        // Shows the payments as stored; the typed amount survives for another try.
        refresh();
        host::MessageBoxes::show(QStringLiteral("No se pudo cargar el pago parcial.\n\n") + stored.message(),
                                 host::vbCritical, kSystemTitle, this);
        return;
    }
    switch (result.outcome) {
    case PaymentOutcome::Recorded:
        // The boxes are ready for the debt's next payment.
        showDebt();
        return;
    // With 300 typed and result.owed at 250, the message asks for 250 at most. At 0 or less no
    // amount would fit, so the user is sent to mark the debt as paid instead.
    case PaymentOutcome::MoreThanOwed:
        // The amount stays in its box, to be corrected.
        refresh();
        host::MessageBoxes::show(
            result.owed > 0
                ? QStringLiteral(
                      "El pago de %1 es mayor que lo que falta pagar de la deuda %2: %3.\n\nCargue "
                      "como mucho %3: con ese pago la deuda queda saldada y se la marca como "
                      "pagada.")
                      .arg(host::formatAmount(amount), debt, host::formatAmount(result.owed))
                : QStringLiteral("Los pagos parciales ya cubren la deuda %1: no falta pagar nada. Márquela "
                                 "como pagada con \"Pago de Cuota\" en la cuenta corriente.")
                      .arg(debt),
            host::vbExclamation, kSystemTitle, this);
        return;
    case PaymentOutcome::Settled:
    case PaymentOutcome::DebtGone:
    case PaymentOutcome::DebtPaid:
        break;
    }
    // The debt leaves the list of unpaid debts: the window lists them again as at its opening, and
    // the amount typed for that debt is not left for the one picked now.
    debt_.reset();
    // load() empties the other boxes but not this one.
    if (amountBox) amountBox->setText(QString());
    load();
    const QString told =
        result.outcome == PaymentOutcome::Settled
            ? QStringLiteral("Con este pago la deuda %1 quedó saldada: se la marcó como pagada.").arg(debt)
        : result.outcome == PaymentOutcome::DebtPaid
            ? QStringLiteral("La deuda %1 ya está pagada: el pago no se cargó.").arg(debt)
            : QStringLiteral("La deuda %1 ya no está en la cuenta corriente (otro usuario la eliminó): el "
                             "pago no se cargó.")
                  .arg(debt);
    host::MessageBoxes::show(
        told, result.outcome == PaymentOutcome::Settled ? host::vbInformation : host::vbExclamation,
        kSystemTitle, this);
}

// Keeps the key to find the row again, and the amount and date so that messages can name the
// payment even after its row is gone.
void PartialPayments::pickPayment() {
    data::Recordset& pay = payments();
    const std::optional<std::int64_t> key = pay.currentKey();
    if (!key) {
        payment_.reset();
        return;
    }
    payment_ = Payment{*key, pay.value(QStringLiteral("monto")).toDouble(),
                       pay.value(QStringLiteral("fecha")).toDate()};
}

QString PartialPayments::paymentName(const Payment& p) const {
    return QStringLiteral("el pago parcial de %1 del %2")
        .arg(host::formatAmount(p.amount), host::formatDate(p.date));
}

// Asks, re-reads the debt's payments, then removes the picked one by key. Deleting the 350 from
// payments of 400 and 350 on a debt of 1000 raises the sum owed from 250 to 600.
void PartialPayments::deletePayment() {
    if (!debt_ || !payment_) {
        host::MessageBoxes::show(QStringLiteral("Debe seleccionar el pago parcial que desea eliminar"),
                                 host::vbOKOnly, QString(), this);
        return;
    }
    // A copy is needed because refresh() below resets payment_, while the key and the name are
    // still used after it.
    const Payment picked = *payment_;
    const QString question = QStringLiteral("Esta por eliminar %1 ¿Continua?").arg(paymentName(picked));
    if (kDeletePayment.ask(question, QStringLiteral("Eliminacion de Registro"), this) != host::vbYes) return;
    // The payment clicked, found by its key among the debt's payments as the file holds them now:
    // another window may have reopened the shared payments, another copy deleted it.
    refresh();
    data::Recordset& pay = payments();
    if (!pay.moveToKey(picked.key)) {
        host::MessageBoxes::show(
            QStringLiteral("No se eliminó nada: %1 ya no está (otro usuario lo eliminó).")
                .arg(paymentName(picked)),
            host::vbExclamation, kSystemTitle, this);
        return;
    }
    if (const data::DbResult removed = pay.remove(); !removed.ok()) {
        refresh();
        host::MessageBoxes::show(QStringLiteral("No se pudo eliminar el pago parcial.\n\n") +
                                     removed.message(),
                                 host::vbCritical, kSystemTitle, this);
        return;
    }
    refresh();
}

// Takes only the heading: both callers first reopen payments() on the rows they want. If the
// firm's data can't be stamped, the user is told and no report opens.
void PartialPayments::showHeaderAndLayout(const QString& heading) {
    report::ReportLayout* layout = report::Reports::layout(QLatin1String(info_.paymentsLayout));
    if (!layout) return;
    if (!report::StampFirmHeader(*layout, QStringLiteral("ReportHeader"))) {
        host::MessageBoxes::show(QStringLiteral("No se pudieron leer los datos del estudio para el informe."),
                                 host::vbCritical, kSystemTitle, this);
        return;
    }
    // One layout serves both reports, so this caption tells them apart.
    if (auto* label = layout->control(QStringLiteral("ReportHeader"), QStringLiteral("Etiqueta5")))
        label->caption = heading;
    report::Reports::show(*layout);
}

void PartialPayments::printDebt() {
    if (!debt_) {
        host::MessageBoxes::show(kNoDebt, host::vbOKOnly, QString(), this);
        return;
    }
    // printAll() may have left the shared payments on all of the holder's rows; this narrows them
    // to the picked debt again.
    refresh();
    showHeaderAndLayout(QStringLiteral("Informe realizado sobre un trabajo impago"));
}

// Needs no picked debt, only the current holder. It leaves payments() on the wider set of rows
// until the next refresh(), and shows no report if the query fails.
void PartialPayments::printAll() {
    // Every payment of the holder, on paid debts too.
    if (!data::ReopenRecordset(
             payments(),
             QStringLiteral("select * from pagosparcial where libro = ? and inscrip = ? order by "
                            "emision"),
             {QLatin1String(info_.paymentsBook), currentHolder(ledger_)})
             .ok())
        return;
    showHeaderAndLayout(QStringLiteral("Informe realizado sobre todos los pagos parciales del cliente"));
}

} // namespace app::accounts
