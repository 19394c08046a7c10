/*
 * A single-line text box made of a drawn one-pixel frame with a borderless line edit inside it.
 * Properties live partly in the edit itself and partly in members such as the colours, font and
 * length limit, which are applied to it. The edit's key and mouse events pass through beforeEvent
 * first, where they become this control's signals and where a handler may replace or swallow a
 * character. The length limit is shared with the edit by pointer and holds back user input but not
 * text set by the program. With a record source and a field name set, the text is loaded from the
 * current record and written back when editing finishes.
 */
#include "XPText.h"

#include "host/Twips.h"
#include "host/VirtualKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QValidator>
#include <cmath>

namespace qkxp {

namespace {

// Shows every hidden character as the box's password character.
class PasswordStyle : public QProxyStyle {
public:
    // Given no base style, QProxyStyle works on top of the application's default style, so
    // everything but the hidden character looks as usual.
    explicit PasswordStyle(QChar c) : c_(c) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return c_.unicode();
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

private:
    QChar c_;
};

// Values other than 1 and 2 fall to the left, including out-of-range numbers that readProperties
// passes in unclamped. XPText::alignment is the way back.
Qt::Alignment qtAlignment(int a) {
    switch (a) {
    case 1:
        return Qt::AlignRight | Qt::AlignVCenter;
    case 2:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The size is set in pixels, and a missing or negative one becomes 8.25 points, which is 11 pixels
// at 96 dots per inch. Qt refuses a pixel size of zero, hence the minimum of 1.
QFont editFont(const host::OleFont& f) {
    QFont q = host::toQFont(f);
    q.setPixelSize(std::max(1, int(std::lround(host::pointsToPixels(f.size > 0 ? f.size : 8.25)))));
    return q;
}

// The inner edit. MaxLength limits what the user puts in (typing, pasting from the keyboard or
// the edit's menu, the middle button, dropping, input methods) but never what the host writes,
// so the limit is kept here while the edit handles an input event rather than by QLineEdit's own
// maximum, which would cut the host's texts too.
class LimitedEdit : public QLineEdit {
public:
    // Keeps a pointer to the owner's limit and reads it at each check, so a changed MaxLength
    // takes effect without telling the edit.
    LimitedEdit(QWidget* parent, const int* maxLength) : QLineEdit(parent), maxLength_(maxLength) {
        // QLineEdit validates a change before it emits textChanged. During a check lastLength_
        // therefore still holds the length from before that change, which Limit relies on.
        connect(this, &QLineEdit::textChanged, this,
                [this](const QString& t) { lastLength_ = int(t.size()); });
        setValidator(new Limit(this));
    }

protected:
    bool event(QEvent* e) override {
        bool input = false;
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            // Undo and redo bring back text that was there before, so they are not treated as new
            // input to be cut.
            input = !k->matches(QKeySequence::Undo) && !k->matches(QKeySequence::Redo);
            break;
        }
        case QEvent::InputMethod:
        case QEvent::Drop:
        case QEvent::ContextMenu:
        case QEvent::MouseButtonRelease:
            input = true;
            break;
        default:
            break;
        }
        // An event handled inside an input event keeps the flag up, and the earlier value is put
        // back afterwards. Otherwise the end of the inner event would switch the limit off for the
        // rest of the outer one.
        const bool outer = userInput_;
        userInput_ = outer || input;
        const bool result = QLineEdit::event(e);
        userInput_ = outer;
        return result;
    }

private:
    // Takes out what the user inserted beyond the limit (or beyond a longer text the host wrote),
    // keeping what fits, as the classic edit's text limit did.
    class Limit : public QValidator {
    public:
        explicit Limit(LimitedEdit* edit) : QValidator(edit), edit_(edit) {}
        // Trims the inserted part from its end. With a limit of 5 and "abcd", inserting "xyz"
        // after "ab" gives "abxyzcd" with the cursor at 5; the overflow is 7 - 5 = 2, so two
        // characters go from position 3 and "abxcd" remains with the cursor at 3.
        State validate(QString& input, int& pos) const override {
            const int max = *edit_->maxLength_;
            if (!edit_->userInput_ || max <= 0) return Acceptable;
            // A text the program made longer than the limit sets the bar itself: with a limit of 5
            // and 8 characters present, the user can replace characters but not go past 8.
            const int overflow = int(input.size()) - std::max(max, edit_->lastLength_);
            if (overflow <= 0) return Acceptable;
            const int start = pos - overflow;
            // Less was put in before the cursor than would have to be removed, so the whole change
            // is refused.
            if (start < 0) return Invalid;
            input.remove(start, overflow);
            pos = start;
            return Acceptable;
        }

    private:
        LimitedEdit* edit_;
    };

    const int* maxLength_;
    int lastLength_ = 0;
    bool userInput_ = false;
};

} // namespace

// The image is null while the box has no area, and then nothing is painted.
void XPTextFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!image.isNull()) p.drawImage(0, 0, image);
}

