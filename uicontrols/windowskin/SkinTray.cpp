// The window skin's tray icon with its popup menu, and the host's semi-transparency.

#include "SkinTitleBar.h"

#include "host/Services.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <cmath>

namespace uicontrols {

namespace {

constexpr int kTipLength = 63; // the old tip field held 64 characters with its terminator

// Matches on the id stored as the action's data; if an id was added twice, the first in menu order
// is found.
QAction* findItem(QMenu* menu, int id) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toInt() == id) return a;
    return nullptr;
}

void applyItemState(QAction* item, int eItemState) {
    // Disabled and greyed look the same here: an item that cannot be picked.
    item->setEnabled(eItemState != SkinTitleBar::ItemDisabled && eItemState != SkinTitleBar::ItemGreyed);
}

} // namespace

// Does nothing while an icon exists, so the picture and tooltip set here are those of the call
// that created it.
void SkinTitleBar::AddTrayIcon() {
    if (trayIcon_) return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        host::MessageBoxes::show(
            QStringLiteral("Este escritorio no tiene área de notificación: la ventana \"%1\" "
                           "no puede mostrar su icono en la bandeja del sistema.")
                .arg(caption_),
            host::vbInformation);
        return;
    }
    trayIcon_ = new QSystemTrayIcon(this);
    trayIcon_->setObjectName(QStringLiteral("TrayIcon"));
    if (!icon_.isNull()) trayIcon_->setIcon(QIcon(QPixmap::fromImage(icon_)));
    trayIcon_->setToolTip(caption_.left(kTipLength)); // the caption of this moment, not later ones
    // Translates Qt's reasons into the numbers trayCallback takes; other reasons, such as a single
    // click, are dropped.
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            trayCallback(kTrayLeftDoubleClick);
        else if (reason == QSystemTrayIcon::Context)
            trayCallback(kTrayRightButtonUp);
    });
    trayIcon_->show();
}

void SkinTitleBar::RemoveTrayIcon() {
    if (!trayIcon_) return;
    trayIcon_->hide();
    delete trayIcon_.data();
    trayIcon_ = nullptr;
}

void SkinTitleBar::trayCallback(int mouseMessage) {
    if (mouseMessage == kTrayLeftDoubleClick) {
        if (!host_) return;
        if (host_->isVisible()) {
            host_->hide();
            // Swaps the maximised flag for the minimised one and keeps the rest. Showing again
            // clears both, so a host hidden while maximised comes back at its normal size.
            host_->setWindowState((host_->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        } else {
            host_->setWindowState(host_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
            host_->show();
        }
        return;
    }
    if (mouseMessage != kTrayRightButtonUp) return;
    // Stays true through the menu's own event loop and the Execute handlers called directly by the
    // emit; an unload flagged meanwhile is finished at the end, once the command has returned.
    trayMenuOpen_ = true;
    int picked = 0;
    if (trayMenu_) {
        if (host_) host_->activateWindow();
        QAction* a = trayMenu_->exec(QCursor::pos());
        if (a) picked = a->data().toInt();
    }
    // Emitted even when the menu was dismissed or there is none, with 0, so an item with id 0
    // could not be told apart from no pick.
    emit Execute(picked);
    trayMenuOpen_ = false;
    if (unloading_) hostUnloadCleanup(); // the host was closed while the command ran
}

void SkinTitleBar::AddSysTrayItem(int MenuID, const QString& MenuCaption, bool bDefault, bool bChecked,
                                  int eItemState) {
    if (!trayMenu_) {
        // The parent owns the menu and deletes it with itself; the QPointer then reads null, and
        // the next item added starts a new menu.
        trayMenu_ = new QMenu(host_ ? host_.data() : this);
        trayMenu_->setObjectName(QStringLiteral("TrayMenu"));
    }
    QAction* item = nullptr;
    if (MenuCaption == QLatin1String("-")) {
        item = trayMenu_->addSeparator();
    } else {
        item = trayMenu_->addAction(MenuCaption);
        item->setCheckable(bChecked);
        item->setChecked(bChecked);
    }
    // Separators carry their id too, so AmendSysTrayItem can find them.
    item->setData(MenuID);
    if (bDefault) trayMenu_->setDefaultAction(item);
    if (eItemState == ItemDisabled || eItemState == ItemGreyed) applyItemState(item, eItemState);
}

void SkinTitleBar::AmendSysTrayItem(int MenuID, bool bDefault, bool bChecked, int eItemState) {
    QAction* item = findItem(trayMenu_, MenuID);
    if (!item) return;
    // Checkable is only ever switched on here: unchecking clears the mark but leaves the item
    // checkable.
    if (bChecked) item->setCheckable(true);
    item->setChecked(bChecked);
    // Withdraws the default only if this item holds it; another item's default stays.
    if (bDefault)
        trayMenu_->setDefaultAction(item);
    else if (trayMenu_->defaultAction() == item)
        trayMenu_->setDefaultAction(nullptr);
    applyItemState(item, eItemState);
}

int SkinTitleBar::MakeSemiTransparent(QWidget* hwnd, int perc) {
    // perc is the transparency, not the opacity: 15 gives 0.85 * 255 = 216.75, rounded to 217, an
    // opacity of about 0.85. 0 gives 255 and 100 gives 0; 101 gives -3 and is refused, before hwnd
    // is looked at.
    const double alpha = std::nearbyint((100.0 - double(perc)) / 100.0 * 255.0);
    if (alpha < 0 || alpha > 255) return TransparencyOutOfRange;
    if (!hwnd) return TransparencyFailed;
    // Opacity belongs to the top-level window, so passing a child widget fades its whole window.
    QWidget* window = hwnd->window();
    window->setWindowOpacity(alpha / 255.0);
    return TransparencyDone;
}

} // namespace uicontrols
