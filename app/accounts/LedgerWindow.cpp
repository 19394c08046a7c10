#include "LedgerWindow.h"

#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
#include "forms/Modules.h"
#include "forms/TabSelects.h"
#include "host/Locale.h"
#include "host/Services.h"
#include "host/Twips.h"
#include "report/FirmHeader.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <cmath>
#include <limits>

namespace app::accounts {

namespace {

const QString kReportTitle = QStringLiteral("   Informe del sistema");
// A row deleted is gone: "No" is ready.
const host::Question kDeleteDebt{"Cuenta corriente: eliminar una deuda",
                                 host::Question::YesNo,
                                 host::vbNo,
                                 {{host::vbYes, host::Loses::Stored}}};
// A debt marked paid stays paid: "No" is ready.
const host::Question kPayDebt{"Cuenta corriente: marcar una deuda como pagada",
                              host::Question::YesNo,
                              host::vbNo,
                              {{host::vbYes, host::Loses::Stored}}};
constexpr host::OleColor kPanelColour = 0x00D8E9ECu;

QRect twips(int left, int top, int width, int height) {
    return {host::twipsToPixels(left), host::twipsToPixels(top), host::twipsToPixels(width),
            host::twipsToPixels(height)};
}

} // namespace

LedgerWindow::LedgerWindow(Ledger ledger, QWidget* parent)
    : DesignedWindow(design(ledgerInfo(ledger).window), parent), ledger_(ledger), info_(ledgerInfo(ledger)) {
    centreWhenShown();
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    grid_ = control<widgets::DataGrid>(QStringLiteral("DataGrid1"));
    if (grid_) grid_->setMoneyFields({QStringLiteral("monto")});

    // The detail box has several lines and a vertical scroll bar; the progress bar of the list of
    // holders in debt starts hidden. Both live in the left panel.
    if (auto* left = control<QWidget>(QStringLiteral("xpFrame1"))) {
        detail_ = new QPlainTextEdit(left);
        detail_->setObjectName(QStringLiteral("XPText2"));
        detail_->setGeometry(twips(240, 1140, 4320, 1560));
        detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        selectWholeOnTab(detail_);
        progress_ = new QProgressBar(left);
        progress_->setObjectName(QStringLiteral("ProgressBar1"));
        progress_->setGeometry(twips(240, 7620, 4320, 300));
        progress_->setTextVisible(false);
        progress_->hide();
        // The calculator lies over the debt entry.
        if (auto* calc = control<QWidget>(QStringLiteral("Calculo"))) calc->raise();
    }

    auto click = [this](const char* name, auto handler) {
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name)))
            connect(b, &qkxp::XPButton::Click, this, handler);
    };
    click("XPButton1", [this] { loadDebt(); });
    click("XPButton4", [this] { payDebt(); });
    click("XPButton2", [this] { deleteSelectedDebt(); });
    click("XPButton5", [this] { showAll(); });
    click("XPButton7", [this] { showUnpaid(); });
    click("XPButton15", [this] { openPartialPayments(); });
    click("XPButton6", [this] { printRows(); });
    click("XPButton10", [this] { showPeriodPanel(1); });
    click("XPButton11", [this] { showPeriodPanel(2); });
    click("XPButton3", [this] { showPeriodPanel(3); });
    click("XPButton12", [this] { searchPeriod(); });
    click("XPButton13", [this] { printPeriod(); });
    click("XPButton14", [this] { hidePeriodPanel(); });
    click("XPButton8", [this] { listHoldersInDebt(); });
    click("XPButton16", [this] { showCalculator(); });
    click("XPButton17", [this] { computeInterest(); });
    click("XPButton18", [this] { hideCalculator(); });
    click("XPButton9", [this] { close(); });
    if (grid_) connect(grid_, &widgets::DataGrid::RowSelected, this, [this] { selectRow(); });

    // The amount boxes take the keys as typed: the thousands point and the decimal comma both
    // reach the amount reader ("1.234,50"); no key is turned into the other.
    load();
}

bool LedgerWindow::firmWide() const {
    return (ledger_ == Ledger::Client ? context().CuentaCorrDesdePrincipal
                                      : context().CCDeudorDesdePrincipal) != 0;
}

data::Recordset& LedgerWindow::ledgerRows() const {
    return *data::DataEnvironment::current().recordset(QLatin1String(info_.recordset));
}

