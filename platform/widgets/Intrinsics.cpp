/*
 * Implements the basic controls of a window on Qt widgets: a caption, text boxes of one and of
 * several lines, a picture and a timer. Each loads its state from a property bag in readProperties
 * and puts it back in writeProperties. Colours and fonts are kept in the form the bag gave them
 * beside the Qt form used for drawing, so that writing needs no conversion back. User actions and
 * changes of text come out as signals such as Change, Click and Timer.
 */
#include "Intrinsics.h"

#include "KeyAscii.h"

#include "host/Gdi.h"
#include "host/Locale.h"
#include "host/Services.h"
#include "host/Twips.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace widgets {

using host::toQColor;

// ---------------------------------------------------------------- Label

Label::Label(QWidget* parent) : QLabel(parent) {
    // Without this QLabel guesses the format, and a caption that looks like HTML would be shown as
    // markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void Label::setForeColor(host::OleColor c) {
    fore_ = c;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, toQColor(fore_));
    setPalette(pal);
}

namespace {
// A caption's access-key marks: "&" marks the next letter and is not shown; "&&" shows one "&".
QString withoutAccessMarks(const QString& caption) {
    // Stepping over a mark copies the character after it unseen, whatever it is: "Sa&ve" gives
    // "Save", and "A&&B" gives "A&B" because the second "&" is copied and not read as a new mark.
    // An "&" at the very end has nothing to mark and is kept.
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        shown += caption.at(i);
    }
    return shown;
}
} // namespace

void Label::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    // The caption is kept with its marks, since writeProperties writes it back; only the text
    // shown loses them.
    caption_ = bag.readString(QStringLiteral("Caption"));
    useMnemonic_ = bag.readBool(QStringLiteral("UseMnemonic"), true);
    setText(useMnemonic_ ? withoutAccessMarks(caption_) : caption_);
    back_ = bag.readColor(QStringLiteral("BackColor"), back_);
    transparent_ = bag.readInt(QStringLiteral("BackStyle"), 1) == 0;
    alignment_ = bag.readInt(QStringLiteral("Alignment"), 0);
    font_ = bag.readFont(QStringLiteral("Font"), font_);
    setFont(host::toQFont(font_));
    // This changes the widget's palette, so the background step below must start from a fresh
    // palette() or it would undo the text colour.
    setForeColor(bag.readColor(QStringLiteral("ForeColor"), fore_));
    setAlignment((alignment_ == 1   ? Qt::AlignRight
                  : alignment_ == 2 ? Qt::AlignHCenter
                                    : Qt::AlignLeft) |
                 Qt::AlignTop);
    // Qt fills the Window colour only with this on. A transparent label still keeps back_, to be
    // written back.
    setAutoFillBackground(!transparent_);
    if (!transparent_) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, toQColor(back_));
        setPalette(pal);
    }
}

void Label::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Caption"), caption_, QString());
    bag.write(QStringLiteral("UseMnemonic"), useMnemonic_, true);
    bag.write(QStringLiteral("BackColor"), qlonglong(back_), qlonglong(0x8000000Fu));
    bag.write(QStringLiteral("BackStyle"), transparent_ ? 0 : 1, 1);
    bag.write(QStringLiteral("ForeColor"), qlonglong(fore_), qlonglong(0x80000012u));
    bag.write(QStringLiteral("Alignment"), alignment_, 0);
    bag.write(QStringLiteral("Font"), QVariant::fromValue(font_));
}

// ---------------------------------------------------------------- TextBox

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
    // textChanged, unlike textEdited, also fires when code sets the text, so Change is raised by
    // readProperties too if it alters the text.
    connect(this, &QLineEdit::textChanged, this, [this] { emit Change(); });
}

void TextBox::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    font_ = bag.readFont(QStringLiteral("Font"), font_);
    setFont(host::toQFont(font_));
    const int max = bag.readInt(QStringLiteral("MaxLength"), 0);
    // 0 in the bag means no limit of its own, held here as 32767, the line edit's default;
    // writeProperties turns 32767 back into 0. The limit also cuts the text set below: with 5,
    // "abcdefg" loads as "abcde".
    setMaxLength(max > 0 ? max : 32767);
    setReadOnly(bag.readBool(QStringLiteral("Locked"), false));
    setText(bag.readString(QStringLiteral("Text")));
    const int align = bag.readInt(QStringLiteral("Alignment"), 0);
    setAlignment(align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
    if (!bag.readBool(QStringLiteral("BorderStyle"), true)) setFrame(false);
}

