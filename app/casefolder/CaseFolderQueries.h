#pragma once
// The statements of the case folder: which notices, case files and writings each list shows, as
// portable SQL with every value bound as a parameter. A search text is plain text: '%', '_' and the
// escape character typed by the user are matched as themselves.

#include "courts/CourtNames.h"
#include "forms/UnreadableDates.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <optional>

namespace app::casefolder {

// The three kinds of court notice and their tables.
enum class Kind { Cedula = 0, Mandamiento = 1, Oficio = 2 };

struct Query {
    QString sql;
    QVariantList params;
};

struct KindColumns {
    const char* table;        // "cedula"
    const char* numberColumn; // "cedulaid"
    const char* clientColumn; // "carpetaid" ("caarpetaid" in oficios)
};
[[nodiscard]] const KindColumns& columnsOf(Kind kind);

// A like pattern that finds the text anywhere ("%text%") or at the start ("text%"), to be used
// with " escape '\'" after the parameter.
[[nodiscard]] QString likeContaining(const QString& text);
[[nodiscard]] QString likeStartingWith(const QString& text);

// The client id a window holds as text, as the number the notice tables store; empty when the
// text is not a whole number.
[[nodiscard]] std::optional<qint64> clientNumber(const QString& clienteActual);

// A notice number as the user writes it, read by the program's reader of numbers (host::readNumber):
// "12.345" and "Nº 12.345" are 12345; empty text is 0. nullopt for what it refuses, never cut.
[[nodiscard]] std::optional<qint64> readNumber(const QString& typed);

// The notices of one case of one client.
[[nodiscard]] Query noticesOfCase(Kind kind, qint64 client, qint64 caseId);
// The notices of every client due today or later.
[[nodiscard]] Query noticesDueFrom(Kind kind, const QDate& today);
// The notices whose return date cannot be read, which that list leaves out and the folder tells apart.
[[nodiscard]] UnreadableQuery noticesOfUnreadableDate(Kind kind);
// Every notice whose number begins with the typed text, ordered by return date then number. A
// number typed with its thousands points or spaces ("12.345") is searched as its digits.
[[nodiscard]] Query noticesByNumber(Kind kind, const QString& typed);
// Every notice of one court (the whole name), or of all courts when court is empty.
[[nodiscard]] Query noticesOfCourt(Kind kind, const QString& court);

// The writings of one client's case, or of the whole firm.
[[nodiscard]] Query writingsOfCase(const QString& client, qint64 caseId);
[[nodiscard]] Query allWritings();

// The case-file searches of the case-file panel; the number searches read a number typed with its
// thousands points or spaces as its digits. A client narrows them to that client's case
// files (case mode); none lists the whole firm's.
enum class CaseCriterion { Id, Surname, CourtNumber, Title };
[[nodiscard]] Query casesContaining(CaseCriterion criterion, const QString& typed,
                                    std::optional<qint64> client);
[[nodiscard]] Query casesOfCourt(const QString& court, std::optional<qint64> client);
[[nodiscard]] Query casesStartedOn(const QDate& day, std::optional<qint64> client);
[[nodiscard]] Query allCases(std::optional<qint64> client);
// The withdrawn case files to be returned, of one court (whole name) or all when court is empty.
[[nodiscard]] Query casesToReturn(const QString& court, std::optional<qint64> client);

// The court that means every court in the pick lists.
inline const QString& kAllCourts = courtnames::kAllCourts;

} // namespace app::casefolder
