/*
 * Two dialogs that edit paragraph frames and table formatting in a text control, plus commands
 * that open them or split a table. Both follow the same path: setEditorControl stores the control
 * and loads its values into the boxes, the user edits, and accept converts the boxes back and
 * writes them. The frames dialog collects clicks in changed_ and sends a mask of the touched
 * parts, while the table dialog compares each box with the text it was loaded with. Lengths are
 * shown in points but held as twips for frames and as pixels for tables.
 */
#include "FramesDialog.h"

#include "DialogCommand.h"

#include "editor/EditorDialogs.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "wordproc/WpFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

#include <cmath>

namespace editor {

namespace {
const QLocale kSpanish(QLocale::Spanish, QLocale::Argentina);
// The frame-part bit of each check box, in the order of boxes_ and of the names and captions in
// the constructor. 32 has no box: accept sends it when the box of 64 is unticked.
const int kPartBits[7] = {1, 2, 4, 8, 16, 64, 128};
} // namespace

double leadingDecimal(const QString& text) {
    QString number;
    bool digits = false, point = false;
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    for (; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if ((ch == QLatin1Char('-') || ch == QLatin1Char('+')) && number.isEmpty()) {
            number += ch;
        } else if (ch.isDigit() && ch.unicode() < 128) {
            number += ch;
            digits = true;
        } else if ((ch == QLatin1Char('.') || ch == QLatin1Char(',')) && !point) {
            number += QLatin1Char('.');
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;
    // The clamp keeps a very long number within what an int can hold before pointsBoxToTwips
    // rounds it.
    return std::clamp(number.toDouble(), -1e6, 1e6);
}

int pointsBoxToTwips(const QString& text, int minimum, int maximum) {
    // Rounding to whole points comes before the clamp: "1,5 pt" becomes 2 and then 40 twips, "2,5"
    // also becomes 2, and with a minimum of 1 a text without a number gives 20.
    return std::clamp(roundHalfEven(leadingDecimal(text)), minimum, maximum) * 20;
}

QString twipsToPointsText(int twips) {
    return kSpanish.toString(twips / 20.0, 'g', 6) + QStringLiteral(" pt");
}

// ---- paragraph frames ---------------------------------------------------------------------------

frmFramesDlg::frmFramesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFramesDlg"));
    setWindowTitle(QStringLiteral("Paragraph Frames"));
    auto* parts = new QGroupBox(QStringLiteral("Partes:"), this);
    auto* styles = new QGroupBox(QStringLiteral("Styles:"), this);
    const char* names[7] = {"chkLeft",        "chkRight",          "chkTop", "chkBottom", "chkTabLines",
                            "chkDoubleLines", "chkConnectedFrames"};
    const char* captions[7] = {"Izquierda",           "Derecha",      "Superior",          "&Inferior",
                               "Tabulacion de linea", "Lineas doble", "Cuadros conectados"};
    auto* partsLayout = new QVBoxLayout(parts);
    auto* stylesLayout = new QVBoxLayout(styles);
    // The first five boxes go in the parts group and the last two in the styles group, so the
    // order of the arrays matters.
    for (int i = 0; i < 7; ++i) {
        boxes_[i] = new QCheckBox(QString::fromUtf8(captions[i]), i < 5 ? parts : styles);
        boxes_[i]->setObjectName(QString::fromLatin1(names[i]));
        (i < 5 ? partsLayout : stylesLayout)->addWidget(boxes_[i]);
        // clicked is not emitted by setChecked, so loading the boxes sets no bit. A box clicked
        // twice is back in its first state but still counts as changed.
        const int bit = kPartBits[i];
        // A click (by mouse or key) marks the part as one the user changed.
        connect(boxes_[i], &QCheckBox::clicked, this, [this, bit] { changed_ |= bit; });
    }
    stylesLayout->addStretch();
    width_ = new QComboBox(this);
    width_->setObjectName(QStringLiteral("cboLineWidth"));
    width_->setEditable(true);
    distance_ = new QComboBox(this);
    distance_->setObjectName(QStringLiteral("cboTextDistance"));
    distance_->setEditable(true);
    auto* sizes = new QFormLayout;
    sizes->addRow(QStringLiteral("Ancho de linea"), width_);
    sizes->addRow(QStringLiteral("Distancia del texto"), distance_);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* groups = new QHBoxLayout;
    groups->addWidget(parts);
    groups->addWidget(styles);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(sizes);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &frmFramesDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &frmFramesDlg::reject);
}

// Gives nullptr for a bit without a box, such as 32; accept uses the result unchecked because it
// asks only for bits in kPartBits.
QCheckBox* frmFramesDlg::partBox(int bit) const {
    for (int i = 0; i < 7; ++i)
        if (kPartBits[i] == bit) return boxes_[i];
    return nullptr;
}

void frmFramesDlg::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    if (!control) return;
    const int w = control->frameLineThickness();
    const int d = control->frameTextGap();
    const int parts = control->frameParts();
    for (int i = 0; i < 7; ++i)
        boxes_[i]->setChecked(parts & kPartBits[i]);
    changed_ = 0;
    // The lists span the ranges accept clamps to, 1 to 12 and 0 to 12 points. They are filled
    // before the edit text is set, because the first item added to an empty combo box becomes its
    // current text.
    width_->clear();
    distance_->clear();
    for (int i = 1; i <= 12; ++i)
        width_->addItem(QStringLiteral(" %1 pt").arg(i));
    for (int i = 0; i <= 12; ++i)
        distance_->addItem(QStringLiteral(" %1 pt").arg(i));
    // A value of -1 leaves the box blank, and accept writes nothing for a blank box.
    width_->setEditText(w != -1 ? twipsToPointsText(w) : QString());
    distance_->setEditText(d != -1 ? twipsToPointsText(d) : QString());
}

