/*
 * Turns a system error number into a Spanish clause through a single switch; it keeps no state and
 * does not read errno, so a caller must save the number before another call changes it.
 */
#include "files/SystemErrors.h"

#include <cerrno>

namespace files {

QString systemErrorText(int error, const QString& folder) {
    switch (error) {
    case ENOSPC:
    // A used-up disk quota reads as a full disk, even if the disk itself has space left.
    case EDQUOT:
        return QStringLiteral("el disco está lleno");
    // The folder's text goes in as given: "la carpeta de datos" yields "el disco o la carpeta de
    // datos es de solo lectura".
    case EROFS:
        return QStringLiteral("el disco o %1 es de solo lectura").arg(folder);
    case EACCES:
    case EPERM:
        return QStringLiteral("el sistema no da permiso para hacerlo en %1").arg(folder);
    case EEXIST:
        return QStringLiteral("ya hay un archivo o una carpeta con ese nombre");
    case EISDIR:
        return QStringLiteral("es una carpeta");
    case ENOTDIR:
        return QStringLiteral("una parte del camino a %1 no es una carpeta").arg(folder);
    case ENOENT:
        return QStringLiteral("%1 no existe").arg(folder);
    case EIO:
        return QStringLiteral("el disco dio un error al leer o escribir");
    case EFBIG:
        return QStringLiteral("el archivo es más grande de lo que el disco admite");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("hay demasiados archivos abiertos");
    case ENAMETOOLONG:
        return QStringLiteral("el nombre de %1 es demasiado largo").arg(folder);
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("el archivo está en uso");
    case ENOMEM:
        return QStringLiteral("no hay memoria suficiente");
    case EXDEV:
        return QStringLiteral("el archivo y %1 están en discos distintos").arg(folder);
    case EMLINK:
        return QStringLiteral("el archivo ya tiene demasiados nombres");
    // On Linux ENOTSUP has this same value, so a case of its own would not compile.
    case EOPNOTSUPP:
        return QStringLiteral("el sistema de archivos de %1 no admite la operación").arg(folder);
    // Any number without a case, 0 included, still gives a text, never an empty one.
    default:
        return QStringLiteral("el sistema informó el error número %1").arg(error);
    }
}

} // namespace files
