#include "../../testsupport/TestFirm.h"

#include "XPButton.h"
#include "forms/DatabaseFailures.h"
#include "host/ControlHost.h"
#include "host/tests/ShownMessages.h"
#include "host/tests/TestTime.h"
#include "login/EntryStamp.h"
#include "login/LoginRules.h"
#include "login/LoginWindow.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using app::LoginRules;
using app::testing::TestFirm;
using Outcome = LoginRules::Outcome;

namespace {

const QString kBadFirst =
    QStringLiteral("¡La contraseña no es válida!; solo podra intentarlo 2 veces mas.   ");
const QString kBadSecond =
    QStringLiteral("¡La contraseña no es válida!; solo podra intentarlo 1 veces mas despues se informara.");
const QString kUnknown = QStringLiteral("¡El usuario no existe!");

// Hashing is slow by design: one hash serves every test.
const QString& anasHash() {
    static const QString hash = data::passwords::hashForStorage(QStringLiteral("clave Ñ"));
    return hash;
}

struct LoginFirm : TestFirm {
    LoginFirm() {
        addUser(QStringLiteral("Ana"), anasHash());
        addUser(QStringLiteral("Bruno"), QVariant());              // no password
        addUser(QStringLiteral("Carla"), QStringLiteral("vieja")); // kept in clear by an older file
        addUser(QStringLiteral("Ana"), QString());                 // a second "Ana" is never tried
        reopenUsers();
    }
    void reopenUsers() { ASSERT_TRUE(data::ReopenRecordset(env->rsusuario(), "select * from usuario").ok()); }
};

} // namespace

TEST(LoginRules, WhoIsAdmitted) {
    struct Case {
        const char* name;
        const char* password;
        Outcome expected;
    } const cases[] = {
        {"Ana", "clave Ñ", Outcome::LoggedIn},
        {"  Ana  ", "clave Ñ", Outcome::LoggedIn},   // blanks around the name are not compared
        {"ana", "clave Ñ", Outcome::UnknownUser},    // the name's case counts
        {"Ana", "clave ñ", Outcome::WrongPassword},  // so does the password's
        {"Ana", "clave Ñ ", Outcome::WrongPassword}, // and the password is not trimmed
        {"Ana", "", Outcome::WrongPassword},         // the second "Ana" with no password is never tried
        {"\tAna", "clave Ñ", Outcome::UnknownUser},  // only blanks are trimmed
        {"Bruno", "", Outcome::LoggedIn},
        {"Bruno", "x", Outcome::WrongPassword},
        {"Carla", "vieja", Outcome::LoggedIn},
    };
    LoginFirm firm;
    for (const Case& c : cases) {
        LoginRules rules;
        const auto r =
            rules.attempt(firm.env->rsusuario(), QString::fromUtf8(c.name), QString::fromUtf8(c.password));
        EXPECT_EQ(r.outcome, c.expected) << c.name << " / " << c.password;
        EXPECT_EQ(rules.failures(), c.expected == Outcome::LoggedIn ? 0 : 1);
    }
}

TEST(LoginRules, AGoodLoginStampsAndSavesTheRowAndHashesAPasswordKeptInClear) {
    LoginFirm firm;
    host::Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 41, 7)));
    LoginRules rules;
    ASSERT_EQ(rules.attempt(firm.env->rsusuario(), "Carla", "vieja").outcome, Outcome::LoggedIn);
    EXPECT_EQ(firm.env->rsusuario().value("nombre").toString(),
              QStringLiteral("Carla")); // left on the user's row
    EXPECT_EQ(firm.value("select fechaentrada from usuario where nombre = 'Carla'").toString(), "2026-03-05");
    EXPECT_EQ(firm.value("select horaentrada from usuario where nombre = 'Carla'").toString(), "09:41:07");
    const QString stored = firm.value("select pasword from usuario where nombre = 'Carla'").toString();
    EXPECT_TRUE(data::passwords::isHash(stored));
    EXPECT_TRUE(data::passwords::verify(stored, "vieja"));
    EXPECT_FALSE(firm.env->rsusuario().isEditing());
}

