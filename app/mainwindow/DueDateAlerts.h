#pragma once
// What falls due within the firm's notice period: the cédulas, mandamientos and oficios whose
// return date lies between today and today plus the notice days (diasaviso of the firm record),
// and the withdrawn case files due back at court in the same period, both bounds included, each
// list sorted by court and date. The lists live in the shared recordsets, which the counts and the
// prints of the main window's alert panel reopen.

#include "data/DbResult.h"
#include "forms/UnreadableDates.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace data {
class DataEnvironment;
class ReadBeside;
class Recordset;
} // namespace data

namespace app {

enum class DueList { Mandamientos, Cedulas, Oficios, Expedientes };

// The list's statement, with two parameters: the first and the last day of the period.
[[nodiscard]] QString dueStatement(DueList list);
[[nodiscard]] data::Recordset& dueRecordset(data::DataEnvironment& env, DueList list);
// The report layout that prints the list, and the header section that carries the firm.
[[nodiscard]] QString dueLayout(DueList list);
[[nodiscard]] QString dueHeaderSection(DueList list);

// The notice days of the firm record: diasaviso of the current row of rsdatosgim, whole days
// (a fraction is dropped, as a date drops a time). nullopt when the firm row cannot be read.
[[nodiscard]] std::optional<int> noticeDays(data::DataEnvironment& env);
// The same rule on the stored value of diasaviso.
[[nodiscard]] std::optional<int> noticeDaysOf(const QVariant& stored);
// The period's two bounds as statement parameters.
[[nodiscard]] QVariantList duePeriod(const QDate& today, int days);

// Reopens the list's recordset on the period from today.
data::DbResult reopenDue(data::DataEnvironment& env, DueList list, const QDate& today, int days);

// The list's rows whose date cannot be read (with the case files' state test): counted apart, never
// as due.
[[nodiscard]] UnreadableQuery unreadableOf(DueList list);

// The four counts in the order the main window takes them; a count whose list could not be read
// is nullopt. Beside each, the rows of its table whose date cannot be read, in the order of DueList.
struct DueCounts {
    std::optional<int> mandamientos, cedulas, oficios, expedientes;
    int unreadable[4] = {0, 0, 0, 0};
    bool operator==(const DueCounts&) const = default;
    // The count of one list.
    [[nodiscard]] std::optional<int>& of(DueList list) {
        switch (list) {
        case DueList::Mandamientos:
            return mandamientos;
        case DueList::Cedulas:
            return cedulas;
        case DueList::Oficios:
            return oficios;
        case DueList::Expedientes:
            break;
        }
        return expedientes;
    }
};
// Reopens the firm record and the four lists (as the main window's load does) and counts them.
[[nodiscard]] DueCounts countDue(data::DataEnvironment& env, const QDate& today);
// The same counts read on a connection beside the window's thread (the firm record's notice days
// with them), all in one read of the file: what the main window shows as the file follows another
// copy's or program's commits, without holding its thread. nullopt when that read cannot be made
// there (rows wait to be keyed, a list could not be read): countDue() then takes them, and tells.
[[nodiscard]] std::optional<DueCounts> countDueBeside(data::ReadBeside& reader, const QDate& today);

} // namespace app
