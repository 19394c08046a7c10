#pragma once
// Notices and case files name their court by its name, as the courts list writes it: the court
// rounds, the court lists and the notice panels find them by that name. A court renamed in the
// courts panel takes its notices and case files along, and a court that still names notices or
// case files is not deleted, so that no stored notice is left under a name that no list has.
//
// Names the user reads as the same are one name (data::names): a court's notices are those whose
// court reads as its name, whatever letter case, accent marks or blanks an older file stored them
// with (when an older file holds two courts whose names read as one, each of them counts and
// carries them all); no two courts of the list read as one name, nor as "De todos los Juzgados",
// the name that asks the rounds for every court; and a notice is stored under the court the user
// picked from the list.

#include "data/DataEnvironment.h"

#include <QString>
#include <vector>

namespace app::courtnames {

// The seed court: in the rounds and the searches by court it stands for every court.
inline const QString kAllCourts = QStringLiteral("De todos los Juzgados");

// What holds a court's name: notices of the three kinds, and case files.
struct CourtUse {
    qint64 notices = 0;
    qint64 caseFiles = 0;
    [[nodiscard]] qint64 total() const { return notices + caseFiles; }
    // "83 cédulas, mandamientos y oficios y 18 expedientes"; empty when nothing holds the name.
    [[nodiscard]] QString describe() const;
};

// What holds a court's name: every notice and case file whose court reads as it, also where another
// court of an older list has a name read as the same.
[[nodiscard]] data::DbResult courtUse(data::DataEnvironment& env, const QString& name, CourtUse* out);

// The notices and case files of a judicial department's round (listings::courtRound()): those whose court
// reads as the name of a court linked to it now, and those stored under it (`iddepto`) whose court's
// name no court of the list has.
[[nodiscard]] data::DbResult departmentUse(data::DataEnvironment& env, qint64 departmentId, CourtUse* out);

// Gives the notices and case files whose court reads as `from` the name `to`; run it inside the
// transaction that renames the court.
[[nodiscard]] data::DbResult carryCourtName(data::DataEnvironment& env, const QString& from,
                                            const QString& to);

// A court of the list.
struct Court {
    qint64 id = 0;
    QString name;
    qint64 department = 0;
};

// Every court of the list, in the order of their keys.
[[nodiscard]] data::DbResult courts(data::DataEnvironment& env, std::vector<Court>* out);

// The other courts of the list whose names read as `name` (an older file's, or rows another program
// added), besides the court `courtId`, in the order of their keys.
[[nodiscard]] data::DbResult twinCourts(data::DataEnvironment& env, const QString& name, qint64 courtId,
                                        std::vector<Court>* out);

// What a new or renamed court may not be called, said to the user: nothing, the name of every court
// or a name another court of the list already has (read as the same); empty when the name may be
// given to the court `courtId` (0 for a new court).
[[nodiscard]] data::DbResult refusedName(data::DataEnvironment& env, const QString& name, qint64 courtId,
                                         QString* refusal);

// The court a notice or case file is stored under, as the user picked it in a court box.
struct PickedCourt {
    enum class Kind {
        Court,     // a court of the list
        AllCourts, // the name of every court, in whatever letter case: no court of its own
        None,      // no court of the list has that name
    } kind = Kind::None;
    QString name;          // as the courts list writes it
    qint64 department = 0; // the court's judicial department (0 when none, or when it is not one)
    qint64 id = 0;         // the court's row of the list
};

// The court a court box's text names: the court written exactly so (the row the user picked from
// the list), else the one court whose name reads as the text. Never the seed court because another
// court's name reads as it.
[[nodiscard]] data::DbResult pickedCourt(data::DataEnvironment& env, const QString& text, PickedCourt* out);

// The court `picked` as the list holds it now: the same row of the list, under the name it has now
// (another copy may have renamed it, its notices carried along), or Kind::None when it is gone. Run it
// inside the transaction that stores the notice or case file, so that what it stores names a court
// of the list when it commits.
[[nodiscard]] data::DbResult pickedCourtNow(data::DataEnvironment& env, const PickedCourt& picked,
                                            PickedCourt* out);

} // namespace app::courtnames