TEST(LoginRules, AttemptsCountMessagesAndTheThirdFailureEnds) {
    { // wrong password three times: two messages, then the end without one
        LoginFirm firm;
        LoginRules rules;
        auto r = rules.attempt(firm.env->rsusuario(), "Bruno", "a");
        EXPECT_EQ(r.message, kBadFirst);
        EXPECT_EQ(r.title, QStringLiteral("Informe del Sistema"));
        EXPECT_FALSE(r.endProgram);
        r = rules.attempt(firm.env->rsusuario(), "Bruno", "b");
        EXPECT_EQ(r.message, kBadSecond);
        EXPECT_FALSE(r.endProgram);
        r = rules.attempt(firm.env->rsusuario(), "Bruno", "c");
        EXPECT_TRUE(r.message.isEmpty());
        EXPECT_TRUE(r.endProgram);
        EXPECT_EQ(firm.env->rsusuario().absolutePosition(), 1); // back on the first row
    }
    { // unknown names: a message each time, the third ends after its message
        LoginFirm firm;
        LoginRules rules;
        for (int i = 1; i <= 3; ++i) {
            const auto r = rules.attempt(firm.env->rsusuario(), "Nadie", "");
            EXPECT_EQ(r.message, kUnknown);
            EXPECT_EQ(r.endProgram, i == 3);
        }
    }
    { // an unknown name counts: the wrong password after it gets the second message
        LoginFirm firm;
        LoginRules rules;
        (void)rules.attempt(firm.env->rsusuario(), "Nadie", "");
        EXPECT_EQ(rules.attempt(firm.env->rsusuario(), "Bruno", "x").message, kBadSecond);
    }
    { // no users: a message every time, never a failed attempt
        LoginFirm firm;
        firm.exec("delete from usuario");
        firm.reopenUsers();
        LoginRules rules;
        for (int i = 0; i < 4; ++i) {
            const auto r = rules.attempt(firm.env->rsusuario(), "Ana", "");
            EXPECT_EQ(r.outcome, Outcome::NoUsers);
            EXPECT_EQ(r.message, QStringLiteral("¡No hay usuarios registrados!"));
            EXPECT_EQ(r.title, QStringLiteral("Aviso del sistema"));
            EXPECT_FALSE(r.endProgram);
        }
        EXPECT_EQ(rules.failures(), 0);
    }
}

TEST(LoginWindow, DesignEnterKeyGoodLoginAndCancel) {
    LoginFirm firm;
    app::LoginWindow login;
    ASSERT_TRUE(login.loadError().isEmpty()) << qPrintable(login.loadError());
    EXPECT_EQ(login.objectName(), QStringLiteral("frmLogin"));
    EXPECT_EQ(login.size(), QSize(312, 161)); // 4680 x 2415 twips
    auto* user = login.findChild<widgets::XpTextBox*>("txtUserName");
    auto* password = login.findChild<widgets::XpTextBox*>("txtPassword");
    ASSERT_TRUE(user && password);
    EXPECT_EQ(user->text(), host::osUserName());
    EXPECT_EQ(password->editor()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login.findChild<qkxp::XPButton*>("XPButton1")->caption(), QStringLiteral("Aceptar"));
    EXPECT_EQ(login.findChild<qkxp::XPButton*>("XPButton2")->caption(), QStringLiteral("Cancelar"));
    // No task-bar button: a frameless tool window, which still gets the focus.
    EXPECT_EQ(login.windowType(), Qt::Tool);
    EXPECT_TRUE(login.windowFlags().testFlag(Qt::FramelessWindowHint));
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    EXPECT_EQ(QApplication::focusWidget(), password->editor());

    // Enter with a wrong password: the message, and nothing typed into the box.
    user->setText(QStringLiteral(" Bruno "));
    password->setText(QStringLiteral("x"));
    QTest::keyClick(password->editor(), Qt::Key_Return);
    EXPECT_EQ(password->text(), QStringLiteral("x"));
    ASSERT_EQ(TestFirm::shownTexts(), QStringList{kBadFirst});
    EXPECT_EQ(shownmessages::at(0).style, host::vbCritical);

    // A good login keeps the typed blanks in UsuarioActual.
    QSignalSpy loggedIn(&login, &app::LoginWindow::loggedIn);
    password->setText(QString());
    QTest::keyClick(user->editor(), Qt::Key_Enter);
    EXPECT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(app::context().UsuarioActual, QStringLiteral(" Bruno "));
    EXPECT_FALSE(host::AppExit::requested());

    login.Cancelar();
    EXPECT_TRUE(user->text().isEmpty());
    EXPECT_TRUE(host::AppExit::requested());
}

