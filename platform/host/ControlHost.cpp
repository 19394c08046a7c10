#include "ControlHost.h"

#include "Twips.h"

#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

namespace host {

ControlRegistry& ControlRegistry::instance() {
    static ControlRegistry registry;
    return registry;
}

void ControlRegistry::registerClass(const QString& progId, ControlFactory factory) {
    factories_.insert(progId.toLower(), std::move(factory));
}

bool ControlRegistry::knows(const QString& progId) const { return factories_.contains(progId.toLower()); }

QStringList ControlRegistry::classes() const { return factories_.keys(); }

QWidget* ControlRegistry::create(const QString& progId, const QString& objectName, QWidget* parent) const {
    const auto it = factories_.constFind(progId.toLower());
    if (it == factories_.constEnd()) return nullptr;
    QWidget* w = (*it)(parent);
    if (w) w->setObjectName(objectName);
    return w;
}

namespace {

void createControls(QWidget* parent, const QJsonArray& controls, FormLoadResult& result) {
    for (const QJsonValue& v : controls) {
        const QJsonObject c = v.toObject();
        const QString cls = c.value(QStringLiteral("class")).toString();
        const QString name = c.value(QStringLiteral("name")).toString();
        // A class may offer a variant for a setting that decides what the control is (a text box
        // with MultiLine set is an editor of several lines): registered as "<class>:MultiLine".
        const QJsonObject props = c.value(QStringLiteral("properties")).toObject();
        QWidget* w = nullptr;
        if (props.value(QStringLiteral("MultiLine")).toBool() &&
            ControlRegistry::instance().knows(cls + QStringLiteral(":MultiLine")))
            w = ControlRegistry::instance().create(cls + QStringLiteral(":MultiLine"), name, parent);
        if (!w) w = ControlRegistry::instance().create(cls, name, parent);
        if (!w) {
            result.unknownClasses << cls;
            auto* frame = new QFrame(parent);
            frame->setObjectName(name);
            w = frame;
        }
        w->setGeometry(twipsRect(c.value(QStringLiteral("left")).toDouble(), c.value(QStringLiteral("top")).toDouble(),
                                 c.value(QStringLiteral("width")).toDouble(),
                                 c.value(QStringLiteral("height")).toDouble()));
        if (c.contains(QStringLiteral("tooltip"))) w->setToolTip(c.value(QStringLiteral("tooltip")).toString());
        if (c.contains(QStringLiteral("enabled"))) w->setEnabled(c.value(QStringLiteral("enabled")).toBool());
        if (HostedControl* hc = asHosted(w)) {
            Ambient amb;
            amb.displayName = name;
            hc->readProperties(PropertyBag::fromJson(props), amb);
        }
        if (c.contains(QStringLiteral("controls")))
            createControls(w, c.value(QStringLiteral("controls")).toArray(), result);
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
    FormLoadResult result;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        result.error = QStringLiteral("El diseño de la ventana está dañado: %1").arg(err.errorString());
        return result;
    }
    const QJsonObject root = doc.object();
    if (root.contains(QStringLiteral("name"))) form->setObjectName(root.value(QStringLiteral("name")).toString());
    if (root.contains(QStringLiteral("caption")))
        form->setWindowTitle(root.value(QStringLiteral("caption")).toString());
    if (root.contains(QStringLiteral("width")) && root.contains(QStringLiteral("height"))) {
        form->resize(twipsToPixels(root.value(QStringLiteral("width")).toDouble()),
                     twipsToPixels(root.value(QStringLiteral("height")).toDouble()));
    }
    createControls(form, root.value(QStringLiteral("controls")).toArray(), result);
    result.ok = true;
    return result;
}

} // namespace host
