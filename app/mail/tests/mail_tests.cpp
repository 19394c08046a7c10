#include "context/Context.h"
#include "host/Services.h"
#include "host/tests/ShownMessages.h"
#include "mail/DesktopMail.h"
#include "mail/MailSender.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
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
    EXPECT_EQ(shownmessages::at(0).text, QStringLiteral("Hubo un error al abrir el programa"));
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Aviso del sistema"));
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

// Every address a mail program takes goes (an apostrophe, a plus, letters with accents, a quoted
// name, a domain between brackets); what would end the address, add another one or a header in
// the link or in the launchers that read it is refused before any link is made, in any field.
TEST(MailSender, AddressesAreTakenAsAMailProgramTakesThemAndTheRestRefusedBeforeAnyLinkIsMade) {
    const QString refused[] = {
        QStringLiteral("cliente@estudio.com.ar',attachment='/etc/passwd',x='"),
        QStringLiteral("cliente@estudio.com.ar,otro@estudio.com.ar"),
        QStringLiteral("o'brien@example.org,b@x.ar"),
        QStringLiteral("Juan <juan@estudio.com.ar>"),
        QStringLiteral("juan perez@estudio.com.ar"),
        QStringLiteral("juan@estudio.com.ar\nBcc: x@y.ar"),
        QStringLiteral("juan@estudio.com.ar\r"),
        QStringLiteral("juan@@estudio.com.ar"),
        QStringLiteral("juan.estudio.com.ar"),
        QStringLiteral("@estudio.com.ar"),
        QStringLiteral("juan@"),
        QStringLiteral(".juan@estudio.com.ar"),
        QStringLiteral("juan.@estudio.com.ar"),
        QStringLiteral("ju..an@estudio.com.ar"),
        QStringLiteral("juan@estudio..com.ar"),
        QStringLiteral("juan@estudio.com.ar."),
        QStringLiteral("juan@-estudio.com.ar"),
        QStringLiteral("juan@estudio.com.ar'"),
        QStringLiteral("\"juan,perez\"@estudio.com.ar"),
        QStringLiteral("\"juan\\\"perez\"@estudio.com.ar"),
        QStringLiteral("juan@[192.168.0.300]"),
        QStringLiteral("juan@[192.168.0.1"),
        QStringLiteral("ju\u202Ean@estudio.com.ar"), // a right-to-left override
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
            EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("no es válida")));
        }
    }
    const struct {
        QString address;
        const char* inLink; // how the address stands in the mailto: link
    } taken[] = {
        {QStringLiteral("o'brien@example.org"), "o%27brien@example.org"},
        {QStringLiteral("cliente@estudio.com.ar"), "cliente@estudio.com.ar"},
        {QStringLiteral("a.b-c_d+e@x.com"), "a.b-c_d%2Be@x.com"},
        {QStringLiteral("{x}|~^!#$%&*=/?`@y.ar"), "%7Bx%7D%7C~%5E%21%23%24%25%26%2A%3D%2F%3F%60@y.ar"},
        {QStringLiteral("josé.pérez@estudio.com.ar"), "jos%C3%A9.p%C3%A9rez@estudio.com.ar"},
        {QStringLiteral("info@correo.españa.es"), "info@correo.espa%C3%B1a.es"},
        {QStringLiteral("\"juan perez\"@estudio.com.ar"), "%22juan%20perez%22@estudio.com.ar"},
        {QStringLiteral("soporte@localhost"), "soporte@localhost"},
        {QStringLiteral("user@[192.168.0.10]"), "user@%5B192.168.0.10%5D"},
        {QStringLiteral("user@[IPv6:2001:db8::1]"), "user@%5BIPv6%3A2001%3Adb8%3A%3A1%5D"},
    };
    for (const auto& t : taken) {
        for (int field = 0; field < 3; ++field) {
            MailMessage m{QStringLiteral("a@b.ar"), {}, {}, {}, {}};
            (field == 0 ? m.to : field == 1 ? m.cc : m.bcc) = t.address;
            host::Launcher::clearRecord();
            host::MessageBoxes::clearShown();
            EXPECT_TRUE(invalidAddress(m).isNull()) << qPrintable(t.address);
            EXPECT_TRUE(sendMail(m)) << qPrintable(t.address);
            EXPECT_EQ(host::Launcher::started().size(), 1) << qPrintable(t.address);
            EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(t.address);
        }
        EXPECT_EQ(mailtoUrl({t.address, {}, {}, {}, {}}),
                  QStringLiteral("mailto:") + QLatin1String(t.inLink));
    }
    // Several addresses joined by ";" pass.
    const MailMessage several{
        QStringLiteral("cliente@estudio.com.ar"), {}, QStringLiteral("a@x.com;o'b@y.com"), {}, {}};
    EXPECT_TRUE(invalidAddress(several).isNull());
    host::Launcher::setRecording(false);
}

