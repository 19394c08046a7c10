/*
 * Five painted or styled controls (a titled frame, a label, a check box, a text box with a legend
 * and a captioned bar) that load their look from a property bag and can write properties back to
 * one. Loading fills the fields, with the current value as the fallback for colours and fonts; the
 * custom-drawn controls then paint from those fields, so a setter has only to store its value and
 * ask for a repaint. The label and the inner editor of the text box are Qt's own and must have
 * fonts, colours or text pushed into them instead. User input comes back out as signals.
 */
#include "XpPanels.h"

#include "KeyAscii.h"

#include "host/Gdi.h"
#include "host/Twips.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace widgets {

using host::OleColor;
using host::toQColor;

namespace {
// Reading and writing share these keys, so a property is saved under the name it is loaded by.
const QString kCaption = QStringLiteral("caption");
const QString kBackColor = QStringLiteral("backcolor");
const QString kForeColor = QStringLiteral("forecolor");
const QString kBorderColor = QStringLiteral("bordercolor");
const QString kFont = QStringLiteral("font");

// A caption written at the left of its line, vertically centred: where its text stands.
QRect captionTextOn(const QWidget& w, const host::OleFont& font, const QString& caption, const QRect& line) {
    // No caption gives a null rectangle. Otherwise the text's measured size is placed on the line
    // and cut to it, so a caption wider than the line reports no more than the line: 300 pixels of
    // text on a line of 188 gives 188.
    if (caption.isEmpty()) return {};
    const QFontMetrics fm(host::toQFont(font));
    return QStyle::alignedRect(w.layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                               QSize(fm.horizontalAdvance(caption), fm.height()), line) &
           line;
}
} // namespace

// ---------------------------------------------------------------- XpFrame

XpFrame::XpFrame(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void XpFrame::setCaption(const QString& c) {
    caption_ = c;
    update();
}
void XpFrame::setBackColor(OleColor c) {
    back_ = c;
    update();
}
void XpFrame::setForeColor(OleColor c) {
    fore_ = c;
    update();
}
void XpFrame::setBorderColor(OleColor c) {
    border_ = c;
    update();
}

void XpFrame::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    caption_ = bag.readString(kCaption);
    back_ = bag.readColor(kBackColor, back_);
    fore_ = bag.readColor(kForeColor, fore_);
    border_ = bag.readColor(kBorderColor, border_);
    font_ = bag.readFont(kFont, font_);
    update();
}

void XpFrame::writeProperties(host::PropertyBag& bag) const {
    bag.write(kCaption, caption_, QString());
    bag.write(kBackColor, qlonglong(back_), qlonglong(0x00FBF3EEu));
    bag.write(kForeColor, qlonglong(fore_), qlonglong(0x00A0500Bu));
    bag.write(kBorderColor, qlonglong(border_), qlonglong(0x00D8B48Fu));
}

// The room left inside the border and under the title. With a font 13 pixels high the top is 19:
// the band paintEvent draws takes 15, and the 4 left over match the margin on the other sides.
// Without a caption there is no band and the top is 4 as well.
QRect XpFrame::clientArea() const {
    const int top = caption_.isEmpty() ? 4 : QFontMetrics(host::toQFont(font_)).height() + 6;
    return rect().adjusted(4, top, -4, -4);
}

// The line of the title band the caption is written on.
QRect XpFrame::captionLine() const {
    // captionText and paintEvent both take the line from here, so the reported place follows the
    // drawn one. With a 13 pixel font it covers rows 1 to 14 and ends level with the band, which
    // covers rows 0 to 14.
    const QFontMetrics fm(host::toQFont(font_));
    return QRect(6, 1, width() - 12, fm.height() + 1);
}

// Where paintEvent writes the caption: its text's own width on its line.
QRect XpFrame::captionText() const {
    return captionTextOn(*this, font_, caption_, captionLine());
}

void XpFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFont f = host::toQFont(font_);
    const QFontMetrics fm(f);
    // Half a pixel inwards puts the one-pixel border on pixel centres; on whole coordinates
    // antialiasing would smear it over two pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    p.fillPath(path, toQColor(back_));
    if (!caption_.isEmpty()) {
        // The caption stands on a band of the border colour across the panel's top, so that a
        // light caption (the alert panel's white one) reads as well as a dark one.
        const int bandH = fm.height() + 2;
        const QColor band = toQColor(border_);
        QLinearGradient g(0, 0, 0, bandH);
        g.setColorAt(0, band.lighter(118));
        g.setColorAt(1, band);
        // The band is the whole rounded shape filled again but clipped to the top rows, so its
        // upper corners stay round. The clip has to be undone before the border is drawn, or only
        // the border's top would appear.
        p.save();
        p.setClipRect(QRect(0, 0, width(), bandH));
        p.fillPath(path, g);
        p.restore();
        p.setFont(f);
        p.setPen(toQColor(fore_));
        p.drawText(captionLine(), Qt::AlignLeft | Qt::AlignVCenter, caption_);
    }
    // The border goes last, over the edges of both the background and the band.
    p.setPen(QPen(toQColor(border_), 1));
    p.drawPath(path);
}

// ---------------------------------------------------------------- XpLabel

XpLabel::XpLabel(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // A caption is shown letter by letter: "<b>" in it stays text instead of being taken as
    // markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void XpLabel::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    setText(bag.readString(kCaption));
    fore_ = bag.readColor(kForeColor, fore_);
    font_ = bag.readFont(kFont, font_);
    setFont(host::toQFont(font_));
    QPalette pal = palette();
    // QLabel draws its text in the palette's WindowText colour, so storing fore_ alone would not
    // change what is seen.
    pal.setColor(QPalette::WindowText, toQColor(fore_));
    setPalette(pal);
}

void XpLabel::writeProperties(host::PropertyBag& bag) const {
    bag.write(kCaption, text(), QString());
    bag.write(kForeColor, qlonglong(fore_), qlonglong(0));
    bag.write(kFont, QVariant::fromValue(font_));
}

// ---------------------------------------------------------------- XpCheckBox

XpCheckBox::XpCheckBox(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// Any number other than 0 checks the box, so -1 and 1 do the same. Setting the value from code
// repaints but emits no Click, unlike toggleByUser; a listener may therefore call this without
// setting off another Click.
void XpCheckBox::setValue(int v) {
    const bool c = v != 0;
    if (c == checked_) return;
    checked_ = c;
    update();
}

void XpCheckBox::setCaption(const QString& c) {
    caption_ = c;
    update();
}
void XpCheckBox::setForeColor(OleColor c) {
    fore_ = c;
    update();
}
void XpCheckBox::setBackColor(OleColor c) {
    back_ = c;
    // Choosing a background colour also makes the box opaque, since paintEvent skips the fill
    // while transparent_ is set.
    transparent_ = false;
    update();
}

void XpCheckBox::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    caption_ = bag.readString(kCaption);
    font_ = bag.readFont(kFont, font_);
    // A missing "backstyle" reads as 0, which is transparent. back_ is assigned directly below
    // because setBackColor would clear this flag again.
    transparent_ = bag.readInt(QStringLiteral("backstyle"), 0) == 0;
    fore_ = bag.readColor(kForeColor, fore_);
    back_ = bag.readColor(kBackColor, back_);
    checked_ = bag.readInt(QStringLiteral("value"), 0) != 0;
    update();
}

void XpCheckBox::writeProperties(host::PropertyBag& bag) const {
    bag.write(kCaption, caption_, QString());
    bag.write(kFont, QVariant::fromValue(font_));
    bag.write(QStringLiteral("backstyle"), transparent_ ? 0 : 1, 0);
    bag.write(kForeColor, qlonglong(fore_), qlonglong(0));
    // 0x8000000F is 2147483663, above what a 32-bit int can hold, hence the wider type.
    bag.write(kBackColor, qlonglong(back_), qlonglong(0x8000000Fu));
    bag.write(QStringLiteral("value"), value(), 0);
}

// The mouse and the space bar both end here. The new state is stored before Click goes out, so a
// listener that reads the value gets the one just chosen.
void XpCheckBox::toggleByUser() {
    if (!isEnabled()) return;
    checked_ = !checked_;
    update();
    emit Click();
}

