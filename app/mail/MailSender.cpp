#include "MailSender.h"

#include "context/Context.h"
#include "host/Services.h"
#include "mail/DesktopMail.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QStringTokenizer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace app {

namespace {

// RFC 3986 unreserved characters pass; so does "@" in addresses, where every mail program expects
// it plain. Everything else, the separators of mailto: included, is percent-encoded.
QString encode(const QString& value, bool address) {
    return QString::fromLatin1(
        value.toUtf8().toPercentEncoding(address ? QByteArrayLiteral("@") : QByteArray()));
}

// Mail bodies break lines with CR LF; a lone LF or CR becomes CR LF.
QString withCrLf(const QString& text) {
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalised.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return normalised;
}

// In Spanish, as every box of the program: the executable's name means nothing to the user.
QString errorTitle() {
    return QStringLiteral("Aviso del sistema");
}

void tellProgramFailed() {
    host::MessageBoxes::show(QStringLiteral("Hubo un error al abrir el programa"), host::vbCritical,
                             errorTitle());
}

void tellMailFailed() {
    host::MessageBoxes::show(QStringLiteral("No se pudo abrir el programa de correo: el mensaje no le fue "
                                            "entregado. Revise que el escritorio tenga un programa de correo "
                                            "configurado."),
                             host::vbCritical, errorTitle());
}

// Hands the link to xdg-email, else to xdg-open, waiting (from the event loop) for the
// launcher's own exit status: the launcher starts even where no mail program is set up, and only
// its status tells. `done` runs once with the result. False when the failure is known at once
// (`done` has then run already).
bool openLink(const QString& url, std::function<void(bool)> done) {
    struct State {
        bool returned = false;
        bool failedAtOnce = false;
    };
    auto state = std::make_shared<State>();
    auto finish = [state, done = std::move(done)](bool handedOver) {
        if (!handedOver && !state->returned) state->failedAtOnce = true;
        if (done) done(handedOver);
    };
    auto lastResort = [url, finish](bool handedOver) {
        if (handedOver) {
            finish(true);
            return;
        }
        host::Launcher::startWatched(QStringLiteral("xdg-open"), {url}, finish);
    };
    host::Launcher::startWatched(QStringLiteral("xdg-email"), {url}, lastResort);
    state->returned = true;
    return !state->failedAtOnce;
}

// Text from a link, shown in a message: one line, not endless.
QString shown(const QString& text) {
    const QString line = text.simplified();
    return line.size() > 60 ? line.left(57) + QStringLiteral("...") : line;
}

QString addressRefusal(const QString& address) {
    return QStringLiteral("La dirección de correo \"%1\" no es válida. Escriba una sola dirección, como "
                          "nombre@dominio.com.ar, sin espacios, comas, punto y coma ni signos < >.")
        .arg(shown(address));
}

} // namespace

namespace {

// A letter, digit or mark of another script than ASCII, as an address of RFC 6532 may hold
// ("josé@estudio.com.ar"); never a blank, a control or formatting character (a right-to-left
// override would show the address other than it is).
bool isInternational(QChar ch) {
    return ch.unicode() >= 0x80 && (ch.isLetterOrNumber() || ch.isMark());
}

bool isAsciiLetterOrDigit(QChar ch) {
    const char16_t u = ch.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// The characters of an atom (RFC 5322): "o'brien", "a+b", "{x}" are names a mail program takes.
bool isAtomCharacter(QChar ch) {
    return isAsciiLetterOrDigit(ch) || isInternational(ch) ||
           QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(ch);
}

// A local part of atoms joined by single points: "juan.perez", "o'brien".
bool isDotAtom(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QStringView atom : QStringTokenizer(text, u'.')) {
        if (atom.isEmpty()) return false;
        for (const QChar ch : atom)
            if (!isAtomCharacter(ch)) return false;
    }
    return true;
}

// A quoted local part ("juan perez"@estudio.com.ar): printable characters and blanks, but no
// comma or semicolon, which the mail programs' launchers read as the end of an address, and no
// quote or backslash inside.
bool isQuotedLocalPart(QStringView text) {
    if (text.size() < 3 || !text.startsWith(u'"') || !text.endsWith(u'"')) return false;
    for (const QChar ch : text.mid(1, text.size() - 2)) {
        const char16_t u = ch.unicode();
        if (isInternational(ch)) continue;
        if (u < 0x20 || u > 0x7E || u == u'"' || u == u'\\' || u == u',' || u == u';') return false;
    }
    return true;
}

// A domain of labels joined by points ("estudio.com.ar", "localhost", "correo.españa.es"), or an
// address between brackets ("[192.168.0.10]", "[IPv6:2001:db8::1]").
bool isDomain(QStringView text) {
    if (text.startsWith(u'[') && text.endsWith(u']') && text.size() > 2) {
        const QStringView inside = text.mid(1, text.size() - 2);
        if (inside.startsWith(u"IPv6:")) {
            const QStringView v6 = inside.mid(5);
            if (v6.isEmpty() || !v6.contains(u':')) return false;
            for (const QChar ch : v6)
                if (!(isAsciiLetterOrDigit(ch) || ch == u':' || ch == u'.')) return false;
            return true;
        }
        int parts = 0;
        for (const QStringView part : QStringTokenizer(inside, u'.')) {
            bool number = false;
            const int value = part.toInt(&number);
            if (!number || part.isEmpty() || part.size() > 3 || value < 0 || value > 255 ||
                part.startsWith(u'+') || part.startsWith(u'-'))
                return false;
            ++parts;
        }
        return parts == 4;
    }
    if (text.isEmpty()) return false;
    for (const QStringView label : QStringTokenizer(text, u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar ch : label)
            if (!(isAsciiLetterOrDigit(ch) || isInternational(ch) || ch == u'-')) return false;
    }
    return true;
}

} // namespace

