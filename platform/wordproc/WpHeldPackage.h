#pragma once
// The package side of held pictures (WpHeldPicture.h), for the zip reader that makes them.

#include "wordproc/WpHeldPicture.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

typedef struct zip zip_t;

namespace wordproc {

class WpHeldPackage;

// Takes the open archive over, opened from the file at `path`; it is closed when the last picture
// held in it goes.
[[nodiscard]] std::shared_ptr<WpHeldPackage> holdPackage(zip_t* archive, const QString& path);

// A picture of the package: entry `index` of `bytes` bytes, whose header (`head`) gives `size`.
[[nodiscard]] WpHeldPicture holdPicture(const std::shared_ptr<WpHeldPackage>& package, quint64 index,
                                        qint64 bytes, QByteArray head, QSize size);

} // namespace wordproc
