#include "Recordset.h"

#include "Connection.h"
#include "Schema.h"
#include "SearchKeys.h"
#include "SpanishText.h"
#include "StoredDates.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTime>
#include <QTimer>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace data {

// One stored field: its SQLite storage class and payload (integer, double bits, or an arena
// offset for text and bytes). Text is kept as UTF-8 and turned into QString only when read.
// A text or bytes no longer than the payload are kept in it: a list's codes, numbers written as
// text, short names and abbreviations (a client's number, postcode, document and its number) so
// take no room beside their cells.
struct Recordset::Cell {
    std::uint8_t kind = SQLITE_NULL;
    std::uint32_t length = 0;
    std::int64_t payload = 0;

    void holdBytes(const void* bytes, std::size_t n, ByteBlocks& arena) {
        length = std::uint32_t(n);
        if (n <= sizeof payload) {
            if (n > 0) std::memcpy(&payload, bytes, n);
        } else {
            payload = arena.add(bytes, n);
        }
    }
    [[nodiscard]] const char* bytes(const ByteBlocks& arena) const {
        return length <= sizeof payload ? reinterpret_cast<const char*>(&payload) : arena.at(payload);
    }
};

struct Recordset::Column {
    QString name;
    QString originColumn; // the table's column this field comes from ("" for computed fields)
    FieldType type = FieldType::Unknown;
    bool isKey = false;
};

// The statement of the last open while rows are still to be read, on a reading connection of its
// own (Connection::takeReadingConnection), which goes back to the connection with the statement's end.
struct Recordset::Reader {
    Connection::KeptStatement st;
    // A list read in two statements (BoundStatement): `st` gives the keys, `lookup` the rows of a
    // batch of them, in one read transaction of the reading connection.
    Connection::KeptStatement lookup;
    // The keys after the first page's, when `st` gives only those (keysInTwoParts()).
    Connection::KeptStatement keysRest;
    RowsLookedUp looked;
    bool inTransaction = false;
    int offset = 0;     // 1 when the hidden row id comes first
    int keyColumn = -1; // the result column holding the key (without the offset)
    Connection* connection = nullptr;
    sqlite3* reading = nullptr;
    QString failure;       // the message of a step that failed, read before the statement went
    std::int64_t rows = 0; // the rows read
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        // The statements go back (reset: their read ends) before their reading connection does.
        st.reset();
        keysRest.reset();
        lookup.reset();
        if (inTransaction) sqlite3_exec(reading, "COMMIT", nullptr, nullptr, nullptr);
        if (reading) connection->giveBackReadingConnection(reading, rows);
    }
    // The statement whose columns hold the row a step gave.
    [[nodiscard]] sqlite3_stmt* row() const { return lookup ? lookup.get() : st.get(); }
    // The next row: SQLITE_ROW, SQLITE_DONE or the failure.
    int step() { return lookup ? looked.step() : sqlite3_step(st.get()); }
};

namespace {
// Rows an open reads at once (a listing's page of 60 rows, a grid's screenful: what the user waits
// for), and rows a grid reads as it scrolls. The rest is read once the user has looked a while.
constexpr int kFirstRows = 64;
constexpr int kMoreRows = 512;
// The rest of a list is read in slices of this many milliseconds, between the user's events.
constexpr int kSliceMs = 10;
} // namespace

struct Recordset::Edit {
    bool adding = false;
    int previousCurrent = -1;
    std::map<int, QVariant> values; // column -> storage value (qlonglong, double, QString, QByteArray, null)
};

namespace {

const QString kHiddenKey = QStringLiteral("__torvane_rowid");

// "YYYY-MM-DD", optionally followed by a time.
QDate parseIsoDate(const char* p, std::size_t n) {
    if (n < 10 || p[4] != '-' || p[7] != '-') return {};
    const int y = dates::asciiDigits(p, 4), m = dates::asciiDigits(p + 5, 2),
              d = dates::asciiDigits(p + 8, 2);
    if (y < 0 || m < 0 || d < 0) return {};
    return QDate(y, m, d);
}

QTime parseIsoTime(const char* p, std::size_t n) {
    if (n < 5 || p[2] != ':') return {};
    const int h = dates::asciiDigits(p, 2), mi = dates::asciiDigits(p + 3, 2);
    int s = 0;
    if (n >= 8 && p[5] == ':') s = dates::asciiDigits(p + 6, 2);
    if (h < 0 || mi < 0 || s < 0) return {};
    return QTime(h, mi, s);
}

QDateTime parseIsoDateTime(const char* p, std::size_t n) {
    const QDate d = parseIsoDate(p, n);
    if (!d.isValid()) return {};
    QTime t(0, 0);
    if (n > 11) t = parseIsoTime(p + 11, n - 11);
    return QDateTime(d, t.isValid() ? t : QTime(0, 0));
}

// A text typed or read as a date: ISO, or the user's dd/mm/yyyy (d/m/yy accepted).
QDate parseUserDate(const QString& text) {
    const QString t = text.trimmed();
    const QByteArray u = t.toUtf8();
    if (QDate d = parseIsoDate(u.constData(), std::size_t(u.size())); d.isValid()) return d;
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{2}|\\d{4})$"));
    const auto m = dmy.match(t);
    if (!m.hasMatch()) return {};
    int y = m.captured(3).toInt();
    if (m.captured(3).size() == 2) y += (y < 50) ? 2000 : 1900;
    return QDate(y, m.captured(2).toInt(), m.captured(1).toInt());
}