bool isPlainAddress(QStringView address) {
    // The domain holds no "@": the last one ends the local part, which may hold one between quotes.
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0) return false;
    const QStringView local = address.left(at), domain = address.mid(at + 1);
    return (isDotAtom(local) || isQuotedLocalPart(local)) && isDomain(domain);
}

QString invalidAddress(const MailMessage& m) {
    for (const QString* field : {&m.to, &m.cc, &m.bcc}) {
        // Several addresses are joined by ";".
        for (const QStringView part : QStringTokenizer(*field, u';', Qt::SkipEmptyParts)) {
            if (!isPlainAddress(part)) return part.toString();
        }
    }
    return {};
}

namespace {

QString lengthRefusal(const QString& link) {
    // The link is plain ASCII: its length is its size in bytes.
    const qsizetype bytes = link.size();
    if (bytes <= kMaxLinkBytes) return {};
    return QStringLiteral("El mensaje es demasiado largo para pasarlo al programa de correo: ocupa %1 KB "
                          "y no puede pasar de %2 KB. Acorte el texto, o escríbalo o adjúntelo como "
                          "archivo en el programa de correo.")
        .arg((bytes + 1023) / 1024)
        .arg(kMaxLinkBytes / 1024);
}

} // namespace

CheckedMail checkMail(const MailMessage& m, const MailtoLinks& links) {
    const QString bad = invalidAddress(m);
    if (!bad.isNull()) return {QString(), addressRefusal(bad)};
    CheckedMail checked;
    checked.link = links.link(m.bcc);
    checked.refusal = lengthRefusal(checked.link);
    return checked;
}

CheckedMail checkMail(const MailMessage& m) {
    return checkMail(m, MailtoLinks(m));
}

QString mailRefusal(const MailMessage& m) {
    return checkMail(m).refusal;
}

bool checkAddresses(const MailMessage& m) {
    const QString bad = invalidAddress(m);
    if (bad.isNull()) return true;
    host::MessageBoxes::show(addressRefusal(bad), host::vbExclamation, errorTitle());
    return false;
}

MailtoLinks::MailtoLinks(const MailMessage& m) : head_(QStringLiteral("mailto:") + encode(m.to, true)) {
    QStringList before;
    if (!m.subject.isEmpty()) before << QStringLiteral("subject=") + encode(m.subject, false);
    if (!m.cc.isEmpty()) before << QStringLiteral("cc=") + encode(m.cc, true);
    before_ = before.join(QLatin1Char('&'));
    if (!m.body.isEmpty()) after_ = QStringLiteral("body=") + encode(withCrLf(m.body), false);
}

QString MailtoLinks::link(const QString& bcc) const {
    const QString blind = bcc.isEmpty() ? QString() : QStringLiteral("bcc=") + encode(bcc, true);
    QString url;
    url.reserve(head_.size() + before_.size() + blind.size() + after_.size() + 3);
    url += head_;
    QChar separator = QLatin1Char('?');
    for (const QString* field : {&before_, &blind, &after_}) {
        if (field->isEmpty()) continue;
        url += separator;
        url += *field;
        separator = QLatin1Char('&');
    }
    return url;
}

QString mailtoUrl(const MailMessage& m) {
    return MailtoLinks(m).link(m.bcc);
}

MailMessage contextMail() {
    const Context& c = context();
    return {c.MailPara, c.MailCC, c.MailCCO, c.MailAsunto, c.MailCuerpo};
}

bool sendMail(const MailMessage& message, MailOutcome outcome) {
    return startMail(message, std::move(outcome)) == MailStart::Started;
}

MailStart startMail(const MailMessage& message, MailOutcome outcome) {
    return startMail(checkMail(message), std::move(outcome));
}

