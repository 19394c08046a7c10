#include "LoginWindow.h"

#include "XPButton.h"
#include "context/Context.h"
#include "data/DataEnvironment.h"
#include "host/Services.h"
#include "widgets/XpPanels.h"

#include <QCloseEvent>
#include <QLineEdit>

namespace app {

LoginWindow::LoginWindow(QWidget* parent) : DesignedWindow(QStringLiteral(":/forms/frmLogin.json"), parent) {
    centreWhenShown();
    // A borderless tool window: window managers give it no task-bar button, and it still takes the
    // keyboard focus when shown.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool | Qt::FramelessWindowHint);
    auto* user = control<widgets::XpTextBox>(QStringLiteral("txtUserName"));
    auto* password = control<widgets::XpTextBox>(QStringLiteral("txtPassword"));
    // Enter in either box accepts, and the box receives nothing.
    for (auto* box : {user, password}) {
        if (!box) continue;
        connect(box, &widgets::XpTextBox::KeyPress, this, [this](host::KeyAsciiArg& key) {
            if (key.value() != 13) return;
            key = 0;
            Aceptar();
        });
    }
    if (auto* b = control<qkxp::XPButton>(QStringLiteral("XPButton1")))
        connect(b, &qkxp::XPButton::Click, this, &LoginWindow::Aceptar);
    if (auto* b = control<qkxp::XPButton>(QStringLiteral("XPButton2")))
        connect(b, &qkxp::XPButton::Click, this, &LoginWindow::Cancelar);

    // Load: the logged-on user's name is offered, and the user list is opened.
    if (user) user->setText(host::osUserName());
    if (data::DataEnvironment::hasCurrent())
        (void)data::ReopenRecordset(data::DataEnvironment::current().rsusuario(),
                                    QStringLiteral("select * from usuario"));
}

void LoginWindow::showEvent(QShowEvent* event) {
    // The focus in "Usuario", its first box, the name offered selected: a name typed first
    // replaces it, never goes into the password (app::DesignedWindow).
    DesignedWindow::showEvent(event);
    // The window opens alone, before any other of the program: it asks for the focus itself.
    activateWindow();
}

void LoginWindow::Aceptar() {
    if (!data::DataEnvironment::hasCurrent()) return;
    auto* user = control<widgets::XpTextBox>(QStringLiteral("txtUserName"));
    auto* password = control<widgets::XpTextBox>(QStringLiteral("txtPassword"));
    const QString typedName = user ? user->text() : QString();
    const QString typedPassword = password ? password->text() : QString();
    const LoginRules::Result r =
        rules_.attempt(data::DataEnvironment::current().rsusuario(), typedName, typedPassword);
    if (r.outcome == LoginRules::Outcome::LoggedIn) {
        context().UsuarioActual = typedName; // as typed, blanks included
        leaving_ = true;
        emit loggedIn();
        return;
    }
    if (!r.message.isEmpty()) host::MessageBoxes::show(r.message, host::vbCritical, r.title, this);
    if (r.endProgram) {
        leaving_ = true;
        close();
        host::AppExit::quit(0);
    }
}

void LoginWindow::Cancelar() {
    leaving_ = true;
    if (auto* user = control<widgets::XpTextBox>(QStringLiteral("txtUserName"))) user->setText(QString());
    if (auto* password = control<widgets::XpTextBox>(QStringLiteral("txtPassword")))
        password->setText(QString());
    close();
    host::AppExit::quit(0);
}

// The login is a tool window: Qt ends the program when the last ordinary window closes, never for
// a tool window, so a close by the window manager (Alt+F4, its menu) would leave the program
// running with no window at all, its database open. That close is the user's "Cancelar".
void LoginWindow::closeEvent(QCloseEvent* event) {
    DesignedWindow::closeEvent(event);
    if (event->isAccepted() && !leaving_) Cancelar();
}

} // namespace app
