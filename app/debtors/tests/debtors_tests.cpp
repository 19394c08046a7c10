#include "../../testsupport/TestFirm.h"
#include "../../testsupport/UserHand.h"

#include "XPButton.h"
#include "XPText.h"
#include "debtors/DebtorsWindow.h"
#include "forms/Modules.h"
#include "host/tests/ShownMessages.h"
#include "mail/MailSender.h"
#include "report/Reports.h"
#include "uicontrols/scrollbar/XPVScroll.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cstdio>

namespace app {
void registerDebtors();
void registerAccounts();
} // namespace app

using app::debtors::DebtorsWindow;
using app::testing::clickRow;
using app::testing::highlightedRows;
using app::testing::press;
using app::testing::TestFirm;

namespace {

struct Firm : TestFirm {
    Firm() {
        host::Clock::set(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        report::Reports::reset();
        exec(QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Pérez'"));
        // The firm's clients the debtors belong to, each numbered as its id.
        for (int id = 1; id <= 9; ++id)
            exec(QStringLiteral(
                     "insert into clientes (autoinscrip, inscrip, apellido) values (?, ?, 'CLIENTE')"),
                 {id, QString::number(id)});
    }
    ~Firm() { report::Reports::reset(); }
    qint64 debtor(const QString& client, const QString& surname, const QVariant& name, int litigation = 0,
                  const QVariant& email = QStringLiteral("@")) {
        exec(QStringLiteral(
                 "insert into deudaclientes (autocliente, apellido, nombre, actividad, EMAIL, trabajo) "
                 "values (?, ?, ?, ?, ?, ?)"),
             {client, surname, name, litigation, email, QStringLiteral("Notas de ") + surname});
        return value(QStringLiteral("select max(inscrip) from deudaclientes")).toLongLong();
    }
};

template <typename T> T* find(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

void click(QWidget& w, const char* button) {
    emit find<qkxp::XPButton>(w, button)->Click();
}

QString text(QWidget& w, const char* box) {
    return find<qkxp::XPText>(w, box)->text();
}

QStringList surnames(data::Recordset& rs) {
    QStringList out;
    for (int r = 0; r < rs.recordCount(); ++r)
        out << rs.valueAt(r, QStringLiteral("apellido")).toString();
    return out;
}

std::unique_ptr<DebtorsWindow> fromClient(const QString& client) {
    app::context().DeudoresDesdePrincipal = 0;
    app::context().ClienteActual = client;
    return std::make_unique<DebtorsWindow>();
}

} // namespace

TEST(Debtors, OpensOnTheClientsDebtorsLocked) {
    Firm firm;
    firm.debtor(QStringLiteral("3"), QStringLiteral("Zapata"), QStringLiteral("Luis"));
    firm.debtor(QStringLiteral("4"), QStringLiteral("Otro"), QStringLiteral("Ana"));
    firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    app::context().CuentaNueva = 1;
    auto w = fromClient(QStringLiteral("3"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Deudores"));
    EXPECT_EQ(surnames(w->debtors()), QStringList({QStringLiteral("Zapata"), QStringLiteral("Acosta")}));
    auto* grid = find<widgets::DataGrid>(*w, "DataGrid2");
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Inscripcion"));
    EXPECT_EQ(grid->caption(), QStringLiteral("Deudores"));
    EXPECT_EQ(text(*w, "XPText13"), QStringLiteral("3"));
    EXPECT_EQ(find<widgets::XpCheckBox>(*w, "xpCheckBox1")->value(), 1);
    EXPECT_EQ(app::context().CuentaNueva, 0);
    EXPECT_FALSE(find<qkxp::XPText>(*w, "XPText1")->enabledProperty());
    EXPECT_EQ(find<qkxp::XPText>(*w, "XPText1")->maxLength(), 50);
    EXPECT_EQ(find<qkxp::XPText>(*w, "XPText3")->maxLength(), 80);
    // Boxes of numbers, codes and addresses take whatever is typed: a limit would cut "30.111.222"
    // into another document number, a phone or a postal code into another one.
    for (const char* box : {"XPText12", "XPText20", "XPText5", "XPText11", "XPText6", "XPText7", "XPText14"})
        EXPECT_EQ(find<qkxp::XPText>(*w, box)->maxLength(), 0) << box;

    // A row click picks that debtor, highlighted in the list as it was, unlocked, its client current.
    grid->clickRow(1);
    EXPECT_EQ(surnames(w->debtors()), QStringList({QStringLiteral("Zapata"), QStringLiteral("Acosta")}));
    EXPECT_EQ(w->debtors().value(QStringLiteral("apellido")).toString(), QStringLiteral("Acosta"));
    EXPECT_EQ(text(*w, "XPText1"), QStringLiteral("Acosta"));
    EXPECT_EQ(find<widgets::MultiLineTextBox>(*w, "Text1")->text(), QStringLiteral("Notas de Acosta"));
    EXPECT_TRUE(find<qkxp::XPText>(*w, "XPText1")->enabledProperty());
    EXPECT_FALSE(find<qkxp::XPText>(*w, "XPText13")->enabledProperty());
    EXPECT_EQ(app::context().DeudorActual, 3);

    // The panel scrolls to show its bottom and no further.
    auto* scroll = find<uicontrols::XPVScroll>(*w, "VScroll1");
    auto* panel = find<QWidget>(*w, "Picture2");
    auto* viewport = find<QWidget>(*w, "Picture1");
    EXPECT_TRUE(scroll->isVisibleTo(w.get()));
    scroll->setValue(scroll->Max());
    EXPECT_EQ(panel->y() + panel->height(), viewport->height());
    scroll->setValue(0);
    EXPECT_EQ(panel->y(), 0);
}

// A date of birth nobody typed is no date: with no debtor shown, for a debtor stored without one and
// for a new debtor the box is empty, never today's date, and the save stores none.
TEST(Debtors, AnUnknownDateOfBirthShowsEmptyAndIsStoredAsNone) {
    Firm firm;
    firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    auto w = fromClient(QStringLiteral("3"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* birth = find<widgets::DatePicker>(*w, "DTPicker1");
    EXPECT_EQ(birth->text(), QString()) << "no debtor shown";
    clickRow(find<widgets::DataGrid>(*w, "DataGrid2"), 0);
    EXPECT_EQ(text(*w, "XPText1"), QStringLiteral("Acosta"));
    EXPECT_EQ(birth->text(), QString()) << "a debtor stored without a date of birth";
    press(*w, "XPButton3"); // "Nuevo Deudor"
    EXPECT_EQ(birth->text(), QString()) << "a new debtor";
    app::testing::typeOver(app::testing::typingLine(*w, "XPText1"), QStringLiteral("Castro"));
    press(*w, "XPButton4"); // "Guardar"
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes where apellido = 'Castro' and "
                                        "fechana is null"))
                  .toInt(),
              1);
}

// A save refused because another copy deleted the debtor shown is told once, in one box: the
// window's, with no failure of the database besides it for the program to tell in another.
TEST(Debtors, ASaveOfADebtorAnotherCopyDeletedIsToldInOneBox) {
    Firm firm;
    const qint64 key = firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    auto w = fromClient(QStringLiteral("3"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    clickRow(find<widgets::DataGrid>(*w, "DataGrid2"), 0);
    app::testing::typeOver(app::testing::typingLine(*w, "XPText5"), QStringLiteral("4411"));
    {
        data::DataEnvironment other;
        ASSERT_TRUE(
            other.open(firm.dir.filePath(QStringLiteral("quarnel.db")), data::OpenMode::ExistingOnly).ok());
        ASSERT_TRUE(other.execute(QStringLiteral("delete from deudaclientes where inscrip = ?"), {key}).ok());
    }
    QSignalSpy failures(firm.env.get(), &data::DataEnvironment::errorOccurred);
    host::MessageBoxes::clearShown();
    press(*w, "XPButton4"); // "Guardar"
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{
                  QStringLiteral("El deudor Nº %1 ya no existe (otro usuario lo eliminó): no se guardó nada.")
                      .arg(key)});
    EXPECT_EQ(failures.count(), 0) << "a second box: " << qPrintable(failures.value(0).value(0).toString());
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 0);
}

// The debtors grid's column headings are the window's captions also when it lists nobody: a client
// without debtors, a search that finds none.
TEST(Debtors, TheGridKeepsItsCaptionsWhenItListsNobody) {
    Firm firm;
    firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    auto w = fromClient(QStringLiteral("5"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* grid = find<widgets::DataGrid>(*w, "DataGrid2");
    auto headings = [grid] {
        QStringList out;
        for (int column = 0; column < 3; ++column)
            out << grid->model()->headerData(column, Qt::Horizontal).toString();
        return out;
    };
    const QStringList captions{QStringLiteral("Inscripcion"), QStringLiteral("Apellido"),
                               QStringLiteral("Nombre")};
    ASSERT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(headings(), captions) << "a client without debtors";
    app::testing::typeOver(app::testing::typingLine(*w, "XPText14"), QStringLiteral("99"));
    ASSERT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(headings(), captions) << "an account with no debtors";
}

TEST(Debtors, SearchesTakeTypedTextAsText) {
    Firm firm;
    firm.debtor(QStringLiteral("1"), QStringLiteral("O'Brien"), QStringLiteral("Juan"));
    firm.debtor(QStringLiteral("2"), QStringLiteral("Gómez"), QStringLiteral("Ñato"));
    firm.debtor(QStringLiteral("2"), QStringLiteral("Gonzalez"), QVariant());
    firm.debtor(QStringLiteral("2"), QStringLiteral("50% Sur"), QStringLiteral("Sa"));
    firm.debtor(QStringLiteral("2"), QStringLiteral("500 Norte"), QStringLiteral("Sa"));
    auto w = fromClient(QStringLiteral("9"));
    auto* surname = find<qkxp::XPText>(*w, "XPText4");
    auto* name = find<qkxp::XPText>(*w, "XPText42");
    const struct {
        QString surname, name;
        QStringList found;
    } cases[] = {
        {QStringLiteral("o'b"), QString(), {QStringLiteral("O'Brien")}},
        {QStringLiteral("gó"), QString(), {QStringLiteral("Gómez")}}, // the name must not be null
        {QStringLiteral("gom"), QStringLiteral("nat"), {QStringLiteral("Gómez")}}, // typed without accents
        {QStringLiteral("g"), QStringLiteral("ña"), {QStringLiteral("Gómez")}},
        {QStringLiteral("50%"), QString(), {QStringLiteral("50% Sur")}},
        {QStringLiteral("x' or '1'='1"), QString(), {}},
    };
    for (const auto& c : cases) {
        surname->setText(c.surname);
        name->setText(c.name);
        EXPECT_TRUE(w->searchTimer()->timerEnabled());
        EXPECT_EQ(w->searchTimer()->interval(), 1000);
        w->searchByName();
        EXPECT_FALSE(w->searchTimer()->timerEnabled());
        EXPECT_EQ(surnames(w->debtors()), c.found) << c.surname.toStdString();
    }

    // The account search lists a client's debtors at once and makes that client the window's.
    find<qkxp::XPText>(*w, "XPText14")->setText(QStringLiteral("2"));
    EXPECT_EQ(w->debtors().recordCount(), 4);
    EXPECT_EQ(app::context().ClienteActual, QStringLiteral("2"));
    EXPECT_EQ(text(*w, "XPText13"), QStringLiteral("2"));
    find<qkxp::XPText>(*w, "XPText14")->setText(QStringLiteral("77"));
    EXPECT_EQ(w->debtors().recordCount(), 0);
    EXPECT_EQ(app::context().ClienteActual, QStringLiteral("2"));
}

TEST(Debtors, NewAndSaveWriteTheShownDebtor) {
    Firm firm;
    const qint64 a = firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    const qint64 b = firm.debtor(QStringLiteral("5"), QStringLiteral("Benitez"), QStringLiteral("Juan"));
    auto w = fromClient(QStringLiteral("3"));

    // From the main window at the start: no client, the save only says so.
    {
        app::context().DeudoresDesdePrincipal = 1;
        app::context().ClienteActual.clear();
        DebtorsWindow bare;
        EXPECT_EQ(bare.debtors().recordCount(), 0);
        click(bare, "XPButton4");
        EXPECT_EQ(
            TestFirm::shownTexts(),
            QStringList{QStringLiteral("falta agregar al formulario el numero de ficha de inscripcion")});
        EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("   informe del sistema"));
        app::context().ClienteActual = QStringLiteral("3");
    }

    click(*w, "XPButton6"); // the recordset is shared: list the client's debtors again
    find<widgets::DataGrid>(*w, "DataGrid2")->clickRow(0);
    // A list of other debtors leaves none picked; the save still writes the one in the panel.
    click(*w, "XPButton11"); // "Ver deudores"
    EXPECT_EQ(surnames(w->debtors()), QStringList({QStringLiteral("Acosta"), QStringLiteral("Benitez")}));
    find<qkxp::XPText>(*w, "XPText5")->setText(QStringLiteral("4411-2233"));
    host::MessageBoxes::clearShown();
    click(*w, "XPButton4");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList());
    EXPECT_EQ(firm.value(QStringLiteral("select tel from deudaclientes where inscrip = ?"), {a}).toString(),
              QStringLiteral("4411-2233"));
    EXPECT_TRUE(firm.value(QStringLiteral("select tel from deudaclientes where inscrip = ?"), {b}).isNull());
    EXPECT_EQ(surnames(w->debtors()), QStringList{QStringLiteral("Acosta")});

    // A new debtor: the defaults, empty notes, the shown client as its owner.
    click(*w, "XPButton3");
    EXPECT_EQ(app::context().CuentaNueva, 1);
    const std::pair<const char*, const char*> defaults[] = {
        {"XPText15", ""},     {"XPText1", ""},         {"XPText7", "@"},         {"XPText20", "0"},
        {"XPText12", "7109"}, {"XPText10", "Mendoza"}, {"XPText9", "Argentina"}, {"XPText13", "3"}};
    for (const auto& [box, value] : defaults)
        EXPECT_EQ(text(*w, box), QString::fromLatin1(value)) << box;
    EXPECT_EQ(find<widgets::XpCheckBox>(*w, "xpCheckBox1")->value(), 0);
    EXPECT_TRUE(find<widgets::MultiLineTextBox>(*w, "Text1")->text().isEmpty());
    find<qkxp::XPText>(*w, "XPText1")->setText(QStringLiteral("Castro"));
    find<widgets::MultiLineTextBox>(*w, "Text1")->setText(QStringLiteral("Intimado"));
    click(*w, "XPButton4");
    EXPECT_EQ(app::context().CuentaNueva, 0);
    EXPECT_EQ(firm.value(QStringLiteral(
                             "select autocliente || '/' || trabajo || '/' || EMAIL || '/' || prov || '/' "
                             "|| actividad from deudaclientes where apellido = 'Castro'"))
                  .toString(),
              QStringLiteral("3/Intimado/@/Mendoza/0"));
    // The second save rewrites the same debtor.
    find<widgets::XpCheckBox>(*w, "xpCheckBox1")->setValue(1);
    click(*w, "XPButton4");
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 3);
    EXPECT_EQ(
        firm.value(QStringLiteral("select actividad from deudaclientes where apellido = 'Castro'")).toInt(),
        -1);
}

// After "Guardar" adds a debtor the panel shows the debtor its next "Guardar" rewrites: its number
// as stored, and it is the row the grid highlights.
TEST(Debtors, ASavedNewDebtorShowsItsNumber) {
    Firm firm;
    firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    auto w = fromClient(QStringLiteral("3"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    press(*w, "XPButton3"); // "Nuevo Deudor"
    app::testing::typeOver(app::testing::typingLine(*w, "XPText1"), QStringLiteral("Castro"));
    press(*w, "XPButton4"); // "Guardar"
    const qint64 added =
        firm.value(QStringLiteral("select inscrip from deudaclientes where apellido = 'Castro'"))
            .toLongLong();
    ASSERT_GT(added, 0);
    EXPECT_EQ(text(*w, "XPText15"), QString::number(added));
    auto* grid = find<widgets::DataGrid>(*w, "DataGrid2");
    EXPECT_EQ(surnames(w->debtors()), QStringList{QStringLiteral("Castro")});
    EXPECT_EQ(highlightedRows(grid), 1);

    // Its next save rewrites that same debtor, whose number the panel still shows.
    app::testing::typeOver(app::testing::typingLine(*w, "XPText5"), QStringLiteral("4411"));
    press(*w, "XPButton4");
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 2);
    EXPECT_EQ(
        firm.value(QStringLiteral("select tel from deudaclientes where inscrip = ?"), {added}).toString(),
        QStringLiteral("4411"));
    EXPECT_EQ(text(*w, "XPText15"), QString::number(added));

    // "Cuenta Corriente deudor" opens the ledger of that debtor.
    app::Modules::clear();
    app::registerAccounts();
    press(*w, "XPButton12");
    QWidget* ledger = app::Modules::openWindow(QStringLiteral("Form11"));
    ASSERT_TRUE(ledger) << qPrintable(TestFirm::shownTexts().join(" | "));
    EXPECT_EQ(find<widgets::XpLabel>(*ledger, "Label5")->text(), QString::number(added));
    ledger->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::Modules::clear();
}

// While a new debtor is typed no debtor is picked: the debtor picked before is no longer
// highlighted, and delete, mail and the ledger, which act on the picked debtor, say that none is
// and touch nobody.
TEST(Debtors, ANewDebtorBeingTypedLeavesNoneHighlightedOrActedOn) {
    const struct {
        const char* button;
        QStringList told;
    } actions[] = {
        {"XPButton8", // "Eliminar Cuenta": no debtor to ask about
         {QStringLiteral("Debe haber seleccionada una cuenta para eliminar")}},
        {"XPButton13", {QStringLiteral("¡Se debe selecionar un cliente!")}}, // "Correo al Deudor"
        {"XPButton12",                                                       // "Cuenta Corriente deudor"
         {QStringLiteral("Se debe seleccionar un cliente para poder acceder a Cuenta Corriente")}},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.button);
        Firm firm;
        firm.debtor(QStringLiteral("3"), QStringLiteral("Gomez"), QStringLiteral("Ricardo"), 0,
                    QStringLiteral("gomez@correo.ar"));
        app::Modules::clear();
        app::registerAccounts();
        auto w = fromClient(QStringLiteral("3"));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        auto* grid = find<widgets::DataGrid>(*w, "DataGrid2");
        clickRow(grid, 0);
        ASSERT_EQ(text(*w, "XPText1"), QStringLiteral("Gomez"));
        press(*w, "XPButton3"); // "Nuevo Deudor"
        EXPECT_EQ(highlightedRows(grid), 0);
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(*w, action.button);
        EXPECT_EQ(TestFirm::shownTexts(), action.told);
        EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 1);
        EXPECT_TRUE(host::Launcher::started().isEmpty());
        EXPECT_EQ(app::Modules::openWindow(QStringLiteral("Form11")), nullptr);
        app::Modules::clear();
    }
}

TEST(Debtors, SavingKeepsAnUnknownBirthDateAndRefusedWritesLeaveNothing) {
    Firm firm;
    const qint64 a = firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    auto w = fromClient(QStringLiteral("3"));
    find<widgets::DataGrid>(*w, "DataGrid2")->clickRow(0);
    find<qkxp::XPText>(*w, "XPText5")->setText(QStringLiteral("555"));
    click(*w, "XPButton4");
    EXPECT_TRUE(
        firm.value(QStringLiteral("select fechana from deudaclientes where inscrip = ?"), {a}).isNull())
        << "no date of birth is made up";
    find<widgets::DatePicker>(*w, "DTPicker1")->setDate(QDate(1970, 1, 2));
    click(*w, "XPButton4");
    EXPECT_EQ(firm.value(QStringLiteral("select fechana from deudaclientes where inscrip = ?"), {a}),
              QVariant(QStringLiteral("1970-01-02")));

    // A new debtor the database refuses: the message, no row, still a new debtor to save again.
    firm.exec(QStringLiteral(
        "create trigger refuse before insert on deudaclientes begin select raise(abort, 'no'); end"));
    click(*w, "XPButton3");
    find<qkxp::XPText>(*w, "XPText1")->setText(QStringLiteral("Nuevo"));
    host::MessageBoxes::clearShown();
    click(*w, "XPButton4");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("No se pudo guardar el deudor.")));
    EXPECT_EQ(app::context().CuentaNueva, 1);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 1);
    firm.exec(QStringLiteral("drop trigger refuse"));
    click(*w, "XPButton4");
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 2);
}