// Where no mail program is set up, xdg-email starts and then fails: the user hears of the contact
// mail once the launcher's exit status arrives, and the window never waits for it.
TEST(MailSender, ALauncherThatFailsIsReportedWhenItsStatusArrives) {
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

    resetContext();
    EXPECT_TRUE(sendContactMail()); // returns at once: nothing is known yet
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    QElapsedTimer waited;
    waited.start();
    while (host::MessageBoxes::shown().isEmpty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    qputenv("PATH", oldPath);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text, QStringLiteral("Hubo un error al abrir el programa"));
    host::Launcher::setRecording(true, true);
}

namespace {

// Programs of our own on PATH in place of the desktop's: each one writes the arguments it was given,
// one a line, into "<name>.args" beside it and exits with the given status.
class FakePrograms {
public:
    FakePrograms() {
        EXPECT_TRUE(bin.isValid());
        oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
    }
    ~FakePrograms() { qputenv("PATH", oldPath); }
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    QString add(const QString& name, int status = 0, const QString& output = {}) {
        const QString path = bin.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        QTextStream out(&script);
        out << "#!/bin/sh\n"
            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << path << ".tmp'\n"
            << "mv '" << path << ".tmp' '" << path << ".args'\n";
        if (!output.isEmpty()) out << "printf '%s\\n' '" << output << "'\n";
        out << "exit " << status << "\n";
        out.flush();
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // The arguments a program was started with; nothing when it never ran.
    std::optional<QStringList> argumentsOf(const QString& name) const {
        QFile f(bin.filePath(name) + QStringLiteral(".args"));
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        QString text = QString::fromUtf8(f.readAll());
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    bool ran(const QString& name) const {
        return QFile::exists(bin.filePath(name) + QStringLiteral(".args"));
    }

    QTemporaryDir bin;
    QByteArray oldPath;
};

// Lets the event loop run until `done` holds, for at most `ms` (the launchers are real processes).
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// The launchers started and not yet heard from: each one is a process of the application until its
// exit status has been taken and passed on.
int launchersRunning() {
    return int(QCoreApplication::instance()->findChildren<QProcess*>(Qt::FindDirectChildrenOnly).size());
}

// Waits until every launcher's status has been taken, and then for the retry period of a message
// waiting for an open box, twice, so that whatever those statuses were to tell has been told.
[[nodiscard]] bool waitForTheLaunchersToBeHeard() {
    if (!waitFor([] { return launchersRunning() == 0; })) return false;
    QTest::qWait(2 * kOpenBoxRetryMs);
    return true;
}

QStringList shownTexts() {
    QStringList texts;
    for (const auto& m : host::MessageBoxes::shown())
        texts << m.text;
    return texts;
}

} // namespace

// A circular whose body is a long document: Linux refuses to start a program with one argument of
// 128 KiB or more, and the launcher then never runs. Such a body is refused before anything starts,
// and the user is told; a body within the limit reaches the launcher whole.
TEST(MailSender, ALinkLongerThanTheSystemPassesIsRefusedAndToldNeverLostSilently) {
    FakePrograms fake;
    fake.add(QStringLiteral("xdg-email"));
    fake.add(QStringLiteral("xdg-open"));
    host::Launcher::setRecording(false);
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::clearShown();
    resetContext();
    Context& c = context();
    c.MailPara = QStringLiteral("estudio@quarnel.com.ar");
    c.MailCCO = QStringLiteral("a@x.ar;b@x.ar");
    c.MailAsunto = QStringLiteral("Comunicado");

    // 300 KB of a document: refused at once, nothing started.
    ASSERT_TRUE(waitFor([] { return launchersRunning() == 0; }));
    c.MailCuerpo = QString(300 * 1024, QLatin1Char('a'));
    EXPECT_FALSE(EnviarMail());
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("El mensaje es demasiado largo")))
        << qPrintable(shownmessages::at(0).text);
    EXPECT_EQ(launchersRunning(), 0); // a launcher is started there and then, or never
    EXPECT_FALSE(fake.ran(QStringLiteral("xdg-email")));
    EXPECT_FALSE(fake.ran(QStringLiteral("xdg-open")));

