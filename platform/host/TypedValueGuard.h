#pragma once
// Guards a one-line box whose typed text must be a value of its kind (a number of days, say). A
// text that is not is told in a note beside the box (MessageBoxes::showBeside) the moment it is
// typed: the note takes neither the focus nor a key, so what the user types on goes on into the
// box, in sight, to be mended, instead of into a message box that came up under the fingers. A text
// still refused when the user leaves the box, presses Escape, or the window reads the box
// (settle()) gives way to the value the box held before the typing began (the value the window
// put in it, or the last accepted text the user left it with), never to a half-typed one. The value
// given back is selected, and so is it by the first click into the box after: what the user types
// next takes its place. A box whose values are names (a court of a list) may be told which texts can
// still become one as the typing goes on (the first letters of a name): those are not refused while
// typed, only when the user leaves the box or the window reads it. Escape gives the value held back
// over whatever was typed since, a value or not. The box may be the line of an editable list box: the list
// box, which takes the keys and the focus for its line, is watched too.

#include "host/HostExport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLineEdit;

namespace host {

class TORVANE_HOST_EXPORT TypedValueGuard : public QObject {
public:
    TypedValueGuard(QLineEdit* box, std::function<bool(const QString&)> accepts, QString refusal, int style,
                    QString title);

    // The text the box shows now is its value (the window filled it in).
    void hold();
    [[nodiscard]] QString held() const { return held_; }
    // The window reads the box: true when it shows an accepted value; otherwise the box shows the
    // value held again, the note says so, and false is returned.
    bool settle();
    // A refused text stands in the box (told beside it).
    [[nodiscard]] bool refusing() const { return refusing_; }
    // The texts that, not yet a value, may still become one as the user types on.
    void setBecoming(std::function<bool(const QString&)> becoming) { becoming_ = std::move(becoming); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void edited(const QString& text);
    void giveBack(bool withNote);

    QPointer<QLineEdit> box_;
    std::function<bool(const QString&)> accepts_;
    std::function<bool(const QString&)> becoming_;
    QString refusal_;
    int style_;
    QString title_;
    QString held_;
    bool refusing_ = false;
    bool givenBack_ = false; // the value was given back and the user has not typed or clicked since
};

} // namespace host