MailStart startMail(const CheckedMail& message, MailOutcome outcome) {
    if (!message.refusal.isEmpty()) {
        host::MessageBoxes::show(message.refusal, host::vbExclamation, errorTitle());
        return MailStart::Refused;
    }
    auto returned = std::make_shared<bool>(false);
    const bool started = openLink(message.link, [outcome = std::move(outcome), returned](bool handedOver) {
        if (outcome) {
            outcome(handedOver);
        } else if (!handedOver && *returned) {
            // Known at once, the caller hears it from the result and says it in its own words.
            whenNoBoxIsOpen(tellMailFailed);
        }
    });
    *returned = true;
    return started ? MailStart::Started : MailStart::NotStarted;
}

void whenNoBoxIsOpen(std::function<void()> tell) {
    if (!tell) return;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::modalWindow()) {
        tell();
        return;
    }
    QTimer::singleShot(kOpenBoxRetryMs, QCoreApplication::instance(),
                       [tell = std::move(tell)]() mutable { whenNoBoxIsOpen(std::move(tell)); });
}

bool EnviarMail() {
    return sendMail(contextMail());
}

bool openMailProgram() {
    const std::optional<ProgramCommand> program = desktopMailProgram();
    if (!program) {
        host::MessageBoxes::show(
            QStringLiteral("No se encontró el programa de correo del escritorio. Elija su programa de correo "
                           "como aplicación predeterminada para el correo electrónico en la configuración "
                           "del escritorio y vuelva a intentarlo."),
            host::vbCritical, errorTitle());
        return false;
    }
    if (!host::Launcher::start(program->program, program->arguments)) {
        tellProgramFailed();
        return false;
    }
    return true;
}

bool sendContactMail() {
    const Context& c = context();
    const MailMessage message{kSupportAddress, c.MailCC, c.MailCCO, kSupportSubject, c.MailCuerpo};
    const QString refusal = mailRefusal(message);
    if (!refusal.isEmpty()) {
        host::MessageBoxes::show(refusal, host::vbExclamation, errorTitle());
        return false;
    }
    return openLink(mailtoUrl(message), [](bool handedOver) {
        if (!handedOver) tellProgramFailed();
    });
}

MailLink readMailtoLink(const QUrl& link) {
    const QString refused = QStringLiteral("El enlace de correo no se abrió: ");
    if (link.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0 || link.hasFragment() ||
        !link.authority().isEmpty())
        return {std::nullopt,
                refused + QStringLiteral("\"%1\" no es un enlace de correo.").arg(shown(link.toString()))};
    // The addresses of a field, separated by "," (RFC 6068) or by ";" as the firm writes them.
    auto addresses = [](const QString& value, QString* joined) -> QString {
        QStringList plain;
        for (const QString& part : value.split(QRegularExpression(QStringLiteral("[,;]")))) {
            const QString address = part.trimmed();
            if (address.isEmpty()) continue;
            if (!isPlainAddress(address)) return address;
            plain << address;
        }
        *joined = plain.join(QLatin1Char(';'));
        return {};
    };
    MailMessage message;
    if (const QString bad = addresses(link.path(QUrl::FullyDecoded), &message.to); !bad.isEmpty())
        return {std::nullopt, refused + addressRefusal(bad)};
    QStringList seen;
    const QString query = link.query(QUrl::FullyEncoded);
    for (const QString& field : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(field.left(eq).toUtf8()).toLower();
        const QString value = eq < 0 ? QString() : QUrl::fromPercentEncoding(field.mid(eq + 1).toUtf8());
        if (seen.contains(name))
            return {std::nullopt, refused + QStringLiteral("repite el campo \"%1\".").arg(shown(name))};
        seen << name;
        if (name == QLatin1String("subject")) {
            // A subject is one line: a line break in it would start another header.
            message.subject =
                QString(value).replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
        } else if (name == QLatin1String("body")) {
            message.body = value;
        } else if (name == QLatin1String("cc") || name == QLatin1String("bcc")) {
            QString* target = name == QLatin1String("cc") ? &message.cc : &message.bcc;
            if (const QString bad = addresses(value, target); !bad.isEmpty())
                return {std::nullopt, refused + addressRefusal(bad)};
        } else {
            return {std::nullopt,
                    refused + QStringLiteral("lleva el campo \"%1\", y un enlace de un documento solo puede "
                                             "llevar las direcciones, el asunto (subject), el texto (body), "
                                             "la copia (cc) y la copia oculta (bcc).")
                                  .arg(shown(name))};
        }
    }
    return {message, {}};
}

bool followMailtoLink(const QUrl& link) {
    const MailLink read = readMailtoLink(link);
    if (!read.message) {
        host::MessageBoxes::show(read.error, host::vbExclamation, errorTitle());
        return false;
    }
    return sendMail(*read.message);
}

} // namespace app
