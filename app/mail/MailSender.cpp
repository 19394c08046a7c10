#include "MailSender.h"

#include "context/Context.h"
#include "host/Services.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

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

bool openLink(const QString& url) {
    return host::Launcher::start(QStringLiteral("xdg-email"), {url}) ||
           host::Launcher::start(QStringLiteral("xdg-open"), {url});
}

} // namespace

QString mailtoUrl(const MailMessage& m) {
    QString url = QStringLiteral("mailto:") + encode(m.to, true);
    QStringList fields;
    if (!m.subject.isEmpty()) fields << QStringLiteral("Subject=") + encode(m.subject, false);
    if (!m.cc.isEmpty()) fields << QStringLiteral("cc=") + encode(m.cc, true);
    if (!m.bcc.isEmpty()) fields << QStringLiteral("bcc=") + encode(m.bcc, true);
    if (!m.body.isEmpty()) fields << QStringLiteral("Body=") + encode(withCrLf(m.body), false);
    if (!fields.isEmpty()) url += QLatin1Char('?') + fields.join(QLatin1Char('&'));
    return url;
}

MailMessage contextMail() {
    const Context& c = context();
    return {c.MailPara, c.MailCC, c.MailCCO, c.MailAsunto, c.MailCuerpo};
}

bool sendMail(const MailMessage& message) {
    return openLink(mailtoUrl(message));
}

bool EnviarMail() {
    return sendMail(contextMail());
}

bool openMailProgram() {
    if (openLink(QStringLiteral("mailto:"))) return true;
    host::MessageBoxes::show(QStringLiteral("Hubo un error al abrir el programa"), host::vbCritical,
                             errorTitle());
    return false;
}

bool sendContactMail() {
    const Context& c = context();
    if (sendMail({kSupportAddress, c.MailCC, c.MailCCO, kSupportSubject, c.MailCuerpo})) return true;
    host::MessageBoxes::show(QStringLiteral("Hubo un error al abrir el programa"), host::vbCritical,
                             errorTitle());
    return false;
}

} // namespace app
