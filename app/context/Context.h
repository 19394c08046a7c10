#pragma once
// The program-wide variables through which a window tells the next one what to work on (client,
// case, writing, mail message) and where to return. A window writes them before it shows the
// other window, which reads them in its load; nothing saves them and closing a window clears
// nothing. Ids (cases, notices, debtors, receipts) are 64-bit; the flags are small integers.

#include <QString>
#include <QtGlobal>

namespace app {

struct Context {
    // The current client, case and writing.
    QString ClienteActual;          // clientes.autoinscrip as text
    qint64 ExpedienteActual = 0;    // expediente.autoexpediente; 0 = no case
    QString AutosActual;            // the case's title
    QString NumExpedienteActual;    // the case's court file number as shown
    qint64 OficioRelacionado = 0;   // oficios.autoofi a new writing answers; 0 = none
    qint16 CargarEscritoActual = 0; // 1 = the editor loads the current rsescrito row on activation
    QString UsuarioActual;          // the logged-in user's name exactly as typed
    // The user name that may manage users: a setting (torvane.ini), read at start.
    QString NombreAdministrador = QStringLiteral("Jefeturaprima");

    // Which window to return to, and in which mode (1 or 0).
    qint16 ContextoCliente = 0;          // 1 = for the picked client and case; 0 = firm-wide
    qint16 CarpetaVuelveAClientes = 0;   // closing the case folder: 1 = clients window, 0 = main window
    qint16 CuentaCorrDesdePrincipal = 0; // client accounts opened by: 1 = main window, 0 = clients window
    qint16 DeudoresDesdePrincipal = 0;   // debtors window opened by: 1 = main window, 0 = clients window
    qint16 CCDeudorDesdePrincipal = 0;   // debtor accounts opened by: 1 = main window, 0 = debtors window
    qint16 AgendaDesdeCliente = 0;       // agenda opened by: 1 = clients window, 0 = main window
    QString PrefijoTarea;                // text put before a new agenda task
    qint16 MailDesdeEditor = 0;          // 1 = the client-mail menu was opened from the editor
    QString JuzgadoListado;              // court for the listings; "De todos los Juzgados" = all
    qint16 CuentaNueva = 0;              // 1 = the next "Guardar" adds a row
    qint64 UltimaEmision = 0;            // last receipt number issued (registro.Registro)
    qint64 DeudorActual = 0;             // deudaclientes.inscrip of the current debtor

    // The mail message EnviarMail sends.
    QString MailPara;
    QString MailCC; // nothing assigns it: always empty
    QString MailCCO;
    QString MailAsunto;
    QString MailCuerpo;

    // Set and never read; kept so that the windows can write them as they always did.
    qint16 OpcionCarpeta = 0;
    QString DepartamentoListado;
    qint16 OrigenEditor = 0;
    qint32 BajaUsuario = 0;

    // The editor's own flags (writings grid mode, new writing, new template): 0 at start.
    qint16 ModoGrillaEscritos = 0;
    qint16 EscritoNuevo = 0;
    qint16 PlantillaNueva = 0;
};

// The one instance of the program, alive from start to end.
[[nodiscard]] Context& context();
// Back to the start values (tests; the program never does this).
void resetContext();

} // namespace app
