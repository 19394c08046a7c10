#pragma once
// Writer of Rich Text Format. The output is 7-bit text (Windows-1252 bytes and other characters
// are escaped), so it survives being stored as text in the database.

#include "wordproc/WpDocumentParts.h"

#include <QByteArray>

namespace wordproc {

using RtfWriteInput = WpDocumentRefs;

[[nodiscard]] QByteArray writeRtf(const RtfWriteInput& in);

} // namespace wordproc
