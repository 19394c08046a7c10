/*
 * Keeps named values in one vector of pairs, which reads, writes and comparisons share. A typed
 * read goes through read() and find() and then converts what it gets, falling back to the caller's
 * default or an empty value. Saving runs from toBytes() through toJson() to toJsonValue(); loading
 * runs back through fromJson() and fromJsonValue() and ends in write(), so the rule of one entry
 * per key holds for loaded designs too. sameValue() decides both what write() leaves out and
 * whether two bags are equal, so a change to it alters both.
 */
#include "PropertyBag.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace host {

bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

namespace {

// A null image cannot be saved, so its bytes stay empty and it loads back as a null image.
QByteArray imageToPng(const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Types JSON lacks are wrapped in an object with a single "$" key, which fromJsonValue() looks for
// to restore the type. A new tag has to be added in both functions.
QJsonValue toJsonValue(const QVariant& v) {
    if (v.typeId() == qMetaTypeId<OleFont>()) {
        return QJsonObject{{QStringLiteral("$font"), formatOleFont(v.value<OleFont>())}};
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("$bytes"), QString::fromLatin1(v.toByteArray().toBase64())}};
    case QMetaType::QImage:
        return QJsonObject{
            {QStringLiteral("$picture"), QString::fromLatin1(imageToPng(v.value<QImage>()).toBase64())}};
    default:
        break;
    }
    if (isNumeric(v)) {
        const double d = v.toDouble();
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return d;
        return double(v.toLongLong());
    }
    // Null keeps the entry itself through a save: it loads back as an invalid value, which the
    // typed reads treat as missing.
    if (!v.isValid()) return QJsonValue(QJsonValue::Null);
    return v.toString();
}

QVariant fromJsonValue(const QJsonValue& j) {
    switch (j.type()) {
    case QJsonValue::Bool:
        return j.toBool();
    case QJsonValue::Double: {
        const double d = j.toDouble();
        // JSON has one number type, so the integer type is chosen again from the value: 5.0
        // becomes int 5, 3000000000 exceeds INT_MAX and becomes qlonglong, 2.5 stays double. The
        // limit lies below 2^53, up to which a double holds whole numbers exactly.
        if (std::floor(d) == d && std::fabs(d) < 9.0e15) {
            const qlonglong n = qlonglong(d);
            if (n >= INT_MIN && n <= INT_MAX) return int(n);
            return n;
        }
        return d;
    }
    case QJsonValue::String:
        return j.toString();
    case QJsonValue::Object: {
        const QJsonObject o = j.toObject();
        if (o.contains(QStringLiteral("$font"))) {
            return QVariant::fromValue(parseOleFont(o.value(QStringLiteral("$font")).toString()));
        }
        if (o.contains(QStringLiteral("$bytes"))) {
            return QByteArray::fromBase64(o.value(QStringLiteral("$bytes")).toString().toLatin1());
        }
        if (o.contains(QStringLiteral("$picture"))) {
            QImage img;
            img.loadFromData(
                QByteArray::fromBase64(o.value(QStringLiteral("$picture")).toString().toLatin1()));
            return img;
        }
        return QVariant();
    }
    default:
        return QVariant();
    }
}

} // namespace

// Numbers compare across types, so int 3 equals double 3.0, which a save may turn it into. The
// text "3" equals neither.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid();
    if (isNumeric(a) && isNumeric(b)) return a.toDouble() == b.toDouble();
    // True matches both -1 and 1 but no other number, though readBool() takes any nonzero number
    // as true.
    if (a.typeId() == QMetaType::Bool && isNumeric(b)) {
        const double d = b.toDouble();
        return a.toBool() ? (d == -1.0 || d == 1.0) : d == 0.0;
    }
    if (b.typeId() == QMetaType::Bool && isNumeric(a)) return sameValue(b, a);
    if (a.typeId() == qMetaTypeId<OleFont>() && b.typeId() == qMetaTypeId<OleFont>())
        return a.value<OleFont>() == b.value<OleFont>();
    // Both sides are brought to one pixel format, since a picture reloaded from PNG may have
    // another format than the one it was saved from.
    if (a.typeId() == QMetaType::QImage && b.typeId() == QMetaType::QImage)
        return a.value<QImage>().convertToFormat(QImage::Format_ARGB32) ==
               b.value<QImage>().convertToFormat(QImage::Format_ARGB32);
    if (a.typeId() != b.typeId()) return false;
    return a == b;
}

int PropertyBag::find(const QString& key) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first.compare(key, Qt::CaseInsensitive) == 0) return int(i);
    }
    return -1;
}

// The default stands in only for a missing key; an entry holding an invalid value returns that
// value.
QVariant PropertyBag::read(const QString& key, const QVariant& defaultValue) const {
    const int i = find(key);
    return i < 0 ? defaultValue : entries_[size_t(i)].second;
}

