#pragma once
// Handing mail to the user's mail program. The program never sends mail itself: it builds a
// mailto: link from the five mail strings and lets the desktop's mail program open a new message
// with it, which the user sends from there.

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <optional>

class QUrl;

namespace app {

struct MailMessage {
    QString to;      // MailPara
    QString cc;      // MailCC
    QString bcc;     // MailCCO (addresses joined by ";")
    QString subject; // MailAsunto
    QString body;    // MailCuerpo
};

// The link travels as one argument of the launcher, and Linux refuses to start a program with an
// argument of 128 KiB or more (MAX_ARG_STRLEN, the final NUL included); the launcher scripts
// rewrite the link into their own arguments, so a margin is kept below that.
inline constexpr qsizetype kMaxLinkBytes = 126 * 1024;

// The mailto: link of a message (RFC 6068): every part percent-encoded as UTF-8, line breaks as
// CR LF, header fields that are empty left out. No attachment is ever named. The link is plain ASCII.
[[nodiscard]] QString mailtoUrl(const MailMessage& message);

// The links of messages that differ only in their blind copy (the batches of a circular): the rest
// of the link, a long body above all, is encoded once. link(bcc) is mailtoUrl() of the common
// message with that blind copy.
class MailtoLinks {
public:
    explicit MailtoLinks(const MailMessage& common);
    [[nodiscard]] QString link(const QString& bcc) const;

private:
    QString head_;   // "mailto:" and the address
    QString before_; // the fields before the blind copy (subject, cc), joined
    QString after_;  // the fields after it (body)
};

// The message the context's five mail strings hold.
[[nodiscard]] MailMessage contextMail();

// One address as a mail program takes it (RFC 5322's addr-spec, with the letters of RFC 6532): a
// local part of atoms joined by points ("o'brien", "juan.perez+pagos") or between quotes, an "@",
// and a domain of labels or an address between brackets. Never a name with it ("Juan <j@x.ar>"),
// several addresses, blanks outside quotes, or a comma, semicolon, line break or control
// character anywhere: those would end the address, or add a header, in the link or in the
// launchers that read it.
[[nodiscard]] bool isPlainAddress(QStringView address);

// The first address of the message that is not one plain address (several are joined by ";"); a
// null string when every address is plain.
[[nodiscard]] QString invalidAddress(const MailMessage& message);

// Why the message cannot be handed to the mail program as it stands, in the words the user is
// told: an address that is not plain, or a link longer than the system passes. Empty when it can.
[[nodiscard]] QString mailRefusal(const MailMessage& message);

// A message checked and its link made, once: a circular checks every batch before it sends any.
struct CheckedMail {
    QString link;
    QString refusal; // as mailRefusal(); empty when the link can be handed over
};
[[nodiscard]] CheckedMail checkMail(const MailMessage& message);
// The same for a message whose link differs from `links`' common message only in its blind copy.
[[nodiscard]] CheckedMail checkMail(const MailMessage& message, const MailtoLinks& links);

// Tells the user about the first address that is not plain; false then, and no link is made.
[[nodiscard]] bool checkAddresses(const MailMessage& message);

// What became of a message handed over: true once the launcher has passed it on.
using MailOutcome = std::function<void(bool handedOver)>;

// Starts the user's mail program with the message's link (xdg-email, else xdg-open; argument
// lists, no shell), once the message can be handed over (else the user is told why, and nothing
// starts). Returns at once, false when the message was refused or no program could be started as
// far as known then. The launcher's own status comes later, from the event loop: it goes to
// `outcome` when one is given (once, for every link made; before sendMail returns when it is known
// at once), and otherwise a failure that becomes known later is told to the user.
[[nodiscard]] bool sendMail(const MailMessage& message, MailOutcome outcome = {});

// The same, saying what became of the message at once: handed to the launcher; refused, where the
// user has already been told why; or no program could be started, which the caller tells the user
// in its own words.
enum class MailStart { Started, Refused, NotStarted };
[[nodiscard]] MailStart startMail(const MailMessage& message, MailOutcome outcome = {});
// The same for a message checked already.
[[nodiscard]] MailStart startMail(const CheckedMail& message, MailOutcome outcome = {});

// Runs `tell` (a message to the user about a launcher's late status) once no modal box is open:
// a message that arrives from the event loop waits for the one the user is reading, looking again
// every kOpenBoxRetryMs milliseconds.
void whenNoBoxIsOpen(std::function<void()> tell);
inline constexpr int kOpenBoxRetryMs = 200;

// EnviarMail: sends the context's message. The mail strings are left as they were.
[[nodiscard]] bool EnviarMail();

// Opens the desktop's mail program itself (the application that handles mailto: links), as the
// user would from the desktop. Where none is set up, or it cannot be started, the user is told;
// false then.
bool openMailProgram();

// The main window's "Contacto": a message to the program's support with the last mail's cc, bcc
// and body. Tells the user when the mail program cannot be started.
bool sendContactMail();

// A mailto: link found in a document, read as RFC 6068 writes it: the addresses before "?" and
// the fields after it. Only plain addresses and the fields to which the program's own mails are
// limited (subject, body, cc, bcc) are taken; anything else refuses the link. The error is the
// reason, in the words the user is told.
struct MailLink {
    std::optional<MailMessage> message;
    QString error;
};
[[nodiscard]] MailLink readMailtoLink(const QUrl& link);

// Follows a mailto: link of a document through the same checks as the program's own mails: the
// message it names goes to the mail program rebuilt from what was read, or the user is told why
// the link was refused. True when it was handed over.
bool followMailtoLink(const QUrl& link);

inline const QString kSupportAddress = QStringLiteral("soporte@torvane.com.ar");
inline const QString kSupportSubject = QStringLiteral("Consulta sobre Torvane");

} // namespace app
