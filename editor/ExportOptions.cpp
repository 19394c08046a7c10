/*
 * Lets the user edit the PDF and HTML export settings of one word-processing control in two modal
 * dialogs. Each registered command takes the control from its arguments, builds a dialog on the
 * stack, fills it through setEditorControl and blocks in exec until it closes. The control's
 * settings are the only state that outlives a dialog, and they are written in accept, so leaving
 * by Cancel changes nothing. For the PDF dialog, two free functions convert between list entries
 * and check boxes on one side and a single stored permission number on the other. The constructors
 * must run their wiring before setEditorControl, which relies on which signals a programmatic
 * change raises.
 */
#include "ExportOptions.h"

#include "forms/Modules.h"
#include "host/Services.h"
#include "wordproc/WpExportFormats.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace editor {

using namespace wordproc;

// Builds the number that is stored for the PDF's permissions. Both list arguments are entry
// positions, so 0 (None), or -1 from a list with nothing selected, matches no line and adds
// nothing. At most one printing line and one changes line apply, which is why plain addition is
// enough here.
int pdfPermissionFlags(int printing, int changes, bool accessibility, bool extract) {
    int flags = 0;
    if (printing == 2) flags += WpPdfPrintHigh;
    if (printing == 1) flags += WpPdfPrintLow;
    // The widest entry is a sum of three flags, while entries 1 to 3 stand for one flag each. Form
    // filling is not part of it.
    if (changes == 4) flags += WpPdfComment + WpPdfAssemble + WpPdfModifyOther; // 41
    if (changes == 3) flags += WpPdfComment;
    if (changes == 2) flags += WpPdfFillForms;
    if (changes == 1) flags += WpPdfAssemble;
    if (accessibility) flags += WpPdfAccessibility;
    if (extract) flags += WpPdfExtract;
    return flags;
}

// Turns a stored number back into dialog entries, the reverse of pdfPermissionFlags. A combination
// that no entry stands for is reduced to the first match: commenting plus form filling, without
// the other flags, reopens as entry 3, and OK then stores commenting alone.
PdfPermissionChoice pdfPermissionChoice(int p) {
    PdfPermissionChoice c;
    // High resolution is tested first, so a number holding both printing flags shows as entry 2.
    c.printing = (p & WpPdfPrintHigh) ? 2 : (p & WpPdfPrintLow) ? 1 : 0;
    constexpr int anyChange = WpPdfComment + WpPdfAssemble + WpPdfModifyOther;
    // The full combination has to be tested before the single flags. Entry 4 contains the comment
    // flag, so with the order reversed a stored 41 would reopen as entry 3. Comparing with
    // anyChange demands all three flags, not just one of them.
    if ((p & anyChange) == anyChange)
        c.changes = 4;
    else if (p & WpPdfComment)
        c.changes = 3;
    else if (p & WpPdfFillForms)
        c.changes = 2;
    else if (p & WpPdfAssemble)
        c.changes = 1;
    c.accessibility = p & WpPdfAccessibility;
    c.extract = p & WpPdfExtract;
    return c;
}

namespace {
// Hands back the pointer it was given, with its own type, so a widget can be created, named and
// assigned in one expression.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLineEdit* passwordBox(const char* name) {
    // Typed passwords never show: the box shows dots, and nothing of it is kept beyond the control.
    auto* box = named(new QLineEdit, name);
    box->setEchoMode(QLineEdit::Password);
    // The hints ask on-screen keyboards and input methods to hide the text, not to predict from it
    // and not to store it.
    box->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    return box;
}

// The buttons get their parent once the layout belongs to the dialog, so the caller must attach
// that layout. accept is virtual, so OK reaches the derived dialog's checks and writes even though
// it is connected through QDialog.
void buttons(QDialog* dialog, QBoxLayout* layout, const QString& cancelText) {
    auto* ok = named(new QPushButton(QStringLiteral("&OK")), "cmdOK");
    auto* cancel = named(new QPushButton(cancelText), "cmdCancel");
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(ok);
    layout->addWidget(cancel);
}
} // namespace

