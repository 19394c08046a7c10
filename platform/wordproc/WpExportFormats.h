#pragma once
// What the control's writers need beyond the document: PDF security (passwords and permission
// flags applied to the finished PDF), the HTML stylesheet in its four placements, and Word 97-2003
// documents through an office suite's converter found at run time.

#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpImages.h"

#include <QByteArray>
#include <QIODevice>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace wordproc {

// The control's export settings these writers read.
enum WpExportSettingIndex : int {
    WpExportStylesheetFile = 8,
    WpExportStylesheetMode = 9,
    WpExportPdfPermissions = 10,
    WpExportPdfOwnerPassword = 11,
    WpExportPdfUserPassword = 12,
};

// PDF permission flags as the options dialog sums them.
enum WpPdfPermission : int {
    WpPdfComment = 1,
    WpPdfFillForms = 2,
    WpPdfAccessibility = 4,
    WpPdfAssemble = 8,
    WpPdfExtract = 16,
    WpPdfModifyOther = 32,
    WpPdfPrintHigh = 64,
    WpPdfPrintLow = 128,
};

struct PdfSecurity {
    QString userPassword;  // opens the document; empty: opens freely
    QString ownerPassword; // guards the permissions; empty: everything allowed
    int permissions = 0;
    [[nodiscard]] bool active() const { return !userPassword.isEmpty() || !ownerPassword.isEmpty(); }
};

// Encrypts a PDF (AES-256) with the passwords and permissions; nullopt and a Spanish message when
// the PDF cannot be read or written.
[[nodiscard]] std::optional<QByteArray> securePdf(const QByteArray& pdf, const PdfSecurity& security,
                                                  QString* error);
// The same from the PDF file at `path` to `out`, read from the file as it is written, never whole
// in memory; false and a Spanish message when it cannot be read or written.
[[nodiscard]] bool securePdfFile(const QString& path, QIODevice* out, const PdfSecurity& security,
                                 QString* error);

// Puts JPEG and PNG pictures into a PDF in place of the markers drawn for them (see
// WpPdfPictures in WpImages.h) and writes it to `out`: JPEG as the pictures' own bytes (grey,
// colour or CMYK), PNG as their own compressed rows where a PDF reads them so (see pdfImageOfPng
// in WpPngPicture.h). The pictures' bytes go from the document to `out` as the PDF is written,
// never copied whole (a JPEG held where it lies is read as it goes out, once). `keepGoing` is told
// how many pictures are in and answers false to stop. A picture held where it lies that does not
// read whole as it goes in (its file changed after the look before the export), or is found
// damaged inside then, stops the writing: `damaged` gets it, and what was written is no PDF.
enum class PdfPictures {
    Written,
    NotPlaced,  // the PDF could not be read, a marker is missing or a picture is damaged: nothing written
    Stopped,    // nothing written
    NotWritten, // `out` refused what was written
    Damaged,    // a held picture did not read whole or sound as it went in
};
[[nodiscard]] PdfPictures embedPdfPictures(const QByteArray& pdf, const QList<WpPictureBytes>& pictures,
                                           QIODevice* out,
                                           const std::function<bool(int done, int total)>& keepGoing = {},
                                           QSet<QString>* damaged = nullptr);

// The stylesheet of a document: the page, the default font and the paragraph defaults.
[[nodiscard]] QString documentStylesheet(const WpDocumentRefs& doc);

// HTML of the document with its stylesheet placed by mode (0 none, 1 inline, 2 and 3 linked to
// `stylesheetHref`).
[[nodiscard]] QByteArray htmlWithStylesheet(const QString& html, const QString& css, int mode,
                                            const QString& stylesheetHref);

// The converter program of an installed office suite ("soffice"), empty when there is none. Tests
// may point it elsewhere.
[[nodiscard]] QString officeConverter();
void setOfficeConverter(const QString& program);

// Converts bytes of one file type into another ("doc" to "docx" and back) through the converter;
// nullopt with a Spanish message when there is no converter or the conversion failed.
[[nodiscard]] std::optional<QByteArray> convertWithOffice(const QByteArray& bytes, const QString& fromSuffix,
                                                          const QString& toFilter, const QString& toSuffix,
                                                          QString* error);

} // namespace wordproc
