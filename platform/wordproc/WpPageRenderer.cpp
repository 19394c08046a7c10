#include "wordproc/WpPageRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include "wordproc/WpExportFormats.h"
#include "wordproc/WpFieldCodes.h"
#include "wordproc/WpFields.h"
#include "wordproc/WpIdleJudge.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpPageFields.h"
#include "wordproc/WpRowKeeping.h"

#include <map>
#include <memory>
#include <vector>

#include <cmath>

namespace wordproc {

int pageCountOf(const QTextDocument* body) {
    return body ? std::max(1, body->pageCount()) : 1;
}

namespace {

void paintFlow(QPainter* p, const QTextDocument* doc, const QRectF& clip, const ParagraphFrames& frames) {
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = clip;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    drawEndingRows(p, doc, clip, [&] { doc->documentLayout()->draw(p, ctx); });
    frames.paint(p, clip);
}

// A copy of a header or footer with its page-number fields showing this page.
std::unique_ptr<QTextDocument> withPageNumbers(const QTextDocument* doc, const WpPage& page, int pages) {
    std::unique_ptr<QTextDocument> copy(doc->clone());
    installPictureDrawing(copy.get());
    showPageNumbers(copy.get(), [&page, pages](const WpPageField& field) {
        return pageFieldText(field.format, page, pages);
    });
    return copy;
}

// Headers and footers flow over the width between the side margins.
void paintBand(QPainter* p, const QTextDocument* doc, const WpPage& shown, bool footer, int pages) {
    if (!doc || doc->isEmpty()) return;
    const WpPageSetup& page = shown.paper;
    std::unique_ptr<QTextDocument> numbered;
    if (mayHavePageFields(doc)) {
        numbered = withPageNumbers(doc, shown, pages);
        doc = numbered.get();
    }
    std::unique_ptr<QTextDocument> atWidth;
    auto* band = const_cast<QTextDocument*>(bandForPage(doc, page, atWidth));
    const double width = textWidthPx(page);
    const double h = band->documentLayout()->documentSize().height();
    const double y = footer ? twipsToLayout(page.height - page.footerY) - h : twipsToLayout(page.headerY);
    p->save();
    p->translate(twipsToLayout(page.marginL), y);
    paintFlow(p, band, QRectF(0, 0, width, h), ParagraphFrames(band));
    p->restore();
}

// The paragraph frames of each layout the pages draw, found once.
class FramesOfFlows {
public:
    const ParagraphFrames& of(const QTextDocument* flow) {
        auto it = frames_.find(flow);
        if (it == frames_.end()) it = frames_.emplace(flow, std::make_unique<ParagraphFrames>(flow)).first;
        return *it->second;
    }

private:
    std::map<const QTextDocument*, std::unique_ptr<ParagraphFrames>> frames_;
};

} // namespace

void paintBands(QPainter* p, const WpPage& page, int pages, const QTextDocument* skip) {
    if (page.header != skip) paintBand(p, page.header, page, false, pages);
    if (page.footer != skip) paintBand(p, page.footer, page, true, pages);
}

int pageCountOf(const WpDocumentRefs& doc) {
    if (!doc.body) return 1;
    return std::max(1, WpPagination(doc).count());
}

namespace {

void paintPageWith(QPainter* p, const WpPagination& pages, int number, FramesOfFlows& frames) {
    const WpPage& page = pages.page(number - 1);
    if (!page.flow) return;
    const double w = twipsToLayout(page.paper.width);
    const double h = twipsToLayout(page.paper.height);
    const double flowH = page.flow->pageSize().height();
    p->save();
    p->setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
    paintBands(p, page, pages.count());
    p->translate(0, -page.flowPage * flowH);
    paintFlow(p, page.flow, QRectF(0, page.flowPage * flowH, w, h), frames.of(page.flow));
    p->restore();
}

} // namespace

void paintPage(QPainter* p, const WpPagination& pages, int page) {
    FramesOfFlows frames;
    paintPageWith(p, pages, page, frames);
}

void paintPage(QPainter* p, const WpDocumentRefs& doc, int page) {
    if (!doc.body) return;
    paintPage(p, WpPagination(doc), page);
}

QImage renderPageImage(const WpPagination& pages, int page, int zoomPercent) {
    const WpPageSetup& paper = pages.page(page - 1).paper;
    const double z = std::clamp(zoomPercent, 1, 1000) / 100.0;
    const QSize size(std::max(1, int(std::ceil(twipsToLayout(paper.width) * z))),
                     std::max(1, int(std::ceil(twipsToLayout(paper.height) * z))));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(z, z);
    paintPage(&p, pages, page);
    return img;
}

QImage renderPageImage(const WpDocumentRefs& doc, int page, int zoomPercent) {
    return renderPageImage(WpPagination(doc), page, zoomPercent);
}

QPageLayout pageLayoutOf(const WpPageSetup& page) {
    const bool wide = page.width > page.height;
    const double w = (wide ? page.height : page.width) / 1440.0;
    const double h = (wide ? page.width : page.height) / 1440.0;
    const QPageSize size(QSizeF(w, h), QPageSize::Inch, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

namespace {

// Qt lets go of a paragraph's shaping once it is laid out, and shapes the whole paragraph again
// each time any of its lines is drawn: a paragraph that runs over hundreds of pages (a court's
// page of links split by line breaks) cost every page all of its text. While the pages are drawn
// the shaping of such paragraphs is kept, and let go again after.
class KeptShaping {
public:
    explicit KeptShaping(const QTextDocument* body) {
        if (!body) return;
        for (QTextBlock b = body->begin(); b.isValid(); b = b.next())
            if (b.length() > kLongParagraph && b.layout() && !b.layout()->cacheEnabled()) {
                b.layout()->setCacheEnabled(true);
                kept_.push_back(b.layout());
            }
    }
    ~KeptShaping() {
        for (QTextLayout* layout : kept_)
            layout->setCacheEnabled(false);
    }
    KeptShaping(const KeptShaping&) = delete;
    KeptShaping& operator=(const KeptShaping&) = delete;

private:
    static constexpr int kLongParagraph = 8192;
    std::vector<QTextLayout*> kept_;
};

} // namespace

bool paintPages(QPagedPaintDevice* device, const WpPagination& pages, int from, int to, int copies,
                QString* error, const WpProgress& progress) {
    const int count = std::max(1, pages.count());
    from = std::max(1, from);
    to = std::min(count, to);
    if (from > to || copies < 1) {
        if (error) *error = QStringLiteral("No hay páginas para imprimir en el intervalo pedido.");
        return false;
    }
    // Each sheet takes its page's paper: set before the painting starts, and before each new page.
    WpPageSetup paper = pages.page(from - 1).paper;
    device->setPageLayout(pageLayoutOf(paper));
    QPainter p;
    if (!p.begin(device)) {
        if (error) *error = QStringLiteral("No se puede imprimir: la impresora no está disponible.");
        return false;
    }
    const KeptShaping shaping(pages.refs().body);
    FramesOfFlows frames;
    // The pictures the question before the job counted: left out, as it said. Into a PDF that
    // takes its pictures as their own bytes, a picture held where it lies is read, and judged, as
    // it goes in (writePdf()), not here as well.
    const QSet<QString> leftOutHere = picturesLeftOutOfPrint(pages.refs(), !WpPdfPictures::active());
    const WpPicturesLeftOut leftOut(leftOutHere);
    bool firstSheet = true;
    const int sheets = (to - from + 1) * copies;
    for (int c = 0; c < copies; ++c) {
        for (int page = from; page <= to; ++page) {
            if (progress && !progress(c * (to - from + 1) + page - from, sheets)) {
                if (error) *error = QString();
                p.end();
                return false;
            }
            if (!firstSheet) {
                const WpPageSetup& next = pages.page(page - 1).paper;
                if (next.width != paper.width || next.height != paper.height) {
                    paper = next;
                    device->setPageLayout(pageLayoutOf(paper));
                }
                if (!device->newPage()) {
                    if (error)
                        *error = QStringLiteral("No se puede imprimir: la impresora rechazó una página.");
                    p.end();
                    return false;
                }
            }
            firstSheet = false;
            // The device's resolution as it stands for this sheet.
            const double scale = device->logicalDpiX() / 96.0;
            p.save();
            p.scale(scale, scale);
            paintPageWith(&p, pages, page, frames);
            p.restore();
        }
    }
    // A page held where it lies that did not read whole as it was drawn (its file changed after
    // the question before the job) came out blank: the print does not go without it unasked.
    for (const WpHeldPicture& held : heldPicturesOf(pages.refs())) {
        if (!held.foundDamaged() || leftOutHere.contains(held.name()) ||
            WpPicturesLeftOut::leftOut(held.name()))
            continue;
        if (auto* printer = dynamic_cast<QPrinter*>(device)) (void)printer->abort();
        p.end();
        if (error)
            *error =
                QStringLiteral("Una imagen del documento ya no se pudo leer entera del archivo del que se "
                               "abrió (otro programa lo cambió mientras se imprimía): no se imprimió el "
                               "documento.");
        return false;
    }
    return p.end();
}

bool paintPages(QPagedPaintDevice* device, const WpDocumentRefs& doc, int from, int to, int copies,
                QString* error, const WpProgress& progress) {
    return paintPages(device, WpPagination(doc), from, to, copies, error, progress);
}

namespace {
QByteArray paintPdf(const WpPagination& doc, const QString& title, const WpProgress& progress) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Torvane"));
        pdf.setResolution(600);
        if (!paintPages(&pdf, doc, 1, doc.count(), 1, nullptr, progress)) return {};
    }
    return bytes;
}
} // namespace

namespace {
// The pictures a document shows, each once however often it is shown, with the part that holds it.
QList<std::pair<const QTextDocument*, QTextImageFormat>> picturesOf(const WpDocumentRefs& doc) {
    QSet<QString> names;
    QList<std::pair<const QTextDocument*, QTextImageFormat>> pictures;
    std::vector<const QTextDocument*> parts{doc.body, doc.header, doc.footer, doc.firstHeader,
                                            doc.firstFooter};
    if (doc.sectionBands)
        for (const auto& [number, bands] : *doc.sectionBands)
            for (int kind : {HfHeader, HfFirstHeader, HfFooter, HfFirstFooter})
                parts.push_back(bands.at(kind));
    for (const QTextDocument* part : parts) {
        if (!part) continue;
        for (QTextBlock b = part->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                    if (!names.contains(f.name())) pictures.append({part, f});
                    names.insert(f.name());
                }
    }
    return pictures;
}

int picturesIn(const WpDocumentRefs& doc) {
    return int(picturesOf(doc).size());
}
} // namespace

QSet<QString> picturesLeftOutOfPrint(const WpDocumentRefs& doc, bool readHeld, const WpProgress& progress,
                                     bool* stopped) {
    const QList<std::pair<const QTextDocument*, QTextImageFormat>> pictures = picturesOf(doc);
    QSet<QString> names;
    // Small pictures (a logo, a signature, a stamp) are inflated or decoded through, larger ones
    // checked by their chunks and segments, within a fraction of a second.
    qint64 inflateBudget = qint64(64) << 20;
    if (readHeld) {
        // A print or an export reads every page it shows: every scanned page is judged first.
        const QList<bool> sound = picturesDecode(pictures, inflateBudget, true, progress, stopped);
        for (qsizetype i = 0; i < pictures.size(); ++i)
            if (!sound[i]) names.insert(pictures[i].second.name());
        return names;
    }
    if (stopped) *stopped = false;
    for (const auto& [part, format] : pictures)
        if (!pictureDecodes(part, format, &inflateBudget, readHeld)) names.insert(format.name());
    return names;
}

int picturesThatCannotPrint(const WpDocumentRefs& doc, bool readHeld) {
    return int(picturesLeftOutOfPrint(doc, readHeld).size());
}

QList<WpHeldPicture> heldPicturesOf(const WpDocumentRefs& doc) {
    QList<WpHeldPicture> held;
    for (const auto& [part, format] : picturesOf(doc))
        if (WpHeldPicture picture = heldPictureOf(format); !picture.isNull()) held.append(std::move(picture));
    return held;
}

int picturesASaveCannotWriteWhole(const WpDocumentRefs& doc, const WpProgress& progress, bool* stopped) {
    const QList<WpHeldPicture> held = heldPicturesOf(doc);
    const bool looked = lookAtHeldPages(held, false, progress);
    if (stopped) *stopped = !looked;
    // Each page of a file changed since its open was read again just now.
    QSet<QString> names;
    for (const WpHeldPicture& picture : held)
        if (picture.foundDamaged()) names.insert(picture.name());
    return int(names.size());
}

bool writePdf(QIODevice* out, const WpDocumentRefs& doc, const QString& title, const WpProgress& progress,
              bool* stopped, QSet<QString>* damaged) {
    bool stop = false;
    const WpPagination pagination(doc);
    const int pages = pagination.count();
    const int total = pages + (progress ? picturesIn(doc) : 0);
    const auto step = [&](int done) {
        stop = stop || (progress && !progress(std::min(done, total), total));
        return !stop;
    };
    const auto finished = [&](bool written) {
        if (stopped) *stopped = stop;
        if (written && !stop) step(total);
        return written && !stop;
    };
    QByteArray bytes;
    QList<WpPictureBytes> pictures;
    {
        WpPdfPictures markers;
        bytes = paintPdf(pagination, title, [&](int done, int) { return step(done); });
        pictures = markers.pictures();
    }
    if (bytes.isEmpty()) return finished(false);
    if (!pictures.isEmpty()) {
        switch (embedPdfPictures(
            bytes, pictures, out, [&](int done, int) { return step(pages + done); }, damaged)) {
        case PdfPictures::Written:
            return finished(true);
        case PdfPictures::Stopped:
        case PdfPictures::NotWritten:
        case PdfPictures::Damaged:
            return finished(false);
        case PdfPictures::NotPlaced:
            // Should the pictures not go in as they are, they are drawn decoded.
            bytes = paintPdf(pagination, title, [&](int done, int) { return step(done); });
            if (bytes.isEmpty()) return finished(false);
            break;
        }
    }
    return finished(out->write(bytes) == bytes.size());
}

QByteArray writePdf(const WpDocumentRefs& doc, const QString& title, const WpProgress& progress,
                    bool* stopped, QSet<QString>* damaged) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return writePdf(&buffer, doc, title, progress, stopped, damaged) ? bytes : QByteArray();
}

} // namespace wordproc