QString LedgerWindow::holder() const {
    return currentHolder(ledger_);
}

QString LedgerWindow::sql(const char* text) const {
    return QString::fromLatin1(text).replace(QLatin1String("%T"), QLatin1String(info_.table));
}

bool LedgerWindow::reopen(data::Recordset& rs, const QString& text, const QVariantList& params) {
    return data::ReopenRecordset(rs, text, params).ok();
}

void LedgerWindow::showRows(data::Recordset& rs, const QString& text, const QVariantList& params,
                            bool pickAlone) {
    view_ = View{&rs, text, params};
    (void)reopen(rs, text, params);
    bindGrid(rs, pickAlone);
}

void LedgerWindow::showUnpaidRows(bool pickAlone) {
    showRows(ledgerRows(), sql("select * from %T where inscrip = ? and Estado = 'I' order by emision"),
             {holder()}, pickAlone);
}

void LedgerWindow::showAllRows(bool pickAlone) {
    showRows(ledgerRows(), sql("select * from %T where inscrip = ? order by emision"), {holder()}, pickAlone);
}

void LedgerWindow::bindGrid(data::Recordset& rs, bool pickAlone) {
    // Paying and deleting act on a view of one debt: that row shows highlighted, and it is the
    // debt picked. In a view of several rows none is current until the user picks one, so no row
    // looks picked.
    picked_.reset();
    if (rs.isOpen() && (rs.recordCount() > 1 || !pickAlone) && !rs.bof()) {
        rs.moveFirst();
        rs.movePrevious();
    }
    if (pickAlone && &rs == &ledgerRows() && rs.isOpen() && rs.recordCount() == 1 && rs.moveFirst())
        if (const std::optional<std::int64_t> key = rs.currentKey())
            picked_ = PickedDebt{
                *key, rs.value(QStringLiteral("inscrip")).toString(), rs.value(QStringLiteral("emision")),
                rs.value(QStringLiteral("detalle")).toString(), rs.value(QStringLiteral("monto")).toDouble()};
    if (grid_) grid_->bind(&rs);
}

QString LedgerWindow::pickedName() const {
    return picked_ ? debtName(picked_->receipt, picked_->detail, picked_->amount) : QString();
}

bool LedgerWindow::standOnPickedDebt() {
    data::Recordset& rs = ledgerRows();
    if (!picked_) return false;
    if (!reopen(rs, sql("select * from %T where inscrip = ? and emision = ?"),
                {picked_->holder, picked_->receipt})) {
        host::MessageBoxes::show(QStringLiteral("No se pudo leer la cuenta corriente.\n\n") + rs.lastError(),
                                 host::vbCritical, kReportTitle, this);
        return false;
    }
    if (rs.moveToKey(picked_->key)) return true;
    host::MessageBoxes::show(QStringLiteral("La deuda %1 ya no está en la cuenta corriente (otro usuario la "
                                            "eliminó): no se cambió nada.")
                                 .arg(pickedName()),
                             host::vbExclamation, kReportTitle, this);
    return false;
}

// ---------------------------------------------------------------- opening

void LedgerWindow::load() {
    if (!data::DataEnvironment::hasCurrent()) return;
    const QDate today = host::Clock::today();
    for (const char* name : {"DTPicker1", "DTPicker2", "DTPicker3", "DTPicker4", "DTPicker5"})
        if (auto* p = control<widgets::DatePicker>(QString::fromLatin1(name))) p->setDate(today);
    // The calculator's amount starts empty, not with the design's "0.00": typed into, the sample
    // would become part of the amount ("1000" clicked in before it reads ten thousand). An empty
    // box computes as 0.
    if (auto* amount = control<widgets::TextBox>(QStringLiteral("Text1"))) amount->clear();
    for (const char* name : {"xpFrame1", "xpFrame2", "xpFrame3"})
        if (auto* f = control<widgets::XpFrame>(QString::fromLatin1(name))) f->setBackColor(kPanelColour);
    if (ledger_ == Ledger::Client) {
        if (firmWide()) {
            showHolderNumber({});
            if (grid_) grid_->bind(nullptr);
            return;
        }
        qint64 counter = context().UltimaEmision;
        if (refreshReceiptCounter(data::DataEnvironment::current(), counter).ok())
            context().UltimaEmision = counter;
        showHolderNumber(context().ClienteActual);
    } else {
        // The debtor ledger shows the debtor last picked in the debtors window, in both modes; none
        // was picked before the first.
        showHolderNumber(context().DeudorActual != 0 ? QString::number(context().DeudorActual) : QString());
    }
    showUnpaidRows();
}

