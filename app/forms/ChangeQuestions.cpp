/*
 * Builds the Spanish confirmation texts shown before stored data is changed, stored twice or typed
 * data is dropped. The askTo functions pair a text with one of the two fixed questions and return
 * true only for a Yes; the other functions just return words and leave the asking to their caller.
 * Everything comes from the parameters, and no state is kept.
 */
#include "ChangeQuestions.h"

#include "host/Services.h"

#include <QStringList>

namespace app {

namespace {

// A stored row written over: "No" is ready.
const host::Question kChange{"Modificar el número de un registro",
                             host::Question::YesNo,
                             host::vbNo,
                             {{host::vbYes, host::Loses::Stored}}};
// Takes the same answers as kChange, and a Yes counts as losing stored data here too.
const host::Question kRename{"Modificar el número o el nombre de un registro",
                             host::Question::YesNo,
                             host::vbNo,
                             {{host::vbYes, host::Loses::Stored}},
                             host::vbQuestion};

} // namespace

// Without a typed number, or with one equal to the stored one, there is no change to name and the
// plain question is used. The comparison is exact, so an added space counts as a change. Going
// from "12" to "" reads "pasa de 12 a ninguno".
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
    return kChange.ask(changeQuestion(row, stored, typed), title, parent) == host::vbYes;
}

namespace {

// simplified() also folds line breaks into single spaces, so a long entry stays on one line. Blank
// gives nada without quotes, which keeps it apart from a typed «nada».
QString quoted(const QString& value) {
    const QString shown = value.simplified();
    return shown.isEmpty() ? QStringLiteral("nada") : QStringLiteral("«%1»").arg(shown);
}

// "A, B y C".
QString listed(const QStringList& parts) {
    // The guard also protects last(), which must not be called on an empty list.
    if (parts.size() < 2) return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + parts.last();
}

} // namespace

// Names every entry it is given without comparing before and now, so the caller passes only boxes
// that changed.
QString renameQuestion(const QString& row, const QList<BoxChange>& changes) {
    QStringList parts;
    for (const BoxChange& c : changes) {
        const QString caption = c.caption.isEmpty() ? QStringLiteral("el dato") : c.caption;
        // Only the first part carries the verb: "número pasa de «1» a «2» y nombre de «A» a «B»".
        parts << (parts.isEmpty() ? QStringLiteral("%1 pasa de %2 a %3") : QStringLiteral("%1 de %2 a %3"))
                     .arg(caption, quoted(c.before), quoted(c.now));
    }
    if (parts.isEmpty()) return QStringLiteral("Esta por modificar %1.¿Continua?").arg(row);
    // Both values go into one arg() call, which fills all places at once; with chained calls, a
    // "%2" inside the row's text would be taken for a place to fill.
    return QStringLiteral("Esta por modificar %1: %2.¿Continua?").arg(row, listed(parts));
}

bool askToRename(const QString& row, const QList<BoxChange>& changes, const QString& title, QWidget* parent) {
    return kRename.ask(renameQuestion(row, changes), title, parent) == host::vbYes;
}

QString storeAgainQuestion(const QString& what, const QList<BoxChange>& entry) {
    // Each box once, by its caption; one of no caption by what it holds.
    QStringList parts;
    for (const BoxChange& box : entry) {
        if (box.now.simplified().isEmpty()) continue;
        // Repeats are found by the finished text, caption and value together: the same caption
        // with «100» and «200» is listed twice, with «100» both times only once.
        const QString part =
            box.caption.isEmpty() ? quoted(box.now) : box.caption + QLatin1Char(' ') + quoted(box.now);
        if (!parts.contains(part)) parts << part;
    }
    // The leading space belongs to the bracket, so an entry with nothing filled in leaves no gap
    // in the sentence.
    const QString data =
        parts.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
    // "una deuda": "la" guarda otra vez; "un pago": "lo".
    const QString it = what.startsWith(QStringLiteral("una ")) ? QStringLiteral("la") : QStringLiteral("lo");
    return QStringLiteral("Acaba de guardar %1 con estos mismos datos%2. Si %3 guarda otra vez, quedarán dos "
                          "iguales.¿Continua?")
        .arg(what, data, it);
}

QString dropTypingQuestion(const QStringList& lines, Dropping how, const RowNoun& row) {
    if (how == Dropping::Exit || row.noun.isEmpty()) return host::AppExit::unsavedTypingQuestion(lines);
    // Both patterns keep their %1 open until the switch puts the noun in. For a feminine
    // "factura", New gives "Si empieza una factura nueva".
    const QString a = row.feminine ? QStringLiteral("una %1 nueva") : QStringLiteral("un %1 nuevo");
    const QString the = row.feminine ? QStringLiteral("la %1") : QStringLiteral("el %1");
    // What the user did, in the words of the sentence and of the question after it.
    QString done, asked;
    switch (how) {
    case Dropping::Pick:
        done = QStringLiteral("Si cambia de %1").arg(row.noun);
        asked = QStringLiteral("¿Cambiar de %1 sin guardarlos?").arg(row.noun);
        break;
    case Dropping::New:
        done = QStringLiteral("Si empieza ") + a.arg(row.noun);
        asked = QStringLiteral("¿Empezar ") + a.arg(row.noun) + QStringLiteral(" sin guardarlos?");
        break;
    // Exit has already returned at the top, so in practice this branch words Leave.
    case Dropping::Leave:
    case Dropping::Exit:
        done = QStringLiteral("Si deja ") + the.arg(row.noun);
        asked = QStringLiteral("¿Dejar ") + the.arg(row.noun) + QStringLiteral(" sin guardarlos?");
        break;
    }
    QString text = QStringLiteral("Hay datos escritos que todavía no se guardaron:\r\n");
    for (const QString& line : lines)
        text += QStringLiteral("\r\n    ") + line;
    // arg() applies to this last literal only, not to the joined text, so percent signs in the
    // listed lines stay as typed.
    return text + QStringLiteral("\r\n\r\n%1, se pierden. Para guardarlos, elija Cancelar y use el botón de "
                                 "guardar.\r\n%2")
                      .arg(done, asked);
}

QString storeAgainTitle() {
    return QStringLiteral("Registro repetido");
}

} // namespace app
