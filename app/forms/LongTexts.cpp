#include "LongTexts.h"

#include "host/Services.h"

namespace app {

namespace {

// "Sí" writes the user's text over the other copy's, "No" drops the user's: "Cancelar", which
// stores nothing, is ready.
const host::Question kTextChangedElsewhere{
    "Un texto que otro usuario también cambió",
    host::Question::YesNoCancel,
    host::vbCancel,
    {{host::vbYes, host::Loses::Stored}, {host::vbNo, host::Loses::Typing}},
    host::vbExclamation};

// A text as a box shows it: the line breaks of another system are one break.
QString asShown(const QVariant& text) {
    QString t = text.toString();
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace

bool LongTextCheck::sameText(const QVariant& a, const QVariant& b) {
    return asShown(a) == asShown(b);
}

std::optional<LongTextCheck::Overwrite>
LongTextCheck::overwrite(const std::vector<Mine>& mine,
                         const std::function<QVariant(const QString&)>& storedNow) const {
    // A new row, or one read from nowhere, has nothing another copy could have changed.
    if (asRead_.isEmpty()) return std::nullopt;
    for (const Mine& m : mine) {
        const QVariant read = asRead_.value(m.column);
        // The user left it as read: the save does not write it.
        if (sameText(m.text, read)) continue;
        const QVariant stored = storedNow(m.column);
        // Nobody else changed it, or the other copy stored the very text this one would.
        if (sameText(stored, read) || sameText(stored, m.text)) continue;
        if (const auto it = overruled_.constFind(m.column);
            it != overruled_.constEnd() && sameText(*it, stored))
            continue;
        return Overwrite{m.column, stored};
    }
    return std::nullopt;
}

LongTextChoice askAboutTextChangedElsewhere(QWidget* parent, const QString& what) {
    const host::MsgResult answer = kTextChangedElsewhere.ask(
        QStringLiteral(
            "Mientras usted trabajaba, otro usuario guardó cambios en %1, que usted también "
            "cambió.\r\n\r\n¿Guarda su versión?\r\n\r\nSí: se guarda su versión en lugar de la del "
            "otro usuario.\r\nNo: se deja la versión del otro usuario, que pasa a verse en "
            "pantalla, y se descarta la suya.\r\nCancelar: no se guarda nada y su versión queda "
            "en pantalla.")
            .arg(what),
        QStringLiteral("Cambios de otro usuario"), parent);
    if (answer == host::vbYes) return LongTextChoice::KeepMine;
    return answer == host::vbNo ? LongTextChoice::TakeStored : LongTextChoice::Cancel;
}

LongTextChoice LongTextCheck::ask(QWidget* parent, const QString& what, const Overwrite& overwrite) {
    const LongTextChoice choice = askAboutTextChangedElsewhere(parent, what);
    if (choice == LongTextChoice::KeepMine) overruled_.insert(overwrite.column, overwrite.stored.toString());
    return choice;
}

} // namespace app
