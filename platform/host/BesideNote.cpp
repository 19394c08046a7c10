#include "BesideNote.h"

#include "OleColor.h"
#include "Services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QWindow>

namespace host {

namespace {

const QString kObjectName = QStringLiteral("besideNote");
constexpr int kTextWidth = 320;
constexpr int kGap = 2; // between the box and the note

QStyle::StandardPixmap iconFor(int style) {
    switch (style & 0x70) {
    case vbCritical:
        return QStyle::SP_MessageBoxCritical;
    case vbQuestion:
        return QStyle::SP_MessageBoxQuestion;
    case vbInformation:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxWarning;
    }
}

} // namespace

BesideNote::BesideNote(QWidget* anchor)
    : QFrame(anchor, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::WindowTransparentForInput),
      anchor_(anchor) {
    setObjectName(kObjectName);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A click on the note goes to what lies under it, as if the note were not there: the box or
    // button the user aimed at takes it, never the note.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // The classic tooltip's colours (info text on info background), whatever the desktop's theme.
    QPalette p = palette();
    p.setColor(QPalette::Window, toQColor(systemColorRgb(24)));
    p.setColor(QPalette::WindowText, toQColor(systemColorRgb(23)));
    setPalette(p);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 5, 8, 5);
    layout->setSpacing(6);
    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignTop);
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::RichText);
    layout->addWidget(icon_);
    layout->addWidget(text_, 1);
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &QWidget::hide);
    anchor->installEventFilter(this);
}

BesideNote* BesideNote::standingBeside(const QWidget* anchor) {
    if (!anchor) return nullptr;
    auto* note = anchor->findChild<BesideNote*>(kObjectName, Qt::FindDirectChildrenOnly);
    return note && note->isVisible() ? note : nullptr;
}

void BesideNote::tell(QWidget* anchor, const QString& text, int style, const QString& title,
                      int hideAfterMs) {
    if (!anchor) return;
    auto* note = anchor->findChild<BesideNote*>(kObjectName, Qt::FindDirectChildrenOnly);
    if (!note) note = new BesideNote(anchor);
    note->watchWindow();
    const int side = note->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, note) * 3 / 2;
    note->icon_->setPixmap(note->style()->standardIcon(iconFor(style), nullptr, note).pixmap(side, side));
    QString html;
    if (!title.isEmpty()) html += QStringLiteral("<b>%1</b><br>").arg(title.toHtmlEscaped());
    // Each line of the text on a line of its own: rich text would run them together.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList escaped;
    for (const QString& line : lines)
        escaped << line.toHtmlEscaped();
    html += escaped.join(QStringLiteral("<br>"));
    note->text_->setText(html);
    // As wide as the text needs, up to a width that keeps the note to a few lines beside the box.
    QFont bold = note->text_->font();
    bold.setBold(true);
    int natural = QFontMetrics(bold).horizontalAdvance(title);
    for (const QString& line : lines)
        natural = std::max(natural, note->text_->fontMetrics().horizontalAdvance(line));
    natural += 2;
    note->text_->setFixedWidth(std::min(kTextWidth, natural));
    note->adjustSize();
    note->place();
    note->show();
    note->passClicksThrough();
    note->raise();
    if (hideAfterMs > 0)
        note->expiry_.start(hideAfterMs);
    else
        note->expiry_.stop();
}

void BesideNote::passClicksThrough() {
    // The window system takes a window's transparency to the pointer only from a window on the
    // screen, and forgets it as the window is hidden: it is given again each time the note shows.
    QWindow* handle = windowHandle();
    if (!handle) return;
    handle->setFlag(Qt::WindowTransparentForInput, false);
    handle->setFlag(Qt::WindowTransparentForInput, true);
}

void BesideNote::withdraw(QWidget* anchor) {
    if (!anchor) return;
    if (auto* note = anchor->findChild<BesideNote*>(kObjectName, Qt::FindDirectChildrenOnly)) {
        note->expiry_.stop();
        note->hide();
    }
}

void BesideNote::watchWindow() {
    QWidget* window = anchor_ ? anchor_->window() : nullptr;
    if (window == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

namespace {

// The controls of the anchor's window that the user may click or type into (boxes, lists, grids,
// buttons), where the screen has them: a note placed over one would hide it from the user's eye.
QList<QRect> controlsAround(const QWidget* anchor) {
    QList<QRect> found;
    const QWidget* window = anchor->window();
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
        if (w == anchor || w->isAncestorOf(anchor) || anchor->isAncestorOf(w)) continue;
        if (!(w->focusPolicy() & Qt::ClickFocus) && !qobject_cast<const QAbstractButton*>(w)) continue;
        // What the window's edges cut off of a control that scrolls with the window is not shown.
        const QRect shown = QRect(w->mapTo(window, QPoint(0, 0)), w->size()) & window->rect();
        if (!shown.isEmpty()) found << shown.translated(window->mapToGlobal(QPoint(0, 0)));
    }
    return found;
}

qint64 coveredArea(const QRect& note, const QList<QRect>& controls) {
    qint64 area = 0;
    for (const QRect& c : controls) {
        const QRect both = note & c;
        if (!both.isEmpty()) area += qint64(both.width()) * both.height();
    }
    return area;
}

} // namespace

void BesideNote::place() {
    if (!anchor_) return;
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    const QRect box(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    // Under the box, over it, at its right, at its left, each lined up with the box's one end or its
    // other (and under or over it, with the window's left edge too): the first place that hides no
    // other control of the window, else the one that hides the least of them.
    const int windowLeft = anchor_->window()->mapToGlobal(QPoint(0, 0)).x();
    const int below = box.bottom() + 1 + kGap, above = box.top() - kGap - size.height();
    const int right = box.right() + 1 + kGap, left = box.left() - kGap - size.width();
    QList<QPoint> places;
    for (const int y : {below, above})
        for (const int x : {box.left(), box.right() + 1 - size.width(), windowLeft})
            places << QPoint(x, y);
    for (const int x : {right, left})
        for (const int y : {box.top(), box.bottom() + 1 - size.height()})
            places << QPoint(x, y);
    if (const QScreen* screen = anchor_->screen()) {
        const QRect area = screen->availableGeometry();
        for (QPoint& at : places) {
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
        }
    }
    const QList<QRect> controls = controlsAround(anchor_);
    QRect best;
    qint64 leastCovered = -1;
    for (const QPoint& at : places) {
        const QRect note(at, size);
        // Never over the box itself: the user reads what was refused beside the note.
        if (note.intersects(box)) continue;
        const qint64 covered = coveredArea(note, controls);
        if (leastCovered < 0 || covered < leastCovered) {
            best = note;
            leastCovered = covered;
        }
        if (covered == 0) break;
    }
    if (leastCovered < 0) best = QRect(places.front(), size);
    setGeometry(best);
}

bool BesideNote::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible() || (watched != anchor_ && watched != window_)) return false;
    switch (event->type()) {
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        expiry_.stop();
        hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        place();
        break;
    default:
        break;
    }
    return false;
}

} // namespace host