void TextBox::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Text"), text(), QString());
    bag.write(QStringLiteral("MaxLength"), maxLength() == 32767 ? 0 : maxLength(), 0);
    bag.write(QStringLiteral("Locked"), isReadOnly(), false);
    bag.write(QStringLiteral("Font"), QVariant::fromValue(font_));
}

void TextBox::keyPressEvent(QKeyEvent* e) {
    // When applyKeyPress returns true the key ends here and the line edit does not see it.
    if (applyKeyPress(this, e, [this](host::KeyAsciiArg& k) { emit KeyPress(k); })) return;
    QLineEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- MultiLineTextBox

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab (and Ctrl+Tab) go on to the next box, as in every box of a form: a note is typed without
    // tab characters, and a panel is walked by the keys past its notes to its buttons.
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { emit Change(); });
}

void MultiLineTextBox::keyPressEvent(QKeyEvent* e) {
    // Ctrl+Tab leaves the box too, as it leaves a box of several lines on other desktops.
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && (e->modifiers() & Qt::ControlModifier)) {
        // Qt reports Shift+Tab as Key_Backtab, which goes backwards; a Key_Tab that still carries
        // Shift is treated the same way.
        focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void MultiLineTextBox::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    font_ = bag.readFont(QStringLiteral("Font"), font_);
    setFont(host::toQFont(font_));
    setReadOnly(bag.readBool(QStringLiteral("Locked"), false));
    fore_ = bag.readColor(QStringLiteral("ForeColor"), fore_);
    back_ = bag.readColor(QStringLiteral("BackColor"), back_);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, toQColor(fore_));
    pal.setColor(QPalette::Base, toQColor(back_));
    setPalette(pal);
    // A pair of bits: 1 is the horizontal bar, 2 the vertical one, 3 both.
    scrollBars_ = bag.readInt(QStringLiteral("ScrollBars"), 0);
    setHorizontalScrollBarPolicy((scrollBars_ & 1) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((scrollBars_ & 2) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A wrapped line never runs past the box's width, so a horizontal bar would have nothing to
    // scroll.
    if (scrollBars_ & 1) setLineWrapMode(QPlainTextEdit::NoWrap);
    border_ = bag.readBool(QStringLiteral("BorderStyle"), true);
    if (!border_) setFrameShape(QFrame::NoFrame);
    // Set last, because it raises Change: a handler then finds the other properties already in
    // place.
    setPlainText(bag.readString(QStringLiteral("Text")));
}

void MultiLineTextBox::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("MultiLine"), true, false);
    bag.write(QStringLiteral("Text"), toPlainText(), QString());
    bag.write(QStringLiteral("Locked"), isReadOnly(), false);
    bag.write(QStringLiteral("ForeColor"), qlonglong(fore_), qlonglong(0x80000008u));
    bag.write(QStringLiteral("BackColor"), qlonglong(back_), qlonglong(0x80000005u));
    bag.write(QStringLiteral("ScrollBars"), scrollBars_, 0);
    bag.write(QStringLiteral("BorderStyle"), border_ ? 1 : 0, 1);
    bag.write(QStringLiteral("Font"), QVariant::fromValue(font_));
}

// ---------------------------------------------------------------- PictureBox

PictureBox::PictureBox(QWidget* parent, bool imageControl) : QWidget(parent), imageControl_(imageControl) {}

void PictureBox::setPicture(const QImage& img) {
    picture_ = img;
    update();
}

void PictureBox::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    back_ = bag.readColor(QStringLiteral("BackColor"), back_);
    stretch_ = bag.readBool(QStringLiteral("Stretch"), false);
    // The default depends on the kind: no border for an image control, a border otherwise.
    // writeProperties uses the same pair.
    border_ = bag.readInt(QStringLiteral("BorderStyle"), imageControl_ ? 0 : 1) != 0;
    QImage pic = bag.readPicture(QStringLiteral("Picture"));
    // The file is tried only when the bag holds no picture. If it cannot be loaded the image stays
    // null and paintEvent draws none. A picture that came from a file is written back as the image
    // itself.
    if (pic.isNull()) {
        const QString file = bag.readString(QStringLiteral("PictureFile"));
        if (!file.isEmpty()) pic.load(file);
    }
    picture_ = pic;
    update();
}