XPText::XPText(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    pic_ = new XPTextFrame(this);
    pic_->setObjectName(QStringLiteral("Pic"));
    // The edit is a child of the frame picture, so it moves with it and is disabled with it, as
    // setLocked makes use of.
    edit_ = new LimitedEdit(pic_, &maxLength_);
    edit_->setObjectName(QStringLiteral("MyTxt"));
    edit_->setFrame(false);
    edit_->setText(QStringLiteral("Text1"));
    edit_->setMouseTracking(true);
    // Focus given to this control goes to the edit, which is the part that takes the typing.
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    font_ = ambient_.font;
    applyFont();
    applyColors();
    // Connected after the first text is set, so construction raises no Change.
    connect(edit_, &QLineEdit::textChanged, this, [this] { emit Change(); });
    // The simple binding hands the user's edit back to the bound field when the edit is done.
    connect(edit_, &QLineEdit::editingFinished, this, [this] {
        // Before the first or after the last record there is no current record to write to, so the
        // edit then stays in the box alone. The same conditions guard loadFromSource.
        if (bound_ && !dataFields_.isEmpty() && bound_->hasField(dataFields_) && !bound_->bof() &&
            !bound_->eof())
            bound_->setField(dataFields_, edit_->text());
    });
    interceptor_.attach(edit_, this);
    // These are the event types beforeEvent handles; a new case there needs its type added here.
    interceptor_.addBefore(
        {QEvent::KeyPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseMove});
}

XPText::~XPText() {
    // The edit outlives this object by a moment (QWidget's destructor deletes it): a focus change
    // then finishes its editing, and nothing of this object may answer.
    QObject::disconnect(edit_, nullptr, this, nullptr);
    interceptor_.detach();
}

// ---- hosting ---------------------------------------------------------------------------------

void XPText::initProperties(const host::Ambient& ambient) {
    ambient_ = ambient;
    dataFields_.clear();
    edit_->setText(ambient.displayName);
    resize(width(), host::twipsToPixels(330));
    font_.name = QStringLiteral("Verdana");
    applyFont();
    // Called directly because Qt sends no resize event when the size stays the same and puts it
    // off while a widget is hidden; the frame would otherwise be missing or out of date.
    RePos();
    drawFrame();
}

