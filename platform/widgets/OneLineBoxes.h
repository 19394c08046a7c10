#pragma once
// One-line boxes hold one line. A text pasted, dropped or written into a one-line box (the
// program's text boxes, the themed boxes, the boxes of editable lists, Qt's own line edits) that
// holds line breaks or tabs would be shown on one line and stored with its breaks: a surname
// pasted from a letter as "Pérez⏎García" would then be found by no search for "Pérez Gar". Each
// break (a line feed, a carriage return and line feed together, a tab, a line or paragraph
// separator) becomes one space as it enters the box, so that what the box shows is what it holds
// and what a save stores. The blanks at the ends of a paste or a drop (the break after a copied
// line) are dropped where they would stand at the box's ends or beside a blank of its own, and
// kept as one blank where the paste joins the box's text. One filter on the application does it
// for every window.

#include <QString>

namespace widgets {

// The text as a one-line box holds it: every break one space.
[[nodiscard]] QString asOneLine(const QString& text);

// Installs the filter on the running application, once; nothing before the application exists.
void keepBoxesOnOneLine();

} // namespace widgets
