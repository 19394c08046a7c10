/*
 * Runs three modal dialogs that each change one word-processing control, with the number parsing
 * they need. A command registered in app::Modules builds its dialog on the stack, hands it the
 * control found in the arguments and then executes it. Each dialog writes to the control from its
 * accept() and ends in QDialog::accept(), so cancelling writes nothing. The control is held
 * through a QPointer: if none was given, or it has been destroyed meanwhile, the writing is
 * skipped.
 */
#include "EditorDialogs.h"

#include "forms/Modules.h"
#include "host/Services.h"
#include "wordproc/WpTextControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextTable>
#include <QTextTableFormat>
#include <QVBoxLayout>
#include <cmath>

namespace editor {

// Unlike millimetresToTwips it never reports failure: it gathers the leading characters that fit
// and parses those. "1 2x3" gives 12, "-.5" gives -0.5, "12,5" gives 12 because a comma ends the
// number, and "--4" gives 0 because the second sign ends it before a digit.
double leadingNumber(const QString& text) {
    QString number;
    bool digits = false, point = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char(' ') || ch == QLatin1Char('\t')) continue;
        if ((ch == QLatin1Char('-') || ch == QLatin1Char('+')) && number.isEmpty()) {
            number += ch;
        } else if (ch.isDigit() && ch.unicode() < 128) {
            number += ch;
            digits = true;
        } else if (ch == QLatin1Char('.') && !point) {
            number += ch;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    return number.toDouble();
}

int roundHalfEven(double value) {
    return int(std::nearbyint(value));
}

// ---- table dialog
// --------------------------------------------------------------------------------------------

frmTableDlg::frmTableDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTableDlg"));
    setWindowTitle(QStringLiteral("Table Attributes"));
    rows_ = new QComboBox(this);
    rows_->setObjectName(QStringLiteral("cboRows"));
    // Editable, so the text need not be one of the items: the list stops at 100 rows, yet accept()
    // takes a typed size up to kMaxTableRows.
    rows_->setEditable(true);
    for (int i = 1; i <= 100; ++i)
        rows_->addItem(QString::number(i));
    columns_ = new QComboBox(this);
    columns_->setObjectName(QStringLiteral("cboColumns"));
    columns_->setEditable(true);
    for (int i = 1; i <= 12; ++i)
        columns_->addItem(QString::number(i));
    // The items count from 1, so index 1 is the entry 2 and the dialog opens on a 2 x 2 table.
    rows_->setCurrentIndex(1);
    columns_->setCurrentIndex(1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Filas"), rows_);
    form->addRow(QStringLiteral("Columnas:"), columns_);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmTableDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmTableDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void frmTableDlg::accept() {
    // Compared as read, before any conversion to int: a typed 1e12 must not wrap into range.
    const double rows = std::nearbyint(leadingNumber(rows_->currentText()));
    const double columns = std::nearbyint(leadingNumber(columns_->currentText()));
    // The test is on the rounded values: 0.5 becomes 0 and is refused, 1000.4 becomes 1000 and
    // passes. Text without a number reads as 0 and is refused too. The focus then goes to the rows
    // box if its value is wrong, otherwise to the columns box.
    if (!(rows >= 1 && rows <= kMaxTableRows && columns >= 1 && columns <= kMaxTableColumns)) {
        host::MessageBoxes::show(QStringLiteral("La tabla debe tener de 1 a %1 filas y de 1 a %2 columnas.")
                                     .arg(kMaxTableRows)
                                     .arg(kMaxTableColumns),
                                 host::vbExclamation, QStringLiteral("Editor QK"), this);
        (rows >= 1 && rows <= kMaxTableRows ? columns_ : rows_)->setFocus();
        return;
    }
    if (control_) {
        QTextCursor cursor = control_->textCursor();
        QTextTableFormat format;
        format.setBorder(1);
        format.setCellPadding(4);
        format.setCellSpacing(0);
        format.setBorderCollapse(true);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // insertTable leaves this cursor in the table's first cell; setting it on the control puts
        // the caret there.
        cursor.insertTable(int(rows), int(columns), format);
        control_->setTextCursor(cursor);
    }
    QDialog::accept();
}

// ---- break dialog
// --------------------------------------------------------------------------------------------

frmInsertBreak::frmInsertBreak(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmInsertBreak"));
    setWindowTitle(QStringLiteral("Insert Break"));
    auto* breaks = new QGroupBox(QStringLiteral("Tipos de saltos"), this);
    auto* sections = new QGroupBox(QStringLiteral("Tipos de saltos de sección"), this);
    const char* captions[] = {"Insertar salto de pagina", "Insertar texto y salto de ajuste",
                              "Comience  nueva página", "Comience nueva línea"};
    auto* top = new QVBoxLayout(breaks);
    auto* bottom = new QVBoxLayout(sections);
    for (int i = 0; i < 4; ++i) {
        // The two frames are one group: each option is exclusive by hand.
        options_[i] = new QRadioButton(QString::fromUtf8(captions[i]), i < 2 ? breaks : sections);
        options_[i]->setObjectName(QStringLiteral("OptionBreaks(%1)").arg(i));
        // Qt's own exclusivity covers only buttons with the same parent, so with two frames one
        // option in each could stay checked. SelectBreakOption does that work across all four
        // instead.
        options_[i]->setAutoExclusive(false);
        options_[i]->installEventFilter(this);
        // With exclusivity off, clicking the checked option unchecks it. The clicked signal comes
        // after that change, so this handler checks it again and one option stays selected.
        connect(options_[i], &QRadioButton::clicked, this, [this, i] { SelectBreakOption(i); });
        (i < 2 ? top : bottom)->addWidget(options_[i]);
    }
    // Must follow the loop, as it touches all four buttons.
    SelectBreakOption(0);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmInsertBreak::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmInsertBreak::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(breaks);
    layout->addWidget(sections);
    layout->addWidget(buttons);
    // Catches an option checked from code, which brings neither a click nor the focus. A change to
    // off is ignored, because the newly chosen option does the clearing.
    for (int i = 0; i < 4; ++i)
        connect(options_[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) SelectBreakOption(i);
        });
}

void frmInsertBreak::SelectBreakOption(int index) {
    for (int i = 0; i < 4; ++i) {
        // Without the blocker, setChecked would emit toggled and its handler would call back into
        // this method in the middle of the loop. An index outside 0 to 3 clears every option,
        // which accept() then reads as option 0.
        const QSignalBlocker block(options_[i]);
        options_[i]->setChecked(i == index);
    }
}

bool frmInsertBreak::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        for (int i = 0; i < 4; ++i)
            if (watched == options_[i]) SelectBreakOption(i);
    return QDialog::eventFilter(watched, event);
}

