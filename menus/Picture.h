#pragma once
// The picture objects the menu control keeps for its items: a bitmap (opaque pixels, a mask
// colour chosen separately) or an icon (pixels with a transparency mask). Sizes are also given in
// HiMetric (0.01 mm), the unit the stored designs and the look's centring use.

#include <QImage>
#include <QString>

namespace qkmenu {

struct Picture {
    enum Type { None = 0, Bitmap = 1, Icon = 3 };

    Type type = None;
    QImage image; // Bitmap: RGB32; Icon: ARGB32 whose alpha is 0 or 255

    [[nodiscard]] bool isNull() const { return type == None || image.isNull(); }
    [[nodiscard]] int pixelWidth() const { return isNull() ? 0 : image.width(); }
    [[nodiscard]] int pixelHeight() const { return isNull() ? 0 : image.height(); }
    // At 96 pixels per inch: 16 pixels are 423 HiMetric.
    [[nodiscard]] int hiMetricWidth() const;
    [[nodiscard]] int hiMetricHeight() const;

    [[nodiscard]] static Picture fromBitmap(const QImage& image);
    [[nodiscard]] static Picture fromIcon(const QImage& image);

    // An icon as the two bitmaps it is stored with: the colour bitmap (black where transparent)
    // and the mask bitmap (white where transparent, black where drawn).
    [[nodiscard]] QImage iconColorBitmap() const;
    [[nodiscard]] QImage iconMaskBitmap() const;
    [[nodiscard]] static Picture iconFromBitmaps(const QImage& color, const QImage& mask);

    // Loads a picture file: .ico and .cur become icons, everything else a bitmap. None on failure.
    [[nodiscard]] static Picture load(const QString& path);

    bool operator==(const Picture& other) const { return type == other.type && image == other.image; }
};

// A picture assigned to a menu control: the picture (or none), the colour drawn transparent and
// the key, "#" followed by the menu control's key.
struct PictureEntry {
    Picture picture;
    quint32 maskColor = 0xFF00FFu;
    QString key;
};

// HiMetric to pixels with the screen's twips per pixel, keeping the fraction.
[[nodiscard]] double hiMetricToPixels(double hiMetric);

} // namespace qkmenu
