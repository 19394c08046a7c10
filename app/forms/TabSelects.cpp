/*
 * Selects all the text of a box when focus arrives by Tab or Shift+Tab, using an event filter that
 * is the box's child and is deleted with it.
 */
#include "TabSelects.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPlainTextEdit>

namespace app {

namespace {

class SelectOnTab : public QObject {
public:
    explicit SelectOnTab(QPlainTextEdit* box) : QObject(box), box_(box) { box->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) box_->selectAll();
        }
        // False lets the box handle the focus event itself.
        return false;
    }

private:
    QPlainTextEdit* box_;
};

} // namespace

void selectWholeOnTab(QPlainTextEdit* box) {
    if (box) new SelectOnTab(box);
}

} // namespace app
