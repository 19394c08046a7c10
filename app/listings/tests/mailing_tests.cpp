#include "../../testsupport/TestFirm.h"

#include "forms/Modules.h"
#include "host/tests/ShownMessages.h"
#include "listings/ListingsMenu.h"
#include "listings/MassMailing.h"
#include "mail/MailSender.h"
#include "widgets/Intrinsics.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

using app::mailing::batchRecipients;
using app::mailing::Recipient;
using app::testing::TestFirm;

namespace {

std::vector<Recipient> addressed(int count) {
    std::vector<Recipient> r;
    for (int i = 1; i <= count; ++i)
        r.push_back({QStringLiteral("c%1@x.ar").arg(i), std::nullopt});
    return r;
}

// The fields of a recorded mailto: link, decoded.
struct SentMail {
    QString to, subject, bcc, body;
};

QList<SentMail> sentMails() {
    QList<SentMail> out;
    for (const auto& started : host::Launcher::started()) {
        if (started.arguments.isEmpty()) continue;
        const QString url = started.arguments.first();
        SentMail m;
        const qsizetype q = url.indexOf('?');
        m.to = QUrl::fromPercentEncoding(url.mid(7, q < 0 ? -1 : q - 7).toUtf8());
        if (q >= 0) {
            for (const QString& field : url.mid(q + 1).split('&')) {
                // Field names of a mailto: link are read without regard to case (RFC 6068).
                const QString key = field.section('=', 0, 0).toLower();
                const QString value = QUrl::fromPercentEncoding(field.section('=', 1).toUtf8());
                if (key == "subject") m.subject = value;
                if (key == "bcc") m.bcc = value;
                if (key == "body") m.body = value;
            }
        }
        out << m;
    }
    return out;
}

} // namespace

TEST(MailBatches, FiftyAddressesABatchNeverAnEmptyOne) {
    const std::pair<int, std::vector<int>> cases[] = {{0, {}},    {1, {1}},      {49, {49}},
                                                      {50, {50}}, {51, {50, 1}}, {120, {50, 50, 20}}};
    for (const auto& [count, sizes] : cases) {
        const auto batches = batchRecipients(addressed(count));
        ASSERT_EQ(batches.size(), sizes.size()) << count;
        int first = 1;
        for (size_t b = 0; b < batches.size(); ++b) {
            EXPECT_EQ(batches[b].count, sizes[b]);
            const QStringList bcc = batches[b].bcc.split(';');
            const QStringList list = batches[b].list.split(" - ");
            ASSERT_EQ(bcc.size(), sizes[b]);
            ASSERT_EQ(list.size(), sizes[b]);
            // Bcc newest first, the list oldest first.
            EXPECT_EQ(bcc.first(), QStringLiteral("c%1@x.ar").arg(first + sizes[b] - 1));
            EXPECT_EQ(bcc.last(), QStringLiteral("c%1@x.ar").arg(first));
            EXPECT_EQ(list.first(), QStringLiteral("c%1@x.ar").arg(first));
            first += sizes[b];
        }
    }
}

TEST(MailBatches, NoAddressIsSkippedAndAgesFollowTheList) {
    const std::vector<Recipient> r = {
        {"a@x.ar", 40}, {"@", 30}, {"", 20}, {"  ", 1}, {" b@x.ar ", std::nullopt}, {"c@x.ar", 0}};
    const auto batches = batchRecipients(r);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].bcc, "c@x.ar;b@x.ar;a@x.ar");
    EXPECT_EQ(batches[0].list, "a@x.ar (40 años) - b@x.ar - c@x.ar (0 años)");
    EXPECT_TRUE(batchRecipients({{"@", 1}, {"", 2}}).empty());
}

