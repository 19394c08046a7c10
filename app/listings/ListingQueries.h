#pragma once
// What each listing of the listings menus prints: the layout, the shared recordset it is bound to,
// the header section that takes the firm's logo and name, and the query with its parameters.
// Plain data, built without windows, so that every listing's rows can be checked on its own.

#include "courts/CourtNames.h"
#include "forms/UnreadableDates.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

namespace app::listings {

struct ListingQuery {
    QString layout;    // "Cedula"
    QString recordset; // "rsceddula"
    QString section = QStringLiteral("PageHeader");
    QString sql;
    QVariantList params;
    // The case-file layout of a court round reopens its rows before the header is stamped.
    bool reopenBeforeStamp = false;
    // A dated listing's rows whose date cannot be read, told apart beside it.
    std::optional<UnreadableQuery> unreadable;
};

// The one-report listing of a menu item ("ceduavence", "ofitodos", "mandavencido" …); nullopt for
// an item that is not one (the court rounds, the writings, the mailings).
[[nodiscard]] std::optional<ListingQuery> oneReportListing(const QString& item, const QDate& today);

// The items of the menus ofice, manda and cedul, in menu order.
[[nodiscard]] const QStringList& oneReportItems();

// A court round lists one judicial department, one court, or every court.
struct RoundScope {
    enum class Way { Department, OneCourt, AllCourts };
    Way way = Way::AllCourts;
    qint64 department = 0; // autodeptojudi (department way)
    QString court;         // the court's whole name (one-court way)
};

enum class Round {
    Due,          // "A Vencer": oficios, mandamientos, cédulas and withdrawn case files due today or later
    Overdue,      // "Vencido": the same, due before today
    Withdrawn,    // "Retirados": mandamientos, cédulas and case files withdrawn from court
    NotWithdrawn, // "No Retirados": the same, not withdrawn
};

// The round of a menu item of jusga ("jusgavence", "jusgavencido", "jusgaretira", "jusganoretira").
[[nodiscard]] std::optional<Round> roundOfItem(const QString& item);

// The round's listings in the order their previews open: Oficio, mandamiento, Cedula, expediente
// for the dated rounds; mandamiento, Cedula, expediente for the withdrawn ones.
[[nodiscard]] std::vector<ListingQuery> courtRound(Round round, const RoundScope& scope, const QDate& today);

// The court name that stands for every court.
inline const QString& kAllCourts = courtnames::kAllCourts;
// What the department box of the case folder shows until a department is picked.
inline const QString kPickDepartment = QStringLiteral("Seleccione Departamento");

} // namespace app::listings
