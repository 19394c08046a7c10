#pragma once
// Word documents (DOCX): our own reader and writer of the WordprocessingML that the editor's
// documents use (paragraphs with their formatting, runs, lists, tables with merged cells and
// shading, nested tables, pictures, links, page breaks, headers and footers, the page set-up).
// The same parts in one XML file (the flat package) are the control's XML format.
//
// Reading never reaches out of the package: linked pictures and external parts are ignored, DTDs
// and entities beyond the XML built-ins are refused, and nesting and sizes are limited.

#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpZip.h"

#include <QByteArray>
#include <QString>
#include <QTextFormat>

namespace wordproc {

// The first number of a numbered list, where a document starts it at another number than 1 (an
// int on the list's format). Qt's lists number from 1 on the screen; the number is kept so that a
// document saved again still starts where its author started it.
inline constexpr int kListStartProperty = QTextFormat::UserProperty + 42;

struct DocxReadResult {
    bool ok = false;
    QString error;
    WpDocumentParts parts;
};

[[nodiscard]] QByteArray writeDocx(const WpDocumentRefs& doc);
// The same made ready to be written to its file, its pictures read as they go out (WpZip.h).
[[nodiscard]] ZipWriter writeDocxPackage(const WpDocumentRefs& doc);
[[nodiscard]] DocxReadResult readDocx(const QByteArray& bytes);
// The same from the file, read in place: its bytes are never held whole beside what is unpacked.
[[nodiscard]] DocxReadResult readDocxFile(const QString& path);

// The flat package: every part of the DOCX inside one pkg:package XML document, read whole as XML
// up to a quarter of a gigabyte.
inline constexpr qint64 kMaxFlatPackageBytes = qint64(256) << 20;
[[nodiscard]] QByteArray writeFlatXml(const WpDocumentRefs& doc);
[[nodiscard]] DocxReadResult readFlatXml(const QByteArray& bytes);

} // namespace wordproc
