#include "PartialPayments.h"

#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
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
constexpr int kBookColumn = 8; // pagosparcial.libro: which ledger, never shown

} // namespace

PartialPayments::PartialPayments(Ledger ledger, QWidget* parent)
    : DesignedWindow(design(ledgerInfo(ledger).paymentsWindow), parent), ledger_(ledger),
      info_(ledgerInfo(ledger)) {
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    placeWhenShown(Placement::TopCentred);
    debts_ = control<widgets::DataGrid>(QStringLiteral("DataGrid1"));
    paymentsGrid_ = control<widgets::DataGrid>(QStringLiteral("DataGrid2"));
    for (widgets::DataGrid* grid : {debts_, paymentsGrid_})
        if (grid) grid->setMoneyFields({QStringLiteral("monto")});
    // The detail has several lines; it lies over the empty themed box XPText41, its border.
    if (auto* border = control<QWidget>(QStringLiteral("XPText41"))) {
        detail_ = new QPlainTextEdit(border->parentWidget());
        detail_->setObjectName(QStringLiteral("Text1"));
        detail_->setGeometry(border->geometry().adjusted(3, 3, -3, -3));
        detail_->setFrameShape(QFrame::NoFrame);
        detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        detail_->raise();
    }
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
    load();
}

data::Recordset& PartialPayments::ledgerRows() const {
    return *data::DataEnvironment::current().recordset(QLatin1String(info_.recordset));
}

data::Recordset& PartialPayments::payments() const {
    return *data::DataEnvironment::current().recordset(QLatin1String(info_.paymentsRecordset));
}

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
    // The first unpaid debt is the one a payment goes to until the user picks another: it shows
    // highlighted with its panel filled, so that the row that looks picked is the picked one.
    if (rs.isOpen() && rs.recordCount() > 0 && rs.moveFirst()) selectDebt();
}

void PartialPayments::changeEvent(QEvent* event) {
    DesignedWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) placeOnScreen(Placement::TopCentred);
}

void PartialPayments::selectDebt() {
    data::Recordset& rs = ledgerRows();
    paid_ = 0;
    if (!rs.isOpen() || (rs.bof() && rs.eof())) return;
    if (rs.bof() || rs.eof()) rs.moveFirst();
    Debt d;
    d.holder = rs.value(QStringLiteral("inscrip")).toString();
    d.year = rs.value(QStringLiteral("anno"));
    d.receipt = rs.value(QStringLiteral("emision"));
    d.detail = rs.value(QStringLiteral("detalle")).toString();
    d.amount = rs.value(QStringLiteral("monto")).toDouble();
    debt_ = d;
    if (detail_) detail_->setPlainText(d.detail);
    refresh();
}

void PartialPayments::refresh() {
    paid_ = 0;
    if (!debt_) return;
    data::Recordset& pay = payments();
    (void)data::ReopenRecordset(
        pay, QStringLiteral("select * from pagosparcial where libro = ? and inscrip = ? and emision = ?"),
        {QLatin1String(info_.paymentsBook), debt_->holder, debt_->receipt});
    if (auto* amount = control<qkxp::XPText>(QStringLiteral("XPText3")))
        amount->setText(host::formatAmountShortest(debt_->amount));
    for (pay.moveFirst(); !pay.eof(); pay.moveNext())
        paid_ += pay.value(QStringLiteral("monto")).toDouble();
    // The walk leaves no payment current until the user clicks one.
    if (auto* owed = control<qkxp::XPText>(QStringLiteral("XPText1")))
        owed->setText(host::formatAmountShortest(debt_->amount - paid_));
    if (paymentsGrid_) {
        paymentsGrid_->bind(&pay);
        paymentsGrid_->setColumnCaption(0, QStringLiteral("Inscripcion"));
        paymentsGrid_->setColumnCaption(1, QStringLiteral("Año"));
        paymentsGrid_->setColumnCaption(7, QStringLiteral("Fecha de Pago"));
        paymentsGrid_->setColumnVisible(kBookColumn, false);
    }
}

