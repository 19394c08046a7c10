#pragma once
// Writer of Rich Text Format. The output is 7-bit text (Windows-1252 bytes and other characters
// are escaped), so it survives being stored as text in the database.

#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpSaveStream.h"

#include <QByteArray>

namespace wordproc {

using RtfWriteInput = WpDocumentRefs;

[[nodiscard]] QByteArray writeRtf(const RtfWriteInput& in);
// The same with its pictures' bytes left to be read as it is written (WpSaveStream.h).
[[nodiscard]] WpWrittenFile writeRtfFile(const RtfWriteInput& in);

} // namespace wordproc
