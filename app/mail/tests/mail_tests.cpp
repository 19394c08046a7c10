#include "context/Context.h"
#include "host/Services.h"
#include "mail/MailSender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace app;

namespace {

// What a mail program reads back from the link.
struct Parsed {
    QString to, subject, cc, bcc, body;
};

Parsed parse(const QString& link) {
    EXPECT_TRUE(link.startsWith(QLatin1String("mailto:")));
    const QString rest = link.mid(7);
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    Parsed p;
    p.to = QUrl::fromPercentEncoding(rest.left(q < 0 ? rest.size() : q).toUtf8());
    if (q < 0) return p;
    for (const QString& field : rest.mid(q + 1).split(QLatin1Char('&'))) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        const QString key = field.left(eq).toLower();
        const QString value = QUrl::fromPercentEncoding(field.mid(eq + 1).toUtf8());
        if (key == QLatin1String("subject"))
            p.subject = value;
        else if (key == QLatin1String("cc"))
            p.cc = value;
        else if (key == QLatin1String("bcc"))
            p.bcc = value;
        else if (key == QLatin1String("body"))
            p.body = value;
        else
            ADD_FAILURE() << "unexpected field " << qPrintable(field);
    }
    return p;
}

} // namespace

TEST(MailUrl, AwkwardTextSurvivesTheLinkWholeAndNothingBreaksItsStructure) {
    struct Case {
        MailMessage m;
        QString bodyBack; // the body as the mail program reads it
    };
    const Case cases[] = {
        {{QStringLiteral("estudio@ejemplo.com.ar"),
          {},
          QStringLiteral("a@x.com;b@y.com"),
          QStringLiteral("              Comunicado de Pérez & Asociados"),
          QStringLiteral("Línea uno\nDijo \"sí\" & se fue?\n\ncon ñandú; 100% = x+y#")},
         QStringLiteral("Línea uno\r\nDijo \"sí\" & se fue?\r\n\r\ncon ñandú; 100% = x+y#")},
        {{QStringLiteral("o'brien@ejemplo.com"),
          {},
          {},
          QStringLiteral("a=b&c=d?e"),
          QStringLiteral("r\r\nn\rm")},
         QStringLiteral("r\r\nn\r\nm")},
    };
    for (const Case& c : cases) {
        const QString link = mailtoUrl(c.m);
        // Only the link's own separators remain plain.
        EXPECT_EQ(link.count(QLatin1Char('?')), 1) << qPrintable(link);
        for (QChar bad : {QLatin1Char(' '), QLatin1Char('"'), QLatin1Char('\n'), QLatin1Char('\r'),
                          QLatin1Char('#'), QLatin1Char(';')})
            EXPECT_FALSE(link.contains(bad)) << qPrintable(link);
        const Parsed p = parse(link);
        EXPECT_EQ(p.to, c.m.to);
        EXPECT_EQ(p.subject, c.m.subject);
        EXPECT_EQ(p.bcc, c.m.bcc);
        EXPECT_EQ(p.cc, QString());
        EXPECT_EQ(p.body, c.bodyBack);
    }
}

TEST(MailUrl, ExactFormAndEmptyFieldsLeftOut) {
    EXPECT_EQ(mailtoUrl({}), QStringLiteral("mailto:"));
    EXPECT_EQ(
        mailtoUrl({QStringLiteral("a@b.ar"), {}, {}, QStringLiteral("Hola año"), QStringLiteral("x & y")}),
        QStringLiteral("mailto:a@b.ar?subject=Hola%20a%C3%B1o&body=x%20%26%20y"));
    EXPECT_EQ(mailtoUrl({{}, QStringLiteral("c@d.ar"), QStringLiteral("e@f.ar;g@h.ar"), {}, {}}),
              QStringLiteral("mailto:?cc=c@d.ar&bcc=e@f.ar%3Bg@h.ar"));
}