void frmInsertBreak::accept() {
    int selected = 0;
    for (int i = 0; i < 4; ++i)
        if (options_[i]->isChecked()) selected = i;
    if (control_) {
        // The first two breaks are single characters passed as text, 12 for the page and 11 for
        // the line; the section breaks go through addSectionBreak and differ only in its first
        // argument.
        switch (selected) {
        case 0:
            control_->setSelectedText(QString(QChar(12)));
            break;
        case 1:
            control_->setSelectedText(QString(QChar(11)));
            break;
        case 2:
            (void)control_->addSectionBreak(512, -1);
            break;
        default:
            (void)control_->addSectionBreak(256, -1);
            break;
        }
        // Read after the insertion, since that can move the caret. The line's y is added to the
        // current scroll, then the top margin and 567 come off: y 3000, scroll 2000 and margin
        // 1000 give 3433.
        const int line = control_->caretLocation()[1];
        const int y = control_->lineMetrics(line)[1];
        control_->setVerticalScroll(y + control_->verticalScroll() - control_->pageMarginT() - 567);
    }
    QDialog::accept();
}

// ---- header and footer dialog
// --------------------------------------------------------------------------------

std::optional<int> millimetresToTwips(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double mm = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return roundHalfEven(mm * 56.7);
}

frmHeaderProperties::frmHeaderProperties(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmHeaderProperties"));
    setWindowTitle(QStringLiteral("Headers and Footers Properties"));
    auto* frame = new QGroupBox(QStringLiteral("Distancia del borde de pagina"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    header_ = new QLineEdit(QStringLiteral("10"), frame);
    header_->setObjectName(QStringLiteral("txtHeader"));
    footer_ = new QLineEdit(QStringLiteral("10"), frame);
    footer_->setObjectName(QStringLiteral("txtFooter"));
    auto* grid = new QFormLayout(frame);
    auto row = [frame](QLineEdit* box) {
        auto* w = new QWidget(frame);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(box);
        h->addWidget(new QLabel(QStringLiteral("mm"), w));
        return w;
    };
    grid->addRow(QStringLiteral("Encabezado"), row(header_));
    grid->addRow(QStringLiteral("Pie"), row(footer_));
    firstPage_ = new QCheckBox(QStringLiteral("Primera página diferente"), this);
    firstPage_->setObjectName(QStringLiteral("chkFirstPageDifferent"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmHeaderProperties::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmHeaderProperties::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(firstPage_);
    layout->addWidget(buttons);
}

void frmHeaderProperties::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    if (!control) return;
    // The selectors, 1 for the header and 4 for the footer, must match those in accept(). 567
    // twips shows as 10; 700 gives about 12.35 and shows as 12.
    header_->setText(QString::number(roundHalfEven(control->headerFooterOffset(1) / 56.7)));
    footer_->setText(QString::number(roundHalfEven(control->headerFooterOffset(4) / 56.7)));
    firstPage_->setChecked((control->headerFooterParts() & 2) != 0);
}

void frmHeaderProperties::accept() {
    if (control_) {
        // Each box is judged alone: one that does not parse is skipped, the other is still
        // written, and the dialog closes either way.
        if (const auto twips = millimetresToTwips(header_->text()))
            control_->setHeaderFooterOffset(1, *twips);
        if (const auto twips = millimetresToTwips(footer_->text()))
            control_->setHeaderFooterOffset(4, *twips);
        // 15 is 1 + 2 + 4 + 8 and 5 is 1 + 4, so the check box adds 2 and 8, and setEditorControl
        // tests the 2 to restore the check. The value is passed whole, without merging what
        // headerFooterParts() held.
        control_->setHeaderFooterParts(firstPage_->isChecked() ? 15 : 5);
    }
    QDialog::accept();
}

void registerEditorDialogs() {
    auto controlOf = [](const QVariantList& args) -> wordproc::WpTextControl* {
        // An empty list, a first argument that holds no QObject and an object of another class all
        // give null; the dialog then opens without a parent and has no control to write to.
        return args.isEmpty() ? nullptr
                              : qobject_cast<wordproc::WpTextControl*>(args.first().value<QObject*>());
    };
    app::Modules::addCommand(QStringLiteral("editor.tableDialog"),
                             [controlOf](const QVariantList& args) -> QVariant {
                                 frmTableDlg dialog(controlOf(args) ? controlOf(args)->window() : nullptr);
                                 dialog.setEditorControl(controlOf(args));
                                 return dialog.exec();
                             });
    app::Modules::addCommand(QStringLiteral("editor.breakDialog"),
                             [controlOf](const QVariantList& args) -> QVariant {
                                 frmInsertBreak dialog(controlOf(args) ? controlOf(args)->window() : nullptr);
                                 dialog.setEditorControl(controlOf(args));
                                 return dialog.exec();
                             });
    app::Modules::addCommand(
        QStringLiteral("editor.headerPropertiesDialog"), [controlOf](const QVariantList& args) -> QVariant {
            frmHeaderProperties dialog(controlOf(args) ? controlOf(args)->window() : nullptr);
            // Has to come before exec(), which returns only once the dialog is closed: this call
            // fills the boxes the user sees.
            dialog.setEditorControl(controlOf(args));
            return dialog.exec();
        });
}

} // namespace editor
