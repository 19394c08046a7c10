#pragma once
// The tool tip the toolbar shows for the hovered button: a title line with an icon (none,
// information, warning, error) and the button's caption, the tip text below, in the control's
// colours, as a balloon whose stem points at the mouse or as a plain rectangle. Like the system
// tool tip it watches its owner surface itself: it appears after its own short delay, hides when
// the owner is pressed or left, and pops away after a while.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QWidget>

namespace qktoolbar {

class ToolTipWindow : public QWidget {
    Q_OBJECT
public:
    enum class Style { Normal, Balloon };

    ToolTipWindow(QWidget* owner, Style style, const QString& title, int icon, const QString& text,
                  const QColor& foreground, const QColor& background);
    ~ToolTipWindow() override;

    // Starts the tip's own delay; it then shows itself pointing at `globalAnchor`.
    void arm(const QPoint& globalAnchor);
    // Shows at once (the delay elapsed).
    void popUp();

    [[nodiscard]] Style style() const { return style_; }
    [[nodiscard]] QString title() const { return title_; }
    [[nodiscard]] QString text() const { return text_; }
    [[nodiscard]] int icon() const { return icon_; }
    [[nodiscard]] QColor foreground() const { return foreground_; }
    [[nodiscard]] QColor background() const { return background_; }
    [[nodiscard]] QWidget* owner() const { return owner_; }

    // The system's timing: initial delay and how long a tip stays.
    static void setDelays(int initialMs, int autoPopMs);

    // The 16 x 16 title icon.
    static void paintTitleIcon(QPainter& p, const QRect& r, int icon);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void computeLayout();
    // The balloon or rectangle, outline included, in window coordinates.
    [[nodiscard]] QPainterPath shape() const;

    QWidget* owner_;
    Style style_;
    QString title_;
    int icon_;
    QString text_;
    QColor foreground_;
    QColor background_;
    QFont font_;
    QFont titleFont_;
    QPoint anchor_;
    QRect body_; // the bubble inside the window
    QRect titleRect_;
    QRect textRect_;
    int stemX_ = 0; // where the stem meets the anchor, in window coordinates
    int delayTimer_ = 0;
    int popTimer_ = 0;
};

} // namespace qktoolbar
