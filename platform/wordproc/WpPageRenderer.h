#pragma once
// Drawing whole pages of a document: one page into a painter or an image at a zoom, printing a
// range of pages, and the PDF copy of the document. Pages are drawn the same way everywhere.

#include "wordproc/WpHeldPicture.h"
#include "wordproc/WpPages.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class QPainter;
class QPagedPaintDevice;
class QPageLayout;

namespace wordproc {

// The pages of a body's own layout.
[[nodiscard]] int pageCountOf(const QTextDocument* body);
// The pages of a document, its sections laid out each on its own page.
[[nodiscard]] int pageCountOf(const WpDocumentRefs& doc);

// Paints page `page` (from 1) in layout pixels, the page's top-left corner at the painter's
// origin: header, body and footer, no page background.
void paintPage(QPainter* painter, const WpDocumentRefs& doc, int page);
void paintPage(QPainter* painter, const WpPagination& pages, int page);

// Only the header and footer of a page of a document of `pages` pages; `skip` (the one being
// edited) is left out.
void paintBands(QPainter* painter, const WpPage& page, int pages, const QTextDocument* skip = nullptr);

// The page on white at `zoomPercent` (100: 96 dots per inch), of the size of its paper.
[[nodiscard]] QImage renderPageImage(const WpDocumentRefs& doc, int page, int zoomPercent);
[[nodiscard]] QImage renderPageImage(const WpPagination& pages, int page, int zoomPercent);

// Told how far a long piece of work has come, `done` of `total` steps; answers false to stop it.
using WpProgress = std::function<bool(int done, int total)>;

// Paints pages `from`..`to` `copies` times on a paged device (printer, PDF), each sheet of its
// page's paper. False with a reason when nothing could be painted, or when `progress`, told of each
// page, stopped it.
bool paintPages(QPagedPaintDevice* device, const WpDocumentRefs& doc, int from, int to, int copies,
                QString* error, const WpProgress& progress = {});
bool paintPages(QPagedPaintDevice* device, const WpPagination& pages, int from, int to, int copies,
                QString* error, const WpProgress& progress = {});

// The paper of the page set-up, without printer margins.
[[nodiscard]] QPageLayout pageLayoutOf(const WpPageSetup& page);

// The pictures of the document that no device can draw (damaged, or of a kind that cannot be
// read), counted before a print goes so that the user hears of them first. Without `readHeld`,
// pictures held where they lie (WpHeldPicture.h) are judged by what was found of them: the open of
// a scanned court file reads none of its pages.
[[nodiscard]] int picturesThatCannotPrint(const WpDocumentRefs& doc, bool readHeld = true);
// Their names (of their image formats): what every print and PDF leaves out (paintPages()). With
// `readHeld`, what a print or an export asks about once before it goes: every page held where it
// lies is judged first (lookAtHeldPages(), WpIdleJudge.h), told by `progress`, which stops it by
// answering false (`stopped` then set, and the names are of no use).
[[nodiscard]] QSet<QString> picturesLeftOutOfPrint(const WpDocumentRefs& doc, bool readHeld = true,
                                                   const WpProgress& progress = {}, bool* stopped = nullptr);
// The pictures of the document that a save cannot write whole, and leaves out: those held where they
// lie that no longer read whole (WpHeldPicture::fileAsOpened(): their file was cut, emptied or written
// over since it was opened, or a page was found damaged), counted before a save so that the user is
// asked first. A file changed since its open is read through for it, told by `progress`.
[[nodiscard]] int picturesASaveCannotWriteWhole(const WpDocumentRefs& doc, const WpProgress& progress = {},
                                                bool* stopped = nullptr);
// The pictures of a document held where they lie, each once, in the order its parts show them.
[[nodiscard]] QList<WpHeldPicture> heldPicturesOf(const WpDocumentRefs& doc);

// The document as PDF, written to `out` as it is made: the pictures go from the document to `out`
// without a copy of the whole, each read once (a page held where it lies is checked against its
// checksum as it goes in). `progress` is told of the pages drawn and then of the pictures put in
// (steps: pages, then pictures); false when it stopped the work (`stopped` then set), `out`
// refused what was written, or a held picture did not read whole or sound as it went in
// (`damaged` gets it: what was written is no PDF). What a WpPicturesLeftOut names is left out.
[[nodiscard]] bool writePdf(QIODevice* out, const WpDocumentRefs& doc, const QString& title,
                            const WpProgress& progress = {}, bool* stopped = nullptr,
                            QSet<QString>* damaged = nullptr);
// The same as bytes; empty when stopped or failed.
[[nodiscard]] QByteArray writePdf(const WpDocumentRefs& doc, const QString& title,
                                  const WpProgress& progress = {}, bool* stopped = nullptr,
                                  QSet<QString>* damaged = nullptr);

} // namespace wordproc
