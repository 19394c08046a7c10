#include "StoredDates.h"

#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <sqlite3.h>

namespace data::dates {

namespace {

constexpr double kJulianFrom = 1000000.0;
const QDate kSerialEpoch(1899, 12, 30);

std::optional<QDateTime> at(const QDate& date, int hour, int minute, int second) {
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time);
}

// The day's part of a number of days as milliseconds, rounded to the second.
QTime timeOfDay(double fraction) {
    const qint64 seconds = std::llround(fraction * 86400.0);
    return QTime(0, 0).addSecs(seconds >= 86400 ? 86399 : seconds);
}

bool isIso(const QByteArray& u) {
    return u.size() >= 10 && u[4] == '-' && u[7] == '-';
}

} // namespace

std::optional<QDateTime> readText(const char* text, std::size_t length) {
    static const QRegularExpression yearFirst(
        QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})(?:[T ](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    static const QRegularExpression dayFirst(
        QStringLiteral("^(\\d{1,2})([-/.])(\\d{1,2})\\2(\\d{4})(?:[T ](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QString t = QString::fromUtf8(text, qsizetype(length)).trimmed();
    if (t.isEmpty() || t.size() > 40) return std::nullopt;
    const auto time = [](const QRegularExpressionMatch& m, int* h, int* mi, int* s) {
        *h = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
        *mi = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
        *s = m.captured(7).isEmpty() ? 0 : m.captured(7).toInt();
    };
    int h = 0, mi = 0, s = 0;
    if (const auto m = yearFirst.match(t); m.hasMatch()) {
        time(m, &h, &mi, &s);
        return at(QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt()), h, mi, s);
    }
    if (const auto m = dayFirst.match(t); m.hasMatch()) {
        time(m, &h, &mi, &s);
        return at(QDate(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(1).toInt()), h, mi, s);
    }
    return std::nullopt;
}

std::optional<QDateTime> readNumber(double value) {
    if (!std::isfinite(value) || value < 1.0) return std::nullopt;
    if (value >= kJulianFrom) {
        // A julian day begins at noon: the date is that of the day the half day after it falls in.
        const double shifted = value + 0.5;
        const double day = std::floor(shifted);
        if (day > 5373484.0) return std::nullopt; // past 31/12/9999
        const QDate date = QDate::fromJulianDay(qint64(day));
        if (!date.isValid()) return std::nullopt;
        return QDateTime(date, timeOfDay(shifted - day));
    }
    const double day = std::floor(value);
    const QDate date = kSerialEpoch.addDays(qint64(day));
    if (!date.isValid()) return std::nullopt;
    return QDateTime(date, timeOfDay(value - day));
}

std::optional<QDateTime> readStored(const QVariant& stored) {
    switch (stored.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return readNumber(stored.toDouble());
    case QMetaType::QString: {
        const QByteArray u = stored.toString().toUtf8();
        return readText(u.constData(), std::size_t(u.size()));
    }
    default:
        return std::nullopt;
    }
}

bool isForeign(const QVariant& stored) {
    if (!stored.isValid() || stored.isNull()) return false;
    if (stored.typeId() == QMetaType::QString) {
        const QByteArray u = stored.toString().toUtf8();
        return !u.isEmpty() && !isIso(u);
    }
    return true;
}

namespace {

void sqlDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    std::optional<QDateTime> read;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        read = readNumber(sqlite3_value_double(v));
        break;
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        // The program's own form, the common case, goes through as it is.
        if (n >= 10 && p[4] == '-' && p[7] == '-') break;
        read = readText(p, std::size_t(n));
        break;
    }
    default:
        break;
    }
    if (!read) {
        sqlite3_result_value(ctx, v);
        return;
    }
    const QString iso = read->time() == QTime(0, 0) ? read->date().toString(Qt::ISODate)
                                                    : read->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QByteArray u = iso.toUtf8();
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

} // namespace

int registerOn(sqlite3* db) {
    return sqlite3_create_function_v2(db, "es_fecha", 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, sqlDate,
                                      nullptr, nullptr, nullptr);
}

} // namespace data::dates
