#include "ChangeQuestions.h"

#include "host/Services.h"

namespace app {

QString changeQuestion(const QString& row, const QString& stored, const std::optional<QString>& typed) {
    if (!typed || *typed == stored) return QStringLiteral("Esta por modificar %1.¿Continua?").arg(row);
    const auto named = [](const QString& number) { return number.isEmpty() ? QStringLiteral("ninguno") : number; };
    return QStringLiteral("Esta por modificar %1: su número pasa de %2 a %3.¿Continua?")
        .arg(row, named(stored), named(*typed));
}

bool askToChange(const QString& row, const QString& stored, const std::optional<QString>& typed,
                 const QString& title, QWidget* parent) {
    return host::MessageBoxes::show(changeQuestion(row, stored, typed), host::vbYesNo | host::vbDefaultButton2,
                                    title, parent) == host::vbYes;
}

} // namespace app
