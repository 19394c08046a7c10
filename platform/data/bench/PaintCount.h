#pragma once
// Counts the paints a widget receives: a benchmark that times up to what the user sees waits until
// the widget it watches has painted after the user's action.

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace bench {

class PaintCount : public QObject {
public:
    int paints = 0;

    // The count installed on `widget` (installed at the first call).
    static PaintCount* on(QWidget* widget) {
        static const QString name = QStringLiteral("__bench_paint_count");
        if (auto* found = widget->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
            return static_cast<PaintCount*>(found);
        auto* count = new PaintCount(widget);
        count->setObjectName(name);
        widget->installEventFilter(count);
        return count;
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }

private:
    explicit PaintCount(QObject* parent) : QObject(parent) {}
};

} // namespace bench
