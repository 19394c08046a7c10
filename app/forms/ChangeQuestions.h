#pragma once
// The question before a save writes over a stored row. Enter pressed out of habit after typing the
// next notice must never write it over the one just saved: "No" is the default button, and when the
// number typed differs from the stored one the question names both, so the user sees that the row
// the panel still holds is about to take another number.

#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace app {

// "Esta por modificar la cedula Nº 7001.¿Continua?", or with another number typed
// "Esta por modificar la cedula Nº 7001: su número pasa de 7001 a 7002.¿Continua?". `row` names the
// row as stored ("la cedula Nº 7001"); `typed` is the number the save writes, none when the user left
// the number as it was (an empty one is "ninguno").
[[nodiscard]] QString changeQuestion(const QString& row, const QString& stored,
                                     const std::optional<QString>& typed);

// Asks changeQuestion() with "Sí" and "No", "No" ready; true when the user answered "Sí".
[[nodiscard]] bool askToChange(const QString& row, const QString& stored, const std::optional<QString>& typed,
                               const QString& title, QWidget* parent);

// A box of a record panel by its caption: what it showed, what it shows now.
struct BoxChange {
    QString caption;
    QString before;
    QString now;
};

// "Esta por modificar el cliente Nº 30111222 (TESTA ANA): Apellido pasa de «TESTA» a «BRAVO» y
// Doc.Num de «30111222» a «27999888».¿Continua?": the stored row as the file holds it, and each of
// its number and name boxes the user changed, with what it held and what the save would write.
[[nodiscard]] QString renameQuestion(const QString& row, const QList<BoxChange>& changes);
// Asks renameQuestion() with "Sí" and "No", "No" ready; true when the user answered "Sí".
[[nodiscard]] bool askToRename(const QString& row, const QList<BoxChange>& changes, const QString& title,
                               QWidget* parent);

// "Acaba de guardar una deuda con estos mismos datos (Detalle «Honorarios», Monto «1.500,00»). Si la
// guarda otra vez, quedarán dos iguales.¿Continua?": a save about to add the row it has just added.
[[nodiscard]] QString storeAgainQuestion(const QString& what, const QList<BoxChange>& entry);
[[nodiscard]] QString storeAgainTitle();

// The row a record panel shows, as a question names it: "deuda", feminine.
struct RowNoun {
    QString noun;
    bool feminine = false;
};

// What takes typing away from a panel that no save stored.
enum class Dropping {
    Exit,  // the window closes
    Pick,  // another row picked in a list or found by a search
    New,   // the panel emptied for a new row
    Leave, // the panel taken out of sight
};

// The question before typing is dropped for `how`, naming each window and its boxes (`lines`,
// "Pagos Parciales: Monto Pagado"): "... Si cambia de deuda, se pierden ...". The window's exit, or
// a row of no name, asks as every exit of the program does.
[[nodiscard]] QString dropTypingQuestion(const QStringList& lines, Dropping how, const RowNoun& row);

} // namespace app
