/*
 * Six modal dialogs read the formatting at the caret, or the page setup, into their widgets and
 * write the user's choices back to the document on OK. Control runs from the constructor to
 * setEditorControl, which must come before exec because it fills the widgets and stores what
 * accept later needs, and then to accept. Lengths are shown as centimetres with a decimal comma,
 * pass through whole twips, and become layout units only at the document's edge. An accept that
 * finds a bad value shows a message and returns without closing, before anything has been written.
 * Paragraph, tab and style changes share one helper that walks the selected paragraphs.
 */
#include "FormatDialogs.h"

#include "DialogCommand.h"

#include "forms/Modules.h"
#include "host/Services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QVBoxLayout>
#include <cmath>

namespace editor {

namespace {

// An inch is 1440 twips and 2.54 cm, which gives 566.93, rounded here to a whole 567. Both
// conversions below use this value, and the quotation style's indent and the 2 cm text minimum are
// written as multiples of it.
constexpr double kTwipsPerCentimetre = 567.0;

// OK and Cancel under a dialog's controls.
QDialogButtonBox* okCancel(QDialog* dialog) {
    // The dialog is the parent and so owns the box and its buttons; callers only place the result
    // in a layout.
    auto* buttons = new QDialogButtonBox(dialog);
    auto* ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // Pressing Enter in one of the dialog's text boxes triggers this button.
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    // QDialog::accept is virtual, so although the base method is named here, the click reaches the
    // accept of the derived dialog with its checks. Reject is not overridden in this file, so
    // Cancel just closes without writing.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Applies a block change to every paragraph of the control's selection as one undoable step.
template <typename Change> void forEachSelectedBlock(wordproc::WpTextControl* control, Change change) {
    // This is a copy of the control's cursor. It keeps the user's selection while other cursors do
    // the editing, and it is handed back at the end.
    QTextCursor c = control->textCursor();
    QTextDocument* doc = c.document();
    const int end = c.selectionEnd();
    QTextCursor edit(doc);
    // Edit blocks belong to the document, not to one cursor, so the changes made below through a
    // separate cursor per paragraph still join into this single undo step.
    edit.beginEditBlock();
    // With no selection, start and end are equal and just the caret's paragraph is visited. A
    // selection that ends exactly at the start of a paragraph includes that paragraph too, since
    // the test is <= end.
    for (QTextBlock b = doc->findBlock(c.selectionStart()); b.isValid() && b.position() <= end;
         b = b.next()) {
        // Each call gets a fresh cursor at the start of the paragraph with nothing selected. The
        // change may move it or select with it without disturbing the walk.
        QTextCursor bc(b);
        change(bc, b);
        // A block's length counts its paragraph separator, so this is true once the block reaches
        // past the selection's end, and the next block need not be looked at.
        if (b.position() + b.length() > end) break;
    }
    edit.endEditBlock();
    control->setTextCursor(c);
}

// Takes a length in layout units, as Qt's block formats hold it, and gives the text for a
// centimetre box. The rounding to two decimals means the text can't always restore the exact
// length.
QString lengthText(double px) {
    return twipsToCentimetres(wordproc::layoutToTwips(px));
}

// Callers pass the measure's name with its article, so "la sangría derecha" reads "La medida de la
// sangría derecha no es válida." The caller sets the focus and stops its own accept.
void badLength(QWidget* parent, const QString& what) {
    // "de el margen" contracts to "del margen".
    const QString of = what.startsWith(QLatin1String("el ")) ? QStringLiteral("del ") + what.mid(3)
                                                             : QStringLiteral("de ") + what;
    host::MessageBoxes::show(QStringLiteral("La medida %1 no es válida.").arg(of), host::vbExclamation, {},
                             parent);
}

} // namespace

// Reads a length typed with a comma or a point, with or without a final "cm". The limits are in
// centimetres and inclusive. "2,5 cm" becomes 2.5, then 1417.5, and rounds to 1418 twips. Empty
// text, other units and numbers with a thousands separator such as "1.234,5" give nullopt, which
// callers must test before use.
std::optional<int> centimetresToTwips(const QString& text, double minimum, double maximum) {
    QString t = text.trimmed();
    if (t.endsWith(QStringLiteral("cm"))) t.chop(2);
    t = t.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double cm = t.toDouble(&ok);
    if (!ok || !std::isfinite(cm) || cm < minimum || cm > maximum) return std::nullopt;
    return int(std::lround(cm * kTwipsPerCentimetre));
}

// The inverse of centimetresToTwips to two decimals: 12240 twips are 21.587 cm and show as
// "21,59", while 11906 give 21.00 and show as "21". A hundredth of a centimetre is 5.67 twips, so
// reading the text back may differ by a few twips.
QString twipsToCentimetres(int twips) {
    const double cm = std::round(twips / kTwipsPerCentimetre * 100.0) / 100.0;
    QString s = QString::number(cm, 'f', 2);
    // Trimming goes on only while a point is left. "21.00" loses its zeros and then the point and
    // stops at "21", and the zeros of a whole number such as "50" are never cut.
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    // A length slightly below zero rounds to negative zero, whose sign would otherwise be shown.
    if (s == QStringLiteral("-0")) s = QStringLiteral("0");
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

// ---- characters ---------------------------------------------------------------------------------

FontDialog::FontDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Caracteres"));
    family_ = new QFontComboBox(this);
    family_->setObjectName(QStringLiteral("cboFont"));
    size_ = new QComboBox(this);
    size_->setObjectName(QStringLiteral("cboSize"));
    // Sizes missing from the list, such as 10,5, can be typed, so updatePreview and accept both
    // work from the text and not from the index.
    size_->setEditable(true);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        size_->addItem(QString::number(s));
    style_ = new QComboBox(this);
    style_->setObjectName(QStringLiteral("cboStyle"));
    // The order carries meaning: index 2 and above is bold and an odd index is italic. The index
    // is built and taken apart by that rule in setEditorControl, updatePreview and accept.
    style_->addItems({QStringLiteral("Normal"), QStringLiteral("Cursiva"), QStringLiteral("Negrita"),
                      QStringLiteral("Negrita cursiva")});
    underline_ = new QCheckBox(QStringLiteral("Subrayado"), this);
    underline_->setObjectName(QStringLiteral("chkUnderline"));
    strike_ = new QCheckBox(QStringLiteral("Tachado"), this);
    strike_->setObjectName(QStringLiteral("chkStrikeOut"));
    position_ = new QComboBox(this);
    position_->setObjectName(QStringLiteral("cboPosition"));
    position_->addItems(
        {QStringLiteral("Normal"), QStringLiteral("Superíndice"), QStringLiteral("Subíndice")});
    preview_ = new QLabel(QStringLiteral("AaBbCcÑñ 123"), this);
    preview_->setObjectName(QStringLiteral("lblPreview"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumHeight(60);
    preview_->setFrameShape(QFrame::StyledPanel);
    preview_->setAutoFillBackground(true);
    preview_->setBackgroundRole(QPalette::Base);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Fuente:"), family_);
    form->addRow(QStringLiteral("Tamaño:"), size_);
    form->addRow(QStringLiteral("Estilo:"), style_);
    form->addRow(QStringLiteral("Posición:"), position_);
    auto* effects = new QGroupBox(QStringLiteral("Efectos"), this);
    auto* e = new QHBoxLayout(effects);
    e->addWidget(underline_);
    e->addWidget(strike_);
    auto* sample = new QGroupBox(QStringLiteral("Vista previa"), this);
    (new QVBoxLayout(sample))->addWidget(preview_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(effects);
    layout->addWidget(sample);
    layout->addWidget(okCancel(this));

    connect(family_, &QFontComboBox::currentFontChanged, this, &FontDialog::updatePreview);
    connect(size_, &QComboBox::currentTextChanged, this, &FontDialog::updatePreview);
    connect(style_, &QComboBox::currentIndexChanged, this, &FontDialog::updatePreview);
    connect(underline_, &QCheckBox::toggled, this, &FontDialog::updatePreview);
    connect(strike_, &QCheckBox::toggled, this, &FontDialog::updatePreview);
    // Draws the sample once for the starting values, since the widgets were filled before their
    // signals were connected.
    updatePreview();
}

// Shows the character format at the caret and then records what the widgets hold. A null control
// leaves the widgets as the constructor set them, and accept then closes without writing.
void FontDialog::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    if (!control) return;
    const QTextCharFormat f = control->currentCharFormat();
    const QFont font = f.font();
    family_->setCurrentFont(font);
    // A format that sets no size of its own reports 0, so the size is taken from the resolved font
    // instead.
    const double points = f.fontPointSize() > 0 ? f.fontPointSize() : font.pointSizeF();
    size_->setEditText(QString::number(points, 'g', 4).replace(QLatin1Char('.'), QLatin1Char(',')));
    // Bold adds 2 and italic adds 1, so bold italic gives 3, the last entry of the list.
    style_->setCurrentIndex((font.bold() ? 2 : 0) + (font.italic() ? 1 : 0));
    underline_->setChecked(font.underline());
    strike_->setChecked(font.strikeOut());
    position_->setCurrentIndex(f.verticalAlignment() == QTextCharFormat::AlignSuperScript ? 1
                               : f.verticalAlignment() == QTextCharFormat::AlignSubScript ? 2
                                                                                          : 0);
    // The starting values are read back from the widgets, not from the format, so a value that a
    // widget shows in its own way doesn't count as an edit in accept.
    initialFamily_ = family_->currentFont().family();
    initialSize_ = size_->currentText();
    initialStyle_ = style_->currentIndex();
    initialUnderline_ = underline_->isChecked();
    initialStrike_ = strike_->isChecked();
    initialPosition_ = position_->currentIndex();
}

// Rebuilds the sample's font from the widgets on every change. It runs on half-typed sizes too, so
// it must put up with any text and shows no messages.
void FontDialog::updatePreview() {
    QFont font = family_->currentFont();
    QString sz = size_->currentText();
    const double points = sz.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    // Empty or unreadable text converts to 0 and is previewed at 12 points. Larger sizes are held
    // to 48 in the sample only, so 72 is previewed at 48 but applied as 72.
    font.setPointSizeF(std::clamp(points > 0 ? points : 12.0, 1.0, 48.0));
    font.setBold(style_->currentIndex() >= 2);
    font.setItalic(style_->currentIndex() % 2 == 1);
    font.setUnderline(underline_->isChecked());
    font.setStrikeOut(strike_->isChecked());
    preview_->setFont(font);
}

void FontDialog::accept() {
    if (!control_) return QDialog::accept();
    // Starts empty and receives only the properties the user changed. Merging it leaves the rest
    // of a mixed selection alone: changing the size alone keeps words in different fonts and
    // weights as they are.
    QTextCharFormat f;
    if (size_->currentText() != initialSize_) {
        QString sz = size_->currentText().trimmed();
        bool ok = false;
        const double points = sz.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        // The size is the one entry here that can be refused. Returning without QDialog::accept
        // keeps the dialog open, with nothing merged yet.
        if (!ok || points < 1 || points > 1638) {
            host::MessageBoxes::show(QStringLiteral("El tamaño debe ser un número entre 1 y 1638."),
                                     host::vbExclamation, {}, this);
            size_->setFocus();
            return;
        }
        f.setFontPointSize(points);
    }
    if (family_->currentFont().family() != initialFamily_)
        f.setFontFamilies(QStringList{family_->currentFont().family()});
    if (style_->currentIndex() != initialStyle_) {
        // Weight and slant share one list, so a change of style writes both, even where only one
        // of them differs from before.
        f.setFontWeight(style_->currentIndex() >= 2 ? QFont::Bold : QFont::Normal);
        f.setFontItalic(style_->currentIndex() % 2 == 1);
    }
    if (underline_->isChecked() != initialUnderline_) f.setFontUnderline(underline_->isChecked());
    if (strike_->isChecked() != initialStrike_) f.setFontStrikeOut(strike_->isChecked());
    if (position_->currentIndex() != initialPosition_)
        f.setVerticalAlignment(position_->currentIndex() == 1   ? QTextCharFormat::AlignSuperScript
                               : position_->currentIndex() == 2 ? QTextCharFormat::AlignSubScript
                                                                : QTextCharFormat::AlignNormal);
    // An empty format means nothing was edited, and the document is then left alone.
    if (!f.properties().isEmpty()) control_->mergeCharFormat(f);
    QDialog::accept();
}

// ---- paragraph ----------------------------------------------------------------------------------

namespace {
// Indexed by the alignment list, so the order must match the items added in the constructor.
const Qt::Alignment kAlignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
// Percentages for proportional line height, in the order of the line spacing list.
const double kLineHeights[] = {100, 150, 200};
} // namespace

ParagraphDialog::ParagraphDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ParagraphDialog"));
    setWindowTitle(QStringLiteral("Párrafo"));
    alignment_ = new QComboBox(this);
    alignment_->setObjectName(QStringLiteral("cboAlignment"));
    alignment_->addItems({QStringLiteral("Izquierda"), QStringLiteral("Centrado"), QStringLiteral("Derecha"),
                          QStringLiteral("Justificado")});
    auto box = [this](const char* name) {
        auto* e = new QLineEdit(QStringLiteral("0"), this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    left_ = box("txtLeft");
    right_ = box("txtRight");
    firstLine_ = box("txtFirstLine");
    auto spin = [this](const char* name) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        // Paragraph spacing is edited in whole points. setValue clamps to this range, so a larger
        // space in the document shows as 200.
        s->setRange(0, 200);
        s->setSuffix(QStringLiteral(" pto"));
        return s;
    };
    before_ = spin("spnBefore");
    after_ = spin("spnAfter");
    spacing_ = new QComboBox(this);
    spacing_->setObjectName(QStringLiteral("cboLineSpacing"));
    spacing_->addItems({QStringLiteral("Sencillo"), QStringLiteral("1,5 líneas"), QStringLiteral("Doble")});

    auto* general = new QGroupBox(QStringLiteral("General"), this);
    (new QFormLayout(general))->addRow(QStringLiteral("Alineación:"), alignment_);
    auto* indents = new QGroupBox(QStringLiteral("Sangría (cm)"), this);
    auto* fi = new QFormLayout(indents);
    fi->addRow(QStringLiteral("Izquierda:"), left_);
    fi->addRow(QStringLiteral("Derecha:"), right_);
    fi->addRow(QStringLiteral("Primera línea:"), firstLine_);
    auto* spacing = new QGroupBox(QStringLiteral("Espaciado"), this);
    auto* fs = new QFormLayout(spacing);
    fs->addRow(QStringLiteral("Anterior:"), before_);
    fs->addRow(QStringLiteral("Posterior:"), after_);
    fs->addRow(QStringLiteral("Interlineado:"), spacing_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(indents);
    layout->addWidget(spacing);
    layout->addWidget(okCancel(this));
}

// Fills the widgets from the caret's paragraph and records the result as the baseline for accept.
// Where the selection spans several paragraphs, the values of the others are not shown.
void ParagraphDialog::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    if (!control) return;
    const QTextBlockFormat f = control->currentBlockFormat();
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    alignment_->setCurrentIndex(a & Qt::AlignJustify   ? 3
                                : a & Qt::AlignHCenter ? 1
                                : a & Qt::AlignRight   ? 2
                                                       : 0);
    left_->setText(lengthText(f.leftMargin()));
    right_->setText(lengthText(f.rightMargin()));
    firstLine_->setText(lengthText(f.textIndent()));
    // A point is 20 twips, so a top margin of 240 twips shows as 12. Fractions of a point are
    // rounded for display, and stay in the document unless the user changes the box.
    before_->setValue(int(std::lround(wordproc::layoutToTwips(f.topMargin()) / 20.0)));
    after_->setValue(int(std::lround(wordproc::layoutToTwips(f.bottomMargin()) / 20.0)));
    int spacingIndex = 0;
    // The cuts lie halfway between 100, 150 and 200 percent: 115 shows as single, 130 as one and a
    // half and 180 as double. Line heights of another kind also show as single, and are kept as
    // long as the list is not changed.
    if (f.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        spacingIndex = f.lineHeight() >= 175 ? 2 : f.lineHeight() >= 125 ? 1 : 0;
    spacing_->setCurrentIndex(spacingIndex);
    initialAlignment_ = alignment_->currentIndex();
    initialLeft_ = left_->text();
    initialRight_ = right_->text();
    initialFirst_ = firstLine_->text();
    initialBefore_ = before_->value();
    initialAfter_ = after_->value();
    initialSpacing_ = spacing_->currentIndex();
}

void ParagraphDialog::accept() {
    if (!control_) return QDialog::accept();
    QTextBlockFormat f;
    // One row per indent: its box, the text it opened with, its name for the error message, the
    // lowest centimetres allowed and the setter to call. The first line may go down to -50 because
    // a hanging indent is a negative one.
    struct Indent {
        QLineEdit* box;
        const QString& initial;
        const char* what;
        double minimum;
        void (QTextBlockFormat::*set)(qreal);
    } indents[] = {{left_, initialLeft_, "la sangría izquierda", 0, &QTextBlockFormat::setLeftMargin},
                   {right_, initialRight_, "la sangría derecha", 0, &QTextBlockFormat::setRightMargin},
                   {firstLine_, initialFirst_, "la primera línea", -50, &QTextBlockFormat::setTextIndent}};
    for (const Indent& i : indents) {
        // Unedited text is skipped so rounding can't alter the document. An indent of 100 twips
        // shows as "0,18", which would read back as 102.
        if (i.box->text() == i.initial) continue;
        const auto twips = centimetresToTwips(i.box->text(), i.minimum, 50);
        // Up to here only the local format has been filled, so stopping at a bad box leaves no
        // paragraph half changed.
        if (!twips) {
            badLength(this, QString::fromUtf8(i.what));
            i.box->setFocus();
            return;
        }
        (f.*i.set)(wordproc::twipsToLayout(*twips));
    }
    if (alignment_->currentIndex() != initialAlignment_)
        f.setAlignment(kAlignments[alignment_->currentIndex()]);
    if (before_->value() != initialBefore_) f.setTopMargin(wordproc::twipsToLayout(before_->value() * 20.0));
    if (after_->value() != initialAfter_) f.setBottomMargin(wordproc::twipsToLayout(after_->value() * 20.0));
    if (spacing_->currentIndex() != initialSpacing_)
        f.setLineHeight(kLineHeights[spacing_->currentIndex()], QTextBlockFormat::ProportionalHeight);
    // Only edited properties are in the format, so paragraphs that differ in other ways keep those
    // differences.
    if (!f.properties().isEmpty())
        forEachSelectedBlock(control_, [&f](QTextCursor& c, const QTextBlock&) { c.mergeBlockFormat(f); });
    QDialog::accept();
}

// ---- tab stops ----------------------------------------------------------------------------------

namespace {
// Runs parallel to kTabNames and to the items of kind_. A new type has to be added to both arrays
// at the same place, and to the count in tabTypeIndex.
const QTextOption::TabType kTabTypes[] = {QTextOption::LeftTab, QTextOption::CenterTab, QTextOption::RightTab,
                                          QTextOption::DelimiterTab};
const char* const kTabNames[] = {"Izquierda", "Centrada", "Derecha", "Decimal"};
int tabTypeIndex(const QTextOption::Tab& t) {
    for (int i = 0; i < 4; ++i)
        if (kTabTypes[i] == t.type) return i;
    return 0;
}
} // namespace

TabDialog::TabDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TabDialog"));
    setWindowTitle(QStringLiteral("Tabulación"));
    position_ = new QLineEdit(this);
    position_->setObjectName(QStringLiteral("txtPosition"));
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("cboKind"));
    for (const char* n : kTabNames)
        kind_->addItem(QString::fromLatin1(n));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstTabs"));
    auto* set = new QPushButton(QStringLiteral("&Fijar"), this);
    set->setObjectName(QStringLiteral("cmdSet"));
    auto* remove = new QPushButton(QStringLiteral("&Eliminar"), this);
    remove->setObjectName(QStringLiteral("cmdRemove"));
    auto* clear = new QPushButton(QStringLiteral("Eliminar &todas"), this);
    clear->setObjectName(QStringLiteral("cmdClear"));
    connect(set, &QPushButton::clicked, this, [this] { setTab(); });
    connect(remove, &QPushButton::clicked, this, &TabDialog::removeTab);
    connect(clear, &QPushButton::clicked, this, &TabDialog::clearTabs);
    // Choosing a stop copies it into the editing fields. The list reports row -1 when no row is
    // current, so the row is checked before it is used to index tabs_.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || row >= tabs_.size()) return;
        position_->setText(lengthText(tabs_[row].position));
        kind_->setCurrentIndex(tabTypeIndex(tabs_[row]));
    });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Posición (cm):"), position_);
    form->addRow(QStringLiteral("Alineación:"), kind_);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(new QLabel(QStringLiteral("Tabulaciones fijadas:"), this));
    left->addWidget(list_);
    auto* right = new QVBoxLayout;
    right->addWidget(set);
    right->addWidget(remove);
    right->addWidget(clear);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(okCancel(this));
}

// tabs_ is a working copy of the caret paragraph's stops. The buttons change only this copy, and
// accept writes it, so Cancel needs no undoing.
void TabDialog::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    tabs_ = control ? control->currentBlockFormat().tabPositions() : QList<QTextOption::Tab>();
    changed_ = false;
    fillList();
}