TEST(Debtors, DeleteTakesTheLedgerAlong) {
    Firm firm;
    const qint64 a = firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    const qint64 b = firm.debtor(QStringLiteral("3"), QStringLiteral("Benitez"), QStringLiteral("Juan"));
    for (qint64 d : {a, b}) {
        firm.exec(
            QStringLiteral("insert into deudacuentacorriente (inscrip, monto, Estado) values (?, 10, 'I')"),
            {QString::number(d)});
        firm.exec(
            QStringLiteral("insert into pagosparcial (inscrip, emision, monto, libro) values (?, 1, 5, 'D')"),
            {QString::number(d)});
    }
    // A client with the same number keeps its payment.
    firm.exec(
        QStringLiteral("insert into pagosparcial (inscrip, emision, monto, libro) values (?, 1, 5, 'C')"),
        {QString::number(a)});
    auto w = fromClient(QStringLiteral("3"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(*w, "XPButton8");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{QStringLiteral("Debe haber seleccionada una cuenta para eliminar")});
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 2);

    find<widgets::DataGrid>(*w, "DataGrid2")->clickRow(0);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbNo});
    click(*w, "XPButton8");
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 2);
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{
                  QStringLiteral("Esta por eliminar la cuenta del deudor Nº %1, Acosta, Eva ¿Continua?\n\nSe "
                                 "eliminarán también su cuenta corriente (1 deuda) y 1 pago parcial.")
                      .arg(a)});
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(*w, "XPButton8");
    EXPECT_EQ(firm.value(QStringLiteral("select group_concat(apellido) from deudaclientes")).toString(),
              QStringLiteral("Benitez"));
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudacuentacorriente")).toInt(), 1);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from pagosparcial")).toInt(), 2);
    EXPECT_EQ(surnames(w->debtors()), QStringList{QStringLiteral("Benitez")}) << "the grid is refreshed";
    EXPECT_TRUE(text(*w, "XPText1").isEmpty());
    EXPECT_FALSE(w->shownDebtor());
    // The debtor left is not taken for picked: a second "Eliminar Cuenta" deletes nobody.
    EXPECT_EQ(highlightedRows(find<widgets::DataGrid>(*w, "DataGrid2")), 0);
}