void XPText::readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) {
    ambient_ = ambient;
    // The saved alignment goes in as stored, without the clamp of the property.
    edit_->setAlignment(qtAlignment(bag.readInt(QStringLiteral("Alignment"), 0)));
    backColor_ = bag.readColor(QStringLiteral("BackColor"), 0x80000005u);
    // Must precede applyColors, which picks the disabled text colour from whether the edit itself
    // has been disabled.
    edit_->setEnabled(bag.readBool(QStringLiteral("Enabled"), true)); // colours follow below
    font_ = bag.readFont(QStringLiteral("Font"), ambient.font);
    applyFont();
    foreColor_ = bag.readColor(QStringLiteral("ForeColor"), 0x80000008u);
    applyColors();
    edit_->setReadOnly(bag.readBool(QStringLiteral("Locked"), false));
    // Does not shorten the stored text set below: the limit applies to user input alone.
    maxLength_ = bag.readInt(QStringLiteral("MaxLength"), 0);
    setPasswordChar(bag.readString(QStringLiteral("PasswordChar"), QString()));
    edit_->setText(bag.readString(QStringLiteral("Text"), QStringLiteral("Text1")));
    // Follows setText, which leaves the cursor at the end and would undo a position set earlier.
    edit_->setCursorPosition(bag.readInt(QStringLiteral("SelStart"), 0));
    const QString selText = bag.readString(QStringLiteral("SelText"), QString());
    if (!selText.isEmpty()) edit_->insert(selText);
    const int selLength = bag.readInt(QStringLiteral("SelLength"), 0);
    if (selLength > 0) edit_->setSelection(edit_->cursorPosition(), selLength);
    edit_->setToolTip(bag.readString(QStringLiteral("ToolTipText"), QString()));
    dataFields_ = bag.readString(QStringLiteral("DataFields"), QString());
    // A saved data source cannot be restored from a design: the window binds the box at run time.
}

// Each default has to agree with its fallback in readProperties. For the font this is the ambient
// font last handed in, so the comparison depends on the surroundings and not on a fixed name.
void XPText::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Alignment"), alignment(), 0);
    bag.write(QStringLiteral("BackColor"), qint64(backColor_), qint64(0x80000005u));
    bag.write(QStringLiteral("Enabled"), enabledProperty(), true);
    bag.write(QStringLiteral("Font"), QVariant::fromValue(font_), QVariant::fromValue(ambient_.font));
    bag.write(QStringLiteral("ForeColor"), qint64(foreColor_), qint64(0x80000008u));
    bag.write(QStringLiteral("Locked"), locked(), false);
    bag.write(QStringLiteral("MaxLength"), maxLength_, 0);
    bag.write(QStringLiteral("PasswordChar"), passwordChar_, QString());
    bag.write(QStringLiteral("SelStart"), selStart(), 0);
    bag.write(QStringLiteral("SelText"), selText(), QString());
    bag.write(QStringLiteral("SelLength"), selLength(), 0);
    bag.write(QStringLiteral("Text"), text(), QStringLiteral("Text1"));
    bag.write(QStringLiteral("ToolTipText"), toolTipText(), QString());
    bag.write(QStringLiteral("DataFields"), dataFields_, QString());
}

// ---- layout and frame ------------------------------------------------------------------------

void XPText::RePos() {
    pic_->setGeometry(0, 0, width(), height());
    // At 15 twips a pixel the inset is 3 pixels, so a box of 100 by 22 holds an edit of 94 by 16.
    // The widths and heights stop at zero for a box smaller than its two insets.
    const int inset = host::twipsToPixels(45);
    edit_->setGeometry(inset, inset, std::max(0, width() - 2 * inset), std::max(0, height() - 2 * inset));
}

void XPText::resizeEvent(QResizeEvent*) {
    // The layout comes first, because drawFrame takes its measurements from the picture widget.
    RePos();
    drawFrame();
}

void XPText::drawFrame() {
    const int W = pic_->width(), H = pic_->height();
    QImage img(std::max(W, 0), std::max(H, 0), QImage::Format_RGB32);
    // A box without width or height yields a null image, on which a painter cannot be opened.
    if (!img.isNull()) {
        img.fill(host::toQColor(kFrameColor));
        QPainter p(&img);
        const QColor border = host::toQColor(kBorderColor);
        p.fillRect(QRect(0, 0, W, 1), border);
        p.fillRect(QRect(0, 0, 1, H), border);
        p.fillRect(QRect(W - 1, 0, 1, H), border);
        p.fillRect(QRect(0, H - 1, W, 1), border);
    }
    pic_->image = img;
    pic_->update();
    edit_->setFrame(false);
    // The normal state: white, enabled and editable, whatever the box held before.
    backColor_ = 0xFFFFFF;
    applyColors();
    edit_->setEnabled(true);
    edit_->setReadOnly(false);
    // Repeated after enabling, since the text colour for the disabled state depends on whether the
    // edit was disabled when the palette was built.
    applyColors();
}

