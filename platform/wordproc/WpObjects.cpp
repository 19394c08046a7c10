// Pictures and section breaks in the control: inserting a picture file, the object the user picks,
// selecting a picture by a click, the selected object's size and placement, and section breaks.

#include "host/OutsideFiles.h"
#include "host/Services.h"
#include "wordproc/WpImages.h"
#include "wordproc/WpTextControl.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QGraphicsTextItem>
#include <QImage>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

#include <cmath>

namespace wordproc {

namespace {

// A picture file larger than this is no picture a letter carries.
constexpr qint64 kMaxInsertedPictureBytes = qint64(64) << 20;

// Told both when the bytes give no picture to keep and when no image format could be made of them.
const QString kNotAPicture = QStringLiteral("el archivo no es una imagen que se pueda leer");

int twipsOf(double px) {
    return layoutToTwips(px);
}

// A placement other than left or right counts as in the line.
QTextFrameFormat::Position positionOf(int placement) {
    if (placement == WpPlaceLeft) return QTextFrameFormat::FloatLeft;
    if (placement == WpPlaceRight) return QTextFrameFormat::FloatRight;
    return QTextFrameFormat::InFlow;
}

// The way back from positionOf(). It takes an int because a picture carries its float as a plain
// property, which reads 0, the value of InFlow, when it is not set.
int placementOf(int position) {
    if (position == QTextFrameFormat::FloatLeft) return WpPlaceLeft;
    if (position == QTextFrameFormat::FloatRight) return WpPlaceRight;
    return WpPlaceInline;
}

// The picture selected alone, as a one-character selection; a null cursor otherwise.
QTextCursor selectedPicture(const QTextCursor& c) {
    // A picture is a single character of the text, so any other length of selection cannot be one
    // picture alone.
    if (c.selectionEnd() - c.selectionStart() != 1) return {};
    QTextCursor at(c.document());
    // A cursor's format is that of the character before it, so the picture is asked for from its
    // far end.
    at.setPosition(c.selectionEnd());
    if (!at.charFormat().isImageFormat()) return {};
    // The cursor returned ends up before the picture with its anchor after it. Its own
    // charFormat() may therefore be a neighbour's, and callers that need the picture's format set
    // another cursor at selectionEnd().
    at.setPosition(c.selectionStart(), QTextCursor::KeepAnchor);
    return at;
}

// When the picture's own size cannot be had, the size it is shown at stands in for it.
QSizeF naturalSize(const QTextDocument* doc, const QTextImageFormat& f) {
    const QSize size = pictureSize(doc, f);
    return size.isValid() ? QSizeF(size) : QSizeF(f.width(), f.height());
}

} // namespace

QString WpTextControl::imageFilters() const {
    return QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp *.gif);;PNG (*.png);;JPEG (*.jpg *.jpeg);;"
                          "Mapa de bits (*.bmp);;GIF (*.gif);;Todos los archivos (*)");
}

// Inserts at the given position, or at the cursor when it is negative. On failure it returns false
// with the reason in lastError_ and no text changed. Alignment, offsets and distances have no
// effect here.
bool WpTextControl::imageInsert(const QString& file, int position, int /*alignment*/, int /*x*/, int /*y*/,
                                int scaleX, int scaleY, int wrap, int /*distL*/, int /*distT*/, int /*distR*/,
                                int /*distB*/) {
    lastError_.clear();
    // Through the door of the user's files: never the firm's database, a pipe or a whole disk.
    const host::OutsideRead read = host::OutsideFiles::read(file, kMaxInsertedPictureBytes);
    if (!read.ok()) {
        lastError_ = read.refusal;
        return false;
    }
    // Other picture formats go into the document as PNG.
    const WpImageData picture = keptPicture(read.bytes);
    if (picture.bytes.isEmpty()) {
        lastError_ = kNotAPicture;
        return false;
    }
    QTextDocument* doc = editingDocument();
    QTextImageFormat format = makeImageFormat(doc, picture.bytes, picture.kind);
    if (format.name().isEmpty()) {
        lastError_ = kNotAPicture;
        return false;
    }
    // A picture wider than the text goes in at the text's width, its proportions kept.
    double w = format.width() * std::clamp(scaleX, 1, 1000) / 100.0;
    // Scales are percentages held between 1 and 1000, so a scale of 0 counts as 1 %.
    double h = format.height() * std::clamp(scaleY, 1, 1000) / 100.0;
    const double room = textWidthPx(sectionPageAt(textCursor().position()));
    // A picture of 300 x 200 at 200 % is 600 x 400; with room for 450 its height becomes 400 * 450
    // / 600 = 300. The height goes first, since it needs the width before it is cut down.
    if (w > room) {
        h *= room / w;
        w = room;
    }
    format.setWidth(w);
    format.setHeight(h);
    // A picture in the line is left without the property, which reads back as in the line.
    if (wrap == WpPlaceLeft || wrap == WpPlaceRight)
        format.setProperty(QTextFormat::CssFloat, positionOf(wrap));
    QTextCursor c = textCursor();
    // Setting a position drops the selection, so the selected text is replaced only when the
    // picture goes in at the cursor. The last valid position is one less than the character count,
    // which includes the final paragraph mark.
    if (position >= 0) c.setPosition(std::clamp(position, 0, doc->characterCount() - 1));
    c.insertImage(format);
    setTextCursor(c);
    return true;
}

