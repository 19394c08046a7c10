/*
 * Lets the user give menu items a picture and a mask colour, and set the menu's bitmap size, font
 * and disabled-item options. selectionChanged copies the menu's picture entries into entries_,
 * fillPage lists the menu items against them, and listClicked opens the selected item's entry in
 * the edit panel. Edits stay in the widgets and preview_ until storeEntry writes them to entries_,
 * and apply hands that list back to the menu. entry_ is the one-based position of the open entry,
 * with 0 for none. loading_ is set while code fills widgets, so that their signals do not count as
 * user edits.
 */
#include "MenuIconsPage.h"

#include "CtxMirthane.h"
#include "MemDC.h"
#include "MenuItems.h"

#include "host/Services.h"
#include "host/Twips.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <cmath>

namespace qkmenu {

namespace {

QRect tw(int left, int top, int width, int height) {
    return host::twipsRect(left, top, width, height);
}

// Draws a 16 x 16 button picture: kind 0 gives a plus, 1 the horizontal bar alone, and other
// values the folder. The bars cover pixels 3 to 12 in length and 7 to 8 in thickness, so three
// pixels stay free at either end.
QIcon buttonIcon(int kind) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (kind == 0 || kind == 1) { // add, remove
        p.fillRect(QRect(3, 7, 10, 2), QColor(0, 0, 0));
        if (kind == 0) p.fillRect(QRect(7, 3, 2, 10), QColor(0, 0, 0));
    } else { // open: a folder
        p.fillRect(QRect(1, 4, 6, 2), QColor(192, 160, 64));
        p.fillRect(QRect(1, 5, 14, 9), QColor(240, 208, 96));
        p.setPen(QColor(128, 96, 0));
        // A one-pixel pen makes drawRect cover one pixel more than the given size each way, so 13
        // x 8 outlines exactly the 14 x 9 area filled above.
        p.drawRect(QRect(1, 5, 13, 8));
    }
    return QIcon(pm);
}

// A check box whose caption wraps onto further lines when it does not fit its width, as the
// classic check box did; the whole box takes the click.
class WrappingCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        (void)event;
        QPainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
        // The style's rectangle is used for its size and horizontal place; the box is centred by
        // hand so that it lines up with a caption of several lines.
        indicator.moveTop((height() - indicator.height()) / 2);
        // The copied option carries the checked, enabled and hover state to the style; just the
        // rectangle differs.
        QStyleOptionButton box = opt;
        box.rect = indicator;
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
        const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, this);
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1 to reach the
        // first free column. The width subtracts the same amounts, so the text ends at the
        // widget's edge.
        const QRect textRect(indicator.right() + 1 + spacing, 0, width() - indicator.right() - 1 - spacing,
                             height());
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic,
                   text());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // The focus frame follows the wrapped text, not the full label area, with one pixel of
            // air to the left and right.
            focus.rect = p.boundingRect(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text())
                             .adjusted(-1, 0, 1, 0);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
    [[nodiscard]] bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The page's own font, MS Sans Serif 8.25 as the designer's pages had.
QFont pageFont() {
    QFont f(host::mapFontFamily(QStringLiteral("MS Sans Serif")));
    f.setPixelSize(MemDC::fontPixelHeight(8.25));
    f.setBold(false);
    return f;
}

// Bold caption font of the two group boxes: 7.5 points x 96 is 720, and 720 / 72 gives 10 pixels.
QFont frameFont() {
    QFont f(host::mapFontFamily(QStringLiteral("Arial")));
    f.setPixelSize(MemDC::fontPixelHeight(7.5));
    f.setBold(true);
    return f;
}

