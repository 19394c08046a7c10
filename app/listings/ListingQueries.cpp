#include "ListingQueries.h"

#include <QHash>
#include <QStringList>

namespace app::listings {

namespace {

struct NoticeTable {
    const char* table;     // "cedula"
    const char* number;    // "cedulaid": orders notices of one date
    const char* layout;    // "Cedula"
    const char* recordset; // "rsceddula"
    const char* noun;      // "cédula"
};

constexpr NoticeTable kOficios{"oficios", "oficiosid", "Oficio", "rsoficio", "oficio"};
constexpr NoticeTable kMandamientos{"mandamiento", "mandamientosid", "mandamiento", "rsmandamiento", "mandamiento"};
constexpr NoticeTable kCedulas{"cedula", "cedulaid", "Cedula", "rsceddula", "cédula"};

enum class Dated { None, Overdue, Due };

struct Item {
    const char* name;
    const NoticeTable* table;
    Dated dated;
    const char* condition; // the state test, or nullptr
};

// Every one-report listing in menu order: oficios, mandamientos, cédulas.
const Item kItems[] = {
    {"ofivencido", &kOficios, Dated::Overdue, nullptr},
    {"ofiavencer", &kOficios, Dated::Due, nullptr},
    {"ofirechazado", &kOficios, Dated::None, "rechazada = -1"},
    {"ofinorechaza", &kOficios, Dated::None, "rechazada = 0"},
    {"oficontestado", &kOficios, Dated::None, "contestado = -1"},
    {"ofinocontesta", &kOficios, Dated::None, "contestado = 0"},
    {"ofinorechazanocontesta", &kOficios, Dated::None, "rechazada = 0 and contestado = 0"},
    {"norechazaycontesta", &kOficios, Dated::None, "rechazada = 0 and contestado = -1"},
    {"ofientrega", &kOficios, Dated::None, "entregado = -1"},
    {"ofinoentrega", &kOficios, Dated::None, "entregado = 0"},
    {"ofitodos", &kOficios, Dated::None, nullptr},
    {"mandavencido", &kMandamientos, Dated::Overdue, nullptr},
    {"mandaavencer", &kMandamientos, Dated::Due, nullptr},
    // positivo = -1 records a negative diligence (the case folder's "Diligencia Negativa").
    {"mandanegativo", &kMandamientos, Dated::None, "positivo = -1"},
    {"mandapositiva", &kMandamientos, Dated::None, "positivo = 0"},
    {"mandatodo", &kMandamientos, Dated::None, nullptr},
    {"ceduvence", &kCedulas, Dated::Overdue, nullptr},
    {"ceduavence", &kCedulas, Dated::Due, nullptr},
    {"cedudilinega", &kCedulas, Dated::None, "positivo = -1"},
    {"cedudiliposi", &kCedulas, Dated::None, "positivo = 0"},
    {"todaslascedu", &kCedulas, Dated::None, nullptr},
};

QString dateTest(Dated dated, const char* column) {
    const QString c = QLatin1String(column);
    return dated == Dated::Overdue ? c + QStringLiteral(" < ?") : c + QStringLiteral(" >= ?");
}

} // namespace

const QStringList& oneReportItems() {
    static const QStringList names = [] {
        QStringList n;
        for (const Item& i : kItems)
            n << QString::fromLatin1(i.name);
        return n;
    }();
    return names;
}

std::optional<ListingQuery> oneReportListing(const QString& item, const QDate& today) {
    for (const Item& i : kItems) {
        if (item != QLatin1String(i.name)) continue;
        ListingQuery q;
        q.layout = QString::fromLatin1(i.table->layout);
        q.recordset = QString::fromLatin1(i.table->recordset);
        q.sql = QStringLiteral("select * from %1").arg(QLatin1String(i.table->table));
        QStringList tests;
        if (i.dated != Dated::None) {
            tests << dateTest(i.dated, "fechadevolucion");
            q.params << today;
            q.unreadable = unreadableQuery(QString::fromUtf8(i.table->noun), QLatin1String(i.table->table),
                                           QLatin1String(i.table->number), QStringLiteral("fechadevolucion"));
        }
        if (i.condition) tests << QString::fromLatin1(i.condition);
        if (!tests.isEmpty()) q.sql += QStringLiteral(" where ") + tests.join(QStringLiteral(" and "));
        q.sql += QStringLiteral(" order by fechadevolucion, %1").arg(QLatin1String(i.table->number));
        return q;
    }
    return std::nullopt;
}

std::optional<Round> roundOfItem(const QString& item) {
    static const QHash<QString, Round> rounds = {{QStringLiteral("jusgavence"), Round::Due},
                                                 {QStringLiteral("jusgavencido"), Round::Overdue},
                                                 {QStringLiteral("jusgaretira"), Round::Withdrawn},
                                                 {QStringLiteral("jusganoretira"), Round::NotWithdrawn}};
    const auto it = rounds.constFind(item);
    if (it == rounds.constEnd()) return std::nullopt;
    return *it;
}

std::vector<ListingQuery> courtRound(Round round, const RoundScope& scope, const QDate& today) {
    const bool dated = round == Round::Due || round == Round::Overdue;
    const Dated when = round == Round::Overdue ? Dated::Overdue : Dated::Due;
    const QString withdrawn =
        round == Round::NotWithdrawn ? QStringLiteral("retirado = 0") : QStringLiteral("retirado = -1");

    // The scope's test and its parameter, added to every query of the round.
    QString scopeTest;
    QVariantList scopeParams;
    switch (scope.way) {
    case RoundScope::Way::Department:
        // The notices of the department's courts as the courts list links them now, whenever the
        // link was made: before or after the notice was stored, or moved from another department;
        // and, beside them, the notices stored under the department whose court's name no court of
        // the list has any more (an older file's notices of a court renamed since). The data layer
        // compares a court's name as the firm's lists compare names: "JUZGADO DE GARANTIAS" and
        // "Juzgado de  Garantías" are one court.
        scopeTest = QStringLiteral(
            "(jusgado in (select juzgado from jusgado where deptoid = ?) or (iddepto = ? and jusgado not in "
            "(select juzgado from jusgado where juzgado is not null)))");
        scopeParams << scope.department << scope.department;
        break;
    case RoundScope::Way::OneCourt:
        // The whole court name, as the firm's lists compare names: "Juzgado 1" never lists
        // "Juzgado 10", and "Cámara Federal" lists what an older file stored under "CAMARA FEDERAL".
        scopeTest = QStringLiteral("jusgado = ?");
        scopeParams << scope.court;
        break;
    case RoundScope::Way::AllCourts:
        break;
    }

    std::vector<ListingQuery> listings;
    const auto build = [&](const QString& table, const QString& layout, const QString& recordset,
                           QStringList tests, QVariantList params, const QString& order) {
        if (!scopeTest.isEmpty()) {
            tests << scopeTest;
            params << scopeParams;
        }
        ListingQuery q;
        if (dated) {
            // The same rows but the date: the state test (a withdrawn case file) and the scope.
            QStringList others = tests.mid(1);
            const bool cases = table == QLatin1String("expediente");
            const NoticeTable* notice = nullptr;
            for (const NoticeTable* n : {&kOficios, &kMandamientos, &kCedulas})
                if (table == QLatin1String(n->table)) notice = n;
            q.unreadable = unreadableQuery(
                cases ? QStringLiteral("expediente") : QString::fromUtf8(notice->noun), table,
                cases ? QStringLiteral("descripcion") : QLatin1String(notice->number),
                cases ? QStringLiteral("fechadevuelve") : QStringLiteral("fechadevolucion"), others,
                params.mid(1));
        }
        q.layout = layout;
        q.recordset = recordset;
        q.sql = QStringLiteral("select * from %1 where %2 order by %3")
                    .arg(table, tests.join(QStringLiteral(" and ")), order);
        q.params = params;
        return q;
    };

    std::vector<const NoticeTable*> notices;
    if (dated) notices.push_back(&kOficios);
    notices.push_back(&kMandamientos);
    notices.push_back(&kCedulas);
    for (const NoticeTable* t : notices) {
        QStringList tests;
        QVariantList params;
        if (dated) {
            tests << dateTest(when, "fechadevolucion");
            params << today;
        } else {
            tests << withdrawn;
        }
        // One court: by date and number; a department or every court: by court first.
        const QString order =
            scope.way == RoundScope::Way::OneCourt
                ? QStringLiteral("fechadevolucion, %1").arg(QLatin1String(t->number))
                : QStringLiteral("jusgado, fechadevolucion, %1").arg(QLatin1String(t->number));
        listings.push_back(build(QString::fromLatin1(t->table), QString::fromLatin1(t->layout),
                                 QString::fromLatin1(t->recordset), tests, params, order));
    }

    // Case files: the dated rounds list withdrawn files by the date they go back to court.
    QStringList tests;
    QVariantList params;
    if (dated) {
        tests << dateTest(when, "fechadevuelve") << QStringLiteral("retirado = -1");
        params << today;
    } else {
        tests << withdrawn;
    }
    ListingQuery cases =
        build(QStringLiteral("expediente"), QStringLiteral("expediente"), QStringLiteral("rsexpediente"),
              tests, params, QStringLiteral("jusgado, fechadevuelve, autoexpediente"));
    cases.section = QStringLiteral("reportHeader");
    cases.reopenBeforeStamp = true;
    listings.push_back(cases);
    return listings;
}

} // namespace app::listings