void PictureBox::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("BackColor"), qlonglong(back_), qlonglong(0x8000000Fu));
    bag.write(QStringLiteral("Stretch"), stretch_, false);
    bag.write(QStringLiteral("BorderStyle"), border_ ? 1 : 0, imageControl_ ? 0 : 1);
    if (!picture_.isNull()) bag.write(QStringLiteral("Picture"), picture_);
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An image control leaves its background unpainted, so what lies behind shows wherever the
    // picture does not cover it.
    if (!imageControl_) p.fillRect(rect(), toQColor(back_));
    if (!picture_.isNull()) {
        // Stretching fills the whole box without keeping the proportions; otherwise the picture is
        // drawn at its own size from the top left corner and cut at the edges.
        if (stretch_)
            p.drawImage(rect(), picture_);
        else
            p.drawImage(QPoint(0, 0), picture_);
    }
    if (border_) {
        p.setPen(QColor(128, 128, 128));
        // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size:
        // for a box 100 wide, a width of 99 puts them at x 0 and 99, both inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        // The classic dotted focus rectangle, inside the picture's edge: every other pixel, in the
        // button text's colour.
        host::gdiBegin(p);
        const QColor c = toQColor(0x80000012u);
        const QRect r = rect().adjusted(2, 2, -2, -2);
        // In a box 21 pixels wide r runs from 2 to 18, so the dots fall at 2, 4 and so on up to
        // 18.
        for (int x = r.left(); x <= r.right(); x += 2) {
            host::gdiSetPixel(p, x, r.top(), c);
            host::gdiSetPixel(p, x, r.bottom(), c);
        }
        for (int y = r.top(); y <= r.bottom(); y += 2) {
            host::gdiSetPixel(p, r.left(), y, c);
            host::gdiSetPixel(p, r.right(), y, c);
        }
    }
}

void PictureBox::mouseReleaseEvent(QMouseEvent* e) {
    // A button released outside the box gives no click, so the user can drag off to cancel.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit Click();
}

void PictureBox::keyPressEvent(QKeyEvent* e) {
    const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier, which must not count as a modifier held.
    // Other combinations, such as Ctrl+Space, go on to the base class.
    if (!press || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Accepted before the repeat test, so that repeats of a held key do not travel on to the
    // parent.
    e->accept();
    // Held down, the key clicks once.
    if (!e->isAutoRepeat()) emit Click();
}

void PictureBox::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // paintEvent draws the dotted rectangle according to hasFocus(), so a change of focus needs a
    // repaint.
    update();
}

void PictureBox::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

// ---------------------------------------------------------------- TimerControl

TimerControl::TimerControl(QWidget* parent) : QWidget(parent) {
    setFixedSize(0, 0);
    connect(&timer_, &QTimer::timeout, this, &TimerControl::Timer);
}

void TimerControl::setInterval(int ms) {
    // A negative interval becomes 0, which stops the timer.
    timer_.setInterval(std::max(0, ms));
    apply();
}

void TimerControl::setTimerEnabled(bool on) {
    // The wish is kept apart from whether the timer runs: enabled with interval 0 it stays
    // stopped, and a later setInterval(500) starts it.
    enabled_ = on;
    apply();
}

// Starting a running QTimer restarts it, so each call that leaves it on begins a full interval
// anew.
void TimerControl::apply() {
    // An interval of 0 disables the timer, as in the old designs.
    if (enabled_ && timer_.interval() > 0)
        timer_.start();
    else
        timer_.stop();
}

void TimerControl::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    // Set on the timer directly, so that apply() runs once, after both values are read, and not
    // with the old enabled_.
    timer_.setInterval(std::max(0, bag.readInt(QStringLiteral("Interval"), 0)));
    enabled_ = bag.readBool(QStringLiteral("Enabled"), true);
    apply();
}

void TimerControl::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Interval"), timer_.interval(), 0);
    bag.write(QStringLiteral("Enabled"), enabled_, true);
}

} // namespace widgets
