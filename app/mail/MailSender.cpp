#include "MailSender.h"

#include "context/Context.h"
#include "host/Services.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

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

QString errorTitle() {
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return (exe.isEmpty() ? QStringLiteral("torvane") : exe) + QStringLiteral(": Error");
}

// Hands the link to xdg-email, else to xdg-open, waiting (from the event loop) for the
// launcher's own exit status: the launcher starts even where no mail program is set up, and only
// its status tells. `failed` runs when neither worked. False when that is known at once.
bool openLink(const QString& url, const std::function<void()>& failed) {
    auto knownFailed = std::make_shared<bool>(false);
    auto lastResort = [url, failed, knownFailed](bool succeeded) {
        if (succeeded) return;
        host::Launcher::startWatched(QStringLiteral("xdg-open"), {url}, [failed, knownFailed](bool opened) {
            if (opened) return;
            *knownFailed = true;
            if (failed) failed();
        });
    };
    host::Launcher::startWatched(QStringLiteral("xdg-email"), {url}, lastResort);
    return !*knownFailed;
}

void tellProgramFailed() {
    host::MessageBoxes::show(QStringLiteral("Hubo un error al abrir el programa"), host::vbCritical,
                             errorTitle());
}

// A plain address: something before and after one "@", and none of the characters that would let
// a launcher script read more than an address into it.
bool isPlainAddress(const QString& address) {
    if (address.count(QLatin1Char('@')) != 1) return false;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at == 0 || at == address.size() - 1) return false;
    for (const QChar ch : address) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F || ch.isSpace()) return false;
        if (QStringLiteral("\"'`,<>;:()[]\\").contains(ch)) return false;
    }
    return true;
}

} // namespace

QString invalidAddress(const MailMessage& m) {
    for (const QString* field : {&m.to, &m.cc, &m.bcc}) {
        // Several addresses are joined by ";".
        for (const QString& part : field->split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!isPlainAddress(part)) return part;
        }
    }
    return {};
}

bool checkAddresses(const MailMessage& m) {
    const QString bad = invalidAddress(m);
    if (bad.isNull()) return true;
    host::MessageBoxes::show(QStringLiteral("La dirección de correo \"%1\" no es válida. Escriba una sola "
                                            "dirección como nombre@dominio, sin espacios, comillas, comas ni "
                                            "signos < >.")
                                 .arg(bad.simplified()),
                             host::vbExclamation, errorTitle());
    return false;
}

namespace {} // namespace

QString mailtoUrl(const MailMessage& m) {
    QString url = QStringLiteral("mailto:") + encode(m.to, true);
    QStringList fields;
    if (!m.subject.isEmpty()) fields << QStringLiteral("subject=") + encode(m.subject, false);
    if (!m.cc.isEmpty()) fields << QStringLiteral("cc=") + encode(m.cc, true);
    if (!m.bcc.isEmpty()) fields << QStringLiteral("bcc=") + encode(m.bcc, true);
    if (!m.body.isEmpty()) fields << QStringLiteral("body=") + encode(withCrLf(m.body), false);
    if (!fields.isEmpty()) url += QLatin1Char('?') + fields.join(QLatin1Char('&'));
    return url;
}

MailMessage contextMail() {
    const Context& c = context();
    return {c.MailPara, c.MailCC, c.MailCCO, c.MailAsunto, c.MailCuerpo};
}

bool sendMail(const MailMessage& message) {
    if (!checkAddresses(message)) return false;
    return openLink(mailtoUrl(message), {});
}

bool EnviarMail() {
    return sendMail(contextMail());
}

bool openMailProgram() {
    return openLink(QStringLiteral("mailto:"), tellProgramFailed);
}

bool sendContactMail() {
    const Context& c = context();
    const MailMessage message{kSupportAddress, c.MailCC, c.MailCCO, kSupportSubject, c.MailCuerpo};
    if (!checkAddresses(message)) return false;
    return openLink(mailtoUrl(message), tellProgramFailed);
}

} // namespace app
