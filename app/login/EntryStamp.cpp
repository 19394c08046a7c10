/*
 * Keeps at most one login entry waiting in a state shared by the whole process and writes it
 * through one routine that either refuses to wait for the file or waits for it. Storing tries at
 * once; if the file is in use, a repeating timer tries again until the entry is written, fails for
 * another reason or loses its database. The application's aboutToQuit signal makes the waiting
 * try.
 */
#include "EntryStamp.h"

#include "data/DataEnvironment.h"
#include "data/EngineErrors.h"
#include "data/Recordset.h"
#include "host/Services.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <optional>

namespace app {

namespace {

struct Waiting {
    QPointer<data::DataEnvironment> env;
    std::optional<EntryToStamp> entry;
    QPointer<QTimer> timer;
    bool endWatched = false;
};

Waiting& waiting() {
    static Waiting w;
    return w;
}

// One write of the entry, through a list of its own: the shared user list may stand on another row
// or hold a window's edit.
data::DbResult write(data::DataEnvironment& env, const EntryToStamp& e) {
    data::Recordset users(env.Connection1(), QStringLiteral("rsusuarioIngreso"),
                          QStringLiteral("select * from usuario"), false);
    if (auto r = users.open(); !r.ok()) return r;
    // A user another copy deleted meanwhile has no row to stamp.
    if (!users.moveToKey(e.userKey)) return {};
    (void)users.setValue(QStringLiteral("fechaentrada"), e.date);
    (void)users.setValue(QStringLiteral("horaentrada"), e.time);
    if (!e.passwordHash.isEmpty()) (void)users.setValue(QStringLiteral("pasword"), e.passwordHash);
    return users.update();
}

// Ends the wait whatever the outcome: with the entry gone, a later tick or the last try returns at
// once.
void done() {
    Waiting& w = waiting();
    w.entry.reset();
    if (w.timer) w.timer->stop();
}

// Writes the waiting entry; false when it still waits for the file.
bool tryNow(bool waitForTheFile) {
    Waiting& w = waiting();
    if (!w.entry) return true;
    // The environment may be destroyed or closed between ticks; the entry is then dropped without
    // a message.
    if (!w.env || !w.env->Connection1().isOpen()) {
        done();
        return true;
    }
    data::DbResult r;
    if (waitForTheFile) {
        r = write(*w.env, *w.entry);
    } else {
        // Holds until the end of this block, so the write must stay inside it.
        const data::Connection::WithoutWaiting quick;
        r = write(*w.env, *w.entry);
    }
    if (r.ok()) {
        done();
        return true;
    }
    // On the last try a file in use is not put off again but falls through to the message.
    if (!waitForTheFile && data::toldFileInUse(r.message())) return false;
    host::MessageBoxes::show(QStringLiteral("No se pudo registrar la fecha y la hora del ingreso de %1. %2")
                                 .arg(w.entry->userName, r.message()),
                             host::vbCritical, QStringLiteral("Aviso del sistema"));
    done();
    return true;
}

} // namespace

void EntryStamp::store(data::DataEnvironment& env, const EntryToStamp& entry) {
    Waiting& w = waiting();
    w.env = &env;
    w.entry = entry;
    if (tryNow(false)) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (!w.timer) {
        w.timer = new QTimer(app);
        QObject::connect(w.timer, &QTimer::timeout, [] { (void)tryNow(false); });
    }
    w.timer->start(kRetryMs);
    // Connected once, however many entries are stored, so that the end makes one last try.
    if (!w.endWatched) {
        w.endWatched = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] { storeBeforeTheEnd(); });
    }
}

bool EntryStamp::pending() {
    return waiting().entry.has_value();
}

void EntryStamp::storeBeforeTheEnd() {
    (void)tryNow(true);
}

} // namespace app
