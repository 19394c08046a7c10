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
    QTextDocument* doc = band_.kind != 0 ? headerFooter(band_.kind) : nullptr;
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
    // The first page of a document with a first-page header shows the other header elsewhere.
    if (page == 1 && page_.titlePage && pages > 1) page = 2;
    return std::clamp(page, 1, pages);
}

bool WpTextControl::enterBand(int kind, int page) {
    if (!headerFooter(kind)) setHeaderFooterParts(headerFooterParts() | kind);
    QTextDocument* doc = headerFooter(kind);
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
    band_.page = std::clamp(page, 1, pageCount());
    applyBandLayout(doc, page_);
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
    QTextDocument* body = parts_.body.get();
    QGraphicsTextItem* item = textItem();
    item->setDocument(body);
    item->setPos(0, 0);
    const int last = body->characterCount() - 1;
    QTextCursor c(body);
    c.setPosition(std::clamp(band_.bodyAnchor, 0, last));
    c.setPosition(std::clamp(band_.bodyPosition, 0, last), QTextCursor::KeepAnchor);
    item->setTextCursor(c);
    scene_->setFocusItem(item);
    scene_->update();
    lastPos_ = lastAnchor_ = -1;
    checkPosition();
    emit headerFooterLeft(kind);
}

void WpTextControl::placeBandItem() {
    QTextDocument* doc = band_.kind != 0 ? headerFooter(band_.kind) : nullptr;
    if (!doc) return;
    band_.page = std::clamp(band_.page, 1, pageCount());
    const double pageTop = (band_.page - 1) * twipsToLayout(page_.height);
    const double height = doc->documentLayout()->documentSize().height();
    const double y = isFooterKind(band_.kind) ? pageTop + twipsToLayout(page_.height - page_.footerY) - height
                                              : pageTop + twipsToLayout(page_.headerY);
    textItem()->setPos(twipsToLayout(page_.marginL), y);
    scene_->update();
}

int WpTextControl::bandKindAt(const QPointF& pos, int* page) const {
    if (viewLayout_ == WpViewDraft) return 0;
    const double w = twipsToLayout(page_.width);
    const double h = twipsToLayout(page_.height);
    if (pos.x() < 0 || pos.x() > w || pos.y() < 0) return 0;
    const int p = int(pos.y() / h) + 1;
    if (p > pageCount()) return 0;
    const double y = pos.y() - (p - 1) * h;
    const bool first = p == 1 && page_.titlePage;
    int kind = 0;
    if (y < twipsToLayout(page_.marginT))
        kind = first ? HfFirstHeader : HfHeader;
    else if (y > h - twipsToLayout(page_.marginB))
        kind = first ? HfFirstFooter : HfFooter;
    if (kind != 0 && page) *page = p;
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

void WpTextControl::paintPageBands(QPainter* p, int index, const QRectF& exposed) {
    const double w = twipsToLayout(page_.width);
    const double h = twipsToLayout(page_.height);
    const QRectF pageRect(0, index * h, w, h);
    const QTextDocument* edited = band_.kind != 0 ? headerFooter(band_.kind) : nullptr;
    if (edited) {
        // The body, which the text item does not show now, dimmed under the edited band.
        const QRectF clip = exposed.isEmpty() ? pageRect : pageRect.intersected(exposed);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        ctx.palette.setColor(QPalette::Text, Qt::black);
        p->save();
        p->setOpacity(0.45);
        p->setClipRect(clip);
        parts_.body->documentLayout()->draw(p, ctx);
        p->restore();
    }
    const WpDocumentRefs r = refs();
    const bool first = index == 0 && page_.titlePage;
    const QTextDocument* hdr = first ? r.firstHeader : r.header;
    const QTextDocument* ftr = first ? r.firstFooter : r.footer;
    if ((hdr && !hdr->isEmpty()) || (ftr && !ftr->isEmpty())) {
        // Headers and footers show in grey while the body is edited, in full while they are.
        p->save();
        p->setOpacity(edited ? 1.0 : 0.45);
        p->translate(0, index * h);
        p->setClipRect(QRectF(0, 0, w, h));
        paintBands(p, r, index + 1, edited && band_.page == index + 1 ? edited : nullptr);
        p->restore();
    }
    if (!edited) return;
    // The header and footer areas of the page, marked and named as word processors do.
    p->save();
    p->translate(0, index * h);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(10);
    p->setFont(f);
    const QColor mark(0x40, 0x70, 0xB0);
    auto band = [&](int kind, const QTextDocument* doc) {
        const double dh = doc ? doc->documentLayout()->documentSize().height() : 0;
        const bool footer = isFooterKind(kind);
        const double y =
            footer ? std::min(h - twipsToLayout(page_.marginB), h - twipsToLayout(page_.footerY) - dh)
                   : std::max(twipsToLayout(page_.marginT), twipsToLayout(page_.headerY) + dh);
        p->setPen(QPen(mark, 0, Qt::DashLine));
        p->drawLine(QPointF(0, y), QPointF(w, y));
        const QString name = bandName(kind);
        const QFontMetricsF fm(f);
        const QRectF label(twipsToLayout(page_.marginL) - 2, footer ? y : y - fm.height() - 2,
                           fm.horizontalAdvance(name) + 8, fm.height() + 2);
        p->fillRect(label, QColor(0xE4, 0xEC, 0xF7));
        p->setPen(mark);
        p->drawRect(label);
        p->drawText(label, Qt::AlignCenter, name);
    };
    band(first ? HfFirstHeader : HfHeader, hdr);
    band(first ? HfFirstFooter : HfFooter, ftr);
    p->restore();
}

} // namespace wordproc
