#include "DataControls.h"

#include "host/ActionGate.h"
#include "host/Locale.h"
#include "host/OleColor.h"
#include "host/OleFont.h"
#include "host/Services.h"
#include "host/Twips.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

namespace widgets {

// ---------------------------------------------------------------- DataGrid

namespace {
constexpr int kHeadingHeight = 20;
} // namespace

// Column headings that can leave room above their sections for the grid's caption bar.
class DataGrid::Headings : public QHeaderView {
public:
    explicit Headings(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    void setCaptionRoom(int height) { setViewportMargins(0, height, 0, 0); }
};

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
    headings_ = new Headings(this);
    headings_->setSectionsClickable(true);
    setHorizontalHeader(headings_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the window's next control, as from every box: the arrow keys move along the
    // rows, and a grid is no trap of cells for a user walking a window with the keys.
    setTabKeyNavigation(false);
    setAlternatingRowColors(false);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setVisible(false);
    // The model's width hints carry no height: the caption row gets its own.
    horizontalHeader()->setFixedHeight(kHeadingHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFont(host::toQFont(host::OleFont{QStringLiteral("MS Sans Serif"), 8.25}));
    // The caption row right of the last column and the corner between the scroll bars are the
    // grid's own face, not the colour of the window behind it (a window painted over with a picture
    // may keep a dark back colour underneath).
    QPalette pal = palette();
    pal.setColor(QPalette::Window, host::toQColor(host::systemColorRgb(host::ButtonFace)));
    setPalette(pal);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        clickRow(index.row());
        emit Click();
    });
    // The caption bar sits inside the frame, over the room the headings leave above their sections.
    captionBar_ = new QLabel(this);
    captionBar_->setObjectName(QStringLiteral("caption"));
    captionBar_->setAlignment(Qt::AlignCenter);
    captionBar_->setAutoFillBackground(true);
    captionBar_->setBackgroundRole(QPalette::Button);
    captionBar_->setForegroundRole(QPalette::ButtonText);
    captionBar_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    captionBar_->hide();
}

void DataGrid::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    captionBar_->setText(caption);
    captionBar_->setFont(font());
    // The headings grow by the bar's height and keep their sections below it, so the rows and the
    // scroll bars are laid out for the room that is left.
    headings_->setCaptionRoom(captionHeight());
    horizontalHeader()->setFixedHeight(kHeadingHeight + captionHeight());
    updateGeometries();
    placeCaptionBar();
}

int DataGrid::captionHeight() const {
    return caption_.isEmpty() ? 0 : kHeadingHeight;
}

void DataGrid::placeCaptionBar() {
    const int frame = frameWidth();
    captionBar_->setGeometry(frame, frame, width() - 2 * frame, captionHeight());
    captionBar_->setVisible(captionHeight() > 0 && !horizontalHeader()->isHidden());
    captionBar_->raise();
}

void DataGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeCaptionBar();
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    const bool picks =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!picks || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        const bool pickedBefore = selectionModel() && selectionModel()->hasSelection();
        QTableView::keyPressEvent(event);
        static const QSet<int> moves = {Qt::Key_Up,  Qt::Key_Down,   Qt::Key_Home,
                                        Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
        if (!moves.contains(event->key())) return;
        // The row the keys went to is the row picked, as a click on it picks it: also where the
        // view's own current row did not change (the keys stood on a row nobody picked yet). A
        // move past the first or last row stays in the grid.
        event->accept();
        const QModelIndex at = currentIndex();
        if (model_ && at.isValid() && (at.row() != model_->currentRow() || !pickedBefore)) {
            const QPointer<DataGrid> self(this);
            pickedByMoving_ = true;
            clickRow(at.row());
            if (self) pickedByMoving_ = false;
        }
        return;
    }
    event->accept();
    if (event->isAutoRepeat()) return;
    if (model_ && model_->rowCount() > 0) {
        clickRow(currentIndex().isValid() ? currentIndex().row() : 0);
    }
    emit Click();
}

