/*
 * Keeps fields and paragraph frames as properties of the text's own formats, with no separate list
 * to hold in step with the document. A field is a stretch of adjoining characters whose formats
 * carry one id, so fieldsOf() finds the fields by walking the text, and the control's members look
 * up a range by id and rewrite the formats in it. normalizeFields() brings text with plain anchors
 * into that form. Frames are block properties: ParagraphFrames turns them into rectangles from the
 * current layout and paints them, while the RTF and DOCX functions translate the same properties
 * for files.
 */
#include "wordproc/WpFields.h"

#include "wordproc/WpDocumentParts.h"
#include "wordproc/WpReadBudget.h"
#include "wordproc/WpTextControl.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace wordproc {

// ---- fields -------------------------------------------------------------------------------------

namespace {

int idOf(const QTextCharFormat& f) {
    return f.intProperty(kFieldIdProperty);
}

// Walks the runs of equal format in document order. The visitor must not edit the document, since
// that would upset the iterators; callers that change something collect the changes first and
// apply them after the walk.
template <typename F> void forEachFragment(const QTextDocument* doc, F&& visit) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid()) visit(it.fragment());
}

QString withoutMarkers(QString text) {
    text.remove(QChar(kFieldMarker));
    return text;
}

} // namespace

// Joins adjoining runs with the same id, so a field with one bold word is still one range. The
// separator between paragraphs takes up a position, so runs in two paragraphs do not adjoin and a
// range stays within one paragraph. Each id is listed once, at its first place in the document.
QList<WpFieldRange> fieldsOf(const QTextDocument* doc) {
    QList<WpFieldRange> fields;
    QSet<int> seen;
    int openId = 0;
    forEachFragment(doc, [&](const QTextFragment& frag) {
        const int id = idOf(frag.charFormat());
        if (id <= 0) {
            openId = 0;
            return;
        }
        // openId is set just after an append, so fields.last() exists whenever the ids match.
        if (id == openId && fields.last().end == frag.position()) {
            fields.last().end = frag.position() + frag.length();
            return;
        }
        openId = 0;
        if (seen.contains(id)) return; // a pasted copy of a field already listed
        seen.insert(id);
        fields.append({id, frag.position(), frag.position() + frag.length()});
        openId = id;
    });
    return fields;
}

// The position is that of a character, not of a caret between two. A paragraph separator belongs
// to no fragment, so the position at a paragraph's end gives 0, as does a negative one.
int fieldIdAt(const QTextDocument* doc, int position) {
    if (position < 0) return 0;
    const QTextBlock b = doc->findBlock(position);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (position >= f.position() && position < f.position() + f.length()) return idOf(f.charFormat());
    }
    return 0;
}

// Gives 0 when there are no fields, so callers can take the result plus one as a free id.
int maxFieldId(const QTextDocument* doc) {
    int top = 0;
    forEachFragment(doc, [&](const QTextFragment& f) { top = std::max(top, idOf(f.charFormat())); });
    return top;
}

QString fieldText(const QTextDocument* doc, const WpFieldRange& field) {
    // QTextCursor wants a non-const document; this cursor just selects and reads.
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(field.start);
    c.setPosition(field.end, QTextCursor::KeepAnchor);
    // A field without text holds a marker character in its place, which must not show up as its
    // text.
    return withoutMarkers(c.selectedText());
}

// Makes the anchor properties follow from kind and tag, so the two cannot disagree. The old anchor
// is cleared first, or a link turned into a target would still have its address. A local link with
// the tag "cap2" gets the address "#cap2"; an empty tag leaves no anchor at all. An id of 0 is
// accepted for runs that get their number later in normalizeFields().
void applyFieldFormat(QTextCharFormat& f, int id, int kind, const QString& tag) {
    f.setProperty(kFieldIdProperty, id);
    f.setProperty(kFieldKindProperty, kind);
    f.setProperty(kFieldTagProperty, tag);
    f.clearProperty(QTextFormat::AnchorHref);
    f.clearProperty(QTextFormat::AnchorName);
    f.clearProperty(QTextFormat::IsAnchor);
    if (kind == WpFieldTarget && !tag.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorNames({tag});
    } else if ((kind == WpFieldLink || kind == WpFieldLocalLink) && !tag.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(kind == WpFieldLocalLink ? QLatin1Char('#') + tag : tag);
    }
}

