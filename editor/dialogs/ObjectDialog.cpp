/*
 * Lets the user change the size, placement and text distance of the control's selected object, and
 * registers the commands that open this dialog or insert a frame or an object. setEditorControl
 * must run first and return true: it copies the object's settings into initial_, on which the
 * scale boxes, the original-size button and the comparison at OK depend. A valid edit in a size
 * box goes through showSize, which records the size in twips and refreshes the other boxes. accept
 * takes its values from settings(), which checks them again.
 */
#include "ObjectDialog.h"

#include "DialogCommand.h"
#include "FormatDialogs.h"
#include "forms/Modules.h"
#include "host/Services.h"
#include "wordproc/WpTextControl.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace editor {

namespace {

// Limits in centimetres for both width and height. The upper one is 22 inches, or 31680 twips. The
// message in settings() spells out the same two numbers, so change them together.
constexpr double kMinCm = 0.03;
constexpr double kMaxCm = 55.88;

// Accepts a decimal comma or point and an optional percent sign, so "12,5 %" becomes 12.5 and is
// rounded to 13. The range is checked before rounding: 0.9 is refused although it would round to
// 1.
std::optional<int> percentFromText(const QString& text) {
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('%'))) t.chop(1);
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 1 || v > 1000) return std::nullopt;
    return int(std::lround(v));
}

// Adding the box to the layout makes it a child of the new row widget instead of the group box it
// was created on. Looking it up by object name from the dialog still works because findChild
// searches recursively.
QWidget* withUnit(QWidget* parent, QLineEdit* box, const QString& unit) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(box);
    h->addWidget(new QLabel(unit, w));
    return w;
}

} // namespace

// 1500 twips of a natural 2000 give 75. A natural size of zero or less gives 100 instead of a
// division by zero.
int percentOf(int twips, int natural) {
    return natural > 0 ? int(std::lround(100.0 * twips / natural)) : 100;
}

ObjectDialog::ObjectDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ObjectDialog"));
    setWindowTitle(QStringLiteral("Formato de objeto"));
    auto* size = new QGroupBox(QStringLiteral("Tamaño"), this);
    size->setObjectName(QStringLiteral("fraSize"));
    auto box = [size](const char* name) {
        auto* e = new QLineEdit(size);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(90);
        return e;
    };
    width_ = box("txtWidth");
    height_ = box("txtHeight");
    scaleWidth_ = box("txtScaleWidth");
    scaleHeight_ = box("txtScaleHeight");
    keepRatio_ = new QCheckBox(QStringLiteral("Mantener proporciones"), size);
    keepRatio_->setObjectName(QStringLiteral("chkKeepRatio"));
    original_ = new QPushButton(QStringLiteral("Tamaño original"), size);
    original_->setObjectName(QStringLiteral("cmdOriginalSize"));
    auto* grid = new QFormLayout(size);
    grid->addRow(QStringLiteral("Ancho:"), withUnit(size, width_, QStringLiteral("cm")));
    grid->addRow(QStringLiteral("Alto:"), withUnit(size, height_, QStringLiteral("cm")));
    grid->addRow(QStringLiteral("Escala del ancho:"), withUnit(size, scaleWidth_, QStringLiteral("%")));
    grid->addRow(QStringLiteral("Escala del alto:"), withUnit(size, scaleHeight_, QStringLiteral("%")));
    grid->addRow(keepRatio_);
    grid->addRow(original_);

    auto* place = new QGroupBox(QStringLiteral("Posición y ajuste del texto"), this);
    place->setObjectName(QStringLiteral("fraPlacement"));
    auto* placeLayout = new QVBoxLayout(place);
    // The array index is the placement value itself: setEditorControl checks the button at that
    // index and settings() stores the index back. Reordering these entries would change what gets
    // written to the object.
    const char* names[] = {"optInline", "optLeft", "optRight"};
    const char* captions[] = {"En línea con el texto", "A la izquierda, con el texto alrededor",
                              "A la derecha, con el texto alrededor"};
    for (int i = 0; i < 3; ++i) {
        // The captions hold accented letters and need UTF-8 decoding, while the object names are
        // plain ASCII.
        placement_[i] = new QRadioButton(QString::fromUtf8(captions[i]), place);
        placement_[i]->setObjectName(QString::fromLatin1(names[i]));
        placeLayout->addWidget(placement_[i]);
    }
    placement_[0]->setChecked(true);
    distance_ = new QLineEdit(place);
    distance_->setObjectName(QStringLiteral("txtDistance"));
    distance_->setMaximumWidth(90);
    auto* distanceRow = new QFormLayout;
    distanceRow->addRow(QStringLiteral("Distancia al texto:"),
                        withUnit(place, distance_, QStringLiteral("cm")));
    placeLayout->addLayout(distanceRow);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ObjectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ObjectDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(size);
    layout->addWidget(place);
    layout->addWidget(buttons);

    // textEdited fires for typing but not for setText, so showSize can rewrite the boxes without
    // calling these handlers again. With textChanged the four boxes would keep triggering each
    // other and rounding would creep in.
    connect(width_, &QLineEdit::textEdited, this, &ObjectDialog::widthEdited);
    connect(height_, &QLineEdit::textEdited, this, &ObjectDialog::heightEdited);
    connect(scaleWidth_, &QLineEdit::textEdited, this, [this] { scaleEdited(true); });
    connect(scaleHeight_, &QLineEdit::textEdited, this, [this] { scaleEdited(false); });
    connect(original_, &QPushButton::clicked, this,
            [this] { showSize(initial_.naturalWidth, initial_.naturalHeight); });
}