frmPDFOptions::frmPDFOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPDFOptions"));
    setWindowTitle(QStringLiteral("PDF Export Password Security Settings"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    chkUserPassword_ =
        named(new QCheckBox(QStringLiteral("Establecer una contraseña para abrir el documento")),
              "chkUserPassword");
    txtUserPassword_ = passwordBox("txtUserPassword");
    layout->addWidget(chkUserPassword_);
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(
        named(new QLabel(QStringLiteral("Contaseña que abre el documento")), "lblUserPassword"));
    userRow->addWidget(txtUserPassword_, 1);
    layout->addLayout(userRow);

    auto* frame = named(new QGroupBox(QStringLiteral("Permisos")), "Frame1");
    auto* grid = new QGridLayout(frame);
    chkMasterPassword_ =
        named(new QCheckBox(QStringLiteral(
                  "Utilice una contraseña para restringir la impresión y edición del documento y la "
                  "configuración de seguridad")),
              "chkMasterPassword");
    txtMasterPassword_ = passwordBox("txtMasterPassword");
    cboPrinting_ = named(new QComboBox, "cboPrinting");
    // The order of the entries is part of the stored format: the current index goes straight into
    // pdfPermissionFlags and comes back from pdfPermissionChoice. Inserting or sorting entries
    // here means changing both functions. The same holds for the changes list below.
    cboPrinting_->addItems(
        {QStringLiteral("None"), QStringLiteral("Low Resolution"), QStringLiteral("High Resolution")});
    cboChangesAllowed_ = named(new QComboBox, "cboChangesAllowed");
    cboChangesAllowed_->addItems({QStringLiteral("None"),
                                  QStringLiteral("Inserting, deleting and rotating pages"),
                                  QStringLiteral("Filling in form fields and signing"),
                                  QStringLiteral("Commenting, filling in form fields and signing"),
                                  QStringLiteral("Any except extracting pages")});
    chkAllowExtractContents_ =
        named(new QCheckBox(QStringLiteral("Permitir copia de texto imagenes y otro contenido")),
              "chkAllowExtractContents");
    chkAllowContentAccessibility_ =
        named(new QCheckBox(QStringLiteral(
                  "Habilitar el acceso al texto de dispositivos lectores de pantalla para invidentes")),
              "chkAllowContentAccessibility");
    grid->addWidget(chkMasterPassword_, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Contraseña de Permisos:")), 1, 0);
    grid->addWidget(txtMasterPassword_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Impresoras Permitidas")), 2, 0);
    grid->addWidget(cboPrinting_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Cambios Permitidos")), 3, 0);
    grid->addWidget(cboChangesAllowed_, 3, 1);
    grid->addWidget(chkAllowExtractContents_, 4, 0, 1, 2);
    grid->addWidget(chkAllowContentAccessibility_, 5, 0, 1, 2);
    layout->addWidget(frame);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    buttons(this, row, QStringLiteral("&Cancel"));
    layout->addLayout(row);

    // A click of either check box empties its password and enables what it guards.
    connect(chkUserPassword_, &QCheckBox::clicked, this, [this](bool on) {
        txtUserPassword_->clear();
        txtUserPassword_->setEnabled(on);
    });
    // These handlers listen to clicked, which setChecked does not raise. With toggled, filling the
    // dialog from the control could wipe a password at the wrong moment, and every programmatic
    // change would count as the user's.
    connect(chkMasterPassword_, &QCheckBox::clicked, this, [this](bool on) {
        txtMasterPassword_->clear();
        enablePermissions(on);
    });
    txtUserPassword_->setEnabled(false);
    enablePermissions(false);
}

// The check box that governs the group is left out of the list, as otherwise it could not be
// ticked again. Disabling keeps the values, so the lists and boxes still hold their choices when
// accept reads them.
void frmPDFOptions::enablePermissions(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtMasterPassword_, cboPrinting_, cboChangesAllowed_,
                                         chkAllowExtractContents_, chkAllowContentAccessibility_})
        w->setEnabled(on);
}

// A null control leaves the fields as they are, and OK then has nowhere to write. The pointer is
// guarded, so it also becomes null if the control is destroyed while the dialog is open.
void frmPDFOptions::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    if (!control) return;
    const QString user = control->exportSetting(WpExportPdfUserPassword).toString();
    // No separate on/off setting is read: a box is ticked exactly when its stored password is not
    // empty.
    chkUserPassword_->setChecked(!user.isEmpty());
    txtUserPassword_->setText(user);
    // Enabling is done by hand here and at the end, because setChecked does not run the click
    // handlers.
    txtUserPassword_->setEnabled(chkUserPassword_->isChecked());
    const QString owner = control->exportSetting(WpExportPdfOwnerPassword).toString();
    chkMasterPassword_->setChecked(!owner.isEmpty());
    txtMasterPassword_->setText(owner);
    const PdfPermissionChoice c = pdfPermissionChoice(control->exportSetting(WpExportPdfPermissions).toInt());
    cboPrinting_->setCurrentIndex(c.printing);
    cboChangesAllowed_->setCurrentIndex(c.changes);
    chkAllowContentAccessibility_->setChecked(c.accessibility);
    chkAllowExtractContents_->setChecked(c.extract);
    enablePermissions(chkMasterPassword_->isChecked());
}

// All checks come before the first write, so a refused OK returns with the dialog still open and
// the control's settings untouched.
void frmPDFOptions::accept() {
    auto warn = [this](const QString& text) {
        host::MessageBoxes::show(text, host::vbExclamation, QStringLiteral("Editor QK"), this);
    };
    // An unticked box yields an empty password whatever its field holds, so OK removes a password
    // stored earlier.
    const QString user = chkUserPassword_->isChecked() ? txtUserPassword_->text() : QString();
    const QString owner = chkMasterPassword_->isChecked() ? txtMasterPassword_->text() : QString();
    if (chkMasterPassword_->isChecked() && owner.isEmpty()) {
        warn(QStringLiteral(
                 "El uso de una contraseña para restringir la impresión y edición del documento y ") +
             QStringLiteral(
                 "la configuración de seguridad está seleccionada la opción, pero los permisos de campo  ") +
             QStringLiteral(
                 " de la contraseña está vacía. Por favor, introduzca una contraseña o desactive la opción "
                 "de seguridad."));
        return;
    }
    if (chkUserPassword_->isChecked() && user.isEmpty()) {
        warn(QStringLiteral(
                 "La opción Requerir una contraseña para abrir la opción de documento seleccionado, ") +
             QStringLiteral("pero el campo de Documento Abierto contraseña está vacía. Por favor, ") +
             QStringLiteral("introduzca una contraseña o desactive la opción de seguridad."));
        return;
    }
    // Both passwords are known to be non-empty here, since the two checks above have returned
    // otherwise. The comparison is case-sensitive.
    if (chkUserPassword_->isChecked() && chkMasterPassword_->isChecked() && user == owner) {
        warn(QStringLiteral(
                 "En el documento abierto los permisos y las contraseñas no pueden ser los mismos. Por "
                 "favor, introduzca una contraseña diferente en el  ") +
             QStringLiteral(
                 "campo o bien el Documento de contraseña de apertura o el campo de la contraseña de "
                 "permisos. ") +
             QStringLiteral("introducir una contraseña o anular la selección de la opción de seguridad."));
        return;
    }
    if (control_) {
        control_->setExportSetting(WpExportPdfUserPassword, user);
        control_->setExportSetting(WpExportPdfOwnerPassword, owner);
        // The permissions are written even when the restriction box is off, from the values kept
        // in the disabled widgets. High resolution with "None" for changes and both boxes off, for
        // example, stores just the high-resolution printing flag.
        control_->setExportSetting(WpExportPdfPermissions,
                                   pdfPermissionFlags(cboPrinting_->currentIndex(),
                                                      cboChangesAllowed_->currentIndex(),
                                                      chkAllowContentAccessibility_->isChecked(),
                                                      chkAllowExtractContents_->isChecked()));
    }
    txtUserPassword_->clear();
    txtMasterPassword_->clear();
    QDialog::accept();
}

frmHTMLOptions::frmHTMLOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmHTMLOptions"));
    setWindowTitle(QStringLiteral("HTML Options"));
    setModal(true);
    auto* layout = new QHBoxLayout(this);
    auto* frame = named(new QGroupBox(QStringLiteral("Hoja de estilo HTML opciones de guardado")), "Frame1");
    auto* inner = new QVBoxLayout(frame);
    auto* group = new QButtonGroup(this);
    struct Option {
        const char* name;
        const char* caption;
        int mode;
    };
    // The rows are in display order, while the last number is the stored mode, so mode 3 is shown
    // above mode 2. Together the rows must cover modes 0 to 3 once each, because accept
    // dereferences every slot of modes_.
    const Option options[] = {
        {"optNoStylesheet", "Sin  estilos", 0},
        {"optInlineStylesheet", "Hoja de estilos en linea", 1},
        {"optSaveStylesheetInSeperateFile", "Guardar hoja de estilos en archivo separado", 3},
        {"optSaveButDoNotOverwriteExistingFile", "Guardar, pero no sobrescribir los archivos", 2},
    };
    for (const Option& o : options) {
        auto* radio = named(new QRadioButton(QString::fromUtf8(o.caption)), o.name);
        modes_[o.mode] = radio;
        group->addButton(radio, o.mode);
        inner->addWidget(radio);
        const int mode = o.mode;
        // Unlike the PDF dialog's boxes, this uses toggled, so a choice made by setEditorControl
        // also enables or disables the file name. Switching raises the signal for the button going
        // off too, and that one is ignored. The handler touches the label and field created after
        // the loop, so no button may be checked before they exist.
        connect(radio, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (on) EnableStylesheetFile(mode == 2 || mode == 3);
        });
    }
    group->setExclusive(true);
    lblStylesheetFile_ =
        named(new QLabel(QStringLiteral("Nombre del archivo de estilos (opcional):")), "lblStylesheetFile");
    txtStylesheetFile_ = named(new QLineEdit, "txtStylesheetFile");
    inner->addWidget(lblStylesheetFile_);
    inner->addWidget(txtStylesheetFile_);
    layout->addWidget(frame, 1);
    auto* side = new QVBoxLayout;
    buttons(this, side, QStringLiteral("&Cancelar"));
    side->addStretch(1);
    layout->addLayout(side);
}