// Works in three passes whose order matters: names become marker characters first, leftover titles
// go next, and the ids come last because the first pass creates targets with id 0. Each pass
// collects its runs before it edits.
void normalizeFields(QTextDocument* doc, int firstId) {
    const bool undo = doc->isUndoRedoEnabled();
    // In Qt, turning undo off also empties the undo stack, so steps recorded before this call are
    // gone even though the setting is restored at the end.
    doc->setUndoRedoEnabled(false);
    // One edit for all: a cursor moved or typed with outside an edit lays its paragraph out again
    // to know where it stands, and a paragraph of 5,000 bookmarks took sixteen seconds so.
    QTextCursor edit(doc);
    edit.beginEditBlock();

    // Bookmarks on runs of text become targets of their own in front of the run. Done from the end,
    // so the positions still to come stay valid.
    struct Named {
        int position, length;
        QTextCharFormat format;
    };
    std::vector<Named> named;
    forEachFragment(doc, [&](const QTextFragment& frag) {
        const QTextCharFormat f = frag.charFormat();
        // Runs that already are targets have a name too; leaving them out means a second call adds
        // no further markers.
        if (!f.anchorNames().isEmpty() && f.intProperty(kFieldKindProperty) != WpFieldTarget)
            named.push_back({frag.position(), frag.length(), f});
    });
    for (auto it = named.rbegin(); it != named.rend(); ++it) {
        QTextCursor c(doc);
        c.setPosition(it->position);
        c.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
        const QString text = c.selectedText();
        const QStringList names = it->format.anchorNames();
        // The run keeps its look and its link but loses the name, which moves to the marker.
        // IsAnchor stays while there is an address, because the last pass reads the address of
        // anchors alone.
        QTextCharFormat rest = it->format;
        rest.clearProperty(QTextFormat::AnchorName);
        if (isPlaceApartTitle(rest.toolTip())) rest.clearProperty(QTextFormat::TextToolTip);
        if (rest.anchorHref().isEmpty()) rest.clearProperty(QTextFormat::IsAnchor);
        // The marker copies the run's look without its address and id, so the target does not
        // become part of the link or field it stands in front of.
        QTextCharFormat marker = rest;
        marker.clearProperty(QTextFormat::AnchorHref);
        marker.clearProperty(kFieldIdProperty);
        if (text == QString(QChar(kFieldMarker))) {
            // Already a place of its own: it becomes the first target, further names follow it.
            QTextCharFormat f = marker;
            // The id 0 is provisional: the last pass sees a kind without an id and gives it a
            // number.
            applyFieldFormat(f, 0, WpFieldTarget, names.first());
            c.setCharFormat(f);
            c.setPosition(it->position + 1);
            for (qsizetype i = 1; i < names.size(); ++i) {
                QTextCharFormat g = marker;
                applyFieldFormat(g, 0, WpFieldTarget, names.at(i));
                c.insertText(QString(QChar(kFieldMarker)), g);
            }
            continue;
        }
        // The run is reformatted before the markers go in, while its position still holds. With
        // the names a and b on a run at position 10, the markers end up at 10 and 11 and the text
        // starts at 12.
        c.setCharFormat(rest);
        c.setPosition(it->position);
        for (const QString& name : names) {
            QTextCharFormat f = marker;
            applyFieldFormat(f, 0, WpFieldTarget, name);
            c.insertText(QString(QChar(kFieldMarker)), f);
        }
    }

    // A title the page was given to keep its names apart for the importer, left where the names
    // made no place (an element whose id the importer drops), goes now.
    std::vector<Named> titled;
    forEachFragment(doc, [&](const QTextFragment& frag) {
        const QTextCharFormat f = frag.charFormat();
        if (isPlaceApartTitle(f.toolTip())) titled.push_back({frag.position(), frag.length(), f});
    });
    // Changing formats moves no characters, so unlike the loop over names this one can run
    // forwards.
    for (Named& t : titled) {
        QTextCursor c(doc);
        c.setPosition(t.position);
        c.setPosition(t.position + t.length, QTextCursor::KeepAnchor);
        t.format.clearProperty(QTextFormat::TextToolTip);
        c.setCharFormat(t.format);
    }

    // Links and targets get their kind and tag, then every field run its id.
    struct Change {
        int position, length;
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    // Starts above the highest id in use, so a new id cannot match one met later in the walk. With
    // firstId 10 and a highest id of 14, numbering starts at 15.
    int next = std::max(firstId, maxFieldId(doc) + 1);
    QSet<int> seen;
    int prevEnd = -1, prevOriginal = 0, prevId = 0;
    QString prevHref;
    forEachFragment(doc, [&](const QTextFragment& frag) {
        QTextCharFormat f = frag.charFormat();
        int kind = f.intProperty(kFieldKindProperty);
        const QString href = f.isAnchor() ? f.anchorHref() : QString();
        bool changed = false;
        // A link without a field kind becomes a link field. The tag of a local one is stored
        // without its "#", which applyFieldFormat() puts back.
        if (kind == 0 && !href.isEmpty()) {
            const bool local = href.startsWith(QLatin1Char('#'));
            kind = local ? WpFieldLocalLink : WpFieldLink;
            f.setProperty(kFieldKindProperty, kind);
            f.setProperty(kFieldTagProperty, local ? href.mid(1) : href);
            changed = true;
        }
        const int original = idOf(f);
        // Plain text ends the current field: no fragment starts at -1, so the next one cannot
        // count as following on.
        if (kind == 0 && original == 0) {
            prevEnd = -1;
            return;
        }
        const bool follows = prevEnd == frag.position() && prevId != 0;
        int id = original;
        if (original > 0) {
            // Original ids are compared, not the new ones, because the first run may just have
            // been renumbered. With firstId 20, two adjoining runs of id 7 both become 20: the
            // first takes the new number and the second follows it. An id already seen further up,
            // as in a pasted copy, or one below firstId gets a new number.
            if (follows && original == prevOriginal)
                id = prevId;
            else if (seen.contains(original) || original < firstId)
                id = next++;
        } else {
            // Adjoining runs with the same address are one link cut up by formatting and share an
            // id. Targets have no address, so two markers side by side remain two fields.
            id = follows && prevOriginal == 0 && href == prevHref && !href.isEmpty() ? prevId : next++;
        }
        seen.insert(id);
        if (id != original) {
            f.setProperty(kFieldIdProperty, id);
            changed = true;
        }
        if (changed) changes.push_back({frag.position(), frag.length(), f});
        prevEnd = frag.position() + frag.length();
        prevOriginal = original;
        prevId = id;
        prevHref = href;
    });
    for (const Change& ch : changes) {
        QTextCursor c(doc);
        c.setPosition(ch.position);
        c.setPosition(ch.position + ch.length, QTextCursor::KeepAnchor);
        c.setCharFormat(ch.format);
    }
    edit.endEditBlock();
    doc->setUndoRedoEnabled(undo);
}

// Draws over the laid-out text without touching the document. Paragraphs without lines are
// skipped, as there is no place to draw at, and the rest are tested against the clip with 8 pixels
// to spare because a flag reaches beyond its character's place.
void paintTargetMarkers(QPainter* p, const QTextDocument* doc, const QRectF& clip) {
    p->save();
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(200, 0, 0));
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        if (!layout || layout->lineCount() == 0) continue;
        const QPointF origin = layout->position();
        if (!QRectF(origin, layout->boundingRect().size()).adjusted(-8, -8, 8, 8).intersects(clip)) continue;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().intProperty(kFieldKindProperty) != WpFieldTarget) continue;
            // QTextLayout counts from the start of its own paragraph, not of the document.
            const int at = f.position() - b.position();
            const QTextLine line = layout->lineForTextPosition(at);
            if (!line.isValid()) continue;
            const double x = origin.x() + line.cursorToX(at);
            const double y = origin.y() + line.y();
            // A small flag on a staff the height of the line.
            QPainterPath flag;
            flag.moveTo(x, y + 1);
            flag.lineTo(x + 5, y + 3.5);
            flag.lineTo(x, y + 6);
            flag.closeSubpath();
            p->drawPath(flag);
            p->fillRect(QRectF(x - 0.5, y + 1, 1, line.height() - 1), QColor(200, 0, 0));
        }
    }
    p->restore();
}

