/*
 * Shows a Recordset to Qt as a table, a list or a single bound field, without copying its rows:
 * counts and values are asked of the recordset at each call, and its signals become the notices Qt
 * views need. The grid reads rows in steps as a view asks for them, while the list reads them all
 * when built. selectRow() moves the recordset's own current row, and the field bindings follow
 * that move through its signals. All cell text goes through displayText(), so a combo or a text
 * box reads like the grid. The recordset is held by QPointer, so one destroyed first leaves empty
 * models and bindings.
 */
#include "RecordsetModels.h"

#include "DataEnvironment.h"
#include "SpanishText.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QImageReader>
#include <QSize>
#include <QTime>
#include <cmath>

namespace data {

namespace {

// Returns null when the environment gives no recordset for the member; the constructors below
// accept that. The result of opening is dropped, so a member that fails to open is still bound and
// simply has no columns in a grid.
Recordset* boundMember(DataEnvironment& environment, const QString& member) {
    Recordset* rs = environment.recordset(member);
    // A control bound to a closed member opens it with the command's stored text; an open one is
    // shown as it stands.
    if (rs && !rs->isOpen()) (void)rs->ensureOpen();
    return rs;
}

} // namespace

// --- RecordsetTableModel ----------------------------------------------------------------------

RecordsetTableModel::RecordsetTableModel(Recordset* recordset, QObject* parent)
    : QAbstractTableModel(parent) {
    setRecordset(recordset);
}

RecordsetTableModel::RecordsetTableModel(DataEnvironment& environment, const QString& member, QObject* parent)
    : QAbstractTableModel(parent) {
    setRecordset(boundMember(environment, member));
}

// Gives back the hold taken in setRecordset(). The pointer is already null if the recordset was
// destroyed first.
RecordsetTableModel::~RecordsetTableModel() {
    if (recordset_) recordset_->releaseView();
}

// Rebinds inside one model reset, since rows and columns may both differ. The old signals are cut
// first, so the old recordset can't start a nested reset. Captions, widths and hidden flags go,
// being keyed by column position, and must be set again after this call; the field texts stay,
// being keyed by name.
void RecordsetTableModel::setRecordset(Recordset* recordset) {
    beginResetModel();
    for (auto& c : connections_)
        disconnect(c);
    if (recordset_) recordset_->releaseView();
    recordset_ = recordset;
    if (recordset_) recordset_->holdView();
    settings_.clear();
    connectRecordset();
    endResetModel();
}

void RecordsetTableModel::connectRecordset() {
    if (!recordset_) return;
    // A Qt reset must be closed by its matching end, so this pair relies on the recordset raising
    // aboutToReset before its rows change and reset once they have.
    connections_[0] = connect(recordset_, &Recordset::aboutToReset, this, [this] { beginResetModel(); });
    connections_[1] = connect(recordset_, &Recordset::reset, this, [this] { endResetModel(); });
    connections_[2] = connect(recordset_, &Recordset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connections_[3] =
        connect(recordset_, &Recordset::currentRowChanged, this, &RecordsetTableModel::currentRowChanged);
    // first and last are both inclusive, as beginInsertRows() takes them: 512 rows added to 1000
    // are announced as 1000 to 1511.
    connections_[4] = connect(recordset_, &Recordset::rowsAboutToBeAppended, this,
                              [this](int first, int last) { beginInsertRows({}, first, last); });
    connections_[5] = connect(recordset_, &Recordset::rowsAppended, this, [this] { endInsertRows(); });
}

// A valid parent is a cell, and cells of a flat table have no children; without the check a view
// could take the rows as nested under each cell.
int RecordsetTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !recordset_) return 0;
    return recordset_->fetchedCount();
}

bool RecordsetTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && recordset_ && recordset_->hasMoreRows();
}

void RecordsetTableModel::fetchMore(const QModelIndex& parent) {
    // Inserts nothing itself: the rows read are announced through the append signals connected
    // above. A second beginInsertRows() here would count them twice.
    if (canFetchMore(parent)) (void)recordset_->fetchMore(512);
}

int RecordsetTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !recordset_ || !recordset_->isOpen()) return 0;
    return recordset_->fieldCount();
}

