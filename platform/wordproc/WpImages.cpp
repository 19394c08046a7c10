#include "wordproc/WpImages.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace wordproc {

QByteArray sniffImageKind(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return "png";
    if (bytes.startsWith("\xff\xd8\xff")) return "jpeg";
    return {};
}

namespace {
QString resourceName(const QByteArray& bytes) {
    return QStringLiteral("wpimg:") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

bool registerResource(QTextDocument* doc, const QString& name, const QByteArray& bytes,
                      const QByteArray& kind) {
    if (doc->resource(QTextDocument::ImageResource, QUrl(name)).isValid()) return true;
    QImage img;
    if (!img.loadFromData(bytes, kind == "jpeg" ? "JPG" : "PNG") || img.isNull()) return false;
    doc->addResource(QTextDocument::ImageResource, QUrl(name), img);
    return true;
}
} // namespace

QTextImageFormat makeImageFormat(QTextDocument* doc, const QByteArray& bytes, const QByteArray& kind,
                                 double widthPx, double heightPx) {
    QTextImageFormat fmt;
    const QByteArray k = kind.isEmpty() ? sniffImageKind(bytes) : kind;
    if (k.isEmpty()) return fmt;
    const QString name = resourceName(bytes);
    if (!registerResource(doc, name, bytes, k)) return fmt;
    const QImage img = doc->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    if (widthPx <= 0 && heightPx <= 0) {
        widthPx = img.width();
        heightPx = img.height();
    } else if (widthPx <= 0) {
        widthPx = img.height() > 0 ? heightPx * img.width() / img.height() : heightPx;
    } else if (heightPx <= 0) {
        heightPx = img.width() > 0 ? widthPx * img.height() / img.width() : widthPx;
    }
    fmt.setName(name);
    fmt.setWidth(widthPx);
    fmt.setHeight(heightPx);
    fmt.setProperty(kImageBytesProperty, bytes);
    fmt.setProperty(kImageKindProperty, k);
    return fmt;
}

WpImageData imageData(const QTextDocument* doc, const QTextImageFormat& fmt) {
    WpImageData d;
    d.bytes = fmt.property(kImageBytesProperty).toByteArray();
    d.kind = fmt.property(kImageKindProperty).toByteArray();
    if (!d.bytes.isEmpty() && (d.kind == "png" || d.kind == "jpeg")) return d;
    const QVariant res = doc->resource(QTextDocument::ImageResource, QUrl(fmt.name()));
    QImage img = res.value<QImage>();
    if (img.isNull() && res.userType() == QMetaType::QByteArray) img.loadFromData(res.toByteArray());
    d = {};
    if (img.isNull()) return d;
    QBuffer buf(&d.bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    d.kind = "png";
    return d;
}

void ensureImageResources(QTextDocument* doc) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().isImageFormat()) continue;
            const QTextImageFormat f = frag.charFormat().toImageFormat();
            const QByteArray bytes = f.property(kImageBytesProperty).toByteArray();
            if (!bytes.isEmpty())
                registerResource(doc, f.name(), bytes, f.property(kImageKindProperty).toByteArray());
        }
    }
}

} // namespace wordproc
