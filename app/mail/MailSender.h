#pragma once
// Handing mail to the user's mail program. The program never sends mail itself: it builds a
// mailto: link from the five mail strings and lets the desktop's mail program open a new message
// with it, which the user sends from there.

#include <QString>

namespace app {

struct MailMessage {
    QString to;      // MailPara
    QString cc;      // MailCC
    QString bcc;     // MailCCO (addresses joined by ";")
    QString subject; // MailAsunto
    QString body;    // MailCuerpo
};

// The mailto: link of a message (RFC 6068): every part percent-encoded as UTF-8, line breaks as
// CR LF, header fields that are empty left out. No attachment is ever named.
[[nodiscard]] QString mailtoUrl(const MailMessage& message);

// The message the context's five mail strings hold.
[[nodiscard]] MailMessage contextMail();

// The first address of the message that is not one plain address (one "@", no blanks, quotes,
// commas, angle brackets or control characters; several are joined by ";"); a null string when
// every address is plain.
[[nodiscard]] QString invalidAddress(const MailMessage& message);

// Tells the user about the first address that is not plain; false then, and no link is made.
[[nodiscard]] bool checkAddresses(const MailMessage& message);

// Starts the user's mail program with the link (xdg-email, else xdg-open; argument lists, no
// shell), once every address is plain. Returns at once, waiting for the launcher from the event
// loop; false when an address was refused or no program could be started as far as known then.
[[nodiscard]] bool sendMail(const MailMessage& message);

// EnviarMail: sends the context's message. The mail strings are left as they were.
[[nodiscard]] bool EnviarMail();

// Opens the user's mail program on a new, empty message. When the launcher fails (no mail program
// set up) the user is told "Hubo un error al abrir el programa", when its status arrives; false
// when that is known at once.
bool openMailProgram();

// The main window's "Contacto": a message to the program's support with the last mail's cc, bcc
// and body. Tells the user when the mail program cannot be started.
bool sendContactMail();

inline const QString kSupportAddress = QStringLiteral("soporte@torvane.com.ar");
inline const QString kSupportSubject = QStringLiteral("Consulta sobre Torvane");

} // namespace app
