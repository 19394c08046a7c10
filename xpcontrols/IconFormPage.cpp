/*
 * Shows 72 pictures as a grid of buttons and hands the chosen one to a single skin as its icon.
 * The constructor places the cells; setSelection() fills them and stores the target. A click just
 * records the cell and raises changed(), while a double click or apply() calls setIcon() with the
 * picture kept in the cell. Until setSelection() has run, those pictures are null.
 */
#include "IconFormPage.h"

#include "ImageList.h"
#include "XPForm.h"
#include "host/Twips.h"

namespace qkxp {

namespace {
constexpr int kColumns[8] = {180, 750, 1290, 1830, 2370, 2910, 3450, 3990};
constexpr int kRows[9] = {180, 660, 1140, 1620, 2100, 2610, 3120, 3630, 4140};
} // namespace

void IconCell::mouseDoubleClickEvent(QMouseEvent* e) {
    QToolButton::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

// Cells fill column by column, nine to a column: index 12 gives column 1, row 2, so x 750 and y
// 1140. Cell 0 lies wholly above the page's top edge.
QRect IconFormPage::cellRectTwips(int index) {
    if (index == 0) return QRect(1680, -720, 480, 480);
    return QRect(kColumns[(index - 1) / 9], kRows[(index - 1) % 9], 420, 390);
}

IconFormPage::IconFormPage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IconForm"));
    setWindowTitle(QStringLiteral("Change Icon"));
    setFixedSize(host::twipsToPixels(4590), host::twipsToPixels(4650));
    for (int i = 0; i <= kCells; ++i) {
        auto* c = new IconCell(this);
        c->setObjectName(QStringLiteral("IMG%1").arg(i));
        c->setAutoRaise(true);
        const QRect r = cellRectTwips(i);
        c->setGeometry(host::twipsRect(r.x(), r.y(), r.width(), r.height()));
        cells_[i] = c;
        if (i == 0) continue;
        connect(c, &QToolButton::clicked, this, [this, i] {
            picked_ = i;
            changed_ = true;
            emit changed();
        });
        // The first press and release of a double click already raise clicked, so the cell is
        // picked as well.
        connect(c, &IconCell::doubleClicked, this, [this, c] {
            if (target_) target_->setIcon(c->picture);
        });
    }
}

IconCell* IconFormPage::cell(int index) const {
    return index >= 0 && index <= kCells ? cells_[index] : nullptr;
}

void IconFormPage::setSelection(const QList<XPForm*>& selected) {
    for (int i = 1; i <= kCells; ++i) {
        IconCell* c = cells_[i];
        if (i != 54) {
            // Cell 1 takes picture 73 and cell 72 takes picture 144.
            c->picture = ImageList::picture(i + 72);
            c->setIcon(QPixmap::fromImage(c->picture));
            c->setIconSize(c->picture.size());
        }
        c->setToolTip(QStringLiteral("Index No: ") + QString::number(i));
    }
    // The QPointer turns null when the skin is destroyed, which is why the handlers test it before
    // use.
    target_ = selected.isEmpty() ? nullptr : selected.first();
}

void IconFormPage::apply() {
    if (target_) target_->setIcon(cells_[picked_]->picture);
    changed_ = false;
}

} // namespace qkxp
