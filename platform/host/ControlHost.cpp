/*
 * Turns a JSON design into live widgets inside a window. Control libraries first register
 * factories by class name; a load then parses the design, sets the window's own name, caption,
 * size, colour and picture, and walks the list of controls, going down into each control's nested
 * list. One result travels through the whole walk and gathers the count, the unknown classes and
 * the corrected values. Unreadable JSON stops the load before the window is touched, while a bad
 * value or class is noted and the load goes on.
 */
#include "ControlHost.h"
#include "DesignResources.h"

#include "Twips.h"

#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace host {

HostedControl::~HostedControl() = default;

ControlRegistry& ControlRegistry::instance() {
    static ControlRegistry registry;
    return registry;
}

void ControlRegistry::registerClass(const QString& progId, ControlFactory factory) {
    // Lower-casing here and in each lookup makes class names match in any case; registering a name
    // again replaces its earlier factory.
    factories_.insert(progId.toLower(), std::move(factory));
}

bool ControlRegistry::knows(const QString& progId) const {
    return factories_.contains(progId.toLower());
}

QStringList ControlRegistry::classes() const {
    return factories_.keys();
}

QWidget* ControlRegistry::create(const QString& progId, const QString& objectName, QWidget* parent) const {
    const auto it = factories_.constFind(progId.toLower());
    if (it == factories_.constEnd()) return nullptr;
    QWidget* w = (*it)(parent);
    if (w) w->setObjectName(objectName);
    return w;
}

namespace {

// What a design may ask for: no window or control beyond these, however the file was made.
constexpr double kMaxExtentTwips = 8192.0 * kTwipsPerPixel; // 8192 pixels
constexpr int kMaxControls = 4000;
constexpr int kMaxNesting = 32;

// A position or size of the design, within range; what was out of range is noted.
double twipsValue(const QJsonObject& c, const char* key, double minimum, const QString& what,
                  FormLoadResult& result) {
    // A missing key, or one that is not a number, reads as 0, which is within range for the
    // callers here and leaves no note.
    const double v = c.value(QLatin1String(key)).toDouble();
    if (std::isfinite(v) && v >= minimum && v <= kMaxExtentTwips) return v;
    result.adjusted << QStringLiteral("%1: %2 fuera de rango (%3)").arg(what, QLatin1String(key)).arg(v);
    // A width of -150 with a minimum of 0 is noted and becomes 0; a left beyond the maximum
    // becomes the maximum.
    return std::isfinite(v) ? std::clamp(v, minimum, kMaxExtentTwips) : 0.0;
}

// The picture a design names for a window or control, given to it at its size.
void applyPicture(QWidget* w, const QJsonObject& c, const DesignResources* resources) {
    // The picture is asked for at the widget's present size, so the widget must have its geometry
    // before this call.
    const QString name = c.value(QStringLiteral("picture")).toString();
    if (name.isEmpty() || !resources || !resources->picture || !resources->setPicture) return;
    resources->setPicture(w, resources->picture(name, w->size()));
}

void createControls(QWidget* parent, const QJsonArray& controls, FormLoadResult& result, int depth,
                    const DesignResources* resources) {
    // The window's own list is depth 0, so a list at depth 32 is still built and one at depth 33
    // is left out.
    if (depth > kMaxNesting) {
        result.adjusted << QStringLiteral("%1: controles anidados más allá de %2 niveles; no se crean")
                               .arg(parent->objectName())
                               .arg(kMaxNesting);
        return;
    }
    for (const QJsonValue& v : controls) {
        // The count lives in the shared result, so the limit covers the whole design, nested
        // controls included, and not each list.
        if (result.controls >= kMaxControls) {
            result.adjusted << QStringLiteral("más de %1 controles; los demás no se crean").arg(kMaxControls);
            return;
        }
        ++result.controls;
        const QJsonObject c = v.toObject();
        const QString cls = c.value(QStringLiteral("class")).toString();
        const QString name = c.value(QStringLiteral("name")).toString();
        // A class may offer a variant for a setting that decides what the control is (a text box
        // with MultiLine set is an editor of several lines): registered as "<class>:MultiLine".
        const QJsonObject props = c.value(QStringLiteral("properties")).toObject();
        QWidget* w = nullptr;
        // If the variant is not registered or its factory gives null, the plain class is tried
        // next.
        if (props.value(QStringLiteral("MultiLine")).toBool() &&
            ControlRegistry::instance().knows(cls + QStringLiteral(":MultiLine")))
            w = ControlRegistry::instance().create(cls + QStringLiteral(":MultiLine"), name, parent);
        if (!w) w = ControlRegistry::instance().create(cls, name, parent);
        // The frame stands in at the control's place and size, and takes its nested controls, so
        // the rest of the design keeps its layout.
        if (!w) {
            result.unknownClasses << cls;
            auto* frame = new QFrame(parent);
            frame->setObjectName(name);
            w = frame;
        }
        // One value after the other, so that what is out of range is named in the design's order.
        const double left = twipsValue(c, "left", -kMaxExtentTwips, name, result);
        const double top = twipsValue(c, "top", -kMaxExtentTwips, name, result);
        const double width = twipsValue(c, "width", 0, name, result);
        const double height = twipsValue(c, "height", 0, name, result);
        w->setGeometry(twipsRect(left, top, width, height));
        if (c.contains(QStringLiteral("tooltip")))
            w->setToolTip(c.value(QStringLiteral("tooltip")).toString());
        // Without the key the control keeps its own state; a value that is not a boolean reads as
        // false and disables it.
        if (c.contains(QStringLiteral("enabled"))) w->setEnabled(c.value(QStringLiteral("enabled")).toBool());
        if (HostedControl* hc = asHosted(w)) {
            Ambient amb;
            amb.displayName = name;
            hc->readProperties(PropertyBag::fromJson(props), amb);
        }
        applyPicture(w, c, resources);
        if (resources && resources->cursor && c.contains(QStringLiteral("cursor"))) {
            if (const auto cursor = resources->cursor(c.value(QStringLiteral("cursor")).toString()))
                w->setCursor(*cursor);
        }
        if (c.contains(QStringLiteral("controls")))
            createControls(w, c.value(QStringLiteral("controls")).toArray(), result, depth + 1, resources);
        // Shown last, when its nested controls exist. A control hidden here stays hidden when Qt
        // shows its parent, which would otherwise show it too.
        w->setVisible(c.value(QStringLiteral("visible")).toBool(true));
    }
}

} // namespace