TEST(Debtors, FourListsMailAndLedger) {
    Firm firm;
    firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"), 1,
                QStringLiteral("eva@correo.ar"));
    firm.debtor(QStringLiteral("4"), QStringLiteral("Benitez"), QStringLiteral("Juan"), 0);
    firm.debtor(QStringLiteral("3"), QStringLiteral("Castro"), QStringLiteral("Ana"), 0, QVariant());
    firm.debtor(QStringLiteral("5"), QStringLiteral("Diaz"), QStringLiteral("Raul"), 1);
    auto w = fromClient(QStringLiteral("3"));
    const std::pair<const char*, QStringList> lists[] = {
        {"XPButton7", {"Acosta", "Benitez", "Castro", "Diaz"}},
        {"XPButton10", {"Acosta", "Castro"}},
        {"XPButton1", {"Acosta", "Diaz"}},
        {"XPButton2", {"Benitez", "Castro"}},
    };
    for (const auto& [button, expected] : lists) {
        click(*w, button);
        EXPECT_EQ(surnames(w->debtors()), expected) << button;
        EXPECT_EQ(report::Reports::rowsFor(*report::Reports::layout(QStringLiteral("Deudores")))->rowCount(),
                  expected.size());
    }
    auto* logoName = report::Reports::layout(QStringLiteral("Deudores"))
                         ->control(QStringLiteral("PageHeader"), QStringLiteral("Etiqueta1"));
    ASSERT_TRUE(logoName);
    EXPECT_EQ(logoName->caption, QStringLiteral("Estudio Pérez"));

    // Mail: several listed, an address missing or "@", then a good one.
    host::MessageBoxes::clearShown();
    click(*w, "XPButton13");
    auto* grid = find<widgets::DataGrid>(*w, "DataGrid2");
    click(*w, "XPButton10");
    grid->clickRow(1); // Castro: no address at all
    click(*w, "XPButton13");
    click(*w, "XPButton7");
    grid->clickRow(1); // Benitez: "@"
    click(*w, "XPButton13");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList({QStringLiteral("¡Se debe selecionar un cliente!"),
                           QStringLiteral("El cliente no tiene email cargado en la base"),
                           QStringLiteral("El cliente no tiene email cargado en la base")}));
    EXPECT_TRUE(host::Launcher::started().isEmpty());
    click(*w, "XPButton7");
    grid->clickRow(0);
    app::context().MailCCO = QStringLiteral("viejo@x.ar");
    click(*w, "XPButton13");
    EXPECT_EQ(app::context().MailPara, QStringLiteral("eva@correo.ar"));
    EXPECT_EQ(app::context().MailAsunto, QStringLiteral("              Comunicado de Estudio Pérez"));
    EXPECT_EQ(app::context().MailCuerpo, QStringLiteral(" Estimado cliente:"));
    EXPECT_TRUE(app::context().MailCCO.isEmpty());
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_EQ(host::Launcher::started()[0].arguments.value(0), app::mailtoUrl(app::contextMail()));
    EXPECT_TRUE(
        host::Launcher::started()[0].arguments.value(0).startsWith(QStringLiteral("mailto:eva@correo.ar?")));

    // The ledger: none picked since the start, then the picked debtor whatever the grid shows.
    app::Modules::clear();
    app::registerAccounts();
    app::registerDebtors();
    w.reset();
    app::context().DeudorActual = 0;
    auto* form = qobject_cast<DebtorsWindow*>(app::Modules::open(QStringLiteral("Form10")));
    ASSERT_TRUE(form);
    host::MessageBoxes::clearShown();
    click(*form, "XPButton12");
    EXPECT_EQ(
        TestFirm::shownTexts(),
        QStringList{QStringLiteral("Se debe seleccionar un cliente para poder acceder a Cuenta Corriente")});
    EXPECT_EQ(form->debtors().recordCount(), 0);
    click(*form, "XPButton7");
    find<widgets::DataGrid>(*form, "DataGrid2")->clickRow(3); // Diaz
    click(*form, "XPButton7");
    click(*form, "XPButton12");
    QWidget* ledger = app::Modules::openWindow(QStringLiteral("Form11"));
    ASSERT_TRUE(ledger);
    EXPECT_EQ(app::context().CCDeudorDesdePrincipal, 0);
    EXPECT_EQ(find<widgets::XpLabel>(*ledger, "Label5")->text(), QStringLiteral("4"));
    EXPECT_FALSE(find<QWidget>(*ledger, "XPButton3")->isVisibleTo(ledger));
    EXPECT_TRUE(find<QWidget>(*ledger, "XPButton15")->isVisibleTo(ledger));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(surnames(form->debtors()), QStringList{QStringLiteral("Diaz")});
    EXPECT_EQ(find<widgets::DataGrid>(*form, "DataGrid2")->caption(), QStringLiteral("Clientes"));
    ledger->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form->isVisible());
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::Modules::clear();
}

