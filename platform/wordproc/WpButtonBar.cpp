/*
 * Builds a row of formatting widgets and keeps it in step with one linked WpTextControl. Data runs
 * two ways: a user's click or choice becomes a call on the control, and refresh() reads the
 * formats at its cursor back into the widgets. The handlers hang on signals that Qt emits for user
 * action, so the values refresh() sets in code do not come back as edits. setControl() picks the
 * control and subscribes to its positionChanged; with none linked the bar is disabled and the
 * handlers do nothing.
 */
#include "wordproc/WpButtonBar.h"

#include "wordproc/WpTextControl.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextList>
#include <QToolButton>

namespace wordproc {

namespace {

// Small drawn icons, so the bar looks the same on every desktop theme.
QIcon alignIcon(int kind) {
    // Five strokes two pixels apart, at y = 3 to 11, on a 16-pixel transparent square. The kind is
    // 0 left, 1 centre, 2 right, 3 justified, which the constructor passes by hand.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    const int widths[] = {12, 8, 12, 6, 12};
    for (int i = 0; i < 5; ++i) {
        // Justified gives each stroke the full 12. For the 8-wide second stroke, left starts at x
        // = 2, centre at 2 + (12 - 8) / 2 = 4, and right at 14 - 8 = 6, so it ends at 14.
        int w = kind == 3 ? 12 : widths[i];
        int x = 2;
        if (kind == 1) x = 2 + (12 - w) / 2;
        if (kind == 2) x = 14 - w;
        p.drawLine(x, 3 + i * 2, x + w, 3 + i * 2);
    }
    return QIcon(pm);
}

// Draws three rows at y = 3, 8 and 13, each a marker in the left five pixels and a line from x =
// 6. The marker is the row's number or a filled dot, and the 6-pixel font is what lets a digit fit
// in the 5 by 7 box.
QIcon listIcon(bool numbered) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(6);
    p.setFont(f);
    for (int i = 0; i < 3; ++i) {
        const int y = 3 + i * 5;
        if (numbered)
            p.drawText(QRect(0, y - 3, 5, 7), Qt::AlignCenter, QString::number(i + 1));
        else {
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(2.5, y + 0.5), 1.5, 1.5);
        }
        p.drawLine(6, y, 15, y);
    }
    return QIcon(pm);
}

// The parent owns the button, so callers may keep plain pointers. A checkable button has already
// switched state when clicked arrives, and the signal's bool is the new state.
QToolButton* button(QWidget* parent, const QString& name, const QString& tip, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setFixedSize(22, 22);
    return b;
}

} // namespace