int DataGrid::firstShownColumn() const {
    const int columns = model() ? model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c)
        if (!isColumnHidden(c)) return c;
    return 0;
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (!model_ || model_->rowCount() == 0) return QTableView::moveCursor(action, modifiers);
    const int last = model_->rowCount() - 1;
    // Rows, not cells: the grid picks whole rows, so Home and End go to its first and last row (a
    // cell's column is never the user's concern), and no key stops on a hidden column.
    if (action == MoveHome) return model_->index(0, firstShownColumn());
    if (action == MoveEnd) return model_->index(last, firstShownColumn());
    const QModelIndex current = currentIndex();
    if (model_->currentRow() < 0 || !current.isValid()) {
        // Nothing picked yet: the keys start from the first row, which a step down or up picks.
        if (action != MovePageDown) return model_->index(0, firstShownColumn());
        const QSignalBlocker quiet(selectionModel());
        selectionModel()->setCurrentIndex(model_->index(0, firstShownColumn()),
                                          QItemSelectionModel::NoUpdate);
    } else if (isColumnHidden(current.column())) {
        const QSignalBlocker quiet(selectionModel());
        selectionModel()->setCurrentIndex(model_->index(current.row(), firstShownColumn()),
                                          QItemSelectionModel::NoUpdate);
    }
    return QTableView::moveCursor(action, modifiers);
}

void DataGrid::bind(data::Recordset* recordset) {
    auto* old = model_.data();
    model_ = new data::RecordsetTableModel(recordset, this);
    setModel(model_);
    delete old;
    connect(model_, &data::RecordsetTableModel::RowSelected, this, &DataGrid::RowSelected);
    connect(model_, &data::RecordsetTableModel::RowGone, this, [this](qint64 key) {
        host::MessageBoxes::showBeside(this, rowGoneText(), host::vbExclamation, QString(), 8000);
        emit RowGone(key);
    });
    connect(model_, &data::RecordsetTableModel::columnSettingsChanged, this, &DataGrid::applyColumnSettings);
    connect(model_, &data::RecordsetTableModel::currentRowChanged, this, &DataGrid::followCurrentRow);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnSettings();
        followCurrentRow();
    });
    showMoneyFields();
    applyColumnSettings();
    followCurrentRow();
}

QString DataGrid::rowGoneText() {
    return QStringLiteral(
        "El registro elegido ya no está en la base: otro usuario u otro programa lo eliminó. Se quitó de "
        "la lista.");
}

void DataGrid::setMoneyFields(const QStringList& fields) {
    moneyFields_ = fields;
    showMoneyFields();
}

void DataGrid::showMoneyFields() {
    if (!model_) return;
    for (const QString& field : moneyFields_)
        model_->setFieldText(field, [](const QVariant& value) {
            bool number = false;
            const double amount = value.toDouble(&number);
            return number ? host::formatAmount(amount)
                          : data::RecordsetTableModel::displayText(value, data::FieldType::Text);
        });
}

data::Recordset* DataGrid::recordset() const {
    return model_ ? model_->recordset() : nullptr;
}

void DataGrid::setColumnVisible(int column, bool visible) {
    if (model_) model_->setColumnHidden(column, !visible);
}

void DataGrid::setColumnWidthTwips(int column, int twips) {
    if (model_) model_->setColumnWidthTwips(column, twips);
}

void DataGrid::setColumnCaption(int column, const QString& caption) {
    if (model_) model_->setCaption(column, caption);
}

void DataGrid::clickRow(int row) {
    if (!model_) return;
    // The window may hold the pick back (typing of another row not stored): the highlight goes
    // back to the row that stays picked.
    const QPointer<DataGrid> self(this);
    if (!host::mayAct(this)) {
        if (self) followCurrentRow();
        return;
    }
    if (model_) model_->selectRow(row);
}

void DataGrid::applyColumnSettings() {
    if (!model_) return;
    for (int c = 0; c < model_->columnCount(); ++c) {
        setColumnHidden(c, model_->isColumnHidden(c));
        const int twips = model_->columnWidthTwips(c);
        setColumnWidth(c, twips >= 0 ? host::twipsToPixels(twips) : 100);
    }
}

