/*
 * Copies files and pictures between disk, memory and a recordset's current row, and words that
 * row's position. The writers only set the field and return a DbResult; calling update() stays
 * with the caller.
 */
#include "AdoServices.h"

#include "data/Recordset.h"
#include "data/RecordsetModels.h"
#include "host/OutsideFiles.h"
#include "host/Services.h"

#include <QBuffer>

namespace app {

data::DbResult PutImageInField(data::Recordset& recordset, const QString& field, const QString& fileName) {
    // Through the door of the user's files: never the firm's database, a pipe or a whole disk.
    const host::OutsideRead file = host::OutsideFiles::read(fileName, kMaxFieldFileBytes);
    // A refusal is already a full message for the user; a plain read failure gives just the
    // reason, so the file name is added.
    if (!file.ok())
        return data::DbResult::failure(
            file.refused ? file.refusal
                         : QStringLiteral("No se pudo leer el archivo %1: %2.").arg(fileName, file.refusal));
    return recordset.setValue(field, file.bytes);
}

data::DbResult PutLargeImageInField(data::Recordset& recordset, const QString& field,
                                    const QString& fileName) {
    return PutImageInField(recordset, field, fileName);
}

QImage GetImageFromField(const QVariant& value) {
    return data::imageFromBytes(value.toByteArray());
}

data::DbResult PutPictureInField(data::Recordset& recordset, const QString& field, const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The null test comes first, so save never runs on a null picture; either failure skips
    // setValue and the field stays as it was.
    data::DbResult result = picture.isNull() || !picture.save(&buffer, "BMP")
                                ? data::DbResult::failure(QStringLiteral("la imagen no pudo guardarse."))
                                : recordset.setValue(field, bytes);
    // The failure is told to the user here; callers need not report it again.
    if (!result.ok())
        host::MessageBoxes::show(QStringLiteral("ERROR: ") + result.message(), host::vbOKOnly, QString());
    return result;
}

QString RecordLocation(const data::Recordset& recordset, const QString& title) {
    if (!recordset.isOpen()) return QStringLiteral("VOID");
    // An empty recordset stands at both ends and returns here too. Otherwise title "Caso ",
    // position 3 and count 10 give "Caso 3 de 10".
    if (recordset.bof() || recordset.eof()) return QString();
    return title + QString::number(recordset.absolutePosition()) + QStringLiteral(" de ") +
           QString::number(recordset.recordCount());
}

} // namespace app
