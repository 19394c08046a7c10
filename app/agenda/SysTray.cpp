/*
 * Keeps one system tray icon and turns its activations into mouse signals with a button number, 1
 * for left and 2 for right. AgregarIcono has to come first: until it sets added_, balloons and
 * icon changes are ignored, and QuitarIcono returns to that state. Windows are shown from the tray
 * or hidden into it with a short flying band, whose tray end comes from GetTrayRect.
 */
#include "SysTray.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRubberBand>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

namespace agenda {

namespace {

QString executableName() {
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("torvane") : name;
}

} // namespace

SysTray::SysTray(QObject* parent) : QObject(parent) {}

SysTray::~SysTray() {
    QuitarIcono();
}

// A repeated call updates the picture and tip of the existing icon. The signal is connected just
// once, on creation; connecting again would report each click twice.
void SysTray::AgregarIcono(const QIcon& icon, const QString& toolTipText) {
    picture_ = icon;
    tip_ = toolTipText.isEmpty() ? executableName() : toolTipText;
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    switch (reason) {
                    case QSystemTrayIcon::Trigger:
                        // Qt reports a click as one activation, so press and release are sent as a
                        // pair: Trigger yields TrayMouseDown(1) and then TrayMouseUp(1).
                        notify(513);
                        notify(514);
                        break;
                    case QSystemTrayIcon::DoubleClick:
                        notify(515);
                        break;
                    case QSystemTrayIcon::Context:
                        notify(516);
                        notify(517);
                        break;
                    case QSystemTrayIcon::MiddleClick:
                    case QSystemTrayIcon::Unknown:
                        break;
                    }
                });
    }
    icon_->setIcon(picture_);
    icon_->setToolTip(tip_);
    if (QSystemTrayIcon::isSystemTrayAvailable()) icon_->show();
    // Set even when no tray is available; the visibility test in MostrarGlobo then holds the
    // balloon back.
    added_ = true;
}

void SysTray::MostrarGlobo(const QString& texto, qint32 msgStyle, const QString& title) {
    if (!added_) return;
    balloonText_ = texto;
    balloonTitle_ = title.isEmpty() ? executableName() : title;
    // Styles 1, 2 and 3 choose the information, warning and critical icons; other values show
    // none.
    const QSystemTrayIcon::MessageIcon kind = msgStyle == 1   ? QSystemTrayIcon::Information
                                              : msgStyle == 2 ? QSystemTrayIcon::Warning
                                              : msgStyle == 3 ? QSystemTrayIcon::Critical
                                                              : QSystemTrayIcon::NoIcon;
    if (icon_ && icon_->isVisible()) icon_->showMessage(balloonTitle_, balloonText_, kind);
}

void SysTray::CambiarIcono(const QIcon& ico) {
    if (!added_) return;
    picture_ = ico;
    balloonText_.clear();
    if (icon_) icon_->setIcon(ico);
}

// Can be called repeatedly, and the destructor relies on that. A later AgregarIcono builds a new
// icon and connects it again.
void SysTray::QuitarIcono() {
    if (icon_) icon_->hide();
    icon_.reset();
    added_ = false;
}

void SysTray::notify(int mouseMessage) {
    qint16 button = 0;
    switch (mouseMessage) {
    case 513:
        button = 1;
        emit TrayMouseDown(button);
        break;
    case 514:
        button = 1;
        emit TrayMouseUp(button);
        break;
    case 515:
        button = 1;
        emit TrayDblClick(button);
        break;
    case 516:
        button = 2;
        emit TrayMouseDown(button);
        break;
    case 517:
        button = 2;
        emit TrayMouseUp(button);
        break;
    case 518:
        button = 2;
        emit TrayDblClick(button);
        break;
    default:
        break;
    }
}

// Without a visible icon or a usable geometry, the result is an empty rectangle just past the
// bottom right corner. QRect::right() is the last column inside, so a 1920 by 1080 screen at the
// origin gives (1920, 1080).
QRect SysTray::GetTrayRect() const {
    if (icon_ && icon_->isVisible()) {
        const QRect r = icon_->geometry();
        if (r.isValid() && !r.isEmpty()) return r;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    return QRect(s.right() + 1, s.bottom() + 1, 0, 0);
}

void SysTray::animate(const QRect& from, const QRect& to) {
    // A caption-sized band that flies between the two rectangles, as the shell's caption
    // animation did; it runs on its own and goes when it ends.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    // The band has no parent and deletes itself on close. The animation is its child, so closing
    // the band when the animation finishes frees both.
    auto* band = new QRubberBand(QRubberBand::Rectangle);
    band->setAttribute(Qt::WA_DeleteOnClose);
    band->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The width is at least 1 because the fallback of GetTrayRect has width 0.
    auto caption = [](const QRect& r) { return QRect(r.left(), r.top(), std::max(r.width(), 1), 22); };
    band->setGeometry(caption(from));
    band->show();
    auto* a = new QPropertyAnimation(band, "geometry", band);
    a->setDuration(200);
    a->setStartValue(caption(from));
    a->setEndValue(caption(to));
    connect(a, &QPropertyAnimation::finished, band, &QWidget::close);
    a->start();
}

// Takes the first window whose title matches exactly. Qt::Tool and Qt::ToolTip contain the Popup
// bits, so such windows are passed over as well.
bool SysTray::ActivateWindows(const QString& caption) {
    QWidget* target = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == caption && !w->windowFlags().testFlag(Qt::Popup)) {
            target = w;
            break;
        }
    if (!target) return false;
    animate(GetTrayRect(), target->frameGeometry());
    target->showNormal();
    // Lets pending events from showing the window be handled before it is raised and activated.
    QCoreApplication::processEvents();
    target->raise();
    target->activateWindow();
    return target->isVisible();
}

void SysTray::AnimateWindow(QWidget* frm) {
    if (!frm) return;
    // The frame is read before hiding, so the band starts where the window last stood.
    const QRect from = frm->frameGeometry();
    frm->hide();
    animate(from, GetTrayRect());
}

} // namespace agenda
