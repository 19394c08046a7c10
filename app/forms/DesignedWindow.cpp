#include "DesignedWindow.h"

#include "Artwork.h"

#include "GradToolBar.h"
#include "Registration.h"
#include "XPButton.h"
#include "XPText.h"
#include "host/ControlHost.h"
#include "host/DesignResources.h"
#include "uicontrols/UiControls.h"
#include "uicontrols/qkbtn/QKBtn.h"
#include "widgets/Intrinsics.h"
#include "widgets/Registration.h"
#include "widgets/WheelGuard.h"
#ifdef TORVANE_WITH_QKMENU
#include "menus/QKMenu.h"
#endif

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

// The designs are compiled into this static library; its resources are registered by hand.
static void initDesignResources() {
    Q_INIT_RESOURCE(forms);
}

namespace app {

void registerAllControls() {
    static bool done = false;
    if (done) return;
    done = true;
    initDesignResources();
    widgets::registerControls();
    uicontrols::registerControls();
    uicontrols::registerQKBtn(host::ControlRegistry::instance());
    qktoolbar::registerControls();
#ifdef TORVANE_WITH_QKMENU
    qkmenu::registerControls();
#endif
    qkxp::registerControls();
}

DesignedWindow::DesignedWindow(const QString& designResource, QWidget* parent) : QWidget(parent) {
    registerAllControls();
    widgets::keepWheelFromUnfocusedBoxes(); // also for a test's second application object
    QFile file(designResource);
    if (!file.open(QIODevice::ReadOnly)) {
        loadError_ = QStringLiteral("No se pudo abrir el diseño de la ventana: %1").arg(designResource);
        return;
    }
    host::DesignResources resources;
    resources.picture = [](const QString& name, const QSize& size) { return artwork(name, size); };
    resources.setPicture = [this](QWidget* w, const QImage& picture) {
        if (w == this)
            background_ = picture;
        else if (auto* box = qobject_cast<widgets::PictureBox*>(w))
            box->setPicture(picture);
        else if (auto* button = qobject_cast<qkxp::XPButton*>(w))
            button->setPictureNormal(picture);
    };
    resources.cursor = [](const QString& name) -> std::optional<QCursor> {
        if (name == QLatin1String("hand")) return handCursor();
        return std::nullopt;
    };
    resources.defaultBackColor = 0x8000000Fu; // the button face, every design's default
    const host::FormLoadResult result = host::loadDesign(this, file.readAll(), resources);
    if (!result.ok) {
        loadError_ = result.error;
        return;
    }
    if (!result.unknownClasses.isEmpty())
        loadError_ = QStringLiteral("Controles desconocidos: %1")
                         .arg(result.unknownClasses.join(QStringLiteral(", ")));
}

void DesignedWindow::paintEvent(QPaintEvent*) {
    if (background_.isNull()) return;
    QPainter p(this);
    p.drawImage(rect(), background_);
}

void DesignedWindow::setVisible(bool visible) {
    if (visible && isWindow() && !isVisible()) placeOnScreen(placeWhenShown_);
    QWidget::setVisible(visible);
}

void DesignedWindow::placeOnScreen(Placement placement) {
    if (placement == Placement::AsLeft) return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect s = screen->geometry();
    const int left = s.left() + (s.width() - width()) / 2;
    move(left, placement == Placement::TopCentred ? s.top() : s.top() + (s.height() - height()) / 2);
}

} // namespace app