// The number a text starts with (blanks skipped), 0 when there is none.
double leadingNumber(const QString& text) {
    // Digits before the point are optional and trailing text is ignored: "24 px" gives 24, ".5"
    // gives 0.5, and an empty text gives 0.
    static const QRegularExpression re(QStringLiteral("^\\s*([-+]?\\d*\\.?\\d+)"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// Index of the first entry with this key, ignoring case, or -1. Entry keys carry a leading '#', so
// callers put it in front of a menu key before searching.
int findEntry(const QVector<PictureEntry>& entries, const QString& key) {
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].key.compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

} // namespace

MenuIconsPage::MenuIconsPage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("pagBitmaps"));
    setWindowTitle(QStringLiteral("Menu Icons"));
    setFont(pageFont());
    const QRect client = tw(0, 0, 5475, 5130);
    // The extra 36 pixels below the page area hold the button row, which is 32 high and starts at
    // client.height().
    setFixedSize(client.width(), client.height() + 36);

    auto* labMenu = new QLabel(QStringLiteral("Menu items:"), this);
    labMenu->setObjectName(QStringLiteral("labMenu"));
    labMenu->setGeometry(tw(84, 84, 1608, 264));
    labNum_ = new QLabel(this);
    labNum_->setObjectName(QStringLiteral("labNum"));
    labNum_->setGeometry(tw(1260, 84, 936, 264));

    auto* cmdAdd = new QPushButton(this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd->setIcon(buttonIcon(0));
    cmdAdd->setGeometry(tw(3996, 84, 300, 285));
    auto* cmdRemove = new QPushButton(this);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    cmdRemove->setIcon(buttonIcon(1));
    cmdRemove->setGeometry(tw(4332, 84, 300, 285));
    auto* cmdClear = new QPushButton(QStringLiteral("Clear"), this);
    cmdClear->setObjectName(QStringLiteral("cmdClear"));
    cmdClear->setGeometry(tw(4662, 84, 720, 288));

    lstMenus_ = new QTreeWidget(this);
    lstMenus_->setObjectName(QStringLiteral("lstMenus"));
    lstMenus_->setGeometry(tw(84, 420, 5304, 2640));
    // The columns are the marker, the caption and the menu key. addEntry and removeEntry read
    // columns 0 and 2 back, so their order is part of the page's logic.
    lstMenus_->setColumnCount(3);
    lstMenus_->setHeaderHidden(true);
    lstMenus_->setRootIsDecorated(false);
    // Tab stops at 10 and 120 dialog units.
    lstMenus_->setColumnWidth(0, 15);
    lstMenus_->setColumnWidth(1, 165);

    fraControls_ = new QGroupBox(QStringLiteral("Menu Icon"), this);
    fraControls_->setObjectName(QStringLiteral("fraControls"));
    fraControls_->setGeometry(tw(84, 3108, 3120, 1944));
    fraControls_->setFont(frameFont());
    auto* label4 = new QLabel(QStringLiteral("Menu Item:"), fraControls_);
    label4->setObjectName(QStringLiteral("Label4"));
    label4->setGeometry(tw(168, 336, 936, 264));
    cobMenus_ = new QComboBox(fraControls_);
    cobMenus_->setObjectName(QStringLiteral("cobMenus"));
    cobMenus_->setEditable(true);
    cobMenus_->setGeometry(tw(1092, 336, 1860, 288));
    auto* label2 = new QLabel(QStringLiteral("Bitmap:"), fraControls_);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(tw(168, 756, 1104, 264));
    picBmp_ = new QFrame(fraControls_);
    picBmp_->setObjectName(QStringLiteral("picBmp"));
    picBmp_->setFrameShape(QFrame::Panel);
    picBmp_->setFrameShadow(QFrame::Sunken);
    picBmp_->setLineWidth(2);
    picBmp_->setGeometry(tw(1092, 756, 1272, 684));
    imgBmp_ = new QLabel(picBmp_);
    imgBmp_->setObjectName(QStringLiteral("imgBmp"));
    imgBmp_->setGeometry(tw(168, 84, 348, 348));
    imgBmp_->setCursor(Qt::SizeAllCursor);
    // Mouse events of the picture label go through eventFilter, which implements the dragging.
    imgBmp_->installEventFilter(this);
    auto* cmdOpen = new QPushButton(fraControls_);
    cmdOpen->setObjectName(QStringLiteral("cmdOpen"));
    cmdOpen->setIcon(buttonIcon(2));
    cmdOpen->setGeometry(tw(2436, 756, 300, 285));
    auto* label3 = new QLabel(QStringLiteral("Mask Color:"), fraControls_);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setGeometry(tw(168, 1512, 1020, 264));
    cobMaskColor_ = new QComboBox(fraControls_);
    cobMaskColor_->setObjectName(QStringLiteral("cobMaskColor"));
    cobMaskColor_->setEditable(true);
    cobMaskColor_->setGeometry(tw(1092, 1512, 1860, 288));

    auto* fraCommon = new QGroupBox(QStringLiteral("Common"), this);
    fraCommon->setObjectName(QStringLiteral("fraCommon"));
    fraCommon->setGeometry(tw(3360, 3108, 2028, 1944));
    fraCommon->setFont(frameFont());
    chkDisabled_ = new WrappingCheckBox(QStringLiteral("Select disabled menu items"), fraCommon);
    chkDisabled_->setObjectName(QStringLiteral("chkDisabled"));
    chkDisabled_->setGeometry(tw(168, 336, 1692, 432));
    chkSystemFont_ = new WrappingCheckBox(QStringLiteral("Use system font"), fraCommon);
    chkSystemFont_->setObjectName(QStringLiteral("chkSystemFont"));
    chkSystemFont_->setGeometry(tw(168, 840, 1692, 348));
    auto* label5 = new QLabel(QStringLiteral("Bitmap size:"), fraCommon);
    label5->setObjectName(QStringLiteral("Label5"));
    label5->setGeometry(tw(168, 1260, 1524, 264));
    cobSize_ = new QComboBox(fraCommon);
    cobSize_->setObjectName(QStringLiteral("cobSize"));
    cobSize_->setEditable(true);
    cobSize_->setGeometry(tw(168, 1512, 1356, 288));
    auto* label6 = new QLabel(QStringLiteral("px"), fraCommon);
    label6->setObjectName(QStringLiteral("Label6"));
    label6->setGeometry(tw(1680, 1512, 264, 264));
    // Child widgets inherit the group box's bold caption font, so the page font is set on them
    // again once all of them exist.
    for (QWidget* w : fraControls_->findChildren<QWidget*>())
        w->setFont(pageFont());
    for (QWidget* w : fraCommon->findChildren<QWidget*>())
        w->setFont(pageFont());

    // Creation: the fixed list items.
    cobMaskColor_->addItems({QStringLiteral("#FF00FF - Magenta"), QStringLiteral("#C0C0C0 - Grey")});
    cobSize_->addItems({QStringLiteral("16"), QStringLiteral("20"), QStringLiteral("24"),
                        QStringLiteral("28"), QStringLiteral("32")});
    // Adding items to an empty combo box selects the first one; -1 leaves the field blank. The
    // change signals are connected further down, so this filling does not mark the page as
    // changed.
    cobMaskColor_->setCurrentIndex(-1);
    cobSize_->setCurrentIndex(-1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    applyButton_ = buttons->addButton(QStringLiteral("Aplicar"), QDialogButtonBox::ApplyRole);
    applyButton_->setEnabled(false);
    buttons->setGeometry(QRect(0, client.height(), client.width() - 6, 32));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (changedFlag_) apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(applyButton_, &QPushButton::clicked, this, [this] {
        // apply clears menu_, so the pointer is saved first. Because menu_ is then null,
        // selectionChanged takes the full reload path for the same menu and resets changed_.
        CtxMirthane* m = menu_;
        apply();
        selectionChanged(m);
    });

    connect(cmdAdd, &QPushButton::clicked, this, &MenuIconsPage::addEntry);
    connect(cmdRemove, &QPushButton::clicked, this, &MenuIconsPage::removeEntry);
    connect(cmdClear, &QPushButton::clicked, this, &MenuIconsPage::clearEntries);
    connect(cmdOpen, &QPushButton::clicked, this, &MenuIconsPage::openPicture);
    connect(lstMenus_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!loading_) listClicked();
    });
    for (QComboBox* c : {cobMenus_, cobMaskColor_, cobSize_}) {
        // currentTextChanged covers both picking an item and typing into the field.
        connect(c, &QComboBox::currentTextChanged, this, [this] { changed(); });
    }
    // clicked is emitted for user action and not by setChecked, so fillPage can set the boxes
    // without raising it.
    connect(chkDisabled_, &QCheckBox::clicked, this, [this] { changed(); });
    connect(chkSystemFont_, &QCheckBox::clicked, this, [this] { changed(); });
    fraControls_->hide();
}