TEST(MailBatches, BirthdaysOnTodaysDayAndMonth) {
    const QDate leapBorn(1984, 2, 29);
    EXPECT_TRUE(app::mailing::isBirthday(leapBorn, QDate(2028, 2, 29)));
    EXPECT_FALSE(app::mailing::isBirthday(leapBorn, QDate(2027, 2, 28)));
    EXPECT_FALSE(app::mailing::isBirthday(leapBorn, QDate(2027, 3, 1)));
    EXPECT_TRUE(app::mailing::isBirthday(QDate(1986, 3, 10), QDate(2026, 3, 10)));
    EXPECT_FALSE(app::mailing::isBirthday(QDate(1986, 3, 11), QDate(2026, 3, 10)));
    EXPECT_FALSE(app::mailing::isBirthday(QDate(), QDate(2026, 3, 10)));
}

namespace {

struct MailingFirm : TestFirm {
    explicit MailingFirm(const QDate& today = QDate(2026, 3, 10)) {
        host::Clock::set(QDateTime(today, QTime(9, 0)));
        exec("update DatosGim set NombGinmasio = 'Estudio Quarnel', email = 'estudio@quarnel.com.ar'");
    }
    ~MailingFirm() { app::Modules::clear(); }
    void client(const QString& email, const QDate& born = QDate(1970, 1, 1), bool debt = false) {
        exec("insert into clientes (inscrip, apellido, EMAIL, fechana, deuda) values (?, 'X', ?, ?, ?)",
             {QString::number(++count), email, born, debt ? -1 : 0});
    }
    void clientNamed(const QString& surname, const QString& name, const QString& email) {
        exec("insert into clientes (inscrip, apellido, nombre, EMAIL, fechana, deuda) values (?, ?, ?, ?, ?, "
             "0)",
             {QString::number(++count), surname, name, email, QDate(1970, 1, 1)});
    }
    QString buffer(const char* name) { return form.findChild<widgets::MultiLineTextBox*>(name)->text(); }
    // What the user does: the circulars' menu pops up, and a click on one of its items.
    void choose(const char* item) {
        QMenu* menu = form.menu("inser");
        ASSERT_TRUE(menu);
        ASSERT_TRUE(form.popUp("inser", QPoint(40, 40)));
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_TRUE(action) << item;
        const QPoint at = menu->actionGeometry(action).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }));
    }
    int count = 0;
    app::ListingsMenu form;
};

} // namespace

TEST(Circulars, EveryClientInBatchesToTheFirmWithSubjectAndBody) {
    MailingFirm firm;
    for (int i = 1; i <= 120; ++i)
        firm.client(i % 10 == 0 ? "@" : QStringLiteral("c%1@x.ar").arg(i), QDate(1970, 1, 1), i <= 30);
    firm.form.itemClick("comuni");
    const auto mails = sentMails();
    ASSERT_EQ(mails.size(), 3); // 108 addresses: 50, 50, 8
    EXPECT_EQ(mails[0].to, "estudio@quarnel.com.ar");
    EXPECT_EQ(mails[0].subject, "              Comunicado de Estudio Quarnel");
    EXPECT_EQ(mails[0].body, " Estimado cliente:");
    EXPECT_EQ(mails[0].bcc.split(';').size(), 50);
    EXPECT_TRUE(mails[0].bcc.startsWith("c55@x.ar;c54@x.ar;c53@x.ar;c52@x.ar;c51@x.ar;c49@x.ar"));
    EXPECT_EQ(mails[2].bcc.split(';').size(), 8);
    // The buffers: no batch open after the run, the last body kept.
    EXPECT_TRUE(firm.buffer("Text22").isEmpty());
    EXPECT_EQ(firm.buffer("Text23"), " Estimado cliente:");
    EXPECT_TRUE(app::context().MailCCO.isEmpty());

    host::Launcher::clearRecord();
    firm.form.itemClick("comunicadeuda");
    const auto debt = sentMails();
    ASSERT_EQ(debt.size(), 1); // 27 of the first 30 have an address
    EXPECT_EQ(debt[0].bcc.split(';').size(), 27);

    host::Launcher::clearRecord();
    firm.form.itemClick("fiesta");
    ASSERT_EQ(sentMails().size(), 3);
    EXPECT_EQ(sentMails()[0].subject, "              Saludos en estas fiestas de Estudio Quarnel");
    EXPECT_TRUE(
        sentMails()[0].body.startsWith(" Estimado cliente:NocheBuena y año nuevo estan ya a la vista. Esta"));
    EXPECT_TRUE(sentMails()[0].body.endsWith(
        " para merecer su ininterrupido apoyo y buena voluntad. Un cordial saludo."));
}

