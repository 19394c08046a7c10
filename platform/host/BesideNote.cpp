#include "BesideNote.h"

#include "ControlHost.h"
#include "OleColor.h"
#include "SeenPart.h"
#include "Services.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <tuple>

namespace host {

QRect seenPart(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w);
        label && !label->wordWrap() && label->pixmap().isNull()) {
        const QSize text = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
        return QStyle::alignedRect(label->layoutDirection(), label->alignment(), text, label->contentsRect());
    }
    return w->rect();
}

QRect seenCaption(const QWidget* w) {
    if (auto* hosted = dynamic_cast<const HostedControl*>(w)) return hosted->captionText() & w->rect();
    return {};
}

namespace {
const char* const kTitleBar = "torvaneTitleBar";
}

void markTitleBar(QWidget* widget) {
    if (widget) widget->setProperty(kTitleBar, true);
}

bool isTitleBar(const QWidget* widget) {
    return widget && widget->property(kTitleBar).toBool();
}

QRect clientArea(const QWidget* window) {
    int top = 0;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !isTitleBar(w)) continue;
        top = std::max(top, w->mapTo(window, QPoint(0, w->height())).y());
    }
    return window->rect().adjusted(0, std::min(top, window->height()), 0, 0);
}

namespace {

const QString kObjectName = QStringLiteral("besideNote");
constexpr int kTextWidth = 320;
constexpr int kGap = 2;         // between the box and the note
constexpr int kNarrowest = 120; // a note narrower than this reads as a column of words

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
    note->naturalWidth_ = std::min(kTextWidth, natural);
    note->oneLineWidth_ = natural;
    // The longest word, which no narrower note could hold on its line.
    int word = 0;
    for (const QString& w : title.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        word = std::max(word, QFontMetrics(bold).horizontalAdvance(w));
    for (const QString& line : lines)
        for (const QString& w : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word = std::max(word, note->text_->fontMetrics().horizontalAdvance(w));
    note->longestWord_ = std::min(note->naturalWidth_, std::max(word + 2, kNarrowest));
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
// buttons) and the labels that say what they are, where the screen shows them: a note placed over
// one would hide it from the user's eye.
QList<QRect> controlsAround(const QWidget* anchor) {
    QList<QRect> found;
    const QWidget* window = anchor->window();
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
        // A panel's title, the panel the box stands in included.
        if (const QRect caption = w->visibleRegion().boundingRect() & seenCaption(w); !caption.isEmpty())
            found << caption.translated(w->mapToGlobal(QPoint(0, 0)));
        if (w == anchor || w->isAncestorOf(anchor) || anchor->isAncestorOf(w)) continue;
        auto* label = qobject_cast<const QLabel*>(w);
        const bool says = label && !label->text().trimmed().isEmpty();
        // A scroll bar and a text of several lines are seen and used whether or not they take the
        // focus (a panel's scroll arrows, a note pad shown read-only).
        if (!says && !(w->focusPolicy() & Qt::ClickFocus) && !qobject_cast<const QAbstractButton*>(w) &&
            !qobject_cast<const QScrollBar*>(w) && !qobject_cast<const QAbstractScrollArea*>(w))
            continue;
        // What the window's edges, or a scrolling panel's, cut off of a control is not shown.
        const QRect shown = w->visibleRegion().boundingRect() & seenPart(w);
        if (!shown.isEmpty()) found << shown.translated(w->mapToGlobal(QPoint(0, 0)));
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

// How far the note stands from the box: the pixels between their nearest edges.
int distance(const QRect& note, const QRect& box) {
    const int dx = std::max({0, note.left() - box.right(), box.left() - note.right()});
    const int dy = std::max({0, note.top() - box.bottom(), box.top() - note.bottom()});
    return dx + dy;
}

} // namespace

QSize BesideNote::sizeFor(int textWidth) {
    // The text laid out at that width on a document of its own: the label's own measure depends on
    // the width it was last laid out at.
    QTextDocument laid;
    laid.setDocumentMargin(0);
    laid.setDefaultFont(text_->font());
    laid.setHtml(text_->text());
    laid.setTextWidth(textWidth);
    const int textHeight = std::max(1, int(std::ceil(laid.size().height())));
    text_->setFixedSize(textWidth, textHeight);
    // Counted here rather than asked of the layout, which may still hold the size of the last text.
    const QMargins m = layout()->contentsMargins();
    const QSize icon = icon_->sizeHint();
    return QSize(m.left() + icon.width() + layout()->spacing() + textWidth + m.right(),
                 m.top() + std::max(icon.height(), textHeight) + m.bottom()) +
           QSize(2 * frameWidth(), 2 * frameWidth());
}

void BesideNote::place() {
    if (!anchor_) return;
    QWidget* window = anchor_->window();
    const QRect box(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    // The note stands within the client area of the window the box is in (below the title bar the
    // window draws of its own, whose caption and buttons it never hides), on the screen's part the
    // desktop leaves free.
    QRect room = clientArea(window).translated(window->mapToGlobal(QPoint(0, 0)));
    if (const QScreen* screen = anchor_->screen(); screen && room.intersects(screen->availableGeometry()))
        room &= screen->availableGeometry();
    const QList<QRect> controls = controlsAround(anchor_);
    // As wide as its text at most; narrower, on more lines, where only that fits between the
    // window's controls, never narrower than its longest word; wider than a note is read, on fewer
    // lines, only where a long strip is all the room the window leaves.
    QList<int> widths{naturalWidth_};
    for (int w = naturalWidth_ * 3 / 4; w >= longestWord_; w = w * 3 / 4)
        widths << w;
    if (widths.last() > longestWord_) widths << longestWord_;
    for (int w = naturalWidth_ * 9 / 8; w < oneLineWidth_ && w < room.width(); w = w * 9 / 8)
        widths << w;
    if (oneLineWidth_ > naturalWidth_) widths << std::min(oneLineWidth_, room.width());
    // Each width's note laid out once: every place below is tried at these sizes.
    QList<QSize> sizes;
    for (const int w : widths)
        sizes << sizeFor(w);
    // The nearest place to the box that hides no control of the window, at the note's own width
    // first, the note on the fewest lines; of places as near, under the box, at its right, over
    // it, at its left, the one in line with the box. Where the window has no such place, beside the
    // window, level with the box, where it hides nothing of it; where the screen has no room there
    // either, the place near the box that hides the least.
    struct Place {
        QRect at;
        qint64 covered = -1;
        int away = 0, width = 0, side = 0, slid = 0;
        [[nodiscard]] bool nearer(const Place& o) const {
            return std::tie(away, width, side, slid) < std::tie(o.away, o.width, o.side, o.slid);
        }
        [[nodiscard]] bool hidesLess(const Place& o) const {
            return covered != o.covered ? covered < o.covered : nearer(o);
        }
    };
    constexpr int kStep = 4;
    const auto placeAt = [&](const QRect& at, int wi) {
        Place p;
        p.at = at;
        p.away = distance(at, box);
        p.width = wi;
        p.side = at.top() > box.bottom() ? 0 : at.left() > box.right() ? 1 : at.bottom() < box.top() ? 2 : 3;
        p.slid =
            p.side == 0 || p.side == 2 ? std::abs(at.left() - box.left()) : std::abs(at.top() - box.top());
        return p;
    };
    // The places tried: every few pixels over the room, and those just beside the box, in line
    // with its edges.
    const auto along = [&](int from, int to, std::initializer_list<int> beside) {
        QList<int> at;
        for (int v = from; v <= to; v += kStep)
            at << v;
        for (const int v : beside)
            if (v >= from && v <= to) at << v;
        return at;
    };
    // Where no place is free, how near the box a note hiding something must stand: beside it.
    constexpr int kNear = kGap + 10 * kStep;
    std::optional<Place> free;
    Place least, leastNear;
    for (int wi = 0; wi < widths.size(); ++wi) {
        const QSize size = sizes[wi];
        const int lastX = room.right() + 1 - size.width(), lastY = room.bottom() + 1 - size.height();
        const QList<int> xs = along(room.left(), lastX,
                                    {box.left(), box.right() + 1 - size.width(), box.right() + 1 + kGap,
                                     box.left() - kGap - size.width()});
        const QList<int> ys = along(room.top(), lastY,
                                    {box.top(), box.bottom() + 1 - size.height(), box.bottom() + 1 + kGap,
                                     box.top() - kGap - size.height()});
        for (const int y : ys)
            for (const int x : xs) {
                const QRect at(QPoint(x, y), size);
                if (at.intersects(box)) continue;
                Place p = placeAt(at, wi);
                // A free place no nearer than one found needs no counting.
                if (free && !p.nearer(*free)) continue;
                p.covered = coveredArea(at, controls);
                if (p.covered == 0) {
                    free = p;
                } else if (!free) {
                    if (least.covered < 0 || p.hidesLess(least)) least = p;
                    if (p.away <= kNear && (leastNear.covered < 0 || p.hidesLess(leastNear))) leastNear = p;
                }
            }
    }
    Place best = free ? *free : leastNear.covered >= 0 ? leastNear : least;
    if (!free) {
        // A window with no free place as large as the note: the note stands beside the window, level
        // with the box and near it, where it hides nothing of it, nor of the frame the window manager
        // draws around it (its title bar and buttons), at its own width or, where the screen beside
        // the window is narrower, on more lines; else beside the box, hiding the least.
        const QRect whole = window->frameGeometry();
        const QRect screen = anchor_->screen() ? anchor_->screen()->availableGeometry() : QRect();
        bool placed = false;
        for (int wi = 0; wi < sizes.size() && !placed; ++wi) {
            const QSize size = sizes[wi];
            const QPoint outside[] = {{whole.right() + 1 + kGap, box.top()},
                                      {whole.left() - kGap - size.width(), box.top()},
                                      {box.left(), whole.bottom() + 1 + kGap},
                                      {box.left(), whole.top() - kGap - size.height()}};
            for (QPoint at : outside) {
                at.setY(std::clamp(at.y(), screen.top(),
                                   std::max(screen.top(), screen.bottom() + 1 - size.height())));
                at.setX(std::clamp(at.x(), screen.left(),
                                   std::max(screen.left(), screen.right() + 1 - size.width())));
                const QRect r(at, size);
                if (screen.contains(r) && !r.intersects(whole) && distance(r, box) <= kNear) {
                    best.at = r;
                    best.covered = 0;
                    best.width = wi;
                    placed = true;
                    break;
                }
            }
        }
    }
    if (best.covered < 0) {
        // No room in the window beside the box: under it, within the screen.
        best.width = 0;
        const QSize size = sizes.front();
        QPoint at(box.left(), box.bottom() + 1 + kGap);
        if (const QScreen* screen = anchor_->screen()) {
            const QRect area = screen->availableGeometry();
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
        }
        best.at = QRect(at, size);
    }
    // The text laid out at the width chosen.
    (void)sizeFor(widths[best.width]);
    setGeometry(best.at);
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