void PropertyBag::write(const QString& key, const QVariant& value, const QVariant& defaultValue) {
    const int i = find(key);
    // Erasing matters as much as not storing: with 5 stored, writing 0 with default 0 must drop
    // the entry, or the old 5 would be read back. Without a valid default the value is stored
    // whatever it is.
    if (defaultValue.isValid() && sameValue(value, defaultValue)) {
        if (i >= 0) entries_.erase(entries_.begin() + i);
        return;
    }
    // An overwrite keeps the entry's place and spelling; a key removed and written again goes to
    // the end, which operator== sees as a difference.
    if (i >= 0)
        entries_[size_t(i)].second = value;
    else
        entries_.emplace_back(key, value);
}

void PropertyBag::remove(const QString& key) {
    const int i = find(key);
    if (i >= 0) entries_.erase(entries_.begin() + i);
}

QStringList PropertyBag::keys() const {
    QStringList out;
    for (const auto& e : entries_)
        out << e.first;
    return out;
}

bool PropertyBag::readBool(const QString& key, bool defaultValue) const {
    const QVariant v = read(key);
    if (!v.isValid()) return defaultValue;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (isNumeric(v)) return v.toDouble() != 0.0;
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("-1") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
    return defaultValue;
}

// Fractions are cut towards zero, so 2.9 gives 2 and the text "-2.9" gives -2. The range is
// checked before the cast, because converting a double outside int's range is undefined.
int PropertyBag::readInt(const QString& key, int defaultValue) const {
    const QVariant v = read(key);
    if (!v.isValid()) return defaultValue;
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1 : 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < INT_MIN || d > INT_MAX) return defaultValue;
    return int(d);
}

double PropertyBag::readDouble(const QString& key, double defaultValue) const {
    const QVariant v = read(key);
    if (!v.isValid()) return defaultValue;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : defaultValue;
}

QString PropertyBag::readString(const QString& key, const QString& defaultValue) const {
    const QVariant v = read(key);
    if (!v.isValid()) return defaultValue;
    return v.toString();
}

OleColor PropertyBag::readColor(const QString& key, OleColor defaultValue) const {
    const QVariant v = read(key);
    if (!v.isValid()) return defaultValue;
    // Keeps the low 32 bits, so a colour stored as a negative int survives: -2147483643 becomes
    // 0x80000005.
    if (isNumeric(v)) return OleColor(quint32(v.toLongLong()));
    OleColor c = defaultValue;
    if (parseOleColor(v.toString(), &c)) return c;
    return defaultValue;
}

OleFont PropertyBag::readFont(const QString& key, const OleFont& defaultValue) const {
    const QVariant v = read(key);
    if (v.typeId() == qMetaTypeId<OleFont>()) return v.value<OleFont>();
    if (v.typeId() == QMetaType::QString) return parseOleFont(v.toString());
    return defaultValue;
}

QByteArray PropertyBag::readBytes(const QString& key) const {
    return read(key).toByteArray();
}

QImage PropertyBag::readPicture(const QString& key) const {
    const QVariant v = read(key);
    if (v.typeId() == QMetaType::QImage) return v.value<QImage>();
    if (v.typeId() == QMetaType::QByteArray) {
        QImage img;
        img.loadFromData(v.toByteArray());
        return img;
    }
    return {};
}

// A missing key gives empty bytes, which do not parse, so the result is an empty bag, the same as
// for a stored empty one.
PropertyBag PropertyBag::readBag(const QString& key) const {
    return fromBytes(readBytes(key));
}

void PropertyBag::writeBag(const QString& key, const PropertyBag& bag) {
    write(key, bag.toBytes());
}

QJsonObject PropertyBag::toJson() const {
    // Keys keep their order in a JSON array of [key, value] pairs wrapped in an object.
    QJsonArray pairs;
    for (const auto& [k, v] : entries_)
        pairs.append(QJsonArray{k, toJsonValue(v)});
    return QJsonObject{{QStringLiteral("$ordered"), pairs}};
}

// Goes through write() without a default: keys differing only in case merge into the first one's
// place with the last one's value. Elements that are not pairs are skipped.
PropertyBag PropertyBag::fromJson(const QJsonObject& obj) {
    PropertyBag bag;
    if (obj.contains(QStringLiteral("$ordered"))) {
        for (const QJsonValue& p : obj.value(QStringLiteral("$ordered")).toArray()) {
            const QJsonArray pair = p.toArray();
            if (pair.size() == 2) bag.write(pair[0].toString(), fromJsonValue(pair[1]));
        }
        return bag;
    }
    // Hand-written designs may use a plain object (order as JSON gives it).
    for (auto it = obj.begin(); it != obj.end(); ++it)
        bag.write(it.key(), fromJsonValue(it.value()));
    return bag;
}

QByteArray PropertyBag::toBytes() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

PropertyBag PropertyBag::fromBytes(const QByteArray& bytes) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return fromJson(doc.object());
}

// Order counts: the same entries written in another order are unequal. Nested bags are compared as
// bytes, so there even the case of a key matters.
bool PropertyBag::operator==(const PropertyBag& other) const {
    if (entries_.size() != other.entries_.size()) return false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first.compare(other.entries_[i].first, Qt::CaseInsensitive) != 0) return false;
        if (!sameValue(entries_[i].second, other.entries_[i].second)) return false;
    }
    return true;
}

} // namespace host