// With no control or no selected object it returns false before any box is filled, and the caller
// should then not show the dialog.
bool ObjectDialog::setEditorControl(wordproc::WpTextControl* control) {
    control_ = control;
    const auto s = control ? control->selectedObjectSettings() : std::nullopt;
    if (!s) return false;
    initial_ = *s;
    const bool picture = s->kind == wordproc::WpObjectImage;
    setWindowTitle(picture ? QStringLiteral("Formato de imagen")
                           : QStringLiteral("Formato de cuadro de texto"));
    // Pictures start with proportions kept; for text frames the box starts unchecked, so width and
    // height change independently.
    keepRatio_->setChecked(picture);
    original_->setVisible(picture);
    // Pictures keep no distance of their own to the text round them.
    distance_->setEnabled(!picture);
    distance_->setText(twipsToCentimetres(s->distance));
    // The clamp keeps the index inside the three-button array whatever placement the control
    // reports.
    placement_[std::clamp(s->placement, 0, 2)]->setChecked(true);
    showSize(s->width, s->height);
    return true;
}

// Sizes are in twips. `keep` is the box being typed in: its text stays as it is, so a half-typed
// number is not reformatted under the user's caret. Without it all four boxes are rewritten.
void ObjectDialog::showSize(int width, int height, QLineEdit* keep) {
    shownWidth_ = width;
    shownHeight_ = height;
    if (keep != width_) width_->setText(twipsToCentimetres(width));
    if (keep != height_) height_->setText(twipsToCentimetres(height));
    if (keep != scaleWidth_) scaleWidth_->setText(QString::number(percentOf(width, initial_.naturalWidth)));
    if (keep != scaleHeight_)
        scaleHeight_->setText(QString::number(percentOf(height, initial_.naturalHeight)));
}

// Text that is not a valid length changes nothing, so the other boxes stay at the last valid size.
// With proportions kept and a natural size of 2000 by 1000, a width of 3000 twips gives a height
// of 1500. That computed height is not limited here; settings() checks it at OK.
void ObjectDialog::widthEdited() {
    const auto w = centimetresToTwips(width_->text(), kMinCm, kMaxCm);
    if (!w) return;
    int h = shownHeight_;
    if (keepRatio_->isChecked() && initial_.naturalWidth > 0)
        h = int(std::lround(double(*w) * initial_.naturalHeight / initial_.naturalWidth));
    showSize(*w, h, width_);
}

// The mirror of widthEdited: for a natural size of 2000 by 1000, a height of 500 twips gives a
// width of 1000.
void ObjectDialog::heightEdited() {
    const auto h = centimetresToTwips(height_->text(), kMinCm, kMaxCm);
    if (!h) return;
    int w = shownWidth_;
    if (keepRatio_->isChecked() && initial_.naturalHeight > 0)
        w = int(std::lround(double(*h) * initial_.naturalWidth / initial_.naturalHeight));
    showSize(w, *h, height_);
}

// The percentage applies to the natural size, not the current one. For 2000 by 1000, typing 50
// with proportions kept gives 1000 by 500, which also undoes an earlier distortion; without them
// only the edited side changes.
void ObjectDialog::scaleEdited(bool width) {
    QLineEdit* edited = width ? scaleWidth_ : scaleHeight_;
    const auto percent = percentFromText(edited->text());
    if (!percent) return;
    int w = shownWidth_;
    int h = shownHeight_;
    if (width || keepRatio_->isChecked()) w = int(std::lround(initial_.naturalWidth * *percent / 100.0));
    if (!width || keepRatio_->isChecked()) h = int(std::lround(initial_.naturalHeight * *percent / 100.0));
    showSize(w, h, edited);
}

