#pragma once
// Loading a window's design with what only the program can supply: the pictures and cursors a
// design names, and the window's own colour. The form loader reads every key of the design in
// one pass; these are the keys it hands to the program:
//  - "picture" of the window or of a control: a picture name, turned into a picture of the
//    window's or control's size by `picture` and given to it by `setPicture`;
//  - "cursor" of a control: a cursor name ("hand"), turned into a cursor by `cursor`;
//  - "backcolor" of the window: an OLE colour; without it the window takes `defaultBackColor`
//    (when set).

#include "host/ControlHost.h"
#include "host/OleColor.h"

#include <QCursor>
#include <QImage>
#include <functional>
#include <optional>

namespace host {

struct DesignResources {
    std::function<QImage(const QString& name, const QSize& size)> picture;
    std::function<void(QWidget* windowOrControl, const QImage& picture)> setPicture;
    std::function<std::optional<QCursor>(const QString& name)> cursor;
    std::optional<OleColor> defaultBackColor;
};

// As FormLoader::loadFromJson, also applying the keys above through `resources`.
[[nodiscard]] TORVANE_HOST_EXPORT FormLoadResult loadDesign(QWidget* form, const QByteArray& json,
                                                            const DesignResources& resources);

} // namespace host
