#pragma once
// The data grid (MSDataGridLib.DataGrid) and the data combo box (MSDataListLib.DataCombo): views
// over the data environment's shared recordsets. A grid shows every row of its recordset and
// follows each reopen, filter, move and edit; a click on a row moves the recordset's current row
// there and raises RowSelected. A combo lists the list field of its row source.

#include "data/RecordsetModels.h"
#include "host/ControlHost.h"

#include <QComboBox>
#include <QPointer>

class QLabel;
#include <QTableView>

namespace widgets {

class DataGrid : public QTableView, public host::HostedControl {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    // Binds the grid to a recordset (DataSource/DataMember); the column settings start afresh.
    void bind(data::Recordset* recordset);
    [[nodiscard]] data::Recordset* recordset() const;
    [[nodiscard]] data::RecordsetTableModel* gridModel() const { return model_; }

    // Columns by position, as the windows set them after binding.
    void setColumnVisible(int column, bool visible);
    void setColumnWidthTwips(int column, int twips);
    void setColumnCaption(int column, const QString& caption);

    // Fields (by name) whose numbers the grid shows as the firm writes a sum of money, "1.500,50",
    // whatever recordset it is bound to later.
    void setMoneyFields(const QStringList& fields);

    // A click on a row, from the program (tests) or the user.
    void clickRow(int row);

    // True while the row being picked is one the arrows, Home, End or the page keys went to (not a
    // click, Space or Enter): a list whose pick takes the user elsewhere (opens what the row holds
    // and hides the list) leaves the row picked and the list where it is, so that the keys go on to
    // the row meant, and opens it at Enter.
    [[nodiscard]] bool pickedByMoving() const { return pickedByMoving_; }

    // The grid's caption: a bar across the top, above the column headings, holding the text
    // centred. An empty caption takes no room.
    void setCaption(const QString& caption);
    [[nodiscard]] QString caption() const { return caption_; }
    [[nodiscard]] QLabel* captionBar() const { return captionBar_; }

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // What the grid says beside itself when the row picked is no more in the file.
    [[nodiscard]] static QString rowGoneText();

signals:
    void RowSelected(int row);
    // The row picked was deleted by another copy or program since the list was read: it left the
    // list, no row stands picked, the user is told beside the grid, and a window that shows that row
    // (by its key) empties its boxes.
    void RowGone(qint64 key);
    void Click();

private:
    void applyColumnSettings();
    void followCurrentRow();
    void placeCaptionBar();
    [[nodiscard]] int captionHeight() const;
    void showMoneyFields();
    QPointer<data::RecordsetTableModel> model_;
    QStringList moneyFields_;
    int headLinesTwips_ = 0;
    QString caption_;
    QLabel* captionBar_ = nullptr;
    bool pickedByMoving_ = false;
    class Headings;
    Headings* headings_ = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The arrows, Home, End, PageUp and PageDown pick the row they go to, as a click on it does.
    // Space or Enter picks the row the keys stand on, as a click on it does (the first row where
    // they stand on none): a row is picked without the mouse also where the arrows cannot move, in
    // a list of one row. In an empty grid they click it, as a click into it does.
    void keyPressEvent(QKeyEvent* event) override;
    // The keys move along whole rows: Home and End to the first and last row; with no row picked
    // they start from the first.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    [[nodiscard]] int firstShownColumn() const;
};

class DataCombo : public QComboBox, public host::HostedControl {
    Q_OBJECT
public:
    explicit DataCombo(QWidget* parent = nullptr);

    // RowSource/RowMember and ListField.
    void bind(data::Recordset* rowSource, const QString& listField);
    [[nodiscard]] data::RecordsetListModel* listModel() const { return model_; }
    [[nodiscard]] QString text() const { return currentText(); }
    void setText(const QString& t);

    void readProperties(const host::PropertyBag& bag, const host::Ambient& ambient) override;
    void writeProperties(host::PropertyBag& bag) const override;

    // The list offers what is stored now: its row source is read again when the file changed since
    // it was read (another copy renamed a court). Done as the user comes to the box (the focus), opens
    // its list and types into it, so that its completion never offers a name the file no longer has.
    void offerWhatIsStored();
    void showPopup() override;

signals:
    void Click(int area);
    void Change();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<data::RecordsetListModel> model_;
    bool loading_ = false;
    QString keptText_;
    // Where the caret and the selection stood as the list was read again under the user's typing.
    int keptCursor_ = -1;
    int keptSelectionStart_ = -1;
    int keptSelectionLength_ = 0;
};

} // namespace widgets
