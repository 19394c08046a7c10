#include "PurchasesWindow.h"

#include "XPButton.h"
#include "XPText.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "forms/DatabaseFailures.h"
#include "forms/Modules.h"
#include "host/Locale.h"
#include "host/Services.h"
#include "report/FirmHeader.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QEvent>

#include <limits>

static void initPurchaseDesigns() {
    Q_INIT_RESOURCE(purchases);
}

namespace app::purchases {

namespace {

const QString kTodaySql = QStringLiteral("select * from gastos where fecha = ? order by compran");
// A row deleted is gone: "No" is ready.
const host::Question kDeletePurchase{
    "Compras: eliminar una compra", host::Question::YesNo, host::vbNo, {{host::vbYes, host::Loses::Stored}}};

QString design() {
    static const bool registered = (initPurchaseDesigns(), true);
    (void)registered;
    return QStringLiteral(":/forms/Form4.json");
}

} // namespace

PurchasesWindow::PurchasesWindow(QWidget* parent) : DesignedWindow(design(), parent) {
    centreWhenShown();
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    grid_ = control<widgets::DataGrid>(QStringLiteral("DataGrid1"));
    if (grid_) grid_->setMoneyFields({QStringLiteral("monto")});
    auto click = [this](const char* name, auto handler) {
        if (auto* b = control<qkxp::XPButton>(QString::fromLatin1(name)))
            connect(b, &qkxp::XPButton::Click, this, handler);
    };
    click("XPButton1", [this] { recordPurchase(); });
    click("XPButton2", [this] { deletePurchase(); });
    click("XPButton5", [this] { listToday(); });
    click("XPButton6", [this] { print(); });
    click("XPButton13", [this] { print(); });
    click("XPButton10", [this] { showPeriodPanel(); });
    click("XPButton14", [this] { hidePeriodPanel(); });
    click("XPButton12", [this] { searchPeriod(); });
    click("XPButton9", [this] { close(); });
    if (grid_) connect(grid_, &widgets::DataGrid::RowSelected, this, [this] { selectPurchase(); });
    // The amount box takes the keys as typed: the thousands point and the decimal comma both reach
    // the amount reader ("1.234,50").

    if (!data::DataEnvironment::hasCurrent()) return;
    const QDate today = host::Clock::today();
    for (const char* name : {"DTPicker1", "DTPicker2", "DTPicker3"})
        if (auto* p = control<widgets::DatePicker>(QString::fromLatin1(name))) p->setDate(today);
    listToday();
    for (const char* name : {"xpFrame1", "xpFrame2"})
        if (auto* f = control<widgets::XpFrame>(QString::fromLatin1(name))) f->setBackColor(0x00D8E9ECu);
}

data::Recordset& PurchasesWindow::purchases() const {
    return data::DataEnvironment::current().rscompras();
}

void PurchasesWindow::changeEvent(QEvent* event) {
    DesignedWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) centreOnScreen();
}

bool PurchasesWindow::list(const QString& sql, const QVariantList& params, bool pickAlone) {
    const bool ok = data::ReopenRecordset(purchases(), sql, params).ok();
    bindGrid(pickAlone);
    return ok;
}

void PurchasesWindow::bindGrid(bool pickAlone) {
    // A list of one purchase is the selection and shows highlighted; in a longer list none is
    // current until the user picks one, so no row looks picked.
    data::Recordset& rs = purchases();
    picked_.reset();
    if (rs.isOpen() && (rs.recordCount() > 1 || !pickAlone) && !rs.bof()) {
        rs.moveFirst();
        rs.movePrevious();
    }
    if (pickAlone && rs.isOpen() && rs.recordCount() == 1 && rs.moveFirst())
        picked_ = PickedPurchase{
            rs.value(QStringLiteral("compran")).toLongLong(), rs.value(QStringLiteral("detalle")).toString(),
            rs.value(QStringLiteral("monto")).toDouble(), rs.value(QStringLiteral("fecha")).toDate()};
    if (grid_) grid_->bind(&rs);
}

