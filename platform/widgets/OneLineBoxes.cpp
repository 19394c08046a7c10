#include "OneLineBoxes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace widgets {

namespace {

bool isBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\t':
    case u'\v':
    case u'\f':
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// Turns every break of `text` into one space (a carriage return and line feed together count as
// one), keeping `cursor` on the same character.
void flatten(QString& text, int* cursor) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBreak(text.at(i))) continue;
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            text.remove(i, 1);
            if (cursor && *cursor > i) --*cursor;
        }
        text[i] = QLatin1Char(' ');
    }
}

// The text the user last dropped on a box, for the box's validator to know it among what enters.
QString& droppedText() {
    static QString text;
    return text;
}

// Whether `inserted` is what the user pasted or dropped (the clipboard's text, the selection's a
// middle click pastes, the text of a drop) rather than what the window wrote or a key typed.
bool pastedOrDropped(const QString& inserted, const QString& dropped, bool userIsInTheBox) {
    const QString line = asOneLine(inserted);
    if (!dropped.isEmpty() && asOneLine(dropped) == line) return true;
    if (!userIsInTheBox) return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection})
        if ((mode == QClipboard::Clipboard || clipboard->supportsSelection()) &&
            asOneLine(clipboard->text(mode)) == line)
            return true;
    return false;
}

// The texts a paste or a drop may have put in: the drop's, and, in the box the user is in, the
// clipboard's and the selection's. A box the program fills (a window being built, a list moving)
// never asks the clipboard: on X each question is a round trip to the program that owns it, which
// may be busy or waiting on this one.
QStringList pastedTexts(const QString& dropped, bool userIsInTheBox) {
    QStringList out;
    if (!dropped.isEmpty()) out << dropped;
    if (!userIsInTheBox) return out;
    if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
        out << clipboard->text(QClipboard::Clipboard);
        if (clipboard->supportsSelection()) out << clipboard->text(QClipboard::Selection);
    }
    out.removeAll(QString());
    return out;
}

// A pasted text's blanks at its ends, which a copied line carries with its break ("Pérez García
// de la Peña⏎"), are dropped where they would stand at the box's ends or beside a blank of its own;
// where the paste joins the box's text one blank is kept, so that no two words run together.
// `input` holds the box's text with the paste flattened at [at, at + size).
void trimPasted(QString& input, qsizetype at, qsizetype size, int* cursor) {
    const auto blank = [&input](qsizetype i) { return input.at(i).isSpace(); };
    qsizetype lead = 0;
    while (lead < size && blank(at + lead))
        ++lead;
    qsizetype trail = 0;
    while (trail < size - lead && blank(at + size - 1 - trail))
        ++trail;
    const bool joinsBefore = at > 0 && !blank(at - 1) && lead < size;
    const bool joinsAfter = at + size < input.size() && !blank(at + size) && lead < size;
    const qsizetype dropTrail = joinsAfter && trail > 0 ? trail - 1 : trail;
    const qsizetype dropLead = joinsBefore && lead > 0 ? lead - 1 : lead;
    const auto remove = [&](qsizetype from, qsizetype count) {
        if (count <= 0) return;
        input.remove(from, count);
        if (cursor && *cursor > from) *cursor -= int(std::min(count, *cursor - from));
    };
    remove(at + size - dropTrail, dropTrail);
    remove(at, dropLead);
}

