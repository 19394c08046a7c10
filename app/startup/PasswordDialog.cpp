// The first-start dialog, kept apart from the start-up steps so that a start without windows
// (--check) links no widgets.
#include "Startup.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

// Runs the dialog in its own event loop and blocks until it ends, so a QApplication must exist.
// Gives nullopt on cancel, which start() turns into StartNoAdministrator when its prompt returns
// it.
std::optional<QString> askAdministratorPassword(const QString& administratorName) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmPrimerInicio"));
    dialog.setWindowTitle(QStringLiteral("Primer inicio de Torvane"));
    // The widgets below are made without a parent; adding them to this layout hands them to the
    // dialog, which deletes them when it goes out of scope.
    auto* layout = new QVBoxLayout(&dialog);
    auto* intro = new QLabel(QStringLiteral("Es la primera vez que se usa esta base de datos.\n"
                                            "Elija la contraseña del administrador \"%1\".")
                                 .arg(administratorName));
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    auto* first = new QLineEdit;
    first->setObjectName(QStringLiteral("txtPassword"));
    first->setEchoMode(QLineEdit::Password);
    auto* second = new QLineEdit;
    second->setObjectName(QStringLiteral("txtRepetir"));
    second->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Contraseña:"), first);
    form->addRow(QStringLiteral("Repetir contraseña:"), second);
    layout->addLayout(form);
    auto* problem = new QLabel;
    problem->setObjectName(QStringLiteral("lblAviso"));
    problem->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Accepting goes through this check instead of straight to QDialog::accept, so a refused entry
    // leaves the dialog open with its text: "abc" against "abd" only sets the warning.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // Trimming serves this test alone: three blanks are refused, but " abc " is kept with its
        // blanks, as readPasswordFile does.
        if (first->text().trimmed().isEmpty())
            problem->setText(QStringLiteral("La contraseña no puede estar vacía."));
        else if (first->text() != second->text())
            problem->setText(QStringLiteral("Las contraseñas no coinciden."));
        else
            dialog.accept();
    });
    // Escape and the window's close button also end in Rejected, the same as Cancelar.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return first->text();
}

} // namespace app
