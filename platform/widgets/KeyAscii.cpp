/*
 * Turns a key event into a character code, lets a callback change that code, and carries out the
 * answer on the line edit.
 */
#include "KeyAscii.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace widgets {

short keyAsciiOf(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    const QString t = e->text();
    if (!t.isEmpty() && t.at(0).isPrint()) return short(t.at(0).unicode());
    return 0;
}

bool applyKeyPress(QLineEdit* edit, const QKeyEvent* e,
                   const std::function<void(host::KeyAsciiArg&)>& raise) {
    const short code = keyAsciiOf(e);
    if (code == 0) return false;
    host::KeyAsciiArg arg(code);
    raise(arg);
    if (arg.value() == 0) return true;
    if (!arg.changed()) return false;
    // A changed code replaces the key: 65 answered for 97 types A instead of a, 8 deletes
    // backwards, and other codes below 32 swallow the key.
    if (arg.value() == 8)
        edit->backspace();
    else if (arg.value() >= 32)
        edit->insert(QString(QChar(ushort(arg.value()))));
    return true;
}

} // namespace widgets
