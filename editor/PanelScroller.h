#pragma once
// A floating panel of the document window (the writings panel, the template panels, the carta
// documento header) kept reachable inside the text area: it stands where it is put, moved up and
// left as far as needed for all of it to show; when the text area is lower than the panel, the
// panel takes the area's height and its controls scroll under a scroll bar (and the wheel, and
// the focus moving to a control out of sight), so every button stays within reach on a small
// screen.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>

class QScrollBar;
class QWidget;

namespace widgets {
struct TabWalkFrame;
}

namespace editor {

class PanelScroller : public QObject {
    Q_OBJECT
public:
    // `panel` is a child of `area`; its present size and its children's places are its design.
    PanelScroller(QWidget* panel, QWidget* area);

    // Puts the panel's top at `top` (pixels within the area), then fits it.
    void place(int top);
    // Keeps the panel where it stands as far as it fits, and scrolls it when it is too high.
    void fit();
    [[nodiscard]] QScrollBar* scrollBar() const { return bar_; }
    // Tab and Shift+Tab within the panel: its controls in reading order, those scrolled out of
    // sight included (the focus scrolls them in), round past the last; false when it has none.
    bool stepFocus(bool next);
    // Where the keys start in the panel: its first box or list in reading order, else its first stop.
    [[nodiscard]] QWidget* firstBox() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollTo(int offset);
    void reveal(QWidget* focused);
    [[nodiscard]] QSize room() const;
    [[nodiscard]] widgets::TabWalkFrame walkFrame() const;

    QWidget* panel_;
    QWidget* area_;
    QSize design_;
    int top_ = 0;             // the caption bar's height
    QWidget* view_ = nullptr; // the controls, below the caption bar
    struct Placed {
        QPointer<QWidget> widget;
        QPoint at;
    };
    QList<Placed> children_;
    QScrollBar* bar_;
    bool fitting_ = false;
};

} // namespace editor
