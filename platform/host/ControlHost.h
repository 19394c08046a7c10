#pragma once
// Control hosting: the contract between a window and the controls it hosts.
//  - A control is a QWidget that also implements HostedControl. The container creates it by its
//    class name (ProgID such as "QKXPCntrl.XPButton"), then calls initProperties() for a new
//    instance or readProperties() with the stored design; writeProperties() stores it back.
//  - Ambient carries what the container tells every control (run mode, instance name, colours).
//  - ControlRegistry maps class names to factories; each control library registers its classes.
//  - FormLoader builds a window's controls from its design file (JSON: controls with class names,
//    object names, positions in twips and their stored properties).

#include "OleColor.h"
#include "OleFont.h"
#include "PropertyBag.h"
#include "host/HostExport.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

#include <QWidget>

namespace host {

struct Ambient {
    bool userMode = true;          // run mode (false while a designer edits the window)
    QString displayName;           // the instance's name, e.g. "XPButton12"
    bool displayAsDefault = false; // the container's default-button flag
    OleColor backColor = 0x8000000Fu;
    OleColor foreColor = 0x80000012u;
    OleFont font;
};

class TORVANE_HOST_EXPORT HostedControl {
public:
    virtual ~HostedControl(); // out of line: one type identity for every library's controls
    // A designer placed a new instance: set the defaults of a new control.
    virtual void initProperties(const Ambient& ambient) { (void)ambient; }
    // The stored design is loaded: read each key with its default.
    virtual void readProperties(const PropertyBag& bag, const Ambient& ambient) {
        (void)bag;
        (void)ambient;
    }
    // Store the design back: write each key with its default (equal values are not written).
    virtual void writeProperties(PropertyBag& bag) const { (void)bag; }
    // The caption text the control draws of its own (a panel's title band), in its pixels; empty
    // where it draws none. A note placed beside a box may not hide it.
    [[nodiscard]] virtual QRect captionText() const { return {}; }
    // Whether the control is a push button the user presses with Space: Enter presses it too
    // (host/ClickKeys.h).
    [[nodiscard]] virtual bool pushButton() const { return false; }
};

using ControlFactory = std::function<QWidget*(QWidget* parent)>;

class TORVANE_HOST_EXPORT ControlRegistry {
public:
    static ControlRegistry& instance();

    void registerClass(const QString& progId, ControlFactory factory);
    [[nodiscard]] bool knows(const QString& progId) const;
    [[nodiscard]] QStringList classes() const;
    // Creates the control with its object name; nullptr for an unknown class.
    [[nodiscard]] QWidget* create(const QString& progId, const QString& objectName, QWidget* parent) const;

private:
    QHash<QString, ControlFactory> factories_; // keys lower-case
};

[[nodiscard]] inline HostedControl* asHosted(QWidget* w) {
    return dynamic_cast<HostedControl*>(w);
}

struct FormLoadResult {
    bool ok = false;
    QString error;              // why the design could not be read
    QStringList unknownClasses; // classes without a factory: placed as empty frames
    QStringList adjusted;       // values out of range brought back into range, and what was left out
    int controls = 0;           // controls created
};

class TORVANE_HOST_EXPORT FormLoader {
public:
    // Loads a design file into `form`: sets its object name, caption and size, and creates every
    // control with its stored settings. Positions come in twips.
    static FormLoadResult load(QWidget* form, const QString& designPath);
    static FormLoadResult loadFromJson(QWidget* form, const QByteArray& json);
};

} // namespace host
