#include "BesideNote.h"

#include "OleColor.h"
#include "Services.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QStyle>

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
    : QFrame(anchor, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), anchor_(anchor) {
    setObjectName(kObjectName);
    setAttribute(Qt::WA_ShowWithoutActivating);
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
    note->raise();
    if (hideAfterMs > 0)
        note->expiry_.start(hideAfterMs);
    else
        note->expiry_.stop();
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

void BesideNote::place() {
    if (!anchor_) return;
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    QPoint at = anchor_->mapToGlobal(QPoint(0, anchor_->height() + kGap));
    if (const QScreen* screen = anchor_->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + size.height() > area.bottom() + 1)
            at.setY(anchor_->mapToGlobal(QPoint(0, 0)).y() - kGap - size.height());
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::max(at.y(), area.top()));
    }
    setGeometry(QRect(at, size));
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
