#pragma once
// The partial payments of one holder's unpaid debts: Form9 "Pagos Parciales" for a client and
// Form12 "Pagos Parciales en Cuenta Corriente Deudor" for a debtor. The user picks a debt, sees its
// payments and what is still owed, records or deletes a payment and prints them.

#include "LedgerRules.h"
#include "forms/DesignedWindow.h"

#include <cstdint>
#include <optional>

class QPlainTextEdit;

namespace widgets {
class DataGrid;
}

namespace app::accounts {

class PartialPayments : public DesignedWindow {
    Q_OBJECT
public:
    explicit PartialPayments(Ledger ledger, QWidget* parent = nullptr);

    void selectDebt();    // RowSelected of DataGrid1
    void recordPayment(); // XPButton12 "Cargar pago parcial"
    void deletePayment(); // XPButton1 "Eliminar pago parcial"
    void printDebt();     // XPButton2 "Imprimir  los pagos Parciales"
    void printAll();      // XPButton4 "Imprimir todos los pagos Parciales"

    [[nodiscard]] data::Recordset& ledgerRows() const;
    [[nodiscard]] data::Recordset& payments() const;
    [[nodiscard]] QPlainTextEdit* detailBox() const { return detail_; }
    // The sum of the selected debt's payments.
    [[nodiscard]] double paidSoFar() const { return paid_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Debt {
        QString holder;
        QVariant year;
        QVariant receipt;
        QString detail;
        double amount = 0;
    };
    // The payment the user clicked in the payments grid, which "Eliminar pago parcial" deletes
    // whatever the shared payments recordset holds by then.
    struct Payment {
        std::int64_t key = 0;
        double amount = 0;
        QDate date;
    };
    void load();
    void refresh();  // the selection steps for the selected debt
    void showDebt(); // the boxes for a new payment of the selected debt, then refresh()
    void pickPayment();
    [[nodiscard]] QString paymentName(const Payment& p) const;
    void showHeaderAndLayout(const QString& heading);

    Ledger ledger_;
    const LedgerInfo& info_;
    widgets::DataGrid* debts_ = nullptr;
    widgets::DataGrid* paymentsGrid_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    std::optional<Debt> debt_; // the debt the user selected
    std::optional<Payment> payment_;
    double paid_ = 0;
};

} // namespace app::accounts
