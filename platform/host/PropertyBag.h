#pragma once
// The property bag through which a control reads and writes its stored design.
//  - keys are compared without regard to case and keep their first-written spelling and order;
//  - write(key, value, default) stores nothing when the value equals the default, so a design
//    holds only what differs from the control's defaults;
//  - read(key, default) returns the default for a missing key (which may differ from the value a
//    new instance starts with: the control decides which default it passes).
// Values are QVariants: bool, int, qlonglong, double, QString, QByteArray, OleFont, QImage
// (pictures) and nested bags (stored as bytes).

#include "OleColor.h"
#include "OleFont.h"
#include "host/HostExport.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

namespace host {

class TORVANE_HOST_EXPORT PropertyBag {
public:
    PropertyBag() = default;

    [[nodiscard]] bool contains(const QString& key) const { return find(key) >= 0; }
    [[nodiscard]] QVariant read(const QString& key, const QVariant& defaultValue = {}) const;
    void write(const QString& key, const QVariant& value, const QVariant& defaultValue = {});
    void remove(const QString& key);
    void clear() { entries_.clear(); }

    [[nodiscard]] QStringList keys() const; // in write order
    [[nodiscard]] int size() const { return int(entries_.size()); }
    [[nodiscard]] bool isEmpty() const { return entries_.empty(); }

    // Typed reads with the conversions the old designs need.
    [[nodiscard]] bool readBool(const QString& key, bool defaultValue) const; // -1/0, true/false
    [[nodiscard]] int readInt(const QString& key, int defaultValue) const;
    [[nodiscard]] double readDouble(const QString& key, double defaultValue) const;
    [[nodiscard]] QString readString(const QString& key, const QString& defaultValue = {}) const;
    [[nodiscard]] OleColor readColor(const QString& key, OleColor defaultValue) const; // number or "&H..&"
    [[nodiscard]] OleFont readFont(const QString& key, const OleFont& defaultValue) const;
    [[nodiscard]] QByteArray readBytes(const QString& key) const;
    [[nodiscard]] QImage readPicture(const QString& key) const;
    [[nodiscard]] PropertyBag readBag(const QString& key) const; // nested bag stored as bytes

    void writeBag(const QString& key, const PropertyBag& bag);

    // Serialisation: JSON for the design files, bytes for nested bags.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static PropertyBag fromJson(const QJsonObject& obj);
    [[nodiscard]] QByteArray toBytes() const;
    [[nodiscard]] static PropertyBag fromBytes(const QByteArray& bytes);

    bool operator==(const PropertyBag& other) const;

private:
    [[nodiscard]] int find(const QString& key) const;
    std::vector<std::pair<QString, QVariant>> entries_;
};

// Whether two property values are the same for the "equal to default" rule.
[[nodiscard]] TORVANE_HOST_EXPORT bool sameValue(const QVariant& a, const QVariant& b);

// Whether a value holds a number of any of Qt's integer or floating-point types (not a bool, not a
// text that reads as a number).
[[nodiscard]] TORVANE_HOST_EXPORT bool isNumeric(const QVariant& v);

} // namespace host
