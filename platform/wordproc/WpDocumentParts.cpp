#include "wordproc/WpDocumentParts.h"

#include "wordproc/WpImages.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTextFrame>
#include <QUrl>

#include <cmath>

namespace wordproc {

namespace {

// The layout measures on a fixed 96-dpi device, so a page holds the same lines on every screen and
// printer; drawing scales from there.
QPaintDevice* layoutDevice() {
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(3780); // 96 dpi
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return &device;
}

class WpTextDocument : public QTextDocument {
public:
    WpTextDocument() {
        // Qt lays a document out as soon as it gets its layout, and a measuring device given to the
        // layout afterwards is used only from the next change on: the device is given as the
        // layout is made, before that first pass.
        connect(this, &QTextDocument::documentLayoutChanged, this, [this] {
            documentLayout()->setPaintDevice(layoutDevice());
            installPictureDrawing(this);
        });
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        // Pictures of HTML documents may come inline as data URLs.
        if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("data")) {
            const QByteArray url = name.toEncoded();
            const int comma = url.indexOf(',');
            if (comma > 0 && url.left(comma).endsWith(";base64")) {
                // Kept as its bytes, as pictures are (see WpImages.h), once checked to be one.
                const QByteArray bytes = keptPicture(QByteArray::fromBase64(url.mid(comma + 1))).bytes;
                if (bytes.isEmpty() || !pictureFits(bytes)) return {};
                addResource(type, name, bytes);
                return bytes;
            }
            return {};
        }
        // Only in-memory resources: a document never reaches out to files or the network.
        return {};
    }
};

} // namespace

namespace {
// The header or footer of that kind of a document's parts or of a section's.
template <typename Parts> std::unique_ptr<QTextDocument>& bandSlot(Parts& parts, int kind) {
    switch (kind) {
    case HfFirstHeader:
        return parts.firstHeader;
    case HfFooter:
        return parts.footer;
    case HfFirstFooter:
        return parts.firstFooter;
    default:
        return parts.header;
    }
}
} // namespace

std::unique_ptr<QTextDocument>& WpDocumentParts::slot(int kind) {
    return bandSlot(*this, kind);
}

std::unique_ptr<QTextDocument>& WpBands::slot(int kind) {
    return bandSlot(*this, kind);
}

const QTextDocument* WpBands::at(int kind) const {
    return const_cast<WpBands*>(this)->slot(kind).get();
}

WpDocumentRefs refsOf(const WpDocumentParts& p) {
    return WpDocumentRefs{p.body.get(),        p.header.get(), p.footer.get(), p.firstHeader.get(),
                          p.firstFooter.get(), p.page,         &p.sectionBands};
}

std::unique_ptr<QTextDocument> newWpDocument() {
    // No layout yet: readers fill the document first and it is laid out once, when shown.
    auto doc = std::make_unique<WpTextDocument>();
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(12);
    doc->setDefaultFont(f);
    doc->setIndentWidth(twipsToLayout(720));
    doc->setDocumentMargin(0);
    return doc;
}

double textWidthPx(const WpPageSetup& page) {
    return std::max(1.0, twipsToLayout(page.width - page.marginL - page.marginR));
}

void ensureLayoutDevice(QTextDocument* doc) {
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    if (layout->paintDevice() == layoutDevice()) return;
    // A document made elsewhere, already laid out on another device: laid out again on ours.
    layout->setPaintDevice(layoutDevice());
    doc->markContentsDirty(0, doc->characterCount());
}

void applyBandLayout(QTextDocument* band, const WpPageSetup& page) {
    const double width = textWidthPx(page);
    if (std::abs(band->textWidth() - width) > 0.01) band->setTextWidth(width);
    ensureLayoutDevice(band);
}

const QTextDocument* bandForPage(const QTextDocument* band, const WpPageSetup& page,
                                 std::unique_ptr<QTextDocument>& copy) {
    auto* laid = const_cast<QTextDocument*>(band);
    if (band->textWidth() > 0 && std::abs(band->textWidth() - textWidthPx(page)) > 0.01) {
        copy.reset(band->clone());
        installPictureDrawing(copy.get());
        laid = copy.get();
    }
    applyBandLayout(laid, page);
    return laid;
}

void applyPageSetup(QTextDocument* doc, const WpPageSetup& page) {
    QTextFrameFormat ff = doc->rootFrame()->frameFormat();
    ff.setLeftMargin(twipsToLayout(page.marginL));
    ff.setRightMargin(twipsToLayout(page.marginR));
    ff.setTopMargin(twipsToLayout(page.marginT));
    ff.setBottomMargin(twipsToLayout(page.marginB));
    ff.setPadding(0);
    ff.setBorder(0);
    if (ff != doc->rootFrame()->frameFormat()) doc->rootFrame()->setFrameFormat(ff);
    const QSizeF size(twipsToLayout(page.width), twipsToLayout(page.height));
    if (doc->pageSize() != size) doc->setPageSize(size);
}

void applyPageLayout(QTextDocument* doc, const WpPageSetup& page) {
    applyPageSetup(doc, page);
    ensureLayoutDevice(doc);
}

} // namespace wordproc