TEST(LoginWindow, ThirdWrongPasswordEndsTheProgram) {
    LoginFirm firm;
    app::LoginWindow login;
    login.findChild<widgets::XpTextBox*>("txtUserName")->setText("Bruno");
    login.findChild<widgets::XpTextBox*>("txtPassword")->setText("mal");
    auto* accept = login.findChild<qkxp::XPButton*>("XPButton1");
    for (int i = 0; i < 3; ++i)
        emit accept->Click();
    EXPECT_EQ(TestFirm::shownTexts(), (QStringList{kBadFirst, kBadSecond}));
    EXPECT_TRUE(host::AppExit::requested());
}

// A login while another program holds the file's write lock (an import): the user is let in at
// once, with no message, and the date and time of the entry (with the hash of a password the file
// kept in clear) are written as soon as the other program lets go; the user's window is never held
// up for the file. Should it hold the file to the program's end, the last try tells the user.
TEST(LoginWindow, ALoginWhileAnotherProgramWritesIsRecordedOnceTheFileIsFree) {
    for (const bool letsGo : {true, false}) {
        SCOPED_TRACE(letsGo ? "the other program lets go" : "it holds the file to the end");
        LoginFirm firm;
        // As the program does: a failure no window tells is told in a box of its own.
        app::tellDatabaseFailures(*firm.env);
        host::Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 41, 7)));
        data::Connection other;
        ASSERT_TRUE(other.open(firm.env->Connection1().path()).ok());
        ASSERT_TRUE(other.execute(QStringLiteral("begin immediate")).ok());
        app::LoginWindow login;
        login.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
        QSignalSpy loggedIn(&login, &app::LoginWindow::loggedIn);
        auto* user = login.findChild<widgets::XpTextBox*>("txtUserName");
        auto* password = login.findChild<widgets::XpTextBox*>("txtPassword");
        user->setText(QStringLiteral("Carla"));
        password->setText(QStringLiteral("vieja"));
        const quint64 boxesBefore = host::MessageBoxes::boxesShown();
        QTest::keyClick(password->editor(), Qt::Key_Return);
        ASSERT_EQ(loggedIn.count(), 1);
        QApplication::processEvents();
        EXPECT_EQ(TestFirm::shownTexts(), QStringList()) << "the login told the file in use";
        EXPECT_TRUE(app::EntryStamp::pending());
        const auto stamped = [&] {
            return firm.value("select fechaentrada || ' ' || horaentrada from usuario where nombre = 'Carla'")
                .toString();
        };
        EXPECT_EQ(stamped(), QString());
        if (letsGo) {
            ASSERT_TRUE(other.execute(QStringLiteral("commit")).ok());
            EXPECT_TRUE(QTest::qWaitFor([&] { return stamped() == QLatin1String("2026-03-05 09:41:07"); },
                                        testtime::kServerTime));
            EXPECT_FALSE(app::EntryStamp::pending());
            EXPECT_TRUE(data::passwords::isHash(
                firm.value("select pasword from usuario where nombre = 'Carla'").toString()));
            EXPECT_EQ(TestFirm::shownTexts(), QStringList());
        } else {
            data::Connection::setBusyTimeoutMs(300);
            app::EntryStamp::storeBeforeTheEnd();
            data::Connection::setBusyTimeoutMs(5000);
            EXPECT_FALSE(app::EntryStamp::pending());
            ASSERT_EQ(host::MessageBoxes::boxesShown(), boxesBefore + 1);
            EXPECT_TRUE(shownmessages::last().text.contains(QStringLiteral("No se pudo registrar")))
                << qPrintable(shownmessages::last().text);
            ASSERT_TRUE(other.execute(QStringLiteral("rollback")).ok());
            EXPECT_EQ(stamped(), QString());
        }
        other.close();
    }
}

// Every control class the program's windows are designed with is known before a window loads, and
// so is the menu control of the menu form.
TEST(Startup, EveryDesignedControlClassIsRegistered) {
    app::registerAllControls();
    const auto& registry = host::ControlRegistry::instance();
    EXPECT_TRUE(registry.knows(QStringLiteral("QKMenu.ctxMirthane")));
    std::function<void(const QJsonArray&)> walk = [&](const QJsonArray& controls) {
        for (const QJsonValue& v : controls) {
            const QString progId = v.toObject().value(QStringLiteral("class")).toString();
            EXPECT_TRUE(registry.knows(progId)) << qPrintable(progId);
            walk(v.toObject().value(QStringLiteral("controls")).toArray());
        }
    };
    for (const char* design : {":/forms/frmLogin.json", ":/forms/form1.json", ":/forms/Form6.json"}) {
        QFile file(QString::fromLatin1(design));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << design;
        walk(QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("controls")).toArray());
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