WpButtonBar::WpButtonBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WpButtonBar"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(1);
    font_ = new QFontComboBox(this);
    font_->setObjectName(QStringLiteral("fontName"));
    font_->setToolTip(QStringLiteral("Fuente"));
    font_->setMaximumWidth(170);
    size_ = new QComboBox(this);
    size_->setObjectName(QStringLiteral("fontSize"));
    size_->setToolTip(QStringLiteral("Tamaño de fuente"));
    // Editable so that sizes missing from the list can be typed; the handler below checks what was
    // typed.
    size_->setEditable(true);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        size_->addItem(QString::number(s));
    size_->setMaximumWidth(56);
    lay->addWidget(font_);
    lay->addWidget(size_);
    lay->addSpacing(6);

    bold_ = button(this, QStringLiteral("bold"), QStringLiteral("Negrita"), true);
    italic_ = button(this, QStringLiteral("italic"), QStringLiteral("Cursiva"), true);
    underline_ = button(this, QStringLiteral("underline"), QStringLiteral("Subrayado"), true);
    bold_->setText(QStringLiteral("N"));
    italic_->setText(QStringLiteral("K"));
    underline_->setText(QStringLiteral("S"));
    QFont bf = bold_->font();
    bf.setBold(true);
    bold_->setFont(bf);
    QFont itf = italic_->font();
    itf.setItalic(true);
    italic_->setFont(itf);
    QFont uf = underline_->font();
    uf.setUnderline(true);
    underline_->setFont(uf);
    for (QToolButton* b : {bold_, italic_, underline_})
        lay->addWidget(b);
    lay->addSpacing(6);

    left_ = button(this, QStringLiteral("alignLeft"), QStringLiteral("Alinear a la izquierda"), true);
    center_ = button(this, QStringLiteral("alignCenter"), QStringLiteral("Centrar"), true);
    right_ = button(this, QStringLiteral("alignRight"), QStringLiteral("Alinear a la derecha"), true);
    justify_ = button(this, QStringLiteral("alignJustify"), QStringLiteral("Justificar"), true);
    left_->setIcon(alignIcon(0));
    center_->setIcon(alignIcon(1));
    right_->setIcon(alignIcon(2));
    justify_->setIcon(alignIcon(3));
    for (QToolButton* b : {left_, center_, right_, justify_})
        lay->addWidget(b);
    lay->addSpacing(6);

    bullets_ = button(this, QStringLiteral("bullets"), QStringLiteral("Viñetas"), true);
    numbers_ = button(this, QStringLiteral("numbering"), QStringLiteral("Numeración"), true);
    bullets_->setIcon(listIcon(false));
    numbers_->setIcon(listIcon(true));
    auto* outdent = button(this, QStringLiteral("indentLess"), QStringLiteral("Disminuir sangría"), false);
    auto* indent = button(this, QStringLiteral("indentMore"), QStringLiteral("Aumentar sangría"), false);
    outdent->setText(QStringLiteral("⇤"));
    indent->setText(QStringLiteral("⇥"));
    for (QToolButton* b : {bullets_, numbers_, outdent, indent})
        lay->addWidget(b);
    lay->addStretch(1);

    // textActivated comes from a user's choice, not from setCurrentText(), and refreshing_ is a
    // second guard against refresh() writing back what it has just read. The format carries the
    // family alone, so a merge has no other property to change.
    connect(font_, &QFontComboBox::textActivated, this, [this](const QString& family) {
        if (!control_ || refreshing_) return;
        QTextCharFormat f;
        f.setFontFamilies({family});
        control_->mergeCharFormat(f);
    });
    connect(size_, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const double pt = text.toDouble(&ok);
        if (!control_ || refreshing_ || !ok || pt < 1 || pt > 1638) return;
        QTextCharFormat f;
        f.setFontPointSize(pt);
        control_->mergeCharFormat(f);
    });
    // clicked rather than toggled: setChecked() in refresh() emits toggled, which would send the
    // formatting back to the control each time the caret moved.
    connect(bold_, &QToolButton::clicked, this, [this](bool on) {
        if (!control_) return;
        QTextCharFormat f;
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        control_->mergeCharFormat(f);
    });
    connect(italic_, &QToolButton::clicked, this, [this](bool on) {
        if (!control_) return;
        QTextCharFormat f;
        f.setFontItalic(on);
        control_->mergeCharFormat(f);
    });
    connect(underline_, &QToolButton::clicked, this, [this](bool on) {
        if (!control_) return;
        QTextCharFormat f;
        f.setFontUnderline(on);
        control_->mergeCharFormat(f);
    });
    const std::pair<QToolButton*, Qt::Alignment> aligns[] = {{left_, Qt::AlignLeft},
                                                             {center_, Qt::AlignHCenter},
                                                             {right_, Qt::AlignRight},
                                                             {justify_, Qt::AlignJustify}};
    for (const auto& [b, a] : aligns) {
        // The lambda takes its own copy of the alignment, because the aligns table is gone once
        // the constructor returns.
        const Qt::Alignment align = a;
        connect(b, &QToolButton::clicked, this, [this, align] {
            if (control_) control_->setParagraphAlignment(align);
        });
    }
    // Releasing the button sends 0, which is none of Qt's real list styles, as those are negative.
    // refresh() uses the same 0 for a paragraph outside a list.
    connect(bullets_, &QToolButton::clicked, this, [this](bool on) {
        if (control_) control_->setListStyle(on ? QTextListFormat::ListDisc : 0);
    });
    connect(numbers_, &QToolButton::clicked, this, [this](bool on) {
        if (control_) control_->setListStyle(on ? QTextListFormat::ListDecimal : 0);
    });
    connect(outdent, &QToolButton::clicked, this, [this] {
        if (control_) control_->changeIndent(-1);
    });
    connect(indent, &QToolButton::clicked, this, [this] {
        if (control_) control_->changeIndent(1);
    });
    // No control is linked yet, so this first call just disables the bar.
    refresh();
}

// Drops the old control's connections to this bar before linking the new one; otherwise the old
// one would go on triggering refreshes, and linking the same control twice would refresh twice per
// move. Null unlinks and disables the bar. The control is not owned: control_ is a QPointer and
// turns null if the control is destroyed.
void WpButtonBar::setControl(WpTextControl* control) {
    if (control_) control_->disconnect(this);
    control_ = control;
    if (control) connect(control, &WpTextControl::positionChanged, this, &WpButtonBar::refresh);
    refresh();
}

void WpButtonBar::refresh() {
    setEnabled(control_ != nullptr);
    if (!control_) return;
    refreshing_ = true;
    const QTextCharFormat cf = control_->currentCharFormat();
    const QFont def = control_->document()->defaultFont();
    // A character format may leave family or size unset, seen as an empty list or a size of 0. The
    // document's default font then supplies the value shown.
    const QStringList families = cf.fontFamilies().toStringList();
    font_->setCurrentText(families.isEmpty() ? def.family() : families.first());
    const double pt = cf.fontPointSize() > 0 ? cf.fontPointSize() : def.pointSizeF();
    size_->setCurrentText(QString::number(pt));
    // Counts semi-bold and heavier as bold, so a weight of 600 ticks the button and 500 does not.
    bold_->setChecked(cf.fontWeight() >= QFont::DemiBold);
    italic_->setChecked(cf.fontItalic());
    underline_->setChecked(cf.fontUnderline());
    const Qt::Alignment a = control_->currentBlockFormat().alignment() & Qt::AlignHorizontal_Mask;
    center_->setChecked(a & Qt::AlignHCenter);
    right_->setChecked(a & Qt::AlignRight);
    justify_->setChecked(a & Qt::AlignJustify);
    // Left is what remains when no other alignment bit is set, so a paragraph with no alignment of
    // its own also shows as left.
    left_->setChecked(!(a & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
    QTextList* list = control_->textCursor().currentList();
    const int style = list ? list->format().style() : 0;
    bullets_->setChecked(style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                         style == QTextListFormat::ListSquare);
    // Needs bullets_ already updated above: a list that is not disc, circle or square counts as
    // numbered, so letters and Roman numerals tick this button too.
    numbers_->setChecked(list && !bullets_->isChecked());
    refreshing_ = false;
}

} // namespace wordproc
