#pragma once
// Form97, a desktop note: the task that fell due, written in the handwriting face on a note sheet
// tinted in the task's colour, placed where the task asks (mirrored on the right half of the
// screen), with a sound when the task wants one. Hovering shows a sidebar with a close button
// and a menu button; the note can be dragged (never out of the work area), kept on top, copied,
// sent back to the agenda for editing, and closed with a short fading animation.

#include "AgendaRecord.h"
#include "imaging/cImage32.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QMenu;
class QAction;

namespace agenda {

class DesktopWidget;
class AgendaWindow;

// Where line i of a note's text starts on the note picture (pixels), and its slant in degrees
// (counter-clockwise): notes on the left half of the screen slant up by 16°, notes on the right
// half are mirrored and slant the other way.
struct LinePlacement {
    QPoint at;
    int degrees = 0;
};
[[nodiscard]] LinePlacement placeLine(bool rightHalf, int line);
// The note's top-left in twips, moved just inside the work area (twips) for a note of that size.
[[nodiscard]] QPoint placeNote(QPoint wanted, QSize noteTwips, const QRect& workAreaTwips);

class DesktopNote : public QWidget {
    Q_OBJECT
public:
    // Reads NotaActual; the note shows itself.
    explicit DesktopNote(AgendaWindow* agenda);
    ~DesktopNote() override;

    [[nodiscard]] const AgendaRecord& record() const { return record_; }
    [[nodiscard]] const QStringList& lines() const { return lines_; }
    [[nodiscard]] DesktopWidget* widget() const { return widget_; }
    [[nodiscard]] QMenu* menu() const { return menuPopUp_; }
    [[nodiscard]] bool hovering() const { return hover_; }
    [[nodiscard]] bool rightHalf() const { return rightHalf_; }
    [[nodiscard]] QPoint placedTwips() const { return {x_, y_}; }
    [[nodiscard]] const imaging::cImage32& notePicture() const { return note_; }
    [[nodiscard]] QTimer& hoverTimer() { return timer1_; }
    [[nodiscard]] QTimer& closeTimer() { return timer2_; }
    [[nodiscard]] bool alwaysVisible() const;
    // Whether the note stands on the screen with its picture and its text: only then has its
    // task been shown.
    [[nodiscard]] bool onScreen() const;

    void BuildNotePicture();
    // Menu items.
    void editar();
    void copiar();
    void siempreVisible();
    void cerrar();
    // One frame of the close animation (the timer calls it every 40 ms).
    void closeFrame();
    // The hover-end poll (every 100 ms while the pointer is away).
    void hoverEnd();

private:
    void writeText();
    void loadButton(imaging::cImage32& image, const char* file);

    QPointer<AgendaWindow> agenda_;
    AgendaRecord record_;
    QString recursos_;
    imaging::cImage32 background_, note_, close_, menuButton_, sidebar_;
    DesktopWidget* widget_ = nullptr;
    QStringList lines_;
    bool hover_ = false;
    bool rightHalf_ = false;
    int x_ = 0;
    int y_ = 0;
    int frame_ = 0;
    QTimer timer1_;
    QTimer timer2_;
    QMenu* menuPopUp_ = nullptr;
    QAction* visibleAction_ = nullptr;
};

} // namespace agenda