void XPText::applyFont() {
    edit_->setFont(editFont(font_));
}

// Rebuilds the edit's palette from the stored colours. Run it after a change of either colour or
// of the edit's own enabled state, as that state is read here once and not followed.
void XPText::applyColors() {
    QPalette pal = edit_->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(g, QPalette::Base, host::toQColor(backColor_));
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        pal.setColor(g, QPalette::Text, host::toQColor(foreColor_));
    // A box disabled itself shows grey text; one merely inside a locked frame keeps its colour.
    pal.setColor(QPalette::Disabled, QPalette::Text,
                 edit_->testAttribute(Qt::WA_ForceDisabled)
                     ? QApplication::palette().color(QPalette::Disabled, QPalette::Text)
                     : host::toQColor(foreColor_));
    edit_->setPalette(pal);
}

// ---- properties ------------------------------------------------------------------------------

int XPText::alignment() const {
    const Qt::Alignment a = edit_->alignment();
    if (a & Qt::AlignRight) return 1;
    if (a & Qt::AlignHCenter) return 2;
    return 0;
}

bool XPText::setAlignment(int value) {
    // A negative value is refused without a signal, while one above 2 is taken as 0: 5 gives left
    // alignment and returns true.
    if (value < 0) return false;
    if (value > 2) value = 0;
    edit_->setAlignment(qtAlignment(value));
    emit propertyChanged(QStringLiteral("Alignment"));
    return true;
}

bool XPText::enabledProperty() const {
    // Qt sets this attribute when the widget itself is disabled, not when a parent is. isEnabled()
    // would also be false in a locked box, whose frame is disabled, and would report a state
    // nobody set.
    return !edit_->testAttribute(Qt::WA_ForceDisabled);
}

void XPText::setEnabledProperty(bool v) {
    edit_->setEnabled(v);
    applyColors();
    emit propertyChanged(QStringLiteral("Enabled"));
}

void XPText::setOleFont(const host::OleFont& f) {
    font_ = f;
    applyFont();
    emit propertyChanged(QStringLiteral("Font"));
}

void XPText::setForeColor(host::OleColor c) {
    foreColor_ = c;
    applyColors();
    emit propertyChanged(QStringLiteral("ForeColor"));
}

// Read-only stops the editing, and disabling the frame also keeps mouse and keyboard from the
// edit, without marking the edit itself as disabled.
void XPText::setLocked(bool v) {
    edit_->setReadOnly(v);
    pic_->setEnabled(!v);
    emit propertyChanged(QStringLiteral("Locked"));
}

void XPText::setMaxLength(int v) {
    // Zero means no limit, and negative values become zero. A longer text already in the box is
    // not cut.
    maxLength_ = std::max(0, v);
    emit propertyChanged(QStringLiteral("MaxLength"));
}

void XPText::setPasswordChar(const QString& c) {
    // A longer string counts by its first character, and an empty one turns the hiding off.
    passwordChar_ = c.left(1);
    if (passwordChar_.isEmpty()) {
        edit_->setEchoMode(QLineEdit::Normal);
    } else {
        auto* style = new PasswordStyle(passwordChar_[0]);
        // QWidget::setStyle does not take ownership, so the edit is made the parent and deletes
        // the style along with itself.
        style->setParent(edit_);
        // Fetched before the new style replaces it, and deleted only once it is out of use. The
        // cast gives null for a style of another kind, such as the application's shared one, which
        // must not be deleted here.
        auto* previous = dynamic_cast<PasswordStyle*>(edit_->style());
        edit_->setStyle(style);
        delete previous; // one style per box, however often the character changes
        edit_->setEchoMode(QLineEdit::Password);
    }
    emit propertyChanged(QStringLiteral("PasswordChar"));
}

int XPText::selStart() const {
    // QLineEdit reports -1 as the selection start when nothing is selected, so the cursor position
    // stands in for it.
    return edit_->hasSelectedText() ? int(edit_->selectionStart()) : edit_->cursorPosition();
}

