#include "TabWalk.h"

#include <QWidget>
#include <algorithm>

namespace widgets {

namespace {

QList<QWidget*> childWidgets(const QWidget* parent) {
    QList<QWidget*> widgets;
    for (QObject* o : parent->children())
        if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow()) widgets << static_cast<QWidget*>(o);
    return widgets;
}

// Whether the middle of the control shows: within every panel around it and the window's content,
// and under no other control stacked over it (the window's chrome aside).
bool middleShows(const QWidget* control, const QWidget* window, const TabWalkFrame& frame) {
    QPoint at = control->rect().center();
    const QWidget* c = control;
    while (c != window) {
        const QWidget* parent = c->parentWidget();
        if (!parent) return false;
        at = c->mapToParent(at);
        if (parent == window ? !frame.content.contains(at) : !parent->rect().contains(at)) return false;
        const QList<QWidget*> siblings = childWidgets(parent);
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(c)) + 1; i > 0 && i < siblings.size(); ++i) {
            const QWidget* over = siblings[i];
            if (!over->isVisibleTo(window) || !over->geometry().contains(at)) continue;
            if (parent == window && frame.chrome && frame.chrome(over)) continue;
            return false;
        }
        c = parent;
    }
    return true;
}

bool isStop(const QWidget* w, const QWidget* window, const TabWalkFrame& frame) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled() &&
           w->isVisibleTo(window) && w->width() > 0 && w->height() > 0 && middleShows(w, window, frame);
}

struct Item {
    QRect at;
    QList<QWidget*> stops;
};

QList<Item> readingOrder(QList<Item> items);

// Splits the items where none of them spans the line between two runs, along y (rows) or x
// (columns), and orders each run; false when they make one run that way.
bool splitAlong(QList<Item>& items, bool rows) {
    const auto start = [rows](const Item& i) { return rows ? i.at.top() : i.at.left(); };
    const auto end = [rows](const Item& i) {
        return rows ? i.at.top() + i.at.height() : i.at.left() + i.at.width();
    };
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        return start(a) != start(b) ? start(a) < start(b)
                                    : (rows ? a.at.left() < b.at.left() : a.at.top() < b.at.top());
    });
    QList<QList<Item>> runs;
    int reach = 0;
    for (const Item& item : items) {
        if (runs.isEmpty() || start(item) >= reach) {
            runs.append(QList<Item>());
            reach = end(item);
        }
        runs.last().append(item);
        reach = std::max(reach, end(item));
    }
    if (runs.size() < 2) return false;
    items.clear();
    for (const QList<Item>& run : runs)
        items += readingOrder(run);
    return true;
}

// Rows from the top, and within a row the columns from the left, each read the same way: a tall
// panel beside several rows is read after the column of rows at its left.
QList<Item> readingOrder(QList<Item> items) {
    if (items.size() < 2 || splitAlong(items, true) || splitAlong(items, false)) return items;
    // Controls lying over each other both ways: by their top, then their left.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.at.top() != b.at.top() ? a.at.top() < b.at.top() : a.at.left() < b.at.left();
    });
    return items;
}

QList<QWidget*> stopsWithin(const QWidget* parent, const QWidget* window, const TabWalkFrame& frame,
                            const QWidget* also) {
    QList<Item> items;
    for (QWidget* child : childWidgets(parent)) {
        if (!child->isVisibleTo(window) && child != also) continue;
        Item item{child->geometry(), {}};
        if (child == also || isStop(child, window, frame)) item.stops << child;
        item.stops += stopsWithin(child, window, frame, also);
        if (!item.stops.isEmpty()) items << item;
    }
    QList<QWidget*> stops;
    for (const Item& item : readingOrder(items))
        stops += item.stops;
    return stops;
}

} // namespace

QList<QWidget*> tabStops(const QWidget* window, const TabWalkFrame& frame, const QWidget* also) {
    if (also && (also == window || also->window() != window)) also = nullptr;
    return stopsWithin(window, window, frame, also);
}

bool stepFocus(QWidget* window, const TabWalkFrame& frame, bool next) {
    QWidget* focused = window->focusWidget();
    const QList<QWidget*> stops = tabStops(window, frame, focused);
    const qsizetype at = focused ? stops.indexOf(focused) : -1;
    const qsizetype count = stops.size();
    for (qsizetype step = 1; step <= count; ++step) {
        const qsizetype i = at < 0 ? (next ? step - 1 : count - step)
                                   : ((at + (next ? step : -step)) % count + count) % count;
        QWidget* target = stops[i];
        if (target == focused && !isStop(target, window, frame)) continue;
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

} // namespace widgets