void LedgerWindow::showHolderNumber(const QString& number) {
    // Opened for the whole firm the ledger has no record of its own: no "Ficha" line, rather than
    // a "Ficha 0" that reads as a record's number.
    auto* caption = control<widgets::XpLabel>(QStringLiteral("Label1"));
    auto* holderLabel = control<widgets::XpLabel>(QStringLiteral("Label5"));
    if (holderLabel) holderLabel->setText(number);
    for (widgets::XpLabel* label : {caption, holderLabel})
        if (label) label->setVisible(!number.isEmpty());
}

void LedgerWindow::showEvent(QShowEvent* event) {
    DesignedWindow::showEvent(event);
    // Shown again after the partial payments, which reopen the shared ledger rows: the window
    // lists its own rows again as the file holds them now, and the debt it had picked stays picked
    // where that list still holds it.
    if (shownBefore_ && view_.rows) {
        const std::optional<PickedDebt> before = picked_;
        showRows(*view_.rows, view_.sql, view_.params);
        // The debt picked before stays picked, highlighted, where the list still holds it.
        if (before && !picked_ && view_.rows == &ledgerRows() && ledgerRows().moveToKey(before->key))
            selectRow();
    } else if (grid_ && grid_->recordset())
        bindGrid(*grid_->recordset());
    shownBefore_ = true;
    centreWhenActivated_ = true;
}

// The window is centred as it comes into sight: when it is shown (again after the partial
// payments too), and once its skin has bound and sized it. The activations that follow, as a
// print preview or a message box closes, leave it where it stands: centred again then, a window
// that the user had dragged, or that its skin had placed or sized after the centring, moved under
// the pointer.
void LedgerWindow::changeEvent(QEvent* event) {
    DesignedWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && centreWhenActivated_) {
        centreWhenActivated_ = false;
        centreOnScreen();
    }
}

// ---------------------------------------------------------------- debts

void LedgerWindow::loadDebt() {
    auto* amountBox = control<qkxp::XPText>(QStringLiteral("XPText3"));
    const QString amountText = amountBox ? amountBox->text() : QString();
    const QString detailText = detail_ ? detail_->toPlainText() : QString();
    if (amountText.isEmpty() || detailText.isEmpty()) {
        host::MessageBoxes::show(QStringLiteral("Los campos detalle y monto no pueden estar vacios"),
                                 host::vbCritical, kReportTitle, this);
    } else if (const host::AmountReading amount =
                   host::readAmount(amountText, host::AmountKind::Money, host::AmountSign::Positive);
               !amount.value) {
        // A debt of nothing, or less, is no debt (and could take no payment): refused beside its box.
        host::MessageBoxes::refuseBeside(amountBox, QStringLiteral("Monto de la deuda: ") + amount.problem,
                                         kReportTitle);
    } else if (mayStoreAgain(0, QStringLiteral("una deuda"))) {
        auto* picker = control<widgets::DatePicker>(QStringLiteral("DTPicker1"));
        const NewDebt debt{holder(), detailText, *amount.value,
                           picker ? picker->date() : host::Clock::today()};
        qint64 receipt = 0;
        const data::DbResult stored =
            addDebt(data::DataEnvironment::current(), ledger_, debt, context().UltimaEmision, &receipt);
        if (stored.ok() && amountBox) amountBox->setText(host::formatAmount(debt.amount)); // as stored
        if (!stored.ok()) {
            host::MessageBoxes::show(QStringLiteral("No se pudo cargar la deuda.\n\n") + stored.message(),
                                     host::vbCritical, kReportTitle, this);
        } else if (ledger_ == Ledger::Client) {
            context().UltimaEmision = receipt;
        } else {
            // The debtor ledger's numbers are its own; the program-wide counter moves on anyway, up
            // to the last number.
            if (context().UltimaEmision < std::numeric_limits<qint64>::max()) ++context().UltimaEmision;
        }
    }
    // The debt just loaded is listed, not picked: "Pago de Cuota" pays only a debt the user picked.
    showUnpaidRows(false);
}

