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

// Starts the user's mail program with the link (xdg-email, else xdg-open; argument lists, no
// shell). Returns at once; false when no program could be started.
[[nodiscard]] bool sendMail(const MailMessage& message);

// EnviarMail: sends the context's message. The mail strings are left as they were.
[[nodiscard]] bool EnviarMail();

// Opens the user's mail program on a new, empty message. When it cannot be started the user is
// told "Hubo un error al abrir el programa"; false then.
bool openMailProgram();

// The main window's "Contacto": a message to the program's support with the last mail's cc, bcc
// and body. Tells the user when the mail program cannot be started.
bool sendContactMail();

inline const QString kSupportAddress = QStringLiteral("soporte@torvane.com.ar");
inline const QString kSupportSubject = QStringLiteral("Consulta sobre Torvane");

} // namespace app
