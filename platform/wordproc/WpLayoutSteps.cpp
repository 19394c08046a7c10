#include "wordproc/WpLayoutSteps.h"

#include <QAbstractUndoItem>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

namespace wordproc {

namespace {

int changing = 0;
// Layout steps undone or redone so far: tells an undo or redo that took one.
int stepsRun = 0;

// A layout change in the undo history. Qt records nothing of what the change does while it undoes
// or redoes a step, so the change is made by redoing the step, and the history holds the step
// alone.
class LayoutStep : public QAbstractUndoItem {
public:
    LayoutStep(std::function<void()> apply, std::function<void()> revert)
        : apply_(std::move(apply)), revert_(std::move(revert)) {}

    void undo() override {
        ++stepsRun;
        if (!applied_) return;
        const QScopedValueRollback counting(changing, changing + 1);
        revert_();
        applied_ = false;
    }
    void redo() override {
        ++stepsRun;
        if (applied_) return;
        const QScopedValueRollback counting(changing, changing + 1);
        apply_();
        applied_ = true;
    }

private:
    std::function<void()> apply_;
    std::function<void()> revert_;
    bool applied_ = false; // appended, it has not been made yet
};

} // namespace

bool changingLayout() {
    return changing > 0;
}

bool changeLayout(QTextDocument* doc, const std::function<void()>& apply,
                  const std::function<void()>& revert) {
    if (!doc) return false;
    const QScopedValueRollback counting(changing, changing + 1);
    const bool wasModified = doc->isModified();
    if (!doc->isUndoRedoEnabled()) {
        apply();
        return true;
    }
    if (doc->isRedoAvailable()) return false;
    if (!doc->isUndoAvailable()) {
        // Nothing to undo: the change is where the history starts.
        QTextCursor edit(doc);
        edit.beginEditBlock();
        apply();
        edit.endEditBlock();
        doc->clearUndoRedoStacks();
        doc->setModified(wasModified);
        return true;
    }
    doc->appendUndoItem(new LayoutStep(apply, revert));
    doc->undo(); // the step, not made yet: nothing changes
    doc->redo(); // makes it, unrecorded
    doc->setModified(wasModified);
    return true;
}

void undoEdit(QTextDocument* doc, QTextCursor* cursor) {
    // The layout steps on top first, then the edit under them.
    while (doc->isUndoAvailable()) {
        const int ran = stepsRun;
        doc->undo(cursor);
        if (stepsRun == ran) break;
    }
}

void redoEdit(QTextDocument* doc, QTextCursor* cursor) {
    // The edit (after any layout step left on top of what there is to redo), then the layout
    // steps that followed it. What comes next is known only once it is redone: an edit of the
    // user's own is undone again, exactly.
    bool edited = false;
    while (doc->isRedoAvailable()) {
        const int ran = stepsRun;
        QTextCursor probe(doc);
        doc->redo(edited ? &probe : cursor);
        if (stepsRun != ran) continue;
        if (edited) {
            doc->undo(&probe);
            break;
        }
        edited = true;
    }
}

} // namespace wordproc