// Asks for a file and leaves the rest to imageInsert(). A cancelled dialog also returns false but
// leaves lastError_ empty, which tells it from a failure.
bool WpTextControl::objectInsert(int /*kind*/, int /*source*/, int position, int alignment, int x, int y,
                                 int scaleX, int scaleY, int wrap, int distL, int distT, int distR,
                                 int distB) {
    lastError_.clear();
    const QString file =
        host::FileDialogs::openFile(QStringLiteral("Insertar objeto"), QString(), imageFilters(), this);
    if (file.isEmpty()) return false; // cancelled
    return imageInsert(file, position, alignment, x, y, scaleX, scaleY, wrap, distL, distT, distR, distB);
}

// Returns 0 for no such object. A picture's position is given plus one, so that one at the very
// start of the document gives 1 and is not taken for none.
int WpTextControl::selectedObject(int kind) const {
    const QTextCursor c = textCursor();
    if (kind == WpObjectImage) {
        const QTextCursor picture = selectedPicture(c);
        return picture.isNull() ? 0 : picture.selectionStart() + 1;
    }
    if (kind == WpObjectTextFrame) {
        const QTextFrame* frame = textFrameAt(c);
        return frame ? frame->firstPosition() : 0;
    }
    return 0; // objects of other programs are never in a document here
}

// A selected picture goes before the text frame it may stand in. A frame has no size of its own
// apart from the one it is given, so its natural size repeats that.
std::optional<WpObjectSettings> WpTextControl::selectedObjectSettings() const {
    const QTextCursor c = textCursor();
    WpObjectSettings s;
    if (const QTextCursor picture = selectedPicture(c); !picture.isNull()) {
        QTextCursor at(c.document());
        at.setPosition(picture.selectionEnd());
        const QTextImageFormat f = at.charFormat().toImageFormat();
        const QSizeF natural = naturalSize(c.document(), f);
        s.kind = WpObjectImage;
        s.naturalWidth = twipsOf(natural.width());
        s.naturalHeight = twipsOf(natural.height());
        // A format without a width or height shows the picture at its natural one.
        s.width = f.width() > 0 ? twipsOf(f.width()) : s.naturalWidth;
        s.height = f.height() > 0 ? twipsOf(f.height()) : s.naturalHeight;
        s.placement = placementOf(f.intProperty(QTextFormat::CssFloat));
        return s;
    }
    if (const QTextFrame* frame = textFrameAt(c)) {
        const QTextFrameFormat f = frame->frameFormat();
        s.kind = WpObjectTextFrame;
        s.width = twipsOf(f.width().rawValue());
        s.height = twipsOf(f.height().rawValue());
        s.naturalWidth = s.width;
        s.naturalHeight = s.height;
        s.placement = placementOf(f.position());
        s.distance = twipsOf(f.margin());
        return s;
    }
    return std::nullopt;
}

// What is selected decides what changes; the kind in the settings is not looked at. Sizes are held
// between 15 and 31680 twips (22 inches), and the distance is applied to frames only.
bool WpTextControl::setSelectedObjectSettings(const WpObjectSettings& s) {
    const QTextCursor c = textCursor();
    const double w = twipsToLayout(std::clamp(s.width, 15, 31680));
    const double h = twipsToLayout(std::clamp(s.height, 15, 31680));
    if (QTextCursor picture = selectedPicture(c); !picture.isNull()) {
        QTextCursor at(c.document());
        at.setPosition(picture.selectionEnd());
        QTextImageFormat f = at.charFormat().toImageFormat();
        f.setWidth(w);
        f.setHeight(h);
        if (s.placement == WpPlaceInline)
            f.clearProperty(QTextFormat::CssFloat);
        else
            f.setProperty(QTextFormat::CssFloat, positionOf(s.placement));
        // The new format was started from the picture's own, so it still names the same picture
        // after replacing the old one.
        picture.setCharFormat(f);
        // The picture is selected again, so a further change finds it.
        setTextCursor(picture);
        return true;
    }
    if (QTextFrame* frame = textFrameAt(c)) {
        QTextFrameFormat f = frame->frameFormat();
        f.setWidth(QTextLength(QTextLength::FixedLength, w));
        f.setHeight(QTextLength(QTextLength::FixedLength, h));
        f.setPosition(positionOf(s.placement));
        f.setMargin(twipsToLayout(std::clamp(s.distance, 0, 5670)));
        frame->setFrameFormat(f);
        // The text after a frame flows round it anew.
        QTextDocument* doc = frame->document();
        // One before the frame's first position is the frame's own opening character, so the frame
        // itself is laid out again too.
        doc->markContentsDirty(frame->firstPosition() - 1, doc->characterCount() - frame->firstPosition());
        viewport()->update();
        return true;
    }
    return false;
}

