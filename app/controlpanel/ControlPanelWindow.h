#pragma once
// Form6, "Panel de Control": the firm record, the courts and judicial departments, and the users.
// One of its three panels shows at a time. Closing it shows the main window again.

#include "forms/DesignedWindow.h"

#include <QPointer>
#include <QtGlobal>

namespace host {
class TypedValueGuard;
}

namespace app {

class ControlPanelWindow : public DesignedWindow {
    Q_OBJECT
public:
    explicit ControlPanelWindow(QWidget* parent = nullptr);

    // The switch buttons.
    void showUsersPanel();  // XPButton33
    void showFirmPanel();   // XPButton1
    void showCourtsPanel(); // XPButton2

    // The firm record.
    void storeFirm(); // "Modificar los Datos"
    void loadLogo();  // "Carga de Imagen"

    // Courts and departments.
    void courtSelected();
    void departmentSelected();
    void newCourt();
    void saveCourt();
    void deleteCourt();
    void newDepartment();
    void saveDepartment();
    void deleteDepartment();
    void linkCourt();

    // Users.
    void newUser();
    void saveUser();
    void deleteUser();
    void changePassword(); // "Modificar"

    qint16 JuzgadoNuevo = 0;
    qint16 DepartamentoNuevo = 0;
    qint16 AgregaUsuario = 0;

signals:
    void unloaded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showOnly(const char* panel);
    void bindFirmBoxes();
    void fillFirmBoxes();
    // The firm row's field as its box shows it; empty when there is no firm row.
    [[nodiscard]] QString storedFirmText(const QString& field) const;
    // Writes what the boxes hold (and the logo file, when given) into the firm row, adding the row
    // when the firm has none. A refused rate is told here; a failed write by the data environment.
    enum class FirmStore { Stored, RateRefused, Failed };
    FirmStore storeFirmRecord(const QString& logoFile);
    void placeCorner();
    // The boxes show the court and the department their "Guardar" renames: the current rows.
    void showCurrentCourt();
    void showCurrentDepartment();
    void showCurrentUser();
    void userPicked();
    // The notice-days box: a text that is no whole number of days is told beside it as typed.
    QPointer<host::TypedValueGuard> noticeDays_;
};

} // namespace app