// The yes/no test comes before the switch because such a field may arrive as a plain number: -1
// and 1 both read "Verdadero", 0 reads "Falso".
QString RecordsetTableModel::displayText(const QVariant& value, FieldType type) {
    if (!value.isValid() || value.isNull()) return {};
    // A yes/no field reads as the Spanish runtime wrote a boolean.
    if (type == FieldType::YesNo && value.canConvert<int>())
        return value.toInt() != 0 ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0,3 and 1234.5 as 1234,5,
    // with no thousands separator. From 1e15 up the 'g' format turns to an exponent, 1e+15.
    case QMetaType::Double:
        // As the old grid showed a number: no rounding, decimal comma.
        return QString::number(value.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    case QMetaType::QByteArray:
        return QStringLiteral("<binario>");
    default:
        return value.toString();
    }
}

QVariant RecordsetTableModel::data(const QModelIndex& index, int role) const {
    if (!recordset_ || !index.isValid()) return {};
    const QVariant v = recordset_->valueAt(index.row(), index.column());
    switch (role) {
    // A text set by setFieldText() wins over the usual format. Names are compared in lower case,
    // as they are stored. A null skips the function and shows empty, so the function needs no null
    // case.
    case Qt::DisplayRole:
        if (!fieldTexts_.empty() && !v.isNull())
            if (const auto text = fieldTexts_.find(recordset_->fieldName(index.column()).toLower());
                text != fieldTexts_.end())
                return text->second(v);
        return displayText(v, recordset_->fieldType(index.column()));
    case Qt::EditRole:
    case RawValueRole:
        return v;
    default:
        return {};
    }
}

QVariant RecordsetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return columnCaption(section);
    if (role == Qt::SizeHintRole) {
        const int twips = columnWidthTwips(section);
        // 15 twips make one pixel at 96 dpi, so 1500 twips give 100 pixels and 1000 give 67. The
        // height of -1 leaves that side unset.
        if (twips >= 0) return QSize(int(std::nearbyint(twips / 15.0)), -1);
    }
    return {};
}

// Replaces an earlier text for the same field. The function must be callable, as data() calls
// whatever is stored. Only the display role is announced, since the edit and raw values stay as
// they were; with no cells there is nothing to announce.
void RecordsetTableModel::setFieldText(const QString& field, FieldText text) {
    fieldTexts_[field.toLower()] = std::move(text);
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

void RecordsetTableModel::setCaption(int column, const QString& caption) {
    settings_[column].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
    emit columnSettingsChanged();
}

void RecordsetTableModel::setColumnWidthTwips(int column, int twips) {
    settings_[column].widthTwips = twips;
    emit headerDataChanged(Qt::Horizontal, column, column);
    emit columnSettingsChanged();
}

// Raises no headerDataChanged, because headerData() gives nothing that depends on the hidden flag.
void RecordsetTableModel::setColumnHidden(int column, bool hidden) {
    settings_[column].hidden = hidden;
    emit columnSettingsChanged();
}

QString RecordsetTableModel::columnCaption(int column) const {
    auto it = settings_.find(column);
    // Tests for null, not empty: a caption set to "" gives a blank heading, while a column that
    // only had its width set has a null caption and falls back to the field name.
    if (it != settings_.end() && !it->second.caption.isNull()) return it->second.caption;
    return recordset_ ? recordset_->fieldName(column) : QString();
}

int RecordsetTableModel::columnWidthTwips(int column) const {
    auto it = settings_.find(column);
    return it != settings_.end() ? it->second.widthTwips : -1;
}

bool RecordsetTableModel::isColumnHidden(int column) const {
    auto it = settings_.find(column);
    return it != settings_.end() && it->second.hidden;
}

void RecordsetTableModel::selectRow(int row) {
    if (!recordset_ || !recordset_->isOpen() || row < 0 || row >= rowCount()) return;
    if (!recordset_->moveToRow(row)) return;
    // The key is taken before the row is read again, because once a deleted row has left the list
    // the current key would no longer be its own.
    const std::optional<std::int64_t> key = recordset_->currentKey();
    bool gone = false;
    if (!recordset_->refreshCurrentRow(&gone).ok()) return; // told by the recordset
    if (gone) {
        // A row without a key is reported as 0. Returning here keeps RowSelected from following
        // for a row that is no longer there.
        emit RowGone(key.value_or(0));
        return;
    }
    emit RowSelected(row);
}

int RecordsetTableModel::currentRow() const {
    return recordset_ ? recordset_->currentRow() : -1;
}

// --- RecordsetListModel -----------------------------------------------------------------------

RecordsetListModel::RecordsetListModel(Recordset* rowSource, const QString& listField, QObject* parent)
    : QAbstractListModel(parent), recordset_(rowSource), listField_(listField) {
    if (!recordset_) return;
    // Reset and append signals are connected before fetchAll() below, so the rows it brings in are
    // announced like later ones.
    connect(recordset_, &Recordset::aboutToReset, this, [this] { beginResetModel(); });
    connect(recordset_, &Recordset::reset, this, [this] { endResetModel(); });
    connect(recordset_, &Recordset::rowsAboutToBeAppended, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(recordset_, &Recordset::rowsAppended, this, [this] { endInsertRows(); });
    // Paired with releaseAllRows() in the destructor. A combo searches its whole list by text, so
    // it can't work from a partly read one as the grid does.
    recordset_->holdAllRows();
    recordset_->fetchAll();
    connect(recordset_, &Recordset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount()) emit dataChanged(index(row), index(row));
    });
}