void LedgerWindow::selectRow() {
    data::Recordset& rs = ledgerRows();
    if (!rs.isOpen()) {
        bindGrid(rs);
        return;
    }
    if (rs.bof() && rs.eof()) return;
    if (rs.bof() || rs.eof()) rs.moveFirst();
    emite_ = rs.value(QStringLiteral("emision")).toString();
    // The row picked is the debt that paying and deleting act on, by its key. The list stays as it
    // was: the arrows go on from the row picked to the next, so every debt listed is reached with
    // the keys as with a click.
    picked_.reset();
    if (const std::optional<std::int64_t> key = rs.currentKey())
        picked_ = PickedDebt{
            *key, rs.value(QStringLiteral("inscrip")).toString(), rs.value(QStringLiteral("emision")),
            rs.value(QStringLiteral("detalle")).toString(), rs.value(QStringLiteral("monto")).toDouble()};
}

void LedgerWindow::refuseUnpicked() {
    // Said beside the list the debt is picked from, where the user's eyes go to pick it.
    if (ledgerRows().isOpen())
        host::MessageBoxes::refuseBeside(grid_ ? static_cast<QWidget*>(grid_) : this,
                                         QStringLiteral("Debe seleccionar un registro"), kReportTitle);
}

bool LedgerWindow::refusedAsPaid(data::Recordset& rs) {
    // A debt already paid keeps the day it was paid: a second click never writes today over it.
    if (rs.value(QStringLiteral("Estado"))
            .toString()
            .trimmed()
            .compare(QStringLiteral("P"), Qt::CaseInsensitive) != 0)
        return false;
    const QDate day = rs.value(QStringLiteral("fechapago")).toDate();
    host::MessageBoxes::refuseBeside(
        grid_ ? static_cast<QWidget*>(grid_) : this,
        day.isValid() ? QStringLiteral("La deuda %1 ya está pagada: se pagó el %2. No se cambió nada.")
                            .arg(pickedName(), host::formatDate(day))
                      : QStringLiteral("La deuda %1 ya está pagada. No se cambió nada.").arg(pickedName()),
        kReportTitle);
    return true;
}

void LedgerWindow::payDebt() {
    if (!picked_) {
        refuseUnpicked();
        showAllRows(false);
        return;
    }
    data::Recordset& rs = ledgerRows();
    // Looked at and asked about over the list as it stands, the debt picked highlighted in it.
    if (rs.isOpen() && rs.moveToKey(picked_->key) && refusedAsPaid(rs)) return;
    // Marking a debt paid changes a stored row, and nothing in the ledger marks it unpaid again:
    // the debt is named, and Enter keeps it as it is (the list and the pick too).
    if (kPayDebt.ask(QStringLiteral("Esta por marcar como pagada la deuda %1 con fecha %2 ¿Continua?")
                         .arg(pickedName(), host::formatDate(host::Clock::today())),
                     QStringLiteral("Pago de Cuota"), this) != host::vbYes)
        return;
    if (standOnPickedDebt()) {
        if (refusedAsPaid(rs)) {
            // Paid meanwhile by another copy: the list shows it as the file holds it now.
            showAllRows(false);
            return;
        }
        const bool paid = rs.setValue(QStringLiteral("Estado"), QStringLiteral("P")).ok() &&
                          rs.setValue(QStringLiteral("fechapago"), host::Clock::today()).ok() &&
                          rs.update().ok();
        if (!paid) {
            const QString why = rs.lastError();
            if (rs.isEditing()) rs.cancelUpdate();
            host::MessageBoxes::show(
                QStringLiteral("No se pudo marcar como pagada la deuda %1.\n\n%2").arg(pickedName(), why),
                host::vbCritical, kReportTitle, this);
        }
    }
    // Paid or refused, no debt stands picked afterwards: the next payment is of a debt the user
    // picks, never of one left alone in the view.
    showAllRows(false);
}