void MenuIconsPage::changed() {
    if (!loading_) setModified(true);
}

// modified_ says that the open edits still have to be stored, while changed_ accumulates until
// another menu is loaded. Passing false after a store therefore leaves the Apply button enabled if
// anything was changed before.
void MenuIconsPage::setModified(bool value) {
    changed_ = changed_ || value;
    modified_ = value;
    changedFlag_ = changed_;
    applyButton_->setEnabled(changedFlag_);
}

// Returns the list as tab-separated marker, caption and key. fillPage has already turned a
// caption's own tabs into a backslash and a t, so they cannot be mistaken for separators.
QStringList MenuIconsPage::rows() const {
    QStringList out;
    for (int i = 0; i < lstMenus_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = lstMenus_->topLevelItem(i);
        out << it->text(0) + QLatin1Char('\t') + it->text(1) + QLatin1Char('\t') + it->text(2);
    }
    return out;
}

int MenuIconsPage::selectedRow() const {
    const auto sel = lstMenus_->selectedItems();
    return sel.isEmpty() ? -1 : lstMenus_->indexOfTopLevelItem(sel.first());
}

// A row outside the list, such as -1, finds no item and just leaves nothing selected.
void MenuIconsPage::selectRow(int row) {
    lstMenus_->clearSelection();
    if (QTreeWidgetItem* it = lstMenus_->topLevelItem(row)) it->setSelected(true);
}

