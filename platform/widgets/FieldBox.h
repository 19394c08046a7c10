#pragma once
// What the date box and the time box share: a box whose text is numbers in fixed fields ("dd/mm/
// yyyy", "hh:mm") and that holds a value it stands by while the user types.
//
// Reached with Tab or with a click, the box has its whole text selected, and what is typed
// replaces it; the text is read when the user leaves the box or presses Enter. With the caret put
// in the shown text (Home, a click in a box already focused, a double-click on a field) digits are
// typed over it field by field: a first digit stands as the field's number ("1" shows as "01")
// until a second one makes the two-digit number; a digit that no two-digit number of the field
// begins with ("4" for a day, "3" for an hour) is the whole field and the caret goes on; a
// separator closes the field being typed; a field typed whole (the year) starts afresh at its
// first digit, so none of the digits it showed before is left in it.
//
// A text that reads as no value is refused in a note beside the box that takes no key (see
// MessageBoxes::showBeside): the box keeps the text as typed and the focus, the Tab or the click
// that would have left it is held back, and whatever the user types meanwhile goes on into the
// box, in sight, to be mended; Escape gives back the value held, selected, and the next click into
// the box selects it whole again: what is typed then replaces it. Up and Down (and the wheel, once
// the box has the focus) step the field under the caret.

#include <QLineEdit>
#include <QList>
#include <QPointer>

namespace widgets {

class FieldBox : public QLineEdit {
    Q_OBJECT
public:
    // A field of the shown text: where it starts, how many digits it has, and the highest digit
    // that begins a number of two digits in it (3 for a day, 1 for a month, 2 for an hour, 5 for
    // minutes). A field with none (-1) is typed whole, digit after digit: only the last field (a
    // year) may be such.
    struct Field {
        int start = 0;
        int width = 2;
        int highestFirstDigit = -1;
    };

protected:
    // `separators`: the characters that part the fields as typed; the shown text uses the first.
    FieldBox(QList<Field> fields, QString separators, QWidget* parent);

    // Takes the text shown as the box's value; false when it reads as none.
    virtual bool takeTyped() = 0;
    // The message that refuses the text shown; `textKept` when the box keeps it to be mended.
    [[nodiscard]] virtual QString refusalMessage(bool textKept) const = 0;
    // Shows the value held again, as not modified.
    virtual void showHeldValue() = 0;
    // Steps field `field` (0 the first) of the value by `direction`.
    virtual void stepField(int field, int direction) = 0;
    // True while a pop-up of the box's own (a calendar) has the focus: the box is not being left.
    [[nodiscard]] virtual bool popUpShown() const { return false; }

    // Takes what was typed or refuses it. True when the box holds a value it stands by; false when
    // it keeps a refused text, and the focus, for the user to mend.
    bool finishTyping();
    // The box shows a value it holds: a field half typed and a refusal's note are over.
    void settle();
    // The field (0 the first) that holds `caret` in the text shown: the separators before it count.
    [[nodiscard]] int fieldAt(int caret) const;
    // Where field `field` ends in the shown text.
    [[nodiscard]] int fieldEnd(int field) const;

    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool isSeparator(QChar c) const { return separators_.contains(c); }
    [[nodiscard]] bool hasShownShape(const QString& t) const;
    [[nodiscard]] const Field* fieldHolding(int caret, bool endCounts) const;
    [[nodiscard]] bool mayKeepFocus() const;
    // Typing over the shown text, field by field: true when the key was taken.
    bool typeOver(QChar c);
    void step(int direction);
    // The box is left without the user's asking it (the focus taken by the window or another
    // control): a refused text gives way to the value held, and the note says what was dropped.
    void leaveRefusing();
    // A press on the window that would take the focus from the box; true when it is held back.
    bool holdsBackPress(const QPoint& inWindow);

    QList<Field> fields_;
    QString separators_;
    int shownLength_ = 0;
    // A field whose first digit was typed alone ("1" shown as "01"): the next digit makes the
    // two-digit number; leaving the field keeps the single digit as the number. Holds while the
    // text and the caret stay as that digit left them.
    struct OpenField {
        int start = -1;
        QString text;
    };
    OpenField openField_;
    // The next click selects the whole text once the button is released (see focusInEvent).
    bool selectOnRelease_ = false;
    // That click came before its window was activated: the selection is made again with the focus.
    bool selectWhenFocused_ = false;
    // A press held back: the rest of that click (moves, release) goes nowhere.
    bool swallowingClick_ = false;
    int wheelTurned_ = 0;
    QPointer<QObject> watchedWindow_;
};

} // namespace widgets
