/*
 * Lets the user place named targets in a document and link text to them or to files; both are
 * text-control fields, told apart by kind, with the name or destination kept in the field's tag.
 * The target box is modeless and acts on the field at the caret when OK is pressed. The hyperlink
 * dialog is modal: setEditorControl decides between editing the field at the caret and inserting a
 * new one, the list or file picker fills the destination, and accept writes the field. A leading
 * "#" in the destination marks a target of the same document.
 */
#include "LinkDialogs.h"

#include "DialogCommand.h"

#include "editor/EditorRules.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "wordproc/WpFields.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace editor {

using wordproc::WpFieldLink;
using wordproc::WpFieldLocalLink;
using wordproc::WpFieldTarget;

// ---- target name --------------------------------------------------------------------------------

frmInputBox::frmInputBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmInputBox"));
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("Text1"));
    text_->setMaxLength(255);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKButton"));
    ok_->setDefault(true);
    ok_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    setMinimumWidth(320);
    connect(text_, &QLineEdit::textChanged, this,
            [this](const QString& t) { ok_->setEnabled(!t.isEmpty()); });
    connect(ok_, &QPushButton::clicked, this, &frmInputBox::accept);
    connect(cancel, &QPushButton::clicked, this, &frmInputBox::reject);
}

void frmInputBox::ShowInputBox(const QString& caption) {
    setWindowTitle(caption);
    const int id = control_ ? control_->fieldAtCaret() : 0;
    text_->setText(id ? control_->fieldTag(id) : QString());
    ok_->setEnabled(!text_->text().isEmpty());
    // Returns at once without waiting for an answer, so the user can go on working in the
    // document; accept does the rest.
    setModal(false);
    show();
}

void frmInputBox::accept() {
    if (text_->text().isEmpty()) return;
    if (control_) {
        // The caret is read again: the user may have moved it while the box was open.
        int id = control_->fieldAtCaret();
        // With no field at the caret an empty one is inserted and its id fetched as the current
        // field. From here on id names either the old field or the new one.
        if (id == 0) {
            (void)control_->addField(QString());
            id = control_->currentFieldId();
        }
        control_->setFieldKind(id, WpFieldTarget);
        control_->setFieldTag(id, text_->text());
    }
    QDialog::accept();
}

// ---- hyperlink ----------------------------------------------------------------------------------

frmHyperlink::frmHyperlink(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmHyperlink"));
    setWindowTitle(QStringLiteral("Hyperlinks"));
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("txtLinkedText"));
    auto* frame = new QGroupBox(QStringLiteral("Enlace a:"), this);
    frame->setObjectName(QStringLiteral("linkToFrame"));
    target_ = new QLineEdit(frame);
    target_->setObjectName(QStringLiteral("txtLinkedTarget"));
    auto* choose = new QPushButton(QStringLiteral("Seleccionar..."), frame);
    choose->setObjectName(QStringLiteral("cmdChooseFile"));
    targets_ = new QListWidget(frame);
    targets_->setObjectName(QStringLiteral("lstTargets"));
    options_[0] = new QRadioButton(QStringLiteral("Pagina Actual"), frame);
    options_[1] = new QRadioButton(QStringLiteral("Archivo seleccionado"), frame);
    for (int i = 0; i < 2; ++i)
        options_[i]->setObjectName(QStringLiteral("ShowTargetsOption(%1)").arg(i));
    options_[0]->setChecked(true);
    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("OKButton"));
    ok_->setDefault(true);
    ok_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // The second control lists the targets of a file the user picked; it is never shown.
    hidden_ = new wordproc::WpTextControl(this);
    hidden_->setObjectName(QStringLiteral("txHidden"));
    hidden_->hide();

    auto* inFrame = new QGridLayout(frame);
    inFrame->addWidget(
        new QLabel(QStringLiteral("Enlace a la ubicación de la página o un archivo local:"), frame), 0, 0, 1,
        2);
    inFrame->addWidget(target_, 1, 0);
    inFrame->addWidget(choose, 1, 1);
    inFrame->addWidget(
        new QLabel(QStringLiteral("Seleccione un destino con nombre en la página actual (opcional):"), frame),
        2, 0, 1, 2);
    inFrame->addWidget(targets_, 3, 0, 3, 1);
    inFrame->addWidget(new QLabel(QStringLiteral("Show targets"), frame), 3, 1, Qt::AlignBottom);
    inFrame->addWidget(options_[0], 4, 1, Qt::AlignTop);
    inFrame->addWidget(options_[1], 5, 1, Qt::AlignTop);
    inFrame->setRowStretch(5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Textos relacionados"), this));
    layout->addWidget(text_);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    resize(470, 360);

    connect(text_, &QLineEdit::textChanged, this, &frmHyperlink::updateOk);
    connect(target_, &QLineEdit::textChanged, this, &frmHyperlink::updateOk);
    connect(targets_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { targetClicked(targets_->row(item)); });
    connect(choose, &QPushButton::clicked, this, &frmHyperlink::chooseFile);
    // clicked reacts to the user alone. setEditorControl ticks an option after filling in the
    // destination, and because setChecked does not emit clicked, showTargetsOf does not run and
    // clear it.
    for (int i = 0; i < 2; ++i)
        connect(options_[i], &QRadioButton::clicked, this, [this, i] { showTargetsOf(i); });
    connect(ok_, &QPushButton::clicked, this, &frmHyperlink::accept);
    connect(cancel, &QPushButton::clicked, this, &frmHyperlink::reject);
}

