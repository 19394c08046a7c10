#pragma once
// The date and time of a login, written into the user's row (and a password the file kept in
// clear, replaced by its hash). Another program holding the database's write lock (an import, a
// tool's long write) holds nobody up: the login goes on at once, the main window comes up with no
// message, and the stamp is written as soon as the file is free, tried again every second without
// waiting for the file, so no window stands still meanwhile. Should the program end first, a last
// try waits for the file as a save does, and the user is told if even that fails. Nothing of the
// stamp is lost silently, and it never goes through the shared user list, whose row a window may
// be showing.

#include "data/DbResult.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>

namespace data {
class DataEnvironment;
}

namespace app {

struct EntryToStamp {
    std::int64_t userKey = 0; // the user's row, by its key
    QString userName;         // as stored, for a message
    QDate date;
    QTime time;
    QString passwordHash; // empty: the password stays as stored
};

class EntryStamp {
public:
    // Writes the entry on the environment's file now when the file is free, else once it is. A
    // failure other than a file in use is told at once.
    static void store(data::DataEnvironment& env, const EntryToStamp& entry);
    // Whether an entry waits for the file.
    [[nodiscard]] static bool pending();
    // The last try: waits for the file as a save does; tells the user when the entry still could
    // not be written. Made by the program's end; nothing when no entry waits.
    static void storeBeforeTheEnd();

    // How often a waiting entry is tried again.
    static constexpr int kRetryMs = 1000;
};

} // namespace app