TEST(MailSender, EnviarMailHandsTheContextMessageToTheMailProgramWithoutAShellOrAttachment) {
    resetContext();
    Context& c = context();
    c.MailPara = QStringLiteral("cliente@ejemplo.com");
    c.MailAsunto = QStringLiteral("Comunicado");
    c.MailCuerpo = QStringLiteral(" Estimado cliente:");
    host::Launcher::setRecording(true, true);
    host::Launcher::clearRecord();
    ASSERT_TRUE(EnviarMail());
    ASSERT_EQ(host::Launcher::started().size(), 1);
    const auto& run = host::Launcher::started().first();
    EXPECT_EQ(run.program, QStringLiteral("xdg-email"));
    ASSERT_EQ(run.arguments.size(), 1);
    EXPECT_EQ(run.arguments.first(), mailtoUrl(contextMail()));
    EXPECT_FALSE(run.arguments.first().contains(QLatin1String("File"), Qt::CaseInsensitive));
    EXPECT_EQ(c.MailPara, QStringLiteral("cliente@ejemplo.com")); // the strings stay

    // No mail program at all: the caller learns it; the contact mail tells the user.
    host::Launcher::setRecording(true, false);
    host::Launcher::clearRecord();
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::clearShown();
    EXPECT_FALSE(EnviarMail());
    EXPECT_EQ(host::Launcher::started().size(), 2); // xdg-email, then xdg-open
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    EXPECT_FALSE(sendContactMail());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(host::MessageBoxes::shown().first().text, QStringLiteral("Hubo un error al abrir el programa"));
    EXPECT_TRUE(host::MessageBoxes::shown().first().title.endsWith(QLatin1String(": Error")));
    host::Launcher::setRecording(false);
}

TEST(MailSender, ContactMailCarriesTheLastMailsCopyAndBody) {
    resetContext();
    context().MailCCO = QStringLiteral("x@y.ar");
    context().MailCuerpo = QStringLiteral("cuerpo");
    host::Launcher::setRecording(true, true);
    host::Launcher::clearRecord();
    ASSERT_TRUE(sendContactMail());
    const Parsed p = parse(host::Launcher::started().first().arguments.first());
    EXPECT_EQ(p.to, kSupportAddress);
    EXPECT_EQ(p.subject, kSupportSubject);
    EXPECT_EQ(p.bcc, QStringLiteral("x@y.ar"));
    EXPECT_EQ(p.body, QStringLiteral("cuerpo"));
    host::Launcher::setRecording(false);
}

TEST(MailSender, AddressesThatAreNotPlainAreRefusedBeforeAnyLinkIsMade) {
    const QString refused[] = {
        QStringLiteral("cliente@estudio.com.ar',attachment='/etc/passwd',x='"),
        QStringLiteral("cliente@estudio.com.ar,otro@estudio.com.ar"),
        QStringLiteral("Juan <juan@estudio.com.ar>"),
        QStringLiteral("\"juan\"@estudio.com.ar"),
        QStringLiteral("juan perez@estudio.com.ar"),
        QStringLiteral("juan@estudio.com.ar\nBcc: x@y.ar"),
        QStringLiteral("juan@@estudio.com.ar"),
        QStringLiteral("juan.estudio.com.ar"),
        QStringLiteral("@estudio.com.ar"),
        QStringLiteral("juan@"),
    };
    host::Launcher::setRecording(true, true);
    host::MessageBoxes::setScripted(true);
    for (const QString& address : refused) {
        for (int field = 0; field < 3; ++field) {
            MailMessage m{
                QStringLiteral("a@b.ar"), {}, {}, QStringLiteral("Asunto"), QStringLiteral("Cuerpo")};
            (field == 0 ? m.to : field == 1 ? m.cc : m.bcc) = address;
            host::Launcher::clearRecord();
            host::MessageBoxes::clearShown();
            EXPECT_EQ(invalidAddress(m), address);
            EXPECT_FALSE(sendMail(m)) << qPrintable(address);
            EXPECT_TRUE(host::Launcher::started().isEmpty()) << qPrintable(address);
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << qPrintable(address);
            EXPECT_TRUE(host::MessageBoxes::shown().first().text.contains(QStringLiteral("no es válida")));
        }
    }
    // Plain addresses, one or several joined by ";", pass.
    const MailMessage plain{QStringLiteral("cliente@estudio.com.ar"),
                            QStringLiteral("a.b-c_d+e@x.com"),
                            QStringLiteral("a@x.com;b@y.com"),
                            {},
                            {}};
    EXPECT_TRUE(invalidAddress(plain).isNull());
    host::Launcher::clearRecord();
    EXPECT_TRUE(sendMail(plain));
    EXPECT_EQ(host::Launcher::started().size(), 1);
    host::Launcher::setRecording(false);
}

// Where no mail program is set up, xdg-email starts and then fails: the user hears of it once its
// exit status arrives, and the window never waits for it.
TEST(MailSender, ALauncherThatFailsIsReportedWhenItsStatusArrives) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    for (const char* name : {"xdg-email", "xdg-open"}) {
        QFile script(bin.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 3\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    host::Launcher::setRecording(false);
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::clearShown();

    EXPECT_TRUE(openMailProgram()); // returns at once: nothing is known yet
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    QElapsedTimer waited;
    waited.start();
    while (host::MessageBoxes::shown().isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    qputenv("PATH", oldPath);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(host::MessageBoxes::shown().first().text, QStringLiteral("Hubo un error al abrir el programa"));
    host::Launcher::setRecording(true, true);
}
