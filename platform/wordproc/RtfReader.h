#pragma once
// Reader of Rich Text Format, the storage format of every writing and template.
// It builds a complete new document; on bad input it reports why in Spanish and builds nothing.

#include "wordproc/WpDocumentParts.h"

#include <QByteArray>
#include <QString>

namespace wordproc {

struct RtfReadResult {
    bool ok = false;
    QString error; // Spanish, for the user
    WpDocumentParts parts;
};

[[nodiscard]] RtfReadResult readRtf(const QByteArray& data);

// Whether the bytes start like an RTF document (after optional blanks).
[[nodiscard]] bool looksLikeRtf(const QByteArray& data);

} // namespace wordproc
