// Text frames: boxes of text of a given size placed in the page, in the flow or floating at an edge
// with the text round them. A text frame is a frame of the document marked as one; its paragraphs
// are typed in like any others. Dotted lines show on screen where the frames are.

#include "wordproc/WpTextControl.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace wordproc {

namespace {

// Paints the marker lines of the text frames of the document the text item shows.
class WpFrameLinesItem : public QGraphicsItem {
public:
    explicit WpFrameLinesItem(QGraphicsTextItem* text) : text_(text) {
        setZValue(1);
        setAcceptedMouseButtons(Qt::NoButton);
        setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    }

    QRectF boundingRect() const override {
        // Everywhere the text can be; painting keeps to the exposed part.
        return QRectF(-1e5, -1e5, 2e5, 2e6);
    }

    void paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget*) override {
        const QTextDocument* doc = text_->document();
        if (!doc) return;
        const QPointF origin = text_->pos();
        // Only where the text item shows the body's text (other runs of sections are drawn apart).
        if (text_->flags() & QGraphicsItem::ItemClipsToShape)
            p->setClipPath(text_->mapToScene(text_->shape()));
        p->setPen(QPen(QColor(0x80, 0x80, 0x80), 0, Qt::DotLine));
        p->setBrush(Qt::NoBrush);
        std::vector<const QTextFrame*> frames{doc->rootFrame()};
        while (!frames.empty()) {
            const QTextFrame* f = frames.back();
            frames.pop_back();
            for (const QTextFrame* child : f->childFrames()) {
                frames.push_back(child);
                if (!isTextFrame(child)) continue;
                const QRectF r = doc->documentLayout()
                                     ->frameBoundingRect(const_cast<QTextFrame*>(child))
                                     .translated(origin);
                const double m = child->frameFormat().margin();
                const QRectF box = r.adjusted(m, m, -m, -m);
                if (box.intersects(option->exposedRect)) p->drawRect(box);
            }
        }
    }

private:
    QGraphicsTextItem* text_;
};

} // namespace

bool isTextFrame(const QTextFrame* frame) {
    return frame && frame->frameFormat().boolProperty(kTextFrameProperty);
}

QTextFrame* textFrameAt(const QTextCursor& cursor) {
    for (QTextFrame* f = cursor.currentFrame(); f; f = f->parentFrame())
        if (isTextFrame(f)) return f;
    return nullptr;
}

QTextFrameFormat textFrameFormat(int width, int height, int placement, int distance) {
    QTextFrameFormat f;
    f.setProperty(kTextFrameProperty, true);
    f.setWidth(QTextLength(QTextLength::FixedLength, twipsToLayout(std::clamp(width, 15, 31680))));
    // No height: the frame grows with its text.
    if (height > 0)
        f.setHeight(QTextLength(QTextLength::FixedLength, twipsToLayout(std::min(height, 31680))));
    f.setPosition(placement == WpPlaceLeft    ? QTextFrameFormat::FloatLeft
                  : placement == WpPlaceRight ? QTextFrameFormat::FloatRight
                                              : QTextFrameFormat::InFlow);
    f.setMargin(twipsToLayout(std::clamp(distance, 0, 5670)));
    f.setPadding(twipsToLayout(60));
    f.setBorder(0);
    return f;
}

bool WpTextControl::textFrameInsert(int position, int /*alignment*/, int /*x*/, int /*y*/, int width,
                                    int height, int wrap, int distL, int distT, int distR, int distB) {
    // A frame belongs to the body text.
    if (band_.kind != 0) headerFooterActivate(16);
    QTextCursor c = textCursor();
    if (position >= 0) c.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    // The distance to the text round a frame is one for every side: the largest asked for.
    const int distance = std::max({distL, distT, distR, distB, 0});
    const int placement = wrap == WpPlaceLeft || wrap == WpPlaceRight ? wrap : WpPlaceInline;
    c.beginEditBlock();
    c.clearSelection();
    QTextFrame* frame = c.insertFrame(textFrameFormat(width, height, placement, distance));
    c.endEditBlock();
    if (!frame) return false;
    setTextCursor(frame->firstCursorPosition());
    if (!frameLines_) {
        frameLines_ = new WpFrameLinesItem(textItem());
        frameLines_->setVisible(showFrameLines_);
        scene_->addItem(frameLines_);
    }
    return true;
}

void WpTextControl::setShowTextFrameLines(bool on) {
    showFrameLines_ = on;
    if (!frameLines_ && on) {
        frameLines_ = new WpFrameLinesItem(textItem());
        scene_->addItem(frameLines_);
    }
    if (frameLines_) frameLines_->setVisible(on);
    viewport()->update();
}

} // namespace wordproc
