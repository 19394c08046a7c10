#include "FocusFrame.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace widgets {

namespace {

const QString kName = QStringLiteral("focusFrame");

// Lies over the whole view while it has the focus, drawing its frame only: clicks and the wheel
// pass through to the rows under it.
class FocusFrame : public QWidget {
public:
    explicit FocusFrame(QAbstractScrollArea* view) : QWidget(view), view_(view) {
        setObjectName(kName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
            setGeometry(view_->rect());
            show();
            raise();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        case QEvent::Resize:
            setGeometry(view_->rect());
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QAbstractScrollArea* view_;
};

} // namespace

void showFocusFrame(QAbstractScrollArea* view) {
    if (!view || view->findChild<QWidget*>(kName, Qt::FindDirectChildrenOnly)) return;
    new FocusFrame(view);
}

} // namespace widgets
