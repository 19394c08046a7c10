#pragma once
// Documents as other word processors write them, with what this editor shows differently or not
// at all: pictures of kinds other than PNG and JPEG (GIF, BMP, a Windows metafile, one linked to
// a file), comments, tracked insertions and deletions, and footnotes.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <utility>

class QTextDocument;

namespace wptest {

// A picture of 8 x 6 pixels of one colour, with the top left pixel black.
QByteArray gifPicture(QColor colour);
QByteArray bmpPicture(QColor colour);

// A DOCX whose one picture is `picture`, stored as media/image1.<suffix>; with `vml`, placed as
// older Word versions place it (w:pict and v:imagedata), else as a drawing; `packed` deflates it
// in the package, as Word does.
QByteArray docxWithPicture(const QByteArray& picture, const QString& suffix, bool vml, bool packed = false);
// A DOCX of one paragraph with the JPEG pictures, each stored as it is.
QByteArray docxWithPictures(const QList<QByteArray>& jpegs);
// A DOCX of one paragraph with the pictures, each stored as media/imageN.<its suffix>, deflated in
// the package when `packed`.
QByteArray docxWithPictureFiles(const QList<std::pair<QByteArray, QString>>& pictures, bool packed = false);

// A DOCX of one paragraph showing the one picture `times` times (a seal in every margin), the
// picture stored once.
QByteArray docxWithPictureShown(const QByteArray& picture, const QString& suffix, int times);

// Pictures as damaged files come: a sound PNG of a stamp; the same with a byte of its data changed
// after it was written (its checksum no longer matches); with its compressed data broken under a
// checksum made over the damage; and a JPEG cut short after its header.
QByteArray stampPng();
QByteArray pngWithChangedByte();
QByteArray pngWithBrokenData();
QByteArray jpegCutAfterItsHeader();
// Damage inside a JPEG's scan, its markers whole: the stamp as JPEG (sound), with a stretch of its
// compressed data overwritten by other bytes (the reader draws noise from there on), and with a
// marker no JPEG has in the middle of it (the reader stops there).
QByteArray stampJpeg();
QByteArray jpegWithNoiseInItsScan();
QByteArray jpegWithAStrayMarkerInItsScan();
// The stamp as JPEG with a header Qt's reader gives no size for, as some scanners and programs
// write one: its rows given after its data (the frame header says 0 rows, a DNL marker after the
// scan says how many), or more columns than the reader takes (65,535).
QByteArray jpegWithRowsAfterItsData();
QByteArray jpegOfTooManyColumns();
// The stamp as PNG with a chunk of `type` (one the picture can do without: "tEXt", "gAMA", a
// private "prVt") whose checksum is wrong.
QByteArray pngWithBadChecksumOn(const QByteArray& type);

// A DOCX whose text box holds a line and a table of two rows ("Expediente" | "1234/2024",
// "Juzgado" | "Civil 5"), between two paragraphs of the body.
QByteArray docxWithTableInABox();
// A DOCX of text boxes nested `depth` deep (each in the one around it), "Centro" in the last.
QByteArray docxWithBoxesNested(int depth);

// A PNG picture padded with a private chunk of `padding` zero bytes, as some programs pad theirs.
QByteArray pngPadded(const QByteArray& png, qint64 padding);

// RTF whose one picture is a device-independent bitmap (\dibitmap), from a BMP file's bytes.
QByteArray rtfWithDib(const QByteArray& bmp);
// An HTML page whose one picture is carried as a data URL of `mime`.
QByteArray htmlWithPicture(const QByteArray& picture, const QByteArray& mime);

// What the documents below hold that the editor does not keep as it came, with the texts they
// carry: two comments, one tracked insertion of kInsertedText and two deletions of
// kDeletedText, one footnote of kFootnoteText, one picture in a Windows metafile and, in the
// DOCX, one picture linked to a file outside it.
inline constexpr const char* kInsertedText = "texto agregado con control de cambios";
inline constexpr const char* kDeletedText = "texto eliminado con control de cambios";
inline constexpr const char* kFootnoteText = "Conforme surge de fojas 12 del expediente.";
QByteArray docxWithEverythingNotKept();
QByteArray rtfWithEverythingNotKept();

// A court's form as Word writes its content controls (w:sdt): a table of three rows of three cells,
// where a cell is a drop-down list ("Juzgado" | "Body copy" | "Civil 5"), a row is a repeating
// section ("Expediente" | "1234/2024" | "Fojas 12"), and a cell's paragraph and a run in another
// are plain-text and date controls ("Actor" | "Perez 14/12/2026" | ""); then a paragraph that is
// a control of its own, "Fin del formulario".
QByteArray docxFormWithContentControls();
// A DOCX of three pages ("Foja 1" to "Foja 3") whose header and footer differ on the first page
// (w:titlePg) and on even pages (w:evenAndOddHeaders), as Word writes a brief printed on both
// sides: "Encabezado primera", "Encabezado impar", "Encabezado par", "Pie primera", "Pie impar",
// "Pie par".
QByteArray docxWithEvenPageHeaders();
// The same without the even pages' own and with a section that says nothing of its paper (no
// w:pgSz nor w:pgMar, as the format allows: Word takes its defaults), only w:titlePg and its
// references.
QByteArray docxWithFirstPageHeaderAndNoPageSize();
// "Foja 1" to "Foja 3" in a section whose properties are `properties` alone.
QByteArray docxWithSectionSaying(const QByteArray& properties);
// The same in RTF (\titlepg, \facingp, \headerf, \headerl and \headerr, and their footers), the
// left pages' written first when `leftFirst`.
QByteArray rtfWithEvenPageHeaders(bool leftFirst);
// A DOCX whose picture stands in the body between two paragraphs, outside any (w:pict of VML
// straight in w:body, as some libraries write a scanned page), `picture` stored as media/image1.png.
QByteArray docxWithPictureBetweenParagraphs(const QByteArray& picture);
// A DOCX with parts the editor cannot read: a piece of HTML carried whole (w:altChunk) and an
// equation (m:oMath), between paragraphs of text.
QByteArray docxWithUnreadParts();

// The pictures a document's body holds, as the bytes it keeps of them, in their order.
QList<QByteArray> picturesKeptIn(const QTextDocument* doc);

} // namespace wptest