RecordsetListModel::RecordsetListModel(DataEnvironment& environment, const QString& rowMember,
                                       const QString& listField, QObject* parent)
    : RecordsetListModel(boundMember(environment, rowMember), listField, parent) {}

RecordsetListModel::~RecordsetListModel() {
    if (recordset_) recordset_->releaseAllRows();
}

int RecordsetListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !recordset_) return 0;
    return recordset_->fetchedCount();
}

QString RecordsetListModel::textAt(int row) const {
    if (!recordset_) return {};
    const int column = recordset_->fieldIndex(listField_);
    return RecordsetTableModel::displayText(recordset_->valueAt(row, column), recordset_->fieldType(column));
}

QVariant RecordsetListModel::boundValueAt(int row) const {
    if (!recordset_) return {};
    return recordset_->valueAt(row, boundField());
}

// Compares the text as shown, so a date is found by its dd/MM/yyyy form. It formats row after row
// until one matches, and of duplicates the first wins.
int RecordsetListModel::findText(const QString& text) const {
    for (int r = 0; r < rowCount(); ++r)
        if (spanish::equalsIgnoringCase(textAt(r), text)) return r;
    return -1;
}

// Unlike the grid, the edit role gives the formatted text too; the bound value is under UserRole.
QVariant RecordsetListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return textAt(index.row());
    if (role == Qt::UserRole) return boundValueAt(index.row());
    return {};
}

// --- FieldBinding -----------------------------------------------------------------------------

FieldBinding::FieldBinding(Recordset* recordset, const QString& field, QObject* parent)
    : QObject(parent), recordset_(recordset), field_(field) {
    if (!recordset_) return;
    // Qt lets changed() drop the row numbers these signals carry. A change to another row
    // therefore raises it as well, and listeners should read the value again rather than assume it
    // differs.
    connect(recordset_, &Recordset::reset, this, &FieldBinding::changed);
    connect(recordset_, &Recordset::currentRowChanged, this, &FieldBinding::changed);
    connect(recordset_, &Recordset::rowChanged, this, &FieldBinding::changed);
}

FieldBinding::FieldBinding(DataEnvironment& environment, const QString& member, const QString& field,
                           QObject* parent)
    : FieldBinding(boundMember(environment, member), field, parent) {}

QVariant FieldBinding::value() const {
    return recordset_ ? recordset_->value(field_) : QVariant();
}

QString FieldBinding::text() const {
    if (!recordset_) return {};
    return RecordsetTableModel::displayText(value(), recordset_->fieldType(recordset_->fieldIndex(field_)));
}

// Without a recordset this returns a failure naming the field, while value() and text() merely
// give empty results.
DbResult FieldBinding::write(const QVariant& value) {
    if (!recordset_) return DbResult::failure(QStringLiteral("El campo %1 no está enlazado.").arg(field_));
    return recordset_->setValue(field_, value);
}

// --- PictureBinding ---------------------------------------------------------------------------

QImage PictureBinding::image() const {
    return imageFromBytes(value().toByteArray());
}

// The bytes tell the format, as a database field has no file name or extension to go by. QBuffer
// needs a non-const array, hence the copy, which shares its data with the original. Bytes that
// can't be decoded give a null image, the same as empty ones.
QImage imageFromBytes(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    return image;
}

} // namespace data

// Its meta-object code lives with it, so that a program using the data environment without
// models (torvane --check) links neither the models nor the graphics library behind them.
#include "moc_RecordsetModels.cpp"