// Skips the first character, whatever it is, then reads up to eight hex digits, which is what 32
// bits hold. It stops at the first other character: "#C0C0C0 - Grey" ends at the blank and gives
// 0xC0C0C0. A text without digits gives 0.
quint32 MenuIconsPage::parseMaskColor(const QString& text) {
    quint32 value = 0;
    int digits = 0;
    for (int i = 1; i < text.size() && digits < 8; ++i, ++digits) {
        bool ok = false;
        const uint d = QString(text.at(i)).toUInt(&ok, 16);
        if (!ok) break;
        value = value * 16 + d;
    }
    return value;
}

// No zero padding is added: 255 becomes "#FF", which parseMaskColor reads back as 255.
QString MenuIconsPage::formatMaskColor(quint32 color) {
    return QLatin1Char('#') + QString::number(color, 16).toUpper();
}

// The menu already shown keeps its pending edits and just has the Apply button refreshed. A
// different menu, or null, discards the page's copy and loads anew.
void MenuIconsPage::selectionChanged(CtxMirthane* first) {
    if (first && first == menu_) {
        changedFlag_ = changed_;
        applyButton_->setEnabled(changedFlag_);
        return;
    }
    changed_ = false;
    // Cleared before listClicked runs, because its storeEntry call would otherwise write the old
    // panel contents into an entry of the new menu.
    entry_ = 0;
    menu_ = first;
    entries_ = first ? first->getBitmaps() : QVector<PictureEntry>{};
    fillPage();
    listClicked();
}

// Rebuilds the list and the item combo box from menu_ and entries_, keeping selection and scroll
// position by row number. It ends by setting loading_ to false, so a caller that needs the flag
// has to set it after this call.
void MenuIconsPage::fillPage() {
    loading_ = true;
    // Both positions have to be read before clear() removes the items they are derived from.
    const int selected = selectedRow();
    const int firstVisible =
        lstMenus_->topLevelItemCount() ? lstMenus_->indexOfTopLevelItem(lstMenus_->itemAt(QPoint(1, 1))) : -1;
    lstMenus_->hide();
    lstMenus_->clear();
    const QList<QAction*> controls = menu_ ? menu_->getMenuControls() : QList<QAction*>{};
    for (QAction* a : controls) {
        const QString key = menuKey(a);
        QString caption = menuControlCaption(a);
        caption.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        QString marker;
        int position = 0;
        for (int i = 0; i < entries_.size(); ++i) {
            if (entries_[i].key.compare(QLatin1Char('#') + key, Qt::CaseInsensitive) == 0) {
                marker = QStringLiteral("*");
                // One-based, so that 0 can mean an item without a picture; listClicked uses it as
                // the new entry_. If several entries match, the last one counts.
                position = i + 1;
            }
        }
        auto* it = new QTreeWidgetItem(QStringList{marker, caption, key});
        it->setData(0, Qt::UserRole, position);
        lstMenus_->addTopLevelItem(it);
    }
    lstMenus_->show();
    const int count = lstMenus_->topLevelItemCount();
    // If the list has become shorter than the old row number, the last row is selected. A selected
    // value of -1 passes this test too and leaves nothing selected.
    if (selected < count)
        selectRow(selected);
    else
        selectRow(count - 1);
    if (firstVisible >= 0 && firstVisible < count)
        lstMenus_->scrollToItem(lstMenus_->topLevelItem(firstVisible), QAbstractItemView::PositionAtTop);

    cobMenus_->clear();
    for (QAction* a : controls) {
        if (a->isSeparator() || menuControlCaption(a).startsWith(QLatin1Char('-'))) continue;
        // The key comes first, followed by a blank, because storeEntry takes the text up to the
        // first blank as the key.
        cobMenus_->addItem(menuKey(a) + QStringLiteral(" (") + menuControlCaption(a) + QLatin1Char(')'));
    }
    if (menu_) {
        chkDisabled_->setChecked(menu_->selectDisabled());
        chkSystemFont_->setChecked(menu_->useSystemFont());
        cobSize_->setEditText(QString::number(menu_->bitmapSize()));
    }
    loading_ = false;
    labNum_->setText(QString::number(entries_.size()) + QStringLiteral(" icon(s)"));
}

