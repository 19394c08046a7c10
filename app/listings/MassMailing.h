#pragma once
// The circulars to the firm's clients: every message goes to the firm's own address with up to
// fifty clients in blind copy. Which clients, the subjects and bodies, and the batching are plain
// functions here; the menu form runs them against the clients table and the mail sender.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace app::mailing {

enum class Circular {
    Comunicado, // comuni: every client
    ConDeuda,   // comunicadeuda: the clients in debt
    Cumpleanos, // cumple: the clients born on today's day and month
    Fiestas,    // fiesta: holiday greetings to every client
};

struct CircularText {
    QString query;         // the clients it reads, in this order
    QString subjectPrefix; // followed by the firm's name
    QString body;          // the fixed body (replaced by the editor's document when sent from there)
};

[[nodiscard]] const CircularText& circularText(Circular circular);
// The circular of a menu item of inser ("comuni", "cumple", "fiesta", "comunicadeuda").
[[nodiscard]] std::optional<Circular> circularOfItem(const QString& item);

// An e-mail address worth writing to: "@" (the client window's "no address") and an empty text
// are none.
[[nodiscard]] bool hasAddress(const QString& email);

// A client left out of a circular: an address is there, but it is not one plain address that the
// mail program could take.
struct LeftOutClient {
    QString name;    // "Apellido, Nombre" as the client window shows them
    QString address; // as stored
};

// The one message that names the clients left out of a circular, with their addresses (the first
// ones, when there are many); empty when none was.
[[nodiscard]] QString leftOutMessage(const std::vector<LeftOutClient>& clients);

// The message that tells how many of a circular's messages reached the mail program, when not all
// did: "se entregaron 0 de 2 mensajes", "se entregó 1 de 2 mensajes", and for a circular of one
// message "no se entregó el mensaje".
[[nodiscard]] QString deliveryFailure(qsizetype handedOver, qsizetype total);

// Born on today's day and month (29 February only in a leap year).
[[nodiscard]] bool isBirthday(const QDate& born, const QDate& today);

struct Recipient {
    QString address;
    std::optional<int> age; // birthday greetings: listed as "address (N años)"
};

struct MailBatch {
    QString bcc;  // the batch's addresses, newest first, joined by ";"
    QString list; // the same, oldest first, joined by " - " (the form's Text22)
    int count = 0;
};

inline constexpr int kBatchSize = 50;

// The recipients in batches of at most batchSize, in their order. Recipients without an address
// are left out; no batch is ever empty, so N addresses give ceil(N / batchSize) batches.
[[nodiscard]] std::vector<MailBatch> batchRecipients(const std::vector<Recipient>& recipients,
                                                     int batchSize = kBatchSize);

} // namespace app::mailing
