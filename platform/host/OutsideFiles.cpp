/*
 * Decides whether a file the user named may be read, and reads it up to a limit. Both read and
 * head go through readAtMost, which asks refusal first and opens the file only after that check
 * passes. What counts as a database or firm file is settled by the files layer, whose list
 * protectDatabase extends, so the database must be registered before its files can be recognised
 * by that list.
 */
#include "OutsideFiles.h"

#include "files/FileWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace host {

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

bool identityOf(const QByteArray& path, struct stat* st) {
    // stat follows symbolic links, so the type checks see the target and not the link.
    return ::stat(path.constData(), st) == 0;
}

QString firmFileRefusal(const QString& path) {
    return QStringLiteral("%1 es un archivo de la base de datos del estudio: el programa no lo abre "
                          "como documento ni como imagen, porque abrirlo pondría en riesgo los datos "
                          "guardados.")
        .arg(shown(path));
}

} // namespace

void OutsideFiles::protectDatabase(const QString& databasePath) {
    files::protectDatabase(databasePath);
}

QStringList OutsideFiles::protectedFiles() {
    QStringList list;
    for (const QString& db : files::protectedDatabases())
        list << files::companionsOf(db);
    return list;
}

bool OutsideFiles::isFirmFile(const QString& path) {
    return files::isFirmFile(path);
}

QString OutsideFiles::refusal(const QString& path) {
    if (path.isEmpty()) return {};
    struct stat st {};
    // Empty here means only that there is nothing to refuse; readAtMost then runs its own stat and
    // reports the system's reason.
    if (!identityOf(QFile::encodeName(path), &st)) return {}; // the reader tells what is missing
    // Asked before the wider isFirmFile, which covers database files too, so that they get the
    // sentence about the firm's data.
    if (files::isDatabaseFile(path)) return firmFileRefusal(path);
    if (files::isFirmFile(path))
        return QStringLiteral("%1 está abierto por el programa mismo (es un archivo de sus datos): no se "
                              "abre como documento ni como imagen.")
            .arg(shown(path));
    // A folder is no regular file either, so it must be tested first to get its own message.
    if (S_ISDIR(st.st_mode)) return QStringLiteral("%1 es una carpeta, no un archivo.").arg(shown(path));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 no es un archivo que se pueda leer: es un dispositivo, una tubería o un "
                              "enchufe del sistema.")
            .arg(shown(path));
    return {};
}

QString OutsideFiles::tooLarge(const QString& path, qint64 size, qint64 maxBytes) {
    const QLocale spanish(QLocale::Spanish, QLocale::Argentina);
    const auto megabytes = [&](qint64 bytes) {
        // Below 10 MB one decimal is shown, with the Argentine comma: 1572864 bytes give "1,5" and
        // 20971520 give "20".
        return spanish.toString(double(bytes) / (1024.0 * 1024.0), 'f', bytes < (qint64(10) << 20) ? 1 : 0);
    };
    return QStringLiteral("%1 es demasiado grande para abrirse aquí: tiene %2 MB y lo más que se lee "
                          "son %3 MB.")
        .arg(shown(path), megabytes(size), megabytes(maxBytes));
}

namespace {

OutsideRead readAtMost(const QString& path, qint64 maxBytes, bool wholeOnly) {
    OutsideRead r;
    if (path.isEmpty()) {
        r.refusal = QStringLiteral("no se indicó ningún archivo");
        return r;
    }
    // The refused flag separates a full sentence naming the file from the bare system reasons
    // below.
    if (r.refusal = OutsideFiles::refusal(path); !r.ok()) {
        r.refused = true;
        return r;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        r.refusal = QString::fromLocal8Bit(std::strerror(errno));
        return r;
    }
    // Only a whole read is refused by size; head may take the start of a file of any length.
    if (wholeOnly && st.st_size > maxBytes) {
        r.refusal = OutsideFiles::tooLarge(path, st.st_size, maxBytes);
        r.refused = true;
        return r;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        r.refusal = file.errorString();
        return r;
    }
    // A file that grew since it was looked at is read no further than a byte past what is taken.
    r.bytes = file.read(wholeOnly ? maxBytes + 1 : maxBytes);
    // The extra byte requested reveals growth after the stat: with a limit of 10, a file now
    // holding 12 yields 11 bytes and is refused. The bytes are cleared so that no partial content
    // goes out with a refusal.
    if (wholeOnly && r.bytes.size() > maxBytes) {
        r.refusal = OutsideFiles::tooLarge(path, file.size(), maxBytes);
        r.refused = true;
        r.bytes.clear();
    }
    return r;
}

} // namespace

OutsideRead OutsideFiles::read(const QString& path, qint64 maxBytes) {
    return readAtMost(path, maxBytes, true);
}

OutsideRead OutsideFiles::head(const QString& path, qint64 bytes) {
    return readAtMost(path, bytes, false);
}

} // namespace host