// ---- paragraph frames ---------------------------------------------------------------------------

int frameParts(const QTextBlockFormat& f) {
    // The mask drops bits that are no part of a frame, whatever the property holds.
    return f.intProperty(kFramePartsProperty) & (kFrameLines | WpFrameDouble | WpFrameConnected);
}

// An absent property means the default width, while a stored 0 stays 0; intProperty() alone would
// give 0 for both. frameGap() makes the same distinction.
int frameWidth(const QTextBlockFormat& f) {
    return f.hasProperty(kFrameWidthProperty) ? f.intProperty(kFrameWidthProperty) : kDefaultFrameWidth;
}

int frameGap(const QTextBlockFormat& f) {
    return f.hasProperty(kFrameGapProperty) ? f.intProperty(kFrameGapProperty) : kDefaultFrameGap;
}

// The low byte of the change names the parts to put on and the next byte those to take off: 0x0201
// has 0x01 on and 0x02 off. Taking off comes first, so a line named in both ends up on.
// WpFrameSingle is not stored; it shows as the absence of WpFrameDouble, and it wins when both are
// asked for.
int changedFrameParts(int parts, int change) {
    const int on = change & 0xFF;
    const int off = (change >> 8) & 0xFF;
    parts &= ~off;
    parts |= on & ~WpFrameSingle;
    if (on & WpFrameSingle) parts &= ~WpFrameDouble;
    return parts & (kFrameLines | WpFrameDouble | WpFrameConnected);
}

