#pragma once
// Form10, "Deudores": the debtors the firm pursues for its clients (table deudaclientes). A grid
// lists and searches debtors; the record panel shows one, locked until a debtor is picked or a new
// one begun; the window saves and deletes debtors, prints four debtor lists, writes to a debtor
// through the user's mail program and opens a debtor's current account (Form11).

#include "data/Recordset.h"
#include "forms/DesignedWindow.h"
#include "forms/FilledBoxes.h"

#include <optional>

namespace widgets {
class DataGrid;
class TimerControl;
} // namespace widgets

namespace app::debtors {

class DebtorsWindow : public DesignedWindow {
    Q_OBJECT
public:
    explicit DebtorsWindow(QWidget* parent = nullptr);

    // Whether a list of one debtor picks it, as every list does but the one after a delete.
    enum class PickAlone { Yes, No };

    // The window's procedures.
    void trabatodo();    // lock the record panel
    void destrabatodo(); // unlock it (the client box stays locked)
    void limpiatodo();   // the new-debtor defaults
    void cargadatos();   // the current row of rsdeudores into the panel
    void SetUpPanelScroll();

    void selectRow();                                             // RowSelected of DataGrid2
    void searchByName();                                          // Timer2: surname and name prefixes
    void searchByAccount();                                       // Change of XPText14
    void listClientDebtors(PickAlone pickAlone = PickAlone::Yes); // XPButton6 "Ver deudores del cliente"
    void listAllDebtors();                                        // XPButton11 "Ver deudores"
    void newDebtor();                                             // XPButton3 "Nuevo Deudor"
    void save();                                                  // XPButton4 "Guardar"
    void deleteDebtor();                                          // XPButton8 "Eliminar Cuenta"
    void printList(int button); // XPButton7, XPButton10, XPButton1, XPButton2
    void mailDebtor();          // XPButton13 "Correo al Deudor"
    void openLedger();          // XPButton12 "Cuenta Corriente deudor"

    [[nodiscard]] data::Recordset& debtors() const;
    // The debtor the record panel shows (none while it is locked or holds a new debtor).
    [[nodiscard]] std::optional<qint64> shownDebtor() const { return shown_; }
    [[nodiscard]] widgets::TimerControl* searchTimer() const { return timer_; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool reopen(const QString& sql, const QVariantList& params = {});
    void showInGrid(bool captionsAlways = false, const QString& title = QStringLiteral("Deudores"),
                    PickAlone pickAlone = PickAlone::Yes);
    void setPanelEnabled(bool enabled);
    void scrollPanel();
    [[nodiscard]] QString boxText(const char* name) const;
    // "Nº 12, PÉREZ, Juan": the debtor as the file holds it, for a question.
    [[nodiscard]] QString debtorName(qint64 key) const;
    // Whether the debtor the panel shows is still in the file (another copy may have deleted it).
    [[nodiscard]] bool shownDebtorExists();
    void tellShownDebtorGone(const QString& name);
    void forgetShownDebtor();
    void setBoxText(const char* name, const QString& text);

    widgets::DataGrid* grid_ = nullptr;
    widgets::TimerControl* timer_ = nullptr;
    std::optional<qint64> shown_;
    // The debtor as the panel was filled with it: a save writes what the user changed since.
    data::RowAsRead shownRow_;
    // What the panel's boxes showed when the debtor was filled in: a change writes the boxes the user
    // changed since.
    FilledBoxes debtorBoxes_;
};

} // namespace app::debtors
