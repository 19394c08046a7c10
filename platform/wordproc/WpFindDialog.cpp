/*
 * Builds a find and replace window that holds only the search settings and a message line, and
 * leaves the searching to the control it was made for. showMode() prepares the window for one of
 * two uses and opens it. After that, each button click reads the fields afresh, calls the control
 * and reports the outcome in the message line, so no search state is kept here between clicks.
 */
#include "wordproc/WpFindDialog.h"

#include "wordproc/WpTextControl.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace wordproc {

// The control is also the Qt parent, so it deletes the dialog and control_ stays valid while the
// dialog is in use.
WpFindDialog::WpFindDialog(WpTextControl* control) : QDialog(control), control_(control) {
    setObjectName(QStringLiteral("WpFindDialog"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Buscar:"), this), 0, 0);
    what_ = new QLineEdit(this);
    what_->setObjectName(QStringLiteral("findWhat"));
    grid->addWidget(what_, 0, 1);
    withLabel_ = new QLabel(QStringLiteral("Reemplazar con:"), this);
    grid->addWidget(withLabel_, 1, 0);
    with_ = new QLineEdit(this);
    with_->setObjectName(QStringLiteral("replaceWith"));
    grid->addWidget(with_, 1, 1);
    matchCase_ = new QCheckBox(QStringLiteral("Coincidir mayúsculas y minúsculas"), this);
    wholeWord_ = new QCheckBox(QStringLiteral("Sólo palabras completas"), this);
    backwards_ = new QCheckBox(QStringLiteral("Buscar hacia atrás"), this);
    grid->addWidget(matchCase_, 2, 0, 1, 2);
    grid->addWidget(wholeWord_, 3, 0, 1, 2);
    grid->addWidget(backwards_, 4, 0, 1, 2);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    grid->addWidget(message_, 5, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    auto* next = new QPushButton(QStringLiteral("Buscar siguiente"), this);
    next->setObjectName(QStringLiteral("findNext"));
    // Enter in either text field triggers this button, so it searches and never replaces.
    next->setDefault(true);
    replace_ = new QPushButton(QStringLiteral("Reemplazar"), this);
    replace_->setObjectName(QStringLiteral("replace"));
    replaceAll_ = new QPushButton(QStringLiteral("Reemplazar todo"), this);
    replaceAll_->setObjectName(QStringLiteral("replaceAll"));
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("close"));
    for (QPushButton* b : {next, replace_, replaceAll_, close})
        buttons->addWidget(b);
    buttons->addStretch(1);
    // Column 2 beside rows 0 to 5, the last being the message row; a new row in the grid needs a
    // larger span.
    grid->addLayout(buttons, 0, 2, 6, 1);
    connect(next, &QPushButton::clicked, this, &WpFindDialog::findNext);
    connect(replace_, &QPushButton::clicked, this, &WpFindDialog::replaceOne);
    connect(replaceAll_, &QPushButton::clicked, this, &WpFindDialog::replaceEvery);
    // Hiding keeps the texts and check marks for the next showMode().
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

// Any mode other than 2 opens the plain find form.
void WpFindDialog::showMode(int mode) {
    const bool replacing = mode == 2;
    setWindowTitle(replacing ? QStringLiteral("Reemplazar") : QStringLiteral("Buscar"));
    for (QWidget* w : std::initializer_list<QWidget*>{withLabel_, with_, replace_, replaceAll_})
        w->setVisible(replacing);
    message_->clear();
    const QString sel = control_->selectedText();
    // An empty selection, or one with a carriage return, leaves the previous search text in place.
    if (!sel.isEmpty() && !sel.contains(QLatin1Char('\r'))) what_->setText(sel);
    show();
    // show() does nothing for a dialog already open, so raise() brings it forward.
    raise();
    what_->setFocus();
    what_->selectAll();
}

// The only action that passes on the backwards box; both replace actions ignore it.
void WpFindDialog::findNext() {
    const bool ok = control_->find(what_->text(), matchCase_->isChecked(), wholeWord_->isChecked(),
                                   backwards_->isChecked());
    // Success clears the message left by an earlier failure.
    message_->setText(ok ? QString() : QStringLiteral("No se encontró \"%1\".").arg(what_->text()));
}

void WpFindDialog::replaceOne() {
    const bool ok =
        control_->replace(what_->text(), with_->text(), matchCase_->isChecked(), wholeWord_->isChecked());
    message_->setText(ok ? QString() : QStringLiteral("No se encontró \"%1\".").arg(what_->text()));
}

void WpFindDialog::replaceEvery() {
    const int n =
        control_->replaceAll(what_->text(), with_->text(), matchCase_->isChecked(), wholeWord_->isChecked());
    // The count picks the wording: 0 reads as not found, 1 takes the singular, and 3 gives "Se
    // reemplazaron 3 apariciones."
    if (n == 0)
        message_->setText(QStringLiteral("No se encontró \"%1\".").arg(what_->text()));
    else if (n == 1)
        message_->setText(QStringLiteral("Se reemplazó 1 aparición."));
    else
        message_->setText(QStringLiteral("Se reemplazaron %1 apariciones.").arg(n));
}

} // namespace wordproc