namespace {

bool sameFrame(const QTextBlockFormat& a, const QTextBlockFormat& b) {
    return frameParts(a) == frameParts(b) && frameWidth(a) == frameWidth(b) && frameGap(a) == frameGap(b);
}

// Where the text of a paragraph ends and begins, in document pixels (none: far away).
double textBottom(const QTextBlock& b) {
    // The far value makes the closeness test in ParagraphFrames fail, so a missing neighbour
    // leaves the frame at its full distance. textTop() does the same with the opposite sign.
    if (!b.isValid() || !b.layout() || b.layout()->lineCount() == 0) return -1e9;
    return b.layout()->position().y() + b.layout()->boundingRect().bottom();
}

double textTop(const QTextBlock& b) {
    if (!b.isValid() || !b.layout() || b.layout()->lineCount() == 0) return 1e9;
    return b.layout()->position().y() + b.layout()->boundingRect().top();
}

void strokeLine(QPainter* p, QPointF a, QPointF b, double width, bool twin, QPointF outward) {
    if (!twin) {
        p->setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::SquareCap));
        p->drawLine(a, b);
        return;
    }
    // Two lines of a third of the width each, a third apart.
    const double w = std::max(width / 3.0, 0.4);
    p->setPen(QPen(Qt::black, w, Qt::SolidLine, Qt::SquareCap));
    const QPointF d = outward * (width / 3.0);
    p->drawLine(a + d, b + d);
    p->drawLine(a - d, b - d);
}

} // namespace

// Takes the rectangles from the layout as it stands now, so they hold until the text is laid out
// again. The steps build on one another: each frame is placed by its neighbours' text, connected
// frames are joined, and the final rectangles are then filed by band.
ParagraphFrames::ParagraphFrames(const QTextDocument* doc) {
    if (!doc) return;
    // Most paragraphs share a few formats: the frame of each format is read once.
    QHash<int, int> partsOfFormat;
    QTextBlock previous;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const int index = b.blockFormatIndex();
        auto known = partsOfFormat.constFind(index);
        if (known == partsOfFormat.cend()) known = partsOfFormat.insert(index, frameParts(b.blockFormat()));
        const int parts = *known;
        // An unframed paragraph also breaks the chain, so frames on either side of it are not
        // joined.
        if (!(parts & kFrameLines)) {
            previous = QTextBlock();
            continue;
        }
        const QTextLayout* layout = b.layout();
        if (!layout) continue;
        const QTextBlockFormat f = b.blockFormat();
        const double gap = twipsToLayout(frameGap(f));
        QRectF r = layout->boundingRect();
        // A paragraph without lines would have no height, so it takes that of its font.
        if (layout->lineCount() == 0) r.setHeight(QFontMetricsF(b.charFormat().font()).height());
        r.translate(layout->position());
        // The distance from the text is kept, but the lines never cross the text of the paragraphs
        // above and below: there they take what room the spacing leaves.
        const double half = twipsToLayout(frameWidth(f)) / 2 + 0.5;
        QRectF framedRect = r.adjusted(-gap, -gap, gap, gap);
        // With the text at 100, a gap of 10 and half at 1, the line would lie at 90. If the text
        // above ends at 96, the line moves to 98, halfway; if it ends at 99.5, the line stops at
        // 99, so its own thickness stays clear of the framed text. The bottom edge mirrors this.
        if (const double above = textBottom(b.previous()); above > r.top() - gap - half && above <= r.top())
            framedRect.setTop(std::min(r.top() - half, (above + r.top()) / 2));
        if (const double below = textTop(b.next()); below < r.bottom() + gap + half && below >= r.bottom())
            framedRect.setBottom(std::max(r.bottom() + half, (below + r.bottom()) / 2));
        Framed fb{b, framedRect, parts};
        // Frames join when the paragraphs follow each other directly and agree in parts, width and
        // gap. Both sides are marked, because paint() leaves out the lower line of one and the
        // upper line of the other.
        if (previous.isValid() && (parts & WpFrameConnected) && sameFrame(previous.blockFormat(), f) &&
            !framed_.empty() && framed_.back().block == previous) {
            fb.joinsPrevious = true;
            framed_.back().joinsNext = true;
        }
        framed_.push_back(fb);
        previous = b;
    }
    // Connected frames meet halfway between their paragraphs.
    for (size_t i = 0; i + 1 < framed_.size(); ++i)
        if (framed_[i].joinsNext) {
            // Both edges move to one height, so the side lines run on unbroken: a bottom at 48 and
            // a top at 52 both become 50.
            const double middle = (framed_[i].rect.bottom() + framed_[i + 1].rect.top()) / 2;
            framed_[i].rect.setBottom(middle);
            framed_[i + 1].rect.setTop(middle);
        }
    // Filed by the pages they reach, so that painting a page looks only at the frames on it.
    const double pageHeight = doc->pageSize().height();
    // A document without pages has no usable page height and gets bands of a million pixels, which
    // in practice puts its frames together in very few.
    band_ = pageHeight > 0 && pageHeight < 1e6 ? pageHeight : 1e6;
    for (size_t i = 0; i < framed_.size(); ++i) {
        const Framed& fb = framed_[i];
        // The rectangle is widened by the line width just as in paint(), so a line sticking out
        // over a band's edge is found from there too.
        const double width = std::max(twipsToLayout(frameWidth(fb.block.blockFormat())), 0.5);
        const auto [first, last] = bandsOf(fb.rect.top() - width, fb.rect.bottom() + width);
        for (qint64 band = first; band <= last; ++band)
            byBand_[band].push_back(i);
    }
}