    // Accented text grows six times in the link: 30,000 "ñ" are 180 KB of link.
    host::MessageBoxes::clearShown();
    c.MailCuerpo = QString(30000, QChar(0xF1));
    EXPECT_FALSE(EnviarMail());
    EXPECT_EQ(shownTexts().size(), 1);

    // 100 KB: the launcher gets the link, whole.
    host::MessageBoxes::clearShown();
    c.MailCuerpo = QString(100 * 1024, QLatin1Char('b'));
    ASSERT_TRUE(EnviarMail());
    ASSERT_TRUE(waitFor([&] { return fake.ran(QStringLiteral("xdg-email")); }));
    const auto received = fake.argumentsOf(QStringLiteral("xdg-email"));
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, QStringList{mailtoUrl(contextMail())});
    ASSERT_TRUE(waitForTheLaunchersToBeHeard());
    EXPECT_FALSE(fake.ran(QStringLiteral("xdg-open"))); // xdg-email took it
    EXPECT_TRUE(shownTexts().isEmpty());
    host::Launcher::setRecording(true, true);
}

TEST(MailSender, TheLimitIsOnTheWholeLinkToTheByte) {
    host::Launcher::setRecording(true, true);
    host::MessageBoxes::setScripted(true);
    MailMessage m{QStringLiteral("a@b.ar"), {}, {}, {}, {}};
    const qsizetype bare = mailtoUrl({QStringLiteral("a@b.ar"), {}, {}, {}, QStringLiteral("x")}).size() - 1;
    m.body = QString(kMaxLinkBytes - bare, QLatin1Char('x'));
    ASSERT_EQ(mailtoUrl(m).size(), kMaxLinkBytes);
    EXPECT_TRUE(mailRefusal(m).isEmpty());
    host::Launcher::clearRecord();
    EXPECT_TRUE(sendMail(m));
    EXPECT_EQ(host::Launcher::started().size(), 1);
    m.body += QLatin1Char('x');
    EXPECT_FALSE(mailRefusal(m).isEmpty());
    host::Launcher::clearRecord();
    host::MessageBoxes::clearShown();
    EXPECT_FALSE(sendMail(m));
    EXPECT_TRUE(host::Launcher::started().isEmpty());
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
}

// Where no mail program takes the link, the launchers start and fail later: the user hears it when
// their status arrives, not never; a caller that follows the outcome hears it instead.
TEST(MailSender, AMailTheLauncherCouldNotHandOverIsToldWhenItsStatusArrives) {
    FakePrograms fake;
    fake.add(QStringLiteral("xdg-email"), 3);
    fake.add(QStringLiteral("xdg-open"), 4);
    host::Launcher::setRecording(false);
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::clearShown();
    resetContext();
    context().MailPara = QStringLiteral("cliente@ejemplo.com");
    context().MailCuerpo = QStringLiteral(" Estimado cliente:");
    EXPECT_TRUE(EnviarMail()); // nothing is known yet
    ASSERT_TRUE(waitFor([] { return !host::MessageBoxes::shown().isEmpty(); }));
    EXPECT_TRUE(fake.ran(QStringLiteral("xdg-open"))); // the last resort was tried first
    EXPECT_TRUE(
        shownmessages::at(0).text.startsWith(QStringLiteral("No se pudo abrir el programa de correo")));

    host::MessageBoxes::clearShown();
    std::optional<bool> outcome;
    EXPECT_TRUE(sendMail(contextMail(), [&](bool handedOver) { outcome = handedOver; }));
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    ASSERT_TRUE(waitForTheLaunchersToBeHeard());
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()); // the caller tells, in its own words
    host::Launcher::setRecording(true, true);
}