void PartialPayments::recordPayment() {
    if (!debt_) {
        host::MessageBoxes::show(kNoDebt, host::vbOKOnly, QString(), this);
        return;
    }
    auto* amountBox = control<qkxp::XPText>(QStringLiteral("XPText2"));
    const QString amountText = amountBox ? amountBox->text().trimmed() : QString();
    double amount = 0; // an empty box records a payment of 0
    if (!amountText.isEmpty()) {
        const host::AmountReading typed = host::readAmount(amountText);
        if (!typed.value) {
            host::MessageBoxes::show(QStringLiteral("Monto Pagado: ") + typed.problem, host::vbCritical,
                                     QStringLiteral("   Informe del sistema"), this);
            return;
        }
        amount = *typed.value;
    }
    auto* date = control<widgets::DatePicker>(QStringLiteral("DTPicker1"));
    data::Recordset& pay = payments();
    if (!pay.isOpen()) refresh();
    const bool stored =
        pay.isOpen() && pay.addNew().ok() && pay.setValue(QStringLiteral("inscrip"), debt_->holder).ok() &&
        pay.setValue(QStringLiteral("anno"), debt_->year).ok() &&
        pay.setValue(QStringLiteral("detalle"), detail_ ? detail_->toPlainText() : QString()).ok() &&
        pay.setValue(QStringLiteral("monto"), amount).ok() &&
        pay.setValue(QStringLiteral("fecha"), date ? date->date() : host::Clock::today()).ok() &&
        pay.setValue(QStringLiteral("fechapago"), host::Clock::today()).ok() &&
        pay.setValue(QStringLiteral("emision"), debt_->receipt).ok() &&
        pay.setValue(QStringLiteral("Estado"), QStringLiteral("P")).ok() &&
        pay.setValue(QStringLiteral("libro"), QLatin1String(info_.paymentsBook)).ok() && pay.update().ok();
    if (!stored && pay.isEditing()) pay.cancelUpdate();
    refresh();
}

void PartialPayments::deletePayment() {
    data::Recordset& pay = payments();
    if (!debt_ || !pay.isOpen() || pay.bof() || pay.eof()) {
        host::MessageBoxes::show(QStringLiteral("Debe seleccionar el pago parcial que desea eliminar"),
                                 host::vbOKOnly, QString(), this);
        return;
    }
    const QString question =
        QStringLiteral("Esta por eliminar el pago parcial de %1 del %2 ¿Continua?")
            .arg(host::formatAmountShortest(pay.value(QStringLiteral("monto")).toDouble()),
                 host::formatDate(pay.value(QStringLiteral("fecha")).toDate()));
    if (host::MessageBoxes::show(question, host::vbYesNo, QStringLiteral("Eliminacion de Registro"), this) !=
        host::vbYes)
        return;
    (void)pay.remove();
    refresh();
}

void PartialPayments::showHeaderAndLayout(const QString& heading) {
    report::ReportLayout* layout = report::Reports::layout(QLatin1String(info_.paymentsLayout));
    if (!layout) return;
    if (!report::StampFirmHeader(*layout, QStringLiteral("ReportHeader"))) {
        host::MessageBoxes::show(QStringLiteral("No se pudieron leer los datos del estudio para el informe."),
                                 host::vbCritical, QStringLiteral("   Informe del sistema"), this);
        return;
    }
    if (auto* label = layout->control(QStringLiteral("ReportHeader"), QStringLiteral("Etiqueta5")))
        label->caption = heading;
    report::Reports::show(*layout);
}

void PartialPayments::printDebt() {
    if (!debt_) {
        host::MessageBoxes::show(kNoDebt, host::vbOKOnly, QString(), this);
        return;
    }
    refresh();
    showHeaderAndLayout(QStringLiteral("Informe realizado sobre un trabajo impago"));
}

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