// Sorts the working copy itself and not just its display, so that row n of the list is tabs_[n].
// The row handler and removeTab depend on that, and every change to tabs_ must therefore end with
// this call.
void TabDialog::fillList() {
    std::sort(tabs_.begin(), tabs_.end(),
              [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
    list_->clear();
    for (const QTextOption::Tab& t : tabs_)
        list_->addItem(QStringLiteral("%1 cm  %2")
                           .arg(lengthText(t.position), QString::fromLatin1(kTabNames[tabTypeIndex(t)])));
}

// Adds a stop at the typed position, or replaces the one already there, and answers false when the
// position can't be read or is outside 0 to 50 cm.
bool TabDialog::setTab() {
    const auto twips = centimetresToTwips(position_->text(), 0, 50);
    if (!twips) {
        badLength(this, QStringLiteral("la tabulación"));
        position_->setFocus();
        return false;
    }
    const double px = wordproc::twipsToLayout(*twips);
    // Positions are compared in whole twips because layout positions are floating-point and may
    // differ slightly for the same place. Removing the old stop first means that setting a
    // position again changes its kind.
    tabs_.removeIf(
        [twips](const QTextOption::Tab& t) { return wordproc::layoutToTwips(t.position) == *twips; });
    QTextOption::Tab tab(px, kTabTypes[kind_->currentIndex()]);
    // A decimal stop aligns text on a character that has to be given. Here it is the comma, the
    // decimal sign used throughout these dialogs.
    if (tab.type == QTextOption::DelimiterTab) tab.delimiter = QLatin1Char(',');
    tabs_.append(tab);
    changed_ = true;
    fillList();
    return true;
}

void TabDialog::removeTab() {
    const int row = list_->currentRow();
    if (row < 0 || row >= tabs_.size()) return;
    tabs_.removeAt(row);
    changed_ = true;
    fillList();
}

void TabDialog::clearTabs() {
    tabs_.clear();
    changed_ = true;
    fillList();
}

// The complete list of stops replaces that of every selected paragraph, so paragraphs with
// different stops end up alike. The changed_ flag keeps a plain OK from doing this when no button
// was used.
void TabDialog::accept() {
    if (control_ && changed_)
        forEachSelectedBlock(control_, [this](QTextCursor& c, const QTextBlock&) {
            QTextBlockFormat f;
            f.setTabPositions(tabs_);
            c.mergeBlockFormat(f);
        });
    QDialog::accept();
}

// ---- styles -------------------------------------------------------------------------------------

namespace {
// A row of this table is everything a style applies. Heading 0 means an ordinary paragraph, and
// leftTwips is the left indent.
struct ParagraphStyle {
    const char* name;
    const char* description;
    int heading;
    double points; // 0: the document's own size
    bool bold, italic;
    int leftTwips;
};
// Row order matters: setEditorControl uses heading levels 1 to 3 directly as row numbers and
// expects the quotation style at row 4. The list widget shows the rows in the same order.
const ParagraphStyle kStyles[] = {
    {"Normal", "Texto del documento, sin negrita ni cursiva.", 0, 0, false, false, 0},
    {"Título 1", "Negrita de 16 puntos.", 1, 16, true, false, 0},
    {"Título 2", "Negrita de 14 puntos.", 2, 14, true, false, 0},
    {"Título 3", "Negrita cursiva de 12 puntos.", 3, 12, true, true, 0},
    {"Cita", "Cursiva con sangría izquierda de 1 cm.", 0, 0, false, true, 567},
};
} // namespace

QStringList StyleDialog::styleNames() {
    QStringList names;
    for (const ParagraphStyle& s : kStyles)
        names << QString::fromUtf8(s.name);
    return names;
}

StyleDialog::StyleDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StyleDialog"));
    setWindowTitle(QStringLiteral("Estilos"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstStyles"));
    list_->addItems(styleNames());
    description_ = new QLabel(this);
    description_->setWordWrap(true);
    // Connected before the first row is selected below, so that selection also fills in the
    // description. Row -1, no current row, clears it.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        description_->setText(row >= 0 ? QString::fromUtf8(kStyles[row].description) : QString());
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, &StyleDialog::accept);
    list_->setCurrentRow(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Estilos de párrafo:"), this));
    layout->addWidget(list_);
    layout->addWidget(description_);
    layout->addWidget(okCancel(this));
}

void StyleDialog::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    if (!control) return;
    const QTextBlockFormat b = control->currentBlockFormat();
    const QTextCharFormat c = control->currentCharFormat();
    // The document stores no style name, so the style is inferred. A heading level from 1 to 3
    // decides first; otherwise italic text with a left indent of exactly 567 twips counts as the
    // quotation, and anything else as Normal.
    int row = 0;
    if (b.headingLevel() >= 1 && b.headingLevel() <= 3)
        row = b.headingLevel();
    else if (c.fontItalic() && wordproc::layoutToTwips(b.leftMargin()) == 567)
        row = 4;
    list_->setCurrentRow(row);
}

void StyleDialog::accept() {
    const int row = list_->currentRow();
    if (control_ && row >= 0) {
        const ParagraphStyle& s = kStyles[row];
        QTextDocument* doc = control_->document();
        // A default font sized in pixels reports a point size of -1, hence the fallback to 12.
        const double base = doc->defaultFont().pointSizeF() > 0 ? doc->defaultFont().pointSizeF() : 12.0;
        // Runs for each selected paragraph and styles it whole, even when only part of it is
        // selected. Other properties, such as underline, font family and alignment, are not in the
        // two formats and survive.
        forEachSelectedBlock(control_, [&](QTextCursor& c, const QTextBlock& block) {
            QTextBlockFormat bf;
            bf.setHeadingLevel(s.heading);
            bf.setLeftMargin(wordproc::twipsToLayout(s.leftTwips));
            c.mergeBlockFormat(bf);
            QTextCharFormat cf;
            cf.setFontPointSize(s.points > 0 ? s.points : base);
            cf.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
            cf.setFontItalic(s.italic);
            // Selects the paragraph's text for the character merge. The length includes the
            // separator, so 1 is taken off to stay inside this paragraph: a block at 10 with
            // length 6 selects 10 to 15.
            c.setPosition(block.position());
            c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            c.mergeCharFormat(cf);
            // The block's own character format is set as well, since an empty paragraph has no
            // characters to carry the style.
            c.mergeBlockCharFormat(cf);
        });
    }
    QDialog::accept();
}

// ---- bullets and numbering ----------------------------------------------------------------------

namespace {
// Both tables follow the order of their combo boxes, and the loops in setEditorControl use their
// sizes, 3 and 5, as literals.
const QTextListFormat::Style kBullets[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                           QTextListFormat::ListSquare};
const QTextListFormat::Style kNumbers[] = {QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha,
                                           QTextListFormat::ListUpperAlpha, QTextListFormat::ListLowerRoman,
                                           QTextListFormat::ListUpperRoman};
} // namespace

ListDialog::ListDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ListDialog"));
    setWindowTitle(QStringLiteral("Viñetas y Numeraciones"));
    auto* kind = new QGroupBox(QStringLiteral("Tipo"), this);
    // Radio buttons with the same parent exclude one another, which is why the three are created
    // inside the group box.
    none_ = new QRadioButton(QStringLiteral("Ninguno"), kind);
    none_->setObjectName(QStringLiteral("optNone"));
    bullets_ = new QRadioButton(QStringLiteral("Viñetas"), kind);
    bullets_->setObjectName(QStringLiteral("optBullets"));
    numbers_ = new QRadioButton(QStringLiteral("Numeración"), kind);
    numbers_->setObjectName(QStringLiteral("optNumbers"));
    none_->setChecked(true);
    bullet_ = new QComboBox(this);
    bullet_->setObjectName(QStringLiteral("cboBullet"));
    bullet_->addItems(
        {QStringLiteral("● Círculo lleno"), QStringLiteral("○ Círculo"), QStringLiteral("■ Cuadrado")});
    numbering_ = new QComboBox(this);
    numbering_->setObjectName(QStringLiteral("cboNumbering"));
    numbering_->addItems({QStringLiteral("1. 2. 3."), QStringLiteral("a. b. c."), QStringLiteral("A. B. C."),
                          QStringLiteral("i. ii. iii."), QStringLiteral("I. II. III.")});
    level_ = new QSpinBox(this);
    level_->setObjectName(QStringLiteral("spnLevel"));
    level_->setRange(1, 9);
    auto* k = new QVBoxLayout(kind);
    k->addWidget(none_);
    k->addWidget(bullets_);
    k->addWidget(numbers_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Viñeta:"), bullet_);
    form->addRow(QStringLiteral("Numeración:"), numbering_);
    form->addRow(QStringLiteral("Nivel:"), level_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kind);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
    // One click toggles two buttons, the one going off and the one coming on, so updateEnabled
    // runs twice. It does no harm, as it derives everything from the current states.
    for (QRadioButton* r : {none_, bullets_, numbers_})
        connect(r, &QRadioButton::toggled, this, &ListDialog::updateEnabled);
    updateEnabled();
}

void ListDialog::updateEnabled() {
    bullet_->setEnabled(bullets_->isChecked());
    numbering_->setEnabled(numbers_->isChecked());
    level_->setEnabled(!none_->isChecked());
}

// Looks for the style of the caret's list in both tables, and the table that holds it decides
// between bullets and numbering. With no list at the caret the dialog opens on "Ninguno".
void ListDialog::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    if (!control) return;
    const QTextList* list = control->textCursor().currentList();
    if (!list) {
        none_->setChecked(true);
        return;
    }
    const QTextListFormat f = list->format();
    level_->setValue(std::clamp(f.indent(), 1, 9));
    for (int i = 0; i < 3; ++i)
        if (kBullets[i] == f.style()) {
            bullets_->setChecked(true);
            bullet_->setCurrentIndex(i);
        }
    for (int i = 0; i < 5; ++i)
        if (kNumbers[i] == f.style()) {
            numbers_->setChecked(true);
            numbering_->setCurrentIndex(i);
        }
}

void ListDialog::accept() {
    if (control_) {
        QTextCursor c = control_->textCursor();
        if (none_->isChecked()) {
            // currentList looks only at the paragraph where the cursor stands. A selection may
            // hold list items elsewhere, so it is passed on even when the caret is outside a list.
            if (control_->textCursor().currentList() || c.hasSelection()) control_->setListStyle(0);
        } else {
            const QTextListFormat::Style style = bullets_->isChecked() ? kBullets[bullet_->currentIndex()]
                                                                       : kNumbers[numbering_->currentIndex()];
            c.beginEditBlock();
            QTextListFormat lf;
            // Starting from the existing format keeps the properties this dialog does not offer;
            // only style and level are replaced.
            if (QTextList* list = c.currentList()) lf = list->format();
            lf.setStyle(style);
            lf.setIndent(level_->value());
            // An existing list is reformatted as a whole, including items outside the selection. A
            // new list is created only when the caret is in none.
            if (QTextList* list = c.currentList())
                list->setFormat(lf);
            else
                c.createList(lf);
            c.endEditBlock();
            control_->setTextCursor(c);
        }
    }
    QDialog::accept();
}

// ---- page setup ---------------------------------------------------------------------------------

namespace {
struct Paper {
    const char* name;
    int width, height; // portrait, twips
};
// Sizes are held upright, short side first. paperChosen swaps them for a landscape page, and
// setEditorControl sorts a page's sides before comparing.
const Paper kPapers[] = {{"Carta (21,59 x 27,94 cm)", 12240, 15840},
                         {"Oficio (21,59 x 35,56 cm)", 12240, 20160},
                         {"A4 (21 x 29,7 cm)", 11906, 16838}};
// Index of "Personalizado", which follows the papers in the list. It also serves as the number of
// papers in the loop and range check below, so it must grow with kPapers.
constexpr int kCustomPaper = 3;
} // namespace

PageSetupDialog::PageSetupDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(QStringLiteral("Configurar página"));
    paper_ = new QComboBox(this);
    paper_->setObjectName(QStringLiteral("cboPaper"));
    for (const Paper& p : kPapers)
        paper_->addItem(QString::fromUtf8(p.name));
    paper_->addItem(QStringLiteral("Personalizado"));
    width_ = new QLineEdit(this);
    width_->setObjectName(QStringLiteral("txtWidth"));
    height_ = new QLineEdit(this);
    height_->setObjectName(QStringLiteral("txtHeight"));
    portrait_ = new QRadioButton(QStringLiteral("Vertical"), this);
    portrait_->setObjectName(QStringLiteral("optPortrait"));
    landscape_ = new QRadioButton(QStringLiteral("Horizontal"), this);
    landscape_->setObjectName(QStringLiteral("optLandscape"));
    portrait_->setChecked(true);
    const char* names[] = {"txtMarginL", "txtMarginT", "txtMarginR", "txtMarginB"};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = new QLineEdit(this);
        margins_[i]->setObjectName(QString::fromLatin1(names[i]));
    }

    auto* paper = new QGroupBox(QStringLiteral("Papel"), this);
    auto* fp = new QFormLayout(paper);
    fp->addRow(QStringLiteral("Tamaño:"), paper_);
    fp->addRow(QStringLiteral("Ancho (cm):"), width_);
    fp->addRow(QStringLiteral("Alto (cm):"), height_);
    auto* orientation = new QGroupBox(QStringLiteral("Orientación"), this);
    auto* fo = new QHBoxLayout(orientation);
    fo->addWidget(portrait_);
    fo->addWidget(landscape_);
    auto* margins = new QGroupBox(QStringLiteral("Márgenes (cm)"), this);
    auto* fm = new QFormLayout(margins);
    fm->addRow(QStringLiteral("Izquierdo:"), margins_[0]);
    fm->addRow(QStringLiteral("Superior:"), margins_[1]);
    fm->addRow(QStringLiteral("Derecho:"), margins_[2]);
    fm->addRow(QStringLiteral("Inferior:"), margins_[3]);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paper);
    layout->addWidget(orientation);
    layout->addWidget(margins);
    layout->addWidget(okCancel(this));

    // The activated signal comes only from the user's choice, not from setCurrentIndex. Setting
    // the list from code therefore never overwrites the sides.
    connect(paper_, &QComboBox::activated, this, &PageSetupDialog::paperChosen);
    // Watching one button of the pair is enough, since landscape_ toggles whichever of the two is
    // clicked.
    connect(landscape_, &QRadioButton::toggled, this, &PageSetupDialog::orientationChosen);
    // Typing a side makes the paper a custom one. textEdited is not sent for setText, so filling
    // the boxes after a paper is chosen does not undo that choice.
    auto typed = [this] { paper_->setCurrentIndex(kCustomPaper); };
    connect(width_, &QLineEdit::textEdited, this, typed);
    connect(height_, &QLineEdit::textEdited, this, typed);
    // Comes last because it writes to all the widgets above. With no control it shows the values
    // of a default page setup.
    setEditorControl(nullptr);
}

