/*
 * Holds the fixed wording of the circulars and the plain steps around sending one. A menu item's
 * name selects a circular, whose text gives the client query, the start of the subject and the
 * body; the recipients found are then packed into blind-copy batches. Two more functions word what
 * the user is told about clients left out and messages not delivered. Nothing here reads the
 * database or starts the mail program, and no call changes state that another depends on.
 */
#include "MassMailing.h"

#include <QStringList>

namespace app::mailing {

namespace {

const QString kGreeting = QStringLiteral(" Estimado cliente:");
// Shared by the birthday and holiday bodies. The pieces are joined with no separator, so the
// spaces at their edges are part of the text.
const QString kLookBack =
    QStringLiteral("Esta es una ocacion especialmente indicada para mirar los meses transcurridos.") +
    QStringLiteral(" Ciertamente han sido muy prosperos para nuestra empresa,gracias en gran parte "
                   "a clientes como usted") +
    QStringLiteral(" Por su compra, colaboracion, comprensiòn y lealtad le decimos de todo corazon: "
                   "muchìsimas gracias.");

} // namespace

// The texts are built on the first call and live until the program ends, so callers may keep the
// reference.
const CircularText& circularText(Circular circular) {
    static const CircularText comunicado{QStringLiteral("select * from clientes"),
                                         QStringLiteral("              Comunicado de "), kGreeting};
    // This query alone fixes an order, and batches follow the order of the rows.
    static const CircularText conDeuda{
        QStringLiteral("select * from clientes where deuda = -1 order by inscrip"),
        QStringLiteral("              Comunicado de "), kGreeting};
    // The query reads every client; the date is not tested in SQL, so the rows still have to pass
    // a check such as isBirthday.
    static const CircularText cumpleanos{
        QStringLiteral("select * from clientes"), QStringLiteral("              Saludo de cumpleaños de "),
        kGreeting + QStringLiteral("En su dia le hacemos llegar nustro saludo deseando ") +
            QStringLiteral(" que sea uno de los mas felices junto a su familia y amigos.") + kLookBack};
    static const CircularText fiestas{
        QStringLiteral("select * from clientes"),
        QStringLiteral("              Saludos en estas fiestas de "),
        kGreeting + QStringLiteral("NocheBuena y año nuevo estan ya a la vista. ") + kLookBack +
            QStringLiteral(
                " Puede tener la seguridad de que en el año entrante haremos cuanto este en nuestro "
                "poder") +
            QStringLiteral(" para merecer su ininterrupido apoyo y buena voluntad. Un cordial saludo.")};
    switch (circular) {
    case Circular::ConDeuda:
        return conDeuda;
    case Circular::Cumpleanos:
        return cumpleanos;
    case Circular::Fiestas:
        return fiestas;
    // Leaves the switch for the final return, which also catches any value without a case of its
    // own.
    case Circular::Comunicado:
        break;
    }
    return comunicado;
}

std::optional<Circular> circularOfItem(const QString& item) {
    if (item == QLatin1String("comuni")) return Circular::Comunicado;
    if (item == QLatin1String("comunicadeuda")) return Circular::ConDeuda;
    if (item == QLatin1String("cumple")) return Circular::Cumpleanos;
    if (item == QLatin1String("fiesta")) return Circular::Fiestas;
    return std::nullopt;
}

bool hasAddress(const QString& email) {
    const QString trimmed = email.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String("@");
}

QString deliveryFailure(qsizetype handedOver, qsizetype total) {
    const QString start = QStringLiteral("Hubo un error al abrir el programa de correo: ");
    // With a single message the counts say nothing more, so handedOver is not looked at.
    if (total == 1) return start + QStringLiteral("no se entregó el mensaje.");
    // The verb agrees with the number handed over, not with the total.
    return start + (handedOver == 1 ? QStringLiteral("se entregó %1 de %2 mensajes.")
                                    : QStringLiteral("se entregaron %1 de %2 mensajes."))
                       .arg(handedOver)
                       .arg(total);
}

QString leftOutMessage(const std::vector<LeftOutClient>& clients) {
    if (clients.empty()) return {};
    // A message box shows a screenful: beyond that the count stands for the rest.
    constexpr size_t kNamed = 25;
    QStringList lines;
    for (size_t i = 0; i < clients.size() && i < kNamed; ++i) {
        const QString name =
            clients[i].name.trimmed().isEmpty() ? QStringLiteral("(sin nombre)") : clients[i].name.trimmed();
        // Collapses line breaks and runs of spaces, keeping each client on one line.
        QString address = clients[i].address.simplified();
        // 60 characters stay whole; 61 become 57 plus the dots, 60 again.
        if (address.size() > 60) address = address.left(57) + QStringLiteral("...");
        // Both values go in with one call, so a "%2" inside a name is not taken for a placeholder.
        lines << QStringLiteral("%1: \"%2\"").arg(name, address);
    }
    // With 30 clients, 25 are named and this line says "y 5 más."
    if (clients.size() > kNamed) lines << QStringLiteral("y %1 más.").arg(clients.size() - kNamed);
    const QString head =
        clients.size() == 1
            ? QStringLiteral("No se envió el mensaje a un cliente cuya dirección de correo no es válida:")
            : QStringLiteral(
                  "No se envió el mensaje a %1 clientes cuyas direcciones de correo no son válidas:")
                  .arg(clients.size());
    return head + QStringLiteral("\r\n\r\n") + lines.join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\n\r\nLos demás clientes van en los mensajes entregados al programa de correo. "
                          "Corrija esas "
                          "direcciones en la ficha del cliente "
                          "(una sola dirección, como nombre@dominio).");
}

bool isBirthday(const QDate& born, const QDate& today) {
    // Invalid dates give 0 for month and day, so without the validity tests two of them would
    // match.
    return born.isValid() && today.isValid() && born.month() == today.month() && born.day() == today.day();
}

// With batchSize 2, addresses a, b, c give bcc "b;a" with list "a - b", then "c" with "c".
std::vector<MailBatch> batchRecipients(const std::vector<Recipient>& recipients, int batchSize) {
    std::vector<MailBatch> batches;
    // A size of 0 would never equal the list's length below, and everyone would land in one batch.
    if (batchSize < 1) batchSize = 1;
    QStringList newestFirst;
    QStringList oldestFirst;
    const auto close = [&] {
        // When the last batch was filled exactly, the closing call after the loop finds nothing
        // and adds no empty batch.
        if (oldestFirst.isEmpty()) return;
        batches.push_back({newestFirst.join(QLatin1Char(';')), oldestFirst.join(QStringLiteral(" - ")),
                           int(oldestFirst.size())});
        newestFirst.clear();
        oldestFirst.clear();
    };
    for (const Recipient& r : recipients) {
        if (!hasAddress(r.address)) continue;
        const QString address = r.address.trimmed();
        newestFirst.prepend(address);
        oldestFirst << (r.age ? QStringLiteral("%1 (%2 años)").arg(address).arg(*r.age) : address);
        if (oldestFirst.size() == batchSize) close();
    }
    close();
    return batches;
}

} // namespace app::mailing
