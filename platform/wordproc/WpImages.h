#pragma once
// Pictures in documents. A picture is an image character format whose name points at a document
// resource; the picture's own encoded bytes ride on the format, so that saving writes them back
// unchanged and a picture copied into another document can rebuild its resource there.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTextFormat>

class QTextDocument;
class QTextImageFormat;

namespace wordproc {

inline constexpr int kImageBytesProperty = QTextFormat::UserProperty + 1; // QByteArray
inline constexpr int kImageKindProperty = QTextFormat::UserProperty + 2;  // "png" or "jpeg"
// A run that shows a page number, redrawn on every page (headers and footers).
inline constexpr int kFieldProperty = QTextFormat::UserProperty + 3; // WpFieldKind
enum WpFieldKind : int { WpFieldPage = 1, WpFieldPageCount = 2 };

struct WpImageData {
    QByteArray bytes;
    QByteArray kind; // "png" or "jpeg"
};

// Decodes and registers a picture in the document; returns the image format to insert (width and
// height in layout pixels), or a format with an empty name when the bytes are not a picture.
[[nodiscard]] QTextImageFormat makeImageFormat(QTextDocument* doc, const QByteArray& bytes,
                                               const QByteArray& kind, double widthPx = 0,
                                               double heightPx = 0);

// The encoded bytes of a picture: its own when it carries them, else its resource as PNG.
[[nodiscard]] WpImageData imageData(const QTextDocument* doc, const QTextImageFormat& fmt);

// Registers the resources of every picture that carries its bytes but whose resource is missing
// (after text was copied in from another document).
void ensureImageResources(QTextDocument* doc);

// "png" or "jpeg" from the signature of the bytes; empty when neither.
[[nodiscard]] QByteArray sniffImageKind(const QByteArray& bytes);

} // namespace wordproc
