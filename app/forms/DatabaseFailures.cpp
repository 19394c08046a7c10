#include "DatabaseFailures.h"

#include "data/DataEnvironment.h"
#include "data/EngineErrors.h"
#include "host/Services.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

namespace app {

QString failedSaveText(const data::DbResult& result, const QString& windowWords) {
    if (!result.ok() && (data::toldFileInUse(result.message()) || data::toldFirmTaken(result.message())))
        return result.message();
    return windowWords;
}

void tellDatabaseFailures(data::DataEnvironment& env) {
    QObject::connect(&env, &data::DataEnvironment::errorOccurred, &env, [&env](const QString& message) {
        // One failure reaches here once from the recordset and again from the step that ran it:
        // it is told once.
        static QSet<QString> pending;
        if (pending.contains(message)) return;
        pending.insert(message);
        const quint64 before = host::MessageBoxes::boxesShown();
        QTimer::singleShot(0, &env, [message, before] {
            pending.remove(message);
            // A box shown meanwhile is the window's word on its failed step.
            if (host::MessageBoxes::boxesShown() == before)
                host::MessageBoxes::show(message, host::vbCritical, QStringLiteral("Aviso del sistema"));
        });
    });
}

} // namespace app