// Writes the open panel back to entry entry_ if it was modified, and passes the common settings to
// the menu on each call. Returns whether an entry was written. Callers run it before they move
// entry_, since it still has to name the entry being left.
bool MenuIconsPage::storeEntry() {
    bool stored = false;
    if (modified_ && entry_ > 0 && entry_ <= entries_.size()) {
        // Taking the entry out first means that the duplicate check below compares the new key
        // with the other entries, not with itself.
        PictureEntry e = entries_.takeAt(entry_ - 1);
        e.picture = preview_;
        e.maskColor = parseMaskColor(cobMaskColor_->currentText());
        // "mnuOpen (Open)" gives "mnuOpen"; a key typed without a caption is taken whole.
        const QString name = cobMenus_->currentText().section(QLatin1Char(' '), 0, 0);
        const QString newKey = QLatin1Char('#') + name;
        // Without a name, or under a key another entry holds, the entry keeps its own key.
        if (!name.isEmpty() && findEntry(entries_, newKey) < 0) e.key = newKey;
        // Puts the entry back at its old place, which keeps the positions of the others valid.
        // With three entries and entry_ 3, two remain after takeAt and index 2 inserts at the end.
        if (entry_ - 1 <= entries_.size())
            entries_.insert(entry_ - 1, e);
        else
            entries_.append(e);
        stored = true;
    }
    if (menu_) {
        menu_->setSelectDisabled(chkDisabled_->isChecked());
        menu_->setUseSystemFont(chkSystemFont_->isChecked());
        // Halves round to the even number in the default rounding mode: "20.5" gives 20. A field
        // without a leading number gives 0.
        menu_->setBitmapSize(int(std::nearbyint(leadingNumber(cobSize_->currentText()))));
    }
    // The refill has to come last: it overwrites the combo box, the check boxes and the size field
    // that were read above. It is needed because a new key moves the marker to another row.
    if (modified_) {
        fillPage();
        setModified(false);
    }
    return stored;
}

// Stores the entry being left, then opens the one belonging to the selected row, or hides the
// panel when the row has none.
void MenuIconsPage::listClicked() {
    storeEntry();
    // Read after storeEntry, which may have rebuilt the list with new items and positions.
    const int row = selectedRow();
    entry_ = row >= 0 ? lstMenus_->topLevelItem(row)->data(0, Qt::UserRole).toInt() : 0;
    if (entry_ < 1 || entry_ > entries_.size()) {
        // The result is 0 whatever entry_ held: a position of 5 gives min 0, then max 0.
        // storeEntry then has no entry to write to.
        entry_ = std::max(0, std::min(entry_, 0));
        fraControls_->hide();
        return;
    }
    loading_ = true;
    fraControls_->show();
    const PictureEntry& e = entries_.at(entry_ - 1);
    // Drops the leading '#', which storeEntry puts back in front of the name.
    cobMenus_->setEditText(e.key.mid(1));
    showPreview(e.picture);
    cobMaskColor_->setEditText(formatMaskColor(e.maskColor));
    loading_ = false;
}

// Gives the selected menu item a new entry with no picture and a magenta mask; a row that already
// has the marker is left alone.
void MenuIconsPage::addEntry() {
    const int row = selectedRow();
    if (row < 0) return;
    const QTreeWidgetItem* it = lstMenus_->topLevelItem(row);
    if (!it->text(0).isEmpty()) return;
    // The key is copied because storeEntry may rebuild the list, which deletes the item that "it"
    // points to.
    const QString key = it->text(2);
    storeEntry();
    entries_.append(PictureEntry{Picture{}, 0xFF00FFu, QLatin1Char('#') + key});
    fillPage();
    listClicked();
    // Set after listClicked, whose storeEntry call would otherwise clear modified_ again.
    setModified(true);
}