// Gives the first and last band that a stretch touches: with bands of 1000, a stretch from 950 to
// 2100 lies in bands 0 to 2. floor() puts coordinates just above zero's line in band -1 rather
// than in 0. The last band is never less than the first.
std::pair<qint64, qint64> ParagraphFrames::bandsOf(double top, double bottom) const {
    // Layout coordinates stay far inside these bounds; the clamp keeps a damaged rectangle from
    // filing a frame under millions of bands.
    const auto band = [this](double y) { return qint64(std::floor(std::clamp(y, -1e9, 1e9) / band_)); };
    const qint64 first = band(top);
    return {first, std::clamp(band(bottom), first, first + 1000000)};
}

void ParagraphFrames::paint(QPainter* p, const QRectF& clip) const {
    if (framed_.empty()) return;
    std::vector<size_t> inClip;
    const auto [first, last] = bandsOf(clip.top(), clip.bottom());
    for (auto it = byBand_.lower_bound(first); it != byBand_.end() && it->first <= last; ++it)
        inClip.insert(inClip.end(), it->second.begin(), it->second.end());
    // A frame reaching over several bands is collected once for each. Sorting and dropping repeats
    // paints it once and keeps document order.
    std::sort(inClip.begin(), inClip.end());
    inClip.erase(std::unique(inClip.begin(), inClip.end()), inClip.end());
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    for (const size_t i : inClip) {
        const Framed& fb = framed_[i];
        const QTextBlockFormat f = fb.block.blockFormat();
        const double width = std::max(twipsToLayout(frameWidth(f)), 0.5);
        const QRectF& r = fb.rect;
        if (!r.adjusted(-width, -width, width, width).intersects(clip)) continue;
        const bool twin = fb.parts & WpFrameDouble;
        // Between joined paragraphs neither the lower nor the upper line is drawn, so the group
        // looks like one box.
        if ((fb.parts & WpFrameTop) && !fb.joinsPrevious)
            strokeLine(p, r.topLeft(), r.topRight(), width, twin, {0, -1});
        if ((fb.parts & WpFrameBottom) && !fb.joinsNext)
            strokeLine(p, r.bottomLeft(), r.bottomRight(), width, twin, {0, 1});
        if (fb.parts & WpFrameLeft) strokeLine(p, r.topLeft(), r.bottomLeft(), width, twin, {-1, 0});
        if (fb.parts & WpFrameRight) strokeLine(p, r.topRight(), r.bottomRight(), width, twin, {1, 0});
        // Tab positions count from the paragraph's left edge, so that is added first. Tabs on or
        // outside the frame's sides are passed over, and these lines are single even in a double
        // frame.
        if (fb.parts & WpFrameTabLines) {
            const double left = fb.block.layout()->position().x();
            for (const QTextOption::Tab& tab : f.tabPositions()) {
                const double x = left + tab.position;
                if (x <= r.left() || x >= r.right()) continue;
                strokeLine(p, QPointF(x, r.top()), QPointF(x, r.bottom()), width, false, {});
            }
        }
    }
    p->restore();
}

// Gathers the frames of the whole document for this one painting; a ParagraphFrames kept between
// paintings saves that walk while the layout stands.
void paintParagraphFrames(QPainter* p, const QTextDocument* doc, const QRectF& clip) {
    ParagraphFrames(doc).paint(p, clip);
}

// RTF measures both values in twips, as the properties do, so they go out unconverted. A left side
// alone, single, with width 20 and gap 60, gives "\brdrl\brdrs\brdrw20\brsp60". Tab lines by
// themselves produce nothing.
QByteArray rtfFrameWords(const QTextBlockFormat& f) {
    const int parts = frameParts(f);
    if (!(parts & (WpFrameLeft | WpFrameRight | WpFrameTop | WpFrameBottom))) return {};
    QByteArray out;
    const QByteArray line =
        (parts & WpFrameDouble) ? QByteArrayLiteral("\\brdrdb") : QByteArrayLiteral("\\brdrs");
    const QByteArray sizes =
        "\\brdrw" + QByteArray::number(frameWidth(f)) + "\\brsp" + QByteArray::number(frameGap(f));
    const std::pair<int, const char*> sides[] = {{WpFrameTop, "\\brdrt"},
                                                 {WpFrameLeft, "\\brdrl"},
                                                 {WpFrameBottom, "\\brdrb"},
                                                 {WpFrameRight, "\\brdrr"}};
    for (const auto& [bit, word] : sides)
        if (parts & bit) out += word + line + sizes;
    return out;
}