void frmHyperlink::updateOk() {
    ok_->setEnabled(!text_->text().isEmpty() && !target_->text().isEmpty());
}

void frmHyperlink::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    // A nonzero id puts the dialog in editing mode: accept then rewrites this field without
    // looking at the caret again.
    editFieldId_ = control ? control->fieldAtCaret() : 0;
    if (editFieldId_) {
        control->setCurrentFieldId(editFieldId_);
        if (control->fieldKind(editFieldId_) == WpFieldLink) {
            text_->setText(control->currentFieldText());
            target_->setText(control->fieldTag(editFieldId_));
            options_[1]->setChecked(true);
        }
    }
    // Text selected in one paragraph is proposed as the link's text, and the link takes its place.
    const QTextCursor selection = control ? control->textCursor() : QTextCursor();
    if (control && !editFieldId_ && selection.hasSelection() && !selection.hasComplexSelection()) {
        const QString selected = selection.selectedText();
        // selectedText marks a paragraph break with U+2029 and an embedded object such as an image
        // with U+FFFC; either one rules the text out.
        if (!selected.contains(QChar::ParagraphSeparator) &&
            !selected.contains(QChar::ObjectReplacementCharacter)) {
            // Field marker characters are stripped to keep them out of the link's text.
            // replacesSelection_ makes accept delete the selection before it inserts the link.
            text_->setText(QString(selected).remove(QChar(wordproc::kFieldMarker)));
            replacesSelection_ = true;
        }
    }
    FillTargetsListbox(control);
}

void frmHyperlink::FillTargetsListbox(wordproc::WpTextControl* control) {
    targets_->clear();
    if (!control) return;
    // Walks the field ids from 0 until the control returns none above 0; the kind test keeps links
    // out of the list.
    for (int id = control->nextFieldId(0, 0); id > 0; id = control->nextFieldId(id, 0))
        if (control->fieldKind(id) == WpFieldTarget) targets_->addItem(control->fieldTag(id));
}

int frmHyperlink::GetTargetID(wordproc::WpTextControl* control, const QString& name) {
    if (!control) return 0;
    // The first field whose tag equals the name wins, so of two with the same name the later is
    // not found. Case matters, and 0 means no match.
    for (int id = control->nextFieldId(0, 1792); id > 0; id = control->nextFieldId(id, 1792))
        if (control->fieldTag(id) == name) return id;
    return 0;
}

void frmHyperlink::targetClicked(int row) {
    if (row < 0 || row >= targets_->count()) return;
    const QString name = targets_->item(row)->text();
    // A target of the picked file is addressed through the file; one of this page by "#" alone.
    const bool ofFile = options_[1]->isChecked() && !chosenFile_.isEmpty();
    // With the file option ticked and a file picked, "intro" becomes the file's path followed by
    // "#intro". Until a file is picked chosenFile_ is empty, so a name still means this document
    // even with that option ticked, as it is when an existing file link is edited.
    target_->setText((ofFile ? chosenFile_ : QString()) + QLatin1Char('#') + name);
}

void frmHyperlink::showTargetsOf(int option) {
    // Clearing drops a destination chosen under the other option and, through updateOk, disables
    // OK. chosenFile_ is kept, so after going back to the file a click on one of its targets
    // restores the path.
    target_->clear();
    if (option == 0)
        FillTargetsListbox(control_);
    else
        FillTargetsListbox(hidden_);
}

