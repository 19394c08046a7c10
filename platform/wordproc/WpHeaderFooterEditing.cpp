// Typing in headers and footers. While a header or footer is edited, the control's text item
// shows that document at its place on one page, so typing, the formatting bar, the clipboard and
// undo act on it as they act on the body; the pages then draw the body, dimmed, and the headers
// and footers of the other pages. A double click on the header or footer area of a page enters
// it, a click on the body or Esc leaves it.

#include "wordproc/WpPageRenderer.h"
#include "wordproc/WpTextControl.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

namespace wordproc {

namespace {

bool isBandKind(int kind) {
    return kind == HfHeader || kind == HfFirstHeader || kind == HfFooter || kind == HfFirstFooter;
}

bool isFooterKind(int kind) {
    return kind == HfFooter || kind == HfFirstFooter;
}

QString bandName(int kind) {
    switch (kind) {
    case HfFirstHeader:
        return QStringLiteral("Encabezado de la primera página");
    case HfFooter:
        return QStringLiteral("Pie de página");
    case HfFirstFooter:
        return QStringLiteral("Pie de la primera página");
    default:
        return QStringLiteral("Encabezado");
    }
}

} // namespace

QTextDocument* WpTextControl::editingDocument() const {
    QTextDocument* doc = band_.kind != 0 ? band_.doc.data() : nullptr;
    return doc ? doc : parts_.body.get();
}

bool WpTextControl::headerFooterActivate(int kind) {
    if (!isBandKind(kind)) {
        if (band_.kind == 0) return false;
        endBand();
        return true;
    }
    return enterBand(kind, bandPageFor(kind));
}

int WpTextControl::bandPageFor(int kind) const {
    const int pages = pageCount();
    if (kind == HfFirstHeader || kind == HfFirstFooter) return 1;
    // Switching between the header and the footer stays on the page being edited.
    int page = band_.kind != 0 ? band_.page : caretLocation()[0];
    // A page with the first-page header shows the other header on the page after it.
    if (pages > page && this->pages().page(page - 1).first) ++page;
    return std::clamp(page, 1, pages);
}

bool WpTextControl::enterBand(int kind, int page) {
    // The header or footer that page shows: its section's, or the one it takes from the sections
    // before it. One that no section has is added to the document's.
    page = std::clamp(page, 1, pageCount());
    auto shownOn = [this, kind, page] {
        const WpPagination& all = pages();
        return const_cast<QTextDocument*>(all.sections()[size_t(all.page(page - 1).section)].band(kind));
    };
    if (!shownOn()) setHeaderFooterParts(headerFooterParts() | kind);
    QTextDocument* doc = shownOn();
    if (!doc) return false;
    QGraphicsTextItem* item = textItem();
    if (band_.kind == 0) {
        const QTextCursor c = item->textCursor();
        band_.bodyPosition = c.position();
        band_.bodyAnchor = c.anchor();
    } else {
        disconnect(band_.changed);
        disconnect(band_.resized);
    }
    band_.kind = kind;
    band_.doc = doc;
    band_.page = page;
    applyBandLayout(doc, pages().page(page - 1).paper);
    if (item->document() != doc) {
        item->setDocument(doc);
        item->setTextCursor(QTextCursor(doc));
    }
    band_.changed = connect(doc, &QTextDocument::contentsChanged, this, [this] {
        if (!loading_) emit changed();
        checkPosition();
        // The same header or footer shows on the other pages.
        scene_->update();
    });
    band_.resized = connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                            [this] { placeBandItem(); });
    placeBandItem();
    scene_->setFocusItem(item);
    lastPos_ = lastAnchor_ = -1;
    checkPosition();
    ensureVisible(item->sceneBoundingRect(), 16, 16);
    emit headerFooterEntered(kind);
    return true;
}

void WpTextControl::endBand() {
    const int kind = band_.kind;
    if (kind == 0) return;
    disconnect(band_.changed);
    disconnect(band_.resized);
    band_.kind = 0;
    band_.doc = nullptr;
    QTextDocument* body = parts_.body.get();
    QGraphicsTextItem* item = textItem();
    item->setDocument(body);
    const int last = body->characterCount() - 1;
    QTextCursor c(body);
    c.setPosition(std::clamp(band_.bodyAnchor, 0, last));
    c.setPosition(std::clamp(band_.bodyPosition, 0, last), QTextCursor::KeepAnchor);
    item->setTextCursor(c);
    placeTextItem();
    scene_->setFocusItem(item);
    scene_->update();
    lastPos_ = lastAnchor_ = -1;
    checkPosition();
    emit headerFooterLeft(kind);
}

void WpTextControl::placeBandItem() {
    QTextDocument* doc = band_.kind != 0 ? band_.doc.data() : nullptr;
    if (!doc) return;
    if (makingPages_) {
        QMetaObject::invokeMethod(this, &WpTextControl::placeBandItem, Qt::QueuedConnection);
        return;
    }
    band_.page = std::clamp(band_.page, 1, pageCount());
    const QRectF sheet = pageSceneRect(band_.page);
    const WpPageSetup paper = pages().page(band_.page - 1).paper;
    const double height = doc->documentLayout()->documentSize().height();
    const double y = isFooterKind(band_.kind)
                         ? sheet.y() + twipsToLayout(paper.height - paper.footerY) - height
                         : sheet.y() + twipsToLayout(paper.headerY);
    textItem()->setPos(sheet.x() + twipsToLayout(paper.marginL), y);
    scene_->update();
}