// A mail the sender refuses is told once, with the sender's reason; a mail program that cannot be
// started is told with the window's own words, once too.
TEST(Debtors, AMailThatCannotGoIsToldOnce) {
    Firm firm;
    firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"), 0,
                QStringLiteral("Eva Acosta <eva@correo.ar>"));
    firm.debtor(QStringLiteral("3"), QStringLiteral("Benitez"), QStringLiteral("Juan"), 0,
                QStringLiteral("juan@correo.ar"));
    auto w = fromClient(QStringLiteral("3"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* grid = find<widgets::DataGrid>(*w, "DataGrid2");
    clickRow(grid, 0);
    ASSERT_EQ(text(*w, "XPText1"), QStringLiteral("Acosta"));
    host::MessageBoxes::clearShown();
    press(*w, "XPButton13");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << qPrintable(TestFirm::shownTexts().join(" | "));
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("Eva Acosta <eva@correo.ar>")))
        << qPrintable(shownmessages::at(0).text);
    EXPECT_TRUE(host::Launcher::started().isEmpty());

    press(*w, "XPButton6"); // the client's debtors again
    clickRow(grid, 1);
    ASSERT_EQ(text(*w, "XPText1"), QStringLiteral("Benitez"));
    host::Launcher::setRecording(true, false); // no mail program
    host::MessageBoxes::clearShown();
    press(*w, "XPButton13");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{QStringLiteral("Vuelva a seleccionar el cliente e intentelo de nuevo")});
}

