#pragma once
// Form4, "Compras": the firm's own purchases and expenses (table gastos). It lists the day's
// purchases, a period's or one picked purchase, records and deletes purchases and prints the list
// through DataReport3. Closing it shows the main window again.

#include "forms/DesignedWindow.h"

#include <QDate>
#include <optional>

namespace widgets {
class DataGrid;
}
namespace data {
class Recordset;
}

namespace app::purchases {

class PurchasesWindow : public DesignedWindow {
    Q_OBJECT
public:
    explicit PurchasesWindow(QWidget* parent = nullptr);

    void recordPurchase();  // XPButton1 "Cargar Compra"
    void selectPurchase();  // RowSelected of DataGrid1
    void deletePurchase();  // XPButton2 "Eliminar"
    // XPButton5 "Ver Compras del dia"; a list of one purchase picks it unless `pickAlone` is false.
    void listToday(bool pickAlone = true);
    void showPeriodPanel(); // XPButton10 "Compras por periodo"
    void hidePeriodPanel(); // XPButton14 "Salir"
    void searchPeriod();    // XPButton12 "Buscar"
    void print();           // XPButton6 and XPButton13 "Imprimir"

    [[nodiscard]] data::Recordset& purchases() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The purchase the user picked (a click on its row, or a list of one): "Eliminar" deletes it,
    // found by its number, whatever the list holds by then.
    struct PickedPurchase {
        qint64 number = 0;
        QString detail;
        double amount = 0;
        QDate date;
    };
    bool list(const QString& sql, const QVariantList& params = {}, bool pickAlone = true);
    void bindGrid(bool pickAlone = true);
    [[nodiscard]] QString pickedName() const;

    widgets::DataGrid* grid_ = nullptr;
    std::optional<PickedPurchase> picked_;
};

} // namespace app::purchases