void PageSetupDialog::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    const wordproc::WpPageSetup page = control ? control->pageSetup() : wordproc::WpPageSetup{};
    {
        // Without the blocker, changing the button would call orientationChosen, which could swap
        // side texts that are still those of the previous page.
        const QSignalBlocker block(landscape_);
        (page.landscape ? landscape_ : portrait_)->setChecked(true);
    }
    width_->setText(twipsToCentimetres(page.width));
    height_->setText(twipsToCentimetres(page.height));
    const int margins[] = {page.marginL, page.marginT, page.marginR, page.marginB};
    for (int i = 0; i < 4; ++i)
        margins_[i]->setText(twipsToCentimetres(margins[i]));
    int index = kCustomPaper;
    // Sorting the sides lets a landscape page match the upright table: 15840 by 12240 is compared
    // as 12240 by 15840.
    const int shortSide = std::min(page.width, page.height), longSide = std::max(page.width, page.height);
    for (int i = 0; i < kCustomPaper; ++i)
        if (std::abs(kPapers[i].width - shortSide) <= 10 && std::abs(kPapers[i].height - longSide) <= 10)
            index = i;
    paper_->setCurrentIndex(index);
}

void PageSetupDialog::paperChosen(int index) {
    // Choosing "Personalizado" keeps the sides as they stand, ready for editing.
    if (index < 0 || index >= kCustomPaper) return;
    const bool across = landscape_->isChecked();
    width_->setText(twipsToCentimetres(across ? kPapers[index].height : kPapers[index].width));
    height_->setText(twipsToCentimetres(across ? kPapers[index].width : kPapers[index].height));
}

