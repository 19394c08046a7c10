#include "FileLists.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeDatabase>

namespace host {

namespace {

// The type of a file by its name: the first type whose glob its name matches, or none.
QMimeType typeByName(const QFileInfo& info) {
    static const QMimeDatabase types;
    const QList<QMimeType> byName = types.mimeTypesForFileName(info.fileName());
    return byName.isEmpty() ? QMimeType() : byName.first();
}

// Whether a model lists with the name-only provider, setting it when not. A model's provider may
// be set again by whoever made it (QFileDialog sets its own right after making its model), so it
// is looked at on every event that reaches the model or its dialog.
void nameOnly(QFileSystemModel* model) {
    if (model->iconProvider() != NameOnlyIconProvider::shared())
        model->setIconProvider(NameOnlyIconProvider::shared());
}

class NameOnlyLists : public QObject {
public:
    using QObject::QObject;

    // A model is made and given its directory in the same call as a rule (the print dialog's
    // completer); what it lists reaches it afterwards, from the thread that reads the directory,
    // as a queued call: the model receives that call, the first event it receives, before it
    // asks any file for its type. A dialog receives its children (its views and boxes are made
    // after its model) before it is given a directory.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* listed = qobject_cast<QFileSystemModel*>(watched)) {
            nameOnly(listed);
        } else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished ||
                   event->type() == QEvent::Show || event->type() == QEvent::Polish) {
            // A child being made is not yet of its class: the dialog's model counts once it is.
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                for (QFileSystemModel* model :
                     dialog->findChildren<QFileSystemModel*>(Qt::FindDirectChildrenOnly))
                    nameOnly(model);
        }
        return false;
    }
};

// Every application object of a process that loads the hosting library, the program's and every
// test's, lists files by name from its first moment.
void installAsTheApplicationComesUp() {
    listFilesByNameOnly();
}
Q_COREAPP_STARTUP_FUNCTION(installAsTheApplicationComesUp)

} // namespace

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
    // The platform's theme is not asked (GTK's reads the file to pick an icon).
    if (info.isDir()) return QFileIconProvider::icon(info.isRoot() ? Drive : Folder);
    const QMimeType type = typeByName(info);
    const QIcon fallback = QFileIconProvider::icon(File);
    if (!type.isValid()) return fallback;
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
    if (info.isDir()) return info.isRoot() ? QStringLiteral("Unidad") : QStringLiteral("Carpeta");
    const QMimeType type = typeByName(info);
    if (!type.isValid()) return QStringLiteral("Archivo");
    return type.comment().isEmpty() ? type.name() : type.comment();
}

NameOnlyIconProvider* NameOnlyIconProvider::shared() {
    // Never destroyed: a model made late in the process's end may still ask it.
    static auto* provider = new NameOnlyIconProvider;
    return provider;
}

void listFilesByNameOnly() {
    // The platform's dialogs are other programs' code inside this process, reading as they list.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    static const QString name = QStringLiteral("host_nameOnlyLists");
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* lists = new NameOnlyLists(app);
    lists->setObjectName(name);
    app->installEventFilter(lists);
}

bool listsByNameOnly(const QFileSystemModel* model) {
    return model && model->iconProvider() == NameOnlyIconProvider::shared();
}

} // namespace host
