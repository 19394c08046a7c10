#pragma once
// The question before a save writes over a stored row. Enter pressed out of habit after typing the
// next notice must never write it over the one just saved: "No" is the default button, and when the
// number typed differs from the stored one the question names both, so the user sees that the row
// the panel still holds is about to take another number.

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

} // namespace app
