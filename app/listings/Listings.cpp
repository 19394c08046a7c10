// The listings module: the menu form `mail`, loaded once and never shown, and one command per menu
// that pops the menu up at a point of the screen ("inser", "ofice", "manda", "cedul", "jusga",
// "editorlegal"; argument: the global QPoint).

#include "forms/Modules.h"
#include "listings/ListingsMenu.h"

#include <QPoint>
#include <QPointer>

namespace app {

namespace {

QPointer<ListingsMenu>& menuForm() {
    static QPointer<ListingsMenu> form;
    return form;
}

} // namespace

// The one menu form of the run, made on first use.
ListingsMenu& listingsMenuForm() {
    if (!menuForm()) menuForm() = new ListingsMenu();
    return *menuForm();
}

void registerListings() {
    for (const char* name : {"inser", "ofice", "manda", "cedul", "jusga", "editorlegal"}) {
        const QString menu = QString::fromLatin1(name);
        Modules::addCommand(menu, [menu](const QVariantList& arguments) -> QVariant {
            const QPoint at = arguments.isEmpty() ? QPoint() : arguments.first().toPoint();
            return listingsMenuForm().popUp(menu, at);
        });
    }
}

} // namespace app
