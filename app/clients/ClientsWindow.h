#pragma once
// Form2, "Clientes": the client register. The record panel shows and edits one client; the
// searches, the lists and the buttons that act on "the selected client" fill the client grid; the
// case panel keeps the client's case files and the clients related to a case; the writings panel
// reads the writings the editor stored; other buttons lead to the case folder, the current
// account, the debtors, the agenda, a mail to the client and the client's documents folder.
//
// Every change or delete acts on the row the window shows, found by its key: the client loaded
// into the record panel, the case picked in the case grid.

#include "data/Recordset.h"
#include "forms/DesignedWindow.h"
#include "forms/FilledBoxes.h"

#include <QtGlobal>
#include <optional>

namespace app {

class ClientsWindow : public DesignedWindow {
    Q_OBJECT
public:
    explicit ClientsWindow(QWidget* parent = nullptr);

    // The selected client (clientes.autoinscrip; 0 = none). It outlives the window: opening the
    // window again still knows the client picked before.
    [[nodiscard]] static qint64 memoriainscrip();
    static void setMemoriainscrip(qint64 id);
    // 1 while a new case file is being entered.
    qint16 expedientenuevo = 0;

    // The client record.
    void limpiatodo();
    void trabatodo();
    void destrabatodo();
    void cargadatos();
    [[nodiscard]] data::DbResult guardadatos(data::Recordset& rs);
    void clientSelected(); // RowSelected of DataGrid2
    void newClient();      // "Nueva Cuenta"
    void saveClient();     // "Guardar"
    void deleteClient();   // "Eliminar Cuenta"
    [[nodiscard]] qint64 shownClient() const { return shownClient_; }

    // Searches.
    void searchTick(); // Timer2: leergrid3, then leergrid4
    void leergrid3();
    void leergrid4();
    void numberSearch(); // Change of XPText14

    // Case files.
    void openCasePanel();  // "Carpeta del Cliente"
    void caseSelected();   // RowSelected of DataGrid1
    void newCase();        // "Nuevo Expediente"
    void saveCase();       // "Guardar los Datos"
    void deleteCase();     // "Eliminar"
    void allCases();       // "Todos los expedientes"
    void leaveCasePanel(); // "Salir" of the case panel: asks about its unsaved typing, then closes it
    void closeCasePanel();
    void ReloadCaseRelations();
    [[nodiscard]] qint64 pickedCase() const { return pickedCase_; }

    // Related clients.
    void relatedSearchTick(); // Timer1: leergrid8, then leergrid9
    void leergrid8();
    void leergrid9();
    void addRelation();      // "Cargar datos"
    void relationSelected(); // RowSelected of DataGrid5
    void deleteRelation();   // "Eliminar" under the relations

    // Writings.
    void clientWritings();       // "Escritos del cliente"
    void writingSelected();      // RowSelected of DataGrid3
    void moveWriting(int where); // 0 first, 1 previous, 2 next, 3 last
    void getrecord2();
    void printWriting();                    // XPButton25
    void closeWritings();                   // "Sacar"
    void showPeriodPanel();                 // "Busqueda de Escritos por fecha"
    void periodSearch(bool byModification); // the two "Buscar"

    // Lists and printouts.
    void clientListing(int which); // 0 all, 1 active, 2 not active
    void printCases();             // "Imprimir" of the case panel

    // Other windows.
    void openCaseFolder(); // "Cedulas, Oficios,Mandamiento"
    void openLedger();     // "Cuenta Corriente"
    void openDebtors();    // "Recuperacion de deuda"
    void openAgenda();     // "Agenda"
    void mailClient();     // "Correo al cliente"
    void openDocuments();  // "Documentos digitalizados del cliente"

    void salir(); // "Salir"

    // The record panel's place for the scroll bar's value (twips from the viewport's top).
    [[nodiscard]] static int panelTopTwips(int value);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectControls();
    void setUpScroll();
    void placePanel();
    void bindClientGrid();
    // The record panel and the case panel follow the selected client: the panel shows the client
    // the grid holds as selected (a new client being entered stays), or is emptied and locked when
    // that client is not listed; an open case panel turns to the selected client's cases, or closes
    // when no client is selected.
    void followSelectedClient();
    // Before the card and the case panel turn to another client (or to a new one): their typing
    // is asked about as the window's exit asks; on "Cancelar" they stay, with their client selected.
    [[nodiscard]] bool mayLeaveShownClient(Dropping how = Dropping::Pick);
    void clearRecordPanel();
    // Lists the client's cases in the case grid with none picked: no row highlighted, the case
    // fields empty.
    void listCasesOf(qint64 clientId);
    void clearCaseFields();
    // No case picked: what acts on a picked case ("Cedulas, Oficios,Mandamiento") is disabled.
    void forgetPickedCase();
    // Puts rsexpediente on the picked case alone, as the windows opened for a case expect; false
    // when no case is picked or it is gone.
    bool standOnPickedCase();
    // Re-reads the selected client into rsCommand1 and the grid; true when exactly one row.
    bool rereadSelectedClient(const QString& refusal);
    // Puts rs on the row whose key column holds id: the current row, another listed row, or the
    // row read again by reopening rs with `reopen`. False when there is no such row.
    static bool standOn(data::Recordset& rs, const QString& keyColumn, qint64 id, const QString& reopenSql);
    void showWritingsList();
    void clearWritingShown();
    void fillCaseFields();
    void setCaseGridColumns(bool widths);
    // Puts rsrelacli on the picked relation, listed again when another list left it out; false
    // when none is picked or it is gone.
    bool standOnPickedRelation();
    qint64 shownClient_ = 0;               // the client loaded into the record panel
    qint64 panelClient_ = 0;               // the client of the case panel
    qint64 pickedCase_ = 0;                // the case picked in the case grid
    std::optional<qint64> pickedRelation_; // the relation picked in the relations grid (its row id)
    // The client and the case as the panels showed them when they were filled: a save stores the
    // boxes the user changed since, whatever another copy of the program stored meanwhile in the
    // others, and a value that shows otherwise than it is stored is never written back unasked.
    data::RowAsRead shownRow_;
    data::RowAsRead pickedCaseRow_;
    FilledBoxes clientBoxes_;
    FilledBoxes caseBoxes_;
};

void registerClients();

} // namespace app
