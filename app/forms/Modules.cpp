/*
 * Keeps process-wide tables of window factories, open windows and commands, each looked up by
 * name. open() gets the window from window(), which reuses a live one or builds it, and passes it
 * to show(), which hides the opener until that window is destroyed. A name with no usable factory
 * or command brings up a notice and yields null or an invalid QVariant.
 */
#include "Modules.h"

#include "DesignedWindow.h"

#include "host/Services.h"

#include <QEvent>
#include <QHash>

namespace app {

namespace {

struct Registry {
    QHash<QString, Modules::WindowFactory> factories;
    // A QPointer turns null when its widget is destroyed, so a window that is gone leaves a null
    // entry, which the next insert under that name replaces.
    QHash<QString, QPointer<QWidget>> open;
    QHash<QString, Modules::Command> commands;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

void Modules::addWindow(const QString& name, WindowFactory factory) {
    registry().factories.insert(name, std::move(factory));
}

bool Modules::hasWindow(const QString& name) {
    return registry().factories.contains(name);
}

QStringList Modules::windowNames() {
    QStringList names = registry().factories.keys();
    names.sort();
    return names;
}

void Modules::notAvailable(QWidget* messageParent) {
    host::MessageBoxes::show(
        QStringLiteral("Este módulo todavía no está disponible en esta versión de Torvane."),
        host::vbInformation, QStringLiteral("Aviso del sistema"), messageParent);
}

// Null covers both a name never opened and a window since destroyed; window() then builds a new
// one.
QWidget* Modules::openWindow(const QString& name) {
    auto it = registry().open.find(name);
    return it == registry().open.end() ? nullptr : it->data();
}

QWidget* Modules::window(const QString& name, QWidget* messageParent) {
    // Opened from a window over what the user typed there and did not store: that window asks
    // first, and "Cancelar" opens nothing. The window opened takes from its opener what is stored.
    if (auto* opener = qobject_cast<DesignedWindow*>(messageParent ? messageParent->window() : nullptr);
        opener && opener->isVisible() && !opener->mayOpenOver())
        return nullptr;
    if (QWidget* existing = openWindow(name)) return existing;
    auto it = registry().factories.find(name);
    if (it == registry().factories.end() || !*it) {
        notAvailable(messageParent);
        return nullptr;
    }
    QWidget* created = (*it)();
    // Nothing is stored for a null result, so the next request runs the factory again.
    if (!created) return nullptr;
    registry().open.insert(name, created);
    return created;
}

void Modules::show(QWidget* window, QWidget* opener) {
    // open() passes on the null of a refused or failed window; leaving here keeps the opener in
    // sight.
    if (!window) return;
    if (opener && opener != window) {
        QPointer<QWidget> back(opener);
        // One return per opening: a window shown again by the same opener keeps one connection.
        QObject::disconnect(window, &QObject::destroyed, opener, nullptr);
        // The opener comes back when the window is destroyed, not when it is merely hidden.
        QObject::connect(window, &QObject::destroyed, opener, [back] {
            if (back) back->show();
        });
        opener->hide();
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* Modules::open(const QString& name, QWidget* opener) {
    QWidget* w = window(name, opener);
    show(w, opener);
    return w;
}

void Modules::addCommand(const QString& name, Command command) {
    registry().commands.insert(name, std::move(command));
}

bool Modules::hasCommand(const QString& name) {
    return registry().commands.contains(name);
}

QVariant Modules::run(const QString& name, const QVariantList& arguments, QWidget* messageParent) {
    auto it = registry().commands.find(name);
    if (it == registry().commands.end() || !*it) {
        notAvailable(messageParent);
        return {};
    }
    return (*it)(arguments);
}

void Modules::clear() {
    auto& r = registry();
    for (auto& w : r.open)
        if (w) delete w.data();
    r.open.clear();
    r.factories.clear();
    r.commands.clear();
}

} // namespace app