// Returns nullptr for a mode outside 0 to 3, which lets a stored value be passed in unchecked.
QRadioButton* frmHTMLOptions::option(int mode) const {
    return mode >= 0 && mode < 4 ? modes_[mode] : nullptr;
}

void frmHTMLOptions::EnableStylesheetFile(bool on) {
    lblStylesheetFile_->setEnabled(on);
    txtStylesheetFile_->setEnabled(on);
}

void frmHTMLOptions::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    if (!control) return;
    const int mode = control->exportSetting(WpExportStylesheetMode).toInt();
    // A stored mode outside the range selects no button. If none is selected by the time of OK,
    // accept leaves the stored mode alone.
    if (QRadioButton* radio = option(mode)) radio->setChecked(true);
    txtStylesheetFile_->setText(control->exportSetting(WpExportStylesheetFile).toString());
}

void frmHTMLOptions::accept() {
    if (control_) {
        for (int mode = 0; mode < 4; ++mode)
            if (modes_[mode]->isChecked()) control_->setExportSetting(WpExportStylesheetMode, mode);
        // The name is stored as typed, empty included, and also for modes 0 and 1, where its field
        // is disabled. It therefore reappears when a separate file is chosen later.
        control_->setExportSetting(WpExportStylesheetFile, txtStylesheetFile_->text());
    }
    QDialog::accept();
}

