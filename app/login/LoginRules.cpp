#include "LoginRules.h"

#include "EntryStamp.h"
#include "data/DataEnvironment.h"

#include "data/Passwords.h"
#include "data/Recordset.h"
#include "host/Services.h"

namespace app {

QString LoginRules::trimBlanks(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

namespace {

// The date and time of entry go into the user's row, and a password still kept the old way (in
// clear) is replaced by its hash now that it is known to be right; when another program holds the
// file, as soon as it lets go of it (EntryStamp.h): the login goes on meanwhile.
void stampEntry(const data::Recordset& usuarios, const QString& typedPassword) {
    if (!data::DataEnvironment::hasCurrent()) return;
    const std::optional<std::int64_t> key = usuarios.currentKey();
    if (!key) return;
    const QDateTime now = host::Clock::now();
    EntryToStamp entry;
    entry.userKey = *key;
    entry.userName = usuarios.value(QStringLiteral("nombre")).toString();
    entry.date = now.date();
    entry.time = now.time();
    if (data::passwords::needsRehash(usuarios.value(QStringLiteral("pasword"))))
        entry.passwordHash = data::passwords::hashForStorage(typedPassword);
    EntryStamp::store(data::DataEnvironment::current(), entry);
}

} // namespace

LoginRules::Result LoginRules::attempt(data::Recordset& usuarios, const QString& typedName,
                                       const QString& typedPassword) {
    Result result;
    if (!usuarios.isOpen() || usuarios.bof() || usuarios.eof()) {
        result.outcome = Outcome::NoUsers;
        result.message = QStringLiteral("¡No hay usuarios registrados!");
        result.title = QStringLiteral("Aviso del sistema");
        return result;
    }
    const QString name = trimBlanks(typedName);
    bool nameFound = false;
    for (usuarios.moveFirst(); !usuarios.eof(); usuarios.moveNext()) {
        const QVariant stored = usuarios.value(QStringLiteral("nombre"));
        if (stored.isNull() || stored.toString() != name) continue;
        nameFound = true;
        if (data::passwords::verify(usuarios.value(QStringLiteral("pasword")), typedPassword)) {
            stampEntry(usuarios, typedPassword);
            result.outcome = Outcome::LoggedIn;
            return result;
        }
        break;
    }
    usuarios.moveFirst();
    ++failures_;
    result.title = QStringLiteral("Informe del Sistema");
    if (nameFound) {
        result.outcome = Outcome::WrongPassword;
        if (failures_ >= kMaxFailures) {
            result.endProgram = true; // at once, without a message
        } else if (failures_ == 1) {
            result.message =
                QStringLiteral("¡La contraseña no es válida!; solo podra intentarlo 2 veces mas.   ");
        } else {
            result.message = QStringLiteral(
                "¡La contraseña no es válida!; solo podra intentarlo 1 veces mas despues se informara.");
        }
        return result;
    }
    result.outcome = Outcome::UnknownUser;
    result.message = QStringLiteral("¡El usuario no existe!");
    result.endProgram = failures_ >= kMaxFailures;
    return result;
}

} // namespace app