// A line edit's validator sees every text that enters the edit, typed, pasted, dropped or set by
// the program, and may change it before the edit takes it. This one flattens the text and drops the
// blanks at the ends of what was pasted, then hands it to the validator the edit had before (a
// length limit, say), if any.
class OneLine : public QValidator {
public:
    OneLine(QLineEdit* edit, const QValidator* before)
        : QValidator(edit), before_(before), last_(edit->text()) {}
    State validate(QString& input, int& pos) const override {
        // A drop enters as it is delivered: the text dropped is this text, or none that comes later.
        const QString dropped = std::exchange(droppedText(), QString());
        // What entered since the text last taken: the part between what is left of it at both ends.
        qsizetype head = 0;
        while (head < input.size() && head < last_.size() && input.at(head) == last_.at(head))
            ++head;
        qsizetype tail = 0;
        while (tail < input.size() - head && tail < last_.size() - head &&
               input.at(input.size() - 1 - tail) == last_.at(last_.size() - 1 - tail))
            ++tail;
        QString inserted = input.mid(head, input.size() - head - tail);
        const auto* edit = qobject_cast<const QLineEdit*>(parent());
        const bool userIsInTheBox = edit && edit->hasFocus();
        // A paste that begins or ends as the text it replaced did (a date pasted over a date, both
        // ending in "/2026") is the whole text pasted, found where it covers what changed.
        for (const QString& whole : pastedTexts(dropped, userIsInTheBox)) {
            if (whole.size() <= inserted.size()) continue;
            const qsizetype lowest = std::max<qsizetype>(0, input.size() - tail - whole.size());
            for (qsizetype at = head; at >= lowest; --at) {
                if (QStringView(input).mid(at, whole.size()) != whole) continue;
                head = at;
                inserted = whole;
                break;
            }
            if (inserted == whole) break;
        }
        // A key types one character, and never a break; what else comes with blanks at its ends
        // may be a paste.
        const auto blankOrBreak = [](QChar c) { return c.isSpace() || isBreak(c); };
        const bool pasted = !inserted.isEmpty() && (inserted.size() > 1 || isBreak(inserted.front())) &&
                            (blankOrBreak(inserted.front()) || blankOrBreak(inserted.back())) &&
                            pastedOrDropped(inserted, dropped, userIsInTheBox);
        const qsizetype flatSize = asOneLine(inserted).size();
        int cursor = pos;
        flatten(input, &cursor);
        if (pasted) trimPasted(input, head, flatSize, &cursor);
        pos = std::clamp(cursor, 0, int(input.size()));
        const State state = before_ ? before_->validate(input, pos) : Acceptable;
        if (state != Invalid) last_ = input;
        return state;
    }
    void fixup(QString& input) const override {
        flatten(input, nullptr);
        if (before_) before_->fixup(input);
    }

private:
    QPointer<const QValidator> before_;
    mutable QString last_; // the text as it was last taken in
};

// Spin boxes, date boxes and the like check their own text, through a validator of their own that
// they expect to stay on their edit.
bool keptByItsOwner(const QLineEdit* edit) {
    for (const QWidget* w = edit->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(w)) return true;
    return false;
}

void holdToOneLine(QLineEdit* edit) {
    if (dynamic_cast<const OneLine*>(edit->validator()) || keptByItsOwner(edit)) return;
    edit->setValidator(new OneLine(edit, edit->validator()));
    // A text the program put in before: the edit takes it again through the validator.
    const QString text = edit->text();
    if (asOneLine(text) != text) edit->setText(text);
}

class OneLineGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every widget is polished before it is first shown, and again when its style changes; a
        // line edit is taken in then, and looked at again as it takes the focus, in case its
        // validator was replaced since.
        if (event->type() == QEvent::Polish || event->type() == QEvent::FocusIn)
            if (auto* edit = qobject_cast<QLineEdit*>(watched)) holdToOneLine(edit);
        if (event->type() == QEvent::Drop && qobject_cast<QLineEdit*>(watched)) {
            const QMimeData* data = static_cast<QDropEvent*>(event)->mimeData();
            droppedText() = data ? data->text() : QString();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QString asOneLine(const QString& text) {
    QString out = text;
    flatten(out, nullptr);
    return out;
}

void keepBoxesOnOneLine() {
    static const QString name = QStringLiteral("widgets_oneLineGuard");
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* guard = new OneLineGuard(app);
    guard->setObjectName(name);
    app->installEventFilter(guard);
}

} // namespace widgets
