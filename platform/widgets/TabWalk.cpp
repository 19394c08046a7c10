#include "TabWalk.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>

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
    bool holdsOthers = false; // a panel: its controls' stops, not (only) its own
};

// A line between two runs of items that none of them spans, along y (between rows) or x (between
// columns): the items starting at `at` or beyond it come after it, `gap` pixels of blank between.
struct Cut {
    int at = 0;
    int gap = 0;
};

// The widest such line along that direction that `allowed` lets stand; the first of equally wide
// ones.
std::optional<Cut> widestCut(QList<Item> items, bool rows, const std::function<bool(int)>& allowed = {}) {
    const auto start = [rows](const Item& i) { return rows ? i.at.top() : i.at.left(); };
    const auto end = [rows](const Item& i) {
        return rows ? i.at.top() + i.at.height() : i.at.left() + i.at.width();
    };
    std::stable_sort(items.begin(), items.end(),
                     [&](const Item& a, const Item& b) { return start(a) < start(b); });
    std::optional<Cut> widest;
    int reach = end(items.first());
    for (qsizetype i = 1; i < items.size(); ++i) {
        if (start(items[i]) >= reach && (!widest || start(items[i]) - reach > widest->gap) &&
            (!allowed || allowed(start(items[i]))))
            widest = Cut{start(items[i]), start(items[i]) - reach};
        reach = std::max(reach, end(items[i]));
    }
    return widest;
}

// A control pressed rather than typed into (a button, a picture that opens a module).
bool pressedOnly(const Item& item) {
    return !item.holdsOthers && item.stops.size() == 1 && !takesTyping(item.stops.first());
}

// Whether buttons of one size stand level with each other on both sides of the line at `at`: a
// row of tiles or of like buttons, read along the row.
bool likeButtonsLevelAcross(const QList<Item>& items, int at) {
    for (const Item& right : items) {
        if (right.at.left() < at || !pressedOnly(right)) continue;
        for (const Item& left : items)
            if (left.at.left() < at && pressedOnly(left) && left.at.top() == right.at.top() &&
                left.at.size() == right.at.size())
                return true;
    }
    return false;
}

// As the eye groups them: cut where the blank between the items is widest, and read each part the
// same way. Rows are read from the top, as text is; columns from the left, each down to its foot
// before the next, where the blank between them is clearly wider than the blank between rows: the
// two columns of a card are read one after the other, not zig-zag along its rows, while a grid of
// buttons set closer side by side than one above the other, or of buttons of one size (the main
// window's pictures), is read row by row. A tall panel beside several rows is read after the
// column of rows at its left.
QList<Item> readingOrder(QList<Item> items) {
    if (items.size() < 2) return items;
    const std::optional<Cut> betweenRows = widestCut(items, true);
    // A row of like buttons is never parted into columns; a wider gap across it leaves the other
    // gaps between columns to part by (the print button and the arrows of a panel, its list, its
    // note and its button side by side).
    const std::optional<Cut> betweenColumns =
        widestCut(items, false, [&items](int at) { return !likeButtonsLevelAcross(items, at); });
    const bool byColumns = betweenColumns && (!betweenRows || 2 * betweenColumns->gap > 3 * betweenRows->gap);
    if (!byColumns && !betweenRows) {
        // Controls lying over each other both ways, or a row of like ones: by their middle from the
        // top (a panel reaching a little into the row above is read after it), then from the left.
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            const int am = a.at.top() + a.at.height() / 2, bm = b.at.top() + b.at.height() / 2;
            return am != bm ? am < bm : a.at.left() < b.at.left();
        });
        return items;
    }
    const Cut cut = byColumns ? *betweenColumns : *betweenRows;
    QList<Item> before, after;
    for (const Item& item : items)
        ((byColumns ? item.at.left() : item.at.top()) < cut.at ? before : after) << item;
    return readingOrder(before) + readingOrder(after);
}

QList<QWidget*> stopsWithin(const QWidget* parent, const QWidget* window, const TabWalkFrame& frame,
                            const QWidget* also) {
    QList<Item> items;
    for (QWidget* child : childWidgets(parent)) {
        if (!child->isVisibleTo(window) && child != also) continue;
        Item item{child->geometry(), {}};
        if (child == also || isStop(child, window, frame)) item.stops << child;
        const QList<QWidget*> inside = stopsWithin(child, window, frame, also);
        item.stops += inside;
        item.holdsOthers = !inside.isEmpty();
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

bool takesTyping(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (const auto* lines = qobject_cast<const QPlainTextEdit*>(w)) return !lines->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

bool listOfRows(const QWidget* w) {
    const auto* view = qobject_cast<const QAbstractItemView*>(w);
    return view && view->model() && view->model()->rowCount(view->rootIndex()) > 0;
}

QWidget* firstBox(const QWidget* window, const TabWalkFrame& frame) {
    const QList<QWidget*> stops = tabStops(window, frame);
    // A list of rows standing before every box is where the user starts: a row is picked there
    // before the boxes below it mean anything (the debt a partial payment is for).
    for (QWidget* stop : stops)
        if (takesTyping(stop) || listOfRows(stop)) return stop;
    return stops.isEmpty() ? nullptr : stops.first();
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
