#pragma once
// A list or grid shows that it has the focus by a frame around its rows, even with no row current
// (an empty list, or one whose rows the user has not picked from, shows nothing else): a user
// walking a window with Tab sees where the keys go.

class QAbstractScrollArea;

namespace widgets {

// Gives the view its focus frame, once.
void showFocusFrame(QAbstractScrollArea* view);

} // namespace widgets