void XpCheckBox::mouseReleaseEvent(QMouseEvent* e) {
    // The toggle happens on release, and only over the control: dragging off before letting go
    // leaves the value alone.
    if (rect().contains(e->position().toPoint()) && e->button() == Qt::LeftButton) toggleByUser();
}

void XpCheckBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space)
        toggleByUser();
    else
        QWidget::keyPressEvent(e);
}

void XpCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!transparent_) p.fillRect(rect(), toQColor(back_));
    const int box = 13;
    // Centres the 13 pixel square: in a control 21 pixels high it starts at row 4. The tick, the
    // caption and the focus frame are all placed from this square, so moving it moves them too.
    const int y = (height() - box) / 2;
    const QRect r(1, y, box, box);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(220, 220, 215));
    g.setColorAt(1, QColor(255, 255, 255));
    p.fillRect(r, isEnabled() ? QBrush(g) : QBrush(QColor(240, 240, 240)));
    p.setPen(isEnabled() ? QColor(28, 81, 128) : QColor(202, 200, 187));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // so one is taken off to keep the outline on the filled square.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (checked_) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(isEnabled() ? QColor(33, 161, 33) : QColor(160, 160, 160), 2));
        p.drawPolyline(QPolygonF({QPointF(r.left() + 3, r.top() + 6.5), QPointF(r.left() + 5.5, r.top() + 9),
                                  QPointF(r.left() + 10, r.top() + 3.5)}));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.setFont(host::toQFont(font_));
    p.setPen(isEnabled() ? toQColor(fore_) : QColor(161, 161, 146));
    // The square ends at column 13, so the text starts at 19 and the dotted focus frame at 17, two
    // pixels before it. An "&" in the caption underlines the next letter rather than being shown.
    p.drawText(QRect(r.right() + 6, 0, width() - r.right() - 6, height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, caption_);
    if (hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(QRect(r.right() + 4, 1, width() - r.right() - 6, height() - 3));
    }
}

// ---------------------------------------------------------------- XpTextBox

XpTextBox::XpTextBox(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
    edit_->setFrame(false);
    // The filter lets this control see each key press before the editor does. The focus proxy
    // below hands focus given to the control to the editor.
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    // textChanged fires for changes made by code as well as by typing, so setText and
    // readProperties also emit Change when the text differs.
    connect(edit_, &QLineEdit::textChanged, this, [this] { emit Change(); });
    layoutEditor();
}

QString XpTextBox::text() const {
    return edit_->text();
}
void XpTextBox::setText(const QString& t) {
    edit_->setText(t);
}
void XpTextBox::setSelStart(int start) {
    edit_->setCursorPosition(std::clamp(start, 0, int(edit_->text().size())));
}
// The selection begins at the caret, so setSelStart has to be called first. The length is cut to
// the text that remains: from position 3 of a 5 letter text, a length of 10 selects 2.
void XpTextBox::setSelLength(int length) {
    const int start = edit_->cursorPosition();
    edit_->setSelection(start, std::clamp(length, 0, int(edit_->text().size()) - start));
}

void XpTextBox::setPasswordChar(const QString& c) {
    // Only the first character counts, and an empty string shows the text openly again. The style
    // sheet wants the character's code as a number, so "*" is passed as 42.
    passwordChar_ = c.left(1);
    edit_->setEchoMode(passwordChar_.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
    // Every typed character shows as the password character.
    if (!passwordChar_.isEmpty())
        edit_->setStyleSheet(
            QStringLiteral("lineedit-password-character: %1;").arg(passwordChar_.at(0).unicode()));
}

void XpTextBox::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    font_ = bag.readFont(kFont, font_);
    legendFont_ = bag.readFont(QStringLiteral("legendfont"), legendFont_);
    legend_ = bag.readString(QStringLiteral("legend"));
    legendWidth_ = host::twipsToPixels(bag.readDouble(QStringLiteral("legendwidth"), 0));
    edit_->setFont(host::toQFont(font_));
    setPasswordChar(bag.readString(QStringLiteral("passwordchar")));
    edit_->setText(bag.readString(QStringLiteral("text")));
    // The legend's width may have changed above, so the editor is placed anew.
    layoutEditor();
}

