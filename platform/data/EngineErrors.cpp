/*
 * Turns SQLite result codes into Spanish sentences for the user and sends the engine's own wording
 * to the log. engineFailureText() picks the sentence; toldFileInUse() and toldFirmTaken() later
 * recognise two of them by searching a message's text. Those two sentences thus serve as markers:
 * a caller may add words around them but must keep them whole.
 */
#include "EngineErrors.h"

#include "Workstation.h"

#include <sqlite3.h>

namespace data {

Q_LOGGING_CATEGORY(lcDatabase, "torvane.database", QtInfoMsg)

QString fileInUseText() {
    return QStringLiteral("La base de datos está en uso por otra copia del programa (o por otro "
                          "programa) y no se liberó a tiempo. Espere un momento e intente de nuevo.");
}

bool toldFileInUse(const QString& message) {
    return message.contains(fileInUseText());
}

bool toldFirmTaken(const QString& message) {
    const QString lost = claimed::lostText();
    // The empty text has to be ruled out first: contains() with an empty string is true for any
    // message.
    return !lost.isEmpty() && message.contains(lost);
}

QString engineFailureText(int code) {
    // Once another workstation took the firm every failure of the engine here comes of it.
    if (QString lost = claimed::lostText(); !lost.isEmpty()) return lost;
    // Extended codes that need a sentence of their own are matched while the code is whole.
    // SQLITE_IOERR_NOMEM is 3082, and 3082 & 0xFF is 10, SQLITE_IOERR: the second switch alone
    // would blame the disk for a lack of memory.
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        return QStringLiteral("Ya existe un registro con ese mismo dato, que no puede repetirse.");
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return QStringLiteral("El cambio dejaría datos sin el registro al que pertenecen (por ejemplo, una "
                              "cédula sin su expediente), o borraría un registro del que dependen otros.");
    case SQLITE_CONSTRAINT_NOTNULL:
        return QStringLiteral("Falta un dato obligatorio.");
    case SQLITE_IOERR_NOMEM:
        return QStringLiteral("No hay memoria suficiente para completar la operación.");
    default:
        break;
    }
    // The low byte is the primary code, so variants not named above fall in with their kind:
    // SQLITE_BUSY_SNAPSHOT, 517, gives 5, SQLITE_BUSY.
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return fileInUseText();
    case SQLITE_READONLY:
        return QStringLiteral("La base de datos no se puede modificar: el archivo o su carpeta son de sólo "
                              "lectura. Revise los permisos e intente de nuevo.");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("El sistema no permite modificar la base de datos. Revise los permisos del "
                              "archivo.");
    case SQLITE_FULL:
        return QStringLiteral("No queda espacio en el disco para la base de datos. Libere espacio e intente "
                              "de nuevo.");
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return QStringLiteral("No se pudo leer o escribir el archivo de la base de datos (un error del "
                              "disco o del sistema de archivos).");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("La base de datos está dañada. Cierre el programa, revise el archivo con "
                              "\"torvane --check\" y, si informa daños, recupere la última copia de "
                              "seguridad.");
    // Takes the constraint kinds not picked out above, such as a CHECK rule (275 & 0xFF is 19).
    case SQLITE_CONSTRAINT:
        return QStringLiteral("Un dato no cumple las reglas de la base de datos.");
    case SQLITE_NOMEM:
        return QStringLiteral("No hay memoria suficiente para completar la operación.");
    case SQLITE_TOOBIG:
        return QStringLiteral("El dato es demasiado grande para guardarlo en la base de datos.");
    case SQLITE_INTERRUPT:
        return QStringLiteral("La operación fue interrumpida.");
    // SQLITE_ERROR ends here, among others; the caller needs words of its own when the text is
    // empty.
    default:
        return {};
    }
}

void logEngineFailure(int code, const QString& engineText, const QString& doing) {
    // The texts go in as %s arguments, so a percent sign in them is not read as a format.
    if (doing.isEmpty())
        qCWarning(lcDatabase, "%s (código %d)", qUtf8Printable(engineText), code);
    else
        qCWarning(lcDatabase, "%s: %s (código %d)", qUtf8Printable(doing), qUtf8Printable(engineText), code);
}

} // namespace data