void XPText::setSelStart(int v) {
    edit_->setCursorPosition(std::clamp(v, 0, int(edit_->text().size())));
    emit propertyChanged(QStringLiteral("SelStart"));
}

int XPText::selLength() const {
    return int(edit_->selectedText().size());
}

void XPText::setSelLength(int v) {
    const int start = selStart();
    // The length stops at the end of the text: with 10 characters and a start of 7, a request for
    // 5 selects 3.
    edit_->setSelection(start, std::clamp(v, 0, int(edit_->text().size()) - start));
    emit propertyChanged(QStringLiteral("SelLength"));
}

void XPText::setSelText(const QString& v) {
    // Replaces the selection, or inserts at the cursor when there is none.
    edit_->insert(v);
    emit propertyChanged(QStringLiteral("SelText"));
}

void XPText::setText(const QString& v) {
    edit_->setText(v);
    emit propertyChanged(QStringLiteral("Text"));
}

void XPText::setToolTipText(const QString& v) {
    edit_->setToolTip(v);
    emit propertyChanged(QStringLiteral("ToolTipText"));
}

void XPText::setDataFields(const QString& v) {
    dataFields_ = v;
    // Setting the field name and setting the source both try to load, so they may come in either
    // order and the text arrives with the second.
    loadFromSource();
    emit propertyChanged(QStringLiteral("DataFields"));
}

void XPText::setDataSource(RecordSource* source) {
    bound_ = source;
    loadFromSource();
    emit propertyChanged(QStringLiteral("DataSource"));
}

// Without a source, a matching field or a current record, the text stays as it was; it is not
// emptied.
void XPText::loadFromSource() {
    if (!bound_ || dataFields_.isEmpty() || !bound_->hasField(dataFields_)) return;
    if (bound_->bof() || bound_->eof()) return;
    edit_->setText(bound_->field(dataFields_).toString());
}

bool XPText::Focus() {
    // Focus given by program does not select the text in a line edit, so it is selected here
    // explicitly. The return value is false in every case.
    edit_->setSelection(0, int(edit_->text().size()));
    edit_->setFocus(Qt::OtherFocusReason);
    return false;
}

bool XPText::RecordPosition(const RecordSource* rs) {
    if (!rs) return false;
    // Being before the first and after the last record at once means that the set is empty.
    // Otherwise position 3 in a set of 12 reads "Record : 3 of 12".
    if (rs->bof() && rs->eof())
        edit_->setText(QStringLiteral("No current record"));
    else
        edit_->setText(QStringLiteral("Record : ") + QString::number(rs->absolutePosition()) +
                       QStringLiteral(" of ") + QString::number(rs->recordCount()));
    return true;
}

// Builds a clean copy of the number and stops at the first character that cannot continue it. "1
// 234.5kg" becomes "1234.5", and "abc" leaves nothing and gives 0.
double XPText::leadingNumber(const QString& text) {
    // Blanks anywhere are skipped; a sign, digits, one point and an exponent make the number.
    QString n;
    bool digits = false, point = false, exponent = false;
    for (QChar ch : text) {
        if (ch == QLatin1Char(' ') || ch == QLatin1Char('\t') || ch == QLatin1Char('\n') ||
            ch == QLatin1Char('\r'))
            continue;
        // isDigit also accepts digits of other scripts, which the conversion below would not read,
        // so ASCII is required too.
        if (ch.isDigit() && ch.unicode() < 128) {
            n += ch;
            digits = true;
        } else if ((ch == QLatin1Char('+') || ch == QLatin1Char('-')) &&
                   (n.isEmpty() || n.endsWith(QLatin1Char('e')))) {
            // A sign counts at the very start or right after the exponent mark; "5-3" stops at the
            // minus and gives 5.
            n += ch;
        } else if (ch == QLatin1Char('.') && !point && !exponent) {
            n += ch;
            point = true;
        } else if ((ch == QLatin1Char('e') || ch == QLatin1Char('E') || ch == QLatin1Char('d') ||
                    ch == QLatin1Char('D')) &&
                   digits && !exponent) {
            n += QLatin1Char('e');
            exponent = true;
        } else {
            break;
        }
    }
    while (!n.isEmpty() && !n.back().isDigit())
        n.chop(1); // "12e", "5." and "-" read as far as they go
    bool ok = false;
    const double v = n.toDouble(&ok);
    // A number too large for a double, such as "1e999", also comes out as 0, so callers never
    // receive an infinity.
    return ok && std::isfinite(v) ? v : 0.0;
}

