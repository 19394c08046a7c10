#pragma once
// Notices and case files name their court by its name, as the courts list writes it: the court
// rounds, the court lists and the notice panels find them by that name. A court renamed in the
// courts panel takes its notices and case files along, and a court that still names notices or
// case files is not deleted, so that no stored notice is left under a name that no list has.

#include "data/DataEnvironment.h"

#include <QString>

namespace app::courtnames {

// What holds a court's name: notices of the three kinds, and case files.
struct CourtUse {
    qint64 notices = 0;
    qint64 caseFiles = 0;
    [[nodiscard]] qint64 total() const { return notices + caseFiles; }
    // "83 cédulas, mandamientos y oficios y 18 expedientes"; empty when nothing holds the name.
    [[nodiscard]] QString describe() const;
};

// What holds the name of the court `courtId`, as far as it is that court's alone: when another
// court of the list has the same name, its notices may be that court's, and nothing is counted.
[[nodiscard]] data::DbResult courtUse(data::DataEnvironment& env, qint64 courtId, const QString& name,
                                      CourtUse* out);

// Gives the notices and case files that hold `from` the name `to`; run it inside the transaction that
// renames the court.
[[nodiscard]] data::DbResult carryCourtName(data::DataEnvironment& env, const QString& from,
                                            const QString& to);

} // namespace app::courtnames
