#include "ChangeQuestions.h"

#include "host/Services.h"

namespace app {

QString changeQuestion(const QString& row, const QString& stored, const std::optional<QString>& typed) {
    if (!typed || *typed == stored) return QStringLiteral("Esta por modificar %1.¿Continua?").arg(row);
    const auto named = [](const QString& number) {
        return number.isEmpty() ? QStringLiteral("ninguno") : number;
    };
    return QStringLiteral("Esta por modificar %1: su número pasa de %2 a %3.¿Continua?")
        .arg(row, named(stored), named(*typed));
}

bool askToChange(const QString& row, const QString& stored, const std::optional<QString>& typed,
                 const QString& title, QWidget* parent) {
    return host::MessageBoxes::show(changeQuestion(row, stored, typed),
                                    host::vbYesNo | host::vbDefaultButton2, title, parent) == host::vbYes;
}

namespace {

QString quoted(const QString& value) {
    const QString shown = value.simplified();
    return shown.isEmpty() ? QStringLiteral("nada") : QStringLiteral("«%1»").arg(shown);
}

// "A, B y C".
QString listed(const QStringList& parts) {
    if (parts.size() < 2) return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + parts.last();
}

} // namespace

QString renameQuestion(const QString& row, const QList<BoxChange>& changes) {
    QStringList parts;
    for (const BoxChange& c : changes) {
        const QString caption = c.caption.isEmpty() ? QStringLiteral("el dato") : c.caption;
        parts << (parts.isEmpty() ? QStringLiteral("%1 pasa de %2 a %3") : QStringLiteral("%1 de %2 a %3"))
                     .arg(caption, quoted(c.before), quoted(c.now));
    }
    if (parts.isEmpty()) return QStringLiteral("Esta por modificar %1.¿Continua?").arg(row);
    return QStringLiteral("Esta por modificar %1: %2.¿Continua?").arg(row, listed(parts));
}

bool askToRename(const QString& row, const QList<BoxChange>& changes, const QString& title, QWidget* parent) {
    return host::MessageBoxes::show(renameQuestion(row, changes),
                                    host::vbYesNo | host::vbQuestion | host::vbDefaultButton2, title,
                                    parent) == host::vbYes;
}

QString storeAgainQuestion(const QString& what, const QList<BoxChange>& entry) {
    QStringList parts;
    for (const BoxChange& box : entry)
        if (!box.now.simplified().isEmpty())
            parts << (box.caption.isEmpty() ? quoted(box.now)
                                            : box.caption + QLatin1Char(' ') + quoted(box.now));
    const QString data =
        parts.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
    return QStringLiteral("Acaba de guardar %1 con estos mismos datos%2. Si lo guarda otra vez, quedarán dos "
                          "iguales.¿Continua?")
        .arg(what, data);
}

QString storeAgainTitle() {
    return QStringLiteral("Registro repetido");
}

} // namespace app