double XPText::GetValue() const {
    // Reads the real text even when a password character hides it on the screen.
    return leadingNumber(edit_->text());
}

// ---- the inner edit's events -----------------------------------------------------------------

void XPText::beforeEvent(host::InterceptedEvent& e) {
    // Runs before the edit processes the event; setting e.handled keeps the edit from acting on
    // it.
    switch (e.event->type()) {
    case QEvent::MouseButtonRelease:
        // Qt sends a release after a double click as well, so one double click raises Click,
        // DblClick and Click again.
        if (static_cast<QMouseEvent*>(e.event)->button() == Qt::LeftButton) emit Click();
        break;
    case QEvent::MouseButtonDblClick:
        emit DblClick();
        break;
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e.event);
        // The position is relative to the inner edit, not to this control's corner, and is
        // converted to twips.
        emit MouseMove(qint16(host::buttonMask(m->buttons())), qint16(host::shiftMask(m->modifiers())),
                       float(m->position().x() * host::kTwipsPerPixel),
                       float(m->position().y() * host::kTwipsPerPixel));
        break;
    }
    case QEvent::KeyPress: {
        // The replacement key sent below may come through here again; without this test it would
        // raise a second KeyPress.
        if (replaying_) return;
        auto* k = static_cast<QKeyEvent*>(e.event);
        // Selected characters count as free space because typing replaces them: a limit of 10 with
        // 8 characters, 3 of them selected, leaves room for 10 - 8 + 3 = 5.
        const int room = maxLength_ > 0
                             ? maxLength_ - int(edit_->text().size()) + int(edit_->selectedText().size())
                             : std::numeric_limits<int>::max();
        if (k->matches(QKeySequence::Paste) && maxLength_ > 0 && !edit_->isReadOnly()) {
            // A paste takes only what still fits.
            edit_->insert(QGuiApplication::clipboard()->text().left(std::max(0, room)));
            e.handled = true;
            return;
        }
        const QString t = k->text();
        // Arrow and function keys carry no character, so they go to the edit without a KeyPress
        // signal.
        if (t.isEmpty() || t[0].unicode() == 0) return;
        host::KeyAsciiArg key(qint16(t[0].unicode()));
        emit KeyPress(key);
        // The handler can change the value through the argument; setting it to 0 swallows the key.
        const int code = key.value();
        if (code == 0) {
            e.handled = true;
            return;
        }
        // Control characters such as backspace are not printable, so they still work in a full
        // box. The test uses the handler's character, not the one typed.
        const bool printable = QChar(char16_t(code)).isPrint();
        if (printable && room <= 0) {
            e.handled = true; // the box is full
            return;
        }
        if (!key.changed()) return;
        // The handler replaced the character: the edit processes the new one instead.
        Qt::Key qtKey = Qt::Key_unknown;
        // The edit recognises these three by key code and not by their text, so a replacement
        // character needs the matching key.
        if (code == 8)
            qtKey = Qt::Key_Backspace;
        else if (code == 13)
            qtKey = Qt::Key_Return;
        else if (code == 27)
            qtKey = Qt::Key_Escape;
        // Shift is the one modifier carried over; a held Ctrl or Alt could otherwise turn the
        // replacement character into a shortcut.
        QKeyEvent replacement(QEvent::KeyPress, qtKey, k->modifiers() & Qt::ShiftModifier,
                              QString(QChar(char16_t(code))));
        replaying_ = true;
        interceptor_.sendToTarget(&replacement);
        replaying_ = false;
        // The replacement has already been delivered, so the original key must not reach the edit
        // as well.
        e.handled = true;
        break;
    }
    default:
        break;
    }
}

} // namespace qkxp
