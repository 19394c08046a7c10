#pragma once
// Changes of a document that belong to its layout, not to what the user wrote: the room that
// takes a row that may not break to the next page, the page numbers written in the text. They
// are worked out again whenever the pages are, and they are neither an edit of their own for the
// user to undo nor a change of the document.
//
// Qt records every change of a document in its undo history, and a change recorded after an undo
// throws away what there was to redo; joined to the edit before it (joinPreviousEditBlock) it
// stays a step of its own when that edit was typing, which Qt records outside edit blocks. So a
// layout change goes into the history as a step of its own kind, made without Qt recording what
// it changes (inside an undo or redo of that step, which Qt does not record), and the control's
// undo and redo take such steps together with the edit under them: one Ctrl+Z undoes an edit and
// the layout it brought, one Ctrl+Y redoes both. A change that would throw away what there is to
// redo waits instead, for the next edit.

#include <functional>

class QTextCursor;
class QTextDocument;

namespace wordproc {

// Makes a layout change of `doc`: `apply` makes it and `revert` takes it back exactly, in the
// document as `apply` left it. A document without an undo history (or with an empty one) just
// takes it; one with steps to redo does not (false, and nothing is changed). Not inside an edit
// block of `doc`, where its layout is out of date anyway.
bool changeLayout(QTextDocument* doc, const std::function<void()>& apply,
                  const std::function<void()>& revert);

// Whether a layout change is being made, or taken back or made again by an undo or redo: what
// changes then is no edit.
[[nodiscard]] bool changingLayout();

// Undo and redo of an edit of `doc` together with the layout steps that followed it. `cursor`, as
// for QTextDocument::undo(), ends where the edit was.
void undoEdit(QTextDocument* doc, QTextCursor* cursor);
void redoEdit(QTextDocument* doc, QTextCursor* cursor);

} // namespace wordproc
