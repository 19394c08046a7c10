/*
 * Lets a panel taller than its area scroll its own controls. The constructor moves the panel's
 * child controls into a view and records each one's place there; fit() sizes panel, view and bar
 * for the space at hand, and scrollTo() shifts the controls from the recorded places by the bar's
 * value. The wheel and reveal() set the bar's value, and its valueChanged signal does the moving.
 * A resize of the area or a show of the panel leads to fit().
 */
#include "PanelScroller.h"

#include "widgets/TabWalk.h"
#include "widgets/XpPanels.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

namespace editor {

PanelScroller::PanelScroller(QWidget* panel, QWidget* area)
    : QObject(panel), panel_(panel), area_(area), design_(panel->size()) {
    // The controls scroll below the panel's caption bar, which stays where it is: they are moved
    // into a view that starts under it, so that one scrolled up is cut off at the bar's lower
    // edge instead of being painted over the caption.
    if (auto* frame = qobject_cast<widgets::XpFrame*>(panel); frame && !frame->caption().isEmpty())
        top_ = std::clamp(frame->clientArea().top(), 0, design_.height());
    // Collected before the view and the bar exist, since both become children of the panel and
    // would be taken for controls; reparenting would also change the list of children being
    // walked.
    QList<QWidget*> controls;
    for (QObject* o : panel->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) controls.append(w);
    view_ = new QWidget(panel);
    view_->setObjectName(panel->objectName() + QStringLiteral("_view"));
    view_->setGeometry(0, top_, design_.width(), design_.height() - top_);
    for (QWidget* w : controls) {
        // setParent() hides a widget, so whether it was hidden on purpose is read first and put
        // back after the move.
        const bool hidden = w->isHidden();
        const QPoint at = w->pos() - QPoint(0, top_);
        w->setParent(view_);
        w->move(at);
        w->setVisible(!hidden);
        children_.append({w, at});
    }
    bar_ = new QScrollBar(Qt::Vertical, panel);
    bar_->setObjectName(panel->objectName() + QStringLiteral("_scroll"));
    bar_->hide();
    connect(bar_, &QScrollBar::valueChanged, this, &PanelScroller::scrollTo);
    panel->installEventFilter(this);
    area->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && panel_->isVisible() && panel_->isAncestorOf(now)) reveal(now);
    });
}

QSize PanelScroller::room() const {
    // A scroll area's own scroll bars are not room for the panel.
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(area_)) {
        // right() and bottom() name the last pixel, hence the 1: a viewport at 0 that is 500 wide
        // has right() 499.
        const QRect view = scroll->viewport()->geometry();
        return {view.right() + 1, view.bottom() + 1};
    }
    return area_->size();
}

void PanelScroller::place(int top) {
    panel_->move(panel_->x(), top);
    fit();
}

void PanelScroller::fit() {
    if (fitting_) return;
    fitting_ = true;
    const QSize space = room();
    const bool scrolls = design_.height() > space.height() && space.height() > 0;
    const int barWidth = scrolls ? panel_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int width = design_.width() + barWidth;
    const int height = scrolls ? space.height() : design_.height();
    // The inner max() keeps the upper limit from falling below 0, which std::clamp does not allow.
    // A panel 400 high at y 300 in a space of 600 goes up to 200.
    const int left = std::clamp(panel_->x(), 0, std::max(0, space.width() - width));
    const int top = std::clamp(panel_->y(), 0, std::max(0, space.height() - height));
    panel_->setGeometry(left, top, width, height);
    view_->setGeometry(0, top_, design_.width(), std::max(0, height - top_));
    bar_->setVisible(scrolls);
    if (scrolls) {
        bar_->setGeometry(design_.width(), 0, barWidth, height);
        bar_->setRange(0, design_.height() - height);
        bar_->setPageStep(height);
        bar_->setSingleStep(20);
        bar_->raise();
    } else {
        bar_->setValue(0);
    }
    // Called outright because the bar signals only when its value changes, while the shift also
    // depends on whether the bar is hidden.
    scrollTo(bar_->value());
    fitting_ = false;
}

widgets::TabWalkFrame PanelScroller::walkFrame() const {
    widgets::TabWalkFrame frame;
    // The controls as the design lays them out, however far the panel is scrolled.
    frame.content = QRect(0, bar_->isHidden() ? 0 : -bar_->value(), design_.width(), design_.height() - top_);
    return frame;
}

bool PanelScroller::stepFocus(bool next) {
    return widgets::stepFocus(view_, walkFrame(), next);
}

QWidget* PanelScroller::firstBox() const {
    return widgets::firstBox(view_, walkFrame());
}

void PanelScroller::scrollTo(int offset) {
    const int shift = bar_->isHidden() ? 0 : offset;
    for (const Placed& p : children_)
        if (p.widget) p.widget->move(p.at.x(), p.at.y() - shift);
}

// Scrolls by just what is out of sight: in a view 200 high, a control whose last pixel is at 210
// adds 11 to the value, which brings that pixel to 199.
void PanelScroller::reveal(QWidget* focused) {
    if (bar_->isHidden()) return;
    if (!view_->isAncestorOf(focused)) return;
    const QRect r(focused->mapTo(view_, QPoint(0, 0)), focused->size());
    if (r.top() < 0)
        bar_->setValue(bar_->value() + r.top());
    else if (r.bottom() >= view_->height())
        bar_->setValue(bar_->value() + r.bottom() - view_->height() + 1);
}

bool PanelScroller::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::Resize && panel_->isVisibleTo(area_)) fit();
    if (watched == panel_) {
        if (event->type() == QEvent::Show) fit();
        if (event->type() == QEvent::Wheel && !bar_->isHidden()) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // One wheel notch is 120, so it moves three single steps, 60 pixels; setValue() stops
            // at the ends of the range.
            bar_->setValue(bar_->value() - wheel->angleDelta().y() / 120 * bar_->singleStep() * 3);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace editor