QString PurchasesWindow::pickedName() const {
    if (!picked_) return {};
    QString detail = picked_->detail.simplified();
    if (detail.size() > 60) detail = detail.left(57) + QStringLiteral("...");
    return QStringLiteral("la compra «%1» del %2 por %3")
        .arg(detail, host::formatDate(picked_->date), host::formatAmount(picked_->amount));
}

void PurchasesWindow::listToday(bool pickAlone) {
    (void)list(kTodaySql, {host::Clock::today()}, pickAlone);
}

void PurchasesWindow::recordPurchase() {
    const QString failureTitle = QStringLiteral("   Informe del Sistema");
    const QString failure = QStringLiteral("Controle los campos de la compra");
    data::Recordset& rs = purchases();
    if (const data::DbResult listed = data::ReopenRecordset(rs, kTodaySql, {host::Clock::today()});
        !listed.ok()) {
        host::MessageBoxes::show(failedSaveText(listed, failure), host::vbCritical, failureTitle, this);
        return;
    }
    const QString detail = control<qkxp::XPText>(QStringLiteral("XPText2"))
                               ? control<qkxp::XPText>(QStringLiteral("XPText2"))->text()
                               : QString();
    const QString amountText = control<qkxp::XPText>(QStringLiteral("XPText3"))
                                   ? control<qkxp::XPText>(QStringLiteral("XPText3"))->text()
                                   : QString();
    if (detail.isEmpty() || amountText.isEmpty()) {
        host::MessageBoxes::show(QStringLiteral("Los campos detalle y monto no pueden estar vacios"),
                                 host::vbCritical, QStringLiteral("   Informe del sistema"), this);
        bindGrid();
        return;
    }
    // An amount that is no number, or no sum a purchase can cost (nothing, or less), never reaches
    // the database: it is refused beside its box, and a write it refuses leaves no row.
    const host::AmountReading reading =
        host::readAmount(amountText, host::AmountKind::Money, host::AmountSign::Positive);
    if (!reading.value) {
        host::MessageBoxes::refuseBeside(control<qkxp::XPText>(QStringLiteral("XPText3")),
                                         QStringLiteral("Monto de la Compra: ") + reading.problem,
                                         failureTitle);
        bindGrid();
        return;
    }
    // The same purchase keyed again is asked about first.
    if (!mayStoreAgain(0, QStringLiteral("una compra"))) {
        bindGrid();
        return;
    }
    const std::optional<double> amount = reading.value;
    auto* date = control<widgets::DatePicker>(QStringLiteral("DTPicker1"));
    data::DbResult stored = rs.addNew();
    if (stored.ok()) stored = rs.setValue(QStringLiteral("anno"), host::Clock::today().year());
    if (stored.ok()) stored = rs.setValue(QStringLiteral("detalle"), detail);
    if (stored.ok()) stored = rs.setValue(QStringLiteral("monto"), *amount);
    if (stored.ok())
        stored = rs.setValue(QStringLiteral("fecha"), date ? date->date() : host::Clock::today());
    if (stored.ok()) stored = rs.update();
    if (!stored.ok()) {
        if (rs.isEditing()) rs.cancelUpdate();
        host::MessageBoxes::show(failedSaveText(stored, failure), host::vbCritical, failureTitle, this);
        bindGrid();
        return;
    }
    // The amount box shows the sum as stored, in pesos and cents.
    if (auto* box = control<qkxp::XPText>(QStringLiteral("XPText3")))
        box->setText(host::formatAmount(*amount));
    // The program-wide receipt counter moves on, as for a debt; the number is stored nowhere. At
    // the last number it stays: the next receipt is then found past the numbers in use.
    if (context().UltimaEmision < std::numeric_limits<qint64>::max()) ++context().UltimaEmision;
    bindGrid();
}

