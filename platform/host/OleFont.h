#pragma once
// The font object of the stored designs (name, size in points, styles, weight, character set)
// and the one map from the font names the designs use to fonts on this machine.

#include "host/HostExport.h"

#include <QFont>
#include <QMetaType>
#include <QString>

namespace host {

struct OleFont {
    QString name = QStringLiteral("MS Sans Serif");
    double size = 8.25; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    int weight = 400; // 400 normal, 700 bold
    int charset = 0;

    bool operator==(const OleFont&) const = default;
};

// The machine's family for an old font name ("MS Sans Serif" -> "Liberation Sans" ...).
// Names not in the map are returned unchanged.
[[nodiscard]] TORVANE_HOST_EXPORT QString mapFontFamily(const QString& oldName);

// A QFont for the design font: mapped family, point size, styles.
[[nodiscard]] TORVANE_HOST_EXPORT QFont toQFont(const OleFont& f);

// "Verdana,8.25,B" style short text used in stored designs: name,size[,B][,I][,U][,S]
[[nodiscard]] TORVANE_HOST_EXPORT QString formatOleFont(const OleFont& f);
[[nodiscard]] TORVANE_HOST_EXPORT OleFont parseOleFont(const QString& text);

} // namespace host

Q_DECLARE_METATYPE(host::OleFont)
