#pragma once
// Qt models over the shared recordsets, so that grids, combos and pictures follow every reopen,
// filter, move and edit of the recordset they are bound to.

#include "Recordset.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <functional>
#include <map>

namespace data {

class DataEnvironment;

// A data grid's model: one row per visible row, every column of the recordset in its order.
// Captions, widths (twips) and hidden columns are set by column position, as windows do after
// binding; views read them through columnCaption/columnWidthTwips/isColumnHidden (and the header's
// DisplayRole and SizeHintRole) and follow columnSettingsChanged().
class RecordsetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { RawValueRole = Qt::UserRole + 1 }; // the field's QVariant as stored

    explicit RecordsetTableModel(Recordset* recordset, QObject* parent = nullptr);
    // Binds to a member of the data environment; a closed recordset is opened with its command
    // text, an open one is shown as it is.
    RecordsetTableModel(DataEnvironment& environment, const QString& member, QObject* parent = nullptr);
    ~RecordsetTableModel() override;

    [[nodiscard]] Recordset* recordset() const { return recordset_; }
    void setRecordset(Recordset* recordset);

    // The rows the recordset has read so far; the rest come in as the view scrolls to them.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setCaption(int column, const QString& caption);
    void setColumnWidthTwips(int column, int twips);
    void setColumnHidden(int column, bool hidden);
    [[nodiscard]] QString columnCaption(int column) const; // the field name unless set
    [[nodiscard]] int columnWidthTwips(int column) const;  // -1 unless set
    [[nodiscard]] bool isColumnHidden(int column) const;

    // A click on a row: moves the recordset's current row there, reads that row again as the file
    // holds it now (the list may have been read long before, and another copy or program changed
    // the row since), and raises RowSelected, so that whoever fills boxes from it shows what is
    // stored. Nothing when the recordset is closed, empty or the row is out of range. A row another
    // copy or program deleted leaves the list, none stands picked, and RowGone tells its key instead.
    void selectRow(int row);
    // The recordset's current row as a model row (-1 when none).
    [[nodiscard]] int currentRow() const;

    // The text a grid cell shows: dates dd/mm/yyyy, decimal comma, empty for null.
    [[nodiscard]] static QString displayText(const QVariant& value, FieldType type);
    // The text a field (named in any case) shows instead, for a value that is not null; the value
    // the model holds for the field is unchanged. Kept across recordsets.
    using FieldText = std::function<QString(const QVariant&)>;
    void setFieldText(const QString& field, FieldText text);

signals:
    void RowSelected(int row);
    void RowGone(qint64 key);
    void currentRowChanged(int row);
    void columnSettingsChanged();

private:
    void connectRecordset();
    struct ColumnSettings {
        QString caption;
        int widthTwips = -1;
        bool hidden = false;
    };
    QPointer<Recordset> recordset_;
    std::map<int, ColumnSettings> settings_;
    std::map<QString, FieldText> fieldTexts_; // by lower-case field name
    QMetaObject::Connection connections_[6];
};

// A data combo's model: the list field of every visible row of its row source (all of them read
// at every reopen). The bound field (the list field unless set) gives the bound text of a row.
class RecordsetListModel : public QAbstractListModel {
    Q_OBJECT
public:
    RecordsetListModel(Recordset* rowSource, const QString& listField, QObject* parent = nullptr);
    RecordsetListModel(DataEnvironment& environment, const QString& rowMember, const QString& listField,
                       QObject* parent = nullptr);
    ~RecordsetListModel() override;

    [[nodiscard]] Recordset* rowSource() const { return recordset_; }
    [[nodiscard]] const QString& listField() const { return listField_; }
    void setBoundField(const QString& field) { boundField_ = field; }
    [[nodiscard]] const QString& boundField() const {
        return boundField_.isEmpty() ? listField_ : boundField_;
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    [[nodiscard]] QString textAt(int row) const;        // the list field's text
    [[nodiscard]] QVariant boundValueAt(int row) const; // the bound field's value
    // The first row whose list text equals text, ignoring case; -1 when none.
    [[nodiscard]] int findText(const QString& text) const;

private:
    QPointer<Recordset> recordset_;
    QString listField_;
    QString boundField_;
};

// A text box bound to a field of a member's current row (the control panel's firm record):
// changed() whenever the shown value may differ (reopen, move, edit); write() assigns the field of
// the current row, which the recordset stores at update() only (a move or reopen drops it).
class FieldBinding : public QObject {
    Q_OBJECT
public:
    FieldBinding(Recordset* recordset, const QString& field, QObject* parent = nullptr);
    FieldBinding(DataEnvironment& environment, const QString& member, const QString& field,
                 QObject* parent = nullptr);
    [[nodiscard]] Recordset* recordset() const { return recordset_; }
    [[nodiscard]] const QString& field() const { return field_; }
    [[nodiscard]] QVariant value() const; // null when empty or at BOF/EOF
    [[nodiscard]] QString text() const;   // as a grid shows it; empty for null
    DbResult write(const QVariant& value);

signals:
    void changed();

private:
    QPointer<Recordset> recordset_;
    QString field_;
};

// A picture box bound to a binary field (the firm logo: member "datosgim", field "logogim"): the
// current row's bytes (BMP, GIF, JPEG, PNG) as an image, null when empty or unreadable.
class PictureBinding : public FieldBinding {
    Q_OBJECT
public:
    using FieldBinding::FieldBinding;
    [[nodiscard]] QImage image() const;
};

[[nodiscard]] QImage imageFromBytes(const QByteArray& bytes);

} // namespace data