TEST(Circulars, TheClientsStayInTheSharedListInTheOrderTheyWereWrittenTo) {
    MailingFirm firm;
    // More clients than a recordset reads at its open; numbered so that "order by inscrip" (text)
    // differs from the order they were added in.
    for (int i = 1; i <= 300; ++i)
        firm.client(QStringLiteral("c%1@x.ar").arg(i), QDate(1970, 1, 1), i % 3 == 0);
    for (const char* item : {"comuni", "comunicadeuda"}) {
        SCOPED_TRACE(item);
        host::Launcher::clearRecord();
        firm.form.itemClick(item);
        // Every client of the circular's query is in rsCommand1 for the windows that show it.
        data::Recordset& clients = firm.env->rsCommand1();
        ASSERT_TRUE(clients.isOpen());
        EXPECT_EQ(clients.source(), app::mailing::circularText(*app::mailing::circularOfItem(item)).query);
        QStringList listed;
        for (int row = 0; row < clients.recordCount(); ++row)
            listed << clients.valueAt(row, "EMAIL").toString();
        EXPECT_EQ(listed.size(), QLatin1String(item) == QLatin1String("comuni") ? 300 : 100);
        // The messages take them in that order (each blind copy newest first).
        QStringList written;
        for (const auto& mail : sentMails()) {
            QStringList bcc = mail.bcc.split(';', Qt::SkipEmptyParts);
            std::reverse(bcc.begin(), bcc.end());
            written << bcc;
        }
        EXPECT_EQ(written, listed);
    }
}

TEST(Circulars, TheBuffersShowTheirTextWhenTheFormIsShown) {
    MailingFirm firm;
    for (int i = 1; i <= 60; ++i)
        firm.client(QStringLiteral("c%1@x.ar").arg(i));
    app::context().MailDesdeEditor = 1;
    app::Modules::addCommand("editor.activeText", [](const QVariantList&) {
        return QVariant(QStringLiteral("uno\ndos\ntres\ncuatro"));
    });
    // The form is never shown in the program; shown, its boxes show what they hold, every line,
    // also when the text came while it was hidden again.
    firm.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&firm.form));
    firm.form.hide();
    firm.form.itemClick("comuni");
    ASSERT_EQ(sentMails().size(), 2);
    firm.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&firm.form));
    auto* body = firm.form.findChild<widgets::MultiLineTextBox*>("Text23");
    ASSERT_EQ(body->text(), "uno\ndos\ntres\ncuatro");
    EXPECT_EQ(body->document()->documentLayout()->documentSize().height(), 4);
    for (QTextBlock block = body->document()->firstBlock(); block.isValid(); block = block.next())
        EXPECT_EQ(block.layout()->lineCount(), 1) << qPrintable(block.text());
}