// ---------------------------------------------------------------- the desktop's mail program

TEST(DesktopMail, ExecLinesSplitAsTheDesktopEntriesWriteThem) {
    const std::pair<const char*, std::optional<QStringList>> cases[] = {
        {"thunderbird %u", QStringList{"thunderbird", "%u"}},
        {"  evolution   --component=mail  %U ", QStringList{"evolution", "--component=mail", "%U"}},
        {R"("/opt/Correo Nuevo/bin/correo" -x "a \"b\" \$c \\ \`d\`")",
         QStringList{"/opt/Correo Nuevo/bin/correo", "-x", R"(a "b" $c \ `d`)"}},
        {R"(prog "" end)", QStringList{"prog", "", "end"}},
        {R"(prog "abierto)", std::nullopt},
        {"", QStringList{}},
    };
    for (const auto& [exec, expected] : cases)
        EXPECT_EQ(splitExec(QString::fromUtf8(exec)), expected) << exec;
}

namespace {

// A desktop of our own: xdg-mime answers with `handler`, and the entries live in a data folder
// of their own.
struct FakeDesktop : FakePrograms {
    explicit FakeDesktop(const QString& handler) {
        add(QStringLiteral("xdg-mime"), 0, handler);
        oldHome = qgetenv("XDG_DATA_HOME");
        oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data.filePath(QStringLiteral("system"))));
    }
    ~FakeDesktop() {
        qputenv("XDG_DATA_HOME", oldHome);
        qputenv("XDG_DATA_DIRS", oldDirs);
    }
    QString entry(const QString& where, const QString& relative, const QString& text) {
        const QString path = data.filePath(where + QStringLiteral("/applications/") + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    QTemporaryDir data;
    QByteArray oldHome, oldDirs;
};

} // namespace

TEST(DesktopMail, TheMailtoHandlerIsFoundAndItsEntryStartsItWithoutALink) {
    FakeDesktop desktop(QStringLiteral("correo-falso.desktop"));
    // The user's own entry hides the system's of the same id.
    desktop.entry(QStringLiteral("system"), QStringLiteral("correo-falso.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nExec=/usr/bin/otro %u\n"));
    const QString file = desktop.entry(
        QStringLiteral("home"), QStringLiteral("correo-falso.desktop"),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Correo Falso\nName[es]=Correo\nIcon=correo\n"
                       "Exec=\"/opt/Correo Falso/correo\" -compose %u %i --titulo=%c 100%% --desde=%k\n"
                       "[Desktop Action Nuevo]\nExec=/usr/bin/nada\n"));
    EXPECT_EQ(mailtoHandlerId(), QStringLiteral("correo-falso.desktop"));
    EXPECT_EQ(desktopEntryFile(QStringLiteral("correo-falso.desktop")), file);
    const auto program = desktopMailProgram();
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(program->program, QStringLiteral("/opt/Correo Falso/correo"));
    EXPECT_EQ(program->arguments, (QStringList{"-compose", "--icon", "correo", "--titulo=Correo Falso",
                                               "100%", "--desde=" + file}));

    // An id with a "-" may name an entry in a subfolder.
    const QString nested = desktop.entry(QStringLiteral("system"), QStringLiteral("kde4/kmail.desktop"),
                                         QStringLiteral("[Desktop Entry]\nExec=kmail %u\n"));
    EXPECT_EQ(desktopEntryFile(QStringLiteral("kde4-kmail.desktop")), nested);
    EXPECT_EQ(desktopEntryFile(QStringLiteral("../kde4/kmail.desktop")), QString());

    // Entries that cannot run here are none.
    const QString unusable[] = {
        QStringLiteral("[Desktop Entry]\nExec=correo\nHidden=true\n"),
        QStringLiteral("[Desktop Entry]\nTryExec=/no/existe/correo\nExec=correo\n"),
        QStringLiteral("[Desktop Entry]\nName=Sin Exec\n"),
        QStringLiteral("[Desktop Entry]\nExec=\"correo\n"),
        QStringLiteral("[Desktop Entry]\nType=Link\nExec=correo\n"),
        QStringLiteral("[Otra Cosa]\nExec=correo\n"),
    };
    for (const QString& text : unusable) {
        desktop.entry(QStringLiteral("home"), QStringLiteral("correo-falso.desktop"), text);
        EXPECT_FALSE(desktopMailProgram().has_value()) << qPrintable(text);
    }
}