int WpTextControl::bandKindAt(const QPointF& pos, int* page) const {
    if (viewLayout_ == WpViewDraft) return 0;
    const int index = pageAtScene(pos);
    if (index < 0) return 0;
    const QRectF sheet = pageSceneRect(index + 1);
    if (pos.x() < sheet.left() || pos.x() > sheet.right()) return 0;
    const WpPagination& all = pages();
    const WpPage& shown = all.page(index);
    // Above and below the text of the page: the run's margins, grown under tall headers.
    const WpPageSetup& laid = all.runs()[size_t(shown.run)].flowPage;
    const double y = pos.y() - sheet.y();
    int kind = 0;
    if (y < twipsToLayout(laid.marginT))
        kind = shown.first ? HfFirstHeader : HfHeader;
    else if (y > sheet.height() - twipsToLayout(laid.marginB))
        kind = shown.first ? HfFirstFooter : HfFooter;
    if (kind != 0 && page) *page = index + 1;
    return kind;
}

void WpTextControl::placeBandCaret(const QPointF& scenePos) {
    QGraphicsTextItem* item = textItem();
    const int at = item->document()->documentLayout()->hitTest(item->mapFromScene(scenePos), Qt::FuzzyHit);
    QTextCursor c(item->document());
    c.setPosition(at >= 0 ? at : item->document()->characterCount() - 1);
    item->setTextCursor(c);
    checkPosition();
}

bool WpTextControl::bandMousePress(QMouseEvent* event) {
    if (band_.kind == 0 || event->button() != Qt::LeftButton) return false;
    const QPointF pos = mapToScene(event->position().toPoint());
    QGraphicsTextItem* item = textItem();
    if (item->sceneBoundingRect().contains(pos)) return false; // typing place in the band
    int page = 1;
    const int kind = bandKindAt(pos, &page);
    if (kind == 0) {
        // A click on the body leaves the header or footer; the body takes the click.
        headerFooterActivate(16);
        return false;
    }
    if (kind != band_.kind || page != band_.page) enterBand(kind, page);
    placeBandCaret(pos);
    event->accept();
    return true;
}

void WpTextControl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPointF pos = mapToScene(event->position().toPoint());
    int page = 1;
    const int kind = event->button() == Qt::LeftButton ? bandKindAt(pos, &page) : 0;
    const bool inBand = band_.kind != 0 && textItem()->sceneBoundingRect().contains(pos);
    if (kind == 0 || inBand) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    // A double click on the header or footer area of a page puts the caret there.
    enterBand(kind, page);
    placeBandCaret(pos);
    event->accept();
}

void WpTextControl::paintPageBands(QPainter* p, const PageView& view, int index, const QRectF&) {
    const WpPage& shown = view.pages->page(index);
    const QRectF sheet = view.rects[size_t(index)];
    const WpPageSetup& paper = shown.paper;
    const double w = sheet.width();
    const double h = sheet.height();
    const QTextDocument* edited = band_.kind != 0 ? band_.doc.data() : nullptr;
    const QTextDocument* hdr = shown.header;
    const QTextDocument* ftr = shown.footer;
    if ((hdr && !hdr->isEmpty()) || (ftr && !ftr->isEmpty())) {
        // Headers and footers show in grey while the body is edited, in full while they are.
        p->save();
        p->setOpacity(edited ? 1.0 : 0.45);
        p->translate(sheet.topLeft());
        p->setClipRect(QRectF(0, 0, w, h));
        paintBands(p, shown, view.pages->count(), edited && band_.page == index + 1 ? edited : nullptr);
        p->restore();
    }
    if (!edited) return;
    // The header and footer areas of the page, marked and named as word processors do.
    p->save();
    p->translate(sheet.topLeft());
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(10);
    p->setFont(f);
    const QColor mark(0x40, 0x70, 0xB0);
    auto band = [&](int kind, const QTextDocument* doc) {
        const double dh = doc ? doc->documentLayout()->documentSize().height() : 0;
        const bool footer = isFooterKind(kind);
        const double y =
            footer ? std::min(h - twipsToLayout(paper.marginB), h - twipsToLayout(paper.footerY) - dh)
                   : std::max(twipsToLayout(paper.marginT), twipsToLayout(paper.headerY) + dh);
        p->setPen(QPen(mark, 0, Qt::DashLine));
        p->drawLine(QPointF(0, y), QPointF(w, y));
        const QString name = bandName(kind);
        const QFontMetricsF fm(f);
        const QRectF label(twipsToLayout(paper.marginL) - 2, footer ? y : y - fm.height() - 2,
                           fm.horizontalAdvance(name) + 8, fm.height() + 2);
        p->fillRect(label, QColor(0xE4, 0xEC, 0xF7));
        p->setPen(mark);
        p->drawRect(label);
        p->drawText(label, Qt::AlignCenter, name);
    };
    band(shown.first ? HfFirstHeader : HfHeader, hdr);
    band(shown.first ? HfFirstFooter : HfFooter, ftr);
    p->restore();
}

} // namespace wordproc
