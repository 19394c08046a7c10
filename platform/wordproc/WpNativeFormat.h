#pragma once
// The control's own document format (the body of a txm file): every block, fragment, table, list
// and picture with all of its formatting properties, the page set-up and the headers and footers.
// Binary, little-endian, starting with the signature "TVWPDOC1".

#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpSaveStream.h"

#include <QByteArray>
#include <QString>

namespace wordproc {

using NativeWriteInput = WpDocumentRefs;

struct NativeReadResult {
    bool ok = false;
    QString error;
    WpDocumentParts parts;
};

[[nodiscard]] QByteArray writeNative(const NativeWriteInput& in);
// The same with its pictures' bytes left to be read as it is written (WpSaveStream.h).
[[nodiscard]] WpWrittenFile writeNativeFile(const NativeWriteInput& in);
[[nodiscard]] NativeReadResult readNative(const QByteArray& data);

} // namespace wordproc