void MenuIconsPage::removeEntry() {
    const int row = selectedRow();
    if (row < 0) return;
    const QTreeWidgetItem* it = lstMenus_->topLevelItem(row);
    if (!it->text(0).isEmpty()) {
        const int at = findEntry(entries_, QLatin1Char('#') + it->text(2));
        if (at >= 0) entries_.removeAt(at);
    }
    // The entries behind the removed one move up. With entry_ still at 1, pending edits of a
    // removed first entry would be stored into the former second one.
    entry_ = 0;
    fillPage();
    listClicked();
    setModified(true);
}

void MenuIconsPage::clearEntries() {
    entries_.clear();
    // With no open entry, listClicked has nothing to store and hides the panel.
    entry_ = 0;
    fillPage();
    listClicked();
    setModified(true);
}

// Shows the chosen picture and proposes its bottom left pixel as the mask colour. Cancelling the
// dialog or a file that does not load changes nothing; the picture reaches entries_ at the next
// storeEntry.
void MenuIconsPage::openPicture() {
    const QString path = host::FileDialogs::openFile(
        QStringLiteral("Menu Icons"), QString(),
        QStringLiteral("Icons And Graphics (*.ico *.bmp *.gif *.jpg);;All files (*)"), this);
    if (path.isEmpty()) return;
    const Picture pic = Picture::load(path);
    if (pic.isNull()) return;
    showPreview(pic);
    MemDC probe;
    // The surface is not created yet and sizes itself from the picture here, so height() is valid
    // only after this call.
    probe.paintPicture(pic, 0, 0);
    cobMaskColor_->setEditText(formatMaskColor(probe.getPixel(0, probe.height() - 1)));
    centerImage();
    // Needed besides the combo box signal: when the new mask text equals the old one, no change is
    // signalled although the picture is new.
    if (!loading_) setModified(true);
}

// Also sets preview_, the picture storeEntry writes into the entry, so it has to run whenever
// another entry is opened. Without a picture the label goes back to its initial size.
void MenuIconsPage::showPreview(const Picture& pic) {
    preview_ = pic;
    if (pic.isNull()) {
        imgBmp_->setPixmap(QPixmap());
        imgBmp_->resize(tw(0, 0, 348, 348).size());
    } else {
        imgBmp_->setPixmap(QPixmap::fromImage(pic.image));
        imgBmp_->resize(pic.image.size());
    }
    centerImage();
}

void MenuIconsPage::centerImage() {
    // The contents rectangle leaves out the sunken frame, so its left and top are added as an
    // offset to the centred position.
    const QRect inner = picBmp_->contentsRect();
    imgBmp_->move(inner.left() + (inner.width() - imgBmp_->width()) / 2,
                  inner.top() + (inner.height() - imgBmp_->height()) / 2);
}

bool MenuIconsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != imgBmp_) return QDialog::eventFilter(watched, event);
    const QRect inner = picBmp_->contentsRect();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        dragging_ = true;
        dragFrom_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        return true;
    case QEvent::MouseMove:
        if (dragging_)
            imgBmp_->move(imgBmp_->pos() + static_cast<QMouseEvent*>(event)->position().toPoint() -
                          dragFrom_);
        return true;
    case QEvent::MouseButtonRelease: {
        if (!dragging_) return true;
        QPoint pos = imgBmp_->pos() + static_cast<QMouseEvent*>(event)->position().toPoint() - dragFrom_;
        // A small picture snaps back to the centre; a large one always covers the box.
        auto settle = [](int p, int size, int box, int origin) {
            if (size < box) return origin + (box - size) / 2;
            if (p - origin < box - size) p = origin + box - size;
            if (p - origin > 0) p = origin;
            return p;
        };
        pos.setX(settle(pos.x(), imgBmp_->width(), inner.width(), inner.left()));
        pos.setY(settle(pos.y(), imgBmp_->height(), inner.height(), inner.top()));
        imgBmp_->move(pos);
        dragging_ = false;
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

// Stores the open entry, hands the list to the menu and lets go of the menu. With menu_ null, the
// next selectionChanged reloads even for the same menu.
void MenuIconsPage::apply() {
    storeEntry();
    if (menu_) menu_->putBitmaps(entries_);
    menu_ = nullptr;
    // Done after storeEntry, whose setModified call enables the button again while changed_ is
    // set.
    changedFlag_ = false;
    applyButton_->setEnabled(false);
}

} // namespace qkmenu
