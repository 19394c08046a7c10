#pragma once
// Form6, "Panel de Control": the firm record, the courts and judicial departments, and the users.
// One of its three panels shows at a time. Closing it shows the main window again.

#include "data/Recordset.h"
#include "forms/DesignedWindow.h"
#include "forms/FilledBoxes.h"

#include <QHash>
#include <QPointer>
#include <QVariantList>
#include <QtGlobal>

#include <optional>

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
    // Writes what the user changed in the boxes (and the logo file, when given) into the firm row
    // the boxes show, adding the row when the firm has none. A refused rate, and a row another copy
    // deleted, are told here; a failed write by the data environment.
    enum class FirmStore { Stored, RateRefused, Gone, Failed, NotChanged };
    FirmStore storeFirmRecord(const QString& logoFile);
    void placeCorner();
    // The boxes show the court and the department their "Guardar" renames: the current rows.
    void showCurrentCourt();
    void showCurrentDepartment();
    // Gives the keys to the panel's box of that name, where a new name is typed.
    void focusBox(const char* name);
    void showCurrentUser();
    void userPicked();
    // The shared list read again from the file and stood on the row the panel shows, before that
    // row is named in a question or written: false, and told, when another copy deleted it or none
    // was picked; the panel then shows no row, its box (`box`) keeping what the user typed.
    bool standOnShown(data::Recordset& rs, const QString& list, const std::optional<qint64>& shown,
                      const QString& gone, const QString& nonePicked, void (ControlPanelWindow::*showAgain)(),
                      const QString& box);
    bool standOnCourt();
    bool standOnDepartment();
    bool standOnUser();
    // After another window reopened a list of the panel, its grid highlights the row the boxes
    // show again, or none when that row is not among the rows listed.
    void highlightShownRow(data::Recordset& rs, const std::optional<qint64>& shown);
    void followReopens(data::Recordset& rs, std::optional<qint64>* shown);
    void tell(const QString& text);
    // The question before a delete, which names the row, "No" ready: true on "Sí".
    [[nodiscard]] bool askBeforeDeleting(const QString& question);

    bool followingLists_ = false;
    bool followingUsers_ = false;
    // The rows the boxes show, by their keys: every change or delete acts on these.
    std::optional<qint64> shownCourt_;
    std::optional<qint64> shownDepartment_;
    std::optional<qint64> shownUser_;
    // The user as the permission boxes were filled with it: a save writes the boxes the
    // administrator changed since, and a permission another copy stored meanwhile stays.
    data::RowAsRead shownUserRow_;
    FilledBoxes userBoxes_; // the permissions as they showed the user
    std::optional<qint64> shownFirm_;
    // The firm boxes' texts as they were filled: a store writes only what the user changed.
    FilledBoxes firmBoxes_;
    // The users the panel lists: every user for the administrator, the user's own row otherwise.
    QString usersList_;
    QVariantList usersListParams_;
    // The notice-days box: a text that is no whole number of days is told beside it as typed.
    QPointer<host::TypedValueGuard> noticeDays_;
};

} // namespace app
