#include "ActionGate.h"

#include <QPointer>
#include <QWidget>
#include <utility>

namespace host {

namespace {

ActionGate& gate() {
    static ActionGate g;
    return g;
}

} // namespace

void setActionGate(ActionGate g) {
    gate() = std::move(g);
}

bool mayAct(QWidget* control) {
    if (!control || !gate()) return true;
    // The gate may ask a question, and its answer may close the window the control is on.
    const QPointer<QWidget> still(control);
    const bool may = gate()(control);
    return may && still;
}

} // namespace host