void XpTextBox::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("text"), text(), QString());
    bag.write(QStringLiteral("passwordchar"), passwordChar_, QString());
    bag.write(kFont, QVariant::fromValue(font_));
    bag.write(QStringLiteral("legendfont"), QVariant::fromValue(legendFont_));
    bag.write(QStringLiteral("legendwidth"), host::pixelsToTwips(legendWidth_), 0);
}

bool XpTextBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        // When applyKeyPress returns true the key stops here and the editor never receives it;
        // otherwise it goes on as usual.
        if (applyKeyPress(edit_, static_cast<QKeyEvent*>(event),
                          [this](host::KeyAsciiArg& k) { emit KeyPress(k); }))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Fits the editor to the right of the legend, inside the border this control paints. With a legend
// of 60 in a control of 200 by 20, the editor starts at 63, 2 and measures 134 by 16. A negative
// legend width counts as none.
void XpTextBox::layoutEditor() {
    const int legend = legendWidth_ > 0 ? legendWidth_ : 0;
    edit_->setGeometry(rect().adjusted(legend + 3, 2, -3, -2));
}

void XpTextBox::resizeEvent(QResizeEvent*) {
    layoutEditor();
}

void XpTextBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int legend = legendWidth_ > 0 ? legendWidth_ : 0;
    if (legend > 0) {
        p.fillRect(QRect(0, 0, legend, height()), QColor(214, 223, 247));
        p.setFont(host::toQFont(legendFont_));
        p.setPen(QColor(33, 93, 198));
        p.drawText(QRect(4, 0, legend - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, legend_);
    }
    p.fillRect(QRect(legend, 0, width() - legend, height()), isEnabled() ? Qt::white : QColor(235, 235, 228));
    // The editor has no frame of its own, so the border is drawn here around legend and editor
    // together. It looks at the editor's focus too, as that is where the keyboard focus really
    // sits.
    p.setPen(hasFocus() || edit_->hasFocus() ? QColor(49, 106, 197) : QColor(127, 157, 185));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- XpBarElement

XpBarElement::XpBarElement(QWidget* parent) : QFrame(parent) {}

void XpBarElement::setCaption(const QString& c) {
    caption_ = c;
    update();
}

void XpBarElement::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    caption_ = bag.readString(kCaption);
    border_ = bag.readColor(kBorderColor, border_);
    mask_ = bag.readColor(QStringLiteral("maskcolor"), mask_);
    font_ = bag.readFont(kFont, font_);
    update();
}

void XpBarElement::writeProperties(host::PropertyBag& bag) const {
    bag.write(kCaption, caption_, QString());
    bag.write(kBorderColor, qlonglong(border_), qlonglong(0x00C56A31u));
    bag.write(QStringLiteral("maskcolor"), qlonglong(mask_), qlonglong(0x00FF00FFu));
    bag.write(kFont, QVariant::fromValue(font_));
}

// The line of the caption bar the caption is written on.
QRect XpBarElement::captionLine() const {
    // Ten pixels are kept free at each end. Drawing and captionText share this line, so the two
    // cannot drift apart.
    return QRect(0, 0, width(), kBarHeight).adjusted(10, 0, -10, 0);
}

// Where paintEvent writes the caption: its text's own width on its line.
QRect XpBarElement::captionText() const {
    return captionTextOn(*this, font_, caption_, captionLine());
}

void XpBarElement::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor border = toQColor(border_);
    p.fillRect(rect(), QColor(214, 223, 247));
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(199, 211, 247));
    const QRect bar(0, 0, width(), kBarHeight);
    p.fillRect(bar, g);
    p.setFont(host::toQFont(font_));
    // border_ colours the caption text here; the outline drawn at the end is plain white.
    p.setPen(border);
    p.drawText(captionLine(), Qt::AlignVCenter | Qt::AlignLeft, caption_);
    p.setPen(Qt::white);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace widgets