std::optional<double> parseNumber(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// The value a caller sees, from a storage value.
QVariant present(const QVariant& stored, FieldType type) {
    if (!stored.isValid() || stored.isNull()) return {};
    const bool isText = stored.typeId() == QMetaType::QString;
    switch (type) {
    case FieldType::Date:
        // The program's own form, or a date another program wrote in a form of its own where it is
        // one; an unreadable value is shown as what it is.
        if (const auto read = dates::readStored(stored)) return read->date();
        return stored;
    case FieldType::Time:
        if (isText) {
            const QByteArray u = stored.toString().toUtf8();
            if (QTime t = parseIsoTime(u.constData(), std::size_t(u.size())); t.isValid()) return t;
        }
        return stored;
    case FieldType::DateTime:
        if (const auto read = dates::readStored(stored)) return *read;
        return stored;
    case FieldType::YesNo:
        if (stored.typeId() == QMetaType::LongLong) return int(stored.toLongLong());
        return stored;
    case FieldType::Real:
        if (stored.typeId() == QMetaType::LongLong) return stored.toDouble();
        return stored;
    case FieldType::Binary:
        if (isText) return stored.toString().toUtf8();
        return stored;
    default:
        return stored;
    }
}

bool isTrueText(const QString& t) {
    const QString s = t.trimmed().toLower();
    return s == QLatin1String("true") || s == QLatin1String("verdadero") || s == QLatin1String("sí") ||
           s == QLatin1String("si") || s == QLatin1String("yes");
}

bool isFalseText(const QString& t) {
    const QString s = t.trimmed().toLower();
    return s.isEmpty() || s == QLatin1String("false") || s == QLatin1String("falso") ||
           s == QLatin1String("no");
}

// Turns a value written by a window into the value to store in a column of the given kind.
std::optional<QVariant> toStorage(const QVariant& v, FieldType type) {
    if (!v.isValid() || v.isNull()) return type == FieldType::YesNo ? QVariant(qlonglong(0)) : QVariant();
    const int id = v.typeId();
    const bool isText = id == QMetaType::QString;
    switch (type) {
    case FieldType::YesNo:
        if (id == QMetaType::Bool) return QVariant(qlonglong(v.toBool() ? -1 : 0));
        if (isText) {
            if (isFalseText(v.toString())) return QVariant(qlonglong(0));
            if (isTrueText(v.toString())) return QVariant(qlonglong(-1));
            if (auto n = parseNumber(v.toString())) return QVariant(qlonglong(*n != 0 ? -1 : 0));
            return std::nullopt;
        }
        if (v.canConvert<double>()) return QVariant(qlonglong(v.toDouble() != 0 ? -1 : 0));
        return std::nullopt;
    case FieldType::Integer:
        if (id == QMetaType::Bool) return QVariant(qlonglong(v.toBool() ? -1 : 0));
        if (id == QMetaType::Double || id == QMetaType::Float)
            return QVariant(qlonglong(std::llround(v.toDouble())));
        if (isText) {
            if (v.toString().trimmed().isEmpty()) return QVariant();
            auto n = parseNumber(v.toString());
            if (!n) return std::nullopt;
            return QVariant(qlonglong(std::llround(*n)));
        }
        if (id == QMetaType::QDate || id == QMetaType::QByteArray) return std::nullopt;
        {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (!ok) return std::nullopt;
            return QVariant(n);
        }
    case FieldType::Real:
        if (isText) {
            if (v.toString().trimmed().isEmpty()) return QVariant();
            auto n = parseNumber(v.toString());
            if (!n) return std::nullopt;
            return QVariant(*n);
        }
        if (id == QMetaType::QDate || id == QMetaType::QByteArray) return std::nullopt;
        {
            bool ok = false;
            const double n = v.toDouble(&ok);
            if (!ok) return std::nullopt;
            return QVariant(n);
        }
    case FieldType::Date: {
        QDate d;
        if (id == QMetaType::QDate)
            d = v.toDate();
        else if (id == QMetaType::QDateTime)
            d = v.toDateTime().date();
        else if (isText) {
            if (v.toString().trimmed().isEmpty()) return QVariant();
            d = parseUserDate(v.toString());
        }
        if (!d.isValid()) return std::nullopt;
        return QVariant(d.toString(Qt::ISODate));
    }
    case FieldType::Time: {
        QTime t;
        if (id == QMetaType::QTime)
            t = v.toTime();
        else if (id == QMetaType::QDateTime)
            t = v.toDateTime().time();
        else if (isText) {
            if (v.toString().trimmed().isEmpty()) return QVariant();
            const QByteArray u = v.toString().trimmed().toUtf8();
            t = parseIsoTime(u.constData(), std::size_t(u.size()));
        }
        if (!t.isValid()) return std::nullopt;
        return QVariant(t.toString(QStringLiteral("HH:mm:ss")));
    }
    case FieldType::DateTime: {
        QDateTime t;
        if (id == QMetaType::QDateTime)
            t = v.toDateTime();
        else if (id == QMetaType::QDate)
            t = QDateTime(v.toDate(), QTime(0, 0));
        else if (isText) {
            if (v.toString().trimmed().isEmpty()) return QVariant();
            const QByteArray u = v.toString().trimmed().toUtf8();
            t = parseIsoDateTime(u.constData(), std::size_t(u.size()));
        }
        if (!t.isValid()) return std::nullopt;
        return QVariant(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    case FieldType::Binary:
        if (id == QMetaType::QByteArray) return v;
        if (isText) return QVariant(v.toString().toUtf8());
        return std::nullopt;
    case FieldType::Text:
        if (id == QMetaType::QDate) return QVariant(v.toDate().toString(QStringLiteral("dd/MM/yyyy")));
        if (id == QMetaType::Bool) return QVariant(QString::number(v.toBool() ? -1 : 0));
        if (id == QMetaType::QByteArray) return QVariant(QString::fromUtf8(v.toByteArray()));
        return QVariant(v.toString());
    case FieldType::Unknown:
        if (id == QMetaType::Bool) return QVariant(qlonglong(v.toBool() ? -1 : 0));
        if (id == QMetaType::QDate) return QVariant(v.toDate().toString(Qt::ISODate));
        if (id == QMetaType::QByteArray || id == QMetaType::Double || id == QMetaType::LongLong) return v;
        if (id == QMetaType::Int) return QVariant(v.toLongLong());
        return QVariant(v.toString());
    }
    return std::nullopt;
}

bool isBlank(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return true;
    if (v.typeId() == QMetaType::QString) return v.toString().isEmpty();
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray().isEmpty();
    return false;
}

bool isNumber(const QVariant& v) {
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
}

// Whether two values as a table stores them (see toStorage) are the same value of a column of that
// kind to the user: an empty text is no value, a yes is any number but 0, a date its day.
bool sameStored(const QVariant& a, const QVariant& b, FieldType type) {
    if (isBlank(a) || isBlank(b)) return isBlank(a) && isBlank(b);
    if (isNumber(a) && isNumber(b)) {
        if (type == FieldType::YesNo) return (a.toDouble() != 0) == (b.toDouble() != 0);
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong)
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    const QString ta = a.toString(), tb = b.toString();
    if (type == FieldType::Date || type == FieldType::DateTime || type == FieldType::Time) {
        // An older file may hold a date with a time of midnight, or a time without seconds, and
        // another program a date in a form of its own.
        const QVariant pa = present(a, type), pb = present(b, type);
        if (pa.typeId() != QMetaType::QString && pa.metaType() == pb.metaType()) return pa == pb;
    }
    return ta == tb;
}

// Inserts the hidden row id after the leading SELECT, so rows of tables without a key can be
// written back. Only plain "select [*|columns] from one table" statements qualify.
QString withHiddenKey(const QString& sql, const QString& qualifier) {
    static const QRegularExpression lead(QStringLiteral("^\\s*select(?=[\\s*])"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression distinct(QStringLiteral("^\\s*select\\s+distinct\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Where the hidden row id goes in the statements opened last (-1: nowhere): a list opened again
    // is not matched against the patterns again.
    thread_local RecentFirst<std::pair<QString, qsizetype>, 64> heads;
    const auto* head = heads.find([&](const auto& h) { return h.first == sql; });
    if (!head) {
        ++textsMatchedOnThisThread;
        const auto m = lead.match(sql);
        head = &heads.keep(
            {sql, !m.hasMatch() || distinct.match(sql).hasMatch() ? qsizetype(-1) : m.capturedEnd()});
    }
    const qsizetype end = head->second;
    if (end < 0) return {};
    const QString key = qualifier.isEmpty() ? QStringLiteral("rowid") : qualifier + QStringLiteral(".rowid");
    return sql.left(end) + QStringLiteral(" %1 AS \"%2\", ").arg(key, kHiddenKey) + sql.mid(end);
}

// Copies one column of the current result row into a snapshot cell, its text or bytes into the cell
// or the arena. The column is read through its value object, one call into the engine per cell
// instead of three: such a value may be read like this only on the connection's own thread, which
// is the only one that ever uses it (the connection is opened without mutexes).
template <class Cell> void fetchCell(sqlite3_stmt* st, int i, Cell& cell, ByteBlocks& arena) {
    sqlite3_value* value = sqlite3_column_value(st, i);
    cell.kind = std::uint8_t(sqlite3_value_type(value));
    switch (cell.kind) {
    case SQLITE_INTEGER:
        cell.payload = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(value);
        std::memcpy(&cell.payload, &d, sizeof d);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* p = cell.kind == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value))
                                                 : sqlite3_value_blob(value);
        cell.holdBytes(p, std::size_t(sqlite3_value_bytes(value)), arena);
        break;
    }
    default:
        break;
    }
}

struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

// A reading connection taken for one open, given back unless the open hands it to its reader.
struct ReadingConnection {
    Connection& connection;
    sqlite3* db = nullptr;
    explicit ReadingConnection(Connection& c) : connection(c) {}
    ReadingConnection(const ReadingConnection&) = delete;
    ReadingConnection& operator=(const ReadingConnection&) = delete;
    ~ReadingConnection() { connection.giveBackReadingConnection(db); }
    void giveBack() {
        connection.giveBackReadingConnection(db);
        db = nullptr;
    }
};

} // namespace

Recordset::Recordset(Connection& connection, QString name, QString commandText, bool readOnly,
                     QObject* parent)
    : QObject(parent), connection_(connection), name_(std::move(name)), commandText_(std::move(commandText)),
      readOnly_(readOnly) {
    setObjectName(name_);
    rest_ = new QTimer(this);
    rest_->setSingleShot(true);
    connect(rest_, &QTimer::timeout, this, &Recordset::readTheRest);
}

Recordset::~Recordset() {
    if (open_) releaseRows();
    if (reader_) connection_.removePendingReader(this);
}

DbResult Recordset::fail(const QString& message) {
    lastError_ = message;
    emit errorOccurred(message);
    return DbResult::failure(message);
}

// --- open / close ----------------------------------------------------------------------------

DbResult Recordset::ensureOpen() {
    if (open_) return {};
    return open();
}

void Recordset::close() {
    const bool wasOpen = open_;
    if (wasOpen) releaseRows();
    if (wasOpen) emit aboutToReset();
    edit_.reset();
    finishReader();
    open_ = false;
    columns_.clear();
    cells_.clear();
    keys_.clear();
    arena_.clear();
    storedRows_ = 0;
    visible_.clear();
    deleted_.clear();
    filtered_ = false;
    filter_.clear();
    filterColumn_ = -1;
    filterValue_ = QVariant();
    table_.clear();
    keyColumn_.clear();
    keyResultColumn_ = -1;
    hiddenKey_ = false;
    current_ = -1;
    if (wasOpen) {
        emit reset();
        emit currentRowChanged(-1);
    }
}

DbResult Recordset::open(const QString& sql, const QVariantList& params) {
    close(); // a pending edit goes with the old rows: only update() stores it
    lastError_.clear();
    readingTheRest_ = false;
    source_ = sql.trimmed().isEmpty() ? commandText_ : sql;
    params_ = params;
    const DbResult opened =
        connection_.readWhereTheKeysCover([this](KeysCover* cover) { return openOnce(cover); });
    // A failure of the transaction around the last try (the file's write lock not had) is told as the
    // list's own.
    if (!opened.ok() && lastError_.isEmpty()) return fail(opened.message());
    return opened;
}

DbResult Recordset::openOnce(KeysCover* cover) {
    const QVariantList& params = params_;
    BoundStatement statement;
    if (auto r = connection_.throughTheGate(source_, params, &statement); !r.ok()) return fail(r.message());
    // Taken before the read begins (and after the gate's keying, the list's own): a commit between
    // the two leaves the list counted as older than it is, read again once more rather than never.
    openedAt_ = connection_.fileMarkAtTheGate();
    // Rows are read beside the program's connection, so that no statement of it stays open while
    // the rest of the rows wait to be read (see Connection.h); inside a transaction, which the rows
    // must see, and for a statement that writes, they are read on the program's connection, whole.
    ReadingConnection reading(connection_);
    const bool twoSteps = !statement.lookup.isEmpty();
    if (!connection_.inTransaction())
        reading.db = connection_.takeReadingConnectionAfterTheGate(twoSteps ? statement.keys : statement.sql);
    Connection::KeptStatement stmt;
    // A list of rows looked up behind their keys is read in its two statements on a reading
    // connection (SearchKeys.h): no statistics can make its lookups read a table whole.
    Connection::KeptStatement lookup;
    // Keys sorted whole (the listing's index not made yet: the first seconds after an update of a
    // large firm) are sorted for the first page alone at the open, the rest once they are asked for.
    Connection::KeptStatement keysRest;
    if (reading.db && twoSteps) {
        const auto parts = allRowsHolders_ == 0 ? keysInTwoParts(statement.keys, kFirstRows) : std::nullopt;
        stmt = connection_.keptStatement(reading.db, parts ? parts->first : statement.keys);
        if (stmt && parts) {
            keysRest = connection_.keptStatement(reading.db, parts->second);
            if (!keysRest) stmt = connection_.keptStatement(reading.db, statement.keys);
        }
        if (parts) connection_.readingKeysWhole(reading.db);
        if (stmt) lookup = connection_.keptStatement(reading.db, statement.lookup);
        if (!lookup) {
            stmt.reset();
            keysRest.reset();
        }
    }
    if (reading.db && !stmt) {
        stmt = connection_.keptStatement(reading.db, statement.sql);
        if (!stmt || sqlite3_column_count(stmt.get()) == 0 || !sqlite3_stmt_readonly(stmt.get())) {
            stmt.reset();
            reading.giveBack();
        }
    }
    if (!stmt) {
        sqlite3_stmt* st = nullptr;
        if (auto r = connection_.prepare(statement.sql, &st); !r.ok()) return fail(r.message());
        stmt = Connection::KeptStatement(&connection_, st, false);
    }
    sqlite3* const db = sqlite3_db_handle(stmt.get());
    // The list reads in a read begun now, in which its keys cover every row.
    Connection::HeldRead held;
    if ((*cover = connection_.beginTheRead(stmt.get(), statement.sql, &held)) != KeysCover::Yes) return {};
    // The statement whose columns the rows have: after the row id, in the lookup.
    sqlite3_stmt* const rowsOf = lookup ? lookup.get() : stmt.get();
    const int shift = lookup ? 1 : 0;

    const int columnCount = sqlite3_column_count(rowsOf) - shift;
    if (columnCount == 0) {
        // A statement without rows (delete, update ...): run it; the recordset stays closed.
        if (auto r = connection_.bind(stmt.get(), statement.params); !r.ok()) return fail(r.message());
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) return fail(connection_.failureMessage());
        return {};
    }

    // Which table the rows come from, and whether its key is among the columns.
    QString table;
    bool oneTable = true;
    for (int c = 0; c < columnCount; ++c) {
        const char* t = sqlite3_column_table_name(rowsOf, c + shift);
        if (!t) {
            oneTable = false;
            break;
        }
        if (table.isEmpty())
            table = QString::fromUtf8(t);
        else if (table.compare(QString::fromUtf8(t), Qt::CaseInsensitive) != 0)
            oneTable = false;
    }
    int keyColumn = -1;
    if (oneTable && !table.isEmpty()) {
        for (int c = 0; c < columnCount && keyColumn < 0; ++c) {
            const char* origin = sqlite3_column_origin_name(rowsOf, c + shift);
            const char* declared = nullptr;
            int notNull = 0, primaryKey = 0, autoinc = 0;
            if (origin &&
                sqlite3_table_column_metadata(db, sqlite3_column_database_name(rowsOf, c + shift),
                                              table.toUtf8().constData(), origin, &declared, nullptr,
                                              &notNull, &primaryKey, &autoinc) == SQLITE_OK &&
                primaryKey && declared && QByteArray(declared).toUpper() == "INTEGER")
                keyColumn = c;
        }
    }
    // The statement with the hidden row id, when the rows have no key of their own (kept where the
    // list's own would have been: on a reading connection, outside a transaction).
    Connection::KeptStatement keyed;
    if (!lookup && oneTable && !table.isEmpty() && keyColumn < 0) {
        for (const QString& qualifier : {QString(), QStringLiteral("\"%1\"").arg(table)}) {
            const QString sqlWithKey = withHiddenKey(statement.sql, qualifier);
            if (sqlWithKey.isEmpty()) break;
            Connection::KeptStatement withKey;
            if (reading.db) {
                withKey = connection_.keptStatement(db, sqlWithKey);
            } else {
                sqlite3_stmt* st = nullptr;
                const QByteArray u = sqlWithKey.toUtf8();
                if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK) {
                    sqlite3_finalize(st);
                    st = nullptr;
                }
                withKey = Connection::KeptStatement(&connection_, st, false);
            }
            if (withKey && sqlite3_column_count(withKey.get()) == columnCount + 1) {
                const char* t0 = sqlite3_column_table_name(withKey.get(), 0);
                if (t0 && table.compare(QString::fromUtf8(t0), Qt::CaseInsensitive) == 0) {
                    keyed = std::move(withKey);
                    break;
                }
            }
        }
    }
    sqlite3_stmt* st = lookup ? lookup.get() : keyed ? keyed.get() : stmt.get();
    const int offset = lookup || keyed ? 1 : 0;

    if (lookup) {
        if (auto r = connection_.bind(stmt.get(), statement.keyParams); !r.ok()) return fail(r.message());
        if (keysRest)
            if (auto r = connection_.bind(keysRest.get(), statement.keyParams); !r.ok())
                return fail(r.message());
        const int first = (1 + statement.keyValues) * kRowsLookedUpAtOnce + 1;
        for (int i = 0; i < statement.lookupParams.size(); ++i)
            if (bindValue(lookup.get(), first + i, statement.lookupParams[i]) != SQLITE_OK)
                return fail(connection_.failureMessage(db));
    } else if (auto r = connection_.bind(st, statement.params); !r.ok()) {
        return fail(r.message());
    }

    std::vector<Column> columns(static_cast<std::size_t>(columnCount));
    for (int c = 0; c < columnCount; ++c) {
        Column& col = columns[std::size_t(c)];
        col.name = QString::fromUtf8(sqlite3_column_name(st, c + offset));
        if (const char* o = sqlite3_column_origin_name(st, c + offset))
            col.originColumn = QString::fromUtf8(o);
        col.type = schema::typeFromDeclared(sqlite3_column_decltype(st, c + offset));
        col.isKey = c == keyColumn;
    }

    // The first rows now, the rest as they are needed.
    columns_ = std::move(columns);
    auto reader = std::make_unique<Reader>();
    reader->st = keyed ? std::move(keyed) : std::move(stmt);
    if (lookup) {
        reader->looked = RowsLookedUp(reader->st.get(), lookup.get(), statement.keyValues, keysRest.get(),
                                      keysRest ? kFirstRows : 0);
        reader->lookup = std::move(lookup);
        reader->keysRest = std::move(keysRest);
        // The keys and the rows looked up behind them are read in one read of the file.
        reader->inTransaction = sqlite3_exec(reading.db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    reader->offset = offset;
    reader->keyColumn = keyColumn;
    reader->connection = &connection_;
    std::swap(reader->reading, reading.db);
    // Read on the program's connection, the rows are read whole now (a statement that writes as it
    // returns rows runs to its end at once too).
    const bool whole = !reader->reading || allRowsHolders_ > 0;
    reader_ = std::move(reader);
    open_ = true;
    const int rc = readRows(whole ? std::numeric_limits<int>::max() : kFirstRows);
    // The list's statement holds its read now.
    held.reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const QString message = lastReadFailure_;
        finishReader();
        open_ = false;
        columns_.clear();
        cells_.clear();
        keys_.clear();
        arena_.clear();
        storedRows_ = 0;
        deleted_.clear();
        return fail(message);
    }
    if (reader_) {
        connection_.addPendingReader(this, [this] {
            fetchAll();
            // Still reading (asked from inside a reader's own signal): it stays on the list.
            if (reader_) connection_.addPendingReader(this, [this] { fetchAll(); });
        });
        lookedAt();
    }

    emit aboutToReset();
    if (oneTable && (keyColumn >= 0 || offset)) {
        table_ = table;
        keyResultColumn_ = keyColumn;
        hiddenKey_ = offset != 0;
        keyColumn_ = keyColumn >= 0 ? columns_[std::size_t(keyColumn)].originColumn : QStringLiteral("rowid");
    }
    rebuildVisible();
    current_ = 0;
    emit reset();
    emit currentRowChanged(currentRow());
    return {};
}

bool Recordset::fileChangedSinceOpen() const {
    return open_ && !(connection_.fileMark() == openedAt_);
}

DbResult Recordset::refreshIfFileChanged() {
    if (!fileChangedSinceOpen() || edit_ || connection_.inTransaction()) return {};
    const std::optional<std::int64_t> key = currentKey();
    const int row = currentRow();
    const QString filter = filter_;
    const QString sql = source_;
    const QVariantList params = params_;
    if (auto r = open(sql, params); !r.ok()) return r;
    if (!filter.isEmpty())
        if (auto r = setFilter(filter); !r.ok()) return r;
    // Rows without a key keep their place in the list.
    if (key ? !moveToKey(*key) : (row < 0 || !moveToRow(row))) setCurrent(-1);
    return {};
}

// --- reading on demand ---------------------------------------------------------------------------

// Reads up to rows rows into the snapshot without announcing them; returns the last step's code
// (SQLITE_ROW when rows remain). The reader is finished when the statement is done or fails.
int Recordset::readRows(int rows) {
    if (!reader_) return SQLITE_DONE;
    sqlite3_stmt* st = reader_->row();
    const int offset = reader_->offset;
    const int keyColumn = reader_->keyColumn;
    const std::size_t columnCount = columns_.size();
    int rc = SQLITE_ROW;
    for (int n = 0; n < rows; ++n) {
        rc = reader_->step();
        if (rc != SQLITE_ROW) break;
        ++reader_->rows;
        if (offset)
            keys_.push_back(sqlite3_column_int64(st, 0));
        else if (keyColumn >= 0)
            keys_.push_back(sqlite3_column_int64(st, keyColumn));
        const std::size_t base = cells_.size();
        cells_.grow(columnCount);
        for (std::size_t c = 0; c < columnCount; ++c)
            fetchCell(st, int(c) + offset, cells_[base + c], arena_);
        deleted_.push_back(false);
        ++storedRows_;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        lastReadFailure_ = connection_.failureMessage(sqlite3_db_handle(st));
    if (rc != SQLITE_ROW) finishReader();
    return rc;
}

void Recordset::finishReader() {
    if (!reader_) return;
    reader_.reset();
    rest_->stop();
    connection_.removePendingReader(this);
}

void Recordset::lookedAt() {
    if (reader_ && !readingTheRest_) rest_->start(kLookMs);
}

void Recordset::readTheRest() {
    readingTheRest_ = true;
    QElapsedTimer slice;
    slice.start();
    while (reader_ && !fetching_ && slice.elapsed() < kSliceMs)
        (void)fetchMore(kMoreRows);
    if (reader_) rest_->start(0);
}

void Recordset::releaseView() {
    --views_;
    // A grid bound again in the same turn of events (a window rebinding its list) still shows it.
    QTimer::singleShot(0, this, [this] {
        if (views_ > 0 || !reader_ || readingTheRest_) return;
        readingTheRest_ = true;
        rest_->start(0);
    });
}

// --- rows kept after the open ---------------------------------------------------------------------

struct KeptRows::Store {
    explicit Store(Connection& c) : connection(c) {}
    Connection& connection;
    std::vector<Recordset::Column> columns;
    BlockVector<Recordset::Cell> cells;
    ByteBlocks arena;
    std::vector<int> visible;
    int storedRows = 0;
    std::unique_ptr<Recordset::Reader> reader;
    // As a recordset's: the rest is read once the preview has not asked for more for a while.
    std::unique_ptr<QTimer> rest;
    bool readingTheRest = false;

    void lookedAt() {
        if (!reader) return;
        if (!rest) {
            rest = std::make_unique<QTimer>();
            rest->setSingleShot(true);
            rest->callOnTimeout(rest.get(), [this] { readTheRest(); });
        }
        if (!readingTheRest) rest->start(Recordset::kLookMs);
    }
    void readTheRest() {
        readingTheRest = true;
        QElapsedTimer slice;
        slice.start();
        while (reader && slice.elapsed() < kSliceMs)
            read(kMoreRows);
        if (reader) rest->start(0);
    }

    // Reads up to `rows` more rows from the open's statement; every row read is visible (a
    // filtered recordset has read all its rows before it is kept).
    void read(int rows) {
        if (!reader) return;
        sqlite3_stmt* st = reader->row();
        const std::size_t columnCount = columns.size();
        int rc = SQLITE_ROW;
        for (int n = 0; n < rows; ++n) {
            rc = reader->step();
            if (rc != SQLITE_ROW) break;
            ++reader->rows;
            const std::size_t base = cells.size();
            cells.grow(columnCount);
            for (std::size_t c = 0; c < columnCount; ++c)
                fetchCell(st, int(c) + reader->offset, cells[base + c], arena);
            visible.push_back(storedRows++);
        }
        if (rc != SQLITE_ROW)
            finish();
        else
            lookedAt();
    }
    void finish() {
        if (!reader) return;
        reader.reset();
        if (rest) rest->stop();
        connection.removePendingReader(this);
    }
};

KeptRows::KeptRows(std::unique_ptr<Store> store) : store_(std::move(store)) {}

KeptRows::~KeptRows() {
    store_->finish();
}

int KeptRows::fieldIndex(const QString& name) const {
    for (std::size_t i = 0; i < store_->columns.size(); ++i)
        if (store_->columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

bool KeptRows::hasRow(int row) const {
    if (row < 0) return false;
    while (row >= int(store_->visible.size()) && store_->reader)
        store_->read(int(std::clamp<long long>((long long)row - (long long)store_->visible.size() + 1,
                                               kMoreRows, std::numeric_limits<int>::max())));
    return row < int(store_->visible.size());
}

int KeptRows::rowCount() const {
    store_->read(std::numeric_limits<int>::max());
    return int(store_->visible.size());
}

int KeptRows::fetchedCount() const {
    return int(store_->visible.size());
}

bool KeptRows::hasMoreRows() const {
    return store_->reader != nullptr;
}

QVariant KeptRows::valueAt(int row, int column) const {
    if (column < 0 || column >= int(store_->columns.size()) || !hasRow(row)) return {};
    const std::size_t stored = std::size_t(store_->visible[std::size_t(row)]);
    return Recordset::decodeCell(store_->cells[stored * store_->columns.size() + std::size_t(column)],
                                 store_->columns[std::size_t(column)].type, store_->arena);
}

// Hands the rows of the open to whoever keeps them (a preview still showing them): the rows read
// so far move over as they are, and the statement goes with them to read the rest.
void Recordset::releaseRows() {
    if (!isSignalConnected(QMetaMethod::fromSignal(&Recordset::rowsReleased))) return;
    if (filtered_ && reader_) fetchAll(); // the rows still to read would need the filter
    auto store = std::make_unique<KeptRows::Store>(connection_);
    store->columns = columns_;
    store->cells = std::move(cells_);
    store->arena = std::move(arena_);
    store->visible = std::move(visible_);
    store->storedRows = storedRows_;
    cells_.clear();
    arena_.clear();
    visible_.clear();
    keys_.clear();
    deleted_.clear();
    storedRows_ = 0;
    if (reader_) {
        connection_.removePendingReader(this);
        rest_->stop();
        store->reader = std::move(reader_);
        KeptRows::Store* kept = store.get();
        connection_.addPendingReader(kept, [kept] { kept->read(std::numeric_limits<int>::max()); });
        kept->lookedAt();
    }
    const std::shared_ptr<const KeptRows> rows(new KeptRows(std::move(store)));
    emit rowsReleased(rows);
}

int Recordset::fetchMore(int rows) {
    if (!reader_ || fetching_ || rows <= 0) return 0;
    fetching_ = true;
    const int firstStored = storedRows_;
    const int rc = readRows(rows);
    const QString error = rc != SQLITE_ROW && rc != SQLITE_DONE ? lastReadFailure_ : QString();
    std::vector<int> added;
    added.reserve(std::size_t(storedRows_ - firstStored));
    for (int r = firstStored; r < storedRows_; ++r)
        if (!filtered_ || rowPassesFilter(r)) added.push_back(r);
    if (!added.empty()) {
        const int first = int(visible_.size());
        emit rowsAboutToBeAppended(first, first + int(added.size()) - 1);
        visible_.insert(visible_.end(), added.begin(), added.end());
        emit rowsAppended();
    }
    fetching_ = false;
    lookedAt();
    if (!error.isEmpty()) (void)fail(error);
    return int(added.size());
}

void Recordset::fetchAll() {
    (void)fetchMore(std::numeric_limits<int>::max());
}

bool Recordset::ensureRow(int visibleRow) const {
    if (visibleRow < 0) return false;
    auto* self = const_cast<Recordset*>(this);
    while (visibleRow >= int(visible_.size()) && reader_ && !fetching_)
        (void)self->fetchMore(std::max(kMoreRows, visibleRow + 1 - int(visible_.size())));
    return visibleRow < int(visible_.size());
}

// --- rows and positions -------------------------------------------------------------------------

void Recordset::rebuildVisible() {
    visible_.clear();
    visible_.reserve(std::size_t(storedRows_));
    for (int r = 0; r < storedRows_; ++r)
        if (!deleted_[std::size_t(r)] && (!filtered_ || rowPassesFilter(r))) visible_.push_back(r);
}

int Recordset::recordCount() const {
    if (!open_) return 0;
    if (reader_) const_cast<Recordset*>(this)->fetchAll();
    return int(visible_.size());
}
bool Recordset::bof() const {
    return !open_ || current_ < 0 || !ensureRow(0);
}
bool Recordset::eof() const {
    return !open_ || !ensureRow(std::max(current_, 0));
}
int Recordset::currentRow() const {
    return (bof() || eof()) ? -1 : current_;
}
int Recordset::absolutePosition() const {
    return currentRow() + 1;
}
int Recordset::storeRowOf(int visibleRow) const {
    if (!open_ || !ensureRow(visibleRow)) return -1;
    return visible_[std::size_t(visibleRow)];
}

void Recordset::setCurrent(int index) {
    const int before = currentRow();
    current_ = index;
    if (currentRow() != before || !ensureRow(index)) emit currentRowChanged(currentRow());
}

int Recordset::dropPendingBeforeMove(int target) {
    if (!edit_ || target == current_) return target;
    const bool adding = edit_->adding;
    cancelUpdate();
    // The row being added was the last one: a move past it now ends at EOF.
    return adding ? std::min(target, int(visible_.size())) : target;
}

bool Recordset::moveFirst() {
    if (!open_) return false;
    setCurrent(dropPendingBeforeMove(0));
    return ensureRow(0);
}

bool Recordset::moveLast() {
    if (!open_) return false;
    fetchAll();
    if (visible_.empty()) return false;
    setCurrent(dropPendingBeforeMove(int(visible_.size()) - 1));
    return true;
}

bool Recordset::moveNext() {
    if (!open_ || eof()) return false;
    setCurrent(dropPendingBeforeMove(current_ + 1));
    return true;
}

bool Recordset::movePrevious() {
    if (!open_ || bof()) return false;
    setCurrent(dropPendingBeforeMove(current_ - 1));
    return true;
}

bool Recordset::moveToRow(int row) {
    if (!open_ || !ensureRow(row)) return false;
    if (row == current_) return true;
    setCurrent(dropPendingBeforeMove(row));
    return true;
}

std::optional<std::int64_t> Recordset::currentKey() const {
    const int store = storeRowOf(currentRow());
    if (store < 0 || table_.isEmpty() || std::size_t(store) >= keys_.size()) return std::nullopt;
    if (edit_ && edit_->adding) return std::nullopt;
    return keys_[std::size_t(store)];
}

bool Recordset::moveToKey(std::int64_t key) {
    if (!open_ || table_.isEmpty()) return false;
    for (int row = 0; ensureRow(row); ++row) {
        const int store = visible_[std::size_t(row)];
        if (std::size_t(store) < keys_.size() && keys_[std::size_t(store)] == key) return moveToRow(row);
    }
    return false;
}

bool Recordset::setAbsolutePosition(int position) {
    return moveToRow(position - 1);
}

// --- filter ---------------------------------------------------------------------------------------

DbResult Recordset::setFilter(const QString& filter) {
    const QString f = filter.trimmed();
    if (!open_) {
        if (f.isEmpty()) {
            filter_.clear();
            return {};
        }
        return fail(QStringLiteral("No se puede filtrar: el recordset %1 está cerrado.").arg(name_));
    }
    int column = -1;
    QVariant value;
    if (!f.isEmpty()) {
        static const QRegularExpression expr(QStringLiteral("^\\s*\\[?([^=\\]\\s]+)\\]?\\s*=\\s*(.*?)\\s*$"));
        const auto m = expr.match(f);
        if (!m.hasMatch())
            return fail(
                QStringLiteral("El filtro \"%1\" no es válido: se espera columna=valor.").arg(filter));
        column = fieldIndex(m.captured(1));
        if (column < 0)
            return fail(QStringLiteral("El filtro \"%1\" no es válido: no existe la columna %2.")
                            .arg(filter, m.captured(1)));
        QString text = m.captured(2);
        const bool quoted =
            text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''));
        if (quoted) text = text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        switch (columns_[std::size_t(column)].type) {
        case FieldType::Integer:
        case FieldType::Real:
        case FieldType::YesNo: {
            auto n = parseNumber(text);
            if (!n)
                return fail(
                    QStringLiteral("El filtro \"%1\" no es válido: el valor no es un número.").arg(filter));
            value = *n;
            break;
        }
        case FieldType::Date: {
            const QDate d = parseUserDate(text);
            if (!d.isValid())
                return fail(
                    QStringLiteral("El filtro \"%1\" no es válido: el valor no es una fecha.").arg(filter));
            value = d;
            break;
        }
        default:
            value = text;
            break;
        }
    }
    cancelUpdate(); // a pending edit is dropped, never stored by a filter
    if (column < 0 && !filtered_) {
        // No filter before or after (a reopen clears it first): the rows stay as they are, so
        // whoever reads them in place goes on reading them; only the current row goes back to the
        // first.
        filter_.clear();
        setCurrent(0);
        return {};
    }
    if (column >= 0) fetchAll(); // unfiltered rows still to read stay to be read
    emit aboutToReset();
    filter_ = f;
    filterColumn_ = column;
    filterValue_ = value;
    filtered_ = column >= 0;
    rebuildVisible();
    current_ = 0;
    emit reset();
    emit currentRowChanged(currentRow());
    return {};
}

bool Recordset::rowPassesFilter(int storeRow) const {
    const QVariant v = cellValue(storeRow, filterColumn_);
    if (!v.isValid()) return false;
    switch (filterValue_.typeId()) {
    case QMetaType::Double: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) {
            auto n = parseNumber(v.toString());
            return n && *n == filterValue_.toDouble();
        }
        return d == filterValue_.toDouble();
    }
    case QMetaType::QDate:
        if (v.typeId() == QMetaType::QDate) return v.toDate() == filterValue_.toDate();
        return parseUserDate(v.toString()) == filterValue_.toDate();
    default: {
        QString text;
        if (v.typeId() == QMetaType::QDate)
            text = v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        else
            text = v.toString();
        return spanish::equalsIgnoringCase(text, filterValue_.toString());
    }
    }
}

// --- fields -------------------------------------------------------------------------------------

int Recordset::fieldCount() const {
    return int(columns_.size());
}

QString Recordset::fieldName(int column) const {
    if (column < 0 || column >= fieldCount()) return {};
    return columns_[std::size_t(column)].name;
}

QStringList Recordset::fieldNames() const {
    QStringList out;
    for (const auto& c : columns_)
        out << c.name;
    return out;
}

int Recordset::fieldIndex(const QString& name) const {
    for (int i = 0; i < fieldCount(); ++i)
        if (columns_[std::size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

FieldType Recordset::fieldType(int column) const {
    if (column < 0 || column >= fieldCount()) return FieldType::Unknown;
    return columns_[std::size_t(column)].type;
}

QVariant Recordset::decodeCell(const Cell& cell, FieldType type, const ByteBlocks& arena) {
    switch (cell.kind) {
    case SQLITE_INTEGER:
        if (type == FieldType::YesNo) return int(cell.payload);
        if (type == FieldType::Real) return double(cell.payload);
        if (type == FieldType::Date || type == FieldType::DateTime)
            if (const auto read = dates::readNumber(double(cell.payload)))
                return type == FieldType::Date ? QVariant(read->date()) : QVariant(*read);
        return qlonglong(cell.payload);
    case SQLITE_FLOAT: {
        double d;
        std::memcpy(&d, &cell.payload, sizeof d);
        if (type == FieldType::Date || type == FieldType::DateTime)
            if (const auto read = dates::readNumber(d))
                return type == FieldType::Date ? QVariant(read->date()) : QVariant(*read);
        return d;
    }
    case SQLITE_TEXT: {
        const char* p = cell.bytes(arena);
        switch (type) {
        case FieldType::Date:
            if (const auto read = dates::readDay(p, cell.length)) return *read;
            break;
        case FieldType::Time:
            if (QTime t = parseIsoTime(p, cell.length); t.isValid()) return t;
            break;
        case FieldType::DateTime:
            if (const auto read = dates::readText(p, cell.length)) return *read;
            break;
        case FieldType::Binary:
            return QByteArray(p, qsizetype(cell.length));
        default:
            break;
        }
        return QString::fromUtf8(p, qsizetype(cell.length));
    }
    case SQLITE_BLOB:
        return QByteArray(cell.bytes(arena), qsizetype(cell.length));
    default:
        return {};
    }
}

QVariant Recordset::cellValue(int storeRow, int column) const {
    return decodeCell(cells_[std::size_t(storeRow) * columns_.size() + std::size_t(column)],
                      columns_[std::size_t(column)].type, arena_);
}

QVariant Recordset::value(int column) const {
    const int row = currentRow();
    if (row < 0 || column < 0 || column >= fieldCount()) return {};
    if (edit_) {
        auto it = edit_->values.find(column);
        if (it != edit_->values.end()) return present(it->second, columns_[std::size_t(column)].type);
    }
    return cellValue(storeRowOf(row), column);
}

QVariant Recordset::value(const QString& name) const {
    return value(fieldIndex(name));
}

QVariant Recordset::valueAt(int row, int column) const {
    const int store = storeRowOf(row);
    if (store < 0 || column < 0 || column >= fieldCount()) return {};
    if (edit_ && row == current_) {
        auto it = edit_->values.find(column);
        if (it != edit_->values.end()) return present(it->second, columns_[std::size_t(column)].type);
    }
    return cellValue(store, column);
}

QVariant Recordset::valueAt(int row, const QString& name) const {
    return valueAt(row, fieldIndex(name));
}

// --- editing ------------------------------------------------------------------------------------

bool RowAsRead::changes(const QString& column, const QVariant& value) const {
    const auto it = fields_.find(column.toLower());
    if (it == fields_.end()) return true;
    const auto stored = toStorage(value, it->second.type);
    return !stored || !sameStored(it->second.stored, *stored, it->second.type);
}

QVariant RowAsRead::value(const QString& column) const {
    const auto it = fields_.find(column.toLower());
    return it == fields_.end() ? QVariant() : it->second.stored;
}

DbResult Recordset::rereadCurrentRow() {
    const int row = currentRow();
    if (row < 0 || !isUpdatable())
        return fail(QStringLiteral("No hay un registro actual que leer de nuevo en %1.").arg(name_));
    if (edit_) cancelUpdate();
    const int store = storeRowOf(currentRow());
    emit aboutToChangeRow(currentRow());
    const DbResult read = readBack(store, keys_[std::size_t(store)]);
    emit rowChanged(currentRow());
    return read.ok() ? read : fail(read.message());
}

DbResult Recordset::refreshCurrentRow(bool* gone) {
    *gone = false;
    const int row = currentRow();
    if (row < 0 || !isUpdatable() || edit_) return {};
    const int store = storeRowOf(row);
    emit aboutToChangeRow(row);
    const DbResult read = readBack(store, keys_[std::size_t(store)], {}, gone);
    emit rowChanged(row);
    if (*gone) {
        emit aboutToReset();
        deleted_[std::size_t(store)] = true;
        visible_.erase(visible_.begin() + row);
        current_ = -1;
        emit reset();
        emit currentRowChanged(-1);
        return {};
    }
    return read.ok() ? read : fail(read.message());
}

QVariant Recordset::storedCell(int storeRow, int column) const {
    // Read as a column of no kind: as stored, a date still its text.
    return decodeCell(cells_[std::size_t(storeRow) * columns_.size() + std::size_t(column)],
                      FieldType::Unknown, arena_);
}

RowAsRead Recordset::currentRowAsRead() const {
    RowAsRead row;
    const int current = currentRow();
    if (current < 0 || !isUpdatable() || (edit_ && edit_->adding)) return row;
    const int store = storeRowOf(current);
    row.table_ = table_;
    row.key_ = keys_[std::size_t(store)];
    for (int c = 0; c < fieldCount(); ++c) {
        const Column& col = columns_[std::size_t(c)];
        if (!col.originColumn.isEmpty())
            row.fields_[col.originColumn.toLower()] = {col.type, storedCell(store, c)};
    }
    return row;
}

bool Recordset::isAdding() const {
    return edit_ && edit_->adding;
}

bool Recordset::isUpdatable() const {
    return open_ && !readOnly_ && !table_.isEmpty();
}

DbResult Recordset::setValue(const QString& name, const QVariant& value) {
    const int column = fieldIndex(name);
    if (column < 0 && open_)
        return fail(QStringLiteral("No se encontró el campo %1 en %2.").arg(name, name_));
    return setValue(column, value);
}

DbResult Recordset::setValue(int column, const QVariant& value) {
    if (!open_) return fail(QStringLiteral("El recordset %1 está cerrado.").arg(name_));
    if (readOnly_) return fail(QStringLiteral("El recordset %1 es de sólo lectura.").arg(name_));
    if (!isUpdatable())
        return fail(QStringLiteral("Las filas de %1 no se pueden modificar: no provienen de una sola tabla.")
                        .arg(name_));
    if (column < 0 || column >= fieldCount())
        return fail(QStringLiteral("El campo pedido no existe en %1.").arg(name_));
    if (currentRow() < 0)
        return fail(QStringLiteral("No hay un registro actual: el recordset está al principio o al final."));
    const Column& col = columns_[std::size_t(column)];
    if (col.isKey || col.originColumn.isEmpty())
        return fail(QStringLiteral("El campo %1 no se puede modificar.").arg(col.name));
    auto stored = toStorage(value, col.type);
    if (!stored)
        return fail(QStringLiteral("El tipo de datos no coincide: el valor \"%1\" no sirve para el campo %2.")
                        .arg(value.toString(), col.name));
    emit aboutToChangeRow(current_);
    if (!edit_) {
        edit_ = std::make_unique<Edit>();
        edit_->previousCurrent = current_;
    }
    edit_->values[column] = *stored;
    emit rowChanged(current_);
    return {};
}

DbResult Recordset::addNew() {
    if (!open_) return fail(QStringLiteral("El recordset %1 está cerrado.").arg(name_));
    if (readOnly_) return fail(QStringLiteral("El recordset %1 es de sólo lectura.").arg(name_));
    if (!isUpdatable())
        return fail(
            QStringLiteral("No se pueden agregar filas a %1: no provienen de una sola tabla.").arg(name_));
    cancelUpdate(); // an edit still pending is dropped: only update() stores
    fetchAll();     // the new row comes after the last one
    emit aboutToReset();
    const int previous = current_;
    cells_.grow(columns_.size());
    keys_.push_back(0);
    deleted_.push_back(false);
    visible_.push_back(storedRows_);
    ++storedRows_;
    current_ = int(visible_.size()) - 1;
    edit_ = std::make_unique<Edit>();
    edit_->adding = true;
    edit_->previousCurrent = previous;
    emit reset();
    emit currentRowChanged(current_);
    return {};
}

void Recordset::cancelUpdate() {
    if (!edit_) return;
    std::unique_ptr<Edit> edit = std::move(edit_);
    if (edit->adding) {
        // Drop the row that was never written.
        emit aboutToReset();
        visible_.pop_back();
        --storedRows_;
        cells_.shrink(std::size_t(storedRows_) * columns_.size());
        keys_.pop_back();
        deleted_.pop_back();
        current_ = std::min(edit->previousCurrent, int(visible_.size()));
        emit reset();
        emit currentRowChanged(currentRow());
    } else {
        emit rowChanged(current_);
    }
}

void Recordset::storeText(Cell& cell, const QByteArray& bytes) {
    cell.holdBytes(bytes.constData(), std::size_t(bytes.size()), arena_);
}

void Recordset::storeValue(Cell& cell, const QVariant& v) {
    cell = Cell();
    if (!v.isValid() || v.isNull()) return;
    switch (v.typeId()) {
    case QMetaType::LongLong:
        cell.kind = SQLITE_INTEGER;
        cell.payload = v.toLongLong();
        break;
    case QMetaType::Double: {
        cell.kind = SQLITE_FLOAT;
        const double d = v.toDouble();
        std::memcpy(&cell.payload, &d, sizeof d);
        break;
    }
    case QMetaType::QByteArray:
        cell.kind = SQLITE_BLOB;
        storeText(cell, v.toByteArray());
        break;
    default:
        cell.kind = SQLITE_TEXT;
        storeText(cell, v.toString().toUtf8());
        break;
    }
}

// Reads the row as the database now holds it (AutoNumber, defaults, normalised yes/no) into the
// snapshot.
DbResult Recordset::readBack(int storeRow, std::int64_t key, const std::vector<int>& columns, bool* gone) {
    std::vector<int> read = columns;
    if (read.empty())
        for (int c = 0; c < fieldCount(); ++c)
            read.push_back(c);
    QStringList cols;
    for (const int c : read)
        cols << QStringLiteral("\"%1\"").arg(columns_[std::size_t(c)].originColumn);
    const QString sql = QStringLiteral("SELECT %1 FROM \"%2\" WHERE \"%3\" = ?")
                            .arg(cols.join(QStringLiteral(", ")), table_, keyColumn_);
    Statement stmt;
    if (auto r = connection_.prepare(sql, &stmt.st); !r.ok()) return r;
    sqlite3_bind_int64(stmt.st, 1, key);
    if (const int rc = sqlite3_step(stmt.st); rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) return DbResult::failure(connection_.failureMessage());
        if (gone) *gone = true;
        return DbResult::failure(QStringLiteral("El registro ya no existe en la base de datos."));
    }
    for (std::size_t i = 0; i < read.size(); ++i) {
        Cell& cell = cells_[std::size_t(storeRow) * columns_.size() + std::size_t(read[i])];
        cell = Cell();
        fetchCell(stmt.st, int(i), cell, arena_);
    }
    keys_[std::size_t(storeRow)] = key;
    return {};
}

DbResult Recordset::update() {
    return update(RowAsRead());
}

DbResult Recordset::update(const RowAsRead& asRead) {
    if (!edit_) return {};
    if (!isUpdatable()) {
        cancelUpdate();
        return fail(QStringLiteral("Las filas de %1 no se pueden modificar.").arg(name_));
    }
    const QString gone = QStringLiteral(
        "No se pudo guardar el registro: ya no existe en la base de datos (otro usuario pudo haberlo "
        "eliminado).");
    const int row = current_;
    const int store = storeRowOf(row);
    const bool adding = edit_->adding;
    const bool shownRow = !adding && !asRead.isEmpty() && asRead.key_ == keys_[std::size_t(store)] &&
                          asRead.table_.compare(table_, Qt::CaseInsensitive) == 0;
    QStringList names;
    QVariantList params;
    std::vector<int> written;
    for (const auto& [column, v] : edit_->values) {
        const Column& col = columns_[std::size_t(column)];
        if (!adding) {
            // A field written back as it was read is no change of the user's: left alone, it keeps
            // what another copy of the program may have stored since.
            const auto shown =
                shownRow ? asRead.fields_.find(col.originColumn.toLower()) : asRead.fields_.end();
            const QVariant before =
                shownRow && shown != asRead.fields_.end() ? shown->second.stored : storedCell(store, column);
            if (sameStored(before, v, col.type)) continue;
        }
        names << QStringLiteral("\"%1\"").arg(col.originColumn);
        params << v;
        written.push_back(column);
    }
    QString sql;
    if (adding) {
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES").arg(table_);
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                      .arg(table_, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
    } else {
        if (names.isEmpty()) {
            // Nothing to write; the row is still looked for, so that a save on a row another copy
            // deleted says so.
            Statement stmt;
            DbResult r = connection_.prepare(
                QStringLiteral("SELECT 1 FROM \"%1\" WHERE \"%2\" = ?").arg(table_, keyColumn_), &stmt.st);
            if (r.ok()) r = connection_.bind(stmt.st, {qlonglong(keys_[std::size_t(store)])});
            int rc = SQLITE_ERROR;
            if (r.ok()) rc = sqlite3_step(stmt.st);
            if (r.ok() && rc != SQLITE_ROW && rc != SQLITE_DONE)
                r = DbResult::failure(connection_.failureMessage());
            if (r.ok() && rc == SQLITE_DONE) r = DbResult::failure(gone);
            if (!r.ok()) {
                cancelUpdate();
                return fail(r.message());
            }
            edit_.reset();
            emit rowChanged(row);
            return {};
        }
        QStringList sets;
        for (const auto& n : names)
            sets << n + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE \"%1\" SET %2 WHERE \"%3\" = ?")
                  .arg(table_, sets.join(QStringLiteral(", ")), keyColumn_);
        params << qlonglong(keys_[std::size_t(store)]);
    }

    Statement stmt;
    DbResult r = connection_.prepare(sql, &stmt.st);
    if (r.ok()) r = connection_.bind(stmt.st, params);
    if (r.ok() && sqlite3_step(stmt.st) != SQLITE_DONE) r = DbResult::failure(connection_.failureMessage());
    if (r.ok() && !adding && sqlite3_changes(connection_.handle()) == 0) r = DbResult::failure(gone);
    if (!r.ok()) {
        cancelUpdate();
        return fail(r.message());
    }
    const std::int64_t key =
        adding ? std::int64_t(sqlite3_last_insert_rowid(connection_.handle())) : keys_[std::size_t(store)];
    // A new row is read back whole (its number, the defaults); a changed one only in the fields
    // written: the others stay as read, which is what the window shows and measures its next save
    // against.
    if (!readBack(store, key, adding ? std::vector<int>() : written).ok()) {
        // Written, but not readable back: keep what was written in the snapshot.
        for (const auto& [column, v] : edit_->values)
            if (adding || std::find(written.begin(), written.end(), column) != written.end())
                storeValue(cells_[std::size_t(store) * columns_.size() + std::size_t(column)], v);
        keys_[std::size_t(store)] = key;
    }
    edit_.reset();
    emit rowChanged(row);
    return {};
}

DbResult Recordset::remove() {
    if (!open_) return fail(QStringLiteral("El recordset %1 está cerrado.").arg(name_));
    if (readOnly_) return fail(QStringLiteral("El recordset %1 es de sólo lectura.").arg(name_));
    if (!isUpdatable())
        return fail(QStringLiteral("Las filas de %1 no se pueden eliminar: no provienen de una sola tabla.")
                        .arg(name_));
    if (currentRow() < 0)
        return fail(QStringLiteral("No hay un registro actual: el recordset está al principio o al final."));
    if (edit_ && edit_->adding) {
        cancelUpdate();
        return {};
    }
    edit_.reset();
    const int store = storeRowOf(current_);
    Statement stmt;
    DbResult r = connection_.prepare(
        QStringLiteral("DELETE FROM \"%1\" WHERE \"%2\" = ?").arg(table_, keyColumn_), &stmt.st);
    if (r.ok()) r = connection_.bind(stmt.st, {qlonglong(keys_[std::size_t(store)])});
    if (r.ok() && sqlite3_step(stmt.st) != SQLITE_DONE) r = DbResult::failure(connection_.failureMessage());
    if (!r.ok()) return fail(r.message());
    emit aboutToReset();
    deleted_[std::size_t(store)] = true;
    visible_.erase(visible_.begin() + current_);
    emit reset();
    emit currentRowChanged(currentRow());
    return {};
}

// --- a pass that keeps no rows ----------------------------------------------------------------------

QVariant Recordset::PassRow::value(int i) const {
    if (i < 0 || std::size_t(i) >= index_.size() || index_[std::size_t(i)] < 0) return {};
    const FieldType type = types_[std::size_t(i)];
    sqlite3_value* v = sqlite3_column_value(st_, index_[std::size_t(i)]);
    // Text read as text goes straight from the row into the string.
    if ((type == FieldType::Text || type == FieldType::Unknown) && sqlite3_value_type(v) == SQLITE_TEXT)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    arena_.rewind();
    Cell cell;
    fetchCell(st_, index_[std::size_t(i)], cell, arena_);
    return decodeCell(cell, types_[std::size_t(i)], arena_);
}

DbResult Recordset::forEachRow(Connection& connection, const QString& sql, const QVariantList& params,
                               const QStringList& columns,
                               const std::function<bool(const PassRow& row)>& row) {
    return connection.readWhereTheKeysCover(
        [&](KeysCover* cover) { return passOnce(connection, sql, params, columns, row, cover); });
}

Recordset::PassRow Recordset::passRowOf(sqlite3_stmt* st, const QStringList& columns) {
    PassRow pass;
    pass.st_ = st;
    const int count = sqlite3_column_count(st);
    for (const QString& name : columns) {
        int found = -1;
        for (int c = 0; c < count && found < 0; ++c)
            if (name.compare(QString::fromUtf8(sqlite3_column_name(st, c)), Qt::CaseInsensitive) == 0)
                found = c;
        pass.index_.push_back(found);
        pass.types_.push_back(found < 0 ? FieldType::Unknown
                                        : schema::typeFromDeclared(sqlite3_column_decltype(st, found)));
    }
    return pass;
}

DbResult Recordset::passOnce(Connection& connection, const QString& sql, const QVariantList& params,
                             const QStringList& columns, const std::function<bool(const PassRow& row)>& row,
                             KeysCover* cover) {
    BoundStatement statement;
    bool holding = false;
    const auto letGo = qScopeGuard([&connection, &holding] {
        if (holding) connection.letGoOfTheLook();
    });
    if (auto r = connection.throughTheGate(sql, params, &statement, &holding); !r.ok()) return r;
    Connection::KeptStatement kept = connection.keptStatement(connection.handle(), statement.sql);
    if (!kept) {
        sqlite3_stmt* st = nullptr;
        if (auto r = connection.prepare(statement.sql, &st); !r.ok()) return r;
        kept = Connection::KeptStatement(&connection, st, false);
    }
    sqlite3_stmt* const st = kept.get();
    // A write begins from the file as it stands, not from what the look saw.
    if (holding && !sqlite3_stmt_readonly(st)) connection.letGoOfTheLook();
    Connection::HeldRead held;
    if ((*cover = connection.beginTheRead(st, statement.sql, &held)) != KeysCover::Yes) return {};
    if (auto r = connection.bind(st, statement.params); !r.ok()) return r;
    const PassRow pass = passRowOf(st, columns);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (!row(pass)) return {};
    if (rc != SQLITE_DONE) return DbResult::failure(connection.failureMessage());
    return {};
}

} // namespace data
