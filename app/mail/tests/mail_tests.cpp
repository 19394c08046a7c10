#include "context/Context.h"
#include "host/Services.h"
#include "mail/MailSender.h"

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
        QStringLiteral("mailto:a@b.ar?Subject=Hola%20a%C3%B1o&Body=x%20%26%20y"));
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