TEST(Circulars, BirthdaysWithAgesAndTheNoBirthdayMessage) {
    MailingFirm firm(QDate(2028, 2, 29));
    firm.client("a@x.ar", QDate(1988, 2, 29));
    firm.client("b@x.ar", QDate(1990, 2, 28));
    firm.client("@", QDate(1970, 2, 29 - 1));
    firm.client("c@x.ar", QDate(2000, 2, 29));
    bool listed = false;
    // The list of the batch being sent is in Text22 while the mail program is handed it.
    QObject::connect(firm.form.findChild<widgets::MultiLineTextBox*>("Text22"),
                     &widgets::MultiLineTextBox::Change, [&] {
                         if (firm.buffer("Text22") == "a@x.ar (40 años) - c@x.ar (28 años)") listed = true;
                     });
    firm.form.itemClick("cumple");
    ASSERT_EQ(sentMails().size(), 1);
    EXPECT_EQ(sentMails()[0].bcc, "c@x.ar;a@x.ar");
    EXPECT_EQ(sentMails()[0].subject, "              Saludo de cumpleaños de Estudio Quarnel");
    EXPECT_TRUE(sentMails()[0].body.startsWith(
        " Estimado cliente:En su dia le hacemos llegar nustro saludo deseando  que"));
    EXPECT_TRUE(listed);

    // 2027 has no 29 February: nobody born on it is greeted.
    MailingFirm other(QDate(2027, 2, 28));
    other.client("a@x.ar", QDate(1988, 2, 29));
    other.client("@", QDate(1988, 2, 28));
    other.form.itemClick("cumple");
    EXPECT_TRUE(sentMails().isEmpty());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text, "¡No hay clientes que cumplan años el dia de hoy!  ");
    EXPECT_EQ(shownmessages::at(0).title, "¡Informe del Sistema!");
}

TEST(Circulars, FromTheEditorTheBodyIsItsDocument) {
    MailingFirm firm;
    for (int i = 1; i <= 51; ++i)
        firm.client(QStringLiteral("c%1@x.ar").arg(i));
    app::context().MailDesdeEditor = 1;
    QVariant document = QStringLiteral("Señores clientes:\nles comunicamos & saludamos \"atte\".");
    app::Modules::addCommand("editor.activeText", [&](const QVariantList&) { return document; });
    firm.form.itemClick("comuni");
    const auto mails = sentMails();
    ASSERT_EQ(mails.size(), 2);
    for (const auto& m : mails) {
        EXPECT_EQ(m.body, "Señores clientes:\r\nles comunicamos & saludamos \"atte\".");
        EXPECT_EQ(m.subject, "              Comunicado de Estudio Quarnel");
    }
    // No open document: told, nothing sent.
    host::Launcher::clearRecord();
    document = QVariant();
    firm.form.itemClick("fiesta");
    EXPECT_TRUE(sentMails().isEmpty());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith("No hay ningún documento abierto en el editor"));
}

TEST(Circulars, StopCleanlyWithoutAFirmAddressAddressedClientsOrMailProgram) {
    MailingFirm firm;
    firm.client("@");
    firm.client("");
    firm.form.itemClick("comuni"); // clients, none addressed: no empty mail
    EXPECT_TRUE(sentMails().isEmpty());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);

    for (int i = 1; i <= 60; ++i)
        firm.client(QStringLiteral("c%1@x.ar").arg(i));
    host::MessageBoxes::clearShown();
    host::Launcher::setRecording(true, false); // no mail program starts
    firm.form.itemClick("comuni");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text,
              "Hubo un error al abrir el programa de correo: se entregaron 0 de 2 mensajes.");

    host::Launcher::setRecording(true, true);
    host::Launcher::clearRecord();
    host::MessageBoxes::clearShown();
    for (const char* address : {"@", "", "  "}) {
        firm.exec("update DatosGim set email = ?", {QString::fromLatin1(address)});
        firm.form.itemClick("comuni");
    }
    EXPECT_TRUE(sentMails().isEmpty());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 3);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith("El estudio no tiene cargada su dirección"));

    // No clients at all: nothing, silently.
    firm.exec("update DatosGim set email = 'e@x.ar'");
    firm.exec("delete from clientes");
    host::MessageBoxes::clearShown();
    firm.form.itemClick("comunicadeuda");
    EXPECT_TRUE(sentMails().isEmpty());
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
}

