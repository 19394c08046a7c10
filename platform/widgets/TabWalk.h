#pragma once
// Tab and Shift+Tab walk a window's controls as the user reads them: top to bottom, and left to
// right along a row, panel by panel (a panel's controls one after the other, the panels in the
// same order among the window's other controls), whatever order the design made them in; controls
// that stand in columns set apart more widely than their rows, as the two columns of a card, are
// read column by column. A stop is a control that takes the focus from the keyboard and shows it:
// shown, enabled, of some size, within what its panels show and not lying under another control
// (the frame a design draws under a box of several lines is no stop of its own, where typing would
// go unseen).

#include <QList>
#include <QRect>
#include <functional>

class QWidget;

namespace widgets {

// What of a window holds its controls.
struct TabWalkFrame {
    // The part of the window's coordinates its controls may stand in, scrolled parts included: a
    // control parked outside it is no stop.
    QRect content;
    // The window's children that never hide a control under them as far as the keys go: its title
    // bar and frame skin, its scroll bars (a control they cover is scrolled into view as the keys
    // reach it).
    std::function<bool(const QWidget*)> chrome;
};

// The stops of the window in the order Tab reaches them. `also`, when given and inside the window,
// takes its place among them even when it is no stop (the focused widget a step starts from).
[[nodiscard]] QList<QWidget*> tabStops(const QWidget* window, const TabWalkFrame& frame,
                                       const QWidget* also = nullptr);

// Whether typing goes into the control: a box of one or several lines that is not read-only, a
// date, time or number box, a list of choices.
[[nodiscard]] bool takesTyping(const QWidget* w);

// Whether the control is a list or grid holding rows to pick from.
[[nodiscard]] bool listOfRows(const QWidget* w);

// Where a window that opens gives its focus: its first stop that takes typing or is a list of rows
// to pick from, in reading order; its first stop where none does; null where it has no stop.
[[nodiscard]] QWidget* firstBox(const QWidget* window, const TabWalkFrame& frame);

// Moves the focus to the stop after (or before) the window's focused widget, round past the last;
// false when the window has no stop to go to.
bool stepFocus(QWidget* window, const TabWalkFrame& frame, bool next);

} // namespace widgets