// The grid highlights a debtor only when it is the one that delete, mail and the ledger act on.
TEST(Debtors, NoDebtorLooksPickedUntilTheUserPicksOne) {
    Firm firm;
    firm.debtor(QStringLiteral("3"), QStringLiteral("Zapata"), QStringLiteral("Luis"));
    firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    auto w = fromClient(QStringLiteral("3"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* grid = find<widgets::DataGrid>(*w, "DataGrid2");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(highlightedRows(grid), 0) << "a list of two with none picked";
    host::MessageBoxes::scriptAnswers({host::vbYes});
    press(*w, "XPButton8");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{QStringLiteral("Debe haber seleccionada una cuenta para eliminar")});
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 2);

    clickRow(grid, 1);
    EXPECT_EQ(highlightedRows(grid), 1);
    EXPECT_EQ(text(*w, "XPText1"), QStringLiteral("Acosta")) << "the highlighted debtor is the one shown";
    press(*w, "XPButton11");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(highlightedRows(grid), 0);
}

// A list or search that finds one debtor highlights it, and that debtor is the picked one: the
// panel shows it, unlocked, as a click on its row would; "Cuenta Corriente deudor" opens its ledger.
TEST(Debtors, ADebtorFoundAloneIsPickedAndShown) {
    const struct {
        const char* what;
        const char* box; // the search box typed into, nullptr for the list on opening
        const char* typed;
        const char* surname;
    } cases[] = {
        {"the client's only debtor on opening", nullptr, nullptr, "Acosta"},
        {"a surname search", "XPText4", "zap", "Zapata"},
        {"an account search", "XPText14", "5", "Diaz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Firm firm;
        firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
        firm.debtor(QStringLiteral("4"), QStringLiteral("Zapata"), QStringLiteral("Luis"));
        firm.debtor(QStringLiteral("4"), QStringLiteral("Benitez"), QStringLiteral("Juan"));
        firm.debtor(QStringLiteral("5"), QStringLiteral("Diaz"), QStringLiteral("Raul"));
        app::context().DeudorActual = 0;
        auto w = fromClient(QStringLiteral("3"));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        if (c.box) app::testing::typeOver(app::testing::typingLine(*w, c.box), QString::fromLatin1(c.typed));
        auto* grid = find<widgets::DataGrid>(*w, "DataGrid2");
        QTRY_COMPARE_WITH_TIMEOUT(surnames(w->debtors()), QStringList{QString::fromLatin1(c.surname)}, 3000);
        const qint64 found = w->debtors().valueAt(0, QStringLiteral("inscrip")).toLongLong();
        EXPECT_EQ(highlightedRows(grid), 1);
        EXPECT_EQ(text(*w, "XPText1"), QString::fromLatin1(c.surname));
        EXPECT_EQ(text(*w, "XPText15"), QString::number(found));
        EXPECT_TRUE(find<qkxp::XPText>(*w, "XPText1")->enabledProperty());
        EXPECT_EQ(w->shownDebtor(), found);
        EXPECT_EQ(app::context().DeudorActual, found);
    }
}

// While a new debtor is typed, a search that finds one debtor neither highlights it nor takes the
// panel: what the user typed stays, to be saved.
TEST(Debtors, ANewDebtorBeingTypedStaysThroughASearchThatFindsOne) {
    Firm firm;
    firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    firm.debtor(QStringLiteral("3"), QStringLiteral("Benitez"), QStringLiteral("Juan"));
    auto w = fromClient(QStringLiteral("3"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    press(*w, "XPButton3"); // "Nuevo Deudor"
    app::testing::typeOver(app::testing::typingLine(*w, "XPText1"), QStringLiteral("Castro"));
    app::testing::typeOver(app::testing::typingLine(*w, "XPText4"), QStringLiteral("ACO"));
    auto* grid = find<widgets::DataGrid>(*w, "DataGrid2");
    QTRY_COMPARE_WITH_TIMEOUT(surnames(w->debtors()), QStringList{QStringLiteral("Acosta")}, 3000);
    EXPECT_EQ(highlightedRows(grid), 0);
    EXPECT_EQ(text(*w, "XPText1"), QStringLiteral("Castro"));
    EXPECT_EQ(app::context().CuentaNueva, 1);
    press(*w, "XPButton4"); // "Guardar"
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 3);
    EXPECT_EQ(
        firm.value(QStringLiteral("select nombre from deudaclientes where apellido = 'Acosta'")).toString(),
        QStringLiteral("Eva"));
}

// The wheel turned over the debtor's record panel scrolls it, whatever lies under the pointer: a
// caption, a text box, the date box the user has not focused; it stops at the panel's foot.
TEST(Debtors, TheWheelScrollsTheRecordPanel) {
    Firm firm;
    firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    firm.debtor(QStringLiteral("3"), QStringLiteral("Benitez"), QStringLiteral("Juan"));
    auto w = fromClient(QStringLiteral("3"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    clickRow(find<widgets::DataGrid>(*w, "DataGrid2"), 1);
    auto* scroll = find<uicontrols::XPVScroll>(*w, "VScroll1");
    auto* panel = find<QWidget>(*w, "Picture2");
    auto* viewport = find<QWidget>(*w, "Picture1");
    ASSERT_TRUE(scroll->isVisible());
    // Notches turned with the pointer near the top left of the control, each delivered as the
    // window system delivers it: to what lies there, passed on to its holders while none takes it.
    const auto turn = [&](QWidget* over, int notches) {
        for (int i = 0; i < std::abs(notches); ++i) {
            const QPoint at = over->mapTo(w.get(), QPoint(4, 4));
            QWidget* under = w->childAt(at);
            ASSERT_TRUE(under == over || over->isAncestorOf(under)) << qPrintable(over->objectName());
            const QPointF local = under->mapFrom(w.get(), at);
            QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, notches < 0 ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            qApp->notify(under, &wheel); // sendEvent would take the event's spontaneity away
        }
    };
    for (const char* name : {"Label1", "XPText1", "DTPicker1"}) {
        SCOPED_TRACE(name);
        auto* over = find<QWidget>(*w, name);
        ASSERT_EQ(scroll->Value(), 0);
        turn(over, 1);
        EXPECT_GT(scroll->Value(), 0);
        EXPECT_EQ(panel->y(), -scroll->Value());
        turn(over, -1);
        EXPECT_EQ(scroll->Value(), 0);
        EXPECT_EQ(panel->y(), 0);
    }
    EXPECT_TRUE(find<widgets::DatePicker>(*w, "DTPicker1")->isEmpty()) << "the date stays as it was";
    turn(find<QWidget>(*w, "DTPicker1"), 20);
    EXPECT_EQ(scroll->Value(), scroll->Max());
    EXPECT_EQ(panel->y() + panel->height(), viewport->height());
}

// A debtor with a ledger goes only on a "Sí" the user chooses: Enter keeps it.
TEST(Debtors, EnterKeepsADebtorThatHasALedger) {
    Firm firm;
    const qint64 a = firm.debtor(QStringLiteral("3"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    firm.debtor(QStringLiteral("3"), QStringLiteral("Benitez"), QStringLiteral("Juan"));
    firm.exec(QStringLiteral("insert into deudacuentacorriente (inscrip, monto, Estado) values (?, 10, 'I')"),
              {QString::number(a)});
    auto w = fromClient(QStringLiteral("3"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* grid = find<widgets::DataGrid>(*w, "DataGrid2");
    clickRow(grid, 0);
    press(*w, "XPButton8"); // answered with Enter: the default button
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).style & host::vbDefaultButton2, host::vbDefaultButton2);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 2);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudacuentacorriente")).toInt(), 1);

    // A debtor with nothing that goes along: the plain question, "No" ready as well.
    press(*w, "XPButton6");
    clickRow(grid, 1);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbNo});
    press(*w, "XPButton8");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).style & host::vbDefaultButton2, host::vbDefaultButton2);
}

namespace {

// Another copy of the program on the same data folder: it adds count debtors to a client with the
// user's clicks and checks after each save that the panel holds the debtor it typed. Exit status 0
// when every one was stored and shown as typed.
int addDebtorsAsAnotherCopy(const QString& database, const QString& client, int count) {
    data::DataEnvironment env;
    if (!env.open(database).ok()) return 2;
    data::DataEnvironment::setCurrent(&env);
    host::MessageBoxes::setScripted(true);
    app::context().DeudoresDesdePrincipal = 0;
    app::context().ClienteActual = client;
    int status = 0;
    {
        DebtorsWindow w;
        w.show();
        if (!QTest::qWaitForWindowExposed(&w)) return 3;
        auto* fresh = w.findChild<qkxp::XPButton*>(QStringLiteral("XPButton3"));
        auto* save = w.findChild<qkxp::XPButton*>(QStringLiteral("XPButton4"));
        auto* surname = w.findChild<qkxp::XPText*>(QStringLiteral("XPText1"));
        if (!fresh || !save || !surname) return 4;
        if (!app::testing::waitForCommonStart()) return 7;
        for (int i = 0; i < count && status == 0; ++i) {
            QTest::mouseClick(fresh, Qt::LeftButton, {}, fresh->rect().center());
            const QString typed = QStringLiteral("Copia%1-%2").arg(client).arg(i);
            surname->innerEdit()->setFocus();
            QTest::keyClicks(surname->innerEdit(), typed);
            QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
            QVariant stored;
            if (!w.shownDebtor() ||
                !env.queryValue(QStringLiteral("select apellido from deudaclientes where inscrip = ?"),
                                {*w.shownDebtor()}, &stored)
                     .ok() ||
                stored.toString() != typed)
                status = 5;
        }
        if (!host::MessageBoxes::shown().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(shownmessages::at(0).text));
            status = 6;
        }
    }
    data::DataEnvironment::setCurrent(nullptr);
    return status;
}

} // namespace

