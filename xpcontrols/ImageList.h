#pragma once
// The one store of pictures of the library: button pictures, form icons, message icons and
// backgrounds, 162 pictures addressed by position (1-based) or by key. The pictures are compiled
// into the library; icons carry an alpha channel, bitmaps do not (that is how the controls tell
// the two kinds apart when they composite them).

#include "QkxpExport.h"

#include <QImage>
#include <QString>

namespace qkxp {

class QKXP_EXPORT ImageList {
public:
    static constexpr int kCount = 162;
    // The picture a button shows when asked for a position past the end of the list.
    static constexpr int kFallbackButtonPicture = 113;
    // The form icon of the window-frame skins.
    static constexpr int kFormIcon = 123;

    [[nodiscard]] static int count() { return kCount; }
    // The picture at a position, a null image outside 1..count().
    [[nodiscard]] static QImage picture(int position);
    // The picture under a key ("question", "bgxp1" ...), matched without regard to case; null when
    // no picture has that key.
    [[nodiscard]] static QImage picture(const QString& key);
    // The position of a key, 0 when none.
    [[nodiscard]] static int positionOf(const QString& key);
};

// Whether a picture is an icon (drawn over a colour) rather than a bitmap (copied pixel by pixel).
[[nodiscard]] inline bool isIconPicture(const QImage& img) {
    return !img.isNull() && img.hasAlphaChannel();
}

} // namespace qkxp