void LedgerWindow::deleteSelectedDebt() {
    if (!picked_) {
        refuseUnpicked();
        showAllRows(false);
        return;
    }
    data::DataEnvironment& env = data::DataEnvironment::current();
    int payments = paymentCount(env, ledger_, picked_->holder, picked_->receipt.toLongLong());
    QString meanwhile;
    for (;;) {
        QString question =
            meanwhile + QStringLiteral("Esta por eliminar la deuda %1 ¿Continua?").arg(pickedName());
        // A debt deleted is gone, with whatever payments it had: Enter must not take it.
        if (payments == 1)
            question +=
                QStringLiteral("\n\nSe eliminará también el pago parcial registrado sobre esta deuda.");
        else if (payments > 1)
            question += QStringLiteral(
                            "\n\nSe eliminarán también los %1 pagos parciales registrados sobre esta deuda.")
                            .arg(payments);
        if (kDeleteDebt.ask(question, QStringLiteral("Eliminacion de Registro"), this) != host::vbYes) return;
        if (!standOnPickedDebt()) break;
        int now = 0;
        if (const data::DbResult removed = deleteDebt(env, ledger_, ledgerRows(), payments, &now);
            !removed.ok()) {
            host::MessageBoxes::show(
                QStringLiteral("No se pudo eliminar la deuda %1.\n\n%2").arg(pickedName(), removed.message()),
                host::vbCritical, kReportTitle, this);
            break;
        }
        if (now <= payments) break;
        // Another copy recorded a payment on the debt while the user answered: asked again.
        payments = now;
        meanwhile =
            QStringLiteral("Mientras usted respondía, otro usuario registró pagos sobre la deuda %1; no "
                           "se eliminó nada.\n\n")
                .arg(pickedName());
    }
    // The debt picked is gone: no other stands picked in its place, even one left alone.
    showAllRows(false);
}

void LedgerWindow::showAll() {
    showAllRows();
}

void LedgerWindow::showUnpaid() {
    showUnpaidRows();
}

void LedgerWindow::openPartialPayments() {
    // The partial-payments window reads the holder from the context and reopens the shared
    // ledger recordset itself; this window is shown again when it closes.
    (void)Modules::open(QLatin1String(info_.paymentsWindow), this);
}

void LedgerWindow::stampAndShow(const char* layoutName, const char* section, const QString& heading) {
    report::ReportLayout* layout = report::Reports::layout(QLatin1String(layoutName));
    if (!layout) return;
    if (!report::StampFirmHeader(*layout, QLatin1String(section))) {
        host::MessageBoxes::show(QStringLiteral("No se pudieron leer los datos del estudio para el informe."),
                                 host::vbCritical, kReportTitle, this);
        return;
    }
    if (!heading.isNull())
        if (auto* label = layout->control(QLatin1String(section), QStringLiteral("Etiqueta5")))
            label->caption = heading;
    report::Reports::show(*layout);
}

void LedgerWindow::printRows() {
    stampAndShow(info_.ledgerLayout, "PageHeader");
}

// ---------------------------------------------------------------- period searches

void LedgerWindow::showPeriodPanel(int kind) {
    static const char* const captions[] = {"Deuda por periodo", "Cobrado por periodo",
                                           "Pagos parciales por periodo"};
    if (kind < 1 || kind > 3) return;
    if (auto* panel = control<widgets::XpFrame>(QStringLiteral("xpFrame3"))) {
        panel->setVisible(true);
        panel->setCaption(QString::fromLatin1(captions[kind - 1]));
    }
    cobrado_ = kind;
}

void LedgerWindow::hidePeriodPanel() {
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame3"))) panel->setVisible(false);
}

void LedgerWindow::searchPeriod() {
    auto* first = control<widgets::DatePicker>(QStringLiteral("DTPicker2"));
    auto* last = control<widgets::DatePicker>(QStringLiteral("DTPicker3"));
    if (!first || !last) return;
    const QVariantList period{first->date(), last->date()};
    data::DataEnvironment& env = data::DataEnvironment::current();
    switch (cobrado_) {
    case 1:
        showRows(ledgerRows(),
                 sql("select * from %T where Estado = 'I' and fecha >= ? and fecha <= ? order by emision"),
                 period);
        break;
    case 2:
        showRows(
            ledgerRows(),
            sql("select * from %T where Estado = 'P' and fechapago >= ? and fechapago <= ? order by emision"),
            period);
        break;
    case 3:
        // Partial payments of client and debtor debts alike.
        showRows(
            env.rspagoparcial(),
            QStringLiteral("select * from pagosparcial where Estado = 'P' and fechapago >= ? and fechapago "
                           "<= ? order by emision"),
            period);
        break;
    default:
        break;
    }
}