void frmFramesDlg::accept() {
    if (control_) {
        // f holds only clicked parts: for the first five, the bit itself when ticked and the bit
        // shifted left by eight when not. Ticking the top and unticking the right gives 4 | (2 <<
        // 8) = 516.
        int f = 0;
        for (int bit : {1, 2, 4, 8, 16})
            if (changed_ & bit) f |= partBox(bit)->isChecked() ? bit : bit << 8;
        if ((changed_ & 128) && partBox(128)->isChecked()) f |= 128;
        // Double lines use a pair of bits instead of the shift: 64 when ticked, 32 when not.
        if (changed_ & 64) f |= partBox(64)->isChecked() ? 64 : 32;
        control_->setFrameParts(f);
        if (!width_->currentText().isEmpty())
            control_->setFrameLineThickness(pointsBoxToTwips(width_->currentText(), 1, 12));
        if (!distance_->currentText().isEmpty())
            control_->setFrameTextGap(pointsBoxToTwips(distance_->currentText(), 0, 12));
    }
    QDialog::accept();
}

// ---- table properties ---------------------------------------------------------------------------

namespace {

QString pointsText(double px) {
    // Counts 96 pixels as 72 points, so 2 px show as "1,5".
    return kSpanish.toString(px * 0.75, 'g', 6);
}

// A box's number of points (or percent): nullopt when it is not a number within the range.
std::optional<double> boxNumber(QString text, double minimum, double maximum) {
    text = text.trimmed();
    for (const char* unit : {"pt", "%"})
        if (text.endsWith(QLatin1String(unit))) text = text.chopped(int(qstrlen(unit))).trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < minimum || v > maximum) return std::nullopt;
    return v;
}

} // namespace

frmTableProperties::frmTableProperties(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTableProperties"));
    setWindowTitle(QStringLiteral("Propiedades de la tabla"));
    auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    border_ = box("txtBorder");
    padding_ = box("txtPadding");
    spacing_ = box("txtSpacing");
    width_ = box("txtWidth");
    width_->setPlaceholderText(QStringLiteral("automático"));
    alignment_ = new QComboBox(this);
    alignment_->setObjectName(QStringLiteral("cboAlignment"));
    alignment_->addItems({QStringLiteral("Izquierda"), QStringLiteral("Centro"), QStringLiteral("Derecha")});
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ancho del borde (pt):"), border_);
    form->addRow(QStringLiteral("Margen de las celdas (pt):"), padding_);
    form->addRow(QStringLiteral("Espacio entre celdas (pt):"), spacing_);
    form->addRow(QStringLiteral("Ancho de la tabla (%):"), width_);
    form->addRow(QStringLiteral("Alineación:"), alignment_);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &frmTableProperties::accept);
    connect(cancel, &QPushButton::clicked, this, &frmTableProperties::reject);
}

