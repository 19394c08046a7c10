#include "OneLineBoxes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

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

// A line edit's validator sees every text that enters the edit, typed, pasted, dropped or set by
// the program, and may change it before the edit takes it. This one flattens the text, then hands
// it to the validator the edit had before (a length limit, say), if any.
class OneLine : public QValidator {
public:
    OneLine(QLineEdit* edit, const QValidator* before) : QValidator(edit), before_(before) {}
    State validate(QString& input, int& pos) const override {
        flatten(input, &pos);
        return before_ ? before_->validate(input, pos) : Acceptable;
    }
    void fixup(QString& input) const override {
        flatten(input, nullptr);
        if (before_) before_->fixup(input);
    }

private:
    QPointer<const QValidator> before_;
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