void LedgerWindow::printPeriod() {
    if (cobrado_ == 3) {
        auto* first = control<widgets::DatePicker>(QStringLiteral("DTPicker2"));
        auto* last = control<widgets::DatePicker>(QStringLiteral("DTPicker3"));
        const QString title = QStringLiteral("Informe de pagos por periodo comprendido del ") +
                              host::formatDate(first ? first->date() : QDate()) + QStringLiteral(" y el ") +
                              host::formatDate(last ? last->date() : QDate());
        stampAndShow("DataReport5", "ReportHeader", title);
    } else {
        stampAndShow(info_.ledgerLayout, "PageHeader");
    }
}

// ---------------------------------------------------------------- holders in debt

void LedgerWindow::listHoldersInDebt() {
    data::DataEnvironment& env = data::DataEnvironment::current();
    data::Recordset& holders = *env.recordset(QLatin1String(info_.holdersRecordset));
    QVariant count;
    (void)env.queryValue(QStringLiteral("select count(*) from %1").arg(QLatin1String(info_.holdersTable)), {},
                         &count);
    lastProgress_ = 0;
    if (progress_) {
        progress_->show();
        progress_->setRange(1, count.toInt() + 1);
        progress_->setValue(1);
        progress_->repaint();
    }
    // The bar moves as the holders are done; the window takes no input meanwhile.
    const data::DbResult flags = recomputeDebtFlags(env, ledger_, [this](int done, int) {
        if (!progress_) return;
        progress_->setValue(1 + done);
        progress_->repaint();
        lastProgress_ = progress_->value();
    });
    if (!flags.ok()) {
        if (progress_) progress_->hide();
        host::MessageBoxes::show(
            QStringLiteral("No se pudo actualizar la deuda de los %1; el listado no se imprime.\n\n%2")
                .arg(ledger_ == Ledger::Client ? QStringLiteral("clientes") : QStringLiteral("deudores"),
                     flags.message()),
            host::vbCritical, kReportTitle, this);
        return;
    }
    if (reopen(holders, QStringLiteral("select * from %1 where deuda = -1 order by inscrip")
                            .arg(QLatin1String(info_.holdersTable))))
        stampAndShow(info_.holdersLayout, "PageHeader");
    if (progress_) progress_->hide();
}

// ---------------------------------------------------------------- calculator

void LedgerWindow::showCalculator() {
    if (auto* calc = control<QWidget>(QStringLiteral("Calculo"))) {
        calc->setVisible(true);
        calc->raise();
    }
}

void LedgerWindow::hideCalculator() {
    if (auto* calc = control<QWidget>(QStringLiteral("Calculo"))) calc->setVisible(false);
}

void LedgerWindow::computeInterest() {
    auto* amountBox = control<widgets::TextBox>(QStringLiteral("Text1"));
    auto* resultBox = control<widgets::TextBox>(QStringLiteral("Text2"));
    auto* due = control<widgets::DatePicker>(QStringLiteral("DTPicker4"));
    auto* paid = control<widgets::DatePicker>(QStringLiteral("DTPicker5"));
    if (!amountBox || !resultBox || !due || !paid) return;
    if (amountBox->text().isEmpty()) amountBox->setText(QStringLiteral("0"));
    // Interest runs on what is owed: a negative sum is refused beside its box.
    const host::AmountReading amount =
        host::readAmount(amountBox->text(), host::AmountKind::Money, host::AmountSign::NotNegative);
    if (!amount.value) {
        host::MessageBoxes::refuseBeside(amountBox, QStringLiteral("Monto: ") + amount.problem, kReportTitle);
        return;
    }
    data::Recordset& firm = data::DataEnvironment::current().rsdatosgim();
    if (!reopen(firm, {})) return;
    // A firm that never set its rate holds none, or the 0 the new file starts with: no interest is
    // computed from it.
    bool isNumber = false;
    const double rate = firm.value(QStringLiteral("interes")).toDouble(&isNumber);
    if (!isNumber || !std::isfinite(rate) || rate <= 0) {
        host::MessageBoxes::show(
            QStringLiteral(
                "El estudio no tiene cargado el interés diario (Panel de Control, Datos del Estudio)."),
            host::vbCritical, kReportTitle, this);
        return;
    }
    // A sum of money, in pesos and cents as every amount box takes it: the figure pastes into the
    // debt's amount box.
    resultBox->setText(host::formatAmount(lateInterest(*amount.value, rate, due->date(), paid->date())));
}

} // namespace app::accounts
