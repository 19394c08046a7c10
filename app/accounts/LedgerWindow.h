#pragma once
// The current-account ledger of one holder: Form3 "Cuenta Corriente" for a client (cuentacorr)
// and Form11 "Cuenta Corriente de Deudores" for a debtor (deudacuentacorriente), one window class
// built from either design. Opened for one holder it loads, pays and deletes debts and prints
// them; opened from the main window it offers the period searches and the list of holders in
// debt. Both carry the late-interest calculator.

#include "LedgerRules.h"
#include "forms/DesignedWindow.h"

#include <cstdint>
#include <optional>

class QPlainTextEdit;
class QProgressBar;

namespace widgets {
class DataGrid;
}

namespace app::accounts {

class LedgerWindow : public DesignedWindow {
    Q_OBJECT
public:
    explicit LedgerWindow(Ledger ledger, QWidget* parent = nullptr);

    [[nodiscard]] Ledger ledger() const { return ledger_; }
    // Whether the window was opened from the main window (no holder of its own).
    [[nodiscard]] bool firmWide() const;

    // The debts of the holder.
    void loadDebt();            // XPButton1 "Cargar Deuda"
    void selectRow();           // RowSelected of DataGrid1
    void payDebt();             // XPButton4 "Pago de Cuota"
    void deleteSelectedDebt();  // XPButton2 "Eliminar"
    void showAll();             // XPButton5 "Ver todo"
    void showUnpaid();          // XPButton7 "Ver Deuda"
    void openPartialPayments(); // XPButton15 "Pagos Parciales"
    void printRows();           // XPButton6 "Imprimir"

    // Period searches: 1 debts, 2 collected, 3 partial payments.
    void showPeriodPanel(int kind);
    void searchPeriod();    // XPButton12 "Buscar"
    void printPeriod();     // XPButton13 "Imprimir"
    void hidePeriodPanel(); // XPButton14 "Salir"
    [[nodiscard]] int periodKind() const { return cobrado_; }

    void listHoldersInDebt(); // XPButton8

    // The late-interest calculator.
    void showCalculator();  // XPButton16
    void computeInterest(); // XPButton17 "Calcular"
    void hideCalculator();  // XPButton18 "Salir"

    [[nodiscard]] data::Recordset& ledgerRows() const;
    [[nodiscard]] QPlainTextEdit* detailBox() const { return detail_; }
    [[nodiscard]] QProgressBar* progressBar() const { return progress_; }
    // Highest value the progress bar reached in the last list of holders in debt.
    [[nodiscard]] int lastProgress() const { return lastProgress_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The debt the user picked (a click on its row, or a view of one row): paying and deleting act
    // on it, found by its key, whatever another window or copy did to the shared ledger rows since.
    struct PickedDebt {
        std::int64_t key = 0;
        QString holder;
        QVariant receipt;
        QString detail;
        double amount = 0;
    };
    // The rows the window lists: shown again when the window comes back from the partial
    // payments, which reopen the shared ledger rows.
    struct View {
        data::Recordset* rows = nullptr;
        QString sql;
        QVariantList params;
    };
    void load();
    bool reopen(data::Recordset& rs, const QString& sql, const QVariantList& params = {});
    // A view of one debt picks it, unless `pickAlone` is false (after a delete, nothing stands picked
    // until the user picks a row).
    void showRows(data::Recordset& rs, const QString& sql, const QVariantList& params = {},
                  bool pickAlone = true);
    void showUnpaidRows(bool pickAlone = true);
    void showAllRows(bool pickAlone = true);
    void bindGrid(data::Recordset& rs, bool pickAlone = true);
    // The ledger rows reopened on the picked debt and standing on it; false, with the user told,
    // when it is no longer in the ledger.
    bool standOnPickedDebt();
    [[nodiscard]] QString pickedName() const;
    // A debt the ledger rows stand on that is paid already: refused beside the list (true).
    bool refusedAsPaid(data::Recordset& rs);
    // Pay or delete with no debt picked: refused beside the list.
    void refuseUnpicked();
    [[nodiscard]] QString holder() const;
    // The record number beside "Ficha"; the line is hidden where no holder applies (empty number).
    void showHolderNumber(const QString& number);
    [[nodiscard]] QString sql(const char* text) const; // %T is the ledger's table
    void stampAndShow(const char* layout, const char* section, const QString& heading = {});

    Ledger ledger_;
    const LedgerInfo& info_;
    widgets::DataGrid* grid_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QString emite_;   // receipt of the row last selected
    int cobrado_ = 0; // the period search kind
    int lastProgress_ = 0;
    bool centreWhenActivated_ = false; // shown, not yet activated since
    std::optional<PickedDebt> picked_;
    View view_;
    bool shownBefore_ = false;
};

} // namespace app::accounts