void frmHyperlink::chooseFile() {
    const QString path = host::FileDialogs::openFile(
        QStringLiteral("Open File"), QString(),
        QStringLiteral("TX (*.tx);;Rich Text Format (*.rtf);;Word (*.doc);;HTML (*.htm*)"), this);
    if (path.isEmpty()) return;
    options_[1]->setChecked(true);
    // The path alone is already a complete destination; picking one of the file's targets
    // afterwards is optional.
    target_->setText(path);
    chosenFile_ = path;
    // The targets of the picked file, when the control reads its format without outside help.
    hidden_->setText(QString());
    const int format = formatOfPath(path);
    if (format == wordproc::WpFormatRtf || format == wordproc::WpFormatHtml ||
        format == wordproc::WpFormatNative || format == wordproc::WpFormatDocx) {
        // The handler serves this one load and is disconnected afterwards, so picking several
        // files does not stack up handlers.
        const QMetaObject::Connection c =
            connect(hidden_, &wordproc::WpTextControl::error, this,
                    [](int, const QString&, int, const QString&, const QString&, int, bool* cancel) {
                        if (cancel) *cancel = true; // an unreadable file just lists no targets
                    });
        (void)hidden_->load(path, format == wordproc::WpFormatNative ? kTxmHeaderSize : 0, format);
        disconnect(c);
    }
    FillTargetsListbox(hidden_);
}

void frmHyperlink::accept() {
    if (text_->text().isEmpty() || target_->text().isEmpty() || !control_) return;
    QString destination = target_->text();
    // "#intro" is a link inside the document and is stored as "intro". A path with a target, such
    // as "a.rtf#intro", does not begin with "#" and is kept whole as an ordinary link.
    const bool internal = destination.startsWith(QLatin1Char('#'));
    if (internal) {
        destination.remove(0, 1);
        target_->setText(destination);
    }
    // A link to a target the document does not have would lead nowhere.
    const int targetId = internal ? GetTargetID(control_, destination) : 0;
    if (internal && targetId == 0) {
        host::MessageBoxes::show(
            QStringLiteral("El documento no tiene un destino llamado \"%1\".").arg(destination),
            host::vbExclamation, QStringLiteral("Editor QK"), this);
        // The "#" taken off above is put back, so that a second OK sees an internal link again.
        target_->setText(QLatin1Char('#') + destination);
        return;
    }
    const int kind = internal ? WpFieldLocalLink : WpFieldLink;
    if (editFieldId_) {
        // setCurrentFieldText takes no id, so the field being edited has to be made current first.
        control_->setCurrentFieldId(editFieldId_);
        control_->setCurrentFieldText(text_->text());
        control_->setFieldKind(editFieldId_, kind);
        control_->setFieldTag(editFieldId_, destination);
    } else {
        if (replacesSelection_) {
            // textCursor returns a copy. Setting it back after the removal leaves the control's
            // caret where the text was, ready for addField.
            QTextCursor selection = control_->textCursor();
            selection.removeSelectedText();
            control_->setTextCursor(selection);
        }
        (void)control_->addField(text_->text());
        // The id of the field just added is read back as the current one; kind and tag are then
        // set through it.
        const int n = control_->currentFieldId();
        control_->setFieldOption(n, 1);
        control_->setFieldKind(n, kind);
        control_->setFieldTag(n, internal ? control_->fieldTag(targetId) : destination);
    }
    QDialog::accept();
}

// ---- registration -------------------------------------------------------------------------------

namespace {

QVariant showTargetBox(const QVariantList& args, const QString& caption) {
    auto* control = controlOfArguments(args);
    if (!control) return QVariant();
    // The box is modeless and must outlive this call, so it is created on the heap and
    // WA_DeleteOnClose deletes it when it closes. The pointer returned to the caller is valid only
    // until then.
    auto* box = new frmInputBox(control->window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The control must be set before ShowInputBox, which reads the name of the field at the caret
    // through it.
    box->setEditorControl(control);
    box->ShowInputBox(caption);
    return QVariant::fromValue(static_cast<QObject*>(box));
}

} // namespace

void registerLinkDialogs() {
    app::Modules::addCommand(QStringLiteral("editor.hyperlinkDialog"),
                             [](const QVariantList& args) -> QVariant {
                                 auto* control = controlOfArguments(args);
                                 if (!control) return QVariant();
                                 // Runs modally, so the dialog can live on the stack; the command
                                 // returns its result code after giving the focus back to the
                                 // text.
                                 frmHyperlink dialog(control->window());
                                 dialog.setEditorControl(control);
                                 const int result = dialog.exec();
                                 control->setFocus();
                                 return result;
                             });
    // Both target commands open the same box under a different caption; whether a field is added
    // or an existing one changed depends on the caret, not on the command.
    app::Modules::addCommand(QStringLiteral("editor.newTarget"), [](const QVariantList& args) {
        return showTargetBox(args, QStringLiteral("Target Name:"));
    });
    app::Modules::addCommand(QStringLiteral("editor.editTarget"), [](const QVariantList& args) {
        return showTargetBox(args, QStringLiteral("Edit Target:"));
    });
}

} // namespace editor
