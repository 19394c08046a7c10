/*
 * Sets up a frameless, plain-text editor and passes each text change on as Change. A designed
 * window fills it through readProperties, which raises no Change, while setText raises one when
 * the text differs.
 */
#include "MemoBox.h"

#include "host/OleFont.h"
#include "host/PropertyBag.h"

namespace app {

MemoBox::MemoBox(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &MemoBox::Change);
}

void MemoBox::setText(const QString& text) {
    // Setting the same text again would also reset the cursor and the undo history.
    if (text == toPlainText()) return;
    setPlainText(text);
}

void MemoBox::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    if (bag.contains(QStringLiteral("Font")))
        setFont(host::toQFont(bag.readFont(QStringLiteral("Font"), host::OleFont{})));
    setReadOnly(bag.readBool(QStringLiteral("Locked"), false));
    // An absent value reads as 2, which keeps the constructor's permanent bar.
    if (bag.readInt(QStringLiteral("ScrollBars"), 2) == 0) setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (bag.readInt(QStringLiteral("BorderStyle"), 0) != 0) setFrameShape(QFrame::StyledPanel);
    // Blocks textChanged, and with it Change, so loading a design does not look like typing.
    const QSignalBlocker quiet(this);
    setPlainText(bag.readString(QStringLiteral("Text")));
}

void MemoBox::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Text"), toPlainText(), QString());
    bag.write(QStringLiteral("Locked"), isReadOnly(), false);
}

void MemoBox::registerClass() {
    static bool done = false;
    if (done) return;
    done = true;
    host::ControlRegistry::instance().registerClass(QString::fromLatin1(kClassName),
                                                    [](QWidget* p) { return new MemoBox(p); });
}

} // namespace app
