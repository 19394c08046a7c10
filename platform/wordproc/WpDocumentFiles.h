#pragma once
// The door of every document file the control and the editor read (open, insert, a link's
// targets): what is no document of its format is refused at once, from the file's size and its
// first bytes, before it is read whole or handed to a reader. Without it a database picked in
// "Abrir" was read as plain text: minutes of a frozen window and gigabytes of memory before the
// page count refused it. The firm's own database files, and what is no file to read, are refused
// before that by the host's door (host/OutsideFiles.h), without being opened at all.

#include "host/OutsideFiles.h"

#include <QString>

namespace wordproc {

// The most bytes a file of the format (WpFormat) may have. Text and web pages beyond 32 MB are more
// pages than a document may have; a package or RTF carries pictures, within the zip reader's limits
// (WpZip.h); the flat package, read whole as XML, a quarter of a gigabyte.
[[nodiscard]] qint64 maxDocumentFileBytes(int format);

// Why the file is not read as a document of `format`, in Spanish, naming it; empty when it may be:
// the host's refusal, a file larger than the format takes, a database, and bytes in what must be
// text (a plain text, page, stylesheet or RTF holds no zero byte, but after the mark of UTF-16),
// or a Word package that is no zip.
[[nodiscard]] QString documentFileRefusal(const QString& path, int format);

// Why a file of `format` of `size` bytes, as a save would write it, could not be read here again
// ("ocuparía … MB, y lo más que se lee …", to follow the file's name); empty when its size is read.
[[nodiscard]] QString reopenRefusal(int format, qint64 size);

// The whole file for the reader of `format`, refused as documentFileRefusal() refuses it.
[[nodiscard]] host::OutsideRead readDocumentFile(const QString& path, int format);

} // namespace wordproc