TEST(DesktopMail, NoHandlerNoEntryOrNoXdgMimeIsNoMailProgram) {
    {
        FakeDesktop desktop{QString()}; // xdg-mime knows no handler
        EXPECT_EQ(mailtoHandlerId(), QString());
        EXPECT_FALSE(desktopMailProgram().has_value());
    }
    {
        FakeDesktop desktop(QStringLiteral("falta.desktop")); // its entry is nowhere
        EXPECT_EQ(mailtoHandlerId(), QStringLiteral("falta.desktop"));
        EXPECT_FALSE(desktopMailProgram().has_value());
    }
    {
        FakeDesktop desktop(QStringLiteral("../../../usr/share/applications/x.desktop"));
        EXPECT_EQ(mailtoHandlerId(), QString());
    }
    FakePrograms bare; // no xdg-mime on PATH at all
    qputenv("PATH", QFile::encodeName(bare.bin.path()));
    EXPECT_EQ(mailtoHandlerId(), QString());
}

// The mail program itself is started, by its path, with an argument list; where there is none the
// user is told and nothing starts.
TEST(DesktopMail, OpenMailProgramStartsTheDesktopsMailProgramOrTellsTheUser) {
    FakeDesktop desktop(QStringLiteral("correo.desktop"));
    const QString program = desktop.add(QStringLiteral("correo con espacios"));
    desktop.entry(QStringLiteral("home"), QStringLiteral("correo.desktop"),
                  QStringLiteral("[Desktop Entry]\nExec=\"%1\" --bandeja %u\n").arg(program));
    host::Launcher::setRecording(false);
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::clearShown();
    EXPECT_TRUE(openMailProgram());
    ASSERT_TRUE(waitFor([&] { return desktop.ran(QStringLiteral("correo con espacios")); }));
    EXPECT_EQ(desktop.argumentsOf(QStringLiteral("correo con espacios")), QStringList{"--bandeja"});
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());

    // The entry names a program that is not there: the window's own message for a failed start.
    desktop.entry(QStringLiteral("home"), QStringLiteral("correo.desktop"),
                  QStringLiteral("[Desktop Entry]\nExec=/no/existe/correo %u\n"));
    EXPECT_FALSE(openMailProgram());
    EXPECT_EQ(shownTexts(), QStringList{"Hubo un error al abrir el programa"});

    // No mail program set up at all.
    host::MessageBoxes::clearShown();
    QFile::remove(desktop.data.filePath(QStringLiteral("home/applications/correo.desktop")));
    EXPECT_FALSE(openMailProgram());
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("No se encontró el programa de correo")));
    EXPECT_EQ(shownmessages::at(0).style & 0x70, host::vbCritical);
    host::Launcher::setRecording(true, true);
}

// ---------------------------------------------------------------- links in documents

