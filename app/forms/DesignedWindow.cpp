#include "DesignedWindow.h"

#include "Artwork.h"

#include "GradToolBar.h"
#include "Registration.h"
#include "XPButton.h"
#include "XPText.h"
#include "host/ControlHost.h"
#include "uicontrols/UiControls.h"
#include "uicontrols/qkbtn/QKBtn.h"
#include "widgets/Intrinsics.h"
#include "widgets/Registration.h"
#ifdef TORVANE_WITH_QKMENU
#include "menus/QKMenu.h"
#endif

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

namespace {

void applyExtras(QWidget* form, const QJsonArray& controls) {
    for (const QJsonValue& v : controls) {
        const QJsonObject c = v.toObject();
        QWidget* w = form->findChild<QWidget*>(c.value(QStringLiteral("name")).toString());
        if (w) {
            const QString picture = c.value(QStringLiteral("picture")).toString();
            if (!picture.isEmpty()) {
                const QImage img = artwork(picture, w->size());
                if (auto* box = qobject_cast<widgets::PictureBox*>(w))
                    box->setPicture(img);
                else if (auto* button = qobject_cast<qkxp::XPButton*>(w))
                    button->setPictureNormal(img);
            }
            if (c.value(QStringLiteral("cursor")).toString() == QLatin1String("hand"))
                w->setCursor(handCursor());
        }
        if (c.contains(QStringLiteral("controls")))
            applyExtras(form, c.value(QStringLiteral("controls")).toArray());
    }
}

} // namespace

DesignedWindow::DesignedWindow(const QString& designResource, QWidget* parent) : QWidget(parent) {
    registerAllControls();
    QFile file(designResource);
    if (!file.open(QIODevice::ReadOnly)) {
        loadError_ = QStringLiteral("No se pudo abrir el diseño de la ventana: %1").arg(designResource);
        return;
    }
    const QByteArray json = file.readAll();
    const host::FormLoadResult result = host::FormLoader::loadFromJson(this, json);
    if (!result.ok) {
        loadError_ = result.error;
        return;
    }
    if (!result.unknownClasses.isEmpty())
        loadError_ = QStringLiteral("Controles desconocidos: %1")
                         .arg(result.unknownClasses.join(QStringLiteral(", ")));
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QString picture = root.value(QStringLiteral("picture")).toString();
    if (!picture.isEmpty()) background_ = artwork(picture, size());
    host::OleColor back = 0x8000000Fu;
    if (root.contains(QStringLiteral("backcolor")))
        (void)host::parseOleColor(root.value(QStringLiteral("backcolor")).toString(), &back);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, host::toQColor(back));
    setPalette(pal);
    applyExtras(this, root.value(QStringLiteral("controls")).toArray());
}

void DesignedWindow::paintEvent(QPaintEvent*) {
    if (background_.isNull()) return;
    QPainter p(this);
    p.drawImage(rect(), background_);
}

void DesignedWindow::centreOnScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect s = screen->geometry();
    move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
}

} // namespace app