void DataGrid::followCurrentRow() {
    if (!model_) return;
    const int row = model_->currentRow();
    const QSignalBlocker block(selectionModel());
    if (row < 0) {
        // No row picked, none highlighted, and no row the keys stand on unseen.
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        viewport()->update();
        return;
    }
    const QModelIndex index = model_->index(row, firstShownColumn());
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
}

void DataGrid::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    if (bag.contains(QStringLiteral("Font")))
        setFont(host::toQFont(bag.readFont(QStringLiteral("Font"), host::OleFont{})));
    headLinesTwips_ = bag.readInt(QStringLiteral("HeadLines"), 1);
    horizontalHeader()->setVisible(headLinesTwips_ != 0);
    placeCaptionBar();
    setCaption(bag.readString(QStringLiteral("Caption"), QString()));
}

void DataGrid::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("HeadLines"), headLinesTwips_, 1);
    bag.write(QStringLiteral("Caption"), caption_, QString());
}

// ---------------------------------------------------------------- DataCombo

DataCombo::DataCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    lineEdit()->installEventFilter(this);
    setInsertPolicy(QComboBox::NoInsert);
    setFont(host::toQFont(host::OleFont{QStringLiteral("MS Sans Serif"), 8.25}));
    connect(this, &QComboBox::activated, this, [this](int) { emit Click(2); });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (!loading_) emit Change();
    });
}

void DataCombo::bind(data::Recordset* rowSource, const QString& listField) {
    const QString keep = currentText();
    loading_ = true;
    // The combo deletes the model it owned before.
    model_ = new data::RecordsetListModel(rowSource, listField, this);
    setModel(model_);
    // A reopen of the row source refills the list; the text the user sees is not their change.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        loading_ = true;
        keptText_ = currentText();
        const QLineEdit* line = lineEdit();
        keptCursor_ = line ? line->cursorPosition() : -1;
        keptSelectionStart_ = line ? line->selectionStart() : -1;
        keptSelectionLength_ = line ? int(line->selectedText().size()) : 0;
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        setCurrentIndex(-1);
        setEditText(keptText_);
        // A list read again between two keys leaves the caret, and the completion offered after it,
        // where the user's next key expects them.
        if (QLineEdit* line = lineEdit(); line && keptCursor_ >= 0) {
            if (keptSelectionLength_ > 0 && keptSelectionStart_ >= 0) {
                const bool caretAtStart = keptCursor_ == keptSelectionStart_;
                line->setSelection(caretAtStart ? keptSelectionStart_ + keptSelectionLength_
                                                : keptSelectionStart_,
                                   caretAtStart ? -keptSelectionLength_ : keptSelectionLength_);
            } else {
                line->setCursorPosition(keptCursor_);
            }
        }
        keptCursor_ = -1;
        loading_ = false;
    });
    setCurrentIndex(-1);
    setEditText(keep);
    loading_ = false;
}

void DataCombo::setText(const QString& t) {
    setEditText(t);
}

void DataCombo::offerWhatIsStored() {
    if (data::Recordset* source = model_ ? model_->rowSource() : nullptr)
        (void)source->refreshIfFileChanged();
}

void DataCombo::showPopup() {
    offerWhatIsStored();
    QComboBox::showPopup();
}

void DataCombo::focusInEvent(QFocusEvent* event) {
    offerWhatIsStored();
    QComboBox::focusInEvent(event);
}

void DataCombo::keyPressEvent(QKeyEvent* event) {
    offerWhatIsStored();
    QComboBox::keyPressEvent(event);
}

bool DataCombo::eventFilter(QObject* watched, QEvent* event) {
    // The focus and the keys the line takes first (the combo hands it the rest of its keys).
    if (watched == lineEdit() && (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn))
        offerWhatIsStored();
    return QComboBox::eventFilter(watched, event);
}

void DataCombo::readProperties(const host::PropertyBag& bag, const host::Ambient&) {
    if (bag.contains(QStringLiteral("Font")))
        setFont(host::toQFont(bag.readFont(QStringLiteral("Font"), host::OleFont{})));
    loading_ = true;
    setEditText(bag.readString(QStringLiteral("Text")));
    loading_ = false;
}

void DataCombo::writeProperties(host::PropertyBag& bag) const {
    bag.write(QStringLiteral("Text"), currentText(), QString());
}

} // namespace widgets