void writeDocxFrame(QXmlStreamWriter& x, const QString& ns, const QTextBlockFormat& f) {
    const int parts = frameParts(f);
    if (!(parts & (WpFrameLeft | WpFrameRight | WpFrameTop | WpFrameBottom))) return;
    x.writeStartElement(ns, QStringLiteral("pBdr"));
    // The DOCX schema fixes this order of the sides inside pBdr.
    const std::pair<int, const char*> sides[] = {
        {WpFrameTop, "top"}, {WpFrameLeft, "left"}, {WpFrameBottom, "bottom"}, {WpFrameRight, "right"}};
    for (const auto& [bit, name] : sides) {
        if (!(parts & bit)) continue;
        x.writeEmptyElement(ns, QString::fromLatin1(name));
        x.writeAttribute(ns, QStringLiteral("val"),
                         (parts & WpFrameDouble) ? QStringLiteral("double") : QStringLiteral("single"));
        // Widths go from twips to eighths of a point and gaps to whole points: a width of 15
        // becomes 6 and a gap of 60 becomes 3. readDocxFrame() converts them back.
        x.writeAttribute(ns, QStringLiteral("sz"), QString::number(std::lround(frameWidth(f) * 8 / 20.0)));
        x.writeAttribute(ns, QStringLiteral("space"), QString::number(std::lround(frameGap(f) / 20.0)));
        x.writeAttribute(ns, QStringLiteral("color"), QStringLiteral("auto"));
    }
    x.writeEndElement();
}

// Expects the reader on the element that holds the sides and leaves it at that element's end. The
// file may describe each side differently, but a paragraph has one style, width and gap: one
// double side makes the frame double, and the last side with a readable number decides the sizes.
void readDocxFrame(QXmlStreamReader& x, const QString& ns, QTextBlockFormat& f) {
    int parts = 0, width = -1, gap = -1;
    bool twin = false;
    while (x.readNextStartElement()) {
        const QStringView n = x.name();
        const int bit = n == QLatin1String("top")                                   ? WpFrameTop
                        : n == QLatin1String("bottom")                              ? WpFrameBottom
                        : n == QLatin1String("left") || n == QLatin1String("start") ? WpFrameLeft
                        : n == QLatin1String("right") || n == QLatin1String("end")  ? WpFrameRight
                                                                                    : 0;
        const auto a = x.attributes();
        const QStringView val = a.value(ns, QStringLiteral("val"));
        if (bit && val != QLatin1String("none") && val != QLatin1String("nil") && !val.isEmpty()) {
            parts |= bit;
            if (val == QLatin1String("double")) twin = true;
            bool ok = false;
            const int sz = a.value(ns, QStringLiteral("sz")).toInt(&ok);
            if (ok) width = std::clamp(int(std::lround(sz * 20 / 8.0)), 0, 32767);
            const int space = a.value(ns, QStringLiteral("space")).toInt(&ok);
            if (ok) gap = std::clamp(space * 20, 0, 32767);
        }
        // Moves to the end of this side; without it the loop would descend into the element
        // instead of going on to the next side.
        x.skipCurrentElement();
    }
    if (!parts) return;
    f.setProperty(kFramePartsProperty, parts | (twin ? int(WpFrameDouble) : 0));
    // A value still at -1 was not in the file and is left unset, so frameWidth() and frameGap()
    // answer with their defaults.
    if (width >= 0) f.setProperty(kFrameWidthProperty, width);
    if (gap >= 0) f.setProperty(kFrameGapProperty, gap);
}

// ---- the control's members ----------------------------------------------------------------------

namespace {

// Walks the whole document at each call, so the range fits the text as it is now. An id that is
// not found gives an empty range, which callers recognise by its id of 0.
WpFieldRange rangeOf(const QTextDocument* doc, int id) {
    if (id <= 0) return {};
    for (const WpFieldRange& r : fieldsOf(doc))
        if (r.id == id) return r;
    return {};
}

QTextCharFormat firstFormat(const QTextDocument* doc, const WpFieldRange& r) {
    QTextCursor c(const_cast<QTextDocument*>(doc));
    // charFormat() describes the character before the cursor, so the cursor stands one past the
    // start; at the start itself it could report the text in front of the field.
    c.setPosition(r.start + 1);
    return c.charFormat();
}

// Rewrites the character formats of a field's runs, in one undo step.
template <typename F> bool rewriteField(QTextDocument* doc, int id, F&& edit) {
    const WpFieldRange r = rangeOf(doc, id);
    if (r.id == 0) return false;
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> runs;
    // A field lies within one paragraph, so its first block holds all its runs. They are collected
    // before any is written, as writing could merge or split fragments under the iterator.
    const QTextBlock b = doc->findBlock(r.start);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (frag.position() < r.start || frag.position() >= r.end) continue;
        QTextCharFormat f = frag.charFormat();
        edit(f);
        runs.push_back({{frag.position(), frag.length()}, f});
    }
    QTextCursor c(doc);
    c.beginEditBlock();
    for (const auto& [span, f] : runs) {
        c.setPosition(span.first);
        c.setPosition(span.first + span.second, QTextCursor::KeepAnchor);
        c.setCharFormat(f);
    }
    c.endEditBlock();
    return true;
}

