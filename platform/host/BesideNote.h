#pragma once
// The note that MessageBoxes::showBeside puts beside a box: a small framed text under the box, at
// its right, over it or at its left, inside the box's window, where it hides no other control or
// label of the window (wrapped on more lines where only a narrower note finds such a place), in the
// colours of the classic tooltip. It takes neither the focus, nor a key, nor a click: a click on it
// goes to what lies under it. Internal to the host library; windows reach it through MessageBoxes.

#include <QFrame>
#include <QPointer>
#include <QTimer>

class QLabel;

namespace host {

class BesideNote : public QFrame {
public:
    // Shows `text` beside `anchor`, in place of any note that stood there.
    static void tell(QWidget* anchor, const QString& text, int style, const QString& title, int hideAfterMs);
    static void withdraw(QWidget* anchor);
    // The note standing (visible) beside `anchor`, or null.
    [[nodiscard]] static BesideNote* standingBeside(const QWidget* anchor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BesideNote(QWidget* anchor);
    void place();
    // The note's size with its text wrapped to `textWidth`.
    QSize sizeFor(int textWidth);
    void passClicksThrough();
    void watchWindow();

    QPointer<QWidget> anchor_;
    QPointer<QWidget> window_;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QTimer expiry_;
    int naturalWidth_ = 0; // the text's width on the fewest lines
    int longestWord_ = 0;
    int oneLineWidth_ = 0; // the text's width with each of its lines on one line
};

} // namespace host
