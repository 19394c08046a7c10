// Splitting a table of the word-processing control in two at the caret's row.

#include "wordproc/WpTextControl.h"

#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>

namespace wordproc {

bool WpTextControl::canSplitTable() const {
    const QTextTable* t = textCursor().currentTable();
    return t && t->rows() > 1;
}

bool WpTextControl::tableSplit(int where) {
    if (where != 1 && where != 2) return false;
    const QTextCursor caret = textCursor();
    QTextTable* t = caret.currentTable();
    if (!t) return false;
    const int row = t->cellAt(caret).row();
    const int first = where == 1 ? row : row + 1; // the first row of the new table
    if (first <= 0 || first >= t->rows()) return false;
    QTextCursor c(document());
    c.beginEditBlock();
    c.setPosition(t->cellAt(first, 0).firstCursorPosition().position());
    c.setPosition(t->cellAt(t->rows() - 1, t->columns() - 1).lastCursorPosition().position(),
                  QTextCursor::KeepAnchor);
    const QTextDocumentFragment rows = c.selection();
    t->removeRows(first, t->rows() - first);
    // An empty paragraph between the two tables keeps them apart.
    c.setPosition(t->lastPosition() + 1);
    c.insertFragment(rows);
    c.endEditBlock();
    // The caret goes to the first cell of the new table.
    for (QTextFrame* f : document()->rootFrame()->childFrames()) {
        auto* second = qobject_cast<QTextTable*>(f);
        if (!second || second == t || second->firstPosition() <= t->lastPosition()) continue;
        setTextCursor(second->cellAt(0, 0).firstCursorPosition());
        break;
    }
    return true;
}

} // namespace wordproc