// The paragraphs of the selection.
template <typename F> void forSelectedBlocks(const QTextCursor& sel, F&& visit) {
    // The paragraph in which the selection ends counts too, even if the selection stops at its
    // very start. Without a selection this is the caret's paragraph.
    const QTextDocument* doc = sel.document();
    const int end = sel.selectionEnd();
    for (QTextBlock b = doc->findBlock(sel.selectionStart()); b.isValid() && b.position() <= end;
         b = b.next())
        visit(b);
}

} // namespace

int WpTextControl::fieldAtCaret() const {
    // The caret is in a field between two of its characters; a target, which has no text of its
    // own, also right before or after its place.
    const QTextCursor c = textCursor();
    const int pos = c.position();
    const QTextDocument* doc = document();
    const int blockStart = c.block().position();
    // The block's length includes its separator, so this is the caret position after the last
    // character. The two tests below keep the lookups within the paragraph.
    const int blockEnd = blockStart + c.block().length() - 1;
    const int before = pos > blockStart ? fieldIdAt(doc, pos - 1) : 0;
    const int after = pos < blockEnd ? fieldIdAt(doc, pos) : 0;
    // For a field holding characters 5 to 7, carets at 6 and 7 are inside, while 5 and 8 are at
    // its edges and do not count.
    if (before && before == after) return before;
    // Only a field found beside the caret is looked at: at the end of the document there is no
    // character after it to probe.
    auto isTarget = [doc](int id, int at) {
        if (!id) return false;
        QTextCursor probe(const_cast<QTextDocument*>(doc));
        probe.setPosition(at + 1);
        return probe.charFormat().intProperty(kFieldKindProperty) == WpFieldTarget;
    };
    if (isTarget(after, pos)) return after;
    if (isTarget(before, pos - 1)) return before;
    return 0;
}

int WpTextControl::fieldKind(int id) const {
    const WpFieldRange r = rangeOf(document(), id);
    return r.id ? firstFormat(document(), r).intProperty(kFieldKindProperty) : 0;
}

void WpTextControl::setFieldKind(int id, int kind) {
    const int before = fieldKind(id);
    // The colour and underline are set when the field first becomes a link; changing between the
    // two link kinds keeps whatever look the user gave it since.
    const bool becomesLink = (kind == WpFieldLink || kind == WpFieldLocalLink) && before != WpFieldLink &&
                             before != WpFieldLocalLink;
    (void)rewriteField(document(), id, [&](QTextCharFormat& f) {
        applyFieldFormat(f, id, kind, f.stringProperty(kFieldTagProperty));
        if (becomesLink) {
            // A link looks like one: underlined, in the link colour.
            f.setFontUnderline(true);
            f.setForeground(QColor(0, 0, 255));
        }
    });
    viewport()->update();
}

QString WpTextControl::fieldTag(int id) const {
    const WpFieldRange r = rangeOf(document(), id);
    return r.id ? firstFormat(document(), r).stringProperty(kFieldTagProperty) : QString();
}

void WpTextControl::setFieldTag(int id, const QString& tag) {
    (void)rewriteField(document(), id, [&](QTextCharFormat& f) {
        // Goes through applyFieldFormat() with the run's present kind, so the link address or
        // target name changes together with the tag.
        applyFieldFormat(f, id, f.intProperty(kFieldKindProperty), tag);
    });
}

int WpTextControl::fieldOption(int id) const {
    const WpFieldRange r = rangeOf(document(), id);
    return r.id ? firstFormat(document(), r).intProperty(kFieldOptionProperty) : 0;
}

void WpTextControl::setFieldOption(int id, int option) {
    (void)rewriteField(document(), id,
                       [&](QTextCharFormat& f) { f.setProperty(kFieldOptionProperty, option); });
}

// Takes the first field in the document whose kind and tag both match exactly, capitals included.
// When there is none, the caret stays where it is.
bool WpTextControl::fieldGoTo(int kind, const QString& tag) {
    for (const WpFieldRange& r : fieldsOf(document())) {
        const QTextCharFormat f = firstFormat(document(), r);
        if (f.intProperty(kFieldKindProperty) != kind || f.stringProperty(kFieldTagProperty) != tag) continue;
        QTextCursor c(document());
        c.setPosition(r.start);
        setTextCursor(c);
        return true;
    }
    return false;
}

