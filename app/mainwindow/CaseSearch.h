#pragma once
// The main window's case search (panel xpBarElement2 "Expedientes"): finds the case files of every
// client by one criterion at a time, shows the picked case, prints the list and opens the case
// folder on the picked case. The queries are plain functions; CaseSearch wires the panel.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace data {
class Recordset;
}

class QWidget;

namespace app {

enum class CaseCriterion {
    Number,     // numexpediente, exactly
    Court,      // jusgado, the whole name
    StartDate,  // fechainicio, that day
    Title,      // descripcion containing the text
    InProgress, // terminado = 0
    Finished,   // terminado = -1
};

struct CaseQuery {
    QString sql;
    QVariantList params;
};

// The search of a criterion with the control's value; nullopt when there is nothing to search (an
// empty box, a number that is not one, an invalid date).
[[nodiscard]] std::optional<CaseQuery> caseSearchQuery(CaseCriterion criterion, const QVariant& value = {});

// A like pattern that finds the text anywhere, with '%', '_' and '\' in it taken as they are
// (escape character '\').
[[nodiscard]] QString containsPattern(const QString& text);

class CaseSearch : public QObject {
    Q_OBJECT
public:
    // Wires the panel xpBarElement2 of the main window.
    explicit CaseSearch(QWidget* mainWindow);

    void showPanel();
    void hidePanel();
    // Runs a search with the value its control holds now.
    void search(CaseCriterion criterion);
    // RowSelected of the result grid.
    void pickRow(int row);
    // "Cedulas, Oficios,Mandamiento": the case folder on the picked case; nullptr when none opened.
    QWidget* openCaseFolder();
    // "Imprimir los expedientes": the rows of the list.
    void print();

    [[nodiscard]] qint64 pickedCase() const { return picked_; }

private:
    template <typename T> T* control(const char* name) const;
    void bindGrid();
    void setPicked(qint64 id);
    void showCase(const data::Recordset* cases);

    QPointer<QWidget> window_;
    qint64 picked_ = 0; // the case picked from the current list; 0 after a new search
    QString pickedClient_;
};

} // namespace app
