#pragma once
// frmLogin: the program's first window. Admits a user of the user list by name and password;
// three failed attempts, "Cancelar", or closing the window by the window manager (Alt+F4) end the
// program.

#include "forms/DesignedWindow.h"
#include "login/LoginRules.h"

namespace app {

class LoginWindow : public DesignedWindow {
    Q_OBJECT
public:
    explicit LoginWindow(QWidget* parent = nullptr);

    // The two buttons.
    void Aceptar();
    void Cancelar();

    [[nodiscard]] const LoginRules& rules() const { return rules_; }

signals:
    // A good login: UsuarioActual is set and rsusuario rests on the user's row. The program shows
    // the main window and closes this one.
    void loggedIn();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    LoginRules rules_;
    // The window is going for a reason of its own (a good login, "Cancelar", the last failed
    // attempt): its closing ends nothing more.
    bool leaving_ = false;
};

} // namespace app