FormLoadResult FormLoader::load(QWidget* form, const QString& designPath) {
    QFile f(designPath);
    if (!f.open(QIODevice::ReadOnly)) {
        FormLoadResult r;
        r.error = QStringLiteral("No se pudo abrir el diseño de la ventana: %1").arg(designPath);
        return r;
    }
    return loadFromJson(form, f.readAll());
}

FormLoadResult FormLoader::loadFromJson(QWidget* form, const QByteArray& json) {
    return loadDesign(form, json, DesignResources{});
}

FormLoadResult loadDesign(QWidget* form, const QByteArray& json, const DesignResources& resources) {
    FormLoadResult result;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("El diseño de la ventana está dañado: %1").arg(err.errorString());
        return result;
    }
    if (!doc.isObject()) {
        result.error = QStringLiteral("El diseño de la ventana está dañado: no describe una ventana.");
        return result;
    }
    const QJsonObject root = doc.object();
    if (root.contains(QStringLiteral("name")))
        form->setObjectName(root.value(QStringLiteral("name")).toString());
    if (root.contains(QStringLiteral("caption")))
        form->setWindowTitle(root.value(QStringLiteral("caption")).toString());
    if (root.contains(QStringLiteral("width")) && root.contains(QStringLiteral("height"))) {
        const QString what = form->objectName();
        const double width = twipsValue(root, "width", 0, what, result);
        const double height = twipsValue(root, "height", 0, what, result);
        form->resize(twipsToPixels(width), twipsToPixels(height));
    }
    OleColor back = resources.defaultBackColor.value_or(0);
    // With neither a colour in the design nor a default, the window's palette is left alone and
    // the 0 in back goes unused.
    const bool backColour = root.contains(QStringLiteral("backcolor")) || resources.defaultBackColor;
    if (root.contains(QStringLiteral("backcolor")) &&
        !parseOleColor(root.value(QStringLiteral("backcolor")).toString(), &back)) {
        result.adjusted << QStringLiteral("%1: backcolor no es un color (%2)")
                               .arg(form->objectName(), root.value(QStringLiteral("backcolor")).toString());
        // An unreadable colour gives way to the default, or without one to the value Ambient
        // starts with.
        back = resources.defaultBackColor.value_or(0x8000000Fu);
    }
    if (backColour) {
        // Qt does not paint the palette's Window colour for a child widget unless it is told to
        // fill its background.
        form->setAutoFillBackground(true);
        QPalette pal = form->palette();
        pal.setColor(QPalette::Window, toQColor(back));
        form->setPalette(pal);
    }
    applyPicture(form, root, &resources);
    createControls(form, root.value(QStringLiteral("controls")).toArray(), result, 0, &resources);
    result.ok = true;
    return result;
}

} // namespace host