void PurchasesWindow::selectPurchase() {
    data::Recordset& rs = purchases();
    if (!rs.isOpen()) {
        bindGrid();
        return;
    }
    if (rs.bof() && rs.eof()) return;
    if (rs.bof() || rs.eof()) rs.moveFirst();
    // The row picked is the purchase "Eliminar" acts on, by its number; the list stays as it was,
    // so that the arrows go on from it to the next purchase as a click reaches it.
    picked_ = PickedPurchase{
        rs.value(QStringLiteral("compran")).toLongLong(), rs.value(QStringLiteral("detalle")).toString(),
        rs.value(QStringLiteral("monto")).toDouble(), rs.value(QStringLiteral("fecha")).toDate()};
}

void PurchasesWindow::deletePurchase() {
    const QString title = QStringLiteral("   Informe del sistema");
    if (!picked_) {
        host::MessageBoxes::show(QStringLiteral("Debe seleccionar un registro"), host::vbCritical, title,
                                 this);
        // The day listed again, and still no purchase picked: the next "Eliminar" waits for a click.
        listToday(false);
        return;
    }
    const PickedPurchase picked = *picked_;
    const QString name = pickedName();
    if (kDeletePurchase.ask(QStringLiteral("Esta por eliminar %1 ¿Continua?").arg(name),
                            QStringLiteral("Eliminacion de Registro"), this) != host::vbYes)
        return;
    // The purchase picked, by its number, as the file holds it now.
    data::Recordset& rs = purchases();
    if (!list(QStringLiteral("select * from gastos where compran = ? order by compran"), {picked.number})) {
        host::MessageBoxes::show(QStringLiteral("No se pudo leer la compra.\n\n") + rs.lastError(),
                                 host::vbCritical, title, this);
    } else if (rs.recordCount() == 0) {
        QString gone = name;
        gone[0] = gone[0].toUpper();
        host::MessageBoxes::show(
            QStringLiteral("%1 ya no existe (otro usuario la eliminó): no se eliminó nada.").arg(gone),
            host::vbExclamation, title, this);
    } else {
        rs.moveFirst();
        if (const data::DbResult removed = rs.remove(); !removed.ok())
            host::MessageBoxes::show(
                QStringLiteral("No se pudo eliminar %1.\n\n%2").arg(name, removed.message()),
                host::vbCritical, title, this);
    }
    // The purchase picked is gone: none stands picked in its place, even one left alone in the list.
    listToday(false);
}

void PurchasesWindow::showPeriodPanel() {
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame3"))) panel->setVisible(true);
}

void PurchasesWindow::hidePeriodPanel() {
    if (auto* panel = control<QWidget>(QStringLiteral("xpFrame3"))) panel->setVisible(false);
}

void PurchasesWindow::searchPeriod() {
    auto* first = control<widgets::DatePicker>(QStringLiteral("DTPicker2"));
    auto* last = control<widgets::DatePicker>(QStringLiteral("DTPicker3"));
    if (!first || !last) return;
    (void)list(QStringLiteral("select * from gastos where fecha >= ? and fecha <= ? order by compran"),
               {first->date(), last->date()});
}

void PurchasesWindow::print() {
    report::ReportLayout* layout = report::Reports::layout(QStringLiteral("DataReport3"));
    if (!layout) return;
    if (!report::StampFirmHeader(*layout, QStringLiteral("PageHeader"))) {
        host::MessageBoxes::show(QStringLiteral("No se pudieron leer los datos del estudio para el informe."),
                                 host::vbCritical, QStringLiteral("   Informe del sistema"), this);
        return;
    }
    report::Reports::show(*layout);
}

} // namespace app::purchases

namespace app {

void registerPurchases() {
    Modules::addWindow(QStringLiteral("Form4"), [] { return new purchases::PurchasesWindow; });
}

} // namespace app