// Two copies adding debtors at once: each new debtor is the one its copy shows and saves again.
TEST(Debtors, TwoCopiesAddingDebtorsAtOnceEachKeepTheirOwn) {
    Firm firm;
    constexpr int kEach = 25;
    const QString database = firm.dir.filePath(QStringLiteral("quarnel.db"));
    const std::vector<int> statuses = app::testing::runCopiesAtOnce(
        {{QStringLiteral("--add-debtors"), database, QStringLiteral("3"), QString::number(kEach)},
         {QStringLiteral("--add-debtors"), database, QStringLiteral("4"), QString::number(kEach)}});
    EXPECT_EQ(statuses, std::vector<int>({0, 0}));
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 2 * kEach);
    EXPECT_EQ(firm.value(QStringLiteral("select count(distinct apellido) from deudaclientes")).toInt(),
              2 * kEach);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes where apellido like 'Copia' || "
                                        "autocliente || '-%'"))
                  .toInt(),
              2 * kEach);
}

// The window's skin adjusts its height for the caption when it binds on showing: once, not once
// more each time the window is shown again.
TEST(Debtors, ShownAgainKeepsItsSize) {
    Firm firm;
    auto w = fromClient(QStringLiteral("3"));
    app::testing::showSettled(*w);
    const QSize first = w->size();
    for (int i = 0; i < 3; ++i) {
        w->hide();
        QCoreApplication::processEvents();
        app::testing::showSettled(*w);
        EXPECT_EQ(w->size(), first) << "showing " << i + 2;
    }
}