// A client whose address the mail program could not take (blanks, two addresses, a name with
// it) stays out of the circular; everyone else gets it, and one message at the end names the
// clients left out. Nothing blames the mail program.
TEST(Circulars, ClientsWhoseAddressIsNotPlainAreLeftOutAndNamedOnceTheRestAreSent) {
    MailingFirm firm;
    firm.clientNamed("Álvarez", "Ana", "a@x.ar");
    firm.clientNamed("Pérez", "Juan", "juan perez@estudio.com.ar");
    firm.clientNamed("Castro", "Luis", " c@x.ar ");
    firm.clientNamed("Díaz", "Eva", "d@x.ar;e@x.ar");
    firm.clientNamed("Fernández", "Sin Correo", "@");
    firm.clientNamed("Gómez", "Pablo", "Pablo Gómez <g@x.ar>");
    firm.clientNamed("Herrera", "", "h@x.ar");
    firm.clientNamed("O'Brien", "Sean", "o'brien@example.org"); // an address as mail programs take it
    firm.choose("comuni");
    const auto mails = sentMails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].to, "estudio@quarnel.com.ar");
    EXPECT_EQ(mails[0].bcc, "o'brien@example.org;h@x.ar;c@x.ar;a@x.ar");
    const QStringList shown = TestFirm::shownTexts();
    ASSERT_EQ(shown.size(), 1) << qPrintable(shown.join(" | "));
    EXPECT_TRUE(shown[0].startsWith(
        "No se envió el mensaje a 3 clientes cuyas direcciones de correo no son válidas:"))
        << qPrintable(shown[0]);
    for (const char* named : {"Pérez, Juan: \"juan perez@estudio.com.ar\"", "Díaz, Eva: \"d@x.ar;e@x.ar\"",
                              "Gómez, Pablo: \"Pablo Gómez <g@x.ar>\""})
        EXPECT_TRUE(shown[0].contains(QString::fromUtf8(named))) << named;
    for (const char* absent : {"Álvarez", "Castro", "Fernández", "Herrera", "O'Brien", "se entregaron"})
        EXPECT_FALSE(shown[0].contains(QString::fromUtf8(absent))) << absent;

    // Sixty more: two messages (50 and the rest), the one left out still named once, after them.
    for (int i = 1; i <= 60; ++i)
        firm.clientNamed(QStringLiteral("Cliente %1").arg(i), "X", QStringLiteral("c%1@x.ar").arg(i));
    firm.exec("delete from clientes where apellido in ('Díaz', 'Gómez')");
    host::Launcher::clearRecord();
    host::MessageBoxes::clearShown();
    firm.choose("fiesta");
    ASSERT_EQ(sentMails().size(), 2);
    EXPECT_EQ(sentMails()[0].bcc.split(';').size(), 50);
    EXPECT_EQ(sentMails()[1].bcc.split(';').size(), 14);
    ASSERT_EQ(TestFirm::shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(
        "No se envió el mensaje a un cliente cuya dirección de correo no es válida:"));
    EXPECT_TRUE(shownmessages::at(0).text.contains("Pérez, Juan"));

    // Only clients left out: nothing to send, and they are named.
    firm.exec("delete from clientes where apellido <> 'Pérez'");
    host::Launcher::clearRecord();
    host::MessageBoxes::clearShown();
    firm.choose("comuni");
    EXPECT_TRUE(sentMails().isEmpty());
    ASSERT_EQ(TestFirm::shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.contains("Pérez, Juan"));

    // The firm's own address is every message's recipient: if it is not plain, nothing goes.
    firm.clientNamed("Álvarez", "Ana", "a@x.ar");
    firm.exec("update DatosGim set email = 'Estudio <estudio@quarnel.com.ar>'");
    host::Launcher::clearRecord();
    host::MessageBoxes::clearShown();
    firm.choose("comuni");
    EXPECT_TRUE(sentMails().isEmpty());
    ASSERT_EQ(TestFirm::shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith("La dirección de correo del estudio"));
}

// The editor's document as the body of a circular: too long to hand to the mail program in a
// link, the user is told before anything is sent, rather than half a circular going.
TEST(Circulars, ABodyTooLongToHandOverSendsNothingAndSaysSo) {
    MailingFirm firm;
    for (int i = 1; i <= 70; ++i)
        firm.client(QStringLiteral("c%1@x.ar").arg(i));
    app::context().MailDesdeEditor = 1;
    const QVariant document = QString(300 * 1024, QLatin1Char('d'));
    app::Modules::addCommand("editor.activeText", [&](const QVariantList&) { return document; });
    firm.choose("comuni");
    EXPECT_TRUE(sentMails().isEmpty());
    ASSERT_EQ(TestFirm::shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith("El mensaje es demasiado largo"))
        << qPrintable(shownmessages::at(0).text);
    EXPECT_TRUE(shownmessages::at(0).text.endsWith("No se envió ningún mensaje."));
}