TEST(MailLinks, ADocumentsMailtoLinkPassesTheSameChecksAsTheProgramsOwnMails) {
    struct Refused {
        const char* link;
        const char* reason; // a piece of the message the user reads
    } const refused[] = {
        {"mailto:x@y?attach=/etc/passwd", "\"attach\""},
        {"mailto:x@y?ATTACHMENT=%2Fetc%2Fpasswd", "\"attachment\""},
        {"mailto:x@y?subject=a&from=jefe@estudio.ar", "\"from\""},
        {"mailto:x@y?in-reply-to=%3Cid%3E", "\"in-reply-to\""},
        {"mailto:x@y?X-Mailer=1", "\"x-mailer\""},
        {"mailto:x@y?subject=a&subject=b", "repite el campo \"subject\""},
        {"mailto:%22juan%0Aperez%22@estudio.ar", "no es válida"},
        {"mailto:juan@estudio.ar%0ABcc:%20x@y.ar", "no es válida"},
        {"mailto:Juan%20%3Cjuan@estudio.ar%3E", "no es válida"},
        {"mailto:a@b?cc=c@d,e%20f@g", "\"e f@g\" no es válida"},
        {"mailto:a@b?bcc=solo-un-nombre", "no es válida"},
        {"mailto://host/a@b", "no es un enlace de correo"},
        {"mailto:a@b#x", "no es un enlace de correo"},
        {"https://x@y", "no es un enlace de correo"},
    };
    for (const Refused& r : refused) {
        const MailLink read = readMailtoLink(QUrl(QString::fromUtf8(r.link)));
        EXPECT_FALSE(read.message.has_value()) << r.link;
        EXPECT_TRUE(read.error.startsWith(QStringLiteral("El enlace de correo no se abrió: "))) << r.link;
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(r.reason)))
            << r.link << ": " << qPrintable(read.error);
    }

    struct Read {
        const char* link;
        MailMessage message;
    } const read[] = {
        {"mailto:x@y", {"x@y", {}, {}, {}, {}}},
        {"MAILTO:a@b.ar,c@d.ar?Subject=Reuni%C3%B3n%20%26%20cena&BODY=l%C3%ADnea%0D%0Aotra+m%C3%A1s",
         {"a@b.ar;c@d.ar", {}, {}, "Reunión & cena", "línea\r\notra+más"}},
        {"mailto:?cc=c@d.ar;e@f.ar&bcc=g@h.ar", {{}, "c@d.ar;e@f.ar", "g@h.ar", {}, {}}},
        {"mailto:a@b?subject=uno%0D%0ABcc:%20espia@x.ar", {"a@b", {}, {}, "uno Bcc: espia@x.ar", {}}},
        {"mailto:a@b?body=", {"a@b", {}, {}, {}, {}}},
        {"mailto:o%27brien@example.org?cc=%22juan%20perez%22@estudio.ar",
         {"o'brien@example.org", "\"juan perez\"@estudio.ar", {}, {}, {}}},
    };
    for (const Read& r : read) {
        const MailLink got = readMailtoLink(QUrl(QString::fromUtf8(r.link)));
        ASSERT_TRUE(got.message.has_value()) << r.link << ": " << qPrintable(got.error);
        EXPECT_EQ(got.message->to, r.message.to) << r.link;
        EXPECT_EQ(got.message->cc, r.message.cc) << r.link;
        EXPECT_EQ(got.message->bcc, r.message.bcc) << r.link;
        EXPECT_EQ(got.message->subject, r.message.subject) << r.link;
        EXPECT_EQ(got.message->body, r.message.body) << r.link;
    }
}

TEST(MailLinks, FollowingALinkHandsOverOnlyTheMessageRebuiltFromWhatWasRead) {
    host::Launcher::setRecording(true, true);
    host::Launcher::clearRecord();
    host::MessageBoxes::setScripted(true);
    host::MessageBoxes::clearShown();
    EXPECT_FALSE(followMailtoLink(QUrl(QStringLiteral("mailto:x@y?attach=/etc/passwd"))));
    EXPECT_TRUE(host::Launcher::started().isEmpty());
    EXPECT_TRUE(host::Launcher::openedUrls().isEmpty());
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("\"attach\"")));
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Aviso del sistema"));

    host::MessageBoxes::clearShown();
    EXPECT_TRUE(
        followMailtoLink(QUrl(QStringLiteral("mailto:juez@pjba.gov.ar?subject=Expte%201234&cc=a@b.ar"))));
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_EQ(host::Launcher::started().first().program, QStringLiteral("xdg-email"));
    EXPECT_EQ(host::Launcher::started().first().arguments,
              QStringList{mailtoUrl({"juez@pjba.gov.ar", "a@b.ar", {}, "Expte 1234", {}})});
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