// The number boxes read numbers as the rest of the program does: "Busqueda por Cuenta" takes the
// client number the user sees on the client's card, however written, not the program's id of the
// client; a new debtor belongs to a client of the firm; a debtor's document is stored as its number.
TEST(Debtors, NumberBoxesReadNumbersAsTheUserWritesThem) {
    Firm firm;
    firm.exec(QStringLiteral("insert into clientes (autoinscrip, inscrip, apellido) values (42, '30111222', "
                             "'PÉREZ')"));
    firm.debtor(QStringLiteral("42"), QStringLiteral("Acosta"), QStringLiteral("Eva"));
    firm.debtor(QStringLiteral("3"), QStringLiteral("Benitez"), QStringLiteral("Juan"));
    auto w = fromClient(QStringLiteral("3"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* account = app::testing::typingLine(*w, "XPText14");
    for (const char* typed : {"30111222", "30.111.222", "DNI 30.111.222"}) {
        app::testing::typeOver(account, QString::fromUtf8(typed));
        EXPECT_EQ(surnames(w->debtors()), QStringList{QStringLiteral("Acosta")}) << typed;
        EXPECT_EQ(app::context().ClienteActual, QStringLiteral("42")) << typed;
    }
    app::testing::typeOver(account, QStringLiteral("42")); // the id is no client number
    EXPECT_EQ(surnames(w->debtors()), QStringList());

    // The debtor's document typed as it is written on the card is stored as its number.
    app::testing::typeOver(account, QStringLiteral("30.111.222"));
    press(*w, "XPButton3"); // "Nuevo Deudor"
    app::testing::typeOver(app::testing::typingLine(*w, "XPText1"), QStringLiteral("Castro"));
    app::testing::typeOver(app::testing::typingLine(*w, "XPText20"), QStringLiteral("DNI 30.111.222"));
    press(*w, "XPButton4"); // "Guardar"
    EXPECT_EQ(
        firm.value(QStringLiteral("select autocliente || ' ' || docnum || ' ' || doct from deudaclientes "
                                  "where apellido = 'Castro'"))
            .toString()
            .toStdString(),
        "42 30111222 DNI");
    EXPECT_EQ(text(*w, "XPText20"), QStringLiteral("30111222"));
    // A document that stays ambiguous is refused with the number to type; nothing is stored.
    host::MessageBoxes::clearShown();
    app::testing::typeOver(app::testing::typingLine(*w, "XPText20"), QStringLiteral("30111222/1"));
    press(*w, "XPButton4");
    ASSERT_EQ(TestFirm::shownTexts().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("por ejemplo 30111222")));
    EXPECT_EQ(
        firm.value(QStringLiteral("select docnum from deudaclientes where apellido = 'Castro'")).toString(),
        QStringLiteral("30111222"));
}

// A debtor belongs to a client of the firm: a client box holding no client's id ("abc", left by
// another window) stores nothing and says how to choose the client.
TEST(Debtors, ANewDebtorOfNoClientIsRefused) {
    for (const char* client : {"abc", "77"}) {
        SCOPED_TRACE(client);
        Firm firm;
        auto w = fromClient(QString::fromLatin1(client));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_EQ(text(*w, "XPText13"), QString::fromLatin1(client));
        press(*w, "XPButton3"); // "Nuevo Deudor"
        app::testing::typeOver(app::testing::typingLine(*w, "XPText1"), QStringLiteral("Castro"));
        press(*w, "XPButton4"); // "Guardar"
        ASSERT_EQ(TestFirm::shownTexts().size(), 1);
        EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("no es un cliente del estudio")))
            << qPrintable(shownmessages::at(0).text);
        EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudaclientes")).toInt(), 0);
    }
}

int main(int argc, char** argv) {
    if (argc == 5 && qstrcmp(argv[1], "--add-debtors") == 0) {
        QApplication application(argc, argv);
        return addDebtorsAsAnotherCopy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                       QByteArray(argv[4]).toInt());
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