namespace {

// The desktop's mail launchers replaced by scripts that fail (exit 3) once the test lets them go,
// each leaving a mark when it ends; PATH holds only them while the object lives.
struct FailingMailLaunchers {
    FailingMailLaunchers() : oldPath(qgetenv("PATH")) {
        for (const char* name : {"xdg-email", "xdg-open"}) {
            QFile script(bin.filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.02; done\n"
                                        "mktemp '%2/ended.XXXXXX' >/dev/null\nexit 3\n")
                             .arg(bin.filePath("go"), bin.path())
                             .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
        host::Launcher::setRecording(false);
    }
    ~FailingMailLaunchers() {
        qputenv("PATH", oldPath);
        host::Launcher::setRecording(true, true);
    }
    void letThemFail() {
        QFile go(bin.filePath("go"));
        EXPECT_TRUE(go.open(QIODevice::WriteOnly));
    }
    [[nodiscard]] int ended() const {
        return int(QDir(bin.path()).entryList({QStringLiteral("ended.*")}, QDir::Files).size());
    }
    QTemporaryDir bin;
    QByteArray oldPath;
};

// Lets the retries of a message waiting for a box run a few times over.
void letTheRetriesRun() {
    QTest::qWait(3 * app::kOpenBoxRetryMs);
}

} // namespace

// Where the mail program fails only after it started (its launcher's status comes later), the user
// hears once, when every message's status is in, how many were handed over.
TEST(Circulars, ALauncherThatFailsLaterIsToldOnceForTheWholeCircular) {
    MailingFirm firm;
    for (int i = 1; i <= 60; ++i)
        firm.client(QStringLiteral("c%1@x.ar").arg(i));
    FailingMailLaunchers launchers;
    firm.choose("comuni");
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()); // nothing is known yet
    launchers.letThemFail();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host::MessageBoxes::shown().isEmpty(); }, 20000));
    // Each message tried xdg-email, then xdg-open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launchers.ended() == 4; }, 20000));
    letTheRetriesRun();
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{"Hubo un error al abrir el programa de correo: se entregaron 0 de 2 mensajes."});
}

// A late failure of a circular is told once the box the user is reading is closed, not over it,
// and only once.
TEST(Circulars, ALateFailureOfACircularWaitsForTheOpenBox) {
    MailingFirm firm;
    firm.client("c1@x.ar");
    FailingMailLaunchers launchers;
    firm.choose("comuni");
    QDialog box; // the box the user is reading meanwhile
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::modalWindow() != nullptr; }));
    launchers.letThemFail();
    ASSERT_TRUE(QTest::qWaitFor([&] { return launchers.ended() == 2; }, 20000)); // xdg-email, xdg-open
    letTheRetriesRun();
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
    box.close();
    ASSERT_TRUE(QTest::qWaitFor([] { return !host::MessageBoxes::shown().isEmpty(); }, 3000));
    letTheRetriesRun();
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{"Hubo un error al abrir el programa de correo: no se entregó el mensaje."});
}

TEST(MailBatches, TheDeliveryFailureCountsInSpanish) {
    const struct {
        qsizetype handedOver, total;
        const char* text;
    } cases[] = {
        {0, 1, "no se entregó el mensaje."},
        {0, 2, "se entregaron 0 de 2 mensajes."},
        {1, 2, "se entregó 1 de 2 mensajes."},
        {2, 3, "se entregaron 2 de 3 mensajes."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::mailing::deliveryFailure(c.handedOver, c.total),
                  QStringLiteral("Hubo un error al abrir el programa de correo: ") +
                      QString::fromUtf8(c.text));
}