// Must run before either command is called. The helper is captured by copy because the registered
// commands outlive this function.
void registerExportOptions() {
    auto controlOf = [](const QVariantList& args) -> wordproc::WpTextControl* {
        // Missing arguments, a null object or an object of another class all give nullptr. The
        // dialog then still opens, without a parent, and its OK writes nothing.
        return args.isEmpty() ? nullptr
                              : qobject_cast<wordproc::WpTextControl*>(args.first().value<QObject*>());
    };
    app::Modules::addCommand(QStringLiteral("editor.pdfOptions"),
                             [controlOf](const QVariantList& args) -> QVariant {
                                 wordproc::WpTextControl* control = controlOf(args);
                                 frmPDFOptions dialog(control ? control->window() : nullptr);
                                 dialog.setEditorControl(control);
                                 // The caller receives the dialog's result code: 1 after OK, 0
                                 // after Cancel.
                                 return dialog.exec();
                             });
    app::Modules::addCommand(QStringLiteral("editor.htmlOptions"),
                             [controlOf](const QVariantList& args) -> QVariant {
                                 wordproc::WpTextControl* control = controlOf(args);
                                 frmHTMLOptions dialog(control ? control->window() : nullptr);
                                 dialog.setEditorControl(control);
                                 return dialog.exec();
                             });
}

} // namespace editor