void frmTableProperties::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    QTextTable* table = control ? control->textCursor().currentTable() : nullptr;
    if (!table) return;
    const QTextTableFormat f = table->format();
    border_->setText(pointsText(f.border()));
    padding_->setText(pointsText(f.cellPadding()));
    spacing_->setText(pointsText(f.cellSpacing()));
    // Only a percentage is shown; a fixed or automatic width leaves the box blank, with its
    // placeholder visible.
    const QTextLength w = f.width();
    width_->setText(w.type() == QTextLength::PercentageLength ? kSpanish.toString(w.rawValue(), 'g', 6)
                                                              : QString());
    // The mask drops vertical flags; whatever is neither centred nor right, including no alignment
    // at all, shows as left.
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    alignment_->setCurrentIndex(a & Qt::AlignHCenter ? 1 : a & Qt::AlignRight ? 2 : 0);
    // Taken from the boxes after filling, so accept compares text with text: a value shortened to
    // six digits for display is not written back unless its box is edited.
    initial_[0] = border_->text();
    initial_[1] = padding_->text();
    initial_[2] = spacing_->text();
    initial_[3] = width_->text();
    initialAlignment_ = alignment_->currentIndex();
}

void frmTableProperties::accept() {
    QTextTable* table = control_ ? control_->textCursor().currentTable() : nullptr;
    if (!table) return QDialog::accept();
    struct Box {
        QLineEdit* edit;
        double minimum, maximum;
        const char* what;
    };
    const Box boxes[] = {{border_, 0, 12, "el ancho del borde (0 a 12 pt)"},
                         {padding_, 0, 72, "el margen de las celdas (0 a 72 pt)"},
                         {spacing_, 0, 72, "el espacio entre celdas (0 a 72 pt)"},
                         {width_, 1, 100, "el ancho de la tabla (1 a 100 %, o vacío)"}};
    // All boxes are checked before anything is written, so a bad one leaves the table as it was.
    // An untouched box is skipped and keeps its slot empty, even when the loaded value lies
    // outside the range.
    std::optional<double> values[4];
    for (int i = 0; i < 4; ++i) {
        if (boxes[i].edit->text() == initial_[i]) continue;
        // Only the width may be emptied; an emptied border, padding or spacing fails in boxNumber
        // and shows the message.
        if (i == 3 && width_->text().trimmed().isEmpty()) continue;
        values[i] = boxNumber(boxes[i].edit->text(), boxes[i].minimum, boxes[i].maximum);
        if (!values[i]) {
            host::MessageBoxes::show(
                QStringLiteral("Escriba un número válido para %1.").arg(QString::fromUtf8(boxes[i].what)),
                host::vbExclamation, QStringLiteral("Editor QK"), this);
            boxes[i].edit->setFocus();
            boxes[i].edit->selectAll();
            return;
        }
    }
    QTextTableFormat f = table->format();
    // Back from points to pixels: 3 pt become 4 px.
    if (values[0]) f.setBorder(*values[0] / 0.75);
    if (values[1]) f.setCellPadding(*values[1] / 0.75);
    if (values[2]) f.setCellSpacing(*values[2] / 0.75);
    if (values[3])
        f.setWidth(QTextLength(QTextLength::PercentageLength, *values[3]));
    else if (width_->text() != initial_[3])
        f.setWidth(QTextLength()); // emptied: automatic width
    if (alignment_->currentIndex() != initialAlignment_) {
        const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        f.setAlignment(aligns[alignment_->currentIndex()]);
    }
    // An equal format is not set, so OK without changes adds no undo step.
    if (f != table->format()) {
        QTextCursor c = control_->textCursor();
        c.beginEditBlock();
        table->setFormat(f);
        c.endEditBlock();
    }
    QDialog::accept();
}

// ---- registration -------------------------------------------------------------------------------

void registerFrameAndTableDialogs() {
    addDialogCommand<frmFramesDlg>("editor.framesDialog");
    addDialogCommand<frmTableProperties>("editor.tablePropertiesDialog");
    app::Modules::addCommand(QStringLiteral("editor.tableSplitAbove"),
                             [](const QVariantList& args) -> QVariant {
                                 // Without a control in the arguments the command answers false
                                 // and splits nothing.
                                 auto* control = controlOfArguments(args);
                                 return control ? control->tableSplit(1) : false;
                             });
    app::Modules::addCommand(QStringLiteral("editor.tableSplitBelow"),
                             [](const QVariantList& args) -> QVariant {
                                 auto* control = controlOfArguments(args);
                                 return control ? control->tableSplit(2) : false;
                             });
}

} // namespace editor
