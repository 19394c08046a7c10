/*
 * Draws a ruler strip for the page that holds the caret of the linked control, and loads and
 * stores its orientation as a design property. No page data is kept: each paint asks the control
 * again for page setup, scale, page position and caret paragraph, so linking a control only has to
 * tie its signals to a repaint. Painting layers the face, the grey page, the white text area, the
 * marks and, on a horizontal ruler, the indent triangles.
 */
#include "wordproc/WpRuler.h"

#include "host/OleColor.h"
#include "wordproc/WpTextControl.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

#include <cmath>

namespace wordproc {

namespace {
// An inch is 1440 twips and 2.54 cm, which gives about 566.9 twips to a centimetre.
constexpr double kTwipsPerCm = 1440.0 / 2.54;
}

WpRuler::WpRuler(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("WpRuler") : QStringLiteral("WpRulerV"));
    setFont(QFont(QStringLiteral("Liberation Sans"), 7));
}

void WpRuler::setOrientation(Qt::Orientation o) {
    orientation_ = o;
    // sizeHint() swaps its sides with the orientation, so the parent's layout has to ask for it
    // again.
    updateGeometry();
    update();
}

void WpRuler::setControl(WpTextControl* control) {
    // Without this the old control would go on repainting a ruler that no longer shows it. A
    // destroyed control needs no such step, as the QPointer is then null.
    if (control_) control_->disconnect(this);
    control_ = control;
    if (control) {
        connect(control, &WpTextControl::viewChanged, this, qOverload<>(&QWidget::update));
        connect(control, &WpTextControl::positionChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

void WpRuler::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    setOrientation(bag.readBool(QStringLiteral("Vertical"), false) ? Qt::Vertical : Qt::Horizontal);
}

void WpRuler::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Vertical"), orientation_ == Qt::Vertical, false);
}

QSize WpRuler::sizeHint() const {
    return orientation_ == Qt::Horizontal ? QSize(400, 25) : QSize(25, 400);
}

void WpRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor face = host::toQColor(host::systemOleColor(host::ButtonFace));
    p.fillRect(rect(), face);
    if (!control_) return;
    const bool horizontal = orientation_ == Qt::Horizontal;
    // The page of the caret's section, its margins as its text is laid out.
    const WpPageSetup& pg = control_->laidOutPage();
    const double scale = control_->viewScale();

    // Where the page lies along the ruler, in this widget's coordinates.
    double origin;
    double length;
    double marginA;
    double marginB;
    if (horizontal) {
        const double left = control_->pageSceneRect(control_->caretLocation()[0]).x();
        // The view position is taken as a global coordinate and mapped into this widget; only x is
        // used, so the 0 for y is a filler.
        origin = mapFromGlobal(QPoint(int(std::lround(control_->viewXOfLayout(left))), 0)).x();
        length = pg.width;
        marginA = pg.marginL;
        marginB = pg.marginR;
    } else {
        const double top = control_->pageSceneRect(control_->caretLocation()[0]).y();
        origin = mapFromGlobal(QPoint(0, int(std::lround(control_->viewYOfLayout(top))))).y();
        length = pg.height;
        marginA = pg.marginT;
        marginB = pg.marginB;
    }
    // Turns twips from the page's edge into widget pixels; the page's lengths and margins go
    // through it.
    auto at = [&](double twips) { return origin + twipsToLayout(twips) * scale; };
    const int thick = horizontal ? height() : width();
    const QRectF band = horizontal ? QRectF(at(0), 4, at(length) - at(0), thick - 8)
                                   : QRectF(4, at(0), thick - 8, at(length) - at(0));
    p.fillRect(band, QColor(160, 160, 160));
    const QRectF text = horizontal ? QRectF(at(marginA), 4, at(length - marginB) - at(marginA), thick - 8)
                                   : QRectF(4, at(marginA), thick - 8, at(length - marginB) - at(marginA));
    p.fillRect(text, Qt::white);
    p.setPen(QColor(96, 96, 96));
    p.drawRect(band);

    // Marks every quarter centimetre from the margin, numbers every centimetre.
    p.setPen(Qt::black);
    const double step = kTwipsPerCm / 4;
    // Marks count outward from the margin to both page edges, across the far margin too. With a
    // margin of 1440 twips and a step of about 141.7, before is 10, so the margin carries the
    // numbers 1 and 2.
    const int before = int(std::floor(marginA / step));
    const int after = int(std::floor((length - marginA) / step));
    const QFontMetrics fm(font());
    for (int i = -before; i <= after; ++i) {
        if (i == 0) continue;
        const double pos = at(marginA + i * step);
        const int n = std::abs(i);
        if (n % 4 == 0) {
            const QString label = QString::number(n / 4);
            if (horizontal)
                p.drawText(QRectF(pos - 10, 0, 20, thick), Qt::AlignCenter, label);
            else
                p.drawText(QRectF(0, pos - 6, thick, 12), Qt::AlignCenter, label);
        } else {
            const double len = n % 2 == 0 ? 5 : 2;
            if (horizontal)
                p.drawLine(QPointF(pos, thick / 2.0 - len / 2), QPointF(pos, thick / 2.0 + len / 2));
            else
                p.drawLine(QPointF(thick / 2.0 - len / 2, pos), QPointF(thick / 2.0 + len / 2, pos));
        }
    }
    if (!horizontal) return;

    // Indents of the paragraph at the caret: first line above, left and right below.
    const QTextCursor c = control_->textCursor();
    const QTextBlockFormat bf = c.blockFormat();
    // These indents are layout pixels, unlike the margins in twips. The first line's is relative
    // to left, so a hanging indent is negative and puts the upper triangle left of the lower one.
    double left = bf.leftMargin();
    double first = bf.textIndent();
    if (QTextList* l = c.block().textList())
        left += l->format().indent() * control_->document()->indentWidth();
    else
        left += bf.indent() * control_->document()->indentWidth();
    const double right = bf.rightMargin();
    // Takes pixels from the text margin and only scales them; at() would convert them as twips.
    auto x = [&](double px) { return at(marginA) + px * scale; };
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(face);
    QPainterPath down;
    const double fx = x(left + first);
    down.moveTo(fx - 4, 1);
    down.lineTo(fx + 4, 1);
    down.lineTo(fx, 6);
    down.closeSubpath();
    p.drawPath(down);
    auto up = [&](double px) {
        QPainterPath path;
        path.moveTo(px, thick - 7);
        path.lineTo(px + 4, thick - 2);
        path.lineTo(px - 4, thick - 2);
        path.closeSubpath();
        p.drawPath(path);
    };
    up(x(left));
    // The right indent is measured inward from the right margin, hence subtracted.
    up(at(length - marginB) - right * scale);
}

} // namespace wordproc