// The break is a property of the first paragraph of the new section, not a character: with the
// cursor between "ab" and "cd", "ab" stays and "cd" begins the section. A kind other than a new
// line counts as a new page.
bool WpTextControl::addSectionBreak(int kind, int position) {
    // Sections belong to the body; a header or footer has none.
    if (band_.kind != 0) return false;
    const int start = kind == WpSectionNewLine ? WpSectionNewLine : WpSectionNewPage;
    QTextCursor c = textCursor();
    if (position >= 0) c.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    // Removing the selection, splitting the paragraph and marking it are undone in one step.
    c.beginEditBlock();
    c.removeSelectedText();
    c.insertBlock();
    QTextBlockFormat bf = c.blockFormat();
    bf.setProperty(kSectionBreakProperty, start);
    // The policy is set for a new line as well, because the new paragraph copies the format of the
    // one it was split from and could bring a page break with it.
    bf.setPageBreakPolicy(start == WpSectionNewPage ? QTextFormat::PageBreak_AlwaysBefore
                                                    : QTextFormat::PageBreak_Auto);
    c.setBlockFormat(bf);
    c.endEditBlock();
    setTextCursor(c);
    return true;
}

// A paragraph split from the first one of a section copies its break, which would start a second
// section. This takes the break off the paragraph the cursor is in, so it has to run right after
// the split, while that is the last edit to join. The document's first paragraph is left alone.
void WpTextControl::keepBreakWithFirstParagraph() {
    QTextCursor c = textCursor();
    QTextBlockFormat bf = c.blockFormat();
    if (!c.block().previous().isValid() || (!bf.hasProperty(kSectionBreakProperty) &&
                                            !(bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)))
        return;
    // The section's page and its headers and footers go with the break, as they mean something
    // only on a paragraph that starts a section.
    for (int property : {kSectionBreakProperty, kSectionPageProperty, kSectionBandsProperty})
        bf.clearProperty(property);
    bf.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    c.joinPreviousEditBlock(); // one undo step with the new paragraph
    c.setBlockFormat(bf);
    c.endEditBlock();
}

void WpTextControl::selectClickedObject(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::ShiftModifier)) return;
    QGraphicsTextItem* item = textItem();
    QTextDocument* doc = item->document();
    const QPointF local = item->mapFromScene(mapToScene(event->position().toPoint()));
    const int hit = doc->documentLayout()->hitTest(local, Qt::FuzzyHit);
    // The hit is the nearest place for a cursor, which may be on either side of the picture: for
    // one at position 7 it is 7 near its left edge and 8 near its right, so the position before is
    // tried too.
    for (int p : {hit, hit - 1}) {
        if (p < 0 || p >= doc->characterCount() - 1) continue;
        QTextCursor c(doc);
        c.setPosition(p + 1);
        if (!c.charFormat().isImageFormat()) continue;
        const QTextImageFormat f = c.charFormat().toImageFormat();
        const QTextBlock b = doc->findBlock(p);
        const QTextLayout* tl = b.layout();
        if (!tl) continue;
        const QTextLine line = tl->lineForTextPosition(p - b.position());
        if (!line.isValid()) continue;
        const QPointF origin = doc->documentLayout()->blockBoundingRect(b).topLeft();
        const double x = origin.x() + line.cursorToX(p - b.position());
        // A picture in the line stands on the baseline: with the line at 20, an ascent of 60 and a
        // height of 50, it goes from 30 to 80.
        const double bottom = origin.y() + line.y() + line.ascent();
        const QRectF picture(x, bottom - f.height(), f.width(), f.height());
        const bool floating = f.intProperty(QTextFormat::CssFloat) != QTextFrameFormat::InFlow;
        // A fuzzy hit also answers for clicks in the empty space beside a picture, so the point
        // must fall on it, give or take a pixel. A floating picture is not drawn at its place in
        // the line, so this rectangle says nothing about it and the hit alone decides.
        if (!floating && !picture.adjusted(-1, -1, 1, 1).contains(local)) continue;
        c.setPosition(p);
        // This leaves exactly one character selected, the form in which selectedPicture()
        // recognises a picture.
        c.setPosition(p + 1, QTextCursor::KeepAnchor);
        item->setTextCursor(c);
        checkPosition();
        return;
    }
}

} // namespace wordproc