bool WpTextControl::addField(const QString& text) {
    QTextCursor c = textCursor();
    // Dropping the selection first means the field is inserted at the caret and the selected text
    // is not replaced.
    c.clearSelection();
    QTextCharFormat f = c.charFormat();
    // At the caret the format may be that of a link or another field; without this the new field
    // would inherit its address and tag.
    for (int key : {kFieldIdProperty, kFieldKindProperty, kFieldTagProperty, kFieldOptionProperty,
                    int(QTextFormat::AnchorHref), int(QTextFormat::AnchorName), int(QTextFormat::IsAnchor)})
        f.clearProperty(key);
    const QTextCharFormat plain = f;
    const int id = maxFieldId(document()) + 1;
    f.setProperty(kFieldIdProperty, id);
    f.setProperty(kFieldKindProperty, 0);
    // The id lives on characters, so a field without text needs the marker to exist at all.
    c.insertText(text.isEmpty() ? QString(QChar(kFieldMarker)) : text, f);
    // What is typed next belongs to the text, not to the field.
    c.setCharFormat(plain);
    setTextCursor(c);
    currentField_ = id;
    return true;
}

void WpTextControl::setCurrentFieldId(int id) {
    // An unknown id is stored as 0, meaning no current field.
    currentField_ = rangeOf(document(), id).id;
}

QString WpTextControl::currentFieldText() const {
    const WpFieldRange r = rangeOf(document(), currentField_);
    return r.id ? fieldText(document(), r) : QString();
}

void WpTextControl::setCurrentFieldText(const QString& text) {
    const WpFieldRange r = rangeOf(document(), currentField_);
    if (!r.id) return;
    // Read before the text is replaced: the new characters take this format, and with it the id,
    // kind and tag that keep them the same field.
    const QTextCharFormat f = firstFormat(document(), r);
    QTextCursor c(document());
    c.setPosition(r.start);
    c.setPosition(r.end, QTextCursor::KeepAnchor);
    c.insertText(text.isEmpty() ? QString(QChar(kFieldMarker)) : text, f);
}

// Lets a caller walk the fields in document order, not by number: 0 gives the first, each id gives
// the one after it, and the last or an unknown id gives 0 to end the walk.
int WpTextControl::nextFieldId(int id, int /*group: every field belongs to each walk*/) const {
    const QList<WpFieldRange> fields = fieldsOf(document());
    if (id <= 0) return fields.isEmpty() ? 0 : fields.first().id;
    for (qsizetype i = 0; i + 1 < fields.size(); ++i)
        if (fields.at(i).id == id) return fields.at(i + 1).id;
    return 0;
}

void WpTextControl::setShowTargetMarkers(bool on) {
    showTargetMarkers_ = on;
    viewport()->update();
}

int WpTextControl::frameParts() const {
    // Starts with all bits set and keeps those that every selected paragraph has; the final max()
    // turns an untouched -1 into 0. The qualified name is needed because this member hides the
    // free function.
    int parts = -1;
    forSelectedBlocks(textCursor(),
                      [&](const QTextBlock& b) { parts &= wordproc::frameParts(b.blockFormat()); });
    return std::max(parts, 0);
}

void WpTextControl::setFrameParts(int change) {
    // With both the on and off bytes empty there is nothing to change, and no undo step is made.
    if ((change & 0xFFFF) == 0) return;
    QTextCursor c(document());
    c.beginEditBlock();
    forSelectedBlocks(textCursor(), [&](const QTextBlock& b) {
        QTextBlockFormat f;
        // The new parts are worked out from each paragraph's own, so differing frames in a
        // selection keep their differences. Merging a format that holds this one property leaves
        // the paragraph's others alone, and the separate cursor leaves the user's selection in
        // place.
        f.setProperty(kFramePartsProperty, changedFrameParts(wordproc::frameParts(b.blockFormat()), change));
        c.setPosition(b.position());
        c.mergeBlockFormat(f);
    });
    c.endEditBlock();
    viewport()->update();
}

namespace {
int commonValue(const QTextCursor& sel, int (*of)(const QTextBlockFormat&)) {
    // Here -2 means no paragraph yet and -1 means they differ. Widths of 20, 20 give 20; 20, 40,
    // 40 give -1, which the second 40 no longer changes.
    int value = -2;
    forSelectedBlocks(sel, [&](const QTextBlock& b) {
        const int v = of(b.blockFormat());
        value = value == -2 || value == v ? v : -1;
    });
    return value == -2 ? -1 : value;
}
} // namespace

int WpTextControl::frameLineThickness() const {
    return commonValue(textCursor(), &wordproc::frameWidth);
}

int WpTextControl::frameTextGap() const {
    return commonValue(textCursor(), &wordproc::frameGap);
}

void WpTextControl::setFrameLineThickness(int twips) {
    QTextCursor sel = textCursor();
    QTextBlockFormat f;
    // The width is stored even for paragraphs without frame lines and shows once they get some.
    // setFrameTextGap() works the same way for the gap.
    f.setProperty(kFrameWidthProperty, std::clamp(twips, 0, 32767));
    sel.mergeBlockFormat(f);
    viewport()->update();
}

void WpTextControl::setFrameTextGap(int twips) {
    QTextCursor sel = textCursor();
    QTextBlockFormat f;
    f.setProperty(kFrameGapProperty, std::clamp(twips, 0, 32767));
    sel.mergeBlockFormat(f);
    viewport()->update();
}

} // namespace wordproc