void PageSetupDialog::orientationChosen() {
    // Turning the page swaps its sides so the longer one lies as the orientation says.
    const QString w = width_->text(), h = height_->text();
    // The limits are wide because the sides are only compared here; accept does the real check. If
    // either text can't be read, nothing is swapped.
    const auto wt = centimetresToTwips(w, 0, 1000), ht = centimetresToTwips(h, 0, 1000);
    if (!wt || !ht) return;
    // The texts are exchanged, not rewritten from twips, so they stay just as typed. Landscape
    // turns "21,59" by "27,94" into "27,94" by "21,59"; sides already in the right order, or
    // equal, are left.
    if ((landscape_->isChecked() && *wt < *ht) || (!landscape_->isChecked() && *wt > *ht)) {
        width_->setText(h);
        height_->setText(w);
    }
}

// Checks run from single values to their combination: first the two sides, then each margin, then
// the room left for text. The control is written only after all of them have passed.
void PageSetupDialog::accept() {
    if (!control_) return QDialog::accept();
    // The control's page lies between 1 and 22 inches a side.
    const auto width = centimetresToTwips(width_->text(), 2.54, 55.88);
    const auto height = centimetresToTwips(height_->text(), 2.54, 55.88);
    if (!width || !height) {
        host::MessageBoxes::show(QStringLiteral("El tamaño del papel debe estar entre 2,54 y 55,88 cm."),
                                 host::vbExclamation, {}, this);
        (width ? height_ : width_)->setFocus();
        return;
    }
    // Order is left, top, right, bottom, as in margins_ and the message names. Indexes 0 and 2
    // therefore count against the width, 1 and 3 against the height.
    int margins[4];
    const char* what[] = {"el margen izquierdo", "el margen superior", "el margen derecho",
                          "el margen inferior"};
    for (int i = 0; i < 4; ++i) {
        const auto m = centimetresToTwips(margins_[i]->text(), 0, 55.88);
        if (!m) {
            badLength(this, QString::fromUtf8(what[i]));
            margins_[i]->setFocus();
            return;
        }
        margins[i] = *m;
    }
    constexpr int kMinimumText = 1134; // 2 cm
    // For example, a width of 21 cm is 11907 twips. Two side margins of 10 cm take 11340 and leave
    // 567, so the page is refused.
    if (*width - margins[0] - margins[2] < kMinimumText || *height - margins[1] - margins[3] < kMinimumText) {
        host::MessageBoxes::show(QStringLiteral("Los márgenes dejan menos de 2 cm para el texto."),
                                 host::vbExclamation, {}, this);
        margins_[0]->setFocus();
        return;
    }
    // Starts from the control's present setup so that fields without a widget here keep their
    // values.
    wordproc::WpPageSetup page = control_->pageSetup();
    page.width = *width;
    page.height = *height;
    page.marginL = margins[0];
    page.marginT = margins[1];
    page.marginR = margins[2];
    page.marginB = margins[3];
    page.landscape = landscape_->isChecked();
    if (!(page == control_->pageSetup())) control_->setPageSetup(page);
    QDialog::accept();
}

// ---- registration -------------------------------------------------------------------------------

void registerFormatDialogs() {
    // A fresh dialog is built for each run of a command, so no state carries over between runs. A
    // class registered this way needs a constructor taking a parent widget, and a setEditorControl
    // that accepts the control.
    addDialogCommand<FontDialog>("editor.fontDialog");
    addDialogCommand<ParagraphDialog>("editor.paragraphDialog");
    addDialogCommand<TabDialog>("editor.tabDialog");
    addDialogCommand<StyleDialog>("editor.styleDialog");
    addDialogCommand<ListDialog>("editor.listDialog");
    addDialogCommand<PageSetupDialog>("editor.pageSetupDialog");
}

} // namespace editor
