/*
 * Lets a user choose a button's picture, picture position and special effect, and writes them to
 * the target button. The constructor builds and fills the whole page; setTarget() later says which
 * button is edited. Clicks and list choices go straight to the target and then through
 * markChanged(), which sets the flag and raises changed(). The page also remembers these choices,
 * so apply() can write them again, and that clears the flag.
 */
#include "IconIndexPage.h"

#include "ImageList.h"
#include "XPButton.h"
#include "host/Twips.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

namespace qkxp {

namespace {

constexpr int kWideColumns[8] = {180, 720, 1260, 1800, 2340, 2880, 3420, 3960};
constexpr int kNarrowColumns[10] = {4590, 5190, 5640, 6090, 6540, 6990, 7440, 7890, 8340, 8790};

// The font is set before adjustSize(), so the label is measured with the text size it will show.
// The parent owns the label.
QLabel* blueLabel(const QString& text, int leftTwips, int topTwips, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f(host::mapFontFamily(QStringLiteral("Verdana")));
    f.setPixelSize(11);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(pal);
    l->adjustSize();
    l->move(host::twipsToPixels(leftTwips), host::twipsToPixels(topTwips));
    return l;
}

} // namespace

// The first 120 cells run down 15 columns of eight: index 20 gives column 2, row 3, so x 1260 and
// y 1830. Column 15 holds 144 at its top, then 121 to 127, with 126 shifted 30 twips right and
// down. From 128 on, columns 16 and 17 follow: index 130 gives column 16, row 2, so x 8340 and y
// 1290.
QRect IconIndexPage::cellRectTwips(int index) {
    if (index == 126) return QRect(7920, 3480, 360, 480);
    int column = 0, row = 0;
    if (index <= 120) {
        column = (index - 1) / 8;
        row = (index - 1) % 8;
    } else if (index == 144) {
        column = 15;
        row = 0;
    } else if (index <= 127) {
        column = 15;
        row = index - 120;
    } else {
        column = 16 + (index - 128) / 8;
        row = (index - 128) % 8;
    }
    const int y = 210 + 540 * row;
    if (column < 8) return QRect(kWideColumns[column], y, 480, 480);
    return QRect(kNarrowColumns[column - 8], y, 360, 480);
}

IconIndexPage::IconIndexPage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IconIndex"));
    setWindowTitle(QStringLiteral("ImageIndex"));
    setFixedSize(host::twipsToPixels(9315), host::twipsToPixels(5715));
    for (int i = 1; i <= kCells; ++i) {
        auto* cell = new QToolButton(this);
        cell->setObjectName(QStringLiteral("IMG%1").arg(i));
        cell->setAutoRaise(true);
        const QImage pic = ImageList::picture(i);
        cell->setIcon(QPixmap::fromImage(pic));
        cell->setIconSize(pic.size());
        const QRect r = cellRectTwips(i);
        cell->setGeometry(host::twipsRect(r.x(), r.y(), r.width(), r.height()));
        cell->setToolTip(QStringLiteral("Index No: ") + QString::number(i));
        connect(cell, &QToolButton::clicked, this, [this, i] { cellClicked(i); });
        cells_[i - 1] = cell;
    }
    blueLabel(QStringLiteral("Picture position :"), 1890, 4710, this);
    blueLabel(QStringLiteral("Special Effect :"), 1890, 5070, this);
    position_ = new QComboBox(this);
    position_->addItems({QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Top"),
                         QStringLiteral("Bottom"), QStringLiteral("Background")});
    // No entry is selected at first; apply() takes -1 as "not chosen" and leaves that property
    // alone.
    position_->setCurrentIndex(-1);
    position_->setGeometry(host::twipsToPixels(3420), host::twipsToPixels(4680), host::twipsToPixels(885),
                           21);
    effect_ = new QComboBox(this);
    effect_->addItems({QStringLiteral("None"), QStringLiteral("Embossed"), QStringLiteral("Engraved"),
                       QStringLiteral("Shadowed")});
    effect_->setCurrentIndex(-1);
    effect_->setGeometry(host::twipsToPixels(3420), host::twipsToPixels(5040), host::twipsToPixels(1635), 21);
    // activated is raised by the user's choice and not by setCurrentIndex(), so setting a list
    // from code does not touch the button. The row number itself is the value passed on: Left is
    // 0, Background is 4.
    connect(position_, &QComboBox::activated, this, [this](int index) {
        if (target_) target_->setPicturePosition(index);
        markChanged();
    });
    connect(effect_, &QComboBox::activated, this, [this](int index) {
        if (target_) target_->setSpecialEffect(index);
        markChanged();
    });
}

QToolButton* IconIndexPage::cell(int index) const {
    if (index < 1 || index > kCells) return nullptr;
    return cells_[index - 1];
}

// The picked cell and both lists keep their values, so a later apply() writes them to the new
// button.
void IconIndexPage::setTarget(XPButton* button) {
    target_ = button;
}

void IconIndexPage::cellClicked(int index) {
    picked_ = index;
    if (target_) target_->setPictureNormal(ImageList::picture(index));
    markChanged();
}

void IconIndexPage::markChanged() {
    changed_ = true;
    emit changed();
}

// Without a target the function returns early and the changed flag stays as it was. A picked_ of 0
// means no cell was clicked yet, so the button keeps its picture.
void IconIndexPage::apply() {
    if (!target_) return;
    if (picked_ > 0) target_->setPictureNormal(ImageList::picture(picked_));
    if (position_->currentIndex() >= 0) target_->setPicturePosition(position_->currentIndex());
    if (effect_->currentIndex() >= 0) target_->setSpecialEffect(effect_->currentIndex());
    changed_ = false;
}

} // namespace qkxp