std::optional<wordproc::WpObjectSettings> ObjectDialog::settings() {
    const auto w = centimetresToTwips(width_->text(), kMinCm, kMaxCm);
    const auto h = centimetresToTwips(height_->text(), kMinCm, kMaxCm);
    // When both lengths are invalid, the focus goes to the width box first.
    if (!w || !h) {
        host::MessageBoxes::show(QStringLiteral("El ancho y el alto deben estar entre 0,03 y 55,88 cm."),
                                 host::vbExclamation, {}, this);
        (w ? height_ : width_)->setFocus();
        return std::nullopt;
    }
    // Starting from the loaded settings carries over the values that have no box in this dialog.
    wordproc::WpObjectSettings s = initial_;
    // Centimetres shown with two decimals: a box left as shown keeps the exact size.
    s.width = width_->text() == twipsToCentimetres(shownWidth_) ? shownWidth_ : *w;
    // For example, 1001 twips is 1.766 cm and shows as 1.77, which reads back as about 1003 twips.
    // Comparing the texts keeps an untouched box from resizing the object.
    s.height = height_->text() == twipsToCentimetres(shownHeight_) ? shownHeight_ : *h;
    for (int i = 0; i < 3; ++i)
        if (placement_[i]->isChecked()) s.placement = i;
    // For pictures the box is disabled, so its text is neither checked nor used and the loaded
    // distance stays.
    if (distance_->isEnabled()) {
        const auto d = centimetresToTwips(distance_->text(), 0, 10);
        if (!d) {
            host::MessageBoxes::show(QStringLiteral("La distancia al texto debe estar entre 0 y 10 cm."),
                                     host::vbExclamation, {}, this);
            distance_->setFocus();
            return std::nullopt;
        }
        // The same rule as for the sizes: an unchanged text keeps the exact loaded distance.
        if (distance_->text() != twipsToCentimetres(initial_.distance)) s.distance = *d;
    }
    return s;
}

// Invalid input returns without reaching QDialog::accept, so the dialog stays open for correction.
// control_ is a QPointer and turns null if the control is destroyed while the dialog is open.
void ObjectDialog::accept() {
    const auto s = settings();
    if (!s) return;
    if (control_ && !(*s == initial_)) (void)control_->setSelectedObjectSettings(*s);
    QDialog::accept();
}

// Each command returns an empty QVariant when its arguments yield no control. The dialog command
// returns false when no object is selected, otherwise the dialog's result code.
void registerObjectCommands() {
    const auto controlOf = controlOfArguments;
    // The format items of the Format menu and the object popup: the dialog of the selected object.
    app::Modules::addCommand(QStringLiteral("editor.objectDialog"),
                             [controlOf](const QVariantList& args) -> QVariant {
                                 wordproc::WpTextControl* control = controlOf(args);
                                 if (!control) return QVariant();
                                 ObjectDialog dialog(control->window());
                                 if (!dialog.setEditorControl(control)) return false;
                                 const int result = dialog.exec();
                                 // Gives the keyboard back to the document after either OK or
                                 // Cancel.
                                 control->setFocus();
                                 return result;
                             });
    // "Marco de texto": a text frame of 2000 by 1000 twips at the caret.
    app::Modules::addCommand(
        QStringLiteral("editor.insertTextFrame"), [controlOf](const QVariantList& args) -> QVariant {
            wordproc::WpTextControl* control = controlOf(args);
            if (!control) return QVariant();
            return control->textFrameInsert(-1, 1, 0, 0, 2000, 1000, 3, 100, 100, 100, 100);
        });
    // "Objeto...": the control lets the user pick the object; a failure shows its description.
    app::Modules::addCommand(
        QStringLiteral("editor.insertObject"), [controlOf](const QVariantList& args) -> QVariant {
            wordproc::WpTextControl* control = controlOf(args);
            if (!control) return QVariant();
            const bool ok = control->objectInsert(1, 0, -1, 0, 0, 0, 100, 100, 3, 100, 100, 100, 100);
            // A failure without a description shows no message; the caller only sees false.
            if (!ok && !control->lastError().isEmpty())
                host::MessageBoxes::show(control->lastError(), host::vbOKOnly, QString(), control->window());
            return ok;
        });
}

} // namespace editor
