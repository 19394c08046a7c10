#pragma once
// Moving files and pictures into and out of binary fields of the shared recordsets, and a
// recordset's position as a short text. A field written here holds the file's bytes exactly.

#include "data/DbResult.h"

#include <QImage>
#include <QString>
#include <QVariant>

namespace data {
class Recordset;
}

namespace app {

// A file larger than this is no picture or file a field keeps.
inline constexpr qint64 kMaxFieldFileBytes = qint64(64) << 20;

// The whole file becomes the field's value (the caller updates the row). A file that cannot be
// read, or that no reader may have (the firm's database, one over kMaxFieldFileBytes:
// host::OutsideFiles), leaves the field as it was.
[[nodiscard]] data::DbResult PutImageInField(data::Recordset& recordset, const QString& field,
                                             const QString& fileName);
// The same, for large files: the field ends with the same bytes.
[[nodiscard]] data::DbResult PutLargeImageInField(data::Recordset& recordset, const QString& field,
                                                  const QString& fileName);
// The picture held by the field (BMP, GIF, JPEG, PNG); null when empty or no picture.
[[nodiscard]] QImage GetImageFromField(const QVariant& value);
[[nodiscard]] inline QImage GetLargeImageFromField(const QVariant& value) {
    return GetImageFromField(value);
}
// Stores a picture as the bytes of a BMP file.
[[nodiscard]] data::DbResult PutPictureInField(data::Recordset& recordset, const QString& field,
                                               const QImage& picture);
// Title followed by "position de count"; empty at BOF/EOF; "VOID" when the recordset is closed.
[[nodiscard]] QString RecordLocation(const data::Recordset& recordset, const QString& title);

} // namespace app
